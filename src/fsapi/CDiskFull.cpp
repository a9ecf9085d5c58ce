#include "CDiskFull.h"

#include "threading/LogMessageTemplate.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

CDiskFull *CDiskFull::instance()
{
    static CDiskFull *const s_Instance = new CDiskFull;
    return s_Instance;
}

CDiskFull::CDiskFull()
    : m_LookTimer(new QTimer(this))
{
    m_LookTimer->setSingleShot(true);
    connect(m_LookTimer, &QTimer::timeout, this, &CDiskFull::onLook);
    if (QCoreApplication::instance() && thread() != QCoreApplication::instance()->thread())
        moveToThread(QCoreApplication::instance()->thread());
}

qint64 CDiskFull::nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

const char *CDiskFull::roadName(ERoad road)
{
    switch (road) {
    case eDownload:
        return "download";
    case eExchange:
        return "exchange into the space folder";
    case eArchive:
        return "archive of received blobs";
    case eArchiver:
        return "archiver";
    case ePacker:
        return "packer";
    case eDatabase:
        return "database server";
    case eMessages:
        return "download of messages";
    case eRoadCount:
        break;
    }
    return "unknown";
}

bool CDiskFull::keepsLargerHeld(ERoad road)
{
    // The exchange holds each received file apart, and its room watch alone takes them up again
    // on the file system where they wait; the other roads try their own writes again themselves.
    return road == eExchange;
}

bool CDiskFull::isNoSpaceError(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

namespace {

// The nearest folder on the way that exists: a file not made yet has no file system.
QString existingOnTheWay(const QString &path)
{
    QString at = QFileInfo(path).absoluteFilePath();
    while (!at.isEmpty() && !QFileInfo::exists(at)) {
        const QString up = QFileInfo(at).absolutePath();
        if (up == at)
            break;
        at = up;
    }
    return at;
}

// The largest write of the probe: a quota's room beyond it is not looked for (a write that then
// fails again waits a longer step).
const qint64 cRoomProbeBytes = 64 * 1024;

} // namespace

bool CDiskFull::fileSystemOf(const QString &path, quint64 &device)
{
    if (path.isEmpty())
        return false;
    const QString at = existingOnTheWay(path);
    struct stat st;
    if (at.isEmpty() || ::stat(QFile::encodeName(at).constData(), &st) != 0)
        return false;
    device = quint64(st.st_dev);
    return true;
}

bool CDiskFull::lacksRoomFor(const QString &path, qint64 needed)
{
    const QString at = existingOnTheWay(path);
    struct statvfs status;
    if (at.isEmpty() || ::statvfs(QFile::encodeName(at).constData(), &status) != 0)
        return false;
    const qint64 free = qint64(status.f_bavail) * qint64(status.f_frsize ? status.f_frsize : status.f_bsize);
    // A write makes a file (a temporary at least): a file system whose inodes are spent has no room
    // however many blocks are free. One that counts no inodes at all (f_files 0) has no such limit.
    const bool noInodes = status.f_files != 0 && status.f_favail == 0;
    return noInodes || free < qMax<qint64>(needed, 1);
}

bool CDiskFull::probeWrite(const QString &path, qint64 needed)
{
    QString folder = existingOnTheWay(path);
    if (folder.isEmpty())
        return false;
    if (!QFileInfo(folder).isDir())
        folder = QFileInfo(folder).absolutePath();
    const QByteArray encoded = QFile::encodeName(folder);
    // A file without a name where the file system knows one: nothing ever sees it, and it goes
    // with its descriptor. Where there is none, a hidden name of this process's own.
    int fd = ::open(encoded.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    QByteArray named;
    if (fd < 0 && !isNoSpaceError(errno)) {
        static QAtomicInteger<quint32> s_Count;
        named = encoded + "/.room-probe-" + QByteArray::number(qint64(::getpid())) + '-'
            + QByteArray::number(s_Count.fetchAndAddRelaxed(1));
        fd = ::open(named.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    }
    if (fd < 0)
        return !isNoSpaceError(errno);
    bool room = true;
    static const char zeros[4096] = {};
    qint64 left = qBound<qint64>(1, needed, cRoomProbeBytes);
    while (left > 0) {
        const ssize_t written = ::write(fd, zeros, size_t(qMin<qint64>(left, qint64(sizeof(zeros)))));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            room = !isNoSpaceError(errno);
        if (written <= 0)
            break;
        left -= written;
    }
    ::close(fd);
    if (!named.isEmpty())
        ::unlink(named.constData());
    return room;
}

bool CDiskFull::hasRoomAgain(const QString &path, qint64 needed)
{
    // Blocks and inodes as the file system counts them, then a small write for what it does not
    // show (a quota of the user, a reserve of its own).
    return !lacksRoomFor(path, needed) && probeWrite(path, needed);
}

bool CDiskFull::failedForWantOfRoom(const QString &path, int error, qint64 needed)
{
    return isNoSpaceError(error) || lacksRoomFor(path, needed);
}

QString CDiskFull::writeErrorText(int error, const QString &deviceText)
{
    if (error != 0)
        return QString::fromLocal8Bit(std::strerror(error));
    return deviceText.isEmpty() ? QStringLiteral("cause unknown") : deviceText;
}

QString CDiskFull::placeShown(const QString &path)
{
    if (path.isEmpty())
        return path;
    const QString clean = QDir::cleanPath(path);
    const QStringList parts = clean.split(QLatin1Char('/'));
    for (int i = 0; i < parts.size(); ++i) {
        // The program's own folders are hidden; the person knows the folder they lie in.
        if (parts.at(i).startsWith(QLatin1Char('.')) && parts.at(i) != QLatin1String("..")) {
            const QString above = parts.mid(0, i).join(QLatin1Char('/'));
            return above.isEmpty() ? QStringLiteral("/") : above;
        }
    }
    return clean;
}

CDiskFullSpell &CDiskFull::spellOf(quint64 device)
{
    auto it = m_Spells.find(device);
    if (it == m_Spells.end())
        it = m_Spells.insert(device, CDiskFullSpell(m_QuietMs));
    return it.value();
}

void CDiskFull::report(ERoad road, const QString &path, qint64 needed)
{
    if (road < 0 || road >= eRoadCount)
        return;
    needed = qMax<qint64>(needed, 1);
    quint64 device = 0;
    const bool placed = fileSystemOf(path, device);
    bool firstOfSpell = false;
    bool tell = false;
    {
        QMutexLocker lock(&m_Mutex);
        if (!placed) {
            // A road that does not say where: where it waits already, if it waits somewhere.
            for (auto it = m_Places.constBegin(); it != m_Places.constEnd(); ++it) {
                if (it.key().first == int(road)) {
                    device = it.key().second;
                    break;
                }
            }
        }
        const QPair<int, quint64> key(int(road), device);
        auto it = m_Places.find(key);
        if (it == m_Places.end()) {
            SPlace place;
            place.road = int(road);
            place.device = device;
            place.path = path;
            place.needed = needed;
            place.held = {needed};
            m_Places.insert(key, place);
        } else {
            // The least that one held write wants is what lets the first of them go in; after room
            // was seen, what still fails says anew what it wants.
            if (it->roomSeen)
                it->held.clear();
            const auto at = std::lower_bound(it->held.begin(), it->held.end(), needed);
            if (at == it->held.end() || *at != needed)
                it->held.insert(at, needed);
            it->needed = it->held.first();
            it->roomSeen = false;
            if (!path.isEmpty())
                it->path = path;
        }
        CDiskFullSpell &spell = spellOf(device);
        firstOfSpell = !spell.isOpen(int(road));
        tell = spell.met(int(road), path, needed, nowMs());
    }
    // Once in the file system's spell: every file the road tries meanwhile meets the same full
    // disk, also after a small one went in while a large one still waits.
    if (firstOfSpell)
        QV_LOG_WARNING << "disk full: the" << roadName(road) << "stops at" << path
                       << "- what was there is kept, it goes on once there is room";
    else
        QV_LOG_DEBUG << "disk full: the" << roadName(road) << "still waits at" << path;
    if (tell)
        emit doDiskFull(int(road), path);
    QMetaObject::invokeMethod(this, &CDiskFull::armLook, Qt::QueuedConnection);
}

void CDiskFull::wrote(ERoad road, qint64 bytes, const QString &path)
{
    if (road < 0 || road >= eRoadCount)
        return;
    quint64 device = 0;
    const bool placed = fileSystemOf(path, device);
    bool ended = false;
    bool noticed = false;
    bool stillHeld = false;
    QList<QPair<int, QString>> over;
    {
        QMutexLocker lock(&m_Mutex);
        QList<quint64> devices;
        if (placed) {
            // And where the road did not say where it failed.
            devices << device << 0;
        } else {
            devices = m_Spells.keys();
            for (auto it = m_Places.constBegin(); it != m_Places.constEnd(); ++it) {
                if (it.key().first == int(road) && !devices.contains(it.key().second))
                    devices.append(it.key().second);
            }
        }
        for (const quint64 on : qAsConst(devices)) {
            // A road that wrote a small file may still owe the spell a large one.
            auto spell = m_Spells.find(on);
            if (spell != m_Spells.end() && spell->wrote(int(road), bytes)) {
                over.append(qMakePair(spell->firstRoad(), spell->firstPath()));
                m_Spells.erase(spell);
            }
            const auto place = m_Places.find(QPair<int, quint64>(int(road), on));
            if (place == m_Places.end())
                continue;
            if (keepsLargerHeld(road) && bytes >= 0 && !place->held.isEmpty() && bytes < place->held.last()) {
                // A smaller file went in while a larger one is still held here: the place waits on
                // for it. Room for the smallest held write is worth a look at once.
                place->held.removeOne(bytes);
                place->needed = place->held.first();
                stillHeld = true;
                noticed = noticed || bytes >= place->needed;
                continue;
            }
            m_Places.erase(place);
            ended = true;
        }
    }
    if (ended)
        QV_LOG(QtInfoMsg) << "disk has room again: the" << roadName(road) << "writes again" << path;
    if (stillHeld)
        QV_LOG_DEBUG << "the" << roadName(road) << "wrote" << bytes << "bytes at" << path
                     << "- a larger held write still waits for room there";
    if (ended || noticed)
        emit doRoomNoticed(int(road));
    for (const QPair<int, QString> &place : qAsConst(over)) {
        QV_LOG(QtInfoMsg) << "disk has room again: every road that met the full disk there writes again"
                          << place.second;
        emit doDiskFreed(place.first, place.second);
    }
}

void CDiskFull::armLook()
{
    qint64 due = -1;
    {
        QMutexLocker lock(&m_Mutex);
        for (const CDiskFullSpell &spell : qAsConst(m_Spells)) {
            const qint64 at = spell.lookDueAt();
            if (at >= 0 && (due < 0 || at < due))
                due = at;
        }
    }
    if (due < 0) {
        m_LookTimer->stop();
        return;
    }
    m_LookTimer->start(int(qBound<qint64>(0, due - nowMs(), 24LL * 3600 * 1000)));
}

void CDiskFull::onLook()
{
    QList<QPair<int, QString>> over;
    {
        QMutexLocker lock(&m_Mutex);
        // Nothing met a file system full for a while: a road that has not written there again (its
        // large file went meanwhile, or it has not tried yet) is over where there is room for it now.
        const qint64 now = nowMs();
        for (auto it = m_Spells.begin(); it != m_Spells.end();) {
            if (it->look(
                    now, [](const QString &path, qint64 needed) { return hasRoomAgain(path, needed); })) {
                over.append(qMakePair(it->firstRoad(), it->firstPath()));
                it = m_Spells.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const QPair<int, QString> &place : qAsConst(over)) {
        QV_LOG(QtInfoMsg) << "disk has room again: there is room where every road met the full disk"
                          << place.second;
        emit doDiskFreed(place.first, place.second);
    }
    armLook();
}

bool CDiskFull::isFull(ERoad road) const
{
    QMutexLocker lock(&m_Mutex);
    for (auto it = m_Places.constBegin(); it != m_Places.constEnd(); ++it) {
        if (it.key().first == int(road))
            return true;
    }
    return false;
}

bool CDiskFull::isFull(ERoad road, const QString &path) const
{
    quint64 device = 0;
    if (!fileSystemOf(path, device))
        return isFull(road);
    QMutexLocker lock(&m_Mutex);
    return m_Places.contains(QPair<int, quint64>(int(road), device))
        || m_Places.contains(QPair<int, quint64>(int(road), 0));
}

QList<CDiskFull::SPlace> CDiskFull::fullPlaces(ERoad road) const
{
    QList<SPlace> places;
    QMutexLocker lock(&m_Mutex);
    for (auto it = m_Places.constBegin(); it != m_Places.constEnd(); ++it) {
        if (it.key().first == int(road))
            places.append(it.value());
    }
    return places;
}

bool CDiskFull::waitsForRoom(ERoad road, quint64 device) const
{
    QMutexLocker lock(&m_Mutex);
    const auto it = m_Places.constFind(QPair<int, quint64>(int(road), device));
    return it != m_Places.constEnd() && !it->roomSeen;
}

void CDiskFull::noteLooked(ERoad road, quint64 device, bool room)
{
    QMutexLocker lock(&m_Mutex);
    const auto it = m_Places.find(QPair<int, quint64>(int(road), device));
    if (it != m_Places.end())
        it->roomSeen = room;
}

bool CDiskFull::isAnyFull() const
{
    QMutexLocker lock(&m_Mutex);
    return !m_Places.isEmpty();
}

void CDiskFull::resetForTests()
{
    QMutexLocker lock(&m_Mutex);
    m_Places.clear();
    m_Spells.clear();
    QMetaObject::invokeMethod(m_LookTimer, qOverload<>(&QTimer::stop));
}

void CDiskFull::setQuietIntervalForTests(qint64 quietMs)
{
    resetForTests();
    QMutexLocker lock(&m_Mutex);
    m_QuietMs = qMax<qint64>(1, quietMs);
}
