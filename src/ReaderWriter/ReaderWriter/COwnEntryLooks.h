#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

// The looks this device takes at its own log entries, and what each look's outcome asks for. A
// depot may lose what it answered as stored (an entry removed, emptied, damaged, or overwritten by
// another writer's package), at any time after the write: the writer looks at each entry where it
// lies on a doubling back-off, from the first pause up to the cap, until the looks have covered the
// end (weeks after the write); only then is the entry known sound and its kept copy forgotten. A
// look that finds the entry gone is taken again after a short pause, and gone twice in a row the
// package is written again; a look the depot fails (away, a page of its own) is taken again on a
// back-off of its own, never at a fixed rate. An entry this device has not read back yet, on a log
// where only its reader can say where it lies (the own protocol), is looked for from the start of
// the page it was written to once the reader reached the log's end twice without it (or a first
// pause passed): found there it is looked at as any other; not found in two searches, it is lost.
//
// The database keeps the rows (CDBAPI_OwnLogEntries.cpp); this keeps when each look is due on the
// poller's monotonic clock ("now" is the caller's, so nothing here waits) and decides nothing by
// itself beyond the schedule.
class COwnEntryLooks
{
public:
    static constexpr qint64 cDefaultFirstMs = 60 * 1000;
    static constexpr qint64 cDefaultMaxMs = 24LL * 3600 * 1000;
    static constexpr qint64 cDefaultEndMs = 28LL * 24 * 3600 * 1000;
    static constexpr qint64 cDefaultAgainMs = 10 * 1000;
    struct SSchedule
    {
        qint64 firstMs = cDefaultFirstMs;
        qint64 maxMs = cDefaultMaxMs;
        qint64 endMs = cDefaultEndMs;
        qint64 againMs = cDefaultAgainMs;
    };
    // A row as the database keeps it, turned into what the looks need.
    struct SRow
    {
        QByteArray globalID;
        // Where the entry lies, as the log writes positions (its record by this device's reader,
        // else the WebDAV slot it was written to); empty while not known.
        QString position;
        unsigned int checks = 0;
        // An upload of it is queued or being finished: nothing is known of its entry yet.
        bool queued = false;
    };
    enum EKind
    {
        // One entry, read alone where it lies.
        eAtEntry,
        // The log from `position` to its end, the ids of its entries only, for `sought`.
        eSearch
    };
    struct SLook
    {
        EKind kind = eAtEntry;
        QByteArray globalID;
        QString position;
        QList<QByteArray> sought;
    };
    enum EOutcome
    {
        // Nothing more to do now.
        eWait,
        // The sound looks so far are to be kept (`checks`).
        eCountLook,
        // The looks covered the end, each sound: the entry is kept by the depot.
        eKnownSound,
        // Gone twice in a row (or not found in two searches): the package is written again.
        eLost
    };

    explicit COwnEntryLooks(const SSchedule &schedule);

    const SSchedule &schedule() const { return m_Schedule; }
    // The pause before the look that follows `checks` sound looks.
    qint64 pauseAfter(unsigned int checks) const;
    // How many sound looks cover the end.
    unsigned int looksToEnd() const { return m_LooksToEnd; }

    // The space's rows as the database keeps them now (in their order). A known entry keeps its
    // schedule (and where a search found it); a new one is due a first pause after `now`; one
    // whose row went is forgotten. `pageStart`: where a search for an entry of this space that is
    // not read back yet begins (empty: it cannot be searched for).
    void follow(quint32 spaceID, const QList<SRow> &rows, const QString &pageStart, qint64 now);
    // The space's reader reached the log's end without reading back what it has not read yet.
    void logEndReached(quint32 spaceID);
    // The first look of the space that is due at `now`; false for none.
    bool due(quint32 spaceID, qint64 now, SLook &look) const;
    // A look begins: it counts as failed (and is due again on the failures' back-off) until its
    // outcome is told.
    void lookBegins(quint32 spaceID, const SLook &look, qint64 now);
    // The entry read sound where it lies: eCountLook (with `checks`) or eKnownSound.
    EOutcome readSound(quint32 spaceID, const QByteArray &globalID, qint64 now, unsigned int &checks);
    // The entry was found gone (missing, empty, damaged, another package there): eWait (looked at
    // again shortly) or eLost.
    EOutcome readGone(quint32 spaceID, const QByteArray &globalID, qint64 now);
    // What stands there is not decided yet (this device's upload marker): looked at again on the
    // failures' back-off.
    void readUndecided(quint32 spaceID, const QByteArray &globalID);
    // A search found the entry at `position`.
    void found(quint32 spaceID, const QByteArray &globalID, const QString &position, qint64 now);
    // A search read the log to its end: the sought entries it did not find, lost when it is the
    // second search in a row that missed them.
    QList<QByteArray> searchEnded(quint32 spaceID, const QList<QByteArray> &missing, qint64 now);
    void forget(quint32 spaceID, const QByteArray &globalID);
    void forgetSpace(quint32 spaceID) { m_Entries.remove(spaceID); }
    int count(quint32 spaceID) const { return m_Entries.value(spaceID).size(); }
    // Whether an entry of the space is not located yet (neither read back nor found).
    bool hasUnlocated(quint32 spaceID) const;
    bool contains(quint32 spaceID, const QByteArray &globalID) const;

private:
    struct SEntry
    {
        QByteArray globalID;
        QString position;
        // Where a search begins, for an entry not located yet.
        QString searchFrom;
        unsigned int checks = 0;
        int goneLooks = 0;
        int misses = 0;
        int failures = 0;
        int endsUnread = 0;
        qint64 seenAt = 0;
        qint64 dueAt = 0;
    };
    SEntry *find(quint32 spaceID, const QByteArray &globalID);
    // The pause after `failures` looks in a row that ended with no outcome.
    qint64 failurePause(int failures) const;
    bool searchDue(const SEntry &entry, qint64 now) const;

    SSchedule m_Schedule;
    unsigned int m_LooksToEnd = 1;
    QHash<quint32, QList<SEntry>> m_Entries;
};
