/*
 * Connects a logical protocol to the transfer interface: the constructor wires the protocol's
 * signals to the transfer's own, and abort, reset and isDAV pass through to it. The operations go
 * through isValid() first, so without a protocol they log and do nothing.
 */
#include "CLogTransfer.h"

#include "ALogicalProtocol.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

CLogTransfer::CLogTransfer(ALogicalProtocol *protocol, ERelay relay)
    : m_Protocol(protocol)
{
    AProtocol::registerMetaTypes();
    if (!isValid())
        return;
    using L = ALogicalProtocol;
    using T = ITransfer;
    // The chain stops at the first connection that fails, and connRes carries that failure down to
    // the assert at the end.
    bool connRes = connect(m_Protocol, &L::doTimeOut, this, &T::doTimeOut)
        && connect(m_Protocol, &L::doProxyAuthenticationFailed, this, &T::doProxyAuthenticationFailed)
        && connect(m_Protocol, &L::doTransferProgress, this, &T::doTransferProgress)
        && connect(m_Protocol, &L::doTransferFailedInternal, this, &T::doTransferFailedInternal)
        && connect(m_Protocol, &L::doCorrectRestoreID, this, &T::doCorrectRestoreID, Qt::QueuedConnection)
        && connect(m_Protocol, &L::doTransferFinished, this, &T::doTransferFinished)
        && connect(m_Protocol, &L::doTransferFailed, this, &T::doTransferFailed);
    if (connRes && relay == eOutcomesAndPollReports) {
        connRes = connect(m_Protocol, &L::doNextTransfer, this, &T::doNextTransfer)
            && connect(m_Protocol, &L::doEntrySentAgain, this, &T::doEntrySentAgain)
            && connect(m_Protocol, &L::doNewMessage, this, &T::doNewMessage)
            && connect(m_Protocol, &L::doChangeLogPage, this, &T::doChangeLogPage);
    }
    connRes = connRes && connect(m_Protocol, &L::doShowInBrowser, this, &T::doShowInBrowser);
    if (!connRes)
        qvThrowAssert("connRes", __FILE__, __LINE__);
}

CLogTransfer::~CLogTransfer()
{
    if (m_Protocol) {
        // Disconnecting first keeps late reports from a transfer that is going away. deleteLater
        // leaves the deletion to the event loop, so the transfer may be destroyed while the
        // protocol is still emitting a signal.
        m_Protocol->disconnect(this);
        m_Protocol->deleteLater();
    }
}

bool CLogTransfer::isValid() const
{
    if (m_Protocol)
        return true;
    QV_LOG_CRITICAL << "No logical Protocol!";
    return false;
}

void CLogTransfer::abort()
{
    if (isValid())
        m_Protocol->abort();
}

void CLogTransfer::reset()
{
    if (isValid())
        m_Protocol->reset();
}

bool CLogTransfer::isDAV() const
{
    // The order matters: the || stops before a null protocol would be used.
    return !isValid() || m_Protocol->isDAV();
}
