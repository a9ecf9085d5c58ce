#include "IFSRuleEngineJobConsumer.h"

#include "CInterfaceWiring.h"
#include "IFSRuleEngineJobProducer.h"

QObject *IFSRuleEngineJobConsumer::getIFSRuleEngineJobConsumer() const
{
    return nullptr;
}

bool IFSRuleEngineJobConsumer::registerIFSRuleEngineJobProducer(IFSRuleEngineJobProducer *producer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::registerPeer(
        m_FSRuleEngineJobProducers, producer, CInterfaceWiring::eFSRuleEngineJob,
        [producer] { return producer->getIFSRuleEngineJobProducer(); },
        [this] { return getIFSRuleEngineJobConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

bool IFSRuleEngineJobConsumer::unregisterIFSRuleEngineJobProducer(IFSRuleEngineJobProducer *producer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::unregisterPeer(
        m_FSRuleEngineJobProducers, producer, CInterfaceWiring::eFSRuleEngineJob,
        [producer] { return producer->getIFSRuleEngineJobProducer(); },
        [this] { return getIFSRuleEngineJobConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

IFSRuleEngineJobConsumer::~IFSRuleEngineJobConsumer() { }
