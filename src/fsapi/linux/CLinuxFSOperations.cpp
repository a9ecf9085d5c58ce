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

namespace {

// lstat of an item whose failure is logged; what a failure means is the caller's.
bool lstatLogged(const char *function, const QString &path, struct stat &st)
{
    if (::lstat(encoded(path).constData(), &st) == 0)
        return true;
    const int error = errno;
    // An item gone (or its folder replaced) since it was named is a race with the person's own
    // files, which the caller meets as "not there"; anything else is a fault worth a Critical line.
    const bool gone = error == ENOENT || error == ENOTDIR;
    QV_LOG_IN(function, gone ? QtWarningMsg : QtCriticalMsg)
        << "lstat failed for" << path << ":" << errorText(error);
    return false;
}

} // namespace

CLinuxFSOperations::CLinuxFSOperations() { }

CLinuxFSOperations::~CLinuxFSOperations() { }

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
    if (!pathGiven(__FUNCTION__, path))
        return false;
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
    const QDateTime &modificationTime, const QDateTime &accessTime, const EFileSystemAttribute &attributes)
{
    if (!pathGiven(__FUNCTION__, path))
        return false;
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
    if (error == EEXIST)
        QV_FS_THROW_EXISTS(QStringLiteral("Destination already exists: ") + path);
    if (error == 0)
        return true;
    throwPathFailure(__FUNCTION__, "createFile", error, path);
}

bool CLinuxFSOperations::createDirectory(const QString &path, const QDateTime &creationTime,
    const QDateTime &modificationTime, const QDateTime &accessTime, const EFileSystemAttribute &attributes,
    bool force)
{
    if (!pathGiven(__FUNCTION__, path))
        return false;
    if (directoryExists(path))
        QV_FS_THROW_DIR_EXISTS(QStringLiteral("Destination already exists: ") + path);

    const mode_t mode = (attributes & eFSAttributeReadOnly) ? 0500 : 0700;
    const QByteArray nativePath = encoded(path);
    if (!runMakingParent(
            __FUNCTION__, path, force, false, [&]() { return ::mkdir(nativePath.constData(), mode) == 0; }))
        return false;

    bool stamped = false;
    try {
        stamped = setTimeStamps(path, creationTime, modificationTime, accessTime, false);
    } catch (Exceptions::FileSystemException *e) {
        delete e;
    }
    if (stamped)
        return true;
    // A folder without the asked-for time stamps is not what was asked for.
    if (removeForRollBack(__FUNCTION__, path, [&]() { return deleteDirectory(path, false); }))
        return false;
    QV_FS_THROW(QLatin1String(cRollBackFailed) + path);
}

bool CLinuxFSOperations::runMakingParent(const char *function, const QString &path, bool force,
    bool namePathOnSplit, const std::function<bool()> &attempt)
{
    CRetryCounter retry(2, 1, false);
    do {
        if (attempt())
            return true;
        const int error = errno;
        if (error == ENOENT && force) {
            QString parent;
            QString name;
            if (!CPathOperations::splitPath(path, parent, name, true, true)) {
                if (namePathOnSplit) {
                    QV_LOG_IN(function, QtCriticalMsg) << "could not split path" << path;
                } else {
                    QV_LOG_IN(function, QtCriticalMsg) << "could not split path";
                }
                return false;
            }
            if (!createDirectory(parent, QDateTime(), QDateTime(), QDateTime(), cNoAttributes, true)) {
                QV_LOG_IN(function, QtCriticalMsg)
                    << "force = true, createDirectory returned false - " << path;
                return false;
            }
            retry.requestRetry();
            continue;
        }
        // Copies report their failures under the folder call's name as well.
        throwPathFailure(function, "createDirectory", error, path);
    } while (retry);
    return false;
}

bool CLinuxFSOperations::removeForRollBack(
    const char *function, const QString &item, const std::function<bool()> &remove)
{
    try {
        return remove();
    } catch (Exceptions::FileSystemException *e) {
        throwFileSystem(function, __FILE__, __LINE__, QLatin1String(cRollBackFailed) + item, e);
    }
}

bool CLinuxFSOperations::sourceChecked(const char *function, const QString &source,
    const QString &destination, bool isDirectory, const char *missingText, const char *subException)
{
    if (!pathsGiven(function, source, destination))
        return false;
    if (!(isDirectory ? directoryExists(source) : fileExists(source)))
        throwDoesNotExist(function, __FILE__, __LINE__, QLatin1String(missingText) + source, subException);
    return true;
}

bool CLinuxFSOperations::itemChecked(const char *function, const QString &path, bool isDirectory)
{
    if (!pathGiven(function, path))
        return false;
    if (!(isDirectory ? directoryExists(path) : fileExists(path)))
        throwDoesNotExist(
            function, __FILE__, __LINE__, QStringLiteral("File not found: ") + path, cFileDoesNotExist);
    return true;
}

bool CLinuxFSOperations::forceParentOf(const char *function, const QString &destination)
{
    QString parent;
    QString name;
    if (!CPathOperations::splitPath(destination, parent, name, true, true)) {
        QV_LOG_IN(function, QtCriticalMsg) << "could not split path";
        return false;
    }
    if (!directoryExists(parent)
        && !createDirectory(parent, QDateTime(), QDateTime(), QDateTime(), cNoAttributes, true)) {
        QV_LOG_IN(function, QtCriticalMsg) << "Could not force Directory " << parent;
        return false;
    }
    return true;
}

bool CLinuxFSOperations::renameFile(const QString &source, const QString &destination, bool overwrite)
{
    if (!renameInPlace(__FUNCTION__, source, destination))
        return false;
    return moveFile(source, destination, false, overwrite);
}

bool CLinuxFSOperations::renameDirectory(const QString &source, const QString &destination)
{
    if (!renameInPlace(__FUNCTION__, source, destination))
        return false;
    return moveDirectory(source, destination, false);
}

bool CLinuxFSOperations::moveFile(
    const QString &source, const QString &destination, bool force, bool overwrite)
{
    if (!sourceChecked(
            __FUNCTION__, source, destination, false, "Source doesn't exists: ", cFileDoesNotExist))
        return false;
    // Names that differ only in case are two files on a case-sensitive volume;
    // only a destination that is the source itself (a case-insensitive volume)
    // may be renamed onto without overwrite.
    const bool caseOnly = source.compare(destination, Qt::CaseInsensitive) == 0
        && (source == destination || sameItem(source, destination));
    if (!overwrite && !caseOnly && fileExists(destination))
        QV_FS_THROW_EXISTS(QStringLiteral("Destination already exists: ") + destination);
    if (force && !forceParentOf(__FUNCTION__, destination))
        return false;
    if (!overwrite && !caseOnly)
        return renameNoReplace(encoded(source), encoded(destination));
    return ::rename(encoded(source).constData(), encoded(destination).constData()) == 0;
}

bool CLinuxFSOperations::moveDirectory(const QString &source, const QString &destination, bool force)
{
    if (!sourceChecked(
            __FUNCTION__, source, destination, true, "Source doesn't exists: ", cDirectoryDoesNotExist))
        return false;
    // A folder never lands on an existing one, empty or not: a plain rename would replace an empty
    // folder at the destination. Only the source itself under another case (a case-insensitive
    // volume) is renamed onto. The look-ups leave errno as it was: callers report an earlier error.
    const int earlierError = errno;
    const bool caseOnly = source.compare(destination, Qt::CaseInsensitive) == 0
        && (source == destination || sameItem(source, destination));
    const bool taken = !caseOnly && pathExists(destination);
    errno = earlierError;
    if (taken) {
        QV_LOG_WARNING << "Destination already exists:" << destination;
        return false;
    }
    if (force && !forceParentOf(__FUNCTION__, destination))
        return false;
    if (!caseOnly)
        return renameNoReplace(encoded(source), encoded(destination));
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
    if (!itemChecked(__FUNCTION__, path, true))
        return false;
    if (recursive)
        cleanDirectory(path, true);
    return ::remove(encoded(path).constData()) == 0;
}

