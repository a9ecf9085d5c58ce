// Download from an in-memory depot: ranges of one block, the temporary file and
// its rename after the checks, the expected size and fingerprint against what
// the depot reports, and a fault on every request in turn. The local file ends
// up equal to the depot's object, or the download reports a clean failure and
// no file appears under the final name; always exactly one outcome.
#include "ReaderWriter/HostServerCom/CDownload.h"
#include "ReaderWriter/HostServerCom/CQV2Message.h"
#include "TestSupport.h"
#include "TransferSupport.h"
#include "misc/CPrototypeFactory.h"

#include <QtTest>

namespace {

const char *const cUrl = "qv2://user:0a1b2c3d4e5f6071@127.0.0.1/space/blobs/D1?K1RID=1";
const char *const cPath = "/space/blobs/D1";

QByteArray content(int size)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 67 + 3) % 253);
    return data;
}

} // namespace

class tst_Download : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void download_data();
    void download();
    void faultOnNthRequest_data();
    void faultOnNthRequest();
    void fingerprint_data();
    void fingerprint();
    void serverTotal_data();
    void serverTotal();
    void unknownSizeBounded();
    void resumeFromTemporaryFile_data();
    void resumeFromTemporaryFile();
    void abortWhileWaiting();
    void secondStartWhileRunning();
    void hostWithoutRanges();
    void rangeNotSatisfiable_data();
    void rangeNotSatisfiable();
    void changeToLastLog_data();
    void changeToLastLog();
    void logMessage_data();
    void logMessage();

private:
    CDownload *start(quint64 expectedSize, quint64 blockSize, CTransferOutcomes *&outcomes,
        const QByteArray &fingerprint = QByteArray(), const char *url = cUrl);
    bool finalExists() const { return QFileInfo::exists(m_Target); }
    bool temporaryExists() const { return QFileInfo::exists(CDownload::temporaryPathFor(m_Target)); }
    // Whether a later attempt has something to continue from (and still something to ask for).
    static bool temporaryExistsBefore(const QByteArray &kept, int size)
    {
        return !kept.isEmpty() && kept.size() < size;
    }

    TestSupport::TempDir m_Dir;
    CFakeDepot m_Depot;
    QString m_Target;
    int m_LiveBefore = 0;
    QList<CTransferOutcomes *> m_Outcomes;
};

void tst_Download::initTestCase()
{
    CFakeProtocol::install(&m_Depot);
    m_Target = m_Dir.filePath(QStringLiteral("archive/D1.blob"));
}

void tst_Download::cleanupTestCase()
{
    // The last test's outcomes are not freed by an init() after it.
    qDeleteAll(m_Outcomes);
    m_Outcomes.clear();
    CFakeProtocol::uninstall();
}

void tst_Download::init()
{
    m_Depot = CFakeDepot();
    qDeleteAll(m_Outcomes);
    m_Outcomes.clear();
    QFile::remove(m_Target);
    QFile::remove(CDownload::temporaryPathFor(m_Target));
    TransferTest::drainEvents(5);
    m_LiveBefore = IGuardedEmit::liveObjects();
}

CDownload *tst_Download::start(quint64 expectedSize, quint64 blockSize, CTransferOutcomes *&outcomes,
    const QByteArray &fingerprint, const char *url)
{
    ATransferObject *object = TransferTest::makeBlob();
    const QFileInfo existing(m_Target);
    object->init(existing.exists() ? quint64(existing.size()) : 0, m_Target, expectedSize);
    const CTransferUrl2 transferUrl {QString::fromLatin1(url)};
    auto *download = new CDownload(object, CProtocolFactory::getProtocol(transferUrl), transferUrl, blockSize,
        42, object->getSeekPos(), false);
    download->setExpectedFingerprint(fingerprint);
    outcomes = new CTransferOutcomes(download);
    m_Outcomes.append(outcomes);
    download->processObject();
    return download;
}

