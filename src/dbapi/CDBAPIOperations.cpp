// The shared steps of every CDBAPI operation: row rules, the transaction an
// operation owns, list-valued statements.
#include "CDBAPI.h"

#include <QSqlQuery>

namespace {
// Where the operations' exceptions say they come from.
const char *const cOperationFile = "src/dbapi/CDBAPI";
// MySQL's error number for a transaction picked as a deadlock's victim; InnoDB has then rolled
// back that whole transaction, not just its last statement.
const int cMySqlDeadlock = 1213;
} // namespace

void CDBAPI::throwRowRule(const char *function, int kind, int code, const char *subText) const
{
    // The statement text, never its bound values: those may be secrets.
    const QByteArray message = QStringLiteral("[%1]\nQuery: %2")
                                   .arg(m_Connection.getConnectionName(), m_Connection.getLastQuery())
                                   .toUtf8();
    Exceptions::THROW_EXCEPTION_WITH_CAUSE_FROM_SUB_CDBAPIException(
        function, cOperationFile, 0, message.constData(), kind, code, nullptr, subText);
}

void CDBAPI::throwRefusal(const char *function, const char *subText) const
{
    // With -1 for both kind and code the refusal matches no row rule's codes. The message still
    // quotes the connection's last statement, which need not be what was refused.
    throwRowRule(function, -1, -1, subText);
}

// The primary code is fixed here, so callers tell their cases apart by `code` and `subText`.
void CDBAPI::requireRowsAffected(
    const QSqlQuery &query, ERowRule rule, const char *function, int code, const char *subText) const
{
    if (!m_Connection.checkRowsAffected(query, rule))
        throwRowRule(function, CDBAPIErrorCodes::ePrimaryUnexpectedRows, code, subText);
}

void CDBAPI::requireRowCount(
    QSqlQuery &query, ERowRule rule, const char *function, int code, const char *subText) const
{
    if (!m_Connection.checkRowCount(query, rule))
        throwRowRule(function, CDBAPIErrorCodes::ePrimaryUnexpectedRows, code, subText);
}

bool CDBAPI::readAtMostOne(QSqlQuery &query, const char *function) const
{
    const int rows = m_Connection.getRowCount(query);
    // Tested first: a negative count would otherwise end in `rows == 1` as false and pass for "no
    // entry".
    if (rows < 0)
        throwRowRule(function, CDBAPIErrorCodes::ePrimaryRowCount, CDBAPIErrorCodes::eSecondaryRowCount,
            CDBAPIErrorCodes::cRowCountText);
    if (rows > 1)
        throwRowRule(function, CDBAPIErrorCodes::ePrimaryUnexpectedRows,
            CDBAPIErrorCodes::eSecondaryNoOrMultipleEntries, CDBAPIErrorCodes::cMultipleEntriesText);
    return rows == 1;
}

// No row and several rows throw the same pair of codes; only the text differs.
void CDBAPI::readExactlyOne(QSqlQuery &query, const char *function) const
{
    if (!readAtMostOne(query, function))
        throwRowRule(function, CDBAPIErrorCodes::ePrimaryUnexpectedRows,
            CDBAPIErrorCodes::eSecondaryNoOrMultipleEntries, CDBAPIErrorCodes::cNoEntryText);
}

// `pending` stays the caller's when the rollback succeeds. When the rollback throws, `pending` is
// deleted here and the rollback's exception goes on in its place, so the caller must not touch it
// again.
void CDBAPI::rollbackOwnedTransaction(CException *pending)
{
    try {
        m_Connection.rollbackTransaction();
    } catch (CException *) {
        delete pending;
        throw;
    }
}

bool CDBAPI::executeExpanded(CDBPreparedStatement &statement, const QVariantMap &bindings, QSqlQuery &query)
{
    for (auto it = bindings.constBegin(); it != bindings.constEnd(); ++it) {
        // A refused list leaves the older value in place: never run with it.
        if (!statement.bindValue(it.key(), it.value()))
            return false;
    }
    // Replaced only once every value was taken, so a false from the loop leaves the caller's query
    // as it was. Nothing is bound to the new query: the values come in through the statement's
    // text, which is therefore fetched after the loop.
    query = QSqlQuery(m_Connection.getConnection());
    const QString text = statement.getPrepared();
    if (!query.prepare(text))
        m_Connection.checkLastError(query);
    return m_Connection.executeQuery(query);
}

// Null gives false, as both casts then fail.
bool CDBAPI::isConcurrentDuplicate(const CException *e)
{
    if (dynamic_cast<const Exceptions::CDBDuplicateEntryFound *>(e))
        return true;
    return dynamic_cast<const Exceptions::CDataBaseTransactionError *>(e)
        && e->getSecondaryErrorCode() == cMySqlDeadlock;
}

unsigned int CDBAPI::uintValue(const QSqlQuery &query, int column)
{
    // NULL or text that is no number reads as 0, the same as a stored 0.
    return query.value(column).toUInt();
}
