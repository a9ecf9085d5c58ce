#pragma once

#include "CCompressionSettings.h"

#include <QByteArray>

#include <functional>

// Compresses one block at a time in the qCompress layout: the 4-byte
// big-endian uncompressed length, then the zlib stream. A large block whose
// samples do not shrink goes into the stream stored (zlib level 0): the same
// layout, read by the same inflate, without the futile match search.
class CCompressor
{
public:
    explicit CCompressor(const CCompressionSettings &settings);
    virtual ~CCompressor();

    bool init(const CCompressionSettings &settings);
    bool compress(const QByteArray &in, QByteArray &out);
    // The same block, fed to zlib `sliceLength` bytes at a time with `stopped` asked before each
    // slice, so that a large block can be given up halfway. False with `out` empty when `stopped`
    // answered true or zlib failed.
    bool compress(
        const QByteArray &in, QByteArray &out, int sliceLength, const std::function<bool()> &stopped);
    bool decompress(const QByteArray &in, QByteArray &out);
    // For blocks from elsewhere: refuses a block whose stated or real plain
    // size exceeds `maxSize` before allocating anything for it.
    bool decompress(const QByteArray &in, QByteArray &out, quint64 maxSize);
    // The same, producing at most `sliceLength` plain bytes between two questions to `stopped`
    // (may be empty). False with `out` empty when `stopped` answered true (not logged).
    bool decompress(const QByteArray &in, QByteArray &out, quint64 maxSize, int sliceLength,
        const std::function<bool()> &stopped);

    // The plain size a compressed block states; 0 when it is too short.
    static quint64 statedSize(const QByteArray &in);
    // The largest compressed block a plain block of `size` bytes can give.
    static quint64 maxCompressedSize(quint64 size);

private:
    CCompressionSettings m_Settings;
};
