// The daemon's channel server as a hostile or stalled local peer meets it: small frames and
// little XML before admission, "crypt" only after it, and a consumer that stops reading costs
// the daemon a bounded amount of memory and a rescan instead of every notification.

#include "DaemonSupport.h"
#include "StrangerConnection.h"

#include "EventsAndMessages/CFSNotification.h"
#include "fsEventsDeamon/daemon/CFSEventsDeamon.h"
#include "fsEventsDeamon/daemon/channel/CApiProcessor.h"
#include "fsEventsDeamon/daemon/channel/CAuthenticationProtocol.h"
#include "fsEventsDeamon/daemon/channel/CChannelServer.h"
#include "fsEventsDeamon/daemon/channel/CFSNotificationProtocolHandler.h"
#include "fsFilter/CFSFilterConfig.h"
#include "ipcChannel/CApiConfig.h"
#include "ipcChannel/CChannel.h"
#include "ipcChannel/CChannelFilterManagement.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <sys/stat.h>

using Daemon::CApiProcessor;
using Daemon::CAuthenticationProtocol;
using Daemon::CChannelServer;
using Daemon::CFSNotificationProtocolHandler;

using namespace DaemonSupport;
using TestSupport::textFrame;

namespace {

// Takes the whole frames at the front of `buffer`.
QList<QByteArray> takeFrames(QByteArray &buffer)
{
    QList<QByteArray> frames;
    while (buffer.size() >= 10) {
        const int size = buffer.left(10).trimmed().toInt();
        if (buffer.size() < 10 + size)
            break;
        frames.append(buffer.mid(10, size));
        buffer.remove(0, 10 + size);
    }
    return frames;
}

QStringList s_Warnings;
void captureWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        s_Warnings << message;
}

} // namespace

class TestDaemonChannels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void frameSizeBeforeAdmission_data();
    void frameSizeBeforeAdmission();
    void xmlBoundsBeforeAdmission();
    void cryptNeedsAdmission_data();
    void cryptNeedsAdmission();
    void digestIsTheSaltedMd5();
    void stalledConsumerIsBoundedAndRescans();
    void strangersWriteBoundedLog_data();
    void strangersWriteBoundedLog();

private:
    // A channel to the server, open and not logged in.
    CChannel *openChannel(CChannelFilterManagement *filters);
    QString socketPath() const { return m_Dir.path() + QStringLiteral("/d.sock"); }

    QTemporaryDir m_Dir {testRoot() + QStringLiteral("/fsdch-XXXXXX")};
    std::unique_ptr<CApiConfig> m_Config;
    std::unique_ptr<CChannelServer> m_Server;
};

void TestDaemonChannels::initTestCase()
{
    QVERIFY(m_Dir.isValid());
    QVERIFY(QDir::setCurrent(QCoreApplication::applicationDirPath()));
    CFSFilterConfig::selectVariant(CFSFilterConfig::eDaemonVariant);
    const QByteArray ini
        = "quorvex=server\nclientName=QuorvexFSEventsDaemon\nsocketType=Local\nlocalPipeName="
        + QFile::encodeName(socketPath())
        + "\nauthenticationTimeout=60\n\n[fsnotification]\nconnectionServerSideOpenMode=ReadWrite\n"
          "protocolHandler=fsnotification\n\n[echo]\nconnectionServerSideOpenMode=ReadWrite\n"
          "protocolHandler=authentication\n";
    const QString path = m_Dir.path() + QStringLiteral("/fsevents.ini");
    QVERIFY(writeFile(path, ini));
    ::chmod(QFile::encodeName(path).constData(), 0600);
    m_Config.reset(new CApiConfig(path));
    QVERIFY(m_Config->readConfig());
}

void TestDaemonChannels::init()
{
    m_Server.reset(new CChannelServer(1, m_Config.get(), nullptr));
    m_Server->onStartUp();
    QVERIFY(m_Server->isListening());
}

void TestDaemonChannels::cleanup()
{
    m_Server.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

CChannel *TestDaemonChannels::openChannel(CChannelFilterManagement *filters)
{
    std::unique_ptr<CChannel> channel(
        new CChannel(nullptr, nullptr, true, filters, QIODevice::ReadWrite, 100));
    QSignalSpy opened(channel.get(), &CChannel::opened);
    channel->open(socketPath());
    if (opened.isEmpty() && !opened.wait(10000))
        return nullptr;
    return channel.release();
}

void TestDaemonChannels::frameSizeBeforeAdmission_data()
{
    QTest::addColumn<int>("announced");
    QTest::addColumn<bool>("closed");
    QTest::newRow("4 KiB") << 4096 << false;
    QTest::newRow("one byte more") << 4097 << true;
    QTest::newRow("16 MiB") << 16 * 1024 * 1024 << true;
}

void TestDaemonChannels::frameSizeBeforeAdmission()
{
    QFETCH(int, announced);
    QFETCH(bool, closed);
    QLocalSocket raw;
    raw.connectToServer(socketPath());
    QVERIFY(raw.waitForConnected(10000));
    QTRY_COMPARE_WITH_TIMEOUT(m_Server->channelCount(), 1, 10000);
    raw.write(QByteArray::number(announced).rightJustified(10, ' ') + "<");
    QVERIFY(raw.waitForBytesWritten(10000));
    if (closed) {
        QTRY_COMPARE_WITH_TIMEOUT(raw.state(), QLocalSocket::UnconnectedState, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_Server->channelCount(), 0, 10000);
        return;
    }
    // Still waiting for the body, and others are admitted meanwhile.
    CDaemonClient client(socketPath());
    QVERIFY(client.openNotifications());
    QCOMPARE(raw.state(), QLocalSocket::ConnectedState);
    QCOMPARE(m_Server->channelCount(), 2);
}

void TestDaemonChannels::xmlBoundsBeforeAdmission()
{
    // A login of 200 attributes in one element, well inside the frame bound.
    QByteArray many;
    for (int i = 0; i < 200; ++i)
        many += " a" + QByteArray::number(i) + "=\"v\"";
    QByteArray request = CDaemonClient::authRequest(QStringLiteral("fsnotification"));
    request.replace("<client ", "<client" + many + " ");
    QVERIFY(request.size() < 4096);
    CChannelFilterManagement filters;
    std::unique_ptr<CChannel> guest(openChannel(&filters));
    QVERIFY(guest);
    QSignalSpy closed(guest.get(), &CChannel::closed);
    QVERIFY(guest->sendData(request));
    QVERIFY(closed.wait(10000) || !closed.isEmpty());
    QVERIFY(!guest->hasReceivedData());
    QTRY_COMPARE_WITH_TIMEOUT(m_Server->channelCount(), 0, 10000);
    // The server goes on admitting.
    CDaemonClient client(socketPath());
    QVERIFY(client.openNotifications());
}

void TestDaemonChannels::cryptNeedsAdmission_data()
{
    QTest::addColumn<bool>("admitted");
    QTest::newRow("before admission") << false;
    QTest::newRow("on an admitted channel") << true;
}

void TestDaemonChannels::cryptNeedsAdmission()
{
    // Before admission the digest is refused; after it the channel belongs to its provider, which
    // has no such command: no digest either way.
    QFETCH(bool, admitted);
    CDaemonClient client(socketPath());
    CChannelFilterManagement filters;
    std::unique_ptr<CChannel> channel(openChannel(&filters));
    QVERIFY(channel);
    if (admitted) {
        const QByteArray reply
            = client.request(channel.get(), CDaemonClient::authRequest(QStringLiteral("echo")));
        QVERIFY2(reply.contains("value=\"ok\""), reply.constData());
    }
    const QByteArray reply = client.request(channel.get(),
        CDaemonClient::envelope(
            QStringLiteral("authentication"), QStringLiteral("<crypt-request password=\"guess\"/>")));
    QVERIFY2(!reply.isEmpty(), "no answer");
    QVERIFY2(!reply.contains("md5"), reply.constData());
    QCOMPARE(reply.contains("crypt needs a login"), !admitted);
}

void TestDaemonChannels::digestIsTheSaltedMd5()
{
    // What "crypt" answered before: the same digest the main program's login carries.
    QByteArray digest;
    CAuthenticationProtocol::getCryptedPW(QString(), digest);
    QCOMPARE(
        digest.toHex(), QCryptographicHash::hash(QByteArray("Qv2~Rg#5sA"), QCryptographicHash::Md5).toHex());
    QCOMPARE(digest.toHex().size(), 32);
}

void TestDaemonChannels::stalledConsumerIsBoundedAndRescans()
{
    // A consumer that logs in and then stops reading: its socket takes no more than 64 KiB.
    QLocalSocket consumer;
    consumer.setReadBufferSize(64 * 1024);
    consumer.connectToServer(socketPath());
    QVERIFY(consumer.waitForConnected(10000));
    consumer.write(textFrame(CDaemonClient::authRequest(QStringLiteral("fsnotification"))));
    QByteArray buffer;
    QList<QByteArray> frames;
    QVERIFY(QTest::qWaitFor(
        [&] {
            buffer += consumer.readAll();
            frames = takeFrames(buffer);
            return !frames.isEmpty();
        },
        10000));
    QVERIFY2(frames.first().contains("value=\"ok\""), frames.first().constData());
    QCOMPARE(m_Server->channelIDs().size(), 1);
    const quint32 id = m_Server->channelIDs().first();
    auto *handler = qobject_cast<CFSNotificationProtocolHandler *>(m_Server->processor(id)->currentHandler());
    QVERIFY(handler);
    CChannel *channel = m_Server->channel(id);

    // Space 7 is a root of the daemon's own, which goes to every notification channel; the
    // listener reads a newly watched root once (a rescan), which comes before anything else.
    QVERIFY(makePaths({m_Dir.path() + QStringLiteral("/space7")}));
    QVERIFY(CFSEventsDeamon::instance()->addWatchPath(m_Dir.path() + QStringLiteral("/space7"), 7));
    QVERIFY(QTest::qWaitFor(
        [&] {
            buffer += consumer.readAll();
            for (const QByteArray &frame : takeFrames(buffer)) {
                std::unique_ptr<CFSNotification, IGuardedEmit::Releaser> n(new CFSNotification());
                if (n->deserialize(frame) && n->type == CFSNotification::cRescanType && n->spaceId == 7)
                    return true;
            }
            return false;
        },
        30000));
    const int sent = 20000;
    qint64 mostPending = 0;
    for (int i = 0; i < sent; ++i) {
        auto *n = new CFSNotification();
        n->type = CFSJobTypes::eCreateFile;
        n->spaceId = 7;
        n->path = QStringLiteral("/some/folder/of/the/space");
        n->name = QStringLiteral("file-with-a-longer-name-%1.txt").arg(i);
        handler->onNewFSNotification(n);
        if (i % 500 == 0)
            QCoreApplication::processEvents();
        mostPending = qMax(mostPending, channel->pendingSendBytes());
    }
    QCoreApplication::processEvents();
    mostPending = qMax(mostPending, channel->pendingSendBytes());
    qInfo("most bytes waiting for the consumer: %lld (bound %lld); handler queue %d", mostPending,
        CChannelServer::cSendLimit, handler->queued());
    // One notification may go over the bound; the handler's own queue is bounded too.
    QVERIFY(mostPending <= CChannelServer::cSendLimit + 4096);
    QVERIFY(handler->queued() <= CFSNotificationProtocolHandler::cMaxQueued);

    // Reading again: what was held back comes, and the space is rescanned once.
    consumer.setReadBufferSize(0);
    int files = 0;
    int rescans = 0;
    // Daemon and consumer share this thread: let it run whole turns, the daemon writes one frame each.
    QElapsedTimer waited;
    waited.start();
    while (rescans == 0 && waited.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        buffer += consumer.readAll();
        for (const QByteArray &frame : takeFrames(buffer)) {
            std::unique_ptr<CFSNotification, IGuardedEmit::Releaser> n(new CFSNotification());
            if (!n->deserialize(frame))
                continue;
            if (n->type == CFSNotification::cRescanType && n->spaceId == 7 && n->path == QLatin1String("/"))
                ++rescans;
            else
                ++files;
        }
    }
    // Anything still on its way is read too: one rescan, not more.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    buffer += consumer.readAll();
    for (const QByteArray &frame : takeFrames(buffer)) {
        std::unique_ptr<CFSNotification, IGuardedEmit::Releaser> n(new CFSNotification());
        if (n->deserialize(frame) && n->type == CFSNotification::cRescanType)
            ++rescans;
    }
    QCOMPARE(rescans, 1);
    QVERIFY(files < sent);
    QVERIFY(files > 0);
    qInfo("notifications delivered: %d of %d, then one rescan", files, sent);
    QCOMPARE(consumer.state(), QLocalSocket::ConnectedState);
    QVERIFY(CFSEventsDeamon::instance()->removeWatchPath(m_Dir.path() + QStringLiteral("/space7")));
}

void TestDaemonChannels::strangersWriteBoundedLog_data()
{
    // What each connection sends: `frame`, with "%N" made the connection's number in three digits
    // (a new value each time), as the payload of a text frame when `framed`, else as it is.
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("framed");
    QTest::addColumn<QString>("refusal");
    TestSupport::addVaryingStrangerRows();
}

// Another user's connections to a daemon on loopback TCP: whatever values they send, what the
// daemon refuses of them is told once per interval, what they sent cut short.
void TestDaemonChannels::strangersWriteBoundedLog()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, framed);
    QFETCH(QString, refusal);
    const QString path = m_Dir.path() + QStringLiteral("/fsevents-tcp.ini");
    QVERIFY(writeFile(path,
        "quorvex=server\nclientName=QuorvexFSEventsDaemon\nsocketType=tcp\nserverHostAddress=127.0.0.1\n"
        "serverPort=0\nauthenticationTimeout=60\n\n[fsnotification]\n"
        "connectionServerSideOpenMode=ReadWrite\nprotocolHandler=fsnotification\n"));
    ::chmod(QFile::encodeName(path).constData(), 0600);
    CApiConfig config(path);
    QVERIFY(config.readConfig());
    CLoginGate::TPolicy policy;
    policy.firstDelayMs = 0;
    policy.maxDelayMs = 0;
    policy.strangerFailuresPerWindow = 1000;
    qint64 now = 1000;
    CChannelServer server(2, &config, nullptr, policy, [&now] { return now; });
    server.loginGate()->setUidLookup(
        [](const QHostAddress &, quint16, const QHostAddress &, quint16) { return qint64(65534); });
    server.onStartUp();
    QVERIFY(server.isListening());
    const quint16 port = server.serverPort();
    QVERIFY(port != 0);
    const auto stranger = [&](int i) {
        QTcpSocket socket;
        return TestSupport::strangerConnection(
            socket, port, frame, framed, i, [&server] { return server.channelCount(); });
    };
    s_Warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureWarnings);
    bool all = true;
    for (int i = 0; i < 40; ++i)
        all = stranger(i) && all;
    const QStringList burst = s_Warnings;
    now += 61 * 1000;
    all = stranger(40) && all;
    qInstallMessageHandler(previous);
    QVERIFY(all);
    QVERIFY2(burst.size() == 1, qPrintable(burst.join(QLatin1Char('\n')).left(3000)));
    QVERIFY2(burst.first().contains(refusal), qPrintable(burst.first()));
    QVERIFY2(burst.first().size() < 400, qPrintable(burst.first().left(3000)));
    QCOMPARE(s_Warnings.size(), 2);
    QVERIFY2(s_Warnings.last().contains(QLatin1String("39 more times")), qPrintable(s_Warnings.last()));
}

QTEST_GUILESS_MAIN(TestDaemonChannels)
#include "tst_daemonchannels.moc"
