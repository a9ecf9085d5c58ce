#include "CArchiveJob.h"

#include "QV2Interfaces/IStatusInfoProducer.h"
#include "fsapi/CFSOperations.h"
#include "misc/CPathOperations.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/LogMessageTemplate.h"

QAtomicInt CArchiveJob::s_LiveCount(0);
const QAtomicInt &CArchiveJob::s_Count = CArchiveJob::s_LiveCount;

CArchiveJob::CArchiveJob(CFSJobTypes::_TFSJobType_ type, quint32 spaceID, CModuleTypes::_ModuleType_ creator)
    : IGuardedEmit()
    , m_Creator(creator)
    , m_JobType(type)
    , m_SpaceID(spaceID)
    , m_SourceFSID(0)
    , m_TargetFSID(0)
    , m_Force(false)
    , m_Size(0)
    , m_FileID(0)
    , m_DelayedSize(0)
    , m_DelayCount(0)
    , m_ChangedWhileDelayed(false)
    , m_IsScanAfterFailure(false)
{
    s_LiveCount.ref();
}

CArchiveJob::CArchiveJob(const CArchiveJob &other)
    : IGuardedEmit(other)
    , m_Creator(other.m_Creator)
    , m_JobType(other.m_JobType)
    , m_SpaceID(other.m_SpaceID)
    , m_SourceFSID(other.m_SourceFSID)
    , m_TargetFSID(other.m_TargetFSID)
    , m_Force(other.m_Force)
    , m_SourcePath(other.m_SourcePath)
    , m_TargetPath(other.m_TargetPath)
    , m_SourceName(other.m_SourceName)
    , m_TargetName(other.m_TargetName)
    , m_Created(other.m_Created)
    , m_LastModified(other.m_LastModified)
    , m_TimeStamp(other.m_TimeStamp)
    , m_Size(other.m_Size)
    , m_FileID(other.m_FileID)
    , m_DelayedCreated(other.m_DelayedCreated)
    , m_DelayedLastModified(other.m_DelayedLastModified)
    , m_DelayedSize(other.m_DelayedSize)
    , m_DelayedUntil(other.m_DelayedUntil)
    , m_DelayCount(other.m_DelayCount)
    , m_ChangedWhileDelayed(other.m_ChangedWhileDelayed)
    , m_IsScanAfterFailure(other.m_IsScanAfterFailure)
    , m_DiskPath(other.m_DiskPath)
    , m_DiskName(other.m_DiskName)
{
    s_LiveCount.ref();
}

CArchiveJob::~CArchiveJob()
{
    s_LiveCount.deref();
}

int CArchiveJob::getCount()
{
    return s_LiveCount.loadAcquire();
}

// ---- factories ----

CArchiveJob *CArchiveJob::mkCreateDirectoryJob(quint32 spaceID, quint64 fsID,
    CModuleTypes::_ModuleType_ creator, const QString &path, const QString &name, const QDateTime &created)
{
    CArchiveJob *job = new CArchiveJob(CFSJobTypes::eCreateDirectory, spaceID, creator);
    job->m_TargetPath = path;
    job->m_TargetName = name;
    job->m_TargetFSID = fsID;
    job->m_Created = created;
    job->m_TimeStamp = QDateTime::currentDateTimeUtc();
    return job;
}

CArchiveJob *CArchiveJob::mkCreateMovedDirectoryJob(quint32 spaceID, quint64 fsID,
    CModuleTypes::_ModuleType_ creator, const QString &path, const QString &name, const QDateTime &created)
{
    CArchiveJob *job = mkCreateDirectoryJob(spaceID, fsID, creator, path, name, created);
    job->m_JobType = CFSJobTypes::eCreateMovedDirectory;
    return job;
}

CArchiveJob *CArchiveJob::mkCreateFileJob(quint32 spaceID, quint64 fsID, CModuleTypes::_ModuleType_ creator,
    const QString &path, const QString &name, const QDateTime &created, qint64 size)
{
    CArchiveJob *job = new CArchiveJob(CFSJobTypes::eCreateFile, spaceID, creator);
    job->m_TargetPath = path;
    job->m_TargetName = name;
    job->m_TargetFSID = fsID;
    job->m_Created = created;
    job->m_TimeStamp = QDateTime::currentDateTimeUtc();
    job->m_Size = size;
    return job;
}

