// This device's own changes of an entry that have not come back from the space's log yet. A
// single counter cannot tell a change lost on its way (never sent, dropped) from one still in
// flight, so each change keeps a row of its own: a read-back settles its row and the older ones,
// and only a row recorded after the change read back makes that read-back an outrun one.
#include "CDBAPI.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QVariant>

namespace {

// The event time stamp as stored: milliseconds since 1970 UTC, NULL for none.
QVariant eventTimeValue(const QDateTime &eventTime)
{
    return eventTime.isValid() ? QVariant(qlonglong(eventTime.toMSecsSinceEpoch()))
                               : QVariant(QVariant::LongLong);
}

void bindEntry(QSqlQuery &query, unsigned int spaceID, unsigned int fileID)
{
    query.bindValue(QStringLiteral(":ocSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":ocFileID"), fileID);
}

} // namespace

bool CDBAPI::addOwnChangeRow(unsigned int spaceID, unsigned int fileID, const QDateTime &eventTime)
{
    QSqlQuery &query = getPreparedInsertOwnChangeQuery();
    bindEntry(query, spaceID, fileID);
    query.bindValue(QStringLiteral(":ocEventTime"), eventTimeValue(eventTime));
    executeQuery(query);
    return true;
}

bool CDBAPI::recordOwnChange(unsigned int spaceID, unsigned int fileID, const QDateTime &eventTime)
{
    return inTransaction(
        [&] { return incNameConfirmed(spaceID, fileID) && addOwnChangeRow(spaceID, fileID, eventTime); });
}

bool CDBAPI::isNewerOwnChangePending(
    unsigned int spaceID, unsigned int fileID, const QDateTime &eventTime, bool &newer)
{
    newer = false;
    QSqlQuery &match = getPreparedMatchOwnChangeQuery();
    bindEntry(match, spaceID, fileID);
    match.bindValue(QStringLiteral(":ocEventTime"), eventTimeValue(eventTime));
    executeQuery(match);
    const unsigned int rowID = match.next() ? uintValue(match, 0) : 0;
    match.finish();

    if (rowID != 0) {
        QSqlQuery &after = getPreparedCountOwnChangesAfterIDQuery();
        bindEntry(after, spaceID, fileID);
        after.bindValue(QStringLiteral(":ocID"), rowID);
        executeQuery(after);
        newer = after.next() && uintValue(after, 0) > 0;
        after.finish();
        return true;
    }
    if (!eventTime.isValid())
        return true;
    QSqlQuery &later = getPreparedCountOwnChangesAfterTimeQuery();
    bindEntry(later, spaceID, fileID);
    later.bindValue(QStringLiteral(":ocEventTime"), eventTimeValue(eventTime));
    executeQuery(later);
    newer = later.next() && uintValue(later, 0) > 0;
    later.finish();
    return true;
}

bool CDBAPI::settleOwnChange(unsigned int spaceID, unsigned int fileID, const QDateTime &eventTime)
{
    return inTransaction([&] {
        QSqlQuery &match = getPreparedMatchOwnChangeQuery();
        bindEntry(match, spaceID, fileID);
        match.bindValue(QStringLiteral(":ocEventTime"), eventTimeValue(eventTime));
        executeQuery(match);
        const unsigned int rowID = match.next() ? uintValue(match, 0) : 0;
        match.finish();

        // The change read back counts once even without a row of its own (a count set before
        // rows were kept).
        int lowered = rowID != 0 ? 0 : 1;
        if (rowID != 0) {
            QSqlQuery &upTo = getPreparedDeleteOwnChangesUpToIDQuery();
            bindEntry(upTo, spaceID, fileID);
            upTo.bindValue(QStringLiteral(":ocID"), rowID);
            executeQuery(upTo);
            lowered += qMax(0, m_Connection.getRowsAffected(upTo));
        } else if (eventTime.isValid()) {
            QSqlQuery &before = getPreparedDeleteOwnChangesBeforeTimeQuery();
            bindEntry(before, spaceID, fileID);
            before.bindValue(QStringLiteral(":ocEventTime"), eventTimeValue(eventTime));
            executeQuery(before);
            lowered += qMax(0, m_Connection.getRowsAffected(before));
        }
        return lowerNameConfirmedByOwnChanges(spaceID, fileID, lowered);
    });
}

bool CDBAPI::dropOwnChange(unsigned int spaceID, unsigned int fileID, const QDateTime &eventTime)
{
    return inTransaction([&] {
        QSqlQuery &drop = getPreparedDeleteOwnChangeByTimeQuery();
        bindEntry(drop, spaceID, fileID);
        drop.bindValue(QStringLiteral(":ocEventTime"), eventTimeValue(eventTime));
        executeQuery(drop);
        const int dropped = qMax(0, m_Connection.getRowsAffected(drop));
        return dropped == 0 || lowerNameConfirmedByOwnChanges(spaceID, fileID, dropped);
    });
}

bool CDBAPI::deleteOwnChangesOfEntry(unsigned int spaceID, unsigned int fileID)
{
    QSqlQuery &query = getPreparedDeleteOwnChangesByFileIDQuery();
    bindEntry(query, spaceID, fileID);
    executeQuery(query);
    return true;
}

bool CDBAPI::lowerNameConfirmedByOwnChanges(unsigned int spaceID, unsigned int fileID, int lowered)
{
    QSqlQuery &query = getPreparedLowerNameConfirmedByOwnChangesQuery();
    bindEntry(query, spaceID, fileID);
    query.bindValue(QStringLiteral(":ocLowered"), lowered);
    query.bindValue(QStringLiteral(":fSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":fID"), fileID);
    executeQuery(query);
    return true;
}
