// The builder pool and the local event listener with real builder threads: the
// spaces with waiting events are served by priority, one builder per space at a
// time; a run that could not send its package is retried later; termination
// stops running builders.

#include "BuilderSupport.h"
#include "TestSupport.h"

#include "EventsAndMessages/AEvent.h"
#include "ReaderWriter/UploadTransfer/MessageBuilder/CMessageBuilderDeamon.h"
#include "ReaderWriter/UploadTransfer/MessageBuilder/CUploadEventListener.h"
#include "ServerOutage.h"
#include "dbapi/CDBExceptions.h"
#include "dbapi/CDBServerState.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/CCallStack.h"

#include <QSet>
#include <QtTest>

#include <atomic>

using namespace BuilderTest;

class TestMessageBuilderPool : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void fourSpacesOnThreeBuilders();
    void failedRunIsRetriedLater();
    void lockConflictRunsAgainAtOnce_data();
    void lockConflictRunsAgainAtOnce();
    void terminationStopsRunningBuilders();
    void listenerInItsThread();
    void startDelayRule_data();
    void startDelayRule();
    void loneEventLeavesBeforeTheDelay();
    void eventsDuringTheDelayShareOnePackage();
    // Last: the server ends every connection of the test's database on the way.
    void retryWhileTheServerIsGoneKeepsTheSpaceWaiting();

private:
    QSet<unsigned int> busySpaces(CMessageBuilderDeamon &pool);
    std::unique_ptr<CBuilderFixture> m_Fixture;
    CRecordingJobs m_Jobs;
};

void TestMessageBuilderPool::initTestCase()
{
    TestSupport::keepOtherThreadsOutOfTestLog();
    m_Fixture = std::make_unique<CBuilderFixture>("messagebuilderpool");
    if (!m_Fixture->isValid())
        QSKIP("no database server");
}

void TestMessageBuilderPool::init()
{
    QVERIFY(m_Fixture->clear());
    m_Jobs.clear();
}

QSet<unsigned int> TestMessageBuilderPool::busySpaces(CMessageBuilderDeamon &pool)
{
    QSet<unsigned int> busy;
    for (CThreadReference *reference : pool.builders()) {
        if (reference->getSpaceID() != 0)
            busy.insert(reference->getSpaceID());
    }
    return busy;
}

