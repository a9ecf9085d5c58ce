/*
 * Activates a space when its marker event arrives: apply recognises the event by its class type id
 * and passes it to the worker, whose handler calls processActivateSpace here to signal the
 * activation and clean the event up.
 */
#include "synchronizer/CSyncMarker.h"

#include "EventsAndMessages/CEventUserMarker.h"
#include "EventsAndMessages/ClassTypeIDs.h"
#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSyncBookkeeping.h"
#include "synchronizer/SyncHandlerSupport.h"
#include "threading/LogMessageTemplate.h"

CSyncMarker::CSyncMarker(CSyncContext &context)
    : ASyncPart(context)
{
}

bool CSyncMarker::apply(AEvent *event, bool)
{
    switch (event->getClassTypeID()) {
    case C_EVENTTYPE_USER_MARKER:
        return SyncHandler::routeTyped<CEventUserMarker>(event, [&](CEventUserMarker *typed) {
            QV_LOG_DEBUG << "UserMarker received ...";
            // Through the worker's handler, the interface its callers and tests use.
            worker().processActivateSpace(typed);
        });
    // False means the event is of another kind and was left untouched.
    default:
        return false;
    }
}

void CSyncMarker::processActivateSpace(AEvent *event)
{
    QV_LOG_DEBUG << "processing CEventUserMarker ...";
    if (!event) {
        QV_LOG_CRITICAL << "event pointer is null";
        return;
    }
    // The space id is read before the clean-up, which ends the event.
    emit worker().doActivateSpace(event->getSpaceID());
    bookkeeping().cleanUpEventIn(event, true, true);
    QV_LOG_DEBUG << "finished CEventUserMarker ...";
}
