#include "synchronizer/CFSJobSynchronizer.h"

// Placeholder bodies: replaced by the real members.
#include "ReaderWriter/EventsAndMessages/QVEvents.h"
#include "synchronizer/CSynchronizer.h"

bool CFSJobSynchronizer::processCreateVersionMeta(CEventVersionNewMeta *event)
{
    Q_UNUSED(event);
    return false;
}

void CFSJobSynchronizer::processActivateSpace(AEvent *event)
{
    Q_UNUSED(event);
}
