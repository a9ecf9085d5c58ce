// File records: the insert, the look-ups by local and global id, single
// columns, the global id and the time stamps of an entry.
#include "CDBAPI.h"
#include "CDBFileEntry.h"
#include "CQDateTimeConverter.h"
#include "threading/LogMessageTemplate.h"

#include <QDateTime>
#include <QSqlQuery>

#include <exception>

namespace {

// Placeholders shared by the statements here. A statement that spells a name differently, such as
// ":vSpaceID" in getIDsByGlobalFileID, gets it written out at the bind.
const QString cSpaceID = QStringLiteral(":fSpaceID");
const QString cID = QStringLiteral(":fID");
const QString cGlobalID = QStringLiteral(":fGlobalID");

// The full-row look-ups log what escapes them before passing it on: their
// callers (the synchroniser, the file-tree API) often only see a failed step.
// A deadlock or lock time-out is no fault to look at: the caller does the work
// again, and says so if that fails too.
template <typename Body> bool loggingFailures(const char *failure, Body body)
{
    try {
        // A plain false from the body passes through without a log line; only exceptions are
        // logged here.
        return body();
    } catch (CException *e) {
        if (CDBConnection::isRetryableError(e)) {
            QV_LOG_WARNING << "Failed to " << failure << "(to be tried again:" << e->getSecondaryErrorCode()
                           << ")";
            // The bare throw passes on the same CException pointer, so the object still belongs to
            // whoever catches it further out and must not be deleted here.
            throw;
        }
        QV_LOG(CException::logLevelOf(e)) << "Failed to " << failure;
        if (e)
            QV_LOG(CException::logLevelOf(e)) << e->what();
        throw;
    } catch (abi::__forced_unwind &) {
        // Thread cancellation unwinds the stack through this type. It needs a handler of its own
        // ahead of the catch-all, which would log it as an unknown exception, and it has to be
        // rethrown because the runtime aborts the process when it is swallowed.
        throw;
    } catch (std::exception &e) {
        QV_LOG_CRITICAL << "Failed to " << failure;
        QV_LOG_CRITICAL << e.what();
        throw;
    } catch (int i) {
        QV_LOG_CRITICAL << "Failed to " << failure;
        QV_LOG_CRITICAL << "catched int:" << i;
        throw;
    } catch (...) {
        QV_LOG_CRITICAL << "Failed to " << failure << "! Unkown exception.";
        throw;
    }
}

// The 14 columns of the full-row statements, in their order.
void readFullRow(const QSqlQuery &q, CDBFileEntry &entry)
{
    // Columns are read by position, so both full-row statements must select them in this order. A
    // column added in the middle of a SELECT would shift the later ones into the wrong fields
    // without any error.
    entry.setVariantID(q.value(0));
    entry.setVariantSpaceID(q.value(1));
    entry.setVariantCurrentVersionID(q.value(2));
    entry.setVariantCurrentVersionInFSID(q.value(3));
    entry.setVariantCreated(q.value(4));
    entry.setVariantTrashTime(q.value(5));
    entry.setVariantFlags(q.value(6));
    entry.setVariantFSID(q.value(7));
    entry.setVariantNameConfirmed(q.value(8));
    entry.setVariantPermissions(q.value(9));
    entry.setVariantCreatorID(q.value(10));
    entry.setVariantGlobalID(q.value(11));
    entry.setVariantPath(q.value(12));
    entry.setVariantName(q.value(13));
}

QDateTime fromDataBaseTime(const QVariant &value)
{
    // A NULL column turns into 0.0 before the conversion, so NULL and a stored zero cannot be told
    // apart in the result.
    return CQDateTimeConverter::convertDoubleToQDateTime(value.toDouble());
}

} // namespace

