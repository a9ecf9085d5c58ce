// The looks at a space's passed log entries follow the rows the database keeps: past the bound the
// oldest go with their rows, and rows that another connection added or dropped (the download
// listener's pass, the bound it met) are followed, so that no entry whose row went is looked at
// again, while the entries still there keep their looks and when they are due. "Now" is handed in.
#include "ReaderWriter/ReaderWriter/CPassedLogLooks.h"

#include <QtTest>

namespace {

const quint32 cSpace = 7;
const qint64 cFirst = 1000;
const qint64 cMax = 8000;

QString position(int n)
{
    return QStringLiteral("1:%1").arg(n);
}

// The space's entries 0 .. count-1 as a start reads them, in row order.
QList<CPassedLogLooks::SEntry> rows(int from, int count)
{
    QList<CPassedLogLooks::SEntry> entries;
    for (int n = from; n < from + count; ++n) {
        CPassedLogLooks::SEntry entry;
        entry.position = position(n);
        entry.size = quint64(n);
        entries.append(entry);
    }
    return entries;
}

} // namespace

class TstPassedLogLooks : public QObject
{
    Q_OBJECT

private slots:
    void boundedAsTheRows_data();
    void boundedAsTheRows();
    void followsTheRows_data();
    void followsTheRows();
};

void TstPassedLogLooks::boundedAsTheRows_data()
{
    QTest::addColumn<int>("passed");
    QTest::addColumn<int>("first");
    QTest::newRow("up to the bound") << 0 << 0;
    QTest::newRow("one past the bound") << 1 << 1;
    QTest::newRow("three past the bound") << 3 << 3;
    QTest::newRow("an entry kept passed again") << -1 << 0;
}

void TstPassedLogLooks::boundedAsTheRows()
{
    QFETCH(int, passed);
    QFETCH(int, first);
    const int bound = CPassedLogLooks::cMaxEntriesPerSpace;
    CPassedLogLooks looks(cFirst, cMax);
    looks.load(cSpace, rows(0, bound), 0);
    if (passed < 0)
        looks.add(cSpace, position(0), 0, 10);
    for (int n = bound; n < bound + passed; ++n)
        looks.add(cSpace, position(n), quint64(n), 10);
    QCOMPARE(looks.count(cSpace), bound);
    // The oldest went, as their rows do; the first due is the oldest kept.
    for (int n = 0; n < first; ++n)
        QVERIFY(!looks.contains(cSpace, position(n)));
    QVERIFY(looks.contains(cSpace, position(first)));
    CPassedLogLooks::SEntry due;
    QVERIFY(looks.due(cSpace, 0, due));
    QCOMPARE(due.position, position(first));
    // Another space keeps its own.
    looks.load(cSpace + 1, rows(0, 1), 0);
    QCOMPARE(looks.count(cSpace + 1), 1);
}

void TstPassedLogLooks::followsTheRows_data()
{
    QTest::addColumn<int>("dropped");
    QTest::addColumn<int>("added");
    QTest::newRow("an entry passed elsewhere") << 0 << 1;
    QTest::newRow("the oldest dropped by the bound, the one being looked at") << 1 << 1;
    QTest::newRow("rows dropped, none added") << 2 << 0;
}

void TstPassedLogLooks::followsTheRows()
{
    QFETCH(int, dropped);
    QFETCH(int, added);
    CPassedLogLooks looks(cFirst, cMax);
    // Not loaded yet: its load reads every row, so nothing is followed before it.
    looks.follow(cSpace, rows(0, 2), 0);
    QCOMPARE(looks.count(cSpace), 0);
    QVERIFY(!looks.isLoaded(cSpace));

    looks.load(cSpace, rows(0, 4), 0);
    // The oldest is being looked at (its next look after its pause), the second is not due.
    QCOMPARE(looks.lookBegins(cSpace, position(0), 100), 1u);
    QCOMPARE(looks.lookBegins(cSpace, position(1), 100), 1u);
    looks.follow(cSpace, rows(dropped, 4 - dropped + added), 500);

    QCOMPARE(looks.count(cSpace), 4 - dropped + added);
    for (int n = 0; n < dropped; ++n)
        QVERIFY(!looks.contains(cSpace, position(n)));
    // What is known keeps when it is due; what is new waits its first pause.
    CPassedLogLooks::SEntry due;
    QVERIFY(looks.due(cSpace, 500, due));
    QCOMPARE(due.position, position(2));
    QVERIFY(looks.due(cSpace, 100 + looks.pauseAfter(1), due));
    QCOMPARE(due.position, position(dropped));
    for (int n = 4; n < 4 + added; ++n) {
        QVERIFY(looks.contains(cSpace, position(n)));
        looks.remove(cSpace, position(2));
        looks.remove(cSpace, position(3));
        looks.remove(cSpace, position(0));
        looks.remove(cSpace, position(1));
        QVERIFY(!looks.due(cSpace, 500 + cFirst - 1, due));
        QVERIFY(looks.due(cSpace, 500 + cFirst, due));
        QCOMPARE(due.position, position(n));
    }
}

QTEST_APPLESS_MAIN(TstPassedLogLooks)
#include "tst_passedloglooks.moc"
