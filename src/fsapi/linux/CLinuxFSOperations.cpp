#include "CLinuxFSOperations.h"
#include "LinuxFSSupport.h"

#include "misc/CPathOperations.h"
#include "misc/CRetryCounter.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace LinuxFSSupport;

CLinuxFSOperations::CLinuxFSOperations()
{
}

CLinuxFSOperations::~CLinuxFSOperations()
{
}

bool CLinuxFSOperations::tryExclusiveLock(const QString &path)
{
    Q_UNUSED(path)
    return true;
}

bool CLinuxFSOperations::tryWriteLock(const QString &path)
{
    Q_UNUSED(path)
    return true;
}

bool CLinuxFSOperations::fileExists(const QString &path)
{
    if (path.isEmpty())
        QV_FS_THROW_SUB(QStringLiteral("Empty path"), cInvalidParameter);
    struct stat st;
    if (::lstat(encoded(path).constData(), &st) != 0)
        return false;
    if (S_ISDIR(st.st_mode))
        QV_FS_THROW_SUB(path + QStringLiteral(" is a directory"), "Specified path is not a file");
    return true;
}

bool CLinuxFSOperations::directoryExists(const QString &path)
{
    if (path.isEmpty()) {
        QV_LOG_CRITICAL << "Empty path ...";
        return false;
    }
    struct stat st;
    if (::lstat(encoded(path).constData(), &st) != 0)
        return false;
    if (S_ISDIR(st.st_mode))
        return true;
    QV_FS_THROW_SUB(path + QStringLiteral(" is not a directory"), "Specified path is not a directory");
}

bool CLinuxFSOperations::safeExchangeFile(const QString &, const QString &, const QString &, const QString &,
                                          const QString &, const QDateTime &, const QDateTime &)
{
    // The exchange is composed by the facade from the other operations.
    return false;
}

bool CLinuxFSOperations::createFile(const QString &path, const QDateTime &creationTime,
                                    const QDateTime &modificationTime, const QDateTime &accessTime,
                                    const EFileSystemAttribute &attributes)
{
    if (path.isEmpty()) {
        QV_LOG_CRITICAL << "Empty path ...";
        return false;
    }
    if (fileExists(path))
        QV_FS_THROW_EXISTS(QStringLiteral("Destination already exists: ") + path);

    const mode_t mode = (attributes & eFSAttributeReadOnly) ? 0400 : 0600;
    int error = 0;
    const int fd = ::open(encoded(path).constData(), O_CREAT | O_EXCL | O_RDONLY | O_CLOEXEC, mode);
    if (fd < 0) {
        error = errno;
    } else {
        ::close(fd);
        errno = 0;
        if (setTimeStamps(path, creationTime, modificationTime, accessTime, false))
            return true;
        error = errno;
    }
    if (error == ENOENT)
        QV_FS_THROW_NOT_EXIST(QStringLiteral("Specified path doesn't exist: ") + path);
    if (error == EEXIST)
        QV_FS_THROW_EXISTS(QStringLiteral("Destination already exists: ") + path);
    if (error == 0)
        return true;
    QV_FS_THROW(QStringLiteral("createFile failed. Errno: ") + QString::number(error));
}

