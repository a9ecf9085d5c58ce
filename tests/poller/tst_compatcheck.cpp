// The WebDAV test of hosts before their spaces are polled, against Apache
// with mod_dav: hosts neither list holds are tested once, one test per host
// and scheme; a failing host is reported and polling goes on; a host that
// passed is not tested again.

#include "PollerTasksSupport.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "UserHome.h"
#include "WebDavSupport.h"

#include "IniFile/CGlobalData.h"
#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "ReaderWriter/HostServerCom/CWebDAVCompatibilityTest.h"
#include "ReaderWriter/HostServerCom/CWebDAVCompatibilityTestManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Starts a poller on a few spaces and checks whether a WebDAV test runs, how many run, and what
// they leave behind. Each case builds a new CTestPoller, adds spaces and calls startPoller();
// m_CompatibilityTest then shows whether a test is running, and waitPolling() waits for the state
// that follows it. Apache, the fault proxy and the results of earlier tests are shared, so the
// order of the slots matters: passedHostNotTestedAgain() needs the pass that
// oneTestPerHostAndScheme() leaves. The proxy stands in as a second host, with its own port, whose
// answers can be made to fail.
class tst_CompatCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void noWebDAVSpaceNoTest();
    void failingHostReportedAndPollingGoesOn();
    void oneTestPerHostAndScheme();
    void passedHostNotTestedAgain();
    void failedHostNotTestedAgainUntilItsSettingsChange();

private:
    QString spaceUrl(const QString &scheme, quint16 port, const QString &path) const
    {
        return QStringLiteral("%1://127.0.0.1:%2/open/%3/").arg(scheme).arg(port).arg(path);
    }
    void startPoller(CTestPoller &poller);
    // Returns at once when the poller is already polling, and false when the time runs out, so
    // callers wrap it in QVERIFY.
    bool waitPolling(CTestPoller &poller)
    {
        // The compatibility test runs on the poller's own thread against Apache: only its end is
        // awaited, with the bound a loaded machine may need.
        return QTest::qWaitFor(
            [&poller] { return poller.getState() == CLogPoller::ePolling; }, TestSupport::cLoadedMachineMs);
    }

    TestDatabase::ShortTempDir m_Home;
    QString m_DataBase;
    std::unique_ptr<CApacheDav> m_Apache;
    std::unique_ptr<CFaultProxy> m_Proxy;
    qint64 m_Clock = 1000;
};

void tst_CompatCheck::initTestCase()
{
    TestSupport::keepOtherThreadsOutOfTestLog();
    QVERIFY(m_Home.isValid());
    m_DataBase = QStringLiteral("qvt_compat_%1").arg(QCoreApplication::applicationPid());
    QVERIFY(PollerTest::prepareProcess(m_Home.path(), m_DataBase, 1500));
    // The last test reads WebDAVFailedTests.ini from this folder.
    QVERIFY(QDir().mkpath(QV2GlobalData()->getUserAppPath()));
    CSingleton<CSlotManager>::instance()->setSlotCount(3);
    m_Apache.reset(new CApacheDav);
    QVERIFY2(m_Apache->start(), qPrintable(m_Apache->errorText()));
    // The proxy is given Apache's port, so Apache has to be started first.
    m_Proxy.reset(new CFaultProxy(m_Apache->port()));
    QVERIFY(m_Proxy->listen());
    for (const char *folder : {"a/s1", "b/s2"}) {
        const QString path
            = m_Apache->folder(QStringLiteral("open")) + QLatin1Char('/') + QLatin1String(folder);
        QVERIFY(QDir().mkpath(path));
        QVERIFY(m_Apache->handOver(m_Apache->folder(QStringLiteral("open"))));
    }
}

void tst_CompatCheck::cleanupTestCase()
{
    // Runs even when initTestCase() failed half way; resetting an empty pointer does nothing. The
    // proxy goes before the server it forwards to.
    m_Proxy.reset();
    m_Apache.reset();
    PollerTest::dropDataBase(m_DataBase);
}

// On return the poller is either polling already, as without a WebDAV space, or has
// m_CompatibilityTest set and reaches ePolling later through the event loop.
void tst_CompatCheck::startPoller(CTestPoller &poller)
{
    poller.m_Online = true;
    poller.setState(CLogPoller::eInitialising);
    poller.checkWebDAVCompatibility();
}

void tst_CompatCheck::noWebDAVSpaceNoTest()
{
    CTestPoller poller(m_DataBase, &m_Clock);
    poller.addSpace(1, QStringLiteral("qv2://4@127.0.0.1:1/space"));
    startPoller(poller);
    QVERIFY(!poller.m_CompatibilityTest);
    // Compared without waiting: with nothing to test, the state changes within the call itself.
    QCOMPARE(poller.getState(), int(CLogPoller::ePolling));
}

void tst_CompatCheck::failingHostReportedAndPollingGoesOn()
{
    CFaultRule rule;
    rule.action = CFaultRule::eStatus;
    rule.status = 500;
    m_Proxy->addRule(rule);
    CTestPoller poller(m_DataBase, &m_Clock);
    QSignalSpy failed(&poller, &CLogPoller::doTestFailed);
    poller.addSpace(2, spaceUrl(QStringLiteral("dav"), m_Proxy->port(), QStringLiteral("a/s1")));
    startPoller(poller);
    // Set while the test runs and empty again once polling has begun, so this has to be checked
    // before the wait.
    QVERIFY(poller.m_CompatibilityTest);
    QVERIFY(waitPolling(poller));
    QCOMPARE(failed.count(), 1);
    QVERIFY(failed.at(0).at(0).toString().startsWith(QStringLiteral("127.0.0.1")));
    QVERIFY(!poller.m_CompatibilityTest);
    // The proxy outlives this test; the last one sets a rule of its own on it.
    m_Proxy->clearRules();
}

void tst_CompatCheck::oneTestPerHostAndScheme()
{
    CTestPoller poller(m_DataBase, &m_Clock);
    QSignalSpy failed(&poller, &CLogPoller::doTestFailed);
    poller.addSpace(3, spaceUrl(QStringLiteral("dav"), m_Apache->port(), QStringLiteral("a/s1")));
    // Same scheme, host and port as space 3, so both share one test; with the davs space below,
    // three spaces give two tests.
    poller.addSpace(4, spaceUrl(QStringLiteral("dav"), m_Apache->port(), QStringLiteral("b/s2")));
    // The TLS side has a certificate of its own making: refused, so that test fails.
    poller.addSpace(5, spaceUrl(QStringLiteral("davs"), m_Apache->tlsPort(), QStringLiteral("a/s1")));
    startPoller(poller);
    QVERIFY(poller.m_CompatibilityTest);
    // Read before the wait, because the poller no longer has m_CompatibilityTest once it is
    // polling.
    const QList<CWebDAVCompatibilityTest *> tests = poller.m_CompatibilityTest->tests();
    QCOMPARE(tests.size(), 2);
    // The shared test takes its folder from space 3, the first of the two, not from /open/b/ of
    // space 4. The davs space's test shows up with the scheme https.
    QVERIFY(tests.at(0)->testFolderUrl().path().startsWith(QStringLiteral("/open/a/")));
    QCOMPARE(tests.at(1)->testFolderUrl().scheme(), QStringLiteral("https"));
    QVERIFY(waitPolling(poller));
    // The one failure is the TLS side; the plain side passed, which the next test builds on.
    QCOMPARE(failed.count(), 1);
}

void tst_CompatCheck::passedHostNotTestedAgain()
{
    CTestPoller poller(m_DataBase, &m_Clock);
    // A new space id and a folder other than the one tested: what counts as passed is the host,
    // not the space.
    poller.addSpace(6, spaceUrl(QStringLiteral("dav"), m_Apache->port(), QStringLiteral("b/s2")));
    startPoller(poller);
    // Listed by the earlier run under its host and port.
    QVERIFY(!poller.m_CompatibilityTest);
    QVERIFY(waitPolling(poller));
    QVERIFY(poller.m_CheckedSpaces.contains(6));
}

void tst_CompatCheck::failedHostNotTestedAgainUntilItsSettingsChange()
{
    // A server that refuses every upload fails for good.
    CFaultRule rule;
    // Limited to PUT, so the requests that look for the space still get through and it ends up in
    // m_CheckedSpaces despite the failed test.
    rule.method = "PUT";
    rule.action = CFaultRule::eStatus;
    rule.status = 403;
    m_Proxy->addRule(rule);
    // Names with a "-", which no base64 text holds.
    const QString url = QStringLiteral("dav://depot-anna:%2@127.0.0.1:%1/open/a/s1/").arg(m_Proxy->port());
    const QString password[] = {QStringLiteral("first-secret"), QStringLiteral("second-secret")};
    // Two starts with each password: the first one tests and fails, the second finds the failure
    // recorded and skips. The failure counts are thus 1, 0, 1, 0.
    const struct
    {
        const QString &password;
        bool tested;
    } starts[] = {{password[0], true}, {password[0], false}, {password[1], true}, {password[1], false}};
    quint32 id = 20;
    for (const auto &start : starts) {
        // A new poller and a new space id in each round, so a skipped test can come neither from
        // the poller's memory nor from the id.
        CTestPoller poller(m_DataBase, &m_Clock);
        QSignalSpy failed(&poller, &CLogPoller::doTestFailed);
        // The port already took %1 when url was made, so this fills the remaining %2 with the
        // password.
        poller.addSpace(++id, url.arg(start.password));
        startPoller(poller);
        QCOMPARE(bool(poller.m_CompatibilityTest), start.tested);
        QVERIFY(waitPolling(poller));
        QCOMPARE(failed.count(), start.tested ? 1 : 0);
        QVERIFY(poller.m_CheckedSpaces.contains(id));
    }
    // The record names the server, never the account or its password.
    const QByteArray record
        = TestSupport::readFile(QV2GlobalData()->getUserAppPath() + QStringLiteral("WebDAVFailedTests.ini"));
    QVERIFY(record.contains(QStringLiteral("127.0.0.1:%1").arg(m_Proxy->port()).toLatin1()));
    QVERIFY(!record.contains("depot-anna") && !record.contains("-secret"));
    // Readable and writable by the owner alone.
    QCOMPARE(
        TestSupport::fileMode(QV2GlobalData()->getUserAppPath() + QStringLiteral("WebDAVFailedTests.ini")),
        0600);
    m_Proxy->clearRules();
}

QTEST_GUILESS_MAIN(tst_CompatCheck)
#include "tst_compatcheck.moc"
