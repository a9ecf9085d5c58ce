#include "synchronizer/CSyncDownload.h"
#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSyncBookkeeping.h"
#include "synchronizer/CSyncDelays.h"
#include "synchronizer/CSyncExchange.h"
#include "synchronizer/CSyncVersions.h"

#include "EventsAndMessages/CEventDownloadFinished.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "EventsAndMessages/ClassTypeIDs.h"
#include "IniFile/CGlobalData.h"
#include "archiveManager/CArchiveManager.h"
#include "cryptography/CDecodedSideFiles.h"
#include "dbapi/CDBFileEntry.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "dbapi/CDBVersionEntry.h"
#include "misc/CPathOperations.h"
#include "misc/CSpacePathGuard.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "synchronizer/CSynchronizer.h"
#include "synchronizer/SyncEventInFlags.h"
#include "synchronizer/SyncHandlerSupport.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QFileInfo>

#include <cxxabi.h>
#include <exception>
#include <memory>

namespace {

using namespace SyncEventIn;

// Rolls back a transaction after a failure; its own failure is only logged, the first one counts.
void rollbackDownload(CDBConnection *connection)
{
    if (!connection)
        return;
    qvExceptionGuard("rollbackDownload", "roll back the download transaction", "",
        [connection] { connection->rollbackTransaction(); });
}

// Whether the file's current version is another than the one in the folder, with its content in
// the archive: only its exchange is missing.
bool currentWaitsForFolder(CDBFileSystemAPI *db, quint32 spaceID, const CDBFileEntry &file)
{
    const unsigned int currentID = file.getCurrentVersionID();
    if (currentID == 0 || currentID == file.getCurrentVersionInFSID())
        return false;
    CDBVersionEntry current;
    return db->getVersionEntryByLocalID(spaceID, currentID, current) && !current.isDeleted()
        && current.isArchived() && !current.isCorrupted();
}

} // namespace

CSyncDownload::CSyncDownload(CSyncContext &context)
    : ASyncPart(context)
{
}

bool CSyncDownload::apply(AEvent *event, bool)
{
    // Through the worker's handler, the interface its callers and tests use.
    switch (event->getClassTypeID()) {
    case C_EVENTTYPE_BLOB_DOWNLOADED:
        return SyncHandler::routeTyped<CEventDownloadFinished>(
            event, [&](CEventDownloadFinished *typed) { worker().processDownloadFinishedEvent(typed); });
    default:
        return false;
    }
}

