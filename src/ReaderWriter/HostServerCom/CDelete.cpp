#include "CDelete.h"

#include "CHostServerTransferData.h"
#include "CKeyCode.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <new>

CDelete::CDelete(AProtocol *protocol, const CTransferUrl2 &url, quint64 commandId)
    : m_Protocol(protocol)
    , m_Url(url)
    , m_CommandId(commandId)
    , m_Outcome(this, commandId)
{
    AProtocol::registerMetaTypes();
    if (m_Protocol) {
        const bool connRes
            = connect(m_Protocol, &AProtocol::doLoginSuccessful, this, &CDelete::onLoginSuccessful)
            && connect(m_Protocol, &AProtocol::doInternalError, this, &CDelete::onInternalError)
            && connect(m_Protocol, &AProtocol::doCorrectRestoreID, this, &CDelete::onCorrectRestoreID,
                Qt::QueuedConnection)
            && connect(m_Protocol, &AProtocol::doTimeOut, this, &CDelete::onTimeOut)
            // A proxy that asks for a login: the depot cannot be reached through it (see CUpload).
            && connect(m_Protocol, &AProtocol::doProxyAuthenticationFailed, this,
                [this] { onInternalError(AProtocol::eProxyNotReachable); })
            && connect(m_Protocol, &AProtocol::doDeleted, this, &CDelete::onFinished);
        if (!connRes)
            qvThrowAssert("connRes", __FILE__, __LINE__);
    } else {
        QV_LOG_CRITICAL << "No Protocol!";
    }
    if (!m_Url.isValid())
        QV_LOG_CRITICAL << "No TransferURL!";
}

CDelete::~CDelete()
{
    if (m_Protocol) {
        m_Protocol->disconnect(this);
        m_Protocol->deleteLater();
    }
}

void CDelete::processObject()
{
    if (!m_Outcome.start())
        return;
    m_Aborted = false;
    if (!m_Protocol) {
        QV_LOG_CRITICAL << "No Protocol!";
        m_Outcome.failed();
        return;
    }
    m_Protocol->login(m_Url);
}

void CDelete::abort()
{
    m_Aborted = true;
    if (m_Protocol)
        m_Protocol->abort();
    else
        QV_LOG_CRITICAL << "No Protocol!";
    if (m_Outcome.isRunning()) {
        QV_LOG_DEBUG << "Delete aborted:" << m_CommandId;
        m_Outcome.failed();
    }
}

void CDelete::reset()
{
    // A delete keeps nothing of a run: the next one deletes the object again.
}

bool CDelete::isDAV() const
{
    if (!m_Protocol) {
        QV_LOG_CRITICAL << "No Protocol!";
        return true;
    }
    return m_Protocol->isDAV();
}

void CDelete::onLoginSuccessful(ITransferData *data)
{
    if (m_Aborted)
        QV_LOG_WARNING << "Already aborted!";
    if (!m_Outcome.takesReply(data, "No Data!"))
        return;
    auto *hostData = dynamic_cast<CHostServerTransferData *>(data);
    if (data->getType() == ITransferData::eHostServer && hostData) {
        QByteArray keyCode;
        if (!CKeyCode::compute(hostData->getKeyCode(), m_Url.getPassword(), keyCode)) {
            QV_LOG_WARNING << "next code from" << m_Url.toLogString()
                           << "gives no key code (no depot password, or a shorter next code)";
            m_Outcome.failed();
        } else if (auto *request = new (std::nothrow) CHostServerTransferData) {
            request->setSession(hostData->getSession());
            request->setKeyCode(keyCode);
            m_Protocol->del(m_Url, request);
        } else {
            QV_LOG_CRITICAL << "out of memory for the delete request";
            m_Outcome.failed();
        }
    } else if (data->getType() == ITransferData::eWebDAVServer) {
        m_Protocol->del(m_Url, nullptr);
    } else {
        QV_LOG_CRITICAL << "Unknown Transferdata-Type!";
        m_Outcome.failed();
    }
    IGuardedEmit::deleteEvent(data);
}

void CDelete::onFinished()
{
    if (acceptsOutcome())
        m_Outcome.finished();
}

void CDelete::onInternalError(AProtocol::TInternalErrorType error)
{
    if (acceptsOutcome())
        m_Outcome.failedInternal(error);
}

void CDelete::onTimeOut()
{
    if (!acceptsOutcome())
        return;
    // The protocol only reports its time-out; the request is given up here.
    m_Protocol->abort();
    m_Outcome.timeOut();
}

void CDelete::onCorrectRestoreID(quint64 restoreID, quint64 logNumber, quint64 logPosition)
{
    if (acceptsOutcome())
        m_Outcome.correctRestoreID(restoreID, logNumber, logPosition);
}

bool CDelete::acceptsOutcome()
{
    if (m_Aborted) {
        QV_LOG_WARNING << "Already aborted!";
        return false;
    }
    return m_Outcome.isRunning();
}
