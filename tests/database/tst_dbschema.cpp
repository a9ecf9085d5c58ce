// The schema of the database "qv2" as the shared test server holds it after a
// first start: every table with its columns (in insert order, with types,
// NULL rules and collations), keys and indexes, checked against the server's
// catalogue; then the behaviour the statements rely on (defaults, duplicate
// keys, exact comparison of file names).
#include "TestDatabase.h"
#include "dbapi/CDBSchema.h"

#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {

// Opening in initTestCase() and closing in cleanupTestCase() both go by this name, so the two must
// keep using the same constant.
const char *const cConnection = "tst_dbschema";

// Column types as the catalogue reports them.
const char *const U = "int(10) unsigned";
// The catalogue's type text is compared as a plain string, so the display width counts too:
// "int(10)" would not match "int(11)".
const char *const I = "int(11)";
const char *const U64 = "bigint(20) unsigned";
const char *const I64 = "bigint(20)";
const char *const D = "double";
const char *const DT = "datetime";
const char *const B = "varbinary(255)";
const char *const BLOB = "blob";
const char *const LBLOB = "longblob";
const char *const N = "varchar(255)";
const char *const T = "text";
const char *const MT = "mediumtext";

// Binary order without padding: case, accents and trailing blanks all count, so 'a', 'A' and 'a '
// are three values. Meant for columns whose text must be found again exactly, such as Name and
// Path of tbl_file; namesCompareExactly() shows the effect.
const char *const cExact = "utf8mb4_nopad_bin";
// Also expected as the default collation of the database and of every table, so a text column
// declared without a collation of its own ends up with this one.
const char *const cDefault = "utf8mb4_unicode_ci";

// One expected column. The pointers refer to string constants, which live as long as the program,
// so entries can be copied freely. The member order matters: the helpers below and some table
// entries fill it by position.
struct SColumn
{
    const char *name;
    const char *type;
    bool nullable;
    const char *collation; // null for columns without one
};

// "name|type|NULL rule|collation" lines, in one comparable form.
QStringList describe(const QList<SColumn> &columns)
{
    // The result must match, character for character, what columns() builds from the catalogue.
    // id() gives "ID|int(10) unsigned|NO|": a column without a collation still ends in the
    // separator, with nothing after it.
    QStringList lines;
    for (const SColumn &c : columns)
        lines << QStringLiteral("%1|%2|%3|%4")
                     .arg(QLatin1String(c.name), QLatin1String(c.type),
                         QLatin1String(c.nullable ? "YES" : "NO"),
                         c.collation ? QLatin1String(c.collation) : QLatin1String(""));
    return lines;
}

// Covers name, type and NULL rule only. That the server numbers the rows itself is no part of the
// column type; defaults() relies on it when it inserts a space without an ID.
SColumn id()
{
    return {"ID", U, false, nullptr};
}
// Nullable, unlike id(). An unsigned column that must not be NULL is written with other(name, U,
// false).
SColumn u(const char *name)
{
    return {name, U, true, nullptr};
}
// Binary strings have no collation and compare byte by byte, hence the null pointer rather than
// cExact.
SColumn bytes(const char *name)
{
    return {name, B, true, nullptr};
}
// Without a second argument this means varchar(255), whereas text() falls back to the type text:
// exact("GlobalID") and text("URL") differ in type as well as in collation. Longer exact columns
// pass T.
SColumn exact(const char *name, const char *type = N)
{
    return {name, type, true, cExact};
}
SColumn text(const char *name, const char *type = T)
{
    return {name, type, true, cDefault};
}
// For types that carry no collation: numbers, dates, binary data. A character type given here
// would expect an empty collation and fail against the catalogue. It is also the one helper that
// can express NOT NULL for a freely named column.
SColumn other(const char *name, const char *type, bool nullable = true)
{
    return {name, type, nullable, nullptr};
}

// Keyed by table name, and QMap hands out its keys in ascending order, which tableList() uses as
// the sorted list of tables. Within a table the order of the entries is the order of the columns
// on the server, so a new column belongs at its real position, not simply at the end.
QMap<QString, QList<SColumn>> expectedColumns()
{
    QMap<QString, QList<SColumn>> t;
    t["tbl_space"] = {id(), text("SpaceName", N), text("OriginalName", N), text("LocalName", N), text("URL"),
        bytes("GlobalID"), u("LocalUser"), exact("SpaceRoot", T), u("SpaceOwner"), text("LogPosition", N),
        u("PollInterval"), other("Priority", I), other("SpaceKey", BLOB), text("SpacePassword"),
        u("SpaceVersion"), text("SpaceType", N), other("LastSuccess", DT), other("LastFailure", DT),
        u("TransferEnabled"), u("DownloadContent"), u("SyncStatus"), u("SpaceStatus"), u("SpaceError"),
        u("Deleted"), text("MarkerID", N), u("VersionCount"), u("DepotType"), other("RestoreID", U64, false),
        exact("DepotGlobalID"), other("DepotUserName", BLOB), other("DepotPassword", BLOB)};
    t["tbl_spacemeta"] = {id(), u("SpaceID"), bytes("Type"), bytes("Name"), text("Value")};
    t["tbl_processedmessage"] = {id(), other("SpaceID", U, false), other("MessageID", B, false)};
    // No ID column here, nor in tbl_commitmark, tbl_spacepurge and tbl_filemeta. Such tables need
    // an entry of their own in expectedIndexes(), whose starting value assumes a primary key on
    // ID.
    t["tbl_heldevent"] = {other("EventInID", U, false), other("SpaceID", U, false), other("Held", DT, false),
        other("Download", "tinyint(3) unsigned", false)};
    t["tbl_user"] = {id(), u("SpaceID"), text("UserName", N), text("RegServerName", N), u("RegServerUserID"),
        bytes("GlobalID"), u("UserType"), u("UserStatus")};
    t["tbl_usermeta"] = {id(), u("UserID"), u("SpaceID"), text("Type", N), text("Name", N), text("Value")};
    t["tbl_device"] = {id(), u("SpaceID"), u("UserID"), u("RegServerDeviceID"), bytes("GlobalID"),
        text("DeviceName", N), other("LastOnline", D), u("DeviceStatus")};
    t["tbl_key"] = {id(), text("DeviceName", N), other("CreationTime", D), other("Data", BLOB)};
    t["tbl_invitation"] = {id(), u("ServerMessageID"), text("RegServerName", N), text("MessageText", MT),
        u("Type"), text("SpaceName", N), text("Inviter", N), exact("GlobalID"), other("PutOnHold", DT),
        other("Created", DT)};
    t["tbl_notificationmessage"] = {id(), u("SpaceID"), u("FileID"), u("VersionID"), u("Type"), u("Status"),
        other("Created", DT), text("Subject"), text("MessageText", MT), text("Receivers")};
    t["tbl_eventin"]
        = {id(), u("SpaceID"), u("EventStatus"), u("Flags"), bytes("CreatorID"), other("Event", LBLOB)};
    t["tbl_eventout"] = {id(), u("SpaceID"), u("EventStatus"), other("Event", LBLOB)};
    // Status is NOT NULL and has no default; the end of defaults() checks that an insert leaving
    // it out is refused.
    t["tbl_transferin"] = {id(), u("SpaceID"), exact("File", T), other("Status", U, false)};
    t["tbl_transferout"] = {id(), u("SpaceID"), other("Position", U64), exact("ParentGlobalID"), u("Type"),
        exact("File"), u("Status"), u("Flags"), u("EventCount")};
    t["tbl_transferload"]
        = {id(), u("SpaceID"), exact("GlobalID"), u("Priority"), exact("FileName", T), other("Size", I64)};
    t["tbl_transferdelete"]
        = {id(), u("SpaceID"), other("Created", DT), bytes("GlobalID"), u("Status"), u("Flags")};
    t["tbl_logposition"]
        = {id(), u("SpaceID"), bytes("LogPosition"), bytes("GlobalID"), other("MsgSize", U64)};
    // duplicateKeys() fills just SpaceID, Kind and ItemKey, so the remaining NOT NULL columns,
    // Looks or Place for instance, must have defaults on the server for its first insert to
    // succeed.
    t["tbl_ledger"] = {id(), other("SpaceID", U, false), other("Kind", U, false), other("ItemKey", B, false),
        other("Looks", U, false), other("NextLook", I64, false), other("Since", I64, false),
        other("Cause", U, false), exact("Name", T), other("Size", I64), other("Place", B, false),
        other("Detail", B, false), other("Counter", U, false), other("CopyTag", "varbinary(128)"),
        other("CopySize", I64), other("CopyModified", I64)};
    t["tbl_apiconfig"] = {id(), exact("ConfigFile", T)};
    t["tbl_commitmark"] = {
        other("Slot", "binary(16)", false), other("Token", "binary(16)", false), other("Written", DT, false)};
    t["tbl_spacepurge"] = {other("SpaceID", U, false)};
    t["tbl_ownchange"] = {id(), other("SpaceID", U, false), other("FileID", U, false),
        other("EventTime", I64), other("Recorded", DT, false), u("Package")};
    // Name and Path are spelled out with braces because exact() yields nullable columns and these
    // two must not be NULL.
    t["tbl_file"]
        = {id(), u("SpaceID"), bytes("CreatorID"), {"Name", T, false, cExact}, {"Path", T, false, cExact},
            other("FSID", U64), bytes("GlobalID"), other("Created", D), other("TrashTime", D), u("Flags"),
            u("NameConfirmed"), u("CurrentVersionID"), u("CurrentVersionInFSID"), u("Permissions")};
    t["tbl_filemeta"] = {u("SpaceID"), u("FileID"), bytes("Type"), bytes("Name"), text("Value")};
    t["tbl_version"] = {id(), u("SpaceID"), u("FileID"), bytes("CreatorID"), bytes("GlobalID"),
        bytes("DeleterID"), other("Created", D), other("TrashTime", D), other("ArchiveTime", DT),
        other("Size", I64), other("ArchiveSize", I64), other("VersionNo", I), u("Flags"),
        other("AddedToSpace", D), bytes("Fingerprint"), other("ArchiveFingerprint", "varbinary(32)")};
    t["tbl_parentversion"] = {id(), u("SpaceID"), u("FileID"), u("VersionID"), u("ParentID"), u("Flags"),
        u("DisplayParentID"), u("ClonedVersionID")};
    // Value is NOT NULL here, while the Value columns of the other property tables may be NULL. A
    // row inserted without it gets an empty string, as defaults() verifies.
    t["tbl_versionmeta"] = {id(), u("SpaceID"), u("VersionID"), u("FileID"), bytes("Type"), bytes("Name"),
        {"Value", T, false, cDefault}, other("Created", D), bytes("CreatorID"), bytes("GlobalID")};
    t["tbl_history"] = {id(), u("SpaceID"), bytes("CreatorID"), u("Type"), other("CreationTime", D),
        u("Flags"), u("FileID"), u("VersionID")};
    t["tbl_historymeta"] = {id(), text("Name", N), text("Value", MT), u("HistoryID"), u("SpaceID")};
    return t;
}

