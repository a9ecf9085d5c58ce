#include "COwnerOnlyFile.h"

#include "system/linux/CPrivateFile.h"

#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int COwnerOnlyFile::openDescriptor(const QString &path, int flags)
{
    return CPrivateFile::open(path, flags);
}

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
    const int fd
        = openDescriptor(file.fileName(), O_WRONLY | (existing ? 0 : O_CREAT) | (fresh ? O_EXCL : 0));
    if (fd < 0)
        return false;
    struct stat made;
    if (::fstat(fd, &made) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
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
    // Mended on what was opened, never through a link at the name nor on a file another name leads to.
    const int fd
        = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ELOOP;
    struct stat info;
    bool kept = true;
    if (::fstat(fd, &info) != 0)
        kept = false;
    else if (S_ISREG(info.st_mode) && info.st_nlink == 1 && info.st_uid == ::geteuid()
        && (info.st_mode & 077) != 0)
        kept = ::fchmod(fd, info.st_mode & 0700) == 0;
    const int error = errno;
    ::close(fd);
    errno = error;
    return kept;
}

CFolderTrust::SFinding COwnerOnlyFile::makeFolder(const QString &folder)
{
    QString path = folder;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (!path.isEmpty() && !QFileInfo(path).isDir()) {
        const auto failed = [&path](int error) {
            CFolderTrust::SFinding finding;
            finding.verdict = CFolderTrust::eNotMended;
            finding.folder = path;
            finding.error = error;
            return finding;
        };
        // The folders above (~/.config among them) get the user's own mode too, whatever the umask.
        int made = 0;
        if (!CFolderTrust::makeFolders(QFileInfo(path).absolutePath(), &made))
            return failed(made);
        // Made private from its start: there is no moment at which others may enter it.
        if (::mkdir(QFile::encodeName(path).constData(), S_IRWXU) != 0 && errno != EEXIST)
            return failed(errno);
    }
    return CFolderTrust::keepPrivate(path);
}
