#pragma once

#include "threading/CBasicThread.h"

// The one-shot thread in which the archive manager runs one archive job: its run calls the
// worker's startProcessing once and ends.
class CArchiveCacheWorkerThread : public CBasicThread
{
    Q_OBJECT

public:
    explicit CArchiveCacheWorkerThread(QObject *parent = nullptr);
    ~CArchiveCacheWorkerThread() override;

    // Whether a run is under way: starting, running, or asked to stop but not yet out of the job.
    bool isBusy() const;
    // Asks a run to end. The jobs look between two rows, folders or files, so a file or a row
    // being written is finished first; nothing is cut off in the middle.
    void requestStop();

protected:
    int runMethod() override;
};
