/*
 * Finds the log files of a depot's spaces on disk, waits until device A has added to them, and
 * then damages just what it added. A scenario takes a snapshot with logSlots, lets A write, waits
 * with waitForSentToLog, takes a second snapshot and hands both to damageNewSlots. The snapshots
 * are copies of the content, so comparing them shows where the new bytes begin.
 */
#include "LogSlotSupport.h"

#include "DepotSupport.h"
#include "DeviceSupport.h"
#include "OwnServerLogSupport.h"
#include "ReaderWriter/HostServerCom/CWebDAVImpl.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>

#include "TestSupport.h"

namespace E2E {

QMap<QString, QByteArray> logSlots(const QString &folder)
{
    // Matches the end of the path, so "/log/12L/3M" and "/protolog/last.log" count but
    // "/log/12L/3M.tmp" does not.
    static const QRegularExpression slot(QStringLiteral("/log/[0-9]+L/[0-9]+M$|/protolog/[^/]+\\.log$"));
    QMap<QString, QByteArray> found;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (slot.match(path).hasMatch() && QFileInfo(path).size() > 0)
            found.insert(path, TestSupport::readFile(path));
    }
    return found;
}

qint64 logBytes(const QMap<QString, QByteArray> &log)
{
    qint64 bytes = 0;
    for (const QByteArray &slot : log)
        bytes += slot.size();
    return bytes;
}

bool waitForSentToLog(STwoDeviceSpace &two, const QString &folder, bool dav, const QString &what,
    const QMap<QString, QByteArray> &before, int boundMs)
{
    // Growth is asked for as well as empty queues, since the queues can also be empty before A has
    // taken up the change.
    const bool done = waitUntil(
        [&]() {
            const QMap<QString, QByteArray> now = logSlots(folder);
            const bool grew = dav ? now.size() > before.size() : logBytes(now) > logBytes(before);
            return grew && two.a->queuesEmpty(two.spaceA);
        },
        boundMs, {two.a.get()});
    if (!done)
        qWarning("%s",
            qPrintable(two.failureText(QStringLiteral("A did not send %1: %2 log slots in %3")
                                           .arg(what)
                                           .arg(logSlots(folder).size())
                                           .arg(folder))));
    return done;
}

bool flipOwnEntryPackage(QByteArray &page, int start)
{
    // At least one message byte must lie between head and end bytes, so that there is something to
    // flip.
    if (start < 0 || page.size() <= start + cOwnEntryHead + 4)
        return false;
    const QByteArray id = page.mid(start + 10, 32);
    const int length = int(qFromLittleEndian<quint32>(page.constData() + start + 6));
    // The entry must end exactly where the page does: with start 100 and length 10 the page has
    // 100 + 42 + 10 + 4 = 156 bytes, and the flipped byte is at 147.
    if (length < 0 || start + cOwnEntryHead + length + 4 != page.size())
        return false;
    const int middle = start + cOwnEntryHead + length / 2;
    page[middle] = char(page.at(middle) ^ 0x5A);
    uchar checksum[2];
    // Computed over the id and the already flipped message, so this has to come after the flip.
    qToLittleEndian<quint16>(
        OwnServerLog::checksumByRule(id, page.mid(start + cOwnEntryHead, length)), checksum);
    page[start + 4] = char(checksum[0]);
    page[start + 5] = char(checksum[1]);
    return true;
}

bool damageOwnEntry(const QString &damage, const QString &page, const QByteArray &before)
{
    QByteArray bytes = TestSupport::readFile(page);
    // The page holds what it held, then the one entry A wrote.
    if (!bytes.startsWith(before) || bytes.size() <= before.size() + cOwnEntryHead + 4)
        return false;
    const int start = before.size();
    if (damage == QLatin1String("cut8")) {
        // Eight bytes end inside the frame: start bytes, checksum and half of the length field.
        bytes.truncate(start + 8);
    } else if (damage == QLatin1String("nopackage")) {
        bytes.truncate(start + cOwnEntryHead);
    } else if (damage == QLatin1String("huge")) {
        // Its frame claims more than an entry may hold: beyond what a reader reads of a page.
        qToLittleEndian<qint32>(qint32(0x7ffffff0), bytes.data() + start + 6);
    } else if (!flipOwnEntryPackage(bytes, start)) {
        return false;
    }
    // All changes were made on a copy, so a page refused above stays as it was on disk.
    return TestSupport::writeFile(page, bytes);
}

bool damageNewSlots(const QString &damage, bool dav, const QMap<QString, QByteArray> &before,
    const QMap<QString, QByteArray> &after, QStringList &hit)
{
    for (auto it = after.constBegin(); it != after.constEnd() && !dav; ++it) {
        // The page A wrote the entry to: the open page grew, and nothing else changed (a page
        // closed meanwhile would leave the entry's place unknown).
        if (it.value() == before.value(it.key()))
            continue;
        // A non-empty `hit` means that a page was damaged already, so `hit` must come in empty on
        // the own protocol.
        if (!it.key().endsWith(QLatin1String("/last.log")) || !hit.isEmpty()) {
            qWarning("another page than the open one changed: %s", qPrintable(it.key()));
            return false;
        }
        // A page that `before` lacks gives an empty array here, so its entry is expected at byte
        // 0.
        if (!damageOwnEntry(damage, it.key(), before.value(it.key()))) {
            qWarning("not one entry more on %s", qPrintable(it.key()));
            return false;
        }
        hit << it.key();
    }
    for (auto it = after.constBegin(); it != after.constEnd() && dav; ++it) {
        if (before.contains(it.key()))
            continue;
        QByteArray bytes = it.value();
        // The package is what follows the first semicolon; a slot without one, or with nothing
        // before it, is refused.
        const int semicolon = bytes.indexOf(';');
        if (semicolon <= 0)
            return false;
        if (damage == QLatin1String("cut8"))
            bytes.truncate(8);
        else if (damage == QLatin1String("nopackage"))
            bytes.truncate(semicolon + 1);
        else if (damage == QLatin1String("huge"))
            bytes += QByteArray(int(CWebDAVImpl::cMaxMemoryBody) + 1024 * 1024, 'x');
        else {
            // The middle of the package alone: with the semicolon at 5 and 16 bytes in all, 6 + 10
            // / 2 = 11.
            const int middle = semicolon + 1 + (bytes.size() - semicolon - 1) / 2;
            bytes[middle] = char(bytes.at(middle) ^ 0x5A);
        }
        if (!TestSupport::writeFile(it.key(), bytes))
            return false;
        hit << it.key();
    }
    // No new slot at all counts as a failure, so a scenario cannot go on with nothing damaged.
    return !hit.isEmpty();
}

} // namespace E2E
