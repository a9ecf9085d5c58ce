// The members of the spaces (tbl_user): recording, states, rights, look-ups,
// invitations, removal of members that never joined, administrator counts.
#include "CDBAPI.h"
#include "CDBDeviceEntry.h"
#include "CDBUserEntry.h"

#include <utility>

namespace {

const unsigned int cStateNotRegistered = 1;
const unsigned int cStateInvited = 2;
const unsigned int cStateDeclined = 3;

const char *const cProfileType = "QV_USERPROFILE";
const char *const cProfileEmail = "Email";
const char *const cStoreForwardType = "QV_STOREFORWARD";
const char *const cStoreForwardEmail = "SFEmail";

void bindUserValue(QSqlQuery &query, const char *placeholder, const QVariant *value)
{
    query.bindValue(QLatin1String(placeholder), *value);
}

// The placeholders shared by the three status updates.
void bindStatusAndSpace(QSqlQuery &query, const CDBUserEntry &entry)
{
    bindUserValue(query, ":uUserStatus", entry.getVariantUserStatus());
    bindUserValue(query, ":uSpaceID", entry.getVariantSpaceID());
}

void bindAccount(QSqlQuery &query, const CDBUserEntry &entry)
{
    bindUserValue(query, ":uUserName", entry.getVariantUserName());
    bindUserValue(query, ":uRegServerName", entry.getVariantRegServerName());
}

// A value a record does not carry: never set, or an empty text or id.
bool isUnset(const QVariant *value)
{
    if (value->isNull())
        return true;
    if (value->type() == QVariant::String)
        return value->toString().isEmpty();
    if (value->type() == QVariant::ByteArray)
        return value->toByteArray().isEmpty();
    return false;
}

// The global id as the space's owner statement takes it: Latin-1 text up to
// the first zero byte.
QString ownerGlobalIDText(const QByteArray &globalID)
{
    const int end = globalID.indexOf('\0');
    return QString::fromLatin1(end < 0 ? globalID : globalID.left(end));
}

// The row of the space's own member when it is active: its type, the count
// of active administrators and the space's sync status; false leaves the
// outputs as they were.
bool readActiveAdmins(CDBAPI &api, QSqlQuery &query, unsigned int spaceID, unsigned int adminType,
    unsigned int &adminCount, unsigned int &localUserType, unsigned int &syncStatus)
{
    query.bindValue(QStringLiteral(":uSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":uSpaceID_1"), spaceID);
    query.bindValue(QStringLiteral(":uUserType"), adminType);
    api.executeQuery(query);
    if (!api.dbConnection().checkRowCount(query, CDBConnection::eAtLeastOneRow))
        return false;
    localUserType = query.value(0).toUInt();
    adminCount = query.value(1).toUInt();
    syncStatus = query.value(2).toUInt();
    return true;
}

} // namespace

bool CDBAPI::insertUserEntry(const CDBUserEntry &entry, unsigned int &userID)
{
    // ":uID" stays unbound: the server assigns the key.
    QSqlQuery &query = getPreparedInsertUserEntryQuery();
    bindUserValue(query, ":uSpaceID", entry.getVariantSpaceID());
    bindAccount(query, entry);
    bindUserValue(query, ":uRegServerUserID", entry.getVariantRegServerUserID());
    bindUserValue(query, ":uGlobalID", entry.getVariantGlobalID());
    bindUserValue(query, ":uUserType", entry.getVariantUserType());
    bindUserValue(query, ":uUserStatus", entry.getVariantUserStatus());
    const bool result = executeQuery(query);
    m_Connection.getLastInsertID(query, userID);
    return result;
}

bool CDBAPI::updateUserEntry(const CDBUserEntry &entry, unsigned int &userID)
{
    QSqlQuery &query = getPreparedUpdateUserEntryQuery();
    bindAccount(query, entry);
    bindUserValue(query, ":uRegServerUserID", entry.getVariantRegServerUserID());
    bindUserValue(query, ":uGlobalID", entry.getVariantGlobalID());
    bindUserValue(query, ":uUserType", entry.getVariantUserType());
    bindUserValue(query, ":uSpaceID", entry.getVariantSpaceID());
    query.bindValue(QStringLiteral(":uID"), userID);
    return executeQuery(query);
}

bool CDBAPI::updateUserStatusByGlobalID(const CDBUserEntry &entry)
{
    // An empty global id would name every member whose id is not known yet.
    if (entry.getGlobalID().isEmpty())
        return true;
    QSqlQuery &query = getPreparedUpdateUserStatusByGlobalIDEntryQuery();
    bindStatusAndSpace(query, entry);
    bindUserValue(query, ":uGlobalID", entry.getVariantGlobalID());
    return executeQuery(query);
}

bool CDBAPI::updateUserStatusByUserName(const CDBUserEntry &entry)
{
    // Likewise every member without an account (invited by e-mail).
    if (entry.getUserName().isEmpty())
        return true;
    QSqlQuery &query = getPreparedUpdateUserStatusByUserNameEntryQuery();
    bindStatusAndSpace(query, entry);
    bindAccount(query, entry);
    return executeQuery(query);
}

bool CDBAPI::updateUserStatusByUserNameExceptActive(const CDBUserEntry &entry)
{
    if (entry.getUserName().isEmpty())
        return true;
    QSqlQuery &query = getPreparedUpdateUserStatusByUserNameExceptActiveEntryQuery();
    bindStatusAndSpace(query, entry);
    bindAccount(query, entry);
    return executeQuery(query);
}

bool CDBAPI::updateUserEntryUserType(unsigned int userID, unsigned int spaceID, unsigned int userType)
{
    QSqlQuery &query = getPreparedUpdateUserTypeUserEntryQuery();
    query.bindValue(QStringLiteral(":uUserType"), userType);
    query.bindValue(QStringLiteral(":uSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":uID"), userID);
    executeQuery(query);
    requireRowsAffected(query, CDBConnection::eExactlyOneRow, __FUNCTION__,
        CDBAPIErrorCodes::eSecondaryNoOrMultipleEntriesMember);
    return true;
}

bool CDBAPI::deleteZeroSpaceUsers(const CDBUserEntry &entry)
{
    QSqlQuery &query = getPreparedDeleteZeroSpaceUsersEntryQuery();
    bindAccount(query, entry);
    return executeQuery(query);
}

bool CDBAPI::userExistsInAllSpaces(const CDBUserEntry &entry, const QString &email)
{
    QSqlQuery &query = getPreparedUserExistsInAllSpacesForUpdateQuery();
    bindUserValue(query, ":uGlobalID", entry.getVariantGlobalID());
    bindAccount(query, entry);
    for (const char *placeholder : {":uID_1", ":uID_2", ":umUserID_1", ":umUserID_2"})
        bindUserValue(query, placeholder, entry.getVariantID());
    query.bindValue(QStringLiteral(":umValue_1"), email);
    query.bindValue(QStringLiteral(":umValue_2"), email);
    executeQuery(query);
    return m_Connection.checkRowCount(query, CDBConnection::eAtLeastOneRow);
}

bool CDBAPI::ownerExists(unsigned int spaceID)
{
    QSqlQuery &query = getPreparedOwnerExistsQuery();
    query.bindValue(QStringLiteral(":sID"), spaceID);
    executeQuery(query);
    return readAtMostOne(query, __FUNCTION__);
}

bool CDBAPI::userExists(const CDBUserEntry &entry, const QString &email, const QString &oldSFEmail,
    const QString &sfEmail, unsigned int &userID, bool forUpdate)
{
    QSqlQuery &query = forUpdate ? getPreparedUserExistsForUpdateQuery() : getPreparedUserExistsQuery();
    bindUserValue(query, ":uGlobalID", entry.getVariantGlobalID());
    for (const char *placeholder :
        {":uSpaceID_1", ":umSpaceID_1", ":umSpaceID_2", ":umSpaceID_3", ":uSpaceID_4"})
        bindUserValue(query, placeholder, entry.getVariantSpaceID());
    query.bindValue(QStringLiteral(":umValue_1"), email);
    query.bindValue(QStringLiteral(":umValue_2"), oldSFEmail);
    query.bindValue(QStringLiteral(":umValue_3"), sfEmail);
    bindAccount(query, entry);
    executeQuery(query);
    // The union names each matching row once, however many ways it matched.
    if (!readAtMostOne(query, __FUNCTION__))
        return false;
    userID = uintValue(query, 0);
    return true;
}

bool CDBAPI::createOrUpdateUser(CDBUserEntry row, const QString &email, const QString &oldSFEmail,
    const QString &sfEmail, bool noOwnerUpdate, unsigned int &userID)
{
    const unsigned int spaceID = row.getSpaceID();
    unsigned int id = 0;
    unsigned int metaID = 0;
    const bool result = inTransactionAllOrNothing([&] {
        if (userExists(row, email, oldSFEmail, sfEmail, id, true)) {
            // A value the row leaves unset keeps the stored one (an invitation
            // carries neither the global id nor the account's id, an e-mail
            // invitation no user name). An invitation of a known member never
            // replaces a stored name, id or type at all.
            CDBUserEntry update(row);
            QSqlQuery &stored = getPreparedUserEntryByLocalID();
            stored.bindValue(QStringLiteral(":uID"), id);
            stored.bindValue(QStringLiteral(":uSpaceID"), spaceID);
            executeQuery(stored);
            if (stored.first()) {
                auto keep
                    = [&](const QVariant *given, int column, void (CDBUserEntry::*set)(const QVariant &)) {
                          const QVariant value = stored.value(column);
                          if (isUnset(given) || (noOwnerUpdate && !isUnset(&value)))
                              (update.*set)(value);
                      };
                keep(update.getVariantUserName(), 2, &CDBUserEntry::setVariantUserName);
                keep(update.getVariantRegServerName(), 3, &CDBUserEntry::setVariantRegServerName);
                keep(update.getVariantRegServerUserID(), 4, &CDBUserEntry::setVariantRegServerUserID);
                keep(update.getVariantGlobalID(), 5, &CDBUserEntry::setVariantGlobalID);
                keep(update.getVariantUserType(), 6, &CDBUserEntry::setVariantUserType);
            }
            bool r = updateUserEntry(update, id);
            if (!oldSFEmail.isEmpty())
                r = setUserMetaEntry(id, spaceID, QLatin1String(cStoreForwardType),
                    QLatin1String(cStoreForwardEmail), QString(), metaID);
            if (!email.isEmpty())
                r = setUserMetaEntry(
                    id, spaceID, QLatin1String(cProfileType), QLatin1String(cProfileEmail), email, metaID);
            if (!r)
                return false;
            if (!row.getGlobalID().isEmpty())
                return updateUserStatusByGlobalID(row);
            // An invitation leaves an active member active.
            return noOwnerUpdate ? updateUserStatusByUserNameExceptActive(row)
                                 : updateUserStatusByUserName(row);
        }

        deleteZeroSpaceUsers(row);
        bool r = insertUserEntry(row, id);
        if (!email.isEmpty())
            r = setUserMetaEntry(
                id, spaceID, QLatin1String(cProfileType), QLatin1String(cProfileEmail), email, metaID);
        if (!sfEmail.isEmpty())
            r = setUserMetaEntry(id, spaceID, QLatin1String(cStoreForwardType),
                QLatin1String(cStoreForwardEmail), sfEmail, metaID);
        // A member without a global id cannot be named as the owner.
        if (noOwnerUpdate || row.getGlobalID().isEmpty() || ownerExists(spaceID))
            return r;
        return r && updateOwnerInTblSpace(spaceID, ownerGlobalIDText(row.getGlobalID()));
    });
    if (result)
        userID = id;
    return result;
}

bool CDBAPI::insertFirstMemberOfNewSpace(const CDBUserEntry &row, const QString &email, CDBDeviceEntry device,
    unsigned int &userID, unsigned int &deviceID)
{
    const unsigned int spaceID = row.getSpaceID();
    if (row.getGlobalID().isEmpty())
        return false;
    unsigned int id = 0;
    unsigned int newDeviceID = 0;
    const bool result = inTransactionAllOrNothing([&] {
        deleteZeroSpaceUsers(row);
        if (!insertUserEntry(row, id) || id == 0)
            return false;
        unsigned int metaID = 0;
        if (!email.isEmpty()
            && !setUserMetaEntry(
                id, spaceID, QLatin1String(cProfileType), QLatin1String(cProfileEmail), email, metaID))
            return false;
        const QString globalID = ownerGlobalIDText(row.getGlobalID());
        // Exactly one row each, or an exception: an owner already set fails here.
        if (!updateOwnerInTblSpace(spaceID, globalID) || !updateUserInTblSpace(spaceID, globalID))
            return false;
        device.setSpaceID(spaceID);
        device.setUserID(id);
        return insertNewDevice(device, newDeviceID) && newDeviceID != 0;
    });
    if (result) {
        userID = id;
        deviceID = newDeviceID;
    }
    return result;
}

bool CDBAPI::inviteUserByRegServer(unsigned int spaceID, QString userName, QString regServerName,
    unsigned int userType, unsigned int &userID)
{
    CDBUserEntry entry;
    entry.setSpaceID(spaceID);
    entry.setUserName(userName);
    entry.setRegServerName(regServerName);
    entry.setUserType(userType);
    entry.setUserStatus(cStateInvited);
    return createOrUpdateUser(entry, QString(), QString(), QString(), true, userID);
}

bool CDBAPI::inviteUserByEmail(
    unsigned int spaceID, QString email, QString regServerName, unsigned int userType, unsigned int &userID)
{
    // Known by its store-and-forward address until it has an account.
    CDBUserEntry entry;
    entry.setSpaceID(spaceID);
    entry.setRegServerName(regServerName);
    entry.setUserType(userType);
    entry.setUserStatus(cStateNotRegistered);
    return createOrUpdateUser(entry, QString(), QString(), email, true, userID);
}

bool CDBAPI::deleteInactiveUser(unsigned int spaceID, unsigned int userID)
{
    return inTransactionAllOrNothing([&] {
        QSqlQuery &member = getPreparedGetUserByIDEntry();
        member.bindValue(QStringLiteral(":uSpaceID"), spaceID);
        member.bindValue(QStringLiteral(":uID"), userID);
        executeQuery(member);
        if (!m_Connection.checkRowCount(member, CDBConnection::eExactlyOneRow))
            return false;
        CDBUserEntry entry;
        entry.setID(userID);
        entry.setVariantUserName(member.value(2));
        entry.setVariantRegServerName(member.value(3));
        entry.setVariantGlobalID(member.value(4));
        const QString email = member.value(6).toString();

        // Only a member that never joined goes; an active, left or kicked one
        // stays a member of the space with its metadata.
        QSqlQuery &state = getPreparedUserEntryByLocalID();
        state.bindValue(QStringLiteral(":uID"), userID);
        state.bindValue(QStringLiteral(":uSpaceID"), spaceID);
        executeQuery(state);
        if (!state.first())
            return false;
        const unsigned int status = uintValue(state, 7);
        if (state.value(7).isNull() || status < cStateNotRegistered || status > cStateDeclined)
            return false;

        const bool elsewhere = userExistsInAllSpaces(entry, email);
        // The deletion takes only a member still invited (1 or 2).
        QSqlQuery &removal = (entry.getUserName().isEmpty() && !email.isEmpty()) || elsewhere
            ? getPreparedDeleteUsersEntryQuery()
            : getPreparedSetUserToSpaceIDZeroQuery();
        removal.bindValue(QStringLiteral(":uSpaceID"), spaceID);
        removal.bindValue(QStringLiteral(":uID"), userID);
        executeQuery(removal);
        if (!m_Connection.checkRowsAffected(removal, CDBConnection::eExactlyOneRow))
            return false;
        // A member without metadata is removed all the same.
        deleteAllUserMetaEntriesByUserIDSpaceID(userID, spaceID);
        return true;
    });
}

bool CDBAPI::getActiveAdmins(unsigned int spaceID, unsigned int adminType, unsigned int &adminCount,
    unsigned int &localUserType, unsigned int &syncStatus)
{
    return readActiveAdmins(*this, getPreparedActiveAdminsEntryQuery(), spaceID, adminType, adminCount,
        localUserType, syncStatus);
}

bool CDBAPI::getActiveAdminsForSpaceLeave(unsigned int spaceID, unsigned int adminType,
    unsigned int &adminCount, unsigned int &localUserType, unsigned int &syncStatus)
{
    return readActiveAdmins(*this, getPreparedActiveAdminsForSpaceLeaveEntryQuery(), spaceID, adminType,
        adminCount, localUserType, syncStatus);
}

bool CDBAPI::getUserIDByUserName(unsigned int spaceID, const QString &userName, unsigned int &userID)
{
    if (userName.isEmpty())
        return false;
    QSqlQuery &query = getPreparedUserIDsByUserNameQuery();
    query.bindValue(QStringLiteral(":uSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":uUserName"), userName);
    if (!executeQuery(query))
        return false;
    // The column compares without letter case; only the exact name is the member.
    while (query.next()) {
        if (query.value(1).toString() == userName) {
            userID = query.value(0).toUInt();
            return true;
        }
    }
    return false;
}
