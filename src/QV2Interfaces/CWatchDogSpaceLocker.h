#pragma once

#include <QtGlobal>

// Holds one space's lock for a worker for as long as the object lives. The module value is the
// one IStatusInfoProducer::moduleToInt gives. The lock is the supervisor's (ISpaceLock); without a
// supervisor nothing is locked.
class CWatchDogSpaceLocker
{
public:
    // Locks at once: waiting (wait true) or with the supervisor's short wait; *ok, when given,
    // receives the result.
    CWatchDogSpaceLocker(int module, quint32 spaceID, bool wait, bool *ok = nullptr);
    virtual ~CWatchDogSpaceLocker();

    bool lock(int module, quint32 spaceID);
    bool tryLock(int module, quint32 spaceID);
    // The synchroniser's wait for the archiver's running job (CWatchDog::lockBehindArchiver);
    // *waitedInVain, when given, tells a wait that timed out from a refusal at once.
    bool lockBehindArchiver(int module, quint32 spaceID, int timeout, bool *waitedInVain = nullptr);
    // False when the release failed; the locker then still counts as locked.
    bool unlock(int module, quint32 spaceID);
    bool isLocked() const { return m_Locked; }

private:
    CWatchDogSpaceLocker(const CWatchDogSpaceLocker &) = delete;
    CWatchDogSpaceLocker &operator=(const CWatchDogSpaceLocker &) = delete;

    bool m_Locked;
    int m_Module;
    quint32 m_SpaceID;
};
