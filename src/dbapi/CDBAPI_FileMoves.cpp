// Moving, renaming, trashing and deleting entries of tbl_file, clearing the
// version present in the folder for a directory's subtree, and the list of a
// space's trashed files. None opens a transaction: they run inside the
// caller's.
#include "CDBAPI.h"

#include "CDBFileEntry.h"
#include "CDBLikePattern.h"
#include "CQDateTimeConverter.h"
#include "threading/QVAssert.h"

#include <QDateTime>
#include <QSqlQuery>

namespace {

// Path and name columns hold no NULL: a null text is bound as "".
QString textValue(const QString &value)
{
    return value.isNull() ? QStringLiteral("") : value;
}

enum EEntryChange
{
    eMoveAndRename,
    eMove,
    eRename
};

} // namespace

// The three moves share their shape: the entry by its space and local (or
// global) id, the target's Path and/or Name, exactly one row.
static bool changeEntryPlace(CDBAPI &api, QSqlQuery &query, const CDBFileEntry &entry,
    const CDBFileEntry &target, bool byLocalID, EEntryChange change)
{
    query.bindValue(QStringLiteral(":fSpaceID"), entry.getSpaceID());
    if (byLocalID)
        query.bindValue(QStringLiteral(":fID"), entry.getID());
    else
        query.bindValue(QStringLiteral(":fGlobalID"), entry.getGlobalID());
    if (change != eRename)
        query.bindValue(QStringLiteral(":fPath_1"), textValue(target.getPath()));
    if (change != eMove)
        query.bindValue(QStringLiteral(":fName_1"), textValue(target.getName()));
    return api.executeQuery(query);
}

bool CDBAPI::moveAndRenameFileEntry(const CDBFileEntry &entry, const CDBFileEntry &target, bool byLocalID)
{
    QSqlQuery &query = byLocalID ? getPreparedMoveAndRenameFileEntryByIDQuery()
                                 : getPreparedMoveAndRenameFileEntryByGlobalIDQuery();
    changeEntryPlace(*this, query, entry, target, byLocalID, eMoveAndRename);
    requireRowsAffected(query, CDBConnection::eExactlyOneRow, __FUNCTION__,
        CDBAPIErrorCodes::eSecondaryUnexpectedRowsAffected, CDBAPIErrorCodes::cUnexpectedRowsText);
    return true;
}

bool CDBAPI::moveFileEntry(const CDBFileEntry &entry, const CDBFileEntry &target, bool byLocalID)
{
    QSqlQuery &query
        = byLocalID ? getPreparedMoveFileEntryByIDQuery() : getPreparedMoveFileEntryByGlobalIDQuery();
    changeEntryPlace(*this, query, entry, target, byLocalID, eMove);
    requireRowsAffected(query, CDBConnection::eExactlyOneRow, __FUNCTION__,
        CDBAPIErrorCodes::eSecondaryUnexpectedRowsAffected, CDBAPIErrorCodes::cUnexpectedRowsText);
    return true;
}

bool CDBAPI::renameFileEntry(const CDBFileEntry &entry, const CDBFileEntry &target, bool byLocalID)
{
    QSqlQuery &query
        = byLocalID ? getPreparedRenameFileEntryByIDQuery() : getPreparedRenameFileEntryByGlobalIDQuery();
    changeEntryPlace(*this, query, entry, target, byLocalID, eRename);
    requireRowsAffected(query, CDBConnection::eExactlyOneRow, __FUNCTION__,
        CDBAPIErrorCodes::eSecondaryUnexpectedRowsAffected, CDBAPIErrorCodes::cUnexpectedRowsText);
    return true;
}

