/*
 * Runs a log poller by hand. Each fire method takes the poller's mutex and calls a handler
 * directly, so a cycle advances without waiting for real timers. The driver builds pollers whose
 * callbacks read its own fields, and their signals come back as text lists and a count of ended
 * cycles. To run a cycle, the driver notes that count, starts the poll and pumps the event loop
 * until the count rises. The callbacks hold the driver's address, so it must outlive its pollers.
 */
#include "LogPollerSupport.h"

#include "RegServerCom/CRegServerPoll.h"

#include <QCoreApplication>
#include <QElapsedTimer>

void CTestLogPoller::fireLogTimer()
{
    QMutexLocker locker(&m_Mutex);
    // The old timer is killed before the handler runs. The other way round, a timer the handler
    // starts would be the one killed.
    saveKillTimer(m_LogTimer, "m_LogTimer");
    onPollLogs(false);
}

void CTestLogPoller::firePollCurrentSpaceTimer()
{
    QMutexLocker locker(&m_Mutex);
    saveKillTimer(m_PollCurrentSpaceTimer, "m_PollCurrentSpaceTimer");
    pollCurrentSpace(false);
}

// Unlike the other fire methods this one kills no timer. nextCycle calls it before the log timer,
// so that reachability noted in an earlier cycle does not carry over.
void CTestLogPoller::fireReachableReset()
{
    QMutexLocker locker(&m_Mutex);
    m_ServerList.resetServerReachable();
}

void CTestLogPoller::fireSpaceErrorRetry()
{
    QMutexLocker locker(&m_Mutex);
    saveKillTimer(m_SpaceErrorRetryTimer, "m_SpaceErrorRetryTimer");
    onSpaceErrorRetry();
}

void CTestLogPoller::fireDepotProbe()
{
    QMutexLocker locker(&m_Mutex);
    saveKillTimer(m_DepotProbeTimer, "m_DepotProbeTimer");
    onDepotProbeDue();
}

void CTestLogPoller::fireLookTimer()
{
    QMutexLocker locker(&m_Mutex);
    saveKillTimer(m_LookTimer, "m_LookTimer");
    onLookTimer();
}

qint64 CTestLogPoller::lookTimerWaitMs()
{
    QMutexLocker locker(&m_Mutex);
    return m_LookTimerWaitMs;
}

bool CTestLogPoller::depotProbeTimerRunning()
{
    QMutexLocker locker(&m_Mutex);
    return m_DepotProbeTimer != 0;
}

qint64 CTestLogPoller::nextProbeAt(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    return m_Pace.nextProbeAt(spaceID);
}

bool CTestLogPoller::pollCurrentSpaceTimerRunning()
{
    QMutexLocker locker(&m_Mutex);
    return m_PollCurrentSpaceTimer != 0;
}

bool CTestLogPoller::logTimerRunning()
{
    QMutexLocker locker(&m_Mutex);
    return m_LogTimer != 0;
}

// The conditional yields a reference to one of two flags: true picks the statistic turn, false the
// invitation turn. The log poll's flag is set either way, so two turns are pending afterwards.
void CTestLogPoller::markTurnWaiting(bool statistic)
{
    QMutexLocker locker(&m_Mutex);
    (statistic ? m_StatisticPollPending : m_InvitationPollPending) = true;
    m_LogPollPending = true;
}

// A request counts as running as long as its transfer object exists; waitCycleEnd relies on this
// to leave a poll in progress alone.
bool CTestLogPoller::requestRunning()
{
    QMutexLocker locker(&m_Mutex);
    return m_LogTransfer != nullptr;
}

bool CTestLogPoller::heldBack(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    return isHeldBack(spaceID);
}

bool CTestLogPoller::requestFailed()
{
    QMutexLocker locker(&m_Mutex);
    return m_LogRequestFailed;
}

bool CTestLogPoller::hasDataBase()
{
    QMutexLocker locker(&m_Mutex);
    return m_DataBase != nullptr;
}

void CTestLogPoller::setPosition(quint32 spaceID, const QString &position)
{
    QMutexLocker locker(&m_Mutex);
    m_ServerList.setLogPosition(spaceID, position);
}

void CTestLogPoller::clearRequestFailure()
{
    QMutexLocker locker(&m_Mutex);
    m_LogRequestFailed = false;
}

// m_Now starts at 1000000, so taking that much off here makes ledgerNow() begin at the wall
// clock's time.
CLogPollerDriver::CLogPollerDriver()
    : m_LedgerBase(CLedgerSchedule::wallNowMs() - 1000000)
{
    qRegisterMetaType<AProtocol::TInternalErrorType>("AProtocol::TInternalErrorType");
}

