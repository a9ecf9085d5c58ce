#include "synchronizer/CSyncWaitLedgerMemory.h"

#include <QMutexLocker>

ISyncWaitLedger::SLook CSyncWaitLedgerMemory::look(
    quint32 spaceID, quint32 eventID, const QByteArray &awaited, const QDateTime &now)
{
    QMutexLocker locker(&m_Mutex);
    SEntry &entry = m_Entries[eventID];
    // A row id used again by another space, or waiting for something else now, starts anew.
    if (entry.look.looks == 0 || entry.spaceID != spaceID || entry.awaited != awaited) {
        entry = SEntry();
        entry.spaceID = spaceID;
        entry.awaited = awaited;
        entry.look.first = now;
    }
    SLook &look = entry.look;
    ++look.looks;
    qint64 wait = C_FIRST_LOOK_MSECS;
    for (int i = 1; i < look.looks && wait < C_LAST_LOOK_MSECS; ++i)
        wait *= 2;
    look.next = now.addMSecs(qMin(wait, C_LAST_LOOK_MSECS));
    // A clock set back counts as no time waited.
    const qint64 waited = look.first.msecsTo(now);
    look.pastBound = look.looks > C_BOUND_LOOKS && waited >= C_BOUND_MSECS;
    return look;
}

void CSyncWaitLedgerMemory::end(quint32 spaceID, quint32 eventID)
{
    QMutexLocker locker(&m_Mutex);
    auto it = m_Entries.find(eventID);
    if (it != m_Entries.end() && it->spaceID == spaceID)
        m_Entries.erase(it);
}
