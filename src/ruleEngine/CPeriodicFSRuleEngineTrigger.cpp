/*
 * Drives the rule engine from a QTimer that is made on the first startTrigger() and then kept
 * until destruction. Each timeout runs onTimeOut(), which emits a new job through
 * newFSRuleEngineJob; starting and stopping are reported by status signals around the timer call.
 * m_Mutex guards the timer pointer and the stored interval. It is not recursive and is held during
 * the emissions here, so a directly connected slot must not call a locking method of this object.
 */
#include "CPeriodicFSRuleEngineTrigger.h"

#include "CFSRuleEngineJob.h"

#include "QV2Interfaces/CModuleTypes.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QMutexLocker>
#include <QTimer>

namespace {
quint32 triggerType()
{
    return static_cast<quint32>(IStatusInfoProducer::moduleToInt(CModuleTypes::eRuleEngineTrigger));
}
} // namespace

CPeriodicFSRuleEngineTrigger::CPeriodicFSRuleEngineTrigger(QObject *parent)
    : QObject(parent)
    , m_Trigger(nullptr)
    , m_Interval(C_DEFAULT_INTERVAL_MS)
{
    registerInterfacePayloadMetaTypes();
}

CPeriodicFSRuleEngineTrigger::~CPeriodicFSRuleEngineTrigger()
{
    if (m_Trigger) {
        // Cut first, so that no timeout can reach onTimeOut() while the object is being taken
        // down.
        disconnect(m_Trigger, nullptr, this, nullptr);
        m_Trigger->stop();
        delete m_Trigger;
        m_Trigger = nullptr;
    }
}

QObject *CPeriodicFSRuleEngineTrigger::getIFSRuleEngineJobProducer() const
{
    return const_cast<CPeriodicFSRuleEngineTrigger *>(this);
}

QObject *CPeriodicFSRuleEngineTrigger::getIStatusInfoProducer() const
{
    return const_cast<CPeriodicFSRuleEngineTrigger *>(this);
}

bool CPeriodicFSRuleEngineTrigger::registerStatusInfoConsumer(IStatusInfoConsumer *consumer)
{
    QV_LOG_DEBUG;
    return registerIStatusInfoConsumer(consumer);
}

bool CPeriodicFSRuleEngineTrigger::unregisterStatusInfoConsumer(IStatusInfoConsumer *consumer)
{
    QV_LOG_DEBUG;
    return unregisterIStatusInfoConsumer(consumer);
}

unsigned int CPeriodicFSRuleEngineTrigger::triggerInterval() const
{
    QMutexLocker locker(&m_Mutex);
    return m_Interval;
}

bool CPeriodicFSRuleEngineTrigger::isStarted() const
{
    QMutexLocker locker(&m_Mutex);
    return m_Trigger && m_Trigger->isActive();
}

int CPeriodicFSRuleEngineTrigger::activeInterval() const
{
    QMutexLocker locker(&m_Mutex);
    // After stopTrigger() this still gives the last period, since QTimer keeps it; isStarted()
    // tells whether the timer runs.
    return m_Trigger ? m_Trigger->interval() : -1;
}

void CPeriodicFSRuleEngineTrigger::startTrigger(unsigned int msec)
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    emit startingUp(triggerType(), 0);
    QV_LOG_DEBUG << "starting up ...";
    if (!m_Trigger) {
        m_Trigger = new QTimer(this);
        if (!m_Trigger)
            qvThrowAssert("m_Trigger", __FILE__, __LINE__);
        const bool connres
            = bool(connect(m_Trigger, &QTimer::timeout, this, &CPeriodicFSRuleEngineTrigger::onTimeOut));
        if (!connres)
            qvThrowAssert("connres", __FILE__, __LINE__);
    }
    // Uses msec and not m_Interval: after setTriggerInterval(500) and then a first startTrigger(),
    // the timer runs at 2000 ms while triggerInterval() still says 500.
    m_Trigger->start(int(msec));
    emit started(triggerType(), 0);
}

void CPeriodicFSRuleEngineTrigger::stopTrigger()
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    if (!m_Trigger)
        qvThrowAssert("m_Trigger", __FILE__, __LINE__);
    emit shuttingDown(triggerType(), 0);
    QV_LOG_DEBUG << "shutting down ...";
    m_Trigger->stop();
    emit shutDown(triggerType(), 0);
}

void CPeriodicFSRuleEngineTrigger::setTriggerInterval(unsigned int msec)
{
    QMutexLocker locker(&m_Mutex);
    m_Interval = msec;
    if (!m_Trigger) {
        // Nothing runs yet: the next start uses what it is given.
        return;
    }
    m_Trigger->stop();
    // Also sets a timer running that stopTrigger() had stopped, because the pointer stays set
    // after a stop.
    m_Trigger->start(int(m_Interval));
}

void CPeriodicFSRuleEngineTrigger::onTimeOut()
{
    QMutexLocker locker(&m_Mutex);
    CFSRuleEngineJob::emitNew(this, &CPeriodicFSRuleEngineTrigger::newFSRuleEngineJob);
}
