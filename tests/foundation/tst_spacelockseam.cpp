// The space lock as the modules below the supervisor take it: the locker forwards to the lock
// handed in, grants nothing without one, and a lock taken back by another holder stays.
#include "QV2Interfaces/CWatchDogSpaceLocker.h"
#include "QV2Interfaces/ISpaceLock.h"

#include <QStringList>
#include <QtTest>

namespace {

// Records every call and answers as told.
class CRecordingLock : public ISpaceLock
{
public:
    bool lockSpaceFor(int module, quint32 spaceID, int timeout) override
    {
        // The text is what the tests compare: module 3, space 42 and timeout -1 give "lock 3 42
        // -1".
        calls << QStringLiteral("lock %1 %2 %3").arg(module).arg(spaceID).arg(timeout);
        return grant;
    }
    bool tryLockSpaceFor(int module, quint32 spaceID) override
    {
        calls << QStringLiteral("try %1 %2").arg(module).arg(spaceID);
        return grant;
    }
    bool unlockSpaceFor(int module, quint32 spaceID) override
    {
        calls << QStringLiteral("unlock %1 %2").arg(module).arg(spaceID);
        return release;
    }
    bool lockSpaceBehindArchiver(int module, quint32 spaceID, int timeout, bool *timedOut) override
    {
        calls << QStringLiteral("behind %1 %2 %3").arg(module).arg(spaceID).arg(timeout);
        // Written on a grant as well as on a refusal, so a caller's preset value does not survive
        // either answer.
        if (timedOut)
            *timedOut = timeOut;
        return grant;
    }

    QStringList calls;
    bool grant = true;
    bool release = true;
    bool timeOut = false;
};

} // namespace

class TstSpaceLockSeam : public QObject
{
    Q_OBJECT

private slots:
    // The recording locks are locals of the test functions, so the pointer handed in must not stay
    // for the next test. This runs after each data row, also after one that failed.
    void cleanup() { ISpaceLock::handIn(nullptr); }
    void lockerForwards_data();
    void lockerForwards();
    void behindTheArchiver_data();
    void behindTheArchiver();
    void nothingLockedWithoutALock();
    void takeBackOnlyTheOwnLock();
};

void TstSpaceLockSeam::lockerForwards_data()
{
    QTest::addColumn<bool>("wait");
    QTest::addColumn<bool>("grant");
    QTest::addColumn<QStringList>("calls");

    // Waiting goes through lockSpaceFor with timeout -1, trying through tryLockSpaceFor, which
    // takes no timeout. The unlock entry comes from the locker's destructor.
    QTest::newRow("wait, granted") << true << true
                                   << QStringList {
                                          QStringLiteral("lock 3 42 -1"), QStringLiteral("unlock 3 42")};
    QTest::newRow("try, granted") << false << true
                                  << QStringList {QStringLiteral("try 3 42"), QStringLiteral("unlock 3 42")};
    // A lock refused is not released when the locker goes.
    QTest::newRow("wait, refused") << true << false << QStringList {QStringLiteral("lock 3 42 -1")};
    QTest::newRow("try, refused") << false << false << QStringList {QStringLiteral("try 3 42")};
}

void TstSpaceLockSeam::lockerForwards()
{
    QFETCH(bool, wait);
    QFETCH(bool, grant);
    QFETCH(QStringList, calls);

    CRecordingLock lock;
    lock.grant = grant;
    ISpaceLock::handIn(&lock);
    QCOMPARE(ISpaceLock::current(), &lock);
    {
        // Starts as the opposite of the expected answer, so a locker that leaves it untouched
        // fails. The inner scope ends the locker before the calls are compared; without it the
        // unlock would be missing from the list.
        bool ok = !grant;
        CWatchDogSpaceLocker locker(3, 42, wait, &ok);
        QCOMPARE(ok, grant);
        QCOMPARE(locker.isLocked(), grant);
    }
    QCOMPARE(lock.calls, calls);
}

void TstSpaceLockSeam::behindTheArchiver_data()
{
    QTest::addColumn<bool>("grant");
    QTest::addColumn<bool>("timeOut");

    QTest::newRow("granted") << true << false;
    QTest::newRow("refused at once") << false << false;
    QTest::newRow("waited in vain") << false << true;
}

void TstSpaceLockSeam::behindTheArchiver()
{
    QFETCH(bool, grant);
    QFETCH(bool, timeOut);

    CRecordingLock lock;
    // Refused at construction, so the locker starts without a lock and lockBehindArchiver alone
    // decides what isLocked says. The lock is declared before the locker and so outlives it, as
    // the locker's destructor may still call unlock.
    lock.grant = false;
    ISpaceLock::handIn(&lock);
    CWatchDogSpaceLocker locker(5, 7, false);
    QVERIFY(!locker.isLocked());
    lock.grant = grant;
    lock.timeOut = timeOut;
    bool waitedInVain = !timeOut;
    QCOMPARE(locker.lockBehindArchiver(5, 7, 250, &waitedInVain), grant);
    QCOMPARE(waitedInVain, timeOut);
    QCOMPARE(locker.isLocked(), grant);
    // Only the last entry counts here, because the refused try of the constructor is in the list
    // too.
    QCOMPARE(lock.calls.last(), QStringLiteral("behind 5 7 250"));
}

void TstSpaceLockSeam::nothingLockedWithoutALock()
{
    ISpaceLock::handIn(nullptr);
    bool ok = true;
    CWatchDogSpaceLocker waiting(1, 2, true, &ok);
    QVERIFY(!ok);
    QVERIFY(!waiting.isLocked());
    CWatchDogSpaceLocker trying(1, 2, false, &ok);
    QVERIFY(!ok);
    // Preset to true: without a lock nothing was waited for, so the call has to reset it to false
    // as well as refuse.
    bool waitedInVain = true;
    QVERIFY(!trying.lockBehindArchiver(1, 2, 10, &waitedInVain));
    QVERIFY(!waitedInVain);
    QVERIFY(!trying.unlock(1, 2));
}

void TstSpaceLockSeam::takeBackOnlyTheOwnLock()
{
    CRecordingLock first;
    CRecordingLock second;
    ISpaceLock::handIn(&first);
    // Replaces the first lock; one lock is current at a time.
    ISpaceLock::handIn(&second);
    // The first holder going does not take the second one's lock away.
    ISpaceLock::takeBack(&first);
    QCOMPARE(ISpaceLock::current(), &second);
    ISpaceLock::takeBack(&second);
    QCOMPARE(ISpaceLock::current(), nullptr);
}

QTEST_GUILESS_MAIN(TstSpaceLockSeam)
#include "tst_spacelockseam.moc"
