#include "fsEventsDeamon/daemon/channel/CFSNotificationProtocolHandler.h"

#include "fsEventsDeamon/daemon/channel/CApiProcessor.h"
#include "fsEventsDeamon/daemon/channel/CChannelServer.h"

#include "EventsAndMessages/CFSNotification.h"
#include "fsEventsDeamon/daemon/CFSEventsDeamon.h"
#include "threading/LogMessageTemplate.h"

namespace Daemon {

CFSNotificationProtocolHandler::CFSNotificationProtocolHandler(
    const CChannelConfig *channelConfig, const CApiConfig *portConfig, CChannelServer *peer, QObject *parent)
    : CProtocolHandler(channelConfig, portConfig, peer, parent)
    , m_Registered(false)
    , m_Process(-1)
{
}

CFSNotificationProtocolHandler::~CFSNotificationProtocolHandler()
{
    finalize();
}

QObject *CFSNotificationProtocolHandler::getIFSNotificationConsumer() const
{
    return const_cast<CFSNotificationProtocolHandler *>(this);
}

bool CFSNotificationProtocolHandler::initialize()
{
    // Two programs of one user may share this daemon: this channel carries the spaces of its own
    // program only, told apart by the process at the other end of the channels.
    const auto *processor = qobject_cast<const CApiProcessor *>(parent());
    m_Process = processor && m_Peer ? m_Peer->peerProcess(processor->channelID()) : qint64(-1);
    // Registering starts the listener.
    m_Registered = CSingleton<CFSEventsDeamon>::instance()->registerNotificationConsumer(this);
    QV_LOG_DEBUG << logPrefix() << "register, result:" << (m_Registered ? "true" : "false");
    return CProtocolHandler::initialize();
}

bool CFSNotificationProtocolHandler::finalize()
{
    if (!m_Registered)
        return true;
    m_Registered = false;
    const bool result = CSingleton<CFSEventsDeamon>::instance()->unregisterNotificationConsumer(this);
    QV_LOG_DEBUG << logPrefix() << "unregister, result:" << (result ? "true" : "false");
    return CProtocolHandler::finalize();
}

void CFSNotificationProtocolHandler::process(const QByteArray &, QByteArray &)
{
    emit error(QStringLiteral("internal Error: cannot handle synchron request"));
}

void CFSNotificationProtocolHandler::onNewFSNotification(CFSNotification *notification)
{
    if (!notification)
        return;
    if (!CSingleton<CFSEventsDeamon>::instance()->isSpaceOfProcess(notification->spaceId, m_Process)) {
        IGuardedEmit::deleteEvent(notification);
        return;
    }
    QByteArray packet;
    {
        QMutexLocker locker(&m_Mutex);
        if (m_Queue.size() >= cMaxQueued) {
            // Once per space until its rescan is queued: a stalled consumer must not flood the log.
            if (!m_LostSpaces.contains(notification->spaceId))
                QV_LOG_WARNING << logPrefix() << "overflow. unable to schedule:" << notification->toString()
                               << "; the space will be rescanned";
            m_LostSpaces.insert(notification->spaceId);
            IGuardedEmit::deleteEvent(notification);
            return;
        }
        notification->serialize(packet);
        m_Queue.append(packet);
        QV_LOG_DEBUG << logPrefix() << "queued" << notification->toString() << "waiting:" << m_Queue.size();
    }
    IGuardedEmit::deleteEvent(notification);
    // The processor takes the packet back at once through process(out).
    emit dataAvailable(packet.size());
}

void CFSNotificationProtocolHandler::process(QByteArray &out)
{
    QMutexLocker locker(&m_Mutex);
    if (m_Queue.isEmpty()) {
        QV_LOG_WARNING << logPrefix() << "nothing stored";
        return;
    }
    out = m_Queue.takeFirst();
    QV_LOG_DEBUG << logPrefix() << "to the channel:" << out.size()
                 << "bytes, still waiting:" << m_Queue.size();
    if (!m_Queue.isEmpty() || m_LostSpaces.isEmpty())
        return;
    // The queue has room again: the spaces whose notifications were turned away are scanned.
    const QSet<quint32> lost = m_LostSpaces;
    m_LostSpaces.clear();
    for (quint32 spaceId : lost) {
        // Guarded objects live on the heap and go with their last holder.
        auto *rescan = new CFSNotification();
        rescan->type = CFSNotification::cRescanType;
        rescan->spaceId = spaceId;
        rescan->path = QStringLiteral("/");
        rescan->name = QStringLiteral("");
        QByteArray packet;
        rescan->serialize(packet);
        IGuardedEmit::deleteEvent(rescan);
        m_Queue.append(packet);
        QV_LOG_DEBUG << logPrefix() << "rescan of space" << spaceId
                     << "queued for the notifications turned away";
        QMetaObject::invokeMethod(
            this, [this, size = packet.size()] { emit dataAvailable(size); }, Qt::QueuedConnection);
    }
}

} // namespace Daemon
