/*
 * Passes file and folder operations on to an owned platform implementation and answers false when
 * there is none. On top of that it builds the exchange that puts a prepared file at a target:
 * internalSafeExchangeFile() forms the paths, looks which of target and placeholder exist, and
 * picks one of four helpers. An existing target is first parked in the out folder, so that a
 * failed placement can move it back. Failures come back either as false or as an exception, and
 * callers must be ready for both.
 */
#include "CFSOperations.h"

#include "linux/CLinuxFSOperations.h"
#include "misc/CPathOperations.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"

#include <QDir>
#include <QFile>

#include <exception>
#include <new>
#include <sys/stat.h>

namespace {

inline QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

// With std::nothrow a failed allocation leaves the pointer null, and the isNull() test ahead of
// each forwarded call turns that into a plain false.
CFSOperations::CFSOperations()
    : m_FSOperations(new (std::nothrow) CLinuxFSOperations())
{
}

// Ownership passes to this object: the destructor deletes the pointer, so it must come from new
// and have no other owner.
CFSOperations::CFSOperations(IFSOperations *implementation)
    : m_FSOperations(implementation)
{
}

CFSOperations::~CFSOperations()
{
    delete m_FSOperations;
}

bool CFSOperations::tryExclusiveLock(const QString &path)
{
    return !isNull() && m_FSOperations->tryExclusiveLock(native(path));
}

bool CFSOperations::tryWriteLock(const QString &path)
{
    return !isNull() && m_FSOperations->tryWriteLock(native(path));
}

// False also stands for a missing implementation, so it is no proof that the file is absent;
// isNull() tells the two apart.
bool CFSOperations::fileExists(const QString &path)
{
    return !isNull() && m_FSOperations->fileExists(native(path));
}

bool CFSOperations::directoryExists(const QString &path)
{
    return !isNull() && m_FSOperations->directoryExists(native(path));
}

bool CFSOperations::copyFile(
    const QString &source, const QString &destination, bool force, bool flag, bool overwrite)
{
    return !isNull() && m_FSOperations->copyFile(native(source), native(destination), force, flag, overwrite);
}

bool CFSOperations::safeCopyFile(const QString &source, const QString &destination, const QString &safePath,
    bool force, bool flag, bool overwrite)
{
    return !isNull()
        && m_FSOperations->safeCopyFile(
            native(source), native(destination), native(safePath), force, flag, overwrite);
}

bool CFSOperations::copyDirectory(const QString &source, const QString &destination)
{
    return !isNull() && m_FSOperations->copyDirectory(native(source), native(destination));
}

bool CFSOperations::createFile(const QString &path, const QDateTime &creationTime,
    const QDateTime &modificationTime, const QDateTime &accessTime, const EFileSystemAttribute &attributes)
{
    return !isNull()
        && m_FSOperations->createFile(native(path), creationTime, modificationTime, accessTime, attributes);
}

bool CFSOperations::createDirectory(const QString &path, const QDateTime &creationTime,
    const QDateTime &modificationTime, const QDateTime &accessTime, const EFileSystemAttribute &attributes,
    bool force)
{
    return !isNull()
        && m_FSOperations->createDirectory(
            native(path), creationTime, modificationTime, accessTime, attributes, force);
}

bool CFSOperations::safeCreateDirectory(const QString &path, const QString &safePath,
    const QDateTime &creationTime, const QDateTime &modificationTime, const QDateTime &accessTime,
    const EFileSystemAttribute &attributes, bool force)
{
    return !isNull()
        && m_FSOperations->safeCreateDirectory(
            native(path), native(safePath), creationTime, modificationTime, accessTime, attributes, force);
}

bool CFSOperations::renameFile(const QString &source, const QString &destination, bool overwrite)
{
    return !isNull() && m_FSOperations->renameFile(native(source), native(destination), overwrite);
}

bool CFSOperations::safeRenameFile(
    const QString &source, const QString &destination, const QString &safePath, bool overwrite)
{
    return !isNull()
        && m_FSOperations->safeRenameFile(native(source), native(destination), native(safePath), overwrite);
}

bool CFSOperations::renameDirectory(const QString &source, const QString &destination)
{
    return !isNull() && m_FSOperations->renameDirectory(native(source), native(destination));
}

bool CFSOperations::safeRenameDirectory(
    const QString &source, const QString &destination, const QString &safePath)
{
    return !isNull()
        && m_FSOperations->safeRenameDirectory(native(source), native(destination), native(safePath));
}

bool CFSOperations::moveFile(const QString &source, const QString &destination, bool force, bool overwrite)
{
    return !isNull() && m_FSOperations->moveFile(native(source), native(destination), force, overwrite);
}

bool CFSOperations::safeMoveFile(
    const QString &source, const QString &destination, const QString &safePath, bool force, bool overwrite)
{
    return !isNull()
        && m_FSOperations->safeMoveFile(
            native(source), native(destination), native(safePath), force, overwrite);
}

bool CFSOperations::moveDirectory(const QString &source, const QString &destination, bool force)
{
    return !isNull() && m_FSOperations->moveDirectory(native(source), native(destination), force);
}

bool CFSOperations::safeMoveDirectory(
    const QString &source, const QString &destination, const QString &safePath, bool force)
{
    return !isNull()
        && m_FSOperations->safeMoveDirectory(native(source), native(destination), native(safePath), force);
}

bool CFSOperations::deleteFile(const QString &path, bool flag)
{
    return !isNull() && m_FSOperations->deleteFile(native(path), flag);
}

bool CFSOperations::safeDeleteFile(const QString &path, const QString &safePath, bool flag)
{
    return !isNull() && m_FSOperations->safeDeleteFile(native(path), native(safePath), flag);
}

bool CFSOperations::deleteDirectory(const QString &path, bool recursive)
{
    return !isNull() && m_FSOperations->deleteDirectory(native(path), recursive);
}

bool CFSOperations::safeDeleteDirectory(const QString &path, const QString &safePath, bool recursive)
{
    return !isNull() && m_FSOperations->safeDeleteDirectory(native(path), native(safePath), recursive);
}

bool CFSOperations::cleanDirectory(const QString &path, bool recursive)
{
    return !isNull() && m_FSOperations->cleanDirectory(native(path), recursive);
}

bool CFSOperations::safeCleanDirectory(const QString &path, const QString &safePath, bool recursive)
{
    return !isNull() && m_FSOperations->safeCleanDirectory(native(path), native(safePath), recursive);
}

bool CFSOperations::setTimeStamps(const QString &path, const QDateTime &creationTime,
    const QDateTime &modificationTime, const QDateTime &accessTime, bool isDirectory)
{
    return !isNull()
        && m_FSOperations->setTimeStamps(
            native(path), creationTime, modificationTime, accessTime, isDirectory);
}

bool CFSOperations::safeSetTimeStamps(const QString &path, const QString &safePath,
    const QDateTime &creationTime, const QDateTime &modificationTime, const QDateTime &accessTime,
    bool isDirectory)
{
    return !isNull()
        && m_FSOperations->safeSetTimeStamps(
            native(path), native(safePath), creationTime, modificationTime, accessTime, isDirectory);
}

bool CFSOperations::setAttributes(const QString &path, const EFileSystemAttribute &attributes)
{
    return !isNull() && m_FSOperations->setAttributes(native(path), attributes);
}

bool CFSOperations::removeAttributes(const QString &path, const EFileSystemAttribute &attributes)
{
    return !isNull() && m_FSOperations->removeAttributes(native(path), attributes);
}

// Without an implementation fsid keeps whatever the caller had in it, so it may be read only after
// a true result.
bool CFSOperations::getFSID(QString path, unsigned long long &fsid)
{
    return !isNull() && m_FSOperations->getFSID(native(path), fsid);
}

bool CFSOperations::isSymbolicLink(const QString &path)
{
    return !isNull() && m_FSOperations->isSymbolicLink(path);
}

// ---------------------------------------------------------------------------
// Exchange of a prepared file into a space

bool CFSOperations::safeExchangeFile(const QString &xchgInFolder, const QString &xchgOutFolder,
    const QString &targetFolder, const QString &xchgName, const QString &targetName, const QDateTime &time1,
    const QDateTime &time2)
{
    if (isNull())
        return false;
    // The paths are converted once, here; the internal method and its helpers hand them to the
    // implementation as they get them.
    return internalSafeExchangeFile(native(xchgInFolder), native(xchgOutFolder), native(targetFolder),
        native(xchgName), native(targetName), time1, time2);
}

bool CFSOperations::internalSafeExchangeFile(const QString &xchgInFolder, const QString &xchgOutFolder,
    const QString &targetFolder, const QString &xchgName, const QString &targetName, const QDateTime &time1,
    const QDateTime &time2)
{
    if (isNull())
        return false;
    // All five parts are checked before any path is built, so a refused exchange has touched no
    // file.
    if (xchgInFolder.isEmpty() || xchgOutFolder.isEmpty() || xchgName.isEmpty() || targetFolder.isEmpty()
        || targetName.isEmpty()) {
        QV_LOG_CRITICAL << "Empty path ...";
        QV_LOG_CRITICAL << "XChgIn:" << xchgInFolder << "XChgOut:" << xchgOutFolder
                        << "XChgSrcName:" << xchgName;
        QV_LOG_CRITICAL << "OriginalPath:" << targetFolder << "OriginalName:" << targetName;
        return false;
    }

    const QString targetFile = CPathOperations::concatPath(targetFolder, targetName, QString(), true, false);
    const QString templateFile = CPathOperations::concatPath(
        targetFolder, CPathOperations::placeholderName(targetName), QString(), true, false);
    // Incoming and parked file share xchgName and differ only in folder: with the name 17, new
    // content comes from 17 in the in folder and the old target waits as 17 in the out folder.
    // Exchanges running at once therefore need different names.
    const QString incomingFile = CPathOperations::concatPath(xchgInFolder, xchgName, QString(), true, false);
    const QString parkedFile = CPathOperations::concatPath(xchgOutFolder, xchgName, QString(), true, false);

    try {
        // Both looks are taken before anything moves, since the moves change the answers. With
        // a.txt absent but its placeholder there, for example, exchangeTemplateFile() runs.
        const bool targetExists = m_FSOperations->fileExists(targetFile);
        const bool templateExists = m_FSOperations->fileExists(templateFile);
        if (targetExists && templateExists)
            return exchangeBoth(targetFile, templateFile, incomingFile, parkedFile, time1, time2);
        if (targetExists)
            return exchangeNormal(targetFile, incomingFile, parkedFile, time1, time2);
        if (templateExists)
            return exchangeTemplateFile(targetFile, templateFile, incomingFile, time1, time2);
        return exchangeNewFile(targetFile, incomingFile, time1, time2);
    } catch (CException *e) {
        // This exception type is thrown by pointer, and its log level is taken from the exception,
        // while the handlers below log at critical.
        QV_LOG(CException::logLevelOf(e)) << "Failed to "
                                          << "internalSafeExchangeFile failed";
        if (e) {
            QV_LOG(CException::logLevelOf(e)) << e->what();
        }
        // Passes on the same pointer without deleting it, so the object still belongs to whoever
        // catches it next.
        throw;
    } catch (std::exception &e) {
        QV_LOG_CRITICAL << "Failed to "
                        << "internalSafeExchangeFile failed";
        QV_LOG_CRITICAL << e.what();
        // A bare throw passes on the original object; throwing e by name would copy it as a plain
        // std::exception and lose its real type.
        throw;
    } catch (int code) {
        QV_LOG_CRITICAL << "Failed to "
                        << "internalSafeExchangeFile failed";
        QV_LOG_CRITICAL << "catched int:" << code;
        throw;
    } catch (...) {
        QV_LOG_CRITICAL << "Failed to "
                        << "internalSafeExchangeFile failed"
                        << "! Unkown exception.";
        throw;
    }
}

// Works in steps: target to parked, incoming to target, then the parked file is deleted, or moved
// back when the second step failed. The old content is given up only after the new file has been
// placed. The first move asks for overwriting, so that a leftover at the parked path need not
// block it.
bool CFSOperations::exchangeNormal(const QString &targetFile, const QString &incomingFile,
    const QString &parkedFile, const QDateTime &time1, const QDateTime &time2)
{
    Q_UNUSED(time1)
    Q_UNUSED(time2)
    if (isNull())
        return false;
    // Only a target that was really parked is ever moved back: a parked file
    // left over from an earlier exchange must not replace the live target.
    if (!m_FSOperations->moveFile(targetFile, parkedFile, false, true))
        return false;

    bool placed = false;
    std::exception_ptr placeError;
    CException *placeException = nullptr;
    // The failure is held back because the target is away from its place and has to be moved back
    // first. placeException serves as a cause, placeError lets the throw be repeated after the
    // handler has ended.
    try {
        placed = m_FSOperations->moveFile(incomingFile, targetFile, false, true);
    } catch (CException *e) {
        placeException = e;
        placeError = std::current_exception();
    }
    // The new content is in place here, so the result depends only on removing the parked copy;
    // false does not mean that the old target is back.
    if (placed)
        return m_FSOperations->deleteFile(parkedFile, false);

    bool restored = false;
    try {
        // Overwriting is not asked for: the first move emptied the target's place, so a file
        // standing there now came later and is not to be replaced.
        restored = m_FSOperations->moveFile(parkedFile, targetFile, false, false);
    } catch (Exceptions::FileSystemException *e) {
        // The new exception carries one cause, the failed move back. The earlier one was thrown by
        // pointer and is not passed on, so it would leak without this; when the placement only
        // returned false, the pointer is null and nothing happens.
        delete placeException;
        Exceptions::THROW_SYSTEM_EXCEPTION_WITH_CAUSE_FileSystemException(__FUNCTION__, __FILE__, __LINE__,
            (QStringLiteral("ERROR at ROLLBACK: ") + targetFile).toLatin1().constData(), -1, -1, e);
    }
    if (!restored) {
        // The move back failed without throwing, so the placement's exception becomes the cause,
        // or null when that step also just returned false. Unlike a false result, this exception
        // tells the caller that the target was not put back.
        Exceptions::THROW_SYSTEM_EXCEPTION_WITH_CAUSE_FileSystemException(__FUNCTION__, __FILE__, __LINE__,
            (QStringLiteral("ERROR at ROLLBACK: ") + targetFile).toLatin1().constData(), -1, -1,
            placeException);
    }
    // The old target is back, so the caller gets the placement's own exception. Its handler has
    // ended, and a bare throw here could call std::terminate, hence the stored one.
    if (placeError)
        std::rethrow_exception(placeError);
    return false;
}

bool CFSOperations::exchangeBoth(const QString &targetFile, const QString &templateFile,
    const QString &incomingFile, const QString &parkedFile, const QDateTime &time1, const QDateTime &time2)
{
    if (isNull())
        return false;
    const bool exchanged = exchangeNormal(targetFile, incomingFile, parkedFile, time1, time2);
    // The placeholder goes last: when the exchange returns false the short circuit keeps it, and
    // an exception from exchangeNormal() leaves before the removal.
    return exchanged && removeOwnPlaceholder(templateFile);
}

bool CFSOperations::exchangeTemplateFile(const QString &targetFile, const QString &templateFile,
    const QString &incomingFile, const QDateTime &time1, const QDateTime &time2)
{
    Q_UNUSED(time1)
    Q_UNUSED(time2)
    if (isNull())
        return false;
    // Nothing is parked because there is no old content to bring back; if the move fails, the
    // placeholder has not been touched.
    const bool moved = m_FSOperations->moveFile(incomingFile, targetFile, false, true);
    return moved && removeOwnPlaceholder(templateFile);
}

bool CFSOperations::removeOwnPlaceholder(const QString &templateFile)
{
    // Only the empty plain file we leave for content not in the folder is ours; anything else at
    // that name (written into, a link, a folder, a second name of another file) is the user's and
    // stays where it is.
    struct stat info;
    // lstat() looks at the entry itself, so a link is seen as a link and not as the file it points
    // to. A failed look counts as nothing to remove.
    if (::lstat(QFile::encodeName(templateFile).constData(), &info) != 0)
        return true;
    // A plain file of 0 bytes with one link is deleted; one of 5 bytes, or of 0 bytes with two
    // hard links, stays. Keeping it still answers true, since the new content is already at the
    // target.
    if (!S_ISREG(info.st_mode) || info.st_size != 0 || info.st_nlink != 1) {
        QV_LOG_WARNING << "the entry at the placeholder's name is the user's, left in place:" << templateFile;
        return true;
    }
    return m_FSOperations->deleteFile(templateFile, false);
}

bool CFSOperations::exchangeNewFile(
    const QString &targetFile, const QString &incomingFile, const QDateTime &time1, const QDateTime &time2)
{
    Q_UNUSED(time1)
    Q_UNUSED(time2)
    if (isNull())
        return false;
    // With neither target nor placeholder there is nothing to park or remove, so this one move
    // decides the result.
    return m_FSOperations->moveFile(incomingFile, targetFile, false, true);
}
