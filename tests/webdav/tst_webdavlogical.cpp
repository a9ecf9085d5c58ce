// The WebDAV log protocol and the WebDAV download against Apache mod_dav through
// the fault proxy: a space's log is read slot by slot from the position stored in
// the database and appended through CGetLog/CPutLog; every run ends in exactly one
// outcome; a message lands exactly once, also with concurrent writers, a lost
// reply or a fault on any request; what the server names is checked before use.
#include "WebDavSupport.h"

#include "DBAPITestSupport.h"
#include "ReaderWriter/HostServerCom/ATransferObject.h"
#include "ReaderWriter/HostServerCom/CDAV.h"
#include "ReaderWriter/HostServerCom/CGetLog.h"
#include "ReaderWriter/HostServerCom/CPutLog.h"
#include "ReaderWriter/HostServerCom/CSpecialDAVDownload.h"
#include "ReaderWriter/HostServerCom/CWebDAVImpl.h"
#include "ReaderWriter/HostServerCom/CWebDAVLayout.h"
#include "TestBlob.h"
#include "TestSupport.h"
#include "cryptography/CStreamingDecoder.h"
#include "dbapi/CDBAPI.h"
#include "misc/CPrototypeFactory.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

const quint64 cLogicalPageSize = 4;

// A package global id of the depot form: 31 characters.
QString logicalPackageId(int n)
{
    return QStringLiteral("PKG%1").arg(n, 28, 10, QLatin1Char('0'));
}

QByteArray logicalPackage(int n, int size = 200)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((n * 31 + i * 7) % 251);
    return bytes;
}

// The outcomes of one transfer run.
// The tests' bound for an empty slot whose writer died (the program's is longer).
const int cStaleBoundMs = 200;

struct SLogicalRun
{
    QStringList outcomes;
    QList<QByteArray> globalIDs;
    QStringList names;
    int next = 0;
    int error = -1;
};

void watchTransfer(ITransfer *t, SLogicalRun &run)
{
    QObject::connect(
        t, &ITransfer::doTransferFinished, [&run](quint64) { run.outcomes << QStringLiteral("finished"); });
    QObject::connect(
        t, &ITransfer::doTransferFailed, [&run](quint64) { run.outcomes << QStringLiteral("failed"); });
    QObject::connect(
        t, &ITransfer::doTimeOut, [&run](quint64) { run.outcomes << QStringLiteral("timeout"); });
    QObject::connect(
        t, &ITransfer::doProxyAuthenticationFailed, [&run]() { run.outcomes << QStringLiteral("proxy"); });
    QObject::connect(
        t, &ITransfer::doTransferFailedInternal, [&run](quint64, AProtocol::TInternalErrorType e) {
            run.outcomes << QStringLiteral("internal");
            run.error = int(e);
        });
    QObject::connect(t, &ITransfer::doNextTransfer, [&run](bool) { ++run.next; });
    QObject::connect(t, &ITransfer::doNewMessage, [&run](quint32, QString name, quint64, QByteArray id) {
        run.names << name;
        run.globalIDs << id;
    });
}

// Runs until the one outcome came and the queued rest has run.
bool settle(SLogicalRun &run)
{
    if (!QTest::qWaitFor([&] { return !run.outcomes.isEmpty(); }, 60000))
        return false;
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    return run.outcomes.size() == 1;
}

} // namespace

class tst_WebDavLogical : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void positionTexts_data();
    void positionTexts();
    void readFromStoredPosition_data();
    void readFromStoredPosition();
    void malformedMessagesAreRefused_data();
    void malformedMessagesAreRefused();
    void appendAndReadBack();
    void spentAppendIsResetQuietly();
    void hostileListingLeavesNoGap();
    void refusedBeforeAnyRequest_data();
    void refusedBeforeAnyRequest();
    void concurrentWritersLandOnce();
    void appendUnderFault_data();
    void appendUnderFault();
    void faultSweep_data();
    void faultSweep();
    void blobDownload_data();
    void blobDownload();
    void blobDecodedOnTheWay_data();
    void blobDecodedOnTheWay();
    void messageDownload();
    void readingAnEmptySlot_data();
    void readingAnEmptySlot();
    void writerKilledHoldingTheSlotLock();
    void slotsOnOtherServers_data();
    void slotsOnOtherServers();
    void lostLockReplyOnOtherServers_data();
    void lostLockReplyOnOtherServers();

private:
    CTransferUrl2 spaceUrl() const;
    QString spaceFolder() const
    {
        return m_Server->folder(QStringLiteral("open")) + QLatin1Char('/') + m_SpaceName;
    }
    void seed(const QString &relative, const QByteArray &content) const;
    void seedMessage(quint64 position, const QByteArray &id, const QByteArray &package) const;
    void setPosition(const QString &text);
    quint64 position();
    CDAV *makeDav(const CTransferUrl2 &url, const QString &localPath);
    // One poll of the slot at the stored position.
    std::unique_ptr<CGetLog> makeRead(SLogicalRun &run, CDAV *&dav);
    // Reads from the stored position until a slot holds no message, advancing the position
    // by each message reported (as the poller does); the packages read, in order.
    QList<QByteArray> readAll(QList<QByteArray> *ids = nullptr);
    // One append of package n at the stored position; its outcome.
    SLogicalRun append(int n, qint64 *landed = nullptr, const QByteArray &package = QByteArray());
    // Appends package n as the uploader does: an append that ran out of slot attempts (LOCK
    // answers that came late, one after another) stored nothing and is made again.
    SLogicalRun appendUntilStored(int n, qint64 *landed);
    // The message files in the log, in position order.
    QList<QByteArray> storedPackages() const;
    // Starts an append of package n that dies (its writer gone) once its move is sent, holding
    // the lock of the slot it aimed at.
    void killWriterBeforeItsMove(int n);
    // Points the helpers at a server of another kind, with a proxy in front of it, for this test.
    bool useOtherServer(CDavServer::EKind kind);
    QStringList leftovers() const;

    std::unique_ptr<TestSupport::TempDir> m_Dir;
    std::unique_ptr<CApacheDav> m_Apache;
    std::unique_ptr<CFaultProxy> m_Proxy;
    std::unique_ptr<CDavServer> m_OtherServer;
    std::unique_ptr<CFaultProxy> m_OtherProxy;
    // The server and the proxy the helpers use: Apache's, or those of another kind for a test.
    CDavServer *m_Server = nullptr;
    CFaultProxy *m_Front = nullptr;
    std::unique_ptr<DBAPITest::CFixture> m_Fixture;
    unsigned int m_Space = 0;
    int m_Local = 0;
    // A folder of its own per run: locks a faulty run left behind outlive the files.
    QString m_SpaceName;
    int m_Generation = 0;
};

void tst_WebDavLogical::initTestCase()
{
    QString error;
    QVERIFY2(WebDavTest::startBed(m_Dir, m_Apache, m_Proxy, error), qPrintable(error));
    m_Server = m_Apache.get();
    m_Front = m_Proxy.get();
    m_Fixture.reset(new DBAPITest::CFixture("webdavlogical"));
    QVERIFY(m_Fixture->isValid());
}

void tst_WebDavLogical::cleanupTestCase()
{
    m_Fixture.reset();
}

void tst_WebDavLogical::init()
{
    m_Front->clearRules();
    m_Front->clearRequests();
    m_Server->clean();
    m_SpaceName = QStringLiteral("sp%1").arg(++m_Generation);
    QDir().mkpath(spaceFolder());
    QVERIFY(m_Server->handOver(spaceFolder()));
    QVERIFY(m_Fixture->clear());
    m_Space = m_Fixture->addSpace(QStringLiteral("Dav"), "SPACE-DAV");
    QVERIFY(m_Space != 0);
    setPosition(QStringLiteral("0"));
}

void tst_WebDavLogical::cleanup()
{
    // Back to Apache after a test on a server of another kind.
    m_Server = m_Apache.get();
    m_Front = m_Proxy.get();
    m_OtherProxy.reset();
    m_OtherServer.reset();
}

CTransferUrl2 tst_WebDavLogical::spaceUrl() const
{
    QUrl url = m_Front->url(QStringLiteral("open"));
    url.setPath(url.path() + m_SpaceName + QLatin1Char('/'));
    return CTransferUrl2(url);
}

void tst_WebDavLogical::seed(const QString &relative, const QByteArray &content) const
{
    QVERIFY(TestSupport::writeFile(spaceFolder() + QLatin1Char('/') + relative, content));
    QVERIFY(m_Server->handOver(spaceFolder()));
}

void tst_WebDavLogical::seedMessage(quint64 pos, const QByteArray &id, const QByteArray &package) const
{
    seed(CWebDAVLayout::logMessagePath(pos, cLogicalPageSize).toString(), "1.0,XX," + id + ';' + package);
}

void tst_WebDavLogical::setPosition(const QString &text)
{
    QVERIFY(m_Fixture->api().updateLogPositionForSpace(m_Space, text));
}

quint64 tst_WebDavLogical::position()
{
    QString text;
    if (!m_Fixture->api().getLogPositionForSpace(m_Space, text))
        return quint64(-1);
    return quint64(CDAV::parseLogPosition(text));
}

CDAV *tst_WebDavLogical::makeDav(const CTransferUrl2 &url, const QString &localPath)
{
    ALogicalProtocol *made = CPrototypeFactory<ALogicalProtocol, false>::instance()->make(2);
    auto *dav = qobject_cast<CDAV *>(made);
    if (!dav)
        return nullptr;
    ATransferObject *object = CPrototypeFactory<ATransferObject, false>::instance()->make(2);
    object->init(0, localPath, 0);
    dav->setLogPageSize(cLogicalPageSize);
    dav->init(nullptr, object, url, QString(), QString(), 0, 7, m_Space, &m_Fixture->api());
    dav->jobLayer()->getWebDav2()->setRequestTimeout(15000);
    dav->jobLayer()->getWebDav2()->setSleepInterval(2);
    // Readers and writers share the bound for a dead writer's slot.
    dav->jobLayer()->getWebDav2()->setStaleSlotLockMs(cStaleBoundMs);
    return dav;
}

std::unique_ptr<CGetLog> tst_WebDavLogical::makeRead(SLogicalRun &run, CDAV *&dav)
{
    const QString local = m_Dir->filePath(QStringLiteral("in/%1.msg").arg(++m_Local));
    dav = makeDav(CDAV::messageUrl(spaceUrl(), position(), cLogicalPageSize), local);
    std::unique_ptr<CGetLog> read(new CGetLog(dav));
    watchTransfer(read.get(), run);
    return read;
}

QList<QByteArray> tst_WebDavLogical::readAll(QList<QByteArray> *ids)
{
    QList<QByteArray> packages;
    for (int guard = 0; guard < 100; ++guard) {
        SLogicalRun run;
        CDAV *dav = nullptr;
        const quint64 before = position();
        std::unique_ptr<CGetLog> read = makeRead(run, dav);
        read->processObject();
        if (!settle(run)) {
            QTest::qFail("not exactly one outcome", __FILE__, __LINE__);
            return packages;
        }
        if (run.next != 1)
            QTest::qFail("not one end of the poll", __FILE__, __LINE__);
        if (dav->readPosition() != qint64(before))
            QTest::qFail("read another slot than the stored position", __FILE__, __LINE__);
        if (run.outcomes.first() != QLatin1String("finished") || run.globalIDs.isEmpty())
            return packages;
        if (run.names.first().isEmpty()) {
            // A slot given up: the poller goes on behind it.
            setPosition(QString::number(before + 1));
            continue;
        }
        packages << TestSupport::readFile(m_Dir->filePath(QStringLiteral("in/") + run.names.first()));
        if (ids)
            *ids << run.globalIDs.first();
        // The poller records the message and advances the position in one transaction.
        setPosition(QString::number(before + 1));
    }
    QTest::qFail("the log did not end", __FILE__, __LINE__);
    return packages;
}

SLogicalRun tst_WebDavLogical::append(int n, qint64 *landed, const QByteArray &given)
{
    SLogicalRun run;
    const QString local = m_Dir->filePath(QStringLiteral("out/%1.pkg").arg(n));
    const QByteArray package = given.isNull() ? logicalPackage(n) : given;
    if (!TestSupport::writeFile(local, package))
        return run;
    CDAV *dav = makeDav(CDAV::tempUrl(spaceUrl(), position(), cLogicalPageSize, logicalPackageId(n)), local);
    CPutLog put(dav);
    watchTransfer(&put, run);
    put.processObject();
    if (!settle(run))
        QTest::qFail("not exactly one outcome", __FILE__, __LINE__);
    if (landed)
        *landed = dav->storedPosition();
    return run;
}

SLogicalRun tst_WebDavLogical::appendUntilStored(int n, qint64 *landed)
{
    SLogicalRun run;
    for (int attempt = 0; attempt < 5; ++attempt) {
        run = append(n, landed);
        if (run.outcomes != QStringList {QStringLiteral("internal")} || !leftovers().isEmpty())
            break;
    }
    return run;
}

QList<QByteArray> tst_WebDavLogical::storedPackages() const
{
    QList<QByteArray> packages;
    for (quint64 p = 0; p < 100; ++p) {
        const QString path = spaceFolder() + QLatin1Char('/')
            + CWebDAVLayout::logMessagePath(p, cLogicalPageSize).toString();
        if (!QFile::exists(path))
            break;
        const QByteArray body = TestSupport::readFile(path);
        packages << body.mid(body.indexOf(';') + 1);
    }
    return packages;
}

QStringList tst_WebDavLogical::leftovers() const
{
    QStringList found;
    for (const QString &entry : WebDavTest::tree(spaceFolder() + QStringLiteral("/log"))) {
        if (entry.contains(QLatin1String("PKG")) || entry.endsWith(QLatin1String("part")))
            found << entry;
    }
    return found;
}

// ---- Tests ----------------------------------------------------------------------------------

void tst_WebDavLogical::positionTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("position");
    QTest::newRow("empty") << QString() << qint64(0);
    QTest::newRow("number") << QStringLiteral("250") << qint64(250);
    QTest::newRow("own-protocol form") << QStringLiteral("12_34") << qint64(-1);
    QTest::newRow("sign") << QStringLiteral("-3") << qint64(-1);
    QTest::newRow("too long") << QStringLiteral("1234567890123456789") << qint64(-1);
}

void tst_WebDavLogical::positionTexts()
{
    QFETCH(QString, text);
    QFETCH(qint64, position);
    QCOMPARE(CDAV::parseLogPosition(text), position);
    setPosition(text);
    CDAV *dav = makeDav(spaceUrl(), m_Dir->filePath(QStringLiteral("x")));
    QVERIFY(dav);
    QCOMPARE(dav->logPosition(), position);
    delete dav;
    // Page 62, slot 2 of a page size of 4.
    QCOMPARE(CDAV::messageUrl(spaceUrl(), 250, cLogicalPageSize).getPath().toString(),
        QStringLiteral("/open/%1/log/62L/2M").arg(m_SpaceName));
    QCOMPARE(CDAV::positionOfUrl(CDAV::messageUrl(spaceUrl(), 250, cLogicalPageSize), cLogicalPageSize),
        qint64(250));
}

void tst_WebDavLogical::readFromStoredPosition_data()
{
    QTest::addColumn<int>("messages");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("extra");
    QTest::newRow("several across pages") << 7 << QStringLiteral("2") << QString();
    QTest::newRow("empty log") << 0 << QStringLiteral("0") << QString();
    QTest::newRow("empty position text") << 3 << QString() << QString();
    QTest::newRow("at the end") << 3 << QStringLiteral("3") << QString();
    // A writer that vanished after its upload left its temporary file in the page folder.
    QTest::newRow("temporary file of a writer") << 2 << QStringLiteral("0") << QStringLiteral("log/0L/%1M");
    QTest::newRow("temporary file in the next page")
        << 4 << QStringLiteral("1") << QStringLiteral("log/1L/%1M");
}

void tst_WebDavLogical::readFromStoredPosition()
{
    QFETCH(int, messages);
    QFETCH(QString, start);
    QFETCH(QString, extra);
    QList<QByteArray> expected;
    QList<QByteArray> expectedIds;
    const qint64 first = CDAV::parseLogPosition(start);
    for (int n = 0; n < messages; ++n) {
        const QByteArray id = logicalPackageId(n).toLatin1() + 'M';
        seedMessage(quint64(n), id, logicalPackage(n));
        if (n >= first) {
            expected << logicalPackage(n);
            expectedIds << id;
        }
    }
    if (!extra.isEmpty())
        seed(extra.arg(logicalPackageId(99)), "1.0,XX," + logicalPackageId(99).toLatin1() + "M;left behind");
    setPosition(start);
    QList<QByteArray> ids;
    QCOMPARE(readAll(&ids), expected);
    QCOMPARE(ids, expectedIds);
    QCOMPARE(position(), quint64(qMax(messages, int(first))));
    // A writer after the reader lands in the slot the reader waits at: no gap.
    if (!extra.isEmpty()) {
        qint64 landed = -1;
        QCOMPARE(append(50, &landed).outcomes, QStringList {QStringLiteral("finished")});
        QCOMPARE(landed, qint64(messages));
        QCOMPARE(readAll(), QList<QByteArray> {logicalPackage(50)});
    }
}

void tst_WebDavLogical::malformedMessagesAreRefused_data()
{
    // A slot whose bytes are no message file is the depot's damage: reported as a damaged log
    // entry (the poller reads it again a few times, then passes it), never as a message. While
    // another writer's lock lies on it (a writer writing into its locked slot) the read waits the
    // bound of a dead writer's lock first, and leaves the lock alone.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QByteArray>("globalID");
    const QByteArray id = logicalPackageId(1).toLatin1();
    QTest::newRow("id without M, one byte")
        << QByteArray("1.0,XX," + id + ";x") << false << "finished" << QByteArray(id + 'M');
    QTest::newRow("no separator") << QByteArray("1.0,XX," + id) << false << "damaged" << QByteArray();
    QTest::newRow("cut to its first 8 bytes")
        << QByteArray("1.0,XX," + id + ";x").left(8) << false << "damaged" << QByteArray();
    QTest::newRow("two fields") << QByteArray("1.0," + id + ";abc") << false << "damaged" << QByteArray();
    QTest::newRow("four fields") << QByteArray("1.0,XX,YY," + id + ";abc") << false << "damaged"
                                 << QByteArray();
    QTest::newRow("no package") << QByteArray("1.0,XX," + id + "M;") << false << "damaged" << QByteArray();
    QTest::newRow("id with a path") << QByteArray("1.0,XX,../../../../etc/passwd_aaaaaaaaaaaaaaaaaaaa;p")
                                    << false << "damaged" << QByteArray();
    QTest::newRow("id too short") << QByteArray("1.0,XX,SHORT;p") << false << "damaged" << QByteArray();
    QTest::newRow("id too long") << QByteArray("1.0,XX," + QByteArray(70, 'A') + ";p") << false << "damaged"
                                 << QByteArray();
    QTest::newRow("id not ascii") << QByteArray("1.0,XX," + id + "\xc3\xa4M;p") << false << "damaged"
                                  << QByteArray();
    QTest::newRow("header without end")
        << QByteArray("1.0,XX," + QByteArray(5000, 'A') + ";p") << false << "damaged" << QByteArray();
    QTest::newRow("cut, under another writer's lock")
        << QByteArray("1.0,XX," + id + ";x").left(8) << true << "damaged" << QByteArray();
    // Refused by this program's own bound of an answer kept in memory: a damaged entry as well,
    // never a lost connection.
    QTest::newRow("larger than an answer may be")
        << (QByteArray("1.0,XX," + id + "M;") + QByteArray(int(CWebDAVImpl::cMaxMemoryBody) + 4096, 'p'))
        << false << "damaged" << QByteArray();
}

void tst_WebDavLogical::malformedMessagesAreRefused()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, locked);
    QFETCH(QString, outcome);
    QFETCH(QByteArray, globalID);
    const QString relative = CWebDAVLayout::logMessagePath(quint64(0), cLogicalPageSize).toString();
    seed(relative, body);
    const QByteArray serverPath
        = (QStringLiteral("/open/") + m_SpaceName + QLatin1Char('/') + relative).toUtf8();
    if (locked)
        QVERIFY(!WebDavTest::lockAsAnother(m_Server->port(), serverPath, 600).isEmpty());
    SLogicalRun run;
    CDAV *dav = nullptr;
    std::unique_ptr<CGetLog> read = makeRead(run, dav);
    const QString local = m_Dir->filePath(QStringLiteral("in/%1.msg").arg(m_Local));
    QFile::remove(local);
    QElapsedTimer clock;
    clock.start();
    read->processObject();
    QVERIFY(settle(run));
    QCOMPARE(run.next, 1);
    if (outcome == QLatin1String("damaged")) {
        QCOMPARE(run.outcomes, QStringList {QStringLiteral("internal")});
        QCOMPARE(run.error, int(AProtocol::eDamagedLogEntry));
        QVERIFY(run.globalIDs.isEmpty());
    } else {
        QCOMPARE(run.outcomes.first(), outcome);
        QCOMPARE(run.globalIDs, QList<QByteArray> {globalID});
    }
    if (locked) {
        QVERIFY(clock.elapsed() >= cStaleBoundMs);
        QVERIFY(WebDavTest::isLocked(m_Server->port(), serverPath));
    }
    QCOMPARE(QFile::exists(local), outcome == QLatin1String("finished"));
    QVERIFY(!QFile::exists(local + QStringLiteral(".part")));
    if (outcome == QLatin1String("finished"))
        QCOMPARE(TestSupport::readFile(local), QByteArray("x"));
    // A reader writes nothing into the log.
    QCOMPARE(
        m_Front->count("PUT") + m_Front->count("MOVE") + m_Front->count("DELETE") + m_Front->count("UNLOCK"),
        0);
}

