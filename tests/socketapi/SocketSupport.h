#pragma once

#include "ipcChannel/CApiConfig.h"
#include "ipcChannel/CChannel.h"
#include "ipcChannel/CChannelFilterManagement.h"
#include "ipcChannel/CServerBase.h"
#include "socketApi/CProtocolHandler.h"

#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>
#include <memory>

// A local server in a private temporary folder and the channel of the connection it accepted.
// The other end is either a second channel (`connectChannel`) or a bare socket that writes raw
// bytes (`connectRaw`).
class LocalLink
{
public:
    explicit LocalLink(unsigned int maxPending = 5000);
    ~LocalLink();

    QString socketPath() const { return m_Folder.path() + QStringLiteral("/api.sock"); }
    bool listen();
    // Opens a client channel and waits until both ends stand.
    bool connectChannel(bool textMode = true);
    bool connectRaw();
    // Accepts the next connection that someone else made (a peer under test).
    bool accept(bool textMode = true) { return acceptOne(textMode); }

    CServerBase server;
    CChannelFilterManagement serverFilters;
    CChannelFilterManagement clientFilters;
    std::unique_ptr<CChannel> serverChannel;
    std::unique_ptr<CChannel> clientChannel;
    std::unique_ptr<QLocalSocket> raw;

private:
    bool acceptOne(bool textMode);

    QTemporaryDir m_Folder;
    unsigned int m_MaxPending;
};

// Takes the next packet the channel delivers, waiting for it when none is queued yet.
bool takePacket(CChannel *channel, QByteArray *packet);

// A handler the tests script: what it announces when the channel opens, what it hands out,
// and what reaches it.
class TScriptedHandler : public CProtocolHandler
{
    Q_OBJECT

public:
    Q_INVOKABLE TScriptedHandler(const CChannelConfig *channelConfig, const CApiConfig *portConfig,
        AChannelPeer *peer, QObject *parent)
        : CProtocolHandler(channelConfig, portConfig, peer, parent)
    {
    }
    Q_INVOKABLE TScriptedHandler(
        const CChannelConfig *channelConfig, const CApiConfig *portConfig, AChannelPeer *peer)
        : CProtocolHandler(channelConfig, portConfig, peer, nullptr)
    {
    }
    void connectedToServer() override { emit dataAvailable(s_Announce); }
    void process(QByteArray &out) override
    {
        out = s_Outgoing + (m_ChannelConfig ? m_ChannelConfig->m_Name.toUtf8() : QByteArray());
    }
    void process(const QByteArray &in) override { s_Received.append(in); }
    void process(const QByteArray &in, QByteArray &out) override { out = "re:" + in; }
    void announce(qint64 bytes) { emit dataAvailable(bytes); }

    static qint64 s_Announce;
    static QByteArray s_Outgoing;
    static QList<QByteArray> s_Received;
};

// A client channel of the given kind to the peer under test, open when it returns.
std::unique_ptr<CChannel> openClient(
    CChannelFilterManagement *filters, CSocketBase::TSocketType type, const QString &target, quint16 port);
// A TCP client channel from the address `from` (a free port of it, told to `bound` before the
// connection is made), open when it returns.
std::unique_ptr<CChannel> openTcpClientFrom(CChannelFilterManagement *filters, const QHostAddress &from,
    const QString &target, quint16 port, const std::function<void(quint16)> &bound = {});
// Waits until the spy has seen `count` signals; false when that does not happen in time.
bool waitFor(QSignalSpy &spy, int count = 1);
// Writes a file into the folder and returns its path (empty when it cannot be written).
QString writeFile(const QTemporaryDir &folder, const QString &name, const QByteArray &content);
