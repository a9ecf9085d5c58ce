#pragma once

#include "archiver/CDelayedArchiverThread.h"
#include "archiver/CFSJobArchiver.h"
#include "archiver/CFSJobArchiverThread.h"

#include <QAtomicInt>
#include <QObject>
#include <QSemaphore>

class CArchiver;
class IEventConsumer;
class IGuiNotificationConsumer;
class IHistoryEventConsumer;
class IScanJobConsumer;
class QTimerEvent;

// Owns the archiver's two job workers and their threads: starts a thread when there is work,
// restarts one that ended while its queue still holds jobs, relays the archiver's requests to the
// delayed worker and stops both at shut-down. Lives in the archiver's thread; every start is made
// there (a request from another thread is passed over as a queued call with a bounded wait), and
// every stop ends within bounded waits.
class CArchiveThreadManagement : public QObject
{
    Q_OBJECT

public:
    // How long a caller in another thread waits for a start made in this object's thread, and how
    // long a stop waits for the worker to hand over and for the thread to end (each step).
    static constexpr unsigned long C_START_WAIT_MSECS = 1000;
    static constexpr unsigned long C_STOP_WAIT_MSECS = 1000;
    static constexpr int C_RESTART_TIMER_MSECS = 1000;

    explicit CArchiveThreadManagement(CArchiver *archiver);
    ~CArchiveThreadManagement() override;

    // Makes the connections between the threads, the workers and this object; true.
    bool startUp();
    // Starts the normal worker's thread; false when it runs (the running worker takes the new job
    // at its next fetch) or could not be started.
    bool startFSArchiver();
    // Starts the delayed worker's thread, or asks the running delayed worker for another run
    // (then false).
    bool startDelayedArchiver();
    void stopFSArchiver();
    void stopDelayedArchiver();
    // Blocks every restart and stops both threads; true.
    bool shutDown();

    bool registerEventConsumer(IEventConsumer *consumer);
    bool unregisterEventConsumer(IEventConsumer *consumer);
    bool registerGuiNotificationConsumer(IGuiNotificationConsumer *consumer);
    bool unregisterGuiNotificationConsumer(IGuiNotificationConsumer *consumer);
    bool registerScanJobConsumer(IScanJobConsumer *consumer);
    bool unregisterScanJobConsumer(IScanJobConsumer *consumer);
    bool registerHistoryEventConsumer(IHistoryEventConsumer *consumer);
    bool unregisterHistoryEventConsumer(IHistoryEventConsumer *consumer);

    CFSJobArchiver &delayedArchiver() { return m_DelayedArchiver; }
    CFSJobArchiver &fsArchiver() { return m_FSArchiver; }
    CDelayedArchiverThread &delayedArchiverThread() { return m_DelayedArchiverThread; }
    CFSJobArchiverThread &fsArchiverThread() { return m_FSArchiverThread; }
    bool isShuttingDown() const { return m_ShuttingDown.loadAcquire() != 0; }

signals:
    void doStartDelayedProcessing();
    void doStopDelayedProcessing();

public slots:
    void onFSArchiverThreadStarted();
    void onFSArchiverThreadFinished();
    void onFSArchiverThreadTerminated();
    void onDelayedArchiverThreadStarted();
    void onDelayedArchiverThreadFinished();
    void onDelayedArchiverThreadTerminated();
    void timerEvent(QTimerEvent *event) override;

private:
    bool internalStartFSArchiver();
    bool internalStartDelayedArchiver();
    // Runs `start` in this object's thread: at once when called there, else as a queued call
    // whose result is awaited for at most C_START_WAIT_MSECS (false when the wait ran out). A
    // worker thread asking does not wait: this thread may be waiting for that worker to end.
    bool startInOwnThread(bool (CArchiveThreadManagement::*start)());
    bool isWorkerThread(const QThread *thread) const;
    // Restarts a thread after it ended, once the thread's own end handling has run.
    void restartLater(bool delayed, bool timerOnFailure);

    CArchiver *m_Archiver;
    CFSJobArchiver m_DelayedArchiver;
    CFSJobArchiver m_FSArchiver;
    CDelayedArchiverThread m_DelayedArchiverThread;
    CFSJobArchiverThread m_FSArchiverThread;
    // Read by start requests from any thread.
    QAtomicInt m_ShuttingDown;
    int m_RestartTimerID;
    bool m_Connected;
    // Released by the delayed worker once it has handed over (finished its stop) in its thread.
    QSemaphore m_StopHandOver;
};
