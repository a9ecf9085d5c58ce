#include "synchronizer/CSyncOwnEvents.h"

#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSyncBookkeeping.h"
#include "synchronizer/CSyncFrame.h"

#include "EventsAndMessages/QVEvents.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "synchronizer/SyncEventInFlags.h"
#include "synchronizer/SyncHandlerSupport.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <cxxabi.h>
#include <stdexcept>

namespace {

using SyncEventIn::cCreatorTypeSynchronizer;
using SyncEventIn::cEventOutStatusNew;

// Runs one GUI road and keeps whatever it throws inside the member: a standard exception (by
// pointer or by value) logs its text, anything else (the program's own exceptions among them)
// "unknown exception ...". True when nothing was thrown.
template <typename Body> bool guardGuiRoad(const char *function, Body &&body)
{
    try {
        body();
        return true;
    } catch (abi::__forced_unwind &) {
        throw;
    } catch (CException *e) {
        // Caught ahead of the standard family it derives from.
        QV_LOG_IN(function, CException::logLevelOf(e)) << "unknown exception ...";
        delete e;
    } catch (std::exception *e) {
        QV_LOG_IN(function, QtCriticalMsg) << (e ? e->what() : "unknown exception ...");
        delete e;
    } catch (const std::exception &e) {
        QV_LOG_IN(function, QtCriticalMsg) << e.what();
    } catch (...) {
        QV_LOG_IN(function, QtCriticalMsg) << "unknown exception ...";
    }
    return false;
}

} // namespace

CSyncOwnEvents::CSyncOwnEvents(CSyncContext &context)
    : ASyncPart(context)
{
}

bool CSyncOwnEvents::recordOwnGuiEvent(AEvent *event, const char *function,
    const std::function<bool()> &applyReceived, const std::function<QString(AEvent *)> &refreshPath)
{
    QV_LOG_IN(function, QtDebugMsg) << "start processing ...";
    if (!event) {
        QV_LOG_IN(function, QtDebugMsg) << " finished processing ...";
        return false;
    }

    if (!context().isOwnGuiEvent(event)) {
        // Only this program's own actions are recorded as outgoing events. Anything else is a
        // received event: it is applied as one, and its handler disposes of it and its row.
        QV_LOG_IN(function, QtWarningMsg)
            << "not an event of this program's GUI, applied as received and not recorded: event ID"
            << event->getEventID();
        // A handler that raises has not disposed of the event: it goes, its row stays.
        if (!guardGuiRoad(function, [&] { applyReceived(); }))
            bookkeeping().releaseEventKeepRow(event);
        QV_LOG_IN(function, QtDebugMsg) << " finished processing ...";
        return false;
    }

    const quint32 spaceID = event->getSpaceID();
    const quint32 eventID = event->getEventID();
    // Who holds what while the road runs: the received event is ours from the moment its handler
    // returns true until it is released; the copy from its making until its release.
    bool receivedHeld = true;
    AEvent *copy = nullptr;
    bool outgoingWritten = false;
    bool result = false;

    const bool completed = guardGuiRoad(function, [&] {
        if (!applyReceived()) {
            // The handler delayed, skipped or dropped the event and disposed of it.
            receivedHeld = false;
            return;
        }

        IGuardedEmit *raw = event->copyEvent();
        copy = dynamic_cast<AEvent *>(raw);
        if (!copy) {
            IGuardedEmit::deleteEvent(raw);
            throw std::runtime_error("the event could not be copied");
        }
        copy->setCreatorType(cCreatorTypeSynchronizer);
        const QString refreshedPath = refreshPath ? refreshPath(copy) : QString();

        QByteArray bytes;
        ASerializeFactory().writeToByteArray(copy, bytes);
        unsigned int outEventID = 0;
        // A statement that fails is an outgoing row that was not written, whether the database
        // layer answers false or raises.
        // A thrown failure was told by the guard at its own level (an outage is a Warning).
        const bool noException = qvExceptionGuard(function, "insert eventout", " unknown exception ...", [&] {
            outgoingWritten
                = dataBase()->insertEventOut(copy->getSpaceID(), bytes, outEventID, cEventOutStatusNew);
        });
        if (!outgoingWritten) {
            QV_LOG_IN(function, noException ? QtCriticalMsg : QtWarningMsg) << "failed to insert eventout";
            outEventID = 0;
            frame().dropUnsentOwnChange(copy);
        } else {
            bool transferEnabled = false;
            if (CExternalSpaceController::instance()->getTransferEnabledForSpace(spaceID, transferEnabled)
                && transferEnabled)
                emit worker().eventOutStarted(copy->getClassTypeID());
        }
        copy->setEventID(outEventID);

        if (outgoingWritten) {
            bookkeeping().finishDeferredEventIn(event);
            receivedHeld = false;
            IGuardedEmit::deleteEvent(event);
        } else {
            // Nothing is queued for upload: the incoming row stays so that the action is
            // recorded when it is applied again.
            bookkeeping().forgetDeferredEventIn(eventID);
            receivedHeld = false;
            bookkeeping().releaseEventKeepRow(event);
        }

        // Without its outgoing row the copy is not handed to the upload road: the action is sent
        // once, when it is applied again and its row is written.
        if (outgoingWritten)
            CGuardedHandOver::emitCopy(&worker(), &CFSJobSynchronizer::newEvent, copy);
        AEvent *done = copy;
        copy = nullptr;
        IGuardedEmit::deleteEvent(done);

        if (refreshPath)
            emit worker().refreshDBPathInfo(spaceID, refreshedPath);
        result = outgoingWritten;
    });

    if (!completed) {
        if (copy) {
            AEvent *failed = copy;
            copy = nullptr;
            bookkeeping().cleanUpEventOut(failed, false);
        }
        if (receivedHeld) {
            // A handler that raises has not disposed of the event. Without an outgoing row the
            // incoming row must stay; with one, a put-off deletion is left to the end of the pass.
            if (!outgoingWritten)
                bookkeeping().forgetDeferredEventIn(eventID);
            bookkeeping().releaseEventKeepRow(event);
        }
        result = false;
    }

    QV_LOG_IN(function, QtDebugMsg) << " finished processing ...";
    return result;
}

