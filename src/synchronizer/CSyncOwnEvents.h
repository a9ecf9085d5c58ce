#pragma once

#include "synchronizer/ASyncPart.h"

#include <QString>

#include <functional>

class AEvent;
class CEventsFile;

// The road of the user's own actions in this program's GUI (trash, rename, move, new folder,
// restore, delete for good, and the version actions): each is applied as the same event received
// from another member would be, by the received-event handler of its class, and then recorded as
// an outgoing event: a copy with creator type 3 in tbl_eventout, handed to the event consumers
// through newEvent.
//
// The incoming row of the action is deleted only after its outgoing row exists: the handler's
// cleanUpEventIn puts the deletion off for an own GUI event, and the road finishes it once the
// outgoing row is written. A failure in between keeps the incoming row, so the action is applied
// and recorded again later, never lost.
class CSyncOwnEvents : public ASyncPart
{
public:
    explicit CSyncOwnEvents(CSyncContext &context);

    // The one road. `applyReceived` applies the event as its received-event handler does;
    // `refreshPath`, when set, names the path that refreshDBPathInfo reports for the outgoing copy.
    bool recordOwnGuiEvent(AEvent *event, const char *function, const std::function<bool()> &applyReceived,
        const std::function<QString(AEvent *copy)> &refreshPath = std::function<QString(AEvent *)>());
    // The road of the user's own version actions, on top of recordOwnGuiEvent. `applyReceived`
    // applies the event as its received-event handler does and may hand out the local id of the
    // version it made current; with `carryLocalID` the outgoing copy carries that id.
    // `beforeRecording`, when set, runs after a successful apply and before the outgoing row is
    // written; raising keeps the incoming row.
    bool recordOwnGuiVersionEvent(CEventsFile *event, const char *function,
        const std::function<bool(quint32 &localID)> &applyReceived, bool carryLocalID,
        const std::function<void()> &beforeRecording = std::function<void()>());
    // After an own trashing from the window (its result passed through): the trash summary.
    bool reportGuiTrashing(quint32 spaceID, bool recorded);
    // Emits refreshTrash with the space's trash summary; a failed read only goes without it.
    void reportTrashSummary(const char *function, quint32 spaceID);
    // The folder of a file or folder the user moved to the trash, as the event holds it.
    static QString trashedItemFolder(AEvent *copy);
};
