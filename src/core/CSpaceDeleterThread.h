#pragma once

#include "threading/CBasicThread.h"

// One-shot thread of one space deletion: runs deleteSpace() of the CSpaceDeleter it was started
// with, once. No parent; the caller keeps it until threadFinished().
class CSpaceDeleterThread : public CBasicThread
{
    Q_OBJECT

public:
    CSpaceDeleterThread();
    ~CSpaceDeleterThread() override;

protected:
    int runMethod() override;
};
