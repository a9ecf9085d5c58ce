#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The bytes of a file while it is being written, handed from the writer to a thread of their
// own beside it (a digest, a decoder), so that the writer does not pay for that work. The writer
// hands over each piece with the offset it lands at; the pieces are gathered into chunks whose
// buffers are used again (a fresh allocation per piece costs the writer more than the copy), and
// at most `maxQueuedBytes` wait: a writer faster than the thread waits for it.
// The pieces are of use only in order. A piece at offset 0 after others begins the file afresh:
// what waits is dropped and the chunks that follow carry the next generation, so that the thread
// can start over. Any other piece that does not follow on breaks the feed: nothing more is queued.
// The thread runs `body`, started with the first chunk; the body takes the chunks with next()
// and gives each back with giveBack().
class CChunkFeed
{
public:
    static constexpr qint64 cChunkBytes = 1024 * 1024;

    struct SChunk
    {
        quint64 generation = 0;
        std::vector<char> bytes;
    };

    CChunkFeed(qint64 maxQueuedBytes, std::function<void()> body);
    // Stops the body (see stop()) and waits for it.
    ~CChunkFeed();

    // ---- the writer's side
    // The body takes the bytes before `offset` from elsewhere (what was written before the feed
    // began): the first piece must land there. Before any piece; starts the body at once.
    void beginAt(qint64 offset);
    // The `length` bytes at `data` were written at `offset`.
    void add(qint64 offset, const char *data, qint64 length);
    // Hands over what is gathered, lets the body take everything queued and waits for it to end.
    // True when the pieces covered exactly bytes 0 to `size` in order (since the file last began
    // afresh) and the body did not fail; later pieces are ignored.
    bool finish(qint64 size);
    // Ends the feed at once: the body's next() answers false whatever is queued, and the thread
    // is waited for.
    void stop();
    // The generation of the pieces handed over last (0 until the file begins afresh).
    quint64 generation() const;
    bool isStopped() const;
    // How long, in all, the writer waited for room (the body slower than the writer) and the body
    // waited for a chunk (the writer slower), in ms: where a pipeline's limit lies.
    qint64 writerWaitedMs() const;
    qint64 bodyWaitedMs() const;

    // ---- the body's side, on the feed's thread
    // The next chunk, waiting for one; false once the feed is finished and every chunk taken, or
    // stopped, broken or failed. `chunk` gets the chunk's buffer.
    bool next(SChunk &chunk);
    // The buffer of a chunk taken, for use again.
    void giveBack(SChunk &chunk);
    // The body gives up: what waits is dropped, later pieces are ignored, finish() answers false.
    void fail();

private:
    CChunkFeed(const CChunkFeed &) = delete;
    CChunkFeed &operator=(const CChunkFeed &) = delete;

    void run();
    void stopThread(std::unique_lock<std::mutex> &lock);
    // Hands the chunk being filled to the thread (if it holds anything).
    void queueFilling(std::unique_lock<std::mutex> &lock);
    // Forgets the chunk being filled and every queued one.
    void dropPending();
    // Whether the thread takes no more chunks.
    bool closedToPieces() const { return m_Stop || m_Failed || m_BodyEnded; }

    const qint64 m_MaxQueued;
    const std::function<void()> m_Body;
    mutable std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::deque<SChunk> m_Queue;
    std::vector<std::vector<char>> m_Spare;
    SChunk m_Filling;
    std::thread m_Thread;
    qint64 m_Queued = 0;
    // Where the next piece must start.
    qint64 m_Next = 0;
    quint64 m_Generation = 0;
    bool m_Broken = false;
    bool m_Failed = false;
    bool m_Finished = false;
    bool m_Stop = false;
    bool m_BodyEnded = false;
    qint64 m_WriterWaitedNs = 0;
    qint64 m_BodyWaitedNs = 0;
};
