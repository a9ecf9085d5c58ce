#pragma once

#include "QV2Interfaces/IEventConsumer.h"
#include "QV2Interfaces/IEventProducer.h"
#include "ReaderWriter/ReaderWriter/CTransferManager.h"
#include "spaceTypes/CRightMap.h"
#include "threading/CRepeatedLines.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <functional>

class CBasicThread;
class ASerializeFactory;
class CDBEventInEntry;
class CDBSpaceModelAPI;
class CDownLoadMessageListener;
class CDownLoadMessageThread;
class CEventListenerThread;
class CJobManager;
class CJobManagerThread;
class CLocalEventListener;
class CTransferCommandDeleteBlob;
class CTransferCommandUploadBlob;
class QTimer;

// The root object of the reader-writer. It starts its four components in this order, each a
// worker in an event-loop thread of its own: the transfer list (the transfer manager), the job
// manager, the download listener and the message builder, and is ready (doReady, one wake-up of
// the message builder) when all four have started. It stops them in the order message builder,
// download listener, transfer list, job manager; every wait for a worker's end is bounded and
// serves the calls the job manager may be blocked in towards it meanwhile, so the end always comes.
// Events: local ones wake the message builder, received ones go by class to the synchroniser or
// the core, and the stored incoming events are fed again at every start and whenever a space's
// synchronisation is switched on. Requests for blobs, public versions and final deletes become
// jobs of the job manager.
class CReaderWriterMain : public QObject, public IEventProducer, public IEventConsumer
{
    Q_OBJECT

public:
    enum _State_
    {
        eNotStarted = 0,
        eStarting = 1,
        eReady = 2,
        eEnded = 3
    };

    // `dataBaseName` chooses the database of its components (the program's when empty).
    explicit CReaderWriterMain(const QString &dataBaseName = QString());
    ~CReaderWriterMain() override;

    int state() const;

    QObject *getIEventProducer() const override;
    QObject *getIEventConsumer() const override;

    // Where a received event goes by its class type id.
    enum ERoute
    {
        eRouteNone = 0,
        eRouteSynchroniser = 1,
        eRouteCore = 2
    };
    static ERoute routeForClass(quint32 classTypeID);

    // This thread's database connection, created on first use.
    CDBSpaceModelAPI *dataBase();
    // Connects / disconnects newEvent(AEvent*) to the consumer's onNewEvent(AEvent*); false for null.
    bool registerEventConsumer(IEventConsumer *consumer);
    bool unregisterEventConsumer(IEventConsumer *consumer);

public slots:
    // In its thread: unless ready, starts its components and, when all run, becomes ready and
    // emits doReady().
    void onStart();
    // Ends its components; when all are gone the state is ended.
    void onTermination();
    void onNewEvent(AEvent *event) override;
    void onActivateSpace(quint32 spaceID) override;
    void onDeleteFileFinally(quint32 spaceID, const QString &globalVersionID) override;
    void onReDownloadBlob(quint32 spaceID, const QString &globalVersionID, const QString &fileName) override;
    void onRetryExchanges();
    void onUploadPublicVersion(quint32 spaceID, quint32 versionID, const QString &sourcePath,
        const QString &fileName, const QString &targetURL);
    void onDeletePublicVersion(quint32 spaceID, const QString &url);
    void onSyncChanged(bool online);
    // A request for a version's blob by its local id (the supervisor connects it).
    void onDownloadBlob(quint32 spaceID, quint32 locVersionID);
    // A history copy for the supervisor.
    void onNewEventForHistory(AEvent *event);
    // The synchroniser took a blob's content in (the supervisor relays it): what was given up before
    // and came after all is told at once.
    void onContentTakenIn();

    // A component's thread has started / ended.
    void onListHandlerStarted();
    void onListHandlerEnded();
    void onJobManagerStarted();
    void onJobManagerEnded();
    void onDownLoadListenerStarted();
    void onDownLoadListenerEnded();
    void onMessageBuilderStarted();
    void onMessageBuilderEnded();
    // An incoming event the job manager made (a download already in the archive).
    void onLoadedNewEvent(AEvent *event);
    // Feeds the space's stored incoming events again (0: of every space; reached blocking from
    // the job manager). A feed the database refused is told (doStoredEventsFeedFailed).
    void onProcceedOldEventIns(const quint32 spaceID);
    // The database server answers again after it was away: the held-back events go on at once.
    void onDataBaseAnswering();

protected slots:
    // The download listener found this user may join the space.
    void onReadyToJoinSpace(quint32 spaceID, CRightMap::ERightFlags userRights, const QString &oldGlobID);

signals:
    void doReady();
    void doSyncChanged(bool online);
    // The last component is gone.
    void RWEnded();
    // To the message builder (a wake-up) and the download listener.
    void internalEvent(AEvent *event);
    void initExcludeList();

    // Reports to the core (relayed by the supervisor).
    void doTransferCounts(quint32 uploads, quint32 downloads);
    void doTransferMessage(CTransferManager::TTransferMessage message, QString globalFileID, quint32 spaceID,
        quint32 retryCount, quint32 maxRetrys);
    void doSetTransferProgress(const QString &globalID, qint64 done, qint64 total, qint64 speed);
    void doNewBlobInProgress(quint32 spaceID, quint32 versionID, const QString &globalVersionID,
        const QString &fileName, qint64 size, quint32 direction);
    void doRefreshDBPathInfo(quint32 spaceID, const QString &path);
    void doReadyToJoinSpace(quint32 spaceID, CRightMap::ERightFlags rights, const QString &spaceName);
    void doNotAllowedToJoinSpace(quint32 spaceID);
    void doNewEventForHistory(AEvent *event);
    void doSendTransferManagerInitialized();
    void doActivateSpace(quint32 spaceID);
    void doShowInBrowser(const QString &url);
    void doProxyAuthenticationFailed();
    void doTestFailed(const QString &message);
    void doServerUnsafe(const QString &message);
    void doServerIncompatible(const QString &message);
    void doStartPolling(bool start);
    void doSpaceDeleted(quint32 spaceID);
    void doRemoveTransferEntry(const QString &globalID);
    void doCorrectRestoreID(quint32 spaceID, quint64 restoreID);
    void doGotInvitation(quint32 spaceID, quint32 userID, const QString &text);
    void doNoNewMessagesOnRegServer();
    void doGotDeclination(quint32 spaceID, quint32 userID, const QString &text);
    void doGotSpaceOnServerDeleted(quint32 spaceID, quint32 userID, const QString &text);
    void doEmailChangeSuccess(const QString &email);
    void doGotFirstServerStatus(
        quint32 spaceID, quint64 used, quint64 quota, quint64 traffic, quint64 trafficQuota);
    void doVersionExpired(bool expired, const QString &updateUrl);
    void doGotDepotDataChanged(quint32 spaceID, quint32 userID, const QString &text);
    void doUpdateServerData(
        quint32 spaceID, quint64 used, quint64 quota, quint64 traffic, quint64 trafficQuota);
    void doSpaceStatusChanged(quint32 spaceID, quint32 status);
    void doDamagedMessage(
        quint32 spaceID, QString entry, QString member, QString device, QDateTime time, QStringList files);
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
    void doGotUserKicked(quint32 spaceID, quint32 userID, const QString &text);
    void doDeviceNotFound();
    void doAutomaticDepotFileChanged(bool changed, const QString &oldFile, const QString &newFile);
    void doAccountNotActive(bool notActive);
    void fatalParserError(quint32 spaceID);
    void newUserEvent(AEvent *event);
    void doActivateDelayedSyncSpace(quint32 spaceID);
    // The events held back for their creator's join are looked at again (0: of every space).
    void doReleaseHeldEvents(quint32 spaceID);
    // The space's stored incoming events (0: of every space) could not be read to be fed again:
    // whoever asked for the feed asks again.
    void doStoredEventsFeedFailed(quint32 spaceID);
    void doEventInStarted(quint32 eventType);
    void doEventOutFinished(quint32 eventType);

    // Requests to the components (fed by the supervisor).
    void doRemoveTransfersForSpace(quint32 spaceID);
    void doAbortTransfers();
    void spaceSyncActiv(bool active, quint32 spaceID);
    void doNewSpaceForPolling(quint32 spaceID);
    void doDownloadVersionsBulk(quint32 spaceID, bool all);
    void doRemoveSpaceForPolling(quint32 spaceID);
    void doInvitationPollNow();

    // IEventProducer
    void newEvent(AEvent *event);
    void doDeleteFileFinally(quint32 spaceID, const QString &globalVersionID);
    void doReDownloadBlob(quint32 spaceID, const QString &globalVersionID, const QString &fileName);

    // Sent to its components when it terminates.
    void doTermination();

    // To the job manager.
    void doDownLoadBlob(
        const quint32 spaceID, const QString globalID, const QString fileName, const qint64 size);
    void doDownLoadMessage(const quint32 spaceID, const QString globalID, const QString fileName);
    void doDeleteFileFin(const quint32 spaceID, const QString globalVersionID);
    void doContentTakenIn();
    void doNewTransferCount(qint16 kind, bool started, quint64 commandID);
    void doReInit();
    void doNewBlobForUpload(QSharedPointer<CTransferCommandUploadBlob> command);
    void doDeletePublicVersion(QSharedPointer<CTransferCommandDeleteBlob> command);
    // From the job manager to the transfer scheduler.
    void doNewJobs();
    void doRestart(const quint32 spaceID);

public:
    // The components and their threads (tests reach them here).
    CJobManager *jobManager() const { return m_JobManager; }
    CJobManagerThread *jobManagerThread() const { return m_JobManagerThread; }
    CDownLoadMessageThread *downLoadListenerThread() const { return m_DownloadMsgListenerThread; }
    CDownLoadMessageListener *downLoadListener() const { return m_DownloadMsgListenerImpl; }
    CTransferManager *transferManager() const { return m_TransferListImpl; }
    CLocalEventListener *messageBuilder() const { return m_MessageBuilderImpl; }
    void initTransferListHandler();
    void initJobManager();
    void initDownLoadListener();
    void initMessageBuilder();
    // Each waits a bounded time for its worker's end, then stops its thread.
    void deleteMessageBuilder();
    void deleteDownLoadListener();
    void deleteTransferListHandler();
    void deleteJobManager();
    // The components in the order they started and ended.
    QStringList startedComponents() const;
    QStringList endedComponents() const;

