// The side window on a desktop with a window manager: a display of its own (Xvfb) with openbox,
// another window beside the main window, as two programs side by side. The window manager's list
// tells where the other window is, and the side window goes where it covers none; without a gap
// wide enough it goes over the other window, never over its own main window, and is above it
// whenever it shows and whenever the main window is clicked or moved; the main window's "Side
// panel" button brings a covered side window up and hides only one that can be seen; it never
// takes the focus. The person's clicks go through the X server (xdotool), as a person's do, and the
// stacking is read from the server itself. Pictures of the desktop go to the screenshots. Skipped
// where the machine has no Xvfb or openbox.
#include "MainWindowSupport.h"

#include "gui/forms/CMainFormBase.h"
#include "gui/forms/SideWindowMain.h"
#include "gui/forms/linux/CDesktopWindows.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest>

#include <memory>

#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

extern char **environ;

namespace {

// The desktop: a virtual X server and its window manager, processes of this test.
class CDesktop
{
public:
    ~CDesktop()
    {
        for (pid_t pid : {m_Manager, m_Server}) {
            if (pid > 0) {
                ::kill(pid, SIGTERM);
                ::waitpid(pid, nullptr, 0);
            }
        }
    }

    bool start()
    {
        const QString server = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString manager = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (server.isEmpty() || manager.isEmpty()) {
            m_Why = QStringLiteral("no Xvfb or openbox on this machine");
            return false;
        }
        int pipe[2];
        if (::pipe(pipe) != 0)
            return false;
        // The server picks a free display and writes its number; nothing outside this machine
        // reaches it.
        const QByteArray fd = QByteArray::number(pipe[1]);
        const QByteArray serverPath = server.toLocal8Bit();
        const char *serverArgs[] = {serverPath.constData(), "-displayfd", fd.constData(), "-screen", "0",
            "1600x1000x24", "-nolisten", "tcp", "-ac", nullptr};
        const bool spawned = ::posix_spawn(&m_Server, serverPath.constData(), nullptr, nullptr,
                                 const_cast<char **>(serverArgs), environ)
            == 0;
        ::close(pipe[1]);
        QByteArray number;
        struct pollfd wait = {pipe[0], POLLIN, 0};
        while (spawned && !number.contains('\n') && ::poll(&wait, 1, 30000) > 0) {
            char buffer[16];
            const ssize_t got = ::read(pipe[0], buffer, sizeof(buffer));
            if (got <= 0)
                break;
            number.append(buffer, int(got));
        }
        ::close(pipe[0]);
        if (!number.contains('\n')) {
            m_Why = QStringLiteral("Xvfb did not come up");
            return false;
        }
        m_Display = ":" + number.trimmed();
        ::setenv("DISPLAY", m_Display.constData(), 1);
        const QByteArray managerPath = manager.toLocal8Bit();
        const char *managerArgs[] = {managerPath.constData(), "--sm-disable", nullptr};
        if (::posix_spawn(&m_Manager, managerPath.constData(), nullptr, nullptr,
                const_cast<char **>(managerArgs), environ)
            != 0) {
            m_Why = QStringLiteral("openbox did not start");
            return false;
        }
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        return true;
    }

    QString why() const { return m_Why; }

private:
    pid_t m_Server = 0;
    pid_t m_Manager = 0;
    QByteArray m_Display;
    QString m_Why;
};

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

// The X server's own stacking, apart from the program's window list: the root's children (the
// window manager's frames) from bottom to top.
class CStacking
{
public:
    CStacking()
        : m_Connection(xcb_connect(nullptr, nullptr))
    {
    }
    ~CStacking() { xcb_disconnect(m_Connection); }
    CStacking(const CStacking &) = delete;
    CStacking &operator=(const CStacking &) = delete;

    // True when both are shown in their frames and `upper` lies above `lower`.
    bool above(const QWidget *upper, const QWidget *lower) const
    {
        const xcb_window_t top = frameOf(upper);
        const xcb_window_t bottom = frameOf(lower);
        if (!top || !bottom)
            return false;
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_Connection)).data;
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(m_Connection, xcb_query_tree(m_Connection, screen->root), nullptr),
            &std::free);
        if (!tree)
            return false;
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        int topAt = -1;
        int bottomAt = -1;
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            if (children[i] == top)
                topAt = i;
            if (children[i] == bottom)
                bottomAt = i;
        }
        return bottomAt >= 0 && topAt > bottomAt;
    }

private:
    // The root's child that holds the widget's window once the window manager shows it in its
    // frame; 0 before (a window on its way there lies at the top of the root's children).
    xcb_window_t frameOf(const QWidget *widget) const
    {
        if (!widget->windowHandle())
            return 0;
        const xcb_window_t own = xcb_window_t(widget->windowHandle()->winId());
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
            xcb_get_window_attributes_reply(
                m_Connection, xcb_get_window_attributes(m_Connection, own), nullptr),
            &std::free);
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            return 0;
        xcb_window_t window = own;
        for (;;) {
            std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
                xcb_query_tree_reply(m_Connection, xcb_query_tree(m_Connection, window), nullptr),
                &std::free);
            if (!tree)
                return 0;
            if (tree->parent == tree->root)
                return window == own ? 0 : window;
            window = tree->parent;
        }
    }

    xcb_connection_t *m_Connection;
};

// The person's pointer and button, through the X server, so that the window manager sees them as
// it sees a person's.
bool pointer(const QStringList &arguments)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    return !tool.isEmpty() && QProcess::execute(tool, arguments) == 0;
}

bool moveTo(const QPoint &where)
{
    return pointer({QStringLiteral("mousemove"), QString::number(where.x()), QString::number(where.y())});
}

bool click()
{
    return pointer({QStringLiteral("click"), QStringLiteral("1")});
}

bool clickAt(const QPoint &where)
{
    return moveTo(where) && click();
}

// A picture of the whole desktop for the screenshots, as a person sees it.
bool desktopPicture(const QString &name)
{
    const QString folder = QStringLiteral(QV_SCREENSHOT_DIR "/desktop");
    return QDir().mkpath(folder)
        && QGuiApplication::primaryScreen()->grabWindow(0).save(folder + QLatin1Char('/') + name + ".png");
}

bool listed()
{
    QList<QRect> frames;
    return CDesktopWindows::otherFrames({}, frames);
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

private:
    // The program's main window on the left half, its side window open right of it over another
    // program's window on the right half, which the person clicked last: the side window under it.
    bool buriedBesideAnotherProgram();

    std::unique_ptr<MainWindowTest::CMainWorld> m_World;
    std::unique_ptr<QWidget> m_Other;
};

void TstSideWindowDesktop::initTestCase()
{
    if (!g_Desktop)
        QSKIP(qPrintable(g_Why));
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // The window manager publishes its list once it runs.
    QTRY_VERIFY_WITH_TIMEOUT(listed(), 20000);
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
    QVERIFY(QTest::qWaitForWindowExposed(&mine));
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    // Framed by the window manager: the frame Qt reports is the one the list gives.
    QTRY_VERIFY(other.frameGeometry() != other.geometry());
    QTRY_COMPARE(framesBut({&mine}), QList<QRect> {other.frameGeometry()});
    // Hidden, it is no longer there to cover.
    other.hide();
    QTRY_COMPARE(framesBut({&mine}), QList<QRect>());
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
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    QTRY_COMPARE(framesBut({&main}), QList<QRect> {other.frameGeometry()});
    other.activateWindow();
    QTRY_COMPARE(QGuiApplication::focusWindow(), other.windowHandle());

    CAnimatedSideWindow side(&main);
    side.setTargetWidth(300);
    side.doShow();
    // No gap beside ours is wide enough: it goes right of ours over the other program's window,
    // never over its own main window.
    QVERIFY(QTest::qWaitForWindowExposed(&side));
    QTRY_COMPARE(side.x(), main.frameGeometry().x() + main.frameGeometry().width());
    QVERIFY(!main.frameGeometry().intersects(side.frameGeometry()));
    QCOMPARE(side.width(), 300);
    // It took no focus: the other program keeps it.
    QCOMPARE(QGuiApplication::focusWindow(), other.windowHandle());

    // The other program goes away: the side window stays beside ours when it follows it.
    other.hide();
    QTRY_COMPARE(framesBut({&main, &side}), QList<QRect>());
    side.onParentMoved();
    QTRY_COMPARE(side.x(), main.frameGeometry().x() + main.frameGeometry().width());
    QVERIFY(!main.frameGeometry().intersects(side.frameGeometry()));
    QCOMPARE(side.width(), 300);
    side.doHide();
}

bool TstSideWindowDesktop::buriedBesideAnotherProgram()
{
    if (!m_World) {
        QLocale::setDefault(QLocale::c());
        m_World = std::make_unique<MainWindowTest::CMainWorld>("sidewindowdesktop");
        if (!m_World->isValid())
            return false;
        m_World->window()->readSettings();
    }
    CMainFormBase &main = *m_World->window();
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    main.setGeometry(room.x() + 10, room.y() + 40, room.width() / 2 - 40, room.height() - 200);
    main.show();
    if (!QTest::qWaitForWindowExposed(&main))
        return false;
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
    if (!QTest::qWaitForWindowExposed(m_Other.get()) || !QTest::qWaitForWindowExposed(&side))
        return false;
    // Over the other window, not over its own main window.
    if (!QTest::qWaitFor([&] {
            return side.geometry().intersects(m_Other->frameGeometry())
                && side.x() >= main.frameGeometry().right();
        }))
        return false;
    // The person clicks the other program's window where the side window does not lie.
    CStacking stacking;
    return clickAt(m_Other->frameGeometry().topRight() + QPoint(-40, 100))
        && QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == m_Other->windowHandle(); })
        && QTest::qWaitFor([&] { return stacking.above(m_Other.get(), &side); });
}

