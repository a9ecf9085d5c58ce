// Text collations on the shared test server. An older database whose member,
// server, device, space and invitation names and URLs compare byte-exactly is
// brought to the schema's case-insensitive collation by the schema upkeep,
// rows intact, and a second run changes nothing; a column whose conversion
// would merge two rows of a unique key is left as it was. The catalogue's
// member and space look-ups then find names in other letter case, while paths
// still compare byte-exactly. Each test works in databases of its own.
#include "DBConnTestSupport.h"
#include "TestSupport.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <initializer_list>
#include <utility>

namespace {

using Binding = std::pair<const char *, QVariant>;

// The two collations differ in more than letter case. The first compares code points without
// padding, so 'pc' and 'pc ' are different values. The second ignores case and pads the shorter
// text with blanks, so they are equal.
const char *const cExact = "utf8mb4_nopad_bin";
const char *const cIgnoreCase = "utf8mb4_unicode_ci";

// Runs a catalogue statement with the given values bound; the rows stay on the query.
bool run(CDBAPI &db, QSqlQuery &query, std::initializer_list<Binding> values)
{
    // Binding goes by placeholder name, so the order of the pairs is free, but each name must be
    // spelled as in the prepared statement. A CException raised by the execution comes back as
    // false.
    for (const Binding &value : values)
        query.bindValue(QString::fromLatin1(value.first), value.second);
    return DBConnTest::runStatement(db, query);
}

// Reads the first column of the remaining rows and uses the query up. Sorting frees the
// comparisons from the server's row order, so expected lists must be ascending. Duplicates stay
// in, so a row returned twice by a join makes a test fail.
QList<qlonglong> ids(QSqlQuery &query)
{
    QList<qlonglong> values;
    while (query.next())
        values << query.value(0).toLongLong();
    std::sort(values.begin(), values.end());
    return values;
}

// Gives the form "tbl_user.UserName", which is also how the upkeep's log messages and the `kept`
// column of the test data name a column.
QString qualified(const CDBSchema::STableColumn &column)
{
    return column.table + QLatin1Char('.') + column.column;
}

} // namespace

// The database of the new schema is made once and serves both as the reference catalogue for the
// conversion test and as the working database of the look-up test. The look-ups change only its
// rows and the conversion test reads only its catalogue, so the tests do not depend on their
// order.
class TestDBCollation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void oldDataBaseIsConverted();
    void collidingUniqueKeyKeepsColumn_data();
    void collidingUniqueKeyKeepsColumn();
    void lookUpsIgnoreCase_data();
    void lookUpsIgnoreCase();

private:
    // A database of the program's schema in which the name columns are
    // byte-exact again, as earlier schemas made them.
    bool createOldDataBase(const QString &name);
    QStringList rows(const QString &statement);
    bool exec(const QString &statement);
    qlonglong insert(const QString &statement);
    // Every column of `dataBase` with type, NULL rule, default and collation, in table order.
    QStringList columnCatalogue(const QString &dataBase);
    QStringList indexCatalogue(const QString &dataBase);
    QString collation(const QString &dataBase, const QString &table, const QString &column);
    // The bytes of every name column of `dataBase`, row by row.
    QStringList nameColumnBytes(const QString &dataBase);

    // Both names contain the process ID and are set in initTestCase(). The old database itself is
    // only created by oldDataBaseIsConverted().
    QString m_NewDataBase;
    QString m_OldDataBase;
    // Used for preparing and inspecting data, so that the results of the layer under test are
    // checked over a different connection.
    QSqlDatabase m_Admin;
};

void TestDBCollation::initTestCase()
{
    QVERIFY(TestDatabase::useFixtureHome());
    m_NewDataBase = DBConnTest::dataBaseName("collation");
    m_OldDataBase = DBConnTest::dataBaseName("collation_old");
    QVERIFY(DBConnTest::createDataBase(m_NewDataBase));
    // The connection needs a name other than "admin": dropDataBase() closes "admin" each time, and
    // the collision test calls it after each data row while this connection must stay usable.
    m_Admin = TestDatabase::openFixtureConnection(QStringLiteral("collation_admin"));
    QVERIFY(m_Admin.isOpen());
}

void TestDBCollation::cleanupTestCase()
{
    // Qt cannot properly remove a connection while a QSqlDatabase copy still refers to it, so the
    // member is reset before the name is closed.
    m_Admin = QSqlDatabase();
    TestDatabase::closeConnection(QStringLiteral("collation_admin"));
    // Harmless if the old database was never made, because the drop uses IF EXISTS.
    DBConnTest::dropDataBase(m_OldDataBase);
    DBConnTest::dropDataBase(m_NewDataBase);
}

// Starts from the current schema and turns just the listed columns back, so that collation is the
// intended difference from a new database. Returns false at the first failing step and leaves the
// partly changed database behind.
bool TestDBCollation::createOldDataBase(const QString &name)
{
    if (!DBConnTest::createDataBase(name))
        return false;
    for (const CDBSchema::STableColumn &column : CDBSchema::caseInsensitiveNameColumns()) {
        // MODIFY COLUMN restates the whole definition, so the present type, length included, is
        // read first and repeated. Otherwise the later catalogue comparison would also see a
        // changed type.
        const QString type
            = rows(QStringLiteral("SELECT COLUMN_TYPE FROM INFORMATION_SCHEMA.COLUMNS WHERE "
                                  "TABLE_SCHEMA = '%1' AND TABLE_NAME = '%2' AND COLUMN_NAME = '%3'")
                       .arg(name, column.table, column.column))
                  .value(0);
        // value(0) gives an empty string when no row came back, so a listed column that the schema
        // lacks stops here instead of producing a malformed ALTER statement.
        if (type.isEmpty()
            || !exec(
                QStringLiteral("ALTER TABLE %1.%2 MODIFY COLUMN %3 %4 CHARACTER SET utf8mb4 COLLATE %5 NULL")
                    .arg(name, column.table, column.column, type, QLatin1String(cExact))))
            return false;
    }
    return true;
}

QStringList TestDBCollation::rows(const QString &statement)
{
    return TestDatabase::rows(m_Admin, statement);
}

bool TestDBCollation::exec(const QString &statement)
{
    return TestDatabase::exec(m_Admin, statement);
}

qlonglong TestDBCollation::insert(const QString &statement)
{
    QSqlQuery query(m_Admin);
    if (!query.exec(statement)) {
        qWarning() << statement << query.lastError().text();
        return -1;
    }
    return query.lastInsertId().toLongLong();
}

// The database name is not among the selected values, so the lists of two databases can be
// compared directly. '(none)' keeps a missing default apart from an empty one, and ordering by
// ORDINAL_POSITION makes a moved column show up as a difference.
QStringList TestDBCollation::columnCatalogue(const QString &dataBase)
{
    return rows(QStringLiteral("SELECT TABLE_NAME, COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, "
                               "COALESCE(COLUMN_DEFAULT, '(none)'), COALESCE(CHARACTER_SET_NAME, ''), "
                               "COALESCE(COLLATION_NAME, '') FROM INFORMATION_SCHEMA.COLUMNS WHERE "
                               "TABLE_SCHEMA = '%1' ORDER BY TABLE_NAME, ORDINAL_POSITION")
                    .arg(dataBase));
}

// Gives one row for each part of a key. SUB_PART is NULL when the whole column is indexed, shown
// here as 0, and otherwise the prefix length, such as 10 for URL(10). A conversion that lost a key
// or its prefix would therefore be noticed.
QStringList TestDBCollation::indexCatalogue(const QString &dataBase)
{
    return rows(
        QStringLiteral("SELECT TABLE_NAME, INDEX_NAME, NON_UNIQUE, SEQ_IN_INDEX, COLUMN_NAME, "
                       "COALESCE(SUB_PART, 0) FROM INFORMATION_SCHEMA.STATISTICS WHERE TABLE_SCHEMA = "
                       "'%1' ORDER BY TABLE_NAME, INDEX_NAME, SEQ_IN_INDEX")
            .arg(dataBase));
}

// An unknown column gives an empty string, which equals neither expected collation, so the
// comparison fails.
QString TestDBCollation::collation(const QString &dataBase, const QString &table, const QString &column)
{
    return rows(QStringLiteral("SELECT COLLATION_NAME FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA = "
                               "'%1' AND TABLE_NAME = '%2' AND COLUMN_NAME = '%3'")
                    .arg(dataBase, table, column))
        .value(0);
}

// HEX makes the check independent of collation: 'Dave' is 44617665 and 'dave' is 64617665. The
// marker 'NULL' cannot be mistaken for a value, since N, U and L are not hexadecimal digits. Each
// column's name precedes its rows, so a difference can be traced to its column.
QStringList TestDBCollation::nameColumnBytes(const QString &dataBase)
{
    QStringList bytes;
    for (const CDBSchema::STableColumn &column : CDBSchema::caseInsensitiveNameColumns()) {
        bytes << qualified(column)
              << rows(QStringLiteral("SELECT ID, COALESCE(HEX(%3), 'NULL') FROM %1.%2 ORDER BY ID")
                          .arg(dataBase, column.table, column.column));
    }
    return bytes;
}

void TestDBCollation::oldDataBaseIsConverted()
{
    QVERIFY(createOldDataBase(m_OldDataBase));
    for (const CDBSchema::STableColumn &column : CDBSchema::caseInsensitiveNameColumns())
        QCOMPARE(collation(m_OldDataBase, column.table, column.column), QString::fromLatin1(cExact));
    // Names that differ only in letter case, or not at all, in separate rows;
    // letters beyond ASCII, emoji, a trailing blank and NULL.
    const QString db = m_OldDataBase;
    // All columns are expected to convert below, so rows that become equal ignoring case must not
    // meet in a unique key of the schema. The two Dave rows are in spaces 1 and 2.
    QVERIFY(exec(QStringLiteral("INSERT INTO %1.tbl_user (SpaceID, UserName, RegServerName, GlobalID) VALUES "
                                "(1, 'Dave', 'Reg.Example', 'g1'), (2, 'dave', 'reg.example', 'g1'), "
                                "(3, 'Zo\u00eb \U0001F600 ', 'reg', 'g2'), (4, NULL, NULL, NULL)")
                     .arg(db)));
    QVERIFY(
        exec(QStringLiteral("INSERT INTO %1.tbl_space (SpaceName, OriginalName, LocalName, URL, SpaceRoot, "
                            "MarkerID) VALUES ('Team', 'Team', 'team', 'https://Depot.Example/Team/', "
                            "'/srv/Team', 'M-1'), ('team', 'team', 'Team', 'https://depot.example/team/', "
                            "'/srv/team', NULL)")
                 .arg(db)));
    QVERIFY(exec(QStringLiteral("INSERT INTO %1.tbl_device (SpaceID, UserID, GlobalID, DeviceName) VALUES "
                                "(1, 1, 'd1', 'Laptop'), (2, 2, 'd2', 'laptop')")
                     .arg(db)));
    QVERIFY(
        exec(QStringLiteral("INSERT INTO %1.tbl_key (DeviceName) VALUES ('Laptop'), ('LAPTOP')").arg(db)));
    QVERIFY(exec(QStringLiteral("INSERT INTO %1.tbl_invitation (RegServerName, SpaceName, Inviter, GlobalID) "
                                "VALUES ('Reg.Example', 'Team', 'Dave', 'gs'), ('reg.example', 'team', "
                                "'dave', 'GS')")
                     .arg(db)));
    // Taken before the upkeep runs, as the reference for the check that no stored byte changed.
    const QStringList bytesBefore = nameColumnBytes(db);

    CDBAPI api(QStringLiteral("tst_collation_old"), db);
    {
        // This capture ends with the block. The second run below needs a capture of its own,
        // because the "converted column" messages of this run would make its check fail.
        TestSupport::LogCapture log;
        QVERIFY(api.convertCaseInsensitiveNameColumns());
        for (const CDBSchema::STableColumn &column : CDBSchema::caseInsensitiveNameColumns())
            QVERIFY2(log.contains(QStringLiteral("converted column \"%1\"").arg(qualified(column))),
                qPrintable(log.text()));
    }
    // The same columns, keys and collations as a new database, and the same bytes as before.
    QCOMPARE(columnCatalogue(db), columnCatalogue(m_NewDataBase));
    // Changing a column's collation rebuilds the keys that contain it, so their columns, order,
    // uniqueness and prefix lengths are compared as well.
    QCOMPARE(indexCatalogue(db), indexCatalogue(m_NewDataBase));
    QCOMPARE(nameColumnBytes(db), bytesBefore);

    // Converted already: nothing more to do.
    TestSupport::LogCapture log;
    QVERIFY(api.convertCaseInsensitiveNameColumns());
    QVERIFY2(!log.contains(QStringLiteral("converted column")), qPrintable(log.text()));
    QVERIFY(api.convertCaseInsensitiveNameColumns());
    QCOMPARE(columnCatalogue(db), columnCatalogue(m_NewDataBase));
}

// In `key` and `rows`, %1 stands for the database name, which the test fills in. Each key is an
// extra one, added to the old database to create or just avoid a collision.
void TestDBCollation::collidingUniqueKeyKeepsColumn_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("rows");
    // The column that must keep its byte-exact collation; empty when none.
    QTest::addColumn<QString>("kept");

    // Only the user names differ by case. The server names are identical, so converting
    // RegServerName still leaves (1, 'Dave') and (1, 'dave') distinct. Converting UserName would
    // merge them, so that column alone is kept.
    QTest::newRow("account in one space")
        << "ALTER TABLE %1.tbl_user ADD UNIQUE KEY UniqTestAccount (SpaceID, UserName, RegServerName)"
        << "INSERT INTO %1.tbl_user (SpaceID, UserName, RegServerName) VALUES (1, 'Dave', 'Reg.Example'), "
           "(1, 'dave', 'Reg.Example')"
        << "tbl_user.UserName";
    QTest::newRow("prefix of a URL")
        << "ALTER TABLE %1.tbl_space ADD UNIQUE KEY UniqTestURL (URL(10))"
        << "INSERT INTO %1.tbl_space (URL) VALUES ('https://A/x'), ('https://a/y')"
        << "tbl_space.URL";
    // No letter case is involved: the two names become equal only because the new collation pads
    // with blanks.
    QTest::newRow("trailing blank") << "ALTER TABLE %1.tbl_device ADD UNIQUE KEY UniqTestDevice (DeviceName)"
                                    << "INSERT INTO %1.tbl_device (DeviceName) VALUES ('pc'), ('pc ')"
                                    << "tbl_device.DeviceName";
    // The accounts are equal ignoring case, but SpaceID 1 and 2 keep the keys apart, so every
    // column must be converted.
    QTest::newRow("accounts in two spaces")
        << "ALTER TABLE %1.tbl_user ADD UNIQUE KEY UniqTestAccount (SpaceID, UserName, RegServerName)"
        << "INSERT INTO %1.tbl_user (SpaceID, UserName, RegServerName) VALUES (1, 'Dave', 'Reg.Example'), "
           "(2, 'dave', 'reg.example')"
        << "";
    // A unique key never treats NULLs as equal, so the two rows may coexist even after their names
    // become equal. Reporting a collision here would be wrong.
    QTest::newRow("NULL in the key")
        << "ALTER TABLE %1.tbl_user ADD UNIQUE KEY UniqTestAccount (UserName, RegServerName)"
        << "INSERT INTO %1.tbl_user (UserName, RegServerName) VALUES ('Dave', NULL), ('dave', NULL)"
        << "";
}

void TestDBCollation::collidingUniqueKeyKeepsColumn()
{
    QFETCH(QString, key);
    QFETCH(QString, rows);
    QFETCH(QString, kept);
    // The name is the same for each data row. createDataBase() drops an old copy first, so a row
    // that failed before its own drop does not disturb the next one.
    const QString db = DBConnTest::dataBaseName("collation_key");
    QVERIFY(createOldDataBase(db));
    // Adding the key before the rows lets the server confirm that they are distinct under the
    // byte-exact collation, since a duplicate would make the insert fail. Inside this function
    // `rows` is the fetched text and hides the method of that name.
    QVERIFY(exec(key.arg(db)));
    QVERIFY(exec(rows.arg(db)));
    const QStringList bytesBefore = nameColumnBytes(db);

    bool converted = false;
    {
        // The connection object and the log capture live only in this block, so both are gone
        // before the database is dropped. The result is kept outside for the checks that follow.
        CDBAPI api(QStringLiteral("tst_collation_key"), db);
        TestSupport::LogCapture log;
        converted = api.convertCaseInsensitiveNameColumns();
        if (!kept.isEmpty()) {
            QVERIFY2(log.contains(QStringLiteral("leaving column \"%1\"").arg(kept)), qPrintable(log.text()));
            QVERIFY2(log.contains(QStringLiteral("would be equal ignoring case")), qPrintable(log.text()));
        }
    }
    // One column left as it was is enough for the upkeep to report false, even though the others
    // were converted.
    QCOMPARE(converted, kept.isEmpty());
    for (const CDBSchema::STableColumn &column : CDBSchema::caseInsensitiveNameColumns()) {
        // For "prefix of a URL", only tbl_space.URL may stay byte-exact, so one collision must not
        // stop the remaining columns. An empty `kept` matches no qualified name and thus requires
        // the new collation everywhere.
        const char *expected = qualified(column) == kept ? cExact : cIgnoreCase;
        QCOMPARE(collation(db, column.table, column.column), QString::fromLatin1(expected));
    }
    QCOMPARE(nameColumnBytes(db), bytesBefore);
    DBConnTest::dropDataBase(db);
}

void TestDBCollation::lookUpsIgnoreCase_data()
{
    // Stored: member "Dave" of "Reg.Example" in space 11, space "Team Space" in "/srv/Team".
    QTest::addColumn<QString>("userName");
    // The member and space expectations are independent, so one data row can match the member and
    // miss the space, or the reverse.
    QTest::addColumn<QString>("regServer");
    QTest::addColumn<bool>("sameMember");
    QTest::addColumn<QString>("spaceName");
    QTest::addColumn<QString>("spaceRoot");
    QTest::addColumn<bool>("sameSpace");

    QTest::newRow("as stored") << "Dave"
                               << "Reg.Example" << true << "Team Space"
                               << "/srv/Team" << true;
    QTest::newRow("lower case") << "dave"
                                << "reg.example" << true << "team space"
                                << "/srv/Team" << true;
    QTest::newRow("upper case") << "DAVE"
                                << "REG.EXAMPLE" << true << "TEAM SPACE"
                                << "/srv/Team" << true;
    QTest::newRow("another name") << "Davy"
                                  << "reg.example" << false << "Team Spaces"
                                  << "/srv/Team" << false;
    // The space is still found, because its look-up takes no server name.
    QTest::newRow("another server") << "dave"
                                    << "reg.example.org" << false << "team space"
                                    << "/srv/Team" << true;
    // Paths stay byte-exact: another letter case or a trailing blank is another folder.
    QTest::newRow("space root in other case") << "dave"
                                              << "Reg.Example" << true << "Team Space"
                                              << "/srv/team" << false;
    QTest::newRow("space root with a trailing blank") << "Dave"
                                                      << "reg.example" << true << "team space"
                                                      << "/srv/Team " << false;
}

void TestDBCollation::lookUpsIgnoreCase()
{
    QFETCH(QString, userName);
    QFETCH(QString, regServer);
    QFETCH(bool, sameMember);
    QFETCH(QString, spaceName);
    QFETCH(QString, spaceRoot);
    QFETCH(bool, sameSpace);

    const QString db = m_NewDataBase;
    // All data rows share this database. Without the clean-up, the fixed space ID 11 would be
    // inserted twice and members of an earlier row would be counted again.
    for (const char *table : {"tbl_user", "tbl_usermeta", "tbl_space"})
        QVERIFY(exec(QStringLiteral("DELETE FROM %1.%2").arg(db, QLatin1String(table))));
    QVERIFY(exec(QStringLiteral("INSERT INTO %1.tbl_space (ID, SpaceName, SpaceRoot, GlobalID) VALUES (11, "
                                "'Team Space', '/srv/Team', 'gSpace')")
                     .arg(db)));
    // Only %1 is replaced here. addMember() fills %2 and then %3, so space 11 with status 2 gives
    // VALUES (11, :name, :server, 'gDave', 2). Names are bound rather than pasted in, so they need
    // no quoting.
    const QString addUser
        = QStringLiteral("INSERT INTO %1.tbl_user (SpaceID, UserName, RegServerName, GlobalID, "
                         "UserStatus) VALUES (%2, :name, :server, 'gDave', %3)")
              .arg(db);
    auto addMember = [&](int space, const QString &name, const QString &server, int status) -> qlonglong {
        QSqlQuery query(m_Admin);
        query.prepare(addUser.arg(space).arg(status));
        query.bindValue(QStringLiteral(":name"), name);
        query.bindValue(QStringLiteral(":server"), server);
        if (!query.exec()) {
            qWarning() << query.lastError().text();
            return -1;
        }
        return query.lastInsertId().toLongLong();
    };
    // The member in space 11, the same account as asked for in space 12, and kept outside any space.
    const qlonglong stored = addMember(11, QStringLiteral("Dave"), QStringLiteral("Reg.Example"), 2);
    // This row always carries exactly the account searched for, which makes it the control: it
    // must not appear in a look-up limited to space 11, nor in one told to leave it out.
    const qlonglong asked = addMember(12, userName, regServer, 0);
    const qlonglong kept = addMember(0, QStringLiteral("Dave"), QStringLiteral("Reg.Example"), 0);
    // addMember() returns -1 on failure, so this check stops the test before wrong IDs reach the
    // expected lists.
    QVERIFY(stored > 0 && asked > 0 && kept > 0);

    CDBAPI api(QStringLiteral("tst_collation_lookups"), db);
    const QString none = QStringLiteral("");
    const QList<qlonglong> inSpace = sameMember ? QList<qlonglong> {stored} : QList<qlonglong>();

    // The member look-ups of one space, plain and locking.
    QSqlQuery &exists = api.getPreparedUserExistsQuery();
    // Each placeholder has its own name even where the value repeats, hence the four bindings of
    // 11 beside the first. The list's values live as long as the named list itself, so it can be
    // used for both the plain and the locking query.
    const std::initializer_list<Binding> byAccount
        = {{":uGlobalID", none}, {":uSpaceID_1", 11}, {":umSpaceID_1", 11}, {":umSpaceID_2", 11},
            {":umSpaceID_3", 11}, {":uSpaceID_4", 11}, {":umValue_1", none}, {":umValue_2", none},
            {":umValue_3", none}, {":uUserName", userName}, {":uRegServerName", regServer}};
    QVERIFY(run(api, exists, byAccount));
    QCOMPARE(ids(exists), inSpace);
    // Row locks last until the transaction ends. Rolling back afterwards releases them, so that
    // the later DELETE over the separate admin connection does not have to wait.
    QVERIFY(api.dbConnection().startTransaction());
    QSqlQuery &locking = api.getPreparedUserExistsForUpdateQuery();
    QVERIFY(run(api, locking, byAccount));
    QCOMPARE(ids(locking), inSpace);
    QVERIFY(api.dbConnection().rollbackTransaction());

    // The look-up in every space, leaving out the asking row itself.
    QSqlQuery &everywhere = api.getPreparedUserExistsInAllSpacesForUpdateQuery();
    QVERIFY(run(api, everywhere,
        {{":uGlobalID", none}, {":uID_1", asked}, {":umValue_1", none}, {":umUserID_1", asked},
            {":umValue_2", none}, {":umUserID_2", asked}, {":uUserName", userName},
            {":uRegServerName", regServer}, {":uID_2", asked}}));
    // The member kept in space 0 counts here too. `stored` was inserted before `kept` and has the
    // lower ID, which is the ascending order ids() returns. For another account the list is empty,
    // although the asking row itself would match.
    const QList<qlonglong> elsewhere = sameMember ? QList<qlonglong>({stored, kept}) : QList<qlonglong>();
    QCOMPARE(ids(everywhere), elsewhere);

    // The status updates by account.
    const int changed = sameMember ? 1 : 0;
    // Only the row in space 11 may change, not the same account in spaces 12 or 0. MySQL by
    // default counts just the rows whose values really change, so each update sets a new status: 2
    // becomes 3 and then 4.
    QSqlQuery &status = api.getPreparedUpdateUserStatusByUserNameEntryQuery();
    QVERIFY(run(api, status,
        {{":uUserStatus", 3}, {":uSpaceID", 11}, {":uUserName", userName}, {":uRegServerName", regServer}}));
    QCOMPARE(status.numRowsAffected(), changed);
    QSqlQuery &notActive = api.getPreparedUpdateUserStatusByUserNameExceptActiveEntryQuery();
    QVERIFY(run(api, notActive,
        {{":uUserStatus", 4}, {":uSpaceID", 11}, {":uUserName", userName}, {":uRegServerName", regServer}}));
    QCOMPARE(notActive.numRowsAffected(), changed);

    // The member kept outside any space is deleted by its account.
    QSqlQuery &deleteKept = api.getPreparedDeleteZeroSpaceUsersEntryQuery();
    QVERIFY(run(api, deleteKept, {{":uUserName", userName}, {":uRegServerName", regServer}}));
    // At most one row goes, since the rows in spaces 11 and 12 must survive even when their
    // account matches.
    QCOMPARE(deleteKept.numRowsAffected(), changed);

    // Deleting space 11 keeps the member's row there while the account is a
    // member of another space; otherwise the row is detached.
    QVERIFY(exec(QStringLiteral("DELETE FROM %1.tbl_user WHERE SpaceID = 0").arg(db)));
    // With the space 0 rows gone, only the row in space 12 can count as another membership. All
    // members share the GlobalID 'gDave', yet for "Davy" the row of "Dave" must still be detached,
    // so the account name and server decide.
    QSqlQuery &detach = api.getPreparedUpdateUserForSpaceDeleteEntryQuery();
    QVERIFY(run(api, detach, {{":uSpaceID", 11}}));
    QCOMPARE(detach.numRowsAffected(), sameMember ? 0 : 1);
    QCOMPARE(rows(QStringLiteral("SELECT SpaceID FROM %1.tbl_user WHERE ID = %2").arg(db).arg(stored)),
        QStringList {sameMember ? QStringLiteral("11") : QStringLiteral("0")});

    // The space look-up: its name ignoring case, its folder byte-exactly.
    QSqlQuery &space = api.getPreparedSpaceExists();
    // The bound GlobalID differs from the stored 'gSpace', so a hit can only come from the name
    // together with the folder.
    QVERIFY(run(api, space,
        {{":sSpaceName", spaceName}, {":sSpaceRoot", spaceRoot}, {":sGlobalID", QByteArray("none")}}));
    QCOMPARE(ids(space), sameSpace ? QList<qlonglong> {11} : QList<qlonglong>());
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_GUILESS_MAIN(TestDBCollation)
#include "tst_dbcollation.moc"
