#pragma once

#include "ATransferCommand.h"
#include "ReaderWriter/HostServerCom/CBlobPartTransfer.h"

#include <QMutex>

// The writing (or the deletion) of one blob part, with its row in the upload queue (the
// command's transfer id): it waits in its space's upload list ahead of the blob's own upload,
// which completes the part once this command has left.
class CTransferCommandBlobPart : public ATransferCommand
{
public:
    CTransferCommandBlobPart() = default;
    ~CTransferCommandBlobPart() override;

    void setMode(CBlobPartTransfer::EMode mode) { m_Mode = mode; }
    CBlobPartTransfer::EMode mode() const { return m_Mode; }
    void setPartName(const QString &name) { m_PartName = name; }
    QString partName() const { return m_PartName; }
    // The size the part's row records.
    void setRecorded(qint64 size) { m_Recorded = size; }
    qint64 recorded() const { return m_Recorded; }
    // The blob's file once it is packed (a part resumed after a restart); empty while packing.
    void setBlobFile(const QString &path) { m_BlobFile = path; }
    QString blobFile() const { return m_BlobFile; }

    // Takes over the operation.
    void setTransfer(CBlobPartTransfer *transfer);
    CBlobPartTransfer *transfer() const;

    int getCommandType() const override { return 4; }
    bool isEmptyMessage() const override { return transfer() == nullptr; }
    // The operation is dropped: the next start prepares a new one, which measures the part.
    void abort() override;
    void reset() override { }
    bool hostDontSupportRangeRequest() const override { return false; }
    void startTransfer() override;

private:
    CBlobPartTransfer::EMode m_Mode = CBlobPartTransfer::eWrite;
    QString m_PartName;
    qint64 m_Recorded = 0;
    QString m_BlobFile;
    mutable QMutex m_Mutex;
    CBlobPartTransfer *m_Transfer = nullptr;
};
