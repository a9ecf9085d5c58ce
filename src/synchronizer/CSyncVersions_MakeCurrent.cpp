// A file never goes back in time: making an older version current again, or picking one version
// to resolve a conflict, records a new version that clones the chosen one. The new version goes
// into the database first; its content goes into the space folder only when it is at hand and the
// file there is still the version recorded as being there. A file changed here is the user's and
// stays: a scan records it, and it is never marked as holding the clone.
//
// Both event classes take one road; SClonedVersionRoad carries what differs between them.
#include "dbapi/SyncVersionOnDisk.h"
#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSyncBookkeeping.h"
#include "synchronizer/CSyncDelays.h"
#include "synchronizer/CSyncExchange.h"
#include "synchronizer/CSyncFrame.h"
#include "synchronizer/CSyncVersions.h"
#include "synchronizer/SyncEventInFlags.h"
#include "synchronizer/SyncHandlerSupport.h"

#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/ClassTypeIDs.h"
#include "EventsAndMessages/QVEvents.h"
#include "dbapi/CDBExceptions.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "fsapi/CFSOperations.h"
#include "misc/CPathOperations.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"

#include <QFile>
#include <QFileInfo>

#include <cxxabi.h>
#include <functional>
#include <sys/stat.h>

struct CSyncVersions::SClonedVersionRoad
{
    // The handler the log lines are filed under.
    const char *function = nullptr;
    // A conflict resolution: history copies of received events, download-finished history, and
    // its own end-log text.
    bool resolving = false;
    QString clonedGlobalID;
    QString relatedFileGlobalID;
    unsigned int relatedFileLocalID = 0;
    // The database step of a received event (by the event itself); `repicked` is set when leaves
    // that waited for the new version made another one current.
    std::function<bool(unsigned int &versionID, bool &repicked)> createReceived;
    // The database step of this program's GUI (by local ids, stamped `addedToSpace`); writes what
    // the outgoing copy needs besides the time stamp and the fingerprint into the event.
    std::function<bool(
        unsigned int fileID, const QDateTime &addedToSpace, QByteArray &fingerprint, unsigned int &versionID)>
        createLocal;
};

namespace {

using namespace SyncVersionOnDisk;

// Whether something other than the version recorded in the folder stands at `target`: a link, a
// folder, or a file that is not that version (size, time or content). Nothing there, or nothing
// recorded (`recorded` false), is no local change.
bool isLocallyChanged(const QString &target, bool recorded, const QDateTime &inFSCreated, qint64 inFSSize,
    const QByteArray &inFSFingerprint, bool fat)
{
    struct stat status;
    if (::lstat(QFile::encodeName(target).constData(), &status) != 0)
        return false;
    if (!S_ISREG(status.st_mode))
        return true;
    if (!recorded)
        return false;
    return !isUnchangedOnDisk(target, inFSSize, inFSCreated, inFSFingerprint, fat);
}

} // namespace

bool CSyncVersions::applyClonedVersionEvent(
    CEventFileCreated *event, const SClonedVersionRoad &road, quint32 &versionID)
{
    const char *const function = road.function;
    auto endLog = [&](bool result) {
        if (road.resolving)
            QV_LOG_IN(function, QtDebugMsg) << "finished CEventVersionCreatedResolvingConflict ...";
        else
            QV_LOG_IN(function, QtDebugMsg) << "finished processing CEventVersionMakeCurrent:" << result;
    };

    const quint32 spaceID = event->getSpaceID();
    const QString globalSpaceID = event->getGlobalSpaceID();
    const QString globalVersionID = event->getGlobalID();
    const QString creatorID = event->getGlobalCreatorID();
    const QString parentGlobalID = event->getParentGlobalID();
    const bool archived = event->getArchived();
    // Only this program's own actions take the GUI branch, whatever creator type an event carries.
    const bool gui = context().isOwnGuiEvent(event);
    const bool own = CSyncFrame::isOwnDeviceEvent(creatorID);

    CEventFileInfo *info = event->getFileInfo();
    if (!info) {
        // Nothing in it could ever be applied.
        QV_LOG_IN(function, QtWarningMsg)
            << "refused event without file information (infoE), event ID" << event->getEventID();
        bookkeeping().cleanUpEventIn(event, true, true);
        endLog(false);
        return false;
    }
    const QDateTime fileTime = info->getFileTimeStamp();
    const QDateTime modificationTime = info->getModifiactionTimeStamp();
    const bool compressed = info->isCompressed();

    // Ids that become file names and places from outside are checked before anything is read or
    // written. A GUI version has no global id before it is uploaded.
    QStringList ids {road.relatedFileGlobalID, globalSpaceID};
    if (!road.clonedGlobalID.isEmpty())
        ids.append(road.clonedGlobalID);
    if (!gui) {
        ids.append(globalVersionID);
        if (!parentGlobalID.isEmpty())
            ids.append(parentGlobalID);
    }
    if (!CSyncFrame::isFrameIdentityAccepted(function, ids, {{info->getFilePath(), info->getFileName()}})) {
        bookkeeping().cleanUpEventIn(event, true, true);
        endLog(false);
        return false;
    }

    QString rootPath;
    QByteArray spaceKey;
    bool fat = false;
    if (!frame().frameSpaceRoot(spaceID, rootPath, &spaceKey, &fat)) {
        // Not the event's fault: it waits for its space.
        bookkeeping().releaseEventKeepRow(event);
        return false;
    }

    // Set once the event is handed on: every road ends it exactly once.
    bool disposed = false;
    // Set once the database holds the new version.
    bool recorded = false;
    auto cleanUp = [&](bool result) {
        disposed = true;
        // The GUI road keeps a successful event to record it as an outgoing one.
        bookkeeping().cleanUpEventIn(event, true, !(gui && result));
        return result;
    };
    auto keepRow = [&]() {
        disposed = true;
        bookkeeping().releaseEventKeepRow(event);
        return false;
    };

    QString target;
    try {
        QV_LOG_IN(function, QtDebugMsg)
            << "SpaceID:" << spaceID << "GlobalFileID:" << road.relatedFileGlobalID
            << "GlobalVersionID:" << globalVersionID << "ClonedVersionGlobalID:" << road.clonedGlobalID;
        QV_LOG_IN(function, QtDebugMsg) << "Path:" << info->getFilePath() << "Name:" << info->getFileName();

        CDBFileSystemAPI *db = dataBase();
        unsigned int fileID = 0;
        bool isDirectory = false;
        bool isDeleted = false;
        QString rowPath;
        QString rowName;
        unsigned int currentVersionID = 0;
        unsigned int inFSVersionID = 0;
        const bool fileKnown = db->globalFileIDExistsEx(spaceID, road.relatedFileGlobalID.toLatin1(), fileID,
            isDirectory, isDeleted, rowPath, rowName, currentVersionID, inFSVersionID, false);

        if (!fileKnown) {
            QV_LOG_IN(function, QtWarningMsg)
                << "no file information found in db -> regard as create new file!!";
            if (gui) {
                // The user acted on a file this database knows; without it there is nothing to
                // clone, and a creation could not carry a version this device never numbered.
                QV_LOG_IN(function, QtWarningMsg)
                    << "own version of an unknown file refused" << road.relatedFileGlobalID;
                return cleanUp(false);
            }
            auto *created = new CEventFirstFileCreated();
            created->setGlobalUserID(event->getGlobalUserID());
            created->setLocalID(event->getLocalID());
            created->setGlobalID(globalVersionID);
            created->setSpaceID(spaceID);
            created->setGlobalSpaceID(globalSpaceID);
            created->setLocalParentID(event->getLocalParentID());
            created->setParentGlobalID(parentGlobalID);
            created->setRelatedFileLocalID(road.relatedFileLocalID);
            created->setRelatedFileGlobalID(road.relatedFileGlobalID);
            created->setGlobalCreatorID(creatorID);
            created->setArchived(archived);
            created->setFileInfo(new CEventFileInfo(*info));

            QByteArray bytes;
            unsigned int newEventID = 0;
            bool inserted = false;
            unsigned int syncState = 0;
            bool stateRead = false;
            try {
                if (!serializeFactory().writeToByteArray(created, bytes) || bytes.isEmpty()) {
                    QV_LOG_IN(function, QtCriticalMsg) << "failed to serialize event";
                    IGuardedEmit::deleteEvent(created);
                    return cleanUp(false);
                }
                CExternalSpaceController *spaces = CExternalSpaceController::instance();
                stateRead = spaces && spaces->getSpaceSyncStateForSpace(spaceID, syncState);
                const unsigned int flags = stateRead && syncState == 1
                    ? SyncEventIn::C_EVENTIN_FLAGS_SYNCSTATE_SILENCE
                    : SyncEventIn::C_EVENTIN_FLAGS_NOFLAGS;
                inserted = db->insertEventIn(
                    spaceID, bytes, newEventID, flags, creatorID.toLatin1(), SyncEventIn::cWaiting);
            } catch (...) {
                IGuardedEmit::deleteEvent(created);
                throw;
            }
            if (!inserted || newEventID == 0) {
                // Without its own row the creation could be lost: this event stays and is tried again.
                QV_LOG_IN(function, QtCriticalMsg) << "failed to insert event in";
                IGuardedEmit::deleteEvent(created);
                return keepRow();
            }
            if ((stateRead && syncState == 1) || !own)
                emit worker().eventInStarted(created->getClassTypeID());
            // Always tied to its row, so that its handler ends that row and nothing else.
            created->setEventID(newEventID);
            // The creation's row carries the change from here on.
            cleanUp(false);
            return worker().processCreateFileEvent(created);
        }

        if (isDirectory) {
            QV_LOG_IN(function, QtWarningMsg) << "file is directory?" << rowPath << rowName;
            return cleanUp(false);
        }
        // From here on the row's place; every later step and copy of the event carries it.
        info->setFilePath(rowPath);
        info->setFileName(rowName);
        if (!CSyncFrame::isFrameIdentityAccepted(function, {}, {{rowPath, rowName}}))
            return cleanUp(false);

        bool knownVersion = false;
        bool newCurrent = false;
        bool repicked = false;
        // The database step of both branches; false when it failed and ended the event.
        auto databaseStep = [&](bool readCurrent) {
            if (gui) {
                const QDateTime now = context().currentTime().toUTC();
                QByteArray fingerprint;
                if (!road.createLocal(fileID, now, fingerprint, versionID)) {
                    QV_LOG_IN(function, QtCriticalMsg) << "failed to create fileversion in db";
                    cleanUp(false);
                    return false;
                }
                recorded = true;
                event->setEventTimeStamp(now);
                info->setFingerPrint(fingerprint);
                return true;
            }
            unsigned int knownID = 0;
            if (db->globalVersionIDExists(spaceID, globalVersionID.toLatin1(), knownID, false)) {
                versionID = knownID;
                if (!db->setVersionNumber(
                        spaceID, road.relatedFileGlobalID.toLatin1(), globalVersionID.toLatin1()))
                    QV_LOG_IN(function, QtCriticalMsg) << "Failed to set versionNumber";
                knownVersion = true;
            } else {
                if (!road.createReceived(versionID, repicked)) {
                    QV_LOG_IN(function, QtCriticalMsg) << "failed to create fileversion in db";
                    cleanUp(false);
                    return false;
                }
                recorded = true;
                if (readCurrent) {
                    unsigned int fileCurrentID = 0;
                    if (!db->getCurrentVersionID(spaceID, fileID, fileCurrentID, false)) {
                        QV_LOG_IN(function, QtCriticalMsg)
                            << "failed to get currentVersion information for file";
                        cleanUp(false);
                        return false;
                    }
                    if (road.resolving)
                        QV_LOG_IN(function, QtDebugMsg)
                            << "versionID:" << versionID << "currentVersionID:" << fileCurrentID;
                    newCurrent = versionID == fileCurrentID;
                }
            }
            if (road.resolving)
                frame().emitHistoryCopy(event);
            return true;
        };

        if (isDeleted) {
            // A trashed file: the database only.
            if (!databaseStep(false))
                return false;
            bool result = true;
            if (!gui) {
                if (knownVersion && own)
                    checkAndHandleDownloadContentVersionCount(spaceID, fileID);
                result = checkAndHandleDownloadContentOnlyCurrent(spaceID, fileID);
            }
            return cleanUp(result);
        }

        QString parentPath;
        QString parentName;
        quint32 parentID = 0;
        if (!frame().rewriteParentFromRow(event, rowPath, true, parentPath, parentName, parentID))
            return cleanUp(false);

        const QString absoluteParentPath = CPathOperations::makeAbsolutePath(rootPath, rowPath, false);
        QV_LOG_IN(function, QtDebugMsg) << "absoluteParentPathAndName:" << absoluteParentPath;
        target = absoluteParentPath + rowName;
        // A path the system cannot hold keeps the file off the disk, as a too long name does.
        const bool tooLong = CPathOperations::isPathTooLong(rootPath, rowPath, rowName, false)
            || CSyncFrame::isWholePathTooLong(target);

        qint64 inFSSize = 0;
        QDateTime inFSCreated;
        QByteArray inFSFingerprint;
        {
            unsigned int inFSInfoID = 0;
            qint64 size = 0;
            QDateTime created;
            QByteArray inFSCreator;
            QByteArray inFSGlobalID;
            if (db->getCurrentVersionInFSInfo(
                    spaceID, fileID, inFSInfoID, size, created, inFSCreator, inFSGlobalID, inFSFingerprint)) {
                inFSVersionID = inFSInfoID;
                inFSSize = size;
                inFSCreated = created;
            } else {
                QV_LOG_IN(function, QtWarningMsg)
                    << "no currentVersionInFS information found" << rowPath << rowName;
            }
        }

        // The user's command waits while the file is being written (a save of a moment ago): the
        // new version is recorded only when its content can follow into the folder, and the command
        // is applied again once the file has settled.
        if (gui && !tooLong && SyncVersionOnDisk::isBusy(target, context().currentTime())) {
            QV_LOG_IN(function, QtWarningMsg) << "file is being written, the command waits:" << target;
            return keepRow();
        }

        if (!databaseStep(true))
            return false;

        // An earlier delivery recorded the version but failed before the folder was recorded as
        // holding it: it is written now, or, when that delivery wrote it already, taken over.
        const bool replay
            = knownVersion && !own && versionID == currentVersionID && inFSVersionID != versionID;
        if (replay) {
            QV_LOG_IN(function, QtWarningMsg)
                << "known current version not yet in the folder:" << globalVersionID;
            newCurrent = true;
        }

        bool result = false;
        if (gui) {
            unsigned int clonedID = 0;
            bool clonedDeleted = false;
            bool clonedCompressed = false;
            bool clonedArchived = false;
            if (road.clonedGlobalID.isEmpty()
                || !db->globalVersionIDExistsEx(spaceID, road.clonedGlobalID.toLatin1(), clonedID,
                    clonedDeleted, clonedCompressed, clonedArchived, false)) {
                QV_LOG_IN(function, QtWarningMsg)
                    << "No clonedVersionGlobalID in db found!" << road.clonedGlobalID;
                result = false;
            } else if (!clonedArchived) {
                QV_LOG_IN(function, QtWarningMsg)
                    << "file is deleted or not archived"
                    << "isDeleted:" << isDeleted << "isArchived:" << clonedArchived;
                result = true;
            } else if (tooLong) {
                result = true;
            } else {
                if (CSyncFrame::diskParentPlace(rootPath, absoluteParentPath)
                    != CSyncFrame::eDiskParentInside) {
                    QV_LOG_IN(function, QtWarningMsg)
                        << "folder of the file missing or outside the space:" << absoluteParentPath;
                    emit worker().doUpdateVersionsByPath(spaceID, rowPath);
                    return cleanUp(false);
                }
                // Marking the folder as holding the clone while it holds the user's newer work would
                // let that work be replaced later: it stays recorded as it was, and a scan records it.
                bool inFolder = true;
                auto keepLocalChange = [&]() {
                    QV_LOG_IN(function, QtWarningMsg) << "newer Version in FS found" << target;
                    bookkeeping().generateScanJob(
                        spaceID, globalSpaceID.toLatin1(), rootPath, absoluteParentPath, false);
                    inFolder = false;
                };
                const bool changedHere = isLocallyChanged(
                    target, inFSVersionID != 0, inFSCreated, inFSSize, inFSFingerprint, fat);
                if (inFSVersionID == clonedID) {
                    QV_LOG_IN(function, QtDebugMsg)
                        << "file in fs is already the resolved version - update modification timestamp";
                    if (changedHere) {
                        keepLocalChange();
                    } else {
                        // Set in place: a file moved out to be stamped and back is reported as made
                        // and gone, and a save between the two was taken with them.
                        if (!fileSystem()->fileExists(target)
                            || !fileSystem()->setTimeStamps(
                                target, QDateTime(), modificationTime, QDateTime(), false))
                            QV_LOG_IN(function, QtWarningMsg)
                                << "failed to update modification timestamp in fs" << target;
                    }
                } else {
                    QV_LOG_IN(function, QtDebugMsg) << "start exchange in file system";
                    QV_LOG_IN(function, QtDebugMsg) << "- fileID:" << fileID;
                    QV_LOG_IN(function, QtDebugMsg) << "- versionID:" << versionID;
                    if (changedHere) {
                        keepLocalChange();
                    } else {
                        bool delay = false;
                        CBlobConverter::TConvertError error = CBlobConverter::TConvertError(0);
                        QString root = rootPath;
                        if (!exchange().exchangeCurrentVersionInFS(spaceID, globalSpaceID,
                                road.relatedFileGlobalID, road.clonedGlobalID, creatorID, delay, error, root,
                                rowPath, rowName, spaceKey, clonedCompressed, fileTime, modificationTime,
                                inFSCreated, inFSSize, false)) {
                            emit worker().doUpdateVersionsByPath(spaceID, rowPath);
                            if (!delay)
                                return cleanUp(false);
                            // Written to since the check above: the version is recorded and goes
                            // out; what stands in the folder is the user's newer work, which a scan
                            // records after it.
                            keepLocalChange();
                        }
                        // The exchange also answers true when it kept a file saved meanwhile: only a
                        // file carrying the clone's time was written by it.
                        QFileInfo written(target);
                        written.setCaching(false);
                        if (modificationTime.isValid()
                            && !sameVersionTime(written.lastModified(), modificationTime, fat)) {
                            QV_LOG_IN(function, QtWarningMsg)
                                << "file in folder kept, not the clone:" << target;
                            inFolder = false;
                        }
                    }
                }
                if (inFolder && !db->setCurrentVersionInFS(spaceID, fileID, versionID)) {
                    QV_LOG_IN(function, QtCriticalMsg)
                        << "failed to update currentVersionInFS flag in db for file" << target;
                    return cleanUp(false);
                }
                result = true;
            }
        } else {
            if (archived && newCurrent) {
                if (road.resolving)
                    bookkeeping().createDownloadFinishedEventAndEmitToHistory(
                        spaceID, globalVersionID, rowPath, rowName, creatorID);
                if (!tooLong) {
                    if (CSyncFrame::diskParentPlace(rootPath, absoluteParentPath)
                        == CSyncFrame::eDiskParentOutside) {
                        QV_LOG_IN(function, QtWarningMsg)
                            << "refused writing through a folder outside the space:" << absoluteParentPath;
                        return cleanUp(false);
                    }
                    QFileInfo onDisk(target);
                    onDisk.setCaching(false);
                    if (replay && !onDisk.isSymLink() && onDisk.isFile()
                        && isUnchangedOnDisk(
                            target, info->getFileSize(), modificationTime, info->getFingerPrint(), fat)) {
                        QV_LOG_IN(function, QtWarningMsg)
                            << "taking over the version already in the folder:" << target;
                        if (!db->setCurrentVersionInFS(spaceID, fileID, versionID)) {
                            QV_LOG_IN(function, QtCriticalMsg)
                                << "failed to update currentVersionInFS flag in db for file" << target;
                            return keepRow();
                        }
                        unsigned long long fsID = 0;
                        if (!fileSystem()->getFSID(target, fsID)
                            || !db->setFSID(spaceID, road.relatedFileGlobalID.toLatin1(), quint64(fsID))) {
                            // Only a recorded detail: a scan fills it in.
                            QV_LOG_IN(function, QtWarningMsg) << "failed to update FSID for file" << target;
                            bookkeeping().generateScanJob(
                                spaceID, globalSpaceID.toLatin1(), rootPath, rootPath, true);
                        }
                    } else {
                        QV_LOG_IN(function, QtDebugMsg) << "start exchange in file system";
                        QV_LOG_IN(function, QtDebugMsg) << "- fileID:" << fileID;
                        QV_LOG_IN(function, QtDebugMsg) << "- versionID:" << versionID;
                        bool delay = false;
                        CBlobConverter::TConvertError error = CBlobConverter::TConvertError(0);
                        QString root = rootPath;
                        if (!exchange().exchangeCurrentVersionInFS(spaceID, globalSpaceID,
                                road.relatedFileGlobalID, globalVersionID, creatorID, delay, error, root,
                                rowPath, rowName, spaceKey, compressed, fileTime, modificationTime,
                                inFSCreated, inFSSize, true)) {
                            QV_LOG_IN(function, SyncHandler::exchangeFailureLevel(delay, root))
                                << "failed to exchange" << globalVersionID;
                            if (delay) {
                                disposed = true;
                                delays().delayBlobExchange(event, rowPath, rowName, error, true);
                                return false;
                            }
                            // The blob is missing or damaged: the exchange asked for it again, and
                            // the finished download writes the content of the current version. The
                            // version itself is recorded, so the event is done.
                            return cleanUp(false);
                        }
                    }
                }
            }
            // Leaves that waited for this version made another one current: the folder follows.
            if (repicked && !newCurrent && !tooLong) {
                bool delay = false;
                CBlobConverter::TConvertError error = CBlobConverter::eNoError;
                QString root = rootPath;
                if (!placeSettledCurrentVersion(
                        spaceID, globalSpaceID, fileID, root, spaceKey, delay, error)) {
                    if (delay) {
                        disposed = true;
                        delays().delayBlobExchange(event, rowPath, rowName, error, true);
                        return false;
                    }
                    // The blob is asked for again; its download writes the current version.
                    return cleanUp(false);
                }
            }
            if (knownVersion && own)
                checkAndHandleDownloadContentVersionCount(spaceID, fileID);
            result = checkAndHandleDownloadContentOnlyCurrent(spaceID, fileID);
        }

        if (!gui)
            emit worker().doUpdateVersionsByPath(spaceID, rowPath);
        cleanUp(result);
        endLog(result);
        return result;
    } catch (abi::__forced_unwind &) {
        throw;
    } catch (Exceptions::FileSystemException *e) {
        QV_LOG_IN(function, CException::logLevelOf(e))
            << target << (e ? e->what() : "catched exception with null pointer");
        delete e;
        if (!disposed)
            cleanUp(false);
        endLog(false);
        return false;
    } catch (Exceptions::CDBFileSystemException *e) {
        // A previous or cloned version not applied yet: the event waits for it.
        if (!disposed && delays().waitIfEarlierUnknown(event, e, info->getFilePath(), info->getFileName())) {
            delete e;
            return false;
        }
        // The database refused the event (a version of another file, a folder row), or what it
        // waited for never came: it cannot be applied as it stands.
        QV_LOG_IN(function, QtWarningMsg) << (e ? e->what() : "catched exception with null pointer");
        delete e;
        if (!disposed)
            cleanUp(false);
        return false;
    } catch (CException *e) {
        // A lock conflict of a received event is tried again at once, before the events behind it.
        if (!disposed && !gui && bookkeeping().retriesInPlace(event, e)) {
            delete e;
            return false;
        }
        // The connection or a transaction failed: a received event is applied again in this run
        // (its version, if recorded, is then known). A GUI version once recorded is not made twice.
        QV_LOG_IN(function, SyncHandler::failureLevel(spaceID, e))
            << (e ? e->what() : "catched exception with null pointer");
        delete e;
        if (!disposed) {
            if (gui && recorded)
                cleanUp(false);
            else
                keepRow();
        }
        return false;
    } catch (...) {
        QV_LOG_IN(function, QtCriticalMsg) << "Unkown exception";
        if (!disposed) {
            if (gui && recorded)
                cleanUp(false);
            else
                keepRow();
        }
        return false;
    }
}

bool CSyncVersions::processVersionMakeCurrent(CEventVersionMakeCurrent *event, quint32 &versionID)
{
    QV_LOG_DEBUG << "start processing CEventVersionMakeCurrent";
    if (!event) {
        QV_LOG_DEBUG << "finished processing CEventVersionMakeCurrent:" << false;
        return false;
    }
    SClonedVersionRoad road;
    road.function = __FUNCTION__;
    road.resolving = false;
    road.clonedGlobalID = event->getClonedVersionGlobalID();
    road.relatedFileGlobalID = event->getRelatedFileGlobalID();
    road.relatedFileLocalID = event->getRelatedFileLocalID();
    road.createReceived = [this, event](unsigned int &id, bool &repicked) {
        return dataBase()->createFileVersionMakeCurrent(event, id, &repicked);
    };
    road.createLocal = [this, event](unsigned int fileID, const QDateTime &addedToSpace,
                           QByteArray &fingerprint, unsigned int &id) {
        CEventFileInfo *info = event->getFileInfo();
        unsigned int previousID = 0;
        if (!dataBase()->createFileVersionMakeCurrent(event->getSpaceID(), fileID,
                event->getClonedVersionLocalID(), event->getGlobalCreatorID().toLatin1(),
                info->getModifiactionTimeStamp(), info->getFileSize(), info->isCompressed(),
                event->getConflictedVersionLocalIDs(), addedToSpace, fingerprint, previousID, id))
            return false;
        event->setPrevVersionLocalID(previousID);
        return true;
    };
    return applyClonedVersionEvent(event, road, versionID);
}

bool CSyncVersions::processCreateVersionResolvingConflict(
    CEventVersionCreatedResolvingConflict *event, quint32 &versionID)
{
    QV_LOG_DEBUG << "processing CEventVersionCreatedResolvingConflict ...";
    if (!event) {
        QV_LOG_DEBUG << "finished CEventVersionCreatedResolvingConflict ...";
        return false;
    }
    SClonedVersionRoad road;
    road.function = __FUNCTION__;
    road.resolving = true;
    road.clonedGlobalID = event->getClonedVersionGlobalID();
    road.relatedFileGlobalID = event->getRelatedFileGlobalID();
    road.relatedFileLocalID = event->getRelatedFileLocalID();
    road.createReceived = [this, event](unsigned int &id, bool &repicked) {
        return dataBase()->createFileVersionResolvingConflict(event, id, &repicked);
    };
    road.createLocal = [this, event](unsigned int fileID, const QDateTime &addedToSpace,
                           QByteArray &fingerprint, unsigned int &id) {
        CEventFileInfo *info = event->getFileInfo();
        return dataBase()->createFileVersionResolvingConflict(event->getSpaceID(), fileID,
            event->getPrevVersionLocalIDs(), event->getConflictedVersionLocalIDs(),
            event->getClonedVersionLocalID(), event->getGlobalCreatorID().toLatin1(),
            info->getModifiactionTimeStamp(), info->getFileSize(), info->isCompressed(), addedToSpace,
            fingerprint, id);
    };
    return applyClonedVersionEvent(event, road, versionID);
}
