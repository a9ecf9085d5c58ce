// Hosting the server log poller: the transfer manager creates the poller and
// its thread, wires both ways, relays the poller's results to the transfer
// list and the user, and stops the pair.
#include "ReaderWriter/ReaderWriter/CTransferManager.h"

#include "CLogPoller.h"
#include "IniFile/CIniFileSettings.h"
#include "QV2Interfaces/CSwitchBoard.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QMutexLocker>

namespace {

// The log read's row in the transfer list, and the direction of downloads.
constexpr qint16 cTransferKindLogRead = 8;
constexpr quint32 cTransferListDownload = 2;

} // namespace

// Does nothing while the thread is running, so a second call leaves the working poller and its
// connections as they are. After the thread has ended, the call makes a new poller, wires it again
// and starts the same thread object once more.
void CTransferManager::initLogPoller()
{
    // A manager that is being stopped makes no new poller: a network change that arrives after the
    // stop ended the poller would otherwise start one that outlives the stop.
    if (getState() != eRunning) {
        QV_LOG_DEBUG << "stopping: no new log poller";
        return;
    }
    // The thread object outlives a stop: terminateLogPoller ends the thread but keeps the object,
    // and deleteLogPoller deletes it. A null pointer here therefore means a first start or a start
    // after deleteLogPoller.
    if (!m_LogPollerThread)
        m_LogPollerThread = new CLogPollerThread(this);
    if (m_LogPollerThread->isRunning())
        return;
    // A poller is still here when its thread ended without terminateLogPoller or deleteLogPoller
    // being called, since both reset the pointer. Deleting it also drops its Qt connections, so
    // the wiring below is not doubled for the old object.
    if (m_LogPollerImpl) {
        delete m_LogPollerImpl;
        m_LogPollerImpl = nullptr;
        QV_LOG_CRITICAL << "Impl already exists!";
    }
    CLogPollerOptions options;
    options.dataBaseName = m_DataBaseName;
    // A damaged package is read again from the depot before it is recorded, not given up later.
    options.packageCheck = &CLogPoller::readPackage;
    options.damagedTries = m_DamagedLogEntries;
    // One spell a depot, whether the reads or the transfers meet it away.
    options.depotSpells = m_Spells;
    // m_Spells is dereferenced here, so it must be set before the first poller is made. Taking
    // both probe times from it keeps them in line with the spells handed over just above.
    options.depotProbeFirstMs = m_Spells->firstMs();
    options.depotProbeMaxMs = m_Spells->maxMs();
    // The looks at passed entries and at this device's own on the ledger's schedules (a test's
    // setting shortens a first pause, never below a second).
    options.passedSchedule = CIniFileSettings::instance()->ledgerSchedule(ELedgerKind::ePassedLogEntry);
    options.ownLooks = CIniFileSettings::instance()->ledgerSchedule(ELedgerKind::eOwnLogEntry);
    options.ownCheckResend = CIniFileSettings::instance()->resendLostMessages();
    // The poller is given no parent, so the manager owns it through m_LogPollerImpl and has to
    // delete it itself.
    m_LogPollerImpl = new CLogPoller(options);
    CLogPoller *poller = m_LogPollerImpl;
    CLogPollerThread *thread = m_LogPollerThread;

    // A poller made again after its thread ended must not add a second
    // sync-now connection.
    disconnect(CSwitchBoard::instance(), &CSwitchBoard::doSyncNow, this, &CTransferManager::onSyncNow);
    // Sender and receiver of this connection both outlive the poller, so Qt does not remove it
    // when the poller is deleted. With two such connections, one doSyncNow would run onSyncNow
    // twice.
    const bool connect_result = bool(
        connect(CSwitchBoard::instance(), &CSwitchBoard::doSyncNow, this, &CTransferManager::onSyncNow));
    if (!connect_result)
        qvThrowAssert("connect_result", __FILE__, __LINE__);
    // A connection converts to false when Qt could not make it. The assertion carries the line
    // inside this lambda, whichever of the connections below failed.
    const auto check = [](bool connectionResult) {
        if (!connectionResult)
            qvThrowAssert("connectionResult", __FILE__, __LINE__);
    };
    check(bool(connect(thread, &CBasicThread::threadStarted, poller, &CLogPoller::onStartUp)));
    check(bool(connect(thread, &CBasicThread::threadFinished, this, &CTransferManager::onLogPollerEnded)));
    // In the ending thread itself, before it sweeps its deferred deletes.
    check(
        bool(connect(thread, &QThread::finished, poller, &CLogPoller::onThreadEnding, Qt::DirectConnection)));
    // terminateLogPoller does not emit doTermination itself, it just waits for the poller's state.
    // The signal has to be sent before that call, or the wait goes on until the thread stops for
    // another reason.
    check(bool(connect(this, &CTransferManager::doTermination, poller, &CLogPoller::onTermination)));
    check(bool(connect(this, &CTransferManager::doSyncSpaceNow, poller, &CLogPoller::onSyncSpaceNow)));
    check(
        bool(connect(this, &CTransferManager::doSyncStateChanged, poller, &CLogPoller::onSyncStateChanged)));
    check(bool(connect(
        this, &CTransferManager::doSpaceSyncStateChanged, poller, &CLogPoller::onSpaceSyncStateChanged)));
    check(bool(connect(
        this, &CTransferManager::doRemoveSpaceForPolling, poller, &CLogPoller::onRemoveSpaceForPolling)));
    // Results that change the transfer list go to the manager's own slots, which build the row id
    // and the message. Where a signal is connected straight to a signal of the manager, as in the
    // next line, it is passed on unchanged and without taking m_Mutex.
    check(bool(connect(poller, &CLogPoller::doLogFinished, this, &CTransferManager::onLogFinished)));
    check(bool(connect(poller, &CLogPoller::doDamagedMessage, this, &CTransferManager::doDamagedMessage)));
    check(bool(connect(
        poller, &CLogPoller::doDamagedMessageArrived, this, &CTransferManager::doDamagedMessageArrived)));
    check(
        bool(connect(poller, &CLogPoller::doOwnMessageResent, this, &CTransferManager::doOwnMessageResent)));
    check(bool(connect(poller, &CLogPoller::doResendPackage, this, &CTransferManager::doResendPackage)));
    check(bool(
        connect(poller, &CLogPoller::doLogCorrectRestoreID, this, &CTransferManager::onLogCorrectRestoreID)));
    check(bool(
        connect(poller, &CLogPoller::doLogFailedInternal, this, &CTransferManager::onLogFailedInternal)));
    check(bool(connect(poller, &CLogPoller::doLogTimeOut, this, &CTransferManager::onLogTimeOut)));
    check(bool(connect(poller, &CLogPoller::doLogProgress, this, &CTransferManager::onLogProgress)));
    check(bool(connect(poller, &CLogPoller::doProxyAuthenticationFailed, this,
        &CTransferManager::onProxyAuthenticationFailed)));
    check(bool(connect(this, &CTransferManager::doRestart, poller, &CLogPoller::onRestart)));
    check(bool(connect(poller, &CLogPoller::doNewMessageFile, this, &CTransferManager::newMessageFile)));
    check(bool(connect(poller, &CLogPoller::doShowInBrowser, this, &CTransferManager::onShowInBrowser)));
    check(bool(connect(poller, &CLogPoller::doTestFailed, this, &CTransferManager::doTestFailed)));
    // Goes through a slot, not straight to the manager's doStartPolling, because the end of a poll
    // must first let waiting work start.
    check(bool(connect(poller, &CLogPoller::doStartPolling, this, &CTransferManager::onLogPollerChanged)));
    check(bool(connect(poller, &CLogPoller::doSpaceDeleted, this, &CTransferManager::onSpaceDeleted)));
    check(bool(connect(poller, &CLogPoller::doGotInvitation, this, &CTransferManager::doGotInvitation)));
    check(bool(connect(poller, &CLogPoller::doNoNewMessagesOnRegServer, this,
        &CTransferManager::doNoNewMessagesOnRegServer)));
    check(bool(
        connect(this, &CTransferManager::doInvitationPollNow, poller, &CLogPoller::onInvitationPollNow)));
    check(bool(connect(poller, &CLogPoller::doGotDeclination, this, &CTransferManager::doGotDeclination)));
    check(bool(connect(
        poller, &CLogPoller::doGotSpaceOnServerDeleted, this, &CTransferManager::doGotSpaceOnServerDeleted)));
    check(bool(
        connect(poller, &CLogPoller::doEmailChangeSuccess, this, &CTransferManager::doEmailChangeSuccess)));
    check(bool(connect(
        poller, &CLogPoller::doGotFirstServerStatus, this, &CTransferManager::doGotFirstServerStatus)));
    check(bool(connect(poller, &CLogPoller::doVersionExpired, this, &CTransferManager::doVersionExpired)));
    check(bool(
        connect(poller, &CLogPoller::doGotDepotDataChanged, this, &CTransferManager::doGotDepotDataChanged)));
    check(
        bool(connect(poller, &CLogPoller::doUpdateServerData, this, &CTransferManager::doUpdateServerData)));
    check(bool(
        connect(poller, &CLogPoller::doSpaceStatusChanged, this, &CTransferManager::doSpaceStatusChanged)));
    check(bool(
        connect(poller, &CLogPoller::doPasswordIncorrect, this, &CTransferManager::doPasswordIncorrect)));
    check(bool(connect(poller, &CLogPoller::doUpdateAvailable, this, &CTransferManager::doUpdateAvailable)));
    check(bool(
        connect(poller, &CLogPoller::doDebugLevelChanged, this, &CTransferManager::doDebugLevelChanged)));
    check(bool(connect(poller, &CLogPoller::doGotUserKicked, this, &CTransferManager::doGotUserKicked)));
    check(bool(connect(poller, &CLogPoller::doDeviceNotFound, this, &CTransferManager::doDeviceNotFound)));
    check(bool(connect(poller, &CLogPoller::doAutomaticDepotFileChanged, this,
        &CTransferManager::doAutomaticDepotFileChanged)));
    check(
        bool(connect(poller, &CLogPoller::doAccountNotActive, this, &CTransferManager::doAccountNotActive)));
    // An unclassified failure of a log read is shown like the other failures
    // rather than dropped.
    check(bool(connect(poller, &CLogPoller::doLogFailed, this, &CTransferManager::onLogFailed)));

    // Started last, when the connections exist: a threadStarted sent earlier would not reach
    // onStartUp, and the poller's first results would be lost.
    thread->startThread(poller, QThread::InheritPriority);
}

// Blocks the caller until the poller is done and its thread has been told to exit, then deletes
// the poller. The thread object stays for the next initLogPoller.
void CTransferManager::terminateLogPoller()
{
    // A thread that is starting up but not yet running also takes this branch. The loop below then
    // ends at once, because it requires isRunning, and control goes straight to exitThread.
    if (m_LogPollerThread && (m_LogPollerThread->isRunning() || m_LogPollerThread->isStartingUp())) {
        if (!m_LogPollerImpl)
            qvThrowAssert("m_LogPollerImpl", __FILE__, __LINE__);
        // Looks at the state about every 100 ms; wait returns sooner if the thread ends. A poller
        // that needs 250 ms to reach eTerminated is seen at the fourth check, after three waits.
        // The test of isRunning ends the loop when the thread stops without the poller reaching
        // that state.
        while (m_LogPollerImpl->getState() != CLogPoller::eTerminated && m_LogPollerThread->isRunning()) {
            QV_LOG_DEBUG << "waiting";
            m_LogPollerThread->wait(100);
        }
        QV_LOG_DEBUG << "m_LogPollerThread running. Closing... ";
        m_LogPollerThread->exitThread(0, 1000, true);
    } else if (m_LogPollerThread) {
        // Reported finished, its platform thread may still run the poller's end
        // (which releases what the poller made there): the poller goes only after it.
        m_LogPollerThread->exitThread(0, 1000, true);
    }
    // Comes after exitThread in both branches, since the poller must not be deleted while its
    // thread may still run its code. The disconnect first cuts the manager's signals to it, so
    // none is delivered to an object being destroyed.
    if (m_LogPollerImpl) {
        disconnect(this, nullptr, m_LogPollerImpl, nullptr);
        delete m_LogPollerImpl;
        m_LogPollerImpl = nullptr;
    }
    QV_LOG_DEBUG << "Ending Log Poller";
}

// Unlike terminateLogPoller, this does not wait for eTerminated, and it removes the thread object
// as well. After terminateLogPoller just the thread is left to delete; a repeated call finds both
// pointers null and does nothing.
void CTransferManager::deleteLogPoller()
{
    // Also when reported finished: the thread may still be in its end.
    if (m_LogPollerThread)
        m_LogPollerThread->exitThread(0, 1000, true);
    if (m_LogPollerImpl) {
        disconnect(this, nullptr, m_LogPollerImpl, nullptr);
        delete m_LogPollerImpl;
        m_LogPollerImpl = nullptr;
    }
    // Qt does not allow a QThread to be destroyed while it runs, so exitThread has to come first.
    // The reset pointer makes the next initLogPoller create a new thread.
    delete m_LogPollerThread;
    m_LogPollerThread = nullptr;
}

// Just logs. Poller and thread are not released here, so after a thread ends by itself both stay
// until terminateLogPoller, deleteLogPoller or the next initLogPoller deals with them.
void CTransferManager::onLogPollerEnded()
{
    QV_LOG_DEBUG << "Log Poller beendet!";
}

namespace {

// Turns a protocol error into the message shown in the transfer list. Some pairs differ in name:
// eRepositoryDiskLimitReached gives eMsgDepotLimitReached, and eServerPanic gives
// eMsgServerLoadTooHigh.
CTransferManager::TTransferMessage logPollerReadMessage(AProtocol::TInternalErrorType error)
{
    switch (error) {
    case AProtocol::eDisabledForMaintenance:
        return CTransferManager::eMsgDisabledForMaintenance;
    case AProtocol::eDisabledByOwner:
        return CTransferManager::eMsgDisabledByOwner;
    case AProtocol::eSpaceDeleted:
        return CTransferManager::eMsgSpaceDeleted;
    case AProtocol::ePhysicalDiskLimitReached:
        return CTransferManager::eMsgPhysicalDiskLimitReached;
    case AProtocol::eRepositoryDiskLimitReached:
        return CTransferManager::eMsgDepotLimitReached;
    case AProtocol::eRepositoryTrafficLimitReached:
        return CTransferManager::eMsgTrafficLimitReached;
    case AProtocol::eSpaceReadOnly:
        return CTransferManager::eMsgSpaceReadOnly;
    case AProtocol::eDisabledByProvider:
        return CTransferManager::eMsgDisabledByProvider;
    case AProtocol::eDisabledToRestore:
        return CTransferManager::eMsgDisabledToRestore;
    case AProtocol::eWritingDestination:
        return CTransferManager::eMsgUnableToWrite;
    case AProtocol::eAuthenticationFailed:
        return CTransferManager::eMsgAuthenticationFailed;
    case AProtocol::eRedirectedToUnknownWebsite:
        return CTransferManager::eMsgRedirectedToUnknownWebsite;
    case AProtocol::eProxyNotReachable:
        return CTransferManager::eMsgProxyNotReachable;
    case AProtocol::eHostNotReachable:
        return CTransferManager::eMsgHostNotReachable;
    case AProtocol::eCriticalLogErrorFileNotFound:
        return CTransferManager::eMsgCriticalLogError;
    case AProtocol::eWebDAVRedirect:
        return CTransferManager::eMsgWebDAVRedirect;
    case AProtocol::eDepotNotFound:
        return CTransferManager::eMsgDepotFileNotFound;
    case AProtocol::eServerPanic:
        return CTransferManager::eMsgServerLoadTooHigh;
    case AProtocol::eS3AccessFailed:
        return CTransferManager::eMsgS3AccessFailed;
    // An error without a case of its own is shown as an unknown network error. Because of this
    // default, the compiler will not point out a newly added error that lacks a case.
    default:
        return CTransferManager::eMsgUnknownNetworkError;
    }
}

QString logPollerReadFileName()
{
    // Made once: the translation is looked up on first use only.
    static const QString name = CTransferManager::tr("Meta-Daten");
    // The text of the first call is kept as long as the program runs, so the translator must be
    // installed before the first log read is shown.
    return name;
}

} // namespace

void CTransferManager::onLogFinished(quint64 spaceID)
{
    // The signals below go out with m_Mutex held, so a directly connected slot runs inside the
    // lock. The same holds for the other slots that lock it here.
    QMutexLocker locker(&m_Mutex);
    emit doNewTransferCount(cTransferKindLogRead, false, 0);
    emit doTransferMessage(eMsgTransferDone, QString::number(spaceID), quint32(spaceID), 0, 0);
}

// Announces the row on each report, then sets its progress. For space 42 with 25 of 100 bytes
// read, the row id is "42", the total is 100 and the progress is 25.
void CTransferManager::onLogProgress(quint64 spaceID, qint64 bytesTransferred, qint64 bytesTotal)
{
    QMutexLocker locker(&m_Mutex);
    const QString id = QString::number(spaceID);
    emit doNewTransferCount(cTransferKindLogRead, true, 0);
    emit doNewBlobInProgress(
        quint32(spaceID), quint32(spaceID), id, logPollerReadFileName(), bytesTotal, cTransferListDownload);
    // The total comes before the transferred bytes here, the reverse of this slot's own
    // parameters.
    emit doSetTransferProgress(id, 0, bytesTotal, bytesTransferred);
}

void CTransferManager::onLogFailed(quint64 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG << "Log failed " << spaceID;
    const QString id = QString::number(spaceID);
    // A read can fail before any progress was reported, so the row is announced first, with a
    // total of 0. The message that follows uses the same id and so has a row to refer to.
    emit doNewBlobInProgress(
        quint32(spaceID), quint32(spaceID), id, logPollerReadFileName(), 0, cTransferListDownload);
    emit doTransferMessage(eMsgUnknownNetworkError, id, quint32(spaceID), 0, 0);
}

void CTransferManager::onLogFailedInternal(quint64 spaceID, AProtocol::TInternalErrorType error)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG << "Log failed internal " << spaceID;
    // Waiting for a slot is not shown to the user as a failure. The test must come before the
    // mapping, whose default would turn it into an unknown network error.
    if (error == AProtocol::eMessageWaitForSlot)
        return;
    const QString id = QString::number(spaceID);
    emit doNewBlobInProgress(
        quint32(spaceID), quint32(spaceID), id, logPollerReadFileName(), 0, cTransferListDownload);
    // For example, eDepotNotFound for space 42 puts eMsgDepotFileNotFound on row "42".
    emit doTransferMessage(logPollerReadMessage(error), id, quint32(spaceID), 0, 0);
}

void CTransferManager::onLogTimeOut(quint64 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG << "TimeOut " << spaceID;
    const QString id = QString::number(spaceID);
    emit doNewBlobInProgress(
        quint32(spaceID), quint32(spaceID), id, logPollerReadFileName(), 0, cTransferListDownload);
    emit doTransferMessage(eMsgTimeOut, id, quint32(spaceID), 0, 0);
}

void CTransferManager::onShowInBrowser(QString html)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG << "onShowInBrowser";
    emit doShowInBrowser(html);
}

// Tells the rest of the program first and the transfer list second. An eSpaceDeleted error
// arriving through onLogFailedInternal shows the same message but does not emit doSpaceDeleted.
void CTransferManager::onSpaceDeleted(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    emit doSpaceDeleted(spaceID);
    emit doTransferMessage(eMsgSpaceDeleted, QString::number(spaceID), spaceID, 0, 0);
}

// The parameter hides the method of the same name, so the call below needs "this->". On false,
// start() runs before listeners hear of the change; on true, the signal is just passed on.
void CTransferManager::onLogPollerChanged(bool start)
{
    QMutexLocker locker(&m_Mutex);
    // The poll gave slot 0 back: the freed slot is used at once.
    if (!start)
        this->start();
    emit doStartPolling(start);
}
