// The space-model access object's updates of tbl_space and its look-ups and
// counts over spaces, versions and the event and transfer queues.
#include "CDBSpaceModelAPI.h"

#include "IniFile/CGlobalData.h"

#include <QSqlQuery>
#include <QVariant>

namespace {

// Flag bits of the incoming events that the progress count leaves out for
// this installation's own events, and always.
const unsigned int cOwnEventFlag = 1;
// The values 1 and 2 are separate bits, so a flags value of 3 carries both. Each is bound to a
// placeholder of its own in getEventsInCountBySpaceID, this one to :einFlags_1; swapping them
// would change which events are counted.
const unsigned int cExcludedEventFlag = 2;

} // namespace

// ---- depot data -------------------------------------------------------------------

bool CDBSpaceModelAPI::updateSpaceDepotDataByGlobalSpaceID(const QByteArray &globalSpaceID,
    const QString &depotLocation, quint32 depotType, const QByteArray &depotUserName,
    const QByteArray &depotPassword)
{
    // The getter returns a reference to a statement that outlives this call, and a QSqlQuery keeps
    // its bound values. Each placeholder is therefore bound again on every call; one left out
    // would go in with the value of an earlier call.
    QSqlQuery &query = getPreparedUpdateSpaceDepotDataByGlobalSpaceID();
    query.bindValue(QStringLiteral(":sGlobalID"), globalSpaceID);
    query.bindValue(QStringLiteral(":sURL"), depotLocation);
    query.bindValue(QStringLiteral(":sDepotType"), depotType);
    query.bindValue(QStringLiteral(":sDepotUserName"), depotUserName);
    query.bindValue(QStringLiteral(":sDepotPassword"), depotPassword);
    // This method checks no row count, unlike setSpaceError and setSpaceState, so true means that
    // the statement ran and not that a space had this id.
    return executeQuery(query);
}

// Takes the same four depot values as updateSpaceDepotDataByGlobalSpaceID but selects by the
// depot's id. The two keys are bound as different types: the space id as a byte array, the depot
// id as a string.
bool CDBSpaceModelAPI::updateSpaceDepotDataByGlobalDepotID(const QByteArray &globalDepotID,
    const QString &depotLocation, quint32 depotType, const QByteArray &depotUserName,
    const QByteArray &depotPassword)
{
    QSqlQuery &query = getPreparedUpdateSpaceDepotDataByGlobalDepotID();
    // DepotGlobalID is a text column: the id's bytes, one character each.
    query.bindValue(QStringLiteral(":sDepotGlobalID"), QString::fromLatin1(globalDepotID));
    query.bindValue(QStringLiteral(":sURL"), depotLocation);
    query.bindValue(QStringLiteral(":sDepotType"), depotType);
    query.bindValue(QStringLiteral(":sDepotUserName"), depotUserName);
    query.bindValue(QStringLiteral(":sDepotPassword"), depotPassword);
    return executeQuery(query);
}

// Binds only the URL and the depot type next to the key. A change of user name or password has to
// go through one of the two depot data updates above.
bool CDBSpaceModelAPI::updateSpaceDepotURLByGlobalSpaceID(
    const QByteArray &globalSpaceID, quint32 depotType, const QString &url)
{
    QSqlQuery &query = getPreparedUpdateSpaceURLByGlobalSpaceID();
    query.bindValue(QStringLiteral(":sGlobalID"), globalSpaceID);
    query.bindValue(QStringLiteral(":sURL"), url);
    query.bindValue(QStringLiteral(":sDepotType"), depotType);
    return executeQuery(query);
}

// ---- per-space columns ------------------------------------------------------------

bool CDBSpaceModelAPI::setSpaceTransferState(quint32 spaceID, quint32 enabled)
{
    QSqlQuery &query = getPreparedSetSpaceTranserState();
    query.bindValue(QStringLiteral(":sID"), spaceID);
    query.bindValue(QStringLiteral(":sTransferEnabled"), enabled);
    return executeQuery(query);
}

bool CDBSpaceModelAPI::setSpaceSyncStatus(quint32 spaceID, quint32 status)
{
    QSqlQuery &query = getPreparedSetSpaceSyncState();
    query.bindValue(QStringLiteral(":sID"), spaceID);
    query.bindValue(QStringLiteral(":sSyncStatus"), status);
    return executeQuery(query);
}

bool CDBSpaceModelAPI::setDownloadContent(quint32 spaceID, quint32 content)
{
    QSqlQuery &query = getPreparedSetDownloadContent();
    query.bindValue(QStringLiteral(":sID"), spaceID);
    query.bindValue(QStringLiteral(":sDownloadContent"), content);
    return executeQuery(query);
}

bool CDBSpaceModelAPI::setSpaceVersion(quint32 spaceID, quint32 version)
{
    QSqlQuery &query = getPreparedSetSpaceVersion();
    query.bindValue(QStringLiteral(":sID"), spaceID);
    query.bindValue(QStringLiteral(":sSpaceVersion"), version);
    // The statement has two placeholders for the version, and both must get the same value. When
    // this is changed, change the two bindings together.
    query.bindValue(QStringLiteral(":sSpaceVersion_1"), version);
    return executeQuery(query);
}

