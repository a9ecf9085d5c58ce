// The replies of the own hosting protocol against the test server: error
// documents and HTTP statuses, transport failures, redirects of every kind,
// login and download replies, reply limits, the replacement of the network
// manager, verified https, and block transfers with a fault on request N.
#include "OwnServerSupport.h"
#include "OwnTlsSupport.h"
#include "ReaderWriter/HostServerCom/CDepotFailure.h"
#include "ReaderWriter/HostServerCom/CKeyCode.h"

#include "IniFile/CIniFileSettings.h"
#include "ReaderWriter/HostServerCom/CHostServerTransferData.h"
#include "ReaderWriter/HostServerCom/CHttp.h"
#include "TestSupport.h"
#include "UserHome.h"
#include "misc/CPrototypeFactory.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPointer>
#include <QSettings>
#include <QSslConfiguration>
#include <QtTest>

#include <memory>

namespace {

// init() registers the space with it and the write tests log in with it. redirects() also checks
// that it stands in no target of a repeated request.
const QByteArray cPassword = "0102A00F0102A00F";

// Gives the same bytes for the same size, so a test can build the expected content again instead
// of keeping it. Byte 13 is 'a' + (91 + 1) % 26, which is 'a' + 14 or 'o'. The i / 13 part
// stretches the repetition from 26 to 169 bytes, so blocks of 300 or 1000 bytes taken from
// different positions differ, and a block that lands in the wrong place fails the comparison.
QByteArray pattern(int size)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char('a' + (i * 7 + i / 13) % 26);
    return data;
}

} // namespace

// Qt Test calls init() before and cleanup() after every data row, so each row meets a fresh server
// whose requests are numbered from 0. A slot ending in _data fills the table that its namesake
// fetches row by row. The tests prepare a fault or a reply for a request number, send the request,
// wait for its outcome and then look at both the recorder and the server.
class tst_HttpReplies : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void errorDocuments_data();
    void errorDocuments();
    void statusTable_data();
    void statusTable();
    void transportFailures_data();
    void transportFailures();
    void pingFailures_data();
    void pingFailures();
    void redirects_data();
    void redirects();
    void loginReplies_data();
    void loginReplies();
    void downloadLength_data();
    void downloadLength();
    void pageInPlaceOfTheAnswer_data();
    void pageInPlaceOfTheAnswer();
    void refusalsAskToWait_data();
    void refusalsAskToWait();
    void replyLimits();
    void errorBodyLoggedTruncatedAndEscaped();
    void managerReplacedEveryThirdError();
    void httpsIsVerified();
    void uploadWithFaultOnRequestN_data();
    void uploadWithFaultOnRequestN();
    void downloadWithFaultOnRequestN_data();
    void downloadWithFaultOnRequestN();

private:
    // Asks the server of the moment for the URL. init() replaces that server, so a URL has to be
    // built after it and not be kept from one round to the next.
    QString blobUrl(const QString &name = QStringLiteral("blob")) const
    {
        return m_Server->url(QStringLiteral("qv2"), QStringLiteral("alpha"), name);
    }

    // Lives as long as the test object, since the home stays redirected into it for all tests.
    std::unique_ptr<TestSupport::TempDir> m_Dir;
    std::unique_ptr<COwnServer> m_Server;
    // The number of live guarded objects at the end of init(), which cleanup() expects to find
    // again.
    int m_LiveBefore = 0;
};

void tst_HttpReplies::initTestCase()
{
    // The directory has to exist before the home is pointed at it, and the home is redirected
    // before the first setting is written.
    m_Dir.reset(new TestSupport::TempDir);
    TestSupport::redirectHome(*m_Dir);
    OwnServer::setSetting(QStringLiteral("communication/timeout"), 20000);
}

void tst_HttpReplies::init()
{
    // Written again for each row, so that a test which changes the time limit would not pass its
    // value on to the next.
    OwnServer::setSetting(QStringLiteral("communication/timeout"), 20000);
    m_Server.reset(new COwnServer);
    QVERIFY(m_Server->start());
    m_Server->addSpace(QStringLiteral("alpha"), cPassword, 7);
    QVERIFY(m_Server->putFile(QStringLiteral("alpha"), QStringLiteral("blob"), pattern(1000)));
    // Counted after the server has started and its content is in place, so that only what the test
    // itself makes can raise the number.
    m_LiveBefore = IGuardedEmit::liveObjects();
}

void tst_HttpReplies::cleanup()
{
    // The server goes first, then QTRY_COMPARE keeps the event loop running while it waits for the
    // count to fall back. Objects that are deleted through the loop therefore get their chance,
    // and one that stays alive fails the row.
    m_Server.reset();
    QTRY_COMPARE(IGuardedEmit::liveObjects(), m_LiveBefore);
}

// ---- Error documents and statuses ---------------------------------------------------------

void tst_HttpReplies::errorDocuments_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("outcome");
    // The internal error that comes with the outcome, or -1 for an outcome that carries none, such
    // as "doCorrectRestoreID".
    QTest::addColumn<int>("error");

    // The rows with a status bit leave the error code at 0, and the rows for an error code leave
    // the status at 0, so each shows one of the two deciding alone.
    const auto doc = [](uint status, int code) { return OwnServer::errorDocument(status, code); };
    const QString internal = QStringLiteral("doInternalError");
    QTest::newRow("status 1") << doc(1, 0) << internal << int(AProtocol::eDisabledForMaintenance);
    // 3 is 1 + 2, the bits of maintenance and of the owner's lock together. The expected error is
    // that of status 1.
    QTest::newRow("status 3: the lowest bit decides")
        << doc(3, 0) << internal << int(AProtocol::eDisabledForMaintenance);
    QTest::newRow("status 2") << doc(2, 0) << internal << int(AProtocol::eDisabledByOwner);
    QTest::newRow("status 4") << doc(4, 0) << internal << int(AProtocol::eSpaceDeleted);
    QTest::newRow("status 8") << doc(8, 0) << internal << int(AProtocol::ePhysicalDiskLimitReached);
    QTest::newRow("status 16") << doc(16, 0) << internal << int(AProtocol::eRepositoryDiskLimitReached);
    QTest::newRow("status 32") << doc(32, 0) << internal << int(AProtocol::eRepositoryTrafficLimitReached);
    QTest::newRow("status 64") << doc(64, 0) << internal << int(AProtocol::eGeneralDisableFlag);
    QTest::newRow("status 128") << doc(128, 0) << internal << int(AProtocol::eSpaceReadOnly);
    QTest::newRow("status 256") << doc(256, 0) << internal << int(AProtocol::eDisabledByProvider);
    QTest::newRow("status 1024") << doc(1024, 0) << internal << int(AProtocol::eSpaceHasNoMoreHost);
    // 2048 is a bit that no other row uses. The answer is an unknown error, although the document
    // itself can be read.
    QTest::newRow("status without a known bit") << doc(2048, 0) << internal << int(AProtocol::eUnknownError);
    // A status that cannot be read does not spoil the document: the error code -4 still decides,
    // with the same result as in the row where the status is 0.
    QTest::newRow("status not a number")
        << QByteArray("<?xml version=\"1.0\"?><korvalintepa><status>x</status>"
                      "<errorcode>-4</errorcode></korvalintepa>")
        << internal << int(AProtocol::eS3AccessFailed);
    QTest::newRow("error code -5") << doc(0, -5) << internal << int(AProtocol::eServerPanic);
    QTest::newRow("error code -4") << doc(0, -4) << internal << int(AProtocol::eS3AccessFailed);
    QTest::newRow("error code -3") << doc(0, -3) << internal << int(AProtocol::eExpectationFailed);
    QTest::newRow("error code -2") << doc(0, -2) << internal << int(AProtocol::eExpectationFailed);
    QTest::newRow("error code -1") << doc(0, -1) << internal << int(AProtocol::eUnknownError);
    QTest::newRow("error code 7") << doc(0, 7) << internal << int(AProtocol::eUnknownError);
    // The last tag opens the root element again instead of closing it. The result must still be
    // that of error code -5 and not that of the HTTP status.
    QTest::newRow("broken tail repaired") << QByteArray(
        "<?xml version=\"1.0\"?><korvalintepa><status>0</status><errorcode>-5</errorcode><korvalintepa>")
                                          << internal << int(AProtocol::eServerPanic);
    // XML names are case-sensitive, yet this text has to pass as an error document: status 2 gives
    // the owner's lock, where the HTTP status alone would give eExpectationFailed.
    QTest::newRow("upper-case declaration")
        << QByteArray("<?XML version=\"1.0\"?><korvalintepa><status>2</status>"
                      "<errorcode>0</errorcode></korvalintepa>")
        << internal << int(AProtocol::eDisabledByOwner);
    // Not a document: the HTTP status (409) decides.
    QTest::newRow("white space before the declaration")
        << QByteArray(" ") + doc(2, 0) << internal << int(AProtocol::eExpectationFailed);
    // Status 512 asks for a restore. The three numbers 42, 3 and 17 come back in this order as the
    // numbers of the outcome, which errorDocuments() compares one by one.
    QTest::newRow("restore with an id")
        << OwnServer::errorDocument(512, 0, 42, 3, 17) << QStringLiteral("doCorrectRestoreID") << -1;
    // An id of 0 counts as no id, so the restore turns into an internal error and no
    // "doCorrectRestoreID" is sent.
    QTest::newRow("restore without an id")
        << OwnServer::errorDocument(512, 0, 0, 3, 17) << internal << int(AProtocol::eDisabledToRestore);
    // The id is 2^64 - 1, while the largest number of 63 bits is 2^63 - 1. It fits into a quint64
    // but is refused, and no restore is announced with it.
    QTest::newRow("restore id beyond 63 bits") << OwnServer::errorDocument(512, 0, 18446744073709551615ULL, 3,
        17) << internal << int(AProtocol::eUnknownError);
}

void tst_HttpReplies::errorDocuments()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, outcome);
    QFETCH(int, error);
    auto http = OwnServer::makeHttp();
    COutcomeRecorder recorder(http.get());
    // Every row is sent with the same HTTP status 409. That status alone gives eExpectationFailed,
    // as statusTable() shows, so an expected error of another kind can only come from the document
    // in the body.
    m_Server->addScriptedReply(0, OwnServer::rawReply(409, {{"Content-Type", "text/xml"}}, body));
    http->download(0, 10, CTransferUrl2(blobUrl()), false);
    QVERIFY(recorder.waitFor(1));
    // The whole list is compared, so a second outcome recorded beside the right one fails the row
    // as well.
    QCOMPARE(recorder.names(), QStringList {outcome});
    QCOMPARE(recorder.last().error, error);
    if (outcome == QLatin1String("doCorrectRestoreID")) {
        QCOMPARE(recorder.last().numbers[0], quint64(42));
        QCOMPARE(recorder.last().numbers[1], quint64(3));
        QCOMPARE(recorder.last().numbers[2], quint64(17));
    }
}

void tst_HttpReplies::statusTable_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("error");

    // The bodies in this table are no error documents, so the status decides, except for the one
    // word looked for in the body of a 502.
    const QString internal = QStringLiteral("doInternalError");
    QTest::newRow("400") << 400 << QByteArray("bad") << internal << int(AProtocol::eExpectationFailed);
    QTest::newRow("401") << 401 << QByteArray("who") << internal << int(AProtocol::eAuthenticationFailed);
    QTest::newRow("403") << 403 << QByteArray("no") << internal << int(AProtocol::eForbidden);
    QTest::newRow("404") << 404 << QByteArray("gone") << internal << int(AProtocol::eNotFound);
    QTest::newRow("405") << 405 << QByteArray("no") << internal << int(AProtocol::eForbidden);
    // A proxy that wants a login has an outcome of its own without an internal error, hence the
    // -1.
    QTest::newRow("407") << 407 << QByteArray() << QStringLiteral("doProxyAuthenticationFailed") << -1;
    QTest::newRow("416") << 416 << QByteArray() << internal << int(AProtocol::eRequestRangeNotSatisfiable);
    QTest::newRow("417") << 417 << QByteArray() << internal << int(AProtocol::eExpectationFailed);
    QTest::newRow("409") << 409 << QByteArray() << internal << int(AProtocol::eExpectationFailed);
    QTest::newRow("418") << 418 << QByteArray() << internal << int(AProtocol::eExpectationFailed);
    QTest::newRow("500") << 500 << QByteArray() << internal << int(AProtocol::eExpectationFailed);
    QTest::newRow("501") << 501 << QByteArray() << internal << int(AProtocol::eUnknownError);
    QTest::newRow("502") << 502 << QByteArray() << internal << int(AProtocol::eUnknownError);
    // The word counts only when something stands before it. In "an Expectation" it is found at
    // index 3 and changes the error; in the next row it is found at index 0 and the 502 stays an
    // unknown error.
    QTest::newRow("502 with Expectation inside")
        << 502 << QByteArray("an Expectation") << internal << int(AProtocol::eExpectationFailed);
    QTest::newRow("502 with Expectation first")
        << 502 << QByteArray("Expectation") << internal << int(AProtocol::eUnknownError);
    QTest::newRow("503") << 503 << QByteArray("busy") << internal << int(AProtocol::eServiceUnavailable);
    // The replies are scripted without any header, so there is no Location to follow and the
    // redirect status ends as an error.
    QTest::newRow("304 without a target") << 304 << QByteArray() << internal << int(AProtocol::eUnknownError);
    QTest::newRow("302 without a target") << 302 << QByteArray() << internal << int(AProtocol::eUnknownError);
    QTest::newRow("199 is no answer") << 199 << QByteArray() << internal << int(AProtocol::eUnknownError);
}

void tst_HttpReplies::statusTable()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, outcome);
    QFETCH(int, error);
    auto http = OwnServer::makeHttp();
    COutcomeRecorder recorder(http.get());
    m_Server->addScriptedReply(0, OwnServer::rawReply(status, {}, body));
    http->download(0, 10, CTransferUrl2(blobUrl()), false);
    QVERIFY(recorder.waitFor(1));
    QCOMPARE(recorder.names(), QStringList {outcome});
    QCOMPARE(recorder.last().error, error);
    // No status in the table leads to a second request: neither a refusal nor a redirect without a
    // target is tried again.
    QCOMPARE(m_Server->requestCount(), 1);
}

void tst_HttpReplies::transportFailures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("error");
    QTest::newRow("connection refused") << "refused" << int(AProtocol::eHostNotReachable);
    QTest::newRow("closed in the middle of the body") << "midBody" << int(AProtocol::eHostNotReachable);
}

void tst_HttpReplies::transportFailures()
{
    QFETCH(QString, kind);
    QFETCH(int, error);
    auto http = OwnServer::makeHttp();
    COutcomeRecorder recorder(http.get());
    QString url = blobUrl();
    if (kind == QLatin1String("refused")) {
        // Listening on port 0 lets the system pick a free port. Once the listener is closed nobody
        // answers there, so the connection is refused. The port must be read before close(),
        // because a QTcpServer that does not listen reports port 0.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        url = QStringLiteral("http://127.0.0.1:%1/alpha/blob").arg(closed.serverPort());
        closed.close();
    } else if (kind == QLatin1String("midBody")) {
        m_Server->addFault(0, COwnServer::eCloseMidBody);
    } else {
        m_Server->addFault(0, COwnServer::eDropAfterWrite);
    }
    // Asks for the first 500 of the blob's 1000 bytes, which is also the length that the accepted
    // repeat is compared with below.
    http->download(0, 500, CTransferUrl2(url), false);
    QVERIFY(recorder.waitFor(1));
    if (kind == QLatin1String("midBody")
        && recorder.names() == QStringList {QStringLiteral("doDownloadComplete")}) {
        // Closed before the network layer had read the reply's head: it sent the request again
        // once, and the repeated one was answered whole. A cut body never reads as complete.
        QCOMPARE(m_Server->requestCount(), 2);
        QCOMPARE(recorder.last().data, pattern(1000).left(500));
        return;
    }
    QCOMPARE(recorder.names(), QStringList {QStringLiteral("doInternalError")});
    QCOMPARE(recorder.last().error, error);
}

void tst_HttpReplies::pingFailures_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("outcome");
    // Holds a QNetworkReply error for "doProxyError", not an error of AProtocol as in the tables
    // above; -1 again means that the outcome carries no code.
    QTest::addColumn<int>("code");
    QTest::newRow("407") << OwnServer::rawReply(407, {}, QByteArray())
                         << QStringLiteral("doProxyAuthenticationFailed") << -1;
    QTest::newRow("404") << OwnServer::rawReply(404, {}, QByteArray()) << QStringLiteral("doProxyError")
                         << int(QNetworkReply::ContentNotFoundError);
    // On a download the same document would be read and give eDisabledByOwner. A ping does not
    // look into it and reports the network's own error for the 409.
    QTest::newRow("error document, no internal error")
        << OwnServer::rawReply(409, {}, OwnServer::errorDocument(2, 0)) << QStringLiteral("doProxyError")
        << int(QNetworkReply::ContentConflictError);
}

void tst_HttpReplies::pingFailures()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, outcome);
    QFETCH(int, code);
    auto http = OwnServer::makeHttp();
    COutcomeRecorder recorder(http.get());
    m_Server->addScriptedReply(0, reply);
    http->ping(CTransferUrl2(m_Server->baseUrl() + QStringLiteral("/ping")), QByteArray());
    QVERIFY(recorder.waitFor(1));
    QCOMPARE(recorder.names(), QStringList {outcome});
    QCOMPARE(recorder.last().error, code);
}

// ---- Redirects ------------------------------------------------------------------------------

void tst_HttpReplies::redirects_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("error");
    // Counts every request the server has seen, including the login that comes before an upload, a
    // del or a move. A redirected download is 2 (the request and its repeat), a redirected upload
    // 3.
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("pages");

    const QString internal = QStringLiteral("doInternalError");
    const QString downloaded = QStringLiteral("doDownloadComplete");
    const QString uploaded = QStringLiteral("doUploadComplete");
    QTest::newRow("download, absolute")
        << "download" << int(COwnServer::eAbsolute) << downloaded << -1 << 2 << 0;
    QTest::newRow("download, relative")
        << "download" << int(COwnServer::eRelative) << downloaded << -1 << 2 << 0;
    QTest::newRow("download, internal")
        << "download" << int(COwnServer::eInternal) << downloaded << -1 << 2 << 0;
    QTest::newRow("download, other host")
        << "download" << int(COwnServer::eOtherHost) << downloaded << -1 << 2 << 0;
    // The target is fetched by the second request and turns out to be a web page. The download
    // then fails, and the page is handed to the browser once.
    QTest::newRow("download, web page") << "download" << int(COwnServer::eHtmlPage) << internal
                                        << int(AProtocol::eRedirectedToUnknownWebsite) << 2 << 1;
    // The first request and cMaxRedirects followed redirects make cMaxRedirects + 1 requests; the
    // redirect in the last reply is no longer followed.
    QTest::newRow("download, loop") << "download" << int(COwnServer::eLoop) << internal
                                    << int(AProtocol::eUnknownError) << CHttp::cMaxRedirects + 1 << 0;
    // The target is given up without being asked, so the server sees the first request only and no
    // page is shown.
    QTest::newRow("download, not a web target")
        << "download" << int(COwnServer::eNonWeb) << internal << int(AProtocol::eUnknownError) << 1 << 0;
    QTest::newRow("upload, absolute") << "upload" << int(COwnServer::eAbsolute) << uploaded << -1 << 3 << 0;
    QTest::newRow("upload, relative") << "upload" << int(COwnServer::eRelative) << uploaded << -1 << 3 << 0;
    // Two requests are the login and the redirected upload. The repeat is missing because it would
    // carry the body to another origin.
    QTest::newRow("upload, other host: no body elsewhere")
        << "upload" << int(COwnServer::eOtherHost) << internal << int(AProtocol::eUnknownError) << 2 << 0;
    QTest::newRow("del, absolute") << "del" << int(COwnServer::eAbsolute) << QStringLiteral("doDeleted") << -1
                                   << 3 << 0;
    QTest::newRow("del, other host: no session elsewhere")
        << "del" << int(COwnServer::eOtherHost) << internal << int(AProtocol::eUnknownError) << 2 << 0;
    QTest::newRow("move, relative") << "move" << int(COwnServer::eRelative)
                                    << QStringLiteral("doMoveFinished") << -1 << 3 << 0;
    QTest::newRow("post, absolute") << "post" << int(COwnServer::eAbsolute)
                                    << QStringLiteral("doPostSuccessful") << -1 << 2 << 0;
    // A post needs no login, so the single request is the redirected one itself.
    QTest::newRow("post, other host")
        << "post" << int(COwnServer::eOtherHost) << internal << int(AProtocol::eUnknownError) << 1 << 0;
    // Even a target on the same host is not followed here, unlike the absolute redirect of a
    // download or an upload.
    QTest::newRow("login is not repeated")
        << "login" << int(COwnServer::eAbsolute) << internal << int(AProtocol::eUnknownError) << 1 << 0;
    QTest::newRow("createSpace is not repeated")
        << "createSpace" << int(COwnServer::eAbsolute) << internal << int(AProtocol::eUnknownError) << 1 << 0;
    // A ping does not fetch the page itself: one request is seen, the page goes to the browser,
    // and the ping ends as a time-out.
    QTest::newRow("ping shows the page")
        << "ping" << int(COwnServer::eHtmlPage) << QStringLiteral("doTimeOut") << -1 << 1 << 1;
    QTest::newRow("ping to a non-web target shows nothing")
        << "ping" << int(COwnServer::eNonWeb) << QStringLiteral("doTimeOut") << -1 << 1 << 0;
}

void tst_HttpReplies::redirects()
{
    QFETCH(QString, operation);
    QFETCH(int, kind);
    QFETCH(QString, outcome);
    QFETCH(int, error);
    QFETCH(int, requests);
    QFETCH(int, pages);

    auto http = OwnServer::makeHttp();
    COutcomeRecorder recorder(http.get());
    // The number of the request to be redirected. It is 0 unless a login has to come first, which
    // then takes number 0 and moves the operation to 1.
    int offset = 0;
    QByteArray session;
    QByteArray keyCode;
    const bool write = operation == QLatin1String("upload") || operation == QLatin1String("del")
        || operation == QLatin1String("move");
    if (write) {
        // The redirect is added only after this login, so the login runs undisturbed and yields
        // the session and key code that the write needs.
        QVERIFY(OwnServer::login(http.get(), recorder, blobUrl(), cPassword, session, keyCode));
        // Forgets the login's outcome; otherwise waitFor(1) below would return at once and the
        // list of names would hold one entry too many.
        recorder.clear();
        offset = 1;
    }
    m_Server->addRedirect(offset, COwnServer::ERedirect(kind));
    QByteArray bytes("payload");
    if (operation == QLatin1String("download"))
        http->download(0, 100, CTransferUrl2(blobUrl()), false);
    else if (operation == QLatin1String("upload"))
        http->upload(0, 0, CTransferUrl2(blobUrl(QStringLiteral("appended"))),
            OwnServer::writeData(session, keyCode), bytes, true, false);
    else if (operation == QLatin1String("del"))
        http->del(CTransferUrl2(blobUrl()), OwnServer::writeData(session, keyCode));
    else if (operation == QLatin1String("move")) {
        // The move needs a source file. It is put into the server's store directly and so does not
        // add to the request count, which stays at login, move and repeat.
        m_Server->putFile(QStringLiteral("alpha"), QStringLiteral("protolog/last.log"), "entries");
        http->move(CTransferUrl2(blobUrl(QStringLiteral("protolog/last.log"))),
            CTransferUrl2(blobUrl(QStringLiteral("protolog/0.log"))), false, false,
            OwnServer::writeData(session, keyCode));
    } else if (operation == QLatin1String("post"))
        http->uploadPerPost(CTransferUrl2(m_Server->baseUrl() + QStringLiteral("/post/q")), bytes);
    else if (operation == QLatin1String("login"))
        http->login(CTransferUrl2(blobUrl()));
    else if (operation == QLatin1String("createSpace"))
        http->createSpace(
            CTransferUrl2(m_Server->baseUrl() + QStringLiteral("/create/delta")), nullptr, bytes);
    else if (operation == QLatin1String("ping"))
        http->ping(CTransferUrl2(m_Server->baseUrl() + QStringLiteral("/ping")), QByteArray());

    // One outcome is expected however many redirects lie between, since the steps on the way are
    // not reported.
    QVERIFY(recorder.waitFor(1));
    QCOMPARE(recorder.names(), QStringList {outcome});
    QCOMPARE(recorder.last().error, error);
    QCOMPARE(m_Server->requestCount(), requests);
    QCOMPARE(recorder.browserPages().size(), pages);

    const QList<COwnServer::SRequest> sent = m_Server->requests();
    // Starts behind the redirected request, so only the repeats are examined and each has a
    // predecessor to be compared with.
    for (int i = offset + 1; i < sent.size(); ++i) {
        const COwnServer::SRequest &request = sent.at(i);
        // A body or a session reaches no other origin; credentials never travel.
        if (request.header("Host").startsWith("localhost")) {
            QVERIFY(!request.hasHeader("K1Session"));
            QCOMPARE(request.bodyLength, qint64(0));
        }
        // Holds for repeats on the same host as well as on another one.
        QVERIFY(!request.target.contains(cPassword));
        // A repeat must not reuse the id of the request before it: each followed redirect goes out
        // with a new value.
        QVERIFY(
            request.queryItem(QStringLiteral("kv-id")) != sent.at(i - 1).queryItem(QStringLiteral("kv-id")));
    }
    if (outcome == QLatin1String("doDownloadComplete")) {
        // The bytes are checked as well, so the redirect's own body cannot pass for the first 100
        // bytes of the blob.
        QCOMPARE(recorder.last().data, pattern(1000).left(100));
        const COwnServer::SRequest &repeat = sent.at(1);
        const bool external = kind != COwnServer::eInternal;
        // An external target gets a standard range beside the own headers; an internal one the
        // query items (and a restore id) again, without a range.
        QCOMPARE(repeat.hasHeader("Range"), external);
        QCOMPARE(repeat.header("Seek-Pos"), QByteArray("0"));
        if (!external)
            QCOMPARE(repeat.queryItem(QStringLiteral("MaximumLength")), QStringLiteral("100"));
    }
    if (operation == QLatin1String("upload") && outcome == QLatin1String("doUploadComplete"))
        QCOMPARE(m_Server->fileContent(QStringLiteral("alpha"), QStringLiteral("appended")),
            QByteArray("payload"));
    if (pages == 1)
        QVERIFY(recorder.browserPages().first().startsWith(QLatin1String("http://127.0.0.1")));
}

// ---- Login and download replies ------------------------------------------------------------

void tst_HttpReplies::loginReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QByteArray>("session");
    QTest::addColumn<QByteArray>("keyCode");
    QTest::addColumn<QString>("logged");

    // A missing K1NextCode is no error: the login succeeds and the key code stays empty.
    QTest::newRow("no next code") << OwnServer::rawReply(200, {{"K1Session", "S42"}}, "OK")
                                  << QStringLiteral("doLoginSuccessful") << QByteArray("S42") << QByteArray()
                                  << QString();
    // Digits of both cases are accepted: "0a0B" becomes the two bytes 0A and 0B.
    QTest::newRow("session and next code")
        << OwnServer::rawReply(200, {{"K1Session", "S42"}, {"K1NextCode", "0a0B"}}, "OK")
        << QStringLiteral("doLoginSuccessful") << QByteArray("S42") << QByteArray::fromHex("0a0b")
        << QString();
    // The x is no hex digit. QByteArray::fromHex() would skip it and still return bytes, so the
    // row makes sure that such a code fails the login instead of becoming a wrong key code.
    QTest::newRow("next code not hex")
        << OwnServer::rawReply(200, {{"K1Session", "S42"}, {"K1NextCode", "0x0B"}}, "OK")
        << QStringLiteral("doInternalError") << QByteArray() << QByteArray() << QStringLiteral("malformed");
    // A session of 300 characters is refused as a whole and logged as malformed; it is not cut to
    // a shorter one.
    QTest::newRow("session too long")
        << OwnServer::rawReply(200, {{"K1Session", QByteArray(300, 'S')}}, "OK")
        << QStringLiteral("doInternalError") << QByteArray() << QByteArray() << QStringLiteral("malformed");
}

void tst_HttpReplies::loginReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, outcome);
    QFETCH(QByteArray, session);
    QFETCH(QByteArray, keyCode);
    QFETCH(QString, logged);
    auto http = OwnServer::makeHttp();
    COutcomeRecorder recorder(http.get());
    // Has to exist before the request is sent, since the line looked for is written while the
    // reply is handled.
    TestSupport::LogCapture log;
    m_Server->addScriptedReply(0, reply);
    http->login(CTransferUrl2(blobUrl()));
    QVERIFY(recorder.waitFor(1));
    QCOMPARE(recorder.names(), QStringList {outcome});
    if (outcome == QLatin1String("doInternalError")) {
        QCOMPARE(recorder.last().error, int(AProtocol::eUnknownError));
        QVERIFY(log.contains(logged));
        // A refused login hands over neither a session nor a key code, so there is nothing more to
        // compare.
        return;
    }
    QCOMPARE(recorder.last().session, session);
    QCOMPARE(recorder.last().keyCode, keyCode);
}

void tst_HttpReplies::downloadLength_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QByteArray>("length");

    // The own header wins over the real size: the body has 10 bytes, but the object's length is
    // reported as 777.
    QTest::newRow("own length") << OwnServer::rawReply(200, {{"K1Length", "777"}}, "0123456789")
                                << QStringLiteral("doDownloadComplete") << QByteArray("777");
    // The number behind the slash is taken, 5000 for the whole object, and not the 10 bytes which
    // the range 0-9 covers.
    QTest::newRow("range total when the own length is missing")
        << OwnServer::rawReply(200, {{"Content-Range", "bytes 0-9/5000"}}, "0123456789")
        << QStringLiteral("doDownloadComplete") << QByteArray("5000");
    QTest::newRow("plain length last") << OwnServer::rawReply(200, {}, "0123456789")
                                       << QStringLiteral("doDownloadComplete") << QByteArray("10");
    // A length that is present but unreadable fails the download. It does not fall back to the 10
    // bytes of the body, as a missing header does in the row above.
    QTest::newRow("damaged own length") << OwnServer::rawReply(200, {{"K1Length", "12x"}}, "0123456789")
                                        << QStringLiteral("doInternalError") << QByteArray();
}

void tst_HttpReplies::downloadLength()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, outcome);
    QFETCH(QByteArray, length);
    auto http = OwnServer::makeHttp();
    COutcomeRecorder recorder(http.get());
    m_Server->addScriptedReply(0, reply);
    // Asks for exactly the 10 bytes that each reply holds, so that the limit on the reply's size
    // plays no part here.
    http->download(0, 10, CTransferUrl2(blobUrl()), false);
    QVERIFY(recorder.waitFor(1));
    QCOMPARE(recorder.names(), QStringList {outcome});
    if (outcome == QLatin1String("doDownloadComplete")) {
        QCOMPARE(recorder.last().data, QByteArray("0123456789"));
        QCOMPARE(recorder.last().length, length);
    } else {
        QCOMPARE(recorder.last().error, int(AProtocol::eUnknownError));
    }
}

// An answer without what the depot's own answer carries (a login's session) or that is a web
// page where log or blob bytes were expected (even one that sends the depot's length along) is no
// answer of the depot's: its bytes are never taken as log or blob bytes, nor as a login, whatever
// type it names. The type alone decides nothing: a framework that types the depot's answers as
// web pages is the depot all the same.
void tst_HttpReplies::pageInPlaceOfTheAnswer_data()
{
    QTest::addColumn<QString>("operation");
    // One header per line in the form "Name: value"; the test cuts the text into the pairs that
    // rawReply() takes.
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("outcome");
    const QString internal = QStringLiteral("doInternalError");
    const QString downloaded = QStringLiteral("doDownloadComplete");
    const QString loggedIn = QStringLiteral("doLoginSuccessful");
    const QByteArray page = "<html><body>Sign in to the hotel network</body></html>";
    QTest::newRow("download, a page")
        << "download" << QByteArray("K1Length: 1000\nContent-Type: text/html") << page << internal;
    QTest::newRow("download, xhtml") << "download"
                                     << QByteArray("K1Length: 1000\nContent-Type: application/xhtml+xml")
                                     << QByteArray("<?xml version=\"1.0\"?><html>") << internal;
    QTest::newRow("download, a page typed as text") << "download" << QByteArray("Content-Type: text/plain")
                                                    << QByteArray("<!DOCTYPE html>" + page) << internal;
    // The type says web page, but the body begins with a plain paragraph tag and not like a whole
    // page, so the bytes are accepted unchanged.
    QTest::newRow("download, bytes typed as a page")
        << "download" << QByteArray("K1Length: 1000\nContent-Type: text/html; charset=UTF-8")
        << QByteArray("<p class=\"x\">bytes of the depot") << downloaded;
    QTest::newRow("download, bytes as before")
        << "download" << QByteArray("K1Length: 1000\nContent-Type: application/octet-stream")
        << QByteArray("0123456789") << downloaded;
    QTest::newRow("login, text without a session")
        << "login" << QByteArray("Content-Type: text/plain") << QByteArray("Please wait") << internal;
    // A next code does not make up for the missing session: the reply is treated as somebody
    // else's answer.
    QTest::newRow("login, no type and no session")
        << "login" << QByteArray("K1NextCode: 0A0B") << QByteArray("OK") << internal;
    // For a login the session header decides. With it, even a body that is a whole page does not
    // turn the reply into a foreign one.
    QTest::newRow("login, typed as a page with its session")
        << "login" << QByteArray("K1Session: S42\nContent-Type: text/html") << page << loggedIn;
    QTest::newRow("login, as before")
        << "login" << QByteArray("K1Session: S42") << QByteArray("OK") << loggedIn;
}