QString CSyncOwnEvents::trashedItemFolder(AEvent *copy)
{
    CEventFileInfo *info = copy->getFileInfo();
    return info ? info->getFilePath() : QString();
}

// A trashing from the window is shown by the window at once, but the view may read the folder
// again before the row is in the trash (it then shows the item once more, and the trash keeps its
// old count): once the trashing is stored, the folder and the trash summary are shown afresh. A
// restore from the window's trash likewise: the trash's count and rows follow once it is stored.
bool CSyncOwnEvents::reportGuiTrashing(quint32 spaceID, bool recorded)
{
    if (!recorded)
        return false;
    reportTrashSummary(__FUNCTION__, spaceID);
    return true;
}

bool CSyncOwnEvents::recordOwnGuiVersionEvent(CEventsFile *event, const char *function,
    const std::function<bool(quint32 &localID)> &applyReceived, bool carryLocalID,
    const std::function<void()> &beforeRecording)
{
    // Read before the handler runs: a handler that did not apply the event has let go of it, and
    // one that applied a received event too.
    const bool own = event && context().isOwnGuiEvent(event);
    return recordOwnGuiEvent(event, function, [&] {
        quint32 localID = 0;
        if (!applyReceived(localID) || !own)
            return false;
        // The copy is made from the event: it carries the new current version's id with it.
        if (carryLocalID)
            event->setLocalID(localID);
        if (beforeRecording)
            beforeRecording();
        return true;
    });
}

// The trash summary for the views; a failed read only goes without it.
void CSyncOwnEvents::reportTrashSummary(const char *function, quint32 spaceID)
{
    int count = 0;
    unsigned long long size = 0;
    bool summary = false;
    qvExceptionGuard(function, "getSpaceSummaryDeleted", SyncHandler::cUnknownException,
        [&] { summary = dataBase()->getSpaceSummaryDeleted(spaceID, count, size); });
    if (summary)
        emit worker().refreshTrash(spaceID, count, size);
}
