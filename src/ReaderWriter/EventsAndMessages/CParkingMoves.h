#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QString>

#include <functional>

// The synchroniser's own moves of an item out of its place (parked in the exchange folder) and
// into one (put back, or swapped in from the exchange folder), as the file-system reports will
// name them: the removal of the item at its place and its creation there. The rule engine takes
// each report it finds here once and makes no job of it. An entry names the item by its
// file-system id too: a report of another item at that place (the user's file saved or made there
// meanwhile) is never taken. The reports come after the synchroniser wrote its rows, so an entry
// waits; one whose report never came expires, and the registry holds a bounded number.
// Thread-safe.
class CParkingMoves
{
public:
    enum EReport
    {
        // The item left its place (reported as its removal there).
        eLeft,
        // The item came to a place (reported as its creation there).
        eCameBack
    };
    typedef std::function<qint64()> TClock;

    static const qint64 cLifeMs = 60000;
    static const int cMaxEntries = 4096;

    CParkingMoves();

    // The process's registry, shared by the synchroniser and the rule engine.
    static CParkingMoves &shared();

    // `folder` and `name` are space-relative, as the reports give them; `fsid` is the item's
    // file-system id (a report names the item by it). An item without an id (0) is not expected.
    void expect(quint32 spaceID, const QString &folder, const QString &name, bool directory, EReport report,
        quint64 fsid);
    // Whether the report was expected; an expected one is taken (a second identical report is not).
    // The synchroniser takes back what it expected for a move that failed the same way.
    bool take(quint32 spaceID, const QString &folder, const QString &name, bool directory, EReport report,
        quint64 fsid);
    int size() const;
    void clear();
    // Milliseconds of a monotonic clock (tests step it).
    void setClockForTests(TClock clock);

private:
    struct SEntry
    {
        qint64 expires = 0;
        int count = 0;
    };
    static QString keyOf(quint32 spaceID, const QString &folder, const QString &name, bool directory,
        EReport report, quint64 fsid);
    qint64 now() const;
    void expire(qint64 nowMs);

    mutable QMutex m_Mutex;
    QHash<QString, SEntry> m_Entries;
    int m_Count = 0;
    TClock m_Clock;
    QElapsedTimer m_Timer;
};