// Names and values are parallel lists, matched by index, so a new field of the record reaches this
// insert only if the prepared statement also has a placeholder called ":f" plus the field's name.
// The new key goes to id only when the statement ran; otherwise id keeps what the caller had in
// it.
bool CDBAPI::insertFileEntry(const CDBFileEntry &entry, unsigned int &id)
{
    QSqlQuery &q = getPreparedInsertFileEntryQuery();
    // Every column but ID (left unbound: the server assigns it), as the record
    // holds it; a null value inserts NULL.
    const QStringList names = CDBFileEntry::valueNames();
    const QVariantList values = entry.values();
    for (int i = 0; i < names.size(); ++i) {
        const QString &name = names.at(i);
        if (name == QLatin1String("ID"))
            continue;
        // Skipping "ID" with continue, instead of removing it from the names, keeps index i valid
        // for both lists.
        QVariant value = values.at(i);
        if (name == QLatin1String("Name") || name == QLatin1String("Path"))
            value = boundText(value.toString());
        // The placeholder follows from the field name: "Path" is bound as ":fPath".
        q.bindValue(QLatin1String(":f") + name, value);
    }
    const bool ran = executeQuery(q);
    // The key is asked for directly after the insert, before another statement on the connection
    // can replace the last insert id.
    if (ran)
        m_Connection.getLastInsertID(q, id);
    return ran;
}

// True for exactly one matching row; no row and several rows both give false.
bool CDBAPI::fileExists(unsigned int spaceID, const QString &globalID)
{
    QSqlQuery &q = getPreparedGetFileIDFlagsByGlobalIDQuery();
    q.bindValue(cSpaceID, spaceID);
    q.bindValue(cGlobalID, globalID);
    executeQuery(q);
    return m_Connection.checkRowCount(q, CDBConnection::eExactlyOneRow);
}

// A missing entry is an ordinary false here and leaves entry untouched. Compare
// getFileEntryInfoByID, which demands the row through requireRowCount.
bool CDBAPI::getFileEntryByLocalID(unsigned int spaceID, unsigned int id, CDBFileEntry &entry)
{
    return loggingFailures("getFileEntryByLocalID failed.", [&] {
        QSqlQuery &q = getPreparedGetFileEntryByLocalIDQuery();
        q.bindValue(cSpaceID, spaceID);
        q.bindValue(cID, id);
        // readFullRow takes values without calling next(), so the row check has to come first and
        // leave the query standing on its row.
        if (!executeQuery(q) || !m_Connection.checkRowCount(q, CDBConnection::eExactlyOneRow))
            return false;
        readFullRow(q, entry);
        return true;
    });
}

bool CDBAPI::getFileEntryByGlobalID(unsigned int spaceID, const QByteArray &globalID, CDBFileEntry &entry)
{
    return loggingFailures("getFileEntryByGlobalID failed.", [&] {
        QSqlQuery &q = getPreparedGetFileEntryByGlobalIDQuery();
        q.bindValue(cSpaceID, spaceID);
        q.bindValue(cGlobalID, globalID);
        if (!executeQuery(q) || !m_Connection.checkRowCount(q, CDBConnection::eExactlyOneRow))
            return false;
        readFullRow(q, entry);
        return true;
    });
}

// Whenever this returns, it returns true: the one row is demanded by requireRowCount, and the
// outputs are assigned after that check.
bool CDBAPI::getIDsByGlobalFileID(unsigned int spaceID, const QByteArray &globalFileID, unsigned int &fileID,
    unsigned int &currentVersionID, QByteArray &currentVersionGlobalID)
{
    QSqlQuery &q = getPreparedGetIDsByGlobalFileIDQuery();
    q.bindValue(QStringLiteral(":vSpaceID"), spaceID);
    q.bindValue(cGlobalID, globalFileID);
    executeQuery(q);
    requireRowCount(q, CDBConnection::eExactlyOneRow, __FUNCTION__);
    // The statement gives the version's id first and the file's id second, the reverse of the
    // parameter order. Both are unsigned int, so a swap would compile unnoticed.
    currentVersionID = uintValue(q, 0);
    fileID = uintValue(q, 1);
    currentVersionGlobalID = q.value(2).toString().toUtf8();
    return true;
}

