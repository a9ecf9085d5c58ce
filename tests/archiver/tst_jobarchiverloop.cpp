// The job worker's loop: fetching, due times, the space lock, the paths that may not leave their
// space, the space whose root is away, failures in a step, and the shared steps that emit events
// and ask for scans. Real database, real space folders, real filter; time from a test clock.
#include "ArchiverSupport.h"
#include "EventsAndMessages/CEventFileDeleted.h"
#include "IniFile/CIniFileSettings.h"
#include "TestSupport.h"
#include "archiver/CArchiver.h"
#include "archiver/CFSJobArchiver.h"
#include "core/CWatchDog.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "jobs/CArchiveJob.h"
#include "jobs/CFileSystemScanJob.h"
#include "spaceFacts/CFSSpaceObserver.h"

#include <QDir>
#include <QSignalSpy>
#include <QSqlError>
#include <QtTest>

#include <memory>

using namespace ArchiverTest;

namespace {

typedef CModuleTypes M;

// The worker with its inner state in view.
class CLoopProbe : public CFSJobArchiver
{
public:
    // The flag chooses the queue the worker serves: false for the newly arrived jobs, true for the
    // delayed ones.
    CLoopProbe(const CArchiver *archiver, bool delayed)
        : CFSJobArchiver(nullptr, archiver, delayed)
    {
    }
    // The members belong to the running worker. While a CWorkerHost holds it, the tests read them
    // inside host.call and compare the copies afterwards.
    bool timerActive() const { return m_TimerActive; }
    int timerInterval() const { return m_TimerIntervalMsecs; }
    bool holdsDataBase() const { return m_DataBase != nullptr; }
    bool holdsJob() const { return m_CurrentJob != nullptr; }
    // Takes a job into hand, as a fetch does.
    void hold(CArchiveJob *job)
    {
        // A job already in hand is cleaned up first; overwriting the pointer alone would lose it.
        // The worker then holds the new job in place of the caller.
        cleanUpCurrentJob();
        m_CurrentJob = job;
    }
};

CArchiveJob *deleteFileJob(quint32 spaceID, const QString &path, const QString &name)
{
    // The helpers pass 0 as FS id and the scanner as creator. The time stamp comes from the system
    // clock and not from the test clock, which governs due times only.
    return CArchiveJob::mkDeleteFileJob(spaceID, 0, M::eScanner, path, name, QDateTime::currentDateTimeUtc());
}

CArchiveJob *deleteDirectoryJob(quint32 spaceID, const QString &path, const QString &name)
{
    return CArchiveJob::mkDeleteDirectoryJob(
        spaceID, 0, M::eScanner, path, name, QDateTime::currentDateTimeUtc());
}

CArchiveJob *renameFileJob(quint32 spaceID, const QString &path, const QString &from, const QString &to)
{
    // A rename has one path for both sides; a move, below, has two paths and one name.
    return CArchiveJob::mkRenameFileJob(spaceID, 0, M::eScanner, path, from, to);
}

CArchiveJob *moveFileJob(quint32 spaceID, const QString &from, const QString &to, const QString &name)
{
    return CArchiveJob::mkMoveFileJob(spaceID, 0, M::eScanner, from, to, name);
}

CArchiveJob *createFileJob(quint32 spaceID, const QString &path, const QString &name)
{
    return CArchiveJob::mkCreateFileJob(
        spaceID, 0, M::eScanner, path, name, QDateTime::currentDateTimeUtc(), -1);
}

int countFor(const QSignalSpy &spy, quint32 spaceID)
{
    // Counts the signals whose second argument is the given space, so signals for other spaces do
    // not matter. value(1) on a shorter argument list gives an invalid QVariant, which converts to
    // 0 and so matches no real space.
    int n = 0;
    for (const QList<QVariant> &args : spy)
        n += args.value(1).toUInt() == spaceID ? 1 : 0;
    return n;
}

} // namespace

class TstJobArchiverLoop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void emptyQueuesEndTheRunAtOnce();
    void jobsWithoutStepAreDropped_data();
    void jobsWithoutStepAreDropped();
    void pathsOutOfTheSpaceAreRefused_data();
    void pathsOutOfTheSpaceAreRefused();
    void unavailableRootKeepsJobsWaiting_data();
    void unavailableRootKeepsJobsWaiting();
    void delayedRunEndsAtTheFirstJobNotDue();
    void retryTimerAimsPastTheDueTime_data();
    void retryTimerAimsPastTheDueTime();
    void longDelayedJobLeavesTheSpaceAlone();
    void lockedSpaceDelayedWorker();
    void lockedSpaceNormalWorker();
    void failureInAJob_data();
    void failureInAJob();
    void excludedRenameTargetBecomesDeletion();
    void existingPathAgainstItsEntry_data();
    void existingPathAgainstItsEntry();
    void emitEventsCopiesAndReleases_data();
    void emitEventsCopiesAndReleases();
    void scanRequests_data();
    void scanRequests();

private:
    // A fresh space with the recorded files /a.txt, /b.txt and the folder /d; a.txt and the folder
    // exist on disk, b.txt only in the database.
    quint32 freshSpace(const QString &name, bool transferEnabled = true);
    // The space's file rows as text, for before/after comparisons.
    QStringList rows(quint32 spaceID) const;

    // Holds the database and the space folders for the whole run, while the archiver is made anew
    // for each test function. The archiver is released first.
    std::unique_ptr<CArchiverFixture> m_Fixture;
    std::unique_ptr<CArchiver> m_Archiver;
    // Shared by all test functions and not set back between them. Tests therefore move it forward
    // relative to where it stands and do not rely on an absolute time.
    CTestClock m_Clock;
    // Counts the spaces made so far, which keeps names and global ids distinct across tests and
    // data rows. scanRequests rebuilds the id of the latest space from it.
    int m_Spaces = 0;
};

