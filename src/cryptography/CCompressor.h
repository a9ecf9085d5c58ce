#pragma once

#include "CCompressionSettings.h"

#include <QByteArray>

// Compresses one block at a time in the qCompress layout: the 4-byte
// big-endian uncompressed length, then the zlib stream.
class CCompressor
{
public:
    explicit CCompressor(const CCompressionSettings &settings);
    virtual ~CCompressor();

    bool init(const CCompressionSettings &settings);
    bool compress(const QByteArray &in, QByteArray &out);
    bool decompress(const QByteArray &in, QByteArray &out);
    // For blocks from elsewhere: refuses a block whose stated or real plain
    // size exceeds `maxSize` before allocating anything for it.
    bool decompress(const QByteArray &in, QByteArray &out, quint64 maxSize);

    // The plain size a compressed block states; 0 when it is too short.
    static quint64 statedSize(const QByteArray &in);
    // The largest compressed block a plain block of `size` bytes can give.
    static quint64 maxCompressedSize(quint64 size);

private:
    CCompressionSettings m_Settings;
};
