/*
 * Logs the creation and destruction of the thread object and lets a stop request move a starting
 * or running thread to eFinished, leaving other states alone.
 */
#include "archiver/CDelayedArchiverThread.h"

#include "threading/LogMessageTemplate.h"

CDelayedArchiverThread::CDelayedArchiverThread(QObject *parent)
    : CBasicThread(true, parent, "CDelayedArchiverThread")
{
    QV_LOG_DEBUG;
}

CDelayedArchiverThread::~CDelayedArchiverThread()
{
    QV_LOG_DEBUG;
}

void CDelayedArchiverThread::requestStop()
{
    const TThreadState current = state();
    if (current == eRunning || current == eStartingUp)
        setState(eFinished);
}
