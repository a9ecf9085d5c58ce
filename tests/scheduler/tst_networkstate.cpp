/*
 * Feeds one CNetworkState object made-up reports and times, then checks the states it gives back
 * and the signals it emits. Time is passed in as m_T0 plus an offset through the methods ending in
 * At, so the intervals need no waiting; the bus test uses the real monotonic clock instead. The
 * object is shared by the whole run and keeps its state from test to test. init() resets just the
 * check and the damping, so a test that changes the sync state, a depot or the depot mapping has
 * to leave what later tests rely on. Qt Test runs the slots in the order declared, and the first
 * and last ones depend on it.
 */
#include "IniFile/CIniFileSettings.h"
#include "ReaderWriter/ReaderWriter/CNetworkState.h"
#include "TestSupport.h"
#include "UserHome.h"

#include <algorithm>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

// The network state's rules on a fake monotonic clock: the registration server's damping, the
// depots that do not answer and what counts as a lost connection, the network check's interval and the
// detection of network changes and resumes, by the poll and by the signals of a bus of the test's own where
// the network and login managers are stood in for.
class TstNetworkState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    // First: it expects the sync state the object took from the settings when it was made, before
    // another test has set one.
    void syncStateIsStoredAndAnnounced();
    void damping_data();
    void damping();
    void changeResetsDampingAndChecksOncePerInterval();
    void checkReportingBackDoesNotRecurse();
    void transferFlagsAnnounceOnlyChanges();
    void depotsAnnounceOnlyChanges();
    void depotStatesAndAnswers_data();
    void depotStatesAndAnswers();
    void aDepotsStateIsEverySpacesOnIt();
    void waitingWorkAnnouncedToTheSecond();
    void connectionLost_data();
    void connectionLost();
    void detectorReportsOnlyRealChanges_data();
    void detectorReportsOnlyRealChanges();
    // Last: it leaves the object listening on the test's bus.
    void busSignalsTellChangesAndResumes();

private:
    TestSupport::TempDir m_Dir;
    // The shared instance, fetched once in initTestCase() and not owned here.
    CNetworkState *m_State = nullptr;
    // Start of the fake clock in milliseconds; init() resets the damping to this time, so it is
    // also the moment from which the first check interval counts.
    const qint64 m_T0 = 1000000;
};

void TstNetworkState::initTestCase()
{
    QVERIFY(m_Dir.isValid());
    TestSupport::redirectHome(m_Dir);
    // Has to be stored before the first CNetworkState::instance() call, because the object takes
    // its starting sync state from it and syncStateIsStoredAndAnnounced() expects eStopped.
    CIniFileSettings::instance()->setOnlineState(false);
    m_State = CNetworkState::instance();
}

// Qt Test calls this before each test function and also before each data row, so the rows of
// damping_data() do not see one another's reports.
void TstNetworkState::init()
{
    // Tests install checks that capture their own local counters by reference. Emptying the check
    // here keeps such a closure from being called after its test has returned.
    m_State->setReachabilityCheck({});
    // Besides the counters this puts the server's state back to reachable: in the damping rows a
    // first "r@0" announces nothing, even after a row that ended unreachable.
    m_State->resetDampingAt(m_T0);
}

void TstNetworkState::syncStateIsStoredAndAnnounced()
{
    // "general/online" was false when the object was made.
    QCOMPARE(m_State->getSyncState(), CNetworkState::eStopped);
    QSignalSpy changed(m_State, &CNetworkState::doSyncStateChanged);
    m_State->setSyncState(CNetworkState::eOnline);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).value<CNetworkState::ESyncState>(), CNetworkState::eOnline);
    QVERIFY(CIniFileSettings::instance()->getOnlineState());
    // The same value again: no signal, but stored.
    CIniFileSettings::instance()->setOnlineState(false);
    // The setting was just turned to false behind the object's back, so the last check can hold
    // only if setSyncState() writes the value even when it has not changed.
    m_State->setSyncState(CNetworkState::eOnline);
    QCOMPARE(changed.count(), 1);
    QVERIFY(CIniFileSettings::instance()->getOnlineState());
}

