// The socket API's reads of files, directories and versions by global ids.
// Read-only, no lock; a missing row is reported by the result, never raised.
// Only live entries that carry their global ids and creator are found.
#include "CDBAPI.h"

#include "CDBApiFileEntry.h"
#include "CDBApiVersionEntry.h"
#include "threading/LogMessageTemplate.h"

#include <QHash>
#include <QSqlQuery>

namespace {

// Columns f.GlobalID, s.GlobalID, f.Path, f.Name, f.CreatorID, f.Created,
// f.TrashTime, f.Flags.
void dirFromRow(const QSqlQuery &query, CDBApiFileEntry &entry)
{
    entry.setVariantGlobalID(query.value(0));
    entry.setVariantGlobalSpaceID(query.value(1));
    entry.setVariantPath(query.value(2));
    entry.setVariantName(query.value(3));
    entry.setVariantCreatorID(query.value(4));
    entry.setVariantCreated(query.value(5));
    entry.setVariantTrashTime(query.value(6));
    entry.setVariantFlags(query.value(7));
}

CDBApiFileEntry dirFromRow(const QSqlQuery &query)
{
    CDBApiFileEntry entry;
    dirFromRow(query, entry);
    return entry;
}

// Columns f.ID, f.SpaceID, f.GlobalID, GlobalSpaceID, CurrentVersionGlobalID,
// CurrentVersionInFSID (the global id of the version in the folder), f.Path,
// f.Name, f.CreatorID, f.Created, f.TrashTime, f.Flags.
void fileFromRow(const QSqlQuery &query, CDBApiFileEntry &entry)
{
    entry.setVariantID(query.value(0));
    entry.setVariantSpaceID(query.value(1));
    entry.setVariantGlobalID(query.value(2));
    entry.setVariantGlobalSpaceID(query.value(3));
    entry.setVariantCurrentVersionGlobalID(query.value(4));
    entry.setVariantCurrentVersionInFSGlobalID(query.value(5));
    entry.setVariantPath(query.value(6));
    entry.setVariantName(query.value(7));
    entry.setVariantCreatorID(query.value(8));
    entry.setVariantCreated(query.value(9));
    entry.setVariantTrashTime(query.value(10));
    entry.setVariantFlags(query.value(11));
}

// The same without the two local ids (the listing of all files of a space).
CDBApiFileEntry spaceFileFromRow(const QSqlQuery &query)
{
    CDBApiFileEntry entry;
    entry.setVariantGlobalID(query.value(0));
    entry.setVariantGlobalSpaceID(query.value(1));
    entry.setVariantCurrentVersionGlobalID(query.value(2));
    entry.setVariantCurrentVersionInFSGlobalID(query.value(3));
    entry.setVariantPath(query.value(4));
    entry.setVariantName(query.value(5));
    entry.setVariantCreatorID(query.value(6));
    entry.setVariantCreated(query.value(7));
    entry.setVariantTrashTime(query.value(8));
    entry.setVariantFlags(query.value(9));
    return entry;
}

// The first twelve columns of a version read: v.GlobalID, s.GlobalID,
// f.GlobalID, v.CreatorID, v.Created, v.TrashTime, v.AddedToSpace, v.Size,
// v.VersionNo, v.Fingerprint, v.ArchiveTime, v.Flags.
void versionFromRow(const QSqlQuery &query, CDBApiVersionEntry &version)
{
    version.setVariantGlobalID(query.value(0));
    version.setVariantGlobalSpaceID(query.value(1));
    version.setVariantGlobalFileID(query.value(2));
    version.setVariantCreatorID(query.value(3));
    version.setVariantCreated(query.value(4));
    version.setVariantTrashTime(query.value(5));
    version.setVariantAddedToSpace(query.value(6));
    version.setVariantSize(query.value(7));
    version.setVariantVersionNo(query.value(8));
    version.setVariantFingerprint(query.value(9));
    version.setVariantArchiveTime(query.value(10));
    version.setVariantFlags(query.value(11));
}

CDBApiVersionEntry versionFromRow(const QSqlQuery &query)
{
    CDBApiVersionEntry version;
    versionFromRow(query, version);
    return version;
}

// One display-parent edge of the row (null values when the version has none):
// DisplayParentVersionNo, DisplayParentGLobalID.
void appendEdge(const QSqlQuery &query, CDBApiVersionEntry &version)
{
    version.appendDisplayParent(query.value(13), query.value(12));
}

// Folds the rows (one per version and display parent, the cursor on the
// first) into one record per version, in the order of each version's first
// row. Rows of one version are matched by its global id, also when the
// order leaves another version's row between them (two versions of equal
// number magnitude).
void foldVersions(QSqlQuery &query, QList<CDBApiVersionEntry> &versions)
{
    QHash<QByteArray, int> at;
    do {
        const QByteArray globalID = query.value(0).toByteArray();
        auto found = at.constFind(globalID);
        int index;
        if (found == at.constEnd()) {
            index = versions.size();
            at.insert(globalID, index);
            versions.append(versionFromRow(query));
        } else {
            index = found.value();
        }
        appendEdge(query, versions[index]);
    } while (query.next());
}

} // namespace

