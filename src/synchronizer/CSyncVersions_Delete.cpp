// Deleting a version for good: its blob leaves the local archive, its row is marked deleted, and
// the deletion is announced so that the blob can go elsewhere too. A file whose content in the
// space folder is this version (its newer current version not brought there yet) is replaced by
// its placeholder. The current version of a file is never deleted this way.
//
// The folder step comes first and can be undone: the file is parked in the exchange-out folder,
// the placeholder is made and the database no longer records a version in the folder. Only when
// the version is marked deleted are the parked file and the blob removed; a failed database step
// puts the file back, so the folder and the database always agree.
#include "dbapi/SyncVersionOnDisk.h"
#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSyncBookkeeping.h"
#include "synchronizer/CSyncDelays.h"
#include "synchronizer/CSyncFrame.h"
#include "synchronizer/CSyncOwnEvents.h"
#include "synchronizer/CSyncRewrites.h"
#include "synchronizer/CSyncVersions.h"
#include "synchronizer/SyncHandlerSupport.h"

#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventVersionDeleted.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "archiveManager/CArchiveManager.h"
#include "dbapi/CDBExceptions.h"
#include "dbapi/CDBFileEntry.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "dbapi/CSpaceEntry.h"
#include "fsapi/CFSOperations.h"
#include "misc/CPathOperations.h"
#include "misc/CSpacePathGuard.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CSpaceSpellLog.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QFileInfo>

#include <exception>
#include <stdexcept>

namespace {

using SyncHandler::found;

using namespace SyncVersionOnDisk;

const char *const cFinallyDeletedSuffix = "_finallyDeleted";
using SyncHandler::cUnknownException;
// Error codes handed to a delay: the file's folder is missing on disk; the file could not go.
const CBlobConverter::TConvertError cVersionFolderMissing = static_cast<CBlobConverter::TConvertError>(12);
const CBlobConverter::TConvertError cVersionFileNotDeleted = static_cast<CBlobConverter::TConvertError>(2);
// Spaces at or below this version are lifted before an own deletion is recorded.
const unsigned int cLowestRecordingSpaceVersion = 1000;

using SyncHandler::EThrown;
using SyncHandler::guardStep;

// Whether a step's throw passes (the connection, a transaction, a lock conflict): the event is
// applied again; the disk's refusal drops it.
bool passes(EThrown thrown)
{
    return thrown != EThrown::eNothing && thrown != EThrown::eDisk;
}

} // namespace

