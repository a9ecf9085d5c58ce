// Schema upkeep of the database access object: the tests and changes of
// tables, columns, defaults, indexes and engines that the version upgrades
// make, and the device-owner look-up.

#include "CDBAPI.h"

#include "CDBExceptions.h"
#include "CDBQuery.h"
#include "CDBSchema.h"
#include "misc/CRetryCounter.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"

#include <QSqlError>
#include <QVariant>

namespace {

const char *const cAddColumn = "ALTER IGNORE table %1 ADD COLUMN %2 %3";
const char *const cAddColumnAfter = "ALTER IGNORE table %1 ADD COLUMN %2 %3 AFTER %4";
const char *const cDropColumn = "ALTER IGNORE table %1 DROP COLUMN %2";
const char *const cChangeColumn = "ALTER IGNORE TABLE %1 CHANGE column %2 %3 %4";
const char *const cChangeColumnAfter = "ALTER IGNORE TABLE %1 CHANGE column %2 %3 %4 AFTER %5";
const char *const cAlterColumn = "ALTER IGNORE TABLE %1 ALTER COLUMN %2 %3";
const char *const cChangeEngine = "ALTER IGNORE table %1 ENGINE=%2";
const char *const cAlterTable = "ALTER IGNORE TABLE %1 %2";
const char *const cCreateIndex = "CREATE INDEX %1 ON %2 %3";
const char *const cCopyColumn = "UPDATE %1 SET %2 = %3";

const char *const cTableExists
    = "SELECT * FROM INFORMATION_SCHEMA.COLUMNS WHERE table_schema = 'qv2' AND table_name = '";
const char *const cColumnExistsColumn = "' AND column_name = '";
// The catalogue shows a NULL default as the text NULL: that is no default either.
const char *const cDefaultExists
    = "SELECT COLUMN_DEFAULT FROM INFORMATION_SCHEMA.COLUMNS WHERE table_schema = 'qv2' AND table_name = "
      "'%1' AND "
      "column_name = '%2' AND COLUMN_DEFAULT IS NOT NULL AND COLUMN_DEFAULT <> 'NULL'";
const char *const cIndexExists = "SELECT index_name FROM INFORMATION_SCHEMA.STATISTICS WHERE table_name = "
                                 "'%1' AND table_schema = 'qv2' AND "
                                 "index_name = '%2' GROUP BY index_name";
const char *const cEngineType = "show table status from qv2 where Engine=\"%1\"";
const char *const cShowTables = "SHOW TABLES";

const char *const cConvertFirstName = "INSERT INTO tbl_usermeta(UserID, SpaceID, Type, Name, Value)  SELECT "
                                      "u.ID, u.SpaceID, 'QV_USERPROFILE' AS "
                                      "Type, 'Firstname' AS Name, u.FirstName FROM tbl_user u WHERE (NOT "
                                      "u.FirstName IS NULL) AND u.FirstName != ''";
const char *const cConvertLastName = "INSERT INTO tbl_usermeta(UserID, SpaceID, Type, Name, Value)  SELECT "
                                     "u.ID, u.SpaceID, 'QV_USERPROFILE' AS "
                                     "Type, 'Lastname' AS Name, u.LastName FROM tbl_user u WHERE (NOT "
                                     "u.LastName IS NULL) AND u.LastName != ''";
const char *const cConvertEmail
    = "INSERT INTO tbl_usermeta(UserID, SpaceID, Type, Name, Value)  SELECT u.ID, u.SpaceID, "
      "'QV_USERPROFILE' AS "
      "Type, 'Email' AS Name, u.Email FROM tbl_user u WHERE (NOT u.Email IS NULL) AND u.Email != ''";

inline QString L(const char *text)
{
    return QString::fromLatin1(text);
}

// One catalogue query and the verdict `evaluate(query, function)` draws from
// its rows. A failed prepare is logged under the caller's name and answers
// false, unless `requirePrepared` is off: then the run raises its error.
template <typename Evaluate>
bool runCatalogueTest(CDBConnection &connection, const char *function, const QString &statement,
    bool requirePrepared, Evaluate evaluate)
{
    bool result = false;
    CRetryCounter counter(2, 1, false);
    do {
        counter.clearRetry();
        CDBQuery query(connection);
        if (!query.prepare(statement) && requirePrepared) {
            if (QVLogGate::admits(QtCriticalMsg))
                getLogMessageTemplate(__FILE__, function, __LINE__, QtCriticalMsg) << query.lastError();
            return false;
        }
        if (!connection.executeQuery(query))
            return false;
        result = evaluate(query, function);
    } while (counter);
    return result;
}

bool catalogueHasOneRow(CDBConnection &connection, const char *function, const QString &statement)
{
    return runCatalogueTest(
        connection, function, statement, true, [&connection](QSqlQuery &query, const char *) {
            return connection.checkRowCount(query, CDBConnection::eExactlyOneRow);
        });
}

} // namespace

// ---- Shared steps ----------------------------------------------------------------

