// The per-space lock of the module supervisor: who is refused while whom holds a space, the
// bounded waits, the release that clears the taker, and records that go while their lock is used.
#include "QV2Interfaces/CWatchDogSpaceLocker.h"
#include "TestSupport.h"
#include "core/CWatchDog.h"
#include "spaceFacts/CExternalSpaceController.h"

#include <QSemaphore>
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

namespace {

typedef CModuleTypes M;

// Every row gets a space of its own, made lockable by a join.
quint32 s_NextSpace = 100;

quint32 freshSpace()
{
    const quint32 id = s_NextSpace++;
    CWatchDog::instance()->onTryJoinSpace(id);
    return id;
}

} // namespace

Q_DECLARE_METATYPE(CWatchDog::TLockOutcome)

class TstWatchDogLock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void refusalTable_data();
    void refusalTable();
    void noSuchSpace();
    void releaseClearsTheTaker();
    void joinedSpaceRecord();
    void deleterWaitsAcrossThreads();
    void waitBehindTheArchiver_data();
    void waitBehindTheArchiver();
    void waitingSynchroniserGoesBeforeTheNextJob();
    void archiveManagerWaitIsBounded();
    void removalWhileHeldIsDeferred();
    void removalEndsAnUnlimitedWait();
    void lockerReleasesOnDestruction();
    void workersWhileTheTableChanges();
    void debugText();
};

void TstWatchDogLock::initTestCase()
{
    // The space facade exists before the supervisor asks it for root folders.
    QVERIFY(CExternalSpaceController::instance());
    QVERIFY(CWatchDog::instance());
}

void TstWatchDogLock::refusalTable_data()
{
    QTest::addColumn<int>("holder");
    QTest::addColumn<int>("requester");
    QTest::addColumn<CWatchDog::TLockOutcome>("outcome");

    const CWatchDog::TLockOutcome refused = CWatchDog::eRefused;
    // Not refused but the lock is taken: the request waits (here for 0 ms) and fails.
    const CWatchDog::TLockOutcome waits = CWatchDog::eTimedOut;
    const CWatchDog::TLockOutcome granted = CWatchDog::eLocked;

    QTest::newRow("scanner, archiver holds") << int(M::eArchiver) << int(M::eScanner) << refused;
    QTest::newRow("scanner, synchroniser holds") << int(M::eSynchronizer) << int(M::eScanner) << refused;
    QTest::newRow("scanner, deleter holds") << int(M::eSpaceDeleter) << int(M::eScanner) << refused;
    QTest::newRow("scanner, archive manager holds") << int(M::eArchiveManager) << int(M::eScanner) << refused;
    QTest::newRow("scanner, scanner holds") << int(M::eScanner) << int(M::eScanner) << waits;
    QTest::newRow("scanner, copy dialog holds") << int(M::eCopyDialog) << int(M::eScanner) << waits;

    QTest::newRow("archiver, deleter holds") << int(M::eSpaceDeleter) << int(M::eArchiver) << refused;
    QTest::newRow("archiver, archive manager holds")
        << int(M::eArchiveManager) << int(M::eArchiver) << refused;
    QTest::newRow("archiver, scanner holds") << int(M::eScanner) << int(M::eArchiver) << waits;
    QTest::newRow("archiver, synchroniser holds") << int(M::eSynchronizer) << int(M::eArchiver) << waits;
    QTest::newRow("archiver, archiver holds") << int(M::eArchiver) << int(M::eArchiver) << granted;
    QTest::newRow("archiver, copy dialog holds") << int(M::eCopyDialog) << int(M::eArchiver) << granted;

    QTest::newRow("synchroniser, scanner holds") << int(M::eScanner) << int(M::eSynchronizer) << refused;
    QTest::newRow("synchroniser, archiver holds") << int(M::eArchiver) << int(M::eSynchronizer) << refused;
    QTest::newRow("synchroniser, deleter holds") << int(M::eSpaceDeleter) << int(M::eSynchronizer) << refused;
    QTest::newRow("synchroniser, archive manager holds")
        << int(M::eArchiveManager) << int(M::eSynchronizer) << refused;
    QTest::newRow("synchroniser, synchroniser holds")
        << int(M::eSynchronizer) << int(M::eSynchronizer) << waits;

    QTest::newRow("copy dialog, scanner holds") << int(M::eScanner) << int(M::eCopyDialog) << refused;
    QTest::newRow("copy dialog, synchroniser holds")
        << int(M::eSynchronizer) << int(M::eCopyDialog) << refused;
    QTest::newRow("copy dialog, deleter holds") << int(M::eSpaceDeleter) << int(M::eCopyDialog) << refused;
    QTest::newRow("copy dialog, archive manager holds")
        << int(M::eArchiveManager) << int(M::eCopyDialog) << refused;
    QTest::newRow("copy dialog, archiver holds") << int(M::eArchiver) << int(M::eCopyDialog) << granted;

    QTest::newRow("deleter, scanner holds") << int(M::eScanner) << int(M::eSpaceDeleter) << waits;
    QTest::newRow("deleter, archiver holds") << int(M::eArchiver) << int(M::eSpaceDeleter) << waits;
    QTest::newRow("deleter, deleter holds") << int(M::eSpaceDeleter) << int(M::eSpaceDeleter) << waits;
    QTest::newRow("deleter, archive manager holds")
        << int(M::eArchiveManager) << int(M::eSpaceDeleter) << waits;
    // The archive manager always waits its 1000 ms, whatever it asks for.
    QTest::newRow("archive manager, deleter holds")
        << int(M::eSpaceDeleter) << int(M::eArchiveManager) << waits;

    QTest::newRow("scanner, free") << 0 << int(M::eScanner) << granted;
    QTest::newRow("deleter, free") << 0 << int(M::eSpaceDeleter) << granted;
    QTest::newRow("archive manager, free") << 0 << int(M::eArchiveManager) << granted;

    QTest::newRow("watcher") << 0 << int(M::eWatcher) << CWatchDog::eNotALockingModule;
    QTest::newRow("watcher daemon") << 0 << int(M::eWatcherDeamon) << CWatchDog::eNotALockingModule;
    QTest::newRow("rule engine") << 0 << int(M::eRuleEngine) << CWatchDog::eNotALockingModule;
    QTest::newRow("rule-engine trigger") << 0 << int(M::eRuleEngineTrigger) << CWatchDog::eNotALockingModule;
    QTest::newRow("reader-writer") << 0 << int(M::eReaderWriter) << CWatchDog::eNotALockingModule;
    QTest::newRow("socket API") << 0 << int(M::eSocketApi) << CWatchDog::eNotALockingModule;
    QTest::newRow("module 0") << 0 << 0 << CWatchDog::eUndefinedModule;
    QTest::newRow("no module value") << 0 << 4096 << CWatchDog::eUndefinedModule;
}

void TstWatchDogLock::refusalTable()
{
    QFETCH(int, holder);
    QFETCH(int, requester);
    QFETCH(CWatchDog::TLockOutcome, outcome);

    CWatchDog *dog = CWatchDog::instance();
    const quint32 space = freshSpace();
    if (holder)
        QCOMPARE(dog->lockSpace(holder, space, 0), CWatchDog::eLocked);

    TestSupport::LogCapture log(TestSupport::LogCapture::eThisThread);
    QCOMPARE(dog->lockSpace(requester, space, 0), outcome);
    // Refusals and undefined modules are logged; waits and modules without a lock are not.
    QCOMPARE(log.contains(QStringLiteral("locking denied ...")), outcome == CWatchDog::eRefused);
    QCOMPARE(log.contains(QStringLiteral("locking denied for undefined module ...")),
        outcome == CWatchDog::eUndefinedModule);
    if (outcome != CWatchDog::eRefused && outcome != CWatchDog::eUndefinedModule)
        QVERIFY2(log.lines().isEmpty(), qPrintable(log.text()));

    CWatchDogSpace record(0);
    QVERIFY(dog->getSpaceRecord(space, record));
    // The last taker is recorded; a failed request leaves the holder as it was.
    QCOMPARE(record.getLockingModule(), outcome == CWatchDog::eLocked ? requester : holder);

    if (outcome == CWatchDog::eLocked)
        QVERIFY(dog->unlock(requester, space));
    if (holder)
        QVERIFY(dog->unlock(holder, space));
    QCOMPARE(dog->getLockUsers(space), 0);
    QVERIFY(dog->getSpaceRecord(space, record));
    QCOMPARE(record.getLockingModule(), 0);
    // Nothing is left held: a writer gets the lock at once.
    QVERIFY(dog->lock(M::eSpaceDeleter, space, 0));
    QVERIFY(dog->unlock(M::eSpaceDeleter, space));
}

