#include "CFileSystemArchiver.h"

#include "QV2Interfaces/IDelayedFileInfoConsumer.h"
#include "QV2Interfaces/IEventConsumer.h"
#include "QV2Interfaces/IGuiNotificationConsumer.h"
#include "QV2Interfaces/IHistoryEventConsumer.h"
#include "QV2Interfaces/IScanJobConsumer.h"
#include "QV2Interfaces/IStatusInfoConsumer.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "threading/LogMessageTemplate.h"

#include <QMutexLocker>

CFileSystemArchiver::CFileSystemArchiver()
    : QObject(nullptr)
    , m_Started(false)
{
    registerInterfacePayloadMetaTypes();
}

CFileSystemArchiver::~CFileSystemArchiver() { }

QObject *CFileSystemArchiver::getIStatusInfoProducer() const
{
    return const_cast<CFileSystemArchiver *>(this);
}
QObject *CFileSystemArchiver::getIScanJobProducer() const
{
    return const_cast<CFileSystemArchiver *>(this);
}
QObject *CFileSystemArchiver::getIDelayedFileInfoProducer() const
{
    return const_cast<CFileSystemArchiver *>(this);
}
QObject *CFileSystemArchiver::getIHistoryEventProducer() const
{
    return const_cast<CFileSystemArchiver *>(this);
}
QObject *CFileSystemArchiver::getIEventProducer() const
{
    return const_cast<CFileSystemArchiver *>(this);
}
QObject *CFileSystemArchiver::getIGuiNotificationProducer() const
{
    return const_cast<CFileSystemArchiver *>(this);
}
QObject *CFileSystemArchiver::getIArchiveJobConsumer() const
{
    return const_cast<CFileSystemArchiver *>(this);
}

bool CFileSystemArchiver::registerStatusInfoConsumer(IStatusInfoConsumer *consumer)
{
    return registerIStatusInfoConsumer(consumer);
}

bool CFileSystemArchiver::unregisterStatusInfoConsumer(IStatusInfoConsumer *consumer)
{
    return unregisterIStatusInfoConsumer(consumer);
}

bool CFileSystemArchiver::registerScanJobConsumer(IScanJobConsumer *consumer)
{
    return registerIScanJobConsumer(consumer);
}

bool CFileSystemArchiver::unregisterScanJobConsumer(IScanJobConsumer *consumer)
{
    return unregisterIScanJobConsumer(consumer);
}

bool CFileSystemArchiver::registerDelayedFileInfoConsumer(IDelayedFileInfoConsumer *consumer)
{
    return registerIDelayedFileInfoConsumer(consumer);
}

bool CFileSystemArchiver::unregisterDelayedFileInfoConsumer(IDelayedFileInfoConsumer *consumer)
{
    return unregisterIDelayedFileInfoConsumer(consumer);
}

bool CFileSystemArchiver::registerHistoryEventConsumer(IHistoryEventConsumer *consumer)
{
    return registerIHistoryEventConsumer(consumer);
}

bool CFileSystemArchiver::unregisterHistoryEventConsumer(IHistoryEventConsumer *consumer)
{
    return unregisterIHistoryEventConsumer(consumer);
}

bool CFileSystemArchiver::registerEventConsumer(IEventConsumer *consumer)
{
    return registerIEventConsumer(consumer);
}

bool CFileSystemArchiver::unregisterEventConsumer(IEventConsumer *consumer)
{
    return unregisterIEventConsumer(consumer);
}

bool CFileSystemArchiver::registerGuiNotificationConsumer(IGuiNotificationConsumer *consumer)
{
    return registerIGuiNotificationConsumer(consumer);
}

bool CFileSystemArchiver::unregisterGuiNotificationConsumer(IGuiNotificationConsumer *consumer)
{
    return unregisterIGuiNotificationConsumer(consumer);
}

IArchiveJobConsumer *CFileSystemArchiver::getArchiveJobConsumer()
{
    return this;
}

void CFileSystemArchiver::activateSpace(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG << "activate space" << spaceID;
    m_InactiveSpaces.remove(spaceID);
}

void CFileSystemArchiver::deactivateSpace(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG << "deactivate space" << spaceID;
    m_InactiveSpaces.insert(spaceID);
}

void CFileSystemArchiver::removeAllJobs(quint32 spaceID)
{
    // No job is ever queued yet, so there is nothing to drop.
    QV_LOG_DEBUG << "remove all jobs of space" << spaceID;
}

bool CFileSystemArchiver::isSpaceActive(quint32 spaceID) const
{
    QMutexLocker locker(&m_Mutex);
    return !m_InactiveSpaces.contains(spaceID);
}

bool CFileSystemArchiver::isStarted() const
{
    QMutexLocker locker(&m_Mutex);
    return m_Started;
}

void CFileSystemArchiver::startUp()
{
    QMutexLocker locker(&m_Mutex);
    if (m_Started)
        return;
    m_Started = true;
    QV_LOG_DEBUG << "archiving is not available yet; the archiver reports started without a worker";
    // Reported from the event loop, as a worker thread would report it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            emit startingUp(CModuleTypes::eArchiver, 0);
            emit started(CModuleTypes::eArchiver, 0);
        },
        Qt::QueuedConnection);
}

void CFileSystemArchiver::shutDown()
{
    QMutexLocker locker(&m_Mutex);
    if (!m_Started)
        return;
    m_Started = false;
    QMetaObject::invokeMethod(
        this,
        [this] {
            emit shuttingDown(CModuleTypes::eArchiver, 0);
            emit shutDown(CModuleTypes::eArchiver, 0);
        },
        Qt::QueuedConnection);
}

void CFileSystemArchiver::onNewArchiveJob(CArchiveJob *job)
{
    // Nothing makes archive jobs before the archiver exists; one that arrives is not ours to free.
    QV_LOG_DEBUG << "archive jobs are not available yet; job dropped" << static_cast<void *>(job);
}
