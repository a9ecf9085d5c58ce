#pragma once

#include "CWatchDogSpace.h"
#include "QV2Interfaces/IApiHandlerRegistry.h"
#include "QV2Interfaces/IArchiveCacheProgressInfoConsumer.h"
#include "QV2Interfaces/IArchiveManagerStatusConsumer.h"
#include "QV2Interfaces/IDelayedFileEventInfoConsumer.h"
#include "QV2Interfaces/IDelayedFileInfoConsumer.h"
#include "QV2Interfaces/IFSFilterInfoConsumer.h"
#include "QV2Interfaces/IFSFilterInfoProducer.h"
#include "QV2Interfaces/IHistoryEventConsumer.h"
#include "QV2Interfaces/ISpaceLock.h"
#include "QV2Interfaces/ISpaceObserverNotificationConsumer.h"
#include "QV2Interfaces/ISpaceScanRequest.h"
#include "QV2Interfaces/IStatusInfoConsumer.h"
#include "QV2Interfaces/IWatcherControl.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "ReaderWriter/ReaderWriter/CTransferManager.h"
#include "cryptography/CBlobConverter.h"
#include "ruleEngine/CPeriodicFSRuleEngineTrigger.h"
#include "scanner/CPeriodicScanTrigger.h"
#include "scanner/CScanTrigger.h"
#include "spaceTypes/CRightMap.h"
#include "threading/CSingleton.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QReadWriteLock>
#include <QRecursiveMutex>
#include <QSemaphore>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <memory>

class CApiModule;
class CArchiveManager;
class CFileSystemArchiver;
class CFileSystemFilter;
class CFileSystemScanner;
class CFileSystemSynchronizer;
class CFileSystemWatcher;
class CFSRuleEngineModule;
class CFSSpaceObserver;
class CGenerateArchiveJob;
class CGenerateEvent;
class CGUIFileEventBuffer;
class CReaderWriterMain;
class CReaderWriterThread;
class IEventConsumer;
class IFSEventControlCommandConsumer;
class IFSNotificationConsumer;
class IFSNotificationProducer;
class QEventLoop;
class QThread;

