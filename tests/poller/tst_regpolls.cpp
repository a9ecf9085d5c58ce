// The poller's side of the registration server's message poll, against the
// fake registration server: when it runs, how it ends and hands over to the
// waiting polls, errors and time-outs, and the relayed results.

#include "PollerTasksSupport.h"
#include "RegServerSupport.h"
#include "TestDatabase.h"
#include "TestSupport.h"

#include "IniFile/CGlobalData.h"
#include "QV2Interfaces/IRegServerPoll.h"
#include "RegServerCom/CGetInvitations.h"
#include "RegServerCom/CRegistration.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QtTest>

namespace {

const unsigned int cRegDevice = 33;

} // namespace

class tst_RegPolls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void pollNowBeforeReadyStartsNothing();
    void regularPollEndsAndRestartsTimer();
    void localAccountAsksNoRegistrationServer_data();
    void localAccountAsksNoRegistrationServer();
    void endHandsOverStatisticBeforeLog();
    void pollNowDoesNotBlockOthers();
    void regularPollHandsOverHoweverItEnds_data();
    void regularPollHandsOverHoweverItEnds();
    void userSyncNowRetriesSoonBesideTheRegularPoll_data();
    void userSyncNowRetriesSoonBesideTheRegularPoll();
    void timeOutEndsThePoll();
    void errors_data();
    void errors();
    void announcedMessagesFollowedUpButBounded();
    void resultsRelayed();

private:
    bool waitIdle(CTestPoller &poller);

    TestDatabase::ShortTempDir m_Home;
    QString m_DataBase;
    CFakeRegServer m_Server;
    qint64 m_Clock = 5000000;
};

void tst_RegPolls::initTestCase()
{
    TestSupport::keepOtherThreadsOutOfTestLog();
    QVERIFY(m_Home.isValid());
    m_DataBase = QStringLiteral("qvt_regpolls_%1").arg(QCoreApplication::applicationPid());
    QVERIFY(PollerTest::prepareProcess(m_Home.path(), m_DataBase, 1500));
    QVERIFY(m_Server.start());
    RegTest::setSetting(QStringLiteral("security/regServerMasterKey"), m_Server.serverKey().publicBlock());
    RegTest::setSetting(QStringLiteral("communication/pollIntervall"), 300);
    RegTest::pointClientsAt(m_Server);
    QV2GlobalData()->setRegServerDeviceID(cRegDevice);
    QV2GlobalData()->setLocalUserPasswordMD5(QStringLiteral("5ebe2294ecd0e0f08eab7690d2a6ee69"));
    CRegistration registration;
    m_Server.setDeviceKey(int(cRegDevice), registration.getMyPublicKey(int(cRegDevice), true).toUtf8());
}

void tst_RegPolls::cleanupTestCase()
{
    PollerTest::dropDataBase(m_DataBase);
}

void tst_RegPolls::init()
{
    m_Server.clearRequests();
}

bool tst_RegPolls::waitIdle(CTestPoller &poller)
{
    return QTest::qWaitFor(
        [&poller] {
            return poller.messagePoll() && !poller.messagePoll()->isRunning()
                && poller.m_InvitationTimer != 0;
        },
        10000);
}

void tst_RegPolls::pollNowBeforeReadyStartsNothing()
{
    CTestPoller poller(m_DataBase, &m_Clock);
    poller.setState(CLogPoller::eInitialising);
    poller.onInvitationPollNow();
    QVERIFY(!poller.messagePoll());
    QVERIFY(!poller.m_InvitationPollNow);
    QCOMPARE(m_Server.requestCount(), 0);
}

void tst_RegPolls::regularPollEndsAndRestartsTimer()
{
    CTestPoller poller(m_DataBase, &m_Clock);
    poller.setState(CLogPoller::ePolling);
    poller.onPollForInvitations();
    QVERIFY(poller.m_InvitationPollRunning);
    QVERIFY(waitIdle(poller));
    QVERIFY(!poller.m_InvitationPollRunning);
    QCOMPARE(m_Server.requestCount(), 1);
    QCOMPARE(m_Server.lastRequest().command, QStringLiteral("getMessage"));
}

void tst_RegPolls::localAccountAsksNoRegistrationServer_data()
{
    QTest::addColumn<quint32>("device");
    QTest::addColumn<bool>("registrationSide");
    QTest::newRow("local account") << quint32(0) << true;
    QTest::newRow("no registration side handed in") << cRegDevice << false;
}

