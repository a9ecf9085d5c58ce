#include "SocketSupport.h"

#include <QSignalSpy>

LocalLink::LocalLink(unsigned int maxPending)
    : server(CSocketBase::eLocalSocket)
    , m_MaxPending(maxPending)
{
}

LocalLink::~LocalLink()
{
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
    if (!server.hasPendingConnection() && !accepted.wait(10000))
        return false;
    CSocketBase *socket = server.nextPendingConnection();
    if (!socket)
        return false;
    serverChannel.reset(new CChannel(nullptr, socket, textMode, &serverFilters, QIODevice::ReadWrite, m_MaxPending));
    return true;
}

bool LocalLink::connectChannel(bool textMode)
{
    clientChannel.reset(new CChannel(nullptr, nullptr, textMode, &clientFilters, QIODevice::ReadWrite, m_MaxPending));
    QSignalSpy opened(clientChannel.get(), &CChannel::opened);
    clientChannel->open(socketPath());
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
    std::unique_ptr<QByteArray> taken(channel->getReceivedData());
    if (!taken)
        return false;
    *packet = *taken;
    return true;
}
