#include "IArchiveJobConsumer.h"

#include "CInterfaceWiring.h"
#include "IArchiveJobProducer.h"

QObject *IArchiveJobConsumer::getIArchiveJobConsumer() const
{
    return nullptr;
}

bool IArchiveJobConsumer::registerIArchiveJobProducer(IArchiveJobProducer *producer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::registerPeer(
        m_ArchiveJobProducers, producer, CInterfaceWiring::eArchiveJob,
        [producer] { return producer->getIArchiveJobProducer(); },
        [this] { return getIArchiveJobConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

bool IArchiveJobConsumer::unregisterIArchiveJobProducer(IArchiveJobProducer *producer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::unregisterPeer(
        m_ArchiveJobProducers, producer, CInterfaceWiring::eArchiveJob,
        [producer] { return producer->getIArchiveJobProducer(); },
        [this] { return getIArchiveJobConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

IArchiveJobConsumer::~IArchiveJobConsumer() { }
