// Where a dialog opens: over the window it was opened from, centred on it and kept on that
// window's screen; in the middle of the screen only when it belongs to no shown window. The
// placement alone, then dialogs of the program opened over a window.
#include "gui/dialogs/CDialogDeleteSpace.h"
#include "gui/dialogs/CDialogPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include <memory>

class TstDialogPlacement : public QObject
{
    Q_OBJECT

private slots:
    void place_data();
    void place();
    void dialogOpensOverItsWindow_data();
    void dialogOpensOverItsWindow();
};

void TstDialogPlacement::place_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("parent");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("expected");
    const QRect screen(0, 0, 1920, 1050);
    QTest::newRow("over its window") << QSize(400, 200) << QRect(100, 100, 600, 700) << screen
                                     << QRect(200, 350, 400, 200);
    QTest::newRow("over its window, off the screen's middle")
        << QSize(400, 200) << QRect(1400, 300, 468, 640) << screen << QRect(1434, 520, 400, 200);
    QTest::newRow("its window at the screen's right edge: kept on the screen")
        << QSize(400, 200) << QRect(1700, 900, 468, 640) << screen << QRect(1520, 850, 400, 200);
    QTest::newRow("its window above the screen's top: kept on the screen")
        << QSize(400, 200) << QRect(100, -600, 600, 700) << screen << QRect(200, 0, 400, 200);
    QTest::newRow("larger than its window")
        << QSize(800, 900) << QRect(100, 100, 400, 300) << screen << QRect(0, 0, 800, 900);
    QTest::newRow("larger than the screen: its top-left in sight")
        << QSize(2000, 1200) << QRect(100, 100, 400, 300) << screen << QRect(0, 0, 2000, 1200);
    QTest::newRow("no window: the screen's middle")
        << QSize(400, 200) << QRect() << screen << QRect(760, 425, 400, 200);
    QTest::newRow("no window, a screen with an offset")
        << QSize(400, 200) << QRect() << QRect(1920, 30, 1280, 1000) << QRect(2360, 430, 400, 200);
    QTest::newRow("no screen known: over its window")
        << QSize(400, 200) << QRect(-500, 100, 600, 700) << QRect() << QRect(-399, 350, 400, 200);
}

void TstDialogPlacement::place()
{
    QFETCH(QSize, size);
    QFETCH(QRect, parent);
    QFETCH(QRect, available);
    QFETCH(QRect, expected);
    const QRect placed = CDialogPlacement::place(size, parent, available);
    QCOMPARE(placed, expected);
    QCOMPARE(placed.size(), size);
}

void TstDialogPlacement::dialogOpensOverItsWindow_data()
{
    QTest::addColumn<QRect>("parent"); // empty: none
    QTest::addColumn<bool>("shown"); // the window on the screen
    // The offscreen screen's middle lies elsewhere: a dialog there is not over its window.
    QTest::newRow("a window at the screen's top-left") << QRect(0, 0, 500, 400) << true;
    QTest::newRow("a window at the screen's bottom-right") << QRect(300, 200, 500, 400) << true;
    // A main window hidden in the tray: where it stands when shown.
    QTest::newRow("a hidden window") << QRect(0, 0, 500, 400) << false;
    QTest::newRow("no window: the screen's middle") << QRect() << false;
}

void TstDialogPlacement::dialogOpensOverItsWindow()
{
    QFETCH(QRect, parent);
    QFETCH(bool, shown);
    std::unique_ptr<QWidget> window;
    if (parent.isValid()) {
        window = std::make_unique<QWidget>();
        window->setGeometry(parent);
        if (shown) {
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        }
    }
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    CDialogDeleteSpace dialog(window.get());
    // Where an earlier opening left it does not count.
    dialog.move(available.topLeft());
    QRect opened;
    QTimer::singleShot(0, &dialog, [&] {
        opened = dialog.geometry();
        dialog.reject();
    });
    QCOMPARE(dialog.doShowDlg(QStringLiteral("Team"), true, false), 0);
    QVERIFY(opened.isValid());
    const QString where = QStringLiteral("%1,%2 %3x%4")
                              .arg(opened.x())
                              .arg(opened.y())
                              .arg(opened.width())
                              .arg(opened.height());
    QVERIFY2(available.contains(opened), qPrintable(where));
    if (window) {
        // Centred over its window (the screen leaves room for that here), not the screen.
        QCOMPARE(opened.center(), window->geometry().center());
        QVERIFY(opened.center() != available.center());
    } else {
        QVERIFY2(opened.contains(available.center()), qPrintable(where));
    }
}

QTEST_MAIN(TstDialogPlacement)
#include "tst_dialogplacement.moc"
