#pragma once

#include <QByteArray>
#include <QString>

#include <climits>

// How much XML a channel frame or a file may hold. Qt's reader checks each new attribute against
// all earlier ones of its element, so a frame of tens of thousands of attributes keeps a thread
// busy for minutes, and its document reader recurses once per level, so a file nested tens of
// thousands deep overflows the stack; one pass over the bytes counts first, before any reader
// sees them.
struct TXmlLimits
{
    int maxElements;
    int maxAttributesPerElement;
    int maxAttributes;
    int maxDepth;
    int maxBytes = INT_MAX;

    // A peer that has not logged in sends one small login request.
    static TXmlLimits beforeLogin() { return {32, 16, 64, 8, 64 * 1024}; }
    // A logged-in peer's requests and notifications: large, but never quadratic to read.
    static TXmlLimits afterLogin() { return {1000000, 64, 4000000, 64, 64 * 1024 * 1024}; }
    // A document read from a file (settings, key and access files) or a server's answer: none of
    // them comes near these.
    static TXmlLimits document() { return {200000, 64, 1000000, 32, 16 * 1024 * 1024}; }
};

namespace CXmlBounds {
// Whether the bytes stay inside the limits; sets `reason` when not. Linear in the bytes and
// stops at the first bound they pass. Comments, CDATA sections and processing instructions are
// skipped; a DOCTYPE with an internal subset is refused, since entities would grow the document
// after it was counted. The count reads the bytes as ASCII markup, so whatever a reader would
// decode otherwise is refused: UTF-16 and UTF-32 (with or without a byte-order mark) and a
// declared encoding other than UTF-8 or US-ASCII (EBCDIC or UTF-7 markup holds no ASCII '<').
// Text that is not XML passes: the reader refuses it later.
bool check(const QByteArray &bytes, const TXmlLimits &limits, QString *reason);
} // namespace CXmlBounds
