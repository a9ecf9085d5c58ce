#include "SocketSupport.h"
#include "TestSupport.h"
#include "UserHome.h"
#include "ipcChannel/CApiConfig.h"
#include "socketApi/CApiProcessor.h"
#include "socketApi/CChannelClient.h"
#include "socketApi/CChannelServer.h"
#include "threading/LogMessageTemplate.h"

#include <QFile>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// Server and client peers over a local socket in a private folder and over TCP on 127.0.0.1:
// replies in order, keep-alive, the ends of channels, the limits on channels without a login.
class TestChannelPeers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void repliesInOrder_data();
    void repliesInOrder();
    void shutDownWithoutChannels();
    void shutDownWithAChannel();
    void lastClientGoneKeepsListening();
    void secondInitializeRefused();
    void nullSocketMakesNothing();
    void failedListenAborts();
    void tcpAnyAddressStaysOnLoopback();
    void waitingForLoginIsLimited();
    void waitingForLoginTimesOut();
    void clientOpensGroupsInOrder();
    void clientHandsPacketsToHandlerButPong();
    void clientDropsMisannouncedPackets();
    void clientWithoutServerShutsDown();
    void clientLosingOneChannelShutsDownWhole();
    void clientWaitsForServerComingUp_data();
    void clientWaitsForServerComingUp();
    void clientWithoutServerTriesAtCappedPauses();
    void clientGivesUpAfterItsRetries();
    void clientConnectsOnceTheServerIsUp_data();
    void clientConnectsOnceTheServerIsUp();

private:
    QString write(const QByteArray &content, const char *name = "peer.ini");
    QString socketPath() const { return m_Dir.filePath(QStringLiteral("api.sock")); }

    QTemporaryDir m_Dir;
    // The program's folders and settings of this process, never the user's.
    TestSupport::TempDir m_Home;
    CChannelFilterManagement m_Filters;
};

void TestChannelPeers::initTestCase()
{
    TestSupport::redirectHome(m_Home);
}

void TestChannelPeers::init()
{
    // Channels here are not logged in: the scripted handler stands in for the login.
    CApiProcessor::setProviderOverride(QStringLiteral("authentication"), &TScriptedHandler::staticMetaObject);
    TScriptedHandler::s_Announce = -1;
    TScriptedHandler::s_Outgoing = "hello from ";
    TScriptedHandler::s_Received.clear();
}

void TestChannelPeers::cleanup()
{
    CApiProcessor::setProviderOverride(QStringLiteral("authentication"), nullptr);
}

QString TestChannelPeers::write(const QByteArray &content, const char *name)
{
    // A file of its own each time: the settings reader keeps what it read of a path.
    static int count = 0;
    return writeFile(m_Dir, QString::number(++count) + QLatin1Char('_') + QString::fromLatin1(name), content);
}

void TestChannelPeers::repliesInOrder_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("local") << int(CSocketBase::eLocalSocket);
    QTest::newRow("tcp") << int(CSocketBase::eTcpSocket);
}

void TestChannelPeers::repliesInOrder()
{
    QFETCH(int, type);
    const QByteArray kind = type == CSocketBase::eTcpSocket ? "tcp" : "local";
    CApiConfig config(write("socketType=" + kind + "\nlocalPipeName=" + QFile::encodeName(socketPath())
        + "\nserverPort=0\n[a]\nconnectionServerSideOpenMode=readwrite\nprotocolHandler=query\n"));
    QVERIFY(config.readConfig());
    CChannelServer server(3, &config, nullptr);
    QSignalSpy started(&server, &AChannelPeer::started);
    server.onStartUp();
    QCOMPARE(started.count(), 1);
    QCOMPARE(started.at(0).at(0).toUInt(), 1024u);
    QCOMPARE(started.at(0).at(1).toUInt(), 3u);
    if (type == CSocketBase::eLocalSocket) {
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(socketPath()).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);
    }
    const QString target = type == CSocketBase::eTcpSocket ? QStringLiteral("127.0.0.1") : socketPath();
    auto client
        = openClient(&m_Filters, CSocketBase::TSocketType(type), target, server.serverBase()->serverPort());
    QVERIFY(client);
    QVERIFY(client->sendData("first"));
    QVERIFY(client->sendData("second"));
    QVERIFY(client->sendData("PiNg"));
    QVERIFY(client->sendData(QByteArray("ping\0tail", 9)));
    QVERIFY(client->sendData(QByteArray()));
    QByteArray got;
    QVERIFY(takePacket(client.get(), &got));
    QCOMPARE(got, QByteArrayLiteral("re:first"));
    QVERIFY(takePacket(client.get(), &got));
    QCOMPARE(got, QByteArrayLiteral("re:second"));
    QVERIFY(takePacket(client.get(), &got));
    QCOMPARE(got, QByteArrayLiteral("pong"));
    QVERIFY(takePacket(client.get(), &got));
    QCOMPARE(got, QByteArrayLiteral("pong"));
    QVERIFY(takePacket(client.get(), &got));
    QCOMPARE(got, QByteArrayLiteral("re:"));
    QCOMPARE(server.channelCount(), 1);
}

void TestChannelPeers::shutDownWithoutChannels()
{
    CApiConfig config(write("socketType=local\nlocalPipeName=" + QFile::encodeName(socketPath())
        + "\n[a]\nconnectionServerSideOpenMode=read\nprotocolHandler=q\n"));
    QVERIFY(config.readConfig());
    CChannelServer server(1, &config, nullptr);
    QSignalSpy shuttingDown(&server, &AChannelPeer::shuttingDown);
    QSignalSpy shutDown(&server, &AChannelPeer::shutDown);
    server.onShutDown();
    QCOMPARE(shuttingDown.count(), 1);
    QCOMPARE(shutDown.count(), 1);
}

void TestChannelPeers::shutDownWithAChannel()
{
    CApiConfig config(write("socketType=local\nlocalPipeName=" + QFile::encodeName(socketPath())
        + "\n[a]\nconnectionServerSideOpenMode=read\nprotocolHandler=q\n"));
    QVERIFY(config.readConfig());
    CChannelServer server(1, &config, nullptr);
    server.onStartUp();
    auto client = openClient(&m_Filters, CSocketBase::eLocalSocket, socketPath(), 0);
    QVERIFY(client);
    QVERIFY(client->sendData("x"));
    QByteArray got;
    QVERIFY(takePacket(client.get(), &got));
    QSignalSpy shutDown(&server, &AChannelPeer::shutDown);
    QSignalSpy gone(&server, &CChannelServer::allClientsDisconnected);
    server.onShutDown();
    // The channel is finalised now and deleted from the event loop; only then is the peer down.
    QCOMPARE(shutDown.count(), 0);
    QVERIFY(waitFor(shutDown));
    QCOMPARE(server.channelCount(), 0);
    QCOMPARE(gone.count(), 0);
    QVERIFY(!server.serverBase());
}

void TestChannelPeers::lastClientGoneKeepsListening()
{
    CApiConfig config(write("socketType=local\nlocalPipeName=" + QFile::encodeName(socketPath())
        + "\n[a]\nconnectionServerSideOpenMode=read\nprotocolHandler=q\n"));
    QVERIFY(config.readConfig());
    CChannelServer server(1, &config, nullptr);
    server.onStartUp();
    QSignalSpy gone(&server, &CChannelServer::allClientsDisconnected);
    const int level = QVLogGate::level();
    QVLogGate::setLevel(4);
    TestSupport::LogCapture log;
    for (int round = 1; round <= 2; ++round) {
        auto client = openClient(&m_Filters, CSocketBase::eLocalSocket, socketPath(), 0);
        QVERIFY(client);
        QVERIFY(client->sendData("x"));
        QByteArray got;
        QVERIFY(takePacket(client.get(), &got));
        client.reset();
        QVERIFY(waitFor(gone, round));
        QCOMPARE(gone.count(), round);
        QVERIFY(server.serverBase()->isListening());
    }
    QVLogGate::setLevel(level);
    // A client closing its end is how a link ends: said at the info level, and the server's
    // side of the link is aborted without complaint.
    QVERIFY2(
        log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.lines(QtCriticalMsg).join(QLatin1Char('\n'))));
    QVERIFY2(log.lines(QtWarningMsg).isEmpty(), qPrintable(log.lines(QtWarningMsg).join(QLatin1Char('\n'))));
    QCOMPARE(log.lines(QtInfoMsg)
                 .filter(QStringLiteral("Socket Error:"))
                 .filter(QStringLiteral("ePeerClosed"))
                 .size(),
        2);
}

void TestChannelPeers::secondInitializeRefused()
{
    CApiConfig config(write("socketType=local\nlocalPipeName=" + QFile::encodeName(socketPath())
        + "\n[a]\nconnectionServerSideOpenMode=read\nprotocolHandler=q\n"));
    QVERIFY(config.readConfig());
    config.m_IsServer = false;
    CChannelServer server(1, &config, nullptr);
    QVERIFY(config.m_IsServer);
    CServerBase *first = server.serverBase();
    QVERIFY(first);
    QVERIFY(!server.initialize());
    QCOMPARE(server.serverBase(), first);
}

void TestChannelPeers::nullSocketMakesNothing()
{
    CApiConfig config(write("socketType=local\nlocalPipeName=" + QFile::encodeName(socketPath())
        + "\n[a]\nconnectionServerSideOpenMode=read\nprotocolHandler=q\n"));
    QVERIFY(config.readConfig());
    CChannelServer server(1, &config, nullptr);
    unsigned int id = 77;
    QVERIFY(!server.establishConnection(nullptr, QString(), id));
    QCOMPARE(id, 0u);
    QCOMPARE(server.channelCount(), 0);
}

void TestChannelPeers::failedListenAborts()
{
    // A place that is not private to us: refused.
    CApiConfig config(write("socketType=local\nlocalPipeName=/tmp/quorvex-not-private.sock\n"
                            "[a]\nconnectionServerSideOpenMode=read\nprotocolHandler=q\n"));
    QVERIFY(config.readConfig());
    CChannelServer server(5, &config, nullptr);
    QSignalSpy aborted(&server, &AChannelPeer::abort);
    QSignalSpy started(&server, &AChannelPeer::started);
    QSignalSpy gone(&server, &CChannelServer::allClientsDisconnected);
    server.onStartUp();
    QCOMPARE(aborted.count(), 1);
    QCOMPARE(aborted.at(0).at(1).toUInt(), 5u);
    QCOMPARE(started.count(), 0);
    QVERIFY(waitFor(gone));
}

void TestChannelPeers::tcpAnyAddressStaysOnLoopback()
{
    CApiConfig config(
        write("socketType=tcp\nserverPort=0\n[a]\nconnectionServerSideOpenMode=read\nprotocolHandler=q\n"));
    QVERIFY(config.readConfig());
    CChannelServer server(1, &config, nullptr);
    QSignalSpy started(&server, &AChannelPeer::started);
    server.onStartUp();
    QCOMPARE(started.count(), 1);
    const quint16 port = server.serverBase()->serverPort();
    QVERIFY(port != 0);
    auto client = openClient(&m_Filters, CSocketBase::eTcpSocket, QStringLiteral("127.0.0.1"), port);
    QVERIFY(client);
    QVERIFY(client->sendData("x"));
    QByteArray got;
    QVERIFY(takePacket(client.get(), &got));
    QCOMPARE(got, QByteArrayLiteral("re:x"));

    // An address of another interface needs the file's consent.
    CApiConfig wide(write("socketType=tcp\nserverHostAddress=192.0.2.1\nserverPort=0\n"
                          "[a]\nconnectionServerSideOpenMode=read\nprotocolHandler=q\n",
        "wide.ini"));
    QVERIFY(wide.readConfig());
    CChannelServer refused(2, &wide, nullptr);
    QSignalSpy aborted(&refused, &AChannelPeer::abort);
    refused.onStartUp();
    QCOMPARE(aborted.count(), 1);
}

void TestChannelPeers::waitingForLoginIsLimited()
{
    CApiConfig config(write("socketType=local\nlocalPipeName=" + QFile::encodeName(socketPath())
        + "\nmaxUnauthenticatedChannels=2\n[a]\nconnectionServerSideOpenMode=read\nprotocolHandler=q\n"));
    QVERIFY(config.readConfig());
    CChannelServer server(1, &config, nullptr);
    server.onStartUp();
    std::vector<std::unique_ptr<CChannel>> clients;
    QByteArray got;
    for (int i = 0; i < 2; ++i) {
        clients.push_back(openClient(&m_Filters, CSocketBase::eLocalSocket, socketPath(), 0));
        QVERIFY(clients.back());
        QVERIFY(clients.back()->sendData("x"));
        QVERIFY(takePacket(clients.back().get(), &got));
    }
    QCOMPARE(server.unauthenticatedChannelCount(), 2);
    auto third = openClient(&m_Filters, CSocketBase::eLocalSocket, socketPath(), 0);
    QVERIFY(third);
    QSignalSpy closed(third.get(), &CChannel::closed);
    QVERIFY(waitFor(closed));
    QCOMPARE(server.channelCount(), 2);
}

void TestChannelPeers::waitingForLoginTimesOut()
{
    CApiConfig config(write("socketType=local\nlocalPipeName=" + QFile::encodeName(socketPath())
        + "\nauthenticationTimeout=1\n[a]\nconnectionServerSideOpenMode=read\nprotocolHandler=q\n"));
    QVERIFY(config.readConfig());
    CChannelServer server(1, &config, nullptr);
    server.onStartUp();
    auto client = openClient(&m_Filters, CSocketBase::eLocalSocket, socketPath(), 0);
    QVERIFY(client);
    QSignalSpy closed(client.get(), &CChannel::closed);
    QSignalSpy gone(&server, &CChannelServer::allClientsDisconnected);
    QVERIFY(waitFor(closed));
    QVERIFY(waitFor(gone));
    QCOMPARE(server.channelCount(), 0);
}

void TestChannelPeers::clientOpensGroupsInOrder()
{
    LocalLink link;
    QVERIFY(link.listen());
    CApiConfig config(
        write("quorvex=client\nsocketType=local\nlocalPipeName=" + QFile::encodeName(link.socketPath())
            + "\n[b]\nconnectionServerSideOpenMode=read\nprotocolHandler=q\n"
              "[a]\nconnectionServerSideOpenMode=read\nprotocolHandler=q\n"));
    QVERIFY(config.readConfig());
    config.m_IsServer = true;
    CChannelClient client(9, &config, nullptr);
    QVERIFY(!config.m_IsServer);
    QSignalSpy started(&client, &AChannelPeer::started);
    client.onStartUp();
    QCOMPARE(started.count(), 1);
    const QList<quint32> ids = client.channelIDs();
    QCOMPARE(ids.size(), 2);
    QCOMPARE(client.processor(ids.at(0))->getCurrentChannelConfig()->m_Name, QStringLiteral("a"));
    QCOMPARE(client.processor(ids.at(1))->getCurrentChannelConfig()->m_Name, QStringLiteral("b"));
    // Each channel announces itself once it stands.
    QVERIFY(link.accept());
    QByteArray got;
    QVERIFY(takePacket(link.serverChannel.get(), &got));
    QVERIFY(got == "hello from a" || got == "hello from b");
}

void TestChannelPeers::clientHandsPacketsToHandlerButPong()
{
    LocalLink link;
    QVERIFY(link.listen());
    CApiConfig config(
        write("quorvex=client\nsocketType=local\nlocalPipeName=" + QFile::encodeName(link.socketPath())
            + "\n[a]\nconnectionServerSideOpenMode=read\nprotocolHandler=q\n"));
    QVERIFY(config.readConfig());
    CChannelClient client(9, &config, nullptr);
    client.onStartUp();
    QVERIFY(link.accept());
    QByteArray got;
    QVERIFY(takePacket(link.serverChannel.get(), &got));
    QCOMPARE(got, QByteArrayLiteral("hello from a"));
    QVERIFY(link.serverChannel->sendData("PONG"));
    QVERIFY(link.serverChannel->sendData("news"));
    QSignalSpy received(client.channel(client.channelIDs().first()), &CChannel::dataReceived);
    QVERIFY(waitFor(received, 2));
    QCOMPARE(TScriptedHandler::s_Received, QList<QByteArray> {QByteArrayLiteral("news")});
}

void TestChannelPeers::clientDropsMisannouncedPackets()
{
    LocalLink link;
    QVERIFY(link.listen());
    CApiConfig config(
        write("quorvex=client\nsocketType=local\nlocalPipeName=" + QFile::encodeName(link.socketPath())
            + "\n[a]\nconnectionServerSideOpenMode=read\nprotocolHandler=q\n"));
    QVERIFY(config.readConfig());
    // The announced size is not the packet's: nothing goes out; then one of the right size.
    TScriptedHandler::s_Announce = 3;
    CChannelClient client(9, &config, nullptr);
    client.onStartUp();
    const quint32 id = client.channelIDs().first();
    // The processor is told of the open channel from the event loop, after the start-up.
    QSignalSpy announced(client.processor(id), &CApiProcessor::dataAvailable);
    QVERIFY(waitFor(announced));
    QCOMPARE(announced.at(0).at(0).toLongLong(), 3);
    QVERIFY(link.accept());
    auto *handler = qobject_cast<TScriptedHandler *>(client.processor(id)->currentHandler());
    QVERIFY(handler);
    handler->announce(int(QByteArrayLiteral("hello from a").size()));
    QByteArray got;
    QVERIFY(takePacket(link.serverChannel.get(), &got));
    QCOMPARE(got, QByteArrayLiteral("hello from a"));
    QCOMPARE(link.serverChannel->getNumReceivedData(), 0);
}

// The file-system daemon's link is two channels: one lost (the daemon's server came up between
// them, or went away) must not leave the program with the other alone, its notifications never
// coming; the client goes down whole and is opened again whole.
void TestChannelPeers::clientLosingOneChannelShutsDownWhole()
{
    LocalLink link;
    QVERIFY(link.listen());
    CApiConfig config(
        write("quorvex=client\nsocketType=local\nlocalPipeName=" + QFile::encodeName(link.socketPath())
            + "\n[a]\nconnectionServerSideOpenMode=read\nprotocolHandler=q\n"
              "[b]\nconnectionServerSideOpenMode=read\nprotocolHandler=q\n"));
    QVERIFY(config.readConfig());
    CChannelClient client(6, &config, nullptr);
    QSignalSpy started(&client, &AChannelPeer::started);
    QSignalSpy shutDown(&client, &AChannelPeer::shutDown);
    client.onStartUp();
    QCOMPARE(started.count(), 1);
    QCOMPARE(client.channelCount(), 2);
    QVERIFY(link.accept());
    QByteArray got;
    QVERIFY(takePacket(link.serverChannel.get(), &got));
    // The server closes one of the two; the other still stands on its side.
    link.serverChannel.reset();
    QVERIFY(waitFor(shutDown));
    QCOMPARE(shutDown.at(0).at(1).toUInt(), 6u);
    QCOMPARE(client.channelCount(), 0);
}

void TestChannelPeers::clientWithoutServerShutsDown()
{
    CApiConfig config(write("quorvex=client\nsocketType=local\nlocalPipeName="
        + QFile::encodeName(socketPath()) + "\n[a]\nconnectionServerSideOpenMode=read\nprotocolHandler=q\n"));
    QVERIFY(config.readConfig());
    CChannelClient client(4, &config, nullptr);
    QSignalSpy started(&client, &AChannelPeer::started);
    QSignalSpy shutDown(&client, &AChannelPeer::shutDown);
    client.onStartUp();
    QCOMPARE(started.count(), 1);
    QVERIFY(waitFor(shutDown));
    QCOMPARE(shutDown.at(0).at(1).toUInt(), 4u);
    QCOMPARE(client.channelCount(), 0);
}

namespace {

// The attempts a retrying client asks for, run only when the test says so.
struct TScheduled
{
    QList<int> pauses;
    QList<std::function<void()>> attempts;

    CChannelClient::Options options(int firstPauseMs, int lastPauseMs)
    {
        CChannelClient::Options o;
        o.retryUntilUp = true;
        o.firstPauseMs = firstPauseMs;
        o.lastPauseMs = lastPauseMs;
        o.schedule = [this](int pauseMs, std::function<void()> attempt) {
            pauses.append(pauseMs);
            attempts.append(std::move(attempt));
        };
        return o;
    }
    // Runs the oldest attempt not yet run.
    void runNext() { attempts.takeFirst()(); }
};

} // namespace

// The daemon's link started before the daemon's socket is there: it neither ends nor gives up,
// and stands once the server listens, with one or both channel groups.
void TestChannelPeers::clientWaitsForServerComingUp_data()
{
    QTest::addColumn<QByteArray>("groups");
    QTest::newRow("one group") << QByteArray("[a]\nconnectionServerSideOpenMode=read\nprotocolHandler=q\n");
    QTest::newRow("two groups") << QByteArray("[a]\nconnectionServerSideOpenMode=read\nprotocolHandler=q\n"
                                              "[b]\nconnectionServerSideOpenMode=read\nprotocolHandler=q\n");
}

void TestChannelPeers::clientWaitsForServerComingUp()
{
    QFETCH(QByteArray, groups);
    LocalLink link;
    CApiConfig config(write("quorvex=client\nsocketType=local\nlocalPipeName="
        + QFile::encodeName(link.socketPath()) + "\n" + groups));
    QVERIFY(config.readConfig());
    const int groupCount = config.m_ChannelConfigs.size();
    TScheduled scheduled;
    CChannelClient client(7, &config, nullptr, scheduled.options(50, 400));
    QSignalSpy started(&client, &AChannelPeer::started);
    QSignalSpy shutDown(&client, &AChannelPeer::shutDown);
    client.onStartUp();
    QCOMPARE(started.count(), 1);
    // Refused: the channels go, and one attempt is asked for after the first pause.
    QTRY_COMPARE_WITH_TIMEOUT(scheduled.attempts.size(), 1, 10000);
    QCOMPARE(client.channelCount(), 0);
    scheduled.runNext();
    QTRY_COMPARE_WITH_TIMEOUT(scheduled.attempts.size(), 1, 10000);
    QCOMPARE(scheduled.pauses, (QList<int> {50, 100}));
    // The server comes up; the next attempt stands.
    QVERIFY(link.listen());
    scheduled.runNext();
    QCOMPARE(client.channelCount(), groupCount);
    QVERIFY(link.accept());
    QByteArray got;
    QVERIFY(takePacket(link.serverChannel.get(), &got));
    QVERIFY(got.startsWith("hello from "));
    QCOMPARE(scheduled.attempts.size(), 0);
    QCOMPARE(shutDown.count(), 0);
    QCOMPARE(started.count(), 1);
}

