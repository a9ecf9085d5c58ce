#include "IArchiveJobProducer.h"

#include "CInterfaceWiring.h"
#include "IArchiveJobConsumer.h"

QObject *IArchiveJobProducer::getIArchiveJobProducer() const
{
    return nullptr;
}

bool IArchiveJobProducer::registerIArchiveJobConsumer(IArchiveJobConsumer *consumer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::registerPeer(
        m_ArchiveJobConsumers, consumer, CInterfaceWiring::eArchiveJob,
        [this] { return getIArchiveJobProducer(); },
        [consumer] { return consumer->getIArchiveJobConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

bool IArchiveJobProducer::unregisterIArchiveJobConsumer(IArchiveJobConsumer *consumer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::unregisterPeer(
        m_ArchiveJobConsumers, consumer, CInterfaceWiring::eArchiveJob,
        [this] { return getIArchiveJobProducer(); },
        [consumer] { return consumer->getIArchiveJobConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

IArchiveJobProducer::~IArchiveJobProducer() { }
