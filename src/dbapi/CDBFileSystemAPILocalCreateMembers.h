// Members of CDBFileSystemAPI, included inside the class body: the recording
// of what appeared or changed in a space folder on this device (the archiver's
// create and modification jobs). Folder creations queue their events in
// tbl_eventout themselves; a new file or version hands its event back with
// event id 0 for the archiver to queue.

// Records the folder `name` in the folder `path`. With `force`, every missing
// ancestor is recorded first (root first, each with its own queued event).
// `events` must be empty; it receives the ancestors' events, then the
// folder's. A folder that is already recorded raises CDBDirectoryExists.
bool createDirectory(unsigned int spaceID, const QString &path, const QString &name, unsigned long long fsID,
    const QByteArray &creatorID, const QDateTime &created, QList<AEvent *> &events, bool force);
// Records one missing ancestor inside createDirectory's transaction (file-system
// id 0) and appends its queued event; begins, commits and rolls back nothing.
bool createDirectoryHelper(unsigned int spaceID, const QString &path, const QString &name,
    const QByteArray &creatorID, const QDateTime &created, QList<AEvent *> &events);
// Records a new file with its first version (number -1), recording missing
// containing folders with `force`. `events` must be empty; it receives the
// folder events, then the file's CEventFirstFileCreated (not queued).
// `containingFolderID`, when given, saves the folder's look-up for the next
// file of the same folder in the caller's transaction: in, the id this call
// gave back before in that transaction (the folder's row stays locked until
// its end), 0 when none; out, the containing folder's id.
bool createFile(unsigned int spaceID, const QString &path, const QString &name, unsigned long long fsID,
    const QByteArray &creatorID, const QDateTime &created, const QDateTime &modified, long long size,
    QList<AEvent *> &events, bool force, unsigned int *containingFolderID = nullptr);

// Records a local change of a recorded file as a new version under the version
// present in the folder, at the time timeOfAnEditOver gives, numbered one beyond the largest
// magnitude so far and negative; it becomes current and present in the folder. `conflicted` tells
// whether the version tree has conflicts afterwards. `events` must be empty;
// it receives the CEventVersionCreated (not queued). When the content is
// unchanged (same size and modification time as the version in the folder),
// the new file-system id is kept and "File version ... already exists" is
// raised after it was committed. A caller that read the content passes its
// fingerprint: content that differs from the version in the folder is then a
// new version even with the same size and modification second (a quick save).
bool createFileVersion(unsigned int spaceID, const QString &path, const QString &name,
    unsigned long long fsID, const QByteArray &creatorID, const QDateTime &modified, long long size,
    QList<AEvent *> &events, bool &conflicted, const QByteArray &fingerPrint = QByteArray());
// The time a local edit made over `overID` (the version in the folder) is recorded at: its file's
// `modified`, but where the file's current version is another one, never before the whole second
// after the latest version the edit does not hold, so that the conflict rule ranks it first on
// every device (the person's newest edit) and those versions stay leaves beside it. The caller's
// file takes that time. Inside the caller's transaction.
QDateTime timeOfAnEditOver(unsigned int spaceID, unsigned int fileID, unsigned int overID,
    unsigned int currentID, const QDateTime &modified);

// A group's new files recorded together (CDBAPI_GroupRecord.cpp), inside the caller's
// transaction: one locking read of their places and folders, the file rows, one locking re-read
// for a concurrent duplicate, the version rows with their blob values, the current versions and
// the own-change rows, each one statement for the group. A file whose place is taken, or whose
// folder is not one recorded folder, is kept out and nothing is written for it: its caller records
// it on its own, where the single steps raise or create the missing folders. A concurrent duplicate
// raises as createFile does. Each recorded file gets its CEventFirstFileCreated with its blob's
// values (not queued, event id 0), owned by the caller.
struct SGroupNewFile
{
    QString path;
    QString name;
    unsigned long long fsID = 0;
    QByteArray creatorID;
    QDateTime created;
    QDateTime modified;
    long long size = 0;
    QByteArray fingerprint;
    QByteArray archiveFingerprint;
    bool compressed = true;

    bool keptOut = false;
    // Kept out because its folder is not recorded yet (createFile records it).
    bool folderMissing = false;
    unsigned int fileID = 0;
    unsigned int versionID = 0;
    AEvent *event = nullptr;
};
bool createFilesTogether(unsigned int spaceID, QVector<SGroupNewFile> &files);

private:
// Inserts a live folder row (NameConfirmed 1, the folder mark in
// CurrentVersionInFSID) and checks for a concurrent duplicate; its id.
unsigned int insertLocalFolderRow(const char *function, unsigned int spaceID, const QString &path,
    const QString &name, unsigned long long fsID, const QByteArray &creatorID, const QDateTime &created);
// Builds the folder's CEventFolderCreated, queues it in tbl_eventout with
// status 1 and appends it to `events`.
void queueLocalFolderCreated(const char *function, unsigned int spaceID, const QString &path,
    const QString &name, unsigned int folderID, unsigned int parentID, const QByteArray &creatorID,
    const QDateTime &created, QList<AEvent *> &events);
// The containing folder of an entry in `path`: false when it is not recorded.
bool localContainingFolder(const char *function, unsigned int spaceID, const QString &path,
    unsigned int &parentID, QString &parentPath, QString &parentName);
[[noreturn]] void throwLocalCreatePathError(const char *function, const QString &path, const QString &name);
[[noreturn]] void throwLocalSplitError(const char *function, const QString &path);

public:
