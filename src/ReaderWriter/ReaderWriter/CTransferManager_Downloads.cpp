// Download results: a finished message file goes to the download listener, a finished blob is
// checked and moved from the archive's temporary folder into the archive; a failed download is
// queued again, given up or makes its whole space wait, by the class of its error.
#include "CJobContainer.h"
#include "CJobManager.h"
#include "ReaderWriter/ReaderWriter/CTransferManager.h"

#include "EventsAndMessages/ASerializeFactory.h"
#include "EventsAndMessages/CEventBlobError.h"
#include "EventsAndMessages/CEventDownloadFinished.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "IniFile/CIniFileSettings.h"
#include "ReaderWriter/HostServerCom/CDownload.h"
#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "ReaderWriter/TransferCommands/CTransferCommandDownloadBlob.h"
#include "archiveManager/CArchiveManager.h"
#include "cryptography/CDecodedSideFiles.h"
#include "cryptography/CStreamingDecoder.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CDBVersionEntry.h"
#include "dbapi/CHistoryText.h"
#include "fsapi/CDiskFlush.h"
#include "fsapi/CDiskFull.h"
#include "fsapi/CFSOperations.h"
#include "misc/DamagedBlobs.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <memory>

namespace {

using THeldBack = CSpaceSpellLog::THeldBack;

const char cDownloadResultUnknown[] = " Unkown exception.";

// The ledger's form of a depot copy.
CDBAPI::SLedgerCopy ledgerCopy(const CDepotCopy &copy)
{
    CDBAPI::SLedgerCopy kept;
    if (copy.identifies()) {
        kept.tag = copy.tag();
        kept.size = copy.size();
        kept.modifiedMs = copy.modifiedMs();
    }
    return kept;
}

// What a classified download failure does.
struct SDownloadFailureRule
{
    AProtocol::TInternalErrorType error;
    CTransferManager::TTransferMessage message;
    bool stopRetrys; // the counter goes to 0: no automatic retry until the error reset
    bool spaceInMessage; // the message to the failed download carries the space id (else 0)
    bool add; // passed to handleErrorAndInformOtherTransfer
};

// The rows that only differ in their values; eSpaceDeleted, eNotFound, eServerPanic and
// eRedirectedToUnknownWebsite have steps of their own.
const SDownloadFailureRule cDownloadFailureRules[] = {
    {AProtocol::eForbidden, CTransferManager::eMsgForbidden, false, false, true},
    {AProtocol::eDisabledForMaintenance, CTransferManager::eMsgDisabledForMaintenance, true, true, false},
    {AProtocol::eDisabledByOwner, CTransferManager::eMsgDisabledByOwner, true, true, false},
    {AProtocol::ePhysicalDiskLimitReached, CTransferManager::eMsgPhysicalDiskLimitReached, true, true, false},
    {AProtocol::eRepositoryDiskLimitReached, CTransferManager::eMsgDepotLimitReached, true, true, false},
    {AProtocol::eRepositoryTrafficLimitReached, CTransferManager::eMsgTrafficLimitReached, true, true, false},
    {AProtocol::eSpaceReadOnly, CTransferManager::eMsgSpaceReadOnly, true, true, false},
    {AProtocol::eDisabledByProvider, CTransferManager::eMsgDisabledByProvider, true, true, false},
    {AProtocol::eDisabledToRestore, CTransferManager::eMsgDisabledToRestore, true, true, false},
    {AProtocol::eWritingDestination, CTransferManager::eMsgUnableToWrite, true, true, false},
    {AProtocol::eReadingSource, CTransferManager::eMsgUnableToRead, true, true, false},
    {AProtocol::eAuthenticationFailed, CTransferManager::eMsgAuthenticationFailed, true, true, false},
    {AProtocol::eInternalServerError, CTransferManager::eMsgInternalServerError, false, true, true},
    {AProtocol::eBadRequest, CTransferManager::eMsgServerIncompatible, false, true, true},
    {AProtocol::eMethodNotAllowed, CTransferManager::eMsgServerIncompatible, false, true, true},
    {AProtocol::eBadGateway, CTransferManager::eMsgServerIncompatible, false, true, true},
    {AProtocol::eProxyNotReachable, CTransferManager::eMsgProxyNotReachable, false, true, true},
    {AProtocol::eHostNotReachable, CTransferManager::eMsgHostNotReachable, false, true, true},
    {AProtocol::eWebDAVRedirect, CTransferManager::eMsgWebDAVRedirect, false, true, true},
    {AProtocol::eS3AccessFailed, CTransferManager::eMsgS3AccessFailed, false, true, true},
};

const SDownloadFailureRule cDownloadUnknownFailure
    = {AProtocol::eUnknownError, CTransferManager::eMsgUnknownNetworkError, false, true, true};

const SDownloadFailureRule &downloadFailureRule(AProtocol::TInternalErrorType error)
{
    for (const SDownloadFailureRule &rule : cDownloadFailureRules) {
        if (rule.error == error)
            return rule;
    }
    return cDownloadUnknownFailure;
}

} // namespace

