#pragma once

#include "AChannelPeer.h"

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
    void onChannelDataReceived(qint64 bytes, quint32 channelID) override;
    void onAuthenticate(const QString &text, quint32 channelID);
    void onChannelAuthenticationResultReceived(const QByteArray &bytes, quint32 channelID);
};