void tst_WebDavLogical::appendAndReadBack()
{
    QList<QByteArray> sent;
    for (int n = 0; n < 6; ++n) {
        qint64 landed = -1;
        const SLogicalRun run = append(n, &landed);
        QCOMPARE(run.outcomes, QStringList {QStringLiteral("finished")});
        QCOMPARE(run.next, 0);
        QCOMPARE(landed, qint64(n));
        sent << logicalPackage(n);
    }
    QCOMPARE(storedPackages(), sent);
    QVERIFY(leftovers().isEmpty());
    QList<QByteArray> ids;
    QCOMPARE(readAll(&ids), sent);
    QCOMPARE(ids.size(), 6);
    QCOMPARE(ids.at(5), logicalPackageId(5).toLatin1() + 'M');
    QCOMPARE(position(), quint64(6));
}

void tst_WebDavLogical::spentAppendIsResetQuietly()
{
    // A failed append's retry resets its command before the transfer manager gives it a new append:
    // that is no fault of the program.
    const QString local = m_Dir->filePath(QStringLiteral("out/reset.pkg"));
    QVERIFY(TestSupport::writeFile(local, logicalPackage(0)));
    CDAV *dav = makeDav(CDAV::tempUrl(spaceUrl(), position(), cLogicalPageSize, logicalPackageId(0)), local);
    CPutLog put(dav);
    SLogicalRun run;
    watchTransfer(&put, run);
    TestSupport::LogCapture log(TestSupport::LogCapture::eThisThread);
    put.reset();
    put.processObject();
    QVERIFY(settle(run));
    put.reset();
    QCOMPARE(run.outcomes, QStringList {QStringLiteral("finished")});
    QCOMPARE(log.lines(QtCriticalMsg), QStringList());
    QCOMPARE(storedPackages(), QList<QByteArray> {logicalPackage(0)});
}

void tst_WebDavLogical::hostileListingLeavesNoGap()
{
    seedMessage(0, logicalPackageId(0).toLatin1() + 'M', logicalPackage(0));
    seedMessage(1, logicalPackageId(1).toLatin1() + 'M', logicalPackage(1));
    // Slot 1 is taken: the writer lists the page folder, and the listing names slots that
    // are not in it (other folders, other hosts, climbing paths, odd names).
    const QByteArray f = "/open/" + m_SpaceName.toLatin1() + "/log/0L/";
    const QList<QByteArray> hrefs = {f + "../0L/2M", "/open/other/log/0L/2M",
        "http://elsewhere.example" + f + "2M", f + "2M/../3M", f + "%2e%2e/2M", f + "2M%00", f + "+2M",
        f + "0002M", f + "2m", f + "./2M", f + "/2M", "http://127.0.0.1:1" + f + "2M/"};
    QByteArray injected;
    for (const QByteArray &href : hrefs)
        injected += "<D:response><D:href>" + href + "</D:href></D:response>";
    CFaultRule rewrite;
    rewrite.method = "PROPFIND";
    rewrite.pathPart = "/log/0L/";
    rewrite.action = CFaultRule::eRewriteBody;
    rewrite.from = "</D:multistatus>";
    rewrite.to = injected + "</D:multistatus>";
    m_Front->addRule(rewrite);
    setPosition(QStringLiteral("1"));
    qint64 landed = -1;
    QCOMPARE(append(2, &landed).outcomes, QStringList {QStringLiteral("finished")});
    QCOMPARE(landed, qint64(2));
    QCOMPARE(storedPackages(), (QList<QByteArray> {logicalPackage(0), logicalPackage(1), logicalPackage(2)}));
    m_Front->clearRules();
    setPosition(QStringLiteral("0"));
    QCOMPARE(readAll().size(), 3);
}

void tst_WebDavLogical::refusedBeforeAnyRequest_data()
{
    QTest::addColumn<QString>("positionText");
    QTest::addColumn<int>("idLength");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("packageBytes");
    QTest::newRow("position unknown") << QStringLiteral("12_34") << 31 << "failed" << -1 << 7;
    QTest::newRow("global id of 29") << QStringLiteral("0") << 28 << "internal"
                                     << int(AProtocol::eReadingSource) << 7;
    // A message no reader would take (beyond the bound of an answer it keeps) is never written.
    QTest::newRow("package larger than a slot may be")
        << QStringLiteral("0") << 31 << "internal" << int(AProtocol::eReadingSource)
        << int(CWebDAVImpl::cMaxMemoryBody);
}

void tst_WebDavLogical::refusedBeforeAnyRequest()
{
    QFETCH(QString, positionText);
    QFETCH(int, idLength);
    QFETCH(QString, outcome);
    QFETCH(int, error);
    QFETCH(int, packageBytes);
    setPosition(positionText);
    const QString local = m_Dir->filePath(QStringLiteral("out/refused.pkg"));
    QVERIFY(TestSupport::writeFile(local, QByteArray("package").leftJustified(packageBytes, 'p')));
    // The upload name is the id followed by "M".
    CTransferUrl2 url = CDAV::tempUrl(spaceUrl(), 0, cLogicalPageSize, logicalPackageId(0));
    CPath path = url.getPath();
    path.last() = QString(idLength, QLatin1Char('A')) + QLatin1Char('M');
    url.setPath(path);
    CDAV *dav = makeDav(url, local);
    CPutLog put(dav);
    SLogicalRun run;
    watchTransfer(&put, run);
    put.processObject();
    QVERIFY(settle(run));
    QCOMPARE(run.outcomes.first(), outcome);
    QCOMPARE(run.error, error);
    QCOMPARE(m_Front->requests().size(), 0);
    // Ids the depot cannot carry never become a URL.
    QVERIFY(CDAV::tempUrl(
        spaceUrl(), 0, cLogicalPageSize, QStringLiteral("../x/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"))
                .isEmpty());
}

void tst_WebDavLogical::concurrentWritersLandOnce()
{
    const int writers = 3;
    QList<QByteArray> sent;
    for (int round = 0; round < 2; ++round) {
        m_Front->clearRules();
        CFaultRule hold;
        hold.method = "LOCK";
        hold.action = CFaultRule::eHold;
        hold.size = writers;
        m_Front->addRule(hold);
        std::vector<std::unique_ptr<CPutLog>> puts;
        std::vector<SLogicalRun> runs(writers);
        for (int w = 0; w < writers; ++w) {
            const int n = round * writers + w;
            const QString local = m_Dir->filePath(QStringLiteral("out/%1.pkg").arg(n));
            QVERIFY(TestSupport::writeFile(local, logicalPackage(n)));
            sent << logicalPackage(n);
            // Every writer aims at the position all readers stand at.
            CDAV *dav = makeDav(
                CDAV::tempUrl(spaceUrl(), position(), cLogicalPageSize, logicalPackageId(n)), local);
            dav->jobLayer()->getWebDav2()->setRequestTimeout(10000);
            puts.emplace_back(new CPutLog(dav));
            watchTransfer(puts.back().get(), runs[w]);
        }
        for (auto &put : puts)
            put->processObject();
        for (int w = 0; w < writers; ++w) {
            QVERIFY(settle(runs[w]));
            QCOMPARE(runs[w].outcomes.first(), QStringLiteral("finished"));
        }
    }
    QList<QByteArray> stored = storedPackages();
    QCOMPARE(stored.size(), sent.size());
    std::sort(stored.begin(), stored.end());
    std::sort(sent.begin(), sent.end());
    QCOMPARE(stored, sent);
    QVERIFY(leftovers().isEmpty());
    m_Front->clearRules();
    QCOMPARE(readAll().size(), sent.size());
}

void tst_WebDavLogical::appendUnderFault_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("stored");
    // The message is on the depot, its answer lost: read back, it is not appended again.
    QTest::newRow("lost MOVE reply") << QByteArray("MOVE") << int(CFaultRule::eDropReply) << 0 << "finished"
                                     << -1 << 1;
    QTest::newRow("lost LOCK reply") << QByteArray("LOCK") << int(CFaultRule::eDropReply) << 0 << "finished"
                                     << -1 << 1;
    QTest::newRow("quota on upload") << QByteArray("PUT") << int(CFaultRule::eStatus) << 507 << "internal"
                                     << int(AProtocol::eRepositoryDiskLimitReached) << 0;
}

void tst_WebDavLogical::appendUnderFault()
{
    QFETCH(QByteArray, method);
    QFETCH(int, action);
    QFETCH(int, status);
    QFETCH(QString, outcome);
    QFETCH(int, error);
    QFETCH(int, stored);
    CFaultRule fault;
    fault.method = method;
    fault.action = CFaultRule::EAction(action);
    fault.status = status;
    fault.nth = action == CFaultRule::eDropReply ? 1 : 0;
    m_Front->addRule(fault);
    qint64 landed = -1;
    const SLogicalRun run = append(3, &landed);
    QCOMPARE(run.outcomes, QStringList {outcome});
    QCOMPARE(run.error, error);
    QVERIFY(m_Front->rule(0).fired >= 1);
    QCOMPARE(landed, stored ? qint64(0) : qint64(-1));
    QCOMPARE(storedPackages().size(), stored);
    if (stored)
        QCOMPARE(storedPackages().first(), logicalPackage(3));
    QVERIFY(leftovers().isEmpty());
}

void tst_WebDavLogical::faultSweep_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("status");
    QTest::newRow("reply dropped") << int(CFaultRule::eDropReply) << 0;
    QTest::newRow("answered 500") << int(CFaultRule::eStatus) << 500;
}

void tst_WebDavLogical::faultSweep()
{
    QFETCH(int, action);
    QFETCH(int, status);
    // The requests of one clean append.
    QCOMPARE(append(0).outcomes, QStringList {QStringLiteral("finished")});
    const int requests = m_Front->requests().size();
    QVERIFY(requests >= 3);
    for (int n = 1; n <= requests + 1; ++n) {
        init();
        CFaultRule fault;
        fault.nth = n;
        fault.action = CFaultRule::EAction(action);
        fault.status = status;
        m_Front->addRule(fault);
        const SLogicalRun run = append(n);
        QVERIFY2(run.outcomes.size() == 1, qPrintable(QString::number(n)));
        const QList<QByteArray> stored = storedPackages();
        QString seen;
        for (const CRecordedRequest &r : m_Front->requests())
            seen += QString::fromLatin1(r.method + ' ' + r.path + ' ');
        const QString where
            = QStringLiteral("request %1 (%2): %3 | %4")
                  .arg(n)
                  .arg(run.outcomes.first(), seen, WebDavTest::tree(spaceFolder()).join(QLatin1Char(' ')));
        if (run.outcomes.first() == QLatin1String("finished")) {
            QVERIFY2(stored == QList<QByteArray> {logicalPackage(n)}, qPrintable(where));
        } else {
            // Not appended: the log is as before, and the retry appends it once.
            QVERIFY2(stored.isEmpty(), qPrintable(where));
            m_Front->clearRules();
            m_Front->clearRequests();
            const SLogicalRun again = append(n);
            QString retried;
            for (const CRecordedRequest &r : m_Front->requests())
                retried += QString::fromLatin1(r.method + ' ' + r.path + ' ');
            QVERIFY2(again.outcomes == QStringList {QStringLiteral("finished")},
                qPrintable(where + " retry: " + retried));
            QCOMPARE(storedPackages(), QList<QByteArray> {logicalPackage(n)});
        }
        QVERIFY2(leftovers().isEmpty(), qPrintable(leftovers().join(QLatin1Char(' '))));
    }
}

// A blob of a known size arrives with exactly that size. One nobody knows the size of (expected
// -1) may be no larger than the bound (the own protocol's limit, here a small one), whether the
// server names a larger size, ignores the range or sends more chunked without any size: such a
// download fails and leaves neither the blob nor its part behind.
void tst_WebDavLogical::blobDownload_data()
{
    QTest::addColumn<int>("present");
    QTest::addColumn<int>("action");
    QTest::addColumn<qint64>("expected");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<qint64>("extra");
    QTest::addColumn<qint64>("bound");
    const int none = -1;
    const int chunked = int(CFaultRule::eChunkedBody);
    const qint64 unknown = -1;
    QTest::newRow("whole") << 0 << none << qint64(5000) << "finished" << qint64(0) << qint64(0);
    QTest::newRow("resume") << 1000 << none << qint64(5000) << "finished" << qint64(0) << qint64(0);
    QTest::newRow("range ignored") << 1000 << int(CFaultRule::eIgnoreRange) << qint64(5000) << "finished"
                                   << qint64(0) << qint64(0);
    QTest::newRow("cut mid body") << 0 << int(CFaultRule::eCloseMidBody) << qint64(5000) << "finished"
                                  << qint64(0) << qint64(0);
    QTest::newRow("server longer than expected")
        << 0 << none << qint64(4000) << "internal" << qint64(0) << qint64(0);
    QTest::newRow("server shorter than expected")
        << 0 << none << qint64(6000) << "internal" << qint64(0) << qint64(0);
    QTest::newRow("no size headers, shorter")
        << 0 << int(CFaultRule::eStripSizeHeaders) << qint64(6000) << "internal" << qint64(0) << qint64(0);
    QTest::newRow("part longer than the blob")
        << 5500 << none << qint64(5000) << "finished" << qint64(0) << qint64(0);
    QTest::newRow("stalls") << 0 << int(CFaultRule::eStall) << qint64(5000) << "timeout" << qint64(0)
                            << qint64(0);
    QTest::newRow("missing") << 0 << int(CFaultRule::eStatus) << qint64(5000) << "internal" << qint64(0)
                             << qint64(0);
    QTest::newRow("size unknown, within the bound")
        << 0 << none << unknown << "finished" << qint64(0) << qint64(8000);
    QTest::newRow("size unknown, chunked, within the bound")
        << 0 << chunked << unknown << "finished" << qint64(0) << qint64(8000);
    QTest::newRow("size unknown, chunked, more than the bound")
        << 0 << chunked << unknown << "internal" << qint64(5000) << qint64(8000);
    QTest::newRow("size unknown, chunked, the bound and a byte")
        << 0 << chunked << unknown << "internal" << qint64(3001) << qint64(8000);
    QTest::newRow("size unknown, named above the bound")
        << 0 << none << unknown << "internal" << qint64(0) << qint64(4000);
    QTest::newRow("size unknown, range ignored, above the bound")
        << 0 << int(CFaultRule::eIgnoreRange) << unknown << "internal" << qint64(0) << qint64(4000);
}

void tst_WebDavLogical::blobDownload()
{
    QFETCH(int, present);
    QFETCH(int, action);
    QFETCH(qint64, expected);
    QFETCH(QString, outcome);
    QFETCH(qint64, extra);
    QFETCH(qint64, bound);
    const QByteArray content = logicalPackage(77, 5000);
    seed(QStringLiteral("data/GHI/blob"), content);
    if (action >= 0) {
        CFaultRule rule;
        rule.method = "GET";
        rule.action = CFaultRule::EAction(action);
        rule.status = 404;
        rule.nth = action == CFaultRule::eCloseMidBody ? 1 : 0;
        rule.size = extra;
        m_Front->addRule(rule);
    }
    const QString final = m_Dir->filePath(QStringLiteral("blobs/blob"));
    const QString part = final + QStringLiteral(".part");
    QFile::remove(final);
    QFile::remove(part);
    QByteArray already = content.left(present);
    if (present > content.size())
        already = content + QByteArray(present - content.size(), 'x');
    QVERIFY(TestSupport::writeFile(part, already));
    ATransferObject *object = CPrototypeFactory<ATransferObject, false>::instance()->make(0);
    QVERIFY(object);
    object->init(0, final, expected < 0 ? CDownload::cUnknownSize : quint64(expected));
    CTransferUrl2 url = spaceUrl();
    url.setPath(url.getPathText() + QStringLiteral("data/GHI/blob"));
    CSpecialDAVDownload download(object, nullptr, url, 0, 9, 0, false);
    QCOMPARE(download.kind(), CSpecialDAVDownload::eBlob);
    QCOMPARE(download.engine()->unknownSizeLimit(), qint64(CDownload::cUnknownSizeLimit));
    if (bound > 0)
        download.engine()->setUnknownSizeLimit(bound);
    download.engine()->setRequestTimeout(700);
    download.engine()->setSleepInterval(2);
    SLogicalRun run;
    watchTransfer(&download, run);
    const bool refusedAsTooLarge = expected < 0 && outcome != QLatin1String("finished");
    if (refusedAsTooLarge)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("larger than the bound of")));
    download.processObject();
    QVERIFY(settle(run));
    QCOMPARE(run.outcomes.first(), outcome);
    if (outcome == QLatin1String("finished")) {
        QCOMPARE(TestSupport::readFile(final), content);
        QVERIFY(!QFile::exists(part));
        // The archive fingerprint was taken on the way in, unless the download went on
        // behind bytes of an earlier one.
        const bool continued = present > 0 && present <= expected && action < 0;
        QCOMPARE(download.contentDigest(),
            continued ? QByteArray() : QCryptographicHash::hash(content, QCryptographicHash::Sha256));
    } else {
        // The final name only ever holds a blob that passed the checks.
        QVERIFY(!QFile::exists(final));
        if (expected < 0)
            QVERIFY(!QFile::exists(part));
        else
            QVERIFY(TestSupport::readFile(part).size() <= expected);
    }
    if (expected < 0)
        QCOMPARE(m_Front->count("GET"), 1);
    if (present == 1000 && action < 0)
        QCOMPARE(m_Front->requests().first().header("Range"), QByteArray("bytes=1000-5000"));
}

void tst_WebDavLogical::blobDecodedOnTheWay_data()
{
    QTest::addColumn<int>("present");
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("rightKey");
    QTest::addColumn<qint64>("expectedDelta");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<bool>("decoded");
    // The decoder joins at the download's first progress (reading back what arrived) instead of
    // being there from the start.
    QTest::addColumn<bool>("join");
    const int none = -1;
    QTest::newRow("whole") << 0 << none << true << qint64(0) << "finished" << true << false;
    // The rest follows on from what arrived before the cut.
    QTest::newRow("cut mid body, continued")
        << 0 << int(CFaultRule::eCloseMidBody) << true << qint64(0) << "finished" << true << false;
    QTest::newRow("resumed behind an earlier part")
        << 1000 << none << true << qint64(0) << "finished" << false << false;
    QTest::newRow("range ignored, begun afresh")
        << 1000 << int(CFaultRule::eIgnoreRange) << true << qint64(0) << "finished" << false << false;
    QTest::newRow("wrong key") << 0 << none << false << qint64(0) << "finished" << false << false;
    QTest::newRow("server longer than expected")
        << 0 << none << true << qint64(-100) << "internal" << false << false;
    QTest::newRow("joined under way") << 0 << none << true << qint64(0) << "finished" << true << true;
    QTest::newRow("joined, cut mid body, continued")
        << 0 << int(CFaultRule::eCloseMidBody) << true << qint64(0) << "finished" << true << true;
    QTest::newRow("joined, wrong key") << 0 << none << false << qint64(0) << "finished" << false << true;
}

// A blob from the WebDAV depot is decoded while it arrives into a file of its own; only a blob
// that came whole from its first byte, under the right key, leaves that file. A decoder may also
// join the download under way.
void tst_WebDavLogical::blobDecodedOnTheWay()
{
    QFETCH(int, present);
    QFETCH(int, action);
    QFETCH(bool, rightKey);
    QFETCH(qint64, expectedDelta);
    QFETCH(QString, outcome);
    QFETCH(bool, decoded);
    QFETCH(bool, join);
    // Content that hardly compresses: the blob spans several items and requests.
    const QByteArray content = TestSupport::noisyBytes(20000, 4711);
    const QByteArray key(32, 'k');
    bool compressed = false;
    const QByteArray blob = TestSupport::packBlob(content, key, 4096, m_Dir->path(), compressed);
    QVERIFY(blob.size() > 2000);
    seed(QStringLiteral("data/GHI/sealed"), blob);
    if (action >= 0) {
        CFaultRule rule;
        rule.method = "GET";
        rule.action = CFaultRule::EAction(action);
        rule.nth = action == CFaultRule::eCloseMidBody ? 1 : 0;
        m_Front->addRule(rule);
    }
    const QString final = m_Dir->filePath(QStringLiteral("blobs/sealed"));
    const QString part = final + QStringLiteral(".part");
    const QString side = m_Dir->filePath(QStringLiteral("GV-SEALED.decoded"));
    QFile::remove(final);
    QFile::remove(part);
    QFile::remove(side);
    QVERIFY(TestSupport::writeFile(part, blob.left(present)));
    const qint64 expected = blob.size() + expectedDelta;
    ATransferObject *object = CPrototypeFactory<ATransferObject, false>::instance()->make(0);
    QVERIFY(object);
    object->init(0, final, quint64(expected));
    CTransferUrl2 url = spaceUrl();
    url.setPath(url.getPathText() + QStringLiteral("data/GHI/sealed"));
    CSpecialDAVDownload download(object, nullptr, url, 0, 9, 0, false);
    download.engine()->setRequestTimeout(700);
    download.engine()->setSleepInterval(2);
    auto decoder = std::make_unique<CStreamingDecoder>(
        rightKey ? key : QByteArray(32, 'w'), compressed, expected, side);
    int joined = 0;
    if (join) {
        connect(&download, &ITransfer::doTransferProgress, this, [&](quint64, qint64 done, qint64) {
            if (decoder && done > 0 && download.joinSideDecoder(decoder))
                ++joined;
        });
    } else {
        download.setSideDecoder(std::move(decoder));
    }
    SLogicalRun run;
    watchTransfer(&download, run);
    TestSupport::LogCapture log;
    download.processObject();
    QVERIFY(settle(run));
    QCOMPARE(run.outcomes.first(), outcome);
    std::unique_ptr<CStreamingDecoder> copy = download.takeSideDecoded();
    QCOMPARE(bool(copy), decoded);
    QCOMPARE(joined, join ? 1 : 0);
    // Once the download ended nothing joins it.
    auto late
        = std::make_unique<CStreamingDecoder>(key, compressed, expected, side + QStringLiteral(".late"));
    QVERIFY(!download.joinSideDecoder(late));
    QVERIFY(late);
    if (decoded) {
        QCOMPARE(TestSupport::readFile(side), content);
        QCOMPARE(copy->contentFingerprint(), QCryptographicHash::hash(content, QCryptographicHash::Md5));
        QCOMPARE(copy->release(), side);
    } else {
        QVERIFY(!QFileInfo::exists(side));
    }
    if (outcome == QLatin1String("finished"))
        QCOMPARE(TestSupport::readFile(final), blob);
    QFile::remove(side);
}

void tst_WebDavLogical::messageDownload()
{
    seedMessage(0, logicalPackageId(8).toLatin1() + 'M', logicalPackage(8));
    const QString final = m_Dir->filePath(QStringLiteral("msgs/m"));
    QVERIFY(TestSupport::writeFile(final, "an older file"));
    ATransferObject *object = CPrototypeFactory<ATransferObject, false>::instance()->make(2);
    object->init(0, final, 0);
    CSpecialDAVDownload download(
        object, nullptr, CDAV::messageUrl(spaceUrl(), 0, cLogicalPageSize), 0, 9, 0, false);
    QCOMPARE(download.kind(), CSpecialDAVDownload::eLogMessage);
    SLogicalRun run;
    watchTransfer(&download, run);
    download.processObject();
    QVERIFY(settle(run));
    QCOMPARE(run.outcomes.first(), QStringLiteral("finished"));
    QCOMPARE(TestSupport::readFile(final), logicalPackage(8));
    // A second start while nothing runs is a run of its own; an abort ends it failed, once.
    SLogicalRun second;
    watchTransfer(&download, second);
    CFaultRule stall;
    stall.method = "GET";
    stall.action = CFaultRule::eStall;
    m_Front->addRule(stall);
    download.processObject();
    QTRY_COMPARE(m_Front->count("GET"), 2);
    download.abort();
    QVERIFY(settle(second));
    QCOMPARE(second.outcomes.first(), QStringLiteral("failed"));
}

void tst_WebDavLogical::readingAnEmptySlot_data()
{
    // What slot 0 holds, who locks it, what lies behind it, whether the server lets a reader
    // break a lock, and what the read reports: a message, nothing yet, the slot skipped, or the
    // slot missing (a 404, no lock, a message behind it: passed at once, without the wait).
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QString>("lock");
    QTest::addColumn<QString>("behind");
    QTest::addColumn<bool>("breakRefused");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing") << "none"
                             << "none"
                             << "none" << false << "nothing";
    QTest::newRow("empty, nothing behind") << "empty"
                                           << "none"
                                           << "none" << false << "nothing";
    QTest::newRow("empty locked, nothing behind") << "empty"
                                                  << "theirs"
                                                  << "none" << false << "nothing";
    QTest::newRow("lock alone, nothing behind") << "none"
                                                << "theirs"
                                                << "none" << false << "nothing";
    QTest::newRow("empty, message behind") << "empty"
                                           << "none"
                                           << "next" << false << "skipped";
    QTest::newRow("gap, message behind") << "none"
                                         << "none"
                                         << "next" << false << "missing";
    QTest::newRow("lock alone of a dead writer, message behind") << "none"
                                                                 << "theirs"
                                                                 << "next" << false << "skipped";
    QTest::newRow("empty locked by a dead writer, message behind") << "empty"
                                                                   << "theirs"
                                                                   << "next" << false << "skipped";
    QTest::newRow("dead writer's lock not breakable") << "none"
                                                      << "theirs"
                                                      << "next" << true << "nothing";
    QTest::newRow("last slot of a full page, message in the next page") << "empty"
                                                                        << "theirs"
                                                                        << "next page" << false << "skipped";
    QTest::newRow("message") << "message"
                             << "none"
                             << "next" << false << "message";
}

void tst_WebDavLogical::readingAnEmptySlot()
{
    QFETCH(QString, slot);
    QFETCH(QString, lock);
    QFETCH(QString, behind);
    QFETCH(bool, breakRefused);
    QFETCH(QString, expected);
    // The slot read: 0, or the last one of page 0 behind three messages.
    quint64 at = 0;
    if (behind == QLatin1String("next page")) {
        at = cLogicalPageSize - 1;
        for (quint64 n = 0; n < at; ++n)
            seedMessage(n, logicalPackageId(int(n)).toLatin1() + 'M', logicalPackage(int(n)));
        seedMessage(at + 1, logicalPackageId(7).toLatin1() + 'M', logicalPackage(7));
    } else if (behind == QLatin1String("next")) {
        seedMessage(1, logicalPackageId(7).toLatin1() + 'M', logicalPackage(7));
    }
    const QString relative = CWebDAVLayout::logMessagePath(at, cLogicalPageSize).toString();
    QDir().mkpath(spaceFolder() + QStringLiteral("/log/0L"));
    QVERIFY(m_Server->handOver(spaceFolder()));
    if (slot == QLatin1String("empty"))
        seed(relative, QByteArray());
    else if (slot == QLatin1String("message"))
        seedMessage(at, logicalPackageId(3).toLatin1() + 'M', logicalPackage(3));
    const QByteArray serverPath
        = (QStringLiteral("/open/") + m_SpaceName + QLatin1Char('/') + relative).toUtf8();
    if (lock == QLatin1String("theirs"))
        QVERIFY(!WebDavTest::lockAsAnother(m_Server->port(), serverPath, 600).isEmpty());
    if (breakRefused) {
        CFaultRule refuse;
        refuse.method = "UNLOCK";
        refuse.status = 403;
        m_Front->addRule(refuse);
    }
    setPosition(QString::number(at));
    SLogicalRun run;
    CDAV *dav = nullptr;
    std::unique_ptr<CGetLog> read = makeRead(run, dav);
    QElapsedTimer clock;
    clock.start();
    read->processObject();
    QVERIFY(settle(run));
    QCOMPARE(run.outcomes, QStringList {QStringLiteral("finished")});
    QCOMPARE(run.next, 1);
    if (expected == QLatin1String("message")) {
        QCOMPARE(run.globalIDs, QList<QByteArray> {logicalPackageId(3).toLatin1() + 'M'});
    } else if (expected == QLatin1String("nothing")) {
        // Not read as a message, and not given up: the next poll looks again.
        QVERIFY(run.names.isEmpty());
        QCOMPARE(m_Front->count("UNLOCK"), breakRefused ? 1 : 0);
    } else if (expected == QLatin1String("missing")) {
        // Announced without a name, as missing, its state asked once and never waited on.
        QCOMPARE(run.names, QStringList {QString()});
        QCOMPARE(run.globalIDs, QList<QByteArray> {QByteArray(ALogicalProtocol::cMissingEntryID)});
        QCOMPARE(m_Front->count("PROPFIND", serverPath), 1);
    } else {
        // Given up once it stayed empty for the bound: announced without name and id, so
        // that the poller goes on behind it.
        QCOMPARE(run.names, QStringList {QString()});
        QCOMPARE(run.globalIDs, QList<QByteArray> {QByteArray()});
        QVERIFY(clock.elapsed() >= cStaleBoundMs);
        QVERIFY(!WebDavTest::isLocked(m_Server->port(), serverPath));
    }
    if (lock == QLatin1String("theirs") && expected == QLatin1String("nothing"))
        QVERIFY(WebDavTest::isLocked(m_Server->port(), serverPath));
    // A reader writes nothing into the log.
    QCOMPARE(m_Front->count("PUT") + m_Front->count("MOVE") + m_Front->count("DELETE"), 0);
}

void tst_WebDavLogical::killWriterBeforeItsMove(int n)
{
    CFaultRule stall;
    stall.method = "MOVE";
    stall.nth = 1;
    stall.action = CFaultRule::eStall;
    m_Front->addRule(stall);
    const QString local = m_Dir->filePath(QStringLiteral("out/killed%1.pkg").arg(n));
    QVERIFY(TestSupport::writeFile(local, logicalPackage(n)));
    const int moves = m_Front->count("MOVE");
    CDAV *dav = makeDav(CDAV::tempUrl(spaceUrl(), position(), cLogicalPageSize, logicalPackageId(n)), local);
    std::unique_ptr<CPutLog> put(new CPutLog(dav));
    put->processObject();
    QTRY_VERIFY_WITH_TIMEOUT(m_Front->count("MOVE") == moves + 1, 30000);
}

