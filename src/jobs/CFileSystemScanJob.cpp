/*
 * Builds, copies, compares and names scan requests and keeps one process-wide tally of those
 * alive. Both constructors raise the tally and the destructor lowers it, so copies are covered
 * too. Members are set in the initialiser lists alone, which lets threads read a shared job
 * without a lock.
 */
#include "CFileSystemScanJob.h"

QAtomicInt CFileSystemScanJob::s_Count(0);

CFileSystemScanJob::CFileSystemScanJob(_ScanStrategy_ strategy, _ScanType_ scanType,
    _JobCreatorType_ creatorType, const QString &directory, const QString &rootPath,
    const QByteArray &globalID, quint32 spaceID, bool scanAfterFailure)
    : IGuardedEmit()
    , m_Strategy(strategy)
    , m_ScanType(scanType)
    , m_CreatorType(creatorType)
    , m_Directory(directory)
    , m_RootPath(rootPath)
    , m_GlobalID(globalID)
    , m_SpaceID(spaceID)
    , m_ScanAfterFailure(scanAfterFailure)
{
    s_Count.ref();
}

// A member added to the class must be copied here too, as copyEvent() relies on this list.
CFileSystemScanJob::CFileSystemScanJob(const CFileSystemScanJob &other)
    : IGuardedEmit(other)
    , m_Strategy(other.m_Strategy)
    , m_ScanType(other.m_ScanType)
    , m_CreatorType(other.m_CreatorType)
    , m_Directory(other.m_Directory)
    , m_RootPath(other.m_RootPath)
    , m_GlobalID(other.m_GlobalID)
    , m_SpaceID(other.m_SpaceID)
    , m_ScanAfterFailure(other.m_ScanAfterFailure)
{
    s_Count.ref();
}

CFileSystemScanJob::~CFileSystemScanJob()
{
    s_Count.deref();
}

CFileSystemScanJob *CFileSystemScanJob::copyEvent()
{
    return new CFileSystemScanJob(*this);
}

bool CFileSystemScanJob::operator==(const CFileSystemScanJob &other) const
{
    // Folders are compared as plain text, so /a and /a/ count as different; an Equalize of /a from
    // PeriodicTimer equals one from Archiver.
    return m_SpaceID == other.m_SpaceID && m_ScanType == other.m_ScanType
        && m_Directory.compare(other.m_Directory, Qt::CaseSensitive) == 0;
}

QString CFileSystemScanJob::scanTypeName(int scanType)
{
    switch (scanType) {
    case Equalize:
        return QStringLiteral("Equalize");
    case ReadIn:
        return QStringLiteral("ReadIn");
    default:
        return QStringLiteral("unknown");
    }
}

QString CFileSystemScanJob::creatorTypeName(int creatorType)
{
    // 0 is a real value here, so a zeroed creator reads as PeriodicTimer, not as unknown.
    switch (creatorType) {
    case PeriodicTimer:
        return QStringLiteral("PeriodicTimer");
    case Archiver:
        return QStringLiteral("Archiver");
    case DelayedArchiver:
        return QStringLiteral("DelayedArchiver");
    case Synchronizer:
        return QStringLiteral("Synchronizer");
    case ManualTrigger:
        return QStringLiteral("ManualTrigger");
    case InitialTrigger:
        return QStringLiteral("InitialTrigger");
    default:
        return QStringLiteral("unknown");
    }
}

int CFileSystemScanJob::getCount()
{
    // Other threads may change the tally before the caller uses the number.
    return s_Count.loadAcquire();
}
