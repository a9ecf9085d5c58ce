// File identity, name confirmation and conflict flags: the columns of
// tbl_file that tie an entry to the object in the space folder (FSID) and to
// its state in the space (NameConfirmed, the conflicted bit).
#include "CDBAPI.h"

#include "CDBFileEntry.h"
#include "threading/LogMessageTemplate.h"

#include <QSqlQuery>

namespace {

const char *const cOperationFile = "src/dbapi/CDBAPI";

// Path and name columns hold no NULL: a null text is bound as "".
QString textValue(const QString &value)
{
    return value.isNull() ? QStringLiteral("") : value;
}

} // namespace

bool CDBAPI::setFSID(unsigned int spaceID, const QByteArray &globalID, quint64 fsID)
{
    // A global id is unique only within its space: the statement names the space.
    QSqlQuery &query = getPreparedUpdateFileEntryFSIDByGlobalIDQuery();
    query.bindValue(QStringLiteral(":fSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":fGlobalID"), globalID);
    query.bindValue(QStringLiteral(":fFSID"), qulonglong(fsID));
    executeIdempotent(query);
    requireRowsAffected(query, CDBConnection::eExactlyOneRow, __FUNCTION__);
    return true;
}

bool CDBAPI::setFSID(unsigned int spaceID, unsigned int fileID, quint64 fsID)
{
    // The update addresses the row by its local id alone; the look-up makes
    // sure the row is one of the given space, so that a wrong pair never
    // changes another space's entry. SpaceID never changes on a row, so no
    // lock is needed between the two statements.
    QSqlQuery &lookUp = getPreparedGetFileFlagsByIDQuery();
    lookUp.bindValue(QStringLiteral(":fSpaceID"), spaceID);
    lookUp.bindValue(QStringLiteral(":fID"), fileID);
    executeQuery(lookUp);
    requireRowCount(lookUp, CDBConnection::eExactlyOneRow, __FUNCTION__);

    QSqlQuery &query = getPreparedUpdateFileEntryFSIDByLocalIDQuery();
    query.bindValue(QStringLiteral(":fID"), fileID);
    query.bindValue(QStringLiteral(":fFSID"), qulonglong(fsID));
    executeQuery(query);
    requireRowsAffected(query, CDBConnection::eExactlyOneRow, __FUNCTION__);
    return true;
}

bool CDBAPI::incNameConfirmed(unsigned int spaceID, unsigned int fileID)
{
    QSqlQuery &query = getPreparedIncNameConfirmedCountQuery();
    query.bindValue(QStringLiteral(":fSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":fID"), fileID);
    executeQuery(query);
    requireRowsAffected(query, CDBConnection::eExactlyOneRow, __FUNCTION__);
    return true;
}

bool CDBAPI::decNameConfirmed(unsigned int spaceID, unsigned int fileID)
{
    QSqlQuery &query = getPreparedDecNameConfirmedCountQuery();
    query.bindValue(QStringLiteral(":fSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":fID"), fileID);
    executeQuery(query);
    // A counter already at 0 (or an entry that is gone) is no error.
    if (m_Connection.getRowsAffected(query) > 1)
        throwRowRule(__FUNCTION__, CDBAPIErrorCodes::ePrimaryUnexpectedRows,
            CDBAPIErrorCodes::eSecondaryNoOrMultipleEntries, CDBAPIErrorCodes::cNoOrMultipleEntriesText);
    return true;
}

bool CDBAPI::isNameConfirmed(unsigned int spaceID, unsigned int fileID, unsigned int &count)
{
    QSqlQuery &query = getPreparedGetNameConfirmedCountQuery();
    query.bindValue(QStringLiteral(":fSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":fID"), fileID);
    executeQuery(query);
    requireRowCount(query, CDBConnection::eExactlyOneRow, __FUNCTION__);
    count = uintValue(query, 0);
    return count == 0;
}

bool CDBAPI::globalFileIDExists(unsigned int spaceID, const QByteArray &globalID, unsigned int &fileID,
    bool &isDir, bool &isDeleted, bool forUpdate)
{
    QString path;
    QString name;
    return globalFileIDExistsEx(spaceID, globalID, fileID, isDir, isDeleted, path, name, forUpdate);
}

bool CDBAPI::globalFileIDExistsEx(unsigned int spaceID, const QByteArray &globalID, unsigned int &fileID,
    bool &isDir, bool &isDeleted, QString &path, QString &name, bool forUpdate)
{
    unsigned int currentVersionID = 0;
    unsigned int currentVersionInFSID = 0;
    return globalFileIDExistsEx(spaceID, globalID, fileID, isDir, isDeleted, path, name, currentVersionID,
        currentVersionInFSID, forUpdate);
}

bool CDBAPI::globalFileIDExistsEx(unsigned int spaceID, const QByteArray &globalID, unsigned int &fileID,
    bool &isDir, bool &isDeleted, QString &path, QString &name, unsigned int &currentVersionID,
    unsigned int &currentVersionInFSID, bool forUpdate)
{
    QSqlQuery &query = forUpdate ? getPreparedGetFileIDFlagsByGlobalIDForUpdateQuery()
                                 : getPreparedGetFileIDFlagsByGlobalIDQuery();
    query.bindValue(QStringLiteral(":fSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":fGlobalID"), globalID);
    executeQuery(query);
    if (!readAtMostOne(query, __FUNCTION__)) {
        isDir = false;
        isDeleted = false;
        currentVersionID = 0;
        currentVersionInFSID = 0;
        return false;
    }
    // Columns: ID, Flags, Path, Name, CurrentVersionID, CurrentVersionInFSID, ...
    const unsigned int flags = uintValue(query, 1);
    fileID = uintValue(query, 0);
    isDir = (flags & CDBFileEntry::cFlagDirectory) != 0;
    isDeleted = (flags & CDBFileEntry::cFlagDeleted) != 0;
    path = query.value(2).toString();
    name = query.value(3).toString();
    currentVersionID = uintValue(query, 4);
    currentVersionInFSID = uintValue(query, 5);
    return true;
}

bool CDBAPI::isFileConflicted(unsigned int spaceID, unsigned int fileID, bool forUpdate)
{
    QSqlQuery &query
        = forUpdate ? getPreparedGetFileFlagsByIDForUpdateQuery() : getPreparedGetFileFlagsByIDQuery();
    query.bindValue(QStringLiteral(":fSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":fID"), fileID);
    executeQuery(query);
    if (!readAtMostOne(query, __FUNCTION__))
        return false;
    return (uintValue(query, 0) & CDBFileEntry::cFlagConflicted) != 0;
}

bool CDBAPI::setConflicted(unsigned int spaceID, unsigned int fileID)
{
    // Guarded: only an entry whose bit is still clear matches.
    QSqlQuery &query = getPreparedSetFileEntryFlagByIDQuery();
    query.bindValue(QStringLiteral(":fSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":fID"), fileID);
    query.bindValue(QStringLiteral(":fFlags"), uint(CDBFileEntry::cFlagConflicted));
    query.bindValue(QStringLiteral(":fFlags_1"), uint(CDBFileEntry::cFlagConflicted));
    executeQuery(query);
    QV_LOG_WARNING << m_Connection.getLastQuery();
    requireRowsAffected(query, CDBConnection::eExactlyOneRow, __FUNCTION__,
        CDBAPIErrorCodes::eSecondaryUnexpectedRowsAffected, CDBAPIErrorCodes::cUnexpectedRowsText);
    return true;
}

bool CDBAPI::unsetConflicted(unsigned int spaceID, unsigned int fileID)
{
    // Guarded: only an entry that carries the bit matches.
    QSqlQuery &query = getPreparedUnSetFileEntryFlagByIDQuery();
    query.bindValue(QStringLiteral(":fSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":fID"), fileID);
    query.bindValue(QStringLiteral(":fFlags"), uint(CDBFileEntry::cFlagConflicted));
    query.bindValue(QStringLiteral(":fFlags_1"), uint(CDBFileEntry::cFlagConflicted));
    executeQuery(query);
    QV_LOG_WARNING << m_Connection.getLastQuery();
    if (!m_Connection.checkRowsAffected(query, CDBConnection::eExactlyOneRow)) {
        QV_LOG_CRITICAL << m_Connection.getRowsAffected(query);
        QV_LOG_CRITICAL << m_Connection.getLastQuery();
        throwRowRule(__FUNCTION__, CDBAPIErrorCodes::ePrimaryUnexpectedRows,
            CDBAPIErrorCodes::eSecondaryUnexpectedRowsAffected, CDBAPIErrorCodes::cUnexpectedRowsText);
    }
    return true;
}

bool CDBAPI::isIdenticFileEntry(unsigned int spaceID, const QString &path, const QString &name, quint64 fsID,
    QString &nameInDB, quint64 &fsIDInDB, bool isDir, bool unused)
{
    (void)unused;
    QSqlQuery &query = getPreparedIsIdenticFileEntry();
    query.bindValue(QStringLiteral(":fSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":fPath"), textValue(path));
    query.bindValue(QStringLiteral(":fName"), textValue(name));
    executeQuery(query);
    if (!readAtMostOne(query, __FUNCTION__)) {
        const QByteArray message = QStringLiteral("[%1]\nQuery: %2")
                                       .arg(m_Connection.getConnectionName(), m_Connection.getLastQuery())
                                       .toUtf8();
        Exceptions::THROW_EXCEPTION_WITH_CAUSE_FROM_SUB_CDBFileSystemException(__FUNCTION__, cOperationFile,
            0, message.constData(), -1, -1, nullptr,
            isDir ? "Directory does not exist in Database" : "File does not exist in Database");
    }
    // Columns: FSID, Flags, Name.
    fsIDInDB = query.value(0).toULongLong();
    nameInDB = query.value(2).toString();
    const bool storedIsDir = (uintValue(query, 1) & CDBFileEntry::cFlagDirectory) != 0;
    if (storedIsDir == isDir && fsIDInDB == fsID)
        return true;
    QV_LOG_DEBUG << "fsIDInDB, fsID:" << fsIDInDB << fsID;
    return false;
}
