#include "synchronizer/CSyncCreate.h"

#include "EventsAndMessages/ClassTypeIDs.h"
#include "EventsAndMessages/QVEvents.h"
#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/SyncHandlerSupport.h"

using SyncHandler::routeTyped;

CSyncCreate::CSyncCreate(CSyncContext &context)
    : ASyncPart(context)
{
}

bool CSyncCreate::apply(AEvent *event, bool gui)
{
    // Through the worker's handlers, the interface its callers and tests use.
    switch (event->getClassTypeID()) {
    case C_EVENTTYPE_FIRST_FILE_CREATED:
        return routeTyped<CEventFirstFileCreated>(
            event, [&](CEventFirstFileCreated *typed) { worker().processCreateFileEvent(typed); });
    case C_EVENTTYPE_FOLDER_CREATED:
        return routeTyped<CEventFolderCreated>(event, [&](CEventFolderCreated *typed) {
            if (gui)
                worker().processGuiCreateDirectoryEvent(typed);
            else
                worker().processCreateDirectoryEvent(typed);
        });
    default:
        return false;
    }
}
