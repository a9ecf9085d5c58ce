// When the transfer queue asks a depot that is away whether it is back: the first probe soon
// after the depot went away, then twice as long each time up to a cap, a spell per space, over
// when the depot answers. Decided on the monotonic time handed in: no test waits.
#include "ReaderWriter/HostServerCom/CDepotFailure.h"
#include "ReaderWriter/ReaderWriter/CDepotProbePolicy.h"

#include <QtTest>

class TstDepotProbePolicy : public QObject
{
    Q_OBJECT

private slots:
    void stepsDoubleUpToTheCap_data();
    void stepsDoubleUpToTheCap();
    void aSpellOfProbes();
    void answerEndsTheSpell();
    void spacesHaveSpellsOfTheirOwn();
    void nextProbeAmongSpaces_data();
    void nextProbeAmongSpaces();
    void stepsOfTests();
    void restartsOfAFlappingDepotSpreadOut();
    void askedWaitHoldsTheProbe_data();
    void askedWaitHoldsTheProbe();
    void clickIsOneLook();
    void spellFoundEarlierGoesOnWhereItStands_data();
    void spellFoundEarlierGoesOnWhereItStands();
};

void TstDepotProbePolicy::stepsDoubleUpToTheCap_data()
{
    QTest::addColumn<int>("probes");
    QTest::addColumn<qint64>("wait");
    QTest::newRow("first") << 1 << qint64(2000);
    QTest::newRow("second") << 2 << qint64(4000);
    QTest::newRow("fifth") << 5 << qint64(32000);
    QTest::newRow("sixth reaches the cap") << 6 << qint64(50000);
    QTest::newRow("far on stays at the cap") << 1000 << qint64(50000);
}

void TstDepotProbePolicy::stepsDoubleUpToTheCap()
{
    QFETCH(int, probes);
    QFETCH(qint64, wait);
    CDepotProbePolicy policy;
    QCOMPARE(policy.stepMs(probes), wait);
    QVERIFY(policy.stepMs(probes) <= CDepotProbePolicy::cMaxProbeMs);
}

void TstDepotProbePolicy::aSpellOfProbes()
{
    CDepotProbePolicy policy;
    const qint64 t0 = 1000000;
    QVERIFY(!policy.isAway(7));
    QCOMPARE(policy.nextProbeAt(7), qint64(-1));
    policy.noteAway(7, t0);
    QVERIFY(policy.isAway(7));
    // The first probe a moment after the depot went away.
    QCOMPARE(policy.nextProbeAt(7), t0 + 2000);
    QVERIFY(policy.dueAt(t0 + 1999).isEmpty());
    QCOMPARE(policy.dueAt(t0 + 2000), QList<quint32> {7});
    // Further failures of the spell leave the back-off as it is: no transfer's failure brings the
    // next probe nearer or pushes it away.
    policy.noteAway(7, t0 + 1500);
    QCOMPARE(policy.nextProbeAt(7), t0 + 2000);
    // Each probe doubles the wait until the cap; a probe that comes late counts from when it went.
    qint64 now = t0 + 2000;
    const qint64 expected[] = {4000, 8000, 16000, 32000, 50000, 50000, 50000};
    for (const qint64 wait : expected) {
        policy.noteProbed(7, now);
        QCOMPARE(policy.nextProbeAt(7) - now, wait);
        QCOMPARE(policy.waitBeforeNext({7}, now), wait);
        now += wait + 321;
    }
    // However long the depot was away: its return is seen within the cap.
    QVERIFY(policy.waitBeforeNext({7}, now) == 0);
}

void TstDepotProbePolicy::answerEndsTheSpell()
{
    CDepotProbePolicy policy;
    policy.noteAway(3, 0);
    for (int i = 0; i < 10; ++i)
        policy.noteProbed(3, i * 50000);
    policy.noteAnswered(3);
    QVERIFY(!policy.isAway(3));
    QVERIFY(policy.dueAt(std::numeric_limits<qint64>::max()).isEmpty());
    QCOMPARE(policy.waitBeforeNext({3}, 0), qint64(-1));
    // The next spell starts again with the short step.
    policy.noteAway(3, 700000);
    QCOMPARE(policy.nextProbeAt(3), qint64(702000));
    // A probe of a space that is not away changes nothing.
    policy.noteProbed(4, 5);
    QVERIFY(!policy.isAway(4));
}

void TstDepotProbePolicy::spacesHaveSpellsOfTheirOwn()
{
    CDepotProbePolicy policy;
    policy.noteAway(1, 0);
    policy.noteAway(2, 10000);
    policy.noteProbed(1, 2000);
    QCOMPARE(policy.nextProbeAt(1), qint64(6000));
    QCOMPARE(policy.nextProbeAt(2), qint64(12000));
    QCOMPARE(policy.dueAt(6000), QList<quint32> {1});
    QList<quint32> both = policy.dueAt(12000);
    std::sort(both.begin(), both.end());
    QCOMPARE(both, (QList<quint32> {1, 2}));
    QList<quint32> away = policy.awaySpaces();
    std::sort(away.begin(), away.end());
    QCOMPARE(away, (QList<quint32> {1, 2}));
    policy.clear();
    QVERIFY(policy.awaySpaces().isEmpty());
}

void TstDepotProbePolicy::nextProbeAmongSpaces_data()
{
    QTest::addColumn<QList<quint32>>("asked");
    QTest::addColumn<qint64>("wait");
    QTest::newRow("none away") << QList<quint32> {9} << qint64(-1);
    QTest::newRow("one") << QList<quint32> {1} << qint64(1000);
    QTest::newRow("the earlier of two") << QList<quint32> {1, 2} << qint64(1000);
    QTest::newRow("only the asked ones count") << QList<quint32> {2} << qint64(5000);
    QTest::newRow("one overdue") << QList<quint32> {3, 2} << qint64(0);
}

void TstDepotProbePolicy::nextProbeAmongSpaces()
{
    QFETCH(QList<quint32>, asked);
    QFETCH(qint64, wait);
    CDepotProbePolicy policy;
    policy.noteAway(1, 0); // due at 2000
    policy.noteAway(2, 4000); // due at 6000
    policy.noteAway(3, -5000); // due at -3000
    QCOMPARE(policy.waitBeforeNext(asked, 1000), wait);
}

void TstDepotProbePolicy::stepsOfTests()
{
    CDepotProbePolicy policy;
    policy.setSteps(100, 250);
    QCOMPARE(policy.stepMs(1), qint64(100));
    QCOMPARE(policy.stepMs(2), qint64(200));
    QCOMPARE(policy.stepMs(3), qint64(250));
    // Nonsense steps are made usable: at least 1 ms, the cap not below the first step.
    policy.setSteps(0, -4);
    QCOMPARE(policy.firstMs(), qint64(1));
    QCOMPARE(policy.maxMs(), qint64(1));
}

// A depot's answer starts what waits at once; a depot that answers and fails in turn does not
// restart the queue in a loop: each restart soon after the last waits twice as long (up to the
// cap), and a quiet time of twice the cap makes the next one immediate again.
void TstDepotProbePolicy::restartsOfAFlappingDepotSpreadOut()
{
    CDepotProbePolicy policy;
    const qint64 t0 = 500000;
    QCOMPARE(policy.restartWait(4, t0), qint64(0));
    policy.noteRestarted(4, t0);
    // At once again only after the first step; the next ones wait longer each time.
    QCOMPARE(policy.restartWait(4, t0 + 500), qint64(1500));
    QCOMPARE(policy.restartWait(4, t0 + 2000), qint64(0));
    qint64 now = t0 + 2000;
    const qint64 gaps[] = {4000, 8000, 16000, 32000, 50000, 50000};
    for (const qint64 gap : gaps) {
        policy.noteRestarted(4, now);
        QCOMPARE(policy.restartWait(4, now), gap);
        now += gap;
        QCOMPARE(policy.restartWait(4, now), qint64(0));
    }
    // Restarts a cap apart stay at the cap; quiet for twice the cap, the gap is the first step again.
    policy.noteRestarted(4, now);
    QCOMPARE(policy.restartWait(4, now), qint64(50000));
    now += 100000;
    policy.noteRestarted(4, now);
    QCOMPARE(policy.restartWait(4, now), qint64(2000));
    // Another space restarts on its own.
    QCOMPARE(policy.restartWait(5, now), qint64(0));

    // A restart that had to wait is taken when due, once.
    policy.deferRestart(4, now + 2000);
    QCOMPARE(policy.deferredRestartAt(4), now + 2000);
    QCOMPARE(policy.nextDeferredRestart(), now + 2000);
    QVERIFY(policy.takeDueRestarts(now + 1999).isEmpty());
    QCOMPARE(policy.takeDueRestarts(now + 2000), QList<quint32> {4});
    QVERIFY(policy.takeDueRestarts(now + 5000).isEmpty());
    QCOMPARE(policy.nextDeferredRestart(), qint64(-1));
    // A restart that happens meanwhile takes the deferred one's place.
    policy.deferRestart(4, now + 9000);
    policy.noteRestarted(4, now + 8000);
    QCOMPARE(policy.deferredRestartAt(4), qint64(-1));
}

void TstDepotProbePolicy::askedWaitHoldsTheProbe_data()
{
    QTest::addColumn<qint64>("asked");
    QTest::addColumn<qint64>("next");
    // The back-off's own step (2 s) is longer than a wait of one second: it stands.
    QTest::newRow("shorter than the step") << qint64(1000) << qint64(2000);
    QTest::newRow("Retry-After: 30") << qint64(30000) << qint64(30000);
    QTest::newRow("beyond our bound") << qint64(24 * 3600 * 1000) << CDepotFailure::cMaxAskedWaitMs;
}

void TstDepotProbePolicy::askedWaitHoldsTheProbe()
{
    QFETCH(qint64, asked);
    QFETCH(qint64, next);
    CDepotProbePolicy policy;
    const qint64 t0 = 1000000;
    policy.noteAway(7, t0);
    policy.holdUntil(7, t0 + asked, t0);
    QCOMPARE(policy.nextProbeAt(7), t0 + next);
    QVERIFY(policy.dueAt(t0 + next - 1).isEmpty());
    QCOMPARE(policy.dueAt(t0 + next), QList<quint32> {7});
    // A space whose depot is not away holds nothing.
    policy.holdUntil(8, t0 + asked, t0);
    QCOMPARE(policy.nextProbeAt(8), qint64(-1));
}

void TstDepotProbePolicy::clickIsOneLook()
{
    CDepotProbePolicy policy;
    const qint64 t0 = 1000000;
    policy.noteAway(7, t0);
    qint64 now = t0;
    for (int probe = 0; probe < 5; ++probe) {
        now = policy.nextProbeAt(7);
        policy.noteProbed(7, now);
    }
    const qint64 step = policy.nextProbeAt(7) - now;
    QCOMPARE(step, qint64(50000));
    // The person's click: the probe goes at once...
    const qint64 click = now + 10000;
    policy.probeNow(7, click);
    QCOMPARE(policy.dueAt(click), QList<quint32> {7});
    policy.noteProbed(7, click);
    // ... and the back-off goes on where it stood, not from its first step.
    QCOMPARE(policy.nextProbeAt(7), click + 50000);
}

void TstDepotProbePolicy::spellFoundEarlierGoesOnWhereItStands_data()
{
    // How long another road had found the depot away; when this road's first probe falls, and
    // the step after it.
    QTest::addColumn<qint64>("awayFor");
    QTest::addColumn<qint64>("firstIn");
    QTest::addColumn<qint64>("stepAfter");
    QTest::newRow("this road is the first") << qint64(0) << qint64(2000) << qint64(4000);
    QTest::newRow("a clock that says less than nothing") << qint64(-5000) << qint64(2000) << qint64(4000);
    QTest::newRow("inside the first step") << qint64(1500) << qint64(500) << qint64(4000);
    QTest::newRow("right at the first probe") << qint64(2000) << qint64(4000) << qint64(8000);
    // Probes of the spell at 2, 6, 14, 30, 62, 112, 162 ... s.
    QTest::newRow("past the ramp") << qint64(70000) << qint64(42000) << qint64(50000);
    QTest::newRow("right at the cap's first probe") << qint64(112000) << qint64(50000) << qint64(50000);
    QTest::newRow("three days") << qint64(3) * 24 * 3600 * 1000 << qint64(12000) << qint64(50000);
}

void TstDepotProbePolicy::spellFoundEarlierGoesOnWhereItStands()
{
    QFETCH(qint64, awayFor);
    QFETCH(qint64, firstIn);
    QFETCH(qint64, stepAfter);
    CDepotProbePolicy policy;
    const qint64 t0 = 5000000;
    policy.noteAway(7, t0, awayFor);
    QCOMPARE(policy.nextProbeAt(7) - t0, firstIn);
    const qint64 probe = policy.nextProbeAt(7);
    policy.noteProbed(7, probe);
    QCOMPARE(policy.nextProbeAt(7) - probe, stepAfter);
    // A later road's note changes nothing of the spell.
    policy.noteAway(7, probe + 1, awayFor + 100000);
    QCOMPARE(policy.nextProbeAt(7) - probe, stepAfter);
}

QTEST_APPLESS_MAIN(TstDepotProbePolicy)
#include "tst_depotprobepolicy.moc"
