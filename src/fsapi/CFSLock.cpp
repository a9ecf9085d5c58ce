/*
 * Forwards lock requests for one stored path to a platform lock object that it owns. Without such
 * an object the lock calls and isLocked() answer false, while releaseLock() answers true, as there
 * is nothing to release.
 */
#include "CFSLock.h"

#include "linux/CLinuxFSLock.h"

#include <QDir>

#include <new>

// A failed allocation leaves m_Lock null instead of throwing, which isNull() reports.
CFSLock::CFSLock(const QString &path)
    : m_Lock(new (std::nothrow) CLinuxFSLock())
    , m_Path(path)
{
}

CFSLock::CFSLock(const QString &path, IFSLock *lock)
    : m_Lock(lock)
    , m_Path(path)
{
}

CFSLock::~CFSLock()
{
    // Nothing is released here: the platform lock holds nothing.
    delete m_Lock;
}

bool CFSLock::isOpenForWriting(const QString &path)
{
    return !CLinuxFSLock::getWritingPidsByPath(QDir::toNativeSeparators(path)).isEmpty();
}

bool CFSLock::lockExclusive()
{
    return m_Lock && m_Lock->getExclusiveLock(QDir::toNativeSeparators(m_Path));
}

bool CFSLock::lockWrite()
{
    return m_Lock && m_Lock->getWriteLock(QDir::toNativeSeparators(m_Path));
}

bool CFSLock::lockReadWrite()
{
    return m_Lock && m_Lock->getReadWriteLock(QDir::toNativeSeparators(m_Path));
}

bool CFSLock::lockDelete()
{
    return m_Lock && m_Lock->getDeleteLock(QDir::toNativeSeparators(m_Path));
}

bool CFSLock::releaseLock()
{
    return m_Lock ? m_Lock->releaseLock() : true;
}

bool CFSLock::isLocked()
{
    return m_Lock && m_Lock->isLocked();
}
