#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSyncOwnEvents.h"

// The user's own version actions made in this program's GUI: make a version current, create a
// version that resolves a conflict, ignore a conflict (and, in CFSJobSynchronizer_VersionDelete.cpp,
// delete a version for good). Each is applied by the received-event handler of its class and then
// recorded as an outgoing event for the other members, on the one road of recordOwnGuiEvent: the
// incoming row goes only once the outgoing row is written.

#include "ReaderWriter/EventsAndMessages/CEventVersionConflictIgnored.h"
#include "ReaderWriter/EventsAndMessages/CEventVersionCreatedResolvingConflict.h"
#include "ReaderWriter/EventsAndMessages/CEventVersionMakeCurrent.h"
#include "ReaderWriter/EventsAndMessages/CEventsFile.h"

bool CFSJobSynchronizer::processGuiVersionMakeCurrent(CEventVersionMakeCurrent *event)
{
    return ownEvents().recordOwnGuiVersionEvent(
        event, __FUNCTION__, [&](quint32 &localID) { return processVersionMakeCurrent(event, localID); },
        true);
}

bool CFSJobSynchronizer::processGuiCreateVersionResolvingConflict(
    CEventVersionCreatedResolvingConflict *event)
{
    return ownEvents().recordOwnGuiVersionEvent(
        event, __FUNCTION__,
        [&](quint32 &localID) { return processCreateVersionResolvingConflict(event, localID); }, true);
}

bool CFSJobSynchronizer::processGuiIgnoreVersionConflict(CEventVersionConflictIgnored *event)
{
    // The copy keeps the local id the event already has.
    return ownEvents().recordOwnGuiVersionEvent(
        event, __FUNCTION__, [&](quint32 &) { return processIgnoreVersionConflict(event); }, false);
}