// Values read inside the lambdas (clock, spaces, restore ids, online state, page size) may be
// changed while the poller lives. The probe times, package check, schedules and look timer flag
// are copied into the options here, so a test has to set them before this call.
std::unique_ptr<CTestLogPoller> CLogPollerDriver::makePoller(const QString &dataBaseName, qint64 watchdogMs)
{
    // The registration side the program's supervisor hands in.
    static CRegServerPollMaker regServerPollMaker;
    // The maker is static because its address is handed in and has to stay valid after this
    // function returns.
    IRegServerPoll::handIn(&regServerPollMaker);
    CLogPollerOptions options;
    options.clock = [this]() { return m_Now; };
    options.dataBaseName = dataBaseName;
    options.spaceURLsForPolling = [this](QMap<unsigned int, QString> &urls) {
        urls = m_Urls;
        return true;
    };
    options.restoreIDForSpace = [this](unsigned int spaceID, unsigned long long &restoreID) {
        restoreID = (unsigned long long)m_RestoreID;
        return !m_NoRestoreID.contains(spaceID);
    };
    options.onlineState = [this]() { return m_Online; };
    // A page size of 0 makes the callback report false, which is the driver's initial state; 50
    // would be handed over with true.
    options.logPageSize = [this](unsigned int, unsigned long long &pageSize) {
        pageSize = m_LogPageSize;
        return m_LogPageSize > 0;
    };
    options.requestWatchdogMs = watchdogMs;
    options.depotProbeFirstMs = m_ProbeFirstMs;
    options.depotProbeMaxMs = m_ProbeMaxMs;
    options.packageCheck = m_PackageCheck;
    options.passedSchedule = CLedgerSchedule(ELedgerKind::ePassedLogEntry, m_PassedLookFirstMs);
    options.ownLooks = CLedgerSchedule(ELedgerKind::eOwnLogEntry, m_OwnLookFirstMs);
    // This clock is separate from options.clock: with m_PassedLooksStill set it stands at
    // m_LedgerBase while the poll clock moves on.
    options.ledgerClock = [this]() { return ledgerNow(); };
    options.lookTimer = m_LookTimer;
    auto poller = std::make_unique<CTestLogPoller>(options);
    connect(poller.get(), &CLogPoller::doDamagedMessage, this,
        [this](quint32 spaceID, QString, QString member, QString device, QDateTime, QStringList files) {
            // Space 7, member bob, device d1 and files a and b give "7/bob/d1/a,b". The three
            // texts go in with one arg call, so a percent sign in a name is not taken for a
            // placeholder.
            m_Damaged << QStringLiteral("%1/%2/%3/%4")
                             .arg(spaceID)
                             .arg(member, device, files.join(QLatin1Char(',')));
        });
    connect(poller.get(), &CLogPoller::doDamagedMessageArrived, this,
        [this](quint32 spaceID, QString entry, QString, QString, QDateTime, QStringList files) {
            m_Arrived << QStringLiteral("%1/%2/%3").arg(spaceID).arg(entry, files.join(QLatin1Char(',')));
        });
    connect(poller.get(), &CLogPoller::doOwnMessageResent, this,
        [this](quint32 spaceID, QString entry, QStringList files) {
            m_Resent << QStringLiteral("%1/%2/%3").arg(spaceID).arg(entry, files.join(QLatin1Char(',')));
        });
    connect(poller.get(), &CLogPoller::doResendPackage, this,
        [this](quint32 spaceID, QString packageID, quint32 transferOutID, qint64) {
            m_ResendQueued << QStringLiteral("%1/%2/%3").arg(spaceID).arg(packageID).arg(transferOutID);
        });
    connect(poller.get(), &CLogPoller::doNewMessageFile, this,
        [this](quint32, quint32 spaceID, QString file, bool) {
            m_Announced << QStringLiteral("%1/%2").arg(spaceID).arg(file);
        });
    // The signal tells both start and end; only false, the end, is counted.
    connect(poller.get(), &CLogPoller::doStartPolling, this, [this](bool start) {
        if (!start)
            ++m_CycleEnds;
    });
    return poller;
}

// cyclesBefore must be read before the poll is started, or a cycle that ends within the starting
// call would be missed. With 3 passed in, the wait is over once m_CycleEnds reaches 4.
bool CLogPollerDriver::waitCycleEnd(CTestLogPoller &poller, int cyclesBefore)
{
    // A ceiling for a cycle that never ends, not a measure: a sanitizer build on a loaded machine
    // can take half a minute for a cycle of a few requests.
    QElapsedTimer timer;
    timer.start();
    while (m_CycleEnds <= cyclesBefore && timer.elapsed() < 300000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // A poller waiting on this timer would hold up the cycle, so it is fired at once, but not
        // during a request. The count is tested again because processEvents may just have ended
        // the cycle.
        if (m_CycleEnds <= cyclesBefore && !poller.requestRunning() && poller.pollCurrentSpaceTimerRunning())
            poller.firePollCurrentSpaceTimer();
    }
    return m_CycleEnds > cyclesBefore;
}

bool CLogPollerDriver::startAndWait(CTestLogPoller &poller)
{
    const int before = m_CycleEnds;
    poller.onStartUp();
    return waitCycleEnd(poller, before);
}

bool CLogPollerDriver::nextCycle(CTestLogPoller &poller)
{
    // The clock moves first, so that the poll started below already sees the later time. The
    // default step is two days, 172800000 ms.
    m_Now += m_CycleStepMs;
    poller.fireReachableReset();
    const int before = m_CycleEnds;
    poller.fireLogTimer();
    return waitCycleEnd(poller, before);
}

// Announced files are compared along with the caller's state, so an announcement alone counts as a
// change. If cycle 1 changes something and cycles 2 and 3 do not, the result is true after three
// cycles. A limit below 2 can't succeed, and a cycle that does not end gives false at once.
bool CLogPollerDriver::cyclesUntilQuiet(
    CTestLogPoller &poller, const std::function<QStringList()> &state, int limit)
{
    // Two quiet cycles in a row: one may have failed before it read anything.
    int quiet = 0;
    for (int i = 0; i < limit; ++i) {
        const QStringList before = state() << m_Announced;
        if (!nextCycle(poller))
            return false;
        quiet = (state() << m_Announced) == before ? quiet + 1 : 0;
        if (quiet == 2)
            return true;
    }
    return false;
}
