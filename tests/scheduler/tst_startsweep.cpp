// The start's sweep of the download queue: a recorded version whose blob is neither in the
// archive, nor being fetched, nor given up (a stop fell between its record and its request, or
// older code left it so) is fetched again in the start's first pass, from a real depot (Apache
// with mod_dav), and announced once, also behind 5,000 versions of a space that keeps no content;
// one queued already, one made here, one the file no longer shows, one whose blob is in the
// archive already and one of a space that keeps no content are not asked for by it. A version
// given up as damaged is looked at again at every start and taken in once it reads sound; so is a
// blob given up in the run, on its slow back-off (its "now" passed in), also one the synchroniser
// gave up, and a blob the depot does not have is given up like a damaged one: a bounded number of
// fetches, told once.
#include "DownloadResultSupport.h"
#include "OwnServerSupport.h"
#include "WebDavSupport.h"

#include "EventsAndMessages/CEventBlobError.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "ReaderWriter/HostServerCom/CNetworkSettings.h"
#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "ReaderWriter/ReaderWriter/CJobContainer.h"
#include "ReaderWriter/ReaderWriter/CJobManager.h"
#include "TestSupport.h"
#include "dbapi/CHistoryText.h"
#include "misc/DamagedBlobs.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtTest>

#include <limits>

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

// The depot's copy written anew, as changed `ageSeconds` ago (its entity tag is the server's,
// from its size and time of change).
bool replaceOnDepot(const QString &path, const QByteArray &data, int ageSeconds)
{
    if (!writeAll(path, data))
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadWrite)
        && file.setFileTime(
            QDateTime::currentDateTimeUtc().addSecs(-ageSeconds), QFileDevice::FileModificationTime);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QByteArray cOwnPassword("00aa11bb22cc33dd");

// The blob with its bytes changed where it is read first, of the same size.
QByteArray damagedCopyOf(const QByteArray &blob)
{
    QByteArray damaged = blob;
    damaged.replace("104729 ", "XXXXXX ");
    return damaged;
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
    void givenUpIsLookedAtAgain_data();
    void givenUpIsLookedAtAgain();
    void cheapLookFirst_data();
    void cheapLookFirst();
    void startsAskOneSmallRequest_data();
    void startsAskOneSmallRequest();
    void startsAndPassesAreBounded_data();
    void startsAndPassesAreBounded();
    void synchroniserGiveUpWaitsItsPause();
    void takenInIsToldAtOnce();

private:
    // A space kept as metadata only with `versions` current versions of other members, none in
    // the archive: what a start's sweep must pass over without a word.
    bool addMetadataOnlySpace(int versions);
    // Waits until `ended` downloads ended (the count's signal), and fails, naming what happened,
    // when more did.
    void waitEnded(int ended);
    // A job manager started on the test's database, its queue handed to the transfer manager.
    // What it tells the history of a blob that came after all is counted.
    std::unique_ptr<CJobManager> startJobs();

    std::unique_ptr<TestSupport::TempDir> m_DavDir;
    std::unique_ptr<CApacheDav> m_Apache;
    std::unique_ptr<CFaultProxy> m_Proxy;
    std::unique_ptr<COwnServer> m_Own;
    QString m_Gid;
    QString m_DepotBlob;
    QByteArray m_Blob;
    QString m_OwnDevice;
    int m_Run = 0;
    int m_CameAfterAll = 0;
};

void TstStartSweep::initTestCase()
{
    QVERIFY(startFrame("startsweep"));
    CNetworkSettings::instance()->reinit();
    m_Blob = sweepBlob();
    m_OwnDevice = QV2GlobalData()->getGlobalDeviceID();
    QString error;
    QVERIFY2(WebDavTest::startBed(m_DavDir, m_Apache, m_Proxy, error), qPrintable(error));
    m_Own = std::make_unique<COwnServer>();
    QVERIFY(m_Own->start());
}

void TstStartSweep::init()
{
    DamagedBlobs::shared().clear();
    QVERIFY(freshCase(QStringLiteral("sweep")));
    m_Manager->m_RealPreparation = true;
    m_Gid = JobQueueTest::CQueueFixture::uniqueID(QStringLiteral("0123456789ABCDEF%1S").arg(++m_Run));
    // The space on the depot, its blob there.
    const QString root = m_Apache->folder(QStringLiteral("open")) + QStringLiteral("/sweep");
    m_DepotBlob = root + QStringLiteral("/data/%1/%2").arg(m_Gid.mid(16, 3), m_Gid);
    QVERIFY(writeAll(m_DepotBlob, m_Blob));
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
    m_Own->clearRequests();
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
    // Asked for by the start's look at what was given up (not by the sweep).
    QTest::addColumn<bool>("looked");
    QTest::addColumn<bool>("fetched");
    // As a stop between the version's record and its request left it: a version row, no archive
    // file, no download row, not given up.
    QTest::newRow("recorded, its request lost") << QStringLiteral("lost") << true << false << true;
    // The 5,000 versions of another space's members, kept as metadata only, come first by id.
    QTest::newRow("behind 5,000 versions of a metadata-only space")
        << QStringLiteral("behind") << true << false << true;
    // Flagged by an earlier run (or older code): looked at again at the start, and taken in.
    QTest::newRow("given up as damaged") << QStringLiteral("damaged") << false << true << true;
    // Fetched by the queue's own rebuild, once.
    QTest::newRow("queued already") << QStringLiteral("queued") << false << false << true;
    QTest::newRow("made here") << QStringLiteral("own") << false << false << false;
    QTest::newRow("an older version of the file") << QStringLiteral("older") << false << false << false;
    // Its download finished before the stop; its event takes it into the folder.
    QTest::newRow("in the archive already") << QStringLiteral("archived") << false << false << false;
    QTest::newRow("a space that keeps no content") << QStringLiteral("metadata") << false << false << false;
}

