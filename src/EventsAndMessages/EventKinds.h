#pragma once

#include "ClassTypeIDs.h"

#include <QMap>
#include <QString>
#include <QtGlobal>

#include <vector>

class ISerializable;

// What every place of the program asks of a class type id, read from the rows of
// EventKindTable.h: the class the reader makes, the element name of the socket API's XML,
// where the reader-writer routes it, the synchroniser's handler family, the history's entry
// builder and type, and whether another member may send it. The enums are the table's own;
// the layers above map them to their code with switches the compiler checks for
// completeness, so a new value fails to build until every place has its answer.
namespace EventKinds {

// What a row stands for: a class with a frame (an event or the file record), a client
// message, or a reserved number without a class.
enum class EForm
{
    eEvent,
    eMessage,
    eBare
};

// Whether the reader makes the class from a frame, or it never leaves the device.
enum class EWire
{
    eRead,
    eLocal
};

// Where the reader-writer hands a stored or received event.
enum class ERoute
{
    eNone,
    eSynchroniser,
    eCore
};

// The synchroniser's handler that applies the event.
enum class ESyncFamily
{
    eNone,
    // File and folder creations.
    eCreate,
    // Moves and renames of files and folders.
    eRelocate,
    // Deletions, the trash (undelete, recovery, final deletion) and the purge.
    eDelete,
    // New versions, version deletions, making a version current, version meta and
    // conflicts.
    eVersion,
    // A blob downloaded into the archive.
    eDownload,
    // The marker that activates a space.
    eMarker
};

// The history's builder of an event's entry.
enum class EHistoryEntry
{
    eNone,
    eFileModified,
    eFileDeleted,
    eFileRenamed,
    eFileUndeleted,
    eFileMoved,
    eFileMovedAndRenamed,
    eFolderCreated,
    eFolderDeleted,
    eFolderRenamed,
    eFolderMoved,
    eFolderMovedAndRenamed,
    eMemberJoined,
    eMemberInvited,
    eMemberLeaves,
    eMemberKicked,
    eMemberRightsChanged,
    eMemberDataChanged,
    eVersionCreated,
    eVersionDeleted,
    eFileDeletedFinally,
    eFileCreated,
    eVersionMetaCreated,
    eVersionResolvingConflict,
    eVersionConflictIgnored,
    eSpaceError,
    eBlobDownloaded,
    eBlobUploaded,
    eSpaceDeleted,
    eBlobError,
    eFileRecoveredFromTrash,
    eEventSkipped
};

// Whether an event is accepted from another member's package.
enum class EFromMembers
{
    eTaken,
    eRefused
};

struct SKind
{
    unsigned char id;
    // The constant's and the class's names, as written in the code (no class: null).
    const char *constant;
    const char *className;
    const char *element;
    EForm form;
    EWire wire;
    ERoute route;
    ESyncFamily family;
    EHistoryEntry history;
    qint32 historyType;
    EFromMembers fromMembers;
    // A message's event and whether file content travels with it; 0 and false otherwise.
    unsigned char carriedEvent;
    bool blob;
    // A new empty object of the class (no parent, the caller's); null without a class.
    ISerializable *(*make)();
};

// Every row, in the order of the numbers.
const std::vector<SKind> &all();
// The row of the id; null for a number without one.
const SKind *find(unsigned char id);

// The answers for one id. A number without a row: no route, no family, no entry, type 0,
// refused, not read, "unknownEvent".
ERoute route(unsigned char id);
ESyncFamily syncFamily(unsigned char id);
EHistoryEntry historyEntry(unsigned char id);
qint32 historyType(unsigned char id);
bool isTakenFromMembers(unsigned char id);
bool isRead(unsigned char id);
QString elementName(unsigned char id);
// Every row's element name by its number.
QMap<unsigned char, QString> elementNames();

} // namespace EventKinds
