/*
 * Runs two job workers, each in its own thread, and keeps them going while their queues hold jobs.
 * startUp wires the signals and lifts the shut-down mark. After that a start request checks the
 * thread state, moves over to this object's thread and starts the worker there. When a thread
 * ends, its handler looks at the queue and queues a restart behind the thread's own end handling;
 * for the normal worker a timer repeats a restart that did not take. m_ShuttingDown is read before
 * each start and restart, so it has to be set before the threads are stopped.
 */
#include "archiver/CArchiveThreadManagement.h"

#include "archiver/CArchiver.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>
#include <QTimerEvent>

#include <memory>

namespace {

// startUp passes each connect result through here, so a refused connection shows up at start and
// not later as a worker that never gets its signal.
void checkConnection(bool connected)
{
    if (!connected)
        qvThrowAssert("connres", __FILE__, __LINE__);
}

// Length of one look for the hand-over in stopDelayedArchiver. A thread that ends without handing
// over is noticed after about 10 ms, not after the full 1000 ms.
const unsigned long cHandOverSliceMsecs = 10;

} // namespace

// As a child of the archiver this object changes threads together with it, so thread() is the
// archiver's thread in the checks below. Nothing runs or is connected yet. A restart timer ID of 0
// means that no timer is set.
CArchiveThreadManagement::CArchiveThreadManagement(CArchiver *archiver)
    : QObject(archiver)
    , m_Archiver(archiver)
    , m_DelayedArchiver(this, archiver, true)
    , m_FSArchiver(this, archiver, false)
    , m_DelayedArchiverThread(this)
    , m_FSArchiverThread(this)
    , m_ShuttingDown(0)
    , m_RestartTimerID(0)
    , m_Connected(false)
{
}

// The mark is set before the stops, so that a thread ending here queues no restart into an object
// that is going away. After an earlier shutDown that ended both threads, the two stops return at
// once.
CArchiveThreadManagement::~CArchiveThreadManagement()
{
    m_ShuttingDown.storeRelease(1);
    if (m_RestartTimerID != 0) {
        // Qt allows a timer to be stopped only from the thread its object lives in.
        if (QThread::currentThread() == thread())
            killTimer(m_RestartTimerID);
        m_RestartTimerID = 0;
    }
    stopDelayedArchiver();
    stopFSArchiver();
}

