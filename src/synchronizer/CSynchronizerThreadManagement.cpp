#include "synchronizer/CSynchronizerThreadManagement.h"

#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSynchronizer.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QMetaObject>
#include <QThread>
#include <QTimerEvent>

namespace {

void checkConnection(bool connected)
{
    if (!connected)
        qvThrowAssert("connres", __FILE__, __LINE__);
}

} // namespace

CSynchronizerThreadManagement::CSynchronizerThreadManagement(
    CSynchronizer *synchronizer, const TWorkerFactory &factory)
    : QObject(synchronizer)
    , m_Synchronizer(synchronizer)
    , m_JobSynchronizer(factory
              ? factory(this, synchronizer)
              : std::unique_ptr<CFSJobSynchronizer>(new CFSJobSynchronizer(this, synchronizer)))
    , m_Thread(this)
    // Stopped until the queue starts: an event queued before that (or after the stop) waits, so
    // no run begins while the program is not running the module, and none can outlive its stop.
    , m_ShuttingDown(1)
    , m_RestartTimerID(0)
    , m_Connected(false)
{
    if (!m_JobSynchronizer)
        qvThrowAssert("m_JobSynchronizer", __FILE__, __LINE__);
}

CSynchronizerThreadManagement::~CSynchronizerThreadManagement()
{
    m_ShuttingDown.storeRelease(1);
    if (m_RestartTimerID != 0) {
        if (QThread::currentThread() == thread())
            killTimer(m_RestartTimerID);
        m_RestartTimerID = 0;
    }
    stopFSSynchronizer();
}

bool CSynchronizerThreadManagement::startUp()
{
    // The queue's thread may be started again after a stop: restarts are allowed again, and the
    // connections are made only once.
    m_ShuttingDown.storeRelease(0);
    if (m_Connected)
        return true;
    checkConnection(connect(&m_Thread, &CBasicThread::threadStarted, this,
        &CSynchronizerThreadManagement::onFSSynchronizerThreadStarted));
    checkConnection(connect(&m_Thread, &CBasicThread::threadFinished, this,
        &CSynchronizerThreadManagement::onFSSynchronizerThreadFinished));
    checkConnection(connect(&m_Thread, &CBasicThread::threadTerminated, this,
        &CSynchronizerThreadManagement::onFSSynchronizerThreadTerminated));
    m_Connected = true;
    return true;
}

bool CSynchronizerThreadManagement::shutDown()
{
    m_ShuttingDown.storeRelease(1);
    if (m_RestartTimerID != 0 && QThread::currentThread() == thread()) {
        killTimer(m_RestartTimerID);
        m_RestartTimerID = 0;
    }
    stopFSSynchronizer();
    return true;
}

bool CSynchronizerThreadManagement::startFSSynchronizer()
{
    // A run in progress (or one starting) takes the new event at its next fetch.
    if (m_Thread.isRunning() || m_Thread.isStartingUp())
        return true;
    if (isShuttingDown())
        return false;
    if (QThread::currentThread() != thread()) {
        // The worker can only be handed to its thread from the thread it lives in; the start is
        // made there, and the queued event waits for it.
        return QMetaObject::invokeMethod(
            this, [this]() { internalStartFSSynchronizer(); }, Qt::QueuedConnection);
    }
    return internalStartFSSynchronizer();
}

bool CSynchronizerThreadManagement::internalStartFSSynchronizer()
{
    if (m_Thread.isRunning() || m_Thread.isStartingUp())
        return true;
    if (isShuttingDown())
        return false;
    // The previous run may still be leaving its thread; its end handling comes first.
    m_Thread.settlePreviousRun(C_STOP_WAIT_MSECS);
    if (m_Thread.isRunning() || m_Thread.isStartingUp())
        return true;
    if (isShuttingDown())
        return false;
    QV_LOG_DEBUG << "starting synchronizer ...";
    // An object with a parent cannot change threads.
    m_JobSynchronizer->setParent(nullptr);
    return m_Thread.startThread(m_JobSynchronizer.get(), QThread::InheritPriority);
}

