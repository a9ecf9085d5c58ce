#include "IFSRuleEngineJobProducer.h"

#include "CInterfaceWiring.h"
#include "IFSRuleEngineJobConsumer.h"

QObject *IFSRuleEngineJobProducer::getIFSRuleEngineJobProducer() const
{
    return nullptr;
}

bool IFSRuleEngineJobProducer::registerIFSRuleEngineJobConsumer(IFSRuleEngineJobConsumer *consumer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::registerPeer(
        m_FSRuleEngineJobConsumers, consumer, CInterfaceWiring::eFSRuleEngineJob,
        [this] { return getIFSRuleEngineJobProducer(); },
        [consumer] { return consumer->getIFSRuleEngineJobConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

bool IFSRuleEngineJobProducer::unregisterIFSRuleEngineJobConsumer(IFSRuleEngineJobConsumer *consumer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::unregisterPeer(
        m_FSRuleEngineJobConsumers, consumer, CInterfaceWiring::eFSRuleEngineJob,
        [this] { return getIFSRuleEngineJobProducer(); },
        [consumer] { return consumer->getIFSRuleEngineJobConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

IFSRuleEngineJobProducer::~IFSRuleEngineJobProducer() { }
