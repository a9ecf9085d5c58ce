// The outbox of notification e-mails to the members of a space.
#include "CDBAPI.h"

namespace {
// These names must match the placeholders in the prepared statements exactly, as the values are
// bound by name.
const QString cSpaceID = QStringLiteral(":nmSpaceID");
const QString cID = QStringLiteral(":nmID");
} // namespace

bool CDBAPI::insertNotificationMessageEntry(const CDBNotificationMessageEntry &entry, unsigned int &ID)
{
    // ":nmID" stays unbound: the server assigns the key.
    QSqlQuery &q = getPreparedInsertNotificationMessageEntryQuery();
    q.bindValue(cSpaceID, *entry.getVariantSpaceID());
    q.bindValue(QStringLiteral(":nmFileID"), *entry.getVariantFileID());
    q.bindValue(QStringLiteral(":nmVersionID"), *entry.getVariantVersionID());
    q.bindValue(QStringLiteral(":nmType"), *entry.getVariantType());
    q.bindValue(QStringLiteral(":nmStatus"), *entry.getVariantStatus());
    q.bindValue(QStringLiteral(":nmCreated"), *entry.getVariantCreated());
    q.bindValue(QStringLiteral(":nmSubject"), *entry.getVariantSubject());
    q.bindValue(QStringLiteral(":nmMessageText"), *entry.getVariantMessageText());
    q.bindValue(QStringLiteral(":nmReceivers"), *entry.getVariantReceivers());
    // The result is kept in a variable because the new key must still be fetched from the same
    // query. The return value speaks for the insert alone.
    const bool ran = executeQuery(q);
    m_Connection.getLastInsertID(q, ID);
    return ran;
}

bool CDBAPI::getNotificationMessageByID(
    unsigned int spaceID, unsigned int ID, CDBNotificationMessageEntry &entry)
{
    // Both IDs are set before the lookup, so after a false result the entry carries them while its
    // other fields are as the caller left them.
    entry.setSpaceID(spaceID);
    entry.setID(ID);
    QSqlQuery &q = getPreparedGetNotificationMessageByIDQuery();
    q.bindValue(cSpaceID, spaceID);
    q.bindValue(cID, ID);
    executeQuery(q);
    if (!m_Connection.checkRowCount(q, CDBConnection::eExactlyOneRow))
        return false;
    QVariantList values;
    // Columns 0 to 9 are passed on by position. The select list and the order that setValues
    // expects have to be changed together, along with this number.
    for (int column = 0; column < 10; ++column)
        values << q.value(column);
    entry.setValues(values);
    return true;
}

// Aims at one particular message, so the row count is enforced by requireRowsAffected instead of
// being returned, unlike in the deletes by version, file or space.
bool CDBAPI::deleteNotificationMessageByID(unsigned int spaceID, unsigned int ID)
{
    QSqlQuery &q = getPreparedDeleteNotificationMessageByIDQuery();
    q.bindValue(cSpaceID, spaceID);
    q.bindValue(cID, ID);
    executeQuery(q);
    requireRowsAffected(q, CDBConnection::eExactlyOneRow, __func__);
    return true;
}

bool CDBAPI::deleteNotificationMessageByVersionID(unsigned int spaceID, unsigned int versionID)
{
    QSqlQuery &q = getPreparedDeleteNotificationMessageByVersionIDQuery();
    q.bindValue(cSpaceID, spaceID);
    q.bindValue(QStringLiteral(":nmVersionID"), versionID);
    executeQuery(q);
    // One version can have several messages, so any number from one up is a success. False can
    // simply mean that there was nothing to delete.
    return m_Connection.checkRowsAffected(q, CDBConnection::eAtLeastOneRow);
}

bool CDBAPI::deleteNotificationMessageByFileID(unsigned int spaceID, unsigned int fileID)
{
    QSqlQuery &q = getPreparedDeleteNotificationMessageByFileIDQuery();
    q.bindValue(cSpaceID, spaceID);
    q.bindValue(QStringLiteral(":nmFileID"), fileID);
    executeQuery(q);
    // As with versions, a file without messages gives false, which callers need not take for a
    // failed query.
    return m_Connection.checkRowsAffected(q, CDBConnection::eAtLeastOneRow);
}

bool CDBAPI::deleteNotificationMessageBySpaceID(unsigned int spaceID)
{
    QSqlQuery &q = getPreparedDeleteNotificationMessageBySpaceIDQuery();
    q.bindValue(cSpaceID, spaceID);
    executeQuery(q);
    // A space whose outbox is already empty gives false as well.
    return m_Connection.checkRowsAffected(q, CDBConnection::eAtLeastOneRow);
}

bool CDBAPI::updateNotificationMessageEntryReceivers(
    unsigned int spaceID, unsigned int ID, const QString &receivers)
{
    QSqlQuery &q = getPreparedUpdateNotificationMessageEntryReceiversQuery();
    // The statement uses the receivers in two places under separate names. Both must be bound to
    // the same text, or the two places would work with different lists.
    q.bindValue(QStringLiteral(":nmReceivers_1"), receivers);
    q.bindValue(cSpaceID, spaceID);
    q.bindValue(cID, ID);
    q.bindValue(QStringLiteral(":nmReceivers"), receivers);
    executeQuery(q);
    requireRowsAffected(q, CDBConnection::eExactlyOneRow, __func__);
    return true;
}

bool CDBAPI::updateNotificationMessageEntryStatus(unsigned int spaceID, unsigned int ID, unsigned int status)
{
    QSqlQuery &q = getPreparedUpdateNotificationMessageEntryStatusQuery();
    // The status is likewise bound twice; a changed statement needs both names kept in step.
    q.bindValue(QStringLiteral(":nmStatus_1"), status);
    q.bindValue(cSpaceID, spaceID);
    q.bindValue(cID, ID);
    q.bindValue(QStringLiteral(":nmStatus"), status);
    executeQuery(q);
    // A count other than one is handled by requireRowsAffected, so this method itself returns
    // nothing but true.
    requireRowsAffected(q, CDBConnection::eExactlyOneRow, __func__);
    return true;
}