// ---- completing ------------------------------------------------------------------------------

void CTransferManager::onDownloadFinished(quint64 id)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG << "Download finished " << id;
    // A result after its attempt ended (a time-out came first) belongs to nobody.
    if (!endAttempt(id, 1)) {
        QV_LOG_DEBUG << "no open attempt for" << id;
        return;
    }
    TTransferCommandPtr job = CJobContainer::instance()->getDownload(id);
    auto *download = dynamic_cast<CTransferCommandDownloadBlob *>(job.data());
    if (download) {
        const bool done = qvExceptionGuard(__FUNCTION__, "onDownloadFinished failed.", cDownloadResultUnknown,
            [&] { completeDownload(*download); });
        if (!done) {
            qvExceptionGuard(__FUNCTION__, "onDownloadFinished failed.", cDownloadResultUnknown,
                [&] { putDownloadBack(*download, eMsgUnknownNetworkError); });
        }
    }
    job.reset();
    CSlotManager::instance()->releaseSlot(id);
    start();
}

void CTransferManager::putDownloadBack(CTransferCommandDownloadBlob &download, TTransferMessage message)
{
    // Not marked failed: the scheduler may start it again once its back-off has passed.
    m_Retry.noteFailure(download, CNetworkState::monotonicNowMs());
    download.setResetRetrys(false);
    download.setInTransfer(false);
    emit doTransferMessage(message, download.getGlobalID(), download.getSpaceID(), 0, 0);
}

void CTransferManager::completeDownload(CTransferCommandDownloadBlob &download)
{
    const quint32 spaceID = download.getSpaceID();
    const QString globalID = download.getGlobalID();
    const quint64 id = download.getCommandID();
    // Something of the space came through: its transfers may all go again.
    if (m_SpacesWithError.contains(spaceID)) {
        setSpaceHasNoError(spaceID);
        CJobContainer::instance()->setSpaceHasErrorBySpaceID(spaceID, false, QList<QString>());
        resetGUITransfersWithErrorBySpaceID(spaceID);
    }
    m_FailedDownloads.remove(spaceID);
    // It was written whole: a full disk that held downloads up has room again (the others that
    // wait for room hear it through the room watch), and a later full disk is watched afresh.
    CDiskFull::instance()->wrote(CDiskFull::eDownload, download.getSize() > 0 ? download.getSize() : -1);
    m_RoomWatch.stop();

    if (download.isMessage()) {
        dataBase()->deleteTransferLoadEntry(spaceID, globalID.toLatin1());
        emit newMessageFile(quint32(download.getTransferID()), spaceID, globalID, true);
        emit doTransferMessage(eMsgTransferDone, globalID, spaceID, 0, 0);
        emit doNewTransferCount(2, false, id);
        m_Retry.noteSuccess(id);
        return;
    }

    QString globalSpaceID;
    if (!CExternalSpaceController::instance()->getGlobalIDForSpace(spaceID, globalSpaceID)) {
        // The space went while its download ran.
        if (int held = 0; m_SpellLog.admit(QStringLiteral("gone:%1").arg(spaceID), &held))
            QV_LOG_WARNING << "Could not get GlobalID " << spaceID << THeldBack {held};
        return;
    }
    QElapsedTimer took;
    took.start();
    QByteArray newFingerprint;
    if (!archiveDownloadedBlob(download, globalSpaceID, newFingerprint))
        return;
    const qint64 archivedMs = took.elapsed();
    // Listed before the synchroniser hears of the blob.
    listDecodedContent(download, globalSpaceID);

    // The archive file known by its fingerprint (the job queue takes it for the blob from then
    // on instead of fetching it again), the incoming event and the download's row gone: one
    // commit. Until it the archive file is not taken for the blob, so a failure or a stop before
    // it leaves the download to be done again, and nothing recorded twice.
    CDBSpaceModelAPI *db = dataBase();
    // A blob given up before that a look fetched whole is taken in like any other: its version no
    // longer flagged, in the same commit. Whether it is sound only the synchroniser can tell (this
    // side knows no fingerprint of a blob never archived), so its row stays, its next look later,
    // until the synchroniser has taken it in (then the job manager tells that it came after all)
    // or refused it again.
    bool looked = false;
    auto recordFingerprint = [&] {
        CDBVersionEntry version;
        const bool known = db->getVersionEntryByGlobalID(spaceID, globalID.toLatin1(), version);
        if (!newFingerprint.isEmpty() && known)
            db->setArchiveFingerprint(spaceID, version.getID(), newFingerprint);
        CDBAPI::SLedgerRow row;
        looked = db->ledgerGet(spaceID, ELedgerKind::eGivenUpBlob, globalID.toLatin1(), row);
        // Counted as a look: should the synchroniser refuse it again, the next waits longer, and the
        // refusal is the synchroniser's. The copy fetched is kept: the next look asks whether the
        // depot still holds it before it fetches anything.
        if (looked) {
            const qint64 now = m_LedgerClock();
            row.looks = qMin(row.looks + 1, cMaxLooks);
            row.nextLookMs = givenUpSchedule().nextLookAt(row.looks, now);
            row.cause = CDBAPI::cGivenUpBySynchroniser;
            row.name = download.getFileName();
            row.size = download.getSize();
            const CDownload *operation = download.getDownload();
            row.copy = operation ? ledgerCopy(operation->answeredCopy()) : CDBAPI::SLedgerCopy();
            db->ledgerPut(row, now);
        }
        if (known && version.isCorrupted())
            db->unsetCorrupted(spaceID, globalID.toLatin1());
    };
    CJobManager::SDownloadRecord record = CJobManager::recordDownloadFinished(
        *db, spaceID, globalSpaceID, globalID, true, download.completionMayBeRecorded(), recordFingerprint);
    QV_LOG_DEBUG << "download" << globalID << "archived in" << archivedMs << "ms, its event stored after"
                 << took.elapsed() << "ms";
    if (!record.recorded) {
        // A failed commit may have gone through with only its answer lost: the next attempt
        // looks for what it recorded before it records anything.
        download.setCompletionMayBeRecorded(true);
        CDecodedSideFiles::instance().discard(spaceID, globalID);
        putDownloadBack(download, eMsgUnknownNetworkError);
        return;
    }
    if (looked && record.event)
        QV_LOG(QtInfoMsg) << "blob" << globalID << "of" << download.getFileName()
                          << "given up before came whole: it goes to the synchroniser";
    if (const CJobManager::TDownloadFinished &event = record.event) {
        emit doEventInStarted(event->getClassTypeID());
        CGuardedHandOver::emitCopy(this, &CTransferManager::doNewEvent, static_cast<AEvent *>(event.get()));
    }
    emit doRemoveTransferEntry(globalID);
    emit doNewTransferCount(2, false, id);
    m_Retry.noteSuccess(id);
}

