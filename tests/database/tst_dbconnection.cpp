// The connection per thread against the real server: names, row checks,
// transactions, the error mapping (duplicate keys, lock time-outs, deadlocks,
// killed connections), resets after errors, the log of failed statements and
// a fault sweep over a whole operation.
#include "DBConnTestSupport.h"
#include "ServerOutage.h"
#include "TestSupport.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBExceptions.h"
#include "dbapi/CDBOperationLoop.h"
#include "dbapi/CDBQuery.h"
#include "threading/CException.h"

#include <QMutex>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSet>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

// Debug lines are only collected; everything else also reaches the test log.
struct LogCapture : TestSupport::LogCapture
{
    LogCapture()
        : TestSupport::LogCapture({QtWarningMsg, QtCriticalMsg, QtFatalMsg, QtInfoMsg})
    {
    }
};

// Asks the server itself for the session's number, so two calls tell whether a connection still
// has the same session: killedConnectionReopens compares the number before and after a kill. The
// SELECT runs as a plain QSqlQuery and not through executeQuery, so a fault hook can call this
// without meeting itself. A failed query gives -1.
int connectionIdOf(CDBConnection &connection)
{
    QSqlQuery query(connection.getConnection());
    if (!query.exec(QStringLiteral("SELECT CONNECTION_ID()")) || !query.next())
        return -1;
    return query.value(0).toInt();
}

// The kill goes out on the admin connection, since it has to come from another session than the
// one it ends. KILL with a bare number ends the whole session and not just its running statement,
// so the server rolls back what that session had not committed.
bool killConnection(int id)
{
    return DBConnTest::exec(DBConnTest::adminConnection(), QStringLiteral("KILL %1").arg(id));
}

// Builds the error a hook hands to the connection as if the server had sent it. The number travels
// as text in the native error code, so serverError(1213) carries "1213", which the mapping turns
// into the secondary error code. The type defaults to StatementError; mappingAndRetryPredicates
// passes other types to reach the other exception classes.
QSqlError serverError(int code, QSqlError::ErrorType type = QSqlError::StatementError)
{
    return QSqlError(QStringLiteral("injected"), QStringLiteral("injected error %1").arg(code), type,
        QString::number(code));
}

} // namespace

// Qt Test runs the private slots in the order declared here and calls init before each of them,
// and before each row of those with a _data slot. Apart from the database name nothing is kept
// between tests: each makes its own connections, and rows are shared only through the server,
// which init empties.
class TestDBConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void namesPerThread();
    void namesWithinOneMillisecond();
    void ownerTagsAndDataBaseNames();
    void rowChecks();
    void closingAndBatches();
    void failedOpenTriedAgain();

    void duplicateKey();
    void statementError();
    void lockWaitTimeout();
    void deadlock();
    void killedConnectionReopens();
    void lostConnectionInsideTransaction();
    void lostConnectionAtCommit();
    void idleKillBeforeStart();
    void reconnectMarkerNeverSucceeds();
    void lostAnswerRepeatedOnlyWhenNothingIsDoneTwice_data();
    void lostAnswerRepeatedOnlyWhenNothingIsDoneTwice();
    void lostCommitFoundDoneOrNot_data();
    void lostCommitFoundDoneOrNot();
    void lostCommitWithoutServerIsNotRetried_data();
    void lostCommitWithoutServerIsNotRetried();
    void operationDoneOnceThroughALostCommit_data();
    void operationDoneOnceThroughALostCommit();
    void commitMarksStayFewAndOldOnesAreCleared();
    void writesWithoutTheMarkTable();

    void activeSetHoldsOnlyLiveQueries();
    void errorKeepsOtherReadersResult();
    void failedStatementHidesSecrets();
    void mappingAndRetryPredicates();
    void exceptionsFromManyThreads();
    void faultSweep_data();
    void faultSweep();

private:
    // Puts the database in front, so the statement does not depend on which database the
    // connection running it has selected. The admin connection is used this way throughout, while
    // statements on the connection under test use bare table names.
    QString table(const char *name) const { return m_DataBase + QLatin1Char('.') + QLatin1String(name); }
    // Counts past the connection under test, so it shows what reached the server and not what the
    // connection believes. The condition goes into the SQL as it stands and brings its own quotes,
    // as in "ConfigFile = 'x'"; without one all rows count. Both placeholders are filled in one
    // arg call, so a percent sign in the condition is not taken for a placeholder.
    qlonglong rows(const char *name, const QString &where = QString()) const
    {
        return DBConnTest::count(
            QStringLiteral("SELECT COUNT(*) FROM %1%2")
                .arg(table(name), where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where));
    }
    // This name hides QObject::connect inside the class; a signal connection made here would have
    // to be written with QObject:: in front.
    std::unique_ptr<CDBConnection> connect(const QString &tag = QStringLiteral("tst_connection"));

    // Set once in initTestCase before any thread exists. The workers of namesPerThread and
    // deadlock read it without a lock, which holds only as long as nothing assigns it later.
    QString m_DataBase;
};

// QVERIFY leaves the function at the first failure, so the database is created only after the
// fixture home is in use. When this slot fails, Qt Test runs none of the test functions, and so
// they need not check that the database exists.
void TestDBConnection::initTestCase()
{
    QVERIFY(TestDatabase::useFixtureHome());
    m_DataBase = DBConnTest::dataBaseName("connection");
    QVERIFY(DBConnTest::createDataBase(m_DataBase));
}

void TestDBConnection::cleanupTestCase()
{
    DBConnTest::dropDataBase(m_DataBase);
}

// Deletes rows but leaves the tables' automatic numbering running on, so IDs do not start at 1
// again: tests compare IDs with each other or with MAX(ID), or write explicit ones. The mark table
// is emptied as well, since several tests count its rows from zero. faultSweep calls this directly
// before each of its steps.
void TestDBConnection::init()
{
    for (const char *name :
        {"tbl_space", "tbl_user", "tbl_device", "tbl_transferload", "tbl_apiconfig", "tbl_commitmark"})
        QVERIFY(DBConnTest::exec(
            DBConnTest::adminConnection(), QStringLiteral("DELETE FROM %1").arg(table(name))));
}

// Makes and opens in one step and gives null when opening returns false; the half-made connection
// is destroyed on that path. The caller owns the result, and destroying it also frees the commit
// mark's slot for the next connection.
std::unique_ptr<CDBConnection> TestDBConnection::connect(const QString &tag)
{
    std::unique_ptr<CDBConnection> connection(new CDBConnection(tag, m_DataBase));
    if (!connection->aquireConnection())
        return nullptr;
    return connection;
}

// ---- names -----------------------------------------------------------------------------------

void TestDBConnection::namesPerThread()
{
    // Six threads share two owner tags, since i % 2 gives Worker_0 and Worker_1, three connections
    // each. Distinct names therefore have to come from more than the tag.
    const int threads = 6;
    QMutex mutex;
    QStringList names;
    QSet<int> serverIds;
    QSemaphore opened;
    QSemaphore release;
    QList<QThread *> workers;
    for (int i = 0; i < threads; ++i) {
        // Each worker makes, opens and destroys its connection in its own thread, because a Qt
        // database connection may be used only in the thread that made it. The loop variable is
        // captured by value, as it changes while the workers run; the rest is captured by
        // reference and outlives them through the wait below.
        workers << QThread::create([&, i] {
            // The owner tag most owners give: thread name and number.
            CDBConnection connection(
                QStringLiteral("%1_%2").arg(QStringLiteral("Worker")).arg(i % 2), m_DataBase);
            const bool ok = connection.aquireConnection();
            // A worker makes no check itself: a QVERIFY here would only leave the lambda. It
            // records -1 instead, and the main thread looks for that value after all workers have
            // ended.
            const int id = ok ? connectionIdOf(connection) : -1;
            {
                QMutexLocker lock(&mutex);
                names << connection.getConnectionName();
                serverIds << id;
            }
            // Released after the results are stored, and also when the open failed, so the main
            // thread gets its six permits in either case and reports the failure by its checks
            // rather than by a time-out.
            opened.release();
            release.acquire(); // keep every connection open until all are
        });
        workers.last()->start();
    }
    // Takes all six permits at once, which succeeds only when the sixth worker has its connection.
    // Only then are the workers let go, so at this moment six connections are open side by side.
    QVERIFY(opened.tryAcquire(threads, TestSupport::cLoadedMachineMs));
    release.release(threads);
    for (QThread *worker : workers) {
        QVERIFY(worker->wait(20000));
        delete worker;
    }
    QCOMPARE(names.size(), threads);
    // A set drops duplicates, so a set as large as the list means that no name came twice. The
    // session numbers are checked the same way: six distinct ones show that no two threads shared
    // a session, and -1 is ruled out first because a single failure would still leave a set of
    // six.
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), threads);
    QVERIFY(!serverIds.contains(-1));
    QCOMPARE(serverIds.size(), threads);
    for (const QString &name : names)
        QVERIFY2(name.startsWith(QLatin1String("Worker_")), qPrintable(name));
}

void TestDBConnection::namesWithinOneMillisecond()
{
    // Many connections of one owner made back to back: several fall into the
    // same millisecond, and each still gets a name of its own.
    std::vector<std::unique_ptr<CDBConnection>> connections;
    // Names go into a set, so two equal ones would leave it with fewer than 12 entries.
    QSet<QString> names;
    for (int i = 0; i < 12; ++i) {
        connections.emplace_back(new CDBConnection(QStringLiteral("Same_1"), m_DataBase));
        // Only names the connection; opening is left to the second loop. Without server traffic in
        // between, the twelve names are made as close together as possible, which is what makes
        // equal time stamps likely.
        QVERIFY(connections.back()->createConnection());
        names << connections.back()->getConnectionName();
    }
    QCOMPARE(names.size(), 12);
    for (auto &connection : connections) {
        // The names must also work, not just differ: each one opens a session of its own here
        // while the others stay open.
        QVERIFY(connection->openConnection());
        QVERIFY(connectionIdOf(*connection) > 0);
    }
}

void TestDBConnection::ownerTagsAndDataBaseNames()
{
    // Splits a connection name into the owner's part and the 17 digits at its end. The first group
    // is greedy but has to leave 17 digits, so "Worker_1" followed by 17 digits yields "Worker_1".
    // A name without them does not match, the capture is empty and the comparison fails.
    const QRegularExpression stamp(QStringLiteral("^(.*)\\d{17}$"));
    {
        // Braces are needed here: with round brackets the line would declare a function taking a
        // function, not an object. This connection is only named and never opened, so the default
        // database need not exist on the server.
        CDBConnection connection {QString()};
        QCOMPARE(connection.getDataBaseName(), QStringLiteral("qv2"));
        QVERIFY(connection.createConnection());
        QVERIFY(connection.getConnectionName().startsWith(QLatin1String("CDBConnection")));
        QCOMPARE(stamp.match(connection.getConnectionName()).captured(1), QStringLiteral("CDBConnection"));
    }
    {
        CDBConnection connection(QStringLiteral(""), m_DataBase);
        QCOMPARE(connection.getDataBaseName(), m_DataBase);
        QVERIFY(connection.aquireConnection());
        QCOMPARE(stamp.match(connection.getConnectionName()).captured(1), QStringLiteral("QMYSQL"));
        QVERIFY(connection.sizeQueriesSupported());
        // The client library's own reconnect has to stay off. It would replace a lost session
        // silently, and a transaction that went with it would look as if it were still open; the
        // tests on lost connections expect to be told.
        QVERIFY(!connection.getConnectOptions().contains(QLatin1String("MYSQL_OPT_RECONNECT")));
        QVERIFY(connection.getConnectOptions().contains(QLatin1String("UNIX_SOCKET=")));
        const QString first = connection.getConnectionName();
        // Releasing takes the name out of Qt's registry. Taking the connection again does not
        // reuse the name but lengthens it: the new name starts with the old one and is longer, so
        // log lines of both can still be matched to one owner.
        connection.releaseConnection();
        QVERIFY(!QSqlDatabase::contains(first));
        QVERIFY(connection.aquireConnection());
        QVERIFY(connection.getConnectionName().startsWith(first));
        QVERIFY(connection.getConnectionName().size() > first.size());
        QVERIFY(connection.checkDriverFeatures(false));
    }
    // The session every connection gets.
    std::unique_ptr<CDBConnection> connection = connect();
    // Read through the session variables, so this shows what the connection set up for itself,
    // whatever the server's defaults are.
    QSqlQuery query(connection->getConnection());
    QVERIFY(query.exec(QStringLiteral("SELECT @@character_set_connection, @@tx_isolation, @@autocommit")));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), QStringLiteral("utf8mb4"));
    QCOMPARE(query.value(1).toString(), QStringLiteral("READ-COMMITTED"));
}

// ---- rows ------------------------------------------------------------------------------------

void TestDBConnection::rowChecks()
{
    std::unique_ptr<CDBConnection> connection = connect();
    QVERIFY(connection);
    CDBQuery insert(
        *connection, QStringLiteral("INSERT INTO tbl_apiconfig (ConfigFile) VALUES (:apicConfigFile)"));
    // The value stays bound after a run, so the second executeQuery below inserts "a" again
    // without binding anew.
    insert.bindValue(QStringLiteral(":apicConfigFile"), QStringLiteral("a"));
    QVERIFY(connection->executeQuery(insert));
    unsigned int first = 0;
    QVERIFY(connection->getLastInsertID(insert, first));
    QVERIFY(connection->checkRowsAffected(insert, CDBConnection::eExactlyOneRow));
    QVERIFY(connection->executeQuery(insert));
    unsigned int second = 0;
    QVERIFY(connection->getLastInsertID(insert, second));
    // Two inserts in a row differ by exactly one because nothing else writes this table meanwhile.
    // The first ID itself is unknown, as the numbering runs on over the deletes in init.
    QCOMPARE(second, first + 1);

    CDBQuery select(
        *connection, QStringLiteral("SELECT ID FROM tbl_apiconfig WHERE ConfigFile = :c ORDER BY ID"));
    select.bindValue(QStringLiteral(":c"), QStringLiteral("a"));
    QVERIFY(connection->executeQuery(select));
    // Asking for the count and checking it must not use up the result. Two rows fail
    // eExactlyOneRow with a plain false and no exception, and the query then stands on the first
    // row, so a caller can read values without calling next.
    QCOMPARE(connection->getRowCount(select), 2);
    QVERIFY(!connection->checkRowCount(select, CDBConnection::eExactlyOneRow));
    QCOMPARE(select.value(0).toUInt(), first); // back on the first row
    QVERIFY(connection->checkRowCount(select, CDBConnection::eAtLeastOneRow));
    QVERIFY(!connection->checkRowCount(select, CDBConnection::eNoRow));

    // The same prepared statement runs again with another value. With no rows, eNoRow holds and
    // eAtLeastOneRow does not, the reverse of the run before.
    select.bindValue(QStringLiteral(":c"), QStringLiteral("none"));
    QVERIFY(connection->executeQuery(select));
    QCOMPARE(connection->getRowCount(select), 0);
    QVERIFY(connection->checkRowCount(select, CDBConnection::eNoRow));
    QVERIFY(!connection->checkRowCount(select, CDBConnection::eAtLeastOneRow));

    // Affected rows count matched rows: setting a value to itself still counts.
    CDBQuery update(*connection, QStringLiteral("UPDATE tbl_apiconfig SET ConfigFile = 'a' WHERE ID = :id"));
    update.bindValue(QStringLiteral(":id"), first);
    QVERIFY(connection->executeQuery(update));
    QVERIFY(connection->checkRowsAffected(update, CDBConnection::eExactlyOneRow));
    QCOMPARE(connection->getRowsAffected(update), 1);

    // Asking an UPDATE for its row count is a mistake of the caller, answered by an exception that
    // quotes the broken condition. The text is copied out while the exception still exists. If
    // nothing is thrown the string is empty, so the check below fails and not the access to e.
    const QString assertion = [&] {
        // Exceptions are thrown as pointers in this code, so whoever catches one has to delete it.
        // The helper does the catching and returns the exception in a unique_ptr, or null when the
        // call threw nothing of the asked type.
        auto e = TestSupport::thrown<CException>([&] { connection->getRowCount(update); });
        return e ? QString::fromLatin1(e->what()) : QString();
    }();
    QVERIFY2(assertion.contains(QLatin1String("query.isSelect()")), qPrintable(assertion));
}

void TestDBConnection::closingAndBatches()
{
    {
        // Named but never opened: closing it is refused with false and a warning. The expected
        // warning has to be announced before the call, and Qt Test fails the function if it does
        // not come.
        CDBConnection never(QStringLiteral("never"), m_DataBase);
        QVERIFY(never.createConnection());
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(QStringLiteral("already is closed or still has not been opened yet")));
        QVERIFY(!never.closeConnection());
    }
    std::unique_ptr<CDBConnection> connection = connect();
    QVERIFY(connection->startTransaction());
    QVERIFY(connection->isInTransaction());
    {
        LogCapture log;
        // Closing works although a transaction is open, but it is logged, since the work done so
        // far is lost with the session.
        QVERIFY(connection->closeConnection());
        QVERIFY(log.text().contains(QLatin1String("Uncommited transaction while closing connection")));
    }
    QVERIFY(connection->isInTransaction());
    // The transaction went with the session: nothing runs on as if it were open.
    CDBQuery insert(*connection, QStringLiteral("INSERT INTO tbl_apiconfig (ConfigFile) VALUES ('closed')"));
    QVERIFY(TestSupport::thrown<Exceptions::CDataBaseTransactionError>(
        [&] { connection->executeQuery(insert); }));
    QVERIFY(
        TestSupport::thrown<Exceptions::CDataBaseTransactionError>([&] { connection->commitTransaction(); }));
    // Rolling back is the way out of this state even without a session: only then does the
    // connection count as outside a transaction again. Both the insert and the commit before it
    // were refused, so no row was written.
    QVERIFY(connection->rollbackTransaction());
    QCOMPARE(rows("tbl_apiconfig"), 0);

    // A fresh connection, because the first one was closed above. Batches are refused by an
    // assertion naming the flag, before the empty query could matter.
    std::unique_ptr<CDBConnection> other = connect();
    QSqlQuery query(other->getConnection());
    auto e
        = TestSupport::thrown<CException>([&] { other->batchExecuteQuery(query, QSqlQuery::ValuesAsRows); });
    QVERIFY(e);
    QVERIFY(QString::fromLatin1(e->what()).contains(QLatin1String("m_BatchOperationsSupported")));
}

// ---- error mapping ------------------------------------------------------------------------------

void TestDBConnection::duplicateKey()
{
    std::unique_ptr<CDBConnection> connection = connect();
    CDBQuery insert(*connection,
        QStringLiteral("INSERT INTO tbl_transferload (SpaceID, GlobalID, Priority, FileName, Size) "
                       "VALUES (:tloadSpaceID, :tloadGlobalID, 1, 'f', 10)"));
    insert.bindValue(QStringLiteral(":tloadSpaceID"), 1u);
    insert.bindValue(QStringLiteral(":tloadGlobalID"), QStringLiteral("g1"));
    QVERIFY(connection->executeQuery(insert));
    // Binds the same pair again, SpaceID 1 and GlobalID g1, so the second run breaks the table's
    // unique key and the server answers 1062.
    insert.bindValue(QStringLiteral(":tloadGlobalID"), QStringLiteral("g1"));

    // Starts after the first insert succeeded, so it holds only what the failing one logged.
    TestSupport::LogCapture log;
    std::unique_ptr<Exceptions::CDataBaseStatementError> e
        = TestSupport::thrown<Exceptions::CDataBaseStatementError>([&] { connection->executeQuery(insert); });
    QVERIFY(e);
    // The helper caught it as a CDataBaseStatementError, so handlers for statement errors see
    // duplicates too, while code that cares can ask for the narrower class.
    QVERIFY(dynamic_cast<Exceptions::CDBDuplicateEntryFound *>(e.get()));
    // The caller decides what a duplicate means (a replay after a restart is none): the
    // connection logs it as a warning, not as a critical fault.
    QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
    QVERIFY(!log.lines(QtWarningMsg).filter(QStringLiteral("Duplicate entry")).isEmpty());
    // A duplicate is not a CDataBaseError, so a handler for that class does not get it.
    // exceptionsFromManyThreads depends on this: its first handler takes CDataBaseError and would
    // otherwise swallow the duplicates.
    QVERIFY(!dynamic_cast<Exceptions::CDataBaseError *>(static_cast<CException *>(e.get())));
    // The primary code is the program's own and goes with the exception class, 206 for a duplicate
    // entry; the secondary code is the server's number. The message starts with the class name, a
    // tab and the description, and further on names the connection's owner tag.
    QCOMPARE(e->getPrimaryErrorCode(), 206);
    QCOMPARE(e->getSecondaryErrorCode(), 1062);
    QVERIFY(QString::fromLatin1(e->what()).startsWith(
        QLatin1String("CDBDuplicateEntryFound:\tDuplicate entry found.")));
    QVERIFY(
        QString::fromLatin1(e->what()).contains(QLatin1String("StatementError caused by tst_connection")));
    // The failed statement was reset, so its owner prepares it again.
    QVERIFY(insert.lastQuery().isEmpty());
    QCOMPARE(rows("tbl_transferload"), 1);
}

void TestDBConnection::statementError()
{
    std::unique_ptr<CDBConnection> connection = connect();
    QSqlQuery bad(connection->getConnection());
    // The statement is only prepared, never run. The unknown column already fails at this point
    // and the error waits in the query, where checkLastError picks it up and throws it as 1054.
    // This is the path for queries that are not run by executeQuery.
    bad.prepare(QStringLiteral("SELECT NoSuchColumn FROM tbl_apiconfig"));
    auto e
        = TestSupport::thrown<Exceptions::CDataBaseStatementError>([&] { connection->checkLastError(bad); });
    QVERIFY(e);
    QCOMPARE(e->getPrimaryErrorCode(), 2);
    QCOMPARE(e->getSecondaryErrorCode(), 1054);
    QVERIFY(QString::fromLatin1(e->what()).startsWith(
        QLatin1String("CDataBaseStatementError:\tDatabase statement or SQL-query error")));
}

void TestDBConnection::lockWaitTimeout()
{
    std::unique_ptr<CDBConnection> holder = connect(QStringLiteral("holder"));
    std::unique_ptr<CDBConnection> waiter = connect(QStringLiteral("waiter"));
    // Inserted by the admin connection, so the row is committed and visible before either side
    // begins.
    QVERIFY(DBConnTest::exec(DBConnTest::adminConnection(),
        QStringLiteral("INSERT INTO %1 (ID, ConfigFile) VALUES (1, 'x')").arg(table("tbl_apiconfig"))));
    // InnoDB waits 50 seconds by default. The setting applies to the waiter's session only and
    // makes the time-out come after one second.
    QVERIFY(DBConnTest::exec(
        waiter->getConnection(), QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1")));

    QVERIFY(holder->startTransaction());
    CDBQuery lock(*holder, QStringLiteral("SELECT ID FROM tbl_apiconfig WHERE ID = 1 FOR UPDATE"));
    // FOR UPDATE locks the row until the holder's transaction ends. The query stays alive and the
    // transaction open, so the waiter's UPDATE below cannot get the row and ends with 1205.
    QVERIFY(holder->executeQuery(lock));

    QVERIFY(waiter->startTransaction());
    CDBQuery update(*waiter, QStringLiteral("UPDATE tbl_apiconfig SET ConfigFile = 'y' WHERE ID = 1"));
    auto e
        = TestSupport::thrown<Exceptions::CDataBaseTransactionError>([&] { waiter->executeQuery(update); });
    QVERIFY(e);
    QCOMPARE(e->getPrimaryErrorCode(), 3);
    QCOMPARE(e->getSecondaryErrorCode(), 1205);
    QVERIFY(waiter->checkErrorForRetry(e.get()));
    QVERIFY(QString::fromLatin1(e->what()).startsWith(
        QLatin1String("CDataBaseTransactionError:\tDatabase transaction error")));
    // A lock time-out does not close the transaction for the waiter, so it has to be rolled back
    // like any other. The row still says 'x', as neither side changed it.
    QVERIFY(waiter->rollbackTransaction());
    QVERIFY(holder->rollbackTransaction());
    QCOMPARE(rows("tbl_apiconfig", QStringLiteral("ConfigFile = 'x'")), 1);
}

void TestDBConnection::deadlock()
{
    QVERIFY(DBConnTest::exec(DBConnTest::adminConnection(),
        QStringLiteral("INSERT INTO %1 (ID, ConfigFile) VALUES (1, 'a'), (2, 'b')")
            .arg(table("tbl_apiconfig"))));
    // Each side locks one row, then asks for the other's: one of them is
    // chosen as the deadlock's victim.
    QSemaphore firstLocks;
    // The workers count their outcomes here instead of checking them, since a failed check in
    // another thread would not end the test. Each side ends as the survivor, which counts nothing,
    // as a victim or as a failure.
    std::atomic<int> victims {0};
    std::atomic<int> failures {0};
    auto side = [&](uint mine, uint theirs) {
        CDBConnection connection(QStringLiteral("side%1").arg(mine), m_DataBase);
        if (!connection.aquireConnection()) {
            ++failures;
            // Gives its permit even though it locked nothing. The other side waits for two permits
            // and would never get past that point if this one left without releasing.
            firstLocks.release();
            return;
        }
        try {
            connection.startTransaction();
            CDBQuery lock(
                connection, QStringLiteral("UPDATE tbl_apiconfig SET ConfigFile = 'z' WHERE ID = :id"));
            lock.bindValue(QStringLiteral(":id"), mine);
            connection.executeQuery(lock);
            firstLocks.release();
            // A meeting point for both sides. Each gives one permit after its first lock and then
            // wants two, so neither goes on before both rows are locked. Whoever takes the two
            // puts them back for the other: the count goes 1, 2, 0, 2, 0, 2. Without it one side
            // could finish before the other began, and no deadlock would arise.
            firstLocks.acquire(2);
            firstLocks.release(2);
            lock.bindValue(QStringLiteral(":id"), theirs);
            connection.executeQuery(lock);
            connection.commitTransaction();
        } catch (Exceptions::CDataBaseTransactionError *e) {
            // The victim must see all three at once: the server's 1213, an error that invites
            // another try, and a transaction marked as lost, because the server has already rolled
            // the whole of it back.
            if (e->getSecondaryErrorCode() == 1213 && connection.checkErrorForRetry(e)
                && connection.isTransactionLost()) {
                // Nothing runs until the lost transaction is rolled back.
                CDBQuery after(
                    connection, QStringLiteral("UPDATE tbl_apiconfig SET ConfigFile = 'late' WHERE ID = 1"));
                bool refused = false;
                try {
                    connection.executeQuery(after);
                } catch (Exceptions::CDataBaseTransactionError *again) {
                    refused = true;
                    delete again;
                }
                // Counts as a victim only if the statement was refused and the rollback went
                // through. Had the statement run, it would have written 'late' outside any
                // transaction, which the last checks would show as well.
                if (refused && connection.rollbackTransaction())
                    ++victims;
                else
                    ++failures;
            } else {
                ++failures;
            }
            delete e;
        } catch (CException *e) {
            ++failures;
            delete e;
        }
    };
    // The two sides take the rows in opposite order, 1 then 2 against 2 then 1, so each waits for
    // the row the other holds.
    QThread *a = QThread::create(side, 1u, 2u);
    QThread *b = QThread::create(side, 2u, 1u);
    a->start();
    b->start();
    QVERIFY(a->wait(20000));
    QVERIFY(b->wait(20000));
    delete a;
    delete b;
    QCOMPARE(failures.load(), 0);
    // InnoDB gives up one transaction and lets the other go on. The survivor then holds both rows
    // and commits, so both say 'z' and neither says 'late'.
    QCOMPARE(victims.load(), 1);
    QCOMPARE(rows("tbl_apiconfig", QStringLiteral("ConfigFile = 'late'")), 0);
    QCOMPARE(rows("tbl_apiconfig", QStringLiteral("ConfigFile = 'z'")), 2);
}

void TestDBConnection::killedConnectionReopens()
{
    std::unique_ptr<CDBConnection> connection = connect();
    CDBQuery insert(
        *connection, QStringLiteral("INSERT INTO tbl_apiconfig (ConfigFile) VALUES (:apicConfigFile)"));
    // A plain query the connection does not track, prepared before the kill.
    QSqlQuery plain(connection->getConnection());
    QVERIFY(plain.prepare(QStringLiteral("SELECT COUNT(*) FROM tbl_apiconfig WHERE ConfigFile = :c")));
    // Remembered so that the check after the insert can show that the connection has a different
    // session and not the old one still alive.
    const int before = connectionIdOf(*connection);
    QVERIFY(killConnection(before));

    // The statement never reached the killed session: outside a transaction it runs once on the
    // reopened connection, and its caller sees no loss.
    insert.bindValue(QStringLiteral(":apicConfigFile"), QStringLiteral("first"));
    // Inside the lambda QVERIFY only leaves the lambda; it catches a false result. An exception
    // comes back in e, whose text is printed when the check on it fails.
    auto e = TestSupport::thrown<CException>([&] { QVERIFY(connection->executeQuery(insert)); });
    QVERIFY2(!e, e ? e->what() : "");
    QCOMPARE(connection->reconnectCount(), 1);
    QVERIFY(!connection->isTransactionLost());
    QVERIFY(!connection->isConnectionLost());
    QVERIFY(connectionIdOf(*connection) != before);
    QCOMPARE(rows("tbl_apiconfig", QStringLiteral("ConfigFile = 'first'")), 1);

    // The registered statement was prepared again with its values.
    QVERIFY(!insert.lastQuery().isEmpty());
    // Runs without binding again, so it can only work if the value came along to the reopened
    // connection. This is the second row with 'first', and the plain query below counts 2.
    QVERIFY(connection->executeQuery(insert));
    // The untracked one is prepared again when it runs.
    plain.bindValue(QStringLiteral(":c"), QStringLiteral("first"));
    QVERIFY(connection->executeQuery(plain));
    QVERIFY(plain.next());
    QCOMPARE(plain.value(0).toInt(), 2);
    // Preparing the untracked query again needs no further reopening: one kill costs one
    // reconnect, however many statements were prepared before it.
    QCOMPARE(connection->reconnectCount(), 1);
}

void TestDBConnection::lostConnectionInsideTransaction()
{
    std::unique_ptr<CDBConnection> connection = connect();
    CDBQuery insert(
        *connection, QStringLiteral("INSERT INTO tbl_apiconfig (ConfigFile) VALUES (:apicConfigFile)"));
    QVERIFY(connection->startTransaction());
    insert.bindValue(QStringLiteral(":apicConfigFile"), QStringLiteral("A"));
    QVERIFY(connection->executeQuery(insert));
    // The kill comes while 'A' is written but not committed, so the server discards it. What
    // follows must not let later work pass for part of that transaction.
    QVERIFY(killConnection(connectionIdOf(*connection)));

    insert.bindValue(QStringLiteral(":apicConfigFile"), QStringLiteral("B"));
    auto lost = TestSupport::thrown<Exceptions::CDataBaseTransactionError>(
        [&] { connection->executeQuery(insert); });
    QVERIFY(lost);
    QVERIFY(connection->checkErrorForRetry(lost.get()));
    // Both hold at the same time: the transaction is lost on the server but still open for its
    // owner, who has to end it by a rollback. Until then the connection refuses work.
    QVERIFY(connection->isInTransaction());
    QVERIFY(connection->isTransactionLost());

    // No silent autocommit on the reopened connection: nothing runs, nothing commits.
    insert.bindValue(QStringLiteral(":apicConfigFile"), QStringLiteral("C"));
    QVERIFY(TestSupport::thrown<Exceptions::CDataBaseTransactionError>(
        [&] { connection->executeQuery(insert); }));
    QVERIFY(
        TestSupport::thrown<Exceptions::CDataBaseTransactionError>([&] { connection->commitTransaction(); }));
    QCOMPARE(rows("tbl_apiconfig"), 0);

    QVERIFY(connection->rollbackTransaction());
    QVERIFY(!connection->isTransactionLost());
    QCOMPARE(rows("tbl_apiconfig"), 0);

    // Work goes on normally afterwards.
    QVERIFY(connection->startTransaction());
    insert.bindValue(QStringLiteral(":apicConfigFile"), QStringLiteral("D"));
    QVERIFY(connection->executeQuery(insert));
    QVERIFY(connection->commitTransaction());
    // Of the four values only 'D' is there: 'A' went with the killed session, 'B' met the loss,
    // 'C' was refused, and 'D' was written in a new transaction.
    QCOMPARE(rows("tbl_apiconfig"), 1);
}

void TestDBConnection::lostConnectionAtCommit()
{
    std::unique_ptr<CDBConnection> connection = connect();
    CDBQuery insert(*connection, QStringLiteral("INSERT INTO tbl_apiconfig (ConfigFile) VALUES ('A')"));
    QVERIFY(connection->startTransaction());
    QVERIFY(connection->executeQuery(insert));
    // The session ends between the last statement and the commit. COMMIT therefore never reaches a
    // live session, the row cannot be there, and the error may invite another try.
    QVERIFY(killConnection(connectionIdOf(*connection)));
    auto e = TestSupport::thrown<Exceptions::CDataBaseTransactionError>(
        [&] { connection->commitTransaction(); });
    QVERIFY(e);
    QVERIFY(connection->checkErrorForRetry(e.get()));
    QVERIFY(connection->isTransactionLost());
    QVERIFY(connection->rollbackTransaction());
    QCOMPARE(rows("tbl_apiconfig"), 0);
}

void TestDBConnection::idleKillBeforeStart()
{
    std::unique_ptr<CDBConnection> connection = connect();
    QVERIFY(killConnection(connectionIdOf(*connection)));
    // Nothing had run yet: the transaction simply starts on a reopened connection.
    QVERIFY(connection->startTransaction());
    CDBQuery insert(*connection, QStringLiteral("INSERT INTO tbl_apiconfig (ConfigFile) VALUES ('A')"));
    QVERIFY(connection->executeQuery(insert));
    QVERIFY(connection->commitTransaction());
    // The start of the transaction itself found the dead session and replaced it. This is allowed
    // only here, before any statement of the transaction ran, as there is nothing that could be
    // lost.
    QCOMPARE(connection->reconnectCount(), 1);
    QCOMPARE(rows("tbl_apiconfig"), 1);
}

void TestDBConnection::reconnectMarkerNeverSucceeds()
{
    std::unique_ptr<CDBConnection> connection = connect();
    CDBQuery insert(*connection, QStringLiteral("INSERT INTO tbl_apiconfig (ConfigFile) VALUES ('A')"));
    // The fault hook is asked before a statement runs and the error it returns is taken as the
    // statement's result, so the INSERT does not reach the server. An empty QSqlError means no
    // fault, which lets the start of the transaction through.
    connection->setFaultHook([](const QString &statement, int) {
        return statement.startsWith(QLatin1String("INSERT")) ? serverError(CDBConnection::cReconnectMarker)
                                                             : QSqlError();
    });
    QVERIFY(connection->startTransaction());
    auto e = TestSupport::thrown<Exceptions::CDataBaseTransactionError>(
        [&] { connection->executeQuery(insert); });
    QVERIFY2(e, "the marker must not report success for a statement that did not run");
    QCOMPARE(e->getSecondaryErrorCode(), int(CDBConnection::cReconnectMarker));
    QVERIFY(connection->checkErrorForRetry(e.get()));
    QVERIFY(connection->isTransactionLost());
    QVERIFY(connection->rollbackTransaction());
    // An empty hook switches the injection off. Elsewhere the hooks refer to local variables of
    // the test, so they are taken off as soon as the tried work is over.
    connection->setFaultHook(CDBConnection::FaultHook());
    QCOMPARE(rows("tbl_apiconfig"), 0);
}

// The answer of a statement that ran is lost (the lost-answer hook): a read outside a transaction
// runs again on the reopened connection, and so does a single write, which runs in a transaction of
// its own that was not committed yet. Inside a transaction nothing is repeated, whatever the loss,
// since a repeat would run outside it on the new session.
void TestDBConnection::lostAnswerRepeatedOnlyWhenNothingIsDoneTwice_data()
{
    // The last three columns describe the outcome: repeated means the connection ran the statement
    // again itself and the caller saw no error; retryable means the loss counts as one of the
    // connection, which also means one reopening. Inside a transaction the second holds without
    // the first, as only the caller can repeat the whole transaction.
    QTest::addColumn<bool>("write");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("inTransaction");
    QTest::addColumn<bool>("repeated");
    QTest::addColumn<bool>("retryable");
    QTest::newRow("a read, its answer lost") << false << 2013 << false << true << true;
    QTest::newRow("a read, the session killed") << false << 1927 << false << true << true;
    QTest::newRow("a write, its answer lost") << true << 2013 << false << true << true;
    QTest::newRow("a write, its answer lost while read") << true << 2055 << false << true << true;
    QTest::newRow("a write, the session killed") << true << 1927 << false << true << true;
    // Not a lost connection in MariaDB (a trigger named in a trigger's order is missing): the
    // server's refusal of the write, which is rolled back.
    QTest::newRow("a write that met 4031") << true << 4031 << false << false << false;
    QTest::newRow("a read in a transaction, its answer lost") << false << 2013 << true << false << true;
    QTest::newRow("a write in a transaction, its answer lost") << true << 2013 << true << false << true;
    // Codes that outside a transaction mean the statement never ran.
    QTest::newRow("a read in a transaction, the server gone") << false << 2006 << true << false << true;
    QTest::newRow("a write in a transaction, the server gone") << true << 2006 << true << false << true;
    QTest::newRow("a write in a transaction, its statement unknown") << true << 1243 << true << false << true;
}

void TestDBConnection::lostAnswerRepeatedOnlyWhenNothingIsDoneTwice()
{
    QFETCH(bool, write);
    QFETCH(int, code);
    QFETCH(bool, inTransaction);
    QFETCH(bool, repeated);
    QFETCH(bool, retryable);
    std::unique_ptr<CDBConnection> connection = connect();
    CDBQuery insert(
        *connection, QStringLiteral("INSERT INTO tbl_apiconfig (ConfigFile) VALUES (:apicConfigFile)"));
    CDBQuery select(*connection, QStringLiteral("SELECT COUNT(*) FROM tbl_apiconfig"));
    if (inTransaction) {
        QVERIFY(connection->startTransaction());
        insert.bindValue(QStringLiteral(":apicConfigFile"), QStringLiteral("before"));
        QVERIFY(connection->executeQuery(insert));
    }
    // Both queries are prepared in advance, and this picks the one the row is about. The hook
    // below recognises it by its text, so commits and other statements the connection sends along
    // pass untouched.
    CDBQuery &tried = write ? insert : select;
    insert.bindValue(QStringLiteral(":apicConfigFile"), QStringLiteral("tried"));
    // Every answer of the tried statement is seen; the first is lost.
    int answers = 0;
    // This hook is asked after the statement ran, so an error from it means that the server did
    // the work and only the answer is gone. The counter moves only for the tried statement: the
    // first answer finds 0 and is lost, a second finds 1 and gets through. It ends at 2 after a
    // repeat and at 1 otherwise.
    connection->setLostAnswerHook([&](const QString &statement, int) {
        if (statement != tried.lastQuery() || answers++ > 0)
            return QSqlError();
        return serverError(code);
    });
    const int reconnects = connection->reconnectCount();
    LogCapture log;
    bool ran = false;
    auto e = TestSupport::thrown<CException>([&] { ran = connection->executeQuery(tried); });
    connection->setLostAnswerHook(CDBConnection::FaultHook());

    QCOMPARE(answers, repeated ? 2 : 1);
    if (repeated) {
        QVERIFY2(!e, e ? e->what() : "");
        QVERIFY(ran);
        if (!write) {
            QVERIFY(select.next());
            // A read row starts with an empty table and the insert is only prepared, not run, so
            // the repeated read finds 0.
            QCOMPARE(select.value(0).toInt(), 0);
            select.finish();
        }
    } else {
        QVERIFY(e);
        QCOMPARE(CDBConnection::isRetryableError(e.get()), retryable);
        // The outcome is known in all these rows, even where the caller gets an error: either the
        // transaction went with its session or the server refused the write.
        QVERIFY(!CDBConnection::isOutcomeUnknown(e.get()));
    }
    // Exactly one reopening for a lost connection and none for 4031, where the session stays as it
    // is.
    QCOMPARE(connection->reconnectCount(), reconnects + (retryable ? 1 : 0));
    QVERIFY(!connection->isConnectionLost());
    if (inTransaction) {
        // The session that held the transaction went: nothing of it is committed.
        QVERIFY(connection->isTransactionLost());
        QVERIFY(connection->rollbackTransaction());
        QCOMPARE(rows("tbl_apiconfig"), 0);
    } else {
        // A write is done once: repeated after a loss that left nothing of it, never twice.
        QCOMPARE(rows("tbl_apiconfig", QStringLiteral("ConfigFile = 'tried'")), write && repeated ? 1 : 0);
    }
    // A lost connection is an outage, no fault of the program.
    if (retryable)
        QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
    // The connection works on.
    CDBQuery after(*connection, QStringLiteral("INSERT INTO tbl_apiconfig (ConfigFile) VALUES ('after')"));
    QVERIFY(connection->executeQuery(after));
    QCOMPARE(rows("tbl_apiconfig", QStringLiteral("ConfigFile = 'after'")), 1);
}

// The answer of a COMMIT is lost, or the connection with it: the transaction's mark, looked up on
// the reopened connection, tells whether it was committed. Work found done is reported done (the
// rows once); work found not done fails with the retryable error and nothing of it stays. A single
// write outside a transaction commits the same way.
void TestDBConnection::lostCommitFoundDoneOrNot_data()
{
    // What runs: "transaction" (two inserts), "reading transaction" (a read only), "single write".
    QTest::addColumn<QString>("what");
    // How the commit meets the loss: "answer" (the lost-answer hook after the commit ran),
    // "fault" (the commit fails before it runs), "kill" (the session killed before the commit, or
    // before a single write).
    QTest::addColumn<QString>("how");
    // Stays 0 in the rows with a kill, where the code is not used because the error comes from the
    // server itself.
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("done");
    QTest::newRow("a transaction, its commit's answer lost") << "transaction"
                                                             << "answer" << 2013 << true;
    QTest::newRow("a transaction, its commit's answer lost while read") << "transaction"
                                                                        << "answer" << 2055 << true;
    QTest::newRow("a transaction, its session killed after the commit") << "transaction"
                                                                        << "answer" << 1927 << true;
    QTest::newRow("a transaction whose commit never ran") << "transaction"
                                                          << "fault" << 2013 << false;
    QTest::newRow("a transaction whose server was gone at the commit") << "transaction"
                                                                       << "fault" << 2006 << false;
    QTest::newRow("a transaction killed before its commit") << "transaction"
                                                            << "kill" << 0 << false;
    QTest::newRow("a reading transaction, its commit's answer lost") << "reading transaction"
                                                                     << "answer" << 2013 << true;
    QTest::newRow("a single write, its commit's answer lost") << "single write"
                                                              << "answer" << 2013 << true;
    QTest::newRow("a single write, its session killed after the commit") << "single write"
                                                                         << "answer" << 1927 << true;
    // Nothing of it ran: it runs on the reopened connection, once.
    QTest::newRow("a single write whose session was killed first") << "single write"
                                                                   << "kill" << 0 << true;
}

void TestDBConnection::lostCommitFoundDoneOrNot()
{
    QFETCH(QString, what);
    QFETCH(QString, how);
    QFETCH(int, code);
    QFETCH(bool, done);
    std::unique_ptr<CDBConnection> connection = connect();
    CDBQuery insert(
        *connection, QStringLiteral("INSERT INTO tbl_apiconfig (ConfigFile) VALUES (:apicConfigFile)"));
    CDBQuery select(*connection, QStringLiteral("SELECT COUNT(*) FROM tbl_apiconfig"));
    const bool single = what == QLatin1String("single write");
    const bool reading = what == QLatin1String("reading transaction");
    int commits = 0;
    int kills = 0;
    // Only the first COMMIT loses its answer. The conditions are tested from left to right, so the
    // counter moves for nothing but a COMMIT in an "answer" row.
    connection->setLostAnswerHook([&](const QString &statement, int) {
        if (how != QLatin1String("answer") || statement != QLatin1String("COMMIT") || commits++ > 0)
            return QSqlError();
        return serverError(code);
    });
    // Picks the step to hit: the insert itself for a single write, otherwise COMMIT. A kill is
    // done once, for the single write is run again after the reopening and comes by here a second
    // time; it finds kills at 1 and passes. Without that limit the repeat would be killed too.
    connection->setFaultHook([&](const QString &statement, int) {
        const bool step = single ? statement == insert.lastQuery() : statement == QLatin1String("COMMIT");
        if (!step || (how == QLatin1String("kill") && kills++ > 0))
            return QSqlError();
        if (how == QLatin1String("fault"))
            return serverError(code);
        if (how == QLatin1String("kill")) {
            // A real kill: the step meets the lost connection itself.
            killConnection(connectionIdOf(*connection));
        }
        return QSqlError();
    });
    const int reconnects = connection->reconnectCount();
    LogCapture log;
    // For a transaction the same insert runs twice, with 'tried' and 'also', so that work found
    // done or not done can be told from work done by half.
    auto e = TestSupport::thrown<CException>([&] {
        insert.bindValue(QStringLiteral(":apicConfigFile"), QStringLiteral("tried"));
        if (single) {
            QVERIFY(connection->executeQuery(insert));
            return;
        }
        QVERIFY(connection->startTransaction());
        if (reading) {
            QVERIFY(connection->executeQuery(select));
            QVERIFY(select.next());
            select.finish();
        } else {
            QVERIFY(connection->executeQuery(insert));
            insert.bindValue(QStringLiteral(":apicConfigFile"), QStringLiteral("also"));
            QVERIFY(connection->executeQuery(insert));
        }
        QVERIFY(connection->commitTransaction());
    });
    connection->setLostAnswerHook(CDBConnection::FaultHook());
    connection->setFaultHook(CDBConnection::FaultHook());

    // One loss costs one reopening, whether the commit turns out done or not.
    QCOMPARE(connection->reconnectCount(), reconnects + 1);
    QVERIFY(!connection->isConnectionLost());
    // What has to be there if the work was done: nothing for a reading transaction, one row for a
    // single write, two for a transaction. A repeat on top of a commit that went through would
    // show up as a higher count.
    const qlonglong written = reading ? 0 : (single ? 1 : 2);
    if (done) {
        QVERIFY2(!e, e ? e->what() : "");
        QVERIFY(!connection->isInTransaction());
        QVERIFY(!connection->isTransactionLost());
        QCOMPARE(rows("tbl_apiconfig"), written);
        // The insert ran on a session that may be gone by now, and a new session knows nothing of
        // the last ID. The caller must get both answers all the same, and the ID has to be that of
        // the row really in the table.
        if (single) {
            // Its caller reads what it did.
            QCOMPARE(connection->getRowsAffected(insert), 1);
            unsigned int id = 0;
            QVERIFY(connection->getLastInsertID(insert, id));
            QCOMPARE(qlonglong(id),
                DBConnTest::count(QStringLiteral("SELECT MAX(ID) FROM %1").arg(table("tbl_apiconfig"))));
        }
        // A reading transaction is left out, as it writes no mark that could be found again.
        if (how == QLatin1String("answer") && !reading)
            QVERIFY2(log.contains(QStringLiteral("committed, the work is done")), qPrintable(log.text()));
    } else {
        QVERIFY(e);
        QVERIFY(CDBConnection::isRetryableError(e.get()));
        QVERIFY(!CDBConnection::isOutcomeUnknown(e.get()));
        QVERIFY(connection->isTransactionLost());
        QVERIFY(connection->rollbackTransaction());
        QCOMPARE(rows("tbl_apiconfig"), 0);
    }
    QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
    // The connection works on, its statements too, and commits with its mark.
    insert.bindValue(QStringLiteral(":apicConfigFile"), QStringLiteral("again"));
    QVERIFY(connection->executeQuery(insert));
    QCOMPARE(rows("tbl_apiconfig", QStringLiteral("ConfigFile = 'again'")), 1);
    CDBQuery after(*connection, QStringLiteral("INSERT INTO tbl_apiconfig (ConfigFile) VALUES ('after')"));
    QVERIFY(connection->startTransaction());
    QVERIFY(connection->executeQuery(after));
    QVERIFY(connection->commitTransaction());
    QCOMPARE(rows("tbl_apiconfig", QStringLiteral("ConfigFile = 'after'")), 1);
    // However many commits this connection made here, there is one mark row, which is overwritten
    // each time.
    QCOMPARE(rows("tbl_commitmark"), 1);
}

// The server is gone when the answer of a commit is lost: the mark cannot be looked up, and the
// work is neither reported done nor offered to be done again (cOutcomeUnknown). Once the server
// answers, its rows are there once.
void TestDBConnection::lostCommitWithoutServerIsNotRetried_data()
{
    QTest::addColumn<bool>("single");
    QTest::newRow("a transaction") << false;
    QTest::newRow("a single write") << true;
}

void TestDBConnection::lostCommitWithoutServerIsNotRetried()
{
    QFETCH(bool, single);
    std::unique_ptr<CDBConnection> connection = connect();
    CDBQuery insert(*connection, QStringLiteral("INSERT INTO tbl_apiconfig (ConfigFile) VALUES ('tried')"));
    // Holds the means to cut the server off and bring it back. The cut is made inside the hook, at
    // the one moment when the commit is done and its answer is still on the way.
    TestDatabase::ServerOutage outage({m_DataBase}, {DBConnTest::adminConnection()});
    int commits = 0;
    connection->setLostAnswerHook([&](const QString &statement, int) {
        if (statement != QLatin1String("COMMIT") || commits++ > 0)
            return QSqlError();
        // The server goes away right after the commit: no reopen reaches it.
        if (!outage.cut())
            return QSqlError();
        return serverError(2013);
    });
    LogCapture log;
    auto e = TestSupport::thrown<CException>([&] {
        if (single) {
            connection->executeQuery(insert);
            return;
        }
        connection->startTransaction();
        connection->executeQuery(insert);
        connection->commitTransaction();
    });
    connection->setLostAnswerHook(CDBConnection::FaultHook());
    QVERIFY(outage.isCut());
    QVERIFY(e);
    // Neither done nor to be done again: repeating could write the row twice, and reporting
    // success could claim work that was not done. The caller gets an error that is marked as
    // unknown and is not retryable.
    QVERIFY(CDBConnection::isOutcomeUnknown(e.get()));
    QVERIFY(!CDBConnection::isRetryableError(e.get()));
    // The cast gives null if the exception is of another class; checkErrorForRetry takes null as
    // not to be retried, as mappingAndRetryPredicates shows.
    QVERIFY(!connection->checkErrorForRetry(dynamic_cast<Exceptions::CDataBaseTransactionError *>(e.get())));
    QCOMPARE(CException::logLevelOf(e.get()), QtWarningMsg);
    QVERIFY(connection->isConnectionLost());
    if (!single) {
        // Nothing more runs in it until its owner rolls it back.
        QVERIFY(connection->isTransactionLost());
        QVERIFY(connection->rollbackTransaction());
    }
    // The server has to be back before rows are counted. The count then shows that the commit had
    // gone through, which the connection could not know.
    QVERIFY(outage.restore());
    QCOMPARE(rows("tbl_apiconfig", QStringLiteral("ConfigFile = 'tried'")), 1);
    QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
    // The connection reopens at its next use.
    // A statement made on it while no server answered would hold no text: each try makes its own.
    bool written = false;
    const auto write = [&] {
        CDBQuery after(
            *connection, QStringLiteral("INSERT INTO tbl_apiconfig (ConfigFile) VALUES ('after')"));
        return !TestSupport::thrown<CException>([&] { connection->executeQuery(after); });
    };
    // The macro evaluates its condition many times, and once more at the end. The flag stops it
    // from calling write again after a success, which would insert a second row and break the
    // count below.
    QTRY_VERIFY_WITH_TIMEOUT(written || (written = write()), 20000);
    QCOMPARE(rows("tbl_apiconfig", QStringLiteral("ConfigFile = 'after'")), 1);
}

// An operation whose commit lost its answer runs its body once when the commit went through, and
// once more when it did not: its row is there once. One whose outcome is not known is not repeated.
void TestDBConnection::operationDoneOnceThroughALostCommit_data()
{
    // bodies is how often the operation's body has to run, failed whether the caller gets an
    // error. Only a commit known not to have run leads to a second body.
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("bodies");
    QTest::addColumn<bool>("failed");
    QTest::newRow("the commit's answer lost") << "answer" << 1 << false;
    QTest::newRow("the commit never ran") << "fault" << 2 << false;
    QTest::newRow("the server gone after the commit") << "outage" << 1 << true;
}

void TestDBConnection::operationDoneOnceThroughALostCommit()
{
    QFETCH(QString, how);
    QFETCH(int, bodies);
    QFETCH(bool, failed);
    std::unique_ptr<CDBConnection> connection = connect();
    TestDatabase::ServerOutage outage({m_DataBase}, {DBConnTest::adminConnection()});
    int commits = 0;
    // Serves both hooks: the fault hook asks before the statement runs, the lost-answer hook after
    // it. The comparison lets only the right one act. For "fault" that is the call with afterRun
    // false; for "answer" and "outage" it is the one with afterRun true. After the first loss the
    // counter turns it off, so the commit of a second attempt goes through.
    const auto lose = [&](const QString &statement, bool afterRun) {
        if (statement != QLatin1String("COMMIT") || afterRun == (how == QLatin1String("fault"))
            || commits > 0)
            return QSqlError();
        ++commits;
        if (how == QLatin1String("outage") && !outage.cut())
            return QSqlError();
        return serverError(2013);
    };
    connection->setFaultHook([&](const QString &statement, int) { return lose(statement, false); });
    connection->setLostAnswerHook([&](const QString &statement, int) { return lose(statement, true); });
    int ran = 0;
    LogCapture log;
    auto e = TestSupport::thrown<CException>([&] {
        // The body neither starts nor commits; the loop does both around it and decides whether to
        // call it again. The query is made inside the body, so a second attempt prepares its own.
        CDBOperationLoop::run(*connection, "operationDoneOnce", [&](CRetryCounter &) {
            ++ran;
            CDBQuery insert(
                *connection, QStringLiteral("INSERT INTO tbl_apiconfig (ConfigFile) VALUES ('operation')"));
            connection->executeQuery(insert);
        });
    });
    connection->setFaultHook(CDBConnection::FaultHook());
    connection->setLostAnswerHook(CDBConnection::FaultHook());
    if (outage.isCut())
        QVERIFY(outage.restore());
    // Shows that the loss really happened. Otherwise a hook that never fired would let the
    // "answer" row pass for the wrong reason.
    QCOMPARE(commits, 1);
    QCOMPARE(ran, bodies);
    QCOMPARE(bool(e), failed);
    if (e)
        QVERIFY(CDBConnection::isOutcomeUnknown(e.get()));
    // The loop leaves no transaction open, not even when it passes on the error of an unknown
    // outcome. The caller has nothing to roll back.
    QVERIFY(!connection->isInTransaction());
    QCOMPARE(rows("tbl_apiconfig", QStringLiteral("ConfigFile = 'operation'")), 1);
    QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
}

// A connection writes one mark row, whatever it commits; a released connection's slot serves the
// next one. Marks not written for a day are cleared (at the program's start).
void TestDBConnection::commitMarksStayFewAndOldOnesAreCleared()
{
    {
        std::unique_ptr<CDBConnection> connection = connect();
        CDBQuery insert(*connection, QStringLiteral("INSERT INTO tbl_apiconfig (ConfigFile) VALUES ('m')"));
        // Each round commits twice, once as a transaction and once as a single write. Three rounds
        // give six rows but one mark.
        for (int i = 0; i < 3; ++i) {
            QVERIFY(connection->startTransaction());
            QVERIFY(connection->executeQuery(insert));
            QVERIFY(connection->commitTransaction());
            QVERIFY(connection->executeQuery(insert));
        }
        QCOMPARE(rows("tbl_apiconfig"), 6);
        QCOMPARE(rows("tbl_commitmark"), 1);
        // A transaction that only read writes none.
        QVERIFY(connection->startTransaction());
        CDBQuery select(*connection, QStringLiteral("SELECT COUNT(*) FROM tbl_apiconfig"));
        QVERIFY(connection->executeQuery(select));
        select.finish();
        QVERIFY(connection->commitTransaction());
        QCOMPARE(rows("tbl_commitmark"), 1);
    }
    // The first connection ended with the block above and left its mark row behind. Of two
    // connections open together, one takes over that row and the other adds its own, which makes
    // 2; without reuse there would be 3.
    std::unique_ptr<CDBConnection> next = connect(QStringLiteral("next"));
    std::unique_ptr<CDBConnection> beside = connect(QStringLiteral("beside"));
    for (CDBConnection *connection : {next.get(), beside.get()}) {
        CDBQuery insert(*connection, QStringLiteral("INSERT INTO tbl_apiconfig (ConfigFile) VALUES ('n')"));
        QVERIFY(connection->executeQuery(insert));
    }
    QCOMPARE(rows("tbl_commitmark"), 2);

    // A mark made by hand, two days old and thus past the limit of one day. The call below has to
    // take this one, bringing 3 down to 2, and leave the two that were just written.
    QVERIFY(DBConnTest::exec(DBConnTest::adminConnection(),
        QStringLiteral("INSERT INTO %1 (Slot, Token, Written) VALUES (X'00', X'00', UTC_TIMESTAMP() - "
                       "INTERVAL 2 DAY)")
            .arg(table("tbl_commitmark"))));
    QCOMPARE(rows("tbl_commitmark"), 3);
    QVERIFY(next->clearStaleCommitMarks());
    QCOMPARE(rows("tbl_commitmark"), 2);
    QCOMPARE(rows("tbl_commitmark", QStringLiteral("Written < UTC_TIMESTAMP() - INTERVAL 1 HOUR")), 0);
}

// A database without the mark table (one of an older schema before its upkeep): writes commit as
// before; a commit whose answer is lost is then not known done.
void TestDBConnection::writesWithoutTheMarkTable()
{
    // A database of its own, so that the dropped table is not gone for the other tests.
    const QString dataBase = DBConnTest::dataBaseName("nomark");
    QVERIFY(DBConnTest::createDataBase(dataBase));
    QVERIFY(DBConnTest::exec(
        DBConnTest::adminConnection(), QStringLiteral("DROP TABLE %1.tbl_commitmark").arg(dataBase)));
    // Declared before the block with the connection, so it runs after that connection is closed,
    // and also when a failed check leaves the function early.
    const auto dropped = qScopeGuard([dataBase] { DBConnTest::dropDataBase(dataBase); });
    {
        CDBConnection connection(QStringLiteral("nomark"), dataBase);
        QVERIFY(connection.aquireConnection());
        CDBQuery insert(connection, QStringLiteral("INSERT INTO tbl_apiconfig (ConfigFile) VALUES ('w')"));
        QVERIFY(connection.startTransaction());
        QVERIFY(connection.executeQuery(insert));
        QVERIFY(connection.commitTransaction());
        QVERIFY(connection.executeQuery(insert));
        QCOMPARE(DBConnTest::count(QStringLiteral("SELECT COUNT(*) FROM %1.tbl_apiconfig").arg(dataBase)), 2);

        int commits = 0;
        // The conditional covers the whole comparison: the first COMMIT loses its answer and
        // anything else passes.
        connection.setLostAnswerHook([&](const QString &statement, int) {
            return statement == QLatin1String("COMMIT") && commits++ == 0 ? serverError(2013) : QSqlError();
        });
        auto e = TestSupport::thrown<CException>([&] { connection.executeQuery(insert); });
        connection.setLostAnswerHook(CDBConnection::FaultHook());
        QVERIFY(e);
        QVERIFY(CDBConnection::isOutcomeUnknown(e.get()));
        // The third row is there, as the loss came after the commit. With no mark to look up the
        // connection cannot know this, and it says so instead of guessing.
        QCOMPARE(DBConnTest::count(QStringLiteral("SELECT COUNT(*) FROM %1.tbl_apiconfig").arg(dataBase)), 3);
    }
}

void TestDBConnection::failedOpenTriedAgain()
{
    // The database appears only after the first attempt: the next
    // getConnection must open the handle instead of handing out a closed one.
    const QString later = m_DataBase + QStringLiteral("_later");
    // Removes what an interrupted run may have left. If the database existed, the first attempt
    // would succeed and prove nothing.
    QVERIFY(DBConnTest::exec(
        DBConnTest::adminConnection(), QStringLiteral("DROP DATABASE IF EXISTS %1").arg(later)));
    CDBConnection connection(QStringLiteral("tst_later"), later);
    bool opened = true;
    std::unique_ptr<CException> error
        = TestSupport::thrown<CException>([&] { opened = connection.aquireConnection(); });
    // The failure may come as an exception or as false; what counts is that the connection is not
    // open afterwards.
    QVERIFY(error || !opened);
    QVERIFY(!connection.isOpen());

    QVERIFY(DBConnTest::exec(DBConnTest::adminConnection(), QStringLiteral("CREATE DATABASE %1").arg(later)));
    QVERIFY(connection.getConnection().isOpen());
    QSqlQuery query(connection.getConnection());
    QVERIFY(query.exec(QStringLiteral("SELECT DATABASE()")) && query.next());
    QCOMPARE(query.value(0).toString(), later);
    // The query has to let go of the connection before it is released, as Qt warns when a
    // connection is removed while a query still uses it.
    query.clear();
    connection.releaseConnection();
    // This database is not the one cleanupTestCase drops, so the test removes it itself.
    QVERIFY(DBConnTest::exec(DBConnTest::adminConnection(), QStringLiteral("DROP DATABASE %1").arg(later)));
}

// ---- resets ---------------------------------------------------------------------------------

void TestDBConnection::activeSetHoldsOnlyLiveQueries()
{
    std::unique_ptr<CDBConnection> connection = connect();
    {
        // Running the query enters it in the connection's set of active ones, and the end of the
        // block takes it out again. The set must not keep an entry beyond that, because an error
        // goes through it to reset the queries.
        CDBQuery query(*connection, QStringLiteral("SELECT 1"));
        QVERIFY(connection->executeQuery(query));
        QVERIFY(connection->isActiveQuery(&query));
        QCOMPARE(connection->activeQueryCount(), 1);
    }
    QCOMPARE(connection->activeQueryCount(), 0);
    {
        // Queries the connection does not own are never kept.
        QSqlQuery plain(connection->getConnection());
        plain.prepare(QStringLiteral("SELECT 2"));
        QVERIFY(connection->executeQuery(plain));
        QVERIFY(!connection->isActiveQuery(&plain));
    }
    QCOMPARE(connection->activeQueryCount(), 0);
    // An error now resets only queries that exist.
    QSqlQuery bad(connection->getConnection());
    bad.prepare(QStringLiteral("SELECT * FROM no_such_table"));
    QVERIFY(TestSupport::thrown<Exceptions::CDataBaseStatementError>([&] { connection->executeQuery(bad); }));

    // A query that outlives its connection forgets itself safely.
    std::unique_ptr<CDBQuery> survivor(new CDBQuery(*connection, QStringLiteral("SELECT 3")));
    QVERIFY(connection->executeQuery(*survivor));
    // The connection goes first on purpose: the query's destructor, which normally signs off from
    // its connection, then has none left to turn to.
    connection.reset();
    survivor.reset();
}

void TestDBConnection::errorKeepsOtherReadersResult()
{
    std::unique_ptr<CDBConnection> connection = connect();
    QVERIFY(DBConnTest::exec(DBConnTest::adminConnection(),
        QStringLiteral("INSERT INTO %1 (ID, ConfigFile) VALUES (1, 'a'), (2, 'b'), (3, 'c')")
            .arg(table("tbl_apiconfig"))));
    CDBQuery reader(*connection, QStringLiteral("SELECT ID FROM tbl_apiconfig ORDER BY ID"));
    CDBQuery writer(
        *connection, QStringLiteral("INSERT INTO tbl_apiconfig (ID, ConfigFile) VALUES (:id, 'x')"));
    CDBQuery idle(*connection, QStringLiteral("UPDATE tbl_apiconfig SET ConfigFile = 'a' WHERE ID = 1"));
    QVERIFY(connection->executeQuery(idle));
    // The reader is run after the idle statement and moved to its first row, so at the time of the
    // error it is in the middle of its result while the idle statement has none.
    QVERIFY(connection->executeQuery(reader));
    QVERIFY(reader.next());
    QCOMPARE(reader.value(0).toInt(), 1);

    // An inner step fails and its caller handles the error ...
    writer.bindValue(QStringLiteral(":id"), 2u);
    QVERIFY(
        TestSupport::thrown<Exceptions::CDBDuplicateEntryFound>([&] { connection->executeQuery(writer); }));
    // ... and the outer reader still gets every row.
    QVERIFY(reader.next());
    QCOMPARE(reader.value(0).toInt(), 2);
    QVERIFY(reader.next());
    QCOMPARE(reader.value(0).toInt(), 3);
    QVERIFY(!reader.next());
    // Statements not being read were reset to be prepared again.
    QVERIFY(idle.lastQuery().isEmpty());
    QVERIFY(writer.lastQuery().isEmpty());
    // None is left among the active ones: the two statements were reset by the error, and the
    // reader has been read to its end.
    QCOMPARE(connection->activeQueryCount(), 0);
}

void TestDBConnection::failedStatementHidesSecrets()
{
    std::unique_ptr<CDBConnection> connection = connect();
    const QString password = QStringLiteral("hunter2-password");
    const QByteArray key("KEY-0123456789-SECRET");
    CDBQuery insert(*connection,
        QStringLiteral("INSERT INTO tbl_space (ID, SpaceKey, SpacePassword, Priority) "
                       "VALUES (:sID, :sSpaceKey, :sSpacePassword, :sPriority)"));
    // Kept as a lambda because the same four values are bound twice: the second insert repeats ID
    // 5 and so provokes the error whose text is examined.
    auto bind = [&] {
        insert.bindValue(QStringLiteral(":sID"), 5u);
        insert.bindValue(QStringLiteral(":sSpaceKey"), key);
        insert.bindValue(QStringLiteral(":sSpacePassword"), password);
        insert.bindValue(QStringLiteral(":sPriority"), -3);
    };
    bind();
    QVERIFY(connection->executeQuery(insert));
    LogCapture log;
    bind();
    auto e
        = TestSupport::thrown<Exceptions::CDBDuplicateEntryFound>([&] { connection->executeQuery(insert); });
    QVERIFY(e);
    // Both places where the statement could show up are searched together, the log and the
    // exception's own text.
    const QString logged = log.text() + QString::fromLatin1(e->what());
    QVERIFY2(!logged.contains(password), qPrintable(logged));
    QVERIFY2(!logged.contains(QString::fromLatin1(key)), qPrintable(logged));
    // Bound text and byte values appear only by type and length, here 16 characters and 21 bytes,
    // while numbers are shown as they are. The statement itself is logged word for word, so only
    // bound values are hidden; a secret written into the SQL would be readable.
    QVERIFY2(logged.contains(QLatin1String(":sSpacePassword=<QString, 16 characters>")), qPrintable(logged));
    QVERIFY2(logged.contains(QLatin1String(":sSpaceKey=<QByteArray, 21 bytes>")), qPrintable(logged));
    QVERIFY2(logged.contains(QLatin1String(":sPriority=-3")), qPrintable(logged));
    QVERIFY2(logged.contains(QLatin1String("INSERT INTO tbl_space")), qPrintable(logged));
}

void TestDBConnection::mappingAndRetryPredicates()
{
    std::unique_ptr<CDBConnection> connection = connect();
    // One row is an error and what it has to become. Most codes come with the same StatementError
    // type yet lead to three different classes, so the code decides before the type does. The name
    // hides the member function rows within this test.
    const struct
    {
        QSqlError::ErrorType type;
        int code;
        const char *className;
        int primary;
    } rows[] = {
        {QSqlError::ConnectionError, 2002, "CDataBaseConnectionError", 1},
        {QSqlError::StatementError, 1062, "CDBDuplicateEntryFound", 206},
        {QSqlError::StatementError, 1179, "CDataBaseTransactionError", 3},
        {QSqlError::StatementError, 1213, "CDataBaseTransactionError", 3},
        {QSqlError::StatementError, 1146, "CDataBaseStatementError", 2},
        {QSqlError::TransactionError, 1180, "CDataBaseTransactionError", 3},
        {QSqlError::UnknownError, 77, "CDataBaseError", 4},
    };
    for (const auto &row : rows) {
        auto e = TestSupport::thrown<CException>(
            [&] { connection->checkError(serverError(row.code, row.type)); });
        QVERIFY(e);
        QCOMPARE(QString::fromLatin1(e->getClassName()), QString::fromLatin1(row.className));
        QCOMPARE(e->getPrimaryErrorCode(), row.primary);
        QCOMPARE(e->getSecondaryErrorCode(), row.code);
        // The class alone does not decide on a retry: 1179 and 1180 are transaction errors too,
        // but only 1213 promises that another try can succeed.
        auto *transaction = dynamic_cast<Exceptions::CDataBaseTransactionError *>(e.get());
        if (transaction)
            QCOMPARE(connection->checkErrorForRetry(transaction), row.code == 1213);
    }
    QVERIFY(!connection->isInTransaction());

    LogCapture log;
    // Handing over an error that is none is a mistake of the caller. It still ends in an
    // exception, with the general code 4, and leaves a note in the log.
    auto invalid
        = TestSupport::thrown<Exceptions::CDataBaseError>([&] { connection->checkError(QSqlError()); });
    QVERIFY(invalid);
    QCOMPARE(invalid->getPrimaryErrorCode(), 4);
    QVERIFY(log.text().contains(QLatin1String("invalid sqlerror")));

    CCallStack stack;
    // These two are only built, not thrown, because the check looks at nothing but the codes: 30
    // with 301 may be tried again, 20 with 202 may not.
    const Exceptions::CDBAPIException concurrent("f", "file", 1, "m", stack, nullptr, 30, 301, nullptr);
    const Exceptions::CDBAPIException other("f", "file", 1, "m", stack, nullptr, 20, 202, nullptr);
    QVERIFY(connection->checkErrorForRetry(&concurrent));
    QVERIFY(!connection->checkErrorForRetry(&other));

    // Work whose outcome is not known is never offered to be done again.
    auto unknown = TestSupport::thrown<Exceptions::CDataBaseTransactionError>([&] {
        throw new Exceptions::CDataBaseTransactionError(
            "f", "file", 1, "m", stack, nullptr, 3, CDBConnection::cOutcomeUnknown, nullptr);
    });
    QVERIFY(unknown);
    QVERIFY(CDBConnection::isOutcomeUnknown(unknown.get()));
    QVERIFY(!CDBConnection::isRetryableError(unknown.get()));
    QVERIFY(!connection->checkErrorForRetry(unknown.get()));
    QCOMPARE(CException::logLevelOf(unknown.get()), QtWarningMsg);
    // Null means no retry. The casts choose between the two overloads, as a bare nullptr would fit
    // both.
    QVERIFY(!connection->checkErrorForRetry(static_cast<const Exceptions::CDBAPIException *>(nullptr)));
    QVERIFY(
        !connection->checkErrorForRetry(static_cast<const Exceptions::CDataBaseTransactionError *>(nullptr)));
}

void TestDBConnection::exceptionsFromManyThreads()
{
    // Every construction writes the process-wide description table; workers
    // raise database exceptions at the same time.
    std::atomic<int> wrong {0};
    QList<QThread *> threads;
    for (int t = 0; t < 8; ++t) {
        threads << QThread::create([&wrong, t] {
            for (int i = 0; i < 300; ++i) {
                try {
                    // Alternates between the two classes, and neighbouring threads start with
                    // different ones, so both kinds are built at the same time. The called
                    // function throws by itself; the throw below it is reached only for even sums.
                    if ((i + t) % 2)
                        Exceptions::THROW_SYSTEM_EXCEPTION_WITH_CAUSE_CDataBaseError(
                            "f", __FILE__, __LINE__, "m", 4, i, nullptr);
                    throw new Exceptions::CDBDuplicateEntryFound(
                        "f", __FILE__, __LINE__, "m", CCallStack(), nullptr, 206, 1062, nullptr);
                } catch (Exceptions::CDataBaseError *e) {
                    if (!QByteArray(e->what()).startsWith(
                            "CDataBaseError:\tGeneral or unknown database error"))
                        ++wrong;
                    delete e;
                } catch (Exceptions::CDataBaseStatementError *e) {
                    if (!QByteArray(e->what()).startsWith("CDBDuplicateEntryFound:\tDuplicate entry found."))
                        ++wrong;
                    delete e;
                }
            }
        });
        threads.last()->start();
    }
    for (QThread *thread : threads) {
        QVERIFY(thread->wait(20000));
        delete thread;
    }
    // Counts messages that did not begin with the text of their own class, over 8 threads with 300
    // exceptions each. A description mixed up between threads would show here.
    QCOMPARE(wrong.load(), 0);
}

// ---- fault sweep -------------------------------------------------------------------------------

void TestDBConnection::faultSweep_data()
{
    // kind is the server's error number to inject, and 0 stands for a real kill of the session.
    // retried tells whether the loop has to get the operation through in spite of it.
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("retried");
    QTest::newRow("deadlock") << 1213 << true;
    QTest::newRow("lock wait time-out") << 1205 << true;
    QTest::newRow("connection killed") << 0 << true;
    QTest::newRow("connection lost") << 2013 << true;
    QTest::newRow("duplicate entry") << 1062 << false;
    QTest::newRow("statement error") << 1064 << false;
}

void TestDBConnection::faultSweep()
{
    QFETCH(int, kind);
    QFETCH(bool, retried);
    std::unique_ptr<CDBConnection> connection = connect();

    // One operation: a space, its member and the member's device, in one transaction.
    auto operation = [&](CRetryCounter &) {
        CDBQuery space(*connection, QStringLiteral("INSERT INTO tbl_space (SpaceName) VALUES (:sSpaceName)"));
        space.bindValue(QStringLiteral(":sSpaceName"), QStringLiteral("s"));
        connection->executeQuery(space);
        unsigned int spaceID = 0;
        connection->getLastInsertID(space, spaceID);
        CDBQuery user(
            *connection, QStringLiteral("INSERT INTO tbl_user (SpaceID, UserName) VALUES (:uSpaceID, 'u')"));
        user.bindValue(QStringLiteral(":uSpaceID"), spaceID);
        connection->executeQuery(user);
        unsigned int userID = 0;
        connection->getLastInsertID(user, userID);
        CDBQuery device(*connection,
            QStringLiteral("INSERT INTO tbl_device (SpaceID, UserID) VALUES (:dSpaceID, :dUserID)"));
        device.bindValue(QStringLiteral(":dSpaceID"), spaceID);
        device.bindValue(QStringLiteral(":dUserID"), userID);
        connection->executeQuery(device);
    };
    auto state = [&] { return QList<qlonglong> {rows("tbl_space"), rows("tbl_user"), rows("tbl_device")}; };
    const QList<qlonglong> nothing {0, 0, 0};
    const QList<qlonglong> complete {1, 1, 1};

    // Moves the fault one step further in each round: round n lets n statements pass and hits the
    // next. It ends with the first round in which the operation finishes before its fault is due.
    // This needs statement numbers that start at 0 again for each hook.
    for (int n = 0;; ++n) {
        init();
        bool fired = false;
        connection->setFaultHook([&](const QString &, int number) {
            // One fault a round. Without the flag a repeated operation could be hit again, and the
            // retried kinds would not show whether a single fault is overcome.
            if (fired || number != n)
                return QSqlError();
            fired = true;
            if (kind == 0) {
                // A real kill: the step itself then meets the lost connection.
                killConnection(connectionIdOf(*connection));
                return QSqlError();
            }
            return serverError(kind);
        });
        bool failed = false;
        try {
            CDBOperationLoop::run(*connection, "faultSweep", operation);
        } catch (CException *e) {
            failed = true;
            delete e;
        }
        connection->setFaultHook(CDBConnection::FaultHook());
        // Holds after success and after failure alike, so the next round can use the same
        // connection without cleaning up.
        QVERIFY(!connection->isInTransaction());
        const QList<qlonglong> after = state();
        if (!fired) {
            // The sweep has passed every step.
            QVERIFY(!failed);
            QCOMPARE(after, complete);
            // Guards against a sweep that ends too early: a start, three inserts and a commit are
            // five steps, numbered 0 to 4, so round 5 is the earliest that can miss them all.
            QVERIFY(n >= 5);
            break;
        }
        // Never half: all of the operation or none of it.
        QVERIFY2(after == nothing || after == complete, qPrintable(QStringLiteral("step %1").arg(n)));
        if (retried) {
            QVERIFY2(!failed, qPrintable(QStringLiteral("step %1").arg(n)));
            QCOMPARE(after, complete);
        } else {
            QVERIFY2(failed, qPrintable(QStringLiteral("step %1").arg(n)));
            QCOMPARE(after, nothing);
            // The next run recovers to the same end state.
            CDBOperationLoop::run(*connection, "faultSweep", operation);
            QCOMPARE(state(), complete);
        }
    }
}

// Gives the test a main with a QCoreApplication, which Qt's database drivers need, and without a
// window system.
QTEST_GUILESS_MAIN(TestDBConnection)
#include "tst_dbconnection.moc"
