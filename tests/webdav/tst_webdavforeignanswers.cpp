// Answers that are not the depot's, against Apache mod_dav behind the fault proxy: a web page of
// the network where a listing, a lock or a depot object was expected (a sign-in page answering
// every request "200 OK"), a line of text or an answer without a type in the same place, the
// network's 511, a server that asks to wait (429, 503 with Retry-After), or a redirect to another
// host or to the very URL asked for. Each operation ends at once, after a handful of requests, as a depot
// that cannot be reached (never a damaged object, never a loop of requests), writes nothing of the answer
// anywhere, and the cause is named for the person. A redirect of an object's GET to another
// server is followed: that server not answering is a storage server that cannot be reached.
// What the depot's own set-up answers is told as such: an object cut short on the depot is a
// damaged object, a depot forcing https is named by its own address there, a depot that sends
// its uploads to another server or whose storage server asks for a login of its own is told so,
// and neither a proxy's 407 nor a realm that changes at every answer is a wrong password.
#include "WebDavSupport.h"

#include "ReaderWriter/HostServerCom/CDepotAwayCause.h"
#include "ReaderWriter/HostServerCom/CDepotFailure.h"
#include "ReaderWriter/HostServerCom/CWebDAV.h"
#include "ReaderWriter/HostServerCom/CWebDAV2.h"
#include "ReaderWriter/HostServerCom/CWebDAVImpl.h"
#include "ReaderWriter/HostServerCom/CWebDAVLayout.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include <memory>

namespace {

const QString cBlobId = QStringLiteral("0123456789ABCDEFGHIJ_1");
const uint cPageSize = 4;
// Requests one operation may make once the network answers in the depot's place: the one that
// met the page and the clean-ups of what the operation may have left (each meets the page too).
const int cMaxRequestsPerOperation = 6;

const QByteArray cSignInPage = "<!DOCTYPE html><html><head><title>Welcome to the hotel network</title></head>"
                               "<body><form action=\"/login\">Room number <input name=\"room\"/></form>"
                               "</body></html>";

// The proxy answers every request with the page, as the network does until one signs in.
CFaultRule signInRule()
{
    CFaultRule rule;
    rule.action = CFaultRule::eStatus;
    rule.status = 200;
    rule.to = cSignInPage;
    rule.headers = {qMakePair(QByteArray("Content-Type"), QByteArray("text/html; charset=utf-8"))};
    return rule;
}

QByteArray content(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char('a' + (i * 7) % 23);
    return bytes;
}

} // namespace

class tst_WebDavForeignAnswers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void pageEndsTheOperation_data();
    void pageEndsTheOperation();
    void depotAnswersAgainAfterThePage();
    void typeAloneDecidesNothing_data();
    void typeAloneDecidesNothing();
    void causeIsNamed_data();
    void causeIsNamed();
    void objectCutShortIsDamaged_data();
    void objectCutShortIsDamaged();
    void httpsForcingNamesTheDepot_data();
    void httpsForcingNamesTheDepot();
    void filesSentElsewhere_data();
    void filesSentElsewhere();
    void noWrongPassword_data();
    void noWrongPassword();
    void answerCutOffIsALostConnection_data();
    void answerCutOffIsALostConnection();

private:
    CTransferUrl2 spaceUrl(const QString &relative) const;
    QString spaceFolder() const
    {
        return m_Apache->folder(QStringLiteral("open")) + QLatin1Char('/') + m_SpaceName;
    }
    void seed(const QString &relative, const QByteArray &bytes) const;
    // Runs one operation; its error flag, after checking that exactly one outcome came.
    bool run(CWebDAV2 &engine, const std::function<void()> &operation);
    bool runRecipe(CWebDAV2 &engine, const QString &recipe, QIODevice *target);
    // What the road of the operation's failure notes for the depot (as the transfers and the
    // poller do), read back as the windows read it.
    CDepotFailure toldAfter(const CWebDAV2 &engine) const;

    std::unique_ptr<TestSupport::TempDir> m_Dir;
    std::unique_ptr<CApacheDav> m_Apache;
    std::unique_ptr<CFaultProxy> m_Proxy;
    QString m_SpaceName;
    // The user the space's address names (none: the depot asks for no login).
    QString m_User;
    int m_Generation = 0;
};

