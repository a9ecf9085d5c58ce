// The archive manager's job control with the real supervisor and modules: a job that rewrites the
// archive folders runs only while the supervisor has stopped archive access (every space left
// alone by the scanner, archiver and synchroniser, the reader-writer down), and access comes back
// when the job's thread ends; a request withdrawn while it waits never runs; a request while a
// job runs is refused; a stop ends a copy between two files, never inside one; the check and the
// clean-up run at once, also from the clean-up timer.
#include "ArchiveManagerSupport.h"
#include "DBAPITestSupport.h"
#include "IniFile/CIniFileSettings.h"
#include "ReaderWriter/ReaderWriter/CReaderWriterMain.h"
#include "TestSupport.h"
#include "WatchDogSupport.h"
#include "archiveManager/CArchiveCacheWorker.h"
#include "archiveManager/CArchiveCacheWorkerThread.h"
#include "archiveManager/CArchiveManager.h"
#include "archiver/CFileSystemArchiver.h"
#include "core/CGUIFileEventBuffer.h"
#include "core/CWatchDog.h"
#include "scanner/CFileSystemScanner.h"
#include "spaceFacts/CSpaceController.h"
#include "synchronizer/CFileSystemSynchronizer.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

typedef CArchiveCacheWorker W;

// Upper bound of each wait, 60 seconds. The QTRY macros return as soon as their condition holds,
// so the length costs time only when a test fails.
const int C_WAIT_MS = 60000;

// Not the opposite of modulesLeaveAlone: with the archiver active on the space and the other two
// modules not, both functions return false. A space that is only half stopped or half started
// therefore satisfies neither check.
bool modulesWorkOn(quint32 spaceID)
{
    return CFileSystemArchiver::instance()->isSpaceActive(spaceID)
        && CFileSystemScanner::instance()->isSpaceActive(spaceID)
        && CFileSystemSynchronizer::instance()->isSpaceActive(spaceID);
}

bool modulesLeaveAlone(quint32 spaceID)
{
    return !CFileSystemArchiver::instance()->isSpaceActive(spaceID)
        && !CFileSystemScanner::instance()->isSpaceActive(spaceID)
        && !CFileSystemSynchronizer::instance()->isSpaceActive(spaceID);
}

} // namespace

// All tests share one supervisor, one manager and one database, so each must leave the worker
// idle, archive access running and the settings as it found them. init zeroes the counters, and
// cleanup waits for the worker and puts back the file copier and the group path. Signals are
// counted with spies, while the state at a job's start is sampled by the watch that watchJobStart
// sets up.
class TstArchiveJobControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void exclusiveJobRunsWhileAccessIsStopped_data();
    void exclusiveJobRunsWhileAccessIsStopped();
    void withdrawnRequestNeverRuns();
    void laterRequestReplacesTheWaitingOne();
    void waitingJobFollowsAnImmediateOne();
    void requestsWhileAJobRunsAreRefused();
    void immediateJobsLeaveAccessAlone();
    void cleanUpTimerRunsTheCleanUp();
    void stopWithNothingRunning_data();
    void stopWithNothingRunning();
    void archiveSize();

private:
    // Every space left alone at the moment the job begins, answered in this thread while the
    // worker waits; and whether the supervisor had answered the stop by then.
    void watchJobStart();
    bool everySpace(bool (*test)(quint32)) const;
    void waitUntilAllRunAgain();
    QString group(const char *name) const
    {
        // The closing slash lets callers append directly: group("first") + "archiv/..." lies
        // inside the folder "first" of the temporary directory.
        return m_Dir->filePath(QString::fromLatin1(name)) + QLatin1Char('/');
    }

    // First member, so destroyed last: the folder on disk outlives the fixture and the controller
    // that work with paths in it.
    std::unique_ptr<TestSupport::TempDir> m_Dir;
    std::unique_ptr<DBAPITest::CFixture> m_Fixture;
    std::unique_ptr<CSpaceController> m_Controller;
    std::unique_ptr<CGUIFileEventBuffer> m_GuiBuffer;
    QList<quint32> m_Ids;
    // The group path as it was before any job. A completed move switches the setting to its
    // target, so cleanup writes this value back after each test.
    QString m_GroupPath;
    QMetaObject::Connection m_StartWatch;
    QMetaObject::Connection m_StoppedWatch;
    // Atomic because the worker's thread raises both counters while the test's thread reads them.
    std::atomic<int> m_JobsStarted {0};
    // Counts the jobs that began with every space left alone and exactly one stop answered, that
    // is, with archive access granted to the job.
    std::atomic<int> m_JobsStartedWithAccess {0};
    // A plain int is enough: it is raised in this object's thread, and the start watch reads it
    // there too, through its blocking call.
    int m_StoppedAnswers = 0;
};

void TstArchiveJobControl::initTestCase()
{
    TestSupport::keepOtherThreadsOutOfTestLog();
    m_Dir = std::make_unique<TestSupport::TempDir>();
    QVERIFY(m_Dir->isValid());
    m_Fixture = std::make_unique<DBAPITest::CFixture>("archivejobcontrol");
    QVERIFY(m_Fixture->isValid());
    CExternalSpaceController::instance()->getModel()->setDataBaseName(m_Fixture->dataBaseName());
    m_Controller = std::make_unique<CSpaceController>();
    QVERIFY(m_Fixture->clear());
    for (const char *name : {"alpha", "beta"}) {
        WatchDogTest::SSpace s;
        s.name = QString::fromLatin1(name);
        s.globalId = QByteArray("G-") + name;
        s.root = m_Dir->filePath(s.name) + QLatin1Char('/');
        QVERIFY(QDir().mkpath(s.root));
        // No watcher needed: the spaces become ready without the watcher daemon.
        s.syncStatus = 1;
        const quint32 id = WatchDogTest::addSpace(*m_Fixture, s);
        QVERIFY(id);
        m_Ids.append(id);
    }
    m_Controller->onInitModel();
    m_GroupPath = CArchiveManager::getLocalArchiveGroupPath(true);

    CArchiveManager *manager = CArchiveManager::instance();
    manager->setDataBaseName(m_Fixture->dataBaseName());
    m_GuiBuffer = std::make_unique<CGUIFileEventBuffer>();
    CWatchDog *dog = CWatchDog::instance();
    dog->setGuiRefresher(m_GuiBuffer.get());
    dog->setStartMode(0);
    dog->onStartUp();
    QTRY_COMPARE_WITH_TIMEOUT(dog->getReaderWriterMain()->state(), 2, C_WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(manager->isStarted(), C_WAIT_MS);
    for (quint32 id : qAsConst(m_Ids))
        dog->onActivateSpace(id);
    waitUntilAllRunAgain();
    // Set up last, when the modules already work on both spaces.
    watchJobStart();
}

void TstArchiveJobControl::cleanupTestCase()
{
    disconnect(m_StartWatch);
    disconnect(m_StoppedWatch);
    // The watches are cut before the shutdown so that nothing calls back into the test. The buffer
    // is freed only afterwards, because the supervisor was given a raw pointer to it.
    CWatchDog::instance()->onShutdown();
    m_GuiBuffer.reset();
    m_Controller.reset();
    m_Fixture.reset();
}

// Runs before each test, and before each row of a data-driven one, so the tests can compare with
// exact counts instead of differences.
void TstArchiveJobControl::init()
{
    m_JobsStarted = 0;
    m_JobsStartedWithAccess = 0;
    m_StoppedAnswers = 0;
}

// Also runs after a failed or skipped test. The wait comes first, because a running job may still
// use the copier or switch the group path. The empty copier replaces the one from
// requestsWhileAJobRunsAreRefused, which refers to that test's local semaphores and counters.
void TstArchiveJobControl::cleanup()
{
    CArchiveManager *manager = CArchiveManager::instance();
    QTRY_VERIFY_WITH_TIMEOUT(!manager->isWorkerBusy(), C_WAIT_MS);
    manager->getWorker()->setFileCopier(CArchiveCacheWorker::TFileCopier());
    CIniFileSettings::instance()->setDefaultArchivGroupPath(m_GroupPath);
}

void TstArchiveJobControl::watchJobStart()
{
    CArchiveManager *manager = CArchiveManager::instance();
    m_StoppedWatch = connect(
        CWatchDog::instance(), &CWatchDog::doStoppedArchiveAccess, this, [this] { ++m_StoppedAnswers; });
    // Runs in the worker thread as the job begins; the answer is taken in the test's thread.
    m_StartWatch = connect(
        manager->getWorker(), &CArchiveCacheWorker::archiveProcessingStarted, this,
        [this] {
            bool alone = false;
            // The worker is held here until the test's thread has run the check, so alone is set
            // before it is read and the job cannot go on while the spaces are looked at. The
            // test's thread takes the call only when it handles events, as it does inside the QTRY
            // waits; blocking it in any other way until a job starts would deadlock both threads.
            QMetaObject::invokeMethod(
                this, [&] { alone = everySpace(&modulesLeaveAlone) && m_StoppedAnswers == 1; },
                Qt::BlockingQueuedConnection);
            ++m_JobsStarted;
            // An immediate job, such as the archive check, raises only the first counter: no stop
            // was answered for it, so alone stays false.
            if (alone)
                ++m_JobsStartedWithAccess;
        },
        Qt::DirectConnection);
    QVERIFY(m_StartWatch && m_StoppedWatch);
}

// Stops at the first space that fails. An empty m_Ids would give true, so the result means
// something only because initTestCase has added two spaces.
bool TstArchiveJobControl::everySpace(bool (*test)(quint32)) const
{
    for (quint32 id : m_Ids) {
        if (!test(id))
            return false;
    }
    return true;
}

// Brings the shared modules back to their working state, first the spaces, then the reader-writer.
// A wait that times out marks the test as failed but returns only from this helper; the calling
// test goes on with its next line.
void TstArchiveJobControl::waitUntilAllRunAgain()
{
    QTRY_VERIFY_WITH_TIMEOUT(everySpace(&modulesWorkOn), C_WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(CWatchDog::instance()->getReaderWriterMain()->state(), 2, C_WAIT_MS);
}

// The row's tag also names the source folder and its number the target folder, so no two rows
// share files. Both must stay unique when a kind is added.
void TstArchiveJobControl::exclusiveJobRunsWhileAccessIsStopped_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("move") << int(W::eMoveArchive);
    QTest::newRow("safe move") << int(W::eSafeMoveArchive);
    QTest::newRow("export") << int(W::eExportArchive);
    QTest::newRow("import") << int(W::eImportArchive);
    QTest::newRow("delete") << int(W::eDeleteArchive);
}

// Takes one request of each exclusive kind through the full cycle: noted, access stopped, job run,
// access started again.
void TstArchiveJobControl::exclusiveJobRunsWhileAccessIsStopped()
{
    QFETCH(int, kind);
    CArchiveManager *manager = CArchiveManager::instance();
    const QString source = group(QTest::currentDataTag());
    const QString target = m_Dir->filePath(QStringLiteral("target-%1/").arg(kind));
    QVERIFY(TestSupport::writeFile(source + "archiv/G-ALPHA/AB/AB12", "blob"));
    QSignalSpy stop(manager, &CArchiveManager::doStopArchiveAccess);
    QSignalSpy start(manager, &CArchiveManager::doStartArchiveAccess);
    QSignalSpy finished(manager->getWorker(), &CArchiveCacheWorker::archiveProcessingFinished);

    bool accepted = false;
    switch (kind) {
    case W::eMoveArchive:
        accepted = manager->moveArchive(source, target);
        break;
    case W::eSafeMoveArchive:
        accepted = manager->safeMoveArchive(source, target);
        break;
    case W::eExportArchive:
        accepted = manager->exportArchive(source, target);
        break;
    case W::eImportArchive:
        accepted = manager->importArchive(source, target);
        break;
    // Stands for the delete, which takes no target; the target path is then used only to check
    // that nothing was created there.
    default:
        accepted = manager->deleteArchive(source);
        break;
    }
    QVERIFY(accepted);
    // Noted and waiting: nothing runs before the supervisor answers.
    QCOMPARE(manager->getNotedJobType(), kind);
    QCOMPARE(stop.size(), 1);
    // This is the check that would reveal a job begun too early. m_JobsStarted can rise only after
    // this thread has answered the start watch, so it could still be 0 with the worker already
    // running.
    QVERIFY(!manager->isWorkerBusy());
    QCOMPARE(m_JobsStarted.load(), 0);

    // Two separate waits, because the worker reports the job's end before its thread is over, and
    // access is asked back only when the thread ends.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, C_WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(start.size(), 1, C_WAIT_MS);
    QCOMPARE(m_StoppedAnswers, 1);
    QCOMPARE(m_JobsStarted.load(), 1);
    QCOMPARE(m_JobsStartedWithAccess.load(), 1);
    QCOMPARE(manager->getNotedJobType(), 0);
    waitUntilAllRunAgain();
    // Counted again after everything has settled: a second stop or start signal that came late
    // would show up here.
    QCOMPARE(stop.size(), 1);
    QCOMPARE(start.size(), 1);
    // Of the five kinds only this one is expected to change anything: the blob arrives below the
    // target and the configured group path becomes the target.
    if (kind == W::eMoveArchive) {
        QCOMPARE(TestSupport::readFile(target + "archiv/G-ALPHA/AB/AB12"), QByteArray("blob"));
        QCOMPARE(CIniFileSettings::instance()->getDefaultArchivGroupPath(), target);
    } else {
        // Accepted and nothing changed.
        QCOMPARE(TestSupport::readFile(source + "archiv/G-ALPHA/AB/AB12"), QByteArray("blob"));
        QVERIFY(!QFileInfo::exists(target));
    }
}

// No wait stands between the request and its withdrawal, so the supervisor has not answered yet.
// That m_StoppedAnswers stays 0 shows that the stop was given up, not completed and then undone.
void TstArchiveJobControl::withdrawnRequestNeverRuns()
{
    CArchiveManager *manager = CArchiveManager::instance();
    const QString source = group("withdrawn");
    const QString target = group("withdrawn-target");
    QVERIFY(TestSupport::writeFile(source + "archiv/G-ALPHA/AB/AB12", "blob"));
    QSignalSpy abort(manager, &CArchiveManager::doAbortStopArchiveAccess);
    QSignalSpy start(manager, &CArchiveManager::doStartArchiveAccess);
    // Must exist before the request, or the supervisor's message about the aborted stop could be
    // missed.
    TestSupport::LogCapture log;
    QVERIFY(manager->moveArchive(source, target));
    // The dialog is closed before the supervisor has begun the stop.
    manager->stopArchiveProcessing(true);
    QCOMPARE(manager->getNotedJobType(), 0);
    QCOMPARE(abort.size(), 1);
    // One start signal because the stop was called with true; stopWithNothingRunning covers both
    // values of the argument.
    QCOMPARE(start.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("stop archive access aborted ...")), C_WAIT_MS);
    // The checks that nothing ran come after this wait. Earlier they would hold merely because the
    // job had not had time to begin.
    waitUntilAllRunAgain();
    QCOMPARE(m_StoppedAnswers, 0);
    QCOMPARE(m_JobsStarted.load(), 0);
    QVERIFY(!manager->isWorkerBusy());
    QCOMPARE(TestSupport::readFile(source + "archiv/G-ALPHA/AB/AB12"), QByteArray("blob"));
    QVERIFY(!QFileInfo::exists(target));
    QCOMPARE(CIniFileSettings::instance()->getDefaultArchivGroupPath(), m_GroupPath);
}

// The manager keeps a single noted request, so the move takes the place of the waiting delete. The
// two blobs differ in content, which lets the files show whose request ran.
void TstArchiveJobControl::laterRequestReplacesTheWaitingOne()
{
    CArchiveManager *manager = CArchiveManager::instance();
    const QString first = group("first");
    const QString second = group("second");
    const QString target = group("second-target");
    QVERIFY(TestSupport::writeFile(first + "archiv/G-ALPHA/AB/AB12", "first"));
    QVERIFY(TestSupport::writeFile(second + "archiv/G-ALPHA/AB/AB12", "second"));
    QSignalSpy stop(manager, &CArchiveManager::doStopArchiveAccess);
    QSignalSpy start(manager, &CArchiveManager::doStartArchiveAccess);
    QSignalSpy moved(manager->getWorker(), &CArchiveCacheWorker::moveArchiveStarted);
    QVERIFY(manager->deleteArchive(first));
    QVERIFY(manager->moveArchive(second, target));
    QCOMPARE(manager->getNotedJobType(), int(W::eMoveArchive));
    // Access is asked for once.
    QCOMPARE(stop.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(start.size(), 1, C_WAIT_MS);
    // One start in all: together with the moved blob this shows that the replaced delete was
    // dropped and not queued behind the move.
    QCOMPARE(m_JobsStarted.load(), 1);
    QCOMPARE(m_JobsStartedWithAccess.load(), 1);
    // Only the signal's presence is checked, not its count; the number of jobs is already settled
    // by m_JobsStarted.
    QVERIFY(moved.size() > 0);
    QCOMPARE(TestSupport::readFile(target + "archiv/G-ALPHA/AB/AB12"), QByteArray("second"));
    QCOMPARE(TestSupport::readFile(first + "archiv/G-ALPHA/AB/AB12"), QByteArray("first"));
    waitUntilAllRunAgain();
}

// The check asks for no archive access and overtakes the noted move. Expected are one finished job
// when the move begins, two at the end, and a single start signal, since only the move had access
// stopped.
void TstArchiveJobControl::waitingJobFollowsAnImmediateOne()
{
    CArchiveManager *manager = CArchiveManager::instance();
    const QString source = group("after-check");
    const QString target = group("after-check-target");
    QVERIFY(TestSupport::writeFile(source + "archiv/G-ALPHA/AB/AB12", "blob"));
    QSignalSpy start(manager, &CArchiveManager::doStartArchiveAccess);
    QSignalSpy finished(manager->getWorker(), &CArchiveCacheWorker::archiveProcessingFinished);
    // The move, as it begins: archive access stopped, and the check already over.
    std::atomic<int> moveStarts {0};
    std::atomic<int> moveStartsInOrder {0};
    const QMetaObject::Connection moving = connect(
        manager->getWorker(), &CArchiveCacheWorker::moveArchiveStarted, this,
        [&] {
            bool inOrder = false;
            QMetaObject::invokeMethod(
                this,
                [&] {
                    // The worker is blocked in this call, so it cannot add to the finished spy
                    // while its size is read.
                    inOrder = everySpace(&modulesLeaveAlone) && m_StoppedAnswers == 1 && finished.size() == 1;
                },
                Qt::BlockingQueuedConnection);
            // Only the first moveArchiveStarted can count, and only if it came in order, so the
            // expected value is exactly 1 however often the signal is sent.
            if (++moveStarts == 1 && inOrder)
                ++moveStartsInOrder;
        },
        Qt::DirectConnection);
    QVERIFY(moving);
    QVERIFY(manager->moveArchive(source, target));
    // While the move waits for archive access, a check may still take the worker.
    QVERIFY(manager->checkArchive());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, C_WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(start.size(), 1, C_WAIT_MS);
    // The lambda refers to locals of this test, so the connection has to go before they do.
    disconnect(moving);
    QCOMPARE(m_StoppedAnswers, 1);
    QCOMPARE(moveStartsInOrder.load(), 1);
    QCOMPARE(TestSupport::readFile(target + "archiv/G-ALPHA/AB/AB12"), QByteArray("blob"));
    waitUntilAllRunAgain();
    QCOMPARE(start.size(), 1);
}

void TstArchiveJobControl::requestsWhileAJobRunsAreRefused()
{
    CArchiveManager *manager = CArchiveManager::instance();
    // Across file systems the move copies file by file; the copier holds the first file until
    // the test lets it go.
    const QString target = m_Dir->filePath(QStringLiteral("refused-target/"));
    QTemporaryDir shm(QStringLiteral("/dev/shm/qv-jobcontrol-XXXXXX"));
    // The test depends on the move going through the file copier, which it does only between two
    // file systems. With the same device number on both sides it is skipped rather than left to
    // time out.
    if (!shm.isValid()
        || ArchiveManagerTest::deviceOf(shm.path()) == ArchiveManagerTest::deviceOf(m_Dir->path()))
        QSKIP("no second file system at /dev/shm");
    const QString source = shm.filePath(QStringLiteral("group/"));
    QVERIFY(TestSupport::writeFile(source + "archiv/G-ALPHA/AB/AB12", "one"));
    // A second file is needed so that the stop has a gap between two copies to take effect in.
    QVERIFY(TestSupport::writeFile(source + "archiv/G-ALPHA/AB/AB13", "two"));
    QSemaphore entered;
    QSemaphore release;
    std::atomic<int> copies {0};
    std::atomic<int> copiesEnded {0};
    // Runs in the worker's thread. entered tells the test that a copy has begun and release holds
    // that copy back. copies counts beginnings and copiesEnded counts ends, so 1 and 0 mean that
    // one file is in hand.
    manager->getWorker()->setFileCopier([&](const QString &from, const QString &to) {
        ++copies;
        entered.release();
        release.acquire();
        const bool copied = QFile::copy(from, to);
        ++copiesEnded;
        return copied;
    });
    QSignalSpy start(manager, &CArchiveManager::doStartArchiveAccess);
    QSignalSpy finished(manager->getWorker(), &CArchiveCacheWorker::archiveProcessingFinished);
    QVERIFY(manager->moveArchive(source, target));
    // Polled rather than acquired: acquire would block this thread, which must handle events for
    // the start watch before the job can reach its first copy.
    QTRY_VERIFY_WITH_TIMEOUT(entered.available() == 1, C_WAIT_MS);
    QVERIFY(manager->isWorkerBusy());

    TestSupport::LogCapture log;
    // One job at a time: a second request of either kind is refused and notes nothing.
    QVERIFY(!manager->checkArchive());
    QVERIFY(!manager->cleanUpArchiveCache());
    QVERIFY(!manager->deleteArchive(source));
    // The running move is no longer noted, so 0 shows that the refused delete was not kept for
    // later either.
    QCOMPARE(manager->getNotedJobType(), 0);
    QVERIFY(log.contains(QStringLiteral("worker already running, skipping job ...")));

    // The stop waits its bounded time and returns with the copy still held: nothing is killed.
    manager->stopArchiveProcessing(true);
    QVERIFY(log.contains(QStringLiteral("archive cache worker still finishing its current step ...")));
    QVERIFY(manager->isWorkerBusy());
    // The worker is still inside the first copy when the stop returns, so the stop did not wait
    // for the file to be finished.
    QCOMPARE(copiesEnded.load(), 0);
    // Far more permits than two files need. If a second copy were begun against the rule, it would
    // run through and show up in copies instead of hanging the worker.
    release.release(100);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, C_WAIT_MS);
    // A job that was cut short must give archive access back just as a completed one does.
    QTRY_COMPARE_WITH_TIMEOUT(start.size(), 1, C_WAIT_MS);
    // The file in hand was finished; the next one was not begun; the source is whole and the
    // group path was not switched.
    QCOMPARE(copies.load(), 1);
    QCOMPARE(copiesEnded.load(), 1);
    QCOMPARE(TestSupport::readFile(source + "archiv/G-ALPHA/AB/AB12"), QByteArray("one"));
    QCOMPARE(TestSupport::readFile(source + "archiv/G-ALPHA/AB/AB13"), QByteArray("two"));
    // Nothing of the interrupted copy may remain under the name the archive would have had in the
    // target.
    QVERIFY(!QFileInfo::exists(target + "archiv"));
    QCOMPARE(CIniFileSettings::instance()->getDefaultArchivGroupPath(), m_GroupPath);
    waitUntilAllRunAgain();
}

