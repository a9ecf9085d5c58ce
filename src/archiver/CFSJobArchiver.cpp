/*
 * Takes archive jobs from the CArchiver one by one, or as a group of due file jobs, and carries
 * each out under the lock of its space. startProcessing() is the loop: it puts a job into
 * m_CurrentJob, and processJob() checks filter, space root and paths before it picks the create,
 * delete or move step. A job in hand ends by being deleted or by going back to the archiver for
 * another try; m_RetryCurrentJob carries that choice from the place of failure to the place that
 * settles the job. The delayed worker ends its run and sets a timer when it has to wait, while the
 * normal one sleeps and goes on. Database connection and space data last for one run, the file
 * system helper and the filters until finalize().
 */
#include "CFSJobArchiver.h"

#include "EventsAndMessages/AEvent.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "QV2Interfaces/CWatchDogSpaceLocker.h"
#include "QV2Interfaces/IStatusInfoProducer.h"
#include "archiver/CArchiver.h"
#include "archiver/CFSJobArchiver_Group.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBExceptions.h"
#include "dbapi/CDBFileEntry.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "fsFilter/CFSFilter.h"
#include "fsFilter/CFileSystemFilter.h"
#include "fsapi/CFSOperations.h"
#include "jobs/CArchiveJob.h"
#include "misc/CPathOperations.h"
#include "misc/CSpacePathGuard.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/CBasicThread.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "threading/QVExceptionGuard.h"

#include <QDir>
#include <QMutexLocker>
#include <QStringList>
#include <QTimerEvent>

namespace {

// The blob converter of a worker: 4 MiB blocks, compressed in 5 MiB blocks at level 1 unless the
// file type is listed in the compression filter, AES-256/CBC/PKCS7 under the space key, md5 digests.
const quint64 cBlobBlockSize = 4194304;
const quint64 cCompressionBlockSize = 5242880;
const int cCompressionLevel = 1;

// The wait when no due time is known, and the base of the longest wait when one is.
const int cRetryTimerMsecs = 2000;
// How far past a job's due time the retry timer aims: the due time is taken from the wall clock,
// the timer runs on another one.
const int cDueMarginMsecs = 10;
// Pause of the normal worker after a refused space lock: short when other spaces' jobs wait.
const unsigned int cLockRefusedPauseMsecs = 500;
const unsigned int cLockRefusedPauseManySpacesMsecs = 200;

// Job types as bits (1 << type), by the step that handles them.
const unsigned int cCreateMask = 0x306; // CreateDirectory, CreateMovedDirectory, CreateFile, ModifyFile
const unsigned int cDeleteMask = 0x410; // DeleteDirectory, DeleteFile
const unsigned int cMoveMask = 0x38e0; // the renames and moves of folders and files
// cCreateMask holds this bit too; it stands apart because a change has its source path checked as
// well as its target.
const unsigned int cModifyFileBit = 1u << 9;
// Types 0 to 13 have a bit. The three masks cover 1, 2 and 4 to 13, so 0 and 3 have no step.
const int cJobTypeCount = 14;

// A delayed job that has waited very long is a file held open (or a space whose root stays away):
// it keeps waiting on its own, the space's other jobs go on.
void warnIfHeldUp(bool delayed, const CArchiveJob *job)
{
    // Equality keeps the warning to the one count just past the limit, so a job that goes on
    // waiting does not fill the log at every later count.
    if (delayed && job && unsigned(job->m_DelayCount) == CFSJobArchiver::C_DELAY_COUNT_MAX + 1)
        QV_LOG_WARNING << "job delayed more than" << CFSJobArchiver::C_DELAY_COUNT_MAX
                       << "times, it keeps waiting:" << job->toString();
}

// The range check comes before the shift, which is undefined for a negative or too large count.
// Type 4 gives 0x10, which lies in cDeleteMask; a type out of range gives 0, which matches no
// mask.
unsigned int jobBit(const CArchiveJob *job)
{
    const int type = int(job->m_JobType);
    return (type >= 0 && type < cJobTypeCount) ? (1u << type) : 0u;
}

int jobArchiverModule()
{
    return IStatusInfoProducer::moduleToInt(CModuleTypes::eArchiver);
}

CCompressionSettings compressionSettings()
{
    const CGlobalData *data = QV2GlobalData();
    return CCompressionSettings(
        cCompressionBlockSize, cCompressionLevel, data ? data->localCompressionFilterFile(true) : QString());
}

} // namespace

