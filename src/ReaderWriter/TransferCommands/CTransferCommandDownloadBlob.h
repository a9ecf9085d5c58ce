#pragma once

#include "ATransferCommand.h"

#include <QMetaType>
#include <QSharedPointer>

class CDownload;

// The download of one blob, or of a message file of a space's log.
class CTransferCommandDownloadBlob : public ATransferCommand
{
public:
    CTransferCommandDownloadBlob();
    CTransferCommandDownloadBlob(const CTransferCommandDownloadBlob &other);
    ~CTransferCommandDownloadBlob() override;

    void setDownload(CDownload *download) { m_Download = download; }
    CDownload *getDownload() const { return m_Download; }
    void setFileName(const QString &name) { m_FileName = name; }
    QString getFileName() const { return m_FileName; }
    bool isMessage() const { return m_IsMessage; }
    void setIsMessage(bool isMessage) { m_IsMessage = isMessage; }
    bool isLastTry() const { return m_LastTry; }
    void setLastTry(bool lastTry) { m_LastTry = lastTry; }
    qint64 getSize() const { return m_Size; }
    void setSize(qint64 size) { m_Size = size; }
    // Set when recording this blob's completion failed in a way that may have committed all the
    // same (the database's answer lost): its completion then looks for what is recorded first.
    bool completionMayBeRecorded() const { return m_CompletionMayBeRecorded; }
    void setCompletionMayBeRecorded(bool may) { m_CompletionMayBeRecorded = may; }

    // Points the download at the log's "last.log"; the next start fetches it from there.
    void changeToLastLog();

    int getCommandType() const override { return 1; }
    bool isEmptyMessage() const override { return m_Download == nullptr; }
    void abort() override;
    void reset() override { }
    bool hostDontSupportRangeRequest() const override;
    void startTransfer() override;

private:
    CDownload *m_Download = nullptr;
    QString m_FileName;
    bool m_IsMessage = false;
    bool m_LastTry = false;
    qint64 m_Size = 0;
    bool m_CompletionMayBeRecorded = false;
};

Q_DECLARE_METATYPE(QSharedPointer<CTransferCommandDownloadBlob>)