void TstWatchDogLock::noSuchSpace()
{
    CWatchDog *dog = CWatchDog::instance();
    TestSupport::LogCapture log;
    QCOMPARE(dog->lockSpace(M::eSpaceDeleter, 99999, -1), CWatchDog::eNoSuchSpace);
    QVERIFY(!dog->unlock(M::eSpaceDeleter, 99999));
    QCOMPARE(log.lines().filter(QStringLiteral("no such space!  99999")).size()
            + log.lines().filter(QStringLiteral("no such space! 99999")).size(),
        2);
    bool ok = true;
    {
        CWatchDogSpaceLocker locker(M::eScanner, 99999, false, &ok);
        QVERIFY(!ok);
        QVERIFY(!locker.isLocked());
        log.clear();
    }
    // A locker that holds nothing releases nothing.
    QVERIFY(!log.contains(QStringLiteral("no such space!")));
}

void TstWatchDogLock::releaseClearsTheTaker()
{
    CWatchDog *dog = CWatchDog::instance();
    const quint32 space = freshSpace();
    QVERIFY(dog->lock(M::eCopyDialog, space, 0));
    QVERIFY(dog->lock(M::eArchiver, space, 0));
    QCOMPARE(dog->lockSpace(M::eScanner, space, 0), CWatchDog::eRefused);
    // Any release clears the taker, whoever releases.
    QVERIFY(dog->unlock(M::eCopyDialog, space));
    CWatchDogSpace record(0);
    QVERIFY(dog->getSpaceRecord(space, record));
    // The archiver still reads, but the record names nobody: a scanner now waits instead.
    QCOMPARE(record.getLockingModule(), 0);
    QCOMPARE(dog->lockSpace(M::eScanner, space, 0), CWatchDog::eTimedOut);
    QVERIFY(dog->unlock(M::eArchiver, space));
    // A release without a hold is refused, so the lock is never unbalanced.
    QVERIFY(!dog->unlock(M::eArchiver, space));
    QCOMPARE(dog->lockSpace(M::eScanner, space, 0), CWatchDog::eLocked);
    QVERIFY(dog->unlock(M::eScanner, space));
}

void TstWatchDogLock::joinedSpaceRecord()
{
    CWatchDog *dog = CWatchDog::instance();
    QSignalSpy polling(dog, &CWatchDog::doNewSpaceForPolling);
    QSignalSpy ready(dog, &CWatchDog::doSpaceReady);
    const quint32 space = freshSpace();
    CWatchDogSpace record(0);
    QVERIFY(dog->getSpaceRecord(space, record));
    QCOMPARE(int(record.getSpaceState()), int(CWatchDogSpace::eJoining));
    QVERIFY(record.isActiveModule(QFlags<M::_ModuleType_>(CWatchDogSpace::C_LOCAL_MODULES)));
    // A second join leaves the record as it is and asks for polling again.
    QVERIFY(dog->lock(M::eScanner, space, 0));
    dog->onTryJoinSpace(space);
    QVERIFY(dog->getSpaceRecord(space, record));
    QCOMPARE(record.getLockingModule(), int(M::eScanner));
    QCOMPARE(polling.size(), 2);
    QCOMPARE(ready.size(), 0);
    QVERIFY(dog->unlock(M::eScanner, space));
}

