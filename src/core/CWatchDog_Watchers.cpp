// Space watchers, space filters, the socket-API peers and the registry of the socket API's
// protocol handlers.
#include "CWatchDog.h"

#include "QV2Interfaces/IEventConsumer.h"
#include "QV2Interfaces/IFSNotificationConsumer.h"
#include "QV2Interfaces/IFSNotificationProducer.h"
#include "ReaderWriter/ReaderWriter/CReaderWriterMain.h"
#include "fsEventsDeamon/CFSDaemonController.h"
#include "fsFilter/CFileSystemFilter.h"
#include "ruleEngine/CFSRuleEngineModule.h"
#include "scanner/CFileSystemScanner.h"
#include "socketApi/CApiModule.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "watcher/CFileSystemWatcher.h"
#include "watcher/CWatcherSettings.h"

#include <QMutexLocker>
#include <QSemaphore>
#include <QThread>

#include <memory>

namespace {

// The watch filter and delivery mode of a space watcher: every notification goes to the consumers.
const int C_WATCH_FILTER = 51;
const int C_DELIVERY_EMIT = 0;
// How long a protocol handler waits for the GUI thread to start the watcher module.
const int C_WATCHER_START_WAIT_MS = 5000;

} // namespace

bool CWatchDog::createWatcherForSpace(quint32 spaceID, QString globalID, QString rootPath, bool restart)
{
    Q_UNUSED(restart)
    CExternalSpaceController *facade = CExternalSpaceController::instance();
    QFlags<CRightMap::ERightFlag> rights;
    const bool found = facade->getLocalUserRights(spaceID, rights);
    // A member who may not change files needs no watcher.
    if (!rights.testFlag(CRightMap::eFileChange))
        return found;
    if (!m_FsWatcher) {
        QV_LOG_CRITICAL << "no watcher module for Space " << spaceID;
        return false;
    }
    if (globalID.isEmpty())
        facade->getGlobalIDForSpace(spaceID, globalID);
    if (rootPath.isEmpty())
        facade->getSpacePathForSpace(spaceID, rootPath);
    QV_LOG_DEBUG << "root path for watch:" << rootPath;

    const QList<CWatcherSettings> settingsList {CWatcherSettings(
        spaceID, globalID.toLatin1(), rootPath, rootPath, QByteArray(), C_WATCH_FILTER, C_DELIVERY_EMIT)};

    bool result = false;
    if (m_FsWatcher->addWatcher(spaceID, settingsList)) {
        // A watcher that lost events asks for a scan of its space: the scanner takes it.
        if (m_Fsscanner)
            m_FsWatcher->registerScanJobConsumer(m_Fsscanner->getScanJobConsumer(), spaceID);
        result = m_FsWatcher->startUpWatcher(spaceID);
    }
    if (!m_RuleEngine
        || !m_FsWatcher->registerFSNotificationConsumer(m_RuleEngine->getFSNotificationConsumer(), spaceID))
        QV_LOG_CRITICAL << "failed to register FSNotificationConsumer";
    return result;
}

void CWatchDog::startWatchers()
{
    QList<unsigned int> ids;
    QStringList roots;
    QStringList globalIDs;
    if (!CExternalSpaceController::instance()->getActiveSpaceGlobalIDsAndRoots(ids, roots, globalIDs)
        || ids.size() != roots.size() || ids.size() != globalIDs.size()) {
        QV_LOG_CRITICAL << "error retrieving active spaceIDs and roots";
        return;
    }
    for (int i = 0; i < ids.size(); ++i)
        createWatcherForSpace(ids.at(i), globalIDs.at(i), roots.at(i), false);
}

bool CWatchDog::unregisterArchiveJobConsumer(quint32 spaceID)
{
    // The modules are there from the start to the end of the supervisor's run only: a space's
    // event before the start (its watchers are made there for every active space) or after the
    // end has no watcher to let go of.
    if (!m_FsWatcher) {
        QV_LOG_DEBUG << "no watcher module (not started, or ended): nothing to stop for space" << spaceID;
        return false;
    }
    if (m_RuleEngine)
        m_FsWatcher->unregisterFSNotificationConsumer(m_RuleEngine->getFSNotificationConsumer(), spaceID);
    if (m_Fsscanner)
        m_FsWatcher->unregisterScanJobConsumer(m_Fsscanner->getScanJobConsumer(), spaceID);
    m_FsWatcher->shutDownWatcher(spaceID);
    return m_FsWatcher->removeWatcher(spaceID);
}