// "index|unique|column(prefix)|column..." per index, in index-name order.
QMap<QString, QStringList> expectedIndexes()
{
    // Each list must be in ascending order of index name, since indexes() compares it with the
    // values of a QMap sorted by that name. "Ind..." therefore comes before "PRIMARY", and
    // "Uniq..." after it.
    QMap<QString, QStringList> k;
    const QStringList primary = {QStringLiteral("PRIMARY|unique|ID")};
    // Gives every table the plain case first, a single primary key on ID; the assignments below
    // replace the whole list, not add to it. A table with further indexes must thus repeat its
    // PRIMARY line.
    for (const QString &table : CDBSchema::tableNames())
        k[table] = primary;
    // The one table expected to have no primary key at all; the assignment removes the line set by
    // the loop.
    k["tbl_filemeta"] = QStringList {QStringLiteral("IndFileMetaSpaceIDFileID|plain|SpaceID|FileID")};
    // A number in brackets is the indexed prefix: Path(40) covers the first 40 characters. Path
    // and Name are text columns, which the server indexes by prefix. Names sharing the first 20
    // characters look alike to the index, and the server compares the full value afterwards.
    k["tbl_file"] = QStringList {QStringLiteral("IndFileFlagsSpaceID|plain|Flags|SpaceID"),
        QStringLiteral("IndFileGlobalIDSpaceID|plain|GlobalID|SpaceID"),
        QStringLiteral("IndFilePathName|plain|Path(40)|Name(20)"),
        QStringLiteral("IndFileSpaceIDCreatedPathNameFlags|plain|SpaceID|Created|Name(20)|Path(40)|Flags"),
        QStringLiteral("IndFileSpaceIDFSID|plain|SpaceID|FSID"),
        QStringLiteral("IndFileSpaceIDPathFlags|plain|SpaceID|Path(40)|Flags"),
        QStringLiteral("IndFileSpaceIDPathNameFlags|plain|SpaceID|Path(40)|Name(20)|Flags"),
        QStringLiteral("PRIMARY|unique|ID")};
    // CreatorID is not part of UniqHistory, so two entries that differ in nothing but their
    // creator collide. All five columns of the key may be NULL, and a unique index lets rows with
    // a NULL in the key repeat; it binds only entries with every key column filled.
    k["tbl_history"] = QStringList {QStringLiteral("IndHistoryCreationTimeID|plain|CreationTime|ID"),
        QStringLiteral("IndHistoryFlagsCreationTimeID|plain|Flags|CreationTime|ID"),
        QStringLiteral("IndHistorySpaceIDFileID|plain|SpaceID|FileID"), QStringLiteral("PRIMARY|unique|ID"),
        QStringLiteral("UniqHistory|unique|SpaceID|CreationTime|Type|FileID|VersionID")};
    k["tbl_version"] = QStringList {
        QStringLiteral("IndVersionArchiveTimeFlags|plain|ArchiveTime|Flags|ArchiveSize|VersionNo"),
        QStringLiteral("IndVersionFileIDSpaceID|plain|FileID|SpaceID"),
        QStringLiteral("IndVersionGlobalIDSpaceID|plain|GlobalID|SpaceID"),
        QStringLiteral("PRIMARY|unique|ID")};
    k["tbl_parentversion"]
        = QStringList {QStringLiteral("IndParentVersionSpaceIDFileID|plain|SpaceID|FileID"),
            QStringLiteral("PRIMARY|unique|ID")};
    k["tbl_eventin"] = QStringList {QStringLiteral("IndEventInSpaceIDEventStatus|plain|SpaceID|EventStatus"),
        QStringLiteral("PRIMARY|unique|ID")};
    k["tbl_eventout"]
        = QStringList {QStringLiteral("IndEventOutSpaceIDEventStatus|plain|SpaceID|EventStatus"),
            QStringLiteral("PRIMARY|unique|ID")};
    k["tbl_historymeta"] = QStringList {QStringLiteral("IndHistoryMetaHistoryIDName|plain|HistoryID|Name"),
        QStringLiteral("IndHistoryMetaSpaceIDNameValue|plain|SpaceID|Name|Value(100)"),
        QStringLiteral("PRIMARY|unique|ID")};
    k["tbl_versionmeta"] = QStringList {QStringLiteral("IndVersionMetaGlobalID|plain|GlobalID"),
        QStringLiteral("IndVersionMetaSpaceIDFileID|plain|SpaceID|FileID"),
        QStringLiteral("IndVersionMetaVersionID|plain|VersionID"), QStringLiteral("PRIMARY|unique|ID")};
    k["tbl_transferout"] = QStringList {
        QStringLiteral("IndTransferOutSpaceIDFile|plain|SpaceID|File"), QStringLiteral("PRIMARY|unique|ID")};
    k["tbl_transferdelete"]
        = QStringList {QStringLiteral("IndTransferDeleteSpaceIDGlobalID|plain|SpaceID|GlobalID"),
            QStringLiteral("PRIMARY|unique|ID")};
    k["tbl_transferload"] = QStringList {QStringLiteral("PRIMARY|unique|ID"),
        QStringLiteral("UniqTransferLoadSpaceIDGlobalID|unique|SpaceID|GlobalID")};
    k["tbl_logposition"] = QStringList {QStringLiteral("PRIMARY|unique|ID"),
        QStringLiteral("UniqLogPositionSpaceIDGlobalID|unique|SpaceID|GlobalID")};
    // The unique key lets an item occur once per space and kind, so the same ItemKey may appear
    // again under another Kind.
    k["tbl_ledger"] = QStringList {QStringLiteral("IndLedgerKindNextLook|plain|Kind|NextLook"),
        QStringLiteral("IndLedgerSpaceIDKindDetail|plain|SpaceID|Kind|Detail"),
        QStringLiteral("PRIMARY|unique|ID"),
        QStringLiteral("UniqLedgerSpaceIDKindItemKey|unique|SpaceID|Kind|ItemKey")};
    k["tbl_processedmessage"] = QStringList {QStringLiteral("PRIMARY|unique|ID"),
        QStringLiteral("UniqProcessedMessageSpaceIDMessageID|unique|SpaceID|MessageID")};
    k["tbl_heldevent"] = QStringList {QStringLiteral("PRIMARY|unique|EventInID")};
    k["tbl_spacepurge"] = QStringList {QStringLiteral("PRIMARY|unique|SpaceID")};
    k["tbl_commitmark"] = QStringList {QStringLiteral("PRIMARY|unique|Slot")};
    // The first index ends in ID although its name does not say so. Within one space and file its
    // entries are thus ordered by row number.
    k["tbl_ownchange"] = QStringList {QStringLiteral("IndOwnChangeSpaceIDFileID|plain|SpaceID|FileID|ID"),
        QStringLiteral("IndOwnChangeSpaceIDPackage|plain|SpaceID|Package"),
        QStringLiteral("PRIMARY|unique|ID")};
    return k;
}

} // namespace

// Qt Test calls the private slots in the order of their declaration. initTestCase() and
// cleanupTestCase() enclose the whole run, init() and cleanup() each test and each of its data
// rows; a slot ending in _data supplies the rows for the slot of the same name without the ending.
class TestDBSchema : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void tableList();
    void dataBaseCharacterSet();
    void tables_data();
    void tables();
    void columns_data();
    void columns();
    void indexes_data();
    void indexes();
    void defaults();
    void duplicateKeys_data();
    void duplicateKeys();
    void namesCompareExactly();
    void bootstrapScriptOneStatementPerLine();
    void safeIdentifiers_data();
    void safeIdentifiers();
    void safeIndexColumnLists_data();
    void safeIndexColumnLists();

private:
    // Not a slot, as Qt Test would otherwise take it for a candidate test function.
    QSqlQuery run(const QString &statement);
    QSqlDatabase m_Db;
    // A space id of this run's own: rows written here never meet other tests' rows.
    quint32 m_SpaceID = 0;
};

void TestDBSchema::initTestCase()
{
    // A failed check in this function makes Qt Test skip the test functions, so none of them has
    // to ask whether the connection is open.
    m_Db = TestDatabase::openFixtureConnection(QString::fromLatin1(cConnection));
    QVERIFY2(m_Db.isOpen(), "the database fixture is not running");
    // The upper bound is exclusive, so the id lies between 3000000000 and 3999999999.
    // duplicateKeys() also uses the id plus one, at most 4000000000, which still fits an unsigned
    // 32-bit column (up to 4294967295). A signed int column could not hold these ids.
    m_SpaceID = 3000000000u + QRandomGenerator::global()->bounded(1000000000u);
}

void TestDBSchema::cleanupTestCase()
{
    // Qt regards a connection as in use while a QSqlDatabase copy refers to it. The member is
    // therefore emptied before the connection is closed by its name.
    m_Db = QSqlDatabase();
    TestDatabase::closeConnection(QString::fromLatin1(cConnection));
}

// Every row a test writes goes away with its transaction.
void TestDBSchema::init()
{
    // Runs before every data row too, so rows of one case are invisible to the next. The tests
    // keep to SELECT and INSERT: a statement such as CREATE or ALTER TABLE commits implicitly and
    // would leave the rows written so far in the database.
    QVERIFY(m_Db.transaction());
}

// Called after a failed test as well, so a check that returns early leaves no rows behind.
void TestDBSchema::cleanup()
{
    m_Db.rollback();
}

// A failure is only logged; the query comes back either way. Callers must check it themselves,
// with isActive() after an INSERT or next() after a SELECT. Statements expected to fail are run on
// a QSqlQuery of their own, which keeps the log free of warnings.
QSqlQuery TestDBSchema::run(const QString &statement)
{
    QSqlQuery query(m_Db);
    if (!query.exec(statement))
        qWarning() << statement << query.lastError().text();
    return query;
}

// Compares three lists: the tables described in this test, those named by CDBSchema and those
// present on the server. The data-driven tests take their rows from the first or the second list,
// so they cover the same tables only as long as this holds.
void TestDBSchema::tableList()
{
    QStringList expected = expectedColumns().keys();
    QStringList defined = CDBSchema::tableNames();
    // A new table needs this number raised along with an entry in expectedColumns(). The
    // comparison below would also expose a name listed twice, since the map's keys are unique.
    QCOMPARE(defined.size(), 29);
    defined.sort();
    QCOMPARE(defined, expected);

    // An underscore is a wildcard in LIKE; the backslash, doubled for C++, makes it a literal one.
    // Tables on the server without the prefix go unnoticed here. The names are lower-case ASCII,
    // so the server's order agrees with that of the map's keys.
    QSqlQuery query
        = run(QStringLiteral("SELECT TABLE_NAME FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA = "
                             "'qv2' AND TABLE_NAME LIKE 'tbl\\_%' ORDER BY TABLE_NAME"));
    QStringList present;
    while (query.next())
        present << query.value(0).toString();
    QCOMPARE(present, expected);
}

// These defaults apply to a table created without a character set or collation of its own.
void TestDBSchema::dataBaseCharacterSet()
{
    QSqlQuery query = run(QStringLiteral("SELECT DEFAULT_CHARACTER_SET_NAME, DEFAULT_COLLATION_NAME FROM "
                                         "INFORMATION_SCHEMA.SCHEMATA WHERE SCHEMA_NAME = 'qv2'"));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), QStringLiteral("utf8mb4"));
    QCOMPARE(query.value(1).toString(), QString::fromLatin1(cDefault));
}

void TestDBSchema::tables_data()
{
    QTest::addColumn<QString>("table");
    for (const QString &table : CDBSchema::tableNames())
        QTest::newRow(qPrintable(table)) << table;
}

// The collation read here is the table's default, not that of its columns: tbl_file reports
// cDefault although its Name and Path use cExact. columns() checks the individual columns.
void TestDBSchema::tables()
{
    QFETCH(QString, table);
    QSqlQuery query(m_Db);
    query.prepare(
        QStringLiteral("SELECT ENGINE, TABLE_COLLATION FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA "
                       "= 'qv2' AND TABLE_NAME = ?"));
    query.addBindValue(table);
    QVERIFY(query.exec());
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), CDBSchema::storageEngine());
    QCOMPARE(query.value(1).toString(), QString::fromLatin1(cDefault));
}

void TestDBSchema::columns_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("expected");
    const QMap<QString, QList<SColumn>> all = expectedColumns();
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        QTest::newRow(qPrintable(it.key())) << it.key() << describe(it.value());
}

// Compares the complete list at once, so a missing, additional, renamed or moved column fails just
// like a wrong type. For a table that does not exist the query returns no rows, and the empty list
// fails too.
void TestDBSchema::columns()
{
    QFETCH(QString, table);
    QFETCH(QStringList, expected);
    QSqlQuery query(m_Db);
    // ORDER BY ORDINAL_POSITION is essential, as the comparison depends on the order. COALESCE
    // turns the NULL collation of numbers and binary data into the empty text that describe()
    // writes for them.
    query.prepare(
        QStringLiteral("SELECT COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, COALESCE(COLLATION_NAME, '') FROM "
                       "INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA = 'qv2' AND TABLE_NAME = ? ORDER BY "
                       "ORDINAL_POSITION"));
    query.addBindValue(table);
    QVERIFY(query.exec());
    QStringList present;
    while (query.next())
        present << QStringLiteral("%1|%2|%3|%4")
                       .arg(query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                           query.value(3).toString());
    QCOMPARE(present, expected);
}

void TestDBSchema::indexes_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("expected");
    const QMap<QString, QStringList> all = expectedIndexes();
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        QTest::newRow(qPrintable(it.key())) << it.key() << it.value();
}

// The catalogue has one row per indexed column, which the loop joins into one line per index. For
// IndFilePathName the rows Path/40 and Name/20 give "IndFilePathName|plain", then "|Path(40)",
// then "|Name(20)".
void TestDBSchema::indexes()
{
    QFETCH(QString, table);
    QFETCH(QStringList, expected);
    QSqlQuery query(m_Db);
    // SEQ_IN_INDEX keeps the columns of an index in their defined order. That order is part of the
    // check, because an index on (SpaceID, FileID) serves other searches than one on (FileID,
    // SpaceID).
    query.prepare(
        QStringLiteral("SELECT INDEX_NAME, NON_UNIQUE, COLUMN_NAME, SUB_PART FROM "
                       "INFORMATION_SCHEMA.STATISTICS WHERE TABLE_SCHEMA = 'qv2' AND TABLE_NAME = ? ORDER "
                       "BY INDEX_NAME, SEQ_IN_INDEX"));
    query.addBindValue(table);
    QVERIFY(query.exec());
    QMap<QString, QString> indexes;
    while (query.next()) {
        const QString name = query.value(0).toString();
        QString column = query.value(2).toString();
        // SUB_PART is NULL when the whole column is indexed; only a prefix gets a number in
        // brackets.
        if (!query.value(3).isNull())
            column += QStringLiteral("(%1)").arg(query.value(3).toInt());
        // The first row of an index starts its line with name and kind; NON_UNIQUE is 0 for a
        // unique index. Later rows only append their column.
        if (!indexes.contains(name))
            indexes[name]
                = name + (query.value(1).toInt() == 0 ? QStringLiteral("|unique") : QStringLiteral("|plain"));
        indexes[name] += QLatin1Char('|') + column;
    }
    // values() follows the order of the keys, here the index names, whatever order the server's
    // collation gave the rows.
    QCOMPARE(indexes.values(), expected);
}

void TestDBSchema::defaults()
{
    // A new space row starts at restore generation 1.
    QSqlQuery insert(m_Db);
    insert.prepare(
        QStringLiteral("INSERT INTO tbl_space (ID, SpaceName, LocalName) VALUES (:id, :name, :name2)"));
    // A null value of type unsigned int. Writing NULL to the numbered key column makes the server
    // assign the next number, which lastInsertId() then returns. This row is therefore looked up
    // by that number and not by m_SpaceID.
    insert.bindValue(QStringLiteral(":id"), QVariant(QVariant::UInt));
    insert.bindValue(QStringLiteral(":name"), QStringLiteral("defaults"));
    insert.bindValue(QStringLiteral(":name2"), QStringLiteral("defaults"));
    QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
    const quint32 spaceRow = insert.lastInsertId().toUInt();
    QVERIFY(spaceRow > 0);
    QSqlQuery space = run(QStringLiteral("SELECT RestoreID FROM tbl_space WHERE ID = %1").arg(spaceRow));
    QVERIFY(space.next());
    QCOMPARE(space.value(0).toULongLong(), 1ull);

    // Versions without a known archive size, files without permissions.
    QVERIFY(run(QStringLiteral("INSERT INTO tbl_version (SpaceID, FileID) VALUES (%1, 1)").arg(m_SpaceID))
                .isActive());
    QSqlQuery version = run(QStringLiteral(
        "SELECT ArchiveSize, ArchiveTime, ArchiveFingerprint FROM tbl_version WHERE SpaceID = %1")
                                .arg(m_SpaceID));
    QVERIFY(version.next());
    // The column accepts NULL, yet leaving it out gives -1, which cannot be mistaken for an
    // archive of zero bytes. ArchiveTime and ArchiveFingerprint do stay NULL.
    QCOMPARE(version.value(0).toLongLong(), -1ll);
    QVERIFY(version.value(1).isNull());
    QVERIFY(version.value(2).isNull());

    QVERIFY(
        run(QStringLiteral("INSERT INTO tbl_file (SpaceID, Name, Path) VALUES (%1, 'f', '/')").arg(m_SpaceID))
            .isActive());
    QSqlQuery file
        = run(QStringLiteral("SELECT Permissions, NameConfirmed, CurrentVersionInFSID FROM tbl_file "
                             "WHERE SpaceID = %1")
                  .arg(m_SpaceID));
    QVERIFY(file.next());
    QCOMPARE(file.value(0).toUInt(), 0u);
    QCOMPARE(file.value(1).toUInt(), 0u);
    // NULL rather than 0, in contrast to Permissions and NameConfirmed; code reading these columns
    // has to tell the two apart.
    QVERIFY(file.value(2).isNull());

    // A version property without a value holds the empty string.
    QVERIFY(run(
        QStringLiteral("INSERT INTO tbl_versionmeta (SpaceID, Name) VALUES (%1, 'Comment')").arg(m_SpaceID))
                .isActive());
    QSqlQuery meta
        = run(QStringLiteral("SELECT Value FROM tbl_versionmeta WHERE SpaceID = %1").arg(m_SpaceID));
    QVERIFY(meta.next());
    // Needed beside the next check: toString() turns a NULL into an empty string as well, so the
    // comparison alone would accept both.
    QVERIFY(!meta.value(0).isNull());
    QCOMPARE(meta.value(0).toString(), QString());

    // The time a blob was queued for deletion is filled in, in UTC.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-5);
    QVERIFY(run(
        QStringLiteral("INSERT INTO tbl_transferdelete (SpaceID, GlobalID, Status, Flags) VALUES (%1, 'g', "
                       "1, 0)")
            .arg(m_SpaceID))
                .isActive());
    QSqlQuery deleted
        = run(QStringLiteral("SELECT Created FROM tbl_transferdelete WHERE SpaceID = %1").arg(m_SpaceID));
    QVERIFY(deleted.next());
    QDateTime created = deleted.value(0).toDateTime();
    // The column stores no time zone. setTimeSpec() relabels the value without moving the clock:
    // 12:00 stays 12:00 and now counts as UTC, whereas a conversion would shift it by the local
    // offset.
    created.setTimeSpec(Qt::UTC);
    // The five seconds on either side allow for the column's whole seconds: a row written at
    // 12:00:00.9 may read 12:00:00, which is earlier than the moment before the insert. They also
    // cover a small difference between the clocks.
    QVERIFY2(created >= before && created <= QDateTime::currentDateTimeUtc().addSecs(5),
        qPrintable(created.toString(Qt::ISODate)));

    // Every incoming transfer names its status: there is no default to fall back on.
    QSqlQuery noStatus(m_Db);
    QVERIFY(!noStatus.exec(
        QStringLiteral("INSERT INTO tbl_transferin (SpaceID, File) VALUES (%1, 'x')").arg(m_SpaceID)));
    // The server's code for a column without a default value. It is an error only in strict SQL
    // mode, so this check depends on that mode as well as on the schema.
    QCOMPARE(noStatus.lastError().nativeErrorCode(), QStringLiteral("1364"));
}

// One row for each "Uniq" index in expectedIndexes(). %1 stays in the text and is replaced by the
// test, which needs the same statement for two spaces. Every column of the unique key gets a
// value, as a NULL there would let the duplicate through.
void TestDBSchema::duplicateKeys_data()
{
    QTest::addColumn<QString>("insert");
    QTest::newRow("download job per space and version")
        << "INSERT INTO tbl_transferload (SpaceID, GlobalID, Priority, FileName, Size) VALUES (%1, 'v-1', 1, "
           "'a', 1)";
    QTest::newRow("log position per space and message")
        << "INSERT INTO tbl_logposition (SpaceID, LogPosition, GlobalID, MsgSize) VALUES (%1, '1:2', 'm-1', "
           "7)";
    QTest::newRow("ledger row per space, kind and key")
        << "INSERT INTO tbl_ledger (SpaceID, Kind, ItemKey) VALUES (%1, 1, 'V_1')";
    QTest::newRow("processed message per space and id")
        << "INSERT INTO tbl_processedmessage (SpaceID, MessageID) VALUES (%1, 'P_1')";
    QTest::newRow("history entry") << "INSERT INTO tbl_history (SpaceID, CreatorID, Type, CreationTime, "
                                      "Flags, FileID, VersionID) VALUES (%1, "
                                      "'d', 3, 1250, 8, 5, 6)";
}

// All three inserts share the transaction opened by init(). The refused one undoes only itself, so
// the third can still succeed in the same transaction.
void TestDBSchema::duplicateKeys()
{
    QFETCH(QString, insert);
    const QString statement = insert.arg(m_SpaceID);
    QSqlQuery first(m_Db);
    QVERIFY2(first.exec(statement), qPrintable(first.lastError().text()));
    QSqlQuery second(m_Db);
    QVERIFY(!second.exec(statement));
    // The server's code for a duplicate key. Checking it keeps a refusal for another reason, such
    // as a misspelt column, from passing as success.
    QCOMPARE(second.lastError().nativeErrorCode(), QStringLiteral("1062"));
    // The same entry in another space is another entry.
    QSqlQuery otherSpace(m_Db);
    QVERIFY2(otherSpace.exec(insert.arg(m_SpaceID + 1)), qPrintable(otherSpace.lastError().text()));
}

void TestDBSchema::namesCompareExactly()
{
    // Pairs that a looser collation would merge: trailing blank, case, one character against
    // letter plus combining mark, and two symbols that take four bytes in UTF-8.
    // utf8mb4_unicode_ci gives characters of that last range the same weight and would treat the
    // two smiles as equal.
    const QStringList names = {QStringLiteral("a"), QStringLiteral("a "), QStringLiteral("A"),
        QStringLiteral("\u00e4"), QStringLiteral("a\u0308"), QString::fromUtf8("\xF0\x9F\x98\x80 smile"),
        QString::fromUtf8("\xF0\x9F\x98\x81 smile")};
    QSqlQuery insert(m_Db);
    insert.prepare(QStringLiteral("INSERT INTO tbl_file (SpaceID, Name, Path) VALUES (:s, :n, :p)"));
    // All names go in before the first search, so each search has the near-identical ones to
    // confuse it with. No unique index covers the names, so merged names would not show here but
    // as extra rows below.
    for (const QString &name : names) {
        insert.bindValue(QStringLiteral(":s"), m_SpaceID);
        insert.bindValue(QStringLiteral(":n"), name);
        insert.bindValue(QStringLiteral(":p"), QStringLiteral("/dir/"));
        QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
    }
    QSqlQuery find(m_Db);
    find.prepare(QStringLiteral("SELECT Name FROM tbl_file WHERE SpaceID = :s AND Path = :p AND Name = :n"));
    for (const QString &name : names) {
        find.bindValue(QStringLiteral(":s"), m_SpaceID);
        find.bindValue(QStringLiteral(":p"), QStringLiteral("/dir/"));
        find.bindValue(QStringLiteral(":n"), name);
        QVERIFY(find.exec());
        QVERIFY2(find.next(), qPrintable(name));
        // The name must also come back unchanged; a character lost on the way in or out, or a
        // dropped trailing blank, shows up here.
        QCOMPARE(find.value(0).toString(), name);
        // A second row would mean that the server takes two of the names for the same one.
        QVERIFY2(!find.next(), qPrintable(QStringLiteral("more than one row for \"%1\"").arg(name)));
    }
    // Paths compare the same way: a folder path differing in case or a trailing blank is another folder.
    QSqlQuery count = run(
        QStringLiteral("SELECT COUNT(*) FROM tbl_file WHERE SpaceID = %1 AND Path = '/DIR/'").arg(m_SpaceID));
    QVERIFY(count.next());
    // The rows above are stored under "/dir/", so any hit means the case of the path was ignored.
    // COUNT(*) returns a row even when nothing matches, which is why next() must succeed first.
    QCOMPARE(count.value(0).toInt(), 0);
}

// Fixes the form of the script so that it can be run line by line: first the database, then one
// line per table, 30 lines for 29 tables. A semicolon inside a statement, in a default or a
// comment for example, breaks the rule just as a statement spread over two lines does.
void TestDBSchema::bootstrapScriptOneStatementPerLine()
{
    const QStringList lines = CDBSchema::bootstrapScript().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1 + CDBSchema::tableNames().size());
    QVERIFY(lines.first().startsWith(QStringLiteral("CREATE DATABASE IF NOT EXISTS qv2 ")));
    for (const QString &line : lines) {
        QVERIFY(line.endsWith(QLatin1Char(';')));
        QCOMPARE(line.count(QLatin1Char(';')), 1);
    }
}

// Table and column names cannot be bound as values and have to be put into the statement text, so
// just ASCII letters, digits and underscores appear in the accepted rows.
void TestDBSchema::safeIdentifiers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    QTest::newRow("table") << "tbl_file" << true;
    QTest::newRow("digits") << "Col2_b" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blank") << "tbl file" << false;
    QTest::newRow("quote") << "tbl'" << false;
    QTest::newRow("backquote") << "tbl`x" << false;
    QTest::newRow("statement") << "t; DROP TABLE tbl_file" << false;
    QTest::newRow("comment") << "t--" << false;
    QTest::newRow("qualified") << "qv2.tbl_file" << false;
    // In a regular expression "$" also matches before a final line feed, so a pattern anchored
    // that way would accept this name.
    QTest::newRow("trailing line feed") << "tbl_file\n" << false;
    // Catches a test for letters in the Unicode sense, which would let this one through.
    QTest::newRow("non-ASCII letter") << QString::fromUtf8("t\xC3\xA4") << false;
}

void TestDBSchema::safeIdentifiers()
{
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QCOMPARE(CDBSchema::isSafeIdentifier(name), safe);
}

void TestDBSchema::safeIndexColumnLists_data()
{
    QTest::addColumn<QString>("columns");
    QTest::addColumn<bool>("safe");
    QTest::newRow("one") << "(SpaceID)" << true;
    // Blanks after a comma and between a name and its prefix length are allowed.
    QTest::newRow("prefixes") << "(SpaceID, Path(40), Name (20), Flags)" << true;
    QTest::newRow("no brackets") << "SpaceID" << false;
    QTest::newRow("empty") << "()" << false;
    // Begins with a valid list, so a check that looks at the start alone would accept it; the
    // whole text has to match.
    QTest::newRow("expression") << "(SpaceID), ADD COLUMN x INT" << false;
    QTest::newRow("quote") << "(Name')" << false;
}

void TestDBSchema::safeIndexColumnLists()
{
    QFETCH(QString, columns);
    QFETCH(bool, safe);
    QCOMPARE(CDBSchema::isSafeIndexColumnList(columns), safe);
}

// Creates a QCoreApplication, which Qt needs to load the database driver, and so runs without a
// display. The include below brings in the meta-object code of the class, required because
// Q_OBJECT is used in a source file and not in a header.
QTEST_GUILESS_MAIN(TestDBSchema)
#include "tst_dbschema.moc"
