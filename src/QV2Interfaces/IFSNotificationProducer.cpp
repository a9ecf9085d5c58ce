#include "IFSNotificationProducer.h"

#include "CInterfaceWiring.h"
#include "IFSNotificationConsumer.h"

QObject *IFSNotificationProducer::getIFSNotificationProducer() const
{
    return nullptr;
}

bool IFSNotificationProducer::registerIFSNotificationConsumer(IFSNotificationConsumer *consumer)
{
    // The notification source reports a refused connection to its caller instead of asserting.
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::registerPeer(
        m_FSNotificationConsumers, consumer, CInterfaceWiring::eFSNotification,
        [this] { return getIFSNotificationProducer(); },
        [consumer] { return consumer->getIFSNotificationConsumer(); });
    return CInterfaceWiring::reportedResult(connres);
}

bool IFSNotificationProducer::unregisterIFSNotificationConsumer(IFSNotificationConsumer *consumer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::unregisterPeer(
        m_FSNotificationConsumers, consumer, CInterfaceWiring::eFSNotification,
        [this] { return getIFSNotificationProducer(); },
        [consumer] { return consumer->getIFSNotificationConsumer(); });
    return CInterfaceWiring::reportedResult(connres);
}

IFSNotificationProducer::~IFSNotificationProducer() { }
