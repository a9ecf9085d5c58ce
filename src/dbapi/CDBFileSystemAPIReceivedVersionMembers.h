// Members of CDBFileSystemAPI, included inside the class body: the checks of
// names received from other members, and the application of received
// creations, new versions, make-currents and conflict resolutions.

// Whether a name received from another member (or a depot, the socket API)
// may become a tbl_file Name: not empty, not "." or "..", and without "/" or
// NUL inside. Nothing else is refused: names are stored byte-exact.
static bool isAcceptableReceivedName(const QString &name);
// Whether a received folder path has the stored form ("/" or "/a/b/") and
// every segment of it is an acceptable name.
static bool isAcceptableReceivedPath(const QString &path);
// Refuse what the checks above refuse, with a CDBFileSystemException (codes
// -1/-1) naming the offending text; callers run them before anything is stored.
void requireAcceptableReceivedName(const char *function, const QString &name);
void requireAcceptableReceivedPath(const char *function, const QString &path);

// The event classes are named with their class key: this list needs no
// declarations outside the class body.

// ---- Received creations (CDBFileSystemAPI_ReceivedCreate.cpp) ----
// Both place the entry under the parent folder the event names by global id,
// in the event's own space only, and refuse a known global id, a taken place
// and a refused name. They change the database only and produce no events.

// The id of the new folder row goes to `folderID` (that of the recorded row
// when the global id is known already).
bool createDirectory(class CEventFolderCreated *event, unsigned int &folderID);
// The file row and its first version (number 1), made current; the id of the
// new file row goes to `fileID`.
bool createFile(class CEventFirstFileCreated *event, unsigned int &fileID);
struct SReceivedFileFacts;
// createFile for a member of a group of received files, inside the group's transaction: the file
// row and its first version only. Their current version and the re-read of the place are left to
// the group's commit (finishReceivedFiles), which `file` describes. `checked`, when given, is the
// caller's locking read of the same rows in this transaction (SReceivedFileFacts::locked); when it
// settles the creation plainly, the creation's own read is not made again.
bool createFileInGroup(
    class CEventFirstFileCreated *event, const SReceivedFileFacts *checked, SReceivedGroupFile &file);

// ---- Received versions (CDBFileSystemAPI_ReceivedVersion.cpp) ----

// A new version under the previous version the event names, numbered above
// the largest magnitude of the file's numbers, made current unless a local
// version is pending; `conflicted` says whether the tree now branches. A previous version the
// database does not hold refuses the event with CDBEarlierUnknown, unless `asLeaf`: then the version
// goes in without a parent, a leaf of its own beside the file's others, and the conflict rule picks
// the file's current version among them (the previous version is taken as never coming). The leaf
// is kept in the ledger, entered at `nowMs` (the ledger's clock; 0: the wall clock): should its
// previous version come after all, the leaf is put on it (insertReceivedVersion) and the file's
// current version is picked again over the tree. `repicked`, when given, is set when another
// version than this one became current: the caller places it in the folder.
bool createFileVersion(class CEventVersionCreated *event, bool &conflicted, unsigned int &versionID,
    bool asLeaf = false, qint64 nowMs = 0, bool *repicked = nullptr);
// Marks the version deleted for good and drops what still refers to it.
bool deleteVersionFinally(class CEventVersionDeleted *event);

// ---- Make-current (CDBFileSystemAPI_MakeCurrent.cpp) ----

// `repicked`, when given, is set when leaves that waited for this version made another one current.
bool createFileVersionMakeCurrent(
    class CEventVersionMakeCurrent *event, unsigned int &versionID, bool *repicked = nullptr);
// The form for a make-current chosen on this device: a local (negative)
// number, no global id, always made current.
bool createFileVersionMakeCurrent(unsigned int spaceID, unsigned int fileID, unsigned int clonedVersionID,
    const QByteArray &creatorID, const QDateTime &created, long long size, bool compressed,
    const QList<unsigned int> &conflictedVersionIDs, const QDateTime &addedToSpace, QByteArray &fingerprint,
    unsigned int &parentVersionID, unsigned int &versionID);

