#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

class IArchiveCacheProgressInfoConsumer;

// What the settings window and the archive-job dialog ask of the local archive: its folder and
// sizes, the cache limit, and the jobs they start and follow. The program hands in its
// implementation; no window reaches the archive manager itself. GUI thread only.
class IArchiveMaintenance
{
public:
    // The jobs, numbered as the archive worker numbers them.
    enum EJob : quint32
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

    virtual ~IArchiveMaintenance() = default;

    // The archive's folder (made when missing).
    virtual QString archivePath() const = 0;
    // The total recorded size of the archived versions; false when it could not be read.
    virtual bool archiveSize(qint64 &size) = 0;
    // The cache limit in bytes (-1 unlimited), whether the clean-up keeps to it, and the limits offered.
    virtual qint64 archiveCacheSize() const = 0;
    virtual bool isArchiveCacheEnabled() const = 0;
    virtual void setArchiveCache(bool enabled, qint64 size) = 0;
    virtual QList<qint64> archiveCacheSizes() const = 0;

    // The progress of the jobs goes to a registered consumer.
    virtual bool registerProgressConsumer(IArchiveCacheProgressInfoConsumer *consumer) = 0;
    virtual bool unregisterProgressConsumer(IArchiveCacheProgressInfoConsumer *consumer) = 0;
    // Starts a job; false when it was not started.
    virtual bool checkArchive() = 0;
    virtual bool cleanUpArchiveCache() = 0;
    virtual bool moveArchive(const QString &sourcePath, const QString &targetPath) = 0;
    // Stops the job under way.
    virtual void stopArchiveProcessing(bool startArchiveAccess) = 0;
};