void CWatchDog::onSpaceRootPathChanged(
    quint32 spaceID, const QString &newSpaceRootPath, const QString &oldSpaceRootPath)
{
    unregisterArchiveJobConsumer(spaceID);
    QString globalID;
    CExternalSpaceController::instance()->getGlobalIDForSpace(spaceID, globalID);
    // The space is scanned at its new place and watched there.
    emit doExecuteScanJob(spaceID, newSpaceRootPath, globalID);
    createWatcherForSpace(spaceID, globalID, newSpaceRootPath, false);
    emit doSpaceRootPathChanged(spaceID, newSpaceRootPath, oldSpaceRootPath);
}

void CWatchDog::loadFSSpaceFilters()
{
    QList<unsigned int> ids;
    QStringList roots;
    QStringList globalIDs;
    if (!CExternalSpaceController::instance()->getActiveSpaceGlobalIDsAndRoots(ids, roots, globalIDs)
        || ids.size() != roots.size() || ids.size() != globalIDs.size()) {
        QV_LOG_CRITICAL << "error retrieving active spaceIDs and roots";
        return;
    }
    for (int i = 0; i < ids.size(); ++i)
        loadFSSpaceFilter(ids.at(i), roots.at(i));
}

bool CWatchDog::loadFSSpaceFilter(quint32 spaceID, const QString &spaceRootPath)
{
    // Before the start (which loads the filter of every active space first) or after the end
    // there is no filter module: the space's filter is loaded at the start, or no more needed.
    if (!m_FileSystemFilter) {
        QV_LOG_DEBUG << "no filter module (not started, or ended): the filter of space" << spaceID
                     << "is not loaded now";
        return false;
    }
    return m_FileSystemFilter->loadSpaceFilter(spaceID, spaceRootPath);
}

void CWatchDog::onApiConfigsRefreshed(QList<quint32> configIDs)
{
    QMutexLocker locker(&m_PeersMutex);
    for (quint32 id : qAsConst(configIDs))
        m_Peers.insert(id, CWatchDogPeer(id));
}

bool CWatchDog::isDaemonPeer(quint32 peerID) const
{
    return m_ApiModule
        && m_ApiModule->getIdentifierByConfigID(peerID) == CApiModule::fsEventsDaemonIdentifier();
}

void CWatchDog::shutDownWatcherModule()
{
    // A watcher never started (the daemon's link never stood) or stopped already has nothing to
    // stop; asking it would be reported as a fault of its thread.
    if (m_FsWatcher && m_FsWatcher->isStarted())
        m_FsWatcher->shutDown();
}

bool CWatchDog::registerUserEventConsumer(IEventConsumer *consumer)
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    if (!consumer)
        return false;
    if (!m_ReaderWriterMain
        || !connect(m_ReaderWriterMain, SIGNAL(newUserEvent(AEvent *)), consumer->getIEventConsumer(),
            SLOT(onNewEvent(AEvent *))))
        qvThrowAssert("connres", __FILE__, __LINE__);
    return true;
}

bool CWatchDog::unregisterUserEventConsumer(IEventConsumer *consumer)
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    if (!consumer)
        return false;
    if (!m_ReaderWriterMain
        || !disconnect(m_ReaderWriterMain, SIGNAL(newUserEvent(AEvent *)), consumer->getIEventConsumer(),
            SLOT(onNewEvent(AEvent *))))
        qvThrowAssert("connres", __FILE__, __LINE__);
    return true;
}

bool CWatchDog::registerEventConsumer(IEventConsumer *consumer)
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    return m_ReaderWriterMain && m_ReaderWriterMain->registerIEventConsumer(consumer);
}

bool CWatchDog::unregisterEventConsumer(IEventConsumer *consumer)
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    return m_ReaderWriterMain && m_ReaderWriterMain->unregisterIEventConsumer(consumer);
}

