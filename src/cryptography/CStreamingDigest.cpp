#include "CStreamingDigest.h"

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

void CStreamingDigest::add(qint64 offset, const char *data, qint64 length)
{
    if (length <= 0)
        return;
    std::unique_lock<std::mutex> lock(m_Mutex);
    if (m_Finished || m_Failed)
        return;
    if (offset == 0 && (m_Next != 0 || m_Broken)) {
        // The file begins afresh: what was queued for the old one is of no use.
        m_Queue.clear();
        m_Queued = 0;
        m_Next = 0;
        m_Broken = false;
        ++m_Generation;
    }
    if (m_Broken)
        return;
    if (offset != m_Next) {
        m_Broken = true;
        m_Queue.clear();
        m_Queued = 0;
        return;
    }
    m_Changed.wait(lock, [this] { return m_Queued < cMaxQueuedBytes || m_Stop; });
    if (m_Stop)
        return;
    if (!m_Thread.joinable())
        m_Thread = std::thread(&CStreamingDigest::run, this);
    m_Queue.push_back(SPiece {m_Generation, QByteArray(data, int(length))});
    m_Queued += length;
    m_Next += length;
    m_Changed.notify_all();
}

void CStreamingDigest::run()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;) {
        m_Changed.wait(lock, [this] { return !m_Queue.empty() || m_Stop; });
        // A stop before the end (the download given up) leaves the rest undigested.
        if (m_Stop || m_Queue.empty())
            return;
        SPiece piece = std::move(m_Queue.front());
        m_Queue.pop_front();
        m_Busy = true;
        const bool restart = piece.generation != m_HashedGeneration;
        m_HashedGeneration = piece.generation;
        lock.unlock();
        bool ok = !restart || m_Hasher->initHash(m_Mode);
        ok = ok && m_Hasher->hash(piece.bytes, m_Mode);
        const qint64 length = piece.bytes.size();
        piece.bytes.clear();
        lock.lock();
        m_Busy = false;
        if (!ok)
            m_Failed = true;
        m_Queued -= length;
        m_Changed.notify_all();
    }
}

QByteArray CStreamingDigest::finish(qint64 size)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    if (m_Finished)
        return QByteArray();
    m_Finished = true;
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
