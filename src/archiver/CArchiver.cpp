#include "archiver/CArchiver.h"

#include "QV2Interfaces/CFSJobTypes.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "archiver/CArchiveThreadManagement.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QMutexLocker>

namespace {

int archiverModule()
{
    return IStatusInfoProducer::moduleToInt(CModuleTypes::eArchiver);
}

bool isFileJob(const CArchiveJob *job)
{
    return job->m_JobType == CFSJobTypes::eCreateFile || job->m_JobType == CFSJobTypes::eModifyFile;
}

} // namespace

CArchiverDeamonThread::CArchiverDeamonThread(QObject *parent)
    : CBasicThread(true, parent, "CArchiverDeamonThread")
{
}

CArchiverDeamonThread::~CArchiverDeamonThread() = default;

CArchiver::CArchiver(TWorkerMode mode)
    : QObject(nullptr)
{
    registerInterfacePayloadMetaTypes();
    if (mode == eWithWorkers)
        m_ThreadManagement.reset(new CArchiveThreadManagement(this));
}

CArchiver::~CArchiver()
{
    // The workers take jobs from the queues until their threads have ended: stop them first.
    if (m_ThreadManagement) {
        m_ThreadManagement->shutDown();
        m_ThreadManagement.reset();
    }
    finalize();
}

QObject *CArchiver::getIArchiveJobConsumer() const
{
    return const_cast<CArchiver *>(this);
}

QObject *CArchiver::getIDelayedFileInfoProducer() const
{
    return const_cast<CArchiver *>(this);
}

QObject *CArchiver::getIStatusInfoProducer() const
{
    return const_cast<CArchiver *>(this);
}

// ---------------------------------------------------------------------------------------------
// Clock

void CArchiver::setClock(const TClock &clock)
{
    QMutexLocker locker(&m_ClockMutex);
    m_Clock = clock;
}

QDateTime CArchiver::currentTime() const
{
    TClock clock;
    {
        QMutexLocker locker(&m_ClockMutex);
        clock = m_Clock;
    }
    if (!clock)
        return QDateTime::currentDateTimeUtc();
    return clock().toUTC();
}

int CArchiver::delaySecondsForCount(int delayCount)
{
    if (delayCount >= 10)
        return C_MAX_DELAY_SECONDS_DELTA;
    return qBound(C_DELAY_SECONDS_DELTA, 4 * delayCount, C_MAX_DELAY_SECONDS_DELTA);
}

// ---------------------------------------------------------------------------------------------
// Arrival

void CArchiver::onNewArchiveJob(CArchiveJob *job)
{
    if (!job)
        return;
    if (isSpaceExcluded(job->m_SpaceID)) {
        QV_LOG_WARNING << "ignoring archive job for deactivated space with id" << job->m_SpaceID;
        IGuardedEmit::deleteEvent(job);
        return;
    }
    // A job received by several consumers is shared; the queues change their jobs (delays,
    // forcing, retyping), so they keep a private copy.
    if (job->getConnectionCount() > 1) {
        CArchiveJob *own = static_cast<CArchiveJob *>(job->copyEvent());
        IGuardedEmit::deleteEvent(job);
        job = own;
    }
    insertNewArchiveJob(job);
}

void CArchiver::insertNewArchiveJob(CArchiveJob *job)
{
    bool wokeDelayed = false;
    {
        QMutexLocker locker(&m_DelayedJobsMutex);
        CArchiveJob *delayed = m_DelayedJobs.take(job);
        if (delayed) {
            QV_LOG_DEBUG << "skipping new ArchiverJob, job already exists in delayed queue ...";
            // The twin waiting in the delayed queue stands for both: a force of either holds.
            if (job->m_Force)
                delayed->m_Force = true;
            IGuardedEmit::deleteEvent(job);
            delayed->m_DelayedUntil = currentTime();
            delayed->m_DelayCount = 1;
            // A new report means a new change: the snapshot of the last delay is stale, and the
            // wait it would set by the count (a close that comes after a look at a growing file)
            // is longer than the file needs. The next look starts the settle afresh.
            delayed->m_ChangedWhileDelayed = true;
            m_DelayedJobs.insert(delayed, false);
            wokeDelayed = true;
        }
    }
    // The starts run without a queue mutex held: a start may wait for the archiver's thread,
    // which takes these mutexes itself.
    if (wokeDelayed) {
        startDelayedArchiver();
        return;
    }
    {
        QMutexLocker locker(&m_ArchiveJobsMutex);
        m_ArchiveJobs.insert(job, false);
    }
    startFSArchiver();
}

