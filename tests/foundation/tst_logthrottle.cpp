#include "threading/CLogThrottle.h"

#include <QtTest>

// A repeated line passes once per key and interval; what was held back is counted and told by
// the next line that passes. Times are the test's.
class TestLogThrottle : public QObject
{
    Q_OBJECT

private slots:
    void admits_data();
    void admits();
};

void TestLogThrottle::admits_data()
{
    // Each line "<key>@<time>", then what the throttle said to each: "-" held back, or the count
    // told with a line that passed. Interval 100, at most three keys.
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("said");
    QTest::newRow("the first passes") << QStringList {"a@0"} << QStringList {"0"};
    QTest::newRow("repeats within the interval are held back")
        << QStringList {"a@0", "a@10", "a@99"} << QStringList {"0", "-", "-"};
    QTest::newRow("the next one after it tells how many")
        << QStringList {"a@0", "a@10", "a@99", "a@100"} << QStringList {"0", "-", "-", "2"};
    QTest::newRow("counted afresh after that")
        << QStringList {"a@0", "a@1", "a@100", "a@150", "a@200"} << QStringList {"0", "-", "1", "-", "1"};
    QTest::newRow("keys are apart") << QStringList {"a@0", "b@1", "a@2", "b@3"}
                                    << QStringList {"0", "0", "-", "-"};
    QTest::newRow("a flood of keys forgets the quietest, not the noisy one")
        << QStringList {"a@0", "a@1", "b@2", "a@3", "c@4", "a@5", "d@6", "a@100", "b@101"}
        << QStringList {"0", "-", "0", "-", "0", "-", "0", "3", "0"};
}

void TestLogThrottle::admits()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, said);
    CLogThrottle throttle(100, 3);
    QCOMPARE(throttle.intervalMs(), qint64(100));
    QStringList answers;
    for (const QString &line : lines) {
        int heldBack = -1;
        const bool passed = throttle.admit(
            line.section(QLatin1Char('@'), 0, 0), line.section(QLatin1Char('@'), 1).toLongLong(), &heldBack);
        answers << (passed ? QString::number(heldBack) : QStringLiteral("-"));
    }
    QCOMPARE(answers, said);
}

QTEST_GUILESS_MAIN(TestLogThrottle)
#include "tst_logthrottle.moc"
