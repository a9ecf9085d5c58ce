/*
 * Copies outside files and folders into a space on a worker thread, in two locked phases with the
 * user's answers between them. First the requested paths are expanded into a list of relative keys
 * with codes; the GUI thread then edits that same list while the worker sleeps; after that folders
 * are made and files written. Content gets its real name only once it is complete. An atomic stop
 * flag is looked at between steps, and one wait condition carries both answers and stop requests.
 */
#include "app/CCopyImpl.h"

#include "QV2Interfaces/CModuleTypes.h"
#include "QV2Interfaces/CWatchDogSpaceLocker.h"
#include "QV2Interfaces/IStatusInfoProducer.h"
#include "fsFilter/CFSFilter.h"
#include "fsFilter/CFileSystemFilter.h"
#include "fsapi/linux/LinuxFSSupport.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <cerrno>
#include <cstdio>
#include <cxxabi.h>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Between two attempts at the space's lock.
const unsigned int cLockRetryMs = 500;
// One kernel copy step; the stop request is looked at between two.
const size_t cCopyChunk = size_t(8) << 20;
const size_t cBufferSize = size_t(1) << 20;
// The space's hidden folder holds the files being written: the scanner and the watcher leave it out.
const char *const cStagingFolder = ".quorvex/.copyIn/";

QAtomicInt s_StagingCounter;

QString withSlash(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

// The search skips a trailing slash by starting at the last character but one: "/a/b/" gives "/a".
// "/a" gives "/", and so does a text without any slash, which lets loops that climb by this
// function end.
QString parentOf(const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'), path.endsWith(QLatin1Char('/')) ? -2 : -1);
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// The canonical form of the path's nearest existing ancestor (the path itself when it exists).
QString canonicalExisting(const QString &path)
{
    // canonicalFilePath() is empty for a path that does not exist, so the loop climbs until
    // something does. If only "/s" exists, "/s/new/x" yields the canonical form of "/s".
    QString probe = path;
    for (;;) {
        const QString canonical = QFileInfo(probe).canonicalFilePath();
        if (!canonical.isEmpty())
            return canonical;
        if (probe == QLatin1String("/") || probe.isEmpty())
            return QString();
        probe = parentOf(probe);
    }
}

// Something stands at the path (a dangling link too); one look, links not followed.
bool taken(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Compares text only, so both paths must already be canonical. The added slash keeps "/space2"
// from counting as inside "/space"; an empty path counts as outside.
bool liesUnder(const QString &canonical, const QString &root)
{
    return !canonical.isEmpty() && (canonical == root || canonical.startsWith(withSlash(root)));
}

// Copies what is left of in to out in steps; false on a failure (errno set), stopped when asked.
bool copyContent(int in, int out, const CCopyImpl &impl, const QString &source, bool &stopped)
{
    // Both a stop and a failure return false; this flag tells the caller which it was.
    stopped = false;
    bool kernel = true;
    qint64 written = 0;
    for (;;) {
        // Reports the running total on the pass after a block, so the last block is counted before
        // the end of the file is found. An empty file reports nothing.
        if (written > 0)
            impl.blockWritten(source, written);
        if (impl.isTerminated()) {
            stopped = true;
            return false;
        }
        if (kernel) {
            // Null offsets make the kernel use and advance the positions of both descriptors,
            // which is what lets the fallback below go on at the right place. A 20 MiB file needs
            // at least three steps of up to 8 MiB, then one returning 0.
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, cCopyChunk, 0);
            if (n > 0) {
                written += n;
                continue;
            }
            if (n == 0)
                return true;
            if (errno == EINTR)
                continue;
            if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF
                || errno == EPERM || errno == ETXTBSY) {
                kernel = false; // not offered here: by hand, from where the kernel stopped
                continue;
            }
            return false;
        }
        // One buffer per thread, sized at its first use and kept for later files, so copies
        // running side by side do not share it.
        static thread_local QByteArray buffer;
        if (buffer.size() != int(cBufferSize))
            buffer.resize(int(cBufferSize));
        const ssize_t got = ::read(in, buffer.data(), cBufferSize);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        // write() may take less than it was given: if 1000000 of 1048576 bytes go out, the next
        // turn writes the remaining 48576.
        ssize_t done = 0;
        while (done < got) {
            const ssize_t put = ::write(out, buffer.constData() + done, size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0)
                return false;
            done += put;
        }
        written += got;
    }
}

// The guard of the copy's file operations: logs and goes on.
template <class F> void guarded(const char *operation, F work)
{
    try {
        work();
    } catch (abi::__forced_unwind &) {
        // glibc carries thread cancellation as this exception and aborts the process if it is
        // swallowed, so it must pass the catch-all below.
        throw;
    } catch (CException *e) {
        QV_LOG(CException::logLevelOf(e)) << "Failed to " << operation;
        QV_LOG(CException::logLevelOf(e)) << e->what();
        // These exceptions are thrown as pointers and belong to whoever catches them; freed last,
        // because the log lines read from the object.
        delete e;
    } catch (std::exception &e) {
        QV_LOG_CRITICAL << "Failed to " << operation;
        QV_LOG_CRITICAL << e.what();
    } catch (int value) {
        QV_LOG_CRITICAL << "Failed to " << operation;
        QV_LOG_CRITICAL << "catched int:" << value;
    } catch (...) {
        QV_LOG_CRITICAL << "Failed to " << operation << "Unkown exception.";
    }
}

} // namespace

CCopyImpl::CCopyImpl()
    : m_SpaceID(0)
    , m_FSFilter(nullptr)
    , m_Answered(false)
{
    // The list crosses to the GUI thread by address, queued.
    qRegisterMetaType<TCopyList *>("QHash<QString,qint32>*");
}

CCopyImpl::~CCopyImpl() = default;

// Must run before the thread starts, as the fields are set without a lock. The stop request is not
// reset: a stopped worker stays stopped, and the unit makes a new one for each copy.
void CCopyImpl::init(
    QList<QString> paths, quint32 spaceID, QString sourcePath, QString targetPath, QString spaceRoot)
{
    m_Paths = paths;
    m_SpaceID = spaceID;
    m_SourcePath = sourcePath;
    m_TargetPath = targetPath;
    m_SpaceRoot = spaceRoot;
    m_FileList.clear();
    m_RenameTargets.clear();
    m_Written.clear();
    m_Answered = false;
    m_FSFilter = CFileSystemFilter::instance()->getSpaceFilter(spaceID);
}

bool CCopyImpl::isTerminated() const
{
    return m_StopRequested.loadAcquire() != 0 || CBasicThread::selfFinished();
}

void CCopyImpl::requestStop()
{
    // The flag is set before the mutex is taken. A waiter tests it while holding the mutex, so it
    // either sees the flag or is already asleep when wakeAll() comes; without the lock the wake
    // could fall between its test and its sleep.
    m_StopRequested.storeRelease(1);
    QMutexLocker locker(&m_Mutex);
    m_WaitCondition.wakeAll();
}

bool CCopyImpl::waitForStopRequest(unsigned long milliseconds)
{
    QMutexLocker locker(&m_Mutex);
    // A fixed deadline, so that a wake for another reason, such as wakeThread() on the same
    // condition, does not start the full time again.
    const QDeadlineTimer deadline {qint64(milliseconds)};
    while (m_StopRequested.loadAcquire() == 0) {
        if (!m_WaitCondition.wait(&m_Mutex, deadline))
            return m_StopRequested.loadAcquire() != 0;
    }
    return true;
}

void CCopyImpl::wakeThread()
{
    QMutexLocker locker(&m_Mutex);
    m_Answered = true;
    m_WaitCondition.wakeAll();
}

void CCopyImpl::setRenameTarget(const QString &key, const QString &name)
{
    // Written without a lock: the worker is waiting for its answer meanwhile, and the mutex in
    // wakeThread() orders this write before the worker's reading.
    m_RenameTargets.insert(key, name);
}

// Tries without limit until the lock is granted or a stop is requested. m_Locker receives only a
// granted lock, so a false result leaves nothing held.
bool CCopyImpl::lockSpace()
{
    const int module = IStatusInfoProducer::moduleToInt(CModuleTypes::eCopyDialog);
    for (;;) {
        bool granted = false;
        auto locker = std::make_unique<CWatchDogSpaceLocker>(module, m_SpaceID, false, &granted);
        if (isTerminated())
            return false; // the locker goes with its lock
        if (granted) {
            m_Locker = std::move(locker);
            return true;
        }
        // The refused locker is destroyed before the pause. The 500 ms are slept in up to ten
        // steps of 50 ms.
        locker.reset();
        // Slept in short steps, so that a cancel is seen at once.
        for (unsigned int slept = 0; slept < cLockRetryMs && !isTerminated(); slept += 50)
            CBasicThread::msleep(50);
        if (isTerminated())
            return false;
    }
}

void CCopyImpl::unlockSpace()
{
    m_Locker.reset();
}

void CCopyImpl::startCopy()
{
    m_Written.clear();
    m_SafeFolders.clear();
    m_StagingFolder.clear();
    m_StagingLooked = false;
    // This resolved root is what later containment checks compare with; without a space root the
    // target folder takes its place. It is empty when the folder does not exist, and then nothing
    // is locked or listed.
    m_CanonicalRoot = QFileInfo(m_SpaceRoot.isEmpty() ? m_TargetPath : m_SpaceRoot).canonicalFilePath();
    if (m_CanonicalRoot.isEmpty()) {
        QV_LOG_WARNING << "no such space folder" << m_SpaceRoot << ", nothing copied";
        return;
    }
    if (!lockSpace())
        return;
    const bool listed = listEntries();
    // The user answers without the space held: the synchroniser and the scanner go on meanwhile.
    unlockSpace();
    if (!listed)
        return;
    if (!checkCopyConflicts())
        return;
    // The space was free while the user answered, so the list may be out of date. The later steps
    // allow for that: new names are looked at again, and plain copies never replace a name that
    // has appeared since.
    if (!lockSpace())
        return;
    QStringList failedFolders;
    folderPass(failedFolders);
    if (!isTerminated())
        filePass(failedFolders);
    unlockSpace();
}

bool CCopyImpl::listEntries()
{
    for (const QString &path : qAsConst(m_Paths)) {
        if (isTerminated())
            return false;
        if (path.isEmpty())
            continue;
        // Keys are relative, and source and target are made by plain joining, so both base paths
        // need their closing slash. With the source path "/home/u/", "/docs/a.txt" becomes the key
        // "docs/a.txt" and the source "/home/u/docs/a.txt".
        const QString key = path.startsWith(QLatin1Char('/')) ? path.mid(1) : path;
        if (key.isEmpty())
            continue;
        const QString source = m_SourcePath + key;
        // isDir() follows links, so a requested link to a folder is expanded like a folder,
        // whereas links found inside folders are left out by getFolderFiles(). A path that does
        // not exist is listed as a file and fails later on opening.
        if (!QFileInfo(source).isDir()) {
            const bool clash = taken(m_TargetPath + key);
            QV_LOG_DEBUG << (clash ? "conflict:" : "no conflict:") << key;
            m_FileList.insert(key, clash ? C_ERROR_CONFLICT : C_ERROR_NO_ERROR);
        } else {
            m_FileList.insert(key, C_ERROR_NO_ERROR_FOLDER);
            getFolderFiles(source, &m_FileList);
        }
    }
    return !isTerminated();
}

void CCopyImpl::getFolderFiles(QString folder, QHash<QString, qint32> *list)
{
    QDirIterator it(folder,
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (isTerminated())
            return;
        const QString full = it.next();
        const QFileInfo info = it.fileInfo();
        QString key = full.mid(m_SourcePath.size());
        if (key.startsWith(QLatin1Char('/')))
            key.remove(0, 1);
        const bool isFolder = info.isDir();
        // Leaves out this entry alone: the iterator still descends into an excluded folder, and
        // what it finds there is tested separately.
        if (excluded(full, isFolder))
            continue;
        if (isFolder) {
            list->insert(key, C_ERROR_NO_ERROR_FOLDER);
        } else {
            list->insert(key, taken(m_TargetPath + key) ? C_ERROR_CONFLICT : C_ERROR_NO_ERROR);
        }
    }
}

