#pragma once

#include <QElapsedTimer>
#include <QMultiHash>
#include <QMutex>
#include <QString>

#include <functional>

// The synchroniser's own moves of an item out of its place (parked in the exchange folder) and
// into one (put back, or swapped in from the exchange folder), as the file-system reports will
// name them: the removal of the item at its place and its creation there. The rule engine takes
// each report it finds here once and makes no job of it. The reports come after the synchroniser
// wrote its rows, so an entry waits; one whose report never came expires, and the registry holds a
// bounded number. Thread-safe.
//
// A report is taken only when it can be nothing but ours:
// - it names the item moved by its inode number and, for a removal, by the birth time the daemon
//   kept for it: a removal of an item born at another time is another item given the freed number,
//   whatever stands at the place now. An item standing at the place by that number is the one moved
//   only if its birth time is the one it had. Where the report or the file system gives no birth
//   time, the number alone decides;
// - a removal at a place an item of ours was put back to is taken only while that item still
//   stands there: once it is gone, whoever removed it, it was not our park (the daemon holds a
//   move out back for a moment, so the park's report may come after the put-back's);
// - a move made before the space's watch started can never be reported: its entries go then.
// A park not followed by a put-back leaves nothing at the place to look at: a removal of that
// number there is taken as the park's for the entry's life when it is of the item parked (its birth
// time), and never when it is of an item born since. Only where the birth time is missing (a file
// system that keeps none, an older daemon) would a new item given the freed number at that place
// and removed again within the entry's life be taken with it (its arrival still makes its job).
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
    // An item as the file system knows it: its inode number and its birth time in nanoseconds
    // since the epoch (0 where the file system keeps none).
    struct SItem
    {
        quint64 ino = 0;
        qint64 birthNs = 0;
    };
    typedef std::function<qint64()> TClock;

    static const qint64 cLifeMs = 60000;
    static const int cMaxEntries = 4096;

    CParkingMoves();

    // The process's registry, shared by the synchroniser and the rule engine.
    static CParkingMoves &shared();

    // The item standing at `path` (a link is not followed); a null item when nothing stands there.
    static SItem itemAt(const QString &path);
    // The same for the entry `name` of the folder open at `folderFd`.
    static SItem itemAt(int folderFd, const QByteArray &name);

    // `folder` and `name` are space-relative, as the reports give them; `item` the item moved (a
    // report names it by its number). `place` is the same place as an absolute path, looked at
    // when the report comes (empty: the number alone decides). An item without a number is not
    // expected.
    void expect(quint32 spaceID, const QString &folder, const QString &name, bool directory, EReport report,
        const SItem &item, const QString &place);
    // Whether the report was expected; an expected one is taken (a second identical report is not).
    // `birthNs` is the birth time the report gives its item (0: it gives none); where both it and the
    // entry's are known they must be the same.
    bool take(quint32 spaceID, const QString &folder, const QString &name, bool directory, EReport report,
        quint64 fsid, qint64 birthNs = 0);
    // Takes back the latest expectation of a move that failed.
    void withdraw(quint32 spaceID, const QString &folder, const QString &name, bool directory, EReport report,
        quint64 fsid);
    // The space's folder is to be watched from now on: no report can come of a move made before.
    void watchStarting(quint32 spaceID);
    int size() const;
    void clear();
    // Milliseconds of a monotonic clock (tests step it).
    void setClockForTests(TClock clock);

private:
    struct SEntry
    {
        quint32 spaceID = 0;
        qint64 expires = 0;
        quint64 seq = 0;
        SItem item;
        QString place;
        // A left entry: the sequence number of the put-back of the item to its place since.
        quint64 putBackBy = 0;
    };
    typedef QMultiHash<QString, SEntry> TEntries;
    static QString keyOf(quint32 spaceID, const QString &folder, const QString &name, bool directory,
        EReport report, quint64 fsid);
    // Two birth times name the same item, or one of them is not known.
    static bool sameBirth(qint64 a, qint64 b);
    qint64 now() const;
    void expire(qint64 nowMs);
    // The entry of `key` expected first, of an item born at `birthNs` (0: any), that has not expired;
    // end() when none.
    TEntries::iterator firstOf(const QString &key, qint64 nowMs, qint64 birthNs);

    mutable QMutex m_Mutex;
    TEntries m_Entries;
    quint64 m_Seq = 0;
    TClock m_Clock;
    QElapsedTimer m_Timer;
};
