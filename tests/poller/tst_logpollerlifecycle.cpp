// The log poller's life: start-up from the database (which spaces, in which
// order, on which servers, from which position), a start while
// synchronisation is off, stopping its tasks, a restart and the end.
#include "DBAPITestSupport.h"
#include "IniFile/CGlobalData.h"
#include "LogPollerSupport.h"
#include "OwnServerSupport.h"
#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "dbapi/CDBSpaceModelAPI.h"

#include <QSignalSpy>
#include <QSqlError>
#include <QtTest>

#include <memory>

namespace {

// Drives a log poller by direct calls against two local servers and a fixture database, then
// checks its state, its server list and the requests that reached the servers. init() gives each
// test empty tables, new servers and a reset driver. addSpace() enters a space on a server, in the
// database and in the driver's URL map, since the poller needs all three to reach it. Rows,
// positions and faults have to be in place before the start, because the poller builds its server
// list then; a later change to the spaces needs onRestart().
const QByteArray cLifecyclePassword = "00112233445566778899aabbccddeeff";
// Given to the servers and to the driver alike, so that a request can be checked for carrying it.
const qint64 cLifecycleRestoreID = 7;

} // namespace

class TstLogPollerLifecycle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void offlineStartReadsNothing();
    void serversAndOrderFromTheDatabase();
    void spaceWithoutRootFolderIsRemoved_data();
    void spaceWithoutRootFolderIsRemoved();
    void storedPositionShapesTheRequest_data();
    void storedPositionShapesTheRequest();
    void stopDuringSyncNowEndsItOnce();
    void restartRebuildsAndTerminationEnds();

private:
    quint32 addSpace(const QString &serverSpace, COwnServer &server);

    std::unique_ptr<DBAPITest::CFixture> m_Db;
    std::unique_ptr<COwnServer> m_ServerA;
    // The second server makes the grouping of spaces by server visible.
    std::unique_ptr<COwnServer> m_ServerB;
    // One driver serves all tests, so whatever a test changes in its URLs, its restore exceptions
    // or its online flag must be set back in init().
    CLogPollerDriver m_Driver;
};

void TstLogPollerLifecycle::initTestCase()
{
    m_Db = std::make_unique<DBAPITest::CFixture>("logpollerlifecycle");
    QVERIFY(m_Db->isValid());
    // The poller also polls the registration server: a closed port here, never the default host outside.
    QV2GlobalData()->setRegServerUrl(QStringLiteral("127.0.0.1:1"));
    m_Driver.m_RestoreID = cLifecycleRestoreID;
}

void TstLogPollerLifecycle::init()
{
    // The slot manager is one instance for the process: a slot left by an earlier test would still
    // be there in the next.
    CSlotManager::instance()->clear();
    QVERIFY(m_Db->clear());
    // Replacing the servers drops the old ones with their recorded requests and faults, so request
    // counts start at zero in each test.
    m_ServerA = std::make_unique<COwnServer>();
    m_ServerB = std::make_unique<COwnServer>();
    QVERIFY(m_ServerA->start());
    QVERIFY(m_ServerB->start());
    m_Driver.m_Urls.clear();
    m_Driver.m_NoRestoreID.clear();
    m_Driver.m_Online = true;
}

quint32 TstLogPollerLifecycle::addSpace(const QString &serverSpace, COwnServer &server)
{
    server.addSpace(serverSpace, cLifecyclePassword, cLifecycleRestoreID);
    const quint32 id = m_Db->addSpace(serverSpace, serverSpace.toLatin1());
    // The URL is filed under the database id, so the row has to be added first.
    m_Driver.m_Urls.insert(id, server.url(QStringLiteral("qv2"), serverSpace));
    return id;
}

void TstLogPollerLifecycle::offlineStartReadsNothing()
{
    // A space that could be polled is present, so the empty server list below comes from being
    // offline and not from an empty table.
    addSpace(QStringLiteral("a"), *m_ServerA);
    m_Driver.m_Online = false;
    auto poller = m_Driver.makePoller(m_Db->dataBaseName());
    // Called directly, without startAndWait(): offline, no polling cycle is expected whose end
    // could be waited for.
    poller->onStartUp();
    QCOMPARE(poller->getState(), int(CLogPoller::eStarted));
    QVERIFY(!poller->hasDataBase());
    QVERIFY(poller->serverList().isEmpty());
    QCOMPARE(m_ServerA->requestCount(), 0);
}

void TstLogPollerLifecycle::serversAndOrderFromTheDatabase()
{
    // The servers alternate, so the grouping cannot rest on neighbouring rows. By falling id the
    // polled spaces are a2, b1, a1: a2 opens server A, b1 opens server B, and a1 joins A, which
    // gives {a2, a1} and {b1}. The space a3 has the highest id but is left out.
    const quint32 a1 = addSpace(QStringLiteral("a1"), *m_ServerA);
    const quint32 b1 = addSpace(QStringLiteral("b1"), *m_ServerB);
    const quint32 a2 = addSpace(QStringLiteral("a2"), *m_ServerA);
    const quint32 noRestore = addSpace(QStringLiteral("a3"), *m_ServerA);
    m_Driver.m_NoRestoreID = {noRestore};
    // Written before the poller starts, as the stored position is read during start-up. The other
    // spaces keep an empty column and show the default 0:0.
    QVERIFY(m_Db->exec(QStringLiteral("UPDATE tbl_space SET LogPosition = '2:100' WHERE ID = %1").arg(a1)));
    auto poller = m_Driver.makePoller(m_Db->dataBaseName());
    QVERIFY(m_Driver.startAndWait(*poller));
    QCOMPARE(poller->getState(), int(CLogPoller::ePolling));
    const QList<CLogServerEntry> servers = poller->serverList().getServers();
    QCOMPARE(servers.size(), 2);
    // Highest id first; one server per scheme, host and port; no restore id, no polling.
    QCOMPARE(servers[0].getAllSpaceIDs(), (QList<quint32> {a2, a1}));
    QCOMPARE(servers[1].getAllSpaceIDs(), QList<quint32> {b1});
    QCOMPARE(servers[0].getEntryForSpaceID(a1).getLogPosition(), QStringLiteral("2:100"));
    QCOMPARE(servers[0].getEntryForSpaceID(a2).getLogPosition(), QStringLiteral("0:0"));
    // The default is not written into the database.
    QCOMPARE(m_Db->rows(QStringLiteral("SELECT LogPosition FROM tbl_space WHERE ID = %1").arg(a2)).value(0),
        QString());
}

void TstLogPollerLifecycle::spaceWithoutRootFolderIsRemoved_data()
{
    QTest::addColumn<bool>("readFails");
    QTest::newRow("read") << false;
    QTest::newRow("failed read") << true;
}

void TstLogPollerLifecycle::spaceWithoutRootFolderIsRemoved()
{
    QFETCH(bool, readFails);
    const quint32 kept = addSpace(QStringLiteral("k"), *m_ServerA);
    const quint32 rootless = addSpace(QStringLiteral("r"), *m_ServerA);
    // Without its rows in tbl_file the space has no root folder left, while its row in tbl_space
    // stays for the poller to judge.
    QVERIFY(m_Db->exec(QStringLiteral("DELETE FROM tbl_file WHERE SpaceID = %1").arg(rootless)));
    auto poller = m_Driver.makePoller(m_Db->dataBaseName());
    bool first = true;
    // The hook fails one statement at most, the first it sees; a default QSqlError means no fault.
    // It holds references to locals of this test.
    poller->dataBase()->dbConnection().setFaultHook([&](const QString &, int) {
        if (!readFails || !first)
            return QSqlError();
        first = false;
        return QSqlError(QStringLiteral("injected"), QStringLiteral("injected fault"),
            QSqlError::StatementError, QStringLiteral("2013"));
    });
    QVERIFY(m_Driver.startAndWait(*poller));
    // The hook has to go before the test returns: first is declared after poller and so dies
    // before it, and a statement run while the poller is destroyed would reach a dead variable.
    poller->dataBase()->dbConnection().setFaultHook(CDBConnection::FaultHook());
    const qlonglong rows
        = m_Db->count(QStringLiteral("SELECT COUNT(*) FROM tbl_space WHERE ID = %1").arg(rootless));
    if (readFails) {
        // A failed read judges no space missing: both stay and are polled.
        QCOMPARE(rows, 1);
        QVERIFY(poller->serverList().containsSpace(rootless));
    } else {
        // The space is deleted from the table itself and not just left out of the server list.
        QCOMPARE(rows, 0);
        QVERIFY(!poller->serverList().containsSpace(rootless));
    }
    QVERIFY(poller->serverList().containsSpace(kept));
}

void TstLogPollerLifecycle::storedPositionShapesTheRequest_data()
{
    QTest::addColumn<QString>("position");
    // The first request's path, "" when the position is refused without a request.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("seek");
    // The part before the colon names the log page and the part after it becomes SeekPos: 2:40
    // asks for 2.log from 40.
    QTest::newRow("page and offset") << "2:40"
                                     << "/a/protolog/2.log"
                                     << "40";
    // The word last is accepted in place of a page number, though other text such as x is refused.
    QTest::newRow("open page") << "last:12"
                               << "/a/protolog/last.log"
                               << "12";
    QTest::newRow("no colon") << "7"
                              << ""
                              << "";
    QTest::newRow("one part") << ":12"
                              << ""
                              << "";
    QTest::newRow("page no number") << "x:5"
                                    << ""
                                    << "";
    QTest::newRow("offset no number") << "1:y"
                                      << ""
                                      << "";
}

void TstLogPollerLifecycle::storedPositionShapesTheRequest()
{
    QFETCH(QString, position);
    QFETCH(QString, path);
    QFETCH(QString, seek);
    const quint32 a = addSpace(QStringLiteral("a"), *m_ServerA);
    QVERIFY(m_Db->exec(
        QStringLiteral("UPDATE tbl_space SET LogPosition = '%1' WHERE ID = %2").arg(position).arg(a)));
    auto poller = m_Driver.makePoller(m_Db->dataBaseName());
    // A refused position still lets the cycle end, so this wait succeeds for the bad rows too.
    QVERIFY(m_Driver.startAndWait(*poller));
    if (path.isEmpty()) {
        QCOMPARE(m_ServerA->requestCount(), 0);
        // Counted as failed in this cycle; asked again in the next.
        QVERIFY(poller->serverList().getEntryForSpaceID(a).isError());
        // The refused text stays as it was; it is not replaced by the default 0:0.
        QCOMPARE(poller->serverList().getEntryForSpaceID(a).getLogPosition(), position);
        return;
    }
    // More requests may follow within the cycle, so the count has no upper bound here; the first
    // one shows the stored position.
    QVERIFY(m_ServerA->requestCount() >= 1);
    const COwnServer::SRequest first = m_ServerA->requests().first();
    QCOMPARE(first.path, path);
    QCOMPARE(first.queryItem(QStringLiteral("SeekPos")), seek);
    // The space's restore id travels with the request.
    QCOMPARE(first.queryItem(QStringLiteral("K1RID")), QString::number(cLifecycleRestoreID));
}

void TstLogPollerLifecycle::stopDuringSyncNowEndsItOnce()
{
    addSpace(QStringLiteral("a"), *m_ServerA);
    // The stalled answer keeps the request open, so the stop below meets it in flight. For the
    // same reason the test calls onStartUp() itself: startAndWait() would wait for a cycle that
    // does not end.
    m_ServerA->addFault(0, COwnServer::eStall);
    auto poller = m_Driver.makePoller(m_Db->dataBaseName());
    QSignalSpy done(poller.get(), &CLogPoller::doSyncNowDone);
    poller->onStartUp();
    QTRY_VERIFY(m_ServerA->requestCount() >= 1);
    QVERIFY(poller->requestRunning());
    poller->stopAllTasks();
    // No event loop runs between the stop and these checks, so stopAllTasks() must have ended the
    // request by the time it returns.
    QVERIFY(!poller->requestRunning());
    QVERIFY(!poller->isLogPollRunning());
    // The aborted request's own end is not taken for a new start.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    // The stop and the end of the aborted request could each report the end; one signal in total
    // is right. The unchanged request count shows that no new poll followed.
    QCOMPARE(done.size(), 1);
    QCOMPARE(m_ServerA->requestCount(), 1);
    // The poller must give its slot back on a stop, or its id would stay active in the shared slot
    // manager.
    QVERIFY(!CSlotManager::instance()->getActiveIDs().contains(CSlotManager::cLogPollerID));
}

void TstLogPollerLifecycle::restartRebuildsAndTerminationEnds()
{
    const quint32 a = addSpace(QStringLiteral("a"), *m_ServerA);
    auto poller = m_Driver.makePoller(m_Db->dataBaseName());
    QVERIFY(m_Driver.startAndWait(*poller));
    QCOMPARE(poller->serverList().getServers().size(), 1);
    const quint32 b = addSpace(QStringLiteral("b"), *m_ServerB);
    // Taken before the restart, so that a cycle ending early is still counted as new by
    // waitCycleEnd().
    const int before = m_Driver.m_CycleEnds;
    // The space b was added after the first start and is not yet in the server list; the restart
    // has to read the spaces again to find it, and must keep a.
    poller->onRestart();
    QVERIFY(m_Driver.waitCycleEnd(*poller, before));
    QCOMPARE(poller->getState(), int(CLogPoller::ePolling));
    QVERIFY(poller->serverList().containsSpace(a));
    QVERIFY(poller->serverList().containsSpace(b));

    poller->onTermination();
    QCOMPARE(poller->getState(), int(CLogPoller::eTerminated));
    QVERIFY(!poller->requestRunning());
    // Nothing is polled any more.
    const int requests = m_ServerA->requestCount() + m_ServerB->requestCount();
    // Firing the timer by hand replaces waiting for it: a terminated poller must ignore it, so the
    // sum over both servers stays the same.
    poller->fireLogTimer();
    QCOMPARE(m_ServerA->requestCount() + m_ServerB->requestCount(), requests);
}

QTEST_GUILESS_MAIN(TstLogPollerLifecycle)
#include "tst_logpollerlifecycle.moc"
