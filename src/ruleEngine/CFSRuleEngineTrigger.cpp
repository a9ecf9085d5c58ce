/*
 * Turns each call of its trigger slot into one engine job, emitted through newFSRuleEngineJob, and
 * offers itself as the QObject behind its producer interfaces.
 */
#include "CFSRuleEngineTrigger.h"

#include "CFSRuleEngineJob.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "threading/LogMessageTemplate.h"

#include <QMutexLocker>

CFSRuleEngineTrigger::CFSRuleEngineTrigger(QObject *parent)
    : QObject(parent)
{
    registerInterfacePayloadMetaTypes();
}

CFSRuleEngineTrigger::~CFSRuleEngineTrigger() { }

QObject *CFSRuleEngineTrigger::getIFSRuleEngineJobProducer() const
{
    // The getter is const, but its callers get a non-const QObject, hence the cast.
    return const_cast<CFSRuleEngineTrigger *>(this);
}

QObject *CFSRuleEngineTrigger::getIStatusInfoProducer() const
{
    return const_cast<CFSRuleEngineTrigger *>(this);
}

bool CFSRuleEngineTrigger::registerStatusInfoConsumer(IStatusInfoConsumer *consumer)
{
    QV_LOG_DEBUG;
    return registerIStatusInfoConsumer(consumer);
}

bool CFSRuleEngineTrigger::unregisterStatusInfoConsumer(IStatusInfoConsumer *consumer)
{
    QV_LOG_DEBUG;
    return unregisterIStatusInfoConsumer(consumer);
}

// The argument is ignored: the job carries -1, no limit, whatever value arrives.
void CFSRuleEngineTrigger::onDoTriggerEngine(long)
{
    // Held across the emit, so triggers from several threads go out one after another.
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG;
    CFSRuleEngineJob::emitNew(this, &CFSRuleEngineTrigger::newFSRuleEngineJob);
}
