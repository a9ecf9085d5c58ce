// The per-space lock and the space table it lives in.
#include "CWatchDog.h"

#include "QV2Interfaces/IStatusInfoConsumer.h"
#include "threading/LogMessageTemplate.h"

#include <QReadLocker>
#include <QWriteLocker>

namespace {

// How long the archive manager waits, whatever it asked for.
const int C_ARCHIVE_MANAGER_WAIT_MS = 1000;
// A wait "without limit" (the space deleter) still ends: at this bound, when the space's record
// goes, or when the supervisor shuts down. It waits in slices so that it sees the last two.
const int C_UNLIMITED_WAIT_BOUND_MS = 5 * 60 * 1000;
const int C_UNLIMITED_WAIT_SLICE_MS = 200;

enum _LockKind_
{
    eNoKind,
    eRead,
    eWrite
};

// The lock kind of a requesting module and the holders that refuse it at once.
_LockKind_ lockRule(int module, int &refusingHolders)
{
    const int deleterOrManager = CModuleTypes::eSpaceDeleter | CModuleTypes::eArchiveManager;
    switch (module) {
    case CModuleTypes::eScanner:
        refusingHolders = CModuleTypes::eArchiver | CModuleTypes::eSynchronizer | deleterOrManager;
        return eWrite;
    case CModuleTypes::eArchiver:
        refusingHolders = deleterOrManager;
        return eRead;
    case CModuleTypes::eSynchronizer:
        refusingHolders = CModuleTypes::eScanner | CModuleTypes::eArchiver | deleterOrManager;
        return eWrite;
    case CModuleTypes::eCopyDialog:
        refusingHolders = CModuleTypes::eScanner | CModuleTypes::eSynchronizer | deleterOrManager;
        return eRead;
    case CModuleTypes::eSpaceDeleter:
    case CModuleTypes::eArchiveManager:
        refusingHolders = 0;
        return eWrite;
    default:
        refusingHolders = 0;
        return eNoKind;
    }
}

bool tryTake(QReadWriteLock &lock, _LockKind_ kind, int timeout)
{
    return kind == eWrite ? lock.tryLockForWrite(timeout) : lock.tryLockForRead(timeout);
}

} // namespace

CWatchDog::TSpacePtr CWatchDog::findSpace(quint32 spaceID) const
{
    QReadLocker guard(&m_SpacesGuard);
    return m_Spaces.value(spaceID);
}

CWatchDog::TSpacePtr CWatchDog::findSpaceForUnlock(quint32 spaceID) const
{
    QReadLocker guard(&m_SpacesGuard);
    TSpacePtr space = m_Spaces.value(spaceID);
    if (space)
        return space;
    // A removed record whose lock is still held or awaited: its holder must still release it.
    for (const TSpacePtr &retired : m_RetiredSpaces) {
        if (retired->m_SpaceID == spaceID)
            return retired;
    }
    return TSpacePtr();
}

CWatchDog::TSpacePtr CWatchDog::resetSpace(quint32 spaceID)
{
    QWriteLocker guard(&m_SpacesGuard);
    TSpacePtr space = m_Spaces.value(spaceID);
    if (!space) {
        for (int i = 0; i < m_RetiredSpaces.size(); ++i) {
            if (m_RetiredSpaces.at(i)->m_SpaceID == spaceID) {
                space = m_RetiredSpaces.takeAt(i);
                break;
            }
        }
    }
    if (space && space->m_Users.loadAcquire() > 0) {
        // Its lock is held or awaited: the record stays where it is and only its values start
        // afresh, so that the holders release the lock they took.
        space->setSpaceState(CWatchDogSpace::eInactive);
        space->m_ActiveModules = 0;
    } else {
        space = TSpacePtr::create(spaceID);
    }
    m_Spaces.insert(spaceID, space);
    return space;
}

void CWatchDog::removeSpace(quint32 spaceID)
{
    QWriteLocker guard(&m_SpacesGuard);
    const TSpacePtr space = m_Spaces.take(spaceID);
    // New requests cannot reach the record any more; while it is in use it waits for its last user.
    if (space && space->m_Users.loadAcquire() > 0)
        m_RetiredSpaces.append(space);
}

void CWatchDog::clearSpaces()
{
    const QList<quint32> ids = m_Spaces.keys();
    for (quint32 id : ids)
        removeSpace(id);
}

void CWatchDog::releaseUser(const TSpacePtr &space)
{
    if (space->m_Users.fetchAndAddOrdered(-1) != 1)
        return;
    QWriteLocker guard(&m_SpacesGuard);
    if (space->m_Users.loadAcquire() == 0)
        m_RetiredSpaces.removeAll(space);
}

bool CWatchDog::lock(int module, quint32 spaceID, int timeout)
{
    return lockSpace(module, spaceID, timeout) == eLocked;
}

bool CWatchDog::tryLock(int module, quint32 spaceID)
{
    return lock(module, spaceID, 1000);
}

bool CWatchDog::lockSpaceFor(int module, quint32 spaceID, int timeout)
{
    return lock(module, spaceID, timeout);
}

bool CWatchDog::tryLockSpaceFor(int module, quint32 spaceID)
{
    return tryLock(module, spaceID);
}

