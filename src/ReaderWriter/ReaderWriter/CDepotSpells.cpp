/*
 * Lets all spaces at one depot share one away spell. placeSpace maps a space to a depot number by
 * the root of its address, and the other methods turn the space into that number with depotOf
 * before asking m_Spells. m_AwaySinceMs holds the start of each spell and has to be changed
 * together with it. Public methods take m_Mutex; depotOf and spacesOfLocked take no lock and rely
 * on the caller holding it.
 */
#include "CDepotSpells.h"

#include "ReaderWriter/HostServerCom/CDepotFailure.h"
#include "ReaderWriter/HostServerCom/CDepotKeys.h"

#include <QMutexLocker>

#include <algorithm>

QString CDepotSpells::depotKeyOf(const QUrl &spaceUrl)
{
    return CDepotKeys::rootOf(spaceUrl);
}

void CDepotSpells::placeSpace(quint32 spaceID, const QUrl &spaceUrl)
{
    const QString key = depotKeyOf(spaceUrl);
    if (key.isEmpty())
        return;
    // What the requests of the space meet is kept by this depot from now on.
    CDepotKeys::place(spaceUrl);
    QMutexLocker locker(&m_Mutex);
    auto depot = m_Depots.constFind(key);
    if (depot == m_Depots.cend()) {
        depot = m_Depots.insert(key, m_NextDepot);
        m_Roots.insert(m_NextDepot++, key);
    }
    const bool placed = m_SpaceDepot.contains(spaceID);
    // Both values are read before the insert below; afterwards depotOf would name the new depot.
    const quint32 before = depotOf(spaceID);
    if (before == *depot)
        return;
    m_SpaceDepot.insert(spaceID, *depot);
    // A spell the space had on its own (met before its address was known) is its depot's; a
    // space given another depot's address leaves the old one's spell behind.
    if (!placed && m_Spells.isAway(before)) {
        // This test has to come before moveSpell, after which the depot is away in either case. A
        // depot with a spell of its own keeps both that spell and its start time.
        if (!m_Spells.isAway(*depot))
            m_AwaySinceMs.insert(*depot, m_AwaySinceMs.value(before));
        m_Spells.moveSpell(before, *depot);
        m_AwaySinceMs.remove(before);
    }
}

quint32 CDepotSpells::depotOf(quint32 spaceID) const
{
    // A space without a known address gets a number of its own, counted down from the top of the
    // range, while depots are numbered upwards: space 5 becomes 4294967290.
    return m_SpaceDepot.value(spaceID, quint32(-1) - spaceID);
}

QList<quint32> CDepotSpells::spacesOfLocked(quint32 depot) const
{
    QList<quint32> spaces;
    for (auto it = m_SpaceDepot.cbegin(); it != m_SpaceDepot.cend(); ++it) {
        if (it.value() == depot)
            spaces << it.key();
    }
    const quint32 own = quint32(-1) - depot;
    // The same subtraction turns an own number back into its space. Numbers below m_NextDepot were
    // given to depots, so a depot left without spaces yields an empty list, and a space placed
    // since then is not reported under its old number.
    if (spaces.isEmpty() && depot >= m_NextDepot && !m_SpaceDepot.contains(own))
        spaces << own;
    std::sort(spaces.begin(), spaces.end());
    return spaces;
}

QList<quint32> CDepotSpells::spacesBeside(quint32 spaceID) const
{
    QMutexLocker locker(&m_Mutex);
    return spacesOfLocked(depotOf(spaceID));
}

void CDepotSpells::forget(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    const bool placed = m_SpaceDepot.contains(spaceID);
    const quint32 depot = depotOf(spaceID);
    m_SpaceDepot.remove(spaceID);
    // The depot's spell stays for its other spaces; a depot no space uses any more has none.
    if (!placed || spacesOfLocked(depot).isEmpty()) {
        m_Spells.noteAnswered(depot);
        m_AwaySinceMs.remove(depot);
    }
}

void CDepotSpells::setSteps(qint64 firstMs, qint64 maxMs)
{
    QMutexLocker locker(&m_Mutex);
    m_Spells.setSteps(firstMs, maxMs);
}

qint64 CDepotSpells::firstMs() const
{
    QMutexLocker locker(&m_Mutex);
    return m_Spells.firstMs();
}

qint64 CDepotSpells::maxMs() const
{
    QMutexLocker locker(&m_Mutex);
    return m_Spells.maxMs();
}

qint64 CDepotSpells::stepMs(int probes) const
{
    QMutexLocker locker(&m_Mutex);
    return m_Spells.stepMs(probes);
}

