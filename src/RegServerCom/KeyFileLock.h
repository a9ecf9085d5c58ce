#pragma once

#include "cryptography/keystore/CSRWLock.h"

#include <QReadWriteLock>

// The lock the key store takes around every access to its key file: several
// readers or one writer.
class KeyFileLock : public CSRWLock
{
public:
    KeyFileLock();
    ~KeyFileLock() override;

    void readLock() override;
    void writeLock() override;
    void unLock() override;

    // The one lock of the process: the key store keeps the lock of its first opening.
    static KeyFileLock *processLock();

private:
    QReadWriteLock m_Lock;
};
