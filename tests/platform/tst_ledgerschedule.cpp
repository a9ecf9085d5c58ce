// The schedule of the ledger's looks: each kind's pause doubles with the looks from its first pause
// (its own, or one a setting gives, never below a second nor beyond the cap) up to its cap; a row is
// due once its next look has come, and also when the next look lies beyond the cap (a clock set
// back never makes a row wait longer); a kind with an end ends its rows after that long; a waiting
// event ends by the time the program ran while it waited, never by the calendar, counted look by
// look and never across a stop or a sleep, and only once the writer's own looks have ended; what a
// start and a pass may look at and fetch is bounded, and the first whole fetch always goes.
#include "misc/CLedgerSchedule.h"

#include <QtTest>

#include <limits>

namespace {

constexpr qint64 cMinute = 60 * 1000;
constexpr qint64 cHour = 60 * cMinute;
constexpr qint64 cDay = 24 * cHour;
constexpr qint64 cMiB = 1024 * 1024;

} // namespace

Q_DECLARE_METATYPE(ELedgerKind)

class TstLedgerSchedule : public QObject
{
    Q_OBJECT

private slots:
    void kinds_data();
    void kinds();
    void pauses_data();
    void pauses();
    void due_data();
    void due();
    void ends_data();
    void ends();
    void runningWait_data();
    void runningWait();
    void runOut_data();
    void runOut();
    void budgets_data();
    void budgets();
};

void TstLedgerSchedule::kinds_data()
{
    QTest::addColumn<ELedgerKind>("kind");
    QTest::addColumn<unsigned int>("number");
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("maxRows");
    QTest::addColumn<int>("looksPerStart");
    QTest::addColumn<qint64>("bytesPerStart");
    // The stored numbers never change; every kind keeps a bounded number of rows per space.
    QTest::newRow("given-up blob") << ELedgerKind::eGivenUpBlob << 1u << "givenUpBlob" << 1000 << 100
                                   << 256 * cMiB;
    QTest::newRow("passed log entry")
        << ELedgerKind::ePassedLogEntry << 2u << "passedLogEntry" << 1000 << 0 << qint64(0);
    QTest::newRow("own log entry") << ELedgerKind::eOwnLogEntry << 3u << "ownLogEntry" << 1000 << 0
                                   << qint64(0);
    QTest::newRow("waiting event") << ELedgerKind::eWaitingEvent << 4u << "waitingEvent" << 10000 << 0
                                   << qint64(0);
    QTest::newRow("leaf awaiting its previous version")
        << ELedgerKind::eLeafAwaitingPrevious << 5u << "leafAwaitingPrevious" << 10000 << 0 << qint64(0);
    QTest::newRow("event given up, kept")
        << ELedgerKind::eEventGivenUp << 6u << "eventGivenUp" << 10000 << 0 << qint64(0);
}

void TstLedgerSchedule::kinds()
{
    QFETCH(ELedgerKind, kind);
    QFETCH(unsigned int, number);
    QFETCH(QString, word);
    QFETCH(int, maxRows);
    QFETCH(int, looksPerStart);
    QFETCH(qint64, bytesPerStart);
    const SLedgerKind &row = CLedgerSchedule::kindOf(kind);
    QCOMPARE(static_cast<unsigned int>(row.kind), number);
    QCOMPARE(CLedgerSchedule::storedKind(number), &row);
    QCOMPARE(QString::fromLatin1(row.word), word);
    QCOMPARE(row.maxRowsPerSpace, maxRows);
    QCOMPARE(row.looksPerStart, looksPerStart);
    QCOMPARE(row.bytesPerStart, bytesPerStart);
    QVERIFY(row.firstPauseMs >= 1000 && row.firstPauseMs <= row.maxPauseMs);
    QVERIFY(CLedgerSchedule::kinds().contains(kind));
    // A number no kind has (a newer program's row) is known as none.
    QVERIFY(!CLedgerSchedule::storedKind(0));
    QVERIFY(!CLedgerSchedule::storedKind(7));
}

