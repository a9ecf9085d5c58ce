// The WebDAV compatibility test against Apache mod_dav, lighttpd and nginx
// (each with and without Basic authentication), directly and through the
// fault proxy: a sound server passes with the lock model it has, and its entry
// is stored and read back by the network settings; each broken behaviour fails
// with the step or the condition that explains it, and a failure for good is
// recorded; every run ends with exactly one verdict and gives its transfer
// slot back.
#include "WebDavSupport.h"

#include "IniFile/CGlobalData.h"
#include "ReaderWriter/HostServerCom/CDepotFailure.h"
#include "ReaderWriter/HostServerCom/CNetworkSettings.h"
#include "ReaderWriter/HostServerCom/CPlainHttpProbe.h"
#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "ReaderWriter/HostServerCom/CWebDAVCompatibilitySteps.h"
#include "ReaderWriter/HostServerCom/CWebDAVCompatibilityTest.h"
#include "ReaderWriter/HostServerCom/CWebDAVCompatibilityTestManager.h"
#include "ReaderWriter/HostServerCom/CWebDAVFailedTests.h"
#include "ReaderWriter/HostServerCom/CWebDAVUserSettingsFile.h"
#include "TestSupport.h"
#include "UserHome.h"

#include <QCryptographicHash>
#include <QDomDocument>
#include <QHostAddress>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QtTest>

#include <algorithm>
#include <memory>

// Runs the compatibility test of CWebDAVCompatibilityTestManager against real local servers and
// checks its signals, the settings file it writes, the slots it used and what stays on the server.
// Data rows carry fault rules, the test function puts them into the proxy, start() attaches the
// spies and sets the manager going, and waitForEnd() runs the event loop until the end is
// reported. The servers, the proxy and the slot manager serve the whole program, so init() resets
// rules, requests and folders before each row. The metatype declaration lets rules travel in
// QtTest columns.
Q_DECLARE_METATYPE(CFaultRule)

namespace {

// The device name is one of the four parts hashed into the name of the run's own folder, beside
// host, scheme and user.
const char *const cDevice = "laptop";
// Inactivity limit of the test requests: far above what a local server needs.
const int cCompatTimeoutMs = 10000;

// The same instance the tests under test take their slots from, so a slot count set here limits
// them and the ids read here include theirs.
CSlotManager *compatSlotManager()
{
    return CSingleton<CSlotManager>::instance();
}

// A null pathPart leaves the rule's path empty, as rows do that mean every request of a method.
// The field nth stays at its default: such a rule meets the retries too, and a row that wants to
// hit one request sets nth afterwards.
CFaultRule compatRule(
    const QByteArray &method, const char *pathPart, CFaultRule::EAction action, int status = 500)
{
    CFaultRule rule;
    rule.method = method;
    rule.pathPart = pathPart ? QByteArray(pathPart) : QByteArray();
    rule.action = action;
    rule.status = status;
    return rule;
}

// A 207 whose body is no listing (and no web page either: a page is the network's, not the server's).
CFaultRule noListing(CFaultRule rule)
{
    // In an eStatus rule this field gives the body of the reply; eRewriteBody rows use the same
    // field for the text put in place of `from`.
    rule.to = "no listing here";
    return rule;
}

// One run of a manager and what it reported.
struct CRun
{
    // Declared first and so destroyed last: the spies connected to it are gone before it is.
    std::unique_ptr<CWebDAVCompatibilityTestManager> manager;
    // Its bool is no verdict on the server: it is true for a run whose only server failed as well
    // as for one that passed.
    std::unique_ptr<QSignalSpy> finished;
    // The signal waitForEnd() waits for. It comes once for the whole run, however many servers are
    // tested, and not at all after an abort.
    std::unique_ptr<QSignalSpy> testFinished;
    // One entry for each server that failed; the first argument is the host without its port.
    std::unique_ptr<QSignalSpy> failed;
    // The first argument is the count of steps done over all tests of the run. It falls back to 1
    // when a test starts over, so the values do not only rise.
    std::unique_ptr<QSignalSpy> progress;
    // Per test: succeeded and failed reports.
    QList<std::shared_ptr<QSignalSpy>> succeededReports;
    // Filled in the same loop as succeededReports, so one index means the same test in both lists
    // and in manager->tests(). The spies are held by shared pointers because a QSignalSpy cannot
    // be copied, which the elements of a QList must be.
    QList<std::shared_ptr<QSignalSpy>> failedReports;

    // A failed QVERIFY or QCOMPARE returns from the test function at once, perhaps in the middle
    // of a run. The abort here ends that run and gives its slot back, so that the check in init()
    // does not fail for the next row too. The manager is null if start() was not reached.
    ~CRun()
    {
        if (manager)
            manager->onAbort();
    }
};

// The text of every element of a HOST's PROTOCOL: "KEYWORD:PUT S201 S204 F0", "PROGRESSENABLED:TRUE".
QStringList compatEntryOf(const QByteArray &file, const QString &key, const QString &protocol)
{
    // Flattens the entry into lines that a test can compare whole. A file that is no XML yields
    // the single line "unreadable", which differs from the empty list for a host or protocol that
    // has no entry, so a check for "no entry" does not pass on a broken file.
    QDomDocument document;
    if (!document.setContent(file))
        return {QStringLiteral("unreadable")};
    // Lines are gathered over every matching HOST and PROTOCOL. A server filed twice would
    // therefore show its lines twice and fail a comparison with the full list.
    QStringList lines;
    const QDomNodeList hosts = document.elementsByTagName(QStringLiteral("HOST"));
    for (int h = 0; h < hosts.count(); ++h) {
        const QDomElement host = hosts.item(h).toElement();
        if (host.firstChildElement(QStringLiteral("URL")).text() != key)
            continue;
        for (QDomElement p = host.firstChildElement(QStringLiteral("PROTOCOL")); !p.isNull();
             p = p.nextSiblingElement(QStringLiteral("PROTOCOL"))) {
            // One host can have an entry for http and another for https; only the one asked for is
            // read.
            if (p.attribute(QStringLiteral("name")) != protocol)
                continue;
            for (QDomElement e = p.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
                // Elements other than REQUEST hold a plain value, such as LOCKMODEL, and become
                // "TAG:text".
                if (e.tagName() != QLatin1String("REQUEST")) {
                    lines << e.tagName() + QLatin1Char(':') + e.text();
                    continue;
                }
                // The keyword is fetched first, wherever it stands in the REQUEST, so that each
                // line begins with it. The result codes follow in the order of the file, which
                // makes that order part of what passesOnModDav() compares.
                QString line
                    = QStringLiteral("KEYWORD:") + e.firstChildElement(QStringLiteral("KEYWORD")).text();
                // This loop meets the KEYWORD element again; it matches neither branch and adds
                // nothing.
                for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
                    if (c.tagName() == QLatin1String("RESULTSUCCESS"))
                        line += QStringLiteral(" S") + c.text();
                    else if (c.tagName() == QLatin1String("RESULTFAIL"))
                        line += QStringLiteral(" F") + c.text();
                }
                lines << line;
            }
        }
    }
    return lines;
}

} // namespace

// QtTest calls the private slots in the order they are declared, each _data slot before its test,
// and init() before each row. A test object is shared by all of them, so whatever a test changes
// in the members or in process-wide state is still changed for the next one.
class tst_WebDavCompatibility : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void stepsNamesAndFolders();
    void passesOnModDav();
    void brokenServersFail_data();
    void brokenServersFail();
    void statusTable_data();
    void statusTable();
    void passesOnEveryServer_data();
    void passesOnEveryServer();
    void waitsForAFreeSlot();
    void abortEndsWithOneVerdict();
    void onePassingServerOfTwo();
    void serversWrittenInTurnAreKept();
    void failureCauseIsKeptForTheBox_data();
    void failureCauseIsKeptForTheBox();
    void plainHttpProbe_data();
    void plainHttpProbe();
    void foldersOnlyInsideTheGivenFolder_data();
    void foldersOnlyInsideTheGivenFolder();

private:
    void start(CRun &run, const QList<QUrl> &urls, const QString &file, int timeoutMs = cCompatTimeoutMs);
    bool waitForEnd(CRun &run);
    // The two parts are joined without a separator, so the path has to bring its own. This is the
    // file CNetworkSettings reads; passesOnModDav() is the test that writes it, while the other
    // runs write below the temporary folder.
    QString userFile() const
    {
        return QV2GlobalData()->getUserAppPath() + QV2GlobalData()->getWebDAVUserXMLFileName();
    }
    // The default location "open" asks for no login. Tests that need one name the location "basic"
    // and add the credentials.
    QUrl apacheUrl(const QString &location = QStringLiteral("open")) const { return m_Apache->url(location); }
    QString apacheKey() const { return CWebDAVUserSettingsFile::hostKey(apacheUrl()); }
    // A server tested through the proxy is filed under the proxy's port, as that is the address
    // the test was given, although Apache does the work behind it.
    QString proxyKey() const
    {
        return CWebDAVUserSettingsFile::hostKey(m_Proxy->url(QStringLiteral("open")));
    }

    // Declared before the servers, so the temporary folder outlives them when the members are
    // destroyed.
    std::unique_ptr<TestSupport::TempDir> m_Dir;
    std::unique_ptr<CApacheDav> m_Apache;
    std::unique_ptr<CFaultProxy> m_Proxy;
    std::unique_ptr<CDavServer> m_Lighttpd;
    std::unique_ptr<CDavServer> m_Nginx;
    // Counted up across all data-driven tests, never reset, so that each run gets a folder of its
    // own. The record of failed tests is looked up by the settings file's path as well, so two
    // rows sharing a path could see each other's verdicts.
    int m_Row = 0;
};

// A failure here makes QtTest skip every test. The servers are started once and kept, because
// starting them for each row would cost far more than emptying their folders in init().
void tst_WebDavCompatibility::initTestCase()
{
    QString error;
    QVERIFY2(WebDavTest::startBed(m_Dir, m_Apache, m_Proxy, error), qPrintable(error));
    m_Lighttpd.reset(new CDavServer(CDavServer::eLighttpd));
    QVERIFY2(m_Lighttpd->start(), qPrintable(m_Lighttpd->errorText()));
    m_Nginx.reset(new CDavServer(CDavServer::eNginx));
    QVERIFY2(m_Nginx->start(), qPrintable(m_Nginx->errorText()));
    QVERIFY(QDir().mkpath(QV2GlobalData()->getUserAppPath()));
    // Three connections: two transfer slots beside the log poller's.
    compatSlotManager()->setSlotCount(3);
}

// Runs before each data row, not just before each test function.
void tst_WebDavCompatibility::init()
{
    // Rules stay in the proxy until they are cleared, so without this a fault of the last row
    // would also hit the next.
    m_Proxy->clearRules();
    // The counts that tests take from the proxy, such as three PUTs of one file, hold for one run
    // only if the requests before it are forgotten.
    m_Proxy->clearRequests();
    m_Apache->clean();
    m_Lighttpd->clean();
    m_Nginx->clean();
    // Catches a slot that the test before did not give back. A failure here skips the row, which
    // keeps the leak from showing up later as a run that waits in vain.
    QVERIFY(compatSlotManager()->getActiveIDs().isEmpty());
}

// The proxy goes first since it forwards to Apache. Each reset() leaves a null pointer, so the
// members' own destruction has nothing more to do.
void tst_WebDavCompatibility::cleanupTestCase()
{
    m_Proxy.reset();
    m_Apache.reset();
    m_Lighttpd.reset();
    m_Nginx.reset();
}

// Builds the manager, attaches the spies and only then starts the run. Signals sent before a spy
// is connected are lost, so processTest() has to stay last. The caller goes on at once and
// normally calls waitForEnd() next.
void tst_WebDavCompatibility::start(CRun &run, const QList<QUrl> &urls, const QString &file, int timeoutMs)
{
    run.manager.reset(new CWebDAVCompatibilityTestManager(urls, file, QString::fromLatin1(cDevice)));
    run.finished.reset(new QSignalSpy(run.manager.get(), &CWebDAVCompatibilityTestManager::finished));
    run.testFinished.reset(
        new QSignalSpy(run.manager.get(), &CWebDAVCompatibilityTestManager::doTestFinished));
    run.failed.reset(new QSignalSpy(run.manager.get(), &CWebDAVCompatibilityTestManager::doTestFailed));
    run.progress.reset(new QSignalSpy(run.manager.get(), &CWebDAVCompatibilityTestManager::progress));
    // The tests exist as soon as the manager is built, so each can get its time limit and its two
    // spies before the first request goes out.
    for (CWebDAVCompatibilityTest *test : run.manager->tests()) {
        test->setRequestTimeout(timeoutMs);
        run.succeededReports << std::make_shared<QSignalSpy>(test, &CWebDAVCompatibilityTest::testSucceeded);
        run.failedReports << std::make_shared<QSignalSpy>(test, &CWebDAVCompatibilityTest::testFailed);
    }
    run.manager->processTest();
}

// Returns false if the run did not end within 180000 ms, three minutes. The spy is looked at
// before waiting because QSignalSpy::wait() only notices a new signal: if the end had already been
// reported, it would spend the full time and then return false.
bool tst_WebDavCompatibility::waitForEnd(CRun &run)
{
    if (run.testFinished->isEmpty() && !run.testFinished->wait(180000))
        return false;
    // Whatever was still queued has run: nothing more arrives.
    QCoreApplication::processEvents();
    // Delivers what the handlers that just ran may have posted. A wrong second verdict is then
    // already in the spies when the tests compare their counts with 1.
    QCoreApplication::sendPostedEvents();
    return true;
}

// Checks the fixed structure without any server: the tests built here are not started, so host
// names such as "h" are never looked up.
void tst_WebDavCompatibility::stepsNamesAndFolders()
{
    CWebDAVCompatibilityTest test(
        QUrl(QStringLiteral("https://h/dav/")), QStringLiteral("u"), QString(), QStringLiteral("d"), 1);
    // The total is the sum of the three stages: 6 steps before, 23 in the test stage and 6 after.
    // The progress maximum of every run is a multiple of it.
    QCOMPARE(test.getNumberOfTests(), 35);
    QCOMPARE(test.getStage(QStringLiteral("CleanupBeforeStage"))->getSteps().size(), 6);
    QCOMPARE(test.getStage(QStringLiteral("TestStage"))->getSteps().size(), 23);
    QCOMPARE(test.getStage(QStringLiteral("CleanupAfterStage"))->getSteps().size(), 6);
    CWebDavTestStage *stage = test.getStage(QStringLiteral("TestStage"));
    QCOMPARE(stage->getStep(QStringLiteral("Test5"))->objectName(), QStringLiteral("TestStage_Test5"));
    // A step is found by its short name and by its full name with the stage in front. Failure
    // reasons use the full form, as in "TestStage_Test5".
    QCOMPARE(stage->getStep(QStringLiteral("TestStage_Test5")), stage->getStep(QStringLiteral("Test5")));
    QCOMPARE(stage->getStep(QStringLiteral("Test5"))->result().m_Request, QStringLiteral("PUT"));
    QCOMPARE(stage->getStep(QStringLiteral("Test5"))->index(), 9);
    QCOMPARE(stage->getStep(QStringLiteral("Lock1"))->result().m_Request, QStringLiteral("LOCK"));
    QCOMPARE(stage->getStep(QStringLiteral("Lock3"))->result().m_Request, QStringLiteral("UNLOCK"));
    QVERIFY(test.lockModel().isEmpty());
    // An unknown step or stage gives a null pointer, so a caller must check before using it.
    QVERIFY(!stage->getStep(QStringLiteral("Test99")));
    QVERIFY(!test.getStage(QStringLiteral("NoStage")));
    // The status -1 marks a step that has had no answer yet, which keeps it apart from the 0 and
    // the HTTP codes that other places use.
    for (const CWebDavTestStep::CResult &r : test.getResults(QStringLiteral("TestStage")))
        QCOMPARE(r.m_Status, -1);

    // Folders: the given folder, and inside it one per server, account and device.
    QCOMPARE(test.testFolderUrl(), QUrl(QStringLiteral("https://h/dav/")));
    // The hashed text is host, scheme, user and device joined by underscores. Changing the order
    // or the separator would give the same account another folder name.
    const QByteArray md5 = QCryptographicHash::hash("h_https_u_d", QCryptographicHash::Md5).toHex();
    QCOMPARE(test.ownFolderUrl().path(),
        QStringLiteral("/dav/.quorvex-") + QString::fromLatin1(md5) + QLatin1Char('/'));
    // A server's root as given: its folders go directly below it.
    CWebDAVCompatibilityTest atRoot(
        QUrl(QStringLiteral("https://h")), QStringLiteral("u"), QString(), QStringLiteral("d"), 1);
    QCOMPARE(atRoot.testFolderUrl().path(), QStringLiteral("/"));
    // The same hash as for the address with /dav/: the path has no part in the name, only in where
    // the folder lies.
    QCOMPARE(atRoot.ownFolderUrl().path(),
        QStringLiteral("/.quorvex-") + QString::fromLatin1(md5) + QLatin1Char('/'));
    // A port named in the URL joins the host, as in "h:8443". Two servers on one host, such as
    // Apache and the proxy here, therefore get different folders even where they share the
    // storage.
    QCOMPARE(CWebDAVCompatibilityTest::generateSubfolder(
                 QUrl(QStringLiteral("https://h:8443/dav/")), QStringLiteral("u"), QStringLiteral("d")),
        QString::fromLatin1(QCryptographicHash::hash("h:8443_https_u_d", QCryptographicHash::Md5).toHex())
            + QLatin1Char('/'));

    // The fixed names: 32 lower-case hex digits, all different; the halves read back tell the contents apart.
    const QList<const char *> names = {WebDAVCompatibility::cTestFolderA, WebDAVCompatibility::cTestFolderB,
        WebDAVCompatibility::cTestFileA, WebDAVCompatibility::cTestFileB, WebDAVCompatibility::cTestFileC,
        WebDAVCompatibility::cTestFileD, WebDAVCompatibility::cTestContent1,
        WebDAVCompatibility::cTestContent2, WebDAVCompatibility::cTestContent3};
    // A repeated name would be swallowed by the set, leaving it smaller than the list.
    QSet<QByteArray> distinct;
    for (const char *name : names) {
        QVERIFY(
            QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(QString::fromLatin1(name)).hasMatch());
        distinct.insert(QByteArray(name));
    }
    QCOMPARE(distinct.size(), names.size());
    // Comparing the first 16 of 32 characters matters for partial downloads: if two contents began
    // alike, half a file could not show which content the server had kept.
    QVERIFY(QByteArray(WebDAVCompatibility::cTestContent1).left(16)
        != QByteArray(WebDAVCompatibility::cTestContent2).left(16));

    // Slot ids never meet those of ordinary transfers, nor those of another run's tests of equal number.
    CWebDAVCompatibilityTest other(
        QUrl(QStringLiteral("http://h/")), QString(), QString(), QStringLiteral("d"), 1);
    // Both tests were built with the number 1, yet their ids must differ, or the release of one
    // would be taken for that of the other.
    QVERIFY(test.slotID() != other.slotID());
    // Ids above 2^63 have the top bit set. Small ids, such as the 4711 used for a transfer in
    // waitsForAFreeSlot(), cannot reach that range.
    QVERIFY(test.slotID() > (quint64(1) << 63) && other.slotID() > (quint64(1) << 63));

    // A URL that names no folder is a programming error.
    QVERIFY(TestSupport::thrown<CException>([]() {
        // The path "/file" has no closing slash and so names a file. The constructor throws, and
        // no object exists afterwards.
        CWebDAVCompatibilityTest bad(
            QUrl(QStringLiteral("http://h/file")), QString(), QString(), QString(), 1);
    }));
    // One test per server and scheme, whatever the path and the account.
    CWebDAVCompatibilityTestManager manager(
        {QUrl(QStringLiteral("http://h/a/")), QUrl(QStringLiteral("http://u:p@h:80/b/")),
            QUrl(QStringLiteral("https://h/a/")), QUrl(QStringLiteral("http://h:8080/a/"))},
        m_Dir->filePath(QStringLiteral("unused.xml")), QStringLiteral("d"));
    QCOMPARE(manager.tests().size(), 3);
    // Three tests of 35 steps each.
    QCOMPARE(manager.getMaximumProgress(), 105);
    manager.onAbort();
}

