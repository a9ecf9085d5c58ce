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

// ---- Packages: the versions whose global id begins with a package id ---------------
// Sets map[Path + Name] = Path for every version of the package; the number of rows.
int getPackageFiles(quint32 spaceID, const QString &packageID, QMap<QString, QString> &files);
// Appends the global ids of the package's versions; the number of rows.
int getPackageGlobalVersionIDs(quint32 spaceID, const QString &packageID, QList<QString> &globalIDs);
