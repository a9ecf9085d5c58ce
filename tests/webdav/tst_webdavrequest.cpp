// The WebDAV request object against Apache mod_dav, directly and through the
// fault proxy: request headers, ranges, bodies, the multipart form, outcomes by
// status, time-outs, authentication, certificates and redirects.
#include "WebDavSupport.h"

#include "IniFile/CIniFileSettings.h"
#include "ReaderWriter/HostServerCom/CDepotFailure.h"
#include "ReaderWriter/HostServerCom/CWebDAV2.h"
#include "ReaderWriter/HostServerCom/CWebDAVImpl.h"
#include "TestSupport.h"
#include "UserHome.h"

#include <QBuffer>
#include <QNetworkProxy>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <memory>

#include <sys/socket.h>

namespace {

// Runs one request and waits for its end; the error flag, or -1 when none came.
int runRequest(CWebDAVImpl &impl, const std::function<void()> &request, int ms = 20000)
{
    // The spy exists before the request starts. QSignalSpy::wait() counts only signals that arrive
    // while it waits, so an end reported inside request() itself would come back as -1 after the
    // full time.
    QSignalSpy spy(&impl, &CWebDAVImpl::requestFinished);
    request();
    if (!spy.wait(ms))
        return -1;
    // 0 means that an answer came, whatever its status; 1 means that the request ended without a
    // complete, usable one. Tests check the status separately for that reason.
    return spy.takeFirst().at(0).toBool() ? 1 : 0;
}

// Starts a request of this method (GET, PUT of a body larger than the socket's buffers,
// PROPFIND of a log slot, DELETE).
void startRequest(CWebDAVImpl &impl, const QByteArray &verb)
{
    // An unlisted verb falls through to DELETE. The PUT's 60000 bytes matter to
    // earlyAnswerReachesTheCaller(), where the server answers while the body may still be on its
    // way.
    if (verb == "GET")
        impl.get();
    else if (verb == "PUT")
        impl.put(QByteArray(60000, 'p'));
    else if (verb == "PROPFIND")
        impl.propfind(CWebDAVImpl::eQuerySlot, 0);
    else
        impl.del();
}

// A peer that answers every request with the short success its method expects (201 to a PUT or
// MOVE, 207 to a PROPFIND, else 200) and notes each request line and
// the connection it came on: the depot itself, or a forwarding proxy in front of one.
class CRecordingPeer : public QObject
{
public:
    // The request line as it was received, without its line end, and the index of the connection
    // that carried it.
    struct SSeen
    {
        QByteArray line;
        int connection;
    };

    // Port 0 lets the system choose a free port, which port() tells afterwards, so several peers
    // can run side by side.
    bool listen()
    {
        connect(&m_Server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_Server.nextPendingConnection()) {
                // Connections are numbered from 0 in the order they are accepted, and the counter
                // is at the same time the total that connections() returns.
                const int index = m_Connections++;
                // One buffer per connection. The lambda holds it, so it lives as long as the
                // socket's connection to that lambda and collects a request that arrives in
                // several pieces.
                auto in = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, index, in] {
                    *in += socket->readAll();
                    answerComplete(socket, index, *in);
                });
                // deleteLater() because this runs inside a signal of the socket itself; deleting
                // it on the spot would pull the object away under its caller.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        return m_Server.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return m_Server.serverPort(); }
    // Each request is answered 400 as soon as its head is in, before its body, and the
    // connection is shut for writing, the rest read away (as a server refusing a range does).
    void answerEarly() { m_Early = true; }
    QList<SSeen> seen() const { return m_Seen; }
    int connections() const { return m_Connections; }

private:
    // Works through the buffer and removes each request it has answered. When a head or body is
    // still incomplete it returns and leaves the bytes, and the next readyRead calls it again with
    // more behind them.
    void answerComplete(QTcpSocket *socket, int index, QByteArray &in)
    {
        for (;;) {
            const int end = in.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // Splitting at the line feed leaves a carriage return on each line, which trimmed()
            // takes off below. Lower case is needed because header names may come in any spelling.
            const QList<QByteArray> lines = in.left(end).split('\n');
            qint64 length = 0;
            bool close = false;
            for (const QByteArray &raw : lines) {
                const QByteArray line = raw.trimmed().toLower();
                // 15 is the number of characters in "content-length:". A request without this
                // header counts as having no body.
                if (line.startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
                if (line.startsWith("connection:") && line.contains("close"))
                    close = true;
            }
            // The first complete head uses up the early answer and switches the peer to draining.
            // The order inside matters: the answer is flushed before the socket is shut for
            // writing, and only that direction is shut. Reading goes on, because a close with
            // unread bytes would become a reset that can destroy the answer on its way.
            if (m_Early) {
                m_Seen << SSeen {lines.first().trimmed(), index};
                socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 2\r\nConnection: close\r\n\r\nno");
                socket->flush();
                ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
                in.clear();
                m_Early = false;
                m_Draining = true;
                return;
            }
            // After the early answer whatever still arrives is thrown away, neither recorded nor
            // answered. A request sent again would therefore get no reply here.
            if (m_Draining) {
                in.clear();
                return;
            }
            // The body must be there in full before the answer goes out. With the head ending at
            // 200 and a body of 4 bytes, 208 bytes are needed: the head, the 4 bytes of the blank
            // line, and the body.
            if (in.size() < end + 4 + length)
                return;
            const QByteArray line = lines.first().trimmed();
            m_Seen << SSeen {line, index};
            // Takes away exactly one request, so bytes of a following one stay at the front for
            // the next pass of the loop.
            in.remove(0, int(end + 4 + length));
            const QByteArray status = line.startsWith("PUT ") || line.startsWith("MOVE ") ? "201 Created"
                : line.startsWith("PROPFIND ")                                            ? "207 Multi-Status"
                                                                                          : "200 OK";
            socket->write("HTTP/1.1 " + status + "\r\nContent-Length: 2\r\n"
                + (close ? "Connection: close\r\n" : "") + "\r\nok");
            // The client asked for the close, so no further request is expected.
            // disconnectFromHost() sends what is still waiting to be written before it closes.
            if (close) {
                socket->disconnectFromHost();
                return;
            }
        }
    }

    QTcpServer m_Server;
    QList<SSeen> m_Seen;
    int m_Connections = 0;
    bool m_Early = false;
    bool m_Draining = false;
};

// An application-wide proxy factory that sends plain sockets through a SOCKS proxy while it
// leaves URL requests direct.
class CSocketsOnlyThroughSocks : public QNetworkProxyFactory
{
public:
    // The answer depends on the kind of query alone. It stands for a setup in which a request for
    // a URL is told "no proxy" while the plain socket below it would be sent to SOCKS;
    // proxyAnswers() only reads the answers, so nothing has to listen at that address.
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        if (query.queryType() == QNetworkProxyQuery::TcpSocket)
            return {QNetworkProxy(QNetworkProxy::Socks5Proxy, QStringLiteral("127.0.0.1"), 1080)};
        return {QNetworkProxy(QNetworkProxy::NoProxy)};
    }
};

// The application's proxy settings for the length of a test, put back as they were.
struct SApplicationProxy
{
    // The proxy is set before the factory because setting an application proxy discards the
    // factory in place. Qt takes ownership of the factory, so the caller passes a new object and
    // does not delete it.
    explicit SApplicationProxy(const QNetworkProxy &proxy, QNetworkProxyFactory *factory = nullptr)
    {
        QNetworkProxy::setApplicationProxy(proxy);
        if (factory)
            QNetworkProxyFactory::setApplicationProxyFactory(factory);
    }
    // Removing the factory deletes it as well. Afterwards the application stands at "no proxy",
    // the state the other tests run in.
    ~SApplicationProxy()
    {
        QNetworkProxyFactory::setApplicationProxyFactory(nullptr);
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    }
};

} // namespace

// The tests drive CWebDAVImpl one request at a time, mostly through runRequest(), and look at both
// ends: what the object reports, and what the proxy or a small local server received. The server
// bed is shared by the whole run. Unlike the rules and the request record, files on the server are
// not reset between tests, so a test that needs a name to be free calls clean() itself.
class tst_WebDavRequest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void requestHeaders_data();
    void requestHeaders();
    void hostHeader_data();
    void hostHeader();
    void multipartBytes();
    void statusOutcomes_data();
    void statusOutcomes();
    void statusPolicy_data();
    void statusPolicy();
    void rangedGetIgnoredRangeWritesOnlyTheBlock();
    void errorBodyNeverReachesTheDevice();
    void identityEncodingOnCompressingLocation();
    void timeOutEndsAStalledRequest();
    void timeOutCountsFromTheLastProgress_data();
    void timeOutCountsFromTheLastProgress();
    void bodyCutShortIsNoAnswer();
    void answerCutShortIsTheDepotAway_data();
    void answerCutShortIsTheDepotAway();
    void authentication_data();
    void authentication();
    void selfSignedCertificateRefused();
    void redirects_data();
    void redirects();
    void memoryBodyCapped();
    void lockIsExclusive();
    void mkcolWithoutSlashSendsNothing();
    void abortWithoutRequest();
    void abortEndsTheRequest();
    void proxyAnswers_data();
    void proxyAnswers();
    void requestsTakeTheApplicationsProxy_data();
    void requestsTakeTheApplicationsProxy();
    void connectionsKeptOrClosed_data();
    void connectionsKeptOrClosed();
    void earlyAnswerReachesTheCaller_data();
    void earlyAnswerReachesTheCaller();

private:
    // Destroyed from the last to the first, so the directory goes after the server and the proxy.
    std::unique_ptr<TestSupport::TempDir> m_Dir;
    std::unique_ptr<CApacheDav> m_Apache;
    std::unique_ptr<CFaultProxy> m_Proxy;
};

// The user agent is written to the application's settings file before any request object exists;
// one row of requestHeaders() expects to find it on the wire. The temporary QSettings writes its
// value out when it is destroyed at the end of the statement.
void tst_WebDavRequest::initTestCase()
{
    QString error;
    QVERIFY2(WebDavTest::startBed(m_Dir, m_Apache, m_Proxy, error), qPrintable(error));
    QSettings(CIniFileSettings::instance()->fileName(), QSettings::IniFormat)
        .setValue(QStringLiteral("communication/userAgent"), QByteArray("QuorvexTest/2"));
}

void tst_WebDavRequest::init()
{
    m_Proxy->clearRules();
    m_Proxy->clearRequests();
}

// An empty value means that the header must be absent. Digits and the trailing F in a verb pick a
// variant of the call and are cut off again before the method is compared.
void tst_WebDavRequest::requestHeaders_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("get whole") << QByteArray("GET") << QByteArray("Range") << QByteArray();
    QTest::newRow("get open range") << QByteArray("GET100") << QByteArray("Range")
                                    << QByteArray("bytes=100-");
    // A block of 50 bytes from offset 100 ends at byte 149, because both ends of an HTTP range are
    // included.
    QTest::newRow("get block") << QByteArray("GET100_50") << QByteArray("Range")
                               << QByteArray("bytes=100-149");
    QTest::newRow("put overwrite") << QByteArray("PUT") << QByteArray("Overwrite") << QByteArray("T");
    QTest::newRow("put keep") << QByteArray("PUTF") << QByteArray("Overwrite") << QByteArray("F");
    QTest::newRow("propfind depth") << QByteArray("PROPFIND") << QByteArray("Depth") << QByteArray("1");
    QTest::newRow("move overwrite") << QByteArray("MOVE") << QByteArray("Overwrite") << QByteArray("F");
    // DEST is replaced in the test by the real address, since the proxy's port is not known when
    // the rows are made.
    QTest::newRow("move destination")
        << QByteArray("MOVE") << QByteArray("Destination") << QByteArray("DEST");
    QTest::newRow("no compression") << QByteArray("DELETE") << QByteArray("Accept-Encoding")
                                    << QByteArray("identity");
    QTest::newRow("user agent") << QByteArray("HEAD") << QByteArray("User-Agent")
                                << QByteArray("QuorvexTest/2");
    QTest::newRow("no credentials") << QByteArray("MKCOL") << QByteArray("Authorization") << QByteArray();
    // A body goes on a connection closed after its reply; requests without one keep theirs.
    QTest::newRow("put closes") << QByteArray("PUT") << QByteArray("Connection") << QByteArray("close");
    QTest::newRow("propfind closes") << QByteArray("PROPFIND") << QByteArray("Connection")
                                     << QByteArray("close");
    QTest::newRow("get kept alive") << QByteArray("GET") << QByteArray("Connection")
                                    << QByteArray("Keep-Alive");
    QTest::newRow("move kept alive") << QByteArray("MOVE") << QByteArray("Connection")
                                     << QByteArray("Keep-Alive");
    QTest::newRow("form type") << QByteArray("POST") << QByteArray("Content-Type")
                               << QByteArray(
                                      "multipart/form-data; boundary=---------------------------7da292a20dc");
}

void tst_WebDavRequest::requestHeaders()
{
    QFETCH(QByteArray, verb);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, value);
    // The URL carries a user name and a password on purpose. They must not turn up in the request,
    // which the checks at the end look for in the path and in each header.
    QUrl base = m_Proxy->url(QStringLiteral("open"));
    base.setUserName(QStringLiteral("someone"));
    base.setPassword(QStringLiteral("never-sent"));
    CWebDAVImpl impl;
    impl.setRequestURL(base.resolved(QUrl(QStringLiteral("h.txt"))));
    // Puts the file in place so that GET, MOVE and DELETE have something to work on. The record is
    // cleared afterwards, and the one entry expected later is the request under test.
    QVERIFY(runRequest(impl, [&] { impl.put(QByteArray("0123456789"), true); }) == 0);
    m_Proxy->clearRequests();
    const QUrl dest = base.resolved(QUrl(QStringLiteral("moved.txt")));
    // mkcol() sends nothing for a URL without a slash at its end, as
    // mkcolWithoutSlashSendsNothing() shows, so this verb gets a folder's address.
    if (verb.startsWith("MKCOL"))
        impl.setRequestURL(base.resolved(QUrl(QStringLiteral("folder/"))));
    const int result = runRequest(impl, [&] {
        if (verb == "GET")
            impl.get();
        else if (verb == "GET100")
            impl.get(100, 0);
        else if (verb == "GET100_50")
            impl.get(100, 50);
        else if (verb == "PUT")
            impl.put(QByteArray("abc"), true);
        else if (verb == "PUTF")
            impl.put(QByteArray("abc"), false);
        else if (verb == "PROPFIND")
            impl.propfind(CWebDAVImpl::eQueryDisplayName, 1);
        else if (verb == "MOVE")
            impl.move(dest, false);
        else if (verb == "DELETE")
            impl.del();
        else if (verb == "HEAD")
            impl.head();
        else if (verb == "MKCOL")
            impl.mkcol();
        else if (verb == "POST") {
            CMultipartFormData form;
            form.appendFile(
                QStringLiteral("f"), QStringLiteral("x.zip"), QStringLiteral("application/zip"), "Z");
            impl.post(form);
        }
    });
    // Any answer will do, also a refusal such as the one a POST to a plain file may get: this test
    // is about what was sent.
    QVERIFY(result >= 0);
    // One request and no more, so nothing was repeated or asked beforehand.
    QCOMPARE(m_Proxy->requests().size(), 1);
    const CRecordedRequest r = m_Proxy->requests().first();
    // Back from the variant to the HTTP method: "GET100_50" loses its digits and the underscore
    // and becomes "GET". "PUTF" ends in a letter, so it needs the second condition, which stops as
    // soon as the F is gone.
    QByteArray method = verb;
    while (!method.isEmpty() && (!QChar::isLetter(uchar(method.back())) || method == "PUTF"))
        method.chop(1);
    QCOMPARE(r.method, method);
    // dest was derived from the address with credentials, but the Destination header must come
    // without them, hence RemoveUserInfo.
    QByteArray expected = value;
    if (expected == "DEST")
        expected = dest.adjusted(QUrl::RemoveUserInfo).toEncoded();
    QCOMPARE(r.header(name), expected);
    // The URL's credentials never travel: not in the request line, not in a header.
    QVERIFY(!r.path.contains("never-sent"));
    for (const auto &h : r.headers)
        QVERIFY2(!h.second.contains("never-sent"), h.first.constData());
    // The body is compared byte for byte, so a change in the order or spacing of the XML fails
    // here.
    if (verb == "PROPFIND")
        QCOMPARE(r.body,
            QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:propfind xmlns:D=\"DAV:\"><D:prop>"
                       "<D:displayname/></D:prop></D:propfind>"));
}

// The port is left out when it is the default of the scheme and kept otherwise. That is why 443
// disappears for https but stays for http, and user information is dropped in each case.
void tst_WebDavRequest::hostHeader_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QByteArray>("host");
    QTest::newRow("https 443") << "https://dav.example:443/a/" << QByteArray("dav.example");
    QTest::newRow("http 8080") << "http://dav.example:8080/a/" << QByteArray("dav.example:8080");
    QTest::newRow("http 443") << "http://dav.example:443/a/" << QByteArray("dav.example:443");
    QTest::newRow("http none") << "http://dav.example/a/" << QByteArray("dav.example");
    QTest::newRow("user info") << "http://u:p@dav.example:81/a/" << QByteArray("dav.example:81");
}

// The function takes a URL and returns the header without sending anything, so the example hosts
// need not exist.
void tst_WebDavRequest::hostHeader()
{
    QFETCH(QString, url);
    QFETCH(QByteArray, host);
    QCOMPARE(CWebDAVImpl::hostHeader(QUrl(url)), host);
}

// Checks the form twice, as built and as received, so a change made on the way to the server would
// be noticed too.
void tst_WebDavRequest::multipartBytes()
{
    CMultipartFormData form;
    form.appendFormInput(QStringLiteral("a"), QStringLiteral("1"));
    form.appendFile(QStringLiteral("f"), QStringLiteral("x.zip"), QStringLiteral("application/zip"), "Z");
    // The delimiter in the body is the boundary from the Content-Type header with two more dashes
    // before it. The last one has two dashes after it as well, which marks the end of the form.
    const QByteArray d = "-----------------------------7da292a20dc";
    const QByteArray expected = d + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n" + d
        + "\r\nContent-Disposition: form-data; name=\"f\"; filename=\"x.zip\"\r\nContent-Type: "
          "application/zip\r\n\r\n"
          "Z\r\n"
        + d + "--";
    QCOMPARE(form.data(), expected);

    // The server receives exactly these bytes.
    CWebDAVImpl impl;
    impl.setRequestURL(m_Proxy->url(QStringLiteral("open")).resolved(QUrl(QStringLiteral("form"))));
    // The server may refuse a POST at this address; what counts is that the request went out and
    // its body was recorded.
    QVERIFY(runRequest(impl, [&] { impl.post(form); }) >= 0);
    QCOMPARE(m_Proxy->requests().last().body, expected);
}

// A verb with a number in its name provokes the status from the real server; a plain verb with an
// injected status gets it from the proxy. The last column is false in each row, because a refusal
// with a status is still an answer.
void tst_WebDavRequest::statusOutcomes_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<int>("injected");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("noAnswer");
    QTest::newRow("get missing") << QByteArray("GET404") << 0 << 404 << false;
    QTest::newRow("mkcol no parent") << QByteArray("MKCOL409") << 0 << 409 << false;
    QTest::newRow("mkcol exists") << QByteArray("MKCOL405") << 0 << 405 << false;
    QTest::newRow("move onto existing") << QByteArray("MOVE412") << 0 << 412 << false;
    QTest::newRow("put forbidden") << QByteArray("PUT") << 403 << 403 << false;
    QTest::newRow("range not satisfiable") << QByteArray("GET") << 416 << 416 << false;
    QTest::newRow("quota") << QByteArray("PUT") << 507 << 507 << false;
    QTest::newRow("unavailable") << QByteArray("GET") << 503 << 503 << false;
    QTest::newRow("locked") << QByteArray("MOVE") << 423 << 423 << false;
    QTest::newRow("server error") << QByteArray("DELETE") << 500 << 500 << false;
}

void tst_WebDavRequest::statusOutcomes()
{
    QFETCH(QByteArray, verb);
    QFETCH(int, injected);
    QFETCH(int, status);
    QFETCH(bool, noAnswer);
    // The rows for a missing file and a missing parent folder rely on "none.txt" and "a/" not
    // being there.
    m_Apache->clean();
    const QUrl base = m_Proxy->url(QStringLiteral("open"));
    CWebDAVImpl impl;
    impl.setRequestURL(base.resolved(QUrl(QStringLiteral("x.txt"))));
    QCOMPARE(runRequest(impl, [&] { impl.put(QByteArray("data")); }), 0);
    impl.setRequestURL(base.resolved(QUrl(QStringLiteral("y.txt"))));
    QCOMPARE(runRequest(impl, [&] { impl.put(QByteArray("data")); }), 0);
    // The rule is added after the two files are stored. Set earlier, an injected PUT status would
    // hit this preparation instead of the request under test.
    if (injected) {
        CFaultRule rule;
        rule.method = verb;
        rule.status = injected;
        m_Proxy->addRule(rule);
    }
    const int result = runRequest(impl, [&] {
        if (verb == "GET404") {
            impl.setRequestURL(base.resolved(QUrl(QStringLiteral("none.txt"))));
            impl.get();
        } else if (verb == "MKCOL409") {
            // The parent "a/" does not exist, and MKCOL does not create parents, so the server
            // answers 409.
            impl.setRequestURL(base.resolved(QUrl(QStringLiteral("a/b/"))));
            impl.mkcol();
        } else if (verb == "MKCOL405") {
            // The folder itself is there already, which the server answers with 405.
            impl.setRequestURL(base);
            impl.mkcol();
        } else if (verb.startsWith("MOVE")) {
            impl.setRequestURL(base.resolved(QUrl(QStringLiteral("x.txt"))));
            // Both files exist and overwriting is not allowed, so the server answers 412. The row
            // for 423 takes this branch too, but its answer comes from the proxy.
            impl.move(base.resolved(QUrl(QStringLiteral("y.txt"))), false);
        } else if (verb == "PUT") {
            impl.put(QByteArray("data"));
        } else if (verb == "GET") {
            impl.get();
        } else if (verb == "DELETE") {
            impl.del();
        }
    });
    QCOMPARE(result, noAnswer ? 1 : 0);
    QCOMPARE(impl.getLastStatusCode(), status);
}

// The inputs a finished request can leave and the failure they must become. The error column
// counts only where failed is true; the rows for 200 and 207 carry a filler there. Where the
// status is 0, no answer came and the network error decides.
void tst_WebDavRequest::statusPolicy_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("networkError");
    QTest::addColumn<bool>("timedOut");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("proxy");
    const int none = QNetworkReply::NoError;
    QTest::newRow("200") << 200 << none << false << false << int(AProtocol::eUnknownError) << false;
    QTest::newRow("207") << 207 << none << false << false << int(AProtocol::eUnknownError) << false;
    // A redirect that is handed back is a failure even though the network layer reports no error.
    QTest::newRow("301") << 301 << none << false << true << int(AProtocol::eWebDAVRedirect) << false;
    QTest::newRow("400") << 400 << int(QNetworkReply::ProtocolInvalidOperationError) << false << true
                         << int(AProtocol::eBadRequest) << false;
    QTest::newRow("401") << 401 << int(QNetworkReply::AuthenticationRequiredError) << false << true
                         << int(AProtocol::eAuthenticationFailed) << false;
    QTest::newRow("403") << 403 << int(QNetworkReply::ContentAccessDenied) << false << true
                         << int(AProtocol::eForbidden) << false;
    QTest::newRow("404") << 404 << int(QNetworkReply::ContentNotFoundError) << false << true
                         << int(AProtocol::eNotFound) << false;
    QTest::newRow("405") << 405 << int(QNetworkReply::ContentOperationNotPermittedError) << false << true
                         << int(AProtocol::eMethodNotAllowed) << false;
    QTest::newRow("407 plain") << 407 << int(QNetworkReply::ProxyAuthenticationRequiredError) << false << true
                               << int(AProtocol::eProxyNotReachable) << true;
    // For a request that goes through a tunnel, the proxy's refusal leaves no status, just the
    // network error. It has to give the same result as the plain 407 above.
    QTest::newRow("407 tunnel") << 0 << int(QNetworkReply::ProxyAuthenticationRequiredError) << false << true
                                << int(AProtocol::eProxyNotReachable) << true;
    QTest::newRow("409") << 409 << int(QNetworkReply::ContentConflictError) << false << true
                         << int(AProtocol::eConflict) << false;
    // 409, 412 and 423 share one error, eConflict. In the same way 413 and 507 both stand for a
    // depot that takes no more data.
    QTest::newRow("412") << 412 << int(QNetworkReply::UnknownContentError) << false << true
                         << int(AProtocol::eConflict) << false;
    QTest::newRow("413") << 413 << int(QNetworkReply::UnknownContentError) << false << true
                         << int(AProtocol::eRepositoryDiskLimitReached) << false;
    QTest::newRow("416") << 416 << int(QNetworkReply::UnknownContentError) << false << true
                         << int(AProtocol::eRequestRangeNotSatisfiable) << false;
    QTest::newRow("423") << 423 << int(QNetworkReply::UnknownContentError) << false << true
                         << int(AProtocol::eConflict) << false;
    QTest::newRow("500") << 500 << int(QNetworkReply::InternalServerError) << false << true
                         << int(AProtocol::eInternalServerError) << false;
    QTest::newRow("502") << 502 << int(QNetworkReply::UnknownServerError) << false << true
                         << int(AProtocol::eBadGateway) << false;
    QTest::newRow("503") << 503 << int(QNetworkReply::ServiceUnavailableError) << false << true
                         << int(AProtocol::eServiceUnavailable) << false;
    QTest::newRow("507") << 507 << int(QNetworkReply::UnknownServerError) << false << true
                         << int(AProtocol::eRepositoryDiskLimitReached) << false;
    QTest::newRow("refused") << 0 << int(QNetworkReply::ConnectionRefusedError) << false << true
                             << int(AProtocol::eHostNotReachable) << false;
    QTest::newRow("proxy down") << 0 << int(QNetworkReply::ProxyConnectionRefusedError) << false << true
                                << int(AProtocol::eProxyNotReachable) << false;
    QTest::newRow("tls") << 0 << int(QNetworkReply::SslHandshakeFailedError) << false << true
                         << int(AProtocol::eUnknownError) << false;
    // Closed before the answer was whole, its head not kept: the depot away; what Qt cannot name
    // stays unknown.
    QTest::newRow("closed before a whole answer") << 0 << int(QNetworkReply::RemoteHostClosedError) << false
                                                  << true << int(AProtocol::eHostNotReachable) << false;
    QTest::newRow("unknown network error") << 0 << int(QNetworkReply::UnknownNetworkError) << false << true
                                           << int(AProtocol::eUnknownError) << false;
}

void tst_WebDavRequest::statusPolicy()
{
    QFETCH(int, status);
    QFETCH(int, networkError);
    QFETCH(bool, timedOut);
    QFETCH(bool, failed);
    QFETCH(int, error);
    QFETCH(bool, proxy);
    // 105 is the value of QNetworkReply::ProxyAuthenticationRequiredError, so the last argument is
    // true for the two 407 rows. The flag for a failed login stays false throughout: the row for
    // 401 shows that the status is enough.
    const CWebDAVFailure f = CWebDAVFailure::classify(
        status, QNetworkReply::NetworkError(networkError), timedOut, false, networkError == 105);
    QCOMPARE(f.failed, failed);
    if (failed)
        QCOMPARE(int(f.error), error);
    QCOMPARE(f.proxyAuthentication, proxy);
    QVERIFY(!f.timeOut);
    // A time-out outweighs a status of 200, which is what remains when the head arrived and the
    // body then stopped.
    const CWebDAVFailure t
        = CWebDAVFailure::classify(200, QNetworkReply::OperationCanceledError, true, false, false);
    QVERIFY(t.failed && t.timeOut);
}

void tst_WebDavRequest::rangedGetIgnoredRangeWritesOnlyTheBlock()
{
    const QUrl url = m_Proxy->url(QStringLiteral("open")).resolved(QUrl(QStringLiteral("range.bin")));
    QByteArray content;
    // The alphabet repeats every 26 bytes, so the block at 100 begins with 'w' (100 % 26 = 22) and
    // the file with 'a'. The two results compared below cannot be mistaken for each other.
    for (int i = 0; i < 1000; ++i)
        content += char('a' + i % 26);
    CWebDAVImpl impl;
    impl.setRequestURL(url);
    QCOMPARE(runRequest(impl, [&] { impl.put(content); }), 0);
    // Honoured: exactly the block.
    QByteArray bytes;
    QBuffer target(&bytes);
    target.open(QIODevice::WriteOnly);
    QCOMPARE(runRequest(impl, [&] { impl.get(100, 50, &target); }), 0);
    QCOMPARE(impl.getLastStatusCode(), 206);
    QCOMPARE(bytes, content.mid(100, 50));
    // Ignored: the server sends everything, exactly 50 bytes are written and the rest dropped.
    CFaultRule ignore;
    // With this rule the server sends all 1000 bytes with status 200.
    ignore.method = "GET";
    ignore.action = CFaultRule::eIgnoreRange;
    m_Proxy->addRule(ignore);
    bytes.clear();
    // The buffer stands at position 50 after the first download. Without going back, the next
    // bytes would be written behind a gap.
    target.seek(0);
    QCOMPARE(runRequest(impl, [&] { impl.get(100, 50, &target); }), 0);
    QCOMPARE(impl.getLastStatusCode(), 200);
    QCOMPARE(impl.error(), QNetworkReply::NoError);
    // The bytes written are 0 to 49 and not 100 to 149. The limit holds for the amount; the status
    // of 200 instead of 206 is what tells a caller that the block is not the one asked for.
    QCOMPARE(bytes, content.left(50));
}

// The server sends a page with its 404. It must not be written to the target, where it would pass
// for the file's content.
void tst_WebDavRequest::errorBodyNeverReachesTheDevice()
{
    QByteArray bytes;
    QBuffer target(&bytes);
    target.open(QIODevice::WriteOnly);
    CWebDAVImpl impl;
    impl.setRequestURL(m_Proxy->url(QStringLiteral("open")).resolved(QUrl(QStringLiteral("missing.bin"))));
    QCOMPARE(runRequest(impl, [&] { impl.get(CWebDAVImpl::CDownloadRange::ALL, &target); }), 0);
    QCOMPARE(impl.getLastStatusCode(), 404);
    QVERIFY(bytes.isEmpty());
}

// Asks the server directly at a location that compresses. 9000 bytes of repeated text would be
// worth compressing, so an answer without Content-Encoding shows that the request for plain bytes
// was respected.
void tst_WebDavRequest::identityEncodingOnCompressingLocation()
{
    const QByteArray content = QByteArray("compressible text ").repeated(500);
    CWebDAVImpl impl;
    impl.setRequestURL(m_Apache->url(QStringLiteral("deflate")).resolved(QUrl(QStringLiteral("t.txt"))));
    QCOMPARE(runRequest(impl, [&] { impl.put(content); }), 0);
    QCOMPARE(runRequest(impl, [&] { impl.get(); }), 0);
    QCOMPARE(impl.getLastStatusCode(), 200);
    QVERIFY(impl.getLastStatusHeader(QByteArrayLiteral("Content-Encoding")).isEmpty());
    QCOMPARE(impl.getData(), content);
}

void tst_WebDavRequest::timeOutEndsAStalledRequest()
{
    CFaultRule stall;
    stall.method = "PROPFIND";
    stall.action = CFaultRule::eStall;
    m_Proxy->addRule(stall);
    CWebDAVImpl impl;
    // 300 milliseconds is far below the 20 seconds runRequest() waits, so a result of 1 comes from
    // the object's own time-out and not from the test's patience.
    impl.setTimeoutInterval(300);
    impl.setRequestURL(m_Proxy->url(QStringLiteral("open")));
    QCOMPARE(runRequest(impl, [&] { impl.propfind(); }), 1);
    QCOMPARE(impl.error(), QNetworkReply::TimeoutError);
    QVERIFY(impl.timedOut());
    // Follows the time-out through to the classification: the five values a finished request
    // offers are passed on in the order classify() takes them.
    const CWebDAVFailure f = CWebDAVFailure::classify(impl.getLastStatusCode(), impl.error(), impl.timedOut(),
        impl.authenticationFailed(), impl.proxyAuthenticationFailed());
    QVERIFY(f.failed && f.timeOut);
}

void tst_WebDavRequest::timeOutCountsFromTheLastProgress_data()
{
    QTest::addColumn<int>("piecesSent");
    QTest::addColumn<bool>("timesOut");
    // 25 pieces a tenth of a second apart: the whole answer takes longer than the time-out.
    QTest::newRow("a body that keeps coming") << 25 << false;
    QTest::newRow("a body that stops coming") << 3 << true;
}

// The time-out ends a request that makes no progress for its interval, however long it ran
// before; a request whose body keeps coming runs on past it.
void tst_WebDavRequest::timeOutCountsFromTheLastProgress()
{
    QFETCH(int, piecesSent);
    QFETCH(bool, timesOut);
    const int pieces = 25;
    // The complete body is 25 times 1024 bytes, 25600 in all. At one piece per 100 milliseconds it
    // takes about 2.5 seconds, longer than the 1.5 seconds of the time-out set below.
    const QByteArray piece(1024, 'p');
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QTimer trickle;
    trickle.setInterval(100);
    QTcpSocket *peer = nullptr;
    QByteArray head;
    int sent = 0;
    connect(&server, &QTcpServer::newConnection, this, [&] {
        peer = server.nextPendingConnection();
        connect(peer, &QTcpSocket::readyRead, this, [&] {
            head += peer->readAll();
            // The answer's head goes out once: not before the request's head is complete, and not
            // again when more bytes arrive while the pieces are being sent.
            if (!head.contains("\r\n\r\n") || trickle.isActive())
                return;
            // The announced length is that of all 25 pieces, also in the row that sends 3. The
            // client is therefore left waiting for the rest, and that wait has to end in the
            // time-out.
            peer->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                + QByteArray::number(pieces * piece.size()) + "\r\n\r\n");
            trickle.start();
        });
    });
    // The timer goes on ticking after the last piece but sends nothing, so the connection stays
    // open and silent.
    connect(&trickle, &QTimer::timeout, this, [&] {
        if (sent < piecesSent && peer) {
            peer->write(piece);
            ++sent;
        }
    });
    CWebDAVImpl impl;
    impl.setTimeoutInterval(1500);
    impl.setRequestURL(QUrl(QStringLiteral("http://127.0.0.1:%1/slow.bin").arg(server.serverPort())));
    QCOMPARE(runRequest(
                 impl, [&] { impl.get(); }, 60000),
        timesOut ? 1 : 0);
    QCOMPARE(impl.timedOut(), timesOut);
    // Shows that the request really lived through the sending: in the long row all 25 pieces went
    // out, in the short one the 3 came before the silence.
    QCOMPARE(sent, piecesSent);
    if (timesOut)
        QCOMPARE(impl.error(), QNetworkReply::TimeoutError);
    else
        QCOMPARE(impl.getData(), piece.repeated(pieces));
}

void tst_WebDavRequest::bodyCutShortIsNoAnswer()
{
    const QUrl url = m_Proxy->url(QStringLiteral("open")).resolved(QUrl(QStringLiteral("cut.bin")));
    CWebDAVImpl impl;
    impl.setRequestURL(url);
    QCOMPARE(runRequest(impl, [&] { impl.put(QByteArray(20000, 'c')); }), 0);
    CFaultRule cut;
    cut.method = "GET";
    cut.action = CFaultRule::eCloseMidBody;
    m_Proxy->addRule(cut);
    // The flag is 1 although the status below is 200. The head arrived whole and the body did not,
    // so the status alone does not make a download complete.
    QCOMPARE(runRequest(impl, [&] { impl.get(); }), 1);
    QCOMPARE(impl.getLastStatusCode(), 200);
}

// Each row cuts the answer at another place, and closeAt decides the moment. With -1 the server
// closes right after writing; with 3000 it waits until the client has stored that many bytes, so
// the close arrives separately from the data.
void tst_WebDavRequest::answerCutShortIsTheDepotAway_data()
{
    QTest::addColumn<QByteArray>("verb");
    // What the server sends before it closes the connection.
    QTest::addColumn<QByteArray>("answer");
    // Closed once the target holds this many bytes (all of the body sent); -1: at once.
    QTest::addColumn<int>("closeAt");
    // The full body would be 6000 bytes, and the rows send 3000 of them. The chunk sizes are
    // hexadecimal: "1770" is 6000, a chunk cut in its middle, and "bb8" is 3000, a whole chunk
    // with the closing one missing.
    const QByteArray body(6000, 'b');
    const QByteArray lengthHead = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                  "Content-Length: 6000\r\n\r\n";
    const QByteArray chunkedHead = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                   "Transfer-Encoding: chunked\r\n\r\n";
    const QByteArray createdHead = "HTTP/1.1 201 Created\r\nServer: depot\r\nContent-Length: 0\r\n"
                                   "Location: http://127.0.0.1/cut.bin\r\nConnection: keep-alive\r\n\r\n";
    QTest::newRow("Content-Length, half the body") << QByteArray("GET") << lengthHead + body.left(3000) << -1;
    QTest::newRow("Content-Length, half the body, taken")
        << QByteArray("GET") << lengthHead + body.left(3000) << 3000;
    QTest::newRow("Content-Length, the head alone") << QByteArray("GET") << lengthHead << -1;
    // Qt cannot tell a chunked body the close cut from a whole one once it reads the close with
    // the last bytes: the close comes after the client took them.
    QTest::newRow("chunked, cut in a chunk")
        << QByteArray("GET") << chunkedHead + "1770\r\n" + body.left(3000) << 3000;
    QTest::newRow("chunked, without the last chunk")
        << QByteArray("GET") << chunkedHead + "bb8\r\n" + body.left(3000) + "\r\n"
        << 3000;
    // Answers without a body, cut at half their bytes: the head.
    QTest::newRow("a bodiless 201, half its head")
        << QByteArray("PUT") << createdHead.left(createdHead.size() / 2) << -1;
    // The blank line that ends the head is missing, so even this status without a body is not a
    // complete answer.
    QTest::newRow("a 204, its status line alone")
        << QByteArray("DELETE") << QByteArray("HTTP/1.1 204 No Content\r\n") << -1;
    QTest::newRow("closed without an answer") << QByteArray("GET") << QByteArray() << -1;
}

// The server closes the connection before its answer is whole: the depot cannot be reached for
// now (an outage), told as such, never as an unknown error, whatever Qt kept of the head.
void tst_WebDavRequest::answerCutShortIsTheDepotAway()
{
    QFETCH(QByteArray, verb);
    QFETCH(QByteArray, answer);
    QFETCH(int, closeAt);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // Holds the socket whose close is put off. QPointer turns null when the socket is deleted, so
    // the check below does not follow a stale address.
    QPointer<QTcpSocket> held;
    connect(&server, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket *peer = server.nextPendingConnection()) {
            auto in = std::make_shared<QByteArray>();
            connect(peer, &QTcpSocket::readyRead, peer, [peer, in, answer, closeAt, &held] {
                *in += peer->readAll();
                // The whole request first: unread bytes would make the close a reset.
                const int headEnd = in->indexOf("\r\n\r\n");
                if (headEnd < 0)
                    return;
                QByteArray length;
                for (const QByteArray &line : in->left(headEnd).split('\n'))
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed();
                // Without a Content-Length the text is empty and toInt() gives 0, so a GET or
                // DELETE is complete with its head. The PUT is answered after its 60000 bytes are
                // in.
                if (in->size() < headEnd + 4 + length.toInt())
                    return;
                // Emptied so that later bytes do not find the same request again and trigger a
                // second answer.
                in->clear();
                peer->write(answer);
                if (closeAt >= 0)
                    held = peer;
                else
                    peer->disconnectFromHost();
            });
            connect(peer, &QTcpSocket::disconnected, peer, &QObject::deleteLater);
        }
    });
    QByteArray bytes;
    QBuffer target(&bytes);
    target.open(QIODevice::WriteOnly);
    // Called after received bytes went into the target, so the close follows once the client has
    // taken closeAt of them. In the rows with -1 held stays null and nothing happens here.
    connect(&target, &QIODevice::bytesWritten, this, [&] {
        if (held && bytes.size() >= closeAt)
            held->disconnectFromHost();
    });
    CWebDAVImpl impl;
    impl.setRequestURL(QUrl(QStringLiteral("http://127.0.0.1:%1/cut.bin").arg(server.serverPort())));
    QCOMPARE(runRequest(impl,
                 [&] {
                     if (verb == "GET")
                         impl.get(CWebDAVImpl::CDownloadRange::ALL, &target);
                     else
                         startRequest(impl, verb);
                 }),
        1);
    const QNetworkReply::NetworkError error = impl.error();
    const CWebDAVFailure f = CWebDAVFailure::classify(impl.getLastStatusCode(), error, impl.timedOut(),
        impl.authenticationFailed(), impl.proxyAuthenticationFailed());
    // Status and network error together, shown when one of the next checks fails; which of them Qt
    // reports differs with the place of the cut.
    const QByteArray seen
        = QByteArray::number(impl.getLastStatusCode()) + ' ' + QByteArray::number(int(error));
    QVERIFY2(f.failed, seen.constData());
    QVERIFY2(!f.timeOut, seen.constData());
    QVERIFY2(f.error == AProtocol::eHostNotReachable, seen.constData());
    // The same failure has to read alike for each consumer: no answer from the depot, not
    // reachable as a kind, and an outage when judged by status and network error.
    QCOMPARE(CDepotFailure::depotAnswerOf(f.error), int(CDepotFailure::eNoAnswer));
    QCOMPARE(int(CDepotFailure::fromInternalError(f.error).kind()), int(CDepotFailure::eNotReachable));
    QVERIFY(CDepotFailure::isOutage(f.status, error, f.timeOut));
}

// An empty password means that no credentials are given at all, which differs from wrong ones.
// Both have to end with 401.
void tst_WebDavRequest::authentication_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("status");
    QTest::newRow("basic right") << "basic" << QString::fromLatin1(CApacheDav::cPassword) << 201;
    QTest::newRow("basic wrong") << "basic"
                                 << "wrong-pw" << 401;
    QTest::newRow("basic none") << "basic" << QString() << 401;
    QTest::newRow("digest right") << "digest" << QString::fromLatin1(CApacheDav::cPassword) << 201;
    QTest::newRow("digest wrong") << "digest"
                                  << "wrong-pw" << 401;
    QTest::newRow("digest none") << "digest" << QString() << 401;
}

void tst_WebDavRequest::authentication()
{
    QFETCH(QString, location);
    QFETCH(QString, password);
    QFETCH(int, status);
    // The file must not exist, because a PUT that creates one is answered with 201, the status the
    // rows with the right password expect.
    m_Apache->clean();
    TestSupport::LogCapture log;
    CWebDAVImpl impl;
    impl.setRequestURL(m_Apache->url(location).resolved(QUrl(QStringLiteral("auth.txt"))));
    if (!password.isEmpty())
        impl.addAuthorization(QString::fromLatin1(CApacheDav::cUser), password);
    // Uses a spy of its own instead of runRequest(), since the number of signals is checked too:
    // the exchange of challenge and credentials must not report an end more than once.
    QSignalSpy spy(&impl, &CWebDAVImpl::requestFinished);
    impl.put(QByteArray("secret content"));
    QVERIFY(spy.wait(20000));
    // Ends at once with the server's answer, never by the time-out.
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.first().at(0).toBool(), false);
    QCOMPARE(impl.getLastStatusCode(), status);
    QCOMPARE(impl.authenticationFailed(), status == 401);
    if (status == 401) {
        const CWebDAVFailure f = CWebDAVFailure::classify(impl.getLastStatusCode(), impl.error(),
            impl.timedOut(), impl.authenticationFailed(), impl.proxyAuthenticationFailed());
        QCOMPARE(f.error, AProtocol::eAuthenticationFailed);
        QVERIFY(!f.timeOut);
    }
    // Neither the right nor the wrong password may appear in the log. The capture starts before
    // the request object is made, so its setup is covered as well.
    QVERIFY(!log.contains(QString::fromLatin1(CApacheDav::cPassword)));
    QVERIFY(!log.contains(QStringLiteral("wrong-pw")));
}

void tst_WebDavRequest::selfSignedCertificateRefused()
{
    CWebDAVImpl impl;
    impl.setRequestURL(m_Apache->url(QStringLiteral("open"), true));
    // The handshake fails before there is an HTTP answer, so the request ends with the flag set.
    // certificateRefused() and the text are what separate this from an unreachable server.
    QCOMPARE(runRequest(impl, [&] { impl.propfind(); }), 1);
    QVERIFY(impl.certificateRefused());
    QCOMPARE(impl.error(), QNetworkReply::SslHandshakeFailedError);
    QVERIFY2(impl.lastErrorText().contains(QStringLiteral("not trusted")), qPrintable(impl.lastErrorText()));
    QVERIFY(impl.lastErrorText().contains(QStringLiteral("certificate authority")));
}

// The capital words in the locations are filled in by the test once the ports are known. Listings
// and writes follow a redirect within the same origin alone, while a GET may also be fetched from
// another server.
void tst_WebDavRequest::redirects_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QByteArray>("location");
    // The status the request ends with (0: none came), and whether it ends as an answer of the
    // depot's, as the network's own (another host), as a depot that moved (another scheme or port
    // of its host), or as a storage server that gave no answer.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("same origin") << QByteArray("PROPFIND") << QByteArray("SAME") << 207 << "depot";
    QTest::newRow("a listing to another host")
        << QByteArray("PROPFIND") << QByteArray("http://127.0.0.2:9") << 302 << "foreign";
    QTest::newRow("a listing to https on the host")
        << QByteArray("PROPFIND") << QByteArray("https://127.0.0.1:PORT") << 302 << "moved";
    // The same host with another port counts as a depot that moved. It is told to the caller
    // instead of being followed, because this is a write.
    QTest::newRow("a write to another port") << QByteArray("PUT") << QByteArray("STORAGE") << 302 << "moved";
    // A storage split: objects come from another server that serves the same files.
    QTest::newRow("an object to another port")
        << QByteArray("GET") << QByteArray("STORAGE") << 200 << "depot";
    QTest::newRow("an object to another host")
        << QByteArray("GET") << QByteArray("OTHERHOST") << 200 << "depot";
    QTest::newRow("an object to a host name") << QByteArray("GET") << QByteArray("NAMED") << 200 << "depot";
    QTest::newRow("an object to a server that is not there")
        << QByteArray("GET") << QByteArray("http://127.0.0.1:9") << 0 << "storage";
    QTest::newRow("an object to an untrusted https server")
        << QByteArray("GET") << QByteArray("https://127.0.0.1:TLSPORT") << 0 << "storage";
    // Something answers in the depot's place: the request ends after the storage server's second
    // redirect to itself.
    QTest::newRow("an object redirected without end")
        << QByteArray("GET") << QByteArray("LOOP") << 302 << "foreign";
}

void tst_WebDavRequest::redirects()
{
    QFETCH(QByteArray, verb);
    QFETCH(QByteArray, location);
    QFETCH(int, status);
    QFETCH(QString, outcome);
    m_Apache->clean();
    QVERIFY(TestSupport::writeFile(
        m_Apache->folder(QStringLiteral("open")) + QStringLiteral("/r.txt"), "content"));
    QVERIFY(m_Apache->handOver(m_Apache->folder(QStringLiteral("open"))));
    // The storage server: another port (or another address) that serves the same files.
    CFaultProxy storage(m_Apache->port());
    const bool otherHost = location == "OTHERHOST";
    QVERIFY(otherHost ? storage.listen(QHostAddress(QStringLiteral("127.0.0.2"))) : storage.listen());
    const QByteArray storagePort = QByteArray::number(storage.port());
    if (location == "SAME")
        location = "http://127.0.0.1:" + QByteArray::number(m_Proxy->port());
    else if (location == "STORAGE")
        location = "http://127.0.0.1:" + storagePort;
    else if (otherHost)
        location = "http://127.0.0.2:" + storagePort;
    else if (location == "NAMED")
        location = "http://localhost:" + storagePort;
    else if (location == "LOOP")
        location = "http://127.0.0.1:" + storagePort;
    // TLSPORT goes first because it contains PORT; the other way round, its ending would be
    // replaced by the proxy's port and leave "TLS" in front of it.
    location.replace("TLSPORT", QByteArray::number(m_Apache->tlsPort()));
    location.replace("PORT", QByteArray::number(m_Proxy->port()));
    if (QTest::currentDataTag() == QLatin1String("an object redirected without end")) {
        // The rule names neither a method nor a count, so the storage server sends each request
        // back to itself.
        CFaultRule again;
        again.action = CFaultRule::eRedirect;
        again.status = 302;
        again.location = "http://127.0.0.1:" + storagePort;
        storage.addRule(again);
    }
    const QUrl url = m_Proxy->url(QStringLiteral("open")).resolved(QUrl(QStringLiteral("r.txt")));
    CWebDAVImpl impl;
    impl.addAuthorization(QStringLiteral("someone"), QStringLiteral("pw-not-for-others"));
    impl.setRequestURL(url);
    CFaultRule redirect;
    redirect.method = verb;
    // Redirects the first request only. In the row with the same origin the second one arrives at
    // the same proxy and has to get the real listing.
    redirect.nth = 1;
    redirect.action = CFaultRule::eRedirect;
    redirect.status = 302;
    redirect.location = location;
    m_Proxy->addRule(redirect);
    const int finished = runRequest(impl, [&] {
        if (verb == "GET")
            impl.get();
        else if (verb == "PUT")
            impl.put(QByteArray("data"));
        else
            impl.propfind();
    });
    QCOMPARE(finished, outcome == "depot" ? 0 : 1);
    QCOMPARE(impl.getLastStatusCode(), status);
    // foreignAnswer() covers both cases in which the depot itself did not answer, and movedTo()
    // then singles out the one where the host stayed the same. storageNotReachable() is filled in
    // the remaining failure, so a caller can tell the three apart.
    QCOMPARE(impl.foreignAnswer(), outcome == "foreign" || outcome == "moved");
    QCOMPARE(!impl.movedTo().isEmpty(), outcome == "moved");
    QCOMPARE(!impl.storageNotReachable().isEmpty(), outcome == "storage");
    if (outcome == "moved")
        QCOMPARE(impl.movedTo().host(), QStringLiteral("127.0.0.1"));
    // Two requests reach the proxy when the redirect leads back to it, which the status 207 marks.
    // Otherwise the proxy sees the first one alone.
    QCOMPARE(m_Proxy->count(verb), status == 207 ? 2 : 1);
    if (verb == "GET" && status == 200)
        QCOMPARE(impl.getData(), QByteArray("content"));
    // The depot's credentials never reach another server, whatever it asks.
    for (const CRecordedRequest &request : storage.requests())
        QVERIFY2(request.header("Authorization").isEmpty(), request.path.constData());
    // The storage server is asked twice and then given up. Where a GET succeeds, one request to it
    // is enough.
    if (QTest::currentDataTag() == QLatin1String("an object redirected without end"))
        QCOMPARE(storage.requests().size(), 2);
    else if (status == 200)
        QCOMPARE(storage.requests().size(), 1);
}

void tst_WebDavRequest::memoryBodyCapped()
{
    CFaultRule huge;
    huge.method = "PROPFIND";
    huge.action = CFaultRule::eHugeBody;
    huge.status = 207;
    // 1024 bytes more than a body kept in memory may have. The status of 207 makes the answer look
    // like an ordinary listing, so the size alone ends it.
    huge.size = CWebDAVImpl::cMaxMemoryBody + 1024;
    m_Proxy->addRule(huge);
    CWebDAVImpl impl;
    impl.setRequestURL(m_Proxy->url(QStringLiteral("open")));
    QCOMPARE(runRequest(impl, [&] { impl.propfind(CWebDAVImpl::eQueryAll, 1); }), 1);
    QVERIFY(impl.bodyTooLarge());
    // What was received up to the limit may remain, but the data kept must not grow past it.
    QVERIFY(impl.getData().size() <= CWebDAVImpl::cMaxMemoryBody);
}

// Two objects stand for two clients of one address. The second gets 423, which is an answer and
// therefore ends with flag 0. The token of the first is needed to release the lock, and releasing
// it also leaves no lock behind on the shared server.
void tst_WebDavRequest::lockIsExclusive()
{
    const QUrl slot = m_Apache->url(QStringLiteral("open")).resolved(QUrl(QStringLiteral("slot-lock")));
    CWebDAVImpl first;
    CWebDAVImpl second;
    first.setRequestURL(slot);
    second.setRequestURL(slot);
    QCOMPARE(runRequest(first, [&] { first.lock(30); }), 0);
    QCOMPARE(first.getLastStatusCode(), 200);
    const QByteArray token = first.lastLockToken();
    QVERIFY(token.startsWith("opaquelocktoken:"));
    QCOMPARE(runRequest(second, [&] { second.lock(30); }), 0);
    QCOMPARE(second.getLastStatusCode(), 423);
    QCOMPARE(runRequest(first, [&] { first.unlock(token); }), 0);
    QCOMPARE(first.getLastStatusCode(), 204);
}

// The call is dropped with a log entry and no requestFinished follows. Code that waits for the
// signal has to make sure of the slash beforehand.
void tst_WebDavRequest::mkcolWithoutSlashSendsNothing()
{
    CWebDAVImpl impl;
    impl.setRequestURL(m_Proxy->url(QStringLiteral("open")).resolved(QUrl(QStringLiteral("noslash"))));
    QSignalSpy spy(&impl, &CWebDAVImpl::requestFinished);
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("endsWith")));
    impl.mkcol();
    QVERIFY(!spy.wait(200));
    QCOMPARE(m_Proxy->requests().size(), 0);
}

// On this level an abort with nothing to end is logged as critical, though it sends no signal.
// CWebDAV::abort() is held to more: in the same situation it must log nothing, which the
// protocol's test checks.
void tst_WebDavRequest::abortWithoutRequest()
{
    CWebDAVImpl impl;
    QSignalSpy spy(&impl, &CWebDAVImpl::requestFinished);
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("abort without request")));
    impl.abort();
    QCoreApplication::processEvents();
    QCOMPARE(spy.size(), 0);
}

void tst_WebDavRequest::abortEndsTheRequest()
{
    CFaultRule stall;
    stall.method = "GET";
    stall.action = CFaultRule::eStall;
    m_Proxy->addRule(stall);
    CWebDAVImpl impl;
    impl.setRequestURL(m_Proxy->url(QStringLiteral("open")).resolved(QUrl(QStringLiteral("a.bin"))));
    QSignalSpy spy(&impl, &CWebDAVImpl::requestFinished);
    impl.get();
    // The abort has to meet a request that has reached the proxy, so the test waits for it to be
    // counted.
    QTRY_COMPARE(m_Proxy->count("GET"), 1);
    impl.abort();
    // The end may be signalled inside abort() or afterwards from the event loop. wait() would miss
    // the first case, so the size is looked at before it.
    QVERIFY(spy.size() == 1 || spy.wait(5000));
    QCOMPARE(spy.first().at(0).toBool(), true);
    // An abort leaves OperationCanceledError, whereas the object's own time-out leaves
    // TimeoutError.
    QCOMPARE(impl.error(), QNetworkReply::OperationCanceledError);
}

// With no proxy set, a plain http request is answered with the default proxy type instead of
// "none"; https and socket queries keep "none". A proxy that is set passes through unchanged for
// both schemes.
void tst_WebDavRequest::proxyAnswers_data()
{
    QTest::addColumn<int>("application");
    QTest::addColumn<bool>("socketsThroughSocks");
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("queryType");
    QTest::addColumn<int>("answer");
    const int url = int(QNetworkProxyQuery::UrlRequest);
    const int socket = int(QNetworkProxyQuery::TcpSocket);
    const int none = int(QNetworkProxy::NoProxy);
    const int http = int(QNetworkProxy::HttpProxy);
    const int socks = int(QNetworkProxy::Socks5Proxy);
    const int byDefault = int(QNetworkProxy::DefaultProxy);
    QTest::newRow("direct http") << none << false << "http://depot.invalid/a" << url << byDefault;
    // QUrl turns the scheme into lower case, and the answer has to be the same as in the row
    // above.
    QTest::newRow("direct http, upper case") << none << false << "HTTP://depot.invalid/a" << url << byDefault;
    QTest::newRow("direct https left alone") << none << false << "https://depot.invalid/a" << url << none;
    QTest::newRow("http proxy") << http << false << "http://depot.invalid/a" << url << http;
    QTest::newRow("http proxy, https") << http << false << "https://depot.invalid/a" << url << http;
    QTest::newRow("socks proxy") << socks << false << "http://depot.invalid/a" << url << socks;
    QTest::newRow("socket query left alone") << none << false << "http://depot.invalid/a" << socket << none;
    // The connection would resolve the default to the SOCKS proxy: "none" must stay.
    QTest::newRow("direct, sockets through socks") << none << true << "http://depot.invalid/a" << url << none;
}

void tst_WebDavRequest::proxyAnswers()
{
    QFETCH(int, application);
    QFETCH(bool, socketsThroughSocks);
    QFETCH(QString, url);
    QFETCH(int, queryType);
    QFETCH(int, answer);
    // Port 3128 serves as a mark: finding it in the answer shows that the proxy set for the
    // application was handed on, not merely one of the same type.
    const QNetworkProxy proxy = application == int(QNetworkProxy::NoProxy)
        ? QNetworkProxy(QNetworkProxy::NoProxy)
        : QNetworkProxy(QNetworkProxy::ProxyType(application), QStringLiteral("127.0.0.1"), 3128);
    SApplicationProxy settings(proxy, socketsThroughSocks ? new CSocketsOnlyThroughSocks : nullptr);
    const QUrl target(url);
    const QNetworkProxyQuery query = queryType == int(QNetworkProxyQuery::UrlRequest)
        ? QNetworkProxyQuery(target)
        : QNetworkProxyQuery(target.host(), 80, QString(), QNetworkProxyQuery::TcpSocket);
    CWebDAVProxyFactory factory;
    const QList<QNetworkProxy> proxies = factory.queryProxy(query);
    QVERIFY(!proxies.isEmpty());
    QCOMPARE(int(proxies.first().type()), answer);
    // The types for "none" and "default" carry no address, so there is no port to compare.
    if (answer != int(QNetworkProxy::NoProxy) && answer != int(QNetworkProxy::DefaultProxy))
        QCOMPARE(proxies.first().port(), quint16(3128));
}

void tst_WebDavRequest::requestsTakeTheApplicationsProxy_data()
{
    QTest::addColumn<bool>("throughProxy");
    QTest::addColumn<QByteArray>("verb");
    QTest::newRow("direct GET") << false << QByteArray("GET");
    QTest::newRow("direct PUT") << false << QByteArray("PUT");
    QTest::newRow("direct PROPFIND") << false << QByteArray("PROPFIND");
    QTest::newRow("proxy GET") << true << QByteArray("GET");
    QTest::newRow("proxy PUT") << true << QByteArray("PUT");
    QTest::newRow("proxy PROPFIND") << true << QByteArray("PROPFIND");
}

// Direct requests reach the depot in origin form; with an HTTP proxy set for the application
// they go to the proxy, which is asked for the depot's absolute URL.
void tst_WebDavRequest::requestsTakeTheApplicationsProxy()
{
    QFETCH(bool, throughProxy);
    QFETCH(QByteArray, verb);
    // Both peers listen in every row. The one that should be passed over can therefore be reached,
    // and its empty record below means something.
    CRecordingPeer depot;
    CRecordingPeer proxy;
    QVERIFY(depot.listen());
    QVERIFY(proxy.listen());
    const QNetworkProxy setting = throughProxy
        ? QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port())
        : QNetworkProxy(QNetworkProxy::NoProxy);
    // In place before the request object is made, and taken back when the test function is left,
    // also after a failed check.
    SApplicationProxy settings(setting);
    // A name nothing resolves: only the proxy can answer for it.
    const QUrl url = throughProxy ? QUrl(QStringLiteral("http://depot.invalid/s/a"))
                                  : QUrl(QStringLiteral("http://127.0.0.1:%1/s/a").arg(depot.port()));
    CWebDAVImpl impl;
    impl.setRequestURL(url);
    // Two requests from the same object, so the choice of route is checked for a repeated request
    // as well as for the first.
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(runRequest(impl,
                     [&] {
                         if (verb == "GET")
                             impl.get();
                         else if (verb == "PUT")
                             impl.put(QByteArray("data"));
                         else
                             impl.propfind(CWebDAVImpl::eQuerySlot, 0);
                     }),
            0);
        QCOMPARE(impl.getLastStatusCode(), verb == "PUT" ? 201 : verb == "PROPFIND" ? 207 : 200);
    }
    const QList<CRecordingPeer::SSeen> seen = throughProxy ? proxy.seen() : depot.seen();
    QCOMPARE((throughProxy ? depot : proxy).seen().size(), 0);
    QCOMPARE(seen.size(), 2);
    // A proxy is asked with the absolute URL, because the line has to name the server to forward
    // to; the depot itself is asked with the path alone.
    const QByteArray target = throughProxy ? QByteArray("http://depot.invalid/s/a") : QByteArray("/s/a");
    for (const CRecordingPeer::SSeen &s : seen)
        QCOMPARE(s.line, verb + ' ' + target + " HTTP/1.1");
}

void tst_WebDavRequest::connectionsKeptOrClosed_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<int>("connections");
    // The test function has the same count in a constant of its own. The two have to be changed
    // together, or the rows with one connection per request no longer fit.
    const int requests = 4;
    QTest::newRow("GET keeps one") << QByteArray("GET") << 1;
    QTest::newRow("MOVE keeps one") << QByteArray("MOVE") << 1;
    QTest::newRow("PUT one each") << QByteArray("PUT") << requests;
    QTest::newRow("PROPFIND one each") << QByteArray("PROPFIND") << requests;
}

// Requests without a body share one kept connection; each with a body has one of its own,
// closed after its answer.
void tst_WebDavRequest::connectionsKeptOrClosed()
{
    QFETCH(QByteArray, verb);
    QFETCH(int, connections);
    const int requests = 4;
    CRecordingPeer depot;
    QVERIFY(depot.listen());
    const QUrl base(QStringLiteral("http://127.0.0.1:%1/s/").arg(depot.port()));
    CWebDAVImpl impl;
    for (int i = 0; i < requests; ++i) {
        // Each request has another address on the same server, so sharing a connection depends on
        // the server and not on the URL.
        impl.setRequestURL(base.resolved(QUrl(QStringLiteral("r%1").arg(i))));
        QCOMPARE(runRequest(impl,
                     [&] {
                         if (verb == "GET")
                             impl.get();
                         else if (verb == "MOVE")
                             impl.move(base.resolved(QUrl(QStringLiteral("t%1").arg(i))), false);
                         else if (verb == "PUT")
                             impl.put(QByteArray("data"));
                         else
                             impl.propfind(CWebDAVImpl::eQuerySlot, 0);
                     }),
            0);
    }
    QCOMPARE(depot.seen().size(), requests);
    // The number of requests was checked just before, so this one tells how they were spread: 1
    // means that all four used the same connection, 4 that each opened its own.
    QCOMPARE(depot.connections(), connections);
}

void tst_WebDavRequest::earlyAnswerReachesTheCaller_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::newRow("GET") << QByteArray("GET");
    QTest::newRow("PUT") << QByteArray("PUT");
    QTest::newRow("PROPFIND") << QByteArray("PROPFIND");
}

// A server that answers before it has read the body and then shuts its side: the answer is the
// outcome, sent once, not a lost connection.
void tst_WebDavRequest::earlyAnswerReachesTheCaller()
{
    QFETCH(QByteArray, verb);
    CRecordingPeer depot;
    QVERIFY(depot.listen());
    // Set before the request. The peer then answers 400 as soon as the head is in and shuts its
    // sending side, while a PUT may still have most of its 60000 bytes to send.
    depot.answerEarly();
    CWebDAVImpl impl;
    impl.setRequestURL(QUrl(QStringLiteral("http://127.0.0.1:%1/s/a").arg(depot.port())));
    // The flag must be 0: an answer was received, although the server closed its side before the
    // body was read.
    QCOMPARE(runRequest(impl, [&] { startRequest(impl, verb); }), 0);
    QCOMPARE(impl.getLastStatusCode(), 400);
    // One entry shows that the request was not started over after the early close; a second head
    // would be dropped by the draining peer, so the result above would not have come from it.
    QCOMPARE(depot.seen().size(), 1);
}

// Makes the program's main function. The moc output included below belongs to the test class,
// whose Q_OBJECT stands in this source file.
QTEST_MAIN(tst_WebDavRequest)
#include "tst_webdavrequest.moc"
