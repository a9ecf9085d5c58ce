/*
 * Keeps, per space, a list of passed log entries and the time each may be looked at again. Entries
 * come in through load, add or follow; the caller asks due for one, reports lookBegins before
 * reading it, and calls remove once it reads sound. All times come from the caller, and every due
 * time but that of load is built with pauseAfter. Nothing here locks, so calls must not overlap.
 */
#include "CPassedLogLooks.h"

// The first pause is at least 1 ms and the cap at least the first pause, so the doubling in
// pauseAfter always has a positive start and a reachable end.
CPassedLogLooks::CPassedLogLooks(qint64 firstPauseMs, qint64 maxPauseMs)
    : m_FirstPauseMs(qMax<qint64>(firstPauseMs, 1))
    , m_MaxPauseMs(qMax<qint64>(maxPauseMs, qMax<qint64>(firstPauseMs, 1)))
{
}

void CPassedLogLooks::load(quint32 spaceID, const QList<SEntry> &entries, qint64 now)
{
    QList<SEntry> &kept = m_Entries[spaceID];
    kept.clear();
    for (SEntry entry : entries) {
        entry.dueAt = now;
        kept.append(entry);
    }
    m_Loaded.insert(spaceID);
}

void CPassedLogLooks::add(quint32 spaceID, const QString &position, quint64 size, qint64 now)
{
    QList<SEntry> &kept = m_Entries[spaceID];
    for (const SEntry &entry : qAsConst(kept)) {
        if (entry.position == position)
            return;
    }
    SEntry entry;
    entry.position = position;
    entry.size = size;
    entry.dueAt = now + pauseAfter(0);
    kept.append(entry);
    while (kept.size() > cMaxEntriesPerSpace)
        kept.removeFirst();
}

void CPassedLogLooks::follow(quint32 spaceID, const QList<SEntry> &entries, qint64 now)
{
    if (!isLoaded(spaceID))
        return;
    QHash<QString, SEntry> known;
    for (const SEntry &entry : qAsConst(m_Entries[spaceID]))
        known.insert(entry.position, entry);
    QList<SEntry> kept;
    for (SEntry entry : entries) {
        const auto it = known.constFind(entry.position);
        if (it != known.constEnd()) {
            // The kept copy wins over the row, so a due time already running is not restarted. The
            // resulting order is that of the rows.
            kept.append(it.value());
            continue;
        }
        entry.dueAt = now + pauseAfter(entry.looks);
        kept.append(entry);
    }
    m_Entries[spaceID] = kept;
}

bool CPassedLogLooks::due(quint32 spaceID, qint64 now, SEntry &entry) const
{
    const auto it = m_Entries.constFind(spaceID);
    if (it == m_Entries.constEnd())
        return false;
    for (const SEntry &kept : it.value()) {
        if (kept.dueAt <= now) {
            entry = kept;
            return true;
        }
    }
    return false;
}

unsigned int CPassedLogLooks::lookBegins(quint32 spaceID, const QString &position, qint64 now)
{
    for (SEntry &entry : m_Entries[spaceID]) {
        if (entry.position != position)
            continue;
        // The count stops rising at 64; pauseAfter has long reached the default cap by then.
        if (entry.looks < 64)
            ++entry.looks;
        entry.dueAt = now + pauseAfter(entry.looks);
        return entry.looks;
    }
    return 0;
}

void CPassedLogLooks::remove(quint32 spaceID, const QString &position)
{
    const auto it = m_Entries.find(spaceID);
    if (it == m_Entries.end())
        return;
    for (int i = 0; i < it.value().size(); ++i) {
        if (it.value().at(i).position == position) {
            it.value().removeAt(i);
            return;
        }
    }
}

bool CPassedLogLooks::contains(quint32 spaceID, const QString &position) const
{
    for (const SEntry &entry : m_Entries.value(spaceID)) {
        if (entry.position == position)
            return true;
    }
    return false;
}

void CPassedLogLooks::forgetSpace(quint32 spaceID)
{
    m_Entries.remove(spaceID);
    m_Loaded.remove(spaceID);
}

qint64 CPassedLogLooks::pauseAfter(unsigned int looks) const
{
    qint64 pause = m_FirstPauseMs;
    // With the defaults the pauses are 10, 20, 40, 80, 160 and 320 minutes for 0 to 5 looks; the
    // sixth doubling gives 640, which the cap cuts to 480.
    for (unsigned int i = 0; i < looks && pause < m_MaxPauseMs; ++i)
        pause *= 2;
    return qMin(pause, m_MaxPauseMs);
}
