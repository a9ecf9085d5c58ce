// Schema upkeep of the database access object: the tables and the secondary
// indexes of the per-file, per-version, per-event and per-message look-ups that
// databases made by earlier schemas lack.

#include "CDBAPI.h"

#include "CDBQuery.h"
#include "CDBSchema.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"

#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QSqlError>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>

namespace {

// The index names of every table of the connection's database.
const char *const cIndexNames
    = "SELECT DISTINCT TABLE_NAME, INDEX_NAME FROM INFORMATION_SCHEMA.STATISTICS WHERE "
      "TABLE_SCHEMA = DATABASE()";
const char *const cTableNames
    = "SELECT TABLE_NAME FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA = DATABASE()";
// All missing indexes of a table in one change: the table is rebuilt once.
const char *const cAddIndexes = "ALTER TABLE %1 %2";
// The own changes an older database counted in NameConfirmed, one row per pass for every entry
// that holds fewer rows than its counter says; run until a pass adds nothing.
const char *const cOwnChangeTable = "tbl_ownchange";
const char *const cCarryOverNameConfirmed
    = "INSERT INTO tbl_ownchange (SpaceID, FileID, EventTime) SELECT f.SpaceID, f.ID, NULL FROM tbl_file f "
      "WHERE f.SpaceID IS NOT NULL AND f.NameConfirmed > (SELECT COUNT(*) FROM tbl_ownchange o WHERE "
      "o.SpaceID = f.SpaceID AND o.FileID = f.ID)";
// A counter beyond this is no count of changes in flight: the rest is not carried over.
const int cCarryOverPasses = 1000;
const char *const cDropOwnChangeTable = "DROP TABLE IF EXISTS tbl_ownchange";
// The columns of every table of the connection's database.
const char *const cColumnNames = "SELECT TABLE_NAME, COLUMN_NAME FROM INFORMATION_SCHEMA.COLUMNS WHERE "
                                 "TABLE_SCHEMA = DATABASE()";
const char *const cAddAddedColumn = "ALTER TABLE %1 ADD COLUMN %2 %3";

// The tables of older databases whose rows the ledger took over (CLedgerSchedule's kinds):
// their rows are carried over, kept as they were (a passed entry's position as the log writes
// it), each since the carry-over; then the table goes. A row already carried over is kept (the
// ledger's unique key), so a carry-over cut off by a stop is done again whole at the next start.
// The rows beyond the kind's bound of a space then go, the oldest first.
struct SLedgerCarryOver
{
    const char *table;
    ELedgerKind kind;
    // Whether the statement names the copy columns (%2), which came later than the table.
    bool copy;
    const char *statement;
};
const SLedgerCarryOver cLedgerCarryOvers[] = {
    {"tbl_givenupblob", ELedgerKind::eGivenUpBlob, true,
        "INSERT IGNORE INTO tbl_ledger (SpaceID, Kind, ItemKey, Looks, NextLook, Since, Cause, Name, Size, "
        "CopyTag, CopySize, CopyModified) SELECT g.SpaceID, 1, g.GlobalID, g.Looks, g.NextLook, %1, g.Cause, "
        "g.FileName, g.Size, %2 FROM tbl_givenupblob g ORDER BY g.SpaceID, g.GlobalID"},
    {"tbl_passedlogentry", ELedgerKind::ePassedLogEntry, false,
        "INSERT IGNORE INTO tbl_ledger (SpaceID, Kind, ItemKey, Looks, NextLook, Since, Size) SELECT "
        "p.SpaceID, 2, REPLACE(p.LogPosition, '_', ':'), p.Looks, 0, %1, p.MsgSize FROM tbl_passedlogentry p "
        "ORDER BY p.ID"},
    // A package this device wrote: looked at again at once, where its writer stored it; how often it
    // was written again stays. Where the reader read it the log positions tell.
    {"tbl_ownlogentry", ELedgerKind::eOwnLogEntry, false,
        "INSERT IGNORE INTO tbl_ledger (SpaceID, Kind, ItemKey, Looks, NextLook, Since, Place, Counter) "
        "SELECT o.SpaceID, 3, o.GlobalID, 0, 0, %1, o.WrittenAt, o.Resends FROM tbl_ownlogentry o ORDER BY "
        "o.ID"}};
// The copy columns came later: a table without them carried no copy.
const char *const cCarriedCopy = "g.CopyTag, g.CopySize, g.CopyModified";
const char *const cNoCarriedCopy = "NULL, NULL, NULL";
const char *const cDropCarriedTable = "DROP TABLE IF EXISTS %1";

} // namespace

namespace {

// The rows of a name query, each one name (its columns joined by a dot); false when it could not run.
bool readNameSet(CDBConnection &connection, const char *statement, QSet<QString> &names)
{
    CDBQuery query(connection);
    if (!query.prepare(QString::fromLatin1(statement))) {
        QV_LOG_CRITICAL << query.lastError();
        return false;
    }
    if (!connection.executeQuery(query))
        return false;
    const int columns = query.record().count();
    while (query.next()) {
        QString name = query.value(0).toString();
        for (int column = 1; column < columns; ++column)
            name += QLatin1Char('.') + query.value(column).toString();
        names.insert(name);
    }
    return true;
}

// Runs one upkeep step: a failure thrown is logged at the level of its cause (a server gone
// meanwhile is no fault), and `level` is left at that level for the step's own failure line.
template <typename TStep> bool runUpkeepStep(TStep step, QtMsgType &level)
{
    level = QtCriticalMsg;
    try {
        return step();
    } catch (CException *e) {
        level = CException::logLevelOf(e);
        QV_LOG(level) << e->what();
        delete e;
        return false;
    }
}

QSet<QString> tablesOf(CDBConnection &connection)
{
    QSet<QString> tables;
    if (!readNameSet(connection, cTableNames, tables))
        tables.clear();
    return tables;
}

} // namespace

bool CDBAPI::addMissingTables()
{
    const QSet<QString> tables = tablesOf(m_Connection);
    if (tables.isEmpty())
        return false;
    bool result = true;
    for (const QString &table : CDBSchema::tableNames()) {
        if (tables.contains(table))
            continue;
        if (refuseUnsafeNames(__FUNCTION__, {table}))
            return false;
        QV_LOG_WARNING << "adding table" << table;
        QtMsgType level = QtCriticalMsg;
        bool added = runUpkeepStep(
            [&] {
                return runSchemaStatement(CDBSchema::createTableStatement(table, QString(), true), false);
            },
            level);
        if (added && table == QLatin1String(cOwnChangeTable) && !carryOverNameConfirmed()) {
            runSchemaStatement(QString::fromLatin1(cDropOwnChangeTable), false);
            added = false;
        }
        if (!added) {
            QV_LOG(level) << "table" << table << "could not be added";
            result = false;
        }
    }
    return addMissingColumns() && carryOverIntoLedger() && result;
}

bool CDBAPI::carryOverIntoLedger()
{
    const QSet<QString> tables = tablesOf(m_Connection);
    if (!tables.contains(QStringLiteral("tbl_ledger")))
        return false;
    QSet<QString> columns;
    bool result = true;
    const QString since = QString::number(QDateTime::currentMSecsSinceEpoch());
    for (const SLedgerCarryOver &carry : cLedgerCarryOvers) {
        const QString table = QString::fromLatin1(carry.table);
        if (!tables.contains(table))
            continue;
        if (columns.isEmpty() && !readNameSet(m_Connection, cColumnNames, columns))
            return false;
        QString statement = QString::fromLatin1(carry.statement).arg(since);
        if (carry.copy) {
            const bool copy = columns.contains(table + QStringLiteral(".CopyTag"))
                && columns.contains(table + QStringLiteral(".CopySize"))
                && columns.contains(table + QStringLiteral(".CopyModified"));
            statement = statement.arg(QString::fromLatin1(copy ? cCarriedCopy : cNoCarriedCopy));
        }
        QV_LOG_WARNING << "carrying the rows of table" << table << "over into the ledger";
        QtMsgType level = QtCriticalMsg;
        const bool carried = runUpkeepStep(
            [&] {
                return runSchemaStatement(statement, false) && ledgerTrim(carry.kind)
                    && runSchemaStatement(QString::fromLatin1(cDropCarriedTable).arg(table), false);
            },
            level);
        if (!carried) {
            // The table stays: the next start carries its rows over.
            QV_LOG(level) << "the rows of table" << table << "could not be carried over into the ledger";
            result = false;
        }
    }
    return result;
}

