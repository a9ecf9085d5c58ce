/*
 * Starts, restarts and stops the polling of space logs, invitations and server statistics, and
 * hands each timer that fires to its handler. A start collects the spaces with their log positions
 * and restore IDs, fills m_ServerList from them and goes on with the WebDAV check. A restart first
 * drops everything under way and then runs the start again. The slots, the timer handler and the
 * getters share their state under m_Mutex. At the end of its life the poller gives up its request
 * objects in stages: at termination, when its thread ends and in the destructor.
 */
#include "CLogPoller.h"

#include "IniFile/CIniFileSettings.h"
#include "QV2Interfaces/CSwitchBoard.h"
#include "QV2Interfaces/IRegServerPoll.h"
#include "ReaderWriter/HostServerCom/CGetLog.h"
#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "ReaderWriter/HostServerCom/CWebDAVCompatibilityTestManager.h"
#include "dbapi/CDBServerState.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "fsapi/CRoomWatch.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "threading/QVExceptionGuard.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutexLocker>
#include <QTimerEvent>

#include <algorithm>

CLogPollerThread::CLogPollerThread(QObject *parent)
    : CBasicThread(true, parent, "CLogPollerThread")
{
}

CLogPollerThread::~CLogPollerThread() { }

namespace {

// The statistics of a server fall due every fifth poll interval.
constexpr quint16 cLogPollerStatisticFactor = 5;
// Milliseconds, so five minutes. The timer started with it repeats.
constexpr quint64 cLogPollerReachableReset = 300000;

} // namespace

CLogPoller::CLogPoller(QObject *parent)
    : CLogPoller(CLogPollerOptions(), parent)
{
}

CLogPoller::CLogPoller(const CLogPollerOptions &options, QObject *parent)
    : QObject(parent)
    , m_Options(options)
    , m_OwnEntries(options.ownLooks, options.ownCheckAgainMs,
          [this](quint32 spaceID, const QString &path, QStringList &files) {
              // Only a package read as damaged counts; any other result of the read answers false.
              // The list of files is handed back in either case. The check given in the options is
              // looked up at the time of the call, not when the poller is made.
              CDamagedLogEntry what;
              const int read = m_Options.packageCheck ? m_Options.packageCheck(spaceID, path, what)
                                                      : readPackage(spaceID, path, what);
              files = what.files;
              return read == ePackageDamaged;
          })
{
    // The defaults go in before construct() runs, because now() calls the clock without checking
    // that there is one.
    if (!m_Options.clock)
        m_Options.clock = CNetworkState::monotonicNowMs;
    if (!m_Options.ledgerClock)
        m_Options.ledgerClock = CLedgerSchedule::wallClock();
    construct();
}

// Runs once from the constructor, in the thread that makes the poller. A connection that can't be
// made throws, so a poller that exists has all of them.
void CLogPoller::construct()
{
    // Both types travel as signal arguments; Qt can queue them between threads only once they are
    // registered.
    qRegisterMetaType<AProtocol::TInternalErrorType>("AProtocol::TInternalErrorType");
    qRegisterMetaType<CNetworkState::ENetworkState>("CNetworkState::ENetworkState");
    // A child: it moves with the poller into its thread.
    if (IRegServerPoll *maker = IRegServerPoll::current()) {
        // Without a maker m_RegServer stays null, which is why its uses further down test it
        // first.
        m_RegServer = maker->makeRegServerPoll();
        m_RegServer->setParent(this);
        connectRegServerPoll();
    }

    m_Pace.shareSpells(m_Options.depotSpells);
    m_Pace.setProbeSteps(m_Options.depotProbeFirstMs, m_Options.depotProbeMaxMs);
    // The options may bring a record of tries that others share; otherwise the poller makes one of
    // its own from the limits and pauses given.
    m_DamagedTries = m_Options.damagedTries ? m_Options.damagedTries
                                            : std::make_shared<CDamagedObjectTries>(m_Options.damagedFetches,
                                                m_Options.damagedFirstPauseMs, m_Options.damagedMaxPauseMs);
    m_RoomWatch = new CRoomWatch(CDiskFull::eMessages, this);
    if (!connect(m_RoomWatch, &CRoomWatch::doRoom, this, &CLogPoller::onRoomForMessages))
        qvThrowAssert("connRes", __FILE__, __LINE__);

    m_Blocksize = CIniFileSettings::instance()->getBlocksize();
    QV_LOG_DEBUG << "Blocksize: " << m_Blocksize;
    m_Online = readOnlineState();
    QV_LOG_DEBUG << "Online: " << (m_Online ? "true" : "false");

    // Started here and not in onStartUp, so a restart has to leave it running: nothing in
    // onStartUp would start it again.
    saveStartTimer(m_IsServerReachableResetTimer, cLogPollerReachableReset, "m_IsServerReachableResetTimer");

    bool connRes = bool(connect(CNetworkState::instance(), &CNetworkState::doRegserverStateChanged, this,
        &CLogPoller::onRegserverStateChanged));
    if (!connRes)
        qvThrowAssert("connRes", __FILE__, __LINE__);
    // Queued: the answer is noted inside result handlers of other threads (the transfer queue's).
    connRes = bool(connect(CNetworkState::instance(), &CNetworkState::doDepotAnswered, this,
        &CLogPoller::onDepotAnswered, Qt::QueuedConnection));
    if (!connRes)
        qvThrowAssert("connRes", __FILE__, __LINE__);
    // The application object announces a resume only in the program; a test's
    // plain application has no such signal.
    QCoreApplication *application = QCoreApplication::instance();
    if (application && application->metaObject()->indexOfSignal("systemResuming()") >= 0) {
        // Connected by name, as the class of the application object isn't known here. Without the
        // test above, a plain application would make this connect fail and the constructor throw.
        connRes = bool(connect(application, SIGNAL(systemResuming()), this, SLOT(onSystemResuming())));
        if (!connRes)
            qvThrowAssert("connRes", __FILE__, __LINE__);
    }
    // A database server that answers again after it was gone: what could not be recorded
    // meanwhile is read again at once, not after the failed cycles' back-off.
    connRes = bool(connect(CDBServerState::instance(), &CDBServerState::doServerAnswering, this,
        &CLogPoller::onDataBaseAnswering, Qt::QueuedConnection));
    if (!connRes)
        qvThrowAssert("connRes", __FILE__, __LINE__);
    connRes = bool(connect(CSwitchBoard::instance(), &CSwitchBoard::doSyncNow, this, &CLogPoller::onSyncNow));
    if (!connRes)
        qvThrowAssert("connRes", __FILE__, __LINE__);
    connRes = bool(
        connect(this, &CLogPoller::doSyncNowDone, CSwitchBoard::instance(), &CSwitchBoard::doSyncNowDone));
    if (!connRes)
        qvThrowAssert("connRes", __FILE__, __LINE__);
    connRes = bool(connect(this, &CLogPoller::doGetNewBalancedRegServerURL, CSwitchBoard::instance(),
        &CSwitchBoard::doGetNewBalancedRegServerURL));
    if (!connRes)
        qvThrowAssert("connRes", __FILE__, __LINE__);
}

// Request objects are disconnected before their deferred deletion, so a late report can't reach a
// poller that is already gone. Pointers are set to null on the way, and parts that onTermination
// or onThreadEnding has already released are passed over.
CLogPoller::~CLogPoller()
{
    delete m_DataBase;
    m_DataBase = nullptr;
    if (m_LogTransfer) {
        disconnect(m_LogTransfer, nullptr, this, nullptr);
        m_LogTransfer->deleteLater();
        m_LogTransfer = nullptr;
    }
    m_ServerList.clear();
    m_WebDAVSpacesToCheck.clear();
    m_HostServerNames.clear();
    m_StatisticURLs.clear();
    m_PollRound.clear();
    m_SpacesWithLogStatus.clear();
    if (m_RegServer)
        m_RegServer->abortMedia();
    releaseProtocolObjects();
    delete m_RegServer;
    m_RegServer = nullptr;
    killWorkTimers(true);
}

// Can be called repeatedly, as termination, the end of the thread and the destructor each do: the
// helper takes the pointer by reference and clears it, so a second call finds nothing to release.
void CLogPoller::releaseProtocolObjects()
{
    const auto release = [this](auto *&object) {
        if (object) {
            disconnect(object, nullptr, this, nullptr);
            object->deleteLater();
            object = nullptr;
        }
    };
    release(m_CompatibilityTest);
    release(m_DAVChecker);
    release(m_DAVSChecker);
    release(m_StatisticProtocol);
    release(m_HostNameProtocol);
}

// Stops the timers that drive the polling. The reset of the reachable marks goes on through a
// restart or a stop and ends only with the poller, hence the flag.
void CLogPoller::killWorkTimers(bool alsoReachableReset)
{
    saveKillTimer(m_LogTimer, "m_LogTimer");
    saveKillTimer(m_PollCurrentSpaceTimer, "m_PollCurrentSpaceTimer");
    saveKillTimer(m_InvitationTimer, "m_InvitationTimer");
    saveKillTimer(m_StatisticTimer, "m_StatisticTimer");
    saveKillTimer(m_RequestWatchdogTimer, "m_RequestWatchdogTimer");
    saveKillTimer(m_SpaceErrorRetryTimer, "m_SpaceErrorRetryTimer");
    saveKillTimer(m_DepotProbeTimer, "m_DepotProbeTimer");
    saveKillTimer(m_LookTimer, "m_LookTimer");
    if (alsoReachableReset)
        saveKillTimer(m_IsServerReachableResetTimer, "m_IsServerReachableResetTimer");
}

// The state is atomic, but the lock makes the caller wait until a running slot or timer handler is
// done, so it doesn't see a state in the middle of a change.
int CLogPoller::getState()
{
    QMutexLocker locker(&m_Mutex);
    return m_State.loadAcquire();
}

// Returns a copy, which the caller can read without the lock while the poller goes on changing its
// own list. pollRound does the same.
CServerList CLogPoller::serverList()
{
    QMutexLocker locker(&m_Mutex);
    return m_ServerList;
}

QList<CLogSpaceEntry> CLogPoller::pollRound()
{
    QMutexLocker locker(&m_Mutex);
    return m_PollRound;
}

bool CLogPoller::isLogPollRunning()
{
    QMutexLocker locker(&m_Mutex);
    return m_LogPollRunning;
}

QList<quint32> CLogPoller::spacesWaitingForRoom()
{
    QMutexLocker locker(&m_Mutex);
    QList<quint32> spaces = m_SpacesWaitingForRoom.values();
    std::sort(spaces.begin(), spaces.end());
    return spaces;
}

// Opened at the first use and kept until the destructor. The name comes from the thread of that
// first call: the thread's name and ID, as in "CLogPollerThread_12", or "MainThread_-1" outside a
// CBasicThread. Later calls get the same object, whichever thread they come from.
CDBSpaceModelAPI *CLogPoller::dataBase()
{
    if (!m_DataBase) {
        CBasicThread *thread = CBasicThread::getCurrentThread();
        const QString name = thread ? QStringLiteral("%1_%2")
                                          .arg(QString::fromLatin1(thread->getName()))
                                          .arg(CBasicThread::getCurrentThreadId())
                                    : QStringLiteral("%1_%2").arg(QStringLiteral("MainThread")).arg(-1);
        m_DataBase = new CDBSpaceModelAPI(name, m_Options.dataBaseName);
        m_DataBase->initialize();
    }
    return m_DataBase;
}

qint64 CLogPoller::now() const
{
    return m_Options.clock();
}

bool CLogPoller::readOnlineState() const
{
    return m_Options.onlineState ? m_Options.onlineState() : CIniFileSettings::instance()->getOnlineState();
}