bool CLinuxFSOperations::createDirectory(const QString &path, const QDateTime &creationTime,
                                         const QDateTime &modificationTime, const QDateTime &accessTime,
                                         const EFileSystemAttribute &attributes, bool force)
{
    if (path.isEmpty()) {
        QV_LOG_CRITICAL << "Empty path ...";
        return false;
    }
    if (directoryExists(path))
        QV_FS_THROW_DIR_EXISTS(QStringLiteral("Destination already exists: ") + path);

    const mode_t mode = (attributes & eFSAttributeReadOnly) ? 0500 : 0700;
    const QByteArray nativePath = encoded(path);
    CRetryCounter retry(2, 1, false);
    do {
        if (::mkdir(nativePath.constData(), mode) == 0) {
            bool stamped = false;
            try {
                stamped = setTimeStamps(path, creationTime, modificationTime, accessTime, false);
            } catch (Exceptions::FileSystemException *e) {
                delete e;
            }
            if (stamped)
                return true;
            // A folder without the asked-for time stamps is not what was asked for.
            bool removed = false;
            try {
                removed = deleteDirectory(path, false);
            } catch (Exceptions::FileSystemException *e) {
                QV_FS_THROW_CAUSE(QLatin1String(cRollBackFailed) + path, e);
            }
            if (removed)
                return false;
            QV_FS_THROW(QLatin1String(cRollBackFailed) + path);
        }

        const int error = errno;
        if (error == ENOENT && force) {
            QString parent;
            QString name;
            if (!CPathOperations::splitPath(path, parent, name, true, true)) {
                QV_LOG_CRITICAL << "could not split path";
                return false;
            }
            if (!createDirectory(parent, QDateTime(), QDateTime(), QDateTime(), cNoAttributes, true)) {
                QV_LOG_CRITICAL << "force = true, createDirectory returned false - " << path;
                return false;
            }
            retry.requestRetry();
            continue;
        }
        if (error == ENOENT)
            QV_FS_THROW_NOT_EXIST(QStringLiteral("Specified path doesn't exist: ") + path);
        QV_FS_THROW(QStringLiteral("createDirectory failed. Errno: ") + QString::number(error));
    } while (retry);
    return false;
}

bool CLinuxFSOperations::renameFile(const QString &source, const QString &destination, bool overwrite)
{
    if (source.isEmpty()) {
        QV_LOG_CRITICAL << "Empty src path ...";
        return false;
    }
    if (destination.isEmpty()) {
        QV_LOG_CRITICAL << "Empty dest path ...";
        return false;
    }
    QString sourceParent, sourceName, destinationParent, destinationName;
    if (!CPathOperations::splitPath(source, sourceParent, sourceName, true, true)
        || !CPathOperations::splitPath(destination, destinationParent, destinationName, true, true)) {
        QV_LOG_CRITICAL << "could not split path";
        return false;
    }
    if (sourceParent != destinationParent)
        QV_FS_THROW_SUB(QStringLiteral("Paths not equal"), cInvalidParameter);
    return moveFile(source, destination, false, overwrite);
}

bool CLinuxFSOperations::renameDirectory(const QString &source, const QString &destination)
{
    if (source.isEmpty()) {
        QV_LOG_CRITICAL << "Empty src path ...";
        return false;
    }
    if (destination.isEmpty()) {
        QV_LOG_CRITICAL << "Empty dest path ...";
        return false;
    }
    QString sourceParent, sourceName, destinationParent, destinationName;
    if (!CPathOperations::splitPath(source, sourceParent, sourceName, true, true)
        || !CPathOperations::splitPath(destination, destinationParent, destinationName, true, true)) {
        QV_LOG_CRITICAL << "could not split path";
        return false;
    }
    if (sourceParent != destinationParent)
        QV_FS_THROW_SUB(QStringLiteral("Paths not equal"), cInvalidParameter);
    return moveDirectory(source, destination, false);
}

