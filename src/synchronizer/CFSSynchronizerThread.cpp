/*
 * Runs the worker's job loop in a thread of its own; a stop only changes the thread's state, so
 * the destructor also waits, for a bounded time, for the run to leave.
 */
#include "synchronizer/CFSSynchronizerThread.h"

#include "synchronizer/CFSJobSynchronizer.h"
#include "threading/LogMessageTemplate.h"

CFSSynchronizerThread::CFSSynchronizerThread(QObject *parent)
    : CBasicThread(false, parent, "CFSSynchronizerThread")
{
}

CFSSynchronizerThread::~CFSSynchronizerThread()
{
    requestStop();
    // A thread cannot wait for its own end.
    if (QThread::isRunning() && !isCurrentThread())
        wait(2000);
}

void CFSSynchronizerThread::requestStop()
{
    // Any other state is left as it is, so a repeated stop changes nothing.
    const TThreadState current = state();
    if (current == eRunning || current == eStartingUp)
        setState(eFinished);
}

int CFSSynchronizerThread::runMethod()
{
    QV_LOG_DEBUG << "entering runMethod() ...";
    if (CFSJobSynchronizer *worker = qobject_cast<CFSJobSynchronizer *>(getImpl()))
        worker->startProcessing();
    QV_LOG_DEBUG << "leaving runMethod() ...";
    return 0;
}