// The result tells whether the ID could be read; onStartUp keeps it next to the ID, so that a 0
// that was read differs from a 0 left by a failed read.
bool CLogPoller::readRestoreID(unsigned int spaceID, unsigned long long &restoreID) const
{
    if (m_Options.restoreIDForSpace)
        return m_Options.restoreIDForSpace(spaceID, restoreID);
    return CSingleton<CExternalSpaceController>::instance()->getRestoreIDForSpace(spaceID, restoreID);
}

// Starting a timer that is already running replaces it, so each ID field stands for one timer at
// most. Qt repeats the timer until it is killed. A wait of 3000000000 ms is cut to 2147483647,
// nearly 25 days; cast without the cut it wouldn't fit an int.
void CLogPoller::saveStartTimer(int &id, quint64 interval, const char *name)
{
    Q_UNUSED(name);
    if (id != 0)
        killTimer(id);
    // A timer's interval is an int: a longer wait is cut to the longest one.
    const quint64 bounded = qMin<quint64>(interval, quint64(std::numeric_limits<int>::max()));
    id = startTimer(int(bounded), Qt::CoarseTimer);
}

// An ID of 0 means that the timer isn't running. It has to be cleared with the kill, because Qt
// may give the same number to another timer later.
void CLogPoller::saveKillTimer(int &id, const char *name)
{
    Q_UNUSED(name);
    if (id != 0) {
        killTimer(id);
        id = 0;
    }
}

void CLogPoller::onRegserverStateChanged(CNetworkState::ENetworkState state)
{
    if (state == CNetworkState::eReachable)
        onSyncNow(false);
}

// Leaves the state at eStarted when offline and does nothing more; onRestart reads the online
// state again and comes back here. Online, the state moves to eInitialising and the polling
// continues from the WebDAV check at the end.
void CLogPoller::onStartUp()
{
    QMutexLocker locker(&m_Mutex);
    m_State.fetchAndStoreOrdered(eStarted);
    if (!m_Online)
        return;
    m_State.fetchAndStoreOrdered(eInitialising);

    QList<quint32> visibleIDs;
    // Whether the read worked is passed on with the list. An empty list after a failed read says
    // nothing about the spaces, and those that fillForPolling reports as missing are deleted from
    // the database below.
    const bool visibleRead = qvExceptionGuard(__FUNCTION__, "getSpaceIDs failed.", " Unkown exception.",
        [&] { dataBase()->getSpaceIDs(visibleIDs); });
    QV_LOG_DEBUG << "visible: " << visibleIDs;

    QMap<unsigned int, QString> urls;
    if (m_Options.spaceURLsForPolling)
        m_Options.spaceURLsForPolling(urls);
    else
        CSingleton<CExternalSpaceController>::instance()->getAllSpaceURLsForPolling(urls);
    QV_LOG_DEBUG << urls.keys();

    QList<CPollingSpace> spaces;
    for (auto it = urls.constBegin(); it != urls.constEnd(); ++it) {
        CPollingSpace space;
        space.m_SpaceID = it.key();
        space.m_SpaceURL = it.value();
        QString position;
        // A failed read costs only this space its position: it is cleared, the space stays in the
        // list and the loop goes on.
        if (!qvExceptionGuard(__FUNCTION__, "getLogPositionForSpace failed.", " Unkown exception.",
                [&] { dataBase()->getLogPositionForSpace(space.m_SpaceID, position); }))
            position.clear();
        space.m_LogPosition = position;
        unsigned long long restoreID = 0;
        space.m_RestoreIDRead = readRestoreID(space.m_SpaceID, restoreID);
        space.m_RestoreID = restoreID;
        spaces.append(space);
    }

    const quint64 pollIntervall
        = CServerList::pollIntervallFromSeconds(CIniFileSettings::instance()->getPollIntervall());
    const QList<quint32> missing = m_ServerList.fillForPolling(
        spaces, visibleIDs, visibleRead, pollIntervall, cLogPollerStatisticFactor);
    // A space no longer polled says nothing about the connection.
    QSet<quint32> polled;
    for (const CPollingSpace &space : qAsConst(spaces))
        polled.insert(space.m_SpaceID);
    // What remains are the spaces with a URL less the missing ones: of 3, 5 and 8 with 5 missing,
    // 3 and 8 are kept.
    for (quint32 spaceID : missing)
        polled.remove(spaceID);
    CNetworkState::instance()->keepOnlyDepots(polled);
    for (quint32 spaceID : missing) {
        // Guarded one by one, so a space that can't be deleted doesn't keep the others from being
        // deleted.
        qvExceptionGuard(__FUNCTION__, "deleteSpace failed.", " Unkown exception.",
            [&] { dataBase()->deleteSpace(spaceID); });
    }

    m_ServerList.print();
    // The first round counts as a running sync, so stopAllTasks reports it as done if it is cut
    // short.
    m_SyncNowRunning = true;
    checkWebDAVCompatibility();
}

// Aborts first, then clears lists, flags and pauses, and only then starts anew. The order matters
// because onStartUp doesn't set these back itself: what is left here would carry over into the new
// round.
void CLogPoller::onRestart()
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG << "onRestart";
    // What the aborted request still reports is dropped.
    abandonLogRequest();
    m_ServerList.clear();
    m_WebDAVSpacesToCheck.clear();
    m_StatisticURLs.clear();
    if (m_RegServer) {
        m_RegServer->abortMessagePoll();
        m_RegServer->abortMedia();
    }
    for (AProtocol *protocol : {m_DAVChecker, m_DAVSChecker, m_StatisticProtocol, m_HostNameProtocol}) {
        if (protocol)
            protocol->abort();
    }
    killWorkTimers(false);

    m_Online = readOnlineState();
    // Every space is polled anew: one that still finds no room waits for it again.
    m_SpacesWaitingForRoom.clear();
    m_RoomWatch->stop();
    m_Blocksize = CIniFileSettings::instance()->getBlocksize();
    QV_LOG_DEBUG << "Online: " << (m_Online ? "true" : "false");
    QV_LOG_DEBUG << "Blocksize: " << m_Blocksize;

    m_PollNow = true;
    m_FirstServerStatusPending = true;
    m_KeepSpaceActive = false;
    m_SlotRetryPending = false;
    m_LogRequestFailed = false;
    m_InvitationPollNow = false;
    m_LogPollRunning = m_InvitationPollRunning = m_StatisticPollRunning = false;
    m_LogPollPending = m_InvitationPollPending = m_StatisticPollPending = false;
    m_PollRound.clear();
    m_SlotWaitSince.clear();
    m_SlotWaitPause.clear();
    m_SpaceErrorPause.clear();
    m_HeldBackUntil.clear();
    m_Pace.clear();

    // Given back before the new start, so that the new round doesn't begin with the slot of the
    // aborted one still taken.
    CSingleton<CSlotManager>::instance()->releaseSlot(CSlotManager::cLogPollerID);
    // Called with m_Mutex still held, and onStartUp locks it again, so the mutex has to be
    // recursive.
    onStartUp();
}

// Ends the requests and all timers, with eTerminated set only once that is done. The database, the
// log transfer object and m_RegServer still exist afterwards; they go in onThreadEnding or in the
// destructor.
void CLogPoller::onTermination()
{
    QMutexLocker locker(&m_Mutex);
    m_State.fetchAndStoreOrdered(eTerminating);
    QV_LOG_DEBUG << "Terminate ...";
    abandonLogRequest();
    if (m_RegServer) {
        m_RegServer->abortMessagePoll();
        m_RegServer->abortMedia();
    }
    releaseProtocolObjects();
    killWorkTimers(true);
    m_State.fetchAndStoreOrdered(eTerminated);
}

