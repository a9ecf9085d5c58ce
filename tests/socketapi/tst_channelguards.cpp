/*
 * Runs a CChannelServer in the test's own thread and connects clients that guess, idle, send too
 * much or log in properly. The server's login gate names the peer of each connection, either by
 * user id or as the one shared stranger, and holds an attempt until that peer's pause is over.
 * Tests of the pauses give the server a clock that reads a local variable, move it by hand and
 * call releaseDue(), so hours pass in no time. Most TCP tests also replace the lookup of a
 * connection's owner by a table keyed by client port, filled before the client connects.
 */
#include "IniFile/CGlobalData.h"
#include "IniFile/CPasswordDigest.h"
#include "SocketSupport.h"
#include "StrangerConnection.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "socketApi/CApiProcessor.h"
#include "socketApi/CChannelServer.h"

#include "system/linux/CTcpPeerCredentials.h"

#include <QHash>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// loginRequest() has this name written out in its text, so the two must change together.
const char cUser[] = "alice";
const char cPassword[] = "s3cret pass";

// The hex digest is both what a client sends as its password and what initTestCase() stores for
// the local user.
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

// A count of 2 gives a0 and a1, each with a blank in front. The blank is needed because
// loginRequest() puts the text straight behind a closing quote, and the names differ because XML
// forbids the same attribute twice in an element.
QByteArray manyAttributes(int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += " a" + QByteArray::number(i) + "=\"v\"";
    return out;
}

// The user id of somebody else. The tests hold only while it differs from the effective user id of
// the process that runs them.
const qint64 cStranger = 65534;

// A well-formed digest of a wrong password, so the login fails by its value and not by its form.
// Each number gives another guess.
QByteArray wrongDigest(int i)
{
    return CPasswordDigest::digest(QStringLiteral("guess%1").arg(i)).toHex();
}

// The policy of the TCP tests: pauses of hours on a clock the test moves, nothing forgotten.
CLoginGate::TPolicy hoursPolicy()
{
    // With a first pause of one hour, failures 1, 2 and 3 cost 1, 2 and 4 hours in the tests
    // below. That stays far under the cap of 100 hours and the 1000 hours until a record is
    // forgotten.
    CLoginGate::TPolicy policy;
    policy.firstDelayMs = 3600000;
    policy.maxDelayMs = 100 * 3600000LL;
    policy.forgetAfterMs = 1000 * 3600000LL;
    return policy;
}

// Gives the value of the first auth-reply element. On broken XML atEnd() turns true and the loop
// ends, so a reply without that element gives a text that cannot be mistaken for ok.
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
    void backOffHoldsAcrossLoopbackAddresses_data();
    void backOffHoldsAcrossLoopbackAddresses();
    void strangersGuessesLeaveOurLogin_data();
    void strangersGuessesLeaveOurLogin();
    void idleStrangersCannotLockUsOut_data();
    void idleStrangersCannotLockUsOut();
    void anotherUsersProcessIsAStranger();
    void repeatedRefusalsAreLoggedOnce_data();
    void repeatedRefusalsAreLoggedOnce();
    void strangersWriteBoundedLog_data();
    void strangersWriteBoundedLog();

private:
    // A TCP server of the socket API on 127.0.0.1 whose peers' owners the test chooses by the
    // client's port (the client binds it before it connects); unlisted ports are ours.
    QString tcpConfig(const QByteArray &extra = QByteArray())
    {
        // Port 0 lets the system pick a free one, so tests have to ask the server for its port
        // after onStartUp(). The socketType line keeps config() from adding its local default.
        return config("socketType=tcp\nserverHostAddress=127.0.0.1\nserverPort=0\n" + extra);
    }
    void chooseOwners(CChannelServer &server)
    {
        // The table is read when a connection is looked up, not when the server is set up, so
        // owners may be entered while the server runs.
        server.loginGate()->setUidLookup(
            [this](const QHostAddress &, quint16, const QHostAddress &, quint16 port) {
                return m_Owners.value(port, qint64(::geteuid()));
            });
    }
    // A client channel from `from`, owned by `owner` in the server's eyes.
    std::unique_ptr<CChannel> tcpClient(const QString &from, quint16 port, qint64 owner)
    {
        return openTcpClientFrom(&m_Filters, QHostAddress(from), QStringLiteral("127.0.0.1"), port,
            [this, owner](quint16 bound) { m_Owners.insert(bound, owner); });
    }
    // One test object runs all functions and rows, so entries stay after the test that made them.
    // A port that comes up again is overwritten by insert() before its new client connects.
    QHash<quint16, qint64> m_Owners;
    // The server from logTestServer() is built on a pointer to this object, so it is kept in a
    // member and not on that function's stack. The next call replaces it; the earlier server,
    // local to its test, is gone by then.
    std::unique_ptr<CApiConfig> m_LogServerConfig;
    // A started TCP server whose peers' owners the test chooses, on the clock `now`, with a long
    // login window and no pauses between logins: for tests of the log alone. Null on failure.
    std::unique_ptr<CChannelServer> logTestServer(qint64 &now)
    {
        m_LogServerConfig = std::make_unique<CApiConfig>(tcpConfig("authenticationTimeout=60"));
        if (!m_LogServerConfig->readConfig())
            return nullptr;
        CApiConfig &config = *m_LogServerConfig;
        CLoginGate::TPolicy policy;
        // Without pauses a whole burst of refusals is answered while the test's clock stands
        // still, so the burst falls into one log interval.
        policy.firstDelayMs = 0;
        policy.maxDelayMs = 0;
        // Far above the 41 connections of the longest log test, so that this limit does not come
        // into play there.
        policy.strangerFailuresPerWindow = 1000;
        // The clock reads the caller's variable by reference, so that variable must outlive the
        // server. The tests declare it first, which makes it go last.
        auto server = std::make_unique<CChannelServer>(1, &config, nullptr, policy, [&now] { return now; });
        chooseOwners(*server);
        server->onStartUp();
        return server;
    }

    QString config(const QByteArray &extra);
    // config() writes this path into each file, so clients reach a local server without asking it
    // for an address.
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
    // The temporary home is put in place before the global data is touched for the first time
    // here.
    TestDatabase::useHome(m_Home.path());
    QV2GlobalData()->setLocalUserName(QString::fromLatin1(cUser));
    QV2GlobalData()->setLocalUserPasswordMD5(QString::fromLatin1(rightDigest()));
}

QString TestChannelGuards::config(const QByteArray &extra)
{
    // Counts up over all tests, so each call writes a file of its own and no earlier configuration
    // is overwritten.
    static int count = 0;
    // The extra lines stand before the [work] header, since keys after it would belong to that
    // section. The section name is the connection identifier that loginRequest() asks for, and its
    // echo handler sends requests back, which xmlBounds() relies on.
    const QString path = writeFile(m_Dir, QStringLiteral("guard%1.ini").arg(++count),
        (extra.contains("socketType=") ? QByteArray() : QByteArray("socketType=local\n"))
            + "localPipeName=" + QFile::encodeName(socketPath()) + "\n" + extra
            + "\n[work]\nconnectionServerSideOpenMode=readwrite\nprotocolHandler=echo\n");
    ::chmod(QFile::encodeName(path).constData(), 0600);
    return path;
}

