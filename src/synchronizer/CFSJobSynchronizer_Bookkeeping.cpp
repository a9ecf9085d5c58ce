/*
 * Defines members that end events, report to the history and ask for scans, with bodies that only
 * discard their arguments. The deletion and exchange code calls several of them on its way out,
 * and those calls return at once: no event is released, no row changes and no signal is emitted.
 */
#include "synchronizer/CFSJobSynchronizer.h"

// Placeholder bodies: replaced by the real members.
#include "ReaderWriter/EventsAndMessages/QVEvents.h"
#include "synchronizer/CSynchronizer.h"

void CFSJobSynchronizer::cleanUpEventIn(AEvent *event, bool deleteRow, bool release)
{
    Q_UNUSED(event);
    Q_UNUSED(deleteRow);
    Q_UNUSED(release);
}

void CFSJobSynchronizer::cleanUpEventOut(AEvent *event, bool deleteRow)
{
    Q_UNUSED(event);
    Q_UNUSED(deleteRow);
}

// The result is false for any event, a null one included, since the pointer is never dereferenced.
bool CFSJobSynchronizer::finishDeferredEventIn(AEvent *event)
{
    Q_UNUSED(event);
    return false;
}

void CFSJobSynchronizer::flushDeferredEventIns()
{
}

void CFSJobSynchronizer::createErrorSkippedEventAndEmitToHistory(AEvent *event)
{
    Q_UNUSED(event);
}

void CFSJobSynchronizer::createBlobErrorEventAndEmitToHistory(const quint32 &spaceID, const QString &globalID, const QString &path, const QString &name, const QString &creatorID, const QString &errorMessage)
{
    Q_UNUSED(spaceID);
    Q_UNUSED(globalID);
    Q_UNUSED(path);
    Q_UNUSED(name);
    Q_UNUSED(creatorID);
    Q_UNUSED(errorMessage);
}

void CFSJobSynchronizer::createDownloadFinishedEventAndEmitToHistory(const quint32 &spaceID, const QString &globalID, const QString &path, const QString &name, const QString &creatorID)
{
    Q_UNUSED(spaceID);
    Q_UNUSED(globalID);
    Q_UNUSED(path);
    Q_UNUSED(name);
    Q_UNUSED(creatorID);
}

// rootPath is a non-const reference, so callers must pass a modifiable QString; its value stays as
// it was.
void CFSJobSynchronizer::generateScanJob(quint32 spaceID, const QByteArray &globalID, QString &rootPath, const QString &directory, bool afterFailure)
{
    Q_UNUSED(spaceID);
    Q_UNUSED(globalID);
    Q_UNUSED(rootPath);
    Q_UNUSED(directory);
    Q_UNUSED(afterFailure);
}
