#pragma once

#include <QList>
#include <QRect>

// Where the side window goes beside its main window. Beside it, left or right as before, but on a
// side where it covers no window of another program (or another of ours). It never covers its own
// main window: when neither side has room for its whole width, it goes narrower on the side with
// more room; when even that room is too narrow, it goes beside its main window over the other
// windows, and only when the screen itself has no room beside it stays off until there is. Without word
// of the other windows (offscreen, a desktop that does not tell) it goes beside its main window as
// it always did: left when it fits there, else right.
namespace CSideWindowPlacement {

struct SRequest
{
    // The screen's room for windows (panels left out); empty: unknown, then any place fits.
    QRect available;
    // The main window's frame.
    QRect mainFrame;
    // The frames of the desktop's other shown windows, when `othersKnown`.
    QList<QRect> others;
    bool othersKnown = false;
    // The side window's width.
    int width = 300;
    // The narrowest it may become where the room beside is short.
    int minWidth = 200;
    // Only the right side.
    bool forceRight = false;
};

struct SPlace
{
    // Empty when it stays off.
    QRect geometry;
    // The window's inner border faces left (it sits left of the main window).
    bool leftSide = false;
    // False: no room beside the main window; the side window is not shown.
    bool shown = true;
    // Narrower than asked: the room beside was short.
    bool shrunk = false;
    // Over other windows: none of the desktop's gaps beside the main window was wide enough.
    bool overOthers = false;
};

SPlace place(const SRequest &request);

// Whether the side window at `frame` is covered: a window stacked above it (`above`) lies across it.
bool covered(const QRect &frame, const QList<QRect> &above);

} // namespace CSideWindowPlacement
