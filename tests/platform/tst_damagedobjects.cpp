// How often a damaged depot object is fetched again: a bounded number of fetches with a pause
// that doubles up to its cap, then given up once; a key that arrived sound starts afresh.
#include "misc/CDamagedObjectTries.h"

#include <QtTest>

class TstDamagedObjects : public QObject
{
    Q_OBJECT

private slots:
    void fetchesThenGivesUp_data();
    void fetchesThenGivesUp();
    void soundArrivalForgets();
    void keysAreBounded();
};

void TstDamagedObjects::fetchesThenGivesUp_data()
{
    QTest::addColumn<int>("fetches");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("max");
    // The pauses after each damaged fetch but the last.
    QTest::addColumn<QList<qint64>>("pauses");
    QTest::newRow("the program's") << int(CDamagedObjectTries::cDefaultFetches)
                                   << CDamagedObjectTries::cDefaultFirstPauseMs
                                   << CDamagedObjectTries::cDefaultMaxPauseMs << QList<qint64> {2000, 4000};
    QTest::newRow("capped") << 6 << qint64(1000) << qint64(5000)
                            << QList<qint64> {1000, 2000, 4000, 5000, 5000};
    QTest::newRow("one fetch") << 1 << qint64(1000) << qint64(1000) << QList<qint64> {};
}

void TstDamagedObjects::fetchesThenGivesUp()
{
    QFETCH(int, fetches);
    QFETCH(qint64, first);
    QFETCH(qint64, max);
    QFETCH(QList<qint64>, pauses);
    CDamagedObjectTries tries(fetches, first, max);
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
    // Given up once: nothing is kept of it.
    QCOMPARE(tries.fetches(key), 0);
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

void TstDamagedObjects::keysAreBounded()
{
    CDamagedObjectTries tries(3, 10, 100);
    qint64 pause = 0;
    for (int i = 0; i < CDamagedObjectTries::cMaxKeys + 10; ++i)
        tries.noteDamaged(QString::number(i), i, pause);
    QCOMPARE(tries.size(), int(CDamagedObjectTries::cMaxKeys));
    // The oldest went first.
    QCOMPARE(tries.fetches(QStringLiteral("0")), 0);
    QCOMPARE(tries.fetches(QString::number(CDamagedObjectTries::cMaxKeys + 9)), 1);
}

QTEST_GUILESS_MAIN(TstDamagedObjects)
#include "tst_damagedobjects.moc"
