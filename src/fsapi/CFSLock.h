#pragma once

#include "IFSLock.h"

#include <QString>

// Asks, for one path, whether a file may be taken over (archived, replaced by
// a restored version). On Linux every lock kind is granted exactly when no
// process has the file open; nothing is held.
class CFSLock
{
public:
    explicit CFSLock(const QString &path);
    // Takes over the given platform lock (may be null).
    CFSLock(const QString &path, IFSLock *lock);
    virtual ~CFSLock();

    bool isNull() const { return m_Lock == nullptr; }

    bool lockExclusive();
    bool lockWrite();
    bool lockReadWrite();
    bool lockDelete();
    bool releaseLock();
    bool isLocked();

    const QString &getPath() const { return m_Path; }

    // Whether some process (this one included) holds the file at `path` open for writing: what
    // it writes would go into whatever stands there, so it must not be replaced meanwhile.
    static bool isOpenForWriting(const QString &path);

private:
    CFSLock(const CFSLock &) = delete;
    CFSLock &operator=(const CFSLock &) = delete;

    IFSLock *m_Lock;
    QString m_Path;
};
