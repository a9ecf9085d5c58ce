#include "dbapi/SyncVersionOnDisk.h"

#include "cryptography/CHasher.h"
#include "fsapi/CFSLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SyncVersionOnDisk {

namespace {

// The digest versions record (the archiver's and the synchroniser's converters use it).
const CHasher::_HashMode_ cFingerprintMode = CHasher::eMD5;
// Read in pieces large enough for the disk, small enough for the stack of a worker.
const int cReadPiece = 256 * 1024;

qint64 nanoseconds(const struct timespec &time)
{
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// Reads the whole descriptor into the hasher; false on a read error.
bool hashDescriptor(int fd, CHasher &hasher)
{
    // One buffer per thread: a fresh one of this size for every small file costs more than its read.
    static thread_local QByteArray buffer(cReadPiece, Qt::Uninitialized);
    for (;;) {
        const ssize_t read = ::read(fd, buffer.data(), size_t(buffer.size()));
        if (read == 0)
            return true;
        if (read < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        hasher.hash(QByteArray::fromRawData(buffer.constData(), int(read)), cFingerprintMode);
    }
}

} // namespace

namespace {

// Whole seconds, as the platform layer writes them; two seconds either way on a FAT volume.
bool sameVersionSecond(qint64 onDisk, qint64 recorded, bool fat)
{
    return fat ? qAbs(onDisk - recorded) < 3 : onDisk == recorded;
}

} // namespace

bool sameVersionTime(const QDateTime &onDisk, const QDateTime &recorded, bool fat)
{
    if (!onDisk.isValid() || !recorded.isValid())
        return false;
    return sameVersionSecond(onDisk.toSecsSinceEpoch(), recorded.toSecsSinceEpoch(), fat);
}

bool isUnknownTime(const QDateTime &recorded)
{
    return !recorded.isValid() || recorded.toMSecsSinceEpoch() == 0;
}

namespace {

// The digest of the open regular file `fd` (looked at as `before`), and its stamp after the read:
// a write during the read shows as a difference between the two.
bool fingerprintOf(int fd, const struct stat &before, QByteArray &fingerprint, struct stat &after)
{
    if (!S_ISREG(before.st_mode))
        return false;
    // One hasher per worker thread, set up once: making one sets up the crypto library, and every
    // final digest leaves it ready for the next file.
    static thread_local CHasher hasher;
    static thread_local bool ready = hasher.initHash(cFingerprintMode);
    if (!ready)
        return false;
    const bool read = hashDescriptor(fd, hasher);
    const bool done = hasher.hashFinal(fingerprint, cFingerprintMode) && read;
    return done && ::fstat(fd, &after) == 0;
}

bool sameStat(const struct stat &a, const struct stat &b)
{
    return a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec
        && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Opened without following a link and without waiting for a writer of a FIFO.
int openForReading(const QString &path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

} // namespace

bool contentFingerprint(const QString &path, QByteArray &fingerprint)
{
    const int fd = openForReading(path);
    if (fd < 0)
        return false;
    struct stat before;
    struct stat after;
    const bool done = ::fstat(fd, &before) == 0 && fingerprintOf(fd, before, fingerprint, after)
        && sameStat(before, after);
    ::close(fd);
    return done;
}

bool hasVersionSizeAndTime(const struct stat &status, qint64 size, const QDateTime &recorded, bool fat)
{
    return S_ISREG(status.st_mode) && qint64(status.st_size) == size
        && (isUnknownTime(recorded)
            || sameVersionSecond(qint64(status.st_mtim.tv_sec), recorded.toSecsSinceEpoch(), fat));
}

namespace {

// The judgement of isUnchangedOnDisk on an open descriptor; `after` is its state after the read.
bool isUnchangedOpen(int fd, qint64 size, const QDateTime &recorded, const QByteArray &fingerprint, bool fat,
    struct stat &after)
{
    struct stat before;
    if (::fstat(fd, &before) != 0)
        return false;
    after = before;
    bool unchanged = hasVersionSizeAndTime(before, size, recorded, fat);
    // Nothing to read in an empty file: no edit keeps it empty and makes it another one.
    if (unchanged && size > 0) {
        QByteArray onDisk;
        unchanged = !fingerprint.isEmpty() && fingerprintOf(fd, before, onDisk, after)
            && onDisk == fingerprint
            // Nobody wrote to it while it was read.
            && sameStat(before, after);
    }
    return unchanged;
}

} // namespace

bool isUnchangedOnDisk(
    const QString &path, qint64 size, const QDateTime &recorded, const QByteArray &fingerprint, bool fat)
{
    // Opened first and judged by its descriptor: one look-up of the path, and what is read is
    // what was judged.
    const int fd = openForReading(path);
    if (fd < 0)
        return false;
    struct stat seen;
    const bool unchanged = isUnchangedOpen(fd, size, recorded, fingerprint, fat, seen);
    ::close(fd);
    return unchanged;
}

bool isUnchangedAt(int folderFd, const char *name, qint64 size, const QDateTime &recorded,
    const QByteArray &fingerprint, bool fat, struct stat &seen)
{
    const int fd = ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool unchanged = isUnchangedOpen(fd, size, recorded, fingerprint, fat, seen);
    ::close(fd);
    return unchanged;
}

SFileStamp stampOf(const QString &path)
{
    SFileStamp stamp;
    struct stat status;
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return stamp;
    stamp.exists = true;
    stamp.regular = S_ISREG(status.st_mode);
    stamp.inode = quint64(status.st_ino);
    stamp.size = qint64(status.st_size);
    stamp.modifiedNs = nanoseconds(status.st_mtim);
    stamp.changedNs = nanoseconds(status.st_ctim);
    return stamp;
}

bool sameWrittenState(const SFileStamp &before, const SFileStamp &after)
{
    return before.exists == after.exists && before.regular == after.regular && before.inode == after.inode
        && before.size == after.size && before.modifiedNs == after.modifiedNs;
}

bool isBusy(const QString &path, const QDateTime &now)
{
    const SFileStamp stamp = stampOf(path);
    if (!stamp.exists)
        return false;
    const qint64 nowNs = now.toMSecsSinceEpoch() * 1000000;
    const qint64 window = qint64(cBusySeconds) * 1000000000;
    // The modification time, not the change time: this program's own stamping and renames set
    // the change time of every file it writes, and a write sets both.
    if (stamp.modifiedNs > nowNs - window && stamp.modifiedNs <= nowNs)
        return true;
    // A time ahead cannot say how long ago the file was written; its change time can (a write or
    // a new time sets it, and nobody can set it ahead).
    if (stamp.modifiedNs > nowNs && stamp.changedNs > nowNs - window)
        return true;
    return stamp.regular && CFSLock::isOpenForWriting(path);
}

} // namespace SyncVersionOnDisk
