/*
 * Wires space root folder changes from the producer's end. Registering and unregistering give
 * CInterfaceWiring the same list, pair kind and getters, and the two calls must stay alike in
 * these.
 */
#include "ISpaceObserverNotificationProducer.h"

#include "CInterfaceWiring.h"
#include "ISpaceObserverNotificationConsumer.h"

// Registration asks this virtual function through a lambda, so the answer is that of the
// overriding class.
QObject *ISpaceObserverNotificationProducer::getISpaceObserverNotificationProducer() const
{
    return nullptr;
}

bool ISpaceObserverNotificationProducer::registerISpaceObserverNotificationConsumer(
    ISpaceObserverNotificationConsumer *consumer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::registerPeer(
        m_SpaceObserverNotificationConsumers, consumer, CInterfaceWiring::eSpaceObserverNotification,
        [this] { return getISpaceObserverNotificationProducer(); },
        [consumer] { return consumer->getISpaceObserverNotificationConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

bool ISpaceObserverNotificationProducer::unregisterISpaceObserverNotificationConsumer(
    ISpaceObserverNotificationConsumer *consumer)
{
    // The lambda may call into the consumer, so it must still be alive here: unregister before
    // deleting it.
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::unregisterPeer(
        m_SpaceObserverNotificationConsumers, consumer, CInterfaceWiring::eSpaceObserverNotification,
        [this] { return getISpaceObserverNotificationProducer(); },
        [consumer] { return consumer->getISpaceObserverNotificationConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

ISpaceObserverNotificationProducer::~ISpaceObserverNotificationProducer() { }
