#include "synchronizer/CSyncOptions.h"

#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSyncBookkeeping.h"
#include "synchronizer/CSyncFrame.h"
#include "synchronizer/SyncHandlerSupport.h"

#include "IniFile/CGlobalData.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "fsapi/CFSOperations.h"
#include "misc/CPathOperations.h"
#include "misc/CSpacePathGuard.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QFile>
#include <QFileInfo>

#include <cxxabi.h>
#include <sys/stat.h>

namespace {

// Bit of the download-content setting: the space keeps metadata only, no content in the folder.
const unsigned int cDownloadMetadataOnly = 1;
// The suffix of the empty file that stands for a file whose content is not in the folder.
// Clash names tried (the plain one, then numbered ones) before a clash counts as unresolved.
const int cMaxClashAttempts = 100;
// The longest user name a clash name carries, in characters; with the fixed parts this keeps every
// clash name within the longest name a file system takes.
const int cMaxClashUserChars = 64;

// Whether anything (a link included, not followed) is at `path`.
bool existsOnDisk(const QString &path, bool *isDirectory = nullptr)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    if (isDirectory)
        *isDirectory = S_ISDIR(st.st_mode);
    return true;
}

// Removes the last character, a surrogate pair as one.
void chopCharacter(QString &text)
{
    if (text.isEmpty())
        return;
    const int cut = text.size() >= 2 && text.at(text.size() - 1).isLowSurrogate()
            && text.at(text.size() - 2).isHighSurrogate()
        ? 2
        : 1;
    text.chop(cut);
}

// A user name as a clash name carries it. The name comes from another member: it may add no folder
// level ("/", "\", NUL and other control characters become "_", a name of dots only becomes
// underscores) and its length is bounded.
QString clashUserText(const QString &userName)
{
    QString text = userName;
    while (text.size() > cMaxClashUserChars)
        chopCharacter(text);
    bool dotsOnly = !text.isEmpty();
    for (QChar &c : text) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('_');
        dotsOnly = dotsOnly && c == QLatin1Char('.');
    }
    if (dotsOnly)
        text.fill(QLatin1Char('_'));
    return text;
}

// The clash name of `name` for `userText` at `time` (valid): name(user-yyMMddhhmmss).ext, the split
// into base and extension as the path toolbox does it. From the second attempt on a number goes
// before the closing parenthesis. Too long a result is shortened at the end of the base or of the
// extension, so that it stays one valid name.
QString composeClashName(const QString &name, const QDateTime &time, const QString &userText, int attempt)
{
    QString folder;
    QString base;
    QString extension;
    if (!CPathOperations::splitPath(QStringLiteral("/") + name, folder, base, extension, false, true)) {
        base = name;
        extension.clear();
    }
    // The marker alone is the clash name of an empty name.
    QString marker = CPathOperations::mkSynchronizerNameClashFileName(QString(), time, userText);
    if (attempt > 1 && marker.endsWith(QLatin1Char(')')))
        marker.insert(marker.size() - 1, QStringLiteral("-%1").arg(attempt));
    // The longer of base and extension gives way first; the base keeps at least one character.
    while ((base + marker + extension).toLocal8Bit().size() > CPathOperations::cMaxNameBytes) {
        if (base.size() > 1 && base.size() >= extension.size())
            chopCharacter(base);
        else if (!extension.isEmpty())
            chopCharacter(extension);
        else
            break;
    }
    return base + marker + extension;
}

// A time for a clash name: the given one, else the fallback. A time at or before the epoch is what
// a missing database time reads as, so it counts as missing too.
QDateTime clashTime(const QDateTime &time, const QDateTime &fallback)
{
    return (time.isValid() && time.toMSecsSinceEpoch() > 0 ? time : fallback).toUTC();
}

// The first clash name of `name` that is free in the database and on disk in the folder (`folder`
// is its path on disk); false, with a warning, when none of the attempts is free.
bool pickClashName(CDBFileSystemAPI *db, quint32 spaceID, const QString &path, const QString &folder,
    const QString &name, const QDateTime &time, const QString &userName, QString &clashName)
{
    // Without a database only the disk tells a name taken.
    const QString userText = clashUserText(userName);
    for (int attempt = 1; attempt <= cMaxClashAttempts; ++attempt) {
        const QString candidate = composeClashName(name, time, userText, attempt);
        if (!CSpacePathGuard::isSafeName(candidate) || candidate == name
            || candidate.toLocal8Bit().size() > CPathOperations::cMaxNameBytes)
            break;
        unsigned int localID = 0;
        bool isDirectory = false;
        if ((db && db->pathExists(spaceID, path, candidate, localID, isDirectory, false))
            || existsOnDisk(folder + candidate))
            continue;
        clashName = candidate;
        return true;
    }
    QV_LOG_WARNING << "found no free clash name for" << folder + name;
    return false;
}

// Ends a transaction this code opened while an error is already on its way: a failing rollback
// must not replace that error (the server drops the transaction with the connection anyway).
void rollbackQuietly(CDBConnection &connection)
{
    if (!connection.isInTransaction())
        return;
    try {
        connection.rollbackTransaction();
    } catch (abi::__forced_unwind &) {
        throw;
    } catch (CException *e) {
        QV_LOG(CException::logLevelOf(e)) << "rollback failed:" << (e ? e->what() : "");
        delete e;
    } catch (...) {
        QV_LOG_CRITICAL << "rollback failed";
    }
}

} // namespace

CSyncOptions::CSyncOptions(CSyncContext &context)
    : ASyncPart(context)
{
}

bool CSyncOptions::checkFileMoveAndRenameOptions(quint32 spaceID, quint32 currentVersionInFSID,
    int pathLengthOrder, bool isSourcePlaceholderTooLong, bool isTargetPlaceholderTooLong,
    bool &isSourcePathTooLong, bool &isTargetPathTooLong, bool isSourceDeleted, bool isTargetDeleted,
    bool &moveInFS, bool &createPlaceholder, bool &deleteInFS, bool &exchangeInFS,
    bool &resetCurrentVersionInFS, bool &useSafeOperation)
{
    unsigned int downloadContent = 0;
    if (!CExternalSpaceController::instance()->getDownloadContentStatusForSpace(spaceID, downloadContent)) {
        QV_LOG_WARNING << "failed to get download content status";
        return false;
    }

    const bool inFS = currentVersionInFSID != 0;
    const bool ps = isSourcePlaceholderTooLong;
    const bool pt = isTargetPlaceholderTooLong;
    const bool ds = isSourceDeleted;
    const bool dt = isTargetDeleted;
    // A placeholder name is never shorter than the name it stands for, and the caller judges both
    // from the same row path: a path too long whose placeholder fits is a fault of the program.
    if ((isSourcePathTooLong && !ps) || (isTargetPathTooLong && !pt)) {
        QV_LOG_CRITICAL << "assertion failed";
        return false;
    }
    // The rows disagree with each other or with the disk (a root moved to a longer path, a file
    // the person took away): a scan sets them right, nothing of ours is broken.
    if ((inFS && isSourcePathTooLong) || (inFS && ds)) {
        QV_LOG_WARNING << "assertion failed";
        return false;
    }

    QV_LOG_DEBUG << "spaceID:" << spaceID << "currentVersionInFSID:" << currentVersionInFSID
                 << "isSourcePlaceholderTooLong:" << ps << "isTargetPlaceholderTooLong:" << pt
                 << "isSourcePathTooLong:" << isSourcePathTooLong
                 << "isTargetPathTooLong:" << isTargetPathTooLong << "isSourceDeleted:" << ds
                 << "isTargetDeleted:" << dt << "downloadContent:" << downloadContent;

    // A target no longer than a source that fits fits as well.
    if (pathLengthOrder < 1 && !isSourcePathTooLong)
        isTargetPathTooLong = false;
    const bool tt = isTargetPathTooLong;

    const bool placeholderOnlyAtTarget = !inFS && ps && !pt;
    moveInFS = !ds && !dt && (inFS ? !tt : (!ps && !pt));
    createPlaceholder = ds ? (!pt && (!dt || (!inFS && ps))) : placeholderOnlyAtTarget;
    deleteInFS = !(!inFS && ps) && !ds && ((inFS ? tt : (!ps && pt)) || dt);
    exchangeInFS
        = (placeholderOnlyAtTarget || (ds && !dt)) && !tt && !(downloadContent & cDownloadMetadataOnly);
    resetCurrentVersionInFS = deleteInFS && inFS;
    useSafeOperation = inFS && (moveInFS || deleteInFS);

    QV_LOG_DEBUG << "moveInFS:" << moveInFS << "createPlaceholder:" << createPlaceholder
                 << "deleteInFS:" << deleteInFS << "exchangeInFS:" << exchangeInFS
                 << "resetCurrentVersionInFS:" << resetCurrentVersionInFS
                 << "useSafeOperation:" << useSafeOperation;

    if ((moveInFS && (createPlaceholder || exchangeInFS || deleteInFS)) || (createPlaceholder && deleteInFS)
        || (exchangeInFS && deleteInFS)) {
        QV_LOG_CRITICAL << "assertion failed";
        return false;
    }
    return true;
}

bool CSyncOptions::checkDirMoveAndRenameOptions(quint32 spaceID, quint32 currentVersionInFSID,
    bool isSourceDeleted, bool isTargetDeleted, int pathLengthOrder, bool &isSourcePathTooLong,
    bool &isTargetPathTooLong, bool &moveInFS, bool &createInFS, bool &deleteInFS,
    bool &resetCurrentVersionInFS, bool &changeInFS)
{
    const bool inFS = currentVersionInFSID != 0;
    const bool gs = isSourceDeleted;
    const bool gt = isTargetDeleted;
    QV_LOG_DEBUG << "spaceID:" << spaceID << "currentVersionInFSID:" << currentVersionInFSID
                 << "isSourcePathTooLong:" << isSourcePathTooLong
                 << "isTargetPathTooLong:" << isTargetPathTooLong << "isSourceDeleted:" << gs
                 << "isTargetDeleted:" << gt;

    if (inFS) {
        // The folder is on disk, so its source path did fit.
        if (isSourcePathTooLong) {
            QV_LOG_WARNING << "CurrentVersionInFSID != 0 && isSourcePathTooLong";
            isSourcePathTooLong = false;
        }
        // A folder move never starts from the trash (its caller passes that the source is not
        // deleted): only a fault of the program gets here.
        if (gs) {
            QV_LOG_CRITICAL << "assertion failed";
            return false;
        }
    } else if (!isSourcePathTooLong && !gs) {
        // A folder whose making on disk was refused or waits (a full disk, an entry of the person
        // in its place) has no version in the folder: a scan sets the rows right.
        QV_LOG_WARNING << "assertion failed";
        return false;
    }

    if (pathLengthOrder < 1 && !isSourcePathTooLong)
        isTargetPathTooLong = false;
    const bool tl = isSourcePathTooLong;
    const bool tt = isTargetPathTooLong;

    moveInFS = !gs && !gt && !tl && !tt;
    createInFS = tl && !gt && (!tt || gs);
    deleteInFS = !tl && !gs && (gt || tt);
    resetCurrentVersionInFS = deleteInFS && inFS;
    changeInFS = moveInFS || createInFS || deleteInFS;

    QV_LOG_DEBUG << "moveInFS:" << moveInFS << "createInFS:" << createInFS << "deleteInFS:" << deleteInFS
                 << "resetCurrentVersionInFS:" << resetCurrentVersionInFS << "changeInFS:" << changeInFS;

    if (int(moveInFS) + int(createInFS) + int(deleteInFS) > 1) {
        QV_LOG_CRITICAL << "assertion failed";
        return false;
    }
    return true;
}

bool CSyncOptions::checkAndHandleNameClash(quint32 spaceID, const QString &spaceRoot,
    const QString &creatorID, const QDateTime &time, const QString &path, QString &name, bool &nameClashFound,
    bool isGuiEvent, const SKnownPath *known)
{
    QV_LOG_DEBUG;
    // Path and name come from another member: nothing is looked at on disk unless they name a place
    // inside the space. An empty root would turn the path into an absolute one.
    if (spaceRoot.isEmpty() || !CSpacePathGuard::isSafeRelativePath(path)
        || !CSpacePathGuard::isSafeName(name) || !CSpacePathGuard::isInsideSpace(spaceRoot, path, name)) {
        QV_LOG_WARNING << "refused the name clash check of an unsafe target, space" << spaceID << "path"
                       << path << "name" << name;
        return false;
    }

    const QString folder = CPathOperations::makeAbsolutePath(spaceRoot, path, false);
    const QString target = folder + name;
    CDBFileSystemAPI *db = dataBase();

    unsigned int localID = known ? known->localID : 0;
    bool isDirectory = known && known->isDirectory;
    if (known ? known->exists : db->pathExists(spaceID, path, name, localID, isDirectory, false)) {
        emit worker().nameCollisionDetected(spaceID, path, name);
        QV_LOG_WARNING << "name collision detected ..." << target;
        nameClashFound = true;

        unsigned int pending = 0;
        if (!isGuiEvent && !db->isNameConfirmed(spaceID, localID, pending))
            return moveClashingEntryAside(spaceID, spaceRoot, path, localID, isDirectory);

        // The incoming entry yields: it takes a clash name with its creator's user name.
        QString userName;
        if (!db->getUserNameByGlobalDeviceID(spaceID, creatorID.toLatin1(), userName)) {
            QV_LOG_WARNING << "failed to get username by creatorID" << creatorID;
            return false;
        }
        QString clashName;
        if (!pickClashName(db, spaceID, path, folder, name, clashTime(time, context().currentTime()),
                userName, clashName))
            return false;
        name = clashName;
        return true;
    }

    bool isDirectoryOnDisk = false;
    if (!existsOnDisk(target, &isDirectoryOnDisk))
        return true;

    emit worker().nameCollisionDetected(spaceID, path, name);
    QV_LOG_WARNING << "name collision detected ..." << target;
    nameClashFound = true;

    if (isGuiEvent) {
        QString clashName;
        if (!pickDiskEntryClashName(spaceID, folder, path, name, name, clashName))
            return false;
        name = clashName;
        return true;
    }
    if (!moveDiskEntryAside(spaceID, spaceRoot, path, name, name))
        return false;
    // The entry moved aside is the user's and unknown to the database (a file never archived, a
    // link, a FIFO): a scan of its folder records it under its new name.
    QString globalSpaceID;
    CExternalSpaceController *spaces = CExternalSpaceController::instance();
    if (spaces && spaces->getGlobalIDForSpace(spaceID, globalSpaceID)) {
        QString root = spaceRoot;
        bookkeeping().generateScanJob(spaceID, globalSpaceID.toLatin1(), root, folder, false);
    } else {
        QV_LOG_WARNING << "no scan for the entry moved aside, space unknown:" << spaceID << target;
    }
    return true;
}

QString CSyncOptions::freeClashName(CDBFileSystemAPI *db, quint32 spaceID, const QString &path,
    const QString &folder, const QString &name, const QDateTime &time)
{
    const CGlobalData *global = QV2GlobalData();
    const QString userName = global ? global->getLocalUserName() : QString();
    QString clashName;
    if (!pickClashName(db, spaceID, path, folder, name, clashTime(time, QDateTime::currentDateTimeUtc()),
            userName, clashName))
        return QString();
    return clashName;
}

bool CSyncOptions::pickDiskEntryClashName(quint32 spaceID, const QString &folder, const QString &path,
    const QString &name, const QString &clashOf, QString &clashName)
{
    // An item the database does not know: the clash name carries its creation time (its modification
    // time where the file system keeps none) and the local user's name.
    QFileInfo info(folder + name);
    info.setCaching(false);
    const QDateTime created
        = clashTime(info.birthTime(), clashTime(info.lastModified(), context().currentTime()));
    const CGlobalData *global = QV2GlobalData();
    const QString userName = global ? global->getLocalUserName() : QString();
    return pickClashName(dataBase(), spaceID, path, folder, clashOf, created, userName, clashName);
}

bool CSyncOptions::moveDiskEntryAside(quint32 spaceID, const QString &spaceRoot, const QString &path,
    const QString &name, const QString &clashOf, QString *movedTo)
{
    if (spaceRoot.isEmpty() || !CSpacePathGuard::isSafeRelativePath(path)
        || !CSpacePathGuard::isSafeName(name) || !CSpacePathGuard::isSafeName(clashOf)
        || !CSpacePathGuard::isInsideSpace(spaceRoot, path, name)) {
        QV_LOG_WARNING << "refused to move aside an unsafe entry, space" << spaceID << "path" << path
                       << "name" << name;
        return false;
    }
    const QString folder = CPathOperations::makeAbsolutePath(spaceRoot, path, false);
    const QString target = folder + name;
    bool isDirectoryOnDisk = false;
    if (!existsOnDisk(target, &isDirectoryOnDisk))
        return true;
    QString clashName;
    if (!pickDiskEntryClashName(spaceID, folder, path, name, clashOf, clashName))
        return false;
    const QString moved = folder + clashName;
    bool renamed = false;
    if (!qvExceptionGuard(__FUNCTION__, "rename in fs to handle nameclash", " (unknown exception)",
            [&]() { renamed = renameForNameClash(target, moved, QString(), isDirectoryOnDisk); })
        || !renamed) {
        if (isDirectoryOnDisk)
            QV_LOG_WARNING << "rename dir in fs to handle nameclash failed ..." << target << moved;
        else
            QV_LOG_WARNING << "rename file in fs to handle nameclash failed ..." << target << moved;
        return false;
    }
    if (movedTo)
        *movedTo = moved;
    return true;
}

