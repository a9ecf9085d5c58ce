// Table repair and whole-column updates of the database access object.

#include "CDBAPI.h"

#include "CDBExceptions.h"
#include "CDBQuery.h"
#include "CDBSchema.h"
#include "misc/CRetryCounter.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"

#include <QSqlError>
#include <QVariant>

#include <cxxabi.h>
#include <exception>

namespace {

// Runs REPAIR TABLE on one table or on every table of the schema, and sets a whole column by
// UPDATE. Both repair entries go through runRepair, which passes the name check, executes the
// statement and lets repairSucceeded judge the rows the server returns. The updates share
// runUpdate, which turns a failed prepare or a thrown CException pointer into a log line and
// false.
const char *const cListTables = "SELECT table_name FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA = 'qv2'";
const char *const cRepairTable = "REPAIR TABLE ";
const char *const cUpdateTable = "Update %1 SET %2 = %3";
const char *const cUpdateTableWithCondition = "Update %1 SET %2 = %3 WHERE %4";

// A table name as a quoted identifier: it can only ever name a table.
QString quotedIdentifier(QString name)
{
    // Doubling keeps an inner backtick part of the name: a`b becomes `a``b`.
    name.replace(QLatin1Char('`'), QStringLiteral("``"));
    return QLatin1Char('`') + name + QLatin1Char('`');
}

// A whole-column update: a failed prepare or run is logged under the
// caller's name and answers false.
bool runUpdate(CDBConnection &connection, const char *function, const QString &statement)
{
    CDBQuery query(connection);
    if (!query.prepare(statement)) {
        if (QVLogGate::admits(QtCriticalMsg))
            getLogMessageTemplate(__FILE__, function, __LINE__, QtCriticalMsg) << query.lastError();
        return false;
    }
    try {
        return connection.executeQuery(query);
    } catch (CException *e) {
        const QtMsgType level = CException::logLevelOf(e);
        if (QVLogGate::admits(level))
            getLogMessageTemplate(__FILE__, function, __LINE__, level) << e->what();
        // The exception arrives as a pointer, so this handler owns it and must delete it after its
        // last use in the log.
        delete e;
    }
    return false;
}

} // namespace

bool CDBAPI::repairSucceeded(QSqlQuery &query)
{
    // The server answers a repair with status rows (Table, Op, Msg_type,
    // Msg_text); a repair it could not do is reported there, not as an error.
    bool ok = true;
    // Reads to the end even after a failure, so each bad row is logged. Rows of other types, such
    // as a note that the engine does not support repair, leave the result unchanged.
    while (query.next()) {
        const QString type = query.value(2).toString();
        const QString text = query.value(3).toString();
        if (type.compare(QLatin1String("error"), Qt::CaseInsensitive) == 0) {
            QV_LOG_WARNING << "repair of" << query.value(0).toString() << "failed:" << text;
            ok = false;
        } else if (type.compare(QLatin1String("status"), Qt::CaseInsensitive) == 0
            && text.compare(QLatin1String("OK"), Qt::CaseInsensitive) != 0) {
            QV_LOG_WARNING << "repair of" << query.value(0).toString() << "ended with:" << text;
            ok = false;
        }
    }
    return ok;
}

bool CDBAPI::runRepair(const QString &table)
{
    if (refuseUnsafeNames("repairTable", {table}))
        return false;
    CDBQuery query(m_Connection);
    query.prepare(QLatin1String(cRepairTable) + quotedIdentifier(table));
    const bool executed = m_Connection.executeQuery(query);
    // The status rows are read only after a successful execution.
    return executed && repairSucceeded(query);
}

bool CDBAPI::repairTables()
{
    CDBQuery tables(m_Connection);
    if (!tables.prepare(QString::fromLatin1(cListTables))) {
        QV_LOG_CRITICAL << tables.lastError();
        return false;
    }
    bool executed = false;
    CRetryCounter counter(2, 1, false);
    do {
        counter.clearRetry();
        executed = m_Connection.executeQuery(tables);
    } while (counter);
    if (!executed)
        return false;

    const int count = rowCountOrThrow(tables, __FUNCTION__);
    // Must come before the loop below, which reads a row before it first calls next().
    if (count == 0)
        return false;

    // The cursor stands on the first row; every table is tried.
    bool result = true;
    do {
        const QString table = tables.value(0).toString();
        // runRepair stands left of && so that an earlier failure cannot skip it: results true,
        // false, true still mean three repairs and the answer false.
        result = runRepair(table) && result;
    } while (tables.next());
    return result;
}

bool CDBAPI::repairTable(QString table)
{
    try {
        return runRepair(table);
    } catch (CException *e) {
        QV_LOG(CException::logLevelOf(e)) << e->what();
        delete e;
    } catch (CException &e) {
        QV_LOG(CException::logLevelOf(&e)) << e.what();
    } catch (abi::__forced_unwind &) {
        // Thread cancellation unwinds the stack with this exception; if the catch-all below
        // swallowed it, the runtime would abort the process.
        throw;
    } catch (...) {
        QV_LOG_CRITICAL << "Failed to "
                        << "repairTable" << table << "Unkown exception.";
    }
    return false;
}

bool CDBAPI::updateTable(QString table, QString column, QString value)
{
    if (refuseUnsafeNames(__FUNCTION__, {table, column}))
        return false;
    // The value enters the statement as SQL text, so a string literal must bring its own quotes:
    // t, c and 0 give "Update t SET c = 0".
    return runUpdate(m_Connection, __FUNCTION__, QString::fromLatin1(cUpdateTable).arg(table, column, value));
}

bool CDBAPI::updateTableWithCondition(QString table, QString column, QString value, QString condition)
{
    if (refuseUnsafeNames(__FUNCTION__, {table, column}))
        return false;
    // The condition must not be empty, since the template already ends in WHERE. All four
    // arguments are substituted in one pass, so a %4 inside the value stays as it is.
    return runUpdate(m_Connection, __FUNCTION__,
        QString::fromLatin1(cUpdateTableWithCondition).arg(table, column, value, condition));
}
