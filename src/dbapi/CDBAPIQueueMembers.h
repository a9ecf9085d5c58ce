// Included inside class CDBAPI (public): the operations on the incoming and outgoing event queues and the
// transfer queues. No include guard: this is a part of the class body.

// ---- Outgoing events (tbl_eventout): 1 waiting, 2 claimed ----
// The new row's key goes to eventID (the server assigns it).
bool insertEventOut(unsigned int spaceID, const QByteArray &event, unsigned int &eventID, unsigned int state);
// Claims up to 500 waiting events of the space, lowest ids first, for
// this object: they take `state` and getEventsOutList hands out exactly
// these. Events another object is claiming at the same moment are left to
// it, so no event is ever in two claims.
bool updateEventsStateOut(unsigned int spaceID, unsigned int state);
// Appends the events of this object's last claim on the space still in
// state 2, by id (every claimed event of the space when this object never
// claimed on it). True when `list` holds a record afterwards.
bool getEventsOutList(QList<CDBEventOutEntry> &list, unsigned int spaceID);
// Deletes the events by id; true when exactly that many rows went.
bool deleteEventsOut(QList<QVariant> ids);
bool deleteEventOut(unsigned int spaceID, unsigned int eventID);
// Every outgoing event back to waiting (at start, before any build).
bool resetEventTableOut();

// ---- Incoming events (tbl_eventin): 1 waiting, 5 blob exchange delayed, 6 delayed, 7 skipped ----
bool insertEventIn(unsigned int spaceID, const QByteArray &event, unsigned int &eventID, unsigned int flags,
    const QByteArray &creatorID, unsigned int state);
bool updateEventIn(unsigned int spaceID, unsigned int eventID, const QByteArray &event, unsigned int state);
// Throws when the event is unknown or already has `state`.
bool updateEventInState(unsigned int spaceID, unsigned int eventID, unsigned int state);
bool updateEventsStateIn(unsigned int spaceID, unsigned int state);
bool updateEventsStateInByOldState(unsigned int spaceID, unsigned int newState, unsigned int oldState);
// The readers append, in id order; true when `list` holds a record afterwards.
bool getAllEventsInList(QList<CDBEventInEntry> &list);
bool getAllEventsInListBySpaceID(unsigned int spaceID, QList<CDBEventInEntry> &list);
bool getAllEventsInDelayedList(QList<CDBEventInEntry> &list, unsigned int state);
// An event already gone is logged, not an error.
bool deleteEventIn(unsigned int spaceID, unsigned int eventID);
// The same, for a caller that must know whether this statement deleted the row: `deleted` false
// when it was gone already (another statement took it), which is not logged.
bool deleteEventIn(unsigned int spaceID, unsigned int eventID, bool &deleted);
// Whether the space holds an incoming row older than `eventID` (one that may still be applied first).
bool hasEarlierEventIn(unsigned int spaceID, unsigned int eventID);
bool deleteEventsInByState(unsigned int spaceID, unsigned int state);
// ---- A package's incoming rows, written together (CDBAPI_PackageRows.cpp) ----
struct SEventInRow
{
    QByteArray event;
    unsigned int flags = 0;
    QByteArray creatorID;
    unsigned int state = 1;
};
// Whether the server hands out a multi-row insert's keys one after the other (InnoDB's
// consecutive or traditional key lock, step 1); asks the server each time (the caller keeps the
// answer).
bool hasConsecutiveInsertIDs();
// Inserts the rows in order, in one statement per chunk, and appends their keys to eventIDs in
// the same order. Only where hasConsecutiveInsertIDs() (the caller asks). In the caller's
// transaction: a failed chunk fails the whole.
bool insertEventsIn(unsigned int spaceID, const QList<SEventInRow> &rows, QList<unsigned int> &eventIDs);

// ---- The incoming rows of a group of received files (CDBAPI_ReceivedGroup.cpp) ----
// Deletes the space's rows of these keys, in one statement per chunk, in the caller's transaction;
// `deleted` counts the rows that went (a row already gone is no error, the caller compares).
bool deleteEventsIn(unsigned int spaceID, const QList<unsigned int> &eventIDs, int &deleted);

// ---- Uploads (tbl_transferout): 42 waiting, 43 failed, 777 package uploaded ----
bool insertTransferOut(const QString &parentGlobalID, unsigned int spaceID, unsigned int type,
    unsigned int state, const QString &file, qulonglong position, bool flag, unsigned int eventCount,
    unsigned int &newID);
bool updateTransferOutPosition(qulonglong position, qulonglong transferID);
bool updateTransferOutState(qulonglong state, qulonglong transferID);
bool deleteTransferOut(unsigned int spaceID, unsigned int transferID);
bool resetTransferOutState();
// Appends a new record per upload in state 42 or 777, by id; the caller
// owns them.
bool getAllUploads(QList<CDBUploadEntry *> &uploads);
// ---- Blob parts (tbl_transferout, Type 44, Status 50) ----
// A blob written up while it is packed has a row of its own, written before the packing: File
// the part's name, Position the size the depot confirmed (updateTransferOutPosition),
// ParentGlobalID empty until the version is recorded, then the version's local id in decimal
// (set in the recording's transaction). The upload reload never reads these rows; a part row
// goes with deleteTransferOut, and with its space.
static const unsigned int cBlobPartType = 44;
static const unsigned int cBlobPartState = 50;
bool insertBlobPart(unsigned int spaceID, const QString &partName, unsigned int &newID);
// False (nothing written) for an unknown row or one that is not a part's.
bool setBlobPartVersion(unsigned int partRowID, unsigned int versionID);
// Appends a record per part row of every space, by id; the caller owns them.
bool getBlobParts(QList<CDBUploadEntry *> &parts);
// False when not exactly one row (or, by file id, no row) went.
bool deleteTransferOutEntry(unsigned int spaceID, const QByteArray &file);
bool deleteTransferOutEntriesByFileID(unsigned int spaceID, unsigned int fileID);

