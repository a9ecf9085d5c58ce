// Whether an answer is the depot's, judged by what its request expects and never by its type
// alone; the wait a server asks for (Retry-After, seconds or an HTTP-date) and its bound; where a
// redirect may be followed, and the causes the windows are told. Pure rules: no server, no wait.
#include "ReaderWriter/HostServerCom/CDepotAnswerJudge.h"
#include "ReaderWriter/HostServerCom/CDepotAwayCause.h"
#include "ReaderWriter/HostServerCom/CDepotFailure.h"

#include <QtTest>

class TstDepotAnswerJudge : public QObject
{
    Q_OBJECT

private slots:
    void init() { CDepotFailure::forgetAll(); }

    void answerIsTheDepots_data();
    void answerIsTheDepots();
    void objectOfAnotherLength_data();
    void objectOfAnotherLength();
    void keepsObjectName_data();
    void keepsObjectName();
    void movedDepot_data();
    void movedDepot();
    void htmlDocument_data();
    void htmlDocument();
    void retryAfter_data();
    void retryAfter();
    void askedWaitIsBounded();
    void redirect_data();
    void redirect();
    void causeIsCarried_data();
    void causeIsCarried();
    void answerForgetsTheCause();
    void laterCauseOfTheSameServer_data();
    void laterCauseOfTheSameServer();
    void severalServersOfOneHost_data();
    void severalServersOfOneHost();
};

void TstDepotAnswerJudge::answerIsTheDepots_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("ranged");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qint64>("objectSize");
    QTest::addColumn<qint64>("contentLength");
    QTest::addColumn<bool>("depots");

    const QByteArray page = "<!DOCTYPE html><html><head><title>Sign in</title></head><body></body></html>";
    const QByteArray listing = "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\"></D:multistatus>";
    // A listing is a multistatus, whatever else comes with 2xx.
    QTest::newRow("PROPFIND 207") << QByteArray("PROPFIND") << 207 << false << listing << qint64(0)
                                  << qint64(-1) << true;
    QTest::newRow("PROPFIND text 200")
        << QByteArray("PROPFIND") << 200 << false << QByteArray("OK\n") << qint64(0) << qint64(3) << false;
    QTest::newRow("PROPFIND 200 without body")
        << QByteArray("PROPFIND") << 200 << false << QByteArray() << qint64(0) << qint64(0) << false;
    QTest::newRow("PROPFIND 204") << QByteArray("PROPFIND") << 204 << false << QByteArray() << qint64(0)
                                  << qint64(0) << false;
    QTest::newRow("PROPFIND 207 that is a page")
        << QByteArray("PROPFIND") << 207 << false << page << qint64(0) << qint64(-1) << false;
    // An object's bytes: 200, or 206 to a range; never a web page.
    QTest::newRow("GET 200") << QByteArray("GET") << 200 << false << QByteArray("\x01\x02") << qint64(0)
                             << qint64(2) << true;
    QTest::newRow("GET 206 to a range")
        << QByteArray("GET") << 206 << true << QByteArray("\x01\x02") << qint64(10) << qint64(2) << true;
    QTest::newRow("GET 206 unasked") << QByteArray("GET") << 206 << false << QByteArray("\x01") << qint64(0)
                                     << qint64(1) << false;
    QTest::newRow("GET 204") << QByteArray("GET") << 204 << false << QByteArray() << qint64(0) << qint64(0)
                             << false;
    QTest::newRow("GET page typed anything")
        << QByteArray("GET") << 200 << false << page << qint64(0) << qint64(page.size()) << false;
    // rclone types a blob beginning "<p " as text/html: no document, the depot's (damaged) object.
    QTest::newRow("GET fragment") << QByteArray("GET") << 206 << true << QByteArray("<p class=x>garbage")
                                  << qint64(18) << qint64(18) << true;
    QTest::newRow("GET one line of text") << QByteArray("GET") << 200 << false << QByteArray("Please wait\n")
                                          << qint64(0) << qint64(12) << true;
    // A depot that serves no ranges sends the whole object. A whole untyped answer of another
    // length is the depot's object cut short (damaged), not a page (see objectOfAnotherLength).
    QTest::newRow("GET whole answer of the object's length")
        << QByteArray("GET") << 200 << true << QByteArray("x") << qint64(5000) << qint64(5000) << true;
    QTest::newRow("GET whole untyped answer of another length")
        << QByteArray("GET") << 200 << true << QByteArray("x") << qint64(5000) << qint64(12) << true;
    QTest::newRow("GET whole answer, size unknown")
        << QByteArray("GET") << 200 << true << QByteArray("x") << qint64(0) << qint64(12) << true;
    // Writes, moves and locks: the statuses WebDAV defines; their bodies may be small pages of
    // the server's own (Apache's "201 Created").
    QTest::newRow("PUT 201 with the server's page")
        << QByteArray("PUT") << 201 << false << page << qint64(0) << qint64(-1) << true;
    QTest::newRow("PUT 204") << QByteArray("PUT") << 204 << false << QByteArray() << qint64(0) << qint64(0)
                             << true;
    QTest::newRow("PUT 200") << QByteArray("PUT") << 200 << false << QByteArray("OK") << qint64(0)
                             << qint64(2) << true;
    QTest::newRow("PUT 202") << QByteArray("PUT") << 202 << false << QByteArray() << qint64(0) << qint64(0)
                             << false;
    QTest::newRow("DELETE 204") << QByteArray("DELETE") << 204 << false << QByteArray() << qint64(0)
                                << qint64(0) << true;
    QTest::newRow("DELETE 202") << QByteArray("DELETE") << 202 << false << QByteArray() << qint64(0)
                                << qint64(0) << false;
    QTest::newRow("MKCOL 201") << QByteArray("MKCOL") << 201 << false << page << qint64(0) << qint64(-1)
                               << true;
    QTest::newRow("MKCOL 200") << QByteArray("MKCOL") << 200 << false << QByteArray("OK") << qint64(0)
                               << qint64(2) << false;
    QTest::newRow("MOVE 201") << QByteArray("MOVE") << 201 << false << QByteArray() << qint64(0) << qint64(0)
                              << true;
    QTest::newRow("MOVE 200") << QByteArray("MOVE") << 200 << false << QByteArray("OK") << qint64(0)
                              << qint64(2) << false;
    QTest::newRow("LOCK 200") << QByteArray("LOCK") << 200 << false << QByteArray("<?xml version=\"1.0\"?>")
                              << qint64(0) << qint64(-1) << true;
    QTest::newRow("LOCK 204") << QByteArray("LOCK") << 204 << false << QByteArray() << qint64(0) << qint64(0)
                              << false;
    QTest::newRow("UNLOCK 204") << QByteArray("UNLOCK") << 204 << false << QByteArray() << qint64(0)
                                << qint64(0) << true;
    QTest::newRow("HEAD 200 typed as a page")
        << QByteArray("HEAD") << 200 << false << QByteArray() << qint64(0) << qint64(5000) << true;
    QTest::newRow("HEAD 204") << QByteArray("HEAD") << 204 << false << QByteArray() << qint64(0) << qint64(0)
                              << false;
}

void TstDepotAnswerJudge::answerIsTheDepots()
{
    QFETCH(QByteArray, verb);
    QFETCH(int, status);
    QFETCH(bool, ranged);
    QFETCH(QByteArray, body);
    QFETCH(qint64, objectSize);
    QFETCH(qint64, contentLength);
    QFETCH(bool, depots);
    QCOMPARE(
        CDepotAnswerJudge::isDepotSuccess(verb, status, ranged, body, objectSize, contentLength), depots);
}

void TstDepotAnswerJudge::objectOfAnotherLength_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qint64>("contentLength");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<bool>("depots");
    const QByteArray page = "<!DOCTYPE html><html><body>Sign in</body></html>";
    // No page: the depot's object, cut short on the depot (an interrupted copy, a full disk).
    QTest::newRow("empty, untyped") << QByteArray() << qint64(0) << QByteArray() << true;
    QTest::newRow("empty, typed as text") << QByteArray() << qint64(0) << QByteArray("text/plain") << true;
    QTest::newRow("short, untyped") << QByteArray("\x01\x02") << qint64(2) << QByteArray() << true;
    QTest::newRow("short, typed as data")
        << QByteArray("\x01\x02") << qint64(2) << QByteArray("application/octet-stream") << true;
    // A text for a person: what the network shows in the depot's place.
    QTest::newRow("a line of text") << QByteArray("Please wait\n") << qint64(12) << QByteArray("text/plain")
                                    << false;
    QTest::newRow("a page, untyped") << page << qint64(page.size()) << QByteArray() << false;
    QTest::newRow("xhtml") << QByteArray("x") << qint64(1) << QByteArray("Application/XHTML+xml") << false;
}

void TstDepotAnswerJudge::objectOfAnotherLength()
{
    QFETCH(QByteArray, body);
    QFETCH(qint64, contentLength);
    QFETCH(QByteArray, type);
    QFETCH(bool, depots);
    QCOMPARE(CDepotAnswerJudge::isDepotSuccess("GET", 200, true, body, 5000, contentLength, type), depots);
    // The object's own length is the object, whatever type it came with.
    QVERIFY(CDepotAnswerJudge::isDepotSuccess("GET", 200, true, QByteArray("x"), 5000, 5000, type));
}

void TstDepotAnswerJudge::keepsObjectName_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("keeps");
    const QString blob = QStringLiteral("http://dav.example/dav/space/data/AB/0123_1");
    QTest::newRow("the same path elsewhere")
        << blob << QStringLiteral("http://files.example/dav/space/data/AB/0123_1") << true;
    QTest::newRow("below another root")
        << blob << QStringLiteral("http://files.example/store/0123_1") << true;
    QTest::newRow("a folder") << QStringLiteral("http://dav.example/dav/space/log/0L/")
                              << QStringLiteral("http://files.example/dav/space/log/0L/") << true;
    QTest::newRow("a sign-in path") << blob << QStringLiteral("http://portal.example/login") << false;
    QTest::newRow("the name in the query")
        << blob << QStringLiteral("http://portal.example/?from=0123_1") << false;
    QTest::newRow("only ends alike") << blob << QStringLiteral("http://files.example/x0123_1") << false;
    QTest::newRow("the root") << QStringLiteral("http://dav.example/")
                              << QStringLiteral("http://files.example/") << false;
}

void TstDepotAnswerJudge::keepsObjectName()
{
    QFETCH(QString, current);
    QFETCH(QString, target);
    QFETCH(bool, keeps);
    QCOMPARE(CDepotAnswerJudge::keepsObjectName(QUrl(current), QUrl(target)), keeps);
}

void TstDepotAnswerJudge::movedDepot_data()
{
    QTest::addColumn<QString>("depot");
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("moved");
    const QString depot = QStringLiteral("http://127.0.0.1:8080/basic/Shared/");
    QTest::newRow("a log object's request")
        << depot << QStringLiteral("http://127.0.0.1:8080/basic/Shared/log/0L/E15M")
        << QStringLiteral("https://127.0.0.1:8443/basic/Shared/log/0L/E15M")
        << QStringLiteral("https://127.0.0.1:8443/basic/Shared/");
    QTest::newRow("the depot's own folder")
        << depot << depot << QStringLiteral("https://127.0.0.1/basic/Shared/")
        << QStringLiteral("https://127.0.0.1/basic/Shared/");
    QTest::newRow("a depot named without its slash")
        << QStringLiteral("http://127.0.0.1:8080/basic/Shared")
        << QStringLiteral("http://127.0.0.1:8080/basic/Shared/data/AB/01_1")
        << QStringLiteral("https://127.0.0.1/basic/Shared/data/AB/01_1")
        << QStringLiteral("https://127.0.0.1/basic/Shared");
    QTest::newRow("below another root")
        << depot << QStringLiteral("http://127.0.0.1:8080/basic/Shared/data/AB/01_1")
        << QStringLiteral("https://dav.example/new/Shared/data/AB/01_1")
        << QStringLiteral("https://dav.example/new/Shared/");
    QTest::newRow("to another path: as it stands")
        << depot << QStringLiteral("http://127.0.0.1:8080/basic/Shared/data/AB/01_1")
        << QStringLiteral("https://127.0.0.1/welcome") << QStringLiteral("https://127.0.0.1/welcome");
    QTest::newRow("no user information nor query")
        << depot << QStringLiteral("http://127.0.0.1:8080/basic/Shared/log/0L/1M")
        << QStringLiteral("https://anna:secret@127.0.0.1/basic/Shared/log/0L/1M?k=1")
        << QStringLiteral("https://127.0.0.1/basic/Shared/");
}

void TstDepotAnswerJudge::movedDepot()
{
    QFETCH(QString, depot);
    QFETCH(QString, request);
    QFETCH(QString, target);
    QFETCH(QString, moved);
    QCOMPARE(CDepotFailure::movedDepot(QUrl(depot), QUrl(request), QUrl(target)).toString(), moved);
}

void TstDepotAnswerJudge::htmlDocument_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<bool>("document");
    QTest::addColumn<bool>("mayBecome");
    QTest::newRow("doctype") << QByteArray("<!DOCTYPE html><html>") << true << false;
    QTest::newRow("doctype in lower case") << QByteArray("<!doctype html>") << true << false;
    QTest::newRow("html element") << QByteArray("<html lang=\"en\"><head>") << true << false;
    QTest::newRow("after blanks and a byte order mark")
        << QByteArray("\xEF\xBB\xBF\r\n  <HTML>") << true << false;
    QTest::newRow("xhtml after its declaration and a comment")
        << QByteArray("<?xml version=\"1.0\"?>\n<!-- portal --><html xmlns=\"x\">") << true << false;
    QTest::newRow("a body alone") << QByteArray("<body>Sign in</body>") << true << false;
    QTest::newRow("a fragment") << QByteArray("<p class=\"x\">text") << false << false;
    QTest::newRow("an element that only begins alike") << QByteArray("<htmlfoo>") << false << false;
    QTest::newRow("a log slot") << QByteArray("1.0,XX,ABC;package") << false << false;
    QTest::newRow("binary") << QByteArray("\x00\x01<html>", 8) << false << false;
    QTest::newRow("an XML listing") << QByteArray("<?xml version=\"1.0\"?><D:multistatus>") << false << false;
    QTest::newRow("empty") << QByteArray() << false << true;
    QTest::newRow("the start of a doctype") << QByteArray("  <!DOC") << false << true;
    QTest::newRow("the start of html") << QByteArray("<ht") << false << true;
    QTest::newRow("an open declaration") << QByteArray("<?xml version=") << false << true;
}

void TstDepotAnswerJudge::htmlDocument()
{
    QFETCH(QByteArray, start);
    QFETCH(bool, document);
    QFETCH(bool, mayBecome);
    QCOMPARE(CDepotAnswerJudge::isHtmlDocument(start), document);
    QCOMPARE(CDepotAnswerJudge::mayBecomeHtmlDocument(start), mayBecome);
}

void TstDepotAnswerJudge::retryAfter_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<qint64>("ms");
    const qint64 bound = CDepotFailure::cMaxAskedWaitMs;
    QTest::newRow("none") << QByteArray() << qint64(-1);
    QTest::newRow("seconds") << QByteArray("30") << qint64(30000);
    QTest::newRow("seconds with blanks") << QByteArray(" 120 ") << qint64(120000);
    QTest::newRow("zero") << QByteArray("0") << qint64(0);
    QTest::newRow("seconds beyond the bound") << QByteArray("86400") << bound;
    QTest::newRow("a huge number") << QByteArray("99999999999999999999") << bound;
    QTest::newRow("negative") << QByteArray("-5") << qint64(-1);
    QTest::newRow("a fraction") << QByteArray("1.5") << qint64(-1);
    QTest::newRow("words") << QByteArray("soon") << qint64(-1);
    QTest::newRow("an HTTP-date 90 s on") << QByteArray("Wed, 21 Oct 2015 07:29:30 GMT") << qint64(90000);
    QTest::newRow("the obsolete date form")
        << QByteArray("Wednesday, 21-Oct-15 07:29:00 GMT") << qint64(60000);
    QTest::newRow("asctime's form") << QByteArray("Wed Oct 21 07:28:10 2015") << qint64(10000);
    QTest::newRow("a date past") << QByteArray("Wed, 21 Oct 2015 07:00:00 GMT") << qint64(0);
    QTest::newRow("a date a day on") << QByteArray("Thu, 22 Oct 2015 07:28:00 GMT") << bound;
    QTest::newRow("a damaged date") << QByteArray("Wed, 32 Oct 2015 07:28:00 GMT") << qint64(-1);
}

void TstDepotAnswerJudge::retryAfter()
{
    QFETCH(QByteArray, header);
    QFETCH(qint64, ms);
    const QDateTime now(QDate(2015, 10, 21), QTime(7, 28, 0), Qt::UTC);
    QCOMPARE(CDepotFailure::retryAfterMs(header, now), ms);
}

void TstDepotAnswerJudge::askedWaitIsBounded()
{
    const QUrl depot(QStringLiteral("http://127.0.0.1:8080/dav/space"));
    const QUrl other(QStringLiteral("http://127.0.0.1:8081/dav/space"));
    const qint64 t0 = 5000000;
    QCOMPARE(CDepotFailure::askedWaitLeftMs(depot, t0), qint64(0));
    CDepotFailure::noteAskedWait(depot, 30000, t0);
    QCOMPARE(CDepotFailure::askedWaitLeftMs(depot, t0 + 10000), qint64(20000));
    // Per server: another port of the host asked nothing.
    QCOMPARE(CDepotFailure::askedWaitLeftMs(other, t0 + 10000), qint64(0));
    QCOMPARE(CDepotFailure::askedWaitLeftMs(depot, t0 + 30000), qint64(0));
    // Whatever a server asks, the wait is ours to bound.
    CDepotFailure::noteAskedWait(depot, 24 * 3600 * 1000, t0);
    QCOMPARE(CDepotFailure::askedWaitLeftMs(depot, t0), CDepotFailure::cMaxAskedWaitMs);
}

void TstDepotAnswerJudge::redirect_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("outcome");
    const QString depot = QStringLiteral("http://dav.example:8080/dav/space/blobs/1");
    QTest::newRow("same origin") << QByteArray("PROPFIND") << depot
                                 << QStringLiteral("http://dav.example:8080/dav/other/blobs/1")
                                 << int(CDepotAnswerJudge::eFollow);
    QTest::newRow("an object to another host")
        << QByteArray("GET") << depot << QStringLiteral("http://files.example/blobs/1")
        << int(CDepotAnswerJudge::eFollowElsewhere);
    QTest::newRow("an object to another port")
        << QByteArray("GET") << depot << QStringLiteral("http://dav.example:8081/dav/space/blobs/1")
        << int(CDepotAnswerJudge::eFollowElsewhere);
    QTest::newRow("an object to https")
        << QByteArray("GET") << depot << QStringLiteral("https://dav.example/dav/space/blobs/1")
        << int(CDepotAnswerJudge::eFollowElsewhere);
    QTest::newRow("a listing to https on the host")
        << QByteArray("PROPFIND") << depot << QStringLiteral("https://dav.example/dav/space/blobs/1")
        << int(CDepotAnswerJudge::eMoved);
    QTest::newRow("a write to another port")
        << QByteArray("PUT") << depot << QStringLiteral("http://dav.example:9090/dav/space/blobs/1")
        << int(CDepotAnswerJudge::eMoved);
    QTest::newRow("a listing to another host")
        << QByteArray("PROPFIND") << depot << QStringLiteral("http://portal.example/login")
        << int(CDepotAnswerJudge::eForeign);
    QTest::newRow("never from https to http")
        << QByteArray("GET") << QStringLiteral("https://dav.example/dav/space/blobs/1")
        << QStringLiteral("http://files.example/blobs/1") << int(CDepotAnswerJudge::eRefused);
    QTest::newRow("no web scheme") << QByteArray("GET") << depot << QStringLiteral("ftp://files.example/1")
                                   << int(CDepotAnswerJudge::eRefused);
    // A chain that left the depot once: its next hop is judged from where it stands.
    QTest::newRow("elsewhere, then from https to http")
        << QByteArray("GET") << QStringLiteral("https://files.example/blobs/1")
        << QStringLiteral("http://other.example/blobs/1") << int(CDepotAnswerJudge::eRefused);
}

