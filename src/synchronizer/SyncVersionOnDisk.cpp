#include "synchronizer/SyncVersionOnDisk.h"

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
    QByteArray buffer(cReadPiece, Qt::Uninitialized);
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

bool sameVersionTime(const QDateTime &onDisk, const QDateTime &recorded, bool fat)
{
    if (!onDisk.isValid() || !recorded.isValid())
        return false;
    const qint64 a = onDisk.toSecsSinceEpoch();
    const qint64 b = recorded.toSecsSinceEpoch();
    return fat ? qAbs(a - b) < 3 : a == b;
}

bool isUnknownTime(const QDateTime &recorded)
{
    return !recorded.isValid() || recorded.toMSecsSinceEpoch() == 0;
}

bool contentFingerprint(const QString &path, QByteArray &fingerprint)
{
    // Opened without following a link and without waiting for a writer of a FIFO; only a regular
    // file is read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status;
    bool done = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (done) {
        // One hasher per worker thread: making one sets up the crypto library.
        static thread_local CHasher hasher;
        done = hasher.initHash(cFingerprintMode) && hashDescriptor(fd, hasher)
            && hasher.hashFinal(fingerprint, cFingerprintMode);
    }
    ::close(fd);
    return done;
}

bool isUnchangedOnDisk(const QString &path, qint64 size, const QDateTime &recorded,
    const QByteArray &fingerprint, bool fat)
{
    const SFileStamp stamp = stampOf(path);
    if (!stamp.regular || stamp.size != size)
        return false;
    if (!isUnknownTime(recorded)) {
        const QDateTime modified = QDateTime::fromMSecsSinceEpoch(stamp.modifiedNs / 1000000, Qt::UTC);
        if (!sameVersionTime(modified, recorded, fat))
            return false;
    }
    // Nothing to read in an empty file: no edit keeps it empty and makes it another one.
    if (size == 0)
        return true;
    if (fingerprint.isEmpty())
        return false;
    QByteArray onDisk;
    if (!contentFingerprint(path, onDisk) || onDisk != fingerprint)
        return false;
    // Written to while it was read: what was read is not what stands there.
    return sameWrittenState(stamp, stampOf(path));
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
    if (stamp.modifiedNs > nowNs - window)
        return true;
    return stamp.regular && CFSLock::isOpenForWriting(path);
}

} // namespace SyncVersionOnDisk
