/*
 * Starts, wires and stops the four workers of the engine, each an object paired with a thread, and
 * relays signals between them and the outside. onStart builds them in a fixed order, because later
 * ones connect to earlier ones; addInitializedComponent counts the started threads and the fourth
 * makes the engine ready. onTermination tells all workers to end, then stops them one by one
 * through stopComponent. The component lists are shared between threads under m_ComponentMutex,
 * and m_InWorkerWait keeps slots served during a shut-down wait from starting or deleting
 * components.
 */
#include "CReaderWriterMain.h"

#include "CJobManager.h"
#include "CJobManagerThread.h"
#include "CReaderWriterComponents.h"
#include "EventsAndMessages/AEvent.h"
#include "EventsAndMessages/CEventUserJoined.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "IniFile/CIniFileSettings.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "ReaderWriter/TransferCommands/CTransferCommandDeleteBlob.h"
#include "ReaderWriter/TransferCommands/CTransferCommandSendMessages.h"
#include "ReaderWriter/TransferCommands/CTransferCommandUploadBlob.h"
#include "dbapi/CDBServerState.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <utility>

CReaderWriterMain::CReaderWriterMain(const QString &dataBaseName)
    : QObject(nullptr)
    , m_State(eNotStarted)
    , m_DataBaseName(dataBaseName)
{
    // Qt can queue a signal to another thread only when its argument types are registered, so this
    // comes before any worker is connected.
    registerInterfacePayloadMetaTypes();
    qRegisterMetaType<CRightMap::ERightFlags>("CRightMap::ERightFlags");
    CTransferManager::registerMetaTypes();
    CJobManager::registerMetaTypes();
    // Queued: the server is seen answering in whatever thread reopened a connection.
    const bool answerConnected = bool(connect(CDBServerState::instance(), &CDBServerState::doServerAnswering,
        this, &CReaderWriterMain::onDataBaseAnswering, Qt::QueuedConnection));
    if (!answerConnected)
        qvThrowAssert("answerConnected", __FILE__, __LINE__);
}

CReaderWriterMain::~CReaderWriterMain()
{
    // After an earlier termination the component pointers are null and m_AllComponentsEnded is
    // false, so this second pass stops nothing and emits no further RWEnded.
    onTermination();
}

void CReaderWriterMain::setHeldBackRetryInterval(int ms)
{
    // Out-of-range values are clamped: 0 becomes 10 ms, and anything above one hour becomes one
    // hour. A timer not made yet gets the value from startHeldBackRetry.
    m_HeldBackRetryMs = qBound(10, ms, 3600000);
    if (m_HeldBackRetryTimer)
        m_HeldBackRetryTimer->setInterval(m_HeldBackRetryMs);
}

void CReaderWriterMain::startHeldBackRetry()
{
    // An event the synchroniser could not apply (delayed, skipped, waiting for its content) is
    // tried again in this run; a delayed space would otherwise hold all its events until a restart.
    if (!m_HeldBackRetryTimer) {
        // Made once and only restarted by later starts, so the timeout is not connected twice. As
        // a child of this object it is deleted with it.
        m_HeldBackRetryTimer = new QTimer(this);
        connect(m_HeldBackRetryTimer, &QTimer::timeout, this, [this]() {
            if (state() == eEnded) {
                // The timeout runs in the timer's own thread, so it can be stopped here even when
                // onTermination ran in another one.
                m_HeldBackRetryTimer->stop();
                return;
            }
            retryExchangesOnPeriod();
        });
    }
    m_HeldBackRetryTimer->start(m_HeldBackRetryMs);
}

// The acquire load pairs with the release store in setState: a thread that reads eEnded here also
// sees everything onTermination wrote before it, such as the cleared component pointers.
int CReaderWriterMain::state() const
{
    return m_State.loadAcquire();
}

void CReaderWriterMain::setState(_State_ state)
{
    m_State.storeRelease(int(state));
}

// Producer and consumer are this same object. The cast is needed because a const method hands out
// a non-const pointer.
QObject *CReaderWriterMain::getIEventProducer() const
{
    return const_cast<CReaderWriterMain *>(this);
}

QObject *CReaderWriterMain::getIEventConsumer() const
{
    return const_cast<CReaderWriterMain *>(this);
}

void CReaderWriterMain::onStart()
{
    // A queued start can be delivered while waitForWorker serves this object's calls. It must
    // leave before taking m_StateMutex, which onTermination holds during its waits, and must not
    // build components while others are being taken down.
    if (m_InWorkerWait)
        return;
    QMutexLocker locker(&m_StateMutex);
    if (state() == eReady)
        return;
    // The state alone does not settle it: a start that has not got as far as a job manager is run
    // again, and the init methods clear away what it left.
    if (state() == eStarting && m_JobManagerThread)
        return;
    // Set before any thread is started, because the last thread to report sets eReady, possibly
    // from another thread; a later store of eStarting would overwrite that.
    setState(eStarting);
    // Before any component exists: what was received before a stop goes out again, and the
    // held-back events are tried once more.
    onProcceedOldEventIns(0);
    onRetryExchanges();
    startHeldBackRetry();
    // The download listener is wired to the transfer list and the job manager: it comes after
    // them.
    initTransferListHandler();
    initJobManager();
    initDownLoadListener();
    // Comes last because the builder is given m_JobManager when it is constructed, and would get a
    // null pointer before initJobManager has run.
    initMessageBuilder();
}

