/*
 * Runs one archive job at a time: filling in missing blob sizes and times, clearing leftovers and
 * surplus blobs, or moving the archive folders. setJob stores the job, startProcessing dispatches
 * it, and the cache clean-up runs only after checkArchive has succeeded. Blob work goes space by
 * space under a watchdog lock, framed by busy and ready signals sent through the manager. The
 * database object is created on first use and dropped by finalize after each job. Loops ask
 * CBasicThread::selfRunning between items, so a stop leaves finished items as they are. A move
 * either brings over every folder group or tries to bring back those already moved.
 */
#include "CArchiveCacheWorker.h"

#include "CArchiveManager.h"
#include "CFileVersionControler.h"
#include "IniFile/CIniFileSettings.h"
#include "QV2Interfaces/CArchiveGroupTypes.h"
#include "QV2Interfaces/CWatchDogSpaceLocker.h"
#include "QV2Interfaces/IStatusInfoProducer.h"
#include "cryptography/CAtomicTargetFile.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "dbapi/CDBVersionEntry.h"
#include "misc/CPathOperations.h"
#include "misc/CSpacePathGuard.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "system/linux/CFolderTrust.h"
#include "threading/CBasicThread.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

// Marks a blob whose row cleanUpArchiveCache has already unset but whose file could not be
// deleted. cleanUpLeftoversOfSpace removes files with this ending whatever their age.
const QLatin1String cCacheDeletedSuffix("_cache_deleted");

quint32 managerType()
{
    return quint32(IStatusInfoProducer::moduleToInt(CModuleTypes::eArchiveManager));
}

// Removes a file, never following a link; a failure is logged.
bool removeFile(const QString &path)
{
    if (QFile::remove(path))
        return true;
    QV_LOG_WARNING << "failed to delete:" << path;
    return false;
}

// One directory entry as seen by filesIn. The name carries no path, so callers put the folder in
// front of it, which therefore has to end with a separator.
struct SFileEntry
{
    QString name;
    // Last modification, milliseconds since 1970 UTC.
    qint64 modified;
};

// The entries directly inside folder that are not folders (links included, never followed), with
// their modification times: one directory read and one stat per entry, as a blob store holds
// hundreds of thousands of them.
QList<SFileEntry> filesIn(const QString &folder)
{
    QList<SFileEntry> out;
    // A folder that is missing or cannot be read gives an empty list, so the clean-up loops over
    // it simply do nothing.
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return out;
    const int fd = ::dirfd(dir);
    while (const struct dirent *entry = ::readdir(dir)) {
        // Spares the stat for entries already known to be folders, "." and ".." among them. Some
        // file systems report no type here, which is why the mode is tested again after the stat.
        if (entry->d_type == DT_DIR)
            continue;
        struct stat st;
        // Looked up relative to the open directory, so the full path is not resolved again for
        // each entry. For a link this gives the link's own time; an entry that vanished since it
        // was read is skipped.
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
            continue;
        // Nanoseconds are cut down to whole milliseconds: 1700000000 s and 123456789 ns become
        // 1700000000123.
        out.append({QFile::decodeName(entry->d_name),
            qint64(st.st_mtim.tv_sec) * 1000 + qint64(st.st_mtim.tv_nsec) / 1000000});
    }
    ::closedir(dir);
    // readdir promises no order; sorting by name makes the order of processing and logging
    // repeatable.
    std::sort(
        out.begin(), out.end(), [](const SFileEntry &a, const SFileEntry &b) { return a.name < b.name; });
    return out;
}

// Names only, sorted, hidden folders included. Linked folders are left out, so no clean-up that
// starts from this list descends into a place outside the archive through a link.
QStringList foldersIn(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
}

} // namespace

CArchiveCacheWorker::CArchiveCacheWorker(CArchiveManager *manager, QObject *parent)
    : QObject(parent)
    , m_DataBase(nullptr)
    , m_JobType(eNone)
    , m_ArchiveManager(manager)
    , m_MovingBack(false)
{
}

// Covers a worker whose methods were used without startProcessing, which otherwise drops the
// database object itself.
CArchiveCacheWorker::~CArchiveCacheWorker()
{
    finalize();
}

// The worker emits the progress signals itself, so it hands out its own object; the cast is needed
// because the method is const while the returned pointer is not.
QObject *CArchiveCacheWorker::getIArchiveCacheProgressInfoProducer() const
{
    return const_cast<CArchiveCacheWorker *>(this);
}

// Only stores the values, nothing is checked here. It has to come before startProcessing: with the
// initial eNone that method falls into its default case and returns false.
void CArchiveCacheWorker::setJob(int jobType, const QString &sourcePath, const QString &targetPath)
{
    m_JobType = jobType;
    m_SourcePath = sourcePath;
    m_TargetPath = targetPath;
}

// Created on first use, so the connection name is asked for while the job is running and not when
// the worker is constructed. The worker owns the object; a pointer obtained here is invalid after
// finalize.
CDBFileSystemAPI *CArchiveCacheWorker::dataBase()
{
    if (!m_DataBase)
        m_DataBase = new CDBFileSystemAPI(CDBFileSystemAPI::threadConnectionName(), m_DataBaseName);
    return m_DataBase;
}

// May be called repeatedly: deleting a null pointer does nothing, and the reset lets dataBase
// create a new object for the next job.
void CArchiveCacheWorker::finalize()
{
    delete m_DataBase;
    m_DataBase = nullptr;
}

// m_Clock, when set, replaces the system clock, so the age limits of the clean-ups can be
// evaluated against a chosen time.
QDateTime CArchiveCacheWorker::now() const
{
    return m_Clock ? m_Clock().toUTC() : QDateTime::currentDateTimeUtc();
}

// Sent through the manager's signal, so listeners connect to the manager and not to each worker.
// m_ArchiveManager is dereferenced unchecked here; the jobs that signal busy test it first.
void CArchiveCacheWorker::emitBusy(quint32 spaceID)
{
    emit m_ArchiveManager->busy(managerType(), spaceID);
}

void CArchiveCacheWorker::emitReady(quint32 spaceID)
{
    emit m_ArchiveManager->ready(managerType(), spaceID);
}

// Returns what the job returned. The result starts as false and changes only when a job method has
// come back with a value, and an unknown job type stays false.
bool CArchiveCacheWorker::startProcessing()
{
    QV_LOG_DEBUG << "processing archive job" << m_JobType;
    emit archiveProcessingStarted();
    bool result = false;
    qvExceptionGuard(__FUNCTION__, "startProcessing", "Unkown exception.", [&] {
        switch (m_JobType) {
        case eCheckArchive:
            result = checkArchive();
            break;
        case eCleanUpArchiveCache:
            // The order matters: checkArchive records missing sizes first, and cleanUpArchiveCache
            // then compares the database's archive size with the limit. If the check fails or is
            // stopped, nothing is evicted.
            result = checkArchive() && cleanUpArchiveCache();
            break;
        case eMoveArchive:
            // The group path follows the archive only when all of it arrived.
            result = moveArchive(m_SourcePath, m_TargetPath);
            if (result) {
                CIniFileSettings::instance()->setDefaultArchivGroupPath(m_TargetPath);
                CArchiveManager::refreshPaths();
            }
            break;
        case eSafeMoveArchive:
            result = safeMoveArchive(m_SourcePath, m_TargetPath);
            break;
        case eExportArchive:
            result = exportArchive(m_SourcePath, m_TargetPath);
            break;
        case eImportArchive:
            result = importArchive(m_SourcePath, m_TargetPath);
            break;
        case eDeleteArchive:
            result = deleteArchive(m_SourcePath);
            break;
        default:
            result = false;
            break;
        }
    });
    emit archiveProcessingFinished();
    // The database object belongs to this run; the next job opens its own.
    finalize();
    return result;
}

// Completes version rows that lack an archive size or time from the blob on disk, then clears
// leftovers. Returns false on a stop request, a missed lock or an unknown space, and rows already
// updated keep their values. The lock is taken anew for each row, so other work on the space can
// get in between.
bool CArchiveCacheWorker::checkArchive()
{
    QV_LOG_DEBUG << "processing checkArchive ...";
    if (!m_ArchiveManager)
        qvThrowAssert("m_ArchiveManager", __FILE__, __LINE__);
    if (!CBasicThread::selfRunning())
        return false;
    emit checkArchiveStarted();
    CExternalSpaceController *spaces = CExternalSpaceController::instance();
    QList<CDBVersionEntry> rows;
    if (dataBase()->getVersionsWithoutArchiveSizeOrArchiveTime(rows) && !rows.isEmpty()) {
        QV_LOG_DEBUG << "entries found to update archiveSize/archiveTime:" << rows.size();
        const quint32 count = quint32(rows.size());
        quint32 number = 0;
        for (const CDBVersionEntry &row : rows) {
            ++number;
            if (!CBasicThread::selfRunning())
                return false;
            const quint32 spaceID = row.getSpaceID();
            bool locked = false;
            CWatchDogSpaceLocker lock(int(managerType()), spaceID, true, &locked);
            // Ends the whole job, unlike cleanUpLeftovers, which passes over a space it cannot
            // lock. In the clean-up job this also keeps the eviction from running.
            if (!locked) {
                QV_LOG_WARNING << "failed to get lock, aborting ...";
                return false;
            }
            emitBusy(spaceID);
            QString globalSpaceID;
            if (!spaces || !spaces->getGlobalIDForSpace(spaceID, globalSpaceID)) {
                QV_LOG_CRITICAL << "failed to get globalSpaceID by ID" << spaceID;
                emitReady(spaceID);
                return false;
            }
            const QByteArray globalID = row.getGlobalID();
            const QString blob
                = CArchiveManager::getPathToBlobInArchive(globalSpaceID, QString::fromLatin1(globalID), true);
            // Stays 0 unless a size is written below, so progress counts only newly recorded
            // bytes. A row that merely lacked its time reports 0.
            qint64 bytes = 0;
            const QFileInfo info(blob);
            if (!blob.isEmpty() && info.isFile()) {
                // -1 stands for a size not yet recorded. Size and time are tested separately, so a
                // value that is already there is not overwritten while the other is filled in.
                if (row.getArchiveSize() == -1) {
                    QV_LOG_DEBUG << "updating archiveSize for" << blob;
                    if (dataBase()->setArchiveSizeByGlobalID(spaceID, globalID, info.size()))
                        bytes = info.size();
                    else
                        QV_LOG_CRITICAL << "failed to update archiveSize" << spaceID << row.getFileID()
                                        << globalID << info.size();
                }
                if (!row.getArchiveTime().isValid()) {
                    QV_LOG_DEBUG << "updating archiveTime for" << blob;
                    if (!dataBase()->setArchiveTimeByGlobalID(spaceID, globalID, info.lastModified()))
                        QV_LOG_CRITICAL << "failed to update archiveTime" << spaceID << row.getFileID()
                                        << globalID << info.lastModified();
                }
            } else {
                // The row stays as it is; a missing blob does not fail the check.
                QV_LOG_WARNING << blob << "not found in fs !!!";
            }
            emit checkArchiveProgress(count, number, bytes);
            // Unlocked before ready is signalled, so a listener is not told the space is ready
            // while this step still holds it.
            lock.unlock(int(managerType()), spaceID);
            emitReady(spaceID);
        }
    }
    if (!cleanUpLeftovers())
        return false;
    emit checkArchiveFinished();
    QV_LOG_DEBUG << "finished checkArchive ...";
    return true;
}

