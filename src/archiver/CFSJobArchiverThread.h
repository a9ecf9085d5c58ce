#pragma once

#include "threading/CBasicThread.h"

// The normal job worker's one-shot thread: each start runs one pass of the worker's loop.
class CFSJobArchiverThread : public CBasicThread
{
    Q_OBJECT

public:
    explicit CFSJobArchiverThread(QObject *parent = nullptr);
    ~CFSJobArchiverThread() override;

    // Marks the thread as stopping without ending it yet: the worker leaves its loop at the
    // next job (and a long copy at its next block), then the thread ends by itself.
    void requestStop();

protected:
    int runMethod() override;
};