void tst_HttpReplies::pageInPlaceOfTheAnswer()
{
    QFETCH(QString, operation);
    QFETCH(QByteArray, headers);
    QFETCH(QByteArray, body);
    QFETCH(QString, outcome);
    QList<QPair<QByteArray, QByteArray>> fields;
    for (const QByteArray &line : headers.split('\n')) {
        const int colon = line.indexOf(':');
        // Cuts at the first colon and trims the value: "K1Length: 1000" gives "K1Length" and
        // "1000". A line without a name before the colon is left out.
        if (colon > 0)
            fields.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    auto http = OwnServer::makeHttp();
    COutcomeRecorder recorder(http.get());
    TestSupport::LogCapture log;
    m_Server->addScriptedReply(0, OwnServer::rawReply(200, fields, body));
    // A download asks for as many bytes as the body has, so a refusal comes from the content and
    // not from a reply that is too large.
    if (operation == QLatin1String("login"))
        http->login(CTransferUrl2(blobUrl()));
    else
        http->download(0, quint64(body.size()), CTransferUrl2(blobUrl()), false);
    QVERIFY(recorder.waitFor(1));
    QCOMPARE(recorder.names(), QStringList {outcome});
    if (outcome == QLatin1String("doInternalError")) {
        // A separate error from the eUnknownError of a damaged header, so the caller can tell a
        // foreign page from a bad answer of the depot.
        QCOMPARE(recorder.last().error, int(AProtocol::eRedirectedToUnknownWebsite));
        QVERIFY(log.contains(QStringLiteral("answers in its place")));
    } else if (operation == QLatin1String("download")) {
        QCOMPARE(recorder.last().data, body);
    }
    // Applies to the refused rows too: the foreign page is logged, but not as a critical line.
    QCOMPARE(log.lines(QtCriticalMsg), QStringList());
    QCOMPARE(m_Server->requestCount(), 1);
}

// A server that asks to wait (429, 503) names how long (seconds or an HTTP-date): the wait is kept
// for the schedules, bounded, and told; the network's 511 is its page; a login sent on to https on
// the depot's own host is a depot that moved there, named.
void tst_HttpReplies::refusalsAskToWait_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("waitSeconds");
    const int wait = int(AProtocol::eServiceUnavailable);
    QTest::newRow("429, seconds") << OwnServer::rawReply(429, {{"Retry-After", "30"}}, "Slow down") << wait
                                  << int(CDepotFailure::eAsksToWait) << 30;
    // The date is computed while the table is filled, 120 seconds ahead, and written in the HTTP
    // form with GMT as fixed text. The time that passes before the row runs shortens the wait,
    // which the tolerance in the test allows for.
    QTest::newRow("503, a date") << OwnServer::rawReply(503,
        {{"Retry-After",
            QDateTime::currentDateTimeUtc()
                .addSecs(120)
                .toString(QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
                .toLatin1()}},
        "Busy") << wait << int(CDepotFailure::eAsksToWait)
                                 << 120;
    // 86400 seconds are more than the wait that is kept. The expected value is the upper limit,
    // turned from milliseconds into seconds.
    QTest::newRow("503, a day") << OwnServer::rawReply(503, {{"Retry-After", "86400"}}, "Busy") << wait
                                << int(CDepotFailure::eAsksToWait)
                                << int(CDepotFailure::cMaxAskedWaitMs / 1000);
    // Without a Retry-After the refusal is still of the kind that asks to wait, only with no time
    // named.
    QTest::newRow("503, nothing said")
        << OwnServer::rawReply(503, {}, "Busy") << wait << int(CDepotFailure::eAsksToWait) << 0;
    QTest::newRow("511") << OwnServer::rawReply(511, {{"Content-Type", "text/html"}}, "<html>Sign in</html>")
                         << int(AProtocol::eRedirectedToUnknownWebsite) << int(CDepotFailure::ePageOfItsOwn)
                         << 0;
    // The host is the same and only the scheme changes. The login is not sent on; the target is
    // kept as the place the depot moved to.
    QTest::newRow("login to https on the host")
        << OwnServer::rawReply(301, {{"Location", "https://127.0.0.1/spaces/x"}}, QByteArray())
        << int(AProtocol::eRedirectedToUnknownWebsite) << int(CDepotFailure::eMoved) << 0;
}

void tst_HttpReplies::refusalsAskToWait()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, error);
    QFETCH(int, kind);
    QFETCH(int, waitSeconds);
    // The remembered failures are shared by the whole process, so those of an earlier row have to
    // go before lastFor() is asked about this one.
    CDepotFailure::forgetAll();
    auto http = OwnServer::makeHttp();
    COutcomeRecorder recorder(http.get());
    m_Server->addScriptedReply(0, reply);
    const CTransferUrl2 url(blobUrl());
    http->login(url);
    QVERIFY(recorder.waitFor(1));
    QCOMPARE(recorder.names(), QStringList {QStringLiteral("doInternalError")});
    QCOMPARE(recorder.last().error, error);
    const QUrl depot = url.getRequestUrl();
    const qint64 left = CDepotFailure::askedWaitLeftMs(depot);
    // Allows ten seconds for the run: a wait of 30 must leave more than 20000 and at most 30000
    // milliseconds. With no wait named, the value may not be above 0.
    QVERIFY2(left <= qint64(waitSeconds) * 1000 && left > qint64(waitSeconds) * 1000 - 10000,
        qPrintable(QString::number(left)));
    // The road notes its failure; the windows read the cause the request met.
    CDepotFailure::note(depot, CDepotFailure::fromInternalError(AProtocol::TInternalErrorType(error)));
    QUrl where;
    CDepotFailure told;
    QVERIFY(CDepotFailure::lastFor(depot.host(), where, told));
    // The error noted above is not enough to find the kind: the 511 and the move to https both
    // give eRedirectedToUnknownWebsite but expect different kinds. The cause met by the request
    // itself must therefore survive the note.
    QCOMPARE(int(told.kind()), kind);
    if (kind == CDepotFailure::eMoved)
        QCOMPARE(told.where().scheme(), QStringLiteral("https"));
    // Here the end of the wait is a point in time, with the same ten seconds of tolerance. Rows
    // without a wait are left out.
    if (waitSeconds > 0)
        QVERIFY(told.until() > QDateTime::currentDateTimeUtc().addSecs(waitSeconds - 10));
    // The client does not try again on its own, neither after a wait nor at the new address.
    QCOMPARE(m_Server->requestCount(), 1);
}

