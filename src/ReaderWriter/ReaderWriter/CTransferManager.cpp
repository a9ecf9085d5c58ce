#include "ReaderWriter/ReaderWriter/CTransferManager.h"

#include "CJobContainer.h"
#include "IniFile/CIniFileSettings.h"
#include "ReaderWriter/HostServerCom/CNetworkSettings.h"
#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "ReaderWriter/TransferCommands/ATransferCommand.h"
#include "ReaderWriter/TransferCommands/CTransferCommandDownloadBlob.h"
#include "ReaderWriter/TransferCommands/CTransferCommandSendMessages.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "fsapi/CDiskFull.h"
#include "misc/DamagedBlobs.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QMutexLocker>
#include <QThread>
#include <QTimerEvent>

namespace {

constexpr int cErrorResetIntervalMs = 300000;

const char *trueFalse(bool value)
{
    return value ? "true" : "false";
}

} // namespace

CTransferListThread::CTransferListThread(QObject *parent)
    : CBasicThread(true, parent, "CTransferListThread")
{
}

CTransferListThread::~CTransferListThread() { }

// ---- construction ----

CTransferManager::CTransferManager(QObject *parent, const QString &dataBaseName)
    : QObject(parent)
    , m_SyncState(CNetworkState::instance()->getSyncState())
    , m_RoomWatch(CDiskFull::eDownload, this)
    , m_DataBaseName(dataBaseName)
{
    CTransferMessageCodes::registerMetaTypes();
    AProtocol::registerMetaTypes();
    qRegisterMetaType<CNetworkState::ESyncState>("CNetworkState::ESyncState");
    const bool connectRes = bool(connect(CNetworkState::instance(), &CNetworkState::doSyncStateChanged, this,
        &CTransferManager::onSyncStateChanged));
    if (!connectRes)
        qvThrowAssert("connectRes", __FILE__, __LINE__);
    // Queued: room is also told from inside a download's completion (the download road wrote), and
    // a scheduling pass must not run in the middle of it.
    const bool roomConnected = bool(connect(&m_RoomWatch, &CRoomWatch::doRoom, this,
        &CTransferManager::onRoomForDownloads, Qt::QueuedConnection));
    if (!roomConnected)
        qvThrowAssert("roomConnected", __FILE__, __LINE__);
    // Queued: the answer is noted inside result handlers (this one's and the poller's thread's).
    const bool answerConnected = bool(connect(CNetworkState::instance(), &CNetworkState::doDepotAnswered,
        this, &CTransferManager::onDepotAnswered, Qt::QueuedConnection));
    if (!answerConnected)
        qvThrowAssert("answerConnected", __FILE__, __LINE__);
    m_ErrorResetTimerID = startTimer(cErrorResetIntervalMs, Qt::CoarseTimer);
    m_ErrorResetStartMs = CNetworkState::monotonicNowMs();
    // The windows' state of a depot is that of every space on it.
    const std::weak_ptr<CDepotSpells> spells = m_Spells;
    CNetworkState::instance()->setDepotSpaces([spells](quint32 spaceID) {
        const std::shared_ptr<CDepotSpells> known = spells.lock();
        return known ? known->spacesBeside(spaceID) : QList<quint32> {spaceID};
    });
}

CTransferManager::~CTransferManager()
{
    delete m_DataBase;
    m_DataBase = nullptr;
    deleteLogPoller();
    // Timers belong to the object's thread; elsewhere the object's own end removes them.
    if (thread() == QThread::currentThread()) {
        killRetryTimer();
        killProbeTimer();
        if (m_WaitingTimerID != 0)
            killTimer(m_WaitingTimerID);
        m_WaitingTimerID = 0;
        m_RoomWatch.stop();
        if (m_ErrorResetTimerID != 0)
            killTimer(m_ErrorResetTimerID);
    }
    m_ErrorResetTimerID = 0;
}

CDBSpaceModelAPI *CTransferManager::dataBase()
{
    if (!m_DataBase)
        m_DataBase = new CDBSpaceModelAPI(QStringLiteral("CTransferManager"), m_DataBaseName);
    return m_DataBase;
}

// ---- lifecycle ----

void CTransferManager::init()
{
    CSlotManager::instance()->setSlotCount(CIniFileSettings::instance()->getPorts());
    m_SyncState = CNetworkState::instance()->getSyncState();
    initLogPoller();
    emit doSendTransferManagerInitialized();
}

void CTransferManager::onListHandlerStarted()
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG << "onListHandlerStarted";
    init();
    // Commands the job manager queued before this thread ran get their first pass now.
    start();
}

void CTransferManager::onTermination()
{
    QMutexLocker locker(&m_Mutex);
    m_State.fetchAndStoreOrdered(eTerminating);
    QV_LOG_DEBUG << "terminate";
    terminate();
}

void CTransferManager::terminate()
{
    emit doTermination();
    abortRunning();
    CJobContainer::instance()->abortAll();
    CSlotManager::instance()->clear();
    killRetryTimer();
    killProbeTimer();
    m_RoomWatch.stop();
    terminateLogPoller();
    QV_LOG_DEBUG << "processing eventloop";
    m_State.fetchAndStoreOrdered(eTerminated);
}

// ---- scheduling ----

int CTransferManager::freeTransferSlots()
{
    CSlotManager *slotManager = CSlotManager::instance();
    const int limit = int(slotManager->getSlotCount());
    const bool polling = slotManager->getActiveIDs().contains(CSlotManager::cLogPollerID);
    // The poll's slot is taken from the limit only while another one is left for transfers.
    const int forPoll = (polling && limit > 1) ? 1 : 0;
    return qMax(0, limit - forPoll) - slotManager->activeTransfers();
}

void CTransferManager::start()
{
    startAt(CNetworkState::monotonicNowMs());
}

void CTransferManager::startAt(qint64 nowMs)
{
    const int state = getState();
    if (state == eTerminating) {
        QV_LOG_WARNING << "got start in shutdown process";
        return;
    }
    if (state == eTerminated)
        return;
    CJobContainer *container = CJobContainer::instance();
    // Whatever this pass leaves waiting is looked at (shown, probed) a moment later.
    scheduleWaitingRefresh();
    // What waits is passed over, not waited for: the pass goes on with what lies behind it (another
    // space, another depot), and the shortest wait brings the next pass.
    CJobContainer::SPassed passed;
    qint64 shortestWait = 0;
    const auto passOver = [&passed, &shortestWait](const ATransferCommand &command, qint64 wait) {
        passed.commands.insert(command.getCommandID());
        if (wait > 0)
            shortestWait = shortestWait == 0 ? wait : qMin(shortestWait, wait);
    };
    while (freeTransferSlots() >= 1 && m_SyncState == CNetworkState::eOnline) {
        QSharedPointer<ATransferCommand> command = container->getUpload(passed);
        const char *kind = "Upload gestartet!";
        if (!command) {
            command = container->getDownload(passed);
            kind = "Download gestartet!";
        }
        if (!command) {
            command = container->getDelete(passed);
            kind = "Delete gestartet!";
        }
        if (!command)
            break;
        qint64 wait = qMax(m_Retry.waitBeforeStart(command->getCommandID(), nowMs), damagedWait(*command));
        const quint32 spaceID = command->getSpaceID();
        m_Spells->placeSpace(spaceID, command->getSpaceURL().getRequestUrl());
        if (wait == 0 && m_Spells->isAway(spaceID) && !m_ProbeGo.contains(command->getCommandID())) {
            // Its own back-off ended while the depot is away, or it is new: it waits for the space's
            // probe, so that the depot is asked on one back-off, not on two side by side, and not
            // once more for every command queued meanwhile.
            // The probe starts it; this wait only brings the pass back, never in a tight loop.
            wait = qMax(m_Spells->firstMs(), m_Spells->nextProbeAt(spaceID) - nowMs);
        }
        if (wait > 0) {
            // The command failed a moment ago (or its blob came damaged a moment ago): it comes back
            // after its wait instead of spending its tries at once. While its depot is away nothing
            // else of the depot's spaces goes there in this pass either: the probe is what asks it.
            undoHandOut(*command);
            passOver(*command, wait);
            if (m_Spells->isAway(spaceID)) {
                for (const quint32 beside : m_Spells->spacesBeside(spaceID))
                    passed.spaces.insert(beside);
            }
            continue;
        }
        if (!prepareIfNeeded(command)) {
            passOver(*command, reportPrepareFailed(command, nowMs));
            continue;
        }
        startCommand(command);
        const int type = command->getCommandType();
        if (type == 1 && command->hostDontSupportRangeRequest())
            emit doTransferMessage(eMsgNoRangeRequests, command->getGlobalID(), 0, 0, 0);
        if (type == 1 || type == 2)
            QV_LOG_DEBUG << kind << command->getCommandID() << command->getTransferID()
                         << command->getGlobalID();
        else
            QV_LOG_DEBUG << kind << command->getCommandID() << command->getTransferID()
                         << command->getGlobalID() << (type == 3 ? "Message" : "Blob");
    }
    if (shortestWait > 0) {
        if (m_RetryTimerID == 0 || m_RetryTimerMs > shortestWait)
            startRetryTimer(shortestWait, false);
        return;
    }
    // Nothing startable: while commands wait and nothing runs, try again later.
    if (freeTransferSlots() >= 1 && m_SyncState == CNetworkState::eOnline
        && CSlotManager::instance()->activeTransfers() == 0 && container->getTotalTransferCount() != 0
        && m_RetryTimerID == 0) {
        startRetryTimer(CTransferRetryPolicy::idleRetryMs(webDavPackagesWaiting()), true);
        QV_LOG_DEBUG << "Timer gestartet!";
    }
}

