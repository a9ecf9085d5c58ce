#include "CTransferRetryPolicy.h"

#include "ReaderWriter/TransferCommands/ATransferCommand.h"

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

int CTransferRetryPolicy::failures(quint64 commandID) const
{
    return m_BackOff.value(commandID).failures;
}

void CTransferRetryPolicy::clear()
{
    m_BackOff.clear();
}