void TstJobArchiverLoop::initTestCase()
{
    // QSignalSpy keeps signal arguments as QVariant, so the pointer types the worker emits must be
    // registered before the first spy is made.
    registerInterfacePayloadMetaTypes();
    m_Fixture = std::make_unique<CArchiverFixture>("jobarchiverloop");
    QVERIFY(m_Fixture->isValid());
}

void TstJobArchiverLoop::init()
{
    // Queues of their own for every test function; no worker threads: the tests drive the workers.
    m_Archiver = std::make_unique<CArchiver>(CArchiver::eWithoutWorkers);
    // Set before any job is handed over, so that due times are computed from the test clock from
    // the start.
    m_Archiver->setClock(m_Clock.clock());
}

void TstJobArchiverLoop::cleanupTestCase()
{
    // The archiver goes first, while the fixture's database and spaces still exist.
    m_Archiver.reset();
    m_Fixture.reset();
}

// Returns 0 on any failure, and callers check that with QVERIFY. The macro itself cannot be used
// in here, because it leaves the function with a plain return and this one has a value to return.
quint32 TstJobArchiverLoop::freshSpace(const QString &name, bool transferEnabled)
{
    SSpace space;
    // The counter goes up here, and the global id on the next line uses the raised value. The
    // first space made for "nostep" is thus named "nostep-1" and has the id "GS1"; swapping the
    // lines would pull the two apart.
    space.name = QStringLiteral("%1-%2").arg(name).arg(++m_Spaces);
    space.globalId = QByteArray("GS") + QByteArray::number(m_Spaces);
    space.transferEnabled = transferEnabled;
    const quint32 spaceID = m_Fixture->addSpace(space);
    if (!spaceID)
        return 0;
    const QByteArray gid = space.globalId;
    // b.txt is left out on purpose of the tests' deletions: a job that deletes it finds the file
    // really gone, whereas a.txt and d are still there to contradict such a job.
    if (!m_Fixture->writeFile(spaceID, "/", "a.txt", "alpha") || !m_Fixture->makeFolder(spaceID, "/", "d"))
        return 0;
    // The items on disk are recorded with their file-system ids: the database knows them as they are.
    DBAPITest::SSeed a = DBAPITest::file("/", "a.txt", gid + "-a");
    // Can be read only after the file has been written. With matching ids the recorded entry and
    // the item on disk count as the same item.
    a.fsid = fsId(m_Fixture->absolutePath(spaceID, "/", "a.txt"));
    DBAPITest::SSeed d = DBAPITest::dir("/", "d", gid + "-d");
    d.fsid = fsId(m_Fixture->absolutePath(spaceID, "/", "d"));
    const DBAPITest::SSeeded seeded
        = m_Fixture->db().seed({a, DBAPITest::file("/", "b.txt", gid + "-b"), d}, spaceID);
    // The seeds must land in the space made above and not in one of their own.
    if (seeded.spaceId != spaceID)
        return 0;
    return spaceID;
}

QStringList TstJobArchiverLoop::rows(quint32 spaceID) const
{
    // Sorted by row id, so two readings compare line by line. A move, a rename, a change of flags
    // or a new FS id shows up; a change in another column does not.
    return m_Fixture->db().rows(
        QStringLiteral("SELECT Path, Name, Flags, FSID FROM tbl_file WHERE SpaceID = %1 ORDER BY ID")
            .arg(spaceID));
}

void TstJobArchiverLoop::emptyQueuesEndTheRunAtOnce()
{
    // With nothing to fetch, the run must end by itself, announce no busy space and be left
    // without a database object.
    CLoopProbe worker(m_Archiver.get(), false);
    m_Fixture->prepareWorker(worker);
    QSignalSpy busy(m_Archiver.get(), &CArchiver::busy);
    QVERIFY(runWorkerOnce(worker));
    QCOMPARE(busy.count(), 0);
    QVERIFY(!worker.holdsDataBase());
}

void TstJobArchiverLoop::jobsWithoutStepAreDropped_data()
{
    QTest::addColumn<int>("type");
    // The two type numbers for which the worker has no step to run.
    QTest::newRow("invalid") << 0;
    QTest::newRow("modified folder") << 3;
}

void TstJobArchiverLoop::jobsWithoutStepAreDropped()
{
    QFETCH(int, type);
    const quint32 spaceID = freshSpace(QStringLiteral("nostep"));
    QVERIFY(spaceID);
    const QStringList before = rows(spaceID);
    // Starts as a real deletion of b.txt, a file that is recorded but missing on disk. If the
    // worker ran it as a deletion despite the changed type, the rows would differ at the end.
    CArchiveJob *job = deleteFileJob(spaceID, "/", "b.txt");
    // Changed before the hand-over, because afterwards the job is in the archiver's queue.
    job->m_JobType = CFSJobTypes::_TFSJobType_(type);
    m_Archiver->onNewArchiveJob(job);

    CLoopProbe worker(m_Archiver.get(), false);
    m_Fixture->prepareWorker(worker);
    QSignalSpy ready(m_Archiver.get(), &CArchiver::ready);
    QVERIFY(runWorkerOnce(worker));
    // A dropped job must still end in one ready signal for its space, and it may be left in
    // neither of the two queues.
    QCOMPARE(countFor(ready, spaceID), 1);
    QCOMPARE(m_Archiver->getArchiveJobCount(), 0);
    QCOMPARE(m_Archiver->getDelayedJobCount(), 0);
    QCOMPARE(rows(spaceID), before);
}

