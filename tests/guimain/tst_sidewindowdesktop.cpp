// The side window on a desktop with a window manager: a display of its own (Xvfb) with openbox,
// another window beside the main window, as two programs side by side. The window manager's list
// tells where the other window is, and the side window goes where it covers none; without a gap
// wide enough it goes over the other window, never over its own main window; it never takes the
// focus. Skipped where the machine has no Xvfb or openbox.
#include "gui/forms/SideWindowMain.h"
#include "gui/forms/linux/CDesktopWindows.h"

#include <QApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QWindow>
#include <QtTest>

#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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
    void theManagerTellsTheOtherWindow();
    void sideWindowBesideItsMainWindow();
};

void TstSideWindowDesktop::initTestCase()
{
    if (!g_Desktop)
        QSKIP(qPrintable(g_Why));
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // The window manager publishes its list once it runs.
    QTRY_VERIFY_WITH_TIMEOUT(listed(), 20000);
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
