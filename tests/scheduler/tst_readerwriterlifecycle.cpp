// The reader-writer engine in its threads: its four components start in order and make it ready
// once, and stop in order; the end comes within its bound even while the job manager is blocked.
#include "DBAPITestSupport.h"
#include "EventsAndMessages/AEvent.h"
#include "EventsAndMessages/ASerializeFactory.h"
#include "IniFile/CGlobalData.h"
#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "ReaderWriter/ReaderWriter/CJobContainer.h"
#include "ReaderWriter/ReaderWriter/CJobManager.h"
#include "ReaderWriter/ReaderWriter/CReaderWriterComponents.h"
#include "ReaderWriter/ReaderWriter/CReaderWriterMain.h"
#include "ReaderWriter/ReaderWriter/CReaderWriterThread.h"
#include "ReaderWriter/ReaderWriter/CTransferManager.h"
#include "TestSupport.h"
#include "spaceFacts/CExternalSpaceController.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

class TstReaderWriterLifecycle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void startAndShutdownInOrder();
    void endIsDeclaredOnceEveryComponentIsGone();
    void secondStartAndLateEndsChangeNothing();
    void shutdownServesTheBlockedJobManager();
    void shutdownWithinBoundWhileJobManagerHangs();
    void transferManagerIsWiredBothWays();
    void lostComponentStopsLocalEvents();

private:
    bool startMain();
    void stopMain();
    static QStringList order()
    {
        return {"CTransferListThread", "CJobManagerThread", "CDownLoadMessageThread", "CEventListenerThread"};
    }

    std::unique_ptr<DBAPITest::CFixture> m_Db;
    CReaderWriterThread *m_Thread = nullptr;
    CReaderWriterMain *m_Main = nullptr;
    std::unique_ptr<QSignalSpy> m_Ready;
    std::unique_ptr<QSignalSpy> m_Ended;
};

void TstReaderWriterLifecycle::initTestCase()
{
    CSlotManager::instance()->setSlotCount(3);
    m_Db = std::make_unique<DBAPITest::CFixture>("rwlifecycle");
    QVERIFY(m_Db->isValid());
    CJobManager::registerMetaTypes();
    QV2GlobalData()->setLocalUserName(QStringLiteral("lifecycle"));
    // The log poller polls the registration server: a closed port here, never the default host outside.
    QV2GlobalData()->setRegServerUrl(QStringLiteral("127.0.0.1:1"));
    CExternalSpaceController::instance()->getModel()->setDataBaseName(m_Db->dataBaseName());
}

void TstReaderWriterLifecycle::cleanupTestCase()
{
    CJobContainer::instance()->abortAll();
    m_Db.reset();
}

void TstReaderWriterLifecycle::cleanup()
{
    stopMain();
}

bool TstReaderWriterLifecycle::startMain()
{
    m_Thread = new CReaderWriterThread();
    m_Main = new CReaderWriterMain(m_Db->dataBaseName());
    m_Ready = std::make_unique<QSignalSpy>(m_Main, &CReaderWriterMain::doReady);
    m_Ended = std::make_unique<QSignalSpy>(m_Main, &CReaderWriterMain::RWEnded);
    if (!m_Thread->startThread(m_Main))
        return false;
    QMetaObject::invokeMethod(m_Main, "onStart", Qt::QueuedConnection);
    return QTest::qWaitFor([this] { return m_Main->state() == CReaderWriterMain::eReady; }, 20000);
}

void TstReaderWriterLifecycle::stopMain()
{
    if (m_Thread)
        m_Thread->exitThread(0, 20000, false);
    m_Ready.reset();
    m_Ended.reset();
    delete m_Main;
    delete m_Thread;
    m_Main = nullptr;
    m_Thread = nullptr;
}

void TstReaderWriterLifecycle::startAndShutdownInOrder()
{
    QVERIFY(startMain());
    QCOMPARE(m_Main->startedComponents(), order());
    QCOMPARE(m_Ready->count(), 1);
    // The one wake-up of the message builder.
    CLocalEventListener *builder = m_Main->messageBuilder();
    QVERIFY(builder);
    QTRY_COMPARE_WITH_TIMEOUT(builder->wakeUps(), 1, 10000);
    QVERIFY(m_Main->transferManager());
    QMetaObject::invokeMethod(m_Main, "onTermination", Qt::BlockingQueuedConnection);
    QCOMPARE(m_Main->endedComponents(),
        (QStringList {
            "CEventListenerThread", "CDownLoadMessageThread", "CTransferListThread", "CJobManagerThread"}));
    QCOMPARE(m_Main->state(), int(CReaderWriterMain::eEnded));
    QCOMPARE(m_Ended->count(), 1);
    QVERIFY(!m_Main->jobManager());
    QVERIFY(!m_Main->transferManager());
    QVERIFY(!m_Main->messageBuilder());
}

