#include "synchronizer/CSyncCreate.h"

#include "EventsAndMessages/ClassTypeIDs.h"
#include "EventsAndMessages/QVEvents.h"
#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSyncBookkeeping.h"
#include "synchronizer/SyncHandlerSupport.h"

#include "fsapi/CDiskFull.h"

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

void CSyncCreate::endWithoutForcedParent(AEvent *event, CSyncForcedFolders::EForced forced)
{
    switch (forced) {
    case CSyncForcedFolders::eForcedWaits:
        // The folder's own try put the space's events aside (this one's row too) and stopped the
        // space: this one waits with them.
    case CSyncForcedFolders::eForcedLater:
        // Applied again with its row: put aside with the folder's, or fed again once the
        // database answers.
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

QtMsgType CSyncCreate::forcedFailureLevel(CSyncForcedFolders::EForced forced)
{
    return forced == CSyncForcedFolders::eForcedWaits && CDiskFull::instance()->isFull(CDiskFull::eExchange)
        ? QtDebugMsg
        : QtWarningMsg;
}
