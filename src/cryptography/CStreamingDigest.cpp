#include "CStreamingDigest.h"

#include <cstring>

CStreamingDigest::CStreamingDigest(CHasher::_HashMode_ mode)
    : m_Mode(mode)
    , m_Hasher(new CHasher())
{
    m_Failed = !m_Hasher->initHash(m_Mode);
}

CStreamingDigest::~CStreamingDigest()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    stopThread(lock);
}

void CStreamingDigest::stopThread(std::unique_lock<std::mutex> &lock)
{
    m_Stop = true;
    m_Changed.notify_all();
    if (!m_Thread.joinable())
        return;
    std::thread thread = std::move(m_Thread);
    lock.unlock();
    thread.join();
    lock.lock();
}

void CStreamingDigest::dropPending()
{
    for (SChunk &chunk : m_Queue) {
        chunk.bytes.clear();
        m_Spare.push_back(std::move(chunk.bytes));
    }
    m_Queue.clear();
    m_Queued = 0;
    m_Filling.bytes.clear();
}

void CStreamingDigest::queueFilling(std::unique_lock<std::mutex> &lock)
{
    if (m_Filling.bytes.empty())
        return;
    m_Changed.wait(lock, [this] { return m_Queued < cMaxQueuedBytes || m_Stop; });
    if (m_Stop)
        return;
    if (!m_Thread.joinable())
        m_Thread = std::thread(&CStreamingDigest::run, this);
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

void CStreamingDigest::add(qint64 offset, const char *data, qint64 length)
{
    if (length <= 0)
        return;
    std::unique_lock<std::mutex> lock(m_Mutex);
    if (m_Finished || m_Failed)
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
    while (length > 0 && !m_Stop) {
        std::vector<char> &bytes = m_Filling.bytes;
        if (bytes.capacity() < size_t(cChunkBytes))
            bytes.reserve(size_t(cChunkBytes));
        const qint64 room = cChunkBytes - qint64(bytes.size());
        const qint64 taken = qMin(room, length);
        const size_t at = bytes.size();
        bytes.resize(at + size_t(taken));
        std::memcpy(bytes.data() + at, data, size_t(taken));
        data += taken;
        length -= taken;
        if (qint64(bytes.size()) >= cChunkBytes)
            queueFilling(lock);
    }
}

void CStreamingDigest::run()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;) {
        m_Changed.wait(lock, [this] { return !m_Queue.empty() || m_Stop; });
        // A stop before the end (the download given up) leaves the rest undigested.
        if (m_Stop || m_Queue.empty())
            return;
        SChunk chunk = std::move(m_Queue.front());
        m_Queue.pop_front();
        m_Queued -= qint64(chunk.bytes.size());
        m_Busy = true;
        const bool restart = chunk.generation != m_HashedGeneration;
        m_HashedGeneration = chunk.generation;
        lock.unlock();
        bool ok = !restart || m_Hasher->initHash(m_Mode);
        ok = ok
            && m_Hasher->hash(QByteArray::fromRawData(chunk.bytes.data(), int(chunk.bytes.size())), m_Mode);
        lock.lock();
        m_Busy = false;
        if (!ok)
            m_Failed = true;
        chunk.bytes.clear();
        m_Spare.push_back(std::move(chunk.bytes));
        m_Changed.notify_all();
    }
}

QByteArray CStreamingDigest::finish(qint64 size)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    if (m_Finished)
        return QByteArray();
    m_Finished = true;
    if (!m_Broken && !m_Failed)
        queueFilling(lock);
    m_Changed.wait(lock, [this] { return (m_Queue.empty() && !m_Busy) || !m_Thread.joinable(); });
    stopThread(lock);
    if (m_Failed || m_Broken || m_Next != size)
        return QByteArray();
    // The thread has ended: the hasher is this thread's now.
    if (m_HashedGeneration != m_Generation && !m_Hasher->initHash(m_Mode))
        return QByteArray();
    QByteArray digest;
    if (!m_Hasher->hashFinal(digest, m_Mode))
        return QByteArray();
    return digest;
}
