#include "LinuxFSSupport.h"

#include "misc/CPathOperations.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LinuxFSSupport {

const char *const cInvalidParameter = "Invalid parameter";
const char *const cFileDoesNotExist = "Specified file doesn't exist";
const char *const cDirectoryDoesNotExist = "Specified directory doesn't exist";
const char *const cRollBackFailed = "ERROR at ROLLBACK: ";

QString errorText(int error)
{
    char buffer[256];
    return QString::fromLocal8Bit(strerror_r(error, buffer, sizeof(buffer)));
}

void throwFileSystem(const char *function, const char *file, unsigned int line, const QString &message,
    const CException *cause)
{
    Exceptions::THROW_SYSTEM_EXCEPTION_WITH_CAUSE_FileSystemException(
        function, file, line, message.toLatin1().constData(), -1, -1, cause);
}

void throwFileSystemSub(const char *function, const char *file, unsigned int line, const QString &message,
    const char *subException)
{
    Exceptions::THROW_EXCEPTION_WITH_CAUSE_FROM_SUB_FileSystemException(
        function, file, line, message.toLatin1().constData(), -1, -1, nullptr, subException);
}

void throwFileExists(const char *function, const char *file, unsigned int line, const QString &message)
{
    Exceptions::THROW_SYSTEM_EXCEPTION_WITH_CAUSE_FileExists(
        function, file, line, message.toLatin1().constData(), -1, -1, nullptr);
}

void throwDoesNotExist(const char *function, const char *file, unsigned int line, const QString &message,
    const char *subException)
{
    if (!subException)
        Exceptions::THROW_SYSTEM_EXCEPTION_WITH_CAUSE_DoesNotExist(
            function, file, line, message.toLatin1().constData(), -1, -1, nullptr);
    throw new Exceptions::DoesNotExist(
        function, file, line, message.toLatin1().constData(), CCallStack(), nullptr, -1, -1, subException);
}

void throwDirectoryExists(const char *function, const char *file, unsigned int line, const QString &message)
{
    throw new Exceptions::DirectoryExists(
        function, file, line, message.toLatin1().constData(), CCallStack(), nullptr, -1, -1, nullptr);
}

void requireFreeSafePath(const char *function, const QString &safePath)
{
    if (pathExists(safePath))
        throwFileExists(
            function, __FILE__, __LINE__, QStringLiteral("Destination already exists: ") + safePath);
}

void throwPathFailure(const char *function, const char *operation, int error, const QString &path)
{
    if (error == ENOENT)
        throwDoesNotExist(
            function, __FILE__, __LINE__, QStringLiteral("Specified path doesn't exist: ") + path);
    throwFileSystem(function, __FILE__, __LINE__,
        QLatin1String(operation) + QStringLiteral(" failed. Errno: ") + QString::number(error));
}

bool pathGiven(const char *function, const QString &path)
{
    if (!path.isEmpty())
        return true;
    QV_LOG_IN(function, QtCriticalMsg) << "Empty path ...";
    return false;
}

bool pathsGiven(const char *function, const QString &source, const QString &destination)
{
    if (source.isEmpty()) {
        QV_LOG_IN(function, QtCriticalMsg) << "Empty src path ...";
        return false;
    }
    if (destination.isEmpty()) {
        QV_LOG_IN(function, QtCriticalMsg) << "Empty dest path ...";
        return false;
    }
    return true;
}

bool renameInPlace(const char *function, const QString &source, const QString &destination)
{
    if (!pathsGiven(function, source, destination))
        return false;
    QString sourceParent, sourceName, destinationParent, destinationName;
    if (!CPathOperations::splitPath(source, sourceParent, sourceName, true, true)
        || !CPathOperations::splitPath(destination, destinationParent, destinationName, true, true)) {
        QV_LOG_IN(function, QtCriticalMsg) << "could not split path";
        return false;
    }
    if (sourceParent != destinationParent)
        throwFileSystemSub(
            function, __FILE__, __LINE__, QStringLiteral("Paths not equal"), cInvalidParameter);
    return true;
}

bool pathExists(const QString &path)
{
    struct stat st;
    return !path.isEmpty() && ::lstat(encoded(path).constData(), &st) == 0;
}

bool sameItem(const QString &first, const QString &second)
{
    struct stat a;
    struct stat b;
    if (::lstat(encoded(first).constData(), &a) != 0 || ::lstat(encoded(second).constData(), &b) != 0)
        return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool renameNoReplace(const QByteArray &source, const QByteArray &destination)
{
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, destination.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)
        return renameNoReplaceWithoutFlag(source, destination);
    return false;
}

bool renameNoReplaceWithoutFlag(const QByteArray &source, const QByteArray &destination)
{
    struct stat st;
    if (::lstat(source.constData(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        // A hard link fails on an existing name, so nothing at the destination is ever replaced.
        if (::link(source.constData(), destination.constData()) != 0)
            return false;
        if (::unlink(source.constData()) != 0)
            QV_LOG_WARNING << "could not remove the old name after moving" << QFile::decodeName(source)
                           << QFile::decodeName(destination);
        return true;
    }
    // A folder cannot be linked; a plain rename would replace only an empty folder, so look first.
    if (::lstat(destination.constData(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(source.constData(), destination.constData()) == 0;
}

DirectoryListing::DirectoryListing(const QByteArray &path)
    : m_Dir(::opendir(path.constData()))
{
}

DirectoryListing::~DirectoryListing()
{
    if (m_Dir)
        ::closedir(m_Dir);
}

EEntryKind entryKind(DIR *dir, const struct dirent *entry)
{
    const unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
        struct stat st;
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return eEntryVanished;
        if (S_ISDIR(st.st_mode))
            return eEntryDirectory;
        if (S_ISLNK(st.st_mode))
            return eEntryLink;
        if (S_ISREG(st.st_mode))
            return eEntryFile;
        return eEntrySpecial;
    }
    switch (type) {
    case DT_DIR:
        return eEntryDirectory;
    case DT_LNK:
        return eEntryLink;
    case DT_REG:
        return eEntryFile;
    default:
        return eEntrySpecial;
    }
}

bool isDotEntry(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

bool liesInside(const QByteArray &path, const QByteArray &root)
{
    if (root == "/")
        return path.startsWith('/');
    return path == root || path.startsWith(root + '/');
}

bool walkFolder(const char *function, const QString &path, bool logDotEntries,
    const std::function<QString(int)> &failureText,
    const std::function<bool(DIR *, const struct dirent *, int &)> &visit)
{
    DirectoryListing listing(encoded(path));
    if (!listing.dir()) {
        // A folder that cannot be listed was not walked: not a success.
        const int error = errno;
        throwFileSystem(function, __FILE__, __LINE__, failureText(error));
    }

    WalkResult walk;
    errno = 0;
    while (const struct dirent *entry = ::readdir(listing.dir())) {
        if (isDotEntry(entry->d_name)) {
            if (logDotEntries) {
                QV_LOG_IN(function, QtDebugMsg) << "skipping . and ..";
            }
            errno = 0;
            continue;
        }
        int error = 0;
        if (!visit(listing.dir(), entry, error))
            walk.entryFailed(error);
        // readdir tells its end from a failure only by errno.
        errno = 0;
    }
    if (errno != 0)
        walk.entryFailed(errno);

    if (walk.ok())
        return true;
    if (walk.firstError() != 0)
        throwFileSystem(function, __FILE__, __LINE__, failureText(walk.firstError()));
    return false;
}

} // namespace LinuxFSSupport
