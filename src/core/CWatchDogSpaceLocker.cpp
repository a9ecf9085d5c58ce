#include "CWatchDogSpaceLocker.h"

#include "CWatchDog.h"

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
    m_Locked = CWatchDog::instance()->lock(module, spaceID, -1);
    if (m_Locked) {
        m_Module = module;
        m_SpaceID = spaceID;
    }
    return m_Locked;
}

bool CWatchDogSpaceLocker::tryLock(int module, quint32 spaceID)
{
    m_Locked = CWatchDog::instance()->tryLock(module, spaceID);
    if (m_Locked) {
        m_Module = module;
        m_SpaceID = spaceID;
    }
    return m_Locked;
}

bool CWatchDogSpaceLocker::lockBehindArchiver(int module, quint32 spaceID, int timeout, bool *waitedInVain)
{
    const CWatchDog::TLockOutcome outcome = CWatchDog::instance()->lockBehindArchiver(module, spaceID, timeout);
    if (waitedInVain)
        *waitedInVain = outcome == CWatchDog::eTimedOut;
    m_Locked = outcome == CWatchDog::eLocked;
    if (m_Locked) {
        m_Module = module;
        m_SpaceID = spaceID;
    }
    return m_Locked;
}

bool CWatchDogSpaceLocker::unlock(int module, quint32 spaceID)
{
    const bool released = CWatchDog::instance()->unlock(module, spaceID);
    if (released)
        m_Locked = false;
    return released;
}
