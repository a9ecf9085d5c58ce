#include "IFSNotificationConsumer.h"

#include "CInterfaceWiring.h"
#include "IFSNotificationProducer.h"

QObject *IFSNotificationConsumer::getIFSNotificationConsumer() const
{
    return nullptr;
}

bool IFSNotificationConsumer::registerIFSNotificationProducer(IFSNotificationProducer *producer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::registerPeer(
        m_FSNotificationProducers, producer, CInterfaceWiring::eFSNotification,
        [producer] { return producer->getIFSNotificationProducer(); },
        [this] { return getIFSNotificationConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

bool IFSNotificationConsumer::unregisterIFSNotificationProducer(IFSNotificationProducer *producer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::unregisterPeer(
        m_FSNotificationProducers, producer, CInterfaceWiring::eFSNotification,
        [producer] { return producer->getIFSNotificationProducer(); },
        [this] { return getIFSNotificationConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

IFSNotificationConsumer::~IFSNotificationConsumer() { }
