#include "IDelayedFileInfoProducer.h"

#include "CInterfaceWiring.h"
#include "IDelayedFileInfoConsumer.h"

QObject *IDelayedFileInfoProducer::getIDelayedFileInfoProducer() const
{
    return nullptr;
}

bool IDelayedFileInfoProducer::registerIDelayedFileInfoConsumer(IDelayedFileInfoConsumer *consumer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::registerPeer(
        m_DelayedFileInfoConsumers, consumer, CInterfaceWiring::eDelayedFileInfo,
        [this] { return getIDelayedFileInfoProducer(); },
        [consumer] { return consumer->getIDelayedFileInfoConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

bool IDelayedFileInfoProducer::unregisterIDelayedFileInfoConsumer(IDelayedFileInfoConsumer *consumer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::unregisterPeer(
        m_DelayedFileInfoConsumers, consumer, CInterfaceWiring::eDelayedFileInfo,
        [this] { return getIDelayedFileInfoProducer(); },
        [consumer] { return consumer->getIDelayedFileInfoConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

IDelayedFileInfoProducer::~IDelayedFileInfoProducer() { }