void TstLedgerSchedule::pauses_data()
{
    QTest::addColumn<ELedgerKind>("kind");
    QTest::addColumn<qint64>("setting");
    QTest::addColumn<unsigned int>("looks");
    QTest::addColumn<qint64>("pause");
    const ELedgerKind blob = ELedgerKind::eGivenUpBlob;
    const ELedgerKind passed = ELedgerKind::ePassedLogEntry;
    // Blobs: 15 min, doubling to 8 h.
    QTest::newRow("blob, after the give-up") << blob << qint64(0) << 0u << 15 * cMinute;
    QTest::newRow("blob, after one look") << blob << qint64(0) << 1u << 30 * cMinute;
    QTest::newRow("blob, after four looks") << blob << qint64(0) << 4u << 4 * cHour;
    QTest::newRow("blob, at the cap") << blob << qint64(0) << 5u << 8 * cHour;
    QTest::newRow("blob, far past the cap") << blob << qint64(0) << 4000000000u << 8 * cHour;
    // Passed entries: 10 min, doubling to 8 h.
    QTest::newRow("passed, after the pass") << passed << qint64(0) << 0u << 10 * cMinute;
    QTest::newRow("passed, after two looks") << passed << qint64(0) << 2u << 40 * cMinute;
    QTest::newRow("passed, at the cap") << passed << qint64(0) << 6u << 8 * cHour;
    // A setting (a test's) shortens the first pause; the doubling stays.
    QTest::newRow("set to 4 s") << blob << qint64(4000) << 0u << qint64(4000);
    QTest::newRow("set to 4 s, after three looks") << blob << qint64(4000) << 3u << qint64(32000);
    // Never below a second, never beyond the cap.
    QTest::newRow("set below a second") << passed << qint64(10) << 0u << qint64(1000);
    QTest::newRow("set beyond the cap") << passed << 48 * cHour << 0u << 8 * cHour;
    QTest::newRow("own entry, after the write") << ELedgerKind::eOwnLogEntry << qint64(0) << 0u << cMinute;
    QTest::newRow("own entry, at its cap") << ELedgerKind::eOwnLogEntry << qint64(0) << 20u << cDay;
    QTest::newRow("waiting event, after it came")
        << ELedgerKind::eWaitingEvent << qint64(0) << 0u << qint64(10000);
}

void TstLedgerSchedule::pauses()
{
    QFETCH(ELedgerKind, kind);
    QFETCH(qint64, setting);
    QFETCH(unsigned int, looks);
    QFETCH(qint64, pause);
    const CLedgerSchedule schedule(kind, setting);
    QCOMPARE(schedule.pauseAfter(looks), pause);
    const qint64 now = 1700000000000;
    QCOMPARE(schedule.nextLookAt(looks, now), now + pause);
    // Never past the end of the clock.
    QCOMPARE(schedule.nextLookAt(looks, std::numeric_limits<qint64>::max() - 1),
        std::numeric_limits<qint64>::max());
}

void TstLedgerSchedule::due_data()
{
    QTest::addColumn<qint64>("nextLookFromNow");
    QTest::addColumn<bool>("due");
    QTest::newRow("its next look has come") << qint64(0) << true;
    QTest::newRow("long due") << -30 * cDay << true;
    QTest::newRow("a moment ahead") << qint64(1) << false;
    QTest::newRow("at the cap ahead") << 8 * cHour << false;
    // Further ahead than any pause: the clock was set back since.
    QTest::newRow("beyond the cap ahead") << 8 * cHour + 1 << true;
    QTest::newRow("a year ahead") << 365 * cDay << true;
}

void TstLedgerSchedule::due()
{
    QFETCH(qint64, nextLookFromNow);
    QFETCH(bool, due);
    const CLedgerSchedule schedule(ELedgerKind::eGivenUpBlob);
    const qint64 now = 1700000000000;
    QCOMPARE(schedule.isDue(now + nextLookFromNow, now), due);
    QCOMPARE(schedule.latestNextLook(now), now + 8 * cHour);
}

