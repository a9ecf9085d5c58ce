// The registration controller against a scripted registration client: every request with the
// answers and result codes the wizard handles, new and existing accounts, the e-mail
// confirmation, the lost password, withdrawing on Cancel, and the account as the start-up
// reads it back.

#include "RegScriptSupport.h"
#include "RegServerSupport.h"
#include "TestSupport.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "IniFile/CPasswordDigest.h"
#include "IniFile/CServerAccessKeyFile.h"
#include "RegistrationWizard/CRegController.h"
#include "RegistrationWizard/CSetupWriter.h"
#include "gui/dialogs/CModalPrompt.h"

#include <QCryptographicHash>
#include <QDomDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

const QString cPassword = QStringLiteral("Geheim-42");
const QString cUser = QStringLiteral("alice");
const QString cEmail = QStringLiteral("alice@example.org");

QByteArray md5Of(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
}

QByteArray sha256Of(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// Whether the digest text the start-up file gave back is the text of the digest (its Latin-1
// bytes up to the first zero byte) less only characters the file cannot carry (control
// characters, white space at the ends).
bool isStoredFormOf(const QString &stored, const QByteArray &digest)
{
    const QString text = CRegController::sha256Text(digest);
    int at = 0;
    for (const QChar c : stored) {
        while (at < text.size() && text.at(at) != c) {
            if (text.at(at).unicode() >= 0x20 && text.at(at) != QLatin1Char(' '))
                return false;
            ++at;
        }
        if (at == text.size())
            return false;
        ++at;
    }
    for (; at < text.size(); ++at) {
        if (text.at(at).unicode() >= 0x20 && text.at(at) != QLatin1Char(' '))
            return false;
    }
    return !stored.isEmpty() || text.isEmpty();
}

QByteArray salt()
{
    return CPasswordDigest::salt().toLatin1();
}

QString startupFile()
{
    return QV2GlobalData()->getUserAppPath() + QStringLiteral("startUp.xml");
}

QString appFile(const char *name)
{
    return QV2GlobalData()->getUserAppPath() + QString::fromLatin1(name);
}

// Every message of the run, for the checks that a secret is never logged.
QStringList &loggedLines()
{
    static QStringList lines;
    return lines;
}

QtMessageHandler &previousHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

void recordingHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    loggedLines().append(message);
    if (previousHandler())
        previousHandler()(type, context, message);
}

} // namespace

class TstRegController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void construction();
    void counters();
    void resetFieldsKeepsSetupValues();
    void digests_data();
    void digests();
    void saltIsTheSetting();
    void sha256Text_data();
    void sha256Text();
    void validationString();
    void deviceName();
    void setupFile_data();
    void setupFile();

    void connectionChecks_data();
    void connectionChecks();
    void registration_data();
    void registration();
    void registrationSendsTheAccount();
    void reRegistration_data();
    void reRegistration();
    void newDeviceRegistration_data();
    void newDeviceRegistration();
    void lostPassword_data();
    void lostPassword();

    void activationMail_data();
    void activationMail();
    void activatedByLink_data();
    void activatedByLink();
    void activateWithCode_data();
    void activateWithCode();
    void depot_data();
    void depot();
    void info_data();
    void info();
    void mediaUpdate_data();
    void mediaUpdate();

    void cancel_data();
    void cancel();
    void removeActivation_data();
    void removeActivation();

    void serverUrlOpened_data();
    void serverUrlOpened();
    void xmlValue();
    void passwordNeverLogged();
    void accountReadBackByStartUp();

private:
    // A controller with a scripted client; `m_Client` points at that client.
    std::unique_ptr<CRegController> controller();

    TestSupport::TempDir m_Dir;
    CScriptedRegClient *m_Client = nullptr;
};

void TstRegController::initTestCase()
{
    QVERIFY(RegTest::prepareProcess(m_Dir.path()));
    previousHandler() = qInstallMessageHandler(recordingHandler);
}

void TstRegController::cleanupTestCase()
{
    qInstallMessageHandler(previousHandler());
    CModalPrompt::clearAnswerers();
}

void TstRegController::init()
{
    RegScript::clearAccount();
    loggedLines().clear();
}

std::unique_ptr<CRegController> TstRegController::controller()
{
    auto *client = new CScriptedRegClient;
    m_Client = client;
    return std::unique_ptr<CRegController>(new CRegController(std::unique_ptr<IRegControllerClient>(client)));
}

void TstRegController::construction()
{
    auto c = controller();
    QCOMPARE(c->getDeviceID(), 0u);
    QVERIFY(!c->userRegComplete());
    QVERIFY(!c->activated());
    QVERIFY(!c->activationAllreadyExists());
    QVERIFY(!c->getShowEMail());
    QVERIFY(!c->getIsNewRegistration());
    QVERIFY(!c->allChecksSuccessful());
    QVERIFY(c->getUserName().isEmpty());
    QVERIFY(m_Client->calls().isEmpty());

    c->setUserName(cUser);
    c->setUserEMail(cEmail);
    c->setSessionCookie(QStringLiteral("cookie"));
    c->setInviteCode(QStringLiteral("INV"));
    c->setUserPassword(cPassword);
    c->setTmpPassword(QStringLiteral("tmp"));
    c->setUserShowEMail(true);
    c->setIsNewRegistration(true);
    QCOMPARE(c->getUserName(), cUser);
    QCOMPARE(c->getUserEMail(), cEmail);
    QCOMPARE(c->getSessionCookie(), QStringLiteral("cookie"));
    QCOMPARE(c->getInviteCode(), QStringLiteral("INV"));
    QCOMPARE(c->getUserPassword(), cPassword);
    QCOMPARE(c->getTmpPassword(), QStringLiteral("tmp"));
    QVERIFY(c->getShowEMail());
    QVERIFY(c->getIsNewRegistration());
    QString path = QStringLiteral("/a/b");
    QCOMPARE(c->getFullPath(path), path);

    // The factory makes the client of a controller built without one.
    CScriptedRegClient *made = nullptr;
    CRegController::setClientFactory([&made] {
        made = new CScriptedRegClient;
        return std::unique_ptr<IRegControllerClient>(made);
    });
    {
        CRegController fromFactory;
        QVERIFY(made);
        QVERIFY(fromFactory.hasInternetConnection());
        QCOMPARE(made->commands(), QStringList {QStringLiteral("ping")});
    }
    CRegController::setClientFactory(CRegController::ClientFactory());
}

void TstRegController::counters()
{
    auto c = controller();
    QList<quint32> activation;
    QList<quint32> instCheck;
    for (int i = 0; i < 5; ++i) {
        activation.append(c->setCountCallNextIdOnActivation());
        instCheck.append(c->setCountCallNextIdOnInstCheck());
    }
    QCOMPARE(activation, (QList<quint32> {1, 2, 3, 3, 3}));
    QCOMPARE(instCheck, (QList<quint32> {1, 2, 3, 3, 3}));
    c->resetCountCallNextIdOnActivation();
    QCOMPARE(c->getCountCallNextIdOnActivation(), 0u);
    QCOMPARE(c->getCountCallNextIdOnInstCheck(), 3u);
    c->resetFields();
    QCOMPARE(c->getCountCallNextIdOnInstCheck(), 0u);
}

void TstRegController::resetFieldsKeepsSetupValues()
{
    const QString setup = m_Dir.path() + QStringLiteral("/setup.ini");
    CSetupWriter().createDistrFile(setup);
    auto c = controller();
    QVERIFY(c->readInSetupFile(setup));
    m_Client->setAnswer(QStringLiteral("register"), RegScript::accountAnswer(0));
    c->setUserName(cUser);
    c->setUserPassword(cPassword);
    c->setUserEMail(cEmail);
    c->setInviteCode(QStringLiteral("INV"));
    c->setTmpPassword(QStringLiteral("tmp"));
    c->setSessionCookie(QStringLiteral("cookie"));
    c->setUserShowEMail(true);
    c->setIsNewRegistration(true);
    QVERIFY(c->hasInternetConnection());
    QVERIFY(c->hasRegServerConnection());
    QString url;
    QCOMPARE(c->registration(url), 0);
    QVERIFY(c->allChecksSuccessful());
    QCOMPARE(c->getDeviceID(), 4711u);

    c->resetFields();
    QCOMPARE(c->getDeviceID(), 0u);
    QVERIFY(!c->userRegComplete());
    QVERIFY(c->getUserName().isEmpty());
    QVERIFY(c->getUserPassword().isEmpty());
    QVERIFY(c->getUserEMail().isEmpty());
    QVERIFY(c->getInviteCode().isEmpty());
    QVERIFY(c->getTmpPassword().isEmpty());
    QVERIFY(c->getSessionCookie().isEmpty());
    QVERIFY(c->getDeviceName().isEmpty());
    QVERIFY(!c->getShowEMail());
    QVERIFY(!c->getIsNewRegistration());
    QVERIFY(!c->internetOk());
    QVERIFY(!c->regServerOk());
    QVERIFY(!c->userNameOk());
    QVERIFY(!c->passwordOk());
    QVERIFY(!c->allChecksSuccessful());
    QCOMPARE(c->getDistributor(), QStringLiteral("QVX"));
    QCOMPARE(c->getRegServerName(), QStringLiteral("regServer1"));
    QCOMPARE(c->getRegServerURL(), CSetupWriter::defaultRegServerURL());
    QCOMPARE(c->getInternetServerURL(), CSetupWriter::defaultInternetServerURL());
}

void TstRegController::digests_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("md5Input");
    QTest::addColumn<QByteArray>("sha256Input");
    QTest::newRow("ASCII") << cPassword << cPassword.toLatin1() + salt() << cPassword.toLatin1() + salt();
    // MD5 over UTF-8 (two bytes), SHA-256 over Latin-1 (one byte).
    QTest::newRow("a umlaut") << QStringLiteral("p\u00e4ss") << QByteArray("p\xc3\xa4ss") + salt()
                              << QByteArray("p\xe4ss") + salt();
    // Outside Latin-1 the SHA-256 input holds a question mark.
    QTest::newRow("euro sign") << QStringLiteral("\u20ac1")
                               << QByteArray("\xe2\x82\xac"
                                             "1")
            + salt() << QByteArray("?1") + salt();
    QTest::newRow("empty password hashes the salt alone") << QString() << salt() << salt();
}

void TstRegController::digests()
{
    QFETCH(QString, password);
    QFETCH(QByteArray, md5Input);
    QFETCH(QByteArray, sha256Input);
    auto c = controller();
    c->setUserPassword(password);
    QByteArray md5;
    QByteArray sha256;
    c->getCryptedPW(md5);
    c->getCryptedSHA256PW(sha256);
    QCOMPARE(md5, md5Of(md5Input));
    QCOMPARE(md5.size(), 16);
    QCOMPARE(sha256, sha256Of(sha256Input));
    QCOMPARE(sha256.size(), 32);
    QCOMPARE(CRegController::passwordSalt(), salt());
    // One digest with the core's password check and the socket API's login.
    QCOMPARE(md5, CPasswordDigest::digest(password));
}

void TstRegController::saltIsTheSetting()
{
    auto c = controller();
    c->setUserPassword(cPassword);
    const QByteArray before = salt();
    QCOMPARE(before.size(), 10);
    RegTest::setSetting(QStringLiteral("security/md5Extension"), QStringLiteral("abcdefghij"));
    QByteArray md5;
    QByteArray sha256;
    c->getCryptedPW(md5);
    c->getCryptedSHA256PW(sha256);
    RegTest::setSetting(QStringLiteral("security/md5Extension"), QString());
    QCOMPARE(md5, md5Of(cPassword.toUtf8() + "abcdefghij"));
    QCOMPARE(sha256, sha256Of(cPassword.toLatin1() + "abcdefghij"));
    QCOMPARE(salt(), before);
}

void TstRegController::sha256Text_data()
{
    QTest::addColumn<QByteArray>("digest");
    QTest::addColumn<QString>("text");
    QByteArray full(32, '\x41');
    full[1] = '\xe9';
    QTest::newRow("no zero byte") << full << QString::fromLatin1(full);
    QByteArray fifthZero(32, '\x42');
    fifthZero[4] = '\0';
    QTest::newRow("fifth byte zero") << fifthZero << QStringLiteral("BBBB");
    QByteArray firstZero(32, '\x43');
    firstZero[0] = '\0';
    QTest::newRow("first byte zero") << firstZero << QString();
}

void TstRegController::sha256Text()
{
    QFETCH(QByteArray, digest);
    QFETCH(QString, text);
    QCOMPARE(CRegController::sha256Text(digest), text);
}

void TstRegController::validationString()
{
    auto c = controller();
    QVERIFY(c->getValidationString(0).isEmpty());
    QVERIFY(c->getValidationString(-3).isEmpty());
    // Two strings of one second are the same; the second is read around both calls.
    QString first;
    QString second;
    for (;;) {
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        first = c->getValidationString(40);
        second = c->getValidationString(40);
        if (QDateTime::currentSecsSinceEpoch() == before)
            break;
    }
    QCOMPARE(first, second);
    QCOMPARE(first.size(), 40);
    QVERIFY(QRegularExpression(QStringLiteral("^[A-Y]+$")).match(first).hasMatch());
}

void TstRegController::deviceName()
{
    auto c = controller();
    QVERIFY(c->readDeviceName());
    QCOMPARE(c->getDeviceName(), QSysInfo::machineHostName());
}

void TstRegController::setupFile_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no file
    QTest::addColumn<QString>("distributor");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("logged");
    const QByteArray all = "<document name=\"SetupIniFile\" distributor=\"ZEK\" version=\"1.0\">"
                           "<regserverName>r1</regserverName><regserverURL>https://reg.example</regserverURL>"
                           "<internetServer>https://check.example/scheck</internetServer></document>";
    QTest::newRow("all values") << all << "QVX" << true << "r1"
                                << "https://reg.example"
                                << "https://check.example/scheck"
                                << "";
    QTest::newRow("no internet check")
        << QByteArray("<document><regserverName>r1</regserverName><regserverURL>u</regserverURL></document>")
        << "QVX" << false << "r1"
        << "u"
        << ""
        << "";
    QTest::newRow("no distributor") << all << "" << false << "r1"
                                    << "https://reg.example"
                                    << "https://check.example/scheck"
                                    << "";
    // The file is optional: its absence is no critical fault.
    QTest::newRow("missing file") << QByteArray() << "QVX" << false << ""
                                  << ""
                                  << ""
                                  << "";
    QTest::newRow("not XML") << QByteArray("<document><regserverName>") << "QVX" << false << ""
                             << ""
                             << ""
                             << "Failed to parse the file into a DOM tree.";
}

void TstRegController::setupFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, distributor);
    QFETCH(bool, complete);
    QFETCH(QString, name);
    QFETCH(QString, url);
    QFETCH(QString, check);
    QFETCH(QString, logged);
    TestSupport::TempDir folder;
    const QString path = folder.path() + QStringLiteral("/setup.ini");
    if (!content.isNull())
        QVERIFY(TestSupport::writeFile(path, content));
    QV2GlobalData()->setDistributor(distributor);
    // A setup file that does not parse is refused with Warnings; they still reach QtTest (which
    // matches the expected ones), and all are counted.
    TestSupport::LogCapture log({QtWarningMsg});
    if (!logged.isEmpty()) {
        // A failed load is tried again by each of the three lookups.
        for (int i = 0; i < 3; ++i)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(logged)));
    }
    auto c = controller();
    QCOMPARE(c->readInSetupFile(path), complete);
    QCOMPARE(c->getDistributor(), distributor);
    QCOMPARE(c->getRegServerName(), name);
    QCOMPARE(c->getRegServerURL(), url);
    QCOMPARE(c->getInternetServerURL(), check);
    QCOMPARE(c->validation(path), complete);

    // Without a path the controller reads "setup.ini" of the working folder.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder.path()));
    if (!logged.isEmpty()) {
        for (int i = 0; i < 3; ++i)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(logged)));
    }
    const bool fromWorkingFolder = c->readInSetupFile(QString());
    QVERIFY(QDir::setCurrent(previous));
    QCOMPARE(fromWorkingFolder, complete);
    QCOMPARE(c->getRegServerName(), name);
    // Three lookups for each of the three reads.
    QCOMPARE(log.lines(QtWarningMsg).size(), logged.isEmpty() ? 0 : 9);
    QCOMPARE(log.lines(QtCriticalMsg).size(), 0);
}

void TstRegController::connectionChecks_data()
{
    QTest::addColumn<int>("ping");
    QTest::addColumn<bool>("internet");
    QTest::newRow("answered 0") << 0 << true;
    QTest::newRow("request failed") << -1 << false;
    QTest::newRow("answered 1") << 1 << false;
}

void TstRegController::connectionChecks()
{
    QFETCH(int, ping);
    QFETCH(bool, internet);
    auto c = controller();
    m_Client->setAnswer(QStringLiteral("ping"), ping);
    QCOMPARE(c->hasInternetConnection(), internet);
    QCOMPARE(c->internetOk(), internet);
    // The server check answers 0 even without a URL from the setup file.
    QVERIFY(c->getRegServerURL().isEmpty());
    QVERIFY(c->hasRegServerConnection());
    QCOMPARE(m_Client->last(QStringLiteral("checkRegServer")).texts, QStringList {QString()});
    // The setup file's address goes to the check as it is.
    const QString setup = m_Dir.path() + QStringLiteral("/check-setup.ini");
    CSetupWriter().createDistrFile(setup);
    QVERIFY(c->readInSetupFile(setup));
    QVERIFY(c->hasRegServerConnection());
    QCOMPARE(m_Client->last(QStringLiteral("checkRegServer")).texts,
        QStringList {CSetupWriter::defaultRegServerURL()});
    m_Client->setAnswer(QStringLiteral("checkRegServer"), 3);
    QVERIFY(!c->hasRegServerConnection());
    QVERIFY(!c->regServerOk());
    QVERIFY(!c->allChecksSuccessful());
}

void TstRegController::registration_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("url"); // "-" : the out parameter stays untouched
    QTest::addColumn<QString>("logged"); // warning expected (a bad answer), empty: none
    const QString link = QStringLiteral("<url>https://www.example.org/welcome</url>");
    QTest::newRow("success") << RegScript::accountAnswer(0, 815, 4711, link) << 0
                             << "https://www.example.org/welcome"
                             << "";
    QTest::newRow("success with an overlong address") << RegScript::accountAnswer(
        0, 815, 4711, QStringLiteral("<url>https://x.example/%1</url>").arg(QString(3000, QLatin1Char('a'))))
                                                      << 0 << ""
                                                      << "";
    for (int code : {-1, -2, -3, -7, -8, -11}) {
        QTest::addRow("status %d", code)
            << RegScript::accountAnswer(code, 0, 0, link) << code << "https://www.example.org/welcome"
            << "";
    }
    QTest::newRow("request failed") << QString() << 1 << "-"
                                    << "Response is empty !!!";
    QTest::newRow("not XML") << QStringLiteral("<quorvex><status>0") << 1 << "-"
                             << "Response not valid: ";
    QTest::newRow("XML without the root")
        << QStringLiteral("<answer><status>0</status>%1</answer>").arg(link) << 1 << "-"
        << "Response not valid: ";
    QTest::newRow("status not a number")
        << RegScript::answer(QStringLiteral("<status>ok</status><deviceid>4711</deviceid>") + link) << 1
        << "https://www.example.org/welcome"
        << "Status not valid: ";
    QTest::newRow("no status") << RegScript::answer(QStringLiteral("<deviceid>4711</deviceid>")) << 1 << ""
                               << "Status not valid: ";
    // Success without a device id cannot be stored (nor withdrawn later).
    QTest::newRow("success without a device id")
        << RegScript::answer(QStringLiteral("<status>0</status><userid>815</userid>")) << 1 << ""
        << "Device id not valid: ";
    QTest::newRow("device id beyond 32 bits") << RegScript::accountAnswer(0, 815, 0).replace(
        QStringLiteral("<deviceid>0</deviceid>"), QStringLiteral("<deviceid>4294967296</deviceid>"))
                                              << 1 << ""
                                              << "Device id not valid: ";
}

void TstRegController::registration()
{
    QFETCH(QString, answer);
    QFETCH(int, result);
    QFETCH(QString, url);
    QFETCH(QString, logged);
    auto c = controller();
    c->setIsNewRegistration(true);
    c->setUserName(cUser);
    c->setUserEMail(cEmail);
    c->setUserPassword(cPassword);
    m_Client->setAnswer(QStringLiteral("register"), answer);
    if (!logged.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(logged)));
    QString out = QStringLiteral("-");
    QCOMPARE(c->registration(out), result);
    QCOMPARE(out, url);
    QCOMPARE(c->userNameOk(), result == 0);
    QVERIFY(c->passwordOk());
    CGlobalData *data = QV2GlobalData();
    if (result == 0) {
        QCOMPARE(c->getDeviceID(), 4711u);
        QVERIFY(c->userRegComplete());
        QCOMPARE(data->getRegServerDeviceID(), 4711u);
        QCOMPARE(data->getRegServerUserID(), 815u);
        QCOMPARE(data->getLocalUserName(), cUser);
        QCOMPARE(data->getLocalUserEmail(), cEmail);
        QCOMPARE(data->getLocalDeviceName(), QSysInfo::machineHostName());
        QCOMPARE(
            data->getLocalUserPasswordMD5(), QString::fromLatin1(md5Of(cPassword.toUtf8() + salt()).toHex()));
        QVERIFY(isStoredFormOf(data->getLocalUserPasswordSHA256(), sha256Of(cPassword.toLatin1() + salt())));
        QCOMPARE(data->getGlobalDeviceID().size(), 31);
        QCOMPARE(data->getDistributor(), QStringLiteral("QVX"));
        QVERIFY(QFileInfo::exists(startupFile()));
    } else {
        // Nothing is stored, and the device id comes only from a successful answer.
        QCOMPARE(c->getDeviceID(), 0u);
        QVERIFY(!c->userRegComplete());
        QVERIFY(data->getLocalUserName().isEmpty());
        QCOMPARE(data->getRegServerDeviceID(), 0u);
        QVERIFY(data->getLocalUserPasswordMD5().isEmpty());
        QVERIFY(!QFileInfo::exists(startupFile()));
    }
}

void TstRegController::registrationSendsTheAccount()
{
    auto c = controller();
    const QString setup = m_Dir.path() + QStringLiteral("/setup.ini");
    CSetupWriter().createDistrFile(setup);
    QVERIFY(c->readInSetupFile(setup));
    c->setUserName(cUser);
    c->setUserEMail(cEmail);
    c->setUserPassword(cPassword);
    c->setSessionCookie(QStringLiteral("S-1"));
    c->setInviteCode(QStringLiteral("INV-9"));
    c->setUserShowEMail(true);
    m_Client->setAnswer(QStringLiteral("register"), RegScript::accountAnswer(-3));
    QString url;
    QCOMPARE(c->registration(url), -3);
    const CScriptedRegClient::SCall call = m_Client->last(QStringLiteral("register"));
    QCOMPARE(call.texts,
        (QStringList {QSysInfo::machineHostName(), QStringLiteral("QVX"), cUser, cEmail,
            QV2GlobalData()->getProgramVersion(), QLocale::system().name(), QStringLiteral("S-1"),
            QV2GlobalData()->getPlatform(), QStringLiteral("INV-9")}));
    QCOMPARE(call.passwordHex, QString::fromLatin1(md5Of(cPassword.toUtf8() + salt()).toHex()));
    QVERIFY(call.flag);
}

void TstRegController::reRegistration_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("removeDevice");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("distributor"); // stored on success
    QTest::addColumn<QString>("logged");
    QTest::newRow("success") << RegScript::accountAnswer(
        0, 816, 4712, QStringLiteral("<distributor>ABC</distributor><url>https://x.example</url>"))
                             << false << 0 << "ABC"
                             << "";
    QTest::newRow("success replacing the device")
        << RegScript::accountAnswer(0, 816, 4712, QStringLiteral("<distributor>ABC</distributor>")) << true
        << 0 << "ABC"
        << "";
    QTest::newRow("success without a distributor")
        << RegScript::accountAnswer(0, 816, 4712) << false << 0 << ""
        << "";
    QTest::newRow("success with a distributor that is no code")
        << RegScript::accountAnswer(0, 816, 4712, QStringLiteral("<distributor>../x y</distributor>"))
        << false << 0 << ""
        << "";
    for (int code : {-1, -2, -3, -7, -8, -11})
        QTest::addRow("status %d", code) << RegScript::accountAnswer(code, 0, 0) << false << code << ""
                                         << "";
    QTest::newRow("request failed") << QString() << false << 1 << ""
                                    << "Response is empty !!!";
    QTest::newRow("not valid") << QStringLiteral("<answer/>") << false << 1 << ""
                               << "Response not valid: ";
    QTest::newRow("status not a number")
        << RegScript::answer(QStringLiteral("<status>x</status>")) << false << 1 << ""
        << "Status not valid: ";
}

void TstRegController::reRegistration()
{
    QFETCH(QString, answer);
    QFETCH(bool, removeDevice);
    QFETCH(int, result);
    QFETCH(QString, distributor);
    QFETCH(QString, logged);
    auto c = controller();
    c->setUserName(cUser);
    c->setUserEMail(cEmail);
    c->setUserPassword(cPassword);
    c->setTmpPassword(QStringLiteral("Tmp-1"));
    m_Client->setAnswer(QStringLiteral("connect"), answer);
    if (!logged.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(logged)));
    QVERIFY(c->hasInternetConnection());
    QVERIFY(c->hasRegServerConnection());
    QString url;
    QCOMPARE(c->reRegistration(url, removeDevice), result);

    const CScriptedRegClient::SCall call = m_Client->last(QStringLiteral("connect"));
    QCOMPARE(call.texts,
        (QStringList {cUser, QStringLiteral("Tmp-1"), QSysInfo::machineHostName(), QString(),
            QV2GlobalData()->getProgramVersion(), QV2GlobalData()->getPlatform()}));
    QCOMPARE(call.flag, removeDevice);
    QCOMPARE(call.passwordHex, QString::fromLatin1(md5Of(cPassword.toUtf8() + salt()).toHex()));

    const bool accepted = result == 0 || result == -7;
    QCOMPARE(c->activationAllreadyExists(), result == -7);
    QCOMPARE(c->userNameOk(), accepted);
    QCOMPARE(c->passwordOk(), accepted);
    QCOMPARE(c->allChecksSuccessful(), accepted);
    CGlobalData *data = QV2GlobalData();
    if (result == 0) {
        QCOMPARE(c->getDeviceID(), 4712u);
        QCOMPARE(data->getRegServerDeviceID(), 4712u);
        QCOMPARE(data->getRegServerUserID(), 816u);
        QCOMPARE(data->getLocalUserName(), cUser);
        QCOMPARE(data->getDistributor(), distributor);
        QVERIFY(QFileInfo::exists(startupFile()));
    } else {
        QCOMPARE(c->getDeviceID(), 0u);
        QVERIFY(data->getLocalUserName().isEmpty());
        QCOMPARE(data->getDistributor(), QStringLiteral("QVX"));
        QVERIFY(!QFileInfo::exists(startupFile()));
    }
}

void TstRegController::newDeviceRegistration_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("ok");
    QTest::newRow("replaced") << 0 << true;
    QTest::newRow("still registered") << -7 << false;
    QTest::newRow("refused") << -2 << false;
}

void TstRegController::newDeviceRegistration()
{
    QFETCH(int, status);
    QFETCH(bool, ok);
    auto c = controller();
    c->setUserName(cUser);
    c->setUserPassword(cPassword);
    m_Client->setAnswer(QStringLiteral("connect"), RegScript::accountAnswer(status));
    QCOMPARE(c->getNewDeviceRegistration(), ok);
    QVERIFY(m_Client->last(QStringLiteral("connect")).flag);
}

void TstRegController::lostPassword_data()
{
    QTest::addColumn<int>("answer");
    for (int code : {0, 1, -1, -2, -3, -8, -11})
        QTest::addRow("result %d", code) << code;
}

void TstRegController::lostPassword()
{
    QFETCH(int, answer);
    auto c = controller();
    c->setUserName(cUser);
    c->setUserEMail(cEmail);
    m_Client->setAnswer(QStringLiteral("sendPasswd"), answer);
    QCOMPARE(c->sendPassword(), answer);
    QCOMPARE(m_Client->last(QStringLiteral("sendPasswd")).texts,
        (QStringList {cUser, cEmail, QV2GlobalData()->getProgramVersion()}));

    // The mailed password goes with the next login.
    c->setTmpPassword(QStringLiteral("mailed"));
    m_Client->setAnswer(QStringLiteral("connect"), RegScript::accountAnswer(0));
    QString url;
    QCOMPARE(c->reRegistration(url, false), 0);
    QCOMPARE(m_Client->last(QStringLiteral("connect")).texts.value(1), QStringLiteral("mailed"));
}

void TstRegController::activationMail_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("sent");
    QTest::newRow("sent") << 1 << true;
    QTest::newRow("sent, 2") << 2 << true;
    QTest::newRow("0") << 0 << false;
    for (int code : {-1, -2, -3, -8, -11})
        QTest::addRow("result %d", code) << code << false;
}

void TstRegController::activationMail()
{
    QFETCH(int, answer);
    QFETCH(bool, sent);
    auto c = controller();
    c->setUserPassword(cPassword);
    m_Client->setAnswer(QStringLiteral("register"), RegScript::accountAnswer(0));
    QString url;
    QCOMPARE(c->registration(url), 0);
    m_Client->setAnswer(QStringLiteral("getactivation"), answer);
    QCOMPARE(c->getActivationMail(), sent);
    QCOMPARE(c->activationMailSent(), sent);
    const CScriptedRegClient::SCall call = m_Client->last(QStringLiteral("getactivation"));
    QCOMPARE(call.deviceID, 4711u);
    QCOMPARE(call.passwordHex, QString::fromLatin1(md5Of(cPassword.toUtf8() + salt()).toHex()));

    // Sending again changes no flag.
    m_Client->setAnswer(QStringLiteral("getactivation"), sent ? -1 : 1);
    c->onSendActivationAgain();
    QCOMPARE(m_Client->count(QStringLiteral("getactivation")), 2);
    QCOMPARE(c->activationMailSent(), sent);
}

void TstRegController::activatedByLink_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("confirmed") << 0 << true;
    for (int code : {1, -1, -2, -3, -8, -11})
        QTest::addRow("result %d", code) << code << false;
}

void TstRegController::activatedByLink()
{
    QFETCH(int, answer);
    QFETCH(bool, confirmed);
    auto c = controller();
    c->setUserPassword(cPassword);
    m_Client->setAnswer(QStringLiteral("isActivated"), answer);
    // True while the account is not yet confirmed.
    QCOMPARE(c->isActivatedbyLink(), !confirmed);
    QCOMPARE(c->activated(), confirmed);
}

void TstRegController::activateWithCode_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("accepted") << "ABCDE" << 0 << true;
    for (int code : {1, -1, -2, -3, -8, -11})
        QTest::addRow("refused %d", code) << "ABCDE" << code << false;
    QTest::newRow("empty code") << "" << 0 << false;
}

void TstRegController::activateWithCode()
{
    QFETCH(QString, code);
    QFETCH(int, answer);
    QFETCH(bool, accepted);
    QV2GlobalData()->setLocalUserName(cUser);
    auto c = controller();
    c->setUserPassword(cPassword);
    m_Client->setAnswer(QStringLiteral("activate"), answer);
    m_Client->setAnswer(QStringLiteral("getrepository"), RegScript::depotDocument());
    // An earlier code stays when the new one is empty.
    QVERIFY(!c->activateQV(QStringLiteral("OLD")) || answer == 0);
    m_Client->clearCalls();
    const QString before = c->getActivationCode();

    QSignalSpy changed(c.get(), &CRegController::activationChanged);
    c->onSetActivationFile(code);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().toBool(), accepted);
    QCOMPARE(c->activated(), accepted);
    if (code.isEmpty()) {
        QVERIFY(m_Client->calls().isEmpty());
        QCOMPARE(c->getActivationCode(), before);
        return;
    }
    QCOMPARE(m_Client->last(QStringLiteral("activate")).texts.value(0), code);
    QCOMPARE(c->getActivationCode(), accepted ? code : QString());
    // An accepted code also fetches the default depot key.
    QCOMPARE(m_Client->count(QStringLiteral("getrepository")), accepted ? 1 : 0);
    QCOMPARE(QFileInfo::exists(QV2GlobalData()->getDefaultSAKName()), accepted);
}

void TstRegController::depot_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("ok");
    QTest::newRow("key received") << RegScript::depotDocument() << false << true;
    QTest::newRow("key file of that name stays") << RegScript::depotDocument() << true << true;
    QTest::newRow("request failed") << QString() << false << false;
    QTest::newRow("not a key") << QStringLiteral("<document") << false << false;
}

void TstRegController::depot()
{
    QFETCH(QString, answer);
    QFETCH(bool, existing);
    QFETCH(bool, ok);
    QV2GlobalData()->setLocalUserName(cUser);
    const QString path = QV2GlobalData()->getDefaultSAKName();
    QDir().mkpath(QFileInfo(path).path());
    if (existing)
        QVERIFY(TestSupport::writeFile(path, "earlier"));
    auto c = controller();
    c->setUserPassword(cPassword);
    m_Client->setAnswer(QStringLiteral("getrepository"), answer);
    // A broken answer of the server is refused with Warnings: no fault of the program.
    if (answer.startsWith(QLatin1String("<document")) && !answer.contains(QLatin1String("</document>"))) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Failed to parse the file")));
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(QStringLiteral("failed to load in server access key file data")));
    }
    QCOMPARE(c->getDepot(), ok);
    if (existing) {
        QCOMPARE(TestSupport::readFile(path), QByteArray("earlier"));
    } else if (ok) {
        CServerAccessKeyFile key;
        key.setCryptUserName(cUser);
        key.setCryptPassPhrase(QV2GlobalData()->getQuorvexMasterPassPhrase());
        QVERIFY(key.load(path));
        QCOMPARE(key.getHostName(), QStringLiteral("h"));
        // Encrypted for the user: no field in clear.
        QVERIFY(!TestSupport::readFile(path).contains("<HostName>"));
    } else {
        QVERIFY(!QFileInfo::exists(path));
    }
}

void TstRegController::info_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("email");
    QTest::newRow("e-mail address") << RegScript::answer(
        QStringLiteral("<userinfo><email>new@example.org</email></userinfo>"))
                                    << "new@example.org";
    QTest::newRow("no e-mail address") << RegScript::answer(QStringLiteral("<userinfo/>")) << cEmail;
    QTest::newRow("request failed") << QString() << cEmail;
    QTest::newRow("not XML") << QStringLiteral("<userinfo") << cEmail;
    QTest::newRow("address too long")
        << RegScript::answer(QStringLiteral("<email>%1@x.org</email>").arg(QString(300, QLatin1Char('a'))))
        << cEmail;
}

void TstRegController::info()
{
    QFETCH(QString, answer);
    QFETCH(QString, email);
    QV2GlobalData()->setLocalUserEmail(cEmail);
    auto c = controller();
    c->setUserPassword(cPassword);
    m_Client->setAnswer(QStringLiteral("getinfo"), answer);
    if (answer == QLatin1String("<userinfo"))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Failed to parse the file")));
    QVERIFY(c->getInfo());
    QCOMPARE(QV2GlobalData()->getLocalUserEmail(), email);
    QCOMPARE(QFileInfo::exists(startupFile()), email != cEmail);
}

void TstRegController::mediaUpdate_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("ok");
    QTest::newRow("updated") << 0 << true;
    QTest::newRow("failed") << 1 << false;
    QTest::newRow("no answer") << -1 << false;
}

void TstRegController::mediaUpdate()
{
    QFETCH(int, answer);
    QFETCH(bool, ok);
    auto c = controller();
    m_Client->setAnswer(QStringLiteral("getMediaUpdate"), answer);
    QV2GlobalData()->setDistributor(QStringLiteral("MEDIA"));
    QCOMPARE(c->getMediaUpdate(), ok);
    CGlobalData *data = QV2GlobalData();
    QCOMPARE(m_Client->last(QStringLiteral("getMediaUpdate")).texts,
        (QStringList {data->getMediaServerUrl(), data->getProgramVersion(), data->localMediaFileFolder(true),
            QStringLiteral("MEDIA"), data->getSelectedLanguage().toLower()}));
}

void TstRegController::cancel_data()
{
    QTest::addColumn<bool>("newAccount");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("mail"); // answer of "getactivation"; 99: not asked
    QTest::addColumn<bool>("withdrawn");
    for (int code : {-1, -2, -3, -7, -8, -11}) {
        QTest::addRow("failed registration %d", code)
            << true << RegScript::accountAnswer(code, 1, 1) << 99 << false;
    }
    QTest::newRow("registration without an answer") << true << QString() << 99 << false;
    QTest::newRow("registered, no e-mail sent") << true << RegScript::accountAnswer(0) << 99 << true;
    QTest::newRow("registered, e-mail request failed") << true << RegScript::accountAnswer(0) << -1 << true;
    QTest::newRow("registered, e-mail sent") << true << RegScript::accountAnswer(0) << 1 << false;
    QTest::newRow("existing account") << false << RegScript::accountAnswer(0) << 99 << false;
}

void TstRegController::cancel()
{
    QFETCH(bool, newAccount);
    QFETCH(QString, answer);
    QFETCH(int, mail);
    QFETCH(bool, withdrawn);
    // The start-up file and key store of another device are in place.
    CGlobalData *data = QV2GlobalData();
    data->setLocalUserName(QStringLiteral("other"));
    data->setRegServerDeviceID(1);
    QVERIFY(data->saveStartupSettings());
    QVERIFY(TestSupport::writeFile(appFile("KVLM.Keys"), "keys"));
    QVERIFY(TestSupport::writeFile(appFile("startUp.xml.old"), "old"));

    auto c = controller();
    c->setIsNewRegistration(newAccount);
    c->setUserName(cUser);
    c->setUserPassword(cPassword);
    m_Client->setAnswer(newAccount ? QStringLiteral("register") : QStringLiteral("connect"), answer);
    if (answer.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Response is empty")));
    QString url;
    const int result = newAccount ? c->registration(url) : c->reRegistration(url, false);
    if (mail != 99) {
        m_Client->setAnswer(QStringLiteral("getactivation"), mail);
        c->getActivationMail();
    }
    c->cancelActivation();

    QCOMPARE(m_Client->count(QStringLiteral("remove")), withdrawn ? 1 : 0);
    if (withdrawn) {
        QCOMPARE(m_Client->last(QStringLiteral("remove")).deviceID, 4711u);
        QVERIFY(!QFileInfo::exists(startupFile()));
        QVERIFY(!QFileInfo::exists(appFile("startUp.xml.old")));
        QVERIFY(!QFileInfo::exists(appFile("KVLM.Keys")));
    } else {
        QVERIFY(QFileInfo::exists(startupFile()));
        QVERIFY(QFileInfo::exists(appFile("startUp.xml.old")));
        QCOMPARE(TestSupport::readFile(appFile("KVLM.Keys")), QByteArray("keys"));
        if (result != 0) {
            // The other device's start-up file is as it was.
            CGlobalData reader;
            QVERIFY(reader.loadStartupSettings());
            QCOMPARE(reader.getLocalUserName(), QStringLiteral("other"));
            QCOMPARE(reader.getRegServerDeviceID(), 1u);
        }
    }
}

void TstRegController::removeActivation_data()
{
    QTest::addColumn<bool>("registered");
    QTest::addColumn<bool>("password");
    QTest::addColumn<bool>("startup"); // the start-up file is there when the removal runs
    QTest::addColumn<bool>("sameDevice"); // the start-up file holds this device
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("withdrawn") << true << true << true << true << 0 << true << true;
    QTest::newRow("removal refused still deletes") << true << true << true << true << -1 << true << true;
    QTest::newRow("no start-up file") << true << true << false << true << 0 << true << false;
    QTest::newRow("start-up file of another device") << true << true << true << false << 0 << true << false;
    QTest::newRow("no device id") << false << true << true << true << 0 << false << false;
    QTest::newRow("no password") << true << false << true << true << 0 << false << false;
}

void TstRegController::removeActivation()
{
    QFETCH(bool, registered);
    QFETCH(bool, password);
    QFETCH(bool, startup);
    QFETCH(bool, sameDevice);
    QFETCH(int, answer);
    QFETCH(bool, sent);
    QFETCH(bool, deleted);
    auto c = controller();
    c->setUserName(cUser);
    c->setUserPassword(cPassword);
    if (registered) {
        m_Client->setAnswer(QStringLiteral("register"), RegScript::accountAnswer(0));
        QString url;
        QCOMPARE(c->registration(url), 0);
    }
    if (!password)
        c->setUserPassword(QString());
    if (!sameDevice) {
        QV2GlobalData()->setRegServerDeviceID(99);
        QVERIFY(QV2GlobalData()->saveStartupSettings());
    }
    if (startup && !QFileInfo::exists(startupFile()))
        QVERIFY(QV2GlobalData()->saveStartupSettings());
    if (!startup)
        QFile::remove(startupFile());
    QVERIFY(TestSupport::writeFile(appFile("KVLM.Keys"), "keys"));
    m_Client->setAnswer(QStringLiteral("remove"), answer);
    c->removeActivation();
    QCOMPARE(m_Client->count(QStringLiteral("remove")), sent ? 1 : 0);
    QCOMPARE(QFileInfo::exists(appFile("KVLM.Keys")), !deleted);
    if (startup)
        QCOMPARE(QFileInfo::exists(startupFile()), !deleted);
}

void TstRegController::serverUrlOpened_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("opened");
    QTest::newRow("https") << "https://www.example.org/welcome?x=1" << true;
    QTest::newRow("http") << "http://www.example.org/" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("script") << "javascript:alert(1)" << false;
    QTest::newRow("mail") << "mailto:a@example.org" << false;
    QTest::newRow("program") << "/usr/bin/xterm" << false;
    QTest::newRow("empty") << "" << false;
}

void TstRegController::serverUrlOpened()
{
    QFETCH(QString, url);
    QFETCH(bool, opened);
    QList<QUrl> seen;
    CModalPrompt::setUrlOpener([&seen](const CModalPrompt::Request &request) {
        seen.append(request.url);
        return true;
    });
    if (!opened)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not opened")));
    QCOMPARE(CRegController::openServerUrl(url), opened);
    QCOMPARE(seen.size(), opened ? 1 : 0);
    if (opened)
        QCOMPARE(seen.first(), QUrl(url));
    CModalPrompt::clearAnswerers();
}

void TstRegController::xmlValue()
{
    QDomDocument document;
    QVERIFY(document.setContent(
        QStringLiteral("<quorvex><a><b><status>deep</status></b></a><status>shallow</status></quorvex>")));
    QCOMPARE(CRegController::getXMLValue(document, QStringLiteral("status")), QStringLiteral("deep"));
    QVERIFY(CRegController::getXMLValue(document, QStringLiteral("none")).isEmpty());
}

void TstRegController::passwordNeverLogged()
{
    const QString secret = QStringLiteral("Very-Secret-Pw-77");
    auto c = controller();
    c->setIsNewRegistration(true);
    c->setUserName(cUser);
    c->setUserPassword(secret);
    c->setTmpPassword(QStringLiteral("Tmp-Secret-55"));
    const QString md5Hex = QString::fromLatin1(md5Of(secret.toUtf8() + salt()).toHex());
    // Answers that echo nothing, and a bad one whose text is logged.
    m_Client->setAnswer(QStringLiteral("register"), QStringLiteral("<answer/>"));
    m_Client->setAnswer(QStringLiteral("connect"), RegScript::accountAnswer(0));
    m_Client->setAnswer(QStringLiteral("getrepository"), RegScript::depotDocument());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Response not valid")));
    QString url;
    c->registration(url);
    c->reRegistration(url, false);
    c->getActivationMail();
    c->isActivatedbyLink();
    c->activateQV(QStringLiteral("CODE"));
    c->getInfo();
    c->getMediaUpdate();
    c->setIsNewRegistration(true);
    c->cancelActivation();
    QVERIFY(!loggedLines().isEmpty());
    for (const QString &line : loggedLines()) {
        QVERIFY2(!line.contains(secret), qPrintable(line));
        QVERIFY2(!line.contains(QLatin1String("Tmp-Secret-55")), qPrintable(line));
        QVERIFY2(!line.contains(md5Hex, Qt::CaseInsensitive), qPrintable(line));
    }
    // Nor is the password written anywhere in the user folder.
    QDirIterator files(QV2GlobalData()->getUserAppPath(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QByteArray content = TestSupport::readFile(files.next());
        QVERIFY2(!content.contains(secret.toUtf8()), qPrintable(files.filePath()));
    }
}

void TstRegController::accountReadBackByStartUp()
{
    auto c = controller();
    c->setIsNewRegistration(true);
    c->setUserName(cUser);
    c->setUserEMail(cEmail);
    c->setUserPassword(QStringLiteral("p\u00e4ss"));
    m_Client->setAnswer(QStringLiteral("register"), RegScript::accountAnswer(0, 900, 901));
    QString url;
    QCOMPARE(c->registration(url), 0);
    const QString globalID = QV2GlobalData()->getGlobalDeviceID();

    // A second registration gives the installation a new global device id.
    m_Client->setAnswer(QStringLiteral("connect"), RegScript::accountAnswer(0, 900, 902));
    QCOMPARE(c->reRegistration(url, false), 0);
    QVERIFY(QV2GlobalData()->getGlobalDeviceID() != globalID);

    // What the start-up reads from the encrypted start-up file.
    CGlobalData reader;
    QVERIFY(reader.loadStartupSettings());
    QCOMPARE(reader.getLocalUserName(), cUser);
    QCOMPARE(reader.getLocalUserEmail(), cEmail);
    QCOMPARE(reader.getRegServerUserID(), 900u);
    QCOMPARE(reader.getRegServerDeviceID(), 902u);
    QCOMPARE(reader.getLocalDeviceName(), QSysInfo::machineHostName());
    QCOMPARE(reader.getGlobalDeviceID(), QV2GlobalData()->getGlobalDeviceID());
    QCOMPARE(reader.getLocalUserPasswordMD5(),
        QString::fromLatin1(md5Of(QByteArray("p\xc3\xa4ss") + salt()).toHex()));
    // This run holds the digest text as the file gives it back, as every later run does.
    QVERIFY(isStoredFormOf(reader.getLocalUserPasswordSHA256(), sha256Of(QByteArray("p\xe4ss") + salt())));
    QCOMPARE(QV2GlobalData()->getLocalUserPasswordSHA256(), reader.getLocalUserPasswordSHA256());
    // Encrypted: neither the user name nor the digest in clear.
    const QByteArray raw = TestSupport::readFile(startupFile());
    QVERIFY(!raw.isEmpty());
    QVERIFY(!raw.contains(cUser.toUtf8()));
    QVERIFY(!raw.contains(reader.getLocalUserPasswordMD5().toLatin1()));
}

QTEST_MAIN(TstRegController)
#include "tst_regcontroller.moc"
