/*
 * Counts damaged fetches per key and works out when the next may start. Only noteDamaged() adds or
 * advances an entry; the queries never create one, and the forget methods and clear() drop them.
 * Every access to the table holds one lock, while the limits are constant and read without it.
 * Times must come from one clock, as a stored due time is compared with a later now.
 */
#include "CDamagedObjectTries.h"

#include "CRetryCounter.h"

#include <QMutexLocker>

#include <time.h>

// Settings that are too low are raised: a first pause of 5000 with a cap of 1000 makes both 5000.
CDamagedObjectTries::CDamagedObjectTries(
    int fetches, qint64 firstPauseMs, qint64 maxPauseMs, EGivenUp givenUp, int maxKeys)
    : m_Fetches(qMax(1, fetches))
    , m_FirstPauseMs(qMax<qint64>(1, firstPauseMs))
    , m_MaxPauseMs(qMax(qMax<qint64>(1, firstPauseMs), maxPauseMs))
    , m_GivenUp(givenUp)
    , m_MaxKeys(qMax(1, maxKeys))
{
}

qint64 CDamagedObjectTries::nowMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

qint64 CDamagedObjectTries::pauseAfter(int fetches) const
{
    return CRetryCounter::doublingPause(fetches, m_FirstPauseMs, m_MaxPauseMs);
}

qint64 CDamagedObjectTries::doublingPause(int fetches, qint64 firstPauseMs, qint64 maxPauseMs)
{
    return CRetryCounter::doublingPause(fetches, firstPauseMs, maxPauseMs);
}

CDamagedObjectTries::EVerdict CDamagedObjectTries::noteDamaged(
    const QString &key, qint64 now, qint64 &pauseMs, int *counted)
{
    QMutexLocker locker(&m_Lock);
    pauseMs = 0;
    auto it = m_Objects.find(key);
    if (it == m_Objects.end()) {
        if (m_Objects.size() >= m_MaxKeys) {
            // The table holds at least one entry here, because m_MaxKeys is at least 1. A kept
            // given-up object can be the one dropped; its count then starts over.
            auto oldest = m_Objects.begin();
            for (auto o = m_Objects.begin(); o != m_Objects.end(); ++o)
                if (o.value().firstAt < oldest.value().firstAt)
                    oldest = o;
            m_Objects.erase(oldest);
        }
        SObject object;
        object.firstAt = now;
        it = m_Objects.insert(key, object);
    }
    SObject &object = it.value();
    // Past the bound the count stays: nothing grows without end.
    if (object.fetches < m_Fetches)
        ++object.fetches;
    // With the defaults the pauses are 2000 and 4000 ms, and the third damaged fetch gives up.
    const qint64 pause = pauseAfter(object.fetches);
    object.dueAt = now + pause;
    // Read before the erase below, which leaves the reference dangling.
    if (counted)
        *counted = object.fetches;
    if (object.fetches >= m_Fetches) {
        if (m_GivenUp == eForgetGivenUp)
            m_Objects.erase(it);
        return eGiveUp;
    }
    pauseMs = pause;
    return eFetchAgain;
}

int CDamagedObjectTries::size() const
{
    QMutexLocker locker(&m_Lock);
    return m_Objects.size();
}

int CDamagedObjectTries::fetches(const QString &key) const
{
    QMutexLocker locker(&m_Lock);
    return m_Objects.value(key).fetches;
}

bool CDamagedObjectTries::isGivenUp(const QString &key) const
{
    QMutexLocker locker(&m_Lock);
    return m_Objects.value(key).fetches >= m_Fetches;
}

bool CDamagedObjectTries::due(const QString &key, qint64 now) const
{
    // Takes no lock itself: the mutex is not recursive and the called method locks it.
    return waitBeforeFetch(key, now) == 0;
}

qint64 CDamagedObjectTries::waitBeforeFetch(const QString &key, qint64 now) const
{
    QMutexLocker locker(&m_Lock);
    const auto it = m_Objects.constFind(key);
    if (it == m_Objects.constEnd())
        return 0;
    return it.value().dueAt > now ? it.value().dueAt - now : 0;
}

void CDamagedObjectTries::forget(const QString &key)
{
    QMutexLocker locker(&m_Lock);
    m_Objects.remove(key);
}

void CDamagedObjectTries::forgetPrefix(const QString &prefix)
{
    QMutexLocker locker(&m_Lock);
    for (auto it = m_Objects.begin(); it != m_Objects.end();) {
        // Plain text match: prefix 1 also hits 12:5, so a space's prefix needs its colon.
        if (it.key().startsWith(prefix))
            it = m_Objects.erase(it);
        else
            ++it;
    }
}

void CDamagedObjectTries::clear()
{
    QMutexLocker locker(&m_Lock);
    m_Objects.clear();
}
