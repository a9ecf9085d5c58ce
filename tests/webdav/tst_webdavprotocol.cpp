// The WebDAV physical protocol against Apache mod_dav through the fault proxy:
// made by the factory from the URL's scheme, one AProtocol signal per operation,
// failures mapped by status, log slots refused, a blob part written in ranges and
// completed, and refused where the depot does not hold what it must.
#include "WebDavSupport.h"

#include "ReaderWriter/HostServerCom/CWebDAV.h"
#include "ReaderWriter/HostServerCom/CWebDAVLayout.h"
#include "ReaderWriter/HostServerCom/CWebDAVServerTransferData.h"
#include "TestSupport.h"
#include "UserHome.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Every outcome signal of a protocol, by name, with its arguments.
class CProtocolRecorder : public QObject
{
public:
    // The recorder is the context object of every connection here, so they end with it. Each test
    // declares it after the protocol, which means it is destroyed first and no signal of a
    // protocol being torn down runs a lambda on a dead recorder.
    explicit CProtocolRecorder(AProtocol *protocol)
    {
        // Body and length are copied into the recorder before the transfer data is given up to
        // deleteEvent; reading them later would touch an object that may be gone. A null pointer
        // or data of another type leaves the content empty, so a comparison with the expected
        // bytes fails instead of crashing.
        connect(protocol, &AProtocol::doDownloadComplete, this, [this](ITransferData *d) {
            // Read the way the framework's download reads any reply.
            content = d && d->getType() == ITransferData::eWebDAVServer ? d->getReplyBody() : QByteArray();
            size = d ? d->getReplyLength() : QByteArray();
            IGuardedEmit::deleteEvent(d);
            add(QStringLiteral("downloaded"));
        });
        // The type is noted before the data is given up. Three cases stay apart in loginType: -2
        // when no login came, -1 when it came without data, otherwise the number of the data's
        // type.
        connect(protocol, &AProtocol::doLoginSuccessful, this, [this](ITransferData *d) {
            loginType = d ? int(d->getType()) : -1;
            IGuardedEmit::deleteEvent(d);
            add(QStringLiteral("login"));
        });
        connect(protocol, &AProtocol::doUploadAllComplete, this, [this] { add(QStringLiteral("uploaded")); });
        // The number of the enumerator goes into the text. The expectations build their text from
        // the same enumerator, so the tests depend on which error is reported and not on how the
        // enum is numbered.
        connect(protocol, &AProtocol::doInternalError, this,
            [this](AProtocol::TInternalErrorType e) { add(QStringLiteral("error %1").arg(int(e))); });
        connect(protocol, &AProtocol::doTimeOut, this, [this] { add(QStringLiteral("timeout")); });
        connect(protocol, &AProtocol::doProxyAuthenticationFailed, this,
            [this] { add(QStringLiteral("proxy")); });
        connect(protocol, &AProtocol::doMoveFinished, this, [this] { add(QStringLiteral("moved")); });
        connect(protocol, &AProtocol::doMoveFailed, this, [this] { add(QStringLiteral("move failed")); });
        // arg() turns the bool into an integer, so true reads "created 1" and false reads "created
        // 0". The expected outcomes in the data rows rely on this spelling, as they do for the
        // folder and file answers.
        connect(protocol, &AProtocol::doDirectoryCreated, this,
            [this](bool ok) { add(QStringLiteral("created %1").arg(ok)); });
        connect(protocol, &AProtocol::doDirectoryExists, this,
            [this](bool ok) { add(QStringLiteral("folder %1").arg(ok)); });
        // Existence and size share one entry: init()'s 3000-byte file reads "file 1 3000", a
        // missing one "file 0 0".
        connect(protocol, &AProtocol::doFileExists, this,
            [this](bool ok, qint64 s) { add(QStringLiteral("file %1 %2").arg(ok).arg(s)); });
        connect(protocol, &AProtocol::doDeleted, this, [this] { add(QStringLiteral("deleted")); });
        // The blob part signals belong to CWebDAV and not to the AProtocol interface, so they are
        // connected only when the protocol really is one.
        if (auto *dav = qobject_cast<CWebDAV *>(protocol)) {
            connect(dav, &CWebDAV::doBlobPartStored, this,
                [this](qint64 s) { add(QStringLiteral("part stored %1").arg(s)); });
            // After an append the number is the size the part was found to hold; after a
            // completion the tests expect -1, because no size helps the caller there.
            connect(dav, &CWebDAV::doBlobPartRefused, this,
                [this](qint64 s) { add(QStringLiteral("part refused %1").arg(s)); });
            connect(
                dav, &CWebDAV::doBlobPartCompleted, this, [this] { add(QStringLiteral("part completed")); });
        }
    }
    void add(const QString &outcome) { outcomes << outcome; }
    // Outcomes in the order they arrived. One operation must leave one entry, so the tests compare
    // the whole list and not just its first element.
    QStringList outcomes;
    QByteArray content;
    QByteArray size;
    int loginType = -2;
};

} // namespace

// One server and one proxy serve the whole run, while init() restores the files and the proxy
// before each test function and each data row. A typical test builds a protocol with the factory,
// attaches a recorder, starts the operation through run() and compares the returned list. Faults
// are set as proxy rules beforehand, and results are checked on the server's disk as well as by
// signal.
class tst_WebDavProtocol : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void madeByScheme_data();
    void madeByScheme();
    void loginAtOnce();
    void operations_data();
    void operations();
    void abortIsATimeOut();
    void idleAbortIsNoFault();
    void logSlotsAreRefused();
    void nullDeviceIsAReadingError();
    void blobPart_data();
    void blobPart();
    void blobPartNeedsAPartName_data();
    void blobPartNeedsAPartName();
    void blobPartOnOtherServers_data();
    void blobPartOnOtherServers();

private:
    // Leads through the fault proxy, so rules apply to requests built from it and the proxy's
    // record shows them. An empty relative path stands for the space itself.
    CTransferUrl2 url(const QString &relative) const;
    // The space's directory on disk, read and written directly, past both the server and the
    // proxy.
    QString folder() const { return m_Apache->folder(QStringLiteral("open")) + QStringLiteral("/sp"); }
    // Runs one operation and waits until one outcome came (and no second one follows).
    QStringList run(AProtocol &protocol, CProtocolRecorder &recorder, const std::function<void()> &operation);

    // Members are destroyed in reverse order: the proxy first, then the server, and the directory
    // last, when neither of the others is left.
    std::unique_ptr<TestSupport::TempDir> m_Dir;
    std::unique_ptr<CApacheDav> m_Apache;
    std::unique_ptr<CFaultProxy> m_Proxy;
};

// A QVERIFY failing here makes Qt Test skip the test functions, so the three members can be used
// elsewhere without a null check.
void tst_WebDavProtocol::initTestCase()
{
    QString error;
    QVERIFY2(WebDavTest::startBed(m_Dir, m_Apache, m_Proxy, error), qPrintable(error));
}

// Runs before every data row too. Rules left by an earlier row would otherwise hit this one, and
// the checks for zero recorded requests need an empty record. The files are written after clean()
// and handed over last, the same order the tests follow when they put files there themselves.
void tst_WebDavProtocol::init()
{
    m_Proxy->clearRules();
    m_Proxy->clearRequests();
    m_Apache->clean();
    // The 3000 bytes are a fixed point for other checks: "file 1 3000" and the reply length of the
    // ranged download both come from here.
    QVERIFY(TestSupport::writeFile(folder() + QStringLiteral("/f.bin"), QByteArray(3000, 'f')));
    QVERIFY(TestSupport::writeFile(folder() + QStringLiteral("/dir/g.bin"), "g"));
    QVERIFY(m_Apache->handOver(folder()));
}

CTransferUrl2 tst_WebDavProtocol::url(const QString &relative) const
{
    return CTransferUrl2(WebDavTest::spaceDavUrl(m_Proxy->url(QStringLiteral("open")), relative));
}

// Returns everything recorded for one operation, or the single word "none" when 30 seconds pass
// without an outcome. Callers compare the result with a list of one, so both silence and a second
// outcome fail the test.
QStringList tst_WebDavProtocol::run(
    AProtocol &protocol, CProtocolRecorder &recorder, const std::function<void()> &operation)
{
    // Cleared before the operation starts, because an outcome may already arrive while the call is
    // running. Clearing also lets one recorder serve several operations in a row.
    recorder.outcomes.clear();
    operation();
    if (!QTest::qWaitFor([&] { return !recorder.outcomes.isEmpty(); }, 30000))
        return {QStringLiteral("none")};
    // The wait ends at the first outcome. Two more rounds of the event loop give a second one,
    // queued behind it, the chance to show up in the list.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    Q_UNUSED(protocol);
    return recorder.outcomes;
}

// The scheme alone decides the prototype's number: dav gives 1, davs gives 2.
void tst_WebDavProtocol::madeByScheme_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("id");
    QTest::newRow("dav") << "dav://u:p@dav.example/space/" << 1;
    QTest::newRow("davs") << "davs://u:p@dav.example/space/" << 2;
}

void tst_WebDavProtocol::madeByScheme()
{
    QFETCH(QString, address);
    QFETCH(int, id);
    // Only an object is made here. The host is an example name, and the test checks properties of
    // the protocol without starting an operation.
    std::unique_ptr<AProtocol> protocol(CProtocolFactory::getProtocol(CTransferUrl2(address)));
    QVERIFY(protocol);
    QCOMPARE(protocol->getPrototypeType(), id);
    QVERIFY(protocol->isDAV());
    QVERIFY(protocol->isInitialized());
    QVERIFY(!protocol->hostDontSupportRangeRequest(QStringLiteral("dav.example"), QStringLiteral("https")));
}

// Calls login() without run(): the outcome has to be in the recorder by the time the call returns,
// before the event loop gets a turn. The proxy's empty record then shows that this login sends no
// request through it.
void tst_WebDavProtocol::loginAtOnce()
{
    std::unique_ptr<AProtocol> protocol(CProtocolFactory::getProtocol(url(QString())));
    CProtocolRecorder recorder(protocol.get());
    protocol->login(url(QString()));
    QCOMPARE(recorder.outcomes, QStringList {QStringLiteral("login")});
    QCOMPARE(recorder.loginType, int(ITransferData::eWebDAVServer));
    QCOMPARE(m_Proxy->requests().size(), 0);
}

// An empty faultMethod means that no rule is set and the outcome follows from what the real server
// answers. Otherwise the proxy answers that method with faultStatus and faultBody. The operation's
// text picks the branch in operations(), so a new text needs a branch there or the row ends as
// "none".
void tst_WebDavProtocol::operations_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("faultMethod");
    QTest::addColumn<int>("faultStatus");
    QTest::addColumn<QByteArray>("faultBody");
    QTest::addColumn<QString>("outcome");
    const QByteArray none;
    QTest::newRow("ranged download") << "download" << none << 0 << none << "downloaded";
    QTest::newRow("download missing") << "download missing" << none << 0 << none
                                      << QStringLiteral("error %1").arg(int(AProtocol::eNotFound));
    QTest::newRow("file exists") << "file" << none << 0 << none << "file 1 3000";
    QTest::newRow("file missing") << "file missing" << none << 0 << none << "file 0 0";
    QTest::newRow("folder exists") << "folder" << none << 0 << none << "folder 1";
    QTest::newRow("folder missing") << "folder missing" << none << 0 << none << "folder 0";
    QTest::newRow("create folder") << "mkcol" << none << 0 << none << "created 1";
    QTest::newRow("create existing folder") << "mkcol existing" << none << 0 << none << "created 0";
    QTest::newRow("move") << "move" << none << 0 << none << "moved";
    // Two ways for a move to fail are kept apart: a target that is already there ends in
    // doMoveFailed, while the 409 injected in the next row ends as the internal error eConflict.
    QTest::newRow("move onto existing") << "move existing" << none << 0 << none << "move failed";
    QTest::newRow("move conflict") << "move" << QByteArray("MOVE") << 409 << none
                                   << QStringLiteral("error %1").arg(int(AProtocol::eConflict));
    QTest::newRow("upload") << "upload" << none << 0 << none << "uploaded";
    QTest::newRow("upload quota")
        << "upload" << QByteArray("PUT") << 507 << none
        << QStringLiteral("error %1").arg(int(AProtocol::eRepositoryDiskLimitReached));
    // With status 403 the body makes the difference. The text about used-up traffic is reported as
    // eRepositoryTrafficLimitReached; the next row sends the same status with an empty body and
    // gets eForbidden.
    QTest::newRow("upload traffic")
        << "upload" << QByteArray("PUT") << 403 << QByteArray("monthly traffic used up")
        << QStringLiteral("error %1").arg(int(AProtocol::eRepositoryTrafficLimitReached));
    QTest::newRow("upload forbidden") << "upload" << QByteArray("PUT") << 403 << none
                                      << QStringLiteral("error %1").arg(int(AProtocol::eForbidden));
    // fileExists() asks with PROPFIND, so the rule has to name that method for the 407 to reach
    // it.
    QTest::newRow("proxy authentication") << "file" << QByteArray("PROPFIND") << 407 << none << "proxy";
    QTest::newRow("delete") << "delete" << none << 0 << none << "deleted";
    QTest::newRow("ping refused") << "ping" << none << 0 << none
                                  << QStringLiteral("error %1").arg(int(AProtocol::eMethodNotAllowed));
}

void tst_WebDavProtocol::operations()
{
    QFETCH(QString, operation);
    QFETCH(QByteArray, faultMethod);
    QFETCH(int, faultStatus);
    QFETCH(QByteArray, faultBody);
    QFETCH(QString, outcome);
    if (!faultMethod.isEmpty()) {
        CFaultRule rule;
        rule.method = faultMethod;
        rule.status = faultStatus;
        rule.to = faultBody;
        m_Proxy->addRule(rule);
    }
    std::unique_ptr<AProtocol> protocol(CProtocolFactory::getProtocol(url(QString())));
    QVERIFY(protocol);
    // Set before the operation starts. The static_cast relies on the factory making a CWebDAV for
    // a dav URL, which madeByScheme() covers through isDAV().
    static_cast<CWebDAV *>(protocol.get())->engine()->setSleepInterval(1);
    CProtocolRecorder recorder(protocol.get());
    const QByteArray blob(2000, 'b');
    // A modifiable copy that lives outside the lambda, so it still exists while run() waits for an
    // upload that ends after the call has returned.
    QByteArray body = blob;
    const QStringList outcomes = run(*protocol, recorder, [&] {
        if (operation == QLatin1String("download"))
            protocol->download(100, 50, url(QStringLiteral("f.bin")), false);
        else if (operation == QLatin1String("download missing"))
            protocol->download(0, 0, url(QStringLiteral("none.bin")), false);
        else if (operation == QLatin1String("file"))
            protocol->fileExists(url(QStringLiteral("f.bin")));
        else if (operation == QLatin1String("file missing"))
            protocol->fileExists(url(QStringLiteral("none.bin")));
        else if (operation == QLatin1String("folder"))
            protocol->directoryExists(url(QStringLiteral("dir")));
        else if (operation == QLatin1String("folder missing"))
            protocol->directoryExists(url(QStringLiteral("nodir")));
        else if (operation == QLatin1String("mkcol"))
            protocol->createDirectory(url(QStringLiteral("new/")));
        else if (operation == QLatin1String("mkcol existing"))
            protocol->createDirectory(url(QStringLiteral("dir/")));
        else if (operation == QLatin1String("move"))
            protocol->move(
                url(QStringLiteral("f.bin")), url(QStringLiteral("moved.bin")), false, false, nullptr);
        else if (operation == QLatin1String("move existing"))
            protocol->move(
                url(QStringLiteral("f.bin")), url(QStringLiteral("dir/g.bin")), false, false, nullptr);
        else if (operation == QLatin1String("upload"))
            protocol->upload(0, 0,
                url(CWebDAVLayout::blobPath(QStringLiteral("0123456789ABCDEFGHIJ_9")).toString()), nullptr,
                body, true, true);
        else if (operation == QLatin1String("delete"))
            protocol->del(url(QStringLiteral("f.bin")), nullptr);
        else if (operation == QLatin1String("ping")) {
            // ignoreMessage() has to come before the call that logs. It also makes the message
            // compulsory: a test fails when an announced message does not appear.
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("not offered")));
            protocol->ping(url(QString()), QByteArray("x"));
        }
    });
    QCOMPARE(outcomes, QStringList {outcome});
    // For offset 100 and length 50 the content is the 50-byte block, while the reported length is
    // that of the whole file, 3000. A caller can learn the total size from a partial download.
    if (operation == QLatin1String("download")) {
        QCOMPARE(recorder.content, QByteArray(50, 'f'));
        QCOMPARE(recorder.size, QByteArray("3000"));
    }
}

void tst_WebDavProtocol::abortIsATimeOut()
{
    CFaultRule stall;
    stall.method = "GET";
    stall.action = CFaultRule::eStall;
    m_Proxy->addRule(stall);
    std::unique_ptr<AProtocol> protocol(CProtocolFactory::getProtocol(url(QString())));
    CProtocolRecorder recorder(protocol.get());
    const QStringList outcomes = run(*protocol, recorder, [&] {
        protocol->download(0, 0, url(QStringLiteral("f.bin")), false);
        // Waits until the proxy has received the GET, so the abort meets a request that is under
        // way. Earlier it could find nothing to end, which is the case of idleAbortIsNoFault().
        QTRY_COMPARE(m_Proxy->count("GET"), 1);
        protocol->abort();
    });
    QCOMPARE(outcomes, QStringList {QStringLiteral("timeout")});
}

void tst_WebDavProtocol::idleAbortIsNoFault()
{
    std::unique_ptr<AProtocol> protocol(CProtocolFactory::getProtocol(url(QString())));
    CProtocolRecorder recorder(protocol.get());
    TestSupport::LogCapture log;
    // Never used, then after an operation that ended: nothing to end, nothing reported.
    protocol->abort();
    const QStringList outcomes
        = run(*protocol, recorder, [&] { protocol->fileExists(url(QStringLiteral("f.bin"))); });
    QCOMPARE(outcomes.size(), 1);
    protocol->abort();
    QCoreApplication::processEvents();
    // The recorder was not cleared since the last run(), so a size still at 1 means the second
    // abort added no outcome.
    QCOMPARE(recorder.outcomes.size(), 1);
    QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
    QVERIFY2(log.lines(QtWarningMsg).isEmpty(), qPrintable(log.text()));
}

void tst_WebDavProtocol::logSlotsAreRefused()
{
    std::unique_ptr<AProtocol> protocol(CProtocolFactory::getProtocol(url(QString())));
    CProtocolRecorder recorder(protocol.get());
    QByteArray body("message");
    // The expected log text names a slot path of its own, "log/0L", and not the path asked for.
    // The refusal comes before anything is sent, as the empty request record below confirms.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("log/0L")));
    const QStringList outcomes = run(*protocol, recorder,
        [&] { protocol->upload(0, 0, url(QStringLiteral("log/3L/7M")), nullptr, body, true, true); });
    QCOMPARE(outcomes, QStringList {QStringLiteral("error %1").arg(int(AProtocol::eBadRequest))});
    QCOMPARE(m_Proxy->requests().size(), 0);
    // A space folder that merely has "log" in its path is not a log slot.
    QVERIFY(QDir().mkpath(folder() + QStringLiteral("/log")));
    QVERIFY(m_Apache->handOver(folder()));
    // Built by hand because url() starts from the space "sp", while here the space is the folder
    // "sp/log". The proxy's address has to change its scheme to dav before the protocol takes it.
    QUrl inLog = m_Proxy->url(QStringLiteral("open"));
    inLog.setScheme(QStringLiteral("dav"));
    inLog.setPath(inLog.path() + QStringLiteral("sp/log/data/ABC/0123456789ABCDEFABC_1"));
    // The same protocol and recorder go on after the refusal, so this also shows that a refused
    // upload does not block the next one.
    const QStringList blob = run(*protocol, recorder, [&] {
        static_cast<CWebDAV *>(protocol.get())->engine()->setSleepInterval(1);
        protocol->upload(0, 0, CTransferUrl2(inLog.toString()), nullptr, body, true, true);
    });
    QCOMPARE(blob, QStringList {QStringLiteral("uploaded")});
}

void tst_WebDavProtocol::nullDeviceIsAReadingError()
{
    std::unique_ptr<AProtocol> protocol(CProtocolFactory::getProtocol(url(QString())));
    CProtocolRecorder recorder(protocol.get());
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("unable to upload anything to")));
    // A null device ends as eReadingSource: the fault is reported on the source's side, not as
    // something the depot answered.
    const QStringList outcomes = run(*protocol, recorder, [&] {
        protocol->upload(
            0, 0, url(QStringLiteral("x.bin")), nullptr, QSharedPointer<QIODevice>(), true, true);
    });
    QCOMPARE(outcomes, QStringList {QStringLiteral("error %1").arg(int(AProtocol::eReadingSource))});
}

namespace {

// The "_part" at its end matters twice: the blob part operations accept this name where they
// refuse others, and the proxy's listing rule in blobPart() finds the part by it.
const char cPartName[] = "0123456789ABCDEF0123456789ABCDEF_part";
const char cPartBlobID[] = "0123456789ABCDEFGHIJ_9";

// Makes bytes that show where they came from. The letters advance by 7 and repeat after 26, so the
// term i / 251 shifts the pattern every 251 bytes. Index 0 gives 'a', index 1 gives 'h', and index
// 1000 gives (7000 + 3) % 26 = 9, so 'j'. A range written at the wrong place therefore does not
// compare equal by chance.
QByteArray partContent(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char('a' + (i * 7 + i / 251) % 26);
    return bytes;
}

// The data is set before open(), since QBuffer does not take new data while it is open. The shared
// pointer owns the buffer and deletes it with the last copy.
QSharedPointer<QIODevice> partSource(const QByteArray &content)
{
    auto *buffer = new QBuffer;
    buffer->setData(content);
    buffer->open(QIODevice::ReadOnly);
    return QSharedPointer<QIODevice>(buffer);
}

} // namespace

// Each row gives the part's state before, one operation, and the state after it. With "append",
// offset and length pick the range from the 2000-byte source; with "complete" both are unused and
// stay 0. A size of -1 means that the part file does not exist.
void tst_WebDavProtocol::blobPart_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("stored"); // what the part holds before (-1: no part)
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>(
        "fault"); // 0 none, 1 Content-Range dropped, 2 listing lies, 3 PUT 507, 4 part differs
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("after"); // what the part holds after (-1: none)
    QTest::addColumn<bool>("blob"); // the blob stands under its global id afterwards
    QTest::newRow("first range") << "append" << -1 << 0 << 1000 << 0 << "part stored 1000" << 1000 << false;
    // A range at offset 0 starts the part anew: what was left from before does not remain behind
    // the new 1000 bytes.
    QTest::newRow("first range over a leftover")
        << "append" << 3000 << 0 << 1000 << 0 << "part stored 1000" << 1000 << false;
    QTest::newRow("next range") << "append" << 1000 << 1000 << 500 << 0 << "part stored 1500" << 1500
                                << false;
    // Offset 1200 lies behind the 1000 bytes held, and writing there would leave a hole. The
    // refusal names 1000, the size the part does hold, and the file stays as it was.
    QTest::newRow("behind a gap") << "append" << 1000 << 1200 << 300 << 0 << "part refused 1000" << 1000
                                  << false;
    // The range 1000 to 1499 is already inside the 1500 bytes held, so offset and size do not
    // meet. The refusal tells the caller the real size.
    QTest::newRow("already stored") << "append" << 1500 << 1000 << 500 << 0 << "part refused 1500" << 1500
                                    << false;
    // A range that is not the first needs a part to continue. None is created on the way, and the
    // size told is 0.
    QTest::newRow("no part") << "append" << -1 << 1000 << 500 << 0 << "part refused 0" << -1 << false;
    // Without Content-Range the server takes the 500 bytes as the whole file and replaces the 1000
    // it had. The part then holds 500 instead of 1500, which the refusal reports.
    QTest::newRow("ranges not taken")
        << "append" << 1000 << 1000 << 500 << 1 << "part refused 500" << 500 << false;
    // The part really holds 1500 bytes but is listed with 1505. Any size other than offset plus
    // length counts as not stored, even when it is larger.
    QTest::newRow("size misreported")
        << "append" << 1000 << 1000 << 500 << 2 << "part refused 1505" << 1500 << false;
    // A status that means failure goes the way of every job, as an internal error, and is not
    // turned into a refusal. The part keeps its 1000 bytes.
    QTest::newRow("depot full") << "append" << 1000 << 1000 << 500 << 3
                                << QStringLiteral("error %1").arg(int(AProtocol::eRepositoryDiskLimitReached))
                                << 1000 << false;
    // Completion leaves no part file behind: the bytes stand under the blob's name and the part's
    // name is gone.
    QTest::newRow("complete") << "complete" << 2000 << 0 << 0 << 0 << "part completed" << -1 << true;
    QTest::newRow("complete with no part")
        << "complete" << -1 << 0 << 0 << 0 << "part refused -1" << -1 << false;
    QTest::newRow("complete a short part")
        << "complete" << 1500 << 0 << 0 << 0 << "part refused -1" << 1500 << false;
    QTest::newRow("complete a part that differs")
        << "complete" << 2000 << 0 << 0 << 4 << "part refused -1" << 2000 << false;
}

// One outcome per operation: stored with the size the part holds, refused (nothing the same
// request could mend), or a failure as for every job.
void tst_WebDavProtocol::blobPart()
{
    QFETCH(QString, operation);
    QFETCH(int, stored);
    QFETCH(int, offset);
    QFETCH(int, length);
    QFETCH(int, fault);
    QFETCH(QString, outcome);
    QFETCH(int, after);
    QFETCH(bool, blob);
    const QByteArray content = partContent(2000);
    const QString partFile = folder() + QStringLiteral("/parts/") + QLatin1String(cPartName);
    const QString blobFile
        = folder() + QLatin1Char('/') + CWebDAVLayout::blobPath(QLatin1String(cPartBlobID)).toString();
    if (stored >= 0) {
        // left() gives at most the 2000 bytes there are. For fault 4 one bit of byte 10 is
        // flipped, 's' to 'r', so the size still agrees with the source and only the bytes can
        // tell the difference.
        QByteArray held = content.left(stored);
        // The completion compares the part's beginning and its size with the source's.
        if (fault == 4)
            held[10] = char(held.at(10) ^ 1);
        QVERIFY(TestSupport::writeFile(partFile, held));
        QVERIFY(m_Apache->handOver(folder()));
    }
    if (fault == 1) {
        CFaultRule drop;
        drop.method = "PUT";
        drop.action = CFaultRule::eDropRequestHeader;
        drop.from = "Content-Range";
        m_Proxy->addRule(drop);
    } else if (fault == 2) {
        // The rule waits for the second PROPFIND of the part, the one that sees the 1500 bytes the
        // PUT left. The replacement has as many characters as the original, so the length of the
        // answer's body does not change.
        CFaultRule lie;
        lie.method = "PROPFIND";
        lie.pathPart = "_part";
        lie.nth = 2;
        lie.action = CFaultRule::eRewriteBody;
        lie.from = ">1500<";
        lie.to = ">1505<";
        m_Proxy->addRule(lie);
    } else if (fault == 3) {
        CFaultRule full;
        full.method = "PUT";
        full.status = 507;
        m_Proxy->addRule(full);
    }
    std::unique_ptr<AProtocol> protocol(CProtocolFactory::getProtocol(url(QString())));
    QVERIFY(protocol);
    auto *dav = qobject_cast<CWebDAV *>(protocol.get());
    QVERIFY(dav);
    dav->engine()->setSleepInterval(1);
    CProtocolRecorder recorder(protocol.get());
    // The source covers the whole blob in the append rows as well; offset and length choose the
    // piece to send.
    const QSharedPointer<QIODevice> source = partSource(content);
    const CTransferUrl2 part = url(QStringLiteral("parts/") + QLatin1String(cPartName));
    const QStringList outcomes = run(*protocol, recorder, [&] {
        if (operation == QLatin1String("append"))
            dav->appendBlobPart(source, offset, length, part);
        else
            dav->completeBlobPart(
                source, part, url(CWebDAVLayout::blobPath(QLatin1String(cPartBlobID)).toString()));
    });
    QCOMPARE(outcomes, QStringList {outcome});
    QCOMPARE(QFile::exists(partFile), after >= 0);
    // The part altered for fault 4 is checked for existence alone, because it differs from the
    // source on purpose.
    if (after >= 0 && fault != 4) {
        const QByteArray held = TestSupport::readFile(partFile);
        QCOMPARE(held.size(), after);
        // What the depot holds is always the blob's beginning, except where the server replaced
        // the part with the range alone.
        QCOMPARE(held, fault == 1 ? content.mid(offset, length) : content.left(after));
    }
    // A completion that is refused must not leave anything under the blob's name, and an append
    // must not create it.
    QCOMPARE(QFile::exists(blobFile), blob);
    if (blob)
        QCOMPARE(TestSupport::readFile(blobFile), content);
}

// Three requests that cannot be right: a target not named as a part, a target that is a folder,
// and a proper part without a source to read from.
void tst_WebDavProtocol::blobPartNeedsAPartName_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("withSource");
    // The whole upload's temporary name belongs to the blob's global id.
    QTest::newRow("blob's temporary name")
        << CWebDAVLayout::blobTempPath(QLatin1String(cPartBlobID)).toString() << true;
    QTest::newRow("a folder") << QStringLiteral("parts/") << true;
    QTest::newRow("no source") << QStringLiteral("parts/") + QLatin1String(cPartName) << false;
}

void tst_WebDavProtocol::blobPartNeedsAPartName()
{
    QFETCH(QString, relative);
    QFETCH(bool, withSource);
    std::unique_ptr<AProtocol> protocol(CProtocolFactory::getProtocol(url(QString())));
    auto *dav = qobject_cast<CWebDAV *>(protocol.get());
    QVERIFY(dav);
    CProtocolRecorder recorder(protocol.get());
    const QSharedPointer<QIODevice> source
        = withSource ? partSource(partContent(100)) : QSharedPointer<QIODevice>();
    // Append and complete share the refusal. The announced log message is used up by one
    // occurrence, so it is announced again in each pass, and the empty request record at the end
    // covers both.
    for (const bool complete : {false, true}) {
        QTest::ignoreMessage(
            QtCriticalMsg, QRegularExpression(QStringLiteral("blob part operation refused")));
        const QStringList outcomes = run(*protocol, recorder, [&] {
            if (complete)
                dav->completeBlobPart(source, url(relative),
                    url(CWebDAVLayout::blobPath(QLatin1String(cPartBlobID)).toString()));
            else
                dav->appendBlobPart(source, 0, 100, url(relative));
        });
        QCOMPARE(outcomes, QStringList {QStringLiteral("error %1").arg(int(AProtocol::eReadingSource))});
    }
    QCOMPARE(m_Proxy->requests().size(), 0);
}

void tst_WebDavProtocol::blobPartOnOtherServers_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("mod_dav") << int(CDavServer::eApache);
    QTest::newRow("lighttpd") << int(CDavServer::eLighttpd);
    QTest::newRow("nginx") << int(CDavServer::eNginx);
}

// A server writes ranges or it does not: the first range it does not write ends refused (the
// caller falls back to the whole upload), never as a failure to try again; the blob's name
// holds the whole blob or nothing.
void tst_WebDavProtocol::blobPartOnOtherServers()
{
    QFETCH(int, kind);
    // A server of its own for each row, reached directly without the fault proxy, so the behaviour
    // seen is the server's.
    CDavServer server {CDavServer::EKind(kind)};
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    QString space;
    QVERIFY(WebDavTest::openSpace(server, space));
    const auto urlOf = [&](const QString &relative) {
        return CTransferUrl2(WebDavTest::spaceDavUrl(server.url(QStringLiteral("open")), relative));
    };
    const QByteArray content = partContent(120000);
    const QSharedPointer<QIODevice> source = partSource(content);
    std::unique_ptr<AProtocol> protocol(CProtocolFactory::getProtocol(urlOf(QString())));
    auto *dav = qobject_cast<CWebDAV *>(protocol.get());
    QVERIFY(dav);
    dav->engine()->setSleepInterval(1);
    CProtocolRecorder recorder(protocol.get());
    const CTransferUrl2 part = urlOf(QStringLiteral("parts/") + QLatin1String(cPartName));
    const CTransferUrl2 blobUrl = urlOf(CWebDAVLayout::blobPath(QLatin1String(cPartBlobID)).toString());
    const QString blobFile
        = space + QLatin1Char('/') + CWebDAVLayout::blobPath(QLatin1String(cPartBlobID)).toString();
    qint64 offset = 0;
    bool appended = true;
    // The lengths add up to the 120000 bytes of the content, with offsets 0, 50000 and 110000.
    // Each step starts where the part should end, and offset advances only after the range was
    // reported stored.
    for (const int length : {50000, 60000, 10000}) {
        const QStringList outcomes
            = run(*protocol, recorder, [&] { dav->appendBlobPart(source, offset, length, part); });
        QCOMPARE(outcomes.size(), 1);
        if (outcomes.first().startsWith(QLatin1String("part refused"))) {
            appended = false;
            // A refusal with exactly offset plus length would contradict itself: for the second
            // range, a part of 110000 bytes would mean the range had been written.
            QVERIFY(outcomes.first() != QStringLiteral("part refused %1").arg(offset + length));
            break;
        }
        offset += length;
        QCOMPARE(outcomes.first(), QStringLiteral("part stored %1").arg(offset));
    }
    // Tried after a refused range too. The part is then short or absent, so the completion has to
    // refuse and leave the blob's name free.
    const QStringList completed
        = run(*protocol, recorder, [&] { dav->completeBlobPart(source, part, blobUrl); });
    if (appended) {
        QCOMPARE(completed, QStringList {QStringLiteral("part completed")});
        QCOMPARE(TestSupport::readFile(blobFile), content);
    } else {
        QCOMPARE(completed, QStringList {QStringLiteral("part refused -1")});
        QVERIFY(!QFile::exists(blobFile));
    }
    // mod_dav writes ranges; the others are the servers the whole upload stays for.
    QCOMPARE(appended, kind == int(CDavServer::eApache));
    qInfo("%s %s ranges", qPrintable(server.name()), appended ? "writes" : "does not write");
}

// The class with Q_OBJECT is declared in this source file and not in a header, so moc's output has
// to be included here, after the class.
QTEST_MAIN(tst_WebDavProtocol)
#include "tst_webdavprotocol.moc"
