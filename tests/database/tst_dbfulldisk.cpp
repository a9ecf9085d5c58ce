// The database server's own disk runs full: a write that fails with the server's disk-full answer
// is told to the person once (not taken for a broken or empty database), the next write after
// room was freed goes through and ends that state; a start on a full disk fails with a message
// that says so.
#include "PrivateServer.h"

#include "SmallDisk.h"
#include "TestSupport.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBExceptions.h"
#include "dbapi/CDBQuery.h"
#include "fsapi/CDiskFull.h"

#include <QDirIterator>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Room left beside the server's files when the disk is made: enough for it to start.
const qint64 cRoomBeside = 48 * 1024 * 1024;
const int cRowBytes = 512 * 1024;
// More rows than the room left could ever hold.
const int cMaxRows = 200;

qint64 bytesOf(const QString &folder)
{
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

} // namespace

class TstDBFullDisk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void writeOnAFullServerDisk();
    void startOnAFullServerDisk();

private:
    std::unique_ptr<CDBConnection> connect();

    PrivateServer m_Server;
    std::unique_ptr<TestSupport::SmallDisk> m_Disk;
};

void TstDBFullDisk::initTestCase()
{
    QVERIFY(m_Server.prepare());
    // The data folder on a disk of its own, a little larger than the server's files.
    m_Disk = std::make_unique<TestSupport::SmallDisk>(
        m_Server.dataFolder(), bytesOf(m_Server.dataFolder()) + cRoomBeside);
    if (!m_Disk->isValid())
        QSKIP(qPrintable(m_Disk->skipReason()));
    QVERIFY(m_Server.start());
}

void TstDBFullDisk::init()
{
    CDiskFull::instance()->resetForTests();
}

void TstDBFullDisk::cleanupTestCase()
{
    if (!m_Server.processes().isEmpty() && !m_Server.stop())
        qWarning() << "orderly stop failed";
    if (!m_Server.processes().isEmpty()) {
        qWarning() << "server still running at the end, killing it";
        m_Server.killAll();
    }
    // The disk goes once nothing holds its files.
    m_Disk.reset();
    CDiskFull::instance()->resetForTests();
}

std::unique_ptr<CDBConnection> TstDBFullDisk::connect()
{
    auto connection = std::make_unique<CDBConnection>(QStringLiteral("fulldisk"));
    connection->initialize();
    if (!connection->aquireConnection())
        return nullptr;
    return connection;
}

void TstDBFullDisk::writeOnAFullServerDisk()
{
    if (!m_Disk || !m_Disk->isValid())
        QSKIP("no small disk");
    std::unique_ptr<CDBConnection> connection = connect();
    QVERIFY(connection);
    {
        QSqlQuery create(connection->getConnection());
        QVERIFY(create.exec(
            QStringLiteral("CREATE TABLE IF NOT EXISTS tst_fill (ID INT AUTO_INCREMENT PRIMARY KEY, "
                           "Data LONGBLOB) ENGINE=InnoDB")));
    }
    QByteArray row(cRowBytes, Qt::Uninitialized);
    for (int i = 0; i < row.size(); ++i)
        row[i] = char((quint32(i) * 7919u) >> 3);
    CDBQuery insert(*connection, QStringLiteral("INSERT INTO tst_fill (Data) VALUES (:data)"));
    insert.bindValue(QStringLiteral(":data"), row);
    QVERIFY(connection->executeQuery(insert));

    QSignalSpy told(CDiskFull::instance(), &CDiskFull::doDiskFull);
    QSignalSpy freed(CDiskFull::instance(), &CDiskFull::doDiskFreed);
    QVERIFY(m_Disk->fill());
    // The table grows until the server finds no room: its answer is the full disk.
    TestSupport::LogCapture log;
    std::unique_ptr<CException> failure;
    for (int i = 0; i < cMaxRows && !failure; ++i) {
        insert.bindValue(QStringLiteral(":data"), row);
        failure = TestSupport::thrown<CException>([&] { connection->executeQuery(insert); });
    }
    QVERIFY2(failure, "the server never ran out of room");
    QVERIFY2(log.contains(QStringLiteral("the database server's disk is full")), qPrintable(log.text()));
    QVERIFY(CDiskFull::instance()->isFull(CDiskFull::eDatabase));
    // A second failing write is not told again.
    insert.bindValue(QStringLiteral(":data"), row);
    QVERIFY(TestSupport::thrown<CException>([&] { connection->executeQuery(insert); }));
    QCOMPARE(told.count(), 1);
    QCOMPARE(told.first().at(0).toInt(), int(CDiskFull::eDatabase));
    QCOMPARE(freed.count(), 0);

    // Room again: a later write goes through on the same connection (reopened when the server had
    // to start again) and ends the state.
    QVERIFY(m_Disk->release());
    insert.bindValue(QStringLiteral(":data"), QByteArray("small"));
    QTRY_VERIFY_WITH_TIMEOUT(
        !TestSupport::thrown<CException>([&] { connection->executeQuery(insert); }), 180000);
    QVERIFY(!CDiskFull::instance()->isFull(CDiskFull::eDatabase));
    QCOMPARE(freed.count(), 1);
    QCOMPARE(told.count(), 1);
    {
        QSqlQuery drop(connection->getConnection());
        QVERIFY(drop.exec(QStringLiteral("DROP TABLE tst_fill")));
    }
}

void TstDBFullDisk::startOnAFullServerDisk()
{
    if (!m_Disk || !m_Disk->isValid())
        QSKIP("no small disk");
    QVERIFY(m_Server.stop());
    QSignalSpy told(CDiskFull::instance(), &CDiskFull::doDiskFull);
    QVERIFY(m_Disk->fill());
    QVERIFY(!m_Server.start());
    QVERIFY(CDataBase::instance()->lastStartFoundDiskFull());
    const QString cause = CDataBase::instance()->lastStartError();
    QVERIFY2(cause.contains(QStringLiteral("is full")) && cause.contains(m_Server.dataFolder()),
        qPrintable(cause));
    QCOMPARE(told.count(), 1);
    QCOMPARE(told.first().at(0).toInt(), int(CDiskFull::eDatabase));
    // Nothing of the failed start holds the data folder; with room the server starts again.
    QTRY_VERIFY_WITH_TIMEOUT(m_Server.processes().isEmpty(), 60000);
    QVERIFY(m_Disk->release());
    QVERIFY(m_Server.start());
    QVERIFY(!CDataBase::instance()->lastStartFoundDiskFull());
}

QTEST_GUILESS_MAIN(TstDBFullDisk)
#include "tst_dbfulldisk.moc"