CArchiveJob *CArchiveJob::mkCreateFileVersionJob(quint32 spaceID, quint64 fsID,
    CModuleTypes::_ModuleType_ creator, const QString &path, const QString &name, quint64 newFsID,
    qint64 size, const QDateTime &created)
{
    CArchiveJob *job = new CArchiveJob(CFSJobTypes::eModifyFile, spaceID, creator);
    job->m_SourcePath = path;
    job->m_SourceName = name;
    job->m_SourceFSID = fsID;
    job->m_TargetPath = path;
    job->m_TargetName = name;
    job->m_TargetFSID = newFsID;
    job->m_Created = created;
    job->m_TimeStamp = QDateTime::currentDateTimeUtc();
    job->m_Size = size;
    return job;
}

CArchiveJob *CArchiveJob::mkDeleteDirectoryJob(quint32 spaceID, quint64 fsID,
    CModuleTypes::_ModuleType_ creator, const QString &path, const QString &name, const QDateTime &deleted)
{
    CArchiveJob *job = new CArchiveJob(CFSJobTypes::eDeleteDirectory, spaceID, creator);
    job->m_SourcePath = path;
    job->m_SourceName = name;
    job->m_SourceFSID = fsID;
    job->m_TimeStamp = deleted;
    return job;
}

CArchiveJob *CArchiveJob::mkDeleteFileJob(quint32 spaceID, quint64 fsID, CModuleTypes::_ModuleType_ creator,
    const QString &path, const QString &name, const QDateTime &deleted)
{
    CArchiveJob *job = mkDeleteDirectoryJob(spaceID, fsID, creator, path, name, deleted);
    job->m_JobType = CFSJobTypes::eDeleteFile;
    return job;
}

CArchiveJob *CArchiveJob::mkMoveAndRenameDirectoryJob(quint32 spaceID, quint64 fsID,
    CModuleTypes::_ModuleType_ creator, const QString &sourcePath, const QString &targetPath,
    const QString &sourceName, const QString &targetName)
{
    CArchiveJob *job = new CArchiveJob(CFSJobTypes::eMoveAndRenameDirectory, spaceID, creator);
    job->m_SourcePath = sourcePath;
    job->m_SourceName = sourceName;
    job->m_SourceFSID = fsID;
    job->m_TargetPath = targetPath;
    job->m_TargetName = targetName;
    job->m_TargetFSID = fsID;
    job->m_TimeStamp = QDateTime::currentDateTimeUtc();
    return job;
}

CArchiveJob *CArchiveJob::mkMoveDirectoryJob(quint32 spaceID, quint64 fsID,
    CModuleTypes::_ModuleType_ creator, const QString &sourcePath, const QString &targetPath,
    const QString &name)
{
    CArchiveJob *job
        = mkMoveAndRenameDirectoryJob(spaceID, fsID, creator, sourcePath, targetPath, name, name);
    job->m_JobType = CFSJobTypes::eMoveDirectory;
    return job;
}

CArchiveJob *CArchiveJob::mkRenameDirectoryJob(quint32 spaceID, quint64 fsID,
    CModuleTypes::_ModuleType_ creator, const QString &path, const QString &sourceName,
    const QString &targetName)
{
    CArchiveJob *job
        = mkMoveAndRenameDirectoryJob(spaceID, fsID, creator, path, path, sourceName, targetName);
    job->m_JobType = CFSJobTypes::eRenameDirectory;
    return job;
}

CArchiveJob *CArchiveJob::mkMoveAndRenameFileJob(quint32 spaceID, quint64 fsID,
    CModuleTypes::_ModuleType_ creator, const QString &sourcePath, const QString &targetPath,
    const QString &sourceName, const QString &targetName)
{
    CArchiveJob *job
        = mkMoveAndRenameDirectoryJob(spaceID, fsID, creator, sourcePath, targetPath, sourceName, targetName);
    job->m_JobType = CFSJobTypes::eMoveAndRenameFile;
    return job;
}

