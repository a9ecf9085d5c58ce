// Included inside class CDBAPI (public): file identity, name confirmation, conflict flags, moves, renames,
// the trash and final deletion of files; the socket API's reads by global id.
// No include guard: this is a part of the class body.

// ---- File identity, name confirmation and conflict flags (CDBAPI_FileIdentity.cpp) ----
// Every operation touches only rows of the given space. FSIDs are 64-bit.

// The FSID of the entry with `globalID` in the space; exactly one row,
// else 20/203 "No or multiple entries found.".
bool setFSID(unsigned int spaceID, const QByteArray &globalID, quint64 fsID);
// The same by local id. The entry must belong to the space (looked up
// first); otherwise 20/203 "No or multiple entries found." and nothing changes.
bool setFSID(unsigned int spaceID, unsigned int fileID, quint64 fsID);

// NameConfirmed + 1; exactly one row, else 20/203.
bool incNameConfirmed(unsigned int spaceID, unsigned int fileID);
// NameConfirmed - 1, never below 0; true also for a counter at 0 or no
// entry; two or more rows raise 20/203.
bool decNameConfirmed(unsigned int spaceID, unsigned int fileID);
// True when the counter is 0; the counter goes to `count`. Exactly one
// row, else 20/203.
bool isNameConfirmed(unsigned int spaceID, unsigned int fileID, unsigned int &count);

// ---- Own changes not yet read back (CDBAPI_OwnChanges.cpp) ----
// One row per own change of an entry (tbl_ownchange), told apart by the change's event time
// stamp and ordered as recorded; the entry's NameConfirmed counts them.

// An own change recorded: NameConfirmed + 1 (as incNameConfirmed) and its row, together.
bool recordOwnChange(unsigned int spaceID, unsigned int fileID, const QDateTime &eventTime);
// Only the row, for an entry inserted with its count already set (a local creation).
bool addOwnChangeRow(unsigned int spaceID, unsigned int fileID, const QDateTime &eventTime);
// Whether an own change of the entry newer than the one stamped `eventTime` is still to
// come back. The change read back is its row (by time stamp, else the oldest carried-over
// row): newer are the rows recorded after it, save those of an earlier package than its own
// (they will never come back). Without such a row, newer are those with a later time stamp.
// `newer` false when the statement did not run.
bool isNewerOwnChangePending(
    unsigned int spaceID, unsigned int fileID, const QDateTime &eventTime, bool &newer);
// The own change stamped `eventTime` came back: its row goes, and so do the rows recorded
// before it (their changes came back unseen, or never will: the log holds this device's
// changes in order). Without a row of its own, the rows with an earlier time stamp go.
// NameConfirmed goes down by the rows gone (by one without a row of its own), never below
// the rows left. A row with a package mark also ends the space's rows of earlier packages,
// each entry's counter following.
bool settleOwnChange(unsigned int spaceID, unsigned int fileID, const QDateTime &eventTime);
// An own change that will never be sent: its row goes, NameConfirmed follows.
bool dropOwnChange(unsigned int spaceID, unsigned int fileID, const QDateTime &eventTime);
// The own changes of a package: the unmarked rows of the space whose "<FileID>/<EventTime in
// ms>" is among `keys` get the package's mark `package` (its upload row, which grows with
// every package). One statement, meant for the transaction that records the package.
bool markOwnChangesPackaged(unsigned int spaceID, unsigned int package, const QStringList &keys);
// The key markOwnChangesPackaged matches an own change of the entry by.
static QString ownChangeKey(unsigned int fileID, const QDateTime &eventTime);
// Every row of the entry goes (the entry itself is deleted for good).
bool deleteOwnChangesOfEntry(unsigned int spaceID, unsigned int fileID);
// NameConfirmed lowered by `lowered`, never below the entry's rows left.
bool lowerNameConfirmedByOwnChanges(unsigned int spaceID, unsigned int fileID, int lowered);

// ---- Own file creations come back, settled together (CDBAPI_OwnSettle.cpp) ----
// One own creation read back: its incoming row, the file and version it names, its time stamp.
struct SOwnReturn
{
    unsigned int eventID = 0;
    QByteArray fileGlobalID;
    QByteArray versionGlobalID;
    QDateTime eventTime;
};
// For the space's `returns` in their order, what settleOwnChange of the version's file,
// setVersionNumber and deleteEventIn would write one after the other, from one locking read
// of their files with their versions and one of their own-change rows, in one statement per
// kind for them all. Meant for the caller's transaction. False, with nothing written, where a
// return is not the plain case (a file named twice, a file or version not found, a version
// of another file): the caller then settles them one by one. Database errors throw, a number
// found twice as a concurrent duplicate, as for one.
bool settleOwnReturns(unsigned int spaceID, const QList<SOwnReturn> &returns);
// The space's own-change rows of packages before `package` go (they came back unseen, or
// never will), and each entry's NameConfirmed goes down by its rows among them, never below
// the rows it has left. Meant for the caller's transaction; only those rows are locked.
bool sweepOwnChangesOfEarlierPackages(unsigned int spaceID, unsigned int package);

// Whether the space holds an entry with `globalID` (live or trashed). With
// one: true, its id and its directory and deleted bits. With none: false,
// both bits false, `fileID` (and path and name) left as passed, both
// version ids 0 in the version form. Several raise 20/203 "Multiple
// entries found.". `forUpdate` locks the row.
bool globalFileIDExists(unsigned int spaceID, const QByteArray &globalID, unsigned int &fileID, bool &isDir,
    bool &isDeleted, bool forUpdate);
bool globalFileIDExistsEx(unsigned int spaceID, const QByteArray &globalID, unsigned int &fileID, bool &isDir,
    bool &isDeleted, QString &path, QString &name, bool forUpdate);
bool globalFileIDExistsEx(unsigned int spaceID, const QByteArray &globalID, unsigned int &fileID, bool &isDir,
    bool &isDeleted, QString &path, QString &name, unsigned int &currentVersionID,
    unsigned int &currentVersionInFSID, bool forUpdate);

// Whether the entry carries the conflicted bit; false when there is no entry.
bool isFileConflicted(unsigned int spaceID, unsigned int fileID, bool forUpdate);
// Set or clear the conflicted bit; the entry must exist and its bit be
// clear (set) before, else 20/202 "Unexpected rows affected.".
bool setConflicted(unsigned int spaceID, unsigned int fileID);
bool unsetConflicted(unsigned int spaceID, unsigned int fileID);

// Whether the live entry at `path` and `name` is still the file-system
// object `fsID` of the kind `isDir`. Hands out the stored name and FSID.
// No live entry raises CDBFileSystemException ("File does not exist in
// Database" / "Directory does not exist in Database"). `unused` is not read.
bool isIdenticFileEntry(unsigned int spaceID, const QString &path, const QString &name, quint64 fsID,
    QString &nameInDB, quint64 &fsIDInDB, bool isDir, bool unused);

// ---- Moving, renaming, trashing and deleting (CDBAPI_FileMoves.cpp) ----
// Rows found other than the rule allows raise 20/202 "Unexpected rows affected.".

// Name and Path of `entry` (by its space and local id when `byLocalID`,
// else by its space and global id) become those of `target`; exactly one row.
bool moveAndRenameFileEntry(const CDBFileEntry &entry, const CDBFileEntry &target, bool byLocalID);
// Path only.
bool moveFileEntry(const CDBFileEntry &entry, const CDBFileEntry &target, bool byLocalID);
// Name only.
bool renameFileEntry(const CDBFileEntry &entry, const CDBFileEntry &target, bool byLocalID);
// The live entries whose Path is exactly `oldPath` get `newPath`; at least one row.
bool updateFileEntriesPath(unsigned int spaceID, const QString &oldPath, const QString &newPath);
// Into the trash: deleted bit, TrashTime, no version in the folder. Local
// ids are unique over the table, so no space is named. Exactly one row
// whose bit was clear.
bool trashFileEntry(unsigned int fileID, const QDateTime &trashTime);
// The same for every listed id not yet trashed, in one statement; at
// least one row. `fileIDs` must not be empty (assertion).
bool trashFileEntries(const QList<QVariant> &fileIDs, const QDateTime &trashTime);
// Out of the trash: bit cleared, TrashTime NULL; exactly one row whose bit was set.
bool untrashFileEntry(unsigned int fileID);
// Deletes the entry's row (only that row); exactly one row.
bool deleteFileEntryByFileID(unsigned int spaceID, unsigned int fileID);
// No version in the folder any more for the directory at `path`/`name`
// and everything below it, in the space; false when no row was found.
bool resetCurrentVersionInFSIDByPath(unsigned int spaceID, const QString &path, const QString &name);
// The ids of the space's trashed files (not directories); the list is cleared first.
bool getAllDeletedFiles(unsigned int spaceID, QList<unsigned int> &fileIDs);

// ---- Socket-API reads by global id (CDBAPI_SocketReads.cpp) ----
// Only live entries that have their global ids and creator are found. A
// false result leaves the out-parameters as they were.

bool getDirByGlobalID(const QByteArray &spaceGlobalID, const QByteArray &dirGlobalID, CDBApiFileEntry &entry);
bool getFileByGlobalID(
    const QByteArray &fileGlobalID, const QByteArray &spaceGlobalID, CDBApiFileEntry &entry);
// The directories directly in the folder `path`.
bool getDirContentDirByPath(
    const QByteArray &spaceGlobalID, const QString &path, QList<CDBApiFileEntry> &entries);
// The files directly in the folder `path` that have a version in the folder.
bool getDirContentFilesByPath(
    const QByteArray &spaceGlobalID, const QString &path, QList<CDBApiFileEntry> &entries);
bool getALLDirsByGlobalSpaceID(const QByteArray &spaceGlobalID, QList<CDBApiFileEntry> &entries);
// Every live file of the space with a current version and a version in
// the folder (global ids, path, name, creator, times, flags; no local ids).
bool getAllFilesByGlobalSpaceID(const QByteArray &spaceGlobalID, QList<CDBApiFileEntry> &entries);
bool getFileVersionByGlobalID(const QByteArray &versionGlobalID, const QByteArray &fileGlobalID,
    const QByteArray &spaceGlobalID, CDBApiVersionEntry &version);
// The versions of the files directly in the folder (only each file's
// current version when `currentOnly`).
bool getFileVersionsByPath(const QByteArray &spaceGlobalID, const QString &path, bool currentOnly,
    QList<CDBApiVersionEntry> &versions);
bool getFileVersionsByGlobalID(
    const QByteArray &fileGlobalID, const QByteArray &spaceGlobalID, QList<CDBApiVersionEntry> &versions);
