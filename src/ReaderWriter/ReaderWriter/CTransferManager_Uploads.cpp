#include "ReaderWriter/ReaderWriter/CTransferManager.h"

#include "CJobContainer.h"
#include "EventsAndMessages/CEventBlobError.h"
#include "EventsAndMessages/CEventDownloadFinished.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "ReaderWriter/HostServerCom/CPutLog.h"
#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "ReaderWriter/TransferCommands/CTransferCommandSendMessages.h"
#include "ReaderWriter/TransferCommands/CTransferCommandUploadBlob.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CHistoryText.h"
#include "fsapi/CFSOperations.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <unistd.h>

namespace {

const char *const cUploadUnknown = "Unkown exception.";

// How the last two arguments of an upload's transfer message are filled.
enum EUploadMessageForm
{
    eUploadAttemptsForm, // 10 minus the counter, of 10
    eUploadCounterForm, // the counter, of 10
    eUploadZeroForm, // 0, 0
    eUploadFullForm // 10, of 10
};

// What a classified upload failure does to its space.
enum EUploadSpaceError
{
    eUploadNoSpaceError,
    eUploadSpaceErrorOwn, // the job keeps trying on its own, the space's others wait
    eUploadSpaceErrorAll // the job waits with the others
};

struct SUploadFailureRule
{
    AProtocol::TInternalErrorType error;
    bool counterToZero;
    CTransferManager::TTransferMessage message;
    EUploadMessageForm form;
    EUploadSpaceError spaceError;
};

// The handling of each classified upload failure; an error not listed is handled as
// eUnknownError.
const SUploadFailureRule cUploadFailureRules[] = {
    {AProtocol::eForbidden, false, CTransferManager::eMsgForbidden, eUploadAttemptsForm,
        eUploadSpaceErrorOwn},
    {AProtocol::eExpectationFailed, false, CTransferManager::eMsgUploadError, eUploadAttemptsForm,
        eUploadNoSpaceError},
    {AProtocol::eDisabledForMaintenance, true, CTransferManager::eMsgDisabledForMaintenance, eUploadZeroForm,
        eUploadSpaceErrorOwn},
    {AProtocol::eDisabledByOwner, true, CTransferManager::eMsgDisabledByOwner, eUploadZeroForm,
        eUploadSpaceErrorAll},
    {AProtocol::eSpaceDeleted, true, CTransferManager::eMsgSpaceDeleted, eUploadZeroForm,
        eUploadSpaceErrorAll},
    {AProtocol::ePhysicalDiskLimitReached, true, CTransferManager::eMsgPhysicalDiskLimitReached,
        eUploadZeroForm, eUploadSpaceErrorAll},
    {AProtocol::eRepositoryDiskLimitReached, true, CTransferManager::eMsgDepotLimitReached, eUploadZeroForm,
        eUploadSpaceErrorAll},
    {AProtocol::eRepositoryTrafficLimitReached, true, CTransferManager::eMsgTrafficLimitReached,
        eUploadZeroForm, eUploadSpaceErrorAll},
    {AProtocol::eSpaceReadOnly, true, CTransferManager::eMsgSpaceReadOnly, eUploadZeroForm,
        eUploadSpaceErrorAll},
    {AProtocol::eDisabledByProvider, true, CTransferManager::eMsgDisabledByProvider, eUploadZeroForm,
        eUploadSpaceErrorAll},
    {AProtocol::eDisabledToRestore, true, CTransferManager::eMsgDisabledToRestore, eUploadZeroForm,
        eUploadSpaceErrorAll},
    {AProtocol::eReadingSource, true, CTransferManager::eMsgUnableToRead, eUploadZeroForm,
        eUploadSpaceErrorAll},
    {AProtocol::eAuthenticationFailed, true, CTransferManager::eMsgAuthenticationFailed, eUploadZeroForm,
        eUploadSpaceErrorAll},
    {AProtocol::eFatalServerError, true, CTransferManager::eMsgFatalServerError, eUploadZeroForm,
        eUploadSpaceErrorAll},
    {AProtocol::eInternalServerError, false, CTransferManager::eMsgInternalServerError, eUploadAttemptsForm,
        eUploadSpaceErrorOwn},
    {AProtocol::eBadRequest, false, CTransferManager::eMsgServerIncompatible, eUploadAttemptsForm,
        eUploadSpaceErrorOwn},
    {AProtocol::eMethodNotAllowed, false, CTransferManager::eMsgServerIncompatible, eUploadAttemptsForm,
        eUploadSpaceErrorOwn},
    {AProtocol::eBadGateway, false, CTransferManager::eMsgServerIncompatible, eUploadAttemptsForm,
        eUploadSpaceErrorOwn},
    {AProtocol::eProxyNotReachable, false, CTransferManager::eMsgProxyNotReachable, eUploadAttemptsForm,
        eUploadSpaceErrorOwn},
    {AProtocol::eHostNotReachable, false, CTransferManager::eMsgHostNotReachable, eUploadAttemptsForm,
        eUploadSpaceErrorOwn},
    // The network's own page in the depot's place: away, as a depot that cannot be reached.
    {AProtocol::eRedirectedToUnknownWebsite, false, CTransferManager::eMsgRedirectedToUnknownWebsite,
        eUploadAttemptsForm, eUploadSpaceErrorOwn},
    {AProtocol::eWebDAVRedirect, false, CTransferManager::eMsgWebDAVRedirect, eUploadAttemptsForm,
        eUploadSpaceErrorOwn},
    {AProtocol::eServerPanic, true, CTransferManager::eMsgServerLoadTooHigh, eUploadFullForm,
        eUploadSpaceErrorOwn},
    {AProtocol::eS3AccessFailed, false, CTransferManager::eMsgS3AccessFailed, eUploadAttemptsForm,
        eUploadNoSpaceError},
};

const SUploadFailureRule cUploadUnknownRule = {AProtocol::eUnknownError, false,
    CTransferManager::eMsgUnknownNetworkError, eUploadAttemptsForm, eUploadSpaceErrorOwn};

const SUploadFailureRule &uploadFailureRule(AProtocol::TInternalErrorType error)
{
    for (const SUploadFailureRule &rule : cUploadFailureRules) {
        if (rule.error == error)
            return rule;
    }
    return cUploadUnknownRule;
}

} // namespace

void CTransferManager::clearUploadSpaceError(quint32 spaceID)
{
    if (m_SpacesWithError.contains(spaceID)) {
        setSpaceHasNoError(spaceID);
        CJobContainer::instance()->setSpaceHasErrorBySpaceID(spaceID, false, QList<QString>());
        resetGUITransfersWithErrorBySpaceID(spaceID);
    }
    m_FailedUploads.remove(spaceID);
}

void CTransferManager::onUploadFinished(quint64 id)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG << "Upload finished " << id;
    if (!endAttempt(id, 1))
        return;
    QSharedPointer<ATransferCommand> command = CJobContainer::instance()->getUploadByID(id);
    if (!command) {
        // Taken from the queue while it ran (its space went, the queue was rebuilt).
        QV_LOG_WARNING << "Could not find Command!";
    } else {
        retryPolicy().noteSuccess(id);
        m_UploadRestartsFromStart.remove(id);
        qvExceptionGuard(__FUNCTION__, "onUploadFinished failed.", cUploadUnknown,
            [&] { clearUploadSpaceError(command->getSpaceID()); });
        switch (command->getCommandType()) {
        case 0:
            completeBlobUpload(command);
            break;
        case 3:
            completeMessageUpload(command);
            break;
        case 4:
            completeBlobPart(command);
            break;
        default:
            QV_LOG_CRITICAL << "Unsupported Command-Type for Upload-Finished: " << command->getCommandType();
            break;
        }
    }
    command.reset();
    CSlotManager::instance()->releaseSlot(id);
    start();
}

void CTransferManager::completeBlobUpload(const QSharedPointer<ATransferCommand> &command)
{
    const quint32 spaceID = command->getSpaceID();
    const QString globalID = command->getGlobalID();
    // The blob is on the depot: whatever step below fails, the job leaves the queue at the end,
    // so that it neither runs again nor holds back the packages queued after it in its space.
    qvExceptionGuard(__FUNCTION__, "onUploadFinished failed.", cUploadUnknown, [&] {
        QString globalSpaceID;
        if (!CExternalSpaceController::instance()->getGlobalIDForSpace(spaceID, globalSpaceID))
            globalSpaceID = command->getGlobalSpaceID();
        if (globalSpaceID.isEmpty()) {
            // Only the history misses this upload: its space went meanwhile.
            QV_LOG_WARNING << "Could not get GlobalID " << spaceID;
            return;
        }
        auto *event = new CEventUploadFinished;
        event->setGlobalSpaceID(globalSpaceID);
        event->setGlobalID(globalID);
        event->setSpaceID(spaceID);
        // The guarded links of the signal count their own shares: counting them as receivers
        // here left every copy held for good.
        CGuardedHandOver::emitCopy(
            this, &CTransferManager::doNewEventForHistory, static_cast<AEvent *>(event));
        IGuardedEmit::deleteEvent(event);
    });
    emit doRemoveTransferEntry(globalID);
    qvExceptionGuard(__FUNCTION__, "onUploadFinished failed.", cUploadUnknown,
        [&] { dataBase()->deleteTransferOut(spaceID, uint(command->getTransferID())); });
    // A blob that took its part's name: the part's row has served.
    const auto *blob = dynamic_cast<const CTransferCommandUploadBlob *>(command.data());
    if (blob && blob->getPartRowID() != 0)
        qvExceptionGuard(__FUNCTION__, "onUploadFinished failed.", cUploadUnknown,
            [&] { dataBase()->deleteTransferOut(spaceID, blob->getPartRowID()); });
    else if (blob && !command->m_IsPublic)
        giveUpPartsOfWholeBlob(*command);
    if (command->m_IsPublic)
        QFile(command->getSourceFilePathAndName()).remove();
    // The job leaves the queue now, its row gone: the package queued behind it in its space goes
    // at the scheduling pass that follows, not only once the job manager has handled the count
    // below (a round trip through two other threads), which finds the job gone.
    CJobContainer::instance()->getAndRemoveUploadByID(command->getCommandID());
    emit doNewTransferCount(1, false, command->getCommandID());
}

namespace {

// A copy of the package just stored (a second name of the file, "<id>M_sent" in the space's
// transfer-in folder), and in `keep` its row of own log entries (`slot`: its WebDAV slot, -1 when not
// known), which the caller writes: the log poller reads the entry back and writes the package again
// if the depot lost it. The copy's path; empty when nothing is kept.
QString keepSentCopy(const QString &globalID, const QString &package, const QString &inFolder, qint64 slot,
    CDBAPI::SOwnLogKeep &keep)
{
    // Off: nothing is kept, nothing is looked at again.
    if (!CIniFileSettings::instance()->resendLostMessages())
        return QString();
    const QString kept = inFolder + globalID + QStringLiteral("M_sent");
    bool made = false;
    qvExceptionGuard(__FUNCTION__, "keeping the sent package failed.", cUploadUnknown, [&] {
        if (!QDir().mkpath(inFolder))
            return;
        QFile::remove(kept);
        // A second name of the same file costs no room; a copy where the folders lie apart.
        made = ::link(QFile::encodeName(package).constData(), QFile::encodeName(kept).constData()) == 0
            || QFile::copy(package, kept);
    });
    if (!made) {
        QV_LOG_WARNING << "The sent package" << globalID << "could not be kept: a depot that loses it"
                       << "does not get it again";
        return QString();
    }
    // Looked at again on the ledger's schedule, from now on.
    keep.globalID = globalID.toLatin1();
    keep.writtenAt = slot >= 0 ? QByteArray::number(slot) : QByteArray();
    keep.size = QFileInfo(kept).size();
    keep.sinceMs = CLedgerSchedule::wallNowMs();
    keep.nextLookMs
        = CIniFileSettings::instance()->ledgerSchedule(ELedgerKind::eOwnLogEntry).nextLookAt(0, keep.sinceMs);
    return kept;
}

} // namespace

void CTransferManager::completeMessageUpload(const QSharedPointer<ATransferCommand> &command)
{
    const quint32 spaceID = command->getSpaceID();
    const QString globalID = command->getGlobalID();
    auto *messages = dynamic_cast<CTransferCommandSendMessages *>(command.data());
    emit doTransferMessage(eMsgTransferDone, globalID, spaceID, 0, 0);
    // A package written again because the depot lost it was finished the first time (its history
    // entries made): its row simply goes now.
    // A package the builder made in this run goes for the first time; one rebuilt from its row may
    // be one written again, which its row tells.
    bool resent = messages && messages->isSentAgain();
    if (!resent && command->isPossibleResend() && CIniFileSettings::instance()->resendLostMessages()) {
        unsigned int resends = 0;
        qvExceptionGuard(__FUNCTION__, "reading the package's own log entry failed.", cUploadUnknown,
            [&] { dataBase()->ownLogEntryResends(spaceID, globalID.toLatin1(), resends); });
        resent = resends > 0;
    }
    const QString outFolder = QV2GlobalData()->getLocalTransferOutFolder(spaceID, true);
    const QString inFolder = QV2GlobalData()->getLocalTransferInFolder(spaceID, true);
    const QString package = outFolder + globalID;
    // Kept until this device has read the entry back sound: a depot that loses it gets it again.
    const CPutLog *putLog = messages && !messages->CTransferCommandSendMessages::isEmptyMessage()
        ? messages->getTransfer()
        : nullptr;
    CDBAPI::SOwnLogKeep keep;
    const QString kept
        = keepSentCopy(globalID, package, inFolder, putLog ? putLog->storedLogPosition() : -1, keep);
    // The package is in the space's log: every step below may fail on its own, the hand-over to
    // the download listener and the job's end always follow.
    bool keptRow = false;
    bool stored = resent;
    if (resent) {
        qvExceptionGuard(__FUNCTION__, "onUploadFinished failed.", cUploadUnknown, [&] {
            if (!dataBase()->deleteTransferOut(spaceID, unsigned(command->getTransferID())))
                QV_LOG_WARNING << "The row of package" << globalID << "written again was gone already";
        });
    } else {
        // One commit for both rows; should it fail, each is written on its own as a single write
        // (repeated by the connection when its answer is lost). Both are writes by key with the same
        // values, so one whose commit went through unseen is only written again.
        qvExceptionGuard(__FUNCTION__, "marking the package stored failed.", cUploadUnknown, [&] {
            stored = dataBase()->markPackageStored(
                command->getTransferID(), spaceID, kept.isEmpty() ? nullptr : &keep);
        });
        keptRow = stored && !kept.isEmpty();
    }
    if (!stored)
        qvExceptionGuard(__FUNCTION__, "onUploadFinished failed.", cUploadUnknown, [&] {
            if (!dataBase()->updateTransferOutState(777, command->getTransferID()))
                QV_LOG_CRITICAL << "Could not updateTransferOutState!";
        });
    if (!kept.isEmpty() && !keptRow)
        qvExceptionGuard(__FUNCTION__, "keeping the sent package failed.", cUploadUnknown, [&] {
            keptRow = dataBase()->keepOwnLogEntry(
                spaceID, keep.globalID, keep.writtenAt, keep.size, keep.sinceMs, keep.nextLookMs);
        });
    if (!kept.isEmpty() && !keptRow)
        QFile::remove(kept);
    const auto removePackage = [&package]() {
        QV_LOG_DEBUG << "Deleting: " << package;
        if (!QFile::remove(package))
            QV_LOG_WARNING << "Could not delete " << package;
    };
    // The depot's kind is the space URL's: the operation that uploaded may be gone already.
    const bool dav = command->getSpaceURL().getType() == CTransferUrl2::eDAV;
    if (!dav) {
        CFSOperations fsOperations;
        CFSOperations *fs = &fsOperations;
        if (fs->fileExists(package)) {
            const bool moved = qvExceptionGuard(__FUNCTION__, "moveFile failed.", cUploadUnknown, [&] {
                if (!fs->directoryExists(inFolder))
                    fs->createDirectory(inFolder, QDateTime(), QDateTime(), QDateTime(),
                        IFSOperations::eFSAttributeNone, false);
                fs->moveFile(package, inFolder + globalID + QStringLiteral("M_uploaded"), false, false);
            });
            if (!moved)
                removePackage();
        } else {
            QV_LOG_WARNING << "Could not move to transferin: " << package;
        }
    } else {
        removePackage();
    }
    if (!resent)
        emit newMessageFileUploaded(quint32(command->getTransferID()), spaceID, globalID);
    emit doSyncSpaceNow(spaceID);
    const quint32 eventCount = messages ? messages->getEventCount() : 0;
    QV_LOG_DEBUG << eventCount;
    emit doEventOutFinished(eventCount);
    emit doNewTransferCount(4, false, command->getCommandID());
}

void CTransferManager::onUploadFailed(quint64 id)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG << "Upload failed " << id;
    if (!endAttempt(id))
        return;
    if (QSharedPointer<ATransferCommand> command = CJobContainer::instance()->getUploadByID(id)) {
        command->setFailed(true);
        command->setInTransfer(false);
        // The policy counts the failure (a fresh counter starts at its maximum) and holds the
        // job back for its wait.
        retryPolicy().noteFailure(*command, CNetworkState::monotonicNowMs());
        if (command->getRetrys() == 0) {
            qvExceptionGuard(__FUNCTION__, "updateTransferOutState failed.", cUploadUnknown,
                [&] { dataBase()->updateTransferOutState(43, command->getTransferID()); });
        }
        emit doTransferMessage(eMsgUnknownNetworkError, command->getGlobalID(), 0,
            quint32(command->getRetrys()), CTransferRetryPolicy::cMaxRetrys);
        forgetSpentLogOperation(*command);
    }
    CSlotManager::instance()->releaseSlot(id);
    start();
}

void CTransferManager::onUploadFailedInternal(quint64 id, AProtocol::TInternalErrorType error)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG << "onUploadFailedInternal " << id << int(error);
    if (!endAttempt(id, CDepotFailure::depotAnswerOf(error), CDepotFailure::fromInternalError(error)))
        return;
    if (QSharedPointer<ATransferCommand> command = CJobContainer::instance()->getUploadByID(id)) {
        qvExceptionGuard(__FUNCTION__, "onUploadFailedInternal failed.", cUploadUnknown,
            [&] { handleUploadFailure(command, error); });
        forgetSpentLogOperation(*command);
    }
    CSlotManager::instance()->releaseSlot(id);
    start();
}

void CTransferManager::sendUploadFailureMessage(
    const QSharedPointer<ATransferCommand> &command, TTransferMessage message, int form)
{
    const int max = CTransferRetryPolicy::cMaxRetrys;
    const int counter = qMax(0, int(command->getRetrys()));
    quint32 count = 0;
    quint32 of = 0;
    switch (form) {
    case eUploadAttemptsForm:
        count = quint32(qMax(0, max - counter));
        of = quint32(max);
        break;
    case eUploadCounterForm:
        count = quint32(counter);
        of = quint32(max);
        break;
    case eUploadFullForm:
        count = quint32(max);
        of = quint32(max);
        break;
    default:
        break;
    }
    emit doTransferMessage(message, command->getGlobalID(), command->getSpaceID(), count, of);
}

void CTransferManager::handleUploadFailure(
    const QSharedPointer<ATransferCommand> &command, AProtocol::TInternalErrorType error)
{
    command->setInTransfer(false);
    command->setFailed(true);
    const qint64 now = CNetworkState::monotonicNowMs();
    const SUploadFailureRule &rule = uploadFailureRule(error);
    const quint32 spaceID = command->getSpaceID();
    const QString globalID = command->getGlobalID();
    const int kind = command->getCommandType() == 3 ? 4 : 1;

    if (error == AProtocol::eFatalServerError && command->getCommandType() == 0
        && command->m_TransferSize == 0 && dynamic_cast<CTransferCommandUploadBlob *>(command.data())) {
        // The server refuses an empty blob for good: the job is dropped.
        QV_LOG_WARNING << "SpaceID:" << spaceID;
        QV_LOG_WARNING << "GlobalID:" << globalID;
        QV_LOG_WARNING << "TransferID:" << command->getTransferID();
        QV_LOG_WARNING << "received fatal server error for 0-byte external blob upload !!!!!";
        QV_LOG_WARNING << "removing transfer entry ...";
        emit doRemoveTransferEntry(globalID);
        dataBase()->deleteTransferOut(spaceID, uint(command->getTransferID()));
        if (command->m_IsPublic)
            QFile(command->getSourceFilePathAndName()).remove();
        retryPolicy().noteSuccess(command->getCommandID());
        m_UploadRestartsFromStart.remove(command->getCommandID());
        emit doNewTransferCount(1, false, command->getCommandID());
        return;
    }

    if (command->getRetrys() < 0)
        command->setRetrys(CTransferRetryPolicy::cMaxRetrys);

    if (error == AProtocol::eSpaceDeleted) {
        QV_LOG_DEBUG << "Loesche Transfer...";
        dataBase()->deleteTransferOut(spaceID, uint(command->getTransferID()));
        command->setRetrys(0);
        sendUploadFailureMessage(command, rule.message, rule.form);
        m_UploadRestartsFromStart.remove(command->getCommandID());
        emit doNewTransferCount(qint16(kind), false, command->getCommandID());
        handleErrorAndInformOtherTransfer(true, spaceID, rule.message, false, globalID);
        return;
    }

    if (rule.counterToZero) {
        command->setRetrys(0);
    } else if (error == AProtocol::eExpectationFailed) {
        if (mayRestartUploadFromStart(command->getCommandID())) {
            // The depot's copy is wrong as a whole: the next try starts from byte 0.
            dataBase()->updateTransferOutPosition(0, command->getTransferID());
            command->setSeekPos(0);
            command->reset();
            retryPolicy().noteFailure(*command, now);
        } else {
            // Again after a whole new upload: sending the file once more would only repeat it.
            // The job waits for the queue's reset of failed transfers.
            command->setRetrys(0);
        }
    } else {
        retryPolicy().noteFailure(*command, now);
    }
    sendUploadFailureMessage(command, rule.message, rule.form);
    if (rule.spaceError != eUploadNoSpaceError) {
        handleErrorAndInformOtherTransfer(
            true, spaceID, rule.message, rule.spaceError == eUploadSpaceErrorOwn, globalID);
    }

    if (error == AProtocol::eFatalServerError && command->getCommandType() == 0)
        sendBlobError(command);
}

void CTransferManager::sendBlobError(const QSharedPointer<ATransferCommand> &command)
{
    const quint32 spaceID = command->getSpaceID();
    unsigned int fileID = 0;
    unsigned int versionID = 0;
    QByteArray fileGlobalID;
    QString path;
    QString name;
    bool found = dataBase()->getIDsByGlobalVersionID(
        spaceID, command->getGlobalID().toLatin1(), fileID, versionID, fileGlobalID);
    if (found) {
        QByteArray creatorID;
        QDateTime created;
        unsigned int currentVersionID = 0;
        unsigned int currentVersionInFSID = 0;
        found = dataBase()->getFileEntryInfoByID(spaceID, fileID, path, name, creatorID, created,
            fileGlobalID, currentVersionID, currentVersionInFSID, false);
    }
    if (!found) {
        // The file or its version went meanwhile (deleted here or by another member).
        QV_LOG_WARNING << "Failed to send Blob Error.";
        return;
    }
    auto *event = new CEventBlobError;
    auto *info = new CEventFileInfo;
    info->setFileName(name);
    info->setFilePath(path);
    event->setFileInfo(info);
    event->setGlobalID(command->getGlobalID());
    event->setSpaceID(spaceID);
    event->setErrorMessage(CHistoryText::source(CHistoryText::cFatalUpload));
    CGuardedHandOver::emitCopy(this, &CTransferManager::doNewEventForHistory, static_cast<AEvent *>(event));
    IGuardedEmit::deleteEvent(event);
}

bool CTransferManager::mayRestartUploadFromStart(quint64 commandID)
{
    int &restarts = m_UploadRestartsFromStart[commandID];
    if (restarts >= cMaxUploadRestartsFromStart)
        return false;
    ++restarts;
    return true;
}

void CTransferManager::forgetSpentLogOperation(ATransferCommand &command)
{
    // A log append serves one run: the next try of a package needs an operation of its own,
    // or it is refused at once and spends its tries for nothing.
    if (command.getCommandType() == 3 && !command.isInTransfer())
        dropPreparedOperation(command);
    // A part's completion that failed is decided anew: the part may be gone (the blob goes whole).
    auto *blob = dynamic_cast<CTransferCommandUploadBlob *>(&command);
    if (blob && blob->getPartCompletion() && !command.isInTransfer()) {
        blob->setPartCompletion(nullptr);
        blob->setPartRowID(0);
    }
}