void tst_WebDavCompatibility::passesOnModDav()
{
    TestSupport::LogCapture log;
    CRun run;
    const QUrl url = m_Apache->url(QStringLiteral("basic"), false, QString::fromLatin1(CApacheDav::cUser),
        QString::fromLatin1(CApacheDav::cPassword));
    // Written to the real user file, not a temporary one, because the end of this test reads it
    // back through CNetworkSettings.
    start(run, {url}, userFile());
    QVERIFY(waitForEnd(run));
    QVERIFY2(run.failed->isEmpty(), qPrintable(log.text().right(800)));
    QCOMPARE(run.finished->count(), 1);
    QCOMPARE(run.finished->first().first().toBool(), true);
    QCOMPARE(run.testFinished->count(), 1);
    QCOMPARE(run.succeededReports.size(), 1);
    QCOMPARE(run.succeededReports.first()->count(), 1);
    QCOMPARE(run.failedReports.first()->count(), 0);
    // Progress runs through the 35 steps once and ends at the maximum.
    QCOMPARE(run.manager->getMaximumProgress(), 35);
    // Only the last value is compared: it must reach the maximum exactly, or a progress bar would
    // stop short of its end or run past it.
    QCOMPARE(run.progress->last().first().toInt(), 35);
    CWebDAVCompatibilityTest *test = run.manager->tests().first();
    QVERIFY(test->passed());
    QVERIFY(test->failureReason().isEmpty());
    QVERIFY(!test->holdsSlot());
    QVERIFY(compatSlotManager()->getActiveIDs().isEmpty());
    // The log must name this test's id both when the slot is taken and when it is given back,
    // which shows that the run really went through the slot manager.
    QVERIFY(log.contains(QStringLiteral("Acquired slot: %1").arg(test->slotID())));
    QVERIFY(log.contains(QStringLiteral("Release slot: %1").arg(test->slotID())));
    // The credentials went to the server only.
    QVERIFY(!log.contains(QString::fromLatin1(CApacheDav::cPassword)));
    // The user name followed by a colon is how it would stand in an address with credentials.
    QVERIFY(!log.contains(QString::fromLatin1(CApacheDav::cUser) + QLatin1Char(':')));

    // The run left nothing behind.
    QCOMPARE(WebDavTest::tree(m_Apache->folder(QStringLiteral("basic"))), QStringList());
    // The "basic" folder was there before the run, so the test may not count it as its own and
    // remove it.
    QVERIFY(!test->madeGivenFolder());

    const QByteArray file = TestSupport::readFile(userFile());
    QVERIFY(file.startsWith("<?xml version="));
    QVERIFY(!file.contains(CApacheDav::cUser));
    // Readable and writable by the owner alone.
    QCOMPARE(TestSupport::fileMode(userFile()), 0600);
    // The whole entry is compared, so an extra line, a missing one or a changed order of codes
    // fails here. The values describe Apache: other servers differ, for instance in LOCKMODEL.
    QCOMPARE(compatEntryOf(file, apacheKey(), QStringLiteral("http")),
        QStringList({QStringLiteral("KEYWORD:PROPFIND F405 F404 S200 S207"),
            QStringLiteral("KEYWORD:MKCOL F405 F403 S201"), QStringLiteral("KEYWORD:HEAD F404 S200"),
            QStringLiteral("KEYWORD:DELETE F404 S204 S202 S200"),
            QStringLiteral("KEYWORD:MOVE F412 F403 S204 S201"),
            QStringLiteral("KEYWORD:PUT S201 S204 S202 S200 F0"),
            QStringLiteral("KEYWORD:GET F404 S206 S200"), QStringLiteral("VERIFICATIONWITHHEAD:TRUE"),
            QStringLiteral("PROGRESSENABLED:TRUE"), QStringLiteral("UPLOADOVERWRITEENABLED:TRUE"),
            QStringLiteral("LOCKMODEL:LOCKNULL")}));

    // The network settings now know the server.
    CNetworkSettings *network = CNetworkSettings::instance();
    // The settings keep what they loaded before, so the file just written counts only after this
    // call.
    QVERIFY(network->reloadUserSettings());
    const QString http = QStringLiteral("http");
    QVERIFY(network->isInUserWhiteList(apacheKey(), http));
    // A pass over http says nothing about https on the same host and port; the entry covers the
    // tested protocol only.
    QVERIFY(!network->isInUserWhiteList(apacheKey(), QStringLiteral("https")));
    QVERIFY(network->verificationWithHead(apacheKey(), http));
    QVERIFY(network->isUploadOverwriteEnabled(apacheKey(), http));
    QVERIFY(network->isProgressEnabled(apacheKey(), http));
    QCOMPARE(network->getSuccessResult(apacheKey(), QStringLiteral("PUT"), http),
        QList<quint16>({201, 204, 202, 200}));
    QCOMPARE(network->getFailResult(apacheKey(), QStringLiteral("MOVE"), http), QList<quint16>({412, 403}));
    // The run used the "basic" location with a login, while this address is "open" without one.
    // The entry is found all the same, since only host, port and scheme decide.
    QCOMPARE(network->lockModel(apacheUrl()), CWebDAVSettings::eLockNull);
    QVERIFY(network->isUploadOverwriteEnabled(apacheUrl()));
}

