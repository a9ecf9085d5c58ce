// Included inside class CDBAPI (public): the operations on archive state and fingerprints; version and file
// metadata. No include guard: this is a part of the class body.

// -- Version metadata (comments, public URLs) and file metadata.
bool versionMetaExists(const QByteArray &globalID);
bool getVersionMetaEntryByGlobalID(const QByteArray &globalID, CDBVersionMetaEntry &entry);
// All values of a version, by the version's global id; the list is left as
// it was when there is none.
bool getVersionMetaEntrysByGlobalID(const QByteArray &versionGlobalID, QList<CDBVersionMetaEntry> &entries);
// The values of every version of a file with the key's type and name.
bool getPublishedVersionMetaEntryByFileAndSpaceID(
    const CDBVersionMetaEntry &key, QList<CDBVersionMetaEntry> &entries);
bool insertVersionMeta(const CDBVersionMetaEntry &entry, unsigned int &id);
bool deleteVersionMetaEntryByGlobalID(unsigned int spaceID, const QByteArray &globalID);
bool deleteVersionMetaEntries(unsigned int spaceID, unsigned int fileID, unsigned int versionID);
bool deleteVersionMetaEntriesByFileID(unsigned int spaceID, unsigned int fileID);
bool deleteAllVersionMetaEntries(unsigned int spaceID);
bool deleteFileMetaEntriesByFileID(unsigned int spaceID, unsigned int fileID);
bool deleteAllFileMetaEntries(unsigned int spaceID);
// -- Archive state, sizes, times and fingerprints of versions.
// Archived means Flags exactly 8 or 12 (archived, compressed or not, neither
// deleted nor corrupted). A flag is set or cleared by one guarded UPDATE, so
// setting a bit already set (or clearing one already clear) finds no row and
// the single-version forms raise 20/202 "Unexpected rows affected.".

// The archived, numbered versions of a file other than its current version
// (nothing of a file whose Flags are exactly 4). True when the statement ran;
// `globalIDs` is replaced only when rows came back.
bool getNonCurrentVersionsToDeleteFromArchive(
    unsigned int spaceID, unsigned int fileID, QList<QByteArray> &globalIDs);
// The oldest groups of archived versions (equal ArchiveTime, all spaces) that
// cover archiveSize - cacheSize. False, without running anything, when the
// archive is not above the cache size, and when nothing was found; `versions`
// is replaced only with rows (SpaceID, FileID, ID, GlobalID, ArchiveSize,
// ArchiveTime set).
bool getVersionsToDeleteFromArchiveCache(
    qint64 archiveSize, qint64 cacheSize, QList<CDBVersionEntry> &versions);
// Archived versions whose ArchiveSize is -1 or ArchiveTime NULL, by space.
// True when the statement ran; `versions` is replaced only when rows came back.
bool getVersionsWithoutArchiveSizeOrArchiveTime(QList<CDBVersionEntry> &versions);
bool setArchiveSizeByGlobalID(unsigned int spaceID, const QByteArray &globalID, qint64 size);
// `time` is stored in UTC; an invalid time stores NULL.
bool setArchiveTimeByGlobalID(unsigned int spaceID, const QByteArray &globalID, const QDateTime &time);
// Sets the archived bit, the size (when it differs) and the archive time (now,
// to the whole minute) in one transaction.
bool setArchived(unsigned int spaceID, const QByteArray &globalID, qint64 size);
bool setArchived(unsigned int spaceID, unsigned int versionID, qint64 size);
// setArchived for several versions of the space in one statement (each global id with its
// archive size); the number of versions it marked (versions archived already are passed by).
int setArchivedMany(unsigned int spaceID, const QList<QPair<QByteArray, qint64>> &versions);
// Clears the archived bit and ArchiveTime in one transaction. The space form
// and the form without argument touch every version of the space (of all
// spaces) and accept any number of rows; the single-version forms need one.
bool unsetArchived(unsigned int spaceID);
bool unsetArchived();
bool unsetArchived(unsigned int spaceID, const QByteArray &globalID);
bool unsetArchived(unsigned int spaceID, unsigned int versionID);
bool unsetCompressed(unsigned int spaceID, unsigned int versionID);
bool setCorrupted(unsigned int spaceID, const QByteArray &globalID);
bool setCorrupted(unsigned int spaceID, unsigned int versionID);
bool setFingerprint(unsigned int spaceID, unsigned int versionID, const QByteArray &fingerprint);
bool setArchiveFingerprint(
    unsigned int spaceID, unsigned int versionID, const QByteArray &archiveFingerprint);
// Both fingerprints in one transaction.
bool setFingerprints(unsigned int spaceID, unsigned int versionID, const QByteArray &fingerprint,
    const QByteArray &archiveFingerprint);
// A new version's blob in one statement: both fingerprints, and the compressed bit taken off when
// the blob is stored plain (which, as unsetCompressed, asks for the bit to be set). Raises unless
// exactly one row changes.
bool setBlobValues(unsigned int spaceID, unsigned int versionID, const QByteArray &fingerprint,
    const QByteArray &archiveFingerprint, bool compressed);
// Reads with a row lock (held until the caller's transaction ends). False,
// leaving `fingerprint` as passed, unless exactly one row is found.
bool getFingerprint(unsigned int spaceID, unsigned int versionID, QByteArray &fingerprint);

protected:
// Which versions one form of setArchived / unsetArchived names: every version,
// those of one space, or one version by global ID or by local ID.
enum EArchiveScope
{
    eArchiveScopeAll,
    eArchiveScopeSpace,
    eArchiveScopeGlobalID,
    eArchiveScopeID
};
bool setArchivedIn(EArchiveScope scope, unsigned int spaceID, const QByteArray &globalID,
    unsigned int versionID, qint64 size, const char *function);
bool unsetArchivedIn(EArchiveScope scope, unsigned int spaceID, const QByteArray &globalID,
    unsigned int versionID, const char *function);

public:
