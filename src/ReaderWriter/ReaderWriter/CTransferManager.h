#pragma once

// The transfer manager: the scheduler of every upload, download and delete between this machine
// and the hosting servers, and the host of the server log poller. One class, its groups of
// members in files of their own:
//   CTransferManager.cpp                 construction, init, the scheduling pass, timers,
//                                        space-error bookkeeping, sync state and user requests,
//                                        time-outs, proxy failures, progress
//   CTransferManager_LogPoller.cpp       hosting the log poller: creating, wiring, starting and
//                                        stopping it, relaying its results
//   CTransferManager_Restore.cpp         the restore check (isRestoreNecessary and its slots)
//   CTransferManager_Prepare.cpp         preparing uploads, public uploads, message packages and
//                                        deletes (appendPathToBlob)
//   CTransferManager_Uploads.cpp         upload results (finished, failed, failed internally)
//   CTransferManager_Deletes.cpp         delete results
//   CTransferManager_BlobParts.cpp       blob parts: their writing, their completion by the
//                                        blob's upload, their results
//   CTransferManager_PrepareDownload.cpp preparing downloads
//   CTransferManager_Downloads.cpp       download results
//
// Rules every result handler keeps:
//   - it takes m_Mutex (QMutexLocker) for its whole run;
//   - it first closes the command's attempt with endAttempt(id) and does nothing more when that
//     returns false: the attempt already ended (a time-out, or the failure an abort reports at
//     once), and only the first end re-queues a command or frees its slot;
//   - a failure that is tried again goes through retryPolicy().noteFailure(command, now) (the
//     back-off), a success through retryPolicy().noteSuccess(id).

#include "ReaderWriter/HostServerCom/AProtocol.h"
#include "ReaderWriter/HostServerCom/CDepotFailure.h"
#include "ReaderWriter/ReaderWriter/CDepotProbePolicy.h"
#include "ReaderWriter/ReaderWriter/CDepotSpells.h"
#include "ReaderWriter/ReaderWriter/CDownloadPlan.h"
#include "ReaderWriter/ReaderWriter/CNetworkState.h"
#include "ReaderWriter/ReaderWriter/CTransferMessageCodes.h"
#include "ReaderWriter/ReaderWriter/CTransferRetryPolicy.h"
#include "dbapi/CHistoryText.h"
#include "fsapi/CRoomWatch.h"
#include "misc/CDamagedObjectTries.h"
#include "misc/CLedgerSchedule.h"

#include "spaceFacts/CSpaceSpellLog.h"
#include "threading/CBasicThread.h"
#include <QSet>

#include <QAtomicInt>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QRecursiveMutex>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <memory>

class AEvent;
class ATransferCommand;
class CDBSpaceModelAPI;
class CDownload;
class CStreamingDecoder;
class CLogPoller;
class CLogPollerThread;
class CTransferCommandDownloadBlob;
class CTransferUrl2;
class ITransfer;

// The event-loop thread the transfer manager lives in.
class CTransferListThread : public CBasicThread
{
    Q_OBJECT

public:
    explicit CTransferListThread(QObject *parent = nullptr);
    ~CTransferListThread() override;
};

// Appends the blob path of `globalID` to the URL's path (uploads, downloads and deletes share it).
void appendPathToBlob(CTransferUrl2 &url, const QString &globalID);

class CTransferManager : public QObject, public CTransferMessageCodes
{
    Q_OBJECT

public:
    enum _State_
    {
        eRunning = 0,
        eTerminating = 1,
        eTerminated = 2
    };

    // `dataBaseName` chooses the database of dataBase() (the program's when empty).
    explicit CTransferManager(QObject *parent = nullptr, const QString &dataBaseName = QString());
    ~CTransferManager() override;

    // ---- lifecycle and scheduling (CTransferManager.cpp) ----
    // Sets the slot limit from "communication/ports", refreshes the sync state, hosts the log
    // poller and reports doSendTransferManagerInitialized().
    void init();
    // One scheduling pass: fills every free transfer slot, uploads before downloads before
    // deletes. A command that must wait (its back-off, its depot's next probe) is passed over, so
    // that it never holds up what lies behind it. Takes no lock of its own.
    void start();
    // The same pass at the given monotonic time (the back-off's clock).
    void startAt(qint64 nowMs);
    void terminate();
    int getState() const { return m_State.loadAcquire(); }
    // This thread's database connection, created on first use.
    CDBSpaceModelAPI *dataBase();

    // The transfer slots a pass may still fill: the slot limit leaves transfer slots beside the
    // log poller's slot 0 (n slots: n transfers while no poll runs, n - 1 while one does, never
    // fewer than one).
    static int freeTransferSlots();

    // Space errors (locked).
    void setSpaceHasError(quint32 spaceID);
    bool setSpaceHasNoError(quint32 spaceID);
    void handleErrorAndInformOtherTransfer(bool isUpload, unsigned int spaceID,
        CTransferManager::_TTransferMessage_ message, bool add, QString globalID);
    bool resetSpacesWithError(QList<unsigned int> &spaces);
    void resetSpacesAndTransfersWithError();
    void resetGUITransfersWithErrorBySpaceID(unsigned int spaceID);
    QList<quint32> spacesWithError() const;
    QList<QString> failedUploads(quint32 spaceID) const;
    QList<QString> failedDownloads(quint32 spaceID) const;

    // Attempts: every start of a command opens one; the first end of it (result, failure,
    // time-out) closes it. True only for that first end. The end tells what it learnt of the
    // depot of the command's space (CDepotFailure::EDepotAnswer: it answered, it did not, it
    // refused the login, or nothing): the space shows as not connected from the first request
    // that got no answer until one is answered again, and as refusing the login from a refused
    // login until a request passes.
    bool endAttempt(quint64 commandID, int depotAnswer = 0, const CDepotFailure &failure = CDepotFailure());
    bool hasAttempt(quint64 commandID) const;
    CTransferRetryPolicy &retryPolicy() { return m_Retry; }
    // When the queue asks an away depot whether it is back (tests set its steps): the depots'
    // spells, which the hosted log poller shares.
    CDepotSpells &probePolicy() { return *m_Spells; }
    int probeTimerId() const { return m_ProbeTimerID; }
    qint64 probeTimerMs() const { return m_ProbeTimerMs; }
    // Looks at the queue's waiting work at the given monotonic time: sends the probes that are
    // due, tells the network state which spaces wait and when they are tried next, and arms the
    // probe timer. A pass asks for it (within a second); tests call it directly.
    void refreshWaitingAt(qint64 nowMs);
    // What downloads that met the full disk wait for beside their back-off (tests follow it and
    // set its steps).
    CRoomWatch &roomWatch() { return m_RoomWatch; }

    int retryTimerId() const { return m_RetryTimerID; }
    qint64 retryTimerMs() const { return m_RetryTimerMs; }
    bool retryTimerResetsErrors() const { return m_RetryTimerResets; }
    int errorResetTimerId() const { return m_ErrorResetTimerID; }

    // ---- log poller hosting (CTransferManager_LogPoller.cpp) ----
    // Creates, wires and starts the poller; nothing while its thread runs.
    void initLogPoller();
    // Stops the poller, ends its thread and deletes both.
    void terminateLogPoller();
    CLogPoller *logPoller() const { return m_LogPollerImpl; }

    // ---- restore check (CTransferManager_Restore.cpp) ----
    bool isRestoreNecessary(unsigned long long spaceID, unsigned long long restoreID,
        unsigned long long logNumber, unsigned long long logPosition);

