// The space model's transfer bookkeeping: queuing the downloads of a space,
// recording positions in the server log, and the look-ups of a package's
// files and versions.
#include "DBAPITestSupport.h"
#include "TestSupport.h"
#include "dbapi/CDBSpaceModelAPI.h"

#include <QSqlError>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace DBAPITest;
using TestSupport::thrown;

namespace {

// The largest quint32 value, used as a count that no file's history reaches, so that each older
// version may be queued.
const quint32 cAllVersions = 4294967295u;

} // namespace

// Tests the API against a real database. The fixture and the API live for the whole run, while
// init() empties and seeds the tables before each test function and each data row. So every test
// has to leave the API's connection as it found it: no fault hook installed and no transaction
// open, or the next test starts with them.
class TestSpaceTransfers : public QObject
{
    Q_OBJECT

private:
    // Declared before m_Api, so that the API, which works on the fixture's database, is destroyed
    // first. cleanupTestCase() keeps the same order.
    std::unique_ptr<CFixture> m_Fixture;
    std::unique_ptr<CDBSpaceModelAPI> m_Api;
    // The ids of the last seeding. init() replaces them each time, so a test must not keep them
    // from one data row to the next.
    SSeeded m_S;

    CDBSpaceModelAPI &api() { return *m_Api; }
    // The global ids queued for the seeded space, sorted here because the query promises no order.
    // Duplicates stay in the list, which is how a version queued twice would show up.
    QStringList queued() const
    {
        QStringList ids = m_Fixture->rows(
            QStringLiteral("SELECT GlobalID FROM tbl_transferload WHERE SpaceID = %1").arg(m_S.spaceId));
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // A NULL position reads as "~", which keeps it apart from a stored empty string. If the space
    // has no row, value(0) gives an empty string.
    QString spaceLogPosition() const
    {
        return m_Fixture
            ->rows(QStringLiteral("SELECT COALESCE(LogPosition, '~') FROM tbl_space WHERE ID = %1")
                       .arg(m_S.spaceId))
            .value(0);
    }
    // One string per row with the columns joined by "|", such as "P1M|pos|1". The order by
    // GlobalID lets tests compare against a fixed list.
    QStringList storedLogPositions() const
    {
        return m_Fixture->rows(
            QStringLiteral("SELECT GlobalID, LogPosition, MsgSize FROM tbl_logposition WHERE "
                           "SpaceID = %1 ORDER BY GlobalID")
                .arg(m_S.spaceId));
    }

private slots:
    void initTestCase()
    {
        m_Fixture = std::make_unique<CFixture>("spacetransfers");
        // QVERIFY returns from the function on failure, so no API is made on an invalid fixture,
        // and Qt Test then runs none of the tests.
        QVERIFY(m_Fixture->isValid());
        m_Api = std::make_unique<CDBSpaceModelAPI>(QStringLiteral("SpaceModel"), m_Fixture->dataBaseName());
        m_Api->initialize();
    }

    void cleanupTestCase()
    {
        m_Api.reset();
        m_Fixture.reset();
    }

    // a.txt: four plain versions. b.txt: an archived and a corrupted older
    // version. m.txt: versions bound to messages ("...M"), the messages of
    // P1_x and QM logged, that of P2_y not. c.txt conflicted, t.txt trashed.
    void init()
    {
        // Clearing first makes the rows independent of what the test before them queued or logged.
        QVERIFY(m_Fixture->clear());
        m_S = m_Fixture->seed({
            file(QStringLiteral("/"), QStringLiteral("a.txt"), "GA"),
            file(QStringLiteral("/"), QStringLiteral("b.txt"), "GB"),
            file(QStringLiteral("/"), QStringLiteral("m.txt"), "GM"),
            file(QStringLiteral("/"), QStringLiteral("c.txt"), "GC", 4),
            file(QStringLiteral("/"), QStringLiteral("t.txt"), "GT", 2),
            dir(QStringLiteral("/"), QStringLiteral("sub"), "GSUB"),
            version("GA", "VA1", 1),
            version("GA", "VA2", 2),
            version("GA", "VA3", 3),
            version("GA", "VA4", 4),
            version("GB", "VB1", 1, 8),
            version("GB", "VB2", 2, 16),
            version("GB", "VB3", 3),
            version("GM", "P1_xM", 1),
            version("GM", "QM", 2),
            version("GM", "P2_yM", 3),
            version("GM", "P4M", 4),
            version("GC", "VC1", 1),
            version("GT", "VT1", 1),
            current("GA", "VA4"),
            current("GB", "VB3"),
            current("GM", "P4M"),
            current("GC", "VC1"),
            current("GT", "VT1"),
        });
        // Checks a version near the end of the list, so that a failed seeding stops the test here
        // and not in some later comparison.
        QVERIFY(m_S.versionId("VT1"));
        // downloads() looks for this 123 as the size in VA4's queue row.
        QVERIFY(m_Fixture->exec(QStringLiteral("UPDATE tbl_version SET ArchiveSize = 123 WHERE ID = %1")
                                    .arg(m_S.versionId("VA4"))));
        // The log has P1M for the version P1_xM and QMM for QM: the id up to its underscore, or
        // the whole id if it has none, with an "M" appended. P2_yM would need a P2M, which is left
        // out on purpose.
        for (const char *message : {"P1M", "QMM"}) {
            QVERIFY(
                m_Fixture->exec(QStringLiteral("INSERT INTO tbl_logposition (SpaceID, LogPosition, GlobalID, "
                                               "MsgSize) VALUES (%1, 'pos', '%2', 1)")
                                    .arg(m_S.spaceId)
                                    .arg(QLatin1String(message))));
        }
    }

    // "older" lists what is expected besides the current versions, "unlogged" whether the missing
    // log position of P2_yM is reported. Content 4 lets the count decide. With 2 in it, alone or
    // as 6 = 4 + 2, only current versions are queued, whatever the count.
    void downloads_data()
    {
        QTest::addColumn<int>("content");
        QTest::addColumn<quint32>("count");
        QTest::addColumn<bool>("messages");
        QTest::addColumn<QStringList>("older");
        QTest::addColumn<bool>("unlogged");

        // A current version bound to a message is always queued.
        QTest::newRow("count 1") << 4 << 1u << true << QStringList() << false;
        // Count 2 reaches two versions behind the current one: from VA4 back to VA3 and VA2, but
        // not to VA1. Behind VB3 lie VB2 and VB1, and VB1, seeded with 8, is left out. The older
        // versions of m.txt are bound to messages and stay out while messages is false.
        QTest::newRow("count 2") << 4 << 2u << false << QStringList({"VA2", "VA3", "VB2"}) << false;
        // Behind P4M the two places go to P2_yM and QM. P2_yM has no log position, so it is
        // reported and not queued, and its place does not pass on to P1_xM.
        QTest::newRow("count 2, messages")
            << 4 << 2u << true << QStringList({"QM", "VA2", "VA3", "VB2"}) << true;
        QTest::newRow("current only") << 2 << 2u << true << QStringList() << false;
        QTest::newRow("current only, all") << 6 << cAllVersions << true << QStringList() << false;
        // Without a limit VA1 joins in, yet VB1 is still missing: its flag keeps it out, not the
        // count.
        QTest::newRow("all") << 4 << cAllVersions << false << QStringList({"VA1", "VA2", "VA3", "VB2"})
                             << false;
        // Now P1_xM is reached as well and its message is logged, so P2_yM is the one bound
        // version left out.
        QTest::newRow("all, messages")
            << 4 << cAllVersions << true << QStringList({"P1_xM", "QM", "VA1", "VA2", "VA3", "VB2"}) << true;
    }
    void downloads()
    {
        QFETCH(int, content);
        QFETCH(quint32, count);
        QFETCH(bool, messages);
        QFETCH(QStringList, older);
        QFETCH(bool, unlogged);

        // The current versions of the four files not in the trash. The conflicted c.txt counts
        // with VC1, while VT1 of the trashed t.txt must never show up.
        QStringList expected = QStringList({"P4M", "VA4", "VB3", "VC1"}) + older;
        std::sort(expected.begin(), expected.end());
        TestSupport::LogCapture log({QtDebugMsg, QtWarningMsg});
        QVERIFY(api().makeDownloadEntries(m_S.spaceId, quint8(content), count, messages));
        // The call opens its own transaction and has to close it, or the next caller would work
        // inside it.
        QVERIFY(!m_Api->dbConnection().isInTransaction());
        QCOMPARE(queued(), expected);
        QCOMPARE(
            log.contains(
                QStringLiteral("No log position for space-id: %1 and globalid: \"P2_yM\"").arg(m_S.spaceId)),
            unlogged);
        // The line names the operation, not the transaction's body.
        const QStringList named = log.lines().filter(QStringLiteral("No log position"));
        // Equal sizes mean that each such line carries the name. For the rows that expect no
        // report both lists are empty and this holds as well.
        QCOMPARE(named.filter(QStringLiteral("makeDownloadEntries")).size(), named.size());
        // Priority 0, an empty file name and the archive size that init() set.
        QCOMPARE(m_Fixture->rows(QStringLiteral("SELECT Priority, FileName, Size FROM tbl_transferload WHERE "
                                                "GlobalID = 'VA4'")),
            QStringList({QStringLiteral("0||123")}));

        // Asked again while the rows are still queued: nothing doubles.
        QVERIFY(api().makeDownloadEntries(m_S.spaceId, quint8(content), count, messages));
        QCOMPARE(queued(), expected);
    }

    // Count 0 runs nothing at all, not even a transaction.
    void downloadsOfNone()
    {
        int statements = 0;
        // The hook sees each statement before it runs. A default QSqlError means "no error", so
        // this one counts without disturbing anything.
        m_Api->dbConnection().setFaultHook([&](const QString &, int) {
            ++statements;
            return QSqlError();
        });
        // The result is kept and checked later, because a failing QVERIFY would return with the
        // hook still installed, and the hook refers to a local variable of this function.
        const bool result = api().makeDownloadEntries(m_S.spaceId, 4, 0, true);
        m_Api->dbConnection().setFaultHook(CDBConnection::FaultHook());
        QVERIFY(result);
        QCOMPARE(statements, 0);
        QVERIFY(queued().isEmpty());
    }

    // A failure in the middle takes back what the call queued before it.
    void downloadsRollBack()
    {
        CDBConnection &connection = m_Api->dbConnection();
        int inserts = 0;
        connection.setFaultHook([&](const QString &statement, int) {
            // The counter goes up only for statements that name the queue table, thanks to the
            // short circuit. The first two pass and the third fails, so there is something to take
            // back.
            if (!statement.contains(QLatin1String("tbl_transferload")) || ++inserts != 3)
                return QSqlError();
            return QSqlError(QStringLiteral("injected"), QStringLiteral("injected fault"),
                QSqlError::StatementError, QStringLiteral("1064"));
        });
        // The fault must come out as an exception and not as a false result.
        auto e = thrown([&] { api().makeDownloadEntries(m_S.spaceId, 4, cAllVersions, false); });
        connection.setFaultHook(CDBConnection::FaultHook());
        QVERIFY(e);
        QVERIFY(!connection.isInTransaction());
        // Empty only if the rows queued before the fault were rolled back with it.
        QVERIFY(queued().isEmpty());
    }

    void logPositions_data()
    {
        QTest::addColumn<QByteArray>("globalID");
        QTest::addColumn<QStringList>("rows");
        // The first message is recorded, a second report rewrites its row.
        QTest::newRow("no message") << QByteArray() << QStringList({"P1M|pos|1", "QMM|pos|1"});
        // The message position is handed in as "9:10" and stored as "9_10", together with the size
        // 77.
        QTest::newRow("new message") << QByteArray("N1M")
                                     << QStringList({"N1M|9_10|77", "P1M|pos|1", "QMM|pos|1"});
        // init() has already stored P1M with "pos" and 1. Its row is rewritten and the number of
        // rows stays at two.
        QTest::newRow("reported again") << QByteArray("P1M") << QStringList({"P1M|9_10|77", "QMM|pos|1"});
    }
    void logPositions()
    {
        QFETCH(QByteArray, globalID);
        QFETCH(QStringList, rows);
        // The length is given because the conversion from a plain literal would stop at the zero
        // byte. The ten bytes are "12:34", the zero and "rest".
        const QByteArray position("12:34\0rest", 10);
        TestSupport::LogCapture log({QtWarningMsg, QtCriticalMsg});
        QVERIFY(api().updateLogForSpace(m_S.spaceId, position, "9:10", globalID, 77));
        // Only the row that meets an existing record may warn; for the other two the message must
        // be absent.
        QCOMPARE(
            log.contains(QStringLiteral("Duplicate GlobalID: \"P1M\" in Space: %1 --> updating LogPosition")
                             .arg(m_S.spaceId)),
            globalID == "P1M");
        QVERIFY(!m_Api->dbConnection().isInTransaction());
        // The read position up to its first zero byte.
        QCOMPARE(spaceLogPosition(), QStringLiteral("12:34"));
        QCOMPARE(storedLogPositions(), rows);
    }

    void logPositionOfUnknownSpace()
    {
        // A space without a row gives false, not an exception. The offset of 100 leads past the
        // one seeded space.
        QVERIFY(!api().updateLogForSpace(m_S.spaceId + 100, "1", "2", QByteArray(), 1));
    }

    // A failed insert takes back the read position written before it; inside
    // the caller's transaction nothing is committed.
    void logPositionsInTransactions()
    {
        const QString before = spaceLogPosition();
        CDBConnection &connection = m_Api->dbConnection();
        // Only inserts fail, so the update of the read position has gone through by the time the
        // fault strikes.
        connection.setFaultHook([&](const QString &statement, int) {
            if (!statement.contains(QLatin1String("INSERT")))
                return QSqlError();
            return QSqlError(QStringLiteral("injected"), QStringLiteral("injected fault"),
                QSqlError::StatementError, QStringLiteral("1064"));
        });
        // N2M is not in the log yet, so the call has to insert a row and runs into the fault.
        auto e = thrown([&] { api().updateLogForSpace(m_S.spaceId, "5", "6", "N2M", 1); });
        connection.setFaultHook(CDBConnection::FaultHook());
        QVERIFY(e);
        QVERIFY(!connection.isInTransaction());
        QCOMPARE(spaceLogPosition(), before);

        QVERIFY(connection.startTransaction());
        // The same call without a fault, now inside a transaction the test opened. It must join
        // that one and leave both commit and rollback to the caller.
        QVERIFY(api().updateLogForSpace(m_S.spaceId, "5", "6", "N2M", 1));
        QVERIFY(connection.isInTransaction());
        QVERIFY(connection.rollbackTransaction());
        // If the call had committed, the rollback could not bring back the old position and N2M
        // would remain as a third row.
        QCOMPARE(spaceLogPosition(), before);
        QCOMPARE(storedLogPositions().size(), 2);
    }

    // The recorded entry of a package the download listener refused becomes a passed entry (in the
    // ledger, kept as the log writes its position) in one
    // transaction with its transfer-in row: found by the file's name, the global id of an
    // own-protocol log's entry or the slot of a WebDAV log's ("<slot>M"). A file without a record
    // only loses its row; a fault on the way leaves everything as it was.
    void refusedPackagesPassTheirEntry_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("position");
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<QStringList>("passed");
        QTest::addColumn<bool>("fault");
        // The two records the test adds to those of init(). The expected lists are put together in
        // GlobalID order, DAVM, OWN1M, P1M, QMM, since storedLogPositions() sorts that way.
        const QStringList own {QStringLiteral("OWN1M|3_1500|77")};
        const QStringList dav {QStringLiteral("DAVM|17|0")};
        const QStringList others {QStringLiteral("P1M|pos|1"), QStringLiteral("QMM|pos|1")};
        // Found by its global id. The stored "3_1500" comes back as "3:1500", both in the ledger
        // and in the position handed out. The ledger row reads key, size, looks, next look, since;
        // the next look is 600000 after the start.
        QTest::newRow("own protocol")
            << "OWN1M"
            << "3:1500" << (dav + others) << QStringList {"3:1500|77|0|1700000600000|1700000000000"} << false;
        // No record has the global id 17M. Without its "M" the name is 17, the stored position of
        // DAVM, and so that record is the one passed.
        QTest::newRow("webdav slot") << "17M"
                                     << "17" << (own + others)
                                     << QStringList {"17|0|0|1700000600000|1700000000000"} << false;
        // Success without a match: the position comes back empty and no ledger row appears, but
        // the transfer-in row still goes.
        QTest::newRow("no record of it") << "OTHERM"
                                         << "" << (dav + own + others) << QStringList {} << false;
        QTest::newRow("a fault in the passed entry's insert")
            << "OWN1M"
            << "" << (dav + own + others) << QStringList {} << true;
    }
    void refusedPackagesPassTheirEntry()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, records);
        QFETCH(QStringList, passed);
        QFETCH(bool, fault);
        QVERIFY(m_Fixture->exec(QStringLiteral("INSERT INTO tbl_logposition (SpaceID, LogPosition, GlobalID, "
                                               "MsgSize) VALUES (%1, '3_1500', 'OWN1M', 77), (%1, '17', "
                                               "'DAVM', 0)")
                                    .arg(m_S.spaceId)));
        // The row the call has to remove. Its id must not be 0, or the count at the end would
        // prove nothing.
        const unsigned int row = m_Api->insertTransferIn(m_S.spaceId, file, 3);
        QVERIFY(row);
        CDBConnection &connection = m_Api->dbConnection();
        if (fault) {
            // Failing at the ledger insert shows that neither the log record nor the transfer-in
            // row is lost when the entry cannot be written.
            connection.setFaultHook([](const QString &statement, int) {
                return statement.contains(QLatin1String("INSERT INTO tbl_ledger"))
                    ? QSqlError(QStringLiteral("injected"), QStringLiteral("injected fault"),
                        QSqlError::StatementError, QStringLiteral("1064"))
                    : QSqlError();
            });
        }
        // A value no row expects, so the test notices if the call leaves the position untouched.
        // Where nothing is passed it must come back empty.
        QByteArray position = "old";
        bool result = false;
        // Looked at first after the kind's first pause, on the clock handed in.
        const qint64 now = 1700000000000;
        auto e = thrown([&] {
            // Assigned inside the lambda, so result stays false when the call throws. The
            // comparison with !fault relies on that.
            result = api().passRefusedLogMessage(
                m_S.spaceId, file, row, CLedgerSchedule(ELedgerKind::ePassedLogEntry), now, position);
        });
        // Removed before the first check, which may return early. Without a fault there is no hook
        // and this changes nothing.
        connection.setFaultHook(CDBConnection::FaultHook());
        QCOMPARE(bool(e), fault);
        QCOMPARE(result, !fault);
        QVERIFY(!connection.isInTransaction());
        // QTEST compares with the data column of that name, so the column is not fetched above.
        QTEST(QString::fromLatin1(position), "position");
        QCOMPARE(storedLogPositions(), records);
        QCOMPARE(m_Fixture->rows(QStringLiteral("SELECT ItemKey, Size, Looks, NextLook, Since FROM "
                                                "tbl_ledger WHERE Kind = 2 AND SpaceID = %1")
                                     .arg(m_S.spaceId)),
            passed);
        // The row survives only if the transaction was rolled back.
        QCOMPARE(
            m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_transferin WHERE ID = %1").arg(row)),
            qlonglong(fault ? 1 : 0));
    }

    void packages_data()
    {
        QTest::addColumn<QString>("package");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("ids");

        // Two versions of a.txt in one package: two rows, one map entry.
        QTest::newRow("package") << "PK1_" << 3 << QStringList({"/a.txt=/", "/sub/b.txt=/sub/", "earlier=x"})
                                 << QStringList({"PK1_a", "PK1_b", "PK1_c", "earlier"});
        // The id is matched as a plain prefix: "PK1" also takes in PK10x of n.txt, which "PK1_"
        // leaves out. In the sorted ids PK10x comes first, because "0" sorts before "_".
        QTest::newRow("shorter prefix")
            << "PK1" << 4 << QStringList({"/a.txt=/", "/n.txt=/", "/sub/b.txt=/sub/", "earlier=x"})
            << QStringList({"PK10x", "PK1_a", "PK1_b", "PK1_c", "earlier"});
        // Wildcards in the id match only themselves.
        QTest::newRow("underscore") << "PK_" << 0 << QStringList({"earlier=x"}) << QStringList({"earlier"});
        // As a pattern "P%" would match all five versions; taken literally it finds only "P%1".
        QTest::newRow("percent") << "P%" << 1 << QStringList({"/n.txt=/", "earlier=x"})
                                 << QStringList({"P%1", "earlier"});
        QTest::newRow("none") << "ZZ" << 0 << QStringList({"earlier=x"}) << QStringList({"earlier"});
    }
    void packages()
    {
        QFETCH(QString, package);
        QFETCH(int, count);
        QFETCH(QStringList, files);
        QFETCH(QStringList, ids);
        // A second space beside the one from init(), so that the last check can ask for the same
        // package in the wrong space.
        const SSeeded p = m_Fixture->seed({
            file(QStringLiteral("/"), QStringLiteral("a.txt"), "FA"),
            file(QStringLiteral("/sub/"), QStringLiteral("b.txt"), "FB"),
            file(QStringLiteral("/"), QStringLiteral("n.txt"), "FN"),
            version("FA", "PK1_a", 1),
            version("FA", "PK1_b", 2),
            version("FB", "PK1_c", 1),
            version("FN", "PK10x", 1),
            version("FN", "P%1", 2),
        });
        QVERIFY(p.versionId("P%1"));

        QMap<QString, QString> map {{QStringLiteral("earlier"), QStringLiteral("x")}};
        // The result counts versions, not map entries: for "PK1_" it is 3, though the map gains
        // only two files. The entry already in the map must survive.
        QCOMPARE(api().getPackageFiles(p.spaceId, package, map), count);
        QStringList gotFiles;
        // QMap iterates in key order, so the list needs no sorting.
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            gotFiles << it.key() + QLatin1Char('=') + it.value();
        QCOMPARE(gotFiles, files);

        QList<QString> list {QStringLiteral("earlier")};
        QCOMPARE(api().getPackageGlobalVersionIDs(p.spaceId, package, list), count);
        // New ids go behind what the list already holds. This has to be checked before the sort.
        QCOMPARE(list.first(), QStringLiteral("earlier"));
        std::sort(list.begin(), list.end());
        QCOMPARE(QStringList(list), ids);
        // Another space's versions never belong to the package.
        QMap<QString, QString> none;
        QCOMPARE(api().getPackageFiles(m_S.spaceId, package, none), 0);
    }
};

// The tests need an event loop at most, so a QCoreApplication will do. The class is defined in a
// source file, hence the moc output included after it.
QTEST_GUILESS_MAIN(TestSpaceTransfers)
#include "tst_spacetransfers.moc"
