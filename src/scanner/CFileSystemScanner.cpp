#include "CFileSystemScanner.h"

#include "QV2Interfaces/IArchiveJobConsumer.h"
#include "QV2Interfaces/IScanJobProducer.h"
#include "QV2Interfaces/IStatusInfoConsumer.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "scanner/CFileSystemScanJob.h"
#include "threading/LogMessageTemplate.h"

#include <QMutexLocker>

CFileSystemScanner::CFileSystemScanner()
    : QObject(nullptr)
    , m_Started(false)
{
    registerInterfacePayloadMetaTypes();
}

CFileSystemScanner::~CFileSystemScanner() { }

QObject *CFileSystemScanner::getIStatusInfoProducer() const
{
    return const_cast<CFileSystemScanner *>(this);
}
QObject *CFileSystemScanner::getIArchiveJobProducer() const
{
    return const_cast<CFileSystemScanner *>(this);
}
QObject *CFileSystemScanner::getIScanJobConsumer() const
{
    return const_cast<CFileSystemScanner *>(this);
}

bool CFileSystemScanner::registerStatusInfoConsumer(IStatusInfoConsumer *consumer)
{
    return registerIStatusInfoConsumer(consumer);
}

bool CFileSystemScanner::unregisterStatusInfoConsumer(IStatusInfoConsumer *consumer)
{
    return unregisterIStatusInfoConsumer(consumer);
}

IScanJobConsumer *CFileSystemScanner::getScanJobConsumer()
{
    return this;
}

bool CFileSystemScanner::registerArchiveJobConsumer(IArchiveJobConsumer *consumer)
{
    return registerIArchiveJobConsumer(consumer);
}

bool CFileSystemScanner::unregisterArchiveJobConsumer(IArchiveJobConsumer *consumer)
{
    return unregisterIArchiveJobConsumer(consumer);
}

bool CFileSystemScanner::registerScanJobProducer(IScanJobProducer *producer)
{
    return registerIScanJobProducer(producer);
}

bool CFileSystemScanner::unregisterScanJobProducer(IScanJobProducer *producer)
{
    return unregisterIScanJobProducer(producer);
}

void CFileSystemScanner::activateSpace(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG << "activate space" << spaceID;
    m_InactiveSpaces.remove(spaceID);
}

void CFileSystemScanner::deactivateSpace(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG << "deactivate space" << spaceID;
    m_InactiveSpaces.insert(spaceID);
}

bool CFileSystemScanner::isSpaceActive(quint32 spaceID) const
{
    QMutexLocker locker(&m_Mutex);
    return !m_InactiveSpaces.contains(spaceID);
}

bool CFileSystemScanner::isStarted() const
{
    QMutexLocker locker(&m_Mutex);
    return m_Started;
}

void CFileSystemScanner::startUp()
{
    QMutexLocker locker(&m_Mutex);
    if (m_Started)
        return;
    m_Started = true;
    QV_LOG_DEBUG << "scanning is not available yet; the scanner reports started without a worker";
    // Reported from the event loop, as a worker thread would report it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            emit startingUp(CModuleTypes::eScanner, 0);
            emit started(CModuleTypes::eScanner, 0);
        },
        Qt::QueuedConnection);
}

void CFileSystemScanner::shutDown()
{
    QMutexLocker locker(&m_Mutex);
    if (!m_Started)
        return;
    m_Started = false;
    QMetaObject::invokeMethod(
        this,
        [this] {
            emit shuttingDown(CModuleTypes::eScanner, 0);
            emit shutDown(CModuleTypes::eScanner, 0);
        },
        Qt::QueuedConnection);
}

void CFileSystemScanner::onNewFileSystemScanJob(CFileSystemScanJob *job)
{
    // Scanning is not available yet: the job is dropped, and this receiver's reference released.
    QV_LOG_DEBUG << "scan jobs are not available yet; job dropped" << static_cast<void *>(job);
    IGuardedEmit::deleteEvent(job);
}
