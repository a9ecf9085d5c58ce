// The writer of a blob part against Apache mod_dav through the fault proxy, and against
// lighttpd, nginx and rclone: a file that grows while it is written up goes in ranges, each byte
// once, is resumed after a restart or a lost answer from what the part holds, and reaches the
// blob's name only whole and only when asked; a depot that does not write ranges, or a part that
// is not the blob, ends in the fall-back with nothing under the blob's name. A depot that showed
// that it writes no ranges gets none from the writers after it; one not known yet is probed with a
// few bytes first. Ranges that fail without an answer end in the fall-back after a few.
#include "WebDavSupport.h"

#include "IniFile/CGlobalData.h"
#include "ReaderWriter/HostServerCom/CBlobPartPlan.h"
#include "ReaderWriter/HostServerCom/CBlobPartWriter.h"
#include "ReaderWriter/HostServerCom/CNetworkSettings.h"
#include "ReaderWriter/HostServerCom/CWebDAVLayout.h"
#include "TestSupport.h"
#include "UserHome.h"

#include <QtTest>

#include <functional>
#include <memory>

namespace {

const char cName[] = "00112233445566778899AABBCCDDEEFF_part";
const char cBlobID[] = "0123456789ABCDEFGHIJ_7";
const qint64 cStep = 40000;

QByteArray content(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + i / 977) & 0xff);
    return bytes;
}

// What a writer reported, in order.
class CWriterRecorder : public QObject
{
public:
    explicit CWriterRecorder(CBlobPartWriter *writer)
    {
        connect(writer, &CBlobPartWriter::confirmed, this,
            [this](qint64 s) { outcomes << QStringLiteral("confirmed %1").arg(s); });
        connect(
            writer, &CBlobPartWriter::fellBack, this, [this] { outcomes << QStringLiteral("fell back"); });
        connect(
            writer, &CBlobPartWriter::completed, this, [this] { outcomes << QStringLiteral("completed"); });
        connect(writer, &CBlobPartWriter::interrupted, this,
            [this](bool timedOut, AProtocol::TInternalErrorType e) {
                outcomes << QStringLiteral("interrupted %1 %2").arg(timedOut).arg(int(e));
            });
    }
    // Waits until `count` outcomes came.
    bool waitFor(int count)
    {
        return QTest::qWaitFor([&] { return outcomes.size() >= count; }, 60000);
    }
    QStringList outcomes;
};

} // namespace

class tst_WebDavPartWriter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void growingFileInRanges();
    void resumed_data();
    void resumed();
    void lostAnswerIsNotSentTwice();
    void partThatIsNotTheBlob_data();
    void partThatIsNotTheBlob();
    void rangesNotTaken();
    void otherServersFallBack_data();
    void otherServersFallBack();
    void probeOfADepotThatWritesRanges();
    void rangesThatFailWithoutAnAnswer();
    void ownProtocolFallsBack();

private:
    QString space() const { return m_Apache->folder(QStringLiteral("open")) + QStringLiteral("/sp"); }
    QString partFile() const { return space() + QStringLiteral("/parts/") + QLatin1String(cName); }
    QString blobFile() const
    {
        return space() + QLatin1Char('/') + CWebDAVLayout::blobPath(QLatin1String(cBlobID)).toString();
    }
    CTransferUrl2 url(const QString &relative) const;
    CTransferUrl2 partUrl() const { return url(QStringLiteral("parts/") + QLatin1String(cName)); }
    CTransferUrl2 blobUrl() const { return url(CWebDAVLayout::blobPath(QLatin1String(cBlobID)).toString()); }
    // The bodies of the PUTs to the part, joined.
    QByteArray sentToPart() const;
    QString sourcePath() const { return m_Dir->filePath(QStringLiteral("packing.blob")); }
    bool append(const QByteArray &bytes);
    // A writer made anew for another part of the depot at `urlOf`, after one showed that the
    // depot writes no ranges: it falls back before its first range.
    void nextWriterSendsNoRange(
        const std::function<CTransferUrl2(const QString &)> &urlOf, const CFaultProxy &proxy);

    std::unique_ptr<TestSupport::TempDir> m_Dir;
    std::unique_ptr<CApacheDav> m_Apache;
    std::unique_ptr<CFaultProxy> m_Proxy;
};