void TstJobArchiverLoop::pathsOutOfTheSpaceAreRefused_data()
{
    // The kind selects the job that is built; unused sides stay empty. The rows cover three ways
    // out: dot-dot in the path, a name that is more than a name, and a parent folder that is a
    // link.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("sourcePath");
    QTest::addColumn<QString>("sourceName");
    QTest::addColumn<QString>("targetPath");
    QTest::addColumn<QString>("targetName");
    // "link" is a folder link in the space root that leads to a folder outside the space.
    QTest::newRow("deletion above the root") << "delete"
                                             << "../outside"
                                             << "victim.txt"
                                             << ""
                                             << "";
    // The path is harmless here and the name does the climbing, so checking the path alone would
    // let it through.
    QTest::newRow("deletion with a separator in the name") << "delete"
                                                           << "/"
                                                           << "../victim.txt"
                                                           << ""
                                                           << "";
    QTest::newRow("deletion of a dot-dot name") << "delete"
                                                << "/"
                                                << ".."
                                                << ""
                                                << "";
    // As text "/link/" lies inside the space. Only resolving the folder on disk shows that it
    // leads outside.
    QTest::newRow("deletion through a linked parent") << "delete"
                                                      << "/link/"
                                                      << "victim.txt"
                                                      << ""
                                                      << "";
    QTest::newRow("move into a linked parent") << "move"
                                               << "/"
                                               << "a.txt"
                                               << "/link/"
                                               << "a.txt";
    // The target is inside the space and the source is not, so both ends of a move have to be
    // checked.
    QTest::newRow("move out of a linked parent") << "move"
                                                 << "/link/"
                                                 << "victim.txt"
                                                 << "/"
                                                 << "victim.txt";
    QTest::newRow("rename to a dot-dot name") << "rename"
                                              << "/"
                                              << "a.txt"
                                              << "/"
                                              << "..";
    QTest::newRow("creation through a linked parent") << "create"
                                                      << ""
                                                      << ""
                                                      << "/link/"
                                                      << "victim.txt";
    // The explicit length 3 keeps the NUL in the string; without it the name would end after "a".
    // A system call that takes a C string would likewise see only "a", a different name from the
    // one in the job.
    QTest::newRow("creation with a NUL in the name") << "create"
                                                     << ""
                                                     << ""
                                                     << "/" << QString::fromUtf8("a\0b", 3);
}

void TstJobArchiverLoop::pathsOutOfTheSpaceAreRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, sourcePath);
    QFETCH(QString, sourceName);
    QFETCH(QString, targetPath);
    QFETCH(QString, targetName);

    const quint32 spaceID = freshSpace(QStringLiteral("contained"));
    QVERIFY(spaceID);
    // Outside the space: a folder with a file, reached from inside through a link. The database
    // even knows the linked folder's file, so a deletion that went through would trash it.
    const QString outside = m_Fixture->tempPath(QStringLiteral("outside-%1/").arg(spaceID));
    QVERIFY(TestSupport::writeFile(outside + QStringLiteral("victim.txt"), "keep me"));
    // The first argument is what the link points to, the second is the link itself. cleanPath
    // drops the trailing slash, so the link names the folder.
    QVERIFY(QFile::link(QDir::cleanPath(outside), m_Fixture->absolutePath(spaceID, "/", "link")));
    QVERIFY(m_Fixture->db()
                .seed({DBAPITest::dir("/", "link", "L" + QByteArray::number(spaceID)),
                          DBAPITest::file("/link/", "victim.txt", "V" + QByteArray::number(spaceID))},
                    spaceID)
                .spaceId);
    // The file the job would find above the root.
    QVERIFY(TestSupport::writeFile(
        m_Fixture->absolutePath(spaceID, "/", "") + QStringLiteral("../outside/victim.txt"), "keep me too"));
    // Read after all seeding, so any difference at the end comes from the job.
    const QStringList before = rows(spaceID);

    CArchiveJob *job = nullptr;
    if (kind == QLatin1String("delete"))
        job = deleteFileJob(spaceID, sourcePath, sourceName);
    else if (kind == QLatin1String("move"))
        job = CArchiveJob::mkMoveAndRenameFileJob(
            spaceID, 0, M::eScanner, sourcePath, targetPath, sourceName, targetName);
    else if (kind == QLatin1String("rename"))
        job = renameFileJob(spaceID, sourcePath, sourceName, targetName);
    else
        job = createFileJob(spaceID, targetPath, targetName);
    // Being forced must not help a job past the refusal.
    job->m_Force = true;
    m_Archiver->onNewArchiveJob(job);

    // In place before the worker runs, since the refusal is logged during the run.
    TestSupport::LogCapture log;
    CLoopProbe worker(m_Archiver.get(), false);
    m_Fixture->prepareWorker(worker);
    QVERIFY(runWorkerOnce(worker));

    QCOMPARE(rows(spaceID), before);
    QCOMPARE(TestSupport::readFile(outside + QStringLiteral("victim.txt")), QByteArray("keep me"));
    // Hidden entries are listed too. A file moved or created through the link would add a name,
    // and a victim.txt moved away would be missing.
    QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList {QStringLiteral("victim.txt")});
    QCOMPARE(m_Archiver->getArchiveJobCount(), 0);
    // A refused job is finished. It must not sit among the delayed jobs, where it would come up
    // again and again.
    QCOMPARE(m_Archiver->getDelayedJobCount(), 0);
    QVERIFY(log.contains(QStringLiteral("refusing archive job")));
}