    // ---- preparations (CTransferManager_Prepare.cpp, CTransferManager_PrepareDownload.cpp) ----
    // Each attaches a new, wired transfer operation to the command; false when nothing was
    // attached.
    bool prepareMessageUpload(QSharedPointer<ATransferCommand> &command);
    bool prepareBlobUpload(QSharedPointer<ATransferCommand> &command);
    bool preparePublicUpload(QSharedPointer<ATransferCommand> &command);
    bool prepareBlobDelete(QSharedPointer<ATransferCommand> &command);
    bool prepareBlobDownload(QSharedPointer<ATransferCommand> &command);

public slots:
    // ---- engine wiring (CTransferManager.cpp; all locked) ----
    void onListHandlerStarted();
    void onNewJobs();
    void onSyncStateChanged(CNetworkState::ESyncState state);
    void onSyncNow(bool user_request);
    void onSpaceSyncActiv(bool active, quint32 spaceID);
    void onAbortAll();
    void onRemoveTransfersForSpace(quint32 spaceID);
    void onTermination();
    // The space's depot, silent or refusing the login until now, answered a request (any of this
    // program's: a poll, a test, a transfer): what of the space waits goes at once.
    void onDepotAnswered(quint32 spaceID);
    // The same at the given monotonic time.
    void onDepotAnsweredAt(quint32 spaceID, qint64 nowMs);

    // ---- connected to every transfer operation, directly (CTransferManager.cpp; locked) ----
    void onTimeOut(quint64 id);
    // The same at the given monotonic time.
    void onTimeOutAt(quint64 id, qint64 nowMs);
    void onProxyAuthenticationFailed();
    void onUploadProgress(quint64 id, qint64 bytesSent, qint64 bytesTotal);
    void onDownloadProgress(quint64 id, qint64 bytesSent, qint64 bytesTotal);

    // ---- log poller results (CTransferManager_LogPoller.cpp; all but onLogPollerEnded locked) ----
    void onLogPollerEnded();
    void onLogFinished(quint64 spaceID);
    void onLogProgress(quint64 spaceID, qint64 bytesTransferred, qint64 bytesTotal);
    void onLogFailed(quint64 spaceID);
    void onLogFailedInternal(quint64 spaceID, AProtocol::TInternalErrorType error);
    void onLogTimeOut(quint64 spaceID);
    void onShowInBrowser(QString html);
    void onSpaceDeleted(quint32 spaceID);
    void onLogPollerChanged(bool start);

    // ---- restore check (CTransferManager_Restore.cpp; not locked) ----
    void onLogCorrectRestoreID(quint64 spaceID, quint64 restoreID, quint64 logNumber, quint64 logPosition);
    void onCorrectRestoreID(quint64 id, quint64 restoreID, quint64 logNumber, quint64 logPosition);

protected slots:
    // ---- upload results (CTransferManager_Uploads.cpp) ----
    void onUploadFinished(quint64 id);
    void onUploadFailed(quint64 id);
    void onUploadFailedInternal(quint64 id, AProtocol::TInternalErrorType error);

    // ---- delete results (CTransferManager_Deletes.cpp) ----
    void onDeleteFinished(quint64 id);
    void onDeleteFailedInternal(quint64 id, AProtocol::TInternalErrorType error);

    // ---- download results (CTransferManager_Downloads.cpp) ----
    void onDownloadFinished(quint64 id);
    void onDownloadFailed(quint64 id);
    void onDownloadFailedInternal(quint64 id, AProtocol::TInternalErrorType error);
    // There is room on the disk again: the downloads that stopped on the full disk go on now,
    // not only after their back-off.
    void onRoomForDownloads();

signals:
    // ---- scheduling and lifecycle ----
    void doTransferMessage(CTransferManager::TTransferMessage message, QString globalFileID, quint32 spaceID,
        quint32 retryCount, quint32 maxRetrys);
    void doSetTransferProgress(QString globalID, qint64 minimum, qint64 bytesTotal, qint64 bytesSent);
    void doSendTransferManagerInitialized();
    void doTermination();
    void doSyncStateChanged(bool state);
    void doSpaceSyncStateChanged(quint32 spaceID, bool state);
    void doRestart();
    void doReInit();
    void doProxyAuthenticationFailed();

    // ---- to the log poller ----
    void doSyncSpaceNow(quint32 spaceID);
    void doRemoveSpaceForPolling(quint32 spaceID);
    void doInvitationPollNow();

