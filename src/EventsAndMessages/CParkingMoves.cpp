#include "CParkingMoves.h"

#include <QFile>
#include <QMutexLocker>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

CParkingMoves::CParkingMoves()
{
    m_Timer.start();
}

CParkingMoves &CParkingMoves::shared()
{
    static CParkingMoves registry;
    return registry;
}

CParkingMoves::SItem CParkingMoves::itemAt(const QString &path)
{
    return itemAt(AT_FDCWD, QFile::encodeName(path));
}

CParkingMoves::SItem CParkingMoves::itemAt(int folderFd, const QByteArray &name)
{
    SItem item;
    struct statx st;
    if (::statx(folderFd, name.constData(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &st) == 0) {
        item.ino = st.stx_ino;
        if (st.stx_mask & STATX_BTIME)
            item.birthNs = qint64(st.stx_btime.tv_sec) * 1000000000 + st.stx_btime.tv_nsec;
        return item;
    }
    // A kernel without statx still gives the number.
    struct stat plain;
    if (errno == ENOSYS && ::fstatat(folderFd, name.constData(), &plain, AT_SYMLINK_NOFOLLOW) == 0)
        item.ino = plain.st_ino;
    return item;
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
        if (it->expires <= nowMs)
            it = m_Entries.erase(it);
        else
            ++it;
    }
}

bool CParkingMoves::sameBirth(qint64 a, qint64 b)
{
    return a == 0 || b == 0 || a == b;
}

CParkingMoves::TEntries::iterator CParkingMoves::firstOf(const QString &key, qint64 nowMs, qint64 birthNs)
{
    auto first = m_Entries.end();
    for (auto it = m_Entries.find(key); it != m_Entries.end() && it.key() == key;) {
        if (it->expires <= nowMs) {
            it = m_Entries.erase(it);
            continue;
        }
        if (sameBirth(it->item.birthNs, birthNs) && (first == m_Entries.end() || it->seq < first->seq))
            first = it;
        ++it;
    }
    return first;
}

void CParkingMoves::expect(quint32 spaceID, const QString &folder, const QString &name, bool directory,
    EReport report, const SItem &item, const QString &place)
{
    // Without the item's number any item at the place would do: nothing is expected then.
    if (item.ino == 0)
        return;
    QMutexLocker locker(&m_Mutex);
    const qint64 nowMs = now();
    if (m_Entries.size() >= cMaxEntries) {
        expire(nowMs);
        // Still full: the entry that would expire first goes.
        while (m_Entries.size() >= cMaxEntries) {
            auto oldest = m_Entries.begin();
            for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it)
                if (it->expires < oldest->expires)
                    oldest = it;
            m_Entries.erase(oldest);
        }
    }
    SEntry entry;
    entry.spaceID = spaceID;
    entry.expires = nowMs + cLifeMs;
    entry.seq = ++m_Seq;
    entry.item = item;
    entry.place = place;
    if (report == eCameBack) {
        // The item parked from this place comes back to it: a removal there is the park's only
        // while the item still stands there.
        const QString left = keyOf(spaceID, folder, name, directory, eLeft, item.ino);
        for (auto it = m_Entries.find(left); it != m_Entries.end() && it.key() == left; ++it)
            it->putBackBy = entry.seq;
    }
    m_Entries.insert(keyOf(spaceID, folder, name, directory, report, item.ino), entry);
}

bool CParkingMoves::take(quint32 spaceID, const QString &folder, const QString &name, bool directory,
    EReport report, quint64 fsid, qint64 birthNs)
{
    if (fsid == 0)
        return false;
    QMutexLocker locker(&m_Mutex);
    if (m_Entries.isEmpty())
        return false;
    const qint64 nowMs = now();
    const QString key = keyOf(spaceID, folder, name, directory, report, fsid);
    // An item born at another time than the one moved is another item given the freed number: the
    // entry stays for the report of its own.
    const auto it = firstOf(key, nowMs, birthNs);
    if (it == m_Entries.end())
        return false;
    const SEntry entry = *it;
    m_Entries.erase(it);
    if (report == eCameBack) {
        if (!entry.place.isEmpty() && entry.item.birthNs != 0) {
            const SItem there = itemAt(entry.place);
            // Another item born with the same number stands there: the report may be its own.
            if (there.ino == fsid && there.birthNs != 0 && there.birthNs != entry.item.birthNs)
                return false;
        }
        // What came is ours; had it gone again already, its removal is judged when reported.
        return true;
    }
    if (entry.putBackBy != 0 && !entry.place.isEmpty()) {
        // Put back since: the park's late report finds it standing at its place; a removal of it
        // from there is the user's.
        const SItem there = itemAt(entry.place);
        const bool stands = there.ino == fsid && sameBirth(entry.item.birthNs, there.birthNs);
        if (!stands)
            return false;
    }
    return true;
}

void CParkingMoves::withdraw(
    quint32 spaceID, const QString &folder, const QString &name, bool directory, EReport report, quint64 fsid)
{
    if (fsid == 0)
        return;
    QMutexLocker locker(&m_Mutex);
    const QString key = keyOf(spaceID, folder, name, directory, report, fsid);
    auto latest = m_Entries.end();
    for (auto it = m_Entries.find(key); it != m_Entries.end() && it.key() == key; ++it)
        if (latest == m_Entries.end() || it->seq > latest->seq)
            latest = it;
    if (latest == m_Entries.end())
        return;
    const quint64 seq = latest->seq;
    m_Entries.erase(latest);
    if (report != eCameBack)
        return;
    // The put-back did not happen: the park's entries are as they were.
    const QString left = keyOf(spaceID, folder, name, directory, eLeft, fsid);
    for (auto it = m_Entries.find(left); it != m_Entries.end() && it.key() == left; ++it)
        if (it->putBackBy == seq)
            it->putBackBy = 0;
}

void CParkingMoves::watchStarting(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    for (auto it = m_Entries.begin(); it != m_Entries.end();) {
        if (it->spaceID == spaceID)
            it = m_Entries.erase(it);
        else
            ++it;
    }
}

int CParkingMoves::size() const
{
    QMutexLocker locker(&m_Mutex);
    return m_Entries.size();
}

void CParkingMoves::clear()
{
    QMutexLocker locker(&m_Mutex);
    m_Entries.clear();
}

void CParkingMoves::setClockForTests(TClock clock)
{
    QMutexLocker locker(&m_Mutex);
    m_Clock = std::move(clock);
}
