#include "CLogPoller.h"

#include "ReaderWriter/HostServerCom/CGetLog.h"
#include "threading/LogMessageTemplate.h"

// Requests from outside the poller's own rhythm: sync now (the user's, or
// after the registration server came back, the database server answered again or the machine woke), sync now
// for one space after its upload, the sync switch, a space's sync state, a space that is no longer to be
// polled, and the machine waking from sleep.

namespace {

// A log request older than this is taken as hung by a request that does not
// come from the user, and replaced.
constexpr qint64 cSyncStaleRequestSecs = 600;

} // namespace

void CLogPoller::onSyncNow(bool userRequest)
{
    QMutexLocker locker(&m_Mutex);
    if (getState() != ePolling) {
        QV_LOG_WARNING << "LogPoller not ready!";
        if (userRequest)
            emit doSyncNowDone();
        return;
    }
    if (!m_Online) {
        QV_LOG_WARNING << "QV is offline!";
        if (userRequest)
            emit doSyncNowDone();
        return;
    }
    for (quint32 spaceID : m_ServerList.getLastErrors())
        emit doLogFinished(quint64(spaceID));
    m_ServerList.clearErrors();
    m_ServerList.setAllEnabled();
    m_ServerList.syncNow();
    m_ServerList.resetServerReachable();
    if (m_SyncNowRunning)
        return;
    saveKillTimer(m_LogTimer, "m_LogTimer");

    if (userRequest) {
        m_SyncNowRunning = true;
        if (m_LogTransfer) {
            // An aborted read says nothing of the depot.
            m_ReadOutcomeNoted = true;
            m_LogTransfer->abort();
        }
        m_PollRound.clear();
        // For a depot that is away the read that follows is one look, its next probe: the
        // back-off goes on from it where it stood instead of asking again a moment later.
        m_Pace.lookNow(now());
        armDepotProbe();
        // The wait for the cleared cycle's next space goes with it: held back by another poll,
        // the user's cycle retries at once instead of waiting out the poll interval.
        saveKillTimer(m_PollCurrentSpaceTimer, "m_PollCurrentSpaceTimer");
    } else {
        // A request time that was never set counts as stale: nothing runs to protect.
        const bool stale = !m_LogRequestTime.isValid()
            || m_LogRequestTime.secsTo(QDateTime::currentDateTimeUtc()) > cSyncStaleRequestSecs;
        if (m_SlotRetryPending && !stale)
            return;
        if (m_LogPollRunning && !stale)
            return;
        if (stale && m_LogTransfer) {
            QV_LOG_DEBUG << "Aborting sleeping Request!";
            m_ReadOutcomeNoted = true;
            m_LogTransfer->abort();
        }
    }
    onPollForInvitations();
    onPollLogs(false);
    onPollForStatistic();
}

void CLogPoller::onDataBaseAnswering()
{
    // Messages met while the server was gone were not recorded (their positions stayed): they
    // are read again now.
    QV_LOG_DEBUG << "the database answers again: polling every space";
    onSyncNow(false);
}

void CLogPoller::onSyncSpaceNow(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    if (getState() != ePolling) {
        QV_LOG_WARNING << "LogPoller not ready!";
        return;
    }
    QV_LOG_DEBUG << "onSyncSpaceNow" << spaceID;
    // A space the list does not hold would enter the cycle as an empty
    // entry and be polled at an empty URL: it is dropped.
    if (!m_ServerList.containsSpace(spaceID)) {
        QV_LOG_WARNING << "onSyncSpaceNow for a space that is not polled:" << spaceID;
        return;
    }
    m_ServerList.insertIntoPrioQueue(spaceID);
    m_ServerList.syncNow();
    bool inRound = false;
    for (const CLogSpaceEntry &entry : qAsConst(m_PollRound)) {
        if (entry.getSpaceID() == spaceID)
            inRound = true;
    }
    if (!inRound) {
        m_PollRound.append(m_ServerList.getEntryForSpaceID(spaceID));
        if (m_PollRound.size() > 1)
            m_PollRound.swapItemsAt(0, m_PollRound.size() - 1);
    }
    m_PollNow = true;
    if (!m_LogPollRunning)
        onPollLogs(false);
}

void CLogPoller::onSyncStateChanged(bool state)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG << "onSyncStateChanged " << (state ? "true" : "false");
    m_Online = state;
    const int current = getState();
    if (current != ePolling && current != eInitialising && m_Online) {
        if (current == eStarted)
            onStartUp();
        else
            QV_LOG_WARNING << "LogPoller not ready, initializing!";
    } else if (!state) {
        stopAllTasks();
    } else if (current == ePolling) {
        onPollLogs(false);
        onPollForInvitations();
        onPollForStatistic();
    } else {
        onStartUp();
    }
}

void CLogPoller::onSpaceSyncStateChanged(quint32 spaceID, bool state)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG << "onSpaceSyncStateChanged " << spaceID << (state ? "true" : "false");
    onRestart();
}

void CLogPoller::onRemoveSpaceForPolling(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG << "onRemoveSpaceForPolling" << spaceID;
    stopAllTasks();
    m_ServerList.remove(spaceID);
    m_Pace.forget(spaceID);
    m_PassedStarted.remove(spaceID);
    m_OwnEntries.forgetSpace(spaceID);
    m_OwnRefreshedAt.remove(spaceID);
    CNetworkState::instance()->forgetDepot(spaceID);
    // Nor is it asked about again, nor polled from a cycle assembled before.
    m_WebDAVSpacesToCheck.remove(spaceID);
    m_ExistenceRecheck.remove(spaceID);
    const int current = getState();
    if (current == ePolling) {
        onPollLogs(false);
        onPollForInvitations();
        onPollForStatistic();
    } else if (current == eStarted || current == eInitialising) {
        onStartUp();
    }
    // Before the start and once terminating, nothing starts again.
}

void CLogPoller::onSystemResuming()
{
    QV_LOG_DEBUG << "Recieved onSystemResuming !!!";
    onSyncNow(false);
}