void TstDepotAnswerJudge::redirect()
{
    QFETCH(QByteArray, verb);
    QFETCH(QString, current);
    QFETCH(QString, target);
    QFETCH(int, outcome);
    const QUrl depot(QStringLiteral("http://dav.example:8080/dav/space/blobs/1"));
    QCOMPARE(int(CDepotAnswerJudge::redirect(verb, QUrl(current), QUrl(target), depot)), outcome);
}

void TstDepotAnswerJudge::causeIsCarried_data()
{
    QTest::addColumn<int>("noted");
    QTest::addColumn<int>("road");
    QTest::addColumn<int>("told");
    const int page = CDepotFailure::ePageOfItsOwn;
    const int wait = CDepotFailure::eAsksToWait;
    const int moved = CDepotFailure::eMoved;
    const int storage = CDepotFailure::eStorageNotReachable;
    const int uploads = CDepotFailure::eUploadsElsewhere;
    const int storageLogin = CDepotFailure::eStorageAsksLogin;
    const int proxy = CDepotFailure::eProxyAsksLogin;
    const int realm = CDepotFailure::eRealmChanges;
    QTest::newRow("a page") << page << page << page;
    QTest::newRow("uploads sent elsewhere, on the page's road") << uploads << page << uploads;
    QTest::newRow("a storage server that asks for a login")
        << storageLogin << int(CDepotFailure::eNotReachable) << storageLogin;
    QTest::newRow("a proxy that asks for a login")
        << proxy << int(CDepotFailure::eProxyNotReachable) << proxy;
    QTest::newRow("a proxy's login on the refused login's road")
        << proxy << int(CDepotFailure::eLoginRefused) << proxy;
    QTest::newRow("a realm that changes, on the refused login's road")
        << realm << int(CDepotFailure::eLoginRefused) << realm;
    QTest::newRow("a move, on the page's road") << moved << page << moved;
    QTest::newRow("a wait") << wait << wait << wait;
    QTest::newRow("a storage server, on the lost connection's road")
        << storage << int(CDepotFailure::eNotReachable) << storage;
    QTest::newRow("a storage server, timed out") << storage << int(CDepotFailure::eTimeOut) << storage;
    // A cause of another road says nothing of this failure.
    QTest::newRow("a page, then a refused login")
        << page << int(CDepotFailure::eLoginRefused) << int(CDepotFailure::eLoginRefused);
    QTest::newRow("a wait, then a lost connection")
        << wait << int(CDepotFailure::eNotReachable) << int(CDepotFailure::eNotReachable);
}

