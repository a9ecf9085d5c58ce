/*
 * Reports about the servers and the machine come in through the setters, which store them and emit
 * a signal when the stored state differs. The sync state and the transfer flags are atomics; the
 * registration server, depot and check data share one recursive mutex, so a slot called directly
 * during an emit may call back in. Bus signals and the watch timer both end in onChange(), which
 * readies the damping first and then runs the installed check, whose result comes back through
 * setRegserverState(). The detector at the end holds the comparisons the timer uses.
 */
#include "CNetworkState.h"

#include "IniFile/CIniFileSettings.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QHostAddress>
#include <QMutexLocker>
#include <QNetworkInterface>
#include <QStringList>
#include <QTimer>

#include <time.h>

namespace {

// The network manager's service name is also its interface name; the login manager's interface has
// a name of its own.
const char *const cNetworkManagerService = "org.freedesktop.NetworkManager";
const char *const cNetworkManagerPath = "/org/freedesktop/NetworkManager";
const char *const cLoginService = "org.freedesktop.login1";
const char *const cLoginPath = "/org/freedesktop/login1";
const char *const cLoginInterface = "org.freedesktop.login1.Manager";

// Whole milliseconds of the given clock, the rest cut off: 12 s and 345678901 ns give 12345.
qint64 networkStateClockMs(clockid_t clock)
{
    timespec ts {};
    clock_gettime(clock, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

} // namespace

CNetworkState::CNetworkState()
    : QObject(nullptr)
    , m_SyncState(CIniFileSettings::instance()->getOnlineState() ? eOnline : eStopped)
    , m_TransferFlags(0)
{
    // Registered by name so that these types can travel as arguments of queued signals between
    // threads.
    qRegisterMetaType<CNetworkState::ESyncState>("CNetworkState::ESyncState");
    qRegisterMetaType<CNetworkState::ENetworkState>("CNetworkState::ENetworkState");
    qRegisterMetaType<CNetworkState::EDepotState>("CNetworkState::EDepotState");
    qRegisterMetaType<CNetworkState::ETransferFlags>("CNetworkState::ETransferFlags");
    // Comes before the watch starts, because a change is measured against the check time set here.
    resetDampingAt(monotonicNowMs());

    // The watch runs in the thread that made the object (the GUI thread in the program). The
    // first tick only takes the picture to compare with: the object may be made inside a network
    // reply's handler, where enumerating the interfaces is not safe.
    m_WatchTimer = new QTimer(this);
    m_WatchTimer->setInterval(int(cCheckIntervalMs));
    const bool result = bool(connect(m_WatchTimer, &QTimer::timeout, this, &CNetworkState::onWatchTick));
    if (!result)
        qvThrowAssert("result", __FILE__, __LINE__);
    // Started before the bus is attached: attachSystemBus() stops the timer again when both
    // signals could be connected.
    m_WatchTimer->start();
    attachSystemBus(QDBusConnection::systemBus());
}

// May be called again with another bus: a source already connected is skipped, so its signal does
// not arrive twice. A source that is not registered at the time of the call, or whose connect
// fails, keeps its flag false and stays with the poll.
void CNetworkState::attachSystemBus(const QDBusConnection &bus)
{
    if (!bus.isConnected() || !bus.interface())
        return;
    // Connecting needs a non-const object; the copy refers to the same underlying connection.
    QDBusConnection connection(bus);
    const QString networkManager = QString::fromLatin1(cNetworkManagerService);
    if (!m_NetworkByBus && bus.interface()->isServiceRegistered(networkManager)) {
        m_NetworkByBus = connection.connect(networkManager, QString::fromLatin1(cNetworkManagerPath),
            networkManager, QStringLiteral("StateChanged"), this, SLOT(onNetworkManagerState(uint)));
        if (m_NetworkByBus)
            QV_LOG_DEBUG << "network changes come from the network manager";
    }
    const QString login = QString::fromLatin1(cLoginService);
    if (!m_ResumeByBus && bus.interface()->isServiceRegistered(login)) {
        m_ResumeByBus
            = connection.connect(login, QString::fromLatin1(cLoginPath), QString::fromLatin1(cLoginInterface),
                QStringLiteral("PrepareForSleep"), this, SLOT(onPrepareForSleep(bool)));
        if (m_ResumeByBus)
            QV_LOG_DEBUG << "resumes come from the login manager";
    }
    // Nothing left to poll for.
    if (m_NetworkByBus && m_ResumeByBus)
        m_WatchTimer->stop();
}

// The value is only logged. One switch of networks can bring several states in a row; the interval
// in onChangeAt() folds them into one check.
void CNetworkState::onNetworkManagerState(uint state)
{
    QV_LOG_DEBUG << "network manager state" << state;
    onChange();
}

void CNetworkState::onPrepareForSleep(bool sleeping)
{
    // The signal comes twice per sleep, with true before it and false after it; only the second
    // leads on.
    if (sleeping)
        return;
    QV_LOG_DEBUG << "resumed from sleep";
    // Announced apart from onChange(), so the resume is told even when the check is turned down
    // for coming too soon.
    emit doSystemResuming();
    onChange();
}

CNetworkState::~CNetworkState() { }

qint64 CNetworkState::monotonicNowMs()
{
    return networkStateClockMs(CLOCK_MONOTONIC);
}

void CNetworkState::setSyncState(ESyncState state)
{
    // Swapping in one step hands each caller the value it replaced, so two threads setting the
    // same new state cause one signal, not two.
    const int previous = m_SyncState.fetchAndStoreOrdered(int(state));
    CIniFileSettings::instance()->setOnlineState(state == eOnline);
    if (previous == int(state))
        return;
    QV_LOG_DEBUG << "sync state" << int(state);
    emit doSyncStateChanged(state);
}

CNetworkState::ESyncState CNetworkState::getSyncState() const
{
    return ESyncState(m_SyncState.loadAcquire());
}

void CNetworkState::setTransferFlags(QFlags<CNetworkState::ETransferFlag> flags)
{
    const int previous = m_TransferFlags.fetchAndStoreOrdered(int(flags));
    if (previous != int(flags))
        emit doTransferFlagsChanged(int(flags));
}

QFlags<CNetworkState::ETransferFlag> CNetworkState::getTransferFlags() const
{
    return QFlags<CNetworkState::ETransferFlag>(m_TransferFlags.loadAcquire());
}

void CNetworkState::setRegserverState(ENetworkState state)
{
    setRegserverStateAt(state, monotonicNowMs());
}

// Example with the last accepted report at 0 s: failures at 10, 20 and 30 s find counts 0, 1 and 2
// and are ignored; one at 40 s passes the count but not the hold; one at 60 s is accepted.
void CNetworkState::setRegserverStateAt(ENetworkState state, qint64 nowMs)
{
    QMutexLocker locker(&m_Mutex);
    if (state == eNotReachable) {
        const quint32 failures = m_FailureCount;
        // Stops at the maximum: wrapping to 0 would make the damping ignore failures afresh.
        if (m_FailureCount < std::numeric_limits<quint32>::max())
            ++m_FailureCount;
        if (failures < quint32(cIgnoredFailures))
            return;
        if (nowMs < m_LastStateChangeMs + cFailureHoldMs)
            return;
    }
    // Reached by each accepted report, even one that repeats the known state: a steady run of
    // "reachable" keeps restarting both the count and the hold.
    m_FailureCount = 0;
    m_LastStateChangeMs = nowMs;
    if (state == m_RegserverState)
        return;
    m_RegserverState = state;
    QV_LOG_DEBUG << "registration server state" << int(state);
    emit doRegserverStateChanged(state);
}

CNetworkState::ENetworkState CNetworkState::getRegserverState() const
{
    QMutexLocker locker(&m_Mutex);
    return m_RegserverState;
}

void CNetworkState::setDepotSpaces(std::function<QList<quint32>(quint32)> spacesBeside)
{
    QMutexLocker locker(&m_Mutex);
    m_DepotSpaces = std::move(spacesBeside);
}

// A space is never in the silent and the refused set at once: each path that adds it to one takes
// it out of the other. Example: spaces 7 and 8 share a depot and are both silent; an answer for 7
// clears both, emits doDepotStateChanged(0), then doDepotAnswered for 7 and for 8.
void CNetworkState::setDepotReachable(quint32 spaceID, bool reachable)
{
    QMutexLocker locker(&m_Mutex);
    QList<quint32> beside;
    // Called with the mutex held, so the function must not wait for a thread that itself needs
    // this object.
    if (m_DepotSpaces)
        beside = m_DepotSpaces(spaceID);
    // The map may name the space itself; it is handled separately and would otherwise be listed
    // twice.
    beside.removeAll(spaceID);
    if (reachable) {
        const bool wasSilent = m_UnreachableDepots.remove(spaceID);
        const bool wasRefused = m_LoginRefusedDepots.remove(spaceID);
        // The depot answered: it is there for its other spaces as well (their logins are theirs).
        QList<quint32> answered;
        if (wasSilent || wasRefused)
            answered << spaceID;
        for (const quint32 other : qAsConst(beside)) {
            if (m_UnreachableDepots.remove(other))
                answered << other;
        }
        if (answered.isEmpty())
            return;
        QV_LOG_DEBUG << "depot of space(s)" << answered << "answers";
        // All marks are gone before the first signal, so a directly called receiver already finds
        // every listed space no longer silent.
        emit doDepotStateChanged(m_UnreachableDepots.size());
        for (const quint32 other : qAsConst(answered))
            emit doDepotAnswered(other);
        return;
    }
    QList<quint32> silent;
    for (const quint32 other : QList<quint32> {spaceID} + beside) {
        m_LoginRefusedDepots.remove(other);
        if (!m_UnreachableDepots.contains(other)) {
            m_UnreachableDepots.insert(other);
            silent << other;
        }
    }
    // A repeated silence adds nothing to the set and stays quiet.
    if (silent.isEmpty())
        return;
    QV_LOG_DEBUG << "depot of space(s)" << silent << "does not answer";
    emit doDepotStateChanged(m_UnreachableDepots.size());
}

void CNetworkState::setDepotLoginRefused(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    // The depot did speak, so the space no longer counts as silent and the number emitted below
    // leaves it out.
    m_UnreachableDepots.remove(spaceID);
    if (m_LoginRefusedDepots.contains(spaceID))
        return;
    m_LoginRefusedDepots.insert(spaceID);
    QV_LOG_DEBUG << "depot of space" << spaceID << "refuses the login";
    emit doDepotStateChanged(m_UnreachableDepots.size());
}

CNetworkState::EDepotState CNetworkState::getDepotState(quint32 spaceID) const
{
    QMutexLocker locker(&m_Mutex);
    if (m_UnreachableDepots.contains(spaceID))
        return eDepotSilent;
    if (m_LoginRefusedDepots.contains(spaceID))
        return eDepotLoginRefused;
    return eDepotAnswers;
}

void CNetworkState::forgetDepot(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    // Not an answer: what waited for the depot is not started by it.
    const bool marked = m_UnreachableDepots.remove(spaceID);
    const bool refused = m_LoginRefusedDepots.remove(spaceID);
    const bool waiting = m_WaitingWork.remove(spaceID) > 0;
    if (marked || refused || waiting)
        emit doDepotStateChanged(m_UnreachableDepots.size());
}

void CNetworkState::keepOnlyDepots(const QSet<quint32> &spaceIDs)
{
    QMutexLocker locker(&m_Mutex);
    // Intersecting can only remove entries, so comparing the summed sizes is enough to notice a
    // change.
    const int before = m_UnreachableDepots.size() + m_LoginRefusedDepots.size();
    m_UnreachableDepots.intersect(spaceIDs);
    m_LoginRefusedDepots.intersect(spaceIDs);
    if (m_UnreachableDepots.size() + m_LoginRefusedDepots.size() != before)
        emit doDepotStateChanged(m_UnreachableDepots.size());
}

QSet<quint32> CNetworkState::getUnreachableDepots() const
{
    QMutexLocker locker(&m_Mutex);
    return m_UnreachableDepots;
}

QSet<quint32> CNetworkState::getLoginRefusedDepots() const
{
    QMutexLocker locker(&m_Mutex);
    return m_LoginRefusedDepots;
}

void CNetworkState::setWaitingWork(const QHash<quint32, QDateTime> &nextTries)
{
    QMutexLocker locker(&m_Mutex);
    // A pass that moves the next try by less than a second is no news for a person.
    bool same = nextTries.size() == m_WaitingWork.size();
    // Equal sizes plus every new key found among the old ones means the same spaces; the loop ends
    // at the first difference.
    for (auto it = nextTries.cbegin(); same && it != nextTries.cend(); ++it) {
        const auto known = m_WaitingWork.constFind(it.key());
        // Two invalid times are equal, an invalid and a valid one are not. A shift of 999 ms
        // passes as the same, 1000 ms does not.
        same = known != m_WaitingWork.cend() && known->isValid() == it->isValid()
            && (!it->isValid() || qAbs(known->msecsTo(*it)) < 1000);
    }
    // The old times stay stored, so small shifts add up against the last announced ones: after
    // three moves of 400 ms the third is 1200 ms away and is announced.
    if (same)
        return;
    m_WaitingWork = nextTries;
    emit doDepotStateChanged(m_UnreachableDepots.size());
}

QHash<quint32, QDateTime> CNetworkState::getWaitingWork() const
{
    QMutexLocker locker(&m_Mutex);
    return m_WaitingWork;
}

bool CNetworkState::isConnectionLost(bool withRegistrationServer) const
{
    QMutexLocker locker(&m_Mutex);
    if (withRegistrationServer && m_RegserverState == eNotReachable)
        return true;
    // With synchronisation off no depot is asked: what they said last is no news.
    return getSyncState() == eOnline && !m_UnreachableDepots.isEmpty();
}

void CNetworkState::setReachabilityCheck(std::function<void()> check)
{
    QMutexLocker locker(&m_Mutex);
    m_Check = std::move(check);
}

// Sets the count to its limit and the last change 61 s back, so the very next failure passes both
// tests. No signal is emitted. The check time becomes now, so a change within the following 10 s
// starts no check.
void CNetworkState::resetDampingAt(qint64 nowMs)
{
    QMutexLocker locker(&m_Mutex);
    m_RegserverState = eReachable;
    m_UnreachableDepots.clear();
    m_LoginRefusedDepots.clear();
    m_WaitingWork.clear();
    m_FailureCount = cIgnoredFailures;
    m_LastStateChangeMs = nowMs - cFailureHoldMs - 1000;
    m_LastCheckMs = nowMs;
}

void CNetworkState::onChange()
{
    onChangeAt(monotonicNowMs());
}

// A change turned down here leaves the damping untouched too. With no check installed the call
// still returns true and the interval starts anew.
bool CNetworkState::onChangeAt(qint64 nowMs)
{
    std::function<void()> check;
    {
        QMutexLocker locker(&m_Mutex);
        // Changes closer together than the interval cause one check; a check that reports back
        // into a further change does not start another.
        if (m_Checking || nowMs < m_LastCheckMs + cCheckIntervalMs)
            return false;
        m_FailureCount = cIgnoredFailures;
        m_LastStateChangeMs = nowMs - cFailureHoldMs - 1000;
        m_Checking = true;
        // Copied under the mutex, so that setReachabilityCheck() may replace the function while
        // the copy runs.
        check = m_Check;
    }
    QV_LOG_DEBUG << "network changed; checking the registration server";
    // Not under the mutex: the check reports through setRegserverState, maybe from another thread.
    if (check)
        check();
    QMutexLocker locker(&m_Mutex);
    m_Checking = false;
    // The interval counts from the time of the change, not from the end of the check.
    m_LastCheckMs = nowMs;
    return true;
}

void CNetworkState::onWatchTick()
{
    const QByteArray interfaces = CNetworkChangeDetector::currentInterfaces();
    const qint64 sleepOffset = CNetworkChangeDetector::currentSleepOffsetMs();
    if (!m_WatchPrimed) {
        m_WatchPrimed = true;
        m_LastInterfaces = interfaces;
        m_LastSleepOffsetMs = sleepOffset;
        return;
    }
    // A source served by the bus is not compared here, so one event is not handled twice. If both
    // halves fire in the same tick, onChange() still runs once.
    const bool nicsChanged
        = !m_NetworkByBus && CNetworkChangeDetector::interfacesChanged(m_LastInterfaces, interfaces);
    const bool resumed = !m_ResumeByBus && CNetworkChangeDetector::resumed(m_LastSleepOffsetMs, sleepOffset);
    if (resumed)
        emit doSystemResuming();
    if (nicsChanged || resumed)
        onChange();
}

// Both levels are sorted, since a different enumeration order would otherwise look like a change.
// The form is name=address,address;name=address, and an interface without addresses keeps its bare
// "name=".
QByteArray CNetworkChangeDetector::currentInterfaces()
{
    QStringList entries;
    const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &nic : all) {
        const QNetworkInterface::InterfaceFlags flags = nic.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning)
            || (flags & QNetworkInterface::IsLoopBack))
            continue;
        QStringList addresses;
        for (const QNetworkAddressEntry &entry : nic.addressEntries())
            addresses << entry.ip().toString();
        addresses.sort();
        entries << nic.name() + QLatin1Char('=') + addresses.join(QLatin1Char(','));
    }
    entries.sort();
    return entries.join(QLatin1Char(';')).toUtf8();
}

// The boot-time clock runs on during suspend while the monotonic one stands still, and setting the
// wall clock moves neither.
qint64 CNetworkChangeDetector::currentSleepOffsetMs()
{
    return networkStateClockMs(CLOCK_BOOTTIME) - networkStateClockMs(CLOCK_MONOTONIC);
}

bool CNetworkChangeDetector::changed(
    QByteArray &lastInterfaces, qint64 &lastSleepOffsetMs, const QByteArray &interfaces, qint64 sleepOffsetMs)
{
    // Both halves are evaluated before they are joined: put directly into the "||", the second
    // would be skipped after a hit and its previous value would go stale.
    const bool nicsChanged = interfacesChanged(lastInterfaces, interfaces);
    const bool wokeUp = resumed(lastSleepOffsetMs, sleepOffsetMs);
    return nicsChanged || wokeUp;
}

bool CNetworkChangeDetector::interfacesChanged(QByteArray &lastInterfaces, const QByteArray &interfaces)
{
    const bool nicsChanged = interfaces != lastInterfaces;
    lastInterfaces = interfaces;
    return nicsChanged;
}

// The previous offset is replaced even when the jump is too small, so short sleeps do not add up:
// from 0 to 3000 to 6000 is no resume, from 0 to 8000 is one, and staying at 8000 is not another.
bool CNetworkChangeDetector::resumed(qint64 &lastSleepOffsetMs, qint64 sleepOffsetMs)
{
    const bool wokeUp = sleepOffsetMs - lastSleepOffsetMs > cSleepJumpMs;
    lastSleepOffsetMs = sleepOffsetMs;
    return wokeUp;
}
