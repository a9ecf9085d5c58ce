#pragma once

#include "ClassTypeIDs.h"

// The reader's class table: every event class (and the file record) that
// ASerializeFactory creates by its class type id; the client messages come from
// ClientMessageTable.h. A class type id without a row (among them the events that
// never leave the device: 61, 68, 71) is refused as "Parsed ClassType is not
// registered!".
#define QV_SERIALIZABLE_EVENT_CLASSES(X)                                                                     \
    X(C_EVENTTYPE_FILE_CREATED, CEventFileCreated)                                                           \
    X(C_EVENTTYPE_FILE_DELETED, CEventFileDeleted)                                                           \
    X(C_EVENTTYPE_FILE_MODIFIED, CEventFileModified)                                                         \
    X(C_EVENTTYPE_FILE_RENAMED, CEventFileRenamed)                                                           \
    X(C_EVENTTYPE_FILE_UNDELETED, CEventFileUndeleted)                                                       \
    X(C_EVENTTYPE_FILE_MOVED, CEventFileMoved)                                                               \
    X(C_EVENTTYPE_FILE_MOVEDANDRENAMED, CEventFileMovedAndRenamed)                                           \
    X(C_EVENTTYPE_FOLDER_CREATED, CEventFolderCreated)                                                       \
    X(C_EVENTTYPE_FOLDER_DELETED, CEventFolderDeleted)                                                       \
    X(C_EVENTTYPE_FOLDER_RENAMED, CEventFolderRenamed)                                                       \
    X(C_EVENTTYPE_FOLDER_MOVED, CEventFolderMoved)                                                           \
    X(C_EVENTTYPE_FOLDER_MOVEDANDRENAMED, CEventFolderMovedAndRenamed)                                       \
    X(C_EVENTTYPE_USER_JOINED, CEventUserJoined)                                                             \
    X(C_EVENTTYPE_USER_INVITE, CEventUserInvite)                                                             \
    X(C_EVENTTYPE_USER_LEAVES, CEventUserLeaves)                                                             \
    X(C_EVENTTYPE_USER_MARKER, CEventUserMarker)                                                             \
    X(C_EVENTTYPE_USER_KICKED, CEventUserKicked)                                                             \
    X(C_EVENTTYPE_USER_RIGHTS_CHANGED, CEventUserRightsChanged)                                              \
    X(C_EVENTTYPE_USER_OPTDATA_CHANGED, CEventUserDataChangedOptData)                                        \
    X(C_EVENTTYPE_VERSION_CREATED, CEventVersionCreated)                                                     \
    X(C_EVENTTYPE_VERSION_DELETED, CEventVersionDeleted)                                                     \
    X(C_EVENTTYPE_FILE_DELETED_FINALLY, CEventFileDeletedFinally)                                            \
    X(C_EVENTTYPE_FIRST_FILE_CREATED, CEventFirstFileCreated)                                                \
    X(C_EVENTTYPE_VERSION_META_CREATED, CEventVersionNewMeta)                                                \
    X(C_EVENTTYPE_VERSION_CREATED_RESOLVING_CONFLICT, CEventVersionCreatedResolvingConflict)                 \
    X(C_EVENTTYPE_VERSION_CONFLICT_IGNORED, CEventVersionConflictIgnored)                                    \
    X(C_EVENTTYPE_SPACE_ERROR, CEventSpaceErrorSpace)                                                        \
    X(C_CLASSID_FILEINFO, CEventFileInfo)                                                                    \
    X(C_EVENTTYPE_BLOB_DOWNLOADED, CEventDownloadFinished)                                                   \
    X(C_EVENTTYPE_BLOB_UPLOADED, CEventUploadFinished)                                                       \
    X(C_EVENTTYPE_MAKE_VERSION_CURRENT, CEventVersionMakeCurrent)                                            \
    X(C_EVENTTYPE_USER_META_DATA, CEventUserMetaData)                                                        \
    X(C_EVENTTYPE_USER_META_DATA_BULK, CEventUserMetaDataBulk)                                               \
    X(C_EVENTTYPE_FILE_RECOVERED_FROM_TRASH, CEventFileRecoveredFromTrash)                                   \
    X(C_EVENTTYPE_UPDATE_SPACEVERSION, CEventSpaceUpdateVersion)                                             \
    X(C_EVENTTYPE_SPACE_RENAME, CEventSpaceRenamed)                                                          \
    X(C_EVENTTYPE_FILE_DELETED_LOCALLY, CEventFileDeletedLocally)
