#include "CLogPoller.h"

#include "threading/LogMessageTemplate.h"

// The WebDAV compatibility test of hosts not listed yet. For now no WebDAV
// host is tested: the existence check follows at once.
void CLogPoller::checkWebDAVCompatibility()
{
    QV_LOG_DEBUG << "no WebDAV spaces to check";
    checkWebDAVExistence();
}

void CLogPoller::onTestFinished()
{
    QMutexLocker locker(&m_Mutex);
    checkWebDAVExistence();
}
