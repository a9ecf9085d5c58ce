// Global ids and archived flags of many files and versions of one space at once: what a message
// package reads and writes for its messages goes to the server in a few statements instead of a
// few per message. Each statement names its rows by local id (or global id) within the space, and
// a write that does not find every row it names reports it, so the caller can roll back.
#include "CDBAPI.h"

#include "threading/LogMessageTemplate.h"

#include <algorithm>

namespace QVDBBatch {

// Rows per statement: keeps a statement's text well below the server's packet size.
const int cBatchRowsPerStatement = 256;

template <typename T> QList<QList<T>> batchChunks(const QList<T> &items)
{
    QList<QList<T>> chunks;
    for (int i = 0; i < items.size(); i += cBatchRowsPerStatement)
        chunks.append(items.mid(i, cBatchRowsPerStatement));
    return chunks;
}

QVariant batchIDList(const QList<unsigned int> &ids)
{
    QVariantList list;
    list.reserve(ids.size());
    for (unsigned int id : ids)
        list.append(QVariant(id));
    return list;
}

// "CASE <key> WHEN :k0 THEN :v0 … END" over `count` pairs, bound in `bindings`.
QString batchCase(const char *key, int count)
{
    QString text = QStringLiteral("CASE %1").arg(QLatin1String(key));
    for (int i = 0; i < count; ++i)
        text += QStringLiteral(" WHEN :k%1 THEN :v%1").arg(i);
    text += QStringLiteral(" END");
    return text;
}

QList<QList<QPair<QByteArray, qint64>>> archivedChunks(const QList<QPair<QByteArray, qint64>> &items)
{
    return batchChunks(items);
}

} // namespace QVDBBatch

using namespace QVDBBatch;

bool CDBAPI::getGlobalIDsByLocalIDs(unsigned int spaceID, const QList<unsigned int> &fileIDs,
    const QList<unsigned int> &versionIDs, QHash<unsigned int, QByteArray> &fileGlobalIDs,
    QHash<unsigned int, QByteArray> &versionGlobalIDs)
{
    const int chunks = qMax(batchChunks(fileIDs).size(), batchChunks(versionIDs).size());
    for (int chunk = 0; chunk < chunks; ++chunk) {
        const QList<unsigned int> files = fileIDs.mid(chunk * cBatchRowsPerStatement, cBatchRowsPerStatement);
        const QList<unsigned int> versions
            = versionIDs.mid(chunk * cBatchRowsPerStatement, cBatchRowsPerStatement);
        CDBPreparedStatement statement;
        statement.prepare(m_Connection.getDriver(),
            QStringLiteral(
                "SELECT 0 , ID , GlobalID FROM tbl_file WHERE SpaceID = :fSpaceID AND ID IN ( :fIDs )"
                " UNION ALL "
                "SELECT 1 , ID , GlobalID FROM tbl_version WHERE SpaceID = :vSpaceID AND ID IN ( :vIDs )"));
        QSqlQuery query;
        if (!executeExpanded(statement,
                {{QStringLiteral(":fSpaceID"), spaceID}, {QStringLiteral(":vSpaceID"), spaceID},
                    {QStringLiteral(":fIDs"), batchIDList(files)},
                    {QStringLiteral(":vIDs"), batchIDList(versions)}},
                query))
            return false;
        while (query.next()) {
            const unsigned int id = query.value(1).toUInt();
            const QByteArray globalID = query.value(2).toByteArray();
            if (query.value(0).toInt() == 0)
                fileGlobalIDs.insert(id, globalID);
            else
                versionGlobalIDs.insert(id, globalID);
        }
    }
    return true;
}

bool CDBAPI::setGlobalIDsByLocalIDs(unsigned int spaceID,
    const QHash<unsigned int, QByteArray> &fileGlobalIDs,
    const QHash<unsigned int, QByteArray> &versionGlobalIDs)
{
    const auto write = [&](const char *table, const QHash<unsigned int, QByteArray> &globalIDs) {
        QList<unsigned int> ids = globalIDs.keys();
        std::sort(ids.begin(), ids.end());
        for (const QList<unsigned int> &chunk : batchChunks(ids)) {
            CDBPreparedStatement statement;
            statement.prepare(m_Connection.getDriver(),
                QStringLiteral("UPDATE %1 SET GlobalID = %2 WHERE SpaceID = :spaceID AND ID IN ( :ids )")
                    .arg(QLatin1String(table), batchCase("ID", chunk.size())));
            QVariantMap bindings {
                {QStringLiteral(":spaceID"), spaceID}, {QStringLiteral(":ids"), batchIDList(chunk)}};
            for (int i = 0; i < chunk.size(); ++i) {
                bindings.insert(QStringLiteral(":k%1").arg(i), chunk.at(i));
                bindings.insert(QStringLiteral(":v%1").arg(i), globalIDs.value(chunk.at(i)));
            }
            QSqlQuery query;
            if (!executeExpanded(statement, bindings, query))
                return false;
            // Rows found, not rows changed (the connection counts found rows): an id kept from
            // an earlier attempt counts too.
            const int rows = m_Connection.getRowsAffected(query);
            if (rows != chunk.size()) {
                QV_LOG_WARNING << "global ids: found" << rows << "of" << chunk.size() << "rows in" << table
                               << "of space" << spaceID;
                return false;
            }
        }
        return true;
    };
    return write("tbl_file", fileGlobalIDs) && write("tbl_version", versionGlobalIDs);
}
