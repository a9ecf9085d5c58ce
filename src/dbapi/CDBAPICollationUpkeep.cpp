// Schema upkeep of the database access object: the name and URL columns that
// earlier schemas compared byte-exactly get the schema's case-insensitive
// collation, so that a member, server, device or space name in other letter
// case finds its row.

#include "CDBAPI.h"

#include "CDBExceptions.h"
#include "CDBQuery.h"
#include "CDBSchema.h"
#include "threading/LogMessageTemplate.h"

#include <QMap>
#include <QRegularExpression>
#include <QSqlError>
#include <QVariant>

namespace {

// The text columns of the connection's database whose collation differs from `:collation`.
const char *const cOtherCollationColumns
    = "SELECT TABLE_NAME, COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, COLUMN_DEFAULT, COLLATION_NAME FROM "
      "INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND COLLATION_NAME IS NOT NULL AND "
      "COLLATION_NAME <> :collation";
// Every column of each unique key of a table that holds the column, in key order.
const char *const cUniqueKeyColumns
    = "SELECT s.INDEX_NAME, s.COLUMN_NAME, s.SUB_PART FROM INFORMATION_SCHEMA.STATISTICS s WHERE "
      "s.TABLE_SCHEMA = DATABASE() AND s.TABLE_NAME = :table AND s.NON_UNIQUE = 0 AND s.INDEX_NAME IN "
      "(SELECT k.INDEX_NAME FROM INFORMATION_SCHEMA.STATISTICS k WHERE k.TABLE_SCHEMA = DATABASE() AND "
      "k.TABLE_NAME = :keyTable AND k.COLUMN_NAME = :keyColumn) ORDER BY s.INDEX_NAME, s.SEQ_IN_INDEX";
// The number of groups of rows that the key would take for one; NULLs never collide in a key.
const char *const cKeyCollisions
    = "SELECT COUNT(*) FROM (SELECT 1 FROM %1 WHERE %2 GROUP BY %3 HAVING COUNT(*) > 1) AS d";
// Without IGNORE: a duplicate fails the whole change instead of dropping rows.
const char *const cModifyColumn = "ALTER TABLE %1 MODIFY COLUMN %2 %3";

struct SColumnState
{
    QString type;
    bool nullable = true;
    QVariant defaultValue;
    QString collation;
};

inline QString L(const char *text)
{
    return QString::fromLatin1(text);
}

// The column's definition with the schema's case-insensitive collation; its
// type, NULL rule and default stay. Empty for a type or default this
// conversion does not know how to keep.
QString caseInsensitiveDefinition(const SColumnState &column)
{
    static const QRegularExpression textType(
        QRegularExpression::anchoredPattern(QStringLiteral("(var)?char\\(\\d+\\)|(tiny|medium|long)?text")),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression quotedLiteral(
        QRegularExpression::anchoredPattern(QStringLiteral("'([^'\\\\]|'')*'")));
    if (!textType.match(column.type).hasMatch())
        return QString();
    QString definition = QStringLiteral("%1 CHARACTER SET %2 COLLATE %3 %4")
                             .arg(column.type, CDBSchema::characterSet(), CDBSchema::defaultCollation(),
                                 QLatin1String(column.nullable ? "NULL" : "NOT NULL"));
    // The catalogue shows a NULL default as NULL or as the text NULL.
    const QString defaultValue = column.defaultValue.toString();
    if (column.defaultValue.isNull() || defaultValue == QLatin1String("NULL"))
        return definition;
    if (!quotedLiteral.match(defaultValue).hasMatch())
        return QString();
    return definition + QStringLiteral(" DEFAULT ") + defaultValue;
}

} // namespace

bool CDBAPI::convertCaseInsensitiveNameColumns()
{
    const QString target = CDBSchema::defaultCollation();
    QMap<QString, SColumnState> columns;
    {
        CDBQuery query(m_Connection);
        if (!query.prepare(L(cOtherCollationColumns))) {
            QV_LOG_CRITICAL << query.lastError();
            return false;
        }
        query.bindValue(QStringLiteral(":collation"), target);
        if (!m_Connection.executeQuery(query))
            return false;
        while (query.next()) {
            SColumnState state;
            state.type = query.value(2).toString();
            state.nullable = query.value(3).toString() == QLatin1String("YES");
            state.defaultValue = query.value(4);
            state.collation = query.value(5).toString();
            columns.insert(query.value(0).toString() + QLatin1Char('.') + query.value(1).toString(), state);
        }
    }

    bool result = true;
    for (const CDBSchema::STableColumn &column : CDBSchema::caseInsensitiveNameColumns()) {
        if (refuseUnsafeNames(__FUNCTION__, {column.table, column.column})) {
            result = false;
            continue;
        }
        const QString name = column.table + QLatin1Char('.') + column.column;
        // Converted already, or not in this database.
        const auto found = columns.constFind(name);
        if (found == columns.constEnd())
            continue;
        const QString definition = caseInsensitiveDefinition(*found);
        if (definition.isEmpty()) {
            QV_LOG_CRITICAL << "leaving column" << name << "with collation" << found->collation
                            << ": its type or default cannot be kept:" << found->type << found->defaultValue;
            result = false;
            continue;
        }
        const QString collision = uniqueKeyCollision(column.table, column.column);
        if (!collision.isEmpty()) {
            QV_LOG_WARNING << "leaving column" << name << "with collation" << found->collation << ":"
                           << collision;
            result = false;
            continue;
        }
        bool converted = false;
        try {
            converted
                = runSchemaStatement(L(cModifyColumn).arg(column.table, column.column, definition), false);
        } catch (Exceptions::CDBDuplicateEntryFound *e) {
            // Rows the key check did not foresee: the server left the table as it was.
            QV_LOG_WARNING << "leaving column" << name << "with collation" << found->collation << ":"
                           << e->what();
            delete e;
        }
        if (!converted) {
            result = false;
            continue;
        }
        QV_LOG_WARNING << "converted column" << name << "from collation" << found->collation << "to"
                       << target;
    }
    return result;
}

QString CDBAPI::uniqueKeyCollision(const QString &table, const QString &column)
{
    const QString unreadable = QStringLiteral("its unique keys cannot be checked");
    // Per key: the values it compares and the columns that must not be NULL.
    QMap<QString, QStringList> keyValues;
    QMap<QString, QStringList> keyNotNull;
    {
        CDBQuery query(m_Connection);
        if (!query.prepare(L(cUniqueKeyColumns))) {
            QV_LOG_CRITICAL << query.lastError();
            return unreadable;
        }
        query.bindValue(QStringLiteral(":table"), table);
        query.bindValue(QStringLiteral(":keyTable"), table);
        query.bindValue(QStringLiteral(":keyColumn"), column);
        if (!m_Connection.executeQuery(query))
            return unreadable;
        while (query.next()) {
            const QString key = query.value(0).toString();
            const QString keyColumn = query.value(1).toString();
            if (!CDBSchema::isSafeIdentifier(key) || !CDBSchema::isSafeIdentifier(keyColumn))
                return unreadable;
            QString value = keyColumn;
            // A prefix key compares the first characters only.
            if (!query.value(2).isNull())
                value = QStringLiteral("LEFT(%1, %2)").arg(keyColumn).arg(query.value(2).toUInt());
            if (keyColumn == column)
                value = QStringLiteral("CONVERT(%1 USING %2) COLLATE %3")
                            .arg(value, CDBSchema::characterSet(), CDBSchema::defaultCollation());
            keyValues[key] << value;
            keyNotNull[key] << keyColumn + QStringLiteral(" IS NOT NULL");
        }
    }
    for (auto it = keyValues.cbegin(); it != keyValues.cend(); ++it) {
        CDBQuery query(m_Connection);
        const QString statement = L(cKeyCollisions)
                                      .arg(table, keyNotNull.value(it.key()).join(QStringLiteral(" AND ")),
                                          it.value().join(QStringLiteral(", ")));
        if (!query.prepare(statement)) {
            QV_LOG_CRITICAL << query.lastError();
            return unreadable;
        }
        if (!m_Connection.executeQuery(query) || !query.next())
            return unreadable;
        if (query.value(0).toLongLong() != 0)
            return QStringLiteral("rows of the unique key %1 would be equal ignoring case").arg(it.key());
    }
    return QString();
}
