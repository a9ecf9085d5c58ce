// The transfer slot manager: the limit of parallel transfers,
// the log poller's slot 0 beside it, the log lines of double takes and of
// releases of ids without a slot, the signal of a release, and its use from
// several threads at once.
#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "TestSupport.h"
#include "threading/LogMessageTemplate.h"

#include <QAtomicInt>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <limits>
#include <memory>
#include <vector>

using TestSupport::LogCapture;

namespace {

CSlotManager *manager()
{
    return CSingleton<CSlotManager>::instance();
}

// Raises `maximum` to `value` when it is larger.
void raiseTo(QAtomicInt &maximum, int value)
{
    int seen = maximum.loadAcquire();
    while (value > seen && !maximum.testAndSetOrdered(seen, value))
        seen = maximum.loadAcquire();
}

// The log level only for the threaded runs: the debug line of every getSlotIfFree
// would fill the test's output; warnings and critical lines still come through.
class LogLevelScope
{
public:
    explicit LogLevelScope(int level)
        : m_Saved(QVLogGate::level())
    {
        QVLogGate::setLevel(level);
    }
    ~LogLevelScope() { QVLogGate::setLevel(m_Saved); }

private:
    int m_Saved;
};

} // namespace

// Works like the compatibility test of subsystem 22 in a thread of its own:
// takes a slot with getSlotIfFree, and when refused waits for
// activeSlotCountChanged() to try again. Holds each slot until its event loop
// runs again, then releases it, for `rounds` rounds.
class SlotWaiter : public QObject
{
    Q_OBJECT

public:
    SlotWaiter(quint64 id, int rounds, QAtomicInt *holders, QAtomicInt *maxHolders)
        : m_Id(id)
        , m_Rounds(rounds)
        , m_Holders(holders)
        , m_MaxHolders(maxHolders)
    {
    }

    int refusals() const { return m_Refusals; }

public slots:
    void start()
    {
        // Connected before the first try: a release after a refusal always wakes it.
        connect(manager(), &CSlotManager::activeSlotCountChanged, this, &SlotWaiter::onChanged);
        tryTake();
    }

    void onChanged()
    {
        if (m_Waiting)
            tryTake();
    }

signals:
    void finished();

private:
    void tryTake()
    {
        if (!manager()->getSlotIfFree(m_Id)) {
            ++m_Refusals;
            m_Waiting = true;
            return;
        }
        m_Waiting = false;
        raiseTo(*m_MaxHolders, m_Holders->fetchAndAddOrdered(1) + 1);
        QTimer::singleShot(0, this, [this]() {
            m_Holders->fetchAndAddOrdered(-1);
            manager()->releaseSlot(m_Id);
            if (++m_Done == m_Rounds) {
                disconnect(manager(), nullptr, this, nullptr);
                emit finished();
            } else {
                tryTake();
            }
        });
    }

    const quint64 m_Id;
    const int m_Rounds;
    QAtomicInt *m_Holders;
    QAtomicInt *m_MaxHolders;
    bool m_Waiting = false;
    int m_Done = 0;
    int m_Refusals = 0;
};

class tst_SlotManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void setSlotCount_data();
    void setSlotCount();
    void pollerSlotBesideTheLimit();
    void refusedWhenFullThenFreedByRelease();
    void secondTakeOfAnIdIsRefusedAndLogged();
    void getSlotTwiceLogsOnlyForOtherIdsThanZero();
    void pollerSlotIsSilent();
    void releaseOfAnIdWithoutSlotIsLogged();
    void getSlotBeyondTheLimit();
    void pollerSlotIfFreeFollowsTheFreeCount();
    void clearEmptiesWithoutSignal();
    void releaseAfterClearIsQuiet();
    void countOfOneStillLeavesATransferSlot_data();
    void countOfOneStillLeavesATransferSlot();
    void activeIDsAreACopy();
    void receiverInTheSameThreadMayCallBack();
    void receiverInAnotherThreadIsQueued();

    void threadsNeverExceedTheLimit();
    void waitersInThreadsAllGetTheirSlots();
    void concurrentTakesAndReleasesKeepTheSet();

    void cleanupTestCase();
};

void tst_SlotManager::initTestCase()
{
    TestSupport::keepOtherThreadsOutOfTestLog();
    // The manager of this process is made here (before init() of any test function sets
    // the count): no slot until the scheduler sets the count.
    QCOMPARE(manager()->getSlotCount(), quint32(0));
    QCOMPARE(manager()->freeSlots(), 0);
    QVERIFY(!manager()->getSlotIfFree(5));
    QVERIFY(manager()->getActiveIDs().isEmpty());
    QVERIFY(manager() == CSingleton<CSlotManager>::instance());
    QVERIFY(manager()->thread() == QCoreApplication::instance()->thread());
}

void tst_SlotManager::init()
{
    manager()->clear();
    manager()->setSlotCount(3);
}

void tst_SlotManager::setSlotCount_data()
{
    QTest::addColumn<uint>("configured");
    QTest::addColumn<quint32>("stored");
    QTest::addColumn<int>("free");

    // Departure from the Part (count minus one): a count below 3 still leaves one transfer slot.
    QTest::newRow("0: no underflow, one slot") << 0u << quint32(1) << 1;
    QTest::newRow("1: one transfer slot stays") << 1u << quint32(1) << 1;
    QTest::newRow("2") << 2u << quint32(1) << 1;
    QTest::newRow("3: the settings default") << 3u << quint32(2) << 2;
    QTest::newRow("4") << 4u << quint32(3) << 3;
    QTest::newRow("10") << 10u << quint32(9) << 9;
    QTest::newRow("largest: the free count is capped")
        << std::numeric_limits<uint>::max() << quint32(std::numeric_limits<uint>::max() - 1)
        << std::numeric_limits<int>::max();
}

void tst_SlotManager::setSlotCount()
{
    QFETCH(uint, configured);
    QFETCH(quint32, stored);
    QFETCH(int, free);

    LogCapture log;
    manager()->setSlotCount(configured);
    QCOMPARE(manager()->getSlotCount(), stored);
    QCOMPARE(manager()->freeSlots(), free);
    QCOMPARE(manager()->activeTransfers(), 0);
    if (configured == 0)
        QVERIFY2(log.contains(QStringLiteral("0 parallel connections configured")), qPrintable(log.text()));
    else
        QVERIFY2(log.lines().isEmpty(), qPrintable(log.text()));
}

void tst_SlotManager::pollerSlotBesideTheLimit()
{
    QCOMPARE(manager()->freeSlots(), 2);
    manager()->getSlot(0);
    QCOMPARE(manager()->freeSlots(), 1);
    QCOMPARE(manager()->activeTransfers(), 0);
    QCOMPARE(manager()->getActiveIDs(), QSet<quint64>({0}));
    manager()->getSlot(7);
    QCOMPARE(manager()->freeSlots(), 0);
    QCOMPARE(manager()->activeTransfers(), 1);
}

void tst_SlotManager::refusedWhenFullThenFreedByRelease()
{
    QSignalSpy changed(manager(), &CSlotManager::activeSlotCountChanged);
    manager()->getSlot(7);
    manager()->getSlot(8);
    QCOMPARE(manager()->freeSlots(), 0);
    QVERIFY(!manager()->getSlotIfFree(9));
    QCOMPARE(manager()->getActiveIDs(), QSet<quint64>({7, 8}));
    QCOMPARE(changed.count(), 0);

    manager()->releaseSlot(7);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(manager()->getActiveIDs(), QSet<quint64>({8}));
    QVERIFY(manager()->getSlotIfFree(9));
    QCOMPARE(manager()->getActiveIDs(), QSet<quint64>({8, 9}));
    QCOMPARE(manager()->activeTransfers(), 2);
    QCOMPARE(changed.count(), 1);
}

void tst_SlotManager::secondTakeOfAnIdIsRefusedAndLogged()
{
    QVERIFY(manager()->getSlotIfFree(7));
    LogCapture log;
    QVERIFY(!manager()->getSlotIfFree(7));
    QCOMPARE(manager()->getActiveIDs(), QSet<quint64>({7}));
    QCOMPARE(manager()->freeSlots(), 1);
    QVERIFY2(log.contains(QStringLiteral("ID 7 already exists: QSet(7)")), qPrintable(log.text()));
}

void tst_SlotManager::getSlotTwiceLogsOnlyForOtherIdsThanZero()
{
    manager()->getSlot(5);
    LogCapture log;
    manager()->getSlot(5);
    QVERIFY2(log.contains(QStringLiteral("ID 5 already exists: QSet(5)")), qPrintable(log.text()));
    QCOMPARE(manager()->getActiveIDs(), QSet<quint64>({5}));
}