void TstWatchDogLock::deleterWaitsAcrossThreads()
{
    CWatchDog *dog = CWatchDog::instance();
    const quint32 space = freshSpace();
    QVERIFY(dog->lock(M::eArchiver, space, 0));
    QVERIFY(dog->lock(M::eCopyDialog, space, 0));

    bool locked = false;
    QSemaphore release;
    std::thread deleter([&] {
        CWatchDogSpaceLocker locker(M::eSpaceDeleter, space, true, &locked);
        release.acquire();
    });
    // The deleter waits (it is counted as a user) until both readers have gone.
    QTRY_COMPARE_WITH_TIMEOUT(dog->getLockUsers(space), 3, 60000);
    QVERIFY(dog->unlock(M::eArchiver, space));
    QCOMPARE(dog->getLockUsers(space), 2);
    QVERIFY(dog->unlock(M::eCopyDialog, space));
    // Once it holds the lock, everyone else is refused without waiting.
    CWatchDogSpace record(0);
    QTRY_VERIFY_WITH_TIMEOUT(
        dog->getSpaceRecord(space, record) && record.getLockingModule() == M::eSpaceDeleter, 60000);
    QCOMPARE(dog->lockSpace(M::eScanner, space, -1), CWatchDog::eRefused);
    QCOMPARE(dog->lockSpace(M::eCopyDialog, space, -1), CWatchDog::eRefused);
    release.release();
    deleter.join();
    QVERIFY(locked);
    QCOMPARE(dog->getLockUsers(space), 0);
    QVERIFY(dog->getSpaceRecord(space, record));
    QCOMPARE(record.getLockingModule(), 0);
}

void TstWatchDogLock::waitBehindTheArchiver_data()
{
    QTest::addColumn<int>("holder");
    QTest::addColumn<int>("requester");
    QTest::addColumn<CWatchDog::TLockOutcome>("outcome");
    // Only the synchroniser waits, and only behind the archiver; everyone else is answered as the
    // plain request would be.
    QTest::newRow("synchroniser behind the archiver waits")
        << int(M::eArchiver) << int(M::eSynchronizer) << CWatchDog::eTimedOut;
    QTest::newRow("synchroniser behind the scanner is refused")
        << int(M::eScanner) << int(M::eSynchronizer) << CWatchDog::eRefused;
    QTest::newRow("synchroniser behind the deleter is refused")
        << int(M::eSpaceDeleter) << int(M::eSynchronizer) << CWatchDog::eRefused;
    QTest::newRow("scanner behind the archiver is refused")
        << int(M::eArchiver) << int(M::eScanner) << CWatchDog::eRefused;
    QTest::newRow("free space") << 0 << int(M::eSynchronizer) << CWatchDog::eLocked;
}

void TstWatchDogLock::waitBehindTheArchiver()
{
    QFETCH(int, holder);
    QFETCH(int, requester);
    QFETCH(CWatchDog::TLockOutcome, outcome);
    CWatchDog *dog = CWatchDog::instance();
    const quint32 space = freshSpace();
    if (holder)
        QVERIFY(dog->lock(holder, space, 0));
    // A wait of 0 ms: a waiter times out at once while the archiver's job runs.
    QCOMPARE(dog->lockBehindArchiver(requester, space, 0), outcome);
    if (outcome == CWatchDog::eLocked)
        QVERIFY(dog->unlock(requester, space));
    if (holder)
        QVERIFY(dog->unlock(holder, space));
    QCOMPARE(dog->getLockUsers(space), 0);
    // The locker tells a wait in vain from a refusal.
    if (holder) {
        QVERIFY(dog->lock(holder, space, 0));
        bool waitedInVain = false;
        CWatchDogSpaceLocker locker(requester, space, false);
        if (!locker.isLocked()) {
            QVERIFY(!locker.lockBehindArchiver(requester, space, 0, &waitedInVain));
            QCOMPARE(waitedInVain, outcome == CWatchDog::eTimedOut);
        }
        QVERIFY(dog->unlock(holder, space));
    }
}

