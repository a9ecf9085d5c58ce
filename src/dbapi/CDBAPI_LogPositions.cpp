// Where each message of a space's server log lies, and its size.
#include "CDBAPI.h"

namespace {
// Positions are stored with "_" where the log writes ":".
QByteArray storedPosition(QByteArray position)
{
    return position.replace(':', '_');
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

bool CDBAPI::getLogPositionForGlobalID(
    unsigned int spaceID, QByteArray globalID, QByteArray &logPosition, unsigned long long &msgSize)
{
    logPosition = QByteArray();
    QSqlQuery &q = getPreparedGetLogPositionForGlobalID();
    q.bindValue(QStringLiteral(":lpSpaceID"), spaceID);
    q.bindValue(QStringLiteral(":lpGlobalID"), globalID);
    executeQuery(q);
    const bool one = m_Connection.checkRowCount(q, CDBConnection::eExactlyOneRow);
    if (q.first()) {
        logPosition = q.value(0).toByteArray();
        msgSize = q.value(1).toULongLong();
    }
    return one;
}
