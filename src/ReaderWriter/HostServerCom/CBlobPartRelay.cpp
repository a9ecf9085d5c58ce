/*
 * Keeps the last report on a blob part under a mutex and passes the reports on as signals. The
 * packing side calls started(), then packed() as it goes on, then finished() or abandoned().
 * stateOf() lets a listener made later catch up, and forget() drops what is kept, including the
 * part's count of failed ranges.
 */
#include "CBlobPartRelay.h"

#include <QMutexLocker>

void CBlobPartRelay::started(quint32 spaceID, quint32 partRowID)
{
    QMutexLocker locker(&m_Mutex);
    m_States[partRowID].spaceID = spaceID;
}

void CBlobPartRelay::packed(quint32 spaceID, quint32 partRowID, const QString &file, qint64 bytes)
{
    {
        QMutexLocker locker(&m_Mutex);
        SState &state = m_States[partRowID];
        state.spaceID = spaceID;
        state.file = file;
        state.packed = qMax(state.packed, bytes);
    }
    // Emitted after the lock is released: a slot run directly in this thread may call stateOf(),
    // which would deadlock on the non-recursive mutex.
    emit doPartPacked(spaceID, partRowID, file, bytes);
}

void CBlobPartRelay::finished(quint32 spaceID, quint32 partRowID, qint64 total, const QString &file)
{
    {
        QMutexLocker locker(&m_Mutex);
        SState &state = m_States[partRowID];
        state.spaceID = spaceID;
        state.file = file;
        state.total = total;
        state.packed = total;
    }
    // The signal carries no path, so a listener reads the file's place through stateOf(): the
    // state has to be stored before this.
    emit doPartFinished(spaceID, partRowID, total);
}

void CBlobPartRelay::abandoned(quint32 spaceID, quint32 partRowID)
{
    {
        QMutexLocker locker(&m_Mutex);
        m_States.remove(partRowID);
    }
    emit doPartAbandoned(spaceID, partRowID);
}

bool CBlobPartRelay::stateOf(quint32 partRowID, SState &state) const
{
    QMutexLocker locker(&m_Mutex);
    auto it = m_States.constFind(partRowID);
    if (it == m_States.constEnd())
        return false;
    state = it.value();
    return true;
}

void CBlobPartRelay::forget(quint32 partRowID)
{
    QMutexLocker locker(&m_Mutex);
    m_States.remove(partRowID);
    m_RangeFailures.remove(partRowID);
}

int CBlobPartRelay::rangeFailures(quint32 partRowID) const
{
    QMutexLocker locker(&m_Mutex);
    return m_RangeFailures.value(partRowID, 0);
}

void CBlobPartRelay::setRangeFailures(quint32 partRowID, int failures)
{
    QMutexLocker locker(&m_Mutex);
    // A count of 0 is not stored, as a missing entry reads as 0.
    if (failures > 0)
        m_RangeFailures.insert(partRowID, failures);
    else
        m_RangeFailures.remove(partRowID);
}