void CSynchronizerThreadManagement::stopFSSynchronizer()
{
    if (!m_Thread.isRunning() && !m_Thread.isStartingUp())
        return;
    if (QThread::currentThread() == &m_Thread) {
        // The run cannot wait for its own end: it leaves its loop at the next check.
        m_Thread.requestStop();
        return;
    }
    QV_LOG_DEBUG << "stopping synchronizer ...";
    // The run leaves its loop after the event in hand; only a run that does not end in time is
    // cut off.
    m_Thread.requestStop();
    if (!m_Thread.wait(C_STOP_WAIT_MSECS)) {
        m_Thread.exitThread(0, C_STOP_WAIT_MSECS, true);
        if (!m_Thread.wait(C_STOP_WAIT_MSECS))
            m_Thread.terminateThread(-1, true);
    }
}

void CSynchronizerThreadManagement::restartLater(bool timerOnFailure)
{
    // The thread marks itself finished in its own end handling, queued behind the signal that
    // brought us here; the restart follows it.
    QMetaObject::invokeMethod(
        this,
        [this, timerOnFailure]() {
            if (isShuttingDown())
                return;
            const bool restarted = internalStartFSSynchronizer();
            // A run that still looked running here may have been the ended one on its way out:
            // the start was then skipped although nothing will fetch the waiting jobs. While
            // jobs wait, the timer looks again; a real run in progress makes that look a no-op.
            if (timerOnFailure && m_RestartTimerID == 0 && (!restarted || jobsLeft()))
                m_RestartTimerID = startTimer(C_RESTART_TIMER_MSECS);
        },
        Qt::QueuedConnection);
}

bool CSynchronizerThreadManagement::jobsLeft() const
{
    return !isShuttingDown() && m_Synchronizer && m_Synchronizer->synchronizerJobsExist();
}

void CSynchronizerThreadManagement::onFSSynchronizerThreadStarted()
{
    QV_LOG_DEBUG << "synchronizer started.";
}

void CSynchronizerThreadManagement::onFSSynchronizerThreadFinished()
{
    QV_LOG_DEBUG << "synchronizer finished.";
    if (jobsLeft()) {
        QV_LOG_WARNING << "restarting, unprocessed jobs in queue ...";
        restartLater(true);
    }
}

void CSynchronizerThreadManagement::onFSSynchronizerThreadTerminated()
{
    QV_LOG_DEBUG << "synchronizer terminated.";
    if (jobsLeft()) {
        QV_LOG_WARNING << "restarting, unprocessed jobs in queue ...";
        restartLater(false);
    }
}

void CSynchronizerThreadManagement::timerEvent(QTimerEvent *event)
{
    if (!event || m_RestartTimerID == 0 || event->timerId() != m_RestartTimerID) {
        QObject::timerEvent(event);
        return;
    }
    killTimer(m_RestartTimerID);
    m_RestartTimerID = 0;
    startFSSynchronizer();
    // While jobs wait, look again: the start above is a no-op when a run is taking them, and
    // the next start when the run that seemed to be running was the ended one on its way out.
    if (jobsLeft() && m_RestartTimerID == 0)
        m_RestartTimerID = startTimer(C_RESTART_TIMER_MSECS);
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

bool CSynchronizerThreadManagement::registerDelayedFileEventInfoConsumer(
    IDelayedFileEventInfoConsumer *consumer)
{
    return m_JobSynchronizer->registerIDelayedFileEventInfoConsumer(consumer);
}

bool CSynchronizerThreadManagement::unregisterDelayedFileEventInfoConsumer(
    IDelayedFileEventInfoConsumer *consumer)
{
    return m_JobSynchronizer->unregisterIDelayedFileEventInfoConsumer(consumer);
}
