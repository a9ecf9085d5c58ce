// The safe forms: park the item at the caller's safe path, do the work, roll back on failure.

#include "CLinuxFSOperations.h"
#include "LinuxFSSupport.h"

#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace LinuxFSSupport;

bool CLinuxFSOperations::parkAndRun(const char *function, const QString &item, const QString &safePath,
    bool isDirectory, const std::function<bool()> &work)
{
    requireFreeSafePath(function, safePath);
    const bool parked
        = isDirectory ? moveDirectory(item, safePath, false) : moveFile(item, safePath, false, false);
    if (!parked)
        throwFileSystem(
            function, __FILE__, __LINE__, QStringLiteral("Could not rename file to safe name: ") + item);

    bool done = false;
    CException *workError = nullptr;
    std::exception_ptr workException;
    try {
        done = work();
    } catch (CException *e) {
        workError = e;
        workException = std::current_exception();
    }
    if (done)
        return true;

    // The work failed (or threw): the item goes back where it came from.
    restoreParked(function, item, safePath, isDirectory, workError);
    if (workException)
        std::rethrow_exception(workException);
    return false;
}

void CLinuxFSOperations::restoreParked(const char *function, const QString &item, const QString &safePath,
    bool isDirectory, CException *workError)
{
    bool restored = false;
    try {
        restored
            = isDirectory ? moveDirectory(safePath, item, false) : moveFile(safePath, item, false, false);
    } catch (Exceptions::FileSystemException *e) {
        delete workError;
        throwFileSystem(function, __FILE__, __LINE__, QLatin1String(cRollBackFailed) + item, e);
    }
    if (!restored)
        throwFileSystem(function, __FILE__, __LINE__, QLatin1String(cRollBackFailed) + item, workError);
}

bool CLinuxFSOperations::safeMoveFile(
    const QString &source, const QString &destination, const QString &safePath, bool force, bool overwrite)
{
    if (!sourceChecked(
            __FUNCTION__, source, destination, false, "Source doesn't exists: ", cFileDoesNotExist))
        return false;
    if (!overwrite && fileExists(destination))
        QV_FS_THROW_EXISTS(QStringLiteral("Destination already exists: ") + destination);
    return parkAndRun(__FUNCTION__, source, safePath, false,
        [&]() { return moveFile(safePath, destination, force, overwrite); });
}

bool CLinuxFSOperations::safeMoveDirectory(
    const QString &source, const QString &destination, const QString &safePath, bool force)
{
    if (!sourceChecked(
            __FUNCTION__, source, destination, true, "Source doesn't exists: ", cDirectoryDoesNotExist))
        return false;
    return parkAndRun(
        __FUNCTION__, source, safePath, true, [&]() { return moveDirectory(safePath, destination, force); });
}

bool CLinuxFSOperations::safeRenameFile(
    const QString &source, const QString &destination, const QString &safePath, bool overwrite)
{
    if (!renameInPlace(__FUNCTION__, source, destination))
        return false;
    return safeMoveFile(source, destination, safePath, false, overwrite);
}

bool CLinuxFSOperations::safeRenameDirectory(
    const QString &source, const QString &destination, const QString &safePath)
{
    if (!renameInPlace(__FUNCTION__, source, destination))
        return false;
    return safeMoveDirectory(source, destination, safePath, false);
}

bool CLinuxFSOperations::safeDeleteFile(const QString &path, const QString &safePath, bool flag)
{
    if (!itemChecked(__FUNCTION__, path, false))
        return false;
    return parkAndRun(__FUNCTION__, path, safePath, false, [&]() { return deleteFile(safePath, flag); });
}

bool CLinuxFSOperations::safeDeleteDirectory(const QString &path, const QString &safePath, bool recursive)
{
    if (!itemChecked(__FUNCTION__, path, true))
        return false;
    return parkAndRun(
        __FUNCTION__, path, safePath, true, [&]() { return deleteDirectory(safePath, recursive); });
}

