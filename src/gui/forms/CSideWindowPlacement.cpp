#include "CSideWindowPlacement.h"

#include <climits>

namespace {

// Left of the main window only with room to spare before the screen's edge (as the side window
// always chose).
bool fitsLeft(const QRect &place, const QRect &available)
{
    return available.isValid() ? place.left() > available.left() : place.left() > 0;
}

// A window the main window lies wholly inside lies behind it (a maximised window, the desktop):
// the side window beside the main window covers it wherever it goes.
bool behindMain(const QRect &other, const QRect &mainFrame)
{
    return other.contains(mainFrame);
}

// The others a side window of the main window's height could meet beside it.
bool besideMain(const QRect &other, const QRect &mainFrame, int height)
{
    return other.isValid() && !behindMain(other, mainFrame) && other.top() <= mainFrame.top() + height - 1
        && other.bottom() >= mainFrame.top();
}

// The widest side window left of the main window that stays on the screen (with room to spare, as
// fitsLeft) and covers no other window.
int roomLeft(const CSideWindowPlacement::SRequest &request, int height)
{
    const QRect &frame = request.mainFrame;
    int room = frame.left() - (request.available.isValid() ? request.available.left() : 0) - 1;
    for (const QRect &other : request.others) {
        if (!besideMain(other, frame, height) || other.left() >= frame.left())
            continue;
        room = other.right() >= frame.left() ? 0 : qMin(room, frame.left() - 1 - other.right());
    }
    return qMax(room, 0);
}

// The widest side window right of the main window that stays on the screen and covers no other.
int roomRight(const CSideWindowPlacement::SRequest &request, int height)
{
    const QRect &frame = request.mainFrame;
    int room = request.available.isValid() ? request.available.right() - frame.right() : INT_MAX;
    for (const QRect &other : request.others) {
        if (!besideMain(other, frame, height) || other.right() <= frame.right())
            continue;
        room = other.left() <= frame.right() ? 0 : qMin(room, other.left() - frame.right() - 1);
    }
    return qMax(room, 0);
}

} // namespace

CSideWindowPlacement::SPlace CSideWindowPlacement::place(const SRequest &request)
{
    const QRect &frame = request.mainFrame;
    const int width = qMax(request.width, 1);
    const int height = qMax(frame.height(), 1);
    auto leftOf = [&](int w) { return QRect(frame.x() - w, frame.y(), w, height); };
    auto rightOf = [&](int w) { return QRect(frame.x() + frame.width(), frame.y(), w, height); };

    SPlace place;
    if (!request.othersKnown) {
        const bool leftFits = !request.forceRight && fitsLeft(leftOf(width), request.available);
        place.leftSide = leftFits;
        place.geometry = leftFits ? leftOf(width) : rightOf(width);
        return place;
    }
    const int left = request.forceRight ? 0 : roomLeft(request, height);
    const int right = roomRight(request, height);
    if (left >= width) {
        place.leftSide = true;
        place.geometry = leftOf(width);
        return place;
    }
    if (right >= width) {
        place.geometry = rightOf(width);
        return place;
    }
    // Short of room on both sides: narrower on the roomier one, never over the main window.
    const int least = qMin(qMax(request.minWidth, 1), width);
    const int room = qMax(left, right);
    if (room >= least) {
        place.shrunk = true;
        place.leftSide = left >= right;
        place.geometry = place.leftSide ? leftOf(room) : rightOf(room);
        return place;
    }
    // Other windows stand close on both sides: the person asked for it, so it goes beside its main
    // window over the other window rather than not at all, as far as the screen has room.
    SRequest screenOnly = request;
    screenOnly.others.clear();
    const int screenLeft = request.forceRight ? 0 : roomLeft(screenOnly, height);
    const int screenRight = roomRight(screenOnly, height);
    if (screenLeft >= width || screenRight >= width) {
        place.leftSide = screenLeft >= width;
        place.geometry = place.leftSide ? leftOf(width) : rightOf(width);
        place.overOthers = true;
        return place;
    }
    const int screenRoom = qMax(screenLeft, screenRight);
    if (screenRoom < least) {
        place.shown = false;
        return place;
    }
    place.shrunk = true;
    place.overOthers = true;
    place.leftSide = screenLeft >= screenRight;
    place.geometry = place.leftSide ? leftOf(screenRoom) : rightOf(screenRoom);
    return place;
}

bool CSideWindowPlacement::covered(const QRect &frame, const QList<QRect> &above)
{
    if (!frame.isValid())
        return false;
    for (const QRect &window : above) {
        if (window.isValid() && window.intersects(frame))
            return true;
    }
    return false;
}