// The four init methods share one pattern: clear leftovers, create thread and worker, make all
// connections, and start the thread last. Starting earlier could lose threadStarted, and then the
// component would not be counted and the engine would not become ready.
void CReaderWriterMain::initTransferListHandler()
{
    if (m_TransferListThread) {
        QV_LOG_CRITICAL << "Thread already exists!";
        deleteTransferListHandler();
    }
    m_TransferListThread = new CTransferListThread(this);
    // stopComponent returns at once when there is no thread, so a worker left without one survives
    // it and is deleted here.
    if (m_TransferListImpl) {
        QV_LOG_CRITICAL << "Impl already exists!";
        delete m_TransferListImpl;
    }
    // The worker gets no parent, because Qt refuses to move an object that has one to another
    // thread. It is therefore not deleted along with this object and has to go through
    // stopComponent.
    m_TransferListImpl = new CTransferManager(nullptr, m_DataBaseName);
    CTransferManager *t = m_TransferListImpl;
    bool connectionResult = true;
    // The connection is an argument, so it is made before the result is combined, even after an
    // earlier failure. The guarded hand-overs below are different: their && skips them once
    // something has failed. Either way the assertion at the end reports it.
    auto check = [&connectionResult](
                     const QMetaObject::Connection &c) { connectionResult = connectionResult && bool(c); };
    check(connect(
        m_TransferListThread, &CBasicThread::threadStarted, t, &CTransferManager::onListHandlerStarted));
    // Direct, so the start is counted in whatever thread emits threadStarted, without waiting for
    // this object's event loop. That is why addInitializedComponent needs its mutex.
    check(connect(m_TransferListThread, &CBasicThread::threadStarted, this,
        &CReaderWriterMain::onListHandlerStarted, Qt::DirectConnection));
    check(connect(
        m_TransferListThread, &CBasicThread::threadFinished, this, &CReaderWriterMain::onListHandlerEnded));
    connectionResult = connectionResult
        && CGuardedHandOver::connect(
            t, &CTransferManager::doNewEventForHistory, this, &CReaderWriterMain::onNewEventForHistory);
    connectionResult = connectionResult
        && CGuardedHandOver::connect(
            t, &CTransferManager::doNewEvent, this, &CReaderWriterMain::onLoadedNewEvent);
    check(connect(t, &CTransferManager::doNewBlobInProgress, this, &CReaderWriterMain::doNewBlobInProgress));
    check(connect(this, &CReaderWriterMain::doTermination, t, &CTransferManager::onTermination));
    check(connect(t, &CTransferManager::refreshDBPathInfo, this, &CReaderWriterMain::doRefreshDBPathInfo));
    check(connect(t, &CTransferManager::doTransferMessage, this, &CReaderWriterMain::doTransferMessage));
    check(connect(t, &CTransferManager::doShowInBrowser, this, &CReaderWriterMain::doShowInBrowser));
    check(connect(this, &CReaderWriterMain::doAbortTransfers, t, &CTransferManager::onAbortAll));
    check(connect(this, &CReaderWriterMain::spaceSyncActiv, t, &CTransferManager::onSpaceSyncActiv));
    check(connect(t, &CTransferManager::doProxyAuthenticationFailed, this,
        &CReaderWriterMain::doProxyAuthenticationFailed));
    check(connect(
        t, &CTransferManager::doSetTransferProgress, this, &CReaderWriterMain::doSetTransferProgress));
    // A new space to poll and a general restart end in the same slot of the transfer list.
    check(connect(this, &CReaderWriterMain::doNewSpaceForPolling, t, &CTransferManager::doRestart));
    // Jobs and restarts come from the job manager, which initJobManager connects to these same
    // signals. The two workers meet only through this object, so either can be replaced without
    // rewiring the other.
    check(connect(this, &CReaderWriterMain::doNewJobs, t, &CTransferManager::onNewJobs));
    check(connect(this, &CReaderWriterMain::doRestart, t, &CTransferManager::doRestart));
    check(connect(
        this, &CReaderWriterMain::doRemoveSpaceForPolling, t, &CTransferManager::doRemoveSpaceForPolling));
    check(connect(t, &CTransferManager::doNewTransferCount, this, &CReaderWriterMain::doNewTransferCount));
    check(connect(t, &CTransferManager::doSendTransferManagerInitialized, this,
        &CReaderWriterMain::doSendTransferManagerInitialized));
    check(connect(this, &CReaderWriterMain::doRemoveTransfersForSpace, t,
        &CTransferManager::onRemoveTransfersForSpace));
    check(connect(this, &CReaderWriterMain::doInvitationPollNow, t, &CTransferManager::doInvitationPollNow));
    // Passed on unchanged.
    check(connect(t, &CTransferManager::doTestFailed, this, &CReaderWriterMain::doTestFailed));
    check(connect(t, &CTransferManager::doServerUnsafe, this, &CReaderWriterMain::doServerUnsafe));
    check(
        connect(t, &CTransferManager::doServerIncompatible, this, &CReaderWriterMain::doServerIncompatible));
    check(connect(t, &CTransferManager::doStartPolling, this, &CReaderWriterMain::doStartPolling));
    check(connect(t, &CTransferManager::doSpaceDeleted, this, &CReaderWriterMain::doSpaceDeleted));
    check(connect(t, &CTransferManager::doReInit, this, &CReaderWriterMain::doReInit));
    check(connect(
        t, &CTransferManager::doRemoveTransferEntry, this, &CReaderWriterMain::doRemoveTransferEntry));
    check(connect(t, &CTransferManager::doEventOutFinished, this, &CReaderWriterMain::doEventOutFinished));
    check(connect(t, &CTransferManager::doEventInStarted, this, &CReaderWriterMain::doEventInStarted));
    check(connect(t, &CTransferManager::doCorrectRestoreID, this, &CReaderWriterMain::doCorrectRestoreID));
    check(connect(t, &CTransferManager::doGotInvitation, this, &CReaderWriterMain::doGotInvitation));
    check(connect(t, &CTransferManager::doNoNewMessagesOnRegServer, this,
        &CReaderWriterMain::doNoNewMessagesOnRegServer));
    check(connect(t, &CTransferManager::doGotDeclination, this, &CReaderWriterMain::doGotDeclination));
    check(connect(t, &CTransferManager::doGotSpaceOnServerDeleted, this,
        &CReaderWriterMain::doGotSpaceOnServerDeleted));
    check(
        connect(t, &CTransferManager::doEmailChangeSuccess, this, &CReaderWriterMain::doEmailChangeSuccess));
    check(connect(
        t, &CTransferManager::doGotFirstServerStatus, this, &CReaderWriterMain::doGotFirstServerStatus));
    check(connect(t, &CTransferManager::doVersionExpired, this, &CReaderWriterMain::doVersionExpired));
    check(connect(
        t, &CTransferManager::doGotDepotDataChanged, this, &CReaderWriterMain::doGotDepotDataChanged));
    check(connect(t, &CTransferManager::doUpdateServerData, this, &CReaderWriterMain::doUpdateServerData));
    check(
        connect(t, &CTransferManager::doSpaceStatusChanged, this, &CReaderWriterMain::doSpaceStatusChanged));
    check(connect(t, &CTransferManager::doDamagedMessage, this, &CReaderWriterMain::doDamagedMessage));
    check(connect(
        t, &CTransferManager::doDamagedMessageArrived, this, &CReaderWriterMain::doDamagedMessageArrived));
    check(connect(t, &CTransferManager::doOwnMessageResent, this, &CReaderWriterMain::doOwnMessageResent));
    check(connect(t, &CTransferManager::doResendPackage, this, &CReaderWriterMain::doResendPackage));
    check(connect(t, &CTransferManager::doPasswordIncorrect, this, &CReaderWriterMain::doPasswordIncorrect));
    check(connect(t, &CTransferManager::doUpdateAvailable, this, &CReaderWriterMain::doUpdateAvailable));
    check(connect(t, &CTransferManager::doDebugLevelChanged, this, &CReaderWriterMain::doDebugLevelChanged));
    check(connect(t, &CTransferManager::doGotUserKicked, this, &CReaderWriterMain::doGotUserKicked));
    check(connect(t, &CTransferManager::doDeviceNotFound, this, &CReaderWriterMain::doDeviceNotFound));
    check(connect(t, &CTransferManager::doAutomaticDepotFileChanged, this,
        &CReaderWriterMain::doAutomaticDepotFileChanged));
    check(connect(t, &CTransferManager::doAccountNotActive, this, &CReaderWriterMain::doAccountNotActive));
    if (!connectionResult)
        qvThrowAssert("connectionResult", __FILE__, __LINE__);
    // From here on the worker may run, so anything that sets it up by a direct call or a
    // connection belongs above this line.
    m_TransferListThread->startThread(t, QThread::InheritPriority);
}

void CReaderWriterMain::initJobManager()
{
    if (m_JobManagerThread) {
        QV_LOG_CRITICAL << "Thread already exists!";
        deleteJobManager();
    }
    m_JobManagerThread = new CJobManagerThread(this);
    if (m_JobManager) {
        QV_LOG_CRITICAL << "Impl already exists!";
        delete m_JobManager;
    }
    m_JobManager = new CJobManager(nullptr, m_DataBaseName);
    CJobManager *jm = m_JobManager;
    bool connectionResult = true;
    auto check = [&connectionResult](
                     const QMetaObject::Connection &c) { connectionResult = connectionResult && bool(c); };
    check(connect(m_JobManagerThread, &CBasicThread::threadStarted, jm, &CJobManager::onJobManagerStarted));
    // Direct for the same reason as the transfer list's start: the count must not depend on this
    // object's event loop.
    check(connect(m_JobManagerThread, &CBasicThread::threadStarted, this,
        &CReaderWriterMain::onJobManagerStarted, Qt::DirectConnection));
    check(connect(
        m_JobManagerThread, &CBasicThread::threadFinished, this, &CReaderWriterMain::onJobManagerEnded));
    connectionResult = connectionResult
        && CGuardedHandOver::connect(
            jm, &CJobManager::doNewEvent, this, &CReaderWriterMain::onLoadedNewEvent);
    connectionResult = connectionResult
        && CGuardedHandOver::connect(
            jm, &CJobManager::doNewEventForHistory, this, &CReaderWriterMain::onNewEventForHistory);
    check(connect(jm, &CJobManager::doTransferCounts, this, &CReaderWriterMain::doTransferCounts));
    check(connect(jm, &CJobManager::doNewBlobInProgress, this, &CReaderWriterMain::doNewBlobInProgress));
    check(connect(jm, &CJobManager::doNewJobs, this, &CReaderWriterMain::doNewJobs));
    check(connect(jm, &CJobManager::doRefreshDBPathInfo, this, &CReaderWriterMain::doRefreshDBPathInfo));
    check(connect(jm, &CJobManager::doRestart, this, &CReaderWriterMain::doRestart));
    check(connect(this, &CReaderWriterMain::doDownLoadBlob, jm, &CJobManager::onAddBlobForDownload));
    check(connect(this, &CReaderWriterMain::doDownLoadMessage, jm, &CJobManager::onAddMessageForDownload));
    check(connect(this, &CReaderWriterMain::doDeleteFileFin, jm, &CJobManager::onDeleteFinally));
    check(connect(this, &CReaderWriterMain::doContentTakenIn, jm, &CJobManager::onContentTakenIn));
    check(connect(this, &CReaderWriterMain::doActivateSpace, jm, &CJobManager::onActivateSpace));
    check(
        connect(this, &CReaderWriterMain::doDownloadVersionsBulk, jm, &CJobManager::onDownloadVersionsBulk));
    check(connect(
        this, &CReaderWriterMain::doRemoveTransfersForSpace, jm, &CJobManager::onRemoveTransfersForSpace));
    check(connect(this, &CReaderWriterMain::doTermination, jm, &CJobManager::onTermination));
    // The transfer list raises this signal, and doReInit below as well; here they are led on to
    // the job manager, where doReInit arrives as a restart.
    check(connect(this, &CReaderWriterMain::doNewTransferCount, jm, &CJobManager::onNewTransferCount));
    check(connect(this, &CReaderWriterMain::doReInit, jm, &CJobManager::onRestart));
    check(connect(this, &CReaderWriterMain::spaceSyncActiv, jm, &CJobManager::onSpaceSyncActiv));
    check(connect(this, &CReaderWriterMain::doNewBlobForUpload, jm, &CJobManager::onBlobPreparedForUpload));
    // A package the depot lost goes again as the builder's packages go: its row is in place.
    check(connect(this, &CReaderWriterMain::doResendPackage, jm,
        [jm](quint32 spaceID, QString packageID, quint32 transferOutID, qint64 size, QString lostEntry) {
            // The lambda has jm as its context object, so it runs in the thread of jm and its
            // connection ends when jm is deleted, before the captured pointer could go stale. The
            // command is built there from copied values; no command object crosses the threads.
            auto command = QSharedPointer<CTransferCommandSendMessages>::create();
            command->setSpaceID(spaceID);
            command->setGlobalID(packageID);
            command->setTransferID(transferOutID);
            command->m_TransferSize = size;
            command->setLostEntry(lostEntry);
            command->setSentAgain(true);
            jm->onMessagePreparedForUpload(command);
        }));
    check(connect(this, &CReaderWriterMain::doDeletePublicVersion, jm, &CJobManager::onDeletePublicVersion));
    check(connect(jm, &CJobManager::doRemoveTransferEntry, this, &CReaderWriterMain::doRemoveTransferEntry));
    check(connect(jm, &CJobManager::doEventInStarted, this, &CReaderWriterMain::doEventInStarted));
    check(connect(jm, &CJobManager::doEventOutFinished, this, &CReaderWriterMain::doEventOutFinished));
    // The job manager's thread stands still until onProcceedOldEventIns has returned in this
    // object's thread. Both must therefore live in different threads, and any wait for the job
    // manager has to keep serving this object's queued calls, as waitForWorker does.
    check(connect(jm, &CJobManager::doProcceedOldEventIns, this, &CReaderWriterMain::onProcceedOldEventIns,
        Qt::BlockingQueuedConnection));
    if (!connectionResult)
        qvThrowAssert("connectionResult", __FILE__, __LINE__);
    m_JobManagerThread->startThread(jm, QThread::InheritPriority);
}

