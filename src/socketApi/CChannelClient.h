#pragma once

#include "AChannelPeer.h"

#include <QSet>

// The connecting side of the socket API for one configuration: one channel per channel group,
// all to the same server. It runs with all its channels or not at all, and reports itself shut
// down when its last channel is gone.
class CChannelClient : public AChannelPeer
{
    Q_OBJECT

public:
    CChannelClient(unsigned int peerID, CApiConfig *config, QObject *parent);
    ~CChannelClient() override;

    bool initialize() override;
    bool finalize() override;
    void allChannelsDeleted() override;
    bool establishConnection(const CChannelConfig *channelConfig, unsigned int &channelID);
    using AChannelPeer::establishConnection;
    bool openConnection(unsigned int channelID);

public slots:
    void onStartUp() override;
    bool onStartUp(const QString &channelName);
    void onShutDown() override;
    void onChannelOpened(quint32 channelID) override;
    void onChannelClosed(quint32 channelID) override;
    void onChannelError(const QString &message, CSocketBase::TSocketError error, quint32 channelID) override;
    void onChannelDataReceived(qint64 bytes, quint32 channelID) override;
    void onAuthenticate(const QString &text, quint32 channelID);
    void onChannelAuthenticationResultReceived(const QByteArray &bytes, quint32 channelID);

private:
    // A channel lost takes the others down with it: the peer is then shut down and opened
    // again whole, never left running with part of its channels.
    void channelLost(quint32 channelID);

    // Channels lost or taken down since the last start-up, each taken down once.
    QSet<quint32> m_Lost;
};