qint64 CTransferManager::webDavPackagesWaiting()
{
    return CJobContainer::instance()->getMessageUploadCountOnlyWebDAVnotComplete();
}

bool CTransferManager::prepareIfNeeded(QSharedPointer<ATransferCommand> &command)
{
    // A log append serves one run: whatever ended the last one (a failure, a time-out, its space
    // going offline), the package goes again with an append of its own.
    const auto *messages = dynamic_cast<const CTransferCommandSendMessages *>(command.data());
    if (messages && messages->holdsSpentTransfer())
        dropPreparedOperation(*command);
    if (!command->isEmptyMessage())
        return true;
    return prepareCommand(command);
}

bool CTransferManager::prepareCommand(QSharedPointer<ATransferCommand> &command)
{
    switch (command->getCommandType()) {
    case 3:
        return prepareMessageUpload(command);
    case 1:
        return prepareBlobDownload(command);
    case 2:
        return prepareBlobDelete(command);
    case 4:
        return prepareBlobPart(command);
    default:
        return command->m_IsPublic ? preparePublicUpload(command) : prepareBlobUpload(command);
    }
}

void CTransferManager::startCommand(const QSharedPointer<ATransferCommand> &command)
{
    killRetryTimer();
    m_ProbeGo.remove(command->getCommandID());
    command->setFailed(false);
    const quint64 id = command->getCommandID();
    m_Attempts.insert(id, SAttempt {++m_NextAttempt, command});
    CSlotManager::instance()->getSlot(id);
    command->startTransfer();
}

qint64 CTransferManager::damagedWait(const ATransferCommand &command) const
{
    // A blob that came damaged is fetched again only after its wait, whoever asked for it.
    const auto *download = dynamic_cast<const CTransferCommandDownloadBlob *>(&command);
    if (!download || download->isMessage())
        return 0;
    return DamagedBlobs::shared().waitBeforeFetch(
        DamagedBlobs::key(download->getSpaceID(), download->getGlobalID()), CDamagedObjectTries::nowMs());
}

qint64 CTransferManager::reportPrepareFailed(const QSharedPointer<ATransferCommand> &command, qint64 nowMs)
{
    m_Retry.noteFailure(*command, nowMs);
    emit doTransferMessage(eMsgPrepareFailed, command->getGlobalID(), command->getSpaceID(),
        quint32(qMax(0, command->getRetrys())), CTransferRetryPolicy::cMaxRetrys);
    // The command stays queued; its back-off brings the next pass.
    return m_Retry.waitBeforeStart(command->getCommandID(), nowMs);
}

void CTransferManager::undoHandOut(ATransferCommand &command)
{
    // The container took one try from a positive counter (it never hands out 0).
    const qint32 retrys = command.getRetrys();
    if (retrys >= 0)
        command.setRetrys(retrys + 1);
}

bool CTransferManager::endAttempt(quint64 commandID, int depotAnswer, const CDepotFailure &failure)
{
    m_LateDecoders.remove(commandID);
    const auto attempt = m_Attempts.constFind(commandID);
    if (attempt == m_Attempts.constEnd())
        return false;
    const QSharedPointer<ATransferCommand> command = attempt->command.toStrongRef();
    m_Attempts.erase(attempt);
    if (depotAnswer != CDepotFailure::eSaysNothing && command) {
        // The cause first: the change of the state is shown at once, with it.
        const QUrl depot = command->getSpaceURL().getRequestUrl();
        const quint32 spaceID = command->getSpaceID();
        m_Spells->placeSpace(spaceID, depot);
        const bool answered = depotAnswer == CDepotFailure::eAnswered;
        if (!depot.host().isEmpty())
            CDepotFailure::note(depot, answered ? CDepotFailure() : failure);
        CNetworkState *state = CNetworkState::instance();
        if (depotAnswer == CDepotFailure::eRefusesLogin) {
            // It is there: nothing is probed, the person mends the login (a refused login asked
            // again and again may lock the account).
            m_Spells->noteAnswered(spaceID);
            state->setDepotLoginRefused(spaceID);
        } else if (answered) {
            m_Spells->noteAnswered(spaceID);
            state->setDepotReachable(spaceID, true);
        } else {
            const qint64 nowMs = CNetworkState::monotonicNowMs();
            // The depot's one spell: one the poller or another space found first goes on as it
            // stands. A depot that asked to wait is not asked before it said.
            m_Spells->noteAway(spaceID, nowMs, m_Spells->askedWaitLeftMs(spaceID, nowMs));
            state->setDepotReachable(spaceID, false);
        }
    }
    return true;
}

bool CTransferManager::hasAttempt(quint64 commandID) const
{
    return m_Attempts.contains(commandID);
}

void CTransferManager::abortRunning()
{
    // The attempts end before the operations are told: a failure an abort reports at once
    // finds its attempt closed and re-queues nothing.
    const QHash<quint64, SAttempt> running = std::exchange(m_Attempts, {});
    m_LateDecoders.clear();
    for (const SAttempt &attempt : running) {
        if (const QSharedPointer<ATransferCommand> command = attempt.command.toStrongRef()) {
            command->setInTransfer(false);
            command->abort();
        }
    }
}

void CTransferManager::closeAttemptsOfSpace(quint32 spaceID)
{
    for (auto it = m_Attempts.begin(); it != m_Attempts.end();) {
        const QSharedPointer<ATransferCommand> command = it->command.toStrongRef();
        if (!command || command->getSpaceID() == spaceID)
            it = m_Attempts.erase(it);
        else
            ++it;
    }
}

// ---- timers ----

void CTransferManager::timerEvent(QTimerEvent *event)
{
    QMutexLocker locker(&m_Mutex);
    if (event->timerId() == m_ErrorResetTimerID && m_ErrorResetTimerID != 0) {
        resetSpacesAndTransfersWithError();
        return;
    }
    if (event->timerId() == m_WaitingTimerID && m_WaitingTimerID != 0) {
        killTimer(m_WaitingTimerID);
        m_WaitingTimerID = 0;
        refreshWaitingAt(CNetworkState::monotonicNowMs());
        return;
    }
    if (event->timerId() == m_ProbeTimerID && m_ProbeTimerID != 0) {
        killProbeTimer();
        refreshWaitingAt(CNetworkState::monotonicNowMs());
        return;
    }
    if (event->timerId() != m_RetryTimerID || m_RetryTimerID == 0) {
        QObject::timerEvent(event);
        return;
    }
    const bool resets = m_RetryTimerResets;
    killRetryTimer();
    // The idle retry gives every failed command its tries back; the end of a back-off does not.
    if (resets)
        CJobContainer::instance()->resetInternalErrors();
    start();
}

void CTransferManager::startRetryTimer(qint64 ms, bool resetsErrors)
{
    killRetryTimer();
    m_RetryTimerResets = resetsErrors;
    // Qt's timers run on the monotonic clock.
    m_RetryTimerMs = CTransferRetryPolicy::clampTimer(ms);
    m_RetryTimerDueMs = CNetworkState::monotonicNowMs() + m_RetryTimerMs;
    m_RetryTimerID = startTimer(int(m_RetryTimerMs), Qt::CoarseTimer);
}

void CTransferManager::killRetryTimer()
{
    if (m_RetryTimerID != 0)
        killTimer(m_RetryTimerID);
    m_RetryTimerID = 0;
    m_RetryTimerMs = 0;
    m_RetryTimerDueMs = 0;
}

void CTransferManager::scheduleWaitingRefresh()
{
    if (m_WaitingTimerID == 0 && thread() == QThread::currentThread())
        m_WaitingTimerID = startTimer(1000, Qt::CoarseTimer);
}

void CTransferManager::killProbeTimer()
{
    if (m_ProbeTimerID != 0)
        killTimer(m_ProbeTimerID);
    m_ProbeTimerID = 0;
    m_ProbeTimerMs = 0;
}

qint64 CTransferManager::errorResetDueMs(qint64 nowMs) const
{
    if (m_ErrorResetTimerID == 0)
        return -1;
    const qint64 ticks = qMax<qint64>(0, nowMs - m_ErrorResetStartMs) / cErrorResetIntervalMs + 1;
    return m_ErrorResetStartMs + ticks * cErrorResetIntervalMs;
}

// ---- depots that were away ----

void CTransferManager::onDepotAnswered(quint32 spaceID)
{
    onDepotAnsweredAt(spaceID, CNetworkState::monotonicNowMs());
}

void CTransferManager::onDepotAnsweredAt(quint32 spaceID, qint64 nowMs)
{
    QMutexLocker locker(&m_Mutex);
    m_Spells->noteAnswered(spaceID);
    if (getState() != eRunning || m_SyncState != CNetworkState::eOnline)
        return;
    // The depot answers for every space on it: what waits of each goes.
    for (const quint32 beside : m_Spells->spacesBeside(spaceID))
        restartWaitingAt(beside, nowMs);
}

void CTransferManager::restartWaitingAt(quint32 spaceID, qint64 nowMs)
{
    if (const qint64 wait = m_Restarts.restartWait(spaceID, nowMs)) {
        // It answered and failed in turn a moment ago: the start follows when the gap is over.
        m_Restarts.deferRestart(spaceID, nowMs + wait);
        scheduleWaitingRefresh();
        return;
    }
    m_Restarts.noteRestarted(spaceID, nowMs);
    // Every waiting transfer of the space goes now: its tries, its back-off and the space's mark
    // of failure were the depot's absence, not its own.
    const QList<quint64> reset = CJobContainer::instance()->resetSpace(spaceID);
    m_Retry.depotAnswered(reset);
    if (m_SpacesWithError.contains(spaceID)) {
        setSpaceHasNoError(spaceID);
        CJobContainer::instance()->setSpaceHasErrorBySpaceID(spaceID, false, QList<QString>());
        resetGUITransfersWithErrorBySpaceID(spaceID);
    }
    m_FailedUploads.remove(spaceID);
    m_FailedDownloads.remove(spaceID);
    if (reset.isEmpty()) {
        scheduleWaitingRefresh();
        return;
    }
    QV_LOG_DEBUG << "the depot of space" << spaceID << "answers again:" << reset.size()
                 << "waiting transfers go";
    // An idle retry armed for the queue's failures is armed again by the pass, if still needed.
    if (m_RetryTimerResets)
        killRetryTimer();
    startAt(nowMs);
}