void TstJobArchiverLoop::unavailableRootKeepsJobsWaiting_data()
{
    // Two ways in which a root can be away: only its hidden folder is missing while the items are
    // still in view, or the whole root has been renamed.
    QTest::addColumn<bool>("rootFolderGone");
    QTest::newRow("hidden folder gone") << false;
    QTest::newRow("root folder gone") << true;
}

void TstJobArchiverLoop::unavailableRootKeepsJobsWaiting()
{
    QFETCH(bool, rootFolderGone);
    const quint32 spaceID = freshSpace(QStringLiteral("lostroot"));
    QVERIFY(spaceID);
    const QString root = m_Fixture->spaceRoot(spaceID);
    const QString away = m_Fixture->tempPath(QStringLiteral("away-%1").arg(spaceID));
    // Compared after both runs made while the root is away; neither may touch a row.
    const QStringList before = rows(spaceID);

    // The disk is gone: every item would look deleted.
    if (rootFolderGone)
        QVERIFY(QDir().rename(root, away));
    else
        QVERIFY(QDir(root + QStringLiteral(".quorvex")).removeRecursively());
    // Of the five jobs only the deletion of b.txt will prove true once the root is back. The
    // others name a.txt or d, which are then at their old places again.
    m_Archiver->onNewArchiveJob(deleteFileJob(spaceID, "/", "a.txt"));
    m_Archiver->onNewArchiveJob(deleteFileJob(spaceID, "/", "b.txt"));
    m_Archiver->onNewArchiveJob(deleteDirectoryJob(spaceID, "/", "d"));
    m_Archiver->onNewArchiveJob(renameFileJob(spaceID, "/", "a.txt", "c.txt"));
    m_Archiver->onNewArchiveJob(moveFileJob(spaceID, "/", "/d/", "a.txt"));

    CLoopProbe worker(m_Archiver.get(), false);
    m_Fixture->prepareWorker(worker);
    QVERIFY(runWorkerOnce(worker));
    QCOMPARE(m_Archiver->getArchiveJobCount(), 0);
    // All five have moved from the normal queue to the delayed one; none was worked off or
    // dropped.
    QCOMPARE(m_Archiver->getDelayedJobCount(spaceID), 5);
    QCOMPARE(rows(spaceID), before);

    // Still away when they are due: they wait again.
    CLoopProbe delayed(m_Archiver.get(), true);
    m_Fixture->prepareWorker(delayed);
    {
        CWorkerHost host(delayed);
        QVERIFY(host.isValid());
        // An hour puts the waiting jobs past their due times, so only the missing root can hold
        // them back.
        m_Clock.advance(3600);
        QVERIFY(host.runPass());
        int waiting = 0;
        // The count is read inside the call and compared outside. A QCOMPARE in the lambda would
        // leave only the lambda, and the test would go on after a failure.
        QVERIFY(host.call([&] { waiting = m_Archiver->getDelayedJobCount(spaceID); }));
        QCOMPARE(waiting, 5);
    }
    QCOMPARE(rows(spaceID), before);

    // The root is back: the deletion of the file that is really gone is recorded, the others find
    // their items and change nothing.
    if (rootFolderGone)
        QVERIFY(QDir().rename(away, root));
    else
        QVERIFY(QDir().mkpath(root + QStringLiteral(".quorvex")));
    // As the supervisor does when a space's root is back.
    CFSSpaceObserver::instance()->removeSpace(spaceID);
    // The space is removed and added again, so that it is set up from the restored root. The pass
    // below can only succeed if this worked.
    QVERIFY(CFSSpaceObserver::instance()->addSpace(spaceID, root));
    {
        CWorkerHost host(delayed);
        // The pass before put the jobs back with new due times, so the clock has to move once
        // more.
        m_Clock.advance(3600);
        QVERIFY(host.runPass());
    }
    QCOMPARE(m_Archiver->getDelayedJobCount(spaceID), 0);
    QVERIFY(!m_Fixture->isLiveEntry(spaceID, "/", "b.txt"));
    QVERIFY(m_Fixture->isLiveEntry(spaceID, "/", "a.txt"));
    QVERIFY(m_Fixture->isLiveEntry(spaceID, "/", "d"));
    // Exactly one entry was trashed, b.txt. A second one would mean that a job had believed an
    // item gone that is there again.
    QCOMPARE(m_Fixture->trashedEntries(spaceID), 1);
}

