// Named text values of a member (tbl_usermeta): profile values and the
// store-and-forward address of an e-mail invitation.
#include "CDBAPI.h"
#include "CDBUserMetaEntry.h"

namespace {

void bindMember(QSqlQuery &query, unsigned int userID, unsigned int spaceID)
{
    query.bindValue(QStringLiteral(":umUserID"), userID);
    query.bindValue(QStringLiteral(":umSpaceID"), spaceID);
}

} // namespace

bool CDBAPI::setUserMetaEntry(unsigned int userID, unsigned int spaceID, const QString &type,
    const QString &name, const QString &value, unsigned int &metaID)
{
    // No value is ever stored empty: an empty one removes the row.
    if (value.isEmpty()) {
        const bool result = deleteUserMetaEntry(userID, spaceID, type, name);
        metaID = 0;
        return result;
    }
    QSqlQuery &query = getPreparedUpdateUserMetaEntryQuery();
    query.bindValue(QStringLiteral(":umValue"), value);
    bindMember(query, userID, spaceID);
    query.bindValue(QStringLiteral(":umType"), type);
    query.bindValue(QStringLiteral(":umName"), name);
    executeQuery(query);
    // Rows are counted as found, so an unchanged value still counts.
    if (m_Connection.checkRowsAffected(query, CDBConnection::eAtLeastOneRow))
        return true;

    CDBUserMetaEntry entry;
    entry.setSpaceID(spaceID);
    entry.setUserID(userID);
    entry.setType(type);
    entry.setName(name);
    entry.setValue(value);
    return insertUserMetaEntry(entry, metaID);
}

bool CDBAPI::insertUserMetaEntry(const CDBUserMetaEntry &entry, unsigned int &metaID)
{
    // ":umID" stays unbound: the server assigns the key.
    QSqlQuery &query = getPreparedInsertUserMetaEntryQuery();
    query.bindValue(QStringLiteral(":umUserID"), *entry.getVariantUserID());
    query.bindValue(QStringLiteral(":umSpaceID"), *entry.getVariantSpaceID());
    query.bindValue(QStringLiteral(":umType"), *entry.getVariantType());
    query.bindValue(QStringLiteral(":umName"), *entry.getVariantName());
    query.bindValue(QStringLiteral(":umValue"), *entry.getVariantValue());
    const bool result = executeQuery(query);
    m_Connection.getLastInsertID(query, metaID);
    return result;
}

bool CDBAPI::deleteUserMetaEntry(
    unsigned int userID, unsigned int spaceID, const QString &type, const QString &name)
{
    QSqlQuery &query = getPreparedDeleteUserMetaEntryQuery();
    bindMember(query, userID, spaceID);
    query.bindValue(QStringLiteral(":umType"), type);
    query.bindValue(QStringLiteral(":umName"), name);
    executeQuery(query);
    // Several rows for one name are gone as well, but reported.
    return m_Connection.getRowsAffected(query) <= 1;
}

bool CDBAPI::deleteAllUserMetaEntriesByUserIDSpaceID(unsigned int userID, unsigned int spaceID)
{
    QSqlQuery &query = getPreparedDeleteAllUserMetaEntriesByUserIDSpaceIDQuery();
    bindMember(query, userID, spaceID);
    executeQuery(query);
    return m_Connection.checkRowsAffected(query, CDBConnection::eAtLeastOneRow);
}

bool CDBAPI::deleteAllUserMetaEntriesBySpaceID(unsigned int spaceID)
{
    QSqlQuery &query = getPreparedDeleteAllUserMetaEntriesBySpaceIDQuery();
    query.bindValue(QStringLiteral(":umSpaceID"), spaceID);
    executeQuery(query);
    return m_Connection.checkRowsAffected(query, CDBConnection::eAtLeastOneRow);
}

bool CDBAPI::getUserMetaEntriesBySpaceID(
    unsigned int userID, unsigned int spaceID, QList<CDBUserMetaEntry> &entries)
{
    CDBUserMetaEntry entry;
    entry.setUserID(userID);
    entry.setSpaceID(spaceID);
    QSqlQuery &query = getPreparedGetUserMetaEntriesBySpaceIDQuery();
    query.bindValue(QStringLiteral(":umUserID"), *entry.getVariantUserID());
    query.bindValue(QStringLiteral(":umSpaceID"), *entry.getVariantSpaceID());
    executeQuery(query);
    if (!m_Connection.checkRowCount(query, CDBConnection::eAtLeastOneRow))
        return false;
    entries.clear();
    do {
        entry.setVariantID(query.value(0));
        entry.setVariantUserID(query.value(1));
        entry.setVariantSpaceID(query.value(2));
        entry.setVariantType(query.value(3));
        entry.setVariantName(query.value(4));
        entry.setVariantValue(query.value(5));
        entries.append(entry);
    } while (query.next());
    return true;
}
