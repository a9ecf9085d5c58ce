// The delete step: a file or folder that vanished from the space folder goes
// into the space's trash in the database, its outgoing deletion event is sent
// on, and the GUI hears that the folder listing and the trash changed.
#include "CFSJobArchiver.h"

#include "archiver/CFSJobArchiver_DiskItem.h"
#include "jobs/CArchiveJob.h"

#include "IniFile/CGlobalData.h"
#include "dbapi/CDBFileEntry.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "fsapi/CFSOperations.h"
#include "misc/CPathOperations.h"
#include "misc/CSpacePathGuard.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "threading/QVExceptionGuard.h"

#include <algorithm>

bool CFSJobArchiver::processDeleteJob()
{
    if (!m_CurrentJob)
        return false;
    if (m_CurrentJob->m_JobType != CFSJobTypes::eDeleteDirectory
        && m_CurrentJob->m_JobType != CFSJobTypes::eDeleteFile)
        qvThrowAssert("m_CurrentJob->isDeleteJob()", __FILE__, __LINE__);

    QV_LOG_DEBUG << "processing DeleteFileJob ...";

    const quint32 spaceID = m_CurrentJob->m_SpaceID;
    const QString sourcePath = m_CurrentJob->m_SourcePath;
    const QString sourceName = m_CurrentJob->m_SourceName;
    const QDateTime deleteTime = m_CurrentJob->m_TimeStamp;
    const bool isDirectory = m_CurrentJob->isDirectoryJob();
    const QByteArray deviceID = QV2GlobalData()->getGlobalDeviceID().toLatin1();

    QString spaceRoot;
    bool isFAT = false;
    // Without its root folder every item of the space would look deleted:
    // the job waits until the space is back, nothing is trashed.
    if (!spaceRootForStep(spaceID, "delete", spaceRoot, isFAT))
        return false;
    const QString absolutePath = CPathOperations::makeAbsolutePath(spaceRoot, sourcePath, false) + sourceName;

    QList<AEvent *> events;

    // The database's answer is the result; the events it stored go out and
    // the GUI refreshes whatever it answered.
    auto trash = [&]() {
        const bool trashed = isDirectory
            ? dataBase()->trashDirectory(spaceID, sourcePath, sourceName, deleteTime, deviceID, events)
            : dataBase()->trashFile(spaceID, sourcePath, sourceName, deleteTime, deviceID, events);
        emitEvents(events);
        emit refreshDBPathInfo(spaceID, sourcePath);
        signalRefreshTrash(spaceID);
        return trashed;
    };

    const bool result = runGuardedStep(__FUNCTION__, "processDeleteJob", [&]() -> bool {
        QV_LOG_DEBUG << m_CurrentJob->toString();

        CFSOperations *fs = fileSystem();
        bool onDisk = FSJobArchiverDisk::isItemOfKindOnDisk(*fs, absolutePath, isDirectory);
        if (onDisk && fs->isSymbolicLink(absolutePath)) {
            QV_LOG_WARNING << "a link stands at" << sourcePath << sourceName
                           << ": it is not the removed item";
            onDisk = false;
        }

        unsigned int localID = 0;
        const bool known = isDirectory
            ? dataBase()->directoryExists(spaceID, sourcePath, sourceName, localID, false)
            : dataBase()->fileExists(spaceID, sourcePath, sourceName, localID, false);

        if (!onDisk) {
            if (!known) {
                // Nothing stands there and nothing is recorded there: the archive already says
                // so. The synchroniser moved or removed the item and its entry (its own change
                // comes back from the watcher), or an earlier job took the entry along (a folder
                // moved, a move recorded before this removal).
                QV_LOG_DEBUG << "removal already in the archive: nothing recorded at" << sourcePath
                             << sourceName;
                return true;
            }
            return trash();
        }

        // A removal reported for a path where an item stands again: the names were swapped, or
        // something new took the place. What the disk and the entry say decides below.
        QV_LOG_DEBUG << "removal reported, an item stands at" << sourcePath << sourceName;
        if (!known) {
            QV_LOG_WARNING << "file/dir in fs but not in db ???";
            generateScanJob(spaceID, m_CurrentJob->m_IsScanAfterFailure, true, QString(),
                CFileSystemScanJob::DefaultStrategy, CFileSystemScanJob::Equalize,
                CFileSystemScanJob::Archiver);
            return false;
        }

        unsigned long long fsIDOnDisk = 0;
        if (!fs->getFSID(absolutePath, fsIDOnDisk)) {
            QV_LOG_WARNING << "failed to get fsid for file/dir" << absolutePath;
            return true;
        }

        QString nameInDB;
        quint64 fsIDInDB = 0;
        const bool identical = dataBase()->isIdenticFileEntry(
            spaceID, sourcePath, sourceName, fsIDOnDisk, nameInDB, fsIDInDB, isDirectory, isFAT);
        // The removal names the folder that stood here, and another folder stands here now: a
        // folder moved out of the space is reported removed only once no partner came, and a
        // folder made in its place meanwhile may have been recorded already, in this entry or
        // (not yet taken over) below it.
        const quint64 removedFSID = m_CurrentJob->m_SourceFSID;
        if (isDirectory && removedFSID != 0 && removedFSID != quint64(fsIDOnDisk)) {
            QList<CDBFileEntry> content;
            if (!contentBelow(spaceID, sourcePath, sourceName, content))
                return false;
            bool newContentRecorded = false;
            for (const CDBFileEntry &entry : qAsConst(content))
                newContentRecorded = newContentRecorded || standsOnDisk(spaceRoot, entry);
            if (identical || newContentRecorded) {
                QV_LOG(QtInfoMsg) << "late removal of a folder made again in its place:" << sourcePath
                                  << sourceName;
                return trashWhatLeftWithTheFolder(spaceID, spaceRoot, sourcePath, sourceName, localID,
                    quint64(fsIDOnDisk), !identical, deleteTime, deviceID);
            }
        }
        if (identical) {
            // The item is still (or again) the one the entry describes.
            return true;
        }
        QV_LOG_WARNING << "different file/dir in db -> trash!";
        return trash();
    });

    cleanUpEvents(events);
    QV_LOG_DEBUG << "finished DeleteJob ...";
    return result;
}

bool CFSJobArchiver::contentBelow(
    unsigned int spaceID, const QString &path, const QString &name, QList<CDBFileEntry> &entries)
{
    QList<unsigned int> ids;
    // False without rows: an empty folder.
    dataBase()->getExistingDirContentIDs(spaceID, path + name + QLatin1Char('/'), ids, false);
    for (unsigned int id : qAsConst(ids)) {
        CDBFileEntry entry;
        if (!dataBase()->getFileEntryByLocalID(spaceID, id, entry)) {
            QV_LOG_CRITICAL << "failed to read entry" << id << "below" << path << name;
            return false;
        }
        entries.append(entry);
    }
    return true;
}

bool CFSJobArchiver::standsOnDisk(const QString &spaceRoot, const CDBFileEntry &entry)
{
    const QString absolute
        = CPathOperations::makeAbsolutePath(spaceRoot, entry.getPath(), false) + entry.getName();
    CFSOperations *fs = fileSystem();
    if (!FSJobArchiverDisk::isItemOfKindOnDisk(*fs, absolute, entry.isDirectory())
        || fs->isSymbolicLink(absolute))
        return false;
    unsigned long long onDisk = 0;
    return fs->getFSID(absolute, onDisk) && quint64(onDisk) == quint64(entry.getFSID());
}

bool CFSJobArchiver::trashWhatLeftWithTheFolder(unsigned int spaceID, const QString &spaceRoot,
    const QString &path, const QString &name, unsigned int folderID, quint64 folderFSID, bool takeOverFolder,
    const QDateTime &deleteTime, const QByteArray &deviceID)
{
    // The entry stays: it describes the folder there now (its create job, if still to come,
    // finds it recorded).
    if (takeOverFolder && !dataBase()->setFSID(spaceID, folderID, folderFSID)) {
        QV_LOG_CRITICAL << "failed to update fsID ..." << path << name;
        return false;
    }
    QList<CDBFileEntry> content;
    if (!contentBelow(spaceID, path, name, content))
        return false;
    // Parents before what they hold: a folder gone takes its content into the trash with it.
    std::sort(content.begin(), content.end(), [](const CDBFileEntry &a, const CDBFileEntry &b) {
        return a.getPath().size() != b.getPath().size() ? a.getPath().size() < b.getPath().size()
                                                        : a.getName() < b.getName();
    });
    QStringList trashedFolders;
    bool result = true;
    for (const CDBFileEntry &entry : qAsConst(content)) {
        const QString entryPath = entry.getPath();
        const bool insideTrashed = std::any_of(trashedFolders.cbegin(), trashedFolders.cend(),
            [&entryPath](const QString &folder) { return entryPath.startsWith(folder); });
        if (insideTrashed || standsOnDisk(spaceRoot, entry))
            continue;
        QList<AEvent *> events;
        const bool trashed = entry.isDirectory()
            ? dataBase()->trashDirectory(spaceID, entryPath, entry.getName(), deleteTime, deviceID, events)
            : dataBase()->trashFile(spaceID, entryPath, entry.getName(), deleteTime, deviceID, events);
        emitEvents(events);
        cleanUpEvents(events);
        result = result && trashed;
        if (entry.isDirectory())
            trashedFolders.append(entryPath + entry.getName() + QLatin1Char('/'));
        emit refreshDBPathInfo(spaceID, entryPath);
    }
    signalRefreshTrash(spaceID);
    return result;
}

void CFSJobArchiver::signalRefreshTrash(unsigned int spaceID)
{
    qvExceptionGuard(__FUNCTION__, "getSpaceSummaryDeleted failed.", "Unkown exception.", [&]() {
        int trashedFiles = 0;
        quint64 trashedFileSize = 0;
        if (dataBase()->getSpaceSummaryDeleted(spaceID, trashedFiles, trashedFileSize))
            emit refreshTrash(spaceID, trashedFiles, trashedFileSize);
    });
}