void CDepotSpells::noteAway(quint32 spaceID, qint64 nowMs, qint64 askedWaitMs)
{
    QMutexLocker locker(&m_Mutex);
    const quint32 depot = depotOf(spaceID);
    // Later failures in the same spell keep its start time and back-off, but a wait the depot asks
    // for still applies below.
    if (!m_Spells.isAway(depot)) {
        m_Spells.noteAway(depot, nowMs);
        m_AwaySinceMs.insert(depot, nowMs);
    }
    if (askedWaitMs > 0)
        m_Spells.holdUntil(depot, nowMs + askedWaitMs, nowMs);
}

qint64 CDepotSpells::askedWaitLeftMs(quint32 spaceID, qint64 nowMs) const
{
    QString root;
    {
        // The root is copied under the lock, which is released before CDepotFailure is called.
        QMutexLocker locker(&m_Mutex);
        root = m_Roots.value(depotOf(spaceID));
    }
    return root.isEmpty() ? 0 : CDepotFailure::askedWaitLeftMsOf(root, nowMs);
}

void CDepotSpells::holdUntil(quint32 spaceID, qint64 atMs, qint64 nowMs)
{
    QMutexLocker locker(&m_Mutex);
    m_Spells.holdUntil(depotOf(spaceID), atMs, nowMs);
}

void CDepotSpells::probeNow(quint32 spaceID, qint64 nowMs)
{
    QMutexLocker locker(&m_Mutex);
    m_Spells.probeNow(depotOf(spaceID), nowMs);
}

bool CDepotSpells::noteAnswered(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    const quint32 depot = depotOf(spaceID);
    // Taken before the spell is removed, so only the answer that ends a spell returns true.
    const bool away = m_Spells.isAway(depot);
    m_Spells.noteAnswered(depot);
    m_AwaySinceMs.remove(depot);
    return away;
}

bool CDepotSpells::isAway(quint32 spaceID) const
{
    QMutexLocker locker(&m_Mutex);
    return m_Spells.isAway(depotOf(spaceID));
}

qint64 CDepotSpells::awayForMs(quint32 spaceID, qint64 nowMs) const
{
    QMutexLocker locker(&m_Mutex);
    const quint32 depot = depotOf(spaceID);
    if (!m_Spells.isAway(depot))
        return 0;
    return qMax<qint64>(0, nowMs - m_AwaySinceMs.value(depot, nowMs));
}

QList<quint32> CDepotSpells::awaySpaces() const
{
    QMutexLocker locker(&m_Mutex);
    QList<quint32> spaces;
    for (const quint32 depot : m_Spells.awaySpaces())
        spaces << spacesOfLocked(depot);
    // The depots come in hash order; sorting gives callers a stable order by space.
    std::sort(spaces.begin(), spaces.end());
    return spaces;
}

QList<quint32> CDepotSpells::dueAt(qint64 nowMs) const
{
    QMutexLocker locker(&m_Mutex);
    QList<quint32> spaces;
    for (const quint32 depot : m_Spells.dueAt(nowMs))
        spaces << spacesOfLocked(depot);
    std::sort(spaces.begin(), spaces.end());
    return spaces;
}

void CDepotSpells::noteProbed(quint32 spaceID, qint64 nowMs)
{
    QMutexLocker locker(&m_Mutex);
    m_Spells.noteProbed(depotOf(spaceID), nowMs);
}

// Check and booking happen under one lock, so one caller gets each due probe of a depot. With
// default steps and a first probe due at 2000, a space asking then gets true and the next probe
// moves to 6000; a second space of that depot asking at 2000 gets false.
bool CDepotSpells::takeDue(quint32 spaceID, qint64 nowMs)
{
    QMutexLocker locker(&m_Mutex);
    const quint32 depot = depotOf(spaceID);
    const qint64 next = m_Spells.nextProbeAt(depot);
    if (next < 0 || next > nowMs)
        return false;
    m_Spells.noteProbed(depot, nowMs);
    return true;
}

qint64 CDepotSpells::nextProbeAt(quint32 spaceID) const
{
    QMutexLocker locker(&m_Mutex);
    return m_Spells.nextProbeAt(depotOf(spaceID));
}

qint64 CDepotSpells::waitBeforeNext(const QList<quint32> &spaces, qint64 nowMs) const
{
    QMutexLocker locker(&m_Mutex);
    QList<quint32> depots;
    for (const quint32 spaceID : spaces)
        depots << depotOf(spaceID);
    // Spaces sharing a depot repeat its number here, which does not change the minimum.
    return m_Spells.waitBeforeNext(depots, nowMs);
}

// Ends the spells and drops the restart records, but spaces keep their depots and numbers, so a
// later noteAway still finds the shared depot.
void CDepotSpells::clear()
{
    QMutexLocker locker(&m_Mutex);
    m_Spells.clear();
    m_AwaySinceMs.clear();
}
