#pragma once

#include "threading/CBasicThread.h"

// The scanner's event-loop thread: the queue of scan jobs and its thread management live in it
// while the module runs.
class CScannerDeamonThread : public CBasicThread
{
    Q_OBJECT

public:
    explicit CScannerDeamonThread(QObject *parent = nullptr);
    ~CScannerDeamonThread() override;
};
