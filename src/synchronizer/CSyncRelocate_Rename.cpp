// Renames of files made by another member (or by the user through this program's GUI): the file,
// or the placeholder that stands for it, takes its new name in the space folder, then its row does.
//
// A rename never lands on an existing entry: a name already taken is resolved by the clash rule
// first, and the disk step itself never replaces anything. Names are compared byte-exact; only the
// file's own row is no clash. A file the user changed here is never deleted to make way for a name
// that cannot stand on disk. A rename that a mount point stands in the way of is let go with its
// row kept, so that it is applied again in this run without holding up the space. Every road ends
// the event exactly once: cleaned up, delayed, or let go with its row kept.
#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSyncBookkeeping.h"
#include "synchronizer/CSyncDelays.h"
#include "synchronizer/CSyncExchange.h"
#include "synchronizer/CSyncFrame.h"
#include "synchronizer/CSyncOptions.h"
#include "synchronizer/CSyncParking.h"
#include "synchronizer/CSyncRelocate.h"

#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventFileRenamed.h"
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

#include <cerrno>
#include <cxxabi.h>
#include <sys/stat.h>

namespace {

using SyncHandler::found;

// Error codes handed to a delay: the parent folder is missing on disk; the rename on disk failed.
const CBlobConverter::TConvertError cParentMissing = CBlobConverter::TConvertError(9);
const CBlobConverter::TConvertError cNotRenamed = CBlobConverter::TConvertError(17);

using SyncHandler::lstatOf;

} // namespace

bool CSyncRelocate::processRenameFileEvent(CEventFileRenamed *event)
{
    QV_LOG_DEBUG << "processing CEventFileRenamed ...";
    if (!event) {
        QV_LOG_DEBUG << "finished CEventFileRenamed ...";
        return false;
    }

    const quint32 spaceID = event->getSpaceID();
    const QString globalSpaceID = event->getGlobalSpaceID();
    const QString globalID = event->getGlobalID();
    // Only this program's own actions take the GUI branch, whatever creator type an event carries.
    const bool gui = context().isOwnGuiEvent(event);

    CEventFileInfo *info = frame().eventFileInfo(event, __FUNCTION__);
    if (!info)
        return false;
    QString newName = event->getNewFileName();
    QString rootPath;
    QByteArray spaceKey;
    bool fat = false;
    if (!frame().enterFrame(event, __FUNCTION__, {globalID},
            {{info->getFilePath(), info->getFileName()}, {info->getFilePath(), newName}}, rootPath, &spaceKey,
            &fat))
        return false;

    QString rowPath;
    bool deleted = false;
    try {
        QV_LOG_DEBUG << "SpaceID:" << spaceID << "GlobalFileID:" << globalID;
        QV_LOG_DEBUG << "Path:" << info->getFilePath() << "Name:" << info->getFileName()
                     << "NewName:" << newName;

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
        if (row.isDirectory()) {
            QV_LOG_WARNING << "file is directory?";
            bookkeeping().cleanUpEventIn(event, true, true);
            return false;
        }
        rowPath = row.getPath();
        const QString rowName = row.getName();
        const quint32 fileID = row.getID();
        deleted = row.isDeleted();

        if (newName == rowName) {
            if (gui) {
                bookkeeping().cleanUpEventIn(event, true, true);
                return false;
            }
            if (CSyncFrame::isOwnDeviceEvent(event->getGlobalCreatorID()))
                frame().lowerNameConfirmed(spaceID, fileID, event->getEventTimeStamp(), rowPath + rowName);
            if (!deleted)
                frame().emitHistoryCopy(event);
            bookkeeping().cleanUpEventIn(event, true, true);
            return true;
        }
        if (frame().isOutrunOwnReadBack(event, spaceID, fileID)) {
            frame().confirmOwnReadBack(event, spaceID, fileID, rowPath + rowName, deleted);
            return true;
        }

        const QString absoluteParentPath = CPathOperations::makeAbsolutePath(rootPath, rowPath, false);
        const bool inFolder = row.getCurrentVersionInFSID() != 0;
        const QString source
            = absoluteParentPath + (inFolder ? rowName : CSyncFrame::placeholderName(rowName));
        const QString target
            = absoluteParentPath + (inFolder ? newName : CSyncFrame::placeholderName(newName));

        // An earlier delivery renamed the entry on disk and failed before its row followed: the
        // entry under the new name is this file, not one in the way.
        bool renamedBefore = false;
        if (!deleted && row.getFSID() != 0) {
            struct stat st;
            renamedBefore = !lstatOf(source, st) && lstatOf(target, st) && S_ISREG(st.st_mode)
                && quint64(st.st_ino) == quint64(row.getFSID());
        }

        // Names differ byte-wise here: whatever else holds the new name is a clash.
        if (!deleted && !renamedBefore) {
            bool clash = false;
            QString clashName = newName;
            if (!options().checkAndHandleNameClash(spaceID, rootPath, QString::fromLatin1(row.getCreatorID()),
                    row.getCreated(), rowPath, clashName, clash, gui)) {
                QV_LOG_WARNING << "error handling name clash ..." << rowPath << rowName << newName;
                bookkeeping().cleanUpEventIn(event, true, true);
                return false;
            }
            if (clash) {
                QV_LOG_DEBUG << "found and handled name clash ..." << rowPath << rowName << clashName;
                event->setNewFileName(clashName);
                newName = clashName;
            }
        }
        info->setFilePath(rowPath);
        info->setFileName(rowName);

        // The sender's parent id is never used, also for a row in the trash: the database's is.
        QString parentPath;
        QString parentName;
        quint32 parentID = 0;
        if (!frame().rewriteParentFromRow(event, rowPath, false, parentPath, parentName, parentID)) {
            bookkeeping().cleanUpEventIn(event, true, true);
            return false;
        }

        if (!deleted) {
            QV_LOG_DEBUG << "absoluteParentPathAndName:" << absoluteParentPath;

            const CSyncFrame::EDiskParent place = CSyncFrame::diskParentPlace(rootPath, absoluteParentPath);
            if (place == CSyncFrame::eDiskParentOutside) {
                QV_LOG_WARNING << "refused event whose folder lies outside the space:" << absoluteParentPath;
                bookkeeping().cleanUpEventIn(event, true, true);
                return false;
            }

            bool sourceTooLong = CPathOperations::isPathTooLong(rootPath, rowPath, rowName, false);
            bool targetTooLong = CPathOperations::isPathTooLong(rootPath, rowPath, newName, false);
            const bool sourcePlaceholderTooLong = CPathOperations::isPathTooLong(
                rootPath, rowPath, CSyncFrame::placeholderName(rowName), false);
            const bool targetPlaceholderTooLong = CPathOperations::isPathTooLong(
                rootPath, rowPath, CSyncFrame::placeholderName(newName), false);
            const int lengthOrder
                = CPathOperations::comparePathNameLength(rowPath + newName, rowPath + rowName);

            bool moveInFS = false;
            bool createPlaceholder = false;
            bool deleteInFS = false;
            bool exchangeInFS = false;
            bool resetInFS = false;
            bool safe = false;
            if (!options().checkFileMoveAndRenameOptions(spaceID, row.getCurrentVersionInFSID(), lengthOrder,
                    sourcePlaceholderTooLong, targetPlaceholderTooLong, sourceTooLong, targetTooLong, false,
                    false, moveInFS, createPlaceholder, deleteInFS, exchangeInFS, resetInFS, safe)) {
                // The database does not describe the file as the disk holds it: a scan sets it
                // right, and the event is applied again after it.
                QV_LOG_WARNING << "failed to checkFileMoveAndRenameOptions";
                bookkeeping().generateScanJob(spaceID, globalSpaceID.toLatin1(), rootPath, rootPath, true);
                bookkeeping().releaseEventKeepRow(event, "checkFileMoveAndRenameOptions");
                return false;
            }
            // The new placeholder name is what lies on disk for a file without content in the folder.
            const QString newTarget
                = absoluteParentPath + (inFolder ? newName : CSyncFrame::placeholderName(newName));

            if (!sourceTooLong && place == CSyncFrame::eDiskParentMissing) {
                QV_LOG_WARNING << "parent path does not exist in fs" << absoluteParentPath;
                bookkeeping().generateScanJob(spaceID, globalSpaceID.toLatin1(), rootPath, rootPath, true);
                if (gui) {
                    emit worker().refreshDBPathInfo(spaceID, rowPath);
                    bookkeeping().cleanUpEventIn(event, true, true);
                } else {
                    delays().delayFileEvent(event, rowPath, rowName, cParentMissing, true, false);
                }
                return false;
            }
            if ((moveInFS || deleteInFS)
                && (CSyncFrame::isWholePathTooLong(source) || CSyncFrame::isWholePathTooLong(newTarget))) {
                QV_LOG_WARNING << "refused rename whose whole path is too long:" << source << newTarget;
                bookkeeping().cleanUpEventIn(event, true, true);
                return false;
            }

            CDBVersionEntry version;
            if (!found([&]() {
                    return db->getVersionEntryByLocalID(spaceID, row.getCurrentVersionID(), version);
                })) {
                QV_LOG_CRITICAL << "failed to get version entry info ..." << row.getCurrentVersionID();
                bookkeeping().generateScanJob(spaceID, globalSpaceID.toLatin1(), rootPath, rootPath, true);
                bookkeeping().releaseEventKeepRow(event);
                return false;
            }

            if (createPlaceholder && !targetPlaceholderTooLong) {
                bool made = false;
                if (!frame().createPlaceholderFile(
                        rootPath, rowPath, newName, row.getCreated(), version.getCreated(), &made)) {
                    bookkeeping().cleanUpEventIn(event, true, true);
                    return false;
                }
                Q_UNUSED(made)
            }

            if (exchangeInFS && !targetTooLong) {
                if (version.isArchived()) {
                    bool delay = false;
                    CBlobConverter::_ConvertError_ error = CBlobConverter::_ConvertError_(0);
                    if (!exchange().exchangeCurrentVersionInFS(spaceID, globalSpaceID, globalID,
                            QString::fromLatin1(version.getGlobalID()), event->getGlobalCreatorID(), delay,
                            error, rootPath, rowPath, newName, spaceKey, version.isCompressed(),
                            row.getCreated(), version.getCreated(), QDateTime(), 0, true)) {
                        QV_LOG(SyncHandler::exchangeFailureLevel(delay, rootPath))
                            << "failed to exchange" << version.getGlobalID();
                        if (delay)
                            delays().delayBlobExchange(
                                event, rowPath, rowName, CBlobConverter::TConvertError(error), true);
                        else
                            bookkeeping().releaseEventKeepRow(event);
                        return false;
                    }
                } else {
                    delays().startReDownloadBlob(spaceID, fileID, newName);
                }
            }

            if (deleteInFS) {
                // Parked, compared, then removed: a changed file or a placeholder with content is
                // the user's and stays under its old name; a scan records it as theirs.
                QV_LOG_DEBUG << "targetPathAndName after rename too long:" << source << newTarget;
                CSyncParking::SParkedItem item;
                item.kind = inFolder ? CSyncParking::eParkedVersion : CSyncParking::eParkedPlaceholder;
                item.fileID = fileID;
                const CSyncParking::ERemoval removal
                    = parking().removeFromDisk(spaceID, rootPath, source, globalID, fat, item);
                if (removal == CSyncParking::eRemovalRefused) {
                    QV_LOG_WARNING << "failed to delete file, targetPathAndName after rename too long"
                                   << source;
                    bookkeeping().cleanUpEventIn(event, true, true);
                    return false;
                }
                if (removal == CSyncParking::eRemovalForeign || removal == CSyncParking::eRemovalKept
                    || removal == CSyncParking::eRemovalKeptParked)
                    bookkeeping().generateScanJob(
                        spaceID, globalSpaceID.toLatin1(), rootPath, absoluteParentPath, false);
            }

            if (moveInFS && !renamedBefore) {
                bool onDisk = false;
                try {
                    onDisk = fileSystem()->fileExists(source);
                } catch (Exceptions::FileSystemException *e) {
                    QV_LOG(CException::logLevelOf(e))
                        << (e ? e->what() : "catched exception with null pointer");
                    delete e;
                }
                if (onDisk && !inFolder && !CSyncParking::isEmptyPlaceholder(source)) {
                    // A file with content under the placeholder's name is the user's (the filter
                    // hides such names, so it was never archived): it keeps its name, and the file
                    // gets a new placeholder under its new name.
                    QV_LOG_WARNING << "placeholder holds content, kept:" << source;
                    onDisk = false;
                    if (!targetPlaceholderTooLong && !QFileInfo::exists(newTarget)
                        && !QFileInfo(newTarget).isSymLink()
                        && !frame().createPlaceholderFile(
                            rootPath, rowPath, newName, row.getCreated(), version.getCreated())) {
                        bookkeeping().cleanUpEventIn(event, true, true);
                        return false;
                    }
                    bookkeeping().generateScanJob(
                        spaceID, globalSpaceID.toLatin1(), rootPath, absoluteParentPath, false);
                }
                const QString parking = SyncHandler::exchangeOutFolder(rootPath);
                // A rename cannot move an entry something is mounted on, nor park it on another
                // file system: not something a wait resolves, so the space goes on and the event
                // is applied again in this run.
                if (onDisk
                    && (!worker().isSameFileSystem(source, absoluteParentPath)
                        || (safe && QFileInfo::exists(parking)
                            && !worker().isSameFileSystem(absoluteParentPath, parking)))) {
                    QV_LOG_WARNING << "could not rename file in fs!" << source << newTarget
                                   << "(another file system is mounted in the way)";
                    bookkeeping().generateScanJob(
                        spaceID, globalSpaceID.toLatin1(), rootPath, rootPath, true);
                    bookkeeping().releaseEventKeepRow(event);
                    return false;
                }
                if (onDisk) {
                    bool renamed = false;
                    int failure = 0;
                    try {
                        if (safe) {
                            SyncHandler::makeExchangeFolder(__FUNCTION__, spaceID, parking);
                            renamed
                                = fileSystem()->safeRenameFile(source, newTarget, parking + globalID, false);
                        } else {
                            renamed = fileSystem()->renameFile(source, newTarget, false);
                        }
                        failure = errno;
                    } catch (Exceptions::DoesNotExist *e) {
                        // Gone meanwhile: nothing of it to rename.
                        QV_LOG(CException::logLevelOf(e))
                            << (e ? e->what() : "catched exception with null pointer");
                        delete e;
                        renamed = true;
                    } catch (Exceptions::FileSystemException *e) {
                        // Something took the new name meanwhile, or the safe place is taken.
                        QV_LOG(CException::logLevelOf(e))
                            << (e ? e->what() : "catched exception with null pointer");
                        delete e;
                    }
                    if (!renamed) {
                        QV_LOG_WARNING << "could not rename file in fs!";
                        if (failure == EXDEV || failure == EBUSY) {
                            // A mount point of the same file system is in the way.
                            QV_LOG_WARNING << "a mount point is in the way of" << source;
                            bookkeeping().generateScanJob(
                                spaceID, globalSpaceID.toLatin1(), rootPath, rootPath, true);
                            bookkeeping().releaseEventKeepRow(event);
                        } else if (gui) {
                            emit worker().refreshDBPathInfo(spaceID, rowPath);
                            bookkeeping().cleanUpEventIn(event, true, true);
                        } else {
                            delays().delayFileEvent(event, rowPath, rowName, cNotRenamed, true, false);
                        }
                        return false;
                    }
                }
            }

            if (resetInFS && !db->setCurrentVersionInFS(spaceID, fileID, 0)) {
                QV_LOG_CRITICAL << "failed to reset currentVersionInFS flag in db for file" << newTarget;
                bookkeeping().generateScanJob(spaceID, globalSpaceID.toLatin1(), rootPath, rootPath, true);
                bookkeeping().cleanUpEventIn(event, true, true);
                return false;
            }
        }

        if (!db->renameFile(event)) {
            QV_LOG_WARNING << "could not rename file in db!";
            bookkeeping().generateScanJob(spaceID, globalSpaceID.toLatin1(), rootPath, rootPath, true);
            bookkeeping().cleanUpEventIn(event, true, true);
            return false;
        }
    } catch (abi::__forced_unwind &) {
        throw;
    } catch (Exceptions::CDBFileSystemException *e) {
        // The database refused the event as it stands (its file or folder not where it says).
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
        // The connection or a transaction failed: applied again in this run, where a file already
        // under its new name on disk only changes the database.
        QV_LOG(SyncHandler::failureLevel(spaceID, e))
            << (e ? e->what() : "catched exception with null pointer");
        delete e;
        bookkeeping().generateScanJob(spaceID, globalSpaceID.toLatin1(), rootPath, rootPath, true);
        bookkeeping().releaseEventKeepRow(event);
        return false;
    } catch (...) {
        QV_LOG_CRITICAL << "Unkown exception";
        bookkeeping().generateScanJob(spaceID, globalSpaceID.toLatin1(), rootPath, rootPath, true);
        bookkeeping().releaseEventKeepRow(event);
        return false;
    }
    if (!deleted) {
        if (!gui)
            frame().emitHistoryCopy(event);
        emit worker().refreshDBPathInfo(spaceID, rowPath);
    }
    // The GUI road keeps the event to record it as an outgoing one.
    bookkeeping().cleanUpEventIn(event, true, !gui);
    QV_LOG_DEBUG << "finished CEventFileRenamed ...";
    return true;
}