bool CLinuxFSOperations::moveFile(const QString &source, const QString &destination, bool force, bool overwrite)
{
    if (source.isEmpty()) {
        QV_LOG_CRITICAL << "Empty src path ...";
        return false;
    }
    if (destination.isEmpty()) {
        QV_LOG_CRITICAL << "Empty dest path ...";
        return false;
    }
    if (!fileExists(source))
        QV_FS_THROW_NOT_EXIST_SUB(QStringLiteral("Source doesn't exists: ") + source, cFileDoesNotExist);
    // Names that differ only in case are two files on a case-sensitive volume;
    // only a destination that is the source itself (a case-insensitive volume)
    // may be renamed onto without overwrite.
    const bool caseOnly = source.compare(destination, Qt::CaseInsensitive) == 0
        && (source == destination || sameItem(source, destination));
    if (!overwrite && !caseOnly && fileExists(destination))
        QV_FS_THROW_EXISTS(QStringLiteral("Destination already exists: ") + destination);
    if (force) {
        QString parent;
        QString name;
        if (!CPathOperations::splitPath(destination, parent, name, true, true)) {
            QV_LOG_CRITICAL << "could not split path";
            return false;
        }
        if (!directoryExists(parent)
            && !createDirectory(parent, QDateTime(), QDateTime(), QDateTime(), cNoAttributes, true)) {
            QV_LOG_CRITICAL << "Could not force Directory " << parent;
            return false;
        }
    }
    if (!overwrite && !caseOnly)
        return renameNoReplace(encoded(source), encoded(destination));
    return ::rename(encoded(source).constData(), encoded(destination).constData()) == 0;
}

bool CLinuxFSOperations::moveDirectory(const QString &source, const QString &destination, bool force)
{
    if (source.isEmpty()) {
        QV_LOG_CRITICAL << "Empty src path ...";
        return false;
    }
    if (destination.isEmpty()) {
        QV_LOG_CRITICAL << "Empty dest path ...";
        return false;
    }
    if (!directoryExists(source))
        QV_FS_THROW_NOT_EXIST_SUB(QStringLiteral("Source doesn't exists: ") + source, cDirectoryDoesNotExist);
    if (force) {
        QString parent;
        QString name;
        if (!CPathOperations::splitPath(destination, parent, name, true, true)) {
            QV_LOG_CRITICAL << "could not split path";
            return false;
        }
        if (!directoryExists(parent)
            && !createDirectory(parent, QDateTime(), QDateTime(), QDateTime(), cNoAttributes, true)) {
            QV_LOG_CRITICAL << "Could not force Directory " << parent;
            return false;
        }
    }
    return ::rename(encoded(source).constData(), encoded(destination).constData()) == 0;
}

bool CLinuxFSOperations::deleteFile(const QString &path, bool flag)
{
    Q_UNUSED(flag)
    if (path.isEmpty())
        QV_FS_THROW_SUB(QStringLiteral("Empty path"), cInvalidParameter);
    if (!fileExists(path))
        QV_FS_THROW_NOT_EXIST_SUB(QStringLiteral("File not found: ") + path, cFileDoesNotExist);
    if (::remove(encoded(path).constData()) == 0)
        return true;
    const int error = errno;
    QV_FS_THROW(QStringLiteral("deleteFile failed. Errno: %1 '%2' '%3'")
                    .arg(QString::number(error), errorText(error), path));
}

bool CLinuxFSOperations::deleteDirectory(const QString &path, bool recursive)
{
    if (path.isEmpty()) {
        QV_LOG_CRITICAL << "Empty path ...";
        return false;
    }
    if (!directoryExists(path))
        QV_FS_THROW_NOT_EXIST_SUB(QStringLiteral("File not found: ") + path, cFileDoesNotExist);
    if (recursive)
        cleanDirectory(path, true);
    return ::remove(encoded(path).constData()) == 0;
}

