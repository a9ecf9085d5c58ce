#pragma once

#include "threading/CBasicThread.h"

// Event-loop thread for a zipper that lives in the background.
class CZipperThread : public CBasicThread
{
    Q_OBJECT

public:
    explicit CZipperThread(QObject *parent = nullptr);
    ~CZipperThread() override;
};

// One-shot thread: runs processZipJobs() of the zipper it was started with.
class CZipWorkerThread : public CBasicThread
{
    Q_OBJECT

public:
    explicit CZipWorkerThread(QObject *parent = nullptr);
    ~CZipWorkerThread() override;

protected:
    int runMethod() override;
};
