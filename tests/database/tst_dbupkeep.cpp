// Schema upkeep, column updates and the statement clean-up of the database
// access object, on the shared test server. Every change is made on tables of
// this run's own (tst_upk_<pid>_...) in "qv2", so parallel tests never meet.
#include "TestDatabase.h"
#include "TestSupport.h"
#include "dbapi/CDBAPI.h"
#include "dbapi/CDBExceptions.h"
#include "dbapi/CDBSchema.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QtTest>

namespace {

// Opening and closing must use the same name, as Qt finds a connection by it.
const char *const cConnection = "tst_dbupkeep";

} // namespace

// The tests make a change through m_API and mostly read the result back through m_Db, a connection
// of their own, so the object under test does not vouch for itself. init() and cleanup() give each
// test function, and each data row, a fresh table.
class TestDBUpkeep : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void tableExists();
    void columnExists();
    void addColumnAfterColumn();
    void changeAndDropColumns();
    void defaultExists();
    void indexes();
    void engine();
    void copyColumnValues();
    void updateTable();
    void unsafeNamesAreRefused_data();
    void unsafeNamesAreRefused();
    void unpreparableChangeAnswersFalse();
    void serverErrorRaises();
    void userNameByGlobalDeviceID();
    void cleanUpRessources();
    void cleanUpWithoutConnection();

private:
    QStringList rows(const QString &statement);
    bool exec(const QString &statement);
    QStringList columnNames();

    // Only a handle: copies share the connection, and it counts as in use while one of them is
    // alive.
    QSqlDatabase m_Db;
    // Owned by this object and shared by the tests, so prepared statements can outlive a single
    // test.
    CDBAPI *m_API = nullptr;
    QString m_Table;
    // Marks this run's rows in the shared tables tbl_user and tbl_device, where a table of its own
    // is not possible.
    quint32 m_SpaceID = 0;
};

void TestDBUpkeep::initTestCase()
{
    QVERIFY(TestDatabase::useFixtureHome());
    m_Db = TestDatabase::openFixtureConnection(QString::fromLatin1(cConnection));
    QVERIFY(m_Db.isOpen());
    m_API = new CDBAPI(QStringLiteral("tst_dbupkeep"), QString());
    // The process ID keeps the names of test programs running at the same time on one machine
    // apart.
    m_Table = QStringLiteral("tst_upk_%1").arg(QCoreApplication::applicationPid());
    // Gives 3000000000 to 3999999999, since bounded() excludes its limit. This still fits into 32
    // unsigned bits, whose maximum is 4294967295.
    m_SpaceID = 3000000000u + QRandomGenerator::global()->bounded(1000000000u);
}

void TestDBUpkeep::cleanupTestCase()
{
    delete m_API;
    m_API = nullptr;
    // The handle is let go before the connection is closed. Qt warns that a connection is still in
    // use when it is removed while a handle to it exists.
    m_Db = QSqlDatabase();
    TestDatabase::closeConnection(QString::fromLatin1(cConnection));
}

void TestDBUpkeep::init()
{
    // The columns cover the cases of defaultExists: Status has a real default, Note an explicit
    // NULL, Flags none at all, and ID counts up by itself.
    QVERIFY(exec(QStringLiteral(
        "CREATE TABLE qv2.%1 (ID INT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY, "
        "SpaceID INT UNSIGNED NULL, Flags INT UNSIGNED NULL, Name VARCHAR(50) NULL, "
        "Status INT UNSIGNED NULL DEFAULT 3, Note VARCHAR(20) NULL DEFAULT NULL) ENGINE=InnoDB")
                     .arg(m_Table)));
    // Status and Note are not named, so they start as 3 and NULL. IDs rise with the order of
    // insertion, so ORDER BY ID gives f, d, d2, g in the tests below.
    QVERIFY(exec(
        QStringLiteral("INSERT INTO qv2.%1 (SpaceID, Flags, Name) VALUES (1, 0, 'f'), (1, 1, 'd'), (1, 5, "
                       "'d2'), (2, 4, 'g')")
            .arg(m_Table)));
}

void TestDBUpkeep::cleanup()
{
    // IF EXISTS keeps this quiet when init() failed before the table was there. Qt Test calls
    // cleanup() after a failed test too.
    exec(QStringLiteral("DROP TABLE IF EXISTS qv2.%1").arg(m_Table));
}

QStringList TestDBUpkeep::rows(const QString &statement)
{
    return TestDatabase::rows(m_Db, statement);
}

bool TestDBUpkeep::exec(const QString &statement)
{
    return TestDatabase::exec(m_Db, statement);
}

QStringList TestDBUpkeep::columnNames()
{
    // Sorted by position, so a test can check where a column was put and not only that it exists.
    return rows(
        QStringLiteral("SELECT COLUMN_NAME FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA = 'qv2' AND "
                       "TABLE_NAME = '%1' ORDER BY ORDINAL_POSITION")
            .arg(m_Table));
}

void TestDBUpkeep::tableExists()
{
    QVERIFY(m_API->tableExists(m_Table));
    // A table of the product schema, next to the one made in init().
    QVERIFY(m_API->tableExists(QStringLiteral("tbl_file")));
    QVERIFY(!m_API->tableExists(QStringLiteral("tbl_no_such_table")));
    // A table of another schema does not count.
    QVERIFY(!m_API->tableExists(QStringLiteral("user")));
}

void TestDBUpkeep::columnExists()
{
    QVERIFY(m_API->columnExists(m_Table, QStringLiteral("Flags")));
    QVERIFY(!m_API->columnExists(m_Table, QStringLiteral("NoSuchColumn")));
    QVERIFY(m_API->columnExists(QStringLiteral("tbl_space"), QStringLiteral("RestoreID")));
    QVERIFY(m_API->columnExists(QStringLiteral("tbl_version"), QStringLiteral("ArchiveFingerprint")));
}

void TestDBUpkeep::addColumnAfterColumn()
{
    // The definition is passed as plain SQL. With NOT NULL the rows already in the table need a
    // value, which the default supplies.
    QVERIFY(m_API->alterTableAddColumnAfterColumn(m_Table, QStringLiteral("RestoreID"),
        QStringLiteral("BIGINT UNSIGNED NOT NULL DEFAULT 1"), QStringLiteral("Flags")));
    // Without a column to follow, the new one goes to the end, behind Note.
    QVERIFY(m_API->alterTableAddColumn(m_Table, QStringLiteral("Tail"), QStringLiteral("INT NULL")));
    QCOMPARE(columnNames(),
        QStringList() << "ID"
                      << "SpaceID"
                      << "Flags"
                      << "RestoreID"
                      << "Name"
                      << "Status"
                      << "Note"
                      << "Tail");
    // Rows already there get the default.
    QCOMPARE(
        rows(QStringLiteral("SELECT DISTINCT RestoreID FROM qv2.%1").arg(m_Table)), QStringList() << "1");
    QVERIFY(m_API->columnExists(m_Table, QStringLiteral("RestoreID")));
}

void TestDBUpkeep::changeAndDropColumns()
{
    // Renames and widens in one step. The rows are read back below to show that their values
    // survive.
    QVERIFY(m_API->alterTableChangeColumn(
        m_Table, QStringLiteral("Name"), QStringLiteral("FileName"), QStringLiteral("VARCHAR(80) NULL")));
    // Renames Note to Comment and moves it directly behind ID at the same time.
    QVERIFY(m_API->alterTableChangeColumnAfterColumn(m_Table, QStringLiteral("Note"),
        QStringLiteral("Comment"), QStringLiteral("VARCHAR(20) NULL"), QStringLiteral("ID")));
    QVERIFY(m_API->alterTableDropColumn(m_Table, QStringLiteral("Status")));
    // Comment now follows ID, Name has become FileName in its old place, and Status is gone.
    QCOMPARE(columnNames(),
        QStringList() << "ID"
                      << "Comment"
                      << "SpaceID"
                      << "Flags"
                      << "FileName");
    QCOMPARE(rows(QStringLiteral("SELECT FileName FROM qv2.%1 ORDER BY ID").arg(m_Table)),
        QStringList() << "f"
                      << "d"
                      << "d2"
                      << "g");
    // Several clauses in one change.
    QVERIFY(
        m_API->alterTable(m_Table, QStringLiteral("ADD COLUMN A INT NULL, ADD COLUMN B INT NULL AFTER A")));
    // Five columns were left after the drop, so index 5 is the first new one. B names A in its
    // AFTER, so the clauses must be carried out in the given order.
    QCOMPARE(columnNames().mid(5),
        QStringList() << "A"
                      << "B");
}

void TestDBUpkeep::defaultExists()
{
    QVERIFY(m_API->defaultExists(m_Table, QStringLiteral("Status")));
    // A NULL default, and no default at all, are no default.
    QVERIFY(!m_API->defaultExists(m_Table, QStringLiteral("Note")));
    // No DEFAULT clause. A nullable column then falls back to NULL, which counts as no default
    // here.
    QVERIFY(!m_API->defaultExists(m_Table, QStringLiteral("Flags")));
    // AUTO_INCREMENT supplies values but is not a default.
    QVERIFY(!m_API->defaultExists(m_Table, QStringLiteral("ID")));
    // A column that does not exist answers false, just like one without a default, so the answer
    // alone does not tell the two apart.
    QVERIFY(!m_API->defaultExists(m_Table, QStringLiteral("NoSuchColumn")));

    // Everything after the column name is handed over as SQL. Afterwards the default 3 from init()
    // is gone and the same question gets the opposite answer.
    QVERIFY(m_API->alterTableAlterColumn(m_Table, QStringLiteral("Status"), QStringLiteral("DROP DEFAULT")));
    QVERIFY(!m_API->defaultExists(m_Table, QStringLiteral("Status")));

    // The schema's own defaults as the upgrades see them.
    QVERIFY(m_API->defaultExists(QStringLiteral("tbl_space"), QStringLiteral("RestoreID")));
    QVERIFY(!m_API->defaultExists(QStringLiteral("tbl_transferin"), QStringLiteral("Status")));
}

void TestDBUpkeep::indexes()
{
    // Carries the process ID as well, so the name is not found on tables of the fixture schema.
    const QString index = QStringLiteral("IndUpk%1").arg(QCoreApplication::applicationPid());
    QVERIFY(!m_API->indexExists(m_Table, index));
    // The parentheses are part of the argument. Name(10) indexes only the first ten characters of
    // that column.
    QVERIFY(m_API->createIndex(index, m_Table, QStringLiteral("(SpaceID, Name(10), Flags)")));
    // One index over three columns counts once.
    QVERIFY(m_API->indexExists(m_Table, index));
    QVERIFY(
        m_API->indexExists(QStringLiteral("tbl_file"), QStringLiteral("IndFileSpaceIDCreatedPathNameFlags")));
    QVERIFY(m_API->indexExists(QStringLiteral("tbl_history"), QStringLiteral("IndHistoryCreationTimeID")));
    // An index of the same name in another schema does not count.
    QVERIFY(exec(QStringLiteral("CREATE TABLE test_%1 (A INT, KEY %2 (A))")
                     .arg(m_Table, index)
                     .replace(QStringLiteral("test_"), QStringLiteral("mysql.tst_"))));
    // The arg() and replace() calls above turn test_%1 into mysql.tst_ followed by the table name.
    // The index does exist there, but the question is put without a schema and must be answered
    // for qv2 only.
    QVERIFY(!m_API->indexExists(QStringLiteral("tst_%1").arg(m_Table), index));
    // cleanup() only drops the table in qv2, so this one has to be removed here.
    QVERIFY(exec(QStringLiteral("DROP TABLE mysql.tst_%1").arg(m_Table)));

    // Both %1 are filled with the same name: the old three-column index is replaced by one over
    // Flags within a single ALTER TABLE.
    QVERIFY(m_API->alterTable(m_Table, QStringLiteral("DROP INDEX %1, ADD INDEX %1 (Flags)").arg(index)));
    QVERIFY(m_API->indexExists(m_Table, index));
    QVERIFY(m_API->alterTable(m_Table, QStringLiteral("DROP INDEX %1").arg(index)));
    QVERIFY(!m_API->indexExists(m_Table, index));
}

void TestDBUpkeep::engine()
{
    QVERIFY(m_API->engineTypePBXT());
    // Aria is a MariaDB engine and differs from the InnoDB named in init(), so the change can be
    // seen in INFORMATION_SCHEMA.
    QVERIFY(m_API->alterTableChangeEngine(m_Table, QStringLiteral("Aria")));
    QCOMPARE(
        rows(QStringLiteral("SELECT ENGINE FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA = 'qv2' AND "
                            "TABLE_NAME = '%1'")
                 .arg(m_Table)),
        QStringList() << "Aria");
    // The schema's own constant is both the argument and the expected answer, so the test follows
    // when the constant changes.
    QVERIFY(m_API->alterTableChangeEngine(m_Table, CDBSchema::storageEngine()));
    QCOMPARE(
        rows(QStringLiteral("SELECT ENGINE FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA = 'qv2' AND "
                            "TABLE_NAME = '%1'")
                 .arg(m_Table)),
        QStringList() << CDBSchema::storageEngine());
}

void TestDBUpkeep::copyColumnValues()
{
    // The source may be any SQL expression, and an empty condition means the whole table. Flags 0,
    // 1, 5 and 4 give 10, 11, 15 and 14.
    QVERIFY(
        m_API->copyColumnValues(m_Table, QStringLiteral("Status"), QStringLiteral("Flags + 10"), QString()));
    QCOMPARE(rows(QStringLiteral("SELECT Status FROM qv2.%1 ORDER BY ID").arg(m_Table)),
        QStringList() << "10"
                      << "11"
                      << "15"
                      << "14");
    // Only the fourth row has SpaceID 2, so g becomes x and the others stay. A text value has to
    // bring its own SQL quotes.
    QVERIFY(m_API->copyColumnValues(
        m_Table, QStringLiteral("Name"), QStringLiteral("'x'"), QStringLiteral("SpaceID = 2")));
    QCOMPARE(rows(QStringLiteral("SELECT Name FROM qv2.%1 ORDER BY ID").arg(m_Table)),
        QStringList() << "f"
                      << "d"
                      << "d2"
                      << "x");
}

void TestDBUpkeep::updateTable()
{
    // The upgrade form: folders get the marker of "no version in the folder".
    QVERIFY(m_API->updateTableWithCondition(
        m_Table, QStringLiteral("Status"), QStringLiteral("4294967295"), QStringLiteral("Flags IN(1,5)")));
    // Flags 1 and 5 belong to the second and third row. 4294967295 is the largest INT UNSIGNED
    // value, so it just fits; the other two rows keep the default 3.
    QCOMPARE(rows(QStringLiteral("SELECT Status FROM qv2.%1 ORDER BY ID").arg(m_Table)),
        QStringList() << "3"
                      << "4294967295"
                      << "4294967295"
                      << "3");
    // No condition: DISTINCT then leaves a single value only if all four rows were changed.
    QVERIFY(m_API->updateTable(m_Table, QStringLiteral("Note"), QStringLiteral("'all'")));
    QCOMPARE(rows(QStringLiteral("SELECT DISTINCT Note FROM qv2.%1").arg(m_Table)), QStringList() << "all");
    // A server error is logged and answered with false.
    QVERIFY(!m_API->updateTable(m_Table, QStringLiteral("Note"), QStringLiteral("NoSuchColumn")));
    // A negative number is out of range for INT UNSIGNED. The test counts on the server refusing
    // it, as MySQL does in strict mode, and not storing 0 instead.
    QVERIFY(!m_API->updateTableWithCondition(
        m_Table, QStringLiteral("Status"), QStringLiteral("-1"), QStringLiteral("ID = 1")));
}

void TestDBUpkeep::unsafeNamesAreRefused_data()
{
    // Each row is a name that is no plain identifier: two with SQL behind the name, one with the
    // quoting character itself, one with a blank, and the empty one.
    QTest::addColumn<QString>("name");
    QTest::newRow("statement") << "tbl_file; DROP TABLE tbl_file";
    QTest::newRow("quote") << "tbl_file' OR '1'='1";
    QTest::newRow("backquote") << "tbl`file";
    QTest::newRow("blank") << "tbl file";
    QTest::newRow("empty") << "";
}

// The bad name is put in turn into the place of a table, column, index or engine, while the other
// arguments are valid. A false can then be traced to that one name.
void TestDBUpkeep::unsafeNamesAreRefused()
{
    QFETCH(QString, name);
    QVERIFY(!m_API->tableExists(name));
    QVERIFY(!m_API->columnExists(m_Table, name));
    QVERIFY(!m_API->defaultExists(name, QStringLiteral("Flags")));
    QVERIFY(!m_API->indexExists(m_Table, name));
    QVERIFY(!m_API->alterTableAddColumn(name, QStringLiteral("X"), QStringLiteral("INT")));
    // The column to follow goes into the SQL text as well, so it is checked like the new one.
    QVERIFY(
        !m_API->alterTableAddColumnAfterColumn(m_Table, QStringLiteral("X"), QStringLiteral("INT"), name));
    QVERIFY(!m_API->alterTableDropColumn(m_Table, name));
    QVERIFY(!m_API->alterTableChangeColumn(m_Table, QStringLiteral("Name"), name, QStringLiteral("INT")));
    QVERIFY(!m_API->alterTableChangeColumnAfterColumn(
        m_Table, name, QStringLiteral("N"), QStringLiteral("INT"), QStringLiteral("ID")));
    QVERIFY(!m_API->alterTableAlterColumn(name, QStringLiteral("Status"), QStringLiteral("DROP DEFAULT")));
    // An engine name is held to the same rule as table and column names.
    QVERIFY(!m_API->alterTableChangeEngine(m_Table, name));
    QVERIFY(!m_API->alterTable(name, QStringLiteral("ADD COLUMN X INT")));
    QVERIFY(!m_API->createIndex(name, m_Table, QStringLiteral("(Flags)")));
    QVERIFY(!m_API->copyColumnValues(name, QStringLiteral("Status"), QStringLiteral("1"), QString()));
    QVERIFY(!m_API->updateTable(m_Table, name, QStringLiteral("1")));
    QVERIFY(!m_API->updateTableWithCondition(
        name, QStringLiteral("Status"), QStringLiteral("1"), QStringLiteral("1")));
    QVERIFY(!m_API->repairTable(name));
    // Nothing ran: the table is as it was.
    QCOMPARE(columnNames(),
        QStringList() << "ID"
                      << "SpaceID"
                      << "Flags"
                      << "Name"
                      << "Status"
                      << "Note");
    // The column list of an index is checked too. The name and table are fine here, but the text
    // goes on behind the closing parenthesis.
    QVERIFY(!m_API->createIndex(QStringLiteral("IndX"), m_Table, QStringLiteral("(Flags); DROP TABLE x")));
}

void TestDBUpkeep::unpreparableChangeAnswersFalse()
{
    // Refused when prepared: false, no exception.
    QVERIFY(!m_API->alterTableAddColumn(m_Table, QStringLiteral("X"), QStringLiteral("NOT A TYPE")));
    // The table name is valid, so this gets past the name check and fails only on the unknown
    // clause.
    QVERIFY(!m_API->alterTable(m_Table, QStringLiteral("FROBNICATE")));
    // The open parenthesis makes the UPDATE a syntax error, which is found before any row is
    // touched.
    QVERIFY(!m_API->copyColumnValues(m_Table, QStringLiteral("Status"), QStringLiteral("("), QString()));
}

// The name is well formed and the statement is valid SQL, so neither the name check nor the parser
// stops it; the server misses the table. Callers of the alterTable family must expect an exception
// here, whereas updateTable answers a server error with false.
void TestDBUpkeep::serverErrorRaises()
{
    // A change the server refuses when it runs reaches the caller as an exception.
    QVERIFY(TestSupport::thrown(
        [&] { m_API->alterTableDropColumn(QStringLiteral("tbl_no_such_table"), QStringLiteral("X")); }));
    // The object is still usable.
    QVERIFY(m_API->tableExists(m_Table));
}

void TestDBUpkeep::userNameByGlobalDeviceID()
{
    QVERIFY(
        exec(QStringLiteral("INSERT INTO tbl_user (SpaceID, UserName, RegServerName, GlobalID) VALUES (%1, "
                            "'Zo\u00eb \U0001F600', 'reg', 'user-1')")
                 .arg(m_SpaceID)));
    // The server assigns the ID, and the device row needs it to point to its user. If no row came
    // back, the empty text would leave a gap in the VALUES list below and that insert would fail.
    const QString userID
        = rows(QStringLiteral("SELECT ID FROM tbl_user WHERE SpaceID = %1").arg(m_SpaceID)).value(0);
    QVERIFY(
        exec(QStringLiteral("INSERT INTO tbl_device (SpaceID, UserID, GlobalID, DeviceName) VALUES (%1, %2, "
                            "'device-1', 'laptop')")
                 .arg(m_SpaceID)
                 .arg(userID)));

    // A value from before, to show that the call really overwrites the output argument.
    QString userName = QStringLiteral("stale");
    QVERIFY(m_API->getUserNameByGlobalDeviceID(m_SpaceID, QByteArray("device-1"), userName));
    // Spelled as UTF-8 bytes, independent of the escapes used in the insert. The emoji takes four
    // bytes, so the check also covers the character set on both connections.
    QCOMPARE(userName, QString::fromUtf8("Zo\xC3\xAB \xF0\x9F\x98\x80"));

    // No such device: an exception, and the name stays empty.
    userName = QStringLiteral("stale");
    const auto e = TestSupport::thrown<Exceptions::CDBAPIException>(
        [&] { m_API->getUserNameByGlobalDeviceID(m_SpaceID, QByteArray("device-2"), userName); });
    QVERIFY(e);
    // The pair of codes is what tells a caller that the device is unknown, so both numbers are
    // part of the contract.
    QCOMPARE(e->getPrimaryErrorCode(), 20);
    QCOMPARE(e->getSecondaryErrorCode(), 205);
    // The argument is cleared even though the call ends in an exception; the stale name must not
    // look like an answer.
    QVERIFY(userName.isEmpty());

    // The tables are shared with other tests, so only rows with this run's SpaceID are deleted,
    // the device before the user it refers to.
    QVERIFY(exec(QStringLiteral("DELETE FROM tbl_device WHERE SpaceID = %1").arg(m_SpaceID)));
    QVERIFY(exec(QStringLiteral("DELETE FROM tbl_user WHERE SpaceID = %1").arg(m_SpaceID)));
}

void TestDBUpkeep::cleanUpRessources()
{
    // The getter prepares the statement on first use and returns a reference to it. The reference
    // is kept to watch the same object through the clean-up below.
    QSqlQuery &query = m_API->getPreparedGetUserNameByGlobalDeviceIDQuery();
    QVERIFY(!query.lastQuery().isEmpty());
    // Two calls hand out the same statement.
    QCOMPARE(&m_API->getPreparedGetUserNameByGlobalDeviceIDQuery(), &query);

    m_API->cleanUpRessources();
    // The statement is emptied in place and not destroyed, so the reference stays valid and
    // lastQuery() shows the state.
    QVERIFY(query.lastQuery().isEmpty());
    // A second clean-up finds nothing prepared and must do no harm.
    m_API->cleanUpRessources();
    QVERIFY(query.lastQuery().isEmpty());

    // The next use prepares it again on the same connection.
    QString userName;
    // The device is unknown on purpose, so an exception is expected. It is the lookup's own error,
    // which means the statement had been prepared and run again.
    QVERIFY(TestSupport::thrown<Exceptions::CDBAPIException>(
        [&] { m_API->getUserNameByGlobalDeviceID(m_SpaceID, QByteArray("nobody"), userName); }));
    // Seen through the old reference: the statement was prepared again in the same object.
    QVERIFY(!query.lastQuery().isEmpty());
}

void TestDBUpkeep::cleanUpWithoutConnection()
{
    // An object that never opened its connection has nothing to clear.
    CDBAPI api(QStringLiteral("tst_dbupkeep_idle"), QString());
    // There is no result to compare. The test passes when neither call raises an exception and the
    // object can be destroyed afterwards.
    api.cleanUpRessources();
    api.finalize();
}

// No GUI is needed, but the QCoreApplication made here is, since Qt loads the SQL driver as a
// plugin.
QTEST_GUILESS_MAIN(TestDBUpkeep)
#include "tst_dbupkeep.moc"
