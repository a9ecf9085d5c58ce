/*
 * Hashes the pieces of a file on the feed's thread while add() hands them over. run() works chunk
 * by chunk, and finish() ends that thread before it touches the hasher, so the two need no lock
 * between them.
 */
#include "CStreamingDigest.h"

CStreamingDigest::CStreamingDigest(CHasher::_HashMode_ mode)
    : m_Mode(mode)
    , m_Hasher(new CHasher())
    , m_Feed(cMaxQueuedBytes, [this] { run(); })
{
    m_Failed = !m_Hasher->initHash(m_Mode);
    if (m_Failed)
        m_Feed.fail();
}

CStreamingDigest::~CStreamingDigest()
{
    m_Feed.stop();
}

void CStreamingDigest::add(qint64 offset, const char *data, qint64 length)
{
    m_Feed.add(offset, data, length);
}

void CStreamingDigest::run()
{
    CChunkFeed::SChunk chunk;
    while (m_Feed.next(chunk)) {
        const bool restart = chunk.generation != m_HashedGeneration;
        m_HashedGeneration = chunk.generation;
        const bool ok = (!restart || m_Hasher->initHash(m_Mode))
            && m_Hasher->hash(QByteArray::fromRawData(chunk.bytes.data(), int(chunk.bytes.size())), m_Mode);
        // Only after hashing: fromRawData() copies nothing, so the hasher reads the chunk's own
        // buffer.
        m_Feed.giveBack(chunk);
        if (!ok) {
            m_Failed = true;
            m_Feed.fail();
            return;
        }
    }
}

QByteArray CStreamingDigest::finish(qint64 size)
{
    if (m_Finished)
        return QByteArray();
    m_Finished = true;
    // The thread has ended once the feed is finished: the hasher is this thread's now.
    if (!m_Feed.finish(size) || m_Failed)
        return QByteArray();
    // A later generation of which no chunk came leaves the earlier one's bytes in the hasher;
    // begun again, it yields the digest of no bytes.
    if (m_HashedGeneration != m_Feed.generation() && !m_Hasher->initHash(m_Mode))
        return QByteArray();
    QByteArray digest;
    if (!m_Hasher->hashFinal(digest, m_Mode))
        return QByteArray();
    return digest;
}
