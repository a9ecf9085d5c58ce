// Deletions of files and folders made by another member (or by the user through this program's
// GUI): the item leaves the space folder, and its rows go to the trash, in that order.
//
// What the user changed here is never deleted for someone else's deletion: the item is parked in
// the exchange folder first and compared there, so nothing saved meanwhile is lost. A file that is
// not the version recorded in the folder, a placeholder with content, and every entry of a folder
// that the database does not know or that changed (names the filter hides included) stay where
// they were; only what is ours leaves. The rows still go to the trash, and a scan records what was
// kept as the user's own. A deletion that is already true on disk (the item or its folder is gone)
// only changes the database. Every road through a handler ends the event exactly once: cleaned
// up, delayed, or let go with its row kept so that it is applied again in this run.
#include "EventsAndMessages/ClassTypeIDs.h"
#include "EventsAndMessages/QVEvents.h"
#include "dbapi/SyncVersionOnDisk.h"
#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSyncBookkeeping.h"
#include "synchronizer/CSyncDelays.h"
#include "synchronizer/CSyncDelete.h"
#include "synchronizer/CSyncFrame.h"
#include "synchronizer/CSyncParking.h"
#include "synchronizer/SyncHandlerSupport.h"

#include "EventsAndMessages/CEventFileDeleted.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventFolderDeleted.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBExceptions.h"
#include "dbapi/CDBFileEntry.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "fsapi/CFSOperations.h"
#include "misc/CPathOperations.h"
#include "synchronizer/CSynchronizer.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"

#include <QDir>
#include <QFileInfo>

#include <future>

namespace {

using SyncHandler::found;

using namespace SyncVersionOnDisk;

// The end of a deletion whose body threw, called from its catch-all: the database's refusal of
// the event as it stands (its file or folder not where it says) drops it; a lock conflict tries it
// again in place, before the events behind it; the connection, a transaction or anything else lets
// it go with its row kept, so that it is applied again in this run, where an item already gone
// from disk only changes the database. A scan follows a disk step already made, and every retry
// when `scanOnRetry` (none in place: the retry itself sets right what the failure left).
bool endThrownDeletion(CFSJobSynchronizer *worker, const char *function, AEvent *event, quint32 spaceID,
    const QString &globalSpaceID, QString &rootPath, bool diskChanged, bool scanOnRetry)
{
    const SyncHandler::EThrown thrown = SyncHandler::thrownNow(function, spaceID);
    CSyncBookkeeping &bookkeeping = worker->context().bookkeeping();
    if (thrown != SyncHandler::EThrown::eRefused) {
        bookkeeping.keepRowAfterFailure(event, thrown, diskChanged || scanOnRetry ? &rootPath : nullptr);
        return false;
    }
    if (diskChanged)
        bookkeeping.generateScanJob(spaceID, globalSpaceID.toLatin1(), rootPath, rootPath, true);
    bookkeeping.cleanUpEventIn(event, true, true);
    return false;
}

// Whether a live entry below the folder `contentPath` holds an own change not yet read back (its
// name-confirmed counter above zero). Plain reads: no transaction is open here.
bool holdsPendingOwnChange(CDBFileSystemAPI *db, quint32 spaceID, const QString &contentPath)
{
    QList<unsigned int> ids;
    if (!db->getExistingDirContentIDs(spaceID, contentPath, ids, false))
        return false;
    for (const unsigned int id : qAsConst(ids)) {
        unsigned int pending = 0;
        if (!db->isNameConfirmed(spaceID, id, pending))
            return true;
    }
    return false;
}

} // namespace

CSyncDelete::CSyncDelete(CSyncContext &context)
    : ASyncPart(context)
{
}

bool CSyncDelete::apply(AEvent *event, bool gui)
{
    using SyncHandler::routeTyped;
    // Through the worker's handlers, the interface its callers and tests use.
    CFSJobSynchronizer &w = worker();
    switch (event->getClassTypeID()) {
    case C_EVENTTYPE_FILE_DELETED:
        return routeTyped<CEventFileDeleted>(event, [&](CEventFileDeleted *typed) {
            if (gui)
                w.processGuiDeleteFileEvent(typed);
            else
                w.processDeleteFileEvent(typed);
        });
    case C_EVENTTYPE_FILE_UNDELETED:
        return routeTyped<CEventFileUndeleted>(event, [&](CEventFileUndeleted *typed) {
            if (gui)
                w.processGuiUndeleteFileEvent(typed);
            else
                w.processUndeleteFileEvent(typed);
        });
    case C_EVENTTYPE_FOLDER_DELETED:
        return routeTyped<CEventFolderDeleted>(event, [&](CEventFolderDeleted *typed) {
            if (gui)
                w.processGuiDeleteDirectoryEvent(typed);
            else
                w.processDeleteDirectoryEvent(typed);
        });
    case C_EVENTTYPE_FILE_DELETED_FINALLY:
        return routeTyped<CEventFileDeletedFinally>(event, [&](CEventFileDeletedFinally *typed) {
            if (gui)
                w.processGuiDeleteFileFinallyEvent(typed);
            else
                w.processDeleteFileFinallyEvent(typed);
        });
    case C_EVENTTYPE_FILE_RECOVERED_FROM_TRASH:
        return routeTyped<CEventFileRecoveredFromTrash>(event, [&](CEventFileRecoveredFromTrash *typed) {
            if (gui)
                w.processGuiRecoverFileFromTrashEvent(typed);
            else
                w.processRecoverFileFromTrashEvent(typed);
        });
    case C_EVENTTYPE_FILE_DELETED_LOCALLY:
        return routeTyped<CEventFileDeletedLocally>(
            event, [&](CEventFileDeletedLocally *typed) { w.processPurgeFile(typed); });
    default:
        return false;
    }
}

bool CSyncDelete::processDeleteFileEvent(CEventFileDeleted *event)
{
    QV_LOG_DEBUG << "processing CEventDeleteFile ...";
    if (!event) {
        QV_LOG_DEBUG << "finished CEventDeleteFile ...";
        return false;
    }

    const quint32 spaceID = event->getSpaceID();
    const QString globalSpaceID = event->getGlobalSpaceID();
    const QString globalID = event->getGlobalID();
    // Only this program's own actions take the GUI branch, whatever creator type an event carries.
    const bool gui = context().isOwnGuiEvent(event);

    CEventFileInfo *info = event->getFileInfo();
    QString rootPath;
    bool fat = false;
    if (!enterDeletion(event, __FUNCTION__, {globalID}, rootPath, fat))
        return false;

    QString rowPath;
    QString rowName;
    QString target;
    bool diskChanged = false;
    try {
        QV_LOG_DEBUG << "SpaceID:" << spaceID << "GlobalFileID:" << globalID;
        QV_LOG_DEBUG << "Path:" << info->getFilePath() << "Name:" << info->getFileName();

        CDBFileSystemAPI *db = dataBase();
        unsigned int fileID = 0;
        bool isDirectory = false;
        bool isDeleted = false;
        unsigned int currentVersionID = 0;
        unsigned int inFolderID = 0;
        if (!found([&]() {
                return db->globalFileIDExistsEx(spaceID, globalID.toLatin1(), fileID, isDirectory, isDeleted,
                    rowPath, rowName, currentVersionID, inFolderID, false);
            })) {
            // The entry's own event has not been applied yet: the change waits for it.
            if (delays().waitForEarlier(event, globalID.toLatin1(), info->getFilePath(), info->getFileName()))
                return false;
            QV_LOG_WARNING << "no file information found in db -> SKIP!!";
            bookkeeping().cleanUpEventIn(event, true, true);
            return false;
        }
        if (isDirectory) {
            QV_LOG_WARNING << "file is directory?";
            bookkeeping().cleanUpEventIn(event, true, true);
            return false;
        }
        info->setFilePath(rowPath);
        info->setFileName(rowName);
        if (isDeleted) {
            return endDeletionAlreadyTrashed(event, __FUNCTION__, "file", globalID, fileID, gui);
        }
        // Restored here after this device trashed it: the restoring is the newer state.
        if (frame().isOutrunOwnReadBack(event, spaceID, fileID)) {
            frame().confirmOwnReadBack(event, spaceID, fileID, rowPath + rowName, false);
            return true;
        }

        QString absoluteParentPath;
        CSyncFrame::EDiskParent place = CSyncFrame::eDiskParentOutside;
        if (!placeDeletion(event, __FUNCTION__, rootPath, rowPath, absoluteParentPath, place))
            return false;

        // Without a version in the folder only an empty placeholder can be ours. A name too long
        // for its placeholder has nothing of ours on disk: a file under the real name is the user's.
        const bool inFolder = inFolderID != 0;
        const bool placeholderTooLong = !inFolder
            && CPathOperations::isPathTooLong(rootPath, rowPath, CSyncFrame::placeholderName(rowName), false);
        target = absoluteParentPath + (inFolder ? rowName : CSyncFrame::placeholderName(rowName));
        if (!inFolder)
            QV_LOG_WARNING << "no version in FS information found in DB" << target;

        if (place == CSyncFrame::eDiskParentMissing) {
            // Nothing of the file can stand on disk: the deletion is true there already. The
            // scanner brings the missing folder into the database.
            QV_LOG_WARNING << "parent path does not exist in fs" << absoluteParentPath;
            bookkeeping().generateScanJob(spaceID, globalSpaceID.toLatin1(), rootPath, rootPath, true);
        } else if (placeholderTooLong) {
            QV_LOG_WARNING << "no placeholder can stand for the file, nothing removed:"
                           << absoluteParentPath + rowName;
        } else if (!CSyncFrame::isWholePathTooLong(target)) {
            CSyncParking::SParkedItem item;
            item.kind = inFolder ? CSyncParking::eParkedVersion : CSyncParking::eParkedPlaceholder;
            item.fileID = fileID;
            switch (parking().removeFromDisk(spaceID, rootPath, target, globalID, fat, item)) {
            case CSyncParking::eRemovalNothing:
                break;
            case CSyncParking::eRemovalDone:
                diskChanged = true;
                break;
            case CSyncParking::eRemovalForeign:
            case CSyncParking::eRemovalKept:
            case CSyncParking::eRemovalKeptParked:
                // The user's: it stays, and a scan records it as such.
                bookkeeping().generateScanJob(
                    spaceID, globalSpaceID.toLatin1(), rootPath, absoluteParentPath, false);
                break;
            case CSyncParking::eRemovalRefused:
                // It could not even be parked (its safe place taken, a mount point in the way):
                // tried again without holding up the space's other events.
                QV_LOG_WARNING << "could not delete file in fs!" << target;
                bookkeeping().generateScanJob(spaceID, globalSpaceID.toLatin1(), rootPath, rootPath, true);
                bookkeeping().releaseEventKeepRow(event);
                return false;
            }
        }

        if (!reportTrashedDeletion(
                event, __FUNCTION__, db->trashFile(event), rootPath, target, rowPath, fileID, gui))
            return false;
    } catch (...) {
        return endThrownDeletion(
            &worker(), __FUNCTION__, event, spaceID, globalSpaceID, rootPath, diskChanged, false);
    }

    // The GUI road keeps the event to record it as an outgoing one.
    bookkeeping().cleanUpEventIn(event, true, !gui);
    QV_LOG_DEBUG << "finished CEventDeleteFile ...";
    return true;
}

bool CSyncDelete::processDeleteDirectoryEvent(CEventFolderDeleted *event)
{
    QV_LOG_DEBUG << "processing CEventDeleteDirectory ...";
    if (!event) {
        QV_LOG_DEBUG << "finished CEventFolderDeleted ...";
        return false;
    }

    const quint32 spaceID = event->getSpaceID();
    const QString globalSpaceID = event->getGlobalSpaceID();
    const QString globalID = event->getGlobalID();
    const bool gui = context().isOwnGuiEvent(event);

    CEventFileInfo *info = event->getFileInfo();
    // The listed ids name rows too: each is checked like the folder's own.
    QStringList ids {globalID};
    ids.append(event->getGlobalFileIDs());
    QString rootPath;
    bool fat = false;
    if (!enterDeletion(event, __FUNCTION__, ids, rootPath, fat))
        return false;

    QString rowPath;
    QString target;
    bool diskChanged = false;
    try {
        // The removal works on the item: a throw waits for the removal, then lets the item go.
        CSyncParking::SParkedItem item;
        std::future<CSyncParking::ERemoval> removal;
        QV_LOG_DEBUG << "SpaceID:" << spaceID << "GlobalFileID:" << globalID;
        QV_LOG_DEBUG << "Path:" << info->getFilePath() << "Name:" << info->getFileName();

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
        const QString rowName = row.getName();
        if (!row.isDirectory()) {
            QV_LOG_WARNING << "directory is file?";
            bookkeeping().cleanUpEventIn(event, true, true);
            return false;
        }
        if (row.isDeleted()) {
            return endDeletionAlreadyTrashed(event, __FUNCTION__, "folder", globalID, row.getID(), gui);
        }
        // Restored here after this device trashed it, by an own restore of a file in it (which
        // brings the folder back too): the restoring is the newer state.
        if (frame().isOutrunOwnReadBack(event, spaceID, row.getID())
            || (!gui && CSyncFrame::isOwnDeviceEvent(event->getGlobalCreatorID())
                && holdsPendingOwnChange(
                    db, spaceID, CPathOperations::concatPath(rowPath, rowName, QString(), false, true)))) {
            frame().confirmOwnReadBack(event, spaceID, row.getID(), rowPath + rowName, false);
            return true;
        }

        info->setFilePath(rowPath);
        info->setFileName(rowName);
        QString absoluteParentPath;
        CSyncFrame::EDiskParent place = CSyncFrame::eDiskParentOutside;
        if (!placeDeletion(event, __FUNCTION__, rootPath, rowPath, absoluteParentPath, place))
            return false;
        target = absoluteParentPath + rowName;

        if (place == CSyncFrame::eDiskParentMissing) {
            // Nothing of the folder can stand on disk: the deletion is true there already.
            QV_LOG_WARNING << "parent path does not exist in fs" << absoluteParentPath;
            bookkeeping().generateScanJob(spaceID, globalSpaceID.toLatin1(), rootPath, rootPath, true);
        } else if (row.getCurrentVersionInFSID() != 0 && !CSyncFrame::isWholePathTooLong(target)) {
            // Parked first, compared second: what is ours leaves, what is the user's (unknown,
            // changed, hidden by the filter, saved meanwhile) stays in the folder at its place.
            item.kind = CSyncParking::eParkedFolder;
            item.folderContentPath = CPathOperations::concatPath(rowPath, rowName, QString(), false, true);
            switch (parking().parkItem(spaceID, rootPath, target, globalID, item)) {
            case CSyncParking::eParkNothing:
                break;
            case CSyncParking::eParkDone:
                diskChanged = true;
                parking().compareParked(spaceID, fat, item);
                // The folder left the space with its park: what is ours leaves the exchange folder
                // while the database step runs, the disk's time beside the server's.
                removal = std::async(
                    std::launch::async, [this, &item]() { return parking().finishParked(item); });
                break;
            case CSyncParking::eParkForeign:
                // Something else stands where the folder was: the user's, and it stays.
                QV_LOG_WARNING << "another entry stands where the folder was, kept:" << target;
                bookkeeping().generateScanJob(
                    spaceID, globalSpaceID.toLatin1(), rootPath, absoluteParentPath, false);
                break;
            case CSyncParking::eParkRefused:
                // It could not even be parked (its safe place taken, a mount point in the way):
                // tried again without holding up the space's other events.
                QV_LOG_WARNING << "could not delete directory in fs!" << target;
                if (gui) {
                    emit worker().refreshDBPathInfo(spaceID, rowPath);
                    bookkeeping().cleanUpEventIn(event, true, true);
                } else {
                    bookkeeping().generateScanJob(
                        spaceID, globalSpaceID.toLatin1(), rootPath, rootPath, true);
                    bookkeeping().releaseEventKeepRow(event);
                }
                return false;
            }
        }

        // The database takes the listed rows only while they lie below this folder. A failure
        // scans the whole space, what the removal kept included.
        if (!reportTrashedDeletion(
                event, __FUNCTION__, db->trashDirectory(event), rootPath, target, rowPath, row.getID(), gui))
            return false;
        if (removal.valid()) {
            CSyncParking::ERemoval removed = removal.get();
            // Its place was taken meanwhile (a save made the folder anew): what was kept goes into
            // the folder standing there now.
            if (removed == CSyncParking::eRemovalKeptParked
                && parking().putKeptBackInPlace(spaceID, rootPath, item))
                removed = CSyncParking::eRemovalKept;
            if (removed == CSyncParking::eRemovalKept || removed == CSyncParking::eRemovalKeptParked) {
                QV_LOG_WARNING << "folder holds local changes, kept:" << target;
                bookkeeping().generateScanJob(
                    spaceID, globalSpaceID.toLatin1(), rootPath, absoluteParentPath, false);
            }
        }
    } catch (...) {
        return endThrownDeletion(
            &worker(), __FUNCTION__, event, spaceID, globalSpaceID, rootPath, diskChanged, true);
    }

    bookkeeping().cleanUpEventIn(event, true, !gui);
    QV_LOG_DEBUG << "finished CEventFolderDeleted ...";
    return true;
}

