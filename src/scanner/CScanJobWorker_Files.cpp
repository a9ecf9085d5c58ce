// The file pass of a scan: walks the files found on disk against the file rows of the database,
// both in FS-ID order, and turns every difference into an archive job.

#include "scanner/CScanJobWorker.h"

#include "IniFile/CIniFileSettings.h"
#include "archiveManager/CArchiveManager.h"
#include "dbapi/CQVFileInfo.h"
#include "fsapi/CFSOperations.h"
#include "jobs/CArchiveJob.h"
#include "misc/CPath.h"
#include "scanner/CDigestPrefetch.h"
#include "scanner/CPathChanges.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

namespace {

typedef std::function<bool(const CQVFileInfo &disk, const CQVFileInfo &db)> TContentCompare;

// The state of one run of the pass; it lives for one call only.
class CFileEqualizer
{
public:
    CFileEqualizer(const CScanJobWorker &worker, quint32 spaceID, const QSet<CPathChanges> &changedPaths,
        const QSet<CPath> &deletedPaths, QList<CQVFileInfo> &fsFiles, QList<CQVFileInfo> &dbFiles,
        QList<CArchiveJob *> &created, QList<CArchiveJob *> &modified, QList<CArchiveJob *> &deleted,
        QList<CArchiveJob *> &renamed, QList<CArchiveJob *> &moved, QList<CArchiveJob *> &movedAndRenamed,
        bool isFAT, bool useDigest, TContentCompare hashEqual, TContentCompare byteEqual)
        : m_Worker(worker)
        , m_SpaceID(spaceID)
        , m_ChangedPaths(changedPaths)
        , m_DeletedPaths(deletedPaths)
        , m_Fs(fsFiles)
        , m_Db(dbFiles)
        , m_Created(created)
        , m_Modified(modified)
        , m_Deleted(deleted)
        , m_Renamed(renamed)
        , m_Moved(moved)
        , m_MovedAndRenamed(movedAndRenamed)
        , m_IsFAT(isFAT)
        , m_UseDigest(useDigest)
        , m_HashEqual(std::move(hashEqual))
        , m_ByteEqual(std::move(byteEqual))
    {
    }

    void run();

private:
    static bool isExact(const CQVFileInfo &a, const CQVFileInfo &b)
    {
        // Byte-exact: a name that changed only in case is a rename on this file system.
        return a.m_Path == b.m_Path && a.m_Name == b.m_Name;
    }

    bool timesEqual(const CQVFileInfo &disk, const CQVFileInfo &db) const;
    bool digestUsable(const CQVFileInfo &db) const { return m_UseDigest && !db.m_FingerPrint.isEmpty(); }
    // Whether the file on disk holds the row's content: by size, then the digest where one can be
    // used, else by the given fallback. Unchanged in place: by time; same content elsewhere: by
    // bytes; kept across a reused FS ID: by time, then by bytes.
    enum EFallback
    {
        eByTime,
        eByBytes,
        eByTimeThenBytes
    };
    bool contentEqual(const CQVFileInfo &disk, const CQVFileInfo &db, EFallback fallback) const;
    bool unchanged(const CQVFileInfo &disk, const CQVFileInfo &db) const
    {
        return contentEqual(disk, db, eByTime);
    }
    bool sameContent(const CQVFileInfo &disk, const CQVFileInfo &db) const
    {
        return contentEqual(disk, db, eByBytes);
    }
    bool keptContent(const CQVFileInfo &disk, const CQVFileInfo &db) const
    {
        return contentEqual(disk, db, eByTimeThenBytes);
    }

    void stepGroup();
    bool exactDbForDisk();
    bool exactDiskForDb();
    bool sameContentDbForDisk();
    bool sameContentDiskForDb();
    void placeChange(int fsIndex, int dbIndex, bool contentKnownSame);

    void makeCreated(const CQVFileInfo &disk);
    void makeDeleted(const CQVFileInfo &db);
    void makeModified(const CQVFileInfo &disk, const CQVFileInfo &db);
    void regardAsCreated(int fsIndex);
    void regardAsDeleted(int dbIndex);
    void replaced(int fsIndex, int dbIndex);

    int groupEnd(const QList<CQVFileInfo> &list, int from) const;

