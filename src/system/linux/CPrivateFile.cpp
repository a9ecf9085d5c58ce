#include "CPrivateFile.h"

#include "threading/LogMessageTemplate.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What stood at a name the program writes anew goes beside it under this mark and a part no entry
// holds yet.
const char *const cSetAsideMark = ".set-aside";
// Tries at a fresh set-aside or temporary name before giving up (each a new random part).
const int cFreshNameTries = 16;

QByteArray randomPart()
{
    return QByteArray::number(QRandomGenerator::system()->generate64(), 36);
}

// A name beside `path` that no entry holds yet, for what stands at `path`: "<name>.set-aside-<when>-
// <random>", readable for the person and impossible to take first.
QByteArray setAsideName(const QByteArray &path)
{
    return path + cSetAsideMark + '-'
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")).toLatin1() + '-'
        + randomPart();
}

// Renames `from` to `to` unless an entry stands at `to`: false with EEXIST then.
bool renameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system that cannot refuse to replace: the random name is free when looked at.
    struct stat taken;
    if (::lstat(to.constData(), &taken) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.constData(), to.constData()) == 0;
}

bool sameEntry(const struct stat &info, const CFolderTrust::SFinding &expected)
{
    return quint64(info.st_dev) == expected.device && quint64(info.st_ino) == expected.inode;
}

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

namespace {

// The one verdict on an entry, from what it is (examined as itself, never through a link).
CFolderTrust::SFinding findingOf(const struct stat &info, const QString &path)
{
    CFolderTrust::SFinding finding = fileFinding(CFolderTrust::eTrusted, path);
    finding.owner = info.st_uid;
    finding.mode = info.st_mode & 07777;
    finding.links = quint64(info.st_nlink);
    finding.device = quint64(info.st_dev);
    finding.inode = quint64(info.st_ino);
    if (S_ISLNK(info.st_mode))
        finding.verdict = CFolderTrust::eLink;
    else if (!S_ISREG(info.st_mode))
        finding.verdict = CFolderTrust::eNotFile;
    else if (info.st_uid != ::geteuid())
        finding.verdict = CFolderTrust::eOtherOwner;
    else if (info.st_nlink != 1)
        finding.verdict = CFolderTrust::eLinked;
    return finding;
}

// The errno a refusal of open() gives.
int errorOf(const CFolderTrust::SFinding &refusal)
{
    switch (refusal.verdict) {
    case CFolderTrust::eLink:
        return ELOOP;
    case CFolderTrust::eLinked:
        return EMLINK;
    case CFolderTrust::eCannotExamine:
        return refusal.error;
    default:
        return EPERM;
    }
}

} // namespace

CFolderTrust::SFinding CPrivateFile::examine(int fd, const QString &path)
{
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return fileFinding(CFolderTrust::eCannotExamine, path, errno);
    return findingOf(info, path);
}

