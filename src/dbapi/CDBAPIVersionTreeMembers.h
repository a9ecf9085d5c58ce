// Included inside class CDBAPI (public): the operations on the version tree and its conflicts; current
// versions and version numbers. No include guard: this is a part of the class body.

// ---- The version tree (tbl_parentversion) and its conflicts ----
// An edge from a version to each version it was derived from; a parent with
// two or more children is a branch, and its open children are conflicted.
// Output lists are appended to unless said otherwise.

// Inserts the edge (the key is assigned by the server) and hands out its id.
bool insertParentVersionEntry(const CDBParentVersionEntry &entry, unsigned int &newID);
// Deletes every edge of the record's version; the number deleted goes out.
bool deleteParentVersionEntry(const CDBParentVersionEntry &entry, unsigned int &rowsDeleted);
// Deletes every edge of the version; true when exactly one was deleted.
bool deleteParentVersionEntry(unsigned int spaceID, unsigned int fileID, unsigned int versionID);
// Puts the version that stands on no parent (its one edge) on `parentID`, its edge's flags kept;
// false (nothing changed) when it has another parent or several edges.
bool attachRootVersion(
    unsigned int spaceID, unsigned int fileID, unsigned int versionID, unsigned int parentID);
// Deletes every edge of the file; false when it had none.
bool deleteParentVersionEntriesByFileID(unsigned int spaceID, unsigned int fileID);
// The open leaves (ascending, each once); forUpdate locks them.
bool getVersionTreeLeafNodes(
    unsigned int spaceID, unsigned int fileID, QList<unsigned int> &versionIDs, bool forUpdate);
// The conflicted versions (ascending, each once). The flag is a plain-read
// flag: false reads with row locks.
bool versionConflictsExists(
    unsigned int spaceID, unsigned int fileID, QList<unsigned int> &versionIDs, bool plainRead);
// Marks every open edge of the version resolved; throws 20/202 when none was open.
bool setParentVersionEntryResolved(unsigned int spaceID, unsigned int fileID, unsigned int versionID);
// The parents and displayed parents of one version, edge by edge, and the
// version it copies (that of the last edge, 0 when none).
bool getParentVersionEntryInfoByVersionID(unsigned int spaceID, unsigned int fileID, unsigned int versionID,
    unsigned int &clonedVersionID, QList<unsigned int> &parentIDs, QList<unsigned int> &displayParentIDs);
// The global ids of the open leaves; the list is replaced when there are any.
bool getConflictedGlobalVersionIDsByID(
    unsigned int spaceID, unsigned int fileID, QList<QByteArray> &globalVersionIDs);
// Marks the listed conflicted versions resolved and clears the file's
// conflicted flag when none remains, in one transaction.
bool resolveConflict(unsigned int spaceID, unsigned int fileID, const QList<unsigned int> &versionIDs);

// The open leaf a conflicted file shows as current: the latest creation time, then the largest
// global id, deleted versions left out. Only what every device holding these versions knows alike
// decides, never the order they arrived in. False (versionID untouched) when there is none. Locks
// the rows it reads.
bool pickConflictWinner(unsigned int spaceID, unsigned int fileID, unsigned int &versionID);
// The whole tree of the file as the conflict rule reads it: every edge (child to parent, no root
// edge) and the time and global id of every version. Appended to.
void readVersionTree(unsigned int spaceID, unsigned int fileID,
    QMultiHash<unsigned int, unsigned int> &parents, QHash<unsigned int, SConflictRank> &ranks);
// A conflicted file none of whose versions waits to go out gets the winner above as its current
// version; while a local version is pending it stays current, as does the current version of a file
// without a conflict. True when the rule decided (whether or not anything changed); `currentID`
// receives the file's current version then.
bool settleConflictedCurrentVersion(unsigned int spaceID, unsigned int fileID, unsigned int &currentID);

// ---- Current version, version in the folder, version numbers ----
bool setCurrentVersion(unsigned int spaceID, unsigned int fileID, unsigned int versionID);
bool getCurrentVersionID(
    unsigned int spaceID, const QByteArray &fileGlobalID, unsigned int &versionID, bool forUpdate);
bool getCurrentVersionID(unsigned int spaceID, unsigned int fileID, unsigned int &versionID, bool forUpdate);
// Version id 0 stores NULL: the folder holds no version of the file.
bool setCurrentVersionInFS(unsigned int spaceID, unsigned int fileID, unsigned int versionID);
// The file's current version and the one in its folder set to `versionID` in one statement.
bool setCurrentVersions(unsigned int spaceID, unsigned int fileID, unsigned int versionID);
bool unsetCurrentVersionInFS(unsigned int spaceID, unsigned int fileID, unsigned int versionID);
// The file is found through the version; its global id takes no part.
bool setCurrentVersionInFS(
    unsigned int spaceID, const QByteArray &fileGlobalID, const QByteArray &versionGlobalID);
// setCurrentVersionInFS and setFSID of the same file in one statement: the version (of that very
// file) is in the folder, under the file-system id `fsID`. Raises unless the file's row is found.
bool setInFolder(
    unsigned int spaceID, const QByteArray &fileGlobalID, const QByteArray &versionGlobalID, quint64 fsID);
// False (outputs untouched) when the folder holds no live version of the file.
bool getCurrentVersionInFSInfo(unsigned int spaceID, unsigned int fileID, unsigned int &versionID,
    qint64 &size, QDateTime &created, QByteArray &creatorID, QByteArray &globalID, QByteArray &fingerprint);
// The version with the largest magnitude of number (locking).
bool getLastVersion(unsigned int spaceID, unsigned int fileID, unsigned int &versionID, int &versionNo,
    QDateTime &created, qint64 &size);
// The highest version number of the file's versions (0 when it has none), its rows locked.
int highestVersionNumber(unsigned int spaceID, unsigned int fileID);
// The version with the highest number (locking).
bool getLastSynchronizedVersion(unsigned int spaceID, const QByteArray &fileGlobalID, unsigned int &versionID,
    int &versionNo, QDateTime &created, qint64 &size);
bool updateVersionNoByGlobalVersionID(unsigned int spaceID, const QByteArray &versionGlobalID, int versionNo);
bool updateVersionNoByID(unsigned int spaceID, unsigned int versionID, int versionNo);
bool changeVersionNumber(unsigned int spaceID, unsigned int versionID, int versionNo);
bool multipleVersionNumbersExist(unsigned int spaceID, unsigned int fileID);
// Appends pair by pair, by magnitude of number ascending. The flag is a
// plain-read flag: false reads with row locks.
bool getAllVersionIDsAndVersionNumbers(unsigned int spaceID, unsigned int fileID,
    QList<unsigned int> &versionIDs, QList<int> &versionNumbers, bool plainRead);
// Shifts every number of the file towards zero so that the smallest
// magnitude becomes 1.
bool renumberVersions(unsigned int spaceID, unsigned int fileID);
// The most negative version, else the highest positive one.
bool determineCurrentVersionID(
    unsigned int spaceID, unsigned int fileID, unsigned int &versionID, int &versionNo);
// The oldest synchronised version beyond the space's version limit.
bool getVersionToDeleteByVersionLimit(unsigned int spaceID, unsigned int fileID, QByteArray &globalID);
// Gives the version the next local (negative) number.
bool setVersionNumber(unsigned int spaceID, unsigned int fileID, unsigned int versionID);
// Gives a local version its synchronised number; throws 30/301 when the
// number is taken concurrently.
bool setVersionNumber(
    unsigned int spaceID, const QByteArray &fileGlobalID, const QByteArray &versionGlobalID);
