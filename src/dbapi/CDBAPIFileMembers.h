// Included inside class CDBAPI (public): the operations on files, folders, the space root and space creation.
// No include guard: this is a part of the class body.

// ---- File records and look-ups (CDBAPI_Files.cpp) ----
// A NULL column reads as 0 or an empty value; names and paths compare exactly.

// Inserts all columns of `entry` but ID, which the server assigns: the new id
// goes to `id`. A null name or path is stored as the empty string.
bool insertFileEntry(const CDBFileEntry &entry, unsigned int &id);
// Whether exactly one row of the space carries the global id (bound as text).
bool fileExists(unsigned int spaceID, const QString &globalID);
// The whole row, locked until the caller's transaction ends; false (record
// untouched) when none or several match. Failures are logged, then passed on.
bool getFileEntryByLocalID(unsigned int spaceID, unsigned int id, CDBFileEntry &entry);
bool getFileEntryByGlobalID(unsigned int spaceID, const QByteArray &globalID, CDBFileEntry &entry);
// The file's id, its current version's id and global id; only a file whose
// current version is a version of the space is found (else 20/203).
bool getIDsByGlobalFileID(unsigned int spaceID, const QByteArray &globalFileID, unsigned int &fileID,
    unsigned int &currentVersionID, QByteArray &currentVersionGlobalID);
bool getGlobalFileIDByID(unsigned int spaceID, unsigned int id, QByteArray &globalID);
bool getFileEntryInfoByID(unsigned int spaceID, unsigned int id, QString &path, QString &name,
    QByteArray &creatorID, QDateTime &created, QByteArray &globalID, unsigned int &currentVersionID,
    unsigned int &currentVersionInFSID, bool forUpdate);
bool getFileNameByGlobalFileID(unsigned int spaceID, const QByteArray &globalID, QString &name);
// Local ids are unique over the table: no space is named.
bool setFileGlobalID(unsigned int id, const QByteArray &globalID);
// The file's creation time and the given version's; false (no exception, out
// values untouched) unless exactly one file row and version match.
bool getTimeStampsForFile(unsigned int spaceID, unsigned int fileID, unsigned int versionID,
    QDateTime &created, QDateTime &modified);
bool getTimeStampsForDir(unsigned int spaceID, unsigned int dirID, QDateTime &created);

// ---- Directories and the space root (CDBAPI_Directories.cpp) ----

// Whether the one live entry at path and name is a directory; with one row
// id and global id are set even for a file. Several rows raise -1/-1.
bool directoryExists(unsigned int spaceID, const QString &path, const QString &name, unsigned int &id,
    QByteArray &globalID, bool forUpdate);
// The trashed directory at path and name that went into the trash last.
bool getDeletedDirEntryIDs(unsigned int spaceID, const QString &path, const QString &name, unsigned int &id,
    QByteArray &globalID, bool forUpdate);
bool getRootFileEntryInfo(unsigned int spaceID, unsigned int &id, QByteArray &globalID, bool forUpdate);
// Live entries below `contentPath` (the directory's Path + Name + "/"), at
// any depth, matched literally as a prefix; appended to the out list. False,
// list untouched, when there are none.
bool getExistingDirContentPaths(
    unsigned int spaceID, const QString &contentPath, QStringList &paths, bool forUpdate);
bool getExistingDirContentIDs(
    unsigned int spaceID, const QString &contentPath, QList<unsigned int> &ids, bool forUpdate);
bool getExistingDirContentGlobalIDs(
    unsigned int spaceID, const QString &contentPath, QList<QString> &globalIDs, bool forUpdate);
// The root row alone, without createRoot's look-ups: for a space whose row the caller
// inserted in the same, still open transaction (no other connection can see it yet, so it
// has no root and none can be written at the same time).
bool insertRootEntry(
    unsigned int spaceID, const QByteArray &globalID, const QDateTime &created, unsigned int &rootID);
// Writes the root entry of a new space (in a transaction of its own unless
// one is open). A second root, or a concurrent creation of the same root that
// ends in a duplicate or a deadlock, raises 30/301 "Concurrent duplicate
// insertion.".
bool createRoot(
    unsigned int spaceID, const QByteArray &globalID, const QDateTime &created, unsigned int &rootID);

// ---- Space records and creation (CDBAPI_SpaceCreation.cpp) ----

bool insertSpaceEntry(const CDBSpaceEntry &entry, unsigned int &id);
// Whether one space has this name and root path, or this global id (the url
// takes no part); several raise 20/203 "Multiple entries found.".
bool spaceExists(const QString &spaceName, const QString &spaceRoot, const QString &url,
    const QByteArray &globalID, unsigned int &id, bool forUpdate);
// Refuses a space that exists (-1/-1 "Space already exists in Database"),
// else inserts its row; one transaction. A concurrent creation of the same
// space raises 30/301 in one of the two creators.
bool createSpace(unsigned int &id, const QString &spaceName, const QString &originalName,
    const QString &localName, const QString &url, const QByteArray &globalID, unsigned int localUser,
    const QString &spaceRoot, const unsigned int &spaceOwner, unsigned int pollInterval, int priority,
    const QByteArray &spaceKey, const QString &spacePassword, unsigned int spaceVersion,
    const QString &spaceType, const QDateTime &lastSuccess, const QDateTime &lastFailure,
    unsigned int depotType, unsigned long long restoreID, const QByteArray &depotGlobalID,
    const QByteArray &depotUserName, const QByteArray &depotPassword, unsigned int transferEnabled,
    unsigned int unusedFlag, unsigned int downloadContent, unsigned int syncStatus, unsigned int spaceStatus,
    unsigned int spaceError, unsigned int deleted, const QString &markerID, unsigned int versionCount);
// The space row and its root directory, in one transaction.
bool createSpaceInDB(const QString &spaceName, const QString &originalName, const QString &localName,
    const QString &url, const QByteArray &globalID, const QString &spaceRoot, const QByteArray &rootGlobalID,
    const QByteArray &spaceKey, const QString &spacePassword, const QString &spaceType,
    unsigned int depotType, const QByteArray &depotGlobalID, const QByteArray &depotUserName,
    const QByteArray &depotPassword, unsigned int &spaceID, unsigned int &rootID, unsigned int spaceVersion,
    unsigned int syncStatus, unsigned int pollInterval, unsigned int priority, const QString &markerID,
    unsigned int versionCount, int downloadContent, bool unused);

protected:
// A path or name as bound: never NULL, so that the root's empty Path is found.
static QString boundText(const QString &text);
// 30/301 "Concurrent duplicate insertion."; takes `cause` over (may be null).
[[noreturn]] void throwConcurrentDuplicate(const char *function, const CException *cause) const;

public:
