/*
 * Builds both ends of a socket connection inside one process and waits on Qt signals until they
 * are ready. A link listens in its own folder, connects a channel or bare socket, then wraps the
 * accepted socket in the server channel, so listening must come first. The free functions open
 * clients to other peers, take packets and write files. Failed waits are reported as false or
 * null.
 */
#include "SocketSupport.h"

#include <QFile>
#include <QSignalSpy>
#include <QTcpSocket>

LocalLink::LocalLink(unsigned int maxPending)
    : server(CSocketBase::eLocalSocket)
    , m_MaxPending(maxPending)
{
}

LocalLink::~LocalLink()
{
    // The folder is declared after the sockets, so member destruction would remove it first;
    // resetting here ends the connections while it still exists.
    clientChannel.reset();
    serverChannel.reset();
    raw.reset();
    server.close();
}

bool LocalLink::listen()
{
    return m_Folder.isValid() && server.listen(socketPath());
}

bool LocalLink::acceptOne(bool textMode)
{
    QSignalSpy accepted(&server, &CServerBase::newConnection);
    // A connection that is already pending may have signalled before the spy existed, so waiting
    // for it would run into the timeout.
    if (!server.hasPendingConnection() && !accepted.wait(10000))
        return false;
    CSocketBase *socket = server.nextPendingConnection();
    if (!socket)
        return false;
    serverChannel.reset(
        new CChannel(nullptr, socket, textMode, &serverFilters, QIODevice::ReadWrite, m_MaxPending));
    return true;
}

bool LocalLink::connectChannel(bool textMode)
{
    clientChannel.reset(
        new CChannel(nullptr, nullptr, textMode, &clientFilters, QIODevice::ReadWrite, m_MaxPending));
    QSignalSpy opened(clientChannel.get(), &CChannel::opened);
    clientChannel->open(socketPath());
    // The signal can come during the open call itself; the spy, set up beforehand, has then
    // recorded it.
    if (opened.isEmpty() && !opened.wait(10000))
        return false;
    return acceptOne(textMode);
}

bool LocalLink::connectRaw()
{
    raw.reset(new QLocalSocket());
    raw->connectToServer(socketPath());
    if (!raw->waitForConnected(10000))
        return false;
    return acceptOne(true);
}

bool takePacket(CChannel *channel, QByteArray *packet)
{
    if (!channel->hasReceivedData()) {
        QSignalSpy received(channel, &CChannel::dataReceived);
        if (!received.wait(10000))
            return false;
    }
    // The caller owns the returned packet, so it is freed here after the copy.
    std::unique_ptr<QByteArray> taken(channel->getReceivedData());
    if (!taken)
        return false;
    *packet = *taken;
    return true;
}

qint64 TScriptedHandler::s_Announce = -1;
QByteArray TScriptedHandler::s_Outgoing;
QList<QByteArray> TScriptedHandler::s_Received;

// A client channel of the given kind to the peer under test, open when it returns.
std::unique_ptr<CChannel> openClient(
    CChannelFilterManagement *filters, CSocketBase::TSocketType type, const QString &target, quint16 port)
{
    CSocketBase *socket = type == CSocketBase::eTcpSocket
        ? new CSocketBase(new QTcpSocket, CSocketBase::eTcpSocket)
        : new CSocketBase(new QLocalSocket, CSocketBase::eLocalSocket);
    std::unique_ptr<CChannel> channel(
        new CChannel(nullptr, socket, true, filters, QIODevice::ReadWrite, 5000));
    // As its child, the socket is deleted with the channel, also on the early return.
    socket->setParent(channel.get());
    QSignalSpy opened(channel.get(), &CChannel::opened);
    channel->open(target, port);
    if (opened.isEmpty() && !opened.wait(10000))
        return nullptr;
    return channel;
}

std::unique_ptr<CChannel> openTcpClientFrom(CChannelFilterManagement *filters, const QHostAddress &from,
    const QString &target, quint16 port, const std::function<void(quint16)> &bound)
{
    auto *tcp = new QTcpSocket;
    if (!tcp->bind(from)) {
        delete tcp;
        return nullptr;
    }
    // Binding has already fixed the port, so the callback can use it before the peer sees the
    // connection.
    if (bound)
        bound(tcp->localPort());
    auto *socket = new CSocketBase(tcp, CSocketBase::eTcpSocket);
    std::unique_ptr<CChannel> channel(
        new CChannel(nullptr, socket, true, filters, QIODevice::ReadWrite, 5000));
    socket->setParent(channel.get());
    QSignalSpy opened(channel.get(), &CChannel::opened);
    // A bound socket is no unconnected one: connected here, not through the channel's open.
    socket->connectToServer(target, QIODevice::ReadWrite, port);
    if (opened.isEmpty() && !opened.wait(10000))
        return nullptr;
    return channel;
}

bool waitFor(QSignalSpy &spy, int count)
{
    // Counts from the spy's creation, with a fresh timeout per wait: with count 3 and one signal
    // seen, up to 20 seconds.
    while (spy.count() < count)
        if (!spy.wait(10000))
            return false;
    return true;
}

QString writeFile(const QTemporaryDir &folder, const QString &name, const QByteArray &content)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        return QString();
    return path;
}
