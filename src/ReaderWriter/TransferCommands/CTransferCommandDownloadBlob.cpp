/*
 * Forwards the scheduler's calls to a CDownload that must be set first, since each forwarding call
 * asserts it. Starting marks the command as in transfer, and abort() clears that mark but keeps
 * the download.
 */
#include "CTransferCommandDownloadBlob.h"

#include "ReaderWriter/HostServerCom/CDownload.h"
#include "threading/QVAssert.h"

CTransferCommandDownloadBlob::CTransferCommandDownloadBlob() { }

// The download itself is not copied: two commands holding it would both delete it.
CTransferCommandDownloadBlob::CTransferCommandDownloadBlob(const CTransferCommandDownloadBlob &other)
    : ATransferCommand(other)
    , m_FileName(other.m_FileName)
    , m_IsMessage(other.m_IsMessage)
    , m_LastTry(other.m_LastTry)
    , m_Size(other.m_Size)
    , m_CompletionMayBeRecorded(other.m_CompletionMayBeRecorded)
{
}

CTransferCommandDownloadBlob::~CTransferCommandDownloadBlob()
{
    if (m_Download)
        m_Download->deleteLater();
}

void CTransferCommandDownloadBlob::changeToLastLog()
{
    QV_THROW_ASSERT(m_Download);
    m_Download->changeToLastLog();
}

void CTransferCommandDownloadBlob::abort()
{
    QV_THROW_ASSERT(m_Download);
    m_Download->abort();
    setInTransfer(false);
}

bool CTransferCommandDownloadBlob::hostDontSupportRangeRequest() const
{
    QV_THROW_ASSERT(m_Download);
    return m_Download->hostDontSupportRangeRequest();
}

void CTransferCommandDownloadBlob::startTransfer()
{
    QV_THROW_ASSERT(m_Download);
    // Marked before the run, so an end reported from within processObject() isn't overwritten by a
    // late mark.
    markStarted();
    m_Download->processObject();
}