void tst_SlotManager::pollerSlotIsSilent()
{
    QSignalSpy changed(manager(), &CSlotManager::activeSlotCountChanged);
    LogCapture log;
    manager()->getSlot(0);
    manager()->getSlot(0);
    QCOMPARE(manager()->getActiveIDs(), QSet<quint64>({0}));
    manager()->releaseSlot(0);
    QCOMPARE(changed.count(), 1);
    manager()->releaseSlot(0);
    QCOMPARE(changed.count(), 1);
    QVERIFY(manager()->getActiveIDs().isEmpty());
    QVERIFY2(log.lines().isEmpty(), qPrintable(log.text()));
}

void tst_SlotManager::releaseOfAnIdWithoutSlotIsLogged()
{
    manager()->getSlot(3);
    QSignalSpy changed(manager(), &CSlotManager::activeSlotCountChanged);
    LogCapture log;
    manager()->releaseSlot(42);
    QCOMPARE(changed.count(), 0);
    QVERIFY2(log.contains(QStringLiteral("ID 42 does not exists: QSet(3)")), qPrintable(log.text()));
    QCOMPARE(manager()->getActiveIDs(), QSet<quint64>({3}));
}

void tst_SlotManager::getSlotBeyondTheLimit()
{
    LogCapture log;
    for (quint64 id = 1; id <= 4; ++id)
        manager()->getSlot(id);
    QVERIFY2(log.lines().isEmpty(), qPrintable(log.text()));
    QCOMPARE(manager()->getActiveIDs().size(), 4);
    QCOMPARE(manager()->activeTransfers(), 4);
    QCOMPARE(manager()->freeSlots(), -2);
    QVERIFY(!manager()->getSlotIfFree(5));
    QCOMPARE(manager()->getActiveIDs().size(), 4);
}

void tst_SlotManager::pollerSlotIfFreeFollowsTheFreeCount()
{
    // Id 0 not held: taken only when a slot is free, like any id.
    manager()->getSlot(1);
    manager()->getSlot(2);
    QVERIFY(!manager()->getSlotIfFree(0));
    manager()->releaseSlot(2);
    QVERIFY(manager()->getSlotIfFree(0));
    QCOMPARE(manager()->freeSlots(), 0);
    // Id 0 held: the poller may go on while the count is not negative, and it is not logged.
    LogCapture log;
    QVERIFY(manager()->getSlotIfFree(0));
    manager()->getSlot(2);
    QCOMPARE(manager()->freeSlots(), -1);
    QVERIFY(!manager()->getSlotIfFree(0));
    QCOMPARE(manager()->getActiveIDs(), QSet<quint64>({0, 1, 2}));
    QVERIFY2(!log.contains(QStringLiteral("already exists")), qPrintable(log.text()));
}

