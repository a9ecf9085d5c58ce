// The registration wizard with the program's registration client over real HTTP against the fake
// registration server: a new account from the first page to the last, and a Cancel pressed while
// the account request waits for its answer in the client's nested event loop.

#include "RegScriptSupport.h"
#include "RegServerSupport.h"
#include "RegWizardSupport.h"
#include "TestSupport.h"

#include "IniFile/CGlobalData.h"
#include "RegistrationWizard/CRegController.h"
#include "RegistrationWizard/RegWizard.h"
#include "gui/dialogs/CModalPrompt.h"

#include <QtTest>

using namespace RegWizardTest;

namespace {

QByteArray accountInner(int status)
{
    return "<status>" + QByteArray::number(status) + "</status><userid>815</userid><deviceid>4711</deviceid>";
}

} // namespace

class TstRegWizardRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestSupport::keepOtherThreadsOutOfTestLog();
        QVERIFY(RegTest::prepareProcess(m_Dir.path(), 3000));
        QVERIFY(m_Server.start());
        RegTest::setSetting(
            QStringLiteral("security/regServerMasterKey"), m_Server.serverKey().publicBlock());
        RegTest::pointClientsAt(m_Server);
        // The banner media come from the same test server: nothing leaves this machine.
        RegTest::setSetting(QStringLiteral("communication/mediaServer"), m_Server.host());
        m_Server.setPingResult(0);
        m_Server.setDepotDocument(RegScript::depotDocument().toUtf8());
        // The program's own client.
        clearClients();
    }

    void init()
    {
        RegScript::clearAccount();
        m_Server.clearRequests();
        m_Modal = SModalRecord();
        m_Modal.install();
    }

    void cleanup() { CModalPrompt::clearAnswerers(); }

    void newAccountToTheEnd()
    {
        // The server's own answers: the confirmation e-mail goes out and is confirmed.
        m_Server.setCommandAnswer(QStringLiteral("register"), accountInner(0));
        auto wizard = startedWizard();
        QVERIFY(reachActivation(*wizard));
        QVERIFY(pressNext(*wizard));
        QCOMPARE(wizard->currentId(), int(RegWizard::eConclusionPage));
        QVERIFY(pressNext(*wizard));
        QCOMPARE(wizard->result(), 1);
        QVERIFY(wizard->m_StartAfterRegistration);
        QStringList commands;
        for (const CFakeRegServer::SRequest &request : m_Server.requests()) {
            if (!request.command.isEmpty())
                commands << request.command;
        }
        QVERIFY(commands.contains(QStringLiteral("register")));
        QVERIFY(
            commands.indexOf(QStringLiteral("getactivation")) > commands.indexOf(QStringLiteral("register")));
        QVERIFY(commands.indexOf(QStringLiteral("isActivated"))
            > commands.indexOf(QStringLiteral("getactivation")));
        QCOMPARE(QV2GlobalData()->getLocalUserName(), cUser);
        QCOMPARE(QV2GlobalData()->getRegServerDeviceID(), 4711u);
        QVERIFY(QFile::exists(appFile("startUp.xml")));
        QCOMPARE(m_Modal.boxes.size(), 0);
    }

    void cancelWhileTheAnswerIsOnItsWay()
    {
        m_Server.setCommandAnswer(QStringLiteral("register"), accountInner(0));
        m_Server.setCommandAnswer(QStringLiteral("remove"), "<intresult>0</intresult>");
        auto wizard = startedWizard();
        bool openDuringRequest = false;
        // The server serves in this thread: it reads the request while the client waits in its
        // nested event loop, where the user presses Cancel and closes the window.
        const QMetaObject::Connection pressed
            = connect(&m_Server, &CFakeRegServer::requestReceived, this, [&] {
                  if (m_Server.lastRequest().command != QLatin1String("register"))
                      return;
                  pressCancel(*wizard);
                  wizard->close();
                  openDuringRequest = wizard->isVisible() && wizard->requestRunning();
              });
        QVERIFY(pressNext(*wizard));
        fillNewAccount(*wizard);
        QVERIFY(pressNext(*wizard));
        QVERIFY(QTest::qWaitFor([&] { return !wizard->isVisible(); }, 30000));
        disconnect(pressed);
        QVERIFY(openDuringRequest);
        QCOMPARE(wizard->result(), int(RegWizard::cCancelledResult));
        // The account the request made is withdrawn, and its files are gone.
        QCOMPARE(m_Server.lastRequest().command, QStringLiteral("remove"));
        QVERIFY(!QFile::exists(appFile("startUp.xml")));
    }

private:
    TestSupport::TempDir m_Dir;
    CFakeRegServer m_Server;
    SModalRecord m_Modal;
};

QTEST_MAIN(TstRegWizardRoad)
#include "tst_regwizardroad.moc"
