// Members of CDBAPI, included inside the class: the ledger of what waits to be looked at again
// later (tbl_ledger, CDBAPI_Ledger.cpp). One row per space, kind (ELedgerKind,
// misc/CLedgerSchedule.h) and the kind's key. Every time is the ledger's clock, ms since 1970 UTC,
// handed in by the caller ("now"); the schedule of the looks is CLedgerSchedule's.

// The depot's copy an object was refused as: its strong entity tag, its whole size and its last
// change (ms since 1970 UTC); empty or -1 where the depot told none.
struct SLedgerCopy
{
    QByteArray tag;
    qint64 size = -1;
    qint64 modifiedMs = -1;
    bool isEmpty() const { return tag.isEmpty() && size < 0 && modifiedMs < 0; }
};
// A row. What a kind keeps beside its key, looks and times is its own (tbl_ledger): `cause` why it
// waits, `name` and `size` the file it is told by and its object's size (-1: not known), `place`
// where its object lies, `detail` a second key of the kind's, `counter` a count of its own, `copy`
// the depot's copy it was refused as.
struct SLedgerRow
{
    unsigned int spaceID = 0;
    ELedgerKind kind = ELedgerKind::eGivenUpBlob;
    QByteArray key;
    unsigned int looks = 0;
    qint64 nextLookMs = 0;
    // When it entered the ledger (set by the add; a replace keeps it).
    qint64 sinceMs = 0;
    unsigned int cause = 0;
    QString name;
    qint64 size = -1;
    QByteArray place;
    QByteArray detail;
    unsigned int counter = 0;
    SLedgerCopy copy;
};
// Adds the row, entered at `nowMs`, looked at first at its `nextLookMs`. A row of that space, kind
// and key that is there already stays as it is (its looks, its times): `added` tells which. Past
// the kind's bound of rows per space the space's oldest rows of the kind go (told once a spell).
bool ledgerAdd(const SLedgerRow &row, qint64 nowMs, bool *added = nullptr);
// Adds the row, or replaces everything of the row there but its age and when it entered.
bool ledgerPut(const SLedgerRow &row, qint64 nowMs);
// The row of that key; false when there is none.
bool ledgerGet(unsigned int spaceID, ELedgerKind kind, const QByteArray &key, SLedgerRow &row);
// Every row of the space and kind, the oldest first.
bool ledgerRows(unsigned int spaceID, ELedgerKind kind, QList<SLedgerRow> &rows);
// Every row of the space and kind whose `detail` is that (what waits for one thing), the oldest first.
bool ledgerRowsWithDetail(
    unsigned int spaceID, ELedgerKind kind, const QByteArray &detail, QList<SLedgerRow> &rows);
// Up to `limit` rows of the kind due at `nowMs` (in one space, or every space for 0), the longest
// due first. A row whose next look lies further ahead than the kind's longest pause is due (the
// clock was set back).
bool ledgerDue(unsigned int spaceID, ELedgerKind kind, qint64 nowMs, int limit, QList<SLedgerRow> &rows);
// The earliest next look of the kind's rows (in one space, or every space for 0); false for none.
bool ledgerEarliest(unsigned int spaceID, ELedgerKind kind, qint64 &nextLookMs);
// A look at the row ended without settling it: its count of looks and its next look.
bool ledgerLooked(
    unsigned int spaceID, ELedgerKind kind, const QByteArray &key, unsigned int looks, qint64 nextLookMs);
// The same, and the row's own count of time (`size`); its `counter` stays.
bool ledgerLookedFor(unsigned int spaceID, ELedgerKind kind, const QByteArray &key, unsigned int looks,
    qint64 nextLookMs, qint64 size);
// Every row of the space and kind counts one more in its `counter` (held at a ceiling, never
// wrapping round).
bool ledgerCountUp(unsigned int spaceID, ELedgerKind kind);
// Every row of the kind (in one space, or every space for 0) is due at `nowMs` (a start looks at
// all of them); the looks stay.
bool ledgerDueAtOnce(unsigned int spaceID, ELedgerKind kind, qint64 nowMs);
// The row settled (or its thing went): nothing is kept of it. True also when there was none.
bool ledgerRemove(unsigned int spaceID, ELedgerKind kind, const QByteArray &key);
bool ledgerCount(unsigned int spaceID, ELedgerKind kind, int &count);
// Every space's rows of the kind beyond the kind's bound go, the oldest first (after rows were made
// in bulk).
bool ledgerTrim(ELedgerKind kind);
// The rows a statement selected with the ledger's columns in their order (SpaceID, Kind, ItemKey,
// Looks, NextLook, Since, Cause, Name, Size, Place, Detail, Counter, CopyTag, CopySize,
// CopyModified); rows of a kind no code knows (a newer program's) are passed over.
static bool takeLedgerRows(QSqlQuery &query, QList<SLedgerRow> &rows);
