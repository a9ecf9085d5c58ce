#include "CLogPoller.h"

#include "threading/LogMessageTemplate.h"

// The registration server's message and media polls. Not polled yet.
void CLogPoller::onPollForInvitations() { }

void CLogPoller::onInvitationPollNow()
{
    QMutexLocker locker(&m_Mutex);
    if (m_State.loadAcquire() != ePolling)
        QV_LOG_WARNING << "LogPoller not ready!";
}

void CLogPoller::onInvitationPollFinished(bool gotInvitation)
{
    Q_UNUSED(gotInvitation);
}

void CLogPoller::onInternalInvitationError(AProtocol::TInternalErrorType error)
{
    Q_UNUSED(error);
}

void CLogPoller::onPollForMedia() { }