bool CLinuxFSOperations::setTimeStamps(const QString &path, const QDateTime &creationTime,
    const QDateTime &modificationTime, const QDateTime &accessTime, bool isDirectory)
{
    // Linux keeps no settable creation time; the folder flag changes nothing here.
    Q_UNUSED(creationTime)
    Q_UNUSED(isDirectory)
    if (!pathGiven(__FUNCTION__, path))
        return false;
    const QByteArray nativePath = encoded(path);
    struct stat st;
    int result = ::stat(nativePath.constData(), &st);
    if (result == 0) {
        // A null stamp is left exactly as it is (nanoseconds included).
        struct timespec times[2];
        times[0].tv_sec = accessTime.isNull() ? 0 : static_cast<time_t>(accessTime.toSecsSinceEpoch());
        times[0].tv_nsec = accessTime.isNull() ? UTIME_OMIT : 0;
        times[1].tv_sec
            = modificationTime.isNull() ? 0 : static_cast<time_t>(modificationTime.toSecsSinceEpoch());
        times[1].tv_nsec = modificationTime.isNull() ? UTIME_OMIT : 0;
        result = ::utimensat(AT_FDCWD, nativePath.constData(), times, 0);
    }
    if (result == 0)
        return true;
    const int error = errno;
    if (error == 0)
        return true;
    throwPathFailure(__FUNCTION__, "setTimeStamps", error, path);
}

bool CLinuxFSOperations::setAttributes(const QString &path, const EFileSystemAttribute &attributes)
{
    if (!pathGiven(__FUNCTION__, path))
        return false;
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
    throwPathFailure(__FUNCTION__, "setAttributes", error, path);
}

bool CLinuxFSOperations::removeAttributes(const QString &path, const EFileSystemAttribute &attributes)
{
    if (!pathGiven(__FUNCTION__, path))
        return false;
    // Read-only is stored as the missing write bits (setAttributes): taking it away gives the
    // owner write access back, so that the item can be cleaned and removed. What group and others
    // had before is not known and stays as it is. The other bits have no form on disk here; the
    // owner's read and execute access is never taken away (that would lock the owner out).
    if (!(attributes & eFSAttributeReadOnly))
        return true;
    const QByteArray nativePath = encoded(path);
    int error = 0;
    struct stat st;
    // Never through a link: what it leads to is not the item asked about.
    if (::lstat(nativePath.constData(), &st) != 0)
        error = errno;
    else if (!S_ISLNK(st.st_mode) && (st.st_mode & 0200) == 0
        && ::chmod(nativePath.constData(), (st.st_mode & 07777) | 0200) != 0)
        error = errno;
    if (error == 0)
        return true;
    throwPathFailure(__FUNCTION__, "removeAttributes", error, path);
}

quint64 CLinuxFSOperations::makeFSID(const struct stat &st)
{
    static_assert(sizeof(st.st_ino) <= sizeof(quint64), "inode numbers must fit the stored id");
    return static_cast<quint64>(st.st_ino);
}

bool CLinuxFSOperations::getFSID(QString path, unsigned long long &fsid)
{
    if (!pathGiven(__FUNCTION__, path))
        return false;
    struct stat st;
    if (!lstatLogged(__FUNCTION__, path, st))
        return false;
    fsid = makeFSID(st);
    return true;
}

bool CLinuxFSOperations::isSymbolicLink(const QString &path)
{
    if (!pathGiven(__FUNCTION__, path))
        return false;
    struct stat st;
    if (!lstatLogged(__FUNCTION__, path, st))
        QV_FS_THROW_SUB(QStringLiteral("File not found: "), cInvalidParameter);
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
