#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSyncBookkeeping.h"
#include "synchronizer/CSyncVersions.h"

#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventVersionDeleted.h"
#include "IniFile/CGlobalData.h"
#include "archiveManager/CArchiveManager.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBFileEntry.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "dbapi/CDBVersionEntry.h"
#include "misc/CSpacePathGuard.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "synchronizer/SyncEventInFlags.h"
#include "synchronizer/SyncHandlerSupport.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cxxabi.h>
#include <exception>

namespace {

using namespace SyncEventIn;

// Bit of a space's download-content setting: keep at most the space's VersionCount synchronised
// versions of each file.
const unsigned int cDownloadContentVersionCount = 4;

// Creator type of an event of this device's own GUI.
const unsigned char cCreatorTypeGui = 6;

// The space's download-content setting and global id, logged when either is not known.
bool readSpaceSettings(unsigned int spaceID, unsigned int &mode, QString &globalSpaceID)
{
    CExternalSpaceController *spaces = CExternalSpaceController::instance();
    if (!spaces || !spaces->getDownloadContentStatusForSpace(spaceID, mode)) {
        QV_LOG_WARNING << "no download content status for space" << spaceID;
        return false;
    }
    if (!spaces->getGlobalIDForSpace(spaceID, globalSpaceID)) {
        QV_LOG_WARNING << "could not retrieve globalID for space" << spaceID;
        return false;
    }
    return true;
}

// Whether the folder holding a blob lies inside the space's own archive folder once links are
// resolved: a linked folder in the archive must not take a removal elsewhere.
bool contentInsideSpaceArchive(const QString &blobFolder, const QString &globalSpaceID)
{
    const QString archive
        = QFileInfo(CArchiveManager::getLocalArchiveFolder(true, false)).canonicalFilePath();
    const QString folder = QFileInfo(blobFolder).canonicalFilePath();
    if (archive.isEmpty() || folder.isEmpty())
        return false;
    const QString spaceArchive = archive + QLatin1Char('/') + globalSpaceID.toUpper() + QLatin1Char('/');
    return (folder + QLatin1Char('/')).startsWith(spaceArchive);
}

// Rolls back the reads' transaction after a failure; its own failure is only logged.
void rollbackContentReads(CDBConnection *connection)
{
    if (!connection)
        return;
    qvExceptionGuard("rollbackContentReads", "roll back the version-deleted reads", "",
        [connection] { connection->rollbackTransaction(); });
}

} // namespace

bool CSyncVersions::checkAndHandleDownloadContentOnlyCurrent(unsigned int spaceID, unsigned int fileID)
{
    QV_LOG_DEBUG << "SpaceID:" << spaceID << "FileID:" << fileID;
    unsigned int mode = 0;
    QString globalSpaceID;
    if (!readSpaceSettings(spaceID, mode, globalSpaceID))
        return false;
    if ((mode & C_SPACE_DOWNLOADCONTENT_ONLY_CURRENT) == 0)
        return true;
    // The id names the space's folder in the archive.
    if (!CSpacePathGuard::isSafeGlobalID(globalSpaceID)) {
        QV_LOG_WARNING << "C_SPACE_DOWNLOADCONTENT_ONLY_CURRENT: refusing unsafe globalID for space"
                       << spaceID;
        return false;
    }

    QList<QByteArray> globalVersionIDs;
    if (!dataBase()->getNonCurrentVersionsToDeleteFromArchive(spaceID, fileID, globalVersionIDs))
        return false;

    bool result = true;
    for (const QByteArray &id : qAsConst(globalVersionIDs)) {
        const QString globalVersionID = idText(id);
        // A global id from another member becomes a file name: one that could name another place
        // is left alone, flag and all.
        if (!CSpacePathGuard::isSafeGlobalID(globalVersionID)) {
            QV_LOG_WARNING << "C_SPACE_DOWNLOADCONTENT_ONLY_CURRENT: refusing unsafe globalVersionID"
                           << spaceID << globalVersionID;
            result = false;
            continue;
        }
        const QString folder
            = CArchiveManager::getPathToFileInArchive(globalSpaceID, globalVersionID, true, true);
        const QString blobPath = folder + globalVersionID;
        QV_LOG_DEBUG << "removing from archive ..." << blobPath;
        if (folder.isEmpty() || !contentInsideSpaceArchive(folder, globalSpaceID)) {
            QV_LOG_WARNING << "C_SPACE_DOWNLOADCONTENT_ONLY_CURRENT: blob folder outside the space's archive"
                           << folder;
            result = false;
            continue;
        }
        if (!dataBase()->unsetArchived(spaceID, id)) {
            QV_LOG_CRITICAL << "C_SPACE_DOWNLOADCONTENT_ONLY_CURRENT: failed to unset archived in db"
                            << spaceID << globalVersionID;
            result = false;
            continue;
        }
        const QFileInfo blob(blobPath);
        if ((blob.exists() || blob.isSymLink()) && !QFile::remove(blobPath)) {
            QFile::rename(blobPath, blobPath + QStringLiteral("_non_current_deleted"));
            QV_LOG_WARNING << "failed to remove blob from archive" << blobPath;
            result = false;
        }
    }
    return result;
}