    // ---- results relayed by the reader-writer main ----
    void newMessageFile(quint32 msgID, quint32 spaceID, QString fileName, bool isManualBlobFromMessage);
    void newMessageFileUploaded(quint32 msgID, quint32 spaceID, QString fileName);
    void doNewTransferCount(qint16 type, bool increment, quint64 id);
    void doNewBlobInProgress(quint32 spaceID, quint32 versionID, QString globalVersionID, QString fileName,
        qint64 size, quint32 direction);
    void doNewEventForHistory(AEvent *event);
    void doNewEvent(AEvent *event);
    void doEventInStarted(quint32 eventType);
    void doEventOutFinished(quint32 eventCount);
    void doRemoveTransferEntry(QString globalID);
    void doCorrectRestoreID(quint32 spaceID, quint64 restoreID);
    void refreshDBPathInfo(quint32 spaceID, QString path);
    void doShowInBrowser(QString html);
    void doSpaceDeleted(quint32 spaceID);
    void doStartPolling(bool start);
    void doTestFailed(QString message);
    void doServerUnsafe(QString message);
    void doServerIncompatible(QString message);
    void doGotInvitation(quint32 spaceID, quint32 userID, QString text);
    void doNoNewMessagesOnRegServer();
    void doGotDeclination(quint32 spaceID, quint32 userID, QString text);
    void doGotSpaceOnServerDeleted(quint32 spaceID, quint32 userID, QString text);
    void doEmailChangeSuccess(QString email);
    void doGotFirstServerStatus(
        quint32 spaceID, quint64 used, quint64 quota, quint64 traffic, quint64 trafficQuota);
    void doVersionExpired(bool expired, QString updateUrl);
    void doGotDepotDataChanged(quint32 spaceID, quint32 userID, QString text);
    void doUpdateServerData(
        quint32 spaceID, quint64 used, quint64 quota, quint64 traffic, quint64 trafficQuota);
    void doSpaceStatusChanged(quint32 spaceID, quint32 status);
    // A log entry of the space was passed as damaged (see CLogPoller::doDamagedMessage).
    void doDamagedMessage(
        quint32 spaceID, QString entry, QString member, QString device, QDateTime time, QStringList files);
    // ... and was taken in after all at a later look (see CLogPoller::doDamagedMessageArrived).
    void doDamagedMessageArrived(
        quint32 spaceID, QString entry, QString member, QString device, QDateTime time, QStringList files);
    // A package this device wrote was lost on the depot (its entry gone, damaged or holding another
    // package) and is written again: the entry where it was read back (empty when it never was)
    // and its files. Once per loss.
    void doOwnMessageResent(quint32 spaceID, QString entry, QStringList files);
    // That package goes again: its upload row (`transferOutID`) and its file are in place.
    void doResendPackage(
        quint32 spaceID, QString packageID, quint32 transferOutID, qint64 size, QString lostEntry);
    void doPasswordIncorrect(bool incorrect);
    void doUpdateAvailable();
    void doDebugLevelChanged(quint32 level);
    void doGotUserKicked(quint32 spaceID, quint32 userID, QString text);
    void doDeviceNotFound();
    void doAutomaticDepotFileChanged(bool changed, QString oldFile, QString newFile);
    void doAccountNotActive(bool notActive);

protected:
    void timerEvent(QTimerEvent *event) override;
    // Attaches the operation to a command that holds none yet, by its kind (start() calls it).
    virtual bool prepareCommand(QSharedPointer<ATransferCommand> &command);
    // The message packages waiting for WebDAV spaces that sync (the idle retry's interval).
    virtual qint64 webDavPackagesWaiting();

private:
    struct SAttempt
    {
        quint64 token = 0;
        QWeakPointer<ATransferCommand> command;
    };

