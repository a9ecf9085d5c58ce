#pragma once

#include "AChannelPeer.h"
#include "ipcChannel/CLoginGate.h"
#include "threading/CRefusalLog.h"

#include <QList>
#include <QSet>

class CServerBase;

// The serving side of the socket API for one configuration: listens, turns every accepted
// connection into a channel, and answers each received packet with exactly one frame, in order.
// Channels that have not logged in are limited in number and in time, send only small frames of
// little XML, and a peer's failed logins slow its next ones down (see CLoginGate). When the
// channels waiting for their login fill the table, a new one takes the place of the oldest one
// of another user (and is refused when all are our own user's), so another local user can
// neither hold the table nor push our own user's channels out. A refusal that repeats is logged
// once per peer, kind and interval, with a count (never per value the peer chose); what another user's
// channel does before its login writes no lines of its own (a stranger's connections would fill the log),
// from its acceptance to its deletion.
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
    // The peer (see CLoginGate) a channel was accepted for.
    QString peerOf(quint32 channelID) const { return m_PeerKeys.value(channelID); }
    CLoginGate *loginGate() const { return m_LoginGate; }

public slots:
    void onStartUp() override;
    void onShutDown() override;
    void onNewConnection();
    void onChannelDataReceived(qint64 bytes, quint32 channelID) override;
    void onChannelClosed(quint32 channelID) override;
    void onChannelError(const QString &message, CSocketBase::TSocketError error, quint32 channelID) override;
    void onAuthenticate(const QString &text, quint32 channelID);
    void onChannelAuthenticationReceived(const QByteArray &bytes, quint32 channelID);

signals:
    void allClientsDisconnected(quint32 peerID);

protected slots:
    void onProcessorError(const QString &message, quint32 channelID) override;
    void onDeleteChannel(quint32 channelID) override;

private:
    // The channel a new connection takes the place of in a full table; 0: none.
    quint32 channelToDrop() const;
    // Logs a refusal of `peer`'s, or counts it when one of its kind was logged for it a short
    // while ago. `kind` is a fixed text; `what` may hold what the peer sent, cut short.
    void logRefusal(const QString &peer, const QString &what);
    void logRefusal(const QString &peer, const QString &kind, const QString &what);
    bool isWaitingForLogin(quint32 channelID) const { return m_WaitingForLogin.contains(channelID); }
    // Another user's channel that has not logged in: its work writes no lines of its own.
    bool isQuiet(quint32 channelID) const { return m_Quiet.contains(channelID); }
    void onAuthenticationDeadline(quint32 channelID);
    void onLoginFrameReleased(quint32 channelID, const QByteArray &frame);
    // Answers one frame of the channel and sends the reply.
    void answer(quint32 channelID, const QByteArray &packet);

    CLoginGate *m_LoginGate;
    QMap<quint32, QString> m_PeerKeys;
    // Channels waiting for their login, oldest first; none of them is being ended already.
    QList<quint32> m_WaitingForLogin;
    // Other users' channels that have not logged in (yet), until their objects are gone.
    QSet<quint32> m_Quiet;
    CRefusalLog m_Refusals;
    CServerBase *m_ServerBase;
    bool m_ShuttingDown;
};
