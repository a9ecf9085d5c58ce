// The blob part road against real depots: the job manager queues a command per part row (from
// the packer's reports through the part relay, and from the table after a start), the transfer
// manager writes the part ahead of the blob's upload, and the blob's upload moves the part to the
// blob's name instead of sending the blob again. After a restart a part with a recorded version
// resumes from the smaller of the recorded and the stored size; one without is deleted. A move
// that fails or whose answer is lost is tried again and lands once. Servers that do not append
// ranges (lighttpd and nginx refuse them, rclone keeps a range as the whole part) fall back to
// the whole upload and still deliver the blob; the depot's answer is kept, so that the large
// files after it go whole at once, after a restart too.
#include "EventsAndMessages/AEvent.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "JobQueueSupport.h"
#include "ReaderWriter/HostServerCom/CBlobPartPlan.h"
#include "ReaderWriter/HostServerCom/CBlobPartRelay.h"
#include "ReaderWriter/HostServerCom/CNetworkSettings.h"
#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "ReaderWriter/HostServerCom/CWebDAVLayout.h"
#include "ReaderWriter/ReaderWriter/CJobContainer.h"
#include "ReaderWriter/ReaderWriter/CTransferManager.h"
#include "ReaderWriter/TransferCommands/CTransferCommandUploadBlob.h"
#include "TestSupport.h"
#include "WebDavSupport.h"
#include "dbapi/CDBAPI.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace JobQueueTest;
using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

QByteArray partContent(int size, int seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + i / 977 + seed) & 0xff);
    return bytes;
}

} // namespace

class TstBlobParts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void partTakesTheBlobsName_data();
    void partTakesTheBlobsName();
    void packedBeforeAnyRangeGoesWhole();
    void wholeBlobTakesItsShortPartAlong();
    void partWithoutVersionIsDeleted_data();
    void partWithoutVersionIsDeleted();
    void moveInterrupted_data();
    void moveInterrupted();
    void serversWithoutRanges_data();
    void serversWithoutRanges();
    void rangesClosedWithoutAnAnswer();

private:
    // A space on a depot with one version of `size` bytes whose blob lies in the archive, and a
    // new part name for it.
    struct SBlobCase
    {
        unsigned int space = 0;
        QString root;
        QString globalID;
        QByteArray blob;
        unsigned int versionID = 0;
        QString name;
    };
    // `server`: the depot (the proxy in front of mod_dav when null), reached through `proxy`
    // when one is given.
    void setUpBlob(const QString &tag, int size, SBlobCase &c, CDavServer *server = nullptr,
        CFaultProxy *proxy = nullptr);
    // A part that holds a beginning of its blob from an earlier run, its version recorded: the
    // writing goes on from there with a range.
    void resumablePart(const SBlobCase &c, CDavServer &server, int recorded);
    // The transfer objects go, as at a stop of the program.
    void stopEngine();
    // As the packer does: the part's row, the part live, the engine started, `first` bytes reported
    // (confirmed by the depot before the rest when they make a step), the version recorded and the
    // blob finished; the row's id (0 on failure).
    unsigned int packLive(const SBlobCase &c, qint64 first);
    CQueueFixture &f() { return *m_F; }
    // A WebDAV space at `base` (a location URL of a server or the proxy); `root` gets its folder.
    unsigned int davSpace(const QString &name, const QUrl &base, const QString &serverFolder, QString &root);
    void startEngine();
    // A version of a new file in the space with its blob in the archive; the version's local id.
    unsigned int addBlob(unsigned int space, const QString &globalID, const QByteArray &content);
    unsigned int partRow(unsigned int space, const QString &name, unsigned int versionID, qint64 recorded);
    // Hands the blob's upload to the job manager as the message builder does.
    void queueBlobUpload(unsigned int space, const QString &globalID, qint64 size);
    // Big ranges take what a loaded machine needs: a wait lasts while the depot's bytes grow.
    bool drain(int rounds = 12)
    {
        return drainUploads(f(), *m_Manager, rounds, [this] { return depotBytes(); });
    }
    qint64 depotBytes() const { return m_Depot.isEmpty() ? 0 : TestSupport::bytesBelow(m_Depot); }
    qlonglong rowCount() { return f().count(QStringLiteral("SELECT COUNT(*) FROM tbl_transferout")); }
    QString blobOnDepot(const QString &root, const QString &globalID) const
    {
        return root + QLatin1Char('/') + CWebDAVLayout::blobPath(globalID).toString();
    }
    QString partOnDepot(const QString &root, const QString &name) const
    {
        return root + QLatin1Char('/') + CWebDAVLayout::blobPartPath(name).toString();
    }
    // The bytes of the PUTs that went through the proxy to paths containing `part`.
    qint64 putBytes(const QByteArray &part) const;
    // The server's access log lines of `method` requests to paths containing `part`.
    static QStringList accessLines(const CDavServer &server, const QByteArray &method, const QString &part);

    std::unique_ptr<CQueueFixture> m_F;
    std::unique_ptr<TestSupport::TempDir> m_DavDir;
    std::unique_ptr<CApacheDav> m_Apache;
    std::unique_ptr<CFaultProxy> m_Proxy;
    std::unique_ptr<CJobManager> m_Jobs;
    std::unique_ptr<CTransferManager> m_Manager;
    std::unique_ptr<CDBAPI> m_Api;
    QList<quint32> m_Rows;
    // The depot folder of the case at work.
    QString m_Depot;
    int m_Run = 0;
};

void TstBlobParts::initTestCase()
{
    qRegisterMetaType<AEvent *>("AEvent*");
    m_F = std::make_unique<CQueueFixture>("blobparts");
    QVERIFY(m_F->isValid());
    QString error;
    QVERIFY2(WebDavTest::startBed(m_DavDir, m_Apache, m_Proxy, error), qPrintable(error));
    CIniFileSettings::instance()->setOnlineState(true);
    QCOMPARE(CNetworkState::instance()->getSyncState(), CNetworkState::eOnline);
    m_Api = f().db().newApi(QStringLiteral("BlobParts"));
}

void TstBlobParts::cleanupTestCase()
{
    cleanup();
    m_Api.reset();
    m_F.reset();
}

void TstBlobParts::init()
{
    QVERIFY(f().clear());
    CSlotManager::instance()->clear();
    CSlotManager::instance()->setSlotCount(3);
    m_Proxy->clearRules();
    m_Proxy->clearRequests();
    ++m_Run;
}

void TstBlobParts::cleanup()
{
    stopEngine();
    for (quint32 row : qAsConst(m_Rows))
        CBlobPartRelay::instance()->forget(row);
    m_Rows.clear();
    m_Depot.clear();
}

void TstBlobParts::stopEngine()
{
    m_Manager.reset();
    m_Jobs.reset();
    CJobContainer::instance()->abortAll();
    CSlotManager::instance()->clear();
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

unsigned int TstBlobParts::davSpace(
    const QString &name, const QUrl &base, const QString &serverFolder, QString &root)
{
    root = serverFolder + QLatin1Char('/') + name;
    QDir().mkpath(root);
    QVariantMap values;
    values.insert(
        QStringLiteral("URL"), QStringLiteral("127.0.0.1:%1%2%3/").arg(base.port()).arg(base.path(), name));
    return f().addSpace(name, values);
}

void TstBlobParts::setUpBlob(
    const QString &tag, int size, SBlobCase &c, CDavServer *server, CFaultProxy *proxy)
{
    static int cases = 0;
    const QString name = tag.toLower() + QString::number(m_Run) + QLatin1Char('x') + QString::number(++cases);
    const QUrl base = proxy ? proxy->url(QStringLiteral("open"))
        : server            ? server->url(QStringLiteral("open"))
                            : m_Proxy->url(QStringLiteral("open"));
    CDavServer &depot = server ? *server : *m_Apache;
    c.space = davSpace(name, base, depot.folder(QStringLiteral("open")), c.root);
    QVERIFY(c.space);
    m_Depot = c.root;
    QVERIFY(depot.handOver(c.root));
    c.globalID = QStringLiteral("BLOB%1%2X%3YZUVWQ_1")
                     .arg(tag.toUpper().left(4))
                     .arg(m_Run, 2, 10, QLatin1Char('0'))
                     .arg(cases, 2, 10, QLatin1Char('0'));
    c.blob = partContent(size, m_Run);
    c.versionID = addBlob(c.space, c.globalID, c.blob);
    QVERIFY(c.versionID);
    c.name = CWebDAVLayout::newBlobPartName();
}

void TstBlobParts::resumablePart(const SBlobCase &c, CDavServer &server, int recorded)
{
    QVERIFY(writeFile(partOnDepot(c.root, c.name), c.blob.left(recorded)));
    QVERIFY(server.handOver(c.root));
    QVERIFY(partRow(c.space, c.name, c.versionID, recorded));
}

unsigned int TstBlobParts::packLive(const SBlobCase &c, qint64 first)
{
    const unsigned int rowID = partRow(c.space, c.name, 0, 0);
    if (!rowID)
        return 0;
    CBlobPartRelay *relay = CBlobPartRelay::instance();
    relay->started(c.space, rowID);
    startEngine();
    const QString archived = CJobManager::archiveFileOf(f().globalSpaceID(c.space), c.globalID);
    relay->packed(c.space, rowID, archived, first);
    if (first >= CBlobPartPlan::cStep) {
        m_Manager->onNewJobs();
        const QString position
            = QStringLiteral("SELECT Position FROM tbl_transferout WHERE ID = %1").arg(rowID);
        if (!TestSupport::waitWhileProgressing([&] { return f().count(position) == first; },
                [&] { return depotBytes() + f().count(position); }))
            return 0;
    }
    if (!m_Api->setBlobPartVersion(rowID, c.versionID))
        return 0;
    relay->finished(c.space, rowID, c.blob.size(), archived);
    // The packer's reports come before the blob's upload, as in the program.
    if (!QTest::qWaitFor(
            [&] { return CJobContainer::instance()->getUploadByGlobalID(c.space, c.name); }, 60000))
        return 0;
    return rowID;
}

void TstBlobParts::startEngine()
{
    f().loadSpaces();
    m_Jobs = f().newManager();
    m_Manager = std::make_unique<CTransferManager>(nullptr, f().db().dataBaseName());
    QVERIFY(connect(m_Jobs.get(), &CJobManager::doNewJobs, m_Manager.get(), &CTransferManager::onNewJobs));
    QVERIFY(connect(m_Manager.get(), &CTransferManager::doNewTransferCount, m_Jobs.get(),
        &CJobManager::onNewTransferCount));
}

unsigned int TstBlobParts::addBlob(unsigned int space, const QString &globalID, const QByteArray &content)
{
    if (!f().addVersion(space, QStringLiteral("file-%1.bin").arg(globalID), globalID.toLatin1()))
        return 0;
    if (f().writeArchiveBlob(space, globalID, content).isEmpty())
        return 0;
    const QStringList ids
        = f().rows(QStringLiteral("SELECT ID FROM tbl_version WHERE GlobalID = '%1'").arg(globalID));
    return ids.isEmpty() ? 0 : ids.first().toUInt();
}

unsigned int TstBlobParts::partRow(
    unsigned int space, const QString &name, unsigned int versionID, qint64 recorded)
{
    unsigned int rowID = 0;
    if (!m_Api->insertBlobPart(space, name, rowID) || rowID == 0)
        return 0;
    m_Rows.append(rowID);
    if (versionID != 0 && !m_Api->setBlobPartVersion(rowID, versionID))
        return 0;
    if (recorded > 0 && !m_Api->updateTransferOutPosition(qulonglong(recorded), rowID))
        return 0;
    return rowID;
}

void TstBlobParts::queueBlobUpload(unsigned int space, const QString &globalID, qint64 size)
{
    QSharedPointer<CTransferCommandUploadBlob> command(new CTransferCommandUploadBlob());
    command->setSpaceID(space);
    command->setBlobName(globalID);
    command->m_TransferSize = size;
    m_Jobs->onBlobPreparedForUpload(command);
}

qint64 TstBlobParts::putBytes(const QByteArray &part) const
{
    qint64 bytes = 0;
    for (const CRecordedRequest &request : m_Proxy->requests()) {
        if (request.method == "PUT" && request.path.contains(part))
            bytes += request.body.size();
    }
    return bytes;
}

QStringList TstBlobParts::accessLines(const CDavServer &server, const QByteArray &method, const QString &part)
{
    QStringList found;
    const QString prefix = QString::fromLatin1(method) + QLatin1Char(' ');
    for (const QString &line : QString::fromUtf8(readFile(server.accessLogPath())).split(QLatin1Char('\n'))) {
        if (line.startsWith(prefix) && line.section(QLatin1Char(' '), 1, 1).contains(part))
            found << line;
    }
    return found;
}

void TstBlobParts::partTakesTheBlobsName_data()
{
    QTest::addColumn<bool>("live");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("recorded");
    QTest::addColumn<int>("stored");
    // Packed in this run: a range while the blob is packed, the rest once it is finished.
    QTest::newRow("packed now") << true << int(CBlobPartPlan::cStep + 4096) << 0 << -1;
    // After a restart, from the row and the depot's part.
    QTest::newRow("restart, nothing stored") << false << 300000 << 0 << -1;
    QTest::newRow("restart, a beginning stored") << false << 300000 << 120000 << 120000;
    QTest::newRow("restart, less stored than recorded") << false << 300000 << 120000 << 50000;
    QTest::newRow("restart, more stored than recorded") << false << 300000 << 50000 << 120000;
    QTest::newRow("restart, all stored") << false << 300000 << 300000 << 300000;
}

// The part holds every byte before it takes the blob's name, each byte goes up once (bytes the
// depot holds beyond the record at most once more), and the blob itself is never PUT.
void TstBlobParts::partTakesTheBlobsName()
{
    QFETCH(bool, live);
    QFETCH(int, size);
    QFETCH(int, recorded);
    QFETCH(int, stored);
    SBlobCase c;
    // A step's range straight to mod_dav (through the proxy it would be held in memory).
    setUpBlob(QStringLiteral("part"), size, c, live ? m_Apache.get() : nullptr);
    if (QTest::currentTestFailed())
        return;
    if (stored >= 0) {
        QVERIFY(writeFile(partOnDepot(c.root, c.name), c.blob.left(stored)));
        QVERIFY(m_Apache->handOver(c.root));
    }
    if (live) {
        QVERIFY(packLive(c, CBlobPartPlan::cStep));
    } else {
        QVERIFY(partRow(c.space, c.name, c.versionID, recorded));
        startEngine();
    }
    queueBlobUpload(c.space, c.globalID, size);
    QVERIFY(drain());
    QCOMPARE(readFile(blobOnDepot(c.root, c.globalID)), c.blob);
    QVERIFY(!QFile::exists(partOnDepot(c.root, c.name)));
    if (live) {
        // The server's own record: the probe's two (a few bytes, as the server was not known to
        // write ranges), two ranges to the part, its move, no PUT of the blob.
        QCOMPARE(accessLines(*m_Apache, "PUT", c.name).size(), 4);
        QCOMPARE(accessLines(*m_Apache, "MOVE", c.name).size(), 1);
        QCOMPARE(accessLines(*m_Apache, "PUT", c.globalID).size(), 0);
        return;
    }
    QCOMPARE(putBytes(c.globalID.toLatin1()), qint64(0));
    QCOMPARE(m_Proxy->count("MOVE"), 1);
    // From the smaller of the two; where the depot holds more than recorded, its check before
    // the append may move the start on to what it holds, never further.
    const qint64 resumed = stored < 0 ? 0 : qMin(recorded, stored);
    const qint64 sent = putBytes(c.name.toLatin1());
    QVERIFY2(sent <= qint64(size) - resumed, qPrintable(QString::number(sent)));
    QVERIFY2(sent >= qint64(size) - qMax(0, stored), qPrintable(QString::number(sent)));
}

// A blob packed before its part's first range went (it is shorter than a step) goes whole like
// any blob: nothing to overlap, and its file may be moved on meanwhile.
void TstBlobParts::packedBeforeAnyRangeGoesWhole()
{
    const int size = 300000;
    SBlobCase c;
    setUpBlob(QStringLiteral("whol"), size, c);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(packLive(c, size / 2));
    queueBlobUpload(c.space, c.globalID, size);
    QVERIFY(drain());
    QCOMPARE(readFile(blobOnDepot(c.root, c.globalID)), c.blob);
    QVERIFY(!QFile::exists(partOnDepot(c.root, c.name)));
    QCOMPARE(putBytes(c.name.toLatin1()), qint64(0));
    QCOMPARE(putBytes(c.globalID.toLatin1()), qint64(size));
}

// A blob that goes whole while its part's row is still short of the blob (a part that no command
// carried on): once the blob has landed, the part leaves the depot and its row the table.
void TstBlobParts::wholeBlobTakesItsShortPartAlong()
{
    const int size = 300000;
    SBlobCase c;
    setUpBlob(QStringLiteral("shrt"), size, c);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(writeFile(partOnDepot(c.root, c.name), c.blob.left(120000)));
    QVERIFY(m_Apache->handOver(c.root));
    startEngine();
    // Recorded after the queue was read: nothing queued writes the part on.
    QVERIFY(partRow(c.space, c.name, c.versionID, 120000));
    queueBlobUpload(c.space, c.globalID, size);
    QVERIFY(drain());
    QCOMPARE(readFile(blobOnDepot(c.root, c.globalID)), c.blob);
    QCOMPARE(putBytes(c.globalID.toLatin1()), qint64(size));
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(partOnDepot(c.root, c.name)), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(rowCount(), qlonglong(0), 60000);
    QCOMPARE(putBytes(c.name.toLatin1()), qint64(0));
}

void TstBlobParts::partWithoutVersionIsDeleted_data()
{
    QTest::addColumn<bool>("live");
    // A crash while packing left the row (and what the depot holds of the part).
    QTest::newRow("left by a crash") << false;
    // The packing or its recording failed in this run.
    QTest::newRow("given up while packing") << true;
}

// A part whose version was never recorded is deleted from the depot, then its row; nothing
// reaches a blob's name.
void TstBlobParts::partWithoutVersionIsDeleted()
{
    QFETCH(bool, live);
    QString root;
    const unsigned int space = davSpace(QStringLiteral("orphan%1").arg(m_Run),
        m_Proxy->url(QStringLiteral("open")), m_Apache->folder(QStringLiteral("open")), root);
    QVERIFY(space);
    const QString name = CWebDAVLayout::newBlobPartName();
    QVERIFY(writeFile(partOnDepot(root, name), partContent(5000, m_Run)));
    QVERIFY(m_Apache->handOver(root));
    const unsigned int rowID = partRow(space, name, 0, 5000);
    QVERIFY(rowID);
    const QString packing = m_DavDir->filePath(QStringLiteral("packing-%1").arg(m_Run));
    QVERIFY(writeFile(packing, partContent(5000, m_Run)));
    if (live)
        CBlobPartRelay::instance()->started(space, rowID);
    startEngine();
    if (live) {
        CBlobPartRelay::instance()->packed(space, rowID, packing, 5000);
        CBlobPartRelay::instance()->abandoned(space, rowID);
    }
    QVERIFY(drain());
    QVERIFY(!QFile::exists(partOnDepot(root, name)));
    QCOMPARE(m_Proxy->count("MOVE"), 0);
    QCOMPARE(m_Proxy->count("PUT"), 0);
    QCOMPARE(m_Proxy->count("DELETE", name.toLatin1()), 1);
}

void TstBlobParts::moveInterrupted_data()
{
    QTest::addColumn<int>("action");
    // The depot fails the move: nothing moved, it is asked again.
    QTest::newRow("move refused") << int(CFaultRule::eStatus);
    // The move happened and its answer was lost (a kill between the move and its record): the
    // next try finds the blob under its name and ends.
    QTest::newRow("answer lost") << int(CFaultRule::eDropReply);
}

// Between the part's last range and its move: the blob lands once, whole, and the rows drain.
void TstBlobParts::moveInterrupted()
{
    QFETCH(int, action);
    const int size = 200000;
    SBlobCase c;
    setUpBlob(QStringLiteral("move"), size, c);
    if (QTest::currentTestFailed())
        return;
    const QString &root = c.root;
    const QString &globalID = c.globalID;
    const QByteArray &blob = c.blob;
    const QString &name = c.name;
    QVERIFY(writeFile(partOnDepot(root, name), blob));
    QVERIFY(m_Apache->handOver(root));
    QVERIFY(partRow(c.space, name, c.versionID, size));
    CFaultRule rule;
    rule.method = "MOVE";
    rule.nth = 1;
    rule.action = CFaultRule::EAction(action);
    rule.status = 500;
    m_Proxy->addRule(rule);
    startEngine();
    queueBlobUpload(c.space, globalID, size);
    QVERIFY(drain());
    QCOMPARE(readFile(blobOnDepot(root, globalID)), blob);
    QVERIFY(!QFile::exists(partOnDepot(root, name)));
    QCOMPARE(putBytes(globalID.toLatin1()), qint64(0));
    QVERIFY(m_Proxy->count("MOVE") >= 2);
}

void TstBlobParts::serversWithoutRanges_data()
{
    QTest::addColumn<int>("kind");
    // They refuse a ranged write.
    QTest::newRow("lighttpd") << int(CDavServer::eLighttpd);
    QTest::newRow("nginx") << int(CDavServer::eNginx);
    // It answers a ranged write with 201 and keeps the range as the whole part.
    QTest::newRow("rclone") << int(CDavServer::eRclone);
}

// A large file whose part goes on with a range, on a server that writes no ranges: the part
// falls back at that range with one warning (no critical line), its row goes, and the blob's
// upload sends the blob whole. The server's answer is kept: after a restart of the transfer
// objects and of the settings (as after a restart of the program) the next large file goes
// whole without a ranged write.
void TstBlobParts::serversWithoutRanges()
{
    QFETCH(int, kind);
    CDavServer server {CDavServer::EKind(kind)};
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    CFaultProxy proxy(server.port());
    QVERIFY(proxy.listen());
    const int size = 300000;
    const int recorded = 120000;
    const auto rangedWrites = [&proxy](const QString &part) {
        int count = 0;
        for (const CRecordedRequest &request : proxy.requests())
            if (request.method == "PUT" && request.path.contains(part.toLatin1())
                && !request.header("Content-Range").isEmpty())
                ++count;
        return count;
    };
    const auto blobPuts = [&proxy](const QString &globalID) {
        qint64 bytes = 0;
        for (const CRecordedRequest &request : proxy.requests())
            if (request.method == "PUT" && request.path.contains(globalID.toLatin1()))
                bytes += request.body.size();
        return bytes;
    };

    // A part that goes on with a range after a restart; its blob lands whole, the part and its
    // row go.
    const auto deliver = [&](const QString &tag, SBlobCase &c) {
        setUpBlob(tag, size, c, &server, &proxy);
        if (QTest::currentTestFailed())
            return;
        resumablePart(c, server, recorded);
        if (QTest::currentTestFailed())
            return;
        startEngine();
        queueBlobUpload(c.space, c.globalID, size);
        QVERIFY(drain());
        QCOMPARE(readFile(blobOnDepot(c.root, c.globalID)), c.blob);
        QVERIFY(!QFile::exists(partOnDepot(c.root, c.name)));
        QCOMPARE(rowCount(), qlonglong(0));
    };

    TestSupport::LogCapture log;
    SBlobCase first;
    deliver(QStringLiteral("rang"), first);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(rangedWrites(first.name) >= 1);
    QCOMPARE(blobPuts(first.globalID), qint64(size));
    // Told once, as what a running program must expect.
    const QString told = QStringLiteral("writes no ranges");
    QStringList warnings;
    for (const QString &line : log.lines(QtWarningMsg))
        if (line.contains(told))
            warnings << line;
    QVERIFY2(warnings.size() == 1, qPrintable(log.lines(QtWarningMsg).join(QLatin1Char('\n')).right(4000)));
    QVERIFY2(
        log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.lines(QtCriticalMsg).join(QLatin1Char('\n'))));
    // Kept with the compatibility test's results.
    const QString userSettings
        = QV2GlobalData()->getUserAppPath() + QV2GlobalData()->getWebDAVUserXMLFileName();
    QVERIFY(readFile(userSettings).contains("<RANGEDWRITES>FALSE</RANGEDWRITES>"));

    stopEngine();
    delete CNetworkSettings::instance();
    proxy.clearRequests();
    log.clear();

    SBlobCase second;
    deliver(QStringLiteral("agin"), second);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(rangedWrites(second.name), 0);
    QCOMPARE(proxy.count("PUT", second.name.toLatin1()), 0);
    QCOMPARE(blobPuts(second.globalID), qint64(size));
    QVERIFY2(
        log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.lines(QtCriticalMsg).join(QLatin1Char('\n'))));
}