// Whoever learns of the end, by the signal or by reading the state from another thread, finds
// every component taken down: the last one leaving the ready set is not the end yet, its thread is
// still being deleted then.
void TstReaderWriterLifecycle::endIsDeclaredOnceEveryComponentIsGone()
{
    QVERIFY(startMain());
    TestSupport::LogCapture log;
    CReaderWriterMain *rw = m_Main;
    bool endedAtSignal = false;
    bool lastComponentGone = false;
    bool engineGone = false;
    QVERIFY(connect(
        rw, &CReaderWriterMain::RWEnded, rw,
        [&] {
            endedAtSignal = rw->state() == CReaderWriterMain::eEnded;
            lastComponentGone = log.contains(QStringLiteral("Ending Job Manager"));
            engineGone = log.contains(QStringLiteral("reader-writer ended"));
        },
        Qt::DirectConnection));
    QMetaObject::invokeMethod(rw, "onTermination", Qt::BlockingQueuedConnection);
    QCOMPARE(m_Ended->count(), 1);
    QVERIFY(endedAtSignal);
    QVERIFY(lastComponentGone);
    QVERIFY(engineGone);
}

void TstReaderWriterLifecycle::secondStartAndLateEndsChangeNothing()
{
    QVERIFY(startMain());
    QMetaObject::invokeMethod(m_Main, "onStart", Qt::BlockingQueuedConnection);
    QCOMPARE(m_Main->startedComponents(), order());
    QCOMPARE(m_Ready->count(), 1);
    QMetaObject::invokeMethod(m_Main, "onTermination", Qt::BlockingQueuedConnection);
    QSignalSpy terminations(m_Main, &CReaderWriterMain::doTermination);
    // Late thread ends and a second termination find nothing to stop.
    QMetaObject::invokeMethod(m_Main, "onMessageBuilderEnded", Qt::BlockingQueuedConnection);
    QMetaObject::invokeMethod(m_Main, "onJobManagerEnded", Qt::BlockingQueuedConnection);
    QMetaObject::invokeMethod(m_Main, "onTermination", Qt::BlockingQueuedConnection);
    QCOMPARE(terminations.count(), 1);
    QCOMPARE(m_Ended->count(), 1);
    QCOMPARE(m_Main->endedComponents().size(), 4);
}

// The job manager asks the main, blocking, to re-feed a space's events just as the main waits for
// its end: the main serves the call and both go on.
void TstReaderWriterLifecycle::shutdownServesTheBlockedJobManager()
{
    QVERIFY(startMain());
    TestSupport::LogCapture log;
    CReaderWriterMain *rw = m_Main;
    CJobManager *jm = rw->jobManager();
    QSemaphore asked;
    QMetaObject::invokeMethod(
        jm,
        [jm, &asked] {
            asked.release();
            emit jm->doProcceedOldEventIns(0);
        },
        Qt::QueuedConnection);
    QVERIFY(asked.tryAcquire(1, 10000));
    QElapsedTimer took;
    took.start();
    QMetaObject::invokeMethod(rw, "onTermination", Qt::BlockingQueuedConnection);
    QCOMPARE(rw->state(), int(CReaderWriterMain::eEnded));
    QVERIFY(!log.contains(QStringLiteral("did not end in time")));
    QVERIFY(took.elapsed() < CReaderWriterMain::cWorkerEndWaitMs);
}

// A job manager that never comes back: the end still comes within the wait bound and the kill.
void TstReaderWriterLifecycle::shutdownWithinBoundWhileJobManagerHangs()
{
    QVERIFY(startMain());
    TestSupport::LogCapture log;
    CReaderWriterMain *rw = m_Main;
    const int bound = 300;
    rw->setWorkerEndWait(bound);
    CJobManager *jm = rw->jobManager();
    QSemaphore entered;
    auto hold = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(
        jm,
        [&entered, hold] {
            entered.release();
            hold->acquire();
        },
        Qt::QueuedConnection);
    QVERIFY(entered.tryAcquire(1, 10000));
    QElapsedTimer took;
    took.start();
    QMetaObject::invokeMethod(rw, "onTermination", Qt::BlockingQueuedConnection);
    const qint64 elapsed = took.elapsed();
    QCOMPARE(rw->state(), int(CReaderWriterMain::eEnded));
    QVERIFY(!rw->jobManager());
    QVERIFY(log.contains(QStringLiteral("did not end in time")));
    // The bound, the thread's exit wait before the kill, and slack for a loaded machine.
    QVERIFY2(elapsed < bound + 1000 + 5000, qPrintable(QString::number(elapsed)));
    hold->release();
}

