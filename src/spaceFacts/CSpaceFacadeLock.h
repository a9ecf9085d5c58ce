#pragma once

#include <QReadWriteLock>
#include <Qt>

#include <atomic>

// The one lock of the space facade. Readers in any thread share it; the writer
// (always the GUI thread) holds it alone. It knows its writer: while a thread
// holds it for writing, that same thread may read (a refresh handler that runs
// during a model change and reads back through the facade) and may write again
// (a setter called from a slot of another change), without blocking on itself.
// Nested reads of one thread take the underlying lock once, so a reader never
// queues behind a waiting writer while it already holds a read.
//
// The per-thread nesting is kept in thread-local slots, a few per thread.
class CSpaceFacadeLock
{
public:
    CSpaceFacadeLock() = default;
    CSpaceFacadeLock(const CSpaceFacadeLock &) = delete;
    CSpaceFacadeLock &operator=(const CSpaceFacadeLock &) = delete;

    void lockForRead();
    void unlockRead();

    // False (with an assertion line) when the calling thread holds a read
    // lock: taking the write lock then would wait for itself forever.
    bool lockForWrite();
    void unlockWrite();

    // The calling thread holds the lock for writing.
    bool isWriter() const;

private:
    QReadWriteLock m_Lock; // non-recursive: its readers take the lock-free path
    std::atomic<Qt::HANDLE> m_Writer {nullptr};
    int m_WriteDepth = 0; // touched by the writer only
};

// Scoped read lock.
class CSpaceReadLocker
{
public:
    explicit CSpaceReadLocker(CSpaceFacadeLock &lock)
        : m_Lock(lock)
    {
        m_Lock.lockForRead();
    }
    ~CSpaceReadLocker() { m_Lock.unlockRead(); }
    CSpaceReadLocker(const CSpaceReadLocker &) = delete;
    CSpaceReadLocker &operator=(const CSpaceReadLocker &) = delete;

private:
    CSpaceFacadeLock &m_Lock;
};

// Scoped write lock; isLocked() is false when the thread held a read lock.
class CSpaceWriteLocker
{
public:
    explicit CSpaceWriteLocker(CSpaceFacadeLock &lock)
        : m_Lock(lock)
        , m_Locked(lock.lockForWrite())
    {
    }
    ~CSpaceWriteLocker()
    {
        if (m_Locked)
            m_Lock.unlockWrite();
    }
    CSpaceWriteLocker(const CSpaceWriteLocker &) = delete;
    CSpaceWriteLocker &operator=(const CSpaceWriteLocker &) = delete;

    bool isLocked() const { return m_Locked; }

private:
    CSpaceFacadeLock &m_Lock;
    bool m_Locked;
};
