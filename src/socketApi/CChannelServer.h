#pragma once

#include "AChannelPeer.h"
#include "ipcChannel/CLoginGate.h"

class CServerBase;

// The serving side of the socket API for one configuration: listens, turns every accepted
// connection into a channel, and answers each received packet with exactly one frame, in order.
// Channels that have not logged in are limited in number and in time, send only small frames of
// little XML, and a peer's failed logins slow its next ones down (see CLoginGate).
class CChannelServer : public AChannelPeer
{
    Q_OBJECT

public:
    CChannelServer(unsigned int peerID, CApiConfig *config, QObject *parent);
    CChannelServer(unsigned int peerID, CApiConfig *config, QObject *parent,
        const CLoginGate::TPolicy &loginPolicy, const CLoginGate::TClock &clock);
    ~CChannelServer() override;

    bool initialize() override;
    bool finalize() override;
    void allChannelsDeleted() override;
    void channelDeleted(quint32 channelID) override;
    bool establishConnection();
    using AChannelPeer::establishConnection;
    CServerBase *serverBase() const { return m_ServerBase; }
    // Channels still waiting for their login.
    int unauthenticatedChannelCount() const;
    CLoginGate *loginGate() const { return m_LoginGate; }

public slots:
    void onStartUp() override;
    void onShutDown() override;
    void onNewConnection();
    void onChannelDataReceived(qint64 bytes, quint32 channelID) override;
    void onAuthenticate(const QString &text, quint32 channelID);
    void onChannelAuthenticationReceived(const QByteArray &bytes, quint32 channelID);

signals:
    void allClientsDisconnected(quint32 peerID);

private:
    void onAuthenticationDeadline(quint32 channelID);
    void onLoginFrameReleased(quint32 channelID, const QByteArray &frame);
    // Answers one frame of the channel and sends the reply.
    void answer(quint32 channelID, const QByteArray &packet);

    CLoginGate *m_LoginGate;
    QMap<quint32, QString> m_PeerKeys;
    CServerBase *m_ServerBase;
    bool m_ShuttingDown;
};
