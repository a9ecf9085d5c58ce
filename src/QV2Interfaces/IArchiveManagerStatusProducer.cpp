#include "IArchiveManagerStatusProducer.h"

#include "CInterfaceWiring.h"
#include "IArchiveManagerStatusConsumer.h"

QObject *IArchiveManagerStatusProducer::getIArchiveManagerStatusProducer() const
{
    return nullptr;
}

bool IArchiveManagerStatusProducer::registerIArchiveManagerStatusConsumer(
    IArchiveManagerStatusConsumer *consumer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::registerPeer(
        m_ArchiveManagerStatusConsumers, consumer, CInterfaceWiring::eArchiveManagerStatus,
        [this] { return getIArchiveManagerStatusProducer(); },
        [consumer] { return consumer->getIArchiveManagerStatusConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

bool IArchiveManagerStatusProducer::unregisterIArchiveManagerStatusConsumer(
    IArchiveManagerStatusConsumer *consumer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::unregisterPeer(
        m_ArchiveManagerStatusConsumers, consumer, CInterfaceWiring::eArchiveManagerStatus,
        [this] { return getIArchiveManagerStatusProducer(); },
        [consumer] { return consumer->getIArchiveManagerStatusConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

IArchiveManagerStatusProducer::~IArchiveManagerStatusProducer() { }
