// File moves made by another member (or by the user through this program's GUI), with or without a
// new name: what stands for the file in the space folder (the file, or its placeholder when no
// version of it is there) follows the file's row into its new folder, and the row follows last.
//
// The target folder is the one the database knows under the target's global id, whatever path
// the sender wrote. A move never replaces an entry at the target: a name that is taken turns the
// move into a move with a clash-free name. A file that is to leave the space folder (its new place
// is too long, or its new folder is in the trash) stays when the user changed it here; a scan then
// records it as the user's. Every road ends the event exactly once: cleaned up, delayed, or let go
// with its row kept so that it is applied again in this run.
#include "EventsAndMessages/ClassTypeIDs.h"
#include "EventsAndMessages/QVEvents.h"
#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSyncBookkeeping.h"
#include "synchronizer/CSyncDelays.h"
#include "synchronizer/CSyncExchange.h"
#include "synchronizer/CSyncForcedFolders.h"
#include "synchronizer/CSyncFrame.h"
#include "synchronizer/CSyncOptions.h"
#include "synchronizer/CSyncParking.h"
#include "synchronizer/CSyncRelocate.h"
#include "synchronizer/CSyncRewrites.h"
#include "synchronizer/SyncEventInFlags.h"
#include "synchronizer/SyncHandlerSupport.h"

#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventFileMoved.h"
#include "dbapi/CDBExceptions.h"
#include "dbapi/CDBFileEntry.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "dbapi/CDBVersionEntry.h"
#include "fsapi/CFSOperations.h"
#include "misc/CPathOperations.h"
#include "synchronizer/SyncHandlerSupport.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"

#include <QFile>
#include <QFileInfo>

#include <cxxabi.h>
#include <sys/stat.h>

namespace {

// Error codes handed to a delay: the file's old folder is missing on disk; the file could not be
// moved on disk.
const CBlobConverter::TConvertError cSourceFolderMissing = CBlobConverter::TConvertError(9);
const CBlobConverter::TConvertError cNotMoved = CBlobConverter::TConvertError(17);

using SyncHandler::exchangeOutFolder;
using SyncHandler::found;

// What the two event classes log differently.
struct SMoveTexts
{
    const char *start;
    const char *end;
    const char *dbFailed;
};

const SMoveTexts cMoveTexts {
    "processing CEventFileMoved ...", "finished CEventFileMoved ...", "could not move file in db!"};
const SMoveTexts cMoveAndRenameTexts {"processing CEventFileMovedAndRenamed ...",
    "finished CEventFileMovedAndRenamed ...", "could not move and rename file in db!"};

} // namespace

CSyncRelocate::CSyncRelocate(CSyncContext &context)
    : ASyncPart(context)
{
}

bool CSyncRelocate::apply(AEvent *event, bool gui)
{
    using SyncHandler::routeTyped;
    // Through the worker's handlers, the interface its callers and tests use.
    CFSJobSynchronizer &w = worker();
    switch (event->getClassTypeID()) {
    case C_EVENTTYPE_FILE_RENAMED:
        return routeTyped<CEventFileRenamed>(event, [&](CEventFileRenamed *typed) {
            if (gui)
                w.processGuiRenameFileEvent(typed);
            else
                w.processRenameFileEvent(typed);
        });
    case C_EVENTTYPE_FILE_MOVED:
        return routeTyped<CEventFileMoved>(event, [&](CEventFileMoved *typed) {
            if (gui)
                w.processGuiMoveFileEvent(typed);
            else
                w.processMoveFileEvent(typed);
        });
    case C_EVENTTYPE_FILE_MOVEDANDRENAMED:
        return routeTyped<CEventFileMovedAndRenamed>(event, [&](CEventFileMovedAndRenamed *typed) {
            if (gui)
                w.processGuiMoveAndRenameFileEvent(typed);
            else
                w.processMoveAndRenameFileEvent(typed);
        });
    case C_EVENTTYPE_FOLDER_RENAMED:
        return routeTyped<CEventFolderRenamed>(event, [&](CEventFolderRenamed *typed) {
            if (gui)
                w.processGuiRenameDirectoryEvent(typed);
            else
                w.processRenameDirectoryEvent(typed);
        });
    case C_EVENTTYPE_FOLDER_MOVED:
        return routeTyped<CEventFolderMoved>(event, [&](CEventFolderMoved *typed) {
            if (gui)
                w.processGuiMoveDirectoryEvent(typed);
            else
                w.processMoveDirectoryEvent(typed);
        });
    case C_EVENTTYPE_FOLDER_MOVEDANDRENAMED:
        return routeTyped<CEventFolderMovedAndRenamed>(event, [&](CEventFolderMovedAndRenamed *typed) {
            if (gui)
                w.processGuiMoveAndRenameDirectoryEvent(typed);
            else
                w.processMoveAndRenameDirectoryEvent(typed);
        });
    default:
        return false;
    }
}

bool CSyncRelocate::processMoveFileEvent(CEventFileMoved *event)
{
    return applyFileMove(event, false);
}

bool CSyncRelocate::processMoveAndRenameFileEvent(CEventFileMovedAndRenamed *event)
{
    return applyFileMove(event, true);
}

bool CSyncRelocate::applyFileMove(CEventFileMoved *event, bool withName)
{
    CEventFileMovedAndRenamed *renamed = withName ? static_cast<CEventFileMovedAndRenamed *>(event) : nullptr;
    const SMoveTexts &texts = withName ? cMoveAndRenameTexts : cMoveTexts;
    QV_LOG_DEBUG << texts.start;
    if (!event) {
        QV_LOG_DEBUG << texts.end;
        return false;
    }

    const quint32 spaceID = event->getSpaceID();
    const QString globalSpaceID = event->getGlobalSpaceID();
    const QString globalID = event->getGlobalID();
    const QString targetParentID = event->getTargetParentGlobalID();
    // Only this program's own actions take the GUI branch, whatever creator type an event carries.
    const bool gui = context().isOwnGuiEvent(event);

    CEventFileInfo *info = event->getFileInfo();
    if (!info || (renamed && renamed->getNewName().isEmpty())) {
        // Nothing in it could ever be applied.
        QV_LOG_WARNING << "refused event without file information or new name, event ID"
                       << event->getEventID();
        bookkeeping().cleanUpEventIn(event, true, true);
        return false;
    }
    QStringList ids {globalID, targetParentID};
    if (!event->getParentGlobalID().isEmpty())
        ids.append(event->getParentGlobalID());
    if (!CSyncFrame::isFrameIdentityAccepted(__FUNCTION__, ids,
            {{info->getFilePath(), info->getFileName()},
                {event->getNewPath(), renamed ? renamed->getNewName() : QString()}})) {
        bookkeeping().cleanUpEventIn(event, true, true);
        return false;
    }

    QString rootPath;
    QByteArray spaceKey;
    bool fat = false;
    if (!frame().frameSpaceRoot(spaceID, rootPath, &spaceKey, &fat)) {
        // An unavailable space is never read as "the file is gone": the event waits for it.
        bookkeeping().releaseEventKeepRow(event);
        return false;
    }

    // The row stays and the event is let go: applied again in this run, after a scan has
    // brought the database up to the disk.
    // `cause`: the check that refused the event; a row refused by it again and again is held back.
    auto keepRow = [&](const char *cause = nullptr) {
        bookkeeping().generateScanJob(spaceID, globalSpaceID.toLatin1(), rootPath, rootPath, true);
        bookkeeping().releaseEventKeepRow(event, cause);
        return false;
    };

    QString rowPath;
    QString rowName;
    QString newPath;
    bool rowDeleted = false;
    bool forcedTarget = false;
    bool diskChanged = false;
    try {
        QV_LOG_DEBUG << "SpaceID:" << spaceID << "GlobalFileID:" << globalID;
        QV_LOG_DEBUG << "Path:" << info->getFilePath() << "Name:" << info->getFileName()
                     << "NewPath:" << event->getNewPath()
                     << "NewName:" << (renamed ? renamed->getNewName() : QString());

        CDBFileSystemAPI *db = dataBase();
        CDBFileEntry row;
        if (!found([&]() { return db->getFileEntryByGlobalID(spaceID, globalID.toLatin1(), row); })) {
            // The entry's own event has not been applied yet: the change waits for it.
            if (delays().waitForEarlier(event, globalID.toLatin1(), info->getFilePath(), info->getFileName()))
                return false;
            QV_LOG_WARNING << "no file information found in db -> SKIP!!";
            bookkeeping().cleanUpEventIn(event, true, true);
            return false;
        }
        rowPath = row.getPath();
        rowName = row.getName();
        rowDeleted = row.isDeleted();
        if (row.isDirectory()) {
            QV_LOG_WARNING << "file is directory?";
            bookkeeping().cleanUpEventIn(event, true, true);
            return false;
        }

        unsigned int targetID = 0;
        bool targetIsDirectory = false;
        bool targetDeleted = false;
        QString targetRowPath;
        QString targetRowName;
        if (!found([&]() {
                return db->globalFileIDExistsEx(spaceID, targetParentID.toLatin1(), targetID,
                    targetIsDirectory, targetDeleted, targetRowPath, targetRowName, false);
            })) {
            // The target folder's own event has not been applied yet: the move waits for it.
            if (delays().waitForFolder(
                    event, targetParentID.toLatin1(), info->getFilePath(), info->getFileName()))
                return false;
            QV_LOG_WARNING << "no target parent file informaton found in db!";
            bookkeeping().cleanUpEventIn(event, true, true);
            return false;
        }
        if (!targetIsDirectory) {
            QV_LOG_WARNING << "directory is file?";
            bookkeeping().cleanUpEventIn(event, true, true);
            return false;
        }
        // The database's folder is the target, whatever path the sender wrote.
        newPath = CPathOperations::concatPath(targetRowPath, targetRowName, QString(), false, true);
        QString newName = renamed ? renamed->getNewName() : rowName;
        // The place the database gives must pass the same check as the sender's.
        if (!CSyncFrame::isFrameIdentityAccepted(__FUNCTION__, {}, {{newPath, newName}})) {
            bookkeeping().cleanUpEventIn(event, true, true);
            return false;
        }
        if (rowPath == newPath && rowName == newName) {
            if (gui) {
                bookkeeping().cleanUpEventIn(event, true, true);
                return false;
            }
            if (CSyncFrame::isOwnDeviceEvent(event->getGlobalCreatorID()))
                frame().lowerNameConfirmed(spaceID, row.getID(), event->getEventTimeStamp(), newPath);
            if (!rowDeleted)
                frame().emitHistoryCopy(event);
            bookkeeping().cleanUpEventIn(event, true, true);
            return true;
        }
        if (frame().isOutrunOwnReadBack(event, spaceID, row.getID())) {
            frame().confirmOwnReadBack(event, spaceID, row.getID(), rowPath + rowName, rowDeleted);
            return true;
        }
        // From here on the event names the entry where this device has it. Not before: a change
        // already in place (this device's own, read back) keeps the place it came from for its
        // history entry, where the row holds the new place already.
        info->setFilePath(rowPath);
        info->setFileName(rowName);

        if (!rowDeleted) {
            bool clash = false;
            QString freeName = newName;
            if (!options().checkAndHandleNameClash(spaceID, rootPath, QString::fromLatin1(row.getCreatorID()),
                    row.getCreated(), newPath, freeName, clash, gui)) {
                QV_LOG_WARNING << "error handling name clash ..." << rowPath << newPath << rowName << newName;
                bookkeeping().cleanUpEventIn(event, true, true);
                return false;
            }
            // The entry in the way may have moved aside instead: the name is then free as it is.
            clash = clash && freeName != newName;
            if (clash && !renamed) {
                QV_LOG_DEBUG << "found and handled name clash ..." << rowPath << newPath << freeName;
                CEventFileMovedAndRenamed *next = rewrites().createFileMovedAndRenamedEvent(event, freeName);
                if (!next) {
                    // The entry in the way has already moved aside: the next delivery finds the
                    // name free and moves the file under it.
                    QV_LOG_WARNING << "failed to create move and rename event for nameclash-handling";
                    return keepRow();
                }
                QV_LOG_DEBUG << "calling moveandrename processing";
                // The row now holds the new event, which its handler ends.
                if (gui && next->getCreatorType() == 6) {
                    const bool outcome = worker().processGuiMoveAndRenameFileEvent(next);
                    QV_LOG_DEBUG << "worker().processGuiMoveAndRenameFileEvent(newEvent)" << outcome;
                } else {
                    const bool outcome = worker().processMoveAndRenameFileEvent(next);
                    QV_LOG_DEBUG << "worker().processMoveAndRenameFileEvent(newEvent)" << outcome;
                }
                bookkeeping().cleanUpEventIn(event, false, true);
                return false;
            }
            if (clash) {
                QV_LOG_DEBUG << "found and handled name clash ..." << rowPath << newPath << rowName
                             << freeName;
                newName = freeName;
            }
        }

        event->setNewPath(newPath);
        if (renamed)
            renamed->setNewName(newName);
        event->setTargetLocalParentID(targetID);

        const QString absoluteSourcePath = CPathOperations::makeAbsolutePath(rootPath, rowPath, false);
        const QString absoluteTargetPath = CPathOperations::makeAbsolutePath(rootPath, newPath, false);
        QV_LOG_DEBUG << "absoluteSourcePath:" << absoluteSourcePath;
        QV_LOG_DEBUG << "absoluteTargetPath:" << absoluteTargetPath;
        const QString exchangeFolder = exchangeOutFolder(rootPath);
        const QString exchangeEntry = exchangeFolder + globalID;

        // Both folders must lie inside the space, links resolved.
        const CSyncFrame::EDiskParent sourcePlace = CSyncFrame::diskParentPlace(rootPath, absoluteSourcePath);
        const CSyncFrame::EDiskParent targetPlace = CSyncFrame::diskParentPlace(rootPath, absoluteTargetPath);
        if ((!rowDeleted && sourcePlace == CSyncFrame::eDiskParentOutside)
            || targetPlace == CSyncFrame::eDiskParentOutside) {
            QV_LOG_WARNING << "refused event whose folder lies outside the space:" << absoluteSourcePath
                           << absoluteTargetPath;
            bookkeeping().cleanUpEventIn(event, true, true);
            return false;
        }

        const QString sourcePlaceholder = CSyncFrame::placeholderName(rowName);
        const QString targetPlaceholder = CSyncFrame::placeholderName(newName);
        // A place longer than the system accepts as a whole counts as too long as one whose name is.
        bool isSourcePathTooLong = CPathOperations::isPathTooLong(rootPath, rowPath, rowName, false);
        bool isTargetPathTooLong = CPathOperations::isPathTooLong(rootPath, newPath, newName, false)
            || CSyncFrame::isWholePathTooLong(absoluteTargetPath + newName);
        const bool isSourcePlaceholderPathTooLong
            = CPathOperations::isPathTooLong(rootPath, rowPath, sourcePlaceholder, false)
            || CSyncFrame::isWholePathTooLong(absoluteSourcePath + sourcePlaceholder);
        const bool isTargetPlaceholderPathTooLong = isTargetPathTooLong
            || CPathOperations::isPathTooLong(rootPath, newPath, targetPlaceholder, false)
            || CSyncFrame::isWholePathTooLong(absoluteTargetPath + targetPlaceholder);
        const int lengthOrder = CPathOperations::comparePathNameLength(newPath + newName, rowPath + rowName);

        bool moveInFS = false;
        bool createPlaceholder = false;
        bool deleteInFS = false;
        bool exchangeInFS = false;
        bool resetInFS = false;
        bool useSafeForm = false;
        const quint32 inFolderID = row.getCurrentVersionInFSID();
        if (!options().checkFileMoveAndRenameOptions(spaceID, inFolderID, lengthOrder,
                isSourcePlaceholderPathTooLong, isTargetPlaceholderPathTooLong, isSourcePathTooLong,
                isTargetPathTooLong, rowDeleted, targetDeleted, moveInFS, createPlaceholder, deleteInFS,
                exchangeInFS, resetInFS, useSafeForm)) {
            QV_LOG_WARNING << "failed to checkFileMoveAndRenameOptions";
            return keepRow("checkFileMoveAndRenameOptions");
        }

        // Without a version in the folder, the placeholder is what lies there.
        const QString sourceFile = absoluteSourcePath + (inFolderID ? rowName : sourcePlaceholder);
        const QString targetFile = absoluteTargetPath + (inFolderID ? newName : targetPlaceholder);

        if (!rowDeleted) {
            QString parentPath;
            QString parentName;
            quint32 parentID = 0;
            if (!frame().rewriteParentFromRow(event, rowPath, false, parentPath, parentName, parentID)) {
                bookkeeping().cleanUpEventIn(event, true, true);
                return false;
            }
            if (!isSourcePathTooLong && sourcePlace == CSyncFrame::eDiskParentMissing) {
                QV_LOG_WARNING << "parent path does not exist in fs" << absoluteSourcePath;
                bookkeeping().generateScanJob(spaceID, globalSpaceID.toLatin1(), rootPath, rootPath, true);
                if (gui) {
                    emit worker().refreshDBPathInfo(spaceID, rowPath);
                    bookkeeping().cleanUpEventIn(event, true, true);
                } else {
                    delays().delayFileEvent(event, rowPath, rowName, cSourceFolderMissing, true, false);
                }
                return false;
            }
        }

        if (!targetDeleted && !isTargetPathTooLong && targetPlace == CSyncFrame::eDiskParentMissing) {
            QV_LOG_WARNING << "target parent path does not exist in fs" << absoluteTargetPath;
            QV_LOG_WARNING << "try to force target parent dir in fs ..." << absoluteTargetPath;
            if (!forcedFolders().forceParentDirInFS(spaceID, targetID, rootPath, absoluteTargetPath)) {
                QV_LOG_WARNING << "failed to force parent dir in fs";
                if (gui)
                    emit worker().refreshDBPathInfo(spaceID, rowPath);
                bookkeeping().generateScanJob(spaceID, globalSpaceID.toLatin1(), rootPath, rootPath, true);
                bookkeeping().cleanUpEventIn(event, true, true);
                return false;
            }
            forcedTarget = true;
        }

        CDBVersionEntry version;
        if (!found([&]() {
                return db->getVersionEntryByLocalID(spaceID, row.getCurrentVersionID(), version);
            })) {
            QV_LOG_CRITICAL << "failed to get version entry info ..." << row.getCurrentVersionID();
            return keepRow();
        }

        if (createPlaceholder && !isTargetPlaceholderPathTooLong && !targetDeleted) {
            // One left by an earlier delivery of this event is already the one wanted.
            QFileInfo existing(absoluteTargetPath + targetPlaceholder);
            existing.setCaching(false);
            if (!(existing.isFile() && !existing.isSymLink() && existing.size() == 0)
                && !frame().createPlaceholderFile(
                    rootPath, newPath, newName, row.getCreated(), version.getCreated())) {
                QV_LOG_WARNING << "failed to create .quorvex 0byte file"
                               << absoluteTargetPath + targetPlaceholder;
                bookkeeping().cleanUpEventIn(event, true, true);
                return false;
            }
            diskChanged = true;
        }

        if (exchangeInFS && !isTargetPathTooLong && !targetDeleted) {
            if (version.isArchived()) {
                // The check asks for content only where no version is in the folder: nothing there
                // to compare with, and the reference stays null.
                bool delay = false;
                CBlobConverter::TConvertError error = CBlobConverter::TConvertError(0);
                const QString versionGlobalID = SyncEventIn::idText(version.getGlobalID());
                if (!exchange().exchangeCurrentVersionInFS(spaceID, globalSpaceID, globalID, versionGlobalID,
                        event->getGlobalCreatorID(), delay, error, rootPath, newPath, newName, spaceKey,
                        version.isCompressed(), row.getCreated(), version.getCreated(), QDateTime(), 0,
                        true)) {
                    QV_LOG(SyncHandler::exchangeFailureLevel(delay, rootPath))
                        << "failed to exchange" << versionGlobalID;
                    if (delay) {
                        delays().delayBlobExchange(event, rowPath, rowName, error, true);
                        return false;
                    }
                    return keepRow();
                }
                diskChanged = true;
            } else {
                delays().startReDownloadBlob(spaceID, row.getID(), newName);
            }
        }

        if (deleteInFS && !rowDeleted) {
            // Parked, compared, then removed: a changed file or a placeholder with content is the
            // user's and stays where it is; a scan records it as such.
            QV_LOG_DEBUG << "targetPathAndName after rename too long:" << sourceFile << targetFile;
            CSyncParking::SParkedItem item;
            item.kind = inFolderID ? CSyncParking::eParkedVersion : CSyncParking::eParkedPlaceholder;
            item.fileID = row.getID();
            const CSyncParking::ERemoval removal
                = parking().removeFromDisk(spaceID, rootPath, sourceFile, globalID, fat, item);
            if (removal == CSyncParking::eRemovalRefused) {
                QV_LOG_WARNING << "failed to delete file, targetPathAndName after rename too long"
                               << sourceFile;
                if (diskChanged)
                    bookkeeping().generateScanJob(
                        spaceID, globalSpaceID.toLatin1(), rootPath, rootPath, true);
                bookkeeping().cleanUpEventIn(event, true, true);
                return false;
            }
            if (removal == CSyncParking::eRemovalDone || removal == CSyncParking::eRemovalKept
                || removal == CSyncParking::eRemovalKeptParked)
                diskChanged = true;
            if (removal == CSyncParking::eRemovalForeign || removal == CSyncParking::eRemovalKept
                || removal == CSyncParking::eRemovalKeptParked)
                bookkeeping().generateScanJob(
                    spaceID, globalSpaceID.toLatin1(), rootPath, absoluteSourcePath, false);
        }

        bool sourceIsUsers = false;
        if (moveInFS && !rowDeleted && !targetDeleted && !inFolderID && fileSystem()->fileExists(sourceFile)
            && !CSyncParking::isEmptyPlaceholder(sourceFile)) {
            // A file with content under the placeholder's name is the user's (the filter hides such
            // names, so it was never archived): it stays, and the file gets a new placeholder at
            // its new place.
            QV_LOG_WARNING << "placeholder holds content, kept:" << sourceFile;
            sourceIsUsers = true;
            if (!isTargetPlaceholderPathTooLong && !QFileInfo::exists(targetFile)
                && !QFileInfo(targetFile).isSymLink()
                && !frame().createPlaceholderFile(
                    rootPath, newPath, newName, row.getCreated(), version.getCreated())) {
                bookkeeping().cleanUpEventIn(event, true, true);
                return false;
            }
            bookkeeping().generateScanJob(
                spaceID, globalSpaceID.toLatin1(), rootPath, absoluteSourcePath, false);
        }

        if (moveInFS && !sourceIsUsers && !rowDeleted && !targetDeleted
            && fileSystem()->fileExists(sourceFile)) {
            // A rename cannot cross a mount point: nothing is copied half-way, the event waits.
            if (!worker().isSameFileSystem(absoluteSourcePath, absoluteTargetPath)
                || (useSafeForm && QFileInfo::exists(exchangeFolder)
                    && !worker().isSameFileSystem(absoluteSourcePath, exchangeFolder))) {
                QV_LOG_WARNING << "could not rename file in fs!" << sourceFile << targetFile
                               << "(another file system is mounted in the way)";
                return keepRow();
            }
            bool moved = false;
            try {
                if (useSafeForm) {
                    SyncHandler::makeExchangeFolder(__FUNCTION__, spaceID, exchangeFolder);
                    moved = fileSystem()->safeMoveFile(sourceFile, targetFile, exchangeEntry, false, false);
                } else {
                    moved = fileSystem()->moveFile(sourceFile, targetFile, false, false);
                }
            } catch (Exceptions::FileSystemException *e) {
                // Something took the target's name after the clash check, or the safe place is
                // taken: nothing is replaced, and the next delivery sees the disk as it is now.
                QV_LOG(CException::logLevelOf(e)) << (e ? e->what() : "catched exception with null pointer");
                delete e;
                QV_LOG_WARNING << "could not rename file in fs!" << sourceFile << targetFile;
                return keepRow();
            }
            if (!moved) {
                QV_LOG_WARNING << "could not rename file in fs!" << sourceFile << targetFile;
                if (gui) {
                    emit worker().refreshDBPathInfo(spaceID, rowPath);
                    emit worker().refreshDBPathInfo(spaceID, newPath);
                    bookkeeping().cleanUpEventIn(event, true, true);
                } else {
                    delays().delayFileEvent(event, rowPath, rowName, cNotMoved, true, false);
                }
                return false;
            }
            diskChanged = true;
        }

        if (resetInFS && !db->setCurrentVersionInFS(spaceID, row.getID(), 0)) {
            QV_LOG_CRITICAL << "failed to reset currentVersionInFS flag in db for file" << targetFile;
            bookkeeping().generateScanJob(spaceID, globalSpaceID.toLatin1(), rootPath, rootPath, true);
            bookkeeping().cleanUpEventIn(event, true, true);
            return false;
        }

        bool trashStateChanged = false;
        const bool movedInDataBase = renamed ? db->moveAndRenameFile(renamed, trashStateChanged)
                                             : db->moveFile(event, trashStateChanged);
        if (!movedInDataBase) {
            QV_LOG_WARNING << texts.dbFailed;
            bookkeeping().generateScanJob(spaceID, globalSpaceID.toLatin1(), rootPath, rootPath, true);
            bookkeeping().cleanUpEventIn(event, true, true);
            return false;
        }
    } catch (abi::__forced_unwind &) {
        throw;
    } catch (Exceptions::CDBFileSystemException *e) {
        // The database refused the event as it stands (its file or folders not where it says).
        QV_LOG_WARNING << (e ? e->what() : "catched exception with null pointer");
        delete e;
        bookkeeping().generateScanJob(spaceID, globalSpaceID.toLatin1(), rootPath, rootPath, true);
        bookkeeping().cleanUpEventIn(event, true, true);
        return false;
    } catch (CException *e) {
        // A lock conflict is tried again at once, before the events behind it.
        if (bookkeeping().retriesInPlace(event, e)) {
            delete e;
            return false;
        }
        // The connection, a transaction or the disk failed: applied again in this run, after a scan.
        QV_LOG(SyncHandler::failureLevel(spaceID, e))
            << (e ? e->what() : "catched exception with null pointer");
        delete e;
        return keepRow();
    } catch (...) {
        QV_LOG_CRITICAL << "Unkown exception";
        return keepRow();
    }

    if (!rowDeleted) {
        if (!gui) {
            frame().emitHistoryCopy(event);
            if (forcedTarget)
                emit worker().refreshDBPathInfo(spaceID, CPathOperations::parentPath(newPath, false, true));
        }
        emit worker().refreshDBPathInfo(spaceID, rowPath);
        emit worker().refreshDBPathInfo(spaceID, newPath);
    }
    // The GUI road keeps the event to record it as an outgoing one.
    bookkeeping().cleanUpEventIn(event, true, !gui);
    QV_LOG_DEBUG << texts.end;
    return true;
}