CArchiveJob *CArchiveJob::mkMoveFileJob(quint32 spaceID, quint64 fsID, CModuleTypes::_ModuleType_ creator,
    const QString &sourcePath, const QString &targetPath, const QString &name)
{
    CArchiveJob *job = mkMoveAndRenameFileJob(spaceID, fsID, creator, sourcePath, targetPath, name, name);
    job->m_JobType = CFSJobTypes::eMoveFile;
    return job;
}

CArchiveJob *CArchiveJob::mkRenameFileJob(quint32 spaceID, quint64 fsID, CModuleTypes::_ModuleType_ creator,
    const QString &path, const QString &sourceName, const QString &targetName)
{
    CArchiveJob *job = mkMoveAndRenameFileJob(spaceID, fsID, creator, path, path, sourceName, targetName);
    job->m_JobType = CFSJobTypes::eRenameFile;
    return job;
}

CArchiveJob *CArchiveJob::copyEvent()
{
    return new CArchiveJob(*this);
}

// ---- comparison ----

bool CArchiveJob::operator==(const CArchiveJob &other) const
{
    if (m_JobType != other.m_JobType || m_SpaceID != other.m_SpaceID)
        return false;
    // One set of rules for comparing and for the queues' look-up: the match keys.
    SMatchKey own;
    SMatchKey theirs;
    return getMatchKey(own) && other.getMatchKey(theirs) && own == theirs;
}

bool CArchiveJob::getMatchKey(SMatchKey &key) const
{
    key = SMatchKey();
    key.type = int(m_JobType);
    key.spaceID = m_SpaceID;
    const bool source = !m_SourcePath.isEmpty() && !m_SourceName.isEmpty();
    const bool target = !m_TargetPath.isEmpty() && !m_TargetName.isEmpty();
    switch (m_JobType) {
    case CFSJobTypes::eCreateDirectory:
    case CFSJobTypes::eCreateMovedDirectory:
    case CFSJobTypes::eCreateFile:
        key.targetPath = m_TargetPath;
        key.targetName = m_TargetName;
        return target;
    case CFSJobTypes::eDeleteDirectory:
    case CFSJobTypes::eDeleteFile:
        key.sourcePath = m_SourcePath;
        key.sourceName = m_SourceName;
        return source;
    case CFSJobTypes::eModifyFile:
        key.targetFSID = m_TargetFSID;
        if (m_TargetFSID == 0)
            return false;
        Q_FALLTHROUGH();
    case CFSJobTypes::eRenameDirectory:
    case CFSJobTypes::eMoveDirectory:
    case CFSJobTypes::eMoveAndRenameDirectory:
    case CFSJobTypes::eRenameFile:
    case CFSJobTypes::eMoveFile:
    case CFSJobTypes::eMoveAndRenameFile:
        key.sourcePath = m_SourcePath;
        key.sourceName = m_SourceName;
        key.targetPath = m_TargetPath;
        key.targetName = m_TargetName;
        return source && target;
    default:
        QV_LOG_CRITICAL << "not implemented" << toString();
        return false;
    }
}

bool CArchiveJob::operator<(const CArchiveJob &other) const
{
    if (m_Force != other.m_Force)
        return m_Force;
    // As QDateTime orders them: no due time (never delayed) is earliest, two of them are not ordered.
    if (m_DelayedUntil.isNull() || other.m_DelayedUntil.isNull())
        return m_DelayedUntil.isNull() && !other.m_DelayedUntil.isNull();
    return m_DelayedUntil < other.m_DelayedUntil;
}

bool CArchiveJob::pathSortLessThan(const CArchiveJob *a, const CArchiveJob *b)
{
    if (!a || !b) {
        QV_LOG_CRITICAL << "Null-Job:" << static_cast<const void *>(a) << static_cast<const void *>(b);
        return false;
    }
    if (a->m_JobType == CFSJobTypes::eCreateDirectory && b->m_JobType == CFSJobTypes::eCreateDirectory)
        return a->m_TargetPath.toUpper() < b->m_TargetPath.toUpper();
    if (a->m_JobType == CFSJobTypes::eDeleteDirectory && b->m_JobType == CFSJobTypes::eDeleteDirectory)
        return a->m_SourcePath.toUpper() < b->m_SourcePath.toUpper();
    QV_LOG_CRITICAL << "Not Implemented" << a->toString() << b->toString();
    return false;
}

