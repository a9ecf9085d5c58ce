#pragma once

#include "QV2Interfaces/IArchiveManagerStatusProducer.h"
#include "QV2Interfaces/IStatusInfoProducer.h"
#include "threading/CSingleton.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QRecursiveMutex>
#include <QString>

#include <atomic>

class QFileInfo;

class IStatusInfoConsumer;
class IArchiveCacheProgressInfoConsumer;
class CArchiveCacheWorker;
class CArchiveCacheWorkerThread;
class CDBFileSystemAPI;
class QTimerEvent;

// The archive manager: the owner of the archive folder layout and the module that runs the
// archive jobs, one at a time, in its worker thread. The check and the cache clean-up run at
// once (the clean-up also on a timer); a job that rewrites the archive folders (move, safe move,
// export, import, delete) waits until the supervisor reports that no other module uses the
// archive, runs, and gives archive access back when its thread ends.
class CArchiveManager : public QObject,
                        public IStatusInfoProducer,
                        public IArchiveManagerStatusProducer,
                        public CSingleton<CArchiveManager>
{
    Q_OBJECT
    friend class CSingleton<CArchiveManager>;

public:
    ~CArchiveManager() override;

    QObject *getIStatusInfoProducer() const override;
    QObject *getIArchiveManagerStatusProducer() const override;

    bool registerStatusInfoConsumer(IStatusInfoConsumer *consumer);
    bool unregisterStatusInfoConsumer(IStatusInfoConsumer *consumer);
    // The progress signals are the worker's: a consumer is connected to it.
    bool registerArchiveCacheProgressInfoConsumer(IArchiveCacheProgressInfoConsumer *consumer);
    bool unregisterArchiveCacheProgressInfoConsumer(IArchiveCacheProgressInfoConsumer *consumer);
    bool isStarted() const;

    // The limits the settings window offers, in bytes; -1 is unlimited.
    const QList<qint64> &getArchiveCacheSizes() const { return m_ArchiveCacheSizes; }
    int getArchiveCacheCleanupInterval() const { return m_ArchiveCacheCleanupInterval; }
    // The period of the clean-up timer; a running timer starts its period anew. For tests.
    void setArchiveCacheCleanupInterval(int milliseconds);
    // The database the manager and its jobs open their connections to; empty: the program's own.
    void setDataBaseName(const QString &name);
    // The worker object; its signals are the archive jobs' progress.
    CArchiveCacheWorker *getWorker() const { return m_Worker; }
    CArchiveCacheWorkerThread *getWorkerThread() const { return m_WorkerThread; }
    // Whether a job runs, and the job kind waiting for archive access (0: none).
    bool isWorkerBusy() const;
    int getNotedJobType() const { return m_JobType; }
    // How long a stop request waits for the worker to leave its job, twice.
    static constexpr int cShutDownTimeOut = 1000;

    // The total recorded size of the blob store (the sum of the archived versions' sizes).
    bool getArchiveSize(qint64 &size);

    // The archive-cache limit in bytes and whether the clean-up keeps the store below it; read
    // from the settings at construction, written by the settings window while a job reads them.
    qint64 archiveCacheSize() const { return m_ArchiveCacheSize.load(); }
    bool isArchiveCacheEnabled() const { return m_ArchiveCacheEnabled.load(); }
    void setArchiveCache(bool enabled, qint64 size)
    {
        m_ArchiveCacheSize.store(size);
        m_ArchiveCacheEnabled.store(enabled);
    }

    // The folder names of the layout; stored data of earlier runs lives under them.
    static constexpr const char *C_ARCHIV_FOLDER = "archiv/";
    static constexpr const char *C_ARCHIV_TEMP_FOLDER = "temp/";
    static constexpr const char *C_ARCHIV_TEMP_UPDATE = "update/";
    static constexpr const char *C_ARCHIV_HELD_FOLDER = "held/";
    static constexpr const char *C_PRE_ARCHIV_FOLDER = "preArchiv/";
    static constexpr const char *C_PREPARED_PRE_ARCHIV_FOLDER = "preArchiv/%1/";
    static constexpr const char *C_PUBLISH_FOLDER = "publish/";
    static constexpr const char *C_RESTORED_VERSIONS_FOLDER = "restoredVersions/";
    static constexpr const char *C_TO_DELETE_FOLDER = "toDelete/";
    static constexpr const char *C_TEMP_COMPARE_FOLDER = "tmpCompare/";

    // The root of every archive folder: "paths/defaultArchivGroup", or the user's data folder
    // (then stored as that setting) when it is empty; always ends with "/".
    static QString getLocalArchiveGroupPath(bool create);
    // "archiv/", under the group path when absolute.
    static QString getLocalArchiveFolder(bool absolute, bool create);
    // "temp/", under the archive folder when absolute: blob downloads in progress; a blob is
    // moved from here into the archive only once it is whole.
    static QString getLocalTempArchiveFolder(bool absolute, bool create);
    // "held/", under the archive folder when absolute: the embedded blobs of received events that
    // wait for their creator's join, kept apart from the archive until the event is released.
    static QString getLocalHeldBlobFolder(bool absolute, bool create);
    // "update/", under the archive folder when absolute.
    static QString getLocalTempUpdateFolder(bool absolute, bool create);
    // "preArchiv/", under the group path when absolute: the root of the per-space pre-archives.
    static QString getLocalPreArchiveFolder(bool absolute, bool create);
    // "preArchiv/<spaceID>/", under the group path when absolute.
    static QString getLocalPreArchive(quint32 spaceID, bool absolute, bool create);
    // The folder of a version's blob in the archive: the archive folder, the space's global id in
    // upper case and the first two characters of the version's global id in upper case, ending in
    // "/"; the blob is that folder followed by the version's global id. Both ids become file names,
    // so one that is not a safe global id is refused: logged, and "" (never a folder) returned.
    // Nothing is created for a relative path; the archive folder itself is made in any case.
    static QString getPathToFileInArchive(
        const QString &globalSpaceID, const QString &globalVersionID, bool absolute, bool create);
    // The blob file of a version: getPathToFileInArchive followed by the version's global id; ""
    // for a refused id. create makes its folder.
    static QString getPathToBlobInArchive(
        const QString &globalSpaceID, const QString &globalVersionID, bool create);
    // The blob store folder of one space: the archive folder and the space's global id in upper
    // case, ending in "/"; "" for an id that is not a safe global id.
    static QString getSpaceArchiveFolder(const QString &globalSpaceID, bool absolute, bool create);
    // Whether the version's blob exists; fileInfo points at the blob file. False, fileInfo
    // unchanged, when the space has no global id or an id is refused.
    static bool blobExistsInArchive(quint32 spaceID, const QByteArray &globalVersionID, QFileInfo &fileInfo);
    // Makes every folder of the layout (not "download/" and not the per-space folders). The
    // getters read the group setting on every call, so nothing is cached that a changed group
    // path could leave stale.
    static void refreshPaths();

    // Blobs made in a pre-archive before their version exists: "incoming-<uuid>.part". The
    // archiver makes them, and this layout says which names they have, so that the clean-up
    // of crash leftovers finds every one of them.
    static QString newTemporaryBlobName();
    // A temporary blob name, or the name of a converter's temporary file of one
    // ("incoming-….part.qvtmp.<hex>").
    static bool isTemporaryBlobName(const QString &name);
    // How old a crash leftover of a write (a temporary blob, a converter's temporary file) must be
    // before it is removed: no write in progress is that old without touching its file.
    static constexpr qint64 C_LEFTOVER_GRACE_SECONDS = 600;
    // How old a whole blob that nothing names must be before it is removed: the download listener
    // stores a blob before the synchroniser writes its version row, and events can wait long.
    static constexpr qint64 C_UNNAMED_BLOB_GRACE_SECONDS = 7 * 24 * 3600;

    // "restoredVersions/", under the group path when absolute: read-only copies of old versions.
    static QString getLocalRestoredVersionsFolder(bool absolute, bool create);
    // "toDelete/", under the group path when absolute.
    static QString getLocalToDeleteFolder(bool absolute, bool create);
    // "publish/", under the group path when absolute: the published files.
    static QString getLocalPublishFolder(bool absolute, bool create);
    // "tmpCompare/", under the group path when absolute: where a scan decrypts archived versions
    // to compare them with the files on disk.
    static QString getLocalTempCompareFolder(bool absolute, bool create);

public slots:
    bool startUp();
    bool shutDown();
    // Immediate jobs: they run at once unless a job runs already.
    bool checkArchive();
    bool cleanUpArchiveCache();
    // Jobs that rewrite the archive folders: noted, and archive access is asked to stop; the job
    // starts when the supervisor reports that it has.
    bool moveArchive(const QString &sourcePath, const QString &targetPath);
    bool safeMoveArchive(const QString &sourcePath, const QString &targetPath);
    bool importArchive(const QString &sourcePath, const QString &targetPath);
    bool exportArchive(const QString &sourcePath, const QString &targetPath);
    bool deleteArchive(const QString &sourcePath);
    // Ends the running job (between two files or rows) or withdraws a request still waiting for
    // archive access; with startArchiveAccess the supervisor is asked to let the modules work again.
    void stopArchiveProcessing(bool startArchiveAccess = true);
    void onStoppedArchiveAccess() override;

protected:
    void timerEvent(QTimerEvent *event) override;

protected slots:
    void onWorkerThreadStarted();
    void onWorkerThreadFinished();
    void onWorkerThreadTerminated();

signals:
    void startingUp(quint32 type, quint32 spaceID);
    void started(quint32 type, quint32 spaceID);
    void shuttingDown(quint32 type, quint32 spaceID);
    void shutDown(quint32 type, quint32 spaceID);
    void ready(quint32 type, quint32 spaceID);
    void busy(quint32 type, quint32 spaceID);
    void abort(quint32 type, quint32 spaceID);
    void overload(quint32 type, quint32 spaceID);

    void doStopArchiveAccess();
    void doStartArchiveAccess();
    void doAbortStopArchiveAccess();

private:
    CArchiveManager();
    static QString groupFolder(const QString &name, bool absolute, bool create);
    static QString archiveSubFolder(const char *name, bool absolute, bool create);
    CDBFileSystemAPI *dataBase();
    bool requestExclusiveJob(int jobType, const QString &sourcePath, const QString &targetPath);
    bool startWorkerThread(int jobType, const QString &sourcePath, const QString &targetPath);
    bool stopWorkerThread();
    // Delivers the reports of a run that has ended but whose end was not yet heard.
    void settleWorker() const;
    // Archive access is stopped: runs the noted job, or gives access back when none is noted.
    void runNotedJobOrGiveBackAccess();
    void giveBackArchiveAccess();
    void clearNotedJob();
    void onWorkerThreadEnded();

    // Job control runs in the manager's thread; a report of the worker's end may be delivered
    // inside a request (see settleWorker), so the lock is recursive.
    mutable QRecursiveMutex m_Mutex;
    bool m_Started;
    std::atomic<qint64> m_ArchiveCacheSize;
    std::atomic<bool> m_ArchiveCacheEnabled;
    int m_ArchiveCacheCleanupInterval;
    QList<qint64> m_ArchiveCacheSizes;
    CArchiveCacheWorker *m_Worker;
    CArchiveCacheWorkerThread *m_WorkerThread;
    int m_TimerId;
    QString m_SourcePath;
    QString m_TargetPath;
    int m_JobType;
    // The kind the worker runs; 0 while it is idle.
    int m_RunningJobType;
    // doStopArchiveAccess sent, no answer yet.
    bool m_AccessRequested;
    // The supervisor stopped archive access for us and has not been given it back yet.
    bool m_AccessStopped;
    CDBFileSystemAPI *m_DataBase;
    QString m_DataBaseName;
};