bool CDBAPI::addMissingColumns()
{
    QSet<QString> present;
    if (!readNameSet(m_Connection, cColumnNames, present))
        return false;
    const QSet<QString> tables = tablesOf(m_Connection);
    bool result = true;
    for (const CDBSchema::SAddedColumn &column : CDBSchema::addedColumns()) {
        // A table that is missing altogether was made whole above (or could not be made).
        if (!tables.contains(column.table)
            || present.contains(column.table + QLatin1Char('.') + column.column))
            continue;
        if (refuseUnsafeNames(__FUNCTION__, {column.table, column.column}))
            return false;
        QV_LOG_WARNING << "adding column" << column.column << "to table" << column.table;
        QtMsgType level = QtCriticalMsg;
        const bool added = runUpkeepStep(
            [&] {
                return runSchemaStatement(
                    QString::fromLatin1(cAddAddedColumn).arg(column.table, column.column, column.definition),
                    false);
            },
            level);
        if (!added) {
            QV_LOG(level) << "column" << column.column << "could not be added to table" << column.table;
            result = false;
        }
    }
    return result;
}

bool CDBAPI::carryOverNameConfirmed()
{
    try {
        return inTransaction([&] {
            for (int pass = 0; pass < cCarryOverPasses; ++pass) {
                CDBQuery query(m_Connection);
                if (!query.prepare(QString::fromLatin1(cCarryOverNameConfirmed))) {
                    QV_LOG_CRITICAL << query.lastError();
                    return false;
                }
                if (!m_Connection.executeQuery(query)) {
                    QV_LOG_CRITICAL << "the counted own changes could not be carried over";
                    return false;
                }
                if (m_Connection.getRowsAffected(query) <= 0)
                    return true;
            }
            QV_LOG_WARNING << "own changes counted beyond" << cCarryOverPasses
                           << "for an entry: the rest is not carried over";
            return true;
        });
    } catch (CException *e) {
        QV_LOG(CException::logLevelOf(e)) << e->what();
        delete e;
    }
    return false;
}

bool CDBAPI::addMissingLookUpIndexes()
{
    QSet<QString> tables;
    QSet<QString> present;
    if (!readNameSet(m_Connection, cTableNames, tables) || !readNameSet(m_Connection, cIndexNames, present))
        return false;

    // In the schema's order, one change per table.
    QStringList order;
    QMap<QString, QStringList> missing;
    for (const CDBSchema::SIndex &index : CDBSchema::lookUpIndexes()) {
        if (!tables.contains(index.table) || present.contains(index.table + QLatin1Char('.') + index.name))
            continue;
        if (refuseUnsafeNames(__FUNCTION__, {index.table, index.name})
            || !CDBSchema::isSafeIndexColumnList(index.columns))
            return false;
        if (!missing.contains(index.table))
            order << index.table;
        missing[index.table] << QStringLiteral("ADD INDEX %1 %2").arg(index.name, index.columns);
    }

    bool result = true;
    for (const QString &table : order) {
        const QStringList &clauses = missing.value(table);
        QV_LOG_WARNING << "adding indexes to table" << table << ":" << clauses.join(QStringLiteral(", "));
        // A failure leaves the table as it was; the other tables still get theirs.
        QtMsgType level = QtCriticalMsg;
        const bool added = runUpkeepStep(
            [&] {
                return runSchemaStatement(
                    QString::fromLatin1(cAddIndexes).arg(table, clauses.join(QStringLiteral(", "))), false);
            },
            level);
        if (!added) {
            QV_LOG(level) << "table" << table << "keeps running without its look-up indexes";
            result = false;
            continue;
        }
        QV_LOG_WARNING << "added indexes to table" << table;
    }
    return result;
}