// No server at all: one attempt after each pause, never more, the pauses doubling to the cap and
// staying there; the shut-down ends the tries and reports the client down.
void TestChannelPeers::clientWithoutServerTriesAtCappedPauses()
{
    CApiConfig config(
        write("quorvex=client\nsocketType=local\nlocalPipeName=" + QFile::encodeName(socketPath())
            + "\n[a]\nconnectionServerSideOpenMode=read\nprotocolHandler=q\n"
              "[b]\nconnectionServerSideOpenMode=read\nprotocolHandler=q\n"));
    QVERIFY(config.readConfig());
    TScheduled scheduled;
    CChannelClient client(8, &config, nullptr, scheduled.options(10, 80));
    QSignalSpy shutDown(&client, &AChannelPeer::shutDown);
    client.onStartUp();
    for (int attempt = 0; attempt < 8; ++attempt) {
        QTRY_COMPARE_WITH_TIMEOUT(scheduled.attempts.size(), 1, 10000);
        // Whatever else the event loop does meanwhile, no second attempt is asked for.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(scheduled.attempts.size(), 1);
        QCOMPARE(client.channelCount(), 0);
        scheduled.runNext();
    }
    QTRY_COMPARE_WITH_TIMEOUT(scheduled.attempts.size(), 1, 10000);
    QCOMPARE(scheduled.pauses, (QList<int> {10, 20, 40, 80, 80, 80, 80, 80, 80}));
    QCOMPARE(shutDown.count(), 0);
    client.onShutDown();
    QVERIFY(waitFor(shutDown));
    QCOMPARE(shutDown.at(0).at(1).toUInt(), 8u);
    // An attempt still pending after the shut-down opens nothing.
    scheduled.runNext();
    QCOMPARE(client.channelCount(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(scheduled.attempts.size(), 0);
}

// With a limit the client ends after its last attempt as it would have without any, so that
// whoever runs it can start the server anew.
void TestChannelPeers::clientGivesUpAfterItsRetries()
{
    CApiConfig config(write("quorvex=client\nsocketType=local\nlocalPipeName="
        + QFile::encodeName(socketPath()) + "\n[a]\nconnectionServerSideOpenMode=read\nprotocolHandler=q\n"));
    QVERIFY(config.readConfig());
    TScheduled scheduled;
    CChannelClient::Options options = scheduled.options(10, 1000);
    options.maxRetries = 3;
    CChannelClient client(5, &config, nullptr, options);
    QSignalSpy shutDown(&client, &AChannelPeer::shutDown);
    client.onStartUp();
    for (int attempt = 0; attempt < 3; ++attempt) {
        QTRY_COMPARE_WITH_TIMEOUT(scheduled.attempts.size(), 1, 10000);
        QCOMPARE(shutDown.count(), 0);
        scheduled.runNext();
    }
    QVERIFY(waitFor(shutDown));
    QCOMPARE(shutDown.at(0).at(1).toUInt(), 5u);
    QCOMPARE(scheduled.pauses, (QList<int> {10, 20, 40}));
    QCOMPARE(scheduled.attempts.size(), 0);
    QCOMPARE(client.channelCount(), 0);
}

namespace {

// What the daemon's link meets before it can stand.
enum ENotYet
{
    eNameUnknown, // the socket's name is not known yet
    eNotUp, // a socket is there, but its owner does not say the server is up
    eRefuses // the owner says up, but the socket there refuses (bound, not listening yet)
};

// A local socket bound at `path` that never listens: a connection to it is refused.
int boundOnly(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (size_t(name.size()) >= sizeof(address.sun_path))
        return -1;
    ::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

// The daemon's link asked to connect before there is anything to connect to: while the name is
// unknown or its owner does not say the server is up, no channel is opened (so nothing fails);
// a refused try is expected while waiting. No Critical line; the link stands once the server does.
void TestChannelPeers::clientConnectsOnceTheServerIsUp_data()
{
    QTest::addColumn<int>("notYet");
    QTest::newRow("socket name not known yet") << int(eNameUnknown);
    QTest::newRow("server not up yet") << int(eNotUp);
    QTest::newRow("server refuses the first tries") << int(eRefuses);
}

void TestChannelPeers::clientConnectsOnceTheServerIsUp()
{
    QFETCH(int, notYet);
    LocalLink link;
    CApiConfig config(
        write("quorvex=client\nsocketType=local\nlocalPipeName=" + QFile::encodeName(link.socketPath())
            + "\n[a]\nconnectionServerSideOpenMode=read\nprotocolHandler=q\n"));
    QVERIFY(config.readConfig());
    if (notYet == eNameUnknown)
        config.m_LocalPipeName.clear();
    int refusing = -1;
    if (notYet == eRefuses) {
        refusing = boundOnly(link.socketPath());
        QVERIFY(refusing >= 0);
    }
    if (notYet == eNotUp)
        QVERIFY(link.listen());
    bool up = notYet != eNotUp;
    TScheduled scheduled;
    CChannelClient::Options options = scheduled.options(50, 400);
    options.serverUp = [&up] { return up; };
    TestSupport::LogCapture log;
    CChannelClient client(9, &config, nullptr, options);
    QSignalSpy started(&client, &AChannelPeer::started);
    QSignalSpy shutDown(&client, &AChannelPeer::shutDown);
    client.onStartUp();
    QCOMPARE(started.count(), 1);
    for (int attempt = 0; attempt < 2; ++attempt) {
        QTRY_COMPARE_WITH_TIMEOUT(scheduled.attempts.size(), 1, 10000);
        QCOMPARE(client.channelCount(), 0);
        scheduled.runNext();
    }
    QTRY_COMPARE_WITH_TIMEOUT(scheduled.attempts.size(), 1, 10000);
    QCOMPARE(client.channelCount(), 0);
    QCoreApplication::processEvents();
    // A server already listening saw nobody: nothing connected before its owner said it was up.
    QVERIFY(!link.server.hasPendingConnection());

    switch (notYet) {
    case eNameUnknown:
        config.m_LocalPipeName = link.socketPath();
        QVERIFY(link.listen());
        break;
    case eNotUp:
        up = true;
        break;
    case eRefuses:
        ::close(refusing);
        QVERIFY(QFile::remove(link.socketPath()));
        QVERIFY(link.listen());
        break;
    }
    scheduled.runNext();
    QCOMPARE(client.channelCount(), 1);
    QVERIFY(link.accept());
    QByteArray got;
    QVERIFY(takePacket(link.serverChannel.get(), &got));
    QVERIFY(got.startsWith("hello from "));
    QCOMPARE(scheduled.pauses, (QList<int> {50, 100, 200}));
    QCOMPARE(scheduled.attempts.size(), 0);
    QCOMPARE(shutDown.count(), 0);

    QVERIFY2(
        log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.lines(QtCriticalMsg).join(QLatin1Char('\n'))));
    const QStringList socketErrors = log.lines().filter(QStringLiteral("Socket Error:"));
    if (notYet == eRefuses) {
        // One refused try per attempt before the server listened, each a warning.
        QCOMPARE(log.lines(QtWarningMsg).filter(QStringLiteral("Socket Error:")).size(), 3);
        QCOMPARE(socketErrors.size(), 3);
    } else {
        QVERIFY2(socketErrors.isEmpty(), qPrintable(socketErrors.join(QLatin1Char('\n'))));
    }
}

QTEST_GUILESS_MAIN(TestChannelPeers)
#include "tst_channelpeers.moc"
