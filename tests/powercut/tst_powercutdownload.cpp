// A power cut while a downloaded blob is taken into the archive: after the commit that records the
// download's completion (its fingerprint, its event for the synchroniser, its row gone), the
// archive holds the blob whole under its name (a blob of a space whose archive folders are made on
// the way, a blob of many blocks, a blob that takes the place of a short file left there).
// Replayed from the flushes everywhere, and on ext4 images where the machine allows it.
#include "DownloadResultSupport.h"
#include "PowerCutSupport.h"

#include "IniFile/CIniFileSettings.h"
#include "ReaderWriter/ReaderWriter/CJobManager.h"
#include "TestSupport.h"
#include "archiveManager/CArchiveManager.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBSpaceModelAPI.h"

#include <QDir>
#include <QtTest>

#include <memory>

using namespace DownloadTest;

namespace {

enum EDisk
{
    eFlushes,
    eImages
};

QByteArray blobBytes(int size, char seed)
{
    QByteArray data(size, Qt::Uninitialized);
    quint32 x = quint32(seed) * 2654435761u + 1;
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        data[i] = char(x);
    }
    return data;
}

} // namespace

class TstPowerCutDownload : public QObject, private CDownloadFrame
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void downloadOnDiskBeforeItsRecord_data();
    void downloadOnDiskBeforeItsRecord();

private:
    QStringList roots() const { return {m_Dir.filePath(QStringLiteral("archive"))}; }

    TestSupport::TempDir m_Dir;
    std::unique_ptr<PowerCut::CLoopDisk> m_Images;
};

void TstPowerCutDownload::initTestCase()
{
    QVERIFY(startFrame("powercutdownload"));
    // The archive in a folder of the test's own, which may stand on an image of its own.
    const QString archive = m_Dir.filePath(QStringLiteral("archive"));
    QVERIFY(QDir().mkpath(archive + QStringLiteral("/archiv/temp")));
    CIniFileSettings::instance()->setDefaultArchivGroupPath(archive + QLatin1Char('/'));
    m_Images = std::make_unique<PowerCut::CLoopDisk>(roots());
    if (!m_Images->isValid())
        qInfo("the rows on ext4 images are skipped: %s", qPrintable(m_Images->skipReason()));
}

void TstPowerCutDownload::init()
{
    static int cases = 0;
    QVERIFY(freshCase(QStringLiteral("cut%1").arg(++cases)));
}

void TstPowerCutDownload::cleanup()
{
    endCase();
}

void TstPowerCutDownload::cleanupTestCase()
{
    m_Images.reset();
}

void TstPowerCutDownload::downloadOnDiskBeforeItsRecord_data()
{
    QTest::addColumn<int>("disk");
    QTest::addColumn<int>("size");
    // A short file stands where the blob goes (left by an interrupted placing).
    QTest::addColumn<bool>("shortFileThere");
    for (const int disk : {int(eFlushes), int(eImages)}) {
        const char *on = disk == eFlushes ? "flushes" : "ext4";
        const auto row = [&](const char *name) -> QTestData & { return QTest::addRow("%s: %s", on, name); };
        row("a blob") << disk << 3000 << false;
        row("a blob of many blocks") << disk << 6 * 1024 * 1024 + 5 << false;
        row("over a short file") << disk << 3000 << true;
    }
}

// No completion is recorded before the blob is on disk under its archive name: the download is
// forced before it takes its name, the archive folder (made on the way with its parents forced)
// with the name before the commit.
void TstPowerCutDownload::downloadOnDiskBeforeItsRecord()
{
    QFETCH(int, disk);
    QFETCH(int, size);
    QFETCH(bool, shortFileThere);
    if (disk == eImages && !m_Images->isValid())
        QSKIP(qPrintable(m_Images->skipReason()));

    const QString globalID = JobQueueTest::CQueueFixture::uniqueID(QStringLiteral("GPC%1X").arg(m_Space));
    const QByteArray blob = blobBytes(size, char(m_Space));
    QVERIFY(m_Fixture->addVersion(m_Space, QStringLiteral("f.txt"), globalID.toLatin1()));
    QVERIFY(m_Manager->dataBase()->insertTransferLoad(m_Space, globalID, 0, QStringLiteral("f"), size, true));
    TTransferCommandPtr command = queueDownload(m_Space, 1, globalID, false, size);
    command.dynamicCast<CTransferCommandDownloadBlob>()->setSize(size);
    QVERIFY(m_Manager->startQueued());
    QVERIFY(m_Manager->hasAttempt(1));
    const QString globalSpaceID = m_Fixture->globalSpaceID(m_Space);
    if (shortFileThere) {
        const QString archived = CArchiveManager::getPathToBlobInArchive(globalSpaceID, globalID, true);
        QVERIFY(TestSupport::writeFile(archived, blob.left(100)));
    } else {
        // The space's archive folders are made by the download.
        QVERIFY(!QFileInfo::exists(CArchiveManager::getSpaceArchiveFolder(globalSpaceID, true, false)));
    }

    std::unique_ptr<PowerCut::CFlushedDisk> flushes;
    PowerCut::IDisk *cutDisk = m_Images.get();
    if (disk == eFlushes) {
        flushes = std::make_unique<PowerCut::CFlushedDisk>(roots());
        QVERIFY2(flushes->isValid(), qPrintable(flushes->error()));
        cutDisk = flushes.get();
    } else {
        QVERIFY(m_Images->settle());
    }
    // The download's bytes, as the transfer writes them: not forced by it.
    QVERIFY(TestSupport::writeFile(CArchiveManager::getLocalTempArchiveFolder(true, true) + globalID, blob));
    PowerCut::CPowerCut cut(*cutDisk, m_Fixture->db().dataBaseName(), {m_Space});
    cut.watch(m_Manager->dataBase()->dbConnection());

    m_Manager->finished(1);
    cut.unwatch(m_Manager->dataBase()->dbConnection());

    // The completion is recorded and the blob stands in the archive; the cuts saw it.
    QCOMPARE(
        m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventin WHERE SpaceID = %1").arg(m_Space)),
        qlonglong(1));
    QCOMPARE(
        TestSupport::readFile(CArchiveManager::getPathToBlobInArchive(globalSpaceID, globalID, false)), blob);
    QVERIFY2(cut.cuts() > 0, qPrintable(cut.report()));
    QVERIFY2(cut.claimsChecked() > 0, qPrintable(cut.report()));
    QVERIFY2(cut.faults().isEmpty(), qPrintable(cut.report()));
}

QTEST_GUILESS_MAIN(TstPowerCutDownload)
#include "tst_powercutdownload.moc"