bool CDBAPI::getDirByGlobalID(
    const QByteArray &spaceGlobalID, const QByteArray &dirGlobalID, CDBApiFileEntry &entry)
{
    QSqlQuery &query = getPreparedGetDirByGlobalIDQuery();
    query.bindValue(QStringLiteral(":sGlobalID"), spaceGlobalID);
    query.bindValue(QStringLiteral(":fGlobalID"), dirGlobalID);
    executeQuery(query);
    if (m_Connection.getRowCount(query) != 1)
        return false;
    // Fields the read does not carry keep what the caller's record held.
    CDBApiFileEntry read(entry);
    dirFromRow(query, read);
    entry = read;
    return true;
}

bool CDBAPI::getFileByGlobalID(
    const QByteArray &fileGlobalID, const QByteArray &spaceGlobalID, CDBApiFileEntry &entry)
{
    QSqlQuery &query = getPreparedGetFileByGlobalIDQuery();
    query.bindValue(QStringLiteral(":fGlobalID"), fileGlobalID);
    query.bindValue(QStringLiteral(":fGlobalID_1"), fileGlobalID);
    query.bindValue(QStringLiteral(":fGlobalID_2"), fileGlobalID);
    query.bindValue(QStringLiteral(":sGlobalID"), spaceGlobalID);
    QV_LOG_DEBUG << query.lastQuery();
    QV_LOG_DEBUG << query.boundValues();
    executeQuery(query);
    if (m_Connection.getRowCount(query) != 1)
        return false;
    CDBApiFileEntry read(entry);
    fileFromRow(query, read);
    entry = read;
    return true;
}

bool CDBAPI::getDirContentDirByPath(
    const QByteArray &spaceGlobalID, const QString &path, QList<CDBApiFileEntry> &entries)
{
    QSqlQuery &query = getPreparedGetDirContentDirByPathQuery();
    query.bindValue(QStringLiteral(":sGlobalID"), spaceGlobalID);
    query.bindValue(QStringLiteral(":fPath"), path.isNull() ? QStringLiteral("") : path);
    executeQuery(query);
    if (!m_Connection.checkRowCount(query, CDBConnection::eAtLeastOneRow))
        return false;
    entries.clear();
    do
        entries.append(dirFromRow(query));
    while (query.next());
    return true;
}

bool CDBAPI::getDirContentFilesByPath(
    const QByteArray &spaceGlobalID, const QString &path, QList<CDBApiFileEntry> &entries)
{
    QSqlQuery &query = getPreparedGetDirContentFilesByPathQuery();
    query.bindValue(QStringLiteral(":sGlobalID_2"), spaceGlobalID);
    query.bindValue(QStringLiteral(":fPath"), path.isNull() ? QStringLiteral("") : path);
    executeQuery(query);
    if (!m_Connection.checkRowCount(query, CDBConnection::eAtLeastOneRow))
        return false;
    entries.clear();
    do {
        CDBApiFileEntry entry;
        fileFromRow(query, entry);
        entries.append(entry);
    } while (query.next());
    return true;
}

