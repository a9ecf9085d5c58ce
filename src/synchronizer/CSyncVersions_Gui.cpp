#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSyncOwnEvents.h"
#include "synchronizer/CSyncVersions.h"

// The user's own version actions made in this program's GUI: make a version current, create a
// version that resolves a conflict, ignore a conflict (and, in CSyncVersions_Delete.cpp,
// delete a version for good). Each is applied by the received-event handler of its class and then
// recorded as an outgoing event for the other members, on the one road of recordOwnGuiEvent: the
// incoming row goes only once the outgoing row is written.

#include "EventsAndMessages/CEventVersionConflictIgnored.h"
#include "EventsAndMessages/CEventVersionCreatedResolvingConflict.h"
#include "EventsAndMessages/CEventVersionMakeCurrent.h"
#include "EventsAndMessages/CEventsFile.h"

bool CSyncVersions::processGuiVersionMakeCurrent(CEventVersionMakeCurrent *event)
{
    return ownEvents().recordOwnGuiVersionEvent(
        event, __FUNCTION__,
        [&](quint32 &localID) { return worker().processVersionMakeCurrent(event, localID); }, true);
}

bool CSyncVersions::processGuiCreateVersionResolvingConflict(CEventVersionCreatedResolvingConflict *event)
{
    return ownEvents().recordOwnGuiVersionEvent(
        event, __FUNCTION__,
        [&](quint32 &localID) { return worker().processCreateVersionResolvingConflict(event, localID); },
        true);
}

bool CSyncVersions::processGuiIgnoreVersionConflict(CEventVersionConflictIgnored *event)
{
    // The copy keeps the local id the event already has.
    return ownEvents().recordOwnGuiVersionEvent(
        event, __FUNCTION__, [&](quint32 &) { return worker().processIgnoreVersionConflict(event); }, false);
}
