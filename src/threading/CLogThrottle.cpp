#include "CLogThrottle.h"

#include <iterator>

CLogThrottle::CLogThrottle(qint64 intervalMs, int maxKeys)
    : m_IntervalMs(qMax<qint64>(1, intervalMs))
    , m_MaxKeys(qMax(1, maxKeys))
{
}

bool CLogThrottle::admit(const QString &key, qint64 now, int *heldBack)
{
    *heldBack = 0;
    auto it = m_Entries.find(key);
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
    if (m_Entries.size() >= m_MaxKeys) {
        // Keys quiet for a whole interval have nothing left to tell but their count, which goes.
        for (auto entry = m_Entries.begin(); entry != m_Entries.end();)
            entry = now - entry->lastSeen >= m_IntervalMs ? m_Entries.erase(entry) : std::next(entry);
        while (m_Entries.size() >= m_MaxKeys) {
            auto quietest = m_Entries.begin();
            for (auto entry = m_Entries.begin(); entry != m_Entries.end(); ++entry)
                if (entry->lastSeen < quietest->lastSeen)
                    quietest = entry;
            m_Entries.erase(quietest);
        }
    }
    m_Entries.insert(key, {now, now, 0});
    return true;
}
