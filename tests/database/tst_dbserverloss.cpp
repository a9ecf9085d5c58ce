// A connection whose database server dies under an open transaction: the running statement fails
// with the retryable error, the rollback ends the transaction even while no server answers, every
// use meanwhile fails at once with the retryable error (never an assertion, never "the transaction
// was lost" for ever), the reopen is retried on a bounded back-off that ends as soon as the server
// is seen answering, and once the server answers again the connection works on by itself with
// nothing of the lost transaction committed. A connection that was idle when its server died
// goes on by itself once a server answers again: its next statement (a read, or a write that never
// reached the server) runs on the reopened connection, once. The server is a real one of the
// test's own, killed with its launcher (nothing starts it again: the test does, through the server
// control) or alone (its launcher starts it again).
#include "PrivateServer.h"

#include "TestSupport.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBExceptions.h"
#include "dbapi/CDBQuery.h"
#include "dbapi/CDBServerState.h"
#include "system/CProcess.h"

#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

const int cBoundMs = 180000;

bool isServer(qint64 pid)
{
    return QFileInfo(CProcess::processArguments(pid).value(0)).fileName()
        == QV2GlobalData()->getMysqlExeName(false);
}

bool gone(qint64 pid)
{
    // A process killed is gone once it is no more than an entry for its parent to reap.
    const QString state = CProcess::processState(pid);
    return state.isEmpty() || state.startsWith(QLatin1Char('Z'));
}

// One row in a transaction of its own, as a caller does it: a failure rolls back, and the caller
// tries again later.
bool writeOne(CDBConnection &connection, CDBQuery &insert, const QString &value)
{
    auto e = TestSupport::thrown<CException>([&] {
        connection.startTransaction();
        insert.bindValue(QStringLiteral(":value"), value);
        connection.executeQuery(insert);
        connection.commitTransaction();
    });
    if (!e)
        return true;
    if (connection.isInTransaction() || connection.isTransactionLost())
        connection.rollbackTransaction();
    return false;
}

} // namespace

class TstDBServerLoss : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void transactionLostWithItsServer_data();
    void transactionLostWithItsServer();
    void reopenBackOffEndsWhenTheServerAnswers();
    void idleStatementRunsOnTheReopenedConnection_data();
    void idleStatementRunsOnTheReopenedConnection();

private:
    std::unique_ptr<CDBConnection> connect(const QString &tag);
    // Kills the server (and its launcher first, when `launcherToo`) and waits until it is gone.
    bool killServer(bool launcherToo);
    bool serverAnswers();
    QStringList rowsOfTable();

    PrivateServer m_Server;
};

void TstDBServerLoss::initTestCase()
{
    QVERIFY(m_Server.prepare());
    QVERIFY(m_Server.start());
    std::unique_ptr<CDBConnection> connection = connect(QStringLiteral("setup"));
    QVERIFY(connection);
    QSqlQuery create(connection->getConnection());
    QVERIFY(create.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS tst_loss (ID INT AUTO_INCREMENT PRIMARY "
                                       "KEY, Value VARCHAR(16)) ENGINE=InnoDB")));
}

void TstDBServerLoss::init()
{
    CDBServerState::instance()->resetForTests();
    if (!serverAnswers())
        QVERIFY(m_Server.start());
    std::unique_ptr<CDBConnection> connection = connect(QStringLiteral("clear"));
    QVERIFY(connection);
    QSqlQuery clear(connection->getConnection());
    QVERIFY(clear.exec(QStringLiteral("DELETE FROM tst_loss")));
}

void TstDBServerLoss::cleanupTestCase()
{
    if (!m_Server.processes().isEmpty() && !m_Server.stop())
        qWarning() << "orderly stop failed";
    if (!m_Server.processes().isEmpty())
        m_Server.killAll();
}

std::unique_ptr<CDBConnection> TstDBServerLoss::connect(const QString &tag)
{
    auto connection = std::make_unique<CDBConnection>(tag);
    connection->initialize();
    if (!connection->aquireConnection())
        return nullptr;
    return connection;
}

bool TstDBServerLoss::killServer(bool launcherToo)
{
    const QList<qint64> processes = m_Server.processes();
    QList<qint64> servers;
    for (qint64 pid : processes) {
        if (isServer(pid))
            servers << pid;
        else if (launcherToo)
            ::kill(pid_t(pid), SIGKILL);
    }
    if (servers.isEmpty())
        return false;
    for (qint64 pid : servers)
        ::kill(pid_t(pid), SIGKILL);
    return QTest::qWaitFor(
        [&]() {
            for (qint64 pid : servers)
                if (!gone(pid))
                    return false;
            return !launcherToo || m_Server.processes().isEmpty();
        },
        60000);
}

bool TstDBServerLoss::serverAnswers()
{
    QString version;
    return CDataBase::instance()->getServerVersion(version);
}

QStringList TstDBServerLoss::rowsOfTable()
{
    QSqlDatabase db = m_Server.open(QStringLiteral("look"));
    const QStringList values
        = TestDatabase::rows(db, QStringLiteral("SELECT Value FROM tst_loss ORDER BY ID"));
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("look"));
    return values;
}

void TstDBServerLoss::transactionLostWithItsServer_data()
{
    QTest::addColumn<bool>("launcherToo");
    QTest::newRow("its launcher starts it again") << false;
    QTest::newRow("nothing starts it again") << true;
}

void TstDBServerLoss::transactionLostWithItsServer()
{
    QFETCH(bool, launcherToo);
    std::unique_ptr<CDBConnection> connection = connect(QStringLiteral("loss"));
    QVERIFY(connection);
    CDBQuery insert(*connection, QStringLiteral("INSERT INTO tst_loss (Value) VALUES (:value)"));
    QVERIFY(connection->startTransaction());
    insert.bindValue(QStringLiteral(":value"), QStringLiteral("A"));
    QVERIFY(connection->executeQuery(insert));

    TestSupport::LogCapture log;
    QVERIFY(killServer(launcherToo));
    insert.bindValue(QStringLiteral(":value"), QStringLiteral("B"));
    auto lost = TestSupport::thrown<CException>([&] { connection->executeQuery(insert); });
    QVERIFY(lost);
    QVERIFY2(CDBConnection::isRetryableError(lost.get()), lost->what());
    QVERIFY(connection->isTransactionLost());

    // The rollback ends the transaction whether or not a server answers yet: the server drops it
    // with the session.
    std::unique_ptr<CException> failedRollback;
    bool rolledBack = false;
    failedRollback = TestSupport::thrown<CException>([&] { rolledBack = connection->rollbackTransaction(); });
    QVERIFY2(!failedRollback, failedRollback ? failedRollback->what() : "");
    QVERIFY(rolledBack);
    QVERIFY(!connection->isTransactionLost());
    QVERIFY(!connection->isInTransaction());

    if (launcherToo) {
        // Nothing answers: each use fails at once with the retryable error, and the connection
        // stays lost for its next use.
        for (int i = 0; i < 3; ++i) {
            auto down = TestSupport::thrown<CException>([&] { connection->startTransaction(); });
            QVERIFY(down);
            QVERIFY2(CDBConnection::isRetryableError(down.get()), down->what());
            QVERIFY(!connection->isInTransaction());
            QVERIFY(connection->isConnectionLost());
        }
        QVERIFY(connection->failedReopenCount() >= 1);
        QVERIFY(CDBServerState::instance()->isUnreachable());
        QVERIFY(m_Server.processes().isEmpty());
        QVERIFY(m_Server.start());
    }

    // Once the server answers, the connection goes on by itself: a new transaction commits, and
    // nothing of the lost one.
    bool written = false;
    QTRY_VERIFY_WITH_TIMEOUT(
        written || (written = writeOne(*connection, insert, QStringLiteral("C"))), cBoundMs);
    QVERIFY(!connection->isConnectionLost());
    QVERIFY(!connection->isInTransaction());
    QCOMPARE(rowsOfTable().join(QLatin1Char(',')), QStringLiteral("C"));
    QVERIFY2(!log.contains(QStringLiteral("ASSERT")), qPrintable(log.text()));
}

void TstDBServerLoss::reopenBackOffEndsWhenTheServerAnswers()
{
    std::unique_ptr<CDBConnection> connection = connect(QStringLiteral("backoff"));
    QVERIFY(connection);
    CDBQuery select(*connection, QStringLiteral("SELECT COUNT(*) FROM tst_loss"));
    auto first = TestSupport::thrown<CException>([&] { connection->executeQuery(select); });
    QVERIFY2(!first, first ? first->what() : "");
    select.finish();

    TestSupport::LogCapture log;
    QVERIFY(killServer(true));
    // Used again and again while nothing answers: the reopen waits longer after each failure, up
    // to the cap, and the connection never forgets that it is lost.
    int lastFailures = 0;
    bool capped = false;
    QTRY_VERIFY_WITH_TIMEOUT(capped
            || (capped =
                    [&]() {
                        auto e = TestSupport::thrown<CException>([&] { connection->startTransaction(); });
                        if (!e || !CDBConnection::isRetryableError(e.get())
                            || !connection->isConnectionLost())
                            return false;
                        const int failures = connection->failedReopenCount();
                        if (failures < lastFailures)
                            return false;
                        lastFailures = failures;
                        const qint64 expected = qMin<qint64>(CDBConnection::cMaxReopenBackOffMs,
                            qint64(CDBConnection::cFirstReopenBackOffMs) << qMin(failures - 1, 16));
                        return failures >= 1 && connection->reopenBackOffMs() == expected
                            && connection->reopenBackOffMs() == CDBConnection::cMaxReopenBackOffMs;
                    }()),
        cBoundMs);

    QVERIFY(m_Server.start());
    // The server is seen answering (the server watch's look says so): the connection does not
    // wait out its back-off, its next use reopens.
    CDBServerState::instance()->noteAnswering();
    QVERIFY(!CDBServerState::instance()->isUnreachable());
    bool started = false;
    auto e = TestSupport::thrown<CException>([&] { started = connection->startTransaction(); });
    QVERIFY2(!e, e ? e->what() : "");
    QVERIFY(started);
    QVERIFY(!connection->isConnectionLost());
    QCOMPARE(connection->failedReopenCount(), 0);
    QVERIFY(connection->rollbackTransaction());
    // A statement cached on the old session runs on the new one.
    auto cached = TestSupport::thrown<CException>([&] { QVERIFY(connection->executeQuery(select)); });
    QVERIFY2(!cached, cached ? cached->what() : "");
    QVERIFY(select.next());
    QCOMPARE(select.value(0).toInt(), 0);
}

void TstDBServerLoss::idleStatementRunsOnTheReopenedConnection_data()
{
    QTest::addColumn<bool>("launcherToo");
    QTest::addColumn<bool>("write");
    QTest::newRow("a read, its launcher starts it again") << false << false;
    QTest::newRow("a read, nothing starts it again") << true << false;
    QTest::newRow("a write, its launcher starts it again") << false << true;
    QTest::newRow("a write, nothing starts it again") << true << true;
}

void TstDBServerLoss::idleStatementRunsOnTheReopenedConnection()
{
    QFETCH(bool, launcherToo);
    QFETCH(bool, write);
    std::unique_ptr<CDBConnection> connection = connect(QStringLiteral("idle"));
    QVERIFY(connection);
    CDBQuery select(*connection, QStringLiteral("SELECT COUNT(*) FROM tst_loss"));
    CDBQuery insert(*connection, QStringLiteral("INSERT INTO tst_loss (Value) VALUES (:value)"));
    // Both statements ran on the session that the server takes with it.
    insert.bindValue(QStringLiteral(":value"), QStringLiteral("before"));
    QVERIFY(connection->executeQuery(insert));
    QVERIFY(connection->executeQuery(select));
    select.finish();
    QSqlQuery &tried = write ? static_cast<QSqlQuery &>(insert) : static_cast<QSqlQuery &>(select);
    QSqlQuery &other = write ? static_cast<QSqlQuery &>(select) : static_cast<QSqlQuery &>(insert);

    TestSupport::LogCapture log;
    QVERIFY(killServer(launcherToo));
    if (launcherToo) {
        // While nothing answers the statement fails with the retryable error, and nothing of it
        // runs later behind the caller's back.
        insert.bindValue(QStringLiteral(":value"), QStringLiteral("while gone"));
        auto down = TestSupport::thrown<CException>([&] { connection->executeQuery(tried); });
        QVERIFY(down);
        QVERIFY2(CDBConnection::isRetryableError(down.get()), down->what());
        QVERIFY(connection->isConnectionLost());
        QVERIFY(m_Server.start());
        // The server watch's look sees it answer.
        CDBServerState::instance()->noteAnswering();
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(serverAnswers(), cBoundMs);
    }
    const int reconnects = connection->reconnectCount();

    // The idle connection's next statement runs on a reopened session: its caller sees no loss.
    insert.bindValue(QStringLiteral(":value"), QStringLiteral("after"));
    bool ran = false;
    auto e = TestSupport::thrown<CException>([&] { ran = connection->executeQuery(tried); });
    QVERIFY2(!e, e ? e->what() : "");
    QVERIFY(ran);
    QVERIFY(!connection->isConnectionLost());
    QCOMPARE(connection->reconnectCount(), reconnects + 1);
    if (write) {
        QCOMPARE(rowsOfTable().join(QLatin1Char(',')), QStringLiteral("before,after"));
    } else {
        QVERIFY(select.next());
        QCOMPARE(select.value(0).toInt(), 1);
        select.finish();
        QCOMPARE(rowsOfTable().join(QLatin1Char(',')), QStringLiteral("before"));
    }
    // The other statement kept on the old session runs on the new one too.
    insert.bindValue(QStringLiteral(":value"), QStringLiteral("last"));
    QVERIFY(connection->executeQuery(other));
    QCOMPARE(connection->reconnectCount(), reconnects + 1);
    QVERIFY2(!log.contains(QStringLiteral("ASSERT")), qPrintable(log.text()));
}

QTEST_GUILESS_MAIN(TstDBServerLoss)
#include "tst_dbserverloss.moc"
