#include "CSideWindowPlacement.h"

namespace {

// Left of the main window only with room to spare before the screen's edge (as the side window
// always chose); right of it up to the edge.
bool fitsLeft(const QRect &place, const QRect &available)
{
    return available.isValid() ? place.left() > available.left() : place.left() > 0;
}

bool fitsRight(const QRect &place, const QRect &available)
{
    return !available.isValid() || place.right() <= available.right();
}

// A window the main window lies wholly inside lies behind it (a maximised window, the desktop):
// the side window beside the main window covers it wherever it goes.
bool behindMain(const QRect &other, const QRect &mainFrame)
{
    return other.contains(mainFrame);
}

bool coversAnother(const QRect &place, const CSideWindowPlacement::SRequest &request)
{
    for (const QRect &other : request.others) {
        if (other.isValid() && !behindMain(other, request.mainFrame) && place.intersects(other))
            return true;
    }
    return false;
}

} // namespace

CSideWindowPlacement::SPlace CSideWindowPlacement::place(const SRequest &request)
{
    const QRect &frame = request.mainFrame;
    const int width = qMax(request.width, 1);
    const int height = qMax(frame.height(), 1);
    const QRect left(frame.x() - width, frame.y(), width, height);
    const QRect right(frame.x() + frame.width(), frame.y(), width, height);
    const bool leftFits = !request.forceRight && fitsLeft(left, request.available);
    const bool rightFits = fitsRight(right, request.available);

    SPlace place;
    if (!request.othersKnown) {
        place.leftSide = leftFits;
        place.geometry = leftFits ? left : right;
        return place;
    }
    if (leftFits && !coversAnother(left, request)) {
        place.leftSide = true;
        place.geometry = left;
        return place;
    }
    if (rightFits && !coversAnother(right, request)) {
        place.geometry = right;
        return place;
    }
    // No room beside: over the main window's own edge, on the side it would have taken.
    place.overMain = true;
    place.leftSide = leftFits;
    place.geometry = leftFits ? QRect(frame.x(), frame.y(), width, height)
                              : QRect(frame.x() + frame.width() - width, frame.y(), width, height);
    return place;
}
