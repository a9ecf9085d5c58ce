/*
 * Reads and writes byte arrays as a four-byte big-endian length followed by the bytes. Both
 * readers take the same steps: prefix, null marker, length limits, remaining data, and only then
 * the copy. The writers all take their prefix from lengthPrefix, so null and empty arrays stay
 * distinct in both directions.
 */
#include "CDataStreamItem.h"

#include <QIODevice>
#include <QtEndian>
#include <cstring>
#include <limits>

namespace {

// The largest array the container can hold.
const qint64 cMaxArraySize = std::numeric_limits<int>::max() - 64;

// Works at any address, so a prefix may start at an odd offset in the data.
quint32 readLength(const char *bytes)
{
    return qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(bytes));
}

} // namespace

CDataStreamItem::_ReadStatus_ CDataStreamItem::read(
    const QByteArray &data, qint64 &position, QByteArray &item, qint64 maxLength)
{
    item.resize(0);
    // A position beyond the end gives a negative remainder and is caught here too. The position
    // stays where it was on every failure.
    if (position < 0 || data.size() - position < 4)
        return ePastEnd;
    const quint32 length = readLength(data.constData() + position);
    // Must come before the limit test: the marker read as a length exceeds cMaxArraySize and would
    // be reported as eTooLong.
    if (length == cNullLength) {
        item = QByteArray();
        position += 4;
        return eNull;
    }
    if ((maxLength >= 0 && qint64(length) > maxLength) || qint64(length) > cMaxArraySize)
        return eTooLong;
    // With 10 bytes, position 0 and a length of 7, only 10 - 0 - 4 = 6 bytes remain, so the item
    // is refused before the resize.
    if (qint64(length) > data.size() - position - 4)
        return ePastEnd;
    item.resize(int(length)); // keeps the caller's buffer when it is big enough
    if (length > 0)
        memcpy(item.data(), data.constData() + position + 4, length);
    position += 4 + qint64(length);
    return eOk;
}

CDataStreamItem::_ReadStatus_ CDataStreamItem::read(QIODevice *device, QByteArray &item, qint64 maxLength)
{
    return read(device, item, maxLength, 1024 * 1024, std::function<bool()>());
}

CDataStreamItem::_ReadStatus_ CDataStreamItem::read(QIODevice *device, QByteArray &item, qint64 maxLength,
    int sliceLength, const std::function<bool()> &stopped)
{
    item.resize(0);
    if (!device)
        return ePastEnd;
    char prefix[4];
    if (device->read(prefix, 4) != 4)
        return ePastEnd;
    const quint32 length = readLength(prefix);
    if (length == cNullLength) {
        item = QByteArray();
        return eNull;
    }
    if ((maxLength >= 0 && qint64(length) > maxLength) || qint64(length) > cMaxArraySize)
        return eTooLong;
    // A device of known size is checked before anything is allocated; a stream
    // of unknown size grows slice by slice, never ahead of the data.
    const bool sized = !device->isSequential();
    if (sized) {
        // The prefix is already consumed, so pos() stands at the first content byte. A failure
        // does not move the device back.
        if (qint64(length) > device->size() - device->pos())
            return ePastEnd;
        item.resize(int(length));
    }
    // A slice length of 0 or less means the whole item in one read. With 1 MiB slices, 2.5 MiB is
    // read as 1, 1 and 0.5 MiB.
    const qint64 step = sliceLength > 0 ? sliceLength : qint64(length);
    qint64 got = 0;
    while (got < qint64(length)) {
        if (stopped && stopped()) {
            item.resize(0);
            return eStopped;
        }
        const qint64 chunk = qMin(step, qint64(length) - got);
        if (!sized)
            item.resize(int(got + chunk));
        // Each slice has to arrive complete from a single read; a shorter answer ends the item,
        // and the part already read is dropped.
        if (device->read(item.data() + got, chunk) != chunk) {
            item.resize(0);
            return ePastEnd;
        }
        got += chunk;
    }
    return eOk;
}

QByteArray CDataStreamItem::lengthPrefix(const QByteArray &item)
{
    QByteArray prefix(4, '\0');
    // A null array gives FF FF FF FF, an empty one 00 00 00 00, and 300 bytes give 00 00 01 2C.
    const quint32 length = item.isNull() ? cNullLength : quint32(item.size());
    qToBigEndian<quint32>(length, reinterpret_cast<uchar *>(prefix.data()));
    return prefix;
}

void CDataStreamItem::append(QByteArray &target, const QByteArray &item)
{
    target.append(lengthPrefix(item));
    target.append(item);
}

bool CDataStreamItem::write(QIODevice *device, const QByteArray &item)
{
    if (!device)
        return false;
    const QByteArray prefix = lengthPrefix(item);
    if (device->write(prefix) != prefix.size())
        return false;
    // Null and empty items end with their prefix. After a false return the device may already hold
    // the prefix or part of the item.
    return item.isEmpty() || device->write(item) == item.size();
}
