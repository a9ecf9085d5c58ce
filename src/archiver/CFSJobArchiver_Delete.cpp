// The delete step: a file or folder that vanished from the space folder goes
// into the space's trash in the database, its outgoing deletion event is sent
// on, and the GUI hears that the folder listing and the trash changed.
#include "CFSJobArchiver.h"

#include "archiver/CArchiveJob.h"
#include "archiver/CFSJobArchiver_DiskItem.h"

#include "IniFile/CGlobalData.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "fsapi/CFSOperations.h"
#include "misc/CPathOperations.h"
#include "misc/CSpacePathGuard.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "threading/QVExceptionGuard.h"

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
            QV_LOG_CRITICAL << "is symbolic link" << sourcePath << sourceName;
            onDisk = false;
        }

        if (!onDisk) {
            return trash();
        }

        QV_LOG_CRITICAL << "trash with existing file/dir found in fs";
        unsigned int localID = 0;
        const bool known = isDirectory
            ? dataBase()->directoryExists(spaceID, sourcePath, sourceName, localID, false)
            : dataBase()->fileExists(spaceID, sourcePath, sourceName, localID, false);
        if (!known) {
            QV_LOG_CRITICAL << "file/dir in fs but not in db ???";
            generateScanJob(spaceID, m_CurrentJob->m_IsScanAfterFailure, true, QString(),
                CFileSystemScanJob::DefaultStrategy, CFileSystemScanJob::Equalize,
                CFileSystemScanJob::Archiver);
            return false;
        }

        unsigned long long fsIDOnDisk = 0;
        if (!fs->getFSID(absolutePath, fsIDOnDisk)) {
            QV_LOG_CRITICAL << "failed to get fsid for file/dir" << absolutePath;
            return true;
        }

        QString nameInDB;
        quint64 fsIDInDB = 0;
        if (dataBase()->isIdenticFileEntry(
                spaceID, sourcePath, sourceName, fsIDOnDisk, nameInDB, fsIDInDB, isDirectory, isFAT)) {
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

void CFSJobArchiver::signalRefreshTrash(unsigned int spaceID)
{
    qvExceptionGuard(__FUNCTION__, "getSpaceSummaryDeleted failed.", "Unkown exception.", [&]() {
        int trashedFiles = 0;
        quint64 trashedFileSize = 0;
        if (dataBase()->getSpaceSummaryDeleted(spaceID, trashedFiles, trashedFileSize))
            emit refreshTrash(spaceID, trashedFiles, trashedFileSize);
    });
}
