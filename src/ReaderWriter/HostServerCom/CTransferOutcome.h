#pragma once

#include "AProtocol.h"

#include <QtGlobal>

class ITransfer;
class ITransferData;

// The one outcome of a transfer's run. A run begins with start() and ends with
// the first outcome reported through this object; anything reported after that
// (a late reply, a time-out after an abort, an error after the end) is dropped,
// so the owner of the transfer hears of every run exactly once.
class CTransferOutcome
{
public:
    CTransferOutcome(ITransfer *transfer, quint64 id);

    // False (logged) when a run is already going on.
    bool start();
    bool isRunning() const { return m_Running; }
    // Ends the run without a signal; true when it was running (the caller reports).
    bool end();
    // For a reply slot: true when the run takes the reply. A reply after the run's end is
    // released; a reply without data ends the run failed, logged with `noDataText`.
    bool takesReply(ITransferData *data, const char *noDataText);

    void finished();
    void failed();
    void failedInternal(AProtocol::TInternalErrorType error);
    void timeOut();
    void correctRestoreID(quint64 restoreID, quint64 logNumber, quint64 logPosition);

private:
    ITransfer *m_Transfer;
    quint64 m_Id;
    bool m_Running = false;
};
