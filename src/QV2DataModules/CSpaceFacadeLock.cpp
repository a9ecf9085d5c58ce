/*
 * Lets one thread nest reads and writes on a single read-write lock, where only the outermost call
 * of a nest touches m_Lock. A thread may read inside its own write, but one with an open read is
 * refused a write, because it would wait for that read to end. A caller that got false from
 * lockForWrite must not call unlockWrite.
 */
#include "CSpaceFacadeLock.h"

#include "threading/QVAssert.h"

#include <QThread>

namespace {

// Reads of this thread that are open, and whether the outermost one took the
// underlying lock (it does not inside the thread's own write).
thread_local int t_ReadDepth = 0;
thread_local bool t_ReadLocked = false;

} // namespace

void CSpaceFacadeLock::lockForRead()
{
    if (t_ReadDepth++ > 0)
        return;
    if (m_Writer.load(std::memory_order_relaxed) == QThread::currentThreadId()) {
        t_ReadLocked = false;
        return;
    }
    m_Lock.lockForRead();
    t_ReadLocked = true;
}

void CSpaceFacadeLock::unlockRead()
{
    if (--t_ReadDepth > 0)
        return;
    if (t_ReadLocked) {
        t_ReadLocked = false;
        m_Lock.unlock();
    }
}

bool CSpaceFacadeLock::lockForWrite()
{
    const Qt::HANDLE self = QThread::currentThreadId();
    // Relaxed order is enough: a thread finds its own id here only if it stored it itself.
    if (m_Writer.load(std::memory_order_relaxed) == self) {
        ++m_WriteDepth;
        return true;
    }
    if (t_ReadDepth > 0) {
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
