// The receiving device's download on a full disk: a blob whose bytes cannot be written into the
// archive's temporary folder stops with a logged disk-full error and one notice for the person,
// records nothing (the download's row stays, no event, no archive fingerprint, no blob in the
// archive), is put back for a later try after its back-off without using up its tries or marking
// the space's transfers stopped, and completes by itself on that later try once room was freed.
#include "DownloadResultSupport.h"

#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "ReaderWriter/ReaderWriter/CJobContainer.h"
#include "ReaderWriter/ReaderWriter/CJobManager.h"
#include "SmallDisk.h"
#include "TestSupport.h"
#include "archiveManager/CArchiveManager.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "fsapi/CDiskFull.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace DownloadTest;

namespace {

const int cBlobBytes = 300 * 1024;
const quint32 cSeed = 1234567u;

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

private:
    QString m_G1;
};

void TstDownloadFullDisk::initTestCase()
{
    QVERIFY(startFrame("downloadfulldisk"));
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

QTEST_GUILESS_MAIN(TstDownloadFullDisk)
#include "tst_downloadfulldisk.moc"
