#include "CLogPoller.h"

#include "threading/LogMessageTemplate.h"

// Sync now, the sync switch, resume and the removal of spaces. Until the
// full handling is in, a request that cannot be served is answered at once.
void CLogPoller::onSyncNow(bool userRequest)
{
    Q_UNUSED(userRequest);
    QMutexLocker locker(&m_Mutex);
    if (m_State.loadAcquire() != ePolling) {
        emit doSyncNowDone();
        return;
    }
    m_ServerList.syncNow();
    if (!m_SyncNowRunning) {
        m_SyncNowRunning = true;
        onPollLogs(false);
    }
}

void CLogPoller::onSyncSpaceNow(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    m_ServerList.insertIntoPrioQueue(spaceID);
}

void CLogPoller::onSyncStateChanged(bool state)
{
    QMutexLocker locker(&m_Mutex);
    m_Online = state;
    if (!state)
        stopAllTasks();
}

void CLogPoller::onSpaceSyncStateChanged(quint32 spaceID, bool state)
{
    Q_UNUSED(spaceID);
    Q_UNUSED(state);
}

void CLogPoller::onRemoveSpaceForPolling(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    m_ServerList.remove(spaceID);
}

void CLogPoller::onSystemResuming()
{
    onSyncNow(false);
}
