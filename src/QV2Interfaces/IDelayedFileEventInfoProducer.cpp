#include "IDelayedFileEventInfoProducer.h"

#include "CInterfaceWiring.h"
#include "IDelayedFileEventInfoConsumer.h"

QObject *IDelayedFileEventInfoProducer::getIDelayedFileEventInfoProducer() const
{
    return nullptr;
}

bool IDelayedFileEventInfoProducer::registerIDelayedFileEventInfoConsumer(
    IDelayedFileEventInfoConsumer *consumer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::registerPeer(
        m_DelayedFileEventInfoConsumers, consumer, CInterfaceWiring::eDelayedFileEventInfo,
        [this] { return getIDelayedFileEventInfoProducer(); },
        [consumer] { return consumer->getIDelayedFileEventInfoConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

bool IDelayedFileEventInfoProducer::unregisterIDelayedFileEventInfoConsumer(
    IDelayedFileEventInfoConsumer *consumer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::unregisterPeer(
        m_DelayedFileEventInfoConsumers, consumer, CInterfaceWiring::eDelayedFileEventInfo,
        [this] { return getIDelayedFileEventInfoProducer(); },
        [consumer] { return consumer->getIDelayedFileEventInfoConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

IDelayedFileEventInfoProducer::~IDelayedFileEventInfoProducer() { }
