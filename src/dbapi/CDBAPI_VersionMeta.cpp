// Comments and public URLs of versions, and the file metadata that only
// ever gets emptied.
#include "CDBAPI.h"

namespace {
// Qt binds by placeholder name, so these strings must match the text of the prepared statements
// letter for letter.
const QString cGlobalID = QStringLiteral(":fmGlobalID");
const QString cSpaceID = QStringLiteral(":vmSpaceID");
const QString cFileID = QStringLiteral(":vmFileID");

// Columns ID, SpaceID, VersionID, FileID, Created, CreatorID, GlobalID,
// Type, Name, Value, as the two full reads deliver them.
CDBVersionMetaEntry metaFromRow(const QSqlQuery &q)
{
    // The indices follow the column order above: a column added in the middle of a SELECT would
    // shift each later field without an error here. The query must already stand on a row.
    CDBVersionMetaEntry entry;
    entry.setVariantID(q.value(0));
    entry.setVariantSpaceID(q.value(1));
    entry.setVariantVersionID(q.value(2));
    entry.setVariantFileID(q.value(3));
    entry.setVariantCreated(q.value(4));
    entry.setVariantCreatorID(q.value(5));
    entry.setVariantGlobalID(q.value(6));
    entry.setVariantType(q.value(7));
    entry.setVariantName(q.value(8));
    entry.setVariantValue(q.value(9));
    return entry;
}
} // namespace

// Leaves the prepared statement standing on the row found, which getVersionMetaEntryByGlobalID
// then reads.
bool CDBAPI::versionMetaExists(const QByteArray &globalID)
{
    QSqlQuery &q = getPreparedGetVersionMetaEntryByGlobalIDQuery();
    q.bindValue(cGlobalID, globalID);
    executeQuery(q);
    return m_Connection.checkRowCount(q, CDBConnection::eExactlyOneRow);
}

bool CDBAPI::getVersionMetaEntryByGlobalID(const QByteArray &globalID, CDBVersionMetaEntry &entry)
{
    if (!versionMetaExists(globalID))
        return false;
    // No second execution happens: the getter hands back the query that versionMetaExists has just
    // run, still on its row. Running this statement for another id in between would fill the entry
    // from the wrong row.
    entry = metaFromRow(getPreparedGetVersionMetaEntryByGlobalIDQuery());
    return true;
}

// True means that the statement ran, not that it found something. With no rows the list keeps what
// the caller passed in; with rows it is cleared first and holds just this result.
bool CDBAPI::getVersionMetaEntrysByGlobalID(
    const QByteArray &versionGlobalID, QList<CDBVersionMetaEntry> &entries)
{
    QSqlQuery &q = getPreparedGetVersionMetaEntrysByGlobalIDQuery();
    q.bindValue(QStringLiteral(":vGlobalID"), versionGlobalID);
    const bool ran = executeQuery(q);
    if (!q.first())
        return ran;
    entries.clear();
    do
        entries.append(metaFromRow(q));
    while (q.next());
    return ran;
}

// Searches by the space, file, type and name of the key. Just the ids of the entry, space, version
// and file are filled in the results, so these are no full records as metaFromRow gives them. No
// rows leave the list as it was.
bool CDBAPI::getPublishedVersionMetaEntryByFileAndSpaceID(
    const CDBVersionMetaEntry &key, QList<CDBVersionMetaEntry> &entries)
{
    QSqlQuery &q = getPreparedGetPublishedVersionMetaEntryByFileAndSpaceIDQuery();
    q.bindValue(cSpaceID, *key.getVariantSpaceID());
    q.bindValue(cFileID, *key.getVariantFileID());
    q.bindValue(QStringLiteral(":vmType"), *key.getVariantType());
    q.bindValue(QStringLiteral(":vmName"), *key.getVariantName());
    const bool ran = executeQuery(q);
    if (!q.first())
        return ran;
    entries.clear();
    do {
        CDBVersionMetaEntry entry;
        entry.setVariantID(q.value(0));
        entry.setVariantSpaceID(q.value(1));
        entry.setVariantVersionID(q.value(2));
        entry.setVariantFileID(q.value(3));
        entries.append(entry);
    } while (q.next());
    return ran;
}

