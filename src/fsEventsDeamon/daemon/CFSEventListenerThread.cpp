/*
 * Runs listen() as the body of a thread and returns its result as the thread's own.
 */
#include "CFSEventListenerThread.h"

#include "CFSEventListener.h"
#include "threading/LogMessageTemplate.h"

CFSEventListenerThread::CFSEventListenerThread(QObject *parent)
    : CBasicThread(false, parent, "CFSEventListenerThread")
{
    QV_LOG_DEBUG << "CFSEventListenerThread";
}

CFSEventListenerThread::~CFSEventListenerThread()
{
    QV_LOG_DEBUG << "~CFSEventListenerThread";
    // The body uses the worker; it must have ended before this object goes.
    if (QThread::isRunning())
        QThread::wait();
}

int CFSEventListenerThread::runMethod()
{
    QV_LOG_DEBUG << "entering runMethod() ...";
    // Stays 1, as from a listener that cannot work, when the worker is missing or of another
    // class.
    int result = 1;
    if (auto *listener = qobject_cast<CFSEventListener *>(getImpl()))
        result = listener->listen();
    QV_LOG_DEBUG << "leaving runMethod() ..." << result;
    return result;
}
