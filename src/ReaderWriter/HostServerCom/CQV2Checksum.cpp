/*
 * Computes the 16-bit checksum of a log entry by shifting its bytes into a 32-bit hash, four bits
 * per byte, and folding the result.
 */
#include "CQV2Checksum.h"

quint32 CQV2Checksum::hashArray(quint32 seed, const QByteArray &data, int index, int count)
{
    if (count <= 0)
        return seed;
    quint32 h = seed;
    const qint64 end = qint64(index) + count;
    for (qint64 i = index; i < end; ++i) {
        const quint32 byte = i >= 0 && i < data.size() ? quint32(quint8(data.at(int(i)))) : 0u;
        h = (h << 4) + byte;
        const quint32 g = h & 0xF0000000u;
        if (g != 0) {
            // The shift is arithmetic: a g with its top bit set brings ones into bits 8 to 31.
            const quint32 shifted = (g & 0x80000000u) ? ((g >> 24) | 0xFFFFFF00u) : (g >> 24);
            h ^= shifted;
            // Without those ones this clears the top four bits; with them the four end as 1111,
            // which the next h << 4 drops.
            h ^= g;
        }
    }
    return h;
}

quint16 CQV2Checksum::entryChecksum(const QByteArray &id, const QByteArray &message)
{
    const quint32 h = hashArray(0, id, 0, cIdLength);
    return fold(hashArray(h, message, 0, message.size()));
}
