#include "CLogPollerPace.h"

#include <algorithm>

void CLogPollerPace::shareSpells(const std::shared_ptr<CDepotSpells> &spells)
{
    if (!spells)
        return;
    m_Spells = spells;
    m_OwnSpells = false;
}

void CLogPollerPace::noteRead(quint32 spaceID, EOutcome outcome, qint64 nowMs, qint64 askedWaitMs)
{
    m_Read.insert(spaceID);
    if (outcome == eAway) {
        m_TakenAway.insert(spaceID);
        m_Spells->noteAway(spaceID, nowMs, askedWaitMs);
    } else {
        m_TakenAway.remove(spaceID);
        m_Spells->noteAnswered(spaceID);
    }
}

bool CLogPollerPace::noteDepotAnswered(quint32 spaceID)
{
    // Another road may have ended the depot's spell already (the answer came to it).
    const bool taken = m_TakenAway.remove(spaceID);
    const bool away = m_Spells->noteAnswered(spaceID);
    return taken || away;
}

QList<quint32> CLogPollerPace::takeAnsweredBeside(quint32 spaceID)
{
    QList<quint32> beside;
    for (const quint32 other : m_Spells->spacesBeside(spaceID)) {
        if (other != spaceID && m_TakenAway.remove(other))
            beside << other;
    }
    return beside;
}

void CLogPollerPace::lookNow(qint64 nowMs)
{
    // One look a depot, however many of its spaces are read.
    QSet<quint32> looked;
    const QList<quint32> away = m_Spells->awaySpaces();
    for (const quint32 spaceID : away) {
        if (!m_Read.contains(spaceID) || looked.contains(spaceID))
            continue;
        for (const quint32 beside : m_Spells->spacesBeside(spaceID))
            looked.insert(beside);
        m_Spells->probeNow(spaceID, nowMs);
        m_Spells->noteProbed(spaceID, nowMs);
    }
}

void CLogPollerPace::forget(quint32 spaceID)
{
    m_Read.remove(spaceID);
    m_TakenAway.remove(spaceID);
    if (m_OwnSpells)
        m_Spells->forget(spaceID);
}

double CLogPollerPace::cycleEnded(bool polled, bool everySpaceFailed, const QList<quint32> &failed)
{
    // Nothing was read: nothing was learnt either.
    if (!polled)
        return m_Factor;
    // Depots that are away are asked by their probes; the interval's rhythm is not theirs to bend.
    const bool awayOnly = !failed.isEmpty()
        && std::all_of(failed.cbegin(), failed.cend(), [this](quint32 spaceID) { return isAway(spaceID); });
    if (everySpaceFailed && !awayOnly) {
        m_IntervalShortened = !m_IntervalShortened;
        m_Factor = m_IntervalShortened ? cShortenedFactor : 1.0;
    } else {
        m_IntervalShortened = false;
        m_Factor = 1.0;
    }
    return m_Factor;
}

QList<quint32> CLogPollerPace::takeDueProbes(qint64 nowMs, const std::function<bool(quint32)> &reads)
{
    QList<quint32> due;
    for (const quint32 spaceID : m_Spells->dueAt(nowMs)) {
        if (!m_Read.contains(spaceID))
            continue;
        if (reads && !reads(spaceID)) {
            // No longer read: its depot's probes are no longer this poller's to wait for.
            forget(spaceID);
            continue;
        }
        // The first space of a depot takes its probe; the others of it are no longer due.
        if (m_Spells->takeDue(spaceID, nowMs))
            due << spaceID;
    }
    return due;
}

qint64 CLogPollerPace::waitBeforeNextProbe(qint64 nowMs) const
{
    return m_Spells->waitBeforeNext(m_Read.values(), nowMs);
}

void CLogPollerPace::clear()
{
    if (m_OwnSpells)
        m_Spells->clear();
    m_Read.clear();
    m_TakenAway.clear();
    m_Factor = 1.0;
    m_IntervalShortened = false;
}
