#pragma once

#include "QV2Interfaces/IScanJobConsumer.h"
#include "QV2Interfaces/IStatusInfoProducer.h"
#include "scanner/CScanThreadManagement.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>

#include <memory>

class CFileSystemScanJob;
class IArchiveJobConsumer;

// The scanner's queue of scan jobs. Receives the jobs of every producer, drops duplicates and the
// jobs of deactivated spaces, keeps the others strictly in arrival order and hands them one at a
// time to the scan worker, whose thread its thread management starts when a job is queued. Lives in
// the scanner's event-loop thread once the module has started.
//
// The worker calls getNextScanJob, getScanJobCount, scanJobsExists, isSpaceExcluded and
// onNewFileSystemScanJob directly from its own thread, and reports its work with emitBusy and
// emitReady; all of them are safe from any thread. No status signal is ever emitted while one of
// the queue's locks is held.
class CScanner : public QObject, public IScanJobConsumer, public IStatusInfoProducer
{
    Q_OBJECT

public:
    // Whether the queue starts scan workers. Without them the queue works alone: jobs wait until
    // someone takes them with getNextScanJob (used where the queue is driven by hand).
    enum _WorkerMode_
    {
        eWithWorkers = 0,
        eWithoutWorkers = 1
    };
    typedef _WorkerMode_ TWorkerMode;

    // `factory` makes the worker object (null: the program's scan worker); tests put in their own.
    explicit CScanner(TWorkerMode mode = eWithWorkers,
        const CScanThreadManagement::TWorkerFactory &factory = CScanThreadManagement::TWorkerFactory());
    ~CScanner() override;

    QObject *getIScanJobConsumer() const override;
    QObject *getIStatusInfoProducer() const override;

    // ---- Called by the worker, from its thread -----------------------------------------------
    // Takes the oldest job out of the queue; the caller owns it then (and releases it with
    // IGuardedEmit::deleteEvent). False with *job null when the queue is empty, and also when the
    // oldest job belongs to a deactivated space: that job is dropped and the current run ends (a
    // new run starts for the jobs that remain).
    bool getNextScanJob(CFileSystemScanJob **job);
    quint32 getScanJobCount() const;
    bool scanJobsExists() const;
    bool isSpaceExcluded(quint32 spaceID) const;
    // The worker's status reports, emitted as the scanner's own (type scanner, the job's space).
    // Never call them while holding a lock: a receiver in the same thread is called directly.
    void emitBusy(quint32 spaceID);
    void emitReady(quint32 spaceID);
    // The folder at the space's root is not the space's own: reported as a lost root folder, so
    // that the space shows its root-folder error and nothing is scanned there.
    void reportSpaceRootRefused(quint32 spaceID);

    // ---- Spaces (the facade, from the GUI thread) ----------------------------------------------
    // Jobs already queued stay queued; those of a deactivated space are dropped when they reach
    // the front.
    void activateSpace(quint32 spaceID);
    void deactivateSpace(quint32 spaceID);

    // ---- Consumers of the worker's archive jobs -------------------------------------------------
    bool registerArchiveJobConsumer(IArchiveJobConsumer *consumer);
    bool unregisterArchiveJobConsumer(IArchiveJobConsumer *consumer);

    // The thread management (null without workers).
    CScanThreadManagement *threadManagement() const { return m_ScanThreadManagement.get(); }

    // Releases every queued job.
    void finalize();

public slots:
    // From the producers through queued connections, and directly from the worker (a job whose
    // space was locked goes back to the end of the queue). Takes the caller's reference.
    void onNewFileSystemScanJob(CFileSystemScanJob *job) override;
    void startUp();
    void shutDown();

signals:
    void startingUp(quint32 type, quint32 spaceID = 0);
    void started(quint32 type, quint32 spaceID = 0);
    void shuttingDown(quint32 type, quint32 spaceID = 0);
    void shutDown(quint32 type, quint32 spaceID = 0);
    void ready(quint32 type, quint32 spaceID = 0);
    void busy(quint32 type, quint32 spaceID = 0);
    void abort(quint32 type, quint32 spaceID = 0);
    void overload(quint32 type, quint32 spaceID = 0);

private:
    void initialize();
    // Queues the job unless an equal one is queued; takes the caller's reference.
    void insertNewScanJob(CFileSystemScanJob *job);
    void startScanner();

    mutable QMutex m_ScanJobsMutex;
    mutable QMutex m_ExcludedSpacesMutex;
    // Oldest first; the queue owns the jobs in it.
    QList<CFileSystemScanJob *> m_ScanJobs;
    // Held by pointer so that users of the queue need not see the worker; a QObject child of this
    // object, stopped and destroyed before the queue is emptied.
    std::unique_ptr<CScanThreadManagement> m_ScanThreadManagement;
    QSet<quint32> m_ExcludedSpaces;
};
