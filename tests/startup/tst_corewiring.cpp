// The core's wiring, seen from its ends: a question to the GUI is answered when the emit returns,
// a user action reaches the core and comes back to the GUI, the supervisor's reports reach the core
// and the GUI in their order, a re-sent user event is handled only after the emitter returned, and
// without the GUI none of the GUI's connections exists while the others still work.
//
// The supervisor's modules are not started here: the start-up call the core queues is taken back,
// so that each core of this run meets the same idle supervisor.
#include "DBAPITestSupport.h"
#include "EventsAndMessages/CEventUserJoined.h"
#include "IniFile/CIniFileSettings.h"
#include "QV2DataModules/CFileModelController.h"
#include "QV2DataModules/CHistoryModelController.h"
#include "QV2DataModules/CUserModelController.h"
#include "QV2DataModules/CVersionModelController.h"
#include "QV2Interfaces/CSwitchBoard.h"
#include "ReaderWriter/ReaderWriter/CNetworkState.h"
#include "TestSupport.h"
#include "app/CCoreWiring.h"
#include "app/CMainController.h"
#include "core/CCore.h"
#include "core/CWatchDog.h"
#include "spaceFacts/CSpaceController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// The controllers a core takes over, and the two it leaves to its creator.
struct SCoreUnderTest
{
    std::unique_ptr<CVersionModelController> versions = std::make_unique<CVersionModelController>();
    std::unique_ptr<CHistoryModelController> history = std::make_unique<CHistoryModelController>();
    CSpaceController *spaces = nullptr;
    CFileModelController *files = nullptr;
    CCore *core = nullptr;

    ~SCoreUnderTest() { delete core; }
};

// A core as the start-up makes it, or the assertion text that stopped its construction.
QString makeCore(SCoreUnderTest &t)
{
    t.spaces = new CSpaceController();
    t.spaces->onInitModel();
    t.files = new CFileModelController();
    t.files->onInitModel();
    CUserModelController *users = new CUserModelController();
    users->onInitModel();
    const std::unique_ptr<CException> failure = TestSupport::thrown([&] {
        t.core
            = CCoreWiring::makeCore(nullptr, 1, t.files, t.spaces, users, t.versions.get(), t.history.get());
    });
    // Taken back: this test looks at the wiring, not at the modules.
    QCoreApplication::removePostedEvents(CWatchDog::instance(), QEvent::MetaCall);
    return failure ? QString::fromUtf8(failure->what()) : QString();
}

void setStartGUI(bool on)
{
    QSettings settings(CIniFileSettings::instance()->fileName(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("general/startGUI"), on);
    settings.sync();
}

// Presses `press` in the next modal message box once the event loop runs; notes its title.
void pressInNextBox(QString *title, QMessageBox::StandardButton press)
{
    QTimer::singleShot(0, [title, press] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        *title = box->windowTitle();
        if (QAbstractButton *button = box->button(press))
            button->click();
        else
            box->reject();
    });
}

} // namespace

class TstCoreWiring : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void questionToGuiIsAnsweredWhenEmitReturns();
    void userActionReachesCoreAndComesBack();
    void supervisorReportsReachCoreThenGui();
    void historyEventReachesCore();
    void activationReachesSupervisorBeforeGui();
    void resentUserEventIsHandledLater();
    void withoutGuiNoGuiConnections();

private:
    std::unique_ptr<DBAPITest::CFixture> m_Fixture;
    std::unique_ptr<TestSupport::TempDir> m_Dir;
    std::unique_ptr<SCoreUnderTest> m_Gui;
};

void TstCoreWiring::initTestCase()
{
    m_Fixture = std::make_unique<DBAPITest::CFixture>("corewiring");
    QVERIFY(m_Fixture->isValid());
    QVERIFY(m_Fixture->clear());
    // The settings of this run stay private to it: the fixture's home is shared.
    m_Dir = std::make_unique<TestSupport::TempDir>();
    QVERIFY(m_Dir->isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_Dir->filePath(QStringLiteral("config"))));
    QVERIFY(CIniFileSettings::instance()->fileName().startsWith(m_Dir->path()));
    CIniFileSettings::instance()->setOnlineState(true);
    CExternalSpaceController::instance()->getModel()->setDataBaseName(m_Fixture->dataBaseName());

    m_Gui = std::make_unique<SCoreUnderTest>();
    const QString failure = makeCore(*m_Gui);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(CCoreWiring::mainController(m_Gui->core));
}

void TstCoreWiring::cleanupTestCase()
{
    m_Gui.reset();
    m_Fixture.reset();
}

void TstCoreWiring::questionToGuiIsAnsweredWhenEmitReturns()
{
    QString title;
    pressInNextBox(&title, QMessageBox::Cancel);
    const int answer = emit m_Gui->core->doShowMessageBox(
        QStringLiteral("Frage"), QStringLiteral("Weiter?"), 1, QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(answer, int(QMessageBox::Cancel));
    QCOMPARE(title, QStringLiteral("Frage"));
}

void TstCoreWiring::userActionReachesCoreAndComesBack()
{
    // The main window's "new space": the core checks the online state and opens the wizard.
    QSignalSpy wizard(m_Gui->core, SIGNAL(doOpenSpaceWizard()));
    emit CCoreWiring::mainController(m_Gui->core)->doSpaceCreating();
    QCOMPARE(wizard.count(), 1);
}

void TstCoreWiring::supervisorReportsReachCoreThenGui()
{
    CMainController *mc = CCoreWiring::mainController(m_Gui->core);
    QStringList order;
    connect(m_Gui->core, &CCore::doTransferCounts, this,
        [&order](quint32 up, quint32 down) { order << QStringLiteral("core %1 %2").arg(up).arg(down); });
    connect(mc, &CMainController::doRWTransferCounts, this,
        [&order](quint32 up, quint32 down) { order << QStringLiteral("gui rw %1 %2").arg(up).arg(down); });
    connect(mc, &CMainController::doTransferCounts, this,
        [&order](quint32 up, quint32 down) { order << QStringLiteral("gui %1 %2").arg(up).arg(down); });
    QSignalSpy update(m_Gui->core, SIGNAL(doUpdateAvailable()));

    emit CWatchDog::instance()->doTransferCounts(2, 3);
    emit CWatchDog::instance()->doUpdateAvailable();

    // The core's relay (and its own relay on to the GUI) first, then the supervisor's to the GUI.
    QCOMPARE(order,
        QStringList({QStringLiteral("gui rw 2 3"), QStringLiteral("core 2 3"), QStringLiteral("gui 2 3")}));
    QCOMPARE(update.count(), 1);
    disconnect(m_Gui->core, &CCore::doTransferCounts, this, nullptr);
    disconnect(mc, nullptr, this, nullptr);
}

void TstCoreWiring::historyEventReachesCore()
{
    // Its one receiver releases the one hold.
    QPointer<CEventUserJoined> event = new CEventUserJoined();
    emit CWatchDog::instance()->doNewHistoryEvent(event.data());
    QVERIFY(event.isNull());
}

void TstCoreWiring::activationReachesSupervisorBeforeGui()
{
    // A space the supervisor did not know yet: it starts polling it and looks for its root folder,
    // then the main window shows the space.
    const quint32 unknown = 77;
    QSignalSpy polling(CWatchDog::instance(), SIGNAL(doNewSpaceForPolling(quint32)));
    TestSupport::LogCapture log({QtWarningMsg, QtCriticalMsg, QtFatalMsg});
    emit m_Gui->core->doActivateSpace(unknown);

    QCOMPARE(polling.count(), 1);
    const QString text = log.text();
    const int supervisor = text.indexOf(QStringLiteral("Could not get root for Space"));
    const int gui = text.indexOf(QStringLiteral("space view not available yet: 77"));
    QVERIFY2(supervisor >= 0 && gui >= 0, qPrintable(text));
    QVERIFY(supervisor < gui);
}

void TstCoreWiring::resentUserEventIsHandledLater()
{
    QPointer<CEventUserJoined> event = new CEventUserJoined();
    emit m_Gui->core->doResentNewDownloadUserEvent(event.data(), 1);
    QVERIFY(!event.isNull());
    QTRY_VERIFY_WITH_TIMEOUT(event.isNull(), 30000);
}

void TstCoreWiring::withoutGuiNoGuiConnections()
{
    CCore *guiCore = m_Gui->core;
    // A connection that exists can be cut once; one that does not, never.
    QVERIFY(
        QObject::disconnect(CNetworkState::instance(), SIGNAL(doSyncStateChanged(CNetworkState::ESyncState)),
            guiCore, SLOT(onSyncStateChanged(CNetworkState::ESyncState))));
    QVERIFY(QObject::disconnect(
        CSwitchBoard::instance(), SIGNAL(doSyncNow(bool)), guiCore, SLOT(onSyncNow(bool))));
    QVERIFY(QObject::disconnect(CSwitchBoard::instance(), SIGNAL(doGetNewBalancedRegServerURL()), guiCore,
        SLOT(onGetNewBalancedRegServerURL())));
    m_Gui.reset();

    setStartGUI(false);
    QVERIFY(!CIniFileSettings::instance()->startGUI());
    SCoreUnderTest plain;
    const QString failure = makeCore(plain);
    setStartGUI(true);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(!CCoreWiring::mainController(plain.core));

    // No question reaches a GUI: nobody answers.
    QCOMPARE(emit plain.core->doShowMessageBox(
                 QStringLiteral("Frage"), QStringLiteral("Weiter?"), 1, QMessageBox::Ok),
        0);
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(
        !QObject::disconnect(CNetworkState::instance(), SIGNAL(doSyncStateChanged(CNetworkState::ESyncState)),
            plain.core, SLOT(onSyncStateChanged(CNetworkState::ESyncState))));
    QVERIFY(!QObject::disconnect(
        CSwitchBoard::instance(), SIGNAL(doSyncNow(bool)), plain.core, SLOT(onSyncNow(bool))));

    // The supervisor's relays and the balanced-server request still reach the core.
    QSignalSpy counts(plain.core, SIGNAL(doTransferCounts(quint32, quint32)));
    emit CWatchDog::instance()->doTransferCounts(4, 5);
    QCOMPARE(counts.count(), 1);
    QPointer<CEventUserJoined> event = new CEventUserJoined();
    emit CWatchDog::instance()->doNewEventForHistory(event.data());
    QVERIFY(event.isNull());
    QVERIFY(QObject::disconnect(CSwitchBoard::instance(), SIGNAL(doGetNewBalancedRegServerURL()), plain.core,
        SLOT(onGetNewBalancedRegServerURL())));
}

QTEST_MAIN(TstCoreWiring)
#include "tst_corewiring.moc"
