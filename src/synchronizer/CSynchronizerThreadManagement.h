#pragma once

#include "synchronizer/CFSSynchronizerThread.h"

#include <QAtomicInt>
#include <QObject>

#include <functional>
#include <memory>

class CFSJobSynchronizer;
class CSynchronizer;
class IDelayedFileEventInfoConsumer;
class IEventConsumer;
class IGuiNotificationConsumer;
class IHistoryEventConsumer;
class IScanJobConsumer;
class QTimerEvent;

// Owns the job synchroniser and its one-shot thread: between startUp() and shutDown() it starts
// the thread when an event is queued, starts it again when a run ends while events are still
// waiting, and stops it at shut-down. Before the first startUp() no run starts.
// Lives in the queue's thread; a start requested from another thread is handed over as a queued
// call, so there is never more than one run.
class CSynchronizerThreadManagement : public QObject
{
    Q_OBJECT

public:
    // Makes the worker object; the management moves it into the worker thread for each run.
    typedef std::function<std::unique_ptr<CFSJobSynchronizer>(QObject *parent, CSynchronizer *synchronizer)>
        TWorkerFactory;

    static constexpr unsigned long C_STOP_WAIT_MSECS = 1000;
    static constexpr int C_RESTART_TIMER_MSECS = 1000;

    // `factory` null: the job synchroniser of the program.
    CSynchronizerThreadManagement(
        CSynchronizer *synchronizer, const TWorkerFactory &factory = TWorkerFactory());
    ~CSynchronizerThreadManagement() override;

    bool startUp();
    bool shutDown();
    // Starts a run of the worker; true when one runs already (it takes the new event at its next
    // fetch) or was started; false when the start was refused.
    bool startFSSynchronizer();
    void stopFSSynchronizer();

    bool registerEventConsumer(IEventConsumer *consumer);
    bool unregisterEventConsumer(IEventConsumer *consumer);
    bool registerHistoryEventConsumer(IHistoryEventConsumer *consumer);
    bool unregisterHistoryEventConsumer(IHistoryEventConsumer *consumer);
    bool registerGuiNotificationConsumer(IGuiNotificationConsumer *consumer);
    bool unregisterGuiNotificationConsumer(IGuiNotificationConsumer *consumer);
    bool registerScanJobConsumer(IScanJobConsumer *consumer);
    bool unregisterScanJobConsumer(IScanJobConsumer *consumer);
    bool registerDelayedFileEventInfoConsumer(IDelayedFileEventInfoConsumer *consumer);
    bool unregisterDelayedFileEventInfoConsumer(IDelayedFileEventInfoConsumer *consumer);

    CFSJobSynchronizer &worker() { return *m_JobSynchronizer; }
    CFSSynchronizerThread &workerThread() { return m_Thread; }
    bool isShuttingDown() const { return m_ShuttingDown.loadAcquire() != 0; }

public slots:
    void onFSSynchronizerThreadStarted();
    void onFSSynchronizerThreadFinished();
    void onFSSynchronizerThreadTerminated();
    void timerEvent(QTimerEvent *event) override;

private:
    bool internalStartFSSynchronizer();
    // Starts the next run once the ended run's own end handling is through; with
    // `timerOnFailure`, a refused or skipped start is tried again after C_RESTART_TIMER_MSECS
    // while jobs wait.
    void restartLater(bool timerOnFailure);
    bool jobsLeft() const;

    CSynchronizer *m_Synchronizer;
    std::unique_ptr<CFSJobSynchronizer> m_JobSynchronizer;
    CFSSynchronizerThread m_Thread;
    QAtomicInt m_ShuttingDown;
    int m_RestartTimerID;
    bool m_Connected;
};
