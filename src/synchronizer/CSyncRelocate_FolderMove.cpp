// Folder moves and renames made by another member (or by the user through this program's GUI):
// the folder follows its row on disk, and the row and everything below it follow in the database.
//
// One road serves the move, the move with a new name and the rename (a move whose target folder
// is the folder's own parent). The target folder is the one the database knows, whatever path the
// sender wrote, and it never lies in the moved folder's own subtree. Nothing at the target is ever
// replaced: a name that is taken turns a move into a move with a clash-free name. A move destroys
// nothing: the whole folder goes, unknown and changed entries included, and a scan of the new
// place records them. What cannot stand at the new place (a name too long for the file system, or
// the trash) leaves the disk parked and compared first: only what is ours goes, the user's entries
// stay in the folder at the old place, the rows follow the event all the same, and a scan records
// what stayed. What did not fit at the old place and fits now is rebuilt: folders made,
// placeholders written, content announced or downloaded again.
//
// The database step and the rebuild run in one transaction: when any of it fails, it is rolled
// back and the disk step before it undone, so a second delivery starts from where the first did.
// Every road ends the event exactly once: cleaned up, delayed, or let go with its row kept so that
// it is applied again in this run.
#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSyncBookkeeping.h"
#include "synchronizer/CSyncDelays.h"
#include "synchronizer/CSyncForcedFolders.h"
#include "synchronizer/CSyncFrame.h"
#include "synchronizer/CSyncOptions.h"
#include "synchronizer/CSyncParking.h"
#include "synchronizer/CSyncRelocate.h"
#include "synchronizer/CSyncRewrites.h"
#include "synchronizer/SyncHandlerSupport.h"

#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventFolderMoved.h"
#include "EventsAndMessages/CEventFolderRenamed.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBExceptions.h"
#include "dbapi/CDBFileEntry.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "dbapi/CQVFileInfo.h"
#include "fsapi/CFSOperations.h"
#include "misc/CPathOperations.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"

#include <QFile>
#include <QFileInfo>

#include <cxxabi.h>
#include <sys/stat.h>

namespace {

// Error codes handed to a delay: an entry that cannot stand at the target was not removed; the
// folder's old parent is missing on disk; the folder could not be moved on disk.
const CBlobConverter::TConvertError cNotRemoved = CBlobConverter::TConvertError(2);
const CBlobConverter::TConvertError cSourceParentMissing = CBlobConverter::TConvertError(13);
const CBlobConverter::TConvertError cFolderNotMoved = CBlobConverter::TConvertError(17);

// The version id that marks a folder as present on disk.
const unsigned int cFolderOnDisk = 0xFFFFFFFFu;

using SyncHandler::found;

// What stands at a path, links not followed.
enum EOnDisk
{
    eNothing,
    eFolder,
    eLink,
    eOther
};

EOnDisk onDisk(const QString &path)
{
    QString item = path;
    while (item.size() > 1 && item.endsWith(QLatin1Char('/')))
        item.chop(1);
    struct stat status;
    if (::lstat(QFile::encodeName(item).constData(), &status) != 0)
        return eNothing;
    if (S_ISLNK(status.st_mode))
        return eLink;
    return S_ISDIR(status.st_mode) ? eFolder : eOther;
}

void rollbackFolderChange(CDBConnection &connection)
{
    try {
        connection.rollbackTransaction();
    } catch (abi::__forced_unwind &) {
        throw;
    } catch (CException *e) {
        QV_LOG(CException::logLevelOf(e)) << (e ? e->what() : "catched exception with null pointer");
        delete e;
    } catch (...) {
        QV_LOG_CRITICAL << "rollback failed";
    }
}

// What the three event classes log differently.
struct SChangeTexts
{
    const char *start;
    const char *end;
    const char *dbFailed;
};

const SChangeTexts cFolderMoveTexts {
    "processing CEventFolderMoved ...", "finished CEventFolderMoved ...", "could not move directory in db!"};
const SChangeTexts cFolderMoveAndRenameTexts {"processing CEventFolderMovedAndRenamed ...",
    "finished CEventFolderMovedAndRenamed ...", "could not moveAndRename directory in db!"};
const SChangeTexts cRenameTexts {"processing CEventFolderRenamed ...", "finished CEventFolderRenamed ...",
    "could not rename directory in db!"};

} // namespace

bool CSyncRelocate::processRenameDirectoryEvent(CEventFolderRenamed *event)
{
    // A move whose target folder is the folder's own parent.
    return applyFolderChange(event, eFolderRename);
}

bool CSyncRelocate::processMoveDirectoryEvent(CEventFolderMoved *event)
{
    return applyFolderChange(event, eFolderMove);
}