// Goes through the active spaces one by one. A space without a global id or without a lock is
// skipped, and false is returned only for a stop request, so trouble in one space does not keep
// the others from being cleaned.
bool CArchiveCacheWorker::cleanUpLeftovers()
{
    CExternalSpaceController *spaces = CExternalSpaceController::instance();
    if (!spaces)
        return true;
    QList<unsigned int> active;
    spaces->getActiveSpaces(active);
    for (unsigned int spaceID : active) {
        if (!CBasicThread::selfRunning())
            return false;
        QString globalSpaceID;
        if (!spaces->getGlobalIDForSpace(spaceID, globalSpaceID) || globalSpaceID.isEmpty()) {
            QV_LOG_WARNING << "no global id for space" << spaceID << "- its leftovers are left as they are";
            continue;
        }
        bool locked = false;
        CWatchDogSpaceLocker lock(int(managerType()), spaceID, true, &locked);
        if (!locked) {
            // Another run finds them; nothing is touched without the lock.
            QV_LOG_WARNING << "failed to get lock for the leftovers of space" << spaceID;
            continue;
        }
        emitBusy(spaceID);
        // Stays false when the call below throws. That alone does not end the loop: only together
        // with a stop request does it lead to a return.
        bool done = false;
        qvExceptionGuard(__FUNCTION__, "cleanUpLeftovers", "! Unkown exception.",
            [&] { done = cleanUpLeftoversOfSpace(spaceID, globalSpaceID); });
        lock.unlock(int(managerType()), spaceID);
        emitReady(spaceID);
        if (!done && !CBasicThread::selfRunning())
            return false;
    }
    return true;
}

// Removes what interrupted work left in one space's pre-archive and blob store. The caller must
// hold the space's lock. Returns false only when stopped between two prefix folders; files that
// cannot be deleted are logged and met again by a later run.
bool CArchiveCacheWorker::cleanUpLeftoversOfSpace(quint32 spaceID, const QString &globalSpaceID)
{
    // Read once, so all files of the space are measured against the same moment. With a grace of
    // 3600 seconds and a current time of 10,000,000 ms, files modified before 6,400,000 would
    // count as old.
    const qint64 current = now().toMSecsSinceEpoch();
    const qint64 writesBefore = current - CArchiveManager::C_LEFTOVER_GRACE_SECONDS * 1000;
    const qint64 unnamedBefore = current - CArchiveManager::C_UNNAMED_BLOB_GRACE_SECONDS * 1000;

    // The pre-archive: blobs of versions not yet recorded, and the converter's files of them.
    const QString preArchive = CArchiveManager::getLocalPreArchive(spaceID, true, false);
    for (const SFileEntry &file : filesIn(preArchive)) {
        const QString &name = file.name;
        const QString path = preArchive + name;
        // Both conditions are needed: a young temporary file may still be being written, and a
        // file with any other name may be a finished blob whose version is not recorded yet.
        if (file.modified < writesBefore && CArchiveManager::isTemporaryBlobName(name)) {
            QV_LOG_DEBUG << "removing left-over temporary blob" << path;
            removeFile(path);
        }
    }

    const QString store = CArchiveManager::getSpaceArchiveFolder(globalSpaceID, true, false);
    if (store.isEmpty() || !QFileInfo(store).isDir())
        return true;
    // Whole blobs nobody names are only removed while no incoming event of the space waits:
    // such an event may name a blob whose row is not written yet. Both are read once per space,
    // and only when an old blob is found.
    bool loaded = false;
    QSet<QString> named;
    qlonglong pendingEvents = 0;
    // Fills both values at the first old blob and returns at once afterwards. A space without such
    // a blob costs no query, and one with thousands of them costs two.
    auto load = [&] {
        if (loaded)
            return;
        CDBFileSystemAPI *db = dataBase();
        QSqlQuery versions(db->dbConnection().getConnection());
        versions.prepare(QStringLiteral("SELECT GlobalID FROM tbl_version WHERE SpaceID = :vSpaceID"));
        versions.bindValue(QStringLiteral(":vSpaceID"), spaceID);
        db->executeQuery(versions);
        while (versions.next())
            named.insert(QString::fromLatin1(versions.value(0).toByteArray()).toUpper());
        QSqlQuery events(db->dbConnection().getConnection());
        events.prepare(QStringLiteral("SELECT COUNT(*) FROM tbl_eventin WHERE SpaceID = :eSpaceID"));
        events.bindValue(QStringLiteral(":eSpaceID"), spaceID);
        db->executeQuery(events);
        // No answer counts as an event waiting.
        pendingEvents = events.next() ? events.value(0).toLongLong() : 1;
        loaded = true;
    };
    // The store is divided into folders named after the first two characters of the blob names. A
    // stop is honoured between these folders, not within one.
    for (const QString &prefix : foldersIn(store)) {
        if (!CBasicThread::selfRunning())
            return false;
        const QString folder = store + prefix + QLatin1Char('/');
        for (const SFileEntry &file : filesIn(folder)) {
            const QString &name = file.name;
            const QString path = folder + name;
            const qint64 modified = file.modified;
            // The order of the three cases matters. The suffix comes first because its files need
            // no waiting time. A temporary name ends in the second case even when it is too young
            // to remove, so it is never judged as a whole blob in the third.
            if (name.endsWith(cCacheDeletedSuffix)) {
                // Un-archived already: the clean-up could not remove it then.
                QV_LOG_DEBUG << "removing blob left by the cache clean-up" << path;
                removeFile(path);
            } else if (CAtomicTargetFile::isTemporaryName(name)) {
                if (modified < writesBefore) {
                    QV_LOG_DEBUG << "removing left-over temporary file" << path;
                    removeFile(path);
                }
            } else if (modified < unnamedBefore && CSpacePathGuard::isSafeGlobalID(name)
                && name.left(2).toUpper() == prefix) {
                // Only reached for an old file with a valid global id lying in its own folder: a
                // name starting with "ab12" qualifies in folder "AB" but is left alone in "CD".
                load();
                // Both sides are in upper case, so a blob written in another case than its row
                // still counts as named. One waiting event keeps all unnamed blobs of the space
                // until a later run.
                if (pendingEvents > 0 || named.contains(name.toUpper()))
                    continue;
                QV_LOG_DEBUG << "removing blob that no version names" << path;
                removeFile(path);
            }
        }
    }
    return true;
}