// Each row gives the proxy's faults and the expected failureReason(): a stage and step name, or
// one of the test's named conditions when no single step is to blame. An empty reason means the
// server must pass.
void tst_WebDavCompatibility::brokenServersFail_data()
{
    QTest::addColumn<QList<CFaultRule>>("rules");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("timeout");
    // For a pass: the HEAD size and overwrite findings.
    QTest::addColumn<bool>("headSize");
    // The two findings are read only for rows that pass. In the failing rows they are filler.
    QTest::addColumn<bool>("overwrite");

    using namespace WebDAVCompatibility;
    const int t = cCompatTimeoutMs;
    QTest::newRow("range ignored, 200 with the whole file")
        << QList<CFaultRule> {compatRule("GET", nullptr, CFaultRule::eIgnoreRange)} << "TestStage_Test11" << t
        << false << false;
    QTest::newRow("no size headers on GET")
        << QList<CFaultRule> {compatRule("GET", nullptr, CFaultRule::eStripSizeHeaders)} << "TestStage_Test11"
        << t << false << false;
    QTest::newRow("PUT answered 412")
        << QList<CFaultRule> {compatRule("PUT", cTestFileA, CFaultRule::eStatus, 412)} << "TestStage_Test5"
        << t << false << false;
    QTest::newRow("MOVE to a free name answered 412")
        << QList<CFaultRule> {compatRule("MOVE", cTestFileA, CFaultRule::eStatus, 412)} << "TestStage_Test8"
        << t << false << false;
    QTest::newRow("DELETE answered 423 (locked)")
        << QList<CFaultRule> {compatRule("DELETE", nullptr, CFaultRule::eStatus, 423)}
        << "CleanupBeforeStage_Cleanup1" << t << false << false;
    QTest::newRow("MKCOL answered 423 (locked)")
        << QList<CFaultRule> {compatRule("MKCOL", nullptr, CFaultRule::eStatus, 423)} << "TestStage_Pre1" << t
        << false << false;
    // The target is Apache on its own port, while the run talks to the proxy's port. The same host
    // with another port already counts as another server, so the redirect is not followed.
    CFaultRule away = compatRule("PROPFIND", nullptr, CFaultRule::eRedirect, 301);
    away.location = QStringLiteral("http://127.0.0.1:%1").arg(m_Apache->port()).toLatin1();
    QTest::newRow("listing redirected to another server")
        << QList<CFaultRule> {away} << "TestStage_Test1" << t << false << false;
    // The target is the proxy itself, whose rule meets the redirected HEAD again and redirects it
    // once more. The run must give up instead of following for ever.
    CFaultRule loop = compatRule("HEAD", nullptr, CFaultRule::eRedirect, 302);
    loop.location = QStringLiteral("http://127.0.0.1:%1").arg(m_Proxy->port()).toLatin1();
    // The first HEAD: the look into the folder created twice.
    QTest::newRow("endless redirect on the same server")
        << QList<CFaultRule> {loop} << "TestStage_Inner2" << t << false << false;
    QTest::newRow("MOVE onto an existing file overwrites it")
        << QList<CFaultRule> {compatRule("MOVE", cTestFileC, CFaultRule::eStatus, 204)} << "TestStage_Test9"
        << t << false << false;
    // Within the listing, the name of a file is replaced by that of a folder. The reply is still a
    // well-formed listing, so only a check of the names in it can notice.
    CFaultRule renamed = compatRule("PROPFIND", nullptr, CFaultRule::eRewriteBody);
    renamed.from = cTestFileB;
    renamed.to = cTestFolderB;
    QTest::newRow("depth-1 listing names the wrong entry")
        << QList<CFaultRule> {renamed} << "TestStage_List1" << t << false << false;
    QTest::newRow("listing that is no multistatus")
        << QList<CFaultRule> {noListing(compatRule("PROPFIND", nullptr, CFaultRule::eStatus, 207))}
        << "TestStage_List1" << t << false << false;
    // The test contents are 32 characters long, so their listed size is 32. Putting "x" in its
    // place keeps the element but leaves no number to read.
    CFaultRule unsized = compatRule("PROPFIND", nullptr, CFaultRule::eRewriteBody);
    unsized.from = "getcontentlength>32<";
    unsized.to = "getcontentlength>x<";
    QTest::newRow("listing without file sizes")
        << QList<CFaultRule> {unsized} << "TestStage_Size1" << t << false << false;
    // The rule is limited to the path of one folder, and the expected reason is a condition, not a
    // step: a 207 for a folder that is not there cannot be told from the 207 for one that is.
    QTest::newRow("missing folder listed like an existing one")
        << QList<CFaultRule> {noListing(compatRule("PROPFIND", cTestFolderB, CFaultRule::eStatus, 207))}
        << QString::fromLatin1(CWebDAVCompatibilityTest::cSameListingStatus) << t << false << false;
    // 201 for an existing folder counts while the folder keeps what it holds (statusTable).
    CFaultRule twice = compatRule("MKCOL", cTestFolderA, CFaultRule::eForwardAs, 405);
    // Only the first MKCOL of the folder is changed. It is forwarded, so Apache does make the
    // folder, but the client reads 405. The second MKCOL gets 405 from Apache itself, and new and
    // existing look alike.
    twice.nth = 1;
    QTest::newRow("a new folder answered like an existing one")
        << QList<CFaultRule> {twice} << QString::fromLatin1(CWebDAVCompatibilityTest::cSameMkcolStatus) << t
        << false << false;
    QTest::newRow("no answer to HEAD")
        << QList<CFaultRule> {compatRule("HEAD", nullptr, CFaultRule::eDropReply)} << "TestStage_Inner2" << t
        << false << false;
    // A limit of 2000 ms instead of 10000, since each of the three attempts has to run into it:
    // about 6 seconds of waiting rather than 30.
    QTest::newRow("PUT never answered")
        << QList<CFaultRule> {compatRule("PUT", cTestFileA, CFaultRule::eStall)} << "TestStage_Test5" << 2000
        << false << false;
    // A step that fails once is tried again, the whole run from a clean server.
    CFaultRule once = compatRule("PUT", cTestFileB, CFaultRule::eStatus, 503);
    // The fault hits the first PUT of this file and no later one, so the first pass through the
    // steps fails and the second succeeds.
    once.nth = 1;
    QTest::newRow("one passing server error") << QList<CFaultRule> {once} << QString() << t << true << true;
    // Usable servers with fewer abilities.
    QTest::newRow("HEAD without size passes")
        << QList<CFaultRule> {compatRule("HEAD", nullptr, CFaultRule::eStripSizeHeaders)} << QString() << t
        << false << true;
    // The second PUT of the file is answered 204 by the proxy without reaching Apache, so the file
    // keeps its first content. The server still passes, but UPLOADOVERWRITEENABLED becomes FALSE.
    CFaultRule kept = compatRule("PUT", cTestFileA, CFaultRule::eStatus, 204);
    kept.nth = 2;
    QTest::newRow("overwrite without effect passes")
        << QList<CFaultRule> {kept} << QString() << t << true << false;
}

void tst_WebDavCompatibility::brokenServersFail()
{
    QFETCH(QList<CFaultRule>, rules);
    QFETCH(QString, reason);
    QFETCH(int, timeout);
    QFETCH(bool, headSize);
    QFETCH(bool, overwrite);

    // The rules must be in place before start(), as the first clean-up request may already be the
    // one to hit.
    for (const CFaultRule &rule : rules)
        m_Proxy->addRule(rule);
    // The folder "row1", "row2" and so on is not made here: whoever writes the settings has to
    // create it. Failing rows rely on the fresh path too, as they check that no file appears.
    const QString file = m_Dir->filePath(QStringLiteral("row%1/WebDAVUserSettings.xml").arg(++m_Row));
    CRun run;
    start(run, {m_Proxy->url(QStringLiteral("open"))}, file, timeout);
    QVERIFY(waitForEnd(run));
    CWebDAVCompatibilityTest *test = run.manager->tests().first();
    // Exactly one verdict, and the slot is back.
    QCOMPARE(run.succeededReports.first()->count() + run.failedReports.first()->count(), 1);
    QCOMPARE(run.testFinished->count(), 1);
    QCOMPARE(run.finished->count(), 1);
    // True for failing rows as well; the verdict is read from passed() and the failed spy.
    QCOMPARE(run.finished->first().first().toBool(), true);
    QVERIFY(!test->holdsSlot());
    QVERIFY(compatSlotManager()->getActiveIDs().isEmpty());
    // Even a run that stops in the first clean-up must report all 35 steps at the end, so that the
    // steps it skipped do not leave the progress hanging.
    QCOMPARE(run.progress->last().first().toInt(), 35);
    QCOMPARE(test->failureReason(), reason);
    // Every fault of the row was met (a passing row with a one-time fault was thus retried).
    for (int i = 0; i < rules.size(); ++i)
        QVERIFY(m_Proxy->rule(i).fired > 0);

    // A pass is checked further through the settings file, filed under the proxy's key.
    if (reason.isEmpty()) {
        QCOMPARE(run.failed->count(), 0);
        QVERIFY(test->passed());
        const QStringList entry
            = compatEntryOf(TestSupport::readFile(file), proxyKey(), QStringLiteral("http"));
        QVERIFY2(entry.contains(
                     QStringLiteral("VERIFICATIONWITHHEAD:") + QLatin1String(headSize ? "TRUE" : "FALSE")),
            qPrintable(entry.join(QLatin1Char('\n'))));
        QVERIFY(entry.contains(
            QStringLiteral("UPLOADOVERWRITEENABLED:") + QLatin1String(overwrite ? "TRUE" : "FALSE")));
        QVERIFY(entry.contains(QStringLiteral("PROGRESSENABLED:TRUE")));
        return;
    }
    QCOMPARE(run.failed->count(), 1);
    QCOMPARE(run.failed->first().first().toString(), QStringLiteral("127.0.0.1"));
    QVERIFY(!test->passed());
    // With no server passed there is nothing to store, and not even an empty file may be left.
    QVERIFY(!QFile::exists(file));
    // Read after the end of the run; init() cleared the list, so these are the requests of this
    // row alone.
    const QList<CRecordedRequest> requests = m_Proxy->requests();
    QVERIFY(!requests.isEmpty());
    if (reason.startsWith(QLatin1String("CleanupBeforeStage"))) {
        // A cleanup that fails for good ends the run before the test stage.
        QCOMPARE(m_Proxy->count("MKCOL"), 0);
        // One attempt and two retries of the first clean-up step. No other DELETE follows, because
        // this failure ends the run.
        QCOMPARE(m_Proxy->count("DELETE"), 3);
    } else {
        // The cleanup after the test stage ran to its end.
        QCOMPARE(requests.last().method, QByteArray("DELETE"));
        // The own folder is removed last, after what lay in it. Any request after that would show
        // up here as a different last one.
        QVERIFY(requests.last().path.endsWith(test->ownFolderUrl().path().toLatin1()));
    }
    if (reason == QLatin1String("TestStage_Test5")) {
        // Each retry of a test step starts over at the first cleanup step.
        QCOMPARE(m_Proxy->count("PUT", WebDAVCompatibility::cTestFileA), 3);
        // The first clean-up step reports progress 1, so the number of ones is the number of times
        // the run began at the top: 3 here, matching the three PUTs.
        int restarts = 0;
        for (const QList<QVariant> &p : qAsConst(*run.progress))
            restarts += p.first().toInt() == 1 ? 1 : 0;
        QCOMPARE(restarts, 3);
    }
}

