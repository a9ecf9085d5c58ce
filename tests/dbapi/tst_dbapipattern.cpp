// The shape every database operation shares: row rules and their
// exceptions, the transaction an operation owns or joins, list-valued
// statements, server-assigned ids and what a failure does to the cached
// statements.
#include "DBAPITestSupport.h"
#include "TestSupport.h"
#include "dbapi/CDBExceptions.h"

#include <QSqlError>
#include <QtTest>

using DBAPITest::CFixture;
using TestSupport::thrown;

namespace {

// The operation helpers are for the operations' own use; the test reaches
// them through a subclass.
class CPatternAPI : public CDBAPI
{
public:
    using CDBAPI::CDBAPI;
    using CDBAPI::executeExpanded;
    using CDBAPI::inTransaction;
    using CDBAPI::isConcurrentDuplicate;
    using CDBAPI::readAtMostOne;
    using CDBAPI::readExactlyOne;
    using CDBAPI::requireRowCount;
    using CDBAPI::requireRowsAffected;
    using CDBAPI::uintValue;

    // A write on one row by id, with the exactly-one rule.
    void setFlags(unsigned int fileId, unsigned int flags)
    {
        // The first call prepares the statement and later calls just bind and run it. The query
        // itself tells which case applies: an unused QSqlQuery has an empty lastQuery(), so no
        // separate flag has to be kept in step.
        QSqlQuery &q = m_Test;
        if (q.lastQuery().isEmpty()) {
            q = QSqlQuery(m_Connection.getConnection());
            q.prepare(QStringLiteral("UPDATE tbl_file SET Flags = :fFlags WHERE ID = :fID"));
            // The connection gets the address of the member, not of a local, so the registered
            // object must stay in place until forgetQuery() is called.
            m_Connection.registerQuery(&q);
        }
        // Both values are bound on every call because a prepared query keeps the bindings of its
        // previous run.
        q.bindValue(QStringLiteral(":fFlags"), flags);
        q.bindValue(QStringLiteral(":fID"), fileId);
        executeQuery(q);
        // The check judges the rows affected by the run just made, so it has to follow
        // executeQuery(). An id that matches nothing ends in an exception, not in a silent no-op.
        requireRowsAffected(q, CDBConnection::eExactlyOneRow, "setFlags");
    }
    // The destructor body runs before m_Test is destroyed, so the connection drops the pointer
    // while it still refers to a live object.
    ~CPatternAPI() override { m_Connection.forgetQuery(&m_Test); }

    QSqlQuery m_Test;
};

} // namespace

// Qt Test calls init() before each test function and each data row, so a test may change the
// seeded rows freely. The API object and its cached statement live through the whole run, so
// connection state must be put back by the test that changes it.
class TestDBAPIPattern : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CFixture> m_Fixture;
    std::unique_ptr<CPatternAPI> m_Api;
    DBAPITest::SSeeded m_Tree;

    // Reads through the fixture and not through m_Api, so it shows what a second connection sees.
    // The transaction tests rely on this: a change that m_Api has made but not committed does not
    // appear here.
    qlonglong flagsOf(const QByteArray &globalId)
    {
        return m_Fixture->count(
            QStringLiteral("SELECT Flags FROM tbl_file WHERE ID = %1").arg(m_Tree.fileId(globalId)));
    }

private slots:
    void initTestCase()
    {
        // The fixture has to exist first, as it supplies the database name that the API object
        // connects to.
        m_Fixture = std::make_unique<CFixture>("pattern");
        QVERIFY(m_Fixture->isValid());
        m_Api = std::make_unique<CPatternAPI>(QStringLiteral("pattern"), m_Fixture->dataBaseName());
    }

    void init()
    {
        QVERIFY(m_Fixture->clear());
        using namespace DBAPITest;
        // b.txt is seeded twice, as F2 and F3, to give the read rules a name with two matches.
        // Four entries are listed, yet the table then holds five rows because the space's root
        // directory has one too; mixedListIsNotRun() counts on that.
        m_Tree = m_Fixture->seed({dir("/", "docs", "D1"), file("/docs/", "a.txt", "F1"),
            file("/docs/", "b.txt", "F2"), file("/docs/", "b.txt", "F3")});
        QVERIFY(m_Tree.spaceId != 0);
    }

    void cleanupTestCase()
    {
        // The API object goes before the fixture whose database it is connected to.
        m_Api.reset();
        m_Fixture.reset();
    }

    void rowRuleFailures_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("subText");
        QTest::addColumn<QString>("statementStart");
        QTest::newRow("write matches no row") << 0 << 20 << 203 << "No or multiple entries found."
                                              << "UPDATE";
        QTest::newRow("read finds several") << 1 << 20 << 203 << "Multiple entries found."
                                            << "SELECT";
        QTest::newRow("read needs one, finds none") << 2 << 20 << 203 << "No entry found."
                                                    << "SELECT";
        // 205 is the code that the test itself passes to requireRowCount(); the rows above pass
        // none and expect 203.
        QTest::newRow("read rule at least one") << 3 << 20 << 205 << "No or multiple entries found."
                                                << "SELECT";
    }
    void rowRuleFailures()
    {
        QFETCH(int, which);
        QFETCH(int, kind);
        QFETCH(int, code);
        QFETCH(QString, subText);
        QFETCH(QString, statementStart);
        // The query comes back executed but not stepped, so moving to a row is left to the rule
        // under test. The name is bound, not written into the SQL, because the test later looks
        // for the ":f" of a placeholder in the message.
        auto select = [this](const QString &name) {
            QSqlQuery q(m_Api->dbConnection().getConnection());
            q.prepare(QStringLiteral("SELECT ID FROM tbl_file WHERE Name = :fName"));
            q.bindValue(QStringLiteral(":fName"), name);
            m_Api->executeQuery(q);
            return q;
        };
        auto e = thrown<Exceptions::CDBAPIException>([&] {
            switch (which) {
            case 0:
                // This works only while no seeded row has the id 999999.
                m_Api->setFlags(999999, 0);
                break;
            case 1: {
                QSqlQuery q = select(QStringLiteral("b.txt"));
                m_Api->readAtMostOne(q, "read");
                break;
            }
            case 2: {
                QSqlQuery q = select(QStringLiteral("none"));
                m_Api->readExactlyOne(q, "read");
                break;
            }
            default: {
                QSqlQuery q = select(QStringLiteral("none"));
                m_Api->requireRowCount(q, CDBConnection::eAtLeastOneRow, "read", 205);
            }
            }
        });
        QVERIFY(e);
        QCOMPARE(e->getPrimaryErrorCode(), kind);
        QCOMPARE(e->getSecondaryErrorCode(), code);
        QCOMPARE(QString::fromLatin1(e->getSubException()), subText);
        QCOMPARE(QString::fromLatin1(e->getFile()), QStringLiteral("src/dbapi/CDBAPI"));
        // Two lines: the connection's name in brackets, then the statement
        // with its placeholders (never the bound values).
        const QStringList lines = QString::fromUtf8(e->getExceptionMessage()).split(QLatin1Char('\n'));
        QVERIFY2(lines.size() >= 2, e->getExceptionMessage().constData());
        // The name is escaped so that a regular expression character in it is matched literally,
        // and the leading ".*" admits any text before the bracket.
        const int at = lines.indexOf(QRegularExpression(
            QStringLiteral(".*\\[%1\\]$")
                .arg(QRegularExpression::escape(m_Api->dbConnection().getConnectionName()))));
        QVERIFY2(at >= 0, e->getExceptionMessage().constData());
        QVERIFY(lines.at(at + 1).startsWith(QStringLiteral("Query: ") + statementStart));
        QVERIFY(lines.at(at + 1).contains(QStringLiteral(":f")));
    }

    void rowRulesThatHold()
    {
        // An UPDATE that sets what is stored still counts its row.
        m_Api->setFlags(m_Tree.fileId("F1"), 0);
        // The seeded flags are 0 already, so both calls write an unchanged value. MySQL by default
        // reports changed rows, which would give 0 here and make setFlags() throw; the connection
        // has to count matched rows instead.
        m_Api->setFlags(m_Tree.fileId("F1"), 0);
        QSqlQuery q(m_Api->dbConnection().getConnection());
        q.prepare(QStringLiteral("SELECT ID FROM tbl_file WHERE Name = 'a.txt'"));
        m_Api->executeQuery(q);
        QVERIFY(m_Api->readAtMostOne(q, "read"));
        // readAtMostOne() leaves the query on the row it found, so the column can be read without
        // another next().
        QCOMPARE(m_Api->uintValue(q, 0), m_Tree.fileId("F1"));
        // A row that holds NULL is still a row: the read rule answers true, and uintValue() turns
        // the NULL into 0.
        q.prepare(QStringLiteral("SELECT NULL FROM DUAL"));
        m_Api->executeQuery(q);
        QVERIFY(m_Api->readAtMostOne(q, "read"));
        QCOMPARE(m_Api->uintValue(q, 0), 0u);
    }

    void ownedTransactionCommitsOrRollsBack()
    {
        // Committed: the change is visible to another connection.
        m_Api->inTransaction([&] { m_Api->setFlags(m_Tree.fileId("F1"), 4); });
        QVERIFY(!m_Api->dbConnection().isInTransaction());
        QCOMPARE(flagsOf("F1"), 4);

        // A failing second step undoes the first.
        auto e = thrown([&] {
            // The first update succeeds inside the transaction and the second throws, so the flags
            // must return to the 4 committed above, not stay at 6 or fall back to the seeded 0.
            m_Api->inTransaction([&] {
                m_Api->setFlags(m_Tree.fileId("F1"), 6);
                m_Api->setFlags(999999, 6);
            });
        });
        QVERIFY(e);
        QVERIFY(!m_Api->dbConnection().isInTransaction());
        QCOMPARE(flagsOf("F1"), 4);

        // A result passes through.
        QCOMPARE(m_Api->inTransaction([] { return 42; }), 42);
    }

    void joinedTransactionIsLeftToItsOwner()
    {
        CDBConnection &c = m_Api->dbConnection();
        c.startTransaction();
        // The transaction is already open, so inTransaction() runs the function inside it and
        // leaves the commit to the test.
        m_Api->inTransaction([&] { m_Api->setFlags(m_Tree.fileId("F1"), 4); });
        QVERIFY(c.isInTransaction());
        // Not committed yet: the other connection still reads the old value.
        QCOMPARE(flagsOf("F1"), 0);
        // A failure in a joined transaction passes the exception on but leaves the transaction
        // open; ending it is the owner's decision.
        auto e = thrown([&] { m_Api->inTransaction([&] { m_Api->setFlags(999999, 6); }); });
        QVERIFY(e);
        QVERIFY(c.isInTransaction());
        c.rollbackTransaction();
        QCOMPARE(flagsOf("F1"), 0);
    }

    void failedCommitRollsBackAndReportsTheCommit()
    {
        CDBConnection &c = m_Api->dbConnection();
        // The hook sees each statement's text and can answer with an error. A default QSqlError
        // means no fault, so the UPDATE runs normally and just the COMMIT fails. The native code
        // "1180" is what must come back as the secondary error code.
        c.setFaultHook([](const QString &statement, int) {
            if (statement == QLatin1String("COMMIT"))
                return QSqlError(QStringLiteral("injected"), QStringLiteral("commit refused"),
                    QSqlError::TransactionError, QStringLiteral("1180"));
            return QSqlError();
        });
        auto e = thrown([&] { m_Api->inTransaction([&] { m_Api->setFlags(m_Tree.fileId("F1"), 4); }); });
        // The hook is removed before the checks: a failing QVERIFY returns at once and would leave
        // the shared connection refusing commits in the tests that follow.
        c.setFaultHook(CDBConnection::FaultHook());
        QVERIFY(e);
        QVERIFY(dynamic_cast<Exceptions::CDataBaseTransactionError *>(e.get()));
        QCOMPARE(e->getSecondaryErrorCode(), 1180);
        QVERIFY(!c.isInTransaction());
        QCOMPARE(flagsOf("F1"), 0);
    }

    void listPlaceholders_data()
    {
        QTest::addColumn<QVariantList>("ids");
        QTest::addColumn<int>("expected");
        QTest::newRow("empty list matches nothing") << QVariantList() << 0;
        QTest::newRow("two ids") << QVariantList {1u, 2u} << 2;
    }
    void listPlaceholders()
    {
        QFETCH(QVariantList, ids);
        QFETCH(int, expected);
        // The data rows are built before init() seeds the tree, so they cannot hold real ids. Here
        // 1 becomes the id of F1 and any other number that of F2.
        QVariantList fileIds;
        for (const QVariant &v : ids)
            fileIds << m_Tree.fileId(v.toUInt() == 1 ? "F1" : "F2");
        CDBPreparedStatement statement;
        statement.prepare(m_Api->dbConnection().getDriver(),
            QStringLiteral("SELECT ID FROM tbl_file WHERE ID IN ( :fID ) AND SpaceID = :fSpaceID"));
        QSqlQuery q;
        // The list is expanded inside IN ( ) while the space id stays a single value. The empty
        // list must still give a statement that runs, although MySQL rejects a bare "IN ()", and
        // then return no rows.
        QVERIFY(m_Api->executeExpanded(statement,
            {{QStringLiteral(":fID"), fileIds}, {QStringLiteral(":fSpaceID"), m_Tree.spaceId}}, q));
        int rows = 0;
        while (q.next())
            ++rows;
        QCOMPARE(rows, expected);
    }

    void mixedListIsNotRun()
    {
        CDBPreparedStatement statement;
        statement.prepare(
            m_Api->dbConnection().getDriver(), QStringLiteral("DELETE FROM tbl_file WHERE ID IN ( :fID )"));
        QSqlQuery q;
        // The expected warning has to be announced before the call; the test also fails if it
        // never appears.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("different value types")));
        QVERIFY(!m_Api->executeExpanded(
            statement, {{QStringLiteral(":fID"), QVariantList {1u, QStringLiteral("x")}}}, q));
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_file")), 5);
    }

    void concurrentDuplicates_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<bool>("duplicate");
        QTest::newRow("duplicate entry") << 0 << true;
        QTest::newRow("deadlock") << 1 << true;
        QTest::newRow("lock wait time-out") << 2 << false;
        QTest::newRow("other statement error") << 3 << false;
    }
    void concurrentDuplicates()
    {
        QFETCH(int, which);
        QFETCH(bool, duplicate);
        CCallStack stack;
        std::unique_ptr<CException> e;
        switch (which) {
        case 0:
            e.reset(new Exceptions::CDBDuplicateEntryFound("f", "x", 1, "m", stack, nullptr, 206, 1062, ""));
            break;
        case 1:
            e.reset(new Exceptions::CDataBaseTransactionError("f", "x", 1, "m", stack, nullptr, 3, 1213, ""));
            break;
        case 2:
            // This differs from the deadlock case in the native code alone, 1205 against 1213, so
            // the exception's class and its code 3 are not enough to decide.
            e.reset(new Exceptions::CDataBaseTransactionError("f", "x", 1, "m", stack, nullptr, 3, 1205, ""));
            break;
        default:
            e.reset(new Exceptions::CDataBaseStatementError("f", "x", 1, "m", stack, nullptr, 2, 1064, ""));
        }
        QCOMPARE(CPatternAPI::isConcurrentDuplicate(e.get()), duplicate);
    }
};

QTEST_GUILESS_MAIN(TestDBAPIPattern)
#include "tst_dbapipattern.moc"
