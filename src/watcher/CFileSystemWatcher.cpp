#include "CFileSystemWatcher.h"

#include "QV2Interfaces/IArchiveJobConsumer.h"
#include "QV2Interfaces/IFSEventControlCommandConsumer.h"
#include "QV2Interfaces/IFSNotificationProducer.h"
#include "QV2Interfaces/IScanJobConsumer.h"
#include "QV2Interfaces/IStatusInfoConsumer.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMutexLocker>

namespace {

// The module's thread gets this long to end its loop, and this long again before it is ended by
// force.
const ulong C_EXIT_WAIT_MS = 1000;
const ulong C_FINISH_WAIT_MS = 1000;

} // namespace

CFileSystemWatcher::CFileSystemWatcher()
    : QObject(nullptr)
    , m_Watcher(nullptr)
    , m_Thread(nullptr)
    , m_Wired(false)
    , m_Started(false)
{
    registerInterfacePayloadMetaTypes();
}

CFileSystemWatcher::~CFileSystemWatcher()
{
    QV_LOG_DEBUG;
    disconnect(this, nullptr, &m_Watcher, nullptr);
    stopDeamon();
}

bool CFileSystemWatcher::registerStatusInfoConsumer(IStatusInfoConsumer *consumer)
{
    QMutexLocker locker(&m_Mutex);
    return m_Watcher.registerIStatusInfoConsumer(consumer);
}

bool CFileSystemWatcher::unregisterStatusInfoConsumer(IStatusInfoConsumer *consumer)
{
    QMutexLocker locker(&m_Mutex);
    return m_Watcher.unregisterIStatusInfoConsumer(consumer);
}

bool CFileSystemWatcher::addWatcher(unsigned int spaceID, const QList<CWatcherSettings> &settings)
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    return m_Watcher.addWatcher(spaceID, settings);
}

bool CFileSystemWatcher::setWatcherSettings(unsigned int spaceID, const QList<CWatcherSettings> &settings)
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    return m_Watcher.setWatcherSettings(spaceID, settings);
}

bool CFileSystemWatcher::removeWatcher(unsigned int spaceID)
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    return m_Watcher.removeWatcher(spaceID);
}

bool CFileSystemWatcher::startUpWatcher(unsigned int spaceID)
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    return m_Watcher.startUpWatcher(spaceID);
}

bool CFileSystemWatcher::shutDownWatcher(unsigned int spaceID)
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    return m_Watcher.shutDownWatcher(spaceID);
}

bool CFileSystemWatcher::registerFSNotificationConsumer(
    IFSNotificationConsumer *consumer, unsigned int spaceID)
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    return m_Watcher.registerFSNotificationConsumer(consumer, spaceID);
}

bool CFileSystemWatcher::unregisterFSNotificationConsumer(
    IFSNotificationConsumer *consumer, unsigned int spaceID)
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    return m_Watcher.unregisterFSNotificationConsumer(consumer, spaceID);
}

bool CFileSystemWatcher::registerArchiveJobConsumer(IArchiveJobConsumer *consumer, unsigned int spaceID)
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    return m_Watcher.registerArchiveJobConsumer(consumer, spaceID);
}

bool CFileSystemWatcher::unregisterArchiveJobConsumer(IArchiveJobConsumer *consumer, unsigned int spaceID)
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    return m_Watcher.unregisterArchiveJobConsumer(consumer, spaceID);
}

bool CFileSystemWatcher::registerScanJobConsumer(IScanJobConsumer *consumer, unsigned int spaceID)
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    return m_Watcher.registerScanJobConsumer(consumer, spaceID);
}

bool CFileSystemWatcher::unregisterScanJobConsumer(IScanJobConsumer *consumer, unsigned int spaceID)
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    return m_Watcher.unregisterScanJobConsumer(consumer, spaceID);
}

bool CFileSystemWatcher::registerFSNotificationProducer(IFSNotificationProducer *producer)
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    return m_Watcher.registerIFSNotificationProducer(producer);
}

bool CFileSystemWatcher::unregisterFSNotificationProducer(IFSNotificationProducer *producer)
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    return m_Watcher.unregisterIFSNotificationProducer(producer);
}

bool CFileSystemWatcher::registerFSEventControlCommandConsumer(IFSEventControlCommandConsumer *consumer)
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    return m_Watcher.registerIFSEventControlCommandConsumer(consumer);
}

