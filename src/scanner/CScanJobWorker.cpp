#include "CScanJobWorker.h"

#include "EventsAndMessages/CGuardedHandOver.h"
#include "IniFile/CIniFileSettings.h"
#include "IniFile/CSpaceCookieFile.h"
#include "QV2Interfaces/CModuleTypes.h"
#include "QV2Interfaces/CWatchDogSpaceLocker.h"
#include "QV2Interfaces/IStatusInfoProducer.h"
#include "cryptography/CBlobConverter.h"
#include "cryptography/CHasher.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "fsFilter/CFSFilter.h"
#include "fsFilter/CFileSystemFilter.h"
#include "fsapi/CFSOperations.h"
#include "fsapi/linux/CLinuxFSOperations.h"
#include "jobs/CArchiveJob.h"
#include "jobs/CFileSystemScanJob.h"
#include "misc/CSpacePathGuard.h"
#include "scanner/CDigestPrefetch.h"
#include "scanner/CScanner.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceTypes/CRightMap.h"
#include "threading/CBasicThread.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "threading/QVExceptionGuard.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <memory>
#include <vector>

namespace {

const CModuleTypes::_ModuleType_ cCreator = CModuleTypes::eScanner;
// The pause after a refused lock: longer while nothing else waits.
const unsigned int cLockedPauseAlone = 500;
const unsigned int cLockedPauseBusy = 200;

typedef std::unique_ptr<CFileSystemScanJob, IGuardedEmit::Releaser> TScanJobHold;

void releaseAll(QList<CArchiveJob *> &jobs)
{
    for (CArchiveJob *job : qAsConst(jobs))
        IGuardedEmit::deleteEvent(job);
    jobs.clear();
}

// "/" + the folder below the root + "/" ("/" for the root itself).
QString rowFolder(const QString &relative)
{
    return relative.isEmpty() ? QStringLiteral("/") : QStringLiteral("/") + relative + QStringLiteral("/");
}

QString cleanFolder(const QString &path)
{
    QString clean = QDir::cleanPath(path);
    if (clean.size() > 1 && clean.endsWith(QLatin1Char('/')))
        clean.chop(1);
    return clean;
}

// The folder `folder` relative to `root` ("" for the root, "a/b" below it); false when it lies
// outside the root.
bool relativeFolder(const QString &root, const QString &folder, QString &relative)
{
    const QString cleanRoot = cleanFolder(root);
    const QString cleanDir = cleanFolder(folder);
    if (cleanDir == cleanRoot) {
        relative.clear();
        return true;
    }
    const QString prefix = cleanRoot == QLatin1String("/") ? cleanRoot : cleanRoot + QLatin1Char('/');
    if (!cleanDir.startsWith(prefix))
        return false;
    relative = cleanDir.mid(prefix.size());
    return CSpacePathGuard::isSafeRelativePath(relative);
}

QString creatorLine(int creator)
{
    switch (creator) {
    case CFileSystemScanJob::PeriodicTimer:
        return QStringLiteral("JobCreator: PeriodicTimer");
    case CFileSystemScanJob::Archiver:
        return QStringLiteral("JobCreator: Archiver");
    case CFileSystemScanJob::DelayedArchiver:
        return QStringLiteral("JobCreator: DelayedArchiver");
    case CFileSystemScanJob::Synchronizer:
        return QStringLiteral("JobCreator: Synchronizer");
    case CFileSystemScanJob::ManualTrigger:
        return QStringLiteral("JobCreator: ManualTrigger");
    case CFileSystemScanJob::InitialTrigger:
        return QStringLiteral("JobCreator: InitialTrigger");
    default:
        return QStringLiteral("JobCreator: unknown");
    }
}

// A modification time as a record holds it (UTC, whole seconds). The common range is made
// directly; anything a database time cannot hold goes through the record's own normalisation.
QDateTime recordTime(qint64 seconds)
{
    if (seconds >= 0 && seconds < qint64(0xFFFFFFFFLL))
        return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    return CQVFileInfo::normalizedTime(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC));
}

// Sets a flag on every way out of a scope.
struct SSetOnExit
{
    std::atomic<bool> &flag;
    ~SSetOnExit() { flag.store(true); }
};

// Closes a folder handle on every way out.
struct SDirCloser
{
    void operator()(DIR *dir) const
    {
        if (dir)
            ::closedir(dir);
    }
};

} // namespace

// ---- Scan data ----------------------------------------------------------------------------------

CScanJobWorker::SScanData::~SScanData()
{
    releaseJobs();
}

void CScanJobWorker::SScanData::releaseJobs()
{
    for (QList<CArchiveJob *> *list :
        {&dirsCreated, &dirsDeleted, &dirsRenamed, &dirsMoved, &dirsMovedAndRenamed, &dirsMovedOrRenamed,
            &replacedDirs, &filesCreated, &filesModified, &filesDeleted, &filesRenamed, &filesMoved,
            &filesMovedAndRenamed, &filesAfterFolders, &dirsDeletedAfterMoves})
        releaseAll(*list);
}

int CScanJobWorker::SScanData::jobCount() const
{
    int count = 0;
    for (const QList<CArchiveJob *> *list :
        {&dirsCreated, &dirsDeleted, &dirsRenamed, &dirsMoved, &dirsMovedAndRenamed, &dirsMovedOrRenamed,
            &replacedDirs, &filesCreated, &filesModified, &filesDeleted, &filesRenamed, &filesMoved,
            &filesMovedAndRenamed, &filesAfterFolders, &dirsDeletedAfterMoves})
        count += list->size();
    return count;
}

// ---- Construction -------------------------------------------------------------------------------

CScanJobWorker::CScanJobWorker(QObject *parent, const CScanner *scanner)
    : QObject(parent)
    , m_Scanner(scanner)
    , m_DataBase(nullptr)
    , m_FileSystem(nullptr)
    , m_CompareConverter(nullptr)
    , m_SmallFileHasher(nullptr)
    , m_DigestPrefetch(nullptr)
    , m_DigestThreads(CDigestPrefetch::defaultThreads())
    , m_StopRequested(false)
{
}

CScanJobWorker::~CScanJobWorker()
{
    finalize();
}

QObject *CScanJobWorker::getIArchiveJobProducer() const
{
    return const_cast<CScanJobWorker *>(this);
}

void CScanJobWorker::setDataBaseName(const QString &dataBaseName)
{
    m_DataBaseName = dataBaseName;
}

void CScanJobWorker::setListingHook(const TListingHook &hook)
{
    m_ListingHook = hook;
}

void CScanJobWorker::setCompareBlockHook(const TCompareBlockHook &hook)
{
    m_CompareBlockHook = hook;
}

void CScanJobWorker::setClock(const TClock &clock)
{
    m_Clock = clock;
}

void CScanJobWorker::setDigestThreads(unsigned int threads)
{
    m_DigestThreads = threads;
}

void CScanJobWorker::setPause(const TPause &pause)
{
    m_Pause = pause;
}

void CScanJobWorker::requestStop()
{
    m_StopRequested.store(true);
}

void CScanJobWorker::clearStop()
{
    m_StopRequested.store(false);
}

bool CScanJobWorker::keepRunning() const
{
    return !m_StopRequested.load() && CBasicThread::selfRunning();
}

QDateTime CScanJobWorker::currentTimeUtc() const
{
    return m_Clock ? m_Clock().toUTC() : QDateTime::currentDateTimeUtc();
}

CScanner *CScanJobWorker::queue() const
{
    // The queue's operations are safe from the worker thread; the worker only reads through the
    // pointer it was given and hands jobs back.
    return const_cast<CScanner *>(m_Scanner);
}

CDBFileSystemAPI *CScanJobWorker::dataBase()
{
    if (!m_DataBase)
        m_DataBase = new CDBFileSystemAPI(CDBFileSystemAPI::threadConnectionName(), m_DataBaseName);
    return m_DataBase;
}

CFSOperations *CScanJobWorker::fileSystem()
{
    if (!m_FileSystem)
        m_FileSystem = new CFSOperations();
    return m_FileSystem;
}

void CScanJobWorker::finalize()
{
    delete m_DataBase;
    m_DataBase = nullptr;
    delete m_FileSystem;
    m_FileSystem = nullptr;
    delete m_CompareConverter;
    m_CompareConverter = nullptr;
    delete m_SmallFileHasher;
    m_SmallFileHasher = nullptr;
    m_SmallFileBuffer = QByteArray();
}

void CScanJobWorker::emitArchiveJob(CArchiveJob *job)
{
    CGuardedHandOver::emitCopy(this, &CScanJobWorker::newArchiveJob, job);
    IGuardedEmit::deleteEvent(job);
}

// ---- Job loop -----------------------------------------------------------------------------------

