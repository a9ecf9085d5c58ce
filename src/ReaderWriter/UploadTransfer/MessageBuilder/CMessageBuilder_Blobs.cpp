#include "CMessageBuilder.h"

#include "EventsAndMessages/QVEvents.h"
#include "archiveManager/CArchiveManager.h"
#include "dbapi/CDBConnection.h"
#include "fsapi/CDiskFlush.h"
#include "fsapi/CFSOperations.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace {
const char *const cBlobsUnknown = "! Unkown exception.";
} // namespace

qint64 CMessageBuilder::sizeInKB(qint64 bytes)
{
    if (bytes <= 0)
        return 0;
    if (bytes < 1024)
        return 1;
    return bytes / 1024;
}

bool CMessageBuilder::moveBlobToArchiv(AClientMessage *message)
{
    // Nothing is moved here: the ids this message got are not committed yet, and a blob must
    // never lie under a name that a crash could take back.
    m_CurrentBlobStep = -1;
    AEvent *event = message->getRelatedEvent();
    const unsigned char type = message->getClassTypeID();
    CEventFileInfo *info = event ? event->getFileInfo() : nullptr;
    SBlobStep step;
    step.globalID = message->getExtendedGlobalID();
    step.size = info ? info->getArchiveSizeInBytes() : 0;
    if (type == C_MESSAGETYPE_VERSION_CREATED_RESOLVING_CONFLICT
        || type == C_MESSAGETYPE_MAKE_VERSION_CURRENT) {
        const QString cloned = type == C_MESSAGETYPE_MAKE_VERSION_CURRENT
            ? static_cast<CEventVersionMakeCurrent *>(event)->getClonedVersionGlobalID()
            : static_cast<CEventVersionCreatedResolvingConflict *>(event)->getClonedVersionGlobalID();
        const QString source = archivePathOf(cloned);
        const QString target = archivePathOf(static_cast<CEventsFile *>(event)->getGlobalID());
        if (source.isEmpty() || target.isEmpty())
            return false;
        // A copy an earlier attempt made counts as archived.
        if (fileSystem()->fileExists(target)) {
            step.from = step.to = target;
        } else if (fileSystem()->fileExists(source)) {
            step.from = source;
            step.to = target;
            step.copy = true;
        } else {
            QV_LOG_WARNING << "failed to copy file: " << source << " to " << target;
            return false;
        }
        m_BlobSteps.append(step);
        m_CurrentBlobStep = m_BlobSteps.size() - 1;
        return true;
    }

    const unsigned int localID = event->getClassTypeID() == C_EVENTTYPE_FIRST_FILE_CREATED
        ? static_cast<CEventFirstFileCreated *>(event)->getRelatedVersionLocalID()
        : static_cast<CEventsFile *>(event)->getLocalID();
    const QString pre = CArchiveManager::getLocalPreArchive(m_SpaceID, true, true) + QString::number(localID);
    const QString arch = archivePathOf(message->getExtendedGlobalID());
    if (arch.isEmpty())
        return false;
    if (fileSystem()->fileExists(pre)) {
        if (fileSystem()->fileExists(arch)) {
            QV_LOG_CRITICAL << "failed to copy file: " << pre << " to " << arch;
            return false;
        }
        step.from = pre;
        step.to = arch;
    } else if (fileSystem()->fileExists(arch)) {
        step.from = step.to = arch;
    } else {
        QV_LOG_CRITICAL << "no blob in preachive" << localID << "archive name:" << arch
                        << "preArchivepath:" << pre << "eventtype:" << type;
        return false;
    }
    m_BlobSteps.append(step);
    m_CurrentBlobStep = m_BlobSteps.size() - 1;
    return true;
}

bool CMessageBuilder::archivePackageBlobs()
{
    CDBConnection &connection = dataBase()->dbConnection();
    // The ids the package's messages carry reach their rows before the commit.
    if (!flushGlobalIDs()) {
        // The write told its cause: another connection's locks, or a row that went meanwhile.
        QV_LOG_WARNING << "the package's ids were not written, its events wait:" << m_PackageGlobalID;
        rollbackPackageTransaction();
        return false;
    }
    bool committed = !connection.isInTransaction();
    if (!committed)
        qvExceptionGuard(__FUNCTION__, "commit of the package's ids failed.", cBlobsUnknown,
            [&] { committed = connection.commitTransaction(); });
    if (!committed) {
        QV_LOG_WARNING << "the package's ids were not committed, its events wait:" << m_PackageGlobalID;
        rollbackPackageTransaction();
        return false;
    }
    fault(eFaultAfterGlobalIDsCommitted);
    for (const SBlobStep &step : qAsConst(m_BlobSteps)) {
        if (step.from == step.to)
            continue;
        bool placed = false;
        qvExceptionGuard(__FUNCTION__, "archiving a blob failed.", cBlobsUnknown, [&] {
            // A step an interrupted attempt already took counts as taken.
            if (fileSystem()->fileExists(step.to))
                placed = step.copy || !fileSystem()->fileExists(step.from);
            else if (step.copy)
                placed = fileSystem()->copyFile(step.from, step.to, false, true, false);
            else
                placed = fileSystem()->moveFile(step.from, step.to, false, false);
        });
        if (!placed) {
            QV_LOG_WARNING << "failed to move blob: " << step.from << " to " << step.to;
            return false;
        }
        fault(eFaultAfterBlobMoved);
    }
    return forceArchivedBlobs();
}

