#include "scanner/CScanJobWorkerThread.h"

#include "scanner/CScanJobWorker.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QAtomicInt>

namespace {

QAtomicInt s_ActiveRuns(0);
QAtomicInt s_PeakActiveRuns(0);

// Counts a run for as long as it lasts, also when it is left by an exception or a cancellation.
class CRunCount
{
public:
    CRunCount()
    {
        const int now = s_ActiveRuns.fetchAndAddOrdered(1) + 1;
        int peak = s_PeakActiveRuns.loadAcquire();
        while (now > peak && !s_PeakActiveRuns.testAndSetOrdered(peak, now))
            peak = s_PeakActiveRuns.loadAcquire();
    }
    ~CRunCount() { s_ActiveRuns.fetchAndSubOrdered(1); }
    CRunCount(const CRunCount &) = delete;
    CRunCount &operator=(const CRunCount &) = delete;
};

} // namespace

CScanJobWorkerThread::CScanJobWorkerThread(QObject *parent)
    : CBasicThread(false, parent, "CScanJobWorkerThread")
{
    QV_LOG_DEBUG;
}

CScanJobWorkerThread::~CScanJobWorkerThread()
{
    QV_LOG_DEBUG;
    // The run uses the worker, which its owner destroys after this object's members: stop it here
    // at the latest (cooperatively first, the base class only as the last resort).
    requestStop();
    if (QThread::isRunning() && !isCurrentThread())
        wait(2000);
}

void CScanJobWorkerThread::requestStop()
{
    const TThreadState current = state();
    if (current == eRunning || current == eStartingUp)
        setState(eFinished);
}

int CScanJobWorkerThread::activeRuns()
{
    return s_ActiveRuns.loadAcquire();
}

int CScanJobWorkerThread::peakActiveRuns()
{
    return s_PeakActiveRuns.loadAcquire();
}

int CScanJobWorkerThread::runMethod()
{
    QV_LOG_DEBUG << "entering runMethod() ...";
    {
        CRunCount count;
        if (CScanJobWorker *worker = qobject_cast<CScanJobWorker *>(getImpl()))
            qvExceptionGuard(__FUNCTION__, "startProcessing", "Unkown exception.", [worker] { worker->startProcessing(); });
        else
            QV_LOG_CRITICAL << "no scan worker to run";
    }
    QV_LOG_DEBUG << "leaving runMethod() ...";
    return 0;
}
