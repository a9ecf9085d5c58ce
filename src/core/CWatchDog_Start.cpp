// Start-up, wiring and shut-down of the worker modules.
#include "CWatchDog.h"

#include "EventsAndMessages/AEvent.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "IniFile/CIniFileSettings.h"
#include "ReaderWriter/ReaderWriter/CNetworkState.h"
#include "ReaderWriter/ReaderWriter/CReaderWriterMain.h"
#include "ReaderWriter/ReaderWriter/CReaderWriterThread.h"
#include "RegServerCom/CRegistration.h"
#include "archiveManager/CArchiveManager.h"
#include "archiver/CFileSystemArchiver.h"
#include "archiver/CGenerateArchiveJob.h"
#include "core/CGUIFileEventBuffer.h"
#include "core/CGenerateEvent.h"
#include "fsFilter/CFileSystemFilter.h"
#include "ruleEngine/CFSRuleEngineModule.h"
#include "ruleEngine/CPeriodicFSRuleEngineTrigger.h"
#include "scanner/CFileSystemScanner.h"
#include "scanner/CScanTrigger.h"
#include "socketApi/CApiModule.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CFSSpaceObserver.h"
#include "synchronizer/CFileSystemSynchronizer.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "watcher/CFileSystemWatcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMutexLocker>

namespace {

// Passes of up to 100 ms that a ready reader-writer main gets to leave its ready state.
const int C_RW_READY_PASSES = 20;
// Length of one such pass: 20 passes of 100 ms give the main about 2 seconds before its thread is
// asked to end.
const int C_RW_READY_PASS_MS = 100;
// Upper limit for the wait after exit(0), during which this thread's events keep flowing.
const unsigned long C_RW_EXIT_WAIT_MS = 8000;
// What is left of the exit wait once the event-loop wait has run out: the end is forced.
const unsigned long C_RW_FORCED_EXIT_WAIT_MS = 1;
// Last wait after the forced exit; a thread that outlasts it is terminated.
const int C_RW_AFTER_EXIT_WAIT_MS = 1000;
// Length of one wait pass in onShutdown. With the 30000 ms bound below, that makes about 30 rounds
// of asking the spaces if each pass runs its full length.
const int C_START_EVENT_WAIT_MS = 1000;
// The wait for every space to report down ends at this bound; what is still up then is logged.
const int C_SPACES_DOWN_BOUND_MS = 30000;

} // namespace

// A failed connection stops the start at once.
#define QV_WD_CONNECT(...)                                                                                   \
    do {                                                                                                     \
        if (!QObject::connect(__VA_ARGS__))                                                                  \
            qvThrowAssert("connResult", __FILE__, __LINE__);                                                 \
    } while (0)

// Same rule for connections made through CGuardedHandOver: a refused one stops the start. It is
// used for the signals doNewEventForHistory, newUserEvent and doNewEvent.
#define QV_WD_GUARDED_CONNECT(...)                                                                           \
    do {                                                                                                     \
        if (!CGuardedHandOver::connect(__VA_ARGS__))                                                         \
            qvThrowAssert("connResult", __FILE__, __LINE__);                                                 \
    } while (0)

