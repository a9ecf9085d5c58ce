// Where the side window goes, without a window: beside its main window, left when it fits there,
// on a side where it covers no other window of the desktop; over its own main window's edge when
// neither side has that room; as before when the desktop does not tell where the others are.
#include "gui/forms/CSideWindowPlacement.h"

#include <QtTest>

using CSideWindowPlacement::SPlace;
using CSideWindowPlacement::SRequest;

Q_DECLARE_METATYPE(QList<QRect>)

class TstSideWindowPlacement : public QObject
{
    Q_OBJECT

private slots:
    void place_data();
    void place();
};

void TstSideWindowPlacement::place_data()
{
    QTest::addColumn<QRect>("mainFrame");
    QTest::addColumn<QList<QRect>>("others");
    QTest::addColumn<bool>("othersKnown");
    QTest::addColumn<bool>("forceRight");
    QTest::addColumn<QRect>("expected");
    QTest::addColumn<bool>("leftSide");
    QTest::addColumn<bool>("overMain");

    const QList<QRect> none;
    // The screen is 1920 by 1050 of room; the side window 300 wide.
    QTest::newRow("unknown others, room on the left")
        << QRect(400, 100, 600, 700) << none << false << false << QRect(100, 100, 300, 700) << true << false;
    QTest::newRow("unknown others, no room on the left: right")
        << QRect(200, 100, 600, 700) << none << false << false << QRect(800, 100, 300, 700) << false << false;
    QTest::newRow("unknown others, exactly the width: right")
        << QRect(300, 100, 600, 700) << none << false << false << QRect(900, 100, 300, 700) << false << false;
    QTest::newRow("unknown others, forced right")
        << QRect(400, 100, 600, 700) << none << false << true << QRect(1000, 100, 300, 700) << false << false;
    QTest::newRow("unknown others, nothing on the right either: right as before") << QRect(100, 100, 1800,
        700) << none << false << false << QRect(1900, 100, 300, 700) << false << false;
    QTest::newRow("no other window") << QRect(400, 100, 600, 700) << none << true << false
                                     << QRect(100, 100, 300, 700) << true << false;
    // Two programs side by side: the second's window stands where the first's would go.
    QTest::newRow("side by side, ours on the left")
        << QRect(0, 0, 950, 1000) << QList<QRect> {QRect(960, 0, 950, 1000)} << true << false
        << QRect(650, 0, 300, 1000) << false << true;
    QTest::newRow("side by side, ours on the right")
        << QRect(960, 0, 950, 1000) << QList<QRect> {QRect(0, 0, 950, 1000)} << true << false
        << QRect(960, 0, 300, 1000) << true << true;
    QTest::newRow("another window on the left: right")
        << QRect(500, 100, 600, 700) << QList<QRect> {QRect(0, 0, 480, 900)} << true << false
        << QRect(1100, 100, 300, 700) << false << false;
    QTest::newRow("another window on the right: left")
        << QRect(500, 100, 600, 700) << QList<QRect> {QRect(1150, 50, 500, 500)} << true << false
        << QRect(200, 100, 300, 700) << true << false;
    QTest::newRow("a window below the left place does not count")
        << QRect(500, 100, 600, 700) << QList<QRect> {QRect(150, 820, 300, 200)} << true << false
        << QRect(200, 100, 300, 700) << true << false;
    QTest::newRow("a window touching the left place counts")
        << QRect(500, 100, 600, 700) << QList<QRect> {QRect(150, 799, 300, 200)} << true << false
        << QRect(1100, 100, 300, 700) << false << false;
    // A maximised window behind ours: the side window covers it wherever it goes.
    QTest::newRow("a maximised window behind ours")
        << QRect(500, 100, 600, 700) << QList<QRect> {QRect(0, 0, 1920, 1050)} << true << false
        << QRect(200, 100, 300, 700) << true << false;
    QTest::newRow("windows on both sides")
        << QRect(500, 100, 600, 700) << QList<QRect> {QRect(0, 0, 480, 900), QRect(1150, 50, 500, 500)}
        << true << false << QRect(500, 100, 300, 700) << true << true;
    QTest::newRow("forced right, another window there")
        << QRect(500, 100, 600, 700) << QList<QRect> {QRect(1150, 50, 500, 500)} << true << true
        << QRect(800, 100, 300, 700) << false << true;
    QTest::newRow("an empty frame is no window")
        << QRect(500, 100, 600, 700) << QList<QRect> {QRect()} << true << false << QRect(200, 100, 300, 700)
        << true << false;
}

void TstSideWindowPlacement::place()
{
    QFETCH(QRect, mainFrame);
    QFETCH(QList<QRect>, others);
    QFETCH(bool, othersKnown);
    QFETCH(bool, forceRight);
    QFETCH(QRect, expected);
    QFETCH(bool, leftSide);
    QFETCH(bool, overMain);
    SRequest request;
    request.available = QRect(0, 0, 1920, 1050);
    request.mainFrame = mainFrame;
    request.others = others;
    request.othersKnown = othersKnown;
    request.width = 300;
    request.forceRight = forceRight;
    const SPlace place = CSideWindowPlacement::place(request);
    QCOMPARE(place.geometry, expected);
    QCOMPARE(place.leftSide, leftSide);
    QCOMPARE(place.overMain, overMain);
    // Wherever it goes, it covers none of the others but where neither side had room.
    if (othersKnown && !overMain) {
        for (const QRect &other : others) {
            if (other.isValid() && !other.contains(mainFrame))
                QVERIFY(!place.geometry.intersects(other));
        }
    }
}

QTEST_APPLESS_MAIN(TstSideWindowPlacement)
#include "tst_sidewindowplacement.moc"
