// This device's own changes of an entry that have not come back from the space's log yet. A
// single counter cannot tell a change lost on its way (never sent, dropped) from one still in
// flight, so each change keeps a row of its own: a read-back settles its row and the older ones,
// and only a row recorded after the change read back makes that read-back an outrun one.
//
// A change can also be lost after it was packaged. Each row carries the package it went out in,
// and this device's packages of a space reach the log in the order they were made (one package of
// the space uploads at a time, in row order, also after a restart), so the read-back of one package
// ends the rows of the earlier ones for good. Should a late event of an earlier package still come
// back, it settles like a read-back whose row is gone: the counter never goes below the rows left.
#include "CDBAPI.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QStringList>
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

// The row a read-back stands for (0: none), its package mark (NULL: none) and whether the space
// holds rows of earlier packages.
struct SOwnChangeMatch
{
    unsigned int rowID = 0;
    QVariant package;
    bool earlierPackages = false;
};

SOwnChangeMatch readOwnChangeMatch(QSqlQuery &match)
{
    SOwnChangeMatch found;
    if (match.next()) {
        found.rowID = match.value(0).toUInt();
        if (!match.value(1).isNull())
            found.package = QVariant(match.value(1).toUInt());
        found.earlierPackages = match.value(2).toInt() != 0;
    }
    match.finish();
    return found;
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

bool CDBAPI::markOwnChangesPackaged(unsigned int spaceID, unsigned int package, const QStringList &keys)
{
    if (keys.isEmpty() || package == 0)
        return true;
    QVariantList values;
    for (const QString &key : keys)
        values.append(QVariant(key));
    QSqlQuery query;
    return executeExpanded(getPreparedMarkOwnChangesPackaged(),
        {{QStringLiteral(":ocPackage"), package}, {QStringLiteral(":ocSpaceID"), spaceID},
            {QStringLiteral(":ocKeys"), QVariant(values)}},
        query);
}

QString CDBAPI::ownChangeKey(unsigned int fileID, const QDateTime &eventTime)
{
    return QStringLiteral("%1/%2").arg(fileID).arg(eventTime.toMSecsSinceEpoch());
}

bool CDBAPI::isNewerOwnChangePending(
    unsigned int spaceID, unsigned int fileID, const QDateTime &eventTime, bool &newer)
{
    newer = false;
    QSqlQuery &match = getPreparedMatchOwnChangeQuery();
    bindEntry(match, spaceID, fileID);
    match.bindValue(QStringLiteral(":ocEventTime"), eventTimeValue(eventTime));
    executeQuery(match);
    const SOwnChangeMatch found = readOwnChangeMatch(match);
    const unsigned int rowID = found.rowID;

    if (rowID != 0) {
        QSqlQuery &after = getPreparedCountOwnChangesAfterIDQuery();
        bindEntry(after, spaceID, fileID);
        after.bindValue(QStringLiteral(":ocID"), rowID);
        after.bindValue(
            QStringLiteral(":ocPackage"), found.package.isNull() ? QVariant(QVariant::UInt) : found.package);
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
        const SOwnChangeMatch found = readOwnChangeMatch(match);
        const unsigned int rowID = found.rowID;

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
        if (!lowerNameConfirmedByOwnChanges(spaceID, fileID, lowered))
            return false;
        if (found.package.isNull() || !found.earlierPackages)
            return true;
        return sweepOwnChangesOfEarlierPackages(spaceID, found.package.toUInt());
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
