// Preparing downloads: where a blob or a message lies on the space's depot, where it goes on this
// machine, and the wired transfer operation that fetches it.
#include "CDownloadPlan.h"
#include "CJobManager.h"
#include "ReaderWriter/ReaderWriter/CTransferManager.h"

#include "IniFile/CGlobalData.h"
#include "ReaderWriter/HostServerCom/ATransferObject.h"
#include "ReaderWriter/HostServerCom/CDownload.h"
#include "ReaderWriter/HostServerCom/CNetworkSettings.h"
#include "ReaderWriter/HostServerCom/CQV2Message.h"
#include "ReaderWriter/HostServerCom/CSpecialDAVDownload.h"
#include "ReaderWriter/TransferCommands/CTransferCommandDownloadBlob.h"
#include "archiveManager/CArchiveManager.h"
#include "cryptography/CDecodedSideFiles.h"
#include "cryptography/CStreamingDecoder.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CDBVersionEntry.h"
#include "misc/CSpacePathGuard.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "threading/QVExceptionGuard.h"

#include <QCryptographicHash>

#include <memory>

// Gathers the settings and lookups a download plan needs. The database, page size and path lookups
// are passed as functions, so the plan calls them when it needs them.
CDownloadPlan::SInputs CTransferManager::downloadPlanInputs()
{
    CDownloadPlan::SInputs inputs;
    inputs.blockSize = CNetworkSettings::instance()->getBlocksize();
    inputs.userAppPath = QV2GlobalData()->getUserAppPath();
    inputs.tempArchiveFolder = CArchiveManager::getLocalTempArchiveFolder(true, true);
    // The function captures this, so the inputs must not outlive the manager. prepareBlobDownload
    // keeps them as a local value.
    inputs.logPosition = [this](quint32 spaceID, const QByteArray &logEntryID, QByteArray &position,
                             unsigned long long &messageSize) {
        return dataBase()->getLogPositionForGlobalID(spaceID, logEntryID, position, messageSize);
    };
    inputs.pageSize = [](quint32 spaceID, unsigned long long &pageSize) {
        return CNetworkSettings::instance()->getLogPageSize(spaceID, pageSize);
    };
    // The plan builds blob addresses with the same function as uploads and deletes, so a download
    // looks where the upload wrote.
    inputs.blobPath = [](CTransferUrl2 &url, const QString &globalID) { appendPathToBlob(url, globalID); };
    return inputs;
}

// An empty result means that no version was found, that it has no archive fingerprint, or that the
// read threw. The caller treats these alike and sets no expectation.
QByteArray CTransferManager::recordedArchiveFingerprint(quint32 spaceID, const QString &globalID)
{
    QByteArray fingerprint;
    qvExceptionGuard(__FUNCTION__, "read the archive fingerprint.", " Unkown exception.", [&] {
        CDBVersionEntry version;
        if (dataBase()->getVersionEntryByGlobalID(spaceID, globalID.toLatin1(), version))
            fingerprint = version.getArchiveFingerprint();
    });
    return fingerprint;
}

namespace {

// Below this size the decode after the download costs next to nothing.
const qint64 cSideDecodeMinBytes = 1024 * 1024;
// How often a download whose version is not recorded yet looks for it again (a look is a read):
// at its first progress, then each time this much more arrived.
const qint64 cLateDecoderLookBytes = 4 * 1024 * 1024;

} // namespace

// Builds a decoder that works on a blob while it is still arriving, or returns null. After null,
// retry tells whether a later look may succeed: it is true while the version's record is missing
// or incomplete, and false for reasons taken as final, such as a small blob, a deleted version or
// an absent space key.
std::unique_ptr<CStreamingDecoder> CTransferManager::makeSideDecoder(
    const CTransferCommandDownloadBlob &download, bool &retry)
{
    retry = false;
    const quint32 spaceID = download.getSpaceID();
    const QString globalID = download.getGlobalID();
    const qint64 size = download.getSize();
    // A blob of 1048575 bytes is left for the decode afterwards, and one of 1048576 bytes
    // qualifies. The id is checked here because it goes into the target path below.
    if (size < cSideDecodeMinBytes || !CSpacePathGuard::isSafeGlobalID(globalID))
        return nullptr;
    CDBVersionEntry version;
    bool found = false;
    qvExceptionGuard(__FUNCTION__, "read the version of a blob.", " Unkown exception.",
        [&] { found = dataBase()->getVersionEntryByGlobalID(spaceID, globalID.toLatin1(), version); });
    // Only content the version records can be checked, and so taken. The event that records the
    // version may still be on its way to the database (it is applied beside the download).
    if (!found || version.getFingerprint().isEmpty()) {
        // A version that is not found gives true, also when the read failed. One found without a
        // fingerprint gives true unless it is deleted, since a deleted version is not worth
        // waiting for.
        retry = !found || !version.isDeleted();
        return nullptr;
    }
    if (version.isDeleted())
        return nullptr;
    QByteArray key;
    CExternalSpaceController *spaces = CExternalSpaceController::instance();
    // retry is still false here, so a missing key ends the attempt for this download.
    if (!spaces || !spaces->getSpaceKeyForSpace(spaceID, key) || key.isEmpty()) {
        QV_LOG_DEBUG << "not decoded on the way (no space key):" << globalID;
        return nullptr;
    }
    const QString target
        = CDecodedSideFiles::pathFor(CArchiveManager::getLocalTempArchiveFolder(true, true), globalID);
    return std::make_unique<CStreamingDecoder>(key, version.isCompressed(), size, target);
}

// Gives the operation a decoder before it is handed to the command, or notes the download for
// joinLateSideDecoder when its version is not recorded yet.
void CTransferManager::attachSideDecoder(const CTransferCommandDownloadBlob &download, CDownload &operation)
{
    bool retry = false;
    std::unique_ptr<CStreamingDecoder> decoder = makeSideDecoder(download, retry);
    if (decoder) {
        QV_LOG_DEBUG << "decoding on the way:" << download.getGlobalID();
        operation.setSideDecoder(std::move(decoder));
    } else if (retry) {
        QV_LOG_DEBUG << "decoding on the way once its version is recorded:" << download.getGlobalID();
        // The stored value is the number of bytes that had arrived at the last look. Starting at
        // minus 4 MiB makes the first progress report pass the distance test even with 0 bytes: 0
        // - (-4 MiB) equals the 4 MiB required.
        m_LateDecoders.insert(download.getCommandID(), -cLateDecoderLookBytes);
    }
}

// Looks again for a version that was not recorded when the download was prepared, and adds the
// decoder to the running operation once it is. The id must be the command id under which
// attachSideDecoder made its entry.
void CTransferManager::joinLateSideDecoder(quint64 id, const ATransferCommand &command, qint64 arrived)
{
    auto waiting = m_LateDecoders.find(id);
    // After a look at 1 MiB the next one is due at 5 MiB. Progress reports in between return
    // without a database read.
    if (waiting == m_LateDecoders.end() || arrived - waiting.value() < cLateDecoderLookBytes)
        return;
    // The mark is moved before the look, so a look that finds nothing also waits for the next 4
    // MiB.
    waiting.value() = arrived;
    const auto *download = dynamic_cast<const CTransferCommandDownloadBlob *>(&command);
    CDownload *operation = download ? download->getDownload() : nullptr;
    bool retry = false;
    // Without an operation retry stays false, and the entry is dropped below.
    std::unique_ptr<CStreamingDecoder> decoder = operation ? makeSideDecoder(*download, retry) : nullptr;
    if (!decoder) {
        if (!retry)
            m_LateDecoders.remove(id);
        return;
    }
    // The entry goes before the join is tried, so a join that is refused is not attempted again.
    m_LateDecoders.remove(id);
    if (operation->joinSideDecoder(decoder))
        QV_LOG_DEBUG << "decoding on the way, joined the download under way:" << download->getGlobalID();
}

// Prepares the fetching of a blob or a message. The plan works in two steps: planTarget comes
// first because the protocol is chosen from the plan's URL, and planSource follows once a protocol
// exists. The plan then determines the transfer object and the kind of operation, which is
// connected, given its optional checks and decoder, and stored in the command.
bool CTransferManager::prepareBlobDownload(QSharedPointer<ATransferCommand> &command)
{
    auto *download = dynamic_cast<CTransferCommandDownloadBlob *>(command.data());
    if (!download) {
        qvPrintAssert("download", __FILE__, __LINE__);
        return false;
    }
    if (download->getGlobalID().isEmpty()) {
        qvPrintAssert("!command->getGlobalID().isEmpty()", __FILE__, __LINE__);
        return false;
    }
    const CDownloadPlan::SInputs inputs = downloadPlanInputs();
    CDownloadPlan plan;
    if (!plan.planTarget(*download, inputs))
        return false;

    // Released with the preparation when it fails; handed to the operation when it succeeds.
    std::unique_ptr<AProtocol> protocol(CProtocolFactory::getProtocol(plan.url));
    if (!protocol) {
        QV_LOG_CRITICAL << "No Protocol-Object!";
        return false;
    }
    bool planned = false;
    // Two failures are kept apart: the guard returns false when the database lookup throws, while
    // planned stays false when the plan itself finds no source.
    if (!qvExceptionGuard(__FUNCTION__, "getLogPositionForGlobalID failed.", "! Unkown exception.",
            [&] { planned = plan.planSource(*download, inputs); }))
        return false;
    if (!planned) {
        // An unknown page size is the one planning failure announced from here.
        if (plan.failure() == CDownloadPlan::ePageSizeUnknown) {
            const quint32 spaceID = download->getSpaceID();
            emit doTransferMessage(eMsgDepotFileNotFound, QString::number(spaceID), spaceID, 0, 0);
        }
        return false;
    }

    std::unique_ptr<ATransferObject> object(
        CPrototypeFactory<ATransferObject, false>::instance()->make(plan.objectType));
    if (!object) {
        QV_LOG_CRITICAL << "No Transfer-Object!";
        return false;
    }
    // Reading a blob out of a log entry needs the message object, so another object type is
    // refused. The flag is set before init.
    if (plan.loadFromLog) {
        auto *message = dynamic_cast<CQV2Message *>(object.get());
        if (!message) {
            QV_LOG_CRITICAL << "No Transfer-Object!";
            return false;
        }
        message->setIsLoadBlobFromLog(true);
    }
    if (!object->init(plan.seekPos, plan.localTarget, plan.expectedSize)) {
        QV_LOG_CRITICAL << "Could not initialize blob.";
        return false;
    }

    const quint64 id = download->getCommandID();
    CDownload *operation = nullptr;
    // Both release calls hand their objects to the operation. From here the operation is a plain
    // pointer that this method must delete if it fails before setDownload.
    if (plan.webDav) {
        operation = new CSpecialDAVDownload(
            object.release(), protocol.release(), plan.url, plan.blockSize, id, plan.localSize, false);
    } else {
        operation = new CDownload(
            object.release(), protocol.release(), plan.url, plan.blockSize, id, plan.localSize, false);
        // A blob fetched before has its archive fingerprint recorded: a copy that differs is
        // never taken for it.
        if (!download->isMessage()) {
            const QByteArray fingerprint
                = recordedArchiveFingerprint(download->getSpaceID(), download->getGlobalID());
            // Without a recorded fingerprint, as on a first fetch, no expectation is set.
            if (!fingerprint.isEmpty())
                operation->setExpectedFingerprint(fingerprint, QCryptographicHash::Sha256);
        }
    }
    // A look at a blob given up: one small request first where it can tell whether the depot still
    // holds the copy refused (or still has none), and nothing fetched (CJobManager::givenUpLookIsCheap).
    // A blob read out of a log entry is read with it.
    if (!download->isMessage() && !plan.loadFromLog) {
        CDBAPI::SLedgerRow row;
        bool given = false;
        qvExceptionGuard(__FUNCTION__, "read the copy of a blob given up", "! Unkown exception.", [&] {
            given = dataBase()->ledgerGet(
                download->getSpaceID(), ELedgerKind::eGivenUpBlob, download->getGlobalID().toLatin1(), row);
        });
        // If the ledger has no row or the read throws, given stays false and the download runs
        // without the cheap look. Otherwise the refused copy is described by its tag, size and
        // modification time.
        if (given && CJobManager::givenUpLookIsCheap(row))
            operation->setCheapLook(CDepotCopy(row.copy.tag, row.copy.size, row.copy.modifiedMs));
    }

    const auto direct = Qt::DirectConnection;
    const bool connRes = connect(operation, &ITransfer::doTransferFinished, this,
                             &CTransferManager::onDownloadFinished, direct)
        && connect(operation, &ITransfer::doTransferFailed, this, &CTransferManager::onDownloadFailed, direct)
        && connect(operation, &ITransfer::doTransferFailedInternal, this,
            &CTransferManager::onDownloadFailedInternal, direct)
        && connect(
            operation, &ITransfer::doCorrectRestoreID, this, &CTransferManager::onCorrectRestoreID, direct)
        && connect(operation, &ITransfer::doTimeOut, this, &CTransferManager::onTimeOut, direct)
        && connect(
            operation, &ITransfer::doTransferProgress, this, &CTransferManager::onDownloadProgress, direct)
        && connect(operation, &ITransfer::doProxyAuthenticationFailed, this,
            &CTransferManager::onProxyAuthenticationFailed, direct)
        && connect(operation, &ITransfer::doShowInBrowser, this, &CTransferManager::onShowInBrowser, direct);
    if (!connRes) {
        // The command does not hold the operation yet, so nobody else would delete it before the
        // throw.
        delete operation;
        qvThrowAssert("connRes", __FILE__, __LINE__);
    }
    // This comes after the connection check, so a failed connection leaves no entry behind in
    // m_LateDecoders. Messages and blobs read from a log entry get no side decoder.
    if (!download->isMessage() && !plan.loadFromLog)
        attachSideDecoder(*download, *operation);
    // joinLateSideDecoder reaches the operation through the command, so a late decoder can join
    // only after this call.
    download->setDownload(operation);
    return true;
}
