#include "CCompressor.h"

#include "threading/LogMessageTemplate.h"

#include <QtEndian>
#include <zlib.h>

namespace {

// Blocks this large are sampled before they are compressed; smaller ones are
// compressed as they are (the sampling would cost more than it saves).
const int cSampledBlockMinimum = 64 * 1024;
const int cSampleLength = 16 * 1024;
const int cSampleCount = 4;

// Whether samples spread over `in` do not shrink at `level`: then deflate's
// match search is wasted work and the block is stored instead. Stored deflate
// blocks are part of every zlib stream, so any reader inflates them as before.
bool compressorBlockLooksIncompressible(const QByteArray &in, int level)
{
    if (level == 0 || in.size() < cSampledBlockMinimum)
        return false;
    QByteArray packed(int(compressBound(uLong(cSampleLength))), Qt::Uninitialized);
    const int stride = (in.size() - cSampleLength) / (cSampleCount - 1);
    qint64 sampled = 0;
    qint64 produced = 0;
    for (int i = 0; i < cSampleCount; ++i) {
        uLongf length = uLongf(packed.size());
        const Bytef *sample = reinterpret_cast<const Bytef *>(in.constData()) + qint64(i) * stride;
        if (compress2(reinterpret_cast<Bytef *>(packed.data()), &length, sample, uLong(cSampleLength), level)
            != Z_OK)
            return false;
        sampled += cSampleLength;
        produced += qint64(length);
    }
    // Less than 2% saved is not worth the match search.
    return produced * 50 >= sampled * 49;
}

} // namespace

CCompressor::CCompressor(const CCompressionSettings &settings)
    : m_Settings(settings)
{
}

CCompressor::~CCompressor() { }

bool CCompressor::init(const CCompressionSettings &settings)
{
    m_Settings = settings;
    return true;
}

bool CCompressor::compress(const QByteArray &in, QByteArray &out)
{
    return compress(in, out, in.size(), std::function<bool()>());
}

bool CCompressor::compress(
    const QByteArray &in, QByteArray &out, int sliceLength, const std::function<bool()> &stopped)
{
    if (in.isEmpty()) {
        QV_LOG_CRITICAL << "no data to compress ...";
        return false;
    }
    // The qCompress layout, written into `out`'s own buffer so that a caller
    // that keeps its array pays no fresh allocation per block.
    int level = m_Settings.getCompressionLevel();
    if (level < -1 || level > 9)
        level = -1;
    if (compressorBlockLooksIncompressible(in, level))
        level = 0;
    const uLong bound = compressBound(uLong(in.size()));
    out.resize(int(4 + bound));
    z_stream stream;
    stream.zalloc = Z_NULL;
    stream.zfree = Z_NULL;
    stream.opaque = Z_NULL;
    if (deflateInit(&stream, level) != Z_OK) {
        out.clear();
        return false;
    }
    stream.next_out = reinterpret_cast<Bytef *>(out.data()) + 4;
    stream.avail_out = uInt(bound);
    const int slice = sliceLength > 0 ? sliceLength : in.size();
    bool ok = true;
    int offset = 0;
    while (ok && offset < in.size()) {
        if (stopped && stopped()) {
            ok = false;
            break;
        }
        const int length = qMin(slice, in.size() - offset);
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData())) + offset;
        stream.avail_in = uInt(length);
        offset += length;
        const bool last = offset == in.size();
        // The room is the bound of the whole block (which holds for slices without flushes):
        // every slice is taken whole, and the last one ends the stream.
        const int result = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
        ok = last ? result == Z_STREAM_END : result == Z_OK && stream.avail_in == 0;
    }
    const uLong length = stream.total_out;
    deflateEnd(&stream);
    if (!ok) {
        out.clear();
        return false;
    }
    qToBigEndian<quint32>(quint32(in.size()), reinterpret_cast<uchar *>(out.data()));
    out.resize(int(4 + length));
    return true;
}

bool CCompressor::decompress(const QByteArray &in, QByteArray &out)
{
    if (in.isEmpty()) {
        QV_LOG_WARNING << "no data to decompress ...";
        return false;
    }
    out = qUncompress(in);
    return !out.isEmpty();
}

quint64 CCompressor::statedSize(const QByteArray &in)
{
    if (in.size() < 4)
        return 0;
    return qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(in.constData()));
}

quint64 CCompressor::maxCompressedSize(quint64 size)
{
    return 4 + quint64(compressBound(uLong(size)));
}

bool CCompressor::decompress(const QByteArray &in, QByteArray &out, quint64 maxSize)
{
    return decompress(in, out, maxSize, 0, std::function<bool()>());
}

bool CCompressor::decompress(const QByteArray &in, QByteArray &out, quint64 maxSize, int sliceLength,
    const std::function<bool()> &stopped)
{
    if (in.isEmpty()) {
        QV_LOG_WARNING << "no data to decompress ...";
        return false;
    }
    const quint64 stated = statedSize(in);
    if (in.size() <= 4 || stated == 0) {
        out.clear();
        return false;
    }
    if (stated > maxSize) {
        QV_LOG_WARNING << "compressed block states" << stated << "bytes, more than" << maxSize;
        out.clear();
        return false;
    }
    // Same stream as qUncompress reads, but into a buffer of the stated size
    // only: a stream that inflates further is refused instead of followed.
    z_stream stream;
    stream.zalloc = Z_NULL;
    stream.zfree = Z_NULL;
    stream.opaque = Z_NULL;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData())) + 4;
    stream.avail_in = uInt(in.size() - 4);
    if (inflateInit(&stream) != Z_OK) {
        out.clear();
        return false;
    }
    out.resize(int(stated));
    const uLong slice = sliceLength > 0 ? uLong(sliceLength) : uLong(stated);
    int result = Z_OK;
    while (result == Z_OK) {
        if (stopped && stopped()) {
            inflateEnd(&stream);
            out.clear();
            return false;
        }
        stream.next_out = reinterpret_cast<Bytef *>(out.data()) + stream.total_out;
        stream.avail_out = uInt(qMin(slice, uLong(stated) - stream.total_out));
        result = inflate(&stream, Z_NO_FLUSH);
    }
    const uLong length = stream.total_out;
    // As uncompress() names them: a stream that ends before its data is a data error too.
    if (result == Z_NEED_DICT || (result == Z_BUF_ERROR && length < stated))
        result = Z_DATA_ERROR;
    inflateEnd(&stream);
    if (result != Z_STREAM_END) {
        QV_LOG_WARNING << "compressed block is corrupted, zlib error" << result;
        out.clear();
        return false;
    }
    out.resize(int(length));
    return !out.isEmpty();
}
