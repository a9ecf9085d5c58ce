/*
 * Turns a queued message, blob, publish or delete command into a network operation whose signals
 * reach the manager. A prepare method first checks the global id, because that id becomes part of
 * a depot path, and then builds the full address from the space URL. It collects a protocol and,
 * for uploads, a transfer object that reads the local source, and passes their ownership into the
 * operation. The operation is connected before it is stored in the command, so the command
 * receives it fully wired. A false return reports that the preparation failed, and refusals that
 * may recur share m_SpellLog so that they do not flood the log.
 */
#include "ReaderWriter/ReaderWriter/CTransferManager.h"

#include "IniFile/CGlobalData.h"
#include "ReaderWriter/HostServerCom/ALogicalProtocol.h"
#include "ReaderWriter/HostServerCom/AProtocol.h"
#include "ReaderWriter/HostServerCom/ATransferObject.h"
#include "ReaderWriter/HostServerCom/CDAV.h"
#include "ReaderWriter/HostServerCom/CDelete.h"
#include "ReaderWriter/HostServerCom/CNetworkSettings.h"
#include "ReaderWriter/HostServerCom/CPutLog.h"
#include "ReaderWriter/HostServerCom/CUpload.h"
#include "ReaderWriter/TransferCommands/CTransferCommandDeleteBlob.h"
#include "ReaderWriter/TransferCommands/CTransferCommandSendMessages.h"
#include "ReaderWriter/TransferCommands/CTransferCommandUploadBlob.h"
#include "archiveManager/CArchiveManager.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "misc/CPath.h"
#include "misc/CPrototypeFactory.h"
#include "misc/CSpacePathGuard.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QFileInfo>

#include <memory>

namespace {

using THeldBack = CSpaceSpellLog::THeldBack;

// Prototype ids of the transferred objects and the logical protocols.
enum EPrepareObjectID
{
    ePrepareBlobObject = 0,
    ePrepareLogPartObject = 1,
    ePrepareLogMessageObject = 2
};

// These numbers are looked up in the ALogicalProtocol factory and those above in the
// ATransferObject factory, so the value 0 in both enums does not clash. A value must match the id
// under which its prototype is registered.
enum EPrepareLogicalID
{
    ePrepareQV1 = 0,
    ePrepareQV2 = 1,
    ePrepareDAV = 2
};

// The caller owns the result. The callers put it into a unique_ptr and test it for null before
// use.
ATransferObject *makePrepareObject(int id)
{
    return CPrototypeFactory<ATransferObject, false>::instance()->make(id);
}

ALogicalProtocol *makePrepareLogical(int id)
{
    return CPrototypeFactory<ALogicalProtocol, false>::instance()->make(id);
}

// The path of a published version below the space's path: "public/<global id>".
void appendPathToPublic(CTransferUrl2 &url, const QString &globalID)
{
    // With the global id X the address ends in "public/X" below the space's own path. The path is
    // edited as a copy, so the URL changes only through setPath.
    CPath path = url.getPath();
    path.setIsDir(true);
    path.append(CPath(QStringLiteral("public/%1").arg(globalID)));
    url.setPath(path);
}

// A global id becomes part of a depot path: only the id form the program makes is taken. The id
// may be another member's (a version deleted for good): a refused one is told once a spell.
bool preparedIDUsable(const QString &globalID, CSpaceSpellLog &spells)
{
    // An empty id is reported as a failed assertion on each call, outside the spell log, because
    // it points to a mistake in the command and not to a strange id.
    if (globalID.isEmpty()) {
        qvPrintAssert("!command->getGlobalID().isEmpty()", __FILE__, __LINE__);
        return false;
    }
    if (CSpacePathGuard::isSafeGlobalID(globalID))
        return true;
    // The key and the logged text are both cut to 80 characters, which bounds the log line. Two
    // refused ids that agree in their first 80 characters therefore share one spell. The refusal
    // itself does not depend on whether the message is admitted.
    if (int held = 0; spells.admit(QStringLiteral("id:") + globalID.left(80), &held))
        QV_LOG_WARNING << "global id not usable in a depot path, refused:" << globalID.left(80)
                       << THeldBack {held};
    return false;
}

// Requests of the own protocol's current generation carry the space's restore id; an address
// made from the space's stored URL alone (a published file's) has none, and every request of
// it would be refused.
void addSpaceRestoreID(CTransferUrl2 &url, quint32 spaceID)
{
    // Other address types are left alone, and a restore id that is already present is kept.
    const int type = url.getType();
    if ((type != CTransferUrl2::eQV2 && type != CTransferUrl2::eQVP) || url.getRestoreID() > 0)
        return;
    unsigned long long restoreID = 0;
    // When no id is known, or it is zero, the address stays as it was and no error is returned to
    // the caller.
    if (CExternalSpaceController::instance()->getRestoreIDForSpace(spaceID, restoreID) && restoreID > 0)
        url.setRestoreID(qint64(restoreID));
}

} // namespace

