/*
 * Keeps a counted set of expected reports, each found by one string key. expect() adds one to an
 * entry's count and take() removes one; an entry goes when its count reaches 0, its life is over
 * or room is needed. m_Count is the sum of the counts of the entries, so whatever erases an entry
 * must lower it too. The helpers now() and expire() take no lock and rely on the caller holding
 * m_Mutex.
 */
#include "CParkingMoves.h"

#include <QMutexLocker>

CParkingMoves::CParkingMoves()
{
    m_Timer.start();
}

CParkingMoves &CParkingMoves::shared()
{
    static CParkingMoves registry;
    return registry;
}

QString CParkingMoves::keyOf(
    quint32 spaceID, const QString &folder, const QString &name, bool directory, EReport report, quint64 fsid)
{
    // Reports name a folder with and without its separators; the key does not care.
    QString place = folder;
    while (place.startsWith(QLatin1Char('/')))
        place.remove(0, 1);
    while (place.endsWith(QLatin1Char('/')))
        place.chop(1);
    QString item = name;
    while (item.endsWith(QLatin1Char('/')))
        item.chop(1);
    // Space 7, folder "/a/b/", directory "c/", eLeft and id 42 give "7Ld42/a/b", a line feed and
    // "c". The line feed keeps folder "a" with name "b/c" apart from folder "a/b" with name "c".
    return QString::number(spaceID) + QLatin1Char(report == eLeft ? 'L' : 'B')
        + QLatin1Char(directory ? 'd' : 'f') + QString::number(fsid) + QLatin1Char('/') + place
        + QLatin1Char('\n') + item;
}

qint64 CParkingMoves::now() const
{
    return m_Clock ? m_Clock() : m_Timer.elapsed();
}

void CParkingMoves::expire(qint64 nowMs)
{
    for (auto it = m_Entries.begin(); it != m_Entries.end();) {
        if (it->expires <= nowMs) {
            m_Count -= it->count;
            it = m_Entries.erase(it);
        } else {
            ++it;
        }
    }
}

void CParkingMoves::expect(
    quint32 spaceID, const QString &folder, const QString &name, bool directory, EReport report, quint64 fsid)
{
    // Without the item's id any item at the place would do: nothing is expected then.
    if (fsid == 0)
        return;
    QMutexLocker locker(&m_Mutex);
    const qint64 nowMs = now();
    // Expired entries are swept only when the registry is full, so until then size() can still
    // count them.
    if (m_Count >= cMaxEntries) {
        expire(nowMs);
        // Still full: the entry that would expire first goes.
        while (m_Count >= cMaxEntries && !m_Entries.isEmpty()) {
            auto oldest = m_Entries.begin();
            for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it)
                if (it->expires < oldest->expires)
                    oldest = it;
            // The whole entry goes with all its counts, so m_Count can fall by more than one.
            m_Count -= oldest->count;
            m_Entries.erase(oldest);
        }
    }
    // A new key starts with count 0. For a known key the new expiry holds for its earlier counts
    // too: expected at 0 and again at 50000, both last until 110000.
    SEntry &entry = m_Entries[keyOf(spaceID, folder, name, directory, report, fsid)];
    entry.expires = nowMs + cLifeMs;
    ++entry.count;
    ++m_Count;
}

bool CParkingMoves::take(
    quint32 spaceID, const QString &folder, const QString &name, bool directory, EReport report, quint64 fsid)
{
    if (fsid == 0)
        return false;
    QMutexLocker locker(&m_Mutex);
    if (m_Entries.isEmpty())
        return false;
    const auto it = m_Entries.find(keyOf(spaceID, folder, name, directory, report, fsid));
    if (it == m_Entries.end())
        return false;
    // The end of the life is exclusive: an entry made at 1000 is still taken at 60999, but at
    // 61000 it is dropped with all its counts.
    if (it->expires <= now()) {
        m_Count -= it->count;
        m_Entries.erase(it);
        return false;
    }
    --m_Count;
    if (--it->count == 0)
        m_Entries.erase(it);
    return true;
}

int CParkingMoves::size() const
{
    QMutexLocker locker(&m_Mutex);
    return m_Count;
}

void CParkingMoves::clear()
{
    QMutexLocker locker(&m_Mutex);
    m_Entries.clear();
    m_Count = 0;
}

void CParkingMoves::setClockForTests(TClock clock)
{
    QMutexLocker locker(&m_Mutex);
    m_Clock = std::move(clock);
}
