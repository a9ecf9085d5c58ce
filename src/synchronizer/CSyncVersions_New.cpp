#include "EventsAndMessages/ClassTypeIDs.h"
#include "EventsAndMessages/QVEvents.h"
#include "dbapi/SyncVersionOnDisk.h"
#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSyncBookkeeping.h"
#include "synchronizer/CSyncDelays.h"
#include "synchronizer/CSyncExchange.h"
#include "synchronizer/CSyncFrame.h"
#include "synchronizer/CSyncRewrites.h"
#include "synchronizer/CSyncVersions.h"
#include "synchronizer/CSynchronizer.h"
#include "synchronizer/SyncEventInFlags.h"
#include "synchronizer/SyncHandlerSupport.h"

// A new version of a file, made by another member (or this device's own version coming back from
// the log), is recorded in the database and, when it becomes the file's current version and its
// blob is here, written into the space folder. The database comes first here: a version is never
// lost because its content could not be written, and its content reaches the folder only after
// the blob was checked against the version. A file the user changed here is never replaced.
//
// Every road ends the event exactly once: cleaned up (row removed), waiting for its blob, or let
// go with its row kept so that it is applied again in this run. A replay after a failure finds
// the version recorded and finishes what the first delivery left: the content is written, or a
// file that already is the version is taken over.

#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventVersionCreated.h"
#include "dbapi/CDBExceptions.h"
#include "dbapi/CDBFileEntry.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "dbapi/CDBVersionEntry.h"
#include "dbapi/CHistoryText.h"
#include "fsapi/CFSOperations.h"
#include "misc/CPathOperations.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"

#include <QCoreApplication>

#include <cxxabi.h>

namespace {

const char *const cNullException = "catched exception with null pointer";

} // namespace

CSyncVersions::CSyncVersions(CSyncContext &context)
    : ASyncPart(context)
{
}

bool CSyncVersions::apply(AEvent *event, bool gui)
{
    using SyncHandler::routeTyped;
    // Through the worker's handlers, the interface its callers and tests use.
    CFSJobSynchronizer &w = worker();
    switch (event->getClassTypeID()) {
    case C_EVENTTYPE_VERSION_CREATED:
        return routeTyped<CEventVersionCreated>(
            event, [&](CEventVersionCreated *typed) { w.processCreateVersionEvent(typed); });
    case C_EVENTTYPE_VERSION_DELETED:
        return routeTyped<CEventVersionDeleted>(event, [&](CEventVersionDeleted *typed) {
            if (gui)
                w.processGuiDeleteVersionFinallyEvent(typed);
            else
                w.processDeleteVersionFinallyEvent(typed);
        });
    case C_EVENTTYPE_VERSION_META_CREATED:
        return routeTyped<CEventVersionNewMeta>(
            event, [&](CEventVersionNewMeta *typed) { w.processCreateVersionMeta(typed); });
    case C_EVENTTYPE_VERSION_CREATED_RESOLVING_CONFLICT:
        return routeTyped<CEventVersionCreatedResolvingConflict>(
            event, [&](CEventVersionCreatedResolvingConflict *typed) {
                quint32 fileID = 0; // not read here
                if (gui)
                    w.processGuiCreateVersionResolvingConflict(typed);
                else
                    w.processCreateVersionResolvingConflict(typed, fileID);
            });
    case C_EVENTTYPE_VERSION_CONFLICT_IGNORED:
        return routeTyped<CEventVersionConflictIgnored>(event, [&](CEventVersionConflictIgnored *typed) {
            if (gui)
                w.processGuiIgnoreVersionConflict(typed);
            else
                w.processIgnoreVersionConflict(typed);
        });
    case C_EVENTTYPE_MAKE_VERSION_CURRENT:
        return routeTyped<CEventVersionMakeCurrent>(event, [&](CEventVersionMakeCurrent *typed) {
            quint32 fileID = 0; // not read here
            if (gui)
                w.processGuiVersionMakeCurrent(typed);
            else
                w.processVersionMakeCurrent(typed, fileID);
        });
    default:
        return false;
    }
}

bool CSyncVersions::processCreateVersionEvent(CEventVersionCreated *event)
{
    QV_LOG_DEBUG << "processing CEventVersionCreated ...";
    if (!event) {
        QV_LOG_DEBUG << "finished CEventVersionCreated ...";
        return false;
    }

    const quint32 spaceID = event->getSpaceID();
    const QString globalSpaceID = event->getGlobalSpaceID();
    const QString globalVersionID = event->getGlobalID();
    const QString globalFileID = event->getRelatedFileGlobalID();
    const QString parentGlobalID = event->getParentGlobalID();
    const QString creatorID = event->getGlobalCreatorID();

    CEventFileInfo *info = frame().eventFileInfo(event, __FUNCTION__);
    if (!info)
        return false;
    QString path = info->getFilePath();
    QString name = info->getFileName();

    // The ids become file names (blob, temporary file) and the path and name come from outside:
    // all are checked before anything is looked up or touched.
    QStringList ids {globalVersionID, globalFileID, globalSpaceID};
    if (!context().isOwnGuiEvent(event) || !parentGlobalID.isEmpty())
        ids.append(parentGlobalID);
    QString rootPath;
    QByteArray spaceKey;
    bool fat = false;
    if (!frame().enterFrame(event, __FUNCTION__, ids, {{path, name}}, rootPath, &spaceKey, &fat))
        return false;

    // Set once the event is handed on; the catch clauses below end only an event still in hand.
    bool disposed = false;
    auto cleanUp = [&](bool outcome) {
        disposed = true;
        bookkeeping().cleanUpEventIn(event, true, true);
        return outcome;
    };

    QString target;
    bool result = false;
    try {
        QV_LOG_DEBUG << "SpaceID:" << spaceID << "GlobalFileID:" << globalFileID
                     << "GlobalVersionID:" << globalVersionID;
        QV_LOG_DEBUG << "Path:" << path << "Name:" << name;

        CDBFileSystemAPI *db = dataBase();
        unsigned int fileID = 0;
        bool isDirectory = false;
        bool deleted = false;
        if (!db->globalFileIDExistsEx(
                spaceID, globalFileID.toLatin1(), fileID, isDirectory, deleted, path, name, false)) {
            QV_LOG_WARNING << "no file information found in db -> regard as create new file!!";
            CEventFirstFileCreated *created = rewrites().createFirstFileCreatedEvent(event);
            if (!created) {
                QV_LOG_WARNING << "failed to convert CEventVersionCreated to CEventFirstFileCreated.";
                return cleanUp(false);
            }
            // The incoming row now holds the new event, which the file handler ends.
            disposed = true;
            bookkeeping().cleanUpEventIn(event, false, true);
            return worker().processCreateFileEvent(created);
        }

        // From here on the database's path and name; the database step sees them too.
        info->setFilePath(path);
        info->setFileName(name);
        if (!CSyncFrame::isFrameIdentityAccepted(__FUNCTION__, {}, {{path, name}}))
            return cleanUp(false);

        unsigned int inFSID = 0;
        qint64 inFSSize = 0;
        QDateTime inFSCreated;
        if (!deleted) {
            QByteArray inFSCreator;
            QByteArray inFSGlobalID;
            QByteArray inFSFingerprint;
            if (!db->getCurrentVersionInFSInfo(spaceID, fileID, inFSID, inFSSize, inFSCreated, inFSCreator,
                    inFSGlobalID, inFSFingerprint)) {
                QV_LOG_WARNING << "no currentVersionInFS information found" << path << name;
                inFSID = 0;
                inFSSize = 0;
                inFSCreated = QDateTime();
            }
            QString parentPath;
            QString parentName;
            quint32 parentID = 0;
            if (!frame().rewriteParentFromRow(event, path, true, parentPath, parentName, parentID))
                return cleanUp(false);
        }

        unsigned int versionID = 0;
        bool conflicted = false;
        bool isCurrent = false;
        bool archived = event->getArchived();
        // A version that was recorded before but whose content an earlier delivery did not finish.
        bool resumed = false;
        // The conflict rule decided which version the file shows (this device's own version back).
        bool settled = false;
        const bool held = db->globalVersionIDExists(spaceID, globalVersionID.toLatin1(), versionID, false);
        if (held) {
            result = db->setVersionNumber(spaceID, globalFileID.toLatin1(), globalVersionID.toLatin1());
            if (!result)
                QV_LOG_CRITICAL << "Failed to set versionNumber";
            if (deleted)
                return cleanUp(result);
            if (!CSyncFrame::isOwnDeviceEvent(creatorID)) {
                unsigned int currentID = 0;
                bool versionDeleted = false;
                bool compressed = false;
                if (db->getCurrentVersionID(spaceID, fileID, currentID, false) && currentID == versionID
                    && db->globalVersionIDExistsEx(spaceID, globalVersionID.toLatin1(), versionID,
                        versionDeleted, compressed, archived, false)
                    && !versionDeleted) {
                    resumed = true;
                    isCurrent = true;
                }
            } else {
                // Numbered now, this device's own side of a conflict no longer keeps the file: the
                // conflict rule picks its current version, as on every other device.
                unsigned int settledID = 0;
                settled = db->settleConflictedCurrentVersion(spaceID, fileID, settledID);
            }
        } else {
            bool created = false;
            // Leaves that waited for this version stand on it now, and another is current.
            bool repicked = false;
            try {
                created = db->createFileVersion(event, conflicted, versionID, false, 0, &repicked);
            } catch (Exceptions::CDBEarlierUnknown *e) {
                // Its previous version has not come yet: the version waits for it, and only once
                // that never comes does it go in as a leaf of its own.
                const QByteArray awaited = e->awaited();
                delete e;
                if (delays().waitForEarlier(
                        event, awaited, path, name, CSyncDelays::ENeverCame::eAppliedWithout)) {
                    disposed = true;
                    return false;
                }
                // The ledger keeps the leaf on the queue's clock, as it kept the wait.
                const qint64 now = synchronizer() ? synchronizer()->currentTime().toMSecsSinceEpoch() : 0;
                created = db->createFileVersion(event, conflicted, versionID, true, now, &repicked);
            }
            if (!created) {
                QV_LOG_CRITICAL << "failed to create fileversion in db";
                return cleanUp(false);
            }
            result = true;
            if (deleted) {
                // The version went to the trash with its file: nothing reaches the folder.
                return cleanUp(true);
            }
            unsigned int currentID = 0;
            if (!db->getCurrentVersionID(spaceID, fileID, currentID, false)) {
                QV_LOG_CRITICAL << "failed to get new currentVersion information for file";
                return cleanUp(false);
            }
            QV_LOG_DEBUG << "versionID:" << versionID << "currentVersionID:" << currentID;
            isCurrent = versionID == currentID;
            // The conflict rule, or a line this version joined, may make another version current
            // than the one in the folder.
            settled = (conflicted || repicked) && !isCurrent;
        }

        const QString absoluteParentPath = CPathOperations::makeAbsolutePath(rootPath, path, false);
        QV_LOG_DEBUG << "absoluteParentPathAndName:" << absoluteParentPath;
        target = absoluteParentPath + name;
        // A name or a whole path the system cannot hold stays in the database only.
        const bool tooLong = CPathOperations::isPathTooLong(rootPath, path, name, false)
            || CSyncFrame::isWholePathTooLong(target);

        if (archived && isCurrent) {
            bookkeeping().createDownloadFinishedEventAndEmitToHistory(
                spaceID, globalVersionID, path, name, creatorID);
            if (!tooLong) {
                if (CSyncFrame::diskParentPlace(rootPath, absoluteParentPath)
                    == CSyncFrame::eDiskParentOutside) {
                    QV_LOG_WARNING << "refused writing a version whose folder lies outside the space:"
                                   << absoluteParentPath;
                    return cleanUp(false);
                }
                const qint64 versionSize = info->getFileSize();
                const QDateTime versionCreated = info->getModifiactionTimeStamp();
                if (resumed
                    && SyncVersionOnDisk::isUnchangedOnDisk(
                        target, versionSize, versionCreated, info->getFingerPrint(), fat)) {
                    // An earlier delivery wrote the content but could not record it: taken over.
                    if (inFSID != versionID && !db->setCurrentVersionInFS(spaceID, fileID, versionID)) {
                        QV_LOG_CRITICAL << "failed to update current version in fs entry for file"
                                        << globalFileID;
                        return cleanUp(false);
                    }
                    unsigned long long fsID = 0;
                    if (fileSystem()->getFSID(target, fsID))
                        db->setFSID(spaceID, fileID, quint64(fsID));
                    else
                        QV_LOG_WARNING << "failed to get FSID for file" << globalFileID;
                } else {
                    QV_LOG_DEBUG << "start exchange in file system"
                                 << "- fileID:" << fileID << "- versionID:" << versionID;
                    bool delay = false;
                    CBlobConverter::_ConvertError_ error = CBlobConverter::eNoError;
                    result = exchange().exchangeCurrentVersionInFS(spaceID, globalSpaceID, globalFileID,
                        globalVersionID, creatorID, delay, error, rootPath, path, name, spaceKey,
                        info->isCompressed(), info->getFileTimeStamp(), versionCreated, inFSCreated, inFSSize,
                        true);
                    if (!result) {
                        QV_LOG(SyncHandler::exchangeFailureLevel(delay, rootPath))
                            << "failed to exchange" << globalVersionID;
                        if (delay) {
                            disposed = true;
                            delays().delayBlobExchange(event, path, name, error, true);
                            return false;
                        }
                        // The blob is asked for again (its download writes the content) or the
                        // place was refused: the recorded version is all this event can give.
                        return cleanUp(false);
                    }
                }
            }
        }

        if (settled && !tooLong) {
            bool delay = false;
            CBlobConverter::TConvertError error = CBlobConverter::eNoError;
            if (!placeSettledCurrentVersion(
                    spaceID, globalSpaceID, fileID, rootPath, spaceKey, delay, error)) {
                if (delay) {
                    disposed = true;
                    delays().delayBlobExchange(event, path, name, error, true);
                    return false;
                }
                // The blob is asked for again; its download writes the current version.
                result = false;
            }
        }

        if (held && CSyncFrame::isOwnDeviceEvent(creatorID))
            result = checkAndHandleDownloadContentVersionCount(spaceID, fileID);
        if (conflicted) {
            emit worker().conflictDetected(spaceID, path, name);
            bookkeeping().createBlobErrorEventAndEmitToHistory(spaceID, globalVersionID, path, name,
                creatorID, CHistoryText::source(CHistoryText::cConflicted));
        } else if (!settled) {
            result = checkAndHandleDownloadContentOnlyCurrent(spaceID, fileID);
        }
        emit worker().refreshDBPathInfo(spaceID, path);
    } catch (abi::__forced_unwind &) {
        throw;
    } catch (Exceptions::FileSystemException *e) {
        QV_LOG(CException::logLevelOf(e)) << target << (e ? e->what() : cNullException);
        delete e;
        result = false;
    } catch (Exceptions::CDBFileSystemException *e) {
        // The database refused the event (a folder row, an unknown previous version): it cannot be
        // applied as it stands.
        QV_LOG_WARNING << (e ? e->what() : cNullException);
        delete e;
        return disposed ? false : cleanUp(false);
    } catch (CException *e) {
        // A lock conflict is tried again at once, before the events behind it; any other failure
        // of the connection or a transaction: the event is applied again in this run, and finds
        // what this delivery recorded.
        if (!disposed && bookkeeping().retriesInPlace(event, e)) {
            delete e;
            return false;
        }
        QV_LOG(SyncHandler::failureLevel(spaceID, e)) << (e ? e->what() : cNullException);
        delete e;
        if (!disposed)
            bookkeeping().releaseEventKeepRow(event);
        return false;
    } catch (...) {
        QV_LOG_CRITICAL << "Unkown exception";
        if (!disposed)
            bookkeeping().releaseEventKeepRow(event);
        return false;
    }

    if (!disposed)
        bookkeeping().cleanUpEventIn(event, true, true);
    QV_LOG_DEBUG << "finished CEventVersionCreated ...";
    return result;
}

