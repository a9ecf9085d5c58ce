#pragma once

#include <QHash>
#include <QtGlobal>

class ATransferCommand;

// The one place the rules for trying a transfer again live. A command that failed (its
// preparation, a time-out, a failure its result handler counts) gets 10 tries; before each
// further try it waits, per command, twice as long as before (first 2 s, at most 10 min), so a
// failing command never restarts in a loop. The idle retry waits 60 s while WebDAV message
// packages wait, else 15 min. Every interval handed to a timer is clamped to [1 s, 1 h]. A command
// that stopped for want of room on the local disk also ends its back-off once there is room again.
class CTransferRetryPolicy
{
public:
    static constexpr int cMaxRetrys = 10;
    static constexpr qint64 cFirstBackOffMs = 2000;
    static constexpr qint64 cMaxBackOffMs = 600000;
    static constexpr qint64 cShortIdleRetryMs = 60000;
    static constexpr qint64 cLongIdleRetryMs = 900000;
    static constexpr qint64 cMinTimerMs = 1000;
    static constexpr qint64 cMaxTimerMs = 3600000;

    static qint64 clampTimer(qint64 ms);
    // The idle retry's interval for the number of waiting WebDAV message packages.
    static qint64 idleRetryMs(qint64 webDavMessageUploads);
    // The wait after the n-th failure in a row (n >= 1), doubling from `firstMs` up to `maxMs`.
    static qint64 backOffMs(int failures, qint64 firstMs = cFirstBackOffMs, qint64 maxMs = cMaxBackOffMs);
    // The steps of this policy's back-off (tests make them long, to see what else ends a wait).
    void setBackOffSteps(qint64 firstMs, qint64 maxMs);

    // A failure of the command at `nowMs`: a fresh counter becomes cMaxRetrys, and the command
    // must wait its back-off before it is started again.
    void noteFailure(ATransferCommand &command, qint64 nowMs);
    // The command's last failure was a full local disk: room again ends its back-off early.
    void waitForRoom(quint64 commandID);
    bool waitsForRoom(quint64 commandID) const;
    // There is room again: every command that waited for it may start at once (its count of
    // failures stays). How many did.
    int roomIsThere();
    // The command made progress or finished: its back-off is forgotten.
    void noteSuccess(quint64 commandID);
    // The commands' depot answered again after it was away: they start afresh (their back-off and
    // count of failures forgotten), except those that wait for room on the local disk. How many.
    int depotAnswered(const QList<quint64> &commandIDs);
    // The command may start at once (a probe of its depot); its count of failures stays.
    void endWait(quint64 commandID);
    // 0 when the command may start at `nowMs`, else how long it still has to wait.
    qint64 waitBeforeStart(quint64 commandID, qint64 nowMs) const;
    // The failures in a row the command has had (0 when none is recorded).
    int failures(quint64 commandID) const;
    void clear();
    // Everything forgotten but the back-off of `kept` (the commands of a depot that is away).
    void clearExcept(const QList<quint64> &kept);

private:
    struct SBackOff
    {
        int failures = 0;
        qint64 notBeforeMs = 0;
        bool forRoom = false;
    };
    QHash<quint64, SBackOff> m_BackOff;
    qint64 m_FirstBackOffMs = cFirstBackOffMs;
    qint64 m_MaxBackOffMs = cMaxBackOffMs;
};
