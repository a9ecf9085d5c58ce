// The folder pass of a scan: one merge over the folders on disk and the folder rows of the
// database, both sorted by file-system id, that decides for every folder whether it is unchanged,
// new, gone, renamed, moved or both, and records the changed and the vanished folder paths for the
// file pass.
#include "scanner/CScanJobWorker.h"

#include "QV2Interfaces/CModuleTypes.h"
#include "archiver/CArchiveJob.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QHash>
#include <QPair>

#include <algorithm>

namespace {

const CModuleTypes::_ModuleType_ cCreator = CModuleTypes::eScanner;

// The full path of a folder record: its parent path, its name and "/".
QString fullPath(const CQVFileInfo &record)
{
    return record.m_Path + record.m_Name + QLatin1Char('/');
}

QString quoted(const CQVFileInfo &record)
{
    return QLatin1Char('"') + record.toString() + QLatin1Char('"');
}

bool exactMatch(const CQVFileInfo &a, const CQVFileInfo &b)
{
    return a.m_FSID == b.m_FSID && a.m_Path == b.m_Path && a.m_Name == b.m_Name;
}

// The file-system ids of the folders directly inside each folder, by the folder's full path.
typedef QHash<QString, QSet<quint64>> TChildren;

TChildren childrenOf(const QList<CQVFileInfo> &records)
{
    TChildren children;
    for (const CQVFileInfo &record : records)
        children[record.m_Path].insert(record.m_FSID);
    return children;
}

// One run of the pass: the arguments of the call plus what the pass looks up while it merges.
class CDirectoryMerge
{
public:
    CDirectoryMerge(quint32 spaceID, const QDateTime &now, QList<CQVFileInfo> &fsDirs,
        QList<CQVFileInfo> &dbDirs, QList<CArchiveJob *> &created, QList<CArchiveJob *> &deleted,
        QList<CArchiveJob *> &renamed, QList<CArchiveJob *> &moved, QList<CArchiveJob *> &movedAndRenamed,
        QSet<CPathChanges> &changedPaths, QSet<CPath> &deletedPaths)
        : m_SpaceID(spaceID)
        , m_Now(now)
        , m_FsDirs(fsDirs)
        , m_DbDirs(dbDirs)
        , m_Created(created)
        , m_Deleted(deleted)
        , m_Renamed(renamed)
        , m_Moved(moved)
        , m_MovedAndRenamed(movedAndRenamed)
        , m_ChangedPaths(changedPaths)
        , m_DeletedPaths(deletedPaths)
        // Taken before the merge consumes the lists: the order is by id, not by place, so a
        // folder's subfolders may be dealt with before the folder itself.
        , m_FsChildren(childrenOf(fsDirs))
        , m_DbChildren(childrenOf(dbDirs))
    {
    }

    void run(const std::function<bool()> &keepRunning)
    {
        while (keepRunning() && !m_FsDirs.isEmpty() && !m_DbDirs.isEmpty())
            step();
        // The tails decide without comparing: after a stop the driver emits none of it.
        while (!m_FsDirs.isEmpty())
            foundCreated(false);
        while (!m_DbDirs.isEmpty())
            foundDeleted(0, false);
    }

private:
    void step()
    {
        const CQVFileInfo &fs = m_FsDirs.first();
        const CQVFileInfo &db = m_DbDirs.first();
        if (fs.m_FSID < db.m_FSID) {
            foundCreated(false);
        } else if (fs.m_FSID > db.m_FSID) {
            foundDeleted(0, false);
        } else if (exactMatch(fs, db)) {
            m_FsDirs.removeFirst();
            m_DbDirs.removeFirst();
        } else {
            sameIdElsewhere();
        }
    }

    // Equal ids, but the place differs.
    void sameIdElsewhere()
    {
        const quint64 fsID = m_FsDirs.first().m_FSID;
        const bool fsDuplicate = m_FsDirs.size() > 1 && m_FsDirs.at(1).m_FSID == fsID;
        const bool dbDuplicate = m_DbDirs.size() > 1 && m_DbDirs.at(1).m_FSID == fsID;

        if (!fsDuplicate && !dbDuplicate) {
            if (sameFolder(m_FsDirs.first(), m_DbDirs.first())) {
                foundMoveOrRename();
            } else {
                // The id was given to a new folder after the old one had gone: the old folder's
                // subfolders are not in the new one, so it is not the same folder.
                QV_LOG_DEBUG.noquote() << "file-system id reused by another folder ..."
                                       << quoted(m_FsDirs.first()) << quoted(m_DbDirs.first());
                foundDeleted(0, true);
                foundCreated(true);
            }
            return;
        }
        if (dbDuplicate && !fsDuplicate) {
            const int match = findExact(m_DbDirs, m_FsDirs.first());
            if (match > 0) {
                m_FsDirs.removeFirst();
                m_DbDirs.removeAt(match);
                return;
            }
            while (!m_DbDirs.isEmpty() && m_DbDirs.first().m_FSID == fsID)
                foundDeleted(0, true);
            foundCreated(true);
            return;
        }
        if (dbDuplicate && fsDuplicate) {
            const int dbMatch = findExact(m_DbDirs, m_FsDirs.first());
            if (dbMatch > 0) {
                m_FsDirs.removeFirst();
                m_DbDirs.removeAt(dbMatch);
                return;
            }
            const int fsMatch = findExact(m_FsDirs, m_DbDirs.first());
            if (fsMatch > 0) {
                m_FsDirs.removeAt(fsMatch);
                m_DbDirs.removeFirst();
                return;
            }
            foundDeleted(0, true);
            foundCreated(true);
            return;
        }
        // Duplicate on the disk side only.
        const int match = findExact(m_FsDirs, m_DbDirs.first());
        if (match > 0) {
            m_FsDirs.removeAt(match);
            m_DbDirs.removeFirst();
            return;
        }
        while (!m_FsDirs.isEmpty() && m_FsDirs.first().m_FSID == fsID)
            foundCreated(true);
        foundDeleted(0, true);
    }