// Brings the archive down towards its size limit. Stale downloads and stores of deleted spaces are
// cleared first, even when the archive is within the limit. Returns true when the cache is
// disabled or nothing exceeds the limit. Every early return inside the guarded block leaves the
// result false.
bool CArchiveCacheWorker::cleanUpArchiveCache()
{
    QV_LOG_DEBUG << "processing cleanUpArchiveCache ...";
    if (!m_ArchiveManager)
        qvThrowAssert("m_ArchiveManager", __FILE__, __LINE__);
    if (!m_ArchiveManager->isArchiveCacheEnabled())
        return true;
    bool result = false;
    qvExceptionGuard(__FUNCTION__, "cleanUpArchiveCache", "! Unkown exception.", [&] {
        const qint64 limit = m_ArchiveManager->archiveCacheSize();
        qint64 archiveSize = 0;
        // Failures of these two steps are only logged; they do not decide whether blobs have to be
        // evicted.
        if (!cleanUpTempDownloadFolder())
            QV_LOG_WARNING << "failed to cleanUpTempDownloadFolder ...";
        if (!cleanUpFragments())
            QV_LOG_WARNING << "cleanUpFragments failed.";
        if (!dataBase()->getArchiveSize(archiveSize)) {
            QV_LOG_CRITICAL << "failed to get archiveSize from db ...";
            return;
        }
        QV_LOG_DEBUG << "ArchiveSize:" << archiveSize << "ArchiveCacheSize:" << limit;
        // Reaching the limit exactly is still allowed: at a limit of 1000 bytes, 1000 ends here
        // and 1001 goes on to eviction.
        if (archiveSize <= limit) {
            QV_LOG_DEBUG << "nothing to do ...";
            result = true;
            return;
        }
        if (!CBasicThread::selfRunning())
            return;
        emit cleanUpArchiveCacheStarted(archiveSize);
        CExternalSpaceController *spaces = CExternalSpaceController::instance();
        QList<CDBVersionEntry> rows;
        if (dataBase()->getVersionsToDeleteFromArchiveCache(archiveSize, limit, rows) && !rows.isEmpty()) {
            QV_LOG_DEBUG << "entries found to delete from archiveCache:" << rows.size();
            const quint32 count = quint32(rows.size());
            quint32 number = 0;
            for (const CDBVersionEntry &row : rows) {
                ++number;
                if (!CBasicThread::selfRunning())
                    return;
                const quint32 spaceID = row.getSpaceID();
                bool locked = false;
                CWatchDogSpaceLocker lock(int(managerType()), spaceID, true, &locked);
                if (!locked) {
                    QV_LOG_WARNING << "failed to get lock, aborting ...";
                    return;
                }
                emitBusy(spaceID);
                QString globalSpaceID;
                if (!spaces || !spaces->getGlobalIDForSpace(spaceID, globalSpaceID)) {
                    QV_LOG_CRITICAL << "failed to get globalSpaceID by ID" << spaceID;
                    emitReady(spaceID);
                    return;
                }
                const QByteArray globalID = row.getGlobalID();
                // The row first: a blob that stays behind is then no longer counted as archived.
                bool unset = false;
                qvExceptionGuard(__FUNCTION__, "unsetArchived", "! Unkown exception.",
                    [&] { unset = dataBase()->unsetArchived(spaceID, globalID); });
                // The row still counts the blob as archived, so the file has to stay. Unlike a
                // missed lock, this affects one version only, and the loop goes on with the next.
                if (!unset) {
                    QV_LOG_CRITICAL << "failed to unset archived in db" << spaceID << row.getFileID()
                                    << globalID;
                    lock.unlock(int(managerType()), spaceID);
                    emitReady(spaceID);
                    continue;
                }
                const QString blob = CArchiveManager::getPathToBlobInArchive(
                    globalSpaceID, QString::fromLatin1(globalID), true);
                if (!blob.isEmpty() && QFileInfo(blob).isFile()) {
                    QV_LOG_DEBUG << "removing blob from archive" << blob;
                    if (QFile::remove(blob)) {
                        // Reduced only when the file is really gone, so the finishing signal
                        // carries what remains. Starting at 1200 bytes, removing a blob of 300
                        // leaves 900, while a failed removal leaves 1200.
                        archiveSize -= row.getArchiveSize();
                    } else {
                        // Under the new name the file no longer passes for an archived blob, and
                        // the next cleanUpLeftoversOfSpace tries to delete it again without
                        // waiting for a grace period.
                        QFile::rename(blob, blob + cCacheDeletedSuffix);
                        QV_LOG_WARNING << "failed to remove blob from archive" << blob;
                    }
                } else {
                    QV_LOG_WARNING << blob << "not found in fs !!!";
                }
                emit cleanUpArchiveCacheProgress(count, number, row.getArchiveSize());
                lock.unlock(int(managerType()), spaceID);
                emitReady(spaceID);
            }
        }
        emit cleanUpArchiveCacheFinished(archiveSize);
        QV_LOG_DEBUG << "finished cleanUpArchiveCache ...";
        result = true;
    });
    return result;
}

// Deletes whole folders, so it first has to know every space for certain. If the list of spaces is
// empty or a single global id cannot be found, it gives up before looking at the disk; otherwise
// the store of an existing space would pass for a fragment.
bool CArchiveCacheWorker::cleanUpFragments()
{
    QV_LOG_DEBUG << "processing cleanUpFragments ...";
    if (!m_ArchiveManager)
        qvThrowAssert("m_ArchiveManager", __FILE__, __LINE__);
    // A fragment is the blob store of a deleted space: every space still known, inactive ones
    // included, keeps its blobs.
    CExternalSpaceController *spaces = CExternalSpaceController::instance();
    const QList<unsigned int> known = spaces ? spaces->getAllSpaceIDs() : QList<unsigned int>();
    if (known.isEmpty()) {
        QV_LOG_CRITICAL << "error retrieving spaces ...";
        return false;
    }
    QStringList globalIDs;
    for (unsigned int spaceID : known) {
        QString globalID;
        if (!spaces->getGlobalIDForSpace(spaceID, globalID) || globalID.isEmpty()) {
            QV_LOG_CRITICAL << "error getting globalSpaceID for space" << spaceID;
            return false;
        }
        // Kept in upper case like the folder names compared below, so a difference in case cannot
        // turn a known space into a fragment.
        globalIDs.append(globalID.toUpper());
    }
    QV_LOG_DEBUG << "known spaces:" << globalIDs;
    if (!CBasicThread::selfRunning())
        return false;
    const QString archive = CArchiveManager::getLocalArchiveFolder(true, true);
    static const QRegularExpression cFragmentName(QStringLiteral("^[a-fA-F0-9]{31}$"));
    QStringList fragments;
    for (const QString &name : foldersIn(archive)) {
        if (cFragmentName.match(name).hasMatch() && !globalIDs.contains(name.toUpper()))
            fragments.append(archive + name);
    }
    QV_LOG_DEBUG << "fragements:" << fragments;
    if (fragments.isEmpty()) {
        QV_LOG_DEBUG << "nothing to do ...";
        return true;
    }
    emit cleanUpFragmentsStarted();
    // Fragments belong to no known space, so 0 is signalled in place of a space id.
    emitBusy(0);
    for (const QString &fragment : fragments) {
        if (!CBasicThread::selfRunning())
            return false;
        QV_LOG_DEBUG << "cleaning up fragment:" << fragment;
        if (!QDir(fragment).removeRecursively())
            QV_LOG_WARNING << "failed to delete:" << fragment;
    }
    emitReady(0);
    emit cleanUpFragmentsFinished();
    QV_LOG_DEBUG << "finished cleanUpFragments ...";
    return true;
}

