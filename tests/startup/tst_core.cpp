// The core's life: creating it queues the supervisor's start-up, which runs on the next pass of the
// event loop and so before the start-up event that starts the file core; the file core's start
// asks the space model for its ignored spaces, re-sends the message count and starts the
// registration-server threads only while online; quitting shuts the supervisor down and then
// queues the application's quit; the teardown releases what the core owns.
#include "DBAPITestSupport.h"
#include "EventsAndMessages/CEventUserJoined.h"
#include "IniFile/CIniFileSettings.h"
#include "QV2DataModules/CFileModelController.h"
#include "QV2DataModules/CHistoryModel.h"
#include "QV2DataModules/CHistoryModelController.h"
#include "QV2DataModules/CUserModelController.h"
#include "QV2DataModules/CVersionModelController.h"
#include "TestSupport.h"
#include "WatchDogSupport.h"
#include "app/CCoreWiring.h"
#include "app/CMainController.h"
#include "core/CCore.h"
#include "core/CRegServerThreads.h"
#include "core/CWatchDog.h"
#include "spaceFacts/CSpaceController.h"

#include <QCoreApplication>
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
    void joinedMemberIsRecorded();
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

    // The settings of this run stay private to it: the fixture gives each test process a home of
    // its own, its settings' outside services at a closed port.
    m_Dir = std::make_unique<TestSupport::TempDir>();
    QVERIFY(m_Dir->isValid());
    const QString sharedSettings = TestDatabase::fixtureServer().home + QStringLiteral("/.config/");
    QVERIFY(!CIniFileSettings::instance()->fileName().startsWith(sharedSettings));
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
    // As a space is created: no owner yet.
    QVERIFY(m_Fixture->exec(QStringLiteral("UPDATE tbl_space SET SpaceOwner = 0")));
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
    m_HistoryModelController->setActualProxy(CHistoryModelController::PROXY_ERROR);

    m_SupervisorStarts = std::make_unique<QSignalSpy>(CWatchDog::instance(), SIGNAL(start()));
    const std::unique_ptr<CException> failure = TestSupport::thrown([this] {
        m_Core = CCoreWiring::makeCore(nullptr, 1, m_FileModelController, m_SpaceController,
            m_UserModelController, m_VersionModelController.get(), m_HistoryModelController.get());
    });
    QVERIFY2(!failure, failure ? failure->what() : "");

    // Queued: nothing of the supervisor's start-up has run while the start-up goes on.
    QCOMPARE(m_SupervisorStarts->count(), 0);
    QVERIFY(CCoreWiring::mainController(m_Core));
    QCOMPARE(m_HistoryModelController->getActualProxy(), CHistoryModelController::PROXY_ALL);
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

void TstCore::joinedMemberIsRecorded()
{
    QVERIFY(m_Core);
    QCOMPARE(m_Core->dataBase(), m_Core->dataBase());

    // Events are released, never destroyed while held.
    const std::unique_ptr<CEventUserJoined, IGuardedEmit::Releaser> event(new CEventUserJoined());
    CEventUserJoined &join = *event;
    join.setSpaceID(m_ActiveSpace);
    join.setUserName(QStringLiteral("anna"));
    join.setRegServerName(QStringLiteral("reg"));
    join.setRegServerUserID(7);
    join.setGlobalUserID(QStringLiteral("USER-ANNA"));
    join.setRegServerDeviceID(9);
    join.setDeviceName(QStringLiteral("laptop"));
    join.setGlobalCreatorID(QStringLiteral("DEVICE-ANNA"));
    join.setLastName(QStringLiteral("Berg"));
    join.setFirstName(QStringLiteral("Anna"));
    join.setRegistrationEMail(QStringLiteral("anna@example.org"));
    join.setUserType(CRightMap::ERightFlags(QFlag(1 | 1024)));

    // Twice: a member and its device are recorded once.
    for (int round = 0; round < 2; ++round) {
        bool recorded = false;
        const std::unique_ptr<CException> failure
            = TestSupport::thrown([&] { recorded = m_Core->addMemberToSpace(&join); });
        QVERIFY2(!failure, failure ? failure->what() : "");
        QVERIFY(recorded);
    }
    const QString member
        = QStringLiteral("(SELECT ID FROM tbl_user WHERE SpaceID = %1 AND UserName = 'anna')")
              .arg(m_ActiveSpace);
    QCOMPARE(m_Fixture->rows(QStringLiteral("SELECT RegServerName, RegServerUserID, GlobalID, UserType, "
                                            "UserStatus FROM tbl_user WHERE ID = %1")
                                 .arg(member)),
        QStringList({QStringLiteral("reg|7|USER-ANNA|1025|0")}));
    QCOMPARE(m_Fixture->rows(QStringLiteral(
                 "SELECT DeviceName, RegServerDeviceID, GlobalID FROM tbl_device WHERE UserID = %1")
                                 .arg(member)),
        QStringList({QStringLiteral("laptop|9|DEVICE-ANNA")}));
    QCOMPARE(m_Fixture->rows(QStringLiteral("SELECT Type, Name, Value FROM tbl_usermeta WHERE UserID = %1 "
                                            "ORDER BY Name")
                                 .arg(member)),
        QStringList({QStringLiteral("QV_USERPROFILE|Email|anna@example.org"),
            QStringLiteral("QV_USERPROFILE|Firstname|Anna"),
            QStringLiteral("QV_USERPROFILE|Lastname|Berg")}));

    // The local user's rights follow the event's user type.
    join.setUserType(CRightMap::ERightFlags(QFlag(1)));
    QVERIFY(QMetaObject::invokeMethod(m_Core, "onUpdateUserInSpaceModel", Q_ARG(CEventUserJoined *, &join)));
    QCOMPARE(
        m_Fixture->rows(QStringLiteral("SELECT COUNT(*) FROM tbl_space WHERE ID = %1 AND SpaceOwner = %2")
                            .arg(m_ActiveSpace)
                            .arg(member)),
        QStringList({QStringLiteral("1")}));
    QFlags<CRightMap::ERightFlag> rights;
    QVERIFY(CExternalSpaceController::instance()->getLocalUserRights(m_ActiveSpace, rights));
    QCOMPARE(int(rights), 1);
}

void TstCore::quitShutsDownSupervisorThenQueuesApplicationQuit()
{
    QVERIFY(m_Core);
    QSignalSpy coreEnd(m_Core, SIGNAL(doEnd()));
    QSignalSpy supervisorEnd(CWatchDog::instance(), SIGNAL(end()));
    int supervisorEndsAtQuit = -1;
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
        [&supervisorEndsAtQuit, &supervisorEnd] { supervisorEndsAtQuit = supervisorEnd.count(); });

    QVERIFY(QMetaObject::invokeMethod(m_Core, "quit"));
    // The modules are told to stop at once, the application only on the next pass of its loop.
    QCOMPARE(coreEnd.count(), 1);
    QCOMPARE(supervisorEnd.count(), 1);
    QCOMPARE(supervisorEndsAtQuit, -1);

    // Bounded: a quit that never comes ends the loop with another code.
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, QCoreApplication::instance(), [] { QCoreApplication::exit(99); });
    guard.start(60000);
    QCOMPARE(QCoreApplication::exec(), 0);
    QCOMPARE(supervisorEndsAtQuit, 1);
}

void TstCore::teardownReleasesWhatTheCoreOwns()
{
    QVERIFY(m_Core);
    QPointer<CMainController> mainController = CCoreWiring::mainController(m_Core);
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
