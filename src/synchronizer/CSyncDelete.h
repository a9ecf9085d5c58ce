#pragma once

#include "synchronizer/ASyncPart.h"
#include "synchronizer/CSyncFrame.h"
#include "synchronizer/ISyncHandler.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

class CEventFileDeleted;
class CEventFileDeletedFinally;
class CEventFileDeletedLocally;
class CEventFileRecoveredFromTrash;
class CEventFileUndeleted;
class CEventFolderDeleted;
class CEventsFile;

// Deletions into the trash (CSyncDelete_Delete.cpp); the trash: undelete, recovery and final
// deletion (CSyncDelete_Trash.cpp); and the purge of this device's copies of a file that stays in
// the space (CSyncDelete_Purge.cpp).
class CSyncDelete : public ASyncPart, public ISyncHandler
{
public:
    explicit CSyncDelete(CSyncContext &context);

    bool apply(AEvent *event, bool gui) override;

    // The handlers (the worker's handlers of the same names call them).
    bool processDeleteFileEvent(CEventFileDeleted *event);
    bool processDeleteDirectoryEvent(CEventFolderDeleted *event);
    bool processUndeleteFileEvent(CEventFileUndeleted *event);
    bool processRecoverFileFromTrashEvent(CEventFileRecoveredFromTrash *event);
    bool processDeleteFileFinallyEvent(CEventFileDeletedFinally *event);
    bool processPurgeFile(CEventFileDeletedLocally *event);

private:
    // What a received deletion may remove from the space folder (CSyncDelete_Delete.cpp).
    // A deletion whose item is in the trash already: an own one is recorded (the event kept for its
    // GUI road), another member's goes to the history. Ends the event; true. `item` names it in the
    // log ("file", "folder").
    bool endDeletionAlreadyTrashed(AEvent *event, const char *function, const char *item,
        const QString &globalID, quint32 fileID, bool gui);
    // After the database step of a deletion: when it failed (`trashed` false) the event is ended
    // (logged, scanned, cleaned up) and false returned; otherwise another member's deletion goes to
    // the history, the trash summary and the folder's view are refreshed. The row `fileID`'s
    // name-confirmed counter goes up for an own GUI deletion, down for an own one read back.
    bool reportTrashedDeletion(CEventsFile *event, const char *function, bool trashed, QString &rootPath,
        const QString &target, const QString &rowPath, quint32 fileID, bool gui);
    // The entry of a deletion: an event without file information is refused (cleaned up), then the
    // frame is entered with the event's place. False when the event was ended.
    bool enterDeletion(
        CEventsFile *event, const char *function, const QStringList &globalIDs, QString &rootPath, bool &fat);
    // Files the deletion under the folder that holds its row at `rowPath` and finds that folder on
    // disk (`place`); an unknown parent or a folder outside the space ends the event (false).
    bool placeDeletion(CEventsFile *event, const char *function, const QString &rootPath,
        const QString &rowPath, QString &absoluteParentPath, CSyncFrame::EDiskParent &place);

    // The one road of the undelete and the recovery from the trash (CSyncDelete_Trash.cpp):
    // entry, the row, a row no longer in the trash, and the end of the event; the handler gives
    // what differs.
    template <class TEvent, class TEnter, class TPlace, class TRestore>
    bool takeFileOutOfTrash(TEvent *event, const char *function, const char *eventName,
        const char *convertName, TEnter &&enter, TPlace &&place, TRestore &&restore);
};
