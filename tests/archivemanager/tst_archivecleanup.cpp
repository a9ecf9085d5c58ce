// The archive check and clean-up over a seeded archive: leftovers of every kind a crash or an
// earlier run leaves (temporary blobs, converter files, "_cache_deleted" blobs, whole blobs that
// nothing names, stale downloads, the blob stores of deleted spaces), each beside a file that
// must stay: fresh files inside the grace period, blobs that a version row or a waiting incoming
// event may still need, and the blob store of a space that is still known.
#include "ArchiveManagerSupport.h"
#include "ArchiverSupport.h"
#include "IniFile/CIniFileSettings.h"
#include "archiveManager/CArchiveCacheWorker.h"
#include "archiveManager/CArchiveManager.h"
#include "dbapi/CDBAPI.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

const QByteArray cSpaceA("0A1B2C3D4E5F60718293A4B5C6D7E8F");
const QByteArray cSpaceB("1A1B2C3D4E5F60718293A4B5C6D7E8F");
// A space whose row is gone: its blob store is a fragment.
const QString cDeletedSpace = QStringLiteral("9F9F9F9F9F9F9F9F9F9F9F9F9F9F9F9");

bool writeFile(const QString &path, const QByteArray &data, qint64 ageSeconds)
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return false;
    file.close();
    return ArchiverTest::setModified(path, QDateTime::currentDateTimeUtc().addSecs(-ageSeconds));
}

} // namespace

class TstArchiveCleanup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void leftoversAreRemovedAndTheRestKept();
    void checkRecordsSizeAndTime();
    void cacheCleanUpRemovesOldestAndFragmentsOnly();
    void tempFolderIsEmptiedAtStartUp();

private:
    std::unique_ptr<ArchiverTest::CArchiverFixture> m_Fixture;
    quint32 m_A = 0;
    quint32 m_B = 0;
};

void TstArchiveCleanup::initTestCase()
{
    m_Fixture = std::make_unique<ArchiverTest::CArchiverFixture>("archivecleanup");
    QVERIFY(m_Fixture->isValid());
    ArchiverTest::SSpace a;
    a.name = QStringLiteral("alpha");
    a.globalId = cSpaceA;
    m_A = m_Fixture->addSpace(a);
    QVERIFY(m_A);
    ArchiverTest::SSpace b;
    b.name = QStringLiteral("beta");
    b.globalId = cSpaceB;
    m_B = m_Fixture->addSpace(b);
    QVERIFY(m_B);
}

void TstArchiveCleanup::cleanupTestCase()
{
    m_Fixture.reset();
}

void TstArchiveCleanup::leftoversAreRemovedAndTheRestKept()
{
    const qint64 old = CArchiveManager::C_LEFTOVER_GRACE_SECONDS + 600;
    const qint64 fresh = 5;
    const qint64 long_ = CArchiveManager::C_UNNAMED_BLOB_GRACE_SECONDS + 3600;
    const QString preA = CArchiveManager::getLocalPreArchive(m_A, true, true);
    const QString storeA = CArchiveManager::getSpaceArchiveFolder(QString::fromLatin1(cSpaceA), true, true);
    const QString storeB = CArchiveManager::getSpaceArchiveFolder(QString::fromLatin1(cSpaceB), true, true);
    const QString temp = CArchiveManager::getLocalTempArchiveFolder(true, true);
    const QString named = QStringLiteral("AB00000000000000000000000000001");
    QVERIFY(m_Fixture->db().exec(
        QStringLiteral("INSERT INTO tbl_version (SpaceID, FileID, GlobalID, Flags, "
                       "VersionNo, Size, ArchiveSize, ArchiveTime) VALUES (%1, 1, '%2', 4, 1, 4, 4, NOW())")
            .arg(m_A)
            .arg(named)));
    // Space B waits for an incoming event: a blob it may name stays.
    unsigned int eventID = 0;
    QVERIFY(
        m_Fixture->db().api().insertEventIn(m_B, QByteArray("event"), eventID, 0, QByteArray("device"), 1));

    struct SFile
    {
        QString path;
        qint64 age;
        bool kept;
    };
    const QString tmpName = CArchiveManager::newTemporaryBlobName();
    const QList<SFile> files = {
        {preA + CArchiveManager::newTemporaryBlobName(), old, false},
        {preA + tmpName, fresh, true},
        {preA + CArchiveManager::newTemporaryBlobName() + ".qvtmp.0a1b2c3d4e5f", old, false},
        {preA + CArchiveManager::newTemporaryBlobName() + ".qvtmp.0a1b2c3d4e5f", fresh, true},
        // A pre-archived version and a file of another name are not leftovers.
        {preA + "12", long_, true},
        {preA + "notes.txt", long_, true},
        {storeA + "CD/CD00000000000000000000000000001.qvtmp.abcdef", old, false},
        {storeA + "CD/CD00000000000000000000000000002.qvtmp.abcdef", fresh, true},
        {storeA + "CD/CD00000000000000000000000000003_cache_deleted", fresh, false},
        // Whole blobs that no row names: only after the long grace period.
        {storeA + "EF/EF00000000000000000000000000001", long_, false},
        {storeA + "EF/EF00000000000000000000000000002", old, true},
        // Named by a version row: kept however old.
        {storeA + "AB/" + named, long_, true},
        // In the wrong prefix folder: not a blob of the layout, left alone.
        {storeA + "EF/AA00000000000000000000000000001", long_, true},
        // Space B has an incoming event waiting.
        {storeB + "EF/EF00000000000000000000000000001", long_, true},
    };
    for (const SFile &file : files)
        QVERIFY2(writeFile(file.path, "blob", file.age), qPrintable(file.path));

    CArchiveCacheWorker worker(CArchiveManager::instance());
    worker.setDataBaseName(m_Fixture->dataBaseName());
    // The start-up clean-up of the manager ran when it was made; seed temp/ afterwards.
    QVERIFY(writeFile(temp + "stale", "part", old));
    QVERIFY(writeFile(temp + "running", "part", fresh));
    QVERIFY(writeFile(CArchiveManager::getLocalArchiveFolder(true, false) + "download/x", "part", fresh));
    QSignalSpy busy(CArchiveManager::instance(), &CArchiveManager::busy);
    QSignalSpy ready(CArchiveManager::instance(), &CArchiveManager::ready);
    bool checked = false;
    bool cleaned = false;
    QVERIFY(ArchiveManagerTest::runInWorkerThread([&] {
        checked = worker.checkArchive();
        cleaned = worker.cleanUpTempDownloadFolder();
        worker.finalize();
    }));
    QVERIFY(checked);
    QVERIFY(cleaned);
    for (const SFile &file : files)
        QVERIFY2(QFileInfo::exists(file.path) == file.kept, qPrintable(file.path));
    QVERIFY(!QFileInfo::exists(temp + "stale"));
    QVERIFY(QFileInfo::exists(temp + "running"));
    QVERIFY(!QFileInfo::exists(CArchiveManager::getLocalArchiveFolder(true, false) + "download"));
    // Each space was worked on under its lock, reported busy and then ready.
    QVERIFY(busy.size() >= 2);
    QCOMPARE(busy.size(), ready.size());
}

void TstArchiveCleanup::checkRecordsSizeAndTime()
{
    const QString version = QStringLiteral("BC00000000000000000000000000001");
    const QString missing = QStringLiteral("BC00000000000000000000000000002");
    QVERIFY(m_Fixture->db().exec(
        QStringLiteral("INSERT INTO tbl_version (SpaceID, FileID, GlobalID, Flags, "
                       "VersionNo, Size) VALUES (%1, 1, '%2', 8, 1, 4), (%1, 1, '%3', 8, 2, 4)")
            .arg(m_A)
            .arg(version, missing)));
    const QString blob = CArchiveManager::getPathToBlobInArchive(QString::fromLatin1(cSpaceA), version, true);
    QVERIFY(writeFile(blob, "12345", 60));
    CArchiveCacheWorker worker(CArchiveManager::instance());
    worker.setDataBaseName(m_Fixture->dataBaseName());
    QSignalSpy progress(&worker, &CArchiveCacheWorker::checkArchiveProgress);
    bool checked = false;
    QVERIFY(ArchiveManagerTest::runInWorkerThread([&] {
        checked = worker.checkArchive();
        worker.finalize();
    }));
    QVERIFY(checked);
    QCOMPARE(m_Fixture->db().rows(
                 QStringLiteral("SELECT GlobalID, ArchiveSize, ArchiveTime IS NOT NULL FROM tbl_version "
                                "WHERE GlobalID LIKE 'BC%' ORDER BY GlobalID")),
        QStringList({version + "|5|1", missing + "|-1|0"}));
    QCOMPARE(progress.size(), 2);
    QVERIFY(QFileInfo::exists(blob));
}

void TstArchiveCleanup::cacheCleanUpRemovesOldestAndFragmentsOnly()
{
    // Two archived blobs of different archive times; the limit fits only the newer one.
    const QString older = QStringLiteral("DA00000000000000000000000000001");
    const QString newer = QStringLiteral("DA00000000000000000000000000002");
    QVERIFY(m_Fixture->db().exec(QStringLiteral("DELETE FROM tbl_version")));
    QVERIFY(m_Fixture->db().exec(QStringLiteral(
        "INSERT INTO tbl_version (SpaceID, FileID, GlobalID, Flags, VersionNo, Size, ArchiveSize, "
        "ArchiveTime) VALUES (%1, 1, '%2', 8, 1, 100, 100, '2026-01-01 10:00:00'), "
        "(%1, 1, '%3', 8, 2, 100, 100, '2026-01-02 10:00:00')")
                                     .arg(m_A)
                                     .arg(older, newer)));
    const QString olderBlob
        = CArchiveManager::getPathToBlobInArchive(QString::fromLatin1(cSpaceA), older, true);
    const QString newerBlob
        = CArchiveManager::getPathToBlobInArchive(QString::fromLatin1(cSpaceA), newer, true);
    QVERIFY(writeFile(olderBlob, QByteArray(100, 'o'), 60));
    QVERIFY(writeFile(newerBlob, QByteArray(100, 'n'), 60));
    const QString archive = CArchiveManager::getLocalArchiveFolder(true, true);
    // The store of a deleted space goes; that of a known space (active or not), a folder of
    // another name and the temporary folder stay.
    QVERIFY(writeFile(archive + cDeletedSpace + "/AB/AB1", "x", 60));
    QVERIFY(writeFile(archive + QString::fromLatin1(cSpaceB).toLower() + "/AB/AB1", "x", 60));
    QVERIFY(writeFile(archive + cDeletedSpace + "0/AB/AB1", "x", 60));
    QVERIFY(writeFile(CArchiveManager::getLocalTempArchiveFolder(true, true) + "fresh", "x", 0));

    CArchiveManager::instance()->setArchiveCache(true, 150);
    CArchiveCacheWorker worker(CArchiveManager::instance());
    worker.setDataBaseName(m_Fixture->dataBaseName());
    worker.setJob(CArchiveCacheWorker::eCleanUpArchiveCache, QString(), QString());
    QSignalSpy finished(&worker, &CArchiveCacheWorker::cleanUpArchiveCacheFinished);
    QSignalSpy processed(&worker, &CArchiveCacheWorker::archiveProcessingFinished);
    bool result = false;
    QVERIFY(ArchiveManagerTest::runInWorkerThread([&] { result = worker.startProcessing(); }));
    QVERIFY(result);
    QCOMPARE(processed.size(), 1);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toLongLong(), qint64(100));
    QVERIFY(!QFileInfo::exists(olderBlob));
    QVERIFY(QFileInfo::exists(newerBlob));
    QCOMPARE(m_Fixture->db().rows(QStringLiteral(
                 "SELECT GlobalID, Flags, ArchiveTime IS NULL FROM tbl_version ORDER BY GlobalID")),
        QStringList({older + "|0|1", newer + "|8|0"}));
    QVERIFY(!QFileInfo::exists(archive + cDeletedSpace));
    QVERIFY(QFileInfo::exists(archive + QString::fromLatin1(cSpaceB).toLower() + "/AB/AB1"));
    QVERIFY(QFileInfo::exists(archive + cDeletedSpace + "0/AB/AB1"));
    QVERIFY(QFileInfo::exists(CArchiveManager::getLocalTempArchiveFolder(true, false) + "fresh"));
    QVERIFY(
        QFileInfo::exists(CArchiveManager::getSpaceArchiveFolder(QString::fromLatin1(cSpaceA), true, false)));
    CArchiveManager::instance()->setArchiveCache(false, -1);
}

void TstArchiveCleanup::tempFolderIsEmptiedAtStartUp()
{
    const QString temp = CArchiveManager::getLocalTempArchiveFolder(true, true);
    QVERIFY(writeFile(temp + "a", "x", 0));
    QVERIFY(writeFile(temp + "sub/b", "x", 0));
    QVERIFY(CArchiveCacheWorker::cleanUpTempArchiveFolderAtStartUp());
    QVERIFY(QFileInfo(temp).isDir());
    QCOMPARE(QDir(temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

QTEST_MAIN(TstArchiveCleanup)
#include "tst_archivecleanup.moc"