bool CArchiveThreadManagement::startUp()
{
    // The archiver's thread may be started again after a stop: restarts are allowed again, and
    // the connections are made only once.
    m_ShuttingDown.storeRelease(0);
    // A second round of connects would run each slot twice per signal, and one stop would then
    // release m_StopHandOver twice.
    if (m_Connected)
        return true;

    CDelayedArchiverThread *delayedThread = &m_DelayedArchiverThread;
    CFSJobArchiverThread *fsThread = &m_FSArchiverThread;
    CFSJobArchiver *delayedWorker = &m_DelayedArchiver;

    // The receiver is this object, so a signal emitted inside the delayed thread arrives as a
    // queued call in this object's thread, where the restart timer may be touched.
    checkConnection(connect(delayedThread, &CBasicThread::threadStarted, this,
        &CArchiveThreadManagement::onDelayedArchiverThreadStarted));
    checkConnection(connect(delayedThread, &CBasicThread::threadFinished, this,
        &CArchiveThreadManagement::onDelayedArchiverThreadFinished));
    checkConnection(connect(delayedThread, &CBasicThread::threadTerminated, this,
        &CArchiveThreadManagement::onDelayedArchiverThreadTerminated));
    // The worker's runs are always queued into its own thread: a request raised inside a run
    // must not enter the worker again there.
    checkConnection(connect(delayedThread, &CBasicThread::threadStarted, delayedWorker,
        &CFSJobArchiver::startProcessing, Qt::QueuedConnection));
    checkConnection(connect(this, &CArchiveThreadManagement::doStartDelayedProcessing, delayedWorker,
        &CFSJobArchiver::startProcessing, Qt::QueuedConnection));
    // With an automatic connection Qt decides at the emission, by the thread the worker lives in
    // at that moment, whether stopProcessing runs directly or is queued.
    checkConnection(connect(
        delayedThread, &CBasicThread::threadFinished, delayedWorker, &CFSJobArchiver::stopProcessing));
    checkConnection(connect(
        delayedThread, &CBasicThread::threadTerminated, delayedWorker, &CFSJobArchiver::stopProcessing));
    // The hand-over at a stop: queued into the worker's thread, awaited with a bound (a blocking
    // connection could wait for ever on a worker that is itself waiting for this thread).
    checkConnection(connect(
        this, &CArchiveThreadManagement::doStopDelayedProcessing, delayedWorker,
        [this]() {
            // The release comes last: whoever acquires m_StopHandOver may rely on stopProcessing
            // having returned.
            m_DelayedArchiver.stopProcessing();
            m_StopHandOver.release();
        },
        Qt::QueuedConnection));
    // Only this object's handlers are attached to the normal thread; no signal from here asks the
    // normal worker for a run or a stop, unlike the delayed one.
    checkConnection(connect(
        fsThread, &CBasicThread::threadStarted, this, &CArchiveThreadManagement::onFSArchiverThreadStarted));
    checkConnection(connect(fsThread, &CBasicThread::threadFinished, this,
        &CArchiveThreadManagement::onFSArchiverThreadFinished));
    checkConnection(connect(fsThread, &CBasicThread::threadTerminated, this,
        &CArchiveThreadManagement::onFSArchiverThreadTerminated));
    m_Connected = true;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Starting

bool CArchiveThreadManagement::isWorkerThread(const QThread *thread) const
{
    return thread == &m_FSArchiverThread || thread == &m_DelayedArchiverThread;
}

// False does not prove that no start follows. For a worker thread, or after the wait ran out, the
// queued call stays posted and still runs later; only its result is lost to the caller.
bool CArchiveThreadManagement::startInOwnThread(bool (CArchiveThreadManagement::*start)())
{
    QThread *caller = QThread::currentThread();
    // A direct call is needed here: waiting in this thread for a call queued to this same thread
    // would block the very event loop that has to answer it.
    if (caller == thread())
        return (this->*start)();

    struct CStartCall
    {
        QSemaphore done;
        QAtomicInt result {0};
    };
    // Shared between the caller and the queued call. If the caller gives up after 1000 ms and the
    // start runs at 1500 ms, the call still writes into a living object, which goes with its last
    // holder.
    std::shared_ptr<CStartCall> call = std::make_shared<CStartCall>();
    const bool posted = QMetaObject::invokeMethod(
        this,
        [this, start, call]() {
            // The result is stored before the release, so a caller that got through the semaphore
            // reads the finished value.
            call->result.storeRelease((this->*start)() ? 1 : 0);
            call->done.release();
        },
        Qt::QueuedConnection);
    if (!posted)
        return false;
    if (isWorkerThread(caller))
        return false;
    if (!call->done.tryAcquire(1, int(C_START_WAIT_MSECS))) {
        QV_LOG_WARNING << "start request not answered within" << C_START_WAIT_MSECS << "msecs ...";
        return false;
    }
    return call->result.loadAcquire() != 0;
}

bool CArchiveThreadManagement::startFSArchiver()
{
    // This early look spares a caller in another thread the queued call and its wait. It can be
    // out of date by the time the call runs, so internalStartFSArchiver looks again.
    if (m_FSArchiverThread.isRunning() || m_ShuttingDown.loadAcquire())
        return false;
    return startInOwnThread(&CArchiveThreadManagement::internalStartFSArchiver);
}

bool CArchiveThreadManagement::internalStartFSArchiver()
{
    if (m_FSArchiverThread.isRunning() || m_ShuttingDown.loadAcquire())
        return false;
    m_FSArchiverThread.settlePreviousRun(C_STOP_WAIT_MSECS);
    // Asked once more because settling the previous run can take time, in which another thread may
    // have begun the shut-down.
    if (m_FSArchiverThread.isRunning() || m_ShuttingDown.loadAcquire())
        return false;
    QV_LOG_DEBUG << "starting archiver ...";
    // An object with a parent cannot change threads.
    m_FSArchiver.setParent(nullptr);
    return m_FSArchiverThread.startThread(&m_FSArchiver, QThread::InheritPriority);
}

bool CArchiveThreadManagement::startDelayedArchiver()
{
    if (m_DelayedArchiverThread.isRunning()) {
        // May be emitted from any thread, since the connection to the worker is queued. The
        // request is not lost although the result is false: false only says that no new thread was
        // started.
        emit doStartDelayedProcessing();
        return false;
    }
    if (m_ShuttingDown.loadAcquire())
        return false;
    return startInOwnThread(&CArchiveThreadManagement::internalStartDelayedArchiver);
}

bool CArchiveThreadManagement::internalStartDelayedArchiver()
{
    if (m_DelayedArchiverThread.isRunning()) {
        emit doStartDelayedProcessing();
        return false;
    }
    if (m_ShuttingDown.loadAcquire())
        return false;
    m_DelayedArchiverThread.settlePreviousRun(C_STOP_WAIT_MSECS);
    // If the earlier run is still going after the settling, it is asked for another run, as above,
    // so that the request is not dropped.
    if (m_DelayedArchiverThread.isRunning()) {
        emit doStartDelayedProcessing();
        return false;
    }
    if (m_ShuttingDown.loadAcquire())
        return false;
    QV_LOG_DEBUG << "starting delayed archiver ...";
    m_DelayedArchiver.setParent(nullptr);
    return m_DelayedArchiverThread.startThread(&m_DelayedArchiver, QThread::InheritPriority);
}

// ---------------------------------------------------------------------------------------------
// Restarting

void CArchiveThreadManagement::restartLater(bool delayed, bool timerOnFailure)
{
    // The thread marks itself finished in its own end handling, queued behind the signal that
    // brought us here; the restart follows it.
    QMetaObject::invokeMethod(
        this,
        [this, delayed, timerOnFailure]() {
            // The shut-down may have begun between queueing this call and running it.
            if (m_ShuttingDown.loadAcquire())
                return;
            // The internal starts are called directly, because this already runs in the object's
            // own thread. For the delayed worker false can also mean that a running worker was
            // asked for another run.
            const bool restarted = delayed ? internalStartDelayedArchiver() : internalStartFSArchiver();
            // Not started (also when the run that just finished had not yet left its thread): tried
            // again on the timer while jobs wait, so that no job is left until the next one comes.
            if (!restarted && timerOnFailure && m_RestartTimerID == 0 && m_Archiver
                && m_Archiver->archiveJobsExists())
                m_RestartTimerID = startTimer(C_RESTART_TIMER_MSECS);
        },
        Qt::QueuedConnection);
}

void CArchiveThreadManagement::onFSArchiverThreadStarted()
{
    QV_LOG_DEBUG << "archiver started.";
}

// Closes a gap: a job queued after the worker's last fetch, but before its thread ended, finds the
// thread still running, so startFSArchiver returns false. Without this look at the queue that job
// would wait for the next one to arrive.
void CArchiveThreadManagement::onFSArchiverThreadFinished()
{
    QV_LOG_DEBUG << "archiver finished.";
    if (!m_ShuttingDown.loadAcquire() && m_Archiver && m_Archiver->archiveJobsExists()) {
        QV_LOG_WARNING << "restarting, unprocessed jobs in queue ...";
        restartLater(false, true);
    }
}

// No timer is asked for here: if this one restart does not take, the jobs wait for the next start
// request.
void CArchiveThreadManagement::onFSArchiverThreadTerminated()
{
    QV_LOG_DEBUG << "archiver terminated.";
    if (!m_ShuttingDown.loadAcquire() && m_Archiver && m_Archiver->archiveJobsExists()) {
        QV_LOG_WARNING << "restarting, unprocessed jobs in queue ...";
        restartLater(false, false);
    }
}

void CArchiveThreadManagement::onDelayedArchiverThreadStarted()
{
    QV_LOG_DEBUG << "delayed archiver started.";
}

// CArchiver::delayArchiveJob emits doStartDelayed only when the queue was empty before. Jobs left
// behind by an ended run would therefore keep that signal from coming again, so the restart is
// made from here.
void CArchiveThreadManagement::onDelayedArchiverThreadFinished()
{
    QV_LOG_DEBUG << "delayed archiver finished.";
    if (!m_ShuttingDown.loadAcquire() && m_Archiver && m_Archiver->delayedArchiveJobsExists()) {
        QV_LOG_WARNING << "restarting, unprocessed jobs in queue ...";
        restartLater(true, false);
    }
}

void CArchiveThreadManagement::onDelayedArchiverThreadTerminated()
{
    QV_LOG_DEBUG << "delayed archiver terminated.";
    if (!m_ShuttingDown.loadAcquire() && m_Archiver && m_Archiver->delayedArchiveJobsExists()) {
        QV_LOG_WARNING << "restarting, unprocessed jobs in queue ...";
        restartLater(true, false);
    }
}

// Qt timers repeat, so this one is stopped at its first shot and its ID cleared; only then can
// restartLater set a new one. While restarts fail and jobs wait, there is one try about every 1000
// ms.
void CArchiveThreadManagement::timerEvent(QTimerEvent *event)
{
    if (!event || event->timerId() != m_RestartTimerID || m_RestartTimerID == 0)
        return;
    killTimer(m_RestartTimerID);
    m_RestartTimerID = 0;
    // It is the normal worker that is restarted: only its finish handler and this method ask
    // restartLater for the timer.
    restartLater(false, true);
}

// ---------------------------------------------------------------------------------------------
// Stopping

void CArchiveThreadManagement::stopDelayedArchiver()
{
    // A thread still starting up counts too; otherwise it would begin its work after the stop had
    // returned.
    if (!m_DelayedArchiverThread.isRunning() && !m_DelayedArchiverThread.isStartingUp())
        return;
    if (QThread::currentThread() == &m_DelayedArchiverThread) {
        // The thread cannot wait for its own end.
        qvPrintAssert("QThread::currentThread() != &m_DelayedArchiverThread", __FILE__, __LINE__);
        return;
    }
    QV_LOG_DEBUG << "stopping delayed archiver ...";
    // A run in progress leaves its loop at the next job; then the worker hands over in its
    // thread.
    m_DelayedArchiverThread.requestStop();
    // Drops hand-overs left from an earlier stop that gave up waiting before the worker released.
    // Such a leftover would be taken for the answer to this stop.
    while (m_StopHandOver.tryAcquire())
        ;
    emit doStopDelayedProcessing();
    // A thread that ends before its loop ran (stopped while starting up) never hands over: the
    // wait ends with the thread.
    QElapsedTimer waited;
    waited.start();
    bool handedOver = false;
    // Each round waits at most 10 ms, so about 100 rounds fill the bound of 1000 ms. The qualified
    // isRunning asks QThread directly, whatever the thread class itself reports.
    while (!(handedOver = m_StopHandOver.tryAcquire(1, int(cHandOverSliceMsecs)))) {
        if (!m_DelayedArchiverThread.QThread::isRunning() || waited.elapsed() >= qint64(C_STOP_WAIT_MSECS))
            break;
    }
    // The worker may have released between the last try and the look that ended the loop, so there
    // is one more try without waiting.
    handedOver = handedOver || m_StopHandOver.tryAcquire();
    if (!handedOver && m_DelayedArchiverThread.QThread::isRunning())
        QV_LOG_WARNING << "delayed archiver did not hand over within" << C_STOP_WAIT_MSECS << "msecs ...";
    // Runs after a hand-over and without one. The hand-over, this call and the wait below each get
    // their own 1000 ms; terminateThread is the last resort, for a thread that outlasts them all.
    m_DelayedArchiverThread.exitThread(0, C_STOP_WAIT_MSECS, true);
    if (!m_DelayedArchiverThread.wait(C_STOP_WAIT_MSECS))
        m_DelayedArchiverThread.terminateThread(-1, true);
    // Ended without having handed over: a job it was cut off in waits for the next run.
    if (!handedOver && !m_DelayedArchiverThread.QThread::isRunning())
        m_DelayedArchiver.requeueCutOffJob();
    // Back in this thread without having handed over: the worker lets go of what it holds here.
    if (!handedOver && m_DelayedArchiver.thread() == QThread::currentThread())
        m_DelayedArchiver.stopProcessing();
}

void CArchiveThreadManagement::stopFSArchiver()
{
    if (!m_FSArchiverThread.isRunning() && !m_FSArchiverThread.isStartingUp())
        return;
    if (QThread::currentThread() == &m_FSArchiverThread) {
        // Called from the normal thread itself, the stop can only be requested: waiting here would
        // be waiting for its own end.
        m_FSArchiverThread.requestStop();
        return;
    }
    QV_LOG_DEBUG << "stopping archiver ...";
    m_FSArchiverThread.requestStop();
    // No hand-over is awaited here: the thread first gets time to end by itself after the request.
    // One that does so skips the whole block, and with it the requeueing, since no job was cut
    // off.
    if (!m_FSArchiverThread.wait(C_STOP_WAIT_MSECS)) {
        m_FSArchiverThread.exitThread(0, C_STOP_WAIT_MSECS, true);
        if (!m_FSArchiverThread.wait(C_STOP_WAIT_MSECS))
            m_FSArchiverThread.terminateThread(-1, true);
        // Ended by force: a job it was cut off in waits for the next run.
        if (!m_FSArchiverThread.QThread::isRunning())
            m_FSArchiver.requeueCutOffJob();
    }
}

bool CArchiveThreadManagement::shutDown()
{
    // Set before the stops, so that the end of a thread triggers no restart and start requests
    // from other threads are refused. It holds until startUp clears it.
    m_ShuttingDown.storeRelease(1);
    // When called from another thread the timer is left alone; should it fire later, the restart
    // it queues sees the mark and does nothing.
    if (m_RestartTimerID != 0 && QThread::currentThread() == thread()) {
        killTimer(m_RestartTimerID);
        m_RestartTimerID = 0;
    }
    stopDelayedArchiver();
    stopFSArchiver();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Consumers: both workers produce the same signals.

#define QV_REGISTER_ON_BOTH(operation, type, mixinOperation)                                                 \
    bool CArchiveThreadManagement::operation(type *consumer)                                                 \
    {                                                                                                        \
        QV_LOG_DEBUG;                                                                                        \
        if (!m_DelayedArchiver.mixinOperation(consumer))                                                     \
            return false;                                                                                    \
        return m_FSArchiver.mixinOperation(consumer);                                                        \
    }

// Each line makes one method that asks the delayed worker first and then the normal one;
// registerEventConsumer, for example, calls registerIEventConsumer on both. A refusal by the
// delayed worker ends the call, so true means that both accepted.
QV_REGISTER_ON_BOTH(registerEventConsumer, IEventConsumer, registerIEventConsumer)
QV_REGISTER_ON_BOTH(unregisterEventConsumer, IEventConsumer, unregisterIEventConsumer)
QV_REGISTER_ON_BOTH(
    registerGuiNotificationConsumer, IGuiNotificationConsumer, registerIGuiNotificationConsumer)
QV_REGISTER_ON_BOTH(
    unregisterGuiNotificationConsumer, IGuiNotificationConsumer, unregisterIGuiNotificationConsumer)
QV_REGISTER_ON_BOTH(registerScanJobConsumer, IScanJobConsumer, registerIScanJobConsumer)
QV_REGISTER_ON_BOTH(unregisterScanJobConsumer, IScanJobConsumer, unregisterIScanJobConsumer)
QV_REGISTER_ON_BOTH(registerHistoryEventConsumer, IHistoryEventConsumer, registerIHistoryEventConsumer)
QV_REGISTER_ON_BOTH(unregisterHistoryEventConsumer, IHistoryEventConsumer, unregisterIHistoryEventConsumer)

#undef QV_REGISTER_ON_BOTH
