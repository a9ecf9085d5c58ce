// Sync now, the sync switch and the removal of spaces: what each request
// resets in the server list, which running work it cuts short, and when the
// user's request is answered.

#include "PollerTasksSupport.h"

#include "IniFile/CGlobalData.h"
#include "RegServerSupport.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "dbapi/CDBServerState.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Reduces a poll round to its space ids in their order, so that one comparison with an expected
// list checks both which spaces are in the round and where they stand.
QList<quint32> syncRoundIDs(const QList<CLogSpaceEntry> &round)
{
    QList<quint32> ids;
    for (const CLogSpaceEntry &entry : round)
        ids.append(entry.getSpaceID());
    return ids;
}

} // namespace

// The tests build a poller of their own, put it into a situation by setting its members directly,
// call the slot under test as a plain function and read the members and signals afterwards. The
// database name and the clock are shared by the tests; the pollers are not.
class tst_SyncNow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void notServed_data();
    void notServed();
    void errorsReportedAndCleared();
    void databaseAnsweringAgainPollsAtOnce();
    void nonUserRequestSparesARecentRequest_data();
    void nonUserRequestSparesARecentRequest();
    void userRequestTwiceAnsweredOnce();
    void syncSpaceNow_data();
    void syncSpaceNow();
    void syncSwitch();
    void syncSwitchOutsideItsStates_data();
    void syncSwitchOutsideItsStates();
    void removeSpaceForPolling();
    void switchedOnAfterAnOfflineStart();

private:
    // A poller polling two servers: spaces 1 and 2 on the first, 3 on the second.
    void fill(CTestPoller &poller);

    TestDatabase::ShortTempDir m_Home;
    QString m_DataBase;
    // Handed to the pollers by address. fill() stamps the servers with this value, which lets a
    // test see that a request took the last log time back to cNoTime.
    qint64 m_Clock = 7000000;
};

void tst_SyncNow::initTestCase()
{
    TestSupport::keepOtherThreadsOutOfTestLog();
    QVERIFY(m_Home.isValid());
    // The process id keeps two runs on one database server from using, and at the end dropping,
    // the same database.
    m_DataBase = QStringLiteral("qvt_syncnow_%1").arg(QCoreApplication::applicationPid());
    QVERIFY(PollerTest::prepareProcess(m_Home.path(), m_DataBase, 1500));
    // A registered device, so that its message poll is made; the registration server is a
    // closed local port.
    QV2GlobalData()->setRegServerDeviceID(44);
    QV2GlobalData()->setRegServerUrl(QStringLiteral("127.0.0.1:1"));
}

void tst_SyncNow::cleanupTestCase()
{
    PollerTest::dropDataBase(m_DataBase);
}

// Spaces 1 and 2 share port 1 and space 3 stands alone on port 2, so the server list counts 2
// entries for three spaces. Tests that expect a count or the loss of a server rely on this split.
void tst_SyncNow::fill(CTestPoller &poller)
{
    poller.addSpace(1, QStringLiteral("qv2://11@127.0.0.1:1/a"));
    poller.addSpace(2, QStringLiteral("qv2://12@127.0.0.1:1/b"));
    poller.addSpace(3, QStringLiteral("qv2://13@127.0.0.1:2/c"));
    for (const CLogServerEntry &server : poller.m_ServerList.getServers())
        poller.m_ServerList.touchLog(server.getServerString(), m_Clock);
    // Set directly and not through onSyncStateChanged(), so that the set-up starts no poll. A
    // message poll found later was therefore made by the request under test.
    poller.m_Online = true;
    poller.setState(CLogPoller::ePolling);
}

// A request that cannot be served is still answered if it came from the user: done is 1 in each
// row with user set and 0 in the others. Either the state or the missing connection is enough to
// refuse it.
void tst_SyncNow::notServed_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("online");
    QTest::addColumn<bool>("user");
    QTest::addColumn<int>("done");

    QTest::newRow("initialising, user") << int(CLogPoller::eInitialising) << true << true << 1;
    QTest::newRow("initialising, not the user") << int(CLogPoller::eInitialising) << true << false << 0;
    QTest::newRow("started offline, user") << int(CLogPoller::eStarted) << false << true << 1;
    QTest::newRow("terminated, user") << int(CLogPoller::eTerminated) << true << true << 1;
    QTest::newRow("polling but offline, user") << int(CLogPoller::ePolling) << false << true << 1;
    QTest::newRow("polling but offline, not the user") << int(CLogPoller::ePolling) << false << false << 0;
}

void tst_SyncNow::notServed()
{
    QFETCH(int, state);
    QFETCH(bool, online);
    QFETCH(bool, user);
    QFETCH(int, done);
    CTestPoller poller(m_DataBase, &m_Clock);
    fill(poller);
    // The error is the marker. A served request would clear it and report space 1 through
    // doLogFinished, so an untouched error and a silent signal show that the list was left alone.
    poller.m_ServerList.setError(1);
    poller.m_Online = online;
    poller.setState(CLogPoller::EState(state));
    QSignalSpy doneSpy(&poller, &CLogPoller::doSyncNowDone);
    QSignalSpy finished(&poller, &CLogPoller::doLogFinished);
    poller.onSyncNow(user);
    QCOMPARE(doneSpy.count(), done);
    QCOMPARE(finished.count(), 0);
    QVERIFY(!poller.m_ServerList.isSyncNowActive());
    QCOMPARE(poller.m_ServerList.getLastErrors(), QList<quint32> {1});
}

// Spaces 1 and 3 failed, one on each server, while space 2 is merely disabled. The request reports
// the two failed spaces once each, in the order of their ids, and enables space 2 without
// reporting it.
void tst_SyncNow::errorsReportedAndCleared()
{
    CTestPoller poller(m_DataBase, &m_Clock);
    fill(poller);
    poller.m_ServerList.setError(1);
    poller.m_ServerList.setError(3);
    poller.m_ServerList.setDisabled(2);
    poller.m_ServerList.setServerReachableBySpaceID(3, false);
    // A recent log request keeps running: only the list is reset.
    poller.m_LogPollRunning = true;
    // An age of 30 seconds is young enough for a request that is not the user's to leave the
    // running log poll alone; the rows of nonUserRequestSparesARecentRequest() show 700 seconds as
    // too old.
    poller.m_LogRequestTime = QDateTime::currentDateTimeUtc().addSecs(-30);
    QSignalSpy finished(&poller, &CLogPoller::doLogFinished);
    poller.onSyncNow(false);
    QCOMPARE(finished.count(), 2);
    QCOMPARE(finished.at(0).at(0).toULongLong(), 1ull);
    QCOMPARE(finished.at(1).at(0).toULongLong(), 3ull);
    QVERIFY(poller.m_ServerList.getLastErrors().isEmpty());
    QVERIFY(!poller.m_ServerList.getEntryForSpaceID(2).isDisabled());
    QVERIFY(poller.m_ServerList.isSyncNowActive());
    for (const CLogServerEntry &server : poller.m_ServerList.getServers()) {
        QVERIFY(server.isReachable());
        QCOMPARE(server.getLastLog(), CLogServerEntry::cNoTime);
    }
}

// Spaces whose messages could not be recorded while the database server was gone failed their
// poll; once the server answers again, every space is read at once (not after the failed cycles'
// back-off), without the user asking.
void tst_SyncNow::databaseAnsweringAgainPollsAtOnce()
{
    CDBServerState *state = CDBServerState::instance();
    // The state is one object for the whole process. A failed comparison leaves the test function
    // early and skips the reset at its end, so the test also resets before it starts.
    state->resetForTests();
    CTestPoller poller(m_DataBase, &m_Clock);
    fill(poller);
    poller.m_ServerList.setError(1);
    poller.m_ServerList.setError(3);
    poller.m_LogPollRunning = true;
    poller.m_LogRequestTime = QDateTime::currentDateTimeUtc().addSecs(-30);
    QSignalSpy finished(&poller, &CLogPoller::doLogFinished);
    QSignalSpy done(&poller, &CLogPoller::doSyncNowDone);
    state->noteUnreachable(QStringLiteral("tst_syncnow"), QStringLiteral("gone"));
    // Delivers whatever the lost connection has queued. Without this the count of 0 could merely
    // mean that a signal had not arrived yet.
    QCoreApplication::processEvents();
    QCOMPARE(finished.count(), 0);
    state->noteAnswering();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 10000);
    QCOMPARE(finished.at(0).at(0).toULongLong(), 1ull);
    QCOMPARE(finished.at(1).at(0).toULongLong(), 3ull);
    QVERIFY(poller.m_ServerList.getLastErrors().isEmpty());
    QVERIFY(poller.m_ServerList.isSyncNowActive());
    // Not the user's request: nothing answers one.
    QCOMPARE(done.count(), 0);
    state->resetForTests();
}

