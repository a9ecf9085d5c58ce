#pragma once

#include "CTransferCommandsList.h"
#include "QV2DataModules/CTransferManager.h"
#include "ReaderWriter/ReaderWriter/CNetworkState.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

class QTimerEvent;

// Where the scheduler takes its commands from. In the program this is the shared job container;
// the container decides the order within a kind and counts a hand-out against a command's retries.
class ITransferJobSource
{
public:
    virtual ~ITransferJobSource() = default;
    virtual TTransferCommandPtr getUpload() = 0;
    virtual TTransferCommandPtr getDownload() = 0;
    virtual TTransferCommandPtr getDelete() = 0;
    virtual TTransferCommandPtr getUploadByID(quint64 commandID) = 0;
    virtual TTransferCommandPtr getAndRemoveDownload(quint64 commandID) = 0;
    virtual TTransferCommandPtr getAndRemoveDelete(quint64 commandID) = 0;
    virtual void addJob(const TTransferCommandPtr &command) = 0;
    virtual qint64 getTotalTransferCount() = 0;
    virtual qint64 getMessageUploadCountOnlyWebDAVnotComplete() = 0;
    virtual void resetInternalErrors() = 0;
    virtual void abortAll() = 0;
};

// The program's job source: the process-wide job container.
class CJobContainerSource : public ITransferJobSource
{
public:
    TTransferCommandPtr getUpload() override;
    TTransferCommandPtr getDownload() override;
    TTransferCommandPtr getDelete() override;
    TTransferCommandPtr getUploadByID(quint64 commandID) override;
    TTransferCommandPtr getAndRemoveDownload(quint64 commandID) override;
    TTransferCommandPtr getAndRemoveDelete(quint64 commandID) override;
    void addJob(const TTransferCommandPtr &command) override;
    qint64 getTotalTransferCount() override;
    qint64 getMessageUploadCountOnlyWebDAVnotComplete() override;
    void resetInternalErrors() override;
    void abortAll() override;
};

// The one place the rules for trying a transfer again live. A command that failed (its
// preparation, a time-out) gets 10 tries; before each further try it waits, per command, twice as
// long as before (first 2 s, at most 10 min), so a failing command never restarts in a loop. The
// idle retry waits 60 s while WebDAV message packages wait, else 15 min. Every interval handed to
// a timer is clamped to [1 s, 1 h].
class CTransferRetryPolicy
{
public:
    static constexpr int cMaxRetrys = 10;
    static constexpr qint64 cFirstBackOffMs = 2000;
    static constexpr qint64 cMaxBackOffMs = 600000;
    static constexpr qint64 cShortIdleRetryMs = 60000;
    static constexpr qint64 cLongIdleRetryMs = 900000;
    static constexpr qint64 cMinTimerMs = 1000;
    static constexpr qint64 cMaxTimerMs = 3600000;

    static qint64 clampTimer(qint64 ms);
    // The idle retry's interval for the number of waiting WebDAV message packages.
    static qint64 idleRetryMs(qint64 webDavMessageUploads);
    // The wait after the n-th failure in a row (n >= 1).
    static qint64 backOffMs(int failures);

    // A failure of the command at `nowMs`: a fresh counter becomes cMaxRetrys, and the command
    // must wait its back-off before it is started again.
    void noteFailure(ATransferCommand &command, qint64 nowMs);
    // The command made progress or finished: its back-off is forgotten.
    void noteSuccess(quint64 commandID);
    // 0 when the command may start at `nowMs`, else how long it still has to wait.
    qint64 waitBeforeStart(quint64 commandID, qint64 nowMs) const;
    void clear();

private:
    struct SBackOff
    {
        int failures = 0;
        qint64 notBeforeMs = 0;
    };
    QHash<quint64, SBackOff> m_BackOff;
};

// The scheduling pass of the transfer engine: takes the queued commands within the free transfer
// slots (uploads before downloads before deletes), starts them, reports failed preparations and
// time-outs, and retries on its timer. Lives in the transfer-list thread.
//
// Slots: slot 0 is the log poller's. The scheduler keeps transfer slots beside it: with a limit
// of n slots it starts up to n transfers while no poll runs and n - 1 while one does, but never
// fewer than one.
//
// Attempts: every start of a command opens one attempt; the first end of it (result, failure,
// time-out) closes it, and only that end frees the slot and re-queues. A failure the abort of a
// timed-out command reports synchronously finds its attempt closed and changes nothing.
class CTransferScheduler : public QObject
{
    Q_OBJECT

public:
    enum _State_
    {
        eRunning = 0,
        eTerminating = 1,
        eTerminated = 2
    };

    // `source` is not owned; the job container when null.
    explicit CTransferScheduler(ITransferJobSource *source = nullptr, QObject *parent = nullptr);
    ~CTransferScheduler() override;

    // Prepares a command that holds no operation yet; false when it cannot be prepared. Until one
    // is installed the scheduler starts nothing.
    using TPrepare = std::function<bool(const TTransferCommandPtr &)>;
    void setPrepare(TPrepare prepare);

    // Reads the slot count from "communication/ports" and the sync state.
    void init();
    // One scheduling pass at the given monotonic time.
    void start();
    void startAt(qint64 nowMs);
    void terminate();
    int getState() const { return m_State.loadAcquire(); }
    void setSyncState(CNetworkState::ESyncState state) { m_SyncState = state; }

    // The transfer slots a pass may still fill.
    static int freeTransferSlots();

    // The first end of the command's current attempt: true (and the attempt is closed) only once.
    bool endAttempt(quint64 commandID);
    bool hasAttempt(quint64 commandID) const { return m_Attempts.contains(commandID); }

    int retryTimerId() const { return m_RetryTimerID; }
    qint64 retryTimerMs() const { return m_RetryTimerMs; }
    bool retryTimerResetsErrors() const { return m_RetryTimerResets; }
    CTransferRetryPolicy &retryPolicy() { return m_Retry; }

public slots:
    // Its thread has started: reads the settings and runs the first pass.
    void onListHandlerStarted();
    void onNewJobs();
    void onTimeOut(quint64 commandID);
    void onTimeOutAt(quint64 commandID, qint64 nowMs);
    // Progress of a running command: it is alive, so its back-off is forgotten.
    void onTransferProgress(quint64 commandID);
    void onSyncNow(bool userRequest);
    void onSyncStateChanged(CNetworkState::ESyncState state);
    void onAbortAll();
    void onTermination();

signals:
    void doTransferMessage(CTransferManager::TTransferMessage message, QString globalFileID, quint32 spaceID,
        quint32 retryCount, quint32 maxRetrys);
    void doTermination();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    bool prepareIfNeeded(const TTransferCommandPtr &command);
    void startCommand(const TTransferCommandPtr &command, qint64 nowMs);
    void reportPrepareFailed(const TTransferCommandPtr &command, qint64 nowMs);
    // Gives back the try the container counted for a command that only waits for its back-off.
    static void undoHandOut(ATransferCommand &command);
    void startRetryTimer(qint64 ms, bool resetsErrors);
    void killRetryTimer();

    ITransferJobSource *m_Source;
    CJobContainerSource m_ContainerSource;
    TPrepare m_Prepare;
    QAtomicInt m_State {eRunning};
    CNetworkState::ESyncState m_SyncState;
    CTransferRetryPolicy m_Retry;
    QHash<quint64, quint64> m_Attempts;
    quint64 m_NextAttempt = 0;
    int m_RetryTimerID = 0;
    qint64 m_RetryTimerMs = 0;
    bool m_RetryTimerResets = false;
};
