// The plan of a blob part's writer: one range in flight, ranges in steps while the blob is
// packed and the rest once it is finished, refusals resumed from what the depot holds, and the
// fall-back to the whole upload where the depot does not write ranges or misreports sizes.
#include "ReaderWriter/HostServerCom/CBlobPartPlan.h"

#include <QRegularExpression>
#include <QtTest>

class TestBlobPartPlan : public QObject
{
    Q_OBJECT

private slots:
    void steps_data();
    void steps();
    void resumeOffset_data();
    void resumeOffset();
    void threshold();
};

void TestBlobPartPlan::steps_data()
{
    // One step per word, with a step of 100 bytes:
    //   p<N> packed(N)   f<N> finished(N)   R<N> resume(N)
    //   n<O>+<L> nextRange gives O, L      n- nextRange gives none
    //   s<N> stored(N)   r<N> refused(N)   W<N> refused(N) of a range answered as written
    //   e failed()   M<N> measured(N)   X fallBack()
    //   C ready to complete   c not ready   B fallen back   b not fallen back
    //   N the depot showed that it writes no ranges   o it did not
    //   P probe()   Y the probe showed that the depot writes ranges   y it did not (yet)
    QTest::addColumn<QString>("script");
    QTest::newRow("ranges while packing, rest at the end")
        << "n- p99 n- p100 n0+100 n- s100 p250 n100+150 s250 c f260 n250+10 c s260 C n- b";
    QTest::newRow("finished before the first range") << "p40 n- f40 n0+40 s40 C";
    QTest::newRow("one range in flight at a time") << "p300 n0+300 p500 n- s300 n300+200 s500 f500 C";
    QTest::newRow("failed request: the same range again") << "p200 n0+200 e n0+200 s200 f200 C b";
    QTest::newRow("lost answer: the depot holds the range") << "p200 n0+200 e n0+200 r200 f200 C b";
    QTest::newRow("restart behind the confirmed size") << "R150 p300 n150+150 s300 f300 C";
    QTest::newRow("depot holds less: resumed from there")
        << "p300 n0+300 s300 p500 n300+200 r120 n120+380 s500 f500 C b";
    QTest::newRow("no range taken: whole") << "p300 n0+300 s300 p500 n300+200 r300 B N n- f500 n- c";
    QTest::newRow("no range taken after a write: whole") << "p300 n0+300 s300 p500 n300+200 W300 B N";
    // The depot answered the range as written and holds just it: it replaces the part.
    QTest::newRow("range replaced the part: whole at once") << "p300 n0+300 s300 p500 n300+200 W200 B N c";
    // The same sizes before the range was written are a part that holds another beginning.
    QTest::newRow("part of the range's length before the write: resumed")
        << "p300 n0+300 s300 p500 n300+200 r200 b o n200+300";
    QTest::newRow("sizes that never follow: resumed, then refused again")
        << "p300 n0+300 s300 p500 n300+200 r200 n200+300 r300 n300+200 r200 n200+300 r300 B o c";
    // No range was asked for at the beginning.
    QTest::newRow("nothing at the beginning: whole, no sign") << "p300 n0+300 r0 B o";
    QTest::newRow("nothing at the beginning after a write: whole, no sign") << "p300 n0+300 W0 B o";
    QTest::newRow("more than was packed: whole") << "p300 n0+300 r305 B n- c";
    QTest::newRow("nothing measured: whole") << "p300 n0+300 r-1 B";
    QTest::newRow("stored names another size: refused") << "p300 n0+300 s305 B";
    QTest::newRow("resumed part longer than the blob: whole") << "R400 f300 B n- c";
    QTest::newRow("answers without a range are ignored") << "s100 r100 p100 n0+100 s100 f100 C";
    QTest::newRow("empty blob has no part") << "f0 n- c";
    QTest::newRow("packed reports never go back") << "p300 p200 n0+300 s300 f300 C";
    QTest::newRow("measured after a failure: on behind it") << "p200 n0+200 e M200 n- f300 n200+100 s300 C b";
    QTest::newRow("measured nothing: from the start") << "p200 n0+200 e M0 n0+200 s200 b";
    QTest::newRow("measured more than packed: whole") << "p200 n0+200 e M300 B n- c";
    QTest::newRow("measure while a range is in flight changes nothing") << "p200 n0+200 M100 s200 f200 C";
    QTest::newRow("completion refused: whole") << "f100 n0+100 s100 C X B c";
    // Every failed range counts, whatever made it fail; bytes that landed end the run of them.
    QTest::newRow("failed ranges in a row: whole, no sign") << "p200 n0+200 e n0+200 e b n0+200 e B o n- c";
    QTest::newRow("failed ranges around a measured one: counted on")
        << "p200 n0+200 e M0 n0+200 e M0 n0+200 e B o";
    QTest::newRow("a stored range ends the run of failures")
        << "p200 n0+200 e n0+200 e n0+200 s200 p400 n200+200 e n200+200 e b n200+200 s400 b";
    QTest::newRow("landed despite the failure: progress") << "p200 n0+200 e n0+200 e M200 p400 n200+200 e b";
    // The probe: a few bytes at the beginning and behind it, then the ranges as before.
    QTest::newRow("probe passes: ranges as before")
        << "P p99 n- p200 n0+16 s16 y n16+8 s24 Y n24+176 s200 f250 n200+50 s250 C b";
    QTest::newRow("probe passes: the rest of its step at once")
        << "P p100 n0+16 s16 n16+8 s24 Y n24+76 s100 n- p150 n- p200 n100+100 s200 b";
    QTest::newRow("probe: range kept as the whole part") << "P p200 n0+16 s16 n16+8 W8 B N";
    QTest::newRow("probe: range refused before a byte") << "P p200 n0+16 s16 n16+8 r16 B N";
    QTest::newRow("probe of a resumed part") << "R150 P p300 n150+8 s158 Y n158+142 s300 f300 C";
    QTest::newRow("probe's range failed: again, counted") << "P p200 n0+16 s16 n16+8 e n16+8 e n16+8 e B o";
    QTest::newRow("probe of a blob shorter than it") << "P f20 n0+16 s16 n16+4 s20 Y C";
}

void TestBlobPartPlan::steps()
{
    QFETCH(QString, script);
    CBlobPartPlan plan(100);
    const QRegularExpression range(QStringLiteral("\\An(\\d+)\\+(\\d+)\\z"));
    const QStringList words = script.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int i = 0; i < words.size(); ++i) {
        const QString &word = words.at(i);
        const QChar op = word.at(0);
        const qint64 number = word.mid(1).toLongLong();
        const QByteArray where = QStringLiteral("step %1 \"%2\"").arg(i).arg(word).toUtf8();
        qint64 offset = -1;
        qint64 length = -1;
        if (op == QLatin1Char('p')) {
            plan.packed(number);
        } else if (op == QLatin1Char('f')) {
            plan.finished(number);
        } else if (op == QLatin1Char('R')) {
            plan.resume(number);
        } else if (word == QLatin1String("n-")) {
            QVERIFY2(!plan.nextRange(offset, length), where.constData());
        } else if (op == QLatin1Char('n')) {
            const QRegularExpressionMatch m = range.match(word);
            QVERIFY2(m.hasMatch(), where.constData());
            QVERIFY2(plan.nextRange(offset, length), where.constData());
            QCOMPARE(offset, m.captured(1).toLongLong());
            QCOMPARE(length, m.captured(2).toLongLong());
            QVERIFY(plan.inFlight());
        } else if (op == QLatin1Char('s')) {
            plan.stored(number);
        } else if (op == QLatin1Char('r')) {
            plan.refused(number);
        } else if (op == QLatin1Char('W')) {
            plan.refused(number, true);
        } else if (op == QLatin1Char('N')) {
            QVERIFY2(plan.showedNoRanges(), where.constData());
        } else if (op == QLatin1Char('o')) {
            QVERIFY2(!plan.showedNoRanges(), where.constData());
        } else if (op == QLatin1Char('M')) {
            plan.measured(number);
        } else if (op == QLatin1Char('e')) {
            plan.failed();
        } else if (op == QLatin1Char('P')) {
            plan.probe();
        } else if (op == QLatin1Char('Y')) {
            QVERIFY2(plan.provedRanges() && !plan.probing(), where.constData());
        } else if (op == QLatin1Char('y')) {
            QVERIFY2(!plan.provedRanges(), where.constData());
        } else if (op == QLatin1Char('X')) {
            plan.fallBack();
        } else if (op == QLatin1Char('C')) {
            QVERIFY2(plan.readyToComplete(), where.constData());
        } else if (op == QLatin1Char('c')) {
            QVERIFY2(!plan.readyToComplete(), where.constData());
        } else if (op == QLatin1Char('B')) {
            QVERIFY2(plan.fellBack(), where.constData());
        } else if (op == QLatin1Char('b')) {
            QVERIFY2(!plan.fellBack(), where.constData());
        } else {
            QFAIL(where.constData());
        }
    }
}

void TestBlobPartPlan::resumeOffset_data()
{
    QTest::addColumn<qint64>("recorded");
    QTest::addColumn<qint64>("stored");
    QTest::addColumn<qint64>("offset");
    QTest::newRow("equal") << qint64(500) << qint64(500) << qint64(500);
    // The row lags behind an append whose answer was lost.
    QTest::newRow("depot holds more") << qint64(400) << qint64(500) << qint64(400);
    QTest::newRow("depot holds less") << qint64(500) << qint64(300) << qint64(300);
    QTest::newRow("no part on the depot") << qint64(500) << qint64(0) << qint64(0);
    QTest::newRow("depot not measured") << qint64(500) << qint64(-1) << qint64(0);
    QTest::newRow("nothing recorded") << qint64(-1) << qint64(500) << qint64(0);
}

void TestBlobPartPlan::resumeOffset()
{
    QFETCH(qint64, recorded);
    QFETCH(qint64, stored);
    QFETCH(qint64, offset);
    QCOMPARE(CBlobPartPlan::resumeOffset(recorded, stored), offset);
}

void TestBlobPartPlan::threshold()
{
    QVERIFY(!CBlobPartPlan::isForParts(0));
    QVERIFY(!CBlobPartPlan::isForParts(CBlobPartPlan::cThreshold));
    QVERIFY(CBlobPartPlan::isForParts(CBlobPartPlan::cThreshold + 1));
    // The default step is the packer's report step.
    CBlobPartPlan plan;
    plan.packed(CBlobPartPlan::cStep - 1);
    qint64 offset = 0;
    qint64 length = 0;
    QVERIFY(!plan.nextRange(offset, length));
    plan.packed(CBlobPartPlan::cStep);
    QVERIFY(plan.nextRange(offset, length));
    QCOMPARE(length, CBlobPartPlan::cStep);
}

QTEST_MAIN(TestBlobPartPlan)
#include "tst_blobpartplan.moc"
