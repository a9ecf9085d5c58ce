#include "CDBAPI.h"

#include "threading/LogMessageTemplate.h"

#include <QStringList>
#include <QVariant>

// A package's rows go to the server in one statement per chunk instead of one per row. The keys of
// a multi-row insert are known only where the server hands them out one after the other: the first
// is the statement's insert id, the others follow it.

namespace {

// Rows and bytes per statement, well within the server's packet size.
const int cPackageRowsPerInsert = 64;
const int cPackageBytesPerInsert = 4 * 1024 * 1024;

} // namespace

bool CDBAPI::hasConsecutiveInsertIDs()
{
    QSqlQuery query(m_Connection.getConnection());
    if (!query.exec(QStringLiteral("SELECT @@innodb_autoinc_lock_mode , @@auto_increment_increment"))
        || !query.next()) {
        QV_LOG_WARNING << "could not read the server's key allocation; rows are written one by one";
        return false;
    }
    const int lockMode = query.value(0).toInt();
    const int increment = query.value(1).toInt();
    const bool consecutive = (lockMode == 0 || lockMode == 1) && increment == 1;
    if (!consecutive)
        QV_LOG_WARNING << "the server's keys of a multi-row insert are not consecutive (lock mode" << lockMode
                       << ", step" << increment << "); rows are written one by one";
    return consecutive;
}

bool CDBAPI::insertEventsIn(
    unsigned int spaceID, const QList<SEventInRow> &rows, QList<unsigned int> &eventIDs)
{
    if (rows.isEmpty())
        return true;
    int first = 0;
    while (first < rows.size()) {
        int count = 0;
        qint64 bytes = 0;
        while (first + count < rows.size() && count < cPackageRowsPerInsert
            && (count == 0 || bytes + rows.at(first + count).event.size() <= cPackageBytesPerInsert)) {
            bytes += rows.at(first + count).event.size();
            ++count;
        }
        QStringList values;
        for (int i = 0; i < count; ++i)
            values << QStringLiteral(
                "( NULL , :einSpaceID , :einState%1 , :einFlags%1 , :einCreatorID%1 , :einEvent%1 )")
                          .arg(i);
        QSqlQuery query(m_Connection.getConnection());
        if (!query.prepare(
                QStringLiteral("INSERT INTO tbl_eventin (ID, SpaceID, EventStatus, Flags, CreatorID, Event) "
                               "VALUES %1")
                    .arg(values.join(QStringLiteral(" , ")))))
            m_Connection.checkLastError(query);
        query.bindValue(QStringLiteral(":einSpaceID"), spaceID);
        for (int i = 0; i < count; ++i) {
            const SEventInRow &row = rows.at(first + i);
            query.bindValue(QStringLiteral(":einState%1").arg(i), row.state);
            query.bindValue(QStringLiteral(":einFlags%1").arg(i), row.flags);
            query.bindValue(QStringLiteral(":einCreatorID%1").arg(i), row.creatorID);
            query.bindValue(QStringLiteral(":einEvent%1").arg(i), row.event);
        }
        if (!executeQuery(query))
            return false;
        unsigned int firstID = 0;
        if (!m_Connection.getLastInsertID(query, firstID) || firstID == 0)
            return false;
        if (m_Connection.getRowsAffected(query) != count) {
            QV_LOG_CRITICAL << "a multi-row insert of incoming events wrote"
                            << m_Connection.getRowsAffected(query) << "of" << count << "rows";
            return false;
        }
        for (int i = 0; i < count; ++i)
            eventIDs.append(firstID + unsigned(i));
        first += count;
    }
    return true;
}
