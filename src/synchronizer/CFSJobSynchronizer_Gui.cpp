// Events of the user's own actions in this program's GUI (trash, rename, move, new folder, restore,
// delete for good). Each is applied as the same event received from another member would be, by
// the received-event handler of its class, and then recorded as an outgoing event: a copy with
// creator type 3 in tbl_eventout, handed to the event consumers through newEvent.
//
// The incoming row of the action is deleted only after its outgoing row exists: the handler's
// cleanUpEventIn puts the deletion off for an own GUI event, and the road below finishes it once
// the outgoing row is written. A failure in between keeps the incoming row, so the action is
// applied and recorded again later, never lost.
#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSyncBookkeeping.h"
#include "synchronizer/CSyncFrame.h"

#include "spaceFacts/CExternalSpaceController.h"
#include "ReaderWriter/EventsAndMessages/QVEvents.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <cxxabi.h>
#include <stdexcept>

namespace {

const unsigned char cCreatorTypeSynchronizer = 3;
const unsigned int cEventOutStatusNew = 1;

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
        QV_LOG_IN(function, QtCriticalMsg) << "unknown exception ...";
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

bool CFSJobSynchronizer::recordOwnGuiEvent(AEvent *event, const char *function,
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
        qvExceptionGuard(function, "insert eventout", " unknown exception ...", [&] {
            outgoingWritten = dataBase()->insertEventOut(copy->getSpaceID(), bytes, outEventID, cEventOutStatusNew);
        });
        if (!outgoingWritten) {
            QV_LOG_IN(function, QtCriticalMsg) << "failed to insert eventout";
            outEventID = 0;
            frame().dropUnsentOwnChange(copy);
        } else {
            bool transferEnabled = false;
            if (CExternalSpaceController::instance()->getTransferEnabledForSpace(spaceID, transferEnabled)
                && transferEnabled)
                emit eventOutStarted(copy->getClassTypeID());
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
            CGuardedHandOver::emitCopy(this, &CFSJobSynchronizer::newEvent, copy);
        AEvent *done = copy;
        copy = nullptr;
        IGuardedEmit::deleteEvent(done);

        if (refreshPath)
            emit refreshDBPathInfo(spaceID, refreshedPath);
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

namespace {

// The folder of a file or folder the user moved to the trash, as the event holds it.
QString guiTrashedItemFolder(AEvent *copy)
{
    CEventFileInfo *info = copy->getFileInfo();
    return info ? info->getFilePath() : QString();
}

} // namespace

// A trashing from the window is shown by the window at once, but the view may read the folder
// again before the row is in the trash (it then shows the item once more, and the trash keeps its
// old count): once the trashing is stored, the folder and the trash summary are shown afresh. A
// restore from the window's trash likewise: the trash's count and rows follow once it is stored.
bool CFSJobSynchronizer::reportGuiTrashing(quint32 spaceID, bool recorded)
{
    if (!recorded)
        return false;
    reportTrashSummary(__FUNCTION__, spaceID);
    return true;
}

bool CFSJobSynchronizer::processGuiDeleteFileEvent(CEventFileDeleted *event)
{
    const quint32 spaceID = event ? event->getSpaceID() : 0;
    return reportGuiTrashing(spaceID,
        recordOwnGuiEvent(event, __FUNCTION__, [&] { return processDeleteFileEvent(event); }, guiTrashedItemFolder));
}

bool CFSJobSynchronizer::processGuiRenameFileEvent(CEventFileRenamed *event)
{
    return recordOwnGuiEvent(event, __FUNCTION__, [&] { return processRenameFileEvent(event); });
}

bool CFSJobSynchronizer::processGuiUndeleteFileEvent(CEventFileUndeleted *event)
{
    const quint32 spaceID = event ? event->getSpaceID() : 0;
    return reportGuiTrashing(spaceID,
        recordOwnGuiEvent(event, __FUNCTION__, [&] { return processUndeleteFileEvent(event); },
            [](AEvent *copy) { return static_cast<CEventFileUndeleted *>(copy)->getNewPath(); }));
}

bool CFSJobSynchronizer::processGuiMoveFileEvent(CEventFileMoved *event)
{
    return recordOwnGuiEvent(event, __FUNCTION__, [&] { return processMoveFileEvent(event); });
}

bool CFSJobSynchronizer::processGuiMoveAndRenameFileEvent(CEventFileMovedAndRenamed *event)
{
    return recordOwnGuiEvent(event, __FUNCTION__, [&] { return processMoveAndRenameFileEvent(event); });
}

bool CFSJobSynchronizer::processGuiCreateDirectoryEvent(CEventFolderCreated *event)
{
    return recordOwnGuiEvent(event, __FUNCTION__, [&] { return processCreateDirectoryEvent(event); });
}

bool CFSJobSynchronizer::processGuiDeleteDirectoryEvent(CEventFolderDeleted *event)
{
    const quint32 spaceID = event ? event->getSpaceID() : 0;
    return reportGuiTrashing(spaceID,
        recordOwnGuiEvent(event, __FUNCTION__, [&] { return processDeleteDirectoryEvent(event); }, guiTrashedItemFolder));
}

bool CFSJobSynchronizer::processGuiRenameDirectoryEvent(CEventFolderRenamed *event)
{
    return recordOwnGuiEvent(event, __FUNCTION__, [&] { return processRenameDirectoryEvent(event); });
}

bool CFSJobSynchronizer::processGuiMoveDirectoryEvent(CEventFolderMoved *event)
{
    return recordOwnGuiEvent(event, __FUNCTION__, [&] { return processMoveDirectoryEvent(event); });
}

bool CFSJobSynchronizer::processGuiMoveAndRenameDirectoryEvent(CEventFolderMovedAndRenamed *event)
{
    return recordOwnGuiEvent(event, __FUNCTION__, [&] { return processMoveAndRenameDirectoryEvent(event); });
}

bool CFSJobSynchronizer::processGuiDeleteFileFinallyEvent(CEventFileDeletedFinally *event)
{
    return recordOwnGuiEvent(event, __FUNCTION__, [&] { return processDeleteFileFinallyEvent(event); });
}

bool CFSJobSynchronizer::processGuiRecoverFileFromTrashEvent(CEventFileRecoveredFromTrash *event)
{
    const quint32 spaceID = event ? event->getSpaceID() : 0;
    return reportGuiTrashing(spaceID,
        recordOwnGuiEvent(event, __FUNCTION__, [&] { return processRecoverFileFromTrashEvent(event); },
            [](AEvent *copy) {
                CEventFileInfo *info = copy->getFileInfo();
                return info ? info->getFilePath() : QString();
            }));
}