// Each row: reports as "<r|n>@<seconds after T0>", and the states after each.
void TstNetworkState::damping_data()
{
    QTest::addColumn<QStringList>("reports");
    // One digit for each report, the enum's number read right after it: 1 is reachable, 0 is not
    // reachable. An ignored failure therefore shows as a repeated 1.
    QTest::addColumn<QString>("states");
    QTest::addColumn<int>("announced");
    QTest::newRow("first failure counts at once") << QStringList {"n@0"} << "0" << 1;
    QTest::newRow("reachable while unreachable counts at once") << QStringList {"n@0", "r@1"} << "01" << 2;
    // Time alone is not enough: all three failures come more than 60 s after the reachable report,
    // yet the state stays at 1 because there are only three.
    QTest::newRow("three failures after reachable are ignored")
        << QStringList {"r@0", "n@61", "n@62", "n@63"} << "1111" << 0;
    // The 60 s run from the last reachable report, not from the first failure: n@60 is 60 s after
    // r@0 but only 59 s after n@1, and it counts. The limit itself is included.
    QTest::newRow("fourth failure counts after 60 s")
        << QStringList {"r@0", "n@1", "n@2", "n@3", "n@60"} << "11110" << 1;
    // n@59 is the fourth failure but one second early, so it is ignored without clearing the
    // count; n@61 then meets both conditions.
    QTest::newRow("fourth failure within 60 s waits for a later one")
        << QStringList {"r@0", "n@1", "n@2", "n@3", "n@59", "n@61"} << "111110" << 1;
    // Without the restart at r@70, n@72 would be the fourth failure and 72 s after r@0, and would
    // count. With it, n@71 to n@73 are failures one to three, and n@140 is the fourth, 70 s after
    // r@70.
    QTest::newRow("reachable restarts the count")
        << QStringList {"r@0", "n@1", "n@2", "r@70", "n@71", "n@72", "n@73", "n@140"} << "11111110" << 1;
}

void TstNetworkState::damping()
{
    QFETCH(QStringList, reports);
    QFETCH(QString, states);
    QFETCH(int, announced);
    QSignalSpy changed(m_State, &CNetworkState::doRegserverStateChanged);
    QString seen;
    for (const QString &report : reports) {
        // Anything that does not start with "r" is taken as a failure, so a mistyped row would not
        // be noticed here.
        const CNetworkState::ENetworkState state
            = report.startsWith(QLatin1Char('r')) ? CNetworkState::eReachable : CNetworkState::eNotReachable;
        // Skips the letter and the "@" and turns seconds into milliseconds: "n@61" becomes 1000000
        // + 61000 = 1061000.
        const qint64 at = m_T0 + report.mid(2).toLongLong() * 1000;
        m_State->setRegserverStateAt(state, at);
        seen += QString::number(int(m_State->getRegserverState()));
    }
    QCOMPARE(seen, states);
    QCOMPARE(changed.count(), announced);
}

// The reset in init() starts the interval as a check would, so a change at 9999 ms is refused and
// one at exactly 10000 ms is let through.
void TstNetworkState::changeResetsDampingAndChecksOncePerInterval()
{
    int checks = 0;
    m_State->setReachabilityCheck([&checks] { ++checks; });
    // Within 10 s of the start (the first update of the interfaces): no check.
    QVERIFY(!m_State->onChangeAt(m_T0 + 9999));
    QCOMPARE(checks, 0);
    // Sets up the damping that the check has to clear: without the reset, the failure at 10001
    // would be the first one, about 5 s after a reachable report, and would be ignored.
    m_State->setRegserverStateAt(CNetworkState::eReachable, m_T0 + 5000);
    QVERIFY(m_State->onChangeAt(m_T0 + 10000));
    QCOMPARE(checks, 1);
    // The check reset the damping: the first failure right after it counts.
    m_State->setRegserverStateAt(CNetworkState::eNotReachable, m_T0 + 10001);
    QCOMPARE(m_State->getRegserverState(), CNetworkState::eNotReachable);
    // A burst of changes causes one check per interval.
    QVERIFY(!m_State->onChangeAt(m_T0 + 15000));
    // The interval counts from the check at 10000, so the refused change at 15000 did not push it
    // back; 20000 is exactly one interval later.
    QVERIFY(m_State->onChangeAt(m_T0 + 20000));
    QCOMPARE(checks, 2);
}

void TstNetworkState::checkReportingBackDoesNotRecurse()
{
    int checks = 0;
    CNetworkState *state = m_State;
    // Twice the interval after the reset in init(), so the change is allowed to start the check.
    const qint64 t = m_T0 + 20000;
    // The check's own outcome arrives while it runs, and a further change is noticed meanwhile.
    m_State->setReachabilityCheck([&checks, state, t] {
        ++checks;
        state->setRegserverStateAt(CNetworkState::eNotReachable, t);
        // One minute on, the interval would allow another check, so the refusal can come only from
        // the check still running.
        QVERIFY(!state->onChangeAt(t + 60000));
    });
    QSignalSpy changed(m_State, &CNetworkState::doRegserverStateChanged);
    QVERIFY(m_State->onChangeAt(t));
    // Counted straight after onChangeAt() returns: the check runs inside that call and is not
    // queued.
    QCOMPARE(checks, 1);
    // The failure reported from within the check is taken in and announced, not dropped.
    QCOMPARE(changed.count(), 1);
}

void TstNetworkState::transferFlagsAnnounceOnlyChanges()
{
    QSignalSpy changed(m_State, &CNetworkState::doTransferFlagsChanged);
    m_State->setTransferFlags(CNetworkState::eBlobUpload | CNetworkState::eDownload);
    m_State->setTransferFlags(CNetworkState::eBlobUpload | CNetworkState::eDownload);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_State->getTransferFlags(), CNetworkState::eBlobUpload | CNetworkState::eDownload);
    // Clearing the flags is a change like any other, and leaves the shared object with none set.
    m_State->setTransferFlags({});
    QCOMPARE(changed.count(), 2);
}

void TstNetworkState::depotsAnnounceOnlyChanges()
{
    QSignalSpy changed(m_State, &CNetworkState::doDepotStateChanged);
    // A space not heard of before already counts as answering, so a first good report is no
    // change.
    m_State->setDepotReachable(3, true);
    QCOMPARE(changed.count(), 0);
    m_State->setDepotReachable(3, false);
    m_State->setDepotReachable(3, false);
    m_State->setDepotReachable(5, false);
    QCOMPARE(changed.count(), 2);
    // The signal carries how many spaces are unreachable now: 3 and 5 make 2, while the repeated
    // report on 3 announced nothing.
    QCOMPARE(changed.last().at(0).toInt(), 2);
    QCOMPARE(m_State->getUnreachableDepots(), (QSet<quint32> {3, 5}));
    // Spaces no longer polled are forgotten; those still polled keep what they said.
    m_State->keepOnlyDepots({5, 9});
    // Space 3 is dropped for not being in the list. Space 9 is in the list but had nothing to
    // keep, and naming it does not add it.
    QCOMPARE(m_State->getUnreachableDepots(), QSet<quint32> {5});
    QCOMPARE(changed.count(), 3);
    m_State->keepOnlyDepots({5});
    QCOMPARE(changed.count(), 3);
    m_State->forgetDepot(5);
    QVERIFY(m_State->getUnreachableDepots().isEmpty());
    QCOMPARE(changed.count(), 4);
    QCOMPARE(changed.last().at(0).toInt(), 0);
}

