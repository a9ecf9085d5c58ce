#include "CWatcherDeamonThread.h"

CWatcherDeamonThread::CWatcherDeamonThread(QObject *parent)
    : CBasicThread(true, parent, "CWatcherDeamonThread")
{
}

CWatcherDeamonThread::~CWatcherDeamonThread()
{
    // The base stops a thread still running; nothing of ours runs in it.
}