bool CFileSystemWatcher::unregisterFSEventControlCommandConsumer(IFSEventControlCommandConsumer *consumer)
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    return m_Watcher.unregisterIFSEventControlCommandConsumer(consumer);
}

bool CFileSystemWatcher::hasWatcher(unsigned int spaceID) const
{
    return m_Watcher.hasWatcher(spaceID);
}

bool CFileSystemWatcher::isWatcherRunning(unsigned int spaceID) const
{
    return m_Watcher.isWatcherRunning(spaceID);
}

QList<CWatcherSettings> CFileSystemWatcher::watcherSettings(unsigned int spaceID) const
{
    return m_Watcher.watcherSettings(spaceID);
}

bool CFileSystemWatcher::isFSNotificationConsumerRegistered(
    IFSNotificationConsumer *consumer, unsigned int spaceID) const
{
    return m_Watcher.isFSNotificationConsumerRegistered(consumer, spaceID);
}

bool CFileSystemWatcher::isScanJobConsumerRegistered(IScanJobConsumer *consumer, unsigned int spaceID) const
{
    return m_Watcher.isScanJobConsumerRegistered(consumer, spaceID);
}

bool CFileSystemWatcher::isStarted() const
{
    QMutexLocker locker(&m_Mutex);
    return m_Started;
}

void CFileSystemWatcher::wireThread()
{
    // Once: made again, the connections would start and stop the watcher twice.
    if (m_Wired)
        return;
    bool connres = bool(connect(&m_Thread, &CBasicThread::threadStarted, &m_Watcher, &CWatcher::startUp));
    if (!connres)
        qvThrowAssert("connres", __FILE__, __LINE__);
    connres = bool(
        connect(&m_Thread, &CBasicThread::threadFinished, &m_Watcher, qOverload<>(&CWatcher::shutDown)));
    if (!connres)
        qvThrowAssert("connres", __FILE__, __LINE__);
    connres = bool(
        connect(&m_Thread, &CBasicThread::threadTerminated, &m_Watcher, qOverload<>(&CWatcher::shutDown)));
    if (!connres)
        qvThrowAssert("connres", __FILE__, __LINE__);
    m_Wired = true;
}

bool CFileSystemWatcher::startUp()
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    wireThread();
    if (m_Thread.isRunning() || m_Thread.isStartingUp()) {
        if (m_Started)
            return false;
        // Stopped earlier while its thread ran on: the watcher starts again in that thread.
        if (!QMetaObject::invokeMethod(&m_Watcher, "startUp", Qt::QueuedConnection)) {
            QV_LOG_CRITICAL << "Error starting up watcher in correct thread context ...";
            return false;
        }
        m_Started = true;
        return true;
    }
    m_Started = startDeamon();
    return m_Started;
}

bool CFileSystemWatcher::startDeamon()
{
    QV_LOG_DEBUG;
    if (m_Thread.isRunning() || m_Thread.isStartingUp())
        return false;
    return m_Thread.startThread(&m_Watcher, QThread::InheritPriority);
}

bool CFileSystemWatcher::shutDown()
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    if (!m_Thread.isRunning() && !m_Thread.isStartingUp()) {
        // A stop before the module ever started (the program ends before the daemon's channel
        // stood): nothing runs, so nothing is to stop.
        if (!m_Started) {
            QV_LOG_DEBUG << "not started: nothing to shut down";
            return true;
        }
        QV_LOG_CRITICAL << "Error shutting down watcher in correct thread context ...";
        m_Started = false;
        return false;
    }
    m_Started = false;
    // Not waited for: the watcher's stop runs in its thread.
    QMetaObject::invokeMethod(&m_Watcher, "shutDown", Qt::QueuedConnection);
    return true;
}

void CFileSystemWatcher::resendWatchers()
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    m_Watcher.reAddWatchers();
}

bool CFileSystemWatcher::stopDeamon()
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    m_Started = false;
    if (!m_Thread.isRunning() && !m_Thread.isStartingUp())
        return true;
    m_Thread.exitThread(0, C_EXIT_WAIT_MS, true);
    bool finished = m_Thread.wait(C_FINISH_WAIT_MS);
    if (!finished) {
        QV_LOG_WARNING;
        m_Thread.terminateThread(-1, true);
    }
    // The thread's end is posted to the thread object (it reaches the watcher's stop through it):
    // delivered here, the module is down when the stop returns.
    if (QThread::currentThread() == m_Thread.thread())
        QCoreApplication::sendPostedEvents(&m_Thread, QEvent::MetaCall);
    return finished;
}