bool CSyncVersions::checkAndHandleDownloadContentVersionCount(unsigned int spaceID, unsigned int fileID)
{
    QV_LOG_DEBUG << "SpaceID:" << spaceID << "FileID:" << fileID;
    unsigned int mode = 0;
    QString globalSpaceID;
    if (!readSpaceSettings(spaceID, mode, globalSpaceID))
        return false;
    if ((mode & cDownloadContentVersionCount) == 0)
        return true;

    // A version handed to the final deletion that the database names again was not deleted:
    // asking again would only repeat the failure, for ever.
    QSet<QByteArray> handedOver;
    for (;;) {
        QByteArray globalVersionID;
        if (!dataBase()->getVersionToDeleteByVersionLimit(spaceID, fileID, globalVersionID))
            return true;
        if (handedOver.contains(globalVersionID)) {
            QV_LOG_WARNING << "version over the limit was not deleted, giving up for file" << spaceID
                           << fileID << idText(globalVersionID);
            return false;
        }
        handedOver.insert(globalVersionID);
        unsigned int versionID = 0;
        if (!dataBase()->globalVersionIDExists(spaceID, globalVersionID, versionID, false)) {
            QV_LOG_CRITICAL << "failed to get versionID by globalVersionID" << idText(globalVersionID);
            return false;
        }
        if (CEventVersionDeleted *event = createVersionDeletedEvent(spaceID, fileID, versionID))
            worker().processGuiDeleteVersionFinallyEvent(event);
    }
}

