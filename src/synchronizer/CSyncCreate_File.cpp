#include "dbapi/SyncVersionOnDisk.h"
#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSyncBookkeeping.h"
#include "synchronizer/CSyncCreate.h"
#include "synchronizer/CSyncDelays.h"
#include "synchronizer/CSyncExchange.h"
#include "synchronizer/CSyncForcedFolders.h"
#include "synchronizer/CSyncFrame.h"
#include "synchronizer/CSyncOptions.h"
#include "synchronizer/SyncEventInFlags.h"

// A file created by another member is recorded in the database and put into the space folder:
// first as its placeholder, then, when the blob of its first version is already in the archive, as
// its content. Every road through the handler ends the event exactly once: cleaned up (row
// removed), delayed, or let go with its row kept so that it is applied again. A placeholder made
// for the event whose database step then fails is removed again. A replay after a crash takes over
// what the interrupted run left: a placeholder, a recorded file without its content, or the content
// already swapped in.

#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/QVEvents.h"
#include "dbapi/CDBExceptions.h"
#include "dbapi/CDBFileEntry.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "dbapi/CDBVersionEntry.h"
#include "fsapi/CDiskFull.h"
#include "fsapi/CFSOperations.h"
#include "history/CHistoryRelay.h"
#include "misc/CPathOperations.h"
#include "misc/CSpacePathGuard.h"
#include "synchronizer/CSynchronizer.h"
#include "synchronizer/SyncHandlerSupport.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"

#include <QFile>

#include <memory>

#include <cxxabi.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const CBlobConverter::TConvertError cCreateFolderMissing = CBlobConverter::TConvertError(10);
// A file whose folder or placeholder the disk refuses now (no room, its folder gone) is applied
// once the cause has passed: it waits, and is never skipped whatever "sync/syncStopOnFailure" says.
const bool cFileWaitsWhateverTheSetting = true;
// The largest content whose file creation waits for the content's record to commit with it.
const qint64 cHeldCreationMaxBytes = 1024 * 1024;

// Whether anything stands at the path, links not followed.
bool entryOnDisk(const QString &path, struct stat *status = nullptr)
{
    struct stat own;
    struct stat *target = status ? status : &own;
    return ::lstat(QFile::encodeName(path).constData(), target) == 0;
}

// A 0-byte regular file: what a placeholder is, and all that a crash can leave of one.
bool isPlaceholderOnDisk(const QString &path)
{
    struct stat status;
    return entryOnDisk(path, &status) && S_ISREG(status.st_mode) && status.st_size == 0;
}

// Removes the placeholder made for an event, only while it still is one.
void removePlaceholderMadeForEvent(const QString &path)
{
    if (path.isEmpty() || !isPlaceholderOnDisk(path))
        return;
    if (::unlink(QFile::encodeName(path).constData()) != 0)
        QV_LOG_WARNING << "could not remove the placeholder made for the event:" << path;
    else
        QV_LOG_WARNING << "removed the placeholder made for the event:" << path;
}

} // namespace

