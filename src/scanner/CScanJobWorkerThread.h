#pragma once

#include "threading/CBasicThread.h"

// The scan worker's one-shot thread: each start runs the worker's job loop (its startProcessing())
// once, until the queue is empty or the thread is told to stop.
//
// Stopping is cooperative: requestStop() marks the thread as no longer running, and the worker
// polls CBasicThread::selfRunning() between jobs and inside its long loops (listing, hashing,
// comparing), so the run ends on its own and nobody has to terminate it.
class CScanJobWorkerThread : public CBasicThread
{
    Q_OBJECT

public:
    explicit CScanJobWorkerThread(QObject *parent = nullptr);
    ~CScanJobWorkerThread() override;

    // Marks the thread as stopping without ending it yet: from now on CBasicThread::selfRunning()
    // is false inside the run, and the worker leaves its loop at its next check.
    void requestStop();

    // Number of runs of any scan worker thread in progress in the program, and the most ever seen
    // at once (diagnostics: there is never more than one scan at a time).
    static int activeRuns();
    static int peakActiveRuns();

protected:
    int runMethod() override;
};