void CTransferManager::refreshWaitingAt(qint64 nowMs)
{
    QMutexLocker locker(&m_Mutex);
    CNetworkState *state = CNetworkState::instance();
    if (getState() != eRunning || m_SyncState != CNetworkState::eOnline) {
        state->setWaitingWork({});
        killProbeTimer();
        return;
    }
    // Restarts that had to wait for their gap: now, unless the depot went away again meanwhile.
    for (const quint32 spaceID : m_Restarts.takeDueRestarts(nowMs)) {
        if (!m_Spells->isAway(spaceID))
            restartWaitingAt(spaceID, nowMs);
    }
    CJobContainer *container = CJobContainer::instance();
    const QHash<quint32, QList<CJobContainer::SHeld>> held = container->heldBySpace(m_Spells->awaySpaces());

    // The probes that are due: one transfer of each away depot whose work waits (of its space of
    // the lowest id with such work). The poller may have sent the depot's probe already.
    bool probed = false;
    for (const quint32 spaceID : m_Spells->dueAt(nowMs)) {
        if (!held.contains(spaceID) || m_Spells->nextProbeAt(spaceID) > nowMs)
            continue;
        const TTransferCommandPtr probe = container->takeProbe(spaceID);
        if (!probe || !m_Spells->takeDue(spaceID, nowMs))
            continue;
        m_Retry.endWait(probe->getCommandID());
        m_ProbeGo.insert(probe->getCommandID());
        QV_LOG_DEBUG << "asking the away depot of space" << spaceID << "with transfer"
                     << probe->getCommandID() << "; the next probe in"
                     << (m_Spells->nextProbeAt(spaceID) - nowMs) << "ms";
        probed = true;
    }

    // What waits, and when it is tried next.
    const QDateTime wallNow = QDateTime::currentDateTimeUtc();
    QHash<quint32, QDateTime> waiting;
    QList<quint32> awayWithWork;
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        const quint32 spaceID = it.key();
        qint64 next = -1;
        const auto earlier = [&next](qint64 at) {
            if (at >= 0)
                next = next < 0 ? at : qMin(next, at);
        };
        const bool away = m_Spells->isAway(spaceID);
        if (away) {
            awayWithWork << spaceID;
            earlier(m_Spells->nextProbeAt(spaceID));
        }
        earlier(m_Restarts.deferredRestartAt(spaceID));
        for (const CJobContainer::SHeld &command : it.value()) {
            if (command.spaceError)
                earlier(errorResetDueMs(nowMs));
            else if (!command.triesLeft)
                earlier(m_RetryTimerResets && m_RetryTimerID != 0 ? m_RetryTimerDueMs : -1);
            else if (!away)
                // Of an away depot, whatever waits goes with its probe, not on its own wait.
                earlier(nowMs + m_Retry.waitBeforeStart(command.commandID, nowMs));
        }
        waiting.insert(spaceID, next < 0 ? QDateTime() : wallNow.addMSecs(qMax<qint64>(0, next - nowMs)));
    }
    state->setWaitingWork(waiting);

    killProbeTimer();
    qint64 wait = m_Spells->waitBeforeNext(awayWithWork, nowMs);
    const qint64 restart = m_Restarts.nextDeferredRestart();
    if (restart >= 0)
        wait = wait < 0 ? qMax<qint64>(0, restart - nowMs) : qMin(wait, qMax<qint64>(0, restart - nowMs));
    if (wait >= 0) {
        m_ProbeTimerMs = CTransferRetryPolicy::clampTimer(wait);
        m_ProbeTimerID = startTimer(int(m_ProbeTimerMs), Qt::CoarseTimer);
    }
    if (probed)
        startAt(nowMs);
}

// ---- space errors ----

void CTransferManager::setSpaceHasError(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    if (!m_SpacesWithError.contains(spaceID))
        m_SpacesWithError.append(spaceID);
}

bool CTransferManager::setSpaceHasNoError(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    return m_SpacesWithError.removeOne(spaceID);
}

void CTransferManager::handleErrorAndInformOtherTransfer(bool isUpload, unsigned int spaceID,
    CTransferManager::_TTransferMessage_ message, bool add, QString globalID)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG << "handleErrorAndInformOtherTransfer" << trueFalse(isUpload) << spaceID << trueFalse(add)
                 << globalID;
    setSpaceHasError(spaceID);
    QList<QString> &failed = (isUpload ? m_FailedUploads : m_FailedDownloads)[spaceID];
    if (add) {
        if (!failed.contains(globalID))
            failed.append(globalID);
    } else {
        failed.removeOne(globalID);
    }
    const QList<QString> exempt = failed;
    CJobContainer *container = CJobContainer::instance();
    container->setSpaceHasErrorBySpaceID(spaceID, true, exempt);
    QList<QString> waiting;
    if (isUpload)
        container->getAllUploadGlobalFileIDsBySpaceID(spaceID, waiting);
    else
        container->getAllDownloadGlobalFileIDsBySpaceID(spaceID, waiting);
    for (const QString &id : qAsConst(waiting)) {
        if (!exempt.contains(id))
            emit doTransferMessage(message, id, spaceID, 0, 0);
    }
}

bool CTransferManager::resetSpacesWithError(QList<unsigned int> &spaces)
{
    QMutexLocker locker(&m_Mutex);
    bool reset = false;
    const QList<quint32> marked = m_SpacesWithError;
    for (const quint32 space : marked) {
        if (!setSpaceHasNoError(space))
            continue;
        reset = true;
        if (spaces.contains(space))
            continue;
        spaces.append(space);
        CJobContainer::instance()->setSpaceHasErrorBySpaceID(space, false, QList<QString>());
    }
    return reset;
}

void CTransferManager::resetSpacesAndTransfersWithError()
{
    QMutexLocker locker(&m_Mutex);
    QList<unsigned int> spaces;
    if (!resetSpacesWithError(spaces) || spaces.isEmpty())
        return;
    for (const unsigned int space : qAsConst(spaces))
        resetGUITransfersWithErrorBySpaceID(space);
    m_FailedUploads.clear();
    m_FailedDownloads.clear();
    start();
}

void CTransferManager::resetGUITransfersWithErrorBySpaceID(unsigned int spaceID)
{
    QMutexLocker locker(&m_Mutex);
    QList<QString> ids;
    CJobContainer::instance()->getAllUploadGlobalFileIDsBySpaceID(spaceID, ids);
    CJobContainer::instance()->getAllDownloadGlobalFileIDsBySpaceID(spaceID, ids);
    for (const QString &id : qAsConst(ids))
        emit doTransferMessage(eMsgTransferStarting, id, spaceID, 0, 0);
}

QList<quint32> CTransferManager::spacesWithError() const
{
    QMutexLocker locker(&m_Mutex);
    return m_SpacesWithError;
}

QList<QString> CTransferManager::failedUploads(quint32 spaceID) const
{
    QMutexLocker locker(&m_Mutex);
    return m_FailedUploads.value(spaceID);
}

QList<QString> CTransferManager::failedDownloads(quint32 spaceID) const
{
    QMutexLocker locker(&m_Mutex);
    return m_FailedDownloads.value(spaceID);
}

// ---- sync state and user requests ----

void CTransferManager::onNewJobs()
{
    QMutexLocker locker(&m_Mutex);
    start();
}

void CTransferManager::onSyncStateChanged(CNetworkState::ESyncState state)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG << "Online State changed: " << int(state);
    killRetryTimer();
    killProbeTimer();
    m_Spells->clear();
    m_Restarts.clear();
    m_ProbeGo.clear();
    m_SyncState = state;
    CNetworkSettings::instance()->reinit();
    if (state == CNetworkState::eOnline) {
        init();
        resetSpacesAndTransfersWithError();
        emit doSyncStateChanged(true);
        rebuildDroppedQueue();
        start();
        return;
    }
    emit doSyncStateChanged(state != CNetworkState::eStopped);
    dropQueue();
}

void CTransferManager::onSyncNow(bool user_request)
{
    QMutexLocker locker(&m_Mutex);
    CJobContainer::instance()->resetInternalErrors();
    // A sync request is a fresh start for every command, but for those of a depot that is away:
    // for them it is one look (the space's probe goes now), not a new burst of every transfer.
    const qint64 nowMs = CNetworkState::monotonicNowMs();
    CJobContainer *container = CJobContainer::instance();
    const QList<quint32> awaySpaces = m_Spells->awaySpaces();
    QList<quint64> away;
    for (const quint32 spaceID : awaySpaces) {
        int running = 0;
        QList<quint64> waiting;
        container->spaceWork(spaceID, running, waiting);
        away << waiting;
    }
    m_Retry.clearExcept(away);
    killRetryTimer();
    if (user_request) {
        resetSpacesAndTransfersWithError();
        rebuildDroppedQueue();
    }
    // One look a depot, however many of its spaces wait.
    QSet<quint32> looked;
    for (const quint32 spaceID : awaySpaces) {
        if (looked.contains(spaceID))
            continue;
        m_Spells->probeNow(spaceID, nowMs);
        if (const TTransferCommandPtr probe = container->takeProbe(spaceID)) {
            m_Retry.endWait(probe->getCommandID());
            m_ProbeGo.insert(probe->getCommandID());
            m_Spells->noteProbed(spaceID, nowMs);
            for (const quint32 beside : m_Spells->spacesBeside(spaceID))
                looked.insert(beside);
        }
    }
    start();
}

void CTransferManager::onSpaceSyncActiv(bool active, quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG << "Sync State changed (" << trueFalse(active) << "): " << spaceID;
    emit doSpaceSyncStateChanged(spaceID, active);
    if (active) {
        CJobContainer::instance()->setSpaceOnline(spaceID);
    } else {
        // The container aborts the space's running transfers and frees their slots; their
        // attempts end first, so what an abort reports changes nothing more.
        closeAttemptsOfSpace(spaceID);
        CJobContainer::instance()->setSpaceOffline(spaceID);
    }
    if (m_SyncState == CNetworkState::eOnline)
        start();
}

void CTransferManager::onAbortAll()
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG << "onAbortAll";
    killRetryTimer();
    CNetworkSettings::instance()->reinit();
    abortRunning();
    CJobContainer::instance()->abortAll();
    CSlotManager::instance()->clear();
    m_Retry.clear();
    killProbeTimer();
    m_Spells->clear();
    m_Restarts.clear();
    m_ProbeGo.clear();
    if (m_SyncState == CNetworkState::eOnline) {
        m_QueueDropped = false;
        init();
        emit doRestart();
        emit doReInit();
        start();
    } else {
        m_QueueDropped = true;
    }
}

void CTransferManager::onRemoveTransfersForSpace(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG << "Remove Transfers for Space " << spaceID;
    CJobContainer::instance()->removeBySpaceID(spaceID);
}

void CTransferManager::dropQueue()
{
    // Running operations are stopped, not only forgotten; the job manager rebuilds the queue
    // from the database when transfers may run again.
    abortRunning();
    CJobContainer::instance()->abortAll();
    CSlotManager::instance()->clear();
    m_QueueDropped = true;
}

void CTransferManager::rebuildDroppedQueue()
{
    if (!m_QueueDropped)
        return;
    m_QueueDropped = false;
    emit doReInit();
}

// ---- results every operation reports ----

void CTransferManager::onTimeOut(quint64 id)
{
    onTimeOutAt(id, CNetworkState::monotonicNowMs());
}

void CTransferManager::onTimeOutAt(quint64 id, qint64 nowMs)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG << "TimeOut " << id;
    // One time-out per attempt: a second one, or one after the result, changes nothing.
    if (!endAttempt(id, -1, CDepotFailure(CDepotFailure::eTimeOut)))
        return;
    CJobContainer *container = CJobContainer::instance();
    QSharedPointer<ATransferCommand> command = container->getAndRemoveDownload(id);
    if (!command)
        command = container->getUploadByID(id);
    if (!command)
        command = container->getAndRemoveDelete(id);
    if (!command)
        return;
    command->setFailed(true);
    command->setInTransfer(false);
    m_Retry.noteFailure(*command, nowMs);
    emit doTransferMessage(eMsgTimeOut, command->getGlobalID(), 0,
        quint32(qMax(0, CTransferRetryPolicy::cMaxRetrys - command->getRetrys())),
        CTransferRetryPolicy::cMaxRetrys);
    if (command->getCommandType() == 1 || command->getCommandType() == 2)
        container->addJob(command);
    QV_LOG_DEBUG << "Aborting...";
    // A failure the abort reports at once finds the attempt closed.
    command->abort();
    CSlotManager::instance()->releaseSlot(id);
    startAt(nowMs);
}

void CTransferManager::onProxyAuthenticationFailed()
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG << "Proxy Authentication Failed";
    dropQueue();
    emit doProxyAuthenticationFailed();
}

void CTransferManager::onUploadProgress(quint64 id, qint64 bytesSent, qint64 bytesTotal)
{
    QMutexLocker locker(&m_Mutex);
    const QSharedPointer<ATransferCommand> command = CJobContainer::instance()->getUploadByID(id);
    if (!command)
        return;
    // Data flows: the back-off is forgotten, the tries left are not given back. Not while
    // something else answers in the depot's place (a sign-in page, a proxy, a server that asks to
    // wait): it takes the bytes as well, and an attempt that sends and then meets it again would
    // restart at once, every time.
    if (!m_Spells->isAway(command->getSpaceID())
        || !CDepotFailure::answeredInItsPlace(command->getSpaceURL().getRequestUrl()))
        m_Retry.noteSuccess(id);
    emit doSetTransferProgress(command->getGlobalID(), 0, bytesTotal, bytesSent);
}

void CTransferManager::onDownloadProgress(quint64 id, qint64 bytesSent, qint64 bytesTotal)
{
    QMutexLocker locker(&m_Mutex);
    const QSharedPointer<ATransferCommand> command = CJobContainer::instance()->getDownload(id);
    if (!command)
        return;
    if (command->getResetRetrys())
        m_Retry.noteSuccess(id);
    if (m_LateDecoders.contains(id))
        joinLateSideDecoder(id, *command, bytesSent);
    emit doSetTransferProgress(command->getGlobalID(), 0, bytesTotal, bytesSent);
}
