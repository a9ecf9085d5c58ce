#include "CLogPoller.h"

#include "threading/LogMessageTemplate.h"

// The hosting servers' statistics and names. Not fetched yet: nothing is
// requested and nothing stored.
void CLogPoller::onPollForStatistic() { }

void CLogPoller::getHostServerName(const CTransferUrl2 &url, QString server)
{
    Q_UNUSED(url);
    Q_UNUSED(server);
}

void CLogPoller::startNextStatisticPoll() { }

bool CLogPoller::addStatisticDataToDB(quint32 spaceID, const QByteArray &name, const QString &value)
{
    Q_UNUSED(spaceID);
    Q_UNUSED(name);
    Q_UNUSED(value);
    return false;
}

void CLogPoller::onHostnameSuccessful(QByteArray data)
{
    Q_UNUSED(data);
}

void CLogPoller::onStatisticSuccessful(QByteArray data)
{
    Q_UNUSED(data);
}

void CLogPoller::onStatisticTimeOut() { }

void CLogPoller::onInternalStatisticError(AProtocol::TInternalErrorType error)
{
    Q_UNUSED(error);
}
