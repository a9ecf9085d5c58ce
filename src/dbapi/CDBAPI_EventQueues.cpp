// The incoming and outgoing event queues (tbl_eventin, tbl_eventout). The
// serialised events are bound and read as bytes and never written to the
// log: the statements that carry them are placeholder texts, and the
// connection describes bound bytes only by their length.
#include "CDBAPI.h"
#include "CDBEventInEntry.h"
#include "CDBEventOutEntry.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

namespace {

const int cEventOutResetState = 1;

// The claim of the outgoing queue. The waiting events of the space are
// locked and then marked by their ids, in one transaction: so the claimer
// knows exactly which events it took. Rows locked by another claim (or by
// a producer's transaction not yet committed) are skipped, never waited for:
// two builders claiming at once get disjoint batches, and nothing uncommitted
// is packed.
const char *const cLockWaitingEventsOut
    = "SELECT ID FROM tbl_eventout WHERE SpaceID = :eoutSpaceID AND EventStatus = 1 "
      "ORDER BY ID LIMIT 500 FOR UPDATE SKIP LOCKED";
const char *const cMarkEventsOut = "UPDATE tbl_eventout SET EventStatus = :eoutEventStatus "
                                   "WHERE EventStatus = 1 AND ID IN ( :eoutID )";
const char *const cClaimedEventsOut
    = "SELECT ID, SpaceID, EventStatus, Event FROM tbl_eventout "
      "WHERE EventStatus = 2 AND SpaceID = :eoutSpaceID AND ID IN ( :eoutID ) "
      "ORDER BY ID ASC";

// Appends one record per row of "ID, SpaceID, EventStatus, Event".
template <typename Entry> bool appendEvents(QSqlQuery &query, QList<Entry> &list)
{
    while (query.next()) {
        Entry entry;
        entry.setID(query.value(0).toUInt());
        entry.setSpaceID(query.value(1).toUInt());
        entry.setEventStatus(query.value(2).toUInt());
        entry.setEvent(query.value(3).toByteArray());
        list.append(entry);
    }
    return !list.isEmpty();
}

} // namespace

// ---- outgoing queue --------------------------------------------------------------

