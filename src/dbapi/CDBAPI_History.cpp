// The history's rows: an entry stored (on the history's own connection or inside
// another writer's transaction), the duplicate tests, and entries kept when their
// file or version is deleted for good.
#include "CDBAPI.h"

#include "dbapi/CHistoryItem.h"
#include "threading/LogMessageTemplate.h"

namespace {
// Placeholder for the space in the lookups and resets further down; the text must match the one in
// their prepared statements, or the bind reaches nothing.
const QString cSpaceID = QStringLiteral(":hSpaceID");
} // namespace

// Stores the entry and its meta rows in one transaction and leaves the row's id in the item. True
// means stored, or with unlessStored already there. False comes only from a call that began its
// own transaction; within another writer's transaction the exception goes on to that writer, who
// must know that its work failed.
bool CDBAPI::historyItemToDatabase(CHistoryItem &item, bool unlessStored)
{
    // Asked before inTransaction runs, because what counts is whether a transaction was already
    // open when the call came in.
    const bool owner = !m_Connection.isInTransaction();
    auto insertOne = [this](QSqlQuery &query, const char *message) {
        m_Connection.executeQuery(query);
        if (m_Connection.getRowsAffected(query) != 1)
            throwRefusal(message, "Unexpected rows affected.");
    };
    try {
        // Entry and meta rows succeed or fail together: an exception from any insert leaves the
        // lambda, so an entry is not kept with half of its meta rows.
        return inTransaction([&] {
            // The row's fields are read directly: this layer must not depend on the models' code.
            const unsigned int spaceID = item.m_SpaceID;
            const QDateTime &created = item.m_CreationTime;
            // Milliseconds since the epoch; one second after it gives 1000, an invalid time gives
            // 0. A double holds whole milliseconds exactly up to 2^53, so the equality test on
            // CreationTime below can match.
            const double createdMs = double(created.isValid() ? created.toMSecsSinceEpoch() : 0);
            // Id 0 means no file and is bound as a typed null, so the column gets NULL and not a 0
            // that names no row.
            const QVariant fileID = item.m_FileID ? QVariant(item.m_FileID) : QVariant(QVariant::UInt);
            const QVariant versionID
                = item.m_VersionID ? QVariant(item.m_VersionID) : QVariant(QVariant::UInt);
            // Looks for the same activity first. The <=> operator treats two NULLs as equal; with
            // a plain = an entry without file or version would not be found again. Creator, flags
            // and text take no part in the comparison.
            if (unlessStored) {
                QSqlQuery stored(m_Connection.getConnection());
                if (!stored.prepare(QStringLiteral(
                        "SELECT ID FROM tbl_history WHERE SpaceID = :hSpaceID AND CreationTime = "
                        ":hCreationTime "
                        "AND Type = :hType AND FileID <=> :hFileID AND VersionID <=> :hVersionID")))
                    m_Connection.checkLastError(stored);
                stored.bindValue(QStringLiteral(":hSpaceID"), spaceID);
                stored.bindValue(QStringLiteral(":hCreationTime"), createdMs);
                stored.bindValue(QStringLiteral(":hType"), item.m_HistoryType);
                stored.bindValue(QStringLiteral(":hFileID"), fileID);
                stored.bindValue(QStringLiteral(":hVersionID"), versionID);
                m_Connection.executeQuery(stored);
                if (stored.next()) {
                    // The item takes over the id of the row already there, and neither that row
                    // nor its meta rows are written again.
                    item.m_HistoryID = stored.value(0).toUInt();
                    return true;
                }
            }
            QSqlQuery &history = getPreparedInsertHistory();
            // The prepared statement is reused, and Qt keeps bound values between runs, so every
            // placeholder is bound again, the null ones included.
            history.bindValue(QStringLiteral(":hSpaceID"), spaceID);
            history.bindValue(QStringLiteral(":hCreatorID"), item.m_CreatorID);
            history.bindValue(QStringLiteral(":hCreationTime"), createdMs);
            history.bindValue(QStringLiteral(":hFlags"), quint32(item.m_Flags));
            history.bindValue(QStringLiteral(":hType"), item.m_HistoryType);
            history.bindValue(QStringLiteral(":hFileID"), fileID);
            history.bindValue(QStringLiteral(":hVersionID"), versionID);
            insertOne(history, "ErrorInsertingHistory");
            // Needed before any meta row is written, since those rows refer to the entry by this
            // id.
            item.m_HistoryID = history.lastInsertId().toUInt();

            // Without a text the item's meta items are left out as well: two meta items and no
            // text write one row in all, while two meta items with a text write four.
            const QString text = item.m_Text;
            if (text.isEmpty())
                return true;
            const unsigned int historyID = item.m_HistoryID;
            // One prepared statement serves all meta rows of the entry; each run binds all four
            // values and must affect exactly one row.
            QSqlQuery &meta = getPreparedInsertHistoryMeta();
            auto insertMeta = [&](const QString &name, const QString &value) {
                meta.bindValue(QStringLiteral(":hmName"), name);
                meta.bindValue(QStringLiteral(":hmValue"), value);
                meta.bindValue(QStringLiteral(":hmHistoryID"), historyID);
                meta.bindValue(QStringLiteral(":hmSpaceID"), spaceID);
                insertOne(meta, "ErrorInsertingHistoryMeta");
            };
            insertMeta(QStringLiteral("MsgTxt"), text);
            for (const CHistoryMetaItem &m : item.getMetaItems())
                insertMeta(m.getName(), m.getValue());
            return true;
        });
    } catch (CException *e) {
        // Work known not done (a lock conflict, a connection lost before the commit) is done again
        // by the caller; a commit whose answer was lost was looked up before it came here.
        // A commit whose outcome is not known is neither a duplicate nor a failure: its caller
        // settles it once the server answers again.
        if (!owner || CDBConnection::isRetryableError(e) || CDBConnection::isOutcomeUnknown(e))
            throw;
        // Reached only when this call owned the transaction and the outcome is known. A duplicate
        // is expected and logged for debugging only; other errors are logged at the level their
        // exception asks for.
        if (dynamic_cast<const Exceptions::CDBDuplicateEntryFound *>(e)) {
            // The same activity recorded twice.
            QV_LOG_DEBUG << "UNIQUE on tbl_history";
            QV_LOG_DEBUG << "CreationTime: " << item.m_CreationTime;
            QV_LOG_DEBUG << "Type: " << item.m_HistoryType;
            QV_LOG_DEBUG << "FileID: " << item.m_FileID;
            QV_LOG_DEBUG << "VersionID: " << item.m_VersionID;
            QV_LOG_DEBUG << e->what();
        } else {
            QV_LOG(CException::logLevelOf(e)) << "history entry not stored:" << e->what();
        }
        // Exceptions are thrown as pointers, so the handler that ends one must free it, after the
        // last use of what(). The rethrow above leaves that duty to the next handler.
        delete e;
        // The row id of a rolled-back insert names nothing.
        item.m_HistoryID = 0;
        // Duplicate and refused entry both answer false; only the log tells them apart.
        return false;
    }
}

// Tells whether an entry of this type in the space has a meta row with this name and value.
// Several matches count as one, and a query that did not run also answers false.
bool CDBAPI::historyMetaExists(
    unsigned int spaceID, unsigned int type, const QString &name, const QString &value)
{
    QSqlQuery &q = getPreparedHistoryMetaExistsQuery();
    q.bindValue(cSpaceID, spaceID);
    q.bindValue(QStringLiteral(":hType"), type);
    q.bindValue(QStringLiteral(":hmName"), name);
    q.bindValue(QStringLiteral(":hmValue"), value);
    return executeQuery(q) && m_Connection.checkRowCount(q, CDBConnection::eAtLeastOneRow);
}

// Like historyMetaExists, but takes two name and value pairs, which suits messages that one pair
// alone does not tell apart.
bool CDBAPI::fsErrorMsgTextExistsInHistory(unsigned int spaceID, unsigned int type, const QString &name,
    const QString &value, const QString &name1, const QString &value1)
{
    QSqlQuery &q = getPreparedFsErrorMsgExistsInHistoryQuery();
    q.bindValue(cSpaceID, spaceID);
    // The statement takes the space under two placeholders; both must get the same value.
    q.bindValue(QStringLiteral(":hmSpaceID_1"), spaceID);
    q.bindValue(QStringLiteral(":hType"), type);
    q.bindValue(QStringLiteral(":hmName"), name);
    q.bindValue(QStringLiteral(":hmValue"), value);
    q.bindValue(QStringLiteral(":hmName_1"), name1);
    q.bindValue(QStringLiteral(":hmValue_1"), value1);
    return executeQuery(q) && m_Connection.checkRowCount(q, CDBConnection::eAtLeastOneRow);
}

// True needs a statement that ran and at least one affected row, so a file for which no row is
// touched does not count as success.
bool CDBAPI::resetHistoryEntriesByFileID(unsigned int spaceID, unsigned int fileID)
{
    QSqlQuery &q = getPreparedResetHistoryEntriesByFileIDQuery();
    q.bindValue(cSpaceID, spaceID);
    q.bindValue(QStringLiteral(":hFileID"), fileID);
    return executeQuery(q) && m_Connection.checkRowsAffected(q, CDBConnection::eAtLeastOneRow);
}

// The narrower form of resetHistoryEntriesByFileID: file and version are both bound, and the same
// rule of at least one affected row applies.
bool CDBAPI::resetHistoryEntriesByVersionID(unsigned int spaceID, unsigned int fileID, unsigned int versionID)
{
    QSqlQuery &q = getPreparedResetHistoryEntriesByVersionIDQuery();
    q.bindValue(cSpaceID, spaceID);
    q.bindValue(QStringLiteral(":hFileID"), fileID);
    q.bindValue(QStringLiteral(":hVersionID"), versionID);
    return executeQuery(q) && m_Connection.checkRowsAffected(q, CDBConnection::eAtLeastOneRow);
}
