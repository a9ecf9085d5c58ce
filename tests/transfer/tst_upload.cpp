// Upload with verification against an in-memory depot: the blocks, the key-code
// chain, the digest with the last block, the measuring of the depot's copy, and
// a fault on every request in turn. The depot ends up holding the source, or
// the upload reports a clean failure; never "finished" for a partial copy, and
// always exactly one outcome.
#include "ReaderWriter/HostServerCom/CHostServerTransferData.h"
#include "ReaderWriter/HostServerCom/CUpload.h"
#include "TestSupport.h"
#include "TransferSupport.h"
#include "dbapi/CDBAPI.h"

#include <QtTest>

namespace {

const char *const cUrl = "qv2://user:0a1b2c3d4e5f6071@127.0.0.1/space/blobs/B1?K1RID=1";
const char *const cPath = "/space/blobs/B1";

QByteArray content(int size)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 131 + 7) % 251);
    return data;
}

} // namespace

class tst_Upload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void upload_data();
    void upload();
    void faultOnNthRequest_data();
    void faultOnNthRequest();
    void verificationRetries_data();
    void verificationRetries();
    void resumedWhollyConfirmed();
    void abortDuringBlock();
    void shrinkingSource_data();
    void shrinkingSource();
    void positionUpdateThrows();

private:
    // An upload of the source file from `seekPos` with the given block size, started.
    CUpload *start(
        quint64 seekPos, quint64 blockSize, CTransferOutcomes *&outcomes, CDBAPI *database = nullptr);

    TestSupport::TempDir m_Dir;
    CFakeDepot m_Depot;
    QString m_Source;
    int m_LiveBefore = 0;
    QList<CTransferOutcomes *> m_Outcomes;
};

void tst_Upload::initTestCase()
{
    CFakeProtocol::install(&m_Depot);
    m_Source = m_Dir.filePath(QStringLiteral("source.bin"));
}

void tst_Upload::cleanupTestCase()
{
    // The last test's outcomes are not freed by an init() after it.
    qDeleteAll(m_Outcomes);
    m_Outcomes.clear();
    CFakeProtocol::uninstall();
}

void tst_Upload::init()
{
    m_Depot = CFakeDepot();
    qDeleteAll(m_Outcomes);
    m_Outcomes.clear();
    TransferTest::drainEvents(5);
    m_LiveBefore = IGuardedEmit::liveObjects();
}

CUpload *tst_Upload::start(quint64 seekPos, quint64 blockSize, CTransferOutcomes *&outcomes, CDBAPI *database)
{
    ATransferObject *object = TransferTest::makeBlob();
    object->init(seekPos, m_Source, quint64(QFileInfo(m_Source).size()));
    object->initHash();
    AProtocol *protocol = CProtocolFactory::getProtocol(CTransferUrl2(QString::fromLatin1(cUrl)));
    auto *upload
        = new CUpload(object, protocol, CTransferUrl2(QString::fromLatin1(cUrl)), blockSize, 42, 7, database);
    outcomes = new CTransferOutcomes(upload);
    m_Outcomes.append(outcomes);
    upload->processObject();
    return upload;
}

void tst_Upload::upload_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("blockSize");
    QTest::addColumn<bool>("dav");
    QTest::addColumn<bool>("noRanges");
    QTest::addColumn<QStringList>("requests");

    QTest::newRow("empty file: one empty block with the digest")
        << 0 << 256 << false << false << QStringList {"login", "upload 0 256 0", "download 0 1"};
    QTest::newRow("one byte") << 1 << 256 << false << false
                              << QStringList {"login", "upload 0 256 1", "download 0 1"};
    QTest::newRow("exactly two blocks")
        << 512 << 256 << false << false
        << QStringList {"login", "upload 0 256 256", "upload 256 256 256", "download 0 1"};
    QTest::newRow("two and a half blocks") << 640 << 256 << false << false
                                           << QStringList {"login", "upload 0 256 256", "upload 256 256 256",
                                                  "upload 512 256 128", "download 0 1"};
    QTest::newRow("block larger than the file")
        << 1000 << 4096 << false << false << QStringList {"login", "upload 0 4096 1000", "download 0 1"};
    QTest::newRow("WebDAV: one stream, measured by size")
        << 1000 << 256 << true << false << QStringList {"login", "stream 0 256", "exists"};
    QTest::newRow("host without range requests: still measured")
        << 100 << 256 << false << true << QStringList {"login", "upload 0 256 100", "download 0 1"};
}

