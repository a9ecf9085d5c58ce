#include "CMessageBuilder.h"

#include "ReaderWriter/EventsAndMessages/QVEvents.h"
#include "archiveManager/CArchiveManager.h"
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

bool CMessageBuilder::updateArchivedFlag(AClientMessage *message)
{
    if (!message)
        return false;
    bool result = false;
    qvExceptionGuard(__FUNCTION__, "setArchived failed.", cBlobsUnknown, [&] {
        CEventFileInfo *info = message->getRelatedEvent() ? message->getRelatedEvent()->getFileInfo() : nullptr;
        const qint64 size = info ? info->getArchiveSizeInBytes() : 0;
        result = dataBase()->setArchived(m_SpaceID, message->getExtendedGlobalID().toLatin1(), size);
    });
    return result;
}

bool CMessageBuilder::moveBlobToArchiv(AClientMessage *message)
{
    AEvent *event = message->getRelatedEvent();
    const unsigned char type = message->getClassTypeID();
    if (type == C_MESSAGETYPE_VERSION_CREATED_RESOLVING_CONFLICT || type == C_MESSAGETYPE_MAKE_VERSION_CURRENT) {
        const QString cloned = type == C_MESSAGETYPE_MAKE_VERSION_CURRENT
                                   ? static_cast<CEventVersionMakeCurrent *>(event)->getClonedVersionGlobalID()
                                   : static_cast<CEventVersionCreatedResolvingConflict *>(event)->getClonedVersionGlobalID();
        const QString source = archivePathOf(cloned);
        const QString target = archivePathOf(static_cast<CEventsFile *>(event)->getGlobalID());
        if (source.isEmpty() || target.isEmpty())
            return false;
        // A copy an earlier attempt made counts as archived.
        const bool copied = fileSystem()->fileExists(target)
                            || (fileSystem()->fileExists(source) && fileSystem()->copyFile(source, target, false, true, false));
        if (copied && updateArchivedFlag(message))
            return true;
        QV_LOG_CRITICAL << "failed to copy file: " << source << " to " << target;
        return false;
    }

    const unsigned int localID = event->getClassTypeID() == C_EVENTTYPE_FIRST_FILE_CREATED
                                     ? static_cast<CEventFirstFileCreated *>(event)->getRelatedVersionLocalID()
                                     : static_cast<CEventsFile *>(event)->getLocalID();
    const QString pre = CArchiveManager::getLocalPreArchive(m_SpaceID, true, true) + QString::number(localID);
    const QString arch = archivePathOf(message->getExtendedGlobalID());
    if (arch.isEmpty())
        return false;
    if (fileSystem()->fileExists(pre)) {
        if (fileSystem()->fileExists(arch) || !fileSystem()->moveFile(pre, arch, false, false)) {
            QV_LOG_CRITICAL << "failed to copy file: " << pre << " to " << arch;
            return false;
        }
        if (!updateArchivedFlag(message)) {
            QV_LOG_CRITICAL << "failed to update ArchiveFlag:" << arch << "localID=" << localID;
            return false;
        }
        return true;
    }
    if (fileSystem()->fileExists(arch)) {
        updateArchivedFlag(message);
        return true;
    }
    QV_LOG_CRITICAL << "no blob in preachive" << localID << "archive name:" << arch << "preArchivepath:" << pre
                    << "eventtype:" << type;
    return false;
}

bool CMessageBuilder::isSmallBlob(AClientMessage *message)
{
    AEvent *event = message->getRelatedEvent();
    const QString extended = message->getExtendedGlobalID();
    CEventFileInfo *info = event->getFileInfo();
    qint64 size = info ? info->getArchiveSize() : 0;
    if (size == 0) {
        const QFileInfo blob(archivePathOf(extended));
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

    const QString oldPath = archivePathOf(extended);
    const QString newPath = archivePathOf(renamed);
    bool renamedFile = false;
    bool fileRowRenamed = false;
    bool result = false;
    const bool guarded = qvExceptionGuard(__FUNCTION__, "setVersionGlobalID failed.", cBlobsUnknown, [&] {
        if (firstFileID != 0) {
            if (!dataBase()->setFileGlobalID(firstFileID, renamed.toLatin1()))
                return;
            fileRowRenamed = true;
        }
        if (oldPath.isEmpty() || newPath.isEmpty() || QFile::exists(newPath) || !QFile::rename(oldPath, newPath)) {
            QV_LOG_CRITICAL << "Failed to rename in archiv" << oldPath << "to" << newPath;
            return;
        }
        renamedFile = true;
        result = dataBase()->setVersionGlobalID(m_SpaceID, versionID, renamed.toLatin1());
    });
    if (result) {
        auto *file = static_cast<CEventsFile *>(event);
        file->setGlobalID(renamed);
        if (firstFileID != 0)
            static_cast<CEventFirstFileCreated *>(event)->setRelatedFileGlobalID(renamed);
        message->setExtendedGlobalID(renamed);
        return true;
    }
    // All or nothing: the blob, the rows and the message keep the plain id and the
    // blob goes on its own.
    if (renamedFile) {
        QFile::rename(newPath, oldPath);
        QV_LOG_CRITICAL << "Rollback filesys: " << newPath << " to " << oldPath;
    }
    qvExceptionGuard(__FUNCTION__, "setVersionGlobalID failed.", cBlobsUnknown, [&] {
        if (fileRowRenamed)
            dataBase()->setFileGlobalID(firstFileID, extended.toLatin1());
        if (renamedFile && guarded)
            dataBase()->setVersionGlobalID(m_SpaceID, versionID, extended.toLatin1());
    });
    return false;
}
