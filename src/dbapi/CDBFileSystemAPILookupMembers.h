// Members of CDBFileSystemAPI, included inside the class body: the look-ups
// of live folder and file rows by space, folder path and name. The lock flag
// takes row locks that last until the surrounding transaction ends. None of
// them begins a transaction.

// The base's look-ups by global id stay visible beside these.
using CDBAPI::directoryExists;
using CDBAPI::fileExists;

bool pathExists(unsigned int spaceID, const QString &path, const QString &name, unsigned int &localID,
    bool &isDirectory, bool lock);
bool fileExists(
    unsigned int spaceID, const QString &path, const QString &name, unsigned int &localID, bool lock);
bool directoryExists(
    unsigned int spaceID, const QString &path, const QString &name, unsigned int &localID, bool lock);
bool pathExistsEx(unsigned int spaceID, const QString &path, const QString &name, QString &storedName,
    unsigned long long &fsID, unsigned int &localID, bool &isDirectory, unsigned int &currentVersionInFSID,
    bool lock);
bool fileExistsEx(unsigned int spaceID, const QString &path, const QString &name, QString &storedName,
    unsigned long long &fsID, unsigned int &localID, unsigned int &currentVersionInFSID, bool lock);
bool directoryExistsEx(unsigned int spaceID, const QString &path, const QString &name, QString &storedName,
    unsigned long long &fsID, unsigned int &localID, unsigned int &currentVersionInFSID, bool lock);

// The one live file of the space recorded with this file-system id (its path, name and local id);
// false when there is none, or more than one (the id then tells nothing).
bool liveFileWithFSID(
    unsigned int spaceID, unsigned long long fsID, QString &path, QString &name, unsigned int &localID);
// The same for the one live folder of the space recorded with this file-system id.
bool liveFolderWithFSID(
    unsigned int spaceID, unsigned long long fsID, QString &path, QString &name, unsigned int &localID);
// The one live file (or folder, with `directory`) recorded with this file-system id.
bool liveEntryWithFSID(unsigned int spaceID, unsigned long long fsID, bool directory, QString &path,
    QString &name, unsigned int &localID);

// Marks that no version of the listed local files is present in the space
// folder; false for an empty list or when a path cannot be handled.
bool resetCurrentVersionInFSID(unsigned int spaceID, const QString &spaceRoot, const QStringList &localPaths);

// The live folders and files below a folder path (in it and in every folder
// beneath) that are not present in the space folder (CurrentVersionInFSID
// NULL), appended to the two lists; files with their current version. False
// only when the file statement failed without raising.
bool getNonCurrentDirContentInFS(
    unsigned int spaceID, const QString &path, QList<CQVFileInfo> &dirs, QList<CQVFileInfo> &files);

// Every live folder and file below a folder path (in it and in every folder beneath), appended
// to `entries`: folders with m_IsDirectory; files with m_VersionID the version recorded in the
// space folder (0 when none is) and then that version's size, time (m_Modified) and fingerprint.
// False only when the statement failed without raising.
bool getDirContentWithVersionInFS(unsigned int spaceID, const QString &path, QList<CQVFileInfo> &entries);

// The database side of a scan: every live folder (except the root) present in
// the space folder, and every live file with its live version present there,
// in the order the scanner walks its listing (CQVFileInfo::FSIDNamePath). The
// list must be empty on entry. False when there is no row; a read that fails,
// also one that stops part-way, raises and leaves the list empty, so that
// false always means an empty space. `isFAT` has no effect. `keepGoing`, when
// given, is asked before each row; its false breaks the read off, which raises
// as a failed read does (the caller asks it again to tell the two apart).
bool getAllDirsForEqualize(unsigned int spaceID, QList<CQVFileInfo> &dirs, bool isFAT,
    const std::function<bool()> &keepGoing = std::function<bool()>());
bool getAllFilesForEqualize(unsigned int spaceID, QList<CQVFileInfo> &files, bool isFAT,
    const std::function<bool()> &keepGoing = std::function<bool()>());
// One of `parts` shares of getAllFilesForEqualize's rows (part 0 ... parts - 1: the rows whose
// file id leaves `part` when divided by `parts`), sorted the same way, with the same rules for an
// empty list, a failure and `keepGoing`. The shares read on connections of their own at the same
// time and merged by CQVFileInfo::mergeSortedLists are the whole listing in its order.
bool getFilesForEqualizeInPart(unsigned int spaceID, unsigned int part, unsigned int parts,
    QList<CQVFileInfo> &files, const std::function<bool()> &keepGoing = std::function<bool()>());

private:
// Runs an equalize listing for the space and appends a record of each row,
// filled in place by `fill`; sorts the list, false when it is empty. A failed
// or broken-off read raises.
bool readEqualizeListing(const char *function, QSqlQuery &query, unsigned int spaceID,
    QList<CQVFileInfo> &records, const std::function<void(const QSqlQuery &, CQVFileInfo &)> &fill,
    const std::function<bool()> &keepGoing);
struct SLookupRow
{
    unsigned int localID = 0;
    bool isDirectory = false;
    QString storedName;
    unsigned long long fsID = 0;
    unsigned int currentVersionInFSID = 0;
    // False when the statement reported a failure without raising: the
    // detailed look-ups then write no output either.
    bool ran = false;
};
// One look-up; false when there is no live row or the statement reported a
// failure without raising.
bool lookUpPath(const char *function, unsigned int spaceID, const QString &path, const QString &name,
    bool detailed, bool lock, SLookupRow &row);
// The detailed look-ups; wantDirectory null for either kind, else the kind
// required; isDirectory may be null.
bool lookUpPathDetailed(const char *function, unsigned int spaceID, const QString &path, const QString &name,
    const int *wantDirectory, QString &storedName, unsigned long long &fsID, unsigned int &localID,
    bool *isDirectory, unsigned int &currentVersionInFSID, bool lock);
// Refuses a row of the other kind than the caller asked for.
void requireKind(const char *function, const QString &path, const QString &name, bool isDirectory,
    bool wantDirectory) const;
// A record time read from a database time column.
static QDateTime listingTime(const QVariant &value);
// A file row of the equalize listings into its record.
static void fillEqualizeFile(const QSqlQuery &query, CQVFileInfo &record);

public:
