#pragma once

#include "EventsAndMessages/ASerializeFactory.h"
#include "QV2Interfaces/IEventProducer.h"
#include "QV2Interfaces/IGuiNotificationProducer.h"
#include "QV2Interfaces/IHistoryEventProducer.h"
#include "QV2Interfaces/IScanJobProducer.h"
#include "cryptography/CBlobConverter.h"
#include "jobs/CArchiveJob.h"
#include "jobs/CFileSystemScanJob.h"
#include "spaceFacts/CSpaceDataCache.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

class AEvent;
class CArchiver;
class CDBFileEntry;
class CDBFileSystemAPI;
class CException;
class CFSFilter;
class CFSOperations;
class QTimerEvent;

// A job worker of the archiver: turns the archive jobs of the archiver's queues into versions,
// blobs, database changes and outgoing events. Two exist: the normal worker (delayed false) runs
// one pass of startProcessing() per start of its one-shot thread; the delayed worker (delayed
// true) lives in an event-loop thread and runs on request and on its own retry timer.
//
// Every job passes processJob(), which refuses a job whose paths could lead out of its space, and
// keeps the jobs of a space whose root folder is unavailable waiting: such a space never gets a
// deletion or a move recorded against a missing root. The job steps (create, archive, delete,
// move, presentation files) are members of this class, each in its own source file, and share
// the steps declared under "Shared steps".
class CFSJobArchiver : public QObject,
                       public IEventProducer,
                       public IGuiNotificationProducer,
                       public IScanJobProducer,
                       public IHistoryEventProducer
{
    Q_OBJECT

public:
    // A delayed job delayed more often than this is reported once as held up (a file kept open for
    // hours, a root that stays away). It is not given up: it goes on waiting on its own, and the
    // other jobs of its space are not touched.
    static const unsigned int C_DELAY_COUNT_MAX = 500;

    CFSJobArchiver(QObject *parent, const CArchiver *archiver, bool delayed);
    ~CFSJobArchiver() override;

    QObject *getIEventProducer() const override;
    QObject *getIGuiNotificationProducer() const override;
    QObject *getIScanJobProducer() const override;
    QObject *getIHistoryEventProducer() const override;

    bool isDelayedWorker() const { return m_Delayed; }
    // The database the worker works in; empty (the default) for the configured one. Takes effect
    // when the worker next opens its connection (at the first job of a run).
    void setDataBaseName(const QString &dataBaseName);
    // Called in the worker's thread with every database access the worker makes (one per run),
    // before its first use; lets a test install a fault hook on the worker's connection.
    typedef std::function<void(CDBFileSystemAPI *)> TDataBaseHook;
    void setDataBaseHook(const TDataBaseHook &hook);

public slots:
    // Works the queue off until no job is left or the loop must pause; always false.
    virtual bool startProcessing();
    // Releases what the worker holds (finalize()); always true.
    virtual bool stopProcessing();

signals:
    void newFileSystemScanJob(CFileSystemScanJob *job);
    void doActivateSpace(quint32 spaceID);
    void newEvent(AEvent *event);
    void doDeleteFileFinally(quint32 spaceID, const QString &globalVersionID);
    void doReDownloadBlob(quint32 spaceID, const QString &globalVersionID, const QString &fileName);
    void refreshDBPathInfo(quint32 spaceID, const QString &path);
    void doUpdateVersionsByPath(quint32 spaceID, const QString &path);
    void refreshTrash(quint32 spaceID, int trashedFiles, quint64 trashedFileSize);
    void conflictDetected(quint32 spaceID, const QString &path, const QString &name);
    void nameCollisionDetected(quint32 spaceID, const QString &path, const QString &name);
    void eventInStarted(quint32 eventType);
    void eventInFinished(quint32 eventType);
    void eventOutStarted(quint32 eventType);
    void eventOutFinished(quint32 eventType);
    void newHistoryEvent(AEvent *event);

public:
    // ---- Groups of small files -----------------------------------------------------------
    // The delayed worker takes the due file creations and changes waiting at the front of a
    // space's queue together (at most this many) and records the versions of the small ones among
    // them (files up to C_GROUP_MAX_FILE_BYTES) in one transaction: one commit for the group.
    static const int C_GROUP_MAX_JOBS = 64;
    static const qint64 C_GROUP_MAX_FILE_BYTES = 1048576;
    struct SPendingVersion;
    struct SVersionGroup;
    // The most jobs a group takes; 1 works every job on its own.
    void setGroupMaxJobs(int jobs) { m_GroupMaxJobs = qMax(1, jobs); }

    // ---- Processing loop -------------------------------------------------------------------
    // Releases the retry timer, the database and file access, the job in hand, the filter
    // hash and the space data cache. Waits for a run in progress.
    void finalize();
    // Dispatches the job in hand by its type after the availability, containment and filter
    // tests, then releases it (or delays it when it must wait or a retryable error ended the
    // step). The result of the step that ran, else whether the space root was found.
    bool processJob();
    // Hands the job in hand to the archiver's delayed queue as one that waits for a passing reason,
    // whatever its kind; the worker's reference goes along.
    void delayCurrentJob();
    // Releases the job in hand (reporting the end of a delayed or forced job).
    void cleanUpCurrentJob();
    // Once the worker's thread was ended by force: the job it was cut off in, and the jobs of a
    // group it was working, wait in the delayed queue for the next run instead of being released
    // with the worker's state.
    void requeueCutOffJob();
    // Lets go of the jobs an unfinished group holds: delayed again (`requeue`) or released.
    void releaseGroupJobs(bool requeue);
    // Does nothing; true.
    bool initialize();
    // processJob(), marking the job in hand for another try when a retryable database error
    // escapes it.
    void processJobMarkingRetry();
    // Works the jobs of one space (due file jobs in service order, the caller's references) under
    // one space lock: each goes through processJob() as alone, except that the version of a small
    // file waits in the group, and the group is recorded at the end. True when the run must end
    // (the space was locked: the jobs wait in the delayed queue).
    bool processGroup(const QList<CArchiveJob *> &jobs);
    // Records the open group's versions in one transaction, then hands on their events in order
    // and releases their jobs. After any failure the group is rolled back (no version of it stays,
    // nor a blob of one) and each of its jobs is worked on its own, as without a group.
    void recordGroup();

    // ---- Shared steps ----------------------------------------------------------------------
    // The space's filter from the filter manager, remembered per space; null when none.
    CFSFilter *fsFilter(unsigned int spaceID);
    // Emits a guarded copy of every event of the list on newEvent and releases the list's
    // references; the list is empty afterwards. True.
    bool emitEvents(QList<AEvent *> &events);
    // Releases every event of the list without emitting it; the list is empty afterwards.
    void cleanUpEvents(QList<AEvent *> &events);
    // Asks the scanner for a scan of `directory` (the whole space when empty).
    void generateScanJob(unsigned int spaceID, bool alreadyScanned, bool afterFailure,
        const QString &directory, const CFileSystemScanJob::_ScanStrategy_ &strategy,
        const CFileSystemScanJob::_ScanType_ &scanType, const CFileSystemScanJob::_JobCreatorType_ &creator);
    // Whether the target folder of the job in hand holds several entries whose names equal the
    // job's target name up to case (or, for a folder, a masked form of it).
    bool multipleNamesExistsInFS();
    // Compares the target of a create or modify job with its database entry; `mismatch` tells
    // a kind or name collision.
    bool checkExistingPath(bool &mismatch, bool scanOnNameMismatch);
    // Runs the work of one job step inside the archiver's catch frame: anything thrown is
    // logged as "Failed to " and `stepName` and the step reports false. A retryable database
    // error (lock wait, deadlock, lost connection) also marks the job in hand for another try:
    // processJob() then delays it instead of releasing it.
    bool runGuardedStep(const char *function, const char *stepName, const std::function<bool()> &body);
    // Whether the exception is a database error after which the same work may succeed later, or
    // one whose work may or may not be done (its outcome settled by doing it again later).
    bool isRetryableError(const CException *exception);
    // After a failure of the job in hand: a retryable one marks it for another try, and a file's
    // creation whose outcome is not known is noted, so that its next try looks first.
    void noteFailure(const CException *exception);
    // The current time in UTC from the archiver's clock.
    QDateTime currentTime() const;
    // The space's root and FAT flag for a job step, only while the space is available; otherwise
    // logs that the `jobKind` job waits, marks the job in hand for another try and answers false,
    // so that no step builds a path on a missing root.
    bool spaceRootForStep(quint32 spaceID, const char *jobKind, QString &root, bool &fat);

    // The worker's database access and file operations, made on first use in the worker's thread.
    CDBFileSystemAPI *dataBase();
    CFSOperations *fileSystem();
    CArchiver *archiver() const;

    // ---- Create jobs -------------------------------------------------------------------
    bool processCreateJob();
    bool processInternalCreateDirectoryJob();

    // ---- Archiving a file or version -----------------------------------------------------
    bool processInternalCreateFileOrVersion();
    bool hashBlob(const QString &folder, const QString &name, QByteArray &digest);
    // The statements of one version inside the open transaction (the file or version row, the
    // fingerprints, the stored event) and the blob put in its place; false when the blob could not
    // be placed. `folderIDs` (may be null) holds containing folders already looked up.
    bool recordVersion(SPendingVersion &version, QHash<QString, unsigned int> *folderIDs);
    // The creations of a group inside its open transaction, in one statement per kind (their
    // events queued, their blobs placed); a creation that cannot go with them is marked kept out.
    // False when a blob could not be placed.
    bool recordCreationsTogether(
        const QVector<SPendingVersion *> &creations, QHash<QString, unsigned int> &folderIDs);
    // Creations of the group whose folder is not recorded yet, each on its own in the group's
    // transaction (their folders recorded with them); false when a blob could not be placed.
    bool recordInNewFolders(
        const QVector<SPendingVersion *> &versions, QHash<QString, unsigned int> &folderIDs);
    // After the commit: hands the version's events on in order, and reports a conflict.
    void finishVersion(SPendingVersion &version);
    // After the commit: an edit recorded at a later time than its file's (the database ranks the
    // person's edit above the version the device showed) gives the file that time, unless the file
    // changed since it was read.
    void keepRecordedTime(const SPendingVersion &version);
    // Whether the file `name` in `folder`, of `size` and `modified` time, holds the version recorded
    // in the folder with `recordedSize`, `recordedTime` and `fingerprint` (so that it is no change,
    // e.g. the synchroniser's own write of that version): a size of its own is a change; equal sizes
    // are decided by content whenever the times match or digests are asked for, by time otherwise.
    bool isRecordedContent(const QString &folder, const QString &name, qint64 size, const QDateTime &modified,
        qint64 recordedSize, const QDateTime &recordedTime, const QByteArray &fingerprint, bool fat);
    // Whether the file in `folder` holds the entry's current version (the comparison above);
    // `versionID` is that version's id, 0 when the entry has none.
    bool holdsCurrentVersion(quint32 spaceID, unsigned int fileID, const QString &folder, const QString &name,
        qint64 size, const QDateTime &modified, bool fat, unsigned int &versionID);
    void createBlobErrorEventAndEmitToHistory(unsigned int spaceID, unsigned int localID, const QString &path,
        const QString &name, const QString &globalCreatorID, const QString &errorMessage);

    // ---- Delete jobs -----------------------------------------------------------------------
    bool processDeleteJob();
    // The removal of a folder reported after another folder was made in its place: the entry at
    // the place stays (with the id of the folder there, `folderFSID`), what stood below it and no
    // longer stands on disk goes into the trash. What the new folder holds and is archived stays.
    bool trashWhatLeftWithTheFolder(unsigned int spaceID, const QString &spaceRoot, const QString &path,
        const QString &name, unsigned int folderID, quint64 folderFSID, bool takeOverFolder,
        const QDateTime &deleteTime, const QByteArray &deviceID);
    // The live entries below the folder at path and name; false when they cannot be read.
    bool contentBelow(
        unsigned int spaceID, const QString &path, const QString &name, QList<CDBFileEntry> &entries);
    // Whether the item an entry describes stands on disk (same kind, same id, not a link).
    bool standsOnDisk(const QString &spaceRoot, const CDBFileEntry &entry);
    void signalRefreshTrash(unsigned int spaceID);

    // ---- Move and rename jobs --------------------------------------------------------------
    bool processMoveAndOrRenameJob();
    // Whether the folder a move or rename goes into has its row (a full path "/a/b/"; "/" too).
    bool isMoveTargetFolderRecorded(quint32 spaceID, const QString &folderPath);
    // Whether the item at the path has a file-system id other than `fsID` (false when it cannot be
    // read or `fsID` is 0).
    bool isAnotherItemOnDisk(const QString &absolutePath, quint64 fsID);
    // A file job whose place is empty because the file moved meanwhile, the move already
    // recorded (a settling modification, a creation reported before a rename): the job follows
    // the live entry recorded with its file-system id to where that file stands now. eFollowed
    // when it did, eGone when neither the place nor the id is recorded any more (the removal is
    // in the archive), eSuperseded when the job's entry moved and stands recorded with the file
    // now at its place (the job's own file was replaced since), eNotFollowed otherwise.
    enum EFollow
    {
        eNotFollowed,
        eFollowed,
        eGone,
        eSuperseded
    };
    EFollow followRecordedMove(const QString &spaceRoot);
    // A folder job whose place is empty and unrecorded while the live folder recorded with the
    // job's file-system id stands at its recorded place elsewhere: the folder moved on since it
    // was reported (through one of our own staging names, or a move the synchroniser applied and
    // recorded), and the report of that move carries the change. False when anything is recorded
    // at the job's place, the id is unknown, or the recorded place does not hold that folder.
    bool folderMovedOn(const QString &spaceRoot);
    // Turns the create job in hand into the move of the live file recorded with the job's
    // file-system id when that file's recorded place no longer holds it; true when it did. The
    // recorded file is the one the job's look found by its id.
    struct SItemLook;
    bool becomesMoveOfKnownFile(const QString &spaceRoot, const SItemLook &look);
    // What the database records at the job in hand's place and by its file-system id: from the
    // rows the open group read for its jobs while nothing was written since, else from one read
    // (for the job and, in a group, the jobs still waiting in it).
    void lookAtCurrentItem(SItemLook &look);

    // ---- Presentation files opened without saving ----------------------------------------
    bool processCreateFileVersionPresentation();

protected:
    // The delayed worker's retry: a new run.
    void timerEvent(QTimerEvent *event) override;

    // Whether every path and name the job in hand uses lies inside the space under `spaceRoot`;
    // logs and answers false for a job that must be refused.
    bool isCurrentJobContained(const QString &spaceRoot) const;
    // Starts the delayed worker's retry timer unless it runs: 2000 ms, or for a job that is not
    // due yet just past its due time when that comes sooner (`due`, null for none).
    void startRetryTimer(const QDateTime &due = QDateTime());
    // After an exception left a job in hand: delays it when it may succeed later, else releases it.
    void settleCurrentJobAfterFailure();

    CArchiver *m_Archiver;
    ASerializeFactory m_SerializeFactory;
    CBlobConverter m_BlobConverter;
    CDBFileSystemAPI *m_DataBase;
    CFSOperations *m_FileSystem;
    CSpaceDataCache m_SpaceDataCache;
    QHash<unsigned int, CFSFilter *> m_SpaceFilters;
    bool m_ScanOnFailure;
    bool m_HashCompareBlobs;
    QMutex m_Mutex;
    bool m_TimerActive;
    int m_TimerID;
    // The period the retry timer was last started with, in milliseconds.
    int m_TimerIntervalMsecs;
    bool m_Delayed;
    CArchiveJob *m_CurrentJob;
    // Set by a retryable failure of a step of the job in hand; read and cleared by processJob().
    bool m_RetryCurrentJob;
    QString m_DataBaseName;
    TDataBaseHook m_DataBaseHook;
    // The group being worked (processGroup), null otherwise.
    std::unique_ptr<SVersionGroup> m_Group;
    int m_GroupMaxJobs;

private:
    CFSJobArchiver(const CFSJobArchiver &) = delete;
    CFSJobArchiver &operator=(const CFSJobArchiver &) = delete;
};
