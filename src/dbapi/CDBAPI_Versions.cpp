// Version rows: insert, look-ups by local and global id, the global-id lists
// of a file and the global id a version is known by.
#include "CDBAPI.h"
#include "CDBVersionEntry.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QSqlQuery>
#include <QVariant>

#include <cxxabi.h>
#include <exception>

namespace {

// CDBAPI_VersionMeta.cpp has constants of the same names for other placeholders. The unnamed
// namespaces keep them apart, so the two files must not be compiled as one unit.
const QString cSpaceID = QStringLiteral(":vSpaceID");
const QString cFileID = QStringLiteral(":vFileID");
const QString cID = QStringLiteral(":vID");
const QString cGlobalID = QStringLiteral(":vGlobalID");

// Runs a full-row look-up; whatever it throws is logged under the
// operation's name and passed on unchanged.
template <typename Body> bool loggingFailures(const char *operation, Body body)
{
    const QString failed = QLatin1String(operation) + QLatin1String(" failed.");
    try {
        // The result of the body passes through as it is. A look-up that returns false is
        // therefore not logged; only something thrown is.
        return body();
    } catch (CException *e) {
        // These exceptions are thrown as pointers, so a handler for a reference would not see
        // them. The bare throw passes the same pointer on, and it must not be deleted here since
        // an outer handler still needs it.
        QV_LOG_IN(operation, CException::logLevelOf(e)) << "Failed to " << failed;
        if (e)
            QV_LOG_IN(operation, CException::logLevelOf(e)) << e->what();
        throw;
    } catch (abi::__forced_unwind &) {
        // The C++ runtime uses this type to unwind a thread that is cancelled or calls
        // pthread_exit. It is no failure, so it is not logged, and it has to be rethrown: a
        // handler that swallows it makes the process abort. It must stand before catch (...),
        // which would otherwise take it.
        throw;
    } catch (std::exception &e) {
        QV_LOG_IN(operation, QtCriticalMsg) << "Failed to " << failed;
        QV_LOG_IN(operation, QtCriticalMsg) << e.what();
        // A bare throw keeps the dynamic type of the exception; throw e would cut it down to
        // std::exception.
        throw;
    } catch (int code) {
        QV_LOG_IN(operation, QtCriticalMsg) << "Failed to " << failed;
        QV_LOG_IN(operation, QtCriticalMsg) << "catched int:" << code;
        throw;
    } catch (...) {
        QV_LOG_IN(operation, QtCriticalMsg) << "Failed to " << failed << "! Unkown exception.";
        throw;
    }
}

// The sixteen columns of the full-row statements, in their order.
void readVersionRow(const QSqlQuery &query, CDBVersionEntry &entry)
{
    // The query must stand on a row. Fields are taken by position, so the SELECT lists of both
    // full-row look-ups and these indices have to change together.
    entry.setVariantID(query.value(0));
    entry.setVariantSpaceID(query.value(1));
    entry.setVariantFileID(query.value(2));
    entry.setVariantCreated(query.value(3));
    entry.setVariantTrashTime(query.value(4));
    entry.setVariantSize(query.value(5));
    // A DATETIME comes back without a zone; the record keeps it as UTC.
    entry.setVariantArchiveTime(query.value(6));
    entry.setVariantArchiveSize(query.value(7));
    entry.setVariantVersionNo(query.value(8));
    entry.setVariantFlags(query.value(9));
    entry.setVariantAddedToSpace(query.value(10));
    entry.setVariantFingerprint(query.value(11));
    entry.setVariantArchiveFingerprint(query.value(12));
    entry.setVariantCreatorID(query.value(13));
    entry.setVariantGlobalID(query.value(14));
    entry.setVariantDeleterID(query.value(15));
}

} // namespace

// Writes the record as one new row and hands the key given by the server back in versionID. The
// setters and getters work on QVariant, so a field can be stored as NULL, for example the trash
// time.
bool CDBAPI::insertVersionEntry(const CDBVersionEntry &entry, unsigned int &versionID)
{
    // :vID stays unbound: the column receives NULL and the server assigns the key.
    QSqlQuery &query = getPreparedInsertVersionEntryQuery();
    query.bindValue(cSpaceID, *entry.getVariantSpaceID());
    query.bindValue(cFileID, *entry.getVariantFileID());
    query.bindValue(QStringLiteral(":vCreatorID"), *entry.getVariantCreatorID());
    query.bindValue(cGlobalID, *entry.getVariantGlobalID());
    query.bindValue(QStringLiteral(":vCreated"), *entry.getVariantCreated());
    query.bindValue(QStringLiteral(":vSize"), *entry.getVariantSize());
    query.bindValue(QStringLiteral(":vArchiveSize"), *entry.getVariantArchiveSize());
    query.bindValue(QStringLiteral(":vVersionNo"), *entry.getVariantVersionNo());
    query.bindValue(QStringLiteral(":vFlags"), *entry.getVariantFlags());
    query.bindValue(QStringLiteral(":vAddedToSpace"), *entry.getVariantAddedToSpace());
    query.bindValue(QStringLiteral(":vFingerprint"), *entry.getVariantFingerprint());
    query.bindValue(QStringLiteral(":vArchiveTime"), *entry.getVariantArchiveTime());
    query.bindValue(QStringLiteral(":vTrashTime"), *entry.getVariantTrashTime());
    query.bindValue(QStringLiteral(":vDeleterID"), *entry.getVariantDeleterID());
    executeQuery(query);
    // Asked right after the insert, while the query still holds the result of this very row.
    m_Connection.getLastInsertID(query, versionID);
    return true;
}

// The id is expected to exist. An unknown one does not come back as false, because the row count
// check stands between the query and the only return, which is true. Use globalVersionIDExists to
// ask whether a version is there.
bool CDBAPI::getIDsByGlobalVersionID(unsigned int spaceID, const QByteArray &globalVersionID,
    unsigned int &fileID, unsigned int &versionID, QByteArray &globalFileID)
{
    QSqlQuery &query = getPreparedGetIDsByGlobalVersionIDQuery();
    query.bindValue(cSpaceID, spaceID);
    query.bindValue(cGlobalID, globalVersionID);
    executeQuery(query);
    requireRowCount(query, CDBConnection::eExactlyOneRow, __FUNCTION__);
    // The row starts with the version id and then the file id, the opposite of the parameter
    // order. Mixing them up would compile, as both are unsigned int.
    versionID = uintValue(query, 0);
    fileID = uintValue(query, 1);
    // The column's bytes as stored: a global id is not text.
    globalFileID = query.value(2).toByteArray();
    return true;
}

// Works like getIDsByGlobalVersionID, with the creator and the file name from the same row. The
// creator id is kept as bytes, like the global ids; only the name is read as text.
bool CDBAPI::getVersionAndFileByGlobalVersionID(unsigned int spaceID, const QByteArray &globalVersionID,
    unsigned int &fileID, unsigned int &versionID, QByteArray &globalFileID, QByteArray &creatorID,
    QString &fileName)
{
    QSqlQuery &query = getPreparedGetVersionAndFileByGlobalVersionIDQuery();
    query.bindValue(cSpaceID, spaceID);
    query.bindValue(cGlobalID, globalVersionID);
    executeQuery(query);
    requireRowCount(query, CDBConnection::eExactlyOneRow, __FUNCTION__);
    versionID = uintValue(query, 0);
    fileID = uintValue(query, 1);
    globalFileID = query.value(2).toByteArray();
    creatorID = query.value(3).toByteArray();
    fileName = query.value(4).toString();
    return true;
}

namespace {

// Runs the version-state statement (ID , Flags , VersionNo) for one global id.
void runVersionState(CDBAPI &api, QSqlQuery &query, unsigned int spaceID, const QByteArray &globalVersionID)
{
    // Shared by the three existence checks below, whose plain and locking statements take the same
    // two placeholders. The result is not read here: each caller passes the query to readAtMostOne
    // before it touches a column.
    query.bindValue(cSpaceID, spaceID);
    query.bindValue(cGlobalID, globalVersionID);
    api.executeQuery(query);
}

} // namespace

// Having no such version is a normal answer here: the result is false and versionID keeps its old
// value. The flags in the row are not looked at, so true says nothing about the state of the
// version.
bool CDBAPI::globalVersionIDExists(
    unsigned int spaceID, const QByteArray &globalVersionID, unsigned int &versionID, bool forUpdate)
{
    QSqlQuery &query = forUpdate ? getPreparedGetVersionIDFlagsByGlobalIDForUpdateQuery()
                                 : getPreparedGetVersionIDFlagsByGlobalIDQuery();
    runVersionState(*this, query, spaceID, globalVersionID);
    if (!readAtMostOne(query, __FUNCTION__))
        return false;
    versionID = uintValue(query, 0);
    return true;
}

bool CDBAPI::globalVersionIDExistsEx(unsigned int spaceID, const QByteArray &globalVersionID,
    unsigned int &versionID, int &versionNo, bool forUpdate)
{
    QSqlQuery &query = forUpdate ? getPreparedGetVersionIDFlagsByGlobalIDForUpdateQuery()
                                 : getPreparedGetVersionIDFlagsByGlobalIDQuery();
    runVersionState(*this, query, spaceID, globalVersionID);
    if (!readAtMostOne(query, __FUNCTION__))
        return false;
    versionID = uintValue(query, 0);
    // Column 1 holds the flags, so the number is in column 2. It is read as signed, unlike the
    // ids.
    versionNo = query.value(2).toInt();
    return true;
}

// True means only that the row exists. A version marked as deleted also gives true, with deleted
// set, so callers have to look at the flags before they use it. On false none of the outputs is
// written.
bool CDBAPI::globalVersionIDExistsEx(unsigned int spaceID, const QByteArray &globalVersionID,
    unsigned int &versionID, bool &deleted, bool &compressed, bool &archived, bool forUpdate)
{
    QSqlQuery &query = forUpdate ? getPreparedGetVersionIDFlagsByGlobalIDForUpdateQuery()
                                 : getPreparedGetVersionIDFlagsByGlobalIDQuery();
    runVersionState(*this, query, spaceID, globalVersionID);
    if (!readAtMostOne(query, __FUNCTION__))
        return false;
    // The three states are separate bits and can be set together. Flags holding the deleted and
    // the archived bit give deleted and archived true and compressed false.
    const unsigned int flags = uintValue(query, 1);
    versionID = uintValue(query, 0);
    deleted = (flags & CDBVersionEntry::cFlagDeleted) != 0;
    compressed = (flags & CDBVersionEntry::cFlagCompressed) != 0;
    archived = (flags & CDBVersionEntry::cFlagArchived) != 0;
    return true;
}

namespace {

// Appends the GlobalID of every row, from the current one on.
void appendGlobalIDs(QSqlQuery &query, QList<QByteArray> &globalIDs)
{
    // Starts with the row the query already stands on, so the callers check for at least one row
    // first. It neither clears the list nor drops duplicates.
    do {
        globalIDs.append(query.value(0).toByteArray());
    } while (query.next());
}

} // namespace

// The three lists lock when `forUpdate` is false: their callers rely on
// that reversed sense.
bool CDBAPI::getAllVersionGlobalIDsByFileID(
    unsigned int spaceID, unsigned int fileID, QList<QByteArray> &globalIDs, bool forUpdate)
{
    // Passing true runs the statement without locks, and false the one with them. Turning this
    // round means changing the callers as well.
    QSqlQuery &query = forUpdate ? getPreparedGetAllVersionGlobalIDsByFileIDQuery()
                                 : getPreparedGetAllVersionGlobalIDsByFileIDForUpdateQuery();
    query.bindValue(cSpaceID, spaceID);
    query.bindValue(cFileID, fileID);
    executeQuery(query);
    // A file without matching versions gives false and leaves the list as it was, so false is no
    // sign of a failed query.
    if (!m_Connection.checkRowCount(query, CDBConnection::eAtLeastOneRow))
        return false;
    appendGlobalIDs(query, globalIDs);
    return true;
}

bool CDBAPI::getAllUnarchivedVersionGlobalIDsByFileID(
    unsigned int spaceID, unsigned int fileID, QList<QByteArray> &globalIDs, bool forUpdate)
{
    // The same reversed choice as in getAllVersionGlobalIDsByFileID; the three lists have to stay
    // alike in this.
    QSqlQuery &query = forUpdate ? getPreparedGetAllUnarchivedVersionGlobalIDsByFileIDQuery()
                                 : getPreparedGetAllUnarchivedVersionGlobalIDsByFileIDForUpdateQuery();
    query.bindValue(cSpaceID, spaceID);
    query.bindValue(cFileID, fileID);
    executeQuery(query);
    if (!m_Connection.checkRowCount(query, CDBConnection::eAtLeastOneRow))
        return false;
    appendGlobalIDs(query, globalIDs);
    return true;
}

bool CDBAPI::getAllDeletedVersionGlobalIDsByFileID(
    unsigned int spaceID, unsigned int fileID, QList<QByteArray> &globalIDs, bool forUpdate)
{
    // Reversed here too: a caller that wants the deleted versions locked passes false.
    QSqlQuery &query = forUpdate ? getPreparedGetAllDeletedVersionGlobalIDsByFileIDQuery()
                                 : getPreparedGetAllDeletedVersionGlobalIDsByFileIDForUpdateQuery();
    query.bindValue(cSpaceID, spaceID);
    query.bindValue(cFileID, fileID);
    executeQuery(query);
    if (!m_Connection.checkRowCount(query, CDBConnection::eAtLeastOneRow))
        return false;
    appendGlobalIDs(query, globalIDs);
    return true;
}

// Here forUpdate has its usual sense, unlike in the three lists above: true locks the row. A
// version that is not in this space fails the row count check and is not reported as false.
bool CDBAPI::getGlobalVersionIDByID(
    unsigned int spaceID, unsigned int versionID, QByteArray &globalID, bool forUpdate)
{
    QSqlQuery &query = forUpdate ? getPreparedGetVersionGlobalIDByIDForUpdateQuery()
                                 : getPreparedGetVersionGlobalIDByIDQuery();
    query.bindValue(cSpaceID, spaceID);
    query.bindValue(cID, versionID);
    executeQuery(query);
    requireRowCount(query, CDBConnection::eExactlyOneRow, __FUNCTION__);
    globalID = query.value(0).toByteArray();
    return true;
}

bool CDBAPI::setVersionGlobalID(unsigned int spaceID, unsigned int versionID, const QByteArray &globalID)
{
    // The update is keyed by the local id alone, which is unique over the
    // table: the locked read first makes sure that id is a version of this
    // space, so a version of another space is never renamed.
    return inTransaction([&] {
        QSqlQuery &check = getPreparedGetVersionGlobalIDByIDForUpdateQuery();
        check.bindValue(cSpaceID, spaceID);
        check.bindValue(cID, versionID);
        executeQuery(check);
        // The name is written out because __FUNCTION__ inside a lambda would give operator() and
        // not the method.
        requireRowCount(check, CDBConnection::eExactlyOneRow, "setVersionGlobalID");

        QSqlQuery &update = getPreparedUpdateVersionGlobalIDByIDQuery();
        // No space is bound here, so the check above is the only thing that ties the update to
        // spaceID. Both run in one transaction, which keeps the lock on the row until the update
        // is done.
        update.bindValue(cID, versionID);
        update.bindValue(cGlobalID, globalID);
        executeQuery(update);
        requireRowsAffected(update, CDBConnection::eExactlyOneRow, "setVersionGlobalID");
        return true;
    });
}

namespace {

// The file's global id from the current row; a file row without one is a
// broken tree, which the program's assertion reports.
QByteArray fileGlobalIDOf(const QSqlQuery &query)
{
    // NULL has to be caught before the conversion, since toByteArray would turn it into an empty
    // array that looks like any other empty id.
    const QVariant value = query.value(0);
    if (value.isNull())
        qvThrowAssert("!fileEntry.getVariantGlobalID().isNull()", __FILE__, __LINE__);
    return value.toByteArray();
}

} // namespace

// Finds the global id of the file from the local version id; getGlobalFileIDByGlobalVersionID does
// the same from the global one. In both the version must exist, and fileGlobalIDOf needs the row
// that the count check has confirmed.
bool CDBAPI::getGlobalFileIDByVersionID(
    unsigned int spaceID, unsigned int versionID, QByteArray &globalFileID)
{
    QSqlQuery &query = getPreparedGetFileGlobalIDByVersionIDQuery();
    query.bindValue(cSpaceID, spaceID);
    query.bindValue(cID, versionID);
    executeQuery(query);
    requireRowCount(query, CDBConnection::eExactlyOneRow, __FUNCTION__);
    globalFileID = fileGlobalIDOf(query);
    return true;
}

bool CDBAPI::getGlobalFileIDByGlobalVersionID(
    unsigned int spaceID, const QByteArray &globalVersionID, QByteArray &globalFileID)
{
    QSqlQuery &query = getPreparedGetFileGlobalIDByGlobalVersionIDQuery();
    query.bindValue(cSpaceID, spaceID);
    query.bindValue(cGlobalID, globalVersionID);
    executeQuery(query);
    requireRowCount(query, CDBConnection::eExactlyOneRow, __FUNCTION__);
    globalFileID = fileGlobalIDOf(query);
    return true;
}

// Unlike getGlobalVersionIDByID, a missing version is an ordinary false here and entry stays
// unchanged. The lambda writes straight into the caller's entry by reference.
bool CDBAPI::getVersionEntryByLocalID(unsigned int spaceID, unsigned int versionID, CDBVersionEntry &entry)
{
    return loggingFailures("getVersionEntryByLocalID", [&] {
        QSqlQuery &query = getPreparedGetVersionEntryByLocalIDQuery();
        query.bindValue(cSpaceID, spaceID);
        query.bindValue(cID, versionID);
        executeQuery(query);
        if (!m_Connection.checkRowCount(query, CDBConnection::eExactlyOneRow))
            return false;
        readVersionRow(query, entry);
        return true;
    });
}

// The counterpart of getVersionEntryByLocalID, differing in the key alone. The global id is looked
// up together with the space, so a version of another space with that id is not returned.
bool CDBAPI::getVersionEntryByGlobalID(
    unsigned int spaceID, const QByteArray &globalVersionID, CDBVersionEntry &entry)
{
    return loggingFailures("getVersionEntryByGlobalID", [&] {
        QSqlQuery &query = getPreparedGetVersionEntryByGlobalIDQuery();
        query.bindValue(cSpaceID, spaceID);
        query.bindValue(cGlobalID, globalVersionID);
        executeQuery(query);
        // Checked before any column is read, so entry is filled from a single confirmed row or not
        // at all.
        if (!m_Connection.checkRowCount(query, CDBConnection::eExactlyOneRow))
            return false;
        readVersionRow(query, entry);
        return true;
    });
}
