// Removing a space with everything that belongs to it: the space row and its queues at once, the
// rest of its rows after that in small steps (CDBSpacePurge).
#include "CDBAPI.h"
#include "CDBSpacePurge.h"
#include "threading/LogMessageTemplate.h"

#include <QSqlQuery>
#include <QStringList>

namespace {

// The tables whose rows hang on a file row: purged together with batches of the space's files.
const char *const cPurgeByFileTables[]
    = {"tbl_version", "tbl_parentversion", "tbl_filemeta", "tbl_versionmeta", "tbl_ownchange"};
// Every table the purge empties of a removed space's rows once no file row is left (rows whose
// file row was gone already, and the history), in this order.
const char *const cPurgeSweepTables[] = {"tbl_version", "tbl_parentversion", "tbl_filemeta",
    "tbl_versionmeta", "tbl_ownchange", "tbl_history", "tbl_historymeta", "tbl_ledger"};

QString idListText(const QList<unsigned int> &ids)
{
    QStringList texts;
    texts.reserve(ids.size());
    for (unsigned int id : ids)
        texts << QString::number(id);
    return texts.join(QLatin1Char(','));
}

} // namespace

bool CDBAPI::deleteSpace(unsigned int spaceID)
{
    // Runs each statement with the space id bound to its one placeholder.
    auto run = [&](QSqlQuery &q, const char *placeholder) {
        q.bindValue(QLatin1String(placeholder), spaceID);
        executeQuery(q);
    };
    // One transaction takes the space away for every reader at once: its row, its members, and
    // every queue row that a worker of another space could pick up. The files, versions, version
    // tree, meta rows and history are listed for the purge, which removes them in small
    // transactions on a thread of its own (holding none of these rows' locks for long, as one
    // transaction over a large space's rows did for tens of seconds). A restart finishes a purge
    // that was cut off: the listing goes only with the space's last row.
    const bool result = inTransaction([&] {
        deleteNotificationMessageBySpaceID(spaceID);
        run(getPreparedUpdateUserForSpaceDeleteEntryQuery(), ":uSpaceID");
        run(getPreparedDeleteUsersInSpaceEntryQuery(), ":uSpaceID");
        run(getPreparedDeleteSpaceEntryQuery(), ":sID");
        run(getPreparedDeleteEventInBySpaceIDEntryQuery(), ":einSpaceID");
        run(getPreparedDeleteEventOutBySpaceIDEntryQuery(), ":eoutSpaceID");
        run(getPreparedDeleteTransferDeleteBySpaceIDEntryQuery(), ":tdelSpaceID");
        run(getPreparedDeleteTransferInBySpaceIDEntryQuery(), ":tinSpaceID");
        run(getPreparedDeleteTransferOutBySpaceIDEntryQuery(), ":toutSpaceID");
        run(getPreparedDeleteTransferLoadBySpaceIDEntryQuery(), ":tloadSpaceID");
        run(getPreparedDeleteDeviceBySpaceIDEntryQuery(), ":dSpaceID");
        run(getPreparedDeleteSpaceMetaBySpaceIDEntryQuery(), ":smSpaceID");
        run(getPreparedDeleteLogPositionBySpaceIDEntryQuery(), ":lpSpaceID");
        deleteAllUserMetaEntriesBySpaceID(spaceID);
        run(getPreparedListSpaceForPurgeQuery(), ":spSpaceID");
        return true;
    });
    if (!m_Connection.isInTransaction())
        CDBSpacePurge::start(m_Connection.getDataBaseName());
    return result;
}

bool CDBAPI::isSpaceListedForPurge(unsigned int spaceID)
{
    QSqlQuery &q = getPreparedSpaceListedForPurgeQuery();
    q.bindValue(QStringLiteral(":spSpaceID"), spaceID);
    executeQuery(q);
    return q.next();
}

bool CDBAPI::purgeRemovedSpaceStep(unsigned int rows)
{
    if (rows == 0)
        rows = 1;
    QSqlQuery &next = getPreparedNextSpaceForPurgeQuery();
    executeQuery(next);
    if (!next.next())
        return false;
    const unsigned int spaceID = uintValue(next, 0);
    next.finish();
    const QString space = QString::number(spaceID);
    auto statement = [&](const QString &text) {
        QSqlQuery q(m_Connection.getConnection());
        q.prepare(text);
        executeQuery(q);
        return q;
    };
    auto unlist = [&] {
        QSqlQuery &q = getPreparedUnlistSpaceForPurgeQuery();
        q.bindValue(QStringLiteral(":spSpaceID"), spaceID);
        executeQuery(q);
    };

    // A listed id that names a space again is never purged: those rows are that space's.
    if (statement(QStringLiteral("SELECT ID FROM tbl_space WHERE ID = %1").arg(space)).next()) {
        QV_LOG_WARNING << "space" << spaceID << "is listed for purging but exists; its rows are kept";
        unlist();
        return true;
    }

    // A batch of the space's files with every row that hangs on them, in one transaction.
    QList<unsigned int> files;
    {
        QSqlQuery q = statement(
            QStringLiteral("SELECT ID FROM tbl_file WHERE SpaceID = %1 LIMIT %2").arg(space).arg(rows));
        while (q.next())
            files << uintValue(q, 0);
    }
    if (!files.isEmpty()) {
        const QString ids = idListText(files);
        inTransaction([&] {
            for (const char *table : cPurgeByFileTables)
                statement(QStringLiteral("DELETE FROM %1 WHERE SpaceID = %2 AND FileID IN (%3)")
                              .arg(QLatin1String(table), space, ids));
            statement(
                QStringLiteral("DELETE FROM tbl_file WHERE SpaceID = %1 AND ID IN (%2)").arg(space, ids));
        });
        return true;
    }
    // Then what is left table by table, each statement a transaction of its own.
    for (const char *table : cPurgeSweepTables) {
        const QSqlQuery q = statement(QStringLiteral("DELETE FROM %1 WHERE SpaceID = %2 LIMIT %3")
                                          .arg(QLatin1String(table), space)
                                          .arg(rows));
        if (m_Connection.getRowsAffected(q) > 0)
            return true;
    }
    unlist();
    QV_LOG_DEBUG << "rows of the removed space" << spaceID << "purged";
    return true;
}

bool CDBAPI::waitForSpacePurge(int timeoutMs)
{
    return CDBSpacePurge::wait(m_Connection.getDataBaseName(), timeoutMs);
}
