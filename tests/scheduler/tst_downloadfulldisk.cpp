// The receiving device's download on a full disk: a blob whose bytes cannot be written into the
// archive's temporary folder stops with a logged disk-full error and one notice for the person,
// records nothing (the download's row stays, no event, no archive fingerprint, no blob in the
// archive), is put back for a later try after its back-off without using up its tries or marking
// the space's transfers stopped, and completes by itself on that later try once room was freed.
// Once with the operation's report played by the test, once with a real download from mod_dav.
#include "DownloadResultSupport.h"
#include "TestBlob.h"
#include "WebDavSupport.h"

#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "ReaderWriter/HostServerCom/CSpecialDAVDownload.h"
#include "ReaderWriter/ReaderWriter/CJobContainer.h"
#include "ReaderWriter/ReaderWriter/CJobManager.h"
#include "SmallDisk.h"
#include "TestSupport.h"
#include "archiveManager/CArchiveManager.h"
#include "cryptography/CBlobConverter.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "fsapi/CDiskFull.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace DownloadTest;

namespace {

const int cBlobBytes = 300 * 1024;
const quint32 cSeed = 1234567u;
// The content of the blob the depot holds: larger than the small disk's room, and not compressible.
const int cDepotContentBytes = 640 * 1024;
// A real download retries by itself after its back-off (2 s, then 4 s, ...): a generous ceiling
// for each wait on it.
const int cRoadWaitMs = 120000;

} // namespace

class TstDownloadFullDisk : public QObject, private CDownloadFrame
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void downloadIntoAFullDisk_data();
    void downloadIntoAFullDisk();
    void webDavDownloadOntoAFullDisk_data();
    void webDavDownloadOntoAFullDisk();

private:
    QString m_G1;
    std::unique_ptr<TestSupport::TempDir> m_DavDir;
    std::unique_ptr<CApacheDav> m_Apache;
    std::unique_ptr<CFaultProxy> m_Proxy;
};

void TstDownloadFullDisk::initTestCase()
{
    QVERIFY(startFrame("downloadfulldisk"));
    QString error;
    QVERIFY2(WebDavTest::startBed(m_DavDir, m_Apache, m_Proxy, error), qPrintable(error));
}

void TstDownloadFullDisk::init()
{
    QVERIFY(freshCase(QStringLiteral("full")));
    m_G1 = JobQueueTest::CQueueFixture::uniqueID(
        QStringLiteral("DF%1").arg(qHash(QString::fromLatin1(QTest::currentDataTag()))));
    CDiskFull::instance()->resetForTests();
}

void TstDownloadFullDisk::cleanup()
{
    endCase();
    CDiskFull::instance()->resetForTests();
}

void TstDownloadFullDisk::downloadIntoAFullDisk_data()
{
    // The blob of the first try arrives in one piece or is resumed from what the first try kept.
    QTest::addColumn<int>("keptByTheFirstTry");
    QTest::newRow("nothing kept") << 0;
    QTest::newRow("a part kept") << 64 * 1024;
}

void TstDownloadFullDisk::downloadIntoAFullDisk()
{
    QFETCH(int, keptByTheFirstTry);
    const QByteArray blob = TestSupport::incompressible(cBlobBytes, cSeed);
    const QString globalSpaceID = m_Fixture->globalSpaceID(m_Space);
    const QString archived = CJobManager::archiveFileOf(globalSpaceID, m_G1);
    QVERIFY(m_Fixture->addVersion(m_Space, QStringLiteral("f.txt"), m_G1.toLatin1()));
    QFile::remove(archived);
    QVERIFY(
        m_Manager->dataBase()->insertTransferLoad(m_Space, m_G1, 0, QStringLiteral("f"), cBlobBytes, true));
    TTransferCommandPtr first = queueDownload(m_Space, 1, m_G1, false, cBlobBytes);
    first->setRetrys(-1);
    first.dynamicCast<CTransferCommandDownloadBlob>()->setSize(cBlobBytes);
    QVERIFY(m_Manager->startQueued());
    QVERIFY(m_Manager->hasAttempt(1));
    m_Log->take();

    const QString temp = CArchiveManager::getLocalTempArchiveFolder(true, true) + m_G1;
    // The archive with its temporary folder on a disk of its own, filled.
    const QString fullFolder = CArchiveManager::getLocalArchiveGroupPath(true);
    QVERIFY(TestSupport::writeFile(temp, blob.left(keptByTheFirstTry)));
    QV_FILLED_SMALL_DISK(disk, fullFolder, 1024 * 1024);
    const QString rows
        = QStringLiteral("SELECT COUNT(*) FROM tbl_transferload WHERE GlobalID = '%1'").arg(m_G1);
    const QString events
        = QStringLiteral("SELECT COUNT(*) FROM tbl_eventin WHERE EventStatus = 1 AND Flags = 0");
    const QString fingerprint = QStringLiteral(
        "SELECT COALESCE(HEX(ArchiveFingerprint), '') FROM tbl_version WHERE GlobalID = '%1'")
                                    .arg(m_G1);

    QSignalSpy told(CDiskFull::instance(), &CDiskFull::doDiskFull);
    QSignalSpy freed(CDiskFull::instance(), &CDiskFull::doDiskFreed);
    const CDiskFull::ERoad road = CDiskFull::eDownload;
    // Two attempts on the full disk: each ends without a record and is put back.
    for (int attempt = 0; attempt < 2; ++attempt) {
        TestSupport::LogCapture log;
        if (attempt > 0) {
            // Its back-off passed: the scheduler hands it out again.
            QVERIFY(m_Manager->startQueued());
            QVERIFY(m_Manager->hasAttempt(1));
        }
        // The operation could not write what it received into the temporary folder.
        {
            QFile part(temp);
            QVERIFY(part.open(QIODevice::Append));
            QVERIFY(
                part.write(blob.mid(keptByTheFirstTry)) < blob.size() - keptByTheFirstTry || !part.flush());
        }
        // As the operation reports it.
        auto *operation = dynamic_cast<CIdleDownload *>(CJobContainer::instance()
                                                            ->getDownload(1)
                                                            .dynamicCast<CTransferCommandDownloadBlob>()
                                                            ->getDownload());
        QVERIFY(operation);
        operation->failInternal(AProtocol::eWritingDestination);
        QVERIFY2(log.contains(QStringLiteral("disk full")), qPrintable(log.text()));
        QCOMPARE(m_Fixture->count(rows), 1LL);
        QCOMPARE(m_Fixture->count(events), 0LL);
        QCOMPARE(m_Fixture->rows(fingerprint), QStringList {QString()});
        QVERIFY(!QFileInfo::exists(archived));
        const TTransferCommandPtr again = CJobContainer::instance()->getDownload(1);
        QVERIFY2(!again.isNull(), "the download waits for a later try");
        QVERIFY2(again->getRetrys() > 0, "a full disk does not use up the download's tries");
        QVERIFY(CDiskFull::instance()->isFull(road));
        // Told as a write failure with its tries left, not as a stop of the space's transfers.
        const QStringList notices = m_Log->take().filter(QStringLiteral("msg "));
        QVERIFY2(notices.size() == 1
                && notices.first().startsWith(QStringLiteral("msg %1 %2 %3 ")
                                                  .arg(int(CTransferManager::eMsgUnableToWrite))
                                                  .arg(m_G1)
                                                  .arg(m_Space))
                && !notices.first().endsWith(QLatin1String(" 0 0")),
            qPrintable(notices.join(QLatin1Char('\n'))));
        // The next try comes after the back-off; the test does not wait it out.
        m_Manager->retryPolicy().noteSuccess(1);
    }
    QCOMPARE(told.count(), 1);
    QCOMPARE(told.first().at(0).toInt(), int(road));
    QVERIFY2(told.first().at(1).toString().startsWith(fullFolder), qPrintable(told.first().at(1).toString()));
    QCOMPARE(freed.count(), 0);

    // Room again: the next try completes and records the blob once.
    QVERIFY(disk.release());
    QVERIFY(m_Manager->startQueued());
    QVERIFY(m_Manager->hasAttempt(1));
    QVERIFY(TestSupport::writeFile(temp, blob));
    auto *operation = dynamic_cast<CIdleDownload *>(
        CJobContainer::instance()->getDownload(1).dynamicCast<CTransferCommandDownloadBlob>()->getDownload());
    QVERIFY(operation);
    operation->finish();
    QCOMPARE(TestSupport::readFile(archived), blob);
    QCOMPARE(m_Fixture->count(events), 1LL);
    QCOMPARE(m_Fixture->count(rows), 0LL);
    QVERIFY(!CDiskFull::instance()->isFull(road));
    QCOMPARE(freed.count(), 1);
    QCOMPARE(told.count(), 1);
}

void TstDownloadFullDisk::webDavDownloadOntoAFullDisk_data()
{
    // The room the disk has left when the download starts: none, or some that the blob's first
    // bytes take before the rest meets the full disk.
    QTest::addColumn<int>("roomLeft");
    QTest::newRow("full from the start") << 0;
    QTest::newRow("full part way") << 192 * 1024;
}

void TstDownloadFullDisk::webDavDownloadOntoAFullDisk()
{
    QFETCH(int, roomLeft);
    // A real encrypted blob of a version on the depot's folder.
    const QByteArray key(32, '\x6b');
    const QByteArray content = TestSupport::incompressible(cDepotContentBytes, cSeed);
    CBlobConverter converter(
        65536, CCompressionSettings(5242880, 1, QString()), CEncryptionSettings(), CHasher::eMD5);
    QByteArray blob;
    {
        QByteArray usedKey = key;
        QByteArray iv(16, '\x22');
        qint64 size = 0;
        QVERIFY(converter.arrayToBlob(content, blob, usedKey, iv, size, true));
    }
    QVERIFY(blob.size() > cDepotContentBytes / 2);
    const QString gid = m_G1.leftJustified(16, QLatin1Char('0')) + QStringLiteral("W%1").arg(roomLeft);
    const QString open = m_Apache->folder(QStringLiteral("open"));
    QVERIFY(
        TestSupport::writeFile(QStringLiteral("%1/full/data/%2/%3").arg(open, gid.mid(16, 3), gid), blob));
    QVERIFY(m_Apache->handOver(open));
    QUrl url = m_Apache->url(QStringLiteral("open"));
    url.setScheme(QStringLiteral("dav"));
    url.setPath(url.path() + QStringLiteral("full/"));

    // An earlier version's blob lies in the archive: the full disk must leave it as it is.
    const QString globalSpaceID = m_Fixture->globalSpaceID(m_Space);
    const QString earlierGid = gid + QStringLiteral("E");
    const QByteArray earlier = TestSupport::incompressible(48 * 1024, cSeed + 1);
    const QString earlierArchived = CJobManager::archiveFileOf(globalSpaceID, earlierGid);
    QVERIFY(m_Fixture->addVersion(m_Space, QStringLiteral("f.txt"), earlierGid.toLatin1()));
    QVERIFY(TestSupport::writeFile(earlierArchived, earlier));
    QVERIFY(m_Fixture->addVersion(m_Space, QStringLiteral("f.txt"), gid.toLatin1()));
    const QString archived = CJobManager::archiveFileOf(globalSpaceID, gid);
    QFile::remove(archived);
    QVERIFY(m_Manager->dataBase()->insertTransferLoad(
        m_Space, gid, 0, QStringLiteral("f.txt"), blob.size(), true));
    queueDownload(m_Space, 1, gid, false, blob.size(), url.toString());
    m_Manager->m_RealPreparation = true;

    const QString fullFolder = CArchiveManager::getLocalArchiveGroupPath(true);
    QVERIFY2(earlierArchived.startsWith(fullFolder), qPrintable(earlierArchived));
    TestSupport::SmallDisk disk(fullFolder, 1024 * 1024);
    if (!disk.isValid())
        QSKIP(qPrintable(disk.skipReason()));
    QVERIFY(disk.fill(roomLeft));
    QVERIFY(disk.available() < blob.size());
    const QString recordedRows = QStringLiteral(
        "SELECT CONCAT_WS(' ', 'load', GlobalID, Size) FROM tbl_transferload UNION ALL "
        "SELECT CONCAT_WS(' ', 'event', ID) FROM tbl_eventin UNION ALL "
        "SELECT CONCAT_WS(' ', 'version', GlobalID, COALESCE(HEX(ArchiveFingerprint), '')) FROM tbl_version");
    const QStringList rowsBefore = m_Fixture->rows(recordedRows);
    QCOMPARE(rowsBefore.filter(QStringLiteral("load ")).size(), 1);
    const QStringList archiveBefore
        = TestSupport::filesBelow(CArchiveManager::getSpaceArchiveFolder(globalSpaceID, true, false));

    QSignalSpy told(CDiskFull::instance(), &CDiskFull::doDiskFull);
    QSignalSpy freed(CDiskFull::instance(), &CDiskFull::doDiskFreed);
    const QString unableToWrite
        = QStringLiteral("msg %1 %2 %3 ").arg(int(CTransferManager::eMsgUnableToWrite)).arg(gid).arg(m_Space);
    {
        TestSupport::LogCapture log;
        QVERIFY(m_Manager->startQueued());
        // Two attempts meet the full disk; the second one comes by itself after the back-off.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            QTRY_VERIFY_WITH_TIMEOUT(m_Log->count(QStringLiteral("msg ")) >= attempt, cRoadWaitMs);
            const QStringList notices = m_Log->messages();
            QVERIFY2(notices.size() == attempt && notices.last().startsWith(unableToWrite)
                    && !notices.last().endsWith(QLatin1String(" 0 0")),
                qPrintable(notices.join(QLatin1Char('\n'))));
            // Stopped with a clear error, the rows as they were, nothing half-written recorded.
            QVERIFY2(log.contains(QStringLiteral("disk full")), qPrintable(log.text()));
            QCOMPARE(m_Fixture->rows(recordedRows), rowsBefore);
            QVERIFY(!QFileInfo::exists(archived));
            QCOMPARE(TestSupport::readFile(earlierArchived), earlier);
            QCOMPARE(
                TestSupport::filesBelow(CArchiveManager::getSpaceArchiveFolder(globalSpaceID, true, false)),
                archiveBefore);
            const TTransferCommandPtr waiting = CJobContainer::instance()->getDownload(1);
            QVERIFY2(!waiting.isNull(), "the download waits for a later try");
            QVERIFY2(waiting->getRetrys() > 0, "a full disk does not use up the download's tries");
            QVERIFY(CDiskFull::instance()->isFull(CDiskFull::eDownload));
        }
        // The first report is the Critical one; the person is told once.
        QCOMPARE(log.lines(QtCriticalMsg).filter(QStringLiteral("disk full: the download stops")).size(), 1);
        QCOMPARE(told.count(), 1);
        QCOMPARE(told.first().at(0).toInt(), int(CDiskFull::eDownload));
        QVERIFY2(
            told.first().at(1).toString().startsWith(fullFolder), qPrintable(told.first().at(1).toString()));
        QCOMPARE(freed.count(), 0);
        QCOMPARE(m_Log->count(QStringLiteral("count 2 0 1")), 0);
    }

    // Room again: a later try of its own completes, and the archive holds the depot's blob.
    QVERIFY(disk.release());
    QTRY_VERIFY_WITH_TIMEOUT(m_Log->count(QStringLiteral("count 2 0 1")) == 1, cRoadWaitMs);
    QCOMPARE(TestSupport::readFile(archived), blob);
    QByteArray plain;
    QVERIFY(converter.blobToArray(TestSupport::readFile(archived), plain, key, true));
    QCOMPARE(plain, content);
    QCOMPARE(TestSupport::readFile(earlierArchived), earlier);
    QVERIFY(!QFileInfo::exists(CArchiveManager::getLocalTempArchiveFolder(true, true) + gid));
    QVERIFY(!QFileInfo::exists(
        CDownload::temporaryPathFor(CArchiveManager::getLocalTempArchiveFolder(true, true) + gid)));
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventin")), 1LL);
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_transferload")), 0LL);
    QCOMPARE(
        m_Fixture->rows(
            QStringLiteral("SELECT HEX(ArchiveFingerprint) FROM tbl_version WHERE GlobalID = '%1'").arg(gid)),
        QStringList {QString::fromLatin1(
            QCryptographicHash::hash(blob, QCryptographicHash::Sha256).toHex().toUpper())});
    QCOMPARE(m_Log->count(QStringLiteral("event 59 ")), 1);
    const auto command
        = CJobContainer::instance()->getDownload(1).dynamicCast<CTransferCommandDownloadBlob>();
    QVERIFY(command.isNull() || dynamic_cast<CSpecialDAVDownload *>(command->getDownload()));
    QVERIFY(!CDiskFull::instance()->isFull(CDiskFull::eDownload));
    QCOMPARE(freed.count(), 1);
    QCOMPARE(told.count(), 1);
    // Fetched from mod_dav each time: a GET per attempt.
    const QStringList gets = QString::fromUtf8(TestSupport::readFile(m_Apache->accessLogPath()))
                                 .split(QLatin1Char('\n'))
                                 .filter(QRegularExpression(QStringLiteral("^GET \\S*%1 ").arg(gid)));
    QVERIFY2(gets.size() >= 3, qPrintable(gets.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TstDownloadFullDisk)
#include "tst_downloadfulldisk.moc"
