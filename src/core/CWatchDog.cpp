// The supervisor as a whole: construction, the interface getters, the values the core hands over,
// the waits of the GUI thread, and the relays of the archiver's, synchroniser's, filter's and
// archive manager's notices.
#include "CWatchDog.h"

#include "EventsAndMessages/AEvent.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "EventsAndMessages/ClassTypeIDs.h"
#include "ReaderWriter/ReaderWriter/CReaderWriterMain.h"
#include "RegServerCom/CRegServerPoll.h"
#include "threading/LogMessageTemplate.h"

#include <QEventLoop>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

namespace {

// The log poller's registration side; it holds nothing, so one serves every supervisor.
CRegServerPollMaker &regServerPollMaker()
{
    // Built on the first call and kept until the process ends, so handIn() and takeBack() receive
    // the same address.
    static CRegServerPollMaker maker;
    return maker;
}

} // namespace

// The module pointers start as null and are filled after construction, so code that may run
// earlier has to test them, as onNewHistoryEvent does with m_ReaderWriterMain.
CWatchDog::CWatchDog()
    : QObject(nullptr)
    , m_Fsscanner(nullptr)
    , m_Fsarchiver(nullptr)
    , m_Fssynchronizer(nullptr)
    , m_RuleEngine(nullptr)
    , m_RuleEngineTrigger(this)
    , m_ScanTrigger(nullptr)
    , m_PeriodicScanTrigger(nullptr)
    , m_SpaceObserver(nullptr)
    , m_FsWatcher(nullptr)
    , m_FileSystemFilter(nullptr)
    , m_ReaderWriterMain(nullptr)
    , m_ReaderWriterThread(nullptr)
    , m_ApiModule(nullptr)
    , m_EventGenerator(nullptr)
    , m_ArchiveJobGenerator(nullptr)
    , m_GuiRefresher(nullptr)
    , m_ArchiveManager(nullptr)
    , m_StartMode(0)
    , m_StopArchiveAccessAborted(false)
    , m_StoppingArchiveAccess(false)
    , m_StartArchiveAccessPending(false)
    , m_StartingArchiveAccess(false)
    , m_DaemonShuttingDown(false)
    , m_DaemonLost(false)
    , m_ShuttingDown(0)
    , m_WaitLoop(nullptr)
{
    // Qt can queue a signal argument to another thread only when its type is known to the
    // meta-type system, so this comes before the object is handed out.
    registerInterfacePayloadMetaTypes();
    // The modules below take the space lock through the interface; the supervisor is it.
    ISpaceLock::handIn(this);
    // Handing out this is left to the constructor body: by then all members are initialised, and a
    // caller coming through an interface meets a complete object.
    ISpaceScanRequest::handIn(this);
    // The socket API's protocol handlers register here, through the interface as well.
    IApiHandlerRegistry::handIn(this);
    IWatcherControl::handIn(this);
    // The log poller (below) runs the registration server's message poll (above it).
    IRegServerPoll::handIn(&regServerPollMaker());
}

// Returns before the scan is started, as the slot runs later in the supervisor's thread. The slot
// is looked up by its name at run time: the string must match the declaration letter for letter,
// double n included, or the call fails with no compile error.
void CWatchDog::requestSpaceScan(quint32 spaceID)
{
    QMetaObject::invokeMethod(this, "onSpaceForScann", Qt::QueuedConnection, Q_ARG(quint32, spaceID));
}

// Takes the interfaces back in the reverse order of the constructor and before any member is
// destroyed, so that the modules below no longer reach this object through them while it goes. A
// new handIn() in the constructor needs its takeBack() here.
CWatchDog::~CWatchDog()
{
    IRegServerPoll::takeBack(&regServerPollMaker());
    IWatcherControl::takeBack(this);
    IApiHandlerRegistry::takeBack(this);
    ISpaceScanRequest::takeBack(this);
    ISpaceLock::takeBack(this);
    finalize();
}

// This getter and the eight after it are const but return an object whose slots change state,
// hence the const_cast. It is well defined as long as the supervisor itself is not created as a
// const object.
QObject *CWatchDog::getISpaceObserverNotificationConsumer() const
{
    return const_cast<CWatchDog *>(this);
}

QObject *CWatchDog::getIFSFilterInfoConsumer() const
{
    return const_cast<CWatchDog *>(this);
}

QObject *CWatchDog::getIFSFilterInfoProducer() const
{
    return const_cast<CWatchDog *>(this);
}

QObject *CWatchDog::getIDelayedFileInfoConsumer() const
{
    return const_cast<CWatchDog *>(this);
}

QObject *CWatchDog::getIDelayedFileEventInfoConsumer() const
{
    return const_cast<CWatchDog *>(this);
}

QObject *CWatchDog::getIHistoryEventConsumer() const
{
    return const_cast<CWatchDog *>(this);
}

QObject *CWatchDog::getIStatusInfoConsumer() const
{
    return const_cast<CWatchDog *>(this);
}

