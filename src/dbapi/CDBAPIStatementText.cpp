#include "CDBAPIStatementText.h"

#include "CDBStatement.h"

namespace CDBAPIStatementText {

QString sqlSelect(const char *tables, const char *columns, const char *where, const char *groupBy,
    const char *having, const char *orderBy)
{
    return CDBStatement::createSqlSelectStatement(
        tables, columns, where, groupBy, having, orderBy, false, false);
}

QString sqlSelectForUpdate(const char *tables, const char *columns, const char *where, const char *groupBy,
    const char *having, const char *orderBy)
{
    return CDBStatement::createSqlSelectStatement(
        tables, columns, where, groupBy, having, orderBy, false, true);
}

QString sqlSelectDistinct(const char *tables, const char *columns, const char *where, const char *groupBy,
    const char *having, const char *orderBy)
{
    return CDBStatement::createSqlSelectStatement(
        tables, columns, where, groupBy, having, orderBy, true, false);
}

QString sqlSelectDistinctForUpdate(const char *tables, const char *columns, const char *where,
    const char *groupBy, const char *having, const char *orderBy)
{
    return CDBStatement::createSqlSelectStatement(
        tables, columns, where, groupBy, having, orderBy, true, true);
}

QString sqlInsert(const char *table, const char *columns, const char *values)
{
    return CDBStatement::createSqlInsertValuesStatement(table, columns, values);
}

QString sqlUpdate(const char *table, const char *set, const char *where)
{
    return CDBStatement::createSqlUpdateStatement(table, set, where);
}

QString sqlDelete(const char *table, const char *where)
{
    return CDBStatement::createSqlDeleteStatement(table, where);
}

QString sqlText(const char *text)
{
    return QString::fromLatin1(text);
}

QString sqlSubSelect(const char *tables, const char *columns, const char *where, const char *groupBy,
    const char *having, bool distinct)
{
    return CDBStatement::createSqlSubSelectStatement(tables, columns, where, groupBy, having, distinct);
}

QString sqlSelectComposed(const QString &tables, const QString &columns, const QString &where,
    const QString &groupBy, const QString &having, const QString &orderBy, bool distinct, bool forUpdate)
{
    return CDBStatement::createSqlSelectStatement(
        tables, columns, where, groupBy, having, orderBy, distinct, forUpdate);
}

QString sqlUnion(const QString &first, const QString &second, const char *orderBy, bool forUpdate)
{
    return CDBStatement::createSqlUnionSelectStatement(first, second, orderBy, forUpdate);
}

} // namespace CDBAPIStatementText