bool CLinuxFSOperations::setTimeStamps(const QString &path, const QDateTime &creationTime,
                                       const QDateTime &modificationTime, const QDateTime &accessTime,
                                       bool isDirectory)
{
    // Linux keeps no settable creation time; the folder flag changes nothing here.
    Q_UNUSED(creationTime)
    Q_UNUSED(isDirectory)
    if (path.isEmpty()) {
        QV_LOG_CRITICAL << "Empty path ...";
        return false;
    }
    const QByteArray nativePath = encoded(path);
    struct stat st;
    int result = ::stat(nativePath.constData(), &st);
    if (result == 0) {
        // A null stamp is left exactly as it is (nanoseconds included).
        struct timespec times[2];
        times[0].tv_sec = accessTime.isNull() ? 0 : static_cast<time_t>(accessTime.toSecsSinceEpoch());
        times[0].tv_nsec = accessTime.isNull() ? UTIME_OMIT : 0;
        times[1].tv_sec = modificationTime.isNull() ? 0 : static_cast<time_t>(modificationTime.toSecsSinceEpoch());
        times[1].tv_nsec = modificationTime.isNull() ? UTIME_OMIT : 0;
        result = ::utimensat(AT_FDCWD, nativePath.constData(), times, 0);
    }
    if (result == 0)
        return true;
    const int error = errno;
    if (error == 0)
        return true;
    if (error == ENOENT)
        QV_FS_THROW_NOT_EXIST(QStringLiteral("Specified path doesn't exist: ") + path);
    QV_FS_THROW(QStringLiteral("setTimeStamps failed. Errno: ") + QString::number(error));
}

bool CLinuxFSOperations::setAttributes(const QString &path, const EFileSystemAttribute &attributes)
{
    if (path.isEmpty()) {
        QV_LOG_CRITICAL << "Empty path ...";
        return false;
    }
    const QByteArray nativePath = encoded(path);
    int error = 0;
    struct stat st;
    if (attributes & eFSAttributeReadOnly) {
        if (::stat(nativePath.constData(), &st) != 0)
            error = errno;
        else if (::chmod(nativePath.constData(), (st.st_mode & 07777) & ~mode_t(0222)) != 0)
            error = errno;
    }
    if (attributes & eFSAttributeOwnerReadExecute) {
        if (::stat(nativePath.constData(), &st) != 0)
            error = errno;
        else if (::chmod(nativePath.constData(), (st.st_mode & 07777) | 0500) != 0)
            error = errno;
    }
    if (error == 0)
        return true;
    if (error == ENOENT)
        QV_FS_THROW_NOT_EXIST(QStringLiteral("Specified path doesn't exist: ") + path);
    QV_FS_THROW(QStringLiteral("setAttributes failed. Errno: ") + QString::number(error));
}

bool CLinuxFSOperations::removeAttributes(const QString &path, const EFileSystemAttribute &attributes)
{
    Q_UNUSED(path)
    Q_UNUSED(attributes)
    QV_LOG_CRITICAL << "not implemented";
    return false;
}

unsigned long long CLinuxFSOperations::makeFSID(unsigned long long device, unsigned long long inode)
{
    // A 64-bit mix of the device; xor with the inode keeps one volume's
    // identities distinct from each other.
    unsigned long long z = device + 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z = z ^ (z >> 31);
    return inode ^ z;
}

bool CLinuxFSOperations::getFSID(QString path, unsigned long long &fsid)
{
    if (path.isEmpty()) {
        QV_LOG_CRITICAL << "Empty path ...";
        return false;
    }
    struct stat st;
    if (::lstat(encoded(path).constData(), &st) != 0) {
        const int error = errno;
        QV_LOG_CRITICAL << "lstat failed for" << path << ":" << errorText(error);
        return false;
    }
    fsid = makeFSID(static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino));
    return true;
}

bool CLinuxFSOperations::isSymbolicLink(const QString &path)
{
    if (path.isEmpty()) {
        QV_LOG_CRITICAL << "Empty path ...";
        return false;
    }
    struct stat st;
    if (::lstat(encoded(path).constData(), &st) != 0) {
        const int error = errno;
        QV_LOG_CRITICAL << "lstat failed for" << path << ":" << errorText(error);
        QV_FS_THROW_SUB(QStringLiteral("File not found: "), cInvalidParameter);
    }
    return S_ISLNK(st.st_mode);
}

QString CLinuxFSOperations::fileFromFilename(QString path)
{
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

QString CLinuxFSOperations::dirFromFilename(QString path)
{
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

