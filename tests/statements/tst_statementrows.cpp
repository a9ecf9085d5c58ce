// The mended statements of the catalogue on real rows of two spaces: LIKE
// values that match only themselves, the version list and the file-system-id
// update held to their space, the file-meta delete on the file-meta table,
// and version-tree rows that never hold a NULL parent.
#include "../database/DBConnTestSupport.h"
#include "dbapi/CDBAPI.h"
#include "dbapi/CDBLikePattern.h"
#include "threading/CException.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// Goes into the name of the database that initTestCase creates and cleanupTestCase drops.
const char *const cRows = "stmtrows";

// The values of one column of every row the executed query returns.
QVariantList column(QSqlQuery &query, int index)
{
    // Reading starts at the query's current position and ends behind the last row, so a second
    // call without running the query again returns an empty list.
    QVariantList values;
    while (query.next())
        values << query.value(index);
    return values;
}

// Sorts the values so that a comparison does not depend on the order of the rows. Duplicates stay
// in the list, so a row returned twice still fails the comparison.
QList<qlonglong> numbers(const QVariantList &values)
{
    QList<qlonglong> result;
    for (const QVariant &value : values)
        result << value.toLongLong();
    std::sort(result.begin(), result.end());
    return result;
}

// Reads each value as UTF-8 bytes, so text columns and binary columns compare alike. Sorted like
// numbers(), with duplicates kept; a NULL becomes an empty string.
QStringList texts(const QVariantList &values)
{
    QStringList result;
    for (const QVariant &value : values)
        result << QString::fromUtf8(value.toByteArray());
    result.sort();
    return result;
}

} // namespace

// Checks prepared statements of CDBAPI against rows planted by plain SQL. The tests write and
// count rows through m_Admin and run the statements through m_DB, so an expectation never rests on
// the code being tested. Most tests plant a near miss beside the wanted row, usually the same
// value in space 2, and check that it is left alone.
class TestStatementRows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test calls this before each test function and also before each row of a data-driven test,
    // so the same fixed ids can be inserted again for the next row.
    void init();

    void likePattern_data();
    void likePattern();
    void likeValuesMatchOnlyThemselves();
    void resetBelowAPathMatchesOnlyThatPath();
    void packageGlobalIDPrefixIsLiteral();
    void spacesWithWaitingOutgoingEvents();
    void fileVersionsByGlobalIDStayInTheirSpace();
    void fileSystemIDByGlobalIDStaysInItsSpace();
    void fileMetasDeletedFromTheFileMetaTable();
    void parentVersionRowsNeverHoldNull();
    void guardedChangesTouchRowsOnce();
    void currentVersionCandidates();
    void highestVersionNumberAsTheJoinedRead_data();
    void highestVersionNumberAsTheJoinedRead();

private:
    // Runs SQL of the test's own on the test database; false (and a warning) on failure.
    bool sql(const QString &statement);
    // The condition goes into the SQL text as it is; callers that want the whole table pass TRUE.
    qlonglong count(const QString &table, const QString &where);
    // Executes a statement whose values are bound already. QVERIFY and QFAIL return from this
    // helper only: the failure is recorded, and the calling test goes on with its next line.
    void run(QSqlQuery &query);

    QString m_DataBase;
    // A copy of the named connection "rowsadmin". It has to be cleared before that connection is
    // closed, as Qt treats a connection as in use while a copy of it lives.
    QSqlDatabase m_Admin;
    // Replaced before each test. The query references a test takes from it are valid only as long
    // as this object, so none may be kept across tests.
    std::unique_ptr<CDBAPI> m_DB;
    // Counts the access objects made, to give each one a name of its own: Rows_1, Rows_2 and so
    // on.
    int m_Serial = 0;
};

// Runs once, in a fixed order: the database has to exist before the admin connection can open on
// it. When a check fails here, Qt Test runs none of the test functions.
void TestStatementRows::initTestCase()
{
    QVERIFY(TestDatabase::useFixtureHome());
    m_DataBase = DBConnTest::dataBaseName(cRows);
    QVERIFY(DBConnTest::createDataBase(m_DataBase));
    m_Admin = TestDatabase::openFixtureConnection(QStringLiteral("rowsadmin"), m_DataBase);
    QVERIFY(m_Admin.isOpen());
}

void TestStatementRows::cleanupTestCase()
{
    // Both users of the database let go before it is dropped: first the access object, then the
    // admin handle, and then the named connection behind that handle.
    m_DB.reset();
    m_Admin = QSqlDatabase();
    TestDatabase::closeConnection(QStringLiteral("rowsadmin"));
    DBConnTest::dropDataBase(m_DataBase);
}

void TestStatementRows::init()
{
    // Every test starts from empty tables and a fresh access object.
    m_DB.reset();
    // A table that a new test fills must be added here. Otherwise its rows stay for the next test,
    // where they can clash with the fixed ids or raise the counts.
    for (const char *table : {"tbl_space", "tbl_file", "tbl_filemeta", "tbl_version", "tbl_versionmeta",
             "tbl_parentversion", "tbl_eventout"})
        QVERIFY(sql(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table))));
    m_DB.reset(new CDBAPI(QStringLiteral("Rows_%1").arg(++m_Serial), m_DataBase));
}

bool TestStatementRows::sql(const QString &statement)
{
    return TestDatabase::exec(m_Admin, statement);
}

qlonglong TestStatementRows::count(const QString &table, const QString &where)
{
    // The two-argument form of arg() fills both places in one pass, so a percent sign followed by
    // a digit inside the condition is not taken for a placeholder.
    return TestDatabase::count(m_Admin, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where));
}

void TestStatementRows::run(QSqlQuery &query)
{
    // Errors arrive as a CException pointer, which the catching code owns and deletes. The message
    // is copied first because QFAIL needs it after the exception is gone.
    try {
        QVERIFY(m_DB->executeQuery(query));
    } catch (CException *e) {
        const QByteArray what = e->what();
        delete e;
        QFAIL(what.constData());
    }
}

void TestStatementRows::likePattern_data()
{
    // The second column is the expected result of escape(); likePattern derives the expected
    // prefix from it. Backslashes are doubled in C++ source, so the literal for the underscore row
    // reads /a\_b/ at run time.
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("plain") << QStringLiteral("/docs/notes/") << QStringLiteral("/docs/notes/");
    // The prefix of an empty value is a lone percent sign, which as a LIKE pattern matches text of
    // any length.
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("underscore") << QStringLiteral("/a_b/") << QStringLiteral("/a\\_b/");
    QTest::newRow("percent") << QStringLiteral("100%/") << QStringLiteral("100\\%/");
    QTest::newRow("backslash") << QStringLiteral("a\\b") << QStringLiteral("a\\\\b");
    // The value is the three characters backslash, percent and underscore. Each gets a backslash
    // of its own, so six characters are expected. The backslash has to be escaped as well, or it
    // would act on the character after it.
    QTest::newRow("all three") << QStringLiteral("\\%_") << QStringLiteral("\\\\\\%\\_");
    // The two letters outside ASCII take two bytes each in UTF-8. None of these bytes equals a
    // percent sign, an underscore or a backslash, so the byte array form must give the same result
    // as the string form.
    QTest::newRow("non-ASCII") << QStringLiteral("/gr\u00fc\u00dfe_%/")
                               << QStringLiteral("/gr\u00fc\u00dfe\\_\\%/");
}

void TestStatementRows::likePattern()
{
    QFETCH(QString, value);
    QFETCH(QString, escaped);
    // Each value goes through the QString and the QByteArray overloads, which must agree. In a
    // prefix the closing percent sign is the one wildcard left; it is added after the escaping and
    // so has no backslash before it.
    QCOMPARE(CDBLikePattern::escape(value), escaped);
    QCOMPARE(CDBLikePattern::prefix(value), escaped + QLatin1Char('%'));
    QCOMPARE(CDBLikePattern::escape(value.toUtf8()), escaped.toUtf8());
    QCOMPARE(CDBLikePattern::prefix(value.toUtf8()), escaped.toUtf8() + '%');
}

// Row 5 is stored with a real backslash in its path: the four in the C++ literal are two in the
// SQL text, and the server's string literal turns these into one.
void TestStatementRows::likeValuesMatchOnlyThemselves()
{
    // Space 1 holds "/a_b/" and look-alikes; space 2 another "/a_b/".
    QVERIFY(sql(QStringLiteral(
        "INSERT INTO tbl_file (ID, SpaceID, Path, Name, Flags) VALUES "
        "(1, 1, '/a_b/', 'one', 0), (2, 1, '/a_b/deep/', 'two', 1), (3, 1, '/axb/', 'three', 0), "
        "(4, 1, '/a%b/', 'four', 0), (5, 1, '/a\\\\_b/', 'five', 0), (6, 2, '/a_b/', 'six', 0), "
        "(7, 1, '/a_b/', 'gone', 2)")));

    // The bound pattern is /a\_b/ followed by a percent sign, so the underscore stands for itself
    // and the content below the path is included.
    QSqlQuery &ids = m_DB->getPreparedExistingDirContentIDsQuery();
    ids.bindValue(QStringLiteral(":fSpaceID"), 1);
    ids.bindValue(QStringLiteral(":fPath"), CDBLikePattern::prefix(QStringLiteral("/a_b/")));
    run(ids);
    // Row 2 is found because its path starts with the prefix. Rows 3, 4 and 5 have another text
    // between a and b, row 6 is in space 2, and row 7 has the right path but Flags 2.
    QCOMPARE(numbers(column(ids, 0)), (QList<qlonglong> {1, 2}));

    // Taken as it is, the same path is a pattern that finds its look-alikes.
    ids.bindValue(QStringLiteral(":fSpaceID"), 1);
    // An unescaped underscore matches exactly one character. It therefore also takes the x of row
    // 3 and the percent sign of row 4, but not row 5, which has two characters between a and b.
    ids.bindValue(QStringLiteral(":fPath"), QStringLiteral("/a_b/%"));
    run(ids);
    QCOMPARE(numbers(column(ids, 0)), (QList<qlonglong> {1, 2, 3, 4}));

    // "%" and "\" in a path are literal too.
    QSqlQuery &paths = m_DB->getPreparedExistingDirContentPathsQuery();
    paths.bindValue(QStringLiteral(":fSpaceID"), 1);
    // Unescaped, this percent sign would match any text between a and b and bring in the paths of
    // rows 1, 3 and 5 as well.
    paths.bindValue(QStringLiteral(":fPath"), CDBLikePattern::prefix(QStringLiteral("/a%b/")));
    run(paths);
    QCOMPARE(texts(column(paths, 0)), QStringList {QStringLiteral("/a%b/")});
    paths.bindValue(QStringLiteral(":fSpaceID"), 1);
    // The path is /a\_b/ with one backslash. Bound without escaping, that backslash would make the
    // underscore literal, and the pattern would find /a_b/ instead of row 5.
    paths.bindValue(QStringLiteral(":fPath"), CDBLikePattern::prefix(QStringLiteral("/a\\_b/")));
    run(paths);
    QCOMPARE(texts(column(paths, 0)), QStringList {QStringLiteral("/a\\_b/")});
}

void TestStatementRows::resetBelowAPathMatchesOnlyThatPath()
{
    // The folder "/a_b" with content, a look-alike folder "/axb", and the same
    // folder in space 2; every entry is present in the space folder.
    QVERIFY(sql(QStringLiteral(
        "INSERT INTO tbl_file (ID, SpaceID, Path, Name, Flags, CurrentVersionInFSID) VALUES "
        "(1, 1, '/', 'a_b', 1, 4294967295), (2, 1, '/a_b/', 'f', 0, 20), (3, 1, '/a_b/sub/', 'g', 0, 21), "
        "(4, 1, '/', 'axb', 1, 4294967295), (5, 1, '/axb/', 'h', 0, 22), "
        "(6, 2, '/', 'a_b', 1, 4294967295), (7, 2, '/a_b/', 'f', 0, 23)")));
    // The folder is bound in two ways: its own row by parent path and name, its content by the
    // prefix pattern in :fPath_1. Binding only one of them would leave out either the folder or
    // what lies below it.
    QSqlQuery &reset = m_DB->getPreparedResetCurrentVersionInFSIDByPathQuery();
    reset.bindValue(QStringLiteral(":fSpaceID"), 1);
    reset.bindValue(QStringLiteral(":fPath"), QStringLiteral("/"));
    reset.bindValue(QStringLiteral(":fName"), QStringLiteral("a_b"));
    reset.bindValue(QStringLiteral(":fPath_1"), CDBLikePattern::prefix(QStringLiteral("/a_b/")));
    run(reset);
    // Three rows change: the folder itself (1), a file directly in it (2) and a file in a
    // subfolder (3).
    QCOMPARE(reset.numRowsAffected(), 3);
    // The count over the whole table and the count over ids 1 to 3 are both 3. Together they prove
    // that rows 4 to 7, the look-alike folder and space 2, kept their values.
    QCOMPARE(count(QStringLiteral("tbl_file"), QStringLiteral("CurrentVersionInFSID IS NULL")), qlonglong(3));
    QCOMPARE(
        count(QStringLiteral("tbl_file"), QStringLiteral("ID IN (1, 2, 3) AND CurrentVersionInFSID IS NULL")),
        qlonglong(3));
}

void TestStatementRows::packageGlobalIDPrefixIsLiteral()
{
    QVERIFY(sql(QStringLiteral("INSERT INTO tbl_file (ID, SpaceID, Path, Name, Flags) VALUES "
                               "(1, 1, '/', 'x', 0), (2, 1, '/', 'y', 0), (3, 2, '/', 'z', 0)")));
    // Row 2 differs from the prefix only where the underscore stands, so an unescaped pattern
    // would return it. Row 3 starts with the prefix but belongs to space 2.
    QVERIFY(
        sql(QStringLiteral("INSERT INTO tbl_version (ID, SpaceID, FileID, GlobalID, VersionNo, Flags) VALUES "
                           "(1, 1, 1, 'pk_1', 1, 0), (2, 1, 2, 'pkx1', 1, 0), (3, 2, 3, 'pk_2', 1, 0)")));
    QSqlQuery &package = m_DB->getPreparedPackageGlobalVersionIDsQuery();
    package.bindValue(QStringLiteral(":fSpaceID"), 1);
    package.bindValue(QStringLiteral(":vGlobalID"), CDBLikePattern::prefix(QByteArray("pk_")));
    run(package);
    QCOMPARE(texts(column(package, 0)), QStringList {QStringLiteral("pk_1")});
}

void TestStatementRows::spacesWithWaitingOutgoingEvents()
{
    // Each space with a waiting outgoing event once, by priority; spaces whose events are all taken
    // (status 2) or that have none are left out.
    QVERIFY(sql(QStringLiteral("INSERT INTO tbl_space (ID, SpaceName, Priority) VALUES "
                               "(1, 'one', 1), (2, 'two', 5), (3, 'three', 3), (4, 'four', 9)")));
    // Space 1 has two events with status 1 and space 2 has three, so a result with one row per
    // event would show duplicates. Space 3 has only a status 2 event, and space 4 has none in
    // spite of the highest priority.
    QVERIFY(sql(QStringLiteral("INSERT INTO tbl_eventout (SpaceID, EventStatus) VALUES "
                               "(1, 1), (1, 1), (1, 2), (2, 1), (3, 2), (2, 1), (2, 1)")));
    QSqlQuery &spaces = m_DB->getPreparedGetSpaceEventListOut();
    run(spaces);
    // The rows are kept in the order they are read, since the order is part of what is tested; the
    // sorting helpers would hide it.
    QList<QPair<qlonglong, qlonglong>> rows;
    while (spaces.next())
        rows << qMakePair(spaces.value(0).toLongLong(), spaces.value(1).toLongLong());
    // Each pair is the space id and its priority. Space 2 with priority 5 comes before space 1
    // with priority 1.
    QCOMPARE(rows, (QList<QPair<qlonglong, qlonglong>> {{2, 5}, {1, 1}}));
}

void TestStatementRows::fileVersionsByGlobalIDStayInTheirSpace()
{
    // One global file id in two spaces (ids are unique only within a space).
    QVERIFY(
        sql(QStringLiteral("INSERT INTO tbl_space (ID, GlobalID) VALUES (1, 'space-1'), (2, 'space-2')")));
    QVERIFY(sql(QStringLiteral(
        "INSERT INTO tbl_file (ID, SpaceID, GlobalID, CreatorID, Path, Name, Flags, CurrentVersionID) VALUES "
        "(1, 1, 'file-g', 'dev', '/', 'a', 0, 1), (2, 2, 'file-g', 'dev', '/', 'a', 0, 3)")));
    // Versions 1 and 2 belong to the file in space 1, version 3 to the file of the same global id
    // in space 2. Matching by the file's global id alone would mix all three.
    QVERIFY(sql(QStringLiteral(
        "INSERT INTO tbl_version (ID, SpaceID, FileID, GlobalID, CreatorID, VersionNo, Flags) VALUES "
        "(1, 1, 1, 'v-1a', 'dev', 1, 0), (2, 1, 1, 'v-1b', 'dev', -1, 0), (3, 2, 2, 'v-2a', 'dev', 1, 0)")));

    QSqlQuery &versions = m_DB->getPreparedGetFileVersionsByGlobalIDQuery();
    versions.bindValue(QStringLiteral(":sGlobalID"), QByteArray("space-1"));
    versions.bindValue(QStringLiteral(":fGlobalID"), QByteArray("file-g"));
    run(versions);
    // The version with number -1 is listed too, so the statement does not filter by version
    // number.
    QCOMPARE(texts(column(versions, 0)), (QStringList {QStringLiteral("v-1a"), QStringLiteral("v-1b")}));

    // The same prepared query runs again with the other space, which shows that the result follows
    // the bound space and not the order of the rows.
    versions.bindValue(QStringLiteral(":sGlobalID"), QByteArray("space-2"));
    versions.bindValue(QStringLiteral(":fGlobalID"), QByteArray("file-g"));
    run(versions);
    QCOMPARE(texts(column(versions, 0)), QStringList {QStringLiteral("v-2a")});
}

void TestStatementRows::fileSystemIDByGlobalIDStaysInItsSpace()
{
    QVERIFY(sql(QStringLiteral("INSERT INTO tbl_file (ID, SpaceID, GlobalID, Path, Name, Flags, FSID) VALUES "
                               "(1, 1, 'file-g', '/', 'a', 0, 11), (2, 2, 'file-g', '/', 'a', 0, 22)")));
    // The value is 1099511627781, too large for 32 bits. Cut to 32 bits it would be stored as 5,
    // and the count below would find no row.
    const quint64 fsid = (quint64(1) << 40) + 5;
    QSqlQuery &update = m_DB->getPreparedUpdateFileEntryFSIDByGlobalIDQuery();
    update.bindValue(QStringLiteral(":fFSID"), fsid);
    update.bindValue(QStringLiteral(":fSpaceID"), 1);
    update.bindValue(QStringLiteral(":fGlobalID"), QByteArray("file-g"));
    run(update);
    QCOMPARE(update.numRowsAffected(), 1);
    QCOMPARE(
        count(QStringLiteral("tbl_file"), QStringLiteral("ID = 1 AND FSID = %1").arg(fsid)), qlonglong(1));
    // The file with the same global id in space 2 keeps its old value 22.
    QCOMPARE(count(QStringLiteral("tbl_file"), QStringLiteral("ID = 2 AND FSID = 22")), qlonglong(1));
}

void TestStatementRows::fileMetasDeletedFromTheFileMetaTable()
{
    QVERIFY(sql(
        QStringLiteral("INSERT INTO tbl_filemeta (SpaceID, FileID, Name) VALUES (1, 1, 'a'), (1, 2, 'b'), "
                       "(2, 3, 'c')")));
    // Rows in the version-meta table for both spaces act as witnesses: a delete that goes to the
    // wrong table changes their number.
    QVERIFY(sql(QStringLiteral("INSERT INTO tbl_versionmeta (ID, SpaceID, VersionID, FileID, Name) VALUES "
                               "(1, 1, 1, 1, 'm'), (2, 2, 2, 3, 'n')")));
    QSqlQuery &fileMetas = m_DB->getPreparedDeleteAllFileMetaEntriesQuery();
    fileMetas.bindValue(QStringLiteral(":fmSpaceID"), 1);
    run(fileMetas);
    QCOMPARE(count(QStringLiteral("tbl_filemeta"), QStringLiteral("SpaceID = 1")), qlonglong(0));
    QCOMPARE(count(QStringLiteral("tbl_filemeta"), QStringLiteral("SpaceID = 2")), qlonglong(1));
    // Both version-meta rows must survive the file-meta delete, including the one of the space
    // just cleared.
    QCOMPARE(count(QStringLiteral("tbl_versionmeta"), QStringLiteral("TRUE")), qlonglong(2));

    // The counterpart is tested the other way round: it clears space 1 of the version-meta table
    // and must leave the remaining file-meta row alone.
    QSqlQuery &versionMetas = m_DB->getPreparedDeleteAllVersionMetaEntriesQuery();
    versionMetas.bindValue(QStringLiteral(":vmSpaceID"), 1);
    run(versionMetas);
    QCOMPARE(count(QStringLiteral("tbl_versionmeta"), QStringLiteral("SpaceID = 1")), qlonglong(0));
    QCOMPARE(count(QStringLiteral("tbl_versionmeta"), QStringLiteral("SpaceID = 2")), qlonglong(1));
    QCOMPARE(count(QStringLiteral("tbl_filemeta"), QStringLiteral("SpaceID = 2")), qlonglong(1));
}

void TestStatementRows::parentVersionRowsNeverHoldNull()
{
    // File 10 in space 1: versions 2 and 3 both derive from 1 (a conflict);
    // version 4 arrives without a known parent. Space 2 has a file 10 of its own.
    QSqlQuery &insert = m_DB->getPreparedInsertParentVersionEntryQuery();
    // Each edge is a space, a version and its parent. The typed QVariant without a value is bound
    // as SQL NULL, which is the case of the version without a known parent.
    const struct
    {
        int space, version;
        QVariant parent;
    } edges[] = {{1, 2, 1}, {1, 3, 1}, {1, 4, QVariant(QVariant::UInt)}, {2, 7, 6}};
    for (const auto &edge : edges) {
        insert.bindValue(QStringLiteral(":pvSpaceID"), edge.space);
        insert.bindValue(QStringLiteral(":pvFileID"), 10);
        insert.bindValue(QStringLiteral(":pvVersionID"), edge.version);
        insert.bindValue(QStringLiteral(":pvParentID"), edge.parent);
        insert.bindValue(QStringLiteral(":pvFlags"), 0);
        // The parent is bound a second time for the display parent, so for version 4 both
        // placeholders receive NULL.
        insert.bindValue(QStringLiteral(":pvDisplayParentID"), edge.parent);
        insert.bindValue(QStringLiteral(":pvClonedVersionID"), 0);
        run(insert);
    }
    QCOMPARE(count(QStringLiteral("tbl_parentversion"), QStringLiteral("ParentID IS NULL")), qlonglong(0));
    // The NULL bound for version 4 is stored as 0. An ordinary SQL comparison with NULL is never
    // true, so a stored NULL could make rows drop out of a query on parents.
    QCOMPARE(count(QStringLiteral("tbl_parentversion"), QStringLiteral("VersionID = 4 AND ParentID = 0")),
        qlonglong(1));

    // Fills the repeated placeholders of a tree statement: the first pair has no suffix, the
    // following ones count from _1. With pairs = 2 that is :pvSpaceID and :pvSpaceID_1, with 6 it
    // goes up to _5. The number must match the uses in the statement, or some placeholders stay
    // unbound.
    const auto bindTree = [](QSqlQuery &query, int space, int pairs) {
        query.bindValue(QStringLiteral(":pvSpaceID"), space);
        query.bindValue(QStringLiteral(":pvFileID"), 10);
        for (int i = 1; i < pairs; ++i) {
            query.bindValue(QStringLiteral(":pvSpaceID_%1").arg(i), space);
            query.bindValue(QStringLiteral(":pvFileID_%1").arg(i), 10);
        }
    };
    // Every open leaf is found, the one without a parent included...
    QSqlQuery &leaves = m_DB->getPreparedGetVersionTreeLeafNodesQuery();
    bindTree(leaves, 1, 2);
    run(leaves);
    // None of 2, 3 and 4 is the parent of another version, so all three are leaves. The parent 0
    // of version 4 matches no version.
    QCOMPARE(numbers(column(leaves, 0)), (QList<qlonglong> {2, 3, 4}));
    // ...and the conflict is not hidden.
    QSqlQuery &conflicted = m_DB->getPreparedGetConflictedVersionsQuery();
    bindTree(conflicted, 1, 6);
    run(conflicted);
    // The file has more than one leaf in space 1, so each of its leaves is reported as conflicted.
    QCOMPARE(numbers(column(conflicted, 0)), (QList<qlonglong> {2, 3, 4}));

    // The other space's tree is its own.
    bindTree(leaves, 2, 2);
    run(leaves);
    QCOMPARE(numbers(column(leaves, 0)), QList<qlonglong> {7});
    // Version 7 is the only leaf of file 10 in space 2, and a single leaf is no conflict.
    bindTree(conflicted, 2, 6);
    run(conflicted);
    QVERIFY(column(conflicted, 0).isEmpty());
}

void TestStatementRows::guardedChangesTouchRowsOnce()
{
    QVERIFY(sql(QStringLiteral("INSERT INTO tbl_file (ID, SpaceID, Path, Name, Flags, NameConfirmed) VALUES "
                               "(1, 1, '/', 'a', 0, 0), (2, 2, '/', 'a', 0, 0)")));
    QVERIFY(sql(QStringLiteral("INSERT INTO tbl_version (ID, SpaceID, FileID, VersionNo, Flags) VALUES "
                               "(1, 1, 1, 1, 4)")));
    // Setting a bit already set, or clearing one already clear, changes no row.
    QSqlQuery &setFlag = m_DB->getPreparedSetFileEntryFlagByIDQuery();
    // The same call runs twice. The first takes Flags from 0 to 4 and changes one row; the second
    // finds the bit set and changes none. Both flag placeholders receive the same bit.
    for (int expected : {1, 0}) {
        setFlag.bindValue(QStringLiteral(":fSpaceID"), 1);
        setFlag.bindValue(QStringLiteral(":fID"), 1);
        setFlag.bindValue(QStringLiteral(":fFlags"), 4);
        setFlag.bindValue(QStringLiteral(":fFlags_1"), 4);
        run(setFlag);
        QCOMPARE(setFlag.numRowsAffected(), expected);
    }
    QSqlQuery &unsetVersionFlag = m_DB->getPreparedUnSetVersionEntryFlagByIDQuery();
    // The version starts with Flags 4, so the first call clears the bit and the second has nothing
    // left to clear.
    for (int expected : {1, 0}) {
        unsetVersionFlag.bindValue(QStringLiteral(":vSpaceID"), 1);
        unsetVersionFlag.bindValue(QStringLiteral(":vID"), 1);
        unsetVersionFlag.bindValue(QStringLiteral(":vFlags"), 4);
        unsetVersionFlag.bindValue(QStringLiteral(":vFlags_1"), 4);
        run(unsetVersionFlag);
        QCOMPARE(unsetVersionFlag.numRowsAffected(), expected);
    }
    // The name-confirmation counter never goes below 0.
    QSqlQuery &dec = m_DB->getPreparedDecNameConfirmedCountQuery();
    dec.bindValue(QStringLiteral(":fSpaceID"), 1);
    dec.bindValue(QStringLiteral(":fID"), 1);
    run(dec);
    // The row was inserted with NameConfirmed 0, so there is nothing to take away and no row may
    // count as changed.
    QCOMPARE(dec.numRowsAffected(), 0);
    QCOMPARE(count(QStringLiteral("tbl_file"), QStringLiteral("ID = 1 AND Flags = 4 AND NameConfirmed = 0")),
        qlonglong(1));
    // The file of the same name in space 2 still has no flag set.
    QCOMPARE(count(QStringLiteral("tbl_file"), QStringLiteral("ID = 2 AND Flags = 0")), qlonglong(1));
    QCOMPARE(count(QStringLiteral("tbl_version"), QStringLiteral("ID = 1 AND Flags = 0")), qlonglong(1));
}

void TestStatementRows::currentVersionCandidates()
{
    // The lowest unnumbered and the highest numbered version of one file,
    // unnumbered first, under the placeholder names of the text.
    QVERIFY(sql(QStringLiteral("INSERT INTO tbl_version (ID, SpaceID, FileID, VersionNo, Flags) VALUES "
                               "(1, 1, 5, 1, 0), (2, 1, 5, 2, 0), (3, 1, 5, -1, 0), (4, 1, 5, -3, 0), "
                               "(5, 2, 5, 9, 0), (6, 1, 6, 4, 0)")));
    QSqlQuery &determine = m_DB->getPreparedDetermineCurrentVersionIDQuery();
    // This statement numbers its placeholders from _1 to _4, without a first one that lacks a
    // suffix. Each place receives the same space and file.
    const auto bindFile = [&](int space, int file) {
        for (int i = 1; i <= 4; ++i) {
            determine.bindValue(QStringLiteral(":vSpaceID_%1").arg(i), space);
            determine.bindValue(QStringLiteral(":vFileID_%1").arg(i), file);
        }
    };
    bindFile(1, 5);
    run(determine);
    // The ids are collected in the order read, because the unnumbered version has to come first.
    QVariantList ids;
    QVariantList numbersRead;
    while (determine.next()) {
        ids << determine.value(0);
        numbersRead << determine.value(1);
    }
    // File 5 has the numbers 1, 2, -1 and -3 in space 1. The lowest below zero is -3 (id 4), the
    // highest above is 2 (id 2). Row 5 with number 9 would win if the space were ignored.
    QCOMPARE(ids, (QVariantList {4, 2}));
    QCOMPARE(numbersRead.value(0).toInt(), -3);
    QCOMPARE(numbersRead.value(1).toInt(), 2);

    // File 6 has a single numbered version and no unnumbered one, so one row comes back instead of
    // two.
    bindFile(1, 6);
    run(determine);
    QCOMPARE(numbers(column(determine, 0)), QList<qlonglong> {6});
    // File 7 has no versions, which gives an empty result rather than a row of NULLs.
    bindFile(1, 7);
    run(determine);
    QVERIFY(column(determine, 0).isEmpty());
}

void TestStatementRows::highestVersionNumberAsTheJoinedRead_data()
{
    // The first column lists the version numbers of one file, separated by commas. The expected
    // value is the largest of them, so -3 and -1 give -1.
    QTest::addColumn<QString>("numbers");
    QTest::addColumn<int>("expected");
    QTest::newRow("one local version") << "-1" << -1;
    QTest::newRow("local versions only") << "-3,-1" << -1;
    QTest::newRow("one synchronised") << "1" << 1;
    QTest::newRow("synchronised and local") << "2,-1,1" << 2;
    QTest::newRow("gaps after deletions") << "7,3,-2" << 7;
    // Here the 0 comes from a stored version. A file without versions gives 0 as well, which the
    // test checks at its end.
    QTest::newRow("zero beside local") << "0,-4" << 0;
}

void TestStatementRows::highestVersionNumberAsTheJoinedRead()
{
    // The version number's read on the file's own versions gives the number the joined read of the
    // last synchronised version gives, whatever the other files and spaces hold.
    QFETCH(QString, numbers);
    QFETCH(int, expected);
    QVERIFY(sql(
        QStringLiteral("INSERT INTO tbl_file (ID, SpaceID, Path, Name, Flags, GlobalID) VALUES "
                       "(5, 1, '/', 'a', 0, 'FA'), (6, 1, '/', 'b', 0, 'FB'), (7, 2, '/', 'a', 0, 'FC')")));
    // The versions get ids from 11 upwards, clear of ids 1 and 2, which are inserted further down.
    int id = 10;
    // Inside this function the name means the fetched text and hides the helper function
    // numbers().
    for (const QString &number : numbers.split(QLatin1Char(',')))
        QVERIFY(sql(QStringLiteral(
            "INSERT INTO tbl_version (ID, SpaceID, FileID, VersionNo, Flags) VALUES (%1, 1, 5, %2, 0)")
                        .arg(++id)
                        .arg(number)));
    // Higher numbers elsewhere: another file of the space and a file of another space.
    QVERIFY(sql(QStringLiteral("INSERT INTO tbl_version (ID, SpaceID, FileID, VersionNo, Flags) VALUES "
                               "(1, 1, 6, 40, 0), (2, 2, 7, 50, 0)")));
    unsigned int versionID = 0;
    int joined = 0;
    QDateTime created;
    qint64 size = 0;
    try {
        // The joined read finds the file by its global id FA, the direct read by its id 5. Both
        // name the same file and must agree on the number.
        QVERIFY(m_DB->getLastSynchronizedVersion(1, "FA", versionID, joined, created, size));
        QCOMPARE(joined, expected);
        QCOMPARE(m_DB->highestVersionNumber(1, 5), expected);
        // A file without versions.
        QVERIFY(sql(QStringLiteral("DELETE FROM tbl_version WHERE FileID = 6")));
        // File 6 has lost its version 40 but still has its row in tbl_file. The result is 0 and
        // not the highest number of some other file.
        QCOMPARE(m_DB->highestVersionNumber(1, 6), 0);
    } catch (CException *e) {
        const QByteArray what = e->what();
        delete e;
        QFAIL(what.constData());
    }
}

// Builds a main() around QCoreApplication, so the tests need no display. The moc output is
// included below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestStatementRows)
#include "tst_statementrows.moc"