// Three spaces on one depot, a fourth on another: a silence met by one space's request is the
// depot's, shown for each space on it; an answer ends it for each (each announced, so that what
// waits of it goes), but leaves another space's refused login as it is.
void TstNetworkState::aDepotsStateIsEverySpacesOnIt()
{
    // The function gives all the spaces on a space's depot, the asked one included: asking for 2
    // gives {1, 2, 3}, asking for 4 gives {4}.
    m_State->setDepotSpaces([](quint32 spaceID) {
        return spaceID <= 3 ? QList<quint32> {1, 2, 3} : QList<quint32> {spaceID};
    });
    QSignalSpy changed(m_State, &CNetworkState::doDepotStateChanged);
    QSignalSpy answered(m_State, &CNetworkState::doDepotAnswered);
    m_State->setDepotReachable(1, false);
    QCOMPARE(m_State->getUnreachableDepots(), (QSet<quint32> {1, 2, 3}));
    // Three spaces turned silent, but in one step, so there is one signal and it carries 3.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.last().at(0).toInt(), 3);
    // Space 3 is already silent through the request of space 1, so its own silence adds nothing.
    m_State->setDepotReachable(3, false);
    QCOMPARE(changed.count(), 1);
    m_State->setDepotLoginRefused(4);
    // The answer comes from a space other than the two that reported the silence, and still ends
    // it for the whole depot.
    m_State->setDepotReachable(2, true);
    QVERIFY(m_State->getUnreachableDepots().isEmpty());
    QCOMPARE(m_State->getDepotState(4), CNetworkState::eDepotLoginRefused);
    QList<quint32> told;
    for (const QList<QVariant> &emitted : qAsConst(answered))
        told << emitted.at(0).toUInt();
    // The order in which the spaces are announced is not part of the rule, so it is sorted away
    // before comparing.
    std::sort(told.begin(), told.end());
    QCOMPARE(told, (QList<quint32> {1, 2, 3}));
    // The mapping would outlast this test, and init() does not remove it; later tests report on
    // single spaces and expect no others to follow.
    m_State->setDepotSpaces({});
    m_State->setDepotLoginRefused(1);
    m_State->setDepotReachable(1, true);
}

// A depot's latest request: answered, silent (no answer) or a refused login. Only a depot that
// was silent or refused the login and then answers is announced as answering again (what waits
// for it goes then); forgetting it (no longer polled) is no answer.
void TstNetworkState::depotStatesAndAnswers_data()
{
    QTest::addColumn<QString>("before"); // "answers", "silent" or "refused"
    QTest::addColumn<QString>("report"); // "answered", "silent", "refused" or "forgotten"
    QTest::addColumn<int>("state");
    // Counts the signals of the report alone, not those from bringing the depot into its "before"
    // state.
    QTest::addColumn<int>("changes");
    QTest::addColumn<bool>("answered");
    // What isConnectionLost(false) gives while syncing, so the registration server plays no part
    // and the depot alone decides.
    QTest::addColumn<bool>("lost");
    const int answers = CNetworkState::eDepotAnswers;
    const int silent = CNetworkState::eDepotSilent;
    const int refused = CNetworkState::eDepotLoginRefused;
    QTest::newRow("answers, answered") << "answers"
                                       << "answered" << answers << 0 << false << false;
    QTest::newRow("answers, silent") << "answers"
                                     << "silent" << silent << 1 << false << true;
    QTest::newRow("answers, refused") << "answers"
                                      << "refused" << refused << 1 << false << false;
    QTest::newRow("silent, answered") << "silent"
                                      << "answered" << answers << 1 << true << false;
    QTest::newRow("silent, silent") << "silent"
                                    << "silent" << silent << 0 << false << true;
    QTest::newRow("silent, refused") << "silent"
                                     << "refused" << refused << 1 << false << false;
    QTest::newRow("refused, answered") << "refused"
                                       << "answered" << answers << 1 << true << false;
    QTest::newRow("refused, refused") << "refused"
                                      << "refused" << refused << 0 << false << false;
    QTest::newRow("refused, silent") << "refused"
                                     << "silent" << silent << 1 << false << true;
    // A forgotten depot falls back to eDepotAnswers, the state of one never heard of. That is a
    // change of state, but doDepotAnswered stays silent, unlike in the row "refused, answered",
    // which ends in the same state.
    QTest::newRow("refused, forgotten") << "refused"
                                        << "forgotten" << answers << 1 << false << false;
    QTest::newRow("silent, forgotten") << "silent"
                                       << "forgotten" << answers << 1 << false << false;
}

