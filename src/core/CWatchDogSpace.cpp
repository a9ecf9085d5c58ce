#include "CWatchDogSpace.h"

#include "QV2Interfaces/IStatusInfoConsumer.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QDebugStateSaver>

namespace {

// The modules whose start makes a space's local side complete, and whose presence without the
// reader-writer makes it drained.
const int C_DRAIN_MODULES = CModuleTypes::eScanner | CModuleTypes::eArchiver | CModuleTypes::eSynchronizer
    | CModuleTypes::eRuleEngine | CModuleTypes::eRuleEngineTrigger;

} // namespace

CWatchDogSpace::CWatchDogSpace()
    : m_LockingModule(0)
    , m_SpaceID(0)
    , m_SpaceState(int(eInactive))
    , m_ActiveModules(0)
    , m_Users(0)
    , m_Holders(0)
{
    qvPrintAssert("false", __FILE__, __LINE__);
}

CWatchDogSpace::CWatchDogSpace(quint32 spaceID)
    : m_LockingModule(0)
    , m_SpaceID(spaceID)
    , m_SpaceState(int(eInactive))
    , m_ActiveModules(0)
    , m_Users(0)
    , m_Holders(0)
{
}

CWatchDogSpace::CWatchDogSpace(const CWatchDogSpace &other)
    : m_LockingModule(other.m_LockingModule.loadAcquire())
    , m_SpaceID(other.m_SpaceID)
    , m_SpaceState(other.m_SpaceState.loadAcquire())
    , m_ActiveModules(other.m_ActiveModules)
    , m_Users(0)
    , m_Holders(0)
{
}

CWatchDogSpace &CWatchDogSpace::operator=(const CWatchDogSpace &other)
{
    // The target keeps its own lock and its own users.
    if (this != &other) {
        m_LockingModule.storeRelease(other.m_LockingModule.loadAcquire());
        m_SpaceID = other.m_SpaceID;
        m_SpaceState.storeRelease(other.m_SpaceState.loadAcquire());
        m_ActiveModules = other.m_ActiveModules;
    }
    return *this;
}

CWatchDogSpace::~CWatchDogSpace() = default;

void CWatchDogSpace::addActiveModule(QFlags<CModuleTypes::_ModuleType_> modules)
{
    m_ActiveModules |= int(modules);
}

void CWatchDogSpace::removeActiveModule(QFlags<CModuleTypes::_ModuleType_> modules)
{
    m_ActiveModules &= ~int(modules);
}

bool CWatchDogSpace::isActiveModule(QFlags<CModuleTypes::_ModuleType_> modules) const
{
    return (m_ActiveModules & int(modules)) == int(modules);
}

QStringList CWatchDogSpace::getActiveModules() const
{
    QStringList names;
    for (int bit = 0; bit < 31; ++bit) {
        const int flag = 1 << bit;
        if (m_ActiveModules & flag)
            names.append(IStatusInfoConsumer::intToString(quint32(flag)));
    }
    return names;
}

bool CWatchDogSpace::readFacade(
    bool &needsWatcher, quint32 *syncStateOut, quint32 *deletedOut, int *rightsOut) const
{
    needsWatcher = false;
    CExternalSpaceController *facade = CExternalSpaceController::instance();
    unsigned int syncState = 0;
    if (!facade->getSpaceSyncStateForSpace(m_SpaceID, syncState)) {
        QV_LOG_WARNING << "Could not get SyncState for Space " << m_SpaceID;
        return false;
    }
    unsigned int deleted = 0;
    if (!facade->getDeletedForSpace(m_SpaceID, deleted)) {
        QV_LOG_WARNING << "Could not get Deleted for Space " << m_SpaceID;
        return false;
    }
    QFlags<CRightMap::ERightFlag> rights;
    if (!facade->getLocalUserRights(m_SpaceID, rights)) {
        QV_LOG_WARNING << "Could not get local user rights for Space " << m_SpaceID;
        return false;
    }
    // Sync status 1 and deleted spaces are never watched, nor spaces whose files the user may
    // not change.
    needsWatcher = syncState != 1 && deleted == 0 && rights.testFlag(CRightMap::eFileChange);
    if (syncStateOut)
        *syncStateOut = syncState;
    if (deletedOut)
        *deletedOut = deleted;
    if (rightsOut)
        *rightsOut = int(rights);
    return true;
}

bool CWatchDogSpace::isActive() const
{
    bool needsWatcher = false;
    if (!readFacade(needsWatcher))
        return false;
    if (!isActiveModule(QFlags<CModuleTypes::_ModuleType_>(C_LOCAL_MODULES)))
        return false;
    return !needsWatcher || isActiveModule(CModuleTypes::eWatcher);
}

bool CWatchDogSpace::isRWDown() const
{
    bool needsWatcher = false;
    quint32 syncState = 0;
    quint32 deleted = 0;
    int rights = 0;
    if (!readFacade(needsWatcher, &syncState, &deleted, &rights))
        return false;
    QV_LOG_DEBUG << "SpaceID:" << m_SpaceID << "syncState:" << syncState << "deleted:" << deleted
                 << "eFileChange:" << QFlags<CRightMap::ERightFlag>(rights & CRightMap::eFileChange)
                 << "checkWatcher:" << (needsWatcher ? "true" : "false");
    const bool drained = isActiveModule(QFlags<CModuleTypes::_ModuleType_>(C_DRAIN_MODULES))
        && !isActiveModule(CModuleTypes::eReaderWriter);
    return drained && (!needsWatcher || !isActiveModule(CModuleTypes::eWatcher));
}

QDebug operator<<(QDebug debug, const CWatchDogSpace &space)
{
    const int holder = space.getLockingModule();
    const QString lockText = holder == 0
        ? QString()
        : QStringLiteral("locked: ") + IStatusInfoConsumer::intToString(quint32(holder));
    QDebugStateSaver saver(debug);
    debug.nospace() << space.m_SpaceID << ':' << space.getActiveModules() << ' ' << lockText;
    return debug;
}

CWatchDogPeer::CWatchDogPeer()
    : m_PeerID(0)
    , m_PeerState(int(eDisconnected))
{
    qvPrintAssert("false", __FILE__, __LINE__);
}

CWatchDogPeer::CWatchDogPeer(quint32 peerID)
    : m_PeerID(peerID)
    , m_PeerState(int(eDisconnected))
{
}

CWatchDogPeer::~CWatchDogPeer() = default;
