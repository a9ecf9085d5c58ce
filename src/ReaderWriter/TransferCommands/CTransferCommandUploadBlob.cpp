#include "CTransferCommandUploadBlob.h"

#include "ReaderWriter/HostServerCom/CUpload.h"
#include "threading/QVAssert.h"

CTransferCommandUploadBlob::CTransferCommandUploadBlob() { }

CTransferCommandUploadBlob::CTransferCommandUploadBlob(const CTransferCommandUploadBlob &other)
    : ATransferCommand(other)
    , m_BlobName(other.m_BlobName)
    , m_RelatedMessageID(other.m_RelatedMessageID)
    , m_VersionID(other.m_VersionID)
    , m_RealFileName(other.m_RealFileName)
{
}

CTransferCommandUploadBlob::~CTransferCommandUploadBlob()
{
    // The operation may still be delivering its signals.
    if (m_Upload)
        m_Upload->deleteLater();
}

void CTransferCommandUploadBlob::abort()
{
    QV_THROW_ASSERT(m_Upload);
    m_Upload->abort();
    setInTransfer(false);
}

void CTransferCommandUploadBlob::reset()
{
    QV_THROW_ASSERT(m_Upload);
    m_Upload->reset();
}

void CTransferCommandUploadBlob::startTransfer()
{
    QV_THROW_ASSERT(m_Upload);
    markStarted();
    m_Upload->processObject();
}