void tst_WebDavLogical::writerKilledHoldingTheSlotLock()
{
    // Writer A holds slot 0's lock and dies before its move; its lock would last a minute.
    killWriterBeforeItsMove(1);
    const QByteArray slot0 = (QStringLiteral("/open/") + m_SpaceName + QStringLiteral("/log/0L/0M")).toUtf8();
    QVERIFY(WebDavTest::isLocked(m_Server->port(), slot0));
    // Writer B finds the slot locked and lands behind it.
    qint64 landed = -1;
    QCOMPARE(append(2, &landed).outcomes, QStringList {QStringLiteral("finished")});
    QCOMPARE(landed, qint64(1));
    // The next poll reads on within the bound, far within the lock's lifetime.
    QElapsedTimer clock;
    clock.start();
    const QList<QByteArray> read = readAll();
    QVERIFY(clock.elapsed() < 30000);
    QCOMPARE(read, QList<QByteArray> {logicalPackage(2)});
    QCOMPARE(position(), quint64(2));
    QVERIFY(!WebDavTest::isLocked(m_Server->port(), slot0));
    // A later writer does not fill the slot the readers passed.
    QCOMPARE(append(3, &landed).outcomes, QStringList {QStringLiteral("finished")});
    QCOMPARE(landed, qint64(2));
    QVERIFY(!QFile::exists(spaceFolder() + QStringLiteral("/log/0L/0M")));
}

bool tst_WebDavLogical::useOtherServer(CDavServer::EKind kind)
{
    m_OtherServer.reset(new CDavServer(kind));
    if (!m_OtherServer->start()) {
        qWarning("%s", qPrintable(m_OtherServer->errorText()));
        return false;
    }
    m_OtherProxy.reset(new CFaultProxy(m_OtherServer->port()));
    if (!m_OtherProxy->listen())
        return false;
    m_Server = m_OtherServer.get();
    m_Front = m_OtherProxy.get();
    return QDir().mkpath(spaceFolder()) && m_Server->handOver(spaceFolder());
}

void tst_WebDavLogical::slotsOnOtherServers_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("lighttpd") << int(CDavServer::eLighttpd);
    QTest::newRow("nginx") << int(CDavServer::eNginx);
}

void tst_WebDavLogical::slotsOnOtherServers()
{
    // Servers whose LOCK of a free slot makes a locked empty file.
    QFETCH(int, kind);
    QVERIFY(useOtherServer(CDavServer::EKind(kind)));
    // Writers one after another, all starting from the stored position: each lands behind the
    // one before. (Right behind it unless a LOCK answer came too late: see
    // lostLockReplyOnOtherServers.)
    qint64 last = -1;
    for (int n = 0; n < 3; ++n) {
        qint64 landed = -1;
        QCOMPARE(appendUntilStored(n, &landed).outcomes, QStringList {QStringLiteral("finished")});
        QVERIFY2(landed > last, qPrintable(QString::number(landed)));
        last = landed;
    }
    QVERIFY2(leftovers().isEmpty(), qPrintable(leftovers().join(QLatin1Char(' '))));
    // A writer dies holding the next slot's lock (and the empty file the lock made); the next
    // writer lands behind it and the readers pass the dead writer's slot within the bound.
    killWriterBeforeItsMove(4);
    qint64 landed = -1;
    QCOMPARE(appendUntilStored(5, &landed).outcomes, QStringList {QStringLiteral("finished")});
    QVERIFY2(landed > last + 1, qPrintable(QString::number(landed)));
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(readAll(),
        (QList<QByteArray> {logicalPackage(0), logicalPackage(1), logicalPackage(2), logicalPackage(5)}));
    QVERIFY(clock.elapsed() < 30000);
    QCOMPARE(position(), quint64(landed + 1));
    // The slot passed is never filled: the next message lands behind the last one, once.
    last = landed;
    QCOMPARE(appendUntilStored(6, &landed).outcomes, QStringList {QStringLiteral("finished")});
    QVERIFY2(landed > last, qPrintable(QString::number(landed)));
    QCOMPARE(readAll(), QList<QByteArray> {logicalPackage(6)});
    QCOMPARE(position(), quint64(landed + 1));
}

void tst_WebDavLogical::lostLockReplyOnOtherServers_data()
{
    QTest::addColumn<int>("kind");
    // The LOCK answers lost one after another (a second one: a late answer on a loaded machine).
    QTest::addColumn<int>("lost");
    QTest::newRow("lighttpd") << int(CDavServer::eLighttpd) << 1;
    QTest::newRow("nginx") << int(CDavServer::eNginx) << 1;
    QTest::newRow("lighttpd, two answers lost") << int(CDavServer::eLighttpd) << 2;
}

void tst_WebDavLogical::lostLockReplyOnOtherServers()
{
    // The slot's LOCK reached the server, its answer did not reach the writer (lost, or come
    // after the writer gave up waiting). These servers name no owner of a lock, so the writer
    // cannot tell the lock on the slot from another writer's: it never moves onto it but lands
    // behind it, once; the readers pass the slot its lost lock left, as a dead writer's.
    QFETCH(int, kind);
    QFETCH(int, lost);
    QVERIFY(useOtherServer(CDavServer::EKind(kind)));
    for (int n = 1; n <= lost; ++n) {
        CFaultRule rule;
        rule.method = "LOCK";
        rule.action = CFaultRule::eDropReply;
        rule.nth = n;
        m_Front->addRule(rule);
    }
    qint64 landed = -1;
    QCOMPARE(append(0, &landed).outcomes, QStringList {QStringLiteral("finished")});
    for (int n = 0; n < lost; ++n)
        QCOMPARE(m_Front->rule(n).fired, 1);
    // Behind the lost locks; further behind when a later LOCK's answer came too late as well (a
    // loaded machine), each such slot left as a lost one.
    QVERIFY2(landed >= lost, qPrintable(QString::number(landed)));
    QVERIFY2(leftovers().isEmpty(), qPrintable(leftovers().join(QLatin1Char(' '))));
    const QString log = spaceFolder() + QStringLiteral("/log/0L/");
    const auto slot = [&](qint64 n) { return log + QString::number(n) + QLatin1Char('M'); };
    for (qint64 passed = 0; passed < landed; ++passed)
        QCOMPARE(TestSupport::readFile(slot(passed)), QByteArray());
    QVERIFY(TestSupport::readFile(slot(landed)).endsWith(';' + logicalPackage(0)));
    // Read exactly once, the slots of the lost locks passed; the next message lands behind it.
    QCOMPARE(readAll(), QList<QByteArray> {logicalPackage(0)});
    QCOMPARE(position(), quint64(landed + 1));
    const qint64 first = landed;
    QCOMPARE(append(1, &landed).outcomes, QStringList {QStringLiteral("finished")});
    QVERIFY2(landed > first, qPrintable(QString::number(landed)));
    QCOMPARE(readAll(), QList<QByteArray> {logicalPackage(1)});
    QVERIFY(!QFile::exists(slot(0)) || TestSupport::readFile(slot(0)).isEmpty());
}

QTEST_GUILESS_MAIN(tst_WebDavLogical)
#include "tst_webdavlogical.moc"
