#include "CTransferScheduler.h"

#include "CJobContainer.h"
#include "IniFile/CIniFileSettings.h"
#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "ReaderWriter/TransferCommands/ATransferCommand.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QTimerEvent>

// ---- the program's job source ----

TTransferCommandPtr CJobContainerSource::getUpload() { return CJobContainer::instance()->getUpload(); }
TTransferCommandPtr CJobContainerSource::getDownload() { return CJobContainer::instance()->getDownload(); }
TTransferCommandPtr CJobContainerSource::getDelete() { return CJobContainer::instance()->getDelete(); }

TTransferCommandPtr CJobContainerSource::getUploadByID(quint64 commandID)
{
    return CJobContainer::instance()->getUploadByID(commandID);
}

TTransferCommandPtr CJobContainerSource::getAndRemoveDownload(quint64 commandID)
{
    return CJobContainer::instance()->getAndRemoveDownload(commandID);
}

TTransferCommandPtr CJobContainerSource::getAndRemoveDelete(quint64 commandID)
{
    return CJobContainer::instance()->getAndRemoveDelete(commandID);
}

void CJobContainerSource::addJob(const TTransferCommandPtr &command) { CJobContainer::instance()->addJob(command); }
qint64 CJobContainerSource::getTotalTransferCount() { return CJobContainer::instance()->getTotalTransferCount(); }

qint64 CJobContainerSource::getMessageUploadCountOnlyWebDAVnotComplete()
{
    return CJobContainer::instance()->getMessageUploadCountOnlyWebDAVnotComplete();
}

void CJobContainerSource::resetInternalErrors() { CJobContainer::instance()->resetInternalErrors(); }
void CJobContainerSource::abortAll() { CJobContainer::instance()->abortAll(); }

// ---- retry rules ----

qint64 CTransferRetryPolicy::clampTimer(qint64 ms)
{
    return qBound(cMinTimerMs, ms, cMaxTimerMs);
}

qint64 CTransferRetryPolicy::idleRetryMs(qint64 webDavMessageUploads)
{
    return clampTimer(webDavMessageUploads > 1 ? cShortIdleRetryMs : cLongIdleRetryMs);
}

qint64 CTransferRetryPolicy::backOffMs(int failures)
{
    if (failures < 1)
        return 0;
    qint64 wait = cFirstBackOffMs;
    for (int i = 1; i < failures && wait < cMaxBackOffMs; ++i)
        wait *= 2;
    return qMin(wait, cMaxBackOffMs);
}

void CTransferRetryPolicy::noteFailure(ATransferCommand &command, qint64 nowMs)
{
    if (command.getRetrys() < 0)
        command.setRetrys(cMaxRetrys);
    SBackOff &entry = m_BackOff[command.getCommandID()];
    if (entry.failures < cMaxRetrys)
        ++entry.failures;
    entry.notBeforeMs = nowMs + backOffMs(entry.failures);
}

void CTransferRetryPolicy::noteSuccess(quint64 commandID)
{
    m_BackOff.remove(commandID);
}

qint64 CTransferRetryPolicy::waitBeforeStart(quint64 commandID, qint64 nowMs) const
{
    const auto it = m_BackOff.constFind(commandID);
    if (it == m_BackOff.constEnd() || it->notBeforeMs <= nowMs)
        return 0;
    return it->notBeforeMs - nowMs;
}

void CTransferRetryPolicy::clear()
{
    m_BackOff.clear();
}

// ---- the scheduler ----

CTransferScheduler::CTransferScheduler(ITransferJobSource *source, QObject *parent)
    : QObject(parent)
    , m_Source(source ? source : &m_ContainerSource)
    , m_SyncState(CNetworkState::instance()->getSyncState())
{
    CTransferManager::registerMetaTypes();
    qRegisterMetaType<CNetworkState::ESyncState>("CNetworkState::ESyncState");
    const bool connectRes = bool(connect(CNetworkState::instance(), &CNetworkState::doSyncStateChanged, this,
        &CTransferScheduler::onSyncStateChanged));
    if (!connectRes)
        qvThrowAssert("connectRes", __FILE__, __LINE__);
}

CTransferScheduler::~CTransferScheduler()
{
    killRetryTimer();
}

void CTransferScheduler::setPrepare(TPrepare prepare)
{
    m_Prepare = std::move(prepare);
}

void CTransferScheduler::init()
{
    CSlotManager::instance()->setSlotCount(CIniFileSettings::instance()->getPorts());
    m_SyncState = CNetworkState::instance()->getSyncState();
}

int CTransferScheduler::freeTransferSlots()
{
    CSlotManager *slotManager = CSlotManager::instance();
    const int limit = int(slotManager->getSlotCount());
    const bool polling = slotManager->getActiveIDs().contains(CSlotManager::cLogPollerID);
    // The poll's slot is taken from the limit only while another one is left for transfers.
    const int forPoll = (polling && limit > 1) ? 1 : 0;
    return qMax(0, limit - forPoll) - slotManager->activeTransfers();
}

void CTransferScheduler::start()
{
    startAt(CNetworkState::monotonicNowMs());
}

void CTransferScheduler::startAt(qint64 nowMs)
{
    const int state = getState();
    if (state == eTerminating) {
        QV_LOG_WARNING << "got start in shutdown process";
        return;
    }
    if (state == eTerminated)
        return;
    if (!m_Prepare) {
        // Without preparations no queued command can become a transfer: they wait in the queue,
        // their tries untouched.
        QV_LOG_DEBUG << "no transfer preparation installed; queued transfers wait";
        return;
    }
    while (freeTransferSlots() >= 1 && m_SyncState == CNetworkState::eOnline) {
        TTransferCommandPtr command = m_Source->getUpload();
        const char *kind = "Upload gestartet!";
        if (!command) {
            command = m_Source->getDownload();
            kind = "Download gestartet!";
        }
        if (!command) {
            command = m_Source->getDelete();
            kind = "Delete gestartet!";
        }
        if (!command) {
            // Nothing startable: while commands wait and nothing runs, try again later.
            if (CSlotManager::instance()->activeTransfers() == 0 && m_Source->getTotalTransferCount() != 0
                && m_RetryTimerID == 0) {
                startRetryTimer(
                    CTransferRetryPolicy::idleRetryMs(m_Source->getMessageUploadCountOnlyWebDAVnotComplete()), true);
                QV_LOG_DEBUG << "Timer gestartet!";
            }
            return;
        }
        const qint64 wait = m_Retry.waitBeforeStart(command->getCommandID(), nowMs);
        if (wait > 0) {
            // The command failed a moment ago: the pass ends and comes back after its wait
            // instead of spending its tries at once.
            undoHandOut(*command);
            if (m_RetryTimerID == 0 || m_RetryTimerMs > wait)
                startRetryTimer(wait, false);
            return;
        }
        if (!prepareIfNeeded(command)) {
            reportPrepareFailed(command, nowMs);
            return;
        }
        startCommand(command, nowMs);
        QV_LOG_DEBUG << kind << command->getCommandID() << command->getTransferID() << command->getGlobalID()
                     << (command->getCommandType() == 3 ? "Message" : command->getCommandType() == 0 ? "Blob" : "");
        if (command->getCommandType() == 1 && command->hostDontSupportRangeRequest())
            emit doTransferMessage(CTransferManager::eMsgNoRangeRequests, command->getGlobalID(), 0, 0, 0);
    }
}

bool CTransferScheduler::prepareIfNeeded(const TTransferCommandPtr &command)
{
    if (!command->isEmptyMessage())
        return true;
    return m_Prepare(command);
}

void CTransferScheduler::startCommand(const TTransferCommandPtr &command, qint64 nowMs)
{
    Q_UNUSED(nowMs)
    killRetryTimer();
    command->setFailed(false);
    const quint64 id = command->getCommandID();
    m_Attempts.insert(id, ++m_NextAttempt);
    CSlotManager::instance()->getSlot(id);
    command->startTransfer();
}

void CTransferScheduler::reportPrepareFailed(const TTransferCommandPtr &command, qint64 nowMs)
{
    m_Retry.noteFailure(*command, nowMs);
    emit doTransferMessage(CTransferManager::eMsgPrepareFailed, command->getGlobalID(), command->getSpaceID(),
        quint32(qMax(0, command->getRetrys())), CTransferRetryPolicy::cMaxRetrys);
    // The command stays queued; its back-off brings the next pass.
    const qint64 wait = m_Retry.waitBeforeStart(command->getCommandID(), nowMs);
    if (wait > 0 && (m_RetryTimerID == 0 || m_RetryTimerMs > wait))
        startRetryTimer(wait, false);
}

void CTransferScheduler::undoHandOut(ATransferCommand &command)
{
    // The container took one try from a positive counter (it never hands out 0).
    const qint32 retrys = command.getRetrys();
    if (retrys >= 0)
        command.setRetrys(retrys + 1);
}

bool CTransferScheduler::endAttempt(quint64 commandID)
{
    return m_Attempts.remove(commandID) > 0;
}

void CTransferScheduler::onListHandlerStarted()
{
    QV_LOG_DEBUG << "onListHandlerStarted";
    init();
    start();
}

void CTransferScheduler::onNewJobs()
{
    start();
}

void CTransferScheduler::onTimeOut(quint64 commandID)
{
    onTimeOutAt(commandID, CNetworkState::monotonicNowMs());
}

void CTransferScheduler::onTimeOutAt(quint64 commandID, qint64 nowMs)
{
    QV_LOG_DEBUG << "TimeOut " << commandID;
    // One time-out per attempt: a second one, or one after the result, changes nothing.
    if (!endAttempt(commandID))
        return;
    TTransferCommandPtr command = m_Source->getAndRemoveDownload(commandID);
    if (!command)
        command = m_Source->getUploadByID(commandID);
    if (!command)
        command = m_Source->getAndRemoveDelete(commandID);
    if (!command)
        return;
    command->setFailed(true);
    command->setInTransfer(false);
    m_Retry.noteFailure(*command, nowMs);
    emit doTransferMessage(CTransferManager::eMsgTimeOut, command->getGlobalID(), 0,
        quint32(qMax(0, CTransferRetryPolicy::cMaxRetrys - command->getRetrys())), CTransferRetryPolicy::cMaxRetrys);
    if (command->getCommandType() == 1 || command->getCommandType() == 2)
        m_Source->addJob(command);
    QV_LOG_DEBUG << "Aborting...";
    // A failure the abort reports at once finds the attempt closed.
    command->abort();
    CSlotManager::instance()->releaseSlot(commandID);
    startAt(nowMs);
}

void CTransferScheduler::onTransferProgress(quint64 commandID)
{
    m_Retry.noteSuccess(commandID);
}

void CTransferScheduler::onSyncNow(bool userRequest)
{
    Q_UNUSED(userRequest)
    m_Source->resetInternalErrors();
    m_Retry.clear();
    killRetryTimer();
    start();
}

void CTransferScheduler::onSyncStateChanged(CNetworkState::ESyncState state)
{
    QV_LOG_DEBUG << "Online State changed: " << int(state);
    killRetryTimer();
    m_SyncState = state;
    if (state == CNetworkState::eOnline) {
        init();
        start();
        return;
    }
    m_Source->abortAll();
    CSlotManager::instance()->clear();
    m_Attempts.clear();
}

void CTransferScheduler::onAbortAll()
{
    QV_LOG_DEBUG << "onAbortAll";
    killRetryTimer();
    m_Source->abortAll();
    CSlotManager::instance()->clear();
    m_Attempts.clear();
    m_Retry.clear();
    if (m_SyncState == CNetworkState::eOnline) {
        init();
        start();
    }
}

void CTransferScheduler::onTermination()
{
    m_State.storeRelease(eTerminating);
    QV_LOG_DEBUG << "terminate";
    terminate();
}

void CTransferScheduler::terminate()
{
    emit doTermination();
    m_Source->abortAll();
    CSlotManager::instance()->clear();
    m_Attempts.clear();
    killRetryTimer();
    m_State.storeRelease(eTerminated);
}

void CTransferScheduler::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_RetryTimerID || m_RetryTimerID == 0) {
        QObject::timerEvent(event);
        return;
    }
    const bool resets = m_RetryTimerResets;
    killRetryTimer();
    // The idle retry gives every failed command its tries back; the end of a back-off does not.
    if (resets)
        m_Source->resetInternalErrors();
    start();
}

void CTransferScheduler::startRetryTimer(qint64 ms, bool resetsErrors)
{
    killRetryTimer();
    m_RetryTimerResets = resetsErrors;
    // Qt's timers run on the monotonic clock.
    m_RetryTimerMs = CTransferRetryPolicy::clampTimer(ms);
    m_RetryTimerID = startTimer(int(m_RetryTimerMs), Qt::CoarseTimer);
}

void CTransferScheduler::killRetryTimer()
{
    if (m_RetryTimerID != 0)
        killTimer(m_RetryTimerID);
    m_RetryTimerID = 0;
    m_RetryTimerMs = 0;
}
