// The looks a writer takes at its own log entries, on the ledger's schedule and clock (handed in as
// "now"): when each is due, what a look's outcome asks for, and that no outcome makes a fixed rate.
#include "ReaderWriter/ReaderWriter/COwnEntryLooks.h"

#include <QtTest>

namespace {

constexpr qint64 cSecond = 1000;
constexpr qint64 cMinute = 60 * cSecond;
constexpr qint64 cDay = 24 * 60 * cMinute;
const quint32 cSpace = 7;
const QByteArray cPackage = "PACKAGE";

COwnEntryLooks::SRow rowAt(const QString &position, qint64 writtenAt)
{
    COwnEntryLooks::SRow row;
    row.globalID = cPackage;
    row.position = position;
    row.sinceMs = writtenAt;
    row.nextLookMs = writtenAt + cMinute;
    return row;
}

} // namespace

class TstOwnEntryLooks : public QObject
{
    Q_OBJECT

private slots:
    void looksThinOutAndEnd();
    void outcomes_data();
    void outcomes();
    void aLookTheDepotFailsBacksOff();
    void anEntryNotReadBackIsSearchedFor_data();
    void anEntryNotReadBackIsSearchedFor();
};

void TstOwnEntryLooks::looksThinOutAndEnd()
{
    // Sound at every look: a minute after the write, then twice as long each time up to a day, and
    // the first sound look after four weeks makes it known sound.
    COwnEntryLooks looks {CLedgerSchedule(ELedgerKind::eOwnLogEntry)};
    qint64 now = 1000 * cDay;
    looks.follow(cSpace, {rowAt(QStringLiteral("12"), now)}, QString(), now);
    COwnEntryLooks::SLook look;
    QVERIFY(!looks.due(cSpace, now + cMinute - 1, look));
    qint64 expected = cMinute;
    QList<qint64> pauses;
    int count = 0;
    for (now += cMinute;; ++count) {
        QVERIFY(looks.due(cSpace, now, look));
        QCOMPARE(look.kind, COwnEntryLooks::eAtEntry);
        QCOMPARE(look.position, QStringLiteral("12"));
        looks.lookBegins(cSpace, look, now);
        unsigned int sound = 0;
        qint64 next = 0;
        const COwnEntryLooks::EOutcome outcome = looks.readSound(cSpace, cPackage, now, sound, next);
        if (outcome == COwnEntryLooks::eKnownSound)
            break;
        QCOMPARE(outcome, COwnEntryLooks::eCountLook);
        QCOMPARE(sound, unsigned(count + 1));
        expected = qMin(expected * 2, cDay);
        QCOMPARE(next - now, expected);
        pauses << next - now;
        QVERIFY(!looks.due(cSpace, next - 1, look));
        now = next;
    }
    QVERIFY(now - 1000 * cDay >= 28 * cDay);
    QVERIFY(now - 1000 * cDay < 29 * cDay + cDay);
    QVERIFY(count > 30 && count < 45);
    QVERIFY(!looks.contains(cSpace, cPackage));
}

void TstOwnEntryLooks::outcomes_data()
{
    // What the looks found, one after the other ("sound", "gone"), and what the last one asks for.
    QTest::addColumn<QStringList>("found");
    QTest::addColumn<int>("outcome");
    QTest::newRow("gone once: looked at again soon") << QStringList {"gone"} << int(COwnEntryLooks::eWait);
    QTest::newRow("gone twice in a row: lost") << QStringList {"gone", "gone"} << int(COwnEntryLooks::eLost);
    QTest::newRow("gone, sound, gone: not lost yet")
        << QStringList {"gone", "sound", "gone"} << int(COwnEntryLooks::eWait);
    QTest::newRow("sound, then gone twice: lost")
        << QStringList {"sound", "sound", "gone", "gone"} << int(COwnEntryLooks::eLost);
}

void TstOwnEntryLooks::outcomes()
{
    QFETCH(QStringList, found);
    QFETCH(int, outcome);
    COwnEntryLooks looks {CLedgerSchedule(ELedgerKind::eOwnLogEntry)};
    qint64 now = 1000 * cDay;
    looks.follow(cSpace, {rowAt(QStringLiteral("3"), now)}, QString(), now);
    int last = -1;
    for (const QString &what : found) {
        COwnEntryLooks::SLook look;
        // Due within a day of the last outcome, whatever it was.
        qint64 at = now;
        while (!looks.due(cSpace, at, look) && at < now + cDay)
            at += cSecond;
        QVERIFY2(at < now + cDay, qPrintable(what));
        now = at;
        looks.lookBegins(cSpace, look, now);
        if (what == QLatin1String("gone")) {
            last = looks.readGone(cSpace, cPackage, now);
            // A gone look is confirmed a few seconds later.
            if (last == COwnEntryLooks::eWait)
                QVERIFY(looks.due(cSpace, now + COwnEntryLooks::cDefaultAgainMs, look));
        } else {
            unsigned int sound = 0;
            qint64 next = 0;
            last = looks.readSound(cSpace, cPackage, now, sound, next);
        }
    }
    QCOMPARE(last, outcome);
    QCOMPARE(looks.contains(cSpace, cPackage), outcome != COwnEntryLooks::eLost);
}

void TstOwnEntryLooks::aLookTheDepotFailsBacksOff()
{
    // A look that ends with no outcome (the depot away) is due again after 10 s, then 20 s, 40 s, ...
    // never beyond the cap: no fixed rate, whatever lasts.
    COwnEntryLooks looks {CLedgerSchedule(ELedgerKind::eOwnLogEntry)};
    qint64 now = 1000 * cDay;
    looks.follow(cSpace, {rowAt(QStringLiteral("3"), now)}, QString(), now);
    now += cMinute;
    qint64 pause = COwnEntryLooks::cDefaultAgainMs;
    for (int i = 0; i < 20; ++i) {
        COwnEntryLooks::SLook look;
        QVERIFY(looks.due(cSpace, now, look));
        looks.lookBegins(cSpace, look, now);
        QVERIFY(!looks.due(cSpace, now + pause - 1, look));
        QVERIFY(looks.due(cSpace, now + pause, look));
        now += pause;
        pause = qMin(pause * 2, cDay);
    }
}

void TstOwnEntryLooks::anEntryNotReadBackIsSearchedFor_data()
{
    // An entry of the own protocol that the reader has not read back: searched for once the reader
    // reached the log's end twice without it (or a first pause passed), from the page's start;
    // found, it is looked at where it lies; not found in two searches in a row, it is lost.
    QTest::addColumn<int>("ends");
    QTest::addColumn<qint64>("waited");
    QTest::addColumn<QStringList>("searches");
    QTest::addColumn<bool>("lost");
    QTest::newRow("two ends, found") << 2 << qint64(0) << QStringList {"found"} << false;
    QTest::newRow("a first pause, found") << 0 << cMinute << QStringList {"found"} << false;
    QTest::newRow("two ends, missed twice") << 2 << qint64(0) << QStringList {"missed", "missed"} << true;
    QTest::newRow("missed, then found") << 2 << qint64(0) << QStringList {"missed", "found"} << false;
}

void TstOwnEntryLooks::anEntryNotReadBackIsSearchedFor()
{
    QFETCH(int, ends);
    QFETCH(qint64, waited);
    QFETCH(QStringList, searches);
    QFETCH(bool, lost);
    COwnEntryLooks looks {CLedgerSchedule(ELedgerKind::eOwnLogEntry)};
    qint64 now = 1000 * cDay;
    looks.follow(cSpace, {rowAt(QString(), now)}, QStringLiteral("4:0"), now);
    COwnEntryLooks::SLook look;
    looks.logEndReached(cSpace);
    QVERIFY(!looks.due(cSpace, now + cSecond, look));
    for (int i = 1; i < ends; ++i)
        looks.logEndReached(cSpace);
    now += waited + cSecond;
    QList<QByteArray> missed;
    for (const QString &search : searches) {
        qint64 at = now;
        while (!looks.due(cSpace, at, look) && at < now + cDay)
            at += cSecond;
        now = at;
        QCOMPARE(look.kind, COwnEntryLooks::eSearch);
        QCOMPARE(look.position, QStringLiteral("4:0"));
        QCOMPARE(look.sought, QList<QByteArray> {cPackage});
        looks.lookBegins(cSpace, look, now);
        if (search == QLatin1String("found")) {
            looks.found(cSpace, cPackage, QStringLiteral("4:1546"), now);
            QVERIFY(looks.due(cSpace, now + cMinute, look));
            QCOMPARE(look.kind, COwnEntryLooks::eAtEntry);
            QCOMPARE(look.position, QStringLiteral("4:1546"));
            missed.clear();
            break;
        }
        missed = looks.searchEnded(cSpace, look.sought, now);
    }
    QCOMPARE(!missed.isEmpty(), lost);
    QCOMPARE(looks.contains(cSpace, cPackage), !lost);
}

QTEST_GUILESS_MAIN(TstOwnEntryLooks)
#include "tst_ownentrylooks.moc"