void tst_WebDavForeignAnswers::initTestCase()
{
    QString error;
    QVERIFY2(WebDavTest::startBed(m_Dir, m_Apache, m_Proxy, error), qPrintable(error));
}

void tst_WebDavForeignAnswers::init()
{
    CWebDAV2::resetSlotBudgets();
    CDepotFailure::forgetAll();
    m_SpaceName = QStringLiteral("fa%1").arg(++m_Generation);
    m_User.clear();
    CWebDAVBasicOrigins::clear();
    m_Proxy->clearRules();
    m_Proxy->clearRequests();
    m_Apache->clean();
    QDir().mkpath(spaceFolder());
    QVERIFY(m_Apache->handOver(spaceFolder()));
}

CTransferUrl2 tst_WebDavForeignAnswers::spaceUrl(const QString &relative) const
{
    QUrl url = m_Proxy->url(QStringLiteral("open"));
    url.setPath(url.path() + m_SpaceName + QLatin1Char('/') + relative);
    url.setUserName(m_User);
    url.setPassword(m_User.isEmpty() ? QString() : QStringLiteral("right password"));
    return CTransferUrl2(url);
}

CDepotFailure tst_WebDavForeignAnswers::toldAfter(const CWebDAV2 &engine) const
{
    const QUrl depot = spaceUrl(QString()).getRequestUrl();
    const AProtocol::TInternalErrorType error = engine.lastFailure().error;
    if (CDepotFailure::depotAnswerOf(error) != CDepotFailure::eAnswered)
        CDepotFailure::note(depot, CDepotFailure::fromInternalError(error));
    QUrl where;
    CDepotFailure told;
    if (!CDepotFailure::lastFor(depot, where, told))
        return CDepotFailure();
    return told;
}

void tst_WebDavForeignAnswers::seed(const QString &relative, const QByteArray &bytes) const
{
    QVERIFY(TestSupport::writeFile(spaceFolder() + QLatin1Char('/') + relative, bytes));
    QVERIFY(m_Apache->handOver(spaceFolder()));
}

bool tst_WebDavForeignAnswers::run(CWebDAV2 &engine, const std::function<void()> &operation)
{
    QSignalSpy spy(&engine, &CWebDAV2::requestFinished);
    operation();
    if (spy.isEmpty() && !spy.wait(60000)) {
        QTest::qFail("no outcome", __FILE__, __LINE__);
        return true;
    }
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    if (spy.size() != 1)
        QTest::qFail("more than one outcome", __FILE__, __LINE__);
    return spy.first().at(0).toBool();
}

bool tst_WebDavForeignAnswers::runRecipe(CWebDAV2 &engine, const QString &recipe, QIODevice *target)
{
    const QByteArray bytes = content(5000);
    return run(engine, [&] {
        if (recipe == QLatin1String("blob upload"))
            engine.uploadBlob(bytes, spaceUrl(CWebDAVLayout::blobPath(cBlobId).toString()));
        else if (recipe == QLatin1String("message upload"))
            engine.uploadMessage(bytes,
                spaceUrl(CWebDAVLayout::logMessagePath(quint64(0), cPageSize).toString()),
                spaceUrl(CWebDAVLayout::logTempPath(0, cPageSize, QStringLiteral("PKG0001")).toString()),
                cPageSize);
        else if (recipe == QLatin1String("delete"))
            engine.del(spaceUrl(QStringLiteral("f.bin")));
        else if (recipe == QLatin1String("exists"))
            engine.exists(spaceUrl(QStringLiteral("f.bin")));
        else if (recipe == QLatin1String("blob download"))
            engine.download(spaceUrl(QStringLiteral("f.bin")), target, bytes.size());
        else if (recipe == QLatin1String("blob download of unknown size"))
            engine.download(spaceUrl(QStringLiteral("f.bin")), target, 0);
        else if (recipe == QLatin1String("log slot read")) {
            // As the log protocol reads: a body that is no message file is looked at again.
            engine.setSlotCheck([](const QByteArray &body) { return body.startsWith("1.0,"); });
            engine.readLogSlot(spaceUrl(QStringLiteral("log/0L/0M")), cPageSize);
        }
    });
}

void tst_WebDavForeignAnswers::pageEndsTheOperation_data()
{
    QTest::addColumn<QString>("recipe");
    QTest::addColumn<QString>("answer");
    const QStringList recipes = {QStringLiteral("blob upload"), QStringLiteral("message upload"),
        QStringLiteral("delete"), QStringLiteral("exists"), QStringLiteral("blob download"),
        QStringLiteral("blob download of unknown size"), QStringLiteral("log slot read")};
    for (const QString &recipe : recipes) {
        for (const char *answer : {"sign-in page", "redirect to another host", "redirect to the same URL",
                 "a line of text", "no type", "511", "429", "503 with Retry-After"}) {
            // A blob whose size is not known is judged by its own check (its fingerprint) once it
            // is in: a line of text there is a damaged blob, on the damaged road. An untyped
            // answer of another length than the blob's is the depot's object cut short
            // (objectCutShortIsDamaged).
            if (recipe == QLatin1String("blob download of unknown size")
                && (qstrcmp(answer, "a line of text") == 0 || qstrcmp(answer, "no type") == 0))
                continue;
            if (recipe == QLatin1String("blob download") && qstrcmp(answer, "no type") == 0)
                continue;
            QTest::newRow(qPrintable(recipe + QStringLiteral(", ") + QLatin1String(answer)))
                << recipe << QString::fromLatin1(answer);
        }
    }
}

void tst_WebDavForeignAnswers::pageEndsTheOperation()
{
    QFETCH(QString, recipe);
    QFETCH(QString, answer);
    const QByteArray bytes = content(5000);
    seed(QStringLiteral("f.bin"), bytes);
    seed(QStringLiteral("log/0L/0M"), bytes);
    CFaultRule rule = signInRule();
    AProtocol::TInternalErrorType expected = AProtocol::eRedirectedToUnknownWebsite;
    const bool fetch = recipe.contains(QLatin1String("download")) || recipe == QLatin1String("log slot read");
    if (answer == QLatin1String("redirect to another host")) {
        rule.action = CFaultRule::eRedirect;
        rule.status = 302;
        rule.location = "http://127.0.0.2:9";
        // An object's GET goes there, without the depot's credentials; nothing answers there.
        if (fetch)
            expected = AProtocol::eHostNotReachable;
    } else if (answer == QLatin1String("redirect to the same URL")) {
        // On the depot's own origin, so every method would follow it: a loop, ended at its first turn.
        rule.action = CFaultRule::eRedirect;
        rule.status = 302;
        rule.location = "http://127.0.0.1:" + QByteArray::number(m_Proxy->port());
    } else if (answer == QLatin1String("a line of text")) {
        rule.to = "Please wait a moment.\n";
        rule.headers = {qMakePair(QByteArray("Content-Type"), QByteArray("text/plain"))};
    } else if (answer == QLatin1String("no type")) {
        rule.to = "OK";
        rule.headers.clear();
    } else if (answer == QLatin1String("511")) {
        rule.status = 511;
    } else if (answer == QLatin1String("429") || answer.startsWith(QLatin1String("503"))) {
        rule.status = answer == QLatin1String("429") ? 429 : 503;
        rule.to = "Slow down";
        rule.headers = {qMakePair(QByteArray("Content-Type"), QByteArray("text/plain"))};
        if (rule.status == 503)
            rule.headers << qMakePair(QByteArray("Retry-After"), QByteArray("30"));
        expected = AProtocol::eServiceUnavailable;
    }
    m_Proxy->addRule(rule);
    m_Proxy->clearRequests();
    CWebDAV2 engine;
    engine.setRequestTimeout(5000);
    engine.setSleepInterval(2);
    QByteArray downloaded;
    QBuffer target(&downloaded);
    QVERIFY(target.open(QIODevice::WriteOnly));
    TestSupport::LogCapture log;
    const bool failed = runRecipe(engine, recipe, &target);
    QString seen = QString::number(m_Proxy->requests().size());
    for (const CRecordedRequest &request : m_Proxy->requests())
        seen += QLatin1Char(' ') + QString::fromLatin1(request.method);
    QVERIFY2(failed, qPrintable(seen));
    QVERIFY2(m_Proxy->requests().size() <= cMaxRequestsPerOperation, qPrintable(seen));
    QVERIFY(engine.lastFailure().failed);
    QCOMPARE(int(engine.lastFailure().error), int(expected));
    QVERIFY(!engine.lastFailure().timeOut);
    // Nothing of the answer was kept as the object.
    QVERIFY(downloaded.isEmpty());
    QVERIFY(!engine.getLastContent().contains("hotel"));
    QVERIFY(!engine.getLastContent().contains("Please wait"));
    QCOMPARE(engine.slotRead() == CWebDAV2::eSlotMessage, false);
    // The depot is away for the log: told once at the first failure of the spell, no fault of
    // the program's.
    QCOMPARE(log.lines(QtCriticalMsg), QStringList());
    QVERIFY(CDepotFailure::inOutage(spaceUrl(QString()).getRequestUrl()));
    // The depot's files are untouched.
    QCOMPARE(TestSupport::readFile(spaceFolder() + QStringLiteral("/f.bin")), bytes);
    // The wait the server asked for is kept for the schedules (about 30 s), and the cause for the
    // windows once the road notes the failure.
    const QUrl depot = spaceUrl(QString()).getRequestUrl();
    const qint64 asked = CDepotFailure::askedWaitLeftMs(depot);
    if (answer.startsWith(QLatin1String("503")))
        QVERIFY2(asked > 20000 && asked <= 30000, qPrintable(QString::number(asked)));
    else
        QCOMPARE(asked, qint64(0));
    CDepotFailure::note(depot, CDepotFailure::fromInternalError(expected));
    QUrl where;
    CDepotFailure told;
    QVERIFY(CDepotFailure::lastFor(depot.host(), where, told));
    const int kind = expected == AProtocol::eServiceUnavailable ? CDepotFailure::eAsksToWait
        : expected == AProtocol::eHostNotReachable              ? CDepotFailure::eStorageNotReachable
                                                                : CDepotFailure::ePageOfItsOwn;
    QCOMPARE(int(told.kind()), kind);
    if (kind == CDepotFailure::eStorageNotReachable)
        QCOMPARE(told.where().host(), QStringLiteral("127.0.0.2"));
    if (answer.startsWith(QLatin1String("503")))
        QVERIFY(told.until() > QDateTime::currentDateTimeUtc().addSecs(20));
}