void TstSideWindowDesktop::sideWindowAboveTheWindowItLiesOver_data()
{
    QTest::addColumn<QString>("then");
    QTest::newRow("opened again") << "opened";
    QTest::newRow("its main window clicked") << "clicked";
    QTest::newRow("its main window moved") << "moved";
}

void TstSideWindowDesktop::sideWindowAboveTheWindowItLiesOver()
{
    QFETCH(QString, then);
    QVERIFY(buriedBesideAnotherProgram());
    CMainFormBase &main = *m_World->window();
    CAnimatedSideWindow &side = *main.getSideWindow();
    CStacking stacking;
    if (then == QLatin1String("opened")) {
        main.hideSideBar();
        QVERIFY(side.isHidden());
        main.onClickedSidebar();
    } else if (then == QLatin1String("clicked")) {
        QVERIFY(clickAt(main.frameGeometry().center()));
        QTRY_COMPARE(QGuiApplication::focusWindow(), main.windowHandle());
    } else {
        const QPoint to = main.pos() + QPoint(0, 40);
        main.move(to);
        QTRY_COMPARE(main.frameGeometry().topLeft(), to);
        QTRY_COMPARE(side.y(), main.frameGeometry().y());
    }
    QTRY_VERIFY(stacking.above(&side, m_Other.get()));
    QVERIFY(side.isVisible());
    QVERIFY(!main.frameGeometry().intersects(side.frameGeometry()));
    // Raised, never activated: the focus stays where the person put it.
    QVERIFY(QGuiApplication::focusWindow() != side.windowHandle());
    if (then != QLatin1String("clicked"))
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
    QVERIFY(buriedBesideAnotherProgram());
    CMainFormBase &main = *m_World->window();
    CAnimatedSideWindow &side = *main.getSideWindow();
    CStacking stacking;
    if (state != QLatin1String("covered")) {
        // The person brings the main window forward (the side window with it).
        QVERIFY(clickAt(main.frameGeometry().center()));
        QTRY_COMPARE(QGuiApplication::focusWindow(), main.windowHandle());
        QTRY_VERIFY(stacking.above(&side, m_Other.get()));
    }
    if (state == QLatin1String("raised")) {
        // Another program comes up without taking the focus from ours.
        m_Other->raise();
        QTRY_VERIFY(stacking.above(m_Other.get(), &side));
        QCOMPARE(QGuiApplication::focusWindow(), main.windowHandle());
    }
    if (by == QLatin1String("person") && state == QLatin1String("covered"))
        QVERIFY(desktopPicture(QStringLiteral("side-window-covered")));
    QToolBar *bar = main.findChild<QToolBar *>(QStringLiteral("tlBarMitglieder"));
    QVERIFY(bar);
    QWidget *button = bar->widgetForAction(main.form().actnGUISideBarHide);
    QVERIFY(button && button->isVisible());
    QSignalSpy clicked(main.form().actnGUISideBarHide, &QAction::triggered);
    if (by == QLatin1String("person")) {
        // As a person clicks: the pointer comes onto the button, then presses it.
        QVERIFY(moveTo(button->mapToGlobal(button->rect().center())));
        QTRY_VERIFY(button->underMouse());
        QVERIFY(click());
    } else {
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The click is done once the button is released.
    QTRY_COMPARE(clicked.count(), 1);
    if (staysOpen) {
        QTRY_VERIFY(stacking.above(&side, m_Other.get()));
        QVERIFY(side.isVisible());
        QVERIFY(main.form().actnGUISideBarHide->isVisible());
        QVERIFY(QGuiApplication::focusWindow() != side.windowHandle());
        if (by == QLatin1String("person") && state == QLatin1String("covered"))
            QVERIFY(desktopPicture(QStringLiteral("side-window-brought-up")));
    } else {
        QTRY_VERIFY(side.isHidden());
        QVERIFY(main.form().actnGUISideBarShow->isVisible());
    }
}

int main(int argc, char **argv)
{
    CDesktop desktop;
    g_Desktop = desktop.start();
    g_Why = desktop.why();
    if (!g_Desktop)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    TstSideWindowDesktop test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sidewindowdesktop.moc"
