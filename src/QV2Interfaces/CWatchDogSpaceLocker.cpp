#include "CWatchDogSpaceLocker.h"

#include "ISpaceLock.h"

CWatchDogSpaceLocker::CWatchDogSpaceLocker(int module, quint32 spaceID, bool wait, bool *ok)
    : m_Locked(false)
    , m_Module(module)
    , m_SpaceID(spaceID)
{
    const bool locked = wait ? lock(module, spaceID) : tryLock(module, spaceID);
    if (ok)
        *ok = locked;
}

CWatchDogSpaceLocker::~CWatchDogSpaceLocker()
{
    if (m_Locked)
        unlock(m_Module, m_SpaceID);
}

bool CWatchDogSpaceLocker::lock(int module, quint32 spaceID)
{
    ISpaceLock *spaceLock = ISpaceLock::current();
    m_Locked = spaceLock && spaceLock->lockSpaceFor(module, spaceID, -1);
    if (m_Locked) {
        m_Module = module;
        m_SpaceID = spaceID;
    }
    return m_Locked;
}

bool CWatchDogSpaceLocker::tryLock(int module, quint32 spaceID)
{
    ISpaceLock *spaceLock = ISpaceLock::current();
    m_Locked = spaceLock && spaceLock->tryLockSpaceFor(module, spaceID);
    if (m_Locked) {
        m_Module = module;
        m_SpaceID = spaceID;
    }
    return m_Locked;
}

bool CWatchDogSpaceLocker::lockBehindArchiver(int module, quint32 spaceID, int timeout, bool *waitedInVain)
{
    ISpaceLock *spaceLock = ISpaceLock::current();
    bool timedOut = false;
    m_Locked = spaceLock && spaceLock->lockSpaceBehindArchiver(module, spaceID, timeout, &timedOut);
    if (waitedInVain)
        *waitedInVain = timedOut;
    if (m_Locked) {
        m_Module = module;
        m_SpaceID = spaceID;
    }
    return m_Locked;
}

bool CWatchDogSpaceLocker::unlock(int module, quint32 spaceID)
{
    ISpaceLock *spaceLock = ISpaceLock::current();
    const bool released = spaceLock && spaceLock->unlockSpaceFor(module, spaceID);
    if (released)
        m_Locked = false;
    return released;
}
