// A space's settings and states, and the reads other parts make of space rows.
#include "CDBAPI.h"

#include "threading/LogMessageTemplate.h"

namespace {
// Reads and writes the rows of a space through prepared statements: a method fetches its query by
// reference, binds values by placeholder name, runs it with executeQuery and turns the outcome
// into a return value or output parameters. The writes differ in strictness. Some report only
// whether the statement ran, some return the result of a row count check, and others pass the
// count to requireRowsAffected and then return true. The reads take columns by position, so the
// column order of the prepared statements is part of their contract.
const QString cID = QStringLiteral(":sID");
} // namespace

// The row count decides the result: a space id that matches no row gives false even though the
// statement itself ran.
bool CDBAPI::updateLogPositionForSpace(unsigned int spaceID, QString logPosition)
{
    QSqlQuery &q = getPreparedUpdateLogPositionForSpace();
    q.bindValue(QStringLiteral(":sLogPosition"), logPosition);
    q.bindValue(cID, spaceID);
    executeQuery(q);
    return m_Connection.checkRowsAffected(q, CDBConnection::eExactlyOneRow);
}

// At least one row is enough here, while updateLogPositionForSpace insists on exactly one.
bool CDBAPI::updatSpaceSyncState(unsigned int spaceID, unsigned int syncStatus)
{
    QSqlQuery &q = getPreparedUpdateSpaceSyncState();
    q.bindValue(QStringLiteral(":sSyncStatus"), syncStatus);
    q.bindValue(cID, spaceID);
    executeQuery(q);
    return m_Connection.checkRowsAffected(q, CDBConnection::eAtLeastOneRow);
}

// No space id is bound, so the call cannot single out a space. The result only says that the
// statement ran, whatever number of rows it touched.
bool CDBAPI::setPollIntervall(unsigned int pollInterval)
{
    QSqlQuery &q = getPreparedUpdatePollIntervall();
    q.bindValue(QStringLiteral(":sPollInterval"), pollInterval);
    return executeQuery(q);
}

bool CDBAPI::setRestoreID(unsigned int spaceID, unsigned long long restoreID)
{
    QSqlQuery &q = getPreparedSetRestoreIDQuery();
    // qulonglong is Qt's name for unsigned long long, so the cast picks the QVariant type and
    // loses no digits.
    q.bindValue(QStringLiteral(":sRestoreID"), qulonglong(restoreID));
    q.bindValue(cID, spaceID);
    return executeQuery(q);
}

// Only stores the given value; taking the space's rows away is the work of deleteSpace.
bool CDBAPI::setSpaceDeleted(unsigned int spaceID, unsigned int deleted)
{
    QSqlQuery &q = getPreparedSetSpaceDeleteEntryQuery();
    q.bindValue(QStringLiteral(":sDeleted"), deleted);
    q.bindValue(cID, spaceID);
    return executeQuery(q);
}

bool CDBAPI::deleteSpaceMarkerID(unsigned int spaceID)
{
    QSqlQuery &q = getPreparedDeleteMarker();
    q.bindValue(cID, spaceID);
    return executeQuery(q);
}

bool CDBAPI::setSpaceLocalName(unsigned int spaceID, const QString &localName)
{
    QSqlQuery &q = getPreparedSetSpaceLocalNameByID();
    q.bindValue(QStringLiteral(":sLocalName"), localName);
    q.bindValue(cID, spaceID);
    executeQuery(q);
    // A wrong row count is reported through requireRowsAffected with this method's name, not
    // through the return value: the only value returned is true.
    requireRowsAffected(q, CDBConnection::eExactlyOneRow, __func__,
        CDBAPIErrorCodes::eSecondaryUnexpectedRowsAffected, CDBAPIErrorCodes::cUnexpectedRowsText);
    return true;
}

bool CDBAPI::setSpaceRootPath(unsigned int spaceID, const QString &spaceRoot)
{
    QSqlQuery &q = getPreparedSetSpaceRootByID();
    q.bindValue(QStringLiteral(":sSpaceRoot"), spaceRoot);
    q.bindValue(cID, spaceID);
    executeQuery(q);
    requireRowsAffected(q, CDBConnection::eExactlyOneRow, __func__,
        CDBAPIErrorCodes::eSecondaryUnexpectedRowsAffected, CDBAPIErrorCodes::cUnexpectedRowsText);
    return true;
}

// All depot values go into one statement, so the address and the login that belongs to it change
// together. The global id is cut at its first zero byte, with the array's size as the upper bound:
// the five bytes "abc" plus two zeros are stored as "abc", and an id without a zero byte is taken
// whole.
bool CDBAPI::updateSpaceDepotData(unsigned int spaceID, const QString &url, unsigned int depotType,
    const QByteArray &depotUserName, const QByteArray &depotPassword, const QByteArray &depotGlobalID)
{
    // The depot's global id is kept as text, up to its first zero byte.
    const QString globalID = QString::fromUtf8(
        depotGlobalID.constData(), int(qstrnlen(depotGlobalID.constData(), uint(depotGlobalID.size()))));
    // Never the login or password: they are secrets.
    QV_LOG_DEBUG << "depot data of space" << spaceID << ":" << url << depotType << globalID;
    QSqlQuery &q = getPreparedUpdateSpaceDepotData();
    q.bindValue(QStringLiteral(":sURL"), url);
    q.bindValue(QStringLiteral(":sDepotType"), depotType);
    q.bindValue(QStringLiteral(":sDepotUserName"), depotUserName);
    q.bindValue(QStringLiteral(":sDepotPassword"), depotPassword);
    q.bindValue(QStringLiteral(":sDepotGlobalID"), globalID);
    q.bindValue(cID, spaceID);
    // lastQuery gives the statement as prepared, with placeholders instead of bound values, so
    // this line keeps to the rule above about login and password.
    QV_LOG_DEBUG << q.lastQuery();
    executeQuery(q);
    return m_Connection.checkRowsAffected(q, CDBConnection::eExactlyOneRow);
}

namespace {
// Binds the member look-up of the two space-member updates.
void bindMemberOfSpace(QSqlQuery &q, unsigned int spaceID, const QString &memberGlobalID)
{
    q.bindValue(QStringLiteral(":uGlobalID"), memberGlobalID);
    // The same space id goes in under two names, one for the member look-up and one for the space
    // row that is updated.
    q.bindValue(QStringLiteral(":uSpaceID"), spaceID);
    q.bindValue(cID, spaceID);
}
} // namespace

bool CDBAPI::updateUserInTblSpace(unsigned int spaceID, const QString &userGlobalID)
{
    return inTransaction([&] {
        QSqlQuery &q = getPreparedUpdateUserInTblSpaceQuery();
        bindMemberOfSpace(q, spaceID, userGlobalID);
        executeQuery(q);
        // The name is spelled out because __func__ inside a lambda names the lambda's call
        // operator, not the method around it.
        requireRowsAffected(q, CDBConnection::eExactlyOneRow, "updateUserInTblSpace",
            CDBAPIErrorCodes::eSecondaryUnexpectedRowsAffected, CDBAPIErrorCodes::cUnexpectedRowsText);
        return true;
    });
}

bool CDBAPI::updateOwnerInTblSpace(unsigned int spaceID, const QString &ownerGlobalID)
{
    // The row count is judged inside the transaction, before the update is concluded, as in
    // updateUserInTblSpace.
    return inTransaction([&] {
        QSqlQuery &q = getPreparedUpdateOwnerInTblSpaceQuery();
        bindMemberOfSpace(q, spaceID, ownerGlobalID);
        executeQuery(q);
        requireRowsAffected(q, CDBConnection::eExactlyOneRow, "updateOwnerInTblSpace",
            CDBAPIErrorCodes::eSecondaryUnexpectedRowsAffected, CDBAPIErrorCodes::cUnexpectedRowsText);
        return true;
    });
}

