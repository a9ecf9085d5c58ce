// The create step: a new or changed file or folder of a space folder is looked
// at on disk and in the database before anything is recorded. The announced
// type is not trusted: the disk tells whether the item is still there and what
// it is, the database whether its path is known and whether the known entry is
// the same item. A name taken in the database by another item is resolved on
// disk by giving the local item a clash name and archiving it as a new item.
#include "CFSJobArchiver.h"

#include "IniFile/CGlobalData.h"
#include "archiver/CFSJobArchiver_DiskItem.h"
#include "archiver/CFSJobArchiver_Group.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "fsapi/CFSOperations.h"
#include "jobs/CArchiveJob.h"
#include "misc/CPathOperations.h"
#include "misc/CSpacePathGuard.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "threading/QVExceptionGuard.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

using namespace FSJobArchiverDisk;

namespace {

// A file's creation time where the file system keeps one, else its
// modification time; in UTC.
QDateTime creationTime(const QFileInfo &info)
{
    const QDateTime born = info.birthTime();
    return (born.isValid() ? born : info.lastModified()).toUTC();
}

// Presentation files have a step of their own; names are matched whole and
// regardless of case.
bool isPresentationFileName(const QString &name)
{
    static const QRegularExpression expression(QStringLiteral("\\A(?:.+)\\.(?:ppt|pot|pps|ppa)\\z"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return expression.match(name).hasMatch();
}

// The jobs that announce a new or changed item.
bool isCreateType(CFSJobTypes::_TFSJobType_ type)
{
    switch (type) {
    case CFSJobTypes::eCreateDirectory:
    case CFSJobTypes::eCreateMovedDirectory:
    case CFSJobTypes::eModifyDirectory:
    case CFSJobTypes::eCreateFile:
    case CFSJobTypes::eModifyFile:
        return true;
    default:
        return false;
    }
}

} // namespace

bool CFSJobArchiver::processCreateJob()
{
    QV_LOG_DEBUG << "processing CreateJob ...";
    if (!m_CurrentJob)
        return false;
    if (!isCreateType(m_CurrentJob->m_JobType))
        qvThrowAssert("m_CurrentJob->isCreateJob()", __FILE__, __LINE__);

    const quint32 spaceID = m_CurrentJob->m_SpaceID;
    const QString targetPath = m_CurrentJob->m_TargetPath;
    const QString targetName = m_CurrentJob->m_TargetName;
    // The item's kind as the job and the disk know it. The database's kind does
    // not replace it: an entry of the other kind at the path is a collision,
    // and the item is archived as what it is.
    const bool isDirectory = m_CurrentJob->isDirectoryJob();

    // A failure that a scan of the whole space may mend.
    auto requestScanAfterFailure = [&]() {
        generateScanJob(spaceID, m_CurrentJob->m_IsScanAfterFailure, true, QString(),
            CFileSystemScanJob::DefaultStrategy, CFileSystemScanJob::Equalize, CFileSystemScanJob::Archiver);
    };

    const bool result = runGuardedStep(__FUNCTION__, "processCreateJob", [&]() -> bool {
        QString spaceRoot;
        bool isFAT = false;
        // Without its root the path would be built on the file-system root:
        // the job waits until the space is back.
        if (!spaceRootForStep(spaceID, "create", spaceRoot, isFAT))
            return false;
        const QString absoluteFolder = CPathOperations::makeAbsolutePath(spaceRoot, targetPath, false);
        const QString fullPath = absoluteFolder + targetName;

        QV_LOG_DEBUG << m_CurrentJob->toString();

        // Is the item still there, and of the job's kind?
        const EDiskItem item = diskItem(fullPath);
        const bool onDisk = item == eDiskLink || item == (isDirectory ? eDiskFolder : eDiskFile);
        if (!onDisk) {
            switch (followRecordedMove(spaceRoot)) {
            case eFollowed:
                return processCreateJob();
            case eGone:
                QV_LOG_DEBUG << "removed since it was reported, and out of the archive:" << fullPath;
                return true;
            case eSuperseded:
                QV_LOG_DEBUG << "moved and replaced since it was reported, recorded at its place:"
                             << fullPath;
                return true;
            case eNotFollowed:
                break;
            }
            if (folderMovedOn(spaceRoot))
                return true;
            QV_LOG_WARNING << "path no longer exists in space" << fullPath;
            requestScanAfterFailure();
            return false;
        }
        if (item == eDiskLink || fileSystem()->isSymbolicLink(fullPath)) {
            QV_LOG_DEBUG << "is symbolic link" << targetPath << targetName;
            return false;
        }

        const QFileInfo info(fullPath);
        m_CurrentJob->m_Size = info.size();
        m_CurrentJob->m_LastModified = info.lastModified().toUTC();
        // A file's creation time is its modification time (read afresh): the
        // settled-file test compares it between two looks.
        m_CurrentJob->m_Created
            = isDirectory ? creationTime(info) : QFileInfo(fullPath).lastModified().toUTC();

        // Without its file-system id the entry could not be matched with the
        // item later. Folders get theirs too: an entry stored with 0 would look
        // replaced at the next look. The id is the one of the item on disk now:
        // a job that waited may carry the id of an item replaced since (the
        // synchroniser swaps a received version in as a new file and records its
        // id), and writing that old id into the entry would make the entry look
        // replaced, or trashed, at the next look.
        {
            unsigned long long fsID = 0;
            if (!fileSystem()->getFSID(fullPath, fsID)) {
                QV_LOG_WARNING << "Failed to get fsid for file " << fullPath;
                return false;
            }
            if (m_CurrentJob->m_TargetFSID != 0 && m_CurrentJob->m_TargetFSID != fsID)
                QV_LOG_DEBUG << "item replaced since it was reported:" << fullPath
                             << m_CurrentJob->m_TargetFSID << "->" << fsID;
            m_CurrentJob->m_TargetFSID = fsID;
        }
        const quint64 targetFSID = m_CurrentJob->m_TargetFSID;

        // One look answers for the place and for the id (in a group, from the rows read for all
        // its jobs).
        SItemLook look;
        lookAtCurrentItem(look);
        unsigned int fileID = 0;
        bool isDirectoryInDB = false;
        bool inDB = false;
        if (look.answered && look.answer.placeRows <= 1) {
            inDB = look.answer.placeRows == 1;
            fileID = look.answer.placeID;
            isDirectoryInDB = look.answer.placeIsDirectory;
        } else {
            // Two live entries at one place raise here, as ever.
            inDB = dataBase()->pathExists(spaceID, targetPath, targetName, fileID, isDirectoryInDB, false);
        }
        m_CurrentJob->m_FileID = inDB ? fileID : 0;

        // A file new at this path whose file-system id the database knows at another place that
        // no longer holds it was moved there: its creation and its move reached the rule engine
        // together (a file the program itself had just written, moved by the user at once), and
        // what came out is a creation. Recording a new file would leave the old entry standing
        // with nothing on disk; the entry follows the file instead. The report may also stand for
        // content written before the move (a folder swap reported as a rescan beside the write):
        // content other than the entry's current version goes on as a change of the file at its
        // new place, and is versioned there.
        if (!isDirectory && !inDB && becomesMoveOfKnownFile(spaceRoot, look)) {
            const unsigned int movedID = m_CurrentJob->m_FileID;
            if (!processMoveAndOrRenameJob() || !m_CurrentJob)
                return false;
            unsigned int versionID = 0;
            if (holdsCurrentVersion(spaceID, movedID, absoluteFolder, targetName, m_CurrentJob->m_Size,
                    m_CurrentJob->m_LastModified, isFAT, versionID))
                return true;
            // The move is recorded; the version may wait for the file to settle.
            QV_LOG_DEBUG << "moved with new content, versioned at its new place:" << fullPath;
            m_CurrentJob->toJob(CFSJobTypes::eCreateFile, CModuleTypes::eArchiver);
            m_CurrentJob->m_FileID = 0;
            processCreateJob();
            return true;
        }

        if (!isDirectory) {
            const bool knownFile = inDB && !isDirectoryInDB;
            m_CurrentJob->toJob(
                knownFile ? CFSJobTypes::eModifyFile : CFSJobTypes::eCreateFile, CModuleTypes::eArchiver);
        }

        if (!inDB)
            return isDirectory ? processInternalCreateDirectoryJob() : processInternalCreateFileOrVersion();

        bool collision = false;
        if (checkExistingPath(collision, false)) {
            if (isDirectory) {
                QV_LOG_WARNING << "skipping create directory job because of identical db entry";
                return true;
            }
            if (!m_CurrentJob)
                return false;
            if (m_CurrentJob->m_JobType == CFSJobTypes::eDeleteFile) {
                // The file was replaced and the old entry went to the trash (the
                // setting to make a version of a replaced file is off): the file
                // now on disk is a new file, archived as such.
                m_CurrentJob->m_JobType = CFSJobTypes::eCreateFile;
                m_CurrentJob->m_Creator = CModuleTypes::eArchiver;
                m_CurrentJob->m_SourcePath.clear();
                m_CurrentJob->m_SourceName.clear();
                m_CurrentJob->m_SourceFSID = 0;
                m_CurrentJob->m_TargetPath = targetPath;
                m_CurrentJob->m_TargetName = targetName;
                m_CurrentJob->m_TargetFSID = targetFSID;
                m_CurrentJob->m_FileID = 0;
                return processInternalCreateFileOrVersion();
            }
            if (m_CurrentJob->m_JobType == CFSJobTypes::eModifyFile && isPresentationFileName(targetName))
                return processCreateFileVersionPresentation();
            return processInternalCreateFileOrVersion();
        }
        if (!collision || !m_CurrentJob)
            return false;

        // Name collision: the local item keeps its content under a clash name
        // in the same folder and is archived as a new item; the entry in the
        // database keeps its name.
        QV_LOG_WARNING << "name collision detected ..." << fullPath;
        emit nameCollisionDetected(spaceID, targetPath, targetName);

        const QString clashName = CPathOperations::mkArchiverNameClashFileName(
            targetName, m_CurrentJob->m_Created, QV2GlobalData()->getLocalUserName());
        const QString clashPath = absoluteFolder + clashName;
        const QString xchgInFolder
            = CPathOperations::makeAbsolutePath(spaceRoot, QV2GlobalData()->localXChangeInFolder(), false);
        const QString temporaryPath = xchgInFolder + QString::number(m_CurrentJob->m_FileID);

        bool renamed = false;
        // The clash name is one name in the same folder, and never takes the
        // place of another item.
        if (!CSpacePathGuard::isSafeName(clashName) || diskItem(clashPath) != eDiskMissing) {
            QV_LOG_WARNING << "clash name unusable:" << clashName;
        } else if (!QDir().mkpath(xchgInFolder)) {
            QV_LOG_WARNING << "could not create" << xchgInFolder;
        } else {
            qvExceptionGuard(__FUNCTION__, "rename path to handle nameclash", "Unkown exception.", [&]() {
                renamed = isDirectory
                    ? fileSystem()->safeRenameDirectory(fullPath, clashPath, temporaryPath)
                    : fileSystem()->safeRenameFile(fullPath, clashPath, temporaryPath, false);
            });
        }

        if (!renamed) {
            QV_LOG_WARNING << "rename path to handle nameclash failed";
            requestScanAfterFailure();
            if (!isDirectory)
                delayCurrentJob();
            return false;
        }

        const bool scannedAfterFailure = m_CurrentJob->m_IsScanAfterFailure;
        const CFSJobTypes::_TFSJobType_ announcedType = m_CurrentJob->m_JobType;
        m_CurrentJob->m_TargetName = clashName;
        m_CurrentJob->m_FileID = 0;
        if (isDirectory) {
            const bool recorded = processInternalCreateDirectoryJob();
            if (recorded && announcedType == CFSJobTypes::eCreateMovedDirectory) {
                // A folder moved in brings its content: read it in under the
                // name the folder has now.
                QV_LOG_DEBUG << "scheduling scan job to read in contents of moved directory into space:"
                             << QString(targetPath + targetName);
                generateScanJob(spaceID, scannedAfterFailure, false, clashPath,
                    CFileSystemScanJob::DefaultStrategy, CFileSystemScanJob::ReadIn,
                    CFileSystemScanJob::Archiver);
            }
            return recorded;
        }
        // Under its clash name the file is new to the database.
        m_CurrentJob->toJob(CFSJobTypes::eCreateFile, CModuleTypes::eArchiver);
        return processInternalCreateFileOrVersion();
    });

    QV_LOG_DEBUG << "finished CreateJob ...";
    return result;
}

bool CFSJobArchiver::becomesMoveOfKnownFile(const QString &spaceRoot, const SItemLook &look)
{
    const quint32 spaceID = m_CurrentJob->m_SpaceID;
    const quint64 fsID = m_CurrentJob->m_TargetFSID;
    QString oldPath;
    QString oldName;
    unsigned int oldID = 0;
    if (look.answered) {
        // Exactly one live file with the id, as the single look asks.
        if (fsID == 0 || look.answer.fsIDRows != 1)
            return false;
        oldPath = look.answer.fsIDPath;
        oldName = look.answer.fsIDName;
        oldID = look.answer.fsIDFileID;
    } else if (!dataBase()->liveFileWithFSID(spaceID, fsID, oldPath, oldName, oldID)) {
        return false;
    }
    const QString targetPath = m_CurrentJob->m_TargetPath;
    const QString targetName = m_CurrentJob->m_TargetName;
    if (oldPath == targetPath && oldName == targetName)
        return false;
    // The old place still holds this file (a second link to it): it is a new name beside the old.
    const QString oldAbsolute = CPathOperations::makeAbsolutePath(spaceRoot, oldPath, false) + oldName;
    if (diskItem(oldAbsolute) != eDiskMissing && !isAnotherItemOnDisk(oldAbsolute, fsID))
        return false;
    const CFSJobTypes::_TFSJobType_ type = oldPath == targetPath ? CFSJobTypes::eRenameFile
        : oldName == targetName                                  ? CFSJobTypes::eMoveFile
                                                                 : CFSJobTypes::eMoveAndRenameFile;
    QV_LOG_DEBUG << "known file" << oldPath << oldName << "moved to" << targetPath << targetName;
    m_CurrentJob->m_JobType = type;
    m_CurrentJob->m_Creator = CModuleTypes::eArchiver;
    m_CurrentJob->m_SourcePath = oldPath;
    m_CurrentJob->m_SourceName = oldName;
    m_CurrentJob->m_SourceFSID = fsID;
    m_CurrentJob->m_TargetPath = targetPath;
    m_CurrentJob->m_TargetName = targetName;
    m_CurrentJob->m_TargetFSID = fsID;
    m_CurrentJob->m_FileID = oldID;
    return true;
}

bool CFSJobArchiver::processInternalCreateDirectoryJob()
{
    QV_LOG_DEBUG << "processing processInternalCreateDirectoryJob ...";
    if (!m_CurrentJob)
        return false;
    if (!isCreateType(m_CurrentJob->m_JobType) || !m_CurrentJob->isDirectoryJob())
        qvThrowAssert("m_CurrentJob->isCreateJob() && m_CurrentJob->isDir()", __FILE__, __LINE__);

    const quint32 spaceID = m_CurrentJob->m_SpaceID;
    const QString targetPath = m_CurrentJob->m_TargetPath;
    const QString targetName = m_CurrentJob->m_TargetName;
    const quint64 fsID = m_CurrentJob->m_TargetFSID;
    const QDateTime created = m_CurrentJob->m_Created;
    const QByteArray deviceID = QV2GlobalData()->getGlobalDeviceID().toLatin1();

    // The database layer hands back no events when it raises.
    QList<AEvent *> events;
    const bool recorded
        = dataBase()->createDirectory(spaceID, targetPath, targetName, fsID, deviceID, created, events, true);
    emitEvents(events);
    emit refreshDBPathInfo(spaceID, targetPath);
    cleanUpEvents(events);
    return recorded;
}
