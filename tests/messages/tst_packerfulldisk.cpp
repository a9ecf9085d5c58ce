// The sender's packer writes an upload package into a transfer-out folder on a full disk: the run
// stops with a logged disk-full error and one notice for the person, no package file (whole or
// partial) and no upload row is left, the events stay, and a later run after room was freed sends
// them in one package. The builders' pool makes that later run once there is room: seen by its
// look at the free space, or told by another road that wrote again; not after a fixed pause.
#include "BuilderSupport.h"
#include "SmallDisk.h"
#include "TestSupport.h"

#include "IniFile/CGlobalData.h"
#include "ReaderWriter/UploadTransfer/MessageBuilder/CMessageBuilder.h"
#include "ReaderWriter/UploadTransfer/MessageBuilder/CMessageBuilderDeamon.h"
#include "fsapi/CDiskFull.h"
#include "fsapi/CRoomWatch.h"

#include <QDir>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace BuilderTest;

namespace {

// Longer than any test waits: what is armed with it takes no part.
const int cHourMs = 3600 * 1000;
const int cWaitMs = 60000;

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
    void poolGoesOnOnceThereIsRoom_data();
    void poolGoesOnOnceThereIsRoom();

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

void TstPackerFullDisk::poolGoesOnOnceThereIsRoom_data()
{
    // What ends the wait: a look at the free space, or another road that wrote again after the
    // full disk (the looks are then an hour apart and take no part).
    QTest::addColumn<bool>("toldByAnotherRoad");
    QTest::newRow("room seen by a look") << false;
    QTest::newRow("room told by another road") << true;
}

void TstPackerFullDisk::poolGoesOnOnceThereIsRoom()
{
    QFETCH(bool, toldByAnotherRoad);
    const int events = 3;
    const unsigned int space = m_Fixture->addSpace(QStringLiteral("room%1").arg(int(toldByAnotherRoad)));
    QVERIFY(space);
    for (int i = 0; i < events; ++i)
        QVERIFY(m_Fixture->addPlainEvent(space, QStringLiteral("room%1").arg(i)));
    const QString transferOut = QV2GlobalData()->localTransferOutFolder(true);
    QVERIFY(QDir().mkpath(transferOut + QString::number(space)));
    QV_FILLED_SMALL_DISK(disk, transferOut, 1024 * 1024);
    // The archive of received blobs shares the full disk.
    if (toldByAnotherRoad)
        CDiskFull::instance()->report(CDiskFull::eArchive, transferOut);
    const QString claimed
        = QStringLiteral("SELECT COUNT(*) FROM tbl_eventout WHERE SpaceID = %1 AND EventStatus = 2")
              .arg(space);
    const QString eventRows
        = QStringLiteral("SELECT COUNT(*) FROM tbl_eventout WHERE SpaceID = %1").arg(space);

    TestSupport::LogCapture log;
    CMessageBuilderDeamon pool(100, 25, &m_Jobs, 1, nullptr, m_Fixture->dataBaseName());
    pool.setStartDelay(0);
    // The fixed pause out of play: only room ends the wait.
    pool.setRetryInterval(cHourMs);
    if (toldByAnotherRoad)
        pool.roomWatch().setLookSteps(cHourMs, cHourMs);
    QSignalSpy looked(&pool.roomWatch(), &CRoomWatch::doLooked);
    QSignalSpy room(&pool.roomWatch(), &CRoomWatch::doRoom);
    pool.startCreatingMessages();
    // The run failed and the pool has seen its end.
    CThreadReference *builder = pool.builders().first();
    QTRY_VERIFY_WITH_TIMEOUT(builder->builder().lastRunFailed() && builder->getSpaceID() == 0, cWaitMs);
    QVERIFY(CDiskFull::instance()->isFull(CDiskFull::ePacker));
    QVERIFY2(log.contains(QStringLiteral("disk full: the packer stops")), qPrintable(log.text()));
    if (!toldByAnotherRoad) {
        // The looks while the disk is full find no room, and make no run.
        QTRY_VERIFY_WITH_TIMEOUT(looked.count() >= 3, cWaitMs);
        for (const QList<QVariant> &look : qAsConst(looked))
            QCOMPARE(look.at(0).toBool(), false);
    }
    // The failed run's claims stand: no run came after it.
    QCOMPARE(m_Fixture->count(claimed), qlonglong(events));
    QVERIFY(m_Jobs.packages().isEmpty());
    QCOMPARE(room.count(), 0);

    // Room again: the next run comes by itself and sends every event in one package.
    QVERIFY(disk.release());
    if (toldByAnotherRoad)
        CDiskFull::instance()->wrote(CDiskFull::eArchive);
    QTRY_COMPARE_WITH_TIMEOUT(m_Jobs.packages().size(), 1, cWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_Fixture->count(eventRows), 0LL, cWaitMs);
    QCOMPARE(room.count(), 1);
    if (toldByAnotherRoad)
        QCOMPARE(looked.count(), 0);
    else
        QCOMPARE(looked.last().at(0).toBool(), true);
    const QList<SPackage> packages = m_Fixture->recordedPackages();
    QCOMPARE(packages.size(), 1);
    QCOMPARE(packages.first().messages.size(), events);
    QTRY_VERIFY_WITH_TIMEOUT(!builder->isRunning(), cWaitMs);
    QVERIFY(!CDiskFull::instance()->isFull(CDiskFull::ePacker));
    QVERIFY(!pool.roomWatch().isWatching());
    pool.onTermination();
}

QTEST_GUILESS_MAIN(TstPackerFullDisk)
#include "tst_packerfulldisk.moc"
