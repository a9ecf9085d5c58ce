/*
 * Keeps three hashes by number: away spells, last restarts and deferred restarts. A spell holds
 * how many probes went and when the next falls due: noteAway opens it, noteProbed pushes it on and
 * noteAnswered removes it. Restarts have a doubling gap of their own, read by restartWait and
 * advanced by noteRestarted. No lock is taken here, so callers on several threads must serialise
 * access.
 */
#include "CDepotProbePolicy.h"

#include "ReaderWriter/HostServerCom/CDepotFailure.h"

#include <limits>

void CDepotProbePolicy::setSteps(qint64 firstMs, qint64 maxMs)
{
    m_FirstMs = qMax<qint64>(1, firstMs);
    // The cap never falls below the first step and both are at least 1, so noteAway can divide by
    // m_MaxMs.
    m_MaxMs = qMax(m_FirstMs, maxMs);
}

void CDepotProbePolicy::noteAway(quint32 spaceID, qint64 nowMs, qint64 awayForMs)
{
    if (m_Away.contains(spaceID))
        return;
    // The probes the spell would have made since it began, and when its next one falls.
    int probes = 0;
    // With steps of 2000 and 50000 and awayForMs 10000, probes would have gone at 2000 and 6000
    // and the next falls at 14000: the spell starts with 2 probes and nextMs at nowMs + 4000.
    qint64 at = stepMs(1);
    const qint64 awayFor = qMax<qint64>(0, awayForMs);
    while (at <= awayFor) {
        const qint64 step = stepMs(probes + 2);
        if (step >= m_MaxMs) {
            // At the cap the steps are equal: the rest is counted, not walked.
            const qint64 more = (awayFor - at) / m_MaxMs + 1;
            probes += int(qMin<qint64>(more, std::numeric_limits<int>::max() - probes - 1));
            at += more * m_MaxMs;
            break;
        }
        ++probes;
        at += step;
    }
    m_Away.insert(spaceID, SSpell {probes, nowMs + (at - awayFor)});
}

void CDepotProbePolicy::holdUntil(quint32 spaceID, qint64 atMs, qint64 nowMs)
{
    const auto it = m_Away.find(spaceID);
    if (it == m_Away.end())
        return;
    it->nextMs = qMax(it->nextMs, qMin(atMs, nowMs + CDepotFailure::cMaxAskedWaitMs));
}

void CDepotProbePolicy::probeNow(quint32 spaceID, qint64 nowMs)
{
    const auto it = m_Away.find(spaceID);
    if (it != m_Away.end())
        it->nextMs = qMin(it->nextMs, nowMs);
}

void CDepotProbePolicy::noteAnswered(quint32 spaceID)
{
    m_Away.remove(spaceID);
}

QList<quint32> CDepotProbePolicy::dueAt(qint64 nowMs) const
{
    QList<quint32> due;
    for (auto it = m_Away.cbegin(); it != m_Away.cend(); ++it) {
        if (it->nextMs <= nowMs)
            due << it.key();
    }
    return due;
}

void CDepotProbePolicy::noteProbed(quint32 spaceID, qint64 nowMs)
{
    const auto it = m_Away.find(spaceID);
    if (it == m_Away.end())
        return;
    if (it->probes < std::numeric_limits<int>::max())
        ++it->probes;
    // Counted from the time the probe went, not from when it was due, so a late probe brings no
    // burst after it.
    it->nextMs = nowMs + stepMs(it->probes + 1);
}

qint64 CDepotProbePolicy::nextProbeAt(quint32 spaceID) const
{
    const auto it = m_Away.constFind(spaceID);
    return it == m_Away.cend() ? -1 : it->nextMs;
}

qint64 CDepotProbePolicy::waitBeforeNext(const QList<quint32> &spaces, qint64 nowMs) const
{
    qint64 wait = -1;
    for (const quint32 spaceID : spaces) {
        const auto it = m_Away.constFind(spaceID);
        if (it == m_Away.cend())
            continue;
        const qint64 left = qMax<qint64>(0, it->nextMs - nowMs);
        wait = wait < 0 ? left : qMin(wait, left);
    }
    return wait;
}

qint64 CDepotProbePolicy::stepMs(int probes) const
{
    qint64 wait = m_FirstMs;
    // Stopping at the cap keeps a large probe count from overflowing the doubling. By default the
    // sixth step, 64000, is cut to 50000.
    for (int i = 1; i < probes && wait < m_MaxMs; ++i)
        wait *= 2;
    return qMin(wait, m_MaxMs);
}

qint64 CDepotProbePolicy::restartWait(quint32 spaceID, qint64 nowMs) const
{
    const auto it = m_Restarts.constFind(spaceID);
    if (it == m_Restarts.cend() || nowMs - it->atMs >= it->gapMs)
        return 0;
    return it->atMs + it->gapMs - nowMs;
}

void CDepotProbePolicy::noteRestarted(quint32 spaceID, qint64 nowMs)
{
    m_PendingRestarts.remove(spaceID);
    SRestart &last = m_Restarts[spaceID];
    // A gap of 0 marks a record that operator[] has just created. By default, quick restarts leave
    // gaps of 2000, 4000, 8000; after 100000 of quiet the gap is 2000 again.
    const bool quiet = last.gapMs == 0 || nowMs - last.atMs >= 2 * m_MaxMs;
    last.gapMs = quiet ? m_FirstMs : qMin(last.gapMs * 2, m_MaxMs);
    last.atMs = nowMs;
}

QList<quint32> CDepotProbePolicy::takeDueRestarts(qint64 nowMs)
{
    QList<quint32> due;
    for (auto it = m_PendingRestarts.begin(); it != m_PendingRestarts.end();) {
        if (it.value() <= nowMs) {
            due << it.key();
            it = m_PendingRestarts.erase(it);
        } else {
            ++it;
        }
    }
    return due;
}

qint64 CDepotProbePolicy::nextDeferredRestart() const
{
    qint64 next = -1;
    for (const qint64 at : m_PendingRestarts)
        next = next < 0 ? at : qMin(next, at);
    return next;
}
