// The lines a depot's server makes come again at every request, told by the depot's budget: the
// first of each kind a warning, a few of their repeats in a window, the rest at debug level and
// counted in the depot's next warning. Pure rules on an injected clock: no server, no wait.
#include "ReaderWriter/HostServerCom/CDepotFailure.h"
#include "ReaderWriter/HostServerCom/CDepotKeys.h"

#include <QtTest>

namespace {

const qint64 cMinute = CDepotFailure::cRepeatIntervalMs;
const qint64 cWindow = CDepotFailure::cRepeatWindowMs;

// Two depots on one server and one on another; a step names its depot by letter.
QUrl depotOf(const QString &letter)
{
    if (letter == QLatin1String("a"))
        return QUrl(QStringLiteral("http://anna@dav.example:8080/dav/one/space1/log/0001"));
    if (letter == QLatin1String("b"))
        return QUrl(QStringLiteral("http://dav.example:8080/dav/two/space2/blobs/7"));
    return QUrl(QStringLiteral("http://other.example:8080/dav/one/space3/log/0001"));
}

QString step(qint64 ms, const char *depot, const char *line)
{
    return QStringLiteral("%1 %2 %3").arg(ms).arg(QLatin1String(depot), QLatin1String(line));
}

} // namespace

class TstDepotLineBudget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        for (const char *space : {"http://dav.example:8080/dav/one/space1",
                 "http://dav.example:8080/dav/two/space2", "http://other.example:8080/dav/one/space3"})
            CDepotKeys::place(QUrl(QLatin1String(space)));
    }
    void init() { CDepotFailure::forgetAll(); }

    void linesOfADepot_data();
    void linesOfADepot();
};

void TstDepotLineBudget::linesOfADepot_data()
{
    // The steps ("ms depot line"), the level of each (W a warning, D debug level), and the `more`
    // of the last warning.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("levels");
    QTest::addColumn<QByteArray>("lastMore");

    const QStringList kinds {step(0, "a", "refused"), step(10, "a", "too large"),
        step(20, "a", "slot listing"), step(30, "a", "status")};
    QTest::newRow("the first of each kind is a warning") << kinds << "WWWW" << QByteArray();

    const QStringList repeats {step(0, "a", "x"), step(1, "a", "y"), step(cMinute, "a", "x"),
        step(cMinute + 1, "a", "y"), step(2 * cMinute, "a", "x"), step(2 * cMinute + 1, "a", "y")};
    QTest::newRow("a few repeats of the depot, then debug level") << repeats << "WWWWDD" << QByteArray();

    // x's throttle held two back, then one; the budget held x once with the one it had.
    const QStringList nextWindow {step(0, "a", "x"), step(10, "a", "x"), step(20, "a", "x"),
        step(cMinute, "a", "x"), step(cMinute + 10, "a", "x"), step(2 * cMinute, "a", "x"),
        step(2 * cMinute + 10, "a", "x"), step(3 * cMinute, "a", "x"), step(cWindow, "a", "x")};
    QTest::newRow("what the budget held is counted in the next window's first warning")
        << nextWindow << "WDDWDWDDW" << QByteArray("(2 more of this depot's lines held back)");

    const QStringList newKind {step(0, "a", "x"), step(cMinute, "a", "x"), step(2 * cMinute, "a", "x"),
        step(3 * cMinute, "a", "x"), step(3 * cMinute + 1, "a", "y")};
    QTest::newRow("a new kind passes a spent budget, and counts what it held")
        << newKind << "WWWDW" << QByteArray("(1 more of this depot's lines held back)");

    const QStringList bothCounts {step(0, "a", "x"), step(1, "a", "y"), step(cMinute, "a", "x"),
        step(cMinute + 1, "a", "y"), step(2 * cMinute, "a", "x"), step(2 * cMinute + 10, "a", "x"),
        step(cWindow, "a", "x")};
    QTest::newRow("a line's own count and the depot's")
        << bothCounts << "WWWWDDW"
        << QByteArray("(1 more since the last such line; 1 more of this depot's lines held back)");

    // Another depot of the same server, or another server, keeps a budget of its own.
    const QStringList depots {step(0, "a", "x"), step(cMinute, "a", "x"), step(2 * cMinute, "a", "x"),
        step(3 * cMinute, "a", "x"), step(3 * cMinute, "b", "y"), step(4 * cMinute, "b", "y"),
        step(4 * cMinute, "c", "x"), step(5 * cMinute, "c", "x")};
    QTest::newRow("each depot its own budget") << depots << "WWWDWWWW" << QByteArray();

    // Six kinds of line once a minute for a spell of three minutes: six first lines and two
    // repeats, not twenty-four.
    QStringList spell;
    QString spellLevels;
    for (int minute = 0; minute <= 3; ++minute) {
        for (const char *kind : {"page of its own", "redirect elsewhere", "storage server", "failed",
                 "request failed", "challenge elsewhere"}) {
            spell << step(minute * cMinute + spell.size(), "a", kind);
            const bool warned
                = minute == 0 || spellLevels.count(QLatin1Char('W')) < 6 + CDepotFailure::cRepeatBudget;
            spellLevels += warned ? QLatin1Char('W') : QLatin1Char('D');
        }
    }
    QTest::newRow("six kinds for a spell") << spell << spellLevels << QByteArray();

    // One kind once a minute for twenty minutes: a few warnings in each window, never silent.
    QStringList away;
    QString awayLevels;
    for (int minute = 0; minute <= 20; ++minute) {
        away << step(minute * cMinute, "a", "x");
        awayLevels += minute % 10 <= CDepotFailure::cRepeatBudget ? QLatin1Char('W') : QLatin1Char('D');
    }
    QTest::newRow("a depot away for twenty minutes")
        << away << awayLevels
        << "(" + QByteArray::number(10 - 1 - CDepotFailure::cRepeatBudget)
            + " more of this depot's lines held back)";
}

void TstDepotLineBudget::linesOfADepot()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, levels);
    QFETCH(QByteArray, lastMore);
    QCOMPARE(levels.size(), steps.size());
    QString told;
    QByteArray lastWarningMore;
    for (const QString &each : qAsConst(steps)) {
        const QStringList parts = each.split(QLatin1Char(' '));
        QByteArray more = "stale";
        const QtMsgType level = CDepotFailure::repeatLevel(depotOf(parts.at(1)),
            parts.mid(2).join(QLatin1Char(' ')).toLatin1().constData(), &more, parts.at(0).toLongLong());
        told += level == QtWarningMsg ? QLatin1Char('W') : QLatin1Char('D');
        if (level == QtWarningMsg)
            lastWarningMore = more;
        else
            QVERIFY2(more.isEmpty(), qPrintable(each));
    }
    QCOMPARE(told, levels);
    QCOMPARE(lastWarningMore, lastMore);
}

QTEST_GUILESS_MAIN(TstDepotLineBudget)
#include "tst_depotlinebudget.moc"
