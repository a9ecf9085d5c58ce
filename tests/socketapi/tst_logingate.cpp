/*
 * Replays histories of failed and successful logins into a fresh gate and checks the delay it then
 * asks for, or which frames it lets go. recordFailure() and delayBefore() get their times as
 * arguments, while admit() and releaseDue() are driven by the clock function given to the
 * constructor. No test sleeps, so the exact millisecond at which a pause ends can be checked.
 * Frames that admit() turns down stay in the gate until releaseDue() emits them or forget() drops
 * them with their channel.
 */
#include "ipcChannel/CLoginGate.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// With these values the pauses run 100, 200, 400, 800 and then stay at 1000, and three peers fill
// the table.
CLoginGate::TPolicy policy()
{
    CLoginGate::TPolicy p;
    p.firstDelayMs = 100;
    p.maxDelayMs = 1000;
    p.forgetAfterMs = 60000;
    p.maxPeers = 3;
    return p;
}

} // namespace

// The pause a peer's failed logins earn it, and the frames that wait for it; all on a clock the
// test moves.
class TestLoginGate : public QObject
{
    Q_OBJECT

private slots:
    void delays_data();
    void delays();
    void peersAreApart();
    void tooManyPeersKeepsTheGuessingOne();
    void framesWaitInOrder();
    void strangersShareAWindow_data();
    void strangersShareAWindow();
};

void TestLoginGate::delays_data()
{
    // Events: positive = a failure at that time, negative = a success at its absolute value;
    // then the delay asked for at `at`.
    QTest::addColumn<QList<qint64>>("failures");
    QTest::addColumn<qint64>("at");
    QTest::addColumn<qint64>("delay");
    QTest::newRow("never failed") << QList<qint64>() << qint64(5) << qint64(0);
    QTest::newRow("one failure") << QList<qint64>({10}) << qint64(10) << qint64(100);
    QTest::newRow("one failure, partly waited") << QList<qint64>({10}) << qint64(60) << qint64(50);
    QTest::newRow("one failure, waited out") << QList<qint64>({10}) << qint64(110) << qint64(0);
    // The third failure in a row earns 100 * 2 * 2 = 400, counted from 300, the time of that
    // failure.
    QTest::newRow("doubling") << QList<qint64>({0, 100, 300}) << qint64(300) << qint64(400);
    // Ten failures would double up to 51200; the limit keeps it at 1000.
    QTest::newRow("capped") << QList<qint64>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}) << qint64(9) << qint64(1000);
    QTest::newRow("success clears") << QList<qint64>({0, 1, 2, -3}) << qint64(3) << qint64(0);
    // The failure at 4 counts as a first one, so it earns 100 and not the 800 of a fourth.
    QTest::newRow("after a success from the start")
        << QList<qint64>({0, 1, 2, -3, 4}) << qint64(4) << qint64(100);
    QTest::newRow("quiet long enough is forgotten")
        << QList<qint64>({0, 1, 2, 3, 4, 5}) << qint64(60005) << qint64(0);
    // 69995 ms pass between the last two failures, more than the 60000 after which a peer is
    // forgotten, so the count starts again at 100.
    QTest::newRow("failing again after forgetting")
        << QList<qint64>({0, 1, 2, 3, 4, 5, 70000}) << qint64(70000) << qint64(100);
}

void TestLoginGate::delays()
{
    QFETCH(QList<qint64>, failures);
    QFETCH(qint64, at);
    QFETCH(qint64, delay);
    // The fixed clock is enough, since every call below brings its own time. In the list 0 is a
    // failure at time 0; only values below it are successes.
    CLoginGate gate(policy(), [] { return qint64(0); });
    const QString peer = QStringLiteral("uid:1000");
    for (qint64 t : failures) {
        if (t < 0)
            gate.recordSuccess(peer);
        else
            gate.recordFailure(peer, t);
    }
    QCOMPARE(gate.delayBefore(peer, at), delay);
}

void TestLoginGate::peersAreApart()
{
    CLoginGate gate(policy(), [] { return qint64(0); });
    for (int i = 0; i < 5; ++i)
        gate.recordFailure(QStringLiteral("address:127.0.0.1"), 0);
    // Five failures would give 1600, cut to 1000; the other names have no entry and wait for
    // nothing.
    QCOMPARE(gate.delayBefore(QStringLiteral("address:127.0.0.1"), 0), qint64(1000));
    QCOMPARE(gate.delayBefore(QStringLiteral("address:::1"), 0), qint64(0));
    QCOMPARE(gate.delayBefore(QStringLiteral("uid:1000"), 0), qint64(0));
}

void TestLoginGate::tooManyPeersKeepsTheGuessingOne()
{
    // New addresses cannot push out the one that keeps guessing.
    CLoginGate gate(policy(), [] { return qint64(0); });
    const QString guesser = QStringLiteral("address:10.0.0.1");
    for (int i = 0; i < 20; ++i) {
        gate.recordFailure(guesser, 100 + i);
        gate.recordFailure(QStringLiteral("address:10.1.0.%1").arg(i), 100 + i);
    }
    // A guesser pushed out even once would have started again from 1 and fallen short of 20. Its
    // last failure was at 119, so its pause lasts until 1119 and is still running at 200.
    QCOMPARE(gate.failures(guesser, 200), 20);
    QVERIFY(gate.delayBefore(guesser, 200) > 0);
}

