#include "synchronizer/CFSJobSynchronizer.h"

// The trash of a space seen from the synchroniser: a file taken out of the trash into a folder
// (undelete), a file restored with the trashed folders above it (recovery), and a file deleted for
// good with its versions and their blobs.
//
// Every road ends its event exactly once: cleaned up (the row goes), delayed, or let go with its
// row kept so that it is applied again in this run. Steps on disk come before the database step
// and are undone when that step fails: a file taken out of the folder is parked in the exchange-out
// folder under its global id until the database agrees, a placeholder or content written for the
// event is removed again. A file changed here since its version was written is never deleted.

#include "IniFile/CGlobalData.h"
#include "ReaderWriter/EventsAndMessages/CEventFileInfo.h"
#include "ReaderWriter/EventsAndMessages/QVEvents.h"
#include "archiveManager/CArchiveManager.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBExceptions.h"
#include "dbapi/CDBFileEntry.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "dbapi/CDBVersionEntry.h"
#include "fsapi/CFSOperations.h"
#include "misc/CPathOperations.h"
#include "misc/CSpacePathGuard.h"
#include "synchronizer/SyncEventInFlags.h"
#include "synchronizer/SyncVersionOnDisk.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cxxabi.h>
#include <exception>
#include <sys/stat.h>

namespace {

using SyncEventIn::idText;

const char *const cUnknownException = "Unkown exception.";
const char *const cFinallyDeletedBlobSuffix = "_finallyDeleted";
// Error codes handed to a delay: the file's folder is missing on disk; the file could not go.
const CBlobConverter::TConvertError cFolderMissing = static_cast<CBlobConverter::TConvertError>(12);
const CBlobConverter::TConvertError cFileNotDeleted = static_cast<CBlobConverter::TConvertError>(2);

// How a handler's guarded body ended when it threw.
enum EThrown
{
    eNothingThrown,
    // The disk refused (the event is dropped).
    eDiskThrown,
    // The database refused the event as it stands (dropped; a scan sets right what is left).
    eRefusedThrown,
    // The connection, a transaction or anything else: the event is applied again in this run.
    eTransientThrown
};

template <typename Body> EThrown guardHandler(const char *function, Body &&body)
{
    try {
        body();
        return eNothingThrown;
    } catch (abi::__forced_unwind &) {
        throw;
    } catch (Exceptions::FileSystemException *e) {
        if (e)
            QV_LOG_IN(function, QtCriticalMsg) << e->what();
        delete e;
        return eDiskThrown;
    } catch (Exceptions::CDBFileSystemException *e) {
        if (e)
            QV_LOG_IN(function, QtCriticalMsg) << e->what();
        delete e;
        return eRefusedThrown;
    } catch (CException *e) {
        QV_LOG_IN(function, QtCriticalMsg) << (e ? e->what() : "catched exception with null pointer");
        delete e;
    } catch (const std::exception &e) {
        QV_LOG_IN(function, QtCriticalMsg) << e.what();
    } catch (...) {
        QV_LOG_IN(function, QtCriticalMsg) << cUnknownException;
    }
    return eTransientThrown;
}

// A read after the database step has been made: tried once more when it fails (a lost connection
// is reopened), so that a committed change is not taken for a failed one. False when both failed.
template <typename Read> bool readAfterCommit(const char *function, bool &value, Read &&read)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (guardHandler(function, [&] { value = read(); }) == eNothingThrown)
            return true;
    }
    return false;
}

// Runs a row-locking read in a transaction of its own when the caller has none open.
template <typename Read> bool lockedRead(CDBFileSystemAPI *db, Read &&read)
{
    CDBConnection &connection = db->dbConnection();
    const bool owner = !connection.isInTransaction();
    if (owner)
        connection.startTransaction();
    bool found = false;
    try {
        found = read();
        if (owner)
            connection.commitTransaction();
    } catch (abi::__forced_unwind &) {
        throw;
    } catch (Exceptions::CDBAPIException *e) {
        if (owner)
            qvExceptionGuard("lockedRead", "rollback", "", [&] { connection.rollbackTransaction(); });
        // "No or several rows" is a read that found nothing.
        if (!e || e->getPrimaryErrorCode() != CDBAPIErrorCodes::ePrimaryUnexpectedRows
            || e->getSecondaryErrorCode() != CDBAPIErrorCodes::eSecondaryNoOrMultipleEntries)
            throw;
        delete e;
        return false;
    } catch (...) {
        if (owner)
            qvExceptionGuard("lockedRead", "rollback", "", [&] { connection.rollbackTransaction(); });
        throw;
    }
    return found;
}

