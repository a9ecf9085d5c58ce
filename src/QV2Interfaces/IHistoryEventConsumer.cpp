#include "IHistoryEventConsumer.h"

#include "CInterfaceWiring.h"
#include "IHistoryEventProducer.h"

QObject *IHistoryEventConsumer::getIHistoryEventConsumer() const
{
    return nullptr;
}

bool IHistoryEventConsumer::registerIHistoryEventProducer(IHistoryEventProducer *producer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::registerPeer(
        m_HistoryEventProducers, producer, CInterfaceWiring::eHistoryEvent,
        [producer] { return producer->getIHistoryEventProducer(); },
        [this] { return getIHistoryEventConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

bool IHistoryEventConsumer::unregisterIHistoryEventProducer(IHistoryEventProducer *producer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::unregisterPeer(
        m_HistoryEventProducers, producer, CInterfaceWiring::eHistoryEvent,
        [producer] { return producer->getIHistoryEventProducer(); },
        [this] { return getIHistoryEventConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

IHistoryEventConsumer::~IHistoryEventConsumer() { }