bool CCopyImpl::excluded(const QString &source, bool isFolder) const
{
    // Without a filter for the space nothing is excluded.
    if (!m_FSFilter)
        return false;
    QString key = source.mid(m_SourcePath.size());
    if (key.startsWith(QLatin1Char('/')))
        key.remove(0, 1);
    // Splits the key for the filter: "docs/a.txt" gives the name "a.txt" and the relative folder
    // "/docs/", whose leading slash is dropped again when it is joined to the target path.
    const int slash = key.lastIndexOf(QLatin1Char('/'));
    const QString name = slash < 0 ? key : key.mid(slash + 1);
    const QString relDir = QLatin1Char('/') + (slash < 0 ? QString() : key.left(slash + 1));
    // The entry is tested at the place it takes in the space.
    const QString targetDir = m_TargetPath + relDir.mid(1);
    CFSFilter::TType type = CFSFilterTypes::_FSFilterType_(0);
    if (m_FSFilter->filter(
            CFSFilterTypes::ModuleCopyController, m_SpaceRoot, targetDir, name, isFolder, type)) {
        QV_LOG_DEBUG << "filtering:" << relDir << name;
        return true;
    }
    return false;
}

bool CCopyImpl::checkCopyConflicts()
{
    int conflicts = 0;
    for (auto it = m_FileList.constBegin(); it != m_FileList.constEnd(); ++it) {
        if (isTerminated())
            return false;
        // Relies on the numeric order of the codes: whatever lies above C_ERROR_NO_ERROR_FOLDER
        // counts as a question for the user, so a new code must be placed with that in mind.
        if (it.value() > C_ERROR_NO_ERROR_FOLDER)
            ++conflicts;
    }
    if (conflicts != 0) {
        QV_LOG_DEBUG << "conflicts:" << conflicts;
        QMutexLocker locker(&m_Mutex);
        m_Answered = false;
        // Released before the signal, because the answer comes through wakeThread(), which takes
        // the same mutex.
        locker.unlock();
        // From here the list belongs to the GUI thread. The worker reads it again only after an
        // answer; after a stop it returns without touching it.
        emit doConflicts(&m_FileList, m_TargetPath, m_SpaceID);
        locker.relock();
        // An answer that came before the wait is kept in m_Answered.
        while (!m_Answered && m_StopRequested.loadAcquire() == 0)
            m_WaitCondition.wait(&m_Mutex);
        if (!m_Answered)
            return false;
    }
    QV_LOG_DEBUG << "entries left:" << m_FileList.size();
    // An empty list means that the user cancelled or skipped everything, and the caller ends
    // without locking the space again.
    return !m_FileList.isEmpty();
}

bool CCopyImpl::makeFolder(const QString &path)
{
    // Folders already proved inside are remembered for the run, which spares resolving the path
    // again for each file in them.
    if (m_SafeFolders.contains(path))
        return true;
    // Tested before anything is made, since mkpath() through a link would already have created
    // folders outside the space. A path still missing is judged by its nearest existing ancestor.
    if (!liesUnder(canonicalExisting(path), m_CanonicalRoot)) {
        QV_LOG_WARNING << "refusing a folder outside the space:" << path;
        return false;
    }
    if (!QFileInfo(path).isDir()) {
        if (!QDir().mkpath(path))
            return false;
        m_Written << path;
    }
    // Made or found inside the space, never through a link out of it.
    if (liesUnder(QFileInfo(path).canonicalFilePath(), m_CanonicalRoot))
        m_SafeFolders.insert(path);
    return true;
}

void CCopyImpl::folderPass(QStringList &failedFolders)
{
    // The hash has no useful order, so "a/b" may come before "a"; mkpath() makes missing parents,
    // and "a" is then simply found.
    for (auto it = m_FileList.constBegin(); it != m_FileList.constEnd(); ++it) {
        if (isTerminated())
            return;
        if (it.value() != C_ERROR_NO_ERROR_FOLDER)
            continue;
        QV_LOG_DEBUG << "folder" << it.key();
        QString target = m_TargetPath + it.key();
        if (!makeFolder(target)) {
            QV_LOG_WARNING << "Could not create Directory: " << target;
            failedFolders << target;
        }
    }
    QV_LOG_DEBUG << "failed folders:" << failedFolders;
}