bool CTransferManager::archiveDownloadedBlob(
    CTransferCommandDownloadBlob &download, const QString &globalSpaceID, QByteArray &newFingerprint)
{
    const QString globalID = download.getGlobalID();
    const QString temporary = CArchiveManager::getLocalTempArchiveFolder(true, true) + globalID;
    const QString archived = CJobManager::archiveFileOf(globalSpaceID, globalID);
    CFSOperations fs;
    const bool archiveExists = !archived.isEmpty() && fs.fileExists(archived);
    const QFileInfo temporaryInfo(temporary);
    const qint64 temporarySize = temporaryInfo.isFile() ? temporaryInfo.size() : 0;

    const qint64 expected = download.getSize();
    if (expected != -1 && temporarySize != expected) {
        // The depot's answer was short (or the disk took less): a damaged copy, told once a spell.
        int held = 0;
        if (m_SpellLog.admit(QStringLiteral("short:%1").arg(download.getSpaceID()), &held)) {
            if (temporarySize == 0)
                QV_LOG_WARNING << "0-Blob: " << temporary << THeldBack {held};
            else
                QV_LOG_WARNING << "Blob too small: " << temporarySize << expected << THeldBack {held};
        }
        if (!temporaryInfo.isFile()) {
            // Nothing arrived here to judge: fetched again.
            putDownloadBack(download, eMsgBlobTooSmall);
            return false;
        }
        fs.deleteFile(temporary, false);
        damagedOnCompletion(download, "its size is not the recorded one");
        return false;
    }

    // A blob archived before has its fingerprint recorded: a download that differs is not it.
    const QByteArray recorded = recordedArchiveFingerprint(download.getSpaceID(), globalID);
    // Taken while the bytes arrived when the download could (one pass less over a large
    // blob); otherwise read from the file.
    const CDownload *operation = download.getDownload();
    QByteArray digest = operation ? operation->contentDigest() : QByteArray();
    if (digest.isEmpty())
        digest = CJobManager::archiveFingerprintOf(temporary);
    if (!recorded.isEmpty() && !CJobManager::matchesArchiveFingerprint(recorded, digest)) {
        // What the depot gave is not the blob: fetched again, told once a spell.
        if (int held = 0; m_SpellLog.admit(QStringLiteral("differs:%1").arg(download.getSpaceID()), &held))
            QV_LOG_WARNING << "Downloaded blob differs from its fingerprint:" << temporary
                           << THeldBack {held};
        fs.deleteFile(temporary, false);
        damagedOnCompletion(download, "its fingerprint is not the recorded one");
        return false;
    }
    // On disk before it takes its name in the archive: the completion recorded next must never
    // stand for a blob a power cut left short.
    if (!archived.isEmpty() && !CDiskFlush::file(temporary)) {
        putDownloadBack(download, eMsgUnknownNetworkError);
        return false;
    }
    bool placed = false;
    if (archived.isEmpty()) {
        placed = false;
    } else if (!archiveExists) {
        placed = fs.moveFile(temporary, archived, false, false);
    } else {
        // Only a file with the blob's size and content already is the blob.
        const bool archivedIsBlob = QFileInfo(archived).size() == temporarySize && !digest.isEmpty()
            && digest == CJobManager::archiveFingerprintOf(archived);
        if (!archivedIsBlob)
            placed = fs.moveFile(temporary, archived, false, true);
        if (!placed) {
            // The archive already holds this blob: the download is not needed any more.
            placed = archivedIsBlob && fs.deleteFile(temporary, false);
        }
    }
    if (!placed) {
        // The file system refused (its failure is told), or the id names no archive file.
        if (int held = 0; m_SpellLog.admit(QStringLiteral("move:%1").arg(download.getSpaceID()), &held))
            QV_LOG_WARNING << "Could not move " << temporary << " to " << archived << THeldBack {held};
        putDownloadBack(download, eMsgUnknownNetworkError);
        return false;
    }
    // The blob's new name, too: a folder that cannot be forced is a disk failure; the download is
    // taken again rather than recorded.
    if (!CDiskFlush::folderOf(archived)) {
        putDownloadBack(download, eMsgUnknownNetworkError);
        return false;
    }

    // To be recorded with the download's completion.
    if (recorded.isEmpty())
        newFingerprint = digest;
    return true;
}

void CTransferManager::listDecodedContent(
    CTransferCommandDownloadBlob &download, const QString &globalSpaceID)
{
    CDownload *operation = download.getDownload();
    // Whatever is not listed goes with the decoder, its file with it.
    std::unique_ptr<CStreamingDecoder> decoder = operation ? operation->takeSideDecoded() : nullptr;
    if (!decoder)
        return;
    // Decoded from the very bytes the archive fingerprint was taken of on the way in.
    const QByteArray digest = operation->contentDigest();
    const QString archived = CJobManager::archiveFileOf(globalSpaceID, download.getGlobalID());
    CDecodedSideFiles::SEntry entry;
    if (digest.isEmpty() || archived.isEmpty() || !CDecodedSideFiles::readBlobIdentity(archived, entry)
        || entry.blobSize != download.getSize()) {
        QV_LOG_DEBUG << "the content decoded on the way is not listed (no digest or archived blob):"
                     << download.getGlobalID();
        return;
    }
    entry.blobDigest = digest;
    entry.size = decoder->contentSize();
    entry.fingerprint = decoder->contentFingerprint();
    entry.path = decoder->release();
    CDecodedSideFiles::instance().add(download.getSpaceID(), download.getGlobalID(), entry);
}

// ---- failures --------------------------------------------------------------------------------

void CTransferManager::onDownloadFailed(quint64 id)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG << "Download failed " << id;
    // The failure an abort reports for an attempt that already ended changes nothing.
    if (!endAttempt(id)) {
        QV_LOG_DEBUG << "no open attempt for" << id;
        return;
    }
    TTransferCommandPtr command = CJobContainer::instance()->getAndRemoveDownload(id);
    if (command) {
        command->setFailed(true);
        command->setInTransfer(false);
        m_Retry.noteFailure(*command, CNetworkState::monotonicNowMs());
        CJobContainer::instance()->addJob(command);
        emit doTransferMessage(eMsgUnknownNetworkError, command->getGlobalID(), 0,
            quint32(qMax(0, command->getRetrys())), CTransferRetryPolicy::cMaxRetrys);
    }
    CSlotManager::instance()->releaseSlot(id);
    start();
}

void CTransferManager::onDownloadFailedInternal(quint64 id, AProtocol::TInternalErrorType error)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG << "onDownloadFailedInternal " << id << int(error);
    if (!endAttempt(id, CDepotFailure::depotAnswerOf(error), CDepotFailure::fromInternalError(error))) {
        QV_LOG_DEBUG << "no open attempt for" << id;
        return;
    }
    qvExceptionGuard(__FUNCTION__, "onDownloadFailedInternal failed.", cDownloadResultUnknown, [&] {
        TTransferCommandPtr command = CJobContainer::instance()->getAndRemoveDownload(id);
        auto *download = dynamic_cast<CTransferCommandDownloadBlob *>(command.data());
        if (!download)
            return;
        download->setInTransfer(false);
        download->setFailed(true);
        m_Retry.noteFailure(*download, CNetworkState::monotonicNowMs());
        if (handleDownloadFailure(*download, error))
            CJobContainer::instance()->addJob(command);
    });
    CSlotManager::instance()->releaseSlot(id);
    start();
}

void CTransferManager::damagedOnCompletion(CTransferCommandDownloadBlob &download, const char *why)
{
    if (handleDamagedDownload(download, why)) {
        download.setResetRetrys(false);
        download.setInTransfer(false);
        return;
    }
    // Given up: the queue lets the command go.
    CJobContainer::instance()->getAndRemoveDownload(download.getCommandID());
}

bool CTransferManager::handleDamagedDownload(
    CTransferCommandDownloadBlob &download, const char *why, bool missing)
{
    const quint32 spaceID = download.getSpaceID();
    const QString globalID = download.getGlobalID();
    const quint64 id = download.getCommandID();
    const qint64 nowMs = CDamagedObjectTries::nowMs();
    // A newer version of the file ends everything about this one.
    bool superseded = false;
    // Given up before: this fetch was a slow look, and one fetch is all a look takes.
    bool looked = false;
    qvExceptionGuard(__FUNCTION__, "read the file's current version", cDownloadResultUnknown, [&] {
        CDBAPI::SLedgerRow row;
        looked = dataBase()->ledgerGet(spaceID, ELedgerKind::eGivenUpBlob, globalID.toLatin1(), row);
        // A blob may be fetched before its version is recorded (decoded on the way): no version
        // yet, no newer one either.
        CDBVersionEntry version;
        if (!dataBase()->getVersionEntryByGlobalID(spaceID, globalID.toLatin1(), version))
            return;
        unsigned int fileID = 0;
        unsigned int versionID = 0;
        QByteArray fileGlobalID;
        unsigned int currentID = 0;
        QByteArray currentGlobalID;
        if (dataBase()->getIDsByGlobalVersionID(spaceID, globalID.toLatin1(), fileID, versionID, fileGlobalID)
            && dataBase()->getIDsByGlobalFileID(spaceID, fileGlobalID, fileID, currentID, currentGlobalID))
            superseded = currentID != 0 && currentID != versionID;
    });
    CDamagedObjectTries &damaged = DamagedBlobs::shared();
    const QString damagedKey = DamagedBlobs::key(spaceID, globalID);
    int copies = 0;
    qint64 pause = 0;
    const CDownload *operation = download.getDownload();
    const CDownload::ECheapLook found
        = looked && !missing && operation ? operation->cheapLookFound() : CDownload::eNoLook;
    if (found == CDownload::eOtherCopy && !superseded) {
        lookFoundOtherCopy(download);
        return false;
    }
    if (looked || superseded
        || damaged.noteDamaged(damagedKey, nowMs, pause, &copies) == CDamagedObjectTries::eGiveUp) {
        giveUpDamagedDownload(download, copies, superseded, missing, found == CDownload::eSameCopy);
        return false;
    }
    if (int held = 0; m_SpellLog.admit(QStringLiteral("damaged:%1").arg(spaceID), &held))
        QV_LOG_WARNING << "the depot gave a damaged copy of blob" << globalID << "(" << why
                       << "), fetched again after" << pause << "ms:" << copies << "of" << damaged.maxFetches()
                       << THeldBack {held};
    // The depot answers: its tries are not spent, its other transfers go on, and the copy is
    // fetched again once its wait is over (never at once, never at a fixed rate).
    m_Retry.noteSuccess(id);
    download.setFailed(false);
    download.setRetrys(
        download.getRetrys() < 0 ? CTransferRetryPolicy::cMaxRetrys : qMax(download.getRetrys(), 1));
    emit doTransferMessage(
        eMsgBlobTooSmall, globalID, spaceID, quint32(copies), quint32(damaged.maxFetches()));
    const qint64 wait = damaged.waitBeforeFetch(damagedKey, nowMs);
    if (wait > 0 && (m_RetryTimerID == 0 || m_RetryTimerMs > wait))
        startRetryTimer(wait, false);
    return true;
}

void CTransferManager::giveUpDamagedDownload(
    CTransferCommandDownloadBlob &download, int copies, bool superseded, bool missing, bool unchanged)
{
    const quint32 spaceID = download.getSpaceID();
    const QString globalID = download.getGlobalID();
    const QByteArray versionID = globalID.toLatin1();
    const quint64 id = download.getCommandID();
    download.setRetrys(0);
    m_Retry.noteSuccess(id);
    CDBSpaceModelAPI *db = dataBase();
    // Flagged first: whatever asks for the blob later finds it given up. Its row keeps it for the
    // slow looks, across a restart, also before its version is recorded.
    CDBVersionEntry version;
    const bool known = db->getVersionEntryByGlobalID(spaceID, versionID, version);
    CDBAPI::SLedgerRow row;
    const bool lookedBefore = db->ledgerGet(spaceID, ELedgerKind::eGivenUpBlob, versionID, row);
    const bool toldBefore = lookedBefore || (known && version.isCorrupted());
    const char *what = missing ? "is not on the depot" : "came damaged from the depot";
    // What names the depot's copy that was refused: the next look asks for no more than it when
    // the depot still holds it. A copy the look found again stays; none for a blob missing.
    const CDownload *operation = download.getDownload();
    if (!unchanged)
        row.copy = !missing && operation ? ledgerCopy(operation->answeredCopy()) : CDBAPI::SLedgerCopy();
    const QString key = DamagedBlobs::key(spaceID, globalID);
    if (superseded) {
        QV_LOG_WARNING << "damaged blob" << globalID << "of" << download.getFileName()
                       << "is not fetched again: a newer version of the file is there";
        db->ledgerRemove(spaceID, ELedgerKind::eGivenUpBlob, versionID);
    } else {
        const qint64 now = m_LedgerClock();
        row.spaceID = spaceID;
        row.kind = ELedgerKind::eGivenUpBlob;
        row.key = versionID;
        row.looks = lookedBefore ? qMin(row.looks + 1, cMaxLooks) : 0;
        const CLedgerSchedule schedule = givenUpSchedule();
        const qint64 pause = schedule.pauseAfter(row.looks);
        row.nextLookMs = schedule.nextLookAt(row.looks, now);
        row.cause = missing ? CDBAPI::cGivenUpMissing : CDBAPI::cGivenUpDamaged;
        row.name = download.getFileName();
        row.size = download.getSize();
        db->ledgerPut(row, now);
        if (unchanged) {
            // Nothing was fetched: told once a run, the looks that follow quietly.
            if (m_UnchangedTold.size() >= DamagedBlobs::cMaxEntries)
                m_UnchangedTold.clear();
            const bool first = !m_UnchangedTold.contains(key);
            m_UnchangedTold.insert(key);
            QV_LOG(first ? QtWarningMsg : QtInfoMsg)
                << "blob" << globalID << "of" << download.getFileName()
                << "is still the copy the depot gave damaged, not fetched again: looked at again in"
                << pause / 1000 << "s";
        } else if (lookedBefore)
            QV_LOG_WARNING << "blob" << globalID << "of" << download.getFileName() << what
                           << "still: looked at again in" << pause / 1000 << "s";
        else
            QV_LOG_WARNING << "blob" << globalID << "of" << download.getFileName() << what << copies
                           << "times: given up, its version is flagged corrupted, looked at again in"
                           << pause / 1000 << "s";
    }
    if (known && !version.isCorrupted())
        db->setCorrupted(spaceID, versionID);
    db->deleteTransferLoadEntry(spaceID, versionID);
    DamagedBlobs::shared().forget(key);
    emit doTransferMessage(eMsgRemoveTransfer, globalID, 0, 0, 0);
    // Told once, in the history (and from there in the window), before the count moves on.
    QString globalSpaceID;
    if (!superseded && !toldBefore
        && CExternalSpaceController::instance()->getGlobalIDForSpace(spaceID, globalSpaceID))
        tellBlob(download, globalSpaceID, missing ? CHistoryText::cNotOnServer : CHistoryText::cCorrupted);
    emit doNewTransferCount(2, false, id);
}

