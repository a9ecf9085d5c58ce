/*
 * Counts the damaged copies noted for each pair of space and version ID and turns the count into a
 * wait before the next fetch. noteDamaged() records, waitBeforeFetch() reads and forget() drops an
 * entry, all under one mutex. Callers pass the time in, and it must come from one clock, such as
 * nowMs().
 */
#include "cryptography/CDamagedBlobs.h"

#include <QMutexLocker>

#include <time.h>

namespace {
// Entries of versions nobody fetches again are few; a bound keeps a long run's list small.
const int cMaxEntries = 4096;
} // namespace

CDamagedBlobs &CDamagedBlobs::instance()
{
    static CDamagedBlobs blobs;
    return blobs;
}

qint64 CDamagedBlobs::nowMs()
{
    // The monotonic clock does not jump when the system time is set.
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int CDamagedBlobs::noteDamaged(quint32 spaceID, const QString &globalVersionID, qint64 nowMs)
{
    QMutexLocker lock(&m_Mutex);
    const TKey key(spaceID, globalVersionID);
    // Only a new pair pushes an entry out of a full list.
    if (!m_Entries.contains(key) && m_Entries.size() >= cMaxEntries)
        m_Entries.erase(m_Entries.begin());
    SEntry &entry = m_Entries[key];
    if (entry.copies < cMaxDamagedFetches)
        ++entry.copies;
    entry.lastMs = nowMs;
    return entry.copies;
}

int CDamagedBlobs::damagedCopies(quint32 spaceID, const QString &globalVersionID) const
{
    QMutexLocker lock(&m_Mutex);
    return m_Entries.value(TKey(spaceID, globalVersionID)).copies;
}

qint64 CDamagedBlobs::waitAfter(int damagedCopies)
{
    if (damagedCopies < 1)
        return 0;
    // Doubles per further copy: three copies give four times the first wait, capped at cMaxWaitMs.
    qint64 wait = cFirstWaitMs;
    for (int i = 1; i < damagedCopies && wait < cMaxWaitMs; ++i)
        wait *= 2;
    return qMin(wait, cMaxWaitMs);
}

qint64 CDamagedBlobs::waitBeforeFetch(quint32 spaceID, const QString &globalVersionID, qint64 nowMs) const
{
    QMutexLocker lock(&m_Mutex);
    const auto it = m_Entries.constFind(TKey(spaceID, globalVersionID));
    if (it == m_Entries.constEnd())
        return 0;
    const qint64 notBefore = it->lastMs + waitAfter(it->copies);
    return notBefore > nowMs ? notBefore - nowMs : 0;
}

void CDamagedBlobs::forget(quint32 spaceID, const QString &globalVersionID)
{
    QMutexLocker lock(&m_Mutex);
    m_Entries.remove(TKey(spaceID, globalVersionID));
}

void CDamagedBlobs::clear()
{
    QMutexLocker lock(&m_Mutex);
    m_Entries.clear();
}