void TstJobArchiverLoop::delayedRunEndsAtTheFirstJobNotDue()
{
    const quint32 first = freshSpace(QStringLiteral("notdue"));
    const quint32 second = freshSpace(QStringLiteral("due"));
    QVERIFY(first && second);
    // Both due in 2 s: while the clock stands still none is worked on, the run ends at the first
    // and the retry timer takes over.
    m_Archiver->delayArchiveJob(deleteFileJob(first, "/", "b.txt"));
    // The jobs lie in two different spaces, so neither is held back by the other's space being
    // busy; the due time alone decides.
    m_Archiver->delayArchiveJob(deleteFileJob(second, "/", "b.txt"));
    CLoopProbe worker(m_Archiver.get(), true);
    m_Fixture->prepareWorker(worker);
    CWorkerHost host(worker);
    QVERIFY(host.isValid());
    QSignalSpy busy(m_Archiver.get(), &CArchiver::busy);
    QVERIFY(host.runPass());
    bool timer = false;
    int waiting = 0;
    QVERIFY(host.call([&] {
        timer = worker.timerActive();
        waiting = m_Archiver->getDelayedJobCount();
    }));
    QVERIFY(timer);
    QCOMPARE(waiting, 2);
    // No busy signal means that neither space was taken for work, not even briefly.
    QCOMPARE(busy.count(), 0);

    // 3 s is past the 2 s both jobs have to wait, so one pass works off both. With the queue empty
    // the retry timer has to be off as well.
    m_Clock.advance(3);
    QVERIFY(host.runPass());
    QVERIFY(host.call([&] {
        timer = worker.timerActive();
        waiting = m_Archiver->getDelayedJobCount();
    }));
    QVERIFY(!timer);
    QCOMPARE(waiting, 0);
    QVERIFY(!m_Fixture->isLiveEntry(first, "/", "b.txt"));
    QVERIFY(!m_Fixture->isLiveEntry(second, "/", "b.txt"));
}

void TstJobArchiverLoop::retryTimerAimsPastTheDueTime_data()
{
    // The rows follow one pattern, the wait plus 10 ms with the wait capped at 2000 ms: 300 gives
    // 310, 2000 gives 2010 and 60000 gives 2010 too. The cap makes the worker look again long
    // before a distant due time.
    QTest::addColumn<int>("dueInMsecs");
    QTest::addColumn<int>("interval");
    QTest::newRow("due soon") << 300 << 310;
    // A fresh delay: the timer used to run exactly as long as the wait, and one that fired a few
    // ms early found the job not due and left it for a whole period more.
    QTest::newRow("due after the shortest wait") << CArchiver::C_DELAY_SECONDS_DELTA * 1000 << 2010;
    QTest::newRow("due much later") << 60000 << 2010;
}

void TstJobArchiverLoop::retryTimerAimsPastTheDueTime()
{
    QFETCH(int, dueInMsecs);
    QFETCH(int, interval);
    const quint32 spaceID = freshSpace(QStringLiteral("aim"));
    QVERIFY(spaceID);
    CArchiveJob *job = deleteFileJob(spaceID, "/", "b.txt");
    // The due time is set from the test clock, which stands still during the pass, so the
    // remaining wait is exactly the row's value. The job is then inserted as it is, without going
    // through delayArchiveJob.
    job->delay(m_Clock.now().addMSecs(dueInMsecs));
    m_Archiver->insertDelayedArchiveJob(job);
    CLoopProbe worker(m_Archiver.get(), true);
    m_Fixture->prepareWorker(worker);
    CWorkerHost host(worker);
    QVERIFY(host.isValid());
    QVERIFY(host.runPass());
    bool timer = false;
    int period = 0;
    QVERIFY(host.call([&] {
        timer = worker.timerActive();
        period = worker.timerInterval();
    }));
    QVERIFY(timer);
    QCOMPARE(period, interval);
    // The job was not due, so it still has to be waiting after the pass.
    QCOMPARE(m_Archiver->getDelayedJobCount(spaceID), 1);
    // Taken before the host stops: the job's file stays recorded.
    m_Archiver->removeAllDelayedJobsForSpace(spaceID);
}

void TstJobArchiverLoop::longDelayedJobLeavesTheSpaceAlone()
{
    const quint32 spaceID = freshSpace(QStringLiteral("longdelay"));
    QVERIFY(spaceID);
    // A job that has waited more than the limit, and another job of its space.
    CArchiveJob *old = deleteFileJob(spaceID, "/", "b.txt");
    // Set before the job is delayed, so that it enters the queue with its count already at the
    // limit.
    old->m_DelayCount = int(CFSJobArchiver::C_DELAY_COUNT_MAX);
    m_Archiver->delayArchiveJob(old);
    // "gone" exists neither on disk nor in the database. The job is there to show that a neighbour
    // in the same space is neither thrown out nor replaced by a scan.
    m_Archiver->delayArchiveJob(deleteDirectoryJob(spaceID, "/", "gone"));
    m_Clock.advance(3600);

    CLoopProbe worker(m_Archiver.get(), true);
    m_Fixture->prepareWorker(worker);
    QSignalSpy scans(&worker, &CFSJobArchiver::newFileSystemScanJob);
    {
        CWorkerHost host(worker);
        QVERIFY(host.runPass());
    }
    // Jobs caught by the spy have no other receiver, so they are released here. This comes before
    // the count is compared, since a failing comparison leaves the function.
    for (const QList<QVariant> &args : scans)
        IGuardedEmit::deleteEvent(args.value(0).value<CFileSystemScanJob *>());
    QCOMPARE(scans.count(), 0);
    QCOMPARE(m_Archiver->getDelayedJobCount(spaceID), 0);
    // Both were worked off: the old one trashed its file, the other found nothing recorded.
    QVERIFY(!m_Fixture->isLiveEntry(spaceID, "/", "b.txt"));
}