bool CDBSpaceModelAPI::setSpaceError(quint32 spaceID, quint32 error)
{
    QSqlQuery &query = getPreparedSetSpaceError();
    query.bindValue(QStringLiteral(":sID"), spaceID);
    query.bindValue(QStringLiteral(":sSpaceError"), error);
    // Two checks in this order: a failed statement ends here, as its row count would mean nothing.
    // An UPDATE that matches no row still runs without an error, so only the count below can tell
    // an unknown spaceID.
    if (!executeQuery(query))
        return false;
    return m_Connection.checkRowsAffected(query, CDBConnection::eExactlyOneRow);
}

bool CDBSpaceModelAPI::setSpaceState(quint32 spaceID, quint32 state)
{
    QSqlQuery &query = getPreparedSetSpaceState();
    query.bindValue(QStringLiteral(":sID"), spaceID);
    query.bindValue(QStringLiteral(":sSpaceStatus"), state);
    if (!executeQuery(query))
        return false;
    // As in setSpaceError, the state counts as set only if exactly one row was affected.
    return m_Connection.checkRowsAffected(query, CDBConnection::eExactlyOneRow);
}

// ---- look-ups and counts ------------------------------------------------------------

int CDBSpaceModelAPI::getSpaceIDs(QList<quint32> &ids)
{
    // Found ids are appended and the list is not cleared, so entries the caller already had stay
    // in front. The return value counts only the ids added here, and it is 0 for a failed query as
    // well as for no spaces.
    QSqlQuery &query = getPreparedSpaceIDsEntryQuery();
    if (!executeQuery(query))
        return 0;
    if (!m_Connection.checkRowCount(query, CDBConnection::eAtLeastOneRow))
        return 0;
    int appended = 0;
    // The loop reads a row before it first calls next(), so it relies on checkRowCount having left
    // the query on the first row. A plain while (query.next()) here would lose that row.
    do {
        ids.append(query.value(0).toUInt());
        ++appended;
    } while (query.next());
    return appended;
}

quint32 CDBSpaceModelAPI::getSpaceIDForGlobalVersionID(const QString &globalVersionID)
{
    QSqlQuery &query = getPreparedSpaceIDForGlobalVersionID();
    // Global ids are bytes in the version table.
    query.bindValue(QStringLiteral(":vGlobalID"), globalVersionID.toLatin1());
    // A failed query and an unknown version both give 0, so callers must treat 0 as "no space" and
    // not as an id.
    if (!executeQuery(query) || !query.first())
        return 0;
    return query.value(0).toUInt();
}

bool CDBSpaceModelAPI::uploadPackageExists(quint32 spaceID, QString file)
{
    QSqlQuery &query = getPreparedUploadPackageExists();
    query.bindValue(QStringLiteral(":toutSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":toutFile"), file);
    // The row's content does not matter, only that there is one. False also stands for a failed
    // query, so it does not prove that the package is absent.
    return executeQuery(query) && query.next();
}

namespace {

// The first column of the first row of a count, 0 without a row.
int firstCount(QSqlQuery &query)
{
    // Expects a query that was just executed and still stands before its first row. A second call
    // on the same result would move on to the next row and normally give 0.
    return query.next() ? query.value(0).toInt() : 0;
}

} // namespace

int CDBSpaceModelAPI::getTransferOutCountBySpaceID(quint32 spaceID)
{
    QSqlQuery &query = getPreparedTransferOutCountBySpaceID();
    query.bindValue(QStringLiteral(":toutSpaceID"), spaceID);
    // The sum over no rows is NULL, which reads as 0.
    return executeQuery(query) ? firstCount(query) : 0;
}

int CDBSpaceModelAPI::getEventsOutCountBySpaceID(quint32 spaceID)
{
    QSqlQuery &query = getPreparedEventOutCountBySpaceID();
    query.bindValue(QStringLiteral(":eoutSpaceID"), spaceID);
    // A failed query reads as 0, just like an empty queue; the other counts here do the same.
    return executeQuery(query) ? firstCount(query) : 0;
}

int CDBSpaceModelAPI::getMessagesUploadCountBySpaceID(quint32 spaceID)
{
    QSqlQuery &query = getPreparedMessageUploadCountBySpaceID();
    query.bindValue(QStringLiteral(":toutSpaceID"), spaceID);
    return executeQuery(query) ? firstCount(query) : 0;
}

int CDBSpaceModelAPI::getEventsInCountBySpaceID(quint32 spaceID)
{
    QSqlQuery &query = getPreparedEventInCountBySpaceID();
    query.bindValue(QStringLiteral(":einSpaceID"), spaceID);
    // CreatorID holds the creating device's global id as bytes.
    query.bindValue(QStringLiteral(":einCreatorID"), QV2GlobalData()->getGlobalDeviceID().toLatin1());
    query.bindValue(QStringLiteral(":einFlags"), cOwnEventFlag);
    query.bindValue(QStringLiteral(":einFlags_1"), cExcludedEventFlag);
    return executeQuery(query) ? firstCount(query) : 0;
}
