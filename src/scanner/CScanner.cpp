#include "scanner/CScanner.h"

#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "jobs/CFileSystemScanJob.h"
#include "threading/LogMessageTemplate.h"

#include <QMutexLocker>
#include <QThread>

namespace {

quint32 scannerModule()
{
    return quint32(IStatusInfoProducer::moduleToInt(CModuleTypes::eScanner));
}

} // namespace

CScanner::CScanner(TWorkerMode mode, const CScanThreadManagement::TWorkerFactory &factory)
    : QObject(nullptr)
{
    registerInterfacePayloadMetaTypes();
    if (mode == eWithWorkers)
        m_ScanThreadManagement.reset(new CScanThreadManagement(this, factory));
    initialize();
}

CScanner::~CScanner()
{
    // The worker takes jobs from the queue until its thread has ended: stop it first.
    if (m_ScanThreadManagement) {
        m_ScanThreadManagement->shutDown();
        m_ScanThreadManagement.reset();
    }
    finalize();
}

void CScanner::initialize()
{
    QV_LOG_DEBUG << QThread::currentThread();
}

void CScanner::finalize()
{
    QV_LOG_DEBUG;
    QList<CFileSystemScanJob *> jobs;
    {
        QMutexLocker locker(&m_ScanJobsMutex);
        jobs.swap(m_ScanJobs);
    }
    for (CFileSystemScanJob *job : jobs)
        IGuardedEmit::deleteEvent(job);
}

QObject *CScanner::getIScanJobConsumer() const
{
    return const_cast<CScanner *>(this);
}

QObject *CScanner::getIStatusInfoProducer() const
{
    return const_cast<CScanner *>(this);
}

// ---------------------------------------------------------------------------------------------
// Module state

void CScanner::startUp()
{
    emit startingUp(scannerModule(), 0);
    QV_LOG_DEBUG << "scanner startingUp ...";
    bool ok = true;
    if (m_ScanThreadManagement)
        ok = m_ScanThreadManagement->startUp();
    if (ok)
        emit started(scannerModule(), 0);
    // Jobs that arrived before the module ran are worked now.
    if (scanJobsExists())
        startScanner();
}

void CScanner::shutDown()
{
    emit shuttingDown(scannerModule(), 0);
    QV_LOG_DEBUG << "scanner shuttingDown ...";
    if (m_ScanThreadManagement)
        m_ScanThreadManagement->shutDown();
    emit shutDown(scannerModule(), 0);
}

// ---------------------------------------------------------------------------------------------
// The queue

void CScanner::onNewFileSystemScanJob(CFileSystemScanJob *job)
{
    QV_LOG_DEBUG;
    if (job && isSpaceExcluded(job->getSpaceID())) {
        QV_LOG_WARNING << "ignoring scanJob for deactivated space with id" << job->getSpaceID();
        IGuardedEmit::deleteEvent(job);
        return;
    }
    insertNewScanJob(job);
}

void CScanner::insertNewScanJob(CFileSystemScanJob *job)
{
    if (!job) {
        QV_LOG_CRITICAL << "invalid job pointer";
        return;
    }
    bool queued = false;
    {
        QMutexLocker locker(&m_ScanJobsMutex);
        bool duplicate = false;
        for (const CFileSystemScanJob *queuedJob : qAsConst(m_ScanJobs)) {
            if (*queuedJob == *job) {
                duplicate = true;
                break;
            }
        }
        if (duplicate) {
            QV_LOG_WARNING << "skipping scanJob ...";
        } else {
            m_ScanJobs.append(job);
            queued = true;
        }
    }
    if (!queued) {
        IGuardedEmit::deleteEvent(job);
        // The queued twin waits for a run: one whose start was refused (the previous run still
        // ending) would otherwise wait for a job of another kind, while every periodic scan of its
        // space is a twin and dropped here.
        startScanner();
        return;
    }
    // Started outside the queue's lock: the worker's first act is to take that lock.
    startScanner();
}

void CScanner::startScanner()
{
    if (m_ScanThreadManagement)
        m_ScanThreadManagement->startScanner();
}

bool CScanner::getNextScanJob(CFileSystemScanJob **job)
{
    if (!job)
        return false;
    *job = nullptr;
    // Jobs of deactivated spaces met at the front are dropped on the way: the jobs of the other
    // spaces behind them are handed out in the same run instead of waiting for a restart.
    QList<CFileSystemScanJob *> dropped;
    {
        QMutexLocker locker(&m_ScanJobsMutex);
        while (!m_ScanJobs.isEmpty()) {
            CFileSystemScanJob *front = m_ScanJobs.takeFirst();
            if (isSpaceExcluded(front->getSpaceID())) {
                dropped.append(front);
                continue;
            }
            *job = front;
            break;
        }
    }
    for (CFileSystemScanJob *droppedJob : qAsConst(dropped)) {
        QV_LOG_WARNING << "ignoring scanJob for deactivated space with id" << droppedJob->getSpaceID();
        IGuardedEmit::deleteEvent(droppedJob);
    }
    return *job != nullptr;
}

quint32 CScanner::getScanJobCount() const
{
    QMutexLocker locker(&m_ScanJobsMutex);
    return quint32(m_ScanJobs.size());
}

bool CScanner::scanJobsExists() const
{
    QMutexLocker locker(&m_ScanJobsMutex);
    return !m_ScanJobs.isEmpty();
}

// ---------------------------------------------------------------------------------------------
// Spaces

bool CScanner::isSpaceExcluded(quint32 spaceID) const
{
    QMutexLocker locker(&m_ExcludedSpacesMutex);
    return m_ExcludedSpaces.contains(spaceID);
}

void CScanner::activateSpace(quint32 spaceID)
{
    QV_LOG_DEBUG << "activating scanner for space" << spaceID;
    QMutexLocker locker(&m_ExcludedSpacesMutex);
    m_ExcludedSpaces.remove(spaceID);
}

void CScanner::deactivateSpace(quint32 spaceID)
{
    QV_LOG_DEBUG << "deactivating scanner for space" << spaceID;
    QMutexLocker locker(&m_ExcludedSpacesMutex);
    m_ExcludedSpaces.insert(spaceID);
}

// ---------------------------------------------------------------------------------------------
// Status and consumers

void CScanner::emitBusy(quint32 spaceID)
{
    emit busy(scannerModule(), spaceID);
}

void CScanner::emitReady(quint32 spaceID)
{
    emit ready(scannerModule(), spaceID);
}

void CScanner::reportSpaceRootRefused(quint32 spaceID)
{
    // The supervisor's number for a space's root folder: its abort shows the space as broken.
    const quint32 cRootFolder = 4096;
    emit abort(cRootFolder, spaceID);
}

bool CScanner::registerArchiveJobConsumer(IArchiveJobConsumer *consumer)
{
    QV_LOG_DEBUG;
    return m_ScanThreadManagement && m_ScanThreadManagement->registerArchiveJobConsumer(consumer);
}

bool CScanner::unregisterArchiveJobConsumer(IArchiveJobConsumer *consumer)
{
    QV_LOG_DEBUG;
    return m_ScanThreadManagement && m_ScanThreadManagement->unregisterArchiveJobConsumer(consumer);
}