void TstNetworkState::depotStatesAndAnswers()
{
    QFETCH(QString, before);
    QFETCH(QString, report);
    QFETCH(int, state);
    QFETCH(int, changes);
    QFETCH(bool, answered);
    QFETCH(bool, lost);
    // Serves both to set the starting state and to send the report, hence the two spellings
    // "answers" and "answered". Any word not listed forgets the depot.
    const auto tell = [this](const QString &what) {
        if (what == QLatin1String("answered") || what == QLatin1String("answers"))
            m_State->setDepotReachable(6, true);
        else if (what == QLatin1String("silent"))
            m_State->setDepotReachable(6, false);
        else if (what == QLatin1String("refused"))
            m_State->setDepotLoginRefused(6);
        else
            m_State->forgetDepot(6);
    };
    // A silent depot counts as a lost connection only while syncing, so the "lost" column needs
    // this state.
    m_State->setSyncState(CNetworkState::eOnline);
    tell(before);
    // The spies are made after the starting state is set, so they see only what the report causes.
    QSignalSpy changed(m_State, &CNetworkState::doDepotStateChanged);
    QSignalSpy answers(m_State, &CNetworkState::doDepotAnswered);
    tell(report);
    QCOMPARE(int(m_State->getDepotState(6)), state);
    QCOMPARE(changed.count(), changes);
    QCOMPARE(answers.count(), answered ? 1 : 0);
    if (answered)
        QCOMPARE(answers.first().first().toUInt(), 6u);
    // Both sets are compared with the one state, so a depot cannot stay in its old set after
    // moving to the other.
    QCOMPARE(m_State->getUnreachableDepots().contains(6), state == CNetworkState::eDepotSilent);
    QCOMPARE(m_State->getLoginRefusedDepots().contains(6), state == CNetworkState::eDepotLoginRefused);
    // A refused login is an answer: the connection stands.
    QCOMPARE(m_State->isConnectionLost(false), lost);
    // Puts back what init() does not: the sync state and depot 6, which the next row sets up
    // afresh.
    m_State->setSyncState(CNetworkState::eStopped);
    m_State->forgetDepot(6);
}

void TstNetworkState::waitingWorkAnnouncedToTheSecond()
{
    QSignalSpy changed(m_State, &CNetworkState::doDepotStateChanged);
    const QDateTime at = QDateTime::fromString(QStringLiteral("2030-05-01T10:00:00Z"), Qt::ISODate);
    // Space 3 has a time for its next try; space 4 waits without one, shown by an invalid
    // QDateTime.
    m_State->setWaitingWork({{3, at}, {4, QDateTime()}});
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_State->getWaitingWork().value(3), at);
    // Asks for the key because value(4) would give an invalid time whether or not the space is
    // there.
    QVERIFY(m_State->getWaitingWork().contains(4));
    // A pass that moves the next try by less than a second is no news.
    m_State->setWaitingWork({{3, at.addMSecs(400)}, {4, QDateTime()}});
    QCOMPARE(changed.count(), 1);
    m_State->setWaitingWork({{3, at.addSecs(2)}, {4, QDateTime()}});
    QCOMPARE(changed.count(), 2);
    // Getting a time where there was none is news, though the entry for space 3 is unchanged; so
    // is the removal of space 4 further down.
    m_State->setWaitingWork({{3, at.addSecs(2)}, {4, at}});
    QCOMPARE(changed.count(), 3);
    m_State->setWaitingWork({{3, at.addSecs(2)}});
    QCOMPARE(changed.count(), 4);
    // A space that goes is no longer waited for.
    m_State->forgetDepot(3);
    QVERIFY(m_State->getWaitingWork().isEmpty());
    // The signal is due to the waiting work alone, as space 3 was never reported silent or refused
    // in this test.
    QCOMPARE(changed.count(), 5);
    m_State->setWaitingWork({});
    QCOMPARE(changed.count(), 5);
}

