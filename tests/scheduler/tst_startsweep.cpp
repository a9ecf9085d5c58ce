// The start's sweep of the download queue: a recorded version whose blob is neither in the
// archive, nor being fetched, nor given up (a stop fell between its record and its request, or
// older code left it so) is fetched again in the start's first pass, from a real depot (Apache
// with mod_dav), and announced once; a version given up as damaged, one queued already, one made
// here, one the file no longer shows, one whose blob is in the archive already and one of a space
// that keeps no content are not asked for by it.
#include "DownloadResultSupport.h"
#include "WebDavSupport.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "ReaderWriter/HostServerCom/CNetworkSettings.h"
#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "ReaderWriter/ReaderWriter/CJobContainer.h"
#include "ReaderWriter/ReaderWriter/CJobManager.h"
#include "TestSupport.h"
#include "cryptography/DamagedBlobs.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtTest>

using namespace DownloadTest;

namespace {

const char cSweepLine[] = "whose blob nothing fetched are fetched again";

QByteArray sweepBlob()
{
    QByteArray out;
    for (qint64 i = 0; out.size() < 300000; ++i)
        out += QByteArray::number(i * 104729) + ' ';
    return out;
}

bool writeAll(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TstStartSweep : public QObject, private CDownloadFrame
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void leftWithoutItsDownload_data();
    void leftWithoutItsDownload();

private:
    std::unique_ptr<TestSupport::TempDir> m_DavDir;
    std::unique_ptr<CApacheDav> m_Apache;
    std::unique_ptr<CFaultProxy> m_Proxy;
    QString m_Gid;
    QByteArray m_Blob;
    QString m_OwnDevice;
    int m_Run = 0;
};

void TstStartSweep::initTestCase()
{
    QVERIFY(startFrame("startsweep"));
    CNetworkSettings::instance()->reinit();
    m_Blob = sweepBlob();
    m_OwnDevice = QV2GlobalData()->getGlobalDeviceID();
    QString error;
    QVERIFY2(WebDavTest::startBed(m_DavDir, m_Apache, m_Proxy, error), qPrintable(error));
}

void TstStartSweep::init()
{
    DamagedBlobs::shared().clear();
    QVERIFY(freshCase(QStringLiteral("sweep")));
    m_Manager->m_RealPreparation = true;
    m_Gid = JobQueueTest::CQueueFixture::uniqueID(QStringLiteral("0123456789ABCDEF%1S").arg(++m_Run));
    // The space on the depot, its blob there.
    const QString root = m_Apache->folder(QStringLiteral("open")) + QStringLiteral("/sweep");
    QVERIFY(writeAll(root + QStringLiteral("/data/%1/%2").arg(m_Gid.mid(16, 3), m_Gid), m_Blob));
    QVERIFY(m_Apache->handOver(root));
    const QUrl base = m_Proxy->url(QStringLiteral("open"));
    QVERIFY(
        m_Fixture->db().exec(QStringLiteral("UPDATE tbl_space SET URL = '127.0.0.1:%1%2sweep/' WHERE ID = %3")
                                 .arg(base.port())
                                 .arg(base.path())
                                 .arg(m_Space)));
    m_Fixture->loadSpaces();
    m_Proxy->clearRules();
    m_Proxy->clearRequests();
    QV2GlobalData()->setGlobalDeviceID(QStringLiteral("SWEEPOWNDEVICE"));
}

void TstStartSweep::cleanup()
{
    endCase();
    QV2GlobalData()->setGlobalDeviceID(m_OwnDevice);
}

void TstStartSweep::leftWithoutItsDownload_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("swept");
    QTest::addColumn<bool>("fetched");
    // As a stop between the version's record and its request left it: a version row, no archive
    // file, no download row, not given up.
    QTest::newRow("recorded, its request lost") << QStringLiteral("lost") << true << true;
    QTest::newRow("given up as damaged") << QStringLiteral("damaged") << false << false;
    // Fetched by the queue's own rebuild, once.
    QTest::newRow("queued already") << QStringLiteral("queued") << false << true;
    QTest::newRow("made here") << QStringLiteral("own") << false << false;
    QTest::newRow("an older version of the file") << QStringLiteral("older") << false << false;
    // Its download finished before the stop; its event takes it into the folder.
    QTest::newRow("in the archive already") << QStringLiteral("archived") << false << false;
    QTest::newRow("a space that keeps no content") << QStringLiteral("metadata") << false << false;
}

void TstStartSweep::leftWithoutItsDownload()
{
    QFETCH(QString, state);
    QFETCH(bool, swept);
    QFETCH(bool, fetched);
    JobQueueTest::CQueueFixture &f = *m_Fixture;
    QVERIFY(f.addVersion(m_Space, QStringLiteral("sweep.txt"), m_Gid.toLatin1(), m_Blob));
    const QString version = QStringLiteral("UPDATE tbl_version SET %1 WHERE GlobalID = '%2'");
    const QString archive = CJobManager::archiveFileOf(f.globalSpaceID(m_Space), m_Gid);
    if (state == QLatin1String("damaged")) {
        QVERIFY(f.db().exec(version.arg(QStringLiteral("Flags = 16"), m_Gid)));
    } else if (state == QLatin1String("queued")) {
        QVERIFY(f.db().exec(
            QStringLiteral("INSERT INTO tbl_transferload (SpaceID, GlobalID, Priority, FileName, Size) "
                           "VALUES (%1, '%2', 0, 'sweep.txt', %3)")
                .arg(m_Space)
                .arg(m_Gid)
                .arg(m_Blob.size())));
    } else if (state == QLatin1String("own")) {
        QVERIFY(f.db().exec(version.arg(QStringLiteral("CreatorID = 'SWEEPOWNDEVICE'"), m_Gid)));
    } else if (state == QLatin1String("older")) {
        // A newer version, in the archive, is the file's current one.
        QVERIFY(
            f.db().exec(QStringLiteral("INSERT INTO tbl_version (SpaceID, FileID, CreatorID, GlobalID, "
                                       "Created, Size, ArchiveSize, VersionNo, Flags, AddedToSpace) "
                                       "SELECT SpaceID, FileID, CreatorID, CONCAT(GlobalID, 'N'), Created, "
                                       "Size, ArchiveSize, 2, 8, AddedToSpace FROM tbl_version "
                                       "WHERE GlobalID = '%1'")
                            .arg(m_Gid)));
        QVERIFY(f.db().exec(QStringLiteral("UPDATE tbl_file f, tbl_version v SET f.CurrentVersionID = v.ID, "
                                           "f.CurrentVersionInFSID = v.ID WHERE v.FileID = f.ID "
                                           "AND v.GlobalID = '%1N'")
                                .arg(m_Gid)));
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM tbl_file f, tbl_version v WHERE "
                                        "f.CurrentVersionID = v.ID AND v.Flags = 8")),
            1);
    } else if (state == QLatin1String("archived")) {
        QVERIFY(!f.writeArchiveBlob(m_Space, m_Gid, m_Blob).isEmpty());
    } else if (state == QLatin1String("metadata")) {
        QVERIFY(f.db().exec(
            QStringLiteral("UPDATE tbl_space SET DownloadContent = 1 WHERE ID = %1").arg(m_Space)));
        f.loadSpaces();
    }
    const qlonglong rowsBefore = f.count(QStringLiteral("SELECT COUNT(*) FROM tbl_transferload"));

    // The start: the job queue's first pass, then the transfers it hands out.
    TestSupport::LogCapture log;
    // Online from its start, as the program's is.
    auto jobs = std::make_unique<CJobManager>(nullptr, f.db().dataBaseName());
    QVERIFY(connect(jobs.get(), &CJobManager::doNewJobs, m_Manager.get(), &CTransferManager::onNewJobs));
    QVERIFY(connect(m_Manager.get(), &CTransferManager::doNewTransferCount, jobs.get(),
        &CJobManager::onNewTransferCount));
    jobs->onJobManagerStarted();
    QCOMPARE(CJobContainer::instance()->getBlobDownloadCount(), fetched ? 1 : 0);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM tbl_transferload")), rowsBefore + (swept ? 1 : 0));
    QCOMPARE(log.lines(QtWarningMsg).filter(QLatin1String(cSweepLine)).size(), swept ? 1 : 0);
    if (fetched) {
        CSlotManager::instance()->setSlotCount(2);
        m_Manager->onNewJobs();
        // Ended: the blob is in the archive, announced as downloaded once (the event that takes it
        // into the folder), its row gone.
        QTRY_VERIFY_WITH_TIMEOUT(
            m_Log->count(QStringLiteral("count 2 0 ")) == 1, TestSupport::cLoadedMachineMs);
        QCOMPARE(readAll(archive), m_Blob);
        QCOMPARE(m_Log->count(QStringLiteral("event 59 ")), 1);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventin")), 1);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM tbl_transferload")), 0);
        QCOMPARE(m_Proxy->count("GET", m_Gid.toLatin1()), 1);
    } else {
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventin")), 0);
        QCOMPARE(m_Proxy->count("GET", m_Gid.toLatin1()), 0);
        QCOMPARE(QFileInfo::exists(archive), state == QLatin1String("archived"));
    }
    // A second pass of the same run (the queue rebuilt) asks for nothing more.
    log.clear();
    jobs->onJobManagerStarted();
    QCOMPARE(log.lines(QtWarningMsg).filter(QLatin1String(cSweepLine)).size(), 0);
    QVERIFY2(
        log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.lines(QtCriticalMsg).join(QLatin1Char('\n'))));
    jobs->onTermination();
}

QTEST_GUILESS_MAIN(TstStartSweep)
#include "tst_startsweep.moc"