// Clears old files lying directly in the temporary folder; subfolders are not entered. True means
// the pass ran to its end, not that each file was deleted, as single failures are only logged.
bool CArchiveCacheWorker::cleanUpTempDownloadFolder()
{
    QV_LOG_DEBUG << "processing cleanUpTempDownloadFolder ...";
    if (!CBasicThread::selfRunning())
        return false;
    bool result = false;
    qvExceptionGuard(__FUNCTION__, "cleanUpTempDownloadFolder failed.", "! Unkown exception.", [&] {
        // An older layout kept downloads in "download/": nothing uses it any more.
        const QString old = CArchiveManager::getLocalArchiveFolder(true, false) + QStringLiteral("download/");
        if (QFileInfo(old).isDir()) {
            QV_LOG_DEBUG << "cleaning up:" << old;
            if (!QDir(old).removeRecursively())
                QV_LOG_WARNING << "failed to delete:" << old;
        }
        // Downloads run meanwhile: only a file untouched for the grace period is a stale one.
        const QString temp = CArchiveManager::getLocalTempArchiveFolder(true, false);
        const qint64 before = now().toMSecsSinceEpoch() - CArchiveManager::C_LEFTOVER_GRACE_SECONDS * 1000;
        for (const SFileEntry &file : filesIn(temp)) {
            const QString path = temp + file.name;
            if (file.modified < before) {
                QV_LOG_DEBUG << "cleaning up:" << path;
                removeFile(path);
            }
        }
        QV_LOG_DEBUG << "finished cleanUpTempDownloadFolder ...";
        result = true;
    });
    return result;
}

