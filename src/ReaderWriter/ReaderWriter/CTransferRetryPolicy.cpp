#include "CTransferRetryPolicy.h"

#include "ReaderWriter/TransferCommands/ATransferCommand.h"
#include "misc/CRetryCounter.h"

qint64 CTransferRetryPolicy::clampTimer(qint64 ms)
{
    return qBound(cMinTimerMs, ms, cMaxTimerMs);
}

qint64 CTransferRetryPolicy::idleRetryMs(qint64 webDavMessageUploads)
{
    return clampTimer(webDavMessageUploads > 1 ? cShortIdleRetryMs : cLongIdleRetryMs);
}

qint64 CTransferRetryPolicy::backOffMs(int failures, qint64 firstMs, qint64 maxMs)
{
    return CRetryCounter::doublingPause(failures, firstMs, maxMs);
}

void CTransferRetryPolicy::setBackOffSteps(qint64 firstMs, qint64 maxMs)
{
    m_FirstBackOffMs = qMax<qint64>(1, firstMs);
    m_MaxBackOffMs = qMax(m_FirstBackOffMs, maxMs);
}

void CTransferRetryPolicy::noteFailure(ATransferCommand &command, qint64 nowMs)
{
    if (command.getRetrys() < 0)
        command.setRetrys(cMaxRetrys);
    SBackOff &entry = m_BackOff[command.getCommandID()];
    if (entry.failures < cMaxRetrys)
        ++entry.failures;
    entry.notBeforeMs = nowMs + backOffMs(entry.failures, m_FirstBackOffMs, m_MaxBackOffMs);
    // Whatever failed now says itself whether it waits for room.
    entry.forRoom = false;
}

void CTransferRetryPolicy::waitForRoom(quint64 commandID)
{
    const auto it = m_BackOff.find(commandID);
    if (it != m_BackOff.end())
        it->forRoom = true;
}

bool CTransferRetryPolicy::waitsForRoom(quint64 commandID) const
{
    return m_BackOff.value(commandID).forRoom;
}

int CTransferRetryPolicy::roomIsThere()
{
    int waited = 0;
    for (SBackOff &entry : m_BackOff) {
        if (!entry.forRoom)
            continue;
        entry.forRoom = false;
        entry.notBeforeMs = 0;
        ++waited;
    }
    return waited;
}

void CTransferRetryPolicy::noteSuccess(quint64 commandID)
{
    m_BackOff.remove(commandID);
}

int CTransferRetryPolicy::depotAnswered(const QList<quint64> &commandIDs)
{
    int started = 0;
    for (const quint64 id : commandIDs) {
        const auto it = m_BackOff.find(id);
        if (it == m_BackOff.end())
            continue;
        // The depot coming back makes no room on this disk.
        if (it->forRoom)
            continue;
        m_BackOff.erase(it);
        ++started;
    }
    return started;
}

void CTransferRetryPolicy::endWait(quint64 commandID)
{
    const auto it = m_BackOff.find(commandID);
    if (it != m_BackOff.end())
        it->notBeforeMs = 0;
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

void CTransferRetryPolicy::clearExcept(const QList<quint64> &kept)
{
    QHash<quint64, SBackOff> left;
    for (const quint64 commandID : kept) {
        const auto it = m_BackOff.constFind(commandID);
        if (it != m_BackOff.constEnd())
            left.insert(commandID, *it);
    }
    m_BackOff.swap(left);
}