// ---------------------------------------------------------------------------------------------
// Handing out and taking back

bool CArchiver::takeNextJob(QMutex &mutex, CArchiverJobQueue<CArchiveJob> &queue, CArchiveJob **job)
{
    if (!job)
        return false;
    QMutexLocker locker(&mutex);
    *job = nullptr;
    // A dropped job of a deactivated space does not end the hand-out: a worker stops its run at
    // "none", and the delayed one would leave the other spaces' jobs waiting with no timer set.
    while (!queue.isEmpty()) {
        CArchiveJob *next = queue.takeFirst();
        if (!next)
            continue;
        if (isSpaceExcluded(next->m_SpaceID)) {
            QV_LOG_WARNING << "ignoring archive job for deactivated space with id" << next->m_SpaceID;
            IGuardedEmit::deleteEvent(next);
            continue;
        }
        *job = next;
        return true;
    }
    return false;
}

bool CArchiver::getNextArchiveJob(CArchiveJob **job)
{
    return takeNextJob(m_ArchiveJobsMutex, m_ArchiveJobs, job);
}

bool CArchiver::getNextDelayedArchiveJob(CArchiveJob **job)
{
    return takeNextJob(m_DelayedJobsMutex, m_DelayedJobs, job);
}

bool CArchiver::isDueFileJob(const CArchiveJob *job, const QDateTime &now)
{
    return job && (job->m_JobType == CFSJobTypes::eCreateFile || job->m_JobType == CFSJobTypes::eModifyFile)
        && !(now < job->m_DelayedUntil);
}

QList<CArchiveJob *> CArchiver::takeDueFileJobs(quint32 spaceID, const QDateTime &now, int max)
{
    QList<CArchiveJob *> jobs;
    if (isSpaceExcluded(spaceID))
        return jobs;
    auto dueFileJob = [&](const CArchiveJob *job) { return isDueFileJob(job, now); };
    QMutexLocker locker(&m_DelayedJobsMutex);
    while (jobs.size() < max) {
        CArchiveJob *job = m_DelayedJobs.takeFrontIf(spaceID, dueFileJob);
        if (!job)
            break;
        jobs.append(job);
    }
    return jobs;
}

void CArchiver::delayArchiveJob(CArchiveJob *job, bool afterFailure)
{
    if (!job) {
        qvPrintAssert("job", __FILE__, __LINE__);
        return;
    }
    // What is announced is read while the job is still ours: once queued, the delayed worker may
    // take it at any moment.
    bool announce = false;
    bool fileJob = false;
    bool wasEmpty = false;
    quint32 spaceID = 0;
    QString path;
    QString name;
    quint32 fileID = 0;
    QString text;
    {
        QMutexLocker locker(&m_DelayedJobsMutex);
        // A job that changed while it waited waits the shortest delay from its fresh snapshot;
        // a file still changing on the following looks is delayed by its count again.
        const int seconds
            = job->m_ChangedWhileDelayed ? C_DELAY_SECONDS_DELTA : delaySecondsForCount(job->m_DelayCount);
        job->m_ChangedWhileDelayed = false;
        job->delay(currentTime().addSecs(seconds));
        text = job->toString();
        QV_LOG_DEBUG << "job:" << text;
        announce = job->m_DelayCount != 0;
        fileJob = isFileJob(job);
        spaceID = job->m_SpaceID;
        path = job->m_TargetPath;
        name = job->m_TargetName;
        fileID = job->m_FileID;
        wasEmpty = m_DelayedJobs.isEmpty();
        m_DelayedJobs.insert(job, false);
        QV_LOG_DEBUG << "DelayedJobs:" << m_DelayedJobs.getSize();
    }
    // Signals leave without a queue mutex held: a receiver in this thread may call back into the
    // queues (and a start of the delayed worker asks whether delayed jobs exist).
    if (announce) {
        QV_LOG_DEBUG << "true" << text;
        if (fileJob)
            emit fileDelayed(spaceID, path, name, fileID);
        else if (!afterFailure)
            qvPrintAssert("false", __FILE__, __LINE__);
    }
    if (wasEmpty)
        emit doStartDelayed();
}