// The transfer manager's reports reach the main's signals of the same name, and the main's
// requests reach the manager, across the threads.
void TstReaderWriterLifecycle::transferManagerIsWiredBothWays()
{
    QAtomicInt initialized;
    QAtomicInt messages;
    QAtomicInt proxy;
    QAtomicInt restore;
    QAtomicInt restarts;
    // The receivers' context: leaving the test cuts every connection made here.
    QObject context;
    m_Thread = new CReaderWriterThread();
    m_Main = new CReaderWriterMain(m_Db->dataBaseName());
    connect(
        m_Main, &CReaderWriterMain::doSendTransferManagerInitialized, &context,
        [&initialized] { initialized.ref(); }, Qt::DirectConnection);
    QVERIFY(m_Thread->startThread(m_Main));
    QMetaObject::invokeMethod(m_Main, "onStart", Qt::BlockingQueuedConnection);
    QTRY_COMPARE_WITH_TIMEOUT(m_Main->state(), int(CReaderWriterMain::eReady), 20000);
    // The manager's init at its thread's start reports.
    QTRY_COMPARE_WITH_TIMEOUT(initialized.loadAcquire(), 1, 10000);
    CReaderWriterMain *rw = m_Main;
    CTransferManager *t = rw->transferManager();
    connect(
        rw, &CReaderWriterMain::doTransferMessage, &context,
        [&messages](CTransferManager::TTransferMessage code, QString id) {
            if (code == CTransferManager::eMsgTimeOut && id == QLatin1String("g7"))
                messages.ref();
        },
        Qt::DirectConnection);
    connect(
        rw, &CReaderWriterMain::doProxyAuthenticationFailed, &context, [&proxy] { proxy.ref(); },
        Qt::DirectConnection);
    connect(
        rw, &CReaderWriterMain::doCorrectRestoreID, &context,
        [&restore](quint32 space, quint64 id) {
            if (space == 3 && id == 44)
                restore.ref();
        },
        Qt::DirectConnection);
    connect(
        t, &CTransferManager::doRestart, &context, [&restarts] { restarts.ref(); }, Qt::DirectConnection);
    QMetaObject::invokeMethod(t, [t] {
        emit t->doTransferMessage(CTransferManager::eMsgTimeOut, QStringLiteral("g7"), 7, 1, 10);
        emit t->doCorrectRestoreID(3, 44);
    });
    QMetaObject::invokeMethod(t, "onProxyAuthenticationFailed", Qt::QueuedConnection);
    QMetaObject::invokeMethod(rw, [rw] {
        emit rw->doNewSpaceForPolling(5);
        emit rw->doRestart(5);
    });
    QTRY_COMPARE_WITH_TIMEOUT(messages.loadAcquire(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(proxy.loadAcquire(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(restore.loadAcquire(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(restarts.loadAcquire(), 2, 10000);
    QMetaObject::invokeMethod(rw, "onTermination", Qt::BlockingQueuedConnection);
    QCOMPARE(rw->state(), int(CReaderWriterMain::eEnded));
}

// A component whose thread ends while the engine runs is removed and not restarted: the engine
// stays ready, but local events no longer reach the message builder.
void TstReaderWriterLifecycle::lostComponentStopsLocalEvents()
{
    QVERIFY(startMain());
    CLocalEventListener *builder = m_Main->messageBuilder();
    QTRY_COMPARE_WITH_TIMEOUT(builder->wakeUps(), 1, 10000);
    auto *event = dynamic_cast<AEvent *>(ASerializeFactory::createClassInstance(1));
    QVERIFY(QMetaObject::invokeMethod(
        m_Main, "onNewEvent", Qt::BlockingQueuedConnection, Q_ARG(AEvent *, event)));
    QTRY_COMPARE_WITH_TIMEOUT(builder->wakeUps(), 2, 10000);
    // Ended from the main's own thread, which owns the thread object and deletes it at its end.
    QVERIFY(QMetaObject::invokeMethod(m_Main->downLoadListenerThread(), "quit", Qt::QueuedConnection));
    QTRY_COMPARE_WITH_TIMEOUT(m_Main->endedComponents(), QStringList {"CDownLoadMessageThread"}, 10000);
    QCOMPARE(m_Main->state(), int(CReaderWriterMain::eReady));
    TestSupport::LogCapture log;
    event = dynamic_cast<AEvent *>(ASerializeFactory::createClassInstance(1));
    QVERIFY(QMetaObject::invokeMethod(
        m_Main, "onNewEvent", Qt::BlockingQueuedConnection, Q_ARG(AEvent *, event)));
    QVERIFY(log.contains(QStringLiteral("RW not ready 3")));
    QCOMPARE(builder->wakeUps(), 2);
    QMetaObject::invokeMethod(m_Main, "onTermination", Qt::BlockingQueuedConnection);
    QVERIFY(!m_Main->messageBuilder());
    QCOMPARE(m_Ended->count(), 1);
}

QTEST_GUILESS_MAIN(TstReaderWriterLifecycle)
#include "tst_readerwriterlifecycle.moc"
