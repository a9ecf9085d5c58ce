#pragma once

// A desktop of the test's own for the window tests that need a window manager: a virtual X server
// (Xvfb) on a free display with openbox, processes of the test; the X server's own stacking of the
// windows; the person's pointer and button through the X server (xdotool), so that the window
// manager sees them as a person's; pictures of the whole desktop.

#include <QRect>
#include <QString>

#include <functional>

#include <sys/types.h>

class QObject;
class QPoint;
class QWidget;
struct xcb_connection_t;

namespace DesktopTest {

// How long the X server and its window manager may take to show, frame, move, raise or focus a
// window. Only time can tell that they never will; this is wide enough for a 2-core machine with
// every core busy (a window came up after more than 5 s there).
constexpr int kWindowManagerMs = 180000;

class CDesktop
{
public:
    ~CDesktop();
    // Starts the server and its window manager and points DISPLAY and the toolkit at them; false
    // (with why()) where the machine has neither.
    bool start();
    QString why() const { return m_Why; }

private:
    pid_t m_Server = 0;
    pid_t m_Manager = 0;
    QByteArray m_Display;
    QString m_Why;
};

// Runs the test object's functions on a desktop of their own, the toolkit made after the desktop
// is up; offscreen (the test skipping itself) where there is none. `skipWhy` is set to the reason.
int runOnDesktop(
    int argc, char **argv, const std::function<QObject *()> &makeTest, QString &skipWhy, bool &up);

// The X server's own stacking, apart from the program's window list: the root's children (the
// window manager's frames) from bottom to top.
class CStacking
{
public:
    CStacking();
    ~CStacking();
    CStacking(const CStacking &) = delete;
    CStacking &operator=(const CStacking &) = delete;

    // True when both are shown in their frames and `upper` lies above `lower`.
    bool above(const QWidget *upper, const QWidget *lower) const;
    // The frame the window manager shows the window in, as the X server has it; empty before it
    // is shown framed. Apart from what the toolkit reckons the frame to be.
    QRect frameOnScreen(const QWidget *window) const;

private:
    // The root's child that holds the widget's window once the window manager shows it in its
    // frame; 0 before (a window on its way there lies at the top of the root's children).
    quint32 frameOf(const QWidget *widget) const;

    xcb_connection_t *m_Connection;
};

// The pointer goes to the place of the screen.
bool moveTo(const QPoint &where);
// The left button is pressed and released where the pointer is.
bool click();
bool clickAt(const QPoint &where);

// A picture of the whole desktop, `folder`/`name`.png, as a person sees it.
bool desktopPicture(const QString &folder, const QString &name);

// Runs `open`, which returns once its modal window is closed: the window is taken (its frame as
// the X server has it, and `whenShown` done) and closed once the window manager shows it framed;
// an empty frame when that did not come within the bound.
QRect modalFrame(const std::function<void()> &open, const std::function<void(QWidget *)> &whenShown);

} // namespace DesktopTest
