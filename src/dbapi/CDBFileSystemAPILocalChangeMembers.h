// Members of CDBFileSystemAPI, included inside the class body: the recording
// of renames, deletions and moves made on the local disk, each with the
// outgoing event that announces it (queued in tbl_eventout and handed back),
// and the renames without an event that clear a name clash.
//
// Paths are folder paths in the stored form ("/" first and last, "/" for the
// top level); names and paths are compared byte for byte. The event lists
// must be empty on entry ("events.isEmpty()" is asserted before any database
// work); after a failure they are empty again. Errors are raised.

// A rename made on the local disk: the entry's Name (a folder's subtree Paths
// too), NameConfirmed + 1, and a CEventFileRenamed / CEventFolderRenamed.
// True when the outgoing event row was written.
bool renameDirectory(unsigned int spaceID, const QString &path, const QString &oldName,
    const QString &newName, const QByteArray &creatorID, QList<AEvent *> &events);
bool renameFile(unsigned int spaceID, const QString &path, const QString &oldName, const QString &newName,
    const QByteArray &creatorID, QList<AEvent *> &events);
// The same rows without an event and without touching NameConfirmed: the
// synchroniser moves a local entry out of the way of a received one.
bool renameDirectory(
    unsigned int spaceID, const QString &path, const QString &oldName, const QString &newName);
bool renameFile(unsigned int spaceID, const QString &path, const QString &oldName, const QString &newName);

// A deletion made on the local disk: the row (a folder's live subtree too)
// goes into the trash, and a CEventFileDeleted / CEventFolderDeleted is queued.
bool trashFile(unsigned int spaceID, const QString &path, const QString &name, const QDateTime &deleteTime,
    const QByteArray &creatorID, QList<AEvent *> &events);
bool trashDirectory(unsigned int spaceID, const QString &path, const QString &name,
    const QDateTime &deleteTime, const QByteArray &creatorID, QList<AEvent *> &events);

// A move into another folder of the space (with a new name in the same step
// for the AndRename forms): Path (and Name), a folder's subtree Paths,
// NameConfirmed + 1 and the matching moved event. A folder never moves into
// its own subtree.
bool moveFile(unsigned int spaceID, const QString &sourcePath, const QString &targetPath, const QString &name,
    const QByteArray &creatorID, QList<AEvent *> &events);
bool moveDirectory(unsigned int spaceID, const QString &sourcePath, const QString &targetPath,
    const QString &name, const QByteArray &creatorID, QList<AEvent *> &events);
bool moveAndRenameFile(unsigned int spaceID, const QString &sourcePath, const QString &sourceName,
    const QString &targetPath, const QString &targetName, const QByteArray &creatorID,
    QList<AEvent *> &events);
bool moveAndRenameDirectory(unsigned int spaceID, const QString &sourcePath, const QString &sourceName,
    const QString &targetPath, const QString &targetName, const QByteArray &creatorID,
    QList<AEvent *> &events);

private:
// A folder's own folder path split and looked up (locking): its local id.
// "Error splitting path" / "Error: Path %1 does not exists." otherwise.
unsigned int requireLocalChangeFolder(const char *function, unsigned int spaceID, const QString &folderPath);
// The live entry at path and name of the given kind (locking): its local id.
unsigned int requireLocalChangeEntry(
    const char *function, unsigned int spaceID, const QString &path, const QString &name, bool isDirectory);
// Refuses a live entry of the kind at path and name unless it is the row
// `ownID` itself (0: no exemption). An entry of the other kind is refused
// by the look-up.
void requireLocalChangeNameFree(const char *function, unsigned int spaceID, const QString &path,
    const QString &name, bool isDirectory, unsigned int ownID);
// Folder path and name joined into the Path of the rows directly inside.
static QString localChangeContentPath(const QString &path, const QString &name);

struct SLocalChangeSubtree
{
    QString contentPath;
    QStringList contentPaths;
    QList<unsigned int> contentIDs;
};
// The distinct Paths (and, when asked, ids) of the live rows below the
// folder at path and name, locking.
SLocalChangeSubtree readLocalChangeSubtree(
    const char *function, unsigned int spaceID, const QString &path, const QString &name, bool withIDs);
// Every Path of the subtree gets its leading old content path replaced by
// `newContentPath`; the result of the last path update, `previous` when
// there is none.
bool rewriteLocalChangeSubtree(const char *function, unsigned int spaceID, const SLocalChangeSubtree &subtree,
    const QString &newContentPath, bool previous);

// Fills the fields every local-change event shares, hands the event to the
// list (so that a failure discards it), writes it to tbl_eventout with the
// status of a new outgoing event and sets its event id; the insert's result.
bool queueLocalChangeEvent(AEvent *event, unsigned int spaceID, unsigned int entryID, unsigned int parentID,
    const QString &path, const QString &name, const QByteArray &creatorID, QList<AEvent *> &events);

// The shared road of the renames and moves (the public members name them).
struct SLocalChangeMove
{
    SLocalChangeMove(const QString &fromPath, const QString &fromName, const QString &toPath,
        const QString &toName, bool directory, bool renamed, bool moved)
        : sourcePath(fromPath)
        , sourceName(fromName)
        , targetPath(toPath)
        , targetName(toName)
        , isDirectory(directory)
        , rename(renamed)
        , move(moved)
    {
    }
    QString sourcePath;
    QString sourceName;
    QString targetPath;
    QString targetName;
    bool isDirectory = false;
    bool rename = false; // same folder, new name
    bool move = false; // another folder
};
bool recordLocalChangeMove(const char *function, unsigned int spaceID, const SLocalChangeMove &change,
    const QByteArray &creatorID, QList<AEvent *> &events);
bool renameWithoutLocalChangeEvent(
    const char *function, unsigned int spaceID, const SLocalChangeMove &change);
bool recordLocalChangeTrash(const char *function, unsigned int spaceID, const QString &path,
    const QString &name, bool isDirectory, const QDateTime &deleteTime, const QByteArray &creatorID,
    QList<AEvent *> &events);

public:
