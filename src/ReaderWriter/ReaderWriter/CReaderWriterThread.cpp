/*
 * Passes a flag, its parent and its name to CBasicThread.
 */
#include "CReaderWriterThread.h"

CReaderWriterThread::CReaderWriterThread(QObject *parent)
    : CBasicThread(true, parent, "CReaderWriterThread")
{
}

CReaderWriterThread::~CReaderWriterThread() { }
