// How the log poller paces its reads around failures, decided on the monotonic time handed in: a
// depot that is away is read again on the probe's back-off and read at once when another request
// finds it back, while the interval keeps its rhythm; a cycle that fails as a whole for another
// cause shortens the next wait once, in turn with the whole interval; a server's interval out of
// bounds is clamped before either applies.
#include "ReaderWriter/ReaderWriter/CLogPollerPace.h"
#include "ReaderWriter/ReaderWriter/CServerList.h"

#include <QtTest>

#include <limits>

namespace {

const quint32 cSpace = 7;
const qint64 cNever = std::numeric_limits<qint64>::max();

// How the depot fails the reads before it is back.
enum EFailure
{
    eAway = 0, // no answer
    eRefused = 1, // it answers with a refusal or an error
    eHere = 2 // the read fails here (the depot says nothing)
};

// The reads of one space on one server as the poller makes them: a cycle when the server's wait is
// over, a probe when the pace has one due, a read at once when another request finds the depot
// back; every read before `upAt` fails as the row says.
class CReads
{
public:
    CReads(quint64 interval, int failure, qint64 upAt)
        : m_Failure(failure)
        , m_UpAt(upAt)
    {
        const CTransferUrl2 url(QStringLiteral("qv2://7@127.0.0.1:4711/space"));
        m_Server = CServerList::serverKeyFor(url);
        m_List.insert(m_Server, interval, 5, CLogSpaceEntry(cSpace, QStringLiteral("0:0"), url));
    }

    // Reads until the first read the depot answers after it is back (bounded).
    void run(qint64 elsewhereAt)
    {
        read(0, true);
        while (m_FirstUp < 0 && m_Reads.size() < 10000) {
            const qint64 cycleAt = m_Now + m_List.getMinimumPollInterval(m_Now);
            const qint64 probeWait = m_Pace.waitBeforeNextProbe(m_Now);
            const qint64 probeAt = probeWait < 0 ? cNever : m_Now + probeWait;
            if (elsewhereAt > m_Now && elsewhereAt <= qMin(cycleAt, probeAt)) {
                m_Now = elsewhereAt;
                m_ReadAtOnce = m_Pace.noteDepotAnswered(cSpace);
                if (m_ReadAtOnce)
                    read(m_Now, false);
            } else if (probeAt <= cycleAt) {
                m_Now = probeAt;
                QCOMPARE(m_Pace.takeDueProbes(m_Now), QList<quint32> {cSpace});
                read(m_Now, false);
            } else {
                m_Now = cycleAt;
                read(m_Now, true);
            }
        }
    }

    QList<double> m_Factors;
    QList<qint64> m_Reads;
    qint64 m_FirstUp = -1;
    bool m_ReadAtOnce = false;
    CServerList m_List;
    CLogPollerPace m_Pace;

private:
    void read(qint64 at, bool cycle)
    {
        if (cycle)
            m_List.clearErrors();
        m_List.touchLog(m_Server, at);
        m_Reads << at;
        if (at >= m_UpAt) {
            m_Pace.noteRead(cSpace, CLogPollerPace::eAnswered, at);
            m_FirstUp = at;
        } else {
            m_List.setError(cSpace);
            if (m_Failure == eAway)
                m_Pace.noteRead(cSpace, CLogPollerPace::eAway, at);
            else if (m_Failure == eRefused)
                m_Pace.noteRead(cSpace, CLogPollerPace::eAnswered, at);
        }
        // A probe or a read at once ends like a cycle that took up no space of its own.
        const double factor = m_Pace.cycleEnded(cycle, m_List.allSpacesFailed(), m_List.getLastErrors());
        m_List.setPollIntervallFactor(factor);
        if (cycle)
            m_Factors << factor;
    }

    QString m_Server;
    const int m_Failure;
    const qint64 m_UpAt;
    qint64 m_Now = 0;
};

} // namespace

class TstLogPollerPace : public QObject
{
    Q_OBJECT

private slots:
    void readsAroundAFailure_data();
    void readsAroundAFailure();
    void factorOfTheCycles_data();
    void factorOfTheCycles();
    void aSpaceNoLongerReadIsForgotten();
    void readsGoOnTheSpellAsItStands();
};

