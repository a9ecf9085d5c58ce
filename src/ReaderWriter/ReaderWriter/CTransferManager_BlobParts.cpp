#include "ReaderWriter/ReaderWriter/CTransferManager.h"

#include "CJobContainer.h"
#include "ReaderWriter/HostServerCom/CBlobPartRelay.h"
#include "ReaderWriter/HostServerCom/CBlobPartTransfer.h"
#include "ReaderWriter/HostServerCom/CWebDAVLayout.h"
#include "ReaderWriter/TransferCommands/CTransferCommandBlobPart.h"
#include "ReaderWriter/TransferCommands/CTransferCommandUploadBlob.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CDBUploadEntry.h"
#include "misc/CPath.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "threading/QVExceptionGuard.h"

#include <QFileInfo>

namespace {

using THeldBack = CSpaceSpellLog::THeldBack;

const char *const cPartsUnknown = "Unkown exception.";

CTransferUrl2 partUrlOf(const CTransferUrl2 &spaceUrl, const QString &partName)
{
    CTransferUrl2 url = spaceUrl;
    CPath path = url.getPath();
    path.setIsDir(true);
    path.append(CWebDAVLayout::blobPartPath(partName));
    url.setPath(path);
    return url;
}

// The local id of the version whose blob `command` carries; 0 where the database does not know
// it (or could not be asked: `caller` names the failure in the log).
unsigned int recordedVersionOf(CDBSpaceModelAPI *db, const char *caller, const ATransferCommand &command)
{
    unsigned int fileID = 0;
    unsigned int versionID = 0;
    QByteArray fileGlobalID;
    bool known = false;
    qvExceptionGuard(caller, "getIDsByGlobalVersionID failed.", cPartsUnknown, [&] {
        known = db->getIDsByGlobalVersionID(
            command.getSpaceID(), command.getGlobalID().toLatin1(), fileID, versionID, fileGlobalID);
    });
    return known ? versionID : 0;
}

} // namespace

bool CTransferManager::readBlobParts(QList<CDBUploadEntry *> &rows)
{
    bool read = false;
    qvExceptionGuard(
        __FUNCTION__, "getBlobParts failed.", cPartsUnknown, [&] { read = dataBase()->getBlobParts(rows); });
    // The failure told its cause at its own level; a database outage repeats it at every try.
    if (int held = 0; !read && m_SpellLog.admit(QStringLiteral("parts"), &held))
        QV_LOG_WARNING << "the blob parts could not be read" << THeldBack {held};
    return read;
}

bool CTransferManager::prepareBlobPart(QSharedPointer<ATransferCommand> &command)
{
    auto *part = dynamic_cast<CTransferCommandBlobPart *>(command.data());
    if (!part) {
        qvPrintAssert("part", __FILE__, __LINE__);
        return false;
    }
    const QString name = part->partName();
    const bool usable = CWebDAVLayout::isUsableBlobPartName(name);
    if (!usable || command->getSpaceURL().getType() != CTransferUrl2::eDAV) {
        // A usable part of a space whose depot changed meanwhile is the change's, not a fault.
        QV_LOG(usable ? QtWarningMsg : QtCriticalMsg) << "not a blob part:" << name.left(80);
        return false;
    }
    const quint32 rowID = quint32(command->getTransferID());
    // The row tells what the depot confirmed last; a row that is gone leaves nothing to write.
    QList<CDBUploadEntry *> rows;
    if (!readBlobParts(rows))
        return false;
    bool rowFound = false;
    qint64 recorded = 0;
    for (const CDBUploadEntry *row : qAsConst(rows)) {
        if (row->getID() == rowID) {
            rowFound = true;
            recorded = qint64(row->getPosition());
        }
    }
    qDeleteAll(rows);
    CBlobPartTransfer::EMode mode = part->mode();
    if (!rowFound)
        mode = CBlobPartTransfer::eDiscard;
    QString source = part->blobFile();
    qint64 packed = 0;
    qint64 total = -1;
    CBlobPartRelay::SState state;
    if (mode == CBlobPartTransfer::eWrite) {
        if (CBlobPartRelay::instance()->stateOf(rowID, state)) {
            if (!state.file.isEmpty())
                source = state.file;
            packed = state.packed;
            total = state.total;
        } else if (!source.isEmpty()) {
            // Packed in an earlier run: the blob lies finished in its file.
            const QFileInfo info(source);
            if (!info.isFile()) {
                QV_LOG_WARNING << "the blob of part" << name << "is gone: the part is deleted";
                mode = CBlobPartTransfer::eDiscard;
            } else {
                total = packed = info.size();
            }
        } else {
            mode = CBlobPartTransfer::eDiscard;
        }
    }
    auto *transfer = new CBlobPartTransfer(mode, command->getCommandID(), command->getSpaceID(), rowID,
        source, partUrlOf(command->getSpaceURL(), name), recorded, packed, total, dataBase());
    connectTransfer(transfer, false);
    part->setTransfer(transfer);
    return true;
}

bool CTransferManager::preparePartCompletion(
    QSharedPointer<ATransferCommand> &command, const CTransferUrl2 &blobUrl, const QString &source)
{
    auto *blob = dynamic_cast<CTransferCommandUploadBlob *>(command.data());
    if (!blob || command->m_IsPublic || blobUrl.getType() != CTransferUrl2::eDAV)
        return false;
    const quint32 spaceID = command->getSpaceID();
    const unsigned int versionID = recordedVersionOf(dataBase(), __FUNCTION__, *command);
    if (versionID == 0)
        return false;
    QList<CDBUploadEntry *> rows;
    if (!readBlobParts(rows))
        return false;
    const QByteArray version = QByteArray::number(versionID);
    const qint64 size = QFileInfo(source).size();
    const CDBUploadEntry *found = nullptr;
    for (const CDBUploadEntry *row : qAsConst(rows)) {
        if (row->getSpaceID() == spaceID && row->getParentGlobalID() == version)
            found = row;
    }
    bool attached = false;
    // Only a part that holds every byte of the blob takes its name; any other goes whole.
    if (found && size > 0 && qint64(found->getPosition()) == size
        && CWebDAVLayout::isUsableBlobPartName(QString::fromUtf8(found->getFile()))) {
        const quint32 rowID = found->getID();
        auto *completion = new CBlobPartTransfer(CBlobPartTransfer::eComplete, command->getCommandID(),
            spaceID, rowID, source, partUrlOf(command->getSpaceURL(), QString::fromUtf8(found->getFile())),
            size, size, size, dataBase(), blobUrl);
        connectTransfer(completion, false);
        blob->setPartRowID(rowID);
        blob->setPartCompletion(completion);
        attached = true;
        QV_LOG_DEBUG << "blob" << command->getGlobalID() << "completes its part" << found->getFile();
    }
    qDeleteAll(rows);
    return attached;
}

void CTransferManager::giveUpPartsOfWholeBlob(const ATransferCommand &command)
{
    const quint32 spaceID = command.getSpaceID();
    const unsigned int versionID = recordedVersionOf(dataBase(), __FUNCTION__, command);
    if (versionID == 0)
        return;
    QList<CDBUploadEntry *> rows;
    if (!readBlobParts(rows))
        return;
    const QByteArray version = QByteArray::number(versionID);
    for (const CDBUploadEntry *row : qAsConst(rows)) {
        if (row->getSpaceID() != spaceID || row->getParentGlobalID() != version)
            continue;
        // The blob is on the depot whole: what its part holds is of no use. Its writer (or a
        // deletion the job manager queues) removes it from the depot, then the row.
        QV_LOG_DEBUG << "blob" << command.getGlobalID() << "landed whole: its part" << row->getID() << "goes";
        CBlobPartRelay::instance()->abandoned(spaceID, row->getID());
    }
    qDeleteAll(rows);
}

void CTransferManager::completeBlobPart(const QSharedPointer<ATransferCommand> &command)
{
    auto *part = dynamic_cast<CTransferCommandBlobPart *>(command.data());
    const quint32 rowID = quint32(command->getTransferID());
    const CBlobPartTransfer *transfer = part ? part->transfer() : nullptr;
    const CBlobPartTransfer::EOutcome outcome = transfer ? transfer->outcome() : CBlobPartTransfer::eFellBack;
    if (outcome != CBlobPartTransfer::eWhole) {
        // The blob goes whole (or was never recorded): the part's row goes with it.
        QV_LOG_DEBUG << "blob part" << rowID << "ends without its blob, outcome" << int(outcome);
        qvExceptionGuard(__FUNCTION__, "deleteTransferOut failed.", cPartsUnknown,
            [&] { dataBase()->deleteTransferOut(command->getSpaceID(), rowID); });
    }
    CBlobPartRelay::instance()->forget(rowID);
    emit doNewTransferCount(1, false, command->getCommandID());
}
