#include "CPrivateFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

CPrivateFile::TWritten failedWith(int error)
{
    CPrivateFile::TWritten result;
    result.error = error;
    result.reason
        = error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : QStringLiteral("unknown cause");
    return result;
}

CFolderTrust::SFinding fileFinding(CFolderTrust::EVerdict verdict, const QString &path, int error = 0)
{
    CFolderTrust::SFinding finding;
    finding.verdict = verdict;
    finding.folder = path;
    finding.error = error;
    finding.file = true;
    return finding;
}

} // namespace

CFolderTrust::SFinding CPrivateFile::examine(int fd, const QString &path)
{
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return fileFinding(CFolderTrust::eCannotExamine, path, errno);
    CFolderTrust::SFinding finding = fileFinding(CFolderTrust::eTrusted, path);
    finding.owner = info.st_uid;
    finding.mode = info.st_mode & 07777;
    finding.links = quint64(info.st_nlink);
    if (!S_ISREG(info.st_mode))
        finding.verdict = CFolderTrust::eNotFile;
    else if (info.st_uid != ::geteuid())
        finding.verdict = CFolderTrust::eOtherOwner;
    else if (info.st_nlink != 1)
        finding.verdict = CFolderTrust::eLinked;
    return finding;
}

int CPrivateFile::open(const QString &path, int flags, CFolderTrust::SFinding *refusal)
{
    // Not blocking: a pipe planted at the name must not hold the program up until it is refused. Cut
    // only once examined: O_TRUNC would cut the file a planted link leads to before it is refused.
    const int fd = ::open(QFile::encodeName(path).constData(),
        (flags & ~O_TRUNC) | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return -1;
    const CFolderTrust::SFinding own = examine(fd, path);
    if (!own.trusted()) {
        ::close(fd);
        if (refusal)
            *refusal = own;
        errno = own.verdict == CFolderTrust::eLinked      ? EMLINK
            : own.verdict == CFolderTrust::eCannotExamine ? own.error
                                                          : EPERM;
        return -1;
    }
    if ((flags & O_TRUNC) && ::ftruncate(fd, 0) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    if (!(flags & O_NONBLOCK)) {
        const int status = ::fcntl(fd, F_GETFL);
        if (status != -1)
            ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    }
    return fd;
}

bool CPrivateFile::readOwn(
    const QString &path, qint64 maxBytes, QByteArray *bytes, QString *why, bool *absent)
{
    if (absent)
        *absent = false;
    const auto refuse = [why, &path](const QString &cause) {
        return CFolderTrust::refuse(why, path + QStringLiteral(": ") + cause);
    };
    // Only the user may have put it there: a folder others may write lets them swap the name.
    const QString folder = QFileInfo(path).absolutePath();
    struct stat above;
    if (::lstat(QFile::encodeName(folder).constData(), &above) != 0)
        return refuse(
            QStringLiteral("its folder cannot be examined: ") + QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISDIR(above.st_mode) || above.st_uid != ::geteuid()
        || CFolderTrust::writableByOthers(above.st_mode, above.st_gid))
        return refuse(QStringLiteral("its folder is not the user's alone"));
    const int fd = open(path, O_RDONLY);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) {
            if (absent)
                *absent = true;
            return refuse(QStringLiteral("not there"));
        }
        if (error == ELOOP)
            return refuse(QStringLiteral("it is a symbolic link"));
        if (error == EMLINK)
            return refuse(QStringLiteral("another name (a hard link) leads to the same file"));
        if (error == EPERM)
            return refuse(QStringLiteral("it is no plain file of the user's own"));
        return refuse(QString::fromLocal8Bit(std::strerror(error)));
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || (info.st_mode & 077) != 0 || info.st_size > maxBytes) {
        ::close(fd);
        return refuse(QStringLiteral("it is not as the program made it (mode or size)"));
    }
    QByteArray read(int(maxBytes) + 1, Qt::Uninitialized);
    qint64 done = 0;
    while (done < read.size()) {
        const ssize_t got = ::read(fd, read.data() + done, size_t(read.size() - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            return refuse(QString::fromLocal8Bit(std::strerror(error)));
        }
        if (got == 0)
            break;
        done += got;
    }
    ::close(fd);
    if (done > maxBytes)
        return refuse(QStringLiteral("it is not as the program made it (mode or size)"));
    read.truncate(int(done));
    if (bytes)
        *bytes = read;
    return true;
}

CPrivateFile::TWritten CPrivateFile::writeWhole(const QString &path, const QByteArray &bytes)
{
    const QByteArray target = QFile::encodeName(path);
    // A file of ours there that its owner made unwritable is not replaced. What else stands at the
    // name is looked at itself, never through: a link of another user's is replaced like any entry.
    struct stat standing;
    if (::lstat(target.constData(), &standing) == 0 && S_ISREG(standing.st_mode)
        && standing.st_uid == ::geteuid() && !(standing.st_mode & S_IWUSR) && ::geteuid() != 0)
        return failedWith(EACCES);
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = target + '.' + QByteArray::number(QRandomGenerator::system()->generate(), 36);
        fd = open(QFile::decodeName(temporary), O_WRONLY | O_CREAT | O_EXCL);
        if (fd < 0 && errno != EEXIST)
            return failedWith(errno);
    }
    if (fd < 0)
        return failedWith(EEXIST);
    const auto cancel = [&](int error) {
        ::close(fd);
        ::unlink(temporary.constData());
        return failedWith(error);
    };
    // Exactly the owner's, whatever the umask took off.
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0)
        return cancel(errno);
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return cancel(wrote < 0 ? errno : ENOSPC);
        done += wrote;
    }
    if (::fsync(fd) != 0)
        return cancel(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return failedWith(error);
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return failedWith(error);
    }
    TWritten result;
    result.written = true;
    return result;
}

bool CPrivateFile::setAside(const QString &path, const QString &suffix, QString *where)
{
    if (where)
        where->clear();
    const QByteArray native = QFile::encodeName(path);
    struct stat info;
    if (::lstat(native.constData(), &info) != 0)
        return errno == ENOENT;
    if (S_ISLNK(info.st_mode) || (info.st_uid != ::geteuid() && !S_ISDIR(info.st_mode)))
        return ::unlink(native.constData()) == 0;
    const QString aside = path + suffix;
    if (::rename(native.constData(), QFile::encodeName(aside).constData()) != 0)
        return false;
    if (where)
        *where = aside;
    return true;
}