void TstStartSweep::leftWithoutItsDownload()
{
    QFETCH(QString, state);
    QFETCH(bool, swept);
    QFETCH(bool, looked);
    QFETCH(bool, fetched);
    JobQueueTest::CQueueFixture &f = *m_Fixture;
    if (state == QLatin1String("behind"))
        QVERIFY(addMetadataOnlySpace(5000));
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
    auto jobs = startJobs();
    QCOMPARE(CJobContainer::instance()->getBlobDownloadCount(), fetched ? 1 : 0);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM tbl_transferload")),
        rowsBefore + (swept || looked ? 1 : 0));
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
        // Given up before, it goes to the synchroniser: no longer flagged; once taken in, the next
        // look tells that it came after all, once, and keeps nothing of it.
        QCOMPARE(
            f.count(QStringLiteral("SELECT Flags & 16 FROM tbl_version WHERE GlobalID = '%1'").arg(m_Gid)),
            0);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM tbl_ledger WHERE Kind = 1")), looked ? 1 : 0);
        QVERIFY(f.db().exec(version.arg(QStringLiteral("Flags = Flags | 8"), m_Gid)));
        QCOMPARE(jobs->lookAgainAtGivenUpBlobs(CLedgerSchedule::wallNowMs()), 0);
        QCOMPARE(m_CameAfterAll, looked ? 1 : 0);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM tbl_ledger WHERE Kind = 1")), 0);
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

void TstStartSweep::cheapLookFirst_data()
{
    // What the depot holds when the look is due, after it gave the blob damaged three times.
    QTest::addColumn<QString>("then");
    // Requests of the look: HEADs of the blob, GETs beyond the bounded fast reads.
    QTest::addColumn<int>("heads");
    QTest::addColumn<int>("gets");
    // The cheap request found another copy: the whole fetch comes with the next pass of looks.
    QTest::addColumn<bool>("nextPass");
    QTest::addColumn<bool>("takenIn");
    // The row's cause after the look: 0 damaged, 1 missing on the depot.
    QTest::addColumn<int>("cause");
    // The damaged copy, unchanged: a cheap request, nothing fetched.
    QTest::newRow("damaged on the depot, unchanged")
        << QStringLiteral("unchanged") << 1 << 0 << false << false << 0;
    // Replaced by a sound copy (a new entity tag): fetched whole by the next pass and taken in.
    QTest::newRow("replaced by a sound copy") << QStringLiteral("sound") << 1 << 1 << true << true << 0;
    // The depot fails at the cheap request: it cannot tell, the next pass fetches whole (the copy
    // still damaged).
    QTest::newRow("the cheap request fails") << QStringLiteral("headFails") << 1 << 1 << true << false << 0;
    // No copy kept with the row (an older row): the whole fetch, no cheap request.
    QTest::newRow("no copy kept") << QStringLiteral("noCopy") << 0 << 1 << false << false << 0;
    // Gone from the depot: the cheap request's 404 is a look that found it missing.
    QTest::newRow("gone from the depot") << QStringLiteral("removed") << 1 << 0 << false << false << 1;
}

// A look at a blob given up as damaged on a WebDAV depot takes a cheap look first (one HEAD):
// while the depot still holds the very copy refused (the same strong entity tag), nothing is
// fetched, the next pause doubles, nothing new is told and the person's log has one line for it;
// another copy is fetched whole by the next pass of looks (within the bytes a pass may fetch).
// A start's look is a cheap one too.
void TstStartSweep::cheapLookFirst()
{
    QFETCH(QString, then);
    QFETCH(int, heads);
    QFETCH(int, gets);
    QFETCH(bool, nextPass);
    QFETCH(bool, takenIn);
    QFETCH(int, cause);
    JobQueueTest::CQueueFixture &f = *m_Fixture;
    QVERIFY(f.addVersion(m_Space, QStringLiteral("sweep.txt"), m_Gid.toLatin1(), m_Blob));
    const QString archive = CJobManager::archiveFileOf(f.globalSpaceID(m_Space), m_Gid);
    // The depot's own copy is damaged (the blob's size, other bytes), changed an hour ago.
    QByteArray damaged = m_Blob;
    damaged.replace("104729 ", "XXXXXX ");
    QVERIFY(damaged != m_Blob && damaged.size() == m_Blob.size());
    QVERIFY(replaceOnDepot(m_DepotBlob, damaged, 2 * 3600));
    const QString givenUp = QStringLiteral("history 68 %1 corrupted.").arg(m_Gid);
    const QString flag
        = QStringLiteral("SELECT Flags & 16 FROM tbl_version WHERE GlobalID = '%1'").arg(m_Gid);
    const QString row
        = QStringLiteral("SELECT COUNT(*) FROM tbl_ledger WHERE Kind = 1 AND Looks = %1 AND Cause = %2");
    const QString stillLine = QStringLiteral("is still the copy the depot gave damaged");
    TestSupport::LogCapture log;
    CSlotManager::instance()->setSlotCount(2);
    auto jobs = startJobs();
    QTRY_VERIFY_WITH_TIMEOUT(m_Log->count(givenUp) == 1, TestSupport::cLoadedMachineMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_Log->count(QStringLiteral("count 2 0 ")), 1, TestSupport::cLoadedMachineMs);
    QCOMPARE(m_Proxy->count("GET", m_Gid.toLatin1()), DamagedBlobs::cMaxFetches);
    QCOMPARE(f.count(row.arg(0).arg(0)), 1);
    // What names the depot's copy that was refused is kept with the row.
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM tbl_ledger WHERE Kind = 1 AND CopyTag LIKE '\"%\"' "
                                    "AND CopySize = %1")
                         .arg(m_Blob.size())),
        1);

    if (then == QLatin1String("sound")) {
        QVERIFY(replaceOnDepot(m_DepotBlob, m_Blob, 3600));
    } else if (then == QLatin1String("headFails")) {
        CFaultRule rule;
        rule.method = "HEAD";
        rule.pathPart = m_Gid.toLatin1();
        rule.action = CFaultRule::eStatus;
        rule.status = 500;
        m_Proxy->addRule(rule);
    } else if (then == QLatin1String("noCopy")) {
        QVERIFY(f.db().exec(
            QStringLiteral("UPDATE tbl_ledger SET CopyTag = NULL, CopySize = NULL, CopyModified = NULL")));
    } else if (then == QLatin1String("removed")) {
        QVERIFY(QFile::remove(m_DepotBlob));
    }

    const qint64 now = CLedgerSchedule::wallNowMs();
    const qint64 first = CLedgerSchedule(ELedgerKind::eGivenUpBlob).firstPauseMs();
    QCOMPARE(jobs->lookAgainAtGivenUpBlobs(now + first + 60000), 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_Log->count(QStringLiteral("count 2 0 ")), 2, TestSupport::cLoadedMachineMs);
    if (nextPass) {
        // One small request, nothing fetched yet: the row is due for its whole fetch at once (another
        // copy, cause 3), not counted as a look, nothing told.
        QCOMPARE(m_Proxy->count("HEAD", m_Gid.toLatin1()), 1);
        QCOMPARE(m_Proxy->count("GET", m_Gid.toLatin1()), DamagedBlobs::cMaxFetches);
        QCOMPARE(f.count(row.arg(0).arg(3)), 1);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM tbl_ledger WHERE CopyTag IS NULL")), 1);
        QCOMPARE(jobs->lookAgainAtGivenUpBlobs(now + first + 60000), 1);
        QTRY_COMPARE_WITH_TIMEOUT(
            m_Log->count(QStringLiteral("count 2 0 ")), 3, TestSupport::cLoadedMachineMs);
    }
    if (takenIn)
        QTRY_COMPARE_WITH_TIMEOUT(
            m_Log->count(QStringLiteral("event 59 ")), 1, TestSupport::cLoadedMachineMs);
    QCOMPARE(m_Proxy->count("HEAD", m_Gid.toLatin1()), heads);
    QCOMPARE(m_Proxy->count("GET", m_Gid.toLatin1()), DamagedBlobs::cMaxFetches + gets);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM tbl_transferload")), 0);
    QCOMPARE(m_Log->count(givenUp), 1);
    if (takenIn) {
        // As a look's whole fetch takes a sound copy in today: no longer flagged, the synchroniser's.
        QCOMPARE(readAll(archive), m_Blob);
        QCOMPARE(f.count(flag), 0);
        QCOMPARE(log.lines(QtWarningMsg).filter(stillLine).size(), 0);
    } else {
        QVERIFY(!QFileInfo::exists(archive));
        QCOMPARE(f.count(flag), 16);
        QCOMPARE(f.count(row.arg(1).arg(cause)), 1);
        // The pause doubled, as after a whole fetch that found it damaged.
        QCOMPARE(jobs->lookAgainAtGivenUpBlobs(now + first + 120000), 0);
    }
    QCOMPARE(log.lines(QtWarningMsg).filter(stillLine).size(), then == QLatin1String("unchanged") ? 1 : 0);

    if (then == QLatin1String("unchanged")) {
        // The next look alike, without another warning; so is a start's look: one small request.
        QCOMPARE(jobs->lookAgainAtGivenUpBlobs(now + 3 * first + 120000), 1);
        QTRY_COMPARE_WITH_TIMEOUT(
            m_Log->count(QStringLiteral("count 2 0 ")), 3, TestSupport::cLoadedMachineMs);
        QCOMPARE(m_Proxy->count("HEAD", m_Gid.toLatin1()), 2);
        QCOMPARE(m_Proxy->count("GET", m_Gid.toLatin1()), DamagedBlobs::cMaxFetches);
        QCOMPARE(f.count(row.arg(2).arg(0)), 1);
        QCOMPARE(log.lines(QtWarningMsg).filter(stillLine).size(), 1);
        QCOMPARE(m_Log->count(givenUp), 1);
        jobs->onTermination();
        jobs = startJobs();
        m_Manager->onNewJobs();
        QTRY_COMPARE_WITH_TIMEOUT(
            m_Log->count(QStringLiteral("count 2 0 ")), 4, TestSupport::cLoadedMachineMs);
        QCOMPARE(m_Proxy->count("HEAD", m_Gid.toLatin1()), 3);
        QCOMPARE(m_Proxy->count("GET", m_Gid.toLatin1()), DamagedBlobs::cMaxFetches);
        QCOMPARE(f.count(row.arg(3).arg(0)), 1);
        QCOMPARE(m_Log->count(givenUp), 1);
    }
    QVERIFY2(
        log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.lines(QtCriticalMsg).join(QLatin1Char('\n'))));
    QCOMPARE(log.lines(QtWarningMsg).filter(QStringLiteral("Connection lost")).size(), 0);
    jobs->onTermination();
}

void TstStartSweep::startsAskOneSmallRequest_data()
{
    QTest::addColumn<bool>("own");
    QTest::addColumn<bool>("changed");
    QTest::newRow("WebDAV, its copy unchanged") << false << false;
    QTest::newRow("WebDAV, its copy sound before the third start") << false << true;
    QTest::newRow("own protocol, its copy unchanged") << true << false;
    QTest::newRow("own protocol, its copy sound before the third start") << true << true;
}

// A blob given up as damaged costs each start one small request while the depot's copy is the one
// refused (a HEAD on WebDAV, a range of its first bytes on the own protocol) and nothing fetched;
// once the depot holds another copy, that start's request finds it and the copy is fetched whole
// (the pass after it) and taken in.
void TstStartSweep::startsAskOneSmallRequest()
{
    QFETCH(bool, own);
    QFETCH(bool, changed);
    JobQueueTest::CQueueFixture &f = *m_Fixture;
    const QByteArray damaged = damagedCopyOf(m_Blob);
    QVERIFY(damaged != m_Blob && damaged.size() == m_Blob.size());
    unsigned int space = m_Space;
    QString ownSpace;
    if (own) {
        ownSpace = QStringLiteral("own%1").arg(m_Run);
        m_Own->addSpace(ownSpace, cOwnPassword, 1);
        space = f.addSpace(ownSpace,
            {{QStringLiteral("URL"), QStringLiteral("127.0.0.1:%1/%2/").arg(m_Own->port()).arg(ownSpace)},
                {QStringLiteral("DepotType"), 2},
                {QStringLiteral("DepotUserName"), JobQueueTest::queueStoredCredential("user")},
                {QStringLiteral("DepotPassword"), JobQueueTest::queueStoredCredential(cOwnPassword)}});
        QVERIFY(space != 0);
        f.loadSpaces();
        QVERIFY(m_Own->putFile(ownSpace, QStringLiteral("data/%1D").arg(m_Gid), damaged));
    } else {
        QVERIFY(replaceOnDepot(m_DepotBlob, damaged, 2 * 3600));
    }
    QVERIFY(f.addVersion(space, QStringLiteral("sweep.txt"), m_Gid.toLatin1(), m_Blob));
    const QString archive = CJobManager::archiveFileOf(f.globalSpaceID(space), m_Gid);
    // The depot's requests of the blob: small ones (a HEAD; a range of at most a look's bytes from
    // its start) and those of whole fetches (a GET; a range from its start beyond that).
    const auto requests = [&](bool small) {
        if (!own)
            return m_Proxy->count(small ? "HEAD" : "GET", m_Gid.toLatin1());
        int counted = 0;
        for (const COwnServer::SRequest &request : m_Own->requests()) {
            if (request.method != "GET" || !request.path.contains(m_Gid))
                continue;
            const QByteArray seek = request.hasHeader("Seek-Pos")
                ? request.header("Seek-Pos")
                : request.queryItem(QStringLiteral("SeekPos")).toLatin1();
            const QByteArray length = request.hasHeader("Maximum-Length")
                ? request.header("Maximum-Length")
                : request.queryItem(QStringLiteral("MaximumLength")).toLatin1();
            if (seek.toULongLong() != 0)
                continue;
            const quint64 asked = length.toULongLong();
            counted += (asked != 0 && asked <= CDownload::cLookBytes) == small ? 1 : 0;
        }
        return counted;
    };
    const QString givenUp = QStringLiteral("history 68 %1 corrupted.").arg(m_Gid);
    const QString looks = QStringLiteral("SELECT COUNT(*) FROM tbl_ledger WHERE Kind = 1 AND Looks = %1");
    TestSupport::LogCapture log;
    CSlotManager::instance()->setSlotCount(2);
    auto jobs = startJobs();
    QTRY_VERIFY_WITH_TIMEOUT(m_Log->count(givenUp) == 1, TestSupport::cLoadedMachineMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_Log->count(QStringLiteral("count 2 0 ")), 1, TestSupport::cLoadedMachineMs);
    QCOMPARE(requests(false), DamagedBlobs::cMaxFetches);
    QCOMPARE(requests(true), 0);
    QCOMPARE(f.count(looks.arg(0)), 1);

    int ended = 1;
    for (int start = 1; start <= 3; ++start) {
        const bool sound = changed && start == 3;
        if (sound) {
            if (own)
                QVERIFY(m_Own->putFile(ownSpace, QStringLiteral("data/%1D").arg(m_Gid), m_Blob));
            else
                QVERIFY(replaceOnDepot(m_DepotBlob, m_Blob, 3600));
        }
        jobs->onTermination();
        jobs = startJobs();
        m_Manager->onNewJobs();
        waitEnded(++ended);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(requests(true), start);
        QCOMPARE(requests(false), DamagedBlobs::cMaxFetches);
        if (!sound) {
            QCOMPARE(f.count(looks.arg(start)), 1);
            continue;
        }
        // Another copy: the next pass fetches it whole, and it is taken in.
        QCOMPARE(jobs->lookAgainAtGivenUpBlobs(CLedgerSchedule::wallNowMs()), 1);
        QTRY_COMPARE_WITH_TIMEOUT(
            m_Log->count(QStringLiteral("event 59 ")), 1, TestSupport::cLoadedMachineMs);
        waitEnded(++ended);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(requests(false), DamagedBlobs::cMaxFetches + 1);
        QCOMPARE(requests(true), start);
        QCOMPARE(readAll(archive), m_Blob);
    }
    QCOMPARE(QFileInfo::exists(archive), changed);
    QCOMPARE(m_Log->count(givenUp), 1);
    QVERIFY2(
        log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.lines(QtCriticalMsg).join(QLatin1Char('\n'))));
    jobs->onTermination();
}

// A blob the synchroniser gives up in a run (its archived copy refused: the version flagged
// corrupted, no row of the transfer manager's) waits the first pause for its first look, as one the
// transfer manager gives up does, and not the next tick of the look timer.
void TstStartSweep::synchroniserGiveUpWaitsItsPause()
{
    JobQueueTest::CQueueFixture &f = *m_Fixture;
    QVERIFY(f.addVersion(m_Space, QStringLiteral("sweep.txt"), m_Gid.toLatin1(), m_Blob));
    const QString archive = f.writeArchiveBlob(m_Space, m_Gid, m_Blob);
    QVERIFY(!archive.isEmpty());
    const QString flag
        = QStringLiteral("SELECT Flags & 16 FROM tbl_version WHERE GlobalID = '%1'").arg(m_Gid);
    TestSupport::LogCapture log;
    CSlotManager::instance()->setSlotCount(2);
    auto jobs = startJobs();
    QCOMPARE(CJobContainer::instance()->getBlobDownloadCount(), 0);

    // The synchroniser refused the archived copy a bounded number of times and gave it up.
    QVERIFY(QFile::remove(archive));
    QVERIFY(
        f.db().exec(QStringLiteral("UPDATE tbl_version SET Flags = 16 WHERE GlobalID = '%1'").arg(m_Gid)));
    const qint64 now = CLedgerSchedule::wallNowMs();
    const qint64 first = CLedgerSchedule(ELedgerKind::eGivenUpBlob).firstPauseMs();
    QCOMPARE(jobs->lookAgainAtGivenUpBlobs(now), 0);
    QCOMPARE(
        f.count(QStringLiteral("SELECT COUNT(*) FROM tbl_ledger WHERE Kind = 1 AND Looks = 0 AND Cause = 2 "
                               "AND NextLook >= %1")
                    .arg(now + first)),
        1);
    QCOMPARE(jobs->lookAgainAtGivenUpBlobs(now + first - 1000), 0);
    QCOMPARE(m_Proxy->count("GET", m_Gid.toLatin1()), 0);

    // Its pause over, one look: the depot's sound copy is taken in, told once it is.
    QCOMPARE(jobs->lookAgainAtGivenUpBlobs(now + first + 60000), 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_Log->count(QStringLiteral("event 59 ")), 1, TestSupport::cLoadedMachineMs);
    QCOMPARE(m_Proxy->count("GET", m_Gid.toLatin1()), 1);
    QCOMPARE(readAll(archive), m_Blob);
    QCOMPARE(f.count(flag), 0);
    QVERIFY(f.db().exec(
        QStringLiteral("UPDATE tbl_version SET Flags = Flags | 8 WHERE GlobalID = '%1'").arg(m_Gid)));
    QCOMPARE(jobs->lookAgainAtGivenUpBlobs(now + first + 60000), 0);
    QCOMPARE(m_CameAfterAll, 1);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM tbl_ledger WHERE Kind = 1")), 0);
    QVERIFY2(
        log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.lines(QtCriticalMsg).join(QLatin1Char('\n'))));
    jobs->onTermination();
}

void TstStartSweep::startsAndPassesAreBounded_data()
{
    // Rows given up (all due, as after a long stop), each blob's size, and whether a small request
    // can tell (the copy refused is known); what a start asks for, then each pass after it.
    QTest::addColumn<int>("rows");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("copyKnown");
    QTest::addColumn<int>("atStart");
    QTest::addColumn<int>("atPass");
    const qint64 mib = 1024 * 1024;
    // A start looks at 100 of them, one small request each; a pass at 20.
    QTest::newRow("150 small requests") << 150 << 300 * mib << true << 100 << 20;
    // Whole fetches: within 256 MiB a start and 64 MiB a pass (counting those on their way).
    QTest::newRow("150 whole fetches of 1 MiB") << 150 << mib << false << 100 << 0;
    QTest::newRow("150 whole fetches of 100 KiB") << 150 << 100 * 1024LL << false << 100 << 20;
    QTest::newRow("40 whole fetches of 100 MiB") << 40 << 100 * mib << false << 2 << 0;
    // The first whole fetch of a start goes whatever its size.
    QTest::newRow("5 whole fetches of 300 MiB") << 5 << 300 * mib << false << 1 << 0;
    QTest::newRow("5 whole fetches of a size not known") << 5 << qint64(-1) << false << 1 << 0;
}

// Rows that fell due while the program was off never come at once: a start looks at a bounded
// number of them and fetches a bounded number of bytes whole, and so does each pass after it
// (whole fetches still on their way count against it); the rest stay due.
void TstStartSweep::startsAndPassesAreBounded()
{
    QFETCH(int, rows);
    QFETCH(qint64, size);
    QFETCH(bool, copyKnown);
    QFETCH(int, atStart);
    QFETCH(int, atPass);
    JobQueueTest::CQueueFixture &f = *m_Fixture;
    QVERIFY(f.db().exec(
        QStringLiteral("INSERT INTO tbl_ledger (SpaceID, Kind, ItemKey, Looks, NextLook, Since, "
                       "Cause, Name, Size, CopyTag, CopySize) SELECT %1, 1, CONCAT('GVB', seq), 0, "
                       "seq, 0, 0, CONCAT('b', seq), %2, %3, %4 FROM seq_1_to_%5")
            .arg(m_Space)
            .arg(size < 0 ? QStringLiteral("NULL") : QString::number(size))
            .arg(copyKnown ? QStringLiteral("CONCAT('\"t', seq, '\"')") : QStringLiteral("NULL"))
            .arg(copyKnown ? QString::number(size) : QStringLiteral("NULL"))
            .arg(rows)));
    const QString asked = QStringLiteral("SELECT COUNT(*) FROM tbl_transferload");
    // The start: the job manager's first pass (its rows queued by the queue's rebuild). No transfer
    // runs: what is asked for stays asked for.
    auto jobs = std::make_unique<CJobManager>(nullptr, m_Fixture->db().dataBaseName());
    jobs->onJobManagerStarted();
    QCOMPARE(f.count(asked), atStart);
    // A pass: the start's downloads are on their way still.
    QCOMPARE(jobs->lookAgainAtGivenUpBlobs(CLedgerSchedule::wallNowMs()), atPass);
    QCOMPARE(f.count(asked), atStart + atPass);
    QCOMPARE(CJobContainer::instance()->getBlobDownloadCount(), atStart + atPass);
    jobs->onTermination();
}

void TstStartSweep::waitEnded(int ended)
{
    const QString line = QStringLiteral("count 2 0 ");
    QTRY_VERIFY2_WITH_TIMEOUT(m_Log->count(line) >= ended, qPrintable(m_Log->m_Lines.join(QLatin1Char('\n'))),
        TestSupport::cLoadedMachineMs);
    QVERIFY2(m_Log->count(line) == ended, qPrintable(m_Log->m_Lines.join(QLatin1Char('\n'))));
}

std::unique_ptr<CJobManager> TstStartSweep::startJobs()
{
    // Online from its start, as the program's is.
    auto jobs = std::make_unique<CJobManager>(nullptr, m_Fixture->db().dataBaseName());
    connect(jobs.get(), &CJobManager::doNewJobs, m_Manager.get(), &CTransferManager::onNewJobs);
    connect(
        m_Manager.get(), &CTransferManager::doNewTransferCount, jobs.get(), &CJobManager::onNewTransferCount);
    m_CameAfterAll = 0;
    connect(jobs.get(), &CJobManager::doNewEventForHistory, this, [this](AEvent *event) {
        auto *told = dynamic_cast<CEventBlobError *>(event);
        if (told && told->getGlobalID() == m_Gid
            && told->getErrorMessage() == CHistoryText::source(CHistoryText::cArrivedAfterAll)
            && told->getFileInfo() && told->getFileInfo()->getFileName() == QLatin1String("sweep.txt"))
            ++m_CameAfterAll;
        IGuardedEmit::deleteEvent(event);
    });
    jobs->onJobManagerStarted();
    return jobs;
}

bool TstStartSweep::addMetadataOnlySpace(int versions)
{
    JobQueueTest::CQueueFixture &f = *m_Fixture;
    const unsigned int space
        = f.addSpace(QStringLiteral("metadata"), {{QStringLiteral("DownloadContent"), 1}});
    if (space == 0)
        return false;
    // One statement each: files, then their versions, then the files' current version.
    const bool made
        = f.db().exec(QStringLiteral("INSERT INTO tbl_file (SpaceID, CreatorID, Name, Path, GlobalID, "
                                     "Flags) SELECT %1, 'OTHERDEVICE', CONCAT('m', seq), '/', "
                                     "CONCAT('FMETA', seq), 0 FROM seq_1_to_%2")
                          .arg(space)
                          .arg(versions))
        && f.db().exec(QStringLiteral("INSERT INTO tbl_version (SpaceID, FileID, CreatorID, GlobalID, Size, "
                                      "ArchiveSize, VersionNo, Flags) SELECT SpaceID, ID, CreatorID, "
                                      "CONCAT('VMETA', ID), 10, 10, 1, 0 FROM tbl_file WHERE SpaceID = %1 "
                                      "AND GlobalID LIKE 'FMETA%'")
                           .arg(space))
        && f.db().exec(QStringLiteral("UPDATE tbl_file f, tbl_version v SET f.CurrentVersionID = v.ID WHERE "
                                      "v.FileID = f.ID AND v.SpaceID = %1")
                           .arg(space));
    f.loadSpaces();

    return made
        && f.count(QStringLiteral(
               "SELECT COUNT(*) FROM tbl_file f, tbl_version v WHERE v.ID = f.CurrentVersionID "
               "AND f.SpaceID = %1")
                       .arg(space))
        == versions;
}

void TstStartSweep::givenUpIsLookedAtAgain_data()
{
    // What the depot answers for a while to the blob's reads before it is sound again.
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("to");
    // The damaged copy came with the depot's own headers (its entity tag): every look takes the
    // depot's copy for the one refused with a cheap request and fetches nothing, until the look
    // that fetches whole all the same (every eighth).
    QTest::addColumn<bool>("headersKept");
    // A body of the blob's size that is not the blob (its fingerprint recorded).
    QTest::newRow("wrong content") << int(CFaultRule::eRewriteBody) << 200 << QByteArray("XXXXXX ") << true;
    // A short answer of the depot's own (a range of another length); a gateway's "please wait" in
    // its place is no answer of the depot's at all, the depot away (not a damaged blob).
    QTest::newRow("a short answer") << int(CFaultRule::eStatus) << 206 << QByteArray("please wait") << false;
    // The depot does not have it (yet), to a GET and to a HEAD.
    QTest::newRow("not on the depot") << int(CFaultRule::eStatus) << 404 << QByteArray() << false;
}

// A blob given up after its bounded fast reads is not given up for good: its version flagged
// corrupted, told once, and kept for a slow look; once the depot answers sound the look takes it
// in in the same run (no new version), on the back-off's clock. A look costs one small request
// where that can tell (a blob missing, a copy whose entity tag is known), a whole fetch otherwise;
// a start's look alike.
void TstStartSweep::givenUpIsLookedAtAgain()
{
    QFETCH(int, action);
    QFETCH(int, status);
    QFETCH(QByteArray, to);
    QFETCH(bool, headersKept);
    JobQueueTest::CQueueFixture &f = *m_Fixture;
    QVERIFY(f.addVersion(m_Space, QStringLiteral("sweep.txt"), m_Gid.toLatin1(), m_Blob));
    const QString archive = CJobManager::archiveFileOf(f.globalSpaceID(m_Space), m_Gid);
    CFaultRule rule;
    rule.method = "GET";
    rule.pathPart = m_Gid.toLatin1();
    rule.action = CFaultRule::EAction(action);
    rule.status = status;
    rule.from = "104729 ";
    rule.to = to;
    if (status == 206)
        rule.headers = {qMakePair(QByteArray("Content-Range"),
            "bytes 0-" + QByteArray::number(to.size() - 1) + '/' + QByteArray::number(to.size()))};
    m_Proxy->addRule(rule);
    const bool missing = status == 404;
    if (missing) {
        rule.method = "HEAD";
        m_Proxy->addRule(rule);
    }
    const QString givenUp
        = QStringLiteral("history 68 %1 %2")
              .arg(m_Gid,
                  missing ? QStringLiteral("File not found on Server.") : QStringLiteral("corrupted."));
    const QString flag
        = QStringLiteral("SELECT Flags & 16 FROM tbl_version WHERE GlobalID = '%1'").arg(m_Gid);
    const QString looks = QStringLiteral("SELECT COUNT(*) FROM tbl_ledger WHERE Kind = 1 AND Looks = %1");
    TestSupport::LogCapture log;
    CSlotManager::instance()->setSlotCount(2);
    auto jobs = startJobs();
    // The bounded fast reads (2 s and 4 s apart), then given up: flagged, kept, told once.
    QTRY_VERIFY_WITH_TIMEOUT(m_Log->count(givenUp) == 1, TestSupport::cLoadedMachineMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_Log->count(QStringLiteral("count 2 0 ")), 1, TestSupport::cLoadedMachineMs);
    QCOMPARE(m_Proxy->count("GET", m_Gid.toLatin1()), DamagedBlobs::cMaxFetches);
    QCOMPARE(f.count(flag), 16);
    QCOMPARE(f.count(looks.arg(0)), 1);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM tbl_transferload")), 0);
    QVERIFY(!QFileInfo::exists(archive));

    // Still wrong at the first look: one request, given up again without a word, the next look
    // later. A blob missing, or whose copy's tag is known, costs a HEAD; else a whole fetch.
    const bool cheap = headersKept || missing;
    qint64 now = CLedgerSchedule::wallNowMs();
    const CLedgerSchedule schedule(ELedgerKind::eGivenUpBlob);
    QCOMPARE(jobs->lookAgainAtGivenUpBlobs(now), 0);
    QCOMPARE(jobs->lookAgainAtGivenUpBlobs(now + schedule.pauseAfter(0) + 60000), 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_Log->count(QStringLiteral("count 2 0 ")), 2, TestSupport::cLoadedMachineMs);
    QCOMPARE(m_Proxy->count("GET", m_Gid.toLatin1()), DamagedBlobs::cMaxFetches + (cheap ? 0 : 1));
    QCOMPARE(m_Proxy->count("HEAD", m_Gid.toLatin1()), cheap ? 1 : 0);
    QCOMPARE(m_Log->count(givenUp), 1);
    QCOMPARE(f.count(looks.arg(1)), 1);
    // The pause doubled: not due at the first pause's end, due after twice of it.
    QCOMPARE(jobs->lookAgainAtGivenUpBlobs(now + schedule.pauseAfter(0) + 120000), 0);
    now += schedule.pauseAfter(0) + 60000;

    // The depot sound again: the looks take it in, in this run, without a new version, and hand it
    // to the synchroniser (no longer flagged); once taken in, it is told once.
    m_Proxy->clearRules();
    int ended = 2;
    if (headersKept) {
        // The depot's copy is the one refused, as far as any small request can tell: the looks
        // fetch nothing, a start's look neither, until the eighth look fetches whole.
        for (unsigned int look = 2; look < CJobManager::cWholeLookEvery; ++look) {
            if (look == 4) {
                jobs->onTermination();
                jobs = startJobs();
                m_Manager->onNewJobs();
            } else {
                now += schedule.pauseAfter(look - 1);
                QCOMPARE(jobs->lookAgainAtGivenUpBlobs(now), 1);
            }
            waitEnded(++ended);
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(m_Proxy->count("HEAD", m_Gid.toLatin1()), int(look));
            QCOMPARE(m_Proxy->count("GET", m_Gid.toLatin1()), DamagedBlobs::cMaxFetches);
            QCOMPARE(f.count(looks.arg(look)), 1);
            QCOMPARE(f.count(flag), 16);
        }
        now += schedule.pauseAfter(CJobManager::cWholeLookEvery - 1);
        QCOMPARE(jobs->lookAgainAtGivenUpBlobs(now), 1);
    } else if (missing) {
        // There again: its HEAD finds a copy, the next pass fetches it whole.
        now += schedule.pauseAfter(1);
        QCOMPARE(jobs->lookAgainAtGivenUpBlobs(now), 1);
        waitEnded(++ended);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(m_Proxy->count("HEAD", m_Gid.toLatin1()), 2);
        QCOMPARE(m_Proxy->count("GET", m_Gid.toLatin1()), DamagedBlobs::cMaxFetches);
        QCOMPARE(jobs->lookAgainAtGivenUpBlobs(now), 1);
    } else {
        now += schedule.pauseAfter(1);
        QCOMPARE(jobs->lookAgainAtGivenUpBlobs(now), 1);
    }
    QTRY_VERIFY2_WITH_TIMEOUT(m_Log->count(QStringLiteral("event 59 ")) == 1,
        qPrintable(m_Log->m_Lines.join(QLatin1Char('\n'))), TestSupport::cLoadedMachineMs);
    waitEnded(++ended);
    if (QTest::currentTestFailed())
        return;
    // One whole fetch took it in.
    QCOMPARE(m_Proxy->count("GET", m_Gid.toLatin1()), DamagedBlobs::cMaxFetches + (cheap ? 1 : 2));
    QCOMPARE(readAll(archive), m_Blob);
    QCOMPARE(f.count(flag), 0);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM tbl_transferload")), 0);
    QCOMPARE(m_CameAfterAll, 0);
    QVERIFY(f.db().exec(
        QStringLiteral("UPDATE tbl_version SET Flags = Flags | 8 WHERE GlobalID = '%1'").arg(m_Gid)));
    QCOMPARE(jobs->lookAgainAtGivenUpBlobs(now), 0);
    QCOMPARE(m_CameAfterAll, 1);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM tbl_ledger WHERE Kind = 1")), 0);
    QCOMPARE(m_Log->count(givenUp), 1);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM tbl_version WHERE SpaceID = %1").arg(m_Space)), 1);
    // Nothing more is looked at, at any time.
    QCOMPARE(jobs->lookAgainAtGivenUpBlobs(std::numeric_limits<qint64>::max()), 0);
    QVERIFY2(
        log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.lines(QtCriticalMsg).join(QLatin1Char('\n'))));
    QCOMPARE(log.lines(QtWarningMsg).filter(QStringLiteral("Connection lost")).size(), 0);
    jobs->onTermination();
}

// A blob given up before that the synchroniser has taken in is told when the synchroniser says so,
// not a look's pause later: the good news comes while the person still looks at the file.
void TstStartSweep::takenInIsToldAtOnce()
{
    JobQueueTest::CQueueFixture &f = *m_Fixture;
    QVERIFY(f.addVersion(m_Space, QStringLiteral("sweep.txt"), m_Gid.toLatin1(), m_Blob));
    auto jobs = startJobs();
    // Given up, then taken in: archived and no longer flagged, its row still kept.
    QVERIFY(
        f.db().exec(QStringLiteral("INSERT INTO tbl_ledger (SpaceID, Kind, ItemKey, Looks, NextLook, Since, "
                                   "Cause, Name, Size) VALUES (%1, 1, '%2', 1, %4, 0, 2, 'sweep.txt', %3)")
                        .arg(m_Space)
                        .arg(m_Gid)
                        .arg(m_Blob.size())
                        .arg(CLedgerSchedule::wallNowMs() + 3600000)));
    QVERIFY(f.db().exec(
        QStringLiteral("UPDATE tbl_version SET Flags = (Flags | 8) & ~16 WHERE GlobalID = '%1'").arg(m_Gid)));
    QCOMPARE(m_CameAfterAll, 0);
    // Several contents taken in at once are told in one pass, each once.
    jobs->onContentTakenIn();
    jobs->onContentTakenIn();
    QTRY_COMPARE(m_CameAfterAll, 1);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM tbl_ledger WHERE Kind = 1")), 0);
    jobs->onContentTakenIn();
    QTest::qWait(0);
    QCoreApplication::processEvents();
    QCOMPARE(m_CameAfterAll, 1);
    jobs->onTermination();
}

QTEST_GUILESS_MAIN(TstStartSweep)
#include "tst_startsweep.moc"
