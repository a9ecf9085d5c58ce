#include "synchronizer/CSyncCreate.h"

#include "EventsAndMessages/ClassTypeIDs.h"
#include "EventsAndMessages/QVEvents.h"
#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSyncBookkeeping.h"
#include "synchronizer/CSyncDelays.h"
#include "synchronizer/CSynchronizer.h"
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

void CSyncCreate::endWithoutForcedParent(AEvent *event, CSyncForcedFolders::EForced forced,
    const QString &path, const QString &name, CBlobConverter::TConvertError error)
{
    switch (forced) {
    case CSyncForcedFolders::eForcedWaits:
        // The folder's own try put the space's events aside (its row too) and stopped the space:
        // this one waits with them. Where the space could not be stopped, it is put aside itself.
        if (synchronizer() && synchronizer()->isSpaceDeactivated(event->getSpaceID()))
            bookkeeping().releaseEventKeepRow(event);
        else
            delays().delayFileEvent(event, path, name, error, true, true);
        return;
    case CSyncForcedFolders::eForcedLater:
        // Applied again once the database answers (or at the next feed).
        bookkeeping().releaseEventKeepRow(event);
        return;
    case CSyncForcedFolders::eForcedMade:
    case CSyncForcedFolders::eForcedRefused:
        break;
    }
    giveUp(event);
}

void CSyncCreate::giveUp(AEvent *event)
{
    bookkeeping().createErrorSkippedEventAndEmitToHistory(event);
    bookkeeping().cleanUpEventIn(event, true, true);
}
