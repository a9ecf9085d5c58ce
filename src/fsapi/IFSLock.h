#pragma once

#include <QString>

// A platform lock on one path: whether the program may take a file over.
class IFSLock
{
public:
    virtual bool getExclusiveLock(const QString &path) = 0;
    virtual bool getWriteLock(const QString &path) = 0;
    virtual bool getReadWriteLock(const QString &path) = 0;
    virtual bool getDeleteLock(const QString &path) = 0;
    virtual bool releaseLock() = 0;
    virtual bool isLocked() = 0;
    virtual ~IFSLock() { }
};
