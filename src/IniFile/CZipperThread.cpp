/*
 * Both threads differ in the flag passed to CBasicThread; the worker runs a zipper's queue once.
 */
#include "CZipperThread.h"

#include "CZipper.h"

CZipperThread::CZipperThread(QObject *parent)
    : CBasicThread(true, parent, "CZipperThread")
{
}

CZipperThread::~CZipperThread() { }

CZipWorkerThread::CZipWorkerThread(QObject *parent)
    : CBasicThread(false, parent, "CZipWorkerThread")
{
}

CZipWorkerThread::~CZipWorkerThread() { }

int CZipWorkerThread::runMethod()
{
    // The cast gives null for a missing object too.
    if (CZipper *zipper = qobject_cast<CZipper *>(getImpl()))
        zipper->processZipJobs();
    return 0;
}