// Rows pair a server's answer with a verdict. eStatus replies from the proxy and leaves Apache
// untouched; eForwardAs lets Apache carry the request out and changes only the status the client
// sees. Which one a row uses decides what the following steps find on the server.
void tst_WebDavCompatibility::statusTable_data()
{
    QTest::addColumn<QList<CFaultRule>>("rules");
    // Empty: the server passes, with this lock model.
    QTest::addColumn<QString>("reason");
    // Left empty in rows that fail, where it is not compared.
    QTest::addColumn<QString>("lockModel");
    // For a failure: whether it is recorded (the server is not tested again with the same settings).
    QTest::addColumn<bool>("forGood");

    using namespace WebDAVCompatibility;
    const QString lockNull = QString::fromLatin1(cLockNull);
    const QString creates = QString::fromLatin1(cLockCreates);
    const QString none = QString::fromLatin1(cNoLocks);
    const QString noModel = QString::fromLatin1(CWebDAVCompatibilityTest::cNoLockModel);
    // Turns an empty path into the null pointer that compatRule() takes for "any path". The
    // pointer is used only during the call, since compatRule() copies the text into the rule.
    auto rule
        = [](const QByteArray &method, const QByteArray &pathPart, CFaultRule::EAction action, int status) {
              return compatRule(method, pathPart.isEmpty() ? nullptr : pathPart.constData(), action, status);
          };
    // The name that is locked while no file stands there. What a HEAD of it returns during the
    // lock decides the model: 404 for lock-null, an empty file for a server that creates one.
    const QByteArray probe(cTestFileD);
    // A file inside the folder that is created twice. Whether it can still be found shows if the
    // second MKCOL emptied the folder.
    const QByteArray inner = QByteArray(cTestFolderA) + '/' + cTestFileC;
    CFaultRule emptyResource = rule("HEAD", probe, CFaultRule::eStatus, 200);
    // Sets this rule apart from the row "locked name holds content", which sends the same 200
    // without the flag and fails: a created resource has to have length 0.
    emptyResource.emptyBody = true;
    CFaultRule secondMkcol = rule("MKCOL", cTestFolderA, CFaultRule::eStatus, 201);
    // The first MKCOL reaches Apache and makes the folder. The second is answered 201 by the proxy
    // alone, so the folder and its content stay as they are.
    secondMkcol.nth = 2;

    QTest::newRow("as it is: MOVE 201, lock-null") << QList<CFaultRule> {} << QString() << lockNull << false;
    // The file is really moved here, so later steps find it. The next row differs in the status
    // alone: 204 counts as success for a MOVE, 200 does not.
    QTest::newRow("MOVE to a free name answered 204")
        << QList<CFaultRule> {rule("MOVE", cTestFileA, CFaultRule::eForwardAs, 204)} << QString() << lockNull
        << false;
    QTest::newRow("MOVE to a free name answered 200")
        << QList<CFaultRule> {rule("MOVE", cTestFileA, CFaultRule::eForwardAs, 200)} << "TestStage_Test8"
        << QString() << true;
    QTest::newRow("existing folder created again (201), content kept")
        << QList<CFaultRule> {secondMkcol} << QString() << lockNull << false;
    // The second rule hides the file in the folder. Together they look like a server that replaces
    // an existing folder by an empty one, which would destroy data and is a failure for good.
    QTest::newRow("existing folder created again (201), content gone")
        << QList<CFaultRule> {secondMkcol, rule("HEAD", inner, CFaultRule::eStatus, 404)}
        << "TestStage_Inner2" << QString() << true;
    // These three answers mean that the server has no locks. It is still usable and passes with
    // the model for that.
    for (const int refused : {400, 405, 501})
        QTest::newRow(qPrintable(QStringLiteral("LOCK answered %1: no locks").arg(refused)))
            << QList<CFaultRule> {rule("LOCK", QByteArray(), CFaultRule::eStatus, refused)} << QString()
            << none << false;
    // Unlike the 403 of the next row, a 423 does not rule the server out: the run fails, but
    // nothing is recorded.
    QTest::newRow("LOCK answered 423")
        << QList<CFaultRule> {rule("LOCK", QByteArray(), CFaultRule::eStatus, 423)} << "TestStage_Lock1"
        << QString() << false;
    QTest::newRow("LOCK answered 403")
        << QList<CFaultRule> {rule("LOCK", QByteArray(), CFaultRule::eStatus, 403)} << "TestStage_Lock1"
        << QString() << true;
    // The proxy answers 200 by itself, so no lock exists and the reply names none. A status of
    // success is not enough for this step.
    QTest::newRow("LOCK granted without a token")
        << QList<CFaultRule> {rule("LOCK", QByteArray(), CFaultRule::eStatus, 200)} << "TestStage_Lock1"
        << QString() << true;
    QTest::newRow("LOCK 200, HEAD 200 length 0: creates")
        << QList<CFaultRule> {emptyResource} << QString() << creates << false;
    QTest::newRow("LOCK 201, HEAD 200 length 0: creates")
        << QList<CFaultRule> {rule("LOCK", QByteArray(), CFaultRule::eForwardAs, 201), emptyResource}
        << QString() << creates << false;
    // The 201 claims that something was created, but Apache keeps its lock-null behaviour and the
    // HEAD finds nothing. The two answers contradict each other and fit no model, so the reason is
    // a condition instead of a step.
    QTest::newRow("LOCK 201, HEAD 404: nothing was created")
        << QList<CFaultRule> {rule("LOCK", QByteArray(), CFaultRule::eForwardAs, 201)} << noModel << QString()
        << true;
    QTest::newRow("locked name holds content")
        << QList<CFaultRule> {rule("HEAD", probe, CFaultRule::eStatus, 200)} << noModel << QString() << true;
    QTest::newRow("UNLOCK refused") << QList<CFaultRule> {rule(
        "UNLOCK", QByteArray(), CFaultRule::eStatus, 403)}
                                    << "TestStage_Lock3" << QString() << true;
    // The 503 lasts through all retries, yet it tells of the server's state and not of its
    // abilities. The same step with 412 is a failure for good in failureCauseIsKeptForTheBox().
    QTest::newRow("server error, not for good")
        << QList<CFaultRule> {rule("PUT", cTestFileA, CFaultRule::eStatus, 503)} << "TestStage_Test5"
        << QString() << false;
    QTest::newRow("depot away in the first clean-up (503)")
        << QList<CFaultRule> {rule("DELETE", QByteArray(), CFaultRule::eStatus, 503)}
        << "CleanupBeforeStage_Cleanup1" << QString() << false;
}

void tst_WebDavCompatibility::statusTable()
{
    QFETCH(QList<CFaultRule>, rules);
    QFETCH(QString, reason);
    QFETCH(QString, lockModel);
    QFETCH(bool, forGood);

    for (const CFaultRule &rule : rules)
        m_Proxy->addRule(rule);
    const QString file = m_Dir->filePath(QStringLiteral("row%1/WebDAVUserSettings.xml").arg(++m_Row));
    const QUrl url = m_Proxy->url(QStringLiteral("open"));
    // Must exist before the run starts, as it only holds lines written while it lives.
    TestSupport::LogCapture log;
    CRun run;
    start(run, {url}, file);
    QVERIFY(waitForEnd(run));
    CWebDAVCompatibilityTest *test = run.manager->tests().first();
    QCOMPARE(run.succeededReports.first()->count() + run.failedReports.first()->count(), 1);
    for (int i = 0; i < rules.size(); ++i)
        QVERIFY2(m_Proxy->rule(i).fired > 0, qPrintable(QString::number(i)));
    QCOMPARE(test->failureReason(), reason);
    // Built after the run has ended, from the same path the manager was given, so it sees what
    // that run recorded.
    const CWebDAVFailedTests record(file);
    if (reason.isEmpty()) {
        QVERIFY2(test->passed(), qPrintable(log.text().right(1500)));
        QCOMPARE(test->lockModel(), lockModel);
        QVERIFY(compatEntryOf(TestSupport::readFile(file), proxyKey(), QStringLiteral("http"))
                    .contains(QStringLiteral("LOCKMODEL:") + lockModel));
        QVERIFY(!record.failedBefore(url));
        // What the run made is gone, the probe's name included.
        QCOMPARE(WebDavTest::tree(m_Apache->folder(QStringLiteral("open"))), QStringList());
        return;
    }
    QVERIFY(!test->passed());
    QCOMPARE(test->failedForGood(), forGood);
    // Only a server ruled out is called incompatible (a Critical line); one away or busy is not.
    QCOMPARE(log.text().contains(QLatin1String("Server incompatible!")), forGood);
    // The test's own flag, the log and the stored record must all agree. If only the record were
    // wrong, a server that was merely busy would be left out the next time.
    QCOMPARE(record.failedBefore(url), forGood);
    QVERIFY(!QFile::exists(file));
}

