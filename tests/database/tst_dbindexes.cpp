// The look-up indexes and tables on the shared test server: a new database has
// them from its creation; the schema upkeep adds those a database of an older
// schema lacks (one change per table, logged), with the rows intact, and leaves a
// current database alone. Each test works in databases of its own.
#include "DBConnTestSupport.h"
#include "TestSupport.h"

#include <QRegularExpression>
#include <QSet>
#include <QtTest>

// Runs the upkeep calls of CDBAPI on purpose-made databases and compares the outcome with text
// snapshots that a separate connection, m_Admin, reads from INFORMATION_SCHEMA. An older schema is
// imitated by creating a current database and dropping indexes, a table or columns from it. After
// the upkeep the database must equal a snapshot taken before the drop, the reference database
// m_NewDataBase, or both. initTestCase() creates that reference once and the tests share it, so
// none may alter it. The indexes and added columns come from the lists in CDBSchema, so a new
// entry there is tested without a change here.
class TestDBIndexes : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before the first test; if a check in it fails, the test functions are not
    // run.
    void initTestCase();
    void cleanupTestCase();

    void newDataBaseHasThem();
    // Qt Test pairs a slot ending in _data with the test of the same name and runs that test once
    // per data row.
    void upkeepAddsMissingIndexes_data();
    void upkeepAddsMissingIndexes();
    void upkeepAddsMissingTables_data();
    void upkeepAddsMissingTables();
    void upkeepAddsMissingColumns();

private:
    // Gives one string per result row with the values joined by "|", the form in which the
    // expected results below are written, such as "1|2".
    QStringList rows(const QString &statement) { return TestDatabase::rows(m_Admin, statement); }
    bool exec(const QString &statement) { return TestDatabase::exec(m_Admin, statement); }
    // Every index column of `dataBase`, in table and index order.
    QStringList indexCatalogue(const QString &dataBase);
    // The rows of the tables that get look-up indexes, as text.
    QStringList tableRows(const QString &dataBase);

    // The reference for indexCatalogue() comparisons. The upkeep runs on it once, in
    // newDataBaseHasThem(), which checks that nothing changes.
    QString m_NewDataBase;
    // One connection serves several databases, so the statements sent over it name theirs
    // explicitly, as in "%1.tbl_file".
    QSqlDatabase m_Admin;
};

void TestDBIndexes::initTestCase()
{
    QVERIFY(TestDatabase::useFixtureHome());
    m_NewDataBase = DBConnTest::dataBaseName("indexes");
    QVERIFY(DBConnTest::createDataBase(m_NewDataBase));
    m_Admin = TestDatabase::openFixtureConnection(QStringLiteral("indexes_admin"));
    QVERIFY(m_Admin.isOpen());
}

void TestDBIndexes::cleanupTestCase()
{
    // The member's handle has to go first: Qt can remove a connection cleanly only when no
    // QSqlDatabase copy refers to it any more.
    m_Admin = QSqlDatabase();
    TestDatabase::closeConnection(QStringLiteral("indexes_admin"));
    DBConnTest::dropDataBase(m_NewDataBase);
}

// The database name is used as a filter but not selected, so the catalogues of two databases can
// be compared directly. SUB_PART is NULL for a column indexed whole and is turned into 0, which
// gives lines such as "table|index|1|2|column|100" for a second key column indexed by its first
// 100 characters.
QStringList TestDBIndexes::indexCatalogue(const QString &dataBase)
{
    return rows(
        QStringLiteral("SELECT TABLE_NAME, INDEX_NAME, NON_UNIQUE, SEQ_IN_INDEX, COLUMN_NAME, "
                       "COALESCE(SUB_PART, 0) FROM INFORMATION_SCHEMA.STATISTICS WHERE TABLE_SCHEMA = "
                       "'%1' ORDER BY TABLE_NAME, INDEX_NAME, SEQ_IN_INDEX")
            .arg(dataBase));
}