void TstDepotAnswerJudge::causeIsCarried()
{
    QFETCH(int, noted);
    QFETCH(int, road);
    QFETCH(int, told);
    const QUrl depot(QStringLiteral("http://anna:secret@127.0.0.1:8080/dav/space?k=1"));
    CDepotFailure cause;
    switch (noted) {
    case CDepotFailure::eAsksToWait:
        cause = CDepotFailure::asksToWait(429, QDateTime());
        CDepotFailure::noteAskedWait(depot, 30000);
        break;
    case CDepotFailure::eMoved:
        cause = CDepotFailure::moved(QUrl(QStringLiteral("https://anna:secret@127.0.0.1/dav/space?k=1")));
        break;
    case CDepotFailure::eStorageNotReachable:
        cause = CDepotFailure::storageNotReachable(QUrl(QStringLiteral("http://anna@files.example:81/a/b")));
        break;
    case CDepotFailure::eUploadsElsewhere:
    case CDepotFailure::eStorageAsksLogin:
        cause = CDepotFailure::otherServer(
            CDepotFailure::EKind(noted), QUrl(QStringLiteral("http://anna@files.example:81/a/b")));
        break;
    case CDepotFailure::eProxyAsksLogin:
    case CDepotFailure::eRealmChanges:
        cause = CDepotFailure(CDepotFailure::EKind(noted), noted == CDepotFailure::eRealmChanges ? 401 : 407);
        break;
    default:
        cause = CDepotFailure(CDepotFailure::ePageOfItsOwn, 200);
        break;
    }
    CDepotFailure::noteCause(depot, cause);
    CDepotFailure::note(depot, CDepotFailure(CDepotFailure::EKind(road)));
    // The windows look the cause up by the depot's host.
    QUrl where;
    CDepotFailure failure;
    QVERIFY(CDepotFailure::lastFor(QStringLiteral("127.0.0.1"), where, failure));
    QCOMPARE(int(failure.kind()), told);
    QVERIFY(where.userInfo().isEmpty());
    const QString text = failure.causeText();
    QVERIFY2(
        !text.contains(QLatin1String("secret")) && !text.contains(QLatin1String("anna")), qPrintable(text));
    if (told == CDepotFailure::eAsksToWait) {
        // Until when: about the 30 s the server asked for.
        const qint64 left = QDateTime::currentDateTimeUtc().msecsTo(failure.until());
        QVERIFY2(left > 20000 && left <= 30000, qPrintable(QString::number(left)));
    }
    if (told == CDepotFailure::eMoved) {
        QCOMPARE(failure.where(), QUrl(QStringLiteral("https://127.0.0.1/dav/space")));
        QVERIFY2(text.contains(QLatin1String("https://127.0.0.1/dav/space")), qPrintable(text));
    }
    if (told == CDepotFailure::eProxyAsksLogin || told == CDepotFailure::eRealmChanges)
        QVERIFY2(!text.contains(QLatin1String("user name or password")), qPrintable(text));
    if (told == CDepotFailure::eUploadsElsewhere || told == CDepotFailure::eStorageAsksLogin) {
        QCOMPARE(failure.where(), QUrl(QStringLiteral("http://files.example:81")));
        QVERIFY2(text.contains(QLatin1String("files.example:81")), qPrintable(text));
    }
    if (told == CDepotFailure::eStorageNotReachable) {
        QCOMPARE(failure.where(), QUrl(QStringLiteral("http://files.example:81")));
        QVERIFY2(text.contains(QLatin1String("files.example:81")), qPrintable(text));
    }
}

void TstDepotAnswerJudge::answerForgetsTheCause()
{
    const QUrl depot(QStringLiteral("http://127.0.0.1:8080/dav/space"));
    CDepotFailure::noteCause(
        depot, CDepotFailure::moved(QUrl(QStringLiteral("https://127.0.0.1/dav/space"))));
    // The depot answered: what its requests met before says nothing of a later failure.
    CDepotFailure::note(depot, CDepotFailure());
    CDepotFailure::note(depot, CDepotFailure(CDepotFailure::ePageOfItsOwn));
    QUrl where;
    CDepotFailure failure;
    QVERIFY(CDepotFailure::lastFor(QStringLiteral("127.0.0.1"), where, failure));
    QCOMPARE(int(failure.kind()), int(CDepotFailure::ePageOfItsOwn));
    // A storage server that fails after the depot moved to https there: the move is told.
    CDepotFailure::noteCause(
        depot, CDepotFailure::moved(QUrl(QStringLiteral("https://127.0.0.1/dav/space"))));
    CDepotFailure::noteCause(
        depot, CDepotFailure::storageNotReachable(QUrl(QStringLiteral("https://127.0.0.1/"))));
    CDepotFailure::note(depot, CDepotFailure(CDepotFailure::ePageOfItsOwn));
    QVERIFY(CDepotFailure::lastFor(QStringLiteral("127.0.0.1"), where, failure));
    QCOMPARE(int(failure.kind()), int(CDepotFailure::eMoved));
}