// The module supervisor: one object per process, in the GUI thread. It creates, wires, watches and
// stops the worker modules, keeps one record per space with the space's lock, relays the
// reader-writer's reports to the core and the core's requests to the reader-writer, and gives
// every space its watcher and filter.
class CWatchDog : public QObject,
                  public ISpaceObserverNotificationConsumer,
                  public IFSFilterInfoConsumer,
                  public IFSFilterInfoProducer,
                  public IDelayedFileInfoConsumer,
                  public IDelayedFileEventInfoConsumer,
                  public IHistoryEventConsumer,
                  public IStatusInfoConsumer,
                  public IArchiveManagerStatusConsumer,
                  public IArchiveCacheProgressInfoConsumer,
                  public ISpaceLock,
                  public ISpaceScanRequest,
                  public IApiHandlerRegistry,
                  public IWatcherControl,
                  public CSingleton<CWatchDog>
{
    Q_OBJECT
    friend class CSingleton<CWatchDog>;

public:
    // How a lock request ended; lock() answers true for eLocked only.
    enum _LockOutcome_
    {
        eLocked = 0,
        eNoSuchSpace,
        eSpaceInactive,
        eUndefinedModule,
        eRefused, // a module that must not run beside the requester took the lock last
        eTimedOut, // waited for the lock in vain
        eNotALockingModule // a module that never takes the lock
    };
    typedef _LockOutcome_ TLockOutcome;

    ~CWatchDog() override;

    // Interface getters: the supervisor itself.
    QObject *getISpaceObserverNotificationConsumer() const override;
    QObject *getIFSFilterInfoConsumer() const override;
    QObject *getIFSFilterInfoProducer() const override;
    QObject *getIDelayedFileInfoConsumer() const override;
    QObject *getIDelayedFileEventInfoConsumer() const override;
    QObject *getIHistoryEventConsumer() const override;
    QObject *getIStatusInfoConsumer() const override;
    QObject *getIArchiveManagerStatusConsumer() const override;
    QObject *getIArchiveCacheProgressInfoConsumer() const override;

    // Set by the core before it queues onStartUp; stored only.
    void setEventGenerator(CGenerateEvent *eventGenerator);
    void setGuiRefresher(CGUIFileEventBuffer *guiRefresher);
    void setStartMode(int startMode);

    // Forgets the module references (deletes nothing).
    void finalize();

    // The per-space lock, called from any thread. timeout in ms, negative: wait until the lock is
    // free, the space goes or the supervisor shuts down (bounded, see the source).
    bool lock(int module, quint32 spaceID, int timeout);
    // lock(module, spaceID, 1000)
    bool tryLock(int module, quint32 spaceID);
    bool unlock(int module, quint32 spaceID);
    // lock() with the reason of a failure.
    TLockOutcome lockSpace(int module, quint32 spaceID, int timeout);
    // The synchroniser's lock when the archiver holds the space: instead of being refused at once it
    // waits up to `timeout` ms for the archiver's running job to end. A waiting writer keeps the
    // archiver's next job from starting (the lock lets no new reader in while a writer waits), so
    // the synchroniser takes its turn between two jobs. Any other holder refuses as lockSpace does.
    TLockOutcome lockBehindArchiver(int module, quint32 spaceID, int timeout);

    // The space lock as the modules below see it (ISpaceLock): the calls above.
    bool lockSpaceFor(int module, quint32 spaceID, int timeout) override;
    bool tryLockSpaceFor(int module, quint32 spaceID) override;
    bool unlockSpaceFor(int module, quint32 spaceID) override;
    bool lockSpaceBehindArchiver(int module, quint32 spaceID, int timeout, bool *timedOut) override;
    // A scan of one space asked from below (ISpaceScanRequest): queued to the supervisor's thread.
    void requestSpaceScan(quint32 spaceID) override;

    // A copy of a space's record (with its own unlocked lock); false when the space has none.
    bool getSpaceRecord(quint32 spaceID, CWatchDogSpace &record) const;
    QList<quint32> getSpaceIDs() const;
    // Workers that hold or wait for a space's lock (diagnostics); -1 when the space has no record.
    int getLockUsers(quint32 spaceID) const;
    // Synchronisers waiting behind the archiver's running job (diagnostics); -1 without a record.
    int getTurnWaiters(quint32 spaceID) const;
    // The peer's state; false when the peer has no record.
    bool getPeerState(quint32 peerID, CWatchDogPeer::TPeerState &state) const;
    int getPeerCount() const;
    // The reader-writer main and its thread; null before the start-up.
    CReaderWriterMain *getReaderWriterMain() const { return m_ReaderWriterMain; }
    CReaderWriterThread *getReaderWriterThread() const { return m_ReaderWriterThread; }

    // Space watchers and filters (GUI thread).
    bool createWatcherForSpace(quint32 spaceID, QString globalID, QString rootPath, bool restart);
    void startWatchers();
    bool unregisterArchiveJobConsumer(quint32 spaceID);
    void loadFSSpaceFilters();
    // Puts back files that an exchange cut off by a crash left parked in the space's hidden
    // exchange folder, before anything looks at the space folder: a missing file would else be
    // read as deleted.
    void restoreExchangeLeftovers(quint32 spaceID, const QString &spaceRootPath);
    bool loadFSSpaceFilter(quint32 spaceID, const QString &spaceRootPath);

    // The registry of the socket API's protocol handlers (IApiHandlerRegistry, socket-API thread).
    bool registerUserEventConsumer(IEventConsumer *consumer) override;
    bool unregisterUserEventConsumer(IEventConsumer *consumer) override;
    bool registerEventConsumer(IEventConsumer *consumer) override;
    bool unregisterEventConsumer(IEventConsumer *consumer) override;
    bool registerNotificationProducer(IFSNotificationProducer *producer) override;
    bool unregisterNotificationProducer(IFSNotificationProducer *producer) override;
    bool registerNotificationConsumer(IFSNotificationConsumer *consumer) override;
    bool unregisterNotificationConsumer(IFSNotificationConsumer *consumer) override;
    bool registerFSEventControlCommandConsumer(IFSEventControlCommandConsumer *consumer) override;
    bool unregisterFSEventControlCommandConsumer(IFSEventControlCommandConsumer *consumer) override;
    // What the socket API's daemon side asks of the watchers and the daemon (IWatcherControl).
    void resendWatchList() override;
    void startDaemonIfDown() override;
    bool isDaemonListening(const QString &socketPath) override;

public slots:
    // Run once, queued by the core: creates, wires and starts every module.
    void onStartUp();
    // The core's end signal: stops every module and returns when they are down.
    void onShutdown();

    // Filter notices (IFSFilterInfoConsumer).
    void onPathFiltered(quint32 spaceID, const QString &path, const QString &name, quint32 type) override;
    void onPathInvalid(quint32 spaceID, const QString &path, const QString &name) override;
    // History events (IHistoryEventConsumer): passed on unchanged.
    void onNewHistoryEvent(AEvent *event) override;
    // Delayed events (IDelayedFileEventInfoConsumer).
    void onFileEventDelayed(quint32 spaceID, quint32 eventID, quint8 eventType, const QString &path,
        const QString &name, CBlobConverter::TConvertError error) override;
    void onBlobExchangeDelayed(quint32 spaceID, quint32 eventID, quint8 eventType, const QString &path,
        const QString &name, CBlobConverter::TConvertError error) override;
    void onFileEventSkipped(quint32 spaceID, quint32 eventID, quint8 eventType, const QString &path,
        const QString &name, CBlobConverter::TConvertError error) override;
    // Archive access (IArchiveManagerStatusConsumer).
    void onStopArchiveAccess() override;
    void onStartArchiveAccess() override;
    void onStopArchiveAccessAborted() override;
    // Module status reports (IStatusInfoConsumer).
    void onStartingUp(quint32 type, quint32 spaceID = 0) override;
    void onStarted(quint32 type, quint32 spaceID = 0) override;
    void onShuttingDown(quint32 type, quint32 spaceID = 0) override;
    void onShutDown(quint32 type, quint32 spaceID = 0) override;
    void onReady(quint32 type, quint32 spaceID = 0) override;
    void onBusy(quint32 type, quint32 spaceID = 0) override;
    void onAbort(quint32 type, quint32 spaceID = 0) override;
    void onOverload(quint32 type, quint32 spaceID = 0) override;
    // Space root folders (ISpaceObserverNotificationConsumer).
    void onSpaceRootPathChanged(
        quint32 spaceID, const QString &newSpaceRootPath, const QString &oldSpaceRootPath) override;
    void onSpaceRootPathLost(quint32 spaceID, const QString &lostSpaceRootPath) override;
    void onInvalidSpaceRootPath(quint32 spaceID, const QString &spaceRootPath) override;
    // Delayed files (IDelayedFileInfoConsumer).
    void onFileDelayed(quint32 spaceID, const QString &path, const QString &name, quint32 fileID) override;
    void onFileUnDelayed(quint32 spaceID, const QString &path, const QString &name, quint32 fileID) override;
    // Archive-cache progress (IArchiveCacheProgressInfoConsumer): logged or ignored.
    void onArchiveProcessingStarted() override;
    void onArchiveProcessingFinished() override;
    void onCheckArchiveStarted() override;
    void onCheckArchiveFinished() override;
    void onCleanUpFragmentsStarted() override;
    void onCleanUpFragmentsFinished() override;
    void onCheckArchiveProgress(quint32 total, quint32 actual, qint64 bytes) override;
    void onCleanUpArchiveCacheStarted(qint64 archiveSize) override;
    void onCleanUpArchiveCacheFinished(qint64 archiveSize) override;
    void onCleanUpArchiveCacheProgress(quint32 total, quint32 actual, qint64 bytes) override;
    void onScanArchiveStarted(quint32 type) override;
    void onScanArchiveFinished(quint32 type) override;
    void onMoveArchiveStarted(quint32 type, qint64 size) override;
    void onMoveArchiveFinished(quint32 type, qint64 size) override;
    void onMoveArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes) override;
    void onSafeMoveArchiveStarted(quint32 type, qint64 size) override;
    void onSafeMoveArchiveFinished(quint32 type, qint64 size) override;
    void onSafeMoveArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes) override;
    void onExportArchiveStarted(quint32 type, qint64 size) override;
    void onExportArchiveFinished(quint32 type, qint64 size) override;
    void onExportArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes) override;
    void onImportArchiveStarted(quint32 type, qint64 size) override;
    void onImportArchiveFinished(quint32 type, qint64 size) override;
    void onImportArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes) override;
    void onDeleteArchiveStarted(quint32 type, qint64 size) override;
    void onDeleteArchiveFinished(quint32 type, qint64 size) override;
    void onDeleteArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes) override;

    // Space states (wired by the core).
    void onActivateSpace(quint32 spaceID);
    void onTryJoinSpace(quint32 spaceID);
    void onStartObservingSpace(quint32 spaceID, const QString &spaceRootPath);
    void onAddIgnoreSpace(quint32 spaceID);
    void onRemoveIgnoreSpace(quint32 spaceID);
    void onSetReadOnlySpace(quint32 spaceID);
    void onUnSetReadOnlySpace(quint32 spaceID);
    void onSpaceForScann(quint32 spaceID);
    void scanOnStartUp(quint32 spaceID);
    void onSpaceDeleted(quint32 spaceID);
    void onReactiveDelaySyncSpace(quint32 spaceID);

    // Valid socket-API configuration ids; connected directly, runs in the emitting thread.
    void onApiConfigsRefreshed(QList<quint32> configIDs);

protected slots:
    void onReaderWriterReady();

signals:
    // Modules start and stop; the reader-writer main terminates.
    void start();
    void end();
    void endRW();
    // The space has every module it needs.
    void doSpaceReady(quint32 spaceID);
    void doExecuteScanJob(quint32 spaceID, const QString &path, const QString &globalID);

    // Status tracking.
    void doSpaceStateChanged(quint32 spaceID, quint32 state);
    void doActivateBrokenSpace(quint32 spaceID, qint32 error);
    void doResetSpaces();

    // Space states, root folders and archive access.
    void doSpaceRootPathChanged(quint32 spaceID, const QString &newRootPath, const QString &oldRootPath);
    void doSpaceRootPathLost(quint32 spaceID, const QString &path);
    void doInvalidSpaceRootPath(quint32 spaceID, const QString &path);
    void doStoppedArchiveAccess();

    // Relays of the archiver, synchroniser and filter notices.
    void pathFiltered(quint32 spaceID, const QString &path, const QString &name, quint32 type);
    void pathInvalid(quint32 spaceID, const QString &path, const QString &name);
    void doFileDelayed(quint32 spaceID, const QString &path, const QString &name, quint32 fileID);
    void doFileUnDelayed(quint32 spaceID, const QString &path, const QString &name, quint32 fileID);
    void doFileEventDelayed(quint32 spaceID, quint8 eventType, const QString &path, const QString &name,
        CBlobConverter::TConvertError error);
    void doBlobExchangeDelayed(quint32 spaceID, quint8 eventType, const QString &path, const QString &name,
        CBlobConverter::TConvertError error);
    void doFileEventSkipped(
        quint32 spaceID, const QString &path, const QString &name, CBlobConverter::TConvertError error);
    void doNewHistoryEvent(AEvent *event);

    // Upward relays of the reader-writer main, signal to signal.
    void doTransferCounts(quint32 running, quint32 waiting);
    void doTransferMessage(CTransferManager::TTransferMessage message, QString globalFileID, quint32 spaceID,
        quint32 retryCount, quint32 maxRetrys);
    void doSetTransferProgress(const QString &id, qint64 done, qint64 total, qint64 speed);
    void doNewBlobInProgress(quint32 spaceID, quint32 versionID, const QString &path, const QString &name,
        qint64 size, quint32 direction);
    void doRefreshDBPathInfo(quint32 spaceID, const QString &path);
    void doReadyToJoinSpace(quint32 spaceID, CRightMap::ERightFlags rights, const QString &globalID);
    void doNotAllowedToJoinSpace(quint32 spaceID);
    void doNewEventForHistory(AEvent *event);
    void doSendTransferManagerInitialized();
    void doActivateSpace(quint32 spaceID);
    void doShowInBrowser(const QString &url);
    void doProxyAuthenticationFailed();
    void doTestFailed(const QString &text);
    void doServerUnsafe(const QString &text);
    void doServerIncompatible(const QString &text);
    void doStartPolling(bool start);
    void doSpaceDeleted(quint32 spaceID);
    void doRemoveTransferEntry(const QString &id);
    void doCorrectRestoreID(quint32 spaceID, quint64 restoreID);
    void doGotInvitation(quint32 a, quint32 b, const QString &text);
    void doNoNewMessagesOnRegServer();
    void doGotDeclination(quint32 a, quint32 b, const QString &text);
    void doGotSpaceOnServerDeleted(quint32 a, quint32 b, const QString &text);
    void doEmailChangeSuccess(const QString &email);
    void doGotFirstServerStatus(quint32 spaceID, quint64 a, quint64 b, quint64 c, quint64 d);
    void doVersionExpired(bool expired, const QString &text);
    void doGotDepotDataChanged(quint32 a, quint32 b, const QString &text);
    void doUpdateServerData(quint32 spaceID, quint64 a, quint64 b, quint64 c, quint64 d);
    void doSpaceStatusChanged(quint32 spaceID, quint32 status);
    void doDamagedMessage(
        quint32 spaceID, QString entry, QString member, QString device, QDateTime time, QStringList files);
    void doDamagedMessageArrived(
        quint32 spaceID, QString entry, QString member, QString device, QDateTime time, QStringList files);
    // A package this device wrote was lost on the depot (its entry gone, damaged or holding another
    // package) and is written again: the entry where it was read back (empty when it never was)
    // and its files. Once per loss.
    void doOwnMessageResent(quint32 spaceID, QString entry, QStringList files);
    void doPasswordIncorrect(bool incorrect);
    void doUpdateAvailable();
    void doDebugLevelChanged(quint32 level);
    void doGotUserKicked(quint32 a, quint32 b, const QString &text);
    void doDeviceNotFound();
    void doAutomaticDepotFileChanged(bool changed, const QString &a, const QString &b);
    void doAccountNotActive(bool notActive);
    // Upward relays under another name.
    void doFatalParserError(quint32 spaceID);
    void doNewUserEvent(AEvent *event);
    void doReactiveDelaySyncSpaceGUI(quint32 spaceID);

    // Downward relays to the reader-writer main.
    void doNewEvent(AEvent *event);
    void doDownloadJob(quint32 spaceID, quint32 versionID);
    void doRemoveTransfersForSpace(quint32 spaceID);
    void doAbortTransfers();
    void spaceSyncActiv(bool active, quint32 spaceID);
    void doNewSpaceForPolling(quint32 spaceID);
    void doRetrySyncs();
    // A join was applied: what its device sent before waits no longer.
    void doReleaseHeldEvents(quint32 spaceID);
    void doDownloadBlob(quint32 spaceID, const QString &globalVersionID, const QString &fileName);
    void doAddBlobForDownload(quint32 spaceID, const QString &globalVersionID, const QString &fileName);
    void doUploadPublicVersion(
        quint32 spaceID, quint32 versionID, const QString &a, const QString &b, const QString &c);
    void doDownloadVersionsBulk(quint32 spaceID, bool all);
    void doDeletePublicVersion(quint32 spaceID, const QString &globalVersionID);
    void doRemoveSpaceForPolling(quint32 spaceID);
    void doInvitationPollNow();

