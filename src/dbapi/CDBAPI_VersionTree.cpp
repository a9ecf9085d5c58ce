// The version tree of a file (tbl_parentversion): its edges, open leaves and
// conflicts, and the resolution of a conflict.
#include "CDBAPI.h"
#include "CDBParentVersionEntry.h"
#include "ConflictRule.h"
#include "threading/LogMessageTemplate.h"

#include <QHash>
#include <QMultiHash>
#include <QSqlQuery>

namespace {

// The resolved bit of an edge, and the conflicted bit of a file.
const unsigned int cEdgeResolved = 1;
const unsigned int cFileConflicted = 4;

// Binds the space and the file to the plain pair and to each numbered pair
// ":pvSpaceID_1"/":pvFileID_1" ... up to `numbered`.
void bindSpaceAndFile(QSqlQuery &query, unsigned int spaceID, unsigned int fileID, int numbered)
{
    query.bindValue(QStringLiteral(":pvSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":pvFileID"), fileID);
    // The count must fit the statement. With numbered = 1 the loop adds ":pvSpaceID_1" and
    // ":pvFileID_1" to the plain pair, so two pairs are bound; with 5 it is six pairs.
    for (int i = 1; i <= numbered; ++i) {
        query.bindValue(QStringLiteral(":pvSpaceID_%1").arg(i), spaceID);
        query.bindValue(QStringLiteral(":pvFileID_%1").arg(i), fileID);
    }
}

// Appends column 0 of the current row and every following row, each id once.
void appendUniqueIDs(QSqlQuery &query, QList<unsigned int> &ids)
{
    // The query must already stand on a row, which both callers ensure by their row count check.
    // Ids that the caller left in the list count as seen too: rows 7, 9, 7 added to a list holding
    // 9 give 9, 7.
    do {
        const unsigned int id = query.value(0).toUInt();
        if (!ids.contains(id))
            ids.append(id);
    } while (query.next());
}

} // namespace

bool CDBAPI::insertParentVersionEntry(const CDBParentVersionEntry &entry, unsigned int &newID)
{
    QSqlQuery &query = getPreparedInsertParentVersionEntryQuery();
    // ":pvID" stays unbound: the server assigns the key.
    query.bindValue(QStringLiteral(":pvSpaceID"), *entry.getVariantSpaceID());
    query.bindValue(QStringLiteral(":pvFileID"), *entry.getVariantFileID());
    query.bindValue(QStringLiteral(":pvVersionID"), *entry.getVariantVersionID());
    query.bindValue(QStringLiteral(":pvParentID"), *entry.getVariantParentID());
    query.bindValue(QStringLiteral(":pvFlags"), *entry.getVariantFlags());
    query.bindValue(QStringLiteral(":pvDisplayParentID"), *entry.getVariantDisplayParentID());
    query.bindValue(QStringLiteral(":pvClonedVersionID"), *entry.getVariantClonedVersionID());
    executeQuery(query);
    m_Connection.getLastInsertID(query, newID);
    return true;
}

// Removes all edges of the version and hands the number back, so zero rows are no failure here.
// The overload below judges the count itself.
bool CDBAPI::deleteParentVersionEntry(const CDBParentVersionEntry &entry, unsigned int &rowsDeleted)
{
    QSqlQuery &query = getPreparedDeleteParentVersionEntryQuery();
    query.bindValue(QStringLiteral(":pvSpaceID"), *entry.getVariantSpaceID());
    query.bindValue(QStringLiteral(":pvFileID"), *entry.getVariantFileID());
    query.bindValue(QStringLiteral(":pvVersionID"), *entry.getVariantVersionID());
    executeQuery(query);
    // Qt reports -1 when the number of affected rows is unknown. Without qMax the cast would turn
    // that into 4294967295 deleted rows.
    rowsDeleted = uint(qMax(0, m_Connection.getRowsAffected(query)));
    return true;
}

// The result is true for exactly one removed edge. A version with parents 4 and 6 loses both edges
// and still yields false, so false does not mean that nothing was deleted.
bool CDBAPI::deleteParentVersionEntry(unsigned int spaceID, unsigned int fileID, unsigned int versionID)
{
    QSqlQuery &query = getPreparedDeleteParentVersionEntryQuery();
    query.bindValue(QStringLiteral(":pvSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":pvFileID"), fileID);
    query.bindValue(QStringLiteral(":pvVersionID"), versionID);
    executeQuery(query);
    // A version with several parents loses all its edges all the same.
    return m_Connection.checkRowsAffected(query, CDBConnection::eExactlyOneRow);
}

// Hangs a version that has no parent so far below parentID, by replacing its single edge. It
// returns false before changing anything unless the version has exactly one edge and that edge has
// no parent.
bool CDBAPI::attachRootVersion(
    unsigned int spaceID, unsigned int fileID, unsigned int versionID, unsigned int parentID)
{
    QSqlQuery &edges = getPreparedGetAllParentVersionEntryInfoByIDForCopyQuery();
    edges.bindValue(QStringLiteral(":pvSpaceID"), spaceID);
    edges.bindValue(QStringLiteral(":pvFileID"), fileID);
    executeQuery(edges);
    int found = 0;
    unsigned int oldParent = 0;
    unsigned int flags = 0;
    while (edges.next()) {
        // The statement delivers the edges of the whole file, so those of other versions are
        // passed over here.
        if (uintValue(edges, 0) != versionID)
            continue;
        ++found;
        oldParent = uintValue(edges, 1);
        flags = uintValue(edges, 2);
    }
    // Releases the result set of the prepared statement before the delete and the insert run on
    // the connection.
    edges.finish();
    // Parent 0 stands for no parent. With the edge (5, 0), version 5 can go below 3; with (5, 2)
    // it already has a parent, and with two edges found is 2, so both are refused. A version
    // cannot become its own parent either.
    if (found != 1 || oldParent != 0 || parentID == 0 || parentID == versionID)
        return false;
    if (!deleteParentVersionEntry(spaceID, fileID, versionID))
        return false;
    CDBParentVersionEntry edge;
    edge.setSpaceID(spaceID);
    edge.setFileID(fileID);
    edge.setVersionID(versionID);
    edge.setParentID(parentID);
    // Carries the old flags over, so an edge that was already resolved does not become open again
    // by the move.
    edge.setFlags(flags);
    edge.setDisplayParentID(parentID);
    unsigned int edgeID = 0;
    return insertParentVersionEntry(edge, edgeID);
}

bool CDBAPI::deleteParentVersionEntriesByFileID(unsigned int spaceID, unsigned int fileID)
{
    QSqlQuery &query = getPreparedDeleteParentVersionEntriesByFileIDQuery();
    query.bindValue(QStringLiteral(":pvSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":pvFileID"), fileID);
    executeQuery(query);
    return m_Connection.checkRowsAffected(query, CDBConnection::eAtLeastOneRow);
}

// Adds to versionIDs without clearing it. When there is no leaf the result is false and the list
// is unchanged.
bool CDBAPI::getVersionTreeLeafNodes(
    unsigned int spaceID, unsigned int fileID, QList<unsigned int> &versionIDs, bool forUpdate)
{
    QSqlQuery &query = forUpdate ? getPreparedGetVersionTreeLeafNodesForUpdateQuery()
                                 : getPreparedGetVersionTreeLeafNodesQuery();
    bindSpaceAndFile(query, spaceID, fileID, 1);
    executeQuery(query);
    if (!m_Connection.checkRowCount(query, CDBConnection::eAtLeastOneRow))
        return false;
    appendUniqueIDs(query, versionIDs);
    return true;
}

// The last flag works the other way round from forUpdate in getVersionTreeLeafNodes: true takes
// the plain statement, false the locking one. Found ids are added to the list, so a caller that
// reuses a list has to clear it first.
bool CDBAPI::versionConflictsExists(
    unsigned int spaceID, unsigned int fileID, QList<unsigned int> &versionIDs, bool plainRead)
{
    QSqlQuery &query = plainRead ? getPreparedGetConflictedVersionsQuery()
                                 : getPreparedGetConflictedVersionsForUpdateQuery();
    bindSpaceAndFile(query, spaceID, fileID, 5);
    executeQuery(query);
    if (!m_Connection.checkRowCount(query, CDBConnection::eAtLeastOneRow))
        return false;
    appendUniqueIDs(query, versionIDs);
    return true;
}

bool CDBAPI::setParentVersionEntryResolved(unsigned int spaceID, unsigned int fileID, unsigned int versionID)
{
    QSqlQuery &query = getPreparedSetParentVersionEntryFlagByIDQuery();
    query.bindValue(QStringLiteral(":pvSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":pvFileID"), fileID);
    query.bindValue(QStringLiteral(":pvVersionID"), versionID);
    query.bindValue(QStringLiteral(":pvFlags"), cEdgeResolved);
    // The statement names the flag in two places, and a placeholder of its own serves each; both
    // must get the same bit.
    query.bindValue(QStringLiteral(":pvFlags_1"), cEdgeResolved);
    executeQuery(query);
    // At least one row, not exactly one, because a version with several parents has an edge for
    // each of them.
    requireRowsAffected(query, CDBConnection::eAtLeastOneRow, "setParentVersionEntryResolved",
        CDBAPIErrorCodes::eSecondaryUnexpectedRowsAffected, CDBAPIErrorCodes::cUnexpectedRowsText);
    return true;
}

bool CDBAPI::getParentVersionEntryInfoByVersionID(unsigned int spaceID, unsigned int fileID,
    unsigned int versionID, unsigned int &clonedVersionID, QList<unsigned int> &parentIDs,
    QList<unsigned int> &displayParentIDs)
{
    QSqlQuery &query = getPreparedGetParentVersionEntryInfoByVersionID();
    query.bindValue(QStringLiteral(":pvSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":pvFileID"), fileID);
    query.bindValue(QStringLiteral(":pvVersionID"), versionID);
    executeQuery(query);
    if (!m_Connection.checkRowCount(query, CDBConnection::eAtLeastOneRow))
        return false;
    do {
        // Both lists grow in step, so the same index in each belongs to the same edge as long as
        // the caller passes them in with equal length. clonedVersionID is a single value and ends
        // up with that of the last row.
        parentIDs.append(uintValue(query, 0));
        displayParentIDs.append(uintValue(query, 1));
        clonedVersionID = uintValue(query, 2);
    } while (query.next());
    return true;
}

// Finding no conflict is a success as well: the result is true and the list stays as the caller
// passed it. It is cleared only once there are rows to put in.
bool CDBAPI::getConflictedGlobalVersionIDsByID(
    unsigned int spaceID, unsigned int fileID, QList<QByteArray> &globalVersionIDs)
{
    QSqlQuery &query = getPreparedGetConflictedGlobalVersionIDsByIDQuery();
    query.bindValue(QStringLiteral(":fID"), fileID);
    query.bindValue(QStringLiteral(":pvFileID"), fileID);
    query.bindValue(QStringLiteral(":pvSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":pvSpaceID_1"), spaceID);
    executeQuery(query);
    if (!m_Connection.checkRowCount(query, CDBConnection::eAtLeastOneRow))
        return true;
    globalVersionIDs.clear();
    do {
        globalVersionIDs.append(query.value(0).toByteArray());
    } while (query.next());
    return true;
}

// Marks the edges of the given versions as resolved and takes the conflicted state off the file
// once no conflict is left. True does not promise a file without conflicts: if some remain after
// the requested ones are resolved, the result is still true.
bool CDBAPI::resolveConflict(unsigned int spaceID, unsigned int fileID, const QList<unsigned int> &versionIDs)
{
    return inTransaction([&] {
        // Locks the file row: concurrent resolutions of one file queue here.
        bool result = isFileConflicted(spaceID, fileID, true);
        if (!result)
            return false;
        QList<unsigned int> conflicted;
        if (!versionConflictsExists(spaceID, fileID, conflicted, true))
            return result;
        for (unsigned int versionID : versionIDs) {
            // Ids that are not in conflict are skipped. As each resolved id is also removed from
            // the list, a duplicate is handled once: for 5, 5 the second 5 is no longer found.
            if (!conflicted.contains(versionID))
                continue;
            result = setParentVersionEntryResolved(spaceID, fileID, versionID);
            conflicted.removeAll(versionID);
        }
        // versionConflictsExists appends, so without this the leftover ids would mix with the
        // fresh ones in the log. The tree is read again because the edges have changed since the
        // first read.
        conflicted.clear();
        if (versionConflictsExists(spaceID, fileID, conflicted, true)) {
            QV_LOG_WARNING << "still existing conflicts" << conflicted;
        } else {
            result = unsetConflicted(spaceID, fileID);
            QV_LOG_WARNING << "unsetConflicted:" << result;
        }
        return result;
    });
}

bool CDBAPI::pickConflictWinner(unsigned int spaceID, unsigned int fileID, unsigned int &versionID)
{
    // Picked by the whole tree (ConflictRule), which every device knows alike: never by arrival.
    // The open leaves as getVersionTreeLeafNodes finds them, but a root edge without a parent does not
    // hide every leaf.
    QSqlQuery query(m_Connection.getConnection());
    // In SQL, x NOT IN a set that contains NULL is never true, hence the IS NOT NULL. Take edges 1
    // to NULL, 2 to 1 and 3 to 1: the parents are just 1, so 2 and 3 are leaves. pv.Flags IN (0)
    // leaves out resolved edges.
    if (!query.prepare(QStringLiteral(
            "SELECT v.ID FROM tbl_version v WHERE v.SpaceID = :cwSpaceID AND v.FileID = :cwFileID AND "
            "( v.Flags & 2 ) = 0 AND v.ID IN ( SELECT pv.VersionID FROM tbl_parentversion pv WHERE "
            "pv.SpaceID = :cwSpaceID_1 AND pv.FileID = :cwFileID_1 AND pv.Flags IN (0) AND pv.VersionID "
            "NOT IN ( SELECT p.ParentID FROM tbl_parentversion p WHERE p.SpaceID = :cwSpaceID_2 AND "
            "p.FileID = :cwFileID_2 AND p.ParentID IS NOT NULL ) ) ORDER BY v.ID FOR UPDATE")))
        m_Connection.checkLastError(query);
    query.bindValue(QStringLiteral(":cwSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":cwFileID"), fileID);
    for (int i = 1; i <= 2; ++i) {
        query.bindValue(QStringLiteral(":cwSpaceID_%1").arg(i), spaceID);
        query.bindValue(QStringLiteral(":cwFileID_%1").arg(i), fileID);
    }
    executeQuery(query);
    QList<unsigned int> leaves;
    while (query.next())
        leaves.append(uintValue(query, 0));
    // Without an open leaf there is no winner and versionID keeps the caller's value.
    if (leaves.isEmpty())
        return false;
    // A single leaf wins without a contest, which spares reading the whole tree.
    if (leaves.size() == 1) {
        versionID = leaves.first();
        return true;
    }

    QMultiHash<unsigned int, unsigned int> parents;
    QHash<unsigned int, SConflictRank> ranks;
    readVersionTree(spaceID, fileID, parents, ranks);
    versionID = ConflictRule::winner(leaves, parents, ranks);
    return true;
}

// Fills parents with child to parent pairs and ranks with the creation time and global id of each
// version. Both containers are added to, not cleared, so they should come in empty.
void CDBAPI::readVersionTree(unsigned int spaceID, unsigned int fileID,
    QMultiHash<unsigned int, unsigned int> &parents, QHash<unsigned int, SConflictRank> &ranks)
{
    QSqlQuery &edges = getPreparedGetAllParentVersionEntryInfoByIDForCopyQuery();
    edges.bindValue(QStringLiteral(":pvSpaceID"), spaceID);
    edges.bindValue(QStringLiteral(":pvFileID"), fileID);
    executeQuery(edges);
    while (edges.next()) {
        const unsigned int parent = uintValue(edges, 1);
        // Edges without a parent are left out, so a root has no entry in parents. A version with
        // parents 4 and 6 gets two entries, which is why this is a multi hash.
        if (parent != 0)
            parents.insert(uintValue(edges, 0), parent);
    }
    QSqlQuery versions(m_Connection.getConnection());
    if (!versions.prepare(QStringLiteral("SELECT v.ID, v.Created, v.GlobalID FROM tbl_version v WHERE "
                                         "v.SpaceID = :cwSpaceID AND v.FileID = :cwFileID")))
        m_Connection.checkLastError(versions);
    versions.bindValue(QStringLiteral(":cwSpaceID"), spaceID);
    versions.bindValue(QStringLiteral(":cwFileID"), fileID);
    executeQuery(versions);
    while (versions.next())
        ranks.insert(uintValue(versions, 0),
            SConflictRank {versions.value(1).toDouble(), versions.value(2).toByteArray()});
}

// Makes the winner of pickConflictWinner the current version of a conflicted file. It marks no
// edge as resolved itself; that is the work of resolveConflict. When it returns false, currentID
// is untouched.
bool CDBAPI::settleConflictedCurrentVersion(
    unsigned int spaceID, unsigned int fileID, unsigned int &currentID)
{
    // A file without the conflicted bit has nothing to settle: one plain read.
    if (!isFileConflicted(spaceID, fileID, false))
        return false;
    return inTransaction([&] {
        // Locks the file row first, as a received version does.
        unsigned int current = 0;
        getCurrentVersionID(spaceID, fileID, current, true);
        QList<unsigned int> conflicted;
        if (!versionConflictsExists(spaceID, fileID, conflicted, false))
            return false;
        unsigned int determinedID = 0;
        int determinedNo = 0;
        determineCurrentVersionID(spaceID, fileID, determinedID, determinedNo);
        // Only the sign of the number decides here; determinedID is not used for the choice, which
        // is left to pickConflictWinner.
        if (determinedNo < 0)
            return false;
        unsigned int winner = 0;
        if (!pickConflictWinner(spaceID, fileID, winner))
            return false;
        // Writes only on a change: with current 7 and winner 9 the file is switched to 9, and a
        // second call that finds 9 again writes nothing. Both calls return true and report 9.
        if (winner != current) {
            QV_LOG_DEBUG << "conflicted file" << fileID << "shows version" << winner << "in place of"
                         << current;
            setCurrentVersion(spaceID, fileID, winner);
        }
        currentID = winner;
        return true;
    });
}