void TstJobArchiverLoop::lockedSpaceDelayedWorker()
{
    const quint32 spaceID = freshSpace(QStringLiteral("lockeddelayed"));
    QVERIFY(spaceID);
    // The lock is held in the scanner's name, as during a scan, and has to be given back with the
    // same holder and space.
    QVERIFY(CWatchDog::instance()->lock(M::eScanner, spaceID, 0));
    m_Archiver->delayArchiveJob(deleteFileJob(spaceID, "/", "b.txt"));
    // 10 s is past the job's due time, so from here on only the lock keeps it waiting.
    m_Clock.advance(10);

    CLoopProbe worker(m_Archiver.get(), true);
    m_Fixture->prepareWorker(worker);
    CWorkerHost host(worker);
    QSignalSpy busy(m_Archiver.get(), &CArchiver::busy);
    QVERIFY(host.runPass());
    bool timer = false;
    int waiting = 0;
    QVERIFY(host.call([&] {
        timer = worker.timerActive();
        waiting = m_Archiver->getDelayedJobCount(spaceID);
    }));
    // The timer has to keep running, or nothing would bring the worker back once the lock is gone.
    QVERIFY(timer);
    QCOMPARE(waiting, 1);
    QCOMPARE(busy.count(), 0);
    QVERIFY(m_Fixture->isLiveEntry(spaceID, "/", "b.txt"));

    QVERIFY(CWatchDog::instance()->unlock(M::eScanner, spaceID));
    // The clock has not moved since the first pass. The job must therefore still be due: meeting a
    // lock may not push its due time ahead.
    QVERIFY(host.runPass());
    QVERIFY(host.call([&] { waiting = m_Archiver->getDelayedJobCount(spaceID); }));
    QCOMPARE(waiting, 0);
    QVERIFY(!m_Fixture->isLiveEntry(spaceID, "/", "b.txt"));
}

void TstJobArchiverLoop::lockedSpaceNormalWorker()
{
    const quint32 spaceID = freshSpace(QStringLiteral("lockednormal"));
    QVERIFY(spaceID);
    // Locked before the job is handed over, so the worker cannot get to it first.
    QVERIFY(CWatchDog::instance()->lock(M::eScanner, spaceID, 0));
    m_Archiver->onNewArchiveJob(deleteFileJob(spaceID, "/", "b.txt"));

    TestSupport::LogCapture log;
    CLoopProbe worker(m_Archiver.get(), false);
    m_Fixture->prepareWorker(worker);
    // The worker needs a thread of its own here. Its run goes on as long as the space is locked,
    // and the test has to release that lock in the meantime.
    CWorkerRunThread thread;
    QVERIFY(thread.startThread(&worker));
    // The worker puts the job back and tries again until the scanner lets go.
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("locked, reinserting job")), 30000);
    // The log has shown at least one failed attempt by now, and the entry must have survived it.
    QVERIFY(m_Fixture->isLiveEntry(spaceID, "/", "b.txt"));
    QVERIFY(CWatchDog::instance()->unlock(M::eScanner, spaceID));
    // The run ends by itself once the job is done and the queue is empty. The queue and the entry
    // are read only after that.
    QVERIFY(thread.wait(60000));
    QCOMPARE(m_Archiver->getArchiveJobCount(), 0);
    QVERIFY(!m_Fixture->isLiveEntry(spaceID, "/", "b.txt"));
}

void TstJobArchiverLoop::failureInAJob_data()
{
    // Error numbers of the database server. The first two are passing conditions, so the job must
    // be kept; a syntax error would come back on each attempt, so the job must be dropped.
    QTest::addColumn<int>("serverError");
    QTest::addColumn<bool>("waits");
    QTest::newRow("lock wait time-out: tried again") << 1205 << true;
    QTest::newRow("deadlock: tried again") << 1213 << true;
    QTest::newRow("syntax error: dropped") << 1064 << false;
}

void TstJobArchiverLoop::failureInAJob()
{
    QFETCH(int, serverError);
    QFETCH(bool, waits);
    const quint32 spaceID = freshSpace(QStringLiteral("failure"));
    QVERIFY(spaceID);
    const QStringList before = rows(spaceID);
    m_Archiver->onNewArchiveJob(deleteFileJob(spaceID, "/", "b.txt"));

    CLoopProbe worker(m_Archiver.get(), false);
    m_Fixture->prepareWorker(worker);
    // Every statement of the worker fails with the server's error.
    worker.setDataBaseHook([serverError](CDBFileSystemAPI *db) {
        // The hook returns an error for whatever statement it is asked about. QSqlError takes the
        // server's number as text, which is why it is converted. The number is captured by value,
        // because the hook runs after this lambda has returned.
        db->dbConnection().setFaultHook([serverError](const QString &, int) {
            return QSqlError(QStringLiteral("injected"), QStringLiteral("injected fault"),
                QSqlError::StatementError, QString::number(serverError));
        });
    });
    QSignalSpy ready(m_Archiver.get(), &CArchiver::ready);
    TestSupport::LogCapture log;
    QVERIFY(runWorkerOnce(worker));

    QVERIFY(log.contains(QStringLiteral("Failed to")));
    // The space must be announced as ready after a failure too, in the rows that keep the job and
    // in the one that drops it.
    QCOMPARE(countFor(ready, spaceID), 1);
    // The failed job has left the worker's hand, either for the delayed queue or for good.
    QVERIFY(!worker.holdsJob());
    QCOMPARE(m_Archiver->getArchiveJobCount(), 0);
    QCOMPARE(m_Archiver->getDelayedJobCount(spaceID), waits ? 1 : 0);
    // The injected errors stop the statements before they change anything, so the entry of b.txt
    // is as it was.
    QCOMPARE(rows(spaceID), before);

    if (waits) {
        // Once the database answers again the job goes through.
        CLoopProbe delayed(m_Archiver.get(), true);
        // This second worker is given no fault hook, so its statements reach the real database.
        m_Fixture->prepareWorker(delayed);
        m_Clock.advance(3600);
        {
            CWorkerHost host(delayed);
            QVERIFY(host.runPass());
        }
        QVERIFY(!m_Fixture->isLiveEntry(spaceID, "/", "b.txt"));
    }
}

void TstJobArchiverLoop::excludedRenameTargetBecomesDeletion()
{
    const quint32 spaceID = freshSpace(QStringLiteral("excluded"));
    QVERIFY(spaceID);
    // b.txt became an editor's swap file: for the archiver it is gone.
    QVERIFY(m_Fixture->writeFile(spaceID, "/", "b.txt.swp", "swap"));
    // The job arrives as a plain rename, and the worker has to find out from the filter that the
    // new name is not archived.
    m_Archiver->onNewArchiveJob(renameFileJob(spaceID, "/", "b.txt", "b.txt.swp"));
    CLoopProbe worker(m_Archiver.get(), false);
    m_Fixture->prepareWorker(worker);
    QVERIFY(runWorkerOnce(worker));
    // The old entry is trashed and the new name gets no entry. Following the rename would leave
    // b.txt.swp live, and ignoring the job would leave b.txt live.
    QVERIFY(!m_Fixture->isLiveEntry(spaceID, "/", "b.txt"));
    QVERIFY(!m_Fixture->isLiveEntry(spaceID, "/", "b.txt.swp"));
    QCOMPARE(m_Fixture->trashedEntries(spaceID), 1);
}

void TstJobArchiverLoop::existingPathAgainstItsEntry_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("folderJob");
    QTest::addColumn<bool>("sameFSID");
    // result is the return value, mismatch the flag handed back through the argument, and
    // fsIDStored tells whether the id on disk must have replaced the recorded one.
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("mismatch");
    QTest::addColumn<bool>("fsIDStored");
    // File against folder is a mismatch even though the ids agree: the call fails, raises the flag
    // and leaves the recorded id alone.
    QTest::newRow("file job, folder entry") << "d" << false << true << false << true << false;
    QTest::newRow("folder job, file entry") << "a.txt" << true << true << false << true << false;
    QTest::newRow("same item") << "a.txt" << false << true << true << false << false;
    // Same kind but another id, as when an editor writes a new file under the old name. The entry
    // is accepted and takes over the id from the disk.
    QTest::newRow("file replaced in place") << "a.txt" << false << false << true << false << true;
}

void TstJobArchiverLoop::existingPathAgainstItsEntry()
{
    QFETCH(QString, item);
    QFETCH(bool, folderJob);
    QFETCH(bool, sameFSID);
    QFETCH(bool, result);
    QFETCH(bool, mismatch);
    QFETCH(bool, fsIDStored);
    const quint32 spaceID = freshSpace(QStringLiteral("existing"));
    QVERIFY(spaceID);
    const QString path = m_Fixture->absolutePath(spaceID, "/", item);
    // The same id that freshSpace wrote into the row, because the item has not been touched since.
    const quint64 recorded = fsId(path);
    // An id that stands for a replaced item. No such item has to exist; the value only has to
    // differ from the recorded one.
    const quint64 onDisk = sameFSID ? recorded : recorded + 1000;
    const QStringList fileIDs = m_Fixture->db().rows(
        QStringLiteral("SELECT ID FROM tbl_file WHERE SpaceID = %1 AND Name = '%2'").arg(spaceID).arg(item));
    // Names are unique within a fresh space, so exactly one row must match before its id is used.
    QCOMPARE(fileIDs.size(), 1);

    // The folder job carries a single id, the one on disk. The version job carries the recorded id
    // as its source and the one on disk as its target.
    CArchiveJob *job = folderJob ? CArchiveJob::mkCreateDirectoryJob(
                           spaceID, onDisk, M::eScanner, "/", item, QDateTime::currentDateTimeUtc())
                                 : CArchiveJob::mkCreateFileVersionJob(spaceID, recorded, M::eScanner, "/",
                                     item, onDisk, 5, QDateTime::currentDateTimeUtc());
    // The check runs on its own here, without the steps of a normal run, so the test fills in the
    // entry the job refers to.
    job->m_FileID = fileIDs.first().toUInt();
    CLoopProbe worker(m_Archiver.get(), false);
    m_Fixture->prepareWorker(worker);
    worker.hold(job);
    // Starts as the opposite of the expected value, so the comparison passes only if the call
    // really writes the flag.
    bool found = !mismatch;
    QCOMPARE(worker.checkExistingPath(found, false), result);
    QCOMPARE(found, mismatch);
    QCOMPARE(
        m_Fixture->db().rows(QStringLiteral("SELECT FSID FROM tbl_file WHERE ID = %1").arg(job->m_FileID)),
        QStringList {QString::number(fsIDStored ? onDisk : recorded)});
    // Ends the work begun with hold, since no run of the worker follows that would do so.
    worker.stopProcessing();
}

void TstJobArchiverLoop::emitEventsCopiesAndReleases_data()
{
    QTest::addColumn<bool>("transferEnabled");
    QTest::newRow("transfers enabled") << true;
    QTest::newRow("transfers disabled") << false;
}

void TstJobArchiverLoop::emitEventsCopiesAndReleases()
{
    QFETCH(bool, transferEnabled);
    // The setting belongs to the space, so each row needs a space made with its own value.
    const quint32 spaceID = freshSpace(QStringLiteral("events"), transferEnabled);
    QVERIFY(spaceID);
    CLoopProbe worker(m_Archiver.get(), false);
    m_Fixture->prepareWorker(worker);
    // Two signals are watched because they obey different rules: newEvent comes for each event,
    // eventOutStarted only if the space has transfers enabled.
    QSignalSpy started(&worker, &CFSJobArchiver::eventOutStarted);
    QSignalSpy emitted(&worker, &CFSJobArchiver::newEvent);

    QList<AEvent *> events;
    for (int i = 0; i < 2; ++i) {
        auto *event = new CEventFileDeleted();
        event->setSpaceID(spaceID);
        events.append(event);
    }
    // The list is now event, null, event. The null entry has to be skipped without ending the
    // loop, so three entries give two signals.
    events.insert(1, nullptr);
    QVERIFY(worker.emitEvents(events));
    // emitEvents takes over what the list held and leaves it empty, so the test must not release
    // the originals.
    QVERIFY(events.isEmpty());
    QCOMPARE(emitted.count(), 2);
    QCOMPARE(started.count(), transferEnabled ? 2 : 0);
    for (const QList<QVariant> &args : emitted) {
        AEvent *copy = args.value(0).value<AEvent *>();
        QVERIFY(copy);
        QCOMPARE(copy->getSpaceID(), spaceID);
        // The spy's share is the only one left.
        QCOMPARE(copy->getConnectionCount(), 1);
        // The spy is the only receiver, so the test gives up the last share in its place.
        IGuardedEmit::deleteEvent(copy);
    }
}

void TstJobArchiverLoop::scanRequests_data()
{
    // A scan is refused only after a failure, and then for either of two reasons: the space has
    // already been scanned or the setting is 0. A request that does not follow a failure goes
    // through whatever the setting says.
    QTest::addColumn<bool>("afterFailure");
    QTest::addColumn<bool>("alreadyScanned");
    QTest::addColumn<int>("scanOnFailure");
    QTest::addColumn<QString>("directory");
    QTest::addColumn<bool>("asked");
    QTest::newRow("whole space") << false << false << 2 << "" << true;
    QTest::newRow("one folder") << false << false << 2 << "d" << true;
    QTest::newRow("after a failure") << true << false << 2 << "" << true;
    QTest::newRow("after a failure, already scanned") << true << true << 2 << "" << false;
    QTest::newRow("after a failure, switched off") << true << false << 0 << "" << false;
    // Separates the two conditions: the setting is 0 as in the row before, but without a failure
    // it must not matter.
    QTest::newRow("switched off, not after a failure") << false << false << 0 << "" << true;
}

void TstJobArchiverLoop::scanRequests()
{
    QFETCH(bool, afterFailure);
    QFETCH(bool, alreadyScanned);
    QFETCH(int, scanOnFailure);
    QFETCH(QString, directory);
    QFETCH(bool, asked);
    const quint32 spaceID = freshSpace(QStringLiteral("scans"));
    QVERIFY(spaceID);
    // Changed before the worker's pass, because a later change would not be seen until the next
    // run.
    CIniFileSettings::instance()->setScanOnFailure(scanOnFailure);
    CLoopProbe worker(m_Archiver.get(), false);
    m_Fixture->prepareWorker(worker);
    QSignalSpy scans(&worker, &CFSJobArchiver::newFileSystemScanJob);
    {
        // The setting is read at the start of every run.
        CWorkerHost host(worker);
        QVERIFY(host.runPass());
        // An empty directory is passed on as a null string and means the whole space; otherwise
        // the absolute path of the folder is handed over.
        const QString folder
            = directory.isEmpty() ? QString() : m_Fixture->absolutePath(spaceID, "/", directory);
        QVERIFY(host.call([&] {
            worker.generateScanJob(spaceID, alreadyScanned, afterFailure, folder,
                CFileSystemScanJob::DefaultStrategy, CFileSystemScanJob::Equalize,
                CFileSystemScanJob::Archiver);
        }));
    }
    // Set back before the checks. A failing check or the early return below would otherwise leave
    // the changed value to the next row.
    CIniFileSettings::instance()->setScanOnFailure(2);
    QCOMPARE(scans.count(), asked ? 1 : 0);
    // In the refused rows there is no job to look at, and first() must not be called on an empty
    // list.
    if (!asked)
        return;
    CFileSystemScanJob *job = scans.first().value(0).value<CFileSystemScanJob *>();
    QVERIFY(job);
    QCOMPARE(job->getSpaceID(), spaceID);
    QCOMPARE(job->isScanAfterFailure(), afterFailure);
    QCOMPARE(job->getRootPath(), m_Fixture->spaceRoot(spaceID));
    // No further space was made since freshSpace, so the counter still holds this space's number.
    QCOMPARE(job->getGlobalID(), QByteArray("GS") + QByteArray::number(m_Spaces));
    // A request for the whole space comes out with the space root as its directory, not with an
    // empty one.
    QCOMPARE(job->getDirectory(),
        directory.isEmpty() ? m_Fixture->spaceRoot(spaceID)
                            : m_Fixture->absolutePath(spaceID, "/", directory));
    // The test is the receiver of the job and has to release it.
    IGuardedEmit::deleteEvent(job);
}

QTEST_MAIN(TstJobArchiverLoop)
#include "tst_jobarchiverloop.moc"