    // ---- scheduling helpers (CTransferManager.cpp) ----
    bool prepareIfNeeded(QSharedPointer<ATransferCommand> &command);
    void startCommand(const QSharedPointer<ATransferCommand> &command);
    // Notes the failed preparation (the command's back-off); how long the command now waits.
    qint64 reportPrepareFailed(const QSharedPointer<ATransferCommand> &command, qint64 nowMs);
    // How long a download of a blob that came damaged a moment ago still waits (0: none).
    qint64 damagedWait(const ATransferCommand &command) const;
    // Gives back the try the container counted for a command that only waits for its back-off.
    static void undoHandOut(ATransferCommand &command);
    // The space's depot answers again: its waiting work goes now (or after its restart's gap).
    void restartWaitingAt(quint32 spaceID, qint64 nowMs);
    void startRetryTimer(qint64 ms, bool resetsErrors);
    void killRetryTimer();
    // After a scheduling pass: the look at the waiting work follows within a second.
    void scheduleWaitingRefresh();
    void killProbeTimer();
    // The monotonic time the next tick of the error reset timer is due.
    qint64 errorResetDueMs(qint64 nowMs) const;
    // Ends every open attempt, then aborts its operation.
    void abortRunning();
    // Ends the open attempts of a space's commands (and of commands that are gone).
    void closeAttemptsOfSpace(quint32 spaceID);
    // Aborts the running operations and empties the queue and the slots.
    void dropQueue();
    // After a dropped queue, asks the job manager to rebuild it (doReInit).
    void rebuildDroppedQueue();
    // Deletes the poller and its thread (CTransferManager_LogPoller.cpp; the destructor).
    void deleteLogPoller();

    // The members of the class, in this order.
    CDBSpaceModelAPI *m_DataBase = nullptr;
    mutable QRecursiveMutex m_Mutex;
    CNetworkState::ESyncState m_SyncState;
    QAtomicInt m_State {eRunning};
    CLogPollerThread *m_LogPollerThread = nullptr;
    CLogPoller *m_LogPollerImpl = nullptr;
    // The damaged log entries' reads, counted across the pollers this manager makes.
    // The blobs whose cheap look found the copy refused before, told once this run (bounded).
    QSet<QString> m_UnchangedTold;
    // The ledger's clock (ms since 1970 UTC): the next looks at blobs given up.
    TLedgerClock m_LedgerClock = CLedgerSchedule::wallClock();
    std::shared_ptr<CDamagedObjectTries> m_DamagedLogEntries = std::make_shared<CDamagedObjectTries>();
    int m_RetryTimerID = 0;
    int m_ErrorResetTimerID = 0;
    QHash<quint32, QList<QString>> m_FailedUploads;
    QHash<quint32, QList<QString>> m_FailedDownloads;
    QList<quint32> m_SpacesWithError;

    // What the retries and the attempts of this engine add.
    CTransferRetryPolicy m_Retry;
    CRoomWatch m_RoomWatch;
    // What each try of a job would repeat while its cause lasts (a refused id, a space that went,
    // a depot's short or wrong answer): told once a spell per space or id and kind.
    CSpaceSpellLog m_SpellLog;
    QHash<quint64, SAttempt> m_Attempts;
    // Downloads under way whose decoder waits for their version: how much had arrived at the last look.
    QHash<quint64, qint64> m_LateDecoders;
    quint64 m_NextAttempt = 0;
    // The retry timer's interval, and whether its tick gives every failed command its tries back
    // (the idle retry) or only ends a back-off.
    qint64 m_RetryTimerMs = 0;
    bool m_RetryTimerResets = false;
    // The queue was emptied (offline, proxy failure) and waits to be rebuilt.
    bool m_QueueDropped = false;
    // When the retry timer ticks (monotonic), and when the error reset timer was started.
    qint64 m_RetryTimerDueMs = 0;
    qint64 m_ErrorResetStartMs = 0;
    // The depots away, and the probes of them; the timer of the next probe and the one that
    // brings the look at the waiting work after a pass.
    std::shared_ptr<CDepotSpells> m_Spells = std::make_shared<CDepotSpells>();
    // The restarts of the spaces' waiting work when their depot answers again (their gaps).
    CDepotProbePolicy m_Restarts;
    // Failed transfers of away spaces taken as their space's probe: while the depot is away a
    // failed transfer goes only as one, not also when its own back-off ends.
    QSet<quint64> m_ProbeGo;
    int m_ProbeTimerID = 0;
    qint64 m_ProbeTimerMs = 0;
    int m_WaitingTimerID = 0;
    QString m_DataBaseName;

