#include "CTransferManager.h"

#include "threading/LogMessageTemplate.h"

// Hosting the server log poller. Not built yet: no poller runs, so no space log is read.

void CTransferManager::initLogPoller()
{
    if (m_LogPollerThread)
        return;
    QV_LOG_WARNING << "log poller not built yet: space logs are not read";
}

void CTransferManager::terminateLogPoller()
{
    deleteLogPoller();
}

void CTransferManager::deleteLogPoller()
{
    // No poller is ever created here yet; its thread, if any, has nothing to run.
    Q_ASSERT(!m_LogPollerImpl);
    delete m_LogPollerThread;
    m_LogPollerThread = nullptr;
}

void CTransferManager::onLogPollerEnded()
{
    QV_LOG_DEBUG << "onLogPollerEnded";
}

void CTransferManager::onLogFinished(quint64 spaceID)
{
    QV_LOG_WARNING << "log results not built yet; log of space" << spaceID << "ignored";
}

void CTransferManager::onLogProgress(quint64 spaceID, qint64 bytesTransferred, qint64 bytesTotal)
{
    Q_UNUSED(spaceID)
    Q_UNUSED(bytesTransferred)
    Q_UNUSED(bytesTotal)
}

void CTransferManager::onLogFailed(quint64 spaceID)
{
    QV_LOG_WARNING << "log results not built yet; failed log of space" << spaceID << "ignored";
}

void CTransferManager::onLogFailedInternal(quint64 spaceID, AProtocol::TInternalErrorType error)
{
    QV_LOG_WARNING << "log results not built yet; failed log of space" << spaceID << "ignored:" << int(error);
}

void CTransferManager::onLogTimeOut(quint64 spaceID)
{
    QV_LOG_WARNING << "log results not built yet; time-out of space" << spaceID << "ignored";
}

void CTransferManager::onShowInBrowser(QString html)
{
    QMutexLocker locker(&m_Mutex);
    emit doShowInBrowser(html);
}

void CTransferManager::onSpaceDeleted(quint32 spaceID)
{
    QV_LOG_WARNING << "log results not built yet; deleted space" << spaceID << "not passed on";
}

void CTransferManager::onLogPollerChanged(bool start)
{
    QV_LOG_WARNING << "log poller not built yet; change to" << start << "ignored";
}
