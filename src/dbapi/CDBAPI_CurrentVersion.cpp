// A file's current version and the version present in its folder, and the
// numbering of its versions (negative while local, positive once synchronised).
#include "CDBAPI.h"
#include "CQDateTimeConverter.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QDateTime>
#include <QSqlQuery>

namespace {

// The number after `versionNo` for a new local version: one further from
// zero than the largest magnitude, negative.
int nextLocalNumber(int versionNo)
{
    return versionNo < 0 ? versionNo - 1 : -(versionNo + 1);
}

} // namespace

bool CDBAPI::setCurrentVersion(unsigned int spaceID, unsigned int fileID, unsigned int versionID)
{
    QSqlQuery &query = getPreparedUpdateFileEntryCurrentVersionQuery();
    query.bindValue(QStringLiteral(":fID"), fileID);
    query.bindValue(QStringLiteral(":fSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":fCurrentVersionID"), versionID);
    executeQuery(query);
    if (!m_Connection.checkRowsAffected(query, CDBConnection::eExactlyOneRow)) {
        QV_LOG_CRITICAL << "rows affected:" << m_Connection.getRowsAffected(query);
        throwRowRule("setCurrentVersion", CDBAPIErrorCodes::ePrimaryUnexpectedRows,
            CDBAPIErrorCodes::eSecondaryNoOrMultipleEntries, CDBAPIErrorCodes::cNoOrMultipleEntriesText);
    }
    return true;
}

bool CDBAPI::getCurrentVersionID(
    unsigned int spaceID, const QByteArray &fileGlobalID, unsigned int &versionID, bool forUpdate)
{
    QSqlQuery &query = forUpdate ? getPreparedGetCurrentVersionIDByGlobalFileIDForUpdateQuery()
                                 : getPreparedGetCurrentVersionIDByGlobalFileIDQuery();
    query.bindValue(QStringLiteral(":fSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":fGlobalID"), fileGlobalID);
    executeQuery(query);
    requireRowCount(query, CDBConnection::eExactlyOneRow, "getCurrentVersionID");
    versionID = uintValue(query, 0);
    return true;
}

bool CDBAPI::getCurrentVersionID(
    unsigned int spaceID, unsigned int fileID, unsigned int &versionID, bool forUpdate)
{
    QSqlQuery &query = forUpdate ? getPreparedGetCurrentVersionIDByFileIDForUpdateQuery()
                                 : getPreparedGetCurrentVersionIDByFileIDQuery();
    query.bindValue(QStringLiteral(":fSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":fID"), fileID);
    executeQuery(query);
    requireRowCount(query, CDBConnection::eExactlyOneRow, "getCurrentVersionID");
    versionID = uintValue(query, 0);
    return true;
}

bool CDBAPI::setCurrentVersionInFS(unsigned int spaceID, unsigned int fileID, unsigned int versionID)
{
    QSqlQuery &query = getPreparedUpdateFileEntryCurrentVersionInFSQuery();
    query.bindValue(QStringLiteral(":fID"), fileID);
    query.bindValue(QStringLiteral(":fSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":fCurrentVersionInFSID"),
        versionID == 0 ? QVariant(QVariant::UInt) : QVariant(versionID));
    executeQuery(query);
    requireRowsAffected(query, CDBConnection::eExactlyOneRow, "setCurrentVersionInFS");
    return true;
}

bool CDBAPI::setCurrentVersions(unsigned int spaceID, unsigned int fileID, unsigned int versionID)
{
    QSqlQuery &query = getPreparedUpdateFileEntryCurrentVersionsQuery();
    query.bindValue(QStringLiteral(":fID"), fileID);
    query.bindValue(QStringLiteral(":fSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":fCurrentVersionID"), versionID);
    query.bindValue(QStringLiteral(":fCurrentVersionInFSID"), versionID);
    executeQuery(query);
    requireRowsAffected(query, CDBConnection::eExactlyOneRow, "setCurrentVersions");
    return true;
}

bool CDBAPI::unsetCurrentVersionInFS(unsigned int spaceID, unsigned int fileID, unsigned int versionID)
{
    Q_UNUSED(versionID)
    QSqlQuery &query = getPreparedUpdateFileEntryCurrentVersionInFSQuery();
    query.bindValue(QStringLiteral(":fID"), fileID);
    query.bindValue(QStringLiteral(":fSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":fCurrentVersionInFSID"), QVariant(QVariant::UInt));
    executeQuery(query);
    requireRowsAffected(query, CDBConnection::eExactlyOneRow, "unsetCurrentVersionInFS");
    return true;
}

bool CDBAPI::setCurrentVersionInFS(
    unsigned int spaceID, const QByteArray &fileGlobalID, const QByteArray &versionGlobalID)
{
    Q_UNUSED(fileGlobalID)
    QSqlQuery &query = getPreparedUpdateFileEntryCurrentVersionInFSByGlobalIDQuery();
    query.bindValue(QStringLiteral(":fSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":vGlobalID"), versionGlobalID);
    executeQuery(query);
    requireRowsAffected(query, CDBConnection::eExactlyOneRow, "setCurrentVersionInFS");
    return true;
}

bool CDBAPI::setInFolder(
    unsigned int spaceID, const QByteArray &fileGlobalID, const QByteArray &versionGlobalID, quint64 fsID)
{
    QSqlQuery &query = getPreparedUpdateFileEntryInFolderByGlobalIDQuery();
    query.bindValue(QStringLiteral(":fSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":fGlobalID"), fileGlobalID);
    query.bindValue(QStringLiteral(":vGlobalID"), versionGlobalID);
    query.bindValue(QStringLiteral(":fFSID"), qulonglong(fsID));
    executeQuery(query);
    requireRowsAffected(query, CDBConnection::eExactlyOneRow, "setInFolder");
    return true;
}

bool CDBAPI::getCurrentVersionInFSInfo(unsigned int spaceID, unsigned int fileID, unsigned int &versionID,
    qint64 &size, QDateTime &created, QByteArray &creatorID, QByteArray &globalID, QByteArray &fingerprint)
{
    QSqlQuery &query = getPreparedGetCurrentVersionInFSEntryInfoForUpdateQuery();
    query.bindValue(QStringLiteral(":fSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":fID"), fileID);
    executeQuery(query);
    if (!m_Connection.checkRowCount(query, CDBConnection::eExactlyOneRow))
        return false;
    versionID = uintValue(query, 0);
    size = query.value(1).toLongLong();
    created = CQDateTimeConverter::convertDoubleToQDateTime(query.value(2).toDouble());
    creatorID = query.value(3).toByteArray();
    globalID = query.value(4).toByteArray();
    fingerprint = query.value(5).toByteArray();
    return true;
}

bool CDBAPI::getLastVersion(unsigned int spaceID, unsigned int fileID, unsigned int &versionID,
    int &versionNo, QDateTime &created, qint64 &size)
{
    QSqlQuery &query = getPreparedLastVersionByFileIDForUpdateQuery();
    query.bindValue(QStringLiteral(":vSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":vSpaceID_1"), spaceID);
    query.bindValue(QStringLiteral(":vFileID"), fileID);
    query.bindValue(QStringLiteral(":vFileID_1"), fileID);
    executeQuery(query);
    // The largest magnitude may be held twice: by a received version n and
    // by a local version -n recorded before it arrived. Both give the same
    // next number; the local one is taken, as it is the current version.
    // Anything else is a broken numbering.
    const int rows = m_Connection.getRowCount(query);
    bool usable = rows == 1;
    int row = 0;
    if (rows == 2) {
        const int first = query.value(1).toInt();
        query.next();
        const int second = query.value(1).toInt();
        usable = first != 0 && first == -second;
        row = first < 0 ? 0 : 1;
    }
    if (!usable)
        throwRowRule("getLastVersion", CDBAPIErrorCodes::ePrimaryUnexpectedRows,
            CDBAPIErrorCodes::eSecondaryNoOrMultipleEntries, CDBAPIErrorCodes::cNoOrMultipleEntriesText);
    query.seek(row);
    versionID = uintValue(query, 0);
    versionNo = query.value(1).toInt();
    created = CQDateTimeConverter::convertDoubleToQDateTime(query.value(2).toDouble());
    size = query.value(3).toLongLong();
    return true;
}

bool CDBAPI::getLastSynchronizedVersion(unsigned int spaceID, const QByteArray &fileGlobalID,
    unsigned int &versionID, int &versionNo, QDateTime &created, qint64 &size)
{
    QSqlQuery &query = getPreparedLastSynchronizedVersionByGlobalFileIDForUpdateQuery();
    query.bindValue(QStringLiteral(":fSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":fSpaceID_1"), spaceID);
    query.bindValue(QStringLiteral(":fGlobalID"), fileGlobalID);
    query.bindValue(QStringLiteral(":fGlobalID_1"), fileGlobalID);
    executeQuery(query);
    requireRowCount(query, CDBConnection::eExactlyOneRow, "getLastSynchronizedVersion");
    versionID = uintValue(query, 0);
    versionNo = query.value(1).toInt();
    created = CQDateTimeConverter::convertDoubleToQDateTime(query.value(2).toDouble());
    size = query.value(3).toLongLong();
    return true;
}

int CDBAPI::highestVersionNumber(unsigned int spaceID, unsigned int fileID)
{
    QSqlQuery &query = getPreparedHighestVersionNumberOfFileForUpdateQuery();
    query.bindValue(QStringLiteral(":vSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":vFileID"), fileID);
    executeQuery(query);
    return query.next() ? query.value(0).toInt() : 0;
}

bool CDBAPI::updateVersionNoByGlobalVersionID(
    unsigned int spaceID, const QByteArray &versionGlobalID, int versionNo)
{
    QSqlQuery &query = getPreparedUpdateVersionNoByGlobalIDQuery();
    query.bindValue(QStringLiteral(":vSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":vGlobalID"), versionGlobalID);
    query.bindValue(QStringLiteral(":vVersionNo"), versionNo);
    executeQuery(query);
    requireRowsAffected(query, CDBConnection::eExactlyOneRow, "updateVersionNoByGlobalVersionID",
        CDBAPIErrorCodes::eSecondaryUnexpectedRowsAffected, CDBAPIErrorCodes::cUnexpectedRowsText);
    return true;
}

bool CDBAPI::updateVersionNoByID(unsigned int spaceID, unsigned int versionID, int versionNo)
{
    QSqlQuery &query = getPreparedUpdateVersionNoByIDQuery();
    query.bindValue(QStringLiteral(":vSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":vID"), versionID);
    query.bindValue(QStringLiteral(":vVersionNo"), versionNo);
    executeQuery(query);
    requireRowsAffected(query, CDBConnection::eExactlyOneRow, "updateVersionNoByID",
        CDBAPIErrorCodes::eSecondaryUnexpectedRowsAffected, CDBAPIErrorCodes::cUnexpectedRowsText);
    return true;
}

bool CDBAPI::changeVersionNumber(unsigned int spaceID, unsigned int versionID, int versionNo)
{
    return inTransaction([&] { return updateVersionNoByID(spaceID, versionID, versionNo); });
}

bool CDBAPI::multipleVersionNumbersExist(unsigned int spaceID, unsigned int fileID)
{
    QSqlQuery &query = getPreparedFindMultipleVersionNumbersForUpdateQuery();
    query.bindValue(QStringLiteral(":vSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":vFileID"), fileID);
    executeQuery(query);
    return m_Connection.checkRowCount(query, CDBConnection::eAtLeastOneRow);
}

bool CDBAPI::getAllVersionIDsAndVersionNumbers(unsigned int spaceID, unsigned int fileID,
    QList<unsigned int> &versionIDs, QList<int> &versionNumbers, bool plainRead)
{
    QSqlQuery &query = plainRead ? getPreparedGetAllVersionIDsAndVersionNumbersQuery()
                                 : getPreparedGetAllVersionIDsAndVersionNumbersForUpdateQuery();
    query.bindValue(QStringLiteral(":vSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":vFileID"), fileID);
    executeQuery(query);
    if (!m_Connection.checkRowCount(query, CDBConnection::eAtLeastOneRow))
        return false;
    do {
        versionIDs.append(uintValue(query, 0));
        versionNumbers.append(query.value(1).toInt());
    } while (query.next());
    return true;
}

bool CDBAPI::renumberVersions(unsigned int spaceID, unsigned int fileID)
{
    return inTransaction([&] {
        QList<unsigned int> versionIDs;
        QList<int> versionNumbers;
        if (!getAllVersionIDsAndVersionNumbers(spaceID, fileID, versionIDs, versionNumbers, true))
            return false;
        if (versionIDs.size() != versionNumbers.size())
            qvThrowAssert("versionIDs.size() == versionNumbers.size()", __FILE__, __LINE__);
        // The list comes by magnitude ascending: the first holds the smallest.
        const int shift = qAbs(versionNumbers.first()) - 1;
        bool result = false;
        for (int i = 0; i < versionIDs.size(); ++i) {
            const int number = versionNumbers.at(i);
            result = changeVersionNumber(
                spaceID, versionIDs.at(i), number > 0 ? number - shift : number + shift);
        }
        return result;
    });
}

bool CDBAPI::determineCurrentVersionID(
    unsigned int spaceID, unsigned int fileID, unsigned int &versionID, int &versionNo)
{
    QSqlQuery &query = getPreparedDetermineCurrentVersionIDQuery();
    for (int i = 1; i <= 4; ++i) {
        query.bindValue(QStringLiteral(":vSpaceID_%1").arg(i), spaceID);
        query.bindValue(QStringLiteral(":vFileID_%1").arg(i), fileID);
    }
    executeQuery(query);
    if (!m_Connection.checkRowCount(query, CDBConnection::eAtLeastOneRow)) {
        QV_LOG_CRITICAL << "rows:" << m_Connection.getRowCount(query) << query.lastQuery()
                        << query.boundValues();
        throwRowRule("determineCurrentVersionID", CDBAPIErrorCodes::ePrimaryUnexpectedRows,
            CDBAPIErrorCodes::eSecondaryNoOrMultipleEntries, CDBAPIErrorCodes::cNoEntryText);
    }
    versionID = uintValue(query, 0);
    versionNo = query.value(1).toInt();
    return true;
}

bool CDBAPI::getVersionToDeleteByVersionLimit(unsigned int spaceID, unsigned int fileID, QByteArray &globalID)
{
    QSqlQuery &query = getPreparedGetVersionToDeleteByVersionLimitQuery();
    query.bindValue(QStringLiteral(":vFileID"), fileID);
    query.bindValue(QStringLiteral(":vFileID_1"), fileID);
    query.bindValue(QStringLiteral(":vSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":vSpaceID_1"), spaceID);
    QV_LOG_DEBUG << query.lastQuery() << query.boundValues();
    executeQuery(query);
    QV_LOG_DEBUG << "rows:" << m_Connection.getRowCount(query);
    if (!m_Connection.checkRowCount(query, CDBConnection::eExactlyOneRow))
        return false;
    globalID = query.value(0).toByteArray();
    return true;
}

bool CDBAPI::setVersionNumber(unsigned int spaceID, unsigned int fileID, unsigned int versionID)
{
    return inTransaction([&] {
        unsigned int lastID = 0;
        int lastNo = 0;
        QDateTime created;
        qint64 size = 0;
        getLastVersion(spaceID, fileID, lastID, lastNo, created, size);
        return updateVersionNoByID(spaceID, versionID, nextLocalNumber(lastNo));
    });
}

bool CDBAPI::setVersionNumber(
    unsigned int spaceID, const QByteArray &fileGlobalID, const QByteArray &versionGlobalID)
{
    return inTransaction([&] {
        try {
            unsigned int fileID = 0;
            bool isDir = false;
            bool isDeleted = false;
            if (!globalFileIDExists(spaceID, fileGlobalID, fileID, isDir, isDeleted, true))
                return false;
            unsigned int versionID = 0;
            int number = 0;
            if (!globalVersionIDExistsEx(spaceID, versionGlobalID, versionID, number, true))
                return false;
            if (number >= 0) {
                QV_LOG_WARNING << "skipped, version for file allready synced (fid, vid, vno)" << fileGlobalID
                               << versionGlobalID << number;
                return true;
            }
            const int highest = highestVersionNumber(spaceID, fileID);
            // Nothing synchronised yet (only local, negative numbers, -1 or
            // any other after deletions): the first synchronised number.
            const int synchronised = highest > 0 ? highest + 1 : 1;
            const bool result = updateVersionNoByGlobalVersionID(spaceID, versionGlobalID, synchronised);
            if (multipleVersionNumbersExist(spaceID, fileID))
                throwRowRule("setVersionNumber", CDBAPIErrorCodes::ePrimaryConcurrentDuplicate,
                    CDBAPIErrorCodes::eSecondaryConcurrentDuplicate,
                    CDBAPIErrorCodes::cConcurrentDuplicateText);
            return result;
        } catch (CException *e) {
            // Another synchronisation of the same file may win the race by a
            // deadlock instead: the same outcome as a number found twice.
            if (!isConcurrentDuplicate(e))
                throw;
            delete e;
            throwRowRule("setVersionNumber", CDBAPIErrorCodes::ePrimaryConcurrentDuplicate,
                CDBAPIErrorCodes::eSecondaryConcurrentDuplicate, CDBAPIErrorCodes::cConcurrentDuplicateText);
        }
    });
}
