/*
 * Runs one pass of the job worker's loop per thread start; a stop request only changes the
 * thread's state, which the pass has to notice itself.
 */
#include "archiver/CFSJobArchiverThread.h"

#include "archiver/CFSJobArchiver.h"
#include "threading/LogMessageTemplate.h"

CFSJobArchiverThread::CFSJobArchiverThread(QObject *parent)
    : CBasicThread(false, parent, "CFSJobArchiverThread")
{
    QV_LOG_DEBUG;
}

CFSJobArchiverThread::~CFSJobArchiverThread()
{
    QV_LOG_DEBUG;
}

void CFSJobArchiverThread::requestStop()
{
    const TThreadState current = state();
    // In any other state the request changes nothing.
    if (current == eRunning || current == eStartingUp)
        setState(eFinished);
}

int CFSJobArchiverThread::runMethod()
{
    QV_LOG_DEBUG << "entering runMethod() ...";
    // The cast gives null when the implementation object is missing or of another type: the pass
    // is skipped, and the exit code is still 0.
    if (CFSJobArchiver *worker = qobject_cast<CFSJobArchiver *>(getImpl()))
        worker->startProcessing();
    QV_LOG_DEBUG << "leaving runMethod() ...";
    return 0;
}