void TstWatchDogLock::waitingSynchroniserGoesBeforeTheNextJob()
{
    // The archiver runs a job; the synchroniser waits behind it; the archiver's next job asks for
    // the lock while the synchroniser waits. The lock goes to the synchroniser first, and the next
    // job starts once the synchroniser's turn has ended.
    CWatchDog *dog = CWatchDog::instance();
    const quint32 space = freshSpace();
    QVERIFY(dog->lock(M::eArchiver, space, 0));

    std::atomic<int> order {0};
    std::atomic<int> synchroniserAt {0};
    std::atomic<int> nextJobAt {0};
    QSemaphore endTurn;
    std::thread synchroniser([&] {
        if (dog->lockBehindArchiver(M::eSynchronizer, space, 60000) != CWatchDog::eLocked)
            return;
        synchroniserAt = ++order;
        endTurn.acquire();
        dog->unlock(M::eSynchronizer, space);
    });
    QTRY_COMPARE_WITH_TIMEOUT(dog->getTurnWaiters(space), 1, 60000);
    QCOMPARE(dog->getLockUsers(space), 2);
    std::thread nextJob([&] {
        if (dog->lock(M::eArchiver, space, 60000)) {
            nextJobAt = ++order;
            dog->unlock(M::eArchiver, space);
        }
    });
    QTRY_COMPARE_WITH_TIMEOUT(dog->getLockUsers(space), 3, 60000);
    // The running job ends.
    QVERIFY(dog->unlock(M::eArchiver, space));
    QTRY_COMPARE_WITH_TIMEOUT(synchroniserAt.load(), 1, 60000);
    CWatchDogSpace record(0);
    QVERIFY(dog->getSpaceRecord(space, record));
    QCOMPARE(record.getLockingModule(), int(M::eSynchronizer));
    QCOMPARE(nextJobAt.load(), 0);
    endTurn.release();
    synchroniser.join();
    nextJob.join();
    QCOMPARE(nextJobAt.load(), 2);
    QCOMPARE(dog->getLockUsers(space), 0);
    QCOMPARE(dog->getTurnWaiters(space), 0);
}

void TstWatchDogLock::archiveManagerWaitIsBounded()
{
    CWatchDog *dog = CWatchDog::instance();
    const quint32 space = freshSpace();
    QVERIFY(dog->lock(M::eSpaceDeleter, space, 0));
    bool locked = true;
    std::thread manager([&] {
        // Asks to wait without limit; the archive manager's wait still ends.
        CWatchDogSpaceLocker locker(M::eArchiveManager, space, true, &locked);
    });
    manager.join();
    QVERIFY(!locked);
    QCOMPARE(dog->getLockUsers(space), 1);
    QVERIFY(dog->unlock(M::eSpaceDeleter, space));
}

void TstWatchDogLock::removalWhileHeldIsDeferred()
{
    CWatchDog *dog = CWatchDog::instance();
    const quint32 space = freshSpace();
    QSemaphore held;
    QSemaphore goOn;
    bool unlocked = false;
    std::thread scanner([&] {
        QVERIFY(dog->lock(M::eScanner, space, 0));
        held.release();
        goOn.acquire();
        unlocked = dog->unlock(M::eScanner, space);
    });
    held.acquire();
    dog->onSpaceDeleted(space);
    CWatchDogSpace record(0);
    // New requests no longer find the space; the holder still releases what it took.
    QVERIFY(!dog->getSpaceRecord(space, record));
    QCOMPARE(dog->lockSpace(M::eSpaceDeleter, space, 0), CWatchDog::eNoSuchSpace);
    QCOMPARE(dog->getLockUsers(space), 1);
    goOn.release();
    scanner.join();
    QVERIFY(unlocked);
    QCOMPARE(dog->getLockUsers(space), -1);

    // A space joined again while its old record is held gets that record back, lock and all.
    const quint32 second = freshSpace();
    QVERIFY(dog->lock(M::eSynchronizer, second, 0));
    dog->onSpaceDeleted(second);
    dog->onTryJoinSpace(second);
    QCOMPARE(dog->lockSpace(M::eScanner, second, 0), CWatchDog::eRefused);
    QVERIFY(dog->unlock(M::eSynchronizer, second));
    QCOMPARE(dog->lockSpace(M::eScanner, second, 0), CWatchDog::eLocked);
    QVERIFY(dog->unlock(M::eScanner, second));
}

void TstWatchDogLock::removalEndsAnUnlimitedWait()
{
    CWatchDog *dog = CWatchDog::instance();
    const quint32 space = freshSpace();
    QVERIFY(dog->lock(M::eScanner, space, 0));
    CWatchDog::TLockOutcome outcome = CWatchDog::eLocked;
    std::thread deleter([&] { outcome = dog->lockSpace(M::eSpaceDeleter, space, -1); });
    QTRY_COMPARE_WITH_TIMEOUT(dog->getLockUsers(space), 2, 60000);
    dog->onSpaceDeleted(space);
    deleter.join();
    QCOMPARE(outcome, CWatchDog::eTimedOut);
    QVERIFY(dog->unlock(M::eScanner, space));
    QCOMPARE(dog->getLockUsers(space), -1);
}

