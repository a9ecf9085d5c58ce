#include "CFileSystemWatcher.h"

#include "QV2Interfaces/IFSNotificationProducer.h"
#include "QV2Interfaces/IStatusInfoConsumer.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "threading/LogMessageTemplate.h"

#include <QMutexLocker>

CFileSystemWatcher::CFileSystemWatcher()
    : QObject(nullptr)
    , m_Started(false)
{
    registerInterfacePayloadMetaTypes();
    qRegisterMetaType<CWatcherSettings>();
    qRegisterMetaType<QList<CWatcherSettings>>();
}

CFileSystemWatcher::~CFileSystemWatcher() { }

QObject *CFileSystemWatcher::getIStatusInfoProducer() const
{
    return const_cast<CFileSystemWatcher *>(this);
}
QObject *CFileSystemWatcher::getIFSNotificationConsumer() const
{
    return const_cast<CFileSystemWatcher *>(this);
}

bool CFileSystemWatcher::registerStatusInfoConsumer(IStatusInfoConsumer *consumer)
{
    QMutexLocker locker(&m_Mutex);
    return registerIStatusInfoConsumer(consumer);
}

bool CFileSystemWatcher::unregisterStatusInfoConsumer(IStatusInfoConsumer *consumer)
{
    QMutexLocker locker(&m_Mutex);
    return unregisterIStatusInfoConsumer(consumer);
}

bool CFileSystemWatcher::addWatcher(quint32 spaceID, const QList<CWatcherSettings> &settings)
{
    QMutexLocker locker(&m_Mutex);
    if (m_Watchers.contains(spaceID)) {
        QV_LOG_DEBUG << "space" << spaceID << "has a watcher already";
        return false;
    }
    SSpaceWatcher watcher;
    watcher.settings = settings;
    m_Watchers.insert(spaceID, watcher);
    QV_LOG_DEBUG << "watcher added for space" << spaceID;
    return true;
}

bool CFileSystemWatcher::removeWatcher(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    auto it = m_Watchers.find(spaceID);
    if (it == m_Watchers.end()) {
        QV_LOG_DEBUG << "no watcher to remove for space" << spaceID;
        return false;
    }
    if (it->running)
        reportWatcherDown(spaceID);
    m_Watchers.erase(it);
    QV_LOG_DEBUG << "watcher removed for space" << spaceID;
    return true;
}

bool CFileSystemWatcher::startUpWatcher(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    auto it = m_Watchers.find(spaceID);
    if (it == m_Watchers.end()) {
        QV_LOG_DEBUG << "no watcher to start for space" << spaceID;
        return false;
    }
    if (it->running)
        return true;
    it->running = true;
    QV_LOG_DEBUG << "file-system events are not available yet; the watcher of space" << spaceID
                 << "reports started without watching";
    QMetaObject::invokeMethod(
        this,
        [this, spaceID] {
            emit startingUp(CModuleTypes::eWatcher, spaceID);
            emit started(CModuleTypes::eWatcher, spaceID);
        },
        Qt::QueuedConnection);
    return true;
}

bool CFileSystemWatcher::shutDownWatcher(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    auto it = m_Watchers.find(spaceID);
    if (it == m_Watchers.end()) {
        QV_LOG_DEBUG << "no watcher to stop for space" << spaceID;
        return false;
    }
    if (it->running) {
        it->running = false;
        reportWatcherDown(spaceID);
    }
    return true;
}

void CFileSystemWatcher::reportWatcherDown(quint32 spaceID)
{
    QMetaObject::invokeMethod(
        this,
        [this, spaceID] {
            emit shuttingDown(CModuleTypes::eWatcher, spaceID);
            emit shutDown(CModuleTypes::eWatcher, spaceID);
        },
        Qt::QueuedConnection);
}

bool CFileSystemWatcher::hasWatcher(quint32 spaceID) const
{
    QMutexLocker locker(&m_Mutex);
    return m_Watchers.contains(spaceID);
}

bool CFileSystemWatcher::isWatcherRunning(quint32 spaceID) const
{
    QMutexLocker locker(&m_Mutex);
    return m_Watchers.value(spaceID).running;
}

QList<CWatcherSettings> CFileSystemWatcher::watcherSettings(quint32 spaceID) const
{
    QMutexLocker locker(&m_Mutex);
    return m_Watchers.value(spaceID).settings;
}

bool CFileSystemWatcher::registerFSNotificationConsumer(IFSNotificationConsumer *consumer, quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    if (!consumer)
        return false;
    if (!m_NotificationConsumers.contains(spaceID, consumer))
        m_NotificationConsumers.insert(spaceID, consumer);
    return true;
}

bool CFileSystemWatcher::unregisterFSNotificationConsumer(IFSNotificationConsumer *consumer, quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    if (!consumer)
        return false;
    m_NotificationConsumers.remove(spaceID, consumer);
    return true;
}

bool CFileSystemWatcher::isFSNotificationConsumerRegistered(
    IFSNotificationConsumer *consumer, quint32 spaceID) const
{
    QMutexLocker locker(&m_Mutex);
    return m_NotificationConsumers.contains(spaceID, consumer);
}

bool CFileSystemWatcher::registerFSNotificationProducer(IFSNotificationProducer *producer)
{
    QMutexLocker locker(&m_Mutex);
    return registerIFSNotificationProducer(producer);
}

bool CFileSystemWatcher::unregisterFSNotificationProducer(IFSNotificationProducer *producer)
{
    QMutexLocker locker(&m_Mutex);
    return unregisterIFSNotificationProducer(producer);
}

bool CFileSystemWatcher::registerFSEventControlCommandConsumer(IFSEventControlCommandConsumer *consumer)
{
    QMutexLocker locker(&m_Mutex);
    if (!consumer)
        return false;
    if (!m_ControlCommandConsumers.contains(consumer))
        m_ControlCommandConsumers.append(consumer);
    return true;
}

bool CFileSystemWatcher::unregisterFSEventControlCommandConsumer(IFSEventControlCommandConsumer *consumer)
{
    QMutexLocker locker(&m_Mutex);
    if (!consumer)
        return false;
    m_ControlCommandConsumers.removeAll(consumer);
    return true;
}

bool CFileSystemWatcher::isStarted() const
{
    QMutexLocker locker(&m_Mutex);
    return m_Started;
}

void CFileSystemWatcher::startUp()
{
    QMutexLocker locker(&m_Mutex);
    if (m_Started)
        return;
    m_Started = true;
    QV_LOG_DEBUG
        << "file-system events are not available yet; the watcher module reports started without a thread";
    QMetaObject::invokeMethod(
        this,
        [this] {
            emit startingUp(CModuleTypes::eWatcherDeamon, 0);
            emit started(CModuleTypes::eWatcherDeamon, 0);
        },
        Qt::QueuedConnection);
}

void CFileSystemWatcher::shutDown()
{
    QMutexLocker locker(&m_Mutex);
    if (!m_Started)
        return;
    m_Started = false;
    // The space watchers go down with the module.
    for (auto it = m_Watchers.begin(); it != m_Watchers.end(); ++it) {
        if (it->running) {
            it->running = false;
            reportWatcherDown(it.key());
        }
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            emit shuttingDown(CModuleTypes::eWatcherDeamon, 0);
            emit shutDown(CModuleTypes::eWatcherDeamon, 0);
        },
        Qt::QueuedConnection);
}

void CFileSystemWatcher::onNewFSNotification(CFSNotification *notification)
{
    // Nothing delivers notifications before the daemon exists; one that arrives is not ours to free.
    QV_LOG_DEBUG << "file-system notifications are not available yet; notification dropped"
                 << static_cast<void *>(notification);
}