void TstLogPollerPace::readsAroundAFailure_data()
{
    QTest::addColumn<quint64>("interval");
    QTest::addColumn<int>("failure");
    QTest::addColumn<qint64>("upAt");
    QTest::addColumn<qint64>("elsewhereAt");
    QTest::addColumn<QList<double>>("factors");
    QTest::addColumn<qint64>("longestGap");
    QTest::addColumn<qint64>("seenAfter");
    QTest::addColumn<bool>("readAtOnce");
    QTest::addColumn<qint64>("nextRegularWait");

    // Away from 0 to 70 s: probes at 2, 6, 14, 30 and 62 s, then the transfer queue hears from the
    // depot at 71 s and the space is read at once; the next regular read an interval later.
    QTest::newRow("outage then answer")
        << quint64(60000) << int(eAway) << qint64(70000) << qint64(71000) << QList<double> {1.0}
        << qint64(32000) << qint64(1000) << true << qint64(60000);
    // Nobody else asks: the probe after 62 s, at 112 s, finds it back.
    QTest::newRow("outage found by the probe")
        << quint64(60000) << int(eAway) << qint64(70000) << qint64(-1) << QList<double> {1.0} << qint64(50000)
        << qint64(42000) << false << qint64(60000);
    // Two hours away: never more than 50 s between two reads, and the return read within them; the
    // interval never grew (no cycle of its own came due between the probes).
    QTest::newRow("long outage") << quint64(300000) << int(eAway) << qint64(2 * 3600 * 1000) << qint64(-1)
                                 << QList<double> {1.0} << qint64(50000) << qint64(12000) << false
                                 << qint64(300000);
    // A server's interval of 10 ms is read as 1 s: the cycles come before the probes.
    QTest::newRow("server's short interval clamped")
        << quint64(10) << int(eAway) << qint64(5000) << qint64(-1) << QList<double> {1.0, 1.0, 1.0, 1.0, 1.0}
        << qint64(1000) << qint64(0) << false << qint64(1000);
    // A server's interval of 30 days is read as one: the probes find the depot back all the same.
    QTest::newRow("server's long interval clamped")
        << quint64(30LL * 24 * 3600 * 1000) << int(eAway) << qint64(200000) << qint64(-1)
        << QList<double> {1.0} << qint64(50000) << qint64(12000) << false
        << qint64(CLogServerEntry::cMaxPollIntervall);
    // The depot answers, with a refusal: no probes; the failed cycles wait a quarter of the
    // interval and the whole one in turn. An answer elsewhere reads nothing at once.
    QTest::newRow("refusal, not an outage")
        << quint64(60000) << int(eRefused) << qint64(200000) << qint64(200000)
        << QList<double> {0.25, 1.0, 0.25, 1.0, 0.25, 1.0, 1.0} << qint64(60000) << qint64(25000) << false
        << qint64(60000);
    // The read fails here: the same turns; a quarter of 2 s is read as the shortest wait, 1 s.
    QTest::newRow("own failure, short interval") << quint64(2000) << int(eHere) << qint64(10000) << qint64(-1)
                                                 << QList<double> {0.25, 1.0, 0.25, 1.0, 0.25, 1.0, 0.25, 1.0}
                                                 << qint64(2000) << qint64(0) << false << qint64(2000);
}

void TstLogPollerPace::readsAroundAFailure()
{
    QFETCH(quint64, interval);
    QFETCH(int, failure);
    QFETCH(qint64, upAt);
    QFETCH(qint64, elsewhereAt);
    QFETCH(QList<double>, factors);
    QFETCH(qint64, longestGap);
    QFETCH(qint64, seenAfter);
    QFETCH(bool, readAtOnce);
    QFETCH(qint64, nextRegularWait);

    CReads reads(interval, failure, upAt);
    reads.run(elsewhereAt);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(reads.m_FirstUp >= 0);
    QCOMPARE(reads.m_Factors, factors);
    qint64 gap = 0;
    for (int i = 1; i < reads.m_Reads.size(); ++i)
        gap = qMax(gap, reads.m_Reads.at(i) - reads.m_Reads.at(i - 1));
    QCOMPARE(gap, longestGap);
    QCOMPARE(reads.m_FirstUp - upAt, seenAfter);
    QCOMPARE(reads.m_ReadAtOnce, readAtOnce);
    // Back: no probe is left, and the next regular read is a whole interval after the last one.
    QCOMPARE(reads.m_Pace.waitBeforeNextProbe(reads.m_FirstUp), qint64(-1));
    QVERIFY(!reads.m_Pace.isAway(cSpace));
    QCOMPARE(reads.m_List.getMinimumPollInterval(reads.m_FirstUp), nextRegularWait);
}

