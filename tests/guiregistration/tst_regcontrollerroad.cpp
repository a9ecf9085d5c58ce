// The registration controller with the program's registration client over real HTTP against the
// fake registration server: a new account from registration to the confirmed e-mail, the login of
// a second device, the lost password, refusals and broken answers, and Cancel after a refusal.

#include "RegScriptSupport.h"
#include "RegServerSupport.h"
#include "TestSupport.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CServerAccessKeyFile.h"
#include "RegistrationWizard/CRegController.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

// Real HTTP requests link the two halves of these tests: a CRegController runs on one side, and
// the fake server answers and records on the other. A test scripts the server's answer to a
// command first, then calls the controller, and finally compares the return code, the recorded
// request and the data kept in QV2GlobalData() or in the start-up file. One server serves the
// whole class and the global data belongs to the process, so init() wipes the account, the request
// log and the scripted answers before each test or data row. The order of controller calls
// matters, since later requests carry what earlier answers delivered, such as the device ID.
const QString cPassword = QStringLiteral("Road-Pw-31");
const QString cUser = QStringLiteral("carol");
const QString cEmail = QStringLiteral("carol@example.org");

// Both IDs are present whatever the status, so a refusal such as -1 also offers 815 and 4711, and
// the tests can show that the client does not take them over. The extra bytes are appended
// unescaped and must already be well-formed elements.
QByteArray accountInner(int status, const QByteArray &extra = QByteArray())
{
    return "<status>" + QByteArray::number(status) + "</status><userid>815</userid><deviceid>4711</deviceid>"
        + extra;
}

} // namespace

class TstRegControllerRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void newAccount();
    void registrationRefused_data();
    void registrationRefused();
    void secondDevice();
    void lostPassword();

private:
    // Names of the recorded requests in order of arrival, for comparing a whole sequence at once.
    QStringList commands() const;
    void setAccount(CRegController &controller) const;

    // Declared before the server and therefore destroyed after it, so the directory given to
    // prepareProcess() is still there while the server shuts down.
    TestSupport::TempDir m_Dir;
    CFakeRegServer m_Server;
};

// The server is started before its key and address are handed to the clients. Both settings then
// hold for the whole run, because init() does not touch them.
void TstRegControllerRoad::initTestCase()
{
    TestSupport::keepOtherThreadsOutOfTestLog();
    QVERIFY(RegTest::prepareProcess(m_Dir.path(), 3000));
    QVERIFY(m_Server.start());
    RegTest::setSetting(QStringLiteral("security/regServerMasterKey"), m_Server.serverKey().publicBlock());
    RegTest::pointClientsAt(m_Server);
    // Set once and not renewed in init(): a test that changes the ping result has to restore it,
    // or the tests after it inherit the change.
    m_Server.setPingResult(0);
}

void TstRegControllerRoad::init()
{
    RegScript::clearAccount();
    m_Server.clearRequests();
    // Replaces what the previous test scripted. A test that scripts a further command needs it in
    // this list too, otherwise its answer is still in place for the next test.
    for (const char *command : {"register", "connect", "getinfo"})
        m_Server.setCommandAnswer(QString::fromLatin1(command), QByteArray());
}

QStringList TstRegControllerRoad::commands() const
{
    QStringList names;
    // A ping is a plain page request without a command and is recognised by its page name. Other
    // requests without a command are left out of the list.
    for (const CFakeRegServer::SRequest &request : m_Server.requests()) {
        if (!request.command.isEmpty())
            names << request.command;
        else if (request.page == QLatin1String("ping.htm"))
            names << QStringLiteral("ping");
    }
    return names;
}

void TstRegControllerRoad::setAccount(CRegController &controller) const
{
    controller.setUserName(cUser);
    controller.setUserEMail(cEmail);
    controller.setUserPassword(cPassword);
}

void TstRegControllerRoad::newAccount()
{
    m_Server.setCommandAnswer(
        QStringLiteral("register"), accountInner(0, "<url>https://www.example.org/w</url>"));
    // The address differs from cEmail on purpose: only then does the check after getInfo() prove
    // that the server's address replaced the one typed in.
    m_Server.setCommandAnswer(
        QStringLiteral("getinfo"), "<userinfo><email>confirmed@example.org</email></userinfo>");
    m_Server.setDepotDocument(RegScript::depotDocument().toUtf8());
    CRegController controller;
    controller.setIsNewRegistration(true);
    setAccount(controller);
    controller.setUserShowEMail(true);
    controller.setInviteCode(QStringLiteral("INV-1"));

    // Together these two checks leave a single "ping" in the sequence compared further down.
    QVERIFY(controller.hasInternetConnection());
    QVERIFY(controller.hasRegServerConnection());
    QString url;
    QCOMPARE(controller.registration(url), 0);
    QCOMPARE(url, QStringLiteral("https://www.example.org/w"));
    QVERIFY(controller.allChecksSuccessful());
    QCOMPARE(controller.getDeviceID(), 4711u);

    // Taken as a copy right after registration(), because the controller calls below send further
    // requests and lastRequest() would then return one of those.
    const CFakeRegServer::SRequest registerRequest = m_Server.lastRequest();
    QCOMPARE(registerRequest.command, QStringLiteral("register"));
    QCOMPARE(registerRequest.value(QStringLiteral("username")), cUser);
    QCOMPARE(registerRequest.value(QStringLiteral("email")), cEmail);
    QCOMPARE(registerRequest.value(QStringLiteral("emailsearchable")), QStringLiteral("true"));
    QCOMPARE(registerRequest.value(QStringLiteral("canvass")), QStringLiteral("INV-1"));
    QCOMPARE(
        registerRequest.value(QStringLiteral("md5password")), QV2GlobalData()->getLocalUserPasswordMD5());
    // The password itself never travels.
    QVERIFY(!registerRequest.document.contains(cPassword.toUtf8()));

    QVERIFY(controller.getActivationMail());
    QVERIFY(controller.activateQV(QStringLiteral("CODE-1")));
    QVERIFY(controller.activated());
    QVERIFY(!controller.isActivatedbyLink());
    QVERIFY(controller.getInfo());
    QCOMPARE(QV2GlobalData()->getLocalUserEmail(), QStringLiteral("confirmed@example.org"));
    // The comparison is exact, so an additional, missing or reordered request fails here as well.
    QCOMPARE(commands(),
        (QStringList {QStringLiteral("ping"), QStringLiteral("register"), QStringLiteral("getactivation"),
            QStringLiteral("activate"), QStringLiteral("getrepository"), QStringLiteral("isActivated"),
            QStringLiteral("getinfo")}));
    // The device ID comes from the answer to "register" and has to accompany these later requests.
    // The register request is not checked, since it is sent before the ID is known.
    for (const CFakeRegServer::SRequest &request : m_Server.requests()) {
        if (request.command == QLatin1String("activate") || request.command == QLatin1String("getinfo"))
            QCOMPARE(request.deviceID, 4711);
    }

    // The default access key is stored for the user.
    CServerAccessKeyFile key;
    // User name and pass phrase are what the key file is encrypted with, so both are set before
    // load().
    key.setCryptUserName(cUser);
    key.setCryptPassPhrase(QV2GlobalData()->getQuorvexMasterPassPhrase());
    QVERIFY(key.load(QV2GlobalData()->getDefaultSAKName()));
    QCOMPARE(key.getHostName(), QStringLiteral("h"));

    // The confirmation e-mail went out: Cancel keeps the account.
    controller.cancelActivation();
    QVERIFY(!commands().contains(QStringLiteral("remove")));

    // What the start-up reads.
    CGlobalData reader;
    // A separate object is used instead of QV2GlobalData(): its values come from what was saved,
    // not from what the controller left in memory.
    QVERIFY(reader.loadStartupSettings());
    QCOMPARE(reader.getLocalUserName(), cUser);
    QCOMPARE(reader.getLocalUserEmail(), QStringLiteral("confirmed@example.org"));
    QCOMPARE(reader.getRegServerDeviceID(), 4711u);
    QCOMPARE(reader.getRegServerUserID(), 815u);
}

void TstRegControllerRoad::registrationRefused_data()
{
    QTest::addColumn<int>("status"); // answer's status; 99: the fault instead
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("logged");
    // A negative status is returned unchanged, for example -7 in the answer gives -7 from
    // registration(). The fault column is not read in these rows.
    for (int code : {-1, -2, -3, -7, -8, -11})
        QTest::addRow("status %d", code) << code << 0 << code << "";
    // When no usable answer arrives, the result is the positive 1, which keeps it apart from the
    // server's negative refusals, and a warning is logged.
    QTest::newRow("server busy") << 99 << int(CFakeRegServer::e503) << 1 << "Response is empty !!!";
    QTest::newRow("empty answer") << 99 << int(CFakeRegServer::eEmpty) << 1 << "Response is empty !!!";
}

void TstRegControllerRoad::registrationRefused()
{
    QFETCH(int, status);
    QFETCH(int, fault);
    QFETCH(int, result);
    QFETCH(QString, logged);
    // Another device's start-up file is in place.
    CGlobalData *data = QV2GlobalData();
    data->setLocalUserName(QStringLiteral("other"));
    data->setRegServerDeviceID(1);
    QVERIFY(data->saveStartupSettings());
    // Cleared in memory only, after saving: the file still says "other" and 1 while the controller
    // starts without an account.
    data->setLocalUserName(QString());
    data->setRegServerDeviceID(0);

    CRegController controller;
    controller.setIsNewRegistration(true);
    setAccount(controller);
    // A fault is tied to the index of a request, so it is added directly before registration().
    // Any request sent in between would take the fault instead.
    if (status == 99)
        m_Server.addFault(m_Server.nextRequestIndex(), CFakeRegServer::EFault(fault));
    else
        m_Server.setCommandAnswer(QStringLiteral("register"), accountInner(status));
    // Has to be announced before the call that logs it. QtTest also fails the test if the message
    // never comes, so this checks the warning as well as silencing it.
    if (!logged.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(logged)));
    QString url;
    QCOMPARE(controller.registration(url), result);
    QVERIFY(!controller.userRegComplete());
    QVERIFY(data->getLocalUserName().isEmpty());

    // Cancel after the refusal withdraws nothing and leaves the other device's file alone.
    controller.cancelActivation();
    QVERIFY(!commands().contains(QStringLiteral("remove")));
    CGlobalData reader;
    QVERIFY(reader.loadStartupSettings());
    QCOMPARE(reader.getLocalUserName(), QStringLiteral("other"));
    QCOMPARE(reader.getRegServerDeviceID(), 1u);
}

void TstRegControllerRoad::secondDevice()
{
    m_Server.setCommandAnswer(QStringLiteral("connect"), "<status>-7</status>");
    CRegController controller;
    setAccount(controller);
    QVERIFY(controller.hasInternetConnection());
    QVERIFY(controller.hasRegServerConnection());
    QString url;
    // Here -7 is not a failure but a question to the user: the account already has an active
    // device. The checks therefore still count as successful, and nothing has been removed yet
    // (removedevice is false).
    QCOMPARE(controller.reRegistration(url, false), -7);
    QVERIFY(controller.activationAllreadyExists());
    QVERIFY(controller.allChecksSuccessful());
    QCOMPARE(m_Server.lastRequest().value(QStringLiteral("removedevice")), QStringLiteral("false"));

    m_Server.setCommandAnswer(QStringLiteral("connect"), accountInner(0, "<distributor>ABC</distributor>"));
    // Sends "connect" a second time, now with removedevice set to true. This time the answer has
    // status 0, and its account data and distributor are taken over.
    QVERIFY(controller.getNewDeviceRegistration());
    QCOMPARE(m_Server.lastRequest().value(QStringLiteral("removedevice")), QStringLiteral("true"));
    QCOMPARE(QV2GlobalData()->getDistributor(), QStringLiteral("ABC"));
    QCOMPARE(QV2GlobalData()->getLocalUserName(), cUser);

    // An existing account is never withdrawn on Cancel.
    controller.cancelActivation();
    QVERIFY(!commands().contains(QStringLiteral("remove")));
}

void TstRegControllerRoad::lostPassword()
{
    CRegController controller;
    setAccount(controller);
    QCOMPARE(controller.sendPassword(), 0);
    const CFakeRegServer::SRequest request = m_Server.lastRequest();
    QCOMPARE(request.command, QStringLiteral("sendPasswd"));
    QCOMPARE(request.value(QStringLiteral("username")), cUser);
    QCOMPARE(request.value(QStringLiteral("email")), cEmail);

    // The mailed password is handed over before the login and travels with the next "connect" as
    // tmppassword.
    controller.setTmpPassword(QStringLiteral("Mailed-1"));
    m_Server.setCommandAnswer(QStringLiteral("connect"), accountInner(0));
    QString url;
    QCOMPARE(controller.reRegistration(url, false), 0);
    QCOMPARE(m_Server.lastRequest().value(QStringLiteral("tmppassword")), QStringLiteral("Mailed-1"));
}

QTEST_MAIN(TstRegControllerRoad)
#include "tst_regcontrollerroad.moc"
