/*
 * Sends the engine's events to a client of the "event" protocol, turning each one into an XML
 * document that waits in the send queue. Events come in through onNewEvent, either by way of the
 * registry that initialize registers with or from a producer connected directly by
 * registerEventProducer. documentOf builds the document without changing the event, and onNewEvent
 * then releases the event. The other slots of the consumer interface do nothing, since this
 * protocol carries events only.
 */
#include "CEventProtocolHandler.h"

#include "AChannelPeer.h"
#include "EventsAndMessages/AEvent.h"
#include "EventsAndMessages/CSerializeXmlFactory.h"
#include "QV2Interfaces/IApiHandlerRegistry.h"
#include "QV2Interfaces/IEventProducer.h"
#include "threading/QVAssert.h"

#include <QMutexLocker>
#include <QXmlStreamWriter>

CEventProtocolHandler::CEventProtocolHandler(
    const CChannelConfig *channelConfig, const CApiConfig *portConfig, AChannelPeer *peer, QObject *parent)
    : ASignalHandler(QStringLiteral("event"), channelConfig, portConfig, peer, parent)
{
    // Qt needs the type registered by name to pass an AEvent pointer through a queued connection,
    // as happens when producer and handler live in different threads.
    qRegisterMetaType<AEvent *>("AEvent*");
}

CEventProtocolHandler::CEventProtocolHandler(
    const CChannelConfig *channelConfig, const CApiConfig *portConfig, AChannelPeer *peer)
    : CEventProtocolHandler(channelConfig, portConfig, peer, nullptr)
{
}

CEventProtocolHandler::~CEventProtocolHandler() { }

// The interface method is const, but connecting signals needs a non-const QObject, hence the cast.
QObject *CEventProtocolHandler::getIEventConsumer() const
{
    return const_cast<CEventProtocolHandler *>(this);
}

// The handler registers for both kinds of events, general and user ones; the second is tried only
// when the first succeeded. A failure is logged and the base class is still initialized, so the
// result tells nothing about the registration.
bool CEventProtocolHandler::initialize()
{
    IApiHandlerRegistry *registry = IApiHandlerRegistry::current();
    if (!registry || !registry->registerEventConsumer(this) || !registry->registerUserEventConsumer(this))
        QV_HANDLER_LOG(QtWarningMsg) << "failed to register events";
    return ASignalHandler::initialize();
}

bool CEventProtocolHandler::finalize()
{
    IApiHandlerRegistry *registry = IApiHandlerRegistry::current();
    if (!registry || !registry->unregisterEventConsumer(this) || !registry->unregisterUserEventConsumer(this))
        QV_HANDLER_LOG(QtWarningMsg) << "failed to unregister events";
    return ASignalHandler::finalize();
}

QByteArray CEventProtocolHandler::documentOf(const AEvent *event)
{
    QByteArray packet;
    QXmlStreamWriter writer(&packet);
    writeBeginning(&writer, QString());
    {
        CSerializeXmlFactory factory(writer, m_Peer ? m_Peer->dataBase() : nullptr);
        // Has to be set before the event is written, as it decides whether names and e-mail
        // addresses go into the document. Without a peer object the factory gets a null database.
        factory.setPersonalDataAllowed(peerIsOwnUser());
        factory.writeToXmlStream(event);
    }
    writeEnd(&writer, QString());
    return packet;
}

void CEventProtocolHandler::onNewEvent(AEvent *event)
{
    if (!event)
        return;
    QV_HANDLER_LOG(QtDebugMsg) << "new Event:" << event->getClassTypeID();
    // The document is complete before the event is released; after deleteEvent the pointer must
    // not be used again, so the queue gets the bytes and not the event.
    const QByteArray packet = documentOf(event);
    IGuardedEmit::deleteEvent(event);
    storeData(packet);
}

void CEventProtocolHandler::onActivateSpace(quint32 spaceID)
{
    Q_UNUSED(spaceID)
}

void CEventProtocolHandler::onDeleteFileFinally(quint32 spaceID, const QString &globalVersionID)
{
    Q_UNUSED(spaceID)
    Q_UNUSED(globalVersionID)
}

void CEventProtocolHandler::onReDownloadBlob(
    quint32 spaceID, const QString &globalVersionID, const QString &fileName)
{
    Q_UNUSED(spaceID)
    Q_UNUSED(globalVersionID)
    Q_UNUSED(fileName)
}

void CEventProtocolHandler::onReceiveSchedulerDataAvailable(qint64 bytes)
{
    Q_UNUSED(bytes)
    QV_HANDLER_LOG(QtWarningMsg) << "not supported at the moment";
}

// Returns false only for a null producer; a connection that fails ends in the assertion. Call it
// once per producer: Qt does not merge equal connections, so a second call would deliver each
// event twice.
bool CEventProtocolHandler::registerEventProducer(IEventProducer *producer)
{
    QV_HANDLER_LOG(QtDebugMsg) << "";
    if (!producer)
        return false;
    QMutexLocker locker(&m_Mutex);
    QObject *source = producer->getIEventProducer();
    bool result = bool(connect(source, SIGNAL(newEvent(AEvent *)), this, SLOT(onNewEvent(AEvent *))));
    QV_THROW_ASSERT(result);
    result = bool(connect(source, SIGNAL(doActivateSpace(quint32)), this, SLOT(onActivateSpace(quint32))));
    QV_THROW_ASSERT(result);
    return true;
}

// Undoes exactly the two connections made above, so a signal added there needs its disconnect
// here. Returns true even if the producer was not connected.
bool CEventProtocolHandler::unregisterEventProducer(IEventProducer *producer)
{
    QV_HANDLER_LOG(QtDebugMsg) << "";
    if (!producer)
        return false;
    QMutexLocker locker(&m_Mutex);
    QObject *source = producer->getIEventProducer();
    disconnect(source, SIGNAL(newEvent(AEvent *)), this, SLOT(onNewEvent(AEvent *)));
    disconnect(source, SIGNAL(doActivateSpace(quint32)), this, SLOT(onActivateSpace(quint32)));
    return true;
}
