#include "CDownLoadMessageListener.h"

#include "EventsAndMessages/AClientMessage.h"
#include "EventsAndMessages/CEventFileCreated.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventVersionCreated.h"
#include "EventsAndMessages/ClassTypeIDs.h"
#include "ReaderWriter/ReaderWriter/CJobManager.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "fsapi/CDiskFlush.h"
#include "fsapi/CDiskFull.h"
#include "fsapi/COwnerOnlyFile.h"
#include "misc/CSpacePathGuard.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "threading/QVExceptionGuard.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

QString CDownLoadMessageListener::archivePlace(quint32 spaceID, const QString &globalID) const
{
    QString globalSpaceID;
    if (!CExternalSpaceController::instance()->getGlobalIDForSpace(spaceID, globalSpaceID))
        return QString();
    return CJobManager::archiveFileOf(globalSpaceID, globalID);
}

bool CDownLoadMessageListener::isEmptyVersion(unsigned char classTypeID, qint64 archiveSize)
{
    return (classTypeID == C_EVENTTYPE_VERSION_CREATED || classTypeID == C_EVENTTYPE_FIRST_FILE_CREATED)
        && archiveSize == 0;
}

bool CDownLoadMessageListener::embeddedBlobMatches(
    AEvent *event, const QByteArray &key, const QByteArray &blob)
{
    CEventFileInfo *info = event ? event->getFileInfo() : nullptr;
    if (!info || info->getFingerPrint().isEmpty())
        return false;
    QByteArray plain;
    CBlobConverter::TFingerprints fingerprints;
    if (!m_BlobConverter.blobToArray(blob, plain, key, fingerprints, false, true, info->isCompressed()))
        return false;
    const QByteArray &recorded = info->getFingerPrint();
    // Recorded either as the raw digest or in hexadecimal.
    return fingerprints.second == recorded || fingerprints.second.toHex() == recorded.toLower();
}

bool CDownLoadMessageListener::writeBlobToArchive(const QFileInfo &place, const QByteArray &blob)
{
    const QString path = place.absoluteFilePath();
    QFileInfo existing(path);
    if (existing.exists()) {
        // A blob in the archive is a known version's content: never replaced from a package.
        if (existing.isFile() && existing.size() == blob.size())
            return true;
        // Another package's blob under this id (a replay, a member's mistake): refused.
        QV_LOG_WARNING << "archive already holds another blob at" << path;
        return false;
    }
    const QString temporary = path + QStringLiteral(".part%1").arg(QCoreApplication::applicationPid());
    // A full archive is told as such (once to the person) and the package waits for a later try.
    const QString folder = place.absolutePath();
    auto failedForRoom = [&](int error) {
        if (!CDiskFull::failedForWantOfRoom(folder, error, qMax<qint64>(blob.size(), 1)))
            return false;
        m_ArchiveFull = true;
        CDiskFull::instance()->report(CDiskFull::eArchive, folder, qMax<qint64>(blob.size(), 1));
        return true;
    };
    // A blob in the archive is the program's own: the user's alone.
    QFile file(temporary);
    if (!COwnerOnlyFile::open(file, QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (!failedForRoom(errno))
            QV_LOG_WARNING << "failed to open" << temporary;
        return false;
    }
    const bool written
        = file.write(blob) == blob.size() && file.flush() && CDiskFlush::descriptor(file.handle(), temporary);
    const int writeError = written ? 0 : errno;
    file.close();
    if (!written) {
        // The partial file still takes its room here.
        if (!failedForRoom(writeError))
            QV_LOG_WARNING << "failed to write file" << temporary;
        QFile::remove(temporary);
        return false;
    }
    // A hard link puts the blob in place only when nothing is there yet.
    const QByteArray from = QFile::encodeName(temporary);
    const QByteArray to = QFile::encodeName(path);
    const bool placed = ::link(from.constData(), to.constData()) == 0;
    const int error = errno;
    ::unlink(from.constData());
    if (!placed) {
        QV_LOG_WARNING << "failed to write file" << path << QString::fromLocal8Bit(std::strerror(error));
        return false;
    }
    // Its name is on disk before the version that calls it archived commits.
    if (!CDiskFlush::folderOf(path)) {
        QV_LOG_WARNING << "failed to write file" << path << ": its folder could not be forced to disk";
        ::unlink(to.constData());
        return false;
    }
    CDiskFull::instance()->wrote(CDiskFull::eArchive, qMax<qint64>(blob.size(), 1));
    return true;
}

bool CDownLoadMessageListener::handleBlobs(
    AClientMessage *message, quint32 spaceID, QMap<QString, QByteArray> &blobs, quint32 msgID)
{
    if (!message)
        qvThrowAssert("newMessage", __FILE__, __LINE__);
    const QString extendedID = message->getExtendedGlobalID();
    if (extendedID.isEmpty())
        qvThrowAssert("!newMessage->getExtendedGlobalID().isEmpty()", __FILE__, __LINE__);
    if (message->getBlobFlag() == C_FLAG_NO_BLOB)
        qvThrowAssert("C_FLAG_NO_BLOB != newMessage->getBlobFlag()", __FILE__, __LINE__);
    // The id names a file in the archive.
    if (!CSpacePathGuard::isSafeGlobalID(extendedID)) {
        QV_LOG_WARNING << "refused blob id of space" << spaceID << ":" << extendedID.left(80);
        return false;
    }

    unsigned int status = 0;
    if (!CExternalSpaceController::instance()->getDownloadContentStatusForSpace(spaceID, status)) {
        // The space went meanwhile.
        QV_LOG_WARNING << "Could not get DownloadContentStatus " << spaceID;
        return false;
    }
    const bool restricted = (status & 1u) != 0;
    const QString place = archivePlace(spaceID, extendedID);
    if (place.isEmpty()) {
        QV_LOG_WARNING << "no archive place for" << extendedID;
        return false;
    }
    const QFileInfo placeInfo(place);
    const bool inArchive = placeInfo.exists();

    AEvent *event = message->getRelatedEvent();
    const unsigned char type = event ? event->getClassTypeID() : 0;
    auto *fileCreated = dynamic_cast<CEventFileCreated *>(event);
    if (!fileCreated)
        return false;
    if (!fileCreated->getFileInfo())
        qvThrowAssert("eventFileCreated->getFileInfo()", __FILE__, __LINE__);
    const QString fileName = fileCreated->getFileInfo()->getFileName();
    const qint64 archiveSize = fileCreated->getFileInfo()->getArchiveSizeInBytes();

    bool archived = false;
    bool download = false;
    // The temporary file of a held event's blob, placed under the event's row once it is stored.
    QString heldBlob;
    switch (message->getBlobFlag()) {
    case C_FLAG_BLOB_INCLUDED: {
        if (blobs.isEmpty()) {
            QV_LOG_WARNING << "no blob left for" << placeInfo.absoluteFilePath();
            return false;
        }
        if (!blobs.contains(extendedID))
            qvThrowAssert("blobs.contains(newMessage->getExtendedGlobalID())", __FILE__, __LINE__);
        const QByteArray blob = blobs.take(extendedID);
        if (blob.size() != archiveSize)
            qvThrowAssert("blob.size() == archiveSize", __FILE__, __LINE__);
        QByteArray key;
        CExternalSpaceController::instance()->getSpaceKeyForSpace(spaceID, key);
        bool accepted = false;
        // An empty file's blob is empty and has no fingerprint: there is nothing to decrypt, its
        // archive file is empty as well. Only for a version that says it is empty.
        if (blob.isEmpty() && isEmptyVersion(type, archiveSize)
            && fileCreated->getFileInfo()->getFileSize() == 0)
            accepted = true;
        // Only content that decrypts to the recorded fingerprint counts as archived.
        else if (!embeddedBlobMatches(fileCreated, key, blob))
            QV_LOG_WARNING << "embedded blob does not match its version:" << extendedID;
        else
            accepted = true;
        bool written = false;
        if (accepted && m_Holding) {
            // The event's creator is no device of a member yet: its blob stays out of the archive,
            // where a later version of that id would take it as its own, until the event is
            // released. Kept under the event's row once that is stored.
            heldBlob = writeHeldBlobAside(spaceID, blob);
            written = !heldBlob.isEmpty();
        } else if (accepted) {
            m_ArchiveFull = false;
            written = writeBlobToArchive(placeInfo, blob);
            // Stored without its blob the version's content would be lost with the package.
            if (!written && m_ArchiveFull)
                return false;
        }
        emitAfterCommit([this, msgID, spaceID, extendedID, fileName]() {
            emit doNewBlobInProgress(msgID, spaceID, extendedID, fileName, 0, 3);
        });
        archived = written && !restricted;
        break;
    }
    case C_FLAG_BLOB_EXTERNAL:
        if (inArchive) {
            message->setBlobFlag(C_FLAG_BLOB_INCLUDED);
            archived = !restricted;
        } else if (isEmptyVersion(type, archiveSize)) {
            QFile empty(placeInfo.absoluteFilePath());
            if (!COwnerOnlyFile::open(empty, QIODevice::WriteOnly)) {
                QV_LOG_WARNING << "failed to create 0-Byte file:" << placeInfo.absoluteFilePath();
                return false;
            }
            empty.close();
            message->setBlobFlag(C_FLAG_BLOB_INCLUDED);
            archived = !restricted;
        } else {
            archived = false;
            download = !restricted;
        }
        break;
    default:
        return false;
    }

    const bool gate = m_SpaceEntryBuffers.contains(spaceID);
    if (!gate && restricted) {
        QString key = fileCreated->getGlobalID();
        if (type == C_EVENTTYPE_VERSION_CREATED) {
            if (auto *version = dynamic_cast<CEventVersionCreated *>(fileCreated))
                key = version->getRelatedFileGlobalID();
        }
        const bool looked
            = qvExceptionGuard(__FUNCTION__, "getFileEntryByGlobalID failed.", "Unkown exception.", [&]() {
                  CDBFileEntry row;
                  if (dataBase()->getFileEntryByGlobalID(spaceID, key.toLatin1(), row)) {
                      const bool inFileSystem = row.getCurrentVersionInFSID() != 0;
                      archived = inFileSystem;
                      if (message->getBlobFlag() == C_FLAG_BLOB_EXTERNAL && inFileSystem)
                          download = true;
                  } else {
                      QV_LOG_WARNING << "getFileEntryByGlobalID failed" << QStringLiteral("\"%1\"").arg(key);
                  }
              });
        if (!looked)
            noteDataBaseFailure("getFileEntryByGlobalID");
    }

    IGuardedEmit *raw = fileCreated->copyEvent();
    auto *copy = dynamic_cast<CEventFileCreated *>(raw);
    if (!copy) {
        IGuardedEmit::deleteEvent(raw);
        return false;
    }
    copy->setArchived(archived);
    m_LastHeldID = 0;
    if (!insertEventIntoEventInAndEmit(copy)) {
        // The database's failure was told.
        QV_LOG_WARNING << "unable to insert event into eventIn";
        if (!heldBlob.isEmpty())
            QFile::remove(heldBlob);
        return false;
    }
    if (!heldBlob.isEmpty() && !placeHeldBlob(heldBlob, spaceID, m_LastHeldID, extendedID)) {
        QV_LOG_WARNING << "failed to keep the blob of held event" << m_LastHeldID << "of space" << spaceID;
        // Without its blob the version is not archived, as when the blob could not be written.
        if (archived && !unarchiveHeldRow(m_LastHeldID)) {
            noteDataBaseFailure("unarchiveHeldRow");
            return false;
        }
    }
    if (gate)
        return true;
    if (download && m_Holding) {
        // Asked for once the event is released: its version is not recorded before.
        markHeldDownload();
    } else if (download) {
        QV_LOG_DEBUG << "emit doDownloadBlob" << extendedID << fileName << archiveSize;
        if (!requestBlob(spaceID, extendedID, fileName, archiveSize))
            return false;
    }
    return true;
}

bool CDownLoadMessageListener::requestBlob(
    quint32 spaceID, const QString &globalID, const QString &fileName, qint64 size)
{
    bool queued = false;
    const bool guarded = qvExceptionGuard(__FUNCTION__, "queueTransferLoad failed.", "Unkown exception.",
        [&]() { queued = dataBase()->queueTransferLoad(spaceID, globalID, fileName, size); });
    if (!guarded || !queued) {
        noteDataBaseFailure("queueTransferLoad");
        return false;
    }
    emitAfterCommit([this, spaceID, globalID, fileName, size]() {
        if (m_BlobRequestHook && !m_BlobRequestHook(spaceID, globalID))
            return;
        emit doDownLoadBlob(spaceID, globalID, fileName, size);
    });
    return true;
}
