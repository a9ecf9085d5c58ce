// A power cut while a received version is written into its space folder: after every commit of the
// synchroniser, the file the database records in the folder holds that version whole, and the
// blob it calls archived stands in the archive (a version that replaces the recorded one, one
// where only a placeholder stood, a large one of many blocks). Replayed from the flushes
// everywhere, and on ext4 images where the machine allows it.
#include "DelaySupport.h"
#include "PowerCutSupport.h"

#include "EventsAndMessages/CEventDownloadFinished.h"
#include "ReaderWriter/ReaderWriter/CJobManager.h"
#include "TestSupport.h"
#include "archiveManager/CArchiveManager.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "dbapi/SyncVersionOnDisk.h"

#include <QCryptographicHash>
#include <QDir>
#include <QtTest>

#include <memory>

using namespace DelayTest;

namespace {

enum EDisk
{
    eFlushes,
    eImages
};

const QString cPath = QStringLiteral("/docs/");
const QString cName = QStringLiteral("report.txt");
const qint64 cCreatedMs = 1600000000000;
const QByteArray cInFolder = "recorded content";

QByteArray content(int size)
{
    QByteArray data;
    for (int i = 0; data.size() < size; ++i)
        data += "line " + QByteArray::number(i * 7919 % 100003) + " of the received version\n";
    data.truncate(size);
    return data;
}

} // namespace

class TstPowerCutExchange : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void receivedFileOnDiskBeforeItsRecord_data();
    void receivedFileOnDiskBeforeItsRecord();

private:
    QStringList roots() const;

    std::unique_ptr<CDelayFixture> m_Fixture;
    std::unique_ptr<PowerCut::CLoopDisk> m_Images;
};

QStringList TstPowerCutExchange::roots() const
{
    return {m_Fixture->archiver().tempPath(QStringLiteral("spaces")),
        m_Fixture->archiver().tempPath(QStringLiteral("archive"))};
}

void TstPowerCutExchange::initTestCase()
{
    m_Fixture = std::make_unique<CDelayFixture>("powercutexchange");
    QVERIFY(m_Fixture->isValid());
    for (const QString &root : roots())
        QVERIFY(QDir().mkpath(root));
    m_Images = std::make_unique<PowerCut::CLoopDisk>(roots());
    if (!m_Images->isValid())
        qInfo("the rows on ext4 images are skipped: %s", qPrintable(m_Images->skipReason()));
}

void TstPowerCutExchange::init()
{
    m_Fixture->renew();
}

void TstPowerCutExchange::cleanup()
{
    m_Fixture->renew();
}

void TstPowerCutExchange::cleanupTestCase()
{
    m_Fixture.reset();
    m_Images.reset();
}

void TstPowerCutExchange::receivedFileOnDiskBeforeItsRecord_data()
{
    QTest::addColumn<int>("disk");
    // What the folder holds before: the recorded version, or only the placeholder of a new file.
    QTest::addColumn<bool>("recorded");
    QTest::addColumn<int>("size");
    for (const int disk : {int(eFlushes), int(eImages)}) {
        const char *on = disk == eFlushes ? "flushes" : "ext4";
        const auto row = [&](const char *name) -> QTestData & { return QTest::addRow("%s: %s", on, name); };
        row("replaces the recorded version") << disk << true << 3500;
        row("where only a placeholder stood") << disk << false << 3500;
        row("a large version") << disk << true << 5 * 1024 * 1024 + 11;
    }
}

// The folder never records a version over a file the disk holds short or not at all: the content
// is forced before it takes the file's place, the folder with its new name before the commit.
void TstPowerCutExchange::receivedFileOnDiskBeforeItsRecord()
{
    QFETCH(int, disk);
    QFETCH(bool, recorded);
    QFETCH(int, size);
    if (disk == eImages && !m_Images->isValid())
        QSKIP(qPrintable(m_Images->skipReason()));

    const quint32 space = m_Fixture->newSpace(QStringLiteral("cut"));
    QVERIFY(space);
    const QString globalSpaceID = m_Fixture->globalSpaceID(space);
    const QByteArray received = content(size);
    const DBAPITest::SSeeded seeded = m_Fixture->db().seed(
        {DBAPITest::dir("/", "docs", "GD-DOCS"), DBAPITest::file(cPath, cName, "GF-REPORT", 0),
            DBAPITest::version("GF-REPORT", "GV-OLD", 1, 0, cInFolder.size(),
                QCryptographicHash::hash(cInFolder, QCryptographicHash::Md5)),
            DBAPITest::version("GF-REPORT", "GV-NEW", 2, 0, received.size(),
                QCryptographicHash::hash(received, QCryptographicHash::Md5)),
            DBAPITest::current("GF-REPORT", "GV-OLD")},
        space);
    const unsigned int fileID = seeded.fileId("GF-REPORT");
    QVERIFY(fileID);
    QVERIFY(m_Fixture->db().exec(QStringLiteral("UPDATE tbl_file SET CurrentVersionID = %1 WHERE ID = %2")
                                     .arg(seeded.versionId("GV-NEW"))
                                     .arg(fileID)));
    const QString target = m_Fixture->archiver().absolutePath(space, cPath, cName);
    if (recorded) {
        QVERIFY(m_Fixture->archiver().writeFile(
            space, cPath, cName, cInFolder, QDateTime::fromMSecsSinceEpoch(cCreatedMs, Qt::UTC)));
    } else {
        QVERIFY(m_Fixture->db().exec(
            QStringLiteral("UPDATE tbl_file SET CurrentVersionInFSID = NULL WHERE ID = %1").arg(fileID)));
        QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
        QVERIFY(TestSupport::writeFile(target + QStringLiteral(".quorvex"), QByteArray()));
    }
    // The downloaded blob in the archive (on disk, as the download leaves it), known by its
    // fingerprint; the synchroniser's exchange folders.
    QVERIFY(m_Fixture->writeSealedBlob(space, QStringLiteral("GV-NEW"), received));
    const QString blob
        = CArchiveManager::getPathToBlobInArchive(globalSpaceID, QStringLiteral("GV-NEW"), false);
    QVERIFY(
        m_Fixture->db().exec(QStringLiteral("UPDATE tbl_version SET ArchiveFingerprint = 0x%1 WHERE ID = %2")
                                 .arg(QString::fromLatin1(CJobManager::archiveFingerprintOf(blob).toHex()))
                                 .arg(seeded.versionId("GV-NEW"))));
    const QString root = m_Fixture->archiver().spaceRoot(space);
    QVERIFY(QDir().mkpath(root + QStringLiteral(".quorvex/.xchgIn")));
    QVERIFY(QDir().mkpath(root + QStringLiteral(".quorvex/.xchgOut")));
    CEventDownloadFinished *event = downloadFinished(space, globalSpaceID, QStringLiteral("GV-NEW"), 3);
    QVERIFY(m_Fixture->store(event));

    std::unique_ptr<PowerCut::CFlushedDisk> flushes;
    PowerCut::IDisk *cutDisk = m_Images.get();
    if (disk == eFlushes) {
        flushes = std::make_unique<PowerCut::CFlushedDisk>(roots());
        QVERIFY2(flushes->isValid(), qPrintable(flushes->error()));
        cutDisk = flushes.get();
    } else {
        QVERIFY(m_Images->settle());
    }
    PowerCut::CPowerCut cut(*cutDisk, m_Fixture->db().dataBaseName(), {space});
    CTestJobSynchronizer &worker = m_Fixture->worker();
    worker.m_Exchange = CTestJobSynchronizer::eReal;
    cut.watch(worker.context().dataBase()->dbConnection());

    QVERIFY(worker.processDownloadFinishedEvent(event));
    cut.unwatch(worker.context().dataBase()->dbConnection());

    // The version stands in the folder and is recorded there; the cuts saw it.
    QCOMPARE(TestSupport::readFile(target), received);
    QCOMPARE(m_Fixture->db().count(
                 QStringLiteral("SELECT CurrentVersionInFSID FROM tbl_file WHERE ID = %1").arg(fileID)),
        qlonglong(seeded.versionId("GV-NEW")));
    QVERIFY2(cut.cuts() > 0, qPrintable(cut.report()));
    QVERIFY2(cut.faults().isEmpty(), qPrintable(cut.report()));
}

QTEST_GUILESS_MAIN(TstPowerCutExchange)
#include "tst_powercutexchange.moc"