void tst_WebDavCompatibility::passesOnEveryServer_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("basic");
    QTest::addColumn<QString>("lockModel");
    // Three servers, each with and without a login, give six rows. The servers differ in one
    // respect: Apache reports nothing at a locked free name, the other two create an empty file
    // there.
    const struct
    {
        CDavServer::EKind kind;
        const char *model;
    } servers[] = {{CDavServer::eApache, WebDAVCompatibility::cLockNull},
        {CDavServer::eLighttpd, WebDAVCompatibility::cLockCreates},
        {CDavServer::eNginx, WebDAVCompatibility::cLockCreates}};
    for (const auto &server : servers) {
        for (const bool basic : {false, true})
            QTest::newRow(qPrintable(
                CDavServer::kindName(server.kind) + (basic ? QStringLiteral(", Basic") : QString())))
                << int(server.kind) << basic << QString::fromLatin1(server.model);
    }
}

void tst_WebDavCompatibility::passesOnEveryServer()
{
    QFETCH(int, kind);
    QFETCH(bool, basic);
    QFETCH(QString, lockModel);
    // Any kind other than lighttpd and nginx falls to Apache.
    CDavServer *server = kind == CDavServer::eLighttpd ? m_Lighttpd.get()
        : kind == CDavServer::eNginx                   ? m_Nginx.get()
                                                       : static_cast<CDavServer *>(m_Apache.get());
    const QString location = basic ? QStringLiteral("basic") : QStringLiteral("open");
    const QUrl url = basic ? server->url(location, false, QString::fromLatin1(CDavServer::cUser),
                         QString::fromLatin1(CDavServer::cPassword))
                           : server->url(location);
    const QString file = m_Dir->filePath(QStringLiteral("row%1/WebDAVUserSettings.xml").arg(++m_Row));
    TestSupport::LogCapture log;
    CRun run;
    start(run, {url}, file);
    QVERIFY(waitForEnd(run));
    CWebDAVCompatibilityTest *test = run.manager->tests().first();
    QVERIFY2(test->passed(), qPrintable(test->failureReason() + QLatin1Char('\n') + log.text().right(2000)));
    QCOMPARE(test->lockModel(), lockModel);
    QCOMPARE(WebDavTest::tree(server->folder(location)), QStringList());

    // Filed under the server's host and port, where the readers look for it.
    const QByteArray bytes = TestSupport::readFile(file);
    QVERIFY(!bytes.contains(CDavServer::cPassword));
    QDomDocument document;
    QVERIFY(document.setContent(bytes));
    TWebDAVHostTable table;
    QVERIFY(WebDAVHostTable::mergeDocument(document, table));
    const QString key = CWebDAVUserSettingsFile::hostKey(url);
    // The address may carry user and password, but neither gets into the key.
    QCOMPARE(key, QStringLiteral("127.0.0.1:%1").arg(server->port()));
    // Read through the table that merges settings files, not through compatEntryOf(), so a
    // spelling of the model that the reader does not know would fail here.
    QCOMPARE(CWebDAVSettings::lockModelText(table.value(key).lockModel(QStringLiteral("http"))), lockModel);
    QVERIFY(table.value(key).isProgressEnabled(QStringLiteral("http")));
}

void tst_WebDavCompatibility::waitsForAFreeSlot()
{
    // One transfer slot, taken by a transfer.
    compatSlotManager()->setSlotCount(1);
    // Stands for an ordinary transfer. With a count of 1 it takes the only slot, so a test started
    // now has to wait.
    const quint64 transfer = 4711;
    compatSlotManager()->getSlot(transfer);
    {
        // Aborted while it waits: one report, and it stops waiting.
        CRun waiting;
        start(waiting, {apacheUrl()}, m_Dir->filePath(QStringLiteral("waiting.xml")));
        CWebDAVCompatibilityTest *test = waiting.manager->tests().first();
        QSignalSpy aborted(test, &CWebDAVCompatibilityTest::testAborted);
        test->abortTest();
        // The report comes during abortTest() itself; no event loop runs in between.
        QCOMPARE(aborted.count(), 1);
        // The slot comes free: the aborted test does not take it.
        compatSlotManager()->releaseSlot(transfer);
        // Gives a slot granted late the chance to reach the test, so that the two checks below
        // mean something.
        QCoreApplication::processEvents();
        QVERIFY(!test->holdsSlot());
        QVERIFY(compatSlotManager()->getActiveIDs().isEmpty());
        // Takes the slot again, so that the second run below also begins with none free.
        compatSlotManager()->getSlot(transfer);
    }
    CRun run;
    start(run, {m_Proxy->url(QStringLiteral("open"))}, m_Dir->filePath(QStringLiteral("slot.xml")));
    CWebDAVCompatibilityTest *test = run.manager->tests().first();
    QCoreApplication::processEvents();
    QVERIFY(!test->holdsSlot());
    // Waiting for a slot means that nothing at all is sent, not even the first clean-up.
    QVERIFY(m_Proxy->requests().isEmpty());
    // Another transfer's release does not let it in while the slot stays taken.
    compatSlotManager()->getSlot(transfer + 1);
    // The id 4712 can only be in the queue, as 4711 holds the one slot. Its release takes it out
    // of the queue and frees nothing.
    compatSlotManager()->releaseSlot(transfer + 1);
    QCoreApplication::processEvents();
    QVERIFY(!test->holdsSlot());
    QVERIFY(m_Proxy->requests().isEmpty());

    compatSlotManager()->releaseSlot(transfer);
    // Checked without running the event loop: releaseSlot() hands the slot to the waiting test
    // before it returns.
    QVERIFY(test->holdsSlot());
    QVERIFY(waitForEnd(run));
    QCOMPARE(run.failed->count(), 0);
    QVERIFY(test->passed());
    QVERIFY(compatSlotManager()->getActiveIDs().isEmpty());
    // The count belongs to the whole process, and onePassingServerOfTwo() and the rest are meant
    // to run with three.
    compatSlotManager()->setSlotCount(3);
}

void tst_WebDavCompatibility::abortEndsWithOneVerdict()
{
    // A PUT that gets no answer holds the run at a known point, with a request open and the slot
    // taken, until the abort comes.
    m_Proxy->addRule(compatRule("PUT", nullptr, CFaultRule::eStall));
    CRun run;
    start(run, {m_Proxy->url(QStringLiteral("open"))}, m_Dir->filePath(QStringLiteral("abort.xml")));
    // The test object is deleted some time after the abort. The guarded pointer turns null then
    // and lets the test wait for it.
    QPointer<CWebDAVCompatibilityTest> test = run.manager->tests().first();
    QSignalSpy aborted(test.data(), &CWebDAVCompatibilityTest::testAborted);
    QTRY_VERIFY_WITH_TIMEOUT(m_Proxy->count("PUT") > 0, 60000);
    QVERIFY(test->holdsSlot());
    // Kept here because the id could not be asked for once the object is gone.
    const quint64 id = test->slotID();
    run.manager->onAbort();
    QCOMPARE(aborted.count(), 1);
    // The slot is back when onAbort() returns, without waiting for the object's deletion.
    QVERIFY(!compatSlotManager()->getActiveIDs().contains(id));
    // A second abort reports nothing more.
    test->abortTest();
    QCOMPARE(aborted.count(), 1);
    // The deletion is deferred to the event loop, which is why the second abort above could still
    // be called on the object.
    QTRY_VERIFY(test.isNull());
    QCoreApplication::processEvents();
    QCOMPARE(run.succeededReports.first()->count() + run.failedReports.first()->count(), 0);
    // An abort is neither success nor failure and does not report the end of the run, so
    // waitForEnd() would run into its limit here.
    QCOMPARE(run.testFinished->count(), 0);
    QCOMPARE(run.failed->count(), 0);
    QVERIFY(compatSlotManager()->getActiveIDs().isEmpty());
}

