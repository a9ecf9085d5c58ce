/*
 * Keeps in memory, per space, which own entries are to be looked at, and decides when each look is
 * due and what its outcome means; it reads no log and writes no database itself. follow() merges
 * the ledger's rows into this state, due() hands out one look and lookBegins() books it.
 * readSound(), readGone(), found() or searchEnded() then settles it. An entry with a position is
 * read there, one without is searched for from the page noted when it was first seen. Entries that
 * are finished or lost leave the state at once, and the caller acts on the returned outcome.
 */
#include "COwnEntryLooks.h"

#include "misc/CRetryCounter.h"

#include <limits>

namespace {

// Looks in a row that ended with no outcome are counted up to here (the pause is capped long
// before).
constexpr int cMaxCountedFailures = 64;
// The gone looks in a row, and the searches in a row that missed an entry, that make it lost.
constexpr int cGoneToLost = 2;
// Reads of the log's end without the entry before it is searched for.
constexpr int cEndsBeforeSearch = 2;

// The page of a position "<page>:<offset>" (-1 for no such position).
qint64 pageOf(const QString &position)
{
    // "12:340" gives 12, while ":5", "abc:1" and a text without a colon give -1.
    const int colon = position.indexOf(QLatin1Char(':'));
    bool ok = false;
    const qint64 page = colon > 0 ? position.left(colon).toLongLong(&ok) : -1;
    return ok ? page : -1;
}

} // namespace

// A pause of zero or less is raised to 1 ms, so the doubling has something to grow from.
COwnEntryLooks::COwnEntryLooks(const CLedgerSchedule &schedule, qint64 againMs)
    : m_Schedule(schedule)
    , m_AgainMs(qBound<qint64>(1, againMs, schedule.maxPauseMs()))
{
}

qint64 COwnEntryLooks::failurePause(int failures) const
{
    return CRetryCounter::doublingPause(qMax(failures, 1), m_AgainMs, m_Schedule.maxPauseMs());
}

bool COwnEntryLooks::searchDue(const SEntry &entry, qint64 now) const
{
    // Two reads of the log's end without the entry allow a search early; otherwise the first pause
    // since it was first seen must have passed. With no page to start from, it is never searched
    // for.
    return entry.position.isEmpty() && !entry.searchFrom.isEmpty() && m_Schedule.isDue(entry.dueAt, now)
        && (entry.endsUnread >= cEndsBeforeSearch || now - entry.seenAt >= m_Schedule.firstPauseMs());
}

// The pointer leads into the stored list: it must not be used after forget() or follow() has
// changed that list.
COwnEntryLooks::SEntry *COwnEntryLooks::find(quint32 spaceID, const QByteArray &globalID)
{
    const auto it = m_Entries.find(spaceID);
    if (it == m_Entries.end())
        return nullptr;
    for (SEntry &entry : it.value()) {
        if (entry.globalID == globalID)
            return &entry;
    }
    return nullptr;
}

void COwnEntryLooks::follow(quint32 spaceID, const QList<SRow> &rows, const QString &pageStart, qint64 now)
{
    QHash<QByteArray, SEntry> known;
    for (const SEntry &entry : qAsConst(m_Entries[spaceID]))
        known.insert(entry.globalID, entry);
    QList<SEntry> kept;
    for (const SRow &row : rows) {
        // Being finished, or queued to go again: nothing is known of its entry yet.
        if (row.queued)
            continue;
        const auto it = known.constFind(row.globalID);
        if (it != known.constEnd()) {
            // The state in memory wins over the row, so a refresh does not undo a back-off or the
            // counts of gone looks and misses. Only a new position is taken over; an empty one in
            // the row does not erase a known one.
            SEntry entry = it.value();
            if (!row.position.isEmpty() && row.position != entry.position) {
                // Read back meanwhile (or where this device's reader now has it).
                if (entry.position.isEmpty())
                    entry.dueAt = qMax(row.nextLookMs, now);
                entry.position = row.position;
                entry.misses = 0;
            }
            kept.append(entry);
            continue;
        }
        SEntry entry;
        entry.globalID = row.globalID;
        entry.position = row.position;
        entry.looks = row.looks;
        entry.sinceMs = row.sinceMs;
        entry.seenAt = now;
        // Set once, when the entry is first seen: a later refresh with another page start does not
        // move where its search begins.
        entry.searchFrom = row.position.isEmpty() ? pageStart : QString();
        entry.dueAt = row.position.isEmpty() ? now : row.nextLookMs;
        kept.append(entry);
    }
    if (kept.isEmpty())
        m_Entries.remove(spaceID);
    else
        m_Entries.insert(spaceID, kept);
}

void COwnEntryLooks::logEndReached(quint32 spaceID)
{
    const auto it = m_Entries.find(spaceID);
    if (it == m_Entries.end())
        return;
    for (SEntry &entry : it.value()) {
        if (entry.position.isEmpty() && entry.endsUnread < cEndsBeforeSearch)
            ++entry.endsUnread;
    }
}

bool COwnEntryLooks::due(quint32 spaceID, qint64 now, SLook &look) const
{
    const auto it = m_Entries.constFind(spaceID);
    if (it == m_Entries.constEnd())
        return false;
    // Reset even when nothing turns out to be due, so a caller's earlier look does not survive the
    // call.
    look = SLook();
    qint64 fromPage = std::numeric_limits<qint64>::max();
    for (const SEntry &entry : it.value()) {
        // A due entry with a known position goes before any search, and drops what the loop has
        // gathered for one so far.
        if (!entry.position.isEmpty() && m_Schedule.isDue(entry.dueAt, now)) {
            look.kind = eAtEntry;
            look.globalID = entry.globalID;
            look.position = entry.position;
            look.sought.clear();
            return true;
        }
        if (!searchDue(entry, now))
            continue;
        // One search for every entry due: from the earliest page any of them was written to.
        look.sought.append(entry.globalID);
        // With "7:10" and "3:200" both due, the search starts at "3:200". Offsets are not
        // compared, and an unreadable position stands only until a readable one comes.
        const qint64 page = pageOf(entry.searchFrom);
        if (look.position.isEmpty() || (page >= 0 && page < fromPage)) {
            look.position = entry.searchFrom;
            fromPage = page >= 0 ? page : fromPage;
        }
    }
    if (look.sought.isEmpty())
        return false;
    look.kind = eSearch;
    return true;
}

void COwnEntryLooks::lookBegins(quint32 spaceID, const SLook &look, qint64 now)
{
    const QList<QByteArray> ids = look.kind == eSearch ? look.sought : QList<QByteArray> {look.globalID};
    for (const QByteArray &globalID : ids) {
        if (SEntry *entry = find(spaceID, globalID)) {
            // Counted as a failure beforehand: a look that ends without an outcome has its growing
            // pause already, and an outcome sets the count back to 0.
            entry->failures = qMin(entry->failures + 1, cMaxCountedFailures);
            entry->dueAt = now + failurePause(entry->failures);
        }
    }
}

COwnEntryLooks::EOutcome COwnEntryLooks::readSound(
    quint32 spaceID, const QByteArray &globalID, qint64 now, unsigned int &looks, qint64 &nextLookMs)
{
    SEntry *entry = find(spaceID, globalID);
    if (!entry)
        return eWait;
    // Gone looks must come in a row: one sound read in between starts their count again.
    entry->goneLooks = 0;
    entry->failures = 0;
    if (m_Schedule.hasEnded(entry->sinceMs, now)) {
        forget(spaceID, globalID);
        return eKnownSound;
    }
    entry->looks = qMin(entry->looks + 1, 64u);
    // Both results are set only for eCountLook; the other outcomes leave the caller's values as
    // they were.
    looks = entry->looks;
    nextLookMs = m_Schedule.nextLookAt(entry->looks, now);
    entry->dueAt = nextLookMs;
    return eCountLook;
}

COwnEntryLooks::EOutcome COwnEntryLooks::readGone(quint32 spaceID, const QByteArray &globalID, qint64 now)
{
    SEntry *entry = find(spaceID, globalID);
    if (!entry)
        return eWait;
    entry->failures = 0;
    // Once may be a read at a bad moment: gone only when the next look finds the same.
    if (++entry->goneLooks < cGoneToLost) {
        // The short pause, not the doubled one: with 500 ms, a first gone look at 1000 is repeated
        // from 1500 on, and a second makes the entry lost.
        entry->dueAt = now + m_AgainMs;
        return eWait;
    }
    // When the resend fails and the row stays, the next follow() takes the entry up afresh, with
    // its gone looks at 0.
    forget(spaceID, globalID);
    return eLost;
}

void COwnEntryLooks::found(quint32 spaceID, const QByteArray &globalID, const QString &position, qint64 now)
{
    SEntry *entry = find(spaceID, globalID);
    // A position learnt while the search ran is kept, and its due time with it.
    if (!entry || !entry->position.isEmpty())
        return;
    entry->position = position;
    entry->misses = 0;
    entry->failures = 0;
    entry->dueAt = m_Schedule.nextLookAt(entry->looks, now);
}

QList<QByteArray> COwnEntryLooks::searchEnded(quint32 spaceID, const QList<QByteArray> &missing, qint64 now)
{
    QList<QByteArray> lost;
    for (const QByteArray &globalID : missing) {
        SEntry *entry = find(spaceID, globalID);
        // Read back during the search, so it is not missing after all.
        if (!entry || !entry->position.isEmpty())
            continue;
        entry->failures = 0;
        if (++entry->misses < cGoneToLost) {
            entry->dueAt = now + m_AgainMs;
            continue;
        }
        lost.append(globalID);
        forget(spaceID, globalID);
    }
    return lost;
}

void COwnEntryLooks::forget(quint32 spaceID, const QByteArray &globalID)
{
    const auto it = m_Entries.find(spaceID);
    if (it == m_Entries.end())
        return;
    // Backwards, so that a removal does not shift the items still to be checked.
    for (int i = it.value().size() - 1; i >= 0; --i) {
        if (it.value().at(i).globalID == globalID)
            it.value().removeAt(i);
    }
    if (it.value().isEmpty())
        m_Entries.erase(it);
}

bool COwnEntryLooks::contains(quint32 spaceID, const QByteArray &globalID) const
{
    for (const SEntry &entry : m_Entries.value(spaceID)) {
        if (entry.globalID == globalID)
            return true;
    }
    return false;
}

// Counts entries without a page to search from too, so true does not mean that a search will come.
bool COwnEntryLooks::hasUnlocated(quint32 spaceID) const
{
    for (const SEntry &entry : m_Entries.value(spaceID)) {
        if (entry.position.isEmpty())
            return true;
    }
    return false;
}

// Must follow the same conditions as due() and searchDue(). First seen and due at 1000 with a
// first pause of 600, an unlocated entry gives 1600, or 1000 once two log ends have passed without
// it. The largest qint64 means nothing is to be looked at, so adding to it would overflow.
qint64 COwnEntryLooks::earliestLook(quint32 spaceID) const
{
    qint64 earliest = std::numeric_limits<qint64>::max();
    for (const SEntry &entry : m_Entries.value(spaceID)) {
        if (!entry.position.isEmpty()) {
            earliest = qMin(earliest, entry.dueAt);
        } else if (!entry.searchFrom.isEmpty()) {
            // Searched for once the reader missed it at the log's end twice, or a first pause on.
            const qint64 pause = entry.endsUnread >= cEndsBeforeSearch ? 0 : m_Schedule.firstPauseMs();
            earliest = qMin(earliest, qMax(entry.dueAt, entry.seenAt + pause));
        }
    }
    return earliest;
}