bool CSyncRelocate::processMoveAndRenameDirectoryEvent(CEventFolderMovedAndRenamed *event)
{
    return applyFolderChange(event, eFolderMoveAndRename);
}

bool CSyncRelocate::rebuildFolderContent(quint32 spaceID, const QString &rootPath, const QString &prefix,
    const QString &exchangeIn, SFolderRebuild &rebuild)
{
    CDBFileSystemAPI *db = dataBase();
    const QString exchangeInFolder = QFileInfo(exchangeIn).path();
    SyncHandler::makeExchangeFolder(__FUNCTION__, spaceID, exchangeInFolder);
    QList<CQVFileInfo> folders;
    QList<CQVFileInfo> files;
    if (!db->getNonCurrentDirContentInFS(spaceID, prefix, folders, files)) {
        QV_LOG_CRITICAL << "failed to list the content to rebuild below" << prefix;
        return false;
    }
    // Rows come in path order: a folder's parent is made before it.
    for (const CQVFileInfo &folder : qAsConst(folders)) {
        if (CPathOperations::isPathTooLong(rootPath, folder.m_Path, folder.m_Name, true))
            continue;
        const QString parent = CPathOperations::makeAbsolutePath(rootPath, folder.m_Path, false);
        const QString absolutePath = parent + folder.m_Name;
        if (CSyncFrame::isWholePathTooLong(absolutePath))
            continue;
        QV_LOG_DEBUG << absolutePath;
        if (CSyncFrame::diskParentPlace(rootPath, parent) != CSyncFrame::eDiskParentInside) {
            // Its folder is missing or is not the space's own: the entry stays as it is, a scan
            // looks at the place.
            QV_LOG_WARNING << "not rebuilt, its folder is not in the space:" << absolutePath;
            rebuild.skipped = true;
            continue;
        }
        const EOnDisk there = onDisk(absolutePath);
        if (there == eLink || there == eOther) {
            // Something of the user's stands there; it stays, and a scan records it.
            QV_LOG_WARNING << "not rebuilt, another entry stands there:" << absolutePath;
            rebuild.skipped = true;
            continue;
        }
        if (there == eNothing) {
            if (!fileSystem()->safeCreateDirectory(absolutePath, exchangeIn, folder.m_Created,
                    folder.m_Created, folder.m_Created, IFSOperations::eFSAttributeNone, false)) {
                QV_LOG_WARNING << "failed to create directory/path in filesystem" << absolutePath;
                return false;
            }
            rebuild.madeFolders.append(absolutePath);
        }
        if (!db->setCurrentVersionInFS(spaceID, folder.m_FileID, cFolderOnDisk)) {
            QV_LOG_CRITICAL << "failed to reset currentVersionInFS flag in db for file" << absolutePath;
            return false;
        }
        unsigned long long fsid = 0;
        if (!fileSystem()->getFSID(absolutePath, fsid)) {
            QV_LOG_WARNING << "failed to get FSID for file" << absolutePath;
            return false;
        }
        if (!db->setFSID(spaceID, folder.m_FileID, quint64(fsid))) {
            QV_LOG_CRITICAL << "failed to update FSID for file" << absolutePath;
            return false;
        }
    }
    for (const CQVFileInfo &file : qAsConst(files)) {
        if (CPathOperations::isPathTooLong(rootPath, file.m_Path, file.m_Name, false))
            continue;
        const QString parent = CPathOperations::makeAbsolutePath(rootPath, file.m_Path, false);
        const QString absolutePath = parent + file.m_Name;
        const QString placeholder = CSyncFrame::placeholderPath(absolutePath);
        if (CSyncFrame::diskParentPlace(rootPath, parent) != CSyncFrame::eDiskParentInside) {
            QV_LOG_WARNING << "not rebuilt, its folder is not in the space:" << absolutePath;
            rebuild.skipped = true;
            continue;
        }
        const EOnDisk there = onDisk(placeholder);
        QFileInfo existing(placeholder);
        existing.setCaching(false);
        if (there == eOther && existing.isFile() && existing.size() == 0) {
            // Left by an earlier delivery: already the one wanted.
        } else if (there != eNothing) {
            QV_LOG_WARNING << "no placeholder made, another entry stands there:" << placeholder;
            rebuild.skipped = true;
        } else {
            bool made = false;
            if (!frame().createPlaceholderFile(
                    rootPath, file.m_Path, file.m_Name, file.m_Created, file.m_Modified, &made))
                return false;
            if (made)
                rebuild.madeFiles.append(placeholder);
        }
        // Announced once the change is committed.
        SFolderRebuild::SContent content;
        content.fileID = file.m_FileID;
        content.versionID = file.m_VersionID;
        content.name = file.m_Name;
        content.archived = file.m_Archived;
        rebuild.content.append(content);
    }
    return true;
}

void CSyncRelocate::undoFolderRebuild(const SFolderRebuild &rebuild)
{
    for (const QString &placeholder : rebuild.madeFiles) {
        QFileInfo info(placeholder);
        info.setCaching(false);
        // Only the empty file made here; anything written into it since is kept.
        if (info.isFile() && !info.isSymLink() && info.size() == 0 && !QFile::remove(placeholder))
            QV_LOG_WARNING << "could not remove the placeholder made for the event:" << placeholder;
    }
    for (int i = rebuild.madeFolders.size() - 1; i >= 0; --i)
        CSyncFrame::removeFolderMadeForEvent(rebuild.madeFolders.at(i));
}

bool CSyncRelocate::applyFolderChange(CEventsFile *event, EFolderChange change)
{
    const SChangeTexts &texts = change == eFolderMove
        ? cFolderMoveTexts
        : (change == eFolderMoveAndRename ? cFolderMoveAndRenameTexts : cRenameTexts);
    QV_LOG_DEBUG << texts.start;
    if (!event) {
        QV_LOG_DEBUG << texts.end;
        return false;
    }
    CEventFolderMoved *moved = change == eFolderRename ? nullptr : static_cast<CEventFolderMoved *>(event);
    CEventFolderMovedAndRenamed *movedRenamed
        = change == eFolderMoveAndRename ? static_cast<CEventFolderMovedAndRenamed *>(event) : nullptr;
    CEventFolderRenamed *renamed
        = change == eFolderRename ? static_cast<CEventFolderRenamed *>(event) : nullptr;

    const quint32 spaceID = event->getSpaceID();
    const QString globalSpaceID = event->getGlobalSpaceID();
    const QString globalID = event->getGlobalID();
    const QString targetParentID = moved ? moved->getTargetParentGlobalID() : QString();
    const QString eventNewName
        = movedRenamed ? movedRenamed->getNewName() : (renamed ? renamed->getNewFileName() : QString());
    // Only this program's own actions take the GUI branch, whatever creator type an event carries.
    const bool gui = context().isOwnGuiEvent(event);

    CEventFileInfo *info = event->getFileInfo();
    if (!info || (change != eFolderMove && eventNewName.isEmpty())) {
        // Nothing in it could ever be applied.
        QV_LOG_WARNING << "refused event without file information or new name, event ID"
                       << event->getEventID();
        bookkeeping().cleanUpEventIn(event, true, true);
        return false;
    }
    // The listed ids name rows too: each is checked like the folder's own.
    QStringList ids {globalID};
    if (moved)
        ids.append(targetParentID);
    if (!event->getParentGlobalID().isEmpty())
        ids.append(event->getParentGlobalID());
    ids.append(moved ? moved->getGlobalFileIDs() : renamed->getGlobalFileIDs());
    QList<CSyncFrame::SFramePlace> places;
    places.append(CSyncFrame::SFramePlace {info->getFilePath(), info->getFileName()});
    places.append(CSyncFrame::SFramePlace {moved ? moved->getNewPath() : info->getFilePath(), eventNewName});
    QString rootPath;
    bool fat = false;
    if (!frame().enterFrame(event, __FUNCTION__, ids, places, rootPath, nullptr, &fat))
        return false;

    // The row stays and the event is let go: applied again in this run, after a scan has
    // brought the database up to the disk.
    // `cause`: the check that refused the event; a row refused by it again and again is held back.
    auto keepRow = [&](const char *cause = nullptr) {
        bookkeeping().generateScanJob(spaceID, globalSpaceID.toLatin1(), rootPath, rootPath, true);
        bookkeeping().releaseEventKeepRow(event, cause);
        return false;
    };
    auto scanSpace = [&]() {
        bookkeeping().generateScanJob(spaceID, globalSpaceID.toLatin1(), rootPath, rootPath, true);
    };

    QString rowPath;
    QString rowName;
    QString newParentPath;
    QString newName;
    bool rowDeleted = false;
    // The disk step that the database step must follow, and how to take it back when it does not.
    QString movedFrom;
    QString movedTo;
    QString createdAt;
    SFolderRebuild rebuild;
    // Entries of the user's stayed in the folder or travel with it: a scan records them.
    bool scanAfter = false;
    try {
        QV_LOG_DEBUG << "SpaceID:" << spaceID << "GlobalFileID:" << globalID;
        QV_LOG_DEBUG << "Path:" << info->getFilePath() << "Name:" << info->getFileName()
                     << "NewPath:" << (moved ? moved->getNewPath() : QString()) << "NewName:" << eventNewName;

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
        if (!row.isDirectory()) {
            QV_LOG_WARNING << "directory is file?";
            bookkeeping().cleanUpEventIn(event, true, true);
            return false;
        }

        unsigned int targetID = 0;
        bool targetDeleted = false;
        if (moved) {
            bool targetIsDirectory = false;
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
            newParentPath = CPathOperations::concatPath(targetRowPath, targetRowName, QString(), false, true);
            // A folder never becomes its own ancestor.
            const QString ownContent = CPathOperations::concatPath(rowPath, rowName, QString(), false, true);
            if (targetID == row.getID() || newParentPath.startsWith(ownContent)) {
                QV_LOG_WARNING << "refused to move a folder into its own subtree:" << rowPath + rowName
                               << newParentPath;
                bookkeeping().cleanUpEventIn(event, true, true);
                return false;
            }
        } else {
            newParentPath = rowPath;
        }
        newName = change == eFolderMove ? rowName : eventNewName;
        // The place the database gives must pass the same check as the sender's.
        if (!CSyncFrame::isFrameIdentityAccepted(
                __FUNCTION__, {}, {{newParentPath, newName}, {rowPath, rowName}})) {
            bookkeeping().cleanUpEventIn(event, true, true);
            return false;
        }
        if (rowPath == newParentPath && rowName == newName) {
            if (gui) {
                bookkeeping().cleanUpEventIn(event, true, true);
                return false;
            }
            if (CSyncFrame::isOwnDeviceEvent(event->getGlobalCreatorID()))
                frame().lowerNameConfirmed(spaceID, row.getID(), event->getEventTimeStamp(), newParentPath);
            if (!rowDeleted)
                frame().emitHistoryCopy(event);
            emit worker().refreshDBPathInfo(spaceID, rowPath);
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
                    row.getCreated(), newParentPath, freeName, clash, gui)) {
                QV_LOG_WARNING << "error handling name clash ..." << rowPath << newParentPath << rowName
                               << newName;
                bookkeeping().cleanUpEventIn(event, true, true);
                return false;
            }
            // The entry in the way may have moved aside instead: the name is then free as it is.
            clash = clash && freeName != newName;
            if (clash && change == eFolderMove) {
                QV_LOG_DEBUG << "found and handled name clash ..." << rowPath << newParentPath << freeName;
                CEventFolderMovedAndRenamed *next
                    = rewrites().createFolderMovedAndRenamedEvent(moved, freeName);
                if (!next) {
                    // The entry in the way may already have moved aside: the next delivery finds
                    // the name free and moves the folder under it.
                    QV_LOG_WARNING << "failed to create move and rename event for nameclash-handling";
                    return keepRow();
                }
                QV_LOG_DEBUG << "calling moveandrename processing";
                // The row now holds the new event, which its handler ends.
                if (gui && next->getCreatorType() == 6) {
                    const bool outcome = worker().processGuiMoveAndRenameDirectoryEvent(next);
                    QV_LOG_DEBUG << "worker().processGuiMoveAndRenameDirectoryEvent(newEvent)" << outcome;
                } else {
                    const bool outcome = worker().processMoveAndRenameDirectoryEvent(next);
                    QV_LOG_DEBUG << "worker().processMoveAndRenameDirectoryEvent(newEvent)" << outcome;
                }
                bookkeeping().cleanUpEventIn(event, false, true);
                return false;
            }
            if (clash) {
                QV_LOG_DEBUG << "found and handled name clash ..." << rowPath << newParentPath << rowName
                             << freeName;
                newName = freeName;
            }
        }

        if (moved) {
            moved->setNewPath(newParentPath);
            moved->setTargetLocalParentID(targetID);
        }
        if (movedRenamed)
            movedRenamed->setNewName(newName);
        if (renamed)
            renamed->setNewFileName(newName);

        const QString absoluteSourceParent = CPathOperations::makeAbsolutePath(rootPath, rowPath, false);
        const QString absoluteTargetParent
            = CPathOperations::makeAbsolutePath(rootPath, newParentPath, false);
        const QString absoluteSource = absoluteSourceParent + rowName;
        const QString absoluteTarget = absoluteTargetParent + newName;
        const QString exchangeOut = SyncHandler::exchangeOutFolder(rootPath);
        const QString exchangeIn = SyncHandler::exchangeInFolder(rootPath);
        const QString ownGlobalID = globalID;
        bool createInFS = false;
        bool moveInFS = false;
        bool isTargetPathTooLong = false;
        int lengthOrder = 0;

        if (!rowDeleted) {
            QString parentPath;
            QString parentName;
            quint32 parentID = 0;
            if (!frame().rewriteParentFromRow(event, rowPath, false, parentPath, parentName, parentID)) {
                bookkeeping().cleanUpEventIn(event, true, true);
                return false;
            }
            QV_LOG_DEBUG << "absoluteSourceParentPathAndName" << absoluteSourceParent;
            QV_LOG_DEBUG << "absoluteTargetParentPathAndName" << absoluteTargetParent;

            // Both parents lie inside the space, links resolved, and the folder itself is no link.
            const CSyncFrame::EDiskParent sourcePlace
                = CSyncFrame::diskParentPlace(rootPath, absoluteSourceParent);
            const CSyncFrame::EDiskParent targetPlace
                = CSyncFrame::diskParentPlace(rootPath, absoluteTargetParent);
            if (sourcePlace == CSyncFrame::eDiskParentOutside || targetPlace == CSyncFrame::eDiskParentOutside
                || onDisk(absoluteSource) == eLink) {
                QV_LOG_WARNING << "refused event whose folder lies outside the space:" << absoluteSource
                               << absoluteTarget;
                bookkeeping().cleanUpEventIn(event, true, true);
                return false;
            }

            bool isSourcePathTooLong = CPathOperations::isPathTooLong(rootPath, rowPath, rowName, true)
                || CSyncFrame::isWholePathTooLong(absoluteSource);
            isTargetPathTooLong = CPathOperations::isPathTooLong(rootPath, newParentPath, newName, true)
                || CSyncFrame::isWholePathTooLong(absoluteTarget);
            lengthOrder = CPathOperations::comparePathNameLength(newParentPath + newName, rowPath + rowName);

            bool deleteInFS = false;
            bool resetInFS = false;
            bool useSafeForm = false;
            // A folder that goes into the trash leaves the disk as one whose new place is too long.
            if (!options().checkDirMoveAndRenameOptions(spaceID, row.getCurrentVersionInFSID(), false,
                    targetDeleted, lengthOrder, isSourcePathTooLong, isTargetPathTooLong, moveInFS,
                    createInFS, deleteInFS, resetInFS, useSafeForm)) {
                QV_LOG_WARNING << "failed to checkFileMoveAndRenameOptions";
                return keepRow("checkDirMoveAndRenameOptions");
            }

            if (!isSourcePathTooLong && sourcePlace == CSyncFrame::eDiskParentMissing) {
                QV_LOG_WARNING << "parent path does not exist in fs" << absoluteSourceParent;
                scanSpace();
                if (gui) {
                    emit worker().refreshDBPathInfo(spaceID, rowPath);
                    bookkeeping().cleanUpEventIn(event, true, true);
                } else {
                    delays().delayFileEvent(event, rowPath, rowName, cSourceParentMissing, true, false);
                }
                return false;
            }
            const bool sourceOnDisk = onDisk(absoluteSource) == eFolder;

            // A rename cannot cross a mount point, and the safe forms park items in the exchange
            // folders: nothing is copied half-way, the event waits.
            auto mountInTheWay = [&](const QString &first, const QString &second) {
                return QFileInfo::exists(first) && QFileInfo::exists(second)
                    && !worker().isSameFileSystem(first, second);
            };
            if ((deleteInFS && sourceOnDisk && mountInTheWay(absoluteSource, exchangeOut))
                || (moveInFS && sourceOnDisk
                    && (mountInTheWay(absoluteSource, absoluteTargetParent)
                        || mountInTheWay(absoluteSource, exchangeOut)))
                || (createInFS && !isTargetPathTooLong && mountInTheWay(exchangeIn, absoluteTargetParent))) {
                QV_LOG_WARNING << "could not rename directory in fs!" << absoluteSource << absoluteTarget
                               << "(another file system is mounted in the way)";
                return keepRow();
            }

            // Local data first. A folder that must leave the disk (into the trash, or its new place
            // too long) is parked, compared, and only what is ours leaves: the user's entries
            // (unknown, changed, names the filter hides, saved meanwhile) stay at the old place in
            // the folder, the rows still follow the event, and a scan records what stayed.
            auto keptForTheUser = [&](CSyncParking::ERemoval removal) {
                return removal == CSyncParking::eRemovalForeign || removal == CSyncParking::eRemovalKept
                    || removal == CSyncParking::eRemovalKeptParked;
            };
            if (deleteInFS && sourceOnDisk) {
                QV_LOG_DEBUG << "targetPathAndName after rename too long:" << absoluteSource
                             << absoluteTarget;
                QV_LOG_DEBUG << "deleting directory ..." << absoluteSource;
                CSyncParking::SParkedItem item;
                item.kind = CSyncParking::eParkedFolder;
                item.folderContentPath
                    = CPathOperations::concatPath(rowPath, rowName, QString(), false, true);
                const CSyncParking::ERemoval removal
                    = parking().removeFromDisk(spaceID, rootPath, absoluteSource, ownGlobalID, fat, item);
                if (removal == CSyncParking::eRemovalRefused) {
                    QV_LOG_WARNING << "failed to delete directory, targetPathAndName after rename too long"
                                   << absoluteSource << absoluteTarget;
                    return keepRow();
                }
                if (keptForTheUser(removal)) {
                    QV_LOG_WARNING << "folder holds local changes, kept:" << absoluteSource;
                    scanAfter = true;
                }
            }
            if (deleteInFS) {
                // Also when the folder was already gone: nothing of it can stand at the new place.
                if (!db->resetCurrentVersionInFSIDByPath(spaceID, rowPath, rowName)) {
                    QV_LOG_CRITICAL << "failed to reset currentVersionInFSIDs";
                    return keepRow();
                }
            }

            if (moveInFS && sourceOnDisk) {
                // A move destroys nothing: the whole folder goes, unknown and changed entries
                // included. Only entries whose new place would be too long must leave the disk;
                // of those, what is the user's stays in the folder and travels with it.
                QList<QPair<QString, QString>> tooLongFolders;
                QList<QPair<QString, QString>> tooLongFiles;
                QStringList filesCreated;
                QStringList filesModified;
                if (lengthOrder > 0)
                    forcedFolders().checkFSDirContentPaths(spaceID, rootPath, absoluteSource, absoluteTarget,
                        tooLongFolders, tooLongFiles, filesCreated, filesModified);
                int parked = 0;
                auto removeTooLong = [&](const QString &folder, const QString &name, bool isFolder) {
                    const QString absolutePath
                        = CPathOperations::makeAbsolutePath(rootPath, folder, false) + name;
                    CSyncParking::SParkedItem item;
                    item.kind = isFolder ? CSyncParking::eParkedFolder : CSyncParking::eParkedVersion;
                    if (isFolder) {
                        item.folderContentPath
                            = CPathOperations::concatPath(folder, name, QString(), false, true);
                    } else {
                        // The recorded version, or the placeholder of a known file; any other name
                        // was never recorded and is the user's.
                        unsigned int fileID = 0;
                        if (db->fileExists(spaceID, folder, name, fileID, false)) {
                            item.fileID = fileID;
                        } else if (frame().isPlaceholderOfKnownFile(spaceID, folder, name)) {
                            item.kind = CSyncParking::eParkedPlaceholder;
                        } else {
                            QV_LOG_WARNING << "kept, not known to the database:" << absolutePath;
                            scanAfter = true;
                            return true;
                        }
                    }
                    const CSyncParking::ERemoval removal = parking().removeFromDisk(spaceID, rootPath,
                        absolutePath, ownGlobalID + QStringLiteral("-%1").arg(++parked), fat, item);
                    if (removal == CSyncParking::eRemovalRefused)
                        return false;
                    if (keptForTheUser(removal))
                        scanAfter = true;
                    if (!db->resetCurrentVersionInFSIDByPath(spaceID, folder, name))
                        QV_LOG_WARNING << "failed to reset currentverionInFSIDs ..." << absolutePath;
                    return true;
                };
                for (const auto &folder : qAsConst(tooLongFolders)) {
                    if (!removeTooLong(folder.first, folder.second, true)) {
                        QV_LOG_WARNING << "could not delete directory in fs!" << folder.first + folder.second;
                        return keepRow();
                    }
                }
                for (const auto &file : qAsConst(tooLongFiles)) {
                    if (!removeTooLong(file.first, file.second, false)) {
                        QV_LOG_WARNING << "could not delete file in fs!" << file.first + file.second;
                        return keepRow();
                    }
                }

                SyncHandler::makeExchangeFolder(__FUNCTION__, spaceID, exchangeOut);
                bool done = false;
                try {
                    // Never onto an existing entry, not even an empty folder.
                    done = onDisk(absoluteTarget) == eNothing
                        && fileSystem()->safeMoveDirectory(
                            absoluteSource, absoluteTarget, exchangeOut + ownGlobalID, false);
                } catch (Exceptions::DoesNotExist *) {
                    throw;
                } catch (Exceptions::FileSystemException *e) {
                    // The safe place is taken or something raced in: nothing is replaced, and the
                    // next delivery sees the disk as it is now.
                    QV_LOG(CException::logLevelOf(e))
                        << (e ? e->what() : "catched exception with null pointer");
                    delete e;
                    QV_LOG_WARNING << "could not rename directory in fs!" << absoluteSource << absoluteTarget;
                    return keepRow();
                }
                if (!done) {
                    QV_LOG_WARNING << "could not rename directory in fs!" << absoluteSource << absoluteTarget;
                    if (gui) {
                        emit worker().refreshDBPathInfo(spaceID, rowPath);
                        bookkeeping().cleanUpEventIn(event, true, true);
                    } else {
                        delays().delayFileEvent(event, rowPath, rowName, cFolderNotMoved, true, false);
                    }
                    return false;
                }
                movedFrom = absoluteSource;
                movedTo = absoluteTarget;
            } else if (createInFS && !isTargetPathTooLong) {
                const EOnDisk there = onDisk(absoluteTarget);
                if (there == eNothing) {
                    SyncHandler::makeExchangeFolder(__FUNCTION__, spaceID, exchangeIn);
                    if (!fileSystem()->safeCreateDirectory(absoluteTarget, exchangeIn + ownGlobalID,
                            row.getCreated(), row.getCreated(), row.getCreated(),
                            IFSOperations::eFSAttributeNone, false)) {
                        QV_LOG_WARNING << "failed to create directory/path in filesystem" << absoluteTarget;
                        bookkeeping().cleanUpEventIn(event, true, true);
                        return false;
                    }
                    createdAt = absoluteTarget;
                } else {
                    QV_LOG_WARNING << "directory with target filename found in fs!" << absoluteTarget;
                    scanSpace();
                    bookkeeping().cleanUpEventIn(event, true, true);
                    return false;
                }
            }
        }

        // The database step, the folder's own mark and the rebuild stand or fall together.
        CDBConnection &connection = db->dbConnection();
        const bool owner = !connection.isInTransaction();
        bool applied = false;
        bool refused = false;
        try {
            if (owner)
                connection.startTransaction();
            bool stepped = true;
            if (!createdAt.isEmpty()) {
                unsigned long long fsid = 0;
                if (!db->setCurrentVersionInFS(spaceID, row.getID(), cFolderOnDisk)) {
                    QV_LOG_CRITICAL << "failed to reset currentVersionInFS flag in db for file" << createdAt;
                    stepped = false;
                } else if (!fileSystem()->getFSID(createdAt, fsid)) {
                    QV_LOG_WARNING << "failed to get FSID for file" << globalID;
                    stepped = false;
                } else if (!db->setFSID(spaceID, globalID.toLatin1(), quint64(fsid))) {
                    QV_LOG_CRITICAL << "failed to update FSID for file" << globalID;
                    stepped = false;
                }
            }
            if (stepped) {
                const bool changed = movedRenamed
                    ? db->moveAndRenameDirectory(movedRenamed)
                    : (moved ? db->moveDirectory(moved) : db->renameDirectory(renamed));
                if (!changed) {
                    QV_LOG_WARNING << texts.dbFailed;
                    stepped = false;
                    refused = true;
                }
            }
            // What did not fit at the old place may fit now.
            const bool rebuildWanted
                = !rowDeleted && ((createInFS && !isTargetPathTooLong) || (moveInFS && lengthOrder < 0));
            if (stepped && rebuildWanted) {
                const QString prefix = newParentPath + newName + QLatin1Char('/');
                stepped = rebuildFolderContent(spaceID, rootPath, prefix, exchangeIn + ownGlobalID, rebuild);
            }
            if (stepped && owner)
                connection.commitTransaction();
            applied = stepped;
        } catch (abi::__forced_unwind &) {
            throw;
        } catch (...) {
            if (owner)
                rollbackFolderChange(connection);
            undoFolderDiskSteps(movedFrom, movedTo, createdAt, rebuild);
            throw;
        }
        if (!applied) {
            if (owner)
                rollbackFolderChange(connection);
            undoFolderDiskSteps(movedFrom, movedTo, createdAt, rebuild);
            if (!refused)
                return keepRow();
            scanSpace();
            bookkeeping().cleanUpEventIn(event, true, true);
            return false;
        }
    } catch (abi::__forced_unwind &) {
        throw;
    } catch (Exceptions::FileExists *e) {
        QV_LOG(CException::logLevelOf(e)) << (e ? e->what() : "catched exception with null pointer");
        delete e;
        QV_LOG_WARNING << "file with target filename found in fs!";
        scanSpace();
        bookkeeping().cleanUpEventIn(event, true, true);
        return false;
    } catch (Exceptions::DirectoryExists *e) {
        QV_LOG(CException::logLevelOf(e)) << (e ? e->what() : "catched exception with null pointer");
        delete e;
        QV_LOG_WARNING << "directory with target filename found in fs!";
        scanSpace();
        bookkeeping().cleanUpEventIn(event, true, true);
        return false;
    } catch (Exceptions::DoesNotExist *e) {
        QV_LOG(CException::logLevelOf(e)) << (e ? e->what() : "catched exception with null pointer");
        delete e;
        QV_LOG_WARNING << "file/dir not found in fs!";
        // Applied again in this run, with the disk as the scan finds it.
        return keepRow();
    } catch (Exceptions::FileSystemException *e) {
        QV_LOG(CException::logLevelOf(e))
            << rowPath + rowName << (e ? e->what() : "catched exception with null pointer");
        delete e;
        scanSpace();
        bookkeeping().cleanUpEventIn(event, true, true);
        return false;
    } catch (Exceptions::CDBFileSystemException *e) {
        // The database refused the event as it stands (its folder or target not where it says).
        QV_LOG_WARNING << (e ? e->what() : "catched exception with null pointer");
        delete e;
        scanSpace();
        bookkeeping().cleanUpEventIn(event, true, true);
        return false;
    } catch (CException *e) {
        // A lock conflict is tried again at once, before the events behind it.
        if (bookkeeping().retriesInPlace(event, e)) {
            delete e;
            return false;
        }
        // The connection, a transaction or a statement failed: applied again in this run.
        QV_LOG(SyncHandler::failureLevel(spaceID, e))
            << (e ? e->what() : "catched exception with null pointer");
        delete e;
        return keepRow();
    } catch (...) {
        QV_LOG_CRITICAL << "Unkown exception";
        return keepRow();
    }

    // Announced only now that the change is committed.
    for (const SFolderRebuild::SContent &content : qAsConst(rebuild.content)) {
        try {
            if (content.archived)
                delays().createDownloadFinishedEventAndDelay(globalSpaceID, content.versionID, spaceID);
            else
                delays().startReDownloadBlob(spaceID, content.fileID, content.name);
        } catch (abi::__forced_unwind &) {
            throw;
        } catch (CException *e) {
            QV_LOG(CException::logLevelOf(e)) << (e ? e->what() : "catched exception with null pointer");
            delete e;
        } catch (...) {
            QV_LOG_CRITICAL << "Unkown exception";
        }
    }
    if (rebuild.skipped)
        bookkeeping().generateScanJob(spaceID, globalSpaceID.toLatin1(), rootPath, rootPath, true);
    if (!movedTo.isEmpty() && !scanAfter) {
        // What the user had in the folder came along: a scan of the new place records it.
        try {
            scanAfter = !parking().isFolderContentKnown(spaceID, rootPath, movedTo, fat);
        } catch (abi::__forced_unwind &) {
            throw;
        } catch (CException *e) {
            QV_LOG(CException::logLevelOf(e)) << (e ? e->what() : "catched exception with null pointer");
            delete e;
            scanAfter = true;
        } catch (...) {
            QV_LOG_CRITICAL << "Unkown exception";
            scanAfter = true;
        }
    }
    if (scanAfter)
        bookkeeping().generateScanJob(spaceID, globalSpaceID.toLatin1(), rootPath,
            movedTo.isEmpty() ? rootPath : CPathOperations::parentPath(movedTo, false, true), false);
    if (!gui) {
        frame().emitHistoryCopy(event);
        emit worker().refreshDBPathInfo(spaceID, rowPath);
        if (newParentPath != rowPath)
            emit worker().refreshDBPathInfo(spaceID, newParentPath);
    }
    // The GUI road keeps the event to record it as an outgoing one.
    bookkeeping().cleanUpEventIn(event, true, !gui);
    QV_LOG_DEBUG << texts.end;
    return true;
}

void CSyncRelocate::undoFolderDiskSteps(
    const QString &movedFrom, const QString &movedTo, const QString &createdAt, const SFolderRebuild &rebuild)
{
    undoFolderRebuild(rebuild);
    if (!movedTo.isEmpty()) {
        bool back = false;
        try {
            back = onDisk(movedFrom) == eNothing && fileSystem()->moveDirectory(movedTo, movedFrom, false);
        } catch (abi::__forced_unwind &) {
            throw;
        } catch (CException *e) {
            QV_LOG(CException::logLevelOf(e)) << (e ? e->what() : "catched exception with null pointer");
            delete e;
        }
        if (!back)
            QV_LOG_WARNING << "could not move the folder back:" << movedTo << movedFrom;
    }
    if (!createdAt.isEmpty())
        CSyncFrame::removeFolderMadeForEvent(createdAt);
}
