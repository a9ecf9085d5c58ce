#pragma once

#include <QString>

// Composes SQL texts from their pieces: insert (values or select), select,
// union of two to five selects, bracketed sub-select, update and delete.
//
// The pieces are copied unchanged (nothing is quoted, escaped or trimmed);
// placeholders are ordinary text in them. A character-text piece is absent
// when it is null (an empty text is present); a QString piece is absent when
// it is empty. A missing required piece raises the assertion exception
// (qvThrowAssert) naming it; absent optional pieces leave out their clause.
class CDBStatement
{
public:
    CDBStatement() = delete;

    // "INSERT INTO tbl (cols) VALUES (vals)"
    static QString createSqlInsertValuesStatement(const char *tbl, const char *cols, const char *vals);
    // "INSERT INTO tbl (cols) selectStmt"
    static QString createSqlInsertSelectStatement(
        const char *tbl, const char *cols, const QString &selectStmt);

    // "SELECT [DISTINCT] cols FROM tbls [WHERE …] [GROUP BY …] [HAVING …] [ORDER BY …] [FOR UPDATE]"
    static QString createSqlSelectStatement(const char *tbls, const char *cols, const char *where = nullptr,
        const char *groupBy = nullptr, const char *having = nullptr, const char *orderBy = nullptr,
        bool distinct = false, bool forUpdate = false);
    static QString createSqlSelectStatement(const QString &tbls, const QString &cols, const char *where,
        const char *groupBy, const char *having, const char *orderBy, bool distinct, bool forUpdate);
    static QString createSqlSelectStatement(const QString &tbls, const QString &cols,
        const QString &where = QString(), const QString &groupBy = QString(),
        const QString &having = QString(), const QString &orderBy = QString(), bool distinct = false,
        bool forUpdate = false);

    // "(s1) UNION (s2) … [ORDER BY …] [FOR UPDATE]"
    static QString createSqlUnionSelectStatement(const QString &selectStmt1, const QString &selectStmt2,
        const char *orderBy = nullptr, bool forUpdate = false);
    static QString createSqlUnionSelectStatement(const QString &selectStmt1, const QString &selectStmt2,
        const QString &selectStmt3, const char *orderBy = nullptr, bool forUpdate = false);
    static QString createSqlUnionSelectStatement(const QString &selectStmt1, const QString &selectStmt2,
        const QString &selectStmt3, const QString &selectStmt4, const char *orderBy = nullptr,
        bool forUpdate = false);
    static QString createSqlUnionSelectStatement(const QString &selectStmt1, const QString &selectStmt2,
        const QString &selectStmt3, const QString &selectStmt4, const QString &selectStmt5,
        const char *orderBy = nullptr, bool forUpdate = false);

    // "(SELECT [DISTINCT] cols FROM tbls [WHERE …] [GROUP BY …] [HAVING …])"
    static QString createSqlSubSelectStatement(const char *tbls, const char *cols,
        const char *where = nullptr, const char *groupBy = nullptr, const char *having = nullptr,
        bool distinct = false);
    static QString createSqlSubSelectStatement(const char *tbls, const char *cols, const QString &where,
        const char *groupBy = nullptr, const char *having = nullptr, bool distinct = false);
    static QString createSqlSubSelectStatement(const QString &tbls, const char *cols,
        const char *where = nullptr, const char *groupBy = nullptr, const char *having = nullptr,
        bool distinct = false);

    // "UPDATE tbl SET changes [WHERE …]"
    static QString createSqlUpdateStatement(
        const char *tbl, const char *changes, const char *where = nullptr);
    static QString createSqlUpdateStatement(
        const char *tbl, const QString &changes, const char *where = nullptr);
    static QString createSqlUpdateStatement(
        const QString &tbl, const QString &changes, const QString &where = QString());

    // "DELETE FROM tbl [WHERE …]" (without a condition: every row)
    static QString createSqlDeleteStatement(const char *tbl, const char *where = nullptr);
    static QString createSqlDeleteStatement(const char *tbl, const QString &where);
};
