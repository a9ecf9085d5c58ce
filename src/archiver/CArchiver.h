#pragma once

#include "QV2Interfaces/IArchiveJobConsumer.h"
#include "QV2Interfaces/IDelayedFileInfoProducer.h"
#include "QV2Interfaces/IStatusInfoProducer.h"
#include "archiver/CArchiverJobQueue.h"
#include "jobs/CArchiveJob.h"
#include "threading/CBasicThread.h"

#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class CArchiveThreadManagement;
class IEventConsumer;
class IGuiNotificationConsumer;
class IHistoryEventConsumer;
class IScanJobConsumer;

// The event-loop thread in which the archiver's queue worker lives.
class CArchiverDeamonThread : public CBasicThread
{
    Q_OBJECT

public:
    explicit CArchiverDeamonThread(QObject *parent = nullptr);
    ~CArchiverDeamonThread() override;
};

// The archiver's queue worker: receives every archive job, keeps the queue of new jobs and the
// queue of delayed jobs (per space), hands jobs to the two job workers and takes back the ones
// they postpone, drops jobs of deactivated spaces, announces delayed files and reports the
// module's status. The job workers call the queue operations directly from their own threads;
// three mutexes keep that safe.
//
// Every decision that depends on time (the delay schedule, forcing, waking a delayed twin, and
// the job workers' due-time test) takes "now" from currentTime(), which a test may replace with
// setClock() so that no test sleeps through the delay schedule.
class CArchiver : public QObject,
                  public IArchiveJobConsumer,
                  public IDelayedFileInfoProducer,
                  public IStatusInfoProducer
{
    Q_OBJECT

public:
    typedef std::function<QDateTime()> TClock;

    // Whether the archiver starts job workers. Without them the queues work alone: jobs wait until
    // someone takes them (used where the queues are driven by hand).
    enum _WorkerMode_
    {
        eWithWorkers = 0,
        eWithoutWorkers = 1
    };
    typedef _WorkerMode_ TWorkerMode;

    // The shortest and the longest wait of a delayed job, in seconds.
    static constexpr int C_DELAY_SECONDS_DELTA = 2;
    static constexpr int C_MAX_DELAY_SECONDS_DELTA = 60;

    explicit CArchiver(TWorkerMode mode = eWithWorkers);
    ~CArchiver() override;

    QObject *getIArchiveJobConsumer() const override;
    QObject *getIDelayedFileInfoProducer() const override;
    QObject *getIStatusInfoProducer() const override;

    // ---- Clock ------------------------------------------------------------------------------
    // Replaces the source of "now" (null restores the system clock). Any thread.
    void setClock(const TClock &clock);
    // "Now" in UTC from the clock.
    QDateTime currentTime() const;
    // The wait in seconds before a job's next due time, given its delay count before the delay.
    static int delaySecondsForCount(int delayCount);

    // ---- Queues (called by the job workers from their threads) -----------------------------
    // The next new job, one space after the other; false when none. Jobs of a deactivated space
    // met on the way are dropped. The caller owns the job afterwards.
    bool getNextArchiveJob(CArchiveJob **job);
    bool getNextDelayedArchiveJob(CArchiveJob **job);
    // Delays the job by the schedule and queues it in the delayed queue; takes the caller's
    // reference.
    // `afterFailure`: the job's try failed or could not run for a passing reason (another
    // connection's locks, the database server gone, its space root away) and it waits for
    // another; whatever its kind, only a file's delay is announced.
    void delayArchiveJob(CArchiveJob *job, bool afterFailure = false);
    // A file's creation whose commit lost its answer while no server answered: whether it was
    // recorded is not known, and its next try looks first. Noted, and taken (forgotten) by that
    // try; any thread.
    void noteOutcomeUnknown(quint32 spaceID, const QString &path, const QString &name);
    bool takeOutcomeUnknown(quint32 spaceID, const QString &path, const QString &name);
    // The due file creations and changes at the front of the space's delayed queue, in service
    // order, at most `max`: the taking stops at the first job of another kind or not due at `now`,
    // so that no job passes a deletion or move queued before it. The caller owns the jobs.
    QList<CArchiveJob *> takeDueFileJobs(quint32 spaceID, const QDateTime &now, int max);
    // Whether the job is a file creation or change whose due time has come at `now`.
    static bool isDueFileJob(const CArchiveJob *job, const QDateTime &now);
    // Puts a delayed job back as it is (not due yet, or its space was locked); takes the
    // caller's reference.
    void insertDelayedArchiveJob(CArchiveJob *job);
    // Announces a file job as delayed or no longer delayed.
    void signalDelayedInfo(CArchiveJob *job, bool delayed);

    // ---- Spaces (the facade, from the GUI thread) ---------------------------------------------
    // Makes the delayed file jobs of the space (0: of every space) due now, forced.
    void forceAllDelayedJobs(quint32 spaceID);
    void activateSpace(quint32 spaceID);
    void deactivateSpace(quint32 spaceID);
    bool isSpaceExcluded(quint32 spaceID) const;
    void removeAllJobs(quint32 spaceID);
    void removeAllArchiveJobsForSpace(quint32 spaceID);
    void removeAllDelayedJobsForSpace(quint32 spaceID);

    // ---- Queries ------------------------------------------------------------------------------
    bool archiveJobsExists() const;
    bool delayedArchiveJobsExists() const;
    int getArchiveJobSpaceCount() const;
    // Number of queued jobs of the space (0: of every space).
    int getArchiveJobCount(quint32 spaceID = 0) const;
    int getDelayedJobCount(quint32 spaceID = 0) const;

    // ---- Consumers of the job workers' signals -------------------------------------------------
    bool registerEventConsumer(IEventConsumer *consumer);
    bool unregisterEventConsumer(IEventConsumer *consumer);
    bool registerGuiNotificationConsumer(IGuiNotificationConsumer *consumer);
    bool unregisterGuiNotificationConsumer(IGuiNotificationConsumer *consumer);
    bool registerScanJobConsumer(IScanJobConsumer *consumer);
    bool unregisterScanJobConsumer(IScanJobConsumer *consumer);
    bool registerHistoryEventConsumer(IHistoryEventConsumer *consumer);
    bool unregisterHistoryEventConsumer(IHistoryEventConsumer *consumer);

    // The thread management (null without workers).
    CArchiveThreadManagement *threadManagement() const { return m_ThreadManagement.get(); }

    // Releases every queued job.
    void finalize();

public slots:
    void onNewArchiveJob(CArchiveJob *job) override;
    void startUp();
    void shutDown();
    void onStartDelayed();

signals:
    void startingUp(quint32 type, quint32 spaceID = 0);
    void started(quint32 type, quint32 spaceID = 0);
    void shuttingDown(quint32 type, quint32 spaceID = 0);
    void shutDown(quint32 type, quint32 spaceID = 0);
    // Emitted by the job workers through this object around each job they process.
    void busy(quint32 type, quint32 spaceID = 0);
    void ready(quint32 type, quint32 spaceID = 0);
    void abort(quint32 type, quint32 spaceID = 0);
    void overload(quint32 type, quint32 spaceID = 0);

    void doStartDelayed();
    void fileDelayed(quint32 spaceID, const QString &path, const QString &name, quint32 fileID);
    void fileUnDelayed(quint32 spaceID, const QString &path, const QString &name, quint32 fileID);

private:
    void insertNewArchiveJob(CArchiveJob *job);
    // Hands out the next job of a queue; `mutex` guards `queue`.
    bool takeNextJob(QMutex &mutex, CArchiverJobQueue<CArchiveJob> &queue, CArchiveJob **job);
    // Forces the delayed file jobs of one space; under m_DelayedJobsMutex.
    void internalForceAllDelayedJobs(quint32 spaceID);
    void startFSArchiver();
    void startDelayedArchiver();

    mutable QMutex m_ArchiveJobsMutex;
    mutable QMutex m_DelayedJobsMutex;
    mutable QMutex m_ExcludedSpacesMutex;
    CArchiverJobQueue<CArchiveJob> m_ArchiveJobs;
    CArchiverJobQueue<CArchiveJob> m_DelayedJobs;
    // Held by pointer so that users of the queues need not see the job workers; a QObject child of
    // this object, stopped and destroyed before the queues are emptied.
    std::unique_ptr<CArchiveThreadManagement> m_ThreadManagement;
    QSet<quint32> m_ExcludedSpaces;

    mutable QMutex m_ClockMutex;
    TClock m_Clock;
    // "<space>/<path><name>" of the creations noteOutcomeUnknown noted (m_ClockMutex).
    QSet<QString> m_OutcomeUnknown;
};
