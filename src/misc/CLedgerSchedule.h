#pragma once

#include <QList>
#include <QtGlobal>

#include <functional>

// The ledger of what waits to be looked at again later: one row per thing (tbl_ledger), of a few
// kinds, each with its count of looks, its next look and since when it waits. A look that finds
// the thing not settled yet counts one more look; the pause before the next doubles with the
// looks, from the kind's first pause up to its cap. Every kind keeps a bounded number of rows per
// space (past it the oldest go), and a start or a pass looks at a bounded number of rows (and
// fetches a bounded number of bytes whole), so that rows that fell due while the program was off
// never come at once.
//
// The clock is the wall clock (ms since 1970 UTC): the next looks are kept across a restart. It is
// handed in to whatever schedules looks (TLedgerClock), and every decision here takes "now" as a
// parameter. A clock set back never makes a row wait longer than its kind's cap: a next look
// further ahead than that is due.

// The kinds. Their numbers are stored (tbl_ledger.Kind): they never change.
enum class ELedgerKind : unsigned int
{
    // A blob given up as damaged or missing on the depot (key: the version's global id).
    eGivenUpBlob = 1,
    // A log entry passed unread after its bounded reads (key: its position as the log writes it).
    ePassedLogEntry = 2,
    // A package this device wrote to a space's log, awaiting a sound read-back (key: the package's
    // global id).
    eOwnLogEntry = 3,
    // A received event waiting for an earlier one (a version whose previous version has not
    // arrived yet, a file whose folder has not). Its wait is counted in the time the program ran
    // (`size`: ms), never in days while it was off or asleep, and in the reads of its space's log
    // that reached the end without what it waits for (`counter`).
    eWaitingEvent = 4,
    // A version taken as a leaf of its file's tree because its previous version never came (key:
    // the version's global id; detail: the previous version's): should that come after all, the
    // version is put on it. Nothing looks at these rows; the arrival finds them.
    eLeafAwaitingPrevious = 5,
    // A received event whose wait ran out (key: its incoming row's id; detail: what it waits
    // for): its row is kept, and should the earlier event come after all, it is applied in its
    // turn and the person told so. Nothing looks at these rows; the arrival finds them.
    eEventGivenUp = 6
};

struct SLedgerKind
{
    ELedgerKind kind;
    // The kind's word in settings ("ledger/<word>FirstLookMs") and log lines.
    const char *word;
    // The pause after the row entered the ledger, and the cap of the doubling.
    qint64 firstPauseMs;
    qint64 maxPauseMs;
    // Rows of one space kept at most: past it the space's oldest row of the kind goes.
    int maxRowsPerSpace;
    // A row waiting this long (since it entered) is ended by its kind; 0: never.
    qint64 endAfterMs;
    // Rows one start and one pass look at, at most; 0: every due row.
    int looksPerStart;
    int looksPerPass;
    // Bytes the looks of one start and of one pass may fetch whole (a look that must fetch beyond
    // them waits for a later pass; the first whole fetch of a start or pass always goes, whatever
    // its size, so that no object is too large ever to be looked at); 0: no bound (the looks of
    // the kind fetch small entries only).
    qint64 bytesPerStart;
    qint64 bytesPerPass;
    // A row that waited this long while the program ran (counted look by look: ranSinceLastLook)
    // is ended by its kind; 0: never.
    qint64 endAfterRunMs = 0;
    // ... and only once its space's log was read to the end this many times while it waited.
    unsigned int endAfterReadsToEnd = 0;
};

// The ledger's clock: ms since 1970 UTC.
using TLedgerClock = std::function<qint64()>;

class CLedgerSchedule
{
public:
    // The kind's schedule; a `firstPauseMs` above 0 replaces its first pause (a setting, a test),
    // kept within 1 s and the kind's cap.
    explicit CLedgerSchedule(ELedgerKind kind, qint64 firstPauseMs = 0);

    static const SLedgerKind &kindOf(ELedgerKind kind);
    // The kind of a stored number; null for a number no kind has.
    static const SLedgerKind *storedKind(unsigned int number);
    static QList<ELedgerKind> kinds();
    // The wall clock, ms since 1970 UTC; and the same as a clock to hand in.
    static qint64 wallNowMs();
    static TLedgerClock wallClock();

    const SLedgerKind &kind() const { return *m_Kind; }
    qint64 firstPauseMs() const { return m_FirstPauseMs; }
    qint64 maxPauseMs() const { return m_Kind->maxPauseMs; }
    // The pause after `looks` looks that found the row not settled (0: after it entered): the
    // first pause, doubled with each look, at most the cap.
    qint64 pauseAfter(unsigned int looks) const;
    qint64 nextLookAt(unsigned int looks, qint64 nowMs) const;
    // Whether a row whose next look is at `nextLookMs` is due at `nowMs` (also when the next look
    // lies further ahead than the cap: the clock was set back).
    bool isDue(qint64 nextLookMs, qint64 nowMs) const;
    // The latest next look a row may have at `nowMs` and not be due.
    qint64 latestNextLook(qint64 nowMs) const;
    // Whether a row that entered at `sinceMs` has waited as long as its kind lets it (never for a
    // kind without an end; a time ahead of `nowMs` has waited nothing).
    bool hasEnded(qint64 sinceMs, qint64 nowMs) const;
    // What a look at `nowMs` adds to the time a row ran: the time since its last look (its next
    // look `nextLookMs` less the pause after its `looks`) or since this run started, whichever is
    // later, and never more than that pause: a look that comes late came after a stop or a sleep
    // of the machine, whose days count nothing.
    qint64 ranSinceLastLook(unsigned int looks, qint64 nextLookMs, qint64 runStartMs, qint64 nowMs) const;
    // Whether a row that ran `ranMs` while it waited, and saw its space's log read to the end
    // `readsToEnd` times, has waited as long as its kind lets it: both must have passed.
    bool hasRunOut(qint64 ranMs, unsigned int readsToEnd) const;

private:
    const SLedgerKind *m_Kind;
    qint64 m_FirstPauseMs;
};

// What the looks of one start or one pass may still cost: a number of looks (one small request
// each) and the bytes of whole fetches. Not shared between threads.
class CLedgerBudget
{
public:
    CLedgerBudget(int looks, qint64 bytes);
    static CLedgerBudget forStart(ELedgerKind kind);
    static CLedgerBudget forPass(ELedgerKind kind);

    // One look more; false once the looks are spent.
    bool takeLook();
    // A whole fetch of `bytes` (unknown: -1, counted as the whole rest); false when it does not
    // fit in what is left, unless it is the first whole fetch of the budget.
    bool takeFetch(qint64 bytes);
    // A whole fetch already on its way (asked for by an earlier start or pass): counted whether it
    // fits or not.
    void countFetch(qint64 bytes);
    // Whether a look is left, and whether a fetch of `bytes` would be taken.
    bool hasLook() const;
    bool fetchFits(qint64 bytes) const;
    int looksTaken() const { return m_LooksTaken; }
    qint64 bytesTaken() const { return m_BytesTaken; }
    int fetchesTaken() const { return m_Fetches; }

private:
    // 0: no bound.
    int m_Looks;
    qint64 m_Bytes;
    int m_LooksTaken = 0;
    qint64 m_BytesTaken = 0;
    int m_Fetches = 0;
};
