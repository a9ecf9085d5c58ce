#include "CLogPoller.h"

void CLogPoller::onPollLogs(bool successfullPolledWithoutData)
{
    Q_UNUSED(successfullPolledWithoutData);
}

void CLogPoller::pollCurrentSpace(bool successfullPolledWithoutData)
{
    Q_UNUSED(successfullPolledWithoutData);
}

void CLogPoller::onRequestWatchdog() { }

void CLogPoller::onSpaceErrorRetry() { }

void CLogPoller::onLogFailed(quint64 spaceID)
{
    Q_UNUSED(spaceID);
}

void CLogPoller::onTimeOut(quint64 spaceID)
{
    Q_UNUSED(spaceID);
}

void CLogPoller::onLogFailedInternal(quint64 spaceID, AProtocol::TInternalErrorType error)
{
    Q_UNUSED(spaceID);
    Q_UNUSED(error);
}