// ---- Conflict resolution (CDBFileSystemAPI_ConflictResolution.cpp) ----

// `repicked` as for createFileVersionMakeCurrent.
bool createFileVersionResolvingConflict(
    class CEventVersionCreatedResolvingConflict *event, unsigned int &versionID, bool *repicked = nullptr);
bool createFileVersionResolvingConflict(unsigned int spaceID, unsigned int fileID,
    const QList<unsigned int> &prevVersionIDs, const QList<unsigned int> &conflictedVersionIDs,
    unsigned int clonedVersionID, const QByteArray &creatorID, const QDateTime &created, long long size,
    bool compressed, const QDateTime &addedToSpace, QByteArray &fingerprint, unsigned int &versionID);

private:
// What a received creation reads of its event.
struct SReceivedEntry
{
    unsigned int spaceID = 0;
    QByteArray globalID;
    QByteArray parentGlobalID;
    QString eventPath;
    QString name;
};
// Steps shared by both creations up to the insert: the parent row (must be a
// live or trashed folder), the known-global-id and taken-place refusals.
// Hands back the target path and whether the parent is trashed.
void prepareReceivedCreation(const char *function, const SReceivedEntry &entry, bool isDirectory,
    unsigned int &existingID, QString &targetPath, bool &parentDeleted);
// ---- A received creation's checks in one read (CDBAPI_PackageReads.cpp) ----
// What prepareReceivedCreation (and, for a file, the first version's check) reads, locking, in one
// statement. True only when the answer settles the creation plainly: one parent, a folder, at the
// event's path; the entry's and the version's global ids new; the place free or the parent trashed.
// Otherwise the caller goes through the checks one by one, which refuse with their own errors.
struct SReceivedCreationRows
{
    // The parent row read by its global id.
    SReceivedTreeRow parent;
    bool entryKnown = false;
    bool placeTaken = false;
    bool versionKnown = false;
    QString targetPath;
};
bool readReceivedCreationRows(const SReceivedEntry &entry, bool isDirectory,
    const QByteArray &versionGlobalID, SReceivedCreationRows &rows);
// createFile and createFileInGroup: `grouped` null for the single road.
bool createReceivedFile(class CEventFirstFileCreated *event, const SReceivedFileFacts *checked,
    SReceivedGroupFile *grouped, unsigned int &fileID);

public:
// What the synchroniser looks up before a received file's creation, in one read: the parent by
// global id, the live entry at `path` and `name` (the place the event names), the first version
// and the file by their global ids. False unless there is exactly one parent and at most one of
// each other row: the caller then looks each up on its own. With `locking` every row read is locked
// (inside a transaction, where the creation's own checks may then take the answer).
struct SReceivedFileFacts
{
    CDBFileEntry parent;
    bool placeTaken = false;
    unsigned int placeID = 0;
    bool placeIsDirectory = false;
    bool versionKnown = false;
    unsigned int versionID = 0;
    unsigned int versionFlags = 0;
    bool entryKnown = false;
    bool locked = false;
    QByteArray fileGlobalID;
    QByteArray versionGlobalID;
    QString path;
    QString name;
};
bool readReceivedFileFacts(unsigned int spaceID, const QByteArray &parentGlobalID,
    const QByteArray &fileGlobalID, const QByteArray &versionGlobalID, const QString &path,
    const QString &name, bool locking, SReceivedFileFacts &facts);

private:
// The file row a received version event names, found in the event's space.
struct SReceivedFile
{
    unsigned int id = 0;
    QString path;
    QString name;
    unsigned int currentVersionID = 0;
    unsigned int currentVersionInFSID = 0;
};
// Where a received version goes: its number and the file's current version
// as determined before the insert.
struct SReceivedNumbering
{
    int versionNo = 0;
    unsigned int currentID = 0;
    int currentNo = 0;
    // Set by the insert: versions taken as leaves waited for this one and now stand on it. It is
    // no leaf then, and never made current over them.
    bool awaited = false;
};
// What a received version row is filled from.
struct SReceivedVersionData
{
    unsigned int spaceID = 0;
    QByteArray globalID;
    QByteArray creatorID;
    QDateTime eventTime;
    bool archived = false;
    class CEventFileInfo *info = nullptr;
};
static SReceivedVersionData receivedVersionData(class CEventFileCreated *event);
static CDBVersionEntry receivedVersionRow(
    const SReceivedVersionData &data, unsigned int fileID, int versionNo);