bool CDBAPI::refuseUnsafeNames(const char *function, std::initializer_list<QString> names) const
{
    for (const QString &name : names) {
        if (!CDBSchema::isSafeIdentifier(name)) {
            QV_LOG_CRITICAL << "refusing name in a statement of" << function << ":" << name;
            return true;
        }
    }
    return false;
}

QByteArray CDBAPI::upkeepErrorMessage() const
{
    return QStringLiteral("[%1]\nQuery: %2")
        .arg(m_Connection.getConnectionName(), m_Connection.getLastQuery())
        .toLocal8Bit();
}

int CDBAPI::rowCountOrThrow(QSqlQuery &query, const char *function)
{
    const int count = m_Connection.getRowCount(query);
    if (count == -1) {
        const QByteArray message = upkeepErrorMessage();
        Exceptions::THROW_EXCEPTION_WITH_CAUSE_FROM_SUB_CDBAPIException(function, __FILE__, __LINE__,
            message.constData(), CDBAPIErrorCodes::ePrimaryRowCount, CDBAPIErrorCodes::eSecondaryRowCount,
            nullptr, CDBAPIErrorCodes::cRowCountText);
    }
    return count;
}

bool CDBAPI::runSchemaStatement(const QString &statement, bool retry)
{
    CRetryCounter counter(2, 1, false);
    bool result = false;
    do {
        // A pass starts without a pending request, so a pass that works ends the loop.
        counter.clearRetry();
        CDBQuery query(m_Connection);
        const bool prepared = query.prepare(statement);
        if (!prepared) {
            QV_LOG_CRITICAL << query.lastError();
            return false;
        }
        result = m_Connection.executeQuery(query);
        if (!result && retry)
            counter.requestRetry();
    } while (counter);
    return result;
}

// ---- Schema changes ---------------------------------------------------------------

bool CDBAPI::alterTableAddColumn(QString table, QString column, QString definition)
{
    if (refuseUnsafeNames(__FUNCTION__, {table, column}))
        return false;
    return runSchemaStatement(L(cAddColumn).arg(table, column, definition), true);
}

bool CDBAPI::alterTableAddColumnAfterColumn(
    QString table, QString column, QString definition, QString afterColumn)
{
    if (refuseUnsafeNames(__FUNCTION__, {table, column, afterColumn}))
        return false;
    const QString statement = L(cAddColumnAfter).arg(table, column, definition, afterColumn);
    QV_LOG_DEBUG << statement;
    return runSchemaStatement(statement, true);
}

bool CDBAPI::alterTableDropColumn(QString table, QString column)
{
    if (refuseUnsafeNames(__FUNCTION__, {table, column}))
        return false;
    return runSchemaStatement(L(cDropColumn).arg(table, column), true);
}

bool CDBAPI::alterTableChangeColumn(QString table, QString column, QString newColumn, QString definition)
{
    if (refuseUnsafeNames(__FUNCTION__, {table, column, newColumn}))
        return false;
    return runSchemaStatement(L(cChangeColumn).arg(table, column, newColumn, definition), true);
}

bool CDBAPI::alterTableChangeColumnAfterColumn(
    QString table, QString column, QString newColumn, QString definition, QString afterColumn)
{
    if (refuseUnsafeNames(__FUNCTION__, {table, column, newColumn, afterColumn}))
        return false;
    return runSchemaStatement(
        L(cChangeColumnAfter).arg(table, column, newColumn, definition, afterColumn), true);
}

bool CDBAPI::alterTableAlterColumn(const QString &table, const QString &column, const QString &action)
{
    if (refuseUnsafeNames(__FUNCTION__, {table, column}))
        return false;
    return runSchemaStatement(L(cAlterColumn).arg(table, column, action), true);
}

bool CDBAPI::alterTableChangeEngine(QString table, QString engine)
{
    if (refuseUnsafeNames(__FUNCTION__, {table, engine}))
        return false;
    return runSchemaStatement(L(cChangeEngine).arg(table, engine), true);
}

bool CDBAPI::alterTable(QString table, QString clauses)
{
    if (refuseUnsafeNames(__FUNCTION__, {table}))
        return false;
    return runSchemaStatement(L(cAlterTable).arg(table, clauses), true);
}

bool CDBAPI::createIndex(QString index, QString table, QString columns)
{
    if (refuseUnsafeNames(__FUNCTION__, {index, table}))
        return false;
    if (!CDBSchema::isSafeIndexColumnList(columns)) {
        QV_LOG_CRITICAL << "refusing index column list:" << columns;
        return false;
    }
    return runSchemaStatement(L(cCreateIndex).arg(index, table, columns), false);
}

bool CDBAPI::copyColumnValues(
    QString table, QString targetColumn, QString sourceExpression, QString condition)
{
    if (refuseUnsafeNames(__FUNCTION__, {table, targetColumn}))
        return false;
    QString statement = L(cCopyColumn).arg(table, targetColumn, sourceExpression);
    if (!condition.isEmpty())
        statement += QStringLiteral(" WHERE ") + condition;
    return runSchemaStatement(statement, false);
}

// ---- Schema tests ------------------------------------------------------------------

bool CDBAPI::tableExists(QString table)
{
    if (refuseUnsafeNames(__FUNCTION__, {table}))
        return false;
    return runCatalogueTest(m_Connection, __FUNCTION__, L(cTableExists) + table + QLatin1Char('\''), true,
        [this](QSqlQuery &query, const char *function) { return rowCountOrThrow(query, function) > 0; });
}

bool CDBAPI::columnExists(QString table, QString column)
{
    if (refuseUnsafeNames(__FUNCTION__, {table, column}))
        return false;
    const QString statement = L(cTableExists) + table + L(cColumnExistsColumn) + column + QLatin1Char('\'');
    return runCatalogueTest(
        m_Connection, __FUNCTION__, statement, true, [this](QSqlQuery &query, const char *function) {
            const int count = rowCountOrThrow(query, function);
            if (count > 1) {
                const QByteArray message = upkeepErrorMessage();
                Exceptions::THROW_EXCEPTION_WITH_CAUSE_FROM_SUB_CDBAPIException(function, __FILE__, __LINE__,
                    message.constData(), CDBAPIErrorCodes::ePrimaryUnexpectedRows,
                    CDBAPIErrorCodes::eSecondaryNoOrMultipleEntries, nullptr,
                    CDBAPIErrorCodes::cMultipleEntriesText);
            }
            return count == 1;
        });
}

bool CDBAPI::defaultExists(QString table, QString column)
{
    if (refuseUnsafeNames(__FUNCTION__, {table, column}))
        return false;
    return catalogueHasOneRow(m_Connection, __FUNCTION__, L(cDefaultExists).arg(table, column));
}

bool CDBAPI::indexExists(QString table, QString index)
{
    if (refuseUnsafeNames(__FUNCTION__, {table, index}))
        return false;
    return catalogueHasOneRow(m_Connection, __FUNCTION__, L(cIndexExists).arg(table, index));
}

bool CDBAPI::engineTypePBXT()
{
    // A statement that did not prepare is left to the run to report.
    return runCatalogueTest(m_Connection, __FUNCTION__, L(cEngineType).arg(CDBSchema::storageEngine()), false,
        [this](QSqlQuery &query, const char *function) { return rowCountOrThrow(query, function) != 0; });
}

// ---- Conversions ------------------------------------------------------------------------

bool CDBAPI::getAlterColumns()
{
    CDBQuery tables(m_Connection);
    tables.prepare(L(cShowTables));
    if (!m_Connection.executeQuery(tables))
        return false;
    bool result = true;
    const QString engine = CDBSchema::storageEngine();
    while (tables.next()) {
        const QString table = tables.value(0).toString();
        if (!table.isEmpty())
            result = alterTableChangeEngine(table, engine);
    }
    return result;
}

bool CDBAPI::convertUserProfileData()
{
    bool ownTransaction = false;
    if (!m_Connection.isInTransaction()) {
        m_Connection.startTransaction();
        ownTransaction = true;
    }
    bool result = false;
    try {
        CDBQuery firstName(m_Connection);
        CDBQuery lastName(m_Connection);
        CDBQuery email(m_Connection);
        firstName.prepare(L(cConvertFirstName));
        lastName.prepare(L(cConvertLastName));
        email.prepare(L(cConvertEmail));
        result = m_Connection.executeQuery(firstName) && m_Connection.executeQuery(lastName)
            && m_Connection.executeQuery(email);
        if (ownTransaction)
            m_Connection.commitTransaction();
    } catch (...) {
        // A transaction of the caller is the caller's to end.
        if (ownTransaction)
            m_Connection.rollbackTransaction();
        throw;
    }
    return result;
}

// ---- Device owner -----------------------------------------------------------------------------

bool CDBAPI::getUserNameByGlobalDeviceID(
    unsigned int spaceID, const QByteArray &globalDeviceID, QString &userName)
{
    QSqlQuery &query = getPreparedGetUserNameByGlobalDeviceIDQuery();
    query.bindValue(QStringLiteral(":dSpaceID"), spaceID, QSql::In);
    query.bindValue(QStringLiteral(":dGlobalID"), globalDeviceID, QSql::In);
    userName.clear();
    if (!m_Connection.executeQuery(query))
        return false;
    if (!m_Connection.checkRowCount(query, CDBConnection::eExactlyOneRow)) {
        const QByteArray message = upkeepErrorMessage();
        Exceptions::THROW_EXCEPTION_WITH_CAUSE_FROM_SUB_CDBAPIException(__FUNCTION__, __FILE__, __LINE__,
            message.constData(), CDBAPIErrorCodes::ePrimaryUnexpectedRows,
            CDBAPIErrorCodes::eSecondaryNoOrMultipleEntriesMember, nullptr,
            CDBAPIErrorCodes::cNoOrMultipleEntriesText);
    }
    userName = query.value(0).toString();
    return true;
}
