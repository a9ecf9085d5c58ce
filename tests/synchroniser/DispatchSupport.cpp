/*
 * Stands in for the real event handlers so that a test can see which one is called for an event,
 * and what follows when a handler fails. Each override passes its own name and its event to
 * handled(), which notes the call, looks up the fault planned for the event's id and, without one,
 * releases the event with its row kept. The free functions supply the input: makeEvent() builds an
 * event, storeEventIn() writes its row and sets the id, and eventInStatus() reads the row
 * afterwards. Faults are keyed by that id, so store an event before naming it in setFault().
 */
#include "DispatchSupport.h"

#include "EventsAndMessages/ASerializeFactory.h"
#include "EventsAndMessages/QVEvents.h"
#include "dbapi/CDBAPI.h"
#include "synchronizer/CSyncBookkeeping.h"
#include "synchronizer/CSyncDelays.h"
#include "threading/CException.h"

#include <QStringList>

#include <stdexcept>

namespace DispatchTest {

CRecordingSynchronizer::CRecordingSynchronizer(CSynchronizer *synchronizer)
    : CFSJobSynchronizer(nullptr, synchronizer)
{
}

// Event 5 given to handler a and then event 6 to handler b reads "a:5 b:6"; with no calls the text
// is empty.
QString CRecordingSynchronizer::callText() const
{
    QStringList parts;
    for (const SCall &call : m_Calls)
        parts << QStringLiteral("%1:%2").arg(call.handler).arg(call.eventID);
    return parts.join(QLatin1Char(' '));
}

// Returns true on the normal path and for eRowPutOff, and false for eDelayAfterFailure; the other
// faults leave by exception. A null event is noted with id 0.
bool CRecordingSynchronizer::handled(const char *handler, AEvent *event)
{
    const quint32 eventID = event ? event->getEventID() : 0;
    // Noted before the fault is applied, so a handler that throws still shows up in callText().
    m_Calls.append(SCall {QString::fromLatin1(handler), eventID});
    // An id without a planned fault yields eNoFault, which leaves the switch and reaches the
    // release at the end.
    switch (m_Faults.value(eventID, eNoFault)) {
    case eNoFault:
        break;
    case eProgramExceptionHeld:
        // Thrown as a pointer, so a catch by reference does not match it. The event has not been
        // released at this point.
        throw new CException(
            __FUNCTION__, __FILE__, __LINE__, "handler broke", CCallStack(), nullptr, -1, -1, nullptr);
    case eProgramExceptionReleased:
        // The release comes before the throw, so whoever catches this exception must not use or
        // release the event again on the handler's behalf.
        context().bookkeeping().releaseEventKeepRow(event);
        throw new CException(__FUNCTION__, __FILE__, __LINE__, "handler broke after its clean-up",
            CCallStack(), nullptr, -1, -1, nullptr);
    case eStandardPointerHeld:
        // The same exception type is thrown here as a pointer and in the next case as a value;
        // std::exception * catches the first, const std::exception & the second.
        throw new std::runtime_error("handler broke (pointer)");
    case eStandardValueHeld:
        throw std::runtime_error("handler broke (value)");
    case eIntHeld:
        // An int matches no exception class, so it takes catch (int) or catch (...) to stop it.
        throw 42;
    case eRowPutOff:
        // As a GUI handler whose outgoing row is never written: the row's deletion is put off and
        // the event let go of.
        context().bookkeeping().cleanUpEventIn(event, true, false);
        // The first call only puts the deletion off; this second one lets go of the event.
        context().bookkeeping().cleanUpEventIn(event, false, true);
        // Returns here because the release after the switch would let go of the event a second
        // time.
        return true;
    case eDelayAfterFailure:
        context().delays().delayFileEvent(
            event, QString(), QString(), CBlobConverter::TConvertError(0), false, false);
        // The event was handed to the delay handling, so it is not released here as well.
        return false;
    case eRowPutOffThenProgramException:
        // Without the second cleanUpEventIn() call of eRowPutOff, the event is still held when the
        // exception leaves.
        context().bookkeeping().cleanUpEventIn(event, true, false);
        throw new CException(__FUNCTION__, __FILE__, __LINE__, "outgoing row not written", CCallStack(),
            nullptr, -1, -1, nullptr);
    }
    // Keeping the row lets a test read its status with eventInStatus() after the handler has run.
    context().bookkeeping().releaseEventKeepRow(event);
    return true;
}

// __FUNCTION__ has to be expanded in each override, as inside handled() it would name handled()
// itself. Renaming an override therefore changes the text that callText() returns.
bool CRecordingSynchronizer::processCreateFileEvent(CEventFirstFileCreated *event)
{
    return handled(__FUNCTION__, event);
}

bool CRecordingSynchronizer::processDeleteFileEvent(CEventFileDeleted *event)
{
    return handled(__FUNCTION__, event);
}

bool CRecordingSynchronizer::processRenameFileEvent(CEventFileRenamed *event)
{
    return handled(__FUNCTION__, event);
}

bool CRecordingSynchronizer::processMoveFileEvent(CEventFileMoved *event)
{
    return handled(__FUNCTION__, event);
}

bool CRecordingSynchronizer::processMoveAndRenameFileEvent(CEventFileMovedAndRenamed *event)
{
    return handled(__FUNCTION__, event);
}

bool CRecordingSynchronizer::processCreateDirectoryEvent(CEventFolderCreated *event)
{
    return handled(__FUNCTION__, event);
}

bool CRecordingSynchronizer::processCreateVersionEvent(CEventVersionCreated *event)
{
    return handled(__FUNCTION__, event);
}

bool CRecordingSynchronizer::processCreateVersionResolvingConflict(
    CEventVersionCreatedResolvingConflict *event, quint32 &fileID)
{
    // Set before handled(), so the caller's variable holds 7 even when a planned fault throws.
    fileID = 7;
    return handled(__FUNCTION__, event);
}

// Takes the same event class as the handler above but has no file id to give back; the recorded
// name tells the two apart.
bool CRecordingSynchronizer::processGuiCreateVersionResolvingConflict(
    CEventVersionCreatedResolvingConflict *event)
{
    return handled(__FUNCTION__, event);
}

bool CRecordingSynchronizer::processIgnoreVersionConflict(CEventVersionConflictIgnored *event)
{
    return handled(__FUNCTION__, event);
}

bool CRecordingSynchronizer::processGuiIgnoreVersionConflict(CEventVersionConflictIgnored *event)
{
    return handled(__FUNCTION__, event);
}

bool CRecordingSynchronizer::processVersionMakeCurrent(CEventVersionMakeCurrent *event, quint32 &fileID)
{
    fileID = 7;
    return handled(__FUNCTION__, event);
}

bool CRecordingSynchronizer::processGuiVersionMakeCurrent(CEventVersionMakeCurrent *event)
{
    return handled(__FUNCTION__, event);
}

// CEventVersionDeleted is also taken by processDeleteVersionFinallyEvent(), so a wrong choice
// between them shows only in the recorded name.
bool CRecordingSynchronizer::processGuiDeleteVersionFinallyEvent(CEventVersionDeleted *event)
{
    return handled(__FUNCTION__, event);
}

bool CRecordingSynchronizer::processDeleteDirectoryEvent(CEventFolderDeleted *event)
{
    return handled(__FUNCTION__, event);
}

bool CRecordingSynchronizer::processRenameDirectoryEvent(CEventFolderRenamed *event)
{
    return handled(__FUNCTION__, event);
}

bool CRecordingSynchronizer::processMoveDirectoryEvent(CEventFolderMoved *event)
{
    return handled(__FUNCTION__, event);
}

bool CRecordingSynchronizer::processMoveAndRenameDirectoryEvent(CEventFolderMovedAndRenamed *event)
{
    return handled(__FUNCTION__, event);
}

bool CRecordingSynchronizer::processUndeleteFileEvent(CEventFileUndeleted *event)
{
    return handled(__FUNCTION__, event);
}

bool CRecordingSynchronizer::processDeleteFileFinallyEvent(CEventFileDeletedFinally *event)
{
    return handled(__FUNCTION__, event);
}

bool CRecordingSynchronizer::processDeleteVersionFinallyEvent(CEventVersionDeleted *event)
{
    return handled(__FUNCTION__, event);
}

bool CRecordingSynchronizer::processRecoverFileFromTrashEvent(CEventFileRecoveredFromTrash *event)
{
    return handled(__FUNCTION__, event);
}

bool CRecordingSynchronizer::processCreateVersionMeta(CEventVersionNewMeta *event)
{
    return handled(__FUNCTION__, event);
}

// There is no result to return, so the false of eDelayAfterFailure is dropped here, while
// exceptions still reach the caller.
void CRecordingSynchronizer::processActivateSpace(AEvent *event)
{
    handled(__FUNCTION__, event);
}

bool CRecordingSynchronizer::processGuiDeleteFileEvent(CEventFileDeleted *event)
{
    return handled(__FUNCTION__, event);
}

bool CRecordingSynchronizer::processGuiRenameFileEvent(CEventFileRenamed *event)
{
    return handled(__FUNCTION__, event);
}

bool CRecordingSynchronizer::processGuiUndeleteFileEvent(CEventFileUndeleted *event)
{
    return handled(__FUNCTION__, event);
}

bool CRecordingSynchronizer::processGuiMoveFileEvent(CEventFileMoved *event)
{
    return handled(__FUNCTION__, event);
}

bool CRecordingSynchronizer::processGuiMoveAndRenameFileEvent(CEventFileMovedAndRenamed *event)
{
    return handled(__FUNCTION__, event);
}

bool CRecordingSynchronizer::processGuiCreateDirectoryEvent(CEventFolderCreated *event)
{
    return handled(__FUNCTION__, event);
}

bool CRecordingSynchronizer::processGuiDeleteDirectoryEvent(CEventFolderDeleted *event)
{
    return handled(__FUNCTION__, event);
}

bool CRecordingSynchronizer::processGuiRenameDirectoryEvent(CEventFolderRenamed *event)
{
    return handled(__FUNCTION__, event);
}

bool CRecordingSynchronizer::processGuiMoveDirectoryEvent(CEventFolderMoved *event)
{
    return handled(__FUNCTION__, event);
}

bool CRecordingSynchronizer::processGuiMoveAndRenameDirectoryEvent(CEventFolderMovedAndRenamed *event)
{
    return handled(__FUNCTION__, event);
}

bool CRecordingSynchronizer::processGuiDeleteFileFinallyEvent(CEventFileDeletedFinally *event)
{
    return handled(__FUNCTION__, event);
}

bool CRecordingSynchronizer::processGuiRecoverFileFromTrashEvent(CEventFileRecoveredFromTrash *event)
{
    return handled(__FUNCTION__, event);
}

bool CRecordingSynchronizer::processPurgeFile(CEventFileDeletedLocally *event)
{
    return handled(__FUNCTION__, event);
}

bool CRecordingSynchronizer::processDownloadFinishedEvent(CEventDownloadFinished *event)
{
    return handled(__FUNCTION__, event);
}

AEvent *makeEvent(
    unsigned char classTypeID, quint32 spaceID, unsigned char creatorType, const QString &creatorID)
{
    ISerializable *object = ASerializeFactory::createClassInstance(classTypeID);
    // Gives null for an object of a registered class that is not an event; that object is
    // discarded and the caller gets null.
    AEvent *event = dynamic_cast<AEvent *>(object);
    if (!event) {
        ASerializeFactory::discard(object);
        return nullptr;
    }
    event->setSpaceID(spaceID);
    event->setCreatorType(creatorType);
    event->setGlobalCreatorID(creatorID);
    event->setGlobalSpaceID(QStringLiteral("GS-DISPATCH"));
    // A fixed time in UTC keeps the event independent of the clock and time zone of the machine
    // running the test.
    event->setEventTimeStamp(QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC));
    return event;
}

// The event stays the caller's, and its id is changed only when the insert succeeded.
quint32 storeEventIn(ArchiverTest::CArchiverFixture &fixture, AEvent *event)
{
    if (!event)
        return 0;
    QByteArray bytes;
    ASerializeFactory factory;
    // Serialised before the row exists, so the stored bytes are made without the new row id; only
    // the event in memory receives it below.
    if (!factory.writeToByteArray(event, bytes))
        return 0;
    unsigned int eventID = 0;
    if (!fixture.db().api().insertEventIn(
            event->getSpaceID(), bytes, eventID, 0, event->getGlobalCreatorID().toLatin1(), 1))
        return 0;
    event->setEventID(eventID);
    return eventID;
}

int eventInStatus(ArchiverTest::CArchiverFixture &fixture, quint32 eventID)
{
    const QStringList rows
        = fixture.db().rows(QStringLiteral("SELECT EventStatus FROM tbl_eventin WHERE ID = %1").arg(eventID));
    // -1 keeps a deleted row distinct from a row whose status is 0.
    return rows.isEmpty() ? -1 : rows.first().toInt();
}

} // namespace DispatchTest