bool CLinuxFSOperations::safeCopyFile(const QString &source, const QString &destination,
    const QString &safePath, bool force, bool flag, bool overwrite)
{
    if (!sourceChecked(__FUNCTION__, source, destination, false, "File not found: ", cFileDoesNotExist))
        return false;
    if (!overwrite && fileExists(destination))
        QV_FS_THROW_EXISTS(QStringLiteral("Destination already exists: ") + destination);
    requireFreeSafePath(__FUNCTION__, safePath);

    // The copy is built at the safe path (never over anything there) and moved in whole.
    if (!copyFile(source, safePath, force, flag, false))
        return false;

    bool moved = false;
    try {
        moved = moveFile(safePath, destination, force, overwrite);
    } catch (Exceptions::FileSystemException *e) {
        if (e) {
            QV_LOG_WARNING << e->what();
            delete e;
        }
    }
    if (moved)
        return true;

    if (removeForRollBack(__FUNCTION__, destination, [&]() { return deleteFile(safePath, false); }))
        return false;
    try {
        QV_FS_THROW(QLatin1String(cRollBackFailed) + destination);
    } catch (Exceptions::FileSystemException *e) {
        QV_FS_THROW_CAUSE(QLatin1String(cRollBackFailed) + destination, e);
    }
}

bool CLinuxFSOperations::safeCreateDirectory(const QString &path, const QString &safePath,
    const QDateTime &creationTime, const QDateTime &modificationTime, const QDateTime &accessTime,
    const EFileSystemAttribute &attributes, bool force)
{
    if (!pathGiven(__FUNCTION__, path))
        return false;
    if (safePath.isEmpty()) {
        QV_LOG_CRITICAL << "Empty safePath ...";
        return false;
    }
    if (directoryExists(path))
        QV_FS_THROW_DIR_EXISTS(QStringLiteral("Destination already exists: ") + path);
    requireFreeSafePath(__FUNCTION__, safePath);

    errno = 0;
    bool done = createDirectory(safePath, creationTime, modificationTime, accessTime, attributes, force);
    if (done) {
        try {
            done = moveDirectory(safePath, path, force);
        } catch (CException *e) {
            // The new folder is not left behind at the safe path.
            bool cleaned = false;
            CException *rollBackError = nullptr;
            try {
                cleaned = !pathExists(safePath) || deleteDirectory(safePath, false);
            } catch (Exceptions::FileSystemException *r) {
                rollBackError = r;
            }
            if (!cleaned) {
                delete e;
                QV_FS_THROW_CAUSE(QLatin1String(cRollBackFailed) + path, rollBackError);
            }
            throw;
        }
    }
    if (!done) {
        const int savedError = errno;
        // Nothing parked means nothing to roll back: the plain failure is reported.
        if (pathExists(safePath)
            && !removeForRollBack(__FUNCTION__, path, [&]() { return deleteDirectory(safePath, false); }))
            QV_FS_THROW(QLatin1String(cRollBackFailed) + path);
        QV_FS_THROW(QStringLiteral("createDirectory failed. Errno: ") + QString::number(savedError));
    }

    try {
        if (setTimeStamps(path, creationTime, modificationTime, accessTime, false))
            return true;
        QV_LOG_WARNING << "could not set TimeStamp";
    } catch (Exceptions::FileSystemException *e) {
        delete e;
    }
    return false;
}

bool CLinuxFSOperations::safeSetTimeStamps(const QString &path, const QString &safePath,
    const QDateTime &creationTime, const QDateTime &modificationTime, const QDateTime &accessTime,
    bool isDirectory)
{
    static const char *const cParkFailed
        = "could not rename file/dir to safename before setting timestamps -> "
          "now set timestamps to original file/dir";
    if (!pathGiven(__FUNCTION__, path))
        return false;

    bool parked = false;
    try {
        requireFreeSafePath(__FUNCTION__, safePath);
        parked = isDirectory ? moveDirectory(path, safePath, false) : moveFile(path, safePath, true, false);
    } catch (Exceptions::FileSystemException *e) {
        if (e) {
            QV_LOG(CException::logLevelOf(e)) << (QByteArray(cParkFailed) + "\n" + e->what()).constData();
        } else {
            QV_LOG(CException::logLevelOf(e)) << cParkFailed << "(nullpointer exception)";
        }
        delete e;
        return setTimeStamps(path, creationTime, modificationTime, accessTime, isDirectory);
    }
    if (!parked)
        return false;

    bool stamped = false;
    CException *stampError = nullptr;
    try {
        stamped = setTimeStamps(safePath, creationTime, modificationTime, accessTime, isDirectory);
    } catch (CException *e) {
        stampError = e;
    }

    // The item always goes back; failing that is a roll-back failure, never a plain false.
    restoreParked(__FUNCTION__, path, safePath, isDirectory, stampError);

    if (stampError) {
        QV_LOG_WARNING << (QByteArray(cParkFailed) + "\n" + stampError->what()).constData();
        delete stampError;
        return setTimeStamps(path, creationTime, modificationTime, accessTime, isDirectory);
    }
    return stamped;
}