void tst_HttpReplies::replyLimits()
{
    auto http = OwnServer::makeHttp();
    COutcomeRecorder recorder(http.get());
    TestSupport::LogCapture log;
    // A reply larger than what was asked for is refused.
    m_Server->addScriptedReply(0, OwnServer::rawReply(200, {}, QByteArray(100, 'x')));
    // 10 bytes are asked for and 100 arrive. The reply fails as a whole and is not cut to the
    // first 10.
    http->download(0, 10, CTransferUrl2(blobUrl()), false);
    QVERIFY(recorder.waitFor(1));
    QCOMPARE(recorder.names(), QStringList {QStringLiteral("doInternalError")});
    QCOMPARE(recorder.last().error, int(AProtocol::eUnknownError));
    QVERIFY(log.contains(QStringLiteral("is larger than 10 bytes")));
    // A login reply is small.
    m_Server->addScriptedReply(
        1, OwnServer::rawReply(200, {{"K1Session", "S1"}}, QByteArray(int(CHttp::cMaxSmallBody) + 1, 'y')));
    // The session in the scripted header is well formed; one byte more than cMaxSmallBody in the
    // body is what makes this login fail.
    http->login(CTransferUrl2(blobUrl()));
    QVERIFY(recorder.waitFor(2));
    QCOMPARE(recorder.last().name, QStringLiteral("doInternalError"));
    // What was asked for arrives whole.
    http->download(0, 1000, CTransferUrl2(blobUrl()), false);
    // The third request has no scripted reply and is answered from the stored blob. It also shows
    // that the same CHttp goes on working after two refused replies.
    QVERIFY(recorder.waitFor(3));
    QCOMPARE(recorder.last().name, QStringLiteral("doDownloadComplete"));
    QCOMPARE(recorder.last().data, pattern(1000));
}

void tst_HttpReplies::errorBodyLoggedTruncatedAndEscaped()
{
    auto http = OwnServer::makeHttp();
    COutcomeRecorder recorder(http.get());
    TestSupport::LogCapture log;
    // 12 bytes with line breaks and a control character, then 200000 letters: 200012 bytes, enough
    // to go beyond both the limit for keeping and the one for showing.
    QByteArray body = "line1\r\nbell\x07" + QByteArray(200000, 'z');
    m_Server->addScriptedReply(0, OwnServer::rawReply(502, {}, body));
    http->download(0, 10, CTransferUrl2(blobUrl()), false);
    QVERIFY(recorder.waitFor(1));
    QCOMPARE(recorder.last().error, int(AProtocol::eUnknownError));
    // The doubled backslashes stand for single ones in the log: the line break and the bell have
    // to appear as readable escapes, so one reply cannot spread over several log lines.
    QVERIFY(log.contains(QStringLiteral("line1\\r\\nbell\\x07zzz")));
    // Kept up to the error body limit, shown up to the excerpt limit.
    QVERIFY(log.contains(QStringLiteral("(%1 bytes)").arg(CHttp::cMaxErrorBody)));
    // The raw control character must be nowhere in the captured text, not even beside its escaped
    // form.
    QVERIFY(!log.text().contains(QLatin1Char('\x07')));
    // Each captured line is checked, not only the one with the body, so the long reply cannot slip
    // into the log by another message.
    for (const QString &line : log.lines())
        QVERIFY(line.size() < 4096);
}

void tst_HttpReplies::managerReplacedEveryThirdError()
{
    auto http = OwnServer::makeHttp();
    COutcomeRecorder recorder(http.get());
    // A new QNetworkAccessManager starts with the default proxy type, so finding NoProxy later
    // shows that the setting was carried over.
    http->setProxy(QNetworkProxy::NoProxy);
    QList<bool> replaced;
    for (int i = 0; i < 6; ++i) {
        // A QPointer turns null when its manager is deleted. A plain pointer could match by chance
        // if the new manager were given the address of the old one, and the replacement would go
        // unseen.
        QPointer<const QNetworkAccessManager> before(http->networkManager());
        m_Server->addScriptedReply(i, OwnServer::rawReply(404, {}, QByteArray()));
        http->download(0, 10, CTransferUrl2(blobUrl()), false);
        QVERIFY(recorder.waitFor(i + 1));
        QCOMPARE(recorder.last().error, int(AProtocol::eNotFound));
        replaced << (http->networkManager() != before.data());
        // The proxy set before goes on to the new manager.
        QCOMPARE(http->networkManager()->proxy().type(), QNetworkProxy::NoProxy);
    }
    // The changes come with the third and the sixth error, so the count begins again after a
    // replacement.
    QCOMPARE(replaced, (QList<bool> {false, false, true, false, false, true}));
    // The seventh request has no scripted reply and must succeed through the manager that was just
    // put in place.
    http->download(0, 10, CTransferUrl2(blobUrl()), false);
    QVERIFY(recorder.waitFor(7));
    QCOMPARE(recorder.last().name, QStringLiteral("doDownloadComplete"));
}

// ---- https -------------------------------------------------------------------------------------

void tst_HttpReplies::httpsIsVerified()
{
    // A second server for https. The plain one from init() stays beside it as the target of the
    // downgrade at the end and must not receive a request.
    COwnServer tls;
    QVERIFY(tls.startTls(QByteArray(OwnTls::cCertificate), QByteArray(OwnTls::cKey)));
    tls.addSpace(QStringLiteral("alpha"), cPassword, 0);
    QVERIFY(tls.putFile(QStringLiteral("alpha"), QStringLiteral("blob"), "secret content"));
    const QString url = tls.url(QStringLiteral("https"), QStringLiteral("alpha"), QStringLiteral("blob"));
    {
        // A certificate the system does not trust is refused, with a line the user can act on.
        auto http = OwnServer::makeHttp();
        COutcomeRecorder recorder(http.get());
        TestSupport::LogCapture log;
        http->download(0, 100, CTransferUrl2(url), true);
        QVERIFY(recorder.waitFor(1));
        QCOMPARE(recorder.names(), QStringList {QStringLiteral("doInternalError")});
        QVERIFY(log.contains(QStringLiteral("is not trusted")));
        // The handshake fails before any HTTP is spoken, so the server counts no request, and the
        // first download that succeeds below has number 0.
        QCOMPARE(tls.requestCount(), 0);
    }
    // The default configuration belongs to the whole process. It is kept here and put back at the
    // end so that later tests do not trust the test certificate.
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = saved;
    trusting.addCaCertificate(QSslCertificate(QByteArray(OwnTls::cCertificate)));
    // Set before the second CHttp is made, so its connection is built with the added certificate.
    QSslConfiguration::setDefaultConfiguration(trusting);
    {
        auto http = OwnServer::makeHttp();
        COutcomeRecorder recorder(http.get());
        http->download(0, 100, CTransferUrl2(url), true);
        QVERIFY(recorder.waitFor(1));
        QCOMPARE(recorder.names(), QStringList {QStringLiteral("doDownloadComplete")});
        QCOMPARE(recorder.last().data, QByteArray("secret content"));
        // Never from https down to http.
        tls.addScriptedReply(1,
            OwnServer::rawReply(
                302, {{"Location", m_Server->baseUrl().toLatin1() + "/alpha/blob"}}, QByteArray()));
        // The reply scripted for request 1 points to the blob on the plain server, which does
        // exist there. The failure therefore comes from the refused change of scheme and not from
        // a missing target.
        http->download(0, 100, CTransferUrl2(url), true);
        QVERIFY(recorder.waitFor(2));
        QCOMPARE(recorder.last().name, QStringLiteral("doInternalError"));
        QCOMPARE(m_Server->requestCount(), 0);
    }
    QSslConfiguration::setDefaultConfiguration(saved);
}

// ---- Block transfers with a fault on request N -------------------------------------------------

void tst_HttpReplies::uploadWithFaultOnRequestN_data()
{
    QTest::addColumn<int>("fault");
    QTest::newRow("401") << int(COwnServer::e401);
    QTest::newRow("403") << int(COwnServer::e403);
    QTest::newRow("503") << int(COwnServer::e503);
    QTest::newRow("closed mid-body") << int(COwnServer::eCloseMidBody);
    QTest::newRow("reply dropped after the write") << int(COwnServer::eDropAfterWrite);
}

void tst_HttpReplies::uploadWithFaultOnRequestN()
{
    QFETCH(int, fault);
    const QByteArray content = pattern(2500);
    // Sent with the last block only, as the fingerprint of the whole content and not of that
    // block.
    const QByteArray md5 = QCryptographicHash::hash(content, QCryptographicHash::Md5);
    const int blockSize = 1000;
    // Requests of a clean run: login and three blocks.
    for (int n = 0; n < 4; ++n) {
        // Replaces the server that Qt Test's own init() made for the row, so request numbers start
        // at 0 in each round and n means the same request every time.
        init();
        m_Server->addFault(n, COwnServer::EFault(fault));
        auto http = OwnServer::makeHttp();
        COutcomeRecorder recorder(http.get());
        const QString url = blobUrl(QStringLiteral("up"));
        bool failed = false;
        // The fault strikes one request only, so a failed first attempt is followed by a clean one
        // that begins again with login and position 0.
        for (int attempt = 0; attempt < 2; ++attempt) {
            QByteArray session;
            QByteArray keyCode;
            if (!OwnServer::login(http.get(), recorder, url, cPassword, session, keyCode)) {
                failed = true;
                // A failed login uses up the attempt: without a session and key code no block can
                // be sent.
                continue;
            }
            bool done = true;
            for (int position = 0; position < content.size(); position += blockSize) {
                // The 2500 bytes go out as blocks of 1000, 1000 and 500; mid() shortens the last
                // one by itself.
                QByteArray block = content.mid(position, blockSize);
                const bool last = position + blockSize >= content.size();
                // The recorder keeps counting over logins and blocks, so the wait is for one
                // outcome more than there are now.
                const int before = recorder.count();
                http->upload(quint64(position), quint64(block.size()), CTransferUrl2(url),
                    OwnServer::writeData(session, keyCode, last ? md5 : QByteArray()), block, true, false);
                QVERIFY(recorder.waitFor(before + 1));
                if (recorder.last().name != QLatin1String("doUploadComplete")) {
                    done = false;
                    break;
                }
                // Every accepted block brings a new code, from which the key code for the next
                // block is computed with the password. The blocks therefore have to be sent one
                // after another, each only when the reply to the one before is there.
                QVERIFY(CKeyCode::compute(recorder.last().keyCode, QString::fromLatin1(cPassword), keyCode));
            }
            if (done)
                break;
            failed = true;
            // The server copy equals the source, or nothing is published.
            const QByteArray published = m_Server->fileContent(QStringLiteral("alpha"), QStringLiteral("up"));
            // A null array means that the file does not exist. With a reply dropped after the
            // write of the last block, the client sees a failure although the file is complete, so
            // both results are right; a part of the content never is.
            QVERIFY2(published.isNull() || published == content,
                qPrintable(QStringLiteral("fault on request %1").arg(n)));
        }
        // A connection closed before any reply byte is sent again by the network layer once:
        // a dropped reply may go unnoticed (the server never de-duplicates, the readers cope).
        QVERIFY2(failed || fault == COwnServer::eDropAfterWrite,
            qPrintable(QStringLiteral("no failure on request %1").arg(n)));
        // However the first attempt ended, the file must be complete after at most two.
        QCOMPARE(m_Server->fileContent(QStringLiteral("alpha"), QStringLiteral("up")), content);
        // Released by hand before cleanup(), which compares the number of live objects with the
        // one at the end of init().
        http.reset();
        cleanup();
    }
}

void tst_HttpReplies::downloadWithFaultOnRequestN_data()
{
    QTest::addColumn<int>("fault");
    QTest::newRow("503") << int(COwnServer::e503);
    QTest::newRow("closed mid-body") << int(COwnServer::eCloseMidBody);
    QTest::newRow("short body") << int(COwnServer::eShortBody);
    QTest::newRow("bad length") << int(COwnServer::eBadLength);
    QTest::newRow("dropped") << int(COwnServer::eDropAfterWrite);
}

void tst_HttpReplies::downloadWithFaultOnRequestN()
{
    QFETCH(int, fault);
    const QByteArray content = pattern(1000);
    // The 1000 bytes take four requests in a clean run, from 0, 300, 600 and 900. The four rounds
    // put the fault on each of them in turn.
    const quint64 blockSize = 300;
    for (int n = 0; n < 4; ++n) {
        // As in the upload test, a new server makes the request numbers start at 0 in each round.
        init();
        m_Server->addFault(n, COwnServer::EFault(fault));
        auto http = OwnServer::makeHttp();
        COutcomeRecorder recorder(http.get());
        QByteArray received;
        int failures = 0;
        // Blocks from the received position on, each failed block asked for again; a short
        // reply goes on from where it ended.
        while (received.size() < content.size() && failures < 3) {
            const int before = recorder.count();
            // The full block size is asked for even at the end: at position 900 only 100 bytes are
            // left, and the shorter reply is accepted.
            http->download(quint64(received.size()), blockSize, CTransferUrl2(blobUrl()), false);
            QVERIFY(recorder.waitFor(before + 1));
            if (recorder.last().name != QLatin1String("doDownloadComplete")) {
                // Nothing is added to the received bytes, so the next request asks for the same
                // position again. The limit of 3 ends the loop if the failures do not stop.
                ++failures;
                continue;
            }
            QVERIFY(quint64(recorder.last().data.size()) <= blockSize);
            // The length is that of the whole blob and does not depend on how many bytes this
            // block brought.
            QCOMPARE(recorder.last().length, QByteArray("1000"));
            received += recorder.last().data;
        }
        QCOMPARE(received, content);
        // One fault can cause one failure at most. None is possible too, when a short reply is
        // simply continued or the network layer repeats a dropped request unnoticed.
        QVERIFY(failures <= 1);
        http.reset();
        cleanup();
    }
}

// Runs the slots with a QCoreApplication: the network classes need an event loop but no display.
QTEST_GUILESS_MAIN(tst_HttpReplies)
#include "tst_httpreplies.moc"
