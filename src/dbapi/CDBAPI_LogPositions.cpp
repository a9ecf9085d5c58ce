// Where each message of a space's server log lies, and its size.
#include "CDBAPI.h"

#include "threading/LogMessageTemplate.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>

namespace {

// The spaces whose passed entries are at their bound, over every connection of the program: the
// drops of one spell are told once.
QMutex &fullSpacesMutex()
{
    static QMutex mutex;
    return mutex;
}
QSet<unsigned int> &fullSpaces()
{
    static QSet<unsigned int> spaces;
    return spaces;
}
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

bool CDBAPI::getLogPositionAtPosition(
    unsigned int spaceID, QByteArray logPosition, QByteArray &globalID, unsigned long long &msgSize)
{
    globalID = QByteArray();
    QSqlQuery &q = getPreparedGetLogPositionAtPosition();
    q.bindValue(QStringLiteral(":lpSpaceID"), spaceID);
    q.bindValue(QStringLiteral(":lpLogPosition"), storedPosition(logPosition));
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
    return m_Connection.checkRowsAffected(q, CDBConnection::eExactlyOneRow);
}

bool CDBAPI::insertPassedLogEntry(unsigned int spaceID, QByteArray logPosition, unsigned long long msgSize)
{
    // The row and the bound together: no other insert of the space comes between them.
    return inTransactionAllOrNothing([&] {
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
        if (!m_Connection.checkRowsAffected(q, CDBConnection::eExactlyOneRow))
            return false;

        QSqlQuery &count = getPreparedCountPassedLogEntries();
        count.bindValue(QStringLiteral(":plSpaceID"), spaceID);
        if (!executeQuery(count) || !count.first())
            return false;
        const qlonglong kept = count.value(0).toLongLong();
        if (kept <= cMaxPassedLogEntriesPerSpace) {
            QMutexLocker locker(&fullSpacesMutex());
            fullSpaces().remove(spaceID);
            return true;
        }
        const qlonglong excess = kept - cMaxPassedLogEntriesPerSpace;
        QSqlQuery &drop = getPreparedDeleteOldestPassedLogEntries();
        drop.bindValue(QStringLiteral(":plSpaceID"), spaceID);
        drop.bindValue(QStringLiteral(":plExcess"), excess);
        if (!executeQuery(drop))
            return false;
        bool told = false;
        {
            QMutexLocker locker(&fullSpacesMutex());
            told = fullSpaces().contains(spaceID);
            fullSpaces().insert(spaceID);
        }
        if (!told)
            QV_LOG_WARNING << "Space" << spaceID << "keeps" << cMaxPassedLogEntriesPerSpace
                           << "passed log entries at most: the oldest" << excess
                           << "dropped, and each entry passed while it stays full drops the next oldest";
        return true;
    });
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