void CArchiver::insertDelayedArchiveJob(CArchiveJob *job)
{
    if (!job)
        return;
    QMutexLocker locker(&m_DelayedJobsMutex);
    m_DelayedJobs.insert(job, false);
}

void CArchiver::signalDelayedInfo(CArchiveJob *job, bool delayed)
{
    if (!job) {
        qvPrintAssert("job", __FILE__, __LINE__);
        return;
    }
    QV_LOG_DEBUG << (delayed ? "true" : "false") << job->toString();
    if (!isFileJob(job)) {
        qvPrintAssert("false", __FILE__, __LINE__);
        return;
    }
    if (delayed)
        emit fileDelayed(job->m_SpaceID, job->m_TargetPath, job->m_TargetName, job->m_FileID);
    else
        emit fileUnDelayed(job->m_SpaceID, job->m_TargetPath, job->m_TargetName, job->m_FileID);
}

// ---------------------------------------------------------------------------------------------
// Spaces

void CArchiver::forceAllDelayedJobs(quint32 spaceID)
{
    QMutexLocker locker(&m_DelayedJobsMutex);
    if (spaceID != 0) {
        if (m_DelayedJobs.getSize(spaceID) != 0)
            internalForceAllDelayedJobs(spaceID);
        return;
    }
    QV_LOG_DEBUG;
    const QList<quint32> spaces = m_DelayedJobs.getSpaces();
    for (quint32 space : spaces) {
        if (space != 0)
            internalForceAllDelayedJobs(space);
    }
}

void CArchiver::internalForceAllDelayedJobs(quint32 spaceID)
{
    if (spaceID == 0) {
        qvPrintAssert("spaceID", __FILE__, __LINE__);
        return;
    }
    const QDateTime now = currentTime();
    QMutableListIterator<CArchiveJob *> it = m_DelayedJobs.getMutableListIterator(spaceID);
    while (it.hasNext()) {
        CArchiveJob *job = it.next();
        if (!job)
            continue;
        QV_LOG_DEBUG << "set force for job" << job->toString();
        if (isFileJob(job)) {
            // A forced job waits one more delay, then goes without the settled-file test. One
            // forced before and past that delay keeps its count: otherwise every further force
            // (each sync request) would make it new again, and requests coming faster than that
            // delay would hold it back for ever.
            const bool forcedBefore = job->m_Force && job->m_DelayCount > 0;
            const int count = job->m_DelayCount;
            job->m_Force = true;
            job->delay(now);
            job->m_DelayCount = forcedBefore ? count : 0;
        }
    }
}

void CArchiver::activateSpace(quint32 spaceID)
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_ExcludedSpacesMutex);
    m_ExcludedSpaces.remove(spaceID);
}

void CArchiver::deactivateSpace(quint32 spaceID)
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_ExcludedSpacesMutex);
    m_ExcludedSpaces.insert(spaceID);
}

bool CArchiver::isSpaceExcluded(quint32 spaceID) const
{
    QMutexLocker locker(&m_ExcludedSpacesMutex);
    return m_ExcludedSpaces.contains(spaceID);
}

void CArchiver::removeAllJobs(quint32 spaceID)
{
    removeAllArchiveJobsForSpace(spaceID);
    removeAllDelayedJobsForSpace(spaceID);
}

void CArchiver::removeAllArchiveJobsForSpace(quint32 spaceID)
{
    QMutexLocker locker(&m_ArchiveJobsMutex);
    m_ArchiveJobs.removeAllJobs(spaceID);
}

void CArchiver::removeAllDelayedJobsForSpace(quint32 spaceID)
{
    QMutexLocker locker(&m_DelayedJobsMutex);
    m_DelayedJobs.removeAllJobs(spaceID);
}

// ---------------------------------------------------------------------------------------------
// Queries

bool CArchiver::archiveJobsExists() const
{
    QMutexLocker locker(&m_ArchiveJobsMutex);
    return !m_ArchiveJobs.isEmpty();
}

bool CArchiver::delayedArchiveJobsExists() const
{
    QMutexLocker locker(&m_DelayedJobsMutex);
    return !m_DelayedJobs.isEmpty();
}

int CArchiver::getArchiveJobSpaceCount() const
{
    QMutexLocker locker(&m_ArchiveJobsMutex);
    return m_ArchiveJobs.getNumOfSpaces();
}

int CArchiver::getArchiveJobCount(quint32 spaceID) const
{
    QMutexLocker locker(&m_ArchiveJobsMutex);
    return spaceID == 0 ? m_ArchiveJobs.getSize() : m_ArchiveJobs.getSize(spaceID);
}

int CArchiver::getDelayedJobCount(quint32 spaceID) const
{
    QMutexLocker locker(&m_DelayedJobsMutex);
    return spaceID == 0 ? m_DelayedJobs.getSize() : m_DelayedJobs.getSize(spaceID);
}

// ---------------------------------------------------------------------------------------------
// Consumers of the job workers

#define QV_FORWARD_REGISTRATION(operation, type)                                                             \
    bool CArchiver::operation(type *consumer)                                                                \
    {                                                                                                        \
        QV_LOG_DEBUG;                                                                                        \
        return m_ThreadManagement ? m_ThreadManagement->operation(consumer) : false;                         \
    }

QV_FORWARD_REGISTRATION(registerEventConsumer, IEventConsumer)
QV_FORWARD_REGISTRATION(unregisterEventConsumer, IEventConsumer)
QV_FORWARD_REGISTRATION(registerGuiNotificationConsumer, IGuiNotificationConsumer)
QV_FORWARD_REGISTRATION(unregisterGuiNotificationConsumer, IGuiNotificationConsumer)
QV_FORWARD_REGISTRATION(registerScanJobConsumer, IScanJobConsumer)
QV_FORWARD_REGISTRATION(unregisterScanJobConsumer, IScanJobConsumer)
QV_FORWARD_REGISTRATION(registerHistoryEventConsumer, IHistoryEventConsumer)
QV_FORWARD_REGISTRATION(unregisterHistoryEventConsumer, IHistoryEventConsumer)

#undef QV_FORWARD_REGISTRATION

// ---------------------------------------------------------------------------------------------
// Start and stop

void CArchiver::startFSArchiver()
{
    if (m_ThreadManagement)
        m_ThreadManagement->startFSArchiver();
}

void CArchiver::startDelayedArchiver()
{
    if (m_ThreadManagement)
        m_ThreadManagement->startDelayedArchiver();
}

void CArchiver::startUp()
{
    emit startingUp(quint32(archiverModule()), 0);
    QV_LOG_DEBUG;
    const bool done = m_ThreadManagement ? m_ThreadManagement->startUp() : true;
    if (done)
        emit started(quint32(archiverModule()), 0);
}

void CArchiver::shutDown()
{
    emit shuttingDown(quint32(archiverModule()), 0);
    QV_LOG_DEBUG;
    const bool done = m_ThreadManagement ? m_ThreadManagement->shutDown() : true;
    if (done)
        emit shutDown(quint32(archiverModule()), 0);
}

void CArchiver::onStartDelayed()
{
    QV_LOG_DEBUG;
    startDelayedArchiver();
}

void CArchiver::finalize()
{
    QMutexLocker normal(&m_ArchiveJobsMutex);
    QMutexLocker delayed(&m_DelayedJobsMutex);
    m_ArchiveJobs.clear();
    m_DelayedJobs.clear();
}

void CArchiver::noteOutcomeUnknown(quint32 spaceID, const QString &path, const QString &name)
{
    QMutexLocker locker(&m_ClockMutex);
    m_OutcomeUnknown.insert(QString::number(spaceID) + QLatin1Char('/') + path + name);
}

bool CArchiver::takeOutcomeUnknown(quint32 spaceID, const QString &path, const QString &name)
{
    QMutexLocker locker(&m_ClockMutex);
    return m_OutcomeUnknown.remove(QString::number(spaceID) + QLatin1Char('/') + path + name);
}
