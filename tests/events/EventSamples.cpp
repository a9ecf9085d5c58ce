/*
 * Builds fixed, repeatable objects of the event and client message classes for the tests, and
 * turns them into bytes and hex text. makeSample picks the class by type id, lets a shared helper
 * fill what the family has in common, then adds the values of that class; a message id leads it
 * back into itself for the event the message carries. Objects come back as raw pointers that the
 * caller must release, for instance through Holder. Tests compare with the numbers and texts set
 * here, so changing one can break them.
 */
#include "EventSamples.h"

namespace EventSamples {

// 2 January 2020, 03:04:05.006 UTC. The milliseconds are not zero, so a time stamp cut to whole
// seconds on its way through a frame would differ from what was put in; UTC keeps the machine's
// time zone out of it.
QDateTime fixedTime()
{
    return QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5, 6), Qt::UTC);
}

// Overwrites what the constructor took from its surroundings, namely the current time and the
// device's own id, so two events of one class built at different moments have equal base fields.
// The pointer is used unchecked and must not be null.
void fillEventBase(AEvent *event)
{
    event->setSpaceID(7);
    event->setEventID(9);
    // Negative, so the sign has to survive being written and read; the XML hand-over lists
    // platform as an int.
    event->setPlatform(-3);
    event->setEventTimeStamp(fixedTime());
    event->setGlobalCreatorID(QStringLiteral("device-1"));
    event->setGlobalSpaceID(QStringLiteral("space-1"));
    event->setGlobalUserID(QStringLiteral("user-1"));
    event->setCreatorType(2);
}

// Allocates a new record on each call, so no two samples share one. The caller must hand it on to
// an event or release it.
CEventFileInfo *sampleFileInfo()
{
    CEventFileInfo *info = new CEventFileInfo();
    info->setCompressed(true);
    // The a-umlaut lies outside ASCII, so a name squeezed through 7-bit text would come back
    // changed.
    info->setFileName(QStringLiteral("n\u00e4me.txt"));
    info->setFilePath(QStringLiteral("dir/sub"));
    // More than 32 bits can hold: the unsigned limit is 4294967295, and 5000000000 cut to 32 bits
    // would read 705032704.
    info->setFileSize(Q_INT64_C(5000000000));
    info->setFileAttributes(17);
    info->setFilePermissions(0644);
    // The two time stamps lie 60 and 30 seconds before fixedTime(), at 03:03:05.006 and
    // 03:03:35.006, so a mix-up between them or with the event's own time shows in the bytes.
    info->setFileTimeStamp(fixedTime().addSecs(-60));
    info->setModificationTimeStamp(fixedTime().addSecs(-30));
    info->setPlatform(4);
    info->setArchiveSize(12);
    info->setArchiveSizeInBytes(12345);
    // Built from hex because the array starts with a zero byte: a plain C string would end there
    // and give an empty array.
    info->setFingerPrint(QByteArray::fromHex("00ff10ab"));
    return info;
}

namespace {

// Adds what file, folder and version events share to the event base. The local ids 11 and 12 are
// not zero, so resetLocalData can be seen to clear them.
void fillFileBase(CEventsFile *event)
{
    fillEventBase(event);
    event->setFileInfo(sampleFileInfo());
    event->setLocalID(11);
    event->setGlobalID(QStringLiteral("file-g"));
    event->setParentGlobalID(QStringLiteral("parent-g"));
    event->setLocalParentID(12);
}

void fillUserBase(CEventsUser *event)
{
    fillEventBase(event);
    event->setLocalUserID(21);
    event->setUserName(QStringLiteral("alice"));
    event->setRegServerName(QStringLiteral("reg.example"));
    // Goes through CEventsUser, after fillEventBase has passed "user-1" to the setter of the same
    // name through AEvent. Keep this order, so that the member's id is the one set last.
    event->setGlobalUserID(QStringLiteral("alice-g"));
    event->setGlobalDeviceID(QStringLiteral("alice-dev"));
    event->setRegServerUserID(-22);
    event->setRegServerDeviceID(23);
}

// Bits 31, 10 and 0. The top bit makes the int negative, -2147482623, so rights that lose it on
// the way no longer match; rightsKeepTheirBits looks for these four bytes in the frame.
const CRightMap::ERightFlags cRights = CRightMap::ERightFlags(QFlag(int(0x80000401u)));

} // namespace

// Works in two stages: an id with a case is built directly, and an id without one is tried as a
// client message below the switch. A new event class needs a case here, since otherwise its id
// goes to the message lookup and yields null.
ISerializable *makeSample(unsigned char id)
{
    switch (id) {
    case C_CLASSID_FILEINFO:
        return sampleFileInfo();
    case C_EVENTTYPE_FILE_CREATED: {
        auto *e = new CEventFileCreated();
        fillFileBase(e);
        e->setArchived(true);
        return e;
    }
    case C_EVENTTYPE_FILE_DELETED: {
        auto *e = new CEventFileDeleted();
        fillFileBase(e);
        e->setDeleteTimeStamp(fixedTime().addDays(1));
        return e;
    }
    case C_EVENTTYPE_FILE_MODIFIED: {
        auto *e = new CEventFileModified();
        fillFileBase(e);
        return e;
    }
    case C_EVENTTYPE_FILE_RENAMED: {
        auto *e = new CEventFileRenamed();
        fillFileBase(e);
        e->setNewFileName(QStringLiteral("renamed.txt"));
        return e;
    }
    case C_EVENTTYPE_FILE_UNDELETED: {
        auto *e = new CEventFileUndeleted();
        fillFileBase(e);
        e->setNewPath(QStringLiteral("back/here"));
        e->setNewName(QStringLiteral("again.txt"));
        e->setTargetParentGlobalID(QStringLiteral("target-g"));
        e->setTargetLocalParentID(31);
        return e;
    }
    case C_EVENTTYPE_FILE_MOVED: {
        auto *e = new CEventFileMoved();
        fillFileBase(e);
        e->setNewPath(QStringLiteral("moved/to"));
        e->setTargetParentGlobalID(QStringLiteral("target-g"));
        e->setTargetLocalParentID(32);
        return e;
    }
    case C_EVENTTYPE_FILE_MOVEDANDRENAMED: {
        auto *e = new CEventFileMovedAndRenamed();
        fillFileBase(e);
        e->setNewPath(QStringLiteral("moved/to"));
        e->setTargetParentGlobalID(QStringLiteral("target-g"));
        e->setTargetLocalParentID(33);
        e->setNewName(QStringLiteral("new.txt"));
        return e;
    }
    case C_EVENTTYPE_FOLDER_CREATED: {
        auto *e = new CEventFolderCreated();
        fillFileBase(e);
        return e;
    }
    case C_EVENTTYPE_FOLDER_DELETED: {
        auto *e = new CEventFolderDeleted();
        fillFileBase(e);
        e->addLocalIDs({3, 4});
        e->addGlobalIDs({QStringLiteral("a-g"), QStringLiteral("b-g")});
        e->setDeleteTimeStamp(fixedTime().addDays(2));
        return e;
    }
    case C_EVENTTYPE_FOLDER_RENAMED: {
        auto *e = new CEventFolderRenamed();
        fillFileBase(e);
        e->setNewFileName(QStringLiteral("folder2"));
        return e;
    }
    case C_EVENTTYPE_FOLDER_MOVED: {
        auto *e = new CEventFolderMoved();
        fillFileBase(e);
        e->setNewPath(QStringLiteral("f/moved"));
        // Two local ids against one global id: a reader that took one count for both lists would
        // go wrong here. The moved and renamed folder has it the other way round, one against two.
        e->addLocalIDs({5, 6});
        e->addGlobalIDs({QStringLiteral("c-g")});
        e->setTargetParentGlobalID(QStringLiteral("tp-g"));
        e->setTargetLocalParentID(34);
        return e;
    }
    case C_EVENTTYPE_FOLDER_MOVEDANDRENAMED: {
        auto *e = new CEventFolderMovedAndRenamed();
        fillFileBase(e);
        e->setNewPath(QStringLiteral("f/moved"));
        e->addLocalIDs({7});
        e->addGlobalIDs({QStringLiteral("d-g"), QStringLiteral("e-g")});
        e->setTargetParentGlobalID(QStringLiteral("tp-g"));
        e->setTargetLocalParentID(35);
        e->setNewName(QStringLiteral("folder3"));
        return e;
    }
    case C_EVENTTYPE_USER_JOINED: {
        auto *e = new CEventUserJoined();
        fillUserBase(e);
        e->setLastName(QStringLiteral("Smith"));
        e->setFirstName(QStringLiteral("Alice"));
        e->setEMail(QStringLiteral("a@example.org"));
        e->setUserType(cRights);
        e->setDeviceName(QStringLiteral("laptop"));
        e->setDeviceStatus(3);
        e->setRegistrationEMail(QStringLiteral("reg@example.org"));
        return e;
    }
    case C_EVENTTYPE_USER_INVITE: {
        auto *e = new CEventUserInvite();
        fillUserBase(e);
        e->setToInviteUserName(QStringLiteral("bob"));
        e->setToInviteUserRights(cRights);
        e->setToInviteUserEmail(QStringLiteral("bob@example.org"));
        e->setToInviteUserRegServer(QStringLiteral("reg2"));
        return e;
    }
    case C_EVENTTYPE_USER_LEAVES: {
        auto *e = new CEventUserLeaves();
        fillUserBase(e);
        e->setDeleteLocaly(true);
        return e;
    }
    case C_EVENTTYPE_USER_MARKER: {
        auto *e = new CEventUserMarker();
        fillUserBase(e);
        e->markerGlobalID = QStringLiteral("marker-g");
        e->userType = cRights;
        return e;
    }
    case C_EVENTTYPE_USER_KICKED: {
        auto *e = new CEventUserKicked();
        fillUserBase(e);
        e->setToKickUserName(QStringLiteral("carol"));
        e->setToKickUserRegServer(QStringLiteral("reg3"));
        e->setToKickGlobalUserID(QStringLiteral("carol-g"));
        return e;
    }
    case C_EVENTTYPE_USER_RIGHTS_CHANGED: {
        auto *e = new CEventUserRightsChanged();
        fillUserBase(e);
        e->setNewRights(cRights);
        e->setTargetUserID(41);
        e->setGlobalTargetUserID(QStringLiteral("target-user-g"));
        return e;
    }
    case C_EVENTTYPE_USER_OPTDATA_CHANGED: {
        auto *e = new CEventUserDataChangedOptData();
        fillUserBase(e);
        e->newFirstName = QStringLiteral("Al");
        e->newLastName = QStringLiteral("Smyth");
        e->newEMail = QStringLiteral("al@example.org");
        return e;
    }
    case C_EVENTTYPE_USER_META_DATA: {
        auto *e = new CEventUserMetaData();
        fillUserBase(e);
        e->globalSpaceID = QStringLiteral("space-1");
        e->type = QStringLiteral("QVMeta");
        e->name = QStringLiteral("Avatar");
        e->value = QStringLiteral("png");
        return e;
    }
    case C_EVENTTYPE_USER_META_DATA_BULK: {
        auto *e = new CEventUserMetaDataBulk();
        fillUserBase(e);
        e->globalSpaceID = QStringLiteral("space-1");
        e->addMetaData(QStringLiteral("t1"), QStringLiteral("n1"), QStringLiteral("v1"));
        // A null value beside a filled one, so the list also holds an entry whose value is absent.
        e->addMetaData(QStringLiteral("t2"), QStringLiteral("n2"), QString());
        return e;
    }
    case C_EVENTTYPE_VERSION_CREATED: {
        auto *e = new CEventVersionCreated();
        fillFileBase(e);
        e->setArchived(true);
        e->setRelatedFileGlobalID(QStringLiteral("rel-file-g"));
        e->setRelatedFileLocalID(51);
        e->setPrevVersionGlobalID(QStringLiteral("prev-g"));
        e->setPrevVersionLocalID(52);
        return e;
    }
    case C_EVENTTYPE_VERSION_DELETED: {
        auto *e = new CEventVersionDeleted();
        fillFileBase(e);
        e->setDeleteTimeStamp(fixedTime().addDays(3));
        return e;
    }
    case C_EVENTTYPE_FILE_DELETED_FINALLY: {
        auto *e = new CEventFileDeletedFinally();
        fillFileBase(e);
        e->setGlobalVersionIDs({QStringLiteral("v1-g"), QStringLiteral("v2-g")});
        return e;
    }
    case C_EVENTTYPE_FILE_DELETED_LOCALLY: {
        auto *e = new CEventFileDeletedLocally();
        fillFileBase(e);
        e->setGlobalVersionIDs({QStringLiteral("v3-g")});
        return e;
    }
    case C_EVENTTYPE_FIRST_FILE_CREATED: {
        auto *e = new CEventFirstFileCreated();
        fillFileBase(e);
        e->setArchived(true);
        e->setRelatedFileGlobalID(QStringLiteral("rel-file-g"));
        e->setRelatedFileLocalID(53);
        e->setPrevVersionGlobalID(QStringLiteral("prev-g"));
        e->setPrevVersionLocalID(54);
        e->setRelatedVersionLocalID(55);
        e->setRelatedVersionGlobalID(QStringLiteral("rel-version-g"));
        return e;
    }
    case C_EVENTTYPE_VERSION_META_CREATED: {
        auto *e = new CEventVersionNewMeta();
        fillFileBase(e);
        // The arguments are id, type, name and value; in the frame the id goes last, as
        // versionMetaOrder shows.
        e->setMetaData(QStringLiteral("meta-g"), QStringLiteral("QVMeta"), QStringLiteral("Comment"),
            QStringLiteral("nice"));
        return e;
    }
    case C_EVENTTYPE_VERSION_CREATED_RESOLVING_CONFLICT: {
        auto *e = new CEventVersionCreatedResolvingConflict();
        fillFileBase(e);
        e->setRelatedFileGlobalID(QStringLiteral("rel-file-g"));
        e->setRelatedFileLocalID(61);
        e->setClonedVersionLocalID(62);
        e->setClonedVersionGlobalID(QStringLiteral("cloned-g"));
        e->setPrevVersionLocalIDs({63, 64});
        e->setPrevVersionGlobalIDs({QStringLiteral("p1-g"), QStringLiteral("p2-g")});
        e->setConflictedVersionLocalIDs({65});
        e->setConflictedVersionGlobalIDs({QStringLiteral("c1-g")});
        return e;
    }
    case C_EVENTTYPE_VERSION_CONFLICT_IGNORED: {
        auto *e = new CEventVersionConflictIgnored();
        fillFileBase(e);
        e->setRelatedFileGlobalID(QStringLiteral("rel-file-g"));
        e->setRelatedFileLocalID(66);
        e->setConflictedVersionLocalIDs({67, 68});
        e->setConflictedVersionGlobalIDs({QStringLiteral("c2-g")});
        return e;
    }
    case C_EVENTTYPE_MAKE_VERSION_CURRENT: {
        auto *e = new CEventVersionMakeCurrent();
        fillFileBase(e);
        e->setRelatedFileGlobalID(QStringLiteral("rel-file-g"));
        e->setRelatedFileLocalID(71);
        e->setPrevVersionLocalID(72);
        e->setPrevVersionGlobalID(QStringLiteral("prev-g"));
        e->setClonedVersionLocalID(73);
        e->setClonedVersionGlobalID(QStringLiteral("cloned-g"));
        e->setConflictedVersionLocalIDs({74});
        e->setConflictedVersionGlobalIDs({QStringLiteral("c3-g")});
        return e;
    }
    case C_EVENTTYPE_FILE_RECOVERED_FROM_TRASH: {
        auto *e = new CEventFileRecoveredFromTrash();
        fillFileBase(e);
        // The repeated 5 is dropped on adding, so the event holds 5 and 7, as idLists checks.
        e->addTargetParentLocalIDs({5, 7, 5});
        e->addTargetParentGlobalIDs({QStringLiteral("t1-g"), QStringLiteral("t2-g")});
        return e;
    }
    case C_EVENTTYPE_SPACE_ERROR: {
        auto *e = new CEventSpaceErrorSpace();
        fillEventBase(e);
        e->setErrorMessage(CEventSpaceErrorSpace::HOST_ERROR_4_TEXT_0);
        e->setType(QStringLiteral("HOST"));
        e->setName(QStringLiteral("HOST_ERROR_4"));
        e->setValue(QStringLiteral("0"));
        e->setResolved(true);
        return e;
    }
    case C_EVENTTYPE_SPACE_DELETED: {
        auto *e = new CEventSpaceDeleteSpace();
        fillEventBase(e);
        e->setDeleteMessage(QStringLiteral("gone"));
        e->setUserName(QStringLiteral("alice"));
        return e;
    }
    case C_EVENTTYPE_UPDATE_SPACEVERSION: {
        auto *e = new CEventSpaceUpdateVersion();
        fillEventBase(e);
        e->setNewSpaceVersion(-5);
        return e;
    }
    case C_EVENTTYPE_SPACE_RENAME: {
        auto *e = new CEventSpaceRenamed();
        fillEventBase(e);
        e->setNewSpaceName(QStringLiteral("Team space"));
        return e;
    }
    case C_EVENTTYPE_BLOB_DOWNLOADED: {
        auto *e = new CEventDownloadFinished();
        fillEventBase(e);
        // This case runs fillEventBase, which sets no file record, so the record is added here.
        e->setFileInfo(sampleFileInfo());
        e->setGlobalID(QStringLiteral("version-g"));
        return e;
    }
    case C_EVENTTYPE_BLOB_UPLOADED: {
        auto *e = new CEventUploadFinished();
        fillEventBase(e);
        e->setGlobalID(QStringLiteral("version-gM"));
        return e;
    }
    case C_EVENTTYPE_BLOB_ERROR: {
        auto *e = new CEventBlobError();
        fillEventBase(e);
        e->setErrorMessage(QStringLiteral("blob failed"));
        e->setLocalID(81);
        e->setGlobalID(QStringLiteral("version-g"));
        return e;
    }
    case C_EVENTTYPE_EVENT_SKIPPED_ERROR: {
        auto *e = new CEventSkippedError();
        fillEventBase(e);
        e->setErrorMessage(QStringLiteral("skipped"));
        return e;
    }
    // Message ids arrive here, as no case lists them, and go on to the lookup after the switch.
    default:
        break;
    }
    // A client message carries a sample of its event.
    const int eventType = CMessageFactory::getRelatedEventTypeID(id);
    // A negative answer means the id is no message either. The test has to come before the cast,
    // since -1 as unsigned char would become 255.
    if (eventType < 0)
        return nullptr;
    // The event's id has its own case, so the recursion ends one level down: message 75, the space
    // rename, leads to event 74. A null from the inner call stays null through dynamic_cast.
    AEvent *event = dynamic_cast<AEvent *>(makeSample(static_cast<unsigned char>(eventType)));
    if (!event)
        return nullptr;
    // The message gets its own copy of the event, so this one still has to be given back. That
    // happens before the test for null, so the event is released even when there is no message.
    // "PKG" and 3 become the extended id "PKG_3".
    AClientMessage *message = CMessageFactory::createMessage(event, QStringLiteral("PKG"), 3, nullptr);
    IGuardedEmit::deleteEvent(event);
    // createMessage leaves the flag at C_FLAG_NO_BLOB, so a message whose hasBlob() is true gets
    // its flag here.
    if (message)
        message->setBlobFlag(message->hasBlob() ? C_FLAG_BLOB_EXTERNAL : C_FLAG_NO_BLOB);
    return message;
}

// In the result, bytes 0 to 3 are the class version, most significant byte first, byte 5 is the
// type id, and the data starts at byte 6. Tests count on these positions when they cut out or
// patch bytes.
QByteArray frameOf(const ISerializable *object)
{
    QByteArray bytes;
    ASerializeFactory().writeToByteArray(object, bytes);
    return bytes;
}

// QByteArray::toHex gives lower case letters, so a text compared with this result has to be upper
// case.
QByteArray toHex(const QByteArray &bytes)
{
    return bytes.toHex().toUpper();
}

// Spaces may split the text into readable groups: "21 80000401" gives the five bytes 21, 80, 00,
// 04 and 01.
QByteArray fromHex(const char *hex)
{
    QByteArray text(hex);
    text.replace(' ', QByteArray());
    return QByteArray::fromHex(text);
}

} // namespace EventSamples