void CReaderWriterMain::initDownLoadListener()
{
    if (m_DownloadMsgListenerThread) {
        QV_LOG_CRITICAL << "Thread already exists!";
        deleteDownLoadListener();
    }
    m_DownloadMsgListenerThread = new CDownLoadMessageThread(this);
    if (m_DownloadMsgListenerImpl) {
        QV_LOG_CRITICAL << "Impl already exists!";
        delete m_DownloadMsgListenerImpl;
    }
    m_DownloadMsgListenerImpl = new CDownLoadMessageListener(m_DataBaseName);
    CDownLoadMessageListener *d = m_DownloadMsgListenerImpl;
    bool connectionResult = true;
    auto check = [&connectionResult](
                     const QMetaObject::Connection &c) { connectionResult = connectionResult && bool(c); };
    // Left to the default connection type, unlike the two starts before it: when the signal comes
    // from another thread, the slot, which emits further signals to the listener, runs in this
    // object's thread.
    check(connect(m_DownloadMsgListenerThread, &CBasicThread::threadStarted, this,
        &CReaderWriterMain::onDownLoadListenerStarted));
    check(connect(m_DownloadMsgListenerThread, &CBasicThread::threadFinished, this,
        &CReaderWriterMain::onDownLoadListenerEnded));
    connectionResult = connectionResult
        && CGuardedHandOver::connect(
            d, &CDownLoadMessageListener::doNewEvent, this, &CReaderWriterMain::onLoadedNewEvent);
    check(connect(
        d, &CDownLoadMessageListener::doNewBlobInProgress, this, &CReaderWriterMain::doNewBlobInProgress));
    check(connect(
        d, &CDownLoadMessageListener::doReadyToJoinSpace, this, &CReaderWriterMain::onReadyToJoinSpace));
    check(connect(d, &CDownLoadMessageListener::doSpaceNotAllowedToJoin, this,
        &CReaderWriterMain::doNotAllowedToJoinSpace));
    connectionResult = connectionResult
        && CGuardedHandOver::connect(d, &CDownLoadMessageListener::doNewEventForHistory, this,
            &CReaderWriterMain::onNewEventForHistory);
    check(connect(
        d, &CDownLoadMessageListener::fatalParserVersion, this, &CReaderWriterMain::fatalParserError));
    check(
        connect(this, &CReaderWriterMain::initExcludeList, d, &CDownLoadMessageListener::onInitExcludeList));
    check(connect(
        this, &CReaderWriterMain::doReleaseHeldEvents, d, &CDownLoadMessageListener::onReleaseHeldEvents));
    // The cast comes before the multiplication, so the product is taken in 64 bits: 7 days give
    // 604800 seconds, while an int would overflow from 24856 days on. The direct call is made
    // while the listener's thread has not been started yet.
    d->setJoinWaitSeconds(qint64(CIniFileSettings::instance()->getJoinWaitDays()) * 24 * 3600);
    check(connect(this, &CReaderWriterMain::doTermination, d, &CDownLoadMessageListener::onTermination));
    check(connect(d, &CDownLoadMessageListener::doDownLoadBlob, this, &CReaderWriterMain::doDownLoadBlob));
    // Message files reach the listener from two sources, the transfer list and the job manager,
    // each connected only if it exists. A connect with a null sender would fail and trip the
    // assertion below. In the order of onStart both exist.
    if (m_TransferListImpl) {
        check(connect(m_TransferListImpl, &CTransferManager::newMessageFile, d,
            &CDownLoadMessageListener::onNewMessageFile));
    }
    if (m_JobManager) {
        check(connect(
            m_JobManager, &CJobManager::doNewMessageFile, d, &CDownLoadMessageListener::onNewMessageFile));
    }
    // Uploaded packages come from the same two sources and go to a slot of their own.
    if (m_TransferListImpl) {
        check(connect(m_TransferListImpl, &CTransferManager::newMessageFileUploaded, d,
            &CDownLoadMessageListener::onMessageFileUploaded));
    }
    if (m_JobManager) {
        check(connect(m_JobManager, &CJobManager::newMessageFileUploaded, d,
            &CDownLoadMessageListener::onMessageFileUploaded));
    }
    check(
        connect(d, &CDownLoadMessageListener::doEventInStarted, this, &CReaderWriterMain::doEventInStarted));
    if (!connectionResult)
        qvThrowAssert("connectionResult", __FILE__, __LINE__);
    m_DownloadMsgListenerThread->startThread(d, QThread::InheritPriority);
}

void CReaderWriterMain::initMessageBuilder()
{
    if (m_MessageBuilderThread) {
        QV_LOG_CRITICAL << "Thread already exists!";
        deleteMessageBuilder();
    }
    m_MessageBuilderThread = new CEventListenerThread(this);
    if (m_MessageBuilderImpl) {
        QV_LOG_CRITICAL << "Impl already exists!";
        delete m_MessageBuilderImpl;
    }
    m_MessageBuilderImpl = new CLocalEventListener(3, 25, 100, m_JobManager, m_DataBaseName);
    CLocalEventListener *m = m_MessageBuilderImpl;
    bool connectionResult = true;
    auto check = [&connectionResult](
                     const QMetaObject::Connection &c) { connectionResult = connectionResult && bool(c); };
    // The builder gets its events through internalEvent; the wake-up in addInitializedComponent
    // takes this path too.
    connectionResult = connectionResult
        && CGuardedHandOver::connect(
            this, &CReaderWriterMain::internalEvent, m, &CLocalEventListener::onNewEvent);
    check(connect(this, &CReaderWriterMain::doTermination, m, &CLocalEventListener::onTermination));
    check(connect(
        m_MessageBuilderThread, &CBasicThread::threadStarted, m, &CLocalEventListener::startListening));
    check(connect(m_MessageBuilderThread, &CBasicThread::threadStarted, this,
        &CReaderWriterMain::onMessageBuilderStarted));
    check(connect(m_MessageBuilderThread, &CBasicThread::threadFinished, this,
        &CReaderWriterMain::onMessageBuilderEnded));
    if (!connectionResult)
        qvThrowAssert("connectionResult", __FILE__, __LINE__);
    m_MessageBuilderThread->startThread(m, QThread::InheritPriority);
}

void CReaderWriterMain::onListHandlerStarted()
{
    // The thread's class name is the component's key. stopComponent derives the same string from
    // its Thread type, so the two must agree; otherwise the name would stay in the list and the
    // end of all components would not be noticed.
    addInitializedComponent(QString::fromLatin1(CTransferListThread::staticMetaObject.className()));
}

void CReaderWriterMain::onJobManagerStarted()
{
    addInitializedComponent(QString::fromLatin1(CJobManagerThread::staticMetaObject.className()));
}

void CReaderWriterMain::onDownLoadListenerStarted()
{
    addInitializedComponent(QString::fromLatin1(CDownLoadMessageThread::staticMetaObject.className()));
    // Both signals go to the same listener and arrive in the order they are emitted, so
    // onInitExcludeList runs before any held event is released.
    emit initExcludeList();
    // What waited for a join before a stop: released, or dropped, now.
    emit doReleaseHeldEvents(0);
}

void CReaderWriterMain::onMessageBuilderStarted()
{
    addInitializedComponent(QString::fromLatin1(CEventListenerThread::staticMetaObject.className()));
}

// A thread's end served during a shut-down wait is left to that shut-down.
void CReaderWriterMain::onListHandlerEnded()
{
    // The waiting stopComponent holds references to these same pointers; a second delete nested in
    // its wait would free thread and worker under it. Outside such a wait the thread ended by
    // itself, and this is what cleans up after it.
    if (!m_InWorkerWait)
        deleteTransferListHandler();
}

void CReaderWriterMain::onJobManagerEnded()
{
    if (!m_InWorkerWait)
        deleteJobManager();
}

void CReaderWriterMain::onDownLoadListenerEnded()
{
    if (!m_InWorkerWait)
        deleteDownLoadListener();
}

void CReaderWriterMain::onMessageBuilderEnded()
{
    if (!m_InWorkerWait)
        deleteMessageBuilder();
}

// May run in several threads, one for each component that starts. A name already in the list is
// not counted twice, so only four different components make the engine ready.
void CReaderWriterMain::addInitializedComponent(const QString &name)
{
    bool ready = false;
    {
        QMutexLocker locker(&m_ComponentMutex);
        if (!m_InitializedComponents.contains(name)) {
            m_InitializedComponents.append(name);
            m_StartOrder.append(name);
        }
        QV_LOG_DEBUG << "RW-Component started" << m_InitializedComponents << m_InitializedComponents.size();
        // The 4 is the number of init methods called by onStart; a component added there has to
        // raise it. The state check keeps readiness from being announced again.
        if (m_InitializedComponents.size() == 4 && state() != eReady) {
            QV_LOG_DEBUG << "all threads ready!";
            setState(eReady);
            ready = true;
        }
    }
    if (!ready)
        return;
    // Emitted after the mutex is released: a directly connected slot may call startedComponents(),
    // which takes the same mutex. The flag set under the lock lets only one thread get here per
    // start.
    emit doReady();
    // One wake-up of the message builder: outgoing events stored while starting leave now.
    CEventUserJoined *wakeUp = new CEventUserJoined();
    // The event is handed to the receivers of internalEvent first, and the creator's own hold on
    // it is given up afterwards through deleteEvent, not by a plain delete.
    CGuardedHandOver::emitShared(this, &CReaderWriterMain::internalEvent, static_cast<AEvent *>(wakeUp));
    IGuardedEmit::deleteEvent(wakeUp);
}

void CReaderWriterMain::removeInitializedComponent(const QString &name)
{
    bool ended = false;
    {
        QMutexLocker locker(&m_ComponentMutex);
        // A component that did not report its start, or was removed before, ends here. So the end
        // order lists only started components, and the end of the last one is acted on once.
        if (!m_InitializedComponents.removeAll(name))
            return;
        m_EndOrder.append(name);
        QV_LOG_DEBUG << "Removed RW-Component. Missing Threads:" << m_InitializedComponents;
        if (m_InitializedComponents.isEmpty()) {
            QV_LOG_DEBUG << "All threads finished";
            // During onTermination the last component only leaves a note: its thread and the
            // database are still to be deleted, and onTermination sets the state and emits RWEnded
            // after that. Without a termination the threads ended by themselves and this is the
            // end.
            if (m_Terminating) {
                m_AllComponentsEnded = true;
            } else {
                setState(eEnded);
                ended = true;
            }
        }
    }
    // Emitted outside the mutex, so that a slot may ask for the component lists.
    if (ended)
        emit RWEnded();
}

