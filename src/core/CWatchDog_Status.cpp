// Module status tracking: which modules are active per space, the busy bits of the space states,
// and the socket-API peers.
#include "CWatchDog.h"

#include "IniFile/CIniFileSettings.h"
#include "socketApi/CApiModule.h"

#include "threading/LogMessageTemplate.h"

#include <QMutexLocker>

namespace {

QString moduleName(quint32 type)
{
    return QStringLiteral("Module \"") + IStatusInfoConsumer::intToString(type) + QLatin1Char('"');
}

// The space-state bit of a busy or ready report, 0 for modules without one.
int stateBit(int module)
{
    switch (module) {
    case CModuleTypes::eArchiver:
        return CWatchDogSpace::eArchiving;
    case CModuleTypes::eScanner:
        return CWatchDogSpace::eScanning;
    case CModuleTypes::eSynchronizer:
        return CWatchDogSpace::eSynchronizing;
    case CModuleTypes::eSpaceDeleter:
        return CWatchDogSpace::eDeleting;
    default:
        return 0;
    }
}

bool isWholeSpaceModule(int module)
{
    switch (module) {
    case CModuleTypes::eScanner:
    case CModuleTypes::eArchiver:
    case CModuleTypes::eSynchronizer:
    case CModuleTypes::eRuleEngine:
    case CModuleTypes::eRuleEngineTrigger:
        return true;
    default:
        return false;
    }
}

} // namespace

void CWatchDog::makeReadyIfActive(quint32 spaceID, CWatchDogSpace &space)
{
    if (!space.isActive())
        return;
    space.setSpaceState(CWatchDogSpace::eReady);
    emit doSpaceReady(spaceID);
}

void CWatchDog::onStartingUp(quint32 type, quint32 spaceID)
{
    Q_UNUSED(spaceID)
    QV_LOG_DEBUG.noquote().nospace() << moduleName(type) << " is starting up!";
    wakeWaits();
}

void CWatchDog::onStarted(quint32 type, quint32 spaceID)
{
    QV_LOG_DEBUG.noquote().nospace() << moduleName(type) << " is ready!";
    const int module = IStatusInfoConsumer::intToModule(type);
    // A report queued before the stop began and delivered while it waits (the daemon's channel
    // came up just then) starts no watcher again: the stop removed them and waits for them to be down.
    if ((module == CModuleTypes::eWatcher || module == CModuleTypes::eWatcherDeamon)
        && m_ShuttingDown.loadAcquire()) {
        QV_LOG_DEBUG << "ignored: the program is stopping";
        wakeWaits();
        return;
    }
    if (module == CModuleTypes::eWatcher) {
        const TSpacePtr space = m_Spaces.value(spaceID);
        if (space && !space->isActiveModule(CModuleTypes::eWatcher)) {
            space->addActiveModule(CModuleTypes::eWatcher);
            makeReadyIfActive(spaceID, *space);
        }
    } else if (module == CModuleTypes::eWatcherDeamon) {
        // Running again: a later loss of the daemon's connection must stop it again.
        m_DaemonShuttingDown = false;
        m_DaemonLost = false;
        startWatchers();
        const QList<quint32> ids = m_Spaces.keys();
        for (quint32 id : ids) {
            const TSpacePtr space = m_Spaces.value(id);
            if (space && space->isActive()) {
                space->setSpaceState(CWatchDogSpace::eReady);
                emit doSpaceReady(id);
            }
        }
    } else if (isWholeSpaceModule(module) || (module == CModuleTypes::eSocketApi && spaceID == 0)) {
        const CModuleTypes::_ModuleType_ flag = CModuleTypes::_ModuleType_(module);
        const QList<quint32> ids = m_Spaces.keys();
        for (quint32 id : ids) {
            const TSpacePtr space = m_Spaces.value(id);
            if (!space || space->isActiveModule(flag))
                continue;
            space->addActiveModule(flag);
            makeReadyIfActive(id, *space);
        }
    } else if (module == CModuleTypes::eSocketApi) {
        bool known = false;
        {
            QMutexLocker locker(&m_PeersMutex);
            const auto it = m_Peers.find(spaceID);
            if (it != m_Peers.end()) {
                it->setState(CWatchDogPeer::eConnected);
                known = true;
            }
        }
        if (known && isDaemonPeer(spaceID))
            QV_LOG_DEBUG;
    }
    wakeWaits();
}

void CWatchDog::onShuttingDown(quint32 type, quint32 spaceID)
{
    QV_LOG_DEBUG.noquote().nospace() << moduleName(type) << " is shutting down!";
    if (IStatusInfoConsumer::intToModule(type) == CModuleTypes::eWatcherDeamon)
        m_DaemonShuttingDown = (spaceID == 0);
    wakeWaits();
}