// Uploads, deletes and downloads all take a blob's address from here, so a change of layout moves
// it for all three. WebDAV depots spread blobs over subfolders named by the three characters at
// index 16 of the id: "0123456789abcdefXYZ7" goes to "data/XYZ/0123456789abcdefXYZ7". Elsewhere
// the same id becomes "data/0123456789abcdefXYZ7D", in one flat folder.
void appendPathToBlob(CTransferUrl2 &transferURL, const QString &globalID)
{
    QV_PRINT_ASSERT(!globalID.isEmpty());
    QV_PRINT_ASSERT(transferURL.isValid());
    CPath path = transferURL.getPath();
    path.setIsDir(true);
    if (transferURL.getType() == CTransferUrl2::eDAV)
        path.append(CPath(QStringLiteral("data/%1/%2").arg(globalID.mid(16, 3), globalID)));
    else
        path.append(CPath(QStringLiteral("data/%1D").arg(globalID)));
    transferURL.setPath(path);
}

// Wires an operation to the manager's handlers, with one set for deletes and another for uploads.
// The callers do this before they store the operation in the command.
void CTransferManager::connectTransfer(ITransfer *transfer, bool isDelete)
{
    using T = ITransfer;
    using M = CTransferManager;
    // With direct connections a handler runs in the thread that emits the signal and ends before
    // the emit returns. The handlers must therefore be fit to run on the transfer's thread.
    const Qt::ConnectionType d = Qt::DirectConnection;
    // A delete reports no progress; an unclassified failure of it is one more failed try.
    bool connRes = isDelete ? connect(transfer, &T::doTransferFinished, this, &M::onDeleteFinished, d)
            && connect(transfer, &T::doTransferFailed, this, &M::onDeleteFailed, d)
            && connect(transfer, &T::doTransferFailedInternal, this, &M::onDeleteFailedInternal, d)
                            : connect(transfer, &T::doTransferFinished, this, &M::onUploadFinished, d)
            && connect(transfer, &T::doTransferProgress, this, &M::onUploadProgress, d)
            && connect(transfer, &T::doTransferFailed, this, &M::onUploadFailed, d)
            && connect(transfer, &T::doTransferFailedInternal, this, &M::onUploadFailedInternal, d);
    // These three conditions are handled alike for uploads and deletes. The chain stops at the
    // first connection that fails, and the check below then throws.
    connRes = connRes && connect(transfer, &T::doCorrectRestoreID, this, &M::onCorrectRestoreID, d)
        && connect(transfer, &T::doTimeOut, this, &M::onTimeOut, d)
        && connect(transfer, &T::doProxyAuthenticationFailed, this, &M::onProxyAuthenticationFailed, d);
    if (!connRes)
        qvThrowAssert("connRes", __FILE__, __LINE__);
}

// Prepares the sending of a message package to the space's log. The package is read from the
// space's local out folder, where it is named by its global id. The depot type selects the object
// and the logical protocol, and CPutLog wraps the result as the operation. Failures up to that
// point return false, with the unique_ptrs freeing whatever was already made.
bool CTransferManager::prepareMessageUpload(QSharedPointer<ATransferCommand> &command)
{
    auto *messages = dynamic_cast<CTransferCommandSendMessages *>(command.data());
    if (!messages) {
        qvPrintAssert("messages", __FILE__, __LINE__);
        return false;
    }
    CTransferUrl2 transferURL = command->getSpaceURL();
    const QString globalID = command->getGlobalID();
    if (!preparedIDUsable(globalID, m_SpellLog))
        return false;
    // The id is joined to the folder without a separator, so the folder string has to end with
    // one.
    const QString source = QV2GlobalData()->getLocalTransferOutFolder(command->getSpaceID(), true) + globalID;
    const QFileInfo info(source);
    if (!info.exists()) {
        QV_LOG_CRITICAL << "File does not exists: " << source;
        return false;
    }
    // An empty package is refused here, while prepareUploadTo lets a blob of size zero pass.
    if (info.size() == 0) {
        QV_LOG_CRITICAL << "File is empty: " << source;
        return false;
    }
    // Everything made here belongs to the next owner in line; a failed step releases what exists.
    std::unique_ptr<AProtocol> protocol(CProtocolFactory::getProtocol(transferURL));
    // The protocol is picked from the space's own URL, before the WebDAV branch replaces
    // transferURL with a temporary address.
    if (!protocol) {
        QV_LOG_CRITICAL << "No Protocol-Object!";
        return false;
    }
    const quint64 blockSize = CNetworkSettings::instance()->getBlocksize();
    std::unique_ptr<ATransferObject> object;
    std::unique_ptr<ALogicalProtocol> logical;
    const int type = transferURL.getType();
    if (type == CTransferUrl2::eQV1 || type == CTransferUrl2::eQV2 || type == CTransferUrl2::eQVP) {
        if (!transferURL.isValid()) {
            qvPrintAssert("transferURL.isValid()", __FILE__, __LINE__);
            return false;
        }
        // eQV1 pairs the blob object with the QV1 protocol. eQV2 and eQVP share the log part
        // object and the QV2 protocol. The two selections must stay in step.
        object.reset(
            makePrepareObject(type == CTransferUrl2::eQV1 ? ePrepareBlobObject : ePrepareLogPartObject));
        if (!object) {
            qvPrintAssert("transferObject", __FILE__, __LINE__);
            return false;
        }
        // The start offset is 0, so a package is sent from its beginning, unlike a blob, which may
        // resume at the command's seek position.
        if (!object->init(0, source, quint64(info.size()))) {
            QV_LOG_CRITICAL << "Could not initialize blob.";
            return false;
        }
        logical.reset(makePrepareLogical(type == CTransferUrl2::eQV1 ? ePrepareQV1 : ePrepareQV2));
        if (!logical) {
            qvPrintAssert("logicalProtocol", __FILE__, __LINE__);
            return false;
        }
        // The release calls come after the last check of this branch. Both objects are given away
        // only when no further step here can return false.
        logical->init(protocol.release(), object.release(), transferURL, QStringLiteral("last"), globalID,
            blockSize, command->getCommandID(), command->getTransferID(), dataBase());
    } else if (type == CTransferUrl2::eDAV) {
        unsigned long long pageSize = 0;
        // A page size of zero counts as unknown, since it is needed both for the address and for
        // the protocol below.
        if (!CNetworkSettings::instance()->getLogPageSize(command->getSpaceID(), pageSize) || pageSize == 0) {
            // The depot's access key is not here (or the space went): the space shows the error.
            if (int held = 0;
                m_SpellLog.admit(QStringLiteral("pagesize:%1").arg(command->getSpaceID()), &held))
                QV_LOG_WARNING << "Could not get LogPageSize for Space " << command->getSpaceID()
                               << THeldBack {held};
            // This message is emitted on each failed try. The spell log holds back the log line
            // alone.
            emit doTransferMessage(
                eMsgDepotFileNotFound, QString::number(command->getSpaceID()), command->getSpaceID(), 0, 0);
            return false;
        }
        QString positionText;
        // The position is used in two forms: as a number for the temporary address and as text for
        // parseLogPosition. Changing one without the other would make address and protocol
        // disagree.
        dataBase()->getLogPositionForSpace(command->getSpaceID(), positionText);
        if (positionText.isEmpty())
            positionText = QStringLiteral("0");
        bool ok = false;
        // An empty text has become "0" and "4096" gives 4096, while "12a" or a number beyond 64
        // bits clears ok and ends the preparation.
        const quint64 position = positionText.toULongLong(&ok, 10);
        if (!ok) {
            qvPrintAssert("ok", __FILE__, __LINE__);
            return false;
        }
        transferURL = CDAV::tempUrl(command->getSpaceURL(), position, pageSize, globalID);
        if (transferURL.isEmpty() || !transferURL.isValid()) {
            qvPrintAssert("transferURL.isValid()", __FILE__, __LINE__);
            return false;
        }
        object.reset(makePrepareObject(ePrepareLogMessageObject));
        if (!object) {
            qvPrintAssert("transferObject", __FILE__, __LINE__);
            return false;
        }
        if (!object->init(0, source, quint64(info.size()))) {
            QV_LOG_CRITICAL << "Could not initialize logmessage.";
            return false;
        }
        logical.reset(makePrepareLogical(ePrepareDAV));
        // qobject_cast yields null both for a missing object and for one of another class, so one
        // check covers both. The pointer is borrowed: logical remains the owner until CPutLog
        // takes it.
        auto *dav = qobject_cast<CDAV *>(logical.get());
        if (!dav) {
            qvPrintAssert("logicalProtocol", __FILE__, __LINE__);
            return false;
        }
        dav->setLogPageSize(pageSize);
        // The position read above is where the append starts: read once a package.
        logical->init(protocol.release(), object.release(), transferURL, QString(), globalID, blockSize,
            command->getCommandID(), command->getSpaceID(), nullptr);
        dav->setLogPosition(CDAV::parseLogPosition(positionText));
    } else {
        // Nothing has been released on this path, so the protocol made above is freed on return.
        QV_LOG_CRITICAL << "unsupported logical protocol type" << type;
        return false;
    }
    // A package written again names the entry it was written again for, where the log has room.
    logical->setLostEntry(messages->getLostEntry());
    auto *putLog = new CPutLog(logical.release());
    // Without a QObject parent no object tree deletes the operation. Its pointer is handed to the
    // command below.
    putLog->setParent(nullptr);
    connectTransfer(putLog, false);
    messages->setTransfer(putLog);
    return true;
}

// The common last step of blob and public uploads. The caller has already checked the global id
// and passes the complete object address, not just the space's URL. What remains is to check the
// source, build the parts and store the wired CUpload in the command.
bool CTransferManager::prepareUploadTo(
    QSharedPointer<ATransferCommand> &command, CTransferUrl2 transferURL, const QString &source)
{
    auto *blob = dynamic_cast<CTransferCommandUploadBlob *>(command.data());
    if (!blob) {
        qvPrintAssert("blob", __FILE__, __LINE__);
        return false;
    }
    const QFileInfo info(source);
    // prepareBlobUpload passes an empty source when the archive yields no folder, and that case
    // ends here.
    if (source.isEmpty() || !info.exists()) {
        QV_LOG_CRITICAL << "File does not exists: " << source;
        return false;
    }
    std::unique_ptr<ATransferObject> object(makePrepareObject(ePrepareBlobObject));
    if (!object) {
        QV_LOG_CRITICAL << "No Transfer-Object!";
        return false;
    }
    std::unique_ptr<AProtocol> protocol(CProtocolFactory::getProtocol(transferURL));
    if (!protocol) {
        QV_LOG_CRITICAL << "No Protocol-Object!";
        return false;
    }
    if (!transferURL.isValid()) {
        qvPrintAssert("transferURL.isValid()", __FILE__, __LINE__);
        return false;
    }
    // The object gets the resume offset together with the size of the whole source, not the size
    // of the remainder.
    if (!object->init(command->getSeekPos(), source, quint64(info.size()))) {
        QV_LOG_CRITICAL << "Could not initialize blob.";
        return false;
    }
    // The hash is set up after init, because init is what gives the object its source and offset.
    object->initHash();
    auto *upload = new CUpload(object.release(), protocol.release(), transferURL,
        CNetworkSettings::instance()->getBlocksize(), command->getCommandID(), command->getTransferID(),
        dataBase());
    connectTransfer(upload, false);
    blob->setUpload(upload);
    return true;
}

// Prepares the upload of a version's blob. A source path named by the command takes precedence,
// and otherwise the blob is looked for in the local archive under its global id.
bool CTransferManager::prepareBlobUpload(QSharedPointer<ATransferCommand> &command)
{
    const QString globalID = command->getGlobalID();
    if (!preparedIDUsable(globalID, m_SpellLog))
        return false;
    QString source = command->getSourceFilePathAndName();
    if (source.isEmpty()) {
        const QString folder
            = CArchiveManager::getPathToFileInArchive(command->getGlobalSpaceID(), globalID, true, true);
        // An id the archive refuses names no file there.
        if (!folder.isEmpty())
            source = folder + globalID;
    }
    CTransferUrl2 transferURL = command->getSpaceURL();
    // The full address must be ready here, because both the part completion and the normal upload
    // receive it.
    appendPathToBlob(transferURL, globalID);
    // A blob written up while it was packed only takes its part's name.
    if (!source.isEmpty() && preparePartCompletion(command, transferURL, source))
        return true;
    return prepareUploadTo(command, transferURL, source);
}

// Prepares the upload of a published version. The source comes from the command alone, with no
// fallback to the archive, so an empty path fails in prepareUploadTo.
bool CTransferManager::preparePublicUpload(QSharedPointer<ATransferCommand> &command)
{
    const QString globalID = command->getGlobalID();
    if (!preparedIDUsable(globalID, m_SpellLog))
        return false;
    CTransferUrl2 transferURL = command->getSpaceURL();
    addSpaceRestoreID(transferURL, command->getSpaceID());
    if (!publicPath(transferURL, globalID))
        return false;
    return prepareUploadTo(command, transferURL, command->getSourceFilePathAndName());
}

// Returns false and leaves the URL untouched when it is not valid. It reports nothing itself.
bool CTransferManager::publicPath(CTransferUrl2 &transferURL, const QString &globalID)
{
    // Published versions live under "public/" of the space on every kind of depot: the upload
    // and the delete of one version address the same object.
    if (!transferURL.isValid())
        return false;
    appendPathToPublic(transferURL, globalID);
    return true;
}

// Prepares the removal of a blob or a published version from the depot. It needs no local source
// and no transfer object: the address, the protocol and the command id are enough for CDelete.
bool CTransferManager::prepareBlobDelete(QSharedPointer<ATransferCommand> &command)
{
    auto *deletion = dynamic_cast<CTransferCommandDeleteBlob *>(command.data());
    if (!deletion) {
        qvPrintAssert("deletion", __FILE__, __LINE__);
        return false;
    }
    const QString globalID = command->getGlobalID();
    if (!preparedIDUsable(globalID, m_SpellLog))
        return false;
    CTransferUrl2 transferURL = command->getSpaceURL();
    addSpaceRestoreID(transferURL, command->getSpaceID());
    // The flag chooses between the two address layouts, which must equal those the uploads use, or
    // the delete would address another object.
    if (command->m_IsPublic) {
        if (!publicPath(transferURL, globalID))
            return false;
    } else {
        appendPathToBlob(transferURL, globalID);
    }
    // publicPath has already tested the URL before extending it. This check also covers the blob
    // branch and the finished address.
    if (!transferURL.isValid()) {
        qvPrintAssert("transferURL.isValid()", __FILE__, __LINE__);
        return false;
    }
    // A plain pointer is enough because no return lies between the null check and the CDelete that
    // receives it.
    AProtocol *protocol = CProtocolFactory::getProtocol(transferURL);
    if (!protocol) {
        QV_LOG_CRITICAL << "No Protocol-Object!";
        return false;
    }
    auto *operation = new CDelete(protocol, transferURL, command->getCommandID());
    connectTransfer(operation, true);
    deletion->setDelete(operation);
    return true;
}
