// Where a dialog opens: over the window it was opened from, centred on it and kept on that
// window's screen; in the middle of the screen only when it belongs to no shown window; centred
// on a point (a wizard) and kept on the screen there. The placement alone, then dialogs of the
// program opened over a window, over the window named for the opening where that stands now, and
// at a point; the chooser of "Open with" over the window it was asked from.
#include "app/CDesktopLauncher.h"
#include "gui/dialogs/CDialogDeleteSpace.h"
#include "gui/dialogs/CDialogPlacement.h"

#include <QDialog>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

class TstDialogPlacement : public QObject
{
    Q_OBJECT

private slots:
    void place_data();
    void place();
    void placeAt_data();
    void placeAt();
    void dialogOpensOverItsWindow_data();
    void dialogOpensOverItsWindow();
    void opensOverTheNamedWindowWhereItStandsNow_data();
    void opensOverTheNamedWindowWhereItStandsNow();
    void opensAtAPointWhollyOnTheScreen_data();
    void opensAtAPointWhollyOnTheScreen();
    void programChooserOpensOverItsWindow_data();
    void programChooserOpensOverItsWindow();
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

void TstDialogPlacement::placeAt_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("centre");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("expected");
    const QRect screen(0, 0, 1920, 1050);
    // The space wizard's page, 520 wide, over a 468 px main window.
    QTest::newRow("room around the point")
        << QSize(520, 525) << QPoint(900, 500) << screen << QRect(641, 238, 520, 525);
    QTest::newRow("its window at the screen's right edge")
        << QSize(520, 525) << QPoint(1686, 320) << screen << QRect(1400, 58, 520, 525);
    QTest::newRow("its window at the screen's left edge")
        << QSize(520, 525) << QPoint(234, 320) << screen << QRect(0, 58, 520, 525);
    QTest::newRow("its window at the screen's bottom")
        << QSize(520, 525) << QPoint(900, 1000) << screen << QRect(641, 525, 520, 525);
    QTest::newRow("a second screen with an offset")
        << QSize(520, 525) << QPoint(3150, 100) << QRect(1920, 30, 1280, 1000) << QRect(2680, 30, 520, 525);
    QTest::newRow("larger than the screen: its top-left in sight")
        << QSize(2000, 1200) << QPoint(900, 500) << screen << QRect(0, 0, 2000, 1200);
    QTest::newRow("no screen known: centred on the point")
        << QSize(520, 525) << QPoint(1686, 320) << QRect() << QRect(1427, 58, 520, 525);
}

void TstDialogPlacement::placeAt()
{
    QFETCH(QSize, size);
    QFETCH(QPoint, centre);
    QFETCH(QRect, available);
    QFETCH(QRect, expected);
    QCOMPARE(CDialogPlacement::placeAt(size, centre, available), expected);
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

void TstDialogPlacement::opensOverTheNamedWindowWhereItStandsNow_data()
{
    QTest::addColumn<bool>("named"); // the window it opens over named for the opening
    QTest::addColumn<bool>("ownerShown");
    QTest::newRow("over the named window") << true << true;
    // A named window that is not open: its own window stands in (a hidden window's dialog).
    QTest::newRow("the named window hidden: over its parent window") << true << false;
    QTest::newRow("none named: over its parent's shown window") << false << false;
}

// A dialog of a window that is not open (the settings window's), once shown over an earlier place:
// it opens over the window named for this opening, or the shown window above its own, where that
// stands now, not where the hidden window stood when it was last shown.
void TstDialogPlacement::opensOverTheNamedWindowWhereItStandsNow()
{
    QFETCH(bool, named);
    QFETCH(bool, ownerShown);
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget main;
    main.setGeometry(0, 0, 300, 260);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QWidget beside(&main, Qt::Tool | Qt::FramelessWindowHint);
    beside.setGeometry(500, 300, 200, 260);
    if (ownerShown) {
        beside.show();
        QVERIFY(QTest::qWaitForWindowExposed(&beside));
    }
    QDialog panel(&main);
    panel.resize(300, 200);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.hide();
    QDialog dialog(&panel);
    dialog.resize(240, 160);
    // The main window moves while the panel is not open.
    main.move(420, 320);
    panel.move(main.frameGeometry().center() - panel.rect().center());
    QWidget *over = named ? static_cast<QWidget *>(&beside) : nullptr;
    const QRect expectedOver = (named && ownerShown ? static_cast<QWidget &>(beside) : main).frameGeometry();
    for (int opening = 0; opening < 2; ++opening) {
        CDialogPlacement::openOver(&dialog, over);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QRect opened = dialog.frameGeometry();
        QCOMPARE(opened, CDialogPlacement::place(opened.size(), expectedOver, room));
        QVERIFY(room.contains(opened));
        dialog.hide();
    }
    // Opened again without a window named: over its parent's shown window.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QRect again = dialog.frameGeometry();
    QCOMPARE(again, CDialogPlacement::place(again.size(), main.frameGeometry(), room));
}

void TstDialogPlacement::opensAtAPointWhollyOnTheScreen_data()
{
    QTest::addColumn<QPoint>("centre");
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    QTest::newRow("the screen's middle") << room.center();
    QTest::newRow("near the right edge") << QPoint(room.right() - 40, room.center().y());
    QTest::newRow("near the left edge") << QPoint(room.left() + 40, room.center().y());
    QTest::newRow("near the bottom") << QPoint(room.center().x(), room.bottom() - 10);
}

void TstDialogPlacement::opensAtAPointWhollyOnTheScreen()
{
    QFETCH(QPoint, centre);
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window(nullptr, Qt::Window);
    window.resize(320, 240);
    CDialogPlacement::openAt(&window, centre);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect opened = window.frameGeometry();
    QVERIFY(room.contains(opened));
    QCOMPARE(opened, CDialogPlacement::placeAt(opened.size(), centre, room));
}

void TstDialogPlacement::programChooserOpensOverItsWindow_data()
{
    QTest::addColumn<QRect>("window");
    QTest::addColumn<bool>("active");
    // The offscreen screen's middle lies elsewhere.
    QTest::newRow("asked from its window at the screen's top-left") << QRect(0, 0, 500, 400) << true;
    QTest::newRow("asked from its window at the bottom-right") << QRect(300, 200, 500, 400) << true;
    // No window of the program active (asked through the socket API): over the main window.
    QTest::newRow("none active: over the main window") << QRect(0, 0, 500, 400) << false;
}

// The version menu's "Open version with …" asks for the program in a box over the window it was
// asked from, where that stands now, as the program's other dialogs open.
void TstDialogPlacement::programChooserOpensOverItsWindow()
{
    QFETCH(QRect, window);
    QFETCH(bool, active);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("notes.txt"));
    QFile text(file);
    QVERIFY(text.open(QIODevice::WriteOnly) && text.write("notes\n") > 0);
    text.close();
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("applications"))));

    QWidget main;
    main.setWindowTitle(QStringLiteral("Quorvex"));
    main.setGeometry(window);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    if (active) {
        main.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &main);
    } else {
        QApplication::setActiveWindow(nullptr);
        QTRY_VERIFY(!QApplication::activeWindow());
    }
    CDesktopLauncher launcher(nullptr, {dir.filePath(QStringLiteral("applications"))});
    launcher.setDialogOwner([&main] { return &main; });
    QRect opened;
    QString title;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll.stop();
        opened = dialog->frameGeometry();
        title = dialog->windowTitle();
        dialog->reject();
    });
    poll.start();
    QCOMPARE(launcher.chooseApplication(file), QStringList());
    QCOMPARE(title, QStringLiteral("Open with"));
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(room.contains(opened));
    QCOMPARE(opened, CDialogPlacement::place(opened.size(), main.frameGeometry(), room));
    QVERIFY(opened.center() != room.center());
}

QTEST_MAIN(TstDialogPlacement)
#include "tst_dialogplacement.moc"
