// The side window on a desktop with a window manager: a display of its own (Xvfb) with openbox,
// another window beside the main window, as two programs side by side. The window manager's list
// tells where the other window is, and the side window goes where it covers none; without a gap
// wide enough it goes over the other window, never over its own main window, and is above it
// whenever it shows and whenever the main window is clicked or moved; the main window's "Side
// panel" button brings a covered side window up and hides only one that can be seen; it never
// takes the focus. The person's clicks go through the X server (xdotool), as a person's do, and the
// stacking is read from the server itself. Pictures of the desktop go to the screenshots. Skipped
// where the machine has no Xvfb or openbox.
#include "DesktopSupport.h"
#include "MainWindowSupport.h"

#include "gui/forms/CMainFormBase.h"
#include "gui/forms/SideWindowMain.h"
#include "gui/forms/linux/CDesktopWindows.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest>

#include <memory>

using DesktopTest::click;
using DesktopTest::clickAt;
using DesktopTest::CStacking;
using DesktopTest::moveTo;

namespace {

bool g_Desktop = false;
QString g_Why;

// The frames the window manager lists but the named windows'.
QList<QRect> framesBut(const QList<QWidget *> &ours)
{
    QList<quint64> ids;
    for (QWidget *w : ours)
        ids << quint64(w->windowHandle()->winId());
    QList<QRect> frames;
    CDesktopWindows::otherFrames(ids, frames);
    return frames;
}

bool listed()
{
    QList<QRect> frames;
    return CDesktopWindows::otherFrames({}, frames);
}

// The window manager raises the window as it raises one for a program that asks (xdotool).
bool raiseByTheWindowManager(const QWidget *window)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    return !tool.isEmpty()
        && QProcess::execute(
               tool, {QStringLiteral("windowraise"), QString::number(window->windowHandle()->winId())})
        == 0;
}

// The window moved down by a pixel and back as the X server has its frame: the window manager has
// handled what came before.
bool movedByTheWindowManager(QWidget *window)
{
    CStacking server;
    const QRect was = server.frameOnScreen(window);
    if (!was.isValid())
        return false;
    for (const int by : {1, 0}) {
        window->move(window->pos() + QPoint(0, by ? 1 : -1));
        if (!QTest::qWaitFor([&] { return server.frameOnScreen(window).y() == was.y() + by; },
                DesktopTest::kWindowManagerMs))
            return false;
    }
    return true;
}

} // namespace

class TstSideWindowDesktop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void theManagerTellsTheOtherWindow();
    void sideWindowBesideItsMainWindow();
    void sideWindowAboveTheWindowItLiesOver_data();
    void sideWindowAboveTheWindowItLiesOver();
    void sidePanelButtonBringsACoveredSideWindowUp_data();
    void sidePanelButtonBringsACoveredSideWindowUp();
    void ownModalDialogStaysAboveTheSideWindow_data();
    void ownModalDialogStaysAboveTheSideWindow();
    void cleanup();

private:
    bool world();
    // The program's main window on the left half, its side window open right of it over another
    // program's window on the right half, which the person clicked last: the side window under it.
    void buryBesideAnotherProgram();

    std::unique_ptr<MainWindowTest::CMainWorld> m_World;
    std::unique_ptr<QWidget> m_Other;
};

void TstSideWindowDesktop::initTestCase()
{
    if (!g_Desktop)
        QSKIP(qPrintable(g_Why));
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // The window manager publishes its list once it runs.
    QTRY_VERIFY_WITH_TIMEOUT(listed(), DesktopTest::kWindowManagerMs);
}

void TstSideWindowDesktop::cleanupTestCase()
{
    m_Other.reset();
    m_World.reset();
}

void TstSideWindowDesktop::theManagerTellsTheOtherWindow()
{
    QWidget mine;
    mine.setWindowTitle(QStringLiteral("ours"));
    mine.setGeometry(40, 60, 500, 400);
    QWidget other;
    other.setWindowTitle(QStringLiteral("another program"));
    other.setGeometry(700, 80, 400, 300);
    mine.show();
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mine, DesktopTest::kWindowManagerMs));
    QVERIFY(QTest::qWaitForWindowExposed(&other, DesktopTest::kWindowManagerMs));
    // Framed by the window manager: the frame Qt reports is the one the list gives.
    QTRY_VERIFY_WITH_TIMEOUT(other.frameGeometry() != other.geometry(), DesktopTest::kWindowManagerMs);
    QTRY_COMPARE_WITH_TIMEOUT(
        framesBut({&mine}), QList<QRect> {other.frameGeometry()}, DesktopTest::kWindowManagerMs);
    // Hidden, it is no longer there to cover.
    other.hide();
    QTRY_COMPARE_WITH_TIMEOUT(framesBut({&mine}), QList<QRect>(), DesktopTest::kWindowManagerMs);
}

void TstSideWindowDesktop::sideWindowBesideItsMainWindow()
{
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    // Two programs side by side: ours on the left half, the other's on the right.
    QWidget main;
    main.setWindowTitle(QStringLiteral("ours"));
    main.setGeometry(room.x() + 10, room.y() + 40, room.width() / 2 - 40, room.height() - 120);
    QWidget other;
    other.setWindowTitle(QStringLiteral("another program"));
    other.setGeometry(room.x() + room.width() / 2, room.y() + 40, room.width() / 2 - 40, room.height() - 120);
    main.show();
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main, DesktopTest::kWindowManagerMs));
    QVERIFY(QTest::qWaitForWindowExposed(&other, DesktopTest::kWindowManagerMs));
    QTRY_COMPARE_WITH_TIMEOUT(
        framesBut({&main}), QList<QRect> {other.frameGeometry()}, DesktopTest::kWindowManagerMs);
    other.activateWindow();
    QTRY_COMPARE_WITH_TIMEOUT(
        QGuiApplication::focusWindow(), other.windowHandle(), DesktopTest::kWindowManagerMs);

    CAnimatedSideWindow side(&main);
    side.setTargetWidth(300);
    side.doShow();
    // No gap beside ours is wide enough: it goes right of ours over the other program's window,
    // never over its own main window.
    QVERIFY(QTest::qWaitForWindowExposed(&side, DesktopTest::kWindowManagerMs));
    QTRY_COMPARE_WITH_TIMEOUT(
        side.x(), main.frameGeometry().x() + main.frameGeometry().width(), DesktopTest::kWindowManagerMs);
    QVERIFY(!main.frameGeometry().intersects(side.frameGeometry()));
    QCOMPARE(side.width(), 300);
    // It took no focus: the other program keeps it.
    QCOMPARE(QGuiApplication::focusWindow(), other.windowHandle());

    // The other program goes away: the side window stays beside ours when it follows it.
    other.hide();
    QTRY_COMPARE_WITH_TIMEOUT(framesBut({&main, &side}), QList<QRect>(), DesktopTest::kWindowManagerMs);
    side.onParentMoved();
    QTRY_COMPARE_WITH_TIMEOUT(
        side.x(), main.frameGeometry().x() + main.frameGeometry().width(), DesktopTest::kWindowManagerMs);
    QVERIFY(!main.frameGeometry().intersects(side.frameGeometry()));
    QCOMPARE(side.width(), 300);
    side.doHide();
}

void TstSideWindowDesktop::cleanup()
{
    m_Other.reset();
    // The next row starts on a desktop without it: until the window manager has taken the other
    // program's window off its list, a side window placed meanwhile keeps clear of a frame no
    // longer there.
    QList<QWidget *> ours;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->windowHandle())
            ours << top;
    }
    QTRY_COMPARE_WITH_TIMEOUT(framesBut(ours), QList<QRect>(), DesktopTest::kWindowManagerMs);
}

bool TstSideWindowDesktop::world()
{
    if (!m_World) {
        QLocale::setDefault(QLocale::c());
        m_World = std::make_unique<MainWindowTest::CMainWorld>("sidewindowdesktop");
        if (!m_World->isValid())
            return false;
        m_World->window()->readSettings();
    }
    return m_World->isValid();
}