void tst_SlotManager::clearEmptiesWithoutSignal()
{
    manager()->getSlot(0);
    manager()->getSlot(7);
    QSignalSpy changed(manager(), &CSlotManager::activeSlotCountChanged);
    manager()->clear();
    QVERIFY(manager()->getActiveIDs().isEmpty());
    QCOMPARE(manager()->getSlotCount(), quint32(2));
    QCOMPARE(manager()->freeSlots(), 2);
    QCOMPARE(changed.count(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(changed.count(), 0);
}

// The transfers stop all at once (clear()) while another holder still runs: its release after
// that is expected, no fault; a release of an id never taken still is one.
void tst_SlotManager::releaseAfterClearIsQuiet()
{
    manager()->getSlot(7);
    manager()->clear();
    LogCapture log;
    manager()->releaseSlot(7);
    QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
    manager()->releaseSlot(7);
    QVERIFY2(log.contains(QStringLiteral("ID 7 does not exists: QSet()")), qPrintable(log.text()));
}

void tst_SlotManager::countOfOneStillLeavesATransferSlot_data()
{
    QTest::addColumn<uint>("configured");
    QTest::newRow("1") << 1u;
    QTest::newRow("0") << 0u;
}

void tst_SlotManager::countOfOneStillLeavesATransferSlot()
{
    QFETCH(uint, configured);
    LogCapture log; // the warning of a count of 0
    manager()->setSlotCount(configured);
    // A transfer runs while the log is not polled.
    QVERIFY(manager()->getSlotIfFree(7));
    QVERIFY(!manager()->getSlotIfFree(8));
    QCOMPARE(manager()->freeSlots(), 0);
    // The poll beside it goes over the limit (as for any count) and holds up new transfers.
    manager()->getSlot(0);
    QCOMPARE(manager()->freeSlots(), -1);
    manager()->releaseSlot(7);
    QVERIFY(!manager()->getSlotIfFree(8));
    manager()->releaseSlot(0);
    QVERIFY(manager()->getSlotIfFree(8));
    QCOMPARE(manager()->activeTransfers(), 1);
}

void tst_SlotManager::activeIDsAreACopy()
{
    manager()->getSlot(7);
    QSet<quint64> ids = manager()->getActiveIDs();
    ids.insert(8);
    ids.remove(7);
    QCOMPARE(manager()->getActiveIDs(), QSet<quint64>({7}));
}

void tst_SlotManager::receiverInTheSameThreadMayCallBack()
{
    // The signal comes with the mutex held: a receiver in this thread runs inside the
    // lock and takes the freed slot at once.
    manager()->getSlot(7);
    manager()->getSlot(8);
    bool taken = false;
    const QMetaObject::Connection connection = connect(
        manager(), &CSlotManager::activeSlotCountChanged, this,
        [&taken]() { taken = manager()->getSlotIfFree(9); }, Qt::DirectConnection);
    manager()->releaseSlot(7);
    disconnect(connection);
    QVERIFY(taken);
    QCOMPARE(manager()->getActiveIDs(), QSet<quint64>({8, 9}));
}

void tst_SlotManager::receiverInAnotherThreadIsQueued()
{
    QThread worker;
    QObject receiver;
    receiver.moveToThread(&worker);
    QAtomicInt calls(0);
    QAtomicInt inOtherThread(0);
    connect(manager(), &CSlotManager::activeSlotCountChanged, &receiver, [&]() {
        if (QThread::currentThread() == &worker)
            inOtherThread.ref();
        calls.ref();
    });
    worker.start();
    manager()->getSlot(7);
    manager()->releaseSlot(7);
    QTRY_COMPARE(calls.loadAcquire(), 1);
    QCOMPARE(inOtherThread.loadAcquire(), 1);
    disconnect(manager(), nullptr, &receiver, nullptr);
    worker.quit();
    QVERIFY(worker.wait(10000));
}

// Transfers in several threads take and give back slots with getSlotIfFree while
// the log poller takes slot 0 beside them: the holders of transfer slots never
// exceed the limit, every release is signalled, and the set ends empty.
void tst_SlotManager::threadsNeverExceedTheLimit()
{
    LogLevelScope quiet(3);
    constexpr int cThreads = 6;
    constexpr int cRounds = 40;
    int contended = 0;
    for (int run = 0; run < 50; ++run) {
        manager()->clear();
        manager()->setSlotCount(4); // three transfer slots
        LogCapture log;
        QAtomicInt holders(0);
        QAtomicInt maxHolders(0);
        QAtomicInt taken(0);
        QAtomicInt refused(0);
        QAtomicInt signalled(0);
        const QMetaObject::Connection counter = connect(
            manager(), &CSlotManager::activeSlotCountChanged, this, [&signalled]() { signalled.ref(); },
            Qt::DirectConnection);
        // All threads start their rounds together.
        QSemaphore gate(0);

        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < cThreads; ++t) {
            const quint64 id = quint64(t + 1);
            threads.emplace_back(QThread::create([&, id]() {
                gate.acquire();
                for (int i = 0; i < cRounds; ++i) {
                    if (!manager()->getSlotIfFree(id)) {
                        refused.ref();
                        continue;
                    }
                    raiseTo(maxHolders, holders.fetchAndAddOrdered(1) + 1);
                    taken.ref();
                    // Held across a short sleep: the other threads run meanwhile, also
                    // on a machine with fewer cores than threads.
                    QThread::usleep(50);
                    holders.fetchAndAddOrdered(-1);
                    manager()->releaseSlot(id);
                }
            }));
        }
        // The log poller: slot 0 beside the limit, taken and given back.
        std::unique_ptr<QThread> poller(QThread::create([&gate]() {
            gate.acquire();
            for (int i = 0; i < cRounds; ++i) {
                manager()->getSlot(0);
                manager()->releaseSlot(0);
            }
        }));
        poller->start();
        for (auto &thread : threads)
            thread->start();
        gate.release(cThreads + 1);
        for (auto &thread : threads)
            QVERIFY(thread->wait(60000));
        QVERIFY(poller->wait(60000));
        disconnect(counter);

        QVERIFY2(maxHolders.loadAcquire() <= 3, qPrintable(QString::number(maxHolders.loadAcquire())));
        QVERIFY(taken.loadAcquire() > 0);
        QCOMPARE(taken.loadAcquire() + refused.loadAcquire(), cThreads * cRounds);
        QCOMPARE(signalled.loadAcquire(), taken.loadAcquire() + cRounds);
        QVERIFY(manager()->getActiveIDs().isEmpty());
        QCOMPARE(manager()->freeSlots(), 3);
        // No double take and no release without a slot.
        QVERIFY2(log.lines().isEmpty(), qPrintable(log.text()));
        if (refused.loadAcquire() > 0)
            ++contended;
    }
    // Six threads for three slots (less one while the poller holds its slot): the limit was met.
    QVERIFY(contended > 0);
}

// Waiters in threads with event loops, refused when no slot is free, are woken by
// activeSlotCountChanged() (queued from the other threads' releases) and all get
// their slots in the end: no wake-up is lost.
void tst_SlotManager::waitersInThreadsAllGetTheirSlots()
{
    LogLevelScope quiet(3);
    constexpr int cWaiters = 6;
    constexpr int cRounds = 20;
    int refusals = 0;
    for (int run = 0; run < 50; ++run) {
        manager()->clear();
        manager()->setSlotCount(3); // two transfer slots
        LogCapture log;
        QAtomicInt holders(0);
        QAtomicInt maxHolders(0);
        QAtomicInt finished(0);

        std::vector<std::unique_ptr<QThread>> threads;
        std::vector<std::unique_ptr<SlotWaiter>> waiters;
        for (int w = 0; w < cWaiters; ++w) {
            threads.emplace_back(new QThread);
            waiters.emplace_back(new SlotWaiter(quint64(100 + w), cRounds, &holders, &maxHolders));
            waiters.back()->moveToThread(threads.back().get());
            connect(
                waiters.back().get(), &SlotWaiter::finished, this, [&finished]() { finished.ref(); },
                Qt::DirectConnection);
            threads.back()->start();
        }
        for (auto &waiter : waiters)
            QMetaObject::invokeMethod(waiter.get(), "start", Qt::QueuedConnection);

        QTRY_COMPARE_WITH_TIMEOUT(finished.loadAcquire(), cWaiters, 60000);
        for (auto &thread : threads) {
            thread->quit();
            QVERIFY(thread->wait(60000));
        }
        for (auto &waiter : waiters)
            refusals += waiter->refusals();
        waiters.clear();

        QVERIFY2(maxHolders.loadAcquire() <= 2, qPrintable(QString::number(maxHolders.loadAcquire())));
        QVERIFY(manager()->getActiveIDs().isEmpty());
        QVERIFY2(log.lines().isEmpty(), qPrintable(log.text()));
    }
    // Six waiters for two slots: some of them had to wait (else this proved nothing).
    QVERIFY(refusals > 0);
}

// getSlot and releaseSlot of many ids from several threads, with readers of the set
// beside them: no id is lost or left behind.
void tst_SlotManager::concurrentTakesAndReleasesKeepTheSet()
{
    LogLevelScope quiet(3);
    constexpr int cThreads = 4;
    constexpr int cIds = 500;
    for (int run = 0; run < 50; ++run) {
        manager()->clear();
        manager()->setSlotCount(3);
        LogCapture log;
        QAtomicInt stop(0);
        QAtomicInt badReads(0);
        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < cThreads; ++t) {
            threads.emplace_back(QThread::create([t]() {
                const quint64 first = quint64(t) * cIds + 1;
                for (quint64 id = first; id < first + cIds; ++id)
                    manager()->getSlot(id);
                for (quint64 id = first; id < first + cIds; ++id)
                    manager()->releaseSlot(id);
            }));
        }
        std::unique_ptr<QThread> reader(QThread::create([&]() {
            while (!stop.loadAcquire()) {
                const QSet<quint64> ids = manager()->getActiveIDs();
                // Every reading is one state of the set: the counts agree with it.
                if (ids.size() > cThreads * cIds)
                    badReads.ref();
                if (manager()->activeTransfers() < 0)
                    badReads.ref();
            }
        }));
        reader->start();
        for (auto &thread : threads)
            thread->start();
        for (auto &thread : threads)
            QVERIFY(thread->wait(60000));
        QCOMPARE(manager()->activeTransfers(), 0);
        stop.storeRelease(1);
        QVERIFY(reader->wait(60000));
        QCOMPARE(badReads.loadAcquire(), 0);
        QVERIFY(manager()->getActiveIDs().isEmpty());
        QCOMPARE(manager()->freeSlots(), 2);
        QVERIFY2(log.lines().isEmpty(), qPrintable(log.text()));
    }
}

void tst_SlotManager::cleanupTestCase()
{
    manager()->clear();
}

QTEST_GUILESS_MAIN(tst_SlotManager)
#include "tst_slotmanager.moc"