bool CDBAPI::getGlobalFileIDByID(unsigned int spaceID, unsigned int id, QByteArray &globalID)
{
    QSqlQuery &q = getPreparedGetFileGlobalIDByIDQuery();
    q.bindValue(cSpaceID, spaceID);
    q.bindValue(cID, id);
    executeQuery(q);
    requireRowCount(q, CDBConnection::eExactlyOneRow, __FUNCTION__);
    globalID = q.value(0).toByteArray();
    return true;
}

// With forUpdate the locking variant of the statement is taken, which makes sense only inside a
// transaction that goes on to change the entry. Both variants must select the same seven columns
// in the same order, since one block reads them.
bool CDBAPI::getFileEntryInfoByID(unsigned int spaceID, unsigned int id, QString &path, QString &name,
    QByteArray &creatorID, QDateTime &created, QByteArray &globalID, unsigned int &currentVersionID,
    unsigned int &currentVersionInFSID, bool forUpdate)
{
    QSqlQuery &q = forUpdate ? getPreparedGetFileEntryInfoByIDForUpdateQuery()
                             : getPreparedGetFileEntryInfoByIDQuery();
    q.bindValue(cSpaceID, spaceID);
    q.bindValue(cID, id);
    executeQuery(q);
    requireRowCount(q, CDBConnection::eExactlyOneRow, __FUNCTION__);
    globalID = q.value(0).toByteArray();
    path = q.value(1).toString();
    name = q.value(2).toString();
    creatorID = q.value(3).toByteArray();
    created = fromDataBaseTime(q.value(4));
    currentVersionID = uintValue(q, 5);
    currentVersionInFSID = uintValue(q, 6);
    return true;
}

bool CDBAPI::getFileNameByGlobalFileID(unsigned int spaceID, const QByteArray &globalID, QString &name)
{
    QSqlQuery &q = getPreparedGetFileEntryInfoByGlobalIDQuery();
    q.bindValue(cSpaceID, spaceID);
    q.bindValue(cGlobalID, globalID);
    executeQuery(q);
    requireRowCount(q, CDBConnection::eExactlyOneRow, __FUNCTION__);
    // Of the entry's information only column 2, the name, is used.
    name = q.value(2).toString();
    return true;
}

// The row is named by its local id alone, without a space. Affected rows are counted as rows
// found, so writing the global id that is already there still satisfies the check for one row.
bool CDBAPI::setFileGlobalID(unsigned int id, const QByteArray &globalID)
{
    QSqlQuery &q = getPreparedUpdateFileGlobalIDByIDQuery();
    q.bindValue(cGlobalID, globalID);
    q.bindValue(cID, id);
    executeQuery(q);
    requireRowsAffected(q, CDBConnection::eExactlyOneRow, __FUNCTION__);
    return true;
}

// The result depends on the file and on one of its versions together. If the pair does not give
// exactly one row, the method returns false and leaves both times as they were, so callers must
// look at the result before using them.
bool CDBAPI::getTimeStampsForFile(unsigned int spaceID, unsigned int fileID, unsigned int versionID,
    QDateTime &created, QDateTime &modified)
{
    QSqlQuery &q = getPreparedGetTimeStampsForFileQuery();
    q.bindValue(cID, fileID);
    q.bindValue(cSpaceID, spaceID);
    q.bindValue(QStringLiteral(":vID"), versionID);
    executeQuery(q);
    if (!m_Connection.checkRowCount(q, CDBConnection::eExactlyOneRow))
        return false;
    created = fromDataBaseTime(q.value(0));
    modified = fromDataBaseTime(q.value(1));
    return true;
}

// The counterpart for directories takes no version and yields a creation time only; a missing row
// is again a plain false.
bool CDBAPI::getTimeStampsForDir(unsigned int spaceID, unsigned int dirID, QDateTime &created)
{
    QSqlQuery &q = getPreparedGetTimeStampsForDirQuery();
    q.bindValue(cID, dirID);
    q.bindValue(cSpaceID, spaceID);
    executeQuery(q);
    if (!m_Connection.checkRowCount(q, CDBConnection::eExactlyOneRow))
        return false;
    created = fromDataBaseTime(q.value(0));
    return true;
}