// The ages lie on both sides of the limit after which a log request no longer counts as recent.
// The rows with slotRetry expect the same outcome for a retry that is waiting as for a poll that
// is running.
void tst_SyncNow::nonUserRequestSparesARecentRequest_data()
{
    QTest::addColumn<qint64>("age");
    QTest::addColumn<bool>("slotRetry");
    QTest::addColumn<bool>("started");
    QTest::newRow("30 seconds") << qint64(30) << false << false;
    QTest::newRow("700 seconds") << qint64(700) << false << true;
    QTest::newRow("slot retry, 30 seconds") << qint64(30) << true << false;
    QTest::newRow("slot retry, 700 seconds") << qint64(700) << true << true;
}

void tst_SyncNow::nonUserRequestSparesARecentRequest()
{
    QFETCH(qint64, age);
    QFETCH(bool, slotRetry);
    QFETCH(bool, started);
    CTestPoller poller(m_DataBase, &m_Clock);
    fill(poller);
    // Exactly one of the two flags is set, so each row tests one reason for sparing the request,
    // judged by the same m_LogRequestTime.
    poller.m_LogPollRunning = !slotRetry;
    poller.m_SlotRetryPending = slotRetry;
    poller.m_LogRequestTime = QDateTime::currentDateTimeUtc().addSecs(-age);
    poller.onSyncNow(false);
    // The three polls started: the message poll was made and asked.
    QCOMPARE(poller.messagePoll() != nullptr, started);
}

void tst_SyncNow::userRequestTwiceAnsweredOnce()
{
    CTestPoller poller(m_DataBase, &m_Clock);
    fill(poller);
    QSignalSpy done(&poller, &CLogPoller::doSyncNowDone);
    poller.m_LogPollRunning = true;
    poller.onSyncNow(true);
    QVERIFY(poller.m_SyncNowRunning);
    // An error set between the two requests shows that the second one still resets the list,
    // although it adds no answer of its own.
    poller.m_ServerList.setError(2);
    poller.onSyncNow(true);
    QCOMPARE(done.count(), 0);
    QVERIFY(poller.m_ServerList.getLastErrors().isEmpty());
    // Switching sync off ends the running cycle, which answers both.
    poller.onSyncStateChanged(false);
    QCOMPARE(done.count(), 1);
    QVERIFY(!poller.m_SyncNowRunning);
}

// A space new to the round takes the first place and the entry that stood there goes to the end:
// {1, 2, 3} with 4 becomes {4, 2, 3, 1}, as if 4 were appended and then swapped with the first. A
// space already in the round keeps its place, and one that is not polled changes nothing.
void tst_SyncNow::syncSpaceNow_data()
{
    QTest::addColumn<QList<quint32>>("round");
    QTest::addColumn<quint32>("space");
    QTest::addColumn<QList<quint32>>("expected");
    QTest::newRow("not in the cycle") << QList<quint32> {1, 2, 3} << 4u << QList<quint32> {4, 2, 3, 1};
    QTest::newRow("already in the cycle") << QList<quint32> {1, 4, 3} << 4u << QList<quint32> {1, 4, 3};
    QTest::newRow("empty cycle") << QList<quint32> {} << 4u << QList<quint32> {4};
    QTest::newRow("not polled") << QList<quint32> {1, 2} << 9u << QList<quint32> {1, 2};
}

void tst_SyncNow::syncSpaceNow()
{
    QFETCH(QList<quint32>, round);
    QFETCH(quint32, space);
    QFETCH(QList<quint32>, expected);
    CTestPoller poller(m_DataBase, &m_Clock);
    fill(poller);
    // Space 4 is in the server list but not in every row's round, which is the case the first row
    // needs.
    poller.addSpace(4, QStringLiteral("qv2://14@127.0.0.1:2/d"));
    for (quint32 id : round)
        poller.m_PollRound.append(poller.m_ServerList.getEntryForSpaceID(id));
    poller.m_LogPollRunning = true;
    // Cleared first, so that a true value afterwards can only come from the call.
    poller.m_PollNow = false;
    poller.onSyncSpaceNow(space);
    QCOMPARE(syncRoundIDs(poller.m_PollRound), expected);
    // Space 9 is never added to the list. Its request must leave the priority queue, the sync-now
    // mark and m_PollNow untouched, where the other rows expect all three to be set.
    const bool polled = space != 9;
    QCOMPARE(poller.m_ServerList.getPriorityQueue().contains(space), polled);
    QCOMPARE(poller.m_ServerList.isSyncNowActive(), polled);
    QCOMPARE(poller.m_PollNow, polled);
}

// Switching off ends the log cycle and the pending statistic poll but keeps the state at ePolling
// and both servers in the list. Switching on can then go on with the same list.
void tst_SyncNow::syncSwitch()
{
    CTestPoller poller(m_DataBase, &m_Clock);
    fill(poller);
    poller.m_LogPollRunning = true;
    poller.m_StatisticPollPending = true;
    poller.onSyncStateChanged(false);
    QVERIFY(!poller.m_Online);
    QCOMPARE(poller.getState(), int(CLogPoller::ePolling));
    QVERIFY(!poller.m_LogPollRunning);
    QVERIFY(!poller.m_StatisticPollPending);
    QCOMPARE(poller.m_ServerList.count(), 2);
    QVERIFY(!poller.messagePoll());
    poller.m_LogPollRunning = true; // the log cycle is not this test's business
    poller.onSyncStateChanged(true);
    QVERIFY(poller.m_Online);
    QVERIFY(poller.messagePoll());
}

void tst_SyncNow::syncSwitchOutsideItsStates_data()
{
    QTest::addColumn<int>("state");
    QTest::newRow("created") << int(CLogPoller::eCreated);
    QTest::newRow("terminating") << int(CLogPoller::eTerminating);
    QTest::newRow("terminated") << int(CLogPoller::eTerminated);
}

// In these states switching on must neither change the state nor make a message poll. Removing a
// space still takes it out of the list, so the list stays right even where nothing is polled.
void tst_SyncNow::syncSwitchOutsideItsStates()
{
    QFETCH(int, state);
    CTestPoller poller(m_DataBase, &m_Clock);
    fill(poller);
    poller.setState(CLogPoller::EState(state));
    poller.onSyncStateChanged(true);
    QCOMPARE(poller.getState(), state);
    QVERIFY(!poller.messagePoll());
    // Nor does removing a space start anything there.
    poller.onRemoveSpaceForPolling(1);
    QCOMPARE(poller.getState(), state);
    QVERIFY(!poller.m_ServerList.containsSpace(1));
}

// Space 3 is the only one on its server, so its removal takes the server entry with it and the
// count falls from 2 to 1. Its pending existence recheck must go too, and polling carries on for
// the other spaces.
void tst_SyncNow::removeSpaceForPolling()
{
    CTestPoller poller(m_DataBase, &m_Clock);
    fill(poller);
    poller.m_ExistenceRecheck.insert(3, CTransferUrl2(QStringLiteral("dav://127.0.0.1:2/c/")));
    poller.m_LogPollRunning = true;
    poller.onRemoveSpaceForPolling(3);
    QCOMPARE(poller.m_ServerList.count(), 1);
    QVERIFY(!poller.m_ServerList.containsSpace(3));
    QVERIFY(poller.m_ExistenceRecheck.isEmpty());
    QCOMPARE(poller.getState(), int(CLogPoller::ePolling));
    QVERIFY(poller.messagePoll());
}

// The map and the flag are passed by address, so changing them here changes what the poller finds
// at its next look. fill() is not used, because the poller has to build its list itself: an
// offline start leaves it empty in eStarted, and switching on fills it and moves to ePolling.
void tst_SyncNow::switchedOnAfterAnOfflineStart()
{
    QMap<unsigned int, QString> spaces {
        {1, QStringLiteral("qv2://11@127.0.0.1:1/a")}, {2, QStringLiteral("qv2://12@127.0.0.1:1/b")}};
    bool online = false;
    CTestPoller poller(m_DataBase, &m_Clock, &spaces, &online);
    poller.onStartUp();
    QCOMPARE(poller.getState(), int(CLogPoller::eStarted));
    QVERIFY(poller.m_ServerList.isEmpty());

    online = true;
    poller.onSyncStateChanged(true);
    QCOMPARE(poller.getState(), int(CLogPoller::ePolling));
    QVERIFY(poller.m_ServerList.containsSpace(1));
    QVERIFY(poller.m_ServerList.containsSpace(2));

    // A space's sync state rebuilds the list from what is to be polled now.
    spaces.remove(2);
    poller.onSpaceSyncStateChanged(2, false);
    QCOMPARE(poller.getState(), int(CLogPoller::ePolling));
    QVERIFY(poller.m_ServerList.containsSpace(1));
    QVERIFY(!poller.m_ServerList.containsSpace(2));
}

// Provides a QCoreApplication without a GUI, which the event processing in the tests needs. The
// moc file is included after it because the Q_OBJECT class is declared in this source file and not
// in a header.
QTEST_GUILESS_MAIN(tst_SyncNow)
#include "tst_syncnow.moc"
