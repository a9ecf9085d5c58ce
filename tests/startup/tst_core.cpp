// The core's life: creating it queues the supervisor's start-up, which runs on the next pass of the
// event loop and so before the start-up event that starts the file core; the file core's start
// asks the space model for its ignored spaces, re-sends the message count and starts the
// registration-server threads only while online; quitting shuts the supervisor down and then
// queues the application's quit; the teardown releases what the core owns.
#include "DBAPITestSupport.h"
#include "QV2DataModules/CFileModelController.h"
#include "app/CMainController.h"
#include "QV2DataModules/CHistoryModel.h"
#include "QV2DataModules/CHistoryModelController.h"
#include "QV2DataModules/CSpaceController.h"
#include "QV2DataModules/CUserModelController.h"
#include "QV2DataModules/CVersionModelController.h"
#include "IniFile/CIniFileSettings.h"
#include "TestSupport.h"
#include "WatchDogSupport.h"
#include "core/CCore.h"
#include "core/CRegServerThreads.h"
#include "core/CWatchDog.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// The start-up's own event type, posted with low priority once the start-up has returned.
const QEvent::Type C_START_UP_EVENT = QEvent::Type(5757);

// Stands in for the start-up object's event handler: on the start-up event it starts the file
// core, noting how often the supervisor had started by then.
class CStartUpEventReceiver : public QObject
{
public:
    CStartUpEventReceiver(CCore *core, const QSignalSpy *supervisorStarts)
        : m_Core(core)
        , m_SupervisorStarts(supervisorStarts)
    {
    }

    bool handled = false;
    int supervisorStartsSeen = -1;
    bool fileCoreResult = false;

protected:
    bool event(QEvent *event) override
    {
        if (event->type() != C_START_UP_EVENT)
            return QObject::event(event);
        handled = true;
        supervisorStartsSeen = m_SupervisorStarts->count();
        fileCoreResult = m_Core->startFileCore();
        return true;
    }

private:
    CCore *m_Core;
    const QSignalSpy *m_SupervisorStarts;
};

} // namespace

class TstCore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    // In this order: one core for the whole run, as in the program.
    void creationQueuesSupervisorStartUp();
    void startUpEventStartsFileCore();
    void fileCoreStartsRelayOnlyWhenOnline();
    void quitShutsDownSupervisorThenQueuesApplicationQuit();
    void teardownReleasesWhatTheCoreOwns();

private:
    std::unique_ptr<TestSupport::TempDir> m_Dir;
    std::unique_ptr<DBAPITest::CFixture> m_Fixture;
    quint32 m_ActiveSpace = 0;
    quint32 m_UnsyncedSpace = 0;

    QPointer<CSpaceController> m_SpaceController;
    QPointer<CFileModelController> m_FileModelController;
    QPointer<CUserModelController> m_UserModelController;
    std::unique_ptr<CVersionModelController> m_VersionModelController;
    std::unique_ptr<CHistoryModelController> m_HistoryModelController;
    CCore *m_Core = nullptr;
    std::unique_ptr<QSignalSpy> m_SupervisorStarts;
};

void TstCore::initTestCase()
{
    m_Fixture = std::make_unique<DBAPITest::CFixture>("core");
    QVERIFY(m_Fixture->isValid());
    QVERIFY(m_Fixture->clear());

    // The settings of this run stay private to it: the fixture's home is shared.
    m_Dir = std::make_unique<TestSupport::TempDir>();
    QVERIFY(m_Dir->isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_Dir->filePath(QStringLiteral("config"))));
    QVERIFY(CIniFileSettings::instance()->fileName().startsWith(m_Dir->path()));
    CIniFileSettings::instance()->setOnlineState(false);
    QVERIFY(CIniFileSettings::instance()->startGUI());

    CExternalSpaceController::instance()->getModel()->setDataBaseName(m_Fixture->dataBaseName());
    WatchDogTest::SSpace space;
    space.name = QStringLiteral("active");
    space.globalId = "GACTIVE";
    space.root = m_Dir->filePath(QStringLiteral("active/"));
    QVERIFY(QDir().mkpath(space.root));
    m_ActiveSpace = WatchDogTest::addSpace(*m_Fixture, space);
    space.name = QStringLiteral("unsynced");
    space.globalId = "GUNSYNCED";
    space.root = m_Dir->filePath(QStringLiteral("unsynced/"));
    space.syncStatus = 1;
    m_UnsyncedSpace = WatchDogTest::addSpace(*m_Fixture, space);
    QVERIFY(m_ActiveSpace && m_UnsyncedSpace);
}

void TstCore::cleanupTestCase()
{
    delete m_Core;
    m_Core = nullptr;
    m_HistoryModelController.reset();
    m_VersionModelController.reset();
    m_Fixture.reset();
}

void TstCore::creationQueuesSupervisorStartUp()
{
    // The core takes over the space, file and user model controllers.
    m_SpaceController = new CSpaceController();
    m_SpaceController->onInitModel();
    QCOMPARE(CExternalSpaceController::instance()->getSpaceCount(), 2);
    m_FileModelController = new CFileModelController();
    m_FileModelController->onInitModel();
    m_UserModelController = new CUserModelController();
    m_UserModelController->onInitModel();
    m_VersionModelController = std::make_unique<CVersionModelController>();
    m_HistoryModelController = std::make_unique<CHistoryModelController>();
    m_HistoryModelController->setActualProxy(CHistoryModelController::eProxyError);

    m_SupervisorStarts = std::make_unique<QSignalSpy>(CWatchDog::instance(), SIGNAL(start()));
    const std::unique_ptr<CException> failure = TestSupport::thrown([this] {
        m_Core = new CCore(nullptr, 1, m_FileModelController, m_SpaceController, m_UserModelController,
            m_VersionModelController.get(), m_HistoryModelController.get());
    });
    QVERIFY2(!failure, failure ? failure->what() : "");

    // Queued: nothing of the supervisor's start-up has run while the start-up goes on.
    QCOMPARE(m_SupervisorStarts->count(), 0);
    QVERIFY(m_Core->getMainController());
    QCOMPARE(m_HistoryModelController->getActualProxy(), CHistoryModelController::eProxyAll);
    QVERIFY(m_Core->historyFactory().isActiveSpace(m_ActiveSpace));
    QVERIFY(!m_Core->historyFactory().isActiveSpace(m_UnsyncedSpace));
    CRegServerThreads *relay = m_Core->findChild<CRegServerThreads *>();
    QVERIFY(relay);
    QVERIFY(!relay->isRunning());
}

void TstCore::startUpEventStartsFileCore()
{
    QVERIFY(m_Core);
    QSignalSpy ignoredSpaces(m_SpaceController.data(), SIGNAL(doGetIgnoredSpaces()));
    QSignalSpy messageCount(m_HistoryModelController->getModel(), SIGNAL(doMessageCountChanged(quint32)));

    // As the program entry does once the start-up has returned.
    CStartUpEventReceiver startUp(m_Core, m_SupervisorStarts.get());
    QCoreApplication::postEvent(&startUp, new QEvent(C_START_UP_EVENT), Qt::LowEventPriority);
    QTRY_VERIFY_WITH_TIMEOUT(startUp.handled, 60000);

    QCOMPARE(startUp.supervisorStartsSeen, 1);
    QVERIFY(startUp.fileCoreResult);
    QCOMPARE(ignoredSpaces.count(), 1);
    QCOMPARE(messageCount.count(), 1);
    // Offline: the registration-server threads stay stopped.
    QVERIFY(!m_Core->findChild<CRegServerThreads *>()->isRunning());
}

void TstCore::fileCoreStartsRelayOnlyWhenOnline()
{
    QVERIFY(m_Core);
    CRegServerThreads *relay = m_Core->findChild<CRegServerThreads *>();
    CIniFileSettings::instance()->setOnlineState(true);
    QVERIFY(m_Core->startFileCore());
    CIniFileSettings::instance()->setOnlineState(false);
    QVERIFY(relay->isRunning());

    m_Core->stopApplication();
    QVERIFY(!relay->isRunning());
}

void TstCore::quitShutsDownSupervisorThenQueuesApplicationQuit()
{
    QVERIFY(m_Core);
    QSignalSpy coreEnd(m_Core, SIGNAL(doEnd()));
    QSignalSpy supervisorEnd(CWatchDog::instance(), SIGNAL(end()));
    int supervisorEndsAtQuit = -1;
    connect(qApp, &QCoreApplication::aboutToQuit, this,
        [&supervisorEndsAtQuit, &supervisorEnd] { supervisorEndsAtQuit = supervisorEnd.count(); });

    QVERIFY(QMetaObject::invokeMethod(m_Core, "quit"));
    // The modules are told to stop at once, the application only on the next pass of its loop.
    QCOMPARE(coreEnd.count(), 1);
    QCOMPARE(supervisorEnd.count(), 1);
    QCOMPARE(supervisorEndsAtQuit, -1);

    // Bounded: a quit that never comes ends the loop with another code.
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
    guard.start(60000);
    QCOMPARE(QApplication::exec(), 0);
    QCOMPARE(supervisorEndsAtQuit, 1);
}

void TstCore::teardownReleasesWhatTheCoreOwns()
{
    QVERIFY(m_Core);
    QPointer<CMainController> mainController = m_Core->getMainController();
    QPointer<CRegServerThreads> relay = m_Core->findChild<CRegServerThreads *>();
    QVERIFY(mainController && relay);

    m_Core->stopApplication();
    delete m_Core;
    m_Core = nullptr;

    QVERIFY(!m_SpaceController);
    QVERIFY(!m_FileModelController);
    QVERIFY(!m_UserModelController);
    QVERIFY(!mainController);
    QVERIFY(!relay);
    // The version and history model controllers are the start-up's to delete (here the test's:
    // a second deletion would crash its clean-up).
}

QTEST_MAIN(TstCore)
#include "tst_core.moc"