bool CDBAPI::updateFileEntriesPath(unsigned int spaceID, const QString &oldPath, const QString &newPath)
{
    // Only the direct content of one directory: the caller walks the levels.
    QSqlQuery &query = getPreparedUpdateFileEntriesPathQuery();
    query.bindValue(QStringLiteral(":fSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":fPath"), textValue(oldPath));
    query.bindValue(QStringLiteral(":fPath_1"), textValue(newPath));
    executeQuery(query);
    requireRowsAffected(query, CDBConnection::eAtLeastOneRow, __FUNCTION__,
        CDBAPIErrorCodes::eSecondaryUnexpectedRowsAffected, CDBAPIErrorCodes::cUnexpectedRowsText);
    return true;
}

bool CDBAPI::trashFileEntry(unsigned int fileID, const QDateTime &trashTime)
{
    // Guarded by the deleted bit: of two concurrent trashings one finds no row.
    QSqlQuery &query = getPreparedSetTrashFlagFileEntryByIDQuery();
    query.bindValue(QStringLiteral(":fID"), fileID);
    query.bindValue(QStringLiteral(":fTrashTime"), CQDateTimeConverter::convertQDateTimeToDouble(trashTime));
    query.bindValue(QStringLiteral(":fFlags"), uint(CDBFileEntry::cFlagDeleted));
    query.bindValue(QStringLiteral(":fFlags_1"), uint(CDBFileEntry::cFlagDeleted));
    executeQuery(query);
    requireRowsAffected(query, CDBConnection::eExactlyOneRow, __FUNCTION__,
        CDBAPIErrorCodes::eSecondaryUnexpectedRowsAffected, CDBAPIErrorCodes::cUnexpectedRowsText);
    return true;
}

bool CDBAPI::trashFileEntries(const QList<QVariant> &fileIDs, const QDateTime &trashTime)
{
    QV_THROW_ASSERT(((!fileIDs.isEmpty()) && (fileIDs.first().canConvert(QVariant::UInt))));
    CDBPreparedStatement &statement = getPreparedSetTrashFlagFileEntriesByIDQuery();
    const QVariantMap bindings {
        {QStringLiteral(":fID"), QVariant(fileIDs)},
        // Whole milliseconds as an integer literal: the expansion writes a
        // double with six significant digits only.
        {QStringLiteral(":fTrashTime"), qulonglong(CQDateTimeConverter::convertQDateTimeToDouble(trashTime))},
        {QStringLiteral(":fFlags"), uint(CDBFileEntry::cFlagDeleted)},
        {QStringLiteral(":fFlags_1"), uint(CDBFileEntry::cFlagDeleted)},
    };
    QSqlQuery query;
    // A list of mixed types is refused and nothing runs.
    if (!executeExpanded(statement, bindings, query))
        return false;
    // Entries already in the trash are left alone; at least one must change.
    requireRowsAffected(query, CDBConnection::eAtLeastOneRow, __FUNCTION__,
        CDBAPIErrorCodes::eSecondaryUnexpectedRowsAffected, CDBAPIErrorCodes::cUnexpectedRowsText);
    return true;
}

bool CDBAPI::untrashFileEntry(unsigned int fileID)
{
    QSqlQuery &query = getPreparedUnSetTrashFlagFileEntryByIDQuery();
    query.bindValue(QStringLiteral(":fID"), fileID);
    // A null double stores NULL.
    query.bindValue(QStringLiteral(":fTrashTime"), QVariant(QVariant::Double));
    query.bindValue(QStringLiteral(":fFlags"), uint(CDBFileEntry::cFlagDeleted));
    query.bindValue(QStringLiteral(":fFlags_1"), uint(CDBFileEntry::cFlagDeleted));
    executeQuery(query);
    requireRowsAffected(query, CDBConnection::eExactlyOneRow, __FUNCTION__,
        CDBAPIErrorCodes::eSecondaryUnexpectedRowsAffected, CDBAPIErrorCodes::cUnexpectedRowsText);
    return true;
}

bool CDBAPI::deleteFileEntryByFileID(unsigned int spaceID, unsigned int fileID)
{
    // An own change of an entry deleted for good can no longer come back.
    deleteOwnChangesOfEntry(spaceID, fileID);
    QSqlQuery &query = getPreparedDeleteFileEntryByFileIDQuery();
    query.bindValue(QStringLiteral(":fSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":fID"), fileID);
    executeQuery(query);
    requireRowsAffected(query, CDBConnection::eExactlyOneRow, __FUNCTION__,
        CDBAPIErrorCodes::eSecondaryUnexpectedRowsAffected, CDBAPIErrorCodes::cUnexpectedRowsText);
    return true;
}

bool CDBAPI::resetCurrentVersionInFSIDByPath(unsigned int spaceID, const QString &path, const QString &name)
{
    QSqlQuery &query = getPreparedResetCurrentVersionInFSIDByPathQuery();
    query.bindValue(QStringLiteral(":fSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":fPath"), textValue(path));
    query.bindValue(QStringLiteral(":fName"), textValue(name));
    // The entries below the directory have Paths that begin with its Path, its
    // Name and a slash, matched literally ("%", "_" and "\" in them escaped).
    // The root (Path "", Name "/") holds the Paths that begin with "/".
    const bool isRoot = path.isEmpty() && name == QLatin1String("/");
    const QString below = isRoot ? name : path + name + QLatin1Char('/');
    query.bindValue(QStringLiteral(":fPath_1"), CDBLikePattern::prefix(below));
    executeQuery(query);
    // No row found is reported by the result, not raised.
    return m_Connection.getRowsAffected(query) > 0;
}

bool CDBAPI::getAllDeletedFiles(unsigned int spaceID, QList<unsigned int> &fileIDs)
{
    fileIDs.clear();
    QSqlQuery &query = getPreparedDeleteAllTrashedFileIDsQuery();
    query.bindValue(QStringLiteral(":fSpaceID"), spaceID);
    const bool ran = executeQuery(query);
    while (query.next())
        fileIDs.append(uintValue(query, 0));
    return ran;
}
