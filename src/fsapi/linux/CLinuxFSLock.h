#pragma once

#include "fsapi/IFSLock.h"

#include <QList>

// The Linux platform lock: holds nothing; every lock kind is granted exactly
// when no process (this one included) has the path open, as /proc/<pid>/fd
// tells. Processes of other users are seen only as far as /proc lets us.
class CLinuxFSLock : public IFSLock
{
public:
    CLinuxFSLock();
    ~CLinuxFSLock() override;

    bool getExclusiveLock(const QString &path) override;
    bool getWriteLock(const QString &path) override;
    bool getReadWriteLock(const QString &path) override;
    bool getDeleteLock(const QString &path) override;
    bool releaseLock() override;
    bool isLocked() override;

    // The processes that have the item at the path open, in /proc's order.
    static QList<unsigned int> getPidsByPath(const QString &path);
    // The processes that have the item at the path open for writing.
    static QList<unsigned int> getWritingPidsByPath(const QString &path);

private:
    static QList<unsigned int> holders(const QString &path, bool writersOnly);
};