    // ---- members of the other groups go below, each under its file's name ----

    // ---- CTransferManager_PrepareDownload.cpp ----
    // What a download plan needs of this machine: block size, folders and the look-ups.
    CDownloadPlan::SInputs downloadPlanInputs();
    // The archive fingerprint recorded for the version of a blob; empty when none is.
    QByteArray recordedArchiveFingerprint(quint32 spaceID, const QString &globalID);
    // A blob large enough, whose version records its content, is also decoded while it
    // arrives, so that the synchroniser finds its content ready (see CDecodedSideFiles).
    void attachSideDecoder(const CTransferCommandDownloadBlob &download, CDownload &operation);
    // A download whose version was not recorded yet when it started (the event that records it
    // is applied beside the download): its decoder joins once the version is there, looked up
    // again at its first progress and then every few MiB that `arrived` grew by.
    void joinLateSideDecoder(quint64 id, const ATransferCommand &command, qint64 arrived);
    // The decoder for the download's blob; null (with `retry` saying whether a later look may
    // find its version) when the blob is not decoded on the way.
    std::unique_ptr<CStreamingDecoder> makeSideDecoder(
        const CTransferCommandDownloadBlob &download, bool &retry);

    // ---- CTransferManager_Downloads.cpp ----
    // The steps of a finished download once its command is found.
    void completeDownload(CTransferCommandDownloadBlob &download);
    // Checks the downloaded blob and moves it into the archive; false (the download is put
    // back) when it is not the blob or cannot be placed. `newFingerprint` gets the archive
    // fingerprint to record with the completion (empty when one is recorded already).
    bool archiveDownloadedBlob(
        CTransferCommandDownloadBlob &download, const QString &globalSpaceID, QByteArray &newFingerprint);
    // Lists the content the download decoded on the way in, once its blob lies in the archive.
    void listDecodedContent(CTransferCommandDownloadBlob &download, const QString &globalSpaceID);
    // A completion that did not work out: tried again after the back-off.
    void putDownloadBack(CTransferCommandDownloadBlob &download, TTransferMessage message);
    // The bytes the download still has to write: its size less what an earlier try kept (at
    // least 1).
    qint64 downloadStillNeeds(const CTransferCommandDownloadBlob &download) const;
    // The steps of a classified failure; true when the download goes back into the queue.
    bool handleDownloadFailure(CTransferCommandDownloadBlob &download, AProtocol::TInternalErrorType error);
    bool handleDownloadNotFound(CTransferCommandDownloadBlob &download);
    // A blob the depot gave damaged (its size or fingerprint not the recorded one): fetched again
    // after a growing wait, a bounded number of times, then given up (its version flagged
    // corrupted, its row gone, told once). Never the depot away, never a lost connection. True
    // while the download is to be fetched again.
    // A blob given up before (the ledger's row) was fetched as a slow look: one damaged fetch, or
    // a cheap look that finds the copy refused before, gives it up again, the next look later; a
    // cheap look that finds another copy leaves it to be fetched whole. `missing`: the depot does
    // not have the blob.
    bool handleDamagedDownload(CTransferCommandDownloadBlob &download, const char *why, bool missing = false);
    // `unchanged`: the look's cheap request found the depot still holding the copy refused before
    // (nothing fetched); that copy is kept for the next look.
    void giveUpDamagedDownload(CTransferCommandDownloadBlob &download, int copies, bool superseded,
        bool missing, bool unchanged = false);
    // The history entry (and from there the window's notice) of a blob: given up, or come after all.
    void tellBlob(CTransferCommandDownloadBlob &download, const QString &globalSpaceID,
        const CHistoryText::SMessage &message);
    // The cheap look at a blob given up found another copy on the depot: the row waits for a look
    // that fetches it whole, at once.
    void lookFoundOtherCopy(CTransferCommandDownloadBlob &download);
    // The schedule of the looks at blobs given up (the ledger's, or its setting's first pause).
    static CLedgerSchedule givenUpSchedule();
    // The looks counted stop growing there (the pause is at its cap long before).
    static constexpr unsigned int cMaxLooks = 1u << 20;
    // The same for a download whose completion found its copy damaged (the command still queued).
    void damagedOnCompletion(CTransferCommandDownloadBlob &download, const char *why);

