#pragma once

#include <QByteArray>
#include <QtGlobal>

// The checksum of an entry of a current-generation space log: a 32-bit hash
// over the entry's 32 id bytes and then its message, folded to 16 bits. The
// servers and every client store exactly this value, so the arithmetic is
// fixed down to the sign of one shift.
class CQV2Checksum
{
public:
    // The id of an entry: the package's global id and "M".
    static constexpr int cIdLength = 32;

    // The hash of count bytes of data from index on, continuing from seed;
    // positions beyond the data count as zero bytes. count <= 0 gives the seed.
    static quint32 hashArray(quint32 seed, const QByteArray &data, int index, int count);
    // The 16-bit value an entry stores.
    static quint16 fold(quint32 hash) { return quint16((hash ^ (hash >> 16)) & 0xFFFFu); }
    // The stored value of an entry with this id (its first cIdLength bytes) and message.
    static quint16 entryChecksum(const QByteArray &id, const QByteArray &message);
};