void CCopyImpl::filePass(const QStringList &failedFolders)
{
    const quint32 total = quint32(m_FileList.size());
    // Counts each entry visited, folders and skipped files too, to match total. With two folders
    // and three files, a file visited fourth reports 4 of 5; files not copied send no signal.
    quint32 actCount = 0;
    for (auto it = m_FileList.constBegin(); it != m_FileList.constEnd(); ++it) {
        if (isTerminated())
            return;
        ++actCount;
        const QString source = m_SourcePath + it.key();
        const QString target = m_TargetPath + it.key();
        switch (it.value()) {
        case C_ERROR_NO_ERROR: {
            // A folder that failed in the folder pass is not tried again for each of its files.
            // The parent is still made here when needed, because a request for "docs/a.txt" alone
            // puts no entry for "docs" in the list.
            const QString parent = parentOf(target);
            if (failedFolders.contains(parent))
                break;
            if (!makeFolder(parent)) {
                QV_LOG_WARNING << "Could not create Directory: " << parent;
                break;
            }
            if (copyFile(source, target))
                emit doCopy(source, total, actCount);
            break;
        }
        case C_ERROR_NEW_VERSION:
            if (replaceFile(source, target))
                emit doCopy(source, total, actCount);
            break;
        case C_ERROR_RENAME: {
            const QString renamed = renameTarget(it.key(), source);
            if (!renamed.isEmpty() && copyFile(source, renamed))
                emit doCopy(source, total, actCount);
            break;
        }
        // A clash can stay open, for instance when a folder stands where the file should go; it
        // keeps its conflict code and its target is left untouched.
        default:
            break; // folders, and clashes without an answer
        }
    }
}

QString CCopyImpl::renameTarget(const QString &key, const QString &source)
{
    const int slash = key.lastIndexOf(QLatin1Char('/'));
    const QString folder = m_TargetPath + (slash < 0 ? QString() : key.left(slash + 1));
    const QString shown = m_RenameTargets.value(key);
    // Being free is only a look, not a reservation; if the name is taken before the copy ends, the
    // final naming step fails rather than replacing it.
    const auto isFree = [](const QString &path) { return !taken(path); };
    // The name the dialog showed, while it is still free.
    if (!shown.isEmpty() && !shown.contains(QLatin1Char('/')) && shown != QLatin1String(".")
        && shown != QLatin1String("..") && isFree(folder + shown))
        return folder + shown;
    QString base;
    QString extension;
    CopyNames::split(QFileInfo(source).fileName(), base, extension);
    // Numbering starts at 2 and takes the first free name. The loop ends on a stop, or when the
    // counter wraps to 0, and the empty result makes the caller skip the file.
    for (quint32 n = 2; n != 0; ++n) {
        const QString candidate = folder + CopyNames::alternative(base, extension, n);
        if (isFree(candidate)) {
            QV_LOG_DEBUG << "new name" << candidate;
            return candidate;
        }
        if (isTerminated())
            break;
    }
    return QString();
}

bool CCopyImpl::sameFile(const QString &source, const QString &target) const
{
    if (source == target)
        return true;
    // Both resolved through every link: the same file under two names (a link in the space to the
    // source, a hard link, a symlinked folder on the way) is one file.
    struct stat t;
    if (::stat(QFile::encodeName(target).constData(), &t) != 0)
        return false;
    struct stat s;
    // Inode numbers repeat across file systems, so the device must match too. If either file
    // cannot be examined, they count as different.
    return ::stat(QFile::encodeName(source).constData(), &s) == 0 && s.st_dev == t.st_dev
        && s.st_ino == t.st_ino;
}

bool CCopyImpl::targetIsSafe(const QString &target) const
{
    if (m_SafeFolders.contains(parentOf(target)))
        return true;
    // Judges the folder and not the target itself: the final naming does not follow a link
    // standing at the last name, so only the way to it can lead outside.
    if (!liesUnder(canonicalExisting(parentOf(target)), m_CanonicalRoot)) {
        QV_LOG_WARNING << "refusing a target outside the space:" << target;
        return false;
    }
    return true;
}

