/*
 * Builds archive jobs from a value description. The modifier methods each return a changed copy,
 * so calls can be chained from a shared base, and makeRaw() picks the factory by type and then
 * sets the fields common to all jobs. make() wraps the same result in an owning pointer.
 */
#include "JobsSupport.h"

namespace JobsTest {

// The original stays unchanged. For example, SJob().withType(CFSJobTypes::eMoveFile).at("docs/c")
// describes moving x.txt from docs/c to docs/b, the target coming from the default path2.
SJob SJob::withType(int t) const
{
    SJob s = *this;
    s.type = t;
    return s;
}

SJob SJob::inSpace(quint32 sp) const
{
    SJob s = *this;
    s.space = sp;
    return s;
}

SJob SJob::named(const QString &n) const
{
    SJob s = *this;
    s.name = n;
    return s;
}

SJob SJob::at(const QString &p) const
{
    SJob s = *this;
    s.path = p;
    return s;
}

// Only the ModifyFile branch of makeRaw() reads the target ID; for other types it has no effect.
SJob SJob::fsIDs(quint64 source, quint64 target) const
{
    SJob s = *this;
    s.fsID = source;
    s.newFsID = target;
    return s;
}

SJob SJob::forced() const
{
    SJob s = *this;
    s.force = true;
    return s;
}

SJob SJob::dueAt(const QDateTime &until) const
{
    SJob s = *this;
    s.delayedUntil = until;
    return s;
}

// Fixed and in UTC, so expected values do not depend on the clock or the time zone of the machine.
QDateTime createdTime()
{
    return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
}

QDateTime deletedTime()
{
    return QDateTime(QDate(2026, 2, 3), QTime(4, 5, 6), Qt::UTC);
}

// The caller owns the one reference and must hand it on or release it.
CArchiveJob *makeRaw(const SJob &s)
{
    typedef CFSJobTypes T;
    const auto creator = static_cast<CModuleTypes::_ModuleType_>(s.creator);
    CArchiveJob *job = nullptr;
    switch (s.type) {
    case T::eCreateDirectory:
        job = CArchiveJob::mkCreateDirectoryJob(s.space, s.fsID, creator, s.path, s.name, createdTime());
        break;
    case T::eCreateMovedDirectory:
        job = CArchiveJob::mkCreateMovedDirectoryJob(s.space, s.fsID, creator, s.path, s.name, createdTime());
        break;
    case T::eDeleteDirectory:
        job = CArchiveJob::mkDeleteDirectoryJob(s.space, s.fsID, creator, s.path, s.name, deletedTime());
        break;
    case T::eRenameDirectory:
        job = CArchiveJob::mkRenameDirectoryJob(s.space, s.fsID, creator, s.path, s.name, s.name2);
        break;
    case T::eMoveDirectory:
        job = CArchiveJob::mkMoveDirectoryJob(s.space, s.fsID, creator, s.path, s.path2, s.name);
        break;
    case T::eMoveAndRenameDirectory:
        // Both paths come first, then both names: source path, target path, old name, new name.
        job = CArchiveJob::mkMoveAndRenameDirectoryJob(
            s.space, s.fsID, creator, s.path, s.path2, s.name, s.name2);
        break;
    case T::eModifyFile:
        job = CArchiveJob::mkCreateFileVersionJob(
            s.space, s.fsID, creator, s.path, s.name, s.newFsID, s.size, createdTime());
        break;
    case T::eDeleteFile:
        job = CArchiveJob::mkDeleteFileJob(s.space, s.fsID, creator, s.path, s.name, deletedTime());
        break;
    case T::eRenameFile:
        job = CArchiveJob::mkRenameFileJob(s.space, s.fsID, creator, s.path, s.name, s.name2);
        break;
    case T::eMoveFile:
        job = CArchiveJob::mkMoveFileJob(s.space, s.fsID, creator, s.path, s.path2, s.name);
        break;
    case T::eMoveAndRenameFile:
        job = CArchiveJob::mkMoveAndRenameFileJob(s.space, s.fsID, creator, s.path, s.path2, s.name, s.name2);
        break;
    default:
        // CreateFile, and the types without a factory (made as CreateFile, then set).
        job = CArchiveJob::mkCreateFileJob(s.space, s.fsID, creator, s.path, s.name, createdTime(), s.size);
        // For CreateFile itself this sets the type it already has. A retyped job keeps the
        // contents the CreateFile factory gave it.
        job->m_JobType = static_cast<CFSJobTypes::_TFSJobType_>(s.type);
        break;
    }
    // Set after the switch because no factory call above passes these values. They overwrite
    // whatever the factory left there, so a null delayedUntil clears any due time.
    job->m_Force = s.force;
    job->m_FileID = s.fileID;
    job->m_DelayedUntil = s.delayedUntil;
    return job;
}

JobPtr make(const SJob &spec)
{
    return JobPtr(makeRaw(spec));
}

} // namespace JobsTest