bool CDBAPI::insertVersionMeta(const CDBVersionMetaEntry &entry, unsigned int &id)
{
    // ":vmID" stays unbound: the server assigns the key.
    QSqlQuery &q = getPreparedInsertVersionMetaEntryQuery();
    q.bindValue(cSpaceID, *entry.getVariantSpaceID());
    q.bindValue(QStringLiteral(":vmVersionID"), *entry.getVariantVersionID());
    q.bindValue(cFileID, *entry.getVariantFileID());
    q.bindValue(QStringLiteral(":vmCreatorID"), *entry.getVariantCreatorID());
    q.bindValue(QStringLiteral(":vmCreated"), *entry.getVariantCreated());
    q.bindValue(QStringLiteral(":vmName"), *entry.getVariantName());
    // The table keeps an empty value as the empty string, never NULL.
    QString value = entry.getValue();
    // A null QString would be bound as SQL NULL. QLatin1String("") gives a string that is empty
    // but not null, so an unset and an empty value are stored alike.
    if (value.isNull())
        value = QLatin1String("");
    q.bindValue(QStringLiteral(":vmValue"), value);
    q.bindValue(QStringLiteral(":vmType"), *entry.getVariantType());
    q.bindValue(cGlobalID, *entry.getVariantGlobalID());
    executeQuery(q);
    m_Connection.getLastInsertID(q, id);
    return true;
}

bool CDBAPI::deleteVersionMetaEntryByGlobalID(unsigned int spaceID, const QByteArray &globalID)
{
    QSqlQuery &q = getPreparedDeleteVersionMetaEntryByGlobalIDQuery();
    q.bindValue(cSpaceID, spaceID);
    q.bindValue(cGlobalID, globalID);
    executeQuery(q);
    // A missing row does not come back as false: the method returns nothing but true, so a wrong
    // count can surface only from this check. The bulk deletes below return their count check
    // instead.
    requireRowsAffected(q, CDBConnection::eExactlyOneRow, __func__);
    return true;
}

// False also covers the plain case that the version had no metadata, so a caller clearing up must
// not take it for a failed statement.
bool CDBAPI::deleteVersionMetaEntries(unsigned int spaceID, unsigned int fileID, unsigned int versionID)
{
    QSqlQuery &q = getPreparedDeleteVersionMetaEntriesQuery();
    q.bindValue(cSpaceID, spaceID);
    q.bindValue(cFileID, fileID);
    q.bindValue(QStringLiteral(":vmVersionID"), versionID);
    executeQuery(q);
    return m_Connection.checkRowsAffected(q, CDBConnection::eAtLeastOneRow);
}

bool CDBAPI::deleteVersionMetaEntriesByFileID(unsigned int spaceID, unsigned int fileID)
{
    QSqlQuery &q = getPreparedDeleteVersionMetaEntriesByFileIDQuery();
    q.bindValue(cSpaceID, spaceID);
    q.bindValue(cFileID, fileID);
    executeQuery(q);
    return m_Connection.checkRowsAffected(q, CDBConnection::eAtLeastOneRow);
}

bool CDBAPI::deleteAllVersionMetaEntries(unsigned int spaceID)
{
    QSqlQuery &q = getPreparedDeleteAllVersionMetaEntriesQuery();
    q.bindValue(cSpaceID, spaceID);
    executeQuery(q);
    return m_Connection.checkRowsAffected(q, CDBConnection::eAtLeastOneRow);
}

// File metadata has placeholders of its own with the prefix fm, so the vm constants for space and
// file do not fit here.
bool CDBAPI::deleteFileMetaEntriesByFileID(unsigned int spaceID, unsigned int fileID)
{
    QSqlQuery &q = getPreparedDeleteFileMetaEntriesByFileIDQuery();
    q.bindValue(QStringLiteral(":fmSpaceID"), spaceID);
    q.bindValue(QStringLiteral(":fmFileID"), fileID);
    executeQuery(q);
    return m_Connection.checkRowsAffected(q, CDBConnection::eAtLeastOneRow);
}

bool CDBAPI::deleteAllFileMetaEntries(unsigned int spaceID)
{
    QSqlQuery &q = getPreparedDeleteAllFileMetaEntriesQuery();
    q.bindValue(QStringLiteral(":fmSpaceID"), spaceID);
    executeQuery(q);
    return m_Connection.checkRowsAffected(q, CDBConnection::eAtLeastOneRow);
}
