// Deleting a space: its row, members and queues go in one transaction, the
// rest of its rows in the purge's small steps, which a restart finishes; other
// spaces keep theirs, and members known from no other space stay behind as
// detached contacts.
#include "DBAPITestSupport.h"
#include "TestSupport.h"
#include "dbapi/CDBSpaceEntry.h"
#include "dbapi/CDBSpacePurge.h"

#include <QtTest>

#include <atomic>
#include <memory>

using DBAPITest::CFixture;
using TestSupport::thrown;

namespace {

// Every table that holds rows of a space (tbl_space by its ID).
const char *const cSpaceTables[] = {"tbl_notificationmessage", "tbl_user", "tbl_file", "tbl_version",
    "tbl_parentversion", "tbl_eventin", "tbl_eventout", "tbl_transferdelete", "tbl_transferin",
    "tbl_transferout", "tbl_transferload", "tbl_device", "tbl_history", "tbl_historymeta", "tbl_spacemeta",
    "tbl_logposition", "tbl_filemeta", "tbl_versionmeta", "tbl_usermeta", "tbl_ownchange", "tbl_ledger"};
// The tables the purge empties after the space's row went.
const char *const cPurgedTables[] = {"tbl_file", "tbl_version", "tbl_parentversion", "tbl_history",
    "tbl_historymeta", "tbl_filemeta", "tbl_versionmeta", "tbl_ownchange", "tbl_ledger"};

bool purged(const char *table)
{
    for (const char *name : cPurgedTables) {
        if (qstrcmp(name, table) == 0)
            return true;
    }
    return false;
}

} // namespace

class TestDBAPISpaceDeletion : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CFixture> m_Fixture;
    CDBAPI *m_Api = nullptr;
    unsigned int m_Gone = 0;
    unsigned int m_Kept = 0;

    // Rows per table and space, and the member rows as they are.
    QStringList snapshot()
    {
        QStringList state;
        for (const char *table : cSpaceTables)
            state << QLatin1String(table)
                    + m_Fixture
                          ->rows(QStringLiteral(
                              "SELECT SpaceID, COUNT(*) FROM %1 GROUP BY SpaceID ORDER BY SpaceID")
                                     .arg(QLatin1String(table)))
                          .join(QLatin1Char(' '));
        state << m_Fixture->rows(QStringLiteral("SELECT ID FROM tbl_space ORDER BY ID"));
        state << members();
        return state;
    }
    // Every row of one space in every table, as it is.
    QStringList spaceRows(unsigned int space)
    {
        QStringList state;
        for (const char *table : cSpaceTables)
            state << QLatin1String(table)
                    + m_Fixture
                          ->rows(QStringLiteral("SELECT * FROM %1 WHERE SpaceID = %2")
                                     .arg(QLatin1String(table))
                                     .arg(space))
                          .join(QLatin1Char(' '));
        state << m_Fixture->rows(QStringLiteral("SELECT * FROM tbl_space WHERE ID = %1").arg(space));
        return state;
    }
    qlonglong rowsOf(const char *table, unsigned int space)
    {
        return m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE SpaceID = %2")
                                    .arg(QLatin1String(table))
                                    .arg(space));
    }
    bool listed(unsigned int space)
    {
        return m_Fixture->count(
                   QStringLiteral("SELECT COUNT(*) FROM tbl_spacepurge WHERE SpaceID = %1").arg(space))
            == 1;
    }
    // Files with their versions, version tree, meta and history rows, for both spaces.
    bool addFiles(int count)
    {
        return m_Fixture->seedFileRows(m_Gone, count) && m_Fixture->seedFileRows(m_Kept, count);
    }
    // What the next start does: the purge runs to its end; nothing of the deleted space is left,
    // the other keeps every row.
    void restartFinishesThePurge(const QStringList &kept)
    {
        CDBSpacePurge::setStepHook(CDBSpacePurge::TStepHook());
        CDBSpacePurge::start(m_Fixture->dataBaseName());
        QVERIFY(m_Api->waitForSpacePurge());
        for (const char *table : cSpaceTables)
            QVERIFY2(rowsOf(table, m_Gone) == 0, table);
        QVERIFY(!listed(m_Gone));
        QCOMPARE(spaceRows(m_Kept), kept);
    }
    QStringList members()
    {
        return m_Fixture->rows(
            QStringLiteral("SELECT SpaceID, IFNULL(UserName, 'null'), IFNULL(RegServerName, 'null'), "
                           "IFNULL(GlobalID, 'null'), UserType, UserStatus, RegServerUserID "
                           "FROM tbl_user ORDER BY SpaceID, UserName, ID"));
    }
    bool member(unsigned int space, const QString &name, const QString &server, const char *globalID)
    {
        const QString n = name.isNull() ? QStringLiteral("NULL") : QStringLiteral("'%1'").arg(name);
        const QString s = server.isNull() ? QStringLiteral("NULL") : QStringLiteral("'%1'").arg(server);
        return m_Fixture->exec(
            QStringLiteral("INSERT INTO tbl_user (SpaceID, UserName, RegServerName, RegServerUserID, "
                           "GlobalID, UserType, UserStatus) VALUES (%1, %2, %3, 7, '%4', 2, 2)")
                .arg(space)
                .arg(n, s, QLatin1String(globalID)));
    }
    // One row of each table for both spaces; columns that take no NULL and
    // have no default get a value of their type.
    bool fillEveryTable()
    {
        for (const char *table : cSpaceTables) {
            const QString t = QLatin1String(table);
            if (t == QLatin1String("tbl_user"))
                continue;
            QStringList columns {QStringLiteral("SpaceID")};
            QStringList values {QStringLiteral("%1")};
            const QStringList required = m_Fixture->rows(QStringLiteral(
                "SELECT COLUMN_NAME, DATA_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
                "DATABASE() AND TABLE_NAME = '%1' AND IS_NULLABLE = 'NO' AND COLUMN_DEFAULT IS NULL "
                "AND EXTRA NOT LIKE '%%auto_increment%%' AND COLUMN_NAME != 'SpaceID'")
                                                             .arg(t));
            for (const QString &column : required) {
                columns << column.section(QLatin1Char('|'), 0, 0);
                const QString type = column.section(QLatin1Char('|'), 1, 1);
                values << (type.contains(QLatin1String("int")) || type == QLatin1String("double")
                        ? QStringLiteral("0")
                        : QStringLiteral("'x'"));
            }
            for (unsigned int s : {m_Gone, m_Kept}) {
                if (!m_Fixture->exec(
                        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(t, columns.join(QLatin1Char(',')), values.join(QLatin1Char(',')).arg(s))))
                    return false;
            }
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        m_Fixture = std::make_unique<CFixture>("spacedeletion");
        QVERIFY(m_Fixture->isValid());
        m_Api = &m_Fixture->api();
    }
    void init()
    {
        QVERIFY(m_Fixture->clear());
        m_Gone = m_Fixture->addSpace(QStringLiteral("gone"), "S1");
        m_Kept = m_Fixture->addSpace(QStringLiteral("kept"), "S2");
        QVERIFY(m_Gone && m_Kept);
        QVERIFY(fillEveryTable());
    }
    void cleanup()
    {
        CDBSpacePurge::setStepHook(CDBSpacePurge::TStepHook());
        CDBSpacePurge::setRowsPerStep(0);
        QVERIFY(m_Api->waitForSpacePurge());
    }
    void cleanupTestCase() { m_Fixture.reset(); }

    void everyRowOfTheSpaceGoes()
    {
        QVERIFY(m_Api->deleteSpace(m_Gone));
        QVERIFY(!m_Api->dbConnection().isInTransaction());
        QVERIFY(m_Api->waitForSpacePurge());
        QVERIFY(!listed(m_Gone));
        for (const char *table : cSpaceTables)
            QVERIFY2(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE SpaceID = %2")
                                          .arg(QLatin1String(table))
                                          .arg(m_Gone))
                    == 0,
                table);
        QCOMPARE(m_Fixture->rows(QStringLiteral("SELECT ID FROM tbl_space")),
            QStringList {QString::number(m_Kept)});
        // The other space keeps one row in every table (two files: its root).
        for (const char *table : cSpaceTables) {
            if (QLatin1String(table) == QLatin1String("tbl_user"))
                continue;
            QVERIFY2(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE SpaceID = %2")
                                          .arg(QLatin1String(table))
                                          .arg(m_Kept))
                    >= 1,
                table);
        }
    }

    void unknownSpaceChangesNothing()
    {
        const QStringList before = snapshot();
        QVERIFY(m_Api->deleteSpace(999999));
        QCOMPARE(snapshot(), before);
    }

    void membersAreDetachedOrDeleted_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("elsewhereName");
        QTest::addColumn<QString>("elsewhereServer");
        QTest::addColumn<int>("elsewhereSpace"); // 0 detached contact, 1 the kept space, -1 none
        QTest::addColumn<bool>("detached");
        QTest::newRow("only here") << "Dave"
                                   << "reg.example"
                                   << ""
                                   << "" << -1 << true;
        QTest::newRow("also in another space") << "Dave"
                                               << "reg.example"
                                               << "Dave"
                                               << "reg.example" << 1 << false;
        QTest::newRow("same member in other letter case") << "Dave"
                                                          << "Reg.Example"
                                                          << "dave"
                                                          << "reg.example" << 1 << false;
        QTest::newRow("already a detached contact") << "Dave"
                                                    << "reg.example"
                                                    << "Dave"
                                                    << "reg.example" << 0 << false;
        QTest::newRow("same name on another server") << "Dave"
                                                     << "reg.example"
                                                     << "Dave"
                                                     << "other" << 1 << true;
        QTest::newRow("no name") << ""
                                 << "reg.example"
                                 << ""
                                 << "" << -1 << false;
        QTest::newRow("null name") << QString() << "reg.example"
                                   << ""
                                   << "" << -1 << false;
        // A missing server name, here or elsewhere, must not stop the detach.
        QTest::newRow("null server only here") << "Dave" << QString() << ""
                                               << "" << -1 << true;
        QTest::newRow("another member with a null server") << "Dave"
                                                           << "reg.example"
                                                           << "Eve" << QString() << 1 << true;
        QTest::newRow("another member with a null name")
            << "Dave"
            << "reg.example" << QString() << "reg.example" << 1 << true;
    }
    void membersAreDetachedOrDeleted()
    {
        QFETCH(QString, name);
        QFETCH(QString, server);
        QFETCH(QString, elsewhereName);
        QFETCH(QString, elsewhereServer);
        QFETCH(int, elsewhereSpace);
        QFETCH(bool, detached);
        QVERIFY(member(m_Gone, name, server, "U1"));
        if (elsewhereSpace >= 0)
            QVERIFY(member(elsewhereSpace == 0 ? 0 : m_Kept, elsewhereName, elsewhereServer, "U2"));
        const QStringList others = m_Fixture->rows(
            QStringLiteral("SELECT ID, SpaceID, GlobalID FROM tbl_user WHERE SpaceID != %1 ORDER BY ID")
                .arg(m_Gone));

        QVERIFY(m_Api->deleteSpace(m_Gone));

        const QString detachedRow = QStringLiteral("0|%1|%2||0|0|0")
                                        .arg(name.isNull() ? QStringLiteral("null") : name,
                                            server.isNull() ? QStringLiteral("null") : server);
        QCOMPARE(
            m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_user WHERE SpaceID = %1").arg(m_Gone)),
            0);
        QCOMPARE(members().contains(detachedRow), detached);
        // Rows of other spaces (and contacts that were there) are untouched.
        QCOMPARE(
            m_Fixture->rows(QStringLiteral("SELECT ID, SpaceID, GlobalID FROM tbl_user WHERE GlobalID = 'U2' "
                                           "ORDER BY ID")),
            others);
    }

    // Before the purge has run a step, the space is gone for every reader: its row, members,
    // queues and the rest of what no purged table holds; the purged tables' rows wait, listed.
    void theSpaceGoesAtOnceTheRestInSteps()
    {
        QVERIFY(addFiles(3));
        const QStringList kept = spaceRows(m_Kept);
        CDBSpacePurge::setStepHook([](int) { return false; });
        QVERIFY(m_Api->deleteSpace(m_Gone));
        QVERIFY(m_Api->waitForSpacePurge());
        QCOMPARE(
            m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_space WHERE ID = %1").arg(m_Gone)), 0);
        QVERIFY(listed(m_Gone));
        QVERIFY(m_Api->isSpaceListedForPurge(m_Gone));
        QVERIFY(!m_Api->isSpaceListedForPurge(m_Kept));
        for (const char *table : cSpaceTables)
            QVERIFY2(purged(table) ? rowsOf(table, m_Gone) > 0 : rowsOf(table, m_Gone) == 0, table);
        QCOMPARE(spaceRows(m_Kept), kept);

        // The next start finishes it.
        restartFinishesThePurge(kept);
    }

    // A purge cut off after any number of steps (each a transaction of its own, as a kill
    // between them leaves it) is finished by the next start, and the other space keeps every
    // row. One file per step: 5 batches of files (the root, the one of every table, 3 more), then
    // the rows left table by table (11), then the listing.
    void purgeCutOffFinishesAfterARestart_data()
    {
        QTest::addColumn<int>("steps");
        for (int steps : {0, 1, 2, 4, 5, 6, 7, 9, 12, 14, 15, 16, 17})
            QTest::addRow("after %d steps", steps) << steps;
    }
    void purgeCutOffFinishesAfterARestart()
    {
        QFETCH(int, steps);
        QVERIFY(addFiles(3));
        const QStringList kept = spaceRows(m_Kept);
        CDBSpacePurge::setRowsPerStep(1);
        CDBSpacePurge::setStepHook([steps](int done) { return done < steps; });
        QVERIFY(m_Api->deleteSpace(m_Gone));
        QVERIFY(m_Api->waitForSpacePurge());
        QCOMPARE(spaceRows(m_Kept), kept);
        // A file goes with everything that hangs on it: one that is left keeps all of it.
        const qlonglong left = m_Fixture->count(
            QStringLiteral("SELECT COUNT(*) FROM tbl_file WHERE SpaceID = %1 AND Name LIKE 'f_'")
                .arg(m_Gone));
        for (const auto &hanging : {std::make_pair("tbl_version", 2), std::make_pair("tbl_parentversion", 1),
                 std::make_pair("tbl_filemeta", 1), std::make_pair("tbl_versionmeta", 1)}) {
            QCOMPARE(
                m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM %1 x, tbl_file f WHERE x.SpaceID = %2 "
                                                "AND f.ID = x.FileID AND f.Name LIKE 'f_'")
                                     .arg(QLatin1String(hanging.first))
                                     .arg(m_Gone)),
                left * hanging.second);
        }
        QCOMPARE(listed(m_Gone), steps < 17);
        restartFinishesThePurge(kept);
    }

    // A start that comes while the purge ends (its step cut off, here by the hook) is not lost:
    // the purge looks once more and runs to its end.
    void startWhileThePurgeEndsIsLookedAt()
    {
        QVERIFY(addFiles(3));
        const QStringList kept = spaceRows(m_Kept);
        const QString dataBase = m_Fixture->dataBaseName();
        auto looks = std::make_shared<std::atomic<int>>(0);
        CDBSpacePurge::setStepHook([dataBase, looks](int) {
            if ((*looks)++ > 0)
                return true;
            CDBSpacePurge::start(dataBase);
            return false;
        });
        QVERIFY(m_Api->deleteSpace(m_Gone));
        QVERIFY(m_Api->waitForSpacePurge());
        QVERIFY(looks->load() > 1);
        for (const char *table : cSpaceTables)
            QVERIFY2(rowsOf(table, m_Gone) == 0, table);
        QVERIFY(!listed(m_Gone));
        QCOMPARE(spaceRows(m_Kept), kept);
    }

    // A listed id that names a space is never purged; a new space never takes a listed id.
    void listedIdsBelongToNoSpace()
    {
        const QStringList kept = spaceRows(m_Kept);
        QVERIFY(
            m_Fixture->exec(QStringLiteral("INSERT INTO tbl_spacepurge (SpaceID) VALUES (%1)").arg(m_Kept)));
        CDBSpacePurge::start(m_Fixture->dataBaseName());
        QVERIFY(m_Api->waitForSpacePurge());
        QCOMPARE(spaceRows(m_Kept), kept);
        QVERIFY(!listed(m_Kept));

        CDBSpacePurge::setStepHook([](int) { return false; });
        const unsigned int next = unsigned(m_Fixture->count(QStringLiteral(
            "SELECT AUTO_INCREMENT FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
            "TABLE_NAME = 'tbl_space'")));
        QVERIFY(next > m_Kept);
        for (unsigned int id : {next, next + 1})
            QVERIFY(
                m_Fixture->exec(QStringLiteral("INSERT INTO tbl_spacepurge (SpaceID) VALUES (%1)").arg(id)));
        CDBSpaceEntry entry;
        entry.setSpaceName("New");
        entry.setGlobalID("G-NEW");
        unsigned int id = 0;
        QVERIFY(m_Api->insertSpaceEntry(entry, id));
        QVERIFY(id > next + 1);
        QCOMPARE(m_Fixture->rows(QStringLiteral("SELECT ID FROM tbl_space WHERE GlobalID = 'G-NEW'")),
            QStringList {QString::number(id)});
        QVERIFY(listed(next) && listed(next + 1));
    }

    void failureLeavesTheSpaceWhole()
    {
        QVERIFY(member(m_Gone, QStringLiteral("Dave"), QStringLiteral("reg.example"), "U1"));
        const QStringList before = snapshot();
        int failAt = 1;
        for (;; ++failAt) {
            int n = 0;
            m_Api->dbConnection().setFaultHook([&n, failAt](const QString &statement, int) {
                if (statement == QLatin1String("START TRANSACTION"))
                    return QSqlError();
                if (++n == failAt)
                    return QSqlError(QStringLiteral("injected"), QStringLiteral("refused"),
                        QSqlError::StatementError, QStringLiteral("1036"));
                return QSqlError();
            });
            auto e = thrown([&] { m_Api->deleteSpace(m_Gone); });
            m_Api->dbConnection().setFaultHook(CDBConnection::FaultHook());
            QVERIFY(!m_Api->dbConnection().isInTransaction());
            if (!e)
                break;
            QCOMPARE(snapshot(), before);
            QVERIFY(failAt < 40);
        }
        // Fifteen statements and the commit (the ledger's rows go with the purge).
        QCOMPARE(failAt, 17);
        QCOMPARE(
            m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_space WHERE ID = %1").arg(m_Gone)), 0);
    }
};

QTEST_GUILESS_MAIN(TestDBAPISpaceDeletion)
#include "tst_dbapispacedeletion.moc"
