#pragma once

#include "ATransferCommand.h"

#include <QMetaType>
#include <QSharedPointer>

#include <QMap>

class CPutLog;

// The upload of one message package into its space's log.
class CTransferCommandSendMessages : public ATransferCommand
{
public:
    CTransferCommandSendMessages();
    // Base fields and the event count; the related blobs stay behind.
    CTransferCommandSendMessages(const CTransferCommandSendMessages &other);
    ~CTransferCommandSendMessages() override;

    // The blobs of the package: local path, and whether the package embeds it.
    const QMap<QString, bool> &getListOfRelatedBlobs() const { return m_RelatedBlobs; }
    void appendRelatedBlob(const QString &key, bool embedded) { m_RelatedBlobs.insert(key, embedded); }
    void setTransfer(CPutLog *putLog) { m_PutLog = putLog; }
    CPutLog *getTransfer() const;
    // Whether it holds a log append that has run already (and can serve no other run).
    bool holdsSpentTransfer() const;
    void setEventCount(quint32 count) { m_EventCount = count; }
    quint32 getEventCount() const { return m_EventCount; }
    // A package written again because its entry was lost: that entry, as the log writes positions
    // (empty for every other package, and for one whose loss left nothing to name).
    void setLostEntry(const QString &position) { m_LostEntry = position; }
    const QString &getLostEntry() const { return m_LostEntry; }
    // The package goes again because the depot lost it (a command made in this run; one rebuilt
    // from its row may be one too, and is a possible resend).
    void setSentAgain(bool again) { m_SentAgain = again; }
    bool isSentAgain() const { return m_SentAgain; }

    int getCommandType() const override { return 3; }
    bool isEmptyMessage() const override { return m_PutLog == nullptr; }
    void abort() override;
    void reset() override;
    bool hostDontSupportRangeRequest() const override;
    void startTransfer() override;

private:
    QMap<QString, bool> m_RelatedBlobs;
    CPutLog *m_PutLog = nullptr;
    quint32 m_EventCount = 0;
    QString m_LostEntry;
    bool m_SentAgain = false;
};

Q_DECLARE_METATYPE(QSharedPointer<CTransferCommandSendMessages>)