// Find the file: no row, or a folder row, refuses the event.
SReceivedFile findReceivedFile(
    const char *function, unsigned int spaceID, const QByteArray &fileGlobalID, class CEventFileInfo *info);
// Refuse a version whose global id the space knows already; its id goes to
// `versionID`.
void refuseKnownReceivedVersion(const char *function, unsigned int spaceID, const QByteArray &versionGlobalID,
    const SReceivedFile &file, unsigned int &versionID);
// The next received number: one above the largest magnitude of the file's
// numbers, so that it never equals a pending local number in magnitude.
SReceivedNumbering numberReceivedVersion(
    unsigned int spaceID, unsigned int fileID, bool logNumber, bool logCurrent);
// Inserts the version row numbered as `numbering` says and checks that its number is not taken
// twice; versions of the file taken as leaves because this one never came are put on it now
// (`numbering.awaited`).
unsigned int insertReceivedVersion(const char *function, const SReceivedVersionData &data,
    unsigned int fileID, SReceivedNumbering &numbering);
// Puts the versions of the file taken as leaves while `globalID` (now `versionID`) had not come on
// it, as every device that had it in time holds them; true when any was. Their ledger rows go.
bool attachAwaitingLeaves(
    unsigned int spaceID, unsigned int fileID, unsigned int versionID, const QByteArray &globalID);
// Makes the new version current unless a pending local version is current. Where versions stand
// on it already (`numbering.awaited`) it is no leaf: the file's current version is picked again
// over the tree (the one leaf, or the conflict rule over the open ones), and `repicked`, when
// given, is set when that moved it. False (nothing written) when the current version stays.
bool makeReceivedVersionCurrent(unsigned int spaceID, unsigned int fileID, unsigned int versionID,
    const SReceivedNumbering &numbering, bool *repicked = nullptr);
// The local id of a version of this file named by a received global id;
// missing (or a version of another file) refuses the event with "Previous file
// version ... does not exists": a version the database does not hold at all with
// CDBEarlierUnknown (its event may still come). `versionNo` receives its number.
unsigned int requireReceivedFileVersion(const char *function, unsigned int spaceID, const SReceivedFile &file,
    const QString &versionGlobalID, int *versionNo = nullptr);
// The display parents a make-current copies from its cloned version.
QList<unsigned int> displayParentsOfClone(const char *function, unsigned int spaceID,
    const SReceivedFile &file, unsigned int clonedID, int clonedNo);
// Sets or clears the conflicted bit after a make-current or a resolution and
// resolves the listed versions; a failed set or clear is only logged.
// The received form names the versions to resolve by global id (each must be
// a version of the file); `wrote` says whether a conflict write ran.
bool settleConflictAfterClone(const char *function, unsigned int spaceID, const SReceivedFile &file,
    const QList<unsigned int> &resolvedVersionIDs, const QStringList *resolvedGlobalIDs,
    const char *setFailedText, const char *unsetFailedText, bool &wrote);
// Steps 1 to 4 of the local forms: the file row (a file, in a recorded
// folder), the clone's fingerprint and the next local number.
SReceivedFile readLocalCloneTarget(const char *function, unsigned int spaceID, unsigned int fileID,
    unsigned int clonedVersionID, QByteArray &fingerprint, unsigned int &lastVersionID, int &versionNo);
unsigned int insertLocalCloneVersion(const char *function, unsigned int spaceID, unsigned int fileID,
    const QByteArray &creatorID, const QDateTime &created, long long size, bool compressed,
    const QDateTime &addedToSpace, const QByteArray &fingerprint, int versionNo);
void insertParentEdge(unsigned int spaceID, unsigned int fileID, unsigned int versionID,
    unsigned int parentID, unsigned int displayParentID, const QVariant &clonedVersionID);

public:
