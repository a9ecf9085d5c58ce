/*
 * Uploads a blob either by its own CUpload or by a completion of its parts. operation() picks
 * which one the scheduler's calls reach, and a set completion takes precedence. Once the
 * completion is dropped, the same calls fall back to the upload.
 */
#include "CTransferCommandUploadBlob.h"

#include "ReaderWriter/HostServerCom/CUpload.h"
#include "ReaderWriter/HostServerCom/ITransfer.h"
#include "threading/QVAssert.h"

#include <utility>

CTransferCommandUploadBlob::CTransferCommandUploadBlob() { }

// Neither operation is copied, only the data describing the blob, including the part's row id.
CTransferCommandUploadBlob::CTransferCommandUploadBlob(const CTransferCommandUploadBlob &other)
    : ATransferCommand(other)
    , m_BlobName(other.m_BlobName)
    , m_RelatedMessageID(other.m_RelatedMessageID)
    , m_VersionID(other.m_VersionID)
    , m_RealFileName(other.m_RealFileName)
    , m_PartRowID(other.m_PartRowID)
{
}

CTransferCommandUploadBlob::~CTransferCommandUploadBlob()
{
    // The operation may still be delivering its signals.
    if (m_Upload)
        m_Upload->deleteLater();
    if (m_PartCompletion)
        m_PartCompletion->deleteLater();
}

ITransfer *CTransferCommandUploadBlob::operation() const
{
    if (m_PartCompletion)
        return m_PartCompletion;
    return m_Upload;
}

void CTransferCommandUploadBlob::setPartCompletion(ITransfer *completion)
{
    ITransfer *old = std::exchange(m_PartCompletion, completion);
    // Setting the completion already held must not end it, so that case returns here with the
    // pointer unchanged.
    if (!old || old == completion)
        return;
    // Ended in its own thread, whichever thread lets it go.
    QMetaObject::invokeMethod(old, [old] {
        // Cut off before the abort, so that its end isn't reported as the end of this command.
        old->disconnect();
        old->abort();
        old->deleteLater();
    });
}

void CTransferCommandUploadBlob::abort()
{
    ITransfer *running = operation();
    QV_THROW_ASSERT(running);
    // Without a completion, running is the non-null upload and the comparison fails, so the else
    // branch aborts it and keeps it held.
    if (running == m_PartCompletion) {
        // A completion serves one run: the next start decides anew (the part may be gone).
        setPartCompletion(nullptr);
        // Cleared together with the completion, so no row id outlasts the run it belonged to.
        m_PartRowID = 0;
    } else {
        running->abort();
    }
    setInTransfer(false);
}

void CTransferCommandUploadBlob::reset()
{
    ITransfer *running = operation();
    QV_THROW_ASSERT(running);
    running->reset();
}

void CTransferCommandUploadBlob::startTransfer()
{
    ITransfer *running = operation();
    QV_THROW_ASSERT(running);
    markStarted();
    running->processObject();
}
