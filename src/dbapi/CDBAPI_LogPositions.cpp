// Where each message of a space's server log lies, and its size.
#include "CDBAPI.h"

namespace {
// Positions are stored with "_" where the log writes ":".
QByteArray storedPosition(QByteArray position)
{
    return position.replace(':', '_');
}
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

bool CDBAPI::insertPassedLogEntry(unsigned int spaceID, QByteArray logPosition, unsigned long long msgSize)
{
    QSqlQuery &q = getPreparedInsertPassedLogEntry();
    q.bindValue(QStringLiteral(":plSpaceID"), spaceID);
    q.bindValue(QStringLiteral(":plLogPosition"), storedPosition(logPosition));
    q.bindValue(QStringLiteral(":plMsgSize"), qulonglong(msgSize));
    try {
        executeQuery(q);
    } catch (Exceptions::CDBDuplicateEntryFound *e) {
        // Passed before and not read sound since: its row and its count of looks stay.
        delete e;
        return true;
    }
    return m_Connection.checkRowsAffected(q, CDBConnection::eExactlyOneRow);
}

bool CDBAPI::getPassedLogEntries(unsigned int spaceID, QList<SPassedLogEntry> &entries)
{
    QSqlQuery &q = getPreparedGetPassedLogEntries();
    q.bindValue(QStringLiteral(":plSpaceID"), spaceID);
    if (!executeQuery(q))
        return false;
    while (q.next()) {
        SPassedLogEntry entry;
        entry.position = writtenPosition(q.value(1).toByteArray());
        entry.size = q.value(2).toULongLong();
        entry.looks = q.value(3).toUInt();
        entries.append(entry);
    }
    return true;
}

bool CDBAPI::updatePassedLogEntryLooks(unsigned int spaceID, QByteArray logPosition, unsigned int looks)
{
    QSqlQuery &q = getPreparedUpdatePassedLogEntryLooks();
    q.bindValue(QStringLiteral(":plLooks"), looks);
    q.bindValue(QStringLiteral(":plSpaceID"), spaceID);
    q.bindValue(QStringLiteral(":plLogPosition"), storedPosition(logPosition));
    return executeQuery(q);
}

bool CDBAPI::deletePassedLogEntry(unsigned int spaceID, QByteArray logPosition)
{
    QSqlQuery &q = getPreparedDeletePassedLogEntry();
    q.bindValue(QStringLiteral(":plSpaceID"), spaceID);
    q.bindValue(QStringLiteral(":plLogPosition"), storedPosition(logPosition));
    return executeQuery(q);
}
