#include "LogSlotSupport.h"

#include "DepotSupport.h"
#include "DeviceSupport.h"
#include "OwnServerLogSupport.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>

#include "TestSupport.h"

namespace E2E {

QMap<QString, QByteArray> logSlots(const QString &folder)
{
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
    if (start < 0 || page.size() <= start + cOwnEntryHead + 4)
        return false;
    const QByteArray id = page.mid(start + 10, 32);
    const int length = int(qFromLittleEndian<quint32>(page.constData() + start + 6));
    if (length < 0 || start + cOwnEntryHead + length + 4 != page.size())
        return false;
    const int middle = start + cOwnEntryHead + length / 2;
    page[middle] = char(page.at(middle) ^ 0x5A);
    uchar checksum[2];
    qToLittleEndian<quint16>(
        OwnServerLog::checksumByRule(id, page.mid(start + cOwnEntryHead, length)), checksum);
    page[start + 4] = char(checksum[0]);
    page[start + 5] = char(checksum[1]);
    return true;
}

} // namespace E2E