void TestMessageBuilderPool::fourSpacesOnThreeBuilders()
{
    // Every priority is served, the highest first; equal ones by the smaller id.
    const unsigned int a = m_Fixture->addSpace(QStringLiteral("a"), 5);
    const unsigned int b = m_Fixture->addSpace(QStringLiteral("b"), -3);
    const unsigned int c = m_Fixture->addSpace(QStringLiteral("c"), 5);
    const unsigned int d = m_Fixture->addSpace(QStringLiteral("d"), 0);
    for (unsigned int space : {a, b, c, d}) {
        QVERIFY(m_Fixture->addFirstFile(space, QStringLiteral("file%1").arg(space), 3000));
        for (int i = 0; i < 3; ++i)
            QVERIFY(m_Fixture->addPlainEvent(space, QStringLiteral("plain%1-%2").arg(space).arg(i)));
    }
    CMessageBuilderDeamon pool(100, 25, &m_Jobs, 3, nullptr, m_Fixture->dataBaseName());
    pool.setStartDelay(0);
    pool.startCreatingMessages();
    // The ends of runs reach the pool through this thread's event loop: the first
    // dispatch is still to be seen.
    QCOMPARE(busySpaces(pool), QSet<unsigned int>({a, c, d}));

    QTRY_COMPARE_WITH_TIMEOUT(m_Jobs.packages().size(), 4, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(busySpaces(pool).isEmpty(), 10000);
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout")), 0);
    const QList<SPackage> packages = m_Fixture->recordedPackages();
    QCOMPARE(packages.size(), 4);
    QSet<unsigned int> served;
    for (const SPackage &package : packages) {
        QCOMPARE(package.messages.size(), 4);
        for (const SPackedMessage &message : package.messages)
            QVERIFY2(message.name.contains(QString::number(package.spaceID)), qPrintable(message.name));
        served.insert(package.spaceID);
    }
    QCOMPARE(served, QSet<unsigned int>({a, b, c, d}));
    pool.onTermination();
}

void TestMessageBuilderPool::failedRunIsRetriedLater()
{
    const unsigned int space = m_Fixture->addSpace(QStringLiteral("later"), 1, false);
    QVERIFY(m_Fixture->addFirstFile(space, QStringLiteral("one"), 500));
    QVERIFY(m_Fixture->addPlainEvent(space, QStringLiteral("two")));
    CMessageBuilderDeamon pool(100, 25, &m_Jobs, 3, nullptr, m_Fixture->dataBaseName());
    pool.setStartDelay(0);
    pool.setRetryInterval(2000);
    pool.startCreatingMessages();
    QTRY_VERIFY_WITH_TIMEOUT(
        pool.builders().first()->builder().lastRunFailed() && busySpaces(pool).isEmpty(), 10000);
    // No run at once: the events wait, claimed, for the retry.
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout WHERE EventStatus = 2")), 2);
    // Nor for a newer event of the space: it would go before the claimed ones (a file before the
    // folder it lies in). It waits for the retry with them.
    QVERIFY(m_Fixture->addPlainEvent(space, QStringLiteral("three")));
    pool.onLocalEvent(space);
    pool.startCreatingMessages();
    QVERIFY(busySpaces(pool).isEmpty());
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout WHERE EventStatus = 1")), 1);
    QVERIFY(m_Fixture->setSpaceKey(space, builderKey()));
    QTRY_COMPARE_WITH_TIMEOUT(m_Jobs.packages().size(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(
        m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout")), 0, 10000);
    const QList<SPackage> packages = m_Fixture->recordedPackages();
    QCOMPARE(packages.size(), 1);
    QStringList names;
    for (const SPackedMessage &message : packages.first().messages)
        names << message.name;
    QCOMPARE(names, QStringList({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
    pool.onTermination();
}

// The database server goes while a space waits for the retry of its failed run: the retry cannot
// give its events' claims back, and the space keeps waiting (never forgotten with its events
// claimed until the next start). Once the server answers again the pool goes on by itself, at once.
void TestMessageBuilderPool::retryWhileTheServerIsGoneKeepsTheSpaceWaiting()
{
    CDBServerState::instance()->resetForTests();
    const unsigned int space = m_Fixture->addSpace(QStringLiteral("gone"), 1, false);
    QVERIFY(m_Fixture->addFirstFile(space, QStringLiteral("one"), 500));
    QVERIFY(m_Fixture->addPlainEvent(space, QStringLiteral("two")));
    CMessageBuilderDeamon pool(100, 25, &m_Jobs, 3, nullptr, m_Fixture->dataBaseName());
    pool.setStartDelay(0);
    pool.setRetryInterval(200);
    pool.startCreatingMessages();
    QTRY_VERIFY_WITH_TIMEOUT(
        pool.builders().first()->builder().lastRunFailed() && busySpaces(pool).isEmpty(), 10000);
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout WHERE EventStatus = 2")), 2);

    {
        TestDatabase::ServerOutage outage({m_Fixture->dataBaseName()}, {m_Fixture->queue().db().admin()});
        TestSupport::LogCapture log;
        QVERIFY(outage.cut());
        // Retries come and fail while no server answers.
        QTRY_VERIFY_WITH_TIMEOUT(log.text().count(QStringLiteral("releaseClaims failed")) >= 2, 30000);
        pool.setRetryInterval(3600000);
        QVERIFY(outage.restore());
    }
    QVERIFY(m_Fixture->setSpaceKey(space, builderKey()));
    // The space facade met the gone server as well: its first read after it fails, as any first
    // statement on a lost connection does, and it reads again.
    QByteArray known;
    QTRY_VERIFY_WITH_TIMEOUT(!known.isEmpty()
            || (m_Fixture->queue().loadSpaces(),
                CExternalSpaceController::instance()->getSpaceKeyForSpace(space, known) && !known.isEmpty()),
        30000);
    // The server answers again (the server watch's look says so): the waiting space is served.
    CDBServerState::instance()->noteAnswering();
    QTRY_COMPARE_WITH_TIMEOUT(m_Jobs.packages().size(), 1, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(
        m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout")), 0, 30000);
    const QList<SPackage> packages = m_Fixture->recordedPackages();
    QCOMPARE(packages.size(), 1);
    QCOMPARE(packages.first().messages.size(), 2);
    pool.onTermination();
    CDBServerState::instance()->resetForTests();
}

void TestMessageBuilderPool::lockConflictRunsAgainAtOnce_data()
{
    QTest::addColumn<int>("conflicts");
    QTest::newRow("once") << 1;
    QTest::newRow("three times in a row") << 3;
    QTest::newRow("every time") << 1000;
}

void TestMessageBuilderPool::lockConflictRunsAgainAtOnce()
{
    // A run whose package record met another connection's locks (what the record's own
    // repetitions did not get past) goes again at once with its claimed events, up to three times
    // in a row; then the space waits for the retry like any failed run.
    QFETCH(int, conflicts);
    const unsigned int space = m_Fixture->addSpace(QStringLiteral("conflict"), 1);
    QVERIFY(m_Fixture->addFirstFile(space, QStringLiteral("one"), 500));
    QVERIFY(m_Fixture->addPlainEvent(space, QStringLiteral("two")));
    CMessageBuilderDeamon pool(100, 25, &m_Jobs, 3, nullptr, m_Fixture->dataBaseName());
    pool.setStartDelay(0);
    pool.setRetryInterval(600000);
    auto records = std::make_shared<std::atomic<int>>(0);
    for (CThreadReference *reference : pool.builders()) {
        reference->builder().setFaultHook([records, conflicts](int point) {
            if (point != CMessageBuilder::eFaultInPackageRecord || (*records)++ >= conflicts)
                return;
            CCallStack stack;
            throw new Exceptions::CDataBaseTransactionError("commitPackage", "test", 1,
                "Deadlock found when trying to get lock", stack, nullptr, 3, 1213, "");
        });
    }
    pool.startCreatingMessages();
    const bool sent = conflicts <= 3;
    QTRY_COMPARE_WITH_TIMEOUT(records->load(), sent ? conflicts + 1 : 4, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(busySpaces(pool).isEmpty(), 10000);
    if (sent) {
        QTRY_COMPARE_WITH_TIMEOUT(m_Jobs.packages().size(), 1, 10000);
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout")), 0);
        const QList<SPackage> packages = m_Fixture->recordedPackages();
        QCOMPARE(packages.size(), 1);
        QStringList names;
        for (const SPackedMessage &message : packages.first().messages)
            names << message.name;
        QCOMPARE(names, QStringList({QStringLiteral("one"), QStringLiteral("two")}));
    } else {
        QCOMPARE(m_Jobs.packages().size(), 0);
        QCOMPARE(
            m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout WHERE EventStatus = 2")), 2);
        // No fifth run before the retry.
        QTest::qWait(300);
        QCOMPARE(records->load(), 4);
        QVERIFY(busySpaces(pool).isEmpty());
    }
    pool.onTermination();
}

void TestMessageBuilderPool::terminationStopsRunningBuilders()
{
    const unsigned int space = m_Fixture->addSpace(QStringLiteral("stop"), 1);
    QVERIFY(m_Fixture->addPlainEvent(space, QStringLiteral("waits")));
    CMessageBuilderDeamon pool(100, 25, &m_Jobs, 3, nullptr, m_Fixture->dataBaseName());
    pool.setStartDelay(60000);
    pool.setQuietPeriod(60000);
    pool.startCreatingMessages();
    QCOMPARE(busySpaces(pool), QSet<unsigned int>({space}));
    QElapsedTimer timer;
    timer.start();
    pool.onTermination();
    QVERIFY(timer.elapsed() < 5000);
    QVERIFY(pool.builders().isEmpty());
    // A run stopped in its start delay claims nothing.
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout WHERE EventStatus = 1")), 1);
    QVERIFY(m_Jobs.order().isEmpty());
    // No dispatch after termination.
    pool.startCreatingMessages();
    QVERIFY(pool.builders().isEmpty());
}

void TestMessageBuilderPool::listenerInItsThread()
{
    const unsigned int space = m_Fixture->addSpace(QStringLiteral("listener"), 1);
    for (int i = 0; i < 5; ++i)
        QVERIFY(m_Fixture->addPlainEvent(space, QStringLiteral("l%1").arg(i)));
    CEventListenerThread thread;
    auto *listener = new CLocalEventListener(3, 25, 100, &m_Jobs, m_Fixture->dataBaseName());
    QVERIFY(connect(&thread, &CBasicThread::threadStarted, listener, &CLocalEventListener::startListening));
    QVERIFY(thread.startThread(listener));
    QTRY_COMPARE_WITH_TIMEOUT(listener->getState(), 0, 10000);
    // A wake-up: the event itself is only released.
    QVERIFY(
        QMetaObject::invokeMethod(listener, "onNewEvent", Qt::QueuedConnection, Q_ARG(AEvent *, nullptr)));
    QTRY_COMPARE_WITH_TIMEOUT(m_Jobs.packages().size(), 1, 20000);
    QCOMPARE(listener->wakeUps(), 1);
    QVERIFY(QMetaObject::invokeMethod(listener, "onTermination", Qt::QueuedConnection));
    QTRY_COMPARE_WITH_TIMEOUT(listener->getState(), 1, 20000);
    thread.exitThread(0, 3000, true);
    delete listener;
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout")), 0);
}

void TestMessageBuilderPool::startDelayRule_data()
{
    QTest::addColumn<int>("waited");
    QTest::addColumn<int>("quiet");
    QTest::addColumn<int>("left");
    // Start delay 1000 ms, quiet period 250 ms.
    QTest::newRow("event just now") << 0 << 0 << 250;
    QTest::newRow("quiet for a while") << 100 << 100 << 150;
    QTest::newRow("quiet long enough") << 300 << 250 << 0;
    QTest::newRow("events keep coming") << 600 << 10 << 240;
    QTest::newRow("stream reaches the delay") << 900 << 10 << 100;
    QTest::newRow("delay over while busy") << 1000 << 0 << 0;
    QTest::newRow("delay long over") << 5000 << 0 << 0;
    QTest::newRow("clock before the event") << 0 << -50 << 250;
}

void TestMessageBuilderPool::startDelayRule()
{
    QFETCH(int, waited);
    QFETCH(int, quiet);
    QFETCH(int, left);
    QCOMPARE(CMessageBuilder::startDelayLeft(waited, quiet, 1000, 250), left);
}

void TestMessageBuilderPool::loneEventLeavesBeforeTheDelay()
{
    // One change and nothing after it: its package does not wait for the whole delay.
    const unsigned int space = m_Fixture->addSpace(QStringLiteral("lone"), 1);
    QVERIFY(m_Fixture->addPlainEvent(space, QStringLiteral("alone")));
    CMessageBuilderDeamon pool(100, 25, &m_Jobs, 3, nullptr, m_Fixture->dataBaseName());
    pool.setStartDelay(3600 * 1000);
    pool.setQuietPeriod(50);
    pool.onLocalEvent(space);
    QTRY_COMPARE_WITH_TIMEOUT(m_Jobs.packages().size(), 1, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(busySpaces(pool).isEmpty(), 10000);
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout")), 0);
    pool.onTermination();
}

void TestMessageBuilderPool::eventsDuringTheDelayShareOnePackage()
{
    // Events that come while a run waits in its start delay go into its package.
    const unsigned int space = m_Fixture->addSpace(QStringLiteral("burst"), 1);
    QVERIFY(m_Fixture->addPlainEvent(space, QStringLiteral("first")));
    CMessageBuilderDeamon pool(100, 25, &m_Jobs, 3, nullptr, m_Fixture->dataBaseName());
    pool.setStartDelay(3600 * 1000);
    pool.setQuietPeriod(3600 * 1000);
    pool.onLocalEvent(space);
    QCOMPARE(busySpaces(pool), QSet<unsigned int>({space}));
    for (int i = 0; i < 3; ++i) {
        QVERIFY(m_Fixture->addPlainEvent(space, QStringLiteral("more%1").arg(i)));
        pool.onLocalEvent(space);
    }
    // Still one run, still waiting: nothing claimed, nothing sent.
    QCOMPARE(busySpaces(pool), QSet<unsigned int>({space}));
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout WHERE EventStatus = 1")), 4);
    QVERIFY(m_Jobs.packages().isEmpty());
    pool.setQuietPeriod(0);
    QTRY_COMPARE_WITH_TIMEOUT(m_Jobs.packages().size(), 1, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(busySpaces(pool).isEmpty(), 10000);
    const QList<SPackage> packages = m_Fixture->recordedPackages();
    QCOMPARE(packages.size(), 1);
    QCOMPARE(packages.first().messages.size(), 4);
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout")), 0);
    pool.onTermination();
}

QTEST_GUILESS_MAIN(TestMessageBuilderPool)
#include "tst_messagebuilderpool.moc"
