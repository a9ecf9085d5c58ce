#include "CLogPoller.h"

#include "threading/LogMessageTemplate.h"

// Whether the WebDAV spaces still exist on their servers. For now no WebDAV
// space is checked: polling starts at once.
void CLogPoller::checkWebDAVExistence()
{
    QV_LOG_DEBUG << "no WebDAV spaces to check";
    m_WebDAVSpacesToCheck.clear();
    m_State.fetchAndStoreOrdered(ePolling);
    onPollForInvitations();
    onPollLogs(false);
    onPollForStatistic();
}

void CLogPoller::checkNextSpace() { }

void CLogPoller::onDirectoryExists(bool exists)
{
    Q_UNUSED(exists);
}

void CLogPoller::onTimeOut() { }

void CLogPoller::onProxyAuthenticationFailed()
{
    emit doProxyAuthenticationFailed();
}

void CLogPoller::onInternalError(AProtocol::TInternalErrorType error)
{
    Q_UNUSED(error);
}