void CWatchDog::onShutDown(quint32 type, quint32 spaceID)
{
    QV_LOG_DEBUG.noquote().nospace() << moduleName(type) << " is down!";
    const int module = IStatusInfoConsumer::intToModule(type);
    if (module == CModuleTypes::eWatcher) {
        const TSpacePtr space = m_Spaces.value(spaceID);
        if (space) {
            QV_LOG_DEBUG << "Watcher is down for " << spaceID;
            space->removeActiveModule(CModuleTypes::eWatcher);
        }
    } else if (module == CModuleTypes::eWatcherDeamon) {
        if (spaceID == 0)
            emit doResetSpaces();
    } else if (isWholeSpaceModule(module) || (module == CModuleTypes::eSocketApi && spaceID == 0)) {
        const CModuleTypes::_ModuleType_ flag = CModuleTypes::_ModuleType_(module);
        for (const TSpacePtr &space : qAsConst(m_Spaces))
            space->removeActiveModule(flag);
    } else if (module == CModuleTypes::eSocketApi) {
        QV_LOG_DEBUG << "apiPeerID" << spaceID;
        bool known = false;
        {
            QMutexLocker locker(&m_PeersMutex);
            const auto it = m_Peers.find(spaceID);
            if (it != m_Peers.end()) {
                it->setState(CWatchDogPeer::eDisconnected);
                known = true;
            }
        }
        if (known && isDaemonPeer(spaceID)) {
            QV_LOG_DEBUG;
            // The daemon's connection is gone: the watchers have nothing to watch with. Unless the
            // program stops them, the channel is set up again (the daemon started anew when it
            // ended); the watchers then tell it their folders and scan what changed meanwhile.
            if (!m_DaemonShuttingDown) {
                shutDownWatcherModule();
                m_DaemonLost = true;
            }
            // Every further try that fails (the daemon started anew still on its way up) tries again.
            if (m_DaemonLost && !m_ShuttingDown.loadAcquire() && m_ApiModule
                && CIniFileSettings::instance()->useLiveFileEvents())
                m_ApiModule->reconnectPeer(spaceID);
        }
    }
    wakeWaits();
}

void CWatchDog::onBusy(quint32 type, quint32 spaceID)
{
    if (spaceID == 0)
        return;
    const TSpacePtr space = m_Spaces.value(spaceID);
    if (!space) {
        // A module's late report on a space removed meanwhile (left, or its member removed).
        QV_LOG_DEBUG << "Couldnt find " << spaceID;
        return;
    }
    const int bit = stateBit(IStatusInfoConsumer::intToModule(type));
    if (bit == 0)
        return;
    const CWatchDogSpace::TSpaceState state = space->getSpaceState() | CWatchDogSpace::_SpaceState_(bit);
    space->setSpaceState(state);
    emit doSpaceStateChanged(spaceID, quint32(int(state)));
    wakeWaits();
}

void CWatchDog::onReady(quint32 type, quint32 spaceID)
{
    if (spaceID == 0)
        return;
    const TSpacePtr space = m_Spaces.value(spaceID);
    if (!space) {
        // A module's late report on a space removed meanwhile (left, or its member removed).
        QV_LOG_DEBUG << "Couldnt find " << spaceID;
        return;
    }
    const int module = IStatusInfoConsumer::intToModule(type);
    const int bit = stateBit(module);
    if (bit == 0)
        return;
    int state = int(space->getSpaceState());
    if (module == CModuleTypes::eSpaceDeleter) {
        // The deleter's ready report keeps the space marked: only an activation clears it.
        state |= bit;
    } else {
        if (!(state & bit))
            return;
        state &= ~bit;
    }
    space->setSpaceState(CWatchDogSpace::TSpaceState(state));
    emit doSpaceStateChanged(spaceID, quint32(state));
    wakeWaits();
}

void CWatchDog::onAbort(quint32 type, quint32 spaceID)
{
    QV_LOG_DEBUG.noquote().nospace() << "Module " << int(IStatusInfoConsumer::intToModule(type))
                                     << " is aborted!";
    if (type == 4096) {
        emit doActivateBrokenSpace(spaceID, 6);
        emit doSpaceReady(spaceID);
    } else if (type == quint32(CModuleTypes::eWatcher)) {
        emit doActivateBrokenSpace(spaceID, 7);
        emit doSpaceReady(spaceID);
    } else if (type == quint32(CModuleTypes::eSocketApi)) {
        QV_LOG_DEBUG << "apiPeerID" << spaceID;
        bool known = false;
        {
            QMutexLocker locker(&m_PeersMutex);
            const auto it = m_Peers.find(spaceID);
            if (it != m_Peers.end()) {
                it->setState(CWatchDogPeer::eAborted);
                known = true;
            }
        }
        if (known && isDaemonPeer(spaceID)) {
            if (!m_DaemonShuttingDown)
                shutDownWatcherModule();
            QV_LOG_WARNING << "Unable to connect to Mac FS Events Daemon.";
        }
    }
    wakeWaits();
}

void CWatchDog::onOverload(quint32 type, quint32 spaceID)
{
    Q_UNUSED(spaceID)
    QV_LOG_DEBUG.noquote().nospace() << "Module " << int(IStatusInfoConsumer::intToModule(type))
                                     << " is overloaded!";
}