bool CSyncOptions::moveClashingEntryAside(
    quint32 spaceID, const QString &spaceRoot, const QString &path, quint32 localID, bool isDirectory)
{
    CDBFileSystemAPI *db = dataBase();
    QString entryPath;
    QString oldName;
    QByteArray entryCreator;
    QDateTime created;
    QByteArray globalID;
    unsigned int currentVersionID = 0;
    unsigned int currentVersionInFSID = 0;
    if (!db->getFileEntryInfoByID(spaceID, localID, entryPath, oldName, entryCreator, created, globalID,
            currentVersionID, currentVersionInFSID, false)) {
        QV_LOG_CRITICAL << "failed to get file entry infos for fileID:" << localID;
        return false;
    }
    QString userName;
    if (!db->getUserNameByGlobalDeviceID(spaceID, entryCreator, userName)) {
        QV_LOG_CRITICAL << "failed to get username by creatorID" << entryCreator;
        return false;
    }
    if (!CSpacePathGuard::isSafeName(oldName)) {
        QV_LOG_WARNING << "refused to rename an entry with an unsafe name, fileID:" << localID;
        return false;
    }
    const QString folder = CPathOperations::makeAbsolutePath(spaceRoot, path, false);
    QString newName;
    if (!pickClashName(db, spaceID, path, folder, oldName, clashTime(created, context().currentTime()),
            userName, newName))
        return false;

    // What is renamed on disk: the item itself, else a file's placeholder; an entry with neither on
    // disk is renamed in the database alone.
    QString source = folder + oldName;
    QString target = folder + newName;
    QString safePath;
    bool onDisk = existsOnDisk(source);
    if (onDisk) {
        // The item waits under the entry's global id in the exchange folder while it is renamed; a
        // global id that cannot be a file name gives way to the local id.
        const QString exchangeIn = SyncHandler::exchangeInFolder(spaceRoot);
        const QString globalText = QString::fromLatin1(globalID);
        safePath = exchangeIn
            + (CSpacePathGuard::isSafeGlobalID(globalText) ? globalText
                                                           : QStringLiteral("nameclash-%1").arg(localID));
    } else if (!isDirectory && existsOnDisk(CSyncFrame::placeholderPath(source))) {
        source = CSyncFrame::placeholderPath(source);
        target = CSyncFrame::placeholderPath(target);
        onDisk = true;
    }

    // The database rename and the disk rename stand or fall together: the database side runs in a
    // transaction of its own (or the caller's) and is undone when the disk side fails.
    CDBConnection &connection = db->dbConnection();
    const bool ownTransaction = !connection.isInTransaction();
    auto renameInDataBase = [&](const QString &from, const QString &to) {
        return isDirectory ? db->renameDirectory(spaceID, path, from, to)
                           : db->renameFile(spaceID, path, from, to);
    };
    auto undoInDataBase = [&]() {
        if (ownTransaction)
            connection.rollbackTransaction();
        else
            renameInDataBase(newName, oldName);
    };

    if (ownTransaction)
        connection.startTransaction();
    bool renamedInDataBase = false;
    try {
        renamedInDataBase = renameInDataBase(oldName, newName);
    } catch (abi::__forced_unwind &) {
        throw;
    } catch (...) {
        if (ownTransaction)
            rollbackQuietly(connection);
        throw;
    }
    if (!renamedInDataBase) {
        QV_LOG_CRITICAL << "rename in database to handle nameclash failed ..." << path + oldName << newName;
        if (ownTransaction)
            connection.rollbackTransaction();
        return false;
    }

    bool renamedOnDisk = !onDisk;
    if (onDisk
        && (!qvExceptionGuard(__FUNCTION__, "rename in fs to handle nameclash", " (unknown exception)",
                [&]() { renamedOnDisk = renameForNameClash(source, target, safePath, isDirectory); })
            || !renamedOnDisk)) {
        if (isDirectory)
            QV_LOG_WARNING << "rename dir in fs to handle nameclash failed ..." << source << target;
        else
            QV_LOG_WARNING << "rename file in fs to handle nameclash failed ..." << source << target;
        undoInDataBase();
        return false;
    }

    if (ownTransaction) {
        try {
            connection.commitTransaction();
        } catch (abi::__forced_unwind &) {
            throw;
        } catch (...) {
            // The database kept the old name: so does the disk.
            bool undone = !onDisk;
            if (onDisk
                && (!qvExceptionGuard(__FUNCTION__, "undo the rename in fs", " (unknown exception)",
                        [&]() { undone = renameForNameClash(target, source, QString(), isDirectory); })
                    || !undone))
                QV_LOG_WARNING << "could not undo the rename in fs ..." << target << source;
            rollbackQuietly(connection);
            throw;
        }
    }
    return true;
}

bool CSyncOptions::renameForNameClash(
    const QString &source, const QString &target, const QString &safePath, bool isDirectory)
{
    // A folder rename would replace an empty folder at the target: nothing is ever replaced.
    if (existsOnDisk(target)) {
        QV_LOG_WARNING << "the target of the rename exists:" << target;
        return false;
    }
    CFSOperations *fs = fileSystem();
    if (isDirectory)
        return safePath.isEmpty() ? fs->renameDirectory(source, target)
                                  : fs->safeRenameDirectory(source, target, safePath);
    return safePath.isEmpty() ? fs->renameFile(source, target, false)
                              : fs->safeRenameFile(source, target, safePath, false);
}
