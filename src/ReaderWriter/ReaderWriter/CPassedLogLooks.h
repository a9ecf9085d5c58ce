#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QtGlobal>

// The log entries of the spaces that were passed unread after their bounded reads (a slot that
// held no message, a package refused as damaged), and when each is looked at again. What the
// depot answered wrongly for a while (a page of its own, a proxy's "please wait") must not cost
// the message for good: every such entry is looked at again at every start and then on a slow
// back-off, doubling from the first pause up to the cap, until it reads sound. The database keeps
// the entries and their count of looks; this keeps when each is due on the poller's monotonic
// clock ("now" is the caller's, so nothing here waits).
class CPassedLogLooks
{
public:
    static constexpr qint64 cDefaultFirstPauseMs = 10 * 60 * 1000;
    static constexpr qint64 cDefaultMaxPauseMs = 8LL * 3600 * 1000;
    // As many entries of a space as the database keeps: past it the oldest go.
    static constexpr int cMaxEntriesPerSpace = 1000;

    struct SEntry
    {
        QString position;
        quint64 size = 0;
        unsigned int looks = 0;
        qint64 dueAt = 0;
    };

    explicit CPassedLogLooks(
        qint64 firstPauseMs = cDefaultFirstPauseMs, qint64 maxPauseMs = cDefaultMaxPauseMs);

    bool isLoaded(quint32 spaceID) const { return m_Loaded.contains(spaceID); }
    // The space's entries as the database keeps them, each due at `now` (a start looks at all).
    void load(quint32 spaceID, const QList<SEntry> &entries, qint64 now);
    // An entry passed at `now`: looked at first after the first pause. Past the bound the space's
    // oldest entry goes, as its row does.
    void add(quint32 spaceID, const QString &position, quint64 size, qint64 now);
    // The space's entries as the database keeps them now, after another connection added or dropped
    // rows: a known entry keeps its looks and when it is due, a new one is looked at first after its
    // pause, and one whose row went is no longer looked at. Nothing for a space not loaded yet (its
    // load reads every row).
    void follow(quint32 spaceID, const QList<SEntry> &entries, qint64 now);
    // The first of the space's entries that is due at `now`; false for none.
    bool due(quint32 spaceID, qint64 now, SEntry &entry) const;
    // A look at the entry begins at `now`; it counts as one that finds it unreadable until it
    // reads sound (remove()): the looks it took so far, the next one twice as long after the last,
    // at most the cap.
    unsigned int lookBegins(quint32 spaceID, const QString &position, qint64 now);
    // The entry read sound (or its space went): nothing is kept of it.
    void remove(quint32 spaceID, const QString &position);
    void forgetSpace(quint32 spaceID);
    // The pause after the `looks`-th look that found the entry unreadable (after its pass: 0).
    qint64 pauseAfter(unsigned int looks) const;
    int count(quint32 spaceID) const { return m_Entries.value(spaceID).size(); }
    bool contains(quint32 spaceID, const QString &position) const;

private:
    const qint64 m_FirstPauseMs;
    const qint64 m_MaxPauseMs;
    QSet<quint32> m_Loaded;
    QHash<quint32, QList<SEntry>> m_Entries;
};
