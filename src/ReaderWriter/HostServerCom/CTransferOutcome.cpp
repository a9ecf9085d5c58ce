/*
 * Lets each run of a transfer report one outcome: start() sets a flag, and the reporting methods
 * emit their signal only if end() finds it still set. A new start() is needed before anything can
 * be reported again.
 */
#include "CTransferOutcome.h"

#include "ITransfer.h"
#include "ITransferData.h"
#include "threading/LogMessageTemplate.h"

CTransferOutcome::CTransferOutcome(ITransfer *transfer, quint64 id)
    : m_Transfer(transfer)
    , m_Id(id)
{
}

bool CTransferOutcome::start()
{
    // A refused start leaves the current run untouched.
    if (m_Running) {
        QV_LOG_CRITICAL << "Already in Progress!";
        return false;
    }
    m_Running = true;
    return true;
}

bool CTransferOutcome::end()
{
    // The flag is cleared before the caller emits, so a slot that reports again is ignored and one
    // that calls start() begins a new run.
    const bool wasRunning = m_Running;
    m_Running = false;
    return wasRunning;
}

bool CTransferOutcome::takesReply(ITransferData *data, const char *noDataText)
{
    // Checked first, so a late reply cannot fail a run that has already ended.
    if (!m_Running) {
        IGuardedEmit::deleteEvent(data);
        return false;
    }
    if (!data) {
        QV_LOG_CRITICAL << noDataText;
        failed();
        return false;
    }
    return true;
}

void CTransferOutcome::finished()
{
    if (end())
        emit m_Transfer->doTransferFinished(m_Id);
}

void CTransferOutcome::failed()
{
    if (end())
        emit m_Transfer->doTransferFailed(m_Id);
}

void CTransferOutcome::failedInternal(AProtocol::TInternalErrorType error)
{
    if (end())
        emit m_Transfer->doTransferFailedInternal(m_Id, error);
}

void CTransferOutcome::timeOut()
{
    if (end())
        emit m_Transfer->doTimeOut(m_Id);
}

void CTransferOutcome::correctRestoreID(quint64 restoreID, quint64 logNumber, quint64 logPosition)
{
    if (end())
        emit m_Transfer->doCorrectRestoreID(m_Id, restoreID, logNumber, logPosition);
}
