// The folder pass of a scan: one merge over the folders on disk and the folder rows of the
// database, both sorted by file-system id, that decides for every folder whether it is unchanged,
// new, gone, renamed, moved or both, and records the changed and the vanished folder paths for the
// file pass.
#include "scanner/CScanJobWorker.h"

#include "QV2Interfaces/CModuleTypes.h"
#include "jobs/CArchiveJob.h"
#include "misc/CPathOperations.h"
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

QSet<quint64> folderIDsOf(const QList<CQVFileInfo> &records)
{
    QSet<quint64> ids;
    for (const CQVFileInfo &record : records)
        ids.insert(record.m_FSID);
    return ids;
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
        , m_FsIDs(folderIDsOf(fsDirs))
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
    // A folder without known subfolders has nothing that could be mixed up and keeps its id; so
    // does one whose known subfolders all still exist on disk, only elsewhere: their ids are
    // matched on their own, so they left it by moves of their own and did not go with it.
    bool sameFolder(const CQVFileInfo &fs, const CQVFileInfo &db) const
    {
        const auto known = m_DbChildren.constFind(fullPath(db));
        if (known == m_DbChildren.cend() || known->isEmpty())
            return true;
        const auto found = m_FsChildren.constFind(fullPath(fs));
        if (found != m_FsChildren.cend() && found->intersects(*known))
            return true;
        for (const quint64 child : *known) {
            if (!m_FsIDs.contains(child))
                return false;
        }
        return true;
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
            job = CArchiveJob::mkMoveDirectoryJob(
                m_SpaceID, db.m_FSID, cCreator, db.m_Path, fs.m_Path, db.m_Name);
            list = &m_Moved;
        } else if (fs.m_Path == db.m_Path) {
            QV_LOG_DEBUG.noquote() << "found rename ..." << quoted(fs) << quoted(db);
            m_ChangedPaths.insert(CPathChanges(fullPath(db), db.m_Path + fs.m_Name + QLatin1Char('/')));
            job = CArchiveJob::mkRenameDirectoryJob(
                m_SpaceID, db.m_FSID, cCreator, db.m_Path, db.m_Name, fs.m_Name);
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
            QV_LOG_WARNING.noquote() << "regarding as created ..." << quoted(fs);
        else
            QV_LOG_DEBUG.noquote() << "found newly created ..." << quoted(fs);
        m_Created.append(CArchiveJob::mkCreateDirectoryJob(
            m_SpaceID, fs.m_FSID, cCreator, fs.m_Path, fs.m_Name, fs.m_Created));
        m_FsDirs.removeFirst();
    }

    // The database record at `index` is gone.
    void foundDeleted(int index, bool regarded)
    {
        const CQVFileInfo &db = m_DbDirs.at(index);
        if (regarded)
            QV_LOG_WARNING.noquote() << "regarding as deleted ..." << quoted(db);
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
    const QSet<quint64> m_FsIDs;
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

namespace {

// A place as a full path ending in "/": a folder's, or a file's with "/" added, so that one
// prefix test answers "at or below" for both.
QString sourcePlaceOf(const CArchiveJob *job)
{
    return job->m_SourcePath + job->m_SourceName + QLatin1Char('/');
}

QString targetPlaceOf(const CArchiveJob *job)
{
    return job->m_TargetPath + job->m_TargetName + QLatin1Char('/');
}

// The job's source set from a place ("/p/q/n/": path "/p/q/", name "n").
void setSourcePlace(CArchiveJob *job, const QString &place)
{
    const QString item = place.left(place.size() - 1);
    const int cut = item.lastIndexOf(QLatin1Char('/'));
    job->m_SourcePath = item.left(cut + 1);
    job->m_SourceName = item.mid(cut + 1);
}

CFSJobTypes::_TFSJobType_ placeChangeType(const CArchiveJob *job, bool folder)
{
    if (job->m_SourcePath == job->m_TargetPath)
        return folder ? CFSJobTypes::eRenameDirectory : CFSJobTypes::eRenameFile;
    if (job->m_SourceName == job->m_TargetName)
        return folder ? CFSJobTypes::eMoveDirectory : CFSJobTypes::eMoveFile;
    return folder ? CFSJobTypes::eMoveAndRenameDirectory : CFSJobTypes::eMoveAndRenameFile;
}

// Puts moves and renames (all of folders, or all of files) into an order in which each one's
// target is free in the rows when the archiver records it and the folder it goes into is there.
// The archiver moves a folder's rows with everything below them, so each job's source is read
// where the jobs before it leave the item; one that only went along is dropped. A target is free
// once every item that stood at it (or above it) has left: a job waits for the jobs that take
// such an item away, and for the job that puts its target's folder in place. Where every job
// waits for another one (names swapped, a cycle of renames), one item first goes to a temporary
// name in its folder, which frees its place; its own job later takes it on from there. The
// temporary name exists only in the rows and in the events: the disk already shows the end state,
// and the temporary step carries the item's place on disk for the archiver's check.
class CPlaceChangeOrder
{
public:
    CPlaceChangeOrder(bool folders, const QSet<QString> &taken)
        : m_Folders(folders)
        , m_Taken(taken)
    {
    }

    QList<CArchiveJob *> order(const QList<CArchiveJob *> &jobs)
    {
        for (CArchiveJob *job : jobs) {
            m_Pending.append(SPending {job, sourcePlaceOf(job), targetPlaceOf(job)});
            ++m_Sources[m_Pending.last().source];
            ++m_Targets[m_Pending.last().target];
        }
        QList<CArchiveJob *> ordered;
        while (!m_Pending.isEmpty()) {
            bool placed = false;
            for (int i = 0; i < m_Pending.size() && !placed; ++i) {
                const SPending entry = m_Pending.at(i);
                if (entry.source == entry.target) {
                    QV_LOG_DEBUG.noquote() << "moved along with its folder ..." << entry.job->toString();
                    take(i);
                    IGuardedEmit::deleteEvent(entry.job);
                    placed = true;
                } else if (!waitsForFolder(entry) && !waitsForPlace(entry)) {
                    take(i);
                    record(entry.job, entry.source);
                    ordered.append(entry.job);
                    placed = true;
                }
            }
            if (placed)
                continue;
            // Every job waits. The first one that waits for no folder (the shallowest target
            // does not) waits for an item that stands at its target and has to leave it: that
            // item goes aside first.
            const int blocked = firstWaitingForPlaceOnly();
            const int blocker = blocked < 0 ? -1 : occupantOf(m_Pending.at(blocked));
            if (blocker < 0) {
                // Not reached: kept as they are, the archiver's checks ask for a scan.
                QV_LOG_CRITICAL << "no order found for" << m_Pending.size() << "moves and renames";
                while (!m_Pending.isEmpty()) {
                    const SPending entry = take(0);
                    record(entry.job, entry.source);
                    ordered.append(entry.job);
                }
                break;
            }
            ordered.append(temporaryStep(m_Pending.at(blocker)));
        }
        return ordered;
    }

private:
    // A job not yet ordered, with its source where the jobs ordered so far leave the item.
    struct SPending
    {
        CArchiveJob *job;
        QString source;
        QString target;
    };

    // Every folder place a place lies in, the place itself last ("/a/b/": "/a/", "/a/b/").
    static QStringList placesAbove(const QString &place)
    {
        QStringList places;
        for (int i = place.indexOf(QLatin1Char('/'), 1); i >= 0; i = place.indexOf(QLatin1Char('/'), i + 1))
            places.append(place.left(i + 1));
        return places;
    }

    // Another pending job puts the job's target folder in place.
    bool waitsForFolder(const SPending &entry) const
    {
        const QStringList above = placesAbove(entry.target);
        for (int i = 0; i + 1 < above.size(); ++i) {
            if (m_Targets.value(above.at(i)) > 0)
                return true;
        }
        return false;
    }

    // The item of another pending job stands at or above the job's target.
    bool waitsForPlace(const SPending &entry) const
    {
        for (const QString &place : placesAbove(entry.target)) {
            if (m_Sources.value(place) > (place == entry.source ? 1 : 0))
                return true;
        }
        return false;
    }

    int firstWaitingForPlaceOnly() const
    {
        for (int i = 0; i < m_Pending.size(); ++i) {
            if (!waitsForFolder(m_Pending.at(i)) && waitsForPlace(m_Pending.at(i)))
                return i;
        }
        return -1;
    }

    int occupantOf(const SPending &entry) const
    {
        for (int i = 0; i < m_Pending.size(); ++i) {
            const SPending &other = m_Pending.at(i);
            if (other.job != entry.job && entry.target.startsWith(other.source))
                return i;
        }
        return -1;
    }

    SPending take(int index)
    {
        const SPending entry = m_Pending.takeAt(index);
        forget(m_Sources, entry.source);
        forget(m_Targets, entry.target);
        return entry;
    }

    static void forget(QHash<QString, int> &counts, const QString &place)
    {
        if (--counts[place] <= 0)
            counts.remove(place);
    }

    // The job is ordered next: the rows at and below its source go to its target, and so does
    // the source of every pending job there.
    void record(CArchiveJob *job, const QString source)
    {
        // `source` is a copy: it may name a pending entry's place, which the loop below changes.
        if (source != sourcePlaceOf(job)) {
            setSourcePlace(job, source);
            job->m_JobType = placeChangeType(job, m_Folders);
            QV_LOG_DEBUG.noquote() << "moved or renamed from where the jobs before it leave it ..."
                                   << job->toString();
        }
        const QString target = targetPlaceOf(job);
        m_Used.insert(target.toLower());
        for (SPending &entry : m_Pending) {
            if (!entry.source.startsWith(source))
                continue;
            forget(m_Sources, entry.source);
            entry.source = target + entry.source.mid(source.size());
            ++m_Sources[entry.source];
        }
    }

    // A rename of the entry's item, where it stands now, to a free temporary name.
    CArchiveJob *temporaryStep(const SPending entry)
    {
        const CArchiveJob *job = entry.job;
        const QString item = entry.source.left(entry.source.size() - 1);
        const QString folder = item.left(item.lastIndexOf(QLatin1Char('/')) + 1);
        const QString name = item.mid(folder.size());
        const quint64 fsID = job->m_TargetFSID;
        QString base = QStringLiteral("%1.qvmove-%2").arg(name).arg(fsID, 0, 16);
        if (base.toLocal8Bit().size() > CPathOperations::cMaxNameBytes - 8)
            base = QStringLiteral("qvmove-%1").arg(fsID, 0, 16);
        QString temporary = base;
        for (int n = 2; isTaken(folder + temporary); ++n)
            temporary = QStringLiteral("%1-%2").arg(base).arg(n);

        CArchiveJob *step = m_Folders
            ? CArchiveJob::mkRenameDirectoryJob(job->m_SpaceID, fsID, cCreator, folder, name, temporary)
            : CArchiveJob::mkRenameFileJob(job->m_SpaceID, fsID, cCreator, folder, name, temporary);
        step->m_FileID = job->m_FileID;
        step->m_DiskPath = job->m_TargetPath;
        step->m_DiskName = job->m_TargetName;
        QV_LOG_DEBUG.noquote() << "through a temporary name ..." << step->toString();
        record(step, entry.source);
        return step;
    }

    bool isTaken(const QString &item) const
    {
        const QString lower = item.toLower();
        return m_Taken.contains(lower) || m_Used.contains(lower + QLatin1Char('/'));
    }

    const bool m_Folders;
    const QSet<QString> &m_Taken;
    QList<SPending> m_Pending;
    // How many pending jobs have each place as their source now, and as their target.
    QHash<QString, int> m_Sources;
    QHash<QString, int> m_Targets;
    QSet<QString> m_Used;
};

} // namespace

void CScanJobWorker::settleFolderChanges(SScanData &data)
{
    QList<CArchiveJob *> jobs;
    jobs << data.dirsRenamed << data.dirsMoved << data.dirsMovedAndRenamed;
    data.dirsRenamed.clear();
    data.dirsMoved.clear();
    data.dirsMovedAndRenamed.clear();
    // Shallow targets first: the order the jobs keep where none waits for another.
    std::stable_sort(jobs.begin(), jobs.end(), [](const CArchiveJob *a, const CArchiveJob *b) {
        return folderDepthOfTarget(a) < folderDepthOfTarget(b);
    });
    CPlaceChangeOrder order(true, data.takenPlaces);
    data.dirsMovedOrRenamed = order.order(jobs);
}

namespace {

// Whether `path` is `folder` or lies below it (both full paths ending in "/").
bool isAtOrBelowFolder(const QString &path, const QString &folder)
{
    return path.startsWith(folder);
}

} // namespace

void CScanJobWorker::placeFileChangesAfterFolders(SScanData &data)
{
    // The folder moves and renames as the archiver records them, in order.
    QList<QPair<QString, QString>> changes;
    for (const CArchiveJob *job : qAsConst(data.dirsMovedOrRenamed))
        changes.append(qMakePair(sourcePlaceOf(job), targetPlaceOf(job)));
    if (changes.isEmpty())
        return;

    // A created folder goes after the last job it needs: the one that puts the folder it lies in
    // in place, or the one that takes a moved folder away from its place. The creations are
    // sorted by path, so a created folder's own parent is placed before it.
    QList<CArchiveJob *> folderJobs = data.dirsMovedOrRenamed;
    QList<CArchiveJob *> keptCreations;
    QStringList waitingFolders;
    for (CArchiveJob *created : qAsConst(data.dirsCreated)) {
        const QString full = targetPlaceOf(created);
        int after = -1;
        for (int i = 0; i < folderJobs.size(); ++i) {
            const CArchiveJob *job = folderJobs.at(i);
            const bool needed = isAtOrBelowFolder(created->m_TargetPath, targetPlaceOf(job))
                || (job->m_JobType != CFSJobTypes::eCreateDirectory
                    && isAtOrBelowFolder(full, sourcePlaceOf(job)));
            if (needed)
                after = i;
        }
        if (after < 0) {
            keptCreations.append(created);
            continue;
        }
        QV_LOG_DEBUG.noquote() << "created after the folder jobs it needs ..." << created->toString();
        folderJobs.insert(after + 1, created);
        waitingFolders.append(full);
    }
    data.dirsCreated = keptCreations;
    data.dirsMovedOrRenamed = folderJobs;

    QStringList placedFolders = waitingFolders;
    for (const QPair<QString, QString> &change : qAsConst(changes))
        placedFolders.append(change.second);
    auto waitsForFolders = [&placedFolders](const CArchiveJob *job) {
        for (const QString &folder : qAsConst(placedFolders)) {
            if (isAtOrBelowFolder(job->m_TargetPath, folder))
                return true;
        }
        return false;
    };

    // Where something left a folder through the folder jobs or the files after them (the paths
    // the folder pass read).
    QStringList leftFrom;
    for (const CPathChanges &change : qAsConst(data.changedPaths))
        leftFrom.append(change.oldPath);

    // Renames and moves in the order the archiver would have had them.
    for (QList<CArchiveJob *> *list : {&data.filesRenamed, &data.filesMoved, &data.filesMovedAndRenamed}) {
        for (auto it = list->begin(); it != list->end();) {
            CArchiveJob *job = *it;
            if (!waitsForFolders(job)) {
                ++it;
                continue;
            }
            it = list->erase(it);
            leftFrom.append(job->m_SourcePath);
            job->m_SourcePath = folderPathAfterChanges(job->m_SourcePath, changes);
            if (job->m_SourcePath == job->m_TargetPath && job->m_SourceName == job->m_TargetName) {
                QV_LOG_DEBUG.noquote() << "moved along with its folder ..." << job->toString();
                IGuardedEmit::deleteEvent(job);
                continue;
            }
            job->m_JobType = placeChangeType(job, false);
            QV_LOG_DEBUG.noquote() << "moved into a folder the folder jobs put in place ..."
                                   << job->toString();
            data.filesAfterFolders.append(job);
        }
    }

    // A folder is deleted after what left it, unless a folder job puts something at its place
    // (that needs the place free first).
    for (auto it = data.dirsDeleted.begin(); it != data.dirsDeleted.end();) {
        CArchiveJob *deleted = *it;
        const QString full = sourcePlaceOf(deleted);
        const auto below = [&full](const QString &path) { return isAtOrBelowFolder(path, full); };
        const bool left = std::any_of(leftFrom.cbegin(), leftFrom.cend(), below);
        const bool placeTaken = std::any_of(data.dirsMovedOrRenamed.cbegin(), data.dirsMovedOrRenamed.cend(),
                                    [&below](const CArchiveJob *job) { return below(targetPlaceOf(job)); })
            || std::any_of(data.dirsCreated.cbegin(), data.dirsCreated.cend(),
                [&below](const CArchiveJob *job) { return below(targetPlaceOf(job)); });
        if (!left || placeTaken) {
            ++it;
            continue;
        }
        it = data.dirsDeleted.erase(it);
        deleted->m_SourcePath = folderPathAfterChanges(deleted->m_SourcePath, changes);
        QV_LOG_DEBUG.noquote() << "deleted after what left it ..." << deleted->toString();
        data.dirsDeletedAfterMoves.append(deleted);
    }
}

void CScanJobWorker::settleFileChanges(SScanData &data)
{
    QList<QPair<QString, QString>> folderChanges;
    for (const CArchiveJob *job : qAsConst(data.dirsMovedOrRenamed)) {
        if (job->m_JobType != CFSJobTypes::eCreateDirectory)
            folderChanges.append(qMakePair(sourcePlaceOf(job), targetPlaceOf(job)));
    }
    QList<CArchiveJob *> before;
    before << data.filesRenamed << data.filesMoved << data.filesMovedAndRenamed;
    data.filesRenamed.clear();
    data.filesMoved.clear();
    data.filesMovedAndRenamed.clear();

    // A file that goes where a folder job takes a folder away, or where a file after the folder
    // jobs still stands, must come after them too, from where they leave it.
    bool moved = true;
    while (moved) {
        moved = false;
        for (auto it = before.begin(); it != before.end();) {
            CArchiveJob *job = *it;
            const QString target = targetPlaceOf(job);
            const bool vacatedByFolder = std::any_of(folderChanges.cbegin(), folderChanges.cend(),
                [&target](const QPair<QString, QString> &change) { return target.startsWith(change.first); });
            const bool vacatedLater
                = std::any_of(data.filesAfterFolders.cbegin(), data.filesAfterFolders.cend(),
                    [&target](const CArchiveJob *after) { return target == sourcePlaceOf(after); });
            if (!vacatedByFolder && !vacatedLater) {
                ++it;
                continue;
            }
            it = before.erase(it);
            setSourcePlace(job, folderPathAfterChanges(sourcePlaceOf(job), folderChanges));
            job->m_JobType = placeChangeType(job, false);
            QV_LOG_DEBUG.noquote() << "moved where the folder jobs free its place ..." << job->toString();
            data.filesAfterFolders.append(job);
            moved = true;
        }
    }

    // Emitted in this order, all in the first of the three lists.
    data.filesRenamed = CPlaceChangeOrder(false, data.takenPlaces).order(before);
    data.filesAfterFolders = CPlaceChangeOrder(false, data.takenPlaces).order(data.filesAfterFolders);
}
