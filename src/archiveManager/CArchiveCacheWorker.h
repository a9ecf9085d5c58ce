#pragma once

#include "QV2Interfaces/IArchiveCacheProgressInfoProducer.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>

class CArchiveManager;
class CDBFileSystemAPI;

// Runs one archive job per start of its thread: the archive check (recorded sizes and archive
// times filled in from the blobs, crash leftovers removed) and the archive-cache clean-up (the
// check, stale downloads, the blob stores of deleted spaces, then the oldest blobs until the store
// fits the user's limit). Every row and every space's leftovers are handled under the space's
// lock for the archive manager; a stop request is noticed before the next row or folder.
class CArchiveCacheWorker : public QObject, public IArchiveCacheProgressInfoProducer
{
    Q_OBJECT

public:
    enum _ArchiveCacheJobType_
    {
        eNone = 0,
        eCheckArchive = 1,
        eCleanUpArchiveCache = 2,
        eMoveArchive = 3,
        eSafeMoveArchive = 4,
        eExportArchive = 5,
        eImportArchive = 6,
        eDeleteArchive = 7
    };

    // manager stays the caller's and is never null.
    explicit CArchiveCacheWorker(CArchiveManager *manager, QObject *parent = nullptr);
    ~CArchiveCacheWorker() override;

    QObject *getIArchiveCacheProgressInfoProducer() const override;

    void setJob(int jobType, const QString &sourcePath, const QString &targetPath);
    // The database the jobs open their connection to; empty: the program's own.
    void setDataBaseName(const QString &name) { m_DataBaseName = name; }
    // The time the grace periods are counted back from; unset: now. For tests.
    typedef std::function<QDateTime()> TClock;
    void setClock(const TClock &clock) { m_Clock = clock; }

    // Runs the noted job; archiveProcessingStarted first and archiveProcessingFinished last, also
    // after an error. Safe move, export, import and delete are accepted and change nothing.
    bool startProcessing();
    void finalize();

    bool checkArchive();
    bool cleanUpArchiveCache();
    bool cleanUpFragments();
    bool cleanUpTempDownloadFolder();
    // Crash leftovers of every active space, each under its lock: temporary blobs and converter
    // files older than the leftover grace period, "_cache_deleted" blobs, and whole blobs that no
    // version row names, only while the space has no incoming event at all and only after the
    // long grace period.
    bool cleanUpLeftovers();
    // The leftovers of one space; the caller holds its lock.
    bool cleanUpLeftoversOfSpace(quint32 spaceID, const QString &globalSpaceID);

    // Moves the six archive folder groups from the group path source to the group path target
    // (each ends with "/"). Checked first for every group: a target inside its source (or the
    // other way round) and a target group that already holds something are refused before
    // anything moves. A group is renamed in one step; across file systems it is copied into a
    // staging folder beside its target, verified byte for byte, renamed into place, and only then
    // removed from the source. When a group fails, the groups moved before it are moved back, so
    // the source stays complete. A stop request is noticed between files.
    bool moveArchive(const QString &source, const QString &target);
    bool movePath(quint32 type, const QString &source, const QString &target);
    // The archive dialog offers only the move: these kinds are refused and touch nothing.
    bool safeMoveArchive(const QString &source, const QString &target);
    bool exportArchive(const QString &source, const QString &target);
    bool importArchive(const QString &source, const QString &target);
    bool deleteArchive(const QString &source);
    // Copies one file; the default keeps the modification time. For tests that fail a copy.
    typedef std::function<bool(const QString &from, const QString &to)> TFileCopier;
    void setFileCopier(const TFileCopier &copier) { m_FileCopier = copier; }

    // At start-up, before any download runs: everything in "archiv/temp/" is an unfinished
    // download of an earlier run. False when something could not be removed (logged).
    static bool cleanUpTempArchiveFolderAtStartUp();

signals:
    void archiveProcessingStarted();
    void archiveProcessingFinished();
    void checkArchiveStarted();
    void checkArchiveFinished();
    void cleanUpFragmentsStarted();
    void cleanUpFragmentsFinished();
    void checkArchiveProgress(quint32 total, quint32 actual, qint64 bytes);
    void cleanUpArchiveCacheStarted(qint64 archiveSize);
    void cleanUpArchiveCacheFinished(qint64 archiveSize);
    void cleanUpArchiveCacheProgress(quint32 total, quint32 actual, qint64 bytes);
    void scanArchiveStarted(quint32 type);
    void scanArchiveFinished(quint32 type);
    void moveArchiveStarted(quint32 type, qint64 size);
    void moveArchiveFinished(quint32 type, qint64 size);
    void moveArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes);
    void safeMoveArchiveStarted(quint32 type, qint64 size);
    void safeMoveArchiveFinished(quint32 type, qint64 size);
    void safeMoveArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes);
    void exportArchiveStarted(quint32 type, qint64 size);
    void exportArchiveFinished(quint32 type, qint64 size);
    void exportArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes);
    void importArchiveStarted(quint32 type, qint64 size);
    void importArchiveFinished(quint32 type, qint64 size);
    void importArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes);
    void deleteArchiveStarted(quint32 type, qint64 size);
    void deleteArchiveFinished(quint32 type, qint64 size);
    void deleteArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes);

private:
    CDBFileSystemAPI *dataBase();
    QDateTime now() const;
    void emitBusy(quint32 spaceID);
    void emitReady(quint32 spaceID);
    // Copies source into the new folder staging, file by file, and checks each copy.
    bool copyTree(quint32 type, const QString &source, const QString &staging, qint64 &bytes);
    bool copyFile(const QString &from, const QString &to);
    bool stopRequested() const;

    CDBFileSystemAPI *m_DataBase;
    int m_JobType;
    QString m_SourcePath;
    QString m_TargetPath;
    CArchiveManager *m_ArchiveManager;
    QString m_DataBaseName;
    TClock m_Clock;
    TFileCopier m_FileCopier;
    bool m_MovingBack;
};
