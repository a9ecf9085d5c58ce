#include "IEventProducer.h"

#include "CInterfaceWiring.h"
#include "IEventConsumer.h"

QObject *IEventProducer::getIEventProducer() const
{
    return nullptr;
}

bool IEventProducer::registerIEventConsumer(IEventConsumer *consumer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::registerPeer(
        m_EventConsumers, consumer, CInterfaceWiring::eEvent, [this] { return getIEventProducer(); },
        [consumer] { return consumer->getIEventConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

bool IEventProducer::unregisterIEventConsumer(IEventConsumer *consumer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::unregisterPeer(
        m_EventConsumers, consumer, CInterfaceWiring::eEvent, [this] { return getIEventProducer(); },
        [consumer] { return consumer->getIEventConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

IEventProducer::~IEventProducer() { }
