#include "synchronizer/CFSJobSynchronizer.h"

// Placeholder bodies: replaced by the real members.
#include "ReaderWriter/EventsAndMessages/QVEvents.h"
#include "synchronizer/CSynchronizer.h"

bool CFSJobSynchronizer::processPurgeFile(CEventFileDeletedLocally *event)
{
    Q_UNUSED(event);
    return false;
}
