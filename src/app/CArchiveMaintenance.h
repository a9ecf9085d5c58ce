/*
 * Declares a stateless adapter from the dialogs' maintenance interface to the archive manager, so
 * that windows need to know only the interface and several instances still act on the same
 * archive.
 */
#pragma once

#include "gui/dialogs/IArchiveMaintenance.h"

// The windows' way to the archive manager of this process.
class CArchiveMaintenance : public IArchiveMaintenance
{
public:
    QString archivePath() const override;
    bool archiveSize(qint64 &size) override;
    qint64 archiveCacheSize() const override;
    bool isArchiveCacheEnabled() const override;
    // Nothing is remembered here: a later isArchiveCacheEnabled() asks the manager again.
    void setArchiveCache(bool enabled, qint64 size) override;
    QList<qint64> archiveCacheSizes() const override;
    bool registerProgressConsumer(IArchiveCacheProgressInfoConsumer *consumer) override;
    bool unregisterProgressConsumer(IArchiveCacheProgressInfoConsumer *consumer) override;
    bool checkArchive() override;
    bool cleanUpArchiveCache() override;
    bool moveArchive(const QString &sourcePath, const QString &targetPath) override;
    void stopArchiveProcessing(bool startArchiveAccess) override;
};