// ---- text ----

QString CArchiveJob::toSourceTargetString(
    const QString &label, const QString &source, const QString &target) const
{
    if (!source.isEmpty() && source == target)
        return QStringLiteral("%1:%2 ").arg(label, source);
    QString text;
    if (!source.isEmpty())
        text += QStringLiteral("Source%1:%2 ").arg(label, source);
    if (!target.isEmpty())
        text += QStringLiteral("Target%1:%2 ").arg(label, target);
    return text;
}

QString CArchiveJob::toString() const
{
    QString text;
    text += QStringLiteral("spaceID:%1 ").arg(m_SpaceID);
    text += QStringLiteral("JobType:%1 ").arg(CFSJobTypes::toString(m_JobType));
    text += QStringLiteral("Creator:%1 ").arg(IStatusInfoProducer::moduleToString(m_Creator));
    text += toSourceTargetString(QStringLiteral("Path"), m_SourcePath, m_TargetPath);
    text += toSourceTargetString(QStringLiteral("Name"), m_SourceName, m_TargetName);
    text += toSourceTargetString(
        QStringLiteral("FSID"), QString::number(m_SourceFSID), QString::number(m_TargetFSID));
    text += QStringLiteral("FileID:%1 ").arg(m_FileID);
    text += QStringLiteral("Size:%1 ").arg(m_Size);
    text += QStringLiteral("Force:%1 ").arg(m_Force ? 1 : 0);
    if (isTemporaryStep())
        text += QStringLiteral("OnDisk:%1 ").arg(m_DiskPath + m_DiskName);
    return text;
}

// ---- delay ----

void CArchiveJob::delay(const QDateTime &until)
{
    m_DelayedUntil = until;
    ++m_DelayCount;
    m_DelayedCreated = m_Created;
    m_DelayedLastModified = m_LastModified;
    m_DelayedSize = m_Size;
}

// ---- retyping ----

void CArchiveJob::clearSource()
{
    m_SourceFSID = 0;
    m_SourceName.clear();
    m_SourcePath.clear();
}

void CArchiveJob::clearTarget()
{
    m_TargetFSID = 0;
    m_TargetName.clear();
    m_TargetPath.clear();
}

void CArchiveJob::takeSourceFromTarget()
{
    m_SourceFSID = m_TargetFSID;
    m_SourceName = m_TargetName;
    m_SourcePath = m_TargetPath;
    clearTarget();
}

void CArchiveJob::copyTargetToSource()
{
    m_SourceFSID = m_TargetFSID;
    m_SourceName = m_TargetName;
    m_SourcePath = m_TargetPath;
}

bool CArchiveJob::notImplemented() const
{
    QV_LOG_CRITICAL << "not implemented" << toString();
    return false;
}

CArchiveJob *CArchiveJob::toJob(CFSJobTypes::_TFSJobType_ type, CModuleTypes::_ModuleType_ creator)
{
    if (type == m_JobType)
        return this;
    // A job only ever carries one of the known types: a value outside them is refused whole.
    if (!CFSJobTypes::isValid(type)) {
        notImplemented();
        QV_LOG_CRITICAL << "faild to convert type" << static_cast<int>(m_JobType) << "to"
                        << static_cast<int>(type);
        return this;
    }
    bool converted = false;
    switch (type) {
    case CFSJobTypes::eCreateDirectory:
        converted = toCreateDirectoryJob();
        break;
    case CFSJobTypes::eCreateMovedDirectory:
        converted = toCreateMovedDirectoryJob();
        break;
    case CFSJobTypes::eDeleteDirectory:
        converted = toDeleteDirectoryJob();
        break;
    case CFSJobTypes::eRenameDirectory:
        converted = toRenameDirectoryJob();
        break;
    case CFSJobTypes::eMoveDirectory:
        converted = toMoveDirectoryJob();
        break;
    case CFSJobTypes::eMoveAndRenameDirectory:
        converted = toMoveAndRenameDirectoryJob();
        break;
    case CFSJobTypes::eCreateFile:
        converted = toCreateFileJob();
        break;
    case CFSJobTypes::eModifyFile:
        converted = toCreateFileVersionJob();
        break;
    case CFSJobTypes::eDeleteFile:
        converted = toDeleteFileJob();
        break;
    case CFSJobTypes::eRenameFile:
        converted = toRenameFileJob();
        break;
    case CFSJobTypes::eMoveFile:
        converted = toMoveFileJob();
        break;
    case CFSJobTypes::eMoveAndRenameFile:
        converted = toMoveAndRenameFileJob();
        break;
    default:
        converted = notImplemented();
        break;
    }
    if (!converted)
        QV_LOG_CRITICAL << "faild to convert type" << static_cast<int>(m_JobType) << "to"
                        << static_cast<int>(type);
    m_JobType = type;
    m_Creator = creator;
    return this;
}

