// The level a received-event handler logs a lost database connection at: a Warning once for the
// spell of its space and cause, the repeats of that spell at debug level. A spell ends when a
// statement succeeds again (a connection lost and reopened at once is told at its next loss), and
// one space's spell hides neither another space's failure nor another cause.
#include "ArchiverSupport.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBExceptions.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSynchronizer.h"
#include "synchronizer/SyncHandlerSupport.h"

#include <QSqlQuery>
#include <QtTest>

#include <memory>

using namespace ArchiverTest;

class TstSyncHandlerSpells : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void oneSpellPerSpaceAndCause_data();
    void oneSpellPerSpaceAndCause();

private:
    // Runs one statement that succeeds on the worker's connection.
    bool statementSucceeds();

    std::unique_ptr<CArchiverFixture> m_Fixture;
    std::unique_ptr<CSynchronizer> m_Synchronizer;
    std::unique_ptr<CFSJobSynchronizer> m_Job;
};

void TstSyncHandlerSpells::initTestCase()
{
    m_Fixture = std::make_unique<CArchiverFixture>("synchandlerspells");
    QVERIFY(m_Fixture->isValid());
    m_Synchronizer = std::make_unique<CSynchronizer>(false);
    m_Job = std::make_unique<CFSJobSynchronizer>(nullptr, m_Synchronizer.get());
    m_Job->setDataBaseName(m_Fixture->dataBaseName());
    QVERIFY(m_Job->context().dataBase());
}

void TstSyncHandlerSpells::cleanupTestCase()
{
    m_Job.reset();
    m_Synchronizer.reset();
    m_Fixture.reset();
}

bool TstSyncHandlerSpells::statementSucceeds()
{
    CDBConnection &connection = m_Job->context().dataBase()->dbConnection();
    QSqlQuery query(connection.getConnection());
    if (!query.prepare(QStringLiteral("SELECT 1")))
        return false;
    const quint64 before = CDBConnection::succeededStatements();
    return connection.executeQuery(query) && CDBConnection::succeededStatements() > before;
}

void TstSyncHandlerSpells::oneSpellPerSpaceAndCause_data()
{
    // Steps: "<space>:<server error>" a handler of the space meets the lost connection, "ok" a
    // statement succeeds; and the level of each failure in turn (W a Warning, D debug).
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("levels");
    QTest::newRow("the same space and cause: told once")
        << QStringList({"1:2013", "1:2013", "1:2013"}) << "WDD";
    QTest::newRow("lost and reopened at once: told again after a statement succeeded")
        << QStringList({"1:2013", "ok", "1:2013", "1:2013"}) << "WWD";
    QTest::newRow("another space's failure is told") << QStringList({"1:2013", "2:2013", "2:2013"}) << "WWD";
    QTest::newRow("another cause of the space is told")
        << QStringList({"1:2013", "1:2006", "1:2013"}) << "WWD";
}

void TstSyncHandlerSpells::oneSpellPerSpaceAndCause()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, levels);
    // Each row starts without a spell: the statement ends any an earlier row left.
    QVERIFY(statementSucceeds());
    QString seen;
    for (const QString &step : qAsConst(steps)) {
        if (step == QLatin1String("ok")) {
            QVERIFY(statementSucceeds());
            continue;
        }
        const quint32 space = step.section(QLatin1Char(':'), 0, 0).toUInt();
        const int code = step.section(QLatin1Char(':'), 1).toInt();
        CCallStack stack;
        const std::unique_ptr<CException> lost(new Exceptions::CDataBaseTransactionError(
            "handler", "test", 1, "Lost connection to server during query", stack, nullptr, 3, code, ""));
        QVERIFY(CDBConnection::isRetryableError(lost.get()));
        const QtMsgType level = SyncHandler::failureLevel(space, lost.get());
        QVERIFY2(level == QtWarningMsg || level == QtDebugMsg, qPrintable(QString::number(int(level))));
        seen += level == QtWarningMsg ? QLatin1Char('W') : QLatin1Char('D');
    }
    QCOMPARE(seen, levels);
}

QTEST_GUILESS_MAIN(TstSyncHandlerSpells)
#include "tst_synchandlerspells.moc"
