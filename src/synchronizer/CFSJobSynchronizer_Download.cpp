/*
 * Defines the handler for a finished download and two overloads that take the version as a string
 * or as a number; none of them reads its arguments or changes state.
 */
#include "synchronizer/CFSJobSynchronizer.h"

// Placeholder bodies: replaced by the real members.
#include "ReaderWriter/EventsAndMessages/QVEvents.h"
#include "synchronizer/CSynchronizer.h"

bool CFSJobSynchronizer::processDownloadFinishedEvent(CEventDownloadFinished *event)
{
    Q_UNUSED(event);
    // The result does not depend on the event, so a null pointer gives false too.
    return false;
}

void CFSJobSynchronizer::createDownloadFinishedEventAndDelay(const QString &globalSpaceID, const QString &globalVersionID, const quint32 &spaceID)
{
    Q_UNUSED(globalSpaceID);
    Q_UNUSED(globalVersionID);
    Q_UNUSED(spaceID);
}

void CFSJobSynchronizer::createDownloadFinishedEventAndDelay(const QString &globalSpaceID, const quint32 &versionID, const quint32 &spaceID)
{
    Q_UNUSED(globalSpaceID);
    Q_UNUSED(versionID);
    Q_UNUSED(spaceID);
}