// ---- Message downloads (tbl_transferin): 42 waiting, 3 being handled, 5 put aside ----
// The new row's id, 0 when it cannot be read.
unsigned int insertTransferIn(unsigned int spaceID, const QString &file, unsigned int state);
bool updateTransferInState(unsigned int spaceID, unsigned int id, unsigned int state);
bool deleteTransferIn(unsigned int spaceID, unsigned int id);
// Removes the row when it is still there; false only on a failed statement. `removed` tells.
bool deleteTransferInIfPresent(unsigned int spaceID, unsigned int id, bool &removed);
bool resetTransferInState();
bool resetTransferInStateUpdate(unsigned int spaceID);

// ---- Blob downloads (tbl_transferload) and server deletions (tbl_transferdelete) ----
// The new row's id; 0 when it cannot be read, or for a blob already
// queued when reportDuplicates is false (with true the duplicate-entry
// error goes on).
unsigned int insertTransferLoad(unsigned int spaceID, const QString &globalID, unsigned int priority,
    const QString &fileName, qint64 size, bool reportDuplicates);
// The download's row, unless the blob is queued already: a request asked for twice (recorded with
// the version that needs it, then taken by the job manager) keeps its one row. True when the row
// is there now (written or found); `written` says which.
bool queueTransferLoad(unsigned int spaceID, const QString &globalID, const QString &fileName, qint64 size,
    bool *written = nullptr);
bool deleteTransferLoadEntry(unsigned int spaceID, const QByteArray &globalID);
// A recorded version that nothing fetches: the current version of a live file, neither archived,
// deleted nor given up as damaged, made by another device than `ownDeviceID` (an own version's
// blob is made here), with a blob to fetch (not empty), and no download row asking for it. What a
// stop between a version's record and its blob's request, or older code, leaves behind.
struct SUnfetchedVersion
{
    unsigned int spaceID = 0;
    unsigned int versionID = 0;
    QByteArray globalID;
    QString fileName;
    qint64 archiveSize = -1;
};
// Up to `limit` of them with a version id above `afterVersionID`, by version id, in one statement
// (a caller pages on from the last id it got); false when it failed. Versions of spaces not set up
// or keeping no content, and those given up on the depot (the ledger's), are not among them.
bool getUnfetchedCurrentVersions(const QByteArray &ownDeviceID, int limit, QList<SUnfetchedVersion> &versions,
    unsigned int afterVersionID = 0);
// ---- blobs given up on the depot (CDBAPI_GivenUpBlobs.cpp) ----
// The ledger's given-up blobs (ELedgerKind::eGivenUpBlob, through the ledger's calls): by space and
// version id, whether the version is recorded yet or not; `name` and `size` are what the download
// asks for, `cause` why it was given up: damaged (0) or missing on the depot (1) by the transfer,
// or refused by the synchroniser (2: flagged by it, or fetched whole by a look and handed to it),
// or found by a look's small request to be another copy now, waiting for its whole fetch (3);
// `copy` the depot's copy it was refused as.
static constexpr unsigned int cGivenUpDamaged = 0;
static constexpr unsigned int cGivenUpMissing = 1;
static constexpr unsigned int cGivenUpBySynchroniser = 2;
static constexpr unsigned int cGivenUpOtherCopy = 3;
// Whether the blob, given up and told before, was fetched whole by a look and handed to the
// synchroniser since: a refusal of it now is told already.
bool givenUpBlobRefusedAgain(unsigned int spaceID, const QByteArray &globalID);
// Clears the corrupted flag of the version (when recorded): its blob came sound after all.
bool unsetCorrupted(unsigned int spaceID, const QByteArray &globalID);
// Lists the current versions flagged corrupted that have no row yet (cause 2, as many as each
// space's bound keeps), their first look at `firstLookMs` (the synchroniser's give-up waits its
// pause like any other), drops the rows of versions a newer one or a deletion ended, and forgets
// the archive fingerprint of a version the synchroniser refused (it vouches for damaged bytes).
bool settleGivenUpBlobs(qint64 nowMs, qint64 firstLookMs);
// Up to `limit` rows whose version the synchroniser has since taken in (archived, no longer
// flagged): they came after all (`name` the file's current name).
bool getGivenUpBlobsTakenIn(int limit, QList<SLedgerRow> &blobs);
// Up to `limit` rows due at `nowMs` (all rows with nowMs = max) of spaces that are set up and keep
// content, none of them asked for by a download row already, the longest due first.
bool getDueGivenUpBlobs(qint64 nowMs, int limit, QList<SLedgerRow> &blobs);
bool deleteTransferLoadEntriesByFileID(unsigned int spaceID, unsigned int fileID);
// Ids of message files (ending in "M") are never queued: true, nothing written.
bool addVersionToDelete(unsigned int spaceID, const QByteArray &globalID, bool flag);
bool deleteTransferDeleteEntry(unsigned int spaceID, const QByteArray &globalID);

protected:
// The ids of the outgoing events this object claimed last, by space.
QMap<unsigned int, QVariantList> m_ClaimedEventsOut;

public:
