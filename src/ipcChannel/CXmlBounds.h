#pragma once

#include <QByteArray>
#include <QString>

// How much XML a channel frame may hold. Qt's reader checks each new attribute against all
// earlier ones of its element, so a frame of tens of thousands of attributes keeps a thread busy
// for minutes; one pass over the bytes counts first, before any reader sees the frame.
struct TXmlLimits
{
    int maxElements;
    int maxAttributesPerElement;
    int maxAttributes;
    int maxDepth;

    // A peer that has not logged in sends one small login request.
    static TXmlLimits beforeLogin() { return {32, 16, 64, 8}; }
    // A logged-in peer's requests and notifications: large, but never quadratic to read.
    static TXmlLimits afterLogin() { return {1000000, 64, 4000000, 64}; }
};

namespace CXmlBounds {
// Whether the frame stays inside the limits; sets `reason` when not. Linear in the frame and
// stops at the first bound it passes. Comments, CDATA sections and processing instructions are
// skipped; a DOCTYPE with an internal subset is refused, since entities would grow the frame
// after it was counted, and so is a frame in UTF-16 or UTF-32. Text that is not XML passes: the
// reader refuses it later.
bool check(const QByteArray &frame, const TXmlLimits &limits, QString *reason);
} // namespace CXmlBounds
