#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <functional>

class QIODevice;

// Byte arrays in the data-stream layout of every encrypted array, encrypted XML
// file and blob: a 32-bit big-endian length (0xFFFFFFFF for a null array), then
// the bytes. The readers compare every length with the bytes that are really
// there before allocating, so a damaged or hostile prefix costs nothing.
class CDataStreamItem
{
public:
    enum _ReadStatus_
    {
        eOk = 0, // a complete item (possibly empty)
        eNull = 1, // the null marker
        ePastEnd = 2, // fewer than 4 bytes left, or a length running past the end
        eTooLong = 3, // a length above the caller's limit
        eStopped = 4 // the caller's stop test answered true before a slice
    };

    static const quint32 cNullLength = 0xFFFFFFFFu;

    // Reads one item from `data` at `position`; on eOk and eNull the position
    // moves past the item. `maxLength` < 0 means no limit beyond the data.
    static _ReadStatus_ read(
        const QByteArray &data, qint64 &position, QByteArray &item, qint64 maxLength = -1);
    // Reads one item from an open device.
    static _ReadStatus_ read(QIODevice *device, QByteArray &item, qint64 maxLength = -1);
    // The same, `sliceLength` bytes at a time with `stopped` (may be empty) asked before each
    // slice, so that a long item can be given up halfway; the item is empty after eStopped.
    static _ReadStatus_ read(QIODevice *device, QByteArray &item, qint64 maxLength, int sliceLength,
        const std::function<bool()> &stopped);

    static void append(QByteArray &target, const QByteArray &item);
    static bool write(QIODevice *device, const QByteArray &item);
    static QByteArray lengthPrefix(const QByteArray &item);

private:
    CDataStreamItem() = delete;
};
