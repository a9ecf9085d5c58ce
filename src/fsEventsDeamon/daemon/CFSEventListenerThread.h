#pragma once

#include "threading/CBasicThread.h"

// The thread of the daemon's kernel event listener: a one-shot thread whose body is the
// listener's listen().
class CFSEventListenerThread : public CBasicThread
{
    Q_OBJECT

public:
    explicit CFSEventListenerThread(QObject *parent = nullptr);
    ~CFSEventListenerThread() override;

protected:
    int runMethod() override;
};