void TstWatchDogLock::lockerReleasesOnDestruction()
{
    CWatchDog *dog = CWatchDog::instance();
    const quint32 space = freshSpace();
    {
        bool ok = false;
        CWatchDogSpaceLocker locker(M::eSynchronizer, space, false, &ok);
        QVERIFY(ok);
        QVERIFY(locker.isLocked());
        QCOMPARE(dog->getLockUsers(space), 1);
    }
    QCOMPARE(dog->getLockUsers(space), 0);
    {
        CWatchDogSpaceLocker locker(M::eScanner, space, false);
        QVERIFY(locker.unlock(M::eScanner, space));
        QVERIFY(!locker.isLocked());
        // A second release fails: the locker did not hold it any more.
        QVERIFY(!locker.unlock(M::eScanner, space));
        QVERIFY(!locker.isLocked());
    }
    QCOMPARE(dog->getLockUsers(space), 0);
}

void TstWatchDogLock::workersWhileTheTableChanges()
{
    CWatchDog *dog = CWatchDog::instance();
    const QList<quint32> spaces = {freshSpace(), freshSpace(), freshSpace()};
    const int modules[] = {M::eScanner, M::eArchiver, M::eSynchronizer, M::eCopyDialog};
    std::atomic<bool> stop {false};
    std::atomic<int> taken {0};
    std::atomic<int> failedReleases {0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; !stop.load() || i < 200; ++i) {
                if (i >= 20000)
                    break;
                const quint32 id = spaces.at((w + i) % spaces.size());
                const int module = modules[(w + i) % 4];
                if (dog->lock(module, id, 2)) {
                    ++taken;
                    // Released also when the record has gone meanwhile.
                    if (!dog->unlock(module, id))
                        ++failedReleases;
                }
            }
        });
    }
    // Meanwhile the GUI thread removes and makes the records again and again.
    for (int round = 0; round < 300; ++round) {
        const quint32 id = spaces.at(round % spaces.size());
        dog->onSpaceDeleted(id);
        dog->onTryJoinSpace(id);
    }
    stop = true;
    for (std::thread &worker : workers)
        worker.join();
    QCOMPARE(failedReleases.load(), 0);
    QVERIFY(taken.load() > 0);
    for (quint32 id : spaces) {
        // Nobody holds or waits any more, and no removed record is kept.
        QCOMPARE(dog->getLockUsers(id), 0);
        QCOMPARE(dog->lockSpace(M::eSpaceDeleter, id, 0), CWatchDog::eLocked);
        QVERIFY(dog->unlock(M::eSpaceDeleter, id));
        dog->onSpaceDeleted(id);
        QCOMPARE(dog->getLockUsers(id), -1);
    }
}

void TstWatchDogLock::debugText()
{
    CWatchDogSpace space(7);
    space.addActiveModule(M::eScanner);
    space.addActiveModule(M::eArchiver);
    QString text;
    QDebug(&text) << space;
    QCOMPARE(text, QStringLiteral("7:(\"Scanner\", \"Archiver\") \"\" "));
    CWatchDog *dog = CWatchDog::instance();
    const quint32 id = freshSpace();
    QVERIFY(dog->lock(M::eArchiver, id, 0));
    CWatchDogSpace record(0);
    QVERIFY(dog->getSpaceRecord(id, record));
    record.removeActiveModule(QFlags<M::_ModuleType_>(CWatchDogSpace::C_LOCAL_MODULES));
    record.addActiveModule(M::eScanner);
    text.clear();
    QDebug(&text) << record;
    QCOMPARE(text, QStringLiteral("%1:(\"Scanner\") \"locked: Archiver\" ").arg(id));
    QVERIFY(dog->unlock(M::eArchiver, id));
    QCOMPARE(space.getActiveModules(), QStringList({QStringLiteral("Scanner"), QStringLiteral("Archiver")}));
    QVERIFY(space.isActiveModule({}));
    QVERIFY(!space.isDown());
}

QTEST_GUILESS_MAIN(TstWatchDogLock)
#include "tst_watchdoglock.moc"
