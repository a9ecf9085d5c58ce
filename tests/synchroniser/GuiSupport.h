#pragma once

// Helpers of the tests of the user's own actions and of the event rewrites: a job synchroniser
// whose received-event handlers the test decides, own GUI events of every class of the GUI
// members, incoming rows for them, the stored rows of both event tables and a description of an
// event's fields that one comparison can check as a whole.

#include "DBAPITestSupport.h"
#include "synchronizer/CFSJobSynchronizer.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>

class AEvent;
class CDBAPI;
class CSynchronizer;

namespace GuiTest {

// What the test's received-event handlers do with the event they are given.
enum EOutcome
{
    // Applied: the incoming row is handed to the bookkeeping (cleanUpEventIn(event, true, false)),
    // the event stays held for the GUI member; true.
    eApplied,
    // Not applied: the event is let go with its row kept, as a delay does; false.
    eRefused,
    // Raises a standard exception before anything is done.
    eThrowsStandard,
    // Raises a program exception (by pointer) before anything is done.
    eThrowsProgram,
    // Raises a standard exception by pointer before anything is done.
    eThrowsStandardByPointer,
    // Hands the row to the bookkeeping as eApplied does, then raises.
    eThrowsAfterCleanUp
};

// A job synchroniser whose received handlers of the twelve GUI classes are the test's.
class CGuiTestSynchronizer : public CFSJobSynchronizer
{
public:
    explicit CGuiTestSynchronizer(CSynchronizer *queue);

    EOutcome outcome = eApplied;
    // When set, takes the place of `outcome` (and owns the event as a handler does).
    std::function<bool(AEvent *)> received;
    // Class type ids handed to the received handlers, in order.
    QList<int> calls;

    bool processDeleteFileEvent(CEventFileDeleted *event) override;
    bool processRenameFileEvent(CEventFileRenamed *event) override;
    bool processMoveFileEvent(CEventFileMoved *event) override;
    bool processMoveAndRenameFileEvent(CEventFileMovedAndRenamed *event) override;
    bool processCreateDirectoryEvent(CEventFolderCreated *event) override;
    bool processDeleteDirectoryEvent(CEventFolderDeleted *event) override;
    bool processRenameDirectoryEvent(CEventFolderRenamed *event) override;
    bool processMoveDirectoryEvent(CEventFolderMoved *event) override;
    bool processMoveAndRenameDirectoryEvent(CEventFolderMovedAndRenamed *event) override;
    bool processUndeleteFileEvent(CEventFileUndeleted *event) override;
    bool processDeleteFileFinallyEvent(CEventFileDeletedFinally *event) override;
    bool processRecoverFileFromTrashEvent(CEventFileRecoveredFromTrash *event) override;

private:
    bool handle(AEvent *event);
};

// The class type ids of the twelve GUI members.
QList<int> guiClassTypeIDs();

// A new event of the class (one reference, the caller's) with distinct values in every field of
// the GUI classes: an own GUI event (creator type 6, this device) unless said otherwise; a file
// record at "/docs/" named "a.txt" when `withFileInfo`.
AEvent *makeEvent(int classTypeID, quint32 spaceID, bool withFileInfo = true);
// Gives the event another creator (type and device).
void setCreator(AEvent *event, unsigned char creatorType, const QString &creatorID);

// Writes the event into tbl_eventin (status 1) and gives it the new row's id; the id, 0 on failure.
quint32 storeEventIn(CDBAPI &api, AEvent *event);

// Calls the GUI member of the event's class (false for another class); the member takes the
// caller's reference.
bool callGuiMember(CFSJobSynchronizer &worker, AEvent *event);

// One stored event row.
struct SRow
{
    quint32 id = 0;
    quint32 status = 0;
    QByteArray event;
};
// The rows of "tbl_eventin" or "tbl_eventout" of a space, by id.
QList<SRow> rows(DBAPITest::CFixture &fixture, const QString &table, quint32 spaceID);

// Every field of an event that the tests compare, by name (class, ids, texts, file record, the
// class's own fields). Time stamps as UTC milliseconds.
QVariantMap describe(AEvent *event);
// The description of a stored event; an empty map when the bytes are not an event.
QVariantMap describeStored(const QByteArray &bytes);

} // namespace GuiTest
