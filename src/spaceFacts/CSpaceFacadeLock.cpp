#include "CSpaceFacadeLock.h"

#include "threading/QVAssert.h"

#include <QThread>

namespace {

// The reads of this thread that are open on one lock, and whether the
// outermost one took the underlying lock (it does not inside the thread's own
// write). A thread holds few locks at once: the program has one facade lock.
struct SReadState
{
    const CSpaceFacadeLock *lock = nullptr;
    int depth = 0;
    bool locked = false;
};
const int cMaxLocksPerThread = 4;
thread_local SReadState t_Reads[cMaxLocksPerThread];

SReadState *readState(const CSpaceFacadeLock *lock, bool create)
{
    SReadState *free = nullptr;
    for (SReadState &state : t_Reads) {
        if (state.lock == lock)
            return &state;
        if (!free && !state.lock)
            free = &state;
    }
    if (!create)
        return nullptr;
    if (!free)
        qFatal("a thread reads more than %d facade locks at once", cMaxLocksPerThread);
    free->lock = lock;
    return free;
}

} // namespace

void CSpaceFacadeLock::lockForRead()
{
    SReadState *state = readState(this, true);
    if (state->depth++ > 0)
        return;
    if (m_Writer.load(std::memory_order_relaxed) == QThread::currentThreadId()) {
        state->locked = false;
        return;
    }
    m_Lock.lockForRead();
    state->locked = true;
}

void CSpaceFacadeLock::unlockRead()
{
    SReadState *state = readState(this, false);
    if (!state || --state->depth > 0)
        return;
    const bool locked = state->locked;
    *state = SReadState();
    if (locked)
        m_Lock.unlock();
}

bool CSpaceFacadeLock::lockForWrite()
{
    const Qt::HANDLE self = QThread::currentThreadId();
    if (m_Writer.load(std::memory_order_relaxed) == self) {
        ++m_WriteDepth;
        return true;
    }
    if (SReadState *state = readState(this, false); state && state->depth > 0) {
        qvPrintAssert("no write while this thread reads", __FILE__, __LINE__);
        return false;
    }
    m_Lock.lockForWrite();
    m_Writer.store(self, std::memory_order_relaxed);
    m_WriteDepth = 1;
    return true;
}

void CSpaceFacadeLock::unlockWrite()
{
    if (--m_WriteDepth > 0)
        return;
    m_Writer.store(nullptr, std::memory_order_relaxed);
    m_Lock.unlock();
}

bool CSpaceFacadeLock::isWriter() const
{
    return m_Writer.load(std::memory_order_relaxed) == QThread::currentThreadId();
}
