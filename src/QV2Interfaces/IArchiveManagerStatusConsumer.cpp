#include "IArchiveManagerStatusConsumer.h"

#include "CInterfaceWiring.h"
#include "IArchiveManagerStatusProducer.h"

QObject *IArchiveManagerStatusConsumer::getIArchiveManagerStatusConsumer() const
{
    return nullptr;
}

bool IArchiveManagerStatusConsumer::registerIArchiveManagerStatusProducer(
    IArchiveManagerStatusProducer *producer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::registerPeer(
        m_ArchiveManagerStatusProducers, producer, CInterfaceWiring::eArchiveManagerStatus,
        [producer] { return producer->getIArchiveManagerStatusProducer(); },
        [this] { return getIArchiveManagerStatusConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

bool IArchiveManagerStatusConsumer::unregisterIArchiveManagerStatusProducer(
    IArchiveManagerStatusProducer *producer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::unregisterPeer(
        m_ArchiveManagerStatusProducers, producer, CInterfaceWiring::eArchiveManagerStatus,
        [producer] { return producer->getIArchiveManagerStatusProducer(); },
        [this] { return getIArchiveManagerStatusConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

IArchiveManagerStatusConsumer::~IArchiveManagerStatusConsumer() { }
