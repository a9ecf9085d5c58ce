// When the person hears of a full disk: a spell begins with the first road that meets it and ends
// only when every road that met it wrote again what it could not write, or, after a quiet
// interval, a look finds room for it where it failed. Small writes of a road whose large write
// still finds no room do not end it. Decisions on a given clock, no timers.
#include "fsapi/CDiskFullSpell.h"

#include <QtTest>

class TstDiskFullSpell : public QObject
{
    Q_OBJECT

private slots:
    void spell_data();
    void spell();
};

void TstDiskFullSpell::spell_data()
{
    // Steps, one result each: "met <road> <needed> <now ms> [<path>]" answers "B" when it begins a
    // spell; "wrote <road> <bytes>" and "look <now ms> <room 0|1>" answer "E" when they end it;
    // anything else answers "-". The quiet interval is 30 s.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("results");
    QTest::newRow("one road writes again") << QStringList {"met 0 100 0", "wrote 0 100"} << "BE";
    QTest::newRow("small files fit, a large one does not") << QStringList {"met 0 100 0", "wrote 0 10",
        "met 0 100 5", "wrote 0 10", "met 0 100 9", "wrote 0 200"}
                                                           << "B----E";
    QTest::newRow("the largest failed write counts")
        << QStringList {"met 0 500 0", "met 0 100 1", "wrote 0 100", "wrote 0 500"} << "B--E";
    QTest::newRow("a write of unknown size") << QStringList {"met 0 100 0", "wrote 0 -1"} << "BE";
    QTest::newRow("every road that met it")
        << QStringList {"met 0 1 0", "met 1 1 0", "wrote 0 -1", "met 0 1 2", "wrote 1 -1", "wrote 0 1"}
        << "B----E";
    QTest::newRow("a road that never met it") << QStringList {"met 0 100 0", "wrote 1 1000"} << "B-";
    QTest::newRow("looked at after the quiet interval")
        << QStringList {"met 0 100 0", "look 29999 1", "look 30000 1"} << "B-E";
    QTest::newRow("a look that finds no room")
        << QStringList {"met 0 100 0", "look 30000 0", "look 59999 1", "look 60000 1"} << "B--E";
    QTest::newRow("a full disk met again begins the quiet anew")
        << QStringList {"met 0 100 0", "met 0 100 20000", "look 30000 1", "look 50000 1"} << "B--E";
    QTest::newRow("a road that said no place is not looked at")
        << QStringList {"met 5 1 0 -", "look 30000 1", "wrote 5 -1"} << "B-E";
    QTest::newRow("only the roads still open are looked at") << QStringList {"met 0 100 0", "met 1 100 0 -",
        "wrote 0 100", "look 30000 1", "wrote 1 100"} << "B---E";
    QTest::newRow("after the end a new spell begins")
        << QStringList {"met 0 1 0", "wrote 0 -1", "wrote 0 -1", "met 0 1 10", "look 40010 1"} << "BE-BE";
}

void TstDiskFullSpell::spell()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, results);
    CDiskFullSpell spell(30000);
    QString got;
    QStringList looked;
    for (const QString &step : qAsConst(steps)) {
        const QStringList w = step.split(QLatin1Char(' '));
        if (w[0] == QLatin1String("met")) {
            const QString path
                = w.size() > 4 ? (w[4] == QLatin1String("-") ? QString() : w[4]) : QStringLiteral("/d");
            got += spell.met(w[1].toInt(), path, w[2].toLongLong(), w[3].toLongLong()) ? QLatin1Char('B')
                                                                                       : QLatin1Char('-');
        } else if (w[0] == QLatin1String("wrote")) {
            got += spell.wrote(w[1].toInt(), w[2].toLongLong()) ? QLatin1Char('E') : QLatin1Char('-');
        } else {
            const bool room = w[2] == QLatin1String("1");
            got += spell.look(w[1].toLongLong(),
                       [&](const QString &path, qint64 needed) {
                           looked << QStringLiteral("%1:%2").arg(path).arg(needed);
                           return room;
                       })
                ? QLatin1Char('E')
                : QLatin1Char('-');
        }
    }
    QCOMPARE(got, results);
    // A look asks only where a road said it failed.
    for (const QString &place : qAsConst(looked))
        QVERIFY2(place.startsWith(QLatin1String("/d:")), qPrintable(place));
    QCOMPARE(spell.isOn(), !results.endsWith(QLatin1Char('E')) && results.contains(QLatin1Char('B')));
}

QTEST_APPLESS_MAIN(TstDiskFullSpell)
#include "tst_diskfullspell.moc"
