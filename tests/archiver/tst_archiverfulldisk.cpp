// The sender's archiver packs a new file into its archive on a full disk: it stops with a logged
// disk-full error and one notice for the person, records nothing (no file row, no version, no
// event), leaves no half-written blob, keeps the job waiting, and archives the file by itself on
// a later pass once room was freed.
#include "CreateSupport.h"

#include "SmallDisk.h"
#include "TestSupport.h"
#include "archiveManager/CArchiveManager.h"
#include "fsapi/CDiskFull.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace ArchiverTest;
using namespace CreateTest;

namespace {

const QDateTime cTime = QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7), Qt::UTC);
const qint64 cDiskBytes = 2 * 1024 * 1024;
const quint32 cSeed = 88172645u;

} // namespace

class TstArchiverFullDisk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void archiveIntoAFullArchive_data();
    void archiveIntoAFullArchive();
    void smallFilesThatFitDoNotEndTheFullDisk_data();
    void smallFilesThatFitDoNotEndTheFullDisk();

private:
    std::unique_ptr<CArchiverFixture> m_Fixture;
    std::unique_ptr<CRoad> m_Road;
    quint32 m_Space = 0;
    int m_SpaceCount = 0;
};

void TstArchiverFullDisk::initTestCase()
{
    m_Fixture = std::make_unique<CArchiverFixture>("archiverfulldisk");
    QVERIFY(m_Fixture->isValid());
}

void TstArchiverFullDisk::init()
{
    m_Road = freshSpaceWithRoad(*m_Fixture, QStringLiteral("full"), ++m_SpaceCount, m_Space);
    QVERIFY(m_Space);
    QVERIFY(m_Road->isValid());
    CDiskFull::instance()->resetForTests();
}

void TstArchiverFullDisk::cleanup()
{
    m_Road.reset();
    CDiskFull::instance()->resetForTests();
}

void TstArchiverFullDisk::cleanupTestCase()
{
    m_Fixture.reset();
}

void TstArchiverFullDisk::archiveIntoAFullArchive_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("a file of some blocks") << 256 * 1024;
    QTest::newRow("a file larger than the disk") << 3 * 1024 * 1024;
}

void TstArchiverFullDisk::archiveIntoAFullArchive()
{
    QFETCH(int, size);
    const QString name = QStringLiteral("big.bin");
    const QByteArray content = TestSupport::incompressible(size, cSeed);
    QVERIFY(m_Fixture->writeFile(m_Space, QStringLiteral("/"), name, content, cTime));
    // The archive, its pre-archive and temporary folders on a disk of their own, filled.
    const QString group = CArchiveManager::getLocalArchiveGroupPath(true);
    QVERIFY(!group.isEmpty());
    CArchiveManager::getLocalPreArchive(m_Space, true, true);
    QV_FILLED_SMALL_DISK(disk, group, cDiskBytes);
    const QStringList archiveBefore = TestSupport::filesBelow(group);
    const qlonglong versionsBefore = m_Fixture->db().count(
        QStringLiteral("SELECT COUNT(*) FROM tbl_version WHERE SpaceID = %1").arg(m_Space));

    QSignalSpy told(CDiskFull::instance(), &CDiskFull::doDiskFull);
    QSignalSpy freed(CDiskFull::instance(), &CDiskFull::doDiskFreed);
    m_Road->submit(createFileJob(m_Space, QStringLiteral("/"), name));
    QVERIFY(m_Road->runNormal());
    // Two passes on the full disk: each stops, records nothing and keeps the job.
    for (int pass = 0; pass < 2; ++pass) {
        TestSupport::LogCapture log;
        QVERIFY(m_Road->runDelayed());
        QVERIFY2(log.contains(QStringLiteral("disk full")), qPrintable(log.text()));
        QCOMPARE(liveEntryID(*m_Fixture, m_Space, QStringLiteral("/"), name), 0u);
        QCOMPARE(m_Fixture->db().count(
                     QStringLiteral("SELECT COUNT(*) FROM tbl_version WHERE SpaceID = %1").arg(m_Space)),
            versionsBefore);
        QVERIFY(m_Road->recorder().events().isEmpty());
        QCOMPARE(TestSupport::filesBelow(group), archiveBefore);
        QCOMPARE(m_Road->delayedJobs(m_Space), 1);
        QVERIFY(CDiskFull::instance()->isFull(CDiskFull::eArchiver));
    }
    QCOMPARE(told.count(), 1);
    QCOMPARE(told.first().at(0).toInt(), int(CDiskFull::eArchiver));
    QVERIFY2(told.first().at(1).toString().startsWith(group), qPrintable(told.first().at(1).toString()));

    QVERIFY(disk.release());
    if (size >= cDiskBytes) {
        // It never fits: it keeps waiting, without a second notice.
        QVERIFY(m_Road->runDelayed());
        QCOMPARE(liveEntryID(*m_Fixture, m_Space, QStringLiteral("/"), name), 0u);
        QCOMPARE(m_Road->delayedJobs(m_Space), 1);
        QCOMPARE(TestSupport::filesBelow(group), archiveBefore);
        QCOMPARE(told.count(), 1);
        return;
    }
    // Room again: the next pass archives the file.
    QVERIFY(m_Road->runDelayed());
    const unsigned int id = liveEntryID(*m_Fixture, m_Space, QStringLiteral("/"), name);
    QVERIFY(id);
    QCOMPARE(versionCount(*m_Fixture, m_Space, id), 1);
    QCOMPARE(m_Road->delayedJobs(m_Space), 0);
    QCOMPARE(TestSupport::filesBelow(group).size(), archiveBefore.size() + 1);
    QVERIFY(!CDiskFull::instance()->isFull(CDiskFull::eArchiver));
    QCOMPARE(freed.count(), 1);
    QCOMPARE(told.count(), 1);
}

void TstArchiverFullDisk::smallFilesThatFitDoNotEndTheFullDisk_data()
{
    // Small files archived one after another while a large one finds no room, each pass trying
    // the large one again.
    QTest::addColumn<int>("smallFiles");
    QTest::newRow("one small file") << 1;
    QTest::newRow("five small files") << 5;
}

// The person is told once per full spell: small files that fit between the large file's tries
// neither say that there is room again nor that the disk is full again; the room is told once
// the large file is archived too.
void TstArchiverFullDisk::smallFilesThatFitDoNotEndTheFullDisk()
{
    QFETCH(int, smallFiles);
    const QString large = QStringLiteral("large.bin");
    QVERIFY(m_Fixture->writeFile(
        m_Space, QStringLiteral("/"), large, TestSupport::incompressible(1536 * 1024, cSeed), cTime));
    const QString group = CArchiveManager::getLocalArchiveGroupPath(true);
    QVERIFY(!group.isEmpty());
    CArchiveManager::getLocalPreArchive(m_Space, true, true);
    TestSupport::SmallDisk disk(group, cDiskBytes);
    if (!disk.isValid())
        QSKIP(qPrintable(disk.skipReason()));
    // Room for small files, not for the large one.
    QVERIFY(disk.fill(256 * 1024));

    QSignalSpy told(CDiskFull::instance(), &CDiskFull::doDiskFull);
    QSignalSpy freed(CDiskFull::instance(), &CDiskFull::doDiskFreed);
    m_Road->submit(createFileJob(m_Space, QStringLiteral("/"), large));
    QVERIFY(m_Road->runNormal());
    QVERIFY(m_Road->runDelayed());
    QCOMPARE(liveEntryID(*m_Fixture, m_Space, QStringLiteral("/"), large), 0u);
    QCOMPARE(told.count(), 1);
    for (int i = 0; i < smallFiles; ++i) {
        const QString small = QStringLiteral("small%1.txt").arg(i);
        QVERIFY(m_Fixture->writeFile(m_Space, QStringLiteral("/"), small,
            TestSupport::incompressible(8 * 1024, cSeed + quint32(i)), cTime));
        m_Road->submit(createFileJob(m_Space, QStringLiteral("/"), small));
        QVERIFY(m_Road->runNormal());
        // The pass archives the small file and tries the large one again.
        QVERIFY(m_Road->runDelayed());
        QVERIFY(liveEntryID(*m_Fixture, m_Space, QStringLiteral("/"), small));
        QCOMPARE(liveEntryID(*m_Fixture, m_Space, QStringLiteral("/"), large), 0u);
        QCOMPARE(m_Road->delayedJobs(m_Space), 1);
        QCOMPARE(told.count(), 1);
        QCOMPARE(freed.count(), 0);
    }

    QVERIFY(disk.release());
    QVERIFY(m_Road->runDelayed());
    QVERIFY(liveEntryID(*m_Fixture, m_Space, QStringLiteral("/"), large));
    QCOMPARE(m_Road->delayedJobs(m_Space), 0);
    QCOMPARE(told.count(), 1);
    QCOMPARE(freed.count(), 1);
}

QTEST_GUILESS_MAIN(TstArchiverFullDisk)
#include "tst_archiverfulldisk.moc"
