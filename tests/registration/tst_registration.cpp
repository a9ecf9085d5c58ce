// The registration client: its helpers and server selection, every command of the
// catalogue as the server receives it, device keys, sending to devices and the
// answers that steer the client.

#include "RegServerSupport.h"
#include "TestSupport.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "RegServerCom/CRegServerAccess.h"
#include "RegServerCom/CRegistration.h"
#include "cryptography/keystore/CSVarbinGuard.h"
#include "cryptography/keystore/KVLM.h"
#include "cryptography/keystore/KVLMKey.h"
#include "threading/LogMessageTemplate.h"

#include <QRegularExpression>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

const QDateTime cClock(QDate(2011, 3, 4), QTime(17, 5, 9, 127), Qt::UTC);
const QString cHash = QStringLiteral("5ebe2294ecd0e0f08eab7690d2a6ee69");
const int cDevice = 7;

QString authorization(int device)
{
    return QStringLiteral(
        "<authorization><deviceid>%1</deviceid><md5password>%2</md5password></authorization>")
        .arg(device)
        .arg(cHash);
}

// Message and key blocks are encrypted anew every time: compared as placeholders.
QByteArray withoutBlocks(QByteArray document)
{
    static const QRegularExpression block(
        QStringLiteral("<message>-----BEGIN KVLM MESSAGE-----[^<]*</message>"));
    static const QRegularExpression key(
        QStringLiteral("<publickey>-----BEGIN KVLM PUBLIC KEY BLOCK-----[^<]*</publickey>"));
    return QString::fromUtf8(document)
        .replace(block, QStringLiteral("<message>*</message>"))
        .replace(key, QStringLiteral("<publickey>*</publickey>"))
        .toUtf8();
}

struct SCommandCase
{
    const char *name;
    std::function<void(CRegistration &)> call;
    const char *command; // null: a page without command
    QString body; // %A authorisation of the device, %K the device's own public key
    int device;
    const char *page;
};

QString kvlmKeyName(const QByteArray &block)
{
    KVLMKey key;
    const QByteArray phrase = CIniFileSettings::instance()->getKeyStoreBlockPassPhrase();
    if (!key.importKey(phrase.constData(), block.constData()))
        return QString();
    CSVarbinGuard<CSVarchar> xml(key.getAsXML());
    return QString::fromLatin1(xml->getCString());
}

} // namespace

class TstRegistration : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void escaping_data();
    void escaping();
    void textHelpers();
    void urls_data();
    void urls();
    void noHostIsNoServer_data();
    void noHostIsNoServer();
    void testHostFilesAreATestOption();
    void serverSelection();

    void catalogue_data();
    void catalogue();
    void localAccountAsksOnlyItsOwnHost_data();
    void localAccountAsksOnlyItsOwnHost();
    void passwordDigestNeverInClear();
    void intResults_data();
    void intResults();
    void registrationAnswerIsCut();
    void depotDocument_data();
    void depotDocument();

    void ownKey();
    void removeKeepsKeyOnFailure();
    void userKeys_data();
    void userKeys();
    void deviceIdMissing();
    void messageForTheMainServerFirst();

    void sendToEveryDevice_data();
    void sendToEveryDevice();
    void messageAnswer_data();
    void messageAnswer();
    void steering_data();
    void steering();
    void plainMessageAnswersRefused_data();
    void plainMessageAnswersRefused();

private:
    std::unique_ptr<CRegistration> client();
    QList<SCommandCase> commandCases();

    TestSupport::TempDir m_Dir;
    CFakeRegServer m_Server;
};

void TstRegistration::initTestCase()
{
    TestSupport::keepOtherThreadsOutOfTestLog();
    QVERIFY(RegTest::prepareProcess(m_Dir.path(), 1500));
    QVERIFY(m_Server.start());
    RegTest::setSetting(QStringLiteral("security/regServerMasterKey"), m_Server.serverKey().publicBlock());
    RegTest::pointClientsAt(m_Server);
}

void TstRegistration::init()
{
    m_Server.clearRequests();
    CRegistration().setRegServerUrl(m_Server.host());
}

std::unique_ptr<CRegistration> TstRegistration::client()
{
    CRegistrationOptions options;
    options.clock = [] { return cClock; };
    return std::unique_ptr<CRegistration>(new CRegistration(options));
}

void TstRegistration::escaping_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("ASCII") << "Ab"
                           << "\\u0041\\u0062";
    QTest::newRow("device name") << "Mx"
                                 << "\\u004d\\u0078";
    QTest::newRow("Latin-1") << QString(QChar(0xe9)) << "\\u00e9";
    QTest::newRow("beyond the BMP") << QString::fromUcs4(std::u32string(1, U'\U0001F600').c_str(), 1)
                                    << "\\u1f600";
}

void TstRegistration::escaping()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(CRegistration::QStringToKVTUCS4(text), escaped);
}

void TstRegistration::textHelpers()
{
    QCOMPARE(CRegistration::left(QStringLiteral("bob::Other"), "::"), QStringLiteral("bob"));
    QCOMPARE(CRegistration::right(QStringLiteral("bob::Other"), "::"), QStringLiteral("Other"));
    QCOMPARE(CRegistration::left(QStringLiteral("bob"), "::"), QStringLiteral("bob"));
    QVERIFY(CRegistration::right(QStringLiteral("bob"), "::").isEmpty());
    QString text = QStringLiteral("<quorvex>a</quorvex>tail</quorvex>");
    CRegistration::chopAfter(text, "</quorvex>");
    QCOMPARE(text, QStringLiteral("<quorvex>a</quorvex>"));
    QString untouched = QStringLiteral("no end");
    CRegistration::chopAfter(untouched, "</quorvex>");
    QCOMPARE(untouched, QStringLiteral("no end"));
    QCOMPARE(CRegServerAccess::xmlEscape("a<b>&\"'"), QByteArray("a&lt;b&gt;&amp;&quot;&apos;"));
}

void TstRegistration::urls_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("url");
    QTest::newRow("slash added") << "reg.example"
                                 << "kvas/qv2as/reg/"
                                 << ""
                                 << "https://reg.example/kvas/qv2as/reg/";
    QTest::newRow("both slashes kept") << "reg.example/"
                                       << "/p/"
                                       << ""
                                       << "https://reg.example//p/";
    QTest::newRow("plain HTTP by setting") << "127.0.0.1:81"
                                           << "/p/"
                                           << "http"
                                           << "http://127.0.0.1:81/p/";
    QTest::newRow("host names its scheme") << "https://reg.example"
                                           << "/p/"
                                           << "http"
                                           << "https://reg.example/p/";
    // No host is no server: never a URL whose host would be the page's name.
    QTest::newRow("no host") << ""
                             << ""
                             << ""
                             << "";
    QTest::newRow("blank host") << "  "
                                << "/p/"
                                << ""
                                << "";
    QTest::newRow("a scheme alone") << "https://"
                                    << ""
                                    << "http"
                                    << "";
}

void TstRegistration::urls()
{
    QFETCH(QString, host);
    QFETCH(QString, path);
    QFETCH(QString, scheme);
    QFETCH(QString, url);
    RegTest::setSetting(QStringLiteral("communication/regServerScheme"), scheme);
    QCOMPARE(CRegistration::joinUrl(host, path), url);
    RegTest::setSetting(QStringLiteral("communication/regServerScheme"), QStringLiteral("http"));
}

void TstRegistration::noHostIsNoServer_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("command");
    for (const char *host : {"", "  ", "https://", "http://"}) {
        for (const char *command : {"getMessage", "ping"})
            QTest::newRow(
                qPrintable(QStringLiteral("\"%1\", %2").arg(QLatin1String(host), QLatin1String(command))))
                << QString::fromLatin1(host) << QString::fromLatin1(command);
    }
}

void TstRegistration::noHostIsNoServer()
{
    QFETCH(QString, host);
    QFETCH(QString, command);
    // An account without a registration host (a local account's start-up file holds none, and no
    // path either): the page's name must not become the host ("https://service.htm").
    QV2GlobalData()->setRegServerUrl(QString());
    QV2GlobalData()->setRegServerPath(QString());
    CRegistration().setRegServerUrl(QString());
    const int level = QVLogGate::level();
    QVLogGate::setLevel(4);
    TestSupport::LogCapture log;
    {
        auto registration = client();
        registration->setRegServerUrl(host);
        if (command == QLatin1String("ping"))
            QCOMPARE(registration->checkInternetConnection(), -1);
        else
            QVERIFY(registration
                        ->recieve(cDevice, cHash, QStringLiteral("2.1"), QStringLiteral("LEER"), QString(),
                            QStringLiteral("Linux"), 5)
                        .isEmpty());
    }
    QVLogGate::setLevel(level);
    CRegistration().setRegServerUrl(QString());
    RegTest::pointClientsAt(m_Server);
    QVERIFY2(log.contains(QStringLiteral("no server address: request not sent")), qPrintable(log.text()));
    QVERIFY2(!log.contains(QStringLiteral("uploadPerPost")), qPrintable(log.text()));
    QVERIFY(log.lines(QtCriticalMsg).isEmpty());
    QCOMPARE(m_Server.requestCount(), 0);
}

void TstRegistration::testHostFilesAreATestOption()
{
    TestSupport::TempDir folder;
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder.path()));
    QVERIFY(
        TestSupport::writeFile(folder.filePath(QStringLiteral("_testing_host.txt")), "elsewhere.example"));
    QCOMPARE(CRegistration::getHost(), m_Server.host());
    RegTest::setSetting(QStringLiteral("communication/regServerTestHostFiles"), true);
    QCOMPARE(CRegistration::getHost(), QStringLiteral("elsewhere.example"));
    QVERIFY(TestSupport::writeFile(folder.filePath(QStringLiteral("_testing_host.txt")), QByteArray()));
    QCOMPARE(CRegistration::getHost(), m_Server.host());
    RegTest::setSetting(QStringLiteral("communication/regServerTestHostFiles"), false);
    QVERIFY(QDir::setCurrent(previous));
}

void TstRegistration::serverSelection()
{
    auto registration = client();
    CRegServerAccess *first = registration->access();
    QVERIFY(first);
    QCOMPARE(first->keyName(), QStringLiteral("regserver::QuorvexMaster"));
    // Same URL: the access object and its key name stay.
    registration->setRegServer(QStringLiteral("bob::Other"));
    QCOMPARE(registration->access(), first);
    QCOMPARE(registration->access()->keyName(), QStringLiteral("regserver::QuorvexMaster"));
    // A new host for every client: the next selection makes a new access object.
    registration->setRegServerUrl(QStringLiteral("127.0.0.1:1"));
    registration->setRegServer(QStringLiteral("Other"));
    QVERIFY(registration->access()->baseUrl().startsWith(QLatin1String("http://127.0.0.1:1/")));
    QCOMPARE(registration->access()->keyName(), QStringLiteral("regserver::Other"));
    QCOMPARE(registration->checkRegServer(QStringLiteral("x")), 0);
}

QList<SCommandCase> TstRegistration::commandCases()
{
    const qvVarCharMD5 hash = qvVarCharMD5::fromHex(cHash);
    return {
        {"register",
            [hash](CRegistration &r) {
                r.tryRegistration(QStringLiteral("Mx"), QStringLiteral("LEER"), QStringLiteral("alice"), hash,
                    QStringLiteral("a@x.org"), true, QStringLiteral("2.1"), QStringLiteral("de"), QString(),
                    QStringLiteral("Linux"), QString());
            },
            "register",
            "<enduser><email>a@x.org</email><emailsearchable>true</emailsearchable><md5password>" + cHash
                + "</md5password><username>alice</username><devicename>\\u004d\\u0078</devicename>"
                  "<distributor>LEER</distributor><clientversion>2.1</clientversion><language>de</language>"
                  "<platform>Linux</platform></enduser>",
            0, "service.htm"},
        {"connect",
            [hash](CRegistration &r) {
                r.tryConnect(QString(), QStringLiteral("alice"), hash, QString(), QStringLiteral("Mx"),
                    QStringLiteral("LEER"), QStringLiteral("2.1"), QStringLiteral("Linux"), false);
            },
            "connect",
            "<enduser><username>alice</username><md5password>" + cHash
                + "</md5password><devicename>\\u004d\\u0078</devicename><distributor>LEER</distributor>"
                  "<removedevice>false</removedevice><clientversion>2.1</clientversion><platform>Linux</"
                  "platform>"
                  "</enduser>",
            0, "service.htm"},
        {"activate",
            [hash](CRegistration &r) {
                r.tryActivation(QStringLiteral("A<&>"), cDevice, hash, QStringLiteral("2.1"));
            },
            "activate",
            "%A<enduser><actcode>A&lt;&amp;&gt;</actcode><clientversion>2.1</clientversion><publickey>%K</"
            "publickey>"
            "</enduser>",
            cDevice, "service.htm"},
        {"isActivated", [](CRegistration &r) { r.isActivatedbyLink(cDevice, cHash, QStringLiteral("2.1")); },
            "isActivated", "%A<clientversion>2.1</clientversion><publickey>%K</publickey>", cDevice,
            "service.htm"},
        {"getactivation",
            [](CRegistration &r) { r.getActivationMail(cDevice, cHash, QStringLiteral("2.1")); },
            "getactivation", "%A<clientversion>2.1</clientversion>", cDevice, "service.htm"},
        {"remove", [hash](CRegistration &r) { r.removeRegistration(99, hash, QStringLiteral("2.1")); },
            "remove", "%A<clientversion>2.1</clientversion>", 99, "service.htm"},
        {"sendPasswd", [](CRegistration &r) { r.sendPassword(QString(), QString(), QStringLiteral("2.1")); },
            "sendPasswd", "<enduser><clientversion>2.1</clientversion></enduser>", 0, "service.htm"},
        {"sendPasswd with both",
            [](CRegistration &r) {
                r.sendPassword(QStringLiteral("alice"), QStringLiteral("a@x.org"), QStringLiteral("2.1"));
            },
            "sendPasswd",
            "<enduser><clientversion>2.1</clientversion><email>a@x.org</email><username>alice</username></"
            "enduser>",
            0, "service.htm"},
        {"changeEmail",
            [](CRegistration &r) {
                r.changeEmail(cDevice, cHash, QStringLiteral("2.1"), QStringLiteral("n@x"));
            },
            "changeEmail", "%A<clientversion>2.1</clientversion><email>n@x</email>", cDevice, "service.htm"},
        {"setTicket",
            [](CRegistration &r) {
                r.setTicket(cDevice, cHash, QStringLiteral("T1"), QStringLiteral("2.1"));
            },
            "setTicket", "%A<ticket>T1</ticket><clientversion>2.1</clientversion>", cDevice, "service.htm"},
        {"ping", [](CRegistration &r) { r.checkInternetConnection(); }, nullptr, "", 0, "ping.htm"},
        {"search",
            [](CRegistration &r) {
                r.searchByPhrase(cDevice, cHash, QStringLiteral("QuorvexMaster"), QStringLiteral("bo b"),
                    QStringLiteral("2.1"));
            },
            "search", "%A<clientversion>2.1</clientversion><searchphrase>bo b</searchphrase>", cDevice,
            "service.htm"},
        {"getinfo", [hash](CRegistration &r) { r.getinfo(cDevice, hash, 12345, QStringLiteral("2.1")); },
            "getinfo", "%A<deviceid>7</deviceid><clientversion>2.1</clientversion>", cDevice, "service.htm"},
        {"getrepository", [hash](CRegistration &r) { r.getDepot(cDevice, hash, QStringLiteral("2.1")); },
            "getrepository", "%A<clientversion>2.1</clientversion>", cDevice, "service.htm"},
        {"getkey",
            [](CRegistration &r) { r.installUserKey(cDevice, cHash, QStringLiteral("12::QuorvexMaster")); },
            "getkey", "%A<device><id>12</id></device>", cDevice, "service.htm"},
        {"getdeviceid",
            [](CRegistration &r) {
                r.getDeviceID(cDevice, cHash, QStringLiteral("bob::QuorvexMaster"), QStringLiteral("2.1"));
            },
            "getdeviceid", "%A<enduser><username>bob</username><clientversion>2.1</clientversion></enduser>",
            cDevice, "service.htm"},
        {"sendEmail",
            [](CRegistration &r) {
                r.sendEmail(cDevice, cHash, QStringLiteral("bob"), QStringLiteral("Hi"),
                    QStringLiteral("2.1"), QStringLiteral("S"), QStringLiteral("LEER"), INV_TYPE_INVITE);
            },
            "sendEmail",
            "%A<clientversion>2.1</clientversion><emailoruser>bob</emailoruser><text>\\u0048\\u0069</text>"
            "<space>\\u0053</space><distributor>LEER</distributor><invitationtype>1</invitationtype>",
            cDevice, "service.htm"},
        {"revoke",
            [](CRegistration &r) {
                r.revoke(
                    cDevice, cHash, QStringLiteral("bob"), QStringLiteral("2.1"), QStringLiteral("SH"), true);
            },
            "revoke",
            "%A<enduser><clientversion>2.1</clientversion><emailoruser>bob</emailoruser><spacehash>SH</"
            "spacehash>"
            "<ownspace>true</ownspace></enduser>",
            cDevice, "service.htm"},
        {"getMessage",
            [](CRegistration &r) {
                r.recieve(cDevice, cHash, QStringLiteral("2.1"), QStringLiteral("LEER"), QString(),
                    QStringLiteral("Linux"), 5);
            },
            "getMessage",
            "%A<clientversion>2.1</clientversion><distributor>LEER</distributor><platform>Linux</platform>"
            "<lastmessageid>5</lastmessageid>",
            cDevice, "service.htm"},
        {"deleteMessage", [](CRegistration &r) { r.deleteMessage(cDevice, cHash, 9, QStringLiteral("2.1")); },
            "deleteMessage", "%A<clientversion>2.1</clientversion><messageid>9</messageid>", cDevice,
            "service.htm"},
        {"sendfd",
            [](CRegistration &r) {
                r.sendfd(
                    cDevice, cHash, 44, QStringLiteral("note"), QStringLiteral("2.1"), QStringLiteral("SH"));
            },
            "sendfd",
            "%A<enduser><clientversion>2.1</clientversion><origin>7</origin><userid>44</"
            "userid><spacehash>SH</spacehash>"
            "</enduser><message>*</message>",
            cDevice, "service.htm"},
        {"sendsf",
            [](CRegistration &r) {
                r.sendsf(cDevice, cHash, QStringLiteral("b@x"), QStringLiteral("note"), QStringLiteral("2.1"),
                    QStringLiteral("SH"));
            },
            "sendsf",
            "%A<enduser><clientversion>2.1</clientversion><origin>7</origin><email>b@x</email></enduser>"
            "<spacehash>SH</spacehash><message>*</message>",
            cDevice, "service.htm"},
    };
}

void TstRegistration::catalogue_data()
{
    QTest::addColumn<int>("index");
    const QList<SCommandCase> cases = commandCases();
    for (int i = 0; i < cases.size(); ++i)
        QTest::newRow(cases.at(i).name) << i;
}

void TstRegistration::localAccountAsksOnlyItsOwnHost_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("ownHost");
    const QList<SCommandCase> cases = commandCases();
    for (int i = 0; i < cases.size(); ++i) {
        QTest::newRow(qPrintable(QStringLiteral("%1, built-in host").arg(QLatin1String(cases.at(i).name))))
            << i << false;
        QTest::newRow(
            qPrintable(QStringLiteral("%1, host the user set").arg(QLatin1String(cases.at(i).name))))
            << i << true;
    }
}

void TstRegistration::localAccountAsksOnlyItsOwnHost()
{
    QFETCH(int, index);
    QFETCH(bool, ownHost);
    // A local account (a user, no device at a registration server) asks no registration server
    // whose address the user did not set, whatever road the request takes.
    const SCommandCase c = commandCases().at(index);
    if (ownHost)
        RegTest::setSetting(QStringLiteral("communication/defaultRegServerUrl"), m_Server.host());
    QV2GlobalData()->setLocalUserName(QStringLiteral("alice"));
    QVERIFY(QV2GlobalData()->isLocalAccount());
    {
        auto registration = client();
        registration->getMyPublicKey(cDevice, true);
        c.call(*registration);
    }
    QV2GlobalData()->setLocalUserName(QString());
    RegTest::setSetting(QStringLiteral("communication/defaultRegServerUrl"), QVariant());
    QCOMPARE(m_Server.requestCount() > 0, ownHost);
}

void TstRegistration::catalogue()
{
    QFETCH(int, index);
    const SCommandCase c = commandCases().at(index);
    auto registration = client();
    // The device key exists before a request that carries it.
    registration->getMyPublicKey(cDevice, true);
    c.call(*registration);

    QList<CFakeRegServer::SRequest> requests = m_Server.requests();
    QVERIFY(!requests.isEmpty());
    const CFakeRegServer::SRequest request = requests.last();
    QCOMPARE(request.page, QString::fromLatin1(c.page));
    QCOMPARE(request.encrypted, c.command != nullptr);
    QString body = c.body;
    body.replace(QStringLiteral("%A"), authorization(c.device))
        .replace(QStringLiteral("%K"), QStringLiteral("*"));
    const QByteArray expected = "<?xml version='1.0' encoding='UTF-8' ?><quorvex><version>1000</version>"
        + (c.command ? QByteArray("<command>") + c.command + "</command>" : QByteArray())
        + "<requesttime>2011-03-04 17:05:09.12</requesttime>" + body.toUtf8() + "</quorvex>";
    const QByteArray actual = withoutBlocks(request.document);
    QVERIFY2(actual == expected, (actual.right(300) + "\n" + expected.right(300)).constData());
    const QString block = request.value(QStringLiteral("message"));
    if (!block.isEmpty())
        QCOMPARE(m_Server.serverKey().decrypt(block.toUtf8()), QByteArray("note"));
    const QString key = request.value(QStringLiteral("publickey"));
    if (c.body.contains(QLatin1String("%K")))
        QVERIFY(KVLM().samePublicKey("7::QuorvexMaster", key.toUtf8().constData()));
}

void TstRegistration::passwordDigestNeverInClear()
{
    auto registration = client();
    registration->getMyPublicKey(cDevice, true);
    for (const SCommandCase &c : commandCases())
        c.call(*registration);
    QVERIFY(m_Server.requestCount() >= commandCases().size());
    for (const CFakeRegServer::SRequest &request : m_Server.requests()) {
        QVERIFY2(!request.raw.contains(cHash.toLatin1()), request.target.constData());
        QVERIFY(!request.target.contains(cHash.toLatin1()));
    }
}

void TstRegistration::intResults_data()
{
    QTest::addColumn<QByteArray>("inner");
    QTest::addColumn<int>("result");
    QTest::newRow("number") << QByteArray("<intresult>12</intresult>") << 12;
    QTest::newRow("missing") << QByteArray("<other>1</other>") << -1;
    // "yes" is no confirmation: a result that is not a number is a failure.
    QTest::newRow("not a number") << QByteArray("<intresult>yes</intresult>") << -1;
}

void TstRegistration::intResults()
{
    QFETCH(QByteArray, inner);
    QFETCH(int, result);
    TestSupport::LogCapture log;
    auto registration = client();
    m_Server.setEncryptAnswers(false);
    KVLM().deleteKey("55::QuorvexMaster");
    m_Server.pushAnswer(CFakeRegServer::plain(inner));
    QCOMPARE(registration->getActivationMail(55, cHash, QStringLiteral("2.1")), result);
    if (result == -1)
        QVERIFY(log.contains(QStringLiteral("ERROR in XML. Expected <intresult>-value is missing: ")));
    m_Server.setEncryptAnswers(true);
}

void TstRegistration::registrationAnswerIsCut()
{
    auto registration = client();
    m_Server.pushAnswer(CFakeRegServer::raw("<r><quorvex><intresult>0</intresult></quorvex><trailing/></r>"));
    const QString answer = registration->tryRegistration(QStringLiteral("d"), QString(), QStringLiteral("u"),
        qvVarCharMD5::fromHex(cHash), QString(), false, QString(), QString(), QString(), QString(),
        QString());
    QVERIFY(answer.endsWith(QLatin1String("</quorvex>")));
    QVERIFY(!answer.contains(QLatin1String("trailing")));
}

void TstRegistration::depotDocument_data()
{
    QTest::addColumn<QByteArray>("depot");
    QTest::addColumn<QString>("expected");
    QTest::newRow("trailing bytes cut")
        << QByteArray("<document><a>1</a></document>tail") << "<document><a>1</a></document>";
    QTest::newRow("zero byte ends it") << QByteArray("<document>x\0y</document>", 24) << "<document>x";
    QTest::newRow("empty") << QByteArray() << "";
}

void TstRegistration::depotDocument()
{
    QFETCH(QByteArray, depot);
    QFETCH(QString, expected);
    m_Server.setDepotDocument(depot);
    QCOMPARE(client()->getDepot(cDevice, cHash, QStringLiteral("2.1")), expected);
}

void TstRegistration::ownKey()
{
    auto registration = client();
    KVLM store;
    store.deleteKey("70::QuorvexMaster");
    QVERIFY(registration->getMyPublicKey(70, false).isEmpty());
    QVERIFY(!store.keyExist("70::QuorvexMaster"));
    const QString block = registration->getMyPublicKey(70, true);
    QVERIFY(block.startsWith(QLatin1String("-----BEGIN KVLM PUBLIC KEY BLOCK-----")));
    QVERIFY(store.keyExist("70::QuorvexMaster"));
    const QString xml = kvlmKeyName(block.toUtf8());
    QVERIFY2(xml.contains(QLatin1String("<name>Quorvex User #70</name>"))
            && xml.contains(QLatin1String("<comment>This key was created by your Quorvex software</comment>"))
            && xml.contains(QLatin1String("<devicename>70::QuorvexMaster</devicename>")),
        qPrintable(xml));
    // Never replaced while it exists.
    QVERIFY(store.samePublicKey(
        "70::QuorvexMaster", registration->getMyPublicKey(70, true).toUtf8().constData()));
    const QString extracted = registration->extractPublicKey(70u);
    QVERIFY(extracted.endsWith(QLatin1String("-----END KVLM PUBLIC KEY BLOCK-----")));
    QVERIFY(store.samePublicKey("70::QuorvexMaster", extracted.toUtf8().constData()));
    QCOMPARE(CRegistration::getMyUniqueDevice(4711), QStringLiteral("4711::QuorvexMaster"));
}

void TstRegistration::removeKeepsKeyOnFailure()
{
    auto registration = client();
    registration->getMyPublicKey(71, true);
    m_Server.pushAnswer(CFakeRegServer::error(QStringLiteral("-3")));
    QCOMPARE(registration->removeRegistration(71, qvVarCharMD5::fromHex(cHash), QStringLiteral("2.1")), -1);
    QVERIFY(KVLM().keyExist("71::QuorvexMaster"));
    m_Server.pushAnswer(CFakeRegServer::armoured("<intresult>0</intresult>"));
    m_Server.setDeviceKey(71, registration->getMyPublicKey(71, false).toUtf8());
    QCOMPARE(registration->removeRegistration(71, qvVarCharMD5::fromHex(cHash), QStringLiteral("2.1")), 0);
    QVERIFY(!KVLM().keyExist("71::QuorvexMaster"));
}

void TstRegistration::userKeys_data()
{
    QTest::addColumn<QString>("blockName");
    QTest::addColumn<bool>("stored");
    QTest::newRow("the asked device") << "12::QuorvexMaster" << true;
    QTest::newRow("planted: another device") << "13::QuorvexMaster" << false;
    QTest::newRow("planted: this device's own") << "7::QuorvexMaster" << false;
    QTest::newRow("planted: a server's") << "regserver::QuorvexMaster" << false;
}

void TstRegistration::userKeys()
{
    QFETCH(QString, blockName);
    QFETCH(bool, stored);
    auto registration = client();
    KVLM store;
    store.deleteKey("12::QuorvexMaster");
    store.deleteKey("13::QuorvexMaster");
    const QString own = registration->getMyPublicKey(cDevice, true);
    CTestKeyPair key(blockName, 500);
    m_Server.setDeviceKey(12, key.publicBlock());
    TestSupport::LogCapture log;
    registration->installUserKey(cDevice, cHash, QStringLiteral("12::QuorvexMaster"));
    QCOMPARE(store.keyExist("12::QuorvexMaster"), stored);
    if (!stored) {
        QVERIFY(log.contains(QStringLiteral("-29738")));
        QVERIFY(!store.keyExist("13::QuorvexMaster"));
        QVERIFY(store.samePublicKey("7::QuorvexMaster", own.toUtf8().constData()));
        QVERIFY(
            store.samePublicKey("regserver::QuorvexMaster", m_Server.serverKey().publicBlock().constData()));
    } else {
        // A second fetch keeps the stored key and logs the refusal.
        CTestKeyPair other(blockName, 501);
        m_Server.setDeviceKey(12, other.publicBlock());
        registration->installUserKey(cDevice, cHash, QStringLiteral("12::QuorvexMaster"));
        QVERIFY(log.contains(QStringLiteral("already exists")));
        QVERIFY(store.samePublicKey("12::QuorvexMaster", key.publicBlock().constData()));
    }
}

void TstRegistration::deviceIdMissing()
{
    auto registration = client();
    TestSupport::LogCapture log;
    m_Server.setCommandAnswer(QStringLiteral("getdeviceid"), "<nothing/>");
    QCOMPARE(registration->getDeviceID(
                 cDevice, cHash, QStringLiteral("bob::QuorvexMaster"), QStringLiteral("2.1")),
        -1);
    QVERIFY(log.contains(QStringLiteral("ERROR in XML. Expected <id>-value is missing: ")));
    m_Server.setCommandAnswer(QStringLiteral("getdeviceid"), QByteArray());
}

void TstRegistration::messageForTheMainServerFirst()
{
    KVLM().deleteKey(CRegServerAccess::cMasterKeyName);
    auto registration = client();
    QCOMPARE(registration->sendsf(cDevice, cHash, QStringLiteral("b@x"), QStringLiteral("note"),
                 QStringLiteral("2.1"), QStringLiteral("SH")),
        0);
    QCOMPARE(m_Server.serverKey().decrypt(m_Server.lastRequest().value(QStringLiteral("message")).toUtf8()),
        QByteArray("note"));
}

void TstRegistration::sendToEveryDevice_data()
{
    QTest::addColumn<QList<int>>("devices");
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("two devices") << QList<int> {12, 15} << "carol" << 0 << QStringList {"12", "15"};
    QTest::newRow("no device yet") << QList<int> {0} << "dave" << 0 << QStringList();
    QTest::newRow("unknown user") << QList<int>() << "nobody" << -1 << QStringList();
    // The server names device 16 again and again: the loop ends.
    QTest::newRow("repeated device") << QList<int> {16, 16} << "eve" << -1 << QStringList {"16"};
}

void TstRegistration::sendToEveryDevice()
{
    QFETCH(QList<int>, devices);
    QFETCH(QString, user);
    QFETCH(int, result);
    QFETCH(QStringList, sent);
    if (!devices.isEmpty())
        m_Server.addUser(user, devices);
    QMap<int, QSharedPointer<CTestKeyPair>> keys;
    for (const int device : devices) {
        if (device <= 0)
            continue;
        KVLM().deleteKey(QByteArray::number(device).append("::QuorvexMaster").constData());
        keys.insert(device,
            QSharedPointer<CTestKeyPair>::create(
                QString::number(device) + QStringLiteral("::QuorvexMaster"), 600 + device));
        m_Server.setDeviceKey(device, keys.value(device)->publicBlock());
    }
    TestSupport::LogCapture log;
    auto registration = client();
    QCOMPARE(registration->invite(cDevice, cHash, user + QStringLiteral("::QuorvexMaster"),
                 QStringLiteral("join us"), QStringLiteral("2.1"), QStringLiteral("SH")),
        result);
    QStringList sentTo;
    for (const CFakeRegServer::SRequest &request : m_Server.requests()) {
        if (request.command != QLatin1String("send"))
            continue;
        const QString id = QString::fromUtf8(request.document)
                               .section(QStringLiteral("<device><id>"), 1)
                               .section(QLatin1Char('<'), 0, 0);
        sentTo << id;
        // Each copy is encrypted for that device's key.
        const CTestKeyPair *pair = keys.value(id.toInt()).data();
        QVERIFY(pair);
        QCOMPARE(pair->decrypt(request.value(QStringLiteral("message")).toUtf8()), QByteArray("join us"));
    }
    QCOMPARE(sentTo, sent);
    for (const QString &id : sent)
        QVERIFY(log.contains(QStringLiteral("Sending invitation to \"%1\" Device: %2").arg(user, id)));
}

void TstRegistration::messageAnswer_data()
{
    QTest::addColumn<QByteArray>("steering");
    QTest::addColumn<bool>("queued");
    QTest::addColumn<QString>("expected");
    const QString head = QStringLiteral("<?xml version='1.0' encoding='UTF-8' ?><quorvex>");
    QTest::newRow("nothing waiting, defaults") << QByteArray() << false
                                               << head
            + "<status>0</status><ticket>0</ticket><intervall>300</intervall><media>0</media><regserver></"
              "regserver>"
              "<versionupdate></versionupdate><debug>4</debug><messageid>-1</messageid><message></message></"
              "quorvex>";
    QTest::newRow("message decrypted, interval raised to the minimum")
        << QByteArray("<intervall>10</intervall><ticket>3</ticket><debug>2</debug>") << true
        << head
            + "<status>1</status><ticket>3</ticket><intervall>60</intervall><media>0</media><regserver></"
              "regserver>"
              "<versionupdate></versionupdate><debug>2</debug><messageid>1</messageid>"
              "<message>-----BEGIN INVITATION DOCUMENT-----&lt;x&gt;</message></quorvex>";
    QTest::newRow("interval cut to the maximum")
        << QByteArray("<intervall>999999</intervall><versionupdate>2.2</versionupdate>") << false
        << head
            + "<status>0</status><ticket>0</ticket><intervall>3600</intervall><media>0</media><regserver></"
              "regserver>"
              "<versionupdate>2.2</versionupdate><debug>4</debug><messageid>-1</messageid><message></"
              "message></quorvex>";
}

void TstRegistration::messageAnswer()
{
    QFETCH(QByteArray, steering);
    QFETCH(bool, queued);
    QFETCH(QString, expected);
    auto registration = client();
    const int device = 80 + QTest::currentDataTag()[0];
    m_Server.setDeviceKey(device, registration->getMyPublicKey(device, true).toUtf8());
    if (queued)
        m_Server.queueMessage(device, "-----BEGIN INVITATION DOCUMENT-----<x>");
    m_Server.setMessageSteering(steering);
    QCOMPARE(registration->recieve(device, cHash, QStringLiteral("2.1"), QStringLiteral("LEER"), QString(),
                 QStringLiteral("Linux"), 0),
        expected);
    m_Server.setMessageSteering(QByteArray());
}

void TstRegistration::steering_data()
{
    RegTest::addRegServerHostRows();
}

void TstRegistration::steering()
{
    QFETCH(QString, kind);
    QFETCH(bool, taken);
    CFakeRegServer second;
    const QString value = RegTest::regServerHostValue(kind, m_Server, second);
    QVERIFY(!value.isEmpty());

    auto registration = client();
    const int device = 90;
    m_Server.setDeviceKey(device, registration->getMyPublicKey(device, true).toUtf8());
    m_Server.setMessageSteering("<regserver>" + value.toUtf8() + "</regserver>");
    const QString answer = registration->recieve(
        device, cHash, QStringLiteral("2.1"), QStringLiteral("LEER"), QString(), QStringLiteral("Linux"), 0);
    m_Server.setMessageSteering(QByteArray());
    QVERIFY(!answer.isEmpty());
    QCOMPARE(CRegistration::getHost(), taken ? second.host() : m_Server.host());
    QCOMPARE(answer.contains(QStringLiteral("<regserver>") + second.host() + QStringLiteral("</regserver>")),
        taken);
    CRegistration().setRegServerUrl(m_Server.host());
}

void TstRegistration::plainMessageAnswersRefused_data()
{
    RegTest::addPlainAnswerRows();
}

void TstRegistration::plainMessageAnswersRefused()
{
    QFETCH(QByteArray, code);
    CFakeRegServer second;
    const QString host = RegTest::regServerHostValue(QStringLiteral("samekey"), m_Server, second);
    QVERIFY(!host.isEmpty());
    auto registration = client();
    const int device = 91;
    m_Server.setDeviceKey(device, registration->getMyPublicKey(device, true).toUtf8());
    m_Server.pushAnswer(CFakeRegServer::plain(RegTest::steeringAnswer(code, host)));
    QCOMPARE(registration->recieve(device, cHash, QStringLiteral("2.1"), QStringLiteral("LEER"), QString(),
                 QStringLiteral("Linux"), 0),
        QString());
    QCOMPARE(m_Server.requestCount(), 1);
    QCOMPARE(CRegistration::getHost(), m_Server.host());
    QVERIFY(second.requests().isEmpty());
    // The same answer armoured is the server's own: it steers.
    m_Server.pushAnswer(CFakeRegServer::armoured(RegTest::steeringAnswer(QByteArray(), host)));
    QVERIFY(!registration
                 ->recieve(device, cHash, QStringLiteral("2.1"), QStringLiteral("LEER"), QString(),
                     QStringLiteral("Linux"), 0)
                 .isEmpty());
    QCOMPARE(CRegistration::getHost(), second.host());
    CRegistration().setRegServerUrl(m_Server.host());
}

QTEST_MAIN(TstRegistration)
#include "tst_registration.moc"
