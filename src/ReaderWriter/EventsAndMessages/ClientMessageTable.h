#pragma once

#include "ClassTypeIDs.h"

// Every concrete client message: class, base, its class type id, the event class it
// carries with that event's type id, and whether file content travels with it
// (hasBlob). Rows are in an order where each base comes before its subclasses.
#define QV_CLIENT_MESSAGES(X)                                                                                \
    X(CClientMessageFileCreated, CClientMessageFile, C_MESSAGETYPE_FILE_CREATED, CEventFileCreated,          \
        C_EVENTTYPE_FILE_CREATED, true)                                                                      \
    X(CClientMessageFileDeleted, CClientMessageFile, C_MESSAGETYPE_FILE_DELETED, CEventFileDeleted,          \
        C_EVENTTYPE_FILE_DELETED, false)                                                                     \
    X(CClientMessageFileModified, CClientMessageFile, C_MESSAGETYPE_FILE_MODIFIED, CEventFileModified,       \
        C_EVENTTYPE_FILE_MODIFIED, true)                                                                     \
    X(CClientMessageFileRenamed, CClientMessageFile, C_MESSAGETYPE_FILE_RENAMED, CEventFileRenamed,          \
        C_EVENTTYPE_FILE_RENAMED, false)                                                                     \
    X(CClientMessageFileUndeleted, CClientMessageFile, C_MESSAGETYPE_FILE_UNDELETED, CEventFileUndeleted,    \
        C_EVENTTYPE_FILE_UNDELETED, false)                                                                   \
    X(CClientMessageFileMoved, CClientMessageFile, C_MESSAGETYPE_FILE_MOVED, CEventFileMoved,                \
        C_EVENTTYPE_FILE_MOVED, false)                                                                       \
    X(CClientMessageFileMovedAndRenamed, CClientMessageFile, C_MESSAGETYPE_FILE_MOVEDANDRENAMED,             \
        CEventFileMovedAndRenamed, C_EVENTTYPE_FILE_MOVEDANDRENAMED, false)                                  \
    X(CClientMessageFileDeletedFinally, CClientMessageFileDeleted, C_MESSAGETYPE_FILE_DELETED_FINALLY,       \
        CEventFileDeletedFinally, C_EVENTTYPE_FILE_DELETED_FINALLY, false)                                   \
    X(CClientMessageFolderCreated, CClientMessageFile, C_MESSAGETYPE_FOLDER_CREATED, CEventFolderCreated,    \
        C_EVENTTYPE_FOLDER_CREATED, false)                                                                   \
    X(CClientMessageFolderDeleted, CClientMessageFile, C_MESSAGETYPE_FOLDER_DELETED, CEventFolderDeleted,    \
        C_EVENTTYPE_FOLDER_DELETED, false)                                                                   \
    X(CClientMessageFolderRenamed, CClientMessageFile, C_MESSAGETYPE_FOLDER_RENAMED, CEventFolderRenamed,    \
        C_EVENTTYPE_FOLDER_RENAMED, false)                                                                   \
    X(CClientMessageFolderMoved, CClientMessageFile, C_MESSAGETYPE_FOLDER_MOVED, CEventFolderMoved,          \
        C_EVENTTYPE_FOLDER_MOVED, false)                                                                     \
    X(CClientMessageFolderMovedAndRenamed, CClientMessageFile, C_MESSAGETYPE_FOLDER_MOVEDANDRENAMED,         \
        CEventFolderMovedAndRenamed, C_EVENTTYPE_FOLDER_MOVEDANDRENAMED, false)                              \
    X(CClientMessageUserJoined, CClientMessageUser, C_MESSAGETYPE_USER_JOINED, CEventUserJoined,             \
        C_EVENTTYPE_USER_JOINED, false)                                                                      \
    X(CClientMessageUserInvite, CClientMessageUser, C_MESSAGETYPE_USER_INVITE, CEventUserInvite,             \
        C_EVENTTYPE_USER_INVITE, false)                                                                      \
    X(CClientMessageUserLeaves, CClientMessageUser, C_MESSAGETYPE_USER_LEAVES, CEventUserLeaves,             \
        C_EVENTTYPE_USER_LEAVES, false)                                                                      \
    X(CClientMessageUserMarker, CClientMessageUser, C_MESSAGETYPE_USER_MARKER, CEventUserMarker,             \
        C_EVENTTYPE_USER_MARKER, false)                                                                      \
    X(CClientMessageUserKicked, CClientMessageUser, C_MESSAGETYPE_USER_KICKED, CEventUserKicked,             \
        C_EVENTTYPE_USER_KICKED, false)                                                                      \
    X(CClientMessageUserDataChangedRights, CClientMessageUser, C_MESSAGETYPE_USER_RIGHTS_CHANGED,            \
        CEventUserRightsChanged, C_EVENTTYPE_USER_RIGHTS_CHANGED, false)                                     \
    X(CClientMessageUserOptDataChanged, CClientMessageUser, C_MESSAGETYPE_USER_OPT_DATA_CHANGED,             \
        CEventUserDataChangedOptData, C_EVENTTYPE_USER_OPTDATA_CHANGED, false)                               \
    X(CClientMessageVersionCreated, CClientMessageFileCreated, C_MESSAGETYPE_VERSION_CREATED,                \
        CEventVersionCreated, C_EVENTTYPE_VERSION_CREATED, true)                                             \
    X(CClientMessageVersionDeleted, CClientMessageFileDeleted, C_MESSAGETYPE_VERSION_DELETED,                \
        CEventVersionDeleted, C_EVENTTYPE_VERSION_DELETED, false)                                            \
    X(CClientMessageFirstFileCreated, CClientMessageVersionCreated, C_MESSAGETYPE_FIRST_FILE_CREATED,        \
        CEventFirstFileCreated, C_EVENTTYPE_FIRST_FILE_CREATED, true)                                        \
    X(CClientMessageVersionMetaCreated, CClientMessageFileDeleted, C_MESSAGETYPE_VERSION_META_CREATED,       \
        CEventVersionNewMeta, C_EVENTTYPE_VERSION_META_CREATED, false)                                       \
    X(CClientMessageResolvingConflict, CClientMessageFileCreated,                                            \
        C_MESSAGETYPE_VERSION_CREATED_RESOLVING_CONFLICT, CEventVersionCreatedResolvingConflict,             \
        C_EVENTTYPE_VERSION_CREATED_RESOLVING_CONFLICT, true)                                                \
    X(CClientMessageVersionConflictIgnored, CClientMessageFileCreated,                                       \
        C_MESSAGETYPE_VERSION_CONFLICT_IGNORED, CEventVersionConflictIgnored,                                \
        C_EVENTTYPE_VERSION_CONFLICT_IGNORED, false)                                                         \
    X(CClientMessageMakeVersionCurrent, CClientMessageFileCreated, C_MESSAGETYPE_MAKE_VERSION_CURRENT,       \
        CEventVersionMakeCurrent, C_EVENTTYPE_MAKE_VERSION_CURRENT, true)                                    \
    X(CClientMessageUserMetaData, CClientMessageUser, C_MESSAGETYPE_USER_META_DATA, CEventUserMetaData,      \
        C_EVENTTYPE_USER_META_DATA, false)                                                                   \
    X(CClientMessageUserMetaDataBulk, CClientMessageUser, C_MESSAGETYPE_USER_META_DATA_BULK,                 \
        CEventUserMetaDataBulk, C_EVENTTYPE_USER_META_DATA_BULK, false)                                      \
    X(CClientMessageFileRecoveredFromTrash, CClientMessageFile, C_MESSAGETYPE_FILE_RECOVERED_FROM_TRASH,     \
        CEventFileRecoveredFromTrash, C_EVENTTYPE_FILE_RECOVERED_FROM_TRASH, false)                          \
    X(CClientMessageSpaceUpdateVersion, CClientMessageSpace, C_MESSAGETYPE_UPDATE_SPACEVERSION,              \
        CEventSpaceUpdateVersion, C_EVENTTYPE_UPDATE_SPACEVERSION, false)                                    \
    X(CClientMessageSpaceRename, CClientMessageSpace, C_MESSAGETYPE_SPACE_RENAME, CEventSpaceRenamed,        \
        C_EVENTTYPE_SPACE_RENAME, false)
