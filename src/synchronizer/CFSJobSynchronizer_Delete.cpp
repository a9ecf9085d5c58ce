// Deletions of files and folders made by another member (or by the user through this program's
// GUI): the item leaves the space folder, and its rows go to the trash, in that order.
//
// What the user changed here is never deleted for someone else's deletion: a file that is not the
// version recorded in the folder, and a folder that holds anything the database does not know or
// that changed, stay where they are. Their rows still go to the trash, and a scan records what was
// kept as the user's own. A deletion that is already true on disk (the item or its folder is gone)
// only changes the database. Every road through a handler ends the event exactly once: cleaned
// up, delayed, or let go with its row kept so that it is applied again in this run.
#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/SyncHandlerSupport.h"
#include "synchronizer/SyncVersionOnDisk.h"

#include "ReaderWriter/EventsAndMessages/CEventFileDeleted.h"
#include "ReaderWriter/EventsAndMessages/CEventFileInfo.h"
#include "ReaderWriter/EventsAndMessages/CEventFolderDeleted.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBExceptions.h"
#include "dbapi/CDBFileEntry.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "fsFilter/CFileSystemFilter.h"
#include "fsapi/CFSOperations.h"
#include "misc/CPathOperations.h"
#include "synchronizer/CSynchronizer.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <cxxabi.h>

namespace {

using SyncHandler::exchangeOutFolder;
using SyncHandler::found;

using namespace SyncVersionOnDisk;

// Error codes handed to a delay: the item could not be deleted on disk.
const CBlobConverter::TConvertError cNotDeleted = CBlobConverter::TConvertError(2);

// The end of a deletion whose body threw, called from its catch-all: the database's refusal of
// the event as it stands (its file or folder not where it says) drops it; the connection, a
// transaction or anything else lets it go with its row kept, so that it is applied again in this
// run, where an item already gone from disk only changes the database. A scan follows a disk step
// already made, and every retry when `scanOnRetry`.
bool endThrownDeletion(CFSJobSynchronizer *worker, const char *function, AEvent *event, quint32 spaceID,
    const QString &globalSpaceID, QString &rootPath, bool diskChanged, bool scanOnRetry)
{
    bool refused = false;
    try {
        throw;
    } catch (abi::__forced_unwind &) {
        throw;
    } catch (Exceptions::CDBFileSystemException *e) {
        QV_LOG_IN(function, QtCriticalMsg) << (e ? e->what() : "catched exception with null pointer");
        delete e;
        refused = true;
    } catch (CException *e) {
        QV_LOG_IN(function, QtCriticalMsg) << (e ? e->what() : "catched exception with null pointer");
        delete e;
    } catch (...) {
        QV_LOG_IN(function, QtCriticalMsg) << "Unkown exception";
    }
    if (diskChanged || (scanOnRetry && !refused))
        worker->generateScanJob(spaceID, globalSpaceID.toLatin1(), rootPath, rootPath, true);
    if (refused)
        worker->cleanUpEventIn(event, true, true);
    else
        worker->releaseEventKeepRow(event);
    return false;
}

// The item went from disk meanwhile: the deletion is true there, and a scan follows. True, for
// the item's `deleted`.
bool goneMeanwhile(CFSJobSynchronizer *worker, const char *function, Exceptions::DoesNotExist *e, quint32 spaceID,
    const QString &globalSpaceID, QString &rootPath)
{
    QV_LOG_IN(function, QtCriticalMsg) << (e ? e->what() : "catched exception with null pointer");
    delete e;
    QV_LOG_IN(function, QtCriticalMsg) << "file/dir not found in fs!";
    worker->generateScanJob(spaceID, globalSpaceID.toLatin1(), rootPath, rootPath, true);
    return true;
}

// The in-folder version's size, time and fingerprint of a file row. The read locks the row, so it
// runs in a transaction of its own when the caller has none open. False when no version is recorded
// there.
bool inFolderVersion(CDBFileSystemAPI *db, quint32 spaceID, quint32 fileID, qint64 &size, QDateTime &created,
    QByteArray &fingerprint)
{
    CDBConnection &connection = db->dbConnection();
    const bool owner = !connection.isInTransaction();
    if (owner)
        connection.startTransaction();
    bool known = false;
    try {
        unsigned int versionID = 0;
        QByteArray creatorID;
        QByteArray globalID;
        known = found([&]() {
            return db->getCurrentVersionInFSInfo(
                spaceID, fileID, versionID, size, created, creatorID, globalID, fingerprint);
        });
        known = known && versionID != 0;
        if (owner)
            connection.commitTransaction();
    } catch (abi::__forced_unwind &) {
        throw;
    } catch (...) {
        if (owner)
            connection.rollbackTransaction();
        throw;
    }
    return known;
}

} // namespace

bool CFSJobSynchronizer::isFileUnchangedOnDisk(
    quint32 spaceID, quint32 fileID, const QString &absoluteFile, bool fat)
{
    QFileInfo onDisk(absoluteFile);
    onDisk.setCaching(false);
    // A link or a folder where the file was written is the user's.
    if (onDisk.isSymLink() || !onDisk.isFile())
        return false;
    qint64 size = -1;
    QDateTime created;
    QByteArray fingerprint;
    if (!inFolderVersion(dataBase(), spaceID, fileID, size, created, fingerprint))
        return false;
    return isUnchangedOnDisk(absoluteFile, size, created, fingerprint, fat);
}

bool CFSJobSynchronizer::isFolderContentKnown(
    quint32 spaceID, const QString &rootPath, const QString &absoluteFolder, bool fat)
{
    CFileSystemFilter *filters = CFileSystemFilter::instance();
    CFSFilter *filter = filters ? filters->getSpaceFilter(spaceID) : nullptr;
    // A read-only space holds no local content of its own to save.
    const bool readOnly = m_Synchronizer && m_Synchronizer->isReadOnlySpace(spaceID);
    CDBFileSystemAPI *db = dataBase();

    QDirIterator it(absoluteFolder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString absolutePath = it.next();
        QFileInfo info(absolutePath);
        info.setCaching(false);
        const QString name = it.fileName();
        const QString folder = absolutePath.left(absolutePath.lastIndexOf(QLatin1Char('/')));
        const QString relative = CPathOperations::makeSpaceRelativePath(rootPath, folder, false, true);
        if (readOnly)
            continue;
        if (info.isSymLink()) {
            // Never recorded by the scanner: the user's.
            QV_LOG_WARNING << "link unknown to the database:" << absolutePath;
            return false;
        }
        if (info.isDir()) {
            unsigned int folderID = 0;
            if (!db->directoryExists(spaceID, relative, name, folderID, false)) {
                QV_LOG_WARNING << "folder unknown to the database:" << absolutePath;
                return false;
            }
            continue;
        }
        if (filter) {
            CFSFilterTypes::_FSFilterType_ type = CFSFilterTypes::TypeNone;
            if (filter->filter(CFSFilterTypes::ModuleScanner, rootPath, folder, name, false, type))
                continue;
        }
        unsigned int fileID = 0;
        const QString suffix = QLatin1String(C_PLACEHOLDER_SUFFIX);
        if (name.endsWith(suffix) && info.size() == 0) {
            // The placeholder of a known file is this program's own.
            if (db->fileExists(spaceID, relative, name.left(name.size() - suffix.size()), fileID, false))
                continue;
        }
        if (!db->fileExists(spaceID, relative, name, fileID, false)) {
            QV_LOG_WARNING << "file unknown to the database:" << absolutePath;
            return false;
        }
        if (!isFileUnchangedOnDisk(spaceID, fileID, absolutePath, fat)) {
            QV_LOG_WARNING << "modified file found" << absolutePath;
            return false;
        }
    }
    return true;
}

bool CFSJobSynchronizer::processDeleteFileEvent(CEventFileDeleted *event)
{
    QV_LOG_DEBUG << "processing CEventDeleteFile ...";
    if (!event) {
        QV_LOG_DEBUG << "finished CEventDeleteFile ...";
        return false;
    }

    const quint32 spaceID = event->getSpaceID();
    const QString globalSpaceID = event->getGlobalSpaceID();
    const QString globalID = event->getGlobalID();
    // Only this program's own actions take the GUI branch, whatever creator type an event carries.
    const bool gui = isOwnGuiEvent(event);

    CEventFileInfo *info = event->getFileInfo();
    QString rootPath;
    bool fat = false;
    if (!enterDeletion(event, __FUNCTION__, {globalID}, rootPath, fat))
        return false;

    QString rowPath;
    QString rowName;
    QString target;
    bool diskChanged = false;
    try {
        QV_LOG_DEBUG << "SpaceID:" << spaceID << "GlobalFileID:" << globalID;
        QV_LOG_DEBUG << "Path:" << info->getFilePath() << "Name:" << info->getFileName();

        CDBFileSystemAPI *db = dataBase();
        unsigned int fileID = 0;
        bool isDirectory = false;
        bool isDeleted = false;
        unsigned int currentVersionID = 0;
        unsigned int inFolderID = 0;
        if (!found([&]() {
                return db->globalFileIDExistsEx(spaceID, globalID.toLatin1(), fileID, isDirectory, isDeleted,
                    rowPath, rowName, currentVersionID, inFolderID, false);
            })) {
            QV_LOG_CRITICAL << "no file information found in db -> SKIP!!";
            cleanUpEventIn(event, true, true);
            return false;
        }
        if (isDirectory) {
            QV_LOG_CRITICAL << "file is directory?";
            cleanUpEventIn(event, true, true);
            return false;
        }
        info->setFilePath(rowPath);
        info->setFileName(rowName);
        if (isDeleted) {
            return endDeletionAlreadyTrashed(event, __FUNCTION__, "file", globalID, gui);
        }

        QString absoluteParentPath;
        EDiskParent place = eDiskParentOutside;
        if (!placeDeletion(event, __FUNCTION__, rootPath, rowPath, absoluteParentPath, place))
            return false;

        const bool safe = inFolderID != 0;
        if (safe) {
            target = absoluteParentPath + rowName;
        } else {
            target = CPathOperations::isPathTooLong(rootPath, rowPath, placeholderName(rowName), false)
                ? absoluteParentPath + rowName
                : absoluteParentPath + placeholderName(rowName);
            QV_LOG_WARNING << "no version in FS information found in DB" << target;
        }

        if (place == eDiskParentMissing) {
            // Nothing of the file can stand on disk: the deletion is true there already. The
            // scanner brings the missing folder into the database.
            QV_LOG_WARNING << "parent path does not exist in fs" << absoluteParentPath;
            generateScanJob(spaceID, globalSpaceID.toLatin1(), rootPath, rootPath, true);
        } else if (!isWholePathTooLong(target)) {
            bool onDisk = false;
            bool kept = false;
            try {
                onDisk = fileSystem()->fileExists(target);
            } catch (Exceptions::FileSystemException *e) {
                // A folder stands where the file was: the user's, and it stays.
                QV_LOG_CRITICAL << (e ? e->what() : "catched exception with null pointer");
                delete e;
                kept = true;
            }
            if (kept) {
                generateScanJob(spaceID, globalSpaceID.toLatin1(), rootPath, absoluteParentPath, false);
            } else if (onDisk && safe && !isFileUnchangedOnDisk(spaceID, fileID, target, fat)) {
                // The user's newer work: it stays, and a scan records it as such.
                QV_LOG_WARNING << "file changed since its version was written, kept:" << target;
                generateScanJob(spaceID, globalSpaceID.toLatin1(), rootPath, absoluteParentPath, false);
                kept = true;
            }
            if (onDisk && !kept) {
                bool deleted = false;
                try {
                    if (safe) {
                        const QString exchangeFolder = exchangeOutFolder(rootPath);
                        // The space keeps its exchange folder; one that went missing comes back.
                        if (!QDir().mkpath(exchangeFolder))
                            QV_LOG_CRITICAL << "could not create" << exchangeFolder;
                        deleted = fileSystem()->safeDeleteFile(target, exchangeFolder + globalID, true);
                    } else {
                        deleted = fileSystem()->deleteFile(target, true);
                    }
                } catch (Exceptions::DoesNotExist *e) {
                    // Gone meanwhile: the deletion is true on disk.
                    deleted = goneMeanwhile(this, __FUNCTION__, e, spaceID, globalSpaceID, rootPath);
                } catch (Exceptions::FileSystemException *e) {
                    // It could not even be parked (its safe place taken, a mount point in the way):
                    // tried again without holding up the space's other events.
                    QV_LOG_CRITICAL << (e ? e->what() : "catched exception with null pointer");
                    delete e;
                    QV_LOG_CRITICAL << "could not delete file in fs!" << target;
                    generateScanJob(spaceID, globalSpaceID.toLatin1(), rootPath, rootPath, true);
                    releaseEventKeepRow(event);
                    return false;
                }
                if (!deleted) {
                    QV_LOG_CRITICAL << "could not delete file in fs -> delay!" << target;
                    delayFileEvent(event, rowPath, rowName, cNotDeleted, true, false);
                    return false;
                }
                diskChanged = true;
            }
        }

        if (!reportTrashedDeletion(event, __FUNCTION__, db->trashFile(event), rootPath, target, rowPath, gui))
            return false;
    } catch (...) {
        return endThrownDeletion(this, __FUNCTION__, event, spaceID, globalSpaceID, rootPath, diskChanged, false);
    }

    // The GUI road keeps the event to record it as an outgoing one.
    cleanUpEventIn(event, true, !gui);
    QV_LOG_DEBUG << "finished CEventDeleteFile ...";
    return true;
}

bool CFSJobSynchronizer::processDeleteDirectoryEvent(CEventFolderDeleted *event)
{
    QV_LOG_DEBUG << "processing CEventDeleteDirectory ...";
    if (!event) {
        QV_LOG_DEBUG << "finished CEventFolderDeleted ...";
        return false;
    }

    const quint32 spaceID = event->getSpaceID();
    const QString globalSpaceID = event->getGlobalSpaceID();
    const QString globalID = event->getGlobalID();
    const bool gui = isOwnGuiEvent(event);

    CEventFileInfo *info = event->getFileInfo();
    // The listed ids name rows too: each is checked like the folder's own.
    QStringList ids {globalID};
    ids.append(event->getGlobalFileIDs());
    QString rootPath;
    bool fat = false;
    if (!enterDeletion(event, __FUNCTION__, ids, rootPath, fat))
        return false;

    QString rowPath;
    QString target;
    bool diskChanged = false;
    try {
        QV_LOG_DEBUG << "SpaceID:" << spaceID << "GlobalFileID:" << globalID;
        QV_LOG_DEBUG << "Path:" << info->getFilePath() << "Name:" << info->getFileName();

        CDBFileSystemAPI *db = dataBase();
        CDBFileEntry row;
        if (!found([&]() { return db->getFileEntryByGlobalID(spaceID, globalID.toLatin1(), row); })) {
            QV_LOG_CRITICAL << "no file information found in db -> SKIP!!";
            cleanUpEventIn(event, true, true);
            return false;
        }
        rowPath = row.getPath();
        const QString rowName = row.getName();
        if (!row.isDirectory()) {
            QV_LOG_CRITICAL << "directory is file?";
            cleanUpEventIn(event, true, true);
            return false;
        }
        if (row.isDeleted()) {
            return endDeletionAlreadyTrashed(event, __FUNCTION__, "folder", globalID, gui);
        }

        info->setFilePath(rowPath);
        info->setFileName(rowName);
        QString absoluteParentPath;
        EDiskParent place = eDiskParentOutside;
        if (!placeDeletion(event, __FUNCTION__, rootPath, rowPath, absoluteParentPath, place))
            return false;
        target = absoluteParentPath + rowName;

        if (place == eDiskParentMissing) {
            // Nothing of the folder can stand on disk: the deletion is true there already.
            QV_LOG_WARNING << "parent path does not exist in fs" << absoluteParentPath;
            generateScanJob(spaceID, globalSpaceID.toLatin1(), rootPath, rootPath, true);
        } else if (row.getCurrentVersionInFSID() != 0 && !isWholePathTooLong(target)) {
            bool onDisk = false;
            bool kept = false;
            try {
                onDisk = fileSystem()->directoryExists(target);
            } catch (Exceptions::FileSystemException *e) {
                // Something else stands where the folder was: the user's, and it stays.
                QV_LOG_CRITICAL << (e ? e->what() : "catched exception with null pointer");
                delete e;
                kept = true;
            }
            if (onDisk && !isFolderContentKnown(spaceID, rootPath, target, fat))
                kept = true;
            if (kept) {
                QV_LOG_WARNING << "folder holds local changes, kept:" << target;
                generateScanJob(spaceID, globalSpaceID.toLatin1(), rootPath, absoluteParentPath, false);
            } else if (onDisk) {
                bool deleted = false;
                try {
                    // The folder is parked under its global id in the exchange folder, never beside
                    // itself, where an entry of the user's could stand in the way.
                    const QString exchangeFolder = exchangeOutFolder(rootPath);
                    if (!QDir().mkpath(exchangeFolder))
                        QV_LOG_CRITICAL << "could not create" << exchangeFolder;
                    deleted = fileSystem()->safeDeleteDirectory(target, exchangeFolder + globalID, true);
                } catch (Exceptions::DoesNotExist *e) {
                    deleted = goneMeanwhile(this, __FUNCTION__, e, spaceID, globalSpaceID, rootPath);
                } catch (Exceptions::FileSystemException *e) {
                    // It could not even be parked (its safe place taken, a mount point in the way):
                    // tried again without holding up the space's other events.
                    QV_LOG_CRITICAL << (e ? e->what() : "catched exception with null pointer");
                    delete e;
                    QV_LOG_CRITICAL << "could not delete directory in fs!" << target;
                    if (gui) {
                        emit refreshDBPathInfo(spaceID, rowPath);
                        cleanUpEventIn(event, true, true);
                    } else {
                        generateScanJob(spaceID, globalSpaceID.toLatin1(), rootPath, rootPath, true);
                        releaseEventKeepRow(event);
                    }
                    return false;
                }
                if (!deleted) {
                    // The folder is where it was and the database unchanged: the deletion waits.
                    QV_LOG_CRITICAL << "could not delete directory in fs!" << target;
                    if (gui) {
                        emit refreshDBPathInfo(spaceID, rowPath);
                        cleanUpEventIn(event, true, true);
                    } else {
                        delayFileEvent(event, rowPath, rowName, cNotDeleted, true, false);
                    }
                    return false;
                }
                diskChanged = true;
            }
        }

        // The database takes the listed rows only while they lie below this folder.
        if (!reportTrashedDeletion(event, __FUNCTION__, db->trashDirectory(event), rootPath, target, rowPath, gui))
            return false;
    } catch (...) {
        return endThrownDeletion(this, __FUNCTION__, event, spaceID, globalSpaceID, rootPath, diskChanged, true);
    }

    cleanUpEventIn(event, true, !gui);
    QV_LOG_DEBUG << "finished CEventFolderDeleted ...";
    return true;
}

bool CFSJobSynchronizer::endDeletionAlreadyTrashed(AEvent *event, const char *function, const char *item,
    const QString &globalID, bool gui)
{
    if (gui) {
        // An own deletion applied before its outgoing row could be written: recorded now.
        QV_LOG_IN(function, QtWarningMsg)
            << (QByteArray(item) + " already in the trash, recording the deletion:").constData() << globalID;
        cleanUpEventIn(event, true, false);
        return true;
    }
    emitHistoryCopy(event);
    cleanUpEventIn(event, true, true);
    return true;
}

bool CFSJobSynchronizer::reportTrashedDeletion(CEventsFile *event, const char *function, bool trashed,
    QString &rootPath, const QString &target, const QString &rowPath, bool gui)
{
    const quint32 spaceID = event->getSpaceID();
    if (!trashed) {
        QV_LOG_IN(function, QtCriticalMsg) << "could not set file trashed in db!" << target;
        generateScanJob(spaceID, event->getGlobalSpaceID().toLatin1(), rootPath, rootPath, true);
        cleanUpEventIn(event, true, true);
        return false;
    }
    if (!gui) {
        emitHistoryCopy(event);
        int trashedFiles = 0;
        unsigned long long trashedSize = 0;
        if (dataBase()->getSpaceSummaryDeleted(spaceID, trashedFiles, trashedSize))
            emit refreshTrash(spaceID, trashedFiles, quint64(trashedSize));
        emit refreshDBPathInfo(spaceID, rowPath);
    }
    return true;
}

bool CFSJobSynchronizer::enterDeletion(CEventsFile *event, const char *function, const QStringList &globalIDs,
    QString &rootPath, bool &fat)
{
    CEventFileInfo *info = eventFileInfo(event, function);
    if (!info)
        return false;
    return enterFrame(event, function, globalIDs, {{info->getFilePath(), info->getFileName()}}, rootPath, nullptr,
        &fat);
}

bool CFSJobSynchronizer::placeDeletion(CEventsFile *event, const char *function, const QString &rootPath,
    const QString &rowPath, QString &absoluteParentPath, EDiskParent &place)
{
    QString parentPath;
    QString parentName;
    quint32 parentID = 0;
    if (!rewriteParentFromRow(event, rowPath, false, parentPath, parentName, parentID)) {
        cleanUpEventIn(event, true, true);
        return false;
    }

    absoluteParentPath = CPathOperations::makeAbsolutePath(rootPath, rowPath, false);
    QV_LOG_IN(function, QtDebugMsg) << "absoluteParentPathAndName:" << absoluteParentPath;

    place = diskParentPlace(rootPath, absoluteParentPath);
    if (place == eDiskParentOutside) {
        QV_LOG_IN(function, QtCriticalMsg) << "refused event whose folder lies outside the space:"
                                           << absoluteParentPath;
        cleanUpEventIn(event, true, true);
        return false;
    }
    return true;
}
