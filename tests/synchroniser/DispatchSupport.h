#pragma once

// Helpers of the dispatcher tests: a job synchroniser whose every handler records the event it was
// given and lets go of it (keeping its row), with a fault plan that makes a chosen handler call
// throw; events of any class made empty by class id; incoming rows stored for them.

#include "ArchiverSupport.h"
#include "synchronizer/CFSJobSynchronizer.h"

#include <QHash>
#include <QList>
#include <QString>

class AEvent;
class CSynchronizer;

namespace DispatchTest {

// What a handler does when its event is called up in the fault plan.
enum EFault
{
    eNoFault,
    // Throws a program exception (by pointer) while it still holds the event.
    eProgramExceptionHeld,
    // Lets go of the event (row kept), then throws a program exception.
    eProgramExceptionReleased,
    // Throws a standard exception by pointer while it still holds the event.
    eStandardPointerHeld,
    // Throws a standard exception by value while it still holds the event.
    eStandardValueHeld,
    // Throws an int while it still holds the event.
    eIntHeld,
    // Has the deletion of its own GUI event's row put off (as when the received part is applied)
    // and lets go of the event without writing an outgoing row.
    eRowPutOff,
    // Has the deletion put off, then throws a program exception while it still holds the event.
    eRowPutOffThenProgramException,
    // Hands the event to the delay handling unforced, as after a failure.
    eDelayAfterFailure
};

struct SCall
{
    QString handler;
    quint32 eventID = 0;
};

class CRecordingSynchronizer : public CFSJobSynchronizer
{
public:
    explicit CRecordingSynchronizer(CSynchronizer *synchronizer);

    const QList<SCall> &calls() const { return m_Calls; }
    // The handlers called, in order, as "handler:eventID" joined by ' '.
    QString callText() const;
    void setFault(quint32 eventID, EFault fault) { m_Faults.insert(eventID, fault); }

    bool processCreateFileEvent(CEventFirstFileCreated *event) override;
    bool processDeleteFileEvent(CEventFileDeleted *event) override;
    bool processRenameFileEvent(CEventFileRenamed *event) override;
    bool processMoveFileEvent(CEventFileMoved *event) override;
    bool processMoveAndRenameFileEvent(CEventFileMovedAndRenamed *event) override;
    bool processCreateDirectoryEvent(CEventFolderCreated *event) override;
    bool processCreateVersionEvent(CEventVersionCreated *event) override;
    bool processCreateVersionResolvingConflict(
        CEventVersionCreatedResolvingConflict *event, quint32 &fileID) override;
    bool processGuiCreateVersionResolvingConflict(CEventVersionCreatedResolvingConflict *event) override;
    bool processIgnoreVersionConflict(CEventVersionConflictIgnored *event) override;
    bool processGuiIgnoreVersionConflict(CEventVersionConflictIgnored *event) override;
    bool processVersionMakeCurrent(CEventVersionMakeCurrent *event, quint32 &fileID) override;
    bool processGuiVersionMakeCurrent(CEventVersionMakeCurrent *event) override;
    bool processGuiDeleteVersionFinallyEvent(CEventVersionDeleted *event) override;
    bool processDeleteDirectoryEvent(CEventFolderDeleted *event) override;
    bool processRenameDirectoryEvent(CEventFolderRenamed *event) override;
    bool processMoveDirectoryEvent(CEventFolderMoved *event) override;
    bool processMoveAndRenameDirectoryEvent(CEventFolderMovedAndRenamed *event) override;
    bool processUndeleteFileEvent(CEventFileUndeleted *event) override;
    bool processDeleteFileFinallyEvent(CEventFileDeletedFinally *event) override;
    bool processDeleteVersionFinallyEvent(CEventVersionDeleted *event) override;
    bool processRecoverFileFromTrashEvent(CEventFileRecoveredFromTrash *event) override;
    bool processCreateVersionMeta(CEventVersionNewMeta *event) override;
    void processActivateSpace(AEvent *event) override;
    bool processGuiDeleteFileEvent(CEventFileDeleted *event) override;
    bool processGuiRenameFileEvent(CEventFileRenamed *event) override;
    bool processGuiUndeleteFileEvent(CEventFileUndeleted *event) override;
    bool processGuiMoveFileEvent(CEventFileMoved *event) override;
    bool processGuiMoveAndRenameFileEvent(CEventFileMovedAndRenamed *event) override;
    bool processGuiCreateDirectoryEvent(CEventFolderCreated *event) override;
    bool processGuiDeleteDirectoryEvent(CEventFolderDeleted *event) override;
    bool processGuiRenameDirectoryEvent(CEventFolderRenamed *event) override;
    bool processGuiMoveDirectoryEvent(CEventFolderMoved *event) override;
    bool processGuiMoveAndRenameDirectoryEvent(CEventFolderMovedAndRenamed *event) override;
    bool processGuiDeleteFileFinallyEvent(CEventFileDeletedFinally *event) override;
    bool processGuiRecoverFileFromTrashEvent(CEventFileRecoveredFromTrash *event) override;
    bool processPurgeFile(CEventFileDeletedLocally *event) override;
    bool processDownloadFinishedEvent(CEventDownloadFinished *event) override;

private:
    // Records the call, applies the fault plan and lets go of the event with its row kept.
    bool handled(const char *handler, AEvent *event);

    QList<SCall> m_Calls;
    QHash<quint32, EFault> m_Faults;
};

// An empty event of a registered class (one reference, the caller's), or null.
AEvent *makeEvent(
    unsigned char classTypeID, quint32 spaceID, unsigned char creatorType, const QString &creatorID);
// Stores the event's incoming row (status 1) and gives the event the row's id; the id, 0 on failure.
quint32 storeEventIn(ArchiverTest::CArchiverFixture &fixture, AEvent *event);
// The status of an incoming row; -1 when the row is gone.
int eventInStatus(ArchiverTest::CArchiverFixture &fixture, quint32 eventID);

} // namespace DispatchTest
