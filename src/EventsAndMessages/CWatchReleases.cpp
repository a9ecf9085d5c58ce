/*
 * Keeps a count of unanswered requests per space, with one mutex over both tables and one
 * condition that wakes waiters. A request must be noted before its answer can arrive, because
 * released ignores a space without an entry.
 */
#include "CWatchReleases.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

CWatchReleases &CWatchReleases::shared()
{
    static CWatchReleases registry;
    return registry;
}

void CWatchReleases::requested(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    ++m_Pending[spaceID];
}

void CWatchReleases::released(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    auto it = m_Pending.find(spaceID);
    // An answer to a request noted before the registry was last emptied is no longer counted.
    if (it == m_Pending.end())
        return;
    // With two requests noted, the first answer leaves 1 and the space stays pending.
    if (--it.value() <= 0)
        m_Pending.erase(it);
    m_Changed.wakeAll();
}

void CWatchReleases::releaseAll()
{
    QMutexLocker locker(&m_Mutex);
    m_Pending.clear();
    m_Changed.wakeAll();
}

bool CWatchReleases::isPending(quint32 spaceID) const
{
    QMutexLocker locker(&m_Mutex);
    return m_Pending.contains(spaceID);
}

bool CWatchReleases::waitReleased(quint32 spaceID, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker locker(&m_Mutex);
    ++m_Waiters[spaceID];
    // Every space shares the condition, so each wake tests this space again; the fixed deadline
    // stops repeated wakes from extending the wait.
    while (m_Pending.contains(spaceID)) {
        if (!m_Changed.wait(&m_Mutex, deadline))
            break;
    }
    if (--m_Waiters[spaceID] <= 0)
        m_Waiters.remove(spaceID);
    return !m_Pending.contains(spaceID);
}

int CWatchReleases::waiters(quint32 spaceID) const
{
    QMutexLocker locker(&m_Mutex);
    return m_Waiters.value(spaceID);
}