protected:
    CWatchDog();

private:
    typedef QSharedPointer<CWatchDogSpace> TSpacePtr;

    // The space table, written in the GUI thread only (under m_SpacesGuard for writing), read by
    // workers under m_SpacesGuard for reading. A record whose lock is held or awaited when it is
    // removed moves to m_RetiredSpaces until its last user has gone.
    TSpacePtr findSpace(quint32 spaceID) const;
    TSpacePtr findSpaceForUnlock(quint32 spaceID) const;
    // lockSpace and lockBehindArchiver.
    TLockOutcome takeSpace(int module, quint32 spaceID, int timeout, bool behindArchiver);
    // A fresh record for the space (a retired one comes back, reset); the table entry is replaced.
    TSpacePtr resetSpace(quint32 spaceID);
    void removeSpace(quint32 spaceID);
    void clearSpaces();
    // A worker leaves a record; the last user of a retired record drops it.
    void releaseUser(const TSpacePtr &space);
    // Makes a space ready when it now has every module it needs.
    void makeReadyIfActive(quint32 spaceID, CWatchDogSpace &space);

    // Waits that keep the GUI thread's events flowing; a status report ends them early.
    void waitEvents(int milliseconds);
    bool waitForThread(QThread *thread, int milliseconds);
    void wakeWaits();

    // Ends the reader-writer thread: a ready main gets some passes to leave its ready state, then
    // the thread is asked to exit and, when it does not, terminated.
    void stopReaderWriterThread(const char *waitText);

    bool isDaemonPeer(quint32 peerID) const;
    void shutDownWatcherModule();

    QRecursiveMutex m_Mutex;
    QHash<quint32, TSpacePtr> m_Spaces;
    QList<TSpacePtr> m_RetiredSpaces;
    mutable QReadWriteLock m_SpacesGuard;
    CFileSystemScanner *m_Fsscanner;
    CFileSystemArchiver *m_Fsarchiver;
    CFileSystemSynchronizer *m_Fssynchronizer;
    CFSRuleEngineModule *m_RuleEngine;
    CPeriodicFSRuleEngineTrigger m_RuleEngineTrigger;
    CScanTrigger m_ScanTrigger;
    // Scans every active space in the period of the settings: the safety net of the live changes.
    CPeriodicScanTrigger m_PeriodicScanTrigger;
    CFSSpaceObserver *m_SpaceObserver;
    CFileSystemWatcher *m_FsWatcher;
    CFileSystemFilter *m_FileSystemFilter;
    CReaderWriterMain *m_ReaderWriterMain;
    CReaderWriterThread *m_ReaderWriterThread;
    CApiModule *m_ApiModule;
    QHash<quint32, CWatchDogPeer> m_Peers;
    // Guards m_Peers, which the socket-API thread writes; never held across a wait.
    mutable QMutex m_PeersMutex;
    CGenerateEvent *m_EventGenerator;
    CGenerateArchiveJob *m_ArchiveJobGenerator;
    CGUIFileEventBuffer *m_GuiRefresher;
    CArchiveManager *m_ArchiveManager;
    int m_StartMode;
    bool m_StopArchiveAccessAborted;
    bool m_StoppingArchiveAccess;
    bool m_StartArchiveAccessPending;
    bool m_StartingArchiveAccess;
    bool m_DaemonShuttingDown;
    // The daemon's connection was lost while the program ran: it is set up again until the
    // watcher module runs again.
    bool m_DaemonLost;
    // Set by the shut-down: lock waits without a limit end.
    QAtomicInt m_ShuttingDown;
    // Socket-API threads waiting for this thread to start the watcher module. The shut-down
    // releases them: it blocks this thread until the socket-API thread has ended its channels,
    // and a channel still waiting here would never end.
    QMutex m_WatcherStartMutex;
    QList<std::shared_ptr<QSemaphore>> m_WatcherStartWaits;
    // The wait that a status report ends early, null outside a wait.
    QEventLoop *m_WaitLoop;
};