void CTransferManager::lookFoundOtherCopy(CTransferCommandDownloadBlob &download)
{
    const quint32 spaceID = download.getSpaceID();
    const QString globalID = download.getGlobalID();
    const QByteArray versionID = globalID.toLatin1();
    download.setRetrys(0);
    m_Retry.noteSuccess(download.getCommandID());
    // Not counted as a look: the depot holds something else now, which the next look of the job
    // manager fetches whole, within the bytes its looks may fetch. Nothing new is told.
    CDBAPI::SLedgerRow row;
    CDBSpaceModelAPI *db = dataBase();
    if (db->ledgerGet(spaceID, ELedgerKind::eGivenUpBlob, versionID, row)) {
        row.copy = CDBAPI::SLedgerCopy();
        row.cause = CDBAPI::cGivenUpOtherCopy;
        row.nextLookMs = m_LedgerClock();
        db->ledgerPut(row, row.nextLookMs);
    }
    QV_LOG(QtInfoMsg) << "blob" << globalID << "of" << download.getFileName()
                      << "given up before: the depot holds another copy now, fetched whole at the next look";
    db->deleteTransferLoadEntry(spaceID, versionID);
    DamagedBlobs::shared().forget(DamagedBlobs::key(spaceID, globalID));
    emit doTransferMessage(eMsgRemoveTransfer, globalID, 0, 0, 0);
    emit doNewTransferCount(2, false, download.getCommandID());
}

CLedgerSchedule CTransferManager::givenUpSchedule()
{
    const CIniFileSettings *settings = CIniFileSettings::instance();
    return settings ? settings->ledgerSchedule(ELedgerKind::eGivenUpBlob)
                    : CLedgerSchedule(ELedgerKind::eGivenUpBlob);
}

void CTransferManager::tellBlob(CTransferCommandDownloadBlob &download, const QString &globalSpaceID,
    const CHistoryText::SMessage &message)
{
    const quint32 spaceID = download.getSpaceID();
    const QString globalID = download.getGlobalID();
    std::unique_ptr<CEventBlobError, IGuardedEmit::Releaser> event(new CEventBlobError());
    auto *info = new CEventFileInfo();
    info->setFileName(download.getFileName());
    event->setFileInfo(info);
    event->setGlobalSpaceID(globalSpaceID);
    event->setGlobalID(globalID);
    event->setSpaceID(spaceID);
    event->setErrorMessage(CHistoryText::source(message));
    CGuardedHandOver::emitCopy(
        this, &CTransferManager::doNewEventForHistory, static_cast<AEvent *>(event.get()));
}

