#pragma once

#include <QList>
#include <QRect>

// Where the side window goes beside its main window. Beside it, left or right as before, but on a
// side where it covers no window of another program (or another of ours); when neither side has
// that room on the screen, over the edge of its own main window, which it then covers instead of
// another's. Without word of the other windows (offscreen, a desktop that does not tell) it goes
// beside its main window as it always did: left when it fits there, else right.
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
    // Only the right side.
    bool forceRight = false;
};

struct SPlace
{
    QRect geometry;
    // The window's inner border faces left (it sits left of the main window, or over its left edge).
    bool leftSide = false;
    // It lies over its own main window's edge: neither side had room.
    bool overMain = false;
};

SPlace place(const SRequest &request);

} // namespace CSideWindowPlacement
