#include "IniFile/CGlobalData.h"
#include "IniFile/CPasswordDigest.h"
#include "SocketSupport.h"
#include "TestDatabase.h"
#include "socketApi/CApiProcessor.h"
#include "socketApi/CChannelServer.h"

#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

const char cUser[] = "alice";
const char cPassword[] = "s3cret pass";

QByteArray rightDigest()
{
    return CPasswordDigest::digest(QString::fromLatin1(cPassword)).toHex();
}

// A login request as a client writes it; `extra` lands inside the client element.
QByteArray loginRequest(const QByteArray &digest, const QByteArray &extra = QByteArray())
{
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE quorvex SYSTEM "
           "\"http://api.quorvex.com/dtd/qv_authentication.dtd\">\n"
           "<quorvex><authentication><auth-request><client name=\"tool\" version=\"1\" "
           "identifier=\"org.example.tool\""
        + extra
        + "/><protocol version=\"1.0\"/><connection charMode=\"true\" "
          "connectionServerSideOpenMode=\"ReadWrite\" "
          "identifier=\"work\"/><login username=\"alice\" password=\""
        + digest + "\"/></auth-request></authentication></quorvex>\n";
}

QByteArray manyAttributes(int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += " a" + QByteArray::number(i) + "=\"v\"";
    return out;
}

QByteArray textFrame(const QByteArray &payload)
{
    return QByteArray::number(payload.size()).rightJustified(10, ' ') + payload;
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

// What a local peer can do to the socket-API server before and after its login: how large its
// frames and their XML may be, how fast it may guess, and how long it may wait idle.
class TestChannelGuards : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void frameSizeBeforeLogin_data();
    void frameSizeBeforeLogin();
    void xmlBounds_data();
    void xmlBounds();
    void failedLoginsBackOff_data();
    void failedLoginsBackOff();
    void writingOnWhileWaitingEndsTheChannel();
    void loginWindowIsSeconds_data();
    void loginWindowIsSeconds();
    void idleChannelsDoNotHoldTheLimit();

private:
    QString config(const QByteArray &extra);
    QString socketPath() const { return m_Dir.filePath(QStringLiteral("guard.sock")); }
    std::unique_ptr<CChannel> loggedInClient();

    QTemporaryDir m_Home;
    QTemporaryDir m_Dir;
    CChannelFilterManagement m_Filters;
};

void TestChannelGuards::initTestCase()
{
    QVERIFY(m_Home.isValid());
    QVERIFY(m_Dir.isValid());
    TestDatabase::useHome(m_Home.path());
    QV2GlobalData()->setLocalUserName(QString::fromLatin1(cUser));
    QV2GlobalData()->setLocalUserPasswordMD5(QString::fromLatin1(rightDigest()));
}

QString TestChannelGuards::config(const QByteArray &extra)
{
    static int count = 0;
    const QString path = writeFile(m_Dir, QStringLiteral("guard%1.ini").arg(++count),
        (extra.contains("socketType=") ? QByteArray() : QByteArray("socketType=local\n")) + "localPipeName="
            + QFile::encodeName(socketPath()) + "\n" + extra
            + "\n[work]\nconnectionServerSideOpenMode=readwrite\nprotocolHandler=echo\n");
    ::chmod(QFile::encodeName(path).constData(), 0600);
    return path;
}

std::unique_ptr<CChannel> TestChannelGuards::loggedInClient()
{
    auto client = openClient(&m_Filters, CSocketBase::eLocalSocket, socketPath(), 0);
    if (!client || !client->sendData(loginRequest(rightDigest())))
        return nullptr;
    QByteArray reply;
    if (!takePacket(client.get(), &reply) || replyValue(reply) != "ok")
        return nullptr;
    return client;
}

void TestChannelGuards::frameSizeBeforeLogin_data()
{
    // What the peer writes: a header alone, announcing a body it never sends.
    QTest::addColumn<int>("announced");
    QTest::addColumn<bool>("closed");
    QTest::newRow("4 KiB") << 4096 << false;
    QTest::newRow("one byte more") << 4097 << true;
    QTest::newRow("16 MiB") << 16 * 1024 * 1024 << true;
}