bool CArchiveJob::toCreateDirectoryJob()
{
    switch (m_JobType) {
    case CFSJobTypes::eModifyDirectory:
    case CFSJobTypes::eRenameDirectory:
    case CFSJobTypes::eMoveDirectory:
    case CFSJobTypes::eMoveAndRenameDirectory:
        clearSource();
        return true;
    default:
        return notImplemented();
    }
}

bool CArchiveJob::toCreateMovedDirectoryJob()
{
    return notImplemented();
}

bool CArchiveJob::toDeleteDirectoryJob()
{
    switch (m_JobType) {
    case CFSJobTypes::eCreateDirectory:
    case CFSJobTypes::eCreateMovedDirectory:
        takeSourceFromTarget();
        return true;
    case CFSJobTypes::eRenameDirectory:
    case CFSJobTypes::eMoveDirectory:
    case CFSJobTypes::eMoveAndRenameDirectory:
        clearTarget();
        return true;
    default:
        return notImplemented();
    }
}

bool CArchiveJob::toRenameDirectoryJob()
{
    return notImplemented();
}

bool CArchiveJob::toMoveDirectoryJob()
{
    return notImplemented();
}

bool CArchiveJob::toMoveAndRenameDirectoryJob()
{
    return notImplemented();
}

bool CArchiveJob::toCreateFileJob()
{
    switch (m_JobType) {
    case CFSJobTypes::eModifyFile:
    case CFSJobTypes::eRenameFile:
    case CFSJobTypes::eMoveFile:
    case CFSJobTypes::eMoveAndRenameFile:
        clearSource();
        return true;
    default:
        return false;
    }
}

bool CArchiveJob::toCreateFileVersionJob()
{
    switch (m_JobType) {
    case CFSJobTypes::eCreateFile:
        copyTargetToSource();
        return true;
    case CFSJobTypes::eRenameFile:
    case CFSJobTypes::eMoveFile:
    case CFSJobTypes::eMoveAndRenameFile:
        break;
    default:
        return false;
    }

    QString root;
    CSingleton<CExternalSpaceController>::instance()->getSpacePathForSpace(m_SpaceID, root);
    if (root.isEmpty()) {
        // Without a root the file cannot be read: the job stays a version of what the target names.
        copyTargetToSource();
        return true;
    }
    const QString path = CPathOperations::makeAbsolutePath(root, m_TargetPath, false) + m_TargetName;
    unsigned long long fsID = 0;
    CFSOperations fileSystem;
    if (!fileSystem.getFSID(path, fsID)) {
        QV_LOG_WARNING << "error retrieving fsid ..." << path;
        return false;
    }
    if (fsID == 0) {
        QV_LOG_WARNING << "invalid fsid ..." << path;
        return false;
    }
    // The job now describes a new version of the file at its target, under the ID it has on disk.
    m_TargetFSID = fsID;
    clearSource();
    return true;
}

bool CArchiveJob::toDeleteFileJob()
{
    switch (m_JobType) {
    case CFSJobTypes::eCreateFile:
        takeSourceFromTarget();
        return true;
    case CFSJobTypes::eModifyFile:
    case CFSJobTypes::eRenameFile:
    case CFSJobTypes::eMoveFile:
    case CFSJobTypes::eMoveAndRenameFile:
        clearTarget();
        return true;
    default:
        return notImplemented();
    }
}

bool CArchiveJob::toRenameFileJob()
{
    return notImplemented();
}

bool CArchiveJob::toMoveFileJob()
{
    return notImplemented();
}

bool CArchiveJob::toMoveAndRenameFileJob()
{
    return notImplemented();
}