void tst_Download::download_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("blockSize");
    QTest::addColumn<bool>("dav");
    QTest::addColumn<QStringList>("requests");

    QTest::newRow("empty object") << 0 << 256 << false << QStringList {"download 0 256"};
    QTest::newRow("half a block") << 100 << 256 << false << QStringList {"download 0 256"};
    QTest::newRow("one and a half blocks")
        << 384 << 256 << false << QStringList {"download 0 256", "download 256 256"};
    QTest::newRow("exactly two blocks: the third range is empty")
        << 512 << 256 << false << QStringList {"download 0 256", "download 256 256", "download 512 256"};
    QTest::newRow("many blocks") << 5000 << 1024 << false
                                 << QStringList {"download 0 1024", "download 1024 1024",
                                        "download 2048 1024", "download 3072 1024", "download 4096 1024"};
    QTest::newRow("WebDAV reply, in blocks")
        << 600 << 256 << true << QStringList {"download 0 256", "download 256 256", "download 512 256"};
    QTest::newRow("WebDAV reply, the object within one block: asked for its size")
        << 1000 << 4096 << true << QStringList {"download 0 1000"};
}

void tst_Download::download()
{
    QFETCH(int, size);
    QFETCH(int, blockSize);
    QFETCH(bool, dav);
    QFETCH(QStringList, requests);

    const QByteArray source = content(size);
    m_Depot.setObject(QString::fromLatin1(cPath), source);
    m_Depot.setDav(dav);
    TestSupport::LogCapture log;
    CTransferOutcomes *outcomes = nullptr;
    CDownload *download = start(quint64(size), quint64(blockSize), outcomes);
    QTRY_COMPARE(outcomes->count(), 1);
    TransferTest::finish(download);
    // The depot password travels in the URL: never in a log line.
    QVERIFY2(!log.contains(QStringLiteral("0a1b2c3d4e5f6071")), qPrintable(log.text()));

    QCOMPARE(outcomes->outcomes(), QStringList {"finished"});
    QCOMPARE(outcomes->ids(), QList<quint64> {42});
    QCOMPARE(TestSupport::readFile(m_Target), source);
    QVERIFY(!temporaryExists());
    QCOMPARE(m_Depot.requests(), requests);
    QCOMPARE(outcomes->progress().last(), qMakePair(qint64(size), qint64(size)));
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveBefore);
}

void tst_Download::faultOnNthRequest_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("blockSize");

    const CFakeDepot::EFault faults[] = {CFakeDepot::eStall, CFakeDepot::eTimeOut, CFakeDepot::eInternalError,
        CFakeDepot::eShortBody, CFakeDepot::eLongBody, CFakeDepot::eBadLength, CFakeDepot::eHugeTotal,
        CFakeDepot::eReplyDroppedAfterWrite, CFakeDepot::eNotFound, CFakeDepot::eProxyLogin};
    // Four requests each: three full blocks and a short one.
    for (const bool large : {false, true}) {
        for (CFakeDepot::EFault fault : faults) {
            const QString name
                = CFakeDepot::faultName(fault) + (large ? QStringLiteral(", blocks of 256000") : QString());
            QTest::newRow(qPrintable(name))
                << int(fault) << (large ? 1000000 : 1000) << (large ? 256000 : 256);
        }
    }
}

void tst_Download::faultOnNthRequest()
{
    QFETCH(int, fault);
    QFETCH(int, size);
    QFETCH(int, blockSize);

    const QByteArray source = content(size);
    const QByteArray fingerprint = QCryptographicHash::hash(source, QCryptographicHash::Md5);
    const int requests = 4;

    for (int n = 1; n <= requests; ++n) {
        const QString where = QStringLiteral("fault on request %1").arg(n);
        QFile::remove(m_Target);
        QFile::remove(CDownload::temporaryPathFor(m_Target));
        m_Depot = CFakeDepot();
        m_Depot.setObject(QString::fromLatin1(cPath), source);
        m_Depot.failRequest(n, CFakeDepot::EFault(fault));
        CTransferOutcomes *outcomes = nullptr;
        CDownload *download = start(quint64(size), quint64(blockSize), outcomes, fingerprint);
        if (fault == CFakeDepot::eStall) {
            QTRY_VERIFY2(m_Depot.requestCount() >= n, qPrintable(where));
            TransferTest::drainEvents();
            QVERIFY2(outcomes->count() == 0, qPrintable(where));
            download->abort();
        }
        QTRY_VERIFY2(outcomes->count() >= 1, qPrintable(where));
        TransferTest::finish(download);
        QVERIFY2(outcomes->count() == 1,
            qPrintable(where + QLatin1String(": ") + outcomes->outcomes().join(", ")));
        // A proxy's 407 ends the attempt as a depot that cannot be reached through it (its own
        // back-off, its cause told with the depot's state), never a box of its own.
        if (fault == CFakeDepot::eProxyLogin)
            QVERIFY2(outcomes->last() == CTransferOutcomes::failedInternal(AProtocol::eProxyNotReachable),
                qPrintable(where + QLatin1String(": ") + outcomes->last()));
        if (outcomes->last() == QLatin1String("finished"))
            QVERIFY2(TestSupport::readFile(m_Target) == source, qPrintable(where));
        else
            QVERIFY2(!finalExists(), qPrintable(where + QLatin1String(": a failed download left its file")));
        QVERIFY2(IGuardedEmit::liveObjects() == m_LiveBefore, qPrintable(where));

        // The next attempt continues from what the temporary file kept: a prefix of the object.
        const QByteArray kept = TestSupport::readFile(CDownload::temporaryPathFor(m_Target));
        QVERIFY2(
            source.startsWith(kept), qPrintable(where + QLatin1String(": the temporary file is no prefix")));
        const int requestsBefore = m_Depot.requestCount();
        download = start(quint64(size), quint64(blockSize), outcomes, fingerprint);
        QTRY_VERIFY2(outcomes->count() >= 1, qPrintable(where));
        TransferTest::finish(download);
        QVERIFY2(outcomes->outcomes() == QStringList {"finished"},
            qPrintable(where + QLatin1String(", next attempt: ") + outcomes->outcomes().join(", ")));
        if (temporaryExistsBefore(kept, size)) {
            const QString first = m_Depot.requests().value(requestsBefore);
            QVERIFY2(first == QStringLiteral("download %1 %2").arg(kept.size()).arg(blockSize),
                qPrintable(where + QLatin1String(", next attempt began with: ") + first));
        }
        QVERIFY2(TestSupport::readFile(m_Target) == source, qPrintable(where));
        QVERIFY2(!temporaryExists(), qPrintable(where));
        QVERIFY2(IGuardedEmit::liveObjects() == m_LiveBefore, qPrintable(where));
    }
}

void tst_Download::fingerprint_data()
{
    QTest::addColumn<QByteArray>("fingerprint");
    QTest::addColumn<QString>("outcome");

    const QByteArray digest = QCryptographicHash::hash(content(700), QCryptographicHash::Md5);
    QTest::newRow("none given: size only") << QByteArray() << QStringLiteral("finished");
    QTest::newRow("raw digest") << digest << QStringLiteral("finished");
    QTest::newRow("hexadecimal digest") << digest.toHex().toUpper() << QStringLiteral("finished");
    QTest::newRow("another object of the same size") << QCryptographicHash::hash(content(701).left(700) + "x",
        QCryptographicHash::Md5) << CTransferOutcomes::failedInternal(AProtocol::eDamagedObject);
}

void tst_Download::fingerprint()
{
    QFETCH(QByteArray, fingerprint);
    QFETCH(QString, outcome);

    m_Depot.setObject(QString::fromLatin1(cPath), content(700));
    CTransferOutcomes *outcomes = nullptr;
    CDownload *download = start(700, 256, outcomes, fingerprint);
    QTRY_COMPARE(outcomes->count(), 1);
    TransferTest::finish(download);
    QCOMPARE(outcomes->outcomes(), QStringList {outcome});
    QCOMPARE(finalExists(), outcome == QLatin1String("finished"));
    // A mismatch is not continued from: the next attempt starts anew.
    QVERIFY(!temporaryExists());
}

void tst_Download::serverTotal_data()
{
    QTest::addColumn<int>("depotSize");
    QTest::addColumn<int>("expectedSize");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<bool>("temporaryKept");

    QTest::newRow("as expected") << 600 << 600 << QStringLiteral("finished") << false;
    QTest::newRow("depot holds more than expected: refused at the first reply")
        << 600 << 500 << CTransferOutcomes::failedInternal(AProtocol::eDamagedObject) << false;
    // Another object than the one recorded: damaged (fetched again from nothing, a bounded number
    // of times), not an incomplete download.
    QTest::newRow("depot holds less: damaged, nothing kept")
        << 400 << 600 << CTransferOutcomes::failedInternal(AProtocol::eDamagedObject) << false;
    QTest::newRow("size unknown: the depot's total decides")
        << 600 << -1 << QStringLiteral("finished") << false;
}

void tst_Download::unknownSizeBounded()
{
    // A depot announcing a total beyond the limit for an object nobody knows the size of.
    m_Depot.setObject(QString::fromLatin1(cPath), content(600));
    m_Depot.failRequest(1, CFakeDepot::eHugeTotal);
    CTransferOutcomes *outcomes = nullptr;
    CDownload *download = start(CDownload::cUnknownSize, 256, outcomes);
    QTRY_COMPARE(outcomes->count(), 1);
    TransferTest::finish(download);
    QCOMPARE(
        outcomes->outcomes(), QStringList {CTransferOutcomes::failedInternal(AProtocol::eExpectationFailed)});
    QVERIFY(!finalExists());
    QVERIFY(!temporaryExists());
}

void tst_Download::serverTotal()
{
    QFETCH(int, depotSize);
    QFETCH(int, expectedSize);
    QFETCH(QString, outcome);
    QFETCH(bool, temporaryKept);

    m_Depot.setObject(QString::fromLatin1(cPath), content(depotSize));
    CTransferOutcomes *outcomes = nullptr;
    CDownload *download
        = start(expectedSize < 0 ? CDownload::cUnknownSize : quint64(expectedSize), 256, outcomes);
    QTRY_COMPARE(outcomes->count(), 1);
    TransferTest::finish(download);
    QCOMPARE(outcomes->outcomes(), QStringList {outcome});
    QCOMPARE(finalExists(), outcome == QLatin1String("finished"));
    if (finalExists())
        QCOMPARE(TestSupport::readFile(m_Target), content(depotSize));
    QCOMPARE(temporaryExists(), temporaryKept);
    if (temporaryKept)
        QVERIFY(QFileInfo(CDownload::temporaryPathFor(m_Target)).size() <= expectedSize);
}

void tst_Download::resumeFromTemporaryFile_data()
{
    QTest::addColumn<int>("kept");
    QTest::addColumn<QStringList>("requests");

    QTest::newRow("half received") << 512 << QStringList {"download 512 256", "download 768 256"};
    QTest::newRow("all received: checked without a request") << 1000 << QStringList {};
    QTest::newRow("longer than expected: removed, from the start")
        << 1200 << QStringList {"download 0 256", "download 256 256", "download 512 256", "download 768 256"};
}

void tst_Download::resumeFromTemporaryFile()
{
    QFETCH(int, kept);
    QFETCH(QStringList, requests);

    const QByteArray source = content(1000);
    m_Depot.setObject(QString::fromLatin1(cPath), source);
    QVERIFY(TestSupport::writeFile(CDownload::temporaryPathFor(m_Target), (source + source).left(kept)));
    CTransferOutcomes *outcomes = nullptr;
    CDownload *download
        = start(1000, 256, outcomes, QCryptographicHash::hash(source, QCryptographicHash::Md5));
    QTRY_COMPARE(outcomes->count(), 1);
    TransferTest::finish(download);
    QCOMPARE(outcomes->outcomes(), QStringList {"finished"});
    QCOMPARE(TestSupport::readFile(m_Target), source);
    QCOMPARE(m_Depot.requests(), requests);
}

void tst_Download::abortWhileWaiting()
{
    m_Depot.setObject(QString::fromLatin1(cPath), content(1000));
    m_Depot.failRequest(2, CFakeDepot::eStall);
    CTransferOutcomes *outcomes = nullptr;
    CDownload *download = start(1000, 256, outcomes);
    QTRY_COMPARE(m_Depot.requestCount(), 2);
    TransferTest::drainEvents();
    download->abort();
    download->abort();
    TransferTest::finish(download);
    QCOMPARE(outcomes->outcomes(), QStringList {"failed"});
    QVERIFY(!finalExists());
    QCOMPARE(QFileInfo(CDownload::temporaryPathFor(m_Target)).size(), qint64(256));
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveBefore);
}

void tst_Download::secondStartWhileRunning()
{
    m_Depot.setObject(QString::fromLatin1(cPath), content(100));
    CTransferOutcomes *outcomes = nullptr;
    CDownload *download = start(100, 256, outcomes);
    download->processObject();
    QTRY_COMPARE(outcomes->count(), 1);
    TransferTest::finish(download);
    QCOMPARE(outcomes->outcomes(), QStringList {"finished"});
    QCOMPARE(m_Depot.requests(), QStringList {"download 0 256"});
}

void tst_Download::hostWithoutRanges()
{
    // Such a host sends the whole object to every request; an earlier part is dropped first.
    const QByteArray source = content(1000);
    m_Depot.setObject(QString::fromLatin1(cPath), source);
    m_Depot.setNoRangeRequests(true);
    QVERIFY(TestSupport::writeFile(CDownload::temporaryPathFor(m_Target), source.left(300)));
    CTransferOutcomes *outcomes = nullptr;
    CDownload *download = start(1000, 256, outcomes);
    QTRY_COMPARE(outcomes->count(), 1);
    TransferTest::finish(download);
    QCOMPARE(outcomes->outcomes(), QStringList {"finished"});
    QCOMPARE(TestSupport::readFile(m_Target), source);
    QCOMPARE(m_Depot.requests(), QStringList {"download 0 256"});
}

void tst_Download::rangeNotSatisfiable_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("refused"); // requests answered "range not satisfiable"
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QString>("outcome");

    QTest::newRow("before any reply: asked again without a length")
        << 1000 << QList<int> {1} << QStringList {"download 0 256", "download 0 0"}
        << QStringLiteral("finished");
    QTest::newRow("after a reply: asked for exactly the rest")
        << 1000 << QList<int> {2} << QStringList {"download 0 256", "download 256 256", "download 256 744"}
        << QStringLiteral("finished");
    QTest::newRow("after the last byte: checked without a request")
        << 512 << QList<int> {3} << QStringList {"download 0 256", "download 256 256", "download 512 256"}
        << QStringLiteral("finished");
    QTest::newRow("refused again: a clean failure")
        << 1000 << QList<int> {2, 3} << QStringList {"download 0 256", "download 256 256", "download 256 744"}
        << CTransferOutcomes::failedInternal(AProtocol::eRequestRangeNotSatisfiable);
}

void tst_Download::rangeNotSatisfiable()
{
    QFETCH(int, size);
    QFETCH(QList<int>, refused);
    QFETCH(QStringList, requests);
    QFETCH(QString, outcome);

    const QByteArray source = content(size);
    m_Depot.setObject(QString::fromLatin1(cPath), source);
    for (int n : refused)
        m_Depot.failRequest(n, CFakeDepot::eRangeNotSatisfiable);
    CTransferOutcomes *outcomes = nullptr;
    CDownload *download
        = start(quint64(size), 256, outcomes, QCryptographicHash::hash(source, QCryptographicHash::Md5));
    QTRY_COMPARE(outcomes->count(), 1);
    TransferTest::finish(download);
    QCOMPARE(outcomes->outcomes(), QStringList {outcome});
    QCOMPARE(m_Depot.requests(), requests);
    QCOMPARE(finalExists(), outcome == QLatin1String("finished"));
    if (finalExists())
        QCOMPARE(TestSupport::readFile(m_Target), source);
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveBefore);
}