bool CTransferManager::handleDownloadFailure(
    CTransferCommandDownloadBlob &download, AProtocol::TInternalErrorType error)
{
    const quint32 spaceID = download.getSpaceID();
    const QString globalID = download.getGlobalID();
    const quint64 id = download.getCommandID();
    const quint32 maxRetrys = CTransferRetryPolicy::cMaxRetrys;
    auto retryCount
        = [&download, maxRetrys] { return quint32(qMax(0, int(maxRetrys) - download.getRetrys())); };

    switch (error) {
    case AProtocol::eSpaceDeleted:
        download.setRetrys(0);
        QV_LOG_DEBUG << "Loesche Transfer...";
        dataBase()->deleteTransferLoadEntry(spaceID, globalID.toUtf8());
        emit doTransferMessage(eMsgSpaceDeleted, globalID, spaceID, 0, 0);
        emit doNewTransferCount(2, false, id);
        return false;
    case AProtocol::eServerPanic:
        download.setRetrys(0);
        emit doTransferMessage(eMsgServerLoadTooHigh, globalID, spaceID, maxRetrys, maxRetrys);
        handleErrorAndInformOtherTransfer(false, spaceID, eMsgServerLoadTooHigh, true, globalID);
        return true;
    case AProtocol::eRedirectedToUnknownWebsite:
        // Shown like a log transfer: a metadata row under the transfer id.
        emit doNewBlobInProgress(quint32(id), quint32(id), QString::number(id), tr("Meta-Daten"), 0, 2);
        emit doTransferMessage(
            eMsgRedirectedToUnknownWebsite, QString::number(id), quint32(id), retryCount(), maxRetrys);
        handleErrorAndInformOtherTransfer(false, spaceID, eMsgRedirectedToUnknownWebsite, true, globalID);
        return true;
    case AProtocol::eNotFound:
        return handleDownloadNotFound(download);
    case AProtocol::eDamagedObject:
        if (!download.isMessage())
            return handleDamagedDownload(download, "the depot's object is not the one recorded");
        break;
    default:
        break;
    }

    // A download that could not write for want of room is the local disk's state, not the depot's:
    // it is tried again once there is room for what it still has to write (or after its
    // back-off, whichever comes first), its tries are not used up, the space's other transfers
    // are not stopped, and the person is told once.
    if (error == AProtocol::eWritingDestination) {
        const QString folder = CArchiveManager::getLocalTempArchiveFolder(true, false);
        const qint64 needed = downloadStillNeeds(download);
        if (CDiskFull::lacksRoomFor(folder, needed)) {
            CDiskFull::instance()->report(CDiskFull::eDownload, folder, needed);
            // Not marked failed: the scheduler starts it again once there is room (or its
            // back-off has passed).
            download.setFailed(false);
            download.setRetrys(qMax(download.getRetrys(), 1));
            m_Retry.waitForRoom(id);
            m_RoomWatch.watch();
            emit doTransferMessage(eMsgUnableToWrite, globalID, spaceID, retryCount(), maxRetrys);
            return true;
        }
    }

    const SDownloadFailureRule &rule = downloadFailureRule(error);
    if (rule.stopRetrys)
        download.setRetrys(0);
    const quint32 messageSpace = rule.spaceInMessage ? spaceID : 0;
    if (rule.stopRetrys)
        emit doTransferMessage(rule.message, globalID, messageSpace, 0, 0);
    else
        emit doTransferMessage(rule.message, globalID, messageSpace, retryCount(), maxRetrys);
    handleErrorAndInformOtherTransfer(false, spaceID, rule.message, rule.add, globalID);
    return true;
}

qint64 CTransferManager::downloadStillNeeds(const CTransferCommandDownloadBlob &download) const
{
    if (download.getSize() <= 0)
        return 1;
    // What an earlier try kept is resumed, not written again.
    const CDownload *operation = download.getDownload();
    QString part = operation ? operation->temporaryPath() : QString();
    if (part.isEmpty())
        part = CDownload::temporaryPathFor(
            CArchiveManager::getLocalTempArchiveFolder(true, true) + download.getGlobalID());
    const QFileInfo kept(part);
    const qint64 keptBytes = kept.isFile() ? kept.size() : 0;
    return qMax<qint64>(1, download.getSize() - keptBytes);
}

void CTransferManager::onRoomForDownloads()
{
    QMutexLocker locker(&m_Mutex);
    const int waited = m_Retry.roomIsThere();
    if (waited == 0)
        return;
    QV_LOG(QtInfoMsg) << "room on the disk again:" << waited << "download(s) that met the full disk go on";
    start();
}

bool CTransferManager::handleDownloadNotFound(CTransferCommandDownloadBlob &download)
{
    // A blob the depot does not have may be on its way there (or back from a restore): like a
    // damaged one, fetched a few times, given up and told once, then looked at again slowly.
    if (!download.isMessage())
        return handleDamagedDownload(download, "the depot does not have it", true);
    if (!download.isLastTry()) {
        // The entry may sit in the log page the server still writes.
        download.setLastTry(true);
        download.changeToLastLog();
        return true;
    }
    const quint32 spaceID = download.getSpaceID();
    const QString globalID = download.getGlobalID();
    dataBase()->deleteTransferLoadEntry(spaceID, globalID.toUtf8());
    emit doTransferMessage(eMsgTransferDone, globalID, spaceID, 0, 0);
    emit doNewTransferCount(2, false, download.getCommandID());
    // Given up here: started again before the job queue drops it, it would fetch a message whose
    // row is gone.
    return false;
}
