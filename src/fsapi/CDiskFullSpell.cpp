/*
 * Keeps a map of open roads, each with the largest write that failed on it, and begins a spell
 * when the first failure is met. An entry leaves the map through a large enough write or a look
 * that finds room, and the spell is over once the map is empty.
 */
#include "CDiskFullSpell.h"

#include <QtGlobal>

CDiskFullSpell::CDiskFullSpell(qint64 quietMs)
    : m_QuietMs(qMax<qint64>(1, quietMs))
{
}

bool CDiskFullSpell::met(int road, const QString &path, qint64 needed, qint64 nowMs)
{
    const bool begins = !m_On;
    m_On = true;
    if (begins) {
        m_FirstRoad = road;
        m_FirstPath = path;
    } else if (road == m_FirstRoad && m_FirstPath.isEmpty()) {
        m_FirstPath = path;
    }
    m_LastMetMs = nowMs;
    SOpen &open = m_Open[road];
    // The largest write that failed is what the road must be able to write again.
    open.needed = qMax(open.needed, qMax<qint64>(needed, 1));
    if (!path.isEmpty())
        open.path = path;
    return begins;
}

bool CDiskFullSpell::wrote(int road, qint64 bytes)
{
    const auto it = m_Open.find(road);
    if (it == m_Open.end())
        return false;
    if (bytes >= 0 && bytes < it->needed)
        return false;
    m_Open.erase(it);
    return endIfClosed();
}

qint64 CDiskFullSpell::lookDueAt() const
{
    if (!m_On || m_Open.isEmpty())
        return -1;
    // Met at 10000 and last looked at 40000 with a quiet interval of 30000, the next look is due
    // at 70000; a new failure at 50000 pushes it to 80000.
    return qMax(m_LastMetMs, m_LastLookMs) + m_QuietMs;
}

bool CDiskFullSpell::look(qint64 nowMs, const std::function<bool(const QString &, qint64)> &hasRoom)
{
    const qint64 due = lookDueAt();
    if (due < 0 || nowMs < due)
        return false;
    // Counted even when no room is found, so the next look waits a full interval.
    m_LastLookMs = nowMs;
    for (auto it = m_Open.begin(); it != m_Open.end();) {
        if (!it->path.isEmpty() && hasRoom && hasRoom(it->path, it->needed))
            it = m_Open.erase(it);
        else
            ++it;
    }
    return endIfClosed();
}

bool CDiskFullSpell::endIfClosed()
{
    if (!m_On || !m_Open.isEmpty())
        return false;
    m_On = false;
    m_LastLookMs = 0;
    return true;
}

void CDiskFullSpell::reset()
{
    m_On = false;
    m_FirstRoad = -1;
    m_FirstPath.clear();
    m_LastMetMs = 0;
    m_LastLookMs = 0;
    m_Open.clear();
}