QObject *CWatchDog::getIArchiveManagerStatusConsumer() const
{
    return const_cast<CWatchDog *>(this);
}

QObject *CWatchDog::getIArchiveCacheProgressInfoConsumer() const
{
    return const_cast<CWatchDog *>(this);
}

void CWatchDog::setEventGenerator(CGenerateEvent *eventGenerator)
{
    m_EventGenerator = eventGenerator;
}

void CWatchDog::setGuiRefresher(CGUIFileEventBuffer *guiRefresher)
{
    m_GuiRefresher = guiRefresher;
}

void CWatchDog::setStartMode(int startMode)
{
    m_StartMode = startMode;
}

// Only clears pointers; it neither stops a module nor waits for one. With m_ReaderWriterMain null,
// onNewHistoryEvent still relays events but queues no more calls to the reader-writer.
void CWatchDog::finalize()
{
    m_FileSystemFilter = nullptr;
    m_Fsscanner = nullptr;
    m_Fsarchiver = nullptr;
    m_Fssynchronizer = nullptr;
    m_RuleEngine = nullptr;
    m_FsWatcher = nullptr;
    m_SpaceObserver = nullptr;
    m_ReaderWriterMain = nullptr;
    m_ApiModule = nullptr;
    m_EventGenerator = nullptr;
    m_GuiRefresher = nullptr;
    m_ArchiveManager = nullptr;
}

// Copies the state out under the mutex, so the caller holds no reference into a table another
// thread may change. For an unknown peer, state keeps the value the caller gave it.
bool CWatchDog::getPeerState(quint32 peerID, CWatchDogPeer::TPeerState &state) const
{
    QMutexLocker locker(&m_PeersMutex);
    const auto it = m_Peers.constFind(peerID);
    if (it == m_Peers.constEnd())
        return false;
    state = it->getState();
    return true;
}

int CWatchDog::getPeerCount() const
{
    QMutexLocker locker(&m_PeersMutex);
    return m_Peers.size();
}

// Runs a nested event loop, so any slot may run before this returns, even one that waits again.
// Callers must expect members to have changed afterwards.
void CWatchDog::waitEvents(int milliseconds)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(milliseconds);
    // Waits can nest. If a slot starts a 500 ms wait inside a 2000 ms one, m_WaitLoop names the
    // inner loop until that ends, then the outer one again, and null once both are over.
    QEventLoop *outer = m_WaitLoop;
    m_WaitLoop = &loop;
    loop.exec();
    m_WaitLoop = outer;
}

// Answers true for a null thread, one never started and one already finished; false means it still
// runs after the time limit. The loop is not entered in m_WaitLoop, so wakeWaits() cannot cut this
// wait short.
bool CWatchDog::waitForThread(QThread *thread, int milliseconds)
{
    if (!thread || thread->isFinished() || !thread->isRunning())
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The signal comes from the other thread, so quit() is queued to this one and still ends the
    // loop if the thread finishes just before exec().
    connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    timer.start(milliseconds);
    // The thread may have ended between the test and the connection.
    if (thread->isRunning())
        loop.exec();
    return !thread->isRunning();
}

// Ends the innermost waitEvents() only; an outer one goes on until its own timer or another call.
// m_WaitLoop has no lock, so this belongs in the GUI thread.
void CWatchDog::wakeWaits()
{
    if (m_WaitLoop)
        m_WaitLoop->quit();
}

void CWatchDog::onPathFiltered(quint32 spaceID, const QString &path, const QString &name, quint32 type)
{
    emit pathFiltered(spaceID, path, name, type);
}

void CWatchDog::onPathInvalid(quint32 spaceID, const QString &path, const QString &name)
{
    emit pathInvalid(spaceID, path, name);
}

// Consumes the share of the event it is given. The type has to be read first, because the event
// must not be touched after deleteEvent().
void CWatchDog::onNewHistoryEvent(AEvent *event)
{
    if (!event)
        return;
    // A blob's content the synchroniser took in: one given up before that came after all is told
    // now, not at the reader-writer's next look.
    if (event->getClassTypeID() == C_EVENTTYPE_BLOB_DOWNLOADED && m_ReaderWriterMain)
        QMetaObject::invokeMethod(
            m_ReaderWriterMain, &CReaderWriterMain::onContentTakenIn, Qt::QueuedConnection);
    // Every receiver of the relay gets its own share; the share this slot received goes back.
    CGuardedHandOver::emitShared(this, &CWatchDog::doNewHistoryEvent, event);
    IGuardedEmit::deleteEvent(event);
}

// The relayed signal has no event id, so receivers identify the event by space, type, path and
// name.
void CWatchDog::onFileEventDelayed(quint32 spaceID, quint32 eventID, quint8 eventType, const QString &path,
    const QString &name, CBlobConverter::TConvertError error)
{
    Q_UNUSED(eventID)
    emit doFileEventDelayed(spaceID, eventType, path, name, error);
}

