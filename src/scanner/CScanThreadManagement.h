#pragma once

#include "scanner/CScanJobWorkerThread.h"

#include <QAtomicInt>
#include <QObject>

#include <functional>
#include <memory>

class CScanJobWorker;
class CScanner;
class IArchiveJobConsumer;
class QTimerEvent;

// Owns the scan worker and its one-shot thread: starts the thread when a job is queued, starts it
// again when a run ends while jobs are still waiting, and stops it at shut-down. Lives in the
// scanner's thread; every start is made there (a request from another thread is passed over as a
// queued call), so there is never more than one run, and every stop ends within bounded waits
// without terminating a worker that is still working: the worker is asked to stop and leaves its
// loops at its next check.
class CScanThreadManagement : public QObject
{
    Q_OBJECT

public:
    // Makes the worker object; the management moves it into the worker thread for each run.
    typedef std::function<std::unique_ptr<CScanJobWorker>(QObject *parent, CScanner *scanner)> TWorkerFactory;

    // How long a stop waits for a run to leave its loops, and the delay of the one retry when a
    // restart after a run found the thread still ending.
    static constexpr unsigned long C_STOP_WAIT_MSECS = 1000;
    static constexpr int C_RESTART_TIMER_MSECS = 1000;

    // `factory` null: the scan worker of the program.
    CScanThreadManagement(CScanner *scanner, const TWorkerFactory &factory = TWorkerFactory());
    ~CScanThreadManagement() override;

    // Makes the connections between the thread, the worker and this object (once); allows
    // restarts again after a shut-down; true.
    bool startUp();
    // Blocks every further start and stops a run in progress; true.
    bool shutDown();
    // Starts a run of the worker; false when one runs or is starting (it takes the new job at its
    // next fetch), when shutting down, or when the start was handed to this object's thread.
    bool startScanner();
    // Asks a run in progress to stop and waits for it (bounded).
    void stopScanner();

    bool registerArchiveJobConsumer(IArchiveJobConsumer *consumer);
    bool unregisterArchiveJobConsumer(IArchiveJobConsumer *consumer);

    CScanJobWorker &worker() { return *m_Worker; }
    CScanJobWorkerThread &workerThread() { return m_WorkerThread; }
    bool isShuttingDown() const { return m_ShuttingDown.loadAcquire() != 0; }
    // Whether a run is in progress (starting, running, or its platform thread still ending).
    bool isWorking() const;

signals:
    // Relay of the worker's signal of the same name.
    void jobFinished(quint32 spaceID);

public slots:
    void onScannerThreadStarted();
    void onScannerThreadFinished();
    void onScannerThreadTerminated();
    void timerEvent(QTimerEvent *event) override;

private:
    bool internalStartScanner();
    // Restarts the worker after a run ended, once the thread's own end handling has run.
    void restartLater(bool timerOnFailure);

    CScanner *m_Scanner;
    std::unique_ptr<CScanJobWorker> m_Worker;
    CScanJobWorkerThread m_WorkerThread;
    // Read by start requests from any thread.
    QAtomicInt m_ShuttingDown;
    int m_RestartTimerID;
    bool m_Connected;
};