// The archiver arrives as const but is asked to hand out, take back and delay jobs, hence the
// cast; the worker does not delete it. Database and file system helpers start as null and are made
// on first use.
CFSJobArchiver::CFSJobArchiver(QObject *parent, const CArchiver *archiver, bool delayed)
    : QObject(parent)
    , m_Archiver(const_cast<CArchiver *>(archiver))
    , m_SerializeFactory()
    , m_BlobConverter(cBlobBlockSize, compressionSettings(),
          CEncryptionSettings(
              CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7),
          CHasher::eMD5)
    , m_DataBase(nullptr)
    , m_FileSystem(nullptr)
    , m_ScanOnFailure(true)
    , m_HashCompareBlobs(true)
    , m_TimerActive(false)
    , m_TimerID(-1)
    , m_TimerIntervalMsecs(0)
    , m_Delayed(delayed)
    , m_CurrentJob(nullptr)
    , m_RetryCurrentJob(false)
    , m_GroupMaxJobs(C_GROUP_MAX_JOBS)
{
    // Every blob it makes is forced to disk before its version is recorded: the disk's writing of
    // a large one starts while it is packed.
    m_BlobConverter.setEarlyWriteback(true);
}

CFSJobArchiver::~CFSJobArchiver()
{
    finalize();
}

// The four producer getters return the worker itself, so a connection made through one of them is
// a connection to this object.
QObject *CFSJobArchiver::getIEventProducer() const
{
    return const_cast<CFSJobArchiver *>(this);
}

QObject *CFSJobArchiver::getIGuiNotificationProducer() const
{
    return const_cast<CFSJobArchiver *>(this);
}

QObject *CFSJobArchiver::getIScanJobProducer() const
{
    return const_cast<CFSJobArchiver *>(this);
}

QObject *CFSJobArchiver::getIHistoryEventProducer() const
{
    return const_cast<CFSJobArchiver *>(this);
}

// Read when dataBase() makes its next connection; one that is already open keeps the name it was
// made with.
void CFSJobArchiver::setDataBaseName(const QString &dataBaseName)
{
    m_DataBaseName = dataBaseName;
}

// Called for each connection dataBase() makes, so once per run that needs the database, not once
// per worker.
void CFSJobArchiver::setDataBaseHook(const TDataBaseHook &hook)
{
    m_DataBaseHook = hook;
}

// ---- Processing loop ---------------------------------------------------------------------------

bool CFSJobArchiver::startProcessing()
{
    // Held for the whole run: finalize(), and stopProcessing() through it, waits on this mutex and
    // so cannot delete the connection or the jobs under a running loop.
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG << "entering startProcessing() ...";
    // Deletes a job still in hand from an earlier run; one that is to be kept has to go through
    // requeueCutOffJob() before.
    cleanUpCurrentJob();

    // Read anew for each run, so a changed setting takes effect with the next run and stays the
    // same within one.
    if (CIniFileSettings *settings = CIniFileSettings::instance()) {
        m_ScanOnFailure = settings->isScanOnFailure() != 0;
        m_HashCompareBlobs = settings->doHashCompareBlobs() != 0;
    }
    // Qt timers repeat until killed. The run stops the old one first, because startRetryTimer()
    // does nothing while m_TimerActive is set and could not aim at a new due time.
    if (m_Delayed && m_TimerActive) {
        killTimer(m_TimerID);
        m_TimerActive = false;
        m_TimerID = 0;
    }

    for (;;) {
        // Asked between jobs, so a stop request lets the job or group in hand finish.
        if (!CBasicThread::selfRunning() || !m_Archiver)
            break;
        CArchiveJob *job = nullptr;
        const bool taken
            = m_Delayed ? m_Archiver->getNextDelayedArchiveJob(&job) : m_Archiver->getNextArchiveJob(&job);
        if (!taken)
            break;
        // True without a job is no end of the queue: the loop asks again, after another look at
        // the stop state.
        if (!job)
            continue;
        // Copied because the job may be deleted or handed back by the time ready is emitted for
        // its space.
        const quint32 spaceID = job->m_SpaceID;

        // The due file jobs waiting behind this one in its space go with it as a group.
        if (m_Delayed && m_GroupMaxJobs > 1 && CArchiver::isDueFileJob(job, currentTime())) {
            // One less than the limit, since the first job is already in hand: a limit of 10 asks
            // for up to 9 more.
            QList<CArchiveJob *> group
                = m_Archiver->takeDueFileJobs(spaceID, currentTime(), m_GroupMaxJobs - 1);
            if (!group.isEmpty()) {
                group.prepend(job);
                // True means the space was locked and the whole group went back to the archiver;
                // the run ends and the timer starts the next one.
                if (processGroup(group))
                    break;
                continue;
            }
        }
        m_CurrentJob = job;

        // What the guarded part decided: go on with the next job, or end the run.
        bool endRun = false;
        // A return inside the body leaves just the lambda, so endRun is what carries a wish to
        // stop out to the loop. An exception makes the guard return false instead.
        const bool ok = qvExceptionGuard(__FUNCTION__, "startProcessing", "Unkown exception.", [&] {
            warnIfHeldUp(m_Delayed, m_CurrentJob);

            // A job whose due time equals the current time counts as due.
            if (m_Delayed && currentTime() < m_CurrentJob->m_DelayedUntil) {
                QV_LOG_DEBUG << "m_Archiver->reInsertDelayedArchiveJob(job)";
                CArchiveJob *notDue = m_CurrentJob;
                // The due time is copied and m_CurrentJob cleared before the job is handed back:
                // from then on the archiver holds it, and a failure after that must not settle it
                // a second time.
                const QDateTime due = notDue->m_DelayedUntil;
                m_CurrentJob = nullptr;
                m_Archiver->insertDelayedArchiveJob(notDue);
                startRetryTimer(due);
                endRun = true;
                return;
            }

            {
                // The inner block ends the locker's life before ready is emitted for the space.
                bool locked = false;
                CWatchDogSpaceLocker lock(jobArchiverModule(), spaceID, false, &locked);
                if (!locked) {
                    QV_LOG_DEBUG << "space" << spaceID << "locked, reinserting job ...";
                    CArchiveJob *refused = m_CurrentJob;
                    m_CurrentJob = nullptr;
                    // The delayed worker gives its thread back to the event loop and returns by
                    // timer. The normal worker has no timer, so it sleeps here; without the pause
                    // it would take and put back the same job in a tight loop.
                    if (m_Delayed) {
                        m_Archiver->insertDelayedArchiveJob(refused);
                        startRetryTimer();
                        endRun = true;
                    } else {
                        m_Archiver->onNewArchiveJob(refused);
                        CBasicThread::msleep(m_Archiver->getArchiveJobSpaceCount() < 2
                                ? cLockRefusedPauseMsecs
                                : cLockRefusedPauseManySpacesMsecs);
                    }
                    return;
                }
                // Whoever counts on busy needs a matching ready: it follows at the end of the
                // guarded body or, when an exception skipped that, behind the guard.
                emit m_Archiver->busy(quint32(jobArchiverModule()), spaceID);
                processJobMarkingRetry();
            }
            emit m_Archiver->ready(quint32(jobArchiverModule()), spaceID);
        });
        if (!ok) {
            // Whatever the failure left in hand is settled here: never lost, never kept forever.
            settleCurrentJobAfterFailure();
            emit m_Archiver->ready(quint32(jobArchiverModule()), spaceID);
        }
        if (endRun)
            break;
    }

    // The next run opens a new connection and looks up the space roots again, so a root path that
    // changed between runs is noticed.
    delete m_DataBase;
    m_DataBase = nullptr;
    m_SpaceDataCache.reset();
    return false;
}

// Judges the exception while it is still at hand and then passes it on. The guard around the call
// reports just success or failure, so the flag set here is what tells
// settleCurrentJobAfterFailure() to keep the job rather than drop it.
void CFSJobArchiver::processJobMarkingRetry()
{
    try {
        processJob();
    } catch (CException *e) {
        noteFailure(e);
        throw;
    }
}

void CFSJobArchiver::noteFailure(const CException *e)
{
    if (!isRetryableError(e))
        return;
    m_RetryCurrentJob = true;
    // When a commit's answer was lost, the archiver is also told which file creation is in doubt,
    // by target path and name; for other job types the retry flag is enough.
    if (CDBConnection::isOutcomeUnknown(e) && m_CurrentJob && m_Archiver
        && m_CurrentJob->m_JobType == CFSJobTypes::eCreateFile)
        m_Archiver->noteOutcomeUnknown(
            m_CurrentJob->m_SpaceID, m_CurrentJob->m_TargetPath, m_CurrentJob->m_TargetName);
}

// Works through several jobs of one space under a single lock. The list must not be empty and its
// jobs must share the space, as the first one's ID stands for all. Returns true if the lock was
// refused and all jobs were put back, which ends the caller's run.
bool CFSJobArchiver::processGroup(const QList<CArchiveJob *> &jobs)
{
    const quint32 spaceID = jobs.first()->m_SpaceID;
    bool locked = false;
    CWatchDogSpaceLocker lock(jobArchiverModule(), spaceID, false, &locked);
    if (!locked) {
        QV_LOG_DEBUG << "space" << spaceID << "locked, reinserting" << jobs.size() << "jobs ...";
        for (CArchiveJob *job : jobs)
            m_Archiver->insertDelayedArchiveJob(job);
        startRetryTimer();
        return true;
    }
    emit m_Archiver->busy(quint32(jobArchiverModule()), spaceID);
    QV_LOG_DEBUG << "group of" << jobs.size() << "file jobs of space" << spaceID;
    // Jobs wait inside m_Group, not in a local list, so that after a forced end releaseGroupJobs()
    // still finds those whose turn had not come.
    m_Group = std::make_unique<SVersionGroup>();
    m_Group->waiting = jobs;
    while (!m_Group->waiting.isEmpty()) {
        CArchiveJob *job = m_Group->waiting.takeFirst();
        // A version already held for this job is recorded before the job runs, so it does not work
        // against a state that is still pending. Afterwards the group collects afresh, without the
        // folder IDs it had remembered.
        if (m_Group->holdsVersionFor(job)) {
            recordGroup();
            m_Group->folderIDs.clear();
            m_Group->collecting = true;
        }
        m_CurrentJob = job;
        warnIfHeldUp(m_Delayed, job);
        // Each job has its own guard: a failing one is settled by itself and the rest of the group
        // goes on.
        if (!qvExceptionGuard(
                __FUNCTION__, "startProcessing", "Unkown exception.", [&] { processJobMarkingRetry(); }))
            settleCurrentJobAfterFailure();
    }
    // Records what the last jobs left behind; it has to come before the reset, which destroys the
    // group.
    recordGroup();
    m_Group.reset();
    emit m_Archiver->ready(quint32(jobArchiverModule()), spaceID);
    return false;
}

