// The move step: an item of the space folder got a new name, a new folder or
// both, and its database entry follows it. The move is recorded only when the
// disk and the database agree with it; any disagreement asks for a scan.
#include "CFSJobArchiver.h"

#include "archiver/CFSJobArchiver_DiskItem.h"
#include "jobs/CArchiveJob.h"

#include "IniFile/CGlobalData.h"
#include "dbapi/CDBExceptions.h"
#include "dbapi/CDBFileEntry.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "fsapi/CFSOperations.h"
#include "misc/CPathOperations.h"
#include "misc/CSpacePathGuard.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "threading/QVExceptionGuard.h"

#include <QFileInfo>

namespace {

bool isMoveAndOrRenameType(CFSJobTypes::_TFSJobType_ type)
{
    switch (type) {
    case CFSJobTypes::eRenameDirectory:
    case CFSJobTypes::eMoveDirectory:
    case CFSJobTypes::eMoveAndRenameDirectory:
    case CFSJobTypes::eRenameFile:
    case CFSJobTypes::eMoveFile:
    case CFSJobTypes::eMoveAndRenameFile:
        return true;
    default:
        return false;
    }
}

} // namespace

bool CFSJobArchiver::isMoveTargetFolderRecorded(quint32 spaceID, const QString &folderPath)
{
    QString parentPath;
    QString name;
    if (!CPathOperations::splitPath(folderPath, parentPath, name, false, true))
        return false;
    unsigned int folderID = 0;
    return dataBase()->directoryExists(spaceID, parentPath, name, folderID, true);
}

bool CFSJobArchiver::isAnotherItemOnDisk(const QString &absolutePath, quint64 fsID)
{
    unsigned long long onDisk = 0;
    bool read = false;
    qvExceptionGuard(__FUNCTION__, "getFSID", "Unkown exception.",
        [&]() { read = fileSystem()->getFSID(absolutePath, onDisk); });
    return read && fsID != 0 && quint64(onDisk) != fsID;
}

CFSJobArchiver::EFollow CFSJobArchiver::followRecordedMove(const QString &spaceRoot)
{
    CArchiveJob *job = m_CurrentJob;
    if (!job || job->isDirectoryJob())
        return eNotFollowed;
    const quint32 spaceID = job->m_SpaceID;
    const QString path = job->m_TargetPath;
    const QString name = job->m_TargetName;
    const quint64 fsID = job->m_TargetFSID;
    QString entryPath;
    QString entryName;
    unsigned int entryID = 0;
    if (!dataBase()->liveFileWithFSID(spaceID, fsID, entryPath, entryName, entryID)) {
        if (job->m_FileID == 0)
            return eNotFollowed;
        CDBFileEntry carried;
        const bool carriedLive
            = dataBase()->getFileEntryByLocalID(spaceID, job->m_FileID, carried) && !carried.isDeleted();
        if (carriedLive) {
            // The entry the job carries moved and was given another file since (the synchroniser
            // swaps a received version in as a new file), and that file stands at the entry's
            // place: the job's own file is gone, and what stands there has its own reports.
            const bool moved = carried.getPath() != path || carried.getName() != name;
            return moved && !carried.isDirectory() && standsOnDisk(spaceRoot, carried) ? eSuperseded
                                                                                       : eNotFollowed;
        }
        // The entry the job carries is in the trash (or gone) and nothing is recorded at the place:
        // the file's removal is in the archive already.
        unsigned int atPlace = 0;
        bool folderAtPlace = false;
        return dataBase()->pathExists(spaceID, path, name, atPlace, folderAtPlace, false) ? eNotFollowed
                                                                                          : eGone;
    }
    if ((job->m_FileID != 0 && job->m_FileID != entryID) || (entryPath == path && entryName == name))
        return eNotFollowed;
    // Only where that very file stands at the entry's place: anything else there is another item
    // (or the user's), and a scan sorts it out.
    const QString absolute = CPathOperations::makeAbsolutePath(spaceRoot, entryPath, false) + entryName;
    if (FSJobArchiverDisk::diskItem(absolute) != FSJobArchiverDisk::eDiskFile
        || isAnotherItemOnDisk(absolute, fsID))
        return eNotFollowed;
    QV_LOG_DEBUG << "moved since it was reported:" << path << name << "->" << entryPath << entryName;
    if (job->m_SourcePath == path && job->m_SourceName == name) {
        job->m_SourcePath = entryPath;
        job->m_SourceName = entryName;
    }
    job->m_TargetPath = entryPath;
    job->m_TargetName = entryName;
    return eFollowed;
}

bool CFSJobArchiver::folderMovedOn(const QString &spaceRoot)
{
    const CArchiveJob *job = m_CurrentJob;
    if (!job || !job->isDirectoryJob() || job->m_TargetFSID == 0)
        return false;
    const quint32 spaceID = job->m_SpaceID;
    unsigned int atPlace = 0;
    bool folderAtPlace = false;
    if (dataBase()->pathExists(spaceID, job->m_TargetPath, job->m_TargetName, atPlace, folderAtPlace, false))
        return false;
    QString entryPath;
    QString entryName;
    unsigned int entryID = 0;
    if (!dataBase()->liveFolderWithFSID(spaceID, job->m_TargetFSID, entryPath, entryName, entryID))
        return false;
    CDBFileEntry entry;
    if (!dataBase()->getFileEntryByLocalID(spaceID, entryID, entry) || entry.isDeleted()
        || !entry.isDirectory() || !standsOnDisk(spaceRoot, entry))
        return false;
    QV_LOG_DEBUG << "folder moved on since it was reported, recorded where it stands:" << job->m_TargetPath
                 << job->m_TargetName << "->" << entryPath << entryName;
    return true;
}

bool CFSJobArchiver::processMoveAndOrRenameJob()
{
    if (!m_CurrentJob)
        return false;
    if (!isMoveAndOrRenameType(m_CurrentJob->m_JobType))
        qvThrowAssert("m_CurrentJob->isMoveAndOrRenameJob()", __FILE__, __LINE__);

    QV_LOG_DEBUG << "processing MoveAndOrRenameJob ...";

    const quint32 spaceID = m_CurrentJob->m_SpaceID;
    const CFSJobTypes::_TFSJobType_ jobType = m_CurrentJob->m_JobType;
    const QString sourcePath = m_CurrentJob->m_SourcePath;
    const QString sourceName = m_CurrentJob->m_SourceName;
    const QString targetPath = m_CurrentJob->m_TargetPath;
    const QString targetName = m_CurrentJob->m_TargetName;
    const quint64 targetFSID = m_CurrentJob->m_TargetFSID;
    const bool isDirectory = m_CurrentJob->isDirectoryJob();
    const bool scannedAfterFailure = m_CurrentJob->m_IsScanAfterFailure;
    const QByteArray deviceID = QV2GlobalData()->getGlobalDeviceID().toLatin1();

    QString spaceRoot;
    bool isFAT = false;
    // Without its root folder the source would look gone and the target
    // folder would be built on nothing: the job waits for the space.
    if (!spaceRootForStep(spaceID, "move", spaceRoot, isFAT))
        return false;
    const QString absoluteSource
        = CPathOperations::makeAbsolutePath(spaceRoot, sourcePath, false) + sourceName;
    const QString absoluteTargetFolder = CPathOperations::makeAbsolutePath(spaceRoot, targetPath, false);
    const QString absoluteTarget = absoluteTargetFolder + targetName;
    const bool temporaryStep = m_CurrentJob->isTemporaryStep();
    const QString absoluteDiskPlace = temporaryStep
        ? CPathOperations::makeAbsolutePath(spaceRoot, m_CurrentJob->m_DiskPath, false)
            + m_CurrentJob->m_DiskName
        : QString();

    auto scanAfterFailure = [&]() {
        generateScanJob(spaceID, scannedAfterFailure, true, QString(), CFileSystemScanJob::DefaultStrategy,
            CFileSystemScanJob::Equalize, CFileSystemScanJob::Archiver);
    };

    QList<AEvent *> events;

    const bool result = runGuardedStep(__FUNCTION__, "processMoveAndOrRenameJob", [&]() -> bool {
        QV_LOG_DEBUG << m_CurrentJob->toString();

        CFSOperations *fs = fileSystem();
        // A step through a temporary name changes the rows only: the item already stands at its
        // final place on disk, and that is where the check looks.
        const QString absoluteOnDisk = temporaryStep ? absoluteDiskPlace : absoluteTarget;
        bool sourceExists = FSJobArchiverDisk::isItemOfKindOnDisk(*fs, absoluteSource, isDirectory);
        const bool targetExists = FSJobArchiverDisk::isItemOfKindOnDisk(*fs, absoluteOnDisk, isDirectory);
        // The place was taken by another item that has jobs of its own (a swap, a folder moved
        // where another one stood): this item did leave it.
        const bool sourceTaken = sourceExists && !isFAT && targetExists
            && isAnotherItemOnDisk(absoluteSource, targetFSID)
            && !isAnotherItemOnDisk(absoluteOnDisk, targetFSID);
        if (sourceTaken) {
            QV_LOG_DEBUG << "source place taken by another item:" << absoluteSource;
            sourceExists = false;
        }
        if (sourceExists || !targetExists) {
            QV_LOG_WARNING << "srcExists:" << sourceExists << "trgtExists:" << targetExists;
            scanAfterFailure();
            return false;
        }
        if (temporaryStep && (isFAT || isAnotherItemOnDisk(absoluteOnDisk, targetFSID))) {
            // The rows would go through the temporary name for an item that is not there.
            QV_LOG_WARNING << "not the item at its place on disk:" << absoluteOnDisk;
            scanAfterFailure();
            return false;
        }

        const QDateTime targetTime = QFileInfo(absoluteOnDisk).lastModified().toUTC();

        QString nameInDB;
        quint64 fsIDInDB = 0;
        bool sourceRecorded = true;
        bool identical = false;
        try {
            identical = dataBase()->isIdenticFileEntry(
                spaceID, sourcePath, sourceName, targetFSID, nameInDB, fsIDInDB, isDirectory, isFAT);
        } catch (Exceptions::CDBFileSystemException *e) {
            // Only the look-up's own answer "no such live entry"; anything else is a fault.
            if (dynamic_cast<Exceptions::CDBDirectoryExists *>(e))
                throw;
            delete e;
            sourceRecorded = false;
        }
        if (!sourceRecorded) {
            // A source without a row (its creation not recorded yet, or its row moved on by a job
            // that came first) is disk and database disagreeing like any other: dropping the job
            // would leave the item at its new place unrecorded, so the scan records it.
            QV_LOG_WARNING << "move of an item the database does not know at its source:" << sourcePath
                           << sourceName;
            scanAfterFailure();
            return false;
        }
        if (!identical) {
            QV_LOG_WARNING << "wrong rename job, db and fs entry not identic";
            scanAfterFailure();
            return false;
        }

        // The folder the item went into may not be recorded yet (its own job has not come, or
        // failed): the recording would fail with no one to try it again.
        if (sourcePath != targetPath && !isMoveTargetFolderRecorded(spaceID, targetPath)) {
            QV_LOG_WARNING << "target folder not in the database yet:" << targetPath;
            scanAfterFailure();
            return false;
        }

        unsigned int localID = 0;
        bool targetIsDirectory = false;
        dataBase()->pathExists(spaceID, targetPath, targetName, localID, targetIsDirectory, false);
        m_CurrentJob->m_FileID = localID;

        if (localID != 0 && (temporaryStep || sourceTaken)) {
            // The temporary name is only ever the rows': nothing on disk is renamed for a clash.
            // Nor is anything where both places hold other items than the rows say (jobs in an
            // order that does not free the target first): a scan orders them.
            QV_LOG_WARNING << "target taken in the database:" << targetPath << targetName;
            scanAfterFailure();
            return false;
        }
        if (localID != 0) {
            bool mismatch = false;
            if (checkExistingPath(mismatch, false)) {
                // The target name is taken by another entry that now stands
                // for the moved item: the move cannot be recorded as such.
                // The scan trashes the stale source entry and versions the
                // content now at the target, so nothing of either is lost.
                QV_LOG_WARNING << "skipping rename/move ...";
                scanAfterFailure();
                return true;
            }
            if (!mismatch) {
                QV_LOG_WARNING << "skipping rename/move ...";
                return true;
            }

            QV_LOG_WARNING << "name collision detected ..." << absoluteTarget;
            emit nameCollisionDetected(spaceID, targetPath, targetName);

            const QString clashName = CPathOperations::mkArchiverNameClashFileName(
                targetName, targetTime, QV2GlobalData()->getLocalUserName());
            const QString safePath
                = CPathOperations::makeAbsolutePath(spaceRoot, QV2GlobalData()->localXChangeInFolder(), false)
                + QString::number(localID);
            bool renamed = false;
            // The clash name holds the local user's name: it must stay one
            // name in the target folder, never a way into another folder, and
            // never take the place of another item (a folder rename replaces
            // an empty folder there).
            const QString clashPath = absoluteTargetFolder + clashName;
            if (CSpacePathGuard::isSafeName(clashName)
                && FSJobArchiverDisk::diskItem(clashPath) == FSJobArchiverDisk::eDiskMissing) {
                qvExceptionGuard(__FUNCTION__, "rename for name clash", "Unkown exception.", [&]() {
                    renamed = isDirectory ? fs->safeRenameDirectory(absoluteTarget, clashPath, safePath)
                                          : fs->safeRenameFile(absoluteTarget, clashPath, safePath, false);
                });
            } else {
                QV_LOG_WARNING << "refused name clash name:" << clashName;
            }
            if (!renamed) {
                QV_LOG_WARNING << "rename dir to handle nameclash failed -> scan";
                scanAfterFailure();
                return false;
            }
            return true;
        }

        bool recorded = false;
        CDBFileSystemAPI *db = dataBase();
        switch (jobType) {
        case CFSJobTypes::eRenameDirectory:
            recorded = db->renameDirectory(spaceID, sourcePath, sourceName, targetName, deviceID, events);
            break;
        case CFSJobTypes::eRenameFile:
            recorded = db->renameFile(spaceID, sourcePath, sourceName, targetName, deviceID, events);
            break;
        case CFSJobTypes::eMoveDirectory:
            recorded = db->moveDirectory(spaceID, sourcePath, targetPath, targetName, deviceID, events);
            break;
        case CFSJobTypes::eMoveFile:
            recorded = db->moveFile(spaceID, sourcePath, targetPath, targetName, deviceID, events);
            break;
        case CFSJobTypes::eMoveAndRenameDirectory:
            recorded = db->moveAndRenameDirectory(
                spaceID, sourcePath, sourceName, targetPath, targetName, deviceID, events);
            break;
        case CFSJobTypes::eMoveAndRenameFile:
            recorded = db->moveAndRenameFile(
                spaceID, sourcePath, sourceName, targetPath, targetName, deviceID, events);
            break;
        default:
            break;
        }
        if (recorded) {
            emitEvents(events);
            emit refreshDBPathInfo(spaceID, sourcePath);
            emit refreshDBPathInfo(spaceID, targetPath);
        }
        return recorded;
    });

    // Events of a refused call are dropped unsent.
    cleanUpEvents(events);
    QV_LOG_DEBUG << "finished MoveAndOrRenameJob ...";
    return result;
}
