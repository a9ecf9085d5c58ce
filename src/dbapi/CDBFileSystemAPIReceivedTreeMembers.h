// Members of CDBFileSystemAPI, included inside the class body: applying the
// deletions, undeletions, renames and moves that other members (or this
// program's user interface, creator type 6) made. Each names its entries by
// global id and changes rows only in the space the event carries (set by the
// synchroniser to the space whose log delivered it). The event must not be
// null ("event" assertion); it is read only and stays the caller's.

// ---- Deletions (CDBFileSystemAPI_ReceivedDelete.cpp) ----

// Into the trash with the event's time; false when it is there already.
bool trashFile(class CEventFileDeleted *event);
// The folder and every live row below it into the trash; listed entries only
// while they still lie below the folder. False when nothing was trashed.
bool trashDirectory(class CEventFolderDeleted *event);
// Removes the listed versions for good, or the whole file when all are
// listed; version global ids whose blobs are to go are appended to the list.
bool deleteFileFinally(class CEventFileDeletedFinally *event, QList<QString> &versionGlobalIDs);

// ---- Undeletions and recoveries (CDBFileSystemAPI_ReceivedUndelete.cpp) ----

// Out of the trash into the target folder under the new name.
bool untrashFile(class CEventFileUndeleted *event);
// The listed folders and then the file out of the trash, into the last folder.
bool recoverFile(class CEventFileRecoveredFromTrash *event);

// ---- File renames and moves (CDBFileSystemAPI_ReceivedFileMove.cpp) ----

bool renameFile(class CEventFileRenamed *event);
// `trashStateChanged` is written only when the file goes into or out of the
// trash with its target folder (the result of that step).
bool moveFile(class CEventFileMoved *event, bool &trashStateChanged);
bool moveAndRenameFile(class CEventFileMovedAndRenamed *event, bool &trashStateChanged);

// ---- Folder renames and moves (CDBFileSystemAPI_ReceivedFolderMove.cpp) ----
// The folder's row and the Paths below it follow; a folder never moves into
// its own subtree. Listed global ids reach only rows below the folder.

bool renameDirectory(class CEventFolderRenamed *event);
bool moveDirectory(class CEventFolderMoved *event);
bool moveAndRenameDirectory(class CEventFolderMovedAndRenamed *event);

private:
// A row found by global id (live or trashed), with its stored place.
struct SReceivedTreeRow
{
    unsigned int localID = 0;
    bool isDirectory = false;
    bool isDeleted = false;
    QString path;
    QString name;
    // Path of the rows directly inside this folder row ("/" for the root).
    QString contentPath() const;
    bool isSpaceRoot() const;
};
// The folder path and name the sender knew (empty when the event has none).
struct SReceivedTreePlace
{
    QString path;
    QString name;
};
static SReceivedTreePlace receivedTreePlace(AEvent *event);

// Locking look-up by global id in the space; an empty global id is never found.
bool findReceivedTreeRow(unsigned int spaceID, const QString &globalID, SReceivedTreeRow &row);
// The same for every id a folder event lists, a few statements for all of
// them: the rows by global id; ids without a row (and empty ids) are left
// out, several rows for one id raise 20/203 "Multiple entries found."; `trashedOnly` reads the
// rows in the trash alone.
QHash<QString, SReceivedTreeRow> findReceivedTreeRows(
    unsigned int spaceID, const QStringList &globalIDs, bool trashedOnly = false);
// Adds `id` to `handled`; false when it was there already.
static bool insertOnce(QSet<QString> &handled, const QString &id);
// A folder the event names (parent or target): not found raises "Error: Path
// %1 does not exists." with `eventPath`; a file row "... is a file.".
SReceivedTreeRow requireReceivedTreeFolder(
    const char *function, unsigned int spaceID, const QString &globalID, const QString &eventPath);
// The entry the event is about: not found raises "Error: File %1%2 does not
// exists." with the event's place; a row of the other kind is refused, and a
// folder event never touches the space root.
SReceivedTreeRow requireReceivedTreeEntry(const char *function, unsigned int spaceID, const QString &globalID,
    const SReceivedTreePlace &place, bool wantDirectory);
// Refuses when a live row other than `ownID` holds `name` in `folderPath`:
// CDBDirectoryExists for a folder, "File already exists" for a file.
void requireReceivedTreeNameFree(const char *function, unsigned int spaceID, const QString &folderPath,
    const QString &name, unsigned int ownID);
// The entry's own changes after an event about it: a user-interface event is
// recorded as one (NameConfirmed up), one of this device coming back settles
// its own (recordOwnChange, settleOwnChange). False when neither applies;
// `ran` tells whether a step ran.
bool confirmReceivedTreeName(AEvent *event, unsigned int spaceID, unsigned int localID, bool &ran);
// Puts a file row that is in the trash back as a live row at folderPath/name
// (moving and renaming it as needed), after the name check.
bool restoreReceivedTreeFile(const char *function, unsigned int spaceID, const SReceivedTreeRow &file,
    const QString &folderPath, const QString &name);
// The received removal of some versions of a file.
bool deleteReceivedVersions(unsigned int spaceID, unsigned int fileID, bool fromUserInterface,
    const QList<QByteArray> &listed, const QList<QByteArray> &all, const QList<QByteArray> &deleted,
    QList<QString> &versionGlobalIDs);
// Shared by the two file moves; `newName` is null for a plain move.
bool moveReceivedFile(
    const char *function, class CEventFileMoved *event, const QString &newName, bool &trashStateChanged);

// What a received folder event changes: the target of a move, the new name
// (null: the name stays).
struct SReceivedFolderChange
{
    bool move = false;
    QString targetGlobalID;
    QString eventNewPath;
    QString newName;
    QStringList listed;
};
bool applyReceivedFolderChange(
    const char *function, class CEventsFile *event, const SReceivedFolderChange &change);
// `path` with its leading `oldContentPath` replaced by `newContentPath`; a
// null text when `path` does not lie below the old content path.
static QString movedReceivedTreePath(
    const QString &path, const QString &oldContentPath, const QString &newContentPath);

public:
