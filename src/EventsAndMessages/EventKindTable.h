#pragma once

// The one table of class type ids: every number of the binary form's one-byte class
// type, with what each place of the program asks of it. Events, the file record and
// the client messages share the number space; stored rows and other members' devices
// rely on every number, name and value here. Rows are in the order of their numbers,
// so that each message base comes before its subclasses.
//
// EVENT(constant, number, class, XML element, wire, route, synchroniser family,
//       history entry, history type, from members)
//   wire     Read: the reader makes it from a frame; Local: it never leaves the device,
//            and the reader refuses it as "Parsed ClassType is not registered!".
//   route    where the reader-writer hands a stored or received one (None, Synchroniser,
//            Core).
//   family   the synchroniser's handler that applies it (None: no handler takes it).
//   history  the history's entry builder (None: no entry); the history type is the
//            number its entries are stored under.
//   from members  Taken: accepted from another member's package; Refused otherwise.
// MESSAGE(constant, number, class, base, XML element, event class, event constant,
//         whether file content travels with it)
// BARE(constant, number, XML element): a reserved number without a class.
#define QV_EVENT_KINDS(EVENT, MESSAGE, BARE)                                                                 \
    EVENT(C_EVENTTYPE_FILE_CREATED, 1, CEventFileCreated, "fileCreated", Read, Synchroniser, None, None, 0,  \
        Refused)                                                                                             \
    EVENT(C_EVENTTYPE_FILE_DELETED, 2, CEventFileDeleted, "fileDeleted", Read, Synchroniser, Delete,         \
        FileDeleted, 45, Taken)                                                                              \
    EVENT(C_EVENTTYPE_FILE_MODIFIED, 3, CEventFileModified, "fileModified", Read, Synchroniser, None,        \
        FileModified, 46, Refused)                                                                           \
    EVENT(C_EVENTTYPE_FILE_RENAMED, 4, CEventFileRenamed, "fileRenamed", Read, Synchroniser, Relocate,       \
        FileRenamed, 49, Taken)                                                                              \
    EVENT(C_EVENTTYPE_FILE_UNDELETED, 5, CEventFileUndeleted, "fileUndeleted", Read, Synchroniser, Delete,   \
        FileUndeleted, 50, Taken)                                                                            \
    EVENT(C_EVENTTYPE_FILE_MOVED, 6, CEventFileMoved, "fileMoved", Read, Synchroniser, Relocate, FileMoved,  \
        48, Taken)                                                                                           \
    EVENT(C_EVENTTYPE_FILE_MOVEDANDRENAMED, 7, CEventFileMovedAndRenamed, "fileMovedAndRenamed", Read,       \
        Synchroniser, Relocate, FileMovedAndRenamed, 47, Taken)                                              \
    EVENT(C_EVENTTYPE_FOLDER_CREATED, 8, CEventFolderCreated, "folderCreated", Read, Synchroniser, Create,   \
        FolderCreated, 71, Taken)                                                                            \
    EVENT(C_EVENTTYPE_FOLDER_DELETED, 9, CEventFolderDeleted, "folderDeleted", Read, Synchroniser, Delete,   \
        FolderDeleted, 72, Taken)                                                                            \
    EVENT(C_EVENTTYPE_FOLDER_RENAMED, 10, CEventFolderRenamed, "folderRenamed", Read, Synchroniser,          \
        Relocate, FolderRenamed, 75, Taken)                                                                  \
    EVENT(C_EVENTTYPE_FOLDER_MOVED, 11, CEventFolderMoved, "folderMoved", Read, Synchroniser, Relocate,      \
        FolderMoved, 74, Taken)                                                                              \
    EVENT(C_EVENTTYPE_FOLDER_MOVEDANDRENAMED, 12, CEventFolderMovedAndRenamed, "folderMovedAndRenamed",      \
        Read, Synchroniser, Relocate, FolderMovedAndRenamed, 73, Taken)                                      \
    EVENT(C_EVENTTYPE_USER_JOINED, 13, CEventUserJoined, "userJoined", Read, Core, None, MemberJoined, 97,   \
        Taken)                                                                                               \
    EVENT(C_EVENTTYPE_USER_INVITE, 14, CEventUserInvite, "userInvite", Read, Core, None, MemberInvited, 100, \
        Taken)                                                                                               \
    EVENT(C_EVENTTYPE_USER_LEAVES, 15, CEventUserLeaves, "userLeaves", Read, Core, None, MemberLeaves, 99,   \
        Taken)                                                                                               \
    EVENT(C_EVENTTYPE_USER_MARKER, 16, CEventUserMarker, "userMarker", Read, Synchroniser, Marker, None, 0,  \
        Taken)                                                                                               \
    EVENT(C_EVENTTYPE_USER_KICKED, 17, CEventUserKicked, "userKicked", Read, Core, None, MemberKicked, 98,   \
        Taken)                                                                                               \
    EVENT(C_EVENTTYPE_USER_RIGHTS_CHANGED, 18, CEventUserRightsChanged, "userRightsChanged", Read, Core,     \
        None, MemberRightsChanged, 96, Taken)                                                                \
    EVENT(C_EVENTTYPE_USER_OPTDATA_CHANGED, 19, CEventUserDataChangedOptData, "userOptDataChanged", Read,    \
        None, None, MemberDataChanged, 95, Refused)                                                          \
    EVENT(C_EVENTTYPE_VERSION_CREATED, 20, CEventVersionCreated, "versionCreated", Read, Synchroniser,       \
        Version, VersionCreated, 43, Taken)                                                                  \
    EVENT(C_EVENTTYPE_VERSION_DELETED, 21, CEventVersionDeleted, "versionDeleted", Read, Synchroniser,       \
        Version, VersionDeleted, 42, Taken)                                                                  \
    EVENT(C_EVENTTYPE_FILE_DELETED_FINALLY, 22, CEventFileDeletedFinally, "fileDeletedFinally", Read,        \
        Synchroniser, Delete, FileDeletedFinally, 51, Taken)                                                 \
    EVENT(C_EVENTTYPE_FIRST_FILE_CREATED, 23, CEventFirstFileCreated, "firstFileCreated", Read,              \
        Synchroniser, Create, FileCreated, 44, Taken)                                                        \
    EVENT(C_EVENTTYPE_VERSION_META_CREATED, 24, CEventVersionNewMeta, "versionMetaCreated", Read,            \
        Synchroniser, Version, VersionMetaCreated, 41, Taken)                                                \
    EVENT(C_EVENTTYPE_VERSION_CREATED_RESOLVING_CONFLICT, 25, CEventVersionCreatedResolvingConflict,         \
        "versionCreatedResolvingConflict", Read, Synchroniser, Version, VersionResolvingConflict, 52, Taken) \
    EVENT(C_EVENTTYPE_VERSION_CONFLICT_IGNORED, 26, CEventVersionConflictIgnored, "versionConflictIgnored",  \
        Read, Synchroniser, Version, VersionConflictIgnored, 53, Taken)                                      \
    EVENT(C_EVENTTYPE_SPACE_ERROR, 27, CEventSpaceErrorSpace, "spaceError", Read, None, None, SpaceError,    \
        54, Refused)                                                                                         \
    EVENT(C_CLASSID_FILEINFO, 28, CEventFileInfo, "fileInfo", Read, None, None, None, 0, Refused)            \
    MESSAGE(C_MESSAGETYPE_FILE_CREATED, 30, CClientMessageFileCreated, CClientMessageFile,                   \
        "messageFileCreated", CEventFileCreated, C_EVENTTYPE_FILE_CREATED, true)                             \
    MESSAGE(C_MESSAGETYPE_FILE_DELETED, 31, CClientMessageFileDeleted, CClientMessageFile,                   \
        "messageFileDeleted", CEventFileDeleted, C_EVENTTYPE_FILE_DELETED, false)                            \
    MESSAGE(C_MESSAGETYPE_FILE_MODIFIED, 32, CClientMessageFileModified, CClientMessageFile,                 \
        "messageFileModified", CEventFileModified, C_EVENTTYPE_FILE_MODIFIED, true)                          \
    MESSAGE(C_MESSAGETYPE_FILE_RENAMED, 33, CClientMessageFileRenamed, CClientMessageFile,                   \
        "messageFileRenamed", CEventFileRenamed, C_EVENTTYPE_FILE_RENAMED, false)                            \
    MESSAGE(C_MESSAGETYPE_FILE_UNDELETED, 34, CClientMessageFileUndeleted, CClientMessageFile,               \
        "messageFileUndeleted", CEventFileUndeleted, C_EVENTTYPE_FILE_UNDELETED, false)                      \
    MESSAGE(C_MESSAGETYPE_FILE_MOVED, 35, CClientMessageFileMoved, CClientMessageFile, "messageFileMoved",   \
        CEventFileMoved, C_EVENTTYPE_FILE_MOVED, false)                                                      \
    MESSAGE(C_MESSAGETYPE_FILE_MOVEDANDRENAMED, 36, CClientMessageFileMovedAndRenamed, CClientMessageFile,   \
        "messageFileMovedAndRenamed", CEventFileMovedAndRenamed, C_EVENTTYPE_FILE_MOVEDANDRENAMED, false)    \
    MESSAGE(C_MESSAGETYPE_FILE_DELETED_FINALLY, 37, CClientMessageFileDeletedFinally,                        \
        CClientMessageFileDeleted, "messageFileDeletedFinally", CEventFileDeletedFinally,                    \
        C_EVENTTYPE_FILE_DELETED_FINALLY, false)                                                             \
    MESSAGE(C_MESSAGETYPE_FOLDER_CREATED, 38, CClientMessageFolderCreated, CClientMessageFile,               \
        "messageFolderCreated", CEventFolderCreated, C_EVENTTYPE_FOLDER_CREATED, false)                      \
    MESSAGE(C_MESSAGETYPE_FOLDER_DELETED, 39, CClientMessageFolderDeleted, CClientMessageFile,               \
        "messageFolderDeleted", CEventFolderDeleted, C_EVENTTYPE_FOLDER_DELETED, false)                      \
    MESSAGE(C_MESSAGETYPE_FOLDER_RENAMED, 40, CClientMessageFolderRenamed, CClientMessageFile,               \
        "messageFolderRenamed", CEventFolderRenamed, C_EVENTTYPE_FOLDER_RENAMED, false)                      \
    MESSAGE(C_MESSAGETYPE_FOLDER_MOVED, 41, CClientMessageFolderMoved, CClientMessageFile,                   \
        "messageFolderMoved", CEventFolderMoved, C_EVENTTYPE_FOLDER_MOVED, false)                            \
    MESSAGE(C_MESSAGETYPE_FOLDER_MOVEDANDRENAMED, 42, CClientMessageFolderMovedAndRenamed,                   \
        CClientMessageFile, "messageFolderMovedAndRenamed", CEventFolderMovedAndRenamed,                     \
        C_EVENTTYPE_FOLDER_MOVEDANDRENAMED, false)                                                           \
    MESSAGE(C_MESSAGETYPE_USER_JOINED, 43, CClientMessageUserJoined, CClientMessageUser,                     \
        "messageUserJoined", CEventUserJoined, C_EVENTTYPE_USER_JOINED, false)                               \
    MESSAGE(C_MESSAGETYPE_USER_INVITE, 44, CClientMessageUserInvite, CClientMessageUser,                     \
        "messageUserInvite", CEventUserInvite, C_EVENTTYPE_USER_INVITE, false)                               \
    MESSAGE(C_MESSAGETYPE_USER_LEAVES, 45, CClientMessageUserLeaves, CClientMessageUser,                     \
        "messageUserLeaves", CEventUserLeaves, C_EVENTTYPE_USER_LEAVES, false)                               \
    MESSAGE(C_MESSAGETYPE_USER_MARKER, 46, CClientMessageUserMarker, CClientMessageUser,                     \
        "messageUserMarker", CEventUserMarker, C_EVENTTYPE_USER_MARKER, false)                               \
    MESSAGE(C_MESSAGETYPE_USER_KICKED, 47, CClientMessageUserKicked, CClientMessageUser,                     \
        "messageUserKicked", CEventUserKicked, C_EVENTTYPE_USER_KICKED, false)                               \
    MESSAGE(C_MESSAGETYPE_USER_RIGHTS_CHANGED, 48, CClientMessageUserDataChangedRights, CClientMessageUser,  \
        "messageUserRightsChanged", CEventUserRightsChanged, C_EVENTTYPE_USER_RIGHTS_CHANGED, false)         \
    MESSAGE(C_MESSAGETYPE_USER_OPT_DATA_CHANGED, 49, CClientMessageUserOptDataChanged, CClientMessageUser,   \
        "messageUserOptDataChanged", CEventUserDataChangedOptData, C_EVENTTYPE_USER_OPTDATA_CHANGED, false)  \
    MESSAGE(C_MESSAGETYPE_VERSION_CREATED, 50, CClientMessageVersionCreated, CClientMessageFileCreated,      \
        "messageVersionCreated", CEventVersionCreated, C_EVENTTYPE_VERSION_CREATED, true)                    \
    MESSAGE(C_MESSAGETYPE_VERSION_DELETED, 51, CClientMessageVersionDeleted, CClientMessageFileDeleted,      \
        "messageVersionDeleted", CEventVersionDeleted, C_EVENTTYPE_VERSION_DELETED, false)                   \
    BARE(C_MESSAGETYPE_VERSION_UNDELETED, 52, "messageVersionUndeleted")                                     \
    MESSAGE(C_MESSAGETYPE_FIRST_FILE_CREATED, 53, CClientMessageFirstFileCreated,                            \
        CClientMessageVersionCreated, "messageFirstFileCreated", CEventFirstFileCreated,                     \
        C_EVENTTYPE_FIRST_FILE_CREATED, true)                                                                \
    MESSAGE(C_MESSAGETYPE_VERSION_META_CREATED, 54, CClientMessageVersionMetaCreated,                        \
        CClientMessageFileDeleted, "messageVersionMetaCreated", CEventVersionNewMeta,                        \
        C_EVENTTYPE_VERSION_META_CREATED, false)                                                             \
    MESSAGE(C_MESSAGETYPE_VERSION_CREATED_RESOLVING_CONFLICT, 55, CClientMessageResolvingConflict,           \
        CClientMessageFileCreated, "messageVersionCreatedResolvingConflict",                                 \
        CEventVersionCreatedResolvingConflict, C_EVENTTYPE_VERSION_CREATED_RESOLVING_CONFLICT, true)         \
    MESSAGE(C_MESSAGETYPE_VERSION_CONFLICT_IGNORED, 56, CClientMessageVersionConflictIgnored,                \
        CClientMessageFileCreated, "messageVersionConflictIgnored", CEventVersionConflictIgnored,            \
        C_EVENTTYPE_VERSION_CONFLICT_IGNORED, false)                                                         \
    BARE(C_MESSAGETYPE_ERROR, 57, "messageError")                                                            \
    BARE(C_INTERNAL_EVENTS, 58, "internalEvents")                                                            \
    EVENT(C_EVENTTYPE_BLOB_DOWNLOADED, 59, CEventDownloadFinished, "blobDownloaded", Read, Synchroniser,     \
        Download, BlobDownloaded, 0, Taken)                                                                  \
    EVENT(C_EVENTTYPE_BLOB_UPLOADED, 60, CEventUploadFinished, "blobUploaded", Read, None, None,             \
        BlobUploaded, 1, Refused)                                                                            \
    EVENT(C_EVENTTYPE_SPACE_DELETED, 61, CEventSpaceDeleteSpace, "spaceDeleted", Local, None, None,          \
        SpaceDeleted, 55, Refused)                                                                           \
    EVENT(C_EVENTTYPE_MAKE_VERSION_CURRENT, 62, CEventVersionMakeCurrent, "makeVersionCurrent", Read,        \
        Synchroniser, Version, None, 0, Taken)                                                               \
    MESSAGE(C_MESSAGETYPE_MAKE_VERSION_CURRENT, 63, CClientMessageMakeVersionCurrent,                        \
        CClientMessageFileCreated, "messageMakeVersionCurrent", CEventVersionMakeCurrent,                    \
        C_EVENTTYPE_MAKE_VERSION_CURRENT, true)                                                              \
    EVENT(C_EVENTTYPE_USER_META_DATA, 64, CEventUserMetaData, "userMetaData", Read, Core, None, None, 120,   \
        Taken)                                                                                               \
    MESSAGE(C_MESSAGETYPE_USER_META_DATA, 65, CClientMessageUserMetaData, CClientMessageUser,                \
        "messageUserMetaData", CEventUserMetaData, C_EVENTTYPE_USER_META_DATA, false)                        \
    EVENT(C_EVENTTYPE_USER_META_DATA_BULK, 66, CEventUserMetaDataBulk, "userMetaDataBulk", Read, Core, None, \
        None, 121, Taken)                                                                                    \
    MESSAGE(C_MESSAGETYPE_USER_META_DATA_BULK, 67, CClientMessageUserMetaDataBulk, CClientMessageUser,       \
        "messageUserMetaDataBulk", CEventUserMetaDataBulk, C_EVENTTYPE_USER_META_DATA_BULK, false)           \
    EVENT(                                                                                                   \
        C_EVENTTYPE_BLOB_ERROR, 68, CEventBlobError, "blobError", Local, None, None, BlobError, 56, Refused) \
    EVENT(C_EVENTTYPE_FILE_RECOVERED_FROM_TRASH, 69, CEventFileRecoveredFromTrash, "fileRecoveredFromTrash", \
        Read, Synchroniser, Delete, FileRecoveredFromTrash, 69, Taken)                                       \
    MESSAGE(C_MESSAGETYPE_FILE_RECOVERED_FROM_TRASH, 70, CClientMessageFileRecoveredFromTrash,               \
        CClientMessageFile, "messageRecoveredFromTrash", CEventFileRecoveredFromTrash,                       \
        C_EVENTTYPE_FILE_RECOVERED_FROM_TRASH, false)                                                        \
    EVENT(C_EVENTTYPE_EVENT_SKIPPED_ERROR, 71, CEventSkippedError, "eventSkippedError", Local, None, None,   \
        EventSkipped, 57, Refused)                                                                           \
    EVENT(C_EVENTTYPE_UPDATE_SPACEVERSION, 72, CEventSpaceUpdateVersion, "updateSpaceVersion", Read, Core,   \
        None, None, 0, Taken)                                                                                \
    MESSAGE(C_MESSAGETYPE_UPDATE_SPACEVERSION, 73, CClientMessageSpaceUpdateVersion, CClientMessageSpace,    \
        "messageUpdateSpaceversion", CEventSpaceUpdateVersion, C_EVENTTYPE_UPDATE_SPACEVERSION, false)       \
    EVENT(C_EVENTTYPE_SPACE_RENAME, 74, CEventSpaceRenamed, "spaceRename", Read, None, None, None, 0, Taken) \
    MESSAGE(C_MESSAGETYPE_SPACE_RENAME, 75, CClientMessageSpaceRename, CClientMessageSpace,                  \
        "messageSpaceRename", CEventSpaceRenamed, C_EVENTTYPE_SPACE_RENAME, false)                           \
    EVENT(C_EVENTTYPE_FILE_DELETED_LOCALLY, 76, CEventFileDeletedLocally, "fileDeletedLocally", Read,        \
        Synchroniser, Delete, None, 0, Refused)

// The row form a reader of the table passes over.
#define QV_EVENT_KIND_SKIP(...)
