#include "CLogPollerPace.h"

#include <algorithm>

void CLogPollerPace::noteRead(quint32 spaceID, EOutcome outcome, qint64 nowMs, qint64 awayForMs)
{
    if (outcome == eAway)
        m_Probes.noteAway(spaceID, nowMs, awayForMs);
    else
        m_Probes.noteAnswered(spaceID);
}

bool CLogPollerPace::noteDepotAnswered(quint32 spaceID)
{
    if (!m_Probes.isAway(spaceID))
        return false;
    m_Probes.noteAnswered(spaceID);
    return true;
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

QList<quint32> CLogPollerPace::takeDueProbes(qint64 nowMs)
{
    QList<quint32> due = m_Probes.dueAt(nowMs);
    std::sort(due.begin(), due.end());
    for (const quint32 spaceID : qAsConst(due))
        m_Probes.noteProbed(spaceID, nowMs);
    return due;
}

qint64 CLogPollerPace::waitBeforeNextProbe(qint64 nowMs) const
{
    return m_Probes.waitBeforeNext(m_Probes.awaySpaces(), nowMs);
}

void CLogPollerPace::clear()
{
    m_Probes.clear();
    m_Factor = 1.0;
    m_IntervalShortened = false;
}
