// The log poller receives a message while the disk of the received messages is full, on a WebDAV
// depot (Apache mod_dav) and on the own protocol's depot: the message download takes the
// full-disk road. It is told once as a full disk, nothing is recorded and the read position stays;
// the space does not count as failed, so the poll interval does not grow over the cycles that
// meet the full disk; and once room is freed the poll goes on by itself, without a timer of the
// poll's rhythm or a sync request, and records the message once.
#include "DBAPITestSupport.h"
#include "IniFile/CGlobalData.h"
#include "LogPollerSupport.h"
#include "OwnServerLogSupport.h"
#include "OwnServerSupport.h"
#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "ReaderWriter/HostServerCom/CWebDAV2.h"
#include "ReaderWriter/HostServerCom/CWebDAVLayout.h"
#include "SmallDisk.h"
#include "TestSupport.h"
#include "WebDavSupport.h"
#include "fsapi/CDiskFull.h"

#include <QDir>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

const quint64 cDavPageSize = 3;
const qint64 cDiskBytes = 1024 * 1024;
const quint32 cSeed = 1812433253u;
const QByteArray cSpacePassword = "00112233445566778899aabbccddeeff";
const qint64 cRestoreID = 7;

QByteArray davPackageId()
{
    return QStringLiteral("PKG%1").arg(1, 28, 10, QLatin1Char('0')).toLatin1();
}

} // namespace

class TstLogPollerFullDisk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void messagesWaitForRoom_data();
    void messagesWaitForRoom();

private:
    // One message in the log of a fresh space on the depot; the package the poller must store.
    bool seedDav(QByteArray &package, int bytes);
    bool seedOwn(QByteArray &package, int bytes);
    QString transferIn() const { return QV2GlobalData()->getUserAppPath() + QStringLiteral("transferIn"); }
    QStringList recordedFiles() const
    {
        return m_Db->rows(
            QStringLiteral("SELECT File FROM tbl_transferin WHERE SpaceID = %1 ORDER BY ID").arg(m_Space));
    }
    QString storedPosition() const
    {
        return m_Db->rows(QStringLiteral("SELECT LogPosition FROM tbl_space WHERE ID = %1").arg(m_Space))
            .value(0);
    }
    double pollFactor(CTestLogPoller &poller) const
    {
        return poller.serverList().getServers().value(0).getPollIntervallFactor();
    }

    std::unique_ptr<TestSupport::TempDir> m_Dir;
    std::unique_ptr<CApacheDav> m_Apache;
    std::unique_ptr<CFaultProxy> m_Proxy;
    std::unique_ptr<COwnServer> m_Own;
    std::unique_ptr<DBAPITest::CFixture> m_Db;
    CLogPollerDriver m_Driver;
    quint32 m_Space = 0;
};

void TstLogPollerFullDisk::initTestCase()
{
    QString error;
    QVERIFY2(WebDavTest::startBed(m_Dir, m_Apache, m_Proxy, error), qPrintable(error));
    m_Db = std::make_unique<DBAPITest::CFixture>("logpollerfulldisk");
    QVERIFY(m_Db->isValid());
    // The poller also polls the registration server: a closed port here, never the default host outside.
    QV2GlobalData()->setRegServerUrl(QStringLiteral("127.0.0.1:1"));
    m_Driver.m_LogPageSize = cDavPageSize;
    m_Driver.m_RestoreID = cRestoreID;
    // The compatibility test that runs before polling waits for a transfer slot.
    CSlotManager::instance()->setSlotCount(3);
}

void TstLogPollerFullDisk::init()
{
    CWebDAV2::resetSlotBudgets();
    CSlotManager::instance()->clear();
    CDiskFull::instance()->resetForTests();
    m_Driver.m_Announced.clear();
    m_Driver.m_CycleEnds = 0;
    QVERIFY(m_Db->clear());
    QVERIFY(QDir().mkpath(transferIn()));
}

void TstLogPollerFullDisk::cleanup()
{
    QDir(transferIn() + QStringLiteral("/%1").arg(m_Space)).removeRecursively();
    m_Own.reset();
    CDiskFull::instance()->resetForTests();
}

void TstLogPollerFullDisk::cleanupTestCase()
{
    m_Db.reset();
}

bool TstLogPollerFullDisk::seedDav(QByteArray &package, int bytes)
{
    m_Apache->clean();
    const QString folder = m_Apache->folder(QStringLiteral("open")) + QStringLiteral("/davspace");
    if (!QDir().mkpath(folder) || !m_Apache->handOver(folder))
        return false;
    m_Space = m_Db->addSpace(QStringLiteral("Dav"), "SPACE-DAV");
    if (m_Space == 0)
        return false;
    QUrl url = m_Proxy->url(QStringLiteral("open"));
    url.setScheme(QStringLiteral("dav"));
    url.setPath(url.path() + QStringLiteral("davspace/"));
    m_Driver.m_Urls = {{m_Space, url.toString()}};
    package = TestSupport::incompressible(bytes, cSeed);
    const QString slot
        = folder + QLatin1Char('/') + CWebDAVLayout::logMessagePath(0, cDavPageSize).toString();
    return TestSupport::writeFile(slot, "1.0,XX," + davPackageId() + ';' + package)
        && m_Apache->handOver(folder);
}

bool TstLogPollerFullDisk::seedOwn(QByteArray &package, int bytes)
{
    m_Own = std::make_unique<COwnServer>();
    if (!m_Own->start())
        return false;
    m_Own->addSpace(QStringLiteral("sp0"), cSpacePassword, cRestoreID);
    m_Space = m_Db->addSpace(QStringLiteral("sp0"), "Gsp0");
    if (m_Space == 0)
        return false;
    m_Driver.m_Urls = {{m_Space, m_Own->url(QStringLiteral("qv2"), QStringLiteral("sp0"))}};
    package = TestSupport::incompressible(bytes, cSeed);
    COwnServerLog log(*m_Own, QStringLiteral("sp0"));
    return log.append(OwnServerLog::entryId(OwnServerLog::globalId(1)), package);
}

void TstLogPollerFullDisk::messagesWaitForRoom_data()
{
    // The depot, the message's size, and how much room the disk of the received messages has left
    // when the poll starts: none, or less than the message (its write meets the full disk part
    // way). A small message is held in the file's buffer until the file is closed.
    QTest::addColumn<bool>("dav");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<qint64>("leave");
    QTest::newRow("WebDAV, full from the start") << true << 64 * 1024 << qint64(0);
    QTest::newRow("WebDAV, full part way") << true << 64 * 1024 << qint64(16 * 1024);
    QTest::newRow("WebDAV, a small message") << true << 2000 << qint64(0);
    QTest::newRow("own depot, full from the start") << false << 64 * 1024 << qint64(0);
    QTest::newRow("own depot, full part way") << false << 64 * 1024 << qint64(16 * 1024);
    QTest::newRow("own depot, a small message") << false << 2000 << qint64(0);
}

void TstLogPollerFullDisk::messagesWaitForRoom()
{
    QFETCH(bool, dav);
    QFETCH(int, bytes);
    QFETCH(qint64, leave);
    QByteArray package;
    QVERIFY(dav ? seedDav(package, bytes) : seedOwn(package, bytes));
    QV_FILLED_SMALL_DISK(disk, transferIn(), cDiskBytes);
    if (leave > 0) {
        QVERIFY(disk.release());
        QVERIFY(disk.fill(leave));
    }
    const QString before = storedPosition();

    QSignalSpy told(CDiskFull::instance(), &CDiskFull::doDiskFull);
    QSignalSpy freed(CDiskFull::instance(), &CDiskFull::doDiskFreed);
    auto poller = m_Driver.makePoller(m_Db->dataBaseName());
    QSignalSpy shown(poller.get(), &CLogPoller::doLogFailedInternal);
    {
        TestSupport::LogCapture log;
        QVERIFY(m_Driver.startAndWait(*poller));
        QVERIFY2(log.contains(QStringLiteral("disk full: the download of messages stops at")),
            qPrintable(log.text()));
    }
    QCOMPARE(told.count(), 1);
    QCOMPARE(told.first().at(0).toInt(), int(CDiskFull::eMessages));
    QVERIFY2(
        told.first().at(1).toString().startsWith(transferIn()), qPrintable(told.first().at(1).toString()));
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown.last().at(1).value<AProtocol::TInternalErrorType>(), AProtocol::eWritingDestination);
    QCOMPARE(poller->spacesWaitingForRoom(), QList<quint32> {m_Space});

    // Cycles that meet the full disk again: nothing recorded, the position kept, no growing wait.
    for (int cycle = 0; cycle < 3; ++cycle) {
        QCOMPARE(pollFactor(*poller), 1.0);
        QVERIFY(!poller->serverList().getEntryForSpaceID(m_Space).isError());
        QCOMPARE(recordedFiles(), QStringList());
        QCOMPARE(m_Driver.m_Announced, QStringList());
        QCOMPARE(storedPosition(), before);
        QVERIFY(CDiskFull::instance()->isFull(CDiskFull::eMessages));
        QVERIFY(m_Driver.nextCycle(*poller));
    }
    QCOMPARE(pollFactor(*poller), 1.0);
    QCOMPARE(told.count(), 1);
    QCOMPARE(freed.count(), 0);
    // No part of the message stays behind.
    QCOMPARE(TestSupport::filesBelow(transferIn()), QStringList());

    // Room again: the poll goes on by itself (no timer of the test fired, no sync requested).
    QVERIFY(disk.release());
    QTRY_COMPARE_WITH_TIMEOUT(m_Driver.m_Announced.size(), 1, 120000);
    QTRY_COMPARE_WITH_TIMEOUT(recordedFiles().size(), 1, 60000);
    const QString file = transferIn() + QStringLiteral("/%1/").arg(m_Space) + recordedFiles().first();
    QCOMPARE(TestSupport::readFile(file), package);
    QVERIFY(storedPosition() != before);
    QCOMPARE(poller->spacesWaitingForRoom(), QList<quint32>());
    QVERIFY(!CDiskFull::instance()->isFull(CDiskFull::eMessages));
    QCOMPARE(freed.count(), 1);
    QCOMPARE(told.count(), 1);
    QCOMPARE(pollFactor(*poller), 1.0);
}

QTEST_GUILESS_MAIN(TstLogPollerFullDisk)
#include "tst_logpollerfulldisk.moc"
