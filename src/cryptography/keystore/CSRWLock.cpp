/*
 * Counts readers and flags one writer under a mutex that is held just for each test and change, so
 * a waiting thread sleeps without it and others can release the lock meanwhile.
 */
#include "CSRWLock.h"

#include <QtGlobal>
#include <unistd.h>

CSRWLock::CSRWLock()
    : m_Readers(0)
    , m_Writer(false)
{
}

CSRWLock::~CSRWLock() { }

void CSRWLock::readLock()
{
    forever
    {
        {
            std::lock_guard<std::mutex> guard(m_Guard);
            if (!m_Writer) {
                ++m_Readers;
                return;
            }
        }
        ::usleep(10);
    }
}

void CSRWLock::writeLock()
{
    forever
    {
        {
            std::lock_guard<std::mutex> guard(m_Guard);
            if (!m_Writer && m_Readers == 0) {
                m_Writer = true;
                return;
            }
        }
        ::usleep(10);
    }
}

// The state tells which kind of lock to release: readers and a writer never hold it together, so a
// set flag means the writer's. With nothing held the call changes nothing.
void CSRWLock::unLock()
{
    std::lock_guard<std::mutex> guard(m_Guard);
    if (m_Writer)
        m_Writer = false;
    else if (m_Readers > 0)
        --m_Readers;
}

int CSRWLock::getReaders() const
{
    std::lock_guard<std::mutex> guard(m_Guard);
    return m_Readers;
}

bool CSRWLock::hasWriter() const
{
    std::lock_guard<std::mutex> guard(m_Guard);
    return m_Writer;
}