void tst_WebDavForeignAnswers::depotAnswersAgainAfterThePage()
{
    // Once the page goes, the same engine reaches the depot again: nothing of the page stays.
    const QByteArray bytes = content(5000);
    seed(QStringLiteral("f.bin"), bytes);
    m_Proxy->addRule(signInRule());
    CWebDAV2 engine;
    engine.setRequestTimeout(5000);
    engine.setSleepInterval(2);
    QByteArray downloaded;
    QBuffer target(&downloaded);
    QVERIFY(target.open(QIODevice::WriteOnly));
    QVERIFY(runRecipe(engine, QStringLiteral("blob download"), &target));
    QVERIFY(downloaded.isEmpty());
    m_Proxy->clearRules();
    QVERIFY(!runRecipe(engine, QStringLiteral("blob download"), &target));
    QCOMPARE(downloaded, bytes);
    QVERIFY(!CDepotFailure::inOutage(spaceUrl(QString()).getRequestUrl()));
}

void tst_WebDavForeignAnswers::typeAloneDecidesNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<bool>("depots");
    // The server types a name by its extension (".html": text/html) or its content: an object of
    // the depot's that begins like a fragment is its own (damaged or not, its check tells), a
    // whole HTML document is never one of its objects.
    QTest::newRow("a fragment typed as a page")
        << QStringLiteral("b.html") << QByteArray("<p class=\"x\">") << true;
    QTest::newRow("a fragment with no page type")
        << QStringLiteral("b.bin") << QByteArray("<p class=\"x\">") << true;
    QTest::newRow("a document typed as a page")
        << QStringLiteral("b.html") << QByteArray("<!DOCTYPE html><html><body>") << false;
    QTest::newRow("a document with no page type")
        << QStringLiteral("b.bin") << QByteArray("<html><body>") << false;
}

void tst_WebDavForeignAnswers::typeAloneDecidesNothing()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, start);
    QFETCH(bool, depots);
    QByteArray bytes = start + content(5000);
    bytes.truncate(5000);
    seed(name, bytes);
    CWebDAV2 engine;
    engine.setRequestTimeout(5000);
    QByteArray downloaded;
    QBuffer target(&downloaded);
    QVERIFY(target.open(QIODevice::WriteOnly));
    const bool failed = run(engine, [&] { engine.download(spaceUrl(name), &target, bytes.size()); });
    QCOMPARE(failed, !depots);
    if (depots) {
        QCOMPARE(downloaded, bytes);
    } else {
        QVERIFY(downloaded.isEmpty());
        QCOMPARE(int(engine.lastFailure().error), int(AProtocol::eRedirectedToUnknownWebsite));
    }
}

