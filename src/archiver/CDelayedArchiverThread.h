#pragma once

#include "threading/CBasicThread.h"

// The delayed job worker's event-loop thread.
class CDelayedArchiverThread : public CBasicThread
{
    Q_OBJECT

public:
    explicit CDelayedArchiverThread(QObject *parent = nullptr);
    ~CDelayedArchiverThread() override;

    // Marks the thread as stopping while its event loop still runs: a run of the worker in
    // progress leaves its loop at the next job, and queued calls (the worker's hand-over) are
    // still delivered until the loop is asked to end.
    void requestStop();
};