bool CSyncVersions::processDeleteVersionFinallyEvent(CEventVersionDeleted *event)
{
    QV_LOG_DEBUG << "processing CEventVersionDeleted ...";
    if (!event) {
        QV_LOG_DEBUG << "finished CEventVersionDeleted ...";
        return false;
    }

    const quint32 spaceID = event->getSpaceID();
    const QString globalSpaceID = event->getGlobalSpaceID();
    const QString globalVersionID = event->getGlobalID();
    const bool gui = context().isOwnGuiEvent(event);
    CEventFileInfo *info = event->getFileInfo();
    if (!info) {
        // Without its file record the event can never be applied: refused, not thrown at the loop.
        QV_LOG_WARNING << "event without file record (infoE) refused";
        bookkeeping().cleanUpEventIn(event, true, true);
        QV_LOG_DEBUG << "finished CEventVersionDeleted ...";
        return false;
    }

    // Set once the event has been handed on (cleaned up, delayed or released).
    bool disposed = false;
    auto cleanUp = [&](bool outcome) {
        disposed = true;
        // An own deletion that succeeded stays alive for its GUI road, which records it.
        bookkeeping().cleanUpEventIn(event, true, !(outcome && gui));
        return outcome;
    };
    QString spaceRoot;
    // A lock conflict (`thrown`) is tried again in place, before the events behind it; otherwise
    // the row is kept, and with `scan` a scan asked for.
    auto keepRow = [&](EThrown thrown, bool scan) {
        disposed = true;
        bookkeeping().keepRowAfterFailure(event, thrown, scan ? &spaceRoot : nullptr);
        return false;
    };
    auto delay
        = [&](const QString &path, const QString &name, CBlobConverter::TConvertError error, bool force) {
              disposed = true;
              delays().delayFileEvent(event, path, name, error, true, force);
              return false;
          };
    auto emitHistory = [&]() {
        CGuardedHandOver::emitCopy(
            &worker(), &CFSJobSynchronizer::newHistoryEvent, static_cast<AEvent *>(event));
    };

    QString fileAbsolute;
    bool result = false;
    const EThrown thrown = guardStep(__FUNCTION__, spaceID, fileAbsolute, [&]() {
        result = [&]() -> bool {
            QV_LOG_DEBUG << "SpaceID:" << spaceID << "GlobalVersionID:" << globalVersionID;
            QV_LOG_DEBUG << "Path:" << info->getFilePath() << "Name:" << info->getFileName();

            // The ids become file names (the blob, the parked file) and the path and name come
            // from outside: all are checked before anything is read or touched.
            if (!CSyncFrame::isFrameIdentityAccepted(__FUNCTION__, {globalVersionID, globalSpaceID},
                    {{info->getFilePath(), info->getFileName()}}))
                return cleanUp(false);

            QByteArray spaceKey;
            bool fat = false;
            spaceDataCache().getSpaceData(spaceID, spaceRoot, spaceKey, fat, dataBase());

            QByteArray globalFileID;
            CDBFileEntry row;
            const bool versionKnown = found([&]() {
                return dataBase()->getGlobalFileIDByGlobalVersionID(
                    spaceID, globalVersionID.toLatin1(), globalFileID);
            });
            // A deletion of a version whose own event has not been applied yet waits for it.
            if (!versionKnown
                && delays().waitForEarlier(
                    event, globalVersionID.toLatin1(), info->getFilePath(), info->getFileName())) {
                disposed = true;
                return false;
            }
            if (!versionKnown || !CSpacePathGuard::isSafeGlobalID(QString::fromLatin1(globalFileID))
                || !found([&]() { return dataBase()->getFileEntryByGlobalID(spaceID, globalFileID, row); })) {
                QV_LOG_WARNING << "no file information found in db -> SKIP!!";
                return cleanUp(false);
            }

            // From here on the row's path and name; every copy of the event carries them.
            const QString path = row.getPath();
            const QString name = row.getName();
            info->setFilePath(path);
            info->setFileName(name);

            unsigned int versionID = 0;
            bool versionDeleted = false;
            bool compressed = false;
            bool archived = false;
            if (!found([&]() {
                    return dataBase()->globalVersionIDExistsEx(spaceID, globalVersionID.toLatin1(), versionID,
                        versionDeleted, compressed, archived, false);
                })) {
                QV_LOG_WARNING << "no version information found in db -> SKIP!!";
                return cleanUp(false);
            }
            if (versionID == row.getCurrentVersionID()) {
                QV_LOG_WARNING << row.getCurrentVersionID() << " == " << versionID << " -> SKIP!!";
                return cleanUp(false);
            }
            if (versionDeleted) {
                if (gui) {
                    // An own deletion tried again after its recording failed: it is recorded now.
                    QV_LOG_WARNING << "version already deleted, recording the deletion:" << globalVersionID;
                    return cleanUp(true);
                }
                emitHistory();
                emit worker().doUpdateVersionsByPath(spaceID, path);
                return cleanUp(false);
            }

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

            event->setParentGlobalID(QString::fromLatin1(globalFileID));
            event->setLocalParentID(row.getID());

            const QString folderAbsolute = CPathOperations::makeAbsolutePath(spaceRoot, path, false);
            QV_LOG_DEBUG << "absoluteParentPathAndName:" << folderAbsolute;
            fileAbsolute = folderAbsolute + name;
            const QString placeholderAbsolute = CSyncFrame::placeholderPath(fileAbsolute);
            const QString parkedAbsolute
                = SyncHandler::exchangeOutFolder(spaceRoot) + QString::fromLatin1(globalFileID);
            CFSOperations *fs = fileSystem();

            // What the folder step did, so that a failed database step can undo it.
            bool parked = false;
            bool placeholderMade = false;
            bool inFolderReset = false;
            auto undoFolderStep = [&]() {
                if (inFolderReset) {
                    bool restored = false;
                    qvExceptionGuard(__FUNCTION__, "setCurrentVersionInFS", cUnknownException, [&]() {
                        restored = dataBase()->setCurrentVersionInFS(spaceID, row.getID(), versionID);
                    });
                    if (!restored)
                        QV_LOG_WARNING << "version in the folder could not be recorded again for"
                                       << fileAbsolute;
                }
                if (placeholderMade)
                    qvExceptionGuard(__FUNCTION__, "remove placeholder", cUnknownException,
                        [&]() { fs->deleteFile(placeholderAbsolute, true); });
                if (parked) {
                    bool restored = false;
                    qvExceptionGuard(__FUNCTION__, "put back file", cUnknownException,
                        [&]() { restored = fs->moveFile(parkedAbsolute, fileAbsolute, false, false); });
                    if (!restored)
                        QV_LOG_WARNING << "file could not be put back, it is kept at" << parkedAbsolute;
                }
            };
            auto refuseFolderStep = [&](CBlobConverter::TConvertError error) {
                if (gui) {
                    emit worker().doUpdateVersionsByPath(spaceID, path);
                    return cleanUp(false);
                }
                return delay(path, name, error, false);
            };

            const bool fileTooLong = CPathOperations::isPathTooLong(spaceRoot, path, name, false);
            if (!fileTooLong && !row.isDeleted()) {
                // A space whose root is gone is never taken for one whose files are gone, and the
                // real folder of the file must lie under the real root (a linked folder cannot
                // lead outside).
                if (spaceRoot.isEmpty() || !CSpacePathGuard::isSpaceAvailable(spaceRoot)) {
                    // Every event of the space comes here while its root is away: told once a spell.
                    static CSpaceSpellLog s_RootAway;
                    int held = 0;
                    if (s_RootAway.admit(spaceRoot, &held))
                        QV_LOG_WARNING << "space root not available - deletion delayed:" << spaceRoot
                                       << CSpaceSpellLog::THeldBack {held};
                    return delay(path, name, cVersionFolderMissing, true);
                }
                if (!CSpacePathGuard::isInsideSpace(spaceRoot, path, name)) {
                    QV_LOG_WARNING << "path of file is not inside its space, refused:" << path << name;
                    return cleanUp(false);
                }
                if (!fs->directoryExists(folderAbsolute)) {
                    QV_LOG_WARNING << "parent path does not exist in fs";
                    bookkeeping().generateScanJob(
                        spaceID, globalSpaceID.toLatin1(), spaceRoot, spaceRoot, true);
                    return refuseFolderStep(cVersionFolderMissing);
                }

                if (row.getCurrentVersionInFSID() == versionID) {
                    bool fileOnDisk = fs->fileExists(fileAbsolute);
                    if (fs->fileExists(parkedAbsolute)) {
                        if (fileOnDisk) {
                            // Something of unknown standing is parked under the file's id: neither
                            // is given up.
                            QV_LOG_WARNING << "safe-delete path is taken, file kept:" << parkedAbsolute;
                            return cleanUp(false);
                        }
                        // An interrupted run parked the file before the database knew: it goes back.
                        QV_LOG_WARNING << "putting back a file parked by an interrupted run:" << fileAbsolute;
                        if (!fs->moveFile(parkedAbsolute, fileAbsolute, false, false)) {
                            QV_LOG_WARNING << "failed to put back parked file" << parkedAbsolute;
                            return refuseFolderStep(cVersionFileNotDeleted);
                        }
                        fileOnDisk = true;
                    }

                    // A file changed since this version was written is the user's newer work: it
                    // stays, no placeholder takes its place, and a scan records it.
                    bool localChange = false;
                    if (fileOnDisk) {
                        unsigned int inFolderID = 0;
                        qint64 size = -1;
                        QDateTime created;
                        QByteArray creatorID;
                        QByteArray inFolderGlobalID;
                        QByteArray fingerprint;
                        if (!dataBase()->getCurrentVersionInFSInfo(spaceID, row.getID(), inFolderID, size,
                                created, creatorID, inFolderGlobalID, fingerprint)
                            || inFolderID != versionID) {
                            QV_LOG_CRITICAL << "failed to get version entry info ..." << versionID;
                            return keepRow(EThrown::eFailed, false);
                        }
                        localChange = !isUnchangedOnDisk(fileAbsolute, size, created, fingerprint, fat);
                    }
                    if (localChange) {
                        QV_LOG_WARNING << "file changed since its version was written, kept:" << fileAbsolute;
                        bookkeeping().generateScanJob(
                            spaceID, globalSpaceID.toLatin1(), spaceRoot, folderAbsolute, false);
                    } else {
                        if (fileOnDisk) {
                            bool moved = false;
                            qvExceptionGuard(__FUNCTION__, "park file", cUnknownException,
                                [&]() { moved = fs->moveFile(fileAbsolute, parkedAbsolute, true, false); });
                            if (!moved) {
                                QV_LOG_WARNING << "could not delete file in fs!";
                                return refuseFolderStep(cVersionFileNotDeleted);
                            }
                            parked = true;
                        }
                        if (!CPathOperations::isPathTooLong(
                                spaceRoot, path, CSyncFrame::placeholderName(name), false)
                            && !fs->fileExists(placeholderAbsolute)) {
                            QDateTime created;
                            QDateTime modified;
                            bool stamped = false;
                            qvExceptionGuard(__FUNCTION__, "getTimeStampsForFile", cUnknownException, [&]() {
                                stamped = dataBase()->getTimeStampsForFile(
                                    spaceID, row.getID(), row.getCurrentVersionID(), created, modified);
                            });
                            if (!stamped) {
                                QV_LOG_CRITICAL << "failed to get timestamps for file ..." << fileAbsolute;
                                modified = row.getCreated();
                            }
                            bool made = false;
                            qvExceptionGuard(__FUNCTION__, "create placeholder", cUnknownException, [&]() {
                                made = fs->createFile(placeholderAbsolute, row.getCreated(), modified,
                                    modified, IFSOperations::eFSAttributeNone);
                            });
                            if (!made) {
                                QV_LOG_WARNING << "failed to create .quorvex 0byte file"
                                               << placeholderAbsolute;
                                undoFolderStep();
                                return cleanUp(false);
                            }
                            placeholderMade = true;
                        }
                        // The placeholder stands for a file with no version in the folder.
                        bool reset = false;
                        const EThrown resetThrown = guardStep(__FUNCTION__, spaceID, fileAbsolute,
                            [&]() { reset = dataBase()->setCurrentVersionInFS(spaceID, row.getID(), 0); });
                        if (!reset) {
                            // A throw was told at its own level already.
                            QV_LOG(SyncHandler::stepFailureLevel(resetThrown))
                                << "failed to reset currentVersionInFS flag in db for file" << fileAbsolute;
                            undoFolderStep();
                            return passes(resetThrown) ? keepRow(resetThrown, false) : cleanUp(false);
                        }
                        inFolderReset = true;
                    }
                }
            }

            bool marked = false;
            const EThrown markThrown = guardStep(__FUNCTION__, spaceID, fileAbsolute,
                [&]() { marked = dataBase()->deleteVersionFinally(event); });
            if (!marked) {
                QV_LOG(SyncHandler::stepFailureLevel(markThrown)) << "could not delete version finally db!";
                undoFolderStep();
                // Tried again in this run; a scan sets right what the failure may have left.
                return passes(markThrown) ? keepRow(markThrown, true) : cleanUp(false);
            }

            // The version is gone for good: its parked file and its blob with it.
            if (parked) {
                bool deleted = false;
                qvExceptionGuard(__FUNCTION__, "delete parked file", cUnknownException,
                    [&]() { deleted = fs->deleteFile(parkedAbsolute, false); });
                if (!deleted)
                    QV_LOG_WARNING << "deleted file could not be removed from" << parkedAbsolute;
            }
            if (archived) {
                const QString folder
                    = CArchiveManager::getPathToFileInArchive(globalSpaceID, globalVersionID, true, true);
                const QString blob = folder.isEmpty() ? QString() : folder + globalVersionID;
                if (!blob.isEmpty() && fs->fileExists(blob)) {
                    bool deleted = false;
                    qvExceptionGuard(__FUNCTION__, "delete version in archive", cUnknownException,
                        [&]() { deleted = fs->deleteFile(blob, true); });
                    if (!deleted) {
                        QV_LOG_WARNING << "could not delete version in archive -- renaming!"
                                       << globalVersionID;
                        qvExceptionGuard(__FUNCTION__, "rename version in archive", cUnknownException, [&]() {
                            fs->renameFile(blob, blob + QLatin1String(cFinallyDeletedSuffix), true);
                        });
                    }
                }
            }

            if (!globalVersionID.endsWith(QLatin1Char('M')))
                emit worker().doDeleteFileFinally(spaceID, globalVersionID);
            if (!gui) {
                emitHistory();
                emit worker().doUpdateVersionsByPath(spaceID, path);
            }
            return cleanUp(true);
        }();
    });

    if (thrown != EThrown::eNothing) {
        result = false;
        // The event waits for its next delivery in this run (a scan sets right what the failure may
        // have left), or is dropped when the disk refused it.
        if (!disposed && passes(thrown))
            keepRow(thrown, true);
        else if (!disposed)
            bookkeeping().cleanUpEventIn(event, true, true);
    }
    QV_LOG_DEBUG << "finished CEventVersionDeleted ...";
    return result;
}

bool CSyncVersions::processGuiDeleteVersionFinallyEvent(CEventVersionDeleted *event)
{
    return ownEvents().recordOwnGuiVersionEvent(
        event, __FUNCTION__, [&](quint32 &) { return worker().processDeleteVersionFinallyEvent(event); },
        false,
        [&] {
            const quint32 spaceID = event->getSpaceID();
            const QString globalSpaceID = event->getGlobalSpaceID();
            // The other members learn of a deletion only in a space above the lowest recording version.
            CSpaceEntry space;
            if (!CExternalSpaceController::instance()->getSpaceEntryCopy(spaceID, space))
                throw std::runtime_error("failed to read the space record ...");
            if (space.getSpaceVersion() <= cLowestRecordingSpaceVersion
                && !rewrites().forceUpdateSpaceVersion(spaceID, globalSpaceID)) {
                // Raising keeps the incoming row: the deletion is recorded when it is tried again.
                throw std::runtime_error("failed to generate update space version event ...");
            }
        });
}
