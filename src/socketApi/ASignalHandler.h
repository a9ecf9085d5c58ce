#pragma once

#include "CByteArrayScheduler.h"
#include "socketApi/CXmlProtocolHandler.h"

// Base of the protocols that push data instead of answering requests (events, file-system
// notifications, daemon control commands): packets to send wait in a send queue and go out one
// by one through the channel; packets received wait in a receive queue until the subclass takes
// them. Both queues hold at most 500 packets. A request that wants a reply closes the channel.
class ASignalHandler : public CXmlProtocolHandler
{
    Q_OBJECT

public:
    static constexpr quint32 cQueueBound = 500;

    ASignalHandler(const QString &moduleName, const CChannelConfig *channelConfig,
        const CApiConfig *portConfig, AChannelPeer *peer, QObject *parent = nullptr);
    ~ASignalHandler() override;

    bool initialize() override;
    bool finalize() override;
    void process(const QByteArray &in, QByteArray &out) override;
    void process(QByteArray &out) override;
    void process(const QByteArray &in) override;

    // Queues a packet to send.
    void storeData(const QByteArray &data);
    // The oldest received packet, which the caller then owns; null when none waits.
    QByteArray *getFirstData();

    int sendQueueSize() const { return m_SendScheduler.queueSize(); }
    int receiveQueueSize() const { return m_ReceiveScheduler.queueSize(); }

protected slots:
    virtual void onSendSchedulerDataAvailable(qint64 bytes);
    void onOverflow();
    virtual void onReceiveSchedulerDataAvailable(qint64 bytes) = 0;

private:
    CByteArrayScheduler m_SendScheduler;
    CByteArrayScheduler m_ReceiveScheduler;
};