    const CScanJobWorker &m_Worker;
    const quint32 m_SpaceID;
    const QSet<CPathChanges> &m_ChangedPaths;
    const QSet<CPath> &m_DeletedPaths;
    QList<CQVFileInfo> &m_Fs;
    QList<CQVFileInfo> &m_Db;
    QList<CArchiveJob *> &m_Created;
    QList<CArchiveJob *> &m_Modified;
    QList<CArchiveJob *> &m_Deleted;
    QList<CArchiveJob *> &m_Renamed;
    QList<CArchiveJob *> &m_Moved;
    QList<CArchiveJob *> &m_MovedAndRenamed;
    const bool m_IsFAT;
    const bool m_UseDigest;
    const TContentCompare m_HashEqual;
    const TContentCompare m_ByteEqual;
};

bool CFileEqualizer::timesEqual(const CQVFileInfo &disk, const CQVFileInfo &db) const
{
    // A missing time never stands for an unchanged file.
    if (!disk.m_Modified.isValid() || !db.m_Modified.isValid())
        return false;
    if (disk.m_Modified == db.m_Modified)
        return true;
    // FAT keeps modification times in steps of two seconds.
    return m_IsFAT && qAbs(disk.m_Modified.secsTo(db.m_Modified)) <= 2;
}

bool CFileEqualizer::contentEqual(const CQVFileInfo &disk, const CQVFileInfo &db, EFallback fallback) const
{
    if (disk.m_Size != db.m_Size)
        return false;
    // No digest is made of an empty file, and two empty files hold the same content.
    if (disk.m_Size == 0)
        return true;
    if (digestUsable(db))
        return m_HashEqual(disk, db);
    switch (fallback) {
    case eByTime:
        return timesEqual(disk, db);
    case eByBytes:
        return m_ByteEqual(disk, db);
    case eByTimeThenBytes:
        // An inode freed by a deletion is handed to the next new file at once, so an FS ID that
        // shows up at another place names the same file only when its content is still the one
        // recorded. A move or rename leaves the modification time alone, which spares the archive
        // a decryption when no digest can be used.
        return timesEqual(disk, db) || m_ByteEqual(disk, db);
    }
    return false;
}

int CFileEqualizer::groupEnd(const QList<CQVFileInfo> &list, int from) const
{
    const quint64 fsID = list.at(from).m_FSID;
    int end = from + 1;
    while (end < list.size() && list.at(end).m_FSID == fsID)
        ++end;
    return end;
}

void CFileEqualizer::makeCreated(const CQVFileInfo &disk)
{
    m_Created.append(CArchiveJob::mkCreateFileJob(m_SpaceID, disk.m_FSID, CModuleTypes::eScanner, disk.m_Path,
        disk.m_Name, disk.m_Created, disk.m_Size));
}

void CFileEqualizer::makeDeleted(const CQVFileInfo &db)
{
    // A file whose folder is gone goes with the folder's own deletion.
    if (m_DeletedPaths.contains(CPath(db.m_Path)))
        return;
    CArchiveJob *job = CArchiveJob::mkDeleteFileJob(
        m_SpaceID, db.m_FSID, CModuleTypes::eScanner, db.m_Path, db.m_Name, m_Worker.currentTimeUtc());
    job->m_FileID = db.m_FileID;
    m_Deleted.append(job);
}

void CFileEqualizer::makeModified(const CQVFileInfo &disk, const CQVFileInfo &db)
{
    CArchiveJob *job = CArchiveJob::mkCreateFileVersionJob(m_SpaceID, db.m_FSID, CModuleTypes::eScanner,
        disk.m_Path, disk.m_Name, disk.m_FSID, disk.m_Size, disk.m_Modified);
    job->m_FileID = db.m_FileID;
    m_Modified.append(job);
}

void CFileEqualizer::regardAsCreated(int fsIndex)
{
    QV_LOG_WARNING << "regarding as created ..." << m_Fs.at(fsIndex).toString();
    makeCreated(m_Fs.at(fsIndex));
    m_Fs.removeAt(fsIndex);
}

void CFileEqualizer::regardAsDeleted(int dbIndex)
{
    QV_LOG_WARNING << "regarding as deleted ..." << m_Db.at(dbIndex).toString();
    makeDeleted(m_Db.at(dbIndex));
    m_Db.removeAt(dbIndex);
}

void CFileEqualizer::replaced(int fsIndex, int dbIndex)
{
    // The FS ID was given to a file of other content: the recorded file is gone, this one is new.
    QV_LOG_DEBUG << "found reused fsid ..." << m_Fs.at(fsIndex).toString() << m_Db.at(dbIndex).toString();
    makeDeleted(m_Db.at(dbIndex));
    makeCreated(m_Fs.at(fsIndex));
    m_Fs.removeAt(fsIndex);
    m_Db.removeAt(dbIndex);
}

void CFileEqualizer::placeChange(int fsIndex, int dbIndex, bool contentKnownSame)
{
    const CQVFileInfo &disk = m_Fs.at(fsIndex);
    const CQVFileInfo &db = m_Db.at(dbIndex);
    // Parent folder paths have the form of the folders' full paths in the set.
    const bool withFolder = m_ChangedPaths.contains(CPathChanges {db.m_Path, disk.m_Path});

    if (disk.m_Name == db.m_Name) {
        QV_LOG_DEBUG << "found move ..." << disk.toString() << db.toString();
        if (withFolder) {
            // It moved along with its folder and is at its recorded place again; a change of its
            // content (or a new file on its inode) is a new version there.
            if (!contentKnownSame && !unchanged(disk, db)) {
                QV_LOG_DEBUG << "new file version found ..." << disk.toString() << db.toString();
                makeModified(disk, db);
            }
        } else if (contentKnownSame || keptContent(disk, db)) {
            CArchiveJob *job = CArchiveJob::mkMoveFileJob(
                m_SpaceID, db.m_FSID, CModuleTypes::eScanner, db.m_Path, disk.m_Path, db.m_Name);
            job->m_FileID = db.m_FileID;
            m_Moved.append(job);
        } else {
            replaced(fsIndex, dbIndex);
            return;
        }
    } else if (disk.m_Path == db.m_Path) {
        QV_LOG_DEBUG << "found rename ..." << disk.toString() << db.toString();
        if (!contentKnownSame && !keptContent(disk, db)) {
            replaced(fsIndex, dbIndex);
            return;
        }
        CArchiveJob *job = CArchiveJob::mkRenameFileJob(
            m_SpaceID, db.m_FSID, CModuleTypes::eScanner, db.m_Path, db.m_Name, disk.m_Name);
        job->m_FileID = db.m_FileID;
        m_Renamed.append(job);
    } else {
        QV_LOG_DEBUG << "found move and rename ..." << disk.toString() << db.toString();
        if (!contentKnownSame && !keptContent(disk, db)) {
            replaced(fsIndex, dbIndex);
            return;
        }
        // Renamed inside a folder that moved as well: the job goes after the folder jobs and is
        // read where they leave the file (placeFileChangesAfterFolders), so that names swapped
        // inside a moved folder are recorded by this scan too.
        CArchiveJob *job = CArchiveJob::mkMoveAndRenameFileJob(
            m_SpaceID, db.m_FSID, CModuleTypes::eScanner, db.m_Path, disk.m_Path, db.m_Name, disk.m_Name);
        job->m_FileID = db.m_FileID;
        m_MovedAndRenamed.append(job);
    }
    m_Fs.removeAt(fsIndex);
    m_Db.removeAt(dbIndex);
}

// Another database record of the group that sits exactly where the first disk record is.
bool CFileEqualizer::exactDbForDisk()
{
    const CQVFileInfo &disk = m_Fs.first();
    const int end = groupEnd(m_Db, 0);
    for (int i = 1; i < end; ++i) {
        const CQVFileInfo &db = m_Db.at(i);
        if (!isExact(disk, db))
            continue;
        if (unchanged(disk, db)) {
            QV_LOG_DEBUG << "exact match found ..." << disk.toString();
        } else {
            QV_LOG_DEBUG << "new file version found ..." << disk.toString() << db.toString();
            makeModified(disk, db);
        }
        m_Fs.removeFirst();
        m_Db.removeAt(i);
        return true;
    }
    return false;
}

// Another disk record of the group that sits exactly where the first database record is.
bool CFileEqualizer::exactDiskForDb()
{
    const CQVFileInfo &db = m_Db.first();
    const int end = groupEnd(m_Fs, 0);
    for (int i = 1; i < end; ++i) {
        const CQVFileInfo &disk = m_Fs.at(i);
        if (!isExact(disk, db))
            continue;
        if (unchanged(disk, db)) {
            QV_LOG_DEBUG << "exact match found ..." << disk.toString();
        } else {
            QV_LOG_DEBUG << "new file version found ..." << disk.toString() << db.toString();
            makeModified(disk, db);
        }
        m_Fs.removeAt(i);
        m_Db.removeFirst();
        return true;
    }
    return false;
}

bool CFileEqualizer::sameContentDbForDisk()
{
    const int end = groupEnd(m_Db, 0);
    for (int i = 0; i < end; ++i) {
        if (sameContent(m_Fs.first(), m_Db.at(i))) {
            placeChange(0, i, true);
            return true;
        }
    }
    return false;
}

bool CFileEqualizer::sameContentDiskForDb()
{
    const int end = groupEnd(m_Fs, 0);
    for (int i = 0; i < end; ++i) {
        if (sameContent(m_Fs.at(i), m_Db.first())) {
            placeChange(i, 0, true);
            return true;
        }
    }
    return false;
}

// First disk and first database record share their FS ID but not their place.
void CFileEqualizer::stepGroup()
{
    const quint64 fsID = m_Fs.first().m_FSID;
    const bool diskDuplicate = m_Fs.size() > 1 && m_Fs.at(1).m_FSID == fsID;
    const bool dbDuplicate = m_Db.size() > 1 && m_Db.at(1).m_FSID == fsID;

    if (!diskDuplicate && !dbDuplicate) {
        placeChange(0, 0, false);
    } else if (dbDuplicate && !diskDuplicate) {
        if (exactDbForDisk() || sameContentDbForDisk())
            return;
        while (!m_Db.isEmpty() && m_Db.first().m_FSID == fsID)
            regardAsDeleted(0);
        regardAsCreated(0);
    } else if (diskDuplicate && !dbDuplicate) {
        if (exactDiskForDb() || sameContentDiskForDb())
            return;
        while (!m_Fs.isEmpty() && m_Fs.first().m_FSID == fsID)
            regardAsCreated(0);
        regardAsDeleted(0);
    } else {
        if (exactDbForDisk() || exactDiskForDb() || sameContentDbForDisk() || sameContentDiskForDb())
            return;
        // The rest of the group is decided in the following rounds.
        regardAsDeleted(0);
        regardAsCreated(0);
    }
}

void CFileEqualizer::run()
{
    while (m_Worker.keepRunning() && !m_Fs.isEmpty() && !m_Db.isEmpty()) {
        const CQVFileInfo &disk = m_Fs.first();
        const CQVFileInfo &db = m_Db.first();
        if (disk.m_FSID < db.m_FSID) {
            QV_LOG_DEBUG << "found newly created ..." << disk.toString();
            makeCreated(disk);
            m_Fs.removeFirst();
        } else if (disk.m_FSID > db.m_FSID) {
            QV_LOG_DEBUG << "found deleted ..." << db.toString();
            makeDeleted(db);
            m_Db.removeFirst();
        } else if (isExact(disk, db)) {
            if (!unchanged(disk, db)) {
                QV_LOG_DEBUG << "new file version found ..." << disk.toString() << db.toString();
                makeModified(disk, db);
            }
            m_Fs.removeFirst();
            m_Db.removeFirst();
        } else {
            stepGroup();
        }
    }

    // Whatever ended the loop: the driver emits none of these after a stop.
    while (!m_Fs.isEmpty()) {
        QV_LOG_DEBUG << "found newly created ..." << m_Fs.first().toString();
        makeCreated(m_Fs.first());
        m_Fs.removeFirst();
    }
    while (!m_Db.isEmpty()) {
        QV_LOG_DEBUG << "found deleted ..." << m_Db.first().toString();
        makeDeleted(m_Db.first());
        m_Db.removeFirst();
    }
}

// The compare folder's steps. The facade reports a folder it cannot examine or make (a path
// through a regular file, an I/O error) by throwing; for the compare folder that is only a failed
// step, which the pass answers as it answers a refusal.
template <typename Step> bool folderStep(Step &&step)
{
    try {
        return step();
    } catch (Exceptions::FileSystemException *e) {
        QV_LOG_WARNING << e->what();
        delete e;
        return false;
    }
}

bool folderExists(CFSOperations *fs, const QString &folder)
{
    return folderStep([&] { return fs->directoryExists(folder); });
}

bool createFolder(CFSOperations *fs, const QString &folder)
{
    return folderStep([&] {
        return fs->createDirectory(
            folder, QDateTime(), QDateTime(), QDateTime(), IFSOperations::eFSAttributeNone, true);
    });
}

bool cleanFolder(CFSOperations *fs, const QString &folder)
{
    return folderStep([&] { return fs->cleanDirectory(folder, true); });
}

bool removeFolder(CFSOperations *fs, const QString &folder)
{
    return folderStep([&] { return fs->deleteDirectory(folder, true); });
}

// How many files the digest threads may read ahead of the pass.
const int cDigestWindow = 256;

// Lends the pass's read-ahead to the comparisons for as long as the pass runs.
struct SPrefetchInUse
{
    SPrefetchInUse(CDigestPrefetch *&slot, CDigestPrefetch *prefetch)
        : m_Slot(slot)
    {
        m_Slot = prefetch;
    }
    ~SPrefetchInUse() { m_Slot = nullptr; }
    SPrefetchInUse(const SPrefetchInUse &) = delete;
    SPrefetchInUse &operator=(const SPrefetchInUse &) = delete;