bool CDBAPI::getALLDirsByGlobalSpaceID(const QByteArray &spaceGlobalID, QList<CDBApiFileEntry> &entries)
{
    QSqlQuery &query = getPreparedGetALLDirsByGlobalSpaceIDQuery();
    query.bindValue(QStringLiteral(":sGlobalID"), spaceGlobalID);
    executeQuery(query);
    if (!m_Connection.checkRowCount(query, CDBConnection::eAtLeastOneRow))
        return false;
    entries.clear();
    do
        entries.append(dirFromRow(query));
    while (query.next());
    return true;
}

bool CDBAPI::getAllFilesByGlobalSpaceID(const QByteArray &spaceGlobalID, QList<CDBApiFileEntry> &entries)
{
    // The listing's statement ties the versions to the space by its local id
    // as well: look it up by the global id first (name and root bound NULL,
    // so only the global id can match).
    QSqlQuery &space = getPreparedSpaceExists();
    space.bindValue(QStringLiteral(":sSpaceName"), QVariant(QVariant::String));
    space.bindValue(QStringLiteral(":sSpaceRoot"), QVariant(QVariant::String));
    space.bindValue(QStringLiteral(":sGlobalID"), spaceGlobalID);
    executeQuery(space);
    if (m_Connection.getRowCount(space) != 1)
        return false;
    const unsigned int spaceID = uintValue(space, 0);

    QSqlQuery &query = getPreparedGetAllFilesByGlobalSpaceIDQuery();
    query.bindValue(QStringLiteral(":vSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":sGlobalID"), spaceGlobalID);
    query.bindValue(QStringLiteral(":sGlobalID_1"), spaceGlobalID);
    query.bindValue(QStringLiteral(":sGlobalID_2"), spaceGlobalID);
    executeQuery(query);
    if (!m_Connection.checkRowCount(query, CDBConnection::eAtLeastOneRow))
        return false;
    entries.clear();
    do
        entries.append(spaceFileFromRow(query));
    while (query.next());
    return true;
}

bool CDBAPI::getFileVersionByGlobalID(const QByteArray &versionGlobalID, const QByteArray &fileGlobalID,
    const QByteArray &spaceGlobalID, CDBApiVersionEntry &version)
{
    QSqlQuery &query = getPreparedGetFileVersionByGlobalIDQuery();
    query.bindValue(QStringLiteral(":vGlobalID"), versionGlobalID);
    query.bindValue(QStringLiteral(":fGlobalID"), fileGlobalID);
    query.bindValue(QStringLiteral(":sGlobalID"), spaceGlobalID);
    executeQuery(query);
    if (!m_Connection.checkRowCount(query, CDBConnection::eAtLeastOneRow))
        return false;
    // Every row is of the one version: one per display parent. Fields the
    // read does not carry keep what the caller's record held.
    CDBApiVersionEntry read(version);
    read.clearDisplayParents();
    versionFromRow(query, read);
    do
        appendEdge(query, read);
    while (query.next());
    version = read;
    return true;
}

bool CDBAPI::getFileVersionsByPath(const QByteArray &spaceGlobalID, const QString &path, bool currentOnly,
    QList<CDBApiVersionEntry> &versions)
{
    QSqlQuery &query = currentOnly ? getPreparedGetCurrentFileVersionByPathQuery()
                                   : getPreparedGetFileVersionsByPathQuery();
    query.bindValue(QStringLiteral(":sGlobalID"), spaceGlobalID);
    query.bindValue(QStringLiteral(":fPath"), path.isNull() ? QStringLiteral("") : path);
    executeQuery(query);
    if (!m_Connection.checkRowCount(query, CDBConnection::eAtLeastOneRow))
        return false;
    versions.clear();
    foldVersions(query, versions);
    return true;
}

bool CDBAPI::getFileVersionsByGlobalID(
    const QByteArray &fileGlobalID, const QByteArray &spaceGlobalID, QList<CDBApiVersionEntry> &versions)
{
    QSqlQuery &query = getPreparedGetFileVersionsByGlobalIDQuery();
    query.bindValue(QStringLiteral(":fGlobalID"), fileGlobalID);
    query.bindValue(QStringLiteral(":sGlobalID"), spaceGlobalID);
    executeQuery(query);
    if (!m_Connection.checkRowCount(query, CDBConnection::eAtLeastOneRow))
        return false;
    versions.clear();
    foldVersions(query, versions);
    return true;
}
