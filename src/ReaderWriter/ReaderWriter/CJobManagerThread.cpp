/*
 * Adds only a name and a flag to CBasicThread.
 */
#include "CJobManagerThread.h"

CJobManagerThread::CJobManagerThread(QObject *parent)
    : CBasicThread(true, parent, "CJobManagerThread")
{
}

CJobManagerThread::~CJobManagerThread() { }