void TstLedgerSchedule::ends_data()
{
    QTest::addColumn<ELedgerKind>("kind");
    QTest::addColumn<qint64>("waited");
    QTest::addColumn<bool>("ended");
    QTest::newRow("blob, a year: never ends") << ELedgerKind::eGivenUpBlob << 365 * cDay << false;
    QTest::newRow("own entry, three weeks") << ELedgerKind::eOwnLogEntry << 21 * cDay << false;
    QTest::newRow("own entry, four weeks") << ELedgerKind::eOwnLogEntry << 28 * cDay << true;
    // No calendar ends a wait for an earlier event: a device off for weeks still waits.
    QTest::newRow("waiting event, a week") << ELedgerKind::eWaitingEvent << 7 * cDay << false;
    QTest::newRow("waiting event, a year") << ELedgerKind::eWaitingEvent << 365 * cDay << false;
    QTest::newRow("event given up, a year") << ELedgerKind::eEventGivenUp << 365 * cDay << false;
}

void TstLedgerSchedule::ends()
{
    QFETCH(ELedgerKind, kind);
    QFETCH(qint64, waited);
    QFETCH(bool, ended);
    const qint64 now = 1700000000000;
    QCOMPARE(CLedgerSchedule(kind).hasEnded(now - waited, now), ended);
}

void TstLedgerSchedule::runningWait_data()
{
    QTest::addColumn<unsigned int>("looks");
    // The last look and this run's start, before now; the time it adds.
    QTest::addColumn<qint64>("lastLookAgo");
    QTest::addColumn<qint64>("runStartAgo");
    QTest::addColumn<qint64>("added");
    // The pause after three looks: 80 s.
    QTest::newRow("on time") << 3u << 80000ll << cDay << 80000ll;
    QTest::newRow("early (what it waits for came)") << 3u << 5000ll << cDay << 5000ll;
    // A look far behind its time came after the machine slept: the sleep counts nothing.
    QTest::newRow("after a sleep of eight days") << 3u << 8 * cDay << 9 * cDay << 80000ll;
    // Off between the looks: only the time since the start counts.
    QTest::newRow("after a stop of eight days") << 3u << 8 * cDay << 2000ll << 2000ll;
    QTest::newRow("at the start") << 3u << 8 * cDay << 0ll << 0ll;
    // The clock set back: nothing.
    QTest::newRow("clock set back") << 3u << -cHour << -cHour << 0ll;
    // At the cap, a look every 15 minutes.
    QTest::newRow("at the cap") << 40u << cHour << cDay << 15 * cMinute;
}

void TstLedgerSchedule::runningWait()
{
    QFETCH(unsigned int, looks);
    QFETCH(qint64, lastLookAgo);
    QFETCH(qint64, runStartAgo);
    QFETCH(qint64, added);
    const CLedgerSchedule schedule(ELedgerKind::eWaitingEvent);
    const qint64 now = 1700000000000;
    const qint64 nextLook = now - lastLookAgo + schedule.pauseAfter(looks);
    QCOMPARE(schedule.ranSinceLastLook(looks, nextLook, now - runStartAgo, now), added);
    // It ends only past the writer's own looks at its entries, in time the program ran.
    const qint64 ownLooks = CLedgerSchedule::kindOf(ELedgerKind::eOwnLogEntry).endAfterMs;
    QVERIFY(!schedule.hasRunOut(ownLooks, 1000));
    QVERIFY(schedule.hasRunOut(ownLooks + cDay, 1000));
    QVERIFY(!CLedgerSchedule(ELedgerKind::eGivenUpBlob).hasRunOut(365 * cDay, 1000));
}

void TstLedgerSchedule::runOut_data()
{
    QTest::addColumn<ELedgerKind>("kind");
    QTest::addColumn<qint64>("ran");
    QTest::addColumn<unsigned int>("readsToEnd");
    QTest::addColumn<bool>("ended");
    const qint64 bound = 29 * cDay;
    QTest::newRow("ran past, no read to the end") << ELedgerKind::eWaitingEvent << bound << 0u << false;
    QTest::newRow("ran past, two reads to the end") << ELedgerKind::eWaitingEvent << 2 * bound << 2u << false;
    QTest::newRow("ran past, three reads to the end") << ELedgerKind::eWaitingEvent << bound << 3u << true;
    QTest::newRow("short of it, many reads")
        << ELedgerKind::eWaitingEvent << bound - cMinute << 5000u << false;
    QTest::newRow("a kind without an end") << ELedgerKind::eEventGivenUp << 365 * cDay << 5000u << false;
}

