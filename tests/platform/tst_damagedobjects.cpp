// How often a damaged depot object is fetched again: a bounded number of fetches with a pause
// that doubles up to its cap, then given up, and either forgotten or kept given up as the caller
// chose; a key that arrived sound starts afresh.
#include "misc/CDamagedObjectTries.h"

#include <QtTest>

class TstDamagedObjects : public QObject
{
    Q_OBJECT

private slots:
    void fetchesThenGivesUp_data();
    void fetchesThenGivesUp();
    void soundArrivalForgets();
    void keysAreBounded_data();
    void keysAreBounded();
};

void TstDamagedObjects::fetchesThenGivesUp_data()
{
    QTest::addColumn<int>("fetches");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("max");
    // The pauses after each damaged fetch but the last.
    QTest::addColumn<QList<qint64>>("pauses");
    QTest::addColumn<int>("givenUp");
    for (const int givenUp :
        {int(CDamagedObjectTries::eForgetGivenUp), int(CDamagedObjectTries::eKeepGivenUp)}) {
        const char *mode = givenUp == CDamagedObjectTries::eKeepGivenUp ? "kept" : "forgotten";
        QTest::addRow("the program's, %s", mode)
            << int(CDamagedObjectTries::cDefaultFetches) << CDamagedObjectTries::cDefaultFirstPauseMs
            << CDamagedObjectTries::cDefaultMaxPauseMs << QList<qint64> {2000, 4000} << givenUp;
        QTest::addRow("capped, %s", mode)
            << 6 << qint64(1000) << qint64(5000) << QList<qint64> {1000, 2000, 4000, 5000, 5000} << givenUp;
        QTest::addRow("one fetch, %s", mode)
            << 1 << qint64(1000) << qint64(1000) << QList<qint64> {} << givenUp;
    }
}

void TstDamagedObjects::fetchesThenGivesUp()
{
    QFETCH(int, fetches);
    QFETCH(qint64, first);
    QFETCH(qint64, max);
    QFETCH(QList<qint64>, pauses);
    QFETCH(int, givenUp);
    CDamagedObjectTries tries(fetches, first, max, CDamagedObjectTries::EGivenUp(givenUp));
    const QString key = QStringLiteral("7:12");
    qint64 now = 1000;
    for (const qint64 expected : pauses) {
        qint64 pause = -1;
        QCOMPARE(tries.noteDamaged(key, now, pause), CDamagedObjectTries::eFetchAgain);
        QCOMPARE(pause, expected);
        QVERIFY(!tries.due(key, now + pause - 1));
        QVERIFY(tries.due(key, now + pause));
        now += pause;
    }
    qint64 pause = -1;
    QCOMPARE(tries.noteDamaged(key, now, pause), CDamagedObjectTries::eGiveUp);
    QCOMPARE(pause, qint64(0));
    if (givenUp == CDamagedObjectTries::eForgetGivenUp) {
        // Given up once: nothing is kept of it.
        QCOMPARE(tries.fetches(key), 0);
        QVERIFY(!tries.isGivenUp(key));
        QCOMPARE(tries.size(), 0);
        QVERIFY(tries.due(key, now));
        return;
    }
    // Kept given up: its count stays at the bound, a fetch asked for anyway waits the pause after
    // the last one, and every later damaged copy is given up at once, counted no further.
    const qint64 last = tries.pauseAfter(fetches);
    QCOMPARE(last, qMin(max, fetches > 1 ? pauses.last() * 2 : first));
    QCOMPARE(tries.fetches(key), fetches);
    QVERIFY(tries.isGivenUp(key));
    QCOMPARE(tries.waitBeforeFetch(key, now), last);
    QVERIFY(tries.due(key, now + last));
    int counted = 0;
    QCOMPARE(tries.noteDamaged(key, now + last, pause, &counted), CDamagedObjectTries::eGiveUp);
    QCOMPARE(counted, fetches);
    QCOMPARE(tries.size(), 1);
    tries.forget(key);
    QVERIFY(!tries.isGivenUp(key));
    QCOMPARE(tries.size(), 0);
}

void TstDamagedObjects::soundArrivalForgets()
{
    CDamagedObjectTries tries(3, 10, 100);
    qint64 pause = 0;
    QCOMPARE(tries.noteDamaged(QStringLiteral("1:0"), 0, pause), CDamagedObjectTries::eFetchAgain);
    QCOMPARE(tries.noteDamaged(QStringLiteral("2:0"), 0, pause), CDamagedObjectTries::eFetchAgain);
    tries.forget(QStringLiteral("1:0"));
    QCOMPARE(tries.fetches(QStringLiteral("1:0")), 0);
    QCOMPARE(tries.noteDamaged(QStringLiteral("1:0"), 0, pause), CDamagedObjectTries::eFetchAgain);
    tries.forgetPrefix(QStringLiteral("2:"));
    QCOMPARE(tries.fetches(QStringLiteral("2:0")), 0);
    QCOMPARE(tries.size(), 1);
}

void TstDamagedObjects::keysAreBounded_data()
{
    QTest::addColumn<int>("givenUp");
    QTest::addColumn<int>("maxKeys");
    QTest::newRow("forgotten, the default bound")
        << int(CDamagedObjectTries::eForgetGivenUp) << int(CDamagedObjectTries::cMaxKeys);
    QTest::newRow("kept, a bound of its own") << int(CDamagedObjectTries::eKeepGivenUp) << 40;
}

void TstDamagedObjects::keysAreBounded()
{
    QFETCH(int, givenUp);
    QFETCH(int, maxKeys);
    CDamagedObjectTries tries(1, 10, 100, CDamagedObjectTries::EGivenUp(givenUp), maxKeys);
    CDamagedObjectTries three(3, 10, 100, CDamagedObjectTries::EGivenUp(givenUp), maxKeys);
    qint64 pause = 0;
    for (int i = 0; i < maxKeys + 10; ++i) {
        tries.noteDamaged(QString::number(i), i, pause);
        three.noteDamaged(QString::number(i), i, pause);
    }
    // Given up at the first fetch: kept ones count against the bound, forgotten ones leave none.
    QCOMPARE(tries.size(), givenUp == CDamagedObjectTries::eKeepGivenUp ? maxKeys : 0);
    QCOMPARE(three.size(), maxKeys);
    // The oldest went first.
    QCOMPARE(three.fetches(QStringLiteral("0")), 0);
    QCOMPARE(three.fetches(QString::number(maxKeys + 9)), 1);
}

QTEST_GUILESS_MAIN(TstDamagedObjects)
#include "tst_damagedobjects.moc"
