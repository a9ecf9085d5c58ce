#include "CArchiveCacheWorkerThread.h"

#include "CArchiveCacheWorker.h"

#include "threading/LogMessageTemplate.h"

CArchiveCacheWorkerThread::CArchiveCacheWorkerThread(QObject *parent)
    : CBasicThread("CArchiveCacheWorkerThread", false, parent)
{
}

CArchiveCacheWorkerThread::~CArchiveCacheWorkerThread()
{
    // The job uses the worker, which outlives this object only while the run lasts: it is let
    // finish its file or row rather than cut off.
    requestStop();
    QThread::wait();
}

bool CArchiveCacheWorkerThread::isBusy() const
{
    // Our state counts as well: it says running until the end of the run has been reported in
    // the owner's thread, and the platform's flag drops a moment before that report is queued.
    return QThread::isRunning() || isStartingUp() || isRunning() || isSuspended();
}

void CArchiveCacheWorkerThread::requestStop()
{
    // The jobs ask selfRunning() before each step; a run not yet begun does not begin.
    const TThreadState current = state();
    if (current == eStartingUp || current == eRunning || current == eSuspended)
        setState(eFinished);
}

int CArchiveCacheWorkerThread::runMethod()
{
    QV_LOG_DEBUG << "entering runMethod() ...";
    if (CArchiveCacheWorker *worker = qobject_cast<CArchiveCacheWorker *>(getImpl()))
        worker->startProcessing();
    else
        QV_LOG_CRITICAL << "no archive cache worker to run";
    QV_LOG_DEBUG << "leaving runMethod() ...";
    return 0;
}
