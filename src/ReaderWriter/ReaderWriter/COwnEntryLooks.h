#pragma once

#include "misc/CLedgerSchedule.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

// The looks this device takes at its own log entries, and what each look's outcome asks for. A
// depot may lose what it answered as stored (an entry removed, emptied, damaged, or overwritten by
// another writer's package), at any time after the write: the writer looks at each entry where it
// lies on the ledger's schedule of own entries (a first pause doubling up to its cap) until the
// kind's end (weeks after the write); the first look after the end that reads it sound makes it
// known sound, and its kept copy goes. A look that finds the entry gone is taken again after a
// short pause, and gone twice in a row the package is written again; a look the depot fails (away,
// a page of its own) is taken again on a back-off of its own, never at a fixed rate. An entry this
// device has not read back yet, on a log where only its reader can say where it lies (the own
// protocol), is looked for from the start of the page its reader stood on, once the reader reached
// the log's end twice without it (or a first pause passed): found there it is looked at as any
// other; not found in two searches in a row, it is lost.
//
// The ledger keeps the rows, their sound looks and their next look (CDBAPI_OwnLogEntries.cpp);
// this keeps what a run learns beside them, on the ledger's clock ("now" is the caller's, so
// nothing here waits).
class COwnEntryLooks
{
public:
    // The pause before a look that confirms one that found the entry gone, and the first pause of
    // the looks after a failure of the depot.
    static constexpr qint64 cDefaultAgainMs = 10 * 1000;

    // A row as the database keeps it, turned into what the looks need.
    struct SRow
    {
        QByteArray globalID;
        // Where the entry lies, as the log writes positions (its record by this device's reader,
        // else where a search found it, else the WebDAV slot it was written to); empty while not
        // known.
        QString position;
        // Its sound looks, its next look, when it was written.
        unsigned int looks = 0;
        qint64 nextLookMs = 0;
        qint64 sinceMs = 0;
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
        // The sound looks so far and the next look are to be kept.
        eCountLook,
        // Sound at a look after the kind's end: the depot keeps the entry.
        eKnownSound,
        // Gone twice in a row (or not found in two searches): the package is written again.
        eLost
    };

    explicit COwnEntryLooks(const CLedgerSchedule &schedule, qint64 againMs = cDefaultAgainMs);

    const CLedgerSchedule &schedule() const { return m_Schedule; }

    // The space's rows as the database keeps them now (in their order). A known entry keeps what
    // this run learnt of it; a new one is due at its next look; one whose row went is forgotten.
    // `pageStart`: where a search for an entry of this space not read back yet begins (empty: it
    // cannot be searched for).
    void follow(quint32 spaceID, const QList<SRow> &rows, const QString &pageStart, qint64 now);
    // The space's reader reached the log's end without reading back what it has not read yet.
    void logEndReached(quint32 spaceID);
    // The first look of the space that is due at `now`; false for none.
    bool due(quint32 spaceID, qint64 now, SLook &look) const;
    // A look begins: it counts as failed (and is due again on the failures' back-off) until its
    // outcome is told.
    void lookBegins(quint32 spaceID, const SLook &look, qint64 now);
    // The entry read sound where it lies: eCountLook (its `looks` and `nextLookMs` to keep) or
    // eKnownSound.
    EOutcome readSound(
        quint32 spaceID, const QByteArray &globalID, qint64 now, unsigned int &looks, qint64 &nextLookMs);
    // The entry was found gone (missing, empty, damaged, another package there): eWait (looked at
    // again shortly) or eLost.
    EOutcome readGone(quint32 spaceID, const QByteArray &globalID, qint64 now);
    // A search found the entry at `position`.
    void found(quint32 spaceID, const QByteArray &globalID, const QString &position, qint64 now);
    // A search read the log to its end without the `missing` entries: those lost (the second
    // search in a row that missed them).
    QList<QByteArray> searchEnded(quint32 spaceID, const QList<QByteArray> &missing, qint64 now);
    void forget(quint32 spaceID, const QByteArray &globalID);
    void forgetSpace(quint32 spaceID) { m_Entries.remove(spaceID); }
    int count(quint32 spaceID) const { return m_Entries.value(spaceID).size(); }
    bool contains(quint32 spaceID, const QByteArray &globalID) const;
    // Whether an entry of the space is not located yet (neither read back nor found).
    bool hasUnlocated(quint32 spaceID) const;
    // The spaces with entries, and when the space's next look falls due at the earliest (the
    // largest qint64 for none that can be looked at).
    QList<quint32> spaces() const { return m_Entries.keys(); }
    qint64 earliestLook(quint32 spaceID) const;

private:
    struct SEntry
    {
        QByteArray globalID;
        QString position;
        // Where a search begins, for an entry not located yet.
        QString searchFrom;
        unsigned int looks = 0;
        qint64 sinceMs = 0;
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

    CLedgerSchedule m_Schedule;
    qint64 m_AgainMs;
    QHash<quint32, QList<SEntry>> m_Entries;
};
