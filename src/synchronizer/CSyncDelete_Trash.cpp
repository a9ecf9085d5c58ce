#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSyncBookkeeping.h"
#include "synchronizer/CSyncDelays.h"
#include "synchronizer/CSyncDelete.h"
#include "synchronizer/CSyncExchange.h"
#include "synchronizer/CSyncForcedFolders.h"
#include "synchronizer/CSyncFrame.h"
#include "synchronizer/CSyncOptions.h"
#include "synchronizer/CSyncOwnEvents.h"
#include "synchronizer/CSyncParking.h"
#include "synchronizer/CSyncRewrites.h"
#include "synchronizer/SyncHandlerSupport.h"

// The trash of a space seen from the synchroniser: a file taken out of the trash into a folder
// (undelete), a file restored with the trashed folders above it (recovery), and a file deleted for
// good with its versions and their blobs.
//
// Every road ends its event exactly once: cleaned up (the row goes), delayed, or let go with its
// row kept so that it is applied again in this run. Steps on disk come before the database step
// and are undone when that step fails: a file taken out of the folder is parked in the exchange-out
// folder under its global id until the database agrees, a placeholder or content written for the
// event is removed again while it is still as it was written. A file changed here since its version
// was written is never deleted.

#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/QVEvents.h"
#include "archiveManager/CArchiveManager.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBExceptions.h"
#include "dbapi/CDBFileEntry.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "dbapi/CDBVersionEntry.h"
#include "dbapi/SyncVersionOnDisk.h"
#include "fsapi/CFSOperations.h"
#include "misc/CPathOperations.h"
#include "misc/CSpacePathGuard.h"
#include "synchronizer/SyncEventInFlags.h"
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

using SyncHandler::exchangeOutFolder;
using SyncVersionOnDisk::sameWrittenState;
using SyncVersionOnDisk::SFileStamp;
using SyncVersionOnDisk::stampOf;

using SyncEventIn::idText;

using SyncHandler::cUnknownException;
const char *const cFinallyDeletedBlobSuffix = "_finallyDeleted";
// Error codes handed to a delay: the file's folder is missing on disk; the file could not go.
const CBlobConverter::TConvertError cFolderMissing = static_cast<CBlobConverter::TConvertError>(12);
const CBlobConverter::TConvertError cFileNotDeleted = static_cast<CBlobConverter::TConvertError>(2);

using SyncHandler::EThrown;
using SyncHandler::guardStep;

// A read after the database step has been made: tried once more when it fails (a lost connection
// is reopened), so that a committed change is not taken for a failed one. False when both failed.
template <typename Read> bool readAfterCommit(const char *function, quint32 spaceID, bool &value, Read &&read)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (guardStep(function, spaceID, [&] { value = read(); }) == EThrown::eNothing)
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

// A placeholder is ours only while it is empty: one written to meanwhile is the user's.
bool isEmptyPlainFile(const QString &path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode)
        && status.st_size == 0;
}

QString withSeparator(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

// Whether the folder of a blob lies in the space's own archive folder once links are resolved.
bool insideSpaceArchive(const QString &blobFolder, const QString &globalSpaceID)
{
    const QString archive
        = QFileInfo(CArchiveManager::getLocalArchiveFolder(true, false)).canonicalFilePath();
    const QString folder = QFileInfo(blobFolder).canonicalFilePath();
    if (archive.isEmpty() || folder.isEmpty())
        return false;
    const QString spaceArchive = archive + QLatin1Char('/') + globalSpaceID.toUpper() + QLatin1Char('/');
    return withSeparator(folder).startsWith(spaceArchive);
}

// The ends of a trash handler's event, each marking it disposed of: cleaned up (a success of the
// user's own action stays alive for its GUI road), or let go with its row kept and a scan asked
// for, so that it is applied again in this run.
struct STrashEventEnd
{
    CFSJobSynchronizer *worker;
    AEvent *event;
    const char *function;
    quint32 spaceID;
    const QString &globalSpaceID;
    QString &root;
    bool gui;
    bool disposed = false;

    bool cleanUp(bool outcome)
    {
        disposed = true;
        worker->context().bookkeeping().cleanUpEventIn(event, true, !(outcome && gui));
        return outcome;
    }
    // After a lock conflict (`thrown`) tried again in place, before the events behind it (the
    // retry sets right what the failure left); otherwise a scan does.
    bool keepRow(EThrown thrown = EThrown::eFailed)
    {
        disposed = true;
        worker->context().bookkeeping().keepRowAfterFailure(event, thrown, &root);
        return false;
    }
    // After the guarded body threw: an event it had not ended yet has its disk steps taken back
    // and is applied again (the connection, a transaction) or dropped (the disk or the database
    // refused it).
    template <typename Undo> void afterThrow(EThrown thrown, Undo &&undo)
    {
        if (thrown == EThrown::eNothing || disposed)
            return;
        undo();
        if (passes(thrown))
            keepRow(thrown);
        else
            worker->context().bookkeeping().cleanUpEventIn(event, true, true);
    }
    // Whether what a step threw passes (the event is applied again).
    static bool passes(EThrown thrown)
    {
        return thrown == EThrown::eLockConflict || thrown == EThrown::eFailed;
    }
    // A row that is not in the trash: the event is applied as the move, rename or both it amounts
    // to, through the converted event's own handler, which ends the converted event.
    template <class TEvent>
    bool applyAsMoveOrRename(TEvent *source, bool moved, bool renamed, const char *eventName)
    {
        bool converted = false;
        bool outcome = false;
        if (moved && renamed) {
            if (CEventFileMovedAndRenamed *next
                = worker->context().rewrites().createFileMovedAndRenamedEvent(source)) {
                converted = true;
                disposed = true;
                outcome = worker->processMoveAndRenameFileEvent(next);
            } else {
                QV_LOG_IN(function, QtCriticalMsg)
                    << (QByteArray("failed to convert ") + eventName + " to CEventFileMovedAndRenamed.")
                           .constData();
            }
        } else if (moved) {
            if (CEventFileMoved *next = worker->context().rewrites().createFileMovedEvent(source)) {
                converted = true;
                disposed = true;
                outcome = worker->processMoveFileEvent(next);
            } else {
                QV_LOG_IN(function, QtCriticalMsg)
                    << (QByteArray("failed to convert ") + eventName + " to CEventFileMoved.").constData();
            }
        } else {
            if (CEventFileRenamed *next = worker->context().rewrites().createFileRenamedEvent(source)) {
                converted = true;
                disposed = true;
                outcome = worker->processRenameFileEvent(next);
            } else {
                QV_LOG_IN(function, QtCriticalMsg)
                    << (QByteArray("failed to convert ") + eventName + " to CEventFileRenamed.").constData();
            }
        }
        if (!converted)
            return cleanUp(false);
        // The row now holds the converted event, which its handler ended.
        if (!gui || !outcome)
            worker->context().bookkeeping().cleanUpEventIn(source, false, true);
        return outcome;
    }
};

// What a restore from the trash made on disk and recorded for the folder, taken back when its
// database step fails: the placeholder, the content written (parked, then removed), the record of
// that content as the version in the folder, and the folders made for it (the deepest last).
struct STrashRestoreSteps
{
    STrashRestoreSteps(CFSJobSynchronizer *worker, const char *function, quint32 spaceID,
        const QString &globalFileID, const QString &root, bool (*removeFolder)(const QString &))
        : worker(worker)
        , function(function)
        , spaceID(spaceID)
        , globalFileID(globalFileID)
        , root(root)
        , removeFolder(removeFolder)
    {
    }

    CFSJobSynchronizer *worker;
    const char *function;
    quint32 spaceID;
    const QString &globalFileID;
    const QString &root;
    // Removes a folder made for the event while it is still empty.
    bool (*removeFolder)(const QString &absolutePath);
    QString placeholderMade;
    QString contentWritten;
    // The content as the exchange left it: what of it is ours to take back.
    SFileStamp contentStamp;
    QString versionOfContent;
    quint32 fileIDOfRow = 0;
    bool inFolderRecorded = false;
    QStringList foldersMade;
    // What the record of the content threw.
    EThrown recordThrown = EThrown::eNothing;

    void undo()
    {
        if (!placeholderMade.isEmpty() && isEmptyPlainFile(placeholderMade))
            qvExceptionGuard(function, "remove placeholder", cUnknownException,
                [&] { worker->context().fileSystem()->deleteFile(placeholderMade, true); });
        placeholderMade.clear();
        // Only the content as it was written is ours: a save made into it since is the user's and
        // stays (parked first, so that a save at the last moment is seen and put back).
        if (!contentWritten.isEmpty() && isPlainFile(contentWritten)
            && !sameWrittenState(contentStamp, stampOf(contentWritten))) {
            QV_LOG_IN(function, QtWarningMsg)
                << "content written for the event was saved since, kept:" << contentWritten;
        } else if (!contentWritten.isEmpty() && isPlainFile(contentWritten)) {
            const QString parked = exchangeOutFolder(root) + globalFileID;
            // The park is our own move: told to the rule engine before it, taken back if it fails.
            const CParkingMoves::SItem written = CParkingMoves::itemAt(contentWritten);
            CSyncParking::ownMoveReport(spaceID, root, contentWritten, false, false, written);
            bool moved = false;
            qvExceptionGuard(function, "park written file", cUnknownException, [&] {
                moved = worker->context().fileSystem()->moveFile(contentWritten, parked, true, false);
            });
            if (!moved) {
                CSyncParking::ownMoveReport(spaceID, root, contentWritten, false, false, written, false);
                QV_LOG_IN(function, QtWarningMsg)
                    << "content written for the event could not be removed:" << contentWritten;
            } else {
                worker->context().parking().diskStep(CSyncParking::eDiskStepParked, contentWritten, parked);
                if (sameWrittenState(contentStamp, stampOf(parked))) {
                    qvExceptionGuard(function, "remove parked file", cUnknownException,
                        [&] { worker->context().fileSystem()->deleteFile(parked, false); });
                } else {
                    // What comes back holds the user's save: its creation is left to the rule
                    // engine, which records it as any file that comes into the folder.
                    QV_LOG_IN(function, QtWarningMsg)
                        << "content written for the event was saved since, kept:" << contentWritten;
                    bool back = false;
                    qvExceptionGuard(function, "put back saved file", cUnknownException, [&] {
                        back = worker->context().fileSystem()->moveFile(parked, contentWritten, false, false);
                    });
                    if (!back)
                        QV_LOG_IN(function, QtWarningMsg)
                            << "a saved file waits in the exchange folder:" << parked;
                }
            }
        }
        contentWritten.clear();
        contentStamp = SFileStamp();
        if (inFolderRecorded) {
            bool reset = false;
            qvExceptionGuard(function, "setCurrentVersionInFS", cUnknownException, [&] {
                reset = worker->context().dataBase()->setCurrentVersionInFS(spaceID, fileIDOfRow, 0);
            });
            if (!reset)
                QV_LOG_IN(function, QtWarningMsg)
                    << "failed to reset currentVersionInFS flag in db for file" << globalFileID;
            inFolderRecorded = false;
        }
        for (int i = foldersMade.size() - 1; i >= 0; --i)
            removeFolder(foldersMade.at(i));
        foldersMade.clear();
    }

    // The content written is recorded as the version in the folder while the row is still in the
    // trash, so that a failed database step can take it back. On failure all is taken back.
    bool recordContentInFolder()
    {
        unsigned long long fsID = 0;
        bool recorded = false;
        recordThrown = guardStep(function, spaceID, [&] {
            CDBFileSystemAPI *db = worker->context().dataBase();
            inFolderRecorded
                = db->setCurrentVersionInFS(spaceID, globalFileID.toLatin1(), versionOfContent.toLatin1());
            recorded = inFolderRecorded && worker->context().fileSystem()->getFSID(contentWritten, fsID)
                && db->setFSID(spaceID, globalFileID.toLatin1(), quint64(fsID));
        });
        if (!recorded) {
            QV_LOG_IN(function, QtWarningMsg)
                << "failed to update current version in fs entry for file" << globalFileID;
            undo();
        }
        return recorded;
    }

    // Applied: nothing of the disk steps is taken back any more.
    void keep()
    {
        foldersMade.clear();
        placeholderMade.clear();
        contentWritten.clear();
        contentStamp = SFileStamp();
        inFolderRecorded = false;
    }
};

// The disk steps of a file coming out of the trash into `targetFolder` under `targetName`, as the
// move-and-rename options give them.
struct STrashRestorePlan
{
    bool targetTooLong = false;
    bool targetPlaceholderTooLong = false;
    bool createPlaceholder = false;
    bool exchange = false;
};

// False (logged) when the options could not be read or ask for a step a restore never takes: a
// rename, a deletion or a reset on disk.
bool planRestore(CFSJobSynchronizer *worker, const char *function, quint32 spaceID, const QString &root,
    quint32 inFolderVersionID, const QString &path, const QString &name, const QString &targetFolder,
    const QString &targetName, bool targetDeleted, STrashRestorePlan &plan)
{
    bool sourceTooLong = CPathOperations::isPathTooLong(root, path, name, false);
    plan.targetTooLong = CPathOperations::isPathTooLong(root, targetFolder, targetName, false);
    const bool sourcePlaceholderTooLong
        = CPathOperations::isPathTooLong(root, path, CPathOperations::placeholderName(name), false);
    plan.targetPlaceholderTooLong = CPathOperations::isPathTooLong(
        root, targetFolder, CPathOperations::placeholderName(targetName), false);
    const int order = CPathOperations::comparePathNameLength(targetFolder + targetName, path + name);
    bool renameInFS = false;
    bool deleteInFS = false;
    bool resetInFS = false;
    bool unused = false;
    if (!worker->context().options().checkFileMoveAndRenameOptions(spaceID, inFolderVersionID, order,
            sourcePlaceholderTooLong, plan.targetPlaceholderTooLong, sourceTooLong, plan.targetTooLong, true,
            targetDeleted, renameInFS, plan.createPlaceholder, deleteInFS, plan.exchange, resetInFS, unused)
        || renameInFS || deleteInFS || resetInFS) {
        QV_LOG_IN(function, QtWarningMsg) << "failed to checkFileMoveAndRenameOptions";
        return false;
    }
    return true;
}

// Writes the content of the file's current version from the archive to `targetName` in the
// folder, without touching the database (the row is still in the trash), and records it as the
// version in the folder. False when the event was ended, all taken back: delayed for its blob, or
// its row kept when the blob was found damaged or missing and asked for again (the next delivery
// restores the file and waits for its content).
bool writeRestoredContent(STrashEventEnd &end, STrashRestoreSteps &steps, const QString &globalSpaceID,
    const QString &creatorID, const QByteArray &spaceKey, const CDBVersionEntry &version, quint32 fileID,
    const QDateTime &fileCreated, const QString &path, const QString &name, const QString &targetFolder,
    const QString &targetName, const QString &absoluteTarget)
{
    const QString globalVersionID = idText(version.getGlobalID());
    bool delay = false;
    CBlobConverter::_ConvertError_ error = CBlobConverter::eNoError;
    if (!end.worker->context().exchange().exchangeCurrentVersionInFS(end.spaceID, globalSpaceID,
            steps.globalFileID, globalVersionID, creatorID, delay, error, end.root, targetFolder, targetName,
            spaceKey, version.isCompressed(), fileCreated, version.getCreated(), QDateTime(), -1, false)) {
        QV_LOG_IN(end.function, SyncHandler::exchangeFailureLevel(delay, end.root))
            << "failed to exchange" << globalVersionID;
        steps.undo();
        if (delay) {
            end.disposed = true;
            end.worker->context().delays().delayBlobExchange(end.event, path, name, error, true);
            return false;
        }
        return end.keepRow();
    }
    steps.contentWritten = absoluteTarget + targetName;
    steps.contentStamp = stampOf(steps.contentWritten);
    steps.versionOfContent = globalVersionID;
    steps.fileIDOfRow = fileID;
    if (!steps.recordContentInFolder())
        return end.keepRow(steps.recordThrown);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Out of the trash: the road the undelete and the recovery share
// ---------------------------------------------------------------------------------------------

// `enter` logs the event's places and enters the frame; `place` reads, for a row that is not in
// the trash, whether the event moves or renames it; `restore` takes a trashed row out, handing its
// guarded database step to `finish`, which ends a failed event and, on success, keeps the disk
// steps and reports to the views; the handler's refreshes and clean-up follow.
template <class TEvent, class TEnter, class TPlace, class TRestore>
bool CSyncDelete::takeFileOutOfTrash(TEvent *event, const char *function, const char *eventName,
    const char *convertName, TEnter &&enter, TPlace &&place, TRestore &&restore)
{
    const QByteArray finished = QByteArray("finished ") + eventName + " ...";
    QV_LOG_IN(function, QtDebugMsg) << (QByteArray("processing ") + eventName + " ...").constData();
    if (!event) {
        QV_LOG_IN(function, QtDebugMsg) << finished.constData();
        return false;
    }
    const quint32 spaceID = event->getSpaceID();
    const QString globalSpaceID = event->getGlobalSpaceID();
    const QString globalFileID = event->getGlobalID();
    const QString creatorID = event->getGlobalCreatorID();
    const bool gui = context().isOwnGuiEvent(event);
    CEventFileInfo *info = event->getFileInfo();
    if (!info) {
        QV_LOG_IN(function, QtWarningMsg) << "event without file record (infoE) refused";
        bookkeeping().cleanUpEventIn(event, true, true);
        QV_LOG_IN(function, QtDebugMsg) << finished.constData();
        return false;
    }
    QV_LOG_IN(function, QtDebugMsg) << "SpaceID:" << spaceID << "GlobalFileID:" << globalFileID;

    QString root;
    QByteArray spaceKey;
    if (!enter(info, globalFileID, globalSpaceID, root, spaceKey)) {
        QV_LOG_IN(function, QtDebugMsg) << finished.constData();
        return false;
    }

    STrashEventEnd end {&worker(), event, function, spaceID, globalSpaceID, root, gui};
    // What the disk steps did, undone when the database step fails.
    STrashRestoreSteps steps(
        &worker(), function, spaceID, globalFileID, root, &CSyncFrame::removeFolderMadeForEvent);

    bool result = false;
    const EThrown thrown = guardStep(function, spaceID, [&] {
        result = [&]() -> bool {
            CDBFileSystemAPI *db = dataBase();
            CDBFileEntry row;
            if (!lockedRead(
                    db, [&] { return db->getFileEntryByGlobalID(spaceID, globalFileID.toLatin1(), row); })) {
                // The file's own event has not been applied yet: the change waits for it.
                if (delays().waitForEarlier(
                        event, globalFileID.toLatin1(), info->getFilePath(), info->getFileName())) {
                    end.disposed = true;
                    return false;
                }
                QV_LOG_WARNING << "no file information found in db -> SKIP!!";
                return end.cleanUp(false);
            }
            const QString path = row.getPath();
            const QString name = row.getName();
            const quint32 fileID = row.getID();
            bool moved = false;
            bool renamed = false;
            place(row, moved, renamed);
            if (row.isDirectory()) {
                QV_LOG_WARNING << "file is directory?";
                return end.cleanUp(false);
            }
            // Trashed, renamed or moved again here after this device restored it: that is the newer
            // state.
            if (frame().isOutrunOwnReadBack(event, spaceID, fileID)) {
                frame().confirmOwnReadBack(event, spaceID, fileID, path + name, row.isDeleted());
                return true;
            }

            if (!row.isDeleted()) {
                if (!gui)
                    frame().emitHistoryCopy(event);
                if (moved || renamed)
                    return end.applyAsMoveOrRename(event, moved, renamed, convertName);
                if (gui)
                    return end.cleanUp(db->recordOwnChange(spaceID, fileID, event->getEventTimeStamp()));
                if (CSyncFrame::isOwnDeviceEvent(creatorID))
                    frame().lowerNameConfirmed(spaceID, fileID, event->getEventTimeStamp(), path + name);
                return end.cleanUp(true);
            }

            const auto finish
                = [&](bool stepDone, EThrown dbThrown, const char *failText, const QString &failedPath,
                      bool content, bool archived, const QString &targetName) -> bool {
                if (!stepDone) {
                    QV_LOG(SyncHandler::stepFailureLevel(dbThrown)) << failText << failedPath;
                    steps.undo();
                    if (STrashEventEnd::passes(dbThrown))
                        return end.keepRow(dbThrown);
                    bookkeeping().generateScanJob(spaceID, globalSpaceID.toLatin1(), root, root, true);
                    return end.cleanUp(false);
                }
                steps.keep();
                if (content && !archived)
                    delays().startReDownloadBlob(spaceID, fileID, targetName);
                if (!gui) {
                    frame().emitHistoryCopy(event);
                    ownEvents().reportTrashSummary(__FUNCTION__, spaceID);
                }
                return true;
            };
            return restore(end, steps, db, row, root, spaceKey, finish);
        }();
    });

    if (thrown != EThrown::eNothing)
        result = false;
    end.afterThrow(thrown, [&] { steps.undo(); });
    QV_LOG_IN(function, QtDebugMsg) << finished.constData();
    return result;
}

// ---------------------------------------------------------------------------------------------
// Undelete
// ---------------------------------------------------------------------------------------------

bool CSyncDelete::processUndeleteFileEvent(CEventFileUndeleted *event)
{
    const char *const function = __FUNCTION__;
    const QString targetParentGlobalID = event ? event->getTargetParentGlobalID() : QString();
    const auto enter = [&](CEventFileInfo *info, const QString &globalFileID, const QString &globalSpaceID,
                           QString &root, QByteArray &spaceKey) {
        QV_LOG_IN(function, QtDebugMsg)
            << "Path:" << info->getFilePath() << "Name:" << info->getFileName()
            << "NewPath:" << event->getNewPath() << "NewName:" << event->getNewName();
        return frame().enterFrame(event, function, {globalFileID, globalSpaceID, targetParentGlobalID},
            {{info->getFilePath(), info->getFileName()}, {event->getNewPath(), event->getNewName()}}, root,
            &spaceKey);
    };
    const auto place = [&](const CDBFileEntry &row, bool &moved, bool &renamed) {
        const QString newName = event->getNewName().isEmpty() ? row.getName() : event->getNewName();
        moved = event->getNewPath() != row.getPath();
        renamed = newName != row.getName();
    };
    const auto restore
        = [&](STrashEventEnd &end, STrashRestoreSteps &steps, CDBFileSystemAPI *db, const CDBFileEntry &row,
              QString &root, const QByteArray &spaceKey, const auto &finish) -> bool {
        const quint32 spaceID = event->getSpaceID();
        const QString globalSpaceID = event->getGlobalSpaceID();
        const QString globalFileID = event->getGlobalID();
        const QString creatorID = event->getGlobalCreatorID();
        const bool gui = end.gui;
        CEventFileInfo *info = event->getFileInfo();
        const QString path = row.getPath();
        const QString name = row.getName();
        const QDateTime created = row.getCreated();
        const quint32 fileID = row.getID();
        const QString newName = event->getNewName().isEmpty() ? name : event->getNewName();

        CDBVersionEntry version;
        if (!lockedRead(db,
                [&] { return db->getVersionEntryByLocalID(spaceID, row.getCurrentVersionID(), version); })) {
            QV_LOG_CRITICAL << "no version information found" << globalFileID;
            return end.cleanUp(false);
        }
        const QString globalVersionID = idText(version.getGlobalID());
        if (version.isDeleted()) {
            QV_LOG_WARNING << "Version is deleted!" << globalVersionID;
            return end.cleanUp(false);
        }

        unsigned int parentID = 0;
        bool parentIsDirectory = false;
        bool parentDeleted = false;
        QString parentPath;
        QString parentName;
        if (!db->globalFileIDExistsEx(spaceID, targetParentGlobalID.toLatin1(), parentID, parentIsDirectory,
                parentDeleted, parentPath, parentName, false)) {
            // The target folder's own event has not been applied yet: the file waits for it.
            if (delays().waitForFolder(
                    event, targetParentGlobalID.toLatin1(), info->getFilePath(), info->getFileName())) {
                end.disposed = true;
                return false;
            }
            QV_LOG_WARNING << "target folder not known:" << targetParentGlobalID;
            return end.cleanUp(false);
        }
        if (!parentIsDirectory) {
            QV_LOG_WARNING << "directory is file?";
            return end.cleanUp(false);
        }

        const QString targetFolder
            = CPathOperations::concatPath(parentPath, parentName, QString(), false, true);
        const QString absoluteSource = CPathOperations::makeAbsolutePath(root, path, false);
        const QString absoluteTarget = CPathOperations::makeAbsolutePath(root, targetFolder, false);
        QV_LOG_DEBUG << "absoluteSourcePath:" << absoluteSource;
        QV_LOG_DEBUG << "absoluteTargetPath:" << absoluteTarget;

        QString targetName = newName;
        bool clash = false;
        if (!options().checkAndHandleNameClash(
                spaceID, root, idText(row.getCreatorID()), created, targetFolder, targetName, clash, gui)) {
            QV_LOG_WARNING << "error handling name clash ..." << targetFolder << name;
            return end.cleanUp(false);
        }
        if (clash)
            QV_LOG_DEBUG << "found and handled name clash ..." << targetFolder << name;

        info->setFileName(name);
        info->setFilePath(path);
        info->setFileTimeStamp(created);
        event->setNewPath(targetFolder);
        event->setTargetLocalParentID(parentID);
        event->setNewName(targetName);

        STrashRestorePlan plan;
        if (!planRestore(&worker(), __FUNCTION__, spaceID, root, row.getCurrentVersionInFSID(), path, name,
                targetFolder, targetName, parentDeleted, plan))
            return end.keepRow();
        const bool targetTooLong = plan.targetTooLong;
        const bool targetPlaceholderTooLong = plan.targetPlaceholderTooLong;
        const bool createPlaceholder = plan.createPlaceholder;
        const bool exchange = plan.exchange;

        bool forced = false;
        if (!parentDeleted && !targetTooLong) {
            CSyncFrame::EDiskParent place = CSyncFrame::diskParentPlace(root, absoluteTarget);
            if (place == CSyncFrame::eDiskParentMissing) {
                QV_LOG_WARNING << "target parent path does not exist in fs";
                QV_LOG_WARNING << "try to force target parent dir in fs ..." << absoluteTarget;
                if (!forcedFolders().forceParentDirInFS(spaceID, parentID, root, absoluteTarget)) {
                    QV_LOG_WARNING << "failed to force parent dir in fs";
                    if (gui)
                        emit worker().refreshDBPathInfo(spaceID, path);
                    bookkeeping().generateScanJob(spaceID, globalSpaceID.toLatin1(), root, root, true);
                    return end.cleanUp(false);
                }
                forced = true;
                place = CSyncFrame::diskParentPlace(root, absoluteTarget);
            }
            if (place != CSyncFrame::eDiskParentInside) {
                QV_LOG_WARNING << "refused event whose target folder lies outside the space:"
                               << absoluteTarget;
                return end.cleanUp(false);
            }
        }

        const QString targetPlaceholder = absoluteTarget + CSyncFrame::placeholderName(targetName);
        if (createPlaceholder && !targetPlaceholderTooLong && !parentDeleted
            && !existsNoFollow(targetPlaceholder)) {
            QDateTime fileCreated;
            QDateTime modified;
            if (!db->getTimeStampsForFile(
                    spaceID, fileID, row.getCurrentVersionID(), fileCreated, modified)) {
                QV_LOG_CRITICAL << "failed to get timestamps for file ..." << targetPlaceholder;
                fileCreated = created;
                modified = created;
            }
            bool made = false;
            if (!frame().createPlaceholderFile(root, targetFolder, targetName, fileCreated, modified, &made))
                return end.cleanUp(false);
            if (made)
                steps.placeholderMade = targetPlaceholder;
        }

        const bool content = exchange && !targetTooLong && !parentDeleted;
        if (content && version.isArchived()
            && !writeRestoredContent(end, steps, globalSpaceID, creatorID, spaceKey, version, fileID, created,
                path, name, targetFolder, targetName, absoluteTarget))
            return false;

        bool untrashed = false;
        const EThrown dbThrown
            = guardStep(__FUNCTION__, spaceID, [&] { untrashed = db->untrashFile(event); });
        if (!finish(untrashed, dbThrown, "failed to untrash file in db", absoluteSource + name, content,
                version.isArchived(), targetName))
            return false;
        if (!gui) {
            if (forced)
                emit worker().refreshDBPathInfo(
                    spaceID, CPathOperations::parentPath(targetFolder, false, true));
            emit worker().refreshDBPathInfo(spaceID, targetFolder);
        }
        return end.cleanUp(true);
    };
    return takeFileOutOfTrash(
        event, function, "CEventFileUndeleted", "CEventUndeleteFile", enter, place, restore);
}

// ---------------------------------------------------------------------------------------------
// Recovery from the trash
// ---------------------------------------------------------------------------------------------

bool CSyncDelete::processRecoverFileFromTrashEvent(CEventFileRecoveredFromTrash *event)
{
    const char *const function = __FUNCTION__;
    // The nearest folder first, the top-most last.
    const QStringList parents = event ? event->getTargetParentGlobalIDs() : QStringList();
    const auto enter = [&](CEventFileInfo *info, const QString &globalFileID, const QString &globalSpaceID,
                           QString &root, QByteArray &spaceKey) {
        QV_LOG_IN(function, QtDebugMsg) << "Path:" << info->getFilePath() << "Name:" << info->getFileName();
        return frame().enterFrame(event, function, QStringList {globalFileID, globalSpaceID} + parents,
            {{info->getFilePath(), info->getFileName()}}, root, &spaceKey);
    };
    const auto place = [&](const CDBFileEntry &row, bool &moved, bool &renamed) {
        event->setLocalID(row.getID());
        moved = event->getFileInfo()->getFilePath() != row.getPath();
        renamed = event->getFileInfo()->getFileName() != row.getName();
    };
    const auto restore
        = [&](STrashEventEnd &end, STrashRestoreSteps &steps, CDBFileSystemAPI *db, const CDBFileEntry &row,
              QString &root, const QByteArray &spaceKey, const auto &finish) -> bool {
        const quint32 spaceID = event->getSpaceID();
        const QString globalSpaceID = event->getGlobalSpaceID();
        const QString globalFileID = event->getGlobalID();
        const QString creatorID = event->getGlobalCreatorID();
        const bool gui = end.gui;
        CEventFileInfo *info = event->getFileInfo();
        const QString path = row.getPath();
        const QString name = row.getName();
        const QDateTime created = row.getCreated();
        const quint32 fileID = row.getID();
        QV_LOG_DEBUG << "parents:" << parents;
        // The folders are read from the top down, and each must lie directly in the one before:
        // a list naming folders elsewhere in the space cannot take them out of the trash. All
        // are checked before anything is made on disk.
        QList<CDBFileEntry> folders;
        QString expectedPath;
        for (int i = parents.size() - 1; i >= 0; --i) {
            const QString parentGlobalID = parents.at(i);
            CDBFileEntry parent;
            if (!lockedRead(db,
                    [&] { return db->getFileEntryByGlobalID(spaceID, parentGlobalID.toLatin1(), parent); })) {
                // A folder whose own event has not been applied yet: the file waits for the folder
                // that holds it, which comes after those above it. A listed folder known here that
                // would lie in one not known cannot lie in it: those folders are no chain.
                for (int j = i - 1; j >= 0; --j) {
                    CDBFileEntry nearer;
                    if (lockedRead(db, [&] {
                            return db->getFileEntryByGlobalID(spaceID, parents.at(j).toLatin1(), nearer);
                        })) {
                        QV_LOG_WARNING
                            << "refused event whose folders do not lie one in the other:" << parents.at(j)
                            << "in" << parentGlobalID;
                        return end.cleanUp(false);
                    }
                }
                if (delays().waitForFolder(
                        event, parents.first().toLatin1(), info->getFilePath(), info->getFileName())) {
                    end.disposed = true;
                    return false;
                }
                QV_LOG_WARNING << "folder of the recovered file not known:" << parentGlobalID;
                return end.cleanUp(false);
            }
            if (!parent.isDirectory()) {
                QV_LOG_WARNING << "directory is file:" << parentGlobalID << parent.getPath()
                               << parent.getName();
                return end.cleanUp(false);
            }
            if (!folders.isEmpty() && parent.getPath() != expectedPath) {
                QV_LOG_WARNING << "refused event whose folders do not lie one in the other:" << parentGlobalID
                               << parent.getPath() << parent.getName();
                return end.cleanUp(false);
            }
            expectedPath
                = CPathOperations::concatPath(parent.getPath(), parent.getName(), QString(), false, true);
            folders.append(parent);
        }

        QStringList forced;
        for (const CDBFileEntry &parent : qAsConst(folders)) {
            if (!parent.isDeleted())
                continue;
            const QString parentPath = parent.getPath();
            QString parentName = parent.getName();
            bool clash = false;
            if (!options().checkAndHandleNameClash(spaceID, root, idText(parent.getCreatorID()),
                    parent.getCreated(), parentPath, parentName, clash, gui)) {
                QV_LOG_WARNING << "error handling name clash ..." << parentPath << parentName;
                steps.undo();
                return end.cleanUp(false);
            }
            if (clash) {
                QV_LOG_DEBUG << "found and handled name clash ..." << parentPath << parentName;
                if (parentName != parent.getName()) {
                    // The folder is restored under its own name or not at all.
                    QV_LOG_WARNING << "error handling name clash ..." << parentPath << parent.getName();
                    steps.undo();
                    return end.cleanUp(false);
                }
            }
            if (CPathOperations::isPathTooLong(root, parentPath, parentName, true))
                continue;
            const QString absoluteParent = CPathOperations::makeAbsolutePath(
                root, CPathOperations::concatPath(parentPath, parentName, QString(), false, true), false);
            const bool existed = existsNoFollow(absoluteParent);
            if (!forcedFolders().forceParentDirInFS(spaceID, parent.getID(), root, absoluteParent)) {
                QV_LOG_WARNING << "failed to force parent dir in fs ..." << spaceID << parent.getID()
                               << absoluteParent;
                steps.undo();
                return end.cleanUp(false);
            }
            if (!existed)
                steps.foldersMade.append(absoluteParent);
            forced.append(idText(parent.getGlobalID()));
        }
        QV_LOG_DEBUG << "forced:" << forced;

        CDBVersionEntry version;
        if (!lockedRead(db,
                [&] { return db->getVersionEntryByLocalID(spaceID, row.getCurrentVersionID(), version); })) {
            QV_LOG_CRITICAL << "no version information found" << globalFileID;
            steps.undo();
            return end.cleanUp(false);
        }

        // Without folders the file goes back to the folder it was trashed from.
        const QString targetFolder = folders.isEmpty() ? path : expectedPath;
        const QString absoluteSource = CPathOperations::makeAbsolutePath(root, path, false);
        const QString absoluteTarget = CPathOperations::makeAbsolutePath(root, targetFolder, false);
        QV_LOG_DEBUG << "absoluteSourcePath:" << absoluteSource;
        QV_LOG_DEBUG << "absoluteTargetPath:" << absoluteTarget;

        QString targetName = info->getFileName().isEmpty() ? name : info->getFileName();
        bool clash = false;
        if (!options().checkAndHandleNameClash(
                spaceID, root, idText(row.getCreatorID()), created, targetFolder, targetName, clash, gui)) {
            QV_LOG_WARNING << "error handling name clash ..." << targetFolder << targetName;
            steps.undo();
            return end.cleanUp(false);
        }
        if (clash)
            QV_LOG_DEBUG << "found and handled name clash ..." << targetFolder << targetName;

        info->setFileName(targetName);
        info->setFilePath(targetFolder);
        info->setFileTimeStamp(created);

        STrashRestorePlan plan;
        if (!planRestore(&worker(), __FUNCTION__, spaceID, root, row.getCurrentVersionInFSID(), path, name,
                targetFolder, targetName, false, plan)) {
            steps.undo();
            return end.keepRow();
        }
        const bool targetTooLong = plan.targetTooLong;
        const bool targetPlaceholderTooLong = plan.targetPlaceholderTooLong;
        const bool createPlaceholder = plan.createPlaceholder;
        const bool exchange = plan.exchange;

        const bool diskStep
            = (createPlaceholder && !targetPlaceholderTooLong) || (exchange && !targetTooLong);
        if (diskStep && CSyncFrame::diskParentPlace(root, absoluteTarget) != CSyncFrame::eDiskParentInside) {
            QV_LOG_WARNING << "refused event whose target folder is not inside the space:" << absoluteTarget;
            steps.undo();
            return end.cleanUp(false);
        }

        const QString targetPlaceholder = absoluteTarget + CSyncFrame::placeholderName(targetName);
        if (createPlaceholder && !targetPlaceholderTooLong && !existsNoFollow(targetPlaceholder)) {
            bool made = false;
            if (!frame().createPlaceholderFile(
                    root, targetFolder, targetName, created, version.getCreated(), &made)) {
                steps.undo();
                return end.cleanUp(false);
            }
            if (made)
                steps.placeholderMade = targetPlaceholder;
        }

        const bool content = exchange && !targetTooLong;
        if (content && version.isArchived()
            && !writeRestoredContent(end, steps, globalSpaceID, creatorID, spaceKey, version, fileID, created,
                path, name, targetFolder, targetName, absoluteTarget))
            return false;

        // The database takes the folders from the top down, the holding folder last.
        QStringList &listed = event->getTargetParentGlobalIDs();
        QStringList topDown = parents;
        std::reverse(topDown.begin(), topDown.end());
        listed = topDown;
        bool recovered = false;
        const EThrown dbThrown
            = guardStep(__FUNCTION__, spaceID, [&] { recovered = db->recoverFile(event); });
        event->getTargetParentGlobalIDs() = parents;
        if (!finish(recovered, dbThrown, "failed to recover file in db", absoluteSource + name, content,
                version.isArchived(), targetName))
            return false;
        if (!gui) {
            if (forced.isEmpty()) {
                emit worker().refreshDBPathInfo(spaceID, path);
            } else {
                QStringList paths;
                QStringList names;
                if (CPathOperations::generateScatteredPathHierarchy(path, paths, names, false, true))
                    for (const QString &p : qAsConst(paths))
                        emit worker().refreshDBPathInfo(spaceID, p);
            }
        }
        return end.cleanUp(true);
    };
    return takeFileOutOfTrash(event, function, "CEventFileRecoveredFromTrash", "CEventFileRecoveredFromTrash",
        enter, place, restore);
}

// ---------------------------------------------------------------------------------------------
// Final deletion
// ---------------------------------------------------------------------------------------------

bool CSyncDelete::processDeleteFileFinallyEvent(CEventFileDeletedFinally *event)
{
    QV_LOG_DEBUG << "processing CEventFileDeletedFinally ...";
    if (!event)
        return false;
    const quint32 spaceID = event->getSpaceID();
    const QString globalSpaceID = event->getGlobalSpaceID();
    const QString globalFileID = event->getGlobalID();
    const QStringList versionIDs = event->getGlobalVersionIDs();
    const bool gui = context().isOwnGuiEvent(event);
    CEventFileInfo *info = event->getFileInfo();
    if (!info) {
        QV_LOG_WARNING << "event without file record (infoE) refused";
        bookkeeping().cleanUpEventIn(event, true, true);
        return false;
    }
    QV_LOG_DEBUG << "SpaceID:" << spaceID << "GlobalFileID:" << globalFileID;
    QV_LOG_DEBUG << "Path:" << info->getFilePath() << "Name:" << info->getFileName();

    // The version ids become blob names in the archive.
    QString root;
    bool fat = false;
    if (!frame().enterFrame(event, __FUNCTION__, QStringList {globalFileID, globalSpaceID} + versionIDs,
            {{info->getFilePath(), info->getFileName()}}, root, nullptr, &fat))
        return false;

    STrashEventEnd end {&worker(), event, __FUNCTION__, spaceID, globalSpaceID, root, gui};

    // The file taken out of the folder waits here until the database has let it go.
    const QString parked = exchangeOutFolder(root) + globalFileID;
    QString removedFrom;
    CSyncParking::SParkedItem parkedItem;
    auto putBack = [&]() {
        if (removedFrom.isEmpty())
            return;
        qvExceptionGuard(__FUNCTION__, "put back file", cUnknownException, [&] {
            if (parking().putBackParked(parkedItem) == CSyncParking::eRemovalKeptParked)
                parking().putKeptBackInPlace(spaceID, root, parkedItem);
        });
        removedFrom.clear();
    };

    QString fileToDelete;
    bool result = false;
    const EThrown thrown = guardStep(__FUNCTION__, spaceID, [&] {
        result = [&]() -> bool {
            CDBFileSystemAPI *db = dataBase();
            unsigned int fileID = 0;
            bool isDirectory = false;
            bool inTrash = false;
            QString path;
            QString name;
            unsigned int currentVersionID = 0;
            unsigned int currentVersionInFSID = 0;
            if (!db->globalFileIDExistsEx(spaceID, globalFileID.toLatin1(), fileID, isDirectory, inTrash,
                    path, name, currentVersionID, currentVersionInFSID, false)) {
                frame().emitHistoryCopy(event);
                return end.cleanUp(false);
            }
            if (isDirectory) {
                QV_LOG_WARNING << "file is directory?";
                return end.cleanUp(false);
            }
            info->setFilePath(path);
            info->setFileName(name);

            QString folderAbsolute;
            bool localChange = false;
            if (!inTrash) {
                QString parentPath;
                QString folderName;
                quint32 folderID = 0;
                if (!frame().rewriteParentFromRow(event, path, false, parentPath, folderName, folderID))
                    return end.cleanUp(false);
                folderAbsolute = CPathOperations::makeAbsolutePath(root, path, false);
                QV_LOG_DEBUG << "absoluteParentPathAndName:" << folderAbsolute;

                const bool folderTooLong = CPathOperations::isPathTooLong(root, parentPath, folderName, true);
                if (!folderTooLong) {
                    const CSyncFrame::EDiskParent place = CSyncFrame::diskParentPlace(root, folderAbsolute);
                    if (place == CSyncFrame::eDiskParentOutside) {
                        QV_LOG_WARNING << "refused event whose folder lies outside the space:"
                                       << folderAbsolute;
                        return end.cleanUp(false);
                    }
                    if (place == CSyncFrame::eDiskParentMissing) {
                        QV_LOG_WARNING << "parent path does not exist in fs";
                        bookkeeping().generateScanJob(spaceID, globalSpaceID.toLatin1(), root, root, true);
                        if (gui) {
                            emit worker().refreshDBPathInfo(spaceID, path);
                            return end.cleanUp(false);
                        }
                        end.disposed = true;
                        delays().delayFileEvent(event, path, name, cFolderMissing, true, false);
                        return false;
                    }

                    // Without a version in the folder only an empty placeholder can be ours; a name
                    // too long for its placeholder has nothing of ours on disk (a file under the
                    // real name is the user's).
                    const bool realFile = currentVersionInFSID != 0;
                    const bool placeholderTooLong = !realFile
                        && CPathOperations::isPathTooLong(
                            root, path, CSyncFrame::placeholderName(name), false);
                    fileToDelete = folderAbsolute + (realFile ? name : CSyncFrame::placeholderName(name));
                    if (!realFile)
                        QV_LOG_WARNING << "no version in FS information found in DB" << fileToDelete;

                    if (!placeholderTooLong && existsNoFollow(parked)) {
                        if (existsNoFollow(fileToDelete)) {
                            QV_LOG_WARNING << "safe-delete path is taken, file kept:" << parked;
                            return end.cleanUp(false);
                        }
                        // An interrupted run parked the file before the database let it go.
                        QV_LOG_WARNING << "putting back a file parked by an interrupted run:" << fileToDelete;
                        const CParkingMoves::SItem keptID = CParkingMoves::itemAt(parked);
                        // Our own move, as the park that follows: told before it, taken back if it fails.
                        CSyncParking::ownMoveReport(spaceID, root, fileToDelete, false, true, keptID);
                        if (!fileSystem()->moveFile(parked, fileToDelete, false, false)) {
                            CSyncParking::ownMoveReport(
                                spaceID, root, fileToDelete, false, true, keptID, false);
                            QV_LOG_WARNING << "failed to put back parked file" << parked;
                            return end.keepRow();
                        }
                    }

                    if (!placeholderTooLong) {
                        // Parked first, compared there: a save made meanwhile is never removed.
                        parkedItem.kind
                            = realFile ? CSyncParking::eParkedVersion : CSyncParking::eParkedPlaceholder;
                        parkedItem.fileID = fileID;
                        switch (parking().parkItem(spaceID, root, fileToDelete, globalFileID, parkedItem)) {
                        case CSyncParking::eParkNothing:
                            break;
                        case CSyncParking::eParkForeign:
                            localChange = true;
                            break;
                        case CSyncParking::eParkRefused:
                            QV_LOG_WARNING << "could not delete file in fs!";
                            if (gui) {
                                emit worker().refreshDBPathInfo(spaceID, path);
                                return end.cleanUp(false);
                            }
                            end.disposed = true;
                            delays().delayFileEvent(event, path, name, cFileNotDeleted, true, false);
                            return false;
                        case CSyncParking::eParkDone:
                            parking().compareParked(spaceID, fat, parkedItem);
                            if (parkedItem.userContent) {
                                // The user's work: back at its place at once; when a save took
                                // the place meanwhile, beside it under a clash name.
                                if (parking().putBackParked(parkedItem) == CSyncParking::eRemovalKeptParked)
                                    parking().putKeptBackInPlace(spaceID, root, parkedItem);
                                localChange = true;
                            } else {
                                removedFrom = fileToDelete;
                            }
                            break;
                        }
                    } else {
                        QV_LOG_WARNING << "no placeholder can stand for the file, nothing removed:"
                                       << folderAbsolute + name;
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
            const EThrown dbThrown = guardStep(
                __FUNCTION__, spaceID, [&] { deletedInDB = db->deleteFileFinally(event, announced); });
            if (!deletedInDB) {
                QV_LOG(SyncHandler::stepFailureLevel(dbThrown)) << "could not delete file finally db!";
                putBack();
                if (STrashEventEnd::passes(dbThrown))
                    return end.keepRow(dbThrown);
                bookkeeping().generateScanJob(spaceID, globalSpaceID.toLatin1(), root, root, true);
                return end.cleanUp(false);
            }

            // Only some versions were listed: the file stays, and so does its content.
            unsigned int stillID = 0;
            bool stillDirectory = false;
            bool stillDeleted = false;
            bool stays = true;
            if (!readAfterCommit(__FUNCTION__, spaceID, stays, [&] {
                    return db->globalFileIDExists(
                        spaceID, globalFileID.toLatin1(), stillID, stillDirectory, stillDeleted, false);
                }))
                stays = true;
            if (stays) {
                if (!removedFrom.isEmpty()) {
                    putBack();
                    bookkeeping().generateScanJob(
                        spaceID, globalSpaceID.toLatin1(), root, folderAbsolute, false);
                }
            } else if (!removedFrom.isEmpty()) {
                CSyncParking::ERemoval removal = CSyncParking::eRemovalKeptParked;
                qvExceptionGuard(__FUNCTION__, "delete parked file", cUnknownException,
                    [&] { removal = parking().finishParked(parkedItem); });
                if (removal == CSyncParking::eRemovalKeptParked
                    && parking().putKeptBackInPlace(spaceID, root, parkedItem))
                    removal = CSyncParking::eRemovalKept;
                if (removal != CSyncParking::eRemovalDone) {
                    QV_LOG_WARNING << "deleted file was written to meanwhile, kept:" << parkedItem.parked;
                    localChange = true;
                }
                removedFrom.clear();
            }
            if (localChange)
                bookkeeping().generateScanJob(spaceID, globalSpaceID.toLatin1(), root, folderAbsolute, false);

            // Blobs of versions the database no longer holds; only from this space's archive.
            for (const QString &versionID : qAsConst(archivedIDs)) {
                unsigned int localVersionID = 0;
                bool versionStays = true;
                if (!readAfterCommit(__FUNCTION__, spaceID, versionStays,
                        [&] {
                            return db->globalVersionIDExists(
                                spaceID, versionID.toLatin1(), localVersionID, false);
                        })
                    || versionStays)
                    continue;
                const QString folder
                    = CArchiveManager::getPathToFileInArchive(globalSpaceID, versionID, true, false);
                if (folder.isEmpty() || !insideSpaceArchive(folder, globalSpaceID))
                    continue;
                const QString blob = folder + versionID;
                if (!isPlainFile(blob))
                    continue;
                bool deleted = false;
                qvExceptionGuard(__FUNCTION__, "delete version in archive", cUnknownException,
                    [&] { deleted = fileSystem()->deleteFile(blob, true); });
                if (!deleted) {
                    QV_LOG_WARNING << "could not delete version in archive -- renaming!" << versionID;
                    qvExceptionGuard(__FUNCTION__, "rename version in archive", cUnknownException, [&] {
                        fileSystem()->renameFile(blob, blob + QLatin1String(cFinallyDeletedBlobSuffix), true);
                    });
                }
            }

            for (const QString &id : qAsConst(announced))
                if (!id.endsWith(QLatin1Char('M')))
                    emit worker().doDeleteFileFinally(spaceID, id);
            if (!gui) {
                frame().emitHistoryCopy(event);
                emit worker().refreshDBPathInfo(spaceID, path);
            }
            return end.cleanUp(true);
        }();
    });

    if (thrown != EThrown::eNothing)
        result = false;
    end.afterThrow(thrown, [&] {
        putBack();
        if (thrown == EThrown::eDisk)
            QV_LOG_IN(end.function, QtWarningMsg) << fileToDelete;
    });
    QV_LOG_DEBUG << "finished CEventDeleteFileFinally ...";
    return result;
}
