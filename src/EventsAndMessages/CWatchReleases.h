#pragma once

#include <QHash>
#include <QMutex>
#include <QWaitCondition>

// The spaces whose watch the file-system events daemon has been asked to drop and has not yet
// confirmed dropping. A space folder the program removes or moves itself must outlive the
// daemon's watch of it: the daemon reads a root that vanishes under its watch as a root lost
// (a critical line and a rescan), which our own removal is not. The watcher notes each request it
// hands to a channel to the daemon; that channel ends the note when the daemon answers it, when
// it drops the request, or when it ends itself (the daemon forgets a channel's watches with the
// channel). Thread-safe.
class CWatchReleases
{
public:
    // How long a removal waits for the daemon at most: a daemon that stopped answering must not
    // keep a space from going.
    static const int cWaitLimitMs = 10000;

    // The process's registry, shared by the watcher, the daemon channel and whoever removes a
    // space folder.
    static CWatchReleases &shared();

    // A request to drop the space's watch is on its way to the daemon.
    void requested(quint32 spaceID);
    // The daemon answered one such request, or it will never reach the daemon.
    void released(quint32 spaceID);
    // The channel to the daemon ended: none of its requests will be answered.
    void releaseAll();
    bool isPending(quint32 spaceID) const;
    // Blocks until no request for the space waits any more, at most `timeoutMs`; true when none
    // does.
    bool waitReleased(quint32 spaceID, int timeoutMs = cWaitLimitMs);
    // How many threads wait in waitReleased for the space now (diagnostics and tests).
    int waiters(quint32 spaceID) const;

private:
    mutable QMutex m_Mutex;
    QWaitCondition m_Changed;
    QHash<quint32, int> m_Pending;
    QHash<quint32, int> m_Waiters;
};