void tst_RegPolls::localAccountAsksNoRegistrationServer()
{
    // A local account (no device at a registration server), or a poller made without the
    // registration side, sends nothing, yet keeps its rhythm and lets the log poll it held back
    // go on.
    QFETCH(quint32, device);
    QFETCH(bool, registrationSide);
    IRegServerPoll *const maker = IRegServerPoll::current();
    QVERIFY(maker);
    if (!registrationSide)
        IRegServerPoll::handIn(nullptr);
    QV2GlobalData()->setRegServerDeviceID(device);
    CTestPoller poller(m_DataBase, &m_Clock);
    IRegServerPoll::handIn(maker);
    poller.setState(CLogPoller::ePolling);
    poller.m_LogPollPending = true;
    poller.onPollForInvitations();
    poller.onInvitationPollNow();
    const bool rhythm = poller.m_InvitationTimer != 0;
    const bool released = !poller.m_LogPollPending;
    const bool running = poller.m_InvitationPollRunning;
    QV2GlobalData()->setRegServerDeviceID(cRegDevice);
    QVERIFY(rhythm);
    QVERIFY(released);
    QVERIFY(!running);
    QVERIFY(!poller.messagePoll());
    QCOMPARE(m_Server.requestCount(), 0);
}

void tst_RegPolls::endHandsOverStatisticBeforeLog()
{
    // The statistics have a server to ask, which keeps them busy: the log poll waits for
    // their end (with nothing to ask, they would end at once and hand over to it).
    CHostStatServer statistics;
    statistics.setStallOn("GetSpaceStatistik");
    QVERIFY(statistics.start());
    RegTest::setSetting(QStringLiteral("communication/timeout"), 600000);
    CTestPoller poller(m_DataBase, &m_Clock);
    poller.addSpace(41, QStringLiteral("qvp://411@127.0.0.1:%1/space").arg(statistics.port()));
    poller.setState(CLogPoller::ePolling);
    poller.m_StatisticPollPending = true;
    poller.m_LogPollPending = true;
    poller.onPollForInvitations();
    const bool idle = waitIdle(poller);
    RegTest::setSetting(QStringLiteral("communication/timeout"), 1500);
    QVERIFY(idle);
    QVERIFY(!poller.m_StatisticPollPending);
    QVERIFY(poller.m_StatisticPollRunning);
    QVERIFY(poller.m_LogPollPending);
}

void tst_RegPolls::pollNowDoesNotBlockOthers()
{
    CTestPoller poller(m_DataBase, &m_Clock);
    poller.setState(CLogPoller::ePolling);
    poller.onInvitationPollNow();
    QVERIFY(!poller.m_InvitationPollRunning);
    QVERIFY(poller.m_InvitationPollPending);
    QVERIFY(waitIdle(poller));
    QVERIFY(!poller.m_InvitationPollNow);
    QCOMPARE(m_Server.requestCount(), 1);
}

void tst_RegPolls::regularPollHandsOverHoweverItEnds_data()
{
    QTest::addColumn<bool>("followedUp");
    // A poll now asked while the regular poll runs is refused, and so is the follow-up of an
    // announcement: either marks the end as a poll now's, which held nobody back.
    QTest::newRow("a poll now refused beside it") << false;
    QTest::newRow("followed up") << true;
}

void tst_RegPolls::regularPollHandsOverHoweverItEnds()
{
    QFETCH(bool, followedUp);
    CTestPoller poller(m_DataBase, &m_Clock);
    poller.setState(CLogPoller::ePolling);
    // Between their cycles: the statistics wait for their interval, not for a retry.
    poller.m_StatisticTimer = poller.startTimer(600000);
    poller.m_LogPollPending = true;
    if (followedUp) {
        poller.m_InvitationPollRunning = true;
        poller.onInvitationPollFinished(true);
        poller.m_StatisticPollPending = true;
    } else {
        poller.onPollForInvitations();
        poller.onInvitationPollNow();
        QVERIFY(poller.m_StatisticPollPending);
    }
    QVERIFY(poller.m_InvitationPollRunning);
    QVERIFY(poller.m_InvitationPollNow);
    QVERIFY(waitIdle(poller));
    QCOMPARE(m_Server.requestCount(), 1);
    // The statistics had nothing to ask; their end handed over to the log poll.
    QVERIFY(!poller.m_StatisticPollPending);
    QVERIFY(!poller.m_LogPollPending);
    QVERIFY(!poller.m_InvitationPollNow);
}

void tst_RegPolls::userSyncNowRetriesSoonBesideTheRegularPoll_data()
{
    QTest::addColumn<bool>("waitingOutTheInterval");
    QTest::newRow("between cycles") << false;
    // How the log poll waits for the next cycle's interval: it counts as running meanwhile.
    QTest::newRow("waiting out the interval") << true;
}

