// The statement catalogue against the program's schema on the shared server:
// every statement prepares, the dump matches its golden text, the five ways a
// getter meets a refused statement, lazy preparation, twins and clean-up.
#include "../database/DBConnTestSupport.h"
#include "TestSupport.h"
#include "dbapi/CDBAPI.h"
#include "dbapi/CDBExceptions.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "dbapi/CDBHistoryAPI.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "threading/CException.h"

#include <QFile>
#include <QSet>
#include <QSqlError>
#include <QSqlResult>
#include <QtTest>

#include <memory>

namespace {

// Debug and critical lines are only collected; the rest also reaches the test log.
struct LogCapture : TestSupport::LogCapture
{
    LogCapture()
        : TestSupport::LogCapture({QtWarningMsg, QtFatalMsg, QtInfoMsg})
    {
    }
};

// Finds the entry by the text of its getter name. The reference points into the catalogue itself.
// An unknown name is a mistake in the test data, and qFatal ends the program there, which is why
// no return follows.
const CDBAPI::SStatementInfo &statement(const char *getter)
{
    for (const CDBAPI::SStatementInfo &info : CDBAPI::catalogue()) {
        if (qstrcmp(info.getterName, getter) == 0)
            return info;
    }
    qFatal("no statement %s in the catalogue", getter);
}

// The driver's result behind a query: a statement prepared again gets a new one.
const void *resultOf(const QSqlQuery &query)
{
    return query.result();
}

// The dump ends with a newline, so splitting gives one empty piece too many: 274 lines make 275
// pieces. Just that last piece is dropped; an empty line in the middle stays and keeps the line
// numbers right.
QStringList dumpLines(const QString &dump)
{
    QStringList lines = dump.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

// Works with two databases, one with the whole schema and one without tbl_file. Tests make their
// own CDBAPI objects, since what is under test is mostly which statements an object has built so
// far.
class TestStatementCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void catalogueTable();
    void everyStatementPrepares();
    void dumpMatchesGolden();
    void dumpLabelsAndRepeats();
    void subclassesDumpTheSame();
    void dumpStopsAtAThrowingGetter();

    void nothingPreparedBeforeFirstUse();
    void twinsKeepTheirOwnTexts();
    void countOfEachCallCounts();
    void cleanUpClearsQueriesOnly();
    void cleanUpWithoutValidConnection();
    void failureForms_data();
    void failureForms();
    void connectionThatComesUpLater();

private:
    // Gives each CDBAPI object a name of its own, even where one word is used again, as in the
    // rows of failureForms. With the serial at 0, tag("all") gives Stmtall_0 and the next call
    // ends in _1. The counter is mutable because the method is const.
    QString tag(const char *name) const
    {
        return QStringLiteral("Stmt%1_%2").arg(QLatin1String(name)).arg(m_Serial++);
    }

    QString m_DataBase;
    // The schema without tbl_file: every statement that names it is refused.
    QString m_Broken;
    mutable int m_Serial = 0;
};

void TestStatementCatalogue::initTestCase()
{
    QVERIFY(TestDatabase::useFixtureHome());
    m_DataBase = DBConnTest::dataBaseName("stmtcat");
    m_Broken = DBConnTest::dataBaseName("stmtbroken");
    QVERIFY(DBConnTest::createDataBase(m_DataBase));
    QVERIFY(DBConnTest::createDataBase(m_Broken));
    // Made with the full schema first and then robbed of one table, so that a refusal in this
    // database comes from tbl_file and statements on other tables still prepare.
    QVERIFY(DBConnTest::exec(
        DBConnTest::adminConnection(), QStringLiteral("DROP TABLE %1.tbl_file").arg(m_Broken)));
}

void TestStatementCatalogue::cleanupTestCase()
{
    // IF EXISTS lets the drop pass when initTestCase stopped before this database was made.
    DBConnTest::exec(
        DBConnTest::adminConnection(), QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_Broken));
    DBConnTest::dropDataBase(m_DataBase);
}

void TestStatementCatalogue::catalogueTable()
{
    const QVector<CDBAPI::SStatementInfo> &all = CDBAPI::catalogue();
    // A new statement changes this number, and also the 13 below if it is a CDBPreparedStatement,
    // or the 274 if it joins the dump. At present 426 - 13 = 413 entries are plain queries.
    QCOMPARE(all.size(), 426);
    QSet<QByteArray> getters;
    QSet<QByteArray> members;
    int preparedStatements = 0;
    for (const CDBAPI::SStatementInfo &info : all) {
        const QByteArray getter(info.getterName);
        QVERIFY2(getter.startsWith("getPrepared"), info.getterName);
        QVERIFY2(!getters.contains(getter), info.getterName);
        QVERIFY2(!members.contains(info.memberName), info.memberName);
        QVERIFY2(QByteArray(info.memberName).startsWith("m_Prepared"), info.memberName);
        getters.insert(getter);
        members.insert(info.memberName);
        // Comparing the two tests with != demands exactly one of the call pointers. The next two
        // checks tie the member pointer to the matching call, so other tests may look at one
        // pointer and take the other kind for granted in their else branch.
        QVERIFY((info.callQuery != nullptr) != (info.callPrepared != nullptr));
        QVERIFY((info.queryMember != nullptr) == (info.callQuery != nullptr));
        QVERIFY((info.preparedMember != nullptr) == (info.callPrepared != nullptr));
        if (info.callPrepared)
            ++preparedStatements;
        // Position 0 means that the statement is not in the dump, and such an entry has no label.
        QCOMPARE(info.dumpLabel != nullptr, info.dumpPosition > 0);
        // toString is called without a count, so a getter that needs one has no place in the dump.
        QVERIFY2(!(info.takesCount && info.dumpPosition > 0), info.getterName);
    }
    QCOMPARE(preparedStatements, 13);

    // The dump: positions 1 to 274, each once, labels naming their own statement.
    const QVector<const CDBAPI::SStatementInfo *> &dump = CDBAPI::dumpOrder();
    QCOMPARE(dump.size(), 274);
    for (int i = 0; i < dump.size(); ++i) {
        QCOMPARE(dump[i]->dumpPosition, i + 1);
        const QByteArray label(dump[i]->dumpLabel);
        const QByteArray getter(dump[i]->getterName);
        // Three spellings are allowed: getter name with colon and blank, getter name with colon
        // alone, and member name with colon alone. The golden text depends on them to the
        // character.
        QVERIFY2(
            label == getter + ": " || label == getter + ":" || label == QByteArray(dump[i]->memberName) + ":",
            dump[i]->dumpLabel);
    }
}

void TestStatementCatalogue::everyStatementPrepares()
{
    CDBAPI db(tag("all"), m_DataBase);
    // Failures are collected, so one run names every refused statement and not just the first.
    QStringList failures;
    for (const CDBAPI::SStatementInfo &info : CDBAPI::catalogue()) {
        const QString name = QString::fromLatin1(info.getterName);
        // The exception is caught for each getter on its own, so that one that throws does not end
        // the loop.
        std::unique_ptr<CException> e = TestSupport::thrown([&] {
            if (info.callQuery) {
                QSqlQuery &query = info.callQuery(db);
                // Some getters log or ignore a refused statement and return normally, so the
                // absence of an exception proves nothing; the query's own text and error have to
                // be looked at.
                if (query.lastQuery().isEmpty() || query.lastError().isValid())
                    failures << name + QStringLiteral(": ") + query.lastError().text();
            } else {
                // Written out with every placeholder NULL, the text is an
                // ordinary statement the server must accept.
                QSqlQuery check(db.dbConnection().getConnection());
                const QString text = info.callPrepared(db).getPrepared();
                if (text.isEmpty() || !check.prepare(text))
                    failures << name + QStringLiteral(": ") + check.lastError().text();
            }
        });
        // The message may carry the whole statement, so it is cut to 400 characters.
        if (e)
            failures << name + QStringLiteral(": ") + QString::fromLocal8Bit(e->what()).left(400);
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
}

void TestStatementCatalogue::dumpMatchesGolden()
{
    QFile file(QFINDTESTDATA("statement_dump.golden"));
    QVERIFY2(file.open(QIODevice::ReadOnly), "golden dump missing");
    const QString golden = QString::fromUtf8(file.readAll());
    CDBAPI db(tag("dump"), m_DataBase);
    const QString dump = db.toString();
    const QStringList expected = dumpLines(golden);
    const QStringList actual = dumpLines(dump);
    QStringList differences;
    for (int i = 0; i < qMax(expected.size(), actual.size()); ++i) {
        const QString want = expected.value(i);
        const QString got = actual.value(i);
        if (want != got)
            differences
                << QStringLiteral("line %1\n  expected: %2\n  actual:   %3").arg(i + 1).arg(want, got);
    }
    if (!differences.isEmpty()) {
        // The whole actual dump, for a look beside the golden one.
        QFile actualFile(TestSupport::tempRoot() + QStringLiteral("/statement_dump.actual"));
        if (actualFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
            actualFile.write(dump.toUtf8());
        differences.prepend(QStringLiteral("actual dump written to ") + actualFile.fileName());
    }
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n'))));
    // Compares the texts as a whole as well, because dumpLines drops the final newline and would
    // hide its loss.
    QCOMPARE(dump, golden);
}

void TestStatementCatalogue::dumpLabelsAndRepeats()
{
    CDBAPI db(tag("dumps"), m_DataBase);
    const QString first = db.toString();
    QVERIFY(first.endsWith(QLatin1Char('\n')));
    const QStringList lines = dumpLines(first);
    QCOMPARE(lines.size(), 274);
    QVERIFY(lines.first().startsWith(QLatin1String("getPreparedAddTransferOut: ")));
    QVERIFY(lines.last().startsWith(QLatin1String("m_PreparedResetCurrentVersionInFSIDByPath:")));
    QVERIFY(lines[7].startsWith(QLatin1String("getPreparedDeleteEventsInByStateQuery:")));
    QVERIFY(lines[7].at(int(qstrlen("getPreparedDeleteEventsInByStateQuery:"))) != QLatin1Char(' '));
    QVERIFY(lines[8].startsWith(QLatin1String("getPreparedDeleteEventOut: ")));

    // Every statement of the dump is built now; a second dump prepares none again.
    QHash<const CDBAPI::SStatementInfo *, const void *> results;
    for (const CDBAPI::SStatementInfo *info : CDBAPI::dumpOrder()) {
        if (info->queryMember) {
            QVERIFY2(!info->queryMember(db)->lastQuery().isEmpty(), info->getterName);
            // Keeps the address of the driver's result for each query, to be compared after the
            // second dump. queryMember reaches the query without calling its getter and so builds
            // nothing.
            results.insert(info, resultOf(*info->queryMember(db)));
        } else {
            QVERIFY(info->preparedMember(db)->isPrepared());
        }
    }

    // Only line 40 follows the values bound at the time.
    CDBPreparedStatement &trash = db.getPreparedSetTrashFlagFileEntriesByIDQuery();
    // The list is written into the statement's text, so the bound values appear in the dump as an
    // IN list.
    QVERIFY(trash.bindValue(QStringLiteral(":fID"), QVariantList {7, 8}));
    const QString second = db.toString();
    const QStringList secondLines = dumpLines(second);
    QCOMPARE(secondLines.size(), 274);
    for (int i = 0; i < 274; ++i) {
        if (i == 39)
            continue;
        QCOMPARE(secondLines[i], lines[i]);
    }
    QVERIFY(lines[39] != secondLines[39]);
    // Both orders of the two values are accepted, so the test does not depend on how the list is
    // arranged.
    QVERIFY2(secondLines[39].contains(QLatin1String("ID IN ( 7,8 )"))
            || secondLines[39].contains(QLatin1String("ID IN ( 8,7 )")),
        qPrintable(secondLines[39]));
    // The same address as before the second dump shows that toString used the built query again.
    for (auto it = results.cbegin(); it != results.cend(); ++it)
        QVERIFY2(resultOf(*it.key()->queryMember(db)) == it.value(), it.key()->getterName);

    // Statements outside the dump are still empty, and build on their first call.
    for (const CDBAPI::SStatementInfo &info : CDBAPI::catalogue()) {
        // Skips the entries that the dump has built and those that are prepared statements and
        // have no query to look at.
        if (info.dumpPosition != 0 || !info.queryMember)
            continue;
        QVERIFY2(info.queryMember(db)->lastQuery().isEmpty(), info.getterName);
    }
    QVERIFY(!db.getPreparedPathEntries().lastQuery().isEmpty());
}

// Subclasses must give the dump of the base class, line for line, and still build statements
// outside it through their own getters. Each object lives in its own block and is gone before the
// next is made.
void TestStatementCatalogue::subclassesDumpTheSame()
{
    CDBAPI plain(tag("plain"), m_DataBase);
    const QString expected = plain.toString();
    {
        CDBFileSystemAPI fileSystem(tag("fs"), m_DataBase);
        QCOMPARE(fileSystem.toString(), expected);
        QVERIFY(!fileSystem.getPreparedPathEntries().lastQuery().isEmpty());
    }
    {
        CDBHistoryAPI history(tag("history"), m_DataBase);
        QCOMPARE(history.toString(), expected);
        QVERIFY(!history.getPreparedInsertHistory().lastQuery().isEmpty());
        QVERIFY(!history.getPreparedInsertHistoryMeta().lastQuery().isEmpty());
    }
    {
        CDBSpaceModelAPI spaceModel(tag("model"), m_DataBase);
        QCOMPARE(spaceModel.toString(), expected);
        spaceModel.cleanUpRessources();
        // Asks for the text after a clean-up, so the getter has to build it again. The ending
        // tells it from the twin, which goes on with FOR UPDATE.
        QVERIFY(spaceModel.getPreparedGetFileFlagsByIDQuery().lastQuery().endsWith(QLatin1String(":fID")));
    }
    {
        // The one-argument form takes the configured database; nothing runs yet.
        CDBFileSystemAPI configured(tag("configured"));
        QVERIFY(!configured.dbConnection().isValid());
    }
}

void TestStatementCatalogue::dumpStopsAtAThrowingGetter()
{
    // Line 2 reads tbl_file, which this database lacks, and raises.
    CDBAPI db(tag("stop"), m_Broken);
    QString dump;
    std::unique_ptr<CException> e = TestSupport::thrown([&] { dump = db.toString(); });
    QVERIFY(e);
    // The exception leaves toString before its result is assigned, so no partial dump reaches the
    // caller.
    QVERIFY(dump.isEmpty());
    QVERIFY(dynamic_cast<Exceptions::CDBAPIException *>(e.get()));
    QCOMPARE(e->getPrimaryErrorCode(), 40);
    const QVector<const CDBAPI::SStatementInfo *> &order = CDBAPI::dumpOrder();
    // Shows where the dump stopped: the first statement is built, the second was refused and left
    // its member empty, and the third was not reached.
    QVERIFY(!order[0]->queryMember(db)->lastQuery().isEmpty());
    QVERIFY(order[1]->queryMember(db)->lastQuery().isEmpty());
    QVERIFY(order[2]->queryMember(db)->lastQuery().isEmpty());
}

void TestStatementCatalogue::nothingPreparedBeforeFirstUse()
{
    CDBAPI db(tag("lazy"), m_DataBase);
    QVERIFY(!db.dbConnection().isValid());
    for (const CDBAPI::SStatementInfo &info : CDBAPI::catalogue()) {
        // Looks at the members directly, since calling a getter would build the very statement
        // that should not exist yet. A prepared statement must have a null text, that is, one that
        // was not set at all.
        if (info.queryMember)
            QVERIFY2(info.queryMember(db)->lastQuery().isEmpty(), info.getterName);
        else
            QVERIFY2(info.preparedMember(db)->statement().isNull(), info.getterName);
    }
    db.initialize();
    // initialize does not open the connection; the first getter call below does.
    QVERIFY(!db.dbConnection().isValid());

    QSqlQuery &first = db.getPreparedGetFileFlagsByIDQuery();
    QVERIFY(db.dbConnection().isValid());
    QVERIFY(db.dbConnection().isOpen());
    QCOMPARE(first.lastQuery(),
        QStringLiteral("SELECT Flags FROM tbl_file WHERE SpaceID = :fSpaceID AND ID = :fID"));
    const void *result = resultOf(first);
    QSqlQuery &again = db.getPreparedGetFileFlagsByIDQuery();
    // A second call returns the same object with the same driver result, so the statement was not
    // prepared again.
    QCOMPARE(&again, &first);
    QCOMPARE(resultOf(again), result);
    // Only the statement asked for was built.
    QVERIFY(db.getPreparedGetFileFlagsByIDForUpdateQuery().lastQuery() != first.lastQuery());

    // The statement runs through the object's connection.
    first.bindValue(QStringLiteral(":fSpaceID"), 1);
    first.bindValue(QStringLiteral(":fID"), 1);
    QVERIFY(db.executeQuery(first));
    // The query runs without error and finds nothing, as this test database holds no file with
    // these ids.
    QVERIFY(!first.next());
}

// Asks for the twins in both orders, with a new object for each. If two getters shared a member or
// a built mark, the one asked second would return the text of the first, and a single order could
// miss that.
void TestStatementCatalogue::twinsKeepTheirOwnTexts()
{
    const QString plain
        = QStringLiteral("SELECT Flags FROM tbl_file WHERE SpaceID = :fSpaceID AND ID = :fID");
    {
        CDBAPI db(tag("twinA"), m_DataBase);
        QCOMPARE(db.getPreparedGetFileFlagsByIDQuery().lastQuery(), plain);
        QCOMPARE(
            db.getPreparedGetFileFlagsByIDForUpdateQuery().lastQuery(), plain + QLatin1String(" FOR UPDATE"));
        QCOMPARE(db.getPreparedGetApiConfigByIDQuery().lastQuery().isEmpty(), false);
        QVERIFY(db.getPreparedGetAllApiConfigsQuery().lastQuery()
            != db.getPreparedGetApiConfigByIDQuery().lastQuery());
    }
    {
        CDBAPI db(tag("twinB"), m_DataBase);
        QCOMPARE(
            db.getPreparedGetFileFlagsByIDForUpdateQuery().lastQuery(), plain + QLatin1String(" FOR UPDATE"));
        QCOMPARE(db.getPreparedGetFileFlagsByIDQuery().lastQuery(), plain);
        const QString all = db.getPreparedGetAllApiConfigsQuery().lastQuery();
        QVERIFY(db.getPreparedGetApiConfigByIDQuery().lastQuery() != all);
    }
}

void TestStatementCatalogue::countOfEachCallCounts()
{
    CDBAPI db(tag("count"), m_DataBase);
    QSqlQuery &ten = db.getPreparedSelectHistory(10);
    // Has to be checked before the next call: ten and twenty refer to the same query, so
    // afterwards ten shows LIMIT 20 too.
    QVERIFY2(ten.lastQuery().contains(QLatin1String("LIMIT 10")), qPrintable(ten.lastQuery()));
    // The same member, built anew for the new count.
    QSqlQuery &twenty = db.getPreparedSelectHistory(20);
    QCOMPARE(&twenty, &ten);
    QVERIFY2(twenty.lastQuery().contains(QLatin1String("LIMIT 20")), qPrintable(twenty.lastQuery()));
}

void TestStatementCatalogue::cleanUpClearsQueriesOnly()
{
    CDBAPI db(tag("clean"), m_DataBase);
    QSqlQuery &flags = db.getPreparedGetFileFlagsByIDQuery();
    QSqlQuery &insert = db.getPreparedInsertParentVersionEntryQuery();
    CDBPreparedStatement &trash = db.getPreparedSetTrashFlagFileEntriesByIDQuery();
    const QString trashText = trash.statement();
    QVERIFY(!trashText.isEmpty());
    // The text is copied now because flags refers to the member itself, which the clean-up
    // empties.
    const QString flagsText = flags.lastQuery();

    db.cleanUpRessources();
    QVERIFY(flags.lastQuery().isEmpty());
    QVERIFY(insert.lastQuery().isEmpty());
    // The clean-up empties the QSqlQuery members but leaves the text of a CDBPreparedStatement
    // alone.
    QCOMPARE(trash.statement(), trashText);

    // The next call builds again, on the same member.
    QSqlQuery &rebuilt = db.getPreparedGetFileFlagsByIDQuery();
    // The references stay valid through the clean-up: the member is emptied and filled again in
    // place, not replaced by another object.
    QCOMPARE(&rebuilt, &flags);
    QCOMPARE(rebuilt.lastQuery(), flagsText);
    QCOMPARE(&db.getPreparedSetTrashFlagFileEntriesByIDQuery(), &trash);
    QCOMPARE(trash.statement(), trashText);

    // finalize is the same clean-up.
    db.finalize();
    QVERIFY(flags.lastQuery().isEmpty());
}

void TestStatementCatalogue::cleanUpWithoutValidConnection()
{
    CDBAPI db(tag("invalid"), m_DataBase);
    QSqlQuery &flags = db.getPreparedGetFileFlagsByIDQuery();
    const QString text = flags.lastQuery();
    db.dbConnection().releaseConnection();
    QVERIFY(!db.dbConnection().isValid());
    db.cleanUpRessources();
    // Without a valid connection the clean-up leaves the queries as they are, so the old text is
    // still there. This is the opposite of the result in cleanUpClearsQueriesOnly.
    QCOMPARE(flags.lastQuery(), text);
}

// One getter for each way of meeting a refused statement. A getter used here must name tbl_file,
// or its statement would prepare in the broken database and nothing would fail.
void TestStatementCatalogue::failureForms_data()
{
    QTest::addColumn<QByteArray>("getter");
    QTest::addColumn<int>("form");
    QTest::newRow("raise") << QByteArray("getPreparedGetFileFlagsByIDQuery") << int(CDBAPI::ePrepareRaise);
    QTest::newRow("catalogue exception")
        << QByteArray("getPreparedGetDownloadEntriesCurrent") << int(CDBAPI::ePrepareCatalogueException);
    QTest::newRow("log driver error")
        << QByteArray("getPreparedGetTimeStampsForDirQuery") << int(CDBAPI::ePrepareLogDriverError);
    QTest::newRow("log statement") << QByteArray("getPreparedSpaceIDsEntryQuery")
                                   << int(CDBAPI::ePrepareLogStatement);
    QTest::newRow("ignore") << QByteArray("getPreparedDeleteFileEntryByFileIDQuery")
                            << int(CDBAPI::ePrepareIgnore);
}

void TestStatementCatalogue::failureForms()
{
    QFETCH(QByteArray, getter);
    QFETCH(int, form);
    const CDBAPI::SStatementInfo &info = statement(getter.constData());
    // Ties the row to the catalogue: if the form of this getter changes there, the test stops here
    // and not in a branch meant for another form.
    QCOMPARE(int(info.failureForm), form);

    // What the text is, from a database that has the table.
    QString text;
    {
        CDBAPI good(tag("good"), m_DataBase);
        // The two throwing forms leave their member empty, so the expected text has to come from
        // an object on the complete schema.
        text = info.callQuery(good).lastQuery();
        QVERIFY(!text.isEmpty());
    }

    CDBAPI db(tag("form"), m_Broken);
    LogCapture log;
    std::unique_ptr<CException> e = TestSupport::thrown([&] { info.callQuery(db); });
    // Reached through the catalogue and not through the getter, which would try to prepare once
    // more.
    QSqlQuery *member = info.queryMember(db);
    const QStringList lines = log.lines();
    // Keeps the log lines that name the getter, so that other output of the connection does not
    // count.
    const QString byGetter = lines.filter(QString::fromLatin1(getter)).join(QLatin1Char('\n'));

    // The two throwing forms return from the test inside the switch. The other three break and go
    // on to the shared check that the refused query is kept and not prepared again.
    switch (form) {
    case CDBAPI::ePrepareRaise:
        QVERIFY(e);
        QVERIFY(dynamic_cast<Exceptions::CDataBaseStatementError *>(e.get()));
        QCOMPARE(e->getPrimaryErrorCode(), 2);
        QCOMPARE(e->getSecondaryErrorCode(), 1146);
        // Nothing is stored after a throw, so the getter does not take the statement for built.
        // The second call tries again and throws again.
        QVERIFY(member->lastQuery().isEmpty());
        QVERIFY(TestSupport::thrown([&] { info.callQuery(db); }));
        QVERIFY(member->lastQuery().isEmpty());
        return;
    case CDBAPI::ePrepareCatalogueException:
        QVERIFY(e);
        QVERIFY(dynamic_cast<Exceptions::CDBAPIException *>(e.get()));
        QCOMPARE(e->getPrimaryErrorCode(), 40);
        QCOMPARE(e->getSecondaryErrorCode(), 401);
        QCOMPARE(QByteArray(e->getSubException()), QByteArray("Failed to prepare Statement."));
        // This form tells more than the plain raise: the exception carries the getter's name as
        // its function and the full statement as its message.
        QCOMPARE(QByteArray(e->getFunction()), getter);
        QCOMPARE(e->getExceptionMessage(), text.toLocal8Bit());
        QVERIFY(member->lastQuery().isEmpty());
        QVERIFY(TestSupport::thrown([&] { info.callQuery(db); }));
        QVERIFY(member->lastQuery().isEmpty());
        return;
    case CDBAPI::ePrepareLogDriverError:
        QVERIFY(!e);
        // The refused query is stored with its text and error although the prepare failed, and the
        // caller gets it without an exception.
        QCOMPARE(member->lastQuery(), text);
        QVERIFY(member->lastError().isValid());
        QVERIFY2(byGetter.contains(QLatin1Char('"') + member->lastError().text() + QLatin1Char('"')),
            qPrintable(lines.join(QLatin1Char('\n'))));
        break;
    case CDBAPI::ePrepareLogStatement:
        QVERIFY(!e);
        QCOMPARE(member->lastQuery(), text);
        // Here the log line holds the statement's text, where the form above logs the driver's
        // error.
        QVERIFY2(byGetter.contains(QStringLiteral("prepare failed: \"%1\"").arg(text)),
            qPrintable(lines.join(QLatin1Char('\n'))));
        break;
    case CDBAPI::ePrepareIgnore:
        QVERIFY(!e);
        QCOMPARE(member->lastQuery(), text);
        // The log has no line about this getter, so the error left on the query is the one trace
        // of the failure.
        QVERIFY(member->lastError().isValid());
        QVERIFY2(byGetter.isEmpty(), qPrintable(byGetter));
        break;
    }
    // The stored query counts as built: the next call prepares nothing.
    const void *result = resultOf(*member);
    // Cleared so that the last check sees just the lines of the second call.
    log.clear();
    QVERIFY(!TestSupport::thrown([&] { info.callQuery(db); }));
    QCOMPARE(resultOf(*member), result);
    QVERIFY(log.lines().filter(QString::fromLatin1(getter)).isEmpty());
}

void TestStatementCatalogue::connectionThatComesUpLater()
{
    const QString late = DBConnTest::dataBaseName("stmtlate");
    // Removes what an earlier run may have left, since the first attempts below need the database
    // to be missing.
    DBConnTest::exec(DBConnTest::adminConnection(), QStringLiteral("DROP DATABASE IF EXISTS %1").arg(late));
    CDBAPI db(tag("late"), late);
    {
        LogCapture quiet;
        // Opening fails: the connection reports it.
        std::unique_ptr<CException> e
            = TestSupport::thrown([&] { db.getPreparedDeleteFileEntryByFileIDQuery(); });
        // The cast also gives null when nothing was thrown, so one check covers both a missing and
        // a wrong exception.
        QVERIFY(dynamic_cast<Exceptions::CDataBaseConnectionError *>(e.get()));
        // Each later use tries to open again, and fails again while the database is missing.
        e = TestSupport::thrown([&] { db.getPreparedDeleteFileEntryByFileIDQuery(); });
        QVERIFY(dynamic_cast<Exceptions::CDataBaseConnectionError *>(e.get()));
        QVERIFY(!db.dbConnection().isOpen());
    }
    QVERIFY(DBConnTest::createDataBase(late));
    // Once it exists, the getter alone opens the handle and builds the statement.
    bool built = false;
    std::unique_ptr<CException> e = TestSupport::thrown(
        [&] { built = !db.getPreparedDeleteFileEntryByFileIDQuery().lastQuery().isEmpty(); });
    // Dropped before the checks, because a failing QVERIFY returns at once and would leave the
    // database on the server.
    DBConnTest::exec(DBConnTest::adminConnection(), QStringLiteral("DROP DATABASE IF EXISTS %1").arg(late));
    // e is null when all went well, so the message must not call what() without asking first.
    QVERIFY2(!e, e ? e->what() : "");
    QVERIFY(built);
}

QTEST_GUILESS_MAIN(TestStatementCatalogue)
#include "tst_statementcatalogue.moc"
