#include "IDelayedFileEventInfoConsumer.h"

#include "CInterfaceWiring.h"
#include "IDelayedFileEventInfoProducer.h"

QObject *IDelayedFileEventInfoConsumer::getIDelayedFileEventInfoConsumer() const
{
    return nullptr;
}

bool IDelayedFileEventInfoConsumer::registerIDelayedFileEventInfoProducer(
    IDelayedFileEventInfoProducer *producer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::registerPeer(
        m_DelayedFileEventInfoProducers, producer, CInterfaceWiring::eDelayedFileEventInfo,
        [producer] { return producer->getIDelayedFileEventInfoProducer(); },
        [this] { return getIDelayedFileEventInfoConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

bool IDelayedFileEventInfoConsumer::unregisterIDelayedFileEventInfoProducer(
    IDelayedFileEventInfoProducer *producer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::unregisterPeer(
        m_DelayedFileEventInfoProducers, producer, CInterfaceWiring::eDelayedFileEventInfo,
        [producer] { return producer->getIDelayedFileEventInfoProducer(); },
        [this] { return getIDelayedFileEventInfoConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

IDelayedFileEventInfoConsumer::~IDelayedFileEventInfoConsumer() { }
