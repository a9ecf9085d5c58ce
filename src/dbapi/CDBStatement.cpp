#include "CDBStatement.h"

#include "threading/QVAssert.h"

#include <QLatin1String>

namespace {

// The checks name the missing piece the way the callers' code names it.
#define QV_REQUIRE_TEXT(piece)                                                                               \
    do {                                                                                                     \
        if (!(piece))                                                                                        \
            qvThrowAssert(#piece, __FILE__, __LINE__);                                                       \
    } while (0)
#define QV_REQUIRE_STRING(piece)                                                                             \
    do {                                                                                                     \
        if (!((!piece.isNull()) && (!piece.isEmpty())))                                                      \
            qvThrowAssert("((!" #piece ".isNull()) && (!" #piece ".isEmpty()))", __FILE__, __LINE__);        \
    } while (0)

void append(QString &text, const char *piece)
{
    text += QLatin1String(piece);
}

void appendClause(QString &text, const char *keyword, const char *piece)
{
    if (piece) {
        text += QLatin1String(keyword);
        text += QLatin1String(piece);
    }
}

void appendClause(QString &text, const char *keyword, const QString &piece)
{
    if (!piece.isEmpty()) {
        text += QLatin1String(keyword);
        text += piece;
    }
}

template <typename Tables, typename Columns, typename Piece>
QString composeSelect(const Tables &tbls, const Columns &cols, const Piece &where, const Piece &groupBy,
    const Piece &having, const Piece &orderBy, bool distinct, bool forUpdate)
{
    QString text;
    append(text, distinct ? "SELECT DISTINCT " : "SELECT ");
    text += cols;
    append(text, " FROM ");
    text += tbls;
    appendClause(text, " WHERE ", where);
    appendClause(text, " GROUP BY ", groupBy);
    appendClause(text, " HAVING ", having);
    appendClause(text, " ORDER BY ", orderBy);
    if (forUpdate)
        append(text, " FOR UPDATE");
    return text;
}

template <typename Tables, typename Where>
QString composeSubSelect(const Tables &tbls, const char *cols, const Where &where, const char *groupBy,
    const char *having, bool distinct)
{
    QString text;
    append(text, distinct ? "(SELECT DISTINCT " : "(SELECT ");
    append(text, cols);
    append(text, " FROM ");
    text += tbls;
    appendClause(text, " WHERE ", where);
    appendClause(text, " GROUP BY ", groupBy);
    appendClause(text, " HAVING ", having);
    append(text, ")");
    return text;
}

QString composeUnion(std::initializer_list<const QString *> selects, const char *orderBy, bool forUpdate)
{
    QString text;
    bool first = true;
    for (const QString *select : selects) {
        append(text, first ? "(" : ") UNION (");
        text += *select;
        first = false;
    }
    append(text, ")");
    appendClause(text, " ORDER BY ", orderBy);
    if (forUpdate)
        append(text, " FOR UPDATE");
    return text;
}

template <typename Table, typename Changes, typename Where>
QString composeUpdate(const Table &tbl, const Changes &changes, const Where &where)
{
    QString text;
    append(text, "UPDATE ");
    text += tbl;
    append(text, " SET ");
    text += changes;
    appendClause(text, " WHERE ", where);
    return text;
}

template <typename Where> QString composeDelete(const char *tbl, const Where &where)
{
    QString text;
    append(text, "DELETE FROM ");
    append(text, tbl);
    appendClause(text, " WHERE ", where);
    return text;
}

} // namespace

QString CDBStatement::createSqlInsertValuesStatement(const char *tbl, const char *cols, const char *vals)
{
    QV_REQUIRE_TEXT(tbl);
    QV_REQUIRE_TEXT(cols);
    QV_REQUIRE_TEXT(vals);
    QString text;
    append(text, "INSERT INTO ");
    append(text, tbl);
    append(text, " (");
    append(text, cols);
    append(text, ") VALUES (");
    append(text, vals);
    append(text, ")");
    return text;
}

QString CDBStatement::createSqlInsertSelectStatement(
    const char *tbl, const char *cols, const QString &selectStmt)
{
    QV_REQUIRE_TEXT(tbl);
    QV_REQUIRE_TEXT(cols);
    QV_REQUIRE_STRING(selectStmt);
    QString text;
    append(text, "INSERT INTO ");
    append(text, tbl);
    append(text, " (");
    append(text, cols);
    append(text, ") ");
    text += selectStmt;
    return text;
}

QString CDBStatement::createSqlSelectStatement(const char *tbls, const char *cols, const char *where,
    const char *groupBy, const char *having, const char *orderBy, bool distinct, bool forUpdate)
{
    QV_REQUIRE_TEXT(tbls);
    QV_REQUIRE_TEXT(cols);
    return composeSelect(
        QLatin1String(tbls), QLatin1String(cols), where, groupBy, having, orderBy, distinct, forUpdate);
}

QString CDBStatement::createSqlSelectStatement(const QString &tbls, const QString &cols, const char *where,
    const char *groupBy, const char *having, const char *orderBy, bool distinct, bool forUpdate)
{
    QV_REQUIRE_STRING(tbls);
    QV_REQUIRE_STRING(cols);
    return composeSelect(tbls, cols, where, groupBy, having, orderBy, distinct, forUpdate);
}

QString CDBStatement::createSqlSelectStatement(const QString &tbls, const QString &cols, const QString &where,
    const QString &groupBy, const QString &having, const QString &orderBy, bool distinct, bool forUpdate)
{
    QV_REQUIRE_STRING(tbls);
    QV_REQUIRE_STRING(cols);
    return composeSelect(tbls, cols, where, groupBy, having, orderBy, distinct, forUpdate);
}

QString CDBStatement::createSqlUnionSelectStatement(
    const QString &selectStmt1, const QString &selectStmt2, const char *orderBy, bool forUpdate)
{
    QV_REQUIRE_STRING(selectStmt1);
    QV_REQUIRE_STRING(selectStmt2);
    return composeUnion({&selectStmt1, &selectStmt2}, orderBy, forUpdate);
}

QString CDBStatement::createSqlUnionSelectStatement(const QString &selectStmt1, const QString &selectStmt2,
    const QString &selectStmt3, const char *orderBy, bool forUpdate)
{
    QV_REQUIRE_STRING(selectStmt1);
    QV_REQUIRE_STRING(selectStmt2);
    QV_REQUIRE_STRING(selectStmt3);
    return composeUnion({&selectStmt1, &selectStmt2, &selectStmt3}, orderBy, forUpdate);
}

QString CDBStatement::createSqlUnionSelectStatement(const QString &selectStmt1, const QString &selectStmt2,
    const QString &selectStmt3, const QString &selectStmt4, const char *orderBy, bool forUpdate)
{
    QV_REQUIRE_STRING(selectStmt1);
    QV_REQUIRE_STRING(selectStmt2);
    QV_REQUIRE_STRING(selectStmt3);
    QV_REQUIRE_STRING(selectStmt4);
    return composeUnion({&selectStmt1, &selectStmt2, &selectStmt3, &selectStmt4}, orderBy, forUpdate);
}

QString CDBStatement::createSqlUnionSelectStatement(const QString &selectStmt1, const QString &selectStmt2,
    const QString &selectStmt3, const QString &selectStmt4, const QString &selectStmt5, const char *orderBy,
    bool forUpdate)
{
    QV_REQUIRE_STRING(selectStmt1);
    QV_REQUIRE_STRING(selectStmt2);
    QV_REQUIRE_STRING(selectStmt3);
    QV_REQUIRE_STRING(selectStmt4);
    QV_REQUIRE_STRING(selectStmt5);
    return composeUnion(
        {&selectStmt1, &selectStmt2, &selectStmt3, &selectStmt4, &selectStmt5}, orderBy, forUpdate);
}

QString CDBStatement::createSqlSubSelectStatement(const char *tbls, const char *cols, const char *where,
    const char *groupBy, const char *having, bool distinct)
{
    QV_REQUIRE_TEXT(tbls);
    QV_REQUIRE_TEXT(cols);
    return composeSubSelect(QLatin1String(tbls), cols, where, groupBy, having, distinct);
}

QString CDBStatement::createSqlSubSelectStatement(const char *tbls, const char *cols, const QString &where,
    const char *groupBy, const char *having, bool distinct)
{
    QV_REQUIRE_TEXT(tbls);
    QV_REQUIRE_TEXT(cols);
    return composeSubSelect(QLatin1String(tbls), cols, where, groupBy, having, distinct);
}

QString CDBStatement::createSqlSubSelectStatement(const QString &tbls, const char *cols, const char *where,
    const char *groupBy, const char *having, bool distinct)
{
    QV_REQUIRE_STRING(tbls);
    QV_REQUIRE_TEXT(cols);
    return composeSubSelect(tbls, cols, where, groupBy, having, distinct);
}

QString CDBStatement::createSqlUpdateStatement(const char *tbl, const char *changes, const char *where)
{
    QV_REQUIRE_TEXT(tbl);
    QV_REQUIRE_TEXT(changes);
    return composeUpdate(QLatin1String(tbl), QLatin1String(changes), where);
}

QString CDBStatement::createSqlUpdateStatement(const char *tbl, const QString &changes, const char *where)
{
    QV_REQUIRE_TEXT(tbl);
    QV_REQUIRE_STRING(changes);
    return composeUpdate(QLatin1String(tbl), changes, where);
}

QString CDBStatement::createSqlUpdateStatement(
    const QString &tbl, const QString &changes, const QString &where)
{
    QV_REQUIRE_STRING(tbl);
    QV_REQUIRE_STRING(changes);
    return composeUpdate(tbl, changes, where);
}

QString CDBStatement::createSqlDeleteStatement(const char *tbl, const char *where)
{
    QV_REQUIRE_TEXT(tbl);
    return composeDelete(tbl, where);
}

QString CDBStatement::createSqlDeleteStatement(const char *tbl, const QString &where)
{
    QV_REQUIRE_TEXT(tbl);
    return composeDelete(tbl, where);
}
