// Included inside class CDBAPI (public): the operations on version records and look-ups; version deletion and
// version flags. No include guard: this is a part of the class body.
//
// Version rows (tbl_version). Out-parameters are written only when an
// operation succeeds. Version numbers are signed: a version not yet
// synchronised carries a negative number.

// ---- records and look-ups (CDBAPI_Versions.cpp) ----

// Inserts `entry` (all fields but ID and ArchiveFingerprint); the server
// assigns the key, handed out in `versionID`.
bool insertVersionEntry(const CDBVersionEntry &entry, unsigned int &versionID);
// The local file and version id and the file's global id of a version of the
// space; 20/203 when not exactly one row.
bool getIDsByGlobalVersionID(unsigned int spaceID, const QByteArray &globalVersionID, unsigned int &fileID,
    unsigned int &versionID, QByteArray &globalFileID);
// getIDsByGlobalVersionID with the version's creator and the file's name, in one read that locks
// both rows (the version's and its file's).
bool getVersionAndFileByGlobalVersionID(unsigned int spaceID, const QByteArray &globalVersionID,
    unsigned int &fileID, unsigned int &versionID, QByteArray &globalFileID, QByteArray &creatorID,
    QString &fileName);
// Whether the space holds a version of that global id: false for none, true
// with its local id for one; several raise 20/203 "Multiple entries found.".
bool globalVersionIDExists(
    unsigned int spaceID, const QByteArray &globalVersionID, unsigned int &versionID, bool forUpdate);
// The same, with the version's number.
bool globalVersionIDExistsEx(unsigned int spaceID, const QByteArray &globalVersionID, unsigned int &versionID,
    int &versionNo, bool forUpdate);
// The same, with the deleted, compressed and archived bits of its flags.
bool globalVersionIDExistsEx(unsigned int spaceID, const QByteArray &globalVersionID, unsigned int &versionID,
    bool &deleted, bool &compressed, bool &archived, bool forUpdate);
// The global ids of a file's versions (all; neither archived nor deleted;
// deleted with Flags exactly 2), appended to `globalIDs` in global-id order;
// false, list as passed, when there is none. These three take `forUpdate` the
// other way round: true reads without lock, false locks the rows read.
bool getAllVersionGlobalIDsByFileID(
    unsigned int spaceID, unsigned int fileID, QList<QByteArray> &globalIDs, bool forUpdate);
bool getAllUnarchivedVersionGlobalIDsByFileID(
    unsigned int spaceID, unsigned int fileID, QList<QByteArray> &globalIDs, bool forUpdate);
bool getAllDeletedVersionGlobalIDsByFileID(
    unsigned int spaceID, unsigned int fileID, QList<QByteArray> &globalIDs, bool forUpdate);
// A version's global id; 20/203 when the space has no such version.
bool getGlobalVersionIDByID(
    unsigned int spaceID, unsigned int versionID, QByteArray &globalID, bool forUpdate);
// Replaces the global id of the space's version `versionID`; 20/203 when the
// space has no such version (a version of another space is left alone).
bool setVersionGlobalID(unsigned int spaceID, unsigned int versionID, const QByteArray &globalID);
// The global ids of the space's files `fileIDs` and versions `versionIDs` in one read, into the
// two maps by local id (ids the space does not hold are left out).
bool getGlobalIDsByLocalIDs(unsigned int spaceID, const QList<unsigned int> &fileIDs,
    const QList<unsigned int> &versionIDs, QHash<unsigned int, QByteArray> &fileGlobalIDs,
    QHash<unsigned int, QByteArray> &versionGlobalIDs);
// Writes the global ids of the space's files and versions, one statement per table; false,
// leaving the caller's transaction to be rolled back, unless every row was found in the space.
bool setGlobalIDsByLocalIDs(unsigned int spaceID, const QHash<unsigned int, QByteArray> &fileGlobalIDs,
    const QHash<unsigned int, QByteArray> &versionGlobalIDs);
// The global id of the file a version belongs to; 20/203 when not exactly one
// row; a file without global id fails the program's assertion.
bool getGlobalFileIDByVersionID(unsigned int spaceID, unsigned int versionID, QByteArray &globalFileID);
bool getGlobalFileIDByGlobalVersionID(
    unsigned int spaceID, const QByteArray &globalVersionID, QByteArray &globalFileID);
// The whole row, always read with a lock; false (record untouched, no
// exception) when not exactly one row. Exceptions are logged and passed on.
bool getVersionEntryByLocalID(unsigned int spaceID, unsigned int versionID, CDBVersionEntry &entry);
bool getVersionEntryByGlobalID(
    unsigned int spaceID, const QByteArray &globalVersionID, CDBVersionEntry &entry);

// ---- deletion and flags (CDBAPI_VersionDeletion.cpp) ----
// Each raises 20/202 "Unexpected rows affected." when its row rule fails.

// Deletes one version row of the space and file.
bool deleteVersionEntry(unsigned int spaceID, unsigned int fileID, unsigned int versionID);
// Deletes every version row of the file (at least one).
bool deleteVersionEntriesByFileID(unsigned int spaceID, unsigned int fileID);
bool setVersionDeleterID(unsigned int spaceID, unsigned int versionID, const QByteArray &deleterID);
// Stores `time` as a millisecond date.
bool setVersionTrashTime(unsigned int spaceID, unsigned int versionID, const QDateTime &time);
// A version without the deleted bit gets Flags exactly 2 when `flags` is not
// 0; `flags` 0 sets Flags to 0 whatever they held.
bool setVersionFlags(unsigned int spaceID, unsigned int versionID, unsigned int flags);
// Adds the deleted bit to the other bits of a version that lacks it.
bool setDeleted(unsigned int spaceID, unsigned int versionID);
