// The history entries of a burst of transfer ends: a package's uploaded versions, or a received
// group's downloads, would cost three statements an entry (its version read, the entry, its text).
// Here the versions are read in one statement, the entries and their meta rows written in one
// statement each, for up to cGroupRecordRowsPerStatement rows.
#include "CDBAPI.h"

#include "dbapi/CHistoryItem.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QSqlQuery>
#include <QStringList>

// Fills answers with one element per distinct id asked for. An element whose rows is 0 was not
// found, and its other fields mean nothing. After false the answers may be filled only in part and
// must not be used.
bool CDBAPI::readHistoryVersions(unsigned int spaceID, const QList<QByteArray> &globalVersionIDs,
    QHash<QByteArray, SHistoryVersionRow> &answers)
{
    answers.clear();
    const int rowsPerStatement = cGroupRecordRowsPerStatement;
    for (int first = 0; first < globalVersionIDs.size(); first += rowsPerStatement) {
        // The last statement takes what is left: with a limit of 100, 250 ids would be read as
        // 100, 100 and 50.
        const int count = qMin(rowsPerStatement, int(globalVersionIDs.size()) - first);
        QStringList holders;
        QVariantMap bindings {{QStringLiteral(":hgSpaceID"), spaceID}};
        for (int i = 0; i < count; ++i) {
            const QByteArray &id = globalVersionIDs.at(first + i);
            // Numbers start at 0 again in each statement, which is why holders and bindings are
            // created anew inside the loop.
            holders << QStringLiteral(":hgID%1").arg(i);
            // An id listed twice gets two holders but shares one answer. If the repeat falls into
            // a later statement, the fresh element put in below restarts the row count, so it does
            // not add up.
            bindings.insert(holders.constLast(), id);
            // Asked for, found or not.
            answers.insert(id, SHistoryVersionRow());
        }
        // The single read's rows and locks (getVersionAndFileByGlobalVersionID), for many ids; the
        // column is binary, so the id read back names the one asked for.
        QSqlQuery query;
        // FOR UPDATE holds the rows of both tables until the transaction ends, so the locks are of
        // use only inside a transaction of the caller. The join also drops a version whose file
        // row does not exist.
        if (!runGroupStatement(
                QStringLiteral(
                    "SELECT v.GlobalID , v.ID , v.FileID , f.GlobalID , v.CreatorID , f.Name FROM "
                    "tbl_version v, tbl_file f WHERE v.SpaceID = :hgSpaceID AND v.GlobalID IN ( %1 ) "
                    "AND v.FileID = f.ID FOR UPDATE")
                    .arg(holders.join(QStringLiteral(" , "))),
                bindings, query))
            return false;
        while (query.next()) {
            const auto it = answers.find(query.value(0).toByteArray());
            if (it == answers.end())
                continue;
            SHistoryVersionRow &row = it.value();
            // Counts the matches so that the caller can tell none, one and several apart; with
            // several, the fields below are those of the last row read.
            ++row.rows;
            // Positions follow the SELECT list: 0 is the version's global id, used as the key
            // above, and 3 is the file's.
            row.versionID = uintValue(query, 1);
            row.fileID = uintValue(query, 2);
            row.fileGlobalID = query.value(3).toByteArray();
            row.creatorID = query.value(4).toByteArray();
            row.fileName = query.value(5).toString();
        }
    }
    return true;
}

// Writes the entries, then their meta rows, and reports failure only by exception. It opens no
// transaction and looks for no stored duplicates. The ids are set in the items before the meta
// rows are written, so they hold only if the call returns and the surrounding transaction commits.
void CDBAPI::historyItemsToDatabase(const QList<CHistoryItem *> &items)
{
    // The entries go out in a single statement that is not split, so the caller has to keep to the
    // limit; only the meta rows are split below.
    if (items.size() > cGroupRecordRowsPerStatement)
        qvThrowAssert("items.size() <= cGroupRecordRowsPerStatement", __FILE__, __LINE__);
    // An INSERT with no tuple after VALUES is not valid SQL.
    if (items.isEmpty())
        return;
    // The fields as historyItemToDatabase binds them: no file or version is NULL.
    const QStringList columns {QStringLiteral("SpaceID"), QStringLiteral("CreatorID"), QStringLiteral("Type"),
        QStringLiteral("CreationTime"), QStringLiteral("Flags"), QStringLiteral("FileID"),
        QStringLiteral("VersionID")};
    QStringList tuples;
    QVariantMap bindings;
    for (int i = 0; i < items.size(); ++i) {
        const CHistoryItem &item = *items.at(i);
        const QDateTime &created = item.m_CreationTime;
        // Same order as columns, because the two lists are paired by index below.
        const QVariantList values {item.m_SpaceID, item.m_CreatorID, item.m_HistoryType,
            double(created.isValid() ? created.toMSecsSinceEpoch() : 0), quint32(item.m_Flags),
            item.m_FileID ? QVariant(item.m_FileID) : QVariant(QVariant::UInt),
            item.m_VersionID ? QVariant(item.m_VersionID) : QVariant(QVariant::UInt)};
        QStringList holders;
        for (int c = 0; c < columns.size(); ++c) {
            // Column name plus item index keeps the holders apart: the third item's file is
            // :hgFileID2.
            holders << QStringLiteral(":hg%1%2").arg(columns.at(c)).arg(i);
            bindings.insert(holders.constLast(), values.at(c));
        }
        tuples << QStringLiteral("( %1 )").arg(holders.join(QStringLiteral(" , ")));
    }
    QSqlQuery entries;
    // RETURNING gives back one key per inserted row, which spares a read for each entry.
    if (!runGroupStatement(QStringLiteral("INSERT INTO tbl_history ( %1 ) VALUES %2 RETURNING ID")
                               .arg(columns.join(QStringLiteral(" , ")), tuples.join(QStringLiteral(" , "))),
            bindings, entries))
        throwRefusal("ErrorInsertingHistory", "The entries' statement was refused.");
    // The keys in the rows' order.
    int read = 0;
    // The n-th key goes to the n-th item. A key of 0 ends the loop early, so the count test below
    // refuses the whole group: three items with two usable keys leave read at 2 and throw.
    while (entries.next() && read < items.size()) {
        const unsigned int id = entries.value(0).toUInt();
        if (id == 0)
            break;
        items.at(read++)->m_HistoryID = id;
    }
    if (read != items.size()) {
        QV_LOG_CRITICAL << "a multi-row insert of history entries returned" << read << "keys for"
                        << items.size() << "rows";
        throwRefusal("ErrorInsertingHistory", "Unexpected rows affected.");
    }

    // An entry's text first, then its metas; an entry without text has no meta rows.
    struct SMetaRow
    {
        QString name;
        QString value;
        unsigned int historyID;
        unsigned int spaceID;
    };
    // Collected only now, because each row carries the id its entry has just received.
    QVector<SMetaRow> metas;
    for (const CHistoryItem *item : items) {
        if (item->m_Text.isEmpty())
            continue;
        metas.append({QStringLiteral("MsgTxt"), item->m_Text, item->m_HistoryID, item->m_SpaceID});
        for (const CHistoryMetaItem &m : item->getMetaItems())
            metas.append({m.getName(), m.getValue(), item->m_HistoryID, item->m_SpaceID});
    }
    const int rowsPerStatement = cGroupRecordRowsPerStatement;
    // Meta rows can outnumber the entries: with a limit of 100, 100 entries with a text and two
    // meta items each make 300 rows, sent in three statements.
    for (int first = 0; first < metas.size(); first += rowsPerStatement) {
        const int count = qMin(rowsPerStatement, int(metas.size()) - first);
        QStringList rows;
        QVariantMap values;
        for (int i = 0; i < count; ++i) {
            const SMetaRow &meta = metas.at(first + i);
            const QString n = QString::number(i);
            values.insert(QStringLiteral(":hgmName") + n, meta.name);
            values.insert(QStringLiteral(":hgmValue") + n, meta.value);
            values.insert(QStringLiteral(":hgmHistoryID") + n, meta.historyID);
            values.insert(QStringLiteral(":hgmSpaceID") + n, meta.spaceID);
            // arg replaces every %1 at once, so row 7 gets :hgmName7 to :hgmSpaceID7, the same
            // names as bound above.
            rows << QStringLiteral("( :hgmName%1 , :hgmValue%1 , :hgmHistoryID%1 , :hgmSpaceID%1 )").arg(i);
        }
        QSqlQuery query;
        if (!runGroupStatement(
                QStringLiteral("INSERT INTO tbl_historymeta ( Name , Value , HistoryID , SpaceID ) "
                               "VALUES %1")
                    .arg(rows.join(QStringLiteral(" , "))),
                values, query))
            throwRefusal("ErrorInsertingHistoryMeta", "The meta rows' statement was refused.");
        // A statement that ran but wrote fewer rows than it was given is refused too, so no entry
        // is left with part of its meta rows unnoticed.
        if (m_Connection.getRowsAffected(query) != count)
            throwRefusal("ErrorInsertingHistoryMeta", "Unexpected rows affected.");
    }
}
