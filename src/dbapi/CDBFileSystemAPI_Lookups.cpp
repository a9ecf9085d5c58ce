/*
 * Answers whether a path and name in a space belong to an entry and of which kind, and finds live
 * entries by file-system id. The path look-ups all go through lookUpPath, which picks one of four
 * prepared statements and copies the row found into an SLookupRow. A missing entry gives false,
 * while an entry of the wrong kind throws where the caller asked for a file or a directory. The
 * detailed forms share lookUpPathDetailed and add the stored name, the file-system id and the
 * version held in the folder. One method builds on these to reset that version for a list of local
 * paths.
 */
#include "CDBFileSystemAPI.h"

#include "misc/CPathOperations.h"
#include "threading/LogMessageTemplate.h"

#include <QSqlQuery>

// False has two meanings that row.ran tells apart: unset, the statement did not run; set, it ran
// and gave no row. The kind is not judged here, callers do that with requireKind.
bool CDBFileSystemAPI::lookUpPath(const char *function, unsigned int spaceID, const QString &path,
    const QString &name, bool detailed, bool lock, SLookupRow &row)
{
    // The statement is a reference to a shared prepared query, so its values are copied into row
    // before another look-up can reuse it.
    QSqlQuery &query = detailed
        ? (lock ? getPreparedPathExistsExForUpdateQuery() : getPreparedPathExistsExQuery())
        : (lock ? getPreparedPathExistingFileEntryFlagsForUpdateQuery()
                : getPreparedPathExistingFileEntryFlagsQuery());
    query.bindValue(QStringLiteral(":fSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":fPath"), boundText(path));
    query.bindValue(QStringLiteral(":fName"), boundText(name));
    if (!executeQuery(query))
        return false;
    row.ran = true;
    // Leaves the cursor on the one row found.
    if (!readAtMostOne(query, function))
        return false;
    // Columns 0 and 1 are read from both statements, 2 to 4 from the detailed one alone; a changed
    // column order has to be followed here.
    row.localID = uintValue(query, 0);
    // The lowest flag bit marks a directory: 5 & 1 is 1, a conflicted directory, while 4 & 1 is 0,
    // a conflicted file.
    row.isDirectory = (query.value(1).toUInt() & 1u) != 0;
    if (detailed) {
        row.storedName = query.value(2).toString();
        row.fsID = query.value(3).toULongLong();
        row.currentVersionInFSID = query.value(4).isNull() ? 0u : query.value(4).toUInt();
    }
    return true;
}

void CDBFileSystemAPI::requireKind(const char *function, const QString &path, const QString &name,
    bool isDirectory, bool wantDirectory) const
{
    if (isDirectory == wantDirectory)
        return;
    if (wantDirectory)
        throwFileSystemError(function,
            QStringLiteral("Error: Directory %1%2 is a file. [%3]").arg(path, name, connectionName()),
            "The specified Directory is a File in Database");
    throwFileSystemError(function,
        QStringLiteral("Error: File %1%2 is a directory. [%3]").arg(path, name, connectionName()),
        "The specified File is a Directory in Database");
}

// Takes either kind and reports which it found. When nothing is found, localID and isDirectory
// keep the caller's values.
bool CDBFileSystemAPI::pathExists(unsigned int spaceID, const QString &path, const QString &name,
    unsigned int &localID, bool &isDirectory, bool lock)
{
    SLookupRow row;
    if (!lookUpPath(__FUNCTION__, spaceID, path, name, false, lock, row))
        return false;
    localID = row.localID;
    isDirectory = row.isDirectory;
    return true;
}

bool CDBFileSystemAPI::fileExists(
    unsigned int spaceID, const QString &path, const QString &name, unsigned int &localID, bool lock)
{
    SLookupRow row;
    if (!lookUpPath(__FUNCTION__, spaceID, path, name, false, lock, row))
        return false;
    localID = row.localID;
    // localID is already written at this point, so a caller that catches the wrong-kind exception
    // still has the id of the entry in the way.
    requireKind(__FUNCTION__, path, name, row.isDirectory, false);
    return true;
}

bool CDBFileSystemAPI::directoryExists(
    unsigned int spaceID, const QString &path, const QString &name, unsigned int &localID, bool lock)
{
    SLookupRow row;
    if (!lookUpPath(__FUNCTION__, spaceID, path, name, false, lock, row))
        return false;
    localID = row.localID;
    requireKind(__FUNCTION__, path, name, row.isDirectory, true);
    return true;
}

// wantDirectory is a pointer to allow three cases: null takes either kind, 0 asks for a file,
// another value for a directory.
bool CDBFileSystemAPI::lookUpPathDetailed(const char *function, unsigned int spaceID, const QString &path,
    const QString &name, const int *wantDirectory, QString &storedName, unsigned long long &fsID,
    unsigned int &localID, bool *isDirectory, unsigned int &currentVersionInFSID, bool lock)
{
    SLookupRow row;
    const bool found = lookUpPath(function, spaceID, path, name, true, lock, row);
    // Checked before any output is written, so on the wrong kind the caller's variables stay as
    // they were.
    if (found && wantDirectory)
        requireKind(function, path, name, row.isDirectory, *wantDirectory != 0);
    // A statement that did not run leaves the outputs alone; one that ran without finding a row
    // still overwrites them, with an empty name and the values of a fresh SLookupRow.
    if (!row.ran)
        return false;
    storedName = found ? row.storedName : QStringLiteral("");
    fsID = row.fsID;
    localID = row.localID;
    if (isDirectory)
        *isDirectory = row.isDirectory;
    currentVersionInFSID = row.currentVersionInFSID;
    return found;
}

bool CDBFileSystemAPI::pathExistsEx(unsigned int spaceID, const QString &path, const QString &name,
    QString &storedName, unsigned long long &fsID, unsigned int &localID, bool &isDirectory,
    unsigned int &currentVersionInFSID, bool lock)
{
    return lookUpPathDetailed(__FUNCTION__, spaceID, path, name, nullptr, storedName, fsID, localID,
        &isDirectory, currentVersionInFSID, lock);
}

bool CDBFileSystemAPI::fileExistsEx(unsigned int spaceID, const QString &path, const QString &name,
    QString &storedName, unsigned long long &fsID, unsigned int &localID, unsigned int &currentVersionInFSID,
    bool lock)
{
    const int wantDirectory = 0;
    return lookUpPathDetailed(__FUNCTION__, spaceID, path, name, &wantDirectory, storedName, fsID, localID,
        nullptr, currentVersionInFSID, lock);
}

bool CDBFileSystemAPI::directoryExistsEx(unsigned int spaceID, const QString &path, const QString &name,
    QString &storedName, unsigned long long &fsID, unsigned int &localID, unsigned int &currentVersionInFSID,
    bool lock)
{
    const int wantDirectory = 1;
    return lookUpPathDetailed(__FUNCTION__, spaceID, path, name, &wantDirectory, storedName, fsID, localID,
        nullptr, currentVersionInFSID, lock);
}

bool CDBFileSystemAPI::liveFileWithFSID(
    unsigned int spaceID, unsigned long long fsID, QString &path, QString &name, unsigned int &localID)
{
    return liveEntryWithFSID(spaceID, fsID, false, path, name, localID);
}

bool CDBFileSystemAPI::liveFolderWithFSID(
    unsigned int spaceID, unsigned long long fsID, QString &path, QString &name, unsigned int &localID)
{
    return liveEntryWithFSID(spaceID, fsID, true, path, name, localID);
}

// True only if exactly one live entry of the wanted kind carries the id. The outputs are filled
// from the first row before a second is looked for, so they count only when the result is true.
bool CDBFileSystemAPI::liveEntryWithFSID(unsigned int spaceID, unsigned long long fsID, bool directory,
    QString &path, QString &name, unsigned int &localID)
{
    // 0 stands for no file-system id and is not searched for.
    if (fsID == 0)
        return false;
    QSqlQuery query(m_Connection.getConnection());
    // Live entries only: the deleted flag (2) unset, conflicted (4) or not.
    query.prepare(
        QStringLiteral("SELECT ID, Path, Name FROM tbl_file WHERE SpaceID = :fSpaceID AND FSID = :fFSID "
                       "AND Flags IN ( %1 ) LIMIT 2")
            .arg(directory ? QStringLiteral("1,5") : QStringLiteral("0,4")));
    query.bindValue(QStringLiteral(":fSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":fFSID"), qulonglong(fsID));
    if (!executeQuery(query) || !query.next())
        return false;
    localID = uintValue(query, 0);
    path = query.value(1).toString();
    name = query.value(2).toString();
    // LIMIT 2 is enough to notice a duplicate: with two rows this next() succeeds and the
    // ambiguous id is refused.
    return !query.next();
}

// Sets the folder's version to 0 for each path in one frame. An empty list gives false; paths
// without an entry are skipped and do not spoil the result.
bool CDBFileSystemAPI::resetCurrentVersionInFSID(
    unsigned int spaceID, const QString &spaceRoot, const QStringList &localPaths)
{
    // A plain return of false would end the frame normally, with what was written so far. Throwing
    // this type leaves it as a failure instead, and the catch outside turns that into false.
    struct SStop
    {
    };
    try {
        return inFileTreeFrame([&]() {
            if (localPaths.isEmpty())
                return false;
            for (const QString &localPath : localPaths) {
                const QString relative
                    = CPathOperations::makeSpaceRelativePath(spaceRoot, localPath, false, true);
                QString path;
                QString name;
                if (!CPathOperations::splitPath(relative, path, name, false, true)) {
                    QV_LOG_CRITICAL << "could not split pathAndName!" << relative;
                    throw SStop();
                }
                unsigned int localID = 0;
                bool isDirectory = false;
                if (!pathExists(spaceID, path, name, localID, isDirectory, false)) {
                    QV_LOG_WARNING << "path:" << path << "name:" << name << "does not exist";
                    continue;
                }
                if (!setCurrentVersionInFS(spaceID, localID, 0)) {
                    QV_LOG_CRITICAL << "failed to reset currentVersionInFS flag in db for file" << localPath;
                    throw SStop();
                }
            }
            return true;
        });
    } catch (const SStop &) {
        return false;
    }
}