void tst_WebDavForeignAnswers::causeIsNamed_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("kind");
    QTest::newRow("the network's page") << int(AProtocol::eRedirectedToUnknownWebsite)
                                        << int(CDepotFailure::eNoAnswer) << int(CDepotFailure::ePageOfItsOwn);
    QTest::newRow("a lost connection, as before")
        << int(AProtocol::eHostNotReachable) << int(CDepotFailure::eNoAnswer)
        << int(CDepotFailure::eNotReachable);
}

void tst_WebDavForeignAnswers::causeIsNamed()
{
    QFETCH(int, error);
    QFETCH(int, answer);
    QFETCH(int, kind);
    const auto e = AProtocol::TInternalErrorType(error);
    // Away like a depot that cannot be reached: the same back-off, the same state.
    QCOMPARE(CDepotFailure::depotAnswerOf(e), answer);
    const CDepotFailure failure = CDepotFailure::fromInternalError(e);
    QCOMPARE(int(failure.kind()), kind);
    if (kind == CDepotFailure::ePageOfItsOwn)
        QVERIFY2(
            failure.causeText().contains(QLatin1String("page of its own")), qPrintable(failure.causeText()));
}

void tst_WebDavForeignAnswers::objectCutShortIsDamaged_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<QByteArray>("type");
    // Apache answers an empty object with an empty, untyped 200, whatever range was asked.
    QTest::newRow("cut to zero bytes on the depot") << 0 << QByteArray();
    QTest::newRow("cut short on the depot") << 1200 << QByteArray();
    QTest::newRow("cut to zero bytes, typed as data") << 0 << QByteArray("application/octet-stream");
}

void tst_WebDavForeignAnswers::objectCutShortIsDamaged()
{
    // An answer that is no page to an object's GET is the depot's: the object it holds is
    // damaged (the download's road fetches it again a few times, then gives it up and tells it
    // once), never the network answering in the depot's place.
    QFETCH(int, stored);
    QFETCH(QByteArray, type);
    const QByteArray bytes = content(5000);
    seed(QStringLiteral("f.bin"), bytes.left(stored));
    if (!type.isEmpty()) {
        CFaultRule typed;
        typed.method = "GET";
        typed.action = CFaultRule::eStatus;
        typed.status = 200;
        typed.emptyBody = true;
        typed.headers = {qMakePair(QByteArray("Content-Type"), type)};
        m_Proxy->addRule(typed);
    }
    CWebDAV2 engine;
    engine.setRequestTimeout(5000);
    engine.setSleepInterval(2);
    QByteArray downloaded;
    QBuffer target(&downloaded);
    QVERIFY(target.open(QIODevice::WriteOnly));
    TestSupport::LogCapture log;
    QVERIFY(run(engine, [&] { engine.download(spaceUrl(QStringLiteral("f.bin")), &target, bytes.size()); }));
    QCOMPARE(int(engine.lastFailure().error), int(AProtocol::eDamagedObject));
    QVERIFY2(m_Proxy->requests().size() <= cMaxRequestsPerOperation,
        qPrintable(QString::number(m_Proxy->requests().size())));
    for (const QString &line : log.lines(QtWarningMsg) + log.lines(QtDebugMsg))
        QVERIFY2(!line.contains(QLatin1String("not the depot's answer")), qPrintable(line));
    // The depot answered: it is there, and no page of the network is told.
    QVERIFY(!CDepotFailure::inOutage(spaceUrl(QString()).getRequestUrl()));
    QCOMPARE(CDepotFailure::depotAnswerOf(engine.lastFailure().error), int(CDepotFailure::eAnswered));
    CDepotFailure::note(spaceUrl(QString()).getRequestUrl(), CDepotFailure(CDepotFailure::eNotReachable));
    QUrl where;
    CDepotFailure told;
    QVERIFY(CDepotFailure::lastFor(spaceUrl(QString()).getRequestUrl(), where, told));
    QCOMPARE(int(told.kind()), int(CDepotFailure::eNotReachable));
}

void tst_WebDavForeignAnswers::httpsForcingNamesTheDepot_data()
{
    QTest::addColumn<QString>("recipe");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("plainPort");
    // The writer's requests and the reader's (the objects' GETs are followed to https, where
    // nothing answers yet, or where a server answers without TLS).
    for (const char *recipe :
        {"blob upload", "message upload", "delete", "exists", "blob download", "log slot read"}) {
        for (const int status : {301, 308})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(recipe)).arg(status)))
                << QString::fromLatin1(recipe) << status << false;
    }
    for (const char *recipe : {"blob download", "log slot read"})
        QTest::newRow(qPrintable(QStringLiteral("%1, 301 to a port without TLS").arg(QLatin1String(recipe))))
            << QString::fromLatin1(recipe) << 301 << true;
}

void tst_WebDavForeignAnswers::httpsForcingNamesTheDepot()
{
    QFETCH(QString, recipe);
    QFETCH(int, status);
    QFETCH(bool, plainPort);
    const QByteArray bytes = content(5000);
    seed(QStringLiteral("f.bin"), bytes);
    seed(QStringLiteral("log/0L/0M"), bytes);
    QTcpServer unused;
    QVERIFY(unused.listen(QHostAddress::LocalHost, 0));
    const QByteArray https
        = "https://127.0.0.1:" + QByteArray::number(plainPort ? m_Apache->port() : unused.serverPort());
    unused.close();
    CFaultRule forced;
    forced.action = CFaultRule::eRedirect;
    forced.status = status;
    forced.location = https;
    m_Proxy->addRule(forced);
    CWebDAV2 engine;
    engine.setRequestTimeout(5000);
    engine.setSleepInterval(2);
    QByteArray downloaded;
    QBuffer target(&downloaded);
    QVERIFY(target.open(QIODevice::WriteOnly));
    QVERIFY(runRecipe(engine, recipe, &target));
    QVERIFY(downloaded.isEmpty());
    // The logical protocol's reading of the outcome (the log's, the special downloads') agrees.
    QCOMPARE(
        int(CWebDAV::getInternalError(engine.getLastStatus(), &engine)), int(engine.lastFailure().error));
    const CDepotFailure told = toldAfter(engine);
    QVERIFY2(told.kind() == CDepotFailure::eMoved, qPrintable(told.causeText()));
    // The depot's own address there, never the URL of the object whose request met the move.
    const QString root = QString::fromLatin1(https) + spaceUrl(QString()).getRequestUrl().path();
    QCOMPARE(told.where().toString(), root);
    QVERIFY2(told.causeText().contains(root + QLatin1Char(':')), qPrintable(told.causeText()));
}

void tst_WebDavForeignAnswers::filesSentElsewhere_data()
{
    QTest::addColumn<QString>("recipe");
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<int>("kind");
    const int uploads = CDepotFailure::eUploadsElsewhere;
    const int login = CDepotFailure::eStorageAsksLogin;
    // Every request of an object redirected to the storage server, which takes the depot's
    // requests only with a login of its own or not at all for uploads.
    for (const char *recipe : {"blob upload", "message upload", "delete", "exists"})
        QTest::newRow(qPrintable(QStringLiteral("%1, 307 to the storage").arg(QLatin1String(recipe))))
            << QString::fromLatin1(recipe) << QStringLiteral("307 of every request") << uploads;
    QTest::newRow("blob upload, 308 to the storage")
        << QStringLiteral("blob upload") << QStringLiteral("308 of every request") << uploads;
    // A fetch sent on the same way meets the storage's login: the uploads go there too.
    for (const char *recipe : {"blob download", "log slot read"})
        QTest::newRow(qPrintable(QStringLiteral("%1, 307 to the storage").arg(QLatin1String(recipe))))
            << QString::fromLatin1(recipe) << QStringLiteral("307 of every request") << uploads;
    for (const char *recipe : {"blob download", "log slot read"})
        QTest::newRow(
            qPrintable(QStringLiteral("%1, the storage asks for a login").arg(QLatin1String(recipe))))
            << QString::fromLatin1(recipe) << QStringLiteral("storage asks for a login") << login;
}

void tst_WebDavForeignAnswers::filesSentElsewhere()
{
    QFETCH(QString, recipe);
    QFETCH(QString, setUp);
    QFETCH(int, kind);
    const QByteArray bytes = content(5000);
    seed(QStringLiteral("f.bin"), bytes);
    seed(QStringLiteral("log/0L/0M"), bytes);
    m_User = QString::fromLatin1(CDavServer::cUser);
    // The storage server: another host of this machine, before the same files.
    CFaultProxy storage(m_Apache->port());
    QVERIFY(storage.listen(QHostAddress(QStringLiteral("127.0.0.2"))));
    CFaultRule login;
    login.action = CFaultRule::eStatus;
    login.status = 401;
    login.to = "Login required";
    login.headers = {qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"storage\""))};
    storage.addRule(login);
    CFaultRule split;
    split.action = CFaultRule::eRedirect;
    split.status = setUp.startsWith(QLatin1String("308")) ? 308
        : setUp.startsWith(QLatin1String("307"))          ? 307
                                                          : 302;
    if (split.status == 302)
        split.method = "GET";
    split.location = "http://127.0.0.2:" + QByteArray::number(storage.port());
    m_Proxy->addRule(split);
    CWebDAV2 engine;
    engine.setRequestTimeout(5000);
    engine.setSleepInterval(2);
    QByteArray downloaded;
    QBuffer target(&downloaded);
    QVERIFY(target.open(QIODevice::WriteOnly));
    QVERIFY(runRecipe(engine, recipe, &target));
    QVERIFY(downloaded.isEmpty());
    QVERIFY(engine.lastFailure().error != AProtocol::eAuthenticationFailed);
    QVERIFY(CWebDAV::getInternalError(engine.getLastStatus(), &engine) != AProtocol::eAuthenticationFailed);
    const CDepotFailure told = toldAfter(engine);
    QVERIFY2(int(told.kind()) == kind, qPrintable(told.causeText()));
    QCOMPARE(told.where().toString(), QString::fromLatin1(split.location));
    const QString text = told.causeText();
    QVERIFY2(text.contains(QString::fromLatin1(split.location)), qPrintable(text));
    QVERIFY2(!text.contains(QLatin1String("sign in to the network")), qPrintable(text));
    // The depot's credentials never went to the storage server.
    for (const CRecordedRequest &request : storage.requests())
        QVERIFY2(request.header("Authorization").isEmpty(), request.path.constData());
    // And the words of the windows' history name it as well.
    const CDepotAwayCause cause(spaceUrl(QString()).getRequestUrl(), told);
    QVERIFY(cause.isNamed());
    QVERIFY2(cause.historyText(true).contains(QString::fromLatin1(split.location)),
        qPrintable(cause.historyText(true)));
}

void tst_WebDavForeignAnswers::noWrongPassword_data()
{
    QTest::addColumn<QString>("recipe");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("kind");
    for (const char *recipe : {"blob upload", "exists", "blob download", "log slot read"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, 407 without a proxy").arg(QLatin1String(recipe))))
            << QString::fromLatin1(recipe) << QStringLiteral("407") << int(CDepotFailure::eProxyAsksLogin);
        QTest::newRow(
            qPrintable(QStringLiteral("%1, a realm of its own at every answer").arg(QLatin1String(recipe))))
            << QString::fromLatin1(recipe) << QStringLiteral("realm changes")
            << int(CDepotFailure::eRealmChanges);
    }
    // The depot's own refusal of the password stays what it is.
    QTest::newRow("exists, the same realm refuses the password")
        << QStringLiteral("exists") << QStringLiteral("same realm") << int(CDepotFailure::eLoginRefused);
}

void tst_WebDavForeignAnswers::noWrongPassword()
{
    QFETCH(QString, recipe);
    QFETCH(QString, answer);
    QFETCH(int, kind);
    const QByteArray bytes = content(5000);
    seed(QStringLiteral("f.bin"), bytes);
    seed(QStringLiteral("log/0L/0M"), bytes);
    m_User = QString::fromLatin1(CDavServer::cUser);
    if (answer == QLatin1String("407")) {
        CFaultRule proxy;
        proxy.action = CFaultRule::eStatus;
        proxy.status = 407;
        proxy.to = "Proxy login required";
        proxy.headers = {qMakePair(QByteArray("Proxy-Authenticate"), QByteArray("Basic realm=\"proxy\""))};
        m_Proxy->addRule(proxy);
    } else {
        // Each answer names its own realm (or, for the depot's own refusal, always the same).
        for (int i = 1; i <= 12; ++i) {
            CFaultRule challenge;
            challenge.action = CFaultRule::eStatus;
            challenge.status = 401;
            challenge.nth = 1;
            challenge.to = "Login required";
            const QByteArray realm
                = answer == QLatin1String("same realm") ? "depot" : "r" + QByteArray::number(i);
            challenge.headers = {qMakePair(QByteArray("WWW-Authenticate"), "Basic realm=\"" + realm + "\"")};
            m_Proxy->addRule(challenge);
        }
    }
    CWebDAV2 engine;
    engine.setRequestTimeout(5000);
    engine.setSleepInterval(2);
    QByteArray downloaded;
    QBuffer target(&downloaded);
    QVERIFY(target.open(QIODevice::WriteOnly));
    TestSupport::LogCapture log;
    QVERIFY(runRecipe(engine, recipe, &target));
    QVERIFY(downloaded.isEmpty());
    QVERIFY2(m_Proxy->requests().size() <= cMaxRequestsPerOperation,
        qPrintable(QString::number(m_Proxy->requests().size())));
    if (kind == CDepotFailure::eLoginRefused) {
        QCOMPARE(int(engine.lastFailure().error), int(AProtocol::eAuthenticationFailed));
        QCOMPARE(int(toldAfter(engine).kind()), kind);
        return;
    }
    // Never the depot refusing its login: the depot cannot be reached through what answers.
    QVERIFY(engine.lastFailure().error != AProtocol::eAuthenticationFailed);
    QCOMPARE(CDepotFailure::depotAnswerOf(engine.lastFailure().error), int(CDepotFailure::eNoAnswer));
    const CDepotFailure told = toldAfter(engine);
    QVERIFY2(int(told.kind()) == kind, qPrintable(told.causeText()));
    QVERIFY2(
        !told.causeText().contains(QLatin1String("user name or password")), qPrintable(told.causeText()));
    QVERIFY(CDepotAwayCause(spaceUrl(QString()).getRequestUrl(), told).isNamed());
    QCOMPARE(log.lines(QtCriticalMsg), QStringList());
}

QTEST_MAIN(tst_WebDavForeignAnswers)
#include "tst_webdavforeignanswers.moc"

void tst_WebDavForeignAnswers::answerCutOffIsALostConnection_data()
{
    QTest::addColumn<QString>("recipe");
    // Whether the objects are on the depot; when not, its 404 (a body of its own) is cut.
    QTest::addColumn<bool>("seeded");
    // (A DELETE's answer has no body to cut: it comes whole.)
    for (const char *recipe : {"blob upload", "message upload", "exists", "log slot read"})
        QTest::newRow(recipe) << QString::fromLatin1(recipe) << true;
    for (const char *recipe : {"exists", "log slot read"})
        QTest::newRow(qPrintable(QStringLiteral("%1 of a missing object").arg(QLatin1String(recipe))))
            << QString::fromLatin1(recipe) << false;
}

void tst_WebDavForeignAnswers::answerCutOffIsALostConnection()
{
    // Every answer's head comes, then half its body, then the connection closes: no answer of the
    // depot's, whatever its status. The operation ends, the depot away; a refusal cut so ends it
    // at its first request (tried again at once, it would only meet the cut again, not waiting
    // for the depot's back-off).
    QFETCH(QString, recipe);
    QFETCH(bool, seeded);
    if (seeded) {
        seed(QStringLiteral("f.bin"), content(5000));
        seed(QStringLiteral("log/0L/0M"), content(5000));
    }
    CFaultRule rule;
    rule.action = CFaultRule::eCloseMidBody;
    m_Proxy->addRule(rule);
    m_Proxy->clearRequests();
    CWebDAV2 engine;
    engine.setRequestTimeout(5000);
    engine.setSleepInterval(2);
    const bool failed = runRecipe(engine, recipe, nullptr);
    QString seen = QString::number(m_Proxy->requests().size());
    for (const CRecordedRequest &request : m_Proxy->requests())
        seen += QLatin1Char(' ') + QString::fromLatin1(request.method);
    QVERIFY2(failed, qPrintable(seen));
    QVERIFY2(m_Proxy->requests().size() <= (seeded ? cMaxRequestsPerOperation : 1), qPrintable(seen));
    QCOMPARE(int(engine.lastFailure().error), int(AProtocol::eHostNotReachable));
    QCOMPARE(CDepotFailure::depotAnswerOf(engine.lastFailure().error), int(CDepotFailure::eNoAnswer));
}
