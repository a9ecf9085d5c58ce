// The synchroniser as a module: the worker thread started when events are queued (never before the
// queue's start nor after its stop) and again when a run ends with events left, a start asked for from
// another thread, and the module facade with the queue in its own thread — events from a registered producer
// reach the job synchroniser, its signals reach the registered consumers, and start and stop report their
// status in order. Real database and spaces; the threads are real.
#include "ArchiverSupport.h"
#include "DispatchSupport.h"
#include "EventsAndMessages/AEvent.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "EventsAndMessages/ClassTypeIDs.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "QV2Interfaces/CModuleTypes.h"
#include "QV2Interfaces/IEventConsumer.h"
#include "QV2Interfaces/IEventProducer.h"
#include "QV2Interfaces/IStatusInfoProducer.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "StatusRecorder.h"
#include "TestSupport.h"
#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CFileSystemSynchronizer.h"
#include "synchronizer/CSynchronizer.h"

#include <QMutex>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <memory>

using namespace ArchiverTest;
using namespace DispatchTest;

namespace {

const int cWaitMs = 30000;
const char *const cOtherDevice = "DEVICE-OTHER-MEMBER";

QString synchronizerType()
{
    return QString::number(IStatusInfoProducer::moduleToInt(CModuleTypes::eSynchronizer));
}

// Hands events to the synchroniser the way the reader-writer does.
class CEventSource : public QObject, public IEventProducer
{
    Q_OBJECT

public:
    QObject *getIEventProducer() const override { return const_cast<CEventSource *>(this); }
    // Emits the event and lets go of the caller's reference.
    void send(AEvent *event)
    {
        CGuardedHandOver::emitShared(this, &CEventSource::newEvent, event);
        IGuardedEmit::deleteEvent(event);
    }

signals:
    void doActivateSpace(quint32 spaceID);
    void newEvent(AEvent *event);
    void doDeleteFileFinally(quint32 spaceID, const QString &globalVersionID);
    void doReDownloadBlob(quint32 spaceID, const QString &globalVersionID, const QString &fileName);
};

// Receives what the job synchroniser hands on; any thread.
class CEventSink : public QObject, public IEventConsumer
{
    Q_OBJECT

public:
    QObject *getIEventConsumer() const override { return const_cast<CEventSink *>(this); }
    QList<quint32> activated() const
    {
        QMutexLocker locker(&m_Mutex);
        return m_Activated;
    }

public slots:
    void onNewEvent(AEvent *event) override { IGuardedEmit::deleteEvent(event); }
    void onActivateSpace(quint32 spaceID) override
    {
        QMutexLocker locker(&m_Mutex);
        m_Activated << spaceID;
    }
    void onDeleteFileFinally(quint32, const QString &) override { }
    void onReDownloadBlob(quint32, const QString &, const QString &) override { }

private:
    mutable QMutex m_Mutex;
    QList<quint32> m_Activated;
};

// Calls the start of the worker from a thread of its own.
class CStarterThread : public QThread
{
public:
    explicit CStarterThread(CSynchronizerThreadManagement *management)
        : m_Management(management)
    {
    }
    bool result = false;

protected:
    void run() override { result = m_Management->startFSSynchronizer(); }

private:
    CSynchronizerThreadManagement *m_Management;
};

} // namespace

class TstSyncModule : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void workerTakesTheQueuedEvents_data();
    void workerTakesTheQueuedEvents();
    void runEndingWithEventsLeftIsRestarted();
    void facadeRunsTheQueueInItsThread();

private:
    // A received event of the class for the space, its row stored, not queued; null on failure.
    AEvent *storedEvent(unsigned char classTypeID, quint32 spaceID, unsigned char creatorType = 3);
    // A queue with a worker thread whose job synchroniser records the events it is given; with
    // `start`, the queue is started as its thread does.
    void makeQueue(bool start = true);
    // Waits until the queue is empty and no run is in progress.
    bool waitIdle();

    std::unique_ptr<CArchiverFixture> m_Fixture;
    std::unique_ptr<CSynchronizer> m_Queue;
    CRecordingSynchronizer *m_Worker = nullptr;
    quint32 m_SpaceA = 0;
    quint32 m_SpaceB = 0;
    int m_LiveBefore = 0;
};

void TstSyncModule::initTestCase()
{
    registerInterfacePayloadMetaTypes();
    m_Fixture = std::make_unique<CArchiverFixture>("syncmodule");
    QVERIFY(m_Fixture->isValid());
    SSpace a;
    a.name = QStringLiteral("module-a");
    a.globalId = "GS-MODULE-A";
    m_SpaceA = m_Fixture->addSpace(a);
    SSpace b;
    b.name = QStringLiteral("module-b");
    b.globalId = "GS-MODULE-B";
    m_SpaceB = m_Fixture->addSpace(b);
    QVERIFY(m_SpaceA && m_SpaceB);
}

void TstSyncModule::init()
{
    m_LiveBefore = IGuardedEmit::liveObjects();
}