bool CSyncVersions::placeSettledCurrentVersion(quint32 spaceID, const QString &globalSpaceID,
    unsigned int fileID, QString &rootPath, const QByteArray &spaceKey, bool &delay,
    CBlobConverter::TConvertError &error)
{
    CDBFileSystemAPI *db = dataBase();
    CDBFileEntry file;
    if (!db->getFileEntryByLocalID(spaceID, fileID, file) || file.isDeleted())
        return true;
    const unsigned int currentID = file.getCurrentVersionID();
    unsigned int inFSID = 0;
    qint64 inFSSize = 0;
    QDateTime inFSCreated;
    QByteArray inFSCreator;
    QByteArray inFSGlobalID;
    QByteArray inFSFingerprint;
    if (!db->getCurrentVersionInFSInfo(
            spaceID, fileID, inFSID, inFSSize, inFSCreated, inFSCreator, inFSGlobalID, inFSFingerprint)) {
        inFSID = 0;
        inFSSize = 0;
        inFSCreated = QDateTime();
    }
    if (currentID == 0 || currentID == inFSID)
        return true;
    CDBVersionEntry version;
    if (!db->getVersionEntryByLocalID(spaceID, currentID, version) || version.isDeleted())
        return true;
    const QString path = file.getPath();
    const QString name = file.getName();
    const QString globalVersionID = SyncEventIn::idText(version.getGlobalID());
    if (!version.isArchived()) {
        // Not here yet: its download writes it, being the current version.
        QV_LOG_DEBUG << "settled current version not in the archive, asked for:" << globalVersionID;
        emit worker().doReDownloadBlob(spaceID, globalVersionID, name);
        return true;
    }
    const QString absoluteParentPath = CPathOperations::makeAbsolutePath(rootPath, path, false);
    if (CSyncFrame::diskParentPlace(rootPath, absoluteParentPath) == CSyncFrame::eDiskParentOutside) {
        QV_LOG_WARNING << "refused writing a version whose folder lies outside the space:"
                       << absoluteParentPath;
        return true;
    }
    QV_LOG_DEBUG << "conflict settled: start exchange in file system - fileID:" << fileID
                 << "- versionID:" << currentID;
    const bool placed = exchange().exchangeCurrentVersionInFS(spaceID, globalSpaceID,
        SyncEventIn::idText(file.getGlobalID()), globalVersionID, SyncEventIn::idText(version.getCreatorID()),
        delay, error, rootPath, path, name, spaceKey, version.isCompressed(), file.getCreated(),
        version.getCreated(), inFSCreated, inFSSize, true);
    if (!placed)
        QV_LOG(SyncHandler::exchangeFailureLevel(delay, rootPath)) << "failed to exchange" << globalVersionID;
    emit worker().doUpdateVersionsByPath(spaceID, path);
    return placed;
}
