// The log poller on a WebDAV depot (Apache mod_dav): one message file per log
// slot, pages of a few slots, a message left twice by a retried append, and
// a log that grows later. Every message is recorded once and the stored
// position ends behind the last slot.
#include "DBAPITestSupport.h"
#include "LogPollerSupport.h"
#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "ReaderWriter/HostServerCom/CWebDAVLayout.h"
#include "IniFile/CGlobalData.h"
#include "TestSupport.h"
#include "WebDavSupport.h"

#include <QDir>
#include <QtTest>

#include <memory>

namespace {

const quint64 cDavPageSize = 3;

// A package id of the form the program makes.
QByteArray packageId(int n)
{
    return QStringLiteral("PKG%1").arg(n, 28, 10, QLatin1Char('0')).toLatin1();
}

} // namespace

class TstLogPollerDav : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void everyMessageOnceAcrossPages();

private:
    QString spaceFolder() const { return m_Apache->folder(QStringLiteral("open")) + QStringLiteral("/davspace"); }
    void seedMessage(quint64 position, const QByteArray &id, const QByteArray &package);
    QStringList transferInFiles() const;
    QString storedPosition() const;

    std::unique_ptr<TestSupport::TempDir> m_Dir;
    std::unique_ptr<CApacheDav> m_Apache;
    std::unique_ptr<CFaultProxy> m_Proxy;
    std::unique_ptr<DBAPITest::CFixture> m_Db;
    CLogPollerDriver m_Driver;
    quint32 m_Space = 0;
};

void TstLogPollerDav::initTestCase()
{
    QString error;
    QVERIFY2(WebDavTest::startBed(m_Dir, m_Apache, m_Proxy, error), qPrintable(error));
    m_Db = std::make_unique<DBAPITest::CFixture>("logpollerdav");
    QVERIFY(m_Db->isValid());
    m_Driver.m_LogPageSize = cDavPageSize;
    // The compatibility test that runs before polling waits for a transfer slot.
    CSlotManager::instance()->setSlotCount(3);
}

void TstLogPollerDav::init()
{
    CSlotManager::instance()->clear();
    m_Apache->clean();
    QVERIFY(QDir().mkpath(spaceFolder()));
    QVERIFY(m_Apache->handOver(spaceFolder()));
    QVERIFY(m_Db->clear());
    m_Space = m_Db->addSpace(QStringLiteral("Dav"), "SPACE-DAV");
    QVERIFY(m_Space != 0);
    QUrl url = m_Proxy->url(QStringLiteral("open"));
    url.setScheme(QStringLiteral("dav"));
    url.setPath(url.path() + QStringLiteral("davspace/"));
    m_Driver.m_Urls = {{m_Space, url.toString()}};
    m_Driver.m_Announced.clear();
}

void TstLogPollerDav::cleanup()
{
    QDir(QV2GlobalData()->getUserAppPath() + QStringLiteral("transferIn/%1").arg(m_Space)).removeRecursively();
}

void TstLogPollerDav::seedMessage(quint64 position, const QByteArray &id, const QByteArray &package)
{
    const QString path = spaceFolder() + QLatin1Char('/')
        + CWebDAVLayout::logMessagePath(position, quint32(cDavPageSize)).toString();
    QVERIFY(TestSupport::writeFile(path, "1.0,XX," + id + ';' + package));
    QVERIFY(m_Apache->handOver(spaceFolder()));
}

QStringList TstLogPollerDav::transferInFiles() const
{
    return m_Db->rows(QStringLiteral("SELECT File FROM tbl_transferin WHERE SpaceID = %1 ORDER BY ID").arg(m_Space));
}

QString TstLogPollerDav::storedPosition() const
{
    return m_Db->rows(QStringLiteral("SELECT LogPosition FROM tbl_space WHERE ID = %1").arg(m_Space)).value(0);
}

void TstLogPollerDav::everyMessageOnceAcrossPages()
{
    // Slots 0 to 6 over three pages; slot 4 holds the message of slot 3 again.
    const QList<QByteArray> ids {packageId(1), packageId(2), packageId(3), packageId(4), packageId(4), packageId(5),
        packageId(6)};
    for (int i = 0; i < ids.size(); ++i)
        seedMessage(quint64(i), ids[i], "package " + QByteArray::number(i));

    auto poller = m_Driver.makePoller(m_Db->dataBaseName());
    const auto state = [this]() { return QStringList {storedPosition()}; };
    QVERIFY(m_Driver.startAndWait(*poller));
    QVERIFY(m_Driver.cyclesUntilQuiet(*poller, state));
    QCOMPARE(storedPosition(), QStringLiteral("7"));
    // Files are named by their slot; the repeated message is not recorded again.
    QCOMPARE(transferInFiles(), (QStringList {"0M", "1M", "2M", "3M", "5M", "6M"}));
    QCOMPARE(m_Driver.m_Announced.size(), 6);
    QCOMPARE(m_Db->count(QStringLiteral("SELECT COUNT(*) FROM tbl_logposition WHERE SpaceID = %1").arg(m_Space)), 6);

    // The log grows later: only the new slots are read.
    seedMessage(7, packageId(7), "package 7");
    seedMessage(8, packageId(8), "package 8");
    QVERIFY(m_Driver.cyclesUntilQuiet(*poller, state));
    QCOMPARE(storedPosition(), QStringLiteral("9"));
    QCOMPARE(transferInFiles().mid(6), (QStringList {"7M", "8M"}));
    QCOMPARE(m_Driver.m_Announced.size(), 8);
}

QTEST_GUILESS_MAIN(TstLogPollerDav)
#include "tst_logpollerdav.moc"
