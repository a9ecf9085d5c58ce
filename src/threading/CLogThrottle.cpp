/*
 * Passes or holds back each line by the time its key was last written, counting the held ones.
 */
#include "CLogThrottle.h"

CLogThrottle::CLogThrottle(qint64 intervalMs, int maxKeys)
    : m_IntervalMs(qMax<qint64>(1, intervalMs))
    , m_MaxKeys(qMax(1, maxKeys))
{
}

bool CLogThrottle::admit(const QString &key, qint64 now, int *heldBack)
{
    *heldBack = 0;
    auto it = m_Entries.find(key);
    // Held lines leave lastWritten alone, so a steady stream still passes: with 1000 ms, 0 passes,
    // 999 is held, 1000 passes with heldBack 1.
    if (it != m_Entries.end() && now - it->lastWritten < m_IntervalMs) {
        ++it->heldBack;
        it->lastSeen = now;
        return false;
    }
    if (it != m_Entries.end()) {
        *heldBack = it->heldBack;
        it->lastWritten = now;
        it->lastSeen = now;
        it->heldBack = 0;
        return true;
    }
    makeRoomForOneMore(
        m_Entries, m_MaxKeys, now, m_IntervalMs, [](const TEntry &entry) { return entry.lastSeen; });
    m_Entries.insert(key, {now, now, 0});
    return true;
}
