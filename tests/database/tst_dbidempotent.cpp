// A write that leaves the same rows however often it runs (a status set by key, a row deleted by
// key) needs no transaction or commit mark of its own: it runs alone, and when its answer is lost
// it runs once more on the reopened connection; its caller counts the row it holds as done. Every
// other single write keeps its own transaction with a mark. A transaction that names a row of its
// own (one it inserted, or deleted) commits without a mark, and that row tells a lost commit.
#include "DBConnTestSupport.h"
#include "TestSupport.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBQuery.h"
#include "threading/CException.h"

#include <QtTest>

#include <memory>

namespace {

struct LogCapture : TestSupport::LogCapture
{
    LogCapture()
        : TestSupport::LogCapture({QtWarningMsg, QtCriticalMsg, QtFatalMsg, QtInfoMsg})
    {
    }
};

int connectionIdOf(CDBConnection &connection)
{
    QSqlQuery query(connection.getConnection());
    if (!query.exec(QStringLiteral("SELECT CONNECTION_ID()")) || !query.next())
        return -1;
    return query.value(0).toInt();
}

QSqlError serverError(int code)
{
    return QSqlError(QStringLiteral("injected"), QStringLiteral("injected error %1").arg(code),
        QSqlError::StatementError, QString::number(code));
}

} // namespace

class TestDBIdempotent : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(TestDatabase::useFixtureHome());
        m_DataBase = DBConnTest::dataBaseName("idempotent");
        QVERIFY(DBConnTest::createDataBase(m_DataBase));
    }
    void cleanupTestCase() { DBConnTest::dropDataBase(m_DataBase); }
    void init()
    {
        for (const char *name : {"tbl_apiconfig", "tbl_commitmark"})
            QVERIFY(DBConnTest::exec(
                DBConnTest::adminConnection(), QStringLiteral("DELETE FROM %1").arg(table(name))));
    }

    void doneOnceWithoutAMark_data();
    void doneOnceWithoutAMark();
    void lostCommitToldByItsOwnRow_data();
    void lostCommitToldByItsOwnRow();

private:
    QString table(const char *name) const { return m_DataBase + QLatin1Char('.') + QLatin1String(name); }
    qlonglong rows(const char *name, const QString &where = QString()) const
    {
        return DBConnTest::count(
            QStringLiteral("SELECT COUNT(*) FROM %1%2")
                .arg(table(name), where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where));
    }

    QString m_DataBase;
};

void TestDBIdempotent::doneOnceWithoutAMark_data()
{
    // "update" sets a column by key, "delete" deletes by key, "plain" is a single write as any.
    QTest::addColumn<QString>("what");
    // "none", "answer" (lost after it ran), "kill" (the session killed before it ran).
    QTest::addColumn<QString>("loss");
    QTest::addColumn<int>("code");
    for (const char *what : {"update", "delete"}) {
        QTest::addRow("%s, answered", what) << what << "none" << 0;
        QTest::addRow("%s, its answer lost", what) << what << "answer" << 2013;
        QTest::addRow("%s, its session killed after it ran", what) << what << "answer" << 1927;
        QTest::addRow("%s, its session killed before it ran", what) << what << "kill" << 0;
    }
    QTest::newRow("any other single write") << "plain"
                                            << "none" << 0;
}

void TestDBIdempotent::doneOnceWithoutAMark()
{
    QFETCH(QString, what);
    QFETCH(QString, loss);
    QFETCH(int, code);
    std::unique_ptr<CDBConnection> connection(
        new CDBConnection(QStringLiteral("tst_idempotent"), m_DataBase));
    QVERIFY(connection->aquireConnection());
    QVERIFY(DBConnTest::exec(DBConnTest::adminConnection(),
        QStringLiteral("INSERT INTO %1 (ConfigFile) VALUES ('before')").arg(table("tbl_apiconfig"))));
    const qlonglong id
        = DBConnTest::count(QStringLiteral("SELECT MAX(ID) FROM %1").arg(table("tbl_apiconfig")));
    const QString text = what == QLatin1String("delete")
        ? QStringLiteral("DELETE FROM tbl_apiconfig WHERE ID = :apicID")
        : QStringLiteral("UPDATE tbl_apiconfig SET ConfigFile = 'after' WHERE ID = :apicID");
    CDBQuery write(*connection, text);
    write.bindValue(QStringLiteral(":apicID"), id);

    // Every step the connection takes after it ran, and the first answer of the write lost.
    QStringList answered;
    int answers = 0;
    connection->setLostAnswerHook([&](const QString &statement, int) {
        answered << statement;
        if (loss != QLatin1String("answer") || statement != text || answers++ > 0)
            return QSqlError();
        return serverError(code);
    });
    int kills = 0;
    connection->setFaultHook([&](const QString &statement, int) {
        if (loss == QLatin1String("kill") && statement == text && kills++ == 0)
            DBConnTest::exec(
                DBConnTest::adminConnection(), QStringLiteral("KILL %1").arg(connectionIdOf(*connection)));
        return QSqlError();
    });
    const int reconnects = connection->reconnectCount();
    LogCapture log;
    bool ran = false;
    auto e = TestSupport::thrown<CException>([&] {
        ran = what == QLatin1String("plain") ? connection->executeQuery(write)
                                             : connection->executeIdempotent(write, 1);
    });
    connection->setLostAnswerHook(CDBConnection::FaultHook());
    connection->setFaultHook(CDBConnection::FaultHook());

    QVERIFY2(!e, e ? e->what() : "");
    QVERIFY(ran);
    QVERIFY(!connection->isInTransaction());
    // Done once, and the caller counts the row it holds.
    QVERIFY(connection->checkRowsAffected(write, CDBConnection::eExactlyOneRow));
    QCOMPARE(connection->getRowsAffected(write), 1);
    if (what == QLatin1String("delete"))
        QCOMPARE(rows("tbl_apiconfig"), qlonglong(0));
    else
        QCOMPARE(rows("tbl_apiconfig", QStringLiteral("ConfigFile = 'after'")), qlonglong(1));
    QCOMPARE(connection->reconnectCount(), reconnects + (loss == QLatin1String("none") ? 0 : 1));
    // Only a write that is not idempotent commits a transaction of its own, with a mark.
    const bool own = what == QLatin1String("plain");
    QCOMPARE(answered.contains(QStringLiteral("COMMIT")), own);
    QCOMPARE(rows("tbl_commitmark"), qlonglong(own ? 1 : 0));
    QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
}

void TestDBIdempotent::lostCommitToldByItsOwnRow_data()
{
    // "insert": the row the transaction inserted tells; "delete": the row it deleted, gone.
    QTest::addColumn<QString>("own");
    // "none", "answer" (lost after the commit ran), "fault" (the commit never ran), "kill" (the
    // session killed before the commit).
    QTest::addColumn<QString>("loss");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("done");
    for (const char *own : {"insert", "delete"}) {
        QTest::addRow("%s, answered", own) << own << "none" << 0 << true;
        QTest::addRow("%s, its commit's answer lost", own) << own << "answer" << 2013 << true;
        QTest::addRow("%s, its session killed after the commit", own) << own << "answer" << 1927 << true;
        QTest::addRow("%s, its commit never ran", own) << own << "fault" << 2013 << false;
        QTest::addRow("%s, its session killed before the commit", own) << own << "kill" << 0 << false;
    }
}

void TestDBIdempotent::lostCommitToldByItsOwnRow()
{
    QFETCH(QString, own);
    QFETCH(QString, loss);
    QFETCH(int, code);
    QFETCH(bool, done);
    std::unique_ptr<CDBConnection> connection(new CDBConnection(QStringLiteral("tst_ownrow"), m_DataBase));
    QVERIFY(connection->aquireConnection());
    QVERIFY(DBConnTest::exec(DBConnTest::adminConnection(),
        QStringLiteral("INSERT INTO %1 (ConfigFile) VALUES ('before'), ('other')")
            .arg(table("tbl_apiconfig"))));
    const qlonglong id = DBConnTest::count(
        QStringLiteral("SELECT ID FROM %1 WHERE ConfigFile = 'before'").arg(table("tbl_apiconfig")));
    const bool inserted = own == QLatin1String("insert");
    CDBQuery write(*connection,
        inserted ? QStringLiteral("INSERT INTO tbl_apiconfig (ConfigFile) VALUES ('own')")
                 : QStringLiteral("DELETE FROM tbl_apiconfig WHERE ID = :apicID"));
    if (!inserted)
        write.bindValue(QStringLiteral(":apicID"), id);
    CDBQuery also(*connection,
        QStringLiteral("UPDATE tbl_apiconfig SET ConfigFile = 'also' WHERE ConfigFile = 'other'"));

    QStringList answered;
    int commits = 0;
    connection->setLostAnswerHook([&](const QString &statement, int) {
        answered << statement;
        if (loss != QLatin1String("answer") || statement != QLatin1String("COMMIT") || commits++ > 0)
            return QSqlError();
        return serverError(code);
    });
    int faults = 0;
    connection->setFaultHook([&](const QString &statement, int) {
        if (statement != QLatin1String("COMMIT") || faults++ > 0)
            return QSqlError();
        if (loss == QLatin1String("fault"))
            return serverError(code);
        if (loss == QLatin1String("kill"))
            DBConnTest::exec(
                DBConnTest::adminConnection(), QStringLiteral("KILL %1").arg(connectionIdOf(*connection)));
        return QSqlError();
    });
    LogCapture log;
    auto e = TestSupport::thrown<CException>([&] {
        QVERIFY(connection->startTransaction());
        QVERIFY(connection->executeQuery(write));
        if (inserted)
            connection->markByOwnRow(
                "tbl_apiconfig", QStringLiteral("ConfigFile = ?"), {QStringLiteral("own")}, true);
        else
            connection->markByOwnRow("tbl_apiconfig", QStringLiteral("ID = ?"), {id}, false);
        QVERIFY(connection->executeQuery(also));
        QVERIFY(connection->commitTransaction());
    });
    connection->setLostAnswerHook(CDBConnection::FaultHook());
    connection->setFaultHook(CDBConnection::FaultHook());

    const qlonglong ownRows = rows("tbl_apiconfig",
        inserted ? QStringLiteral("ConfigFile = 'own'") : QStringLiteral("ConfigFile = 'before'"));
    if (done) {
        QVERIFY2(!e, e ? e->what() : "");
        QVERIFY(!connection->isInTransaction());
        QVERIFY(!connection->isTransactionLost());
        // Once, all of it.
        QCOMPARE(ownRows, qlonglong(inserted ? 1 : 0));
        QCOMPARE(rows("tbl_apiconfig", QStringLiteral("ConfigFile = 'also'")), qlonglong(1));
        if (loss != QLatin1String("none"))
            QVERIFY2(log.contains(QStringLiteral("committed, the work is done")), qPrintable(log.text()));
    } else {
        // Known not done: retryable, and nothing of it stays.
        QVERIFY(e);
        QVERIFY(CDBConnection::isRetryableError(e.get()));
        QVERIFY(!CDBConnection::isOutcomeUnknown(e.get()));
        QVERIFY(connection->rollbackTransaction());
        QCOMPARE(ownRows, qlonglong(inserted ? 0 : 1));
        QCOMPARE(rows("tbl_apiconfig", QStringLiteral("ConfigFile = 'also'")), qlonglong(0));
    }
    // No mark was written for it.
    QCOMPARE(rows("tbl_commitmark"), qlonglong(0));
    QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
    // The next transaction without an own row commits with its mark again.
    CDBQuery after(*connection, QStringLiteral("INSERT INTO tbl_apiconfig (ConfigFile) VALUES ('after')"));
    QVERIFY(connection->startTransaction());
    QVERIFY(connection->executeQuery(after));
    QVERIFY(connection->commitTransaction());
    QCOMPARE(rows("tbl_commitmark"), qlonglong(1));
}

QTEST_GUILESS_MAIN(TestDBIdempotent)
#include "tst_dbidempotent.moc"