void tst_WebDavCompatibility::onePassingServerOfTwo()
{
    // The rule hits only the run through the proxy. Both runs work in the same Apache folder at
    // the same time, but their own folders differ because the port is part of the hashed name.
    m_Proxy->addRule(compatRule("PUT", nullptr, CFaultRule::eStatus, 423));
    const QString file = m_Dir->filePath(QStringLiteral("two/WebDAVUserSettings.xml"));
    CRun run;
    start(run, {apacheUrl(), m_Proxy->url(QStringLiteral("open"))}, file);
    QVERIFY(waitForEnd(run));
    // Two tests of 35 steps; the failing one counts in full as well.
    QCOMPARE(run.manager->getMaximumProgress(), 70);
    QCOMPARE(run.progress->last().first().toInt(), 70);
    QCOMPARE(run.failed->count(), 1);
    QCOMPARE(run.finished->count(), 1);
    QCOMPARE(run.testFinished->count(), 1);
    const QByteArray bytes = TestSupport::readFile(file);
    // The failed server leaves no entry, not even an empty one.
    QCOMPARE(bytes.count("<HOST>"), 1);
    QVERIFY(!compatEntryOf(bytes, apacheKey(), QStringLiteral("http")).isEmpty());
    QVERIFY(compatEntryOf(bytes, proxyKey(), QStringLiteral("http")).isEmpty());
    QVERIFY(compatSlotManager()->getActiveIDs().isEmpty());
}

void tst_WebDavCompatibility::serversWrittenInTurnAreKept()
{
    // One manager, run again after each completed run, as the log poller does.
    const QString file = m_Dir->filePath(QStringLiteral("turn/WebDAVUserSettings.xml"));
    // Built without addresses; onStartTests() brings them, together with the file, for each run.
    CWebDAVCompatibilityTestManager manager {QString::fromLatin1(cDevice)};
    QSignalSpy testFinished(&manager, &CWebDAVCompatibilityTestManager::doTestFinished);
    QSignalSpy failed(&manager, &CWebDAVCompatibilityTestManager::doTestFailed);
    int runs = 0;
    for (const QUrl &url : {apacheUrl(), m_Proxy->url(QStringLiteral("open")), apacheUrl()}) {
        manager.onStartTests({url}, file);
        ++runs;
        // The spy collects over all runs, so the count to wait for rises by one each time. The
        // next run may start only once the one before has reported its end.
        QTRY_COMPARE_WITH_TIMEOUT(testFinished.count(), runs, 180000);
    }
    manager.onAbort();
    QCOMPARE(failed.count(), 0);
    // Both servers on one host keep their own entries; the second test of the first replaced its entry.
    const QByteArray bytes = TestSupport::readFile(file);
    // Three runs, two servers: a second pass of a server must not add a second HOST.
    QCOMPARE(bytes.count("<HOST>"), 2);
    // The order shows that the entry was replaced. After Apache, proxy, Apache the old Apache
    // entry is gone and the new one stands at the end, behind the proxy's.
    QVERIFY(bytes.indexOf(proxyKey().toLatin1()) < bytes.indexOf(apacheKey().toLatin1()));
    QVERIFY(compatEntryOf(bytes, apacheKey(), QStringLiteral("http"))
                .contains(QStringLiteral("PROGRESSENABLED:TRUE")));
    QVERIFY(compatEntryOf(bytes, proxyKey(), QStringLiteral("http"))
                .contains(QStringLiteral("PROGRESSENABLED:TRUE")));
    TWebDAVHostTable table;
    QDomDocument document;
    QVERIFY(document.setContent(bytes));
    QVERIFY(WebDAVHostTable::mergeDocument(document, table));
    QVERIFY(table.value(apacheKey()).containsHostAndProtocol(QStringLiteral("http")));
    QVERIFY(table.value(proxyKey()).containsHostAndProtocol(QStringLiteral("http")));
}

void tst_WebDavCompatibility::failureCauseIsKeptForTheBox_data()
{
    QTest::addColumn<QList<CFaultRule>>("rules");
    // "proxy": the fault proxy in front of Apache; "closed": a port where nothing listens;
    // "wrong password": Apache's Basic location with a password it refuses.
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("kind");
    // 0 where the cause is not a refusing HTTP status: there was no HTTP answer to the test, or
    // the server's answers were in order but unusable.
    QTest::addColumn<int>("status");
    // The full text a person gets to read, compared word for word, so a change of wording has to
    // be made here too.
    QTest::addColumn<QString>("words");
    // Whether the failure is remembered (the server is not tested again with these settings).
    QTest::addColumn<bool>("forGood");
    using namespace WebDAVCompatibility;
    QTest::newRow("nothing listens") << QList<CFaultRule> {} << "closed"
                                     << int(CDepotFailure::eConnectionRefused) << 0
                                     << "the server refused the connection (nothing listens at this address)"
                                     << false;
    QTest::newRow("wrong password") << QList<CFaultRule> {} << "wrong password"
                                    << int(CDepotFailure::eLoginRefused) << 401
                                    << "the server refused the login (user name or password; HTTP status 401)"
                                    << false;
    QTest::newRow("server error on MKCOL")
        << QList<CFaultRule> {compatRule("MKCOL", nullptr, CFaultRule::eStatus, 500)} << "proxy"
        << int(CDepotFailure::eServerError) << 500 << "server error (HTTP status 500)" << false;
    QTest::newRow("PUT refused with 412")
        << QList<CFaultRule> {compatRule("PUT", cTestFileA, CFaultRule::eStatus, 412)} << "proxy"
        << int(CDepotFailure::eRequestRefused) << 412 << "the server refused the request (HTTP status 412)"
        << true;
    QTest::newRow("listing that is no multistatus")
        << QList<CFaultRule> {noListing(compatRule("PROPFIND", nullptr, CFaultRule::eStatus, 207))} << "proxy"
        << int(CDepotFailure::eIncompatible) << 0 << "the server does not support what a depot needs" << true;
    // Apache's TLS port, whose certificate nobody signed: named as such, with the SSL errors' words.
    QTest::newRow("self-signed certificate")
        << QList<CFaultRule> {} << "self-signed" << int(CDepotFailure::eCertificateUntrusted) << 0
        << "the server's certificate is not trusted: The certificate is self-signed, and untrusted" << false;
    // An https address at Apache's plain port: the answer is HTTP, not a TLS greeting.
    QTest::newRow("plain HTTP at an https address")
        << QList<CFaultRule> {} << "plain at https" << int(CDepotFailure::ePlainHttpAnswer) << 0
        << "the server answered without TLS (plain HTTP) at this https address: use http:// or the server's "
           "https port"
        << false;
}

void tst_WebDavCompatibility::failureCauseIsKeptForTheBox()
{
    QFETCH(QList<CFaultRule>, rules);
    QFETCH(QString, target);
    QFETCH(int, kind);
    QFETCH(int, status);
    QFETCH(QString, words);
    QFETCH(bool, forGood);
    // Failures are kept for the process and looked up by host, and every row uses 127.0.0.1.
    // Without this the failure of an earlier row could be found in place of this one's.
    CDepotFailure::forgetAll();
    for (const CFaultRule &rule : rules)
        m_Proxy->addRule(rule);
    QUrl url = m_Proxy->url(QStringLiteral("open"));
    if (target == QLatin1String("closed")) {
        // A port on this host where nothing listens (taken and given back at once).
        QTcpServer probe;
        // Port 0 lets the system choose a free port.
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        // Has to come before close(), since a closed server reports port 0.
        url.setPort(probe.serverPort());
        probe.close();
    } else if (target == QLatin1String("wrong password")) {
        url = m_Apache->url(QStringLiteral("basic"), false, QString::fromLatin1(CApacheDav::cUser),
            QStringLiteral("not-the-password"));
    } else if (target == QLatin1String("self-signed")) {
        url = m_Apache->url(QStringLiteral("open"), true);
    } else if (target == QLatin1String("plain at https")) {
        url = m_Apache->url(QStringLiteral("open"));
        // Only the scheme changes. The port stays that of plain HTTP, so the TLS greeting arrives
        // at a server that does not speak TLS.
        url.setScheme(QStringLiteral("https"));
    }
    const bool listening = target != QLatin1String("closed");
    const QString file = m_Dir->filePath(QStringLiteral("cause%1/WebDAVUserSettings.xml").arg(++m_Row));
    TestSupport::LogCapture log;
    CRun run;
    start(run, {url}, file);
    QVERIFY(waitForEnd(run));
    QCOMPARE(run.failed->count(), 1);
    CWebDAVCompatibilityTest *test = run.manager->tests().first();
    QCOMPARE(test->failedForGood(), forGood);
    // Only what the server can do rules it out: a server that could not be reached or refused the
    // login is tested again next time, and is not called incompatible.
    QCOMPARE(CWebDAVFailedTests(file).failedBefore(url), forGood);
    QCOMPARE(log.contains(QStringLiteral("Server incompatible!")), forGood);
    // A server that cannot serve as a depot is the person's to replace: the verdict is a warning.
    QCOMPARE(log.lines(QtWarningMsg).filter(QStringLiteral("Server incompatible!")).isEmpty(), !forGood);
    // No row may write a critical line, whatever the cause.
    QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
    if (kind == int(CDepotFailure::eLoginRefused)) {
        const QStringList warnings = log.lines(QtWarningMsg);
        QVERIFY2(std::any_of(warnings.cbegin(), warnings.cend(),
                     [](const QString &line) { return line.contains(QLatin1String("refused the login")); }),
            qPrintable(log.text().right(1500)));
    }
    const QString host = run.failed->first().first().toString();
    QCOMPARE(host, url.host());
    QUrl depot;
    CDepotFailure failure;
    // Fills in the depot's address and the failure for the host that the failed signal named. That
    // host has no port, so the port is checked on the returned address.
    QVERIFY(CDepotFailure::lastFor(host, depot, failure));
    QCOMPARE(int(failure.kind()), kind);
    QCOMPARE(failure.httpStatus(), status);
    QCOMPARE(depot.port(), url.port());
    QCOMPARE(failure.causeText(), words);
    QVERIFY(failure.describe(depot).contains(QStringLiteral("127.0.0.1:%1").arg(url.port())));
    // A later pass of the same server forgets the failure.
    if (!listening)
        return;
    // From here on the cause is removed, by clearing the rules or correcting the address, and the
    // same server is tested a second time.
    m_Proxy->clearRules();
    if (target == QLatin1String("wrong password"))
        url.setPassword(QString::fromLatin1(CApacheDav::cPassword));
    else if (target == QLatin1String("plain at https"))
        url.setScheme(QStringLiteral("http"));
    // The certificate trusted now, as a person would make it trusted.
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    // The default TLS configuration applies to the whole process. The guard puts it back on every
    // way out, including the early return of a failed check, so that later rows do not trust the
    // certificate.
    const auto restore = qScopeGuard([&before] { QSslConfiguration::setDefaultConfiguration(before); });
    if (target == QLatin1String("self-signed")) {
        // Adds Apache's certificate to those already trusted instead of replacing them. It must be
        // set before the second run starts, because connections take the default when they are
        // made.
        QSslConfiguration trusting = before;
        trusting.setCaCertificates(
            trusting.caCertificates() + QSslCertificate::fromPath(m_Apache->certificatePath()));
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    CRun again;
    // A new path, so the record of the first run's failure cannot keep the server from being
    // tested.
    start(again, {url}, m_Dir->filePath(QStringLiteral("cause%1/WebDAVUserSettings.xml").arg(++m_Row)));
    QVERIFY(waitForEnd(again));
    QCOMPARE(again.failed->count(), 0);
    // A pass must remove the stored failure for the host, or the person would still be shown a
    // cause that no longer holds.
    QVERIFY(!CDepotFailure::lastFor(host, depot, failure));
}

void tst_WebDavCompatibility::plainHttpProbe_data()
{
    // "plain": Apache's plain port; "tls": its TLS port; "closed": nothing listens; "silent": a
    // port that takes the connection and never answers.
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("plainHttp");
    QTest::newRow("plain HTTP server") << "plain" << true;
    QTest::newRow("TLS server") << "tls" << false;
    QTest::newRow("nothing listens") << "closed" << false;
    QTest::newRow("no answer") << "silent" << false;
}

// Only a server that answers in HTTP where a TLS greeting came is called a plain HTTP server.
void tst_WebDavCompatibility::plainHttpProbe()
{
    QFETCH(QString, target);
    QFETCH(bool, plainHttp);
    // The second argument chooses Apache's TLS port. The scheme is then set to https for all rows,
    // so that they differ only in what listens at the port.
    QUrl url = m_Apache->url(QStringLiteral("open"), target == QLatin1String("tls"));
    url.setScheme(QStringLiteral("https"));
    // Lives until the end of the function, so the port of the "silent" row keeps taking
    // connections while the probe waits.
    QTcpServer silent;
    if (target == QLatin1String("closed") || target == QLatin1String("silent")) {
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        url.setPort(silent.serverPort());
        if (target == QLatin1String("closed"))
            silent.close();
    }
    CPlainHttpProbe probe;
    QSignalSpy finished(&probe, &CPlainHttpProbe::finished);
    // The probe has 2000 ms of its own. The wait below is longer, so a silent port ends with the
    // probe's own answer and not with that of the test.
    probe.start(url, 2000);
    QVERIFY(probe.isRunning());
    QVERIFY(finished.wait(10000));
    // One answer per start, also when the time runs out or the connection is refused.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toBool(), plainHttp);
    QVERIFY(!probe.isRunning());
}

void tst_WebDavCompatibility::foldersOnlyInsideTheGivenFolder_data()
{
    // Below Apache's "open" location: what is there before, the folder the test is given.
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("given");
    // Written into the given folder while the test runs (empty: nothing).
    QTest::addColumn<QString>("meanwhile");
    // Empty: the server passes.
    QTest::addColumn<QString>("reason");
    // Whether the test made the given folder itself. It stays true after the folder has been
    // removed again.
    QTest::addColumn<bool>("made");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("given folder there") << QStringList {"depot/"} << "depot/"
                                        << ""
                                        << "" << false << QStringList {"depot/"};
    QTest::newRow("given folder holding a space")
        << QStringList {"depot/", "depot/space/", "depot/space/notes.txt"} << "depot/"
        << ""
        << "" << false << QStringList {"depot/", "depot/space/", "depot/space/notes.txt"};
    QTest::newRow("given folder missing: made and removed again") << QStringList {} << "depot/"
                                                                  << ""
                                                                  << "" << true << QStringList {};
    // The folder was made by the run, but by the end it holds something the run did not put there.
    // Then it has to stay, together with that file.
    QTest::newRow("given folder made, another's file kept")
        << QStringList {} << "depot/"
        << "depot/other.txt"
        << "" << true << QStringList {"depot/", "depot/other.txt"};
    // Only the last folder of the address is made. With its parent missing, the first MKCOL of the
    // test stage is refused and nothing is created.
    QTest::newRow("the given folder's parent missing") << QStringList {} << "missing/depot/"
                                                       << ""
                                                       << "TestStage_Pre1" << false << QStringList {};
}

void tst_WebDavCompatibility::foldersOnlyInsideTheGivenFolder()
{
    QFETCH(QStringList, before);
    QFETCH(QString, given);
    QFETCH(QString, meanwhile);
    QFETCH(QString, reason);
    QFETCH(bool, made);
    QFETCH(QStringList, after);
    const QString open = m_Apache->folder(QStringLiteral("open"));
    for (const QString &entry : qAsConst(before)) {
        const QString path = open + QLatin1Char('/') + entry;
        // A closing slash marks a folder, any other entry is a file with fixed content. The rows
        // name folders before what lies in them.
        if (entry.endsWith(QLatin1Char('/')))
            QVERIFY(QDir().mkpath(path));
        else
            QVERIFY(TestSupport::writeFile(path, "kept"));
    }
    QVERIFY(m_Apache->handOver(open));
    QUrl url = m_Apache->url(QStringLiteral("open"));
    // The given part is relative and is appended to the path as it stands, so both must keep their
    // closing slash.
    url.setPath(url.path() + given);
    const QString file = m_Dir->filePath(QStringLiteral("given%1/WebDAVUserSettings.xml").arg(++m_Row));
    TestSupport::LogCapture log;
    CRun run;
    start(run, {url}, file);
    CWebDAVCompatibilityTest *test = run.manager->tests().first();
    // Whatever the run made lies inside the given folder.
    const QString own = test->ownFolderUrl().path();
    QVERIFY2(own.startsWith(url.path()) && own.size() > url.path().size(), qPrintable(own));
    // What follows the given folder, without its closing slash, may hold no further slash: the own
    // folder lies directly inside and not deeper.
    QVERIFY(!own.mid(url.path().size()).chopped(1).contains(QLatin1Char('/')));
    if (!meanwhile.isEmpty()) {
        // Another writer puts a file into the folder while the test stage runs.
        connect(test, &CWebDAVCompatibilityTest::testProgress, this,
            [this, open, meanwhile](int, const QString &step) {
                if (step != QLatin1String("TestStage_Test13"))
                    return;
                const QString path = open + QLatin1Char('/') + meanwhile;
                // A retried run reports the step again, so the file is written only if it is not
                // there yet.
                if (!QFileInfo::exists(path) && TestSupport::writeFile(path, "another's"))
                    m_Apache->handOver(path);
            });
    }
    QVERIFY(waitForEnd(run));
    QCOMPARE(test->failureReason(), reason);
    QCOMPARE(test->passed(), reason.isEmpty());
    QCOMPARE(test->madeGivenFolder(), made);
    // The complete tree is compared, so anything the run left behind or took away fails the row.
    QCOMPARE(WebDavTest::tree(open), after);
    if (reason.isEmpty())
        return;
    // A folder that cannot be made where the person said says nothing of what the server can do.
    QVERIFY(!test->failedForGood());
    QVERIFY(!log.contains(QStringLiteral("Server incompatible!")));
    QCOMPARE(int(test->failureCause().kind()), int(CDepotFailure::eRequestRefused));
    // 409 is how WebDAV answers a MKCOL whose parent folder does not exist.
    QCOMPARE(test->failureCause().httpStatus(), 409);
}

// Creates an application without a display but with an event loop, which the network requests,
// timers and spies here need.
QTEST_GUILESS_MAIN(tst_WebDavCompatibility)
#include "tst_webdavcompatibility.moc"