    CDigestPrefetch *&m_Slot;
};

// Removes the compare folder however the pass ends: a comparison that throws (a lost space root)
// must not leave decrypted content behind.
class CCompareFolderRemover
{
public:
    CCompareFolderRemover(CFSOperations *fs, const QString &folder)
        : m_Fs(fs)
        , m_Folder(folder)
    {
    }
    ~CCompareFolderRemover()
    {
        if (folderExists(m_Fs, m_Folder) && !removeFolder(m_Fs, m_Folder))
            QV_LOG_WARNING << "could not delete compare directory:" << m_Folder;
    }
    CCompareFolderRemover(const CCompareFolderRemover &) = delete;
    CCompareFolderRemover &operator=(const CCompareFolderRemover &) = delete;

private:
    CFSOperations *const m_Fs;
    const QString m_Folder;
};

} // namespace

void CScanJobWorker::equalizeFiles(quint32 spaceID, const QByteArray &globalSpaceID, QString &spacePath,
    const QByteArray &spaceKey, const QSet<CPathChanges> &changedPaths, const QSet<CPath> &deletedPaths,
    QList<CQVFileInfo> &fsFiles, QList<CQVFileInfo> &dbFiles, QList<CArchiveJob *> &created,
    QList<CArchiveJob *> &modified, QList<CArchiveJob *> &deleted, QList<CArchiveJob *> &renamed,
    QList<CArchiveJob *> &moved, QList<CArchiveJob *> &movedAndRenamed, bool isFAT)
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

    const QString compareFolder = CArchiveManager::getLocalTempCompareFolder(true, true)
        + QString::number(spaceID) + QLatin1Char('/');
    const CIniFileSettings *settings = CIniFileSettings::instance();
    const bool useDigest = settings && settings->doHashCompareBlobs() != 0;

    CFSOperations *fs = fileSystem();
    if (!folderExists(fs, compareFolder)) {
        if (!createFolder(fs, compareFolder)) {
            QV_LOG_WARNING << "could not create compareFolder:" << compareFolder;
            return;
        }
    } else if (!cleanFolder(fs, compareFolder)) {
        QV_LOG_WARNING << "could not empty compareFolder:" << compareFolder;
    }
    const CCompareFolderRemover remover(fs, compareFolder);

    // The files the pass will digest are read ahead on a few threads; the pass takes their digests
    // in its own order and decides exactly as it would reading them itself.
    std::unique_ptr<CDigestPrefetch> prefetch;
    if (useDigest && m_DigestThreads > 0) {
        QVector<CDigestPrefetch::SFile> candidates = CDigestPrefetch::candidates(fsFiles, dbFiles);
        if (candidates.size() > 1) {
            prefetch = std::make_unique<CDigestPrefetch>(spacePath, std::move(candidates), m_DigestThreads,
                cDigestWindow, [this] { return isStopRequested(); });
        }
    }
    const SPrefetchInUse inUse(m_DigestPrefetch, prefetch.get());

    CFileEqualizer pass(
        *this, spaceID, changedPaths, deletedPaths, fsFiles, dbFiles, created, modified, deleted, renamed,
        moved, movedAndRenamed, isFAT, useDigest,
        [&](const CQVFileInfo &disk, const CQVFileInfo &db) {
            return hashCompareFiles(spaceID, disk, db, spacePath);
        },
        [&](const CQVFileInfo &disk, const CQVFileInfo &db) {
            return byteCompareFiles(spaceID, globalSpaceID, spaceKey, spacePath, compareFolder, disk, db);
        });
    pass.run();
}
