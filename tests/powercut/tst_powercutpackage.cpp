// A power cut while the message builder packs a space's outgoing events: after every commit of the
// builder, each package recorded for its upload can be read whole from the transfer-out folder, and
// each blob its record calls archived, or has it upload, stands whole in the archive (blobs moved
// there from the pre-archive, small blobs carried inside the package, a space whose archive and
// transfer folders are made on the way). Replayed from the flushes everywhere, and on ext4 images
// where the machine allows it.
#include "BuilderSupport.h"
#include "PowerCutSupport.h"

#include "EventsAndMessages/ASerializeFactory.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventVersionMakeCurrent.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "ReaderWriter/ReaderWriter/CJobManager.h"
#include "ReaderWriter/UploadTransfer/MessageBuilder/CMessageBuilder.h"
#include "TestSupport.h"
#include "archiveManager/CArchiveManager.h"
#include "dbapi/CDBConnection.h"

#include <QDir>
#include <QtTest>

#include <memory>

using namespace BuilderTest;

namespace {

enum EDisk
{
    eFlushes,
    eImages
};

// A builder run in the test's thread, its commits cut by `cut`.
class CCutBuilder : public CMessageBuilder
{
public:
    CCutBuilder(CRecordingJobs &jobs, const QString &dataBase)
        : CMessageBuilder(25, 100, &jobs, nullptr, dataBase)
    {
        setStartDelay(0);
    }
    // The run's connection (made now, kept by the run, gone at its end) cut after each commit.
    void cutBy(PowerCut::CPowerCut &cut) { cut.watch(dataBase()->dbConnection()); }
};

} // namespace

class TstPowerCutPackage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void packagesAndBlobsOnDiskBeforeTheirRecord_data();
    void packagesAndBlobsOnDiskBeforeTheirRecord();

private:
    QStringList roots() const;
    // An older version of a recorded file made current again: a clone of it waits for its
    // package, its blob to be copied from the older one's in the archive.
    bool addMadeCurrent(unsigned int space, int bytes);

    std::unique_ptr<CBuilderFixture> m_Fixture;
    std::unique_ptr<PowerCut::CLoopDisk> m_Images;
    TestSupport::TempDir m_Dir;
    CRecordingJobs m_Jobs;
};

QStringList TstPowerCutPackage::roots() const
{
    return {m_Dir.filePath(QStringLiteral("archive")), QV2GlobalData()->localTransferOutFolder(true)};
}

bool TstPowerCutPackage::addMadeCurrent(unsigned int space, int bytes)
{
    const QByteArray file = "GF-MC-" + QByteArray::number(space);
    const QByteArray older = QByteArray("GVMC") + QByteArray::number(space) + "OLDER";
    const QByteArray clone = "SEED-CLONE-" + QByteArray::number(space);
    const DBAPITest::SSeeded seeded = m_Fixture->queue().db().seed(
        {DBAPITest::file(QStringLiteral("/"), QStringLiteral("current.bin"), file),
            DBAPITest::version(file, older, 1, 8, bytes), DBAPITest::version(file, clone, 2, 0, bytes),
            DBAPITest::current(file, clone)},
        space);
    const unsigned int fileID = seeded.fileId(file);
    const unsigned int olderID = seeded.versionId(older);
    const unsigned int cloneID = seeded.versionId(clone);
    if (!fileID || !olderID || !cloneID)
        return false;
    // The older version's blob in the archive, as its download left it.
    const QString blob = m_Fixture->archivePath(space, QString::fromLatin1(older));
    if (!QDir().mkpath(QFileInfo(blob).absolutePath())
        || !TestSupport::writeFile(blob, QByteArray(bytes, 'c')))
        return false;
    const QByteArray fingerprint = CJobManager::archiveFingerprintOf(blob).toHex();
    // The clone is this device's, and its blob is the older one's, byte for byte.
    if (!m_Fixture->queue().db().exec(
            QStringLiteral("UPDATE tbl_version SET ArchiveSize = %1, ArchiveFingerprint = "
                           "0x%2 WHERE ID = %3")
                .arg(bytes)
                .arg(QString::fromLatin1(fingerprint))
                .arg(olderID))
        || !m_Fixture->queue().db().exec(
            QStringLiteral("UPDATE tbl_version SET GlobalID = '', CreatorID = '%1', "
                           "ArchiveFingerprint = 0x%2 WHERE ID = %3")
                .arg(QV2GlobalData()->getGlobalDeviceID(), QString::fromLatin1(fingerprint))
                .arg(cloneID)))
        return false;
    auto *event = new CEventVersionMakeCurrent();
    event->setSpaceID(space);
    event->setEventTimeStamp(QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9), Qt::UTC));
    event->setGlobalCreatorID(QStringLiteral("DEVICE00000000000000000000000B1"));
    event->setGlobalUserID(QStringLiteral("USER000000000000000000000000B01"));
    event->setCreatorType(1);
    event->setLocalID(cloneID);
    event->setLocalParentID(seeded.rootId);
    event->setRelatedFileLocalID(fileID);
    event->setRelatedFileGlobalID(QString::fromLatin1(file));
    event->setPrevVersionLocalID(olderID);
    event->setClonedVersionLocalID(olderID);
    event->setClonedVersionGlobalID(QString::fromLatin1(older));
    auto *info = new CEventFileInfo();
    info->setFileName(QStringLiteral("current.bin"));
    info->setFilePath(QStringLiteral("/"));
    info->setFileSize(bytes);
    info->setArchiveSize(CMessageBuilder::sizeInKB(bytes));
    info->setArchiveSizeInBytes(bytes);
    event->setFileInfo(info);
    QByteArray stored;
    ASerializeFactory().writeToByteArray(event, stored);
    IGuardedEmit::deleteEvent(event);
    unsigned int id = 0;
    return m_Fixture->queue().db().api().insertEventOut(space, stored, id, 1) && id != 0;
}

void TstPowerCutPackage::initTestCase()
{
    m_Fixture = std::make_unique<CBuilderFixture>("powercutpackage");
    QVERIFY(m_Fixture->isValid());
    // The archive in a folder of the test's own, beside the transfer-out folder: each may stand on
    // an image of its own.
    const QString archive = m_Dir.filePath(QStringLiteral("archive"));
    QVERIFY(QDir().mkpath(archive + QStringLiteral("/archiv"))
        && QDir().mkpath(archive + QStringLiteral("/preArchiv")));
    CIniFileSettings::instance()->setDefaultArchivGroupPath(archive + QLatin1Char('/'));
    QVERIFY(QDir().mkpath(QV2GlobalData()->localTransferOutFolder(true)));
    m_Images = std::make_unique<PowerCut::CLoopDisk>(roots());
    if (!m_Images->isValid())
        qInfo("the rows on ext4 images are skipped: %s", qPrintable(m_Images->skipReason()));
}

void TstPowerCutPackage::init()
{
    QVERIFY(m_Fixture->clear());
    m_Jobs.clear();
}

void TstPowerCutPackage::cleanupTestCase()
{
    m_Fixture.reset();
    m_Images.reset();
}

void TstPowerCutPackage::packagesAndBlobsOnDiskBeforeTheirRecord_data()
{
    QTest::addColumn<int>("disk");
    // Sizes of the first files' blobs: up to 25 KiB they travel in the package.
    QTest::addColumn<QList<int>>("blobs");
    // Size of the blob of an older version made current again (0: none).
    QTest::addColumn<int>("madeCurrent");
    for (const int disk : {int(eFlushes), int(eImages)}) {
        const char *on = disk == eFlushes ? "flushes" : "ext4";
        const auto row = [&](const char *name) -> QTestData & { return QTest::addRow("%s: %s", on, name); };
        row("blobs moved into the archive") << disk << QList<int> {40000, 50000, 60000} << 0;
        row("small blobs in the package") << disk << QList<int> {3000, 4000, 5000} << 0;
        row("both") << disk << QList<int> {2000, 70000, 9000, 30000} << 0;
        row("a blob copied for a version made current") << disk << QList<int> {} << 45000;
    }
}

// No package is recorded before it can be read whole, and no blob is recorded archived before
// it is on disk under its archive name: the copies and the archive folders with their new names
// are forced before the package's record, the package file before its name and its folder with
// the name.
void TstPowerCutPackage::packagesAndBlobsOnDiskBeforeTheirRecord()
{
    QFETCH(int, disk);
    QFETCH(QList<int>, blobs);
    QFETCH(int, madeCurrent);
    if (disk == eImages && !m_Images->isValid())
        QSKIP(qPrintable(m_Images->skipReason()));

    static int spaces = 0;
    const unsigned int space = m_Fixture->addSpace(QStringLiteral("cut%1").arg(++spaces));
    QVERIFY(space);
    for (int i = 0; i < blobs.size(); ++i)
        QVERIFY(m_Fixture->addFirstFile(space, QStringLiteral("f%1.bin").arg(i), blobs.at(i)));
    // The versions are this device's, with the fingerprints of their blobs.
    const QString device = QV2GlobalData()->getGlobalDeviceID();
    for (const QString &row :
        m_Fixture->rows(QStringLiteral("SELECT ID FROM tbl_version WHERE SpaceID = %1").arg(space))) {
        const QString blob = CArchiveManager::getLocalPreArchive(space, true, false) + row;
        const QByteArray fingerprint = CJobManager::archiveFingerprintOf(blob);
        QVERIFY(!fingerprint.isEmpty());
        QVERIFY(
            m_Fixture->queue().db().exec(QStringLiteral("UPDATE tbl_version SET CreatorID = '%1', "
                                                        "ArchiveFingerprint = 0x%2 WHERE ID = %3")
                                             .arg(device, QString::fromLatin1(fingerprint.toHex()), row)));
    }
    // The space's transfer-out and archive folders are made by the run.
    QVERIFY(!QFileInfo::exists(CJobManager::packageFileOf(space, QString())));
    QVERIFY(!QFileInfo::exists(
        CArchiveManager::getSpaceArchiveFolder(m_Fixture->queue().globalSpaceID(space), true, false)));
    if (madeCurrent)
        QVERIFY(addMadeCurrent(space, madeCurrent));

    std::unique_ptr<PowerCut::CFlushedDisk> flushes;
    PowerCut::IDisk *cutDisk = m_Images.get();
    if (disk == eFlushes) {
        flushes = std::make_unique<PowerCut::CFlushedDisk>(roots());
        QVERIFY2(flushes->isValid(), qPrintable(flushes->error()));
        cutDisk = flushes.get();
    } else {
        QVERIFY(m_Images->settle());
    }
    PowerCut::CPowerCut cut(*cutDisk, m_Fixture->dataBaseName(), {space});
    {
        CCutBuilder builder(m_Jobs, m_Fixture->dataBaseName());
        builder.cutBy(cut);
        builder.start(space);
    }

    // The events went in one package, recorded; the cuts saw it and its blobs.
    QCOMPARE(m_Jobs.packages().size(), 1);
    QCOMPARE(
        m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout WHERE SpaceID = %1").arg(space)),
        qlonglong(0));
    QCOMPARE(m_Fixture->count(
                 QStringLiteral("SELECT COUNT(*) FROM tbl_version WHERE SpaceID = %1 AND (Flags & 8) = 8")
                     .arg(space)),
        qlonglong(blobs.size() + (madeCurrent ? 2 : 0)));
    QVERIFY2(cut.cuts() >= 2, qPrintable(cut.report()));
    QVERIFY2(cut.claimsChecked() > blobs.size(), qPrintable(cut.report()));
    QVERIFY2(cut.faults().isEmpty(), qPrintable(cut.report()));
}

QTEST_GUILESS_MAIN(TstPowerCutPackage)
#include "tst_powercutpackage.moc"
