// Members of CDBSpaceModelAPI, included inside the class body.
// No include guard: this is a part of the class body.

// ---- Reads of files, versions and listing rows for the file views ----------------
// The records these reads create belong to the caller. A statement that
// reports failure ends a read with null, false or 0; an exception of the
// connection leaves it, and records appended before stay with the caller.

// The file row with this id in this space; null when there is none.
CFileEntry *getFileByID(quint32 spaceID, quint32 fileID);
// The metadata items of a version, newest first; the number appended.
int getVersionsMetaByID(quint32 versionID, QList<CVersionMetaEntry *> &list);
// The versions of a file, highest number first, each with the numbers of
// its display parents (highest first) and of the version it was cloned
// from; the number appended, 0 with nothing appended when a statement fails.
int getVersionsByFileID(quint32 spaceID, quint32 fileID, QList<CVersionEntry *> &list);
// Appends the names of the live files and folders whose path is `path`.
// Answers 0 whatever it appended; the first argument is not used.
int getPathEntryNames(quint32, quint32 spaceID, const QString &path, QList<QString> &names);
// The live files and folders of the folder `path`; the number appended.
int getPathEntries(QString path, quint32 spaceID, QList<CPathEntry *> &list);
// The files in the space's trash; the number appended.
int getTrashEntries(quint32 spaceID, QList<CPathEntry *> &list);
// The listing row of one file (its current version's creator known by a
// device of the same space) into `entry`; false with `entry` untouched
// when there is none.
bool getPathEntryByID(quint32 spaceID, quint32 fileID, CPathEntry *entry);
