#pragma once

#include "CHasher.h"

#include <QByteArray>
#include <QtGlobal>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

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
    static constexpr qint64 cChunkBytes = 1024 * 1024;

    explicit CStreamingDigest(CHasher::_HashMode_ mode);
    ~CStreamingDigest();

    // The `length` bytes at `data` were written at `offset`.
    void add(qint64 offset, const char *data, qint64 length);
    // Waits until every piece handed over is digested and ends the thread. The digest of
    // bytes 0 to `size`, or empty when the pieces did not cover exactly those in order
    // (or the mode is not supported). Later pieces are ignored.
    QByteArray finish(qint64 size);

private:
    struct SChunk
    {
        quint64 generation = 0;
        std::vector<char> bytes;
    };

    CStreamingDigest(const CStreamingDigest &) = delete;
    CStreamingDigest &operator=(const CStreamingDigest &) = delete;

    void run();
    void stopThread(std::unique_lock<std::mutex> &lock);
    // Hands the chunk being filled to the thread (if it holds anything).
    void queueFilling(std::unique_lock<std::mutex> &lock);
    // Forgets the chunk being filled and every queued one.
    void dropPending();

    const CHasher::_HashMode_ m_Mode;
    std::unique_ptr<CHasher> m_Hasher;
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::deque<SChunk> m_Queue;
    std::vector<std::vector<char>> m_Spare;
    SChunk m_Filling;
    std::thread m_Thread;
    qint64 m_Queued = 0;
    // Where the next piece must start.
    qint64 m_Next = 0;
    // Raised when the file begins afresh; the thread starts its digest again for it.
    quint64 m_Generation = 0;
    quint64 m_HashedGeneration = 0;
    bool m_Busy = false;
    bool m_Broken = false;
    bool m_Failed = false;
    bool m_Finished = false;
    bool m_Stop = false;
};
