#pragma once

#include "EventsAndMessages/IGuardedEmit.h"
#include "QV2Interfaces/CFSJobTypes.h"
#include "QV2Interfaces/CModuleTypes.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QtGlobal>

// One local change inside a space folder that the archiver turns into versions, rows and outgoing
// events: a folder or file created, modified, deleted, moved or renamed. Jobs are made only by the
// factories below and travel between threads under the guarded hand-over (a holder releases its
// reference with IGuardedEmit::deleteEvent; a queue holds one reference per job). The record also
// keeps the delay bookkeeping of the delayed queue.
//
// Path and name are kept apart: the full path of a side is the space root joined with its path
// (CPathOperations::makeAbsolutePath) followed by its name. Creations use the target side only,
// deletions the source side only, modifications, moves and renames both.
//
// The fields are read and written directly by the archiver's classes; a job has no lock of its own
// because one thread owns it at a time.
class CArchiveJob : public IGuardedEmit
{
public:
    ~CArchiveJob() override;

    // Factories: a new job with a count of 1. Sizes are 64-bit; -1 means "not read", the archiver
    // then reads the size from the file before it archives.
    static CArchiveJob *mkCreateDirectoryJob(quint32 spaceID, quint64 fsID,
        CModuleTypes::_ModuleType_ creator, const QString &path, const QString &name,
        const QDateTime &created);
    static CArchiveJob *mkCreateMovedDirectoryJob(quint32 spaceID, quint64 fsID,
        CModuleTypes::_ModuleType_ creator, const QString &path, const QString &name,
        const QDateTime &created);
    static CArchiveJob *mkCreateFileJob(quint32 spaceID, quint64 fsID, CModuleTypes::_ModuleType_ creator,
        const QString &path, const QString &name, const QDateTime &created, qint64 size);
    // Source FS ID `fsID` (the one the database knows), target FS ID `newFsID` (the one on disk).
    static CArchiveJob *mkCreateFileVersionJob(quint32 spaceID, quint64 fsID,
        CModuleTypes::_ModuleType_ creator, const QString &path, const QString &name, quint64 newFsID,
        qint64 size, const QDateTime &created);
    static CArchiveJob *mkDeleteDirectoryJob(quint32 spaceID, quint64 fsID,
        CModuleTypes::_ModuleType_ creator, const QString &path, const QString &name,
        const QDateTime &deleted);
    static CArchiveJob *mkDeleteFileJob(quint32 spaceID, quint64 fsID, CModuleTypes::_ModuleType_ creator,
        const QString &path, const QString &name, const QDateTime &deleted);
    static CArchiveJob *mkMoveAndRenameDirectoryJob(quint32 spaceID, quint64 fsID,
        CModuleTypes::_ModuleType_ creator, const QString &sourcePath, const QString &targetPath,
        const QString &sourceName, const QString &targetName);
    static CArchiveJob *mkMoveDirectoryJob(quint32 spaceID, quint64 fsID, CModuleTypes::_ModuleType_ creator,
        const QString &sourcePath, const QString &targetPath, const QString &name);
    static CArchiveJob *mkRenameDirectoryJob(quint32 spaceID, quint64 fsID,
        CModuleTypes::_ModuleType_ creator, const QString &path, const QString &sourceName,
        const QString &targetName);
    static CArchiveJob *mkMoveAndRenameFileJob(quint32 spaceID, quint64 fsID,
        CModuleTypes::_ModuleType_ creator, const QString &sourcePath, const QString &targetPath,
        const QString &sourceName, const QString &targetName);
    static CArchiveJob *mkMoveFileJob(quint32 spaceID, quint64 fsID, CModuleTypes::_ModuleType_ creator,
        const QString &sourcePath, const QString &targetPath, const QString &name);
    static CArchiveJob *mkRenameFileJob(quint32 spaceID, quint64 fsID, CModuleTypes::_ModuleType_ creator,
        const QString &path, const QString &sourceName, const QString &targetName);

    // A new job with every field copied (the delay bookkeeping included) and a count of 1. Producers
    // emit the copy, never the job they made; a receiver that must change a shared job changes a copy.
    CArchiveJob *copyEvent() override;

    // Same type, same space, and the components of the type match (a component matches only when
    // this job's value is set and equal): creations the target path and name, deletions the source
    // path and name, moves and renames both sides, ModifyFile both sides and the target FS ID.
    // Types Invalid and ModifyDirectory are never equal.
    virtual bool operator==(const CArchiveJob &other) const;
    // Service order: a forced job first; otherwise the earlier due time first (a job never delayed
    // before a delayed one). Jobs never delayed are not ordered among themselves, so a queue keeps
    // them in arrival order.
    virtual bool operator<(const CArchiveJob &other) const;

    // What operator== compares, as one hashable value: the components of the type, the others
    // left empty. Two jobs are equal exactly when both have a key and the keys are equal.
    struct SMatchKey
    {
        int type = 0;
        quint32 spaceID = 0;
        quint64 targetFSID = 0;
        QString sourcePath;
        QString sourceName;
        QString targetPath;
        QString targetName;
        bool operator==(const SMatchKey &other) const
        {
            return type == other.type && spaceID == other.spaceID && targetFSID == other.targetFSID
                && sourceName == other.sourceName && targetName == other.targetName
                && sourcePath == other.sourcePath && targetPath == other.targetPath;
        }
    };
    // Fills the key; false for a job equal to no other (a component of its type empty, a
    // modification without target FS ID, a type never equal).
    bool getMatchKey(SMatchKey &key) const;
    // The one-line text of the job used in every log line about it; ends in a blank.
    virtual QString toString() const;

    // Sort predicate for lists of CreateDirectory jobs (by target path) and of DeleteDirectory jobs
    // (by source path), compared in upper case; false for other pairs and null pointers.
    static bool pathSortLessThan(const CArchiveJob *a, const CArchiveJob *b);

    // "label:value " when both sides are set and equal, else "Sourcelabel:source " and/or
    // "Targetlabel:target " for the sides that are set.
    QString toSourceTargetString(const QString &label, const QString &source, const QString &target) const;

    // Retypes the job in place to `type`, made by `creator`, and answers the job. The same type
    // changes nothing (not even the creator). A conversion without a rule logs and leaves paths and
    // FS IDs as they were, but the job is retyped all the same.
    CArchiveJob *toJob(CFSJobTypes::_TFSJobType_ type, CModuleTypes::_ModuleType_ creator);

    // Marks the job delayed until `until` and keeps the file's times and size seen now, so the next
    // pass can tell whether the file stopped changing.
    void delay(const QDateTime &until);

    const QString &getSourcePath() const { return m_SourcePath; }
    const QString &getTargetPath() const { return m_TargetPath; }
    const QString &getSourceName() const { return m_SourceName; }
    const QString &getTargetName() const { return m_TargetName; }
    quint64 getSourceFSID() const { return m_SourceFSID; }
    quint64 getTargetFSID() const { return m_TargetFSID; }

    // Folder jobs (types 1 to 7) and file jobs (8 to 13).
    bool isDirectoryJob() const { return CFSJobTypes::isDirectoryType(m_JobType); }
    bool isFileJob() const { return CFSJobTypes::isFileType(m_JobType); }

    // Number of live jobs: every factory and copy adds one, the destructor removes one.
    static int getCount();
    // The same count, read-only.
    static const QAtomicInt &s_Count;

    // Module that made the job or last retyped it. The job generator uses 8192, a value outside the
    // named modules.
    CModuleTypes::_ModuleType_ m_Creator;
    // Kind of change; always 0 to 13.
    CFSJobTypes::_TFSJobType_ m_JobType;
    quint32 m_SpaceID;
    // Inode numbers of the two sides; 0 for none.
    quint64 m_SourceFSID;
    quint64 m_TargetFSID;
    // Archive at once; a forced job is served before unforced ones.
    bool m_Force;
    QString m_SourcePath;
    QString m_TargetPath;
    QString m_SourceName;
    QString m_TargetName;
    // Creation time as the maker saw it; the create step sets it from the disk before archiving.
    QDateTime m_Created;
    // Null from the factories; the archiver fills it (UTC) from the file.
    QDateTime m_LastModified;
    // Time of the change: creation time of the job, or the caller's deletion time for deletions.
    QDateTime m_TimeStamp;
    // Size in bytes as the maker knew it; -1 when not read.
    qint64 m_Size;
    // Database ID of the file entry; 0 until a module that looked it up sets it.
    quint32 m_FileID;
    // m_Created, m_LastModified and m_Size as they were at the last delay.
    QDateTime m_DelayedCreated;
    QDateTime m_DelayedLastModified;
    qint64 m_DelayedSize;
    // When a delayed job is due (UTC); null for a job never delayed. Ordering key of the queues.
    QDateTime m_DelayedUntil;
    int m_DelayCount;
    // Set when a new report of the same change met the job in the delayed queue: the file changed
    // after the last snapshot, so comparing against it says nothing. The next look takes a fresh
    // snapshot and waits the shortest delay; cleared by the next delay.
    bool m_ChangedWhileDelayed;
    // Made by a scan that followed a failure: a failure of this job asks for no further scan.
    bool m_IsScanAfterFailure;
    // Set only on a move or rename that takes a folder's or file's rows through a temporary name
    // (a swap or a cycle of renames needs one free place): where the item stands on disk, which
    // the disk check looks at instead of the target. Empty for every other job.
    QString m_DiskPath;
    QString m_DiskName;
    bool isTemporaryStep() const { return !m_DiskName.isEmpty(); }

protected:
    CArchiveJob(const CArchiveJob &other);

private:
    CArchiveJob(CFSJobTypes::_TFSJobType_ type, quint32 spaceID, CModuleTypes::_ModuleType_ creator);
    CArchiveJob &operator=(const CArchiveJob &) = delete;

    void clearSource();
    void clearTarget();
    void takeSourceFromTarget();
    void copyTargetToSource();

    bool toCreateDirectoryJob();
    bool toCreateMovedDirectoryJob();
    bool toDeleteDirectoryJob();
    bool toRenameDirectoryJob();
    bool toMoveDirectoryJob();
    bool toMoveAndRenameDirectoryJob();
    bool toCreateFileJob();
    bool toCreateFileVersionJob();
    bool toDeleteFileJob();
    bool toRenameFileJob();
    bool toMoveFileJob();
    bool toMoveAndRenameFileJob();
    bool notImplemented() const;

    static QAtomicInt s_LiveCount;
};

inline uint qHash(const CArchiveJob::SMatchKey &key, uint seed = 0)
{
    uint h = ::qHash(key.type, seed) ^ ::qHash(key.spaceID, seed) ^ ::qHash(key.targetFSID, seed);
    h = h * 31U + ::qHash(key.sourceName, seed);
    h = h * 31U + ::qHash(key.targetName, seed);
    h = h * 31U + ::qHash(key.sourcePath, seed);
    return h * 31U + ::qHash(key.targetPath, seed);
}
