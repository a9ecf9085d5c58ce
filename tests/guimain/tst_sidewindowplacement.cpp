// Where the side window goes, without a window: beside its main window, left when it fits there,
// on a side where it covers no other window of the desktop; narrower on the roomier side when
// neither side has room for its width; over another window when even that room is too narrow,
// off only when the screen has no room beside it, never over its own main window; as before when
// the desktop does not tell where the others are. Whether it is covered: a window stacked above it
// lies across it.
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
    void covered_data();
    void covered();
};

void TstSideWindowPlacement::place_data()
{
    QTest::addColumn<QRect>("mainFrame");
    QTest::addColumn<QList<QRect>>("others");
    QTest::addColumn<bool>("othersKnown");
    QTest::addColumn<bool>("forceRight");
    QTest::addColumn<QRect>("expected");
    QTest::addColumn<bool>("leftSide");
    QTest::addColumn<bool>("shown");

    const QList<QRect> none;
    const QRect off;
    // The screen is 1920 by 1050 of room; the side window 300 wide, at least 200.
    QTest::newRow("unknown others, room on the left")
        << QRect(400, 100, 600, 700) << none << false << false << QRect(100, 100, 300, 700) << true << true;
    QTest::newRow("unknown others, no room on the left: right")
        << QRect(200, 100, 600, 700) << none << false << false << QRect(800, 100, 300, 700) << false << true;
    QTest::newRow("unknown others, exactly the width: right")
        << QRect(300, 100, 600, 700) << none << false << false << QRect(900, 100, 300, 700) << false << true;
    QTest::newRow("unknown others, forced right")
        << QRect(400, 100, 600, 700) << none << false << true << QRect(1000, 100, 300, 700) << false << true;
    QTest::newRow("unknown others, nothing on the right either: right as before") << QRect(100, 100, 1800,
        700) << none << false << false << QRect(1900, 100, 300, 700) << false << true;
    QTest::newRow("no other window") << QRect(400, 100, 600, 700) << none << true << false
                                     << QRect(100, 100, 300, 700) << true << true;
    QTest::newRow("no other window, room on the right only")
        << QRect(0, 0, 468, 640) << none << true << false << QRect(468, 0, 300, 640) << false << true;
    QTest::newRow("no other window, room on the left only")
        << QRect(1452, 0, 468, 640) << none << true << false << QRect(1152, 0, 300, 640) << true << true;
    // Two programs side by side: the second's window stands where the first's would go, and the
    // gaps are too narrow: the side window goes over the other window, never over its own.
    QTest::newRow("side by side, ours on the left")
        << QRect(0, 0, 950, 1000) << QList<QRect> {QRect(960, 0, 950, 1000)} << true << false
        << QRect(950, 0, 300, 1000) << false << true;
    QTest::newRow("side by side, ours on the right")
        << QRect(960, 0, 950, 1000) << QList<QRect> {QRect(0, 0, 950, 1000)} << true << false
        << QRect(660, 0, 300, 1000) << true << true;
    QTest::newRow("another window on the left: right")
        << QRect(500, 100, 600, 700) << QList<QRect> {QRect(0, 0, 480, 900)} << true << false
        << QRect(1100, 100, 300, 700) << false << true;
    QTest::newRow("another window on the right: left")
        << QRect(500, 100, 600, 700) << QList<QRect> {QRect(1150, 50, 500, 500)} << true << false
        << QRect(200, 100, 300, 700) << true << true;
    QTest::newRow("a window below the left place does not count")
        << QRect(500, 100, 600, 700) << QList<QRect> {QRect(150, 820, 300, 200)} << true << false
        << QRect(200, 100, 300, 700) << true << true;
    QTest::newRow("a window touching the left place counts")
        << QRect(500, 100, 600, 700) << QList<QRect> {QRect(150, 799, 300, 200)} << true << false
        << QRect(1100, 100, 300, 700) << false << true;
    // A maximised window behind ours: the side window covers it wherever it goes.
    QTest::newRow("a maximised window behind ours")
        << QRect(500, 100, 600, 700) << QList<QRect> {QRect(0, 0, 1920, 1050)} << true << false
        << QRect(200, 100, 300, 700) << true << true;
    QTest::newRow("windows close on both sides: over the left one")
        << QRect(500, 100, 600, 700) << QList<QRect> {QRect(0, 0, 480, 900), QRect(1150, 50, 500, 500)}
        << true << false << QRect(200, 100, 300, 700) << true << true;
    QTest::newRow("short of room on both sides: narrower on the left")
        << QRect(500, 100, 600, 700) << QList<QRect> {QRect(0, 0, 250, 900), QRect(1150, 50, 500, 500)}
        << true << false << QRect(250, 100, 250, 700) << true << true;
    QTest::newRow("short of room on both sides: narrower on the right")
        << QRect(100, 100, 600, 700) << QList<QRect> {QRect(950, 0, 500, 900)} << true << false
        << QRect(700, 100, 250, 700) << false << true;
    QTest::newRow("forced right, another window there: over it")
        << QRect(500, 100, 600, 700) << QList<QRect> {QRect(1150, 50, 500, 500)} << true << true
        << QRect(1100, 100, 300, 700) << false << true;
    QTest::newRow("forced right, room enough beside another window")
        << QRect(500, 100, 600, 700) << QList<QRect> {QRect(1400, 50, 500, 500)} << true << true
        << QRect(1100, 100, 300, 700) << false << true;
    QTest::newRow("a window over both sides of ours: over it on the left")
        << QRect(500, 100, 600, 700) << QList<QRect> {QRect(300, 0, 1000, 300)} << true << false
        << QRect(200, 100, 300, 700) << true << true;
    // The screen itself has no room beside ours: off rather than over its own main window.
    QTest::newRow("no room on the screen: off")
        << QRect(50, 100, 1800, 700) << none << true << false << off << false << false;
    QTest::newRow("no room on the screen, another window behind: off")
        << QRect(50, 100, 1800, 700) << QList<QRect> {QRect(0, 0, 1920, 1050)} << true << false << off
        << false << false;
    QTest::newRow("narrow room on the screen, over another window: narrower")
        << QRect(250, 100, 1500, 700) << QList<QRect> {QRect(0, 0, 240, 900), QRect(1760, 0, 160, 900)}
        << true << false << QRect(1, 100, 249, 700) << true << true;
    QTest::newRow("an empty frame is no window")
        << QRect(500, 100, 600, 700) << QList<QRect> {QRect()} << true << false << QRect(200, 100, 300, 700)
        << true << true;
}

void TstSideWindowPlacement::place()
{
    QFETCH(QRect, mainFrame);
    QFETCH(QList<QRect>, others);
    QFETCH(bool, othersKnown);
    QFETCH(bool, forceRight);
    QFETCH(QRect, expected);
    QFETCH(bool, leftSide);
    QFETCH(bool, shown);
    SRequest request;
    request.available = QRect(0, 0, 1920, 1050);
    request.mainFrame = mainFrame;
    request.others = others;
    request.othersKnown = othersKnown;
    request.width = 300;
    request.minWidth = 200;
    request.forceRight = forceRight;
    const SPlace place = CSideWindowPlacement::place(request);
    QCOMPARE(place.geometry, expected);
    QCOMPARE(place.leftSide, leftSide);
    QCOMPARE(place.shown, shown);
    QCOMPARE(place.shrunk, shown && expected.width() < request.width);
    if (!shown)
        return;
    // Wherever it goes, it never covers its own main window, and none of the others it knows of.
    QVERIFY(!place.geometry.intersects(mainFrame));
    QVERIFY(place.geometry.width() >= request.minWidth);
    // It lies over another window only when no gap beside its main window was wide enough.
    bool overAnother = false;
    if (othersKnown) {
        for (const QRect &other : others)
            overAnother = overAnother
                || (other.isValid() && !other.contains(mainFrame) && place.geometry.intersects(other));
    }
    QCOMPARE(place.overOthers, overAnother);
}

void TstSideWindowPlacement::covered_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QList<QRect>>("above");
    QTest::addColumn<bool>("covered");
    const QRect side(950, 0, 300, 1000);
    QTest::newRow("nothing above") << side << QList<QRect>() << false;
    // As the other program's window that the person clicked last: 171 of its 300 pixels under it.
    QTest::newRow("a window above across part of it")
        << side << QList<QRect> {QRect(1079, 0, 841, 1000)} << true;
    QTest::newRow("a window above over all of it")
        << side << QList<QRect> {QRect(900, -20, 500, 1100)} << true;
    QTest::newRow("a window above touching its edge")
        << side << QList<QRect> {QRect(1250, 0, 600, 1000)} << false;
    QTest::newRow("a window above elsewhere") << side << QList<QRect> {QRect(0, 0, 400, 300)} << false;
    QTest::newRow("one of several above across it")
        << side << QList<QRect> {QRect(0, 0, 400, 300), QRect(1200, 900, 100, 200)} << true;
    QTest::newRow("an empty frame is no window") << side << QList<QRect> {QRect()} << false;
    QTest::newRow("no frame of its own") << QRect() << QList<QRect> {QRect(0, 0, 1920, 1050)} << false;
}

void TstSideWindowPlacement::covered()
{
    QFETCH(QRect, frame);
    QFETCH(QList<QRect>, above);
    QFETCH(bool, covered);
    QCOMPARE(CSideWindowPlacement::covered(frame, above), covered);
}

QTEST_APPLESS_MAIN(TstSideWindowPlacement)
#include "tst_sidewindowplacement.moc"