void TstDepotAnswerJudge::laterCauseOfTheSameServer_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<QString>("firstServer");
    QTest::addColumn<int>("second");
    QTest::addColumn<QString>("secondServer");
    QTest::addColumn<int>("told");
    const int uploads = CDepotFailure::eUploadsElsewhere;
    const int login = CDepotFailure::eStorageAsksLogin;
    const int storage = CDepotFailure::eStorageNotReachable;
    const QString files = QStringLiteral("http://files.example:81/dav/space/log/1");
    const QString other = QStringLiteral("http://other.example:81/dav/space/log/1");
    // A fetch that follows the redirect meets that server's login or its silence; the uploads
    // that go there would not pass with a login either: they are what the person mends.
    QTest::newRow("uploads elsewhere, then that server's login")
        << uploads << files << login << files << uploads;
    QTest::newRow("uploads elsewhere, then that server away")
        << uploads << files << storage << files << uploads;
    // Another server's own cause, or one met before the uploads were sent away, is its own.
    QTest::newRow("uploads elsewhere, then another server's login")
        << uploads << files << login << other << login;
    QTest::newRow("a storage login, then uploads elsewhere") << login << files << uploads << files << uploads;
}

void TstDepotAnswerJudge::laterCauseOfTheSameServer()
{
    QFETCH(int, first);
    QFETCH(QString, firstServer);
    QFETCH(int, second);
    QFETCH(QString, secondServer);
    QFETCH(int, told);
    const QUrl depot(QStringLiteral("http://127.0.0.1:8080/dav/space/log/1"));
    const auto causeOf = [](int kind, const QString &server) {
        return kind == CDepotFailure::eStorageNotReachable
            ? CDepotFailure::storageNotReachable(QUrl(server))
            : CDepotFailure::otherServer(CDepotFailure::EKind(kind), QUrl(server));
    };
    CDepotFailure::noteCause(depot, causeOf(first, firstServer));
    CDepotFailure::noteCause(depot, causeOf(second, secondServer));
    CDepotFailure::note(depot, CDepotFailure(CDepotFailure::eNotReachable));
    QUrl where;
    CDepotFailure failure;
    QVERIFY(CDepotFailure::lastFor(depot, where, failure));
    QCOMPARE(int(failure.kind()), told);
}

void TstDepotAnswerJudge::severalServersOfOneHost_data()
{
    QTest::addColumn<bool>("depotFirst");
    QTest::newRow("the depot's failure noted first") << true;
    QTest::newRow("the depot's failure noted last") << false;
}

void TstDepotAnswerJudge::severalServersOfOneHost()
{
    // Two servers of one host (a depot that moved, another one that does not answer): each is told
    // its own cause, whichever was noted last and however the servers are stored.
    QFETCH(bool, depotFirst);
    const QUrl depot(QStringLiteral("http://127.0.0.1:8080/dav/space"));
    const QUrl other(QStringLiteral("http://127.0.0.1:9090/dav/other"));
    auto noteDepot = [&]() {
        CDepotFailure::noteCause(
            depot, CDepotFailure::moved(QUrl(QStringLiteral("https://127.0.0.1/dav/space"))));
        CDepotFailure::note(depot, CDepotFailure(CDepotFailure::ePageOfItsOwn));
    };
    auto noteOther = [&]() { CDepotFailure::note(other, CDepotFailure(CDepotFailure::eNotReachable)); };
    if (depotFirst) {
        noteDepot();
        noteOther();
    } else {
        noteOther();
        noteDepot();
    }
    QCOMPARE(int(CDepotAwayCause::ofDepot(depot).failure().kind()), int(CDepotFailure::eMoved));
    QCOMPARE(int(CDepotAwayCause::ofDepot(other).failure().kind()), int(CDepotFailure::eNotReachable));
    QUrl where;
    CDepotFailure failure;
    QVERIFY(CDepotFailure::lastFor(depot, where, failure));
    QCOMPARE(where.port(), 8080);
    QCOMPARE(int(failure.kind()), int(CDepotFailure::eMoved));
    // By the host alone: the one noted last.
    QVERIFY(CDepotFailure::lastFor(QStringLiteral("127.0.0.1"), where, failure));
    QCOMPARE(where.port(), depotFirst ? 9090 : 8080);
    QVERIFY(!CDepotFailure::lastFor(QUrl(QStringLiteral("http://127.0.0.1:7070/")), where, failure));
}

QTEST_GUILESS_MAIN(TstDepotAnswerJudge)
#include "tst_depotanswerjudge.moc"
