#include "CDamagedObjectTries.h"

CDamagedObjectTries::CDamagedObjectTries(int fetches, qint64 firstPauseMs, qint64 maxPauseMs)
    : m_Fetches(qMax(1, fetches))
    , m_FirstPauseMs(qMax<qint64>(1, firstPauseMs))
    , m_MaxPauseMs(qMax(qMax<qint64>(1, firstPauseMs), maxPauseMs))
{
}

CDamagedObjectTries::EVerdict CDamagedObjectTries::noteDamaged(
    const QString &key, qint64 now, qint64 &pauseMs)
{
    QMutexLocker locker(&m_Lock);
    pauseMs = 0;
    auto it = m_Objects.find(key);
    if (it == m_Objects.end()) {
        if (m_Objects.size() >= cMaxKeys) {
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
    ++object.fetches;
    if (object.fetches >= m_Fetches) {
        m_Objects.erase(it);
        return eGiveUp;
    }
    qint64 pause = m_FirstPauseMs;
    for (int i = 1; i < object.fetches && pause < m_MaxPauseMs; ++i)
        pause *= 2;
    pauseMs = qMin(pause, m_MaxPauseMs);
    object.dueAt = now + pauseMs;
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

bool CDamagedObjectTries::due(const QString &key, qint64 now) const
{
    QMutexLocker locker(&m_Lock);
    const auto it = m_Objects.constFind(key);
    return it == m_Objects.constEnd() || it.value().dueAt <= now;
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
        if (it.key().startsWith(prefix))
            it = m_Objects.erase(it);
        else
            ++it;
    }
}