// Does a whole login over the local socket and gives the channel only after an ok. A connection
// that fails, a missing reply and a refusal all end in null, so callers check the pointer alone.
// Several tests use it to show that the server still serves others.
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
    // The limit before the login includes 4096 itself: this row is kept, and one byte more closes
    // the channel.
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
    // A bare socket is used because a channel writes whole frames, while this test needs a header
    // whose body never comes.
    QLocalSocket raw;
    raw.connectToServer(socketPath());
    QVERIFY(raw.waitForConnected(10000));
    QTRY_COMPARE_WITH_TIMEOUT(server.channelCount(), 1, 10000);
    raw.write(QByteArray::number(announced).rightJustified(10, ' ') + "<");
    QVERIFY(raw.waitForBytesWritten(10000));
    if (closed) {
        QTRY_COMPARE_WITH_TIMEOUT(raw.state(), QLocalSocket::UnconnectedState, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(server.channelCount(), 0, 10000);
        // The peer is cut off without a single byte of reply.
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
    // The client element has three attributes of its own, name, version and identifier, so 13 more
    // make 16.
    QTest::newRow("login with 16 attributes in an element")
        << false << loginRequest(rightDigest(), manyAttributes(13)) << false;
    // The 200 attributes add 1690 bytes, which leaves the frame below the 4096 bytes allowed
    // before a login. The size is therefore not what closes this channel.
    QTest::newRow("login with 200 attributes in an element")
        << false << loginRequest(rightDigest(), manyAttributes(200)) << true;
    QTest::newRow("login nested 9 deep")
        << false << loginRequest(rightDigest()).replace("<client", "<x><x><x><x><x><x><client") << true;
    const QByteArray query
        = "<?xml version=\"1.0\"?><!DOCTYPE quorvex SYSTEM \"x\"><quorvex><query><list-request";
    QTest::newRow("request of a logged-in peer")
        << true << query + manyAttributes(10) + "/></query></quorvex>" << false;
    // These attributes come to about 649 kB, far below the largest frame a channel takes, so this
    // row is about the number of attributes and not about the frame size.
    QTest::newRow("60,000 attributes after the login")
        << true << query + manyAttributes(60000) + "/></query></quorvex>" << true;
    // The frame is tiny and its peer has logged in; the declaration inside the DOCTYPE is reason
    // enough to close the channel.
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
    // Set up after a possible login, so it watches only what the frame under test brings about.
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
    // Without a login beforehand the frame is itself the login and gets an ok. After a login it
    // goes to the echo handler and has to come back byte for byte.
    if (!loggedIn)
        QCOMPARE(replyValue(reply), QByteArray("ok"));
    else
        QCOMPARE(reply, frame);
    QCOMPARE(gone.count(), 0);
}

void TestChannelGuards::failedLoginsBackOff_data()
{
    // The peer is the user at the other end, over a local socket and over TCP.
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<int>("failures");
    QTest::addColumn<qint64>("waitMs");
    QTest::newRow("no failure: answered at once") << false << 0 << qint64(0);
    QTest::newRow("one failure: one pause") << false << 1 << qint64(3600000);
    // The pause doubles with each failure: one hour after the first, two after the second, four
    // after the third. The login that follows three failures therefore waits 4 * 3600000 ms.
    QTest::newRow("three failures: four pauses") << false << 3 << qint64(4 * 3600000LL);
    QTest::newRow("tcp: three failures: four pauses") << true << 3 << qint64(4 * 3600000LL);
}

void TestChannelGuards::failedLoginsBackOff()
{
    QFETCH(bool, tcp);
    QFETCH(int, failures);
    QFETCH(qint64, waitMs);
    CApiConfig serverConfig(
        config(tcp ? "socketType=tcp\nserverHostAddress=127.0.0.1\nserverPort=0\nauthenticationTimeout=60"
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
        // The first guess meets no pause and is refused at once. From the second on a guess is
        // held, and no reply may leave before its time.
        if (i > 0) {
            // Held until the pause is over, then answered (and the channel ended).
            QTRY_COMPARE_WITH_TIMEOUT(server.loginGate()->heldCount(), 1, 10000);
            QVERIFY(!guess->hasReceivedData());
            // Moves the clock by exactly what is left of the pause. The clock does not run by
            // itself, so the held attempt needs both this step and releaseDue() to get its answer.
            now += server.loginGate()->delayBefore(server.loginGate()->peerOf(guess->getSocket()), now);
            server.loginGate()->releaseDue();
        }
        QVERIFY(waitFor(gone));
    }
    QTRY_COMPARE_WITH_TIMEOUT(server.channelCount(), 0, 10000);
    // The right login waits the same: a guesser cannot tell a hit by a quick answer.
    auto client = openClient(&m_Filters, type, target, port);
    QVERIFY(client);
    // Over TCP too the peer is the user that owns the other end, not an address.
    const QString peer = server.loginGate()->peerOf(client->getSocket());
    QCOMPARE(peer, QStringLiteral("uid:%1").arg(::geteuid()));
    QCOMPARE(server.loginGate()->delayBefore(peer, now), waitMs);
    QVERIFY(client->sendData(loginRequest(rightDigest())));
    QByteArray reply;
    if (waitMs > 0) {
        QTRY_COMPARE_WITH_TIMEOUT(server.loginGate()->heldCount(), 1, 10000);
        // Checks the edge of the pause. After one failure the login is still held at 3599999 ms
        // and is answered at 3600000 ms.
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
    // The clock stands at 0 for good, so the pause after the one failure does not run out. Held
    // logins can leave the gate only together with their channel.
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
    // Fills the channel up to the number of held logins it is allowed, which must not close it
    // yet. The one sent after that is too many, although each of them carries the right password.
    for (int i = 0; i < CLoginGate::cMaxHeldPerChannel; ++i)
        QVERIFY(client->sendData(loginRequest(rightDigest())));
    QTRY_COMPARE_WITH_TIMEOUT(server.loginGate()->heldCount(), CLoginGate::cMaxHeldPerChannel, 10000);
    QCOMPARE(gone.count(), 0);
    QVERIFY(client->sendData(loginRequest(rightDigest())));
    QVERIFY(waitFor(gone));
    // The logins held for the closed channel go with it, so the gate keeps nothing for a peer that
    // has left.
    QTRY_COMPARE_WITH_TIMEOUT(server.loginGate()->heldCount(), 0, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(server.channelCount(), 0, 10000);
}

void TestChannelGuards::loginWindowIsSeconds_data()
{
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<quint32>("seconds");
    QTest::newRow("default") << QByteArray() << 5u;
    QTest::newRow("set") << QByteArray("authenticationTimeout=2") << 2u;
    // A value over the limit does not make readConfig() fail; it is read as 60.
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
    // This server gets no clock from the test, so the login window of one second runs in real
    // time.
    CChannelServer server(1, &serverConfig, nullptr);
    server.onStartUp();
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < 2; ++i) {
        idle.emplace_back(new QLocalSocket);
        idle.back()->connectToServer(socketPath());
        QVERIFY(idle.back()->waitForConnected(10000));
        // Both sockets have to be counted while the first is still within its second, or the count
        // would not reach 2.
        QTRY_COMPARE_WITH_TIMEOUT(server.unauthenticatedChannelCount(), i + 1, 10000);
    }
    // Keep-alives are no login: they do not keep a channel.
    idle.back()->write(TestSupport::textFrame("ping"));
    for (const auto &socket : idle)
        QTRY_COMPARE_WITH_TIMEOUT(socket->state(), QLocalSocket::UnconnectedState, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(server.channelCount(), 0, 10000);
    // With the idle channels gone there is room again under the limit of two, and a proper login
    // goes through.
    QVERIFY(loggedInClient());
}

void TestChannelGuards::backOffHoldsAcrossLoopbackAddresses_data()
{
    // Who guesses, each time from another address of 127.0.0.0/8; how the server sees it.
    QTest::addColumn<QString>("guesser");
    QTest::addColumn<QString>("peer");
    QTest::newRow("our own user (its real owner looked up)")
        << "own" << QStringLiteral("uid:%1").arg(::geteuid());
    QTest::newRow("another user") << "stranger" << QString::fromLatin1(CLoginGate::cStrangers);
    // An owner that cannot be found out shares the strangers' record, so a failed lookup does not
    // give a peer the standing of our own user.
    QTest::newRow("an owner that cannot be told") << "unknown" << QString::fromLatin1(CLoginGate::cStrangers);
}

void TestChannelGuards::backOffHoldsAcrossLoopbackAddresses()
{
    QFETCH(QString, guesser);
    QFETCH(QString, peer);
    CApiConfig serverConfig(tcpConfig("authenticationTimeout=60"));
    QVERIFY(serverConfig.readConfig());
    qint64 now = 1000;
    CChannelServer server(1, &serverConfig, nullptr, hoursPolicy(), [&now] { return now; });
    // For our own user the real lookup stays in place. The owner -1 that tcpClient() then notes
    // for the port is not consulted.
    if (guesser != QLatin1String("own"))
        chooseOwners(server);
    server.onStartUp();
    QVERIFY(server.serverBase()->isListening());
    const quint16 port = server.serverBase()->serverPort();
    const qint64 owner = guesser == QLatin1String("stranger") ? cStranger : -1;
    qint64 waited = 0;
    QStringList seenPeers;
    for (int i = 0; i < 4; ++i) {
        auto guess = tcpClient(QStringLiteral("127.0.%1.%2").arg(i + 1).arg(2 * i + 3), port, owner);
        QVERIFY(guess);
        // The peer is asked for while the channel is open, and the count of one makes sure that
        // the first id is this client's.
        QTRY_COMPARE_WITH_TIMEOUT(server.channelCount(), 1, 10000);
        const QString seen = server.peerOf(server.channelIDs().first());
        QSignalSpy gone(guess.get(), &CChannel::closed);
        QVERIFY(guess->sendData(loginRequest(wrongDigest(i))));
        if (i > 0) {
            // A new address is no new peer: the attempt waits for the peer's pause.
            QTRY_COMPARE_WITH_TIMEOUT(server.loginGate()->heldCount(), 1, 10000);
            QVERIFY(!guess->hasReceivedData());
            const qint64 pause = server.loginGate()->delayBefore(seen, now);
            // For i of 1, 2 and 3 the shift gives 1, 2 and 4 hours, together the 7 hours checked
            // at the end. If each address had its own record, there would be no pause at all.
            QCOMPARE(pause, (1LL << (i - 1)) * 3600000LL);
            now += pause;
            waited += pause;
            server.loginGate()->releaseDue();
        }
        QVERIFY(waitFor(gone));
        QTRY_COMPARE_WITH_TIMEOUT(server.channelCount(), 0, 10000);
        seenPeers << seen;
    }
    QCOMPARE(seenPeers, QStringList({peer, peer, peer, peer}));
    // All four failures stand on the one record, although no two came from the same address.
    QCOMPARE(server.loginGate()->failures(peer, now), 4);
    QCOMPARE(waited, 7 * 3600000LL);
}

void TestChannelGuards::strangersGuessesLeaveOurLogin_data()
{
    QTest::addColumn<QString>("strangerAddress");
    QTest::newRow("a stranger on our own address") << "127.0.0.1";
    QTest::newRow("a stranger on another loopback address") << "127.0.0.9";
}

void TestChannelGuards::strangersGuessesLeaveOurLogin()
{
    QFETCH(QString, strangerAddress);
    CApiConfig serverConfig(tcpConfig("authenticationTimeout=60"));
    QVERIFY(serverConfig.readConfig());
    qint64 now = 1000;
    CChannelServer server(1, &serverConfig, nullptr, hoursPolicy(), [&now] { return now; });
    chooseOwners(server);
    server.onStartUp();
    const quint16 port = server.serverBase()->serverPort();
    // A guess a second, as fast as the stranger's pause lets it.
    QString stranger;
    for (int i = 0; i < 5; ++i) {
        auto guess = tcpClient(strangerAddress, port, cStranger);
        QVERIFY(guess);
        QTRY_COMPARE_WITH_TIMEOUT(server.channelCount(), 1, 10000);
        // The name is kept beyond the loop, where the failures of this peer are read once more.
        stranger = server.peerOf(server.channelIDs().first());
        QSignalSpy gone(guess.get(), &CChannel::closed);
        QVERIFY(guess->sendData(loginRequest(wrongDigest(i))));
        if (i > 0) {
            QTRY_COMPARE_WITH_TIMEOUT(server.loginGate()->heldCount(), 1, 10000);
            // Only the stranger's pause is waited out. The record of our own user must stay empty
            // through all of this.
            now += server.loginGate()->delayBefore(stranger, now);
            server.loginGate()->releaseDue();
        }
        QVERIFY(waitFor(gone));
        QTRY_COMPARE_WITH_TIMEOUT(server.channelCount(), 0, 10000);
    }
    QCOMPARE(server.loginGate()->failures(stranger, now), 5);
    // A guesser still waiting meanwhile does not hold our login up either.
    auto waiting = tcpClient(strangerAddress, port, cStranger);
    QVERIFY(waiting);
    QVERIFY(waiting->sendData(loginRequest(wrongDigest(9))));
    QTRY_COMPARE_WITH_TIMEOUT(server.loginGate()->heldCount(), 1, 10000);

    // Our own login from 127.0.0.1 is answered at once, with no pause of the stranger's.
    auto client = tcpClient(QStringLiteral("127.0.0.1"), port, qint64(::geteuid()));
    QVERIFY(client);
    // Five failures from the stranger leave our pause at zero, in the first row even though they
    // came from the very address we use.
    QCOMPARE(server.loginGate()->delayBefore(server.loginGate()->ownPeer(), now), qint64(0));
    QVERIFY(client->sendData(loginRequest(rightDigest())));
    QByteArray reply;
    QVERIFY(takePacket(client.get(), &reply));
    QCOMPARE(replyValue(reply), QByteArray("ok"));
    // The one attempt still held is the stranger's. Ours was answered without any move of the
    // clock.
    QCOMPARE(server.loginGate()->heldCount(), 1);
    QVERIFY(!waiting->hasReceivedData());
    QCOMPARE(stranger, QString::fromLatin1(CLoginGate::cStrangers));
}

void TestChannelGuards::idleStrangersCannotLockUsOut_data()
{
    // The table holds three channels waiting for their login; who fills it, who comes next,
    // which of those waiting is closed for the newcomer (-1: none, the newcomer is refused).
    QTest::addColumn<QStringList>("waiting");
    QTest::addColumn<QString>("newcomer");
    QTest::addColumn<int>("closed");
    const QString own = QStringLiteral("own");
    const QString stranger = QStringLiteral("stranger");
    // The rows spell out one rule: the stranger that has waited longest makes room for the
    // newcomer, whoever that is. Our own waiting channels are not closed for anyone, so when all
    // three places are ours even another of our own is refused.
    QTest::newRow("strangers' idle channels, then our login")
        << QStringList {stranger, stranger, stranger} << own << 0;
    QTest::newRow("strangers' idle channels, then another stranger")
        << QStringList {stranger, stranger, stranger} << stranger << 0;
    QTest::newRow("our channels first, then strangers': a stranger takes a stranger's place")
        << QStringList {own, stranger, stranger} << stranger << 1;
    QTest::newRow("our channels first, then strangers': we take a stranger's place")
        << QStringList {own, own, stranger} << own << 2;
    QTest::newRow("a stranger's channel between ours: it goes for ours")
        << QStringList {own, stranger, own} << own << 1;
    QTest::newRow("our channels only: a stranger is refused")
        << QStringList {own, own, own} << stranger << -1;
    QTest::newRow("our channels only: ours is refused as well") << QStringList {own, own, own} << own << -1;
}

void TestChannelGuards::idleStrangersCannotLockUsOut()
{
    QFETCH(QStringList, waiting);
    QFETCH(QString, newcomer);
    QFETCH(int, closed);
    CApiConfig serverConfig(tcpConfig("maxUnauthenticatedChannels=3\nauthenticationTimeout=60"));
    QVERIFY(serverConfig.readConfig());
    qint64 now = 1000;
    CChannelServer server(1, &serverConfig, nullptr, hoursPolicy(), [&now] { return now; });
    chooseOwners(server);
    server.onStartUp();
    const quint16 port = server.serverBase()->serverPort();
    const auto ownerOf
        = [](const QString &who) { return who == QLatin1String("own") ? qint64(::geteuid()) : cStranger; };
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < waiting.size(); ++i) {
        idle.emplace_back(new QTcpSocket);
        // Binding first fixes the local port, which must be in the owner table before the server
        // sees the connection. Ours come from 127.0.0.x and strangers from 127.0.7.x, with x
        // counting up from 1.
        QVERIFY(idle.back()->bind(QHostAddress(
            QStringLiteral("127.0.%1.%2").arg(waiting.at(i) == QLatin1String("own") ? 0 : 7).arg(i + 1))));
        m_Owners.insert(idle.back()->localPort(), ownerOf(waiting.at(i)));
        idle.back()->connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), port);
        QVERIFY(idle.back()->waitForConnected(10000));
        // In order: the oldest is the first.
        QTRY_COMPARE_WITH_TIMEOUT(server.unauthenticatedChannelCount(), i + 1, 10000);
    }
    const QString from = QStringLiteral("127.0.0.%1").arg(newcomer == QLatin1String("own") ? 1 : 8);
    if (closed < 0) {
        // Refused: the connection is ended at once.
        QTcpSocket refused;
        QVERIFY(refused.bind(QHostAddress(from)));
        m_Owners.insert(refused.localPort(), ownerOf(newcomer));
        refused.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), port);
        // Connecting succeeds even for a refused client, because the system completes the TCP
        // handshake on its own. The server can only hang up afterwards, which the next check waits
        // for.
        QVERIFY(refused.waitForConnected(10000));
        QTRY_COMPARE_WITH_TIMEOUT(refused.state(), QAbstractSocket::UnconnectedState, 10000);
    } else {
        auto client = tcpClient(from, port, ownerOf(newcomer));
        QVERIFY(client);
        // The index says which of the waiting sockets has to be closed, so the test also fails
        // when the server picks the wrong one.
        QTRY_COMPARE_WITH_TIMEOUT(idle.at(size_t(closed))->state(), QAbstractSocket::UnconnectedState, 10000);
        if (newcomer == QLatin1String("own")) {
            QVERIFY(client->sendData(loginRequest(rightDigest())));
            QByteArray reply;
            QVERIFY(takePacket(client.get(), &reply));
            QCOMPARE(replyValue(reply), QByteArray("ok"));
        }
        // The newcomer took the place: the table holds its three (ours logged in, so two wait).
        QCOMPARE(server.unauthenticatedChannelCount(), newcomer == QLatin1String("own") ? 2 : 3);
        QTRY_COMPARE_WITH_TIMEOUT(server.channelCount(), 3, 10000);
    }
    // Nobody else was closed.
    for (int i = 0; i < int(idle.size()); ++i)
        if (i != closed)
            QCOMPARE(idle.at(size_t(i))->state(), QAbstractSocket::ConnectedState);
    // A refusal leaves the table as full as it was, with all three places still taken.
    if (closed < 0)
        QCOMPARE(server.unauthenticatedChannelCount(), 3);
}

void TestChannelGuards::anotherUsersProcessIsAStranger()
{
    // Starting a process under another user id takes root rights and the setpriv tool, so
    // elsewhere the test is skipped and not failed.
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("a second user id needs root and setpriv");
    CApiConfig serverConfig(tcpConfig("authenticationTimeout=60"));
    QVERIFY(serverConfig.readConfig());
    qint64 now = 1000;
    CChannelServer server(1, &serverConfig, nullptr, hoursPolicy(), [&now] { return now; });
    // The owner lookup is not replaced here, as the real one is what this test is about.
    server.onStartUp();
    const quint16 port = server.serverBase()->serverPort();
    // Another user's process on our very address guesses once; the owner of its socket is real.
    QProcess stranger;
    stranger.start(QStandardPaths::findExecutable(QStringLiteral("setpriv")),
        {QStringLiteral("--reuid=%1").arg(cStranger), QStringLiteral("--regid=%1").arg(cStranger),
            QStringLiteral("--clear-groups"), QStringLiteral(QV_SOCKET_PEER_HELPER), QStringLiteral("--tcp"),
            QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"), QString::number(port),
            QString::fromLatin1(loginRequest(wrongDigest(1)))});
    QVERIFY(stranger.waitForStarted(10000));
    // This wait blocks the server too, since it lives in the same thread. The helper's first line
    // must therefore not depend on any answer from the server.
    QVERIFY(stranger.waitForReadyRead(20000));
    const QByteArray line = stranger.readLine().trimmed();
    QVERIFY2(line.startsWith("connected "), line.constData());
    // The prefix is ten characters long, and the rest of the line is the port of the helper's end.
    const quint16 strangerPort = quint16(line.mid(10).toUInt());
    // The event loop has not run since the helper connected, so the server cannot have closed the
    // connection before its owner is looked up.
    QCOMPARE(CTcpPeerCredentials::peerUserId(QHostAddress(QStringLiteral("127.0.0.1")), port,
                 QHostAddress(QStringLiteral("127.0.0.1")), strangerPort),
        cStranger);
    // The server answers in this thread's event loop: waited for, not blocked on.
    QTRY_COMPARE_WITH_TIMEOUT(stranger.state(), QProcess::NotRunning, 20000);
    QCOMPARE(stranger.exitCode(), 0);
    // Our own login from the same address is not made to wait for the stranger's pause.
    auto client = openClient(&m_Filters, CSocketBase::eTcpSocket, QStringLiteral("127.0.0.1"), port);
    QVERIFY(client);
    QVERIFY(client->sendData(loginRequest(rightDigest())));
    QByteArray reply;
    QVERIFY(takePacket(client.get(), &reply));
    QCOMPARE(replyValue(reply), QByteArray("ok"));
    // No login is waiting, though the clock has not moved since the stranger's failure.
    QCOMPARE(server.loginGate()->heldCount(), 0);
    QCOMPARE(server.loginGate()->failures(QString::fromLatin1(CLoginGate::cStrangers), now), 1);
    QCOMPARE(server.loginGate()->failures(server.loginGate()->ownPeer(), now), 0);
}

