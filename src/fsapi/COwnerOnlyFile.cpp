#include "COwnerOnlyFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool COwnerOnlyFile::open(QFile &file, QIODevice::OpenMode mode)
{
    if (!(mode & QIODevice::WriteOnly))
        return file.open(mode);
    // The file is made, or found, through a descriptor that follows no link at its name, and must be
    // a file of ours; QFile then opens that very file by its name, never creating or cutting what a
    // link planted meanwhile would lead to.
    const bool fresh = mode & QIODevice::NewOnly;
    const bool existing = mode & QIODevice::ExistingOnly;
    const bool append = mode & QIODevice::Append;
    // QFile cuts a file opened to write unless it appends or also reads.
    const bool truncate = !append && ((mode & QIODevice::Truncate) || !(mode & QIODevice::ReadOnly));
    const int fd = ::open(QFile::encodeName(file.fileName()).constData(),
        O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (existing ? 0 : O_CREAT) | (fresh ? O_EXCL : 0),
        S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    struct stat made;
    if (::fstat(fd, &made) != 0 || !S_ISREG(made.st_mode) || made.st_uid != ::geteuid()) {
        ::close(fd);
        errno = EPERM;
        return false;
    }
    if (truncate && made.st_size != 0 && ::ftruncate(fd, 0) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return false;
    }
    QIODevice::OpenMode byName
        = (mode | QIODevice::ExistingOnly) & ~(QIODevice::NewOnly | QIODevice::Truncate);
    if (!append)
        byName |= QIODevice::ReadOnly; // opened without O_TRUNC: the cut was made above, on the checked file
    const bool opened = file.open(byName);
    struct stat got;
    if (opened
        && (::fstat(file.handle(), &got) != 0 || got.st_dev != made.st_dev || got.st_ino != made.st_ino)) {
        // The name was swapped between the two openings: not ours to write.
        file.close();
        ::close(fd);
        errno = EPERM;
        return false;
    }
    ::close(fd);
    return opened;
}

bool COwnerOnlyFile::restrict(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info;
    if (::lstat(native.constData(), &info) != 0)
        return false;
    if (!S_ISREG(info.st_mode) || (info.st_mode & 077) == 0)
        return true;
    return ::chmod(native.constData(), info.st_mode & 0700) == 0;
}