bool CCopyImpl::copyFile(QString source, QString target)
{
    // A plain copy never opens what stands at the target (it names a complete file only where
    // nothing is), so only the same path needs a look here; a replacing copy compares the files.
    if (source == target) {
        QV_LOG_WARNING << "sourceFileName == targetFileName, skipping ...";
        return false;
    }
    // Files named directly in the request arrive here unfiltered, since listing tests only what it
    // finds inside folders.
    if (excluded(source, false))
        return false;
    if (!targetIsSafe(target))
        return false;
    // A stopped copy returns false like a failed one but is not logged as a failure.
    const EWrite written = writeFile(source, target, false);
    if (written == eFailed)
        QV_LOG_WARNING << "failed to copy" << source << " to" << target;
    return written == eWritten;
}

bool CCopyImpl::replaceFile(const QString &source, const QString &target)
{
    bool replaced = false;
    // An exception is logged inside guarded() and leaves replaced false, so the file pass goes on
    // with the next entry.
    guarded("copy file", [&]() {
        // Renaming a new copy over a link to the source would replace that link with a separate
        // file, so the same file is left as it stands.
        if (sameFile(source, target)) {
            QV_LOG_WARNING << "sourceFileName == targetFileName, skipping ...";
            return;
        }
        if (!targetIsSafe(target) || !QFileInfo(parentOf(target)).isDir()) {
            QV_LOG_WARNING << "Failed to "
                           << "copy file";
            QV_LOG_WARNING << "no folder for" << target;
            return;
        }
        const EWrite written = writeFile(source, target, true);
        if (written == eFailed) {
            QV_LOG_WARNING << "Failed to "
                           << "copy file";
            QV_LOG_WARNING << source << "to" << target << ":" << qt_error_string(errno);
        }
        replaced = written == eWritten;
    });
    return replaced;
}

QString CCopyImpl::stagingFolder(const QString &target)
{
    Q_UNUSED(target)
    if (m_StagingLooked)
        return m_StagingFolder;
    // Set before the checks, so a refusal is remembered as well: the empty result makes later
    // files of this run go straight to the target's folder.
    m_StagingLooked = true;
    if (m_SpaceRoot.isEmpty())
        return QString();
    // The hidden folder must already exist and be a real folder; only the staging folder in it is
    // made here.
    const QString hidden = withSlash(m_SpaceRoot) + QLatin1String(".quorvex");
    if (!QFileInfo(hidden).isDir() || QFileInfo(hidden).isSymLink())
        return QString();
    const QString staging = withSlash(m_SpaceRoot) + QLatin1String(cStagingFolder);
    if (QDir().mkpath(staging) && liesUnder(QFileInfo(staging).canonicalFilePath(), m_CanonicalRoot))
        m_StagingFolder = staging;
    return m_StagingFolder;
}

CCopyImpl::EWrite CCopyImpl::writeFile(const QString &source, const QString &target, bool replace)
{
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return eFailed;
    struct stat st;
    // Examined through the open descriptor, so the answer holds for the very file that will be
    // read. Anything but a regular file is refused, and errno is set after close(), which could
    // change it.
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        errno = EINVAL;
        return eFailed;
    }
    if (!replace) {
        // An unnamed file in the target's folder, named only once it is complete: a cancel, a
        // failure or a crash leaves nothing, and an existing name is never replaced.
        bool tried = false;
        // If tried comes back true, the result is final. Otherwise the source stands at its start
        // again and the named route below takes over.
        const EWrite unnamed = writeUnnamed(in, st, source, target, tried);
        if (tried) {
            ::close(in);
            return unnamed;
        }
    }
    // First the space's hidden folder; where a rename from there cannot reach (another file system
    // mounted inside the space) a hidden name beside the target.
    QStringList folders;
    const QString staging = stagingFolder(target);
    if (!staging.isEmpty())
        folders << staging;
    folders << withSlash(parentOf(target));
    EWrite result = eFailed;
    int error = 0;
    for (const QString &folder : qAsConst(folders)) {
        // Process number and shared counter keep names apart between processes and parallel
        // copies: process 4711 with counter 0 gives ".qvcopy-4711-0.part".
        const QString temp = folder
            + QStringLiteral(".qvcopy-%1-%2.part")
                  .arg(::getpid())
                  .arg(s_StagingCounter.fetchAndAddRelaxed(1));
        const QByteArray tempName = QFile::encodeName(temp);
        // O_EXCL refuses a name that already exists. The copy takes the source's permission bits
        // plus reading and writing for the owner, less the umask: 0444 is asked for as 0644.
        const int out = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
            (st.st_mode & 0777) | S_IRUSR | S_IWUSR);
        if (out < 0) {
            error = errno;
            continue;
        }
        // The first round may have read the source to its end; without going back, the second
        // folder would receive an empty file.
        if (folder != folders.first() && ::lseek(in, 0, SEEK_SET) != 0) {
            error = errno;
            ::close(out);
            ::unlink(tempName.constData());
            break;
        }
        bool stopped = false;
        const bool copied = copyContent(in, out, *this, source, stopped);
        // Saved at once, because the close and unlink calls that follow may overwrite errno. The
        // result of close() counts too, as some file systems report a write error only there.
        error = errno;
        const bool closed = ::close(out) == 0;
        if (!copied || !closed) {
            ::unlink(tempName.constData());
            result = stopped ? eStopped : eFailed;
            break;
        }
        const QByteArray targetName = QFile::encodeName(target);
        // rename() swaps the new file in as one step, so a reader sees the old content or the
        // whole new one; the other call fails if the name is taken.
        const bool named = replace ? ::rename(tempName.constData(), targetName.constData()) == 0
                                   : LinuxFSSupport::renameNoReplace(tempName, targetName);
        error = errno;
        if (named) {
            m_Written << target;
            result = eWritten;
            break;
        }
        ::unlink(tempName.constData());
        // Only a rename across file systems can be cured by trying the folder beside the target;
        // other errors end the attempt.
        if (error != EXDEV)
            break;
    }
    ::close(in);
    errno = error;
    return result;
}

