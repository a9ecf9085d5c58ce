#include "synchronizer/CSyncCreate.h"

#include "EventsAndMessages/ClassTypeIDs.h"
#include "EventsAndMessages/QVEvents.h"
#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSyncBookkeeping.h"
#include "synchronizer/SyncHandlerSupport.h"

#include "fsapi/CDiskFull.h"
#include "synchronizer/CSynchronizer.h"
#include "threading/LogMessageTemplate.h"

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
    const QByteArray &parentGlobalID, const QString &path, const QString &name)
{
    switch (forced) {
    case CSyncForcedFolders::eForcedAwaitsFolder:
        // The folder's own event comes later: this one waits for it, however deep, and is applied
        // once it is there.
        if (delays().waitForFolder(event, parentGlobalID, path, name))
            return;
        break;
    case CSyncForcedFolders::eForcedWaits:
        // The folder's own try put the space's events aside (this one's row too) and stopped the
        // space: this one waits with them.
    case CSyncForcedFolders::eForcedLater:
        // Applied again with its row: put aside with the folder's, or fed again once the
        // database answers.
        bookkeeping().releaseEventKeepRow(event);
        return;
    case CSyncForcedFolders::eForcedFault:
        // A cause that waiting need not end: tried again a few times in the run (a scan or another
        // event may set the rows right meanwhile), then given up with the history entry that names
        // the file, as a refused one is.
        if (!synchronizer() || !synchronizer()->countKeptRowFault(event->getEventID())) {
            bookkeeping().releaseEventKeepRow(event);
            return;
        }
        QV_LOG_WARNING << "giving up event" << event->getEventID() << "of space" << event->getSpaceID()
                       << "after" << CSynchronizer::C_KEPT_FAULT_TRIES
                       << "tries: its folder could not be forced";
        break;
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

QtMsgType CSyncCreate::forcedFailureLevel(CSyncForcedFolders::EForced forced, const QString &rootPath)
{
    // A fault was told once for its spell where it was met; a wait for the folder's own event is
    // no failure.
    if (forced == CSyncForcedFolders::eForcedFault || forced == CSyncForcedFolders::eForcedAwaitsFolder)
        return QtDebugMsg;
    return forced == CSyncForcedFolders::eForcedWaits
            && CDiskFull::instance()->isFull(CDiskFull::eExchange, rootPath)
        ? QtDebugMsg
        : QtWarningMsg;
}
