// Whether the WebDAV spaces still exist, asked of Apache with mod_dav (behind
// a fault proxy for answers the server would not give by itself): a space is
// declared gone only after "not found" answers spread over time; a burst of
// them, an answer that later finds the space, time-outs and server errors
// never end its polling.

#include "PollerTasksSupport.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "WebDavSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <tuple>

namespace {

// Drives the poller's existence check and follows where each answer puts a space.
// checkWebDAVExistence() asks for the spaces one after another: a space that is found, or whose
// request fails without a verdict, goes to m_CheckedSpaces, while one "not found" goes to
// m_ExistenceRecheck, to be asked for again by recheckExistence(). Enough "not found" answers, at
// least this gap apart, end in doSpaceDeleted and take the space off the server list. The tests
// set the clock between answers, so no real time has to pass.
constexpr qint64 cExistsGap = CLogServerEntry::cNotFoundMinGap;

} // namespace

// Apache and the proxy are started once; init() puts folders, rules and recorded requests back
// before each test function and each data row. Every test makes its own poller, but CNetworkState
// is one instance for the whole process and keeps what earlier rows told it.
class tst_Existence : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void noWebDAVSpaceStartsPollingAtOnce();
    void smallestIdFirstAndFoundSpacesKept();
    void notFoundAnswers_data();
    void notFoundAnswers();
    void answersWithoutVerdict_data();
    void answersWithoutVerdict();
    void checkedSpaceNotAskedAgain();
    void checkerChosenByScheme_data();
    void checkerChosenByScheme();
    void lateAnswerAfterRestartDropped();

private:
    QString spaceUrl(const QString &folder, bool throughProxy = false) const;
    // Runs the check of a start until it has ended.
    bool runCheck(CTestPoller &poller);
    bool runRecheck(CTestPoller &poller);

    TestDatabase::ShortTempDir m_Home;
    QString m_DataBase;
    std::unique_ptr<CApacheDav> m_Apache;
    std::unique_ptr<CFaultProxy> m_Proxy;
    // Handed to the pollers by address, so a change here is what they see as the time. It is not
    // set back between rows, which is why times are counted from a start value.
    qint64 m_Clock = 1000000;
};

void tst_Existence::initTestCase()
{
    TestSupport::keepOtherThreadsOutOfTestLog();
    QVERIFY(m_Home.isValid());
    m_DataBase = QStringLiteral("qvt_exists_%1").arg(QCoreApplication::applicationPid());
    QVERIFY(PollerTest::prepareProcess(m_Home.path(), m_DataBase, 1500));
    m_Apache.reset(new CApacheDav);
    QVERIFY2(m_Apache->start(), qPrintable(m_Apache->errorText()));
    m_Proxy.reset(new CFaultProxy(m_Apache->port()));
    QVERIFY(m_Proxy->listen());
}

void tst_Existence::cleanupTestCase()
{
    m_Proxy.reset();
    m_Apache.reset();
    PollerTest::dropDataBase(m_DataBase);
}

// Makes s5 and s12 but never "missing", so Apache itself answers "not found" for that one. With
// the requests cleared, tests can compare absolute request counts.
void tst_Existence::init()
{
    m_Apache->clean();
    m_Proxy->clearRules();
    m_Proxy->clearRequests();
    for (const char *folder : {"s5", "s12"}) {
        const QString path
            = m_Apache->folder(QStringLiteral("open")) + QLatin1Char('/') + QLatin1String(folder);
        QVERIFY(QDir().mkpath(path));
        QVERIFY(m_Apache->handOver(path));
    }
}

// Through the proxy, requests are recorded and can be made to fail; without it they go straight to
// Apache. The two ports also make two different servers to the poller.
QString tst_Existence::spaceUrl(const QString &folder, bool throughProxy) const
{
    const quint16 port = throughProxy ? m_Proxy->port() : m_Apache->port();
    return QStringLiteral("dav://127.0.0.1:%1/open/%2/").arg(port).arg(folder);
}

bool tst_Existence::runCheck(CTestPoller &poller)
{
    // Needed on every run: a poller left in ePolling by an earlier check would satisfy the wait
    // below before anything was asked.
    poller.setState(CLogPoller::eInitialising);
    poller.checkWebDAVExistence();
    return QTest::qWaitFor([&poller] { return poller.getState() == CLogPoller::ePolling; }, 15000);
}

// The later round of questions, asked while the poller is already polling. The state therefore
// says nothing about its end, and the wait looks at existenceCheckRunning() instead.
bool tst_Existence::runRecheck(CTestPoller &poller)
{
    poller.recheckExistence();
    return QTest::qWaitFor([&poller] { return !poller.existenceCheckRunning(); }, 15000);
}

void tst_Existence::noWebDAVSpaceStartsPollingAtOnce()
{
    CTestPoller poller(m_DataBase, &m_Clock);
    poller.addSpace(3, QStringLiteral("qv2://127.0.0.1:1/space"));
    poller.setState(CLogPoller::eInitialising);
    poller.checkWebDAVExistence();
    // Compared without waiting: with no WebDAV space, the call goes to polling directly and makes
    // no checker.
    QCOMPARE(poller.getState(), int(CLogPoller::ePolling));
    QVERIFY(poller.m_WebDAVSpacesToCheck.isEmpty());
    QVERIFY(!poller.m_DAVChecker);
}

void tst_Existence::smallestIdFirstAndFoundSpacesKept()
{
    CTestPoller poller(m_DataBase, &m_Clock);
    QSignalSpy deleted(&poller, &CLogPoller::doSpaceDeleted);
    // Added before space 5 on purpose, so that the order of adding would give the wrong order of
    // requests.
    poller.addSpace(12, spaceUrl(QStringLiteral("s12"), true));
    poller.addSpace(5, spaceUrl(QStringLiteral("s5"), true));
    QVERIFY(runCheck(poller));
    const QList<CRecordedRequest> requests = m_Proxy->requests();
    QCOMPARE(requests.size(), 2);
    QVERIFY(requests.at(0).path.contains("/open/s5"));
    QVERIFY(requests.at(1).path.contains("/open/s12"));
    // The list keeps the order of the answers. The extra parentheses keep the comma in the braces
    // from splitting the macro's arguments.
    QCOMPARE(poller.m_CheckedSpaces, (QList<quint32> {5, 12}));
    QCOMPARE(deleted.count(), 0);
    QVERIFY(poller.m_ExistenceRecheck.isEmpty());
}

// With a gap G, answers at 0, G and 2G are three that count, and the space is gone. At 0, G and
// G+10 the last comes only 10 after the one before, so there is no third. In the last row the
// space is found at 2G-1, so the answer at 2G is the first of a new count.
void tst_Existence::notFoundAnswers_data()
{
    QTest::addColumn<QList<qint64>>("answerTimes"); // clock of each "not found" answer
    QTest::addColumn<bool>("foundBetween"); // the folder reappears before the last answer
    QTest::addColumn<bool>("gone");

    QTest::newRow("three spread over ten minutes")
        << QList<qint64> {0, cExistsGap, 2 * cExistsGap} << false << true;
    QTest::newRow("three in one burst") << QList<qint64> {0, 1, 2} << false << false;
    QTest::newRow("two spread, third too soon")
        << QList<qint64> {0, cExistsGap, cExistsGap + 10} << false << false;
    QTest::newRow("found in between resets")
        << QList<qint64> {0, cExistsGap, 2 * cExistsGap} << true << false;
}

// Space 7 points to the missing folder; space 12 exists and shows that a verdict on one space
// leaves the other polled.
void tst_Existence::notFoundAnswers()
{
    QFETCH(QList<qint64>, answerTimes);
    QFETCH(bool, foundBetween);
    QFETCH(bool, gone);

    CTestPoller poller(m_DataBase, &m_Clock);
    QSignalSpy deleted(&poller, &CLogPoller::doSpaceDeleted);
    poller.addSpace(7, spaceUrl(QStringLiteral("missing")));
    poller.addSpace(12, spaceUrl(QStringLiteral("s12")));
    const qint64 start = m_Clock;
    m_Clock = start + answerTimes.at(0);
    QVERIFY(runCheck(poller));
    // One "not found" ends nothing: the space stays on the server list and is noted for another
    // question.
    QVERIFY(poller.m_ExistenceRecheck.contains(7));
    QVERIFY(poller.m_ServerList.containsSpace(7));

    // Starts at 1, because runCheck() above already brought the first answer.
    for (int i = 1; i < answerTimes.size(); ++i) {
        const bool last = i == answerTimes.size() - 1;
        const QString path = m_Apache->folder(QStringLiteral("open")) + QStringLiteral("/missing");
        if (foundBetween && last) {
            // Found once in between: the count starts again.
            QVERIFY(QDir().mkpath(path));
            QVERIFY(m_Apache->handOver(path));
            // Just before the last answer, so the find falls between the second and the last "not
            // found".
            m_Clock = start + answerTimes.at(i) - 1;
            QVERIFY(runRecheck(poller));
            QVERIFY(poller.m_CheckedSpaces.contains(7));
            QVERIFY(QDir(path).removeRecursively());
            // A found space is not asked for again, so the test puts it back on the recheck list
            // by hand; otherwise the last runRecheck() would bring no answer for it. Its folder is
            // removed again first, to make that answer "not found".
            poller.m_CheckedSpaces.removeAll(7);
            poller.m_ExistenceRecheck.insert(7, CTransferUrl2(spaceUrl(QStringLiteral("missing"))));
        }
        m_Clock = start + answerTimes.at(i);
        QVERIFY(runRecheck(poller));
    }
    QCOMPARE(deleted.count(), gone ? 1 : 0);
    if (gone)
        QCOMPARE(deleted.at(0).at(0).toUInt(), 7u);
    // The verdict takes the space off both the server list and the recheck list; short of it, the
    // space stays on both.
    QCOMPARE(poller.m_ServerList.containsSpace(7), !gone);
    QCOMPARE(poller.m_ExistenceRecheck.contains(7), !gone);
    QVERIFY(poller.m_ServerList.containsSpace(12));
    // The verdict only ends polling: the folder of the other space is untouched.
    QVERIFY(QFileInfo(m_Apache->folder(QStringLiteral("open")) + QStringLiteral("/s12")).isDir());
}

// Only "not found" leads to another question. An error status or a refused login still proves that
// the server answers, so it stays reachable; the stalled request is the one row that makes it
// unreachable. In no row is the space given up.
void tst_Existence::answersWithoutVerdict_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("checked"); // listed as done
    QTest::addColumn<bool>("reachable"); // its server still counts as reachable
    QTest::addColumn<bool>("recheck"); // asked again later
    QTest::addColumn<bool>("loginRefused"); // the depot shows as refusing the login

    QTest::newRow("transient 404") << int(CFaultRule::eStatus) << 404 << false << true << true << false;
    QTest::newRow("server error") << int(CFaultRule::eStatus) << 500 << true << true << false << false;
    // The space's own folder refused to the account: a refused login, not a missing space.
    QTest::newRow("forbidden") << int(CFaultRule::eStatus) << 403 << true << true << false << true;
    QTest::newRow("login refused") << int(CFaultRule::eStatus) << 401 << true << true << false << true;
    QTest::newRow("stalled") << int(CFaultRule::eStall) << 0 << true << false << false << false;
}

void tst_Existence::answersWithoutVerdict()
{
    QFETCH(int, action);
    QFETCH(int, status);
    QFETCH(bool, checked);
    QFETCH(bool, reachable);
    QFETCH(bool, recheck);
    QFETCH(bool, loginRefused);

    // With nth at 1 the fault hits the first matching request alone, so the recheck at the end of
    // the 404 row gets Apache's own answer. With 0 it hits every one.
    CFaultRule rule;
    rule.pathPart = "/open/s5";
    // A refused login is refused again when the credentials are sent after the challenge.
    rule.nth = status == 401 ? 0 : 1;
    rule.action = CFaultRule::EAction(action);
    rule.status = status;
    m_Proxy->addRule(rule);

    // An earlier row may have left this depot marked as unreachable or as refusing the login.
    CNetworkState::instance()->forgetDepot(5);
    CTestPoller poller(m_DataBase, &m_Clock);
    QSignalSpy deleted(&poller, &CLogPoller::doSpaceDeleted);
    poller.addSpace(5, spaceUrl(QStringLiteral("s5"), true));
    // Asked directly, so the fault cannot touch it: that it ends up checked shows the round goes
    // on after the answer for space 5. It also keeps the proxy's request count to space 5 alone.
    poller.addSpace(12, spaceUrl(QStringLiteral("s12")));
    // runCheck() cannot be used here, since it would wait for the end of a request that ends only
    // through the abort below.
    if (action == CFaultRule::eStall) {
        // The protocol's own time-out is a minute; its abort ends the request the same way.
        poller.setState(CLogPoller::eInitialising);
        poller.checkWebDAVExistence();
        // The request has to have reached the proxy, so that the abort ends one that is really
        // under way.
        QTRY_COMPARE_WITH_TIMEOUT(m_Proxy->requests().size(), 1, 10000);
        QVERIFY(poller.m_DAVChecker);
        poller.m_DAVChecker->abort();
        QTRY_COMPARE_WITH_TIMEOUT(poller.getState(), int(CLogPoller::ePolling), 15000);
    } else {
        QVERIFY(runCheck(poller));
    }
    QCOMPARE(deleted.count(), 0);
    QVERIFY(poller.m_ServerList.containsSpace(5));
    QCOMPARE(poller.m_CheckedSpaces.contains(5), checked);
    QCOMPARE(poller.m_ExistenceRecheck.contains(5), recheck);
    QVERIFY(poller.m_CheckedSpaces.contains(12));
    // Built from the same URL as the space, port included, so it names the proxy's server entry
    // and not Apache's.
    const QString key = CServerList::serverKeyFor(CTransferUrl2(spaceUrl(QStringLiteral("s5"), true)));
    QCOMPARE(poller.m_ServerList.getServer(key).isReachable(), reachable);
    // What the window shows as the connection follows the same answers.
    QCOMPARE(!CNetworkState::instance()->getUnreachableDepots().contains(5), reachable);
    QCOMPARE(CNetworkState::instance()->getLoginRefusedDepots().contains(5), loginRefused);

    if (recheck) {
        // The next answer finds it: nothing is left to ask.
        m_Clock += cExistsGap;
        QVERIFY(runRecheck(poller));
        QVERIFY(poller.m_CheckedSpaces.contains(5));
        QVERIFY(poller.m_ExistenceRecheck.isEmpty());
        // The 404 had counted as one; finding the space sets the count back to zero.
        QCOMPARE(poller.m_ServerList.getEntryForSpaceID(5).getNotFoundCount(), 0);
        QVERIFY(!CNetworkState::instance()->getUnreachableDepots().contains(5));
    }
}

void tst_Existence::checkedSpaceNotAskedAgain()
{
    CTestPoller poller(m_DataBase, &m_Clock);
    poller.addSpace(5, spaceUrl(QStringLiteral("s5"), true));
    QVERIFY(runCheck(poller));
    QCOMPARE(m_Proxy->requests().size(), 1);
    // A complete new start on the same poller: the space is skipped because it is in
    // m_CheckedSpaces, so the proxy sees no second request.
    QVERIFY(runCheck(poller));
    QCOMPARE(m_Proxy->requests().size(), 1);
}

void tst_Existence::checkerChosenByScheme_data()
{
    QTest::addColumn<bool>("tls");
    QTest::newRow("dav") << false;
    QTest::newRow("davs") << true;
}

// Both checkers exist after the start, whichever scheme the space has; the test counts which one
// of them gives the answer.
void tst_Existence::checkerChosenByScheme()
{
    QFETCH(bool, tls);
    CTestPoller poller(m_DataBase, &m_Clock);
    const QString url = tls ? QStringLiteral("davs://127.0.0.1:%1/open/s5/").arg(m_Apache->tlsPort())
                            : spaceUrl(QStringLiteral("s5"));
    poller.addSpace(5, url);
    // Started by hand instead of through runCheck(), which would return only after the answer, too
    // late to attach the spies.
    poller.setState(CLogPoller::eInitialising);
    poller.checkWebDAVExistence();
    QVERIFY(poller.m_DAVChecker && poller.m_DAVSChecker);
    // Covers three ways a request can end: a verdict, an error or a time-out. The refused
    // certificate brings no verdict, so watching doDirectoryExists alone would miss the davs
    // answer. QSignalSpy cannot be copied or moved, hence the pointers in the tuple.
    const auto answers = [](AProtocol *checker) {
        return std::make_tuple(std::make_unique<QSignalSpy>(checker, &AProtocol::doDirectoryExists),
            std::make_unique<QSignalSpy>(checker, &AProtocol::doInternalError),
            std::make_unique<QSignalSpy>(checker, &AProtocol::doTimeOut));
    };
    auto plain = answers(poller.m_DAVChecker);
    auto secure = answers(poller.m_DAVSChecker);
    QTRY_COMPARE_WITH_TIMEOUT(poller.getState(), int(CLogPoller::ePolling), 15000);
    const auto count = [](const auto &spies) {
        return std::get<0>(spies)->count() + std::get<1>(spies)->count() + std::get<2>(spies)->count();
    };
    // One space means one answer: 1 and 0 for dav, 0 and 1 for davs.
    QCOMPARE(count(plain), tls ? 0 : 1);
    QCOMPARE(count(secure), tls ? 1 : 0);
    // A certificate of the server's own making is refused: no verdict either way.
    QVERIFY(poller.m_CheckedSpaces.contains(5));
}

void tst_Existence::lateAnswerAfterRestartDropped()
{
    CTestPoller poller(m_DataBase, &m_Clock);
    QSignalSpy deleted(&poller, &CLogPoller::doSpaceDeleted);
    poller.addSpace(5, spaceUrl(QStringLiteral("s5")));
    poller.setState(CLogPoller::eInitialising);
    // Put in the queue by hand, without starting the check: the space is waiting, but no request
    // for it is running.
    poller.m_WebDAVSpacesToCheck.insert(5, CTransferUrl2(spaceUrl(QStringLiteral("s5"))));
    // An answer while no request runs belongs to no space.
    poller.onDirectoryExists(false);
    poller.onDirectoryExists(false);
    poller.onDirectoryExists(false);
    QCOMPARE(deleted.count(), 0);
    // This is the telling check: the clock stands still, so three answers would be a burst and
    // delete nothing even if they were counted. A count of zero shows that they were dropped.
    QCOMPARE(poller.m_ServerList.getEntryForSpaceID(5).getNotFoundCount(), 0);
}

QTEST_GUILESS_MAIN(tst_Existence)
#include "tst_existence.moc"
