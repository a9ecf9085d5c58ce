// Members of CDBSpaceModelAPI, included inside the class body: the space
// list, the per-space updates of tbl_space, the space look-ups and counts,
// and the reads of the transfer and notification queues.
//
// Every operation runs one statement once, on the object's connection,
// inside whatever transaction the caller holds. A failure of the connection
// layer arrives as its exception and passes on to the caller (only
// getAllDownloads and getNotificationMessagesByTypeAndStatus log it first).
// Records a read creates belong to the caller. Record names are written
// "class X" so that this list needs no include of its own.

// -- The space list. Each appends one new record per space (what the list
// already holds stays in front) and answers the number appended; a record
// that was being filled when a failure struck is discarded. A read that
// failed answers -1, never 0: an unreadable store is not an empty one.
// Every space with its root folder row and its local user's member row, with
// the local user's rights and the depot figures of the space metadata;
// ordered by Priority, then by id from the highest.
int getSpaces(QList<class CSpaceEntry *> &spaces);
// Every space with its root folder row, also those without a local member
// row; rights, depot status and depot figures stay at their defaults.
int getSpacesNoUserInfo(QList<class CSpaceEntry *> &spaces);

// -- Per-space updates. The depot credentials are bound as given: the
// caller passes their stored (encrypted) form.
// URL becomes depotLocation + the row's own OriginalName + "/".
bool updateSpaceDepotDataByGlobalSpaceID(const QByteArray &globalSpaceID, const QString &depotLocation,
    quint32 depotType, const QByteArray &depotUserName, const QByteArray &depotPassword);
bool updateSpaceDepotDataByGlobalDepotID(const QByteArray &globalDepotID, const QString &depotLocation,
    quint32 depotType, const QByteArray &depotUserName, const QByteArray &depotPassword);
bool updateSpaceDepotURLByGlobalSpaceID(
    const QByteArray &globalSpaceID, quint32 depotType, const QString &url);
bool setSpaceTransferState(quint32 spaceID, quint32 enabled);
bool setSpaceSyncStatus(quint32 spaceID, quint32 status);
bool setDownloadContent(quint32 spaceID, quint32 content);
// Raises the version only; a lower or equal one changes nothing (still true).
bool setSpaceVersion(quint32 spaceID, quint32 version);
// True only when the space's row exists (a row already holding the value counts).
bool setSpaceError(quint32 spaceID, quint32 error);
bool setSpaceState(quint32 spaceID, quint32 state);

// -- Look-ups and counts; 0 (or false) when there is nothing.
// The ids of the spaces with a root folder row, appended; answers how many.
int getSpaceIDs(QList<quint32> &ids);
quint32 getSpaceIDForGlobalVersionID(const QString &globalVersionID);
bool uploadPackageExists(quint32 spaceID, QString file);
int getTransferOutCountBySpaceID(quint32 spaceID);
int getEventsOutCountBySpaceID(quint32 spaceID);
int getMessagesUploadCountBySpaceID(quint32 spaceID);
// Incoming events still to apply, less this installation's own.
int getEventsInCountBySpaceID(quint32 spaceID);

// -- Queue reads.
// Empties the list first (without deleting what it pointed to).
int getNewMessagesDownload(QList<class CDBTransferInEntry *> &list, quint32 status);
// Appends; logs a failure and passes it on.
bool getAllDownloads(QList<CDBDownloadEntry *> &list);
// Empties the list first (without deleting what it pointed to).
int getAllDeletes(QList<CDBTransferDeleteEntry *> &list);
// Appends; logs a failure and passes it on.
bool getNotificationMessagesByTypeAndStatus(
    quint32 type, quint32 status, QList<CDBNotificationMessageEntry *> &list);

protected:
// Fills the columns 0 to 23 that both space-list statements share.
static void fillCommonSpaceColumns(const QSqlQuery &query, class CSpaceEntry &space);

public:
