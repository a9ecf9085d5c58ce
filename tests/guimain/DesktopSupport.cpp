#include "DesktopSupport.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QPoint>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtTest>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

extern char **environ;

namespace DesktopTest {

CDesktop::~CDesktop()
{
    for (pid_t pid : {m_Manager, m_Server}) {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
}

bool CDesktop::start()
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
    while (spawned && !number.contains('\n') && ::poll(&wait, 1, kWindowManagerMs) > 0) {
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
    if (::posix_spawn(
            &m_Manager, managerPath.constData(), nullptr, nullptr, const_cast<char **>(managerArgs), environ)
        != 0) {
        m_Why = QStringLiteral("openbox did not start");
        return false;
    }
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    return true;
}

int runOnDesktop(
    int argc, char **argv, const std::function<QObject *()> &makeTest, QString &skipWhy, bool &up)
{
    CDesktop desktop;
    up = desktop.start();
    skipWhy = desktop.why();
    if (!up)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    std::unique_ptr<QObject> test(makeTest());
    return QTest::qExec(test.get(), argc, argv);
}

CStacking::CStacking()
    : m_Connection(xcb_connect(nullptr, nullptr))
{
}

CStacking::~CStacking()
{
    xcb_disconnect(m_Connection);
}

bool CStacking::above(const QWidget *upper, const QWidget *lower) const
{
    const xcb_window_t top = frameOf(upper);
    const xcb_window_t bottom = frameOf(lower);
    if (!top || !bottom)
        return false;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_Connection)).data;
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(m_Connection, xcb_query_tree(m_Connection, screen->root), nullptr), &std::free);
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

quint32 CStacking::frameOf(const QWidget *widget) const
{
    if (!widget->windowHandle())
        return 0;
    const xcb_window_t own = xcb_window_t(widget->windowHandle()->winId());
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(m_Connection, xcb_get_window_attributes(m_Connection, own), nullptr),
        &std::free);
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return 0;
    xcb_window_t window = own;
    for (;;) {
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(m_Connection, xcb_query_tree(m_Connection, window), nullptr), &std::free);
        if (!tree)
            return 0;
        if (tree->parent == tree->root)
            return window == own ? 0 : window;
        window = tree->parent;
    }
}

QRect CStacking::frameOnScreen(const QWidget *window) const
{
    const xcb_window_t frame = frameOf(window);
    if (!frame)
        return QRect();
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(m_Connection, xcb_get_geometry(m_Connection, frame), nullptr), &std::free);
    if (!geometry)
        return QRect();
    const int border = geometry->border_width;
    return QRect(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border);
}

namespace {

// The person's pointer and button, through the X server, so that the window manager sees them as
// it sees a person's.
bool pointer(const QStringList &arguments)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    return !tool.isEmpty() && QProcess::execute(tool, arguments) == 0;
}

} // namespace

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

bool desktopPicture(const QString &folder, const QString &name)
{
    return QDir().mkpath(folder)
        && QGuiApplication::primaryScreen()->grabWindow(0).save(folder + QLatin1Char('/') + name + ".png");
}

QRect modalFrame(const std::function<void()> &open, const std::function<void(QWidget *)> &whenShown)
{
    QRect frame;
    QElapsedTimer waited;
    waited.start();
    QTimer poll;
    poll.setInterval(20);
    CStacking server;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        const QRect shown = dialog->windowHandle() && dialog->windowHandle()->isExposed()
            ? server.frameOnScreen(dialog)
            : QRect();
        if (!shown.isValid() && waited.elapsed() < kWindowManagerMs)
            return;
        // Once: the window goes on being the modal one for a moment after it is closed.
        poll.stop();
        if (shown.isValid()) {
            frame = shown;
            if (whenShown)
                whenShown(dialog);
        }
        dialog->reject();
    });
    poll.start();
    open();
    return frame;
}

} // namespace DesktopTest
