// Basic credentials sent at once to an origin that accepted them before, against
// Apache mod_dav (its access log counts the 401s) and the fault proxy (it records
// the Authorization header): never to another origin, never over a redirect away
// from it; Digest keeps the challenge road; a refused header falls back once.
#include "WebDavSupport.h"

#include "ReaderWriter/HostServerCom/CWebDAV2.h"
#include "ReaderWriter/HostServerCom/CWebDAVImpl.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Runs one request and waits for its end; the error flag, or -1 when none came.
int preauthRun(CWebDAVImpl &impl, const std::function<void()> &request)
{
    // The spy connects before the request starts, and wait() then looks for an emission made while
    // it runs the event loop, so requestFinished must arrive after request() has returned.
    QSignalSpy spy(&impl, &CWebDAVImpl::requestFinished);
    request();
    // A request that has not ended after 20 seconds gives -1, which matches neither of the values
    // callers compare with, so a hang shows up as a failed test.
    if (!spy.wait(20000))
        return -1;
    // 0 does not mean the server agreed: a PUT refused with 401 ends with 0 as well, while a
    // redirect that is not followed ends with 1. Callers therefore check getLastStatusCode() too.
    return spy.takeFirst().at(0).toBool() ? 1 : 0;
}

QString preauthUser()
{
    return QString::fromLatin1(CApacheDav::cUser);
}

QString preauthPassword()
{
    return QString::fromLatin1(CApacheDav::cPassword);
}

} // namespace

// All tests share one Apache and two proxies started once in initTestCase(). What they must not
// share is the static record in CWebDAVBasicOrigins and the proxies' rules and recordings, which
// init() empties before every data row. Qt Test pairs each X_data() slot with the test X() and
// runs the test once per row.
class tst_WebDavPreAuth : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void basicOnlyRealm_data();
    void basicOnlyRealm();
    void origins_data();
    void origins();
    void unauthorisedPerRequest_data();
    void unauthorisedPerRequest();
    void headerOnlyToItsOrigin_data();
    void headerOnlyToItsOrigin();
    void redirects_data();
    void redirects();
    void refusedHeaderFallsBackOnce_data();
    void refusedHeaderFallsBackOnce();
    void streamedBodyFromItsStart();

private:
    // Lines of the access log whose path contains `part`: all, and those answered `status`.
    int logged(const QByteArray &part, int status = 0) const;
    void preauthorise(const QUrl &base);

    // Members are destroyed in reverse order, so the proxies go before the server behind them, and
    // the directory goes last.
    std::unique_ptr<TestSupport::TempDir> m_Dir;
    std::unique_ptr<CApacheDav> m_Apache;
    std::unique_ptr<CFaultProxy> m_Proxy;
    // A second proxy before the same Apache: same host and same content, but another port and so
    // another origin.
    std::unique_ptr<CFaultProxy> m_Other;
};

void tst_WebDavPreAuth::initTestCase()
{
    QString error;
    QVERIFY2(WebDavTest::startBed(m_Dir, m_Apache, m_Proxy, error), qPrintable(error));
    // Needs the port of the running Apache, hence after startBed().
    m_Other.reset(new CFaultProxy(m_Apache->port()));
    QVERIFY(m_Other->listen());
}

void tst_WebDavPreAuth::init()
{
    // The record is static and outlives each CWebDAVImpl. An origin left from an earlier row would
    // get the header at once, and the first PUT of the "basic" loop would no longer be challenged:
    // 100 requests instead of 101.
    CWebDAVBasicOrigins::clear();
    for (CFaultProxy *proxy : {m_Proxy.get(), m_Other.get()}) {
        proxy->clearRules();
        proxy->clearRequests();
    }
}

int tst_WebDavPreAuth::logged(const QByteArray &part, int status) const
{
    // The file is read afresh on each call, so the count can be polled while the server is still
    // writing. A log that cannot be opened gives -1, which equals no expected count.
    QFile file(m_Apache->accessLogPath());
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    int n = 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // Field 1 is searched for the path and field 2 holds the status. The empty piece after the
        // last newline has a single field and is dropped here.
        if (fields.size() < 3 || !fields.at(1).contains(part))
            continue;
        if (status == 0 || fields.at(2).toInt() == status)
            ++n;
    }
    return n;
}

// One PUT through the given base that leaves its origin pre-authorised.
void tst_WebDavPreAuth::preauthorise(const QUrl &base)
{
    CWebDAVImpl impl;
    impl.addAuthorization(preauthUser(), preauthPassword());
    // resolved() replaces what follows the last slash, so the base has to end in a slash for the
    // file to land inside the collection.
    impl.setRequestURL(base.resolved(QUrl(QStringLiteral("first.txt"))));
    QCOMPARE(preauthRun(impl, [&] { impl.put(QByteArray("first")); }), 0);
    // 201 when first.txt is new, 204 when it replaces an older one: redirects() comes here without
    // cleaning the server first, so both can occur.
    QVERIFY(impl.getLastStatusCode() == 201 || impl.getLastStatusCode() == 204);
    QVERIFY(CWebDAVBasicOrigins::contains(base, preauthUser()));
}

void tst_WebDavPreAuth::basicOnlyRealm_data()
{
    // A null realm means the origin must not be pre-authorised, because something other than Basic
    // is offered or nothing usable is. An empty realm, as in "no realm", still means Basic alone.
    QTest::addColumn<QList<QByteArray>>("headers");
    QTest::addColumn<QString>("realm");
    using L = QList<QByteArray>;
    QTest::newRow("basic") << L {"Basic realm=\"depot\""} << "depot";
    QTest::newRow("case and token") << L {"basic REALM=depot"} << "depot";
    QTest::newRow("comma in realm") << L {"Basic realm=\"a, b\", charset=\"UTF-8\""} << "a, b";
    QTest::newRow("escaped quote") << L {"Basic realm=\"say \\\"hi\\\"\""} << "say \"hi\"";
    QTest::newRow("no realm") << L {"Basic"} << "";
    QTest::newRow("digest") << L {"Digest realm=\"depot\", nonce=\"abc\", qop=\"auth\""} << QString();
    QTest::newRow("digest and basic")
        << L {"Digest realm=\"d\", nonce=\"n\"", "Basic realm=\"d\""} << QString();
    // Two challenges may share one header, split by a comma, so the comma has to be told from one
    // between parameters or, as in "a, b", inside quotes.
    QTest::newRow("basic and other joined") << L {"Basic realm=\"d\", Negotiate"} << QString();
    QTest::newRow("other then basic")
        << L {"Newauth realm=\"apps\", type=1, Basic realm=\"simple\""} << QString();
    QTest::newRow("token68") << L {"Negotiate abc=="} << QString();
    QTest::newRow("none") << L {} << QString();
    QTest::newRow("garbage") << L {"=\"x\""} << QString();
}

void tst_WebDavPreAuth::basicOnlyRealm()
{
    QFETCH(QList<QByteArray>, headers);
    QFETCH(QString, realm);
    const QString got = CWebDAVBasicOrigins::basicOnlyRealm(headers);
    QCOMPARE(got, realm);
    // QString() == "" is true in Qt, so the comparison above cannot tell "no realm" from a
    // refusal; only isNull() can.
    QCOMPARE(got.isNull(), realm.isNull());
}

void tst_WebDavPreAuth::origins_data()
{
    // What counts is scheme, host, port and user together; the path plays no part. The refused
    // rows each differ from the accepted one in a single one of these.
    QTest::addColumn<QString>("accepted");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("preauthorised");
    const QString u = preauthUser();
    QTest::newRow("same origin other path") << "http://h.example:8080/a/"
                                            << "http://h.example:8080/b/c" << u << true;
    QTest::newRow("host case") << "http://H.Example:8080/a/"
                               << "http://h.example:8080/a/" << u << true;
    QTest::newRow("default port") << "https://h.example/a/"
                                  << "https://h.example:443/a/" << u << true;
    QTest::newRow("other port") << "http://h.example:8080/a/"
                                << "http://h.example:8081/a/" << u << false;
    QTest::newRow("other host") << "http://h.example:8080/a/"
                                << "http://g.example:8080/a/" << u << false;
    QTest::newRow("https to http") << "https://h.example:8443/a/"
                                   << "http://h.example:8443/a/" << u << false;
    // Port 80 is written out on both sides so that the scheme alone differs; with default ports
    // the row would pass on the port difference.
    QTest::newRow("http to https") << "http://h.example:80/a/"
                                   << "https://h.example:80/a/" << u << false;
    QTest::newRow("other user") << "http://h.example:8080/a/"
                                << "http://h.example:8080/a/"
                                << "other" << false;
}

void tst_WebDavPreAuth::origins()
{
    QFETCH(QString, accepted);
    QFETCH(QString, asked);
    QFETCH(QString, user);
    QFETCH(bool, preauthorised);
    CWebDAVBasicOrigins::remember(QUrl(accepted), QStringLiteral("depot"), preauthUser());
    QCOMPARE(CWebDAVBasicOrigins::contains(QUrl(asked), user), preauthorised);
    // In the refused rows nothing is stored under this key, so forgetting an unknown origin must
    // be harmless. In the others the entry has to go even when asked for in another spelling, such
    // as :443 for the default port.
    CWebDAVBasicOrigins::forget(QUrl(asked), user);
    QVERIFY(!CWebDAVBasicOrigins::contains(QUrl(asked), user));
}

// A loop of PUTs, each with a request object of its own (as the depot's operations use them).
void tst_WebDavPreAuth::unauthorisedPerRequest_data()
{
    // Each PUT ends in one 201, so requests = puts + unauthorised: 100 + 1 = 101 for Basic, 20 +
    // 21 = 41 for Digest, 20 + 0 = 20 for the open location.
    QTest::addColumn<QString>("location");
    QTest::addColumn<int>("puts");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("unauthorised");
    // Basic: the first PUT is challenged, the others carry the header at once.
    QTest::newRow("basic") << "basic" << 100 << 101 << 1;
    // Digest keeps the challenge road: one 401 per PUT, and one more while its scheme is learnt.
    QTest::newRow("digest") << "digest" << 20 << 41 << 21;
    QTest::newRow("open") << "open" << 20 << 20 << 0;
}

void tst_WebDavPreAuth::unauthorisedPerRequest()
{
    QFETCH(QString, location);
    QFETCH(int, puts);
    QFETCH(int, requests);
    QFETCH(int, unauthorised);
    // Every PUT below expects 201, the answer for a newly created file, so no loop file may remain
    // from before.
    m_Apache->clean();
    const QByteArray part = "/" + location.toLatin1() + "/loop-";
    for (int i = 0; i < puts; ++i) {
        // A new object on each turn: what the first PUT learnt can reach the second only through
        // the static record, not through state kept in the object.
        CWebDAVImpl impl;
        impl.addAuthorization(preauthUser(), preauthPassword());
        impl.setRequestURL(m_Apache->url(location).resolved(QUrl(QStringLiteral("loop-%1.txt").arg(i))));
        QCOMPARE(preauthRun(impl, [&] { impl.put(QByteArray("content ") + QByteArray::number(i)); }), 0);
        QCOMPARE(impl.getLastStatusCode(), 201);
    }
    // The server writes its log line after the answer.
    QTRY_COMPARE(logged(part), requests);
    // Once the total has been reached the log is complete for this loop, so these two need no
    // polling.
    QCOMPARE(logged(part, 401), unauthorised);
    QCOMPARE(logged(part, 201), puts);
    qInfo(
        "%s: %d requests, %d answered 401, for %d PUTs", qPrintable(location), requests, unauthorised, puts);
}

void tst_WebDavPreAuth::headerOnlyToItsOrigin_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("sentAtOnce");
    QTest::newRow("same origin") << "same" << true;
    QTest::newRow("other port") << "other" << false;
}

void tst_WebDavPreAuth::headerOnlyToItsOrigin()
{
    QFETCH(QString, target);
    QFETCH(bool, sentAtOnce);
    m_Apache->clean();
    preauthorise(m_Proxy->url(QStringLiteral("basic")));
    CFaultProxy *proxy = target == QLatin1String("same") ? m_Proxy.get() : m_Other.get();
    // Drops the requests made by preauthorise(), whose first PUT went out without the header.
    proxy->clearRequests();
    CWebDAVImpl impl;
    impl.addAuthorization(preauthUser(), preauthPassword());
    impl.setRequestURL(proxy->url(QStringLiteral("basic")).resolved(QUrl(QStringLiteral("second.txt"))));
    QCOMPARE(preauthRun(impl, [&] { impl.put(QByteArray("second")); }), 0);
    QCOMPARE(impl.getLastStatusCode(), 201);
    const QList<CRecordedRequest> seen = proxy->requests();
    // One request when the header went along at once; otherwise two, a bare one that is challenged
    // and its repeat with credentials.
    QCOMPARE(seen.size(), sentAtOnce ? 1 : 2);
    QCOMPARE(seen.first().header("Authorization").isEmpty(), !sentAtOnce);
    // Answering its own challenge pre-authorises the other origin too, for itself.
    QVERIFY(CWebDAVBasicOrigins::contains(proxy->url(QStringLiteral("basic")), preauthUser()));
}

void tst_WebDavPreAuth::redirects_data()
{
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<bool>("followed");
    // A listing sent to another port or scheme of the host is not followed: the depot moved there
    // (no answer of the depot's at its address).
    QTest::newRow("same origin") << QByteArray("SAME") << true;
    QTest::newRow("other port") << QByteArray("OTHER") << false;
    QTest::newRow("other scheme") << QByteArray("https://127.0.0.1:SAMEPORT") << false;
}

void tst_WebDavPreAuth::redirects()
{
    QFETCH(QByteArray, location);
    QFETCH(bool, followed);
    const QByteArray same = QByteArray::number(m_Proxy->port());
    location.replace("SAMEPORT", same);
    location.replace("SAME", "http://127.0.0.1:" + same);
    location.replace("OTHER", "http://127.0.0.1:" + QByteArray::number(m_Other->port()));
    const QUrl base = m_Proxy->url(QStringLiteral("basic"));
    preauthorise(base);
    // The bare first PUT of preauthorise() must not be among the recorded requests, since the loop
    // below demands the header on each of them.
    m_Proxy->clearRequests();
    CFaultRule redirect;
    redirect.method = "PROPFIND";
    // Only the first PROPFIND is redirected. In the "same origin" row the second one reaches
    // Apache and gets its 207, which makes the two counted below; 307 keeps the method unchanged.
    redirect.nth = 1;
    redirect.action = CFaultRule::eRedirect;
    redirect.status = 307;
    redirect.location = location;
    m_Proxy->addRule(redirect);
    CWebDAVImpl impl;
    impl.addAuthorization(preauthUser(), preauthPassword());
    impl.setRequestURL(base);
    QCOMPARE(preauthRun(impl, [&] { impl.propfind(); }), followed ? 0 : 1);
    QCOMPARE(impl.movedTo().isEmpty(), followed);
    QCOMPARE(impl.getLastStatusCode(), followed ? 207 : 307);
    QCOMPARE(m_Proxy->count("PROPFIND"), followed ? 2 : 1);
    for (const CRecordedRequest &r : m_Proxy->requests())
        QVERIFY(!r.header("Authorization").isEmpty());
    // The other origin must see no request at all, not even one without credentials.
    QCOMPARE(m_Other->requests().size(), 0);
}

void tst_WebDavPreAuth::refusedHeaderFallsBackOnce_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("requests");
    // The header refused, the answered challenge refused again: fails as without the header.
    QTest::newRow("wrong password") << "wrong-pw" << 401 << 2;
    // The realm asks again (the server forgot it): the challenge road succeeds.
    QTest::newRow("challenged again") << "REALM" << 201 << 2;
}

void tst_WebDavPreAuth::refusedHeaderFallsBackOnce()
{
    QFETCH(QString, password);
    QFETCH(int, status);
    QFETCH(int, requests);
    m_Apache->clean();
    const QUrl base = m_Proxy->url(QStringLiteral("basic"));
    preauthorise(base);
    m_Proxy->clearRequests();
    // "REALM" is a marker, not a password: the row uses the right password and has the proxy
    // answer the first PUT with a 401 instead.
    if (password == QLatin1String("REALM")) {
        password = preauthPassword();
        CFaultRule challenge;
        challenge.method = "PUT";
        challenge.nth = 1;
        challenge.status = 401;
        challenge.headers << qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"again\""));
        // Added after preauthorise(), whose own PUT would otherwise use up the rule.
        m_Proxy->addRule(challenge);
    }
    TestSupport::LogCapture log;
    CWebDAVImpl impl;
    impl.addAuthorization(preauthUser(), password);
    impl.setRequestURL(base.resolved(QUrl(QStringLiteral("refused.txt"))));
    QCOMPARE(preauthRun(impl, [&] { impl.put(QByteArray("refused")); }), 0);
    QCOMPARE(impl.getLastStatusCode(), status);
    QCOMPARE(impl.authenticationFailed(), status == 401);
    const QList<CRecordedRequest> seen = m_Proxy->requests();
    QCOMPARE(seen.size(), requests);
    // Both carry the header: the first sent at once, the second in answer to the challenge.
    for (const CRecordedRequest &r : seen)
        QVERIFY(!r.header("Authorization").isEmpty());
    if (status == 401) {
        const CWebDAVFailure f = CWebDAVFailure::classify(impl.getLastStatusCode(), impl.error(),
            impl.timedOut(), impl.authenticationFailed(), impl.proxyAuthenticationFailed());
        QCOMPARE(f.error, AProtocol::eAuthenticationFailed);
        // Forgotten: the next request takes the challenge road again.
        QVERIFY(!CWebDAVBasicOrigins::contains(base, preauthUser()));
    } else {
        QVERIFY(CWebDAVBasicOrigins::contains(base, preauthUser()));
    }
    QVERIFY(!log.contains(preauthPassword()));
    QVERIFY(!log.contains(QStringLiteral("wrong-pw")));
    // The header holds user and password in base64, which a search for the plain password would
    // miss, so its whole value is looked for as well.
    QVERIFY(!log.contains(QString::fromLatin1(seen.first().header("Authorization"))));
}

// A body device not at its start when handed over is sent again from there after the challenge.
void tst_WebDavPreAuth::streamedBodyFromItsStart()
{
    m_Apache->clean();
    QByteArray bytes("skipped|the body");
    QBuffer device(&bytes);
    QVERIFY(device.open(QIODevice::ReadOnly));
    // "skipped|" is 8 bytes long, so the device stands at the "t" of "the body".
    QVERIFY(device.seek(8));
    CWebDAVImpl impl;
    impl.addAuthorization(preauthUser(), preauthPassword());
    impl.setRequestURL(m_Apache->url(QStringLiteral("basic")).resolved(QUrl(QStringLiteral("device.txt"))));
    // init() has emptied the record, so this PUT is challenged and its body is needed twice.
    // Rewinding to 0 would store "skipped|the body", and not rewinding would leave nothing to send
    // the second time.
    QCOMPARE(preauthRun(impl, [&] { impl.put(&device); }), 0);
    QCOMPARE(impl.getLastStatusCode(), 201);
    // Read from the server's folder on disk, so the check does not depend on the client under
    // test.
    QFile stored(m_Apache->folder(QStringLiteral("basic")) + QStringLiteral("/device.txt"));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), QByteArray("the body"));
}

QTEST_MAIN(tst_WebDavPreAuth)
#include "tst_webdavpreauth.moc"