void CWatchDog::onBlobExchangeDelayed(quint32 spaceID, quint32 eventID, quint8 eventType, const QString &path,
    const QString &name, CBlobConverter::TConvertError error)
{
    Q_UNUSED(eventID)
    emit doBlobExchangeDelayed(spaceID, eventType, path, name, error);
}

// Drops the event type as well as the id: a receiver learns which file was skipped and why, but
// not for what kind of event.
void CWatchDog::onFileEventSkipped(quint32 spaceID, quint32 eventID, quint8 eventType, const QString &path,
    const QString &name, CBlobConverter::TConvertError error)
{
    Q_UNUSED(eventID)
    Q_UNUSED(eventType)
    emit doFileEventSkipped(spaceID, path, name, error);
}

void CWatchDog::onFileDelayed(quint32 spaceID, const QString &path, const QString &name, quint32 fileID)
{
    emit doFileDelayed(spaceID, path, name, fileID);
}

void CWatchDog::onFileUnDelayed(quint32 spaceID, const QString &path, const QString &name, quint32 fileID)
{
    emit doFileUnDelayed(spaceID, path, name, fileID);
}

// The archive notices from here on end in the supervisor: they are logged or ignored, and no
// signal passes them on.
void CWatchDog::onArchiveProcessingStarted()
{
    QV_LOG_DEBUG;
}

void CWatchDog::onArchiveProcessingFinished()
{
    QV_LOG_DEBUG;
}

void CWatchDog::onCheckArchiveStarted()
{
    QV_LOG_DEBUG;
}

void CWatchDog::onCheckArchiveFinished()
{
    QV_LOG_DEBUG;
}

void CWatchDog::onCleanUpFragmentsStarted()
{
    QV_LOG_DEBUG;
}

void CWatchDog::onCleanUpFragmentsFinished()
{
    QV_LOG_DEBUG;
}

void CWatchDog::onCheckArchiveProgress(quint32, quint32, qint64) { }

void CWatchDog::onCleanUpArchiveCacheStarted(qint64 archiveSize)
{
    QV_LOG_DEBUG << "ArchiveSize:" << archiveSize;
}

void CWatchDog::onCleanUpArchiveCacheFinished(qint64 archiveSize)
{
    QV_LOG_DEBUG << "ArchiveSize:" << archiveSize;
}

void CWatchDog::onCleanUpArchiveCacheProgress(quint32, quint32, qint64) { }

void CWatchDog::onScanArchiveStarted(quint32 type)
{
    QV_LOG_DEBUG << "type" << type;
}

void CWatchDog::onScanArchiveFinished(quint32 type)
{
    QV_LOG_DEBUG << "type" << type;
}

// Defines a slot that logs its size and type. For example, the argument onMoveArchiveStarted
// yields CWatchDog::onMoveArchiveStarted(quint32 type, qint64 size).
#define QV_WATCHDOG_SIZE_SLOT(name)                                                                          \
    void CWatchDog::name(quint32 type, qint64 size)                                                          \
    {                                                                                                        \
        QV_LOG_DEBUG << "Size:" << size << "type" << type;                                                   \
    }
// Defines a progress slot with an empty body, so frequent reports do not fill the log.
#define QV_WATCHDOG_QUIET_SLOT(name)                                                                         \
    void CWatchDog::name(quint32, quint32, quint32, qint64) { }

// Only the definitions are generated here; the class declares each slot in full, so a changed name
// or parameter list has to be changed in both places.
QV_WATCHDOG_SIZE_SLOT(onMoveArchiveStarted)
QV_WATCHDOG_SIZE_SLOT(onMoveArchiveFinished)
QV_WATCHDOG_QUIET_SLOT(onMoveArchiveProgress)
QV_WATCHDOG_SIZE_SLOT(onSafeMoveArchiveStarted)
QV_WATCHDOG_SIZE_SLOT(onSafeMoveArchiveFinished)
QV_WATCHDOG_QUIET_SLOT(onSafeMoveArchiveProgress)
QV_WATCHDOG_SIZE_SLOT(onExportArchiveStarted)
QV_WATCHDOG_SIZE_SLOT(onExportArchiveFinished)
QV_WATCHDOG_QUIET_SLOT(onExportArchiveProgress)
QV_WATCHDOG_SIZE_SLOT(onImportArchiveStarted)
QV_WATCHDOG_SIZE_SLOT(onImportArchiveFinished)
QV_WATCHDOG_QUIET_SLOT(onImportArchiveProgress)
QV_WATCHDOG_SIZE_SLOT(onDeleteArchiveStarted)
QV_WATCHDOG_SIZE_SLOT(onDeleteArchiveFinished)
QV_WATCHDOG_QUIET_SLOT(onDeleteArchiveProgress)

#undef QV_WATCHDOG_SIZE_SLOT
#undef QV_WATCHDOG_QUIET_SLOT
