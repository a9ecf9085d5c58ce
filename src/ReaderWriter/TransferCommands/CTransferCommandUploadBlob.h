#pragma once

#include "ATransferCommand.h"

#include <QMetaType>
#include <QSharedPointer>

class CUpload;
class ITransfer;

// The upload of one blob, or of one published file.
class CTransferCommandUploadBlob : public ATransferCommand
{
public:
    CTransferCommandUploadBlob();
    // Base and data fields; never the operation.
    CTransferCommandUploadBlob(const CTransferCommandUploadBlob &other);
    ~CTransferCommandUploadBlob() override;

    void setBlobName(const QString &name) { m_BlobName = name; }
    QString getBlobName() const { return m_BlobName; }
    void setRelatedMessageID(const QString &id) { m_RelatedMessageID = id; }
    QString getRelatedMessageID() const { return m_RelatedMessageID; }
    void setVersionID(qint32 versionID) { m_VersionID = versionID; }
    qint32 getVersionID() const { return m_VersionID; }
    void setRealFileName(const QString &name) { m_RealFileName = name; }
    QString getRealFileName() const { return m_RealFileName; }
    // Takes over the operation.
    void setUpload(CUpload *upload) { m_Upload = upload; }
    CUpload *getUpload() const { return m_Upload; }
    // Instead of the upload: the blob's part, written up while it was packed, moved to the
    // blob's name. Takes over the operation; null drops it (the next start prepares anew).
    void setPartCompletion(ITransfer *completion);
    ITransfer *getPartCompletion() const { return m_PartCompletion; }
    // The part row whose part this blob's upload completes (0: none).
    void setPartRowID(quint32 rowID) { m_PartRowID = rowID; }
    quint32 getPartRowID() const { return m_PartRowID; }

    int getCommandType() const override { return 0; }
    bool isEmptyMessage() const override { return m_Upload == nullptr && m_PartCompletion == nullptr; }
    void abort() override;
    void reset() override;
    bool hostDontSupportRangeRequest() const override { return false; }
    void startTransfer() override;

private:
    // The operation a start runs: the part's completion when there is one, else the upload.
    ITransfer *operation() const;

    QString m_BlobName;
    QString m_RelatedMessageID;
    qint32 m_VersionID = 0;
    QString m_RealFileName;
    CUpload *m_Upload = nullptr;
    ITransfer *m_PartCompletion = nullptr;
    quint32 m_PartRowID = 0;
};

Q_DECLARE_METATYPE(QSharedPointer<CTransferCommandUploadBlob>)
