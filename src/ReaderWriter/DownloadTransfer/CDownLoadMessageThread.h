#pragma once

#include "threading/CBasicThread.h"

// The event-loop thread of the download message listener.
class CDownLoadMessageThread : public CBasicThread
{
    Q_OBJECT

public:
    explicit CDownLoadMessageThread(QObject *parent = nullptr);
    ~CDownLoadMessageThread() override;
};
