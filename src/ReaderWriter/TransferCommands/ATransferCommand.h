#pragma once

#include "ReaderWriter/HostServerCom/CTransferUrl2.h"

#include <QObject>
#include <QString>

#include <atomic>

// One unit of work for the transfer scheduler: the upload of a blob or a
// message package, the download of a blob or a message file, or the deletion
// of a depot object. Commands travel between threads as shared pointers; the
// job manager's thread queues them, the scheduler's thread drives them and the
// job container flags them. The flags the scheduler writes outside the
// container's lock are atomic, so a flag written by one thread is never torn or
// lost against the container's write of another.
class ATransferCommand : public QObject
{
public:
    ATransferCommand();
    // Copies every field into a new object without parent; never an operation.
    ATransferCommand(const ATransferCommand &other);
    ~ATransferCommand() override;

    quint32 getSpaceID() const { return m_SpaceID; }
    void setSpaceID(quint32 spaceID) { m_SpaceID = spaceID; }
    QString getGlobalID() const { return m_GlobalID; }
    void setGlobalID(const QString &globalID) { m_GlobalID = globalID; }
    bool isInTransfer() const { return m_InTransfer.load(); }
    void setInTransfer(bool inTransfer) { m_InTransfer.store(inTransfer); }
    quint64 getCommandID() const { return m_CommandID; }
    void setCommandID(quint64 commandID) { m_CommandID = commandID; }
    quint64 getTransferID() const { return m_TransferID; }
    void setTransferID(quint64 transferID) { m_TransferID = transferID; }
    bool getFailed() const { return m_Failed.load(); }
    void setFailed(bool failed) { m_Failed.store(failed); }
    bool getSpaceHasError() const { return m_SpaceHasError.load(); }
    void setSpaceHasError(bool hasError) { m_SpaceHasError.store(hasError); }
    qint32 getRetrys() const { return m_Retrys.load(); }
    void setRetrys(qint32 retrys) { m_Retrys.store(retrys); }
    // Counts one attempt: a positive count goes down by one in one atomic step
    // (-1, no limit, and 0 stay as they are).
    void countRetry();
    bool isTransferOffline() const { return m_TransferOffline.load(); }
    void setTransferOffline(bool offline) { m_TransferOffline.store(offline); }
    void setSpaceName(const QString &spaceName) { m_SpaceName = spaceName; }
    CTransferUrl2 getSpaceURL() const { return m_SpaceURL; }
    void setSpaceURL(const CTransferUrl2 &url) { m_SpaceURL = url; }
    QString getGlobalSpaceID() const { return m_GlobalSpaceID; }
    void setGlobalSpaceID(const QString &globalSpaceID) { m_GlobalSpaceID = globalSpaceID; }
    quint64 getSeekPos() const { return m_SeekPos; }
    void setSeekPos(quint64 seekPos) { m_SeekPos = seekPos; }
    QString getSourceFilePathAndName() const { return m_SourceFile; }
    void setSourceFilePathAndName(const QString &path) { m_SourceFile = path; }
    bool getResetRetrys() const { return m_ResetRetrys.load(); }
    void setResetRetrys(bool reset) { m_ResetRetrys.store(reset); }
    // The object may already be on the depot: an attempt was started before
    // (its reply may have been lost), or the command was rebuilt from a row
    // that a crash may have left behind after the upload. Whoever appends the
    // object to a space log must first look whether it is there already.
    bool isPossibleResend() const { return m_PossibleResend.load(); }
    void setPossibleResend(bool possible) { m_PossibleResend.store(possible); }
    // Notes an attempt: from the second on, an earlier one may have arrived.
    void noteAttempt()
    {
        if (m_Attempted.exchange(true))
            m_PossibleResend.store(true);
    }

    virtual int getCommandType() const { return -1; }
    virtual bool isEmptyMessage() const = 0;
    virtual void abort() = 0;
    virtual void reset() = 0;
    virtual bool hostDontSupportRangeRequest() const = 0;
    virtual void startTransfer() = 0;

    bool m_IsPublic = false;
    qint64 m_TransferSize = 0;

protected:
    // startTransfer's first step for the commands that mark themselves first.
    void markStarted()
    {
        noteAttempt();
        m_InTransfer.store(true);
    }

private:
    ATransferCommand &operator=(const ATransferCommand &) = delete;

    quint32 m_SpaceID = 0;
    QString m_GlobalID;
    std::atomic<bool> m_InTransfer {false};
    quint64 m_CommandID = 0;
    quint64 m_TransferID = 0;
    std::atomic<bool> m_Failed {false};
    std::atomic<bool> m_SpaceHasError {false};
    std::atomic<qint32> m_Retrys {-1};
    std::atomic<bool> m_TransferOffline {false};
    QString m_SpaceName;
    CTransferUrl2 m_SpaceURL;
    QString m_GlobalSpaceID;
    quint64 m_SeekPos = 0;
    QString m_SourceFile {QLatin1String("")};
    std::atomic<bool> m_ResetRetrys {true};
    std::atomic<bool> m_PossibleResend {false};
    std::atomic<bool> m_Attempted {false};
};