void TestLoginGate::framesWaitInOrder()
{
    qint64 now = 0;
    CLoginGate gate(policy(), [&now] { return now; });
    QSignalSpy released(&gate, &CLoginGate::released);
    const QString peer = QStringLiteral("uid:1000");
    // A fresh peer is answered at once.
    QVERIFY(gate.admit(1, peer, "login 1"));
    gate.recordFailure(peer, now);
    // Its next attempts wait, on any channel; a keep-alive waits only behind its own channel.
    QVERIFY(!gate.admit(2, peer, "login 2"));
    QVERIFY(!gate.admit(2, peer, "ping", false));
    QVERIFY(!gate.admit(3, peer, "login 3"));
    QVERIFY(gate.admit(4, peer, "ping", false));
    QVERIFY(gate.admit(5, QStringLiteral("uid:1001"), "other"));
    // The three are "login 2" and the ping behind it on channel 2, and "login 3" on channel 3.
    QCOMPARE(gate.heldCount(), 3);
    gate.releaseDue();
    QCOMPARE(released.count(), 0);
    // The failure at 0 earned 100, so 99 is the last moment at which nothing may go.
    now = 99;
    gate.releaseDue();
    QCOMPARE(released.count(), 0);
    // Each released attempt fails: the next one waits the doubled pause after it.
    connect(&gate, &CLoginGate::released, &gate, [&](quint32, const QByteArray &frame) {
        if (frame.startsWith("login"))
            gate.recordFailure(peer, now);
    });
    now = 100;
    gate.releaseDue();
    // "login 2" goes and fails at 100, the second failure, which earns 200. So "login 3" has to
    // wait until 300, while the ping has nothing left in front of it on its channel.
    QCOMPARE(released.count(), 2);
    QCOMPARE(released.at(0).at(0).toUInt(), 2u);
    QCOMPARE(released.at(0).at(1).toByteArray(), QByteArray("login 2"));
    QCOMPARE(released.at(1).at(1).toByteArray(), QByteArray("ping"));
    now = 299;
    gate.releaseDue();
    QCOMPARE(released.count(), 2);
    // A channel that ended takes its waiting frames along.
    gate.forget(3);
    QCOMPARE(gate.heldCount(), 0);
    now = 300;
    gate.releaseDue();
    QCOMPARE(released.count(), 2);
}

void TestLoginGate::strangersShareAWindow_data()
{
    // Failed logins of everybody but our own user count together: three in a window of 1000 here.
    // Each failure is "<peer>@<time>"; then the delay `peer` gets at `at`.
    QTest::addColumn<QStringList>("failures");
    QTest::addColumn<QString>("peer");
    QTest::addColumn<qint64>("at");
    QTest::addColumn<qint64>("delay");
    const QStringList remote {QStringLiteral("address:10.0.0.1@0"), QStringLiteral("address:10.0.0.2@10"),
        QStringLiteral("address:10.0.0.3@20")};
    // The failures at 0, 10 and 20 fill the window. The oldest leaves it at 1000, so a newcomer
    // asking at 20 waits 980, though it has never failed itself.
    QTest::newRow("new addresses share the window")
        << remote << "address:10.0.0.4" << qint64(20) << qint64(980);
    QTest::newRow("the window has room when the oldest leaves it")
        << remote << "address:10.0.0.4" << qint64(1000) << qint64(0);
    // Two failures do not fill the window, so the 200 is the doubled pause of the name "strangers"
    // alone.
    QTest::newRow("the strangers' own pause counts as well")
        << QStringList {QStringLiteral("strangers@0"), QStringLiteral("strangers@0")} << "strangers"
        << qint64(0) << qint64(200);
    QTest::newRow("two failures leave room")
        << QStringList(remote.mid(0, 2)) << "address:10.0.0.4" << qint64(20) << qint64(0);
    QTest::newRow("our own user does not wait for them") << remote << "uid:4242" << qint64(20) << qint64(0);
    QTest::newRow("our own failures fill no window") << QStringList {QStringLiteral("uid:4242@0"),
        QStringLiteral("uid:4242@0"), QStringLiteral("uid:4242@0")}
                                                     << "address:10.0.0.4" << qint64(0) << qint64(0);
}

void TestLoginGate::strangersShareAWindow()
{
    QFETCH(QStringList, failures);
    QFETCH(QString, peer);
    QFETCH(qint64, at);
    QFETCH(qint64, delay);
    CLoginGate::TPolicy p = policy();
    // Raised well above the peers used here, so that no entry is pushed out and the window alone
    // decides.
    p.maxPeers = 100;
    p.strangerFailuresPerWindow = 3;
    p.strangerWindowMs = 1000;
    p.ownUserId = 4242;
    CLoginGate gate(p, [] { return qint64(0); });
    QCOMPARE(gate.ownPeer(), QStringLiteral("uid:4242"));
    // Split at '@', since the peer names contain colons themselves.
    for (const QString &failure : failures)
        gate.recordFailure(
            failure.section(QLatin1Char('@'), 0, 0), failure.section(QLatin1Char('@'), 1).toLongLong());
    QCOMPARE(gate.delayBefore(peer, at), delay);
}

QTEST_GUILESS_MAIN(TestLoginGate)
#include "tst_logingate.moc"
