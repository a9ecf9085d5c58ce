#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSyncBookkeeping.h"
#include "synchronizer/CSyncDelays.h"
#include "synchronizer/CSyncFrame.h"
#include "synchronizer/CSyncVersions.h"

// A member decided to keep a file's conflicting versions as they are: the conflict marks of the
// versions named in the event are cleared, and the file's conflicted flag with them once none is
// left. Only the database changes; the space folder is never touched.
//
// A received event names the versions by their global ids, the user's own decision (this
// device's GUI) by local ids, which must be versions of the file the event names. Every road ends
// the event exactly once: cleaned up (row removed), or let go with its row kept so that it is
// applied again in this run when the connection or a transaction failed.

#include "EventsAndMessages/CEventVersionConflictIgnored.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBExceptions.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "dbapi/CDBVersionEntry.h"
#include "synchronizer/SyncHandlerSupport.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <cxxabi.h>
#include <exception>

namespace {

// Whether a database exception says that the rows are not what the event expects (the data
// refuses the event for good) rather than that the connection or a transaction failed.
bool isRefusedByData(Exceptions::CDBAPIException *e)
{
    return e && e->getPrimaryErrorCode() == CDBAPIErrorCodes::ePrimaryUnexpectedRows;
}

} // namespace

bool CSyncVersions::processIgnoreVersionConflict(CEventVersionConflictIgnored *event)
{
    QV_LOG_DEBUG << "processing CEventVersionConflictIgnored ...";
    if (!event) {
        QV_LOG_DEBUG << "finished CEventVersionConflictIgnored ...";
        return false;
    }

    const quint32 spaceID = event->getSpaceID();
    const QString globalFileID = event->getRelatedFileGlobalID();
    // Only this program's own decisions take the GUI branch, whatever creator type an event carries.
    const bool gui = context().isOwnGuiEvent(event);
    QV_LOG_DEBUG << "SpaceID:" << spaceID << "GlobalFileID:" << globalFileID;

    // The ids go to the database and on to the other members with the outgoing copy: each must be
    // one this system could have made.
    QStringList ids {globalFileID};
    ids.append(event->getConflictedVersionGlobalIDs());
    if (!CSyncFrame::isFrameIdentityAccepted(__FUNCTION__, ids, {})) {
        bookkeeping().cleanUpEventIn(event, true, true);
        return false;
    }

    // The look-ups that lock rows and the resolution share one transaction.
    CDBConnection *transaction = nullptr;
    auto rollBack = [&transaction]() {
        if (!transaction)
            return;
        CDBConnection *open = transaction;
        transaction = nullptr;
        qvExceptionGuard(
            "processIgnoreVersionConflict", "roll back", "", [open] { open->rollbackTransaction(); });
    };
    bool disposed = false;
    auto cleanUp = [&](bool release) {
        rollBack();
        disposed = true;
        bookkeeping().cleanUpEventIn(event, true, release);
    };
    // A lock conflict (`e`) is tried again at once, before the events behind it; anything else
    // keeps the row. True when tried again.
    auto keepRow = [&](const CException *e) {
        rollBack();
        disposed = true;
        if (bookkeeping().retriesInPlace(event, e))
            return true;
        bookkeeping().releaseEventKeepRow(event);
        return false;
    };

    bool result = false;
    try {
        CDBFileSystemAPI *db = dataBase();
        unsigned int fileID = 0;
        bool isDirectory = false;
        bool deleted = false;
        QString path;
        QString name;
        unsigned int currentVersionID = 0;
        unsigned int inFolderVersionID = 0;
        if (!db->globalFileIDExistsEx(spaceID, globalFileID.toLatin1(), fileID, isDirectory, deleted, path,
                name, currentVersionID, inFolderVersionID, false)) {
            // The file's own event has not been applied yet: the choice waits for it.
            rollBack();
            if (delays().waitForEarlier(event, globalFileID.toLatin1(), QString(), QString())) {
                disposed = true;
                return false;
            }
            QV_LOG_WARNING << "no file information found in db -> skip!!";
            cleanUp(true);
            return false;
        }
        QV_LOG_DEBUG << "Path:" << path << "Name:" << name;

        CDBConnection &connection = db->dbConnection();
        auto begin = [&]() {
            if (!connection.isInTransaction()) {
                connection.startTransaction();
                transaction = &connection;
            }
        };
        auto commit = [&]() {
            if (!transaction)
                return;
            // A failed commit leaves the transaction to the roll-back of the failure road.
            transaction->commitTransaction();
            transaction = nullptr;
        };

        if (gui) {
            const QList<unsigned int> versionIDs = event->getConflictedVersionLocalIDs();
            begin();
            // A decision about one file resolves nothing of another.
            for (unsigned int versionID : versionIDs) {
                CDBVersionEntry version;
                if (!db->getVersionEntryByLocalID(spaceID, versionID, version)
                    || version.getFileID() != fileID) {
                    QV_LOG_WARNING << "refused event naming a version that is not of the file:" << versionID
                                   << globalFileID;
                    cleanUp(true);
                    return false;
                }
            }
            if (!db->isFileConflicted(spaceID, fileID, true)) {
                // The decision holds already: an own decision tried again after its recording
                // failed, or one that a member's decision overtook. It is recorded now.
                QV_LOG_WARNING << "conflict already ignored, recording the decision:" << globalFileID;
            } else if (!db->resolveConflict(spaceID, fileID, versionIDs)) {
                QV_LOG_CRITICAL << "failed to ignore conflict";
                cleanUp(true);
                return false;
            }
            commit();
            result = true;
        } else {
            if (db->isFileConflicted(spaceID, fileID, false)) {
                begin();
                QList<unsigned int> versionIDs;
                // Versions this device does not know are no part of its conflict.
                for (const QString &globalVersionID : event->getConflictedVersionGlobalIDs()) {
                    unsigned int versionID = 0;
                    if (db->globalVersionIDExists(spaceID, globalVersionID.toLatin1(), versionID, true))
                        versionIDs.append(versionID);
                }
                if (!db->resolveConflict(spaceID, fileID, versionIDs)) {
                    QV_LOG_CRITICAL << "failed to ignore conflict";
                    cleanUp(true);
                    return false;
                }
                commit();
            }
            result = checkAndHandleDownloadContentOnlyCurrent(spaceID, fileID);
        }

        if (!deleted) {
            QV_LOG_DEBUG << "emit ..." << globalFileID;
            if (!gui) {
                frame().emitHistoryCopy(event);
                emit worker().doUpdateVersionsByPath(spaceID, path);
            }
        }
    } catch (abi::__forced_unwind &) {
        throw;
    } catch (Exceptions::CDBFileSystemException *e) {
        // The database refused the event as it stands.
        QV_LOG_WARNING << (e ? e->what() : "catched exception with null pointer");
        delete e;
        if (!disposed)
            cleanUp(true);
        return false;
    } catch (CException *e) {
        // Rows other than the event expects: another member's change or a race, not a fault.
        if (isRefusedByData(dynamic_cast<Exceptions::CDBAPIException *>(e))) {
            QV_LOG_WARNING << (e ? e->what() : "catched exception with null pointer");
            delete e;
            if (!disposed)
                cleanUp(true);
            return false;
        }
        // The connection or a transaction failed: the event is applied again in this run (a lock
        // conflict at once).
        const bool inPlace = !disposed && keepRow(e);
        if (!inPlace)
            QV_LOG(SyncHandler::failureLevel(spaceID, e))
                << (e ? e->what() : "catched exception with null pointer");
        delete e;
        return false;
    } catch (const std::exception &e) {
        QV_LOG_CRITICAL << e.what();
        if (!disposed)
            keepRow(nullptr);
        return false;
    } catch (...) {
        QV_LOG_CRITICAL << "Unkown exception";
        if (!disposed)
            keepRow(nullptr);
        return false;
    }

    // A decision of this device's GUI that was applied stays alive for its outgoing copy.
    bookkeeping().cleanUpEventIn(event, true, !(gui && result));
    QV_LOG_DEBUG << "finished CEventVersionConflictIgnored ...";
    return result;
}