bool CFSJobArchiver::stopProcessing()
{
    finalize();
    return true;
}

// Waits for a run in progress, then releases everything the worker holds. Jobs still in hand or in
// a group are deleted, not given back, so requeueCutOffJob() has to be called earlier if they are
// to survive. Calling it twice does no harm, since each pointer is cleared after its deletion.
void CFSJobArchiver::finalize()
{
    QMutexLocker locker(&m_Mutex);
    if (m_TimerActive) {
        killTimer(m_TimerID);
        m_TimerActive = false;
    }
    delete m_DataBase;
    m_DataBase = nullptr;
    delete m_FileSystem;
    m_FileSystem = nullptr;
    cleanUpCurrentJob();
    releaseGroupJobs(false);
    m_SpaceFilters.clear();
    m_SpaceDataCache.reset();
}

bool CFSJobArchiver::initialize()
{
    return true;
}

// Settles m_CurrentJob before an ordinary return: deleted when done or refused, given back when it
// has to wait. If an exception leaves this method, the job stays in hand and the caller settles
// it.
bool CFSJobArchiver::processJob()
{
    if (!m_CurrentJob)
        return false;
    // Cleared first, or the verdict on an earlier job would send this one round again.
    m_RetryCurrentJob = false;
    const quint32 spaceID = m_CurrentJob->m_SpaceID;
    const unsigned int bit = jobBit(m_CurrentJob);

    CFSFilter *filter = fsFilter(spaceID);
    QString spacePath;
    bool result = m_SpaceDataCache.getSpacePath(spaceID, spacePath, dataBase());

    // No step for the type (Invalid, ModifyDirectory, out of range) or no filter for the space.
    if (!filter || !(bit & (cCreateMask | cDeleteMask | cMoveMask))) {
        cleanUpCurrentJob();
        return result;
    }

    // A space whose root folder is away is never worked on: a missing root would read as every
    // item deleted. Its jobs wait until the root is back.
    if (!result || !CSpacePathGuard::isSpaceAvailable(spacePath)) {
        QV_LOG_WARNING << "space root path unavailable, job waits:" << spaceID << spacePath
                       << m_CurrentJob->toString();
        delayCurrentJob();
        return false;
    }

    // The paths come from the watcher, the daemon or a scan: one that could lead out of the
    // space is refused here, once for every step.
    if (!isCurrentJobContained(spacePath)) {
        cleanUpCurrentJob();
        return false;
    }

    const bool isDir = m_CurrentJob->isDirectoryJob();
    // Jobs carry paths relative to the space root, while the filter is given an absolute folder
    // path. The type variable is needed for the call; its value is not read afterwards.
    auto excluded = [&](const QString &path, const QString &name) {
        CFSFilter::TType type = CFSFilter::TType(0);
        return filter->filter(CFSFilterTypes::ModuleArchiver, spacePath,
            CPathOperations::makeAbsolutePath(spacePath, path, false), name, isDir, type);
    };

    // For an excluded item no step runs: result keeps the true of the path lookup and the job is
    // deleted below as done.
    if (bit & cCreateMask) {
        if (!excluded(m_CurrentJob->m_TargetPath, m_CurrentJob->m_TargetName))
            result = processCreateJob();
    } else if (bit & cDeleteMask) {
        if (!excluded(m_CurrentJob->m_SourcePath, m_CurrentJob->m_SourceName))
            result = processDeleteJob();
    } else {
        // A move across the filter's edge is seen from one side. If a.txt is renamed to an
        // excluded a.tmp, the job becomes a deletion of a.txt; the other way round it becomes a
        // creation of a.txt. With both sides excluded nothing is done.
        const bool sourceExcluded = excluded(m_CurrentJob->m_SourcePath, m_CurrentJob->m_SourceName);
        const bool targetExcluded = excluded(m_CurrentJob->m_TargetPath, m_CurrentJob->m_TargetName);
        if (!sourceExcluded && !targetExcluded) {
            result = processMoveAndOrRenameJob();
        } else if (!sourceExcluded) {
            // The job is changed in place, so if it has to wait it comes back as a deletion, not
            // as a move.
            m_CurrentJob->toJob(
                isDir ? CFSJobTypes::eDeleteDirectory : CFSJobTypes::eDeleteFile, CModuleTypes::eArchiver);
            result = processDeleteJob();
        } else if (!targetExcluded) {
            m_CurrentJob->toJob(
                isDir ? CFSJobTypes::eCreateDirectory : CFSJobTypes::eCreateFile, CModuleTypes::eArchiver);
            result = processCreateJob();
        }
    }

    // The flag may have been set deep inside a step, by runGuardedStep() or spaceRootForStep(),
    // neither of which moves the job itself.
    if (m_RetryCurrentJob)
        delayCurrentJob();
    else
        cleanUpCurrentJob();
    m_RetryCurrentJob = false;
    return result;
}

bool CFSJobArchiver::isCurrentJobContained(const QString &spaceRoot) const
{
    const CArchiveJob *job = m_CurrentJob;
    if (!job)
        return false;
    const unsigned int bit = jobBit(job);
    // Checks just the sides a type uses, since the other may be unset: the source for a deletion,
    // the target for a creation, both for a move and for a changed file.
    const bool usesSource = bit & (cDeleteMask | cMoveMask | cModifyFileBit);
    const bool usesTarget = bit & (cCreateMask | cMoveMask);

    auto inside = [&](const char *side, const QString &path, const QString &name) {
        if (CSpacePathGuard::isSafeRelativePath(path) && CSpacePathGuard::isSafeName(name)
            && CSpacePathGuard::isInsideSpace(spaceRoot, path, name))
            return true;
        QV_LOG_WARNING << "refusing archive job: its" << side << "path leads out of space" << job->m_SpaceID
                       << "path:" << path << "name:" << name << "root:" << spaceRoot;
        return false;
    };
    if (usesSource && !inside("source", job->m_SourcePath, job->m_SourceName))
        return false;
    if (usesTarget && !inside("target", job->m_TargetPath, job->m_TargetName))
        return false;
    return true;
}

void CFSJobArchiver::delayCurrentJob()
{
    if (!m_Archiver) {
        qvPrintAssert("m_Archiver", __FILE__, __LINE__);
        return;
    }
    if (!m_CurrentJob) {
        qvPrintAssert("m_CurrentJob", __FILE__, __LINE__);
        return;
    }
    // Cleared before the handover: the archiver holds the job from here on, and a later
    // cleanUpCurrentJob() must not delete it.
    CArchiveJob *job = m_CurrentJob;
    m_CurrentJob = nullptr;
    // Every job in hand that waits here waits for a passing reason (the database server gone, its
    // space root away, a forced end), a folder's as a file's.
    m_Archiver->delayArchiveJob(job, true);
}

void CFSJobArchiver::cleanUpCurrentJob()
{
    if (!m_CurrentJob)
        return;
    if (m_Delayed) {
        if (!m_Archiver) {
            qvPrintAssert("m_Archiver", __FILE__, __LINE__);
            return;
        }
        // Only file creations and changes were announced as delayed.
        const bool fileJob = m_CurrentJob->m_JobType == CFSJobTypes::eCreateFile
            || m_CurrentJob->m_JobType == CFSJobTypes::eModifyFile;
        // Takes back the delayed notice for a job that had waited or was forced; the signal is
        // given the job, so it has to come before the deletion.
        if (fileJob && (m_CurrentJob->m_DelayCount != 0 || m_CurrentJob->m_Force))
            m_Archiver->signalDelayedInfo(m_CurrentJob, false);
    }
    IGuardedEmit::deleteEvent(m_CurrentJob);
    m_CurrentJob = nullptr;
}

// Gives jobs back after a forced end. It has to run before finalize() or a new startProcessing(),
// as both delete what is still in hand.
void CFSJobArchiver::requeueCutOffJob()
{
    // A run settles its jobs before it ends; one still in hand here, or in a group, was cut off
    // mid-way, and what it had not committed went with its connection.
    if (!m_Archiver)
        return;
    releaseGroupJobs(true);
    if (!m_CurrentJob)
        return;
    QV_LOG_WARNING << "job cut off by a forced end waits for another try:" << m_CurrentJob->toString();
    delayCurrentJob();
}

// Empties a group left over from a cut-off run, the jobs of its pending versions as well as those
// still waiting. They go back to the archiver or are deleted, depending on requeue.
void CFSJobArchiver::releaseGroupJobs(bool requeue)
{
    if (!m_Group)
        return;
    // Moved out first, so m_Group is already empty while the jobs are handed on; clearing the
    // pointers in the versions and the waiting list leaves each job with one holder.
    std::unique_ptr<SVersionGroup> group = std::move(m_Group);
    QList<CArchiveJob *> jobs;
    for (const std::unique_ptr<SPendingVersion> &version : group->versions) {
        jobs.append(version->job);
        version->job = nullptr;
    }
    jobs.append(group->waiting);
    group->waiting.clear();
    for (CArchiveJob *job : qAsConst(jobs)) {
        if (!job)
            continue;
        if (requeue && m_Archiver) {
            QV_LOG_WARNING << "job of a group cut off by a forced end waits for another try:"
                           << job->toString();
            m_Archiver->delayArchiveJob(job);
        } else {
            IGuardedEmit::deleteEvent(job);
        }
    }
}

