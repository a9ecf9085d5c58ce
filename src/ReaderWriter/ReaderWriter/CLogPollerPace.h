#pragma once

#include "CDepotSpells.h"

#include <QList>
#include <QSet>
#include <QtGlobal>

#include <functional>
#include <memory>

// How the log poller paces its reads of the spaces' logs around failures.
//
// A read that found the space's depot away (no answer, a time-out, a gateway or service with
// nothing behind it) leaves the rhythm of the poll interval as it is. The space is read again on a
// short back-off, the depot probe's: 2 s after the first such failure, then twice as long each
// time, at most 50 s. That back-off is the depot's spell (CDepotSpells), shared with the transfers
// and with the other spaces on the same depot: a probe is one read, of one of the depot's spaces.
// So a depot that comes back is read within a minute however long it was gone, and the next
// regular read follows one interval after that read. When another request of the program (the
// transfer queue's) finds the depot back first, the space is read at once, and so are the depot's
// other spaces that were taken for away.
//
// A cycle in which every space failed, and not only because their depots were away (a depot
// answered with a refusal or an error, or the read failed here), makes the next wait a quarter of
// the interval; when that cycle fails as a whole too, the full interval follows, and so on in
// turn. A cycle that read nothing keeps the factor it had.
//
// Times are monotonic milliseconds, passed in ("now"), so the rules are tested without waiting.
class CLogPollerPace
{
public:
    // What a read found of the depot. A read that failed here says nothing of it and is not noted.
    enum EOutcome
    {
        // The depot answered: the read passed (with or without news), or it was refused.
        eAnswered = 0,
        // No answer: the depot is away.
        eAway = 1
    };

    static constexpr double cShortenedFactor = 0.25;

    // The spells of the depots are `spells` (the transfers' too) instead of the pace's own.
    void shareSpells(const std::shared_ptr<CDepotSpells> &spells);
    CDepotSpells &spells() { return *m_Spells; }
    // The steps of the probe's back-off (tests make them short or long).
    void setProbeSteps(qint64 firstMs, qint64 maxMs) { m_Spells->setSteps(firstMs, maxMs); }

    // A read of the space ended at `nowMs`. The first one that finds the depot away begins the
    // depot's spell of probes (unless another road or space began it already: it goes on as it
    // stands); an answer ends it. `askedWaitMs` (> 0): the depot asked to wait that long.
    void noteRead(quint32 spaceID, EOutcome outcome, qint64 nowMs, qint64 askedWaitMs = 0);
    // The space's depot asked to wait until `atMs` (see CDepotProbePolicy::holdUntil).
    void holdUntil(quint32 spaceID, qint64 atMs, qint64 nowMs) { m_Spells->holdUntil(spaceID, atMs, nowMs); }
    // Another request of the program found the space's depot answering: true when the poller took
    // it for away, so that the space is read at once.
    bool noteDepotAnswered(quint32 spaceID);
    // The other spaces on the same depot that the poller took for away: each is read at once too
    // (and no longer taken for away).
    QList<quint32> takeAnsweredBeside(quint32 spaceID);
    bool isAway(quint32 spaceID) const { return m_Spells->isAway(spaceID); }
    // The person asked to synchronise: the read that follows is each away depot's next probe,
    // and the back-off goes on from it where it stood.
    void lookNow(qint64 nowMs);

    // A cycle ended: `polled`, it read at least one space; `everySpaceFailed`, every space of the
    // poller failed; `failed`, the spaces whose read failed. The factor of the servers' poll
    // interval for the next wait.
    double cycleEnded(bool polled, bool everySpaceFailed, const QList<quint32> &failed);
    double factor() const { return m_Factor; }
    bool intervalShortened() const { return m_IntervalShortened; }
    // Polling stopped: the next cycle that fails as a whole shortens the wait again.
    void endShortening() { m_IntervalShortened = false; }

    // The spaces read whose depot's probe is due at `nowMs`, one of each depot (the lowest id that
    // `reads` accepts; none: any; one it refuses is forgotten), each depot noted as probed (its next probe
    // waits twice as long, up to the cap), in ascending order.
    QList<quint32> takeDueProbes(qint64 nowMs, const std::function<bool(quint32)> &reads = {});
    // How long until the next probe of a depot of the spaces read (0: one is due); -1 when none
    // of them is away.
    qint64 waitBeforeNextProbe(qint64 nowMs) const;
    qint64 nextProbeAt(quint32 spaceID) const { return m_Spells->nextProbeAt(spaceID); }

    // The space is no longer read.
    void forget(quint32 spaceID);
    // A fresh start (of the poller: shared spells stand for the transfers).
    void clear();

private:
    std::shared_ptr<CDepotSpells> m_Spells = std::make_shared<CDepotSpells>();
    bool m_OwnSpells = true;
    // The spaces the reads were noted of, and those a read found away.
    QSet<quint32> m_Read;
    QSet<quint32> m_TakenAway;
    double m_Factor = 1.0;
    bool m_IntervalShortened = false;
};
