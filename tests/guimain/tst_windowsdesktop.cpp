// Dialogs and wizards of the program on a desktop with a window manager (a display of its own,
// Xvfb with openbox): a dialog opens over the window it belongs to, where that window stands now,
// also when the window it is kept by (the settings window) is closed, and a dialog of the side
// window over the side window; the space wizard opens over its main window wholly on the screen,
// also with the main window against an edge of the screen. Frames are the window manager's;
// the version menu's "Open version with …" box opens over its main window, not in the middle of
// the screen; pictures of the desktop go to the screenshots. Skipped where the machine has no Xvfb or
// openbox.
#include "DesktopSupport.h"
#include "GuiFilesSupport.h"
#include "MainWindowSupport.h"
#include "SettingsServices.h"

#include "IniFile/CGlobalData.h"
#include "adminPanel/CAdminPanel.h"
#include "app/CDesktopLauncher.h"
#include "app/CHostingSpaceRequest.h"
#include "gui/forms/CMainFormBase.h"
#include "gui/forms/SideWindowMain.h"
#include "gui/forms/linux/CDesktopWindows.h"
#include "spaceWizard/CController.h"
#include "spaceWizard/CWizardPageBase.h"
#include "spaceWizard/QVSpaceWizard.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include <memory>

namespace {

bool g_Desktop = false;
QString g_Why;

// The window manager runs: it publishes its list of windows.
bool managed()
{
    QList<QRect> frames;
    return CDesktopWindows::otherFrames({}, frames);
}

QString frameText(const QRect &frame)
{
    return QStringLiteral("%1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
}

} // namespace

class TstWindowsDesktop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void depotDialogOverItsWindowWhereItStandsNow_data();
    void depotDialogOverItsWindowWhereItStandsNow();
    void spaceWizardWhollyOnTheScreen_data();
    void spaceWizardWhollyOnTheScreen();
    void openWithBoxOverItsWindow();

private:
    bool world();

    std::unique_ptr<MainWindowTest::CMainWorld> m_World;
};

void TstWindowsDesktop::initTestCase()
{
    if (!g_Desktop)
        QSKIP(qPrintable(g_Why));
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // Windows shown before the window manager runs would not be framed.
    QTRY_VERIFY_WITH_TIMEOUT(managed(), DesktopTest::kWindowManagerMs);
}

void TstWindowsDesktop::cleanupTestCase()
{
    m_World.reset();
}

bool TstWindowsDesktop::world()
{
    if (!m_World) {
        QLocale::setDefault(QLocale::c());
        m_World = std::make_unique<MainWindowTest::CMainWorld>("windowsdesktop");
        if (!m_World->isValid())
            return false;
        m_World->window()->readSettings();
    }
    return m_World->isValid();
}

void TstWindowsDesktop::depotDialogOverItsWindowWhereItStandsNow_data()
{
    QTest::addColumn<bool>("fromSideWindow");
    QTest::newRow("asked from the main window") << false;
    QTest::newRow("asked from the side window") << true;
}

// "Change the login…" of a space opens the dialog of its depot file, which belongs to the
// settings window: that was open over the main window's earlier place and is closed now. The
// dialog opens over the window it was asked from, where that stands after the main window moved
// twice, framed by the window manager and wholly on the screen.
void TstWindowsDesktop::depotDialogOverItsWindowWhereItStandsNow()
{
    QFETCH(bool, fromSideWindow);
    QVERIFY(world());
    CMainFormBase &main = *m_World->window();
    CAnimatedSideWindow &side = *main.getSideWindow();
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    main.setGeometry(room.x() + 350, room.y() + 60, 600, 600);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main, DesktopTest::kWindowManagerMs));
    if (side.isHidden())
        main.onClickedSidebar();
    QVERIFY(QTest::qWaitForWindowExposed(&side, DesktopTest::kWindowManagerMs));

    if (QV2GlobalData()->getLocalUserName().isEmpty())
        QV2GlobalData()->setLocalUserName(QStringLiteral("me"));
    const QByteArray depotID("DEPOTOVERITSWINDOW");
    const QString keyPath
        = QV2GlobalData()->getLocalSAKFileFolder(true) + QStringLiteral("overitswindow.sakw");
    QVERIFY(GuiFilesTest::saveWorkDepotKey(keyPath, depotID));

    CAdminPanel panel(
        TestSupport::archiveService(), TestSupport::keyFiles(), TestSupport::networkAccess(), &main);
    QVERIFY(DesktopTest::modalFrame([&] { panel.showPanel(main.frameGeometry().topLeft(), 0); }, nullptr)
                .isValid());
    for (const QPoint &to :
        {QPoint(room.x() + 500, room.y() + 150), QPoint(room.x() + 700, room.y() + 300)}) {
        main.move(to);
        QTRY_COMPARE_WITH_TIMEOUT(main.frameGeometry().topLeft(), to, DesktopTest::kWindowManagerMs);
        QTRY_COMPARE_WITH_TIMEOUT(side.y(), main.frameGeometry().y(), DesktopTest::kWindowManagerMs);
    }
    QWidget &over = fromSideWindow ? static_cast<QWidget &>(side) : static_cast<QWidget &>(main);
    QRect overThen;
    const QRect opened = DesktopTest::modalFrame(
        [&] {
            if (fromSideWindow)
                QVERIFY(panel.editDepot(depotID, &side));
            else
                QVERIFY(panel.editDepot(depotID));
        },
        [&](QWidget *) {
            overThen = DesktopTest::CStacking().frameOnScreen(&over);
            QVERIFY(DesktopTest::desktopPicture(QStringLiteral(QV_SCREENSHOT_DIR "/desktop"),
                fromSideWindow ? QStringLiteral("depot-dialog-over-the-side-window")
                               : QStringLiteral("depot-dialog-over-the-main-window")));
        });
    QFile::remove(keyPath);
    const QString where = frameText(opened) + QStringLiteral(" over ") + frameText(overThen);
    QVERIFY2(opened.isValid(), "the dialog did not show framed");
    QVERIFY2(room.contains(opened), qPrintable(where));
    // Centred on that window (the screen leaves room for it there), to the pixel or two the
    // window manager's frame may differ by.
    QVERIFY2((opened.center() - overThen.center()).manhattanLength() <= 4, qPrintable(where));
}

void TstWindowsDesktop::spaceWizardWhollyOnTheScreen_data()
{
    QTest::addColumn<bool>("rightEdge");
    QTest::newRow("its main window at the right edge") << true;
    QTest::newRow("its main window at the left edge") << false;
}

// The space wizard opens over its main window where the person asks for it (the window's middle,
// as the main window's action gives it), wholly on the screen with its close button in sight:
// with the main window against an edge it goes no further than the edge.
void TstWindowsDesktop::spaceWizardWhollyOnTheScreen()
{
    QFETCH(bool, rightEdge);
    QVERIFY(world());
    CMainFormBase &main = *m_World->window();
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    main.hideSideBar();
    main.resize(468, 640);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main, DesktopTest::kWindowManagerMs));
    QTRY_VERIFY_WITH_TIMEOUT(main.frameGeometry() != main.geometry(), DesktopTest::kWindowManagerMs);
    const QPoint to(
        rightEdge ? room.right() + 1 - main.frameGeometry().width() : room.left(), room.top() + 60);
    main.move(to);
    QTRY_COMPARE_WITH_TIMEOUT(main.frameGeometry().topLeft(), to, DesktopTest::kWindowManagerMs);

    CController wizards(
        std::make_unique<CHostingSpaceRequest>(), TestSupport::networkAccess(), nullptr, &main);
    QPoint position = main.geometry().center();
    wizards.showSpaceWizard(position);
    CWizardPageBase *start = wizards.spaceWizard()->currentPage();
    QVERIFY(start);
    QVERIFY(QTest::qWaitForWindowExposed(start, DesktopTest::kWindowManagerMs));
    DesktopTest::CStacking server;
    QTRY_VERIFY_WITH_TIMEOUT(server.frameOnScreen(start).isValid(), DesktopTest::kWindowManagerMs);
    const QRect opened = server.frameOnScreen(start);
    QVERIFY(DesktopTest::desktopPicture(QStringLiteral(QV_SCREENSHOT_DIR "/desktop"),
        rightEdge ? QStringLiteral("space-wizard-at-the-right-edge")
                  : QStringLiteral("space-wizard-at-the-left-edge")));
    wizards.spaceWizard()->cancelWizard();
    QVERIFY2(room.contains(opened), qPrintable(frameText(opened) + " on " + frameText(room)));
    // As far over its main window as the screen leaves room: against the edge the window is at.
    if (rightEdge)
        QCOMPARE(opened.right(), room.right());
    else
        QCOMPARE(opened.left(), room.left());
    QVERIFY(qAbs(opened.center().y() - position.y()) <= 2);
}

// The program chooser of "Open version with …", asked from the main window standing off the
// screen's middle beside another program's window: it opens over the main window, where that
// stands, framed by the window manager.
void TstWindowsDesktop::openWithBoxOverItsWindow()
{
    QVERIFY(world());
    CMainFormBase &main = *m_World->window();
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    main.setGeometry(room.x() + room.width() - 760, room.y() + 60, 468, 600);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main, DesktopTest::kWindowManagerMs));
    QWidget other;
    other.setWindowTitle(QStringLiteral("another program"));
    other.setGeometry(room.x() + 20, room.y() + 60, room.width() - 840, 600);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other, DesktopTest::kWindowManagerMs));
    main.activateWindow();
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), &main, DesktopTest::kWindowManagerMs);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("applications"))));
    const QString file = dir.filePath(QStringLiteral("minutes.txt"));
    QFile text(file);
    QVERIFY(text.open(QIODevice::WriteOnly) && text.write("minutes\n") > 0);
    text.close();
    CDesktopLauncher launcher(nullptr, {dir.filePath(QStringLiteral("applications"))});
    launcher.setDialogOwner([&main] { return &main; });
    QRect mainThen;
    const QRect opened
        = DesktopTest::modalFrame([&] { QCOMPARE(launcher.chooseApplication(file), QStringList()); },
            [&](QWidget *) {
                mainThen = DesktopTest::CStacking().frameOnScreen(&main);
                QVERIFY(DesktopTest::desktopPicture(QStringLiteral(QV_SCREENSHOT_DIR "/desktop"),
                    QStringLiteral("open-with-over-the-main-window")));
            });
    const QString where = frameText(opened) + QStringLiteral(" over ") + frameText(mainThen);
    QVERIFY2(opened.isValid(), "the box did not show framed");
    QVERIFY2(room.contains(opened), qPrintable(where));
    QVERIFY2((opened.center() - mainThen.center()).manhattanLength() <= 4, qPrintable(where));
}

int main(int argc, char **argv)
{
    return DesktopTest::runOnDesktop(
        argc, argv, [] { return new TstWindowsDesktop; }, g_Why, g_Desktop);
}

#include "tst_windowsdesktop.moc"
