// The message packages this device wrote to a space's log, rows of the ledger (tbl_ledger, kind
// eOwnLogEntry): a depot may lose what it answered as stored, so each is kept and looked at again
// where it lies for weeks after the write, and written again when it is gone.
#include "CDBAPI.h"

#include <QSqlQuery>

namespace {

// Values of the upload queue rows, as the message builder writes them.
const unsigned int cOwnUploadType = 0;
const unsigned int cOwnUploadWaiting = 42;
const unsigned int cOwnUploadStored = 777;

unsigned int ownKind()
{
    return static_cast<unsigned int>(ELedgerKind::eOwnLogEntry);
}

void bindOwnKey(QSqlQuery &query, unsigned int spaceID, const QByteArray &globalID)
{
    query.bindValue(QStringLiteral(":lSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":lKind"), ownKind());
    query.bindValue(QStringLiteral(":lItemKey"), globalID.isEmpty() ? QByteArray("") : globalID);
}

// Positions are stored in the log position rows with "_" where the log writes ":".
QByteArray ownReadPosition(QByteArray position)
{
    return position.replace('_', ':');
}

} // namespace

bool CDBAPI::keepOwnLogEntry(unsigned int spaceID, const QByteArray &globalID, const QByteArray &writtenAt,
    qint64 size, qint64 nowMs, qint64 nextLookMs)
{
    QSqlQuery &query = getPreparedOwnEntryKeep();
    bindOwnKey(query, spaceID, globalID);
    query.bindValue(QStringLiteral(":lNextLook"), nextLookMs);
    query.bindValue(QStringLiteral(":lSince"), nowMs);
    query.bindValue(QStringLiteral(":lSize"), size >= 0 ? QVariant(size) : QVariant(QVariant::LongLong));
    // An empty array binds NULL: "not known" is the empty text.
    query.bindValue(QStringLiteral(":lPlace"), writtenAt.isEmpty() ? QByteArray("") : writtenAt);
    // By key, with the same values however often it runs: no commit mark of its own.
    return executeIdempotent(query);
}

bool CDBAPI::markPackageStored(qulonglong transferID, unsigned int spaceID, const SOwnLogKeep *keep)
{
    if (!keep)
        return updateTransferOutState(cOwnUploadStored, transferID);
    // The end of an upload is one durable step: one commit (one flush of the server's log) for the
    // row's state and the row that has the package looked at again.
    return inTransactionAllOrNothing([&] {
        if (!updateTransferOutState(cOwnUploadStored, transferID)
            || !keepOwnLogEntry(
                spaceID, keep->globalID, keep->writtenAt, keep->size, keep->sinceMs, keep->nextLookMs))
            return false;
        // The look-again row with this write's time is made only by this transaction: it tells the
        // commit, which then needs no mark of its own.
        m_Connection.markByOwnRow("tbl_ledger",
            QStringLiteral("SpaceID = ? AND Kind = ? AND ItemKey = ? AND Since = ?"),
            {spaceID, ownKind(), keep->globalID.isEmpty() ? QByteArray("") : keep->globalID, keep->sinceMs},
            true);
        return true;
    });
}

bool CDBAPI::getOwnLogEntries(unsigned int spaceID, QList<SOwnLogEntry> &entries)
{
    QSqlQuery &query = getPreparedOwnEntryRows();
    query.bindValue(QStringLiteral(":lSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":lKind"), ownKind());
    if (!executeQuery(query))
        return false;
    while (query.next()) {
        SOwnLogEntry entry;
        entry.globalID = query.value(0).toByteArray();
        entry.writtenAt = query.value(1).toByteArray();
        // Where this device's reader recorded it, else where a search of the log found it.
        entry.readAt = ownReadPosition(query.value(2).toByteArray());
        if (entry.readAt.isEmpty())
            entry.readAt = query.value(8).toByteArray();
        entry.looks = query.value(3).toUInt();
        entry.nextLookMs = query.value(4).toLongLong();
        entry.sinceMs = query.value(5).toLongLong();
        entry.resends = query.value(6).toUInt();
        entry.size = query.value(7).isNull() ? -1 : query.value(7).toLongLong();
        entry.queued = query.value(9).toInt() != 0;
        entries.append(entry);
    }
    query.finish();
    return true;
}

bool CDBAPI::ownLogEntryResends(unsigned int spaceID, const QByteArray &globalID, unsigned int &resends)
{
    resends = 0;
    SLedgerRow row;
    if (!ledgerGet(spaceID, ELedgerKind::eOwnLogEntry, globalID, row))
        return false;
    resends = row.counter;
    return true;
}

bool CDBAPI::noteOwnLogEntryLooked(
    unsigned int spaceID, const QByteArray &globalID, unsigned int looks, qint64 nextLookMs)
{
    QSqlQuery &query = getPreparedOwnEntryLooked();
    bindOwnKey(query, spaceID, globalID);
    query.bindValue(QStringLiteral(":lLooks"), looks);
    query.bindValue(QStringLiteral(":lNextLook"), nextLookMs);
    // By key, with the same values however often it runs: no commit mark of its own (a look a
    // minute after every write must cost one statement).
    return executeIdempotent(query);
}

bool CDBAPI::noteOwnLogEntryFound(
    unsigned int spaceID, const QByteArray &globalID, const QByteArray &position)
{
    QSqlQuery &query = getPreparedOwnEntryFound();
    bindOwnKey(query, spaceID, globalID);
    query.bindValue(QStringLiteral(":lDetail"), position.isEmpty() ? QByteArray("") : position);
    return executeQuery(query);
}

bool CDBAPI::deleteOwnLogEntry(unsigned int spaceID, const QByteArray &globalID)
{
    return ledgerRemove(spaceID, ELedgerKind::eOwnLogEntry, globalID);
}

bool CDBAPI::resendOwnLogEntry(unsigned int spaceID, const QByteArray &globalID, const QByteArray &logID,
    unsigned int &transferOutID, bool &alreadyQueued)
{
    transferOutID = 0;
    alreadyQueued = false;
    const QString file = QString::fromLatin1(globalID);
    const bool done = inTransactionAllOrNothing([&] {
        transferOutID = 0;
        alreadyQueued = false;
        QSqlQuery queued(m_Connection.getConnection());
        queued.prepare(QStringLiteral(
            "SELECT ID FROM tbl_transferout WHERE SpaceID = :oSpaceID AND File = :oFile LIMIT 1"));
        queued.bindValue(QStringLiteral(":oSpaceID"), spaceID);
        queued.bindValue(QStringLiteral(":oFile"), file);
        if (!executeQuery(queued))
            return false;
        if (queued.next()) {
            alreadyQueued = true;
            return true;
        }
        if (!insertTransferOut(
                QString(), spaceID, cOwnUploadType, cOwnUploadWaiting, file, 0, false, 0, transferOutID))
            return false;
        QSqlQuery &count = getPreparedOwnEntryResent();
        bindOwnKey(count, spaceID, globalID);
        if (!executeQuery(count) || count.numRowsAffected() != 1)
            return false;
        QSqlQuery read(m_Connection.getConnection());
        read.prepare(
            QStringLiteral("DELETE FROM tbl_logposition WHERE SpaceID = :oSpaceID AND GlobalID = :oLogID"));
        read.bindValue(QStringLiteral(":oSpaceID"), spaceID);
        read.bindValue(QStringLiteral(":oLogID"), logID);
        return executeQuery(read);
    });
    if (!done)
        transferOutID = 0;
    return done;
}
