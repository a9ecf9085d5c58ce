#pragma once

#include "CDepotProbePolicy.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QUrl>
#include <QtGlobal>

// The spells of the depots that are away, one per depot, whichever road met it away (the log
// poller's reads, the transfers) and however many spaces use it: when it went silent, its probes
// (CDepotProbePolicy's back-off) and the wait it asked for. Kept by the depot (scheme, host, port
// and the path of the depot root, the space's own folder taken off), asked by space: a space maps
// to the depot its address lies on. A space whose depot is not known yet (no address given) is a
// depot of its own. So N spaces behind one away depot are asked once a step, not N times.
//
// The transfer manager keeps the program's one and hands it to the log poller it hosts; both
// threads ask it (it takes its own lock). Times are monotonic milliseconds, passed in ("now").
class CDepotSpells
{
public:
    // The depot a space's address lies on: scheme, host, port and the path without its last
    // segment (the space's folder); empty for an address without a host.
    static QString depotKeyOf(const QUrl &spaceUrl);

    // The space lies on the depot of `spaceUrl` (nothing changes for an address without a host).
    void placeSpace(quint32 spaceID, const QUrl &spaceUrl);
    // The spaces known to lie on the same depot as `spaceID` (itself included).
    QList<quint32> spacesBeside(quint32 spaceID) const;
    // The space is no longer asked for: it maps to no depot.
    void forget(quint32 spaceID);

    void setSteps(qint64 firstMs, qint64 maxMs);
    qint64 firstMs() const;
    qint64 maxMs() const;
    qint64 stepMs(int probes) const;

    // A request of the space found its depot away at `nowMs`: the first of the depot's spell
    // arms its first probe (the spell then stands for every space of the depot); `askedWaitMs`
    // (> 0): the depot asked to wait that long, no probe before (capped, see holdUntil).
    void noteAway(quint32 spaceID, qint64 nowMs, qint64 askedWaitMs = 0);
    // How much of the wait the space's depot asked for is left at the monotonic `nowMs` (-1: the
    // process's clock): what the requests of any space on it noted (CDepotFailure::noteAskedWait);
    // 0 when none, or the space's depot is not known.
    qint64 askedWaitLeftMs(quint32 spaceID, qint64 nowMs = -1) const;
    void holdUntil(quint32 spaceID, qint64 atMs, qint64 nowMs);
    void probeNow(quint32 spaceID, qint64 nowMs);
    // A request of the space's depot was answered: the depot's spell is over. True when it was on.
    bool noteAnswered(quint32 spaceID);
    bool isAway(quint32 spaceID) const;
    // How long the space's depot has been away at `nowMs` (0 while it answers).
    qint64 awayForMs(quint32 spaceID, qint64 nowMs) const;
    // The known spaces of the away depots, and those of them whose depot's probe is due.
    QList<quint32> awaySpaces() const;
    QList<quint32> dueAt(qint64 nowMs) const;
    // A probe of the space's depot went at `nowMs`: its next waits twice as long (capped).
    void noteProbed(quint32 spaceID, qint64 nowMs);
    // The probe of the space's depot, when it is due at `nowMs`: noted as gone (true) in one step,
    // so that of the roads and spaces that ask, only one sends it.
    bool takeDue(quint32 spaceID, qint64 nowMs);
    qint64 nextProbeAt(quint32 spaceID) const;
    qint64 waitBeforeNext(const QList<quint32> &spaces, qint64 nowMs) const;
    // Every spell ends (the mapping of the spaces stays).
    void clear();

private:
    // The depot's number in m_Spells (under m_Mutex).
    quint32 depotOf(quint32 spaceID) const;
    QList<quint32> spacesOfLocked(quint32 depot) const;

    mutable QMutex m_Mutex;
    // The spells by depot number; a space of no known depot is the depot -1 - its id, never a
    // number a depot address is given (those count up from 1).
    CDepotProbePolicy m_Spells;
    QHash<QString, quint32> m_Depots;
    // The key (CDepotKeys) of each depot number.
    QHash<quint32, QString> m_Roots;
    QHash<quint32, quint32> m_SpaceDepot;
    QHash<quint32, qint64> m_AwaySinceMs;
    quint32 m_NextDepot = 1;
};
