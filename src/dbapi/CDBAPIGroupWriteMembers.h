// Included inside class CDBAPI (public): reads and writes that serve many items of one space in
// one statement each, for the archiver's groups. No include guard: this is a part of the class
// body.

// -- The looks of the archiver: one read answers, for each item, what a path look and a
// file-system id look would (pathExists without a lock, liveFileWithFSID).
struct SItemLookRequest
{
    QString path;
    QString name;
    // The item's id on disk; 0 asks nothing by id.
    unsigned long long fsID = 0;
};
struct SItemLookAnswer
{
    // Live entries at the item's place (more than one: the path look raises).
    int placeRows = 0;
    unsigned int placeID = 0;
    bool placeIsDirectory = false;
    // Live files (not folders) with the item's id; one is the file the id look names.
    int fsIDRows = 0;
    unsigned int fsIDFileID = 0;
    QString fsIDPath;
    QString fsIDName;
};
// One answer per item, in the items' order; false when a statement failed.
bool lookAtItems(
    unsigned int spaceID, const QVector<SItemLookRequest> &items, QVector<SItemLookAnswer> &answers);

// -- The recording of a group's new files: one statement per kind for up to
// cGroupRecordRowsPerStatement rows (CDBAPI_GroupRecord.cpp). The keys come from the inserts'
// RETURNING, in the order of the rows given.
struct SGroupPlace
{
    QString path;
    QString name;
};
// Locks the live entries (of either kind) at each place, as the locked path look does, and
// tells for each row read the first place it stands at (its index in `places`), its id and
// whether it is a folder. A place equal to an earlier one in the columns' collation finds its
// rows under the earlier index.
struct SGroupPlaceRow
{
    int place = -1;
    unsigned int id = 0;
    bool isDirectory = false;
};
bool lockGroupPlaces(unsigned int spaceID, const QVector<SGroupPlace> &places, QVector<SGroupPlaceRow> &rows);
// Inserts the file rows and the version rows (all fields but ID, ArchiveFingerprint included);
// their keys in the rows' order.
bool insertFileRows(const QVector<CDBFileEntry> &rows, QVector<unsigned int> &ids);
bool insertVersionRows(const QVector<CDBVersionEntry> &rows, QVector<unsigned int> &ids);
// Makes each new file's first version its current one and the one in the folder; every file must
// be there.
bool setFirstVersions(
    unsigned int spaceID, const QVector<unsigned int> &fileIDs, const QVector<unsigned int> &versionIDs);
// The files' first own changes (see addOwnChangeRow), one row each.
bool addOwnChangeRows(
    unsigned int spaceID, const QVector<unsigned int> &fileIDs, const QVector<QDateTime> &eventTimes);
// Queues the serialised events in tbl_eventout with `state`; their ids in the events' order.
bool insertEventsOut(unsigned int spaceID, const QList<QByteArray> &events, unsigned int state,
    QVector<unsigned int> &eventIDs);
static const int cGroupRecordRowsPerStatement = 64;

// -- The history entries of a burst of transfer ends (CDBAPI_HistoryGroup.cpp).
// What getVersionAndFileByGlobalVersionID reads for one version: `rows` counts the rows found
// (exactly one answers; none: the version is gone).
struct SHistoryVersionRow
{
    int rows = 0;
    unsigned int versionID = 0;
    unsigned int fileID = 0;
    QByteArray fileGlobalID;
    QByteArray creatorID;
    QString fileName;
};
// Reads and locks, as the single read does, the versions of the given global ids of one space, up
// to cGroupRecordRowsPerStatement a statement; one answer for each id asked. False when a
// statement could not be built.
bool readHistoryVersions(unsigned int spaceID, const QList<QByteArray> &globalVersionIDs,
    QHash<QByteArray, SHistoryVersionRow> &answers);
// Stores up to cGroupRecordRowsPerStatement entries in one insert and their text and meta rows in
// one insert a cGroupRecordRowsPerStatement rows, inside the caller's transaction; each item gets
// its key. Throws what the server raises (a duplicate entry refuses the whole statement) and a
// refusal for a wrong count of rows.
void historyItemsToDatabase(const QList<CHistoryItem *> &items);

private:
// Runs `text` with its placeholders written in as literals, in one round trip.
bool runGroupStatement(const QString &text, const QVariantMap &bindings, QSqlQuery &query);
template <typename Entry>
bool insertEntryRows(const QString &table, const QString &prefix, const QVector<Entry> &rows,
    QVector<unsigned int> &ids, const char *what);

public:
// -- The rows a group of received files leaves to its commit (CDBAPI_ReceivedGroup.cpp, see
// SReceivedGroupFile).
// Inside the caller's transaction: one locking re-read of every checked place (a second live
// entry at one is another connection's insert at the same time, raised as a concurrent duplicate),
// then each file's first version made current, and, where the content is in the folder, the version
// in the folder with its file-system id, in one update. False or a raise: nothing of it may stand.
bool finishReceivedFiles(unsigned int spaceID, const QVector<SReceivedGroupFile> &files);
