/*
 * Passes the bytes QFile accepts on to the digest and to a decoder, if there is one, placed by one
 * running offset. open() sets that offset and writeData() moves it on; joinDecoder() uses it to
 * tell the decoder how much to read back.
 */
#include "CDigestingFile.h"

CDigestingFile::CDigestingFile(const QString &path, CHasher::_HashMode_ mode)
    : QFile(path)
    , m_Digest(mode)
{
}

CDigestingFile::~CDigestingFile() = default;

bool CDigestingFile::open(OpenMode mode)
{
    if (!QFile::open(mode))
        return false;
    // Append is tested first, as it may come together with WriteOnly, which alone starts at 0.
    if (mode & QIODevice::Append)
        m_Offset = size();
    else if ((mode & QIODevice::WriteOnly) && !(mode & QIODevice::ReadOnly))
        m_Offset = 0;
    else
        m_Offset = -1;
    return true;
}

qint64 CDigestingFile::writeData(const char *data, qint64 length)
{
    const qint64 written = QFile::writeData(data, length);
    // Only the bytes QFile took count, so the offset stays right after a short write.
    if (written > 0) {
        m_Digest.add(m_Offset, data, written);
        if (m_Decoder)
            m_Decoder->add(m_Offset, data, written);
        if (m_Offset >= 0) {
            m_Offset += written;
            m_Writeback.written(handle(), m_Offset);
        }
    }
    return written;
}

QByteArray CDigestingFile::finishDigest(qint64 size)
{
    return m_Digest.finish(size);
}

bool CDigestingFile::joinDecoder(std::unique_ptr<CStreamingDecoder> &decoder)
{
    if (!decoder || m_Decoder || !isOpen() || m_Offset < 0)
        return false;
    // What the decoder reads back must be in the file, not in this object's buffer.
    if (!flush())
        return false;
    decoder->catchUp(fileName(), m_Offset);
    m_Decoder = std::move(decoder);
    return true;
}
