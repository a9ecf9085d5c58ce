// Uploads and downloads through the transfer framework over the own protocol
// against its test server, with a fault or a redirect on every request in turn:
// each run ends with exactly one outcome, the server's copy equals the source
// or nothing is published (a download's file appears only whole), and the next
// run recovers.
#include "OwnServerSupport.h"
#include "OwnTransferSupport.h"

#include "ReaderWriter/HostServerCom/CDownload.h"
#include "ReaderWriter/HostServerCom/CUpload.h"
#include "TestBlob.h"
#include "TestSupport.h"
#include "UserHome.h"
#include "cryptography/CStreamingDecoder.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QtTest>

#include <memory>

namespace {

const QByteArray cTransferPassword = "0A1B2C3D4E5F6071";
const int cTransferSize = 2500;
const quint64 cTransferBlock = 1000;
// Short enough to wait for a stalled request, long enough for any answered one.
const int cStallTimeOut = 1500;

QByteArray transferContent()
{
    QByteArray data(cTransferSize, '\0');
    for (int i = 0; i < cTransferSize; ++i)
        data[i] = char((i * 131 + 7) % 251);
    return data;
}

// Every fault of the test server, one row each.
void addFaultRows()
{
    QTest::addColumn<int>("fault");
    QTest::newRow("stall") << int(COwnServer::eStall);
    QTest::newRow("closed mid-body") << int(COwnServer::eCloseMidBody);
    QTest::newRow("short body") << int(COwnServer::eShortBody);
    QTest::newRow("bad length") << int(COwnServer::eBadLength);
    QTest::newRow("401") << int(COwnServer::e401);
    QTest::newRow("403") << int(COwnServer::e403);
    QTest::newRow("503") << int(COwnServer::e503);
    QTest::newRow("reply dropped after the write") << int(COwnServer::eDropAfterWrite);
}

// The outcomes a failed run may end with; a fault never ends in more than one.
bool isCleanFailure(const QString &outcome)
{
    return outcome == QLatin1String("failed") || outcome.startsWith(QLatin1String("failed-internal "))
        || outcome == QLatin1String("time-out");
}

} // namespace

class tst_HttpTransfers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void uploadWithFaultOnRequestN_data();
    void uploadWithFaultOnRequestN();
    void downloadWithFaultOnRequestN_data();
    void downloadWithFaultOnRequestN();
    void redirectedTransfers_data();
    void redirectedTransfers();
    void downloadEndingOnABlockBoundary();
    void downloadDigestTakenOnTheWay_data();
    void downloadDigestTakenOnTheWay();
    void downloadDecodedOnTheWay_data();
    void downloadDecodedOnTheWay();
    void abortDuringStalledBlock();
    void restoreRefusalReachesTheTransfer();

private:
    QString objectUrl(const QString &name) const
    {
        return m_Server->url(QStringLiteral("qv2"), QStringLiteral("alpha"), name);
    }
    // One upload run of the source; its single outcome.
    QString runUpload(int timeOut, const QString &url = QString());
    // One download run of the server's "blob" into the target; its single outcome.
    QString runDownload(int timeOut, const QString &url = QString());
    void startServer();

    std::unique_ptr<TestSupport::TempDir> m_Dir;
    std::unique_ptr<COwnServer> m_Server;
    QString m_Source;
    QString m_Target;
    int m_LiveBefore = 0;
};

void tst_HttpTransfers::initTestCase()
{
    m_Dir.reset(new TestSupport::TempDir);
    TestSupport::redirectHome(*m_Dir);
    m_Source = m_Dir->filePath(QStringLiteral("source.bin"));
    m_Target = m_Dir->filePath(QStringLiteral("archive/D1.blob"));
    QVERIFY(TestSupport::writeFile(m_Source, transferContent()));
}

void tst_HttpTransfers::startServer()
{
    m_Server.reset(new COwnServer);
    QVERIFY(m_Server->start());
    m_Server->addSpace(QStringLiteral("alpha"), cTransferPassword, 7);
    QVERIFY(m_Server->putFile(QStringLiteral("alpha"), QStringLiteral("blob"), transferContent()));
    QFile::remove(m_Target);
    QFile::remove(CDownload::temporaryPathFor(m_Target));
}

void tst_HttpTransfers::init()
{
    startServer();
    m_LiveBefore = IGuardedEmit::liveObjects();
}

void tst_HttpTransfers::cleanup()
{
    m_Server.reset();
    QTRY_COMPARE(IGuardedEmit::liveObjects(), m_LiveBefore);
}

QString tst_HttpTransfers::runUpload(int timeOut, const QString &url)
{
    OwnServer::setSetting(QStringLiteral("communication/timeout"), timeOut);
    CUpload *upload = OwnTransfer::makeUpload(
        url.isEmpty() ? objectUrl(QStringLiteral("up")) : url, m_Source, cTransferBlock);
    CTransferRecorder recorder(upload);
    upload->processObject();
    if (!recorder.waitFor(1))
        return QStringLiteral("no outcome");
    OwnTransfer::finish(upload);
    return recorder.count() == 1 ? recorder.last() : recorder.outcomes().join(QLatin1Char(','));
}

QString tst_HttpTransfers::runDownload(int timeOut, const QString &url)
{
    OwnServer::setSetting(QStringLiteral("communication/timeout"), timeOut);
    const QByteArray content = transferContent();
    CDownload *download = OwnTransfer::makeDownload(url.isEmpty() ? objectUrl(QStringLiteral("blob")) : url,
        m_Target, quint64(content.size()), cTransferBlock,
        QCryptographicHash::hash(content, QCryptographicHash::Md5));
    CTransferRecorder recorder(download);
    download->processObject();
    if (!recorder.waitFor(1))
        return QStringLiteral("no outcome");
    OwnTransfer::finish(download);
    return recorder.count() == 1 ? recorder.last() : recorder.outcomes().join(QLatin1Char(','));
}

// ---- Uploads ---------------------------------------------------------------------------------

void tst_HttpTransfers::uploadWithFaultOnRequestN_data()
{
    addFaultRows();
}

void tst_HttpTransfers::uploadWithFaultOnRequestN()
{
    QFETCH(int, fault);
    const QByteArray content = transferContent();
    const int timeOut = fault == COwnServer::eStall ? cStallTimeOut : 20000;
    // A clean run: login, three blocks, the one-byte measuring download.
    for (int n = 0; n < 5; ++n) {
        startServer();
        m_Server->addFault(n, COwnServer::EFault(fault));
        const QString outcome = runUpload(timeOut);
        const QString where = QStringLiteral("fault on request %1: %2").arg(n).arg(outcome);
        QVERIFY2(outcome == QLatin1String("finished") || isCleanFailure(outcome), qPrintable(where));
        const QByteArray published = m_Server->fileContent(QStringLiteral("alpha"), QStringLiteral("up"));
        QVERIFY2(published.isNull() || published == content, qPrintable(where));
        if (outcome == QLatin1String("finished"))
            QVERIFY2(published == content, qPrintable(where));
        // A login or block the server did not answer whole is never taken for done (a
        // reply dropped after the write may be sent again by the network layer); the
        // measuring of the copy (request 4) is tried again.
        if (n < 4 && fault != COwnServer::eDropAfterWrite && fault != COwnServer::eShortBody
            && fault != COwnServer::eBadLength)
            QVERIFY2(outcome != QLatin1String("finished"), qPrintable(where));
        // The next run starts again and ends with the whole copy.
        QCOMPARE(runUpload(20000), QStringLiteral("finished"));
        QCOMPARE(m_Server->fileContent(QStringLiteral("alpha"), QStringLiteral("up")), content);
    }
}

// ---- Downloads -------------------------------------------------------------------------------

void tst_HttpTransfers::downloadWithFaultOnRequestN_data()
{
    addFaultRows();
}

void tst_HttpTransfers::downloadWithFaultOnRequestN()
{
    QFETCH(int, fault);
    const QByteArray content = transferContent();
    const int timeOut = fault == COwnServer::eStall ? cStallTimeOut : 20000;
    // A clean run: three ranges, the last one short.
    for (int n = 0; n < 3; ++n) {
        startServer();
        m_Server->addFault(n, COwnServer::EFault(fault));
        const QString outcome = runDownload(timeOut);
        const QString where = QStringLiteral("fault on request %1: %2").arg(n).arg(outcome);
        QVERIFY2(outcome == QLatin1String("finished") || isCleanFailure(outcome), qPrintable(where));
        // The file appears only whole.
        if (outcome == QLatin1String("finished"))
            QVERIFY2(TestSupport::readFile(m_Target) == content, qPrintable(where));
        else
            QVERIFY2(!QFileInfo::exists(m_Target), qPrintable(where));
        if (fault != COwnServer::eDropAfterWrite)
            QVERIFY2(outcome != QLatin1String("finished"), qPrintable(where));
        // The next run goes on from what arrived and ends with the whole file.
        const int before = m_Server->requestCount();
        QCOMPARE(runDownload(20000), QStringLiteral("finished"));
        QCOMPARE(TestSupport::readFile(m_Target), content);
        QVERIFY(m_Server->requestCount() - before <= 3);
    }
}

// ---- Redirects ---------------------------------------------------------------------------------

void tst_HttpTransfers::redirectedTransfers_data()
{
    QTest::addColumn<bool>("upload");
    QTest::addColumn<int>("request");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("outcome");

    const QString finished = QStringLiteral("finished");
    const QString unknown = QStringLiteral("failed-internal %1").arg(int(AProtocol::eUnknownError));
    QTest::newRow("upload, block to an absolute target")
        << true << 2 << int(COwnServer::eAbsolute) << finished;
    QTest::newRow("upload, block to a relative target")
        << true << 1 << int(COwnServer::eRelative) << finished;
    QTest::newRow("upload, block to an internal target")
        << true << 3 << int(COwnServer::eInternal) << finished;
    QTest::newRow("upload, block to another host: not sent there")
        << true << 2 << int(COwnServer::eOtherHost) << unknown;
    QTest::newRow("upload, block in a loop") << true << 1 << int(COwnServer::eLoop) << unknown;
    QTest::newRow("upload, login redirected: not repeated")
        << true << 0 << int(COwnServer::eAbsolute) << unknown;
    QTest::newRow("download, range to another host") << false << 1 << int(COwnServer::eOtherHost) << finished;
    QTest::newRow("download, range to an internal target")
        << false << 0 << int(COwnServer::eInternal) << finished;
    QTest::newRow("download, range to a web page")
        << false << 1 << int(COwnServer::eHtmlPage)
        << QStringLiteral("failed-internal %1").arg(int(AProtocol::eRedirectedToUnknownWebsite));
}

void tst_HttpTransfers::redirectedTransfers()
{
    QFETCH(bool, upload);
    QFETCH(int, request);
    QFETCH(int, kind);
    QFETCH(QString, outcome);
    const QByteArray content = transferContent();
    m_Server->addRedirect(request, COwnServer::ERedirect(kind));
    QCOMPARE(upload ? runUpload(20000) : runDownload(20000), outcome);
    if (upload) {
        const QByteArray published = m_Server->fileContent(QStringLiteral("alpha"), QStringLiteral("up"));
        QVERIFY(outcome == QLatin1String("finished") ? published == content : published.isNull());
    } else {
        QCOMPARE(QFileInfo::exists(m_Target), outcome == QLatin1String("finished"));
        if (outcome == QLatin1String("finished"))
            QCOMPARE(TestSupport::readFile(m_Target), content);
    }
    // No session, key code or body reached another origin.
    for (const COwnServer::SRequest &sent : m_Server->requests()) {
        if (!sent.header("Host").startsWith("localhost"))
            continue;
        QVERIFY(!sent.hasHeader("K1Session"));
        QVERIFY(!sent.hasHeader("K1KeyCode"));
        QCOMPARE(sent.bodyLength, qint64(0));
    }
}

void tst_HttpTransfers::downloadEndingOnABlockBoundary()
{
    // Two whole blocks: the range after them starts at the object's end, which the server
    // answers with 416, and the download ends there.
    const QByteArray content = transferContent().left(int(2 * cTransferBlock));
    QVERIFY(m_Server->putFile(QStringLiteral("alpha"), QStringLiteral("even"), content));
    OwnServer::setSetting(QStringLiteral("communication/timeout"), 20000);
    CDownload *download = OwnTransfer::makeDownload(objectUrl(QStringLiteral("even")), m_Target,
        quint64(content.size()), cTransferBlock, QCryptographicHash::hash(content, QCryptographicHash::Md5));
    CTransferRecorder recorder(download);
    download->processObject();
    QVERIFY(recorder.waitFor(1));
    OwnTransfer::finish(download);
    QCOMPARE(recorder.outcomes(), QStringList {QStringLiteral("finished")});
    QCOMPARE(TestSupport::readFile(m_Target), content);
    QCOMPARE(m_Server->requestCount(), 3);
    QCOMPARE(m_Server->requests().last().header("Seek-Pos"), QByteArray("2000"));
}

void tst_HttpTransfers::downloadDigestTakenOnTheWay_data()
{
    QTest::addColumn<int>("present");
    QTest::addColumn<bool>("rightFingerprint");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<bool>("digested");
    const QString finished = QStringLiteral("finished");
    const QString refused = QStringLiteral("failed-internal %1").arg(int(AProtocol::eDamagedObject));
    QTest::newRow("fresh") << 0 << true << finished << true;
    QTest::newRow("fresh, another fingerprint") << 0 << false << refused << false;
    // Continued behind an earlier part: its first bytes never passed, so no digest.
    QTest::newRow("continued") << 1500 << true << finished << false;
    QTest::newRow("continued, another fingerprint") << 1500 << false << refused << false;
}

void tst_HttpTransfers::downloadDigestTakenOnTheWay()
{
    QFETCH(int, present);
    QFETCH(bool, rightFingerprint);
    QFETCH(QString, outcome);
    QFETCH(bool, digested);
    const QByteArray content = transferContent();
    const QByteArray sha256 = QCryptographicHash::hash(content, QCryptographicHash::Sha256);
    if (present > 0)
        QVERIFY(TestSupport::writeFile(CDownload::temporaryPathFor(m_Target), content.left(present)));
    OwnServer::setSetting(QStringLiteral("communication/timeout"), 20000);
    CDownload *download = OwnTransfer::makeDownload(
        objectUrl(QStringLiteral("blob")), m_Target, quint64(content.size()), cTransferBlock, QByteArray());
    download->setExpectedFingerprint(
        rightFingerprint ? sha256.toHex() : QByteArray(32, 'x'), QCryptographicHash::Sha256);
    CTransferRecorder recorder(download);
    if (!rightFingerprint)
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(QStringLiteral("Fingerprint of the download differs")));
    download->processObject();
    QVERIFY(recorder.waitFor(1));
    QCOMPARE(recorder.outcomes(), QStringList {outcome});
    QCOMPARE(download->contentDigest(), digested ? sha256 : QByteArray());
    OwnTransfer::finish(download);
    if (outcome == QLatin1String("finished"))
        QCOMPARE(TestSupport::readFile(m_Target), content);
    else
        QVERIFY(!QFileInfo::exists(m_Target));
}

void tst_HttpTransfers::downloadDecodedOnTheWay_data()
{
    QTest::addColumn<int>("present");
    QTest::addColumn<bool>("rightKey");
    QTest::addColumn<bool>("rightFingerprint");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<bool>("decoded");
    // The decoder joins at the first block's progress, reading back what the file holds.
    QTest::addColumn<bool>("join");
    const QString finished = QStringLiteral("finished");
    const QString refused = QStringLiteral("failed-internal %1").arg(int(AProtocol::eDamagedObject));
    QTest::newRow("fresh") << 0 << true << true << finished << true << false;
    // The download goes on whole; only its decoded copy is missing.
    QTest::newRow("wrong key") << 0 << false << true << finished << false << false;
    // Its first bytes never passed the decoder.
    QTest::newRow("continued") << 1500 << true << true << finished << false << false;
    QTest::newRow("another fingerprint") << 0 << true << false << refused << false << false;
    QTest::newRow("joined under way") << 0 << true << true << finished << true << true;
    // A decoder that joins reads the earlier part from the file as well.
    QTest::newRow("joined, continued") << 1500 << true << true << finished << true << true;
    QTest::newRow("joined, wrong key") << 0 << false << true << finished << false << true;
}

// A blob of the own protocol is decoded while it arrives, block by block, into a file of its
// own; a download that is continued, refused or of another key leaves no such file.
void tst_HttpTransfers::downloadDecodedOnTheWay()
{
    QFETCH(int, present);
    QFETCH(bool, rightKey);
    QFETCH(bool, rightFingerprint);
    QFETCH(QString, outcome);
    QFETCH(bool, decoded);
    QFETCH(bool, join);
    // A real blob of some blocks, of content that hardly compresses, packed under the space key.
    const QByteArray content = TestSupport::noisyBytes(9000, 12345);
    const QByteArray key(32, 'k');
    bool compressed = false;
    const QByteArray blob = TestSupport::packBlob(content, key, 2048, m_Dir->path(), compressed);
    QVERIFY(blob.size() > 3 * int(cTransferBlock));
    QVERIFY(m_Server->putFile(QStringLiteral("alpha"), QStringLiteral("sealed"), blob));
    if (present > 0)
        QVERIFY(TestSupport::writeFile(CDownload::temporaryPathFor(m_Target), blob.left(present)));
    const QString side = m_Dir->filePath(QStringLiteral("GV-SEALED.decoded"));
    QFile::remove(side);

    OwnServer::setSetting(QStringLiteral("communication/timeout"), 20000);
    CDownload *download = OwnTransfer::makeDownload(
        objectUrl(QStringLiteral("sealed")), m_Target, quint64(blob.size()), cTransferBlock, QByteArray());
    const QByteArray sha256 = QCryptographicHash::hash(blob, QCryptographicHash::Sha256);
    download->setExpectedFingerprint(
        rightFingerprint ? sha256.toHex() : QByteArray(32, 'x'), QCryptographicHash::Sha256);
    auto decoder = std::make_unique<CStreamingDecoder>(
        rightKey ? key : QByteArray(32, 'w'), compressed, blob.size(), side);
    int joined = 0;
    if (join) {
        connect(download, &ITransfer::doTransferProgress, this, [&](quint64, qint64 done, qint64) {
            if (decoder && done > 0 && download->joinSideDecoder(decoder))
                ++joined;
        });
    } else {
        download->setSideDecoder(std::move(decoder));
    }
    CTransferRecorder recorder(download);
    TestSupport::LogCapture log;
    download->processObject();
    QVERIFY(recorder.waitFor(1));
    QCOMPARE(recorder.outcomes(), QStringList {outcome});
    std::unique_ptr<CStreamingDecoder> copy = download->takeSideDecoded();
    QCOMPARE(bool(copy), decoded);
    QCOMPARE(joined, join ? 1 : 0);
    // Once the run ended nothing joins it.
    auto late
        = std::make_unique<CStreamingDecoder>(key, compressed, blob.size(), side + QStringLiteral(".late"));
    QVERIFY(!download->joinSideDecoder(late));
    QVERIFY(late);
    if (decoded) {
        QCOMPARE(copy->contentSize(), qint64(content.size()));
        QCOMPARE(copy->contentFingerprint(), QCryptographicHash::hash(content, QCryptographicHash::Md5));
        QCOMPARE(TestSupport::readFile(side), content);
        // Once only.
        QVERIFY(!download->takeSideDecoded());
    }
    copy.reset();
    OwnTransfer::finish(download);
    QVERIFY(!QFileInfo::exists(side));
    if (outcome == QLatin1String("finished"))
        QCOMPARE(TestSupport::readFile(m_Target), blob);
}

// ---- Abort and restore ---------------------------------------------------------------------------

void tst_HttpTransfers::abortDuringStalledBlock()
{
    OwnServer::setSetting(QStringLiteral("communication/timeout"), 20000);
    m_Server->addFault(2, COwnServer::eStall);
    CUpload *upload = OwnTransfer::makeUpload(objectUrl(QStringLiteral("up")), m_Source, cTransferBlock);
    CTransferRecorder recorder(upload);
    upload->processObject();
    QTRY_COMPARE(m_Server->requestCount(), 3);
    upload->abort();
    QCOMPARE(recorder.outcomes(), QStringList {QStringLiteral("failed")});
    OwnTransfer::finish(upload);
    QCOMPARE(recorder.count(), 1);
    QVERIFY(m_Server->fileContent(QStringLiteral("alpha"), QStringLiteral("up")).isNull());
    QCOMPARE(runUpload(20000), QStringLiteral("finished"));
}

void tst_HttpTransfers::restoreRefusalReachesTheTransfer()
{
    // The depot was restored: every request with the old restore id is refused with the new one.
    const QString oldBlob = objectUrl(QStringLiteral("blob"));
    const QString oldUp = objectUrl(QStringLiteral("up"));
    m_Server->setRestoreState(QStringLiteral("alpha"), 9, 3, 17);
    QCOMPARE(runDownload(20000, oldBlob), QStringLiteral("restore-id"));
    QCOMPARE(runUpload(20000, oldUp), QStringLiteral("restore-id"));
    QVERIFY(!QFileInfo::exists(m_Target));
    QVERIFY(m_Server->fileContent(QStringLiteral("alpha"), QStringLiteral("up")).isNull());
}

QTEST_GUILESS_MAIN(tst_HttpTransfers)
#include "tst_httptransfers.moc"