void TstSideWindowDesktop::buryBesideAnotherProgram()
{
    QVERIFY(world());
    CMainFormBase &main = *m_World->window();
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    main.setGeometry(room.x() + 10, room.y() + 40, room.width() / 2 - 40, room.height() - 200);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main, DesktopTest::kWindowManagerMs));
    CAnimatedSideWindow &side = *main.getSideWindow();
    if (side.isHidden())
        main.onClickedSidebar();
    m_Other = std::make_unique<QWidget>();
    m_Other->setWindowTitle(QStringLiteral("another program"));
    m_Other->setAutoFillBackground(true);
    QPalette palette = m_Other->palette();
    palette.setColor(QPalette::Window, QColor(70, 110, 160));
    palette.setColor(QPalette::WindowText, Qt::white);
    m_Other->setPalette(palette);
    auto *layout = new QVBoxLayout(m_Other.get());
    layout->addWidget(new QLabel(QStringLiteral("another program"), m_Other.get()), 0, Qt::AlignRight);
    m_Other->setGeometry(
        room.x() + room.width() / 2, room.y() + 40, room.width() / 2 - 40, room.height() - 200);
    m_Other->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_Other.get(), DesktopTest::kWindowManagerMs));
    QVERIFY(QTest::qWaitForWindowExposed(&side, DesktopTest::kWindowManagerMs));
    // Over the other window, beside its own main window, never over it.
    QTRY_VERIFY_WITH_TIMEOUT(
        side.geometry().intersects(m_Other->frameGeometry()), DesktopTest::kWindowManagerMs);
    QTRY_COMPARE_WITH_TIMEOUT(side.x(), main.frameGeometry().right() + 1, DesktopTest::kWindowManagerMs);
    // The person clicks the other program's window where the side window does not lie.
    CStacking stacking;
    QVERIFY(clickAt(m_Other->frameGeometry().topRight() + QPoint(-40, 100)));
    QTRY_COMPARE_WITH_TIMEOUT(
        QGuiApplication::focusWindow(), m_Other->windowHandle(), DesktopTest::kWindowManagerMs);
    QTRY_VERIFY_WITH_TIMEOUT(stacking.above(m_Other.get(), &side), DesktopTest::kWindowManagerMs);
}

void TstSideWindowDesktop::sideWindowAboveTheWindowItLiesOver_data()
{
    QTest::addColumn<QString>("then");
    QTest::newRow("opened again") << "opened";
    QTest::newRow("its main window clicked") << "clicked";
    QTest::newRow("its main window moved") << "moved";
    // Shown with its main window where it covered nothing; then another window came over it.
    QTest::newRow("covered after it came out, its main window clicked") << "covered later";
}

void TstSideWindowDesktop::sideWindowAboveTheWindowItLiesOver()
{
    QFETCH(QString, then);
    buryBesideAnotherProgram();
    if (QTest::currentTestFailed())
        return;
    CMainFormBase &main = *m_World->window();
    CAnimatedSideWindow &side = *main.getSideWindow();
    CStacking stacking;
    if (then == QLatin1String("opened")) {
        main.hideSideBar();
        QVERIFY(side.isHidden());
        main.onClickedSidebar();
    } else if (then == QLatin1String("clicked")) {
        QVERIFY(clickAt(main.frameGeometry().center()));
        QTRY_COMPARE_WITH_TIMEOUT(
            QGuiApplication::focusWindow(), main.windowHandle(), DesktopTest::kWindowManagerMs);
    } else if (then == QLatin1String("covered later")) {
        const QRect over = m_Other->geometry();
        const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
        m_Other->setGeometry(side.frameGeometry().right() + 40, over.y(),
            room.right() - side.frameGeometry().right() - 80, over.height());
        QTRY_VERIFY_WITH_TIMEOUT(
            !m_Other->frameGeometry().intersects(side.frameGeometry()), DesktopTest::kWindowManagerMs);
        // Shown again with its main window, as at a start: it comes out before the window manager
        // has framed the main window.
        main.hide();
        QTRY_VERIFY_WITH_TIMEOUT(!side.isVisible(), DesktopTest::kWindowManagerMs);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main, DesktopTest::kWindowManagerMs));
        QVERIFY(QTest::qWaitForWindowExposed(&side, DesktopTest::kWindowManagerMs));
        QTRY_COMPARE_WITH_TIMEOUT(side.x(), main.frameGeometry().right() + 1, DesktopTest::kWindowManagerMs);
        QVERIFY(!side.frameGeometry().intersects(m_Other->frameGeometry()));
        // The person moves the other window over it and works there, then comes back.
        m_Other->setGeometry(over);
        QTRY_VERIFY_WITH_TIMEOUT(
            m_Other->frameGeometry().intersects(side.frameGeometry()), DesktopTest::kWindowManagerMs);
        QVERIFY(clickAt(m_Other->frameGeometry().topRight() + QPoint(-40, 100)));
        QTRY_COMPARE_WITH_TIMEOUT(
            QGuiApplication::focusWindow(), m_Other->windowHandle(), DesktopTest::kWindowManagerMs);
        QTRY_VERIFY_WITH_TIMEOUT(stacking.above(m_Other.get(), &side), DesktopTest::kWindowManagerMs);
        QVERIFY(clickAt(main.frameGeometry().center()));
        QTRY_COMPARE_WITH_TIMEOUT(
            QGuiApplication::focusWindow(), main.windowHandle(), DesktopTest::kWindowManagerMs);
    } else {
        const QPoint to = main.pos() + QPoint(0, 40);
        main.move(to);
        QTRY_COMPARE_WITH_TIMEOUT(main.frameGeometry().topLeft(), to, DesktopTest::kWindowManagerMs);
        QTRY_COMPARE_WITH_TIMEOUT(side.y(), main.frameGeometry().y(), DesktopTest::kWindowManagerMs);
    }
    QTRY_VERIFY_WITH_TIMEOUT(stacking.above(&side, m_Other.get()), DesktopTest::kWindowManagerMs);
    QVERIFY(side.isVisible());
    QVERIFY(!main.frameGeometry().intersects(side.frameGeometry()));
    // Raised, never activated: the focus stays where the person put it.
    QVERIFY(QGuiApplication::focusWindow() != side.windowHandle());
    if (then == QLatin1String("opened") || then == QLatin1String("moved"))
        QCOMPARE(QGuiApplication::focusWindow(), m_Other->windowHandle());
}

void TstSideWindowDesktop::sidePanelButtonBringsACoveredSideWindowUp_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("by");
    QTest::addColumn<bool>("staysOpen");
    // The person's click on the main window: the window manager raises it and the side window with
    // it as the press comes in, before the button hears of it.
    QTest::newRow("covered, the person clicks") << "covered"
                                                << "person" << true;
    // As the automation hook of the window tests clicks: nothing raised on the way.
    QTest::newRow("covered, a click without the window manager") << "covered"
                                                                 << "widget" << true;
    // The other window raised over it while the main window keeps the focus.
    QTest::newRow("covered while its main window is active") << "raised"
                                                             << "person" << true;
    QTest::newRow("seen, the main window active: hidden") << "seen"
                                                          << "person" << false;
    QTest::newRow("seen, a click without the window manager: hidden") << "seen"
                                                                      << "widget" << false;
}

void TstSideWindowDesktop::sidePanelButtonBringsACoveredSideWindowUp()
{
    QFETCH(QString, state);
    QFETCH(QString, by);
    QFETCH(bool, staysOpen);
    buryBesideAnotherProgram();
    if (QTest::currentTestFailed())
        return;
    CMainFormBase &main = *m_World->window();
    CAnimatedSideWindow &side = *main.getSideWindow();
    CStacking stacking;
    if (state != QLatin1String("covered")) {
        // The person brings the main window forward (the side window with it).
        QVERIFY(clickAt(main.frameGeometry().center()));
        QTRY_COMPARE_WITH_TIMEOUT(
            QGuiApplication::focusWindow(), main.windowHandle(), DesktopTest::kWindowManagerMs);
        QTRY_VERIFY_WITH_TIMEOUT(stacking.above(&side, m_Other.get()), DesktopTest::kWindowManagerMs);
    }
    if (state == QLatin1String("raised")) {
        // Another program comes up without taking the focus from ours.
        m_Other->raise();
        QTRY_VERIFY_WITH_TIMEOUT(stacking.above(m_Other.get(), &side), DesktopTest::kWindowManagerMs);
        QCOMPARE(QGuiApplication::focusWindow(), main.windowHandle());
    }
    if (by == QLatin1String("person") && state == QLatin1String("covered"))
        QVERIFY(DesktopTest::desktopPicture(
            QStringLiteral(QV_SCREENSHOT_DIR "/desktop"), QStringLiteral("side-window-covered")));
    QToolBar *bar = main.findChild<QToolBar *>(QStringLiteral("tlBarMitglieder"));
    QVERIFY(bar);
    QWidget *button = bar->widgetForAction(main.form().actnGUISideBarHide);
    QVERIFY(button && button->isVisible());
    QSignalSpy clicked(main.form().actnGUISideBarHide, &QAction::triggered);
    if (by == QLatin1String("person")) {
        // As a person clicks: the pointer comes onto the button, then presses it.
        QVERIFY(moveTo(button->mapToGlobal(button->rect().center())));
        QTRY_VERIFY_WITH_TIMEOUT(button->underMouse(), DesktopTest::kWindowManagerMs);
        QVERIFY(click());
    } else {
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The click is done once the button is released.
    QTRY_COMPARE_WITH_TIMEOUT(clicked.count(), 1, DesktopTest::kWindowManagerMs);
    if (staysOpen) {
        QTRY_VERIFY_WITH_TIMEOUT(stacking.above(&side, m_Other.get()), DesktopTest::kWindowManagerMs);
        QVERIFY(side.isVisible());
        QVERIFY(main.form().actnGUISideBarHide->isVisible());
        QVERIFY(QGuiApplication::focusWindow() != side.windowHandle());
        if (by == QLatin1String("person") && state == QLatin1String("covered"))
            QVERIFY(DesktopTest::desktopPicture(
                QStringLiteral(QV_SCREENSHOT_DIR "/desktop"), QStringLiteral("side-window-brought-up")));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(side.isHidden(), DesktopTest::kWindowManagerMs);
        QVERIFY(main.form().actnGUISideBarShow->isVisible());
    }
}

void TstSideWindowDesktop::ownModalDialogStaysAboveTheSideWindow_data()
{
    QTest::addColumn<QString>("then");
    QTest::addColumn<bool>("modal");
    // Each road that raises the side window over the window it lies over.
    QTest::newRow("its main window moved") << "moved" << true;
    // As when the version menu closes and hands the focus back while its dialog comes up.
    QTest::newRow("its main window's focus came back") << "focus" << true;
    QTest::newRow("shown again") << "shown" << true;
    // The person clicks in the side window beside the dialog: the window manager raises it. The
    // conflict dialog is shown without modality, the settings window is modal.
    QTest::newRow("the side window clicked, the conflict dialog") << "clicked" << false;
    QTest::newRow("the side window clicked, the settings window") << "clicked" << true;
    // Raised by the window manager alone, neither clicked nor activated.
    QTest::newRow("the side window raised by the window manager") << "raised" << false;
}

// A dialog of the program (the conflict dialog, wider than its main window; the settings window)
// lies across the side window: however the side window is raised, over another program's window or
// by the person's click in it, the dialog stays above it, never hidden under a window of its own
// program.
void TstSideWindowDesktop::ownModalDialogStaysAboveTheSideWindow()
{
    QFETCH(QString, then);
    QFETCH(bool, modal);
    buryBesideAnotherProgram();
    if (QTest::currentTestFailed())
        return;
    CMainFormBase &main = *m_World->window();
    CAnimatedSideWindow &side = *main.getSideWindow();
    CStacking stacking;
    QVERIFY(clickAt(main.frameGeometry().center()));
    QTRY_COMPARE_WITH_TIMEOUT(
        QGuiApplication::focusWindow(), main.windowHandle(), DesktopTest::kWindowManagerMs);
    QTRY_VERIFY_WITH_TIMEOUT(stacking.above(&side, m_Other.get()), DesktopTest::kWindowManagerMs);

    QDialog dialog(&main);
    dialog.setWindowTitle(QStringLiteral("Resolve conflict"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Make the selected version the current one"), &dialog));
    layout->addWidget(new QPushButton(QStringLiteral("Cancel"), &dialog), 0, Qt::AlignRight);
    const QRect sideFrame = side.frameGeometry();
    dialog.setGeometry(main.geometry().center().x(), main.geometry().y() + 120,
        sideFrame.right() + 120 - main.geometry().center().x(), 240);
    dialog.setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, DesktopTest::kWindowManagerMs));
    QTRY_VERIFY_WITH_TIMEOUT(stacking.above(&dialog, &side), DesktopTest::kWindowManagerMs);
    QVERIFY(dialog.frameGeometry().intersects(side.frameGeometry()));
    if (then == QLatin1String("clicked") || then == QLatin1String("raised")) {
        const QRect across = dialog.frameGeometry();
        if (then == QLatin1String("clicked")) {
            // Low in the side window, where the dialog does not lie.
            const QPoint at(side.frameGeometry().center().x(), side.frameGeometry().bottom() - 60);
            QVERIFY(!across.contains(at));
            QVERIFY(clickAt(at));
        } else {
            QVERIFY(raiseByTheWindowManager(&side));
        }
        // The window manager has done with the click (or the raise) once it has done what was
        // asked of it after it: another program's window moved.
        QVERIFY(movedByTheWindowManager(m_Other.get()));
        QTRY_VERIFY_WITH_TIMEOUT(stacking.above(&dialog, &side), DesktopTest::kWindowManagerMs);
        if (then == QLatin1String("clicked") && !modal)
            QVERIFY(DesktopTest::desktopPicture(QStringLiteral(QV_SCREENSHOT_DIR "/desktop"),
                QStringLiteral("side-window-clicked-under-its-dialog")));
        QVERIFY(side.isVisible());
        dialog.reject();
        return;
    }
    // Another program's window comes over both without taking the focus: the raise that follows
    // is seen once the side window stands above it again.
    m_Other->raise();
    QTRY_VERIFY_WITH_TIMEOUT(stacking.above(m_Other.get(), &side), DesktopTest::kWindowManagerMs);
    if (then == QLatin1String("moved")) {
        const QPoint to = main.pos() + QPoint(0, 40);
        main.move(to);
        QTRY_COMPARE_WITH_TIMEOUT(main.frameGeometry().topLeft(), to, DesktopTest::kWindowManagerMs);
        QTRY_COMPARE_WITH_TIMEOUT(side.y(), main.frameGeometry().y(), DesktopTest::kWindowManagerMs);
    } else if (then == QLatin1String("focus")) {
        QFocusEvent focus(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
        QCoreApplication::sendEvent(main.windowHandle(), &focus);
    } else {
        side.onShowForced();
    }
    QTRY_VERIFY_WITH_TIMEOUT(stacking.above(&side, m_Other.get()), DesktopTest::kWindowManagerMs);
    QTRY_VERIFY_WITH_TIMEOUT(stacking.above(&dialog, &side), DesktopTest::kWindowManagerMs);
    if (then == QLatin1String("moved"))
        QVERIFY(DesktopTest::desktopPicture(
            QStringLiteral(QV_SCREENSHOT_DIR "/desktop"), QStringLiteral("side-window-under-its-dialog")));
    QVERIFY(QGuiApplication::focusWindow() != side.windowHandle());
    dialog.reject();
}

int main(int argc, char **argv)
{
    return DesktopTest::runOnDesktop(
        argc, argv, [] { return new TstSideWindowDesktop; }, g_Why, g_Desktop);
}

#include "tst_sidewindowdesktop.moc"
