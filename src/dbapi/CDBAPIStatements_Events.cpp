// Getters of the statements on the event queues.
#include "CDBAPIGetterDefinitions.h"
#include "CDBAPIStatementCompose.h"
#include "CDBStatement.h"

namespace {

using CDBAPIStatementCompose::numbered;

// Incoming events waiting to be handled (status 1 or 2), oldest first.
QString waitingEventsIn(bool ofOneSpace)
{
    const QByteArray where = ofOneSpace
        ? numbered("EventStatus IN ( %1 , %2 ) AND SpaceID = :einSpaceID", 1, 2).toLatin1()
        : numbered("EventStatus IN ( %1, %2 ) ", 1, 2).toLatin1();
    return CDBStatement::createSqlSelectStatement(
        "tbl_eventin", "ID, SpaceID, EventStatus, Event", where.constData(), nullptr, nullptr, "ID ASC");
}

// Every event of a space that is not at status 0 takes the bound status; an event that waits for
// its creator's join (status 8) is no event of the space yet and keeps waiting.
QString putOffEventsOfSpace()
{
    const QByteArray where
        = numbered("SpaceID = :einSpaceID AND EventStatus > %1 AND EventStatus <> %2 ", 0, 8).toLatin1();
    return CDBStatement::createSqlUpdateStatement(
        "tbl_eventin", "EventStatus = :einEventStatus", where.constData());
}

// The incoming events of a space still to be applied, as the progress shows
// them: waiting events (status 1), without those that record this device's
// own actions (flag bit :einFlags together with our own creator id) and
// without those written silently while the space was joining (flag bit
// :einFlags_1).
QString incomingProgressCount()
{
    const QByteArray where
        = numbered("EventStatus = %1 AND SpaceID = :einSpaceID AND ( Flags & :einFlags = 0 OR "
                   "CreatorID != :einCreatorID ) AND Flags & :einFlags_1 = 0",
            1)
              .toLatin1();
    return CDBStatement::createSqlSelectStatement("tbl_eventin", "count(ID)", where.constData());
}

} // namespace

#include "CDBAPIStatements_Events.def"