bool CMessageBuilder::forceArchivedBlobs()
{
    // The package's record says its blobs are in the archive: a copy's content and every blob's
    // new name are on disk before it. A moved blob's content is on disk since its version was
    // recorded.
    QStringList copies;
    QStringList folders;
    for (const SBlobStep &step : qAsConst(m_BlobSteps)) {
        if (step.from == step.to)
            continue;
        if (step.copy)
            copies << step.to;
        const QString folder = QFileInfo(step.to).absolutePath();
        if (!folders.contains(folder))
            folders << folder;
    }
    if (!CDiskFlush::files(copies)) {
        QV_LOG_WARNING << "could not force the package's copied blobs to disk; its events wait";
        return false;
    }
    for (const QString &folder : qAsConst(folders)) {
        if (!CDiskFlush::folder(folder)) {
            QV_LOG_WARNING << "could not force the archive to disk; the package's events wait:" << folder;
            return false;
        }
    }
    return true;
}

bool CMessageBuilder::isSmallBlob(AClientMessage *message)
{
    AEvent *event = message->getRelatedEvent();
    const QString extended = message->getExtendedGlobalID();
    CEventFileInfo *info = event->getFileInfo();
    qint64 size = info ? info->getArchiveSize() : 0;
    const int stepIndex = m_CurrentBlobStep;
    if (size == 0) {
        // The blob is where the plan takes it from: it reaches the archive with the package.
        const QFileInfo blob(stepIndex >= 0 ? m_BlobSteps.at(stepIndex).from : archivePathOf(extended));
        if (!blob.exists())
            QV_LOG_CRITICAL << blob.absoluteFilePath() << "not found ...";
        const qint64 bytes = blob.exists() ? blob.size() : 0;
        QV_LOG_DEBUG << "GlobalSpaceID:" << event->getGlobalSpaceID();
        QV_LOG_DEBUG << "GlobalID:" << extended;
        QV_LOG_DEBUG << "ArchiveSize:" << bytes;
        size = sizeInKB(bytes);
    }
    QV_LOG_DEBUG << "FileSize:" << size;
    if (size > qint64(quint32(m_MaxSmallBlobSize)))
        return false;
    if (qint64(m_PackageFill) + size > qint64(quint32(m_MaxPackageSize)))
        return false;
    // Only a blob named after this package can travel inside it (the id before "_"
    // tells a receiver which package to fetch it from again).
    if (packageIDOf(extended) != m_PackageGlobalID)
        return false;
    m_PackageFill += quint32(size);

    const QString renamed = extended + QLatin1Char('M');
    unsigned int versionID = 0;
    unsigned int firstFileID = 0;
    switch (message->getClassTypeID()) {
    case C_MESSAGETYPE_VERSION_CREATED:
    case C_MESSAGETYPE_VERSION_CREATED_RESOLVING_CONFLICT:
    case C_MESSAGETYPE_MAKE_VERSION_CURRENT:
        versionID = static_cast<CEventsFile *>(event)->getLocalID();
        break;
    case C_MESSAGETYPE_FIRST_FILE_CREATED:
        versionID = static_cast<CEventFirstFileCreated *>(event)->getRelatedVersionLocalID();
        firstFileID = static_cast<CEventsFile *>(event)->getLocalID();
        break;
    default:
        QV_LOG_CRITICAL << "not allowed messagetype in  blobsize proof";
        return false;
    }

    const QString newPath = archivePathOf(renamed);
    if (stepIndex < 0 || newPath.isEmpty() || QFile::exists(newPath)) {
        QV_LOG_CRITICAL << "Failed to rename in archiv" << archivePathOf(extended) << "to" << newPath;
        return false;
    }
    bool fileRowRenamed = false;
    bool result = false;
    qvExceptionGuard(__FUNCTION__, "setVersionGlobalID failed.", cBlobsUnknown, [&] {
        if (firstFileID != 0) {
            if (!writeFileGlobalID(firstFileID, renamed.toLatin1()))
                return;
            fileRowRenamed = true;
        }
        result = writeVersionGlobalID(versionID, renamed.toLatin1());
    });
    if (result) {
        auto *file = static_cast<CEventsFile *>(event);
        file->setGlobalID(renamed);
        if (firstFileID != 0)
            static_cast<CEventFirstFileCreated *>(event)->setRelatedFileGlobalID(renamed);
        message->setExtendedGlobalID(renamed);
        // The blob goes into the archive under the new name at once.
        m_BlobSteps[stepIndex].to = newPath;
        m_BlobSteps[stepIndex].globalID = renamed;
        return true;
    }
    // All or nothing: the rows and the message keep the plain id and the blob goes on its own.
    qvExceptionGuard(__FUNCTION__, "setVersionGlobalID failed.", cBlobsUnknown, [&] {
        if (fileRowRenamed)
            writeFileGlobalID(firstFileID, extended.toLatin1());
    });
    return false;
}
