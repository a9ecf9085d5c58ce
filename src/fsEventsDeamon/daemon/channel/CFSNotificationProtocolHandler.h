#pragma once

#include "QV2Interfaces/IFSNotificationConsumer.h"
#include "fsEventsDeamon/daemon/channel/CProtocolHandler.h"

#include <QList>
#include <QMutex>
#include <QSet>

class CFSNotification;

namespace Daemon {

// The daemon's side of "fsnotification": every notification of the kernel event listener goes
// to the main program in its binary form, whatever the channel's character mode. While the
// channel cannot take more (more than 500 packets waiting), a notification is not queued but its
// space is reported for a rescan once the queue has room again: nothing is dropped silently.
// Requests on this channel are refused and close it. Only the notifications of spaces whose root
// came through a control channel of the same program process are sent.
class CFSNotificationProtocolHandler : public CProtocolHandler, public IFSNotificationConsumer
{
    Q_OBJECT

public:
    static const int cMaxQueued = 500;

    Q_INVOKABLE CFSNotificationProtocolHandler(const CChannelConfig *channelConfig,
        const CApiConfig *portConfig, CChannelServer *peer, QObject *parent);
    ~CFSNotificationProtocolHandler() override;

    QObject *getIFSNotificationConsumer() const override;
    bool initialize() override;
    bool finalize() override;
    void process(const QByteArray &in, QByteArray &out) override;
    void process(QByteArray &out) override;
    int queued() const { return m_Queue.size(); }

public slots:
    void onNewFSNotification(CFSNotification *notification) override;

private:
    QMutex m_Mutex;
    QList<QByteArray> m_Queue;
    QSet<quint32> m_LostSpaces;
    bool m_Registered;
    // The program process at the other end (-1: unknown).
    qint64 m_Process;
};

} // namespace Daemon
