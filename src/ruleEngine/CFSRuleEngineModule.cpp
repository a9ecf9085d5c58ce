#include "CFSRuleEngineModule.h"

#include "QV2Interfaces/IArchiveJobConsumer.h"
#include "QV2Interfaces/IFSRuleEngineJobProducer.h"
#include "QV2Interfaces/IStatusInfoConsumer.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "threading/LogMessageTemplate.h"

#include <QMutexLocker>

CFSRuleEngineModule::CFSRuleEngineModule()
    : QObject(nullptr)
    , m_Started(false)
{
    registerInterfacePayloadMetaTypes();
}

CFSRuleEngineModule::~CFSRuleEngineModule() { }

QObject *CFSRuleEngineModule::getIStatusInfoProducer() const
{
    return const_cast<CFSRuleEngineModule *>(this);
}
QObject *CFSRuleEngineModule::getIArchiveJobProducer() const
{
    return const_cast<CFSRuleEngineModule *>(this);
}
QObject *CFSRuleEngineModule::getIFSRuleEngineJobConsumer() const
{
    return const_cast<CFSRuleEngineModule *>(this);
}
QObject *CFSRuleEngineModule::getIFSNotificationConsumer() const
{
    return const_cast<CFSRuleEngineModule *>(this);
}

bool CFSRuleEngineModule::registerStatusInfoConsumer(IStatusInfoConsumer *consumer)
{
    return registerIStatusInfoConsumer(consumer);
}

bool CFSRuleEngineModule::unregisterStatusInfoConsumer(IStatusInfoConsumer *consumer)
{
    return unregisterIStatusInfoConsumer(consumer);
}

bool CFSRuleEngineModule::registerArchiveJobConsumer(IArchiveJobConsumer *consumer)
{
    return registerIArchiveJobConsumer(consumer);
}

bool CFSRuleEngineModule::unregisterArchiveJobConsumer(IArchiveJobConsumer *consumer)
{
    return unregisterIArchiveJobConsumer(consumer);
}

bool CFSRuleEngineModule::registerFSRuleEngineJobProducer(IFSRuleEngineJobProducer *producer)
{
    return registerIFSRuleEngineJobProducer(producer);
}

bool CFSRuleEngineModule::unregisterFSRuleEngineJobProducer(IFSRuleEngineJobProducer *producer)
{
    return unregisterIFSRuleEngineJobProducer(producer);
}

IFSNotificationConsumer *CFSRuleEngineModule::getFSNotificationConsumer()
{
    return this;
}

bool CFSRuleEngineModule::isStarted() const
{
    QMutexLocker locker(&m_Mutex);
    return m_Started;
}

void CFSRuleEngineModule::startUp()
{
    QMutexLocker locker(&m_Mutex);
    if (m_Started)
        return;
    m_Started = true;
    QV_LOG_DEBUG << "rules are not available yet; the rule engine reports started without a worker";
    QMetaObject::invokeMethod(
        this,
        [this] {
            emit startingUp(CModuleTypes::eRuleEngine, 0);
            emit started(CModuleTypes::eRuleEngine, 0);
        },
        Qt::QueuedConnection);
}

void CFSRuleEngineModule::shutDown()
{
    QMutexLocker locker(&m_Mutex);
    if (!m_Started)
        return;
    m_Started = false;
    QMetaObject::invokeMethod(
        this,
        [this] {
            emit shuttingDown(CModuleTypes::eRuleEngine, 0);
            emit shutDown(CModuleTypes::eRuleEngine, 0);
        },
        Qt::QueuedConnection);
}

void CFSRuleEngineModule::onNewFSRuleEngineJob(CFSRuleEngineJob *job)
{
    // Nothing makes rule-engine jobs before the rule engine exists; one that arrives is not ours to free.
    QV_LOG_DEBUG << "rule-engine jobs are not available yet; job dropped" << static_cast<void *>(job);
}

void CFSRuleEngineModule::onNewFSNotification(CFSNotification *notification)
{
    // Nothing delivers notifications before the daemon exists; one that arrives is not ours to free.
    QV_LOG_DEBUG << "rules are not available yet; notification dropped" << static_cast<void *>(notification);
}
