#pragma once

#include "threading/CBasicThread.h"

// The job synchroniser's one-shot thread: each start runs the worker's job loop
// (CFSJobSynchronizer::startProcessing) once, until the queue is empty or the thread stops.
class CFSSynchronizerThread : public CBasicThread
{
    Q_OBJECT

public:
    explicit CFSSynchronizerThread(QObject *parent = nullptr);
    ~CFSSynchronizerThread() override;

    // Marks the thread as stopping: CBasicThread::selfRunning() is false inside the run from now
    // on, and the job loop leaves at its next check.
    void requestStop();

protected:
    int runMethod() override;
};
