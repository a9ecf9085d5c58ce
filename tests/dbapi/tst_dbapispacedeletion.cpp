// Deleting a space: every row of the space goes in one transaction, other
// spaces keep theirs, and members known from no other space stay behind as
// detached contacts.
#include "DBAPITestSupport.h"
#include "TestSupport.h"

#include <QtTest>

#include <memory>

using DBAPITest::CFixture;
using TestSupport::thrown;

namespace {

// Every table that holds rows of a space (tbl_space by its ID).
const char *const cSpaceTables[] = {"tbl_notificationmessage", "tbl_user", "tbl_file", "tbl_version",
    "tbl_parentversion", "tbl_eventin", "tbl_eventout", "tbl_transferdelete", "tbl_transferin",
    "tbl_transferout", "tbl_transferload", "tbl_device", "tbl_history", "tbl_historymeta", "tbl_spacemeta",
    "tbl_logposition", "tbl_filemeta", "tbl_versionmeta", "tbl_usermeta"};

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
    void cleanupTestCase() { m_Fixture.reset(); }

    void everyRowOfTheSpaceGoes()
    {
        QVERIFY(m_Api->deleteSpace(m_Gone));
        QVERIFY(!m_Api->dbConnection().isInTransaction());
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
        // Twenty-one statements and the commit.
        QCOMPARE(failAt, 23);
        QCOMPARE(
            m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_space WHERE ID = %1").arg(m_Gone)), 0);
    }
};

QTEST_GUILESS_MAIN(TestDBAPISpaceDeletion)
#include "tst_dbapispacedeletion.moc"
