#include "CCompressor.h"

#include "threading/LogMessageTemplate.h"

#include <QtEndian>
#include <zlib.h>

CCompressor::CCompressor(const CCompressionSettings &settings)
    : m_Settings(settings)
{
}

CCompressor::~CCompressor() {}

bool CCompressor::init(const CCompressionSettings &settings)
{
    m_Settings = settings;
    return true;
}

bool CCompressor::compress(const QByteArray &in, QByteArray &out)
{
    if (in.isEmpty()) {
        QV_LOG_CRITICAL << "no data to compress ...";
        return false;
    }
    out = qCompress(in, m_Settings.getCompressionLevel());
    return !out.isEmpty();
}

bool CCompressor::decompress(const QByteArray &in, QByteArray &out)
{
    if (in.isEmpty()) {
        QV_LOG_CRITICAL << "no data to decompress ...";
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
    if (in.isEmpty()) {
        QV_LOG_CRITICAL << "no data to decompress ...";
        return false;
    }
    out.clear();
    const quint64 stated = statedSize(in);
    if (in.size() <= 4 || stated == 0)
        return false;
    if (stated > maxSize) {
        QV_LOG_CRITICAL << "compressed block states" << stated << "bytes, more than" << maxSize;
        return false;
    }
    // Same stream as qUncompress reads, but into a buffer of the stated size
    // only: a stream that inflates further is refused instead of followed.
    out.resize(int(stated));
    uLongf length = uLongf(stated);
    const int result = ::uncompress(reinterpret_cast<Bytef *>(out.data()), &length,
                                    reinterpret_cast<const Bytef *>(in.constData()) + 4, uLong(in.size() - 4));
    if (result != Z_OK) {
        QV_LOG_CRITICAL << "compressed block is corrupted, zlib error" << result;
        out.clear();
        return false;
    }
    out.resize(int(length));
    return !out.isEmpty();
}