void tst_WebDavPartWriter::initTestCase()
{
    QString error;
    QVERIFY2(WebDavTest::startBed(m_Dir, m_Apache, m_Proxy, error), qPrintable(error));
}

void tst_WebDavPartWriter::init()
{
    // What depots showed of ranges is a case's own: kept in memory and in the user's file.
    QFile::remove(QV2GlobalData()->getUserAppPath() + QV2GlobalData()->getWebDAVUserXMLFileName());
    delete CNetworkSettings::instance();
    // mod_dav through the proxy has shown that it writes ranges (the cases of the probe itself
    // forget that).
    CNetworkSettings::instance()->noteRangedWritesProven(m_Proxy->url(QStringLiteral("open")));
    m_Proxy->clearRules();
    m_Proxy->clearRequests();
    m_Apache->clean();
    QVERIFY(QDir().mkpath(space()));
    QVERIFY(m_Apache->handOver(space()));
    QFile::remove(sourcePath());
}

CTransferUrl2 tst_WebDavPartWriter::url(const QString &relative) const
{
    return CTransferUrl2(WebDavTest::spaceDavUrl(m_Proxy->url(QStringLiteral("open")), relative));
}

QByteArray tst_WebDavPartWriter::sentToPart() const
{
    QByteArray sent;
    for (const CRecordedRequest &request : m_Proxy->requests()) {
        if (request.method == "PUT" && request.path.contains("_part"))
            sent += request.body;
    }
    return sent;
}

bool tst_WebDavPartWriter::append(const QByteArray &bytes)
{
    QFile file(sourcePath());
    return file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(bytes) == bytes.size()
        && file.flush();
}

void tst_WebDavPartWriter::nextWriterSendsNoRange(
    const std::function<CTransferUrl2(const QString &)> &urlOf, const CFaultProxy &proxy)
{
    const QString next = QStringLiteral("FFEEDDCCBBAA99887766554433221100_part");
    const int putsBefore = proxy.count("PUT");
    CBlobPartWriter writer(sourcePath(), urlOf(QStringLiteral("parts/") + next), 0, cStep);
    writer.setSleepInterval(1);
    CWriterRecorder recorder(&writer);
    writer.packed(cStep);
    QVERIFY(recorder.waitFor(1));
    QCOMPARE(recorder.outcomes, QStringList {QStringLiteral("fell back")});
    QCOMPARE(proxy.count("PUT"), putsBefore);
    QCOMPARE(proxy.count("PUT", next.toLatin1()), 0);
}

// The packer reports what is final; the writer sends it in ranges while more is packed.
void tst_WebDavPartWriter::growingFileInRanges()
{
    const QByteArray blob = content(int(cStep) * 2 + cStep / 2 + 17);
    QVERIFY(append(QByteArray()));
    CBlobPartWriter writer(sourcePath(), partUrl(), 0, cStep);
    writer.setSleepInterval(1);
    CWriterRecorder recorder(&writer);
    QStringList expected;
    qint64 packed = 0;
    for (const qint64 piece : {cStep / 2, cStep / 2, cStep + 10}) {
        QVERIFY(append(blob.mid(int(packed), int(piece))));
        packed += piece;
        writer.packed(packed);
    }
    // The first report was below one step; the second made a whole step; the third another.
    expected << QStringLiteral("confirmed %1").arg(cStep) << QStringLiteral("confirmed %1").arg(packed);
    QVERIFY(recorder.waitFor(2));
    QCOMPARE(recorder.outcomes, expected);
    QVERIFY(!QFile::exists(blobFile()));
    QVERIFY(append(blob.mid(int(packed))));
    writer.finished(blob.size());
    expected << QStringLiteral("confirmed %1").arg(blob.size());
    QVERIFY(recorder.waitFor(3));
    QCOMPARE(recorder.outcomes, expected);
    // Nothing reaches the blob's name before it is asked for.
    QVERIFY(!QFile::exists(blobFile()));
    QCOMPARE(TestSupport::readFile(partFile()), blob);
    writer.complete(blobUrl());
    expected << QStringLiteral("completed");
    QVERIFY(recorder.waitFor(4));
    QCOMPARE(recorder.outcomes, expected);
    QCOMPARE(TestSupport::readFile(blobFile()), blob);
    QVERIFY(!QFile::exists(partFile()));
    QCOMPARE(sentToPart(), blob);
    QCOMPARE(m_Proxy->count("MOVE"), 1);
}

void tst_WebDavPartWriter::resumed_data()
{
    QTest::addColumn<int>("stored"); // what the depot holds
    QTest::addColumn<int>("resumeAt"); // where the writer is told to resume
    QTest::addColumn<QStringList>("outcomes");
    const int whole = int(cStep) * 3;
    QTest::newRow("at what the depot holds")
        << int(cStep) << int(cStep) << QStringList {QStringLiteral("confirmed %1").arg(whole)};
    // The row's size lags behind a range whose answer was lost (min of the two is the row's).
    QTest::newRow("behind what the depot holds")
        << int(cStep) * 2 << int(cStep)
        << QStringList {
               QStringLiteral("confirmed %1").arg(cStep * 2), QStringLiteral("confirmed %1").arg(whole)};
    // Told more than the depot holds: it looks first and resumes from what is there.
    QTest::newRow("ahead of what the depot holds")
        << int(cStep) << int(cStep) * 2
        << QStringList {QStringLiteral("confirmed %1").arg(cStep), QStringLiteral("confirmed %1").arg(whole)};
    QTest::newRow("no part left") << -1 << int(cStep)
                                  << QStringList {QStringLiteral("confirmed 0"),
                                         QStringLiteral("confirmed %1").arg(whole)};
}

// A restart resumes a part: each byte the depot holds is sent no more.
void tst_WebDavPartWriter::resumed()
{
    QFETCH(int, stored);
    QFETCH(int, resumeAt);
    QFETCH(QStringList, outcomes);
    const QByteArray blob = content(int(cStep) * 3);
    if (stored >= 0) {
        QVERIFY(TestSupport::writeFile(partFile(), blob.left(stored)));
        QVERIFY(m_Apache->handOver(space()));
    }
    QVERIFY(append(blob));
    CBlobPartWriter writer(sourcePath(), partUrl(), resumeAt, cStep);
    writer.setSleepInterval(1);
    CWriterRecorder recorder(&writer);
    writer.finished(blob.size());
    QVERIFY(recorder.waitFor(outcomes.size()));
    QCOMPARE(recorder.outcomes, outcomes);
    writer.complete(blobUrl());
    QVERIFY(recorder.waitFor(outcomes.size() + 1));
    QCOMPARE(recorder.outcomes.last(), QStringLiteral("completed"));
    QCOMPARE(TestSupport::readFile(blobFile()), blob);
    QVERIFY(!QFile::exists(partFile()));
    // Only what the depot does not hold goes up.
    QCOMPARE(sentToPart(), blob.mid(qMax(0, stored)));
}

