// The blob parts of the job manager: the packer's reports and the part rows become part
// commands, queued in their space's upload list ahead of the blob's own upload.
#include "CJobContainer.h"
#include "CJobManager.h"
#include "ReaderWriter/HostServerCom/CBlobPartRelay.h"
#include "ReaderWriter/HostServerCom/CWebDAVLayout.h"
#include "ReaderWriter/TransferCommands/CTransferCommandBlobPart.h"
#include "archiveManager/CArchiveManager.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CDBUploadEntry.h"
#include "dbapi/CDBVersionEntry.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QFileInfo>
#include <QMutexLocker>

#include <memory>

namespace {

const char cPartsUnknown[] = " Unkown exception.";

// The version a part row records (0: none yet, or not a number).
unsigned int partVersionOf(const CDBUploadEntry &row)
{
    bool ok = false;
    const unsigned int version = QString::fromLatin1(row.getParentGlobalID()).toUInt(&ok);
    return ok ? version : 0;
}

} // namespace

void CJobManager::onBlobPartPacked(quint32 spaceID, quint32 partRowID, QString file, qint64)
{
    QMutexLocker locker(&m_Mutex);
    // The writer of a queued part takes the report itself.
    if (!file.isEmpty())
        queueBlobPart(spaceID, partRowID, false);
}

void CJobManager::onBlobPartFinished(quint32 spaceID, quint32 partRowID, qint64)
{
    QMutexLocker locker(&m_Mutex);
    queueBlobPart(spaceID, partRowID, false);
}

void CJobManager::onBlobPartAbandoned(quint32 spaceID, quint32 partRowID)
{
    QMutexLocker locker(&m_Mutex);
    // A queued writer deletes its part itself; otherwise a deletion is queued.
    queueBlobPart(spaceID, partRowID, true);
}

void CJobManager::queueBlobPart(quint32 spaceID, quint32 rowID, bool discard)
{
    if (!m_Online)
        return;
    QList<CDBUploadEntry *> rows;
    qvExceptionGuard(__FUNCTION__, "getBlobParts failed.", cPartsUnknown, [&] {
        if (!dataBase()->getBlobParts(rows))
            QV_LOG_CRITICAL << "getBlobParts failed.";
    });
    for (const CDBUploadEntry *row : qAsConst(rows)) {
        if (row->getID() == rowID && row->getSpaceID() == spaceID)
            queueBlobPartRow(*row, discard);
    }
    qDeleteAll(rows);
}

void CJobManager::queueBlobPartRow(const CDBUploadEntry &row, bool discard)
{
    const quint32 spaceID = row.getSpaceID();
    const QString name = QString::fromUtf8(row.getFile());
    qvExceptionGuard(__FUNCTION__, "queueBlobPart failed.", cPartsUnknown, [&] {
        if (!CWebDAVLayout::isUsableBlobPartName(name)) {
            QV_LOG_CRITICAL << "part row" << row.getID() << "names no part, removed:" << name.left(80);
            dataBase()->deleteTransferOut(spaceID, row.getID());
            return;
        }
        if (CJobContainer::instance()->getUploadByGlobalID(spaceID, name))
            return;
        auto command = std::make_unique<CTransferCommandBlobPart>();
        command->setSpaceID(spaceID);
        command->setGlobalID(name);
        command->setPartName(name);
        command->setTransferID(row.getID());
        command->setRecorded(qint64(row.getPosition()));
        CBlobPartRelay::SState state;
        const bool live = CBlobPartRelay::instance()->stateOf(row.getID(), state);
        const unsigned int versionID = partVersionOf(row);
        if (!discard && !live && versionID != 0) {
            // Packed in an earlier run: written on from its finished blob.
            command->setBlobFile(recordedBlobFile(spaceID, versionID));
            discard = command->blobFile().isEmpty();
        } else if (!discard && !live) {
            // Its version was never recorded: the packing or its recording failed.
            discard = true;
        } else if (!discard && state.file.isEmpty() && state.total < 0) {
            // Nothing packed yet: the packer's first report queues it.
            return;
        }
        command->setMode(discard ? CBlobPartTransfer::eDiscard : CBlobPartTransfer::eWrite);
        CTransferUrl2 url;
        if (!getSpaceURL(command.get(), url)) {
            tellNoSpaceURL(spaceID);
            return;
        }
        if (url.getType() != CTransferUrl2::eDAV) {
            // Only WebDAV depots take parts; a space moved to another depot has none.
            dataBase()->deleteTransferOut(spaceID, row.getID());
            return;
        }
        command->setSpaceURL(url);
        command->setGlobalSpaceID(m_SpaceEntries.value(spaceID).getGlobalSpaceID());
        command->setCommandID(takeCommandID());
        QV_LOG_DEBUG << "blob part" << row.getID() << (discard ? "deleted" : "written") << "recorded"
                     << row.getPosition();
        CJobContainer::instance()->addJob(TTransferCommandPtr(command.release()));
        ++m_BlobUploadCount;
        sendNewTransferState();
        emit doNewJobs();
    });
}

void CJobManager::getAllBlobParts()
{
    QList<CDBUploadEntry *> rows;
    qvExceptionGuard(__FUNCTION__, "getBlobParts failed.", cPartsUnknown, [&] {
        if (!dataBase()->getBlobParts(rows))
            QV_LOG_CRITICAL << "getBlobParts failed.";
    });
    if (m_Online) {
        for (const CDBUploadEntry *row : qAsConst(rows))
            queueBlobPartRow(*row, false);
    }
    qDeleteAll(rows);
}

QString CJobManager::recordedBlobFile(quint32 spaceID, unsigned int versionID)
{
    const QString pre
        = CArchiveManager::getLocalPreArchive(spaceID, true, false) + QString::number(versionID);
    if (QFileInfo(pre).isFile())
        return pre;
    CDBVersionEntry entry;
    if (!dataBase()->getVersionEntryByLocalID(spaceID, versionID, entry))
        return QString();
    QString globalSpaceID;
    if (!CExternalSpaceController::instance()->getGlobalIDForSpace(spaceID, globalSpaceID))
        return QString();
    const QString globalID = QString::fromLatin1(entry.getGlobalID());
    if (globalID.isEmpty())
        return QString();
    const QString archived = archiveFileOf(globalSpaceID, globalID);
    return !archived.isEmpty() && QFileInfo(archived).isFile() ? archived : QString();
}
