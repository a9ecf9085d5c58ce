#pragma once

#include <mutex>

// Reader-writer lock interface of the key-store library. The base polls:
// each test and change happens as one atomic step, with a short sleep
// between tests. Callers' subclasses put a real lock behind the three calls.
class CSRWLock
{
public:
    CSRWLock();
    virtual ~CSRWLock();

    virtual void readLock();
    virtual void writeLock();
    virtual void unLock();

    int getReaders() const;
    bool hasWriter() const;

private:
    CSRWLock(const CSRWLock &) = delete;
    CSRWLock &operator=(const CSRWLock &) = delete;

    mutable std::mutex m_Guard;
    int m_Readers;
    bool m_Writer;
};