void tst_Download::changeToLastLog_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("path");

    QTest::newRow("numbered page") << QStringLiteral("qv2://u:0a0b@127.0.0.1/space/protolog/12.log?K1RID=1")
                                   << QStringLiteral("/space/protolog/last.log");
    QTest::newRow("folder") << QStringLiteral("qv2://u:0a0b@127.0.0.1/space/protolog/?K1RID=1")
                            << QStringLiteral("/space/protolog/last.log");
}

void tst_Download::changeToLastLog()
{
    QFETCH(QString, url);
    QFETCH(QString, path);

    const QByteArray text = url.toLatin1();
    m_Depot.setObject(path, content(10));
    CTransferOutcomes *outcomes = nullptr;
    CDownload *download = start(10, 256, outcomes, QByteArray(), text.constData());
    // The numbered page is gone.
    QTRY_COMPARE(outcomes->count(), 1);
    QCOMPARE(outcomes->last(), CTransferOutcomes::failedInternal(AProtocol::eNotFound));
    download->changeToLastLog();
    // Re-pointed only: nothing runs until the next start.
    QCOMPARE(outcomes->count(), 1);
    download->processObject();
    QTRY_COMPARE(outcomes->count(), 2);
    TransferTest::finish(download);
    QCOMPARE(outcomes->last(), QStringLiteral("finished"));
    QCOMPARE(TestSupport::readFile(m_Target), content(10));
}

void tst_Download::logMessage_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QByteArray>("message");

    const QByteArray id("0123456789ABCDEF0123456789ABCDEM");
    const QByteArray before = TransferTest::logEntry(id, "earlier message");
    const QByteArray message = content(300);
    const QByteArray entry = TransferTest::logEntry(id, message);
    QByteArray damaged = entry;
    damaged[60] = char(damaged.at(60) ^ 0x01);
    QTest::newRow("entry followed by the next one: judged after one reply")
        << before + entry + TransferTest::logEntry(id, "later") << before.size() << QStringLiteral("finished")
        << message;
    QTest::newRow("entry cut short by the end of the log")
        << before + entry.left(100) << before.size() << QStringLiteral("failed") << QByteArray();
    QTest::newRow("a message byte changed: wrong checksum")
        << before + damaged << before.size() << QStringLiteral("failed") << QByteArray();
    QTest::newRow("offset inside an entry")
        << before + entry << 5 << QStringLiteral("failed") << QByteArray();
}

void tst_Download::logMessage()
{
    QFETCH(QByteArray, log);
    QFETCH(int, offset);
    QFETCH(QString, outcome);
    QFETCH(QByteArray, message);

    m_Depot.setObject(QStringLiteral("/space/protolog/3.log"), log);
    auto *object = static_cast<CQV2Message *>(CPrototypeFactory<ATransferObject, false>::instance()->make(3));
    QVERIFY(object);
    object->setIsLoadBlobFromLog(true);
    QVERIFY(object->init(quint64(offset), m_Target, 0));
    const CTransferUrl2 url(QStringLiteral("qv2://u:0a0b@127.0.0.1/space/protolog/3.log?K1RID=1"));
    auto *download = new CDownload(object, CProtocolFactory::getProtocol(url), url, 4096, 42, 0, false);
    CTransferOutcomes outcomes(download);
    download->processObject();
    QTRY_COMPARE(outcomes.count(), 1);
    TransferTest::finish(download);
    QCOMPARE(outcomes.outcomes(), QStringList {outcome});
    QCOMPARE(m_Depot.requests(), QStringList {QStringLiteral("download %1 4096").arg(offset)});
    QCOMPARE(finalExists(), !message.isEmpty());
    if (!message.isEmpty())
        QCOMPARE(TestSupport::readFile(m_Target), message);
    QVERIFY(!temporaryExists());
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveBefore);
}

QTEST_GUILESS_MAIN(tst_Download)
#include "tst_download.moc"
