/*
 * Owns the operation that handles one blob part and swaps it under a mutex. Replacing, aborting
 * and destroying all end in release(), which hands the work to the operation's thread. After
 * abort() the command is empty, so setTransfer() must come before the next startTransfer().
 */
#include "CTransferCommandBlobPart.h"

#include "threading/QVAssert.h"

#include <QMutexLocker>

namespace {

// Ends an operation in its own thread, whichever thread lets it go.
void release(CBlobPartTransfer *transfer, bool aborted)
{
    if (!transfer)
        return;
    QMetaObject::invokeMethod(transfer, [transfer, aborted] {
        // Disconnected first, so the abort reports nothing to former listeners.
        transfer->disconnect();
        if (aborted)
            transfer->abort();
        transfer->deleteLater();
    });
}

} // namespace

CTransferCommandBlobPart::~CTransferCommandBlobPart()
{
    release(m_Transfer, true);
}

void CTransferCommandBlobPart::setTransfer(CBlobPartTransfer *transfer)
{
    CBlobPartTransfer *old = nullptr;
    {
        QMutexLocker locker(&m_Mutex);
        old = std::exchange(m_Transfer, transfer);
    }
    // Released outside the lock, because in the operation's own thread release() runs the abort at
    // once.
    release(old, true);
}

CBlobPartTransfer *CTransferCommandBlobPart::transfer() const
{
    QMutexLocker locker(&m_Mutex);
    return m_Transfer;
}

void CTransferCommandBlobPart::abort()
{
    setTransfer(nullptr);
    setInTransfer(false);
}

void CTransferCommandBlobPart::startTransfer()
{
    CBlobPartTransfer *running = transfer();
    QV_THROW_ASSERT(running);
    markStarted();
    running->processObject();
}
