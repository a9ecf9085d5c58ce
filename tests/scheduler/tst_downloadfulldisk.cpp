// The receiving device's download on a full disk: a blob whose bytes cannot be written into the
// archive's temporary folder stops with a logged disk-full error and one notice for the person,
// records nothing (the download's row stays, no event, no archive fingerprint, no blob in the
// archive), is put back for a later try after its back-off without using up its tries or marking
// the space's transfers stopped, and completes by itself on that later try once room was freed.
// Once with the operation's report played by the test, once with a real download from mod_dav;
// and with a real download whose back-off is an hour, which goes on once there is room again
// (seen by its own look at the free space, or told by another road that writes again).
#include "DownloadResultSupport.h"
#include "TestBlob.h"
#include "WebDavSupport.h"

#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "ReaderWriter/HostServerCom/CSpecialDAVDownload.h"
#include "ReaderWriter/ReaderWriter/CJobContainer.h"
#include "ReaderWriter/ReaderWriter/CJobManager.h"
#include "ReaderWriter/ReaderWriter/CNetworkState.h"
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
// What a download records: its row, the incoming events, the versions' archive fingerprints.
const QString cRecordedRows = QStringLiteral(
    "SELECT CONCAT_WS(' ', 'load', GlobalID, Size) FROM tbl_transferload UNION ALL "
    "SELECT CONCAT_WS(' ', 'event', ID) FROM tbl_eventin UNION ALL "
    "SELECT CONCAT_WS(' ', 'version', GlobalID, COALESCE(HEX(ArchiveFingerprint), '')) FROM tbl_version");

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
    void webDavDownloadGoesOnOnceThereIsRoom_data();
    void webDavDownloadGoesOnOnceThereIsRoom();

private:
    // A download of a real encrypted blob from mod_dav, and what the full disk must leave as it is.
    struct SDepotDownload
    {
        QByteArray key;
        QByteArray content;
        QByteArray blob;
        std::unique_ptr<CBlobConverter> converter;
        QString gid;
        QString globalSpaceID;
        QString archived;
        QString earlierArchived;
        QByteArray earlier;
        // The archive's folders, on a small disk of their own.
        QString fullFolder;
        QString unableToWrite;
        QStringList rowsBefore;
        QStringList archiveBefore;
    };
    // The blob on the depot, an earlier version's blob in the archive, the download queued with
    // the real preparation (command 1); `tag` tells the case's blob apart.
    void queueDepotDownload(const QString &tag, SDepotDownload &d);
    // Fills the disk to `roomLeft` and notes the rows and the archive as they are.
    void noteWhatIsThere(TestSupport::SmallDisk &disk, int roomLeft, SDepotDownload &d);
    // After `attempts` tries on the full disk: each told as a write failure with its tries left,
    // nothing recorded, nothing archived, the download waiting.
    void checkStoppedAsItWas(const SDepotDownload &d, int attempts, const TestSupport::LogCapture &log);
    // The blob archived whole and decrypting, recorded once, after at least `getsAtLeast` GETs.
    void checkCompletedOnce(const SDepotDownload &d, int getsAtLeast);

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

void TstDownloadFullDisk::queueDepotDownload(const QString &tag, SDepotDownload &d)
{
    // A real encrypted blob of a version on the depot's folder.
    d.key = QByteArray(32, '\x6b');
    d.content = TestSupport::incompressible(cDepotContentBytes, cSeed);
    d.converter.reset(new CBlobConverter(
        65536, CCompressionSettings(5242880, 1, QString()), CEncryptionSettings(), CHasher::eMD5));
    {
        QByteArray usedKey = d.key;
        QByteArray iv(16, '\x22');
        qint64 size = 0;
        QVERIFY(d.converter->arrayToBlob(d.content, d.blob, usedKey, iv, size, true));
    }
    QVERIFY(d.blob.size() > cDepotContentBytes / 2);
    d.gid = m_G1.leftJustified(16, QLatin1Char('0')) + tag;
    const QString open = m_Apache->folder(QStringLiteral("open"));
    QVERIFY(TestSupport::writeFile(
        QStringLiteral("%1/full/data/%2/%3").arg(open, d.gid.mid(16, 3), d.gid), d.blob));
    QVERIFY(m_Apache->handOver(open));
    QUrl url = m_Apache->url(QStringLiteral("open"));
    url.setScheme(QStringLiteral("dav"));
    url.setPath(url.path() + QStringLiteral("full/"));

    // An earlier version's blob lies in the archive: the full disk must leave it as it is.
    d.globalSpaceID = m_Fixture->globalSpaceID(m_Space);
    const QString earlierGid = d.gid + QStringLiteral("E");
    d.earlier = TestSupport::incompressible(48 * 1024, cSeed + 1);
    d.earlierArchived = CJobManager::archiveFileOf(d.globalSpaceID, earlierGid);
    QVERIFY(m_Fixture->addVersion(m_Space, QStringLiteral("f.txt"), earlierGid.toLatin1()));
    QVERIFY(TestSupport::writeFile(d.earlierArchived, d.earlier));
    QVERIFY(m_Fixture->addVersion(m_Space, QStringLiteral("f.txt"), d.gid.toLatin1()));
    d.archived = CJobManager::archiveFileOf(d.globalSpaceID, d.gid);
    QFile::remove(d.archived);
    QVERIFY(m_Manager->dataBase()->insertTransferLoad(
        m_Space, d.gid, 0, QStringLiteral("f.txt"), d.blob.size(), true));
    queueDownload(m_Space, 1, d.gid, false, d.blob.size(), url.toString());
    m_Manager->m_RealPreparation = true;

    d.fullFolder = CArchiveManager::getLocalArchiveGroupPath(true);
    QVERIFY2(d.earlierArchived.startsWith(d.fullFolder), qPrintable(d.earlierArchived));
    d.unableToWrite = QStringLiteral("msg %1 %2 %3 ")
                          .arg(int(CTransferManager::eMsgUnableToWrite))
                          .arg(d.gid)
                          .arg(m_Space);
}

void TstDownloadFullDisk::noteWhatIsThere(TestSupport::SmallDisk &disk, int roomLeft, SDepotDownload &d)
{
    QVERIFY(disk.fill(roomLeft));
    QVERIFY(disk.available() < d.blob.size());
    d.rowsBefore = m_Fixture->rows(cRecordedRows);
    QCOMPARE(d.rowsBefore.filter(QStringLiteral("load ")).size(), 1);
    d.archiveBefore
        = TestSupport::filesBelow(CArchiveManager::getSpaceArchiveFolder(d.globalSpaceID, true, false));
}

void TstDownloadFullDisk::checkStoppedAsItWas(
    const SDepotDownload &d, int attempts, const TestSupport::LogCapture &log)
{
    const QStringList notices = m_Log->messages();
    QVERIFY2(notices.size() == attempts && notices.last().startsWith(d.unableToWrite)
            && !notices.last().endsWith(QLatin1String(" 0 0")),
        qPrintable(notices.join(QLatin1Char('\n'))));
    // Stopped with a clear error, the rows as they were, nothing half-written recorded.
    QVERIFY2(log.contains(QStringLiteral("disk full")), qPrintable(log.text()));
    QCOMPARE(m_Fixture->rows(cRecordedRows), d.rowsBefore);
    QVERIFY(!QFileInfo::exists(d.archived));
    QCOMPARE(TestSupport::readFile(d.earlierArchived), d.earlier);
    QCOMPARE(TestSupport::filesBelow(CArchiveManager::getSpaceArchiveFolder(d.globalSpaceID, true, false)),
        d.archiveBefore);
    const TTransferCommandPtr waiting = CJobContainer::instance()->getDownload(1);
    QVERIFY2(!waiting.isNull(), "the download waits for a later try");
    QVERIFY2(waiting->getRetrys() > 0, "a full disk does not use up the download's tries");
    QVERIFY(CDiskFull::instance()->isFull(CDiskFull::eDownload));
}

void TstDownloadFullDisk::checkCompletedOnce(const SDepotDownload &d, int getsAtLeast)
{
    QCOMPARE(TestSupport::readFile(d.archived), d.blob);
    QByteArray plain;
    QVERIFY(d.converter->blobToArray(TestSupport::readFile(d.archived), plain, d.key, true));
    QCOMPARE(plain, d.content);
    QCOMPARE(TestSupport::readFile(d.earlierArchived), d.earlier);
    QVERIFY(!QFileInfo::exists(CArchiveManager::getLocalTempArchiveFolder(true, true) + d.gid));
    QVERIFY(!QFileInfo::exists(
        CDownload::temporaryPathFor(CArchiveManager::getLocalTempArchiveFolder(true, true) + d.gid)));
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventin")), 1LL);
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_transferload")), 0LL);
    QCOMPARE(m_Fixture->rows(
                 QStringLiteral("SELECT HEX(ArchiveFingerprint) FROM tbl_version WHERE GlobalID = '%1'")
                     .arg(d.gid)),
        QStringList {QString::fromLatin1(
            QCryptographicHash::hash(d.blob, QCryptographicHash::Sha256).toHex().toUpper())});
    QCOMPARE(m_Log->count(QStringLiteral("event 59 ")), 1);
    const auto command
        = CJobContainer::instance()->getDownload(1).dynamicCast<CTransferCommandDownloadBlob>();
    QVERIFY(command.isNull() || dynamic_cast<CSpecialDAVDownload *>(command->getDownload()));
    QVERIFY(!CDiskFull::instance()->isFull(CDiskFull::eDownload));
    // Fetched from mod_dav each time: a GET per attempt.
    const QStringList gets = QString::fromUtf8(TestSupport::readFile(m_Apache->accessLogPath()))
                                 .split(QLatin1Char('\n'))
                                 .filter(QRegularExpression(QStringLiteral("^GET \\S*%1 ").arg(d.gid)));
    QVERIFY2(gets.size() >= getsAtLeast, qPrintable(gets.join(QLatin1Char('\n'))));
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
    SDepotDownload d;
    queueDepotDownload(QStringLiteral("W%1").arg(roomLeft), d);
    if (QTest::currentTestFailed())
        return;
    TestSupport::SmallDisk disk(d.fullFolder, 1024 * 1024);
    if (!disk.isValid())
        QSKIP(qPrintable(disk.skipReason()));
    noteWhatIsThere(disk, roomLeft, d);
    if (QTest::currentTestFailed())
        return;

    QSignalSpy told(CDiskFull::instance(), &CDiskFull::doDiskFull);
    QSignalSpy freed(CDiskFull::instance(), &CDiskFull::doDiskFreed);
    {
        TestSupport::LogCapture log;
        QVERIFY(m_Manager->startQueued());
        // Two attempts meet the full disk; the second one comes by itself after the back-off.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            QTRY_VERIFY_WITH_TIMEOUT(m_Log->count(QStringLiteral("msg ")) >= attempt, cRoadWaitMs);
            checkStoppedAsItWas(d, attempt, log);
            if (QTest::currentTestFailed())
                return;
        }
        // The first report is the Critical one; the person is told once.
        QCOMPARE(log.lines(QtWarningMsg).filter(QStringLiteral("disk full: the download stops")).size(), 1);
        QCOMPARE(told.count(), 1);
        QCOMPARE(told.first().at(0).toInt(), int(CDiskFull::eDownload));
        QVERIFY2(told.first().at(1).toString().startsWith(d.fullFolder),
            qPrintable(told.first().at(1).toString()));
        QCOMPARE(freed.count(), 0);
        QCOMPARE(m_Log->count(QStringLiteral("count 2 0 1")), 0);
    }

    // Room again: a later try of its own completes, and the archive holds the depot's blob.
    QVERIFY(disk.release());
    QTRY_VERIFY_WITH_TIMEOUT(m_Log->count(QStringLiteral("count 2 0 1")) == 1, cRoadWaitMs);
    checkCompletedOnce(d, 3);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(freed.count(), 1);
    QCOMPARE(told.count(), 1);
}

void TstDownloadFullDisk::webDavDownloadGoesOnOnceThereIsRoom_data()
{
    // The room the disk has left when the download starts, and what tells the waiting download
    // that there is room again: its own look at the free space, or another road of the program
    // that writes again (its looks then are an hour apart, like its back-off).
    QTest::addColumn<int>("roomLeft");
    QTest::addColumn<bool>("toldByAnotherRoad");
    QTest::newRow("full from the start, room seen") << 0 << false;
    QTest::newRow("full part way, room seen") << 192 * 1024 << false;
    QTest::newRow("full from the start, another road writes") << 0 << true;
    QTest::newRow("full part way, another road writes") << 192 * 1024 << true;
}

void TstDownloadFullDisk::webDavDownloadGoesOnOnceThereIsRoom()
{
    QFETCH(int, roomLeft);
    QFETCH(bool, toldByAnotherRoad);
    // Its back-off alone would bring the next try only in an hour.
    const qint64 hour = 3600 * 1000;
    m_Manager->retryPolicy().setBackOffSteps(hour, hour);
    if (toldByAnotherRoad)
        m_Manager->roomWatch().setLookSteps(int(hour), int(hour));
    SDepotDownload d;
    queueDepotDownload(QStringLiteral("R%1%2").arg(roomLeft).arg(toldByAnotherRoad ? 'T' : 'L'), d);
    if (QTest::currentTestFailed())
        return;
    TestSupport::SmallDisk disk(d.fullFolder, 1024 * 1024);
    if (!disk.isValid())
        QSKIP(qPrintable(disk.skipReason()));
    noteWhatIsThere(disk, roomLeft, d);
    if (QTest::currentTestFailed())
        return;

    QSignalSpy told(CDiskFull::instance(), &CDiskFull::doDiskFull);
    QSignalSpy freed(CDiskFull::instance(), &CDiskFull::doDiskFreed);
    {
        TestSupport::LogCapture log;
        QVERIFY(m_Manager->startQueued());
        QTRY_VERIFY_WITH_TIMEOUT(m_Log->count(QStringLiteral("msg ")) >= 1, cRoadWaitMs);
        checkStoppedAsItWas(d, 1, log);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(log.lines(QtWarningMsg).filter(QStringLiteral("disk full: the download stops")).size(), 1);
        // It waits for room, not for its back-off.
        QVERIFY(m_Manager->retryPolicy().waitsForRoom(1));
        QVERIFY(m_Manager->retryPolicy().waitBeforeStart(1, CNetworkState::monotonicNowMs()) > hour / 2);
        QVERIFY(m_Manager->roomWatch().isWatching());
        QCOMPARE(told.count(), 1);
        QCOMPARE(told.first().at(0).toInt(), int(CDiskFull::eDownload));
    }
    if (toldByAnotherRoad) {
        // Another road meets the same full disk; the person was told already.
        CDiskFull::instance()->report(CDiskFull::eArchiver, d.fullFolder);
        QCOMPARE(told.count(), 1);
    }

    // Room again: the download goes on with what it kept, long before its back-off has passed.
    QVERIFY(disk.release());
    if (toldByAnotherRoad)
        CDiskFull::instance()->wrote(CDiskFull::eArchiver);
    QTRY_VERIFY_WITH_TIMEOUT(m_Log->count(QStringLiteral("count 2 0 1")) == 1, cRoadWaitMs);
    checkCompletedOnce(d, 2);
    if (QTest::currentTestFailed())
        return;
    // Tried once on the full disk, once with room: no notice of a further failure.
    QCOMPARE(m_Log->messages().filter(d.unableToWrite).size(), 1);
    QVERIFY(!m_Manager->retryPolicy().waitsForRoom(1));
    QVERIFY(!m_Manager->roomWatch().isWatching());
    QCOMPARE(freed.count(), 1);
    QCOMPARE(told.count(), 1);
}

QTEST_GUILESS_MAIN(TstDownloadFullDisk)
#include "tst_downloadfulldisk.moc"
