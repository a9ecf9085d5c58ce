#pragma once

#include "QV2Interfaces/IStatusInfoProducer.h"
#include "ipcChannel/CLoginGate.h"
#include "ipcChannel/CSocketBase.h"
#include "threading/CRefusalLog.h"

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

class CApiConfig;
class CChannel;
class CChannelConfig;
class CChannelFilterManagement;
class CServerBase;

namespace Daemon {

class CApiProcessor;

// The daemon's channel server: it listens where its configuration says (a local socket in the
// user's private data folder, owner-only, admitting only peers of the same user; TCP only on
// loopback), turns each connection into a channel with its processor, and answers every request
// frame with one reply frame, in order. Channels that have not authenticated are limited in number
// and in time (the configuration's limits), send only small frames of little XML, and a peer's
// failed logins slow its next ones down (CLoginGate). Another user's channel writes no lines of
// its own before its login: its refusals are told once per peer, kind and interval. What a
// channel has not taken yet is bounded (cSendLimit): past it the handler keeps its own bounded
// queue and turns the rest into rescans. When the last channel has gone, allClientsDisconnected
// is emitted.
class CChannelServer : public QObject, public IStatusInfoProducer
{
    Q_OBJECT

public:
    // Bytes a channel may have waiting for its consumer before notifications are held back.
    static const qint64 cSendLimit = 1024 * 1024;

    CChannelServer(unsigned int peerID, CApiConfig *config, QObject *parent);
    CChannelServer(unsigned int peerID, CApiConfig *config, QObject *parent,
        const CLoginGate::TPolicy &loginPolicy, const CLoginGate::TClock &clock);
    ~CChannelServer() override;

    QObject *getIStatusInfoProducer() const override;
    CApiConfig *getConfiguration() const { return m_Config; }
    int channelCount() const { return m_Channels.size(); }
    bool isListening() const;
    QList<quint32> channelIDs() const { return m_Channels.keys(); }
    CChannel *channel(quint32 channelID) const { return m_Channels.value(channelID); }
    CApiProcessor *processor(quint32 channelID) const { return m_Processors.value(channelID); }
    CLoginGate *loginGate() const { return m_LoginGate; }
    // The TCP port it listens on; 0 for a local socket or before it listens.
    quint16 serverPort() const;
    // The process at the other end of a local channel, as the kernel tells it; -1 for a TCP
    // channel or when unknown. The daemon ties a program's channels together by it.
    qint64 peerProcess(quint32 channelID) const { return m_PeerProcesses.value(channelID, -1); }

public slots:
    void onStartUp();
    void onShutDown();

signals:
    void startingUp(quint32 type, quint32 peerID);
    void started(quint32 type, quint32 peerID);
    void shuttingDown(quint32 type, quint32 peerID);
    void shutDown(quint32 type, quint32 peerID);
    void busy(quint32 type, quint32 peerID);
    void ready(quint32 type, quint32 peerID);
    void overload(quint32 type, quint32 peerID);
    void abort(quint32 type, quint32 peerID);
    void allClientsDisconnected(quint32 peerID);

private slots:
    void onNewConnection();
    void onChannelDataReceived(qint64 bytes, quint32 channelID);
    void onChannelClosed(quint32 channelID);
    void onChannelError(const QString &message, CSocketBase::TSocketError error, quint32 channelID);
    void onProcessorNewDataToSend(qint64 bytes, quint32 channelID);
    void onProcessorError(const QString &message, quint32 channelID);
    void onDeleteChannel(quint32 channelID);
    void onLoginFrameReleased(quint32 channelID, const QByteArray &frame);
    void onChannelRoomToSend(quint32 channelID);

private:
    // Answers one frame; false when the channel ended on it.
    bool answer(quint32 channelID, const QByteArray &packet);
    void establishConnection(CSocketBase *socket);
    void finalizeChannel(quint32 channelID);
    int unauthenticatedCount() const;
    // Logs a refusal of `peer`'s, or counts it when one of its kind was logged for it a short
    // while ago. `kind` is a fixed text; `what` may hold what the peer sent, cut short.
    void logRefusal(const QString &peer, const QString &kind, const QString &what);
    void logRefusal(const QString &peer, const QString &what) { logRefusal(peer, what, what); }
    // Another user's channel that has not logged in: its work writes no lines of its own.
    bool isQuiet(quint32 channelID) const { return m_Quiet.contains(channelID); }

    unsigned int m_PeerID;
    CApiConfig *m_Config;
    CServerBase *m_ServerBase;
    QMap<quint32, CChannel *> m_Channels;
    QMap<quint32, CApiProcessor *> m_Processors;
    QMap<quint32, CChannelFilterManagement *> m_Filters;
    QMap<quint32, QString> m_PeerKeys;
    QMap<quint32, qint64> m_PeerProcesses;
    // Per channel, the announcements of packets left with their handler while the channel was full.
    QMap<quint32, QList<qint64>> m_Deferred;
    CLoginGate *m_LoginGate;
    // Other users' channels (TCP on loopback) that have not logged in.
    QSet<quint32> m_Quiet;
    CRefusalLog m_Refusals;
    bool m_ShuttingDown;
};

} // namespace Daemon
