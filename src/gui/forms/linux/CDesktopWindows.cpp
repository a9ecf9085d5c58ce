/*
 * Asks the X server which windows the desktop shows, where their frames lie and how they are
 * stacked, so that the side window can keep clear of them or rise above them. The window queries
 * first fetch the desktop's list through stackedWindows; the two that report frames then pass it
 * to shownFrames, which drops what the person cannot see and converts the rest to Qt's
 * coordinates. All share one connection and one set of atoms, made on first use and kept by
 * display(). A false result means the desktop gave no answer, which callers must tell apart from a
 * true one with an empty list.
 */
#include "CDesktopWindows.h"

#include "threading/LogMessageTemplate.h"

#include <QGuiApplication>
#include <QVector>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <utility>

namespace {

// A connection of our own to the display Qt shows its windows on: window ids are the server's,
// the same on every connection.
struct SAtoms
{
    // XCB_ATOM_NONE doubles as the mark for "not found yet": atomsOf asks again just for the
    // members that still hold it.
    xcb_atom_t stacking = XCB_ATOM_NONE;
    xcb_atom_t clientList = XCB_ATOM_NONE;
    xcb_atom_t currentDesktop = XCB_ATOM_NONE;
    xcb_atom_t wmDesktop = XCB_ATOM_NONE;
    xcb_atom_t wmState = XCB_ATOM_NONE;
    xcb_atom_t hidden = XCB_ATOM_NONE;
    xcb_atom_t wmType = XCB_ATOM_NONE;
    xcb_atom_t dock = XCB_ATOM_NONE;
    xcb_atom_t desktopType = XCB_ATOM_NONE;
    xcb_atom_t extents = XCB_ATOM_NONE;
};

// Owns its connection: display() keeps the one instance until the program ends, and dropping it
// earlier, as when no screen is found, disconnects too.
struct SDisplay
{
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = 0;
    // Asked once: a window manager that starts later makes its names then, so the ones not there
    // yet are asked again (atomsComplete).
    SAtoms atoms;
    bool atomsComplete = false;

