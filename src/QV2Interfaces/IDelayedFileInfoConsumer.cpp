#include "IDelayedFileInfoConsumer.h"

#include "CInterfaceWiring.h"
#include "IDelayedFileInfoProducer.h"

QObject *IDelayedFileInfoConsumer::getIDelayedFileInfoConsumer() const
{
    return nullptr;
}

bool IDelayedFileInfoConsumer::registerIDelayedFileInfoProducer(IDelayedFileInfoProducer *producer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::registerPeer(
        m_DelayedFileInfoProducers, producer, CInterfaceWiring::eDelayedFileInfo,
        [producer] { return producer->getIDelayedFileInfoProducer(); },
        [this] { return getIDelayedFileInfoConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

bool IDelayedFileInfoConsumer::unregisterIDelayedFileInfoProducer(IDelayedFileInfoProducer *producer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::unregisterPeer(
        m_DelayedFileInfoProducers, producer, CInterfaceWiring::eDelayedFileInfo,
        [producer] { return producer->getIDelayedFileInfoProducer(); },
        [this] { return getIDelayedFileInfoConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

IDelayedFileInfoConsumer::~IDelayedFileInfoConsumer() { }
