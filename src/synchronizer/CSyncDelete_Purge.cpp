#include "dbapi/SyncVersionOnDisk.h"
#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSyncBookkeeping.h"
#include "synchronizer/CSyncDelays.h"
#include "synchronizer/CSyncDelete.h"
#include "synchronizer/CSyncFrame.h"
#include "synchronizer/SyncHandlerSupport.h"

#include "EventsAndMessages/QVEvents.h"
#include "archiveManager/CArchiveManager.h"
#include "dbapi/CDBFileEntry.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "dbapi/CDBVersionEntry.h"
#include "fsapi/CFSOperations.h"
#include "misc/CPathOperations.h"
#include "misc/CSpacePathGuard.h"
#include "synchronizer/CSynchronizer.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QFileInfo>

namespace {

using namespace SyncVersionOnDisk;

const char *const cPurgedBlobSuffix = "_purged";
using SyncHandler::cUnknownException;
// The synchroniser's own error code of a file event whose folder is missing on disk.
const CBlobConverter::TConvertError cPurgeParentMissing = static_cast<CBlobConverter::TConvertError>(9);

} // namespace

// Frees this machine's copies of a file that stays a member of the space: a zero-byte marker takes
// the file's place in the folder, the file goes, the database records that no version is present
// in the folder, and the archived blobs of the listed versions are removed. Nothing leaves the
// machine.
//
// The local file is never lost to a failure: it is first parked in the exchange-out folder (one
// rename), the database is changed next, and only then is the parked file deleted. A failed
// database change puts the file back, so the folder and the database always agree; a parked file
// left behind by an interrupted run is put back by the next run before anything else.
bool CSyncDelete::processPurgeFile(CEventFileDeletedLocally *event)
{
    QV_LOG_DEBUG << "processing CEventFileDeletedLocally ...";
    if (!event) {
        QV_LOG_DEBUG << "finished CEventFileDeletedLocally ...";
        return false;
    }

    const quint32 spaceID = event->getSpaceID();
    const QString globalID = event->getGlobalID();
    const QString globalSpaceID = event->getGlobalSpaceID();
    const QStringList globalVersionIDs = event->getGlobalVersionIDs();
    CEventFileInfo *info = event->getFileInfo();
    if (!info) {
        // An event without its file record can never be applied: refused, not thrown at the
        // job loop.
        QV_LOG_WARNING << "event without file record (infoE) refused";
        bookkeeping().cleanUpEventIn(event, true, true);
        return false;
    }

    // Set as soon as the event has been handed on (cleaned up, delayed or released).
    bool disposed = false;
    bool result = false;
    QString spaceRoot;
    auto cleanUp = [&](bool outcome) {
        disposed = true;
        bookkeeping().cleanUpEventIn(event, true, true);
        return outcome;
    };
    // A lock conflict (`thrown`) is tried again in place, before the events behind it (the purge is
    // this device's own and ends here whatever comes of it); otherwise the row is kept, and with
    // `scan` a scan asked for.
    auto keepRow = [&](SyncHandler::EThrown thrown, bool scan) {
        disposed = true;
        bookkeeping().keepRowAfterFailure(event, thrown, scan ? &spaceRoot : nullptr, true);
        return false;
    };
    auto delay = [&](const QString &path, const QString &name, bool force) {
        disposed = true;
        delays().delayFileEvent(event, path, name, cPurgeParentMissing, true, force);
        return false;
    };

    const SyncHandler::EThrown thrown = SyncHandler::guardStep(__FUNCTION__, spaceID, [&]() {
        result = [&]() -> bool {
            QV_LOG_DEBUG << "SpaceID:" << spaceID << "GlobalFileID:" << globalID;
            QV_LOG_DEBUG << "Path:" << info->getFilePath() << "Name:" << info->getFileName();

            // Global ids become file names (safe-delete path, archived blobs): checked before any
            // path is built. An event that names an unsafe one is refused whole.
            if (!CSpacePathGuard::isSafeGlobalID(globalID)) {
                QV_LOG_WARNING << "unsafe global file id refused:" << globalID;
                return cleanUp(false);
            }
            if (!globalVersionIDs.isEmpty() && !CSpacePathGuard::isSafeGlobalID(globalSpaceID)) {
                QV_LOG_WARNING << "unsafe global space id refused:" << globalSpaceID;
                return cleanUp(false);
            }
            for (const QString &versionID : globalVersionIDs) {
                if (!CSpacePathGuard::isSafeGlobalID(versionID)) {
                    QV_LOG_WARNING << "unsafe global version id refused:" << versionID;
                    return cleanUp(false);
                }
            }

            QByteArray spaceKey;
            bool fat = false;
            if (!spaceDataCache().getSpaceData(spaceID, spaceRoot, spaceKey, fat, dataBase())
                || spaceRoot.isEmpty()) {
                // The root is gone or moved (an unmounted disk looks the same): no path of the space
                // can be built, and the event waits with its row for the space to come back.
                int held = 0;
                if (spaceSpells().admit(QStringLiteral("purge-noroot:%1").arg(spaceID), &held))
                    QV_LOG_WARNING << "no space root for space" << spaceID << "- purge delayed"
                                   << CSpaceSpellLog::THeldBack {held};
                spaceRoot.clear();
                return delay(info->getFilePath(), info->getFileName(), true);
            }

            CDBFileEntry row;
            if (!dataBase()->getFileEntryByGlobalID(spaceID, globalID.toLatin1(), row)) {
                // The file's own event has not been applied yet: the purge waits for it.
                if (delays().waitForEarlier(
                        event, globalID.toLatin1(), info->getFilePath(), info->getFileName())) {
                    disposed = true;
                    return false;
                }
                QV_LOG_WARNING << "no file information found in db -> SKIP!!";
                return cleanUp(false);
            }
            if (row.isDirectory()) {
                QV_LOG_WARNING << "file is directory?";
                return cleanUp(false);
            }
            if (row.isDeleted()) {
                QV_LOG_WARNING << "file is deleted, nothing to do ...";
                return cleanUp(true);
            }

            // From here on the row's folder path and name, not the event's.
            const QString path = row.getPath();
            const QString name = row.getName();
            QString parentPath;
            QString folderName;
            if (!CPathOperations::splitPath(path, parentPath, folderName, false, true)) {
                QV_LOG_CRITICAL << "could not split path for parent!" << path;
                return cleanUp(false);
            }
            unsigned int folderID = 0;
            if (!dataBase()->directoryExists(spaceID, parentPath, folderName, folderID, false)) {
                QV_LOG_CRITICAL << "no parent file information found in db -> SKIP!!";
                return cleanUp(false);
            }

            // A space whose root is gone is never taken for one whose file is gone, and the row's
            // path and name must stay inside the space before anything on disk is touched.
            if (!CSpacePathGuard::isSpaceAvailable(spaceRoot)) {
                int held = 0;
                if (spaceSpells().admit(QStringLiteral("purge-away:%1").arg(spaceID), &held))
                    QV_LOG_WARNING << "space root not available - purge delayed:" << spaceRoot
                                   << CSpaceSpellLog::THeldBack {held};
                return delay(path, name, true);
            }
            if (!CSpacePathGuard::isInsideSpace(spaceRoot, path, name)) {
                QV_LOG_WARNING << "path of file is not inside its space, refused:" << path << name;
                return cleanUp(false);
            }

            const QString folderAbsolute = CPathOperations::makeAbsolutePath(spaceRoot, path, false);
            QV_LOG_DEBUG << "absoluteParentPathAndName:" << folderAbsolute;
            const QString fileAbsolute = folderAbsolute + name;
            const QString markerAbsolute = CSyncFrame::placeholderPath(fileAbsolute);
            const QString safeDeletePath = SyncHandler::exchangeOutFolder(spaceRoot) + globalID;

            const bool fileTooLong = CPathOperations::isPathTooLong(spaceRoot, path, name, false);
            const bool markerTooLong
                = CPathOperations::isPathTooLong(spaceRoot, path, CSyncFrame::placeholderName(name), false);
            const unsigned int inFS = row.getCurrentVersionInFSID();
            CFSOperations *fs = fileSystem();

            if (!fileTooLong && !fs->directoryExists(folderAbsolute)) {
                QV_LOG_WARNING << "parent path does not exist in fs";
                bookkeeping().generateScanJob(spaceID, globalSpaceID.toLatin1(), spaceRoot, spaceRoot, true);
                if (context().isOwnGuiEvent(event)) {
                    emit worker().refreshDBPathInfo(spaceID, path);
                    return cleanUp(false);
                }
                return delay(path, name, false);
            }

            CDBVersionEntry current;
            if (!dataBase()->getVersionEntryByLocalID(spaceID, row.getCurrentVersionID(), current)) {
                QV_LOG_CRITICAL << "failed to get version entry info ...";
                return keepRow(SyncHandler::EThrown::eFailed, false);
            }

            const bool touchFile = inFS != 0 && !fileTooLong;
            if (touchFile && fs->fileExists(safeDeletePath)) {
                if (fs->fileExists(fileAbsolute)) {
                    // Something of unknown standing is parked under the file's id: neither is
                    // given up.
                    QV_LOG_WARNING << "safe-delete path is taken, file kept:" << safeDeletePath;
                    return cleanUp(false);
                }
                // An interrupted purge parked the file before the database knew: it goes back.
                QV_LOG_WARNING << "putting back a file parked by an interrupted purge:" << fileAbsolute;
                if (!fs->moveFile(safeDeletePath, fileAbsolute, false, false)) {
                    QV_LOG_WARNING << "failed to put back parked file" << safeDeletePath;
                    return cleanUp(false);
                }
            }

            // A file changed since its version in the folder was recorded is the user's newer
            // work: it is kept, the purge does not happen, and a scan records the change.
            const bool fileOnDisk = touchFile && fs->fileExists(fileAbsolute);
            if (fileOnDisk) {
                CDBVersionEntry inFolder;
                if (!dataBase()->getVersionEntryByLocalID(spaceID, inFS, inFolder)) {
                    QV_LOG_CRITICAL << "failed to get version entry info ..." << inFS;
                    return keepRow(SyncHandler::EThrown::eFailed, false);
                }
                if (!isUnchangedOnDisk(fileAbsolute, inFolder.getSize(), inFolder.getCreated(),
                        inFolder.getFingerprint(), fat)) {
                    QV_LOG_WARNING << "file changed since its version was recorded, kept and not purged:"
                                   << fileAbsolute;
                    bookkeeping().generateScanJob(
                        spaceID, globalSpaceID.toLatin1(), spaceRoot, folderAbsolute, false);
                    emit worker().refreshDBPathInfo(spaceID, path);
                    return cleanUp(false);
                }
            }

            bool markerCreated = false;
            if (inFS != 0 && !markerTooLong && !fs->fileExists(markerAbsolute)) {
                if (!fs->createFile(markerAbsolute, row.getCreated(), current.getCreated(),
                        current.getCreated(), IFSOperations::eFSAttributeNone)) {
                    QV_LOG_WARNING << "failed to create .quorvex 0byte file" << markerAbsolute;
                    return cleanUp(false);
                }
                markerCreated = true;
            }
            // The marker stands only for a file that is gone.
            auto dropNewMarker = [&]() {
                if (markerCreated)
                    qvExceptionGuard(__FUNCTION__, "remove marker", cUnknownException,
                        [&]() { fs->deleteFile(markerAbsolute, true); });
            };

            bool parked = false;
            if (fileOnDisk) {
                QV_LOG_DEBUG << "deleting file locally ..." << fileAbsolute;
                bool moved = false;
                qvExceptionGuard(__FUNCTION__, "park file", cUnknownException,
                    [&]() { moved = fs->moveFile(fileAbsolute, safeDeletePath, true, false); });
                if (!moved) {
                    QV_LOG_WARNING << "failed to delete file locally" << fileAbsolute;
                    dropNewMarker();
                    return cleanUp(false);
                }
                parked = true;
            }

            if (inFS != 0) {
                bool reset = false;
                const SyncHandler::EThrown resetThrown = SyncHandler::guardStep(__FUNCTION__, spaceID,
                    [&]() { reset = dataBase()->setCurrentVersionInFS(spaceID, row.getID(), 0); });
                if (!reset) {
                    QV_LOG(SyncHandler::stepFailureLevel(resetThrown))
                        << "failed to reset currentVersionInFS flag in db for file" << fileAbsolute;
                    if (parked) {
                        bool restored = false;
                        qvExceptionGuard(__FUNCTION__, "put back file", cUnknownException,
                            [&]() { restored = fs->moveFile(safeDeletePath, fileAbsolute, false, false); });
                        if (!restored)
                            QV_LOG_WARNING << "file could not be put back, it is kept at" << safeDeletePath;
                    }
                    dropNewMarker();
                    if (resetThrown != SyncHandler::EThrown::eNothing)
                        return keepRow(resetThrown, true);
                    return cleanUp(false);
                }
            }

            if (parked) {
                bool deleted = false;
                qvExceptionGuard(__FUNCTION__, "delete parked file", cUnknownException,
                    [&]() { deleted = fs->deleteFile(safeDeletePath, false); });
                if (!deleted)
                    QV_LOG_WARNING << "purged file could not be removed from" << safeDeletePath;
            }

            bool outcome = true;
            for (const QString &versionID : globalVersionIDs) {
                CDBVersionEntry version;
                if (!dataBase()->getVersionEntryByGlobalID(spaceID, versionID.toLatin1(), version)) {
                    QV_LOG_WARNING << "failed to get version entry info ..." << versionID;
                    continue;
                }
                if (!version.isArchived())
                    continue;
                const QString folder
                    = CArchiveManager::getPathToFileInArchive(globalSpaceID, versionID, true, true);
                if (folder.isEmpty())
                    continue;
                const QString blob = folder + versionID;
                if (!fs->fileExists(blob))
                    continue;
                // The flag goes first: a version never claims a blob that is gone.
                if (!dataBase()->unsetArchived(spaceID, version.getID())) {
                    outcome = false;
                    continue;
                }
                // The file layer reports a failed deletion by throwing: that is a failure of this
                // blob, not of the purge.
                bool deleted = false;
                qvExceptionGuard(__FUNCTION__, "delete version in archive", cUnknownException,
                    [&]() { deleted = fs->deleteFile(blob, true); });
                outcome = deleted;
                if (deleted)
                    continue;
                QV_LOG_WARNING << "could not delete version in archive -- renaming!" << versionID;
                bool renamed = false;
                qvExceptionGuard(__FUNCTION__, "rename version in archive", cUnknownException,
                    [&]() { renamed = fs->renameFile(blob, blob + QLatin1String(cPurgedBlobSuffix), true); });
                if (!renamed) {
                    // The blob is still where its version finds it: the version keeps it, and a
                    // later purge tries again.
                    bool kept = false;
                    qvExceptionGuard(__FUNCTION__, "setArchived", cUnknownException, [&]() {
                        kept = dataBase()->setArchived(spaceID, version.getID(), version.getArchiveSize());
                    });
                    if (!kept)
                        QV_LOG_WARNING << "archived blob is kept but no longer recorded:" << blob;
                }
            }

            emit worker().refreshDBPathInfo(spaceID, path);
            return cleanUp(outcome);
        }();
    });

    const bool finished = thrown == SyncHandler::EThrown::eNothing;
    if (!finished && !disposed) {
        // The event waits for a later delivery; a scan sets right what the failure left.
        keepRow(thrown, true);
        result = false;
    }
    QV_LOG_DEBUG << "finished CEventFileDeletedLocally ...";
    return finished && result;
}
