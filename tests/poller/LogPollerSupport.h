#pragma once

// The log poller in a test's hand: its timers fired by the test, a fake
// clock, and a driver that runs poll cycles to their end.

#include "ReaderWriter/ReaderWriter/CLogPoller.h"

#include <QMap>
#include <QMutexLocker>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class CTestLogPoller : public CLogPoller
{
public:
    using CLogPoller::CLogPoller;

    void fireLogTimer();
    void firePollCurrentSpaceTimer();
    void fireReachableReset();
    void fireSpaceErrorRetry();
    void fireDepotProbe();
    bool depotProbeTimerRunning();
    // When the space's depot is probed next (-1: not taken for away).
    qint64 nextProbeAt(quint32 spaceID);
    bool pollCurrentSpaceTimerRunning();
    bool logTimerRunning();
    // A waiting statistic (or message) turn, and the log poll marked to wait behind it.
    void markTurnWaiting(bool statistic);
    bool requestRunning();
    bool heldBack(quint32 spaceID);
    bool requestFailed();
    bool hasDataBase();
    void setPosition(quint32 spaceID, const QString &position);
    void clearRequestFailure();
    void failInternal(quint32 spaceID, AProtocol::TInternalErrorType error)
    {
        onLogFailedInternal(spaceID, error);
    }
    void newMessage(quint32 spaceID, const QString &file, quint64 size, const QByteArray &globalID)
    {
        onNewMessage(spaceID, file, size, globalID);
    }
    // The timer of the looks at own entries: fired by the test, and what it was last armed for
    // (ms; -1: not armed).
    void fireLookTimer();
    qint64 lookTimerWaitMs();
    // Whether this device's own entry of the package is still looked at.
    bool looksAtOwn(quint32 spaceID, const QByteArray &globalID)
    {
        QMutexLocker locker(&m_Mutex);
        return m_OwnEntries.looks().contains(spaceID, globalID);
    }
};

// Makes pollers on a fake clock and runs their cycles.
class CLogPollerDriver : public QObject
{
    Q_OBJECT

public:
    // The spaces to poll (id to complete URL) and the database of the poller.
    CLogPollerDriver();

    std::unique_ptr<CTestLogPoller> makePoller(
        const QString &dataBaseName, qint64 watchdogMs = 5 * 60 * 1000);
    // Starts the poller and waits for the end of its first (sync-now) cycle.
    bool startAndWait(CTestLogPoller &poller);
    // Moves the clock past every wait and runs the next cycle to its end.
    bool nextCycle(CTestLogPoller &poller);
    bool waitCycleEnd(CTestLogPoller &poller, int cyclesBefore);
    // Cycles until two cycles in a row change nothing of what `state` shows (at most `limit`).
    bool cyclesUntilQuiet(CTestLogPoller &poller, const std::function<QStringList()> &state, int limit = 12);

    QMap<unsigned int, QString> m_Urls;
    qint64 m_Now = 1000000;
    qint64 m_RestoreID = 0;
    // Spaces whose restore id cannot be read.
    QList<unsigned int> m_NoRestoreID;
    bool m_Online = true;
    unsigned long long m_LogPageSize = 0;
    // The steps of the probes of away depots. Out of the way unless a test looks at them: due
    // only after a thousand days of the fake clock, so no probe joins a cycle a test runs.
    qint64 m_ProbeFirstMs = 1000LL * 24 * 3600 * 1000;
    qint64 m_ProbeMaxMs = 1000LL * 24 * 3600 * 1000;
    // "space/file" of every announced message file, in order.
    QStringList m_Announced;
    int m_CycleEnds = 0;
    // How a message file just read is looked at (empty: not at all), and every damaged log entry
    // the poller passed and told ("space/member/device/files").
    std::function<int(quint32 spaceID, const QString &path, CDamagedLogEntry &what)> m_PackageCheck;
    QStringList m_Damaged;
    // Every passed entry that was taken in after all at a later look ("space/entry/files"), the
    // first pause of the slow back-off of those looks (0: the ledger's), and how far the clock moves
    // before each next cycle. The ledger's clock follows the fake one (from the wall clock's time
    // at the driver's making), unless the looks are held still (no passed entry falls due).
    QStringList m_Arrived;
    qint64 m_PassedLookFirstMs = 0;
    bool m_PassedLooksStill = false;
    qint64 m_LedgerBase = 0;
    // What the ledger's clock reads now (the times of the ledger rows a test makes).
    qint64 ledgerNow() const { return m_LedgerBase + (m_PassedLooksStill ? 0 : m_Now); }
    qint64 m_CycleStepMs = 2LL * 24 * 3600 * 1000;
    // Every package of this device written again because the depot lost it: told
    // ("space/entry/files") and handed to the upload ("space/package/upload row").
    QStringList m_Resent;
    QStringList m_ResendQueued;
    // The first look at this device's own entries (0: the ledger's); their clock is the fake one.
    qint64 m_OwnLookFirstMs = 0;
    // The looks' own timer runs (else only armed in name, fired by the test).
    bool m_LookTimer = false;
};
