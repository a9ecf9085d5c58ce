// The download road end to end: a queued blob download is prepared by the transfer manager,
// fetched from a real depot (the own protocol's test server, Apache with mod_dav), checked and
// moved into the archive, and announced once; with faults on the way it still ends with the blob
// whole in the archive, or given up where the depot has no such blob.
#include "DownloadResultSupport.h"
#include "OwnServerSupport.h"
#include "WebDavSupport.h"

#include "IniFile/CIniFileSettings.h"
#include "ReaderWriter/HostServerCom/CNetworkSettings.h"
#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "ReaderWriter/HostServerCom/CSpecialDAVDownload.h"
#include "ReaderWriter/ReaderWriter/CJobContainer.h"
#include "ReaderWriter/ReaderWriter/CJobManager.h"
#include "TestBlob.h"
#include "TestSupport.h"
#include "archiveManager/CArchiveManager.h"
#include "cryptography/CBlobConverter.h"
#include "cryptography/CDecodedSideFiles.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "misc/DamagedBlobs.h"
#include "spaceFacts/CExternalSpaceController.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtTest>

using namespace DownloadTest;

namespace {

const QByteArray cRoadPassword("00aa11bb22cc33dd");
const int cRoadTimeOut = 20000;

QByteArray roadPlain()
{
    QByteArray out;
    for (int i = 0; out.size() < 700000; ++i)
        out += QByteArray::number(i * 7919) + ' ';
    return out;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

} // namespace

class TstDownloadRoad : public QObject, private CDownloadFrame
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void ownProtocolBlob();
    void ownProtocolBlobOfUnknownSize();
    void webDavBlob();
    void ownProtocolFaults_data();
    void ownProtocolFaults();
    void missingBlobIsGivenUp();
    void webDavFaults_data();
    void webDavFaults();
    void decodedOnceItsVersionIsRecorded_data();
    void decodedOnceItsVersionIsRecorded();
    void damagedBlobGivenUp_data();
    void damagedBlobGivenUp();

private:
    // Queues the blob's download from `url` and runs the manager until it announced the end.
    void runDownload(const QString &url, int waitMs = cRoadTimeOut, qint64 size = -2);
    void checkArchived();
    QString archived() const;
    QString temporary() const;

    std::unique_ptr<COwnServer> m_Own;
    std::unique_ptr<TestSupport::TempDir> m_DavDir;
    std::unique_ptr<CApacheDav> m_Apache;
    std::unique_ptr<CFaultProxy> m_Proxy;
    QString m_Gid;
    QByteArray m_Key;
    QByteArray m_Blob;
    int m_Run = 0;
};

void TstDownloadRoad::initTestCase()
{
    QVERIFY(startFrame("downloadroad"));
    OwnServer::setSetting(QStringLiteral("communication/blocksize"), 256000);
    OwnServer::setSetting(QStringLiteral("communication/timeout"), 1500);
    CNetworkSettings::instance()->reinit();

    // A real encrypted blob of a file version.
    CBlobConverter converter(
        65536, CCompressionSettings(5242880, 1, QString()), CEncryptionSettings(), CHasher::eMD5);
    m_Key = QByteArray(32, '\x5a');
    QByteArray iv(16, '\x11');
    qint64 size = 0;
    QVERIFY(converter.arrayToBlob(roadPlain(), m_Blob, m_Key, iv, size, true));
    QCOMPARE(size, qint64(m_Blob.size()));
    QVERIFY(m_Blob.size() > 256000);

    QString error;
    QVERIFY2(WebDavTest::startBed(m_DavDir, m_Apache, m_Proxy, error), qPrintable(error));
}