// The rows hold two separate rules. A server that does not answer matters only to an account with
// a server, and then even with syncing off. A silent depot matters to both kinds of account, but
// only while syncing.
void TstNetworkState::connectionLost_data()
{
    QTest::addColumn<bool>("withServer");
    QTest::addColumn<bool>("serverReachable");
    QTest::addColumn<bool>("syncing");
    QTest::addColumn<bool>("depotSilent");
    QTest::addColumn<bool>("lost");
    QTest::newRow("account with server, all answer") << true << true << true << false << false;
    QTest::newRow("account with server, server lost") << true << false << true << false << true;
    QTest::newRow("account with server, server lost, sync off") << true << false << false << false << true;
    QTest::newRow("account with server, depot silent") << true << true << true << true << true;
    QTest::newRow("local account, no server answers") << false << false << true << false << false;
    QTest::newRow("local account, depot silent") << false << false << true << true << true;
    QTest::newRow("local account, depot silent, sync off") << false << true << false << true << false;
}

void TstNetworkState::connectionLost()
{
    QFETCH(bool, withServer);
    QFETCH(bool, serverReachable);
    QFETCH(bool, syncing);
    QFETCH(bool, depotSilent);
    QFETCH(bool, lost);
    // Comes right after the reset in init(), where a first failure counts at once; later in a run
    // the damping could hide it.
    m_State->setRegserverStateAt(
        serverReachable ? CNetworkState::eReachable : CNetworkState::eNotReachable, m_T0);
    m_State->setSyncState(syncing ? CNetworkState::eOnline : CNetworkState::eStopped);
    m_State->setDepotReachable(4, !depotSilent);
    QCOMPARE(m_State->isConnectionLost(withServer), lost);
    // The sync state and depot 4 would otherwise carry over into the next row.
    m_State->setSyncState(CNetworkState::eStopped);
    m_State->forgetDepot(4);
}

void TstNetworkState::detectorReportsOnlyRealChanges_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<qint64>("offsetBefore");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<qint64>("offsetAfter");
    QTest::addColumn<bool>("changed");
    QTest::newRow("nothing") << QByteArray("eth0=10.0.0.2") << qint64(0) << QByteArray("eth0=10.0.0.2")
                             << qint64(0) << false;
    QTest::newRow("new address") << QByteArray("eth0=10.0.0.2") << qint64(0) << QByteArray("eth0=10.0.0.3")
                                 << qint64(0) << true;
    QTest::newRow("interface gone") << QByteArray("eth0=10.0.0.2;wlan0=192.168.1.4") << qint64(0)
                                    << QByteArray("eth0=10.0.0.2") << qint64(0) << true;
    // The offset grows by 3900 ms with the same interfaces, which is still taken as drift; the
    // next row's growth of 3600000 ms, one hour, is taken as a sleep.
    QTest::newRow("short clock drift")
        << QByteArray("eth0") << qint64(100) << QByteArray("eth0") << qint64(4000) << false;
    QTest::newRow("resume from sleep")
        << QByteArray("eth0") << qint64(100) << QByteArray("eth0") << qint64(3600100) << true;
}

void TstNetworkState::detectorReportsOnlyRealChanges()
{
    QFETCH(QByteArray, before);
    QFETCH(qint64, offsetBefore);
    QFETCH(QByteArray, after);
    QFETCH(qint64, offsetAfter);
    QFETCH(bool, changed);
    // changed() updates these two in place, so they start as copies of the row's "before" values
    // and carry the result into the second call.
    QByteArray last = before;
    qint64 lastOffset = offsetBefore;
    QCOMPARE(CNetworkChangeDetector::changed(last, lastOffset, after, offsetAfter), changed);
    // The next poll with the same values reports nothing.
    QVERIFY(!CNetworkChangeDetector::changed(last, lastOffset, after, offsetAfter));
}

