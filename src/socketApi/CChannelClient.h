#pragma once

#include "AChannelPeer.h"

#include <QSet>

#include <functional>

// The connecting side of the socket API for one configuration: one channel per channel group,
// all to the same server. It runs with all its channels or not at all, and reports itself shut
// down when its last channel is gone.
class CChannelClient : public AChannelPeer
{
    Q_OBJECT

public:
    // How the client behaves while its server is not there yet. By default a start-up that finds
    // no server ends in a shut-down; with `retryUntilUp` (the link to the file-system daemon, whose
    // socket appears a moment after the program starts it) the client opens its channels again
    // after a pause that doubles from `firstPauseMs` up to `lastPauseMs`, until they all stand or
    // it is shut down. `schedule` runs the next attempt after the pause (a single-shot timer of the
    // client, on the monotonic clock, unless set). After `maxRetries` attempts (0: no limit) it
    // ends as it would have without retrying, and whoever started it decides what comes next.
    // `serverUp`, when set, says whether the server is there to be connected to (the daemon's
    // controller knows when the daemon listens): until it says so, an attempt opens no channel and
    // only counts as one of the tries. A local socket's name must be known as well; a client
    // without it never connects.
    struct Options
    {
        bool retryUntilUp = false;
        int firstPauseMs = 100;
        int lastPauseMs = 5000;
        int maxRetries = 0;
        std::function<void(int pauseMs, std::function<void()> attempt)> schedule;
        std::function<bool()> serverUp;
    };

    CChannelClient(unsigned int peerID, CApiConfig *config, QObject *parent);
    CChannelClient(unsigned int peerID, CApiConfig *config, QObject *parent, const Options &options);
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
    // Opens every channel group; false when one could not even be set up.
    bool openAll();
    // The next attempt after the current pause, which then grows.
    void scheduleRetry();
    void retry(quint64 round);
    // Whether there is a server to connect to: its name known and, where the owner can tell,
    // the server up.
    bool serverReady() const;
    // No server to connect to yet: the next try after the pause, or, with the tries used up, the
    // end of the client as without retrying.
    void waitForServer();

    Options m_Options;
    // Set from the first start-up until all channels stood once: a loss then is a server not yet up.
    bool m_WaitingForServer = false;
    bool m_RetryPending = false;
    bool m_Stopping = false;
    int m_NextPauseMs = 0;
    int m_Retries = 0;
    // Attempts scheduled before a shut-down or a new start-up do nothing.
    quint64 m_Round = 0;
    QSet<quint32> m_Opened;

    // Channels lost or taken down since the last start-up, each taken down once.
    QSet<quint32> m_Lost;
};
