#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QtGlobal>

// The windows of the desktop as its window manager lists them (X11: _NET_CLIENT_LIST_STACKING and
// the frames it draws, _NET_FRAME_EXTENTS), for placing a window where it covers no other.
namespace CDesktopWindows {

// The frames of the shown windows of the current desktop, all but those named (window ids), in
// the coordinates Qt places windows in, bottom to top as the window manager stacks them. False when the
// desktop does not tell: no X11 display (the offscreen and Wayland platforms), or no window manager that
// keeps the list.
bool otherFrames(const QList<quint64> &except, QList<QRect> &frames);

// The frames of the shown windows stacked above `window`, all but those named, bottom to top.
// False when the desktop does not tell: no stacking list, or `window` not in it.
bool framesAbove(quint64 window, const QList<quint64> &except, QList<QRect> &frames);

// Those of `windows` the window manager lists, bottom to top as it stacks them (not those it shows
// no frame for yet). False (none) when the desktop does not tell.
bool stackingOrder(const QList<quint64> &windows, QList<quint64> &listed);

// True for the window manager's word that it stacked the desktop's windows anew (X11: a change of
// the root's _NET_CLIENT_LIST_STACKING), as the toolkit's native event filter hands events on.
bool isStackingChange(const QByteArray &eventType, void *message);

} // namespace CDesktopWindows