bool existsNoFollow(const QString &path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

bool isPlainFile(const QString &path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

QString withSeparator(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

// Whether the folder of a blob lies in the space's own archive folder once links are resolved.
bool insideSpaceArchive(const QString &blobFolder, const QString &globalSpaceID)
{
    const QString archive = QFileInfo(CArchiveManager::getLocalArchiveFolder(true, false)).canonicalFilePath();
    const QString folder = QFileInfo(blobFolder).canonicalFilePath();
    if (archive.isEmpty() || folder.isEmpty())
        return false;
    const QString spaceArchive = archive + QLatin1Char('/') + globalSpaceID.toUpper() + QLatin1Char('/');
    return withSeparator(folder).startsWith(spaceArchive);
}

QString exchangeOutFolder(const QString &rootPath)
{
    const CGlobalData *global = QV2GlobalData();
    return CPathOperations::makeAbsolutePath(
        rootPath, global ? global->localXChangeOutFolder() : QStringLiteral(".quorvex/.xchgOut/"), false);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Undelete
// ---------------------------------------------------------------------------------------------

bool CFSJobSynchronizer::processUndeleteFileEvent(CEventFileUndeleted *event)
{
    QV_LOG_DEBUG << "processing CEventFileUndeleted ...";
    if (!event) {
        QV_LOG_DEBUG << "finished CEventFileUndeleted ...";
        return false;
    }
    const quint32 spaceID = event->getSpaceID();
    const QString globalSpaceID = event->getGlobalSpaceID();
    const QString globalFileID = event->getGlobalID();
    const QString creatorID = event->getGlobalCreatorID();
    const QString targetParentGlobalID = event->getTargetParentGlobalID();
    const bool gui = isOwnGuiEvent(event);
    CEventFileInfo *info = event->getFileInfo();
    if (!info) {
        QV_LOG_CRITICAL << "event without file record (infoE) refused";
        cleanUpEventIn(event, true, true);
        QV_LOG_DEBUG << "finished CEventFileUndeleted ...";
        return false;
    }
    QV_LOG_DEBUG << "SpaceID:" << spaceID << "GlobalFileID:" << globalFileID;
    QV_LOG_DEBUG << "Path:" << info->getFilePath() << "Name:" << info->getFileName()
                 << "NewPath:" << event->getNewPath() << "NewName:" << event->getNewName();

    if (!isFrameIdentityAccepted(__FUNCTION__, {globalFileID, globalSpaceID, targetParentGlobalID},
            {{info->getFilePath(), info->getFileName()}, {event->getNewPath(), event->getNewName()}})) {
        cleanUpEventIn(event, true, true);
        QV_LOG_DEBUG << "finished CEventFileUndeleted ...";
        return false;
    }
    QString root;
    QByteArray spaceKey;
    if (!frameSpaceRoot(spaceID, root, &spaceKey)) {
        releaseEventKeepRow(event);
        QV_LOG_DEBUG << "finished CEventFileUndeleted ...";
        return false;
    }

    bool disposed = false;
    auto cleanUp = [&](bool outcome) {
        disposed = true;
        // A success of the user's own action stays alive for its GUI road.
        cleanUpEventIn(event, true, !(outcome && gui));
        return outcome;
    };
    auto keepRow = [&]() {
        disposed = true;
        generateScanJob(spaceID, globalSpaceID.toLatin1(), root, root, true);
        releaseEventKeepRow(event);
        return false;
    };

    // What the disk step did, undone when the database step fails.
    QString placeholderMade;
    QString contentWritten;
    QString versionOfContent;
    quint32 fileIDOfRow = 0;
    bool inFolderRecorded = false;
    auto undoDisk = [&]() {
        if (!placeholderMade.isEmpty() && isPlainFile(placeholderMade))
            qvExceptionGuard(__FUNCTION__, "remove placeholder", cUnknownException,
                [&] { fileSystem()->deleteFile(placeholderMade, true); });
        placeholderMade.clear();
        if (!contentWritten.isEmpty() && isPlainFile(contentWritten)) {
            const QString parked = exchangeOutFolder(root) + globalFileID;
            bool moved = false;
            qvExceptionGuard(__FUNCTION__, "park written file", cUnknownException,
                [&] { moved = fileSystem()->moveFile(contentWritten, parked, true, false); });
            if (moved)
                qvExceptionGuard(__FUNCTION__, "remove parked file", cUnknownException,
                    [&] { fileSystem()->deleteFile(parked, false); });
            else
                QV_LOG_CRITICAL << "content written for the event could not be removed:" << contentWritten;
        }
        contentWritten.clear();
        if (inFolderRecorded) {
            bool reset = false;
            qvExceptionGuard(__FUNCTION__, "setCurrentVersionInFS", cUnknownException,
                [&] { reset = dataBase()->setCurrentVersionInFS(spaceID, fileIDOfRow, 0); });
            if (!reset)
                QV_LOG_CRITICAL << "failed to reset currentVersionInFS flag in db for file" << globalFileID;
            inFolderRecorded = false;
        }
    };

    // The content written is recorded as the version in the folder while the row is still in the
    // trash, so that a failed database step can take it back.
    auto recordContentInFolder = [&]() {
        unsigned long long fsID = 0;
        bool recorded = false;
        guardHandler(__FUNCTION__, [&] {
            inFolderRecorded
                = dataBase()->setCurrentVersionInFS(spaceID, globalFileID.toLatin1(), versionOfContent.toLatin1());
            recorded = inFolderRecorded && fileSystem()->getFSID(contentWritten, fsID)
                && dataBase()->setFSID(spaceID, globalFileID.toLatin1(), quint64(fsID));
        });
        if (!recorded) {
            QV_LOG_CRITICAL << "failed to update current version in fs entry for file" << globalFileID;
            undoDisk();
        }
        return recorded;
    };

    bool result = false;
    const EThrown thrown = guardHandler(__FUNCTION__, [&] {
        result = [&]() -> bool {
            CDBFileSystemAPI *db = dataBase();
            CDBFileEntry row;
            if (!lockedRead(db, [&] { return db->getFileEntryByGlobalID(spaceID, globalFileID.toLatin1(), row); })) {
                QV_LOG_CRITICAL << "no file information found in db -> SKIP!!";
                return cleanUp(false);
            }
            const QString path = row.getPath();
            const QString name = row.getName();
            const QDateTime created = row.getCreated();
            const quint32 fileID = row.getID();
            if (row.isDirectory()) {
                QV_LOG_CRITICAL << "file is directory?";
                return cleanUp(false);
            }

            const QString newPath = event->getNewPath();
            const QString newName = event->getNewName().isEmpty() ? name : event->getNewName();
            if (!row.isDeleted()) {
                if (!gui)
                    emitHistoryCopy(event);
                const bool moved = newPath != path;
                const bool renamed = newName != name;
                if (moved || renamed) {
                    bool converted = false;
                    bool outcome = false;
                    if (moved && renamed) {
                        if (CEventFileMovedAndRenamed *next = createFileMovedAndRenamedEvent(event)) {
                            converted = true;
                            disposed = true;
                            outcome = processMoveAndRenameFileEvent(next);
                        } else {
                            QV_LOG_CRITICAL << "failed to convert CEventUndeleteFile to CEventFileMovedAndRenamed.";
                        }
                    } else if (moved) {
                        if (CEventFileMoved *next = createFileMovedEvent(event)) {
                            converted = true;
                            disposed = true;
                            outcome = processMoveFileEvent(next);
                        } else {
                            QV_LOG_CRITICAL << "failed to convert CEventUndeleteFile to CEventFileMoved.";
                        }
                    } else {
                        if (CEventFileRenamed *next = createFileRenamedEvent(event)) {
                            converted = true;
                            disposed = true;
                            outcome = processRenameFileEvent(next);
                        } else {
                            QV_LOG_CRITICAL << "failed to convert CEventUndeleteFile to CEventFileRenamed.";
                        }
                    }
                    if (!converted)
                        return cleanUp(false);
                    // The row now holds the converted event, which its handler ended.
                    if (!gui || !outcome)
                        cleanUpEventIn(event, false, true);
                    return outcome;
                }
                if (gui) {
                    if (!db->incNameConfirmed(spaceID, fileID))
                        return cleanUp(false);
                    return cleanUp(true);
                }
                if (isOwnDeviceEvent(creatorID))
                    lowerNameConfirmed(spaceID, fileID, path + name);
                return cleanUp(true);
            }

            CDBVersionEntry version;
            if (!lockedRead(db, [&] { return db->getVersionEntryByLocalID(spaceID, row.getCurrentVersionID(), version); })) {
                QV_LOG_CRITICAL << "no version information found" << globalFileID;
                return cleanUp(false);
            }
            const QString globalVersionID = idText(version.getGlobalID());
            if (version.isDeleted()) {
                QV_LOG_CRITICAL << "Version is deleted!" << globalVersionID;
                return cleanUp(false);
            }

            unsigned int parentID = 0;
            bool parentIsDirectory = false;
            bool parentDeleted = false;
            QString parentPath;
            QString parentName;
            if (!db->globalFileIDExistsEx(spaceID, targetParentGlobalID.toLatin1(), parentID, parentIsDirectory,
                    parentDeleted, parentPath, parentName, false)
                || !parentIsDirectory) {
                QV_LOG_CRITICAL << "directory is file?";
                return cleanUp(false);
            }

            const QString targetFolder = CPathOperations::concatPath(parentPath, parentName, QString(), false, true);
            const QString absoluteSource = CPathOperations::makeAbsolutePath(root, path, false);
            const QString absoluteTarget = CPathOperations::makeAbsolutePath(root, targetFolder, false);
            QV_LOG_DEBUG << "absoluteSourcePath:" << absoluteSource;
            QV_LOG_DEBUG << "absoluteTargetPath:" << absoluteTarget;

            QString targetName = newName;
            bool clash = false;
            if (!checkAndHandleNameClash(
                    spaceID, root, idText(row.getCreatorID()), created, targetFolder, targetName, clash, gui)) {
                QV_LOG_CRITICAL << "error handling name clash ..." << targetFolder << name;
                return cleanUp(false);
            }
            if (clash)
                QV_LOG_DEBUG << "found and handled name clash ..." << targetFolder << name;

            info->setFileName(name);
            info->setFilePath(path);
            info->setFileTimeStamp(created);
            event->setNewPath(targetFolder);
            event->setTargetLocalParentID(parentID);
            event->setNewName(targetName);

            const QString suffix = QLatin1String(C_PLACEHOLDER_SUFFIX);
            bool sourceTooLong = CPathOperations::isPathTooLong(root, path, name, false);
            bool targetTooLong = CPathOperations::isPathTooLong(root, targetFolder, targetName, false);
            const bool sourcePlaceholderTooLong = CPathOperations::isPathTooLong(root, path, name + suffix, false);
            const bool targetPlaceholderTooLong
                = CPathOperations::isPathTooLong(root, targetFolder, targetName + suffix, false);
            const int order = CPathOperations::comparePathNameLength(targetFolder + targetName, path + name);
            bool renameInFS = false;
            bool createPlaceholder = false;
            bool deleteInFS = false;
            bool exchange = false;
            bool resetInFS = false;
            bool unused = false;
            if (!checkFileMoveAndRenameOptions(spaceID, row.getCurrentVersionInFSID(), order,
                    sourcePlaceholderTooLong, targetPlaceholderTooLong, sourceTooLong, targetTooLong, true,
                    parentDeleted, renameInFS, createPlaceholder, deleteInFS, exchange, resetInFS, unused)
                || renameInFS || deleteInFS || resetInFS) {
                QV_LOG_CRITICAL << "failed to checkFileMoveAndRenameOptions";
                return keepRow();
            }

            bool forced = false;
            if (!parentDeleted && !targetTooLong) {
                EDiskParent place = diskParentPlace(root, absoluteTarget);
                if (place == eDiskParentMissing) {
                    QV_LOG_CRITICAL << "target parent path does not exist in fs";
                    QV_LOG_WARNING << "try to force target parent dir in fs ..." << absoluteTarget;
                    if (!forceParentDirInFS(spaceID, parentID, root, absoluteTarget)) {
                        QV_LOG_CRITICAL << "failed to force parent dir in fs";
                        if (gui)
                            emit refreshDBPathInfo(spaceID, path);
                        generateScanJob(spaceID, globalSpaceID.toLatin1(), root, root, true);
                        return cleanUp(false);
                    }
                    forced = true;
                    place = diskParentPlace(root, absoluteTarget);
                }
                if (place != eDiskParentInside) {
                    QV_LOG_CRITICAL << "refused event whose target folder lies outside the space:" << absoluteTarget;
                    return cleanUp(false);
                }
            }

            const QString targetPlaceholder = absoluteTarget + targetName + suffix;
            if (createPlaceholder && !targetPlaceholderTooLong && !parentDeleted
                && !existsNoFollow(targetPlaceholder)) {
                QDateTime fileCreated;
                QDateTime modified;
                if (!db->getTimeStampsForFile(spaceID, fileID, row.getCurrentVersionID(), fileCreated, modified)) {
                    QV_LOG_CRITICAL << "failed to get timestamps for file ..." << targetPlaceholder;
                    fileCreated = created;
                    modified = created;
                }
                bool made = false;
                if (!createPlaceholderFile(root, targetFolder, targetName, fileCreated, modified, &made))
                    return cleanUp(false);
                if (made)
                    placeholderMade = targetPlaceholder;
            }

            const bool content = exchange && !targetTooLong && !parentDeleted;
            if (content && version.isArchived()) {
                bool delay = false;
                CBlobConverter::_ConvertError_ error = CBlobConverter::eNoError;
                // Written without touching the database: the row is still in the trash.
                if (!exchangeCurrentVersionInFS(spaceID, globalSpaceID, globalFileID, globalVersionID, creatorID,
                        delay, error, root, targetFolder, targetName, spaceKey, version.isCompressed(), created,
                        version.getCreated(), QDateTime(), -1, false)) {
                    QV_LOG_CRITICAL << "failed to exchange" << globalVersionID;
                    undoDisk();
                    if (delay) {
                        disposed = true;
                        delayBlobExchange(event, path, name, error, true);
                        return false;
                    }
                    // The blob was found damaged or missing and asked for again: the next delivery
                    // restores the file and waits for its content.
                    return keepRow();
                }
                contentWritten = absoluteTarget + targetName;
                versionOfContent = globalVersionID;
                fileIDOfRow = fileID;
            }

            if (!contentWritten.isEmpty() && !recordContentInFolder())
                return keepRow();

            bool untrashed = false;
            const EThrown dbThrown = guardHandler(__FUNCTION__, [&] { untrashed = db->untrashFile(event); });
            if (!untrashed) {
                QV_LOG_CRITICAL << "failed to untrash file in db" << absoluteSource + name;
                undoDisk();
                if (dbThrown == eTransientThrown)
                    return keepRow();
                generateScanJob(spaceID, globalSpaceID.toLatin1(), root, root, true);
                return cleanUp(false);
            }
            // Applied: nothing of the disk steps is taken back any more.
            placeholderMade.clear();
            contentWritten.clear();
            inFolderRecorded = false;
            if (content && !version.isArchived())
                startReDownloadBlob(spaceID, fileID, targetName);

            if (!gui) {
                emitHistoryCopy(event);
                int count = 0;
                unsigned long long size = 0;
                bool summary = false;
                qvExceptionGuard(__FUNCTION__, "getSpaceSummaryDeleted", cUnknownException,
                    [&] { summary = db->getSpaceSummaryDeleted(spaceID, count, size); });
                if (summary)
                    emit refreshTrash(spaceID, count, size);
                if (forced)
                    emit refreshDBPathInfo(spaceID, CPathOperations::parentPath(targetFolder, false, true));
                emit refreshDBPathInfo(spaceID, targetFolder);
            }
            return cleanUp(true);
        }();
    });

    if (thrown != eNothingThrown) {
        result = false;
        if (!disposed) {
            undoDisk();
            if (thrown == eTransientThrown) {
                keepRow();
            } else {
                cleanUpEventIn(event, true, true);
            }
        }
    }
    QV_LOG_DEBUG << "finished CEventFileUndeleted ...";
    return result;
}

// ---------------------------------------------------------------------------------------------
// Recovery from the trash
// ---------------------------------------------------------------------------------------------

bool CFSJobSynchronizer::processRecoverFileFromTrashEvent(CEventFileRecoveredFromTrash *event)
{
    QV_LOG_DEBUG << "processing CEventFileRecoveredFromTrash ...";
    if (!event) {
        QV_LOG_DEBUG << "finished CEventFileRecoveredFromTrash ...";
        return false;
    }
    const quint32 spaceID = event->getSpaceID();
    const QString globalSpaceID = event->getGlobalSpaceID();
    const QString globalFileID = event->getGlobalID();
    const QString creatorID = event->getGlobalCreatorID();
    // The nearest folder first, the top-most last.
    const QStringList parents = event->getTargetParentGlobalIDs();
    const bool gui = isOwnGuiEvent(event);
    CEventFileInfo *info = event->getFileInfo();
    if (!info) {
        QV_LOG_CRITICAL << "event without file record (infoE) refused";
        cleanUpEventIn(event, true, true);
        QV_LOG_DEBUG << "finished CEventFileRecoveredFromTrash ...";
        return false;
    }
    QV_LOG_DEBUG << "SpaceID:" << spaceID << "GlobalFileID:" << globalFileID;
    QV_LOG_DEBUG << "Path:" << info->getFilePath() << "Name:" << info->getFileName();

    if (!isFrameIdentityAccepted(__FUNCTION__, QStringList {globalFileID, globalSpaceID} + parents,
            {{info->getFilePath(), info->getFileName()}})) {
        cleanUpEventIn(event, true, true);
        QV_LOG_DEBUG << "finished CEventFileRecoveredFromTrash ...";
        return false;
    }
    QString root;
    QByteArray spaceKey;
    if (!frameSpaceRoot(spaceID, root, &spaceKey)) {
        releaseEventKeepRow(event);
        QV_LOG_DEBUG << "finished CEventFileRecoveredFromTrash ...";
        return false;
    }

    bool disposed = false;
    auto cleanUp = [&](bool outcome) {
        disposed = true;
        cleanUpEventIn(event, true, !(outcome && gui));
        return outcome;
    };
    auto keepRow = [&]() {
        disposed = true;
        generateScanJob(spaceID, globalSpaceID.toLatin1(), root, root, true);
        releaseEventKeepRow(event);
        return false;
    };

    // What the disk steps made, the deepest last; undone when the database step fails.
    QStringList foldersMade;
    QString placeholderMade;
    QString contentWritten;
    QString versionOfContent;
    quint32 fileIDOfRow = 0;
    bool inFolderRecorded = false;
    auto undoDisk = [&]() {
        if (!placeholderMade.isEmpty() && isPlainFile(placeholderMade))
            qvExceptionGuard(__FUNCTION__, "remove placeholder", cUnknownException,
                [&] { fileSystem()->deleteFile(placeholderMade, true); });
        placeholderMade.clear();
        if (!contentWritten.isEmpty() && isPlainFile(contentWritten)) {
            const QString parked = exchangeOutFolder(root) + globalFileID;
            bool moved = false;
            qvExceptionGuard(__FUNCTION__, "park written file", cUnknownException,
                [&] { moved = fileSystem()->moveFile(contentWritten, parked, true, false); });
            if (moved)
                qvExceptionGuard(__FUNCTION__, "remove parked file", cUnknownException,
                    [&] { fileSystem()->deleteFile(parked, false); });
            else
                QV_LOG_CRITICAL << "content written for the event could not be removed:" << contentWritten;
        }
        contentWritten.clear();
        if (inFolderRecorded) {
            bool reset = false;
            qvExceptionGuard(__FUNCTION__, "setCurrentVersionInFS", cUnknownException,
                [&] { reset = dataBase()->setCurrentVersionInFS(spaceID, fileIDOfRow, 0); });
            if (!reset)
                QV_LOG_CRITICAL << "failed to reset currentVersionInFS flag in db for file" << globalFileID;
            inFolderRecorded = false;
        }
        for (int i = foldersMade.size() - 1; i >= 0; --i)
            removeFolderMadeForEvent(foldersMade.at(i));
        foldersMade.clear();
    };

    // The content written is recorded as the version in the folder while the row is still in the
    // trash, so that a failed database step can take it back.
    auto recordContentInFolder = [&]() {
        unsigned long long fsID = 0;
        bool recorded = false;
        guardHandler(__FUNCTION__, [&] {
            inFolderRecorded
                = dataBase()->setCurrentVersionInFS(spaceID, globalFileID.toLatin1(), versionOfContent.toLatin1());
            recorded = inFolderRecorded && fileSystem()->getFSID(contentWritten, fsID)
                && dataBase()->setFSID(spaceID, globalFileID.toLatin1(), quint64(fsID));
        });
        if (!recorded) {
            QV_LOG_CRITICAL << "failed to update current version in fs entry for file" << globalFileID;
            undoDisk();
        }
        return recorded;
    };

    bool result = false;
    const EThrown thrown = guardHandler(__FUNCTION__, [&] {
        result = [&]() -> bool {
            CDBFileSystemAPI *db = dataBase();
            CDBFileEntry row;
            if (!lockedRead(db, [&] { return db->getFileEntryByGlobalID(spaceID, globalFileID.toLatin1(), row); })) {
                QV_LOG_CRITICAL << "no file information found in db -> SKIP!!";
                return cleanUp(false);
            }
            const QString path = row.getPath();
            const QString name = row.getName();
            const QDateTime created = row.getCreated();
            const quint32 fileID = row.getID();
            event->setLocalID(fileID);
            if (row.isDirectory()) {
                QV_LOG_CRITICAL << "file is directory?";
                return cleanUp(false);
            }

            if (!row.isDeleted()) {
                if (!gui)
                    emitHistoryCopy(event);
                const bool moved = info->getFilePath() != path;
                const bool renamed = info->getFileName() != name;
                if (moved || renamed) {
                    bool converted = false;
                    bool outcome = false;
                    if (moved && renamed) {
                        if (CEventFileMovedAndRenamed *next = createFileMovedAndRenamedEvent(event)) {
                            converted = true;
                            disposed = true;
                            outcome = processMoveAndRenameFileEvent(next);
                        } else {
                            QV_LOG_CRITICAL
                                << "failed to convert CEventFileRecoveredFromTrash to CEventFileMovedAndRenamed.";
                        }
                    } else if (moved) {
                        if (CEventFileMoved *next = createFileMovedEvent(event)) {
                            converted = true;
                            disposed = true;
                            outcome = processMoveFileEvent(next);
                        } else {
                            QV_LOG_CRITICAL << "failed to convert CEventFileRecoveredFromTrash to CEventFileMoved.";
                        }
                    } else {
                        if (CEventFileRenamed *next = createFileRenamedEvent(event)) {
                            converted = true;
                            disposed = true;
                            outcome = processRenameFileEvent(next);
                        } else {
                            QV_LOG_CRITICAL << "failed to convert CEventFileRecoveredFromTrash to CEventFileRenamed.";
                        }
                    }
                    if (!converted)
                        return cleanUp(false);
                    if (!gui || !outcome)
                        cleanUpEventIn(event, false, true);
                    return outcome;
                }
                if (gui)
                    return cleanUp(db->incNameConfirmed(spaceID, fileID));
                if (isOwnDeviceEvent(creatorID))
                    lowerNameConfirmed(spaceID, fileID, path + name);
                return cleanUp(true);
            }

            QV_LOG_DEBUG << "parents:" << parents;
            // The folders are read from the top down, and each must lie directly in the one before:
            // a list naming folders elsewhere in the space cannot take them out of the trash. All
            // are checked before anything is made on disk.
            QList<CDBFileEntry> folders;
            QString expectedPath;
            for (int i = parents.size() - 1; i >= 0; --i) {
                const QString parentGlobalID = parents.at(i);
                CDBFileEntry parent;
                if (!lockedRead(
                        db, [&] { return db->getFileEntryByGlobalID(spaceID, parentGlobalID.toLatin1(), parent); })) {
                    QV_LOG_CRITICAL << "no file information found in db -> SKIP!!";
                    return cleanUp(false);
                }
                if (!parent.isDirectory()) {
                    QV_LOG_CRITICAL << "directory is file:" << parentGlobalID << parent.getPath() << parent.getName();
                    return cleanUp(false);
                }
                if (!folders.isEmpty() && parent.getPath() != expectedPath) {
                    QV_LOG_CRITICAL << "refused event whose folders do not lie one in the other:" << parentGlobalID
                                    << parent.getPath() << parent.getName();
                    return cleanUp(false);
                }
                expectedPath = CPathOperations::concatPath(parent.getPath(), parent.getName(), QString(), false, true);
                folders.append(parent);
            }

            QStringList forced;
            for (const CDBFileEntry &parent : qAsConst(folders)) {
                if (!parent.isDeleted())
                    continue;
                const QString parentPath = parent.getPath();
                QString parentName = parent.getName();
                bool clash = false;
                if (!checkAndHandleNameClash(spaceID, root, idText(parent.getCreatorID()), parent.getCreated(),
                        parentPath, parentName, clash, gui)) {
                    QV_LOG_CRITICAL << "error handling name clash ..." << parentPath << parentName;
                    undoDisk();
                    return cleanUp(false);
                }
                if (clash) {
                    QV_LOG_DEBUG << "found and handled name clash ..." << parentPath << parentName;
                    if (parentName != parent.getName()) {
                        // The folder is restored under its own name or not at all.
                        QV_LOG_CRITICAL << "error handling name clash ..." << parentPath << parent.getName();
                        undoDisk();
                        return cleanUp(false);
                    }
                }
                if (CPathOperations::isPathTooLong(root, parentPath, parentName, true))
                    continue;
                const QString absoluteParent = CPathOperations::makeAbsolutePath(
                    root, CPathOperations::concatPath(parentPath, parentName, QString(), false, true), false);
                const bool existed = existsNoFollow(absoluteParent);
                if (!forceParentDirInFS(spaceID, parent.getID(), root, absoluteParent)) {
                    QV_LOG_CRITICAL << "failed to force parent dir in fs ..." << spaceID << parent.getID()
                                    << absoluteParent;
                    undoDisk();
                    return cleanUp(false);
                }
                if (!existed)
                    foldersMade.append(absoluteParent);
                forced.append(idText(parent.getGlobalID()));
            }
            QV_LOG_DEBUG << "forced:" << forced;

            CDBVersionEntry version;
            if (!lockedRead(db, [&] { return db->getVersionEntryByLocalID(spaceID, row.getCurrentVersionID(), version); })) {
                QV_LOG_CRITICAL << "no version information found" << globalFileID;
                undoDisk();
                return cleanUp(false);
            }
            const QString globalVersionID = idText(version.getGlobalID());

            // Without folders the file goes back to the folder it was trashed from.
            const QString targetFolder = folders.isEmpty() ? path : expectedPath;
            const QString absoluteSource = CPathOperations::makeAbsolutePath(root, path, false);
            const QString absoluteTarget = CPathOperations::makeAbsolutePath(root, targetFolder, false);
            QV_LOG_DEBUG << "absoluteSourcePath:" << absoluteSource;
            QV_LOG_DEBUG << "absoluteTargetPath:" << absoluteTarget;

            QString targetName = info->getFileName().isEmpty() ? name : info->getFileName();
            bool clash = false;
            if (!checkAndHandleNameClash(
                    spaceID, root, idText(row.getCreatorID()), created, targetFolder, targetName, clash, gui)) {
                QV_LOG_CRITICAL << "error handling name clash ..." << targetFolder << targetName;
                undoDisk();
                return cleanUp(false);
            }
            if (clash)
                QV_LOG_DEBUG << "found and handled name clash ..." << targetFolder << targetName;

            info->setFileName(targetName);
            info->setFilePath(targetFolder);
            info->setFileTimeStamp(created);

            const QString suffix = QLatin1String(C_PLACEHOLDER_SUFFIX);
            bool sourceTooLong = CPathOperations::isPathTooLong(root, path, name, false);
            bool targetTooLong = CPathOperations::isPathTooLong(root, targetFolder, targetName, false);
            const bool sourcePlaceholderTooLong = CPathOperations::isPathTooLong(root, path, name + suffix, false);
            const bool targetPlaceholderTooLong
                = CPathOperations::isPathTooLong(root, targetFolder, targetName + suffix, false);
            const int order = CPathOperations::comparePathNameLength(targetFolder + targetName, path + name);
            bool renameInFS = false;
            bool createPlaceholder = false;
            bool deleteInFS = false;
            bool exchange = false;
            bool resetInFS = false;
            bool unused = false;
            if (!checkFileMoveAndRenameOptions(spaceID, row.getCurrentVersionInFSID(), order,
                    sourcePlaceholderTooLong, targetPlaceholderTooLong, sourceTooLong, targetTooLong, true, false,
                    renameInFS, createPlaceholder, deleteInFS, exchange, resetInFS, unused)
                || renameInFS || deleteInFS || resetInFS) {
                QV_LOG_CRITICAL << "failed to checkFileMoveAndRenameOptions";
                undoDisk();
                return keepRow();
            }

            const bool diskStep = (createPlaceholder && !targetPlaceholderTooLong) || (exchange && !targetTooLong);
            if (diskStep && diskParentPlace(root, absoluteTarget) != eDiskParentInside) {
                QV_LOG_CRITICAL << "refused event whose target folder is not inside the space:" << absoluteTarget;
                undoDisk();
                return cleanUp(false);
            }

            const QString targetPlaceholder = absoluteTarget + targetName + suffix;
            if (createPlaceholder && !targetPlaceholderTooLong && !existsNoFollow(targetPlaceholder)) {
                bool made = false;
                if (!createPlaceholderFile(root, targetFolder, targetName, created, version.getCreated(), &made)) {
                    undoDisk();
                    return cleanUp(false);
                }
                if (made)
                    placeholderMade = targetPlaceholder;
            }

            const bool content = exchange && !targetTooLong;
            if (content && version.isArchived()) {
                bool delay = false;
                CBlobConverter::_ConvertError_ error = CBlobConverter::eNoError;
                if (!exchangeCurrentVersionInFS(spaceID, globalSpaceID, globalFileID, globalVersionID, creatorID,
                        delay, error, root, targetFolder, targetName, spaceKey, version.isCompressed(), created,
                        version.getCreated(), QDateTime(), -1, false)) {
                    QV_LOG_CRITICAL << "failed to exchange" << globalVersionID;
                    undoDisk();
                    if (delay) {
                        disposed = true;
                        delayBlobExchange(event, path, name, error, true);
                        return false;
                    }
                    return keepRow();
                }
                contentWritten = absoluteTarget + targetName;
                versionOfContent = globalVersionID;
                fileIDOfRow = fileID;
            }

            if (!contentWritten.isEmpty() && !recordContentInFolder())
                return keepRow();

            // The database takes the folders from the top down, the holding folder last.
            QStringList &listed = event->getTargetParentGlobalIDs();
            QStringList topDown = parents;
            std::reverse(topDown.begin(), topDown.end());
            listed = topDown;
            bool recovered = false;
            const EThrown dbThrown = guardHandler(__FUNCTION__, [&] { recovered = db->recoverFile(event); });
            event->getTargetParentGlobalIDs() = parents;
            if (!recovered) {
                QV_LOG_CRITICAL << "failed to recover file in db" << absoluteSource + name;
                undoDisk();
                if (dbThrown == eTransientThrown)
                    return keepRow();
                generateScanJob(spaceID, globalSpaceID.toLatin1(), root, root, true);
                return cleanUp(false);
            }
            foldersMade.clear();
            // Applied: nothing of the disk steps is taken back any more.
            placeholderMade.clear();
            contentWritten.clear();
            inFolderRecorded = false;
            if (content && !version.isArchived())
                startReDownloadBlob(spaceID, fileID, targetName);

            if (!gui) {
                emitHistoryCopy(event);
                int count = 0;
                unsigned long long size = 0;
                bool summary = false;
                qvExceptionGuard(__FUNCTION__, "getSpaceSummaryDeleted", cUnknownException,
                    [&] { summary = db->getSpaceSummaryDeleted(spaceID, count, size); });
                if (summary)
                    emit refreshTrash(spaceID, count, size);
                if (forced.isEmpty()) {
                    emit refreshDBPathInfo(spaceID, path);
                } else {
                    QStringList paths;
                    QStringList names;
                    if (CPathOperations::generateScatteredPathHierarchy(path, paths, names, false, true))
                        for (const QString &p : qAsConst(paths))
                            emit refreshDBPathInfo(spaceID, p);
                }
            }
            return cleanUp(true);
        }();
    });

    if (thrown != eNothingThrown) {
        result = false;
        if (!disposed) {
            undoDisk();
            if (thrown == eTransientThrown)
                keepRow();
            else
                cleanUpEventIn(event, true, true);
        }
    }
    QV_LOG_DEBUG << "finished CEventFileRecoveredFromTrash ...";
    return result;
}

// ---------------------------------------------------------------------------------------------
// Final deletion
// ---------------------------------------------------------------------------------------------

bool CFSJobSynchronizer::processDeleteFileFinallyEvent(CEventFileDeletedFinally *event)
{
    QV_LOG_DEBUG << "processing CEventFileDeletedFinally ...";
    if (!event)
        return false;
    const quint32 spaceID = event->getSpaceID();
    const QString globalSpaceID = event->getGlobalSpaceID();
    const QString globalFileID = event->getGlobalID();
    const QStringList versionIDs = event->getGlobalVersionIDs();
    const bool gui = isOwnGuiEvent(event);
    CEventFileInfo *info = event->getFileInfo();
    if (!info) {
        QV_LOG_CRITICAL << "event without file record (infoE) refused";
        cleanUpEventIn(event, true, true);
        return false;
    }
    QV_LOG_DEBUG << "SpaceID:" << spaceID << "GlobalFileID:" << globalFileID;
    QV_LOG_DEBUG << "Path:" << info->getFilePath() << "Name:" << info->getFileName();

    // The version ids become blob names in the archive.
    if (!isFrameIdentityAccepted(__FUNCTION__, QStringList {globalFileID, globalSpaceID} + versionIDs,
            {{info->getFilePath(), info->getFileName()}})) {
        cleanUpEventIn(event, true, true);
        return false;
    }
    QString root;
    bool fat = false;
    if (!frameSpaceRoot(spaceID, root, nullptr, &fat)) {
        releaseEventKeepRow(event);
        return false;
    }

    bool disposed = false;
    auto cleanUp = [&](bool outcome) {
        disposed = true;
        cleanUpEventIn(event, true, !(outcome && gui));
        return outcome;
    };
    auto keepRow = [&]() {
        disposed = true;
        generateScanJob(spaceID, globalSpaceID.toLatin1(), root, root, true);
        releaseEventKeepRow(event);
        return false;
    };

    // The file taken out of the folder waits here until the database has let it go.
    const QString parked = exchangeOutFolder(root) + globalFileID;
    QString removedFrom;
    auto putBack = [&]() {
        if (removedFrom.isEmpty())
            return;
        bool restored = false;
        qvExceptionGuard(__FUNCTION__, "put back file", cUnknownException,
            [&] { restored = fileSystem()->moveFile(parked, removedFrom, false, false); });
        if (!restored)
            QV_LOG_CRITICAL << "file could not be put back, it is kept at" << parked;
        removedFrom.clear();
    };

    QString fileToDelete;
    bool result = false;
    const EThrown thrown = guardHandler(__FUNCTION__, [&] {
        result = [&]() -> bool {
            CDBFileSystemAPI *db = dataBase();
            unsigned int fileID = 0;
            bool isDirectory = false;
            bool inTrash = false;
            QString path;
            QString name;
            unsigned int currentVersionID = 0;
            unsigned int currentVersionInFSID = 0;
            if (!db->globalFileIDExistsEx(spaceID, globalFileID.toLatin1(), fileID, isDirectory, inTrash, path,
                    name, currentVersionID, currentVersionInFSID, false)) {
                emitHistoryCopy(event);
                return cleanUp(false);
            }
            if (isDirectory) {
                QV_LOG_CRITICAL << "file is directory?";
                return cleanUp(false);
            }
            info->setFilePath(path);
            info->setFileName(name);

            QString folderAbsolute;
            bool localChange = false;
            if (!inTrash) {
                QString parentPath;
                QString folderName;
                quint32 folderID = 0;
                if (!rewriteParentFromRow(event, path, false, parentPath, folderName, folderID))
                    return cleanUp(false);
                folderAbsolute = CPathOperations::makeAbsolutePath(root, path, false);
                QV_LOG_DEBUG << "absoluteParentPathAndName:" << folderAbsolute;

                const bool folderTooLong = CPathOperations::isPathTooLong(root, parentPath, folderName, true);
                if (!folderTooLong) {
                    const EDiskParent place = diskParentPlace(root, folderAbsolute);
                    if (place == eDiskParentOutside) {
                        QV_LOG_CRITICAL << "refused event whose folder lies outside the space:" << folderAbsolute;
                        return cleanUp(false);
                    }
                    if (place == eDiskParentMissing) {
                        QV_LOG_CRITICAL << "parent path does not exist in fs";
                        generateScanJob(spaceID, globalSpaceID.toLatin1(), root, root, true);
                        if (gui) {
                            emit refreshDBPathInfo(spaceID, path);
                            return cleanUp(false);
                        }
                        disposed = true;
                        delayFileEvent(event, path, name, cFolderMissing, true, false);
                        return false;
                    }

                    const bool realFile = currentVersionInFSID != 0;
                    if (realFile) {
                        fileToDelete = folderAbsolute + name;
                    } else {
                        fileToDelete = CPathOperations::isPathTooLong(
                                           root, path, name + QLatin1String(C_PLACEHOLDER_SUFFIX), false)
                            ? folderAbsolute + name
                            : folderAbsolute + placeholderName(name);
                        QV_LOG_WARNING << "no version in FS information found in DB" << fileToDelete;
                    }

                    if (existsNoFollow(parked)) {
                        if (existsNoFollow(fileToDelete)) {
                            QV_LOG_CRITICAL << "safe-delete path is taken, file kept:" << parked;
                            return cleanUp(false);
                        }
                        // An interrupted run parked the file before the database let it go.
                        QV_LOG_WARNING << "putting back a file parked by an interrupted run:" << fileToDelete;
                        if (!fileSystem()->moveFile(parked, fileToDelete, false, false)) {
                            QV_LOG_CRITICAL << "failed to put back parked file" << parked;
                            return keepRow();
                        }
                    }

                    if (existsNoFollow(fileToDelete)) {
                        if (realFile) {
                            // A file changed here since its version was written is the user's work.
                            unsigned int inFolderID = 0;
                            qint64 size = -1;
                            QDateTime written;
                            QByteArray creator;
                            QByteArray inFolderGlobalID;
                            QByteArray fingerprint;
                            if (!db->getCurrentVersionInFSInfo(spaceID, fileID, inFolderID, size, written, creator,
                                    inFolderGlobalID, fingerprint)) {
                                QV_LOG_CRITICAL << "failed to getCurrentVersionInFs infos ..." << fileToDelete;
                                return keepRow();
                            }
                            localChange = !SyncVersionOnDisk::isUnchangedOnDisk(fileToDelete, size, written, fat);
                        }
                        if (localChange) {
                            QV_LOG_WARNING << "file changed since its version was written, kept:" << fileToDelete;
                        } else {
                            bool moved = false;
                            qvExceptionGuard(__FUNCTION__, "park file", cUnknownException,
                                [&] { moved = fileSystem()->moveFile(fileToDelete, parked, true, false); });
                            if (!moved) {
                                QV_LOG_CRITICAL << "could not delete file in fs!";
                                if (gui) {
                                    emit refreshDBPathInfo(spaceID, path);
                                    return cleanUp(false);
                                }
                                disposed = true;
                                delayFileEvent(event, path, name, cFileNotDeleted, true, false);
                                return false;
                            }
                            removedFrom = fileToDelete;
                        }
                    }
                }
            }

            // Which blobs may go once the rows are gone: archived versions of this space.
            QStringList archivedIDs;
            for (const QString &versionID : versionIDs) {
                unsigned int localVersionID = 0;
                bool deleted = false;
                bool compressed = false;
                bool archived = false;
                if (db->globalVersionIDExistsEx(
                        spaceID, versionID.toLatin1(), localVersionID, deleted, compressed, archived, false)
                    && archived)
                    archivedIDs.append(versionID);
            }

            QList<QString> announced;
            bool deletedInDB = false;
            const EThrown dbThrown
                = guardHandler(__FUNCTION__, [&] { deletedInDB = db->deleteFileFinally(event, announced); });
            if (!deletedInDB) {
                QV_LOG_CRITICAL << "could not delete file finally db!";
                putBack();
                if (dbThrown == eTransientThrown)
                    return keepRow();
                generateScanJob(spaceID, globalSpaceID.toLatin1(), root, root, true);
                return cleanUp(false);
            }

            // Only some versions were listed: the file stays, and so does its content.
            unsigned int stillID = 0;
            bool stillDirectory = false;
            bool stillDeleted = false;
            bool stays = true;
            if (!readAfterCommit(__FUNCTION__, stays, [&] {
                    return db->globalFileIDExists(
                        spaceID, globalFileID.toLatin1(), stillID, stillDirectory, stillDeleted, false);
                }))
                stays = true;
            if (stays) {
                if (!removedFrom.isEmpty()) {
                    putBack();
                    generateScanJob(spaceID, globalSpaceID.toLatin1(), root, folderAbsolute, false);
                }
            } else if (!removedFrom.isEmpty()) {
                bool gone = false;
                qvExceptionGuard(__FUNCTION__, "delete parked file", cUnknownException,
                    [&] { gone = fileSystem()->deleteFile(parked, false); });
                if (!gone)
                    QV_LOG_CRITICAL << "deleted file could not be removed from" << parked;
                removedFrom.clear();
            }
            if (localChange)
                generateScanJob(spaceID, globalSpaceID.toLatin1(), root, folderAbsolute, false);

            // Blobs of versions the database no longer holds; only from this space's archive.
            for (const QString &versionID : qAsConst(archivedIDs)) {
                unsigned int localVersionID = 0;
                bool versionStays = true;
                if (!readAfterCommit(__FUNCTION__, versionStays, [&] {
                        return db->globalVersionIDExists(spaceID, versionID.toLatin1(), localVersionID, false);
                    })
                    || versionStays)
                    continue;
                const QString folder = CArchiveManager::getPathToFileInArchive(globalSpaceID, versionID, true, false);
                if (folder.isEmpty() || !insideSpaceArchive(folder, globalSpaceID))
                    continue;
                const QString blob = folder + versionID;
                if (!isPlainFile(blob))
                    continue;
                bool deleted = false;
                qvExceptionGuard(__FUNCTION__, "delete version in archive", cUnknownException,
                    [&] { deleted = fileSystem()->deleteFile(blob, true); });
                if (!deleted) {
                    QV_LOG_CRITICAL << "could not delete version in archive -- renaming!" << versionID;
                    qvExceptionGuard(__FUNCTION__, "rename version in archive", cUnknownException,
                        [&] { fileSystem()->renameFile(blob, blob + QLatin1String(cFinallyDeletedBlobSuffix), true); });
                }
            }

            for (const QString &id : qAsConst(announced))
                if (!id.endsWith(QLatin1Char('M')))
                    emit doDeleteFileFinally(spaceID, id);
            if (!gui) {
                emitHistoryCopy(event);
                emit refreshDBPathInfo(spaceID, path);
            }
            return cleanUp(true);
        }();
    });

    if (thrown != eNothingThrown) {
        result = false;
        if (!disposed) {
            putBack();
            if (thrown == eTransientThrown)
                keepRow();
            else {
                if (thrown == eDiskThrown)
                    QV_LOG_CRITICAL << fileToDelete;
                cleanUpEventIn(event, true, true);
            }
        }
    }
    QV_LOG_DEBUG << "finished CEventDeleteFileFinally ...";
    return result;
}
