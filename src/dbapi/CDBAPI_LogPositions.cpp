// Where each message of a space's server log lies, and its size.
#include "CDBAPI.h"

#include "threading/LogMessageTemplate.h"

namespace {

// Positions are stored with "_" where the log writes ":".
QByteArray storedPosition(QByteArray position)
{
    // The argument is a copy, so replacing in place leaves the caller's array alone: "12:345" is
    // stored as "12_345".
    return position.replace(':', '_');
}
// Undoes storedPosition. The round trip is exact only for positions that hold no "_" of their own.
QByteArray writtenPosition(QByteArray position)
{
    return position.replace('_', ':');
}
} // namespace

bool CDBAPI::insertLogPosition(
    unsigned int spaceID, QByteArray logPosition, QByteArray globalID, unsigned long long msgSize)
{
    QSqlQuery &q = getPreparedInsertLogPosition();
    q.bindValue(QStringLiteral(":lpSpaceID"), spaceID);
    q.bindValue(QStringLiteral(":lpLogPosition"), storedPosition(logPosition));
    q.bindValue(QStringLiteral(":lpGlobalID"), globalID);
    q.bindValue(QStringLiteral(":lpMsgSize"), qulonglong(msgSize));
    executeQuery(q);
    // False unless exactly one row went in.
    return m_Connection.checkRowsAffected(q, CDBConnection::eExactlyOneRow);
}

bool CDBAPI::updateLogPosition(
    unsigned int spaceID, QByteArray logPosition, QByteArray globalID, unsigned long long msgSize)
{
    QSqlQuery &q = getPreparedUpdateLogPosition();
    q.bindValue(QStringLiteral(":lpLogPosition"), storedPosition(logPosition));
    q.bindValue(QStringLiteral(":lpMsgSize"), qulonglong(msgSize));
    q.bindValue(QStringLiteral(":lpSpaceID"), spaceID);
    q.bindValue(QStringLiteral(":lpGlobalID"), globalID);
    executeQuery(q);
    return m_Connection.checkRowsAffected(q, CDBConnection::eExactlyOneRow);
}

// Returns the position in its stored form, with "_"; getWrittenLogPositionForGlobalID gives the
// form used in the log.
bool CDBAPI::getLogPositionForGlobalID(
    unsigned int spaceID, QByteArray globalID, QByteArray &logPosition, unsigned long long &msgSize)
{
    // Only the position is reset; msgSize keeps the caller's value when no row is found.
    logPosition = QByteArray();
    QSqlQuery &q = getPreparedGetLogPositionForGlobalID();
    q.bindValue(QStringLiteral(":lpSpaceID"), spaceID);
    q.bindValue(QStringLiteral(":lpGlobalID"), globalID);
    executeQuery(q);
    const bool one = m_Connection.checkRowCount(q, CDBConnection::eExactlyOneRow);
    // The first row is read even when the count is not one, so the outputs can be filled although
    // the result is false.
    if (q.first()) {
        logPosition = q.value(0).toByteArray();
        msgSize = q.value(1).toULongLong();
    }
    return one;
}

bool CDBAPI::getWrittenLogPositionForGlobalID(
    unsigned int spaceID, QByteArray globalID, QByteArray &logPosition, unsigned long long &msgSize)
{
    const bool found = getLogPositionForGlobalID(spaceID, globalID, logPosition, msgSize);
    // The stored value may carry trailing NUL bytes, and everything from the first one on is cut:
    // "12_345" followed by two NULs becomes "12:345". Without a NUL the whole value is converted,
    // and an empty one stays empty.
    const int end = logPosition.indexOf('\0');
    logPosition = writtenPosition(end < 0 ? logPosition : logPosition.left(end));
    return found;
}

// Takes the position as the log writes it and converts it for the lookup.
bool CDBAPI::getLogPositionAtPosition(
    unsigned int spaceID, QByteArray logPosition, QByteArray &globalID, unsigned long long &msgSize)
{
    globalID = QByteArray();
    QSqlQuery &q = getPreparedGetLogPositionAtPosition();
    q.bindValue(QStringLiteral(":lpSpaceID"), spaceID);
    q.bindValue(QStringLiteral(":lpLogPosition"), storedPosition(logPosition));
    // On failure globalID is empty and msgSize unchanged.
    if (!executeQuery(q) || !q.first())
        return false;
    globalID = q.value(0).toByteArray();
    msgSize = q.value(1).toULongLong();
    return true;
}

bool CDBAPI::deleteLogPositionForGlobalID(unsigned int spaceID, QByteArray globalID)
{
    QSqlQuery &q = getPreparedDeleteLogPositionForGlobalID();
    q.bindValue(QStringLiteral(":lpSpaceID"), spaceID);
    q.bindValue(QStringLiteral(":lpGlobalID"), globalID);
    executeQuery(q);
    // Deleting an entry that does not exist gives false.
    return m_Connection.checkRowsAffected(q, CDBConnection::eExactlyOneRow);
}