void tst_Upload::upload()
{
    QFETCH(int, size);
    QFETCH(int, blockSize);
    QFETCH(bool, dav);
    QFETCH(bool, noRanges);
    QFETCH(QStringList, requests);

    const QByteArray source = content(size);
    QVERIFY(TestSupport::writeFile(m_Source, source));
    m_Depot.setDav(dav);
    m_Depot.setNoRangeRequests(noRanges);
    TestSupport::LogCapture log;
    CTransferOutcomes *outcomes = nullptr;
    CUpload *upload = start(0, quint64(blockSize), outcomes);
    QTRY_COMPARE(outcomes->count(), 1);
    TransferTest::finish(upload);
    // The depot password travels in the URL: never in a log line.
    QVERIFY2(!log.contains(QStringLiteral("0a1b2c3d4e5f6071")), qPrintable(log.text()));

    QCOMPARE(outcomes->outcomes(), QStringList {"finished"});
    QCOMPARE(outcomes->ids(), QList<quint64> {42});
    QCOMPARE(m_Depot.object(QString::fromLatin1(cPath)), source);
    QCOMPARE(m_Depot.requests(), requests);
    QCOMPARE(m_Depot.refusedKeyCodes(), 0);
    if (!dav) {
        // One progress report per confirmed block but the last.
        const int blocks = qMax(1, (size + blockSize - 1) / blockSize);
        QCOMPARE(outcomes->progress().size(), blocks - 1);
        for (int i = 0; i < outcomes->progress().size(); ++i)
            QCOMPARE(outcomes->progress().at(i), qMakePair(qint64(blockSize) * (i + 1), qint64(size)));
    }
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveBefore);
}

void tst_Upload::faultOnNthRequest_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("dav");
    QTest::addColumn<bool>("large");

    const CFakeDepot::EFault faults[] = {CFakeDepot::eStall, CFakeDepot::eTimeOut, CFakeDepot::eInternalError,
        CFakeDepot::eShortBody, CFakeDepot::eLongBody, CFakeDepot::eBadLength, CFakeDepot::eHugeTotal,
        CFakeDepot::eReplyDroppedAfterWrite, CFakeDepot::eNotFound, CFakeDepot::eProxyLogin};
    // Large: blocks of 256000 bytes across the blob's read windows.
    for (bool large : {false, true}) {
        for (bool dav : {false, true}) {
            for (CFakeDepot::EFault fault : faults) {
                const QString name = CFakeDepot::faultName(fault)
                    + (dav ? QStringLiteral(", WebDAV") : QString())
                    + (large ? QStringLiteral(", blocks of 256000") : QString());
                QTest::newRow(qPrintable(name)) << int(fault) << dav << large;
            }
        }
    }
}

void tst_Upload::faultOnNthRequest()
{
    QFETCH(int, fault);
    QFETCH(bool, dav);
    QFETCH(bool, large);

    const int size = large ? 700000 : 1000;
    const quint64 blockSize = large ? 256000 : 256;
    const QByteArray source = content(size);
    QVERIFY(TestSupport::writeFile(m_Source, source));

    // The clean run's requests are the ones a fault can hit.
    m_Depot.setDav(dav);
    CTransferOutcomes *outcomes = nullptr;
    CUpload *upload = start(0, blockSize, outcomes);
    QTRY_COMPARE(outcomes->count(), 1);
    TransferTest::finish(upload);
    QCOMPARE(outcomes->outcomes(), QStringList {"finished"});
    const int requests = m_Depot.requestCount();

    for (int n = 1; n <= requests; ++n) {
        const QString where = QStringLiteral("fault on request %1").arg(n);
        m_Depot = CFakeDepot();
        m_Depot.setDav(dav);
        m_Depot.failRequest(n, CFakeDepot::EFault(fault));
        upload = start(0, blockSize, outcomes);
        if (fault == CFakeDepot::eStall) {
            QTRY_VERIFY2(m_Depot.requestCount() >= n || outcomes->count() > 0, qPrintable(where));
            TransferTest::drainEvents();
            if (outcomes->count() == 0) {
                // Nothing would ever come: the owner gives up, and that ends the run too.
                upload->abort();
            }
        }
        QTRY_VERIFY2(outcomes->count() >= 1, qPrintable(where));
        TransferTest::finish(upload);
        QVERIFY2(outcomes->count() == 1,
            qPrintable(where + QLatin1String(": ") + outcomes->outcomes().join(", ")));
        // A proxy's 407 ends the attempt as a depot that cannot be reached through it (its own
        // back-off, its cause told with the depot's state), never a box of its own; the check of
        // what was written asks again, as after any failure.
        if (fault == CFakeDepot::eProxyLogin)
            QVERIFY2(outcomes->last() == CTransferOutcomes::failedInternal(AProtocol::eProxyNotReachable)
                    || outcomes->last() == QLatin1String("finished"),
                qPrintable(where + QLatin1String(": ") + outcomes->last()));
        if (outcomes->last() == QLatin1String("finished"))
            QVERIFY2(m_Depot.object(QString::fromLatin1(cPath)) == source, qPrintable(where));
        QVERIFY2(IGuardedEmit::liveObjects() == m_LiveBefore, qPrintable(where));

        // The next attempt starts where the recorded position says, or anew after a mismatch.
        quint64 resume = 0;
        if (!outcomes->last().startsWith(QLatin1String("failed-internal")) && !outcomes->progress().isEmpty())
            resume = quint64(outcomes->progress().last().first);
        upload = start(resume, blockSize, outcomes);
        QTRY_VERIFY2(outcomes->count() >= 1, qPrintable(where));
        TransferTest::finish(upload);
        QVERIFY2(outcomes->outcomes() == QStringList {"finished"},
            qPrintable(where + QLatin1String(", next attempt: ") + outcomes->outcomes().join(", ")));
        QVERIFY2(m_Depot.object(QString::fromLatin1(cPath)) == source, qPrintable(where));
        QVERIFY2(IGuardedEmit::liveObjects() == m_LiveBefore, qPrintable(where));
    }
}

void tst_Upload::verificationRetries_data()
{
    QTest::addColumn<QList<int>>("faults");
    QTest::addColumn<QString>("outcome");

    const int e = CFakeDepot::eInternalError;
    const int t = CFakeDepot::eTimeOut;
    QTest::newRow("three errors, then measured") << QList<int> {e, e, e} << QStringLiteral("finished");
    QTest::newRow("four errors") << QList<int> {e, e, e, e}
                                 << CTransferOutcomes::failedInternal(AProtocol::eInternalServerError);
    QTest::newRow("errors and time-outs share the count")
        << QList<int> {t, e, t} << QStringLiteral("finished");
    QTest::newRow("four time-outs") << QList<int> {t, t, t, t} << QStringLiteral("time-out");
    QTest::newRow("not found: no repetition") << QList<int> {
        int(CFakeDepot::eNotFound)} << CTransferOutcomes::failedInternal(AProtocol::eFatalServerError);
    QTest::newRow("length not a number")
        << QList<int> {int(CFakeDepot::eBadLength)} << QStringLiteral("failed");
    QTest::newRow("copy one byte short (own protocol measures the total)")
        << QList<int> {int(CFakeDepot::eShortBody)} << QStringLiteral("finished");
}

void tst_Upload::verificationRetries()
{
    QFETCH(QList<int>, faults);
    QFETCH(QString, outcome);

    QVERIFY(TestSupport::writeFile(m_Source, content(300)));
    // Requests: login, two blocks, then the measuring requests from the fourth on.
    for (int i = 0; i < faults.size(); ++i)
        m_Depot.failRequest(4 + i, CFakeDepot::EFault(faults.at(i)));
    CTransferOutcomes *outcomes = nullptr;
    CUpload *upload = start(0, 256, outcomes);
    QTRY_COMPARE(outcomes->count(), 1);
    TransferTest::finish(upload);
    QCOMPARE(outcomes->outcomes(), QStringList {outcome});
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveBefore);
}

void tst_Upload::resumedWhollyConfirmed()
{
    // The previous run stopped after the last block was confirmed: only the measuring is left.
    const QByteArray source = content(700);
    QVERIFY(TestSupport::writeFile(m_Source, source));
    m_Depot.setObject(QString::fromLatin1(cPath), source);
    CTransferOutcomes *outcomes = nullptr;
    CUpload *upload = start(700, 256, outcomes);
    QTRY_COMPARE(outcomes->count(), 1);
    TransferTest::finish(upload);
    QCOMPARE(outcomes->outcomes(), QStringList {"finished"});
    QCOMPARE(m_Depot.requests(), (QStringList {"login", "download 0 1"}));

    // The same, but the depot lost the tail meanwhile: not finished.
    m_Depot = CFakeDepot();
    m_Depot.setObject(QString::fromLatin1(cPath), source.left(600));
    upload = start(700, 256, outcomes);
    QTRY_COMPARE(outcomes->count(), 1);
    TransferTest::finish(upload);
    QCOMPARE(
        outcomes->outcomes(), QStringList {CTransferOutcomes::failedInternal(AProtocol::eExpectationFailed)});
}

void tst_Upload::abortDuringBlock()
{
    QVERIFY(TestSupport::writeFile(m_Source, content(1000)));
    m_Depot.failRequest(3, CFakeDepot::eStall);
    CTransferOutcomes *outcomes = nullptr;
    CUpload *upload = start(0, 256, outcomes);
    QTRY_COMPARE(m_Depot.requestCount(), 3);
    TransferTest::drainEvents();
    QCOMPARE(outcomes->count(), 0);
    upload->abort();
    upload->abort();
    TransferTest::finish(upload);
    QCOMPARE(outcomes->outcomes(), QStringList {"failed"});
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveBefore);
}

void tst_Upload::shrinkingSource_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("blockSize");
    QTest::addColumn<QString>("outcome");

    // The blob reads through a window of 2 MiB: a cut it has not read yet fails the reading,
    // a cut inside what it holds already is found by the measuring of the depot's copy.
    QTest::newRow("cut beyond the read window")
        << 5 * 1048576 << 1048576 << CTransferOutcomes::failedInternal(AProtocol::eReadingSource);
    QTest::newRow("cut inside the read window")
        << 1000 << 256 << CTransferOutcomes::failedInternal(AProtocol::eExpectationFailed);
}

void tst_Upload::shrinkingSource()
{
    QFETCH(int, size);
    QFETCH(int, blockSize);
    QFETCH(QString, outcome);

    QVERIFY(TestSupport::writeFile(m_Source, content(size)));
    CTransferOutcomes *outcomes = nullptr;
    CUpload *upload = start(0, quint64(blockSize), outcomes);
    // Cut the file short once the first block is confirmed.
    connect(upload, &ITransfer::doTransferProgress, this, [this]() { QFile::resize(m_Source, 300); });
    QTRY_COMPARE(outcomes->count(), 1);
    TransferTest::finish(upload);
    QCOMPARE(outcomes->outcomes(), QStringList {outcome});
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveBefore);
}

void tst_Upload::positionUpdateThrows()
{
    // A database object without a server: recording the position throws.
    CDBAPI database(QStringLiteral("tst_upload"), QStringLiteral("no_such_database"));
    const QByteArray source = content(600);
    QVERIFY(TestSupport::writeFile(m_Source, source));
    TestSupport::LogCapture log;
    CTransferOutcomes *outcomes = nullptr;
    CUpload *upload = start(0, 256, outcomes, &database);
    QTRY_COMPARE(outcomes->count(), 1);
    TransferTest::finish(upload);
    QCOMPARE(outcomes->outcomes(), QStringList {"finished"});
    QCOMPARE(m_Depot.object(QString::fromLatin1(cPath)), source);
    QVERIFY2(log.lines().filter(QStringLiteral("Failed to  updateTransferOutPosition failed.")).size() == 2
            || log.lines().filter(QStringLiteral("updateTransferOutPosition failed.")).size() == 2,
        qPrintable(log.lines().join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(tst_Upload)
#include "tst_upload.moc"