bool CDBAPI::insertEventOut(
    unsigned int spaceID, const QByteArray &event, unsigned int &eventID, unsigned int state)
{
    QSqlQuery &query = getPreparedInsertEventOut();
    query.bindValue(QStringLiteral(":eoutSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":eoutEventStatus"), state);
    query.bindValue(QStringLiteral(":eoutEvent"), event);
    if (!executeQuery(query))
        return false;
    const bool read = m_Connection.getLastInsertID(query, eventID);
    if (eventID == 0)
        qvThrowAssert("eventID", __FILE__, __LINE__);
    return read;
}

bool CDBAPI::updateEventsStateOut(unsigned int spaceID, unsigned int state)
{
    // A failed claim leaves this object with an empty one: never with the
    // batch of an earlier build, nor with all claimed events of the space.
    m_ClaimedEventsOut.insert(spaceID, QVariantList());
    const QVariantList claimed = inTransaction([&] {
        QVariantList ids;
        CDBPreparedStatement lock;
        lock.prepare(m_Connection.getDriver(), QString::fromLatin1(cLockWaitingEventsOut));
        QSqlQuery locked;
        executeExpanded(lock, {{QStringLiteral(":eoutSpaceID"), spaceID}}, locked);
        while (locked.next())
            ids.append(locked.value(0).toUInt());
        if (ids.isEmpty())
            return ids;
        CDBPreparedStatement mark;
        mark.prepare(m_Connection.getDriver(), QString::fromLatin1(cMarkEventsOut));
        QSqlQuery marked;
        executeExpanded(
            mark, {{QStringLiteral(":eoutEventStatus"), state}, {QStringLiteral(":eoutID"), ids}}, marked);
        // The rows are locked by this transaction: each id must be marked.
        if (m_Connection.getRowsAffected(marked) != ids.size())
            throwRowRule(__FUNCTION__, CDBAPIErrorCodes::ePrimaryUnexpectedRows,
                CDBAPIErrorCodes::eSecondaryUnexpectedRowsAffected, CDBAPIErrorCodes::cUnexpectedRowsText);
        return ids;
    });
    m_ClaimedEventsOut.insert(spaceID, claimed);
    return true;
}

bool CDBAPI::getEventsOutList(QList<CDBEventOutEntry> &list, unsigned int spaceID)
{
    const auto claim = m_ClaimedEventsOut.constFind(spaceID);
    if (claim == m_ClaimedEventsOut.constEnd()) {
        QSqlQuery &query = getPreparedGetNewEventsOut();
        query.bindValue(QStringLiteral(":eoutSpaceID"), spaceID);
        executeQuery(query);
        return appendEvents(query, list);
    }
    if (claim->isEmpty())
        return !list.isEmpty();
    CDBPreparedStatement select;
    select.prepare(m_Connection.getDriver(), QString::fromLatin1(cClaimedEventsOut));
    QSqlQuery query;
    executeExpanded(
        select, {{QStringLiteral(":eoutSpaceID"), spaceID}, {QStringLiteral(":eoutID"), *claim}}, query);
    return appendEvents(query, list);
}

bool CDBAPI::deleteEventsOut(QList<QVariant> ids)
{
    QSqlQuery query;
    if (!executeExpanded(getPreparedDeleteEventsOut(), {{QStringLiteral(":eoutID"), QVariant(ids)}}, query))
        return false;
    return m_Connection.getRowsAffected(query) == ids.size();
}

bool CDBAPI::deleteEventOut(unsigned int spaceID, unsigned int eventID)
{
    QSqlQuery &query = getPreparedDeleteEventOut();
    query.bindValue(QStringLiteral(":eoutSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":eoutID"), eventID);
    return executeQuery(query);
}

bool CDBAPI::resetEventTableOut()
{
    QSqlQuery &query = getPreparedUpdateEventStatusAllOut();
    query.bindValue(QStringLiteral(":eoutEventStatus"), cEventOutResetState);
    const bool ran = executeQuery(query);
    // Every claim is void now, this object's own included.
    m_ClaimedEventsOut.clear();
    return ran;
}

// ---- incoming queue --------------------------------------------------------------

bool CDBAPI::insertEventIn(unsigned int spaceID, const QByteArray &event, unsigned int &eventID,
    unsigned int flags, const QByteArray &creatorID, unsigned int state)
{
    QSqlQuery &query = getPreparedInsertEventIn();
    query.bindValue(QStringLiteral(":einSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":einEventStatus"), state);
    query.bindValue(QStringLiteral(":einEvent"), event);
    query.bindValue(QStringLiteral(":einFlags"), flags);
    query.bindValue(QStringLiteral(":einCreatorID"), creatorID);
    if (!executeQuery(query))
        return false;
    const bool read = m_Connection.getLastInsertID(query, eventID);
    if (eventID == 0)
        qvThrowAssert("eventID", __FILE__, __LINE__);
    return read;
}

bool CDBAPI::updateEventIn(
    unsigned int spaceID, unsigned int eventID, const QByteArray &event, unsigned int state)
{
    QSqlQuery &query = getPreparedUpdateEventIn();
    query.bindValue(QStringLiteral(":einEvent"), event);
    query.bindValue(QStringLiteral(":einEventStatus"), state);
    query.bindValue(QStringLiteral(":einSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":einID"), eventID);
    if (!executeQuery(query))
        return false;
    requireRowsAffected(query, CDBConnection::eExactlyOneRow, __FUNCTION__);
    return true;
}

bool CDBAPI::updateEventInState(unsigned int spaceID, unsigned int eventID, unsigned int state)
{
    QSqlQuery &query = getPreparedUpdateEventStatusInByIDQuery();
    query.bindValue(QStringLiteral(":einEventStatus"), state);
    query.bindValue(QStringLiteral(":einSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":einID"), eventID);
    query.bindValue(QStringLiteral(":einEventStatus_1"), state);
    if (!executeQuery(query))
        return false;
    requireRowsAffected(query, CDBConnection::eExactlyOneRow, __FUNCTION__);
    return true;
}

bool CDBAPI::updateEventsStateIn(unsigned int spaceID, unsigned int state)
{
    QSqlQuery &query = getPreparedUpdateEventStatusIn();
    query.bindValue(QStringLiteral(":einEventStatus"), state);
    query.bindValue(QStringLiteral(":einSpaceID"), spaceID);
    return executeQuery(query);
}

bool CDBAPI::updateEventsStateInByOldState(unsigned int spaceID, unsigned int newState, unsigned int oldState)
{
    QSqlQuery &query = getPreparedUpdateEventStatusInByOldState();
    query.bindValue(QStringLiteral(":einEventStatus"), newState);
    query.bindValue(QStringLiteral(":einSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":einEventStatus_1"), oldState);
    return executeQuery(query);
}

bool CDBAPI::getAllEventsInList(QList<CDBEventInEntry> &list)
{
    QSqlQuery &query = getPreparedGetAllEventsIn();
    executeQuery(query);
    return appendEvents(query, list);
}

bool CDBAPI::getAllEventsInListBySpaceID(unsigned int spaceID, QList<CDBEventInEntry> &list)
{
    QSqlQuery &query = getPreparedGetAllEventsInBySpaceID();
    query.bindValue(QStringLiteral(":einSpaceID"), spaceID);
    executeQuery(query);
    return appendEvents(query, list);
}

bool CDBAPI::getAllEventsInDelayedList(QList<CDBEventInEntry> &list, unsigned int state)
{
    QSqlQuery &query = getPreparedGetAllDelayedEventsIn();
    query.bindValue(QStringLiteral(":einEventStatus"), state);
    executeQuery(query);
    return appendEvents(query, list);
}

bool CDBAPI::deleteEventIn(unsigned int spaceID, unsigned int eventID)
{
    bool deleted = false;
    if (!deleteEventIn(spaceID, eventID, deleted))
        return false;
    // An event already gone (or handled by another thread) is no error.
    if (!deleted)
        QV_LOG_WARNING << QStringLiteral("[%1]\nQuery: %2")
                              .arg(m_Connection.getConnectionName(), m_Connection.getLastQuery());
    return true;
}

bool CDBAPI::deleteEventIn(unsigned int spaceID, unsigned int eventID, bool &deleted)
{
    deleted = false;
    QSqlQuery &query = getPreparedDeleteEventIn();
    query.bindValue(QStringLiteral(":einSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":einID"), eventID);
    if (!executeQuery(query))
        return false;
    deleted = m_Connection.checkRowsAffected(query, CDBConnection::eExactlyOneRow);
    return true;
}

bool CDBAPI::deleteEventsInByState(unsigned int spaceID, unsigned int state)
{
    QSqlQuery &query = getPreparedDeleteEventsInByStateQuery();
    query.bindValue(QStringLiteral(":einSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":einEventStatus"), state);
    return executeQuery(query);
}

bool CDBAPI::hasEarlierEventIn(unsigned int spaceID, unsigned int eventID)
{
    QSqlQuery query(m_Connection.getConnection());
    if (!query.prepare(
            QStringLiteral("SELECT COUNT(*) FROM tbl_eventin WHERE SpaceID = :einSpaceID AND ID < :einID")))
        m_Connection.checkLastError(query);
    query.bindValue(QStringLiteral(":einSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":einID"), eventID);
    return executeQuery(query) && query.next() && query.value(0).toLongLong() > 0;
}
