#pragma once

#include <QtGlobal>

// The per-space lock the supervisor keeps, as the modules below it see it: the archiver, the
// scanner, the synchroniser, the archive manager, the file copy and the space deleter take a
// space's lock through CWatchDogSpaceLocker. The supervisor hands itself in when it is made and
// takes itself back when it goes; without one no lock is granted.
class ISpaceLock
{
public:
    virtual ~ISpaceLock() = default;

    // timeout in ms; negative: wait until the lock is free, the space goes or the supervisor stops.
    virtual bool lockSpaceFor(int module, quint32 spaceID, int timeout) = 0;
    virtual bool tryLockSpaceFor(int module, quint32 spaceID) = 0;
    virtual bool unlockSpaceFor(int module, quint32 spaceID) = 0;
    // The synchroniser's wait behind the archiver's running job; *timedOut tells a wait in vain
    // from a refusal at once.
    virtual bool lockSpaceBehindArchiver(int module, quint32 spaceID, int timeout, bool *timedOut) = 0;

    // The lock in force, or null; safe from any thread.
    static ISpaceLock *current();
    // Hands a lock in (null takes it back); takeBack() forgets it only if it is still `lock`.
    static void handIn(ISpaceLock *lock);
    static void takeBack(ISpaceLock *lock);
};