// A front that closes the connection on every ranged write, without an answer (as a server's
// body limit or a reverse proxy does): each failed range counts, the retries wait longer each
// time, and after a few the blob goes whole; nothing says the depot writes no ranges.
void TstBlobParts::rangesClosedWithoutAnAnswer()
{
    const int size = 300000;
    const int recorded = 120000;
    SBlobCase c;
    setUpBlob(QStringLiteral("shut"), size, c);
    if (QTest::currentTestFailed())
        return;
    resumablePart(c, *m_Apache, recorded);
    if (QTest::currentTestFailed())
        return;
    CFaultRule close;
    close.method = "PUT";
    close.pathPart = c.name.toLatin1();
    close.action = CFaultRule::eCloseUnforwarded;
    m_Proxy->addRule(close);
    TestSupport::LogCapture log;
    startEngine();
    queueBlobUpload(c.space, c.globalID, size);
    QVERIFY(drain());
    QCOMPARE(readFile(blobOnDepot(c.root, c.globalID)), c.blob);
    QCOMPARE(putBytes(c.globalID.toLatin1()), qint64(size));
    QCOMPARE(rowCount(), qlonglong(0));
    // A bounded few (the network layer may send a PUT whose connection closed once more).
    const int ranged = m_Proxy->count("PUT", c.name.toLatin1());
    QVERIFY2(ranged >= CBlobPartPlan::cMaxFailures && ranged <= 2 * CBlobPartPlan::cMaxFailures,
        qPrintable(QString::number(ranged)));
    QVERIFY(CNetworkSettings::instance()->takesRangedWrites(m_Proxy->url(QStringLiteral("open"))));
    QVERIFY2(
        log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.lines(QtCriticalMsg).join(QLatin1Char('\n'))));
}

QTEST_MAIN(TstBlobParts)
#include "tst_blobparts.moc"