    ~SDisplay()
    {
        if (connection)
            xcb_disconnect(connection);
    }
};

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    // The 1 asks for existing names only, so nothing is created on the server; a name nobody has
    // made yet comes back as XCB_ATOM_NONE, like a failed request.
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 1, uint16_t(qstrlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

const SAtoms &atomsOf(SDisplay &shown)
{
    if (shown.atomsComplete)
        return shown.atoms;
    xcb_connection_t *c = shown.connection;
    SAtoms &a = shown.atoms;
    for (auto entry : {std::make_pair(&a.stacking, "_NET_CLIENT_LIST_STACKING"),
             std::make_pair(&a.clientList, "_NET_CLIENT_LIST"),
             std::make_pair(&a.currentDesktop, "_NET_CURRENT_DESKTOP"),
             std::make_pair(&a.wmDesktop, "_NET_WM_DESKTOP"), std::make_pair(&a.wmState, "_NET_WM_STATE"),
             std::make_pair(&a.hidden, "_NET_WM_STATE_HIDDEN"),
             std::make_pair(&a.wmType, "_NET_WM_WINDOW_TYPE"),
             std::make_pair(&a.dock, "_NET_WM_WINDOW_TYPE_DOCK"),
             std::make_pair(&a.desktopType, "_NET_WM_WINDOW_TYPE_DESKTOP"),
             std::make_pair(&a.extents, "_NET_FRAME_EXTENTS")}) {
        // Each missing name costs a round trip of its own, so those already found are skipped;
        // once all are there, the early return above spares the server altogether.
        if (*entry.first == XCB_ATOM_NONE)
            *entry.first = atom(c, entry.second);
    }
    shown.atomsComplete = a.stacking != XCB_ATOM_NONE && a.clientList != XCB_ATOM_NONE
        && a.currentDesktop != XCB_ATOM_NONE && a.wmDesktop != XCB_ATOM_NONE && a.wmState != XCB_ATOM_NONE
        && a.hidden != XCB_ATOM_NONE && a.wmType != XCB_ATOM_NONE && a.dock != XCB_ATOM_NONE
        && a.desktopType != XCB_ATOM_NONE && a.extents != XCB_ATOM_NONE;
    return a;
}

SDisplay *display()
{
    // Runs once per process: a null result, from another platform or a failed connection, is kept
    // as well and never tried again.
    static const std::unique_ptr<SDisplay> shown = []() -> std::unique_ptr<SDisplay> {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return nullptr;
        int number = 0;
        xcb_connection_t *connection = xcb_connect(nullptr, &number);
        // xcb reports failure through an error state on the object it returns, and that object
        // still has to be disconnected to be freed.
        if (!connection || xcb_connection_has_error(connection)) {
            if (connection)
                xcb_disconnect(connection);
            QV_LOG_WARNING << "no connection to the X display: other windows are not known";
            return nullptr;
        }
        auto result = std::make_unique<SDisplay>();
        result->connection = connection;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        // xcb_connect sets `number` to the screen named in DISPLAY: with ":0.1" it is 1, so the
        // loop steps once and the second screen's root is used.
        for (int i = 0; screens.rem && i < number; ++i)
            xcb_screen_next(&screens);
        if (!screens.rem)
            return nullptr;
        result->root = screens.data->root;
        return result;
    }();
    return shown.get();
}

using TReply = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>;

// The 32-bit values of a property; none when it is not there (`present` tells which).
QVector<quint32> values(
    xcb_connection_t *connection, xcb_get_property_cookie_t cookie, bool *present = nullptr)
{
    // The reply is null when the request failed, for instance because the window was destroyed
    // after it was listed; the caller then gets an empty list.
    TReply reply(xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    QVector<quint32> out;
    // A property that exists but holds nothing counts as present: an empty window list is an
    // answer, a missing one is not.
    if (present)
        *present = reply && reply->type != XCB_ATOM_NONE;
    if (!reply || reply->format != 32)
        return out;
    const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    // The length comes in bytes: 12 bytes are 3 values.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out.append(data[i]);
    return out;
}

xcb_get_property_cookie_t ask(
    xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type, uint32_t length)
{
    // Only queues the request; the wait comes when values() collects the reply. `length` counts
    // 32-bit units, so 64 allows up to 64 atoms.
    return xcb_get_property(connection, 0, window, property, type, 0, length);
}

} // namespace

namespace {

// The desktop's window list, from bottom to top where the window manager keeps the stacking (else
// as it lists them, unless `inOrder` asks for the stacking); false when the desktop does not tell.
bool stackedWindows(SDisplay *&shown, QVector<quint32> &windows, bool inOrder)
{
    shown = display();
    if (!shown)
        return false;
    xcb_connection_t *c = shown->connection;
    // A broken xcb connection does not recover, so from then on each query ends here.
    if (xcb_connection_has_error(c))
        return false;
    const SAtoms &a = atomsOf(*shown);
    if (a.stacking == XCB_ATOM_NONE && a.clientList == XCB_ATOM_NONE)
        return false;
    // A bound on what one list may hold; a desktop has far fewer windows.
    const uint32_t cMaxWindows = 4096;
    bool listed = false;
    // If only the stacking atom is missing, this request fails on the server, `listed` stays false
    // and the plain client list gets its turn below.
    windows = values(c, ask(c, shown->root, a.stacking, XCB_ATOM_WINDOW, cMaxWindows), &listed);
    // With `inOrder` there is no fallback: a place in the plain list says nothing about which
    // window lies above which.
    if (!listed && !inOrder)
        windows = values(c, ask(c, shown->root, a.clientList, XCB_ATOM_WINDOW, cMaxWindows), &listed);
    // Without the list there is no word of the others, not "there are none".
    return listed;
}

// The frames of those of `windows` that are shown on the current desktop, but the ones named.
void shownFrames(
    SDisplay &shown, const QVector<quint32> &windows, const QList<quint64> &except, QList<QRect> &frames)
{
    xcb_connection_t *c = shown.connection;
    const SAtoms &a = atomsOf(shown);
    // An atom not found makes its request fail and its list come back empty; the checks below then
    // let the window through rather than drop it.
    const xcb_atom_t wmDesktop = a.wmDesktop;
    const xcb_atom_t wmState = a.wmState;
    const xcb_atom_t hidden = a.hidden;
    const xcb_atom_t wmType = a.wmType;
    const xcb_atom_t dock = a.dock;
    const xcb_atom_t desktopType = a.desktopType;
    const xcb_atom_t extents = a.extents;
    const QVector<quint32> current = values(c, ask(c, shown.root, a.currentDesktop, XCB_ATOM_CARDINAL, 1));
    struct SAsked
    {
        xcb_window_t window;
        xcb_get_property_cookie_t desktop;
        xcb_get_property_cookie_t state;
        xcb_get_property_cookie_t type;
        xcb_get_property_cookie_t frame;
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
    };
    // All questions first, then the answers: one round trip for the whole desktop.
    QVector<SAsked> asked;
    for (quint32 window : qAsConst(windows)) {
        if (except.contains(window))
            continue;
        // The initialisers run in the order of SAsked's members, so both must stay in step. Seven
        // requests go out per window: 20 windows make 140 requests, but not 140 waits.
        asked.append({window, ask(c, window, wmDesktop, XCB_ATOM_CARDINAL, 1),
            ask(c, window, wmState, XCB_ATOM_ATOM, 64), ask(c, window, wmType, XCB_ATOM_ATOM, 64),
            ask(c, window, extents, XCB_ATOM_CARDINAL, 4), xcb_get_window_attributes(c, window),
            xcb_get_geometry(c, window), xcb_translate_coordinates(c, window, shown.root, 0, 0)});
    }
    // X counts in native pixels, Qt's window geometry in device-independent ones.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    for (const SAsked &one : qAsConst(asked)) {
        // All seven replies are collected before the first `continue`; a reply left unfetched
        // would stay queued in the connection.
        const QVector<quint32> desktop = values(c, one.desktop);
        const QVector<quint32> state = values(c, one.state);
        const QVector<quint32> type = values(c, one.type);
        const QVector<quint32> frame = values(c, one.frame);
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
            xcb_get_window_attributes_reply(c, one.attributes, nullptr), &std::free);
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
            xcb_get_geometry_reply(c, one.geometry, nullptr), &std::free);
        // A window manager usually puts the client inside a frame window, which makes the plain
        // geometry relative to that frame; translating the point 0,0 gives the position on the
        // root.
        std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> origin(
            xcb_translate_coordinates_reply(c, one.origin, nullptr), &std::free);
        // Gone meanwhile, or not shown.
        if (!attributes || !geometry || !origin || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        // A window is dropped only when both desktops are known and differ; 0xFFFFFFFF in
        // _NET_WM_DESKTOP marks a window shown on all of them.
        if (!desktop.isEmpty() && !current.isEmpty() && desktop.first() != current.first()
            && desktop.first() != 0xFFFFFFFFu)
            continue;
        if (state.contains(hidden) || type.contains(dock) || type.contains(desktopType))
            continue;
        // _NET_FRAME_EXTENTS lists left, right, top, bottom, in that order. Without it the client
        // area alone counts as the frame.
        const int left = frame.size() == 4 ? int(frame.at(0)) : 0;
        const int right = frame.size() == 4 ? int(frame.at(1)) : 0;
        const int top = frame.size() == 4 ? int(frame.at(2)) : 0;
        const int bottom = frame.size() == 4 ? int(frame.at(3)) : 0;
        // A client of 800x600 at 100,130 with extents 1, 1, 30, 1 gives 802x631 at 99,100; at a
        // ratio of 2 that is reported as 401x316 at 50,50.
        const QRect native(origin->dst_x - left, origin->dst_y - top, geometry->width + left + right,
            geometry->height + top + bottom);
        frames.append(QRect(qRound(native.x() / ratio), qRound(native.y() / ratio),
            qRound(native.width() / ratio), qRound(native.height() / ratio)));
    }
}

} // namespace

bool CDesktopWindows::otherFrames(const QList<quint64> &except, QList<QRect> &frames)
{
    // Cleared before anything can fail, so a false result never leaves frames from an earlier
    // call.
    frames.clear();
    SDisplay *shown = nullptr;
    QVector<quint32> windows;
    if (!stackedWindows(shown, windows, false))
        return false;
    shownFrames(*shown, windows, except, frames);
    return true;
}

bool CDesktopWindows::framesAbove(quint64 window, const QList<quint64> &except, QList<QRect> &frames)
{
    frames.clear();
    SDisplay *shown = nullptr;
    QVector<quint32> windows;
    if (!stackedWindows(shown, windows, true))
        return false;
    const int at = windows.indexOf(quint32(window));
    // Not listed (not shown, or a desktop that lists no such window): no word of what covers it.
    if (at < 0)
        return false;
    // The list runs from bottom to top, so all after `at` lies above: at 1 of 4 leaves the last
    // two. For the topmost window nothing is left, and the answer is true with no frames.
    shownFrames(*shown, windows.mid(at + 1), except, frames);
    return true;
}

bool CDesktopWindows::stackingOrder(const QList<quint64> &windows, QList<quint64> &listed)
{
    listed.clear();
    SDisplay *shown = nullptr;
    QVector<quint32> stacked;
    if (!stackedWindows(shown, stacked, true))
        return false;
    // Walking the desktop's list, not the caller's, is what puts the result in stacking order. Ids
    // the desktop does not list are left out without failing; the caller has to compare if it
    // needs them all.
    for (quint32 window : qAsConst(stacked)) {
        if (windows.contains(window))
            listed.append(window);
    }
    return true;
}

bool CDesktopWindows::isStackingChange(const QByteArray &eventType, void *message)
{
    if (!message || eventType != QByteArrayLiteral("xcb_generic_event_t"))
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit only marks an event sent by another client, so it is masked off: 0x9c and 0x1c
    // are both a property change.
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    // Looked up only after the cheap tests, since the filter sees every native event of the
    // program.
    SDisplay *shown = display();
    if (!shown)
        return false;
    const auto *change = static_cast<const xcb_property_notify_event_t *>(message);
    // Atoms are the server's: the same on the toolkit's connection as on ours.
    const xcb_atom_t stacking = atomsOf(*shown).stacking;
    return stacking != XCB_ATOM_NONE && change->window == shown->root && change->atom == stacking;
}
