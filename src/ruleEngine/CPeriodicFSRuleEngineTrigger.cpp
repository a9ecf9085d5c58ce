#include "CPeriodicFSRuleEngineTrigger.h"

#include "QV2Interfaces/IStatusInfoConsumer.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "threading/LogMessageTemplate.h"

CPeriodicFSRuleEngineTrigger::CPeriodicFSRuleEngineTrigger(QObject *parent)
    : QObject(parent)
    , m_Started(false)
{
    registerInterfacePayloadMetaTypes();
}

CPeriodicFSRuleEngineTrigger::~CPeriodicFSRuleEngineTrigger() { }

QObject *CPeriodicFSRuleEngineTrigger::getIStatusInfoProducer() const
{
    return const_cast<CPeriodicFSRuleEngineTrigger *>(this);
}

QObject *CPeriodicFSRuleEngineTrigger::getIFSRuleEngineJobProducer() const
{
    return const_cast<CPeriodicFSRuleEngineTrigger *>(this);
}

bool CPeriodicFSRuleEngineTrigger::registerStatusInfoConsumer(IStatusInfoConsumer *consumer)
{
    return registerIStatusInfoConsumer(consumer);
}

bool CPeriodicFSRuleEngineTrigger::unregisterStatusInfoConsumer(IStatusInfoConsumer *consumer)
{
    return unregisterIStatusInfoConsumer(consumer);
}

bool CPeriodicFSRuleEngineTrigger::isStarted() const
{
    return m_Started;
}

void CPeriodicFSRuleEngineTrigger::startTrigger()
{
    if (m_Started)
        return;
    m_Started = true;
    QV_LOG_DEBUG << "rule-engine jobs are not available yet; the trigger reports started without a period";
    QMetaObject::invokeMethod(
        this,
        [this] {
            emit startingUp(CModuleTypes::eRuleEngineTrigger, 0);
            emit started(CModuleTypes::eRuleEngineTrigger, 0);
        },
        Qt::QueuedConnection);
}

void CPeriodicFSRuleEngineTrigger::stopTrigger()
{
    if (!m_Started)
        return;
    m_Started = false;
    QMetaObject::invokeMethod(
        this,
        [this] {
            emit shuttingDown(CModuleTypes::eRuleEngineTrigger, 0);
            emit shutDown(CModuleTypes::eRuleEngineTrigger, 0);
        },
        Qt::QueuedConnection);
}
