#pragma once

// The file-system daemon's watch of a space folder on real inotify, its reports handed on to a real
// rule engine as the space's watcher hands them: what the synchroniser does on disk comes out as
// the archive jobs the engine makes of it.

#include "TestSupport.h"
#include "fsEventsDeamon/daemon/CInotifySpaceWatch.h"

#include <QObject>
#include <QStringList>

#include <memory>

class CArchiveJob;
class CFSRuleEngine;

namespace SyncTest {

class CLiveReports : public QObject, public CInotifySpaceWatch::IOwner
{
    Q_OBJECT

public:
    // Watches the space folder `root` (with "/" last) from now on; the synchroniser's own moves made
    // before are forgotten, as the space's watcher has them forgotten when the watch starts.
    CLiveReports(quint32 spaceID, const QString &root);
    ~CLiveReports() override;
    bool isValid() const { return m_Valid; }

    // Everything the kernel queued so far is read, every move-out's wait is given up (a move out
    // of the space is a removal), and the engine runs one cycle: its jobs, one per line as
    // "<type> <source path>|<source name> > <target path>|<target name>".
    QStringList jobs();
    // The daemon's reports so far, as "<type> <path><name>".
    const QStringList &reports() const { return m_Reports; }

    // What the space's filter hides from the daemon: the hidden folder and the placeholders.
    bool passes(quint32 spaceId, const QString &absolute, const QString &folder, const QString &name,
        bool isDirectory) override;
    void report(quint32 spaceId, CFSJobTypes::TFSJobType type, const QString &folder, const QString &name,
        quint64 fsid, const QString &newFolder, const QString &newName, quint64 newFsid,
        qint64 birthNs) override;
    void reportRescan(quint32 spaceId) override;
    bool stopRequested() const override { return false; }

public slots:
    void onNewArchiveJob(CArchiveJob *job);

private:
    TestSupport::TempDir m_Dir;
    std::unique_ptr<CFSRuleEngine> m_Engine;
    CInotifySpaceWatch m_Watch;
    QStringList m_Reports;
    QStringList m_Jobs;
    bool m_Valid = false;
};

} // namespace SyncTest
