#pragma once

// The log slots of a depot's spaces as the scenarios of damaged and passed slots look at them and
// change them on the depot.

#include "DepotSupport.h"
#include "DeviceSupport.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace E2E {

struct STwoDeviceSpace;

// A depot whose devices look at their own log entries again sooner than the program's minute, so
// that a lost entry is written again within seconds.
template <class TDepot, int FirstCheckMs = 5000> class CShortOwnCheckDepot : public TDepot
{
public:
    bool afterPrepare(CDevice &device) override
    {
        return TDepot::afterPrepare(device)
            && appendDeviceSettings(
                device, {{QStringLiteral("ledger/ownLogEntryFirstLookMs"), FirstCheckMs}});
    }
};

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
// Damages the entry A wrote last on the own protocol's log page at `page` (`before`: the page before
// A wrote it): "cut8" cuts it to its first 8 bytes, "nopackage" after its frame's head, "huge" makes
// its frame claim more than a reader takes, anything else flips a byte of its package. False when
// the page does not hold what it held and one entry more.
bool damageOwnEntry(const QString &damage, const QString &page, const QByteArray &before);
// Damages the log slots A wrote since `before` as a scenario asks (on WebDAV a slot per package, on
// the own protocol the entry at the end of the open page), "cut8" and the others as damageOwnEntry
// and their WebDAV equivalents; the damaged slots' paths in `hit`. False when a slot could not be
// damaged.
bool damageNewSlots(const QString &damage, bool dav, const QMap<QString, QByteArray> &before,
    const QMap<QString, QByteArray> &after, QStringList &hit);

} // namespace E2E