CEventVersionDeleted *CSyncVersions::createVersionDeletedEvent(
    unsigned int spaceID, unsigned int fileID, unsigned int versionID)
{
    CEventVersionDeleted *event = new CEventVersionDeleted();
    bool rowInserted = false;
    // The row-locking reads share one transaction, ended before the row is stored.
    CDBConnection *transaction = nullptr;
    const auto fail = [&] {
        rollbackContentReads(transaction);
        transaction = nullptr;
        bookkeeping().cleanUpEventIn(event, rowInserted, true);
        return static_cast<CEventVersionDeleted *>(nullptr);
    };
    try {
        const CGlobalData *data = QV2GlobalData();
        event->setCreatorType(cCreatorTypeGui);
        // This device's own action: its id lets the program tell the stored row as its own when the
        // row is taken up again, and is recorded as the deleter of the version.
        event->setGlobalCreatorID(data ? data->getGlobalDeviceID() : QString());
        event->setSpaceID(spaceID);
        event->setLocalID(fileID);
        event->setDeleteTimeStamp(context().currentTime().toUTC());
        CEventFileInfo *info = new CEventFileInfo();
        event->setFileInfo(info);

        QString globalSpaceID;
        CExternalSpaceController *spaces = CExternalSpaceController::instance();
        if (!spaces || !spaces->getGlobalIDForSpace(spaceID, globalSpaceID)) {
            QV_LOG_WARNING << "Could not get GlobalID for Space " << spaceID;
            return fail();
        }
        QV_LOG_DEBUG << "globalSpaceID:" << globalSpaceID;

        CDBFileSystemAPI *db = dataBase();
        CDBConnection &connection = db->dbConnection();
        if (!connection.isInTransaction()) {
            connection.startTransaction();
            transaction = &connection;
        }
        CDBVersionEntry version;
        if (!db->getVersionEntryByLocalID(spaceID, versionID, version)) {
            QV_LOG_CRITICAL << "no version information found for versionID" << spaceID << versionID;
            return fail();
        }
        if (version.getFileID() != fileID) {
            QV_LOG_CRITICAL << "version does not belong to the file" << spaceID << versionID << fileID;
            return fail();
        }
        CDBFileEntry file;
        if (!db->getFileEntryByLocalID(spaceID, fileID, file)) {
            QV_LOG_CRITICAL << "no file information found for fileID" << spaceID << fileID;
            return fail();
        }
        // The file's current version is what the folder shows: never deleted, whatever the count.
        if (file.getCurrentVersionID() == versionID) {
            QV_LOG_CRITICAL << "refusing to delete the current version of file" << spaceID << fileID
                            << versionID;
            return fail();
        }
        QByteArray globalFileID;
        if (!db->getGlobalFileIDByID(spaceID, version.getFileID(), globalFileID)) {
            QV_LOG_CRITICAL << "no globalID found for fileID" << spaceID << fileID;
            return fail();
        }
        if (transaction) {
            transaction->commitTransaction();
            transaction = nullptr;
        }
        const QString globalVersionID = idText(version.getGlobalID());
        QV_LOG_DEBUG << "globalVID:" << globalVersionID;
        QV_LOG_DEBUG << "globalParentFID" << idText(globalFileID);
        QV_LOG_DEBUG << "path:" << file.getPath();
        QV_LOG_DEBUG << "name:" << file.getName();

        info->setFileTimeStamp(version.getCreated());
        info->setFilePath(file.getPath());
        info->setFileName(file.getName());
        event->setGlobalSpaceID(globalSpaceID);
        event->setGlobalID(globalVersionID);
        event->setParentGlobalID(idText(globalFileID));

        QByteArray serialized;
        if (!serializeFactory().writeToByteArray(event, serialized)) {
            QV_LOG_CRITICAL << "failed to serialize version deleted event";
            return fail();
        }
        unsigned int syncState = 0;
        const bool silent = spaces->getSpaceSyncStateForSpace(spaceID, syncState) && syncState == 1;
        unsigned int eventID = 0;
        if (!db->insertEventIn(spaceID, serialized, eventID,
                silent ? C_EVENTIN_FLAGS_SYNCSTATE_SILENCE : C_EVENTIN_FLAGS_NOFLAGS,
                event->getGlobalCreatorID().toLatin1(), cWaiting)
            || eventID == 0) {
            // An event without its row could be neither cleaned up nor tried again.
            QV_LOG_CRITICAL << "failed to insert event in";
            return fail();
        }
        rowInserted = true;
        event->setEventID(eventID);
        if (silent || !data
            || event->getGlobalCreatorID().compare(data->getGlobalDeviceID(), Qt::CaseInsensitive) != 0)
            emit worker().eventInStarted(event->getClassTypeID());
        return event;
    } catch (abi::__forced_unwind &) {
        // The thread is being cancelled: no more statements; a stored row is taken up at the next
        // start as this device's own event.
        IGuardedEmit::deleteEvent(event);
        throw;
    } catch (CException *e) {
        if (e) {
            QV_LOG(SyncHandler::failureLevel(spaceID, e)) << e->what();
            delete e;
        } else {
            QV_LOG_CRITICAL << "CException with null pointer";
        }
        return fail();
    } catch (const CException &e) {
        QV_LOG(CException::logLevelOf(&e)) << e.what();
        return fail();
    } catch (...) {
        QV_LOG_CRITICAL << "Unkown exception";
        return fail();
    }
}