// Called after a guard has caught an exception. A job that was handed on before the failure is no
// longer in m_CurrentJob, and then just the flag is reset. Otherwise a passing failure sends the
// job back, and a lasting one drops it, so that it does not come round to fail again.
void CFSJobArchiver::settleCurrentJobAfterFailure()
{
    if (!m_CurrentJob) {
        m_RetryCurrentJob = false;
        return;
    }
    if (m_RetryCurrentJob && m_Archiver) {
        QV_LOG_WARNING << "retryable failure, job waits for another try:" << m_CurrentJob->toString();
        // Any kind of job waits so (a folder's too, when the database server was gone).
        CArchiveJob *job = m_CurrentJob;
        m_CurrentJob = nullptr;
        m_Archiver->delayArchiveJob(job, true);
    } else {
        QV_LOG_CRITICAL << "dropping job after failure:" << m_CurrentJob->toString();
        cleanUpCurrentJob();
    }
    m_RetryCurrentJob = false;
}

// A running timer is left as it is, even if the new due time is earlier. Qt wants timers started
// and killed in the thread the object lives in.
void CFSJobArchiver::startRetryTimer(const QDateTime &due)
{
    if (m_TimerActive)
        return;
    // A job due in 2000 ms met a timer of 2000 ms that fired a few ms early (coarse timers may):
    // it was not due yet, and waited a whole period more. The timer aims past the due time, and
    // a precise one never fires before its time.
    int interval = cRetryTimerMsecs;
    // The wait stays between 1 and 2010 ms. Due in 1500 ms gives 1510; overdue by 300 ms gives
    // -290, raised to 1; due in ten minutes gives 2010, after which the job is found not due and
    // the timer set again.
    if (due.isValid())
        interval = int(qBound<qint64>(
            1, currentTime().msecsTo(due) + cDueMarginMsecs, qint64(cRetryTimerMsecs) + cDueMarginMsecs));
    m_TimerIntervalMsecs = interval;
    m_TimerID = startTimer(interval, Qt::PreciseTimer);
    // startTimer() returns 0 on failure; the flag then stays false and a later call can try again.
    m_TimerActive = m_TimerID != 0;
}

// The worker has a single timer, so the event's ID is not looked at. The run it starts kills that
// timer first.
void CFSJobArchiver::timerEvent(QTimerEvent *event)
{
    Q_UNUSED(event);
    if (m_Delayed)
        startProcessing();
}

// Due times are compared with the archiver's clock wherever this class needs the time, so both
// sides of a comparison move together; UTC system time stands in when there is no archiver.
QDateTime CFSJobArchiver::currentTime() const
{
    return m_Archiver ? m_Archiver->currentTime() : QDateTime::currentDateTimeUtc();
}

// ---- Shared steps ----------------------------------------------------------------------------

CFSFilter *CFSJobArchiver::fsFilter(unsigned int spaceID)
{
    // Keeps the filter pointer, without owning it, until finalize(). A missing filter is not
    // remembered, so the next job of the space asks for it again.
    const auto it = m_SpaceFilters.constFind(spaceID);
    if (it != m_SpaceFilters.constEnd())
        return it.value();
    CFSFilter *filter = CSingleton<CFileSystemFilter>::instance()->getSpaceFilter(spaceID);
    if (filter)
        m_SpaceFilters.insert(spaceID, filter);
    return filter;
}

// Sends the events in list order and leaves the list empty. The receivers get a copy and the
// original is deleted here, so a caller must not keep pointers to the events.
bool CFSJobArchiver::emitEvents(QList<AEvent *> &events)
{
    CExternalSpaceController *spaces = CSingleton<CExternalSpaceController>::instance();
    while (!events.isEmpty()) {
        AEvent *event = events.takeFirst();
        if (!event)
            continue;
        // Stays false if the space is unknown to the controller; the event itself is sent either
        // way, just without the eventOutStarted before it.
        bool transferEnabled = false;
        if (spaces && spaces->getTransferEnabledForSpace(event->getSpaceID(), transferEnabled)
            && transferEnabled)
            emit eventOutStarted(quint32(static_cast<unsigned char>(event->getClassTypeID())));
        CGuardedHandOver::emitCopy(this, &CFSJobArchiver::newEvent, event);
        IGuardedEmit::deleteEvent(event);
    }
    return true;
}

// The counterpart of emitEvents(): deletes the events without sending them.
void CFSJobArchiver::cleanUpEvents(QList<AEvent *> &events)
{
    while (!events.isEmpty()) {
        AEvent *event = events.takeFirst();
        if (event)
            IGuardedEmit::deleteEvent(event);
    }
}

void CFSJobArchiver::generateScanJob(unsigned int spaceID, bool alreadyScanned, bool afterFailure,
    const QString &directory, const CFileSystemScanJob::_ScanStrategy_ &strategy,
    const CFileSystemScanJob::_ScanType_ &scanType, const CFileSystemScanJob::_JobCreatorType_ &creator)
{
    if (afterFailure) {
        if (!m_ScanOnFailure) {
            QV_LOG_WARNING << "skipping scan after failure (scanOnFailure disabled) ...";
            return;
        }
        // Keeps a failure from feeding itself: checkExistingPath() passes the job's
        // m_IsScanAfterFailure here, so a job marked that way does not ask for yet another scan.
        if (alreadyScanned) {
            QV_LOG_WARNING << "skipping scan after failure (already scanned) ...";
            return;
        }
        QV_LOG_WARNING << "scan after failure ...";
    }
    QString rootPath;
    QString globalID;
    if (!m_SpaceDataCache.getSpacePath(spaceID, rootPath, dataBase()))
        return;
    CExternalSpaceController *spaces = CSingleton<CExternalSpaceController>::instance();
    if (!spaces || !spaces->getGlobalIDForSpace(spaceID, globalID))
        return;
    QV_LOG_DEBUG << "producing scanjob for Space:" << rootPath << "with ID:" << spaceID
                 << "to scan directory:" << directory;
    // An empty directory means the whole space, scanned from its root. As with events, a copy is
    // sent and the original deleted.
    CFileSystemScanJob *job = new CFileSystemScanJob(strategy, scanType, creator,
        directory.isEmpty() ? rootPath : directory, rootPath, globalID.toLatin1(), spaceID, afterFailure);
    CGuardedHandOver::emitCopy(this, &CFSJobArchiver::newFileSystemScanJob, job);
    IGuardedEmit::deleteEvent(job);
}

bool CFSJobArchiver::multipleNamesExistsInFS()
{
    if (!m_CurrentJob)
        return false;
    QString rootPath;
    m_SpaceDataCache.getSpacePath(m_CurrentJob->m_SpaceID, rootPath, dataBase());
    QString folder = CPathOperations::makeAbsolutePath(rootPath, m_CurrentJob->m_TargetPath, false);
    if (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);

    // Names are compared byte for byte: on this platform "a" and "A" are two items, and a name is
    // never a wildcard pattern.
    const QString &name = m_CurrentJob->m_TargetName;
    const QString masked = CPathOperations::placeholderName(name);
    // Hidden items are listed, symbolic links are not.
    const QStringList entries = QDir(folder).entryList(
        QDir::Dirs | QDir::Files | QDir::NoSymLinks | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDir::Name);
    QStringList sameNames;
    QStringList maskedNames;
    for (const QString &entry : entries) {
        // The exact name is tested first, so where the placeholder form equals the name itself,
        // the entry counts as the same name and not as a masked one.
        if (entry == name)
            sameNames.append(entry);
        else if (entry == masked)
            maskedNames.append(entry);
    }
    if (sameNames.size() > 1)
        QV_LOG_WARNING << "fileNames in fs:"
                       << QStringLiteral("(%1)").arg(sameNames.join(QStringLiteral(", ")));
    // For a folder job one entry in placeholder form is enough to answer true; for a file job it
    // is ignored.
    if (m_CurrentJob->isDirectoryJob() && !maskedNames.isEmpty()) {
        QV_LOG_WARNING << "masked fileNames in fs:" << maskedNames;
        return true;
    }
    return sameNames.size() > 1;
}

