#pragma once

// Helpers of the bookkeeping and version meta tests: receivers that record what the job
// synchroniser hands over (history events, scan jobs) and release their share at once, rows of
// the event tables, a space's sync status, events of every class the history texts know, and a
// space observer that finds moved roots in place of the program's one.

#include "ArchiverSupport.h"
#include "spaceFacts/CFSSpaceObserver.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class AEvent;
class CFSJobSynchronizer;
class CFileSystemScanJob;

namespace BookkeepingTest {

// What a receiver saw of one history event.
struct SHistoryEntry
{
    int classTypeID = 0;
    quint32 spaceID = 0;
    int creatorType = -1;
    QString creatorID;
    QString globalID;
    QString message;
    QString fileName;
    QString filePath;
};

// What a receiver saw of one scan job.
struct SScanEntry
{
    int strategy = 0;
    int scanType = 0;
    int creatorType = -1;
    QString directory;
    QString rootPath;
    QByteArray globalID;
    quint32 spaceID = 0;
    bool afterFailure = false;
};

// Takes the guarded hand-overs of a worker (history events and scan jobs) through guarded links
// in the worker's thread, records them and releases each share as a real receiver does.
class CHandOverRecorder : public QObject
{
    Q_OBJECT

public:
    explicit CHandOverRecorder(CFSJobSynchronizer *worker);

    QList<SHistoryEntry> history;
    QList<SScanEntry> scans;

public slots:
    void onNewHistoryEvent(AEvent *event);
    void onNewFileSystemScanJob(CFileSystemScanJob *job);
};

// An incoming row of the space (status 1) with any content; its id, 0 on failure.
quint32 insertEventIn(ArchiverTest::CArchiverFixture &fixture, quint32 spaceID, const QByteArray &creatorID);
// An outgoing row of the space (status 1); its id, 0 on failure.
quint32 insertEventOut(ArchiverTest::CArchiverFixture &fixture, quint32 spaceID);
bool eventInExists(ArchiverTest::CArchiverFixture &fixture, quint32 eventID);
bool eventOutExists(ArchiverTest::CArchiverFixture &fixture, quint32 eventID);
// Writes the space's sync status and reloads the space facade.
bool setSyncStatus(ArchiverTest::CArchiverFixture &fixture, quint32 spaceID, int status);

// A new event of the class (one reference, the caller's) for the space and row, made by the
// creator; its file record names "a.txt" in "/docs/"; new names are "b.txt", new paths "/target/".
AEvent *makeEvent(int classTypeID, quint32 spaceID, quint32 eventID, const QString &creatorID,
    int creatorType, const QString &fileName = QStringLiteral("a.txt"));

// Puts an observer of its own in place of the program's space observer while it lives: it
// observes the given spaces and finds a moved root through `finder`.
class CObserverOverride
{
public:
    CObserverOverride(CFSSpaceObserver::TRootPathFinder finder, const QString &dataBaseName);
    ~CObserverOverride();
    CObserverOverride(const CObserverOverride &) = delete;
    CObserverOverride &operator=(const CObserverOverride &) = delete;

    CFSSpaceObserver *observer() const { return m_Observer.get(); }

private:
    std::unique_ptr<CFSSpaceObserver> m_Observer;
    CFSSpaceObserver *m_Previous = nullptr;
};

} // namespace BookkeepingTest
