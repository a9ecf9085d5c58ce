#include "IFSEventControlCommandConsumer.h"

#include "CInterfaceWiring.h"
#include "IFSEventControlCommandProducer.h"

QObject *IFSEventControlCommandConsumer::getIFSEventControlCommandConsumer() const
{
    return nullptr;
}

bool IFSEventControlCommandConsumer::registerIFSEventControlCommandProducer(
    IFSEventControlCommandProducer *producer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::registerPeer(
        m_FSEventControlCommandProducers, producer, CInterfaceWiring::eFSEventControlCommand,
        [producer] { return producer->getIFSEventControlCommandProducer(); },
        [this] { return getIFSEventControlCommandConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

bool IFSEventControlCommandConsumer::unregisterIFSEventControlCommandProducer(
    IFSEventControlCommandProducer *producer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::unregisterPeer(
        m_FSEventControlCommandProducers, producer, CInterfaceWiring::eFSEventControlCommand,
        [producer] { return producer->getIFSEventControlCommandProducer(); },
        [this] { return getIFSEventControlCommandConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

IFSEventControlCommandConsumer::~IFSEventControlCommandConsumer() { }