// Has to run in the thread that is ending, because sendPostedEvents delivers only the events of
// objects living in the calling thread.
void CLogPoller::onThreadEnding()
{
    QMutexLocker locker(&m_Mutex);
    // The poller itself is back with its owner by now, but what it made in its thread
    // stays there: released later from the owner, their deferred deletes would go to a
    // thread without an event loop and never run.
    if (m_LogTransfer) {
        disconnect(m_LogTransfer, nullptr, this, nullptr);
        m_LogTransfer->deleteLater();
        m_LogTransfer = nullptr;
    }
    releaseProtocolObjects();
    // Only the message poll is let go here. The object itself is a child of the poller, moves
    // between threads with it and is deleted in the destructor.
    if (m_RegServer)
        m_RegServer->releaseMessagePoll();
    // Their parts go by deferred delete, one level a pass (operation, protocol, network
    // manager and replies); the thread's own end sweeps only once.
    for (int pass = 0; pass < 4; ++pass)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Stops like onRestart but starts nothing afterwards. The server list and the pauses of the spaces
// stay as they are. It takes no lock itself.
void CLogPoller::stopAllTasks()
{
    // An aborted request still ends with a report; it must not start polling again.
    abandonLogRequest();
    if (m_RegServer) {
        m_RegServer->abortMessagePoll();
        m_RegServer->abortMedia();
    }
    for (AProtocol *protocol : {m_DAVChecker, m_DAVSChecker, m_StatisticProtocol}) {
        if (protocol)
            protocol->abort();
    }
    killWorkTimers(false);

    m_KeepSpaceActive = false;
    m_SlotRetryPending = false;
    m_Pace.endShortening();
    m_LogRequestFailed = false;
    m_InvitationPollNow = false;
    m_FirstServerStatusPending = false;
    m_PollNow = false;
    m_StatisticURLs.clear();
    m_PollRound.clear();
    m_LogPollRunning = false;
    // Cleared before the signal goes out, so a receiver called directly no longer finds the sync
    // running, and the end of one sync is reported once.
    if (m_SyncNowRunning) {
        m_SyncNowRunning = false;
        emit doSyncNowDone();
    }
    m_InvitationPollRunning = m_StatisticPollRunning = false;
    m_LogPollPending = m_InvitationPollPending = m_StatisticPollPending = false;
    CSingleton<CSlotManager>::instance()->releaseSlot(CSlotManager::cLogPollerID);
}

// Qt timers repeat, but the work timers here are meant to fire once: each is killed before its
// handler is called. The other way round, a handler that starts its own timer again would have the
// new one killed. The handlers run with m_Mutex held.
void CLogPoller::timerEvent(QTimerEvent *event)
{
    QMutexLocker locker(&m_Mutex);
    const int id = event->timerId();
    // Ruled out first, because a timer that isn't running has the ID 0 and would otherwise match.
    if (id == 0) {
        QV_LOG_CRITICAL << "unknown Timer!" << id;
    } else if (id == m_InvitationTimer) {
        saveKillTimer(m_InvitationTimer, "m_InvitationTimer");
        onPollForInvitations();
    } else if (id == m_StatisticTimer) {
        saveKillTimer(m_StatisticTimer, "m_StatisticTimer");
        onPollForStatistic();
    } else if (id == m_LogTimer) {
        saveKillTimer(m_LogTimer, "m_LogTimer");
        onPollLogs(false);
    } else if (id == m_PollCurrentSpaceTimer) {
        saveKillTimer(m_PollCurrentSpaceTimer, "m_PollCurrentSpaceTimer");
        pollCurrentSpace(false);
    } else if (id == m_IsServerReachableResetTimer) {
        // This timer isn't killed, so the marks are reset again at every interval.
        m_ServerList.resetServerReachable();
    } else if (id == m_RequestWatchdogTimer) {
        saveKillTimer(m_RequestWatchdogTimer, "m_RequestWatchdogTimer");
        onRequestWatchdog();
    } else if (id == m_SpaceErrorRetryTimer) {
        saveKillTimer(m_SpaceErrorRetryTimer, "m_SpaceErrorRetryTimer");
        onSpaceErrorRetry();
    } else if (id == m_DepotProbeTimer) {
        saveKillTimer(m_DepotProbeTimer, "m_DepotProbeTimer");
        onDepotProbeDue();
    } else if (id == m_LookTimer) {
        saveKillTimer(m_LookTimer, "m_LookTimer");
        onLookTimer();
    } else {
        QV_LOG_CRITICAL << "unknown Timer!" << id;
    }
}
