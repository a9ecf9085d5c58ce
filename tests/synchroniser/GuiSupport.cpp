/*
 * Makes GUI events with known values, stores them as incoming rows, passes them to a worker's GUI
 * members and turns events into maps that can be compared. callGuiMember picks the member by class
 * id; where a received-event handler of CGuiTestSynchronizer is then called, it ends in handle(),
 * which notes the class and plays out the result the test chose. describe reads back the fields
 * that makeEvent fills, and describeStored does the same for the bytes that rows() returns.
 * Creator and other fields have to be set before storeEventIn, since the row keeps a serialised
 * copy.
 */
#include "GuiSupport.h"

#include "ArchiverSupport.h"
#include "EventsAndMessages/QVEvents.h"
#include "dbapi/CDBAPI.h"
#include "synchronizer/CSyncBookkeeping.h"
#include "threading/CException.h"

#include <QSqlQuery>
#include <QVariant>

#include <memory>
#include <stdexcept>

namespace GuiTest {

namespace {

// Fixed and in UTC, so describe gives 1767348000000 for "time" whatever the machine's zone.
const QDateTime cEventTime(QDate(2026, 1, 2), QTime(10, 0), Qt::UTC);

// Wraps each number in a QVariant of its own, so that two described lists compare element by
// element.
QVariantList uintList(const QList<unsigned int> &values)
{
    QVariantList list;
    for (unsigned int value : values)
        list.append(value);
    return list;
}

} // namespace

CGuiTestSynchronizer::CGuiTestSynchronizer(CSynchronizer *queue)
    : CFSJobSynchronizer(nullptr, queue)
{
}

// Common end of the twelve overrides. A set `received` wins and `outcome` is then not looked at;
// otherwise `outcome` decides between returning and throwing.
bool CGuiTestSynchronizer::handle(AEvent *event)
{
    // Noted before anything can throw, so `calls` also shows attempts that failed. A null event is
    // noted as -1.
    calls.append(event ? event->getClassTypeID() : -1);
    if (received)
        return received(event);
    switch (outcome) {
    case eApplied:
        context().bookkeeping().cleanUpEventIn(event, true, false);
        return true;
    case eRefused:
        context().bookkeeping().releaseEventKeepRow(event);
        return false;
    case eThrowsStandard:
        throw std::runtime_error("handler broke");
    case eThrowsProgram:
        // Thrown as a pointer: only a handler for the pointer type, or a catch-all, stops it, and
        // whoever catches it by pointer has to delete it.
        throw new CException(
            __FUNCTION__, __FILE__, __LINE__, "handler broke", CCallStack(), nullptr, -1, -1, nullptr);
    case eThrowsStandardByPointer:
        // A catch of `const std::exception &` does not match this pointer, which is what sets this
        // case apart from eThrowsStandard.
        throw new std::runtime_error("handler broke by pointer");
    case eThrowsAfterCleanUp:
        // The clean-up has already run when the exception leaves, so the caller meets a failure
        // for an event whose row has been dealt with.
        context().bookkeeping().cleanUpEventIn(event, true, false);
        throw std::runtime_error("handler broke after its clean-up");
    }
    // Reached only with a value that is no enumerator, since each case above returns or throws.
    return false;
}

// This and the eleven overrides below only widen the pointer to AEvent and call handle(). None
// calls the base class, so the real handler's work does not run; the class is still known
// afterwards through getClassTypeID().
bool CGuiTestSynchronizer::processDeleteFileEvent(CEventFileDeleted *event)
{
    return handle(event);
}
bool CGuiTestSynchronizer::processRenameFileEvent(CEventFileRenamed *event)
{
    return handle(event);
}
bool CGuiTestSynchronizer::processMoveFileEvent(CEventFileMoved *event)
{
    return handle(event);
}
bool CGuiTestSynchronizer::processMoveAndRenameFileEvent(CEventFileMovedAndRenamed *event)
{
    return handle(event);
}
bool CGuiTestSynchronizer::processCreateDirectoryEvent(CEventFolderCreated *event)
{
    return handle(event);
}
bool CGuiTestSynchronizer::processDeleteDirectoryEvent(CEventFolderDeleted *event)
{
    return handle(event);
}
bool CGuiTestSynchronizer::processRenameDirectoryEvent(CEventFolderRenamed *event)
{
    return handle(event);
}
bool CGuiTestSynchronizer::processMoveDirectoryEvent(CEventFolderMoved *event)
{
    return handle(event);
}
bool CGuiTestSynchronizer::processMoveAndRenameDirectoryEvent(CEventFolderMovedAndRenamed *event)
{
    return handle(event);
}
bool CGuiTestSynchronizer::processUndeleteFileEvent(CEventFileUndeleted *event)
{
    return handle(event);
}
bool CGuiTestSynchronizer::processDeleteFileFinallyEvent(CEventFileDeletedFinally *event)
{
    return handle(event);
}
bool CGuiTestSynchronizer::processRecoverFileFromTrashEvent(CEventFileRecoveredFromTrash *event)
{
    return handle(event);
}

// Holds the same twelve ids as the cases of callGuiMember. Keep the two in step: an id added only
// here would fall to the default there and come back as false, which looks like a refusal by the
// member.
QList<int> guiClassTypeIDs()
{
    return {C_EVENTTYPE_FILE_DELETED, C_EVENTTYPE_FILE_RENAMED, C_EVENTTYPE_FILE_UNDELETED,
        C_EVENTTYPE_FILE_MOVED, C_EVENTTYPE_FILE_MOVEDANDRENAMED, C_EVENTTYPE_FOLDER_CREATED,
        C_EVENTTYPE_FOLDER_DELETED, C_EVENTTYPE_FOLDER_RENAMED, C_EVENTTYPE_FOLDER_MOVED,
        C_EVENTTYPE_FOLDER_MOVEDANDRENAMED, C_EVENTTYPE_FILE_DELETED_FINALLY,
        C_EVENTTYPE_FILE_RECOVERED_FROM_TRASH};
}

// Creates the object from its class id, then fills it by a row of casts. The casts do not exclude
// one another: an event gets the values of each listed class it derives from, so the order of the
// blocks matters where two set the same field. Returns null when the id yields no AEvent.
AEvent *makeEvent(int classTypeID, quint32 spaceID, bool withFileInfo)
{
    // The id is narrowed to one byte, so it has to lie within 0 to 255; 256 would ask for class 0.
    ISerializable *object = ASerializeFactory::createClassInstance(static_cast<unsigned char>(classTypeID));
    AEvent *event = dynamic_cast<AEvent *>(object);
    if (!event) {
        // The failed cast leaves `event` null, so the object itself has to be given back through
        // its first pointer.
        ASerializeFactory::discard(object);
        return nullptr;
    }
    event->setSpaceID(spaceID);
    event->setEventTimeStamp(cEventTime);
    event->setGlobalCreatorID(QString::fromLatin1(ArchiverTest::C_TEST_DEVICE_ID));
    event->setGlobalSpaceID(QStringLiteral("SPACE-GUI"));
    event->setGlobalUserID(QStringLiteral("USER-1"));
    event->setCreatorType(6);
    if (withFileInfo) {
        auto *info = new CEventFileInfo();
        info->setFilePath(QStringLiteral("/docs/"));
        info->setFileName(QStringLiteral("a.txt"));
        info->setFileSize(7);
        event->setFileInfo(info);
    }
    if (auto *file = dynamic_cast<CEventsFile *>(event)) {
        // Local ids differ from field to field, so a mix-up is visible: a rewrite that swapped
        // file and parent would show localID 12 instead of 11.
        file->setLocalID(11);
        file->setGlobalID(QStringLiteral("FILE-A"));
        file->setParentGlobalID(QStringLiteral("DIR-DOCS"));
        file->setLocalParentID(12);
    }
    if (auto *renamed = dynamic_cast<CEventFileRenamed *>(event))
        renamed->setNewFileName(QStringLiteral("renamed.txt"));
    if (auto *renamed = dynamic_cast<CEventFolderRenamed *>(event))
        renamed->setNewFileName(QStringLiteral("renamed"));
    if (auto *undeleted = dynamic_cast<CEventFileUndeleted *>(event)) {
        undeleted->setNewPath(QStringLiteral("/restored/"));
        undeleted->setNewName(QStringLiteral("b.txt"));
        undeleted->setTargetParentGlobalID(QStringLiteral("DIR-RESTORED"));
        undeleted->setTargetLocalParentID(13);
    }
    if (auto *moved = dynamic_cast<CEventFileMoved *>(event)) {
        moved->setNewPath(QStringLiteral("/moved/"));
        moved->setTargetParentGlobalID(QStringLiteral("DIR-MOVED"));
        moved->setTargetLocalParentID(14);
    }
    if (auto *moved = dynamic_cast<CEventFileMovedAndRenamed *>(event))
        moved->setNewName(QStringLiteral("c.txt"));
    if (auto *moved = dynamic_cast<CEventFolderMoved *>(event)) {
        moved->setNewPath(QStringLiteral("/moved/"));
        moved->setTargetParentGlobalID(QStringLiteral("DIR-MOVED"));
        moved->setTargetLocalParentID(14);
        // Two entries rather than one let a comparison notice a dropped or reordered element.
        moved->addLocalIDs({21, 22});
        moved->addGlobalIDs({QStringLiteral("FILE-X"), QStringLiteral("FILE-Y")});
    }
    if (auto *moved = dynamic_cast<CEventFolderMovedAndRenamed *>(event))
        moved->setNewName(QStringLiteral("moved folder"));
    if (auto *recovered = dynamic_cast<CEventFileRecoveredFromTrash *>(event)) {
        recovered->addTargetParentLocalIDs({31, 32});
        recovered->addTargetParentGlobalIDs({QStringLiteral("DIR-R1"), QStringLiteral("DIR-R2")});
    }
    // Not among the classes of guiClassTypeIDs; it is filled for tests that ask for a version
    // event by id. For an event that is also a CEventsFile, this replaces the "FILE-A" set above
    // with "VER-NEW", so the block has to stay after that one.
    if (auto *version = dynamic_cast<CEventVersionCreated *>(event)) {
        version->setGlobalID(QStringLiteral("VER-NEW"));
        version->setParentGlobalID(QStringLiteral("DIR-DOCS"));
        version->setArchived(true);
        version->setRelatedFileGlobalID(QStringLiteral("FILE-REL"));
        version->setRelatedFileLocalID(41);
        version->setPrevVersionGlobalID(QStringLiteral("VER-PREV"));
        version->setPrevVersionLocalID(42);
        version->setPlatform(2);
    }
    return event;
}

// Call this before storeEventIn: the creator goes into the serialised bytes and is also passed
// separately for the row, and a later change reaches neither.
void setCreator(AEvent *event, unsigned char creatorType, const QString &creatorID)
{
    event->setCreatorType(creatorType);
    event->setGlobalCreatorID(creatorID);
}

// Writes the row twice because the id exists only after the insert: first with the event's old id
// in the bytes, then again with the row's own.
quint32 storeEventIn(CDBAPI &api, AEvent *event)
{
    QByteArray bytes;
    ASerializeFactory().writeToByteArray(event, bytes);
    unsigned int id = 0;
    if (!api.insertEventIn(event->getSpaceID(), bytes, id, 0, event->getGlobalCreatorID().toLatin1(), 1))
        return 0;
    // The stored form carries its own row id, as the event generator stores it.
    event->setEventID(id);
    ASerializeFactory().writeToByteArray(event, bytes);
    // When this second write fails the result is 0, although the row was inserted and the event
    // already carries its id.
    if (!api.updateEventIn(event->getSpaceID(), id, bytes, 1))
        return 0;
    return id;
}

// The class id picks the member and the cast gives it the type it expects; an object whose real
// type did not match its id would arrive as null.
bool callGuiMember(CFSJobSynchronizer &worker, AEvent *event)
{
    // A null event is switched on as 0, so its class id is never asked for.
    switch (event ? event->getClassTypeID() : 0) {
    case C_EVENTTYPE_FILE_DELETED:
        return worker.processGuiDeleteFileEvent(dynamic_cast<CEventFileDeleted *>(event));
    case C_EVENTTYPE_FILE_RENAMED:
        return worker.processGuiRenameFileEvent(dynamic_cast<CEventFileRenamed *>(event));
    case C_EVENTTYPE_FILE_UNDELETED:
        return worker.processGuiUndeleteFileEvent(dynamic_cast<CEventFileUndeleted *>(event));
    case C_EVENTTYPE_FILE_MOVED:
        return worker.processGuiMoveFileEvent(dynamic_cast<CEventFileMoved *>(event));
    case C_EVENTTYPE_FILE_MOVEDANDRENAMED:
        return worker.processGuiMoveAndRenameFileEvent(dynamic_cast<CEventFileMovedAndRenamed *>(event));
    case C_EVENTTYPE_FOLDER_CREATED:
        return worker.processGuiCreateDirectoryEvent(dynamic_cast<CEventFolderCreated *>(event));
    case C_EVENTTYPE_FOLDER_DELETED:
        return worker.processGuiDeleteDirectoryEvent(dynamic_cast<CEventFolderDeleted *>(event));
    case C_EVENTTYPE_FOLDER_RENAMED:
        return worker.processGuiRenameDirectoryEvent(dynamic_cast<CEventFolderRenamed *>(event));
    case C_EVENTTYPE_FOLDER_MOVED:
        return worker.processGuiMoveDirectoryEvent(dynamic_cast<CEventFolderMoved *>(event));
    case C_EVENTTYPE_FOLDER_MOVEDANDRENAMED:
        return worker.processGuiMoveAndRenameDirectoryEvent(
            dynamic_cast<CEventFolderMovedAndRenamed *>(event));
    case C_EVENTTYPE_FILE_DELETED_FINALLY:
        return worker.processGuiDeleteFileFinallyEvent(dynamic_cast<CEventFileDeletedFinally *>(event));
    case C_EVENTTYPE_FILE_RECOVERED_FROM_TRASH:
        return worker.processGuiRecoverFileFromTrashEvent(
            dynamic_cast<CEventFileRecoveredFromTrash *>(event));
    default:
        // The event has been handed to nobody here, so the caller still holds its reference. The
        // result alone does not tell this from a member that returned false.
        return false;
    }
}

// A query that cannot be prepared or run gives an empty list, just like a space without rows, so a
// test that expects no rows cannot tell the two apart.
QList<SRow> rows(DBAPITest::CFixture &fixture, const QString &table, quint32 spaceID)
{
    QList<SRow> found;
    QSqlQuery query(fixture.admin());
    // A table name cannot be a bound value, so it is put into the text, while the space id is
    // bound.
    if (!query.prepare(
            QStringLiteral("SELECT ID, EventStatus, Event FROM %1 WHERE SpaceID = :space ORDER BY ID")
                .arg(table)))
        return found;
    query.bindValue(QStringLiteral(":space"), spaceID);
    if (!query.exec())
        return found;
    while (query.next()) {
        SRow row;
        row.id = query.value(0).toUInt();
        row.status = query.value(1).toUInt();
        row.event = query.value(2).toByteArray();
        found.append(row);
    }
    return found;
}

// Collects the fields by the same kind of casts as makeEvent. Keys of classes the event does not
// belong to are left out, so events of different classes differ in their keys as well as in
// "class". A null event gives an empty map.
QVariantMap describe(AEvent *event)
{
    QVariantMap d;
    if (!event)
        return d;
    d[QStringLiteral("class")] = event->getClassTypeID();
    d[QStringLiteral("spaceID")] = event->getSpaceID();
    d[QStringLiteral("eventID")] = event->getEventID();
    d[QStringLiteral("time")] = event->getEventTimeStamp().toMSecsSinceEpoch();
    d[QStringLiteral("creatorID")] = event->getGlobalCreatorID();
    d[QStringLiteral("globalSpaceID")] = event->getGlobalSpaceID();
    d[QStringLiteral("userID")] = event->getGlobalUserID();
    d[QStringLiteral("creatorType")] = event->getCreatorType();
    d[QStringLiteral("platform")] = event->getPlatform();
    CEventFileInfo *info = event->getFileInfo();
    // Kept as a flag of its own, so that a missing record differs from one with empty texts and
    // size 0.
    d[QStringLiteral("fileInfo")] = info != nullptr;
    if (info) {
        d[QStringLiteral("filePath")] = info->getFilePath();
        d[QStringLiteral("fileName")] = info->getFileName();
        d[QStringLiteral("fileSize")] = info->getFileSize();
    }
    if (auto *file = dynamic_cast<CEventsFile *>(event)) {
        d[QStringLiteral("localID")] = file->getLocalID();
        d[QStringLiteral("globalID")] = file->getGlobalID();
        d[QStringLiteral("parentGlobalID")] = file->getParentGlobalID();
        d[QStringLiteral("localParentID")] = file->getLocalParentID();
    }
    if (auto *renamed = dynamic_cast<CEventFileRenamed *>(event))
        d[QStringLiteral("newFileName")] = renamed->getNewFileName();
    if (auto *renamed = dynamic_cast<CEventFolderRenamed *>(event))
        d[QStringLiteral("newFileName")] = renamed->getNewFileName();
    if (auto *undeleted = dynamic_cast<CEventFileUndeleted *>(event)) {
        d[QStringLiteral("newPath")] = undeleted->getNewPath();
        d[QStringLiteral("newName")] = undeleted->getNewName();
        d[QStringLiteral("targetParentGlobalID")] = undeleted->getTargetParentGlobalID();
        d[QStringLiteral("targetLocalParentID")] = undeleted->getTargetLocalParentID();
    }
    // The keys for the new path and the target parent are shared with undeleted files and moved
    // folders, so one check can serve several classes; "class" tells which one was meant.
    if (auto *moved = dynamic_cast<CEventFileMoved *>(event)) {
        d[QStringLiteral("newPath")] = moved->getNewPath();
        d[QStringLiteral("targetParentGlobalID")] = moved->getTargetParentGlobalID();
        d[QStringLiteral("targetLocalParentID")] = moved->getTargetLocalParentID();
    }
    if (auto *moved = dynamic_cast<CEventFileMovedAndRenamed *>(event))
        d[QStringLiteral("newName")] = moved->getNewName();
    if (auto *moved = dynamic_cast<CEventFolderMoved *>(event)) {
        d[QStringLiteral("newPath")] = moved->getNewPath();
        d[QStringLiteral("targetParentGlobalID")] = moved->getTargetParentGlobalID();
        d[QStringLiteral("targetLocalParentID")] = moved->getTargetLocalParentID();
        // Converted by uintList, while the global ids are already a string list that a QVariant
        // can hold.
        d[QStringLiteral("localFileIDs")] = uintList(moved->getLocalFileIDs());
        d[QStringLiteral("globalFileIDs")] = moved->getGlobalFileIDs();
    }
    if (auto *moved = dynamic_cast<CEventFolderMovedAndRenamed *>(event))
        d[QStringLiteral("newName")] = moved->getNewName();
    if (auto *recovered = dynamic_cast<CEventFileRecoveredFromTrash *>(event)) {
        d[QStringLiteral("targetParentLocalIDs")] = uintList(recovered->getTargetParentLocalIDs());
        d[QStringLiteral("targetParentGlobalIDs")] = recovered->getTargetParentGlobalIDs();
    }
    if (auto *created = dynamic_cast<CEventFileCreated *>(event))
        d[QStringLiteral("archived")] = created->getArchived();
    if (auto *version = dynamic_cast<CEventVersionCreated *>(event)) {
        d[QStringLiteral("relatedFileGlobalID")] = version->getRelatedFileGlobalID();
        d[QStringLiteral("relatedFileLocalID")] = version->getRelatedFileLocalID();
        d[QStringLiteral("prevVersionGlobalID")] = version->getPrevVersionGlobalID();
        d[QStringLiteral("prevVersionLocalID")] = version->getPrevVersionLocalID();
    }
    // makeEvent has no block for this class or for CEventSpaceUpdateVersion below, so these values
    // are whatever the test or the code under test put there.
    if (auto *first = dynamic_cast<CEventFirstFileCreated *>(event)) {
        d[QStringLiteral("relatedVersionGlobalID")] = first->getRelatedVersionGlobalID();
        d[QStringLiteral("relatedVersionLocalID")] = first->getRelatedVersionLocalID();
    }
    if (auto *announcement = dynamic_cast<CEventSpaceUpdateVersion *>(event))
        d[QStringLiteral("newSpaceVersion")] = announcement->getNewSpaceVersion();
    return d;
}

// Rebuilds the event from its bytes, describes it and drops it again; the map holds values of its
// own and outlives the object.
QVariantMap describeStored(const QByteArray &bytes)
{
    ISerializable *object = nullptr;
    try {
        object = ASerializeFactory().readFromByteArray(bytes);
    } catch (CException *e) {
        // Program exceptions travel by pointer, so the one caught here has to be deleted; the
        // unreadable bytes then count as no event.
        delete e;
        return QVariantMap();
    }
    // Bytes that hold some other serialisable class make this null, and describe turns that into
    // the empty map. The object is discarded below either way, which is why `object` is kept
    // beside `event`.
    AEvent *event = dynamic_cast<AEvent *>(object);
    const QVariantMap d = describe(event);
    ASerializeFactory::discard(object);
    return d;
}

} // namespace GuiTest
