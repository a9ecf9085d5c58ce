/*
 * Carries file system notifications between the engine's signals and a socket channel, in both
 * directions. On a server the handler is a consumer: onNewFSNotification turns a record into a
 * packet, XML or binary, and queues it for the client. Otherwise it is a producer: received
 * packets are deserialized and emitted as newFSNotification. Both queues are bounded by
 * cQueueBound, and a change that does not fit is replaced by a request to rescan its space.
 * Records are released through IGuardedEmit::deleteEvent and not deleted directly.
 */
#include "socketApi/CFSNotificationProtocolHandler.h"

#include "EventsAndMessages/CFSNotification.h"
#include "QV2Interfaces/IApiHandlerRegistry.h"
#include "ipcChannel/CApiConfig.h"
#include "socketApi/CApiInterfaceController.h"

#include <QMutexLocker>
#include <QXmlStreamWriter>

CFSNotificationProtocolHandler::CFSNotificationProtocolHandler(
    const CChannelConfig *channelConfig, const CApiConfig *portConfig, AChannelPeer *peer, QObject *parent)
    : ASignalHandler(QStringLiteral("fsnotification"), channelConfig, portConfig, peer, parent)
{
    // Registered by name so that the pointer can be an argument of a queued connection between
    // threads.
    qRegisterMetaType<CFSNotification *>("CFSNotification*");
}

CFSNotificationProtocolHandler::CFSNotificationProtocolHandler(
    const CChannelConfig *channelConfig, const CApiConfig *portConfig, AChannelPeer *peer)
    : CFSNotificationProtocolHandler(channelConfig, portConfig, peer, nullptr)
{
}

CFSNotificationProtocolHandler::~CFSNotificationProtocolHandler() { }

QObject *CFSNotificationProtocolHandler::getIFSNotificationProducer() const
{
    return const_cast<CFSNotificationProtocolHandler *>(this);
}

QObject *CFSNotificationProtocolHandler::getIFSNotificationConsumer() const
{
    return const_cast<CFSNotificationProtocolHandler *>(this);
}

// The role follows m_IsServer; without a configuration the handler acts as a producer. A missing
// registry is logged and the base class is initialized all the same. finalize has to choose by the
// same condition, so the flag must not change in between.
bool CFSNotificationProtocolHandler::initialize()
{
    IApiHandlerRegistry *registry = IApiHandlerRegistry::current();
    if (!registry) {
        QV_HANDLER_LOG(QtWarningMsg) << "no supervisor to register with";
    } else if (m_ApiConfig && m_ApiConfig->m_IsServer) {
        const bool result = registry->registerNotificationConsumer(this);
        QV_HANDLER_LOG(QtDebugMsg) << "register, result:" << (result ? "true" : "false");
    } else {
        registry->registerNotificationProducer(this);
    }
    return ASignalHandler::initialize();
}

bool CFSNotificationProtocolHandler::finalize()
{
    IApiHandlerRegistry *registry = IApiHandlerRegistry::current();
    if (!registry) {
        QV_HANDLER_LOG(QtWarningMsg) << "no supervisor to unregister from";
    } else if (m_ApiConfig && m_ApiConfig->m_IsServer) {
        const bool result = registry->unregisterNotificationConsumer(this);
        QV_HANDLER_LOG(QtDebugMsg) << "unregister, result:" << (result ? "true" : "false");
    } else {
        registry->unregisterNotificationProducer(this);
    }
    return ASignalHandler::finalize();
}

// XML is the default when there is no channel configuration.
bool CFSNotificationProtocolHandler::characterMode() const
{
    return !m_ChannelConfig || m_ChannelConfig->m_CharMode;
}

QString CFSNotificationProtocolHandler::elementName(int type)
{
    QString name = CFSNotification::typeName(type);
    // Only the first letter changes: a type name such as "FileMoved" would give "fileMoved". The
    // test guards the access to index 0, which an empty name does not have; an empty name is
    // returned as it is.
    if (!name.isEmpty())
        name[0] = name.at(0).toLower();
    return name;
}

// Writes attributes only, so the element must have been opened and nothing else written into it
// yet. The new path, name and fsid are left out when empty or 0, which lets the reader tell a
// rename or move from other changes.
void CFSNotificationProtocolHandler::fsNotificationToXml(
    QXmlStreamWriter &xmlOut, const CFSNotification *notification)
{
    if (!notification)
        return;
    xmlOut.writeAttribute(QStringLiteral("path"), notification->path);
    xmlOut.writeAttribute(QStringLiteral("name"), notification->name);
    if (!notification->newPath.isEmpty())
        xmlOut.writeAttribute(QStringLiteral("newPath"), notification->newPath);
    if (!notification->newName.isEmpty())
        xmlOut.writeAttribute(QStringLiteral("newName"), notification->newName);
    // The epoch itself, 0 seconds, counts as "no time" and is left out. The time is written in UTC
    // with milliseconds after a colon: 16:05:07.030 in a zone two hours ahead becomes
    // 14:05:07:030.
    if (notification->time.isValid() && notification->time.toSecsSinceEpoch() != 0)
        xmlOut.writeAttribute(QStringLiteral("time"),
            notification->time.toUTC().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss:zzz")));
    QString spaceID;
    // The record holds the engine's local number of the space, while the client gets its global
    // ID. The attribute is written even if the lookup leaves the text empty.
    CSingleton<CAPIInterfaceController>::instance()->getGlobalIDForSpace(notification->spaceId, spaceID);
    xmlOut.writeAttribute(QStringLiteral("spaceId"), spaceID);
    xmlOut.writeAttribute(QStringLiteral("fsid"), QString::number(notification->fsid));
    if (notification->newFsid != 0)
        xmlOut.writeAttribute(QStringLiteral("newFsid"), QString::number(notification->newFsid));
}

QByteArray CFSNotificationProtocolHandler::packetOf(const CFSNotification &notification)
{
    QByteArray packet;
    if (characterMode()) {
        QXmlStreamWriter writer(&packet);
        const QString element = elementName(notification.type);
        writeBeginning(&writer, element);
        fsNotificationToXml(writer, &notification);
        writeEnd(&writer, element);
    } else {
        notification.serialize(packet);
    }
    return packet;
}

void CFSNotificationProtocolHandler::onNewFSNotification(CFSNotification *notification)
{
    QMutexLocker locker(&m_Mutex);
    QV_HANDLER_LOG(QtDebugMsg) << "";
    if (!notification)
        return;
    const QByteArray packet = packetOf(*notification);
    // Copied out because the record may be gone after deleteEvent, and the overflow branch below
    // still needs the space.
    const quint32 spaceID = notification->spaceId;
    IGuardedEmit::deleteEvent(notification);
    if (quint32(sendQueueSize()) >= cQueueBound) {
        // The client lost a change of this space: it learns so once the queue has room again.
        QV_HANDLER_LOG(QtWarningMsg) << "overflow. unable to schedule notification of space" << spaceID;
        m_PendingRescans.insert(spaceID);
        return;
    }
    storeData(packet);
}

// The caller must hold m_Mutex, since m_PendingRescans is shared with onNewFSNotification. The
// room is tested anew in each round: with two places free and three spaces pending, two rescans
// are queued and the third waits for the next call.
void CFSNotificationProtocolHandler::queuePendingRescans()
{
    while (!m_PendingRescans.isEmpty() && quint32(sendQueueSize()) < cQueueBound) {
        const quint32 spaceID = *m_PendingRescans.begin();
        m_PendingRescans.erase(m_PendingRescans.begin());
        auto *rescan = new CFSNotification();
        rescan->type = CFSNotification::cRescanType;
        rescan->spaceId = spaceID;
        storeData(packetOf(*rescan));
        IGuardedEmit::deleteEvent(rescan);
    }
}

void CFSNotificationProtocolHandler::process(QByteArray &out)
{
    // The base class goes first, so that room it makes in the send queue can be used by the
    // pending rescans in the same call.
    ASignalHandler::process(out);
    QMutexLocker locker(&m_Mutex);
    queuePendingRescans();
}

void CFSNotificationProtocolHandler::process(const QByteArray &in)
{
    // With the receive queue full the packet is read here and not queued, just to learn its space.
    // The rescan is emitted straight away, ahead of the notifications still waiting in the queue.
    // A packet that cannot be read names no space, so it is dropped with a log line.
    if (quint32(receiveQueueSize()) >= cQueueBound) {
        // The watcher would miss this change: it scans the space instead.
        // Guarded records are released, never destroyed directly.
        auto *dropped = new CFSNotification();
        if (dropped->deserialize(in)) {
            QV_HANDLER_LOG(QtWarningMsg) << "overflow. rescanning space" << dropped->spaceId;
            auto *rescan = new CFSNotification();
            rescan->type = CFSNotification::cRescanType;
            rescan->spaceId = dropped->spaceId;
            emitNotification(*rescan);
            IGuardedEmit::deleteEvent(rescan);
        } else {
            QV_HANDLER_LOG(QtWarningMsg)
                << "overflow. dropped a notification that cannot be read, size" << in.size();
        }
        IGuardedEmit::deleteEvent(dropped);
        return;
    }
    ASignalHandler::process(in);
}

void CFSNotificationProtocolHandler::emitNotification(const CFSNotification &notification)
{
    // Receivers get a copy, so the caller keeps its own record and stays responsible for releasing
    // it. The cast is needed because copyEvent is not const.
    CFSNotification *copy
        = static_cast<CFSNotification *>(const_cast<CFSNotification &>(notification).copyEvent());
    // The number of receivers must be set before the emit, as a directly connected slot may
    // release the record while the emit is still running. With two connected slots it is 2. The
    // deleteEvent after the emit gives up this method's own hold, which also covers the case of no
    // receivers.
    copy->onEmitting(receivers(SIGNAL(newFSNotification(CFSNotification *))));
    emit newFSNotification(copy);
    IGuardedEmit::deleteEvent(copy);
}

void CFSNotificationProtocolHandler::onReceiveSchedulerDataAvailable(qint64 bytes)
{
    // The packet belongs to this method from here on and is deleted at the end. A size that
    // differs from the announced one is only logged; deserialize decides whether the content is
    // usable.
    QByteArray *packet = getFirstData();
    if (!packet) {
        QV_HANDLER_LOG(QtCriticalMsg) << "getFirstData faild. expected bytes:" << bytes;
        return;
    }
    if (packet->size() != bytes)
        QV_HANDLER_LOG(QtWarningMsg) << "size" << bytes << "!= real data size" << packet->size();
    auto *fresh = new CFSNotification();
    if (fresh->deserialize(*packet)) {
        QV_HANDLER_LOG(QtDebugMsg) << "from the daemon:" << fresh->toString()
                                   << "waiting:" << receiveQueueSize();
        emitNotification(*fresh);
    } else {
        // The daemon's bytes are refused; a scan finds what the notification would have said.
        QV_HANDLER_LOG(QtWarningMsg) << "could not deserialize fsnotification of size" << bytes;
    }
    // Reached by both branches: emitNotification passed on a copy, so the record read here is
    // still ours to release.
    IGuardedEmit::deleteEvent(fresh);
    delete packet;
}
