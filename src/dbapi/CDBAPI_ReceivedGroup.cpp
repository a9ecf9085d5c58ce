#include "CDBAPI.h"

#include "threading/LogMessageTemplate.h"

#include <QStringList>
#include <QVariant>

// The incoming rows of a group of received files that the synchroniser applied in one transaction
// go in one statement per chunk, inside that transaction: the rows and the records that say the
// files are applied commit together or not at all.

namespace {

// Keys per statement: well within the server's packet size and its placeholder count.
const int cReceivedRowsPerDelete = 256;

} // namespace

bool CDBAPI::deleteEventsIn(unsigned int spaceID, const QList<unsigned int> &eventIDs, int &deleted)
{
    deleted = 0;
    int first = 0;
    while (first < eventIDs.size()) {
        const int count = qMin(cReceivedRowsPerDelete, eventIDs.size() - first);
        QStringList keys;
        for (int i = 0; i < count; ++i)
            keys << QStringLiteral(":einID%1").arg(i);
        QSqlQuery query(m_Connection.getConnection());
        if (!query.prepare(
                QStringLiteral("DELETE FROM tbl_eventin WHERE SpaceID = :einSpaceID AND ID IN ( %1 )")
                    .arg(keys.join(QStringLiteral(" , ")))))
            m_Connection.checkLastError(query);
        query.bindValue(QStringLiteral(":einSpaceID"), spaceID);
        for (int i = 0; i < count; ++i)
            query.bindValue(QStringLiteral(":einID%1").arg(i), eventIDs.at(first + i));
        if (!executeQuery(query))
            return false;
        deleted += m_Connection.getRowsAffected(query);
        first += count;
    }
    return true;
}
