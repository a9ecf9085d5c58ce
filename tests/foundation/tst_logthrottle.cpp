#include "threading/CLogThrottle.h"
#include "threading/CRefusalLog.h"

#include <QtTest>

// A repeated line passes once per key and interval; what was held back is counted and told by
// the next line that passes. Times are the test's.
class TestLogThrottle : public QObject
{
    Q_OBJECT

private slots:
    void admits_data();
    void admits();
    void refusalsAreBounded_data();
    void refusalsAreBounded();
    void refusalsShowWhatWasSentCutShort();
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

void TestLogThrottle::refusalsAreBounded_data()
{
    // `connections` refusals within one interval, the i-th from peer "p<i % peers>" with the value
    // i in its text; at most four peers have counts of their own. What is written: `lines` in
    // that interval, and the lines an interval later, when every peer is refused once more.
    QTest::addColumn<int>("connections");
    QTest::addColumn<int>("peers");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("linesLater");
    QTest::newRow("one peer, a new value each time") << 10000 << 1 << 1 << 1;
    QTest::newRow("four peers") << 10000 << 4 << 4 << 4;
    QTest::newRow("a new peer each time: past four, they share one count") << 10000 << 10000 << 5 << 5;
}

void TestLogThrottle::refusalsAreBounded()
{
    QFETCH(int, connections);
    QFETCH(int, peers);
    QFETCH(int, lines);
    QFETCH(int, linesLater);
    CRefusalLog log(100, 4);
    const auto refuse = [&](int i, qint64 now) {
        return !log.admit(QStringLiteral("p%1").arg(i % peers), QStringLiteral("frame too large"),
                       QStringLiteral("frame too large: %1").arg(i), now)
                    .isEmpty();
    };
    int written = 0;
    for (int i = 0; i < connections; ++i)
        written += refuse(i, qint64(i) * 99 / connections) ? 1 : 0;
    QCOMPARE(written, lines);
    written = 0;
    for (int i = 0; i < qMin(connections, peers); ++i)
        written += refuse(i, 200) ? 1 : 0;
    QCOMPARE(written, linesLater);
}

void TestLogThrottle::refusalsShowWhatWasSentCutShort()
{
    CRefusalLog log(100, 4);
    // The first line of a spell says what was sent, the next one the kind and the count.
    QCOMPARE(log.admit(QStringLiteral("uid:7"), QStringLiteral("frame too large"),
                 QStringLiteral("frame too large: 5000"), 0),
        QStringLiteral("frame too large: 5000 - peer uid:7"));
    QCOMPARE(log.admit(QStringLiteral("uid:7"), QStringLiteral("frame too large"),
                 QStringLiteral("frame too large: 5001"), 50),
        QString());
    QCOMPARE(log.admit(QStringLiteral("uid:7"), QStringLiteral("frame too large"),
                 QStringLiteral("frame too large: 5002"), 100),
        QStringLiteral("frame too large - peer uid:7 - 1 more times in the last 0 s"));
    QCOMPARE(CRefusalLog::shown(QByteArray("ab\x01\xff\ncd"), 32), QStringLiteral("ab???cd"));
    QCOMPARE(CRefusalLog::shown(QByteArray(100, 'x'), 8), QStringLiteral("xxxxxxxx..."));
    QCOMPARE(CRefusalLog::shown(QString(100, QChar(0x263A)), 3), QStringLiteral("???..."));
}

QTEST_GUILESS_MAIN(TestLogThrottle)
#include "tst_logthrottle.moc"
