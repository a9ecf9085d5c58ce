#pragma once

#include "synchronizer/ASyncPart.h"

#include <QString>

#include <functional>

class AEvent;
class CEventFileMoved;
class CEventFileMovedAndRenamed;
class CEventFileRecoveredFromTrash;
class CEventFileRenamed;
class CEventFileUndeleted;
class CEventFirstFileCreated;
class CEventFolderMoved;
class CEventFolderMovedAndRenamed;
class CEventVersionCreated;

// The events one event of another kind turns into before it is applied (a version of an unknown
// file becomes its first creation, an undelete or a recovery a move or rename, a move onto a taken
// name a move with a new name), stored in the source's incoming row so that a crash applies the
// new one; and the forced raise of a space's version.
class CSyncRewrites : public ASyncPart
{
public:
    explicit CSyncRewrites(CSyncContext &context);

    // Each answers the new event (one reference, the caller's) stored in the source's incoming
    // row, or null; the source stays the caller's.
    CEventFirstFileCreated *createFirstFileCreatedEvent(CEventVersionCreated *event);
    CEventFileMoved *createFileMovedEvent(CEventFileUndeleted *event);
    CEventFileRenamed *createFileRenamedEvent(CEventFileUndeleted *event);
    CEventFileMovedAndRenamed *createFileMovedAndRenamedEvent(CEventFileUndeleted *event);
    CEventFileMoved *createFileMovedEvent(CEventFileRecoveredFromTrash *event);
    CEventFileRenamed *createFileRenamedEvent(CEventFileRecoveredFromTrash *event);
    CEventFileMovedAndRenamed *createFileMovedAndRenamedEvent(CEventFileRecoveredFromTrash *event);
    CEventFileMovedAndRenamed *createFileMovedAndRenamedEvent(CEventFileMoved *event, const QString &newName);
    CEventFolderMovedAndRenamed *createFolderMovedAndRenamedEvent(
        CEventFolderMoved *event, const QString &newName);
    bool forceUpdateSpaceVersion(quint32 spaceID, const QString &globalSpaceID);

private:
    // Writes a rewritten event into the incoming row of its source (status 1); logs `failureText`
    // when the row could not be rewritten.
    bool storeRewrittenEvent(
        AEvent *source, AEvent *rewritten, const char *function, const char *failureText);
    // Makes the new event with the source's common fields, lets `fill` set the rest and stores it
    // in the source's incoming row; the new event, or null (released) when `fill` or the store fails.
    template <class TNew, class TSource>
    TNew *rewriteEvent(TSource *source, bool withCreatorType, const char *function, const char *failureText,
        const std::function<bool(TNew *)> &fill);
};