bool CScanJobWorker::startProcessing()
{
    QV_LOG_DEBUG << "entering startProcessing() ...";
    while (keepRunning() && m_Scanner) {
        CFileSystemScanJob *next = nullptr;
        if (!queue()->getNextScanJob(&next))
            break;
        if (!next)
            qvThrowAssert("job", __FILE__, __LINE__);
        TScanJobHold job(next);
        QV_LOG_DEBUG << "thread" << CBasicThread::getCurrentThreadId();
        const quint32 spaceID = job->getSpaceID();
        bool handed = false;
        bool worked = false;
        const bool ok = qvExceptionGuard(__FUNCTION__, "startProcessing", "! Unkown exception.", [&]() {
            bool locked = false;
            CWatchDogSpaceLocker locker(
                IStatusInfoProducer::moduleToInt(CModuleTypes::eScanner), spaceID, false, &locked);
            if (!locked) {
                QV_LOG_DEBUG << "space" << spaceID << "locked, reinserting job ...";
                handed = true;
                queue()->onNewFileSystemScanJob(job.release());
                return;
            }
            queue()->emitBusy(spaceID);
            worked = true;
            switch (job->getScanType()) {
            case CFileSystemScanJob::Equalize:
                equalize(0, job.release());
                break;
            case CFileSystemScanJob::ReadIn:
                readInSpace(0, job.release());
                break;
            default:
                QV_LOG_CRITICAL << "This should not happen !!!!" << int(job->getScanType());
                job.reset();
                break;
            }
        });
        if (!ok) {
            // A space reported busy is reported ready again, or it would look busy forever.
            if (worked && spaceID != 0)
                queue()->emitReady(spaceID);
            return false;
        }
        if (handed) {
            const unsigned int pause = queue()->getScanJobCount() <= 1 ? cLockedPauseAlone : cLockedPauseBusy;
            if (m_Pause)
                m_Pause(pause);
            else
                CBasicThread::msleep(pause);
            continue;
        }
        if (worked && spaceID != 0)
            queue()->emitReady(spaceID);
    }
    QV_LOG_DEBUG << "leaving startProcessing() ...";
    finalize();
    return true;
}

// ---- The walk -----------------------------------------------------------------------------------

CScanJobWorker::EWalkResult CScanJobWorker::walkFolder(const QString &spacePath, const QString &scanDirectory,
    CFSFilter *filter, QList<CQVFileInfo> &dirs, QList<CQVFileInfo> &files, QStringList &mountPoints)
{
    dirs.clear();
    files.clear();
    mountPoints.clear();
    QString startRelative;
    if (!relativeFolder(spacePath, scanDirectory, startRelative)) {
        QV_LOG_CRITICAL << "scan folder outside its space:" << scanDirectory << spacePath;
        return eWalkEntryFailed;
    }
    const QString root = cleanFolder(spacePath);
    struct stat start;
    const QByteArray startPath = QFile::encodeName(
        root + (startRelative.isEmpty() ? QString() : QStringLiteral("/") + startRelative));
    // The space root may be reached through a link; a folder below it is never followed out.
    const int described = startRelative.isEmpty() ? ::stat(startPath.constData(), &start)
                                                  : ::lstat(startPath.constData(), &start);
    if (described != 0 || !S_ISDIR(start.st_mode)) {
        QV_LOG_WARNING << "cannot read scan folder:" << QFile::decodeName(startPath) << std::strerror(errno);
        return eWalkListingFailed;
    }
    // Everything of the walk lies on the scan folder's volume: another volume mounted inside has
    // ids of its own that would collide with ours.
    const dev_t device = start.st_dev;

    // A walk from the root must meet the space's own folder there: a volume unmounted after the
    // availability check leaves an empty folder that must not read as an emptied space.
    bool markerSeen = !startRelative.isEmpty();
    QList<QString> pending {startRelative};
    while (!pending.isEmpty()) {
        const QString relative = pending.takeFirst();
        const QString rowPath = rowFolder(relative);
        const QString absolute = relative.isEmpty() ? root : root + QLatin1Char('/') + relative;
        if (m_ListingHook && !m_ListingHook(absolute)) {
            QV_LOG_WARNING << "cannot list folder:" << absolute;
            return eWalkListingFailed;
        }
        const QByteArray folderPath = QFile::encodeName(absolute);
        // A folder swapped for a link after it was listed is not followed (the root itself may be
        // reached through one).
        const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (relative.isEmpty() ? 0 : O_NOFOLLOW);
        const int fd = ::open(folderPath.constData(), flags);
        std::unique_ptr<DIR, SDirCloser> handle(fd >= 0 ? ::fdopendir(fd) : nullptr);
        if (!handle && fd >= 0)
            ::close(fd);
        if (!handle) {
            QV_LOG_WARNING << "cannot list folder:" << absolute << std::strerror(errno);
            return eWalkListingFailed;
        }
        const int folderFd = ::dirfd(handle.get());
        for (;;) {
            errno = 0;
            const struct dirent *entry = ::readdir(handle.get());
            if (!entry) {
                if (errno != 0) {
                    QV_LOG_WARNING << "cannot list folder:" << absolute << std::strerror(errno);
                    return eWalkListingFailed;
                }
                break;
            }
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            if (!keepRunning()) {
                QV_LOG_DEBUG << "scanning aborted";
                return eWalkStopped;
            }
            struct stat st;
            if (::fstatat(folderFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                QV_LOG_WARNING << "file or dir no longer exists" << absolute
                               << QFile::decodeName(entry->d_name) << std::strerror(errno);
                return eWalkEntryFailed;
            }
            const bool isDirectory = S_ISDIR(st.st_mode);
            // Links are not followed; FIFOs, sockets and devices hold no file content (reading a
            // FIFO would block the scan while it holds the space lock).
            if (!isDirectory && !S_ISREG(st.st_mode))
                continue;
            const QString name = QFile::decodeName(entry->d_name);
            if (relative.isEmpty() && isDirectory
                && name == QLatin1String(CSpacePathGuard::C_SPACE_MARKER_FOLDER)) {
                markerSeen = markerSeen || st.st_dev == device;
                continue;
            }
            if (filter) {
                CFSFilterTypes::_FSFilterType_ type = CFSFilterTypes::TypeNone;
                if (filter->filter(CFSFilterTypes::ModuleScanner, rowPath, name, isDirectory, type))
                    continue;
            }
            if (isDirectory && st.st_dev != device) {
                QV_LOG_WARNING << "not scanning into another volume:" << absolute << name;
                mountPoints.append(rowPath + name + QLatin1Char('/'));
                continue;
            }
            CQVFileInfo record;
            record.m_Source = 0;
            record.m_IsDirectory = isDirectory;
            record.m_Path = rowPath;
            record.m_Name = name;
            record.m_Created = recordTime(qint64(st.st_mtim.tv_sec));
            record.m_Modified = record.m_Created;
            record.m_Size = qint64(st.st_size);
            record.m_FSID = CLinuxFSOperations::makeFSID(st);
            if (record.m_FSID == 0 || !record.m_Created.isValid()) {
                QV_LOG_WARNING << "invalid fsid or timestamp ..." << absolute << name;
                return eWalkEntryFailed;
            }
            if (isDirectory) {
                dirs.append(record);
                pending.append(relative.isEmpty() ? name : relative + QLatin1Char('/') + name);
            } else {
                files.append(record);
            }
        }
    }
    if (!markerSeen) {
        QV_LOG_WARNING << "space folder missing in scanned root:" << root;
        return eWalkListingFailed;
    }
    return eWalkComplete;
}

void CScanJobWorker::dropRecordsBelow(QList<CQVFileInfo> &records, const QStringList &fullPaths)
{
    if (fullPaths.isEmpty())
        return;
    for (auto it = records.begin(); it != records.end();) {
        const QString full = it->m_Path + it->m_Name + (it->m_IsDirectory ? QStringLiteral("/") : QString());
        bool below = false;
        for (const QString &path : fullPaths) {
            if (full.startsWith(path)) {
                below = true;
                break;
            }
        }
        it = below ? records.erase(it) : it + 1;
    }
}

// ---- ReadIn -------------------------------------------------------------------------------------

bool CScanJobWorker::isOwnSpaceFolder(
    quint32 spaceID, const QString &spacePath, const QByteArray &globalSpaceID)
{
    if (!CSpacePathGuard::isSpaceAvailable(spacePath))
        return false;
    QString globalID = QString::fromLatin1(globalSpaceID);
    if (globalID.isEmpty()) {
        CExternalSpaceController *spaces = CExternalSpaceController::instance();
        if (!spaces || !spaces->getGlobalIDForSpace(spaceID, globalID) || globalID.isEmpty()) {
            QV_LOG_CRITICAL << "no global id for space" << spaceID;
            return false;
        }
    }
    // Another space's folder mounted or moved to the root's place has a hidden folder of its own:
    // scanned, every file of this space would read as deleted and the other space's as new.
    if (CSpaceCookieFile::isSpaceFolderOf(spacePath, globalID))
        return true;
    QV_LOG_WARNING << "the folder at the space root is not the space's own:" << spaceID << spacePath;
    if (m_Scanner)
        queue()->reportSpaceRootRefused(spaceID);
    emit spaceRootRefused(spaceID, spacePath);
    return false;
}

bool CScanJobWorker::readInSpace(quint32 /*spaceID*/, CFileSystemScanJob *scanJob)
{
    TScanJobHold job(scanJob);
    if (!job)
        return false;
    const quint32 spaceID = job->getSpaceID();
    const QString spacePath = job->getRootPath();
    const QString directory = job->getDirectory();
    // An unavailable root must not be read at all: a stale or unmounted folder is not the space,
    // nor is another space's folder in its place.
    if (!isOwnSpaceFolder(spaceID, spacePath, job->getGlobalID())) {
        QV_LOG_WARNING << "space root unavailable, read-in skipped for space" << spaceID << spacePath;
        emit jobFinished(spaceID);
        return false;
    }
    CFSFilter *filter = CFileSystemFilter::instance()->getSpaceFilter(spaceID);
    QList<CQVFileInfo> dirs;
    QList<CQVFileInfo> files;
    QStringList mountPoints;
    const EWalkResult walked = walkFolder(spacePath, directory, filter, dirs, files, mountPoints);
    if (walked == eWalkStopped) {
        // Told to stop: the next run reads the folder in again.
        return false;
    }
    if (walked != eWalkComplete)
        QV_LOG_WARNING << "read-in of" << directory << "incomplete; what was listed is read in";
    for (const CQVFileInfo &dir : qAsConst(dirs))
        emitArchiveJob(CArchiveJob::mkCreateDirectoryJob(
            spaceID, dir.m_FSID, cCreator, dir.m_Path, dir.m_Name, dir.m_Created));
    for (const CQVFileInfo &file : qAsConst(files))
        emitArchiveJob(CArchiveJob::mkCreateFileJob(
            spaceID, file.m_FSID, cCreator, file.m_Path, file.m_Name, file.m_Created, file.m_Size));
    emit jobFinished(spaceID);
    return false;
}

// ---- Equalize -----------------------------------------------------------------------------------

void CScanJobWorker::pairReplacedDirectories(SScanData &data)
{
    if (data.dirsCreated.size() > 1)
        std::stable_sort(data.dirsCreated.begin(), data.dirsCreated.end(), &CArchiveJob::pathSortLessThan);
    if (data.dirsDeleted.size() > 1)
        std::stable_sort(data.dirsDeleted.begin(), data.dirsDeleted.end(), &CArchiveJob::pathSortLessThan);
    for (auto created = data.dirsCreated.begin(); created != data.dirsCreated.end();) {
        CArchiveJob *a = *created;
        auto match = data.dirsDeleted.begin();
        for (; match != data.dirsDeleted.end(); ++match) {
            if ((*match)->m_SourcePath == a->m_TargetPath && (*match)->m_SourceName == a->m_TargetName)
                break;
        }
        if (match == data.dirsDeleted.end()) {
            ++created;
            continue;
        }
        data.replacedDirs.append(a);
        created = data.dirsCreated.erase(created);
        const QString full = a->m_TargetPath + a->m_TargetName + QLatin1Char('/');
        const CPath fullPath(full);
        for (auto it = data.deletedPaths.begin(); it != data.deletedPaths.end();) {
            if (it->toString() == full || *it == fullPath)
                it = data.deletedPaths.erase(it);
            else
                ++it;
        }
        IGuardedEmit::deleteEvent(*match);
        data.dirsDeleted.erase(match);
    }
    if (data.replacedDirs.size() > 1)
        std::stable_sort(data.replacedDirs.begin(), data.replacedDirs.end(), &CArchiveJob::pathSortLessThan);
}

void CScanJobWorker::pairReplacedFiles(quint32 spaceID, SScanData &data)
{
    for (auto created = data.filesCreated.begin(); created != data.filesCreated.end();) {
        CArchiveJob *a = *created;
        auto match = data.filesDeleted.begin();
        for (; match != data.filesDeleted.end(); ++match) {
            if ((*match)->m_SourcePath == a->m_TargetPath && (*match)->m_SourceName == a->m_TargetName)
                break;
        }
        if (match == data.filesDeleted.end()) {
            ++created;
            continue;
        }
        CArchiveJob *b = *match;
        CArchiveJob *version = CArchiveJob::mkCreateFileVersionJob(spaceID, b->m_SourceFSID, cCreator,
            a->m_TargetPath, a->m_TargetName, a->m_TargetFSID, a->m_Size, a->m_Created);
        version->m_FileID = b->m_FileID;
        data.filesModified.append(version);
        data.filesDeleted.erase(match);
        created = data.filesCreated.erase(created);
        IGuardedEmit::deleteEvent(a);
        IGuardedEmit::deleteEvent(b);
    }
}

void CScanJobWorker::collectTakenPlaces(SScanData &data)
{
    for (const QList<CQVFileInfo> *records : {&data.fsDirs, &data.fsFiles, &data.dbDirs, &data.dbFiles}) {
        for (const CQVFileInfo &record : *records)
            data.takenPlaces.insert((record.m_Path + record.m_Name).toLower());
    }
}

bool CScanJobWorker::emitScanResult(quint32 spaceID, SScanData &data, bool afterFailure)
{
    if (!keepRunning())
        return false;
    if (m_Scanner && queue()->isSpaceExcluded(spaceID)) {
        QV_LOG_WARNING << "aborting scanJob for deactivated space with id" << spaceID;
        return false;
    }
    const struct
    {
        QList<CArchiveJob *> *list;
        const char *label;
    } order[] = {{&data.filesDeleted, "FilesDeleted:"}, {&data.dirsCreated, "DirsCreated:"},
        {&data.filesRenamed, "FilesRenamed:"}, {&data.filesMoved, "FilesMoved:"},
        {&data.filesMovedAndRenamed, "FilesMovedAndRenamed:"}, {&data.dirsDeleted, "DirsDeleted:"},
        {&data.dirsRenamed, "DirsRenamed:"}, {&data.dirsMoved, "DirsMoved:"},
        {&data.dirsMovedAndRenamed, "DirsMovedAndRenamed:"},
        {&data.dirsMovedOrRenamed, "DirsMovedOrRenamed:"}, {&data.filesAfterFolders, "FilesAfterFolders:"},
        {&data.dirsDeletedAfterMoves, "DirsDeletedAfterMoves:"}, {&data.replacedDirs, "DirsReplaced:"},
        {&data.filesCreated, "FilesCreated:"}, {&data.filesModified, "FilesModified:"}};
    for (const auto &step : order) {
        QV_LOG_DEBUG << step.label << step.list->size();
        while (!step.list->isEmpty()) {
            CArchiveJob *job = step.list->takeFirst();
            job->m_IsScanAfterFailure = afterFailure;
            emitArchiveJob(job);
        }
    }
    return true;
}

CScanJobWorker::ERowsRead CScanJobWorker::readRowsPart(quint32 spaceID, unsigned int part, SScanData &data,
    QList<CQVFileInfo> &files, const QString &connection, const CDBConnection::FaultHook &faults,
    const std::function<bool()> &keepReading)
{
    ERowsRead result = eRowsFailed;
    qvExceptionGuard(__FUNCTION__, "getAllDirsForEqualize/getFilesForEqualizeInPart failed.",
        "! Unkown exception.", [&]() {
            // A connection belongs to the thread that opens it: this one lives as long as the read.
            CDBFileSystemAPI rowsBase(connection, m_DataBaseName);
            rowsBase.dbConnection().setFaultHook(faults);
            try {
                // False is a space without rows; a failed read raises, and the scan ends with
                // nothing emitted.
                if (part == 0)
                    rowsBase.getAllDirsForEqualize(spaceID, data.dbDirs, data.isFAT, keepReading);
                rowsBase.getFilesForEqualizeInPart(spaceID, part, cFileRowParts, files, keepReading);
                result = eRowsComplete;
            } catch (CException *e) {
                if (keepReading())
                    throw;
                // Broken off on purpose: the scan ends anyway, and this is no failure.
                delete e;
                result = eRowsStopped;
            }
        });
    return result;
}

CScanJobWorker::ERowsRead CScanJobWorker::readRows(quint32 spaceID, SScanData &data,
    const QString &connection, const CDBConnection::FaultHook &faults,
    const std::function<bool()> &keepReading)
{
    // The file rows come in shares, each read and sorted on a thread and a connection of its own:
    // one connection spent longer on the rows (the server's work and the driver's) than the walk
    // took. The first share and the folders are read on this thread.
    std::vector<QList<CQVFileInfo>> shares(cFileRowParts);
    std::vector<std::future<ERowsRead>> others;
    for (unsigned int part = 1; part < cFileRowParts; ++part) {
        others.push_back(std::async(std::launch::async, [&, part]() {
            return readRowsPart(spaceID, part, data, shares[part],
                connection + QLatin1Char('_') + QString::number(part), faults, keepReading);
        }));
    }
    ERowsRead result = readRowsPart(spaceID, 0, data, shares[0], connection, faults, keepReading);
    // Every share is waited for: each fills this scan's lists. A failure outweighs a stop.
    for (std::future<ERowsRead> &other : others) {
        const ERowsRead read = other.get();
        if (read == eRowsFailed || (read == eRowsStopped && result == eRowsComplete))
            result = read;
    }
    if (result != eRowsComplete)
        return result;
    data.dbFiles.swap(shares[0]);
    for (unsigned int part = 1; part < cFileRowParts; ++part)
        CQVFileInfo::mergeSortedLists(data.dbFiles, shares[part], CQVFileInfo::FSIDNamePath);
    return result;
}

bool CScanJobWorker::equalize(quint32 /*spaceID*/, CFileSystemScanJob *scanJob)
{
    TScanJobHold job(scanJob);
    if (!job) {
        QV_LOG_DEBUG << "leaving equalize ...\n";
        return true;
    }
    const quint32 spaceID = job->getSpaceID();
    const bool afterFailure = job->isScanAfterFailure();

    CExternalSpaceController *spaces = CExternalSpaceController::instance();
    if (!spaces) {
        QV_LOG_CRITICAL << "failed to get spaceController";
        return false;
    }
    QFlags<CRightMap::ERightFlag> rights;
    if (!spaces->getLocalUserRights(spaceID, rights)) {
        QV_LOG_CRITICAL << "failed to get local user rights for space with id" << spaceID;
        return false;
    }
    if (!rights.testFlag(CRightMap::eFileChange)) {
        QV_LOG_WARNING << "aborting scan for readonly space with id" << spaceID;
        return false;
    }
    if (m_Scanner && queue()->isSpaceExcluded(spaceID)) {
        QV_LOG_WARNING << "aborting scanJob for deactivated space with id" << spaceID;
        return false;
    }
    // The remedy of a failure logged at its own level where it happened.
    if (afterFailure)
        QV_LOG_WARNING << "scanning after failure ...";

    SScanData data;
    data.spacePath = job->getRootPath();
    data.scanDirectory = job->getDirectory();
    data.globalSpaceID = job->getGlobalID();
    const bool replacedFileVersions
        = CIniFileSettings::instance()->isAlwaysCreateVersionForReplacedFiles() != 0;
    QV_LOG_DEBUG << "start equalize ...";
    QV_LOG_DEBUG << creatorLine(job->getCreatorType());
    QV_LOG_DEBUG << "SpacePath:" << data.spacePath << "ScanDir:" << data.scanDirectory
                 << "SpaceID:" << spaceID << "GlobalSpaceID:" << data.globalSpaceID
                 << "AlwaysCreateVersionForReplacedFiles:" << (replacedFileVersions ? "true" : "false");
    if (!keepRunning())
        return false;

    // A space whose root is gone, unmounted (an empty mount point) or not the space's folder any
    // more is not scanned: it would read as every item deleted, and the deletions would reach every
    // member.
    if (!isOwnSpaceFolder(spaceID, data.spacePath, data.globalSpaceID)) {
        QV_LOG_WARNING << "space root unavailable, scan skipped for space" << spaceID << data.spacePath;
        return false;
    }

    // The database side is always the whole space: a disk side of one folder only would make
    // every item outside it look deleted.
    if (cleanFolder(data.scanDirectory) != cleanFolder(data.spacePath)) {
        QV_LOG_WARNING << "equalize compares the whole space, not only" << data.scanDirectory;
        data.scanDirectory = data.spacePath;
    }

    bool spaceKeyFound = true;
    const bool prepared = qvExceptionGuard(
        __FUNCTION__, "getFileSystemNameForSpace/getSpaceKeyForSpace failed.", "! Unkown exception.", [&]() {
            QString fileSystemName;
            if (dataBase()->getFileSystemNameForSpace(spaceID, fileSystemName)) {
                data.isFAT = fileSystemName.toUpper().contains(QLatin1String("FAT"));
                QV_LOG_DEBUG << "FileSystem:" << fileSystemName;
            }
            if (!spaces->getSpaceKeyForSpace(spaceID, data.spaceKey)) {
                QV_LOG_CRITICAL << "failed to get spaceKey for space:" << spaceID;
                spaceKeyFound = false;
            }
        });
    if (!prepared || !spaceKeyFound)
        return false;

    // The database rows are read on a helper thread over a connection of its own while this
    // thread walks the folder: one half waits on the server, the other on the disk, and one
    // after the other they took the sum of both. The helper ends at its next row when the scan
    // is told to stop, its thread ends, or the walk came to nothing.
    std::atomic<bool> walkOver(false);
    const CBasicThread *scanThread = CBasicThread::getCurrentThread();
    const QThread *platformThread = QThread::currentThread();
    const std::function<bool()> keepReading = [this, &walkOver, scanThread, platformThread]() {
        return !walkOver.load() && !m_StopRequested.load()
            && (scanThread ? scanThread->isRunning() : platformThread->isRunning());
    };
    const QString rowsConnection = CDBFileSystemAPI::threadConnectionName() + QStringLiteral("_rows");
    const CDBConnection::FaultHook faults = dataBase()->dbConnection().faultHook();
    std::future<ERowsRead> rows = std::async(
        std::launch::async, [&]() { return readRows(spaceID, data, rowsConnection, faults, keepReading); });
    // Also when the walk raises: the helper fills this scan's lists, so it is ended and waited for.
    const SSetOnExit endReading {walkOver};

    // The listing: the whole space on disk, or nothing at all.
    CFSFilter *filter = CFileSystemFilter::instance()->getSpaceFilter(spaceID);
    QStringList mountPoints;
    const EWalkResult walked
        = walkFolder(data.spacePath, data.scanDirectory, filter, data.fsDirs, data.fsFiles, mountPoints);
    if (walked != eWalkComplete) {
        walkOver.store(true);
    } else {
        // Sorted while the helper still reads: the database half takes the longer.
        CQVFileInfo::sortQVFileInfoList(data.fsDirs, CQVFileInfo::FSIDNamePath);
        CQVFileInfo::sortQVFileInfoList(data.fsFiles, CQVFileInfo::FSIDNamePath);
    }
    const ERowsRead read = rows.get();
    if (walked == eWalkStopped || !keepRunning())
        return false;
    if (walked != eWalkComplete) {
        QV_LOG_WARNING << "error retrieving file system infos, cancelling ...";
        return false;
    }
    // A failed read was logged; false is never "no rows" here.
    if (read != eRowsComplete)
        return false;
    // What lies in another volume is neither listed nor gone.
    dropRecordsBelow(data.dbDirs, mountPoints);
    dropRecordsBelow(data.dbFiles, mountPoints);

    if (!keepRunning())
        return false;
    QV_LOG_DEBUG << "found files in fs:" << data.fsFiles.size() << "found files in db:" << data.dbFiles.size()
                 << "found dirs in fs:" << data.fsDirs.size() << "found dirs in db:" << data.dbDirs.size();

    if (m_Scanner && queue()->isSpaceExcluded(spaceID)) {
        QV_LOG_WARNING << "aborting scanJob for deactivated space with id" << spaceID;
        return false;
    }
    collectTakenPlaces(data);
    equalizeDirectories(spaceID, data.globalSpaceID, data.spacePath, data.fsDirs, data.dbDirs,
        data.dirsCreated, data.dirsDeleted, data.dirsRenamed, data.dirsMoved, data.dirsMovedAndRenamed,
        data.changedPaths, data.deletedPaths);
    if (!keepRunning())
        return false;

    pairReplacedDirectories(data);
    settleFolderChanges(data);

    if (m_Scanner && queue()->isSpaceExcluded(spaceID)) {
        QV_LOG_WARNING << "aborting scanJob for deactivated space with id" << spaceID;
        return false;
    }
    equalizeFiles(spaceID, data.globalSpaceID, data.spacePath, data.spaceKey, data.changedPaths,
        data.deletedPaths, data.fsFiles, data.dbFiles, data.filesCreated, data.filesModified,
        data.filesDeleted, data.filesRenamed, data.filesMoved, data.filesMovedAndRenamed, data.isFAT);
    if (!keepRunning())
        return false;

    if (replacedFileVersions)
        pairReplacedFiles(spaceID, data);
    placeFileChangesAfterFolders(data);
    settleFileChanges(data);

    if (!emitScanResult(spaceID, data, afterFailure))
        return false;
    job.reset();
    QV_LOG_DEBUG << "leaving equalize ...\n";
    return true;
}
