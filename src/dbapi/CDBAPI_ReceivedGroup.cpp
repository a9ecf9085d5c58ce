#include "CDBAPI.h"

#include "threading/LogMessageTemplate.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

// The incoming rows of a group of received files that the synchroniser applied in one transaction
// go in one statement per chunk, inside that transaction: the rows and the records that say the
// files are applied commit together or not at all. So do the rows the group's files leave to its
// commit: the re-read of their places and their current versions.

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

bool CDBAPI::finishReceivedFiles(unsigned int spaceID, const QVector<SReceivedGroupFile> &files)
{
    const char *const function = "finishReceivedFiles";
    // The re-read of the places comes after every insert of the group: of two connections that
    // each insert at a place and then re-read it, the later re-read sees both rows (or waits for the
    // other's, and the server's deadlock detection ends one of them).
    QVector<SGroupPlace> places;
    for (const SReceivedGroupFile &file : files) {
        if (file.placeChecked)
            places.append(SGroupPlace {file.path, file.name});
    }
    if (!places.isEmpty()) {
        QVector<SGroupPlaceRow> rows;
        try {
            if (!lockGroupPlaces(spaceID, places, rows))
                return false;
        } catch (CException *e) {
            if (!isConcurrentDuplicate(e))
                throw;
            throwConcurrentDuplicate(function, e);
        }
        QVector<int> rowsAt(places.size(), 0);
        for (const SGroupPlaceRow &row : qAsConst(rows))
            ++rowsAt[row.place];
        for (int count : qAsConst(rowsAt)) {
            // None: the group's own row is not where it was put, which is as wrong as two.
            if (count != 1)
                throwConcurrentDuplicate(function, nullptr);
        }
    }

    const int rowsPerStatement = cGroupRecordRowsPerStatement;
    for (int first = 0; first < files.size(); first += rowsPerStatement) {
        const int count = qMin(rowsPerStatement, files.size() - first);
        // The keys and ids are the server's own, numbers only: written into the text.
        QStringList current;
        QStringList inFolder;
        QStringList fsIDs;
        QStringList keys;
        for (int i = first; i < first + count; ++i) {
            const SReceivedGroupFile &file = files.at(i);
            current << QStringLiteral("WHEN %1 THEN %2").arg(file.fileID).arg(file.versionID);
            if (file.inFolder) {
                inFolder << QStringLiteral("WHEN %1 THEN %2").arg(file.fileID).arg(file.versionID);
                fsIDs << QStringLiteral("WHEN %1 THEN %2").arg(file.fileID).arg(file.fsID);
            }
            keys << QString::number(file.fileID);
        }
        QString text = QStringLiteral("UPDATE tbl_file SET CurrentVersionID = CASE ID %1 END")
                           .arg(current.join(QLatin1Char(' ')));
        // A file whose content is not in the folder keeps what its handler wrote there.
        if (!inFolder.isEmpty())
            text += QStringLiteral(" , CurrentVersionInFSID = CASE ID %1 ELSE CurrentVersionInFSID END , "
                                   "FSID = CASE ID %2 ELSE FSID END")
                        .arg(inFolder.join(QLatin1Char(' ')), fsIDs.join(QLatin1Char(' ')));
        text += QStringLiteral(" WHERE SpaceID = :rgSpaceID AND ID IN ( %1 )")
                    .arg(keys.join(QStringLiteral(" , ")));
        QSqlQuery query;
        if (!runGroupStatement(text, {{QStringLiteral(":rgSpaceID"), spaceID}}, query))
            return false;
        // Each row changes: a new file has no current version before.
        if (m_Connection.getRowsAffected(query) != count) {
            QV_LOG_CRITICAL << "the current versions of" << count << "received files were set on"
                            << m_Connection.getRowsAffected(query) << "rows";
            return false;
        }
    }
    return true;
}
