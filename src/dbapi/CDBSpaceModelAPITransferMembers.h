// Members of CDBSpaceModelAPI, included inside the class body.
// No include guard: this is a part of the class body.

// ---- Download queue and server log positions ---------------------------------------
// Queues the current version of every file of the space whose content is not
// in the archive yet and, unless `downloadContent` has the value 2 set, up to
// `versionCount` older versions per file, newest first. Versions bound to a
// message ("...M") among the older ones are queued only when `withMessages`
// is set and the message's log position is known. Versions already queued
// are not queued twice. False only when neither statement ran.
bool makeDownloadEntries(quint32 spaceID, quint8 downloadContent, quint32 versionCount, bool withMessages);
// Stores the space's read position in its server log and, for a non-empty
// global id, where that message lies and its size (a message reported again
// is updated). True when the last write changed exactly one row.
bool updateLogForSpace(quint32 spaceID, const QByteArray &spaceLogPosition, const QByteArray &logPosition,
    const QByteArray &globalID, quint64 msgSize);
// Records one message read from the space's server log, all in one
// transaction: where the message lies (for a non-empty global id), the
// transfer-in row of its downloaded file (for a non-empty file) with the
// status given, and the space's new read position. A message whose global id
// is recorded already is a repeat: no transfer-in row is made for it
// (`duplicate` is set) and only the position moves on. `transferInID` is the
// new row's id, 0 when none was made. False (or an exception) leaves nothing
// behind; the caller announces the file only after a true result.
bool recordLogMessage(quint32 spaceID, const QString &file, unsigned int status,
    const QByteArray &newPosition, const QByteArray &messagePosition, const QByteArray &globalID,
    quint64 msgSize, unsigned int &transferInID, bool &duplicate);
// Records a log entry passed before and now read sound, in one transaction, as
// recordLogMessage does but leaving the space's read position where it is (it lies past the
// entry): where the message lies, its transfer-in row, and the passed entry's ledger row goes.
bool recordPassedLogMessage(quint32 spaceID, const QString &file, unsigned int status,
    const QByteArray &messagePosition, const QByteArray &globalID, quint64 msgSize,
    unsigned int &transferInID, bool &duplicate);
// A recorded log entry whose package the download listener refused as damaged (the depot's
// damage) becomes a passed entry, looked at again later as one the poller passed, all in one
// transaction: the entry's record goes (found by the package's global id, which names the file of
// an own-protocol log; a WebDAV log's file is named by its slot, "<slot>M", and found by that
// position), a passed entry is kept in the ledger at its position and size (entered at `nowMs`, the
// ledger's clock, and looked at first on `schedule`), and the package's transfer-in row goes (when
// it is still there). `position` is the entry's position, empty when no record was found (a log
// generation that records none): only the row goes then. False (or an exception) leaves nothing
// behind.
bool passRefusedLogMessage(quint32 spaceID, const QString &file, unsigned int transferInID,
    const CLedgerSchedule &schedule, qint64 nowMs, QByteArray &position);
// The rows both record in their transaction, then `lastWrite` (its result is the transaction's).
bool recordMessageRows(const char *function, quint32 spaceID, const QString &file, unsigned int status,
    const QByteArray &messagePosition, const QByteArray &globalID, quint64 msgSize,
    unsigned int &transferInID, bool &duplicate, const std::function<bool()> &lastWrite);

// ---- Packages: the versions whose global id begins with a package id ---------------
// Sets map[Path + Name] = Path for every version of the package; the number of rows.
int getPackageFiles(quint32 spaceID, const QString &packageID, QMap<QString, QString> &files);
// Appends the global ids of the package's versions; the number of rows.
int getPackageGlobalVersionIDs(quint32 spaceID, const QString &packageID, QList<QString> &globalIDs);