void TestChannelGuards::frameSizeBeforeLogin()
{
    QFETCH(int, announced);
    QFETCH(bool, closed);
    // The login window is long here: only the frame's header can end the channel soon.
    CApiConfig serverConfig(config("authenticationTimeout=60"));
    QVERIFY(serverConfig.readConfig());
    CChannelServer server(1, &serverConfig, nullptr);
    server.onStartUp();
    QLocalSocket raw;
    raw.connectToServer(socketPath());
    QVERIFY(raw.waitForConnected(10000));
    QTRY_COMPARE_WITH_TIMEOUT(server.channelCount(), 1, 10000);
    raw.write(QByteArray::number(announced).rightJustified(10, ' ') + "<");
    QVERIFY(raw.waitForBytesWritten(10000));
    if (closed) {
        QTRY_COMPARE_WITH_TIMEOUT(raw.state(), QLocalSocket::UnconnectedState, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(server.channelCount(), 0, 10000);
        QCOMPARE(raw.bytesAvailable(), qint64(0));
        return;
    }
    // Still waiting for the body; the channel stands and a login on another one goes through.
    auto client = loggedInClient();
    QVERIFY(client);
    QCOMPARE(raw.state(), QLocalSocket::ConnectedState);
    QCOMPARE(server.channelCount(), 2);
}

void TestChannelGuards::xmlBounds_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("closed");
    QTest::newRow("login with 16 attributes in an element")
        << false << loginRequest(rightDigest(), manyAttributes(13)) << false;
    QTest::newRow("login with 200 attributes in an element")
        << false << loginRequest(rightDigest(), manyAttributes(200)) << true;
    QTest::newRow("login nested 9 deep")
        << false << loginRequest(rightDigest()).replace("<client", "<x><x><x><x><x><x><client") << true;
    const QByteArray query
        = "<?xml version=\"1.0\"?><!DOCTYPE quorvex SYSTEM \"x\"><quorvex><query><list-request";
    QTest::newRow("request of a logged-in peer")
        << true << query + manyAttributes(10) + "/></query></quorvex>" << false;
    QTest::newRow("60,000 attributes after the login")
        << true << query + manyAttributes(60000) + "/></query></quorvex>" << true;
    QTest::newRow("internal DTD subset after the login")
        << true
        << QByteArray(
               "<?xml version=\"1.0\"?><!DOCTYPE quorvex [<!ENTITY a \"aaaa\">]><quorvex>&a;</quorvex>")
        << true;
}

void TestChannelGuards::xmlBounds()
{
    QFETCH(bool, loggedIn);
    QFETCH(QByteArray, frame);
    QFETCH(bool, closed);
    CApiConfig serverConfig(config("authenticationTimeout=60"));
    QVERIFY(serverConfig.readConfig());
    CChannelServer server(1, &serverConfig, nullptr);
    server.onStartUp();
    std::unique_ptr<CChannel> client
        = loggedIn ? loggedInClient() : openClient(&m_Filters, CSocketBase::eLocalSocket, socketPath(), 0);
    QVERIFY(client);
    QSignalSpy gone(client.get(), &CChannel::closed);
    QVERIFY(client->sendData(frame));
    if (closed) {
        QVERIFY(waitFor(gone));
        QTRY_COMPARE_WITH_TIMEOUT(server.channelCount(), 0, 10000);
        QVERIFY(!client->hasReceivedData());
        // The server goes on serving.
        QVERIFY(loggedInClient());
        return;
    }
    QByteArray reply;
    QVERIFY(takePacket(client.get(), &reply));
    if (!loggedIn)
        QCOMPARE(replyValue(reply), QByteArray("ok"));
    else
        QCOMPARE(reply, frame);
    QCOMPARE(gone.count(), 0);
}

void TestChannelGuards::failedLoginsBackOff_data()
{
    // The peer is the user at the other end of a local socket, the address of a TCP one.
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<int>("failures");
    QTest::addColumn<qint64>("waitMs");
    QTest::newRow("no failure: answered at once") << false << 0 << qint64(0);
    QTest::newRow("one failure: one pause") << false << 1 << qint64(3600000);
    QTest::newRow("three failures: four pauses") << false << 3 << qint64(4 * 3600000LL);
    QTest::newRow("tcp: three failures: four pauses") << true << 3 << qint64(4 * 3600000LL);
}

void TestChannelGuards::failedLoginsBackOff()
{
    QFETCH(bool, tcp);
    QFETCH(int, failures);
    QFETCH(qint64, waitMs);
    CApiConfig serverConfig(config(tcp ? "socketType=tcp\nserverHostAddress=127.0.0.1\nserverPort=0\nauthenticationTimeout=60"
                                       : "authenticationTimeout=60"));
    QVERIFY(serverConfig.readConfig());
    qint64 now = 1000;
    CLoginGate::TPolicy policy;
    policy.firstDelayMs = 3600000;
    policy.maxDelayMs = 100 * 3600000LL;
    policy.forgetAfterMs = 1000 * 3600000LL;
    CChannelServer server(1, &serverConfig, nullptr, policy, [&now] { return now; });
    server.onStartUp();
    QVERIFY(server.serverBase()->isListening());
    const CSocketBase::TSocketType type = tcp ? CSocketBase::eTcpSocket : CSocketBase::eLocalSocket;
    const QString target = tcp ? QStringLiteral("127.0.0.1") : socketPath();
    const quint16 port = tcp ? server.serverBase()->serverPort() : 0;
    for (int i = 0; i < failures; ++i) {
        auto guess = openClient(&m_Filters, type, target, port);
        QVERIFY(guess);
        QSignalSpy gone(guess.get(), &CChannel::closed);
        QVERIFY(
            guess->sendData(loginRequest(CPasswordDigest::digest(QStringLiteral("guess%1").arg(i)).toHex())));
        if (i > 0) {
            // Held until the pause is over, then answered (and the channel ended).
            QTRY_COMPARE_WITH_TIMEOUT(server.loginGate()->heldCount(), 1, 10000);
            QVERIFY(!guess->hasReceivedData());
            now += server.loginGate()->delayBefore(CLoginGate::peerOf(guess->getSocket()), now);
            server.loginGate()->releaseDue();
        }
        QVERIFY(waitFor(gone));
    }
    QTRY_COMPARE_WITH_TIMEOUT(server.channelCount(), 0, 10000);
    // The right login waits the same: a guesser cannot tell a hit by a quick answer.
    auto client = openClient(&m_Filters, type, target, port);
    QVERIFY(client);
    const QString peer = CLoginGate::peerOf(client->getSocket());
    QVERIFY2(peer.startsWith(tcp ? QLatin1String("address:") : QLatin1String("uid:")), qPrintable(peer));
    QCOMPARE(server.loginGate()->delayBefore(peer, now), waitMs);
    QVERIFY(client->sendData(loginRequest(rightDigest())));
    QByteArray reply;
    if (waitMs > 0) {
        QTRY_COMPARE_WITH_TIMEOUT(server.loginGate()->heldCount(), 1, 10000);
        now += waitMs - 1;
        server.loginGate()->releaseDue();
        QCOMPARE(server.loginGate()->heldCount(), 1);
        QVERIFY(!client->hasReceivedData());
        now += 1;
        server.loginGate()->releaseDue();
        QCOMPARE(server.loginGate()->heldCount(), 0);
    }
    QVERIFY(takePacket(client.get(), &reply));
    QCOMPARE(replyValue(reply), QByteArray("ok"));
    QCOMPARE(server.unauthenticatedChannelCount(), 0);
    // The login clears the peer's record.
    QCOMPARE(server.loginGate()->delayBefore(peer, now), qint64(0));
}

void TestChannelGuards::writingOnWhileWaitingEndsTheChannel()
{
    // A peer whose login waits cannot pile up frames in the server meanwhile.
    CApiConfig serverConfig(config("authenticationTimeout=60"));
    QVERIFY(serverConfig.readConfig());
    CLoginGate::TPolicy policy;
    policy.firstDelayMs = 3600000;
    CChannelServer server(1, &serverConfig, nullptr, policy, [] { return qint64(0); });
    server.onStartUp();
    auto guess = openClient(&m_Filters, CSocketBase::eLocalSocket, socketPath(), 0);
    QVERIFY(guess);
    QSignalSpy guessGone(guess.get(), &CChannel::closed);
    QVERIFY(guess->sendData(loginRequest("0123456789abcdef0123456789abcdef")));
    QVERIFY(waitFor(guessGone));
    auto client = openClient(&m_Filters, CSocketBase::eLocalSocket, socketPath(), 0);
    QVERIFY(client);
    QSignalSpy gone(client.get(), &CChannel::closed);
    for (int i = 0; i < CLoginGate::cMaxHeldPerChannel; ++i)
        QVERIFY(client->sendData(loginRequest(rightDigest())));
    QTRY_COMPARE_WITH_TIMEOUT(server.loginGate()->heldCount(), CLoginGate::cMaxHeldPerChannel, 10000);
    QCOMPARE(gone.count(), 0);
    QVERIFY(client->sendData(loginRequest(rightDigest())));
    QVERIFY(waitFor(gone));
    QTRY_COMPARE_WITH_TIMEOUT(server.loginGate()->heldCount(), 0, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(server.channelCount(), 0, 10000);
}

void TestChannelGuards::loginWindowIsSeconds_data()
{
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<quint32>("seconds");
    QTest::newRow("default") << QByteArray() << 5u;
    QTest::newRow("set") << QByteArray("authenticationTimeout=2") << 2u;
    QTest::newRow("an hour is cut to a minute") << QByteArray("authenticationTimeout=3600") << 60u;
}

void TestChannelGuards::loginWindowIsSeconds()
{
    QFETCH(QByteArray, setting);
    QFETCH(quint32, seconds);
    CApiConfig serverConfig(config(setting));
    QVERIFY(serverConfig.readConfig());
    QCOMPARE(serverConfig.m_AuthenticationTimeout, seconds);
}

void TestChannelGuards::idleChannelsDoNotHoldTheLimit()
{
    CApiConfig serverConfig(config("maxUnauthenticatedChannels=2\nauthenticationTimeout=1"));
    QVERIFY(serverConfig.readConfig());
    CChannelServer server(1, &serverConfig, nullptr);
    server.onStartUp();
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < 2; ++i) {
        idle.emplace_back(new QLocalSocket);
        idle.back()->connectToServer(socketPath());
        QVERIFY(idle.back()->waitForConnected(10000));
        QTRY_COMPARE_WITH_TIMEOUT(server.unauthenticatedChannelCount(), i + 1, 10000);
    }
    // Keep-alives are no login: they do not keep a channel.
    idle.back()->write(textFrame("ping"));
    for (const auto &socket : idle)
        QTRY_COMPARE_WITH_TIMEOUT(socket->state(), QLocalSocket::UnconnectedState, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(server.channelCount(), 0, 10000);
    QVERIFY(loggedInClient());
}

QTEST_GUILESS_MAIN(TestChannelGuards)
#include "tst_channelguards.moc"
