#pragma once

#include <QHash>
#include <QList>
#include <QtGlobal>

// When the transfer queue asks a depot that is away whether it is back, keyed by a number: a
// depot's (CDepotSpells keeps one spell a depot), or a space's for its restarts. A depot is away
// from the first of its transfers that got no answer until one of its requests is answered. While
// work of the space waits, the queue sends one of its transfers as a probe, on a back-off of its
// own: the first 2 s after the depot went away, then twice as long each time, at most 50 s, so
// that what waits for a depot that comes back is on it within a minute (its transfer included)
// however long it was gone, and one that stays away is not asked in a loop. Times are monotonic
// milliseconds, passed in ("now"), so the rules are tested without waiting.
class CDepotProbePolicy
{
public:
    static constexpr qint64 cFirstProbeMs = 2000;
    static constexpr qint64 cMaxProbeMs = 50000;

    // The steps of the back-off (tests make them short or long).
    void setSteps(qint64 firstMs, qint64 maxMs);
    qint64 firstMs() const { return m_FirstMs; }
    qint64 maxMs() const { return m_MaxMs; }

    // A transfer of the space found its depot away at `nowMs`. The first of a spell arms the
    // first probe; later ones leave the back-off as it is. `awayForMs`: how long another road of
    // the program has already found the depot away; the spell then goes on where that one's
    // back-off stands, so that a road that meets the away depot late does not ask it in a fresh
    // ramp of quick probes.
    void noteAway(quint32 spaceID, qint64 nowMs, qint64 awayForMs = 0);
    // The depot asked to wait (Retry-After): no probe of the space before `atMs`; a wait beyond the
    // back-off's cap is cut to it (the server's word is honoured up to a bound of ours).
    void holdUntil(quint32 spaceID, qint64 atMs, qint64 nowMs);
    // The person asked to synchronise: the space's next probe is due at `nowMs`; the back-off
    // after it goes on where it stood (a click is one look, not a new spell).
    void probeNow(quint32 spaceID, qint64 nowMs);
    // A request of the space's depot was answered: the spell is over.
    void noteAnswered(quint32 spaceID);
    // The spell of `from` (if any) goes on as `to`'s, unless `to` has one of its own.
    void moveSpell(quint32 from, quint32 to)
    {
        if (!m_Away.contains(from))
            return;
        const SSpell spell = m_Away.take(from);
        if (!m_Away.contains(to))
            m_Away.insert(to, spell);
    }
    bool isAway(quint32 spaceID) const { return m_Away.contains(spaceID); }
    QList<quint32> awaySpaces() const { return m_Away.keys(); }

    // The spaces whose probe is due at `nowMs`.
    QList<quint32> dueAt(qint64 nowMs) const;
    // A probe of the space went at `nowMs`: the next one waits twice as long as the last (capped).
    void noteProbed(quint32 spaceID, qint64 nowMs);
    // The monotonic time of the space's next probe; -1 when its depot is not away.
    qint64 nextProbeAt(quint32 spaceID) const;
    // How long until the earliest probe of `spaces` (0 when one is due); -1 when none of them is
    // away.
    qint64 waitBeforeNext(const QList<quint32> &spaces, qint64 nowMs) const;
    // The wait before the n-th probe of a spell (n >= 1).
    qint64 stepMs(int probes) const;

    // The depot answered again: what waits for it goes at once, unless its last such start was
    // a moment ago (a depot that answers and fails in turn would restart the queue in a loop):
    // each restart doubles the gap before the next (up to the cap); a quiet time of twice the cap
    // makes the next one free again. 0 when the space may restart at
    // `nowMs`, else how long it still waits.
    qint64 restartWait(quint32 spaceID, qint64 nowMs) const;
    // The space's waiting work was started again at `nowMs`.
    void noteRestarted(quint32 spaceID, qint64 nowMs);
    // A restart that had to wait: due at `atMs`, and the ones due at `nowMs` (taken).
    void deferRestart(quint32 spaceID, qint64 atMs) { m_PendingRestarts.insert(spaceID, atMs); }
    QList<quint32> takeDueRestarts(qint64 nowMs);
    // The earliest deferred restart, and the space's; -1 when none waits.
    qint64 nextDeferredRestart() const;
    qint64 deferredRestartAt(quint32 spaceID) const { return m_PendingRestarts.value(spaceID, -1); }
    void clear()
    {
        m_Away.clear();
        m_Restarts.clear();
        m_PendingRestarts.clear();
    }

private:
    struct SSpell
    {
        int probes = 0;
        qint64 nextMs = 0;
    };
    struct SRestart
    {
        qint64 atMs = 0;
        qint64 gapMs = 0;
    };
    QHash<quint32, SSpell> m_Away;
    QHash<quint32, SRestart> m_Restarts;
    QHash<quint32, qint64> m_PendingRestarts;
    qint64 m_FirstMs = cFirstProbeMs;
    qint64 m_MaxMs = cMaxProbeMs;
};