void TstArchiveJobControl::immediateJobsLeaveAccessAlone()
{
    CArchiveManager *manager = CArchiveManager::instance();
    QSignalSpy stop(manager, &CArchiveManager::doStopArchiveAccess);
    QSignalSpy start(manager, &CArchiveManager::doStartArchiveAccess);
    QSignalSpy checked(manager->getWorker(), &CArchiveCacheWorker::checkArchiveFinished);
    QSignalSpy finished(manager->getWorker(), &CArchiveCacheWorker::archiveProcessingFinished);
    QVERIFY(manager->checkArchive());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, C_WAIT_MS);
    QCOMPARE(checked.size(), 1);
    // The worker reports the end of a job before it is free for the next one.
    QTRY_VERIFY_WITH_TIMEOUT(!manager->isWorkerBusy(), C_WAIT_MS);
    QVERIFY(manager->cleanUpArchiveCache());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, C_WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(!manager->isWorkerBusy(), C_WAIT_MS);
    // The clean-up includes a check of its own, so checkArchiveFinished comes once for the check
    // and once for the clean-up: 1 + 1 = 2.
    QCOMPARE(checked.size(), 2);
    QCOMPARE(stop.size(), 0);
    QCOMPARE(start.size(), 0);
    // The modules went on meanwhile.
    QCOMPARE(m_JobsStarted.load(), 2);
    // Two jobs began but no stop was answered, so neither was counted as started with access.
    QCOMPARE(m_JobsStartedWithAccess.load(), 0);
    QVERIFY(everySpace(&modulesWorkOn));
}

void TstArchiveJobControl::cleanUpTimerRunsTheCleanUp()
{
    CArchiveManager *manager = CArchiveManager::instance();
    // The manager is shared by all tests, so its cache settings are noted here and written back at
    // the end.
    const int interval = manager->getArchiveCacheCleanupInterval();
    const bool enabled = manager->isArchiveCacheEnabled();
    const qint64 size = manager->archiveCacheSize();
    QSignalSpy checked(manager->getWorker(), &CArchiveCacheWorker::checkArchiveFinished);
    QSignalSpy stop(manager, &CArchiveManager::doStopArchiveAccess);
    // 2 to the power of 40, about 1.1 million million bytes, is a limit the small test archive
    // cannot reach. The cast is needed because a plain int cannot be shifted by 40.
    manager->setArchiveCache(true, qint64(1) << 40);
    manager->setArchiveCacheCleanupInterval(20);
    // Period after period, each a check and a clean-up.
    QTRY_VERIFY_WITH_TIMEOUT(checked.size() >= 2, C_WAIT_MS);
    manager->setArchiveCacheCleanupInterval(interval);
    manager->setArchiveCache(enabled, size);
    QCOMPARE(stop.size(), 0);
}

void TstArchiveJobControl::stopWithNothingRunning_data()
{
    QTest::addColumn<bool>("startAccess");
    QTest::newRow("and start access") << true;
    QTest::newRow("only withdraw") << false;
}