// #member turns the argument into text, so the assertion names the pointer that was null:
// QV_WD_REQUIRE(m_FsWatcher) reports "m_FsWatcher".
#define QV_WD_REQUIRE(member)                                                                                \
    do {                                                                                                     \
        if (!(member))                                                                                       \
            qvThrowAssert(#member, __FILE__, __LINE__);                                                      \
    } while (0)

// The order carries the start: pointers are fetched and checked first, then connected, then
// registered with each other, and just then does the reader-writer thread run. start is emitted
// last, when the space records exist and the active spaces have been handed to the observer, so no
// module begins before its partners are wired. A missing facade or a failed connection ends the
// start by an assertion.
void CWatchDog::onStartUp()
{
    // 1. The filter first, so that every active space has its filter before any module runs.
    m_FileSystemFilter = CFileSystemFilter::instance();
    QV_WD_REQUIRE(m_FileSystemFilter);
    loadFSSpaceFilters();

    // 2. The facades, in their order.
    m_Fsscanner = CFileSystemScanner::instance();
    // Checked straight after fetching, as the later steps use these pointers without a test.
    // onShutdown, by contrast, tests them again before use.
    QV_WD_REQUIRE(m_Fsscanner);
    m_Fsarchiver = CFileSystemArchiver::instance();
    QV_WD_REQUIRE(m_Fsarchiver);
    m_Fssynchronizer = CFileSystemSynchronizer::instance();
    QV_WD_REQUIRE(m_Fssynchronizer);
    m_RuleEngine = CFSRuleEngineModule::instance();
    QV_WD_REQUIRE(m_RuleEngine);
    m_FsWatcher = CFileSystemWatcher::instance();
    QV_WD_REQUIRE(m_FsWatcher);
    m_SpaceObserver = CFSSpaceObserver::instance();
    QV_WD_REQUIRE(m_SpaceObserver);
    m_ArchiveManager = CArchiveManager::instance();
    QV_WD_REQUIRE(m_ArchiveManager);
    m_ArchiveJobGenerator = CGenerateArchiveJob::instance();
    QV_WD_REQUIRE(m_ArchiveJobGenerator);
    m_ReaderWriterThread = new CReaderWriterThread(this);
    // Built without a parent: Qt refuses to move an object that has one to another thread, and
    // this one is handed to startThread further down.
    m_ReaderWriterMain = new CReaderWriterMain();
    m_ApiModule = CApiModule::instance();
    QV_WD_REQUIRE(m_ApiModule);

    // 3. Status reports of every module reach the status slots.
    m_Fsscanner->registerStatusInfoConsumer(this);
    // Registered before start is emitted, so the first reports of the modules already find their
    // consumer. onShutdown removes these registrations near its end, after it has waited for the
    // spaces to go down.
    m_Fsarchiver->registerStatusInfoConsumer(this);
    m_Fssynchronizer->registerStatusInfoConsumer(this);
    m_RuleEngine->registerStatusInfoConsumer(this);
    m_RuleEngineTrigger.registerStatusInfoConsumer(this);
    m_FsWatcher->registerStatusInfoConsumer(this);
    m_ApiModule->registerIStatusInfoConsumer(this);
    m_ArchiveManager->registerStatusInfoConsumer(this);

    // 4. Start and stop of the modules. The watcher starts when the daemon's connection registers.
    QV_WD_CONNECT(this, &CWatchDog::start, m_Fsscanner, &CFileSystemScanner::startUp);
    // shutDown is overloaded, so its plain address would be ambiguous; qOverload<>() picks the
    // variant without parameters.
    QV_WD_CONNECT(this, &CWatchDog::end, m_Fsscanner, qOverload<>(&CFileSystemScanner::shutDown));
    QV_WD_CONNECT(this, &CWatchDog::start, m_Fsarchiver, &CFileSystemArchiver::startUp);
    QV_WD_CONNECT(this, &CWatchDog::end, m_Fsarchiver, qOverload<>(&CFileSystemArchiver::shutDown));
    QV_WD_CONNECT(this, &CWatchDog::start, m_Fssynchronizer, &CFileSystemSynchronizer::startUp);
    QV_WD_CONNECT(this, &CWatchDog::end, m_Fssynchronizer, qOverload<>(&CFileSystemSynchronizer::shutDown));
    QV_WD_CONNECT(this, &CWatchDog::start, m_RuleEngine, &CFSRuleEngineModule::startUp);
    QV_WD_CONNECT(this, &CWatchDog::end, m_RuleEngine, qOverload<>(&CFSRuleEngineModule::shutDown));
    QV_WD_CONNECT(this, &CWatchDog::start, m_ArchiveManager, &CArchiveManager::startUp);
    QV_WD_CONNECT(this, &CWatchDog::end, m_ArchiveManager, qOverload<>(&CArchiveManager::shutDown));
    // The trigger starts with its standard period (the slot's default argument).
    CPeriodicFSRuleEngineTrigger *trigger = &m_RuleEngineTrigger;
    // A pointer to a member function carries no default arguments, so connecting startTrigger
    // directly would not supply the period; the call inside the lambda does. Passing trigger as
    // context ties the connection to that object's lifetime.
    QV_WD_CONNECT(this, &CWatchDog::start, trigger, [trigger] { trigger->startTrigger(); });
    QV_WD_CONNECT(this, &CWatchDog::end, &m_RuleEngineTrigger, &CPeriodicFSRuleEngineTrigger::stopTrigger);
    // Emitted by onSpaceForScann; the trigger is registered with the scanner in step 9, which
    // completes the path from request to scan job.
    QV_WD_CONNECT(this, &CWatchDog::doExecuteScanJob, &m_ScanTrigger, &CScanTrigger::onDoSyncJob);
    // The periodic scan is the safety net: it finds what no notification reported.
    CPeriodicScanTrigger *scans = &m_PeriodicScanTrigger;
    // The settings are read when start is emitted, not when the connection is made, so the
    // interval in force at that moment counts.
    QV_WD_CONNECT(this, &CWatchDog::start, scans, [scans] {
        const CIniFileSettings *settings = CIniFileSettings::instance();
        const int seconds = settings ? settings->getScanIntervalSeconds()
                                     : CIniFileSettings::C_DEFAULT_SCAN_INTERVAL_SECONDS;
        // Seconds become milliseconds in unsigned 32-bit arithmetic: 300 gives 300000. Values up
        // to 4294967 seconds, about 49 days, fit; a larger one would wrap round to a short period.
        scans->setTriggerInterval(quint32(seconds) * 1000u);
        scans->startTrigger(quint32(seconds) * 1000u);
    });
    // The test makes end harmless for a trigger that is not running.
    QV_WD_CONNECT(this, &CWatchDog::end, scans, [scans] {
        if (scans->isTriggerActive())
            scans->stopTrigger();
    });
    QV_WD_CONNECT(this, &CWatchDog::end, m_FsWatcher, qOverload<>(&CFileSystemWatcher::shutDown));

    // 5. The reader-writer main, and the network state's check after a network change: one plain
    // request to the registration server, whose outcome the client reports to the network state.
    // A resume the network state notices is the application's too.
    CNetworkState::instance()->setReachabilityCheck([] {
        // A fresh object per check, gone when the lambda returns, so no state is carried from one
        // check to the next. onShutdown replaces the whole check by an empty function.
        CRegistration registration;
        registration.checkInternetConnection();
    });
    // Found by name: the program's application class lives above us, and a plain one has no such
    // signal.
    QCoreApplication *application = QCoreApplication::instance();
    // indexOfSignal returns -1 when the class has no such signal. Without this test the
    // string-based connect would fail for a plain QCoreApplication, and the macro would then stop
    // the start.
    if (application && application->metaObject()->indexOfSignal("systemResuming()") >= 0)
        QV_WD_CONNECT(CNetworkState::instance(), SIGNAL(doSystemResuming()), application,
            SIGNAL(systemResuming()), Qt::UniqueConnection);
    CReaderWriterMain *rw = m_ReaderWriterMain;
    // Must be connected before startThread runs in step 11, or the first threadStarted would reach
    // nobody. Later starts of the same thread from onStartArchiveAccess go through this connection
    // as well.
    QV_WD_CONNECT(m_ReaderWriterThread, &CBasicThread::threadStarted, rw, &CReaderWriterMain::onStart);
    // endRW is separate from end because onStopArchiveAccess stops the reader-writer alone, while
    // the other modules are just deactivated per space. onShutdown emits both.
    QV_WD_CONNECT(this, &CWatchDog::endRW, rw, &CReaderWriterMain::onTermination);
    // This is how the spaces get their reader-writer module: the slot adds it to every record and
    // reports those that are active as ready.
    QV_WD_CONNECT(rw, &CReaderWriterMain::doReady, this, &CWatchDog::onReaderWriterReady);

    // 6. Its reports reach the core through the supervisor's signals of the same name.
    QV_WD_CONNECT(rw, &CReaderWriterMain::doTransferCounts, this, &CWatchDog::doTransferCounts);
    // Signal to signal: the supervisor's signal is emitted with the same arguments and no slot
    // code in between. Receivers connect to the supervisor and need not know the reader-writer
    // main, which does not exist before this start.
    QV_WD_CONNECT(rw, &CReaderWriterMain::doTransferMessage, this, &CWatchDog::doTransferMessage);
    QV_WD_CONNECT(rw, &CReaderWriterMain::doSetTransferProgress, this, &CWatchDog::doSetTransferProgress);
    QV_WD_CONNECT(rw, &CReaderWriterMain::doNewBlobInProgress, this, &CWatchDog::doNewBlobInProgress);
    QV_WD_CONNECT(rw, &CReaderWriterMain::doRefreshDBPathInfo, this, &CWatchDog::doRefreshDBPathInfo);
    QV_WD_CONNECT(rw, &CReaderWriterMain::doReadyToJoinSpace, this, &CWatchDog::doReadyToJoinSpace);
    QV_WD_CONNECT(rw, &CReaderWriterMain::doNotAllowedToJoinSpace, this, &CWatchDog::doNotAllowedToJoinSpace);
    // Goes through CGuardedHandOver and not a plain connect; a change to the plain macro would
    // bypass it.
    QV_WD_GUARDED_CONNECT(
        rw, &CReaderWriterMain::doNewEventForHistory, this, &CWatchDog::doNewEventForHistory);
    QV_WD_CONNECT(rw, &CReaderWriterMain::doSendTransferManagerInitialized, this,
        &CWatchDog::doSendTransferManagerInitialized);
    QV_WD_CONNECT(rw, &CReaderWriterMain::doActivateSpace, this, &CWatchDog::doActivateSpace);
    QV_WD_CONNECT(rw, &CReaderWriterMain::doShowInBrowser, this, &CWatchDog::doShowInBrowser);
    QV_WD_CONNECT(
        rw, &CReaderWriterMain::doProxyAuthenticationFailed, this, &CWatchDog::doProxyAuthenticationFailed);
    QV_WD_CONNECT(rw, &CReaderWriterMain::doTestFailed, this, &CWatchDog::doTestFailed);
    QV_WD_CONNECT(rw, &CReaderWriterMain::doServerUnsafe, this, &CWatchDog::doServerUnsafe);
    QV_WD_CONNECT(rw, &CReaderWriterMain::doServerIncompatible, this, &CWatchDog::doServerIncompatible);
    QV_WD_CONNECT(rw, &CReaderWriterMain::doStartPolling, this, &CWatchDog::doStartPolling);
    QV_WD_CONNECT(rw, &CReaderWriterMain::doSpaceDeleted, this, &CWatchDog::doSpaceDeleted);
    QV_WD_CONNECT(rw, &CReaderWriterMain::doRemoveTransferEntry, this, &CWatchDog::doRemoveTransferEntry);
    QV_WD_CONNECT(rw, &CReaderWriterMain::doCorrectRestoreID, this, &CWatchDog::doCorrectRestoreID);
    QV_WD_CONNECT(rw, &CReaderWriterMain::doGotInvitation, this, &CWatchDog::doGotInvitation);
    QV_WD_CONNECT(
        rw, &CReaderWriterMain::doNoNewMessagesOnRegServer, this, &CWatchDog::doNoNewMessagesOnRegServer);
    QV_WD_CONNECT(rw, &CReaderWriterMain::doGotDeclination, this, &CWatchDog::doGotDeclination);
    QV_WD_CONNECT(
        rw, &CReaderWriterMain::doGotSpaceOnServerDeleted, this, &CWatchDog::doGotSpaceOnServerDeleted);
    QV_WD_CONNECT(rw, &CReaderWriterMain::doEmailChangeSuccess, this, &CWatchDog::doEmailChangeSuccess);
    QV_WD_CONNECT(rw, &CReaderWriterMain::doGotFirstServerStatus, this, &CWatchDog::doGotFirstServerStatus);
    QV_WD_CONNECT(rw, &CReaderWriterMain::doVersionExpired, this, &CWatchDog::doVersionExpired);
    QV_WD_CONNECT(rw, &CReaderWriterMain::doGotDepotDataChanged, this, &CWatchDog::doGotDepotDataChanged);
    QV_WD_CONNECT(rw, &CReaderWriterMain::doUpdateServerData, this, &CWatchDog::doUpdateServerData);
    QV_WD_CONNECT(rw, &CReaderWriterMain::doSpaceStatusChanged, this, &CWatchDog::doSpaceStatusChanged);
    QV_WD_CONNECT(rw, &CReaderWriterMain::doDamagedMessage, this, &CWatchDog::doDamagedMessage);
    QV_WD_CONNECT(rw, &CReaderWriterMain::doDamagedMessageArrived, this, &CWatchDog::doDamagedMessageArrived);
    QV_WD_CONNECT(rw, &CReaderWriterMain::doOwnMessageResent, this, &CWatchDog::doOwnMessageResent);
    QV_WD_CONNECT(rw, &CReaderWriterMain::doPasswordIncorrect, this, &CWatchDog::doPasswordIncorrect);
    QV_WD_CONNECT(rw, &CReaderWriterMain::doUpdateAvailable, this, &CWatchDog::doUpdateAvailable);
    QV_WD_CONNECT(rw, &CReaderWriterMain::doDebugLevelChanged, this, &CWatchDog::doDebugLevelChanged);
    QV_WD_CONNECT(rw, &CReaderWriterMain::doGotUserKicked, this, &CWatchDog::doGotUserKicked);
    QV_WD_CONNECT(rw, &CReaderWriterMain::doDeviceNotFound, this, &CWatchDog::doDeviceNotFound);
    QV_WD_CONNECT(
        rw, &CReaderWriterMain::doAutomaticDepotFileChanged, this, &CWatchDog::doAutomaticDepotFileChanged);
    QV_WD_CONNECT(rw, &CReaderWriterMain::doAccountNotActive, this, &CWatchDog::doAccountNotActive);
    // The supervisor's name differs here: fatalParserError becomes doFatalParserError, and
    // newUserEvent below becomes doNewUserEvent.
    QV_WD_CONNECT(rw, &CReaderWriterMain::fatalParserError, this, &CWatchDog::doFatalParserError);
    QV_WD_GUARDED_CONNECT(rw, &CReaderWriterMain::newUserEvent, this, &CWatchDog::doNewUserEvent);
    // The synchroniser takes the space up again before the core hears of it.
    QV_WD_CONNECT(
        rw, &CReaderWriterMain::doActivateDelayedSyncSpace, this, &CWatchDog::onReactiveDelaySyncSpace);
    // Qt serves the connections of a signal in the order they were made. Moving this one above the
    // previous would let the core hear of the space before the synchronizer is active again.
    QV_WD_CONNECT(
        rw, &CReaderWriterMain::doActivateDelayedSyncSpace, this, &CWatchDog::doReactiveDelaySyncSpaceGUI);

    // 7. Requests of the core and the main controller reach the reader-writer main.
    QV_WD_GUARDED_CONNECT(this, &CWatchDog::doNewEvent, rw, &CReaderWriterMain::onNewEvent);
    // This goes to onDownloadBlob, while doDownloadBlob and doAddBlobForDownload further down
    // share onReDownloadBlob; the similar names do not mean the same slot.
    QV_WD_CONNECT(this, &CWatchDog::doDownloadJob, rw, &CReaderWriterMain::onDownloadBlob);
    // The target is itself a signal or slot of the reader-writer main under the same name, as with
    // several requests below; just those with an on prefix change their name on the way.
    QV_WD_CONNECT(
        this, &CWatchDog::doRemoveTransfersForSpace, rw, &CReaderWriterMain::doRemoveTransfersForSpace);
    QV_WD_CONNECT(this, &CWatchDog::doAbortTransfers, rw, &CReaderWriterMain::doAbortTransfers);
    QV_WD_CONNECT(this, &CWatchDog::spaceSyncActiv, rw, &CReaderWriterMain::spaceSyncActiv);
    QV_WD_CONNECT(this, &CWatchDog::doNewSpaceForPolling, rw, &CReaderWriterMain::doNewSpaceForPolling);
    QV_WD_CONNECT(this, &CWatchDog::doRetrySyncs, rw, &CReaderWriterMain::onRetryExchanges);
    QV_WD_CONNECT(this, &CWatchDog::doReleaseHeldEvents, rw, &CReaderWriterMain::doReleaseHeldEvents);
    QV_WD_CONNECT(this, &CWatchDog::doDownloadBlob, rw, &CReaderWriterMain::onReDownloadBlob);
    QV_WD_CONNECT(this, &CWatchDog::doAddBlobForDownload, rw, &CReaderWriterMain::onReDownloadBlob);
    QV_WD_CONNECT(this, &CWatchDog::doUploadPublicVersion, rw, &CReaderWriterMain::onUploadPublicVersion);
    QV_WD_CONNECT(this, &CWatchDog::doDownloadVersionsBulk, rw, &CReaderWriterMain::doDownloadVersionsBulk);
    QV_WD_CONNECT(this, &CWatchDog::doDeletePublicVersion, rw, &CReaderWriterMain::onDeletePublicVersion);
    QV_WD_CONNECT(this, &CWatchDog::doRemoveSpaceForPolling, rw, &CReaderWriterMain::doRemoveSpaceForPolling);
    QV_WD_CONNECT(this, &CWatchDog::doInvitationPollNow, rw, &CReaderWriterMain::doInvitationPollNow);

    // 8. The socket API and the scan on start.
    QV_WD_CONNECT(this, &CWatchDog::start, m_ApiModule, &CApiModule::onModuleStartUp);
    QV_WD_CONNECT(this, &CWatchDog::end, m_ApiModule, &CApiModule::onModuleShutDown);
    // Direct connection: the slot runs at once in whichever thread emits the signal, not by way of
    // the supervisor's event loop. Code in onApiConfigsRefreshed must therefore not assume that it
    // runs in the supervisor's thread.
    QV_WD_CONNECT(m_ApiModule, &CApiModule::configsRefreshed, this, &CWatchDog::onApiConfigsRefreshed,
        Qt::DirectConnection);
    // The supervisor listens to its own signal, so both places that report a space ready,
    // onActivateSpace and onReaderWriterReady, lead to the start-up scan without calling it.
    QV_WD_CONNECT(this, &CWatchDog::doSpaceReady, this, &CWatchDog::scanOnStartUp);

    // 9. The modules feed each other.
    m_Fsarchiver->registerScanJobConsumer(m_Fsscanner->getScanJobConsumer());
    m_Fsarchiver->registerDelayedFileInfoConsumer(this);
    m_Fsarchiver->registerHistoryEventConsumer(this);
    // The reader-writer main consumes the events of the archiver and, further down, those of the
    // synchronizer. For the synchronizer it is also a producer, so events pass between those two
    // in both directions.
    m_Fsarchiver->registerEventConsumer(m_ReaderWriterMain);
    // Generator, scanner and rule engine hand their jobs to the same consumer of the archiver. In
    // return, archiver and synchronizer feed the scanner's scan job consumer, so a change found by
    // one module can lead to work in another.
    m_ArchiveJobGenerator->registerIArchiveJobConsumer(m_Fsarchiver->getArchiveJobConsumer());
    m_Fsscanner->registerArchiveJobConsumer(m_Fsarchiver->getArchiveJobConsumer());
    // Two producers for the scanner: this one carries the single requests from doExecuteScanJob,
    // the next one the periodic scans.
    m_Fsscanner->registerScanJobProducer(&m_ScanTrigger);
    m_Fsscanner->registerScanJobProducer(&m_PeriodicScanTrigger);
    m_Fssynchronizer->registerScanJobConsumer(m_Fsscanner->getScanJobConsumer());
    m_Fssynchronizer->registerHistoryEventConsumer(this);
    m_Fssynchronizer->registerDelayedFileEventInfoConsumer(this);
    m_Fssynchronizer->registerEventConsumer(m_ReaderWriterMain);
    m_Fssynchronizer->registerEventProducer(m_ReaderWriterMain);
    // The generator is optional and is not created here, so null simply means one producer less.
    // onShutdown makes the same test when it undoes the registration.
    if (m_EventGenerator)
        m_Fssynchronizer->registerEventProducer(m_EventGenerator);
    m_RuleEngine->registerArchiveJobConsumer(m_Fsarchiver->getArchiveJobConsumer());
    m_RuleEngine->registerFSRuleEngineJobProducer(&m_RuleEngineTrigger);
    m_SpaceObserver->registerSpaceObserverNotificationConsumer(this);
    // The cast selects the interface whose registration method is meant; the same is done for the
    // archive manager below and again when onShutdown unregisters it.
    static_cast<IFSFilterInfoProducer *>(m_FileSystemFilter)->registerIFSFilterInfoConsumer(this);
    m_ArchiveManager->registerArchiveCacheProgressInfoConsumer(this);
    static_cast<IArchiveManagerStatusProducer *>(m_ArchiveManager)
        ->registerIArchiveManagerStatusConsumer(this);

    // 10. The GUI's buffer, only when the GUI runs.
    if (CIniFileSettings::instance()->startGUI()) {
        // Demanded just in this branch, as a run without the GUI can do without the buffer and
        // must not fail for lack of it.
        QV_WD_REQUIRE(m_GuiRefresher);
        m_Fsarchiver->registerGuiNotificationConsumer(m_GuiRefresher);
        m_Fssynchronizer->registerGuiNotificationConsumer(m_GuiRefresher);
        // A second receiver of doRefreshDBPathInfo, next to the forwarding in step 6; the buffer
        // gets it straight from the reader-writer main.
        QV_WD_CONNECT(rw, &CReaderWriterMain::doRefreshDBPathInfo, m_GuiRefresher,
            &CGUIFileEventBuffer::onRefreshDBPathInfo);
        QV_WD_CONNECT(
            rw, &CReaderWriterMain::doEventInStarted, m_GuiRefresher, &CGUIFileEventBuffer::onEventInStarted);
        QV_WD_CONNECT(rw, &CReaderWriterMain::doEventOutFinished, m_GuiRefresher,
            &CGUIFileEventBuffer::onEventOutFinishedTotally);
    }

    // 11., 12. The reader-writer thread.
    QV_LOG_DEBUG << "current thread" << QThread::currentThread() << "reader-writer thread"
                 << m_ReaderWriterMain->thread();
    // Started after the wiring above because threadStarted sets off CReaderWriterMain::onStart,
    // and what that reports needs its receivers in place.
    m_ReaderWriterThread->startThread(m_ReaderWriterMain, QThread::InheritPriority);

    // 13. Every known space gets an inactive record.
    CExternalSpaceController *facade = CExternalSpaceController::instance();
    const QList<unsigned int> ids = facade->getAllSpaceIDs();
    QV_LOG_DEBUG << "spaces:" << ids;
    // Inactive spaces get a record too. When one of them is activated later, onActivateSpace finds
    // it in the table and treats it as known, so it does not emit doNewSpaceForPolling for it.
    for (unsigned int id : ids)
        resetSpace(id);

    // 14. The active spaces are observed.
    QList<unsigned int> activeIDs;
    // Required by the call, but neither the roots nor the global IDs are used afterwards: the path
    // is looked up per space below, from the same source onActivateSpace uses.
    QStringList roots;
    QStringList globalIDs;
    if (facade->getActiveSpaceGlobalIDsAndRoots(activeIDs, roots, globalIDs)) {
        QV_LOG_DEBUG << "active spaces:" << activeIDs;
        // A copy of the keys, since observing a space can end in onAbort while this loop is
        // running.
        const QList<quint32> tableIDs = m_Spaces.keys();
        for (quint32 id : tableIDs) {
            // The table is walked and checked against the active IDs, so an active ID without a
            // record is passed over.
            if (!activeIDs.contains(id))
                continue;
            QString rootPath;
            if (facade->getSpacePathForSpace(id, rootPath))
                onStartObservingSpace(id, rootPath);
            else
                QV_LOG_WARNING << "Could not get rootPath for Space " << id;
        }
    }

    // 15.
    emit start();
}

// Runs whenever the reader-writer main reports ready, at the first start and again after archive
// access was stopped and restarted. It completes the module set of the records; a space that is
// then active becomes eReady and is announced, which can lead to its start-up scan.
void CWatchDog::onReaderWriterReady()
{
    QV_LOG_DEBUG << "ReaderWriter are ready!";
    const QList<quint32> ids = m_Spaces.keys();
    for (quint32 id : ids) {
        // Looked up afresh for each ID: slots connected to doSpaceReady may run within the
        // emission below and change the table, in which case the pointer is null and the ID is
        // skipped.
        const TSpacePtr space = m_Spaces.value(id);
        if (!space)
            continue;
        space->addActiveModule(CModuleTypes::eReaderWriter);
        const bool active = space->isActive();
        QV_LOG_DEBUG << (active ? "true" : "false");
        // A space that still lacks something keeps its state and is not announced; for such a
        // space onActivateSpace makes the same test again.
        if (active) {
            space->setSpaceState(CWatchDogSpace::eReady);
            emit doSpaceReady(id);
        }
    }
    // Lets code waiting in waitEvents look at the states again now, not at the end of its pass.
    wakeWaits();
}

// Ends the thread in stages that get harsher: about 2 seconds to leave the ready state, exit(0)
// with up to 8 seconds, a forced exit with 1 ms, 1 more second, then termination. That adds up to
// roughly 11 seconds of waiting. Both onStopArchiveAccess and onShutdown use it; waitText just
// tells their log lines apart.
void CWatchDog::stopReaderWriterThread(const char *waitText)
{
    // A ready reader-writer main gets some passes to leave its ready state.
    for (int pass = 0; m_ReaderWriterMain && m_ReaderWriterMain->state() == 2 && pass < C_RW_READY_PASSES;
         ++pass) {
        // Serves as a timed pass here: whatever it returns, the loop reads the state again and
        // decides by that.
        waitForThread(m_ReaderWriterThread, C_RW_READY_PASS_MS);
        QV_LOG_DEBUG << waitText << m_ReaderWriterMain->state();
        // Delivers what other threads have posted to this one, so that the main is not held up by
        // a report waiting for the supervisor.
        QCoreApplication::processEvents();
    }
    if (!m_ReaderWriterThread)
        return;
    // The thread's event loop is asked to end and waited for with the GUI thread's events
    // flowing (its last reports may need them); only a thread still running after the bound is
    // ended by force.
    if (m_ReaderWriterThread->QThread::isRunning()) {
        // exit(0) just tells the event loop to return and does not wait for the thread, hence the
        // wait that follows. The running test above names QThread explicitly, so it asks the base
        // class itself.
        m_ReaderWriterThread->exit(0);
        waitForThread(m_ReaderWriterThread, int(C_RW_EXIT_WAIT_MS));
    }
    // Called whether or not the thread was still running above. The real waiting is done by then,
    // so the bound passed here is a single millisecond.
    m_ReaderWriterThread->exitThread(0, C_RW_FORCED_EXIT_WAIT_MS, true);
    // Termination is the last resort: a thread ended this way gets no chance to finish its current
    // step or release what it holds.
    if (!waitForThread(m_ReaderWriterThread, C_RW_AFTER_EXIT_WAIT_MS))
        m_ReaderWriterThread->terminateThread(-1, true);
}

// Takes the program down roughly in reverse of onStartUp: watchers, end signals, registrations
// between the modules, the reader-writer thread, then a bounded wait for the spaces. The status
// registrations outlast that wait, because the records learn from them that a module is down;
// tables and peers are cleared last.
void CWatchDog::onShutdown()
{
    {
        QMutexLocker locker(&m_WatcherStartMutex);
        // Flag and releases happen under one lock: a watcher start that takes the same mutex to
        // enter its semaphore either finds the flag set or has its semaphore released here, so it
        // does not wait on through the shutdown.
        m_ShuttingDown.storeRelease(1);
        for (const std::shared_ptr<QSemaphore> &wait : qAsConst(m_WatcherStartWaits))
            wait->release();
    }
    // 1. Every space watcher goes.
    const QList<quint32> ids = m_Spaces.keys();
    if (m_FsWatcher) {
        for (quint32 id : ids) {
            // Shut down first, then removed, while the watcher module itself is still running; its
            // own shutDown follows with the end signal below.
            m_FsWatcher->shutDownWatcher(id);
            m_FsWatcher->removeWatcher(id);
        }
    }

    // 2. The modules and the reader-writer main shut down; no check starts any more.
    CNetworkState::instance()->setReachabilityCheck({});
    // Neither emission proves that a module is down, as a receiver in another thread gets it
    // queued. That is why the spaces are asked further below.
    emit end();
    emit endRW();

    // 3. The registrations are undone.
    if (m_Fsarchiver) {
        // The partner is tested as well, since shutdown can follow a start that ended before every
        // facade was set; the consumer passed is then null.
        m_Fsarchiver->unregisterScanJobConsumer(m_Fsscanner ? m_Fsscanner->getScanJobConsumer() : nullptr);
        m_Fsarchiver->unregisterHistoryEventConsumer(this);
        m_Fsarchiver->unregisterDelayedFileInfoConsumer(this);
        m_Fsarchiver->unregisterEventConsumer(m_ReaderWriterMain);
        m_Fsarchiver->unregisterGuiNotificationConsumer(m_GuiRefresher);
    }
    // Cuts the connections from this object to the buffer; the nullptr arguments stand for any
    // signal and any slot.
    if (m_GuiRefresher)
        disconnect(this, nullptr, m_GuiRefresher, nullptr);
    if (m_Fsscanner) {
        m_Fsscanner->unregisterArchiveJobConsumer(
            m_Fsarchiver ? m_Fsarchiver->getArchiveJobConsumer() : nullptr);
        m_Fsscanner->unregisterScanJobProducer(&m_ScanTrigger);
        // Both scan producers registered in onStartUp are taken out, the periodic one here. Its
        // timer was already stopped by the end signal if it was running.
        m_Fsscanner->unregisterScanJobProducer(&m_PeriodicScanTrigger);
    }
    if (m_Fssynchronizer) {
        m_Fssynchronizer->unregisterScanJobConsumer(
            m_Fsscanner ? m_Fsscanner->getScanJobConsumer() : nullptr);
        m_Fssynchronizer->unregisterHistoryEventConsumer(this);
        m_Fssynchronizer->unregisterDelayedFileEventInfoConsumer(this);
        m_Fssynchronizer->unregisterEventConsumer(m_ReaderWriterMain);
        // The reader-writer main was registered in two roles, so it has to be taken out twice, as
        // consumer above and as producer here.
        m_Fssynchronizer->unregisterEventProducer(m_ReaderWriterMain);
        if (m_EventGenerator)
            m_Fssynchronizer->unregisterEventProducer(m_EventGenerator);
    }
    if (m_RuleEngine) {
        m_RuleEngine->unregisterArchiveJobConsumer(
            m_Fsarchiver ? m_Fsarchiver->getArchiveJobConsumer() : nullptr);
        m_RuleEngine->unregisterFSRuleEngineJobProducer(&m_RuleEngineTrigger);
    }
    if (m_SpaceObserver)
        m_SpaceObserver->unregisterSpaceObserverNotificationConsumer(this);
    if (m_ArchiveManager) {
        m_ArchiveManager->unregisterArchiveCacheProgressInfoConsumer(this);
        static_cast<IArchiveManagerStatusProducer *>(m_ArchiveManager)
            ->unregisterIArchiveManagerStatusConsumer(this);
        // The link is undone on both sides: the manager forgets this consumer, and this object
        // forgets the manager as a producer.
        unregisterIArchiveManagerStatusProducer(m_ArchiveManager);
    }

    // 4.
    QCoreApplication::processEvents();

    // 5., 6. The reader-writer thread ends.
    stopReaderWriterThread("waiting for shutdown");

    // 7.
    for (const TSpacePtr &space : qAsConst(m_Spaces))
        space->removeActiveModule(CModuleTypes::eReaderWriter);

    // 8.
    waitEvents(C_START_EVENT_WAIT_MS);

    // 9. Every space reports down; the wait has a bound, after which what is still up is logged.
    QElapsedTimer waited;
    // The bound is tested after each look at the spaces and before the next pass, so with passes
    // of 1000 ms the wait can overrun 30000 ms by about one pass.
    waited.start();
    forever
    {
        bool allDown = true;
        for (const TSpacePtr &space : qAsConst(m_Spaces)) {
            QV_LOG_DEBUG << *space;
            // Once one space is found up, && no longer asks the rest, as the result is settled;
            // the log line above still shows every space on each round.
            allDown = allDown && space->isDown();
        }
        if (allDown)
            break;
        if (waited.elapsed() >= C_SPACES_DOWN_BOUND_MS) {
            for (const TSpacePtr &space : qAsConst(m_Spaces)) {
                if (!space->isDown())
                    QV_LOG_CRITICAL << "space still up at shutdown:" << *space;
            }
            // Shutdown goes on in spite of spaces still up: they are logged as critical, and the
            // remaining steps run as usual.
            break;
        }
        QV_LOG_DEBUG << "Waiting for Shutdown ...";
        waitEvents(C_START_EVENT_WAIT_MS);
    }

    // The socket-API thread ends once its peers have closed their channels; it is waited for with
    // this thread's events flowing (a channel's last steps may need them) and after its bound is
    // ended by force, before its reports stop.
    if (m_ApiModule) {
        // The wait comes first with its own bound, and stopThread is called afterwards in either
        // case, because the result of the wait is not looked at.
        waitForThread(m_ApiModule->moduleThread(), CApiModule::cStopBoundMs);
        m_ApiModule->stopThread();
    }

    // 10. The status reports stop.
    if (m_Fsscanner)
        m_Fsscanner->unregisterStatusInfoConsumer(this);
    // Not before this point: the loop above relies on these reports to see the spaces go down, and
    // without them it would run to its bound.
    if (m_Fsarchiver)
        m_Fsarchiver->unregisterStatusInfoConsumer(this);
    if (m_Fssynchronizer)
        m_Fssynchronizer->unregisterStatusInfoConsumer(this);
    if (m_RuleEngine)
        m_RuleEngine->unregisterStatusInfoConsumer(this);
    m_RuleEngineTrigger.unregisterStatusInfoConsumer(this);
    if (m_FsWatcher)
        m_FsWatcher->unregisterStatusInfoConsumer(this);
    if (m_ApiModule)
        m_ApiModule->unregisterIStatusInfoConsumer(this);
    if (m_ArchiveManager)
        m_ArchiveManager->unregisterStatusInfoConsumer(this);

    // 11.-13. The tables are cleared; a record whose lock is still held waits for its holder.
    clearSpaces();
    // Locked after the waits are over, so code that needs the peer table while events still flow
    // is not blocked for their length. The lock is then held until the method returns.
    QMutexLocker locker(&m_PeersMutex);
    // A peer still connected does not hold up the end; it is named in the log and then dropped
    // with the others.
    for (const CWatchDogPeer &peer : qAsConst(m_Peers)) {
        if (peer.isConnected())
            QV_LOG_WARNING << "peer" << peer.getPeerID() << " is active.";
    }
    m_Peers.clear();
}
