#pragma once

#include "CChunkFeed.h"
#include "CHasher.h"

#include <QByteArray>
#include <QtGlobal>

#include <memory>

// The digest of a file while it is being written, made on a thread of its own beside
// the writer, so that a download does not pay for it and needs no second pass over the
// file afterwards. The writer hands over each piece with the offset it lands at; at the
// end it asks for the digest of the first `size` bytes. A piece that does not follow on
// from the ones before (a download continued behind an earlier part, bytes rewritten)
// leaves no digest, unless it starts at 0 again (the file begun afresh). At most
// cMaxQueuedBytes wait for the digest: a writer faster than the digest waits for it.
class CStreamingDigest
{
public:
    static constexpr qint64 cMaxQueuedBytes = 16 * 1024 * 1024;
    // Pieces are gathered into chunks of this size, whose buffers are used again: a fresh
    // allocation per piece costs the writer more than the copy.
    static constexpr qint64 cChunkBytes = CChunkFeed::cChunkBytes;

    explicit CStreamingDigest(CHasher::_HashMode_ mode);
    ~CStreamingDigest();

    // The `length` bytes at `data` were written at `offset`.
    void add(qint64 offset, const char *data, qint64 length);
    // Waits until every piece handed over is digested and ends the thread. The digest of
    // bytes 0 to `size`, or empty when the pieces did not cover exactly those in order
    // (or the mode is not supported). Later pieces are ignored.
    QByteArray finish(qint64 size);

private:
    CStreamingDigest(const CStreamingDigest &) = delete;
    CStreamingDigest &operator=(const CStreamingDigest &) = delete;

    // The feed's thread: every chunk into the hasher, begun again for a file begun afresh.
    void run();

    const CHasher::_HashMode_ m_Mode;
    std::unique_ptr<CHasher> m_Hasher;
    // The generation the hasher holds (the feed's thread's until it ended).
    quint64 m_HashedGeneration = 0;
    bool m_Failed = false;
    bool m_Finished = false;
    // Last: its thread uses everything above and ends before any of it goes.
    CChunkFeed m_Feed;
};