bool CWatchDog::unlockSpaceFor(int module, quint32 spaceID)
{
    return unlock(module, spaceID);
}

bool CWatchDog::lockSpaceBehindArchiver(int module, quint32 spaceID, int timeout, bool *timedOut)
{
    const TLockOutcome outcome = lockBehindArchiver(module, spaceID, timeout);
    if (timedOut)
        *timedOut = outcome == eTimedOut;
    return outcome == eLocked;
}

CWatchDog::TLockOutcome CWatchDog::lockSpace(int module, quint32 spaceID, int timeout)
{
    return takeSpace(module, spaceID, timeout, false);
}

CWatchDog::TLockOutcome CWatchDog::lockBehindArchiver(int module, quint32 spaceID, int timeout)
{
    return takeSpace(module, spaceID, qMax(0, timeout), true);
}

CWatchDog::TLockOutcome CWatchDog::takeSpace(int module, quint32 spaceID, int timeout, bool behindArchiver)
{
    TSpacePtr space;
    {
        QReadLocker guard(&m_SpacesGuard);
        space = m_Spaces.value(spaceID);
        // Counted while the table cannot change, so that a removal sees this request.
        if (space)
            space->m_Users.ref();
    }
    if (!space) {
        QV_LOG_WARNING << "no such space! " << spaceID;
        return eNoSuchSpace;
    }
    TLockOutcome outcome = eTimedOut;
    int refusing = 0;
    _LockKind_ kind = eNoKind;
    const int mapped = IStatusInfoConsumer::intToModule(quint32(module));
    if (space->isInactive()) {
        QV_LOG_WARNING << "locking denied, space" << spaceID << "is inactive ...";
        outcome = eSpaceInactive;
    } else if (mapped == CModuleTypes::eNone || mapped == -1) {
        QV_LOG_CRITICAL << "locking denied for undefined module ...";
        outcome = eUndefinedModule;
    } else if ((kind = lockRule(mapped, refusing)) == eNoKind) {
        outcome = eNotALockingModule;
    } else if ((space->getLockingModule() & refusing)
        && !(behindArchiver && mapped == CModuleTypes::eSynchronizer
            && space->getLockingModule() == CModuleTypes::eArchiver)) {
        QV_LOG_WARNING << "locking denied ...";
        outcome = eRefused;
    } else {
        if (mapped == CModuleTypes::eArchiveManager)
            timeout = C_ARCHIVE_MANAGER_WAIT_MS;
        bool locked = false;
        const bool turnWaiter = behindArchiver && mapped == CModuleTypes::eSynchronizer
            && space->getLockingModule() == CModuleTypes::eArchiver;
        if (turnWaiter)
            space->m_TurnWaiters.ref();
        if (timeout >= 0) {
            locked = tryTake(space->m_Lock, kind, timeout);
        } else {
            for (int waited = 0; !locked && waited < C_UNLIMITED_WAIT_BOUND_MS;
                 waited += C_UNLIMITED_WAIT_SLICE_MS) {
                locked = tryTake(space->m_Lock, kind, C_UNLIMITED_WAIT_SLICE_MS);
                if (!locked && (m_ShuttingDown.loadAcquire() || findSpace(spaceID) != space))
                    break;
            }
            if (!locked)
                QV_LOG_CRITICAL << "gave up waiting for the lock of space" << spaceID;
        }
        if (turnWaiter)
            space->m_TurnWaiters.deref();
        if (locked) {
            space->m_Holders.ref();
            space->m_LockingModule.storeRelease(mapped);
            return eLocked;
        }
    }
    releaseUser(space);
    return outcome;
}

bool CWatchDog::unlock(int module, quint32 spaceID)
{
    Q_UNUSED(module)
    const TSpacePtr space = findSpaceForUnlock(spaceID);
    if (!space) {
        QV_LOG_CRITICAL << "no such space! " << spaceID;
        return false;
    }
    // Releasing a lock nobody holds would corrupt it: refused.
    int holders = space->m_Holders.loadAcquire();
    do {
        if (holders <= 0) {
            QV_LOG_CRITICAL << "unlock of space" << spaceID << "that nobody holds";
            return false;
        }
    } while (!space->m_Holders.testAndSetOrdered(holders, holders - 1, holders));
    space->m_LockingModule.storeRelease(0);
    space->m_Lock.unlock();
    releaseUser(space);
    return true;
}

bool CWatchDog::getSpaceRecord(quint32 spaceID, CWatchDogSpace &record) const
{
    const TSpacePtr space = findSpace(spaceID);
    if (!space)
        return false;
    record = *space;
    return true;
}

QList<quint32> CWatchDog::getSpaceIDs() const
{
    QReadLocker guard(&m_SpacesGuard);
    return m_Spaces.keys();
}

int CWatchDog::getLockUsers(quint32 spaceID) const
{
    const TSpacePtr space = findSpaceForUnlock(spaceID);
    return space ? space->m_Users.loadAcquire() : -1;
}

int CWatchDog::getTurnWaiters(quint32 spaceID) const
{
    const TSpacePtr space = findSpaceForUnlock(spaceID);
    return space ? space->m_TurnWaiters.loadAcquire() : -1;
}
