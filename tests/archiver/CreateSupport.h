#pragma once

// A whole archiver road for the create-job tests: the queue worker without threads of its own, the
// normal worker run pass by pass, the delayed worker in its own event-loop thread, the test clock
// for every due time, and a recorder of what the workers emit. Jobs go in as the watcher sends
// them; a test then runs the normal pass and the delayed passes it needs.

#include "ArchiverSupport.h"
#include "archiver/CFSJobArchiver.h"
#include "jobs/CArchiveJob.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class AEvent;
class CFileSystemScanJob;

namespace CreateTest {

// What the workers emitted, recorded in the emitting thread; the guarded payloads are released at
// once.
class CRecorder : public QObject
{
    Q_OBJECT

public:
    // Connects to every signal of interest of `worker`, directly.
    bool attach(CFSJobArchiver &worker);

    // Class type IDs of the events on newEvent, in order.
    QList<int> events() const;
    // "path|name" of every nameCollisionDetected.
    QStringList collisions() const;
    // "<scan type>|<after failure 0/1>|<directory>" of every scan request.
    QStringList scans() const;
    // Paths of refreshDBPathInfo.
    QStringList refreshed() const;
    void clear();

public slots:
    void onNewEvent(AEvent *event);
    void onNewFileSystemScanJob(CFileSystemScanJob *job);
    void onNameCollisionDetected(quint32 spaceID, const QString &path, const QString &name);
    void onRefreshDBPathInfo(quint32 spaceID, const QString &path);
    void onNewHistoryEvent(AEvent *event);

private:
    mutable QMutex m_Mutex;
    QList<int> m_Events;
    QStringList m_Collisions;
    QStringList m_Scans;
    QStringList m_Refreshed;
};

// A job worker whose blob converter can be given a compression filter list.
class CRoadWorker : public CFSJobArchiver
{
public:
    CRoadWorker(const CArchiver *archiver, bool delayed);
    bool loadCompressionFilter(const QString &path);
};

class CRoad
{
public:
    // A road on the fixture's database; the settings of the run stay as the fixture set them.
    explicit CRoad(ArchiverTest::CArchiverFixture &fixture);
    ~CRoad();
    CRoad(const CRoad &) = delete;
    CRoad &operator=(const CRoad &) = delete;

    bool isValid() const;

    // Hands a job to the queue worker (the road takes the reference).
    void submit(CArchiveJob *job);
    // One pass of the normal worker over the new jobs.
    bool runNormal();
    // Moves the clock past every due time and runs one pass of the delayed worker.
    bool runDelayed();
    // Moves the clock on by `seconds` (0: not at all) and runs one pass of the delayed worker.
    bool runDelayedAfter(int seconds);
    // Makes the delayed jobs of the space due now and forced.
    void forceDelayed(quint32 spaceID);
    // Gives both workers' converters the compression filter list in `path`.
    bool loadCompressionFilter(const QString &path);

    int delayedJobs(quint32 spaceID) const;
    int newJobs(quint32 spaceID) const;

    CArchiver &archiver() { return *m_Archiver; }
    CRecorder &recorder() { return m_Recorder; }
    ArchiverTest::CTestClock &clock() { return m_Clock; }

private:
    ArchiverTest::CArchiverFixture &m_Fixture;
    ArchiverTest::CTestClock m_Clock;
    std::unique_ptr<CArchiver> m_Archiver;
    std::unique_ptr<CRoadWorker> m_Normal;
    std::unique_ptr<CRoadWorker> m_Delayed;
    std::unique_ptr<ArchiverTest::CWorkerHost> m_Host;
    CRecorder m_Recorder;
    bool m_Valid = false;
};

// A space of a test's own, `<prefix><number>` ("<PREFIX>SPACE<number>" globally; on
// `fileSystemName` where given), and a road over the fixture for it: nothing another test left is
// in its way. The space's id goes to `space` (0 when it could not be added, and no road then).
std::unique_ptr<CRoad> freshSpaceWithRoad(ArchiverTest::CArchiverFixture &fixture, const QString &prefix,
    int number, quint32 &space, const QString &fileSystemName = QString());

// Jobs as the watcher makes them (no file-system id, size not read).
CArchiveJob *createFileJob(quint32 spaceID, const QString &path, const QString &name);
CArchiveJob *modifyFileJob(quint32 spaceID, const QString &path, const QString &name);
CArchiveJob *createFolderJob(quint32 spaceID, const QString &path, const QString &name, bool movedIn = false);

// Rows of the space's files and versions.
// The live entry's local id at path and name, 0 when none.
unsigned int liveEntryID(
    ArchiverTest::CArchiverFixture &fixture, quint32 spaceID, const QString &path, const QString &name);
// Number of versions of a file entry.
int versionCount(ArchiverTest::CArchiverFixture &fixture, quint32 spaceID, unsigned int fileID);
// The stored file-system id of an entry.
quint64 storedFSID(ArchiverTest::CArchiverFixture &fixture, quint32 spaceID, unsigned int fileID);
// Names in a folder of the disk, sorted.
QStringList namesOnDisk(const QString &folder);

} // namespace CreateTest
