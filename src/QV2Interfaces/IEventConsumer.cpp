#include "IEventConsumer.h"

#include "CInterfaceWiring.h"
#include "IEventProducer.h"

QObject *IEventConsumer::getIEventConsumer() const
{
    return nullptr;
}

bool IEventConsumer::registerIEventProducer(IEventProducer *producer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::registerPeer(
        m_EventProducers, producer, CInterfaceWiring::eEvent,
        [producer] { return producer->getIEventProducer(); }, [this] { return getIEventConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

bool IEventConsumer::unregisterIEventProducer(IEventProducer *producer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::unregisterPeer(
        m_EventProducers, producer, CInterfaceWiring::eEvent,
        [producer] { return producer->getIEventProducer(); }, [this] { return getIEventConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

IEventConsumer::~IEventConsumer() { }