void tst_RegPolls::userSyncNowRetriesSoonBesideTheRegularPoll()
{
    QFETCH(bool, waitingOutTheInterval);
    CTestPoller poller(m_DataBase, &m_Clock);
    poller.addSpace(1, QStringLiteral("qv2://11@127.0.0.1:1/a"));
    poller.m_Online = true;
    poller.setState(CLogPoller::ePolling);
    poller.m_PollNow = false;
    // The next space waits for the poll interval.
    poller.m_PollCurrentSpaceTimer = poller.startTimer(600000);
    poller.m_LogPollRunning = waitingOutTheInterval;
    poller.onSyncNow(true);
    // The regular message poll the sync now asks holds its log poll back: that log poll asks
    // again within a second, not when the interval of the cycle it cleared is over.
    QVERIFY(poller.m_InvitationPollRunning);
    QVERIFY(poller.m_SyncNowRunning);
    QCOMPARE(poller.m_PollCurrentSpaceTimer, 0);
    QVERIFY(poller.m_LogTimer != 0);
}

void tst_RegPolls::timeOutEndsThePoll()
{
    m_Server.addFault(m_Server.nextRequestIndex(), CFakeRegServer::eStall);
    CTestPoller poller(m_DataBase, &m_Clock);
    poller.setState(CLogPoller::ePolling);
    poller.onPollForInvitations();
    QVERIFY(waitIdle(poller));
    QVERIFY(!poller.m_InvitationPollRunning);
}

void tst_RegPolls::errors_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("balanced");
    QTest::newRow("service unavailable") << int(AProtocol::eServiceUnavailable) << 1;
    QTest::newRow("internal server error") << int(AProtocol::eInternalServerError) << 0;
    QTest::newRow("host not reachable") << int(AProtocol::eHostNotReachable) << 0;
}

void tst_RegPolls::errors()
{
    QFETCH(int, error);
    QFETCH(int, balanced);
    CTestPoller poller(m_DataBase, &m_Clock);
    QSignalSpy newServer(&poller, &CLogPoller::doGetNewBalancedRegServerURL);
    poller.setState(CLogPoller::ePolling);
    poller.m_InvitationPollRunning = true;
    poller.onInternalInvitationError(AProtocol::TInternalErrorType(error));
    QCOMPARE(newServer.count(), balanced);
    QVERIFY(!poller.m_InvitationPollRunning);
    QVERIFY(poller.m_InvitationTimer != 0);
}

void tst_RegPolls::announcedMessagesFollowedUpButBounded()
{
    CTestPoller poller(m_DataBase, &m_Clock);
    poller.setState(CLogPoller::ePolling);
    poller.onInvitationPollFinished(true);
    QVERIFY(poller.m_InvitationPollNow);
    QVERIFY(waitIdle(poller) || poller.m_InvitationTimer == 0);
    QTRY_VERIFY_WITH_TIMEOUT(!poller.messagePoll()->isRunning(), 10000);
    QVERIFY(m_Server.lastRequest().document.contains("getMessage"));
    // A server that always announces more is asked at the normal rhythm in the end.
    for (int i = 0; i < 100 && poller.m_InvitationPollNow; ++i) {
        poller.messagePoll()->abort();
        poller.onInvitationPollFinished(true);
    }
    QVERIFY(!poller.m_InvitationPollNow);
    QVERIFY(poller.m_InvitationTimer != 0);
    poller.messagePoll()->abort();
}

void tst_RegPolls::resultsRelayed()
{
    CTestPoller poller(m_DataBase, &m_Clock);
    poller.setState(CLogPoller::ePolling);
    poller.onPollForInvitations();
    QVERIFY(waitIdle(poller));
    QSignalSpy invitation(&poller, &CLogPoller::doGotInvitation);
    QSignalSpy kicked(&poller, &CLogPoller::doGotUserKicked);
    QSignalSpy expired(&poller, &CLogPoller::doVersionExpired);
    QSignalSpy proxy(&poller, &CLogPoller::doProxyAuthenticationFailed);
    emit poller.messagePoll()->doGotInvitation(4, 5, QStringLiteral("doc"));
    emit poller.messagePoll()->doGotUserKicked(6, 7, QStringLiteral("kick"));
    emit poller.messagePoll()->doVersionExpired(true, QStringLiteral("https://update"));
    emit poller.messagePoll()->doProxyAuthenticationFailed();
    QCOMPARE(invitation.count(), 1);
    QCOMPARE(invitation.at(0).at(2).toString(), QStringLiteral("doc"));
    QCOMPARE(kicked.count(), 1);
    QCOMPARE(expired.at(0).at(1).toString(), QStringLiteral("https://update"));
    // The proxy failure arrives queued.
    QCOMPARE(proxy.count(), 0);
    QTRY_COMPARE(proxy.count(), 1);
}

QTEST_GUILESS_MAIN(tst_RegPolls)
#include "tst_regpolls.moc"
