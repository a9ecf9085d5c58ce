/*
 * Only fixes the base-class arguments; the thread's behaviour comes from CBasicThread.
 */
#include "CDownLoadMessageThread.h"

CDownLoadMessageThread::CDownLoadMessageThread(QObject *parent)
    : CBasicThread(true, parent, "CDownLoadMessageThread")
{
}

CDownLoadMessageThread::~CDownLoadMessageThread() { }