    // ---- CTransferManager_Restore.cpp ----
    // Puts an accepted restore id into the command's depot URL; a prepared operation that was made
    // with the old id (always the reporter's) is dropped, so the next try is prepared anew.
    void adoptRestoreID(ATransferCommand &command, quint64 restoreID, bool reporter);
    // Takes a prepared operation that is not running out of its command and deletes it later.
    void dropPreparedOperation(ATransferCommand &command);

    // ---- CTransferManager_Prepare.cpp ----
    // The direct connections of a new upload (blob, published version, package) or delete.
    void connectTransfer(ITransfer *transfer, bool isDelete);
    // The upload of `source` to `url` for a blob or published-version command.
    bool prepareUploadTo(QSharedPointer<ATransferCommand> &command, CTransferUrl2 url, const QString &source);
    // Appends "public/<global id>", where published versions live on every kind of depot.
    static bool publicPath(CTransferUrl2 &url, const QString &globalID);

    // ---- CTransferManager_Uploads.cpp ----
    void clearUploadSpaceError(quint32 spaceID);
    void completeBlobUpload(const QSharedPointer<ATransferCommand> &command);
    void completeMessageUpload(const QSharedPointer<ATransferCommand> &command);
    void handleUploadFailure(
        const QSharedPointer<ATransferCommand> &command, AProtocol::TInternalErrorType error);
    void sendUploadFailureMessage(
        const QSharedPointer<ATransferCommand> &command, TTransferMessage message, int form);
    void sendBlobError(const QSharedPointer<ATransferCommand> &command);
    // A depot copy found wrong as a whole sends the file again from byte 0, but not without end:
    // a job does so at most cMaxUploadRestartsFromStart times until it finishes.
    bool mayRestartUploadFromStart(quint64 commandID);
    static constexpr int cMaxUploadRestartsFromStart = 1;
    // Drops the used operation of a package that failed, so its next try is prepared anew.
    void forgetSpentLogOperation(ATransferCommand &command);
    QHash<quint64, int> m_UploadRestartsFromStart;

    // ---- CTransferManager_Deletes.cpp ----
    void completeDelete(const QSharedPointer<ATransferCommand> &command);

    // ---- CTransferManager_BlobParts.cpp ----
    // The writer (or the deletion) of a part command, wired like every upload.
    bool prepareBlobPart(QSharedPointer<ATransferCommand> &command);
    // For a blob upload over WebDAV whose version has a part row holding the whole blob
    // `source`: the part's completion attached instead of the upload (true). False when the
    // blob goes the usual way.
    bool preparePartCompletion(
        QSharedPointer<ATransferCommand> &command, const CTransferUrl2 &blobUrl, const QString &source);
    // A part command's run ended: a part that fell back or was discarded leaves with its row;
    // a whole one keeps its row for the blob's upload.
    void completeBlobPart(const QSharedPointer<ATransferCommand> &command);
    // A blob that went up whole: every part row of its version is given up (the depot's part
    // deleted, then the row).
    void giveUpPartsOfWholeBlob(const ATransferCommand &command);
    // The part rows of a space as read now; false (logged) when they cannot be read.
    bool readBlobParts(QList<class CDBUploadEntry *> &rows);

protected slots:
    // A delete that failed without a classification.
    void onDeleteFailed(quint64 id);

private:
};
