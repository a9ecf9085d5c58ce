#pragma once

#include "QV2Interfaces/IStatusInfoProducer.h"
#include "ipcChannel/CSocketBase.h"

#include <QMap>
#include <QObject>
#include <QRecursiveMutex>
#include <QString>

#include <memory>

class CApiConfig;
class CApiProcessor;
class CChannel;
class CChannelConfig;
class CChannelFilterManagement;
class CDBAPI;

// A socket-API endpoint for one API configuration: per channel id it owns the channel, its
// filter chain and the processor that runs the protocol on it. It moves outgoing packets from
// the processor into the channel and ends a channel in two steps: finalised at once, deleted
// later from the event loop. The server and client subclasses decide when sockets are made.
class AChannelPeer : public QObject, public IStatusInfoProducer
{
    Q_OBJECT

public:
    AChannelPeer(unsigned int peerID, CApiConfig *config, QObject *parent);
    ~AChannelPeer() override;

    QObject *getIStatusInfoProducer() const override;
    CApiConfig *getConfiguration() const { return m_Config; }
    unsigned int getPeerID() const { return m_PeerID; }
    // The peer's own database access, made on first use; only from the peer's thread.
    CDBAPI *dataBase();

    virtual bool establishConnection(
        CSocketBase *socket, const QString &channelName, unsigned int &channelID);
    virtual bool initialize();
    virtual bool finalize() = 0;
    virtual void allChannelsDeleted() = 0;
    // Called when a channel's objects are gone, before allChannelsDeleted.
    virtual void channelDeleted(quint32 channelID) { Q_UNUSED(channelID) }
    void finalizeChannel(unsigned int channelID);
    // Finalises every channel, in ascending order of ids; false when there was none.
    bool finalizeAllChannels();

    int channelCount() const { return m_Channels.size(); }
    QList<quint32> channelIDs() const { return m_Channels.keys(); }
    CChannel *channel(quint32 channelID) const { return m_Channels.value(channelID); }
    CApiProcessor *processor(quint32 channelID) const { return m_ApiProcessors.value(channelID); }

public slots:
    virtual void onStartUp() = 0;
    virtual void onShutDown() = 0;
    virtual void onChannelOpened(quint32 channelID);
    virtual void onChannelClosed(quint32 channelID);
    virtual void onChannelError(const QString &message, CSocketBase::TSocketError error, quint32 channelID);
    virtual void onChannelDataReceived(qint64 bytes, quint32 channelID) = 0;

protected slots:
    void onProcessorNewDataToSend(qint64 bytes, quint32 channelID);
    virtual void onProcessorError(const QString &message, quint32 channelID);
    virtual void onDeleteChannel(quint32 channelID);
    void onSwitchToChannelConfig(const CChannelConfig *channelConfig, quint32 channelID);

signals:
    void startingUp(quint32 type, quint32 peerID);
    void started(quint32 type, quint32 peerID);
    void shuttingDown(quint32 type, quint32 peerID);
    void shutDown(quint32 type, quint32 peerID);
    void busy(quint32 type, quint32 peerID);
    void ready(quint32 type, quint32 peerID);
    void overload(quint32 type, quint32 peerID);
    void abort(quint32 type, quint32 peerID);

protected:
    // The channel and processor of an id; both or an assertion and false.
    bool lookUp(quint32 channelID, CChannel *&channel, CApiProcessor *&processor) const;
    // The same and the oldest packet the channel received, which the caller then owns.
    bool takeReceived(quint32 channelID, CChannel *&channel, CApiProcessor *&processor,
        std::unique_ptr<QByteArray> &packet) const;

    unsigned int m_PeerID;
    CApiConfig *m_Config;
    QMap<quint32, CChannelFilterManagement *> m_FilterManagement;
    QMap<quint32, CChannel *> m_Channels;
    QMap<quint32, CApiProcessor *> m_ApiProcessors;
    CDBAPI *m_DataBase;
    // Held while a packet goes from a processor into its channel. Recursive: a handler that
    // announces a packet while its request is being answered must not stop the thread.
    QRecursiveMutex m_Mutex;
};