    // How long a worker's end is waited for before its thread is stopped (clamped to 100 ms..60 s).
    static constexpr int cWorkerEndWaitMs = 10000;
    void setWorkerEndWait(int ms) { m_WorkerEndWaitMs = qBound(100, ms, 60000); }

    // Held-back incoming events are taken up again on this period while the engine runs, not
    // only at the next start (clamped to 10 ms..1 h).
    static constexpr int cHeldBackRetryMs = 60000;
    void setHeldBackRetryInterval(int ms);
    // Starts the period (in the engine's thread; onStart does it); a second call restarts it.
    void startHeldBackRetry();

private:
    // The event of an incoming row with the row's space id (and event id); null for a row that
    // holds no event (deleted) or cannot be read (left stored), both logged.
    AEvent *eventOfRow(const CDBEventInEntry &row, const ASerializeFactory &factory, bool setEventID);
    // One pass of the held-back rows of `status` (7 skipped, 6 delayed): every space among them
    // is taken up again.
    // `leave` names the spaces whose rows stay as they are for now.
    void retryHeldBack(
        quint32 status, const ASerializeFactory &factory, const std::function<bool(quint32)> &leave);
    // The held-back blob exchanges (status 5).
    void retryBlobExchanges(const ASerializeFactory &factory, const std::function<bool(quint32)> &leave);
    // The waiting row `rowID` of a blob exchange gives way to its download-finished event (`bytes`),
    // both at once, only when this deletes the row (another statement may have taken it since it
    // was read); false when neither happened or (told by doStoredEventsFeedFailed) it is not
    // known yet whether both did. A lost commit answer is settled by the replacement's own row.
    bool replaceWaitingRow(quint32 spaceID, unsigned int rowID, const QByteArray &bytes,
        const QByteArray &creator, unsigned int &newID);
    // The held-back events taken up again, but for those of the spaces in `leave`.
    void retryExchanges(const std::function<bool(quint32)> &leave);
    // The period's pass: the events of a space whose folder lies where the exchange waits for room
    // are left to the room watch, which takes them up once there is room.
    void retryExchangesOnPeriod();
    void setState(_State_ state);
    void addInitializedComponent(const QString &name);
    void removeInitializedComponent(const QString &name);
    // Waits until `ended` holds or the thread stops running, at most cWorkerEndWaitMs; the
    // calls queued to this object meanwhile (the job manager's blocking one) are served.
    // What tells the stops of the components apart.
    struct SComponentStop
    {
        // The worker's terminated state; null when there is none to wait for.
        bool (*terminated)(QObject *worker);
        int pollMs;
        unsigned long exitWaitMs;
        const char *workerMember;
        const char *what;
        const char *closingText;
        const char *endText;
    };
    template <class Thread, class Worker>
    void stopComponent(Thread *&thread, Worker *&worker, const SComponentStop &stop);
    // Ends the thread's event loop and waits up to exitWaitMs; false (and the thread and worker
    // are cut off and left behind) when it still runs.
    bool stopWorkerThread(CBasicThread *thread, QObject *worker, unsigned long exitWaitMs);
    bool waitForWorker(
        CBasicThread *thread, const std::function<bool()> &ended, int pollMs, const char *what);

    QAtomicInt m_State;
    QMutex m_StateMutex;
    // Set while a shut-down waits for a worker and serves the calls queued to this object.
    bool m_InWorkerWait = false;
    // Lines of stored rows met at each feed again, told once a while.
    CRepeatedLines m_RepeatedLines;
    // Set while onTermination stops the components: the end is declared once all of them are
    // gone (m_AllComponentsEnded tells that the last one went meanwhile), not when the last one
    // leaves the ready set while its thread is still being taken down.
    bool m_Terminating = false;
    bool m_AllComponentsEnded = false;
    int m_WorkerEndWaitMs = cWorkerEndWaitMs;
    int m_HeldBackRetryMs = cHeldBackRetryMs;
    QTimer *m_HeldBackRetryTimer = nullptr;
    mutable QMutex m_ComponentMutex;
    QStringList m_InitializedComponents;
    QStringList m_StartOrder;
    QStringList m_EndOrder;
    CEventListenerThread *m_MessageBuilderThread = nullptr;
    CLocalEventListener *m_MessageBuilderImpl = nullptr;
    CTransferListThread *m_TransferListThread = nullptr;
    CTransferManager *m_TransferListImpl = nullptr;
    CDownLoadMessageThread *m_DownloadMsgListenerThread = nullptr;
    CDownLoadMessageListener *m_DownloadMsgListenerImpl = nullptr;
    CJobManagerThread *m_JobManagerThread = nullptr;
    CJobManager *m_JobManager = nullptr;
    QString m_DataBaseName;
    CDBSpaceModelAPI *m_DataBase = nullptr;
};
