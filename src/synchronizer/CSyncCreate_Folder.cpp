#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSyncBookkeeping.h"
#include "synchronizer/CSyncCreate.h"
#include "synchronizer/CSyncDelays.h"
#include "synchronizer/CSyncForcedFolders.h"
#include "synchronizer/CSyncFrame.h"
#include "synchronizer/CSyncOptions.h"
#include "synchronizer/SyncHandlerSupport.h"

// A folder created by another member (or by the user through this program's GUI) is made in the
// space folder and recorded in the database, in that order. Every road through the handler ends
// the event exactly once: cleaned up (row removed), delayed, or let go with its row kept so that
// it is applied again in this run. A folder made for the event whose database step then fails is
// removed again; an identical empty folder that a crash left behind is taken over.

#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/QVEvents.h"
#include "dbapi/CDBExceptions.h"
#include "dbapi/CDBFileEntry.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "fsapi/CDiskFull.h"
#include "fsapi/CFSOperations.h"
#include "misc/CPathOperations.h"
#include "synchronizer/CSynchronizer.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"

#include <QDir>
#include <QFile>

#include <cxxabi.h>
#include <sys/stat.h>

namespace {

const CBlobConverter::TConvertError cFolderNotCreated = CBlobConverter::TConvertError(10);
// A folder the disk refuses now (no room, its own folder gone) is made once the cause has passed:
// its event waits, with the space's events after it (the files inside above all), and is never
// skipped, whatever "sync/syncStopOnFailure" says; a skip let the files under it go.
const bool cFolderWaitsWhateverTheSetting = true;

// An empty real folder (not a link) standing at `target` under exactly this name: what a crash
// between the disk step and the database step of the same event leaves behind.
bool isLeftoverFolder(const QString &folder, const QString &name)
{
    const QString target = folder + name;
    struct stat status;
    if (::lstat(QFile::encodeName(target).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    // On a file system that ignores case the look-up may have found another name: the listing
    // must hold this one byte for byte.
    const QStringList names
        = QDir(folder).entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (!names.contains(name))
        return false;
    return QDir(target)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
        .isEmpty();
}

} // namespace

bool CSyncCreate::processCreateDirectoryEvent(CEventFolderCreated *event)
{
    QV_LOG_DEBUG << "processing CEventFolderCreated ...";
    if (!event) {
        QV_LOG_DEBUG << "finished CEventFolderCreated ...";
        return false;
    }

    const quint32 spaceID = event->getSpaceID();
    const QString parentGlobalID = event->getParentGlobalID();
    const quint32 localParentID = event->getLocalParentID();
    const QString creatorID = event->getGlobalCreatorID();
    const QString globalSpaceID = event->getGlobalSpaceID();
    const QString globalID = event->getGlobalID();
    // Only this program's own actions take the GUI branch, whatever creator type an event carries.
    const bool gui = context().isOwnGuiEvent(event);

    CEventFileInfo *info = frame().eventFileInfo(event, __FUNCTION__);
    if (!info)
        return false;
    QString path = info->getFilePath();
    QString name = info->getFileName();
    const QDateTime timeStamp = info->getFileTimeStamp();

    QStringList ids {globalID};
    if (!gui)
        ids.append(parentGlobalID);
    QString rootPath;
    if (!frame().enterFrame(event, __FUNCTION__, ids, {{path, name}}, rootPath))
        return false;

    QString target;
    bool madeHere = false;
    bool recorded = false;
    try {
        CDBFileSystemAPI *db = dataBase();
        CDBFileEntry parentRow;
        bool parentFound = false;
        if (!gui) {
            QV_LOG_DEBUG << "SpaceID:" << spaceID << "GlobalFileID:" << globalID;
            QV_LOG_DEBUG << "Path:" << path << "Name:" << name;
            parentFound = db->getFileEntryByGlobalID(spaceID, parentGlobalID.toLatin1(), parentRow);
            if (!parentFound) {
                QV_LOG_DEBUG << "trying to force parent directory" << parentGlobalID;
                CSyncForcedFolders::EForced forced = CSyncForcedFolders::eForcedRefused;
                if (!forcedFolders().forceCreateDirectory(
                        spaceID, globalSpaceID, path, parentGlobalID.toLatin1(), &forced)) {
                    QV_LOG(forcedFailureLevel(forced, rootPath))
                        << "failed to force parent directory" << parentGlobalID;
                    endWithoutForcedParent(event, forced, parentGlobalID.toLatin1(), path, name);
                    return false;
                }
            }
        } else {
            QV_LOG_DEBUG << "SpaceID:" << spaceID << "localParentFileID:" << localParentID;
            QV_LOG_DEBUG << "Path:" << path << "Name:" << name;
            parentFound = db->getFileEntryByLocalID(spaceID, localParentID, parentRow);
            if (!parentFound) {
                QV_LOG_CRITICAL << "parent not found in db, unable to force dir ...";
                bookkeeping().cleanUpEventIn(event, true, true);
                return false;
            }
        }
        if (parentFound) {
            if (!parentRow.isDirectory()) {
                QV_LOG_WARNING << "parent of directory is file?" << parentRow.getPath()
                               << parentRow.getName();
                bookkeeping().cleanUpEventIn(event, true, true);
                return false;
            }
            // Filed under the folder this database knows, wherever the sender thought it was.
            path = CPathOperations::concatPath(
                parentRow.getPath(), parentRow.getName(), QString(), false, true);
            info->setFilePath(path);
            event->setParentGlobalID(QString::fromLatin1(parentRow.getGlobalID()));
            event->setLocalParentID(parentRow.getID());
            if (!CSyncFrame::isFrameIdentityAccepted(__FUNCTION__, {}, {{path, name}})) {
                bookkeeping().cleanUpEventIn(event, true, true);
                return false;
            }
        }

        const QString absoluteParentPath = CPathOperations::makeAbsolutePath(rootPath, path, false);
        target = absoluteParentPath + name;

        if (!gui) {
            unsigned int knownID = 0;
            bool knownIsDirectory = false;
            bool knownDeleted = false;
            if (db->globalFileIDExists(
                    spaceID, globalID.toLatin1(), knownID, knownIsDirectory, knownDeleted, false)) {
                frame().lowerNameConfirmedOfKnownEntry(spaceID, knownID, event->getEventTimeStamp(),
                    CSyncFrame::isOwnDeviceEvent(event->getGlobalCreatorID()), target);
                frame().emitHistoryCopy(event);
                bookkeeping().cleanUpEventIn(event, true, true);
                return true;
            }
        }

        const bool tooLong = CPathOperations::isPathTooLong(rootPath, path, name, true);
        if (!tooLong && CSyncFrame::isWholePathTooLong(target)) {
            giveUp(event);
            return false;
        }

        bool adopted = false;
        const CSyncFrame::EDiskParent place = CSyncFrame::diskParentPlace(rootPath, absoluteParentPath);
        if (place == CSyncFrame::eDiskParentOutside) {
            QV_LOG_WARNING << "refused event whose folder lies outside the space:" << absoluteParentPath;
            bookkeeping().cleanUpEventIn(event, true, true);
            return false;
        }
        if (!tooLong && place == CSyncFrame::eDiskParentInside) {
            unsigned int takenID = 0;
            bool takenIsDirectory = false;
            // Replaying after a crash between disk and database: the folder this event made stands
            // there, empty and unknown to the database.
            if (!db->pathExists(spaceID, path, name, takenID, takenIsDirectory, false)
                && isLeftoverFolder(absoluteParentPath, name)) {
                QV_LOG_WARNING << "taking over the empty folder already on disk:" << target;
                adopted = true;
            }
        }

        if (!adopted) {
            bool nameChanged = false;
            if (!options().checkAndHandleNameClash(
                    spaceID, rootPath, creatorID, timeStamp, path, name, nameChanged, gui)) {
                QV_LOG_WARNING << "error handling name clash ..." << target;
                bookkeeping().cleanUpEventIn(event, true, true);
                return false;
            }
            if (nameChanged) {
                target = absoluteParentPath + name;
                QV_LOG_DEBUG << "found and handled name clash ..." << target;
                info->setFileName(name);
            }
        }

        const bool tooLongNow = CPathOperations::isPathTooLong(rootPath, path, name, true);
        if (!tooLongNow && CSyncFrame::isWholePathTooLong(target)) {
            giveUp(event);
            return false;
        }

        if (!tooLongNow && !adopted) {
            if (place == CSyncFrame::eDiskParentMissing) {
                QV_LOG_WARNING << "failed to create directory/path in filesystem" << target;
                delays().delayFileEvent(
                    event, path, name, cFolderNotCreated, true, cFolderWaitsWhateverTheSetting);
                return false;
            }
            const QString xchgInFolder = SyncHandler::exchangeInFolder(rootPath);
            // The exchange folder lives in the space's own hidden folder; a space that lost it gets it back.
            if (!QDir().mkpath(xchgInFolder))
                QV_LOG_WARNING << "could not create" << xchgInFolder;
            const bool made = fileSystem()->safeCreateDirectory(target, xchgInFolder + globalID, timeStamp,
                QDateTime(), QDateTime(), IFSOperations::eFSAttributeNone, false);
            if (!made) {
                // A folder that stands without its time stamps is taken over when the event comes back.
                // Once the disk is known full, the full disk's own line has told it.
                SyncHandler::reportIfNoRoom(rootPath);
                QV_LOG(
                    CDiskFull::instance()->isFull(CDiskFull::eExchange, rootPath) ? QtDebugMsg : QtWarningMsg)
                    << "failed to create directory/path in filesystem" << target;
                delays().delayFileEvent(
                    event, path, name, cFolderNotCreated, true, cFolderWaitsWhateverTheSetting);
                return false;
            }
            madeHere = true;
            // The exchange waited for room here: a folder made is a write of the road on this file
            // system, none on another.
            if (CDiskFull::instance()->isFull(CDiskFull::eExchange, target))
                CDiskFull::instance()->wrote(CDiskFull::eExchange, 1, target);
        }

        unsigned int fileID = 0;
        if (!db->createDirectory(event, fileID)) {
            QV_LOG_CRITICAL << "failed to create directory in db";
            if (madeHere)
                CSyncFrame::removeFolderMadeForEvent(target);
            bookkeeping().cleanUpEventIn(event, true, true);
            return false;
        }
        recorded = true;

        if (tooLongNow) {
            if (!db->setCurrentVersionInFS(spaceID, fileID, 0)) {
                QV_LOG_CRITICAL << "failed to reset currentVersionInFS flag in db for directory" << target;
                bookkeeping().cleanUpEventIn(event, true, true);
                return false;
            }
        } else {
            // The folder stands on disk and in the database: a missing node number is only a
            // recorded detail, which a scan fills in.
            bool stored = false;
            try {
                unsigned long long fsID = 0;
                if (!fileSystem()->getFSID(target, fsID))
                    QV_LOG_WARNING << "failed to get FSID for file" << globalID;
                else if (!db->setFSID(spaceID, globalID.toLatin1(), quint64(fsID)))
                    QV_LOG_CRITICAL << "failed to update FSID for file" << globalID;
                else
                    stored = true;
            } catch (CException *e) {
                QV_LOG(CException::logLevelOf(e)) << "failed to update FSID for file" << globalID
                                                  << (e ? e->what() : "catched exception with null pointer");
                delete e;
            }
            if (!stored)
                bookkeeping().generateScanJob(spaceID, globalSpaceID.toLatin1(), rootPath, rootPath, true);
        }

        if (!gui) {
            frame().emitHistoryCopy(event);
            emit worker().refreshDBPathInfo(spaceID, path);
        }
    } catch (abi::__forced_unwind &) {
        throw;
    } catch (Exceptions::FileSystemException *e) {
        // The disk refused: tried again later, as a refused create is. A full disk is told once,
        // by its own line, however many tries meet it.
        if (!recorded)
            SyncHandler::reportIfNoRoom(rootPath);
        const bool noRoom = !recorded && CDiskFull::instance()->isFull(CDiskFull::eExchange, rootPath);
        QV_LOG(noRoom ? QtDebugMsg : CException::logLevelOf(e))
            << (e ? e->what() : "catched exception with null pointer");
        delete e;
        if (recorded) {
            bookkeeping().cleanUpEventIn(event, true, true);
        } else {
            if (madeHere)
                CSyncFrame::removeFolderMadeForEvent(target);
            delays().delayFileEvent(
                event, path, name, cFolderNotCreated, true, cFolderWaitsWhateverTheSetting);
        }
        return false;
    } catch (Exceptions::CDBFileSystemException *e) {
        // The database refused the event (its id or place taken, its parent unknown): it cannot
        // be applied as it stands.
        QV_LOG_WARNING << (e ? e->what() : "catched exception with null pointer");
        delete e;
        if (madeHere && !recorded)
            CSyncFrame::removeFolderMadeForEvent(target);
        bookkeeping().cleanUpEventIn(event, true, true);
        return false;
    } catch (CException *e) {
        // The connection or a transaction failed: the event is applied again in this run (a lock
        // conflict before its record at once, before the events behind it).
        if (madeHere && !recorded)
            CSyncFrame::removeFolderMadeForEvent(target);
        if (!recorded && bookkeeping().retriesInPlace(event, e)) {
            delete e;
            return false;
        }
        QV_LOG(SyncHandler::failureLevel(spaceID, e))
            << (e ? e->what() : "catched exception with null pointer");
        delete e;
        if (recorded)
            bookkeeping().cleanUpEventIn(event, true, true);
        else
            bookkeeping().releaseEventKeepRow(event);
        return false;
    } catch (...) {
        QV_LOG_CRITICAL << "Unkown exception";
        if (madeHere && !recorded)
            CSyncFrame::removeFolderMadeForEvent(target);
        if (recorded)
            bookkeeping().cleanUpEventIn(event, true, true);
        else
            bookkeeping().releaseEventKeepRow(event);
        return false;
    }

    // The GUI road keeps the event to record it as an outgoing one.
    bookkeeping().cleanUpEventIn(event, true, !gui);
    QV_LOG_DEBUG << "finished CEventFolderCreated ...";
    return true;
}
