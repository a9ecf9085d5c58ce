#include "synchronizer/CSynchronizerThreadManagement.h"

// Placeholder bodies: replaced by the real thread management.

#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSynchronizer.h"

#include <QTimerEvent>

CSynchronizerThreadManagement::CSynchronizerThreadManagement(CSynchronizer *synchronizer, const TWorkerFactory &factory)
    : QObject(synchronizer)
    , m_Synchronizer(synchronizer)
    , m_JobSynchronizer(factory ? factory(this, synchronizer) : std::unique_ptr<CFSJobSynchronizer>(
                                                                    new CFSJobSynchronizer(this, synchronizer)))
    , m_Thread(this)
    , m_ShuttingDown(0)
    , m_RestartTimerID(0)
    , m_Connected(false)
{
}

CSynchronizerThreadManagement::~CSynchronizerThreadManagement() = default;

bool CSynchronizerThreadManagement::startUp()
{
    return true;
}

bool CSynchronizerThreadManagement::shutDown()
{
    m_ShuttingDown.storeRelease(1);
    return true;
}

bool CSynchronizerThreadManagement::startFSSynchronizer()
{
    return true;
}

void CSynchronizerThreadManagement::stopFSSynchronizer()
{
}

void CSynchronizerThreadManagement::onFSSynchronizerThreadStarted()
{
}

void CSynchronizerThreadManagement::onFSSynchronizerThreadFinished()
{
}

void CSynchronizerThreadManagement::onFSSynchronizerThreadTerminated()
{
}

void CSynchronizerThreadManagement::timerEvent(QTimerEvent *event)
{
    QObject::timerEvent(event);
}

bool CSynchronizerThreadManagement::registerEventConsumer(IEventConsumer *consumer)
{
    return m_JobSynchronizer->registerIEventConsumer(consumer);
}

bool CSynchronizerThreadManagement::unregisterEventConsumer(IEventConsumer *consumer)
{
    return m_JobSynchronizer->unregisterIEventConsumer(consumer);
}

bool CSynchronizerThreadManagement::registerHistoryEventConsumer(IHistoryEventConsumer *consumer)
{
    return m_JobSynchronizer->registerIHistoryEventConsumer(consumer);
}

bool CSynchronizerThreadManagement::unregisterHistoryEventConsumer(IHistoryEventConsumer *consumer)
{
    return m_JobSynchronizer->unregisterIHistoryEventConsumer(consumer);
}

bool CSynchronizerThreadManagement::registerGuiNotificationConsumer(IGuiNotificationConsumer *consumer)
{
    return m_JobSynchronizer->registerIGuiNotificationConsumer(consumer);
}

bool CSynchronizerThreadManagement::unregisterGuiNotificationConsumer(IGuiNotificationConsumer *consumer)
{
    return m_JobSynchronizer->unregisterIGuiNotificationConsumer(consumer);
}

bool CSynchronizerThreadManagement::registerScanJobConsumer(IScanJobConsumer *consumer)
{
    return m_JobSynchronizer->registerIScanJobConsumer(consumer);
}

bool CSynchronizerThreadManagement::unregisterScanJobConsumer(IScanJobConsumer *consumer)
{
    return m_JobSynchronizer->unregisterIScanJobConsumer(consumer);
}

bool CSynchronizerThreadManagement::registerDelayedFileEventInfoConsumer(IDelayedFileEventInfoConsumer *consumer)
{
    return m_JobSynchronizer->registerIDelayedFileEventInfoConsumer(consumer);
}

bool CSynchronizerThreadManagement::unregisterDelayedFileEventInfoConsumer(IDelayedFileEventInfoConsumer *consumer)
{
    return m_JobSynchronizer->unregisterIDelayedFileEventInfoConsumer(consumer);
}
