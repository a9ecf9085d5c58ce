/*
 * Forwards the dialogs' archive maintenance calls to the process-wide archive manager and hands
 * its results back unchanged. The adapter keeps no state and adds no checks, so limits, errors and
 * threading are the manager's own. Checks at compile time tie the job numbers of the interface to
 * those of the cache worker, because the two enumerations are declared separately.
 */
#include "app/CArchiveMaintenance.h"

#include "archiveManager/CArchiveCacheWorker.h"
#include "archiveManager/CArchiveManager.h"

// The dialogs pass the job numbers on as the worker reads them.
static_assert(
    quint32(IArchiveMaintenance::eCheckArchive) == CArchiveCacheWorker::eCheckArchive, "job numbers");
// Both sides are compared as plain numbers, so renumbering one enumeration alone stops the build
// instead of letting a job be read as a different one.
static_assert(quint32(IArchiveMaintenance::eCleanUpArchiveCache) == CArchiveCacheWorker::eCleanUpArchiveCache,
    "job numbers");
static_assert(quint32(IArchiveMaintenance::eMoveArchive) == CArchiveCacheWorker::eMoveArchive, "job numbers");
static_assert(
    quint32(IArchiveMaintenance::eSafeMoveArchive) == CArchiveCacheWorker::eSafeMoveArchive, "job numbers");
static_assert(
    quint32(IArchiveMaintenance::eExportArchive) == CArchiveCacheWorker::eExportArchive, "job numbers");
static_assert(
    quint32(IArchiveMaintenance::eImportArchive) == CArchiveCacheWorker::eImportArchive, "job numbers");
static_assert(
    quint32(IArchiveMaintenance::eDeleteArchive) == CArchiveCacheWorker::eDeleteArchive, "job numbers");

// Asks a static function and does not go through instance(); the path is fetched at each call and
// not cached here.
QString CArchiveMaintenance::archivePath() const
{
    return CArchiveManager::getLocalArchiveGroupPath(true);
}

// The size comes back through the reference and the bool beside it; nothing here presets size, so
// test the result before using it.
bool CArchiveMaintenance::archiveSize(qint64 &size)
{
    return CArchiveManager::instance()->getArchiveSize(size);
}

qint64 CArchiveMaintenance::archiveCacheSize() const
{
    return CArchiveManager::instance()->archiveCacheSize();
}

bool CArchiveMaintenance::isArchiveCacheEnabled() const
{
    return CArchiveManager::instance()->isArchiveCacheEnabled();
}

void CArchiveMaintenance::setArchiveCache(bool enabled, qint64 size)
{
    CArchiveManager::instance()->setArchiveCache(enabled, size);
}

QList<qint64> CArchiveMaintenance::archiveCacheSizes() const
{
    return CArchiveManager::instance()->getArchiveCacheSizes();
}

// Passes on the raw pointer and takes no ownership: destroying this adapter does not unregister a
// consumer.
bool CArchiveMaintenance::registerProgressConsumer(IArchiveCacheProgressInfoConsumer *consumer)
{
    return CArchiveManager::instance()->registerArchiveCacheProgressInfoConsumer(consumer);
}

bool CArchiveMaintenance::unregisterProgressConsumer(IArchiveCacheProgressInfoConsumer *consumer)
{
    return CArchiveManager::instance()->unregisterArchiveCacheProgressInfoConsumer(consumer);
}

bool CArchiveMaintenance::checkArchive()
{
    return CArchiveManager::instance()->checkArchive();
}

bool CArchiveMaintenance::cleanUpArchiveCache()
{
    return CArchiveManager::instance()->cleanUpArchiveCache();
}

// Both paths go on as given, neither normalised nor checked for existence here.
bool CArchiveMaintenance::moveArchive(const QString &sourcePath, const QString &targetPath)
{
    return CArchiveManager::instance()->moveArchive(sourcePath, targetPath);
}

void CArchiveMaintenance::stopArchiveProcessing(bool startArchiveAccess)
{
    CArchiveManager::instance()->stopArchiveProcessing(startArchiveAccess);
}
