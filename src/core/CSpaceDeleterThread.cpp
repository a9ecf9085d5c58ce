/*
 * Runs one space deletion in its own thread; runMethod casts the object the thread was started
 * with to CSpaceDeleter and calls it.
 */
#include "CSpaceDeleterThread.h"

#include "CSpaceDeleter.h"
#include "threading/LogMessageTemplate.h"

CSpaceDeleterThread::CSpaceDeleterThread()
    : CBasicThread(false, nullptr, "CSpaceDeleterThread")
{
}

CSpaceDeleterThread::~CSpaceDeleterThread() { }

int CSpaceDeleterThread::runMethod()
{
    QV_LOG_DEBUG;
    // With null or an object of another class the cast yields null, and the run ends without
    // deleting.
    if (CSpaceDeleter *deleter = qobject_cast<CSpaceDeleter *>(getImpl()))
        deleter->deleteSpace();
    return 0;
}