// Returns a copy, since a starting thread may append meanwhile. Components that have ended since
// stay in the list.
QStringList CReaderWriterMain::startedComponents() const
{
    QMutexLocker locker(&m_ComponentMutex);
    return m_StartOrder;
}

QStringList CReaderWriterMain::endedComponents() const
{
    QMutexLocker locker(&m_ComponentMutex);
    return m_EndOrder;
}

// Gives true once the worker reports its end, false when the time ran out or the thread finished
// without a report. It must run in this object's thread, because Qt delivers posted events only in
// the receiver's thread.
bool CReaderWriterMain::waitForWorker(
    CBasicThread *thread, const std::function<bool()> &ended, int pollMs, const char *what)
{
    // Bounded on the monotonic clock: a worker may be inside a slot that waits for us (the job
    // manager's blocking re-feed of a space's incoming events), so such calls are served meanwhile.
    QDeadlineTimer deadline(m_WorkerEndWaitMs);
    // Tells the slots served in the loop that a shut-down is waiting: starts, further terminations
    // and the thread-ended slots then leave everything alone.
    m_InWorkerWait = true;
    while (!ended() && thread->isRunning() && !deadline.hasExpired()) {
        // Delivers only queued slot calls meant for this object. Without it a job manager blocked
        // in doProcceedOldEventIns could not go on to its terminated state, and the wait would run
        // to its deadline.
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        // Sleeps for one poll at most, and not past the deadline: with a poll of 500 ms and 120 ms
        // left it waits 120 ms. It is at least 1 ms, so the loop does not spin. A thread that
        // finishes ends the sleep early.
        thread->wait(qMax(1, qMin(pollMs, int(qMax<qint64>(1, deadline.remainingTime())))));
    }
    m_InWorkerWait = false;
    // Asked once more, since the worker may have reported its end during the last sleep, just as
    // the deadline passed.
    if (ended())
        return true;
    if (thread->isRunning())
        QV_LOG_WARNING << what << "did not end in time; its thread is stopped";
    return false;
}

bool CReaderWriterMain::stopWorkerThread(CBasicThread *thread, QObject *worker, unsigned long exitWaitMs)
{
    // Not killed: a platform thread blocked where it cannot be cancelled would keep the kill
    // waiting for ever. A thread that does not end in time is left to itself instead, cut off from
    // the engine, so the end of the engine keeps its bound.
    thread->exitThread(0, exitWaitMs, false);
    // The qualified call asks QThread itself, whatever a subclass may answer under the same name.
    if (!thread->QThread::isRunning())
        return true;
    QV_LOG_CRITICAL << thread->metaObject()->className() << "did not stop; it is left behind";
    // A late threadFinished must not reach the ended slots: by then the members may be null or
    // hold a newer component.
    disconnect(thread, nullptr, this, nullptr);
    if (worker) {
        disconnect(this, nullptr, worker, nullptr);
        disconnect(worker, nullptr, this, nullptr);
    }
    // The thread was created as a child of this object. Left so, it would be deleted with it, and
    // destroying a QThread that still runs aborts the program.
    thread->setParent(nullptr);
    return false;
}

// The stop of one component: wait (bounded) for the worker's terminated state where it reports
// one, end the thread, delete worker and thread (or leave them behind when the thread does not
// stop), and take the component out of the ready set.
template <class Thread, class Worker>
void CReaderWriterMain::stopComponent(Thread *&thread, Worker *&worker, const SComponentStop &stop)
{
    if (state() == eStarting)
        QV_LOG_WARNING << "Closed in startup";
    // Makes a repeated stop harmless to the members: both pointers come in by reference and are
    // null after the first one.
    if (!thread)
        return;
    // Taken from the type and not from the object, so the name can still be removed when the
    // thread is left behind.
    const QString name = QString::fromLatin1(Thread::staticMetaObject.className());
    // A thread on its way up counts as well. waitForWorker returns at once while it is not running
    // yet, and stopWorkerThread still asks it to exit.
    if (thread->isRunning() || thread->isStartingUp()) {
        // A running thread whose stop depends on the worker's state needs a worker to ask; a null
        // pointer here means the pair was broken.
        if (stop.terminated && thread->isRunning() && !worker)
            qvThrowAssert(stop.workerMember, __FILE__, __LINE__);
        if (stop.terminated) {
            Worker *w = worker;
            waitForWorker(
                thread, [w, &stop] { return !w || stop.terminated(w); }, stop.pollMs, stop.what);
        }
        QV_LOG_DEBUG << stop.closingText;
        if (!stopWorkerThread(thread, worker, stop.exitWaitMs)) {
            // Neither object is deleted, because the thread may still be executing the worker's
            // code. The pointers are only dropped, so a later start builds a new pair, and the
            // component counts as ended.
            worker = nullptr;
            thread = nullptr;
            removeInitializedComponent(name);
            QV_LOG_DEBUG << stop.endText;
            return;
        }
    }
    // The thread no longer runs, so the worker can be deleted from here. Both directions are
    // disconnected first, so no signal passes between a half-destroyed worker and this object.
    if (worker) {
        disconnect(this, nullptr, worker, nullptr);
        disconnect(worker, nullptr, this, nullptr);
        delete worker;
        worker = nullptr;
    }
    removeInitializedComponent(name);
    disconnect(thread, nullptr, this, nullptr);
    delete thread;
    thread = nullptr;
    QV_LOG_DEBUG << stop.endText;
}

void CReaderWriterMain::deleteMessageBuilder()
{
    // The values are, in order: the test for the terminated state, the poll in ms, the wait for
    // the thread's exit in ms, the member's name for the assertion, the name used in warnings, and
    // two log texts. The whole stop is bounded by m_WorkerEndWaitMs plus the exit wait, here 3000
    // ms.
    const SComponentStop stop {
        [](QObject *w) { return static_cast<CLocalEventListener *>(w)->getState() == 1; }, 100, 3000,
        "m_MessageBuilderImpl", "the message builder", "MessageBuilder running. Closing... ",
        "Ended Messagebuilder"};
    stopComponent(m_MessageBuilderThread, m_MessageBuilderImpl, stop);
}

void CReaderWriterMain::deleteDownLoadListener()
{
    // No terminated test, so there is no wait for a state and the poll of 0 is not used; the
    // thread is asked to exit straight away.
    const SComponentStop stop {nullptr, 0, 1000, "m_DownloadMsgListenerImpl", "the download listener",
        "m_DownloadMsgListenerThread running. Closing... ", "Ending download listener"};
    stopComponent(m_DownloadMsgListenerThread, m_DownloadMsgListenerImpl, stop);
}

void CReaderWriterMain::deleteTransferListHandler()
{
    // The test takes a QObject because SComponentStop is shared by all workers; the cast holds
    // because the worker passed below is of that type.
    const SComponentStop stop {[](QObject *w) {
                                   return static_cast<CTransferManager *>(w)->getState()
                                       == CTransferManager::eTerminated;
                               },
        500, 1000, "m_TransferListImpl", "the transfer list", "m_TransferListThread running. Closing... ",
        "Ending Transfer list handler"};
    stopComponent(m_TransferListThread, m_TransferListImpl, stop);
}

void CReaderWriterMain::deleteJobManager()
{
    // With the poll of 20 ms, a blocking call from the job manager is served after about that
    // time, where the transfer list's 500 ms would hold it up longer.
    const SComponentStop stop {[](QObject *w) { return static_cast<CJobManager *>(w)->getState() == 1; }, 20,
        1000, "m_JobManagerImpl", "the job manager", "m_JobManagerThread running. Closing... ",
        "Ending Job Manager"};
    stopComponent(m_JobManagerThread, m_JobManager, stop);
}

void CReaderWriterMain::onTermination()
{
    // A second request served while this one waits for a worker: the first one ends everything.
    if (m_InWorkerWait)
        return;
    // Held until the end of the method, so a start from another thread waits until everything is
    // down and does not meet half-stopped components.
    QMutexLocker locker(&m_StateMutex);
    // Timers stop only in their own thread; one left running elsewhere finds the engine ended.
    if (m_HeldBackRetryTimer && m_HeldBackRetryTimer->thread() == QThread::currentThread())
        m_HeldBackRetryTimer->stop();
    // Must come before the deletes: stopComponent cuts the connections, and it waits for states
    // that the workers reach only after this signal.
    emit doTermination();
    // From here on removeInitializedComponent leaves the final state and RWEnded to this method.
    m_Terminating = true;
    // The builder goes first and the job manager last, because the builder was given a pointer to
    // the job manager and must be gone before that is deleted.
    deleteMessageBuilder();
    deleteDownLoadListener();
    deleteTransferListHandler();
    deleteJobManager();
    delete m_DataBase;
    // Cleared so that a later dataBase() call opens a new one instead of using the deleted object.
    m_DataBase = nullptr;
    m_Terminating = false;
    QV_LOG_DEBUG << "reader-writer ended";
    // Also when no component had started: the supervisor waits for the end. Whoever sees the
    // state ended finds every component's thread and worker gone.
    setState(eEnded);
    // Read and cleared in one step, so RWEnded is emitted once for the termination in which the
    // last started component ended. A termination with nothing started, or a second one, sets the
    // state but emits nothing.
    if (std::exchange(m_AllComponentsEnded, false))
        emit RWEnded();
}

// Created at first use and owned by this object. onTermination deletes it, so callers must not
// keep the pointer beyond a termination.
CDBSpaceModelAPI *CReaderWriterMain::dataBase()
{
    if (!m_DataBase)
        m_DataBase = new CDBSpaceModelAPI(QStringLiteral("ReaderWriter"), m_DataBaseName);
    return m_DataBase;
}

// Only relayed; the online state is not kept here, so a receiver connected later does not learn it
// from this object.
void CReaderWriterMain::onSyncChanged(bool online)
{
    emit doSyncChanged(online);
}