CCopyImpl::EWrite CCopyImpl::writeUnnamed(
    int in, const struct stat &st, const QString &source, const QString &target, bool &tried)
{
    tried = false;
    // With O_TMPFILE the path names the folder and the file has no name; the kernel frees it on
    // close if it was never linked.
    const int out = ::open(QFile::encodeName(parentOf(target)).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
        (st.st_mode & 0777) | S_IRUSR | S_IWUSR);
    if (out < 0)
        return eFailed; // not offered by this file system: the caller names a hidden file instead
    tried = true;
    bool stopped = false;
    const bool copied = copyContent(in, out, *this, source, stopped);
    int error = errno;
    if (!copied) {
        ::close(out);
        errno = error;
        return stopped ? eStopped : eFailed;
    }
    // The /proc entry is a link to the open file, and AT_SYMLINK_FOLLOW makes linkat() name that
    // file instead of the entry. A target name already in use gives EEXIST.
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(out);
    const bool named = ::linkat(AT_FDCWD, link.constData(), AT_FDCWD, QFile::encodeName(target).constData(),
                           AT_SYMLINK_FOLLOW)
        == 0;
    error = errno;
    const bool closed = ::close(out) == 0;
    if (named && !closed) {
        // Written but not closed cleanly: the name goes again, so no doubtful content stays.
        ::unlink(QFile::encodeName(target).constData());
        errno = error;
        return eFailed;
    }
    // EEXIST is final, as the hidden-file route would meet the same name.
    if (!named && error != EEXIST) {
        // No way to name it here (no /proc): the hidden file beside it is tried.
        tried = false;
        // The copy has moved the source's position, so the other route may run only after a
        // successful return to the start; otherwise tried stays true and the failure stands.
        if (::lseek(in, 0, SEEK_SET) != 0)
            tried = true;
        errno = error;
        return eFailed;
    }
    errno = error;
    if (named)
        m_Written << target;
    return named ? eWritten : eFailed;
}

CCopyThread::CCopyThread(QObject *parent)
    : CBasicThread(false, parent, "CCopyThread")
{
}

CCopyThread::~CCopyThread()
{
    QV_LOG_DEBUG << "copy thread goes";
}

// Runs the worker given to startThread() on this thread; an object of another type makes the cast
// null and the thread ends at once. The return value is 0 in every case, so it says nothing about
// whether files were copied.
int CCopyThread::runMethod()
{
    QV_LOG_DEBUG << "copy thread runs";
    if (CCopyImpl *impl = qobject_cast<CCopyImpl *>(getImpl()))
        impl->startCopy();
    return 0;
}
