#pragma once

#include "AProtocol.h"
#include "CTransferOutcome.h"
#include "CTransferUrl2.h"
#include "ITransfer.h"

class ITransferData;

// Removes one object (a blob or a public file) from a depot: a login, then
// the delete request with a fresh key code. It tries once; retries are the
// scheduler's.
//
// Every run started by processObject() ends with exactly one of
// doTransferFinished, doTransferFailed, doTransferFailedInternal, doTimeOut or
// doCorrectRestoreID; abort() of a running delete ends it with
// doTransferFailed, and what the protocol still reports afterwards is only
// logged ("Already aborted!").
class CDelete : public ITransfer
{
    Q_OBJECT

public:
    // Takes over the protocol.
    CDelete(AProtocol *protocol, const CTransferUrl2 &url, quint64 commandId);
    ~CDelete() override;

    void processObject() override;
    void abort() override;
    void reset() override;
    bool isDAV() const override;

public slots:
    void onLoginSuccessful(ITransferData *data);
    void onInternalError(AProtocol::TInternalErrorType error);
    void onCorrectRestoreID(quint64 restoreID, quint64 logNumber, quint64 logPosition);
    void onTimeOut();
    void onFinished();

private:
    // True while the run may still report; logs what comes after it ended.
    bool acceptsOutcome();

    AProtocol *m_Protocol;
    CTransferUrl2 m_Url;
    bool m_Aborted = false;
    quint64 m_CommandId;
    CTransferOutcome m_Outcome;
};
