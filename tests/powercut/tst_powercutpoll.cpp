// A power cut while the log poller reads a space's log, on a WebDAV depot (Apache mod_dav) and on
// the own hosting protocol (its test server): after every commit that records a message and moves
// the log position past it, the message's file stands whole in the transfer-in folder, where the
// download listener reads it (its folder made on the way). Replayed from the flushes everywhere,
// and on ext4 images where the machine allows it.
#include "DBAPITestSupport.h"
#include "LogPollerSupport.h"
#include "OwnServerLogSupport.h"
#include "OwnServerSupport.h"
#include "PowerCutSupport.h"

#include "EventsAndMessages/ASerializeFactory.h"
#include "IniFile/CGlobalData.h"
#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "ReaderWriter/HostServerCom/CWebDAV2.h"
#include "ReaderWriter/HostServerCom/CWebDAVLayout.h"
#include "TestSupport.h"
#include "WebDavSupport.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBSpaceModelAPI.h"

#include <QDataStream>
#include <QDir>
#include <QtTest>

#include <memory>

namespace {

enum EDisk
{
    eFlushes,
    eImages
};
enum EDepot
{
    eWebDav,
    eOwn
};

const quint64 cPageSize = 3;
const QByteArray cSpacePassword = "00112233445566778899aabbccddeeff";
const qint64 cRestoreID = 7;

QByteArray packageID(int n)
{
    return QStringLiteral("PKG%1").arg(n, 28, 10, QLatin1Char('0')).toLatin1();
}

// A package in the layout the program writes (its section is not read here).
QByteArray package(int n, int sectionBytes)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    ASerializeFactory::prepareStream(stream);
    QByteArray section(sectionBytes, Qt::Uninitialized);
    for (int i = 0; i < sectionBytes; ++i)
        section[i] = char((i * 31 + n * 7) & 0xFF);
    stream << QStringLiteral("DEVICE00000000000000000000000P1") << qint32(1) << QStringLiteral("VERSION_1")
           << section << qint32(0);
    return bytes;
}

} // namespace

class TstPowerCutPoll : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void messagesOnDiskBeforeTheirRecord_data();
    void messagesOnDiskBeforeTheirRecord();

private:
    QString spaceFolder() const
    {
        return m_Apache->folder(QStringLiteral("open")) + QStringLiteral("/cutspace");
    }
    QString transferIn() const { return QV2GlobalData()->localTransferInFolder(true); }

    std::unique_ptr<TestSupport::TempDir> m_Dir;
    std::unique_ptr<CApacheDav> m_Apache;
    std::unique_ptr<CFaultProxy> m_Proxy;
    std::unique_ptr<DBAPITest::CFixture> m_Db;
    std::unique_ptr<PowerCut::CLoopDisk> m_Images;
    std::unique_ptr<COwnServer> m_Own;
    CLogPollerDriver m_Driver;
    quint32 m_Space = 0;
};

void TstPowerCutPoll::initTestCase()
{
    QString error;
    QVERIFY2(WebDavTest::startBed(m_Dir, m_Apache, m_Proxy, error), qPrintable(error));
    m_Db = std::make_unique<DBAPITest::CFixture>("powercutpoll");
    QVERIFY(m_Db->isValid());
    m_Driver.m_LogPageSize = cPageSize;
    m_Driver.m_RestoreID = cRestoreID;
    // The poller also polls the registration server: a closed port here, never a host outside.
    QV2GlobalData()->setRegServerUrl(QStringLiteral("127.0.0.1:1"));
    // The compatibility test that runs before polling waits for a transfer slot.
    CSlotManager::instance()->setSlotCount(3);
    QVERIFY(QDir().mkpath(transferIn()));
    m_Images = std::make_unique<PowerCut::CLoopDisk>(QStringList {transferIn()});
    if (!m_Images->isValid())
        qInfo("the rows on ext4 images are skipped: %s", qPrintable(m_Images->skipReason()));
}

void TstPowerCutPoll::init()
{
    CWebDAV2::resetSlotBudgets();
    m_Proxy->clearRequests();
    CSlotManager::instance()->clear();
    m_Apache->clean();
    QVERIFY(QDir().mkpath(spaceFolder()));
    QVERIFY(m_Apache->handOver(spaceFolder()));
    QVERIFY(m_Db->clear());
    static int spaces = 0;
    ++spaces;
    m_Space = m_Db->addSpace(QStringLiteral("Cut%1").arg(spaces), "SPACE-CUT-" + QByteArray::number(spaces));
    QVERIFY(m_Space != 0);
    QUrl url = m_Proxy->url(QStringLiteral("open"));
    url.setScheme(QStringLiteral("dav"));
    url.setPath(url.path() + QStringLiteral("cutspace/"));
    m_Driver.m_Urls = {{m_Space, url.toString()}};
    m_Driver.m_Announced.clear();
}

void TstPowerCutPoll::cleanup()
{
    QDir(transferIn() + QString::number(m_Space)).removeRecursively();
    m_Own.reset();
}

void TstPowerCutPoll::cleanupTestCase()
{
    m_Images.reset();
    m_Db.reset();
}

void TstPowerCutPoll::messagesOnDiskBeforeTheirRecord_data()
{
    QTest::addColumn<int>("disk");
    QTest::addColumn<int>("depot");
    QTest::addColumn<QList<int>>("sections");
    for (const int disk : {int(eFlushes), int(eImages)}) {
        const char *on = disk == eFlushes ? "flushes" : "ext4";
        const auto row = [&](const char *name) -> QTestData & { return QTest::addRow("%s: %s", on, name); };
        row("WebDAV, messages over two pages") << disk << int(eWebDav) << QList<int> {300, 5000, 70000, 1200};
        row("own protocol, messages of a page") << disk << int(eOwn) << QList<int> {300, 5000, 20000};
    }
}

// No message is recorded (and the log position moved past it) before its file is on disk: the file
// is forced before it takes its name, its folder (made on the way with its parent forced) with the
// name before the commit.
void TstPowerCutPoll::messagesOnDiskBeforeTheirRecord()
{
    QFETCH(int, disk);
    QFETCH(int, depot);
    QFETCH(QList<int>, sections);
    if (disk == eImages && !m_Images->isValid())
        QSKIP(qPrintable(m_Images->skipReason()));
    if (depot == eWebDav) {
        for (int i = 0; i < sections.size(); ++i) {
            const QString path = spaceFolder() + QLatin1Char('/')
                + CWebDAVLayout::logMessagePath(quint64(i), quint32(cPageSize)).toString();
            QVERIFY(
                TestSupport::writeFile(path, "1.0,XX," + packageID(i) + ';' + package(i, sections.at(i))));
        }
        QVERIFY(m_Apache->handOver(spaceFolder()));
    } else {
        m_Own = std::make_unique<COwnServer>();
        QVERIFY(m_Own->start());
        const QString name = QStringLiteral("own%1").arg(m_Space);
        m_Own->addSpace(name, cSpacePassword, cRestoreID);
        m_Driver.m_Urls = {{m_Space, m_Own->url(QStringLiteral("qv2"), name)}};
        COwnServerLog log(*m_Own, name);
        for (int i = 0; i < sections.size(); ++i)
            QVERIFY(
                log.append(OwnServerLog::entryId(OwnServerLog::globalId(i + 1)), package(i, sections.at(i))));
    }
    // The space's message folder is made by the poll.
    QVERIFY(!QFileInfo::exists(transferIn() + QString::number(m_Space)));

    std::unique_ptr<PowerCut::CFlushedDisk> flushes;
    PowerCut::IDisk *cutDisk = m_Images.get();
    if (disk == eFlushes) {
        flushes = std::make_unique<PowerCut::CFlushedDisk>(QStringList {transferIn()});
        QVERIFY2(flushes->isValid(), qPrintable(flushes->error()));
        cutDisk = flushes.get();
    } else {
        QVERIFY(m_Images->settle());
    }
    PowerCut::CPowerCut cut(*cutDisk, m_Db->dataBaseName(), {m_Space});
    auto poller = m_Driver.makePoller(m_Db->dataBaseName());
    cut.watch(poller->dataBase()->dbConnection());
    const auto state = [this]() {
        return m_Db->rows(QStringLiteral("SELECT LogPosition FROM tbl_space WHERE ID = %1").arg(m_Space));
    };
    QVERIFY(m_Driver.startAndWait(*poller));
    QVERIFY(m_Driver.cyclesUntilQuiet(*poller, state));
    cut.unwatch(poller->dataBase()->dbConnection());

    // Every message was recorded; the cuts saw each waiting to be read.
    QCOMPARE(
        m_Db->count(QStringLiteral("SELECT COUNT(*) FROM tbl_transferin WHERE SpaceID = %1 AND Status = 42")
                        .arg(m_Space)),
        qlonglong(sections.size()));
    QVERIFY2(cut.cuts() >= sections.size(), qPrintable(cut.report()));
    QVERIFY2(cut.claimsChecked() >= sections.size(), qPrintable(cut.report()));
    QVERIFY2(cut.faults().isEmpty(), qPrintable(cut.report()));
}

QTEST_GUILESS_MAIN(TstPowerCutPoll)
#include "tst_powercutpoll.moc"
