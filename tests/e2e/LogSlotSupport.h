#pragma once

// The log slots of a depot's spaces as the scenarios of damaged and passed slots look at them and
// change them on the depot.

#include <QByteArray>
#include <QMap>
#include <QString>

namespace E2E {

struct STwoDeviceSpace;

// The log slots of the depot's spaces that hold something: path -> content. On the own protocol
// the log's pages ("protolog/<n>.log", "last.log").
QMap<QString, QByteArray> logSlots(const QString &folder);
// The bytes of all log slots (the own protocol's log grows in its page, not by slots).
qint64 logBytes(const QMap<QString, QByteArray> &log);
// Waits (at most `boundMs`) until device A wrote more to the log in `folder` than `before` holds (a
// slot more on WebDAV, more bytes on the own protocol) and its queues are empty; warns of `what`
// when it did not.
bool waitForSentToLog(STwoDeviceSpace &two, const QString &folder, bool dav, const QString &what,
    const QMap<QString, QByteArray> &before, int boundMs);

// An own-protocol log entry: 4 start bytes, a 16-bit checksum and a 32-bit length (little-endian),
// 32 id bytes, the message, 4 end bytes.
constexpr int cOwnEntryHead = 4 + 2 + 4 + 32;
// Flips a byte in the middle of the package of the own-protocol entry that ends `page` and begins
// at `start`, its checksum made to match (so that the package is what is damaged); false when the
// page does not end with one whole entry there.
bool flipOwnEntryPackage(QByteArray &page, int start);

} // namespace E2E