namespace {

// One top-level folder of the archive that is moved as a unit: type identifies it in the progress
// signals, name is appended to the source and target roots.
struct SGroup
{
    quint32 type;
    QString name;
};

// The order of this list is the order in which moveArchive moves the groups; on a failure they
// come back in reverse.
QList<SGroup> archiveGroups()
{
    return {{quint32(CArchiveGroupTypes::eArchive), CArchiveManager::getLocalArchiveFolder(false, false)},
        {quint32(CArchiveGroupTypes::ePreArchive), CArchiveManager::getLocalPreArchiveFolder(false, false)},
        {quint32(CArchiveGroupTypes::eTempCompare), CArchiveManager::getLocalTempCompareFolder(false, false)},
        {quint32(CArchiveGroupTypes::eRestoredVersions),
            CArchiveManager::getLocalRestoredVersionsFolder(false, false)},
        {quint32(CArchiveGroupTypes::eToDelete), CArchiveManager::getLocalToDeleteFolder(false, false)},
        {quint32(CArchiveGroupTypes::ePublish), CArchiveManager::getLocalPublishFolder(false, false)}};
}

// Lets paths be joined by plain concatenation: "/a/b" becomes "/a/b/", and "/a/b/" is unchanged.
// An empty path would become "/", so callers rule that out beforehand.
QString withSeparator(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

QString withoutSeparator(const QString &path)
{
    return CPathOperations::withoutTrailingSeparators(path);
}

// Whether a group may move from source to target: neither lies in the other (links on the
// existing part resolved), and the target holds nothing yet.
bool mayMove(const QString &source, const QString &target)
{
    // Both directions are tested. A folder cannot be renamed into itself, and a copy into its own
    // source would mix what is read with what is written.
    if (CSpacePathGuard::liesUnder(target, source) || CSpacePathGuard::liesUnder(source, target)) {
        QV_LOG_WARNING << "refusing to move" << source << "into" << target << ": one lies inside the other";
        return false;
    }
    // The trailing separator is taken off so that a link is seen as a link and not as the folder
    // behind it. isSymLink is asked first, because exists() follows the link and says false for a
    // dangling one.
    const QFileInfo info(withoutSeparator(target));
    if (info.isSymLink() || (info.exists() && !info.isDir())) {
        QV_LOG_WARNING << "refusing to move into" << target << ": not a folder";
        return false;
    }
    // Hidden and system entries count too, so a folder that merely looks empty is refused. A
    // target that does not exist passes.
    if (info.isDir()
        && !QDir(target)
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                .isEmpty()) {
        QV_LOG_WARNING << "refusing to move into" << target << ": it holds files already";
        return false;
    }
    return true;
}

// Copies one file in the kernel, to a new file only (never over one), with the source's mode
// and times; a copy that fails is removed.
bool copyFileKeepingTimes(const QString &from, const QString &to)
{
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        return false;
    struct stat st;
    // Tested on the open descriptor, so the check and the copy concern the same file even if the
    // path is replaced meanwhile. Anything but a regular file is refused.
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    const QByteArray target = QFile::encodeName(to);
    // O_EXCL makes the call fail when the name exists. This is also why the unlink at the end can
    // only hit a file created here.
    const int out = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool copied = true;
    // sendfile advances done itself, so the loop has no increment. Each call asks for at most 1
    // GiB: a file of 2.5 GiB takes at least three calls. An empty file skips the loop and is still
    // created.
    for (off_t done = 0; done < st.st_size;) {
        const ssize_t n = ::sendfile(out, in, &done, size_t(qMin<off_t>(st.st_size - done, off_t(1) << 30)));
        if (n < 0 && errno == EINTR)
            continue;
        // 0 before the expected size means that the source became shorter meanwhile; this counts
        // as a failure, as does an error other than an interrupted call.
        if (n <= 0) {
            copied = false;
            break;
        }
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    // Set after the last write, which would otherwise renew the modification time. The clean-ups
    // judge age by that time, and checkArchive records it as archive time.
    copied = copied && ::futimens(out, times) == 0;
    // close comes first in the expression so that it runs after a failed copy too; an error it
    // reports makes the copy fail.
    copied = ::close(out) == 0 && copied;
    ::close(in);
    if (!copied)
        ::unlink(target.constData());
    return copied;
}

} // namespace

// While moveArchive brings groups back, a stop request is ignored; otherwise the return would
// break off and leave the archive split between two places.
bool CArchiveCacheWorker::stopRequested() const
{
    return !m_MovingBack && !CBasicThread::selfRunning();
}

// m_FileCopier, when set, takes the place of the built-in copy. copyTree compares the contents
// afterwards in either case.
bool CArchiveCacheWorker::copyFile(const QString &from, const QString &to)
{
    if (m_FileCopier)
        return m_FileCopier(from, to);
    return copyFileKeepingTimes(from, to);
}

// Copies a group into staging and leaves the source untouched. Both paths must end with a
// separator. On false, staging may be partly filled, and removing it is up to the caller. bytes is
// added to, not reset, so it has to come in as 0 for a single group.
bool CArchiveCacheWorker::copyTree(quint32 type, const QString &source, const QString &staging, qint64 &bytes)
{
    QStringList folders;
    QStringList files;
    QDirIterator it(source, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    // Everything is listed before copying, so that the total is known for the first progress
    // signal. A link to a folder goes into the files and is later recreated as a link.
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = QDir(source).relativeFilePath(it.filePath());
        if (info.isDir() && !info.isSymLink())
            folders.append(relative);
        else
            files.append(relative);
    }
    // The archive's folders are the program's own: the user's alone whatever the umask.
    if (!CFolderTrust::makeFolders(QDir::cleanPath(staging)))
        return false;
    for (const QString &folder : folders) {
        if (!CFolderTrust::makeFolders(QDir::cleanPath(staging + folder))) {
            QV_LOG_WARNING << "failed to create dir" << staging + folder;
            return false;
        }
    }
    const quint32 total = quint32(files.size());
    quint32 actual = 0;
    for (const QString &file : files) {
        // Stopped between files, never inside one.
        if (stopRequested())
            return false;
        // Links count here and in the total but emit no progress. With three entries of which the
        // second is a link, the signals report 1 of 3 and then 3 of 3.
        ++actual;
        const QString from = source + file;
        const QString to = staging + file;
        const QFileInfo info(from);
        if (info.isSymLink()) {
            // The link as written, relative or not, never what it leads to.
            char buffer[4096];
            const QByteArray native = QFile::encodeName(from);
            const ssize_t length = ::readlink(native.constData(), buffer, sizeof(buffer) - 1);
            if (length < 0
                || ::symlink(QByteArray(buffer, int(length)).constData(), QFile::encodeName(to).constData())
                    != 0) {
                QV_LOG_WARNING << "failed to copy link" << from << to;
                return false;
            }
            continue;
        }
        // Compared after copying because movePath deletes the source once the group is in place; a
        // difference in one file fails the whole group.
        if (!copyFile(from, to) || !CFileVersionControler::sameFileContent(from, to)) {
            QV_LOG_WARNING << "failed to copy blob" << from << to;
            return false;
        }
        bytes += info.size();
        emit moveArchiveProgress(type, total, actual, bytes);
    }
    return true;
}

// Moves one group by a single rename where possible, otherwise by copying across file systems.
// When it returns false the source is still in place, which moveArchive relies on: it brings back
// only the groups moved before. mayMove is asked again here, as the target may have changed since
// the first check, and the way back needs it too.
bool CArchiveCacheWorker::movePath(quint32 type, const QString &sourceGroup, const QString &targetGroup)
{
    const QString source = withSeparator(sourceGroup);
    const QString target = withSeparator(targetGroup);
    QV_LOG_DEBUG << "processing movePath:" << source << target;
    if (stopRequested())
        return false;
    emit scanArchiveStarted(type);
    emit scanArchiveFinished(type);
    emit moveArchiveStarted(type, 0);
    qint64 bytes = 0;
    if (!QFileInfo(withoutSeparator(source)).isDir()) {
        // Nothing of this group yet: nothing to move.
        emit moveArchiveFinished(type, bytes);
        // Counts as success, so a group that was never created does not fail the move. On the way
        // back the same branch covers it, as it has no folder at the target either.
        return true;
    }
    if (!mayMove(source, target))
        return false;
    const QString parent = QFileInfo(withoutSeparator(target)).path();
    if (!QDir().mkpath(parent)) {
        QV_LOG_WARNING << "failed to create dir" << parent;
        return false;
    }
    // An empty target folder gives way to the group.
    if (QFileInfo(withoutSeparator(target)).isDir())
        QDir().rmdir(withoutSeparator(target));
    const QByteArray from = QFile::encodeName(withoutSeparator(source));
    const QByteArray to = QFile::encodeName(withoutSeparator(target));
    if (::rename(from.constData(), to.constData()) == 0) {
        // The rename moves the group as a whole, hence one step of one and 0 bytes, whatever its
        // size.
        emit moveArchiveProgress(type, 1, 1, bytes);
        emit moveArchiveFinished(type, bytes);
        return true;
    }
    // errno still comes from the rename above, so no call may be put in between. EXDEV says that
    // source and target lie on different file systems; other errors would not be cured by copying.
    if (errno != EXDEV) {
        QV_LOG_WARNING << "failed to move dir" << source << target << ":"
                       << QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    // Another file system: copy beside the target, check, put in place, and only then let go of
    // the source.
    const QString staging = withoutSeparator(target) + QStringLiteral(".qvmove-")
        + QUuid::createUuid().toString(QUuid::Id128) + QLatin1Char('/');
    if (!copyTree(type, source, staging, bytes)) {
        QDir(staging).removeRecursively();
        return false;
    }
    if (::rename(QFile::encodeName(withoutSeparator(staging)).constData(), to.constData()) != 0) {
        QV_LOG_WARNING << "failed to move dir" << staging << target << ":"
                       << QString::fromLocal8Bit(strerror(errno));
        QDir(staging).removeRecursively();
        return false;
    }
    // Past this point the target is complete, so remains of the source are logged and the move
    // still succeeds.
    if (!QDir(source).removeRecursively())
        QV_LOG_WARNING << "failed to delete dir" << source << "- the archive is complete at" << target;
    emit moveArchiveFinished(type, bytes);
    return true;
}

// Common end of the four jobs that are not carried out: it returns false without touching a file,
// and startProcessing passes that on as the job's result.
static bool refusedArchiveJob(const char *job)
{
    // Logged, so that a caller of the manager learns why nothing happened.
    QV_LOG_WARNING << "archive folder job" << job
                   << "is refused (only the move is offered); nothing was changed";
    return false;
}

bool CArchiveCacheWorker::safeMoveArchive(const QString &, const QString &)
{
    return refusedArchiveJob("safe move");
}

bool CArchiveCacheWorker::exportArchive(const QString &, const QString &)
{
    return refusedArchiveJob("export");
}

bool CArchiveCacheWorker::importArchive(const QString &, const QString &)
{
    return refusedArchiveJob("import");
}

bool CArchiveCacheWorker::deleteArchive(const QString &)
{
    return refusedArchiveJob("delete");
}

// Moves all groups from one root to another, or reports false after trying to restore the old
// state. It changes no setting; startProcessing switches the configured path once this returns
// true.
bool CArchiveCacheWorker::moveArchive(const QString &sourcePath, const QString &targetPath)
{
    QV_LOG_DEBUG << "processing moveArchive ...";
    // Must come before separators are added: an empty path would turn into "/" and the move would
    // work on the root folder.
    if (sourcePath.isEmpty() || targetPath.isEmpty()) {
        QV_LOG_CRITICAL << "no source or target to move the archive";
        return false;
    }
    const QString source = withSeparator(sourcePath);
    const QString target = withSeparator(targetPath);
    const QList<SGroup> groups = archiveGroups();
    // Every refusal before anything moves.
    if (CSpacePathGuard::liesUnder(target, source) || CSpacePathGuard::liesUnder(source, target)) {
        QV_LOG_WARNING << "refusing to move the archive from" << source << "to" << target;
        return false;
    }
    // Groups without a source folder are left out of this check, since movePath has nothing to do
    // for them.
    for (const SGroup &group : groups) {
        if (QFileInfo(source + group.name).isDir() && !mayMove(source + group.name, target + group.name))
            return false;
    }
    QList<SGroup> moved;
    for (const SGroup &group : groups) {
        if (movePath(group.type, source + group.name, target + group.name)) {
            // Put in front, so the way back runs in reverse: if A, B and C have moved and D fails,
            // C returns first, then B, then A.
            moved.prepend(group);
            continue;
        }
        QV_LOG_WARNING << "failed to move:"
                       << IArchiveCacheProgressInfoProducer::typeToString(
                              CArchiveGroupTypes::_ArchiveGroupType_(group.type));
        // The source stays the archive: what went over comes back, also after a stop request.
        m_MovingBack = true;
        for (const SGroup &back : moved) {
            if (!movePath(back.type, target + back.name, source + back.name))
                QV_LOG_WARNING << "failed to move back" << target + back.name << "- it stays there";
        }
        m_MovingBack = false;
        return false;
    }
    QV_LOG_DEBUG << "finished moveArchive ...";
    return true;
}

// Empties the temporary folder completely. Unlike cleanUpTempDownloadFolder it applies no age
// limit and removes subfolders too, so it must run before any download writes there. A missing
// folder counts as success.
bool CArchiveCacheWorker::cleanUpTempArchiveFolderAtStartUp()
{
    // Looked at where it is, without making the archive folders for it.
    const QString temp = CArchiveManager::getLocalArchiveGroupPath(false)
        + QLatin1String(CArchiveManager::C_ARCHIV_FOLDER)
        + QLatin1String(CArchiveManager::C_ARCHIV_TEMP_FOLDER);
    if (!QFileInfo(temp).isDir())
        return true;
    bool result = true;
    for (const QString &name :
        QDir(temp).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString path = temp + name;
        const QFileInfo info(path);
        // A link to a folder is removed as a file: deleting it recursively would empty the folder
        // it leads to.
        const bool removed
            = info.isDir() && !info.isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path);
        if (!removed) {
            QV_LOG_WARNING << "failed to delete:" << path;
            // The loop goes on with the other entries; false tells that at least one is still
            // there.
            result = false;
        }
    }
    return result;
}