// Compares the item the job found on disk with the database row of m_FileID, which must be set by
// then. True lets the caller go on. False with mismatch set means the two cannot be the same item;
// false without it covers a failed lookup, a differing name or a failed deletion.
bool CFSJobArchiver::checkExistingPath(bool &mismatch, bool scanOnNameMismatch)
{
    mismatch = false;
    if (!m_CurrentJob)
        return false;
    // A deletion has no item on disk whose ID could be compared, so such a job is refused by an
    // assertion.
    if (m_CurrentJob->m_JobType == CFSJobTypes::eDeleteDirectory
        || m_CurrentJob->m_JobType == CFSJobTypes::eDeleteFile)
        qvThrowAssert("!m_CurrentJob->isDeleteJob()", __FILE__, __LINE__);

    const quint32 spaceID = m_CurrentJob->m_SpaceID;
    QString rootPath;
    QByteArray key;
    bool fat = false;
    CDBFileEntry entry;
    if (!m_SpaceDataCache.getSpaceData(spaceID, rootPath, key, fat, dataBase())
        || !dataBase()->getFileEntryByLocalID(spaceID, m_CurrentJob->m_FileID, entry))
        return false;

    const bool isDirInFS = m_CurrentJob->isDirectoryJob();
    const bool isDirInDB = entry.isDirectory();
    // The job type speaks for the disk, the row for the database: a folder x replaced by a file x
    // ends here.
    if (isDirInFS != isDirInDB) {
        QV_LOG_WARNING << "isDirInFS:" << (isDirInFS ? "true" : "false")
                       << "isDirInDB:" << (isDirInDB ? "true" : "false");
        mismatch = true;
        return false;
    }
    // The same file system ID settles it; a differing name is not looked at.
    if (m_CurrentJob->m_TargetFSID == entry.getFSID())
        return true;
    if (multipleNamesExistsInFS()) {
        QV_LOG_WARNING << "multiple names exists in fs ...";
        mismatch = true;
        return false;
    }
    // Same name but another ID, for instance 200 on disk and 100 in the row: a program may save by
    // writing a new file and renaming it over the old one. Normally the row takes the new ID and
    // its history goes on.
    if (m_CurrentJob->m_TargetName == entry.getName()) {
        QV_LOG_WARNING << "found replaced file/dir ...";
        const bool fileJob = m_CurrentJob->m_JobType == CFSJobTypes::eCreateFile
            || m_CurrentJob->m_JobType == CFSJobTypes::eModifyFile;
        CIniFileSettings *settings = CIniFileSettings::instance();
        if (fileJob && settings && settings->isAlwaysCreateVersionForReplacedFiles() == 0) {
            QV_LOG_DEBUG << "deleting db entry ...";
            // With the setting at 0 the old row goes instead. The job is a deletion from here on,
            // so a caller must not rely on the type it had before, and true then means that the
            // deletion succeeded.
            m_CurrentJob->toJob(CFSJobTypes::eDeleteFile, CModuleTypes::eArchiver);
            return processDeleteJob();
        }
        if (!dataBase()->setFSID(spaceID, m_CurrentJob->m_FileID, m_CurrentJob->m_TargetFSID))
            QV_LOG_CRITICAL << "failed to update fsID ...";
        return true;
    }
    QV_LOG_WARNING << "(nameInFS != nameInDB):" << m_CurrentJob->m_TargetName << entry.getName();
    if (scanOnNameMismatch)
        generateScanJob(spaceID, m_CurrentJob->m_IsScanAfterFailure, true, QString(),
            CFileSystemScanJob::DefaultStrategy, CFileSystemScanJob::Equalize, CFileSystemScanJob::Archiver);
    return false;
}

// Runs one step so that no failure reported through the guard leaves it: the answer is just false.
// A retryable database error also sets m_RetryCurrentJob, by which processJob() delays the job
// instead of deleting it. A body that returns false without an exception leaves the flag alone.
bool CFSJobArchiver::runGuardedStep(
    const char *function, const char *stepName, const std::function<bool()> &body)
{
    bool result = false;
    const bool ok = qvExceptionGuard(function, stepName, "Unkown exception.", [&] {
        try {
            result = body();
        } catch (CException *e) {
            noteFailure(e);
            throw;
        }
    });
    return ok && result;
}

bool CFSJobArchiver::isRetryableError(const CException *exception)
{
    if (!exception)
        return false;
    // A commit whose answer was lost while no server answered may or may not have gone through:
    // the job waits and is done again once the server answers, and what it finds recorded then
    // (the file's row and version as the disk shows them) it does not record twice.
    if (CDBConnection::isOutcomeUnknown(exception))
        return true;
    // Opens a connection if none exists, since the connection object is what judges the error.
    CDBConnection &connection = dataBase()->dbConnection();
    // The two casts pick the matching overload; any other kind of exception counts as lasting, and
    // its job is not tried again.
    if (const auto *transaction = dynamic_cast<const Exceptions::CDataBaseTransactionError *>(exception))
        return connection.checkErrorForRetry(transaction);
    if (const auto *api = dynamic_cast<const Exceptions::CDBAPIException *>(exception))
        return connection.checkErrorForRetry(api);
    return false;
}

// Makes the connection on first use and lets the hook see it before anyone else does.
// startProcessing() deletes it at the end of a run, so a pointer from here must not be kept beyond
// that.
CDBFileSystemAPI *CFSJobArchiver::dataBase()
{
    if (!m_DataBase) {
        m_DataBase = new CDBFileSystemAPI(CDBFileSystemAPI::threadConnectionName(), m_DataBaseName);
        if (m_DataBaseHook)
            m_DataBaseHook(m_DataBase);
    }
    return m_DataBase;
}

// Unlike the database connection, this helper is kept from run to run until finalize().
CFSOperations *CFSJobArchiver::fileSystem()
{
    if (!m_FileSystem)
        m_FileSystem = new CFSOperations();
    return m_FileSystem;
}

CArchiver *CFSJobArchiver::archiver() const
{
    return m_Archiver;
}

// Looks at the root once more for a step, as it may have gone away since processJob() checked it.
// On failure it just sets the retry flag and leaves the job in hand; the step has to return, and
// the job is delayed afterwards.
bool CFSJobArchiver::spaceRootForStep(quint32 spaceID, const char *jobKind, QString &root, bool &fat)
{
    QByteArray key;
    if (m_SpaceDataCache.getSpaceData(spaceID, root, key, fat, dataBase())
        && CSpacePathGuard::isSpaceAvailable(root))
        return true;
    QV_LOG_WARNING << "space root unavailable," << jobKind << "job waits:" << spaceID << root;
    m_RetryCurrentJob = true;
    return false;
}
