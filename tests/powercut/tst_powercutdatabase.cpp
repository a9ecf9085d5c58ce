// The database's side of a power cut is the server's own: the program's private server (started
// with the option file the program writes, as the fixture starts it) keeps every commit it
// answered. The power-cut tests read the rows as committed at each cut; this holds them to it.
#include "TestDatabase.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

class TstPowerCutDatabase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void commitsSurviveAPowerCut_data();
    void commitsSurviveAPowerCut();

private:
    QString variable(const QString &name);
};

namespace {
const QString cConnection = QStringLiteral("powercutdatabase");
}

void TstPowerCutDatabase::initTestCase()
{
    QVERIFY(TestDatabase::openFixtureConnection(cConnection).isOpen());
}

void TstPowerCutDatabase::cleanupTestCase()
{
    TestDatabase::closeConnection(cConnection);
}

QString TstPowerCutDatabase::variable(const QString &name)
{
    QSqlQuery query(QSqlDatabase::database(cConnection));
    if (!query.exec(QStringLiteral("SHOW GLOBAL VARIABLES LIKE '%1'").arg(name)) || !query.next())
        return QStringLiteral("<unknown: %1>").arg(query.lastError().text());
    return query.value(1).toString();
}

void TstPowerCutDatabase::commitsSurviveAPowerCut_data()
{
    QTest::addColumn<QString>("name");
    // The values that keep a commit once it is answered; the binary log, when there is one,
    // is forced with each commit too.
    QTest::addColumn<QStringList>("durable");
    QTest::newRow("the redo log forced at each commit")
        << QStringLiteral("innodb_flush_log_at_trx_commit") << QStringList {QStringLiteral("1")};
    QTest::newRow("pages written whole through the doublewrite buffer")
        << QStringLiteral("innodb_doublewrite") << QStringList {QStringLiteral("ON"), QStringLiteral("1")};
    QTest::newRow("data files forced")
        << QStringLiteral("innodb_flush_method")
        << QStringList {QStringLiteral("fsync"), QStringLiteral("O_DSYNC"), QStringLiteral("O_DIRECT")};
    QTest::newRow("no binary log") << QStringLiteral("log_bin") << QStringList {QStringLiteral("OFF")};
}

void TstPowerCutDatabase::commitsSurviveAPowerCut()
{
    QFETCH(QString, name);
    QFETCH(QStringList, durable);
    const QString value = variable(name);
    // A binary log the program does not turn on would be kept in step with each commit.
    if (name == QLatin1String("log_bin") && value == QLatin1String("ON")) {
        QCOMPARE(variable(QStringLiteral("sync_binlog")), QStringLiteral("1"));
        return;
    }
    QVERIFY2(durable.contains(value), qPrintable(QStringLiteral("%1 = %2").arg(name, value)));
}

QTEST_GUILESS_MAIN(TstPowerCutDatabase)
#include "tst_powercutdatabase.moc"
