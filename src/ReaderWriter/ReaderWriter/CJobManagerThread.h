#pragma once

#include "threading/CBasicThread.h"

// The event-loop thread of the job manager.
class CJobManagerThread : public CBasicThread
{
    Q_OBJECT

public:
    explicit CJobManagerThread(QObject *parent = nullptr);
    ~CJobManagerThread() override;
};