CFolderTrust::SFinding CPrivateFile::examineName(const QString &path)
{
    // As a path alone: a pipe, a socket, a folder or a file no one may read is looked at all the
    // same, and a link is opened as itself.
    const int fd = ::open(QFile::encodeName(path).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return fileFinding(errno == ENOENT ? CFolderTrust::eAbsent : CFolderTrust::eCannotExamine, path,
            errno == ENOENT ? 0 : errno);
    const CFolderTrust::SFinding finding = examine(fd, path);
    ::close(fd);
    return finding;
}

int CPrivateFile::open(const QString &path, int flags, CFolderTrust::SFinding *refusal)
{
    // Not blocking: a pipe planted at the name must not hold the program up until it is refused. Cut
    // only once examined: O_TRUNC would cut the file a planted link leads to before it is refused.
    const int fd = ::open(QFile::encodeName(path).constData(),
        (flags & ~O_TRUNC) | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        // What could not be opened gets its verdict as well: a link, a socket, a pipe no one reads,
        // a folder to write, another user's file we may not open.
        const int error = errno;
        if (error != ENOENT && error != EEXIST && error != EINTR) {
            const CFolderTrust::SFinding standing = examineName(path);
            if (standing.refused() && standing.verdict != CFolderTrust::eCannotExamine) {
                if (refusal)
                    *refusal = standing;
                errno = errorOf(standing);
                return -1;
            }
        }
        errno = error;
        return -1;
    }
    const CFolderTrust::SFinding own = examine(fd, path);
    if (!own.trusted()) {
        ::close(fd);
        if (refusal)
            *refusal = own;
        errno = errorOf(own);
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

int CPrivateFile::openAnew(const QString &path, int flags)
{
    flags |= O_CREAT;
    // Twice at most: what another process of ours puts at the name meanwhile is its own file.
    for (int attempt = 0; attempt < 2; ++attempt) {
        CFolderTrust::SFinding refusal;
        const int fd = open(path, flags, &refusal);
        if (fd >= 0 || !refusal.refused())
            return fd;
        QString where;
        if (!setAside(path, &where, &refusal)) {
            const int error = errno;
            if (error == EAGAIN)
                continue;
            QV_LOG_WARNING.noquote() << path
                                     << "is not the program's file (" + CFolderTrust::describe(refusal)
                    + ") and cannot be set aside:"
                                     << QString::fromLocal8Bit(std::strerror(error));
            errno = error;
            return -1;
        }
        QV_LOG_WARNING.noquote() << path
                                 << "was not the program's file (" + CFolderTrust::describe(refusal) + "):"
                                 << (where.isEmpty() ? QStringLiteral("removed")
                                                     : QStringLiteral("set aside as ") + where)
                                 << "; made anew";
    }
    errno = EAGAIN;
    return -1;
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
    CFolderTrust::SFinding refusal;
    const int fd = open(path, O_RDONLY, &refusal);
    if (fd < 0) {
        const int error = errno;
        if (refusal.refused())
            return refuse(CFolderTrust::describe(refusal));
        if (error == ENOENT) {
            if (absent)
                *absent = true;
            return refuse(QStringLiteral("not there"));
        }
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
        int error = errno;
        // A folder at the name cannot be replaced: it goes aside, and the file takes the name.
        const CFolderTrust::SFinding standing = examineName(path);
        QString where;
        if ((error == EISDIR || error == ENOTEMPTY || error == EEXIST) && standing.refused()
            && standing.verdict != CFolderTrust::eCannotExamine && setAside(path, &where, &standing)) {
            QV_LOG_WARNING.noquote() << path
                                     << "was not the program's file (" + CFolderTrust::describe(standing)
                    + "):"
                                     << (where.isEmpty() ? QStringLiteral("removed")
                                                         : QStringLiteral("set aside as ") + where)
                                     << "; written anew";
            if (::rename(temporary.constData(), target.constData()) == 0) {
                TWritten result;
                result.written = true;
                return result;
            }
            error = errno;
        }
        ::unlink(temporary.constData());
        return failedWith(error);
    }
    TWritten result;
    result.written = true;
    return result;
}

bool CPrivateFile::setAside(const QString &path, QString *where, const CFolderTrust::SFinding *seen)
{
    if (where)
        where->clear();
    const QByteArray native = QFile::encodeName(path);
    struct stat info;
    if (::lstat(native.constData(), &info) != 0)
        return errno == ENOENT;
    if (seen && !sameEntry(info, *seen)) {
        errno = EAGAIN;
        return false;
    }
    // Out of the way first, in one step, under a name nothing holds: whatever stands at any other
    // name cannot keep it at this one.
    QByteArray aside;
    bool moved = false;
    for (int attempt = 0; attempt < cFreshNameTries && !moved; ++attempt) {
        aside = setAsideName(native);
        moved = renameNoReplace(native, aside);
        if (!moved && errno != EEXIST)
            return false;
    }
    if (!moved) {
        errno = EEXIST;
        return false;
    }
    // What was moved is what was looked at (only our own processes can change names in a folder of
    // ours): one that took the name meanwhile goes back.
    struct stat went;
    if (::lstat(aside.constData(), &went) != 0 || went.st_dev != info.st_dev || went.st_ino != info.st_ino) {
        renameNoReplace(aside, native);
        errno = EAGAIN;
        return false;
    }
    const bool ours = went.st_uid == ::geteuid();
    const bool folder = S_ISDIR(went.st_mode);
    // The person's own file or folder is kept to be looked at; nobody else's entry is kept in a folder
    // of ours, and a pipe, a socket or a second name of a file holds nothing to keep.
    const bool keep
        = !S_ISLNK(went.st_mode) && ours && (folder || (S_ISREG(went.st_mode) && went.st_nlink == 1));
    if (!keep) {
        // Another user's folder can go only when it is empty: one that holds something stays aside.
        if ((folder ? ::rmdir(aside.constData()) : ::unlink(aside.constData())) == 0)
            return true;
    }
    if (where)
        *where = QFile::decodeName(aside);
    return true;
}

bool CPrivateFile::isSetAsideName(const QString &name, const QString &of)
{
    return name.startsWith(of + QLatin1String(cSetAsideMark));
}
