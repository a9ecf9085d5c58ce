// The supervisor's start-up and shut-down with the worker modules as they are: the order in which
// the module facades come into being, the space records it begins with, the status reports that
// make spaces ready, the space watchers that follow the watcher daemon module, the socket-API
// peers, and the orderly stop that leaves nothing running.
#include "DBAPITestSupport.h"
#include "EventsAndMessages/CFSEventControlCommand.h"
#include "IniFile/CIniFileSettings.h"
#include "QV2Interfaces/IApiHandlerRegistry.h"
#include "QV2Interfaces/IFSEventControlCommandConsumer.h"
#include "QV2Interfaces/IFSNotificationProducer.h"
#include "QV2Interfaces/IWatcherControl.h"
#include "ReaderWriter/ReaderWriter/CReaderWriterMain.h"
#include "ReaderWriter/ReaderWriter/CReaderWriterThread.h"
#include "TestSupport.h"
#include "WatchDogSupport.h"
#include "archiveManager/CArchiveManager.h"
#include "archiver/CFileSystemArchiver.h"
#include "archiver/CGenerateArchiveJob.h"
#include "core/CGUIFileEventBuffer.h"
#include "core/CGenerateEvent.h"
#include "core/CWatchDog.h"
#include "fsFilter/CFSFilter.h"
#include "fsFilter/CFileSystemFilter.h"
#include "ruleEngine/CFSRuleEngineModule.h"
#include "scanner/CFileSystemScanner.h"
#include "socketApi/CApiModule.h"
#include "spaceFacts/CFSSpaceObserver.h"
#include "spaceFacts/CSpaceController.h"
#include "synchronizer/CFileSystemSynchronizer.h"
#include "watcher/CFileSystemWatcher.h"

#include <QMutex>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

// Qt's own hook table: entry 3 is called for every QObject as it is constructed.
extern quintptr Q_CORE_EXPORT qtHookData[];

namespace {

typedef CModuleTypes M;

const int C_WAIT_MS = 60000;

// Objects constructed while the recorder is on, in construction order.
QMutex s_RecordMutex;
QList<const QObject *> s_Constructed;
std::atomic<bool> s_Recording {false};
quintptr s_PreviousHook = 0;

void recordConstruction(QObject *object)
{
    if (s_Recording.load()) {
        QMutexLocker locker(&s_RecordMutex);
        s_Constructed.append(object);
    }
    if (s_PreviousHook)
        reinterpret_cast<void (*)(QObject *)>(s_PreviousHook)(object);
}

int countFor(const QSignalSpy &spy, quint32 spaceID)
{
    int n = 0;
    for (const QList<QVariant> &args : spy)
        n += args.at(0).toUInt() == spaceID ? 1 : 0;
    return n;
}

// The daemon's notification connection as the socket API's protocol handler registers it.
class CDaemonConnection : public QObject, public IFSNotificationProducer
{
    Q_OBJECT
public:
    QObject *getIFSNotificationProducer() const override { return const_cast<CDaemonConnection *>(this); }
signals:
    void newFSNotification(CFSNotification *notification);
};

// A protocol handler's consumer of the watcher's notifications.
class CNotificationReader : public QObject, public IFSNotificationConsumer
{
    Q_OBJECT
public:
    QObject *getIFSNotificationConsumer() const override { return const_cast<CNotificationReader *>(this); }
public slots:
    void onNewFSNotification(CFSNotification *) override { }
};

// The daemon's control-command connection: keeps the commands it is sent as text.
class CDaemonCommands : public QObject, public IFSEventControlCommandConsumer
{
    Q_OBJECT
public:
    QObject *getIFSEventControlCommandConsumer() const override
    {
        return const_cast<CDaemonCommands *>(this);
    }
    QStringList commands;
public slots:
    void onControlCommand(CFSEventControlCommand *command) override
    {
        commands << command->toString();
        IGuardedEmit::deleteEvent(command);
    }
};

} // namespace

class TstWatchDogStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void startUpBuildsAndStarts();
    void modulesMakeSpacesReady();
    void daemonLinkGoesBeforeTheWatcherStood_data();
    void daemonLinkGoesBeforeTheWatcherStood();
    void watchersFollowTheDaemonModule();
    void relays();
    void peerTable();
    void registryOfTheSocketApi();
    void shutDownStopsEverything();

private:
    quint32 space(const char *name) const { return m_Ids.value(QString::fromLatin1(name)); }

    std::unique_ptr<TestSupport::TempDir> m_Dir;
    std::unique_ptr<DBAPITest::CFixture> m_Fixture;
    std::unique_ptr<CSpaceController> m_Controller;
    std::unique_ptr<CGenerateEvent> m_Generator;
    std::unique_ptr<CGUIFileEventBuffer> m_GuiBuffer;
    QHash<QString, quint32> m_Ids;
    QHash<QString, QString> m_Roots;
    std::unique_ptr<QSignalSpy> m_Ready;
    std::unique_ptr<QSignalSpy> m_Scans;
};

void TstWatchDogStartup::initTestCase()
{
    m_Dir = std::make_unique<TestSupport::TempDir>();
    QVERIFY(m_Dir->isValid());
    m_Fixture = std::make_unique<DBAPITest::CFixture>("watchdogstartup");
    QVERIFY(m_Fixture->isValid());
    CExternalSpaceController::instance()->getModel()->setDataBaseName(m_Fixture->dataBaseName());
    // The socket-API module runs for real but finds no configuration: the peers here are the
    // test's own.
    QVERIFY(QDir().mkpath(m_Dir->filePath(QStringLiteral("no-api"))));
    CApiModuleImpl::setDefaultConfigDirs({m_Dir->filePath(QStringLiteral("no-api"))});
    CApiModuleImpl::setDefaultDataBaseName(m_Fixture->dataBaseName());
    m_Controller = std::make_unique<CSpaceController>();
    QVERIFY(m_Fixture->clear());

    // watched: may change files, so it needs a watcher; viewer: may only read; paused: sync
    // status 1, so it is not among the active spaces.
    struct SRow
    {
        const char *name;
        unsigned int syncStatus;
        unsigned int rights;
    };
    const SRow rows[] = {{"watched", 0, 1 | 1024}, {"viewer", 0, 1}, {"paused", 1, 1 | 1024}};
    for (const SRow &row : rows) {
        WatchDogTest::SSpace s;
        s.name = QString::fromLatin1(row.name);
        s.globalId = QByteArray("G-") + row.name;
        s.root = m_Dir->filePath(s.name) + QLatin1Char('/');
        QVERIFY(QDir().mkpath(s.root));
        s.syncStatus = row.syncStatus;
        s.rights = row.rights;
        const quint32 id = WatchDogTest::addSpace(*m_Fixture, s);
        QVERIFY(id);
        m_Ids.insert(s.name, id);
        m_Roots.insert(s.name, s.root);
    }
    m_Controller->onInitModel();
    QCOMPARE(CExternalSpaceController::instance()->getSpaceCount(), 3);

    CIniFileSettings::instance()->setScannOnStart(2);
    m_Generator = std::make_unique<CGenerateEvent>(QStringLiteral("user actions"));
    m_GuiBuffer = std::make_unique<CGUIFileEventBuffer>();
    CWatchDog *dog = CWatchDog::instance();
    dog->setEventGenerator(m_Generator.get());
    dog->setGuiRefresher(m_GuiBuffer.get());
    // A start by hand: the spaces are scanned once they are ready.
    dog->setStartMode(1);
    m_Ready = std::make_unique<QSignalSpy>(dog, &CWatchDog::doSpaceReady);
    m_Scans = std::make_unique<QSignalSpy>(dog, &CWatchDog::doExecuteScanJob);
}

void TstWatchDogStartup::cleanupTestCase()
{
    m_Ready.reset();
    m_Scans.reset();
    if (m_Controller)
        m_Controller->finalize();
    m_Controller.reset();
    m_Fixture.reset();
}

void TstWatchDogStartup::startUpBuildsAndStarts()
{
    CWatchDog *dog = CWatchDog::instance();
    QSignalSpy started(dog, &CWatchDog::start);
    TestSupport::LogCapture log;

    s_PreviousHook = qtHookData[3];
    qtHookData[3] = reinterpret_cast<quintptr>(&recordConstruction);
    s_Recording = true;
    dog->onStartUp();
    s_Recording = false;
    qtHookData[3] = s_PreviousHook;

    // The facades come into being in their order, the filter first.
    QVERIFY(dog->getReaderWriterMain() && dog->getReaderWriterThread());
    const QList<const QObject *> expected = {CFileSystemFilter::instance(), CFileSystemScanner::instance(),
        CFileSystemArchiver::instance(), CFileSystemSynchronizer::instance(), CFSRuleEngineModule::instance(),
        CFileSystemWatcher::instance(), CFSSpaceObserver::instance(), CArchiveManager::instance(),
        CGenerateArchiveJob::instance(), dog->getReaderWriterThread(), dog->getReaderWriterMain(),
        CApiModule::instance()};
    QList<int> positions;
    {
        QMutexLocker locker(&s_RecordMutex);
        for (const QObject *object : expected)
            positions.append(s_Constructed.indexOf(object));
    }
    QVERIFY2(!positions.contains(-1), "a facade existed before the start-up");
    for (int i = 1; i < positions.size(); ++i)
        QVERIFY2(positions.at(i - 1) < positions.at(i), qPrintable(QString::number(i)));
    QCOMPARE(dog->getReaderWriterThread()->parent(), dog);
    QVERIFY(!dog->getReaderWriterMain()->parent());

    // Every known space has a record, inactive and without modules, until the modules report; only
    // the rule engine's trigger reports at once, from its start in this thread.
    QList<quint32> ids = dog->getSpaceIDs();
    std::sort(ids.begin(), ids.end());
    QList<quint32> known = m_Ids.values();
    std::sort(known.begin(), known.end());
    QCOMPARE(ids, known);
    for (quint32 id : ids) {
        CWatchDogSpace record(0);
        QVERIFY(dog->getSpaceRecord(id, record));
        QVERIFY(record.isInactive());
        QCOMPARE(record.getActiveModules(), QStringList {QStringLiteral("RuleEngineTrigger")});
        // Nobody may lock a space that was never activated.
        QCOMPARE(dog->lockSpace(M::eSpaceDeleter, id, 0), CWatchDog::eSpaceInactive);
    }
    // The active spaces are observed and have their filters; the paused one has neither.
    CFSSpaceObserver *observer = CFSSpaceObserver::instance();
    QVERIFY(observer->isObserved(space("watched")));
    QVERIFY(observer->isObserved(space("viewer")));
    QVERIFY(!observer->isObserved(space("paused")));
    QCOMPARE(CFileSystemFilter::instance()->getSpaceFilter(space("watched"))->getSpaceID(), space("watched"));
    QVERIFY(CFileSystemFilter::instance()->getSpaceFilter(space("paused"))->getSpaceID() != space("paused"));
    QCOMPARE(started.size(), 1);

    // The reader-writer main runs in its own thread and reaches its ready state there.
    CReaderWriterMain *rw = dog->getReaderWriterMain();
    QTRY_COMPARE_WITH_TIMEOUT(rw->state(), 2, C_WAIT_MS);
    QCOMPARE(rw->thread(), static_cast<QThread *>(dog->getReaderWriterThread()));

    // The supervisor hears every module that reports through the status signals.
    for (const char *name : {"Scanner", "Archiver", "Synchronizer", "RuleEngine", "RuleEngineTrigger",
             "SocketAPI", "ArchiveManager"})
        QTRY_VERIFY2_WITH_TIMEOUT(
            log.contains(QStringLiteral("Module \"%1\" is ready!").arg(QLatin1String(name))), name,
            C_WAIT_MS);
}

void TstWatchDogStartup::modulesMakeSpacesReady()
{
    CWatchDog *dog = CWatchDog::instance();
    // The modules' started reports arrive queued; the spaces that need no watcher become ready.
    QTRY_VERIFY_WITH_TIMEOUT(
        countFor(*m_Ready, space("viewer")) == 1 && countFor(*m_Ready, space("paused")) == 1, C_WAIT_MS);
    CWatchDogSpace record(0);
    QVERIFY(dog->getSpaceRecord(space("viewer"), record));
    QCOMPARE(int(record.getSpaceState()), int(CWatchDogSpace::eReady));
    QVERIFY(record.isActiveModule(QFlags<M::_ModuleType_>(CWatchDogSpace::C_LOCAL_MODULES)));
    // The watched space waits for its watcher, which comes with the watcher daemon module.
    QVERIFY(dog->getSpaceRecord(space("watched"), record));
    QVERIFY(record.isActiveModule(QFlags<M::_ModuleType_>(CWatchDogSpace::C_LOCAL_MODULES)));
    QVERIFY(!record.isActive());
    QCOMPARE(countFor(*m_Ready, space("watched")), 0);
    QVERIFY(!CFileSystemWatcher::instance()->isStarted());
    QVERIFY(!CFileSystemWatcher::instance()->hasWatcher(space("watched")));
    // A ready space may be locked now.
    QCOMPARE(dog->lockSpace(M::eScanner, space("viewer"), 0), CWatchDog::eLocked);
    QVERIFY(dog->unlock(M::eScanner, space("viewer")));

    // The scan on start covers the ready spaces whose files the user may change.
    QCOMPARE(countFor(*m_Scans, space("paused")), 1);
    QCOMPARE(countFor(*m_Scans, space("viewer")), 0);
    for (const QList<QVariant> &args : qAsConst(*m_Scans)) {
        if (args.at(0).toUInt() == space("paused")) {
            QCOMPARE(args.at(1).toString(), m_Roots.value(QStringLiteral("paused")));
            QCOMPARE(args.at(2).toString(), QStringLiteral("G-paused"));
        }
    }
}

void TstWatchDogStartup::daemonLinkGoesBeforeTheWatcherStood_data()
{
    // How the daemon's link goes while no watcher module has run yet: given up (its tries spent)
    // or lost once it stood.
    QTest::addColumn<bool>("givenUp");
    QTest::newRow("link given up") << true;
    QTest::newRow("link lost") << false;
}

void TstWatchDogStartup::daemonLinkGoesBeforeTheWatcherStood()
{
    QFETCH(bool, givenUp);
    CWatchDog *dog = CWatchDog::instance();
    CApiModule *api = CApiModule::instance();
    CFileSystemWatcher *watcher = CFileSystemWatcher::instance();
    QVERIFY(!watcher->isStarted());
    QVERIFY(!watcher->getThread()->isRunning());
    const quint32 daemonPeer = 5;
    std::thread apiThread([&] {
        api->setConfigurations({{daemonPeer, CApiModule::fsEventsDaemonIdentifier()}});
    });
    apiThread.join();
    api->reportPeerConnected(daemonPeer);
    CWatchDogPeer::TPeerState state;
    QTRY_VERIFY_WITH_TIMEOUT(
        dog->getPeerState(daemonPeer, state) && state == CWatchDogPeer::eConnected, C_WAIT_MS);

    // A lost link is opened again only with live file events: none here, so no daemon starts.
    const bool live = CIniFileSettings::instance()->useLiveFileEvents();
    CIniFileSettings::instance()->setUseLiveFileEvents(false);
    TestSupport::LogCapture log;
    if (givenUp)
        api->reportPeerAborted(daemonPeer);
    else
        api->reportPeerDisconnected(daemonPeer);
    const CWatchDogPeer::TPeerState gone = givenUp ? CWatchDogPeer::eAborted : CWatchDogPeer::eDisconnected;
    const bool reported
        = QTest::qWaitFor([&] { return dog->getPeerState(daemonPeer, state) && state == gone; }, C_WAIT_MS);
    CIniFileSettings::instance()->setUseLiveFileEvents(live);
    QVERIFY(reported);

    // There was no watcher to stop: nothing is asked of it, and no fault of its thread is logged.
    const QStringList faults = log.lines().filter(QStringLiteral("Error shutting down watcher"));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    QVERIFY(!watcher->isStarted());
    QVERIFY(!watcher->getThread()->isRunning());
    QCOMPARE(log.contains(QStringLiteral("Unable to connect to Mac FS Events Daemon.")), givenUp);
}

void TstWatchDogStartup::watchersFollowTheDaemonModule()
{
    CWatchDog *dog = CWatchDog::instance();
    CFileSystemWatcher *watcher = CFileSystemWatcher::instance();
    const int readyBefore = countFor(*m_Ready, space("viewer"));

    // The daemon's connection registers from the socket-API thread; the watcher module has
    // started in the GUI thread before the registration returns.
    CDaemonConnection connection;
    std::atomic<bool> done {false};
    bool registered = false;
    bool startedOnReturn = false;
    std::thread apiThread([&] {
        registered = dog->registerNotificationProducer(&connection);
        startedOnReturn = watcher->isStarted();
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), C_WAIT_MS);
    apiThread.join();
    QVERIFY(registered);
    QVERIFY(startedOnReturn);

    // Its started report creates the watchers of the active spaces whose files the user may change.
    const quint32 watched = space("watched");
    QTRY_VERIFY_WITH_TIMEOUT(countFor(*m_Ready, watched) == 1, C_WAIT_MS);
    QVERIFY(watcher->hasWatcher(watched));
    QVERIFY(watcher->isWatcherRunning(watched));
    QVERIFY(!watcher->hasWatcher(space("viewer")));
    QVERIFY(!watcher->hasWatcher(space("paused")));
    const QList<CWatcherSettings> settings = watcher->watcherSettings(watched);
    QCOMPARE(settings.size(), 1);
    QCOMPARE(settings.at(0),
        CWatcherSettings(watched, QByteArray("G-watched"), m_Roots.value("watched"), m_Roots.value("watched"),
            QByteArray(), 51, 0));
    QVERIFY(watcher->isFSNotificationConsumerRegistered(
        CFSRuleEngineModule::instance()->getFSNotificationConsumer(), watched));
    // The daemon module's start announces every ready space again.
    QVERIFY(countFor(*m_Ready, space("viewer")) > readyBefore);
    CWatchDogSpace record(0);
    QVERIFY(dog->getSpaceRecord(watched, record));
    QVERIFY(record.isActiveModule(M::eWatcher));
    QVERIFY(!record.isActiveModule(M::eWatcherDeamon));
    // Scanned once it was ready.
    QCOMPARE(countFor(*m_Scans, watched), 1);

    QVERIFY(dog->unregisterNotificationProducer(&connection));
}

void TstWatchDogStartup::relays()
{
    CWatchDog *dog = CWatchDog::instance();
    CReaderWriterMain *rw = dog->getReaderWriterMain();
    // The reader-writer's reports reach the core through the supervisor.
    QSignalSpy messages(dog, &CWatchDog::doTransferMessage);
    emit rw->doTransferMessage(CTransferManager::TTransferMessage(3), QStringLiteral("GV1"), 7, 1, 5);
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, C_WAIT_MS);
    QCOMPARE(messages.at(0).at(1).toString(), QStringLiteral("GV1"));
    QCOMPARE(messages.at(0).at(4).toUInt(), 5u);
    // With the GUI running, its buffer hears the reader-writer's path refreshes.
    QSignalSpy refreshed(m_GuiBuffer.get(), &CGUIFileEventBuffer::doRefreshForModel);
    emit rw->doRefreshDBPathInfo(space("viewer"), QStringLiteral("/docs/"));
    // The buffer hands its gathered refreshes on when it is flushed.
    QTRY_VERIFY_WITH_TIMEOUT((m_GuiBuffer->onProceedeUpdate(), refreshed.size() == 1), C_WAIT_MS);
    QCOMPARE(refreshed.at(0).at(0).toUInt(), space("viewer"));
    // A delayed space is taken up by the synchroniser before the core hears of it.
    CFileSystemSynchronizer *synchronizer = CFileSystemSynchronizer::instance();
    synchronizer->deactivateSpace(space("viewer"));
    QList<bool> activeWhenRelayed;
    QMetaObject::Connection c = connect(dog, &CWatchDog::doReactiveDelaySyncSpaceGUI, this,
        [&](quint32 id) { activeWhenRelayed.append(synchronizer->isSpaceActive(id)); });
    emit rw->doActivateDelayedSyncSpace(space("viewer"));
    QTRY_COMPARE_WITH_TIMEOUT(activeWhenRelayed.size(), 1, C_WAIT_MS);
    disconnect(c);
    QVERIFY(activeWhenRelayed.at(0));
}

void TstWatchDogStartup::peerTable()
{
    CWatchDog *dog = CWatchDog::instance();
    CApiModule *api = CApiModule::instance();
    const quint32 daemonPeer = 5;
    const quint32 otherPeer = 6;
    // The configurations are refreshed in the socket-API thread; the table is filled there.
    std::thread apiThread([&] {
        api->setConfigurations({{daemonPeer, CApiModule::fsEventsDaemonIdentifier()},
            {otherPeer, QStringLiteral("org.example.tool")}});
    });
    apiThread.join();
    QCOMPARE(dog->getPeerCount(), 2);
    CWatchDogPeer::TPeerState state;
    QVERIFY(dog->getPeerState(daemonPeer, state));
    QCOMPARE(int(state), int(CWatchDogPeer::eDisconnected));

    api->reportPeerConnected(daemonPeer);
    api->reportPeerConnected(otherPeer);
    QTRY_VERIFY_WITH_TIMEOUT(
        dog->getPeerState(otherPeer, state) && state == CWatchDogPeer::eConnected, C_WAIT_MS);
    QVERIFY(dog->getPeerState(daemonPeer, state));
    QCOMPARE(int(state), int(CWatchDogPeer::eConnected));
    QVERIFY(CFileSystemWatcher::instance()->isStarted());

    // The daemon's connection is lost: the watcher module stops, and with it the space watcher.
    TestSupport::LogCapture log;
    QSignalSpy reset(dog, &CWatchDog::doResetSpaces);
    api->reportPeerAborted(daemonPeer);
    QTRY_VERIFY_WITH_TIMEOUT(reset.size() == 1, C_WAIT_MS);
    QVERIFY(dog->getPeerState(daemonPeer, state));
    QCOMPARE(int(state), int(CWatchDogPeer::eAborted));
    QVERIFY(log.contains(QStringLiteral("Unable to connect to Mac FS Events Daemon.")));
    QVERIFY(!CFileSystemWatcher::instance()->isStarted());
    CWatchDogSpace record(0);
    QTRY_VERIFY_WITH_TIMEOUT(
        dog->getSpaceRecord(space("watched"), record) && !record.isActiveModule(M::eWatcher), C_WAIT_MS);

    // The daemon connects again and the watcher module runs; the space watcher the loss stopped
    // watches again and the new daemon hears its folder. A second loss stops it again.
    CDaemonConnection connection;
    CDaemonCommands commands;
    QVERIFY(dog->registerFSEventControlCommandConsumer(&commands));
    const int readyBefore = countFor(*m_Ready, space("viewer"));
    QVERIFY(dog->registerNotificationProducer(&connection));
    QVERIFY(CFileSystemWatcher::instance()->isStarted());
    QTRY_VERIFY_WITH_TIMEOUT(countFor(*m_Ready, space("viewer")) > readyBefore, C_WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(CFileSystemWatcher::instance()->isWatcherRunning(space("watched")), C_WAIT_MS);
    const QString addWatched
        = QStringLiteral("AddWatcher %1 %2").arg(space("watched")).arg(m_Roots.value("watched"));
    QTRY_COMPARE_WITH_TIMEOUT(commands.commands.count(addWatched), 1, C_WAIT_MS);
    // The connection registering again while the module runs is a channel set up again.
    QVERIFY(dog->registerNotificationProducer(&connection));
    QTRY_COMPARE_WITH_TIMEOUT(commands.commands.count(addWatched), 2, C_WAIT_MS);
    QVERIFY(dog->unregisterFSEventControlCommandConsumer(&commands));
    api->reportPeerConnected(daemonPeer);
    api->reportPeerAborted(daemonPeer);
    QTRY_VERIFY_WITH_TIMEOUT(!CFileSystemWatcher::instance()->isStarted(), C_WAIT_MS);
    QVERIFY(dog->unregisterNotificationProducer(&connection));
}

void TstWatchDogStartup::registryOfTheSocketApi()
{
    // The socket API reaches the registry through the interface the supervisor hands in.
    IApiHandlerRegistry *registry = IApiHandlerRegistry::current();
    QCOMPARE(registry, static_cast<IApiHandlerRegistry *>(CWatchDog::instance()));
    QCOMPARE(IWatcherControl::current(), static_cast<IWatcherControl *>(CWatchDog::instance()));
    CFileSystemWatcher *watcher = CFileSystemWatcher::instance();
    QVERIFY(!registry->registerUserEventConsumer(nullptr));
    QVERIFY(!registry->unregisterUserEventConsumer(nullptr));
    // A notification consumer is served for every space, from the socket-API thread.
    CNotificationReader reader;
    bool registered = false;
    std::thread apiThread([&] { registered = registry->registerNotificationConsumer(&reader); });
    apiThread.join();
    QVERIFY(registered);
    for (quint32 id : qAsConst(m_Ids))
        QVERIFY(watcher->isFSNotificationConsumerRegistered(&reader, id));
    QVERIFY(registry->unregisterNotificationConsumer(&reader));
    for (quint32 id : qAsConst(m_Ids))
        QVERIFY(!watcher->isFSNotificationConsumerRegistered(&reader, id));
}

void TstWatchDogStartup::shutDownStopsEverything()
{
    CWatchDog *dog = CWatchDog::instance();
    CFileSystemWatcher *watcher = CFileSystemWatcher::instance();
    // A watcher that runs at the end (the daemon module's stop only stopped it): the shut-down
    // removes it.
    QVERIFY(watcher->hasWatcher(space("watched")));
    QVERIFY(watcher->startUpWatcher(space("watched")));
    QTRY_VERIFY_WITH_TIMEOUT(watcher->isWatcherRunning(space("watched")), C_WAIT_MS);
    QThread *rwThread = dog->getReaderWriterThread();
    CReaderWriterMain *rw = dog->getReaderWriterMain();

    // A daemon channel of the socket-API thread registers while this thread does not take
    // events and then stops: the stop releases it (the socket-API thread must end its channels
    // while this thread waits for it), and no watcher module starts after the stop.
    CDaemonConnection lateConnection;
    std::atomic<bool> lateDone {false};
    std::thread apiThread([&] {
        dog->registerNotificationProducer(&lateConnection);
        lateDone = true;
    });

    // Reports queued just before the stop, delivered while it waits: the daemon's channel came up
    // and a watcher started. They start no watcher again.
    const quint32 watched = space("watched");
    QMetaObject::invokeMethod(
        dog, [dog]() { dog->onStarted(CModuleTypes::eWatcherDeamon, 0); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        dog, [dog, watched]() { dog->onStarted(CModuleTypes::eWatcher, watched); }, Qt::QueuedConnection);

    TestSupport::LogCapture log;
    QSignalSpy ended(dog, &CWatchDog::end);
    QSignalSpy endedRW(dog, &CWatchDog::endRW);
    dog->onShutdown();
    QTRY_VERIFY_WITH_TIMEOUT(lateDone.load(), C_WAIT_MS);
    apiThread.join();
    QVERIFY(!watcher->isStarted());
    dog->unregisterNotificationProducer(&lateConnection);
    // After the stop a registration is refused at once.
    QVERIFY(!dog->registerNotificationProducer(&lateConnection));
    QVERIFY(!watcher->isStarted());

    QCOMPARE(ended.size(), 1);
    QCOMPARE(endedRW.size(), 1);
    for (quint32 id : m_Ids)
        QVERIFY(!watcher->hasWatcher(id));
    QVERIFY(!CFileSystemScanner::instance()->isStarted());
    QVERIFY(!CFileSystemArchiver::instance()->isStarted());
    QVERIFY(!CFileSystemSynchronizer::instance()->isStarted());
    QVERIFY(!CArchiveManager::instance()->isStarted());
    QVERIFY(!CApiModule::instance()->isStarted());
    // The reader-writer has ended and its thread is gone; its main is back in this thread.
    QCOMPARE(rw->state(), 3);
    QVERIFY(rwThread->isFinished());
    QCOMPARE(rw->thread(), QThread::currentThread());
    // Both tables are empty; the peer still connected is named once.
    QVERIFY(dog->getSpaceIDs().isEmpty());
    QCOMPARE(dog->getPeerCount(), 0);
    QCOMPARE(log.lines().filter(QStringLiteral(" is active.")).size(), 1);
    QVERIFY(log.contains(QStringLiteral("peer 6  is active."))
        || log.contains(QStringLiteral("peer 6 is active.")));
    QVERIFY(!log.contains(QStringLiteral("still up at shutdown")));
}

QTEST_GUILESS_MAIN(TstWatchDogStartup)
#include "tst_watchdogstartup.moc"