    // Whether the disk folder is the database folder gone elsewhere, not a new folder that was
    // given the id of one deleted a moment before: a folder takes its subfolders along, so when
    // the database knows subfolders of it, at least one of them must be inside the disk folder.
    // A folder without known subfolders has nothing that could be mixed up and keeps its id.
    bool sameFolder(const CQVFileInfo &fs, const CQVFileInfo &db) const
    {
        const auto known = m_DbChildren.constFind(fullPath(db));
        if (known == m_DbChildren.cend() || known->isEmpty())
            return true;
        const auto found = m_FsChildren.constFind(fullPath(fs));
        return found != m_FsChildren.cend() && found->intersects(*known);
    }

    // The index after the first record of the records that share its id and match `other`
    // exactly; -1 when none does.
    static int findExact(const QList<CQVFileInfo> &records, const CQVFileInfo &other)
    {
        const quint64 fsID = records.first().m_FSID;
        for (int i = 1; i < records.size() && records.at(i).m_FSID == fsID; ++i) {
            if (exactMatch(records.at(i), other))
                return i;
        }
        return -1;
    }

    void foundMoveOrRename()
    {
        const CQVFileInfo fs = m_FsDirs.takeFirst();
        const CQVFileInfo db = m_DbDirs.takeFirst();
        CArchiveJob *job = nullptr;
        QList<CArchiveJob *> *list = nullptr;
        if (fs.m_Name == db.m_Name) {
            QV_LOG_DEBUG.noquote() << "found move ..." << quoted(fs) << quoted(db);
            m_ChangedPaths.insert(CPathChanges(fullPath(db), fs.m_Path + db.m_Name + QLatin1Char('/')));
            job = CArchiveJob::mkMoveDirectoryJob(m_SpaceID, db.m_FSID, cCreator, db.m_Path, fs.m_Path, db.m_Name);
            list = &m_Moved;
        } else if (fs.m_Path == db.m_Path) {
            QV_LOG_DEBUG.noquote() << "found rename ..." << quoted(fs) << quoted(db);
            m_ChangedPaths.insert(CPathChanges(fullPath(db), db.m_Path + fs.m_Name + QLatin1Char('/')));
            job = CArchiveJob::mkRenameDirectoryJob(m_SpaceID, db.m_FSID, cCreator, db.m_Path, db.m_Name, fs.m_Name);
            list = &m_Renamed;
        } else {
            QV_LOG_DEBUG.noquote() << "found move and rename ..." << quoted(fs) << quoted(db);
            m_ChangedPaths.insert(CPathChanges(fullPath(db), fullPath(fs)));
            job = CArchiveJob::mkMoveAndRenameDirectoryJob(
                m_SpaceID, db.m_FSID, cCreator, db.m_Path, fs.m_Path, db.m_Name, fs.m_Name);
            list = &m_MovedAndRenamed;
        }
        job->m_FileID = db.m_FileID;
        list->append(job);
    }

    // The first disk record is new; `regarded` marks one that only lost a comparison.
    void foundCreated(bool regarded)
    {
        const CQVFileInfo &fs = m_FsDirs.first();
        if (regarded)
            QV_LOG_CRITICAL.noquote() << "regarding as created ..." << quoted(fs);
        else
            QV_LOG_DEBUG.noquote() << "found newly created ..." << quoted(fs);
        m_Created.append(
            CArchiveJob::mkCreateDirectoryJob(m_SpaceID, fs.m_FSID, cCreator, fs.m_Path, fs.m_Name, fs.m_Created));
        m_FsDirs.removeFirst();
    }

    // The database record at `index` is gone.
    void foundDeleted(int index, bool regarded)
    {
        const CQVFileInfo &db = m_DbDirs.at(index);
        if (regarded)
            QV_LOG_CRITICAL.noquote() << "regarding as deleted ..." << quoted(db);
        else
            QV_LOG_DEBUG.noquote() << "found deleted ..." << quoted(db);
        m_DeletedPaths.insert(CPath(fullPath(db)));
        CArchiveJob *job
            = CArchiveJob::mkDeleteDirectoryJob(m_SpaceID, db.m_FSID, cCreator, db.m_Path, db.m_Name, m_Now);
        job->m_FileID = db.m_FileID;
        m_Deleted.append(job);
        m_DbDirs.removeAt(index);
    }