// With nothing noted and nothing running, the stop still sends the abort signal. The start signal
// follows the argument: one for true, none for false.
void TstArchiveJobControl::stopWithNothingRunning()
{
    QFETCH(bool, startAccess);
    CArchiveManager *manager = CArchiveManager::instance();
    QSignalSpy abort(manager, &CArchiveManager::doAbortStopArchiveAccess);
    QSignalSpy start(manager, &CArchiveManager::doStartArchiveAccess);
    manager->stopArchiveProcessing(startAccess);
    QCOMPARE(abort.size(), 1);
    QCOMPARE(start.size(), startAccess ? 1 : 0);
    // In both rows the modules must be found at work, so an abort without a preceding stop does no
    // lasting harm to archive access.
    waitUntilAllRunAgain();
}

// The sizes are written straight into the version rows, so no blobs are needed on disk. The exact
// total, 1000 + 2345 = 3345, holds only while no other row in the shared database adds to it; a
// test that leaves archived versions behind would break it.
void TstArchiveJobControl::archiveSize()
{
    using namespace DBAPITest;
    const quint32 alpha = m_Ids.first();
    const SSeeded seeded
        = m_Fixture->seed({file("/", "sized.txt", "GF-SIZED"), version("GF-SIZED", "GV-SIZED-1", 1, 8),
                              version("GF-SIZED", "GV-SIZED-2", 2, 8)},
            alpha);
    QVERIFY(seeded.versionId("GV-SIZED-2"));
    QVERIFY(m_Fixture->exec(
        QStringLiteral("UPDATE tbl_version SET ArchiveSize = 1000 WHERE GlobalID = 'GV-SIZED-1'")));
    QVERIFY(m_Fixture->exec(
        QStringLiteral("UPDATE tbl_version SET ArchiveSize = 2345 WHERE GlobalID = 'GV-SIZED-2'")));
    // Starts at a value that no total can have, so a call that reported success without setting it
    // would fail the comparison.
    qint64 size = -1;
    QVERIFY(CArchiveManager::instance()->getArchiveSize(size));
    QCOMPARE(size, qint64(3345));
}

// No GUI is needed, but an application object is: the queued and blocking calls between the
// threads rely on event handling in the main thread.
QTEST_GUILESS_MAIN(TstArchiveJobControl)
#include "tst_archivejobcontrol.moc"
