#include "CFileSystemSynchronizer.h"

#include "QV2Interfaces/IDelayedFileEventInfoConsumer.h"
#include "QV2Interfaces/IGuiNotificationConsumer.h"
#include "QV2Interfaces/IHistoryEventConsumer.h"
#include "QV2Interfaces/IScanJobConsumer.h"
#include "QV2Interfaces/IStatusInfoConsumer.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "ReaderWriter/EventsAndMessages/AEvent.h"
#include "threading/LogMessageTemplate.h"

#include <QMutexLocker>

CFileSystemSynchronizer::CFileSystemSynchronizer()
    : QObject(nullptr)
    , m_Started(false)
{
    registerInterfacePayloadMetaTypes();
}

CFileSystemSynchronizer::~CFileSystemSynchronizer() { }

QObject *CFileSystemSynchronizer::getIStatusInfoProducer() const
{
    return const_cast<CFileSystemSynchronizer *>(this);
}
QObject *CFileSystemSynchronizer::getIScanJobProducer() const
{
    return const_cast<CFileSystemSynchronizer *>(this);
}
QObject *CFileSystemSynchronizer::getIHistoryEventProducer() const
{
    return const_cast<CFileSystemSynchronizer *>(this);
}
QObject *CFileSystemSynchronizer::getIDelayedFileEventInfoProducer() const
{
    return const_cast<CFileSystemSynchronizer *>(this);
}
QObject *CFileSystemSynchronizer::getIEventProducer() const
{
    return const_cast<CFileSystemSynchronizer *>(this);
}
QObject *CFileSystemSynchronizer::getIGuiNotificationProducer() const
{
    return const_cast<CFileSystemSynchronizer *>(this);
}
QObject *CFileSystemSynchronizer::getIEventConsumer() const
{
    return const_cast<CFileSystemSynchronizer *>(this);
}

bool CFileSystemSynchronizer::registerStatusInfoConsumer(IStatusInfoConsumer *consumer)
{
    return registerIStatusInfoConsumer(consumer);
}

bool CFileSystemSynchronizer::unregisterStatusInfoConsumer(IStatusInfoConsumer *consumer)
{
    return unregisterIStatusInfoConsumer(consumer);
}

bool CFileSystemSynchronizer::registerScanJobConsumer(IScanJobConsumer *consumer)
{
    return registerIScanJobConsumer(consumer);
}

bool CFileSystemSynchronizer::unregisterScanJobConsumer(IScanJobConsumer *consumer)
{
    return unregisterIScanJobConsumer(consumer);
}

bool CFileSystemSynchronizer::registerHistoryEventConsumer(IHistoryEventConsumer *consumer)
{
    return registerIHistoryEventConsumer(consumer);
}

bool CFileSystemSynchronizer::unregisterHistoryEventConsumer(IHistoryEventConsumer *consumer)
{
    return unregisterIHistoryEventConsumer(consumer);
}

bool CFileSystemSynchronizer::registerDelayedFileEventInfoConsumer(IDelayedFileEventInfoConsumer *consumer)
{
    return registerIDelayedFileEventInfoConsumer(consumer);
}

bool CFileSystemSynchronizer::unregisterDelayedFileEventInfoConsumer(IDelayedFileEventInfoConsumer *consumer)
{
    return unregisterIDelayedFileEventInfoConsumer(consumer);
}

bool CFileSystemSynchronizer::registerEventConsumer(IEventConsumer *consumer)
{
    return registerIEventConsumer(consumer);
}

bool CFileSystemSynchronizer::unregisterEventConsumer(IEventConsumer *consumer)
{
    return unregisterIEventConsumer(consumer);
}

bool CFileSystemSynchronizer::registerGuiNotificationConsumer(IGuiNotificationConsumer *consumer)
{
    return registerIGuiNotificationConsumer(consumer);
}

bool CFileSystemSynchronizer::unregisterGuiNotificationConsumer(IGuiNotificationConsumer *consumer)
{
    return unregisterIGuiNotificationConsumer(consumer);
}

bool CFileSystemSynchronizer::registerEventProducer(IEventProducer *producer)
{
    return registerIEventProducer(producer);
}

bool CFileSystemSynchronizer::unregisterEventProducer(IEventProducer *producer)
{
    return unregisterIEventProducer(producer);
}

void CFileSystemSynchronizer::activateSpace(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG << "activate space" << spaceID;
    m_InactiveSpaces.remove(spaceID);
}

void CFileSystemSynchronizer::deactivateSpace(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG << "deactivate space" << spaceID;
    m_InactiveSpaces.insert(spaceID);
}

void CFileSystemSynchronizer::addReadOnlySpace(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG << "read-only space" << spaceID;
    m_ReadOnlySpaces.insert(spaceID);
}

void CFileSystemSynchronizer::removeReadOnlySpace(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG << "no longer read-only space" << spaceID;
    m_ReadOnlySpaces.remove(spaceID);
}

void CFileSystemSynchronizer::removeAllJobs(quint32 spaceID)
{
    // No event is ever queued yet, so there is nothing to drop.
    QV_LOG_DEBUG << "remove all jobs of space" << spaceID;
}

bool CFileSystemSynchronizer::isSpaceActive(quint32 spaceID) const
{
    QMutexLocker locker(&m_Mutex);
    return !m_InactiveSpaces.contains(spaceID);
}

bool CFileSystemSynchronizer::isSpaceReadOnly(quint32 spaceID) const
{
    QMutexLocker locker(&m_Mutex);
    return m_ReadOnlySpaces.contains(spaceID);
}

bool CFileSystemSynchronizer::isStarted() const
{
    QMutexLocker locker(&m_Mutex);
    return m_Started;
}

void CFileSystemSynchronizer::startUp()
{
    QMutexLocker locker(&m_Mutex);
    if (m_Started)
        return;
    m_Started = true;
    QV_LOG_DEBUG << "synchronising is not available yet; the synchroniser reports started without a worker";
    // Reported from the event loop, as a worker thread would report it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            emit startingUp(CModuleTypes::eSynchronizer, 0);
            emit started(CModuleTypes::eSynchronizer, 0);
        },
        Qt::QueuedConnection);
}

void CFileSystemSynchronizer::shutDown()
{
    QMutexLocker locker(&m_Mutex);
    if (!m_Started)
        return;
    m_Started = false;
    QMetaObject::invokeMethod(
        this,
        [this] {
            emit shuttingDown(CModuleTypes::eSynchronizer, 0);
            emit shutDown(CModuleTypes::eSynchronizer, 0);
        },
        Qt::QueuedConnection);
}

void CFileSystemSynchronizer::onNewEvent(AEvent *event)
{
    // The producer counted this receiver: release the event once, unapplied.
    QV_LOG_DEBUG << "applying events is not available yet; event released unapplied";
    IGuardedEmit::deleteEvent(event);
}

void CFileSystemSynchronizer::onActivateSpace(quint32 spaceID)
{
    activateSpace(spaceID);
}

void CFileSystemSynchronizer::onDeleteFileFinally(quint32 spaceID, const QString &globalVersionID)
{
    QV_LOG_DEBUG << "final deletion is not available yet; space" << spaceID << "version" << globalVersionID;
}

void CFileSystemSynchronizer::onReDownloadBlob(
    quint32 spaceID, const QString &globalVersionID, const QString &fileName)
{
    QV_LOG_DEBUG << "downloads are not available yet; space" << spaceID << "version" << globalVersionID
                 << fileName;
}
