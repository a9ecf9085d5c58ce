// The message packages this device wrote to a space's log (tbl_ownlogentry): a depot may lose
// what it answered as stored, so each is kept until this device has read it back sound a while
// after writing it, and written again when it is gone.
#include "CDBAPI.h"

#include <QSqlQuery>

namespace {

// Values of the upload queue rows, as the message builder writes them.
const unsigned int cOwnUploadType = 0;
const unsigned int cOwnUploadWaiting = 42;

} // namespace

bool CDBAPI::noteOwnLogEntryWritten(
    unsigned int spaceID, const QByteArray &globalID, const QByteArray &writtenAt)
{
    QSqlQuery query(m_Connection.getConnection());
    query.prepare(QStringLiteral("INSERT INTO tbl_ownlogentry (SpaceID, GlobalID, WrittenAt, ReadAt, Checks) "
                                 "VALUES (:oSpaceID, :oGlobalID, :oWrittenAt, '', 0) ON DUPLICATE KEY UPDATE "
                                 "WrittenAt = VALUES(WrittenAt), ReadAt = '', Checks = 0"));
    query.bindValue(QStringLiteral(":oSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":oGlobalID"), globalID);
    // An empty array binds NULL: "not known" is the empty text.
    query.bindValue(QStringLiteral(":oWrittenAt"), writtenAt.isEmpty() ? QByteArray("") : writtenAt);
    return executeQuery(query);
}

bool CDBAPI::getOwnLogEntries(unsigned int spaceID, QList<SOwnLogEntry> &entries)
{
    QSqlQuery query(m_Connection.getConnection());
    // Queued: an upload row of the package is still there (it goes again, or its upload is being
    // finished). Where it was read back is this device's own record of the entry, by the id its
    // entries carry (the package's id and "M"): one statement for all of the space's rows.
    query.prepare(QStringLiteral(
        "SELECT o.GlobalID, o.WrittenAt, l.LogPosition, o.Checks, o.Resends, EXISTS ( "
        "SELECT 1 FROM tbl_transferout t WHERE t.SpaceID = o.SpaceID AND t.File = o.GlobalID ) "
        "FROM tbl_ownlogentry o LEFT JOIN tbl_logposition l ON l.SpaceID = o.SpaceID "
        "AND l.GlobalID = LEFT(CONCAT(o.GlobalID, 'M'), 32) WHERE o.SpaceID = :oSpaceID ORDER BY o.ID"));
    query.bindValue(QStringLiteral(":oSpaceID"), spaceID);
    if (!executeQuery(query))
        return false;
    while (query.next()) {
        SOwnLogEntry entry;
        entry.globalID = query.value(0).toByteArray();
        entry.writtenAt = query.value(1).toByteArray();
        // Stored with "_" where the log writes ":".
        entry.readAt = query.value(2).toByteArray().replace('_', ':');
        entry.checks = query.value(3).toUInt();
        entry.resends = query.value(4).toUInt();
        entry.queued = query.value(5).toInt() != 0;
        entries.append(entry);
    }
    return true;
}

bool CDBAPI::ownLogEntryResends(unsigned int spaceID, const QByteArray &globalID, unsigned int &resends)
{
    resends = 0;
    QSqlQuery query(m_Connection.getConnection());
    query.prepare(QStringLiteral(
        "SELECT Resends FROM tbl_ownlogentry WHERE SpaceID = :oSpaceID AND GlobalID = :oGlobalID"));
    query.bindValue(QStringLiteral(":oSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":oGlobalID"), globalID);
    if (!executeQuery(query) || !query.next())
        return false;
    resends = query.value(0).toUInt();
    return true;
}

bool CDBAPI::updateOwnLogEntryChecks(unsigned int spaceID, const QByteArray &globalID, unsigned int checks)
{
    QSqlQuery query(m_Connection.getConnection());
    query.prepare(QStringLiteral(
        "UPDATE tbl_ownlogentry SET Checks = :oChecks WHERE SpaceID = :oSpaceID AND GlobalID = :oGlobalID"));
    query.bindValue(QStringLiteral(":oChecks"), checks);
    query.bindValue(QStringLiteral(":oSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":oGlobalID"), globalID);
    return executeQuery(query);
}

bool CDBAPI::deleteOwnLogEntry(unsigned int spaceID, const QByteArray &globalID)
{
    QSqlQuery query(m_Connection.getConnection());
    query.prepare(
        QStringLiteral("DELETE FROM tbl_ownlogentry WHERE SpaceID = :oSpaceID AND GlobalID = :oGlobalID"));
    query.bindValue(QStringLiteral(":oSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":oGlobalID"), globalID);
    return executeQuery(query);
}

bool CDBAPI::resendOwnLogEntry(unsigned int spaceID, const QByteArray &globalID, const QByteArray &logID,
    unsigned int &transferOutID, bool &alreadyQueued)
{
    transferOutID = 0;
    alreadyQueued = false;
    const QString file = QString::fromLatin1(globalID);
    const bool done = inTransactionAllOrNothing([&] {
        transferOutID = 0;
        alreadyQueued = false;
        QSqlQuery queued(m_Connection.getConnection());
        queued.prepare(QStringLiteral(
            "SELECT ID FROM tbl_transferout WHERE SpaceID = :oSpaceID AND File = :oFile LIMIT 1"));
        queued.bindValue(QStringLiteral(":oSpaceID"), spaceID);
        queued.bindValue(QStringLiteral(":oFile"), file);
        if (!executeQuery(queued))
            return false;
        if (queued.next()) {
            alreadyQueued = true;
            return true;
        }
        if (!insertTransferOut(
                QString(), spaceID, cOwnUploadType, cOwnUploadWaiting, file, 0, false, 0, transferOutID))
            return false;
        QSqlQuery count(m_Connection.getConnection());
        count.prepare(
            QStringLiteral("UPDATE tbl_ownlogentry SET Resends = Resends + 1, WrittenAt = '', "
                           "ReadAt = '', Checks = 0 WHERE SpaceID = :oSpaceID AND GlobalID = :oGlobalID"));
        count.bindValue(QStringLiteral(":oSpaceID"), spaceID);
        count.bindValue(QStringLiteral(":oGlobalID"), globalID);
        if (!executeQuery(count) || count.numRowsAffected() != 1)
            return false;
        QSqlQuery read(m_Connection.getConnection());
        read.prepare(
            QStringLiteral("DELETE FROM tbl_logposition WHERE SpaceID = :oSpaceID AND GlobalID = :oLogID"));
        read.bindValue(QStringLiteral(":oSpaceID"), spaceID);
        read.bindValue(QStringLiteral(":oLogID"), logID);
        return executeQuery(read);
    });
    if (!done)
        transferOutID = 0;
    return done;
}
