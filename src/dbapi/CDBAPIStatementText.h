#pragma once

#include <QString>

// Short names for the statement lists (.def files): each composes one text
// with the builders of CDBStatement. An absent piece is nullptr; trailing
// absent pieces may be left out. Pieces are copied exactly, blanks included.
namespace CDBAPIStatementText {

QString sqlSelect(const char *tables, const char *columns, const char *where = nullptr,
    const char *groupBy = nullptr, const char *having = nullptr, const char *orderBy = nullptr);
QString sqlSelectForUpdate(const char *tables, const char *columns, const char *where = nullptr,
    const char *groupBy = nullptr, const char *having = nullptr, const char *orderBy = nullptr);
QString sqlSelectDistinct(const char *tables, const char *columns, const char *where = nullptr,
    const char *groupBy = nullptr, const char *having = nullptr, const char *orderBy = nullptr);
QString sqlSelectDistinctForUpdate(const char *tables, const char *columns, const char *where = nullptr,
    const char *groupBy = nullptr, const char *having = nullptr, const char *orderBy = nullptr);
QString sqlInsert(const char *table, const char *columns, const char *values);
QString sqlUpdate(const char *table, const char *set, const char *where = nullptr);
QString sqlDelete(const char *table, const char *where = nullptr);
// A text written out whole, without a builder.
QString sqlText(const char *text);

// For composed texts (sub-selects, unions, %1 templates); CDBStatement may be
// used directly as well.
// "(SELECT [DISTINCT] columns FROM tables [WHERE ...] [GROUP BY ...] [HAVING ...])"
QString sqlSubSelect(const char *tables, const char *columns, const char *where = nullptr,
    const char *groupBy = nullptr, const char *having = nullptr, bool distinct = false);
// A select from composed pieces; an empty piece is absent.
QString sqlSelectComposed(const QString &tables, const QString &columns, const QString &where = QString(),
    const QString &groupBy = QString(), const QString &having = QString(), const QString &orderBy = QString(),
    bool distinct = false, bool forUpdate = false);
// "(first) UNION (second) [ORDER BY ...] [FOR UPDATE]"
QString sqlUnion(
    const QString &first, const QString &second, const char *orderBy = nullptr, bool forUpdate = false);

} // namespace CDBAPIStatementText
