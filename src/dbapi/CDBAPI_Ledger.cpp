// The ledger of what waits to be looked at again later (tbl_ledger): one row per space, kind and
// key, bounded per space and kind.
#include "CDBAPI.h"

#include "threading/LogMessageTemplate.h"

#include <QMutex>
#include <QMutexLocker>
#include <QPair>
#include <QSet>

#include <limits>

namespace {

// The spaces and kinds at their bound, over every connection of the program: the drops of one
// spell are told once; a spell lasts until an add finds the space within its bound again.
QMutex &ledgerFullMutex()
{
    static QMutex mutex;
    return mutex;
}
// The reference is handed out without a lock: hold ledgerFullMutex for as long as the set is used.
// The set lives in memory only, so after a restart a space that is still full is reported once
// more.
QSet<QPair<unsigned int, unsigned int>> &ledgerFullSpaces()
{
    static QSet<QPair<unsigned int, unsigned int>> spaces;
    return spaces;
}

// The same number goes into the table and into the set of full spaces. Renumbering the enum would
// make stored rows count as another kind.
unsigned int ledgerKindNumber(ELedgerKind kind)
{
    return static_cast<unsigned int>(kind);
}

// NULL for what is not known.
QVariant ledgerNullable(qint64 value)
{
    // Zero is a known value and is stored as 0. Any negative value becomes a typed NULL, which
    // readLedgerRow turns back into -1, so -5 would also return as -1.
    return value >= 0 ? QVariant(value) : QVariant(QVariant::LongLong);
}

// The width of tbl_ledger.CopyTag: a longer tag is not kept at all.
const int cMaxLedgerCopyTag = 128;

void bindLedgerSpaceKind(QSqlQuery &query, unsigned int spaceID, ELedgerKind kind)
{
    query.bindValue(QStringLiteral(":lSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":lKind"), ledgerKindNumber(kind));
}

void bindLedgerKey(QSqlQuery &query, unsigned int spaceID, ELedgerKind kind, const QByteArray &key)
{
    bindLedgerSpaceKind(query, spaceID, kind);
    // An empty array would bind NULL: the key is never NULL.
    query.bindValue(QStringLiteral(":lItemKey"), key.isEmpty() ? QByteArray("") : key);
}

// The since time is a separate argument and row.sinceMs is ignored, because the caller decides
// whether the row is new or keeps its earlier start.
void bindLedgerRow(QSqlQuery &query, const CDBAPI::SLedgerRow &row, qint64 sinceMs)
{
    bindLedgerKey(query, row.spaceID, row.kind, row.key);
    query.bindValue(QStringLiteral(":lLooks"), row.looks);
    query.bindValue(QStringLiteral(":lNextLook"), row.nextLookMs);
    query.bindValue(QStringLiteral(":lSince"), sinceMs);
    query.bindValue(QStringLiteral(":lCause"), row.cause);
    // A null name is stored as NULL, while a name that is merely empty stays an empty string.
    query.bindValue(
        QStringLiteral(":lName"), row.name.isNull() ? QVariant(QVariant::String) : QVariant(row.name));
    query.bindValue(QStringLiteral(":lSize"), ledgerNullable(row.size));
    // Place and detail follow the rule of the key: empty is stored as an empty value, not as NULL.
    query.bindValue(QStringLiteral(":lPlace"), row.place.isEmpty() ? QByteArray("") : row.place);
    query.bindValue(QStringLiteral(":lDetail"), row.detail.isEmpty() ? QByteArray("") : row.detail);
    query.bindValue(QStringLiteral(":lCounter"), row.counter);
    // A tag of 128 bytes is kept whole and one of 129 becomes NULL rather than a shortened tag
    // that could match the wrong copy. The copy's size and modification time are bound either way.
    const bool tagged = !row.copy.tag.isEmpty() && row.copy.tag.size() <= cMaxLedgerCopyTag;
    query.bindValue(
        QStringLiteral(":lCopyTag"), tagged ? QVariant(row.copy.tag) : QVariant(QVariant::ByteArray));
    query.bindValue(QStringLiteral(":lCopySize"), ledgerNullable(row.copy.size));
    query.bindValue(QStringLiteral(":lCopyModified"), ledgerNullable(row.copy.modifiedMs));
}

// One row of the ledger's selects (CDBAPIStatements_Ledger.cpp's column order); false for a row of a
// kind no code knows (a newer program's): it is passed over.
bool readLedgerRow(const QSqlQuery &query, CDBAPI::SLedgerRow &row)
{
    // The reset comes first, so a refused row leaves defaults behind and nothing of the row read
    // before it.
    row = CDBAPI::SLedgerRow();
    // The kind is checked before the other columns are read, since row.kind may only hold a kind
    // that the schedule knows.
    const SLedgerKind *kind = CLedgerSchedule::storedKind(query.value(1).toUInt());
    if (!kind)
        return false;
    row.spaceID = query.value(0).toUInt();
    row.kind = kind->kind;
    row.key = query.value(2).toByteArray();
    row.looks = query.value(3).toUInt();
    row.nextLookMs = query.value(4).toLongLong();
    row.sinceMs = query.value(5).toLongLong();
    row.cause = query.value(6).toUInt();
    row.name = query.value(7).toString();
    row.size = query.value(8).isNull() ? -1 : query.value(8).toLongLong();
    row.place = query.value(9).toByteArray();
    row.detail = query.value(10).toByteArray();
    row.counter = query.value(11).toUInt();
    if (!query.value(12).isNull())
        row.copy.tag = query.value(12).toByteArray().left(cMaxLedgerCopyTag);
    row.copy.size = query.value(13).isNull() ? -1 : query.value(13).toLongLong();
    row.copy.modifiedMs = query.value(14).isNull() ? -1 : query.value(14).toLongLong();
    return true;
}

// Binds a range of space IDs, in which 0 stands for all spaces: 7 gives 7 to 7, while 0 gives 0 to
// the largest unsigned int.
void bindLedgerSpaces(QSqlQuery &query, unsigned int spaceID)
{
    query.bindValue(QStringLiteral(":lFirstSpace"), spaceID);
    query.bindValue(
        QStringLiteral(":lLastSpace"), spaceID == 0 ? std::numeric_limits<unsigned int>::max() : spaceID);
}

} // namespace

// Appends to the list without clearing it, which the callers do beforehand. The query must be
// freshly executed and not yet positioned, because the loop starts with next().
bool CDBAPI::takeLedgerRows(QSqlQuery &query, QList<SLedgerRow> &rows)
{
    while (query.next()) {
        SLedgerRow row;
        if (readLedgerRow(query, row))
            rows.append(row);
    }
    // The prepared statement is shared between calls, so its result set is released as soon as the
    // rows are copied.
    query.finish();
    return true;
}

// Inserts the row unless its key exists, then cuts the space back to the bound of the kind. A
// duplicate is a success with added set to false, so callers who care about the difference must
// pass the pointer.
bool CDBAPI::ledgerAdd(const SLedgerRow &row, qint64 nowMs, bool *added)
{
    if (added)
        *added = false;
    bool inserted = false;
    // The row and the bound together: no other add of the space comes between them.
    const bool done = inTransactionAllOrNothing([&] {
        // Set again inside the body, so that a second run of it could not inherit the result of
        // the first.
        inserted = false;
        QSqlQuery &insert = getPreparedLedgerInsert();
        bindLedgerRow(insert, row, nowMs);
        try {
            executeQuery(insert);
        } catch (Exceptions::CDBDuplicateEntryFound *e) {
            // There already: its looks and times stay.
            delete e;
            // Leaving here skips the count: a duplicate neither drops old rows nor changes the
            // record of full spaces.
            return true;
        }
        if (!m_Connection.checkRowsAffected(insert, CDBConnection::eExactlyOneRow))
            return false;
        inserted = true;
        QSqlQuery &count = getPreparedLedgerCount();
        bindLedgerSpaceKind(count, row.spaceID, row.kind);
        // Returning false fails the whole add, and added then reports false although the insert
        // itself had worked.
        if (!executeQuery(count) || !count.first())
            return false;
        // The count includes the row just inserted.
        const qlonglong kept = count.value(0).toLongLong();
        count.finish();
        const SLedgerKind &kind = CLedgerSchedule::kindOf(row.kind);
        const QPair<unsigned int, unsigned int> spell(row.spaceID, ledgerKindNumber(row.kind));
        // With a bound of 100, an add that brings the count to 100 ends the spell. An add to a
        // full space counts 101, drops one and leaves the spell running, so it ends only after
        // rows were removed by other means.
        if (kept <= kind.maxRowsPerSpace) {
            QMutexLocker locker(&ledgerFullMutex());
            ledgerFullSpaces().remove(spell);
            return true;
        }
        // Usually 1, but more if the table was already over the bound: 103 rows against a bound of
        // 100 give 3.
        const qlonglong excess = kept - kind.maxRowsPerSpace;
        QSqlQuery &drop = getPreparedLedgerDropOldest();
        bindLedgerSpaceKind(drop, row.spaceID, row.kind);
        drop.bindValue(QStringLiteral(":lExcess"), excess);
        if (!executeQuery(drop))
            return false;
        bool told = false;
        {
            // Test and insert happen under one lock, so of two connections that fill the same
            // space only one finds it untold. The inner scope releases the lock before the log is
            // written.
            QMutexLocker locker(&ledgerFullMutex());
            told = ledgerFullSpaces().contains(spell);
            ledgerFullSpaces().insert(spell);
        }
        if (!told)
            QV_LOG_WARNING << "Space" << row.spaceID << "keeps" << kind.maxRowsPerSpace << kind.word
                           << "rows at most: the oldest" << excess
                           << "dropped, and each one added while it stays full drops the next oldest";
        return true;
    });
    if (added)
        *added = done && inserted;
    // A row counts as added only if the transaction succeeded as well.
    return done;
}

// Writes the row whether or not its key exists. It tries a replacement first, then an add, and
// replaces once more if the add meets a duplicate.
bool CDBAPI::ledgerPut(const SLedgerRow &row, qint64 nowMs)
{
    SLedgerRow there;
    if (ledgerGet(row.spaceID, row.kind, row.key, there)) {
        QSqlQuery &put = getPreparedLedgerPut();
        // The replacement carries the stored since time on, so rewriting a row does not make it
        // look younger.
        bindLedgerRow(put, row, there.sinceMs);
        return executeQuery(put);
    }
    bool added = false;
    if (!ledgerAdd(row, nowMs, &added))
        return false;
    if (added)
        return true;
    // Made by another connection meanwhile: replaced as if it had been there.
    QSqlQuery &put = getPreparedLedgerPut();
    bindLedgerRow(put, row, nowMs);
    return executeQuery(put);
}

// False means either that no readable row has this key or that the query failed; in both cases row
// holds defaults.
bool CDBAPI::ledgerGet(unsigned int spaceID, ELedgerKind kind, const QByteArray &key, SLedgerRow &row)
{
    row = SLedgerRow();
    QSqlQuery &query = getPreparedLedgerGet();
    bindLedgerKey(query, spaceID, kind, key);
    if (!executeQuery(query))
        return false;
    // The row is read only if next() found one, and the query is finished on either outcome.
    const bool found = query.next() && readLedgerRow(query, row);
    query.finish();
    return found;
}

bool CDBAPI::ledgerRows(unsigned int spaceID, ELedgerKind kind, QList<SLedgerRow> &rows)
{
    // Cleared before the query runs, so a failure leaves an empty list and no stale rows.
    rows.clear();
    QSqlQuery &query = getPreparedLedgerRows();
    bindLedgerSpaceKind(query, spaceID, kind);
    return executeQuery(query) && takeLedgerRows(query, rows);
}

bool CDBAPI::ledgerRowsWithDetail(
    unsigned int spaceID, ELedgerKind kind, const QByteArray &detail, QList<SLedgerRow> &rows)
{
    rows.clear();
    QSqlQuery &query = getPreparedLedgerRowsWithDetail();
    bindLedgerSpaceKind(query, spaceID, kind);
    // Must match the way bindLedgerRow stores an empty detail: a NULL here would compare equal to
    // nothing in SQL.
    query.bindValue(QStringLiteral(":lDetail"), detail.isEmpty() ? QByteArray("") : detail);
    return executeQuery(query) && takeLedgerRows(query, rows);
}

bool CDBAPI::ledgerDue(
    unsigned int spaceID, ELedgerKind kind, qint64 nowMs, int limit, QList<SLedgerRow> &rows)
{
    rows.clear();
    const CLedgerSchedule schedule(kind);
    QSqlQuery &query = getPreparedLedgerDue();
    query.bindValue(QStringLiteral(":lKind"), ledgerKindNumber(kind));
    bindLedgerSpaces(query, spaceID);
    query.bindValue(QStringLiteral(":lNow"), nowMs);
    // This second time limit comes from the schedule of the kind and is computed from the same
    // nowMs as the first.
    query.bindValue(QStringLiteral(":lLatest"), schedule.latestNextLook(nowMs));
    // A negative limit becomes 0, so -1 does not mean "no limit".
    query.bindValue(QStringLiteral(":lLimit"), qMax(0, limit));
    return executeQuery(query) && takeLedgerRows(query, rows);
}

bool CDBAPI::ledgerEarliest(unsigned int spaceID, ELedgerKind kind, qint64 &nextLookMs)
{
    nextLookMs = 0;
    QSqlQuery &query = getPreparedLedgerEarliest();
    query.bindValue(QStringLiteral(":lKind"), ledgerKindNumber(kind));
    bindLedgerSpaces(query, spaceID);
    if (!executeQuery(query))
        return false;
    // A result row that holds NULL counts as nothing found. Callers must look at the return value,
    // since nextLookMs is 0 in that case too.
    const bool found = query.next() && !query.value(0).isNull();
    if (found)
        nextLookMs = query.value(0).toLongLong();
    query.finish();
    return found;
}

// Looks and next look are final values worked out by the caller; nothing is added up here. The
// number of rows hit is not checked, so true does not prove that the key exists.
bool CDBAPI::ledgerLooked(
    unsigned int spaceID, ELedgerKind kind, const QByteArray &key, unsigned int looks, qint64 nextLookMs)
{
    QSqlQuery &query = getPreparedLedgerLooked();
    bindLedgerKey(query, spaceID, kind, key);
    query.bindValue(QStringLiteral(":lLooks"), looks);
    query.bindValue(QStringLiteral(":lNextLook"), nextLookMs);
    return executeQuery(query);
}

bool CDBAPI::ledgerLookedFor(unsigned int spaceID, ELedgerKind kind, const QByteArray &key,
    unsigned int looks, qint64 nextLookMs, qint64 size)
{
    QSqlQuery &query = getPreparedLedgerLookedFor();
    bindLedgerKey(query, spaceID, kind, key);
    query.bindValue(QStringLiteral(":lLooks"), looks);
    query.bindValue(QStringLiteral(":lNextLook"), nextLookMs);
    // A negative size is bound as NULL, meaning unknown.
    query.bindValue(QStringLiteral(":lSize"), ledgerNullable(size));
    return executeQuery(query);
}

bool CDBAPI::ledgerCountUp(unsigned int spaceID, ELedgerKind kind)
{
    QSqlQuery &query = getPreparedLedgerCountUp();
    bindLedgerSpaceKind(query, spaceID, kind);
    // The ceiling is the largest signed int, 2147483647, which the unsigned counter of a row can
    // always hold.
    query.bindValue(QStringLiteral(":lCeiling"), std::numeric_limits<int>::max());
    return executeQuery(query);
}

bool CDBAPI::ledgerDueAtOnce(unsigned int spaceID, ELedgerKind kind, qint64 nowMs)
{
    QSqlQuery &query = getPreparedLedgerDueAtOnce();
    query.bindValue(QStringLiteral(":lKind"), ledgerKindNumber(kind));
    bindLedgerSpaces(query, spaceID);
    query.bindValue(QStringLiteral(":lNow"), nowMs);
    // The statement names the time twice, and both names need the same value.
    query.bindValue(QStringLiteral(":lNow_1"), nowMs);
    return executeQuery(query);
}

// Removing a key that is not there is no error, as the affected rows are not checked.
bool CDBAPI::ledgerRemove(unsigned int spaceID, ELedgerKind kind, const QByteArray &key)
{
    QSqlQuery &query = getPreparedLedgerRemove();
    bindLedgerKey(query, spaceID, kind, key);
    return executeQuery(query);
}

bool CDBAPI::ledgerCount(unsigned int spaceID, ELedgerKind kind, int &count)
{
    // A failed query leaves 0 here, so only the return value tells it from an empty space.
    count = 0;
    QSqlQuery &query = getPreparedLedgerCount();
    bindLedgerSpaceKind(query, spaceID, kind);
    if (!executeQuery(query) || !query.next())
        return false;
    count = query.value(0).toInt();
    query.finish();
    return true;
}

// Applies the per-space bound of ledgerAdd to the whole kind at once; no space is bound. The
// record of full spaces is left as it is.
bool CDBAPI::ledgerTrim(ELedgerKind kind)
{
    QSqlQuery &query = getPreparedLedgerTrim();
    query.bindValue(QStringLiteral(":lKind"), ledgerKindNumber(kind));
    query.bindValue(QStringLiteral(":lBound"), CLedgerSchedule::kindOf(kind).maxRowsPerSpace);
    if (!executeQuery(query))
        return false;
    const int dropped = query.numRowsAffected();
    // Qt reports -1 when the number of affected rows cannot be determined, so only a positive
    // number is logged.
    if (dropped > 0)
        QV_LOG_WARNING << dropped << CLedgerSchedule::kindOf(kind).word
                       << "rows beyond the bound of their space dropped, the oldest first";
    return true;
}