// The depot stored a range but its answer says it failed (a gateway's error after the write):
// the retry finds the range there and goes on behind it.
void tst_WebDavPartWriter::lostAnswerIsNotSentTwice()
{
    const QByteArray blob = content(int(cStep) * 2);
    QVERIFY(append(blob));
    CFaultRule lost;
    lost.method = "PUT";
    lost.pathPart = "_part";
    lost.nth = 1;
    lost.action = CFaultRule::eForwardAs;
    lost.status = 503;
    m_Proxy->addRule(lost);
    CBlobPartWriter writer(sourcePath(), partUrl(), 0, cStep);
    writer.setSleepInterval(1);
    CWriterRecorder recorder(&writer);
    writer.packed(cStep);
    QVERIFY(recorder.waitFor(1));
    QVERIFY2(recorder.outcomes.first().startsWith(QLatin1String("interrupted")),
        qPrintable(recorder.outcomes.join(';')));
    QVERIFY(writer.isInterrupted());
    writer.finished(blob.size());
    writer.retry();
    QVERIFY(recorder.waitFor(3));
    QCOMPARE(recorder.outcomes.mid(1),
        QStringList(
            {QStringLiteral("confirmed %1").arg(cStep), QStringLiteral("confirmed %1").arg(blob.size())}));
    writer.complete(blobUrl());
    QVERIFY(recorder.waitFor(4));
    QCOMPARE(recorder.outcomes.last(), QStringLiteral("completed"));
    QCOMPARE(TestSupport::readFile(blobFile()), blob);
    QCOMPARE(sentToPart(), blob);
}

void tst_WebDavPartWriter::partThatIsNotTheBlob_data()
{
    QTest::addColumn<int>("damage");
    QTest::newRow("a byte differs") << 0;
    QTest::newRow("part longer than the blob") << 1;
    QTest::newRow("part gone") << 2;
}

// The completion compares the part with the blob: one that is not the blob never gets its
// name: the writer deletes it and falls back.
void tst_WebDavPartWriter::partThatIsNotTheBlob()
{
    QFETCH(int, damage);
    const QByteArray blob = content(int(cStep) + 500);
    QVERIFY(append(blob));
    CBlobPartWriter writer(sourcePath(), partUrl(), 0, cStep);
    writer.setSleepInterval(1);
    CWriterRecorder recorder(&writer);
    writer.finished(blob.size());
    QVERIFY(recorder.waitFor(1));
    QCOMPARE(recorder.outcomes, QStringList {QStringLiteral("confirmed %1").arg(blob.size())});
    if (damage == 0) {
        QByteArray changed = blob;
        changed[10] = char(changed.at(10) ^ 0x55);
        QVERIFY(TestSupport::writeFile(partFile(), changed));
    } else if (damage == 1) {
        QVERIFY(TestSupport::writeFile(partFile(), blob + "x"));
    } else {
        QVERIFY(QFile::remove(partFile()));
    }
    QVERIFY(m_Apache->handOver(space()));
    writer.complete(blobUrl());
    QVERIFY(recorder.waitFor(2));
    QCOMPARE(recorder.outcomes.last(), QStringLiteral("fell back"));
    QVERIFY(!QFile::exists(blobFile()));
    QCOMPARE(m_Proxy->count("MOVE"), 0);
    QVERIFY(writer.isDone());
    // The part that is not the blob is gone with it.
    QVERIFY(writer.partRemoved());
    QVERIFY(!QFile::exists(partFile()));
}

// A server that replaces the part with each range: the part holds just the range after the
// first range behind its beginning, and the writer gives the ranges up at once, for the writers
// after it too.
void tst_WebDavPartWriter::rangesNotTaken()
{
    const QByteArray blob = content(int(cStep) * 3);
    QVERIFY(append(blob));
    CFaultRule drop;
    drop.method = "PUT";
    drop.action = CFaultRule::eDropRequestHeader;
    drop.from = "Content-Range";
    m_Proxy->addRule(drop);
    CBlobPartWriter writer(sourcePath(), partUrl(), 0, cStep);
    writer.setSleepInterval(1);
    CWriterRecorder recorder(&writer);
    writer.packed(cStep);
    QVERIFY(recorder.waitFor(1));
    writer.finished(blob.size());
    QVERIFY(QTest::qWaitFor([&] { return recorder.outcomes.contains(QStringLiteral("fell back")); }, 60000));
    QCOMPARE(recorder.outcomes.last(), QStringLiteral("fell back"));
    QVERIFY(writer.isDone());
    QVERIFY(writer.plan().showedNoRanges());
    QCOMPARE(writer.plan().refusals(), 0);
    // The range behind the first one went once.
    QCOMPARE(m_Proxy->count("PUT"), 2);
    QVERIFY(writer.partRemoved());
    QVERIFY(!QFile::exists(partFile()));
    writer.complete(blobUrl());
    QCoreApplication::processEvents();
    QCOMPARE(m_Proxy->count("MOVE"), 0);
    QVERIFY(!QFile::exists(blobFile()));
    nextWriterSendsNoRange([this](const QString &relative) { return url(relative); }, *m_Proxy);
}

void tst_WebDavPartWriter::otherServersFallBack_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("lighttpd") << int(CDavServer::eLighttpd);
    QTest::newRow("nginx") << int(CDavServer::eNginx);
    QTest::newRow("rclone") << int(CDavServer::eRclone);
}

// The servers that do not append ranges keep the whole upload. Not known yet, each is probed
// with a few bytes before the blob's first range: the writer falls back having sent no more than
// those, nothing stands under the blob's name, and the writers after it send no range.
void tst_WebDavPartWriter::otherServersFallBack()
{
    QFETCH(int, kind);
    CDavServer server {CDavServer::EKind(kind)};
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    CFaultProxy proxy(server.port());
    QVERIFY(proxy.listen());
    QString folder;
    QVERIFY(WebDavTest::openSpace(server, folder));
    const auto urlOf = [&](const QString &relative) {
        return CTransferUrl2(WebDavTest::spaceDavUrl(proxy.url(QStringLiteral("open")), relative));
    };
    const QByteArray blob = content(int(cStep) * 2 + 100);
    QVERIFY(append(blob));
    CBlobPartWriter writer(sourcePath(), urlOf(QStringLiteral("parts/") + QLatin1String(cName)), 0, cStep);
    writer.setSleepInterval(1);
    CWriterRecorder recorder(&writer);
    writer.packed(cStep);
    QVERIFY(recorder.waitFor(1));
    QCOMPARE(recorder.outcomes, QStringList {QStringLiteral("fell back")});
    writer.finished(blob.size());
    writer.complete(urlOf(CWebDAVLayout::blobPath(QLatin1String(cBlobID)).toString()));
    QCoreApplication::processEvents();
    QVERIFY(!QFile::exists(
        folder + QLatin1Char('/') + CWebDAVLayout::blobPath(QLatin1String(cBlobID)).toString()));
    QCOMPARE(recorder.outcomes.size(), 1);
    QVERIFY(writer.partRemoved());
    QVERIFY(!QFile::exists(folder + QStringLiteral("/parts/") + QLatin1String(cName)));
    QVERIFY(writer.plan().showedNoRanges());
    // The probe's head and its range behind it, nothing of the blob's ranges.
    QCOMPARE(proxy.count("PUT"), 2);
    qint64 sent = 0;
    for (const CRecordedRequest &request : proxy.requests())
        if (request.method == "PUT")
            sent += request.body.size();
    QCOMPARE(sent, CBlobPartPlan::cProbeHead + CBlobPartPlan::cProbeRange);
    QVERIFY(!CNetworkSettings::instance()->takesRangedWrites(proxy.url(QStringLiteral("open"))));
    nextWriterSendsNoRange(urlOf, proxy);
}