void TstDownloadRoad::init()
{
    DamagedBlobs::shared().clear();
    QVERIFY(freshCase(QStringLiteral("road")));
    m_Gid = JobQueueTest::CQueueFixture::uniqueID(QStringLiteral("0123456789ABCDEF%1R").arg(++m_Run));
    QVERIFY(m_Fixture->addVersion(m_Space, QStringLiteral("road.txt"), m_Gid.toLatin1()));
    m_Manager->m_RealPreparation = true;
    m_Own = std::make_unique<COwnServer>();
    QVERIFY(m_Own->start());
    m_Own->addSpace(QStringLiteral("alpha"), cRoadPassword, 7);
    QVERIFY(m_Own->putFile(QStringLiteral("alpha"), QStringLiteral("data/%1D").arg(m_Gid), m_Blob));
}

void TstDownloadRoad::cleanup()
{
    endCase();
    m_Own.reset();
}

QString TstDownloadRoad::archived() const
{
    return CJobManager::archiveFileOf(m_Fixture->globalSpaceID(m_Space), m_Gid);
}

QString TstDownloadRoad::temporary() const
{
    return CArchiveManager::getLocalTempArchiveFolder(true, true) + m_Gid;
}

void TstDownloadRoad::runDownload(const QString &url, int waitMs, qint64 size)
{
    if (size == -2)
        size = m_Blob.size();
    QVERIFY(
        m_Manager->dataBase()->insertTransferLoad(m_Space, m_Gid, 0, QStringLiteral("road.txt"), size, true));
    queueDownload(m_Space, 1, m_Gid, false, size, url);
    m_Manager->startQueued();
    // Ended: announced as downloaded, or given up.
    QTRY_VERIFY_WITH_TIMEOUT(m_Log->count(QStringLiteral("count 2 0 1")) == 1, waitMs);
}

void TstDownloadRoad::checkArchived()
{
    // Whole, checked and moved: the archive holds the depot's bytes, they decrypt to the file,
    // nothing is left in the temporary folder, and the download was announced once.
    QCOMPARE(readAll(archived()), m_Blob);
    QByteArray plain;
    CBlobConverter converter(
        65536, CCompressionSettings(5242880, 1, QString()), CEncryptionSettings(), CHasher::eMD5);
    QVERIFY(converter.blobToArray(readAll(archived()), plain, m_Key, true));
    QCOMPARE(plain, roadPlain());
    QVERIFY(!QFileInfo::exists(temporary()));
    QVERIFY(!QFileInfo::exists(CDownload::temporaryPathFor(temporary())));
    QCOMPARE(m_Log->count(QStringLiteral("event 59 ")), 1);
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventin")), 1);
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_transferload")), 0);
    QCOMPARE(m_Fixture->rows(
                 QStringLiteral("SELECT HEX(ArchiveFingerprint) FROM tbl_version WHERE GlobalID = '%1'")
                     .arg(m_Gid)),
        QStringList {QString::fromLatin1(
            QCryptographicHash::hash(m_Blob, QCryptographicHash::Sha256).toHex().toUpper())});
    QVERIFY(CJobContainer::instance()->getDownload(1).isNull()
        || CJobContainer::instance()->getDownload(1)->isInTransfer());
    QCOMPARE(CSlotManager::instance()->activeTransfers(), 0);
}

void TstDownloadRoad::ownProtocolBlob()
{
    runDownload(m_Own->url(QStringLiteral("qv2"), QStringLiteral("alpha")));
    checkArchived();
    QCOMPARE(m_Log->messages(), QStringList());

    // Asked for again, the job queue finds the blob in the archive by its fingerprint and
    // announces it instead of fetching it once more.
    CJobContainer::instance()->abortAll();
    std::unique_ptr<CJobManager> jobs = m_Fixture->newManager();
    jobs->onAddBlobForDownload(m_Space, m_Gid, QStringLiteral("road.txt"), m_Blob.size());
    QVERIFY(CJobContainer::instance()->getDownloadByGlobalID(m_Space, m_Gid).isNull());
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventin")), 2);
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_transferload")), 0);
}

void TstDownloadRoad::ownProtocolBlobOfUnknownSize()
{
    // Nobody told the size: the depot's announcement decides.
    runDownload(m_Own->url(QStringLiteral("qv2"), QStringLiteral("alpha")), cRoadTimeOut, -1);
    checkArchived();
    QCOMPARE(m_Log->messages(), QStringList());
}

void TstDownloadRoad::webDavBlob()
{
    const QString relative = QStringLiteral("road/data/%1/%2").arg(m_Gid.mid(16, 3), m_Gid);
    const QString file = m_Apache->folder(QStringLiteral("open")) + QLatin1Char('/') + relative;
    QVERIFY(writeAll(file, m_Blob));
    QVERIFY(m_Apache->handOver(m_Apache->folder(QStringLiteral("open"))));
    QUrl url = m_Apache->url(QStringLiteral("open"));
    url.setScheme(QStringLiteral("dav"));
    url.setPath(url.path() + QStringLiteral("road/"));
    runDownload(url.toString());
    checkArchived();
    // Fetched by the WebDAV download; the finished command waits for the job queue to drop it.
    const auto command
        = CJobContainer::instance()->getDownload(1).dynamicCast<CTransferCommandDownloadBlob>();
    QVERIFY(command);
    QVERIFY(dynamic_cast<CSpecialDAVDownload *>(command->getDownload()));
}

void TstDownloadRoad::ownProtocolFaults_data()
{
    QTest::addColumn<int>(
        "fault"); // a COwnServer fault, or -1 for a scripted 416, -2 for a longer partial file
    QTest::addColumn<int>("request");
    for (int request = 0; request < 2; ++request) {
        QTest::addRow("stall on %d", request) << int(COwnServer::eStall) << request;
        QTest::addRow("cut body on %d", request) << int(COwnServer::eCloseMidBody) << request;
        QTest::addRow("short body on %d", request) << int(COwnServer::eShortBody) << request;
        QTest::addRow("416 on %d", request) << -1 << request;
    }
    QTest::addRow("partial file longer than the blob") << -2 << 0;
}

void TstDownloadRoad::ownProtocolFaults()
{
    QFETCH(int, fault);
    QFETCH(int, request);
    if (fault == -1)
        m_Own->addScriptedReply(request, OwnServer::rawReply(416, {}, QByteArray()));
    else if (fault == -2)
        QVERIFY(writeAll(CDownload::temporaryPathFor(temporary()), m_Blob + QByteArray(100, 'x')));
    else
        m_Own->addFault(request, COwnServer::EFault(fault));
    // A failed attempt waits its back-off (2 s) before the next one.
    runDownload(m_Own->url(QStringLiteral("qv2"), QStringLiteral("alpha")), 60000);
    checkArchived();
    // The faulty request was made, and another one after it.
    if (fault != -2)
        QVERIFY2(m_Own->requestCount() > request + 1, qPrintable(QString::number(m_Own->requestCount())));
    else
        QCOMPARE(m_Own->requests().first().header("Seek-Pos"), QByteArray("0")); // started from the beginning
}

void TstDownloadRoad::missingBlobIsGivenUp()
{
    // A blob the depot never had.
    m_Gid += QStringLiteral("Z");
    QVERIFY(!m_Own->fileExists(QStringLiteral("alpha"), QStringLiteral("data/%1D").arg(m_Gid)));
    runDownload(m_Own->url(QStringLiteral("qv2"), QStringLiteral("alpha")));
    QCOMPARE(
        m_Log->count(QStringLiteral("history 68 ") + m_Gid + QStringLiteral(" File not found on Server.")),
        1);
    QVERIFY(CJobContainer::instance()->getDownload(1).isNull());
    QVERIFY(!QFileInfo::exists(archived()));
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_transferload")), 0);
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventin")), 0);
}

void TstDownloadRoad::webDavFaults_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("archivedAtEnd");
    QTest::newRow("404: given up") << int(CFaultRule::eStatus) << 404 << false;
    QTest::newRow("500 once") << int(CFaultRule::eStatus) << 500 << true;
    QTest::newRow("cut body once") << int(CFaultRule::eCloseMidBody) << 200 << true;
}

void TstDownloadRoad::webDavFaults()
{
    QFETCH(int, action);
    QFETCH(int, status);
    QFETCH(bool, archivedAtEnd);
    const QString relative = QStringLiteral("road/data/%1/%2").arg(m_Gid.mid(16, 3), m_Gid);
    QVERIFY(writeAll(m_Apache->folder(QStringLiteral("open")) + QLatin1Char('/') + relative, m_Blob));
    QVERIFY(m_Apache->handOver(m_Apache->folder(QStringLiteral("open"))));
    m_Proxy->clearRules();
    CFaultRule rule;
    rule.method = "GET";
    rule.pathPart = m_Gid.toLatin1();
    rule.nth = status == 404 ? 0 : 1;
    rule.action = CFaultRule::EAction(action);
    rule.status = status;
    m_Proxy->addRule(rule);
    QUrl url = m_Proxy->url(QStringLiteral("open"));
    url.setScheme(QStringLiteral("dav"));
    url.setPath(url.path() + QStringLiteral("road/"));
    runDownload(url.toString(), 60000);
    m_Proxy->clearRules();
    if (archivedAtEnd) {
        checkArchived();
        QVERIFY(m_Proxy->count("GET", m_Gid.toLatin1()) >= 2);
        return;
    }
    QCOMPARE(
        m_Log->count(QStringLiteral("history 68 ") + m_Gid + QStringLiteral(" File not found on Server.")),
        1);
    QVERIFY(!QFileInfo::exists(archived()));
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventin")), 0);
}

QTEST_GUILESS_MAIN(TstDownloadRoad)
#include "tst_downloadroad.moc"

void TstDownloadRoad::decodedOnceItsVersionIsRecorded_data()
{
    // When the version's fingerprint is recorded: before the download (-1), after its first
    // progress, after some MiB, never. The event that records it is applied beside the download.
    QTest::addColumn<qint64>("recordedAfter");
    QTest::addColumn<bool>("decoded");
    QTest::newRow("recorded before") << qint64(-1) << true;
    QTest::newRow("recorded after the first progress") << qint64(0) << true;
    QTest::newRow("recorded after 5 MiB") << qint64(5 * 1024 * 1024) << true;
    QTest::newRow("never recorded") << qint64(-2) << false;
}

