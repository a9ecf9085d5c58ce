#include "CStreamingDecoder.h"

#include "threading/LogMessageTemplate.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <cstring>

namespace {

// The blocks of a blob as the converter packs them: the sizes the archiver writes with (the
// decode needs only the key; the block length bounds what one item may hold).
const quint64 cBlobBlockSize = 4194304;
const quint64 cCompressionBlockSize = 5242880;

// The chunks of a feed read as one stream, in order, behind the first `catchUpBytes` of the file
// `catchUpPath` when given (what was written before the feed began). The end of the feed is the
// stream's end, and so is a chunk of a later generation (the file begun afresh: the bytes before
// it are not the blob's start any more) and a file that cannot be read that far.
class CFeedDevice : public QIODevice
{
public:
    CFeedDevice(CChunkFeed &feed, const QString &catchUpPath, qint64 catchUpBytes)
        : m_Feed(feed)
        , m_CatchUp(catchUpPath)
        , m_CatchUpLeft(catchUpBytes)
    {
    }
    ~CFeedDevice() override
    {
        if (m_Holding)
            m_Feed.giveBack(m_Chunk);
    }
    bool isSequential() const override { return true; }
    bool begunAfresh() const { return m_Afresh; }
    bool catchUpFailed() const { return m_CatchUpFailed; }

protected:
    // Blocks until `maxSize` bytes came or the stream ended.
    qint64 readData(char *data, qint64 maxSize) override
    {
        qint64 got = 0;
        while (got < maxSize && !m_End && m_CatchUpLeft > 0) {
            if (!m_CatchUp.isOpen() && !m_CatchUp.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
                m_CatchUpFailed = m_End = true;
                break;
            }
            const qint64 read = m_CatchUp.read(data + got, qMin(maxSize - got, m_CatchUpLeft));
            if (read <= 0) {
                m_CatchUpFailed = m_End = true;
                break;
            }
            got += read;
            m_CatchUpLeft -= read;
            if (m_CatchUpLeft == 0)
                m_CatchUp.close();
        }
        while (got < maxSize && !m_End) {
            if (m_At >= m_Chunk.bytes.size()) {
                if (m_Holding)
                    m_Feed.giveBack(m_Chunk);
                m_Holding = m_Feed.next(m_Chunk);
                m_At = 0;
                if (!m_Holding || m_Chunk.generation != 0) {
                    m_Afresh = m_Holding;
                    m_End = true;
                }
                continue;
            }
            const qint64 taken = qMin(maxSize - got, qint64(m_Chunk.bytes.size() - m_At));
            std::memcpy(data + got, m_Chunk.bytes.data() + m_At, size_t(taken));
            m_At += size_t(taken);
            got += taken;
        }
        return got > 0 ? got : (m_End ? -1 : 0);
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    CChunkFeed &m_Feed;
    QFile m_CatchUp;
    qint64 m_CatchUpLeft;
    bool m_CatchUpFailed = false;
    CChunkFeed::SChunk m_Chunk;
    size_t m_At = 0;
    bool m_Holding = false;
    bool m_End = false;
    bool m_Afresh = false;
};

} // namespace

CStreamingDecoder::CStreamingDecoder(
    const QByteArray &key, bool compressed, qint64 blobSize, const QString &target, qint64 maxQueuedBytes)
    : m_Key(key)
    , m_Compressed(compressed)
    , m_BlobSize(blobSize)
    , m_Target(target)
    , m_Converter(cBlobBlockSize, CCompressionSettings(cCompressionBlockSize, 1, QString()),
          CEncryptionSettings(
              CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7),
          CHasher::eMD5)
    , m_Feed(maxQueuedBytes, [this] { run(); })
{
    // Its file is a received version's content, forced to disk before it takes its place.
    m_Converter.setEarlyWriteback(true);
}

CStreamingDecoder::~CStreamingDecoder()
{
    abandon();
}

void CStreamingDecoder::catchUp(const QString &path, qint64 bytes)
{
    if (bytes <= 0)
        return;
    m_CatchUpPath = path;
    m_CatchUpBytes = bytes;
    m_Feed.beginAt(bytes);
}

void CStreamingDecoder::add(qint64 offset, const char *data, qint64 length)
{
    m_Feed.add(offset, data, length);
}

void CStreamingDecoder::run()
{
    CFeedDevice in(m_Feed, m_CatchUpPath, m_CatchUpBytes);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        m_Feed.fail();
        return;
    }
    CBlobConverter::TFingerprints fingerprints;
    if (m_Converter.streamToFile(
            in, m_BlobSize, m_Target, m_Key, fingerprints, false, true, m_Compressed, true)) {
        m_Converted = true;
        m_Fingerprint = fingerprints.second;
        return;
    }
    if (m_Feed.isStopped())
        QV_LOG_DEBUG << "decoding on the way given up with its download:" << m_Target;
    else if (in.catchUpFailed())
        QV_LOG_WARNING
            << "the part of the blob that arrived first could not be read again, its blob is decoded after "
               "it:"
            << m_Target;
    else if (in.begunAfresh())
        QV_LOG_WARNING << "download begun afresh, its blob is decoded after it:" << m_Target;
    else
        QV_LOG_WARNING << "the blob arriving could not be decoded (wrong key or damaged blob, error"
                       << int(m_Converter.getLastError()) << "), no decoded file:" << m_Target;
    m_Feed.fail();
}

bool CStreamingDecoder::finish(qint64 size)
{
    const bool whole = m_Feed.finish(size);
    m_Decoded = whole && m_Converted && size == m_BlobSize && !m_Fingerprint.isEmpty();
    if (!m_Decoded) {
        QV_LOG_DEBUG << "no content decoded on the way (pieces whole:" << whole << "converted:" << m_Converted
                     << "size:" << size << "of" << m_BlobSize << "):" << m_Target;
        removeTarget();
        return false;
    }
    m_ContentSize = QFileInfo(m_Target).size();
    m_ContentFingerprint = m_Fingerprint;
    return true;
}

void CStreamingDecoder::abandon()
{
    // Asked first: the converter then ends as stopped, not as a blob cut short.
    m_Converter.requestStop();
    m_Feed.stop();
    m_Decoded = false;
    removeTarget();
}

QString CStreamingDecoder::release()
{
    if (!m_Decoded || m_Released)
        return QString();
    m_Released = true;
    return m_Target;
}

void CStreamingDecoder::removeTarget()
{
    if (m_Released)
        return;
    const QFileInfo info(m_Target);
    if ((info.exists() || info.isSymLink()) && !QFile::remove(m_Target))
        QV_LOG_WARNING << "could not remove the decoded file" << m_Target;
}
