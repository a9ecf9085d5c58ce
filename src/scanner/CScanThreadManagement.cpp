#include "scanner/CScanThreadManagement.h"

#include "scanner/CScanJobWorker.h"
#include "scanner/CScanner.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QCoreApplication>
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

CScanThreadManagement::CScanThreadManagement(CScanner *scanner, const TWorkerFactory &factory)
    : QObject(scanner)
    , m_Scanner(scanner)
    , m_Worker(factory ? factory(this, scanner) : std::make_unique<CScanJobWorker>(this, scanner))
    , m_WorkerThread(this)
    , m_ShuttingDown(0)
    , m_RestartTimerID(0)
    , m_Connected(false)
{
    if (!m_Worker)
        qvThrowAssert("m_Worker", __FILE__, __LINE__);
}

CScanThreadManagement::~CScanThreadManagement()
{
    m_ShuttingDown.storeRelease(1);
    if (QThread::currentThread() == thread() && m_RestartTimerID != 0)
        killTimer(m_RestartTimerID);
    m_RestartTimerID = 0;
    stopScanner();
}

bool CScanThreadManagement::startUp()
{
    // The module may be started again after a stop: restarts are allowed again, and the
    // connections are made only once.
    m_ShuttingDown.storeRelease(0);
    if (m_Connected)
        return true;
    checkConnection(connect(
        &m_WorkerThread, &CBasicThread::threadStarted, this, &CScanThreadManagement::onScannerThreadStarted));
    checkConnection(connect(&m_WorkerThread, &CBasicThread::threadFinished, this,
        &CScanThreadManagement::onScannerThreadFinished));
    checkConnection(connect(&m_WorkerThread, &CBasicThread::threadTerminated, this,
        &CScanThreadManagement::onScannerThreadTerminated));
    checkConnection(
        connect(m_Worker.get(), &CScanJobWorker::jobFinished, this, &CScanThreadManagement::jobFinished));
    m_Connected = true;
    return true;
}

bool CScanThreadManagement::shutDown()
{
    m_ShuttingDown.storeRelease(1);
    // Also called from the facade's thread before the module thread ends; the timer belongs to
    // this object's thread (a timer left behind only finds the shut-down flag).
    if (QThread::currentThread() == thread() && m_RestartTimerID != 0) {
        killTimer(m_RestartTimerID);
        m_RestartTimerID = 0;
    }
    // A scan in progress is asked to stop: nothing of the module works on after the module has
    // stopped.
    stopScanner();
    return true;
}

bool CScanThreadManagement::isWorking() const
{
    return m_WorkerThread.isRunning() || m_WorkerThread.isStartingUp() || m_WorkerThread.QThread::isRunning();
}

// ---------------------------------------------------------------------------------------------
// Starting

bool CScanThreadManagement::startScanner()
{
    if (m_WorkerThread.isRunning() || m_WorkerThread.isStartingUp() || m_ShuttingDown.loadAcquire())
        return false;
    if (QThread::currentThread() != thread()) {
        // Every start is made in this object's thread, one after the other: two callers can never
        // start two runs. The worker itself (a job put back) never waits here for this thread.
        QMetaObject::invokeMethod(
            this, [this] { internalStartScanner(); }, Qt::QueuedConnection);
        return false;
    }
    return internalStartScanner();
}

bool CScanThreadManagement::internalStartScanner()
{
    if (m_WorkerThread.isRunning() || m_WorkerThread.isStartingUp() || m_ShuttingDown.loadAcquire()
        || !m_Connected)
        return false;
    m_WorkerThread.settlePreviousRun(C_STOP_WAIT_MSECS);
    if (m_WorkerThread.isRunning() || m_WorkerThread.isStartingUp() || m_ShuttingDown.loadAcquire())
        return false;
    if (m_WorkerThread.QThread::isRunning())
        return false;
    QV_LOG_DEBUG << "starting scanner ...";
    // A stop asked of the previous run does not carry over into this one.
    m_Worker->clearStop();
    // An object with a parent cannot change threads.
    m_Worker->setParent(nullptr);
    return m_WorkerThread.startThread(m_Worker.get(), QThread::InheritPriority);
}

// ---------------------------------------------------------------------------------------------
// Restarting

void CScanThreadManagement::restartLater(bool timerOnFailure)
{
    // The thread marks itself finished in its own end handling, queued behind the signal that
    // brought us here; the restart follows it.
    QMetaObject::invokeMethod(
        this,
        [this, timerOnFailure]() {
            if (m_ShuttingDown.loadAcquire() || !m_Scanner || !m_Scanner->scanJobsExists())
                return;
            const bool restarted = internalStartScanner();
            if (!restarted && timerOnFailure && m_RestartTimerID == 0 && !m_WorkerThread.isRunning()
                && !m_WorkerThread.isStartingUp())
                m_RestartTimerID = startTimer(C_RESTART_TIMER_MSECS);
        },
        Qt::QueuedConnection);
}

void CScanThreadManagement::onScannerThreadStarted()
{
    QV_LOG_DEBUG << "scanner started.";
}

void CScanThreadManagement::onScannerThreadFinished()
{
    QV_LOG_DEBUG << "scanner finished.";
    if (m_ShuttingDown.loadAcquire() || !m_Scanner || !m_Scanner->scanJobsExists())
        return;
    QV_LOG_WARNING << "restarting, unprocessed jobs in queue ...";
    restartLater(true);
}

void CScanThreadManagement::onScannerThreadTerminated()
{
    QV_LOG_DEBUG << "scanner terminated.";
    if (m_ShuttingDown.loadAcquire() || !m_Scanner || !m_Scanner->scanJobsExists())
        return;
    QV_LOG_WARNING << "restarting, unprocessed jobs in queue ...";
    restartLater(false);
}

void CScanThreadManagement::timerEvent(QTimerEvent *event)
{
    if (!event || m_RestartTimerID == 0 || event->timerId() != m_RestartTimerID)
        return;
    killTimer(m_RestartTimerID);
    m_RestartTimerID = 0;
    if (m_Scanner && m_Scanner->scanJobsExists())
        internalStartScanner();
}

// ---------------------------------------------------------------------------------------------
// Stopping

void CScanThreadManagement::stopScanner()
{
    if (!m_WorkerThread.QThread::isRunning() && !m_WorkerThread.isRunning() && !m_WorkerThread.isStartingUp())
        return;
    m_Worker->requestStop();
    if (QThread::currentThread() == &m_WorkerThread) {
        // The run cannot wait for its own end; it leaves its loop at its next check.
        m_WorkerThread.requestStop();
        return;
    }
    QV_LOG_DEBUG << "stopping scanner ...";
    // The worker polls its thread's state between jobs and inside its long loops, so the run ends
    // by itself; termination stays the last resort for a run that is stuck in a system call.
    m_WorkerThread.requestStop();
    if (m_WorkerThread.wait(2 * C_STOP_WAIT_MSECS))
        return;
    QV_LOG_WARNING << "scan worker did not stop within" << 2 * C_STOP_WAIT_MSECS << "msecs ...";
    m_WorkerThread.terminateThread(-1, true);
}

// ---------------------------------------------------------------------------------------------
// Consumers of the worker's archive jobs

bool CScanThreadManagement::registerArchiveJobConsumer(IArchiveJobConsumer *consumer)
{
    QV_LOG_DEBUG;
    return m_Worker->registerIArchiveJobConsumer(consumer);
}

bool CScanThreadManagement::unregisterArchiveJobConsumer(IArchiveJobConsumer *consumer)
{
    QV_LOG_DEBUG;
    return m_Worker->unregisterIArchiveJobConsumer(consumer);
}
