// The requests of the own hosting protocol against the test server: the headers
// of every operation, the key-code chain, restore ids, request ids, refused
// preconditions, uploads from a device, the time-out and abort.
#include "OwnServerSupport.h"
#include "ReaderWriter/HostServerCom/CKeyCode.h"

#include "IniFile/CIniFileSettings.h"
#include "ReaderWriter/HostServerCom/CHostServerTransferData.h"
#include "ReaderWriter/HostServerCom/CHttp.h"
#include "TestSupport.h"
#include "UserHome.h"
#include "misc/CPrototypeFactory.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QNetworkProxy>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Hex digits, the form CKeyCode::compute reads: 16 digits make 8 bytes, so a next code from the
// server needs at least 8 bytes or the key code cannot be computed. Both spaces are created with
// this password.
const QByteArray cPassword = "0102A00F0102A00F";

} // namespace

// Each test, and each row of a data-driven one, gets a fresh server from init(), so request
// numbers start at 0 again. A test makes its own client and a COutcomeRecorder on it. The number
// given to recorder.waitFor() is the total since the recorder was made, not the number of further
// outcomes: after a login the first operation is outcome 2.
class tst_HttpRequests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void headerTable_data();
    void headerTable();
    void credentialsNeverInRequests();
    void everyRequestHasItsOwnId();
    void restoreIdCheck_data();
    void restoreIdCheck();
    void refusedPreconditions_data();
    void refusedPreconditions();
    void redirectHeaderAfterFailedRedirects();
    void operationsWithoutRequest();
    void keyCode_data();
    void keyCode();
    void keyCodeChain();
    void deviceUploadSendsItsBlock();
    void holdCountsEveryConnection();
    void timeOutEndsTheRequest();
    void timeOutRestartsOnProgress();
    void abortSilencesTheRequest();
    void abortAfterErrorCannotAbort();

private:
    // Lives as long as the test object, because the redirected home has to outlast the single
    // tests.
    std::unique_ptr<TestSupport::TempDir> m_Dir;
    std::unique_ptr<COwnServer> m_Server;
    // The count of live guarded objects at the end of init(), which cleanup() expects to find
    // again.
    int m_LiveBefore = 0;
};

// Runs once. The home is redirected before the first setting is written, and that order has to
// stay.
void tst_HttpRequests::initTestCase()
{
    m_Dir.reset(new TestSupport::TempDir);
    TestSupport::redirectHome(*m_Dir);
    OwnServer::setSetting(QStringLiteral("communication/timeout"), 20000);
    // headerTable expects exactly this value in the User-Agent header of each of its rows.
    OwnServer::setSetting(QStringLiteral("communication/userAgent"), QByteArray("QuorvexTest/1"));
}

// Qt Test calls this before each data row too, so a row cannot see requests, files or scripted
// replies left by the one before.
void tst_HttpRequests::init()
{
    // Set again here because the time-out tests write 300 and 800 and do not restore the value.
    // Without this line the tests after them would run with their short limit.
    OwnServer::setSetting(QStringLiteral("communication/timeout"), 20000);
    m_Server.reset(new COwnServer);
    QVERIFY(m_Server->start());
    // The last argument is the restore id. URLs of alpha therefore carry K1RID=7, while 0 stands
    // for none and leaves the URLs of beta without the item.
    m_Server->addSpace(QStringLiteral("alpha"), cPassword, 7);
    m_Server->addSpace(QStringLiteral("beta"), cPassword, 0);
    // 1000 bytes, so that the range 200 to 299 asked for in headerTable lies well inside the file.
    // The log stored next is the source of the move operations.
    QVERIFY(m_Server->putFile(QStringLiteral("alpha"), QStringLiteral("blob"), QByteArray(1000, 'b')));
    QVERIFY(m_Server->putFile(QStringLiteral("alpha"), QStringLiteral("protolog/last.log"), "entry"));
    // Taken before the test makes its client, so the comparison in cleanup() covers just what the
    // test itself added.
    m_LiveBefore = IGuardedEmit::liveObjects();
}

// The client and the recorder are locals of the test function and are already destroyed when this
// runs.
void tst_HttpRequests::cleanup()
{
    // The server goes before the count is compared. QTRY_COMPARE then keeps the event loop running
    // while it waits, so objects released by a deferred deletion still have time to disappear.
    m_Server.reset();
    // Every hold on request and reply data was released.
    QTRY_COMPARE(IGuardedEmit::liveObjects(), m_LiveBefore);
}

// ---- Headers ---------------------------------------------------------------------------

void tst_HttpRequests::headerTable_data()
{
    // A key for the if chain in headerTable(). A new row needs a branch there, otherwise the test
    // ends in "unknown operation".
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("present"); // "Name" or "Name=value"
    QTest::addColumn<QStringList>("absent");
    QTest::addColumn<QStringList>("query"); // "key" or "key=value"; "!key" must be absent

    const QStringList common {
        QStringLiteral("User-Agent=QuorvexTest/1"), QStringLiteral("Accept-Encoding=identity")};
    // For operations that take no write data: neither the session headers nor a standard
    // Authorization header may appear.
    const QStringList noSession {
        QStringLiteral("K1Session"), QStringLiteral("K1KeyCode"), QStringLiteral("Authorization")};
    const QString octet = QStringLiteral("Content-Type=application/octet-stream");
    // The values match the writeData("S1", "KC") that headerTable() passes to the operations
    // needing a session.
    const QStringList session {QStringLiteral("K1Session=S1"), QStringLiteral("K1KeyCode=KC")};

    // Every request with a body closes its connection; downloads keep theirs.
    const QString close = QStringLiteral("Connection=close");
    // The command is the body, not the path. For kv-id only the presence is checked, since its
    // value differs from request to request.
    QTest::newRow("login") << "login" << QByteArray("POST") << QByteArray("LOGIN")
                           << (common + QStringList {octet, close})
                           << (noSession + QStringList {QStringLiteral("Seek-Pos"), QStringLiteral("Range")})
                           << QStringList {QStringLiteral("K1RID=7"), QStringLiteral("kv-id")};
    // The own range form states start and length twice, as headers and as query items, and leaves
    // out the standard Range header.
    QTest::newRow("download")
        << "download" << QByteArray("GET") << QByteArray()
        << (common
               + QStringList {QStringLiteral("Seek-Pos=200"), QStringLiteral("Maximum-Length=100"),
                   QStringLiteral("Cache-Control=no-cache"), QStringLiteral("Pragma=no-cache"),
                   QStringLiteral("Redirect=T"), QStringLiteral("Connection=keep-alive")})
        << (noSession + QStringList {QStringLiteral("Range"), QStringLiteral("Content-Type")})
        << QStringList {
               QStringLiteral("SeekPos=200"), QStringLiteral("MaximumLength=100"), QStringLiteral("K1RID=7")};
    // The same call with the last argument true. Start 200 and length 100 become bytes=200-299,
    // because the end of an HTTP range is inclusive: 200 + 100 - 1. The restore id of the alpha
    // URL must be gone from the query.
    QTest::newRow("download, plain range")
        << "plain" << QByteArray("GET") << QByteArray()
        << (common
               + QStringList {QStringLiteral("Range=bytes=200-299"),
                   QStringLiteral("Cache-Control=no-cache")})
        << (noSession + QStringList {QStringLiteral("Seek-Pos"), QStringLiteral("Maximum-Length")})
        << QStringList {
               QStringLiteral("!SeekPos"), QStringLiteral("!MaximumLength"), QStringLiteral("!K1RID")};
    // The body decides the method: an empty one gives a GET without Content-Type, any other a
    // POST, as the next row shows.
    QTest::newRow("ping without body") << "ping" << QByteArray("GET") << QByteArray() << common
                                       << (noSession + QStringList {QStringLiteral("Content-Type")})
                                       << QStringList {QStringLiteral("kv-id")};
    QTest::newRow("ping with body") << "pingBody" << QByteArray("POST") << QByteArray("hello")
                                    << (common + QStringList {octet, close}) << noSession << QStringList();
    QTest::newRow("createSpace") << "createSpace" << QByteArray("POST") << QByteArray("request")
                                 << (common + QStringList {octet, close}) << noSession << QStringList();
    QTest::newRow("uploadPerPost") << "post" << QByteArray("POST") << QByteArray("question")
                                   << (common + QStringList {octet, close}) << noSession << QStringList();
    // Changes to existing files go out as POST with the command in the body: REMOVE here, DELETE
    // for a folder and RENAME for a move. The HTTP method alone does not tell them apart.
    QTest::newRow("del") << "del" << QByteArray("POST") << QByteArray("REMOVE")
                         << (common + session + QStringList {octet, close})
                         << QStringList {QStringLiteral("Seek-Pos")}
                         << QStringList {QStringLiteral("K1RID=7")};
    // Unlike del, this request must not carry the restore id.
    QTest::newRow("deleteDirectory") << "deleteDirectory" << QByteArray("POST") << QByteArray("DELETE")
                                     << (common + session + QStringList {octet, close}) << QStringList()
                                     << QStringList {QStringLiteral("!K1RID")};
    // After the command and a line break comes only the file name of the target: protolog/3.log is
    // sent as 3.log.
    QTest::newRow("move") << "move" << QByteArray("POST") << QByteArray("RENAME\r\n3.log")
                          << (common + session + QStringList {octet, close}) << QStringList()
                          << QStringList {QStringLiteral("K1RID=7")};
    // At position 0 with a length there is no Seek-Pos. The checksum is the MD5 of the five body
    // bytes, handed over as 16 raw bytes and expected in the header as 32 hex digits.
    QTest::newRow("upload, first block")
        << "upload0" << QByteArray("PUT") << QByteArray("12345")
        << (common + session
               + QStringList {octet, close, QStringLiteral("K1MD5Check=827ccb0eea8a706c4c34a16891f84e7b")})
        << QStringList {QStringLiteral("Seek-Pos")} << QStringList {QStringLiteral("K1RID=7")};
    // This row passes no checksum to writeData, so the header must be missing and not merely
    // empty.
    QTest::newRow("upload, later block") << "upload7" << QByteArray("PUT") << QByteArray("12345")
                                         << (common + session + QStringList {QStringLiteral("Seek-Pos=7")})
                                         << QStringList {QStringLiteral("K1MD5Check")} << QStringList();
    // Appending is asked for with position 0 and length 0 although there are bytes to send.
    // Position 0 alone means the first block, as in "upload0" with its length of 5.
    QTest::newRow("upload, append") << "uploadEOF" << QByteArray("PUT") << QByteArray("12345")
                                    << (common + session + QStringList {QStringLiteral("Seek-Pos=EOF")})
                                    << QStringList() << QStringList();
}

// Runs one operation, then compares the single request the server recorded with the row. The
// session values are made up, so the operation itself may well be refused; only what was sent
// matters here.
void tst_HttpRequests::headerTable()
{
    QFETCH(QString, operation);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    QFETCH(QStringList, query);

    auto http = OwnServer::makeHttp();
    QVERIFY(http);
    COutcomeRecorder recorder(http.get());
    // The URL carries K1RID=7, which lets the operations that insist on a restore id get as far as
    // sending.
    const CTransferUrl2 blob(
        m_Server->url(QStringLiteral("qv2"), QStringLiteral("alpha"), QStringLiteral("blob")));
    const CTransferUrl2 space(m_Server->url(QStringLiteral("qv2"), QStringLiteral("alpha")));
    QByteArray bytes = body;
    if (operation == QLatin1String("login"))
        http->login(blob);
    else if (operation == QLatin1String("download"))
        http->download(200, 100, blob, false);
    else if (operation == QLatin1String("plain"))
        http->download(200, 100, blob, true);
    else if (operation == QLatin1String("ping"))
        http->ping(CTransferUrl2(m_Server->baseUrl() + QStringLiteral("/ping")), QByteArray());
    else if (operation == QLatin1String("pingBody"))
        http->ping(CTransferUrl2(m_Server->baseUrl() + QStringLiteral("/ping")), body);
    else if (operation == QLatin1String("createSpace"))
        http->createSpace(
            CTransferUrl2(m_Server->baseUrl() + QStringLiteral("/create/gamma")), nullptr, body);
    else if (operation == QLatin1String("post"))
        http->uploadPerPost(CTransferUrl2(m_Server->baseUrl() + QStringLiteral("/post/x")), bytes);
    else if (operation == QLatin1String("del"))
        http->del(blob, OwnServer::writeData("S1", "KC"));
    else if (operation == QLatin1String("deleteDirectory"))
        http->deleteDirectory(space, OwnServer::writeData("S1", "KC"));
    else if (operation == QLatin1String("move"))
        http->move(CTransferUrl2(m_Server->url(
                       QStringLiteral("qv2"), QStringLiteral("alpha"), QStringLiteral("protolog/last.log"))),
            CTransferUrl2(m_Server->url(
                QStringLiteral("qv2"), QStringLiteral("alpha"), QStringLiteral("protolog/3.log"))),
            false, false, OwnServer::writeData("S1", "KC"));
    else if (operation == QLatin1String("upload0"))
        http->upload(0, 5, blob,
            OwnServer::writeData("S1", "KC", QCryptographicHash::hash("12345", QCryptographicHash::Md5)),
            bytes, true, false);
    else if (operation == QLatin1String("upload7"))
        http->upload(7, 5, blob, OwnServer::writeData("S1", "KC"), bytes, true, false);
    else if (operation == QLatin1String("uploadEOF"))
        http->upload(0, 0, blob, OwnServer::writeData("S1", "KC"), bytes, true, false);
    else
        QFAIL("unknown operation");

    // Any outcome will do, success or error. It only marks the point at which the request has been
    // dealt with.
    QVERIFY(recorder.waitFor(1));
    // A second request would mean that the client had repeated the operation on its own.
    QCOMPARE(m_Server->requestCount(), 1);
    const COwnServer::SRequest request = m_Server->requests().first();
    QCOMPARE(request.method, method);
    QCOMPARE(request.body, body);
    for (const QString &entry : present) {
        // The split is at the first equals sign only. "Range=bytes=200-299" gives the name Range
        // and the value bytes=200-299.
        const QByteArray name = entry.section(QLatin1Char('='), 0, 0).toLatin1();
        QVERIFY2(request.hasHeader(name), name.constData());
        if (entry.contains(QLatin1Char('='))) {
            const QByteArray value = entry.section(QLatin1Char('='), 1).toLatin1();
            // Both sides are lowered, so the case of hex digits or of words such as Close does not
            // matter.
            QCOMPARE(request.header(name).toLower(), value.toLower());
        }
    }
    for (const QString &name : absent)
        QVERIFY2(!request.hasHeader(name.toLatin1()), qPrintable(name));
    for (const QString &entry : query) {
        if (entry.startsWith(QLatin1Char('!'))) {
            // An item that is there but has no value passes as absent too, since only the text of
            // the value is looked at.
            QVERIFY2(request.queryItem(entry.mid(1)).isEmpty(), qPrintable(entry));
            continue;
        }
        const QString key = entry.section(QLatin1Char('='), 0, 0);
        QVERIFY2(!request.queryItem(key).isEmpty(), qPrintable(key));
        if (entry.contains(QLatin1Char('=')))
            QCOMPARE(request.queryItem(key), entry.section(QLatin1Char('='), 1));
    }
    // Exactly one outcome, whatever the server said.
    http->ping(CTransferUrl2(m_Server->baseUrl() + QStringLiteral("/ping")), QByteArray());
    // The ping serves as an end marker. A late second outcome of the tested operation would either
    // make the count 3 or take the place of the ping as the last one.
    QVERIFY(recorder.waitFor(2));
    QCOMPARE(recorder.count(), 2);
    QCOMPARE(recorder.last().name, QStringLiteral("doPingSuccessful"));
}

// Looks for the password in the three requests and in the log, after a login, a normal download
// and a download answered with 401.
void tst_HttpRequests::credentialsNeverInRequests()
{
    auto http = OwnServer::makeHttp();
    COutcomeRecorder recorder(http.get());
    TestSupport::LogCapture log;
    const QString url = m_Server->url(QStringLiteral("qv2"), QStringLiteral("alpha"), QStringLiteral("blob"));
    QByteArray session;
    QByteArray keyCode;
    QVERIFY(OwnServer::login(http.get(), recorder, url, cPassword, session, keyCode));
    http->download(0, 10, CTransferUrl2(url), false);
    QVERIFY(recorder.waitFor(2));
    // A challenge is not answered with the URL's credentials.
    m_Server->addScriptedReply(2,
        OwnServer::rawReply(
            401, {{"WWW-Authenticate", "Basic realm=\"depot\""}}, QByteArray("Unauthorized")));
    // Scripted replies are numbered from 0: the login was request 0 and the download before this
    // one request 1, so the 401 meets this download.
    http->download(0, 10, CTransferUrl2(url), false);
    QVERIFY(recorder.waitFor(3));
    QCOMPARE(recorder.last().name, QStringLiteral("doInternalError"));
    // The depot's refusal of the login, told as such.
    QCOMPARE(recorder.last().error, int(AProtocol::eAuthenticationFailed));
    // Login and two downloads. A fourth request would be the client trying again in answer to the
    // challenge.
    QCOMPARE(m_Server->requestCount(), 3);
    for (const COwnServer::SRequest &request : m_Server->requests()) {
        QVERIFY(!request.target.contains(cPassword));
        QVERIFY(!request.target.contains("user"));
        QVERIFY(!request.hasHeader("Authorization"));
    }
    QVERIFY(!log.text().contains(QString::fromLatin1(cPassword)));
    // Proves that the log did record the connection. With an empty log the check for the password
    // above would pass without saying anything.
    QVERIFY(log.contains(QStringLiteral("127.0.0.1")));
}

// Three downloads through the same client and from the same URL: the id has to change with the
// request, not just with the instance or the address.
void tst_HttpRequests::everyRequestHasItsOwnId()
{
    auto http = OwnServer::makeHttp();
    COutcomeRecorder recorder(http.get());
    const CTransferUrl2 url(
        m_Server->url(QStringLiteral("qv2"), QStringLiteral("alpha"), QStringLiteral("blob")));
    for (int i = 0; i < 3; ++i) {
        http->download(quint64(i), 1, url, false);
        QVERIFY(recorder.waitFor(i + 1));
    }
    QSet<QString> ids;
    for (const COwnServer::SRequest &request : m_Server->requests()) {
        const QString id = request.queryItem(QStringLiteral("kv-id"));
        QVERIFY(id.startsWith(QLatin1String("tt")));
        // At least one character has to follow the prefix, and the whole id may not exceed 32.
        QVERIFY(id.size() > 2 && id.size() <= 32);
        ids.insert(id);
    }
    // The set drops duplicates, so two equal ids would leave fewer than 3.
    QCOMPARE(ids.size(), 3);
}

// ---- Restore ids and refused preconditions ------------------------------------------------------

void tst_HttpRequests::restoreIdCheck_data()
{
    // Short form "scheme:space" with an optional "?query", which restoreIdCheck() turns into a
    // full URL of the running server.
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("restoreId"); // the item as sent, empty when none

    // The spaces' URLs: alpha carries "K1RID=7", beta none.
    QTest::newRow("qv2 login without restore id") << "qv2:beta"
                                                  << "login" << false << "";
    // A restore id of 0 counts as none, so the login is refused just as without the item.
    QTest::newRow("qv2 login with restore id 0") << "qv2:beta?K1RID=0"
                                                 << "login" << false << "";
    QTest::newRow("qv2 login with restore id") << "qv2:alpha"
                                               << "login" << true << "7";
    QTest::newRow("qvp login without restore id") << "qvp:beta"
                                                  << "login" << false << "";
    QTest::newRow("qv1 login") << "http:beta"
                               << "login" << true << "";
    // With this scheme the id is neither needed nor passed on: the request goes out, but without
    // K1RID.
    QTest::newRow("qv1 login drops a restore id") << "http:beta?K1RID=9"
                                                  << "login" << true << "";
    QTest::newRow("qv2 plain download needs none") << "qv2:beta"
                                                   << "plain" << true << "";
    QTest::newRow("qv2 plain download drops it") << "qv2:alpha"
                                                 << "plain" << true << "";
    // Counterpart of the plain download above: the same space and file, but the own range form
    // needs the restore id and is refused without it.
    QTest::newRow("qv2 own-range download needs one") << "qv2:beta"
                                                      << "download" << false << "";
}

// A refused operation must still report an outcome, and must do so without the server seeing a
// request.
void tst_HttpRequests::restoreIdCheck()
{
    QFETCH(QString, url);
    QFETCH(QString, operation);
    QFETCH(bool, sent);
    QFETCH(QString, restoreId);

    // "http:beta?K1RID=9" gives the scheme http, the space beta and the query K1RID=9. Rows with a
    // query name beta because its URL has none yet; on alpha a second question mark would be
    // added.
    const QString scheme = url.section(QLatin1Char(':'), 0, 0);
    const QString rest = url.section(QLatin1Char(':'), 1);
    const QString spaceName = rest.section(QLatin1Char('?'), 0, 0);
    QString text = m_Server->url(scheme, spaceName, QStringLiteral("blob"));
    if (rest.contains(QLatin1Char('?')))
        text += QLatin1Char('?') + rest.section(QLatin1Char('?'), 1);
    // init() stores a blob only in alpha. The downloads from beta need one as well to find
    // something.
    m_Server->putFile(QStringLiteral("beta"), QStringLiteral("blob"), "b");

    auto http = OwnServer::makeHttp();
    COutcomeRecorder recorder(http.get());
    if (operation == QLatin1String("login"))
        http->login(CTransferUrl2(text));
    else
        http->download(0, 1, CTransferUrl2(text), operation == QLatin1String("plain"));
    QVERIFY(recorder.waitFor(1));
    // This is what tells a refusal by the client from one by the server: refused rows leave the
    // count at 0.
    QCOMPARE(m_Server->requestCount(), sent ? 1 : 0);
    if (!sent) {
        QCOMPARE(recorder.last().name, QStringLiteral("doInternalError"));
        QCOMPARE(recorder.last().error, int(AProtocol::eBadRequest));
        return;
    }
    // For rows with an empty restoreId this checks that nothing was sent for the item.
    QCOMPARE(m_Server->requests().first().queryItem(QStringLiteral("K1RID")), restoreId);
}

void tst_HttpRequests::refusedPreconditions_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("move to a name without .log") << "moveName";
    QTest::newRow("move to a folder") << "moveFolder";
    QTest::newRow("move to an invalid target") << "moveInvalid";
    QTest::newRow("del without data") << "delNull";
    QTest::newRow("upload without data") << "uploadNull";
    QTest::newRow("deleteDirectory without data") << "removeNull";
    QTest::newRow("upload on a qv2 URL without restore id") << "uploadNoRestoreId";
    QTest::newRow("device upload past the source's end") << "deviceTooShort";
}

// Each branch breaks one precondition. The error has to come through the recorder as a single
// outcome, and nothing may reach the server.
void tst_HttpRequests::refusedPreconditions()
{
    QFETCH(QString, operation);
    auto http = OwnServer::makeHttp();
    COutcomeRecorder recorder(http.get());
    const CTransferUrl2 source(
        m_Server->url(QStringLiteral("qv2"), QStringLiteral("alpha"), QStringLiteral("protolog/last.log")));
    QByteArray bytes("x");
    // The kind of error for all branches but the device one, which overwrites it below.
    AProtocol::TInternalErrorType expected = AProtocol::eBadRequest;
    if (operation == QLatin1String("moveName"))
        http->move(source,
            CTransferUrl2(m_Server->url(
                QStringLiteral("qv2"), QStringLiteral("alpha"), QStringLiteral("protolog/3.txt"))),
            false, false, OwnServer::writeData("S", "K"));
    else if (operation == QLatin1String("moveFolder"))
        http->move(source,
            CTransferUrl2(
                m_Server->url(QStringLiteral("qv2"), QStringLiteral("alpha"), QStringLiteral("protolog/"))),
            false, false, OwnServer::writeData("S", "K"));
    else if (operation == QLatin1String("moveInvalid"))
        http->move(source, CTransferUrl2(), false, false, OwnServer::writeData("S", "K"));
    else if (operation == QLatin1String("delNull"))
        http->del(source, nullptr);
    else if (operation == QLatin1String("uploadNull"))
        http->upload(0, 1, source, nullptr, bytes, true, false);
    else if (operation == QLatin1String("removeNull"))
        http->deleteDirectory(source, nullptr);
    else if (operation == QLatin1String("uploadNoRestoreId"))
        http->upload(0, 1,
            CTransferUrl2(m_Server->url(QStringLiteral("qv2"), QStringLiteral("beta"), QStringLiteral("b"))),
            OwnServer::writeData("S", "K"), bytes, true, false);
    else if (operation == QLatin1String("deviceTooShort")) {
        // Four bytes, of which the upload wants five from position 2: 2 + 5 = 7 is past the end.
        // The data is set before the device is opened, because QBuffer ignores setData() on an
        // open buffer.
        auto device = QSharedPointer<QIODevice>(new QBuffer);
        static_cast<QBuffer *>(device.data())->setData("0123");
        device->open(QIODevice::ReadOnly);
        http->upload(2, 5, source, OwnServer::writeData("S", "K"), device, true, false);
        // Here the request is well formed but its source cannot supply the bytes, hence a
        // different error from that of the other branches.
        expected = AProtocol::eReadingSource;
    }
    // From the event loop, not inside the call.
    QCOMPARE(recorder.count(), 0);
    // Only now does the event loop run and deliver the error. A caller can therefore finish its
    // own bookkeeping after the call before it hears of the failure.
    QVERIFY(recorder.waitFor(1));
    QCOMPARE(recorder.names(), QStringList {QStringLiteral("doInternalError")});
    QCOMPARE(recorder.last().error, int(expected));
    QCOMPARE(m_Server->requestCount(), 0);
}

// The client offers to follow redirects with the header Redirect: T, drops the offer after three
// redirected requests have failed and makes it again after resetRedirect(). All steps use one
// client, since the failures have to add up.
void tst_HttpRequests::redirectHeaderAfterFailedRedirects()
{
    auto http = OwnServer::makeHttp();
    COutcomeRecorder recorder(http.get());
    const CTransferUrl2 url(
        m_Server->url(QStringLiteral("qv2"), QStringLiteral("alpha"), QStringLiteral("blob")));
    // Three redirected requests that fail: each a redirect, then a 404 for its repetition.
    for (int i = 0; i < 3; ++i) {
        // Each round takes two request numbers: 0 and 1, then 2 and 3, then 4 and 5. The even one
        // is redirected, and its repetition gets the 404.
        m_Server->addRedirect(2 * i, COwnServer::eAbsolute);
        m_Server->addScriptedReply(2 * i + 1, OwnServer::rawReply(404, {}, QByteArray()));
        http->download(0, 10, url, false);
        QVERIFY(recorder.waitFor(i + 1));
        QCOMPARE(recorder.last().error, int(AProtocol::eNotFound));
    }
    const QList<COwnServer::SRequest> sent = m_Server->requests();
    // Three rounds of two requests. The last round still carries the header, which shows that two
    // failures are not yet enough to drop it.
    QCOMPARE(sent.size(), 6);
    for (const COwnServer::SRequest &request : sent)
        QCOMPARE(request.header("Redirect"), QByteArray("T"));
    // Request 6 has no scripted reply. It is the first one after the third failure and the first
    // without the header.
    http->download(0, 10, url, false);
    QVERIFY(recorder.waitFor(4));
    QVERIFY(!m_Server->requests().last().hasHeader("Redirect"));
    http->resetRedirect();
    http->download(0, 10, url, false);
    QVERIFY(recorder.waitFor(5));
    QCOMPARE(m_Server->requests().last().header("Redirect"), QByteArray("T"));
}

void tst_HttpRequests::operationsWithoutRequest()
{
    // The own protocol has no folders and no existence query: nothing is sent, and the
    // caller still hears a (negative) answer instead of waiting for one.
    auto http = OwnServer::makeHttp();
    COutcomeRecorder recorder(http.get());
    const CTransferUrl2 url(
        m_Server->url(QStringLiteral("qv2"), QStringLiteral("alpha"), QStringLiteral("blob")));
    QVERIFY(!http->isDAV());
    QVERIFY(!http->hostDontSupportRangeRequest(QStringLiteral("127.0.0.1"), QStringLiteral("/alpha")));
    http->createDirectory(url);
    http->directoryExists(url);
    http->fileExists(url);
    // The answers may not arrive inside the calls, although no network is involved.
    QCOMPARE(recorder.count(), 0);
    QVERIFY(recorder.waitFor(3));
    // Three calls made without waiting in between are answered in the order in which they were
    // made.
    QCOMPARE(recorder.names(),
        (QStringList {QStringLiteral("doDirectoryCreated"), QStringLiteral("doDirectoryExists"),
            QStringLiteral("doFileExists")}));
    // The negative answer is not reported as an error: the error value stays 0.
    for (const COutcomeRecorder::SOutcome &outcome : recorder.outcomes())
        QCOMPARE(outcome.error, 0);
    QCOMPARE(m_Server->requestCount(), 0);
}

// ---- Key codes ------------------------------------------------------------------------------

void tst_HttpRequests::keyCode_data()
{
    // Written as hex for the table only. The test converts it to raw bytes, while the password is
    // handed over as the hex text it is.
    QTest::addColumn<QByteArray>("nextCode"); // hex
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("keyCode");

    // Equal bytes give 0x01, not 0x00: MD5 of 01 01.
    QTest::newRow("equal bytes") << QByteArray("0101") << "0101" << true
                                 << QByteArray("249BA6277758050695E8F5909BACD6D3");
    // 01^01, 02^03, A0^A0, FF^0F = 01 01 01 F0.
    QTest::newRow("mixed") << QByteArray("0102A0FF") << "0103A00F" << true
                           << QByteArray("EB291D2AAA9D904573F492ED5E0C2A87");
    // Only as many bytes as the password has are used: the fifth, 77, changes nothing, and the
    // result equals that of the row before. The password's hex digits may be lower case.
    QTest::newRow("longer next code")
        << QByteArray("0102A0FF77") << "0103a00f" << true << QByteArray("EB291D2AAA9D904573F492ED5E0C2A87");
    // Two bytes of next code against four of password: there is nothing to pair the rest with, so
    // the computation fails.
    QTest::newRow("shorter next code") << QByteArray("0102") << "0103A00F" << false << QByteArray();
    QTest::newRow("no password") << QByteArray("0102") << "" << false << QByteArray();
}

void tst_HttpRequests::keyCode()
{
    QFETCH(QByteArray, nextCode);
    QFETCH(QString, password);
    QFETCH(bool, ok);
    QFETCH(QByteArray, keyCode);
    // A recognisable start value: on failure compute() has to return false and leave the output as
    // it was.
    QByteArray result("unchanged");
    QCOMPARE(CKeyCode::compute(QByteArray::fromHex(nextCode), password, result), ok);
    QCOMPARE(result, ok ? keyCode : QByteArray("unchanged"));
}

// Login yields the first key code and every upload uses one up. The reply brings the next code,
// which together with the password gives the key code for the following block, so the blocks must
// go one after the other.
void tst_HttpRequests::keyCodeChain()
{
    auto http = OwnServer::makeHttp();
    COutcomeRecorder recorder(http.get());
    const QString url
        = m_Server->url(QStringLiteral("qv2"), QStringLiteral("alpha"), QStringLiteral("chain"));
    QByteArray session;
    QByteArray keyCode;
    QVERIFY(OwnServer::login(http.get(), recorder, url, cPassword, session, keyCode));
    const QByteArray content = "first block|second block|third";
    // The checksum of the whole file, sent with the last block only, not one per block.
    const QByteArray md5 = QCryptographicHash::hash(content, QCryptographicHash::Md5);
    // The cuts fall after the separators: 12, 13 and 5 bytes, starting at 0, 12 and 25. Together
    // they make up the 30 bytes of the content.
    const QList<QByteArray> blocks = {content.left(12), content.mid(12, 13), content.mid(25)};
    quint64 position = 0;
    for (int i = 0; i < blocks.size(); ++i) {
        QByteArray block = blocks.at(i);
        const bool last = i == blocks.size() - 1;
        http->upload(position, quint64(block.size()), CTransferUrl2(url),
            OwnServer::writeData(session, keyCode, last ? md5 : QByteArray()), block, true, false);
        // The login was outcome 1, so block 0 is outcome 2.
        QVERIFY(recorder.waitFor(2 + i));
        QCOMPARE(recorder.last().name, QStringLiteral("doUploadComplete"));
        // Each reply hands out the next code the following key code is made of.
        QVERIFY(CKeyCode::compute(recorder.last().keyCode, QString::fromLatin1(cPassword), keyCode));
        position += quint64(block.size());
    }
    QCOMPARE(m_Server->fileContent(QStringLiteral("alpha"), QStringLiteral("chain")), content);

    // A key code used twice is refused: every next code counts once.
    QByteArray again("x");
    // The key code of the last block, which the server has already accepted once.
    const QByteArray stale = m_Server->requests().last().header("K1KeyCode");
    // An append of one byte: were it accepted, the content would end in an extra x, which the last
    // comparison would show.
    http->upload(0, 0, CTransferUrl2(url), OwnServer::writeData(session, stale), again, true, false);
    // One login, three blocks and this attempt make five.
    QVERIFY(recorder.waitFor(5));
    QCOMPARE(recorder.last().name, QStringLiteral("doInternalError"));
    QCOMPARE(recorder.last().error, int(AProtocol::eForbidden));
    QCOMPARE(m_Server->fileContent(QStringLiteral("alpha"), QStringLiteral("chain")), content);
}

// A client that sends each block on a connection of its own is held as one on a single
// connection: the hold counts what all connections sent since it began.
void tst_HttpRequests::holdCountsEveryConnection()
{
    // Writes the request by hand, so the test controls the exact number of bytes on each
    // connection and no client is involved.
    const auto request = [](int bodyBytes) {
        return QByteArray("PUT /alpha/held HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: ")
            + QByteArray::number(bodyBytes) + "\r\n\r\n" + QByteArray(bodyBytes, 'h');
    };
    const QByteArray first = request(300);
    const QByteArray second = request(300);
    // With 66 bytes of header a request is 366 bytes long and the limit 466. The first passes
    // whole; of the second, 100 bytes are taken: its header and 34 of its 300 body bytes.
    m_Server->holdAfter(first.size() + 100);
    QTcpSocket one;
    one.connectToHost(QHostAddress::LocalHost, m_Server->port());
    QVERIFY(one.waitForConnected(10000));
    one.write(first);
    // The first request has to be in before the second connection opens, otherwise the bytes of
    // both could share the limit in any proportion.
    QTRY_COMPARE(m_Server->requests().size(), 1);

    QTcpSocket two;
    two.connectToHost(QHostAddress::LocalHost, m_Server->port());
    QVERIFY(two.waitForConnected(10000));
    two.write(second);
    // A count kept per connection would never arrive at this sum, as neither socket sends that
    // much.
    QTRY_COMPARE(m_Server->takenSinceHold(), qint64(first.size() + 100));
    // Only part of the second request was taken: it cannot have been read as a request.
    QCOMPARE(m_Server->requests().size(), 1);

    // Zero lifts the hold. The remaining 266 bytes are then read and complete the second request.
    m_Server->holdAfter(0);
    QTRY_COMPARE(m_Server->requests().size(), 2);
    QCOMPARE(m_Server->requests().at(1).bodyLength, 300);
}

// The same chain of key codes as in keyCodeChain(), but the bytes come from one open device shared
// by all uploads. Each must send exactly its own part and not the device up to its end.
void tst_HttpRequests::deviceUploadSendsItsBlock()
{
    auto http = OwnServer::makeHttp();
    COutcomeRecorder recorder(http.get());
    const QString url
        = m_Server->url(QStringLiteral("qv2"), QStringLiteral("alpha"), QStringLiteral("device"));
    QByteArray session;
    QByteArray keyCode;
    QVERIFY(OwnServer::login(http.get(), recorder, url, cPassword, session, keyCode));
    const QByteArray content = "0123456789ABCD";
    auto device = QSharedPointer<QIODevice>(new QBuffer);
    // Filled before it is opened, as QBuffer does not accept new data while open.
    static_cast<QBuffer *>(device.data())->setData(content);
    QVERIFY(device->open(QIODevice::ReadOnly));
    // Position and length of each block: bytes 0 to 4, 5 to 9 and 10 to 13. The last is shorter,
    // since the content has 14 bytes.
    const QList<QPair<quint64, quint64>> blocks = {{0, 5}, {5, 5}, {10, 4}};
    for (int i = 0; i < blocks.size(); ++i) {
        const bool last = i == blocks.size() - 1;
        http->upload(blocks.at(i).first, blocks.at(i).second, CTransferUrl2(url),
            OwnServer::writeData(session, keyCode,
                last ? QCryptographicHash::hash(content, QCryptographicHash::Md5) : QByteArray()),
            device, true, false);
        QVERIFY(recorder.waitFor(2 + i));
        QCOMPARE(recorder.last().name, QStringLiteral("doUploadComplete"));
        QVERIFY(CKeyCode::compute(recorder.last().keyCode, QString::fromLatin1(cPassword), keyCode));
        QCOMPARE(
            m_Server->requests().last().body, content.mid(int(blocks.at(i).first), int(blocks.at(i).second)));
    }
    QCOMPARE(m_Server->fileContent(QStringLiteral("alpha"), QStringLiteral("device")), content);
}

// ---- Time-out and abort ------------------------------------------------------------------

void tst_HttpRequests::timeOutEndsTheRequest()
{
    // Written before the client is made. init() sets the long limit again for the next test.
    OwnServer::setSetting(QStringLiteral("communication/timeout"), 300);
    auto http = OwnServer::makeHttp();
    COutcomeRecorder recorder(http.get());
    // Holds back the reply to request 0 only, so the ping further down, request 1, is answered
    // normally.
    m_Server->addFault(0, COwnServer::eStall);
    http->download(0, 10,
        CTransferUrl2(m_Server->url(QStringLiteral("qv2"), QStringLiteral("alpha"), QStringLiteral("blob"))),
        false);
    QVERIFY(recorder.waitFor(1));
    // The complete list is compared: a time-out may not be accompanied by a second outcome such as
    // an error.
    QCOMPARE(recorder.names(), QStringList {QStringLiteral("doTimeOut")});
    // The timed-out request is over: the next one is answered alone.
    http->ping(CTransferUrl2(m_Server->baseUrl() + QStringLiteral("/ping")), QByteArray());
    QVERIFY(recorder.waitFor(2));
    QCOMPARE(
        recorder.names(), (QStringList {QStringLiteral("doTimeOut"), QStringLiteral("doPingSuccessful")}));
}

// The time-out measures silence, not the duration of the whole request. A small server written
// here sends the reply byte by byte, and the download has to finish.
void tst_HttpRequests::timeOutRestartsOnProgress()
{
    // A reply that trickles in for longer than the time-out, never pausing that long.
    OwnServer::setSetting(QStringLiteral("communication/timeout"), 800);
    QTcpServer trickle;
    QVERIFY(trickle.listen(QHostAddress::LocalHost, 0));
    // 24 bytes at 80 ms each take about 1920 ms, more than twice the limit of 800, while each
    // pause is a tenth of it. Changes to these numbers must keep the total above the limit and the
    // pause clearly below it.
    const int chunks = 24;
    connect(&trickle, &QTcpServer::newConnection, this, [&trickle]() {
        QTcpSocket *socket = trickle.nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, socket, [socket]() {
            if (!socket->readAll().contains("\r\n\r\n"))
                return;
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(chunks) + "\r\n\r\n");
            // The socket is the parent of the timer, so the timer ends with the connection at the
            // latest.
            auto *timer = new QTimer(socket);
            auto *sent = new int(0);
            connect(timer, &QTimer::timeout, socket, [socket, timer, sent]() {
                socket->write("x");
                if (++*sent == chunks) {
                    timer->stop();
                    delete sent;
                }
            });
            timer->start(80);
        });
    });
    auto http = OwnServer::makeHttp();
    COutcomeRecorder recorder(http.get());
    http->download(
        0, 1000, CTransferUrl2(QStringLiteral("http://127.0.0.1:%1/slow").arg(trickle.serverPort())), true);
    QVERIFY(recorder.waitFor(1));
    QCOMPARE(recorder.names(), QStringList {QStringLiteral("doDownloadComplete")});
    // 1000 bytes were asked for and the reply has 24 by its Content-Length. The shorter reply
    // counts as complete.
    QCOMPARE(recorder.last().data, QByteArray(chunks, 'x'));
}

// After an abort the client must keep silent about the aborted request and still be usable for the
// next one.
void tst_HttpRequests::abortSilencesTheRequest()
{
    auto http = OwnServer::makeHttp();
    COutcomeRecorder recorder(http.get());
    TestSupport::LogCapture log;
    m_Server->addFault(0, COwnServer::eStall);
    http->download(0, 10,
        CTransferUrl2(m_Server->url(QStringLiteral("qv2"), QStringLiteral("alpha"), QStringLiteral("blob"))),
        false);
    // Waits until the server has the request, so the abort meets one that is really under way. The
    // stalled reply keeps it from finishing first.
    QTRY_COMPARE(m_Server->requestCount(), 1);
    http->abort();
    QVERIFY(log.contains(QStringLiteral("Aborting ...")));
    http->ping(CTransferUrl2(m_Server->baseUrl() + QStringLiteral("/ping")), QByteArray());
    QVERIFY(recorder.waitFor(1));
    // The ping is the only outcome. Anything reported for the aborted download would stand in this
    // list as well.
    QCOMPARE(recorder.names(), QStringList {QStringLiteral("doPingSuccessful")});

    // Without a running request abort only marks the instance; the next request clears it.
    http->abort();
    http->ping(CTransferUrl2(m_Server->baseUrl() + QStringLiteral("/ping")), QByteArray());
    QVERIFY(recorder.waitFor(2));
    // The mark left by an abort without a request must not swallow the ping: it is reported, and
    // exactly once.
    QCOMPARE(recorder.count(), 2);
}

// Once a request has ended in an error there is nothing left to abort. The call is only logged,
// and the next request reports its outcome as usual.
void tst_HttpRequests::abortAfterErrorCannotAbort()
{
    auto http = OwnServer::makeHttp();
    COutcomeRecorder recorder(http.get());
    TestSupport::LogCapture log;
    // No file of this name was stored in alpha, so the server answers with not found and the
    // request is over before the abort.
    http->download(0, 10,
        CTransferUrl2(
            m_Server->url(QStringLiteral("qv2"), QStringLiteral("alpha"), QStringLiteral("missing"))),
        false);
    QVERIFY(recorder.waitFor(1));
    QCOMPARE(recorder.last().error, int(AProtocol::eNotFound));
    http->abort();
    QVERIFY(log.contains(QStringLiteral("cannot abort.")));
    http->ping(CTransferUrl2(m_Server->baseUrl() + QStringLiteral("/ping")), QByteArray());
    QVERIFY(recorder.waitFor(2));
    QCOMPARE(recorder.last().name, QStringLiteral("doPingSuccessful"));
}

// Runs the tests with a QCoreApplication: the sockets and timers need an event loop, but no
// display.
QTEST_GUILESS_MAIN(tst_HttpRequests)
#include "tst_httprequests.moc"
