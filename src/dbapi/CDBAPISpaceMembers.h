// Included inside class CDBAPI (public): the operations on space records, creation, settings, deletion,
// metadata and statistics. No include guard: this is a part of the class body.

// -- Space settings, one column at a time.
bool updateLogPositionForSpace(unsigned int spaceID, QString logPosition);
bool updatSpaceSyncState(unsigned int spaceID, unsigned int syncStatus);
// The poll interval of every space.
bool setPollIntervall(unsigned int pollInterval);
bool setRestoreID(unsigned int spaceID, unsigned long long restoreID);
bool setSpaceDeleted(unsigned int spaceID, unsigned int deleted);
bool deleteSpaceMarkerID(unsigned int spaceID);
bool setSpaceLocalName(unsigned int spaceID, const QString &localName);
bool setSpaceRootPath(unsigned int spaceID, const QString &spaceRoot);
bool updateSpaceDepotData(unsigned int spaceID, const QString &url, unsigned int depotType,
    const QByteArray &depotUserName, const QByteArray &depotPassword, const QByteArray &depotGlobalID);
// The space's local member and owner, by the member's global id; the owner
// only while none is set.
bool updateUserInTblSpace(unsigned int spaceID, const QString &userGlobalID);
bool updateOwnerInTblSpace(unsigned int spaceID, const QString &ownerGlobalID);

// -- Reads of space rows.
bool getLogPositionForSpace(unsigned int spaceID, QString &logPosition);
QString getGlobalUserIDbySpaceID(unsigned int spaceID);
QString getSpaceMarkerID(unsigned int spaceID);
bool getUserInfoBySpaceIDAndUserID(unsigned int spaceID, unsigned int userID, QString &userName,
    QString &regServerName, QString &userGlobalID, QString &spaceGlobalID);
bool getSpacesWhereGlobalDeviceIDMissing(
    QString deviceGlobalID, QList<unsigned int> &spaceIDs, QList<unsigned int> &localUserIDs);
bool getSpacesWhithUsernames(QList<unsigned int> &spaceIDs, QList<QString> &spaceNames,
    QList<QString> &regServerNames, QList<QString> &userNames);

// -- Space statistics.
unsigned long long getSumAllSpaceSize();
unsigned long long getSumSpaceSize(unsigned int spaceID);
unsigned long long getSumFileSystemSize(unsigned int spaceID);
unsigned long long getSumDeletedFileSize(unsigned int spaceID);
int getSpaceFileCount(unsigned int spaceID);
int getSpaceDirCount(unsigned int spaceID);
int getSpaceDeletedFileCount(unsigned int spaceID);
bool getArchiveSize(qint64 &size);
bool getSpaceSummary(unsigned int spaceID, int &dirCount, int &fileCount, unsigned long long &spaceSize,
    unsigned long long &fileSystemSize);
// Cached in the space's metadata; the size is summed again only when the
// count changed.
bool getSpaceSummarySmall(unsigned int spaceID, int &fileCount, unsigned long long &fileSystemSize);
bool getSpaceSummaryDeleted(unsigned int spaceID, int &deletedFileCount, unsigned long long &deletedFileSize);

// -- Space metadata.
bool insertSpaceMeta(const CDBSpaceMetaEntry &entry);
bool refreshSpaceMeta(const CDBSpaceMetaEntry &entry);
bool spaceMetaExists(const CDBSpaceMetaEntry &entry);
bool spaceMetaEntryValueExists(const CDBSpaceMetaEntry &entry);
bool getSpaceMetaValue(unsigned int spaceID, const QString &type, const QString &name, QString &value);
bool getFileSystemNameForSpace(unsigned int spaceID, QString &name);
bool deleteSpaceMetaByName(const CDBSpaceMetaEntry &entry);
bool deleteSpaceMetaByValue(QString value);
bool deleteAllSpaceMetaEntriesByType(const QString &type);
bool getSpaceHostErrorForSpace(int spaceID, int &count, QList<CDBSpaceMetaEntry> &entries);

protected:
// One cached summary: a count and a size kept under two names.
bool cachedSpaceSummary(unsigned int spaceID, const char *countName, const char *sizeName,
    int (CDBAPI::*countOf)(unsigned int), unsigned long long (CDBAPI::*sizeOf)(unsigned int), int &count,
    unsigned long long &size);

public:
// -- Space deletion: the space row, its members (those known from no other
// space stay as detached contacts), its queues, devices, space and member
// meta rows and log positions in one transaction, which also lists the space
// for the purge; the purge (CDBSpacePurge, started once that transaction has
// committed) removes its files, versions, version tree, file and version
// meta rows and history in small transactions of their own. Inside a
// caller's transaction the purge starts with the next deletion or start-up.
bool deleteSpace(unsigned int spaceID);
// Whether the space's rows are still listed for the purge.
bool isSpaceListedForPurge(unsigned int spaceID);
// One step of the purge, its own transaction: of the first listed space, up
// to `rows` files with every version, version tree, file and version meta
// row of theirs; once no file is left, up to `rows` rows of one of those
// tables or the history; once nothing is left, its listing. Never touches a
// space that has a row (its listing is dropped). False when nothing is
// listed.
bool purgeRemovedSpaceStep(unsigned int rows);
// Waits until the purge of this access object's database has ended; false
// when `timeoutMs` passed first.
bool waitForSpacePurge(int timeoutMs = 120000);