bool CSyncCreate::processCreateFileEvent(CEventFirstFileCreated *event)
{
    QV_LOG_DEBUG << "processing CEventFirstFileCreated ...";
    if (!event) {
        QV_LOG_DEBUG << "finished CEventFirstFileCreated ...";
        return false;
    }

    const quint32 spaceID = event->getSpaceID();
    const QString globalSpaceID = event->getGlobalSpaceID();
    const QString globalFileID = event->getRelatedFileGlobalID();
    const QString globalVersionID = event->getGlobalID();
    const QString parentGlobalID = event->getParentGlobalID();
    const QString creatorID = event->getGlobalCreatorID();
    const bool archived = event->getArchived();
    // Only this program's own actions take the clash name themselves.
    const bool gui = context().isOwnGuiEvent(event);

    CEventFileInfo *info = frame().eventFileInfo(event, __FUNCTION__);
    if (!info)
        return false;
    QString path = info->getFilePath();
    QString name = info->getFileName();
    const QDateTime created = info->getFileTimeStamp();
    const QDateTime modified = info->getModifiactionTimeStamp();
    const bool compressed = info->isCompressed();
    const qint64 size = info->getFileSize();
    const QByteArray fingerprint = info->getFingerPrint();

    QString rootPath;
    QByteArray spaceKey;
    bool fat = false;
    if (!frame().enterFrame(event, __FUNCTION__,
            {globalFileID, globalVersionID, parentGlobalID, globalSpaceID}, {{path, name}}, rootPath,
            &spaceKey, &fat))
        return false;

    QString placeholder;
    bool placeholderMade = false;
    bool recorded = false;
    bool result = false;
    // Set once one of the content steps has ended the event itself.
    bool ended = false;
    // The plain case of another member's new file in the job loop: it joins the group of received
    // files, whose transaction its record goes into (see receivedGroupSize).
    bool grouped = false;
    // Set once the file's rows were created in the held transaction (see CSyncExchange::SCreatedRows).
    bool createdHeld = false;
    // The file's id once its rows went into the group with their current version left to its commit.
    unsigned int createdInGroup = 0;

    // The content steps after the file is recorded: the content is written when its blob is in the
    // archive. Something standing at the file's place is never replaced: when it is the version
    // (left by an interrupted run) it is taken over, otherwise it is the user's and a scan records
    // it. A replay also makes the placeholder that the interrupted run may not have made. False
    // when the event was ended here.
    auto placeContent = [&](const QString &filePath, const QString &fileName, bool withBlob, bool replay) {
        const QString folder = CPathOperations::makeAbsolutePath(rootPath, filePath, false);
        const QString file = folder + fileName;
        const bool tooLong = CPathOperations::isPathTooLong(rootPath, filePath, fileName, false)
            || CSyncFrame::isWholePathTooLong(file);
        if (!tooLong) {
            if (CSyncFrame::diskParentPlace(rootPath, folder) != CSyncFrame::eDiskParentInside) {
                QV_LOG_WARNING << "folder of the file not in the space folder, content not written:" << file;
                bookkeeping().generateScanJob(spaceID, globalSpaceID.toLatin1(), rootPath, rootPath, true);
                return true;
            }
            struct stat status;
            if (entryOnDisk(file, &status)) {
                if (S_ISREG(status.st_mode)
                    && SyncVersionOnDisk::isUnchangedOnDisk(file, size, modified, fingerprint, fat)) {
                    QV_LOG_WARNING << "taking over the content already on disk:" << file;
                    // A replay finds the content an interrupted exchange swapped in but did not
                    // record: its download entry is stored with the record, as the exchange's is.
                    std::unique_ptr<AEvent, IGuardedEmit::Releaser> downloaded(withBlob && replay
                            ? bookkeeping().makeDownloadFinishedEvent(
                                spaceID, globalVersionID, filePath, fileName, creatorID)
                            : nullptr);
                    unsigned long long fsID = 0;
                    const bool haveFSID = fileSystem()->getFSID(file, fsID);
                    CDBFileSystemAPI *db = dataBase();
                    QList<CHistoryItem> entries;
                    db->inTransaction([&] {
                        entries.clear();
                        if (!db->setCurrentVersionInFS(
                                spaceID, globalFileID.toLatin1(), globalVersionID.toLatin1()))
                            QV_LOG_CRITICAL << "failed to update current version in fs entry for file"
                                            << globalFileID;
                        if (!haveFSID || !db->setFSID(spaceID, globalFileID.toLatin1(), quint64(fsID)))
                            QV_LOG_WARNING << "failed to update FSID for file" << globalFileID;
                        bookkeeping().historyEntryInTransaction(downloaded.get(), entries);
                    });
                    bookkeeping().announceHistoryEntries(entries);
                    removePlaceholderMadeForEvent(CSyncFrame::placeholderPath(file));
                    return true;
                }
                QV_LOG_WARNING << "newer Version in FS found" << file;
                bookkeeping().generateScanJob(spaceID, globalSpaceID.toLatin1(), rootPath, folder, false);
                return true;
            }
            if (replay && !entryOnDisk(CSyncFrame::placeholderPath(file))
                && !frame().createPlaceholderFile(rootPath, filePath, fileName, created, modified))
                QV_LOG_WARNING << "going on without placeholder" << file;
        }
        if (!withBlob)
            return true;

        if (tooLong) {
            bookkeeping().settleHeldTransaction();
            bookkeeping().createDownloadFinishedEventAndEmitToHistory(
                spaceID, globalVersionID, filePath, fileName, creatorID);
            return true;
        }

        bool delay = false;
        CBlobConverter::_ConvertError_ error = CBlobConverter::_ConvertError_(0);
        QString root = rootPath;
        // A successful exchange ends the event: its row goes with the exchange's record, and so
        // does the download's history entry.
        std::unique_ptr<AEvent, IGuardedEmit::Releaser> downloaded(
            bookkeeping().makeDownloadFinishedEvent(spaceID, globalVersionID, filePath, fileName, creatorID));
        exchange().setNextEndsEvent(event->getEventID());
        exchange().setNextHistoryEvent(downloaded.get());
        bookkeeping().setGroupDefersRow(
            grouped && bookkeeping().isTransactionHeld() ? event->getEventID() : 0);
        if (createdHeld && bookkeeping().isTransactionHeld()) {
            CSyncExchange::SCreatedRows rows;
            rows.globalVersionID = globalVersionID;
            rows.size = size;
            rows.fingerprint = fingerprint;
            rows.groupFileID = createdInGroup;
            exchange().setNextCreatedRows(rows);
        }
        result = exchange().exchangeCurrentVersionInFS(spaceID, globalSpaceID, globalFileID, globalVersionID,
            creatorID, delay, error, root, filePath, fileName, spaceKey, compressed, created, modified,
            QDateTime(), 0, true);
        bookkeeping().setGroupDefersRow(0);
        const bool entryTaken = exchange().clearNext();
        // Ended without a record (a local edit kept): the entry goes the history's own way.
        if (result && !entryTaken)
            frame().emitHistoryCopy(downloaded.get());
        if (result)
            return true;
        QV_LOG(SyncHandler::exchangeFailureLevel(delay, root)) << "failed to exchange" << globalVersionID;
        // The file stays recorded without its content: committed before the event is delayed or let go.
        bookkeeping().settleHeldTransaction();
        ended = true;
        if (delay) {
            emit worker().refreshDBPathInfo(spaceID, filePath);
            delays().delayBlobExchange(event, filePath, fileName, error, true);
        } else {
            // The blob was found damaged or missing and is asked for again; its download writes
            // the content. The row stays for a replay.
            bookkeeping().releaseEventKeepRow(event);
        }
        return false;
    };

    try {
        QV_LOG_DEBUG << "SpaceID:" << spaceID << "GlobalFileID:" << globalFileID
                     << "GlobalVersionID:" << globalVersionID;
        QV_LOG_DEBUG << "Path:" << path << "Name:" << name;
        CDBFileSystemAPI *db = dataBase();

        // The parent, the first version and the place the event names, in one read; whatever it
        // does not settle is looked up on its own below, as before.
        CDBFileSystemAPI::SReceivedFileFacts facts;
        bool factsRead = false;
        // Inside an open group the rows of a file that may join it are read locked, and the
        // creation below takes the answer while that transaction lasts. Any other event's rows stay
        // unlocked: the group holds no locks of files it does not apply.
        const bool factsLocked
            = bookkeeping().isTransactionHeld() && bookkeeping().mayJoinReceivedGroup(event);
        const quint64 factsTransaction = bookkeeping().heldSerial();
        try {
            factsRead = db->readReceivedFileFacts(spaceID, parentGlobalID.toLatin1(), globalFileID.toLatin1(),
                globalVersionID.toLatin1(), path, name, factsLocked, facts);
        } catch (CException *e) {
            delete e;
            factsRead = false;
        }

        bool parentTrashed = false;
        CDBFileEntry parentRow;
        bool parentFound = factsRead;
        if (factsRead)
            parentRow = facts.parent;
        else
            parentFound = db->getFileEntryByGlobalID(spaceID, parentGlobalID.toLatin1(), parentRow);
        if (parentFound) {
            if (!parentRow.isDirectory()) {
                QV_LOG_WARNING << "parent of file is file?" << parentRow.getPath() << parentRow.getName();
                bookkeeping().cleanUpEventIn(event, true, true);
                return false;
            }
            // Filed under the folder this database knows, wherever the sender thought it was.
            path = CPathOperations::concatPath(
                parentRow.getPath(), parentRow.getName(), QString(), false, true);
            info->setFilePath(path);
            parentTrashed = parentRow.isDeleted();
            if (!CSyncFrame::isFrameIdentityAccepted(__FUNCTION__, {}, {{path, name}})) {
                bookkeeping().cleanUpEventIn(event, true, true);
                return false;
            }
        } else {
            // A write of its own: the turn's batched returns and the received group go first.
            bookkeeping().flushTurnBatch();
            bookkeeping().settleReceivedGroup();
            QV_LOG_DEBUG << "trying to force parent directory" << parentGlobalID;
            CSyncForcedFolders::EForced forced = CSyncForcedFolders::eForcedRefused;
            if (!forcedFolders().forceCreateDirectory(
                    spaceID, globalSpaceID, path, parentGlobalID.toLatin1(), &forced)) {
                QV_LOG(forcedFailureLevel(forced, rootPath))
                    << "failed to force parent directory" << parentGlobalID << path;
                endWithoutForcedParent(event, forced, parentGlobalID.toLatin1(), path, name);
                return false;
            }
        }

        const QString absoluteParentPath = CPathOperations::makeAbsolutePath(rootPath, path, false);
        QString target = absoluteParentPath + name;

        // Known version: this device's own file coming back, or the replay of an event whose
        // database step was done before a crash. Plain reads: no transaction is open here.
        unsigned int versionID = 0;
        bool versionDeleted = false;
        bool versionCompressed = false;
        bool versionArchived = false;
        bool versionKnown = false;
        if (factsRead) {
            versionKnown = facts.versionKnown;
            versionID = facts.versionID;
            versionDeleted = (facts.versionFlags & CDBVersionEntry::cFlagDeleted) != 0;
            versionCompressed = (facts.versionFlags & CDBVersionEntry::cFlagCompressed) != 0;
            versionArchived = (facts.versionFlags & CDBVersionEntry::cFlagArchived) != 0;
        } else {
            versionKnown = db->globalVersionIDExistsEx(spaceID, globalVersionID.toLatin1(), versionID,
                versionDeleted, versionCompressed, versionArchived, false);
        }
        if (versionKnown && CSyncFrame::isOwnDeviceEvent(creatorID)) {
            // This device's own file coming back (or a finished event again): the confirmation and
            // the version number are written with the deletion of the row, once; in the job loop
            // together with the turn's other returns, whose reads answer its look-ups too.
            bookkeeping().finishOwnCreationInTurn(
                event, globalFileID.toLatin1(), globalVersionID.toLatin1(), target, path);
            return true;
        }
        if (versionKnown) {
            bookkeeping().settleReceivedGroup();
            unsigned int fileID = 0;
            unsigned int knownVersionID = 0;
            QByteArray knownFileGlobalID;
            db->getIDsByGlobalVersionID(
                spaceID, globalVersionID.toLatin1(), fileID, knownVersionID, knownFileGlobalID);
            // By value: in the job loop it runs when the turn's batch commits, after this handler.
            // Another member's creation settles no own change of this device.
            const QDateTime eventTime = event->getEventTimeStamp();
            const auto confirm = [this, spaceID, fileID, target, globalFileID, globalVersionID, eventTime] {
                frame().lowerNameConfirmedOfKnownEntry(spaceID, fileID, eventTime, false, target);
                if (!dataBase()->setVersionNumber(
                        spaceID, globalFileID.toLatin1(), globalVersionID.toLatin1()))
                    QV_LOG_CRITICAL << "Failed to set versionNumber";
            };

            // Another member's file whose content never reached the folder: the interrupted run is
            // finished under the name and place the database recorded.
            CDBFileEntry row;
            const bool interrupted = !versionDeleted && SyncEventIn::idText(knownFileGlobalID) == globalFileID
                && db->getFileEntryByLocalID(spaceID, fileID, row) && !row.isDirectory() && !row.isDeleted()
                && row.getCurrentVersionID() == versionID
                && CSpacePathGuard::isSafeRelativePath(row.getPath())
                && CSpacePathGuard::isSafeName(row.getName());
            const bool completes = interrupted
                && (row.getCurrentVersionInFSID() == 0
                    || (row.getCurrentVersionInFSID() == versionID && row.getFSID() == 0));
            if (!completes) {
                // A finished event again: the confirmation and the version number are written
                // with the deletion of the row, once.
                bookkeeping().finishOwnReturnInTurn(event, confirm, path);
                return true;
            }
            bookkeeping().flushTurnBatch();
            confirm();
            if (interrupted && row.getCurrentVersionInFSID() == 0) {
                // Our own work a stop cut short, taken up again: nothing went wrong.
                QV_LOG(QtInfoMsg) << "completing an interrupted file creation:" << row.getPath()
                                  << row.getName();
                recorded = true;
                if (!placeContent(row.getPath(), row.getName(), versionArchived, true))
                    return false;
                path = row.getPath();
            } else if (interrupted && row.getCurrentVersionInFSID() == versionID && row.getFSID() == 0) {
                // The content was written and recorded, its node number not yet.
                const QString folder = CPathOperations::makeAbsolutePath(rootPath, row.getPath(), false);
                const QString file = folder + row.getName();
                unsigned long long fsID = 0;
                if (CSyncFrame::diskParentPlace(rootPath, folder) == CSyncFrame::eDiskParentInside
                    && SyncVersionOnDisk::isUnchangedOnDisk(file, size, modified, fingerprint, fat)
                    && fileSystem()->getFSID(file, fsID))
                    db->setFSID(spaceID, globalFileID.toLatin1(), quint64(fsID));
                path = row.getPath();
            }
            emit worker().refreshDBPathInfo(spaceID, path);
            bookkeeping().cleanUpEventIn(event, true, true);
            return true;
        }
        bookkeeping().flushTurnBatch();

        // A path the system cannot hold is refused for this file, never waited for.
        if (!CPathOperations::isPathTooLong(rootPath, path, name, false)
            && CSyncFrame::isWholePathTooLong(target)) {
            giveUp(event);
            return false;
        }

        // The version's own content at its place, unknown to the database: what a crash between the
        // swap and the record that holds the file's creation leaves. It is taken over with its
        // record, never moved aside as the user's (a byte-identical file of the same time loses
        // nothing either way).
        bool contentInPlace = false;
        // The look-up's answer serves the name clash check right after it too.
        CSyncOptions::SKnownPath known;
        bool lookedUp = false;
        if (!parentTrashed && archived) {
            struct stat status;
            if (factsRead && facts.path == path && facts.name == name) {
                known.exists = facts.placeTaken;
                known.localID = facts.placeID;
                known.isDirectory = facts.placeIsDirectory;
            } else {
                known.exists = db->pathExists(spaceID, path, name, known.localID, known.isDirectory, false);
            }
            lookedUp = true;
            contentInPlace = !known.exists && entryOnDisk(target, &status) && S_ISREG(status.st_mode)
                && SyncVersionOnDisk::isUnchangedOnDisk(target, size, modified, fingerprint, fat);
            if (contentInPlace)
                QV_LOG_WARNING << "the version's content already stands at its place:" << target;
        }

        // Only the plain case goes on inside the group's transaction; any other commits the group
        // first and is applied alone, as before.
        grouped = bookkeeping().mayJoinReceivedGroup(event) && factsRead && !facts.entryKnown
            && !parentTrashed && archived && lookedUp && !known.exists && !contentInPlace && size >= 0
            && size <= cHeldCreationMaxBytes;
        if (!grouped)
            bookkeeping().settleReceivedGroup();

        if (!parentTrashed && !contentInPlace) {
            bool clash = false;
            if (!options().checkAndHandleNameClash(spaceID, rootPath, creatorID, created, path, name, clash,
                    gui, lookedUp ? &known : nullptr)) {
                QV_LOG_WARNING << "error handling name clash ..." << target;
                bookkeeping().cleanUpEventIn(event, true, true);
                return false;
            }
            if (clash) {
                target = absoluteParentPath + name;
                QV_LOG_DEBUG << "found and handled name clash ..." << target;
                info->setFileName(name);
            }
        }

        const bool nameTooLong = CPathOperations::isPathTooLong(rootPath, path, name, false);
        if (!nameTooLong && CSyncFrame::isWholePathTooLong(target)) {
            giveUp(event);
            return false;
        }
        const bool placeholderTooLong
            = CPathOperations::isPathTooLong(rootPath, path, CSyncFrame::placeholderName(name), false)
            || CSyncFrame::isWholePathTooLong(CSyncFrame::placeholderPath(target));

        // A trashed folder is not in the space folder: its new file is recorded in the trash alone.
        if (!placeholderTooLong && !parentTrashed && !contentInPlace) {
            const CSyncFrame::EDiskParent place = CSyncFrame::diskParentPlace(rootPath, absoluteParentPath);
            if (place == CSyncFrame::eDiskParentOutside) {
                QV_LOG_WARNING << "refused event whose folder lies outside the space:" << absoluteParentPath;
                bookkeeping().cleanUpEventIn(event, true, true);
                return false;
            }
            if (place == CSyncFrame::eDiskParentMissing) {
                // The folder is known but gone from the disk: the event waits, nothing is lost.
                QV_LOG_WARNING << "failed to create .quorvex 0byte file" << target << "(folder missing)";
                delays().delayFileEvent(
                    event, path, name, cCreateFolderMissing, true, cFileWaitsWhateverTheSetting);
                return false;
            }
            placeholder = CSyncFrame::placeholderPath(target);
            if (isPlaceholderOnDisk(placeholder)) {
                QV_LOG_WARNING << "taking over the placeholder already on disk:" << placeholder;
            } else if (entryOnDisk(placeholder)) {
                // Not ours to replace; a placeholder is never required.
                QV_LOG_WARNING << "an entry of the placeholder's name stands in the folder:" << placeholder;
            } else {
                bool made = false;
                try {
                    made = frame().createPlaceholderFile(
                        rootPath, path, name, created, modified, &placeholderMade);
                } catch (Exceptions::FileSystemException *e) {
                    // No room for even an empty file (no inode left): the file is recorded without
                    // its placeholder, never required, and its content waits for room in the
                    // exchange. A creation held back instead would lose a download that finishes
                    // meanwhile.
                    if (!CDiskFull::lacksRoomFor(rootPath, 1))
                        throw;
                    QV_LOG_DEBUG << "no room for the placeholder" << placeholder
                                 << (e ? e->what() : "catched exception with null pointer");
                    delete e;
                    made = true;
                }
                if (!made) {
                    bookkeeping().cleanUpEventIn(event, true, true);
                    return false;
                }
            }
        }

        // When a small file's content goes into the folder in this pass, the file's creation is
        // held open across the decode and the swap and commits with the exchange's record (one
        // write to disk for both). The reads before are done; the row locks it holds meanwhile
        // (the new rows, the parent's) last as long as a small file's decode. A crash in between
        // leaves the event to apply again, which finds the content in place (above). Any failure
        // rolls the creation back with the rest.
        struct SHeldCreation
        {
            CSyncCreate *worker;
            ~SHeldCreation()
            {
                if (worker)
                    worker->context().bookkeeping().dropHeldTransaction();
            }
        } heldCreation {this};
        if (!parentTrashed && archived && size >= 0 && size <= cHeldCreationMaxBytes)
            bookkeeping().holdTransaction();
        // From here the held transaction holds this file's rows too.
        bookkeeping().holdMoreThanGroup();

        unsigned int fileID = 0;
        // A member of the group leaves its current version and the re-read of its place to the
        // group's commit; the facts read in this very transaction answer the creation's checks.
        const bool inGroup = grouped && bookkeeping().isTransactionHeld();
        if (inGroup) {
            SReceivedGroupFile member;
            const bool factsHere = factsRead && factsLocked && factsTransaction == bookkeeping().heldSerial();
            result = db->createFileInGroup(event, factsHere ? &facts : nullptr, member);
            if (result) {
                fileID = member.fileID;
                bookkeeping().addGroupFile(spaceID, member);
            }
        } else {
            result = db->createFile(event, fileID);
        }
        if (!result) {
            QV_LOG_CRITICAL << "failed to create file in db";
            bookkeeping().dropHeldTransaction();
            if (placeholderMade)
                removePlaceholderMadeForEvent(placeholder);
            bookkeeping().cleanUpEventIn(event, true, true);
            return false;
        }
        recorded = true;
        createdHeld = bookkeeping().isTransactionHeld();
        createdInGroup = inGroup ? fileID : 0;

        if (!parentTrashed && !placeContent(path, name, archived, contentInPlace)) {
            bookkeeping().settleHeldTransaction();
            return false;
        }
        // Applied inside the group: it is told finished when the group commits.
        if (grouped && bookkeeping().joinReceivedGroup(event, path)) {
            heldCreation.worker = nullptr;
            QV_LOG_DEBUG << "finished CEventFirstFileCreated in the received group ...";
            return true;
        }
        bookkeeping().settleHeldTransaction();

        emit worker().refreshDBPathInfo(spaceID, path);
    } catch (abi::__forced_unwind &) {
        throw;
    } catch (Exceptions::FileSystemException *e) {
        QV_LOG(SyncHandler::failureLevel(spaceID, e))
            << (e ? e->what() : "catched exception with null pointer");
        delete e;
        if (ended)
            return false;
        if (recorded) {
            bookkeeping().releaseEventKeepRow(event);
        } else {
            if (placeholderMade)
                removePlaceholderMadeForEvent(placeholder);
            // The disk refused: tried again later (once there is room, when it had none).
            SyncHandler::reportIfNoRoom(rootPath);
            delays().delayFileEvent(
                event, path, name, cCreateFolderMissing, true, cFileWaitsWhateverTheSetting);
        }
        return false;
    } catch (Exceptions::CDBFileSystemException *e) {
        // The database refused the event (its id or place taken, its parent unknown): it cannot be
        // applied as it stands.
        QV_LOG_WARNING << (e ? e->what() : "catched exception with null pointer");
        delete e;
        if (ended)
            return false;
        if (placeholderMade && !recorded)
            removePlaceholderMadeForEvent(placeholder);
        if (recorded)
            bookkeeping().releaseEventKeepRow(event);
        else
            bookkeeping().cleanUpEventIn(event, true, true);
        return false;
    } catch (CException *e) {
        // The connection or a transaction failed: the event is applied again, from where it stopped
        // (a lock conflict at once, before the events behind it).
        if (!ended && placeholderMade && !recorded)
            removePlaceholderMadeForEvent(placeholder);
        if (!ended && bookkeeping().retriesInPlace(event, e)) {
            delete e;
            return false;
        }
        QV_LOG(SyncHandler::failureLevel(spaceID, e))
            << (e ? e->what() : "catched exception with null pointer");
        delete e;
        if (ended)
            return false;
        bookkeeping().releaseEventKeepRow(event);
        return false;
    } catch (...) {
        QV_LOG_CRITICAL << "Unkown exception";
        if (ended)
            return false;
        if (placeholderMade && !recorded)
            removePlaceholderMadeForEvent(placeholder);
        bookkeeping().releaseEventKeepRow(event);
        return false;
    }

    bookkeeping().cleanUpEventIn(event, true, true);
    QV_LOG_DEBUG << "finished CEventFirstFileCreated ...";
    return result;
}
