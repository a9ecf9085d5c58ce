/*
 * Gives a test a size-limited tmpfs and uses it up on demand, by bytes or by inodes. The private
 * mount namespace is entered during static initialisation; each SmallDisk then stages the folder's
 * content, mounts over the folder and copies the content back. fill() and fillInodes() take the
 * room with filler entries that release() deletes. filesBelow() leaves those fillers out, while
 * entriesBelow() counts them.
 */
#include "SmallDisk.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

const QLatin1String cFillerName(".small-disk-filler");

// The program's mounts are made private before main, while it has one thread only (a mount
// namespace cannot be entered later by a process with threads).
struct SPrivateMounts
{
    bool made = false;
    QString failure;
    SPrivateMounts()
    {
        if (::geteuid() != 0) {
            failure = QStringLiteral(
                "not root: a tmpfs of the test's own cannot be mounted (run as root, as CI does)");
            return;
        }
        if (::unshare(CLONE_NEWNS) != 0) {
            failure = QStringLiteral("no mount namespace of our own: %1")
                          .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        // A new namespace inherits how mounts propagate, so under a shared root a later tmpfs
        // would still show outside. This must follow the unshare, or it would change the mounts of
        // the surrounding system.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            failure = QStringLiteral("mounts not made private: %1")
                          .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        made = true;
    }
};

const SPrivateMounts &privateMounts()
{
    // Built on first use and once only, so a caller running earlier in static initialisation also
    // finds it ready, and later calls see the same outcome.
    static const SPrivateMounts s_Mounts;
    return s_Mounts;
}

// Made at load time, before main starts any thread.
const bool s_PrivateMountsEarly = (privateMounts(), true);

bool copyInto(const QString &from, const QString &to)
{
    QProcess cp;
    // The trailing "/." copies what the folder holds, hidden entries included, instead of the
    // folder itself.
    cp.start(QStringLiteral("cp"), {QStringLiteral("-a"), from + QStringLiteral("/."), to});
    return cp.waitForFinished(120000) && cp.exitStatus() == QProcess::NormalExit && cp.exitCode() == 0;
}

} // namespace

namespace TestSupport {

QString privateMountsFailure()
{
    const SPrivateMounts &mounts = privateMounts();
    return mounts.made ? QString() : mounts.failure;
}

SmallDisk::SmallDisk(const QString &folder, qint64 bytes, qint64 inodes)
    : m_Folder(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()))
{
    Q_UNUSED(s_PrivateMountsEarly)
    const SPrivateMounts &mounts = privateMounts();
    if (!mounts.made) {
        m_Reason = mounts.failure;
        return;
    }
    if (!QDir().mkpath(m_Folder)) {
        m_Reason = QStringLiteral("could not make %1").arg(m_Folder);
        return;
    }
    // What the folder holds is staged beside it and copied onto the new disk.
    QTemporaryDir stage(m_Folder + QStringLiteral(".stage-XXXXXX"));
    if (!stage.isValid() || !copyInto(m_Folder, stage.path())) {
        m_Reason = QStringLiteral("could not stage what %1 holds").arg(m_Folder);
        return;
    }
    // 1048576 bytes and 50 inodes give "size=1048576,mode=0700,nr_inodes=50"; with 0 inodes the
    // option is left out and the kernel's default applies.
    QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    if (inodes > 0)
        options += ",nr_inodes=" + QByteArray::number(inodes);
    // The mount hides the folder's old content without deleting it, which is why staging comes
    // first. After the unmount that content shows again, and what was written to the disk is gone.
    if (::mount("tmpfs", QFile::encodeName(m_Folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
            options.constData())
        != 0) {
        m_Reason = QStringLiteral("mount of a tmpfs at %1 failed: %2")
                       .arg(m_Folder, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_Mounted = true;
    if (!copyInto(stage.path(), m_Folder)) {
        m_Reason = QStringLiteral("what %1 held does not fit on a disk of %2 bytes").arg(m_Folder).arg(bytes);
        ::umount2(QFile::encodeName(m_Folder).constData(), MNT_DETACH);
        // Keeps the destructor from unmounting a second time.
        m_Mounted = false;
        return;
    }
    m_Filler = m_Folder + QLatin1Char('/') + cFillerName;
    m_InodeFiller = m_Filler + QStringLiteral("-inodes");
}

SmallDisk::~SmallDisk()
{
    // A detaching unmount succeeds even while files on the disk are still open.
    if (m_Mounted && ::umount2(QFile::encodeName(m_Folder).constData(), MNT_DETACH) != 0)
        qWarning("could not unmount the small disk at %s: %s", qPrintable(m_Folder), std::strerror(errno));
}

bool SmallDisk::fill(qint64 leave)
{
    if (!m_Mounted)
        return false;
    // Appending lets a repeated fill() carry on at the filler's end instead of overwriting it.
    const int fd
        = ::open(QFile::encodeName(m_Filler).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    static const char zeros[65536] = {};
    // Large writes first, then ever smaller ones, down to the last byte.
    for (size_t chunk = sizeof(zeros); chunk > 0; chunk /= 2) {
        for (;;) {
            const ssize_t written = ::write(fd, zeros, chunk);
            if (written < 0 && errno == EINTR)
                continue;
            // A short write or an error moves on to half the size: 65536, 32768, down to 1, then 0
            // ends the outer loop. The cast keeps the comparison signed; unsigned, -1 would pass
            // for a full write and the loop would not end.
            if (written < ssize_t(chunk))
                break;
        }
    }
    // One more byte must fail, and with ENOSPC: writing may also have stopped for another reason,
    // which does not count as full.
    bool full = ::write(fd, zeros, 1) < 0 && errno == ENOSPC;
    if (full && leave > 0) {
        // The filler gives the room back from its end: a tmpfs frees the pages it cut off.
        const off_t size = ::lseek(fd, 0, SEEK_END);
        // A filler of 1048576 bytes with `leave` 65536 is cut to 983040. One smaller than `leave`
        // gives false, and the disk stays full.
        full = size >= leave && ::ftruncate(fd, size - leave) == 0;
    }
    ::close(fd);
    return full;
}

bool SmallDisk::fillInodes()
{
    // The filler folder takes an inode itself; when none is left for it, the result is false.
    if (!m_Mounted
        || (!QFileInfo::exists(m_InodeFiller)
            && ::mkdir(QFile::encodeName(m_InodeFiller).constData(), 0700) != 0))
        return false;
    const QByteArray base = QFile::encodeName(m_InodeFiller) + '/';
    for (qint64 n = 0;; ++n) {
        const int fd = ::open(
            (base + QByteArray::number(n)).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            continue;
        }
        // Names left by an earlier call are passed over, so a second call goes on after them.
        if (errno == EEXIST)
            continue;
        // ENOSPC alone does not say what ran out; the inode count confirms that it was the inodes.
        return errno == ENOSPC && inodesAvailable() == 0;
    }
}

bool SmallDisk::release()
{
    if (!m_Mounted)
        return false;
    // Evaluated ahead of the return, so a failure here does not keep the byte filler from being
    // removed. A filler that does not exist counts as released.
    const bool inodesFreed = !QFileInfo::exists(m_InodeFiller) || QDir(m_InodeFiller).removeRecursively();
    return (!QFileInfo::exists(m_Filler) || QFile::remove(m_Filler)) && inodesFreed;
}

qint64 SmallDisk::available() const
{
    struct statvfs status;
    if (!m_Mounted || ::statvfs(QFile::encodeName(m_Folder).constData(), &status) != 0)
        return -1;
    return qint64(status.f_bavail) * qint64(status.f_frsize);
}

qint64 SmallDisk::inodesAvailable() const
{
    struct statvfs status;
    if (!m_Mounted || ::statvfs(QFile::encodeName(m_Folder).constData(), &status) != 0)
        return -1;
    return qint64(status.f_favail);
}

QByteArray incompressible(int size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    // The seed must not be 0, which every step would leave at 0. Seed 1 becomes 8193 after the
    // first two shifts and 270369 after the third, so the first byte is 0x21.
    quint32 x = seed;
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        data[i] = char(x);
    }
    return data;
}

QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // The leading slash stays: /t/a/b below /t/a gives "/b". Matching the name anywhere in the
        // path also drops the files inside the inode filler folder.
        const QString path = it.next().mid(folder.size());
        if (!path.contains(cFillerName))
            files << path;
    }
    // QDirIterator promises no order, so sorting makes the lists comparable.
    files.sort();
    return files;
}

qint64 entriesBelow(const QString &folder)
{
    qint64 entries = 0;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++entries;
    }
    return entries;
}

} // namespace TestSupport
