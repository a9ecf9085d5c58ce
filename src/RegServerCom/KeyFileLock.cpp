#include "KeyFileLock.h"

KeyFileLock::KeyFileLock() { }

KeyFileLock::~KeyFileLock() { }

void KeyFileLock::readLock()
{
    m_Lock.lockForRead();
}

void KeyFileLock::writeLock()
{
    m_Lock.lockForWrite();
}

void KeyFileLock::unLock()
{
    m_Lock.unlock();
}

KeyFileLock *KeyFileLock::processLock()
{
    // Never destroyed: the key store may use it until the very end of the process.
    static KeyFileLock *lock = new KeyFileLock;
    return lock;
}