// Runs a private bus daemon with two connections to it: "qv-peers" owns the managers' names and
// sends their signals, "qv-watch" is the one the state object listens on.
void TstNetworkState::busSignalsTellChangesAndResumes()
{
    QProcess daemon;
    // With --nofork the daemon stays this process's child, so kill() at the end reaches it.
    // --print-address makes it write its address to standard output, where it is read as the first
    // line.
    daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address"});
    // A machine without the program skips the test instead of failing it.
    if (!daemon.waitForStarted(5000))
        QSKIP("dbus-daemon is not installed");
    QVERIFY(daemon.waitForReadyRead(10000));
    const QString address = QString::fromLatin1(daemon.readLine().trimmed());
    QVERIFY(!address.isEmpty());
    const QString networkManager = QStringLiteral("org.freedesktop.NetworkManager");
    const QString login = QStringLiteral("org.freedesktop.login1");
    {
        QDBusConnection watcher = QDBusConnection::connectToBus(address, QStringLiteral("qv-watch"));
        QDBusConnection peers = QDBusConnection::connectToBus(address, QStringLiteral("qv-peers"));
        QVERIFY(watcher.isConnected() && peers.isConnected());
        // Both names have an owner before attachSystemBus() is called, as the object is expected
        // to report both sources as available right after it.
        QVERIFY(peers.registerService(networkManager));
        QVERIFY(peers.registerService(login));
        m_State->attachSystemBus(watcher);
        QVERIFY(m_State->networkChangesFromBus());
        QVERIFY(m_State->resumesFromBus());

        int checks = 0;
        m_State->setReachabilityCheck([&checks] { ++checks; });
        QSignalSpy resumed(m_State, &CNetworkState::doSystemResuming);
        // The last check lies back more than the interval, so a change checks at once.
        m_State->resetDampingAt(CNetworkState::monotonicNowMs() - 2 * CNetworkState::cCheckIntervalMs);
        QVERIFY(peers.send(QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/NetworkManager"),
                               networkManager, QStringLiteral("StateChanged"))
            << uint(70)));
        // The signal travels through another process and arrives by the event loop, which this
        // macro keeps running while it waits.
        QTRY_COMPARE_WITH_TIMEOUT(checks, 1, 10000);
        QCOMPARE(resumed.count(), 0);

        // The check just made started a new interval; without moving it back, the wake-up would
        // fall inside it and cause no check.
        m_State->resetDampingAt(CNetworkState::monotonicNowMs() - 2 * CNetworkState::cCheckIntervalMs);
        const QString sleepPath = QStringLiteral("/org/freedesktop/login1");
        const QString sleepInterface = QStringLiteral("org.freedesktop.login1.Manager");
        // Going to sleep changes nothing; the wake-up is announced and checks.
        QVERIFY(peers.send(
            QDBusMessage::createSignal(sleepPath, sleepInterface, QStringLiteral("PrepareForSleep"))
            << true));
        // Sent on the same connection as the signal before it, so the bus delivers the two in this
        // order.
        QVERIFY(peers.send(
            QDBusMessage::createSignal(sleepPath, sleepInterface, QStringLiteral("PrepareForSleep"))
            << false));
        QTRY_COMPARE_WITH_TIMEOUT(resumed.count(), 1, 10000);
        // Compared without a further wait: the check has to come along with the announcement of
        // the wake-up.
        QCOMPARE(checks, 2);
        // No init() follows this test and the object goes on listening, so the closure over the
        // local counter has to go before that counter does.
        m_State->setReachabilityCheck({});
    }
    // Qt keeps named connections in a registry of its own after the handles are gone, so they are
    // dropped by name, once the block above has released its handles.
    QDBusConnection::disconnectFromBus(QStringLiteral("qv-peers"));
    QDBusConnection::disconnectFromBus(QStringLiteral("qv-watch"));
    daemon.kill();
    // Waits for the end of the process, so that the QProcess is not destroyed while its daemon
    // still runs.
    daemon.waitForFinished(5000);
}

// Gives the tests a QCoreApplication, whose event loop the bus test needs, without asking for a
// display.
QTEST_GUILESS_MAIN(TstNetworkState)
#include "tst_networkstate.moc"
