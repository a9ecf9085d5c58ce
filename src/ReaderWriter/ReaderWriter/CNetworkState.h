#pragma once

#include "threading/CSingleton.h"

#include <QAtomicInt>
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QRecursiveMutex>
#include <QSet>

#include <functional>

class QDBusConnection;
class QTimer;

// The program-wide synchronisation state (online or stopped, kept in "general/online"), the
// registration server's reachability with damping, the transfer flags for the tray, and what each
// space's depot did with its latest request (answered, silent, refused the login) together with
// the spaces whose transfers wait and when they are tried next, for the windows.
//
// Reachability damping: after an accepted report the next three "not reachable" reports are
// ignored, and a later one is accepted only when 60 s have passed since the last accepted report; a
// "reachable" report is always accepted. Times are monotonic milliseconds, so a change of the wall
// clock neither shortens nor stretches the damping.
//
// Network changes and resumes from sleep lead to onChange(): the damping is reset so that the next
// "not reachable" report counts at once, and the reachability check runs (at most once per 10 s).
// A resume is also announced (doSystemResuming). Where the system bus has them, the network
// manager's state signal tells of network changes and the login manager's PrepareForSleep(false)
// of resumes; what the bus does not tell is found by a poll every 10 s: up, non-loopback
// interfaces appearing, vanishing or changing their addresses, and the boot-time clock running
// ahead of the monotonic one.
class CNetworkState : public QObject, public CSingleton<CNetworkState>
{
    Q_OBJECT
    friend class CSingleton<CNetworkState>;

public:
    enum ESyncState
    {
        eStopped = 0, // offline
        eOnline = 1
    };
    Q_ENUM(ESyncState)

    // What is being transferred (the tray shows it).
    enum ETransferFlag
    {
        eNoTransfer = 0,
        eBlobUpload = 1,
        eDownload = 2,
        eMessageUpload = 4,
        eLogRead = 8
    };
    Q_DECLARE_FLAGS(ETransferFlags, ETransferFlag)

    // Whether the registration server answered the last request.
    enum ENetworkState
    {
        eNotReachable = 0,
        eReachable = 1
    };
    Q_ENUM(ENetworkState)

    ~CNetworkState() override;

    // Stores the state; when it changed, emits doSyncStateChanged. Stores "general/online" as
    // (state == online) either way.
    void setSyncState(ESyncState state);
    ESyncState getSyncState() const;
    // Stores the flags atomically; emits doTransferFlagsChanged only when they changed.
    void setTransferFlags(QFlags<CNetworkState::ETransferFlag> flags);
    QFlags<CNetworkState::ETransferFlag> getTransferFlags() const;
    // Stores the registration server's reachability; emits doRegserverStateChanged when it changed.
    // Any thread.
    void setRegserverState(ENetworkState state);
    ENetworkState getRegserverState() const;
    // The same with the monotonic time of the report given (tests drive the damping with it).
    void setRegserverStateAt(ENetworkState state, qint64 nowMs);

    // What each space's depot did with its latest request (the poller and the transfers report
    // it, any thread): answered (a request passed, or it answered with a refusal of that request),
    // did not answer (silent), or refused the space's login. Each change emits
    // doDepotStateChanged; a depot that was silent or refused the login and answers again also
    // emits doDepotAnswered, so that what waits for it goes at once.
    enum EDepotState
    {
        eDepotAnswers = 0,
        eDepotSilent = 1,
        eDepotLoginRefused = 2
    };
    Q_ENUM(EDepotState)
    // What a request found of a space's depot holds for every space on that depot (see
    // setDepotSpaces): a silence marks them all, an answer ends the silence of them all.
    void setDepotReachable(quint32 spaceID, bool reachable);
    // The spaces on the same depot as a space, itself included (the transfer manager installs its
    // depots' spells' map); without it each space is a depot of its own.
    void setDepotSpaces(std::function<QList<quint32>(quint32)> spacesBeside);
    // The depot answered, refusing the space's credentials: not lost, but nothing passes until a
    // request does (a later answer of the depot, setDepotReachable(true)).
    void setDepotLoginRefused(quint32 spaceID);
    EDepotState getDepotState(quint32 spaceID) const;
    // Spaces no longer polled say nothing about the connection any more.
    void forgetDepot(quint32 spaceID);
    void keepOnlyDepots(const QSet<quint32> &spaceIDs);
    // The spaces whose depot did not answer its latest request.
    QSet<quint32> getUnreachableDepots() const;
    // The spaces whose depot refused the login at its latest request.
    QSet<quint32> getLoginRefusedDepots() const;
    // The spaces whose transfers wait (they failed and none of the space's runs), each with the
    // time it is tried next (invalid when nothing but the person's action tries it again). The
    // transfer manager replaces the whole set; emits doDepotStateChanged when it changed (times
    // compared to the second).
    void setWaitingWork(const QHash<quint32, QDateTime> &nextTries);
    QHash<quint32, QDateTime> getWaitingWork() const;
    // What the tray and the window call a lost connection: the registration server not reachable,
    // counted only when the account has one (a local account has none, so its absence is nothing
    // lost), or, while synchronising, a space's depot that did not answer.
    bool isConnectionLost(bool withRegistrationServer) const;

    // The check run after a network change: it sends one request to the registration server,
    // whose outcome reaches setRegserverState. Installed by the registration-server client's owner;
    // without one a change only resets the damping.
    void setReachabilityCheck(std::function<void()> check);
    // Back to the state of a fresh object at the given monotonic time (tests).
    void resetDampingAt(qint64 nowMs);
    // A change of the network at the given monotonic time; true when it started a check.
    bool onChangeAt(qint64 nowMs);
    // Listens on `bus` for the network manager's and the login manager's signals, for those of
    // the two that are on it; the poll keeps watching what the bus does not tell. The program
    // attaches the system bus when the object is made; tests a bus of their own.
    void attachSystemBus(const QDBusConnection &bus);
    bool networkChangesFromBus() const { return m_NetworkByBus; }
    bool resumesFromBus() const { return m_ResumeByBus; }

    // Milliseconds of the monotonic clock.
    static qint64 monotonicNowMs();

    // The thresholds of the damping and of the network check.
    static constexpr int cIgnoredFailures = 3;
    static constexpr qint64 cFailureHoldMs = 60000;
    static constexpr qint64 cCheckIntervalMs = 10000;

public slots:
    // A change of the network: see onChangeAt.
    void onChange();
    // The network manager's state changed (any state: connected, connecting, gone).
    void onNetworkManagerState(uint state);
    // The login manager's sleep notice; false is the resume.
    void onPrepareForSleep(bool sleeping);

signals:
    void doSyncStateChanged(CNetworkState::ESyncState state);
    void doTransferFlagsChanged(int flags);
    void doRegserverStateChanged(CNetworkState::ENetworkState state);
    // A depot state or the waiting work changed (see setDepotReachable, setDepotLoginRefused and
    // setWaitingWork); the number of spaces whose depot does not answer.
    void doDepotStateChanged(int unreachableDepots);
    // The space's depot, silent or refusing the login until now, answered (any thread).
    void doDepotAnswered(quint32 spaceID);
    // The machine woke up from sleep (the application relays it as its systemResuming()).
    void doSystemResuming();

private:
    CNetworkState();
    void onWatchTick();

    QAtomicInt m_SyncState;
    QAtomicInt m_TransferFlags;
    mutable QRecursiveMutex m_Mutex;
    // Guarded by m_Mutex.
    ENetworkState m_RegserverState = eReachable;
    quint32 m_FailureCount = cIgnoredFailures;
    qint64 m_LastStateChangeMs = 0;
    qint64 m_LastCheckMs = 0;
    QSet<quint32> m_UnreachableDepots;
    QSet<quint32> m_LoginRefusedDepots;
    QHash<quint32, QDateTime> m_WaitingWork;
    std::function<QList<quint32>(quint32)> m_DepotSpaces;
    std::function<void()> m_Check;
    bool m_Checking = false;
    // The network watch.
    QTimer *m_WatchTimer = nullptr;
    bool m_WatchPrimed = false;
    QByteArray m_LastInterfaces;
    qint64 m_LastSleepOffsetMs = 0;
    bool m_NetworkByBus = false;
    bool m_ResumeByBus = false;
};

// Finds network changes and resumes from sleep between two polls; pure, so the rules are testable.
class CNetworkChangeDetector
{
public:
    // The up, non-loopback interfaces with their addresses, as a comparable text.
    static QByteArray currentInterfaces();
    // The boot-time clock minus the monotonic one (grows by the time spent asleep), in ms.
    static qint64 currentSleepOffsetMs();
    // True when the interfaces differ from the previous poll or the machine slept more than 5 s
    // since it; the previous values are updated.
    static bool changed(QByteArray &lastInterfaces, qint64 &lastSleepOffsetMs, const QByteArray &interfaces,
        qint64 sleepOffsetMs);
    // The two halves of changed(): each updates its previous value.
    static bool interfacesChanged(QByteArray &lastInterfaces, const QByteArray &interfaces);
    static bool resumed(qint64 &lastSleepOffsetMs, qint64 sleepOffsetMs);
    static constexpr qint64 cSleepJumpMs = 5000;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(CNetworkState::ETransferFlags)

Q_DECLARE_METATYPE(CNetworkState::ESyncState)
Q_DECLARE_METATYPE(CNetworkState::ENetworkState)
Q_DECLARE_METATYPE(CNetworkState::EDepotState)