void TstSyncModule::cleanup()
{
    m_Queue.reset();
    m_Worker = nullptr;
    m_Fixture->db().exec(QStringLiteral("DELETE FROM tbl_eventin"));
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveBefore);
}

void TstSyncModule::cleanupTestCase()
{
    m_Fixture.reset();
}

AEvent *TstSyncModule::storedEvent(unsigned char classTypeID, quint32 spaceID, unsigned char creatorType)
{
    AEvent *event = makeEvent(classTypeID, spaceID, creatorType, QString::fromLatin1(cOtherDevice));
    if (event && !storeEventIn(*m_Fixture, event)) {
        IGuardedEmit::deleteEvent(event);
        return nullptr;
    }
    return event;
}

void TstSyncModule::makeQueue(bool start)
{
    CRecordingSynchronizer **worker = &m_Worker;
    const QString dataBaseName = m_Fixture->dataBaseName();
    m_Queue = std::make_unique<CSynchronizer>(true, [worker, dataBaseName](QObject *, CSynchronizer *queue) {
        auto made = std::make_unique<CRecordingSynchronizer>(queue);
        made->setDataBaseName(dataBaseName);
        *worker = made.get();
        return std::unique_ptr<CFSJobSynchronizer>(std::move(made));
    });
    QVERIFY(m_Worker);
    if (start)
        QVERIFY(m_Queue->threadManagement()->startUp());
}

bool TstSyncModule::waitIdle()
{
    CFSSynchronizerThread &thread = m_Queue->threadManagement()->workerThread();
    return QTest::qWaitFor(
        [&] {
            return !m_Queue->synchronizerJobsExist() && !thread.isRunning() && !thread.isStartingUp()
                && thread.QThread::isFinished();
        },
        cWaitMs);
}

void TstSyncModule::workerTakesTheQueuedEvents_data()
{
    QTest::addColumn<bool>("fromOtherThread");
    // Whether the events come before the queue's first start rather than after a stop.
    QTest::addColumn<bool>("beforeTheStart");
    QTest::addRow("start in the queue's thread") << false << false;
    QTest::addRow("start asked from another thread") << true << false;
    QTest::addRow("events before the first start") << false << true;
}

void TstSyncModule::workerTakesTheQueuedEvents()
{
    QFETCH(bool, fromOtherThread);
    QFETCH(bool, beforeTheStart);
    makeQueue(!beforeTheStart);
    CSynchronizerThreadManagement *management = m_Queue->threadManagement();
    CStatusRecorder status;
    QVERIFY(m_Queue->registerIStatusInfoConsumer(&status));
    QSignalSpy runs(&management->workerThread(), &CBasicThread::threadStarted);

    // Not yet started or stopped, events wait in the queue: no run starts (a run begun before the
    // start would have nothing to stop it, and could outlive the program's end).
    if (!beforeTheStart)
        QVERIFY(management->shutDown());
    AEvent *a1 = storedEvent(C_EVENTTYPE_FILE_DELETED, m_SpaceA);
    AEvent *a2 = storedEvent(C_EVENTTYPE_FILE_RENAMED, m_SpaceA);
    AEvent *b1 = storedEvent(C_EVENTTYPE_FILE_MOVED, m_SpaceB);
    QVERIFY(a1 && a2 && b1);
    const QString ids = QStringLiteral("processDeleteFileEvent:%1 processRenameFileEvent:%2")
                            .arg(a1->getEventID())
                            .arg(a2->getEventID());
    const QString expected = QStringLiteral("processMoveFileEvent:%1 ").arg(b1->getEventID()) + ids;
    {
        // A stop refuses the run; that is no fault (the device's stop meets it with late events).
        TestSupport::LogCapture log(TestSupport::LogCapture::eThisThread);
        m_Queue->onNewEvent(a1);
        m_Queue->onNewEvent(a2);
        m_Queue->onNewEvent(b1);
        QVERIFY2(
            log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.lines(QtCriticalMsg).join(QLatin1Char('\n'))));
    }
    QCOMPARE(runs.size(), 0);
    QVERIFY(!management->startFSSynchronizer());
    QCOMPARE(runs.size(), 0);
    QVERIFY(m_Queue->synchronizerJobsExist());

    // Started (again), one run takes all three, round robin over the spaces. The queue's own
    // start takes up what waited for it; after a stop the run is asked for here.
    QStringList startReports;
    if (beforeTheStart) {
        m_Queue->startUp();
        startReports << QStringLiteral("startingUp %1 0").arg(synchronizerType())
                     << QStringLiteral("started %1 0").arg(synchronizerType());
    } else if (fromOtherThread) {
        QVERIFY(management->startUp());
        CStarterThread starter(management);
        starter.start();
        QVERIFY(starter.wait(cWaitMs));
        QVERIFY(starter.result);
    } else {
        QVERIFY(management->startUp());
        QVERIFY(management->startFSSynchronizer());
    }
    QVERIFY(waitIdle());
    QCOMPARE(runs.size(), 1);
    QCOMPARE(m_Worker->callText(), expected);
    // Every pass reported its space busy and then ready, from the worker thread.
    const QString type = synchronizerType();
    const QString a = QString::number(m_SpaceA);
    const QString b = QString::number(m_SpaceB);
    QTRY_COMPARE_WITH_TIMEOUT(status.reports(),
        startReports
            + QStringList(
                {QStringLiteral("busy %1 %2").arg(type, b), QStringLiteral("ready %1 %2").arg(type, b),
                    QStringLiteral("busy %1 %2").arg(type, a), QStringLiteral("ready %1 %2").arg(type, a),
                    QStringLiteral("busy %1 %2").arg(type, a), QStringLiteral("ready %1 %2").arg(type, a)}),
        cWaitMs);
    QVERIFY(m_Queue->unregisterIStatusInfoConsumer(&status));
}

void TstSyncModule::runEndingWithEventsLeftIsRestarted()
{
    makeQueue();
    CSynchronizerThreadManagement *management = m_Queue->threadManagement();
    QSignalSpy runs(&management->workerThread(), &CBasicThread::threadStarted);
    QVERIFY(management->shutDown());
    AEvent *first = storedEvent(C_EVENTTYPE_FILE_DELETED, m_SpaceA);
    AEvent *second = storedEvent(C_EVENTTYPE_FILE_DELETED, m_SpaceA);
    QVERIFY(first && second);
    const quint32 firstID = first->getEventID();
    const quint32 secondID = second->getEventID();
    // The first event's handler throws a program exception: that ends the run.
    m_Worker->setFault(firstID, eProgramExceptionHeld);
    m_Queue->onNewEvent(first);
    m_Queue->onNewEvent(second);
    QVERIFY(management->startUp());
    QVERIFY(management->startFSSynchronizer());

    QTRY_COMPARE_WITH_TIMEOUT(runs.size(), 2, cWaitMs);
    QVERIFY(waitIdle());
    QCOMPARE(m_Worker->callText(),
        QStringLiteral("processDeleteFileEvent:%1 processDeleteFileEvent:%2").arg(firstID).arg(secondID));
    // The failed event keeps its row and its id is forgotten: its next delivery is applied.
    QCOMPARE(eventInStatus(*m_Fixture, firstID), 1);
    QVERIFY(!m_Queue->isEventIDKnown(firstID));
}

void TstSyncModule::facadeRunsTheQueueInItsThread()
{
    CFileSystemSynchronizer *module = CFileSystemSynchronizer::instance();
    CSynchronizer &queue = module->synchronizer();
    queue.threadManagement()->worker().setDataBaseName(m_Fixture->dataBaseName());
    CStatusRecorder status;
    CEventSource source;
    CEventSink sink;
    QVERIFY(module->registerStatusInfoConsumer(&status));
    QVERIFY(module->registerEventProducer(&source));
    QVERIFY(module->registerEventConsumer(&sink));
    QVERIFY(!module->registerEventConsumer(nullptr));
    const QString type = synchronizerType();
    const QStringList started
        = {QStringLiteral("startingUp %1 0").arg(type), QStringLiteral("started %1 0").arg(type)};
    const QStringList stopped
        = {QStringLiteral("shuttingDown %1 0").arg(type), QStringLiteral("shutDown %1 0").arg(type)};

    for (int round = 0; round < 2; ++round) {
        status.clear();
        QVERIFY(module->startUp());
        QVERIFY(!module->startUp());
        QVERIFY(module->isStarted());
        QTRY_COMPARE_WITH_TIMEOUT(status.reports(), started, cWaitMs);
        QVERIFY(queue.thread() != QThread::currentThread());

        // A received space marker goes through the queue's thread to the worker, which hands the
        // activation on and removes the event's row.
        AEvent *marker = storedEvent(C_EVENTTYPE_USER_MARKER, m_SpaceA);
        QVERIFY(marker);
        const quint32 markerID = marker->getEventID();
        source.send(marker);
        QTRY_COMPARE_WITH_TIMEOUT(sink.activated().size(), round + 1, cWaitMs);
        QCOMPARE(sink.activated().last(), m_SpaceA);
        const QStringList worked = {QStringLiteral("busy %1 %2").arg(type).arg(m_SpaceA),
            QStringLiteral("ready %1 %2").arg(type).arg(m_SpaceA)};
        QTRY_COMPARE_WITH_TIMEOUT(status.reports(), started + worked, cWaitMs);
        QCOMPARE(eventInStatus(*m_Fixture, markerID), -1);

        // The stop reports before it returns, and the queue is back in this thread.
        QVERIFY(module->shutDown());
        QCOMPARE(status.reports(), started + worked + stopped);
        QVERIFY(!module->isStarted());
        QCOMPARE(queue.thread(), QThread::currentThread());
        QVERIFY(module->shutDown());
    }
    QVERIFY(module->unregisterEventConsumer(&sink));
    QVERIFY(module->unregisterEventProducer(&source));
    QVERIFY(module->unregisterStatusInfoConsumer(&status));
    queue.threadManagement()->worker().setDataBaseName(QString());
}

QTEST_GUILESS_MAIN(TstSyncModule)
#include "tst_syncmodule.moc"
