#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The definition of the program's database "qv2": tables with their
// columns, keys and indexes. A new data folder gets exactly these tables; the
// upgrades and the schema upkeep change them in place afterwards.
//
// Text columns are utf8mb4. Columns holding paths, file and folder names and
// global ids compare byte-exactly (utf8mb4_nopad_bin: file names are
// case-sensitive and "a " is not "a"); every other text column, the names of
// members, servers, devices and spaces and URLs among them, compares ignoring
// case (utf8mb4_unicode_ci).
class CDBSchema
{
public:
    struct STableColumn
    {
        QString table;
        QString column;
    };

    // The database served by the program's own server.
    static QString dataBaseName();

    // The storage engine of every table; the upkeep converts tables to it.
    static QString storageEngine();

    // Character set and default collation of the database and its tables.
    static QString characterSet();
    static QString defaultCollation();
    // Collation of paths, file and folder names and global ids.
    static QString exactCollation();

    // The name and URL columns that compare ignoring case although earlier
    // schemas gave them the exact collation; the schema upkeep converts them.
    static QList<STableColumn> caseInsensitiveNameColumns();

    struct SIndex
    {
        QString table;
        QString name;
        // Parenthesised column list, as in "(GlobalID, SpaceID)".
        QString columns;
    };

    // The secondary indexes that the per-file, per-version, per-event and
    // per-message look-ups need; part of every table's creation, and added to
    // older databases by the schema upkeep.
    static QList<SIndex> lookUpIndexes();

    // Columns added to a table after it was first made: the schema upkeep adds each to an older
    // database's table that lacks it. `definition` is the column's type and default.
    struct SAddedColumn
    {
        QString table;
        QString column;
        QString definition;
    };
    static QList<SAddedColumn> addedColumns();

    // The table names in creation order.
    static QStringList tableNames();

    // "CREATE DATABASE ..." followed by one "CREATE TABLE qv2.<table> ..." per
    // table; each statement is a single line without a trailing ";".
    static QStringList createStatements();
    // The same for a database of another name (tests and benchmarks).
    static QStringList createStatements(const QString &dataBase);

    // The "CREATE TABLE" statement of one table of the schema, on `dataBase` (the connection's
    // own when empty), optionally "IF NOT EXISTS"; empty for a name that is no table of it.
    static QString createTableStatement(const QString &table, const QString &dataBase, bool ifNotExists);

    // The same statements as a script for the server's bootstrap mode: one
    // statement per line, each ending in ";".
    static QString bootstrapScript();

    // Whether a name may be put into a statement as a table, column, index or
    // engine name: one or more of A-Z, a-z, 0-9 and "_".
    static bool isSafeIdentifier(const QString &name);

    // Whether a text is a parenthesised column list of an index, each column
    // a safe identifier with an optional prefix length: "(SpaceID, Path(40))".
    static bool isSafeIndexColumnList(const QString &columns);
};