bool CSyncDownload::processDownloadFinishedEvent(CEventDownloadFinished *event)
{
    QV_LOG_DEBUG << "processing CDownloadFinished ...";
    if (!event) {
        QV_LOG_DEBUG << "finished CDownloadFinished ...";
        return false;
    }

    // The event is this handler's until it goes to a clean-up, a delay or a release; whatever
    // escapes before then lets it go with its row kept, so a failure never loses it.
    AEvent *pending = event;
    auto handOver = [&pending]() {
        AEvent *held = pending;
        pending = nullptr;
        return held;
    };
    // The row-locking reads and the archived flag share one transaction, ended before the
    // folder is touched.
    CDBConnection *transaction = nullptr;
    auto endTransaction = [&transaction] {
        if (!transaction)
            return;
        transaction->commitTransaction();
        transaction = nullptr;
    };
    auto cleanUp = [&] {
        endTransaction();
        bookkeeping().cleanUpEventIn(handOver(), true, true);
    };

    bool result = false;
    try {
        CDBFileSystemAPI *db = dataBase();
        const quint32 spaceID = event->getSpaceID();
        const QString globalSpaceID = event->getGlobalSpaceID();
        const QString globalVersionID = event->getGlobalID();
        QString spaceRoot;
        QByteArray spaceKey;
        bool fat = false;
        const bool spaceKnown = spaceDataCache().getSpaceData(spaceID, spaceRoot, spaceKey, fat, db);
        QV_LOG_DEBUG << "SpaceID:" << spaceID << "GlobalVersionID:" << globalVersionID;

        result = [&]() -> bool {
            // The ids name the blob's folder and file in the archive: ones that could name another
            // place are refused.
            if (!CSpacePathGuard::isSafeGlobalID(globalVersionID)
                || !CSpacePathGuard::isSafeGlobalID(globalSpaceID)) {
                QV_LOG_WARNING << "refusing download finished event with unsafe ids - space:" << globalSpaceID
                               << "version:" << globalVersionID;
                cleanUp();
                return false;
            }
            CDBConnection &connection = db->dbConnection();
            if (!connection.isInTransaction()) {
                connection.startTransaction();
                transaction = &connection;
            }

            CDBVersionEntry version;
            if (!db->getVersionEntryByGlobalID(spaceID, globalVersionID.toLatin1(), version)) {
                // The record of the version may still come from an older row of the space (its
                // creation put aside while the exchange waited for room, and fed after this one):
                // the blob is in the archive, so this event waits for it instead of going.
                if (event->getEventID() != 0 && db->hasEarlierEventIn(spaceID, event->getEventID())) {
                    QV_LOG_DEBUG << "download finished before its version is recorded: waits"
                                 << globalVersionID;
                    endTransaction();
                    bookkeeping().releaseEventKeepRow(handOver());
                    return false;
                }
                QV_LOG_WARNING << "no version information found";
                cleanUp();
                return false;
            }
            if (version.isDeleted()) {
                QV_LOG_WARNING << "Version is deleted!";
                cleanUp();
                return true;
            }
            CDBFileEntry file;
            if (!db->getFileEntryByLocalID(spaceID, version.getFileID(), file)) {
                QV_LOG_CRITICAL << "no file information found for globalID" << globalVersionID;
                cleanUp();
                return false;
            }
            const QString path = file.getPath();
            const QString name = file.getName();
            QV_LOG_DEBUG << "Path:" << path << "Name:" << name;

            bool isCurrentVersion = false;
            bool inFSKnown = false;
            unsigned int inFSVersionID = 0;
            qint64 inFSSize = 0;
            QDateTime inFSCreated;
            if (!file.isDeleted()) {
                QV_LOG_DEBUG << "currentVersionID:" << file.getCurrentVersionID()
                             << "localVersionID:" << version.getID();
                isCurrentVersion = file.getCurrentVersionID() == version.getID();
                if (isCurrentVersion) {
                    QByteArray inFSCreator;
                    QByteArray inFSGlobalID;
                    QByteArray inFSFingerprint;
                    inFSKnown = db->getCurrentVersionInFSInfo(spaceID, file.getID(), inFSVersionID, inFSSize,
                        inFSCreated, inFSCreator, inFSGlobalID, inFSFingerprint);
                    if (!inFSKnown) {
                        inFSSize = 0;
                        inFSCreated = QDateTime();
                    }
                }
            }

            // A version whose blob was given up as damaged waits for a new version: its events end.
            if (version.isCorrupted()) {
                QV_LOG_DEBUG << "the blob of this version was given up as damaged:" << globalVersionID;
                CDecodedSideFiles::instance().discard(spaceID, globalVersionID);
                cleanUp();
                return true;
            }
            // Received downloads appear in the history once they are in, the synchroniser's own
            // do not.
            const auto tellHistory = [&] {
                if (event->getCreatorType() != cCreatorTypeSynchronizer)
                    CGuardedHandOver::emitCopy(
                        &worker(), &CFSJobSynchronizer::newHistoryEvent, static_cast<AEvent *>(event));
            };

            if (!version.isArchived()) {
                const QString folder
                    = CArchiveManager::getPathToFileInArchive(globalSpaceID, globalVersionID, true, true);
                const QFileInfo blob(folder.isEmpty() ? QString() : folder + globalVersionID);
                if (folder.isEmpty() || !blob.isFile()) {
                    // The download is not there after all: it is asked for again, and the event
                    // keeps its row until a later delivery finds the blob.
                    QV_LOG_WARNING << "blob not found in archive";
                    endTransaction();
                    unsigned int syncStatus = 0;
                    unsigned int downloadContent = 0;
                    if (CExternalSpaceController::instance()->getSpaceSyncStateForSpace(spaceID, syncStatus)
                        && CExternalSpaceController::instance()->getDownloadContentStatusForSpace(
                            spaceID, downloadContent)
                        && syncStatus == 0 && (downloadContent & cDownloadContentMetaDataOnly) == 0) {
                        QV_LOG_DEBUG << "starting reDownload for vid:" << globalVersionID;
                        emit worker().doReDownloadBlob(spaceID, globalVersionID, name);
                    }
                    bookkeeping().releaseEventKeepRow(handOver());
                    return false;
                }
                if (!db->setArchived(spaceID, globalVersionID.toLatin1(), blob.size())) {
                    QV_LOG_CRITICAL << "failed to update isArchived flag in db";
                    cleanUp();
                    return false;
                }
            }
            endTransaction();

            const QString absolutePath = CPathOperations::makeAbsolutePath(spaceRoot, path, false);
            QV_LOG_WARNING << "isCurrentVersion:" << isCurrentVersion;
            QV_LOG_DEBUG << "absolutePath:" << absolutePath;
            QV_LOG_DEBUG << "pathAndName:" << absolutePath + name;
            const bool tooLong = CPathOperations::isPathTooLong(spaceRoot, path, name, false);

            unsigned int downloadContent = 0;
            const bool metaDataOnly = CExternalSpaceController::instance()->getDownloadContentStatusForSpace(
                                          spaceID, downloadContent)
                && (downloadContent & cDownloadContentMetaDataOnly) != 0;

            bool exchangeNow = !file.isDeleted() && !tooLong;
            // Another version is current, but its archived content is not in the folder: an exchange
            // of it waited (a conflict settled over a file being written) and this event, once its
            // own, now writes it.
            bool placeCurrent = false;
            if (exchangeNow && !isCurrentVersion) {
                QV_LOG_WARNING << "downloadFinished, db updated but not currentVersion => no change in FS";
                exchangeNow = false;
                placeCurrent = !metaDataOnly && currentWaitsForFolder(db, spaceID, file);
            }
            if (exchangeNow && metaDataOnly) {
                QV_LOG_WARNING
                    << "downloadFinished, db updated but space keeps metadata only => no change in FS";
                exchangeNow = false;
            }
            if ((exchangeNow || placeCurrent)
                && (!CSpacePathGuard::isSafeRelativePath(path) || !CSpacePathGuard::isSafeName(name))) {
                QV_LOG_WARNING << "refusing to write a file outside its space folder:" << path << name;
                exchangeNow = false;
                placeCurrent = false;
            }
            if ((exchangeNow || placeCurrent)
                && (!spaceKnown || !CSpacePathGuard::isSpaceAvailable(spaceRoot)
                    || !CSpacePathGuard::isInsideSpace(spaceRoot, path, name))) {
                // An unavailable root is waited for, never written through.
                int held = 0;
                if (spaceSpells().admit(QStringLiteral("download-away:%1").arg(spaceID), &held))
                    QV_LOG_WARNING << "space root not available => delaying blob exchangeNow" << spaceID
                                   << CSpaceSpellLog::THeldBack {held};
                delays().delayBlobExchange(handOver(), path, name, CBlobConverter::TConvertError(0), true);
                return false;
            }
            // Nothing goes into the folder: a copy decoded while the blob arrived is of no use.
            if (!exchangeNow)
                CDecodedSideFiles::instance().discard(spaceID, globalVersionID);
            // Local data first: the exchangeNow writes only over what is proven ours and moves the
            // user's entries aside.
            if (exchangeNow) {
                bool delay = false;
                CBlobConverter::_ConvertError_ error = CBlobConverter::_ConvertError_(0);
                QString root = spaceRoot;
                if (!exchange().exchangeCurrentVersionInFS(spaceID, globalSpaceID, idText(file.getGlobalID()),
                        globalVersionID, event->getGlobalCreatorID(), delay, error, root, path, name,
                        spaceKey, version.isCompressed(), file.getCreated(), version.getCreated(),
                        inFSCreated, inFSSize, true)) {
                    QV_LOG(SyncHandler::exchangeFailureLevel(delay, root))
                        << "failed to exchangeNow -> delay" << globalVersionID;
                    if (exchange().lastRefusedDamaged()) {
                        // Fetched again (its download brings an event of its own) or given up:
                        // nothing is held for this one.
                        cleanUp();
                        return false;
                    }
                    if (delay)
                        delays().delayBlobExchange(handOver(), path, name, error, true);
                    else
                        bookkeeping().releaseEventKeepRow(handOver());
                    return false;
                }
            }

            if (placeCurrent) {
                bool delay = false;
                CBlobConverter::TConvertError error = CBlobConverter::eNoError;
                QString root = spaceRoot;
                if (!versionHandler().placeSettledCurrentVersion(
                        spaceID, globalSpaceID, file.getID(), root, spaceKey, delay, error)
                    && delay) {
                    // Waits again, until it is done or a new local version takes the folder.
                    delays().delayBlobExchange(handOver(), path, name, error, true);
                    return false;
                }
            }

            tellHistory();
            emit worker().refreshDBPathInfo(spaceID, path);
            emit worker().doUpdateVersionsByPath(spaceID, path);
            cleanUp();
            return true;
        }();
    } catch (abi::__forced_unwind &) {
        throw;
    } catch (CException *e) {
        rollbackDownload(transaction);
        // A lock conflict is tried again at once, before the events behind it.
        if (pending && bookkeeping().retriesInPlace(pending, e)) {
            handOver();
            delete e;
            QV_LOG_DEBUG << "finished CDownloadFinished ...";
            return false;
        }
        // The database layer's other failures go on to the dispatcher; the event keeps its row.
        bookkeeping().releaseEventKeepRow(handOver());
        throw;
    } catch (std::exception *e) {
        QV_LOG_CRITICAL << (e ? e->what() : "catched exception with null pointer");
        delete e;
        rollbackDownload(transaction);
        bookkeeping().releaseEventKeepRow(handOver());
        result = false;
    } catch (const std::exception &e) {
        QV_LOG_CRITICAL << e.what();
        rollbackDownload(transaction);
        bookkeeping().releaseEventKeepRow(handOver());
        result = false;
    } catch (...) {
        rollbackDownload(transaction);
        bookkeeping().releaseEventKeepRow(handOver());
        throw;
    }
    QV_LOG_DEBUG << "finished CDownloadFinished ...";
    return result;
}