void TstLogPollerPace::factorOfTheCycles_data()
{
    // Each step is the end of a cycle: "away" every space failed, their depots away; "refused"
    // every space failed, answered with refusals; "mixed" every space failed, one depot away and
    // one refusing; "partly" one space failed, another was read; "idle" the cycle read nothing;
    // "stop" polling stopped (no cycle).
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<double>>("factors");
    QTest::newRow("away keeps the rhythm") << QStringList {"away", "away", "away"} << QList<double> {1, 1, 1};
    QTest::newRow("refusals in turn")
        << QStringList {"refused", "refused", "refused", "refused"} << QList<double> {0.25, 1, 0.25, 1};
    QTest::newRow("away beside a refusal") << QStringList {"mixed", "mixed"} << QList<double> {0.25, 1};
    QTest::newRow("a space read ends the turn")
        << QStringList {"refused", "partly", "refused"} << QList<double> {0.25, 1, 0.25};
    QTest::newRow("a cycle that read nothing keeps the factor")
        << QStringList {"refused", "idle", "idle", "refused"} << QList<double> {0.25, 0.25, 0.25, 1};
    QTest::newRow("away after a refusal") << QStringList {"refused", "away"} << QList<double> {0.25, 1};
    QTest::newRow("a stop ends the turn")
        << QStringList {"refused", "stop", "refused"} << QList<double> {0.25, 0.25, 0.25};
}

void TstLogPollerPace::factorOfTheCycles()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<double>, factors);
    const quint32 away = 3;
    const quint32 refusing = 4;
    CLogPollerPace pace;
    QList<double> seen;
    qint64 now = 1000000;
    for (const QString &step : qAsConst(steps)) {
        now += 1000;
        if (step == QLatin1String("stop")) {
            pace.endShortening();
            seen << pace.factor();
            continue;
        }
        QList<quint32> failed;
        bool every = true;
        if (step == QLatin1String("away") || step == QLatin1String("mixed")) {
            pace.noteRead(away, CLogPollerPace::eAway, now);
            failed << away;
        }
        if (step == QLatin1String("refused") || step == QLatin1String("mixed")
            || step == QLatin1String("partly")) {
            pace.noteRead(refusing, CLogPollerPace::eAnswered, now);
            failed << refusing;
        }
        if (step == QLatin1String("partly")) {
            pace.noteRead(away, CLogPollerPace::eAnswered, now);
            every = false;
        }
        if (step == QLatin1String("idle"))
            every = false;
        seen << pace.cycleEnded(step != QLatin1String("idle"), every, failed);
    }
    QCOMPARE(seen, factors);
}

void TstLogPollerPace::aSpaceNoLongerReadIsForgotten()
{
    CLogPollerPace pace;
    pace.noteRead(1, CLogPollerPace::eAway, 0);
    pace.noteRead(2, CLogPollerPace::eAway, 500);
    QCOMPARE(pace.waitBeforeNextProbe(0), qint64(2000));
    QCOMPARE(pace.takeDueProbes(2500), (QList<quint32> {1, 2}));
    // Each probe doubles its own wait.
    QCOMPARE(pace.nextProbeAt(1), qint64(2500 + 4000));
    pace.forget(1);
    QVERIFY(!pace.isAway(1));
    QVERIFY(!pace.noteDepotAnswered(1));
    QVERIFY(pace.noteDepotAnswered(2));
    QCOMPARE(pace.waitBeforeNextProbe(2500), qint64(-1));
    pace.noteRead(2, CLogPollerPace::eAway, 3000);
    pace.clear();
    QCOMPARE(pace.waitBeforeNextProbe(3000), qint64(-1));
}

void TstLogPollerPace::readsGoOnTheSpellAsItStands()
{
    // The transfers have found the depot away for 70 s, and probed it on their back-off (at 2, 6,
    // 14, 30 and 62 s), when the poller's first read fails: the depot's one spell goes on as it
    // stands (its next probe at 112 s), not from its first step.
    const auto spells = std::make_shared<CDepotSpells>();
    const qint64 t0 = 1000000;
    spells->noteAway(1, t0 - 70000);
    for (const qint64 at : {2000, 6000, 14000, 30000, 62000})
        QVERIFY(spells->takeDue(1, t0 - 70000 + at));
    CLogPollerPace pace;
    pace.shareSpells(spells);
    pace.noteRead(1, CLogPollerPace::eAway, t0);
    QCOMPARE(pace.nextProbeAt(1), t0 + 42000);
    QVERIFY(pace.takeDueProbes(t0 + 41999).isEmpty());
    QCOMPARE(pace.takeDueProbes(t0 + 42000), QList<quint32> {1});
    QCOMPARE(pace.nextProbeAt(1), t0 + 42000 + 50000);
    // The person's click is that space's next probe: the one after it follows a whole step later,
    // not at the time the back-off had set before the click.
    const qint64 click = t0 + 90000;
    pace.lookNow(click);
    QCOMPARE(pace.nextProbeAt(1), click + 50000);
    // A space that answers is not probed by a click.
    pace.noteRead(2, CLogPollerPace::eAnswered, click);
    pace.lookNow(click + 1);
    QVERIFY(!pace.isAway(2));
    QCOMPARE(pace.nextProbeAt(2), qint64(-1));
}

QTEST_GUILESS_MAIN(TstLogPollerPace)
#include "tst_logpollerpace.moc"
