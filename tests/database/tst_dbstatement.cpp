// SQL text builders and the statement with client-side named placeholders:
// composed texts, refused pieces, placeholder parsing and binding, and the
// composed statements run on the real server (lists, empty lists, NULLs,
// Unicode and arbitrary bytes).
#include "DBConnTestSupport.h"
#include "TestSupport.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBPreparedStatement.h"
#include "dbapi/CDBQuery.h"
#include "dbapi/CDBStatement.h"
#include "threading/CException.h"

#include <QSqlDriver>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The assertion text a builder raises, or "" when it raises none.
QString assertionOf(const std::function<void()> &build)
{
    // thrown() runs the callback and hands back what it caught, or null when nothing was raised.
    // The text is copied into a QString here, before the exception object goes away at the end of
    // the function.
    const std::unique_ptr<CException> e = TestSupport::thrown(build);
    return e ? QString::fromLatin1(e->what()) : QString();
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and calls a slot once per row
// when a slot of the same name with _data exists. The builder and placeholder tests only look at
// texts. The last group runs composed statements in a database of this run's own, made in
// initTestCase and dropped in cleanupTestCase.
class TestDBStatement : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void composes_data();
    void composes();
    void refusesMissingPieces();

    void findsPlaceholders_data();
    void findsPlaceholders();
    void composesValues();
    void refusesMixedLists();
    void needsADriver();

    // Must stay before emptyListsAreEmptySets, which needs rows in tbl_apiconfig and adds none
    // itself.
    void runsOnTheServer();
    void emptyListsAreEmptySets();
    void literalsRoundTrip_data();
    void literalsRoundTrip();

private:
    // The pointer belongs to the registered "offline" connection, so callers must not delete it.
    // It is valid until cleanupTestCase removes that connection.
    QSqlDriver *offlineDriver();

    // One name for creating, connecting, counting and dropping, so it must not change after
    // initTestCase.
    QString m_DataBase;
    // Owned by this object. It stays null until the database has been created, and a delete of
    // null does nothing.
    CDBConnection *m_Connection = nullptr;
};

void TestDBStatement::initTestCase()
{
    QVERIFY(TestDatabase::useFixtureHome());
    m_DataBase = DBConnTest::dataBaseName("statement");
    QVERIFY(DBConnTest::createDataBase(m_DataBase));
    // The database has to exist before a connection that names it is opened. A failed QVERIFY
    // returns from this slot at once, and Qt Test then runs none of the test functions.
    m_Connection = new CDBConnection(QStringLiteral("tst_statement"), m_DataBase);
    QVERIFY(m_Connection->aquireConnection());
}

void TestDBStatement::cleanupTestCase()
{
    // The connection goes first, so that it is no longer using the database when that is dropped.
    delete m_Connection;
    DBConnTest::dropDataBase(m_DataBase);
    // Ends the life of the driver handed out by offlineDriver(). For a name that was not
    // registered Qt does nothing here, so this also holds when no test asked for the driver.
    QSqlDatabase::removeDatabase(QStringLiteral("offline"));
}

// Gives the statements a MySQL driver to format values with, without a server behind it.
QSqlDriver *TestDBStatement::offlineDriver()
{
    // Registers the connection once. A second addDatabase with the same name would replace the
    // first one and leave driver pointers handed out earlier dangling.
    if (!QSqlDatabase::contains(QStringLiteral("offline")))
        QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("offline"));
    // The false keeps Qt from opening the connection. The temporary handle dies with this
    // statement, but Qt's registry still holds the connection and thus the driver.
    return QSqlDatabase::database(QStringLiteral("offline"), false).driver();
}

// ---- builders --------------------------------------------------------------------------

void TestDBStatement::composes_data()
{
    // The builders run while the rows are being made, so composes() only compares two finished
    // texts. The column names and types must match the QFETCH lines there.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // Used as expected results of their own and as input for the statements that take a whole
    // select.
    const QString selectA = CDBStatement::createSqlSelectStatement("tbl_a", "ID");
    const QString selectB = CDBStatement::createSqlSelectStatement("tbl_b", "ID");

    // Pieces are pasted in as they stand. The blanks before the commas survive, and nothing is
    // trimmed or quoted.
    QTest::newRow("insert values") << CDBStatement::createSqlInsertValuesStatement(
        "tbl_key", "DeviceName , CreationTime , Data", ":kDeviceName , :kCreationTime , :kData")
                                   << "INSERT INTO tbl_key (DeviceName , CreationTime , Data) VALUES "
                                      "(:kDeviceName , :kCreationTime , :kData)";
    // An empty C string counts as present, only a null pointer is missing. The empty table name
    // leaves two blanks after INTO.
    QTest::newRow("insert empty pieces")
        << CDBStatement::createSqlInsertValuesStatement("", "", "") << "INSERT INTO  () VALUES ()";
    QTest::newRow("insert select") << CDBStatement::createSqlInsertSelectStatement("tbl_x", "A", selectA)
                                   << "INSERT INTO tbl_x (A) SELECT ID FROM tbl_a";
    QTest::newRow("select minimal") << selectA << "SELECT ID FROM tbl_a";
    // The three null pointers leave out GROUP BY, HAVING and ORDER BY. The last two flags are
    // DISTINCT and FOR UPDATE, in that order.
    QTest::newRow("select for update")
        << CDBStatement::createSqlSelectStatement("tbl_file", "CurrentVersionID",
               "SpaceID = :fSpaceID AND GlobalID = :fGlobalID", nullptr, nullptr, nullptr, false, true)
        << "SELECT CurrentVersionID FROM tbl_file WHERE SpaceID = :fSpaceID AND GlobalID = :fGlobalID FOR "
           "UPDATE";
    // Fixes the order of the clauses. The condition "w " keeps its trailing blank, which gives two
    // blanks before GROUP BY.
    QTest::newRow("select every clause") << CDBStatement::createSqlSelectStatement("t", "c", "w ", "g", "h",
        "o", true, true) << "SELECT DISTINCT c FROM t WHERE w  GROUP BY g HAVING h ORDER BY o FOR UPDATE";
    // With C strings an empty condition still writes WHERE, since only null leaves the clause out.
    // The next row shows the other rule for QString pieces.
    QTest::newRow("select empty condition")
        << CDBStatement::createSqlSelectStatement("t", "c", "") << "SELECT c FROM t WHERE ";
    // For optional QString pieces null and empty mean the same: the clause is left out. Here only
    // the order is given, so WHERE, GROUP BY and HAVING are missing from the result.
    QTest::newRow("select string pieces, null and empty optional") << CDBStatement::createSqlSelectStatement(
        QStringLiteral("t"), QStringLiteral("c"), QString(), QStringLiteral(""), QString(),
        QStringLiteral("x DESC"), false, false) << "SELECT c FROM t ORDER BY x DESC";
    QTest::newRow("select string tables, text pieces") << CDBStatement::createSqlSelectStatement(
        QStringLiteral("t"), QStringLiteral("c"), "a = 1", nullptr, nullptr, nullptr, true, false)
                                                       << "SELECT DISTINCT c FROM t WHERE a = 1";
    // Each select gets its own parentheses, so the ORDER BY behind them applies to the whole union
    // and not to the last select.
    QTest::newRow("union of two") << CDBStatement::createSqlUnionSelectStatement(selectA, selectB,
        "VersionID ASC ") << "(SELECT ID FROM tbl_a) UNION (SELECT ID FROM tbl_b) ORDER BY VersionID ASC ";
    // The null after the fifth select is the order, which is left out. FOR UPDATE stands once,
    // outside the parentheses.
    QTest::newRow("union of five")
        << CDBStatement::createSqlUnionSelectStatement(
               selectA, selectB, selectA, selectB, selectA, nullptr, true)
        << "(SELECT ID FROM tbl_a) UNION (SELECT ID FROM tbl_b) UNION (SELECT ID FROM tbl_a) UNION "
           "(SELECT ID FROM tbl_b) UNION (SELECT ID FROM tbl_a) FOR UPDATE";
    // The result brings its own parentheses and can be put into another statement directly. The
    // table text ends in a blank, hence the two blanks before WHERE.
    QTest::newRow("sub-select") << CDBStatement::createSqlSubSelectStatement(
        "tbl_user u LEFT JOIN ( tbl_device d ) ON ( u.ID = d.UserID ) ", "u.ID",
        QStringLiteral("u.SpaceID = :uSpaceID"))
                                << "(SELECT u.ID FROM tbl_user u LEFT JOIN ( tbl_device d ) ON ( u.ID = "
                                   "d.UserID )  WHERE u.SpaceID = "
                                   ":uSpaceID)";
    // A null condition with grouping: HAVING must follow GROUP BY without a WHERE in between. The
    // final true asks for DISTINCT.
    QTest::newRow("sub-select grouped")
        << CDBStatement::createSqlSubSelectStatement(QStringLiteral("tbl_version v"), "v.FileID AS FID ",
               nullptr, "v.FileID", "COUNT( v.FileID ) > 0", true)
        << "(SELECT DISTINCT v.FileID AS FID  FROM tbl_version v GROUP BY v.FileID HAVING COUNT( v.FileID ) "
           "> 0)";
    QTest::newRow("update")
        << CDBStatement::createSqlUpdateStatement(
               "tbl_file f , tbl_version v", "f.CurrentVersionInFSID = v.ID", "f.SpaceID = :fSpaceID")
        << "UPDATE tbl_file f , tbl_version v SET f.CurrentVersionInFSID = v.ID WHERE f.SpaceID "
           "= :fSpaceID";
    // Without a condition no WHERE is written, so the statement would change each row of the
    // table. A null QString in the next row has the same effect.
    QTest::newRow("update without condition") << CDBStatement::createSqlUpdateStatement(
        "tbl_eventout", QStringLiteral("EventStatus = :eoutEventStatus"))
                                              << "UPDATE tbl_eventout SET EventStatus = :eoutEventStatus";
    QTest::newRow("update strings") << CDBStatement::createSqlUpdateStatement(
        QStringLiteral("t"), QStringLiteral("a = 1"), QString())
                                    << "UPDATE t SET a = 1";
    QTest::newRow("delete") << CDBStatement::createSqlDeleteStatement("tbl_apiconfig", "ID = :apicID")
                            << "DELETE FROM tbl_apiconfig WHERE ID = :apicID";
    // Leaving the condition out empties the table when the statement is run, so the text must end
    // right after the table name.
    QTest::newRow("delete all") << CDBStatement::createSqlDeleteStatement("tbl_history")
                                << "DELETE FROM tbl_history";
    QTest::newRow("delete string condition") << CDBStatement::createSqlDeleteStatement("tbl_history",
        QStringLiteral("ID = 1")) << "DELETE FROM tbl_history WHERE ID = 1";
}

void TestDBStatement::composes()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

// Required pieces raise an exception instead of giving broken SQL. For a C string missing means
// null, for a QString it means null or empty, and the assertion text differs accordingly.
void TestDBStatement::refusesMissingPieces()
{
    const QString some = QStringLiteral("x");
    // Each entry pairs a failing call with the part of the assertion text that names the refused
    // argument. The quotes inside expressions such as "tbl" belong to the text that is searched
    // for.
    const struct
    {
        std::function<void()> build;
        const char *expression;
    } cases[] = {
        {[] { CDBStatement::createSqlInsertValuesStatement(nullptr, "c", "v"); }, "\"tbl\""},
        {[] { CDBStatement::createSqlInsertValuesStatement("t", "c", nullptr); }, "\"vals\""},
        {[] { CDBStatement::createSqlInsertSelectStatement("t", "c", QString()); },
            "((!selectStmt.isNull()) && (!selectStmt.isEmpty()))"},
        // The first missing piece wins.
        {[] { CDBStatement::createSqlSelectStatement(nullptr, nullptr); }, "\"tbls\""},
        {[] { CDBStatement::createSqlSelectStatement("t", nullptr); }, "\"cols\""},
        {[] { CDBStatement::createSqlSelectStatement(QString(), QStringLiteral("c")); },
            "((!tbls.isNull()) && (!tbls.isEmpty()))"},
        {[] { CDBStatement::createSqlSelectStatement(QStringLiteral("t"), QStringLiteral("")); },
            "((!cols.isNull()) && (!cols.isEmpty()))"},
        {[some] { CDBStatement::createSqlUnionSelectStatement(some, some, some, some, QString()); },
            "((!selectStmt5.isNull()) && (!selectStmt5.isEmpty()))"},
        {[some] { CDBStatement::createSqlUnionSelectStatement(QString(), some); },
            "((!selectStmt1.isNull()) && (!selectStmt1.isEmpty()))"},
        {[] { CDBStatement::createSqlSubSelectStatement(QString(), "c"); },
            "((!tbls.isNull()) && (!tbls.isEmpty()))"},
        {[] { CDBStatement::createSqlSubSelectStatement("t", nullptr); }, "\"cols\""},
        {[] { CDBStatement::createSqlUpdateStatement("t", QString()); },
            "((!changes.isNull()) && (!changes.isEmpty()))"},
        {[] { CDBStatement::createSqlUpdateStatement(QString(), QStringLiteral("a"), QString()); },
            "((!tbl.isNull()) && (!tbl.isEmpty()))"},
        {[] { CDBStatement::createSqlDeleteStatement(nullptr); }, "\"tbl\""},
    };
    // A builder that raises nothing yields an empty text, which contains neither part, so the
    // check fails then as well. The second check ties the assertion to the builders' own source
    // file.
    for (const auto &entry : cases) {
        const QString text = assertionOf(entry.build);
        QVERIFY2(text.contains(QLatin1String(entry.expression)), qPrintable(text));
        QVERIFY2(text.contains(QLatin1String("CDBStatement.cpp")), qPrintable(text));
    }
    // The counter-check: a complete call gives the empty text, so the matches above do come from
    // the refused pieces.
    QCOMPARE(assertionOf([] { CDBStatement::createSqlSelectStatement("t", "c"); }), QString());
}

// ---- placeholders ------------------------------------------------------------------------

void TestDBStatement::findsPlaceholders_data()
{
    // Positions are zero-based offsets of the colon in the text, listed in the order of the names.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<int>>("positions");

    QTest::newRow("none") << "SELECT 1" << QStringList() << QList<int>();
    // The first name takes offsets 0 to 6 and " AND " takes 7 to 11, so the second starts at 12. A
    // search for the shorter name alone would also hit the start of the longer one.
    QTest::newRow("longer name not cut")
        << ":fFlags AND :fFlags_1" << QStringList {":fFlags", ":fFlags_1"} << QList<int> {0, 12};
    // A repeated name is listed once per occurrence, since each place in the text has to be
    // filled.
    QTest::newRow("same name twice") << "a = :x OR b = :x" << QStringList {":x", ":x"} << QList<int> {4, 14};
    // A colon inside quotes is plain text. The closing quote must end that state again, or :yes at
    // offset 18 would be missed.
    QTest::newRow("quoted colon, then found again")
        << "a = ':no' AND b = :yes" << QStringList {":yes"} << QList<int> {18};
    // A colon starts a placeholder only when a name follows at once. Neither side of x::y counts,
    // nor does a colon before a blank or at the end of the text.
    QTest::newRow("double colon, end, blank")
        << "CONCAT(a, '::', b) = x::y AND c : d AND e = :" << QStringList() << QList<int>();
    // The name stops before the two-byte character, so the x behind it is not part of it either.
    QTest::newRow("non-ASCII letters end a name")
        << QString::fromUtf8(":ab\xC3\xA4x") << QStringList {":ab"} << QList<int> {0};
}

void TestDBStatement::findsPlaceholders()
{
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    QFETCH(QList<int>, positions);
    // A new statement for each row, so no placeholders or values carry over from the row before.
    CDBPreparedStatement statement;
    QVERIFY(statement.prepare(offlineDriver(), text));
    QStringList foundNames;
    QList<int> foundPositions;
    for (const SPlaceHolder &holder : statement.placeHolders()) {
        foundNames << holder.m_Name;
        foundPositions << holder.m_Position;
    }
    QCOMPARE(foundNames, names);
    QCOMPARE(foundPositions, positions);
    // Only a text without placeholders can be compared as a whole. In the other rows the unbound
    // names would come out as NULL.
    if (names.isEmpty())
        QCOMPARE(statement.getPrepared(), text);
}

void TestDBStatement::composesValues()
{
    CDBPreparedStatement statement;
    statement.prepare(
        offlineDriver(), QStringLiteral("ID IN (:hID) AND Type NOT IN (:hType) AND F = :f AND G = :g"));
    // Nothing bound: every placeholder is NULL.
    QCOMPARE(statement.getPrepared(),
        QStringLiteral("ID IN (NULL) AND Type NOT IN (NULL) AND F = NULL AND G = NULL"));

    // The values come out in reverse, 1, 2, 3 as 3,2,1. For IN and NOT IN the order has no
    // meaning, but the expected texts depend on it.
    QVERIFY(statement.bindValue(QStringLiteral(":hID"), QVariantList {1u, 2u, 3u}));
    QVERIFY(statement.bindValue(QStringLiteral(":hType"), QVariantList {7}));
    // The quote inside the value is doubled, so the literal does not end early.
    QVERIFY(statement.bindValue(QStringLiteral(":f"), QStringLiteral("it's")));
    // Unbound ":g" stays NULL; it never takes the first bound value.
    QCOMPARE(statement.getPrepared(),
        QStringLiteral("ID IN (3,2,1) AND Type NOT IN (7) AND F = 'it''s' AND G = NULL"));

    // Binding again replaces; a name without its colon or in another case binds nothing.
    QVERIFY(statement.bindValue(QStringLiteral(":hID"), QVariantList {5u}));
    // bindValue answers true although no placeholder has this name. Its result therefore does not
    // tell whether the value is used, and :g is still NULL below.
    QVERIFY(statement.bindValue(QStringLiteral("g"), 9));
    QVERIFY(statement.bindValue(QStringLiteral(":G"), 9));
    // MySQL has no empty IN (), so an empty list becomes a sub-select without rows. NULL would not
    // do: NOT IN (NULL) is true for no row, while NOT IN over an empty set is true for each one.
    QVERIFY(statement.bindValue(QStringLiteral(":hType"), QVariantList()));
    QCOMPARE(statement.getPrepared(),
        QStringLiteral("ID IN (5) AND Type NOT IN (SELECT NULL FROM DUAL WHERE FALSE) "
                       "AND F = 'it''s' AND G = NULL"));

    CDBPreparedStatement typed;
    typed.prepare(offlineDriver(), QStringLiteral(":b :d :n :s"));
    // The length 3 is needed because the first byte is zero and would end the C string. Bytes are
    // written as hex, so the quote becomes 27 and needs no escaping.
    typed.bindValue(QStringLiteral(":b"), QByteArray("\x00\xff'", 3));
    // The milliseconds are padded to three digits: 7 becomes .007, not .7.
    typed.bindValue(QStringLiteral(":d"), QDateTime(QDate(2020, 2, 3), QTime(4, 5, 6, 7), Qt::UTC));
    // A null value with a type is still written as a bare NULL, without quotes.
    typed.bindValue(QStringLiteral(":n"), QVariant(QVariant::UInt));
    // The value is a, one backslash, b. MySQL reads a backslash as an escape character, so the
    // literal has to carry two.
    typed.bindValue(QStringLiteral(":s"), QStringLiteral("a\\b"));
    QCOMPARE(typed.getPrepared(), QStringLiteral("X'00ff27' '2020-02-03 04:05:06.007' NULL 'a\\\\b'"));
}

void TestDBStatement::refusesMixedLists()
{
    CDBPreparedStatement statement;
    statement.prepare(offlineDriver(), QStringLiteral("ID IN (:id)"));
    QVERIFY(statement.bindValue(QStringLiteral(":id"), QVariantList {1u, 2u}));
    // Must come before the call that logs. Qt Test also fails the test if the announced warning
    // does not appear.
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(QStringLiteral("Attempted to bind value list of different value types")));
    // An unsigned number and a text in one list are refused as a whole. The value bound before
    // stays in place, which the next line shows with 2,1.
    QVERIFY(!statement.bindValue(QStringLiteral(":id"), QVariantList {1u, QStringLiteral("x")}));
    QCOMPARE(statement.getPrepared(), QStringLiteral("ID IN (2,1)"));
    // A string list is one single value, not a list.
    QVERIFY(statement.bindValue(QStringLiteral(":id"), QStringList {QStringLiteral("a")}));
}

void TestDBStatement::needsADriver()
{
    // Nothing was prepared, so the statement has no driver yet, and binding raises an assertion
    // that names m_Driver. This fixes the order of calls: prepare first, then bind.
    CDBPreparedStatement statement;
    const QString text = assertionOf([&statement] { statement.bindValue(QStringLiteral(":a"), 1); });
    QVERIFY2(text.contains(QLatin1String("m_Driver")), qPrintable(text));
    // A null driver is refused when preparing already, not later when a literal is needed.
    QVERIFY(!assertionOf([&statement] { statement.prepare(nullptr, QStringLiteral("x")); }).isEmpty());
}

// ---- on the server -------------------------------------------------------------------------

void TestDBStatement::runsOnTheServer()
{
    // Rows 1..5 of tbl_apiconfig, then list statements that change some of them.
    CDBQuery insert(*m_Connection,
        CDBStatement::createSqlInsertValuesStatement(
            "tbl_apiconfig", "ID, ConfigFile", ":apicID, :apicConfigFile"));
    // The insert is prepared once and reused for five rows. Both values must be bound anew before
    // each run.
    QVERIFY(insert.isPrepared());
    for (uint id = 1; id <= 5; ++id) {
        insert.bindValue(QStringLiteral(":apicID"), id);
        insert.bindValue(QStringLiteral(":apicConfigFile"), QStringLiteral("file%1").arg(id));
        QVERIFY(m_Connection->executeQuery(insert));
    }
    // The list has to be written into the text before the server sees it, since one server
    // placeholder takes one value. The condition becomes ID IN ( 4,2 ) AND ConfigFile !=
    // 'changed'.
    CDBPreparedStatement update;
    update.prepare(m_Connection->getDriver(),
        CDBStatement::createSqlUpdateStatement("tbl_apiconfig", "ConfigFile = :apicConfigFile",
            "ID IN ( :apicID ) AND ConfigFile != :apicConfigFile_1"));
    update.bindValue(QStringLiteral(":apicID"), QVariantList {2u, 4u});
    update.bindValue(QStringLiteral(":apicConfigFile"), QStringLiteral("changed"));
    // The same text needs a second binding because :apicConfigFile_1 is a name of its own. Left
    // unbound it would compare with NULL and match no row.
    update.bindValue(QStringLiteral(":apicConfigFile_1"), QStringLiteral("changed"));
    // The composed text holds no placeholders any more and runs like any plain statement.
    CDBQuery run(*m_Connection, update.getPrepared());
    QVERIFY(run.isPrepared());
    QVERIFY(m_Connection->executeQuery(run));
    // Rows 2 and 4 held file2 and file4, so both match and both change.
    QCOMPARE(m_Connection->getRowsAffected(run), 2);

    CDBQuery check(*m_Connection,
        QStringLiteral("SELECT ID FROM tbl_apiconfig WHERE ConfigFile = 'changed' ORDER BY ID"));
    QVERIFY(m_Connection->executeQuery(check));
    QCOMPARE(m_Connection->getRowCount(check), 2);
    // Read without a next(), so the test relies on the calls above leaving the result on its first
    // row. By the ORDER BY that is the smaller of the two IDs.
    QCOMPARE(check.value(0).toUInt(), 2u);
}

void TestDBStatement::emptyListsAreEmptySets()
{
    // The expected number for NOT IN, counted apart from the statement under test.
    const qlonglong all
        = DBConnTest::count(QStringLiteral("SELECT COUNT(*) FROM %1.tbl_apiconfig").arg(m_DataBase));
    // With an empty table both loop passes would expect 0 and could not tell IN from NOT IN. The
    // rows come from runsOnTheServer.
    QVERIFY(all > 0);
    for (const bool negated : {false, true}) {
        CDBPreparedStatement select;
        select.prepare(m_Connection->getDriver(),
            QStringLiteral("SELECT COUNT(*) FROM tbl_apiconfig WHERE ID %1 ( :apicID )")
                .arg(negated ? QStringLiteral("NOT IN") : QStringLiteral("IN")));
        select.bindValue(QStringLiteral(":apicID"), QVariantList());
        CDBQuery query(*m_Connection, select.getPrepared());
        QVERIFY2(query.isPrepared(), qPrintable(query.lastError().text()));
        QVERIFY(m_Connection->executeQuery(query));
        QVERIFY(query.next());
        // IN over the empty list finds nothing, NOT IN finds the whole table.
        QCOMPARE(query.value(0).toLongLong(), negated ? all : 0);
    }
}

void TestDBStatement::literalsRoundTrip_data()
{
    // A QVariant column, because the type of the value decides both the literal that is written
    // and the comparison in literalsRoundTrip.
    QTest::addColumn<QVariant>("value");
    // Includes the zero byte, the quote and the backslash, which would break a literal written as
    // plain text.
    QByteArray everyByte;
    for (int i = 0; i < 256; ++i)
        everyByte.append(char(i));
    QTest::newRow("every byte") << QVariant(everyByte);
    // Empty but not null, so the server must answer 0 to IS NULL.
    QTest::newRow("empty bytes") << QVariant(QByteArray(""));
    QTest::newRow("quotes and backslashes")
        << QVariant(QStringLiteral("a'b\"c\\d'); DROP TABLE tbl_file; --"));
    // Characters that take four, three and two bytes in UTF-8. The four-byte ones are surrogate
    // pairs in a QString and must arrive as one character each.
    QTest::newRow("4-byte characters")
        << QVariant(QString::fromUtf8("\xF0\x9F\x98\x80 \xF0\x9D\x84\x9E \xE6\x97\xA5\xE6\x9C\xAC \xC3\xA4"));
    QTest::newRow("null text") << QVariant(QVariant::String);
    QTest::newRow("negative") << QVariant(qlonglong(-42));
    // The largest 64-bit value, 2^64 - 1. A detour through a signed number would turn it into -1.
    QTest::newRow("unsigned 64") << QVariant(qulonglong(18446744073709551615ull));
    // A database time in milliseconds, and a fraction: every digit kept.
    QTest::newRow("millisecond time") << QVariant(1620284889123.0);
    // Thirteen decimals; formatting with the usual six significant digits would give -0.123457.
    QTest::newRow("fraction") << QVariant(-0.1234567890123);
}

void TestDBStatement::literalsRoundTrip()
{
    QFETCH(QVariant, value);
    CDBPreparedStatement select;
    // One binding fills both places. The second column lets the server itself tell NULL from an
    // empty value, which a converted result would not show.
    select.prepare(m_Connection->getDriver(), QStringLiteral("SELECT :v, :v IS NULL"));
    select.bindValue(QStringLiteral(":v"), value);
    CDBQuery query(*m_Connection, select.getPrepared());
    QVERIFY2(query.isPrepared(), qPrintable(query.lastError().text()));
    QVERIFY(m_Connection->executeQuery(query));
    QVERIFY(query.next());
    QCOMPARE(query.value(1).toInt(), value.isNull() ? 1 : 0);
    // A null has nothing to compare beyond the IS NULL answer.
    if (value.isNull())
        return;
    switch (value.type()) {
    case QVariant::ByteArray:
        QCOMPARE(query.value(0).toByteArray(), value.toByteArray());
        break;
    case QVariant::String:
        QCOMPARE(query.value(0).toString(), value.toString());
        break;
    case QVariant::Double:
        // QCOMPARE on doubles allows a small relative difference, so it does not demand the same
        // bits.
        QCOMPARE(query.value(0).toDouble(), value.toDouble());
        break;
    default:
        // The 64-bit numbers land here and are compared as decimal text, which works for the
        // signed and the unsigned one alike.
        QCOMPARE(query.value(0).toString(), value.toString());
        break;
    }
}

// Creates a QCoreApplication, which Qt needs for loading the SQL driver plugin, but no GUI. The
// moc file is included below because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestDBStatement)
#include "tst_dbstatement.moc"
