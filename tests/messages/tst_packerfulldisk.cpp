// The sender's packer writes an upload package into a transfer-out folder on a full disk: the run
// stops with a logged disk-full error and one notice for the person, no package file (whole or
// partial) and no upload row is left, the events stay, and a later run after room was freed sends
// them in one package.
#include "BuilderSupport.h"
#include "SmallDisk.h"
#include "TestSupport.h"

#include "IniFile/CGlobalData.h"
#include "ReaderWriter/UploadTransfer/MessageBuilder/CMessageBuilder.h"
#include "ReaderWriter/UploadTransfer/MessageBuilder/CMessageBuilderDeamon.h"
#include "fsapi/CDiskFull.h"

#include <QDir>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace BuilderTest;

namespace {

class CTestBuilder : public CMessageBuilder
{
public:
    CTestBuilder(CRecordingJobs &jobs, const QString &dataBase)
        : CMessageBuilder(25, 100, &jobs, nullptr, dataBase)
    {
        setStartDelay(0);
    }
};

// A restart of the builders' pool: what a failed run claimed is offered again.
void releaseClaims(const QString &dataBase)
{
    CMessageBuilderDeamon pool(100, 25, nullptr, 0, nullptr, dataBase);
    pool.onTermination();
}

} // namespace

class TstPackerFullDisk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void packageIntoAFullFolder_data();
    void packageIntoAFullFolder();

private:
    std::unique_ptr<CBuilderFixture> m_Fixture;
    CRecordingJobs m_Jobs;
};

void TstPackerFullDisk::initTestCase()
{
    m_Fixture = std::make_unique<CBuilderFixture>("packerfulldisk");
    QVERIFY(m_Fixture->isValid());
}

void TstPackerFullDisk::init()
{
    QVERIFY(m_Fixture->clear());
    m_Jobs.clear();
    CDiskFull::instance()->resetForTests();
}

void TstPackerFullDisk::cleanup()
{
    CDiskFull::instance()->resetForTests();
}

void TstPackerFullDisk::packageIntoAFullFolder_data()
{
    QTest::addColumn<int>("events");
    QTest::newRow("one event") << 1;
    QTest::newRow("a package of several") << 5;
}

void TstPackerFullDisk::packageIntoAFullFolder()
{
    QFETCH(int, events);
    const unsigned int space = m_Fixture->addSpace(QStringLiteral("packer%1").arg(events));
    QVERIFY(space);
    for (int i = 0; i < events; ++i)
        QVERIFY(m_Fixture->addPlainEvent(space, QStringLiteral("plain%1").arg(i)));
    const QString transferOut = QV2GlobalData()->localTransferOutFolder(true);
    QVERIFY(QDir().mkpath(transferOut + QString::number(space)));
    QV_FILLED_SMALL_DISK(disk, transferOut, 1024 * 1024);
    const QStringList filesBefore = TestSupport::filesBelow(transferOut);
    const QString eventRows
        = QStringLiteral("SELECT COUNT(*) FROM tbl_eventout WHERE SpaceID = %1").arg(space);

    QSignalSpy told(CDiskFull::instance(), &CDiskFull::doDiskFull);
    QSignalSpy freed(CDiskFull::instance(), &CDiskFull::doDiskFreed);
    // Two runs on the full disk: each stops and keeps the events.
    for (int run = 0; run < 2; ++run) {
        TestSupport::LogCapture log;
        CTestBuilder builder(m_Jobs, m_Fixture->dataBaseName());
        builder.start(space);
        QVERIFY(builder.lastRunFailed());
        QVERIFY2(log.contains(QStringLiteral("disk full")), qPrintable(log.text()));
        QVERIFY(m_Jobs.order().isEmpty());
        QCOMPARE(m_Fixture->count(eventRows), qlonglong(events));
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_transferout")), 0LL);
        QCOMPARE(TestSupport::filesBelow(transferOut), filesBefore);
        QVERIFY(CDiskFull::instance()->isFull(CDiskFull::ePacker));
        releaseClaims(m_Fixture->dataBaseName());
    }
    QCOMPARE(told.count(), 1);
    QCOMPARE(told.first().at(0).toInt(), int(CDiskFull::ePacker));
    QVERIFY2(
        told.first().at(1).toString().startsWith(transferOut), qPrintable(told.first().at(1).toString()));

    // Room again: the next run sends every event in one package.
    QVERIFY(disk.release());
    CTestBuilder builder(m_Jobs, m_Fixture->dataBaseName());
    builder.start(space);
    QVERIFY(!builder.lastRunFailed());
    QCOMPARE(m_Jobs.packages().size(), 1);
    const QList<SPackage> packages = m_Fixture->recordedPackages();
    QCOMPARE(packages.size(), 1);
    QCOMPARE(packages.first().messages.size(), events);
    QCOMPARE(m_Fixture->count(eventRows), 0LL);
    QVERIFY(!CDiskFull::instance()->isFull(CDiskFull::ePacker));
    QCOMPARE(freed.count(), 1);
    QCOMPARE(told.count(), 1);
}

QTEST_GUILESS_MAIN(TstPackerFullDisk)
#include "tst_packerfulldisk.moc"