bool CDBAPI::getLogPositionForSpace(unsigned int spaceID, QString &logPosition)
{
    // Cleared first, so that a space without a row does not leave the caller's old position in
    // place.
    logPosition = QString();
    QSqlQuery &q = getPreparedGetLogPositionForSpace();
    q.bindValue(cID, spaceID);
    executeQuery(q);
    // The count check and the reading are separate: with two rows the caller gets false but still
    // the first row's position, with none it gets false and a null string.
    const bool one = m_Connection.checkRowCount(q, CDBConnection::eExactlyOneRow);
    if (q.first())
        logPosition = q.value(0).toString();
    return one;
}

QString CDBAPI::getGlobalUserIDbySpaceID(unsigned int spaceID)
{
    QSqlQuery &q = getPreparedGlobalUserIDBySpaceIDQuery();
    q.bindValue(QStringLiteral(":uSpaceID"), spaceID);
    executeQuery(q);
    // The id is read as bytes and decoded as UTF-8. Without a row the result is a null string;
    // with several, the first row wins.
    return q.first() ? QString::fromUtf8(q.value(0).toByteArray()) : QString();
}

// Borrows the wider statement for transfer data and picks its eighth column, so a change to that
// statement's column list has to be carried over here.
QString CDBAPI::getSpaceMarkerID(unsigned int spaceID)
{
    QSqlQuery &q = getPreparedSpaceDataForTransfer();
    q.bindValue(cID, spaceID);
    executeQuery(q);
    return q.first() ? q.value(7).toString() : QString();
}

bool CDBAPI::getUserInfoBySpaceIDAndUserID(unsigned int spaceID, unsigned int userID, QString &userName,
    QString &regServerName, QString &userGlobalID, QString &spaceGlobalID)
{
    QSqlQuery &q = getPreparedUserInfoQuery();
    QV_LOG_DEBUG << q.lastQuery();
    q.bindValue(QStringLiteral(":uID"), userID);
    q.bindValue(QStringLiteral(":uSpaceID"), spaceID);
    const bool ran = executeQuery(q);
    // The outputs are written only when a row was found, while the result says whether the
    // statement ran. A caller that must tell "no such user" apart has to clear the strings before
    // the call.
    if (q.first()) {
        userName = q.value(0).toString();
        regServerName = q.value(1).toString();
        userGlobalID = QString::fromUtf8(q.value(2).toByteArray());
        spaceGlobalID = QString::fromUtf8(q.value(3).toByteArray());
    }
    return ran;
}

// The two lists run in parallel: entry i of both comes from the same row. False means that no row
// was found, and both lists are then empty.
bool CDBAPI::getSpacesWhereGlobalDeviceIDMissing(
    QString deviceGlobalID, QList<unsigned int> &spaceIDs, QList<unsigned int> &localUserIDs)
{
    spaceIDs.clear();
    localUserIDs.clear();
    QSqlQuery &q = getPreparedSpacesWhereGlobalDeviceIDMissing();
    q.bindValue(QStringLiteral(":dGlobalID"), deviceGlobalID);
    executeQuery(q);
    while (q.next()) {
        spaceIDs << q.value(0).toUInt();
        localUserIDs << q.value(1).toUInt();
    }
    return !spaceIDs.isEmpty();
}

bool CDBAPI::getSpacesWhithUsernames(QList<unsigned int> &spaceIDs, QList<QString> &spaceNames,
    QList<QString> &regServerNames, QList<QString> &userNames)
{
    spaceIDs.clear();
    spaceNames.clear();
    regServerNames.clear();
    userNames.clear();
    QSqlQuery &q = getPreparedSpacesWhithUsernames();
    executeQuery(q);
    // One value goes to each list per row, which keeps the four lists equally long and lets
    // callers join them by index.
    while (q.next()) {
        spaceIDs << q.value(0).toUInt();
        spaceNames << q.value(1).toString();
        regServerNames << q.value(2).toString();
        userNames << q.value(3).toString();
    }
    return !spaceIDs.isEmpty();
}