// A large blob is decoded while it arrives, also when its version is recorded only while it
// downloads: the decoder then joins the download under way, reading back what arrived, and the
// decoded content is listed for the synchroniser once the blob lies in the archive.
void TstDownloadRoad::decodedOnceItsVersionIsRecorded()
{
    QFETCH(qint64, recordedAfter);
    QFETCH(bool, decoded);
    CDecodedSideFiles::instance().clear();
    QByteArray key;
    QVERIFY(CExternalSpaceController::instance()->getSpaceKeyForSpace(m_Space, key));
    if (key.isEmpty()) {
        key = QByteArray(32, '\x3c');
        QVERIFY(DBAPITest::execBound(m_Fixture->db().admin(),
            QStringLiteral("UPDATE tbl_space SET SpaceKey = :k WHERE ID = :id"),
            {{QStringLiteral(":k"), key}, {QStringLiteral(":id"), m_Space}}));
        m_Fixture->loadSpaces();
        QByteArray loaded;
        QVERIFY(CExternalSpaceController::instance()->getSpaceKeyForSpace(m_Space, loaded));
        QCOMPARE(loaded, key);
    }
    const QByteArray content = TestSupport::noisyBytes(9 * 1024 * 1024 + 99, 31);
    bool compressed = true;
    TestSupport::TempDir work;
    const QByteArray blob
        = TestSupport::packBlob(content, key, 4 * 1024 * 1024, work.path(), compressed, false);
    QVERIFY(!blob.isEmpty());
    QVERIFY(!compressed);
    m_Blob = blob;
    QVERIFY(m_Own->putFile(QStringLiteral("alpha"), QStringLiteral("data/%1D").arg(m_Gid), m_Blob));
    auto record = [&] {
        return DBAPITest::execBound(m_Fixture->db().admin(),
            QStringLiteral("UPDATE tbl_version SET Fingerprint = :fp, Size = :size WHERE GlobalID = :gid"),
            {{QStringLiteral(":fp"), QCryptographicHash::hash(content, QCryptographicHash::Md5)},
                {QStringLiteral(":size"), qint64(content.size())}, {QStringLiteral(":gid"), m_Gid}});
    };
    QVERIFY(m_Fixture->db().exec(
        QStringLiteral("UPDATE tbl_version SET Fingerprint = '' WHERE GlobalID = '%1'").arg(m_Gid)));
    if (recordedAfter == -1)
        QVERIFY(record());
    bool recorded = recordedAfter == -1;
    // The manager's progress comes after its own look on the same progress: a fingerprint
    // recorded here is found at a later look.
    QObject listening;
    connect(m_Manager.get(), &CTransferManager::doSetTransferProgress, &listening,
        [&](const QString &, qint64, qint64, qint64 done) {
            if (!recorded && recordedAfter >= 0 && done > recordedAfter)
                recorded = record();
        });
    runDownload(m_Own->url(QStringLiteral("qv2"), QStringLiteral("alpha")));
    QCOMPARE(readAll(archived()), m_Blob);
    CDecodedSideFiles::SEntry entry;
    QCOMPARE(CDecodedSideFiles::instance().take(m_Space, m_Gid, entry), decoded);
    if (decoded) {
        QCOMPARE(readAll(entry.path), content);
        QCOMPARE(entry.fingerprint, QCryptographicHash::hash(content, QCryptographicHash::Md5));
        QCOMPARE(entry.size, qint64(content.size()));
        QFile::remove(entry.path);
    }
}

void TstDownloadRoad::damagedBlobGivenUp_data()
{
    QTest::addColumn<bool>("dav");
    // What the depot holds instead of the blob: cut to that many bytes (-1: another object of the
    // same size, the version's archive fingerprint recorded).
    QTest::addColumn<int>("cutTo");
    // A newer version of the file comes after the first damaged copy.
    QTest::addColumn<bool>("superseded");
    for (const bool dav : {false, true}) {
        const char *depot = dav ? "WebDAV" : "own protocol";
        QTest::addRow("%s: cut to half", depot) << dav << int(m_Blob.size() / 2) << false;
        QTest::addRow("%s: cut to 8 bytes", depot) << dav << 8 << false;
        QTest::addRow("%s: another object of the same size", depot) << dav << -1 << false;
        QTest::addRow("%s: cut, a new version meanwhile", depot) << dav << int(m_Blob.size() / 2) << true;
    }
}

// A blob the depot holds damaged is a damaged object, never a lost connection nor the depot away:
// fetched again a bounded number of times, each after a longer wait, then given up: its version
// flagged corrupted, one history entry naming the file, no row left, no Critical line. A new
// version of the file ends every fetch of the old one, without a word.
void TstDownloadRoad::damagedBlobGivenUp()
{
    QFETCH(bool, dav);
    QFETCH(int, cutTo);
    QFETCH(bool, superseded);
    QByteArray damaged = m_Blob;
    if (cutTo >= 0) {
        damaged.truncate(cutTo);
    } else {
        damaged[damaged.size() / 2] = char(damaged.at(damaged.size() / 2) ^ 0x10);
        QVERIFY(m_Fixture->db().exec(
            QStringLiteral("UPDATE tbl_version SET ArchiveFingerprint = UNHEX('%1') WHERE GlobalID = '%2'")
                .arg(
                    QString::fromLatin1(QCryptographicHash::hash(m_Blob, QCryptographicHash::Sha256).toHex()),
                    m_Gid)));
    }
    QString url;
    if (dav) {
        const QString relative = QStringLiteral("road/data/%1/%2").arg(m_Gid.mid(16, 3), m_Gid);
        QVERIFY(writeAll(m_Apache->folder(QStringLiteral("open")) + QLatin1Char('/') + relative, damaged));
        QVERIFY(m_Apache->handOver(m_Apache->folder(QStringLiteral("open"))));
        m_Proxy->clearRules();
        m_Proxy->clearRequests();
        QUrl proxied = m_Proxy->url(QStringLiteral("open"));
        proxied.setScheme(QStringLiteral("dav"));
        proxied.setPath(proxied.path() + QStringLiteral("road/"));
        url = proxied.toString();
    } else {
        QVERIFY(m_Own->putFile(QStringLiteral("alpha"), QStringLiteral("data/%1D").arg(m_Gid), damaged));
        url = m_Own->url(QStringLiteral("qv2"), QStringLiteral("alpha"));
    }
    const QString newer = m_Gid + QStringLiteral("N");
    QObject listening;
    if (superseded) {
        connect(m_Manager.get(), &CTransferManager::doTransferMessage, &listening,
            [&](CTransferManager::TTransferMessage message, const QString &, quint32, quint32, quint32) {
                if (message != CTransferManager::eMsgBlobTooSmall || !listening.objectName().isEmpty())
                    return;
                listening.setObjectName(QStringLiteral("superseded"));
                m_Fixture->db().exec(QStringLiteral(
                    "INSERT INTO tbl_version (SpaceID, FileID, CreatorID, GlobalID, Created, Size, "
                    "VersionNo, Flags, AddedToSpace, Fingerprint) SELECT SpaceID, FileID, "
                    "CreatorID, '%1', Created, Size, 2, 0, AddedToSpace, Fingerprint FROM "
                    "tbl_version WHERE GlobalID = '%2'")
                                         .arg(newer, m_Gid));
                m_Fixture->db().exec(
                    QStringLiteral("UPDATE tbl_file SET CurrentVersionID = (SELECT ID FROM "
                                   "tbl_version WHERE GlobalID = '%1') WHERE GlobalID = 'F%2'")
                        .arg(newer, m_Gid));
            });
    }
    TestSupport::LogCapture capture;
    // Three fetches with waits of 2 s and 4 s between them; the bound is for a loaded machine.
    runDownload(url, 90000);
    const int fetches = superseded ? 2 : DamagedBlobs::cMaxFetches;
    const QString history
        = QStringLiteral("history 68 %1 corrupted. file-%1 %2").arg(m_Gid, m_Fixture->globalSpaceID(m_Space));
    const QString said = m_Log->m_Lines.join(QLatin1Char('\n'));
    QVERIFY2(m_Log->count(history) == (superseded ? 0 : 1), qPrintable(said));
    QCOMPARE(m_Log->count(QStringLiteral("msg 31 ")), fetches - 1);
    // Never a lost connection, never a transfer that waits for the depot.
    QCOMPARE(m_Log->count(QStringLiteral("msg -1 ")), 0);
    QCOMPARE(m_Log->count(QStringLiteral("msg 14 ")), 0);
    QCOMPARE(m_Log->count(QStringLiteral("event 59 ")), 0);
    QVERIFY(CJobContainer::instance()->getDownload(1).isNull());
    QVERIFY(!QFileInfo::exists(archived()));
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_transferload")), 0);
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventin")), 0);
    QCOMPARE(m_Fixture->count(
                 QStringLiteral("SELECT Flags & 16 FROM tbl_version WHERE GlobalID = '%1'").arg(m_Gid)),
        16);
    // The bounded number of fetches, each from the start of the object.
    int started = 0;
    if (dav) {
        started = m_Proxy->count("GET", m_Gid.toLatin1());
    } else {
        for (const COwnServer::SRequest &request : m_Own->requests()) {
            if (request.path.contains(m_Gid) && request.header("Seek-Pos") == "0")
                ++started;
        }
    }
    QCOMPARE(started, fetches);
    QVERIFY2(capture.lines(QtCriticalMsg).isEmpty(),
        qPrintable(capture.lines(QtCriticalMsg).join(QLatin1Char('\n'))));
}
