#include "IHistoryEventProducer.h"

#include "CInterfaceWiring.h"
#include "IHistoryEventConsumer.h"

QObject *IHistoryEventProducer::getIHistoryEventProducer() const
{
    return nullptr;
}

bool IHistoryEventProducer::registerIHistoryEventConsumer(IHistoryEventConsumer *consumer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::registerPeer(
        m_HistoryEventConsumers, consumer, CInterfaceWiring::eHistoryEvent,
        [this] { return getIHistoryEventProducer(); },
        [consumer] { return consumer->getIHistoryEventConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

bool IHistoryEventProducer::unregisterIHistoryEventConsumer(IHistoryEventConsumer *consumer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::unregisterPeer(
        m_HistoryEventConsumers, consumer, CInterfaceWiring::eHistoryEvent,
        [this] { return getIHistoryEventProducer(); },
        [consumer] { return consumer->getIHistoryEventConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

IHistoryEventProducer::~IHistoryEventProducer() { }
