// Reads and writes of many items of one space at once: what the archiver asks and writes per file
// goes to the server in one statement per kind for a whole group instead of one per file. Each
// part of a read compares exactly as the single look does (the same columns, flags and
// collation), so an answer from the group's read is the answer the single look would give.
#include "CDBAPI.h"

#include <QHash>
#include <QSqlDriver>

namespace {

// Items per statement: keeps the text of a read well below the server's packet size.
const int cGroupLookItemsPerStatement = 64;

} // namespace

bool CDBAPI::lookAtItems(
    unsigned int spaceID, const QVector<SItemLookRequest> &items, QVector<SItemLookAnswer> &answers)
{
    answers = QVector<SItemLookAnswer>(items.size());
    for (int first = 0; first < items.size(); first += cGroupLookItemsPerStatement) {
        const int count = qMin(cGroupLookItemsPerStatement, items.size() - first);
        QString text;
        QVariantMap bindings {{QStringLiteral(":lkSpaceID"), spaceID}};
        QVariantList fsIDs;
        QHash<unsigned long long, QList<int>> byFSID;
        for (int i = 0; i < count; ++i) {
            const SItemLookRequest &item = items.at(first + i);
            if (!text.isEmpty())
                text += QStringLiteral(" UNION ALL ");
            // The path look's own condition (live entries of either kind).
            text += QStringLiteral(
                "SELECT 0 , %1 , ID , Flags , Path , Name FROM tbl_file WHERE SpaceID = :lkSpaceID "
                "AND Path = :lkPath%1 AND Name = :lkName%1 AND Flags IN ( 0,1,4,5 )")
                        .arg(i);
            bindings.insert(QStringLiteral(":lkPath%1").arg(i), boundText(item.path));
            bindings.insert(QStringLiteral(":lkName%1").arg(i), boundText(item.name));
            if (item.fsID != 0) {
                if (!byFSID.contains(item.fsID))
                    fsIDs.append(QVariant(qulonglong(item.fsID)));
                byFSID[item.fsID].append(first + i);
            }
        }
        if (!fsIDs.isEmpty()) {
            // The id look's own condition: live files, conflicted or not.
            text
                += QStringLiteral(" UNION ALL SELECT 1 , FSID , ID , Flags , Path , Name FROM tbl_file WHERE "
                                  "SpaceID = :lkSpaceID AND FSID IN ( :lkFSIDs ) AND Flags IN ( 0,4 )");
            bindings.insert(QStringLiteral(":lkFSIDs"), fsIDs);
        }
        // The connection opens on first use: its driver formats the values.
        const QSqlDriver *const driver = m_Connection.getConnection().driver();
        CDBPreparedStatement statement;
        statement.prepare(driver, text);
        QSqlQuery query;
        if (!executeExpanded(statement, bindings, query))
            return false;
        while (query.next()) {
            const unsigned int id = query.value(2).toUInt();
            const unsigned int flags = query.value(3).toUInt();
            if (query.value(0).toInt() == 0) {
                const int index = first + query.value(1).toInt();
                if (index < first || index >= first + count)
                    continue;
                SItemLookAnswer &answer = answers[index];
                ++answer.placeRows;
                answer.placeID = id;
                answer.placeIsDirectory = (flags & 1u) != 0;
                continue;
            }
            const QList<int> indexes = byFSID.value(query.value(1).toULongLong());
            for (int index : indexes) {
                SItemLookAnswer &answer = answers[index];
                ++answer.fsIDRows;
                answer.fsIDFileID = id;
                answer.fsIDPath = query.value(4).toString();
                answer.fsIDName = query.value(5).toString();
            }
        }
    }
    return true;
}
