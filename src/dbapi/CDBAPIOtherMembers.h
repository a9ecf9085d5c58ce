// Included inside class CDBAPI (public): the operations on invitations, log positions, socket-API
// configurations, notification messages and the history tables. No include guard: this is a part of the class
// body.

// -- Invitations received from the registration server.
// Replaces earlier invitations to the same space (except declines) and
// stores this one; `id` receives the new row's id.
bool insertInvitation(unsigned int serverMessageID, QString regServerName, QString messageText,
    unsigned int type, QString spaceName, QString inviter, QString globalID, QDateTime time,
    unsigned int &id);
bool deleteInvitation(unsigned int id);
bool updateInvitationSetPutOnHold(unsigned int id, QDateTime putOnHold);
// Newest first, only the given types (all when empty). False, with the list
// untouched, when there is no invitation at all; the caller owns the records.
bool getAllInvitations(QList<CInvitationEntry *> &invitations, QList<_EInvitationType_> types);

// -- Where a message lies in a space's server log.
bool insertLogPosition(
    unsigned int spaceID, QByteArray logPosition, QByteArray globalID, unsigned long long msgSize);
bool updateLogPosition(
    unsigned int spaceID, QByteArray logPosition, QByteArray globalID, unsigned long long msgSize);
bool getLogPositionForGlobalID(
    unsigned int spaceID, QByteArray globalID, QByteArray &logPosition, unsigned long long &msgSize);
// The same with the position as the log writes it (the record keeps "_" for ":"); false for none.
bool getWrittenLogPositionForGlobalID(
    unsigned int spaceID, QByteArray globalID, QByteArray &logPosition, unsigned long long &msgSize);
// The newest record at that position (a WebDAV log's entry); false for none.
bool getLogPositionAtPosition(
    unsigned int spaceID, QByteArray logPosition, QByteArray &globalID, unsigned long long &msgSize);
bool deleteLogPositionForGlobalID(unsigned int spaceID, QByteArray globalID);

// -- Message packages this device wrote to a space's log, rows of the ledger (kind eOwnLogEntry,
// CDBAPI_OwnLogEntries.cpp). Positions as the log writes them; times the ledger's, ms UTC.
struct SOwnLogEntry
{
    QByteArray globalID;
    // Where the writer stored it (its WebDAV slot), empty when not known.
    QByteArray writtenAt;
    // Where this device's reader recorded the entry (its record by the entry's id), else where a
    // search of the log found it; empty while neither.
    QByteArray readAt;
    // Its sound looks, its next look, when it was written.
    unsigned int looks = 0;
    qint64 nextLookMs = 0;
    qint64 sinceMs = 0;
    unsigned int resends = 0;
    // The bytes of its kept copy (-1: not known).
    qint64 size = -1;
    // An upload row of the package is there: it is being finished or goes again.
    bool queued = false;
};
// A package's row of own log entries as its upload's end writes it (keepOwnLogEntry's values).
struct SOwnLogKeep
{
    QByteArray globalID;
    QByteArray writtenAt;
    qint64 size = -1;
    qint64 sinceMs = 0;
    qint64 nextLookMs = 0;
};
// The package of upload row `transferID` is stored on the depot: the row's state set (777) and,
// where `keep` is given, its row of own log entries made, in one commit. False, with nothing
// changed, when the upload row is not there.
bool markPackageStored(qulonglong transferID, unsigned int spaceID, const SOwnLogKeep *keep);
// The package was stored on the depot at `nowMs` (`writtenAt`: its WebDAV slot, or empty; `size`:
// its kept copy's): a row made, or the row of a package written again starts over (its resends
// stay), looked at first at `nextLookMs`.
bool keepOwnLogEntry(unsigned int spaceID, const QByteArray &globalID, const QByteArray &writtenAt,
    qint64 size, qint64 nowMs, qint64 nextLookMs);
// The space's rows, the oldest first.
bool getOwnLogEntries(unsigned int spaceID, QList<SOwnLogEntry> &entries);
// Whether the package has a row, and how often it was written again (0 for none).
bool ownLogEntryResends(unsigned int spaceID, const QByteArray &globalID, unsigned int &resends);
// A look read it sound: its sound looks and its next look.
bool noteOwnLogEntryLooked(
    unsigned int spaceID, const QByteArray &globalID, unsigned int looks, qint64 nextLookMs);
// A search of the log found the entry at `position`.
bool noteOwnLogEntryFound(unsigned int spaceID, const QByteArray &globalID, const QByteArray &position);
bool deleteOwnLogEntry(unsigned int spaceID, const QByteArray &globalID);
// The package is written again: in one transaction its upload row is made (waiting, as the
// builder makes one), its row counts one resend more and waits to be written, and the record of
// where its lost entry was read (`logID`, the id its entries carry) goes, so that its new entry is
// read back where it lies. False (or an exception) leaves nothing; `alreadyQueued` when an upload
// row of it exists (nothing is made).
bool resendOwnLogEntry(unsigned int spaceID, const QByteArray &globalID, const QByteArray &logID,
    unsigned int &transferOutID, bool &alreadyQueued);

// -- Registered socket-API configuration files.
bool insertApiConfigEntry(const CDBApiConfigEntry &entry, unsigned int &id);
bool deleteApiConfigEntryByID(unsigned int id);
bool getApiConfigByID(unsigned int id, CDBApiConfigEntry &entry);
bool getAllApiConfigs(QList<CDBApiConfigEntry> &entries);

// -- Notification e-mails waiting to be sent.
bool insertNotificationMessageEntry(const CDBNotificationMessageEntry &entry, unsigned int &ID);
bool getNotificationMessageByID(unsigned int spaceID, unsigned int ID, CDBNotificationMessageEntry &entry);
bool deleteNotificationMessageByID(unsigned int spaceID, unsigned int ID);
bool deleteNotificationMessageByVersionID(unsigned int spaceID, unsigned int versionID);
bool deleteNotificationMessageByFileID(unsigned int spaceID, unsigned int fileID);
bool deleteNotificationMessageBySpaceID(unsigned int spaceID);
bool updateNotificationMessageEntryReceivers(unsigned int spaceID, unsigned int ID, const QString &receivers);
bool updateNotificationMessageEntryStatus(unsigned int spaceID, unsigned int ID, unsigned int status);

// -- History: storing an entry, duplicate tests and detaching entries from deleted files and versions.
// Stores the row, its "MsgTxt" meta row and its meta items (none at all when the text is empty) and
// writes the new row id into the item. In its own transaction a failure rolls back, is logged and
// gives false; inside a caller's transaction it reaches the caller, so that the entry commits or
// rolls back with the caller's work. In its own transaction, a commit whose outcome is not known
// (its answer lost while no server answered) reaches the caller too: the entry may be stored.
// With `unlessStored` the entry's row (its space, time, type, file and version) is looked up
// first: found, the item takes its id and nothing is written; that settles an entry whose store's
// outcome was not known.
bool historyItemToDatabase(CHistoryItem &item, bool unlessStored = false);
bool historyMetaExists(unsigned int spaceID, unsigned int type, const QString &name, const QString &value);
bool fsErrorMsgTextExistsInHistory(unsigned int spaceID, unsigned int type, const QString &name,
    const QString &value, const QString &name1, const QString &value1);
bool resetHistoryEntriesByFileID(unsigned int spaceID, unsigned int fileID);
bool resetHistoryEntriesByVersionID(unsigned int spaceID, unsigned int fileID, unsigned int versionID);
