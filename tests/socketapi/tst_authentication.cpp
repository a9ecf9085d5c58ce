#include "IniFile/CGlobalData.h"
#include "IniFile/CPasswordDigest.h"
#include "SocketSupport.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "socketApi/CApiProcessor.h"
#include "socketApi/CAuthenticationProtocol.h"
#include "socketApi/CChannelClient.h"
#include "socketApi/CChannelServer.h"
#include "socketApi/CMacFSEventsControlCommandProtocolHandler.h"

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

const char cUser[] = "alice";
const char cPassword[] = "s3cret pass";

QString digestHex(const QString &password)
{
    return QString::fromLatin1(CPasswordDigest::digest(password).toHex());
}

QByteArray replyValue(const QByteArray &reply)
{
    QXmlStreamReader reader(reply);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("auth-reply"))
            return reader.attributes().value(QStringLiteral("value")).toLatin1();
    }
    return QByteArray("<none>");
}

} // namespace

// The login on every channel: the request a client writes, the server's check against the local
// user, the reply, the switch it allows, the digest command, and what never reaches the log.
class TestAuthentication : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void login_data();
    void login();
    void unknownGroupIsRefused();
    void identifierInAnyCase();
    void unreadableRequests_data();
    void unreadableRequests();
    void clientReadsTheReply_data();
    void clientReadsTheReply();
    void clientWithoutPasswordSendsNoLogin();
    void cryptGivesTheDigest_data();
    void cryptGivesTheDigest();
    void loginOverALocalSocket_data();
    void loginOverALocalSocket();

private:
    QByteArray request(const QByteArray &group, const QString &user, const QString &password);
    QString file(const QByteArray &content);

    QTemporaryDir m_Home;
    QTemporaryDir m_Dir;
};

void TestAuthentication::initTestCase()
{
    QVERIFY(m_Home.isValid());
    TestDatabase::useHome(m_Home.path());
    QV2GlobalData()->setLocalUserName(QString::fromLatin1(cUser));
    QV2GlobalData()->setLocalUserPasswordMD5(digestHex(QString::fromLatin1(cPassword)));
}

QString TestAuthentication::file(const QByteArray &content)
{
    static int count = 0;
    const QString path = writeFile(m_Dir, QStringLiteral("auth%1.ini").arg(++count), content);
    ::chmod(QFile::encodeName(path).constData(), 0600);
    return path;
}

QByteArray TestAuthentication::request(const QByteArray &group, const QString &user, const QString &password)
{
    CApiConfig client(
        file("quorvex=client\nsocketType=local\nclientName=tool\nclientIdentifier=org.example.tool\n"
             "username="
            + user.toUtf8() + "\npassword=" + password.toUtf8() + "\n[" + group
            + "]\nconnectionServerSideOpenMode=readwrite\nprotocolHandler=x\n"));
    if (!client.readConfig())
        return QByteArray();
    CAuthenticationProtocol handler(client.channelConfig(QString::fromLatin1(group)), &client, nullptr);
    QByteArray out;
    handler.process(out);
    return out;
}

void TestAuthentication::login_data()
{
    QTest::addColumn<QByteArray>("socketType");
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<QByteArray>("group");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("handlerClass");
    const QString right = digestHex(QString::fromLatin1(cPassword));
    const QString user = QString::fromLatin1(cUser);
    QTest::newRow("right") << QByteArray("tcp") << QByteArray() << QByteArray("work") << user << right
                           << QByteArray("ok") << QByteArray("CProtocolHandler");
    QTest::newRow("wrong password") << QByteArray("tcp") << QByteArray() << QByteArray("work") << user
                                    << digestHex(QStringLiteral("guess")) << QByteArray("error")
                                    << QByteArray();
    QTest::newRow("digest in capitals") << QByteArray("tcp") << QByteArray() << QByteArray("work") << user
                                        << right.toUpper() << QByteArray("error") << QByteArray();
    QTest::newRow("clear-text password")
        << QByteArray("tcp") << QByteArray() << QByteArray("work") << user << QString::fromLatin1(cPassword)
        << QByteArray("error") << QByteArray();
    QTest::newRow("wrong user") << QByteArray("tcp") << QByteArray() << QByteArray("work")
                                << QStringLiteral("mallory") << right << QByteArray("error") << QByteArray();
    QTest::newRow("user in capitals")
        << QByteArray("tcp") << QByteArray() << QByteArray("work") << QStringLiteral("ALICE") << right
        << QByteArray("error") << QByteArray();
    QTest::newRow("no login") << QByteArray("tcp") << QByteArray() << QByteArray("work") << QString()
                              << QString() << QByteArray("error") << QByteArray();
    QTest::newRow("no login on a local socket")
        << QByteArray("local") << QByteArray() << QByteArray("work") << QString() << QString()
        << QByteArray("error") << QByteArray();
    QTest::newRow("to the login again")
        << QByteArray("tcp") << QByteArray() << QByteArray("again") << QString() << QString()
        << QByteArray("ok") << QByteArray("CAuthenticationProtocol");
    QTest::newRow("to the daemon control")
        << QByteArray("tcp") << QByteArray() << QByteArray("control") << user << right << QByteArray("ok")
        << QByteArray("CMacFSEventsControlCommandProtocolHandler");
}

void TestAuthentication::login()
{
    QFETCH(QByteArray, socketType);
    QFETCH(QByteArray, extra);
    QFETCH(QByteArray, group);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, handlerClass);
    // The control handler reaches no supervisor here.
    static const CMacFSEventsControlCommandProtocolHandler::TSupervisorLink link {
        [](CMacFSEventsControlCommandProtocolHandler *) { return true; },
        [](CMacFSEventsControlCommandProtocolHandler *) { return true; }, [] {}};
    CMacFSEventsControlCommandProtocolHandler::setSupervisorLink(&link);
    CApiConfig server(file("socketType=" + socketType + "\nlocalPipeName=/tmp/x.sock\n" + extra
        + "[work]\nconnectionServerSideOpenMode=readwrite\nprotocolHandler=query2\n"
          "[again]\nconnectionServerSideOpenMode=readwrite\nprotocolHandler=authentication\n"
          "[control]\nconnectionServerSideOpenMode=readwrite\nprotocolHandler=macfscontrolcommand\n"));
    QVERIFY(server.readConfig());
    CApiProcessor processor(11, nullptr, &server, nullptr, nullptr);
    QVERIFY(processor.initialize());
    CProtocolHandler *login = processor.currentHandler();
    QVERIFY(qobject_cast<CAuthenticationProtocol *>(login));
    QSignalSpy errors(&processor, &CApiProcessor::error);
    TestSupport::LogCapture log;
    QByteArray out;
    processor.process(request(group, user, password), out);
    QCOMPARE(replyValue(out), reply);
    if (handlerClass.isEmpty()) {
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("authentication failue"));
        QCOMPARE(processor.currentHandler(), login);
    } else {
        QCOMPARE(errors.count(), 0);
        QVERIFY(processor.currentHandler() != login);
        QCOMPARE(QByteArray(processor.currentHandler()->metaObject()->className()), handlerClass);
    }
    // Neither the login nor the local user's digest reaches the log.
    if (!password.isEmpty())
        QVERIFY(!log.contains(password));
    QVERIFY(!log.contains(digestHex(QString::fromLatin1(cPassword))));
    QVERIFY(processor.finalize());
    CMacFSEventsControlCommandProtocolHandler::setSupervisorLink(nullptr);
}

void TestAuthentication::unknownGroupIsRefused()
{
    CApiConfig server(file("socketType=tcp\n[work]\nconnectionServerSideOpenMode=read\nprotocolHandler=q\n"));
    QVERIFY(server.readConfig());
    CApiProcessor processor(12, nullptr, &server, nullptr, nullptr);
    QVERIFY(processor.initialize());
    QSignalSpy errors(&processor, &CApiProcessor::error);
    QByteArray out;
    // Group names are compared exactly.
    processor.process(
        request("Work", QString::fromLatin1(cUser), digestHex(QString::fromLatin1(cPassword))), out);
    QCOMPARE(replyValue(out), QByteArray("error"));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("authentication failed"));
}

void TestAuthentication::identifierInAnyCase()
{
    QByteArray req = request("work", QString::fromLatin1(cUser), digestHex(QString::fromLatin1(cPassword)));
    req.replace("identifier=\"org.example.tool\"", "Identifier=\"org.example.tool\"");
    QVERIFY(req.contains("Identifier="));
    CApiConfig server(file("socketType=tcp\n[work]\nconnectionServerSideOpenMode=read\nprotocolHandler=q\n"));
    QVERIFY(server.readConfig());
    CApiProcessor processor(13, nullptr, &server, nullptr, nullptr);
    QVERIFY(processor.initialize());
    QByteArray out;
    processor.process(req, out);
    QCOMPARE(replyValue(out), QByteArray("ok"));
}

void TestAuthentication::unreadableRequests_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("code");
    const QByteArray head = "<?xml version=\"1.0\"?><!DOCTYPE quorvex SYSTEM \"x\"><quorvex><authentication>";
    const QByteArray tail = "</authentication></quorvex>";
    QTest::newRow("not xml") << QByteArray("\x01garbage") << QByteArray("122");
    QTest::newRow("other DTD") << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE other><quorvex/>")
                               << QByteArray("122");
    QTest::newRow("unknown command") << head + "<hello-request/>" + tail << QByteArray("124");
    QTest::newRow("client without name")
        << head + "<auth-request><client version=\"1\" identifier=\"i\"/></auth-request>" + tail
        << QByteArray("123");
    QTest::newRow("elements in another order")
        << head + "<auth-request><protocol version=\"1\"/></auth-request>" + tail << QByteArray("122");
    QTest::newRow("crypt without password") << head + "<crypt-request/>" + tail << QByteArray("123");
}

void TestAuthentication::unreadableRequests()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, code);
    CApiConfig server(file("socketType=tcp\n[work]\nconnectionServerSideOpenMode=read\nprotocolHandler=q\n"));
    QVERIFY(server.readConfig());
    CAuthenticationProtocol handler(nullptr, &server, nullptr);
    QByteArray out;
    handler.process(request, out);
    QVERIFY2(out.contains("<error"), out.constData());
    QVERIFY2(out.contains("code=\"" + code + "\""), out.constData());
    QVERIFY(out.contains("channelName=\"unknown_channel\""));
}

void TestAuthentication::clientReadsTheReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("switched");
    QTest::addColumn<QString>("error");
    const QByteArray head = "<?xml version=\"1.0\"?><!DOCTYPE quorvex SYSTEM \"x\"><quorvex><authentication>";
    const QByteArray tail = "</authentication></quorvex>";
    QTest::newRow("ok") << head + "<auth-reply value=\"ok\"/>" + tail << true << QString();
    QTest::newRow("OK") << head + "<Auth-Reply value=\"OK\"/>" + tail << true << QString();
    QTest::newRow("error") << head + "<auth-reply value=\"error\"/>" + tail << false
                           << QStringLiteral("Authentification failed");
    QTest::newRow("no value") << head + "<auth-reply/>" + tail << false
                              << QStringLiteral("Authentification failed");
    QTest::newRow("other element") << head + "<crypt-reply/>" + tail << false
                                   << QStringLiteral("unknown request type");
    QTest::newRow("other module") << QByteArray(
        "<?xml version=\"1.0\"?><!DOCTYPE quorvex SYSTEM \"x\"><quorvex><query><auth-reply "
        "value=\"ok\"/></query></quorvex>")
                                  << false << QString();
}

void TestAuthentication::clientReadsTheReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, switched);
    QFETCH(QString, error);
    CApiConfig client(file(
        "quorvex=client\nsocketType=tcp\n[work]\nconnectionServerSideOpenMode=read\nprotocolHandler=q\n"));
    QVERIFY(client.readConfig());
    CAuthenticationProtocol handler(client.channelConfig(QStringLiteral("work")), &client, nullptr);
    QSignalSpy switches(&handler, &CAuthenticationProtocol::switchToChannelConfig);
    QSignalSpy errors(&handler, &CProtocolHandler::error);
    handler.process(static_cast<const QByteArray &>(reply));
    QCOMPARE(switches.count(), switched ? 1 : 0);
    QCOMPARE(errors.count(), error.isEmpty() ? 0 : 1);
    if (!error.isEmpty())
        QCOMPARE(errors.at(0).at(0).toString(), error);
}

void TestAuthentication::clientWithoutPasswordSendsNoLogin()
{
    const QByteArray req = request("work", QString::fromLatin1(cUser), QString());
    QVERIFY(req.contains("<auth-request>"));
    QVERIFY(req.contains("<client name=\"tool\" version=\"0.0\" identifier=\"org.example.tool\"/>"));
    QVERIFY(req.contains("<protocol version=\"1.0\"/>"));
    QVERIFY(req.contains(
        "<connection charMode=\"true\" connectionServerSideOpenMode=\"ReadWrite\" identifier=\"work\"/>"));
    QVERIFY(!req.contains("<login"));
    QVERIFY(req.contains("<!DOCTYPE quorvex SYSTEM \"http://api.quorvex.com/dtd/qv_authentication.dtd\">"));
    const QByteArray full = request("work", QString::fromLatin1(cUser), QStringLiteral("abc"));
    QVERIFY(full.contains("<login username=\"alice\" password=\"abc\"/>"));
}

void TestAuthentication::cryptGivesTheDigest_data()
{
    QTest::addColumn<QByteArray>("login");
    QTest::addColumn<bool>("answered");
    QTest::newRow("without a login") << QByteArray() << false;
    QTest::newRow("after a wrong login") << QByteArray("guess") << false;
    QTest::newRow("after the login") << QByteArray(cPassword) << true;
}

void TestAuthentication::cryptGivesTheDigest()
{
    QFETCH(QByteArray, login);
    QFETCH(bool, answered);
    // A group whose provider is the authentication handler again: the digest command stays
    // reachable after the login.
    CApiConfig serverConfig(file("socketType=local\n[again]\nconnectionServerSideOpenMode=readwrite\n"
                                 "protocolHandler=authentication\n"));
    QVERIFY(serverConfig.readConfig());
    CApiProcessor processor(1, nullptr, &serverConfig, nullptr, nullptr);
    QVERIFY(processor.initialize());
    if (!login.isEmpty()) {
        QByteArray reply;
        processor.process(
            request("again", QString::fromLatin1(cUser), digestHex(QString::fromLatin1(login))), reply);
        QCOMPARE(processor.isAuthenticated(), answered);
    }
    QByteArray out;
    processor.process("<?xml version=\"1.0\"?><!DOCTYPE quorvex SYSTEM \"x\"><quorvex><authentication>"
                      "<crypt-request password=\"s3cret pass\"/></authentication></quorvex>",
        out);
    const QByteArray expected
        = QCryptographicHash::hash(QByteArray(cPassword) + "Qv2~Rg#5sA", QCryptographicHash::Md5).toHex();
    if (!answered) {
        // Nobody gets the login digest of a guess computed before logging in.
        QVERIFY2(out.contains("crypt needs a login"), out.constData());
        QVERIFY2(!out.contains(expected), out.constData());
        return;
    }
    QVERIFY2(out.contains("<crypt-reply>"), out.constData());
    QVERIFY2(out.contains("<password md5=\"" + expected + "\"/>"), out.constData());
    QCOMPARE(expected.size(), 32);
    QCOMPARE(QV2GlobalData()->getLocalUserPasswordMD5().toLatin1(), expected);
}

void TestAuthentication::loginOverALocalSocket_data()
{
    QTest::addColumn<bool>("right");
    QTest::newRow("right") << true;
    QTest::newRow("wrong") << false;
}

void TestAuthentication::loginOverALocalSocket()
{
    QFETCH(bool, right);
    const QByteArray socket = QFile::encodeName(m_Dir.filePath(QStringLiteral("auth.sock")));
    CApiConfig serverConfig(file("socketType=local\nlocalPipeName=" + socket
        + "\n[work]\nconnectionServerSideOpenMode=readwrite\nprotocolHandler=query2\n"));
    QVERIFY(serverConfig.readConfig());
    CChannelServer server(1, &serverConfig, nullptr);
    server.onStartUp();
    const QString password
        = right ? digestHex(QString::fromLatin1(cPassword)) : digestHex(QStringLiteral("no"));
    CApiConfig clientConfig(file("quorvex=client\nsocketType=local\nlocalPipeName=" + socket
        + "\nusername=alice\npassword=" + password.toLatin1()
        + "\n[work]\nconnectionServerSideOpenMode=readwrite\nprotocolHandler=query2\n"));
    QVERIFY(clientConfig.readConfig());
    CChannelClient client(2, &clientConfig, nullptr);
    QSignalSpy clientDown(&client, &AChannelPeer::shutDown);
    QSignalSpy serverGone(&server, &CChannelServer::allClientsDisconnected);
    client.onStartUp();
    if (!right) {
        QVERIFY(waitFor(clientDown));
        QVERIFY(waitFor(serverGone));
        return;
    }
    const quint32 id = client.channelIDs().first();
    QTRY_VERIFY_WITH_TIMEOUT(client.processor(id)->hasSwitchedToProvider(), 10000);
    QCOMPARE(server.channelCount(), 1);
    QVERIFY(server.processor(server.channelIDs().first())->hasSwitchedToProvider());
    QCOMPARE(server.unauthenticatedChannelCount(), 0);
}

QTEST_GUILESS_MAIN(TestAuthentication)
#include "tst_authentication.moc"