// Puts the table's name ahead of its rows, so a row that turned up in another table would change
// the result. Sorting by the first column gives both snapshots the same row order.
QStringList TestDBIndexes::tableRows(const QString &dataBase)
{
    QStringList all;
    // A set, because a table with several look-up indexes occurs several times in the list but is
    // to be read once.
    QSet<QString> tables;
    for (const CDBSchema::SIndex &index : CDBSchema::lookUpIndexes())
        tables.insert(index.table);
    QStringList names = tables.values();
    // QSet has no defined order; sorting makes two snapshots comparable.
    names.sort();
    for (const QString &table : names)
        all << table << rows(QStringLiteral("SELECT * FROM %1.%2 ORDER BY 1").arg(dataBase, table));
    return all;
}

void TestDBIndexes::newDataBaseHasThem()
{
    const QStringList catalogue = indexCatalogue(m_NewDataBase);
    for (const CDBSchema::SIndex &index : CDBSchema::lookUpIndexes()) {
        // "(A, B, C(100))": the columns in key order, whole or by their first characters.
        const QStringList columns
            = index.columns.mid(1, index.columns.size() - 2).split(QStringLiteral(", "));
        // Splits a key part into name and optional length: "Path(100)" captures "Path" and "100",
        // while "SpaceID" captures the name and leaves the second group empty. Anything else fails
        // the match, and with it the test.
        static const QRegularExpression column(QStringLiteral("^(\\w+)(?:\\((\\d+)\\))?$"));
        for (int i = 0; i < columns.size(); ++i) {
            const QRegularExpressionMatch match = column.match(columns.at(i));
            QVERIFY2(match.hasMatch(), qPrintable(columns.at(i)));
            // A missing length becomes "0", the value that indexCatalogue() puts in place of a
            // NULL SUB_PART.
            const QString prefix = match.captured(2).isEmpty() ? QStringLiteral("0") : match.captured(2);
            // Builds the line as the catalogue writes it. For index X on table T with the columns
            // "(A, B(100))" the two passes give "T|X|1|1|A|0" and "T|X|1|2|B|100". The fixed 1 is
            // NON_UNIQUE, so a unique index would not match; i + 1 is needed because SEQ_IN_INDEX
            // counts from 1.
            const QString line = QStringLiteral("%1|%2|1|%3|%4|%5")
                                     .arg(index.table, index.name)
                                     .arg(i + 1)
                                     .arg(match.captured(1), prefix);
            QVERIFY2(catalogue.contains(line), qPrintable(line));
        }
    }

    // Current already: nothing is changed and nothing logged.
    CDBAPI api(QStringLiteral("tst_indexes_new"), m_NewDataBase);
    // Starts after the CDBAPI object is made, so messages from its construction do not count.
    TestSupport::LogCapture log;
    QVERIFY(api.addMissingLookUpIndexes());
    QVERIFY2(!log.contains(QStringLiteral("adding indexes")), qPrintable(log.text()));
    QCOMPARE(indexCatalogue(m_NewDataBase), catalogue);
}

void TestDBIndexes::upkeepAddsMissingIndexes_data()
{
    // The indexes the older database lacks.
    QTest::addColumn<QStringList>("missing");
    QStringList all;
    for (const CDBSchema::SIndex &index : CDBSchema::lookUpIndexes()) {
        // A row per index shows that it is restored on its own, and the index name as row name
        // tells which one failed.
        QTest::newRow(qPrintable(index.name)) << QStringList {index.name};
        all << index.name;
    }
    // Here a table with several look-up indexes lacks them all at once, the case in which one
    // change per table differs from one change per index.
    QTest::newRow("all of them") << all;
}

void TestDBIndexes::upkeepAddsMissingIndexes()
{
    QFETCH(QStringList, missing);
    const QString db = DBConnTest::dataBaseName("indexes_old");
    QVERIFY(DBConnTest::createDataBase(db));
    // A set again: two indexes dropped from one table must lead to one logged change, not two.
    QSet<QString> changedTables;
    for (const CDBSchema::SIndex &index : CDBSchema::lookUpIndexes()) {
        if (!missing.contains(index.name))
            continue;
        changedTables.insert(index.table);
        QVERIFY(exec(QStringLiteral("ALTER TABLE %1.%2 DROP INDEX %3").arg(db, index.table, index.name)));
    }
    // Proves that the drops took effect; without a difference here the comparison after the upkeep
    // would show nothing.
    QVERIFY(indexCatalogue(db) != indexCatalogue(m_NewDataBase));
    // Rows stay as they are.
    QVERIFY(
        exec(QStringLiteral("INSERT INTO %1.tbl_file (SpaceID, Name, Path, GlobalID, Flags) VALUES (1, 'a', "
                            "'/', 'G1', 0), (1, 'b', '/', 'G2', 1)")
                 .arg(db)));
    QVERIFY(
        exec(QStringLiteral("INSERT INTO %1.tbl_version (SpaceID, FileID, GlobalID, VersionNo) VALUES (1, 1, "
                            "'V1', 1), (1, 1, 'V2', 2)")
                 .arg(db)));
    QVERIFY(exec(QStringLiteral(
        "INSERT INTO %1.tbl_historymeta (Name, Value, HistoryID, SpaceID) VALUES ('n', 'v', 1, 1)")
                     .arg(db)));
    // Taken after the inserts and before the upkeep, so it holds the rows that must survive.
    const QStringList before = tableRows(db);

    {
        // The block destroys this CDBAPI object before the second start below makes a new one
        // under another connection name.
        CDBAPI api(QStringLiteral("tst_indexes_old"), db);
        TestSupport::LogCapture log;
        QVERIFY(api.addMissingLookUpIndexes());
        // One change per table that lacked any, none for the others.
        for (const QString &table : CDBSchema::tableNames()) {
            // The closing quote belongs to the pattern: it keeps a table from being counted for
            // another whose name merely begins the same way.
            const QString line = QStringLiteral("adding indexes to table \"%1\"").arg(table);
            const int count = log.lines().filter(line).size();
            QVERIFY2(count == (changedTables.contains(table) ? 1 : 0), qPrintable(log.text()));
        }
        for (const QString &name : missing)
            QVERIFY2(log.contains(name), qPrintable(log.text()));
    }
    // Compares the whole catalogue, so a restored index with another column order or prefix length
    // fails, as does a change to an index that was not missing.
    QCOMPARE(indexCatalogue(db), indexCatalogue(m_NewDataBase));
    QCOMPARE(tableRows(db), before);

    // A second start finds nothing to do.
    {
        CDBAPI api(QStringLiteral("tst_indexes_again"), db);
        TestSupport::LogCapture log;
        QVERIFY(api.addMissingLookUpIndexes());
        QVERIFY2(!log.contains(QStringLiteral("adding indexes")), qPrintable(log.text()));
    }
    QCOMPARE(indexCatalogue(db), indexCatalogue(m_NewDataBase));
    DBConnTest::dropDataBase(db);
}

// In the row of own changes, NameConfirmed is the count to carry over. File c with 3 must yield
// three tbl_ownchange rows, "c|3|3|0"; the last 0 arises because COUNT(o.EventTime) skips NULL.
// Files a (0) and d (NULL) yield none, and the LEFT JOIN still lists them.
void TestDBIndexes::upkeepAddsMissingTables_data()
{
    QTest::addColumn<QString>("table");
    // Rows of the older database ("%1" is its name), then a query of what the upkeep leaves and
    // its rows.
    QTest::addColumn<QStringList>("seed");
    QTest::addColumn<QString>("check");
    // In the row of own entries, WrittenAt '7' of P-1 arrives as Place and the 3 resends of P-2 as
    // Counter, while the 2 checks of P-1 are not taken over: its Looks is 0.
    QTest::addColumn<QStringList>("expected");

    // A commit's mark: the table comes empty, and writes go on through it.
    QTest::newRow("commit marks")
        << "tbl_commitmark" << QStringList {"INSERT INTO %1.tbl_eventin (SpaceID, EventStatus) VALUES (3, 4)"}
        << "SELECT COUNT(*) FROM %1.tbl_commitmark" << QStringList {"0"};
    // The seeded row lies in a table that stays, so the check shows that adding another table
    // leaves it alone.
    QTest::newRow("processed messages")
        << "tbl_processedmessage"
        << QStringList {"INSERT INTO %1.tbl_eventin (SpaceID, EventStatus) VALUES (1, 2)"}
        << "SELECT SpaceID, EventStatus FROM %1.tbl_eventin" << QStringList {"1|2"};
    // The counted own changes are carried over: one row without a time stamp per count, the
    // counters stay.
    QTest::newRow("own changes not yet read back")
        << "tbl_ownchange"
        << QStringList {"INSERT INTO %1.tbl_file (SpaceID, Name, Path, Flags, NameConfirmed) VALUES "
                        "(1, 'a', '/', 0, 0), (1, 'b', '/', 0, 1), (2, 'c', '/', 1, 3), (2, 'd', '/', 0, "
                        "NULL)"}
        << "SELECT f.Name, IFNULL(f.NameConfirmed, 'N'), COUNT(o.ID), COUNT(o.EventTime) FROM %1.tbl_file f "
           "LEFT JOIN "
           "%1.tbl_ownchange o ON o.SpaceID = f.SpaceID AND o.FileID = f.ID GROUP BY f.ID ORDER BY f.Name"
        << QStringList {"a|0|0|0", "b|1|1|0", "c|3|3|0", "d|N|0|0"};
    // The tables the ledger took over: their rows are carried over (a passed entry's position as
    // the log writes it, each since the carry-over, its next look at once), and the tables go.
    const QString ledger = QStringLiteral(
        "SELECT SpaceID, Kind, ItemKey, Looks, NextLook, Since > 1600000000000, Cause, IFNULL(Name, 'N'), "
        "IFNULL(Size, 'N'), IFNULL(CopyTag, 'N'), IFNULL(CopySize, 'N'), IFNULL(CopyModified, 'N') FROM "
        "%1.tbl_ledger "
        "ORDER BY Kind, SpaceID, ItemKey");
    // Left without its closing parenthesis on purpose: the data rows append either the copy
    // columns and the key, or the key alone, to get the two older forms of the table.
    const QString givenUp = QStringLiteral(
        "CREATE TABLE %1.tbl_givenupblob (SpaceID INT UNSIGNED NOT NULL, GlobalID VARBINARY(255) NOT NULL, "
        "FileName TEXT NULL, Size BIGINT NULL, Looks INT UNSIGNED NOT NULL DEFAULT 0, NextLook BIGINT NOT "
        "NULL "
        "DEFAULT 0, Cause INT UNSIGNED NOT NULL DEFAULT 0");
    const QString passed = QStringLiteral("CREATE TABLE %1.tbl_passedlogentry (ID INT UNSIGNED NOT NULL "
                                          "AUTO_INCREMENT, SpaceID INT UNSIGNED NOT "
                                          "NULL, LogPosition VARBINARY(255) NOT NULL, MsgSize BIGINT "
                                          "UNSIGNED NULL, Looks INT UNSIGNED NOT NULL "
                                          "DEFAULT 0, PRIMARY KEY (ID), UNIQUE KEY "
                                          "UniqPassedLogEntrySpaceIDLogPosition (SpaceID, LogPosition))");
    // Both old tables are seeded, to show that they merge into one: blobs become Kind 1, passed
    // entries Kind 2. Position '4_1500' must arrive as "4:1500" with MsgSize 77 as Size, while
    // '17' has no separator and stays. V-A precedes V-B although inserted later, because the query
    // sorts by ItemKey. Since is the moment of the carry-over and cannot be predicted, so the
    // query merely tests that it is a recent time and expects 1.
    QTest::newRow("the ledger, from given-up blobs and passed entries")
        << "tbl_ledger"
        << QStringList {givenUp
                   + QStringLiteral(
                       ", CopyTag VARBINARY(128) NULL, CopySize BIGINT NULL, CopyModified BIGINT NULL, "
                       "PRIMARY KEY (SpaceID, GlobalID))"),
               "INSERT INTO %1.tbl_givenupblob VALUES (3, 'V-B', 'b.txt', 300, 2, 1700000000000, 0, "
               "'\"tag\"', 300, "
               "NULL), (3, 'V-A', 'a.txt', NULL, 0, 5, 1, NULL, NULL, NULL)",
               passed,
               "INSERT INTO %1.tbl_passedlogentry (SpaceID, LogPosition, MsgSize, Looks) VALUES (3, "
               "'4_1500', 77, "
               "3), (5, '17', 0, 0)"}
        << ledger
        << QStringList {"3|1|V-A|0|5|1|1|a.txt|N|N|N|N",
               "3|1|V-B|2|1700000000000|1|0|b.txt|300|\"tag\"|300|N", "3|2|4:1500|3|0|1|0|N|77|N|N|N",
               "5|2|17|0|0|1|0|N|0|N|N|N"};
    // Given-up blobs of a database older still, whose rows kept no copy.
    QTest::newRow("the ledger, from given-up blobs without copies")
        << "tbl_ledger"
        << QStringList {givenUp + QStringLiteral(", PRIMARY KEY (SpaceID, GlobalID))"),
               "INSERT INTO %1.tbl_givenupblob VALUES (3, 'V-C', 'c.txt', 12, 1, 9, 2)"}
        << ledger << QStringList {"3|1|V-C|1|9|1|2|c.txt|12|N|N|N"};
    // This device's own entries: due at once, where the writer stored each and its resends kept.
    QTest::newRow("the ledger, from own entries")
        << "tbl_ledger"
        << QStringList {"CREATE TABLE %1.tbl_ownlogentry (ID INT UNSIGNED NOT NULL AUTO_INCREMENT, SpaceID "
                        "INT "
                        "UNSIGNED NOT NULL, GlobalID VARBINARY(64) NOT NULL, WrittenAt VARBINARY(255) NOT "
                        "NULL "
                        "DEFAULT '', ReadAt VARBINARY(255) NOT NULL DEFAULT '', Checks INT UNSIGNED NOT NULL "
                        "DEFAULT 0, Resends INT UNSIGNED NOT NULL DEFAULT 0, PRIMARY KEY (ID), UNIQUE KEY "
                        "UniqOwnLogEntrySpaceIDGlobalID (SpaceID, GlobalID))",
               "INSERT INTO %1.tbl_ownlogentry (SpaceID, GlobalID, WrittenAt, ReadAt, Checks, Resends) "
               "VALUES "
               "(3, 'P-1', '7', '7', 2, 0), (4, 'P-2', '', '', 0, 3)"}
        << "SELECT SpaceID, Kind, ItemKey, Looks, NextLook, Since > 1600000000000, Place, Counter, "
           "IFNULL(Size, 'N') FROM %1.tbl_ledger ORDER BY SpaceID"
        << QStringList {"3|3|P-1|0|0|1|7|0|N", "4|3|P-2|0|0|1||3|N"};
}

void TestDBIndexes::upkeepAddsMissingTables()
{
    QFETCH(QString, table);
    QFETCH(QStringList, seed);
    QFETCH(QString, check);
    QFETCH(QStringList, expected);
    const QString db = DBConnTest::dataBaseName("tables_old");
    QVERIFY(DBConnTest::createDataBase(db));
    // Sorting by ORDINAL_POSITION makes the order of the columns part of the comparison, besides
    // their types and whether they may be NULL.
    const QString tableColumns = QStringLiteral(
        "SELECT TABLE_NAME, COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE FROM INFORMATION_SCHEMA.COLUMNS WHERE "
        "TABLE_SCHEMA = '%1' ORDER BY TABLE_NAME, ORDINAL_POSITION");
    // Must be read before the drop and the seeds: it is the state the upkeep has to bring back.
    const QStringList current = rows(tableColumns.arg(db));
    // A database of the schema before the table.
    QVERIFY(exec(QStringLiteral("DROP TABLE %1.%2").arg(db, table)));
    // The seeds run in list order, since an INSERT may need the old table that the statement
    // before it creates.
    for (const QString &statement : qAsConst(seed))
        QVERIFY2(exec(statement.arg(db)), qPrintable(statement));
    {
        CDBAPI api(QStringLiteral("tst_tables_old"), db);
        TestSupport::LogCapture log;
        QVERIFY(api.addMissingTables());
        QVERIFY2(log.contains(QStringLiteral("adding table \"%1\"").arg(table)), qPrintable(log.text()));
        // Together with the check above: the dropped table is reported, and no other.
        QCOMPARE(log.lines().filter(QStringLiteral("adding table")).size(), 1);
    }
    // Also shows that old tables created by the seeds are gone, since their columns would appear
    // as extra lines.
    QCOMPARE(rows(tableColumns.arg(db)), current);
    // addMissingLookUpIndexes() was not called here, so the added table has to come with its
    // indexes already.
    QCOMPARE(indexCatalogue(db), indexCatalogue(m_NewDataBase));
    QCOMPARE(rows(check.arg(db)), expected);
    {
        CDBAPI api(QStringLiteral("tst_tables_again"), db);
        TestSupport::LogCapture log;
        QVERIFY(api.addMissingTables());
        QVERIFY2(!log.contains(QStringLiteral("adding table")), qPrintable(log.text()));
    }
    // Nothing is carried over twice.
    QCOMPARE(rows(check.arg(db)), expected);
    DBConnTest::dropDataBase(db);
}

void TestDBIndexes::upkeepAddsMissingColumns()
{
    // A database whose tables predate the added columns (and the indexes over them): the upkeep
    // adds each, the rows keep their values and get no value in it (own changes of an older
    // database carry no package mark), and a second start finds nothing to do.
    const QString db = DBConnTest::dataBaseName("columns_old");
    QVERIFY(DBConnTest::createDataBase(db));
    // Includes the default value, so a column added back with another default is noticed as well.
    const QString tableColumns = QStringLiteral(
        "SELECT TABLE_NAME, COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, IFNULL(COLUMN_DEFAULT, 'none') FROM "
        "INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA = '%1' ORDER BY TABLE_NAME, ORDINAL_POSITION");
    const QStringList current = rows(tableColumns.arg(db));
    // The indexes go before the columns. Dropping a column that is still indexed would take it out
    // of the index and could leave a shorter index under the same name, which is not the older
    // schema.
    for (const CDBSchema::SIndex &index : CDBSchema::lookUpIndexes()) {
        for (const CDBSchema::SAddedColumn &column : CDBSchema::addedColumns()) {
            if (index.table == column.table && index.columns.contains(column.column))
                QVERIFY(
                    exec(QStringLiteral("ALTER TABLE %1.%2 DROP INDEX %3").arg(db, index.table, index.name)));
        }
    }
    for (const CDBSchema::SAddedColumn &column : CDBSchema::addedColumns())
        QVERIFY(
            exec(QStringLiteral("ALTER TABLE %1.%2 DROP COLUMN %3").arg(db, column.table, column.column)));
    // Makes sure that there is something for the upkeep to add.
    QVERIFY(rows(tableColumns.arg(db)) != current);
    QVERIFY(exec(
        QStringLiteral("INSERT INTO %1.tbl_ownchange (SpaceID, FileID, EventTime) VALUES (1, 7, 10), (1, 7, "
                       "NULL), (2, 8, 30)")
            .arg(db)));
    // Names its columns instead of using "*", because an added column would otherwise change the
    // text of rows that kept their values.
    const QString ownChanges
        = QStringLiteral("SELECT SpaceID, FileID, IFNULL(EventTime, 'N') FROM %1.tbl_ownchange ORDER BY ID");
    const QStringList before = rows(ownChanges.arg(db));
    {
        CDBAPI api(QStringLiteral("tst_columns_old"), db);
        TestSupport::LogCapture log;
        QVERIFY(api.addMissingTables());
        // Second in order: an index over an added column can be created only once that column
        // exists.
        QVERIFY(api.addMissingLookUpIndexes());
        for (const CDBSchema::SAddedColumn &column : CDBSchema::addedColumns())
            QVERIFY2(
                log.contains(
                    QStringLiteral("adding column \"%1\" to table \"%2\"").arg(column.column, column.table)),
                qPrintable(log.text()));
    }
    // Sorted by position, so the columns must return to their former places and not just to the
    // end of the table.
    QCOMPARE(rows(tableColumns.arg(db)), current);
    QCOMPARE(indexCatalogue(db), indexCatalogue(m_NewDataBase));
    QCOMPARE(rows(ownChanges.arg(db)), before);
    // 3 is the number of rows inserted above: none of them may have received a value in Package.
    QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM %1.tbl_ownchange WHERE Package IS NULL").arg(db)),
        QStringList {QStringLiteral("3")});
    {
        CDBAPI api(QStringLiteral("tst_columns_again"), db);
        TestSupport::LogCapture log;
        QVERIFY(api.addMissingTables());
        QVERIFY2(!log.contains(QStringLiteral("adding column")), qPrintable(log.text()));
    }
    DBConnTest::dropDataBase(db);
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestDBIndexes)
#include "tst_dbindexes.moc"
