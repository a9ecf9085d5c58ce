#include "IFSEventControlCommandProducer.h"

#include "CInterfaceWiring.h"
#include "IFSEventControlCommandConsumer.h"

QObject *IFSEventControlCommandProducer::getIFSEventControlCommandProducer() const
{
    return nullptr;
}

bool IFSEventControlCommandProducer::registerIFSEventControlCommandConsumer(
    IFSEventControlCommandConsumer *consumer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::registerPeer(
        m_FSEventControlCommandConsumers, consumer, CInterfaceWiring::eFSEventControlCommand,
        [this] { return getIFSEventControlCommandProducer(); },
        [consumer] { return consumer->getIFSEventControlCommandConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

bool IFSEventControlCommandProducer::unregisterIFSEventControlCommandConsumer(
    IFSEventControlCommandConsumer *consumer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::unregisterPeer(
        m_FSEventControlCommandConsumers, consumer, CInterfaceWiring::eFSEventControlCommand,
        [this] { return getIFSEventControlCommandProducer(); },
        [consumer] { return consumer->getIFSEventControlCommandConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

IFSEventControlCommandProducer::~IFSEventControlCommandProducer() { }