bool CWatchDog::registerNotificationProducer(IFSNotificationProducer *producer)
{
    QV_LOG_DEBUG;
    // Once the stop has begun no watcher module starts again.
    if (m_ShuttingDown.loadAcquire()) {
        QV_LOG_DEBUG << "refused: the program is stopping";
        return false;
    }
    bool registered = false;
    {
        QMutexLocker locker(&m_Mutex);
        registered = m_FsWatcher && m_FsWatcher->registerFSNotificationProducer(producer);
    }
    if (!registered)
        return false;
    // The watcher module starts in the GUI thread. The mutex is released first: the GUI thread
    // may be waiting for it in a stop of archive access, and would then never run the start.
    // A producer registering while the module runs is a channel to the daemon set up again: the
    // daemon behind it is told every watched folder again.
    CFileSystemWatcher *watcher = m_FsWatcher;
    const auto startOrResend = [watcher] {
        if (!watcher->startUp())
            watcher->resendWatchers();
    };
    if (QThread::currentThread() == thread()) {
        startOrResend();
        return true;
    }
    // Registered either way: the producer's own end undoes it.
    auto started = std::make_shared<QSemaphore>(0);
    {
        QMutexLocker locker(&m_WatcherStartMutex);
        if (m_ShuttingDown.loadAcquire())
            return true;
        m_WatcherStartWaits.append(started);
    }
    CWatchDog *dog = this;
    const bool invoked = QMetaObject::invokeMethod(
        this,
        [dog, startOrResend, started]() {
            if (!dog->m_ShuttingDown.loadAcquire())
                startOrResend();
            started->release();
        },
        Qt::QueuedConnection);
    const bool done = invoked && started->tryAcquire(1, C_WATCHER_START_WAIT_MS);
    bool stopping = false;
    {
        QMutexLocker locker(&m_WatcherStartMutex);
        m_WatcherStartWaits.removeOne(started);
        stopping = m_ShuttingDown.loadAcquire();
    }
    if (!done && !stopping)
        QV_LOG_CRITICAL << "unable to invoke m_FSWatcher::startUp()" << watcher;
    return true;
}

bool CWatchDog::unregisterNotificationProducer(IFSNotificationProducer *producer)
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    return m_FsWatcher && m_FsWatcher->unregisterFSNotificationProducer(producer);
}

bool CWatchDog::registerNotificationConsumer(IFSNotificationConsumer *consumer)
{
    QV_LOG_DEBUG;
    if (!m_FsWatcher)
        return false;
    bool all = true;
    const QList<unsigned int> ids = CExternalSpaceController::instance()->getAllSpaceIDs();
    for (unsigned int id : ids) {
        if (!m_FsWatcher->registerFSNotificationConsumer(consumer, id)) {
            QV_LOG_CRITICAL << "failed to register for spaceID" << id;
            all = false;
        }
    }
    return all;
}

bool CWatchDog::unregisterNotificationConsumer(IFSNotificationConsumer *consumer)
{
    QV_LOG_DEBUG;
    if (!m_FsWatcher)
        return false;
    bool all = true;
    const QList<unsigned int> ids = CExternalSpaceController::instance()->getAllSpaceIDs();
    for (unsigned int id : ids) {
        if (!m_FsWatcher->unregisterFSNotificationConsumer(consumer, id)) {
            QV_LOG_CRITICAL << "failed to unregister for spaceID" << id;
            all = false;
        }
    }
    return all;
}

bool CWatchDog::registerFSEventControlCommandConsumer(IFSEventControlCommandConsumer *consumer)
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    return m_FsWatcher && m_FsWatcher->registerFSEventControlCommandConsumer(consumer);
}

bool CWatchDog::unregisterFSEventControlCommandConsumer(IFSEventControlCommandConsumer *consumer)
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    return m_FsWatcher && m_FsWatcher->unregisterFSEventControlCommandConsumer(consumer);
}

void CWatchDog::resendWatchList()
{
    CFileSystemWatcher::instance()->resendWatchers();
}

void CWatchDog::startDaemonIfDown()
{
    // Not waited for: a daemon still on its way up refuses this start, and the next one finds it
    // running.
    CFSDaemonController controller;
    if (!controller.isDaemonRunning(false))
        controller.startDaeamon(0);
}

bool CWatchDog::isDaemonListening(const QString &socketPath)
{
    return CFSDaemonController().isDaemonListening(socketPath);
}