void TstLedgerSchedule::runOut()
{
    QFETCH(ELedgerKind, kind);
    QFETCH(qint64, ran);
    QFETCH(unsigned int, readsToEnd);
    QFETCH(bool, ended);
    QCOMPARE(CLedgerSchedule(kind).hasRunOut(ran, readsToEnd), ended);
}

void TstLedgerSchedule::budgets_data()
{
    QTest::addColumn<int>("looks");
    QTest::addColumn<qint64>("bytes");
    // Sizes of the whole fetches asked for, in order; -1 not known.
    QTest::addColumn<QList<qint64>>("fetches");
    QTest::addColumn<int>("looksTaken");
    QTest::addColumn<int>("fetchesTaken");
    QTest::newRow("within both") << 5 << qint64(100) << QList<qint64> {40, 50} << 5 << 2;
    QTest::newRow("the bytes run out") << 5 << qint64(100) << QList<qint64> {40, 50, 20} << 5 << 2;
    // However large, the first whole fetch goes: no object is too large to be looked at ever.
    QTest::newRow("a first fetch beyond the bytes") << 5 << qint64(100) << QList<qint64> {300, 1} << 5 << 1;
    QTest::newRow("a size not known, only as the first")
        << 5 << qint64(100) << QList<qint64> {10, -1, 1} << 5 << 2;
    QTest::newRow("a first size not known") << 5 << qint64(100) << QList<qint64> {-1, 1} << 5 << 1;
    // 0: no bound.
    QTest::newRow("no bound") << 0 << qint64(0) << QList<qint64> {1000, -1, 5000} << 12 << 3;
}

void TstLedgerSchedule::budgets()
{
    QFETCH(int, looks);
    QFETCH(qint64, bytes);
    QFETCH(QList<qint64>, fetches);
    QFETCH(int, looksTaken);
    QFETCH(int, fetchesTaken);
    CLedgerBudget budget(looks, bytes);
    int taken = 0;
    for (int i = 0; i < 12; ++i)
        taken += budget.takeLook() ? 1 : 0;
    QCOMPARE(taken, looksTaken);
    QCOMPARE(budget.looksTaken(), looksTaken);
    QCOMPARE(budget.hasLook(), looks == 0);
    for (qint64 size : qAsConst(fetches)) {
        const bool fits = budget.fetchFits(size);
        QCOMPARE(budget.takeFetch(size), fits);
    }
    QCOMPARE(budget.fetchesTaken(), fetchesTaken);
    // A kind's budgets are its row's.
    const SLedgerKind &blob = CLedgerSchedule::kindOf(ELedgerKind::eGivenUpBlob);
    CLedgerBudget start = CLedgerBudget::forStart(ELedgerKind::eGivenUpBlob);
    for (int i = 0; i < blob.looksPerStart; ++i)
        QVERIFY(start.takeLook());
    QVERIFY(!start.takeLook());
    CLedgerBudget pass = CLedgerBudget::forPass(ELedgerKind::eGivenUpBlob);
    QVERIFY(pass.takeFetch(blob.bytesPerPass));
    QVERIFY(!pass.takeFetch(1));
    // Fetches on their way count whether they fit or not: nothing more fits after them.
    CLedgerBudget after = CLedgerBudget::forPass(ELedgerKind::eGivenUpBlob);
    after.countFetch(blob.bytesPerPass / 2);
    after.countFetch(blob.bytesPerPass);
    QCOMPARE(after.bytesTaken(), blob.bytesPerPass + blob.bytesPerPass / 2);
    QVERIFY(!after.takeFetch(1));
}

QTEST_GUILESS_MAIN(TstLedgerSchedule)
#include "tst_ledgerschedule.moc"
