/*
 * Joins a consumer of space root folder changes to its producers and parts them again. Both calls
 * pass CInterfaceWiring the list kept on this side, the pair's kind and a getter for each end, and
 * return its outcome as a bool. The list on the producer's side is not passed.
 */
#include "ISpaceObserverNotificationConsumer.h"

#include "CInterfaceWiring.h"
#include "ISpaceObserverNotificationProducer.h"

QObject *ISpaceObserverNotificationConsumer::getISpaceObserverNotificationConsumer() const
{
    return nullptr;
}

bool ISpaceObserverNotificationConsumer::registerISpaceObserverNotificationProducer(
    ISpaceObserverNotificationProducer *producer)
{
    // The producer's getter goes first and this side's second, although the call starts from the
    // consumer.
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::registerPeer(
        m_SpaceObserverNotificationProducers, producer, CInterfaceWiring::eSpaceObserverNotification,
        [producer] { return producer->getISpaceObserverNotificationProducer(); },
        [this] { return getISpaceObserverNotificationConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

bool ISpaceObserverNotificationConsumer::unregisterISpaceObserverNotificationProducer(
    ISpaceObserverNotificationProducer *producer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::unregisterPeer(
        m_SpaceObserverNotificationProducers, producer, CInterfaceWiring::eSpaceObserverNotification,
        [producer] { return producer->getISpaceObserverNotificationProducer(); },
        [this] { return getISpaceObserverNotificationConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

ISpaceObserverNotificationConsumer::~ISpaceObserverNotificationConsumer() { }