bool CSyncDelete::endDeletionAlreadyTrashed(
    AEvent *event, const char *function, const char *item, const QString &globalID, quint32 fileID, bool gui)
{
    if (!gui && CSyncFrame::isOwnDeviceEvent(event->getGlobalCreatorID()))
        frame().lowerNameConfirmed(event->getSpaceID(), fileID, event->getEventTimeStamp(), globalID);
    if (gui) {
        // An own deletion applied before its outgoing row could be written: recorded now.
        QV_LOG_IN(function, QtWarningMsg)
            << (QByteArray(item) + " already in the trash, recording the deletion:").constData() << globalID;
        bookkeeping().cleanUpEventIn(event, true, false);
        return true;
    }
    frame().emitHistoryCopy(event);
    bookkeeping().cleanUpEventIn(event, true, true);
    return true;
}

bool CSyncDelete::reportTrashedDeletion(CEventsFile *event, const char *function, bool trashed,
    QString &rootPath, const QString &target, const QString &rowPath, quint32 fileID, bool gui)
{
    const quint32 spaceID = event->getSpaceID();
    if (!trashed) {
        QV_LOG_IN(function, QtCriticalMsg) << "could not set file trashed in db!" << target;
        bookkeeping().generateScanJob(
            spaceID, event->getGlobalSpaceID().toLatin1(), rootPath, rootPath, true);
        bookkeeping().cleanUpEventIn(event, true, true);
        return false;
    }
    // An own trashing counts like an own rename until it is read back (see isOutrunOwnReadBack).
    if (gui) {
        if (!dataBase()->recordOwnChange(spaceID, fileID, event->getEventTimeStamp()))
            QV_LOG_IN(function, QtCriticalMsg)
                << "error incrementing NameConfirmed counter..." << fileID << target;
    } else if (CSyncFrame::isOwnDeviceEvent(event->getGlobalCreatorID())) {
        frame().lowerNameConfirmed(spaceID, fileID, event->getEventTimeStamp(), target);
    }
    if (!gui) {
        frame().emitHistoryCopy(event);
        int trashedFiles = 0;
        unsigned long long trashedSize = 0;
        if (dataBase()->getSpaceSummaryDeleted(spaceID, trashedFiles, trashedSize))
            emit worker().refreshTrash(spaceID, trashedFiles, quint64(trashedSize));
        emit worker().refreshDBPathInfo(spaceID, rowPath);
    }
    return true;
}

bool CSyncDelete::enterDeletion(
    CEventsFile *event, const char *function, const QStringList &globalIDs, QString &rootPath, bool &fat)
{
    CEventFileInfo *info = frame().eventFileInfo(event, function);
    if (!info)
        return false;
    return frame().enterFrame(
        event, function, globalIDs, {{info->getFilePath(), info->getFileName()}}, rootPath, nullptr, &fat);
}

bool CSyncDelete::placeDeletion(CEventsFile *event, const char *function, const QString &rootPath,
    const QString &rowPath, QString &absoluteParentPath, CSyncFrame::EDiskParent &place)
{
    QString parentPath;
    QString parentName;
    quint32 parentID = 0;
    if (!frame().rewriteParentFromRow(event, rowPath, false, parentPath, parentName, parentID)) {
        bookkeeping().cleanUpEventIn(event, true, true);
        return false;
    }

    absoluteParentPath = CPathOperations::makeAbsolutePath(rootPath, rowPath, false);
    QV_LOG_IN(function, QtDebugMsg) << "absoluteParentPathAndName:" << absoluteParentPath;

    place = CSyncFrame::diskParentPlace(rootPath, absoluteParentPath);
    if (place == CSyncFrame::eDiskParentOutside) {
        QV_LOG_IN(function, QtWarningMsg)
            << "refused event whose folder lies outside the space:" << absoluteParentPath;
        bookkeeping().cleanUpEventIn(event, true, true);
        return false;
    }
    return true;
}