namespace {
// A Qt message handler is a plain function that cannot carry state, so the captured lines are kept
// at file level and cleared by the test before use.
QStringList s_Captured;
void captureWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        s_Captured << message;
}
} // namespace

void TestChannelGuards::repeatedRefusalsAreLoggedOnce_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("wrong password") << loginRequest(wrongDigest(1))
                                    << "login refused (authentication failue)";
    QTest::newRow("too many attributes") << loginRequest(rightDigest(), manyAttributes(200)) << "attributes";
}

void TestChannelGuards::repeatedRefusalsAreLoggedOnce()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, refusal);
    qint64 now = 1000;
    const std::unique_ptr<CChannelServer> server = logTestServer(now);
    QVERIFY(server);
    const quint16 port = server->serverBase()->serverPort();
    // True only when the frame was sent and the server then ended the channel. Each attempt has
    // its own address in 127.0.3.x, so the lines are gathered over addresses.
    const auto attempt = [&](int i) {
        auto guess = tcpClient(QStringLiteral("127.0.3.%1").arg(i + 1), port, cStranger);
        if (!guess)
            return false;
        QSignalSpy gone(guess.get(), &CChannel::closed);
        return guess->sendData(frame) && waitFor(gone);
    };
    s_Captured.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureWarnings);
    // Results are collected and verified later, because a failing QVERIFY returns at once and
    // would leave the capturing handler installed. The call stands left of the && so that it runs
    // even after an earlier failure.
    bool allRefused = true;
    for (int i = 0; i < 12; ++i)
        allRefused = attempt(i) && allRefused;
    // A copy taken before the late refusal, so that the lines of the burst can be counted on their
    // own.
    const QStringList burst = s_Captured;
    // An interval later the next refusal tells how many were not logged.
    now += 61 * 1000;
    allRefused = attempt(20) && allRefused;
    qInstallMessageHandler(previous);
    QVERIFY(allRefused);
    QCOMPARE(burst.size(), 1);
    QVERIFY2(burst.first().contains(refusal) && burst.first().contains(QLatin1String(CLoginGate::cStrangers)),
        qPrintable(burst.first()));
    QCOMPARE(s_Captured.size(), 2);
    QVERIFY2(s_Captured.last().contains(QLatin1String("11 more times")), qPrintable(s_Captured.last()));
}

void TestChannelGuards::strangersWriteBoundedLog_data()
{
    // What each connection sends: `frame`, with "%N" made the connection's number in three digits
    // (a new value each time), as the payload of a text frame when `framed`, else as it is.
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("framed");
    // Text that the one logged line must contain. An empty value means that no line may be written
    // at all.
    QTest::addColumn<QString>("refusal");
    QTest::newRow("wrong password") << loginRequest(wrongDigest(1)) << true
                                    << "login refused (authentication failue)";
    QTest::newRow("no login in the frame") << QByteArray("not a login <<") << true << "did not log in";
    QTest::newRow("too many attributes")
        << loginRequest(rightDigest(), manyAttributes(200)) << true << "attributes";
    // Not framed at all: the channel refuses the header.
    QTest::newRow("no frame header") << QByteArray("GET / HTTP/1.1\r\n\r\n") << false << "invalid blocksize";
    // More rows for the same three columns come from TestSupport, so a change to the columns
    // concerns that function too.
    TestSupport::addVaryingStrangerRows();
    // Connects and goes again without a word.
    QTest::newRow("nothing sent") << QByteArray() << true << QString();
}

// Another user's connections before their login write no line of their own, at any level: what
// the server refuses of them is told once per interval with a count, whatever values they send
// (what they sent stands in the first line only, cut short and printable). Our own user's are
// told.
void TestChannelGuards::strangersWriteBoundedLog()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, framed);
    QFETCH(QString, refusal);
    qint64 now = 1000;
    const std::unique_ptr<CChannelServer> server = logTestServer(now);
    QVERIFY(server);
    const quint16 port = server->serverBase()->serverPort();
    // A bare socket: the stranger's own side writes no lines either.
    const auto stranger = [&](int i) {
        QTcpSocket socket;
        // The last part of the address runs from 1 to 200 and then starts over, so it stays valid
        // for larger counts as well.
        if (!socket.bind(QHostAddress(QStringLiteral("127.0.5.%1").arg(i % 200 + 1))))
            return false;
        m_Owners.insert(socket.localPort(), cStranger);
        return TestSupport::strangerConnection(
            socket, port, frame, framed, i, [&server] { return server->channelCount(); });
    };
    const int connections = 40;
    // Capturing starts after the server is up, so its start-up messages do not count as the
    // strangers' lines.
    TestSupport::LogCapture log;
    bool all = true;
    // As the call comes first in the expression, all 40 connections are made even if one of them
    // fails.
    for (int i = 0; i < connections; ++i)
        all = stranger(i) && all;
    const QStringList burst = log.lines();
    QVERIFY(all);
    QVERIFY2(
        burst.size() == (refusal.isEmpty() ? 0 : 1), qPrintable(burst.join(QLatin1Char('\n')).left(3000)));
    if (!refusal.isEmpty()) {
        QVERIFY2(burst.first().contains(refusal), qPrintable(burst.first()));
        // What the stranger sent is cut short.
        QVERIFY2(burst.first().size() < 400, qPrintable(burst.first().left(3000)));
        // An interval later the next one tells how many were not.
        now += 61 * 1000;
        // Emptied so that the single line expected next can only come from the late connection.
        log.clear();
        QVERIFY(stranger(connections));
        QCOMPARE(log.lines().size(), 1);
        // Of the 40 refusals only the first had its line, so the next connection has to bring the
        // number 39.
        QVERIFY2(log.lines().first().contains(QStringLiteral("%1 more times").arg(connections - 1)),
            qPrintable(log.lines().first()));
    }
    // Our own client's work is told as before.
    log.clear();
    auto own = tcpClient(QStringLiteral("127.0.0.1"), port, qint64(::geteuid()));
    QVERIFY(own);
    QVERIFY(own->sendData(loginRequest(rightDigest())));
    QByteArray reply;
    QVERIFY(takePacket(own.get(), &reply));
    QCOMPARE(replyValue(reply), QByteArray("ok"));
    // Shows that the quiet above is meant for strangers alone: a login of our own user does leave
    // lines, and the capture does see them.
    QVERIFY(log.text().contains(QLatin1String("switching to")));
}

// Sockets, timers and spies need an event loop but no window, so a main without a GUI is enough.
// The moc include after it is required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestChannelGuards)
#include "tst_channelguards.moc"
