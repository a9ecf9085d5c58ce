// A space's purge killed with SIGKILL part-way: the space stays gone, the other space keeps every
// row, and the next start finishes the purge. The purging program is this test's executable in
// a second process (started with --purge-child), killed while it works.
#include "DBAPITestSupport.h"
#include "TestDatabase.h"
#include "dbapi/CDBSpacePurge.h"

#include <QProcess>
#include <QtTest>

#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

using DBAPITest::CFixture;
using DBAPITest::cPurgedTables;
using DBAPITest::spaceRowCount;
using DBAPITest::spaceRows;

namespace {

const int cFiles = 150;

// The purging process: deletes the space and purges one file per step until it is killed.
int runPurgeChild(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4 || !TestDatabase::useFixtureHome())
        return 2;
    CDBSpacePurge::setRowsPerStep(1);
    CDBAPI api(QStringLiteral("purgechild"), QString::fromLatin1(argv[2]));
    api.initialize();
    if (!api.deleteSpace(unsigned(std::atoi(argv[3]))))
        return 3;
    std::printf("deleted\n");
    std::fflush(stdout);
    api.waitForSpacePurge(600000);
    return 0;
}

} // namespace

class TestDBAPISpacePurgeKill : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CFixture> m_Fixture;

private slots:
    void initTestCase()
    {
        m_Fixture = std::make_unique<CFixture>("spacepurgekill");
        QVERIFY(m_Fixture->isValid());
    }
    void cleanupTestCase() { m_Fixture.reset(); }

    // Killed once the files left fall to the given number (or once the child is done).
    void killedPurgeFinishesAtTheNextStart_data()
    {
        QTest::addColumn<int>("killAtFiles");
        QTest::newRow("early") << cFiles - 5;
        QTest::newRow("half-way") << cFiles / 2;
        QTest::newRow("late") << 5;
    }
    void killedPurgeFinishesAtTheNextStart()
    {
        QFETCH(int, killAtFiles);
        DBAPITest::SPurgeSpaces spaces;
        QVERIFY(DBAPITest::seedPurgeSpaces(*m_Fixture, cFiles, &spaces));
        const unsigned int gone = spaces.gone;
        const unsigned int kept = spaces.kept;
        const QStringList &keptRows = spaces.keptRows;

        QProcess child;
        QVERIFY(DBAPITest::startPurgeChild(child, QStringLiteral("--purge-child"), *m_Fixture, gone));
        const QByteArray said = DBAPITest::readChildUntil(child, "deleted");
        QVERIFY2(said.contains("deleted"), said.constData());
        // The space is gone for every reader once the deletion returned.
        QCOMPARE(
            m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_space WHERE ID = %1").arg(gone)), 0);
        QTRY_VERIFY_WITH_TIMEOUT(
            child.state() != QProcess::Running || spaceRowCount(*m_Fixture, "tbl_file", gone) <= killAtFiles,
            120000);
        child.kill();
        QVERIFY(child.waitForFinished(30000));

        QCOMPARE(
            m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_space WHERE ID = %1").arg(gone)), 0);
        QCOMPARE(spaceRows(*m_Fixture, kept), keptRows);
        // A file left keeps every row that hangs on it.
        const qlonglong left = m_Fixture->count(
            QStringLiteral("SELECT COUNT(*) FROM tbl_file WHERE SpaceID = %1 AND Name LIKE 'f%'").arg(gone));
        qInfo("killed with %lld of %d files left", left, cFiles);
        for (const auto &hanging : {std::make_pair("tbl_version", 2), std::make_pair("tbl_parentversion", 1),
                 std::make_pair("tbl_filemeta", 1), std::make_pair("tbl_versionmeta", 1)})
            QCOMPARE(m_Fixture->count(
                         QStringLiteral("SELECT COUNT(*) FROM %1 x, tbl_file f WHERE x.SpaceID = %2 AND "
                                        "f.ID = x.FileID AND f.Name LIKE 'f%'")
                             .arg(QLatin1String(hanging.first))
                             .arg(gone)),
                left * hanging.second);

        // The next start finishes the purge.
        CDBSpacePurge::start(m_Fixture->dataBaseName());
        QVERIFY(CDBSpacePurge::wait(m_Fixture->dataBaseName(), 120000));
        for (const char *table : cPurgedTables)
            QVERIFY2(spaceRowCount(*m_Fixture, table, gone) == 0, table);
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_spacepurge")), 0);
        QCOMPARE(spaceRows(*m_Fixture, kept), keptRows);
    }
};

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--purge-child") == 0)
        return runPurgeChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestDBAPISpacePurgeKill test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dbapispacepurgekill.moc"
