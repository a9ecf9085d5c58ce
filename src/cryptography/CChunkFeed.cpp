#include "CChunkFeed.h"

#include <chrono>
#include <utility>

namespace {

// Waits on `changed` until `ready` holds, adding the time it waited (if it had to) to `waitedNs`.
template <typename Ready>
void timedWait(
    std::condition_variable &changed, std::unique_lock<std::mutex> &lock, qint64 &waitedNs, Ready ready)
{
    if (ready())
        return;
    const auto from = std::chrono::steady_clock::now();
    changed.wait(lock, ready);
    waitedNs += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - from)
                    .count();
}

} // namespace

CChunkFeed::CChunkFeed(qint64 maxQueuedBytes, std::function<void()> body)
    : m_MaxQueued(qMax(cChunkBytes, maxQueuedBytes))
    , m_Body(std::move(body))
{
}

CChunkFeed::~CChunkFeed()
{
    stop();
}

void CChunkFeed::stopThread(std::unique_lock<std::mutex> &lock)
{
    m_Changed.notify_all();
    if (!m_Thread.joinable())
        return;
    std::thread thread = std::move(m_Thread);
    lock.unlock();
    thread.join();
    lock.lock();
}

void CChunkFeed::dropPending()
{
    for (SChunk &chunk : m_Queue) {
        chunk.bytes.clear();
        m_Spare.push_back(std::move(chunk.bytes));
    }
    m_Queue.clear();
    m_Queued = 0;
    m_Filling.bytes.clear();
}

void CChunkFeed::queueFilling(std::unique_lock<std::mutex> &lock)
{
    if (m_Filling.bytes.empty())
        return;
    timedWait(
        m_Changed, lock, m_WriterWaitedNs, [this] { return m_Queued < m_MaxQueued || closedToPieces(); });
    if (closedToPieces())
        return;
    if (!m_Thread.joinable())
        m_Thread = std::thread(&CChunkFeed::run, this);
    m_Queued += qint64(m_Filling.bytes.size());
    m_Queue.push_back(std::move(m_Filling));
    m_Filling = SChunk();
    m_Filling.generation = m_Generation;
    if (!m_Spare.empty()) {
        m_Filling.bytes = std::move(m_Spare.back());
        m_Spare.pop_back();
    }
    m_Changed.notify_all();
}

void CChunkFeed::beginAt(qint64 offset)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    if (m_Next != 0 || m_Finished || closedToPieces() || offset < 0)
        return;
    m_Next = offset;
    if (!m_Thread.joinable())
        m_Thread = std::thread(&CChunkFeed::run, this);
}

void CChunkFeed::add(qint64 offset, const char *data, qint64 length)
{
    if (length <= 0)
        return;
    std::unique_lock<std::mutex> lock(m_Mutex);
    if (m_Finished || closedToPieces())
        return;
    if (offset == 0 && (m_Next != 0 || m_Broken)) {
        // The file begins afresh: what was gathered for the old one is of no use.
        dropPending();
        m_Next = 0;
        m_Broken = false;
        m_Filling.generation = ++m_Generation;
    }
    if (m_Broken)
        return;
    if (offset != m_Next) {
        m_Broken = true;
        dropPending();
        return;
    }
    m_Next += length;
    while (length > 0 && !closedToPieces()) {
        std::vector<char> &bytes = m_Filling.bytes;
        if (bytes.capacity() < size_t(cChunkBytes))
            bytes.reserve(size_t(cChunkBytes));
        const qint64 room = cChunkBytes - qint64(bytes.size());
        const qint64 taken = qMin(room, length);
        // Appended, not resized and then copied into: a resize fills the new room with zeros
        // first, a second pass over every byte the writer hands over.
        bytes.insert(bytes.end(), data, data + taken);
        data += taken;
        length -= taken;
        if (qint64(bytes.size()) >= cChunkBytes)
            queueFilling(lock);
    }
}

void CChunkFeed::run()
{
    m_Body();
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Whatever the body left is of no use to anyone now.
    m_BodyEnded = true;
    dropPending();
    m_Changed.notify_all();
}

bool CChunkFeed::next(SChunk &chunk)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    timedWait(m_Changed, lock, m_BodyWaitedNs,
        [this] { return !m_Queue.empty() || m_Stop || m_Failed || m_Finished; });
    // A stop before the end (the download given up) leaves the rest untaken.
    if (m_Stop || m_Failed || m_Queue.empty())
        return false;
    chunk = std::move(m_Queue.front());
    m_Queue.pop_front();
    m_Queued -= qint64(chunk.bytes.size());
    m_Changed.notify_all();
    return true;
}

void CChunkFeed::giveBack(SChunk &chunk)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    chunk.bytes.clear();
    m_Spare.push_back(std::move(chunk.bytes));
    chunk.bytes = std::vector<char>();
}

void CChunkFeed::fail()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Failed = true;
    dropPending();
    m_Changed.notify_all();
}

bool CChunkFeed::finish(qint64 size)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    if (m_Finished)
        return false;
    if (!m_Broken && !closedToPieces())
        queueFilling(lock);
    // Only once the last chunk is queued: a body that empties the queue before ends early.
    m_Finished = true;
    stopThread(lock);
    return !m_Broken && !m_Failed && !m_Stop && m_Next == size;
}

void CChunkFeed::stop()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Stop = true;
    dropPending();
    stopThread(lock);
}

quint64 CChunkFeed::generation() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Generation;
}

bool CChunkFeed::isStopped() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Stop;
}

qint64 CChunkFeed::writerWaitedMs() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_WriterWaitedNs / 1000000;
}

qint64 CChunkFeed::bodyWaitedMs() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_BodyWaitedNs / 1000000;
}