    const quint32 m_SpaceID;
    const QDateTime m_Now;
    QList<CQVFileInfo> &m_FsDirs;
    QList<CQVFileInfo> &m_DbDirs;
    QList<CArchiveJob *> &m_Created;
    QList<CArchiveJob *> &m_Deleted;
    QList<CArchiveJob *> &m_Renamed;
    QList<CArchiveJob *> &m_Moved;
    QList<CArchiveJob *> &m_MovedAndRenamed;
    QSet<CPathChanges> &m_ChangedPaths;
    QSet<CPath> &m_DeletedPaths;
    const TChildren m_FsChildren;
    const TChildren m_DbChildren;
};

} // namespace

void CScanJobWorker::equalizeDirectories(quint32 spaceID, const QByteArray & /*globalSpaceID*/,
    QString & /*spacePath*/, QList<CQVFileInfo> &fsDirs, QList<CQVFileInfo> &dbDirs,
    QList<CArchiveJob *> &created, QList<CArchiveJob *> &deleted, QList<CArchiveJob *> &renamed,
    QList<CArchiveJob *> &moved, QList<CArchiveJob *> &movedAndRenamed, QSet<CPathChanges> &changedPaths,
    QSet<CPath> &deletedPaths)
{
    QV_LOG_DEBUG;
    if (!created.isEmpty())
        qvThrowAssert("created.isEmpty()", __FILE__, __LINE__);
    if (!deleted.isEmpty())
        qvThrowAssert("deleted.isEmpty()", __FILE__, __LINE__);
    if (!renamed.isEmpty())
        qvThrowAssert("renamed.isEmpty()", __FILE__, __LINE__);
    if (!moved.isEmpty())
        qvThrowAssert("moved.isEmpty()", __FILE__, __LINE__);
    if (!movedAndRenamed.isEmpty())
        qvThrowAssert("movedAndRenamed.isEmpty()", __FILE__, __LINE__);
    if (!changedPaths.isEmpty())
        qvThrowAssert("changedPaths.isEmpty()", __FILE__, __LINE__);
    if (!deletedPaths.isEmpty())
        qvThrowAssert("deletedPaths.isEmpty()", __FILE__, __LINE__);

    // Deletions carry the time of the scan, one for the whole pass.
    CDirectoryMerge merge(spaceID, currentTimeUtc(), fsDirs, dbDirs, created, deleted, renamed, moved,
        movedAndRenamed, changedPaths, deletedPaths);
    merge.run([this] { return keepRunning(); });
}

namespace {

int folderDepthOfTarget(const CArchiveJob *job)
{
    return job->m_TargetPath.count(QLatin1Char('/'));
}

// A folder path as it reads after the changes recorded so far, applied in their order: each
// change moved the rows at and below its old full path to its new one.
QString folderPathAfterChanges(QString path, const QList<QPair<QString, QString>> &changes)
{
    for (const QPair<QString, QString> &change : changes) {
        if (path.startsWith(change.first))
            path = change.second + path.mid(change.first.size());
    }
    return path;
}

} // namespace

void CScanJobWorker::settleFolderChanges(SScanData &data)
{
    QList<CArchiveJob *> jobs;
    jobs << data.dirsRenamed << data.dirsMoved << data.dirsMovedAndRenamed;
    data.dirsRenamed.clear();
    data.dirsMoved.clear();
    data.dirsMovedAndRenamed.clear();
    std::stable_sort(jobs.begin(), jobs.end(),
        [](const CArchiveJob *a, const CArchiveJob *b) { return folderDepthOfTarget(a) < folderDepthOfTarget(b); });

    // Old and new full path of every job kept, in the order the archiver will record them.
    QList<QPair<QString, QString>> recorded;
    for (CArchiveJob *job : qAsConst(jobs)) {
        const QString source = folderPathAfterChanges(job->m_SourcePath, recorded);
        if (source == job->m_TargetPath && job->m_SourceName == job->m_TargetName) {
            QV_LOG_DEBUG.noquote() << "moved along with its folder ..." << job->toString();
            IGuardedEmit::deleteEvent(job);
            continue;
        }
        if (source != job->m_SourcePath) {
            job->m_SourcePath = source;
            if (source == job->m_TargetPath)
                job->m_JobType = CFSJobTypes::eRenameDirectory;
            else if (job->m_SourceName == job->m_TargetName)
                job->m_JobType = CFSJobTypes::eMoveDirectory;
            else
                job->m_JobType = CFSJobTypes::eMoveAndRenameDirectory;
            QV_LOG_DEBUG.noquote() << "moved or renamed in its moved folder ..." << job->toString();
        }
        recorded.append(qMakePair(source + job->m_SourceName + QLatin1Char('/'),
            job->m_TargetPath + job->m_TargetName + QLatin1Char('/')));
        data.dirsMovedOrRenamed.append(job);
    }
}
