// Included inside class CDBAPI (public): the operations on archive state and fingerprints; version and file metadata.
// No include guard: this is a part of the class body.

// -- Version metadata (comments, public URLs) and file metadata.
bool versionMetaExists(const QByteArray &globalID);
bool getVersionMetaEntryByGlobalID(const QByteArray &globalID, CDBVersionMetaEntry &entry);
// All values of a version, by the version's global id; the list is left as
// it was when there is none.
bool getVersionMetaEntrysByGlobalID(const QByteArray &versionGlobalID, QList<CDBVersionMetaEntry> &entries);
// The values of every version of a file with the key's type and name.
bool getPublishedVersionMetaEntryByFileAndSpaceID(const CDBVersionMetaEntry &key,
                                                  QList<CDBVersionMetaEntry> &entries);
bool insertVersionMeta(const CDBVersionMetaEntry &entry, unsigned int &id);
bool deleteVersionMetaEntryByGlobalID(unsigned int spaceID, const QByteArray &globalID);
bool deleteVersionMetaEntries(unsigned int spaceID, unsigned int fileID, unsigned int versionID);
bool deleteVersionMetaEntriesByFileID(unsigned int spaceID, unsigned int fileID);
bool deleteAllVersionMetaEntries(unsigned int spaceID);
bool deleteFileMetaEntriesByFileID(unsigned int spaceID, unsigned int fileID);
bool deleteAllFileMetaEntries(unsigned int spaceID);
