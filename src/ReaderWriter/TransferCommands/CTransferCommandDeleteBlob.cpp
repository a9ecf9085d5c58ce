#include "CTransferCommandDeleteBlob.h"

#include "ReaderWriter/HostServerCom/CDelete.h"
#include "threading/QVAssert.h"

CTransferCommandDeleteBlob::CTransferCommandDeleteBlob() { }

CTransferCommandDeleteBlob::CTransferCommandDeleteBlob(const CTransferCommandDeleteBlob &other)
    : ATransferCommand(other)
{
}

CTransferCommandDeleteBlob::~CTransferCommandDeleteBlob()
{
    if (m_Delete)
        m_Delete->deleteLater();
}

void CTransferCommandDeleteBlob::abort()
{
    QV_THROW_ASSERT(m_Delete);
    m_Delete->abort();
    setInTransfer(false);
}

void CTransferCommandDeleteBlob::reset()
{
    QV_THROW_ASSERT(m_Delete);
    m_Delete->reset();
}

bool CTransferCommandDeleteBlob::hostDontSupportRangeRequest() const
{
    QV_THROW_ASSERT(m_Delete);
    return m_Delete->hostDontSupportRangeRequest();
}

void CTransferCommandDeleteBlob::startTransfer()
{
    QV_THROW_ASSERT(m_Delete);
    // Marked before the operation runs: a delete that fails at once, inside
    // processObject, reports its end while we are still in this call, and a flag
    // set after it would leave the command marked running for ever.
    markStarted();
    m_Delete->processObject();
}