// A depot not known to write ranges that writes them: the probe's bytes are the blob's first ones,
// each byte goes once, and the writers after it are not probed again.
void tst_WebDavPartWriter::probeOfADepotThatWritesRanges()
{
    delete CNetworkSettings::instance();
    QVERIFY(!CNetworkSettings::instance()->knownToTakeRangedWrites(m_Proxy->url(QStringLiteral("open"))));
    const QByteArray blob = content(int(cStep) * 2 + 100);
    QVERIFY(append(blob));
    CBlobPartWriter writer(sourcePath(), partUrl(), 0, cStep);
    writer.setSleepInterval(1);
    CWriterRecorder recorder(&writer);
    writer.packed(cStep);
    QVERIFY(recorder.waitFor(1));
    QCOMPARE(recorder.outcomes, QStringList {QStringLiteral("confirmed %1").arg(cStep)});
    QVERIFY(writer.plan().provedRanges());
    QVERIFY(CNetworkSettings::instance()->knownToTakeRangedWrites(m_Proxy->url(QStringLiteral("open"))));
    writer.finished(blob.size());
    QVERIFY(recorder.waitFor(2));
    writer.complete(blobUrl());
    QVERIFY(recorder.waitFor(3));
    QCOMPARE(recorder.outcomes,
        QStringList({QStringLiteral("confirmed %1").arg(cStep),
            QStringLiteral("confirmed %1").arg(blob.size()), QStringLiteral("completed")}));
    QCOMPARE(TestSupport::readFile(blobFile()), blob);
    QCOMPARE(sentToPart(), blob);
    // The probe's head, its range, the rest of the step, the rest of the blob.
    QCOMPARE(m_Proxy->count("PUT"), 4);
    // Nothing is kept in the user's file for a depot that writes ranges.
    QVERIFY(!QFile::exists(QV2GlobalData()->getUserAppPath() + QV2GlobalData()->getWebDAVUserXMLFileName()));
}

// Ranged writes that end without an answer (a front that answers early and closes): each one
// counts, and after a few the writer falls back, without taking the depot for one that writes no
// ranges (the next blob probes it again).
void tst_WebDavPartWriter::rangesThatFailWithoutAnAnswer()
{
    const QByteArray blob = content(int(cStep) * 2 + 100);
    QVERIFY(append(blob));
    // Every PUT to the part ends in a closed connection, nothing written.
    CFaultRule drop;
    drop.method = "PUT";
    drop.pathPart = "_part";
    drop.action = CFaultRule::eCloseUnforwarded;
    m_Proxy->addRule(drop);
    CBlobPartWriter writer(sourcePath(), partUrl(), 0, cStep);
    writer.setSleepInterval(1);
    writer.setRetryWait(10);
    CWriterRecorder recorder(&writer);
    writer.packed(cStep);
    writer.finished(blob.size());
    // The owner retries each interruption (a bounded number of times here; on its own for ever).
    for (int retries = 0; retries < 10 && !writer.isDone(); ++retries) {
        QVERIFY(QTest::qWaitFor([&] { return writer.isInterrupted() || writer.isDone(); }, 60000));
        writer.retry();
    }
    QVERIFY2(QTest::qWaitFor([&] { return recorder.outcomes.contains(QStringLiteral("fell back")); }, 60000),
        qPrintable(recorder.outcomes.join(QLatin1Char(';'))));
    QCOMPARE(recorder.outcomes.filter(QStringLiteral("interrupted")).size(), CBlobPartPlan::cMaxFailures - 1);
    QCOMPARE(writer.plan().failures(), CBlobPartPlan::cMaxFailures);
    // The range tried cMaxFailures times (the network layer may send a PUT whose connection
    // closed once more).
    QVERIFY2(m_Proxy->count("PUT", cName) <= 2 * CBlobPartPlan::cMaxFailures,
        qPrintable(QString::number(m_Proxy->count("PUT", cName))));
    QVERIFY(!writer.plan().showedNoRanges());
    QVERIFY(CNetworkSettings::instance()->takesRangedWrites(m_Proxy->url(QStringLiteral("open"))));
    QVERIFY(!QFile::exists(blobFile()));
}

// The own protocol has no parts: its blobs keep their old road.
void tst_WebDavPartWriter::ownProtocolFallsBack()
{
    QVERIFY(append(content(100)));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no blob part on this depot")));
    CBlobPartWriter writer(sourcePath(),
        CTransferUrl2(QStringLiteral("qv2://127.0.0.1:1/space/parts/") + QLatin1String(cName)), 0, cStep);
    CWriterRecorder recorder(&writer);
    QVERIFY(writer.plan().fellBack());
    writer.finished(100);
    QCOMPARE(recorder.outcomes, QStringList {QStringLiteral("fell back")});
    QCOMPARE(m_Proxy->requests().size(), 0);
}

QTEST_MAIN(tst_WebDavPartWriter)
#include "tst_webdavpartwriter.moc"
