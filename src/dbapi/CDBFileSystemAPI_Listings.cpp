#include "CDBFileSystemAPI.h"

#include "CDBLikePattern.h"
#include "CQDateTimeConverter.h"
#include "CQVFileInfo.h"

#include <QSqlError>

namespace {

const quint32 cVersionCompressed = 4;
const quint32 cVersionArchived = 8;

} // namespace

QDateTime CDBFileSystemAPI::listingTime(const QVariant &value)
{
    // What normalizing the converted time gives, without the round trip.
    return CQDateTimeConverter::convertDoubleToWholeSeconds(value.toDouble());
}

bool CDBFileSystemAPI::getNonCurrentDirContentInFS(
    unsigned int spaceID, const QString &path, QList<CQVFileInfo> &dirs, QList<CQVFileInfo> &files)
{
    return inFileTreeFrame([&]() {
        // Path and name texts are matched as they are: a "_" or "%" in the
        // folder path matches only itself.
        const QString pattern = CDBLikePattern::prefix(path);
        QSqlQuery &dirQuery = getPreparedGetNonCurrentDirContentInFSDirsQuery();
        QSqlQuery &fileQuery = getPreparedGetNonCurrentDirContentInFSFilesQuery();
        for (QSqlQuery *query : {&dirQuery, &fileQuery}) {
            query->bindValue(QStringLiteral(":fSpaceID"), spaceID);
            query->bindValue(QStringLiteral(":fPath"), pattern);
        }

        if (executeQuery(dirQuery) && dbConnection().checkRowCount(dirQuery, CDBConnection::eAtLeastOneRow)) {
            do {
                CQVFileInfo record;
                record.m_Source = 1;
                record.m_IsDirectory = true;
                record.m_FileID = uintValue(dirQuery, 0);
                record.m_Path = dirQuery.value(1).toString();
                record.m_Name = dirQuery.value(2).toString();
                record.m_Created = listingTime(dirQuery.value(3));
                record.m_Modified = record.m_Created;
                record.m_Size = 0;
                dirs.append(record);
            } while (dirQuery.next());
        }

        if (!executeQuery(fileQuery))
            return false;
        if (dbConnection().checkRowCount(fileQuery, CDBConnection::eAtLeastOneRow)) {
            do {
                const quint32 versionFlags = fileQuery.value(8).toUInt();
                CQVFileInfo record;
                record.m_Source = 1;
                record.m_IsDirectory = false;
                record.m_FileID = uintValue(fileQuery, 0);
                record.m_Path = fileQuery.value(1).toString();
                record.m_Name = fileQuery.value(2).toString();
                record.m_Created = listingTime(fileQuery.value(3));
                record.m_VersionID = uintValue(fileQuery, 5);
                record.m_Size = fileQuery.value(6).toLongLong();
                record.m_Modified = listingTime(fileQuery.value(7));
                record.m_Compressed = (versionFlags & cVersionCompressed) != 0;
                record.m_Archived = (versionFlags & cVersionArchived) != 0;
                files.append(record);
            } while (fileQuery.next());
        }
        return true;
    });
}

bool CDBFileSystemAPI::readEqualizeListing(const char *function, QSqlQuery &query, unsigned int spaceID,
    QList<CQVFileInfo> &records, const std::function<void(const QSqlQuery &, CQVFileInfo &)> &fill,
    const std::function<bool()> &keepGoing)
{
    try {
        query.bindValue(QStringLiteral(":fSpaceID"), spaceID);
        // Read once, front to back: no copy of the rows is kept behind the cursor.
        query.setForwardOnly(true);
        if (!executeQuery(query))
            throwFileSystemError(function,
                QStringLiteral("Error: listing of space %1 failed. [%2]").arg(spaceID).arg(connectionName()),
                "Listing failed");
        if (query.size() > 0)
            records.reserve(query.size());
        while (query.next()) {
            if (keepGoing && !keepGoing())
                throwFileSystemError(function,
                    QStringLiteral("Error: listing of space %1 broken off after %2 rows [%3]")
                        .arg(spaceID)
                        .arg(records.size())
                        .arg(connectionName()),
                    "Listing broken off");
            // Filled where it stays: a record made aside would be copied into the list.
            records.append(CQVFileInfo());
            fill(query, records.last());
        }
        // A read that stops early is a failure, not the end of the rows: the scan
        // would take every entry not read as gone.
        if (query.lastError().isValid())
            throwFileSystemError(function,
                QStringLiteral("Error: listing of space %1 stopped after %2 rows: %3 [%4]")
                    .arg(spaceID)
                    .arg(records.size())
                    .arg(query.lastError().text(), connectionName()),
                "Listing stopped");
        query.finish();
    } catch (...) {
        records.clear();
        query.finish();
        throw;
    }
    if (records.isEmpty())
        return false;
    // The statements leave the order to this side: the scanner walks its
    // listing in the record order (names and paths compared upper-cased first),
    // which a byte-wise sort on the server does not give, and sorting 100,000
    // wide rows there cost more than the whole id sort here.
    CQVFileInfo::sortQVFileInfoList(records, CQVFileInfo::FSIDNamePath);
    return true;
}

bool CDBFileSystemAPI::getDirContentWithVersionInFS(
    unsigned int spaceID, const QString &path, QList<CQVFileInfo> &entries)
{
    return inFileTreeFrame([&]() {
        QSqlQuery &query = getPreparedGetDirContentWithVersionInFSQuery();
        query.bindValue(QStringLiteral(":fSpaceID"), spaceID);
        query.bindValue(QStringLiteral(":fPath"), CDBLikePattern::prefix(path));
        if (!executeQuery(query))
            return false;
        if (!dbConnection().checkRowCount(query, CDBConnection::eAtLeastOneRow))
            return true;
        do {
            CQVFileInfo record;
            record.m_Source = 1;
            record.m_FileID = uintValue(query, 0);
            record.m_Path = query.value(1).toString();
            record.m_Name = query.value(2).toString();
            record.m_IsDirectory = (query.value(3).toUInt() & 1) != 0;
            record.m_VersionID = record.m_IsDirectory ? 0 : uintValue(query, 4);
            if (record.m_VersionID != 0 && !query.value(5).isNull()) {
                record.m_Size = query.value(5).toLongLong();
                record.m_Modified = listingTime(query.value(6));
                record.m_FingerPrint = query.value(7).toByteArray();
            } else {
                record.m_VersionID = 0;
            }
            entries.append(record);
        } while (query.next());
        return true;
    });
}

bool CDBFileSystemAPI::getAllDirsForEqualize(
    unsigned int spaceID, QList<CQVFileInfo> &dirs, bool /*isFAT*/, const std::function<bool()> &keepGoing)
{
    if (!dirs.isEmpty())
        qvThrowAssert("dirs.isEmpty()", __FILE__, __LINE__);
    return readEqualizeListing(
        __FUNCTION__, getPreparedGetAllDirectoriesForEqualize(), spaceID, dirs,
        [](const QSqlQuery &query, CQVFileInfo &record) {
            record.m_Source = 1;
            record.m_IsDirectory = true;
            record.m_Created = listingTime(query.value(0));
            record.m_Modified = record.m_Created;
            record.m_Name = query.value(1).toString();
            record.m_Path = query.value(2).toString();
            record.m_FileID = uintValue(query, 3);
            record.m_FSID = query.value(4).toULongLong();
            record.m_Size = 0;
        },
        keepGoing);
}

void CDBFileSystemAPI::fillEqualizeFile(const QSqlQuery &query, CQVFileInfo &record)
{
    const quint32 versionFlags = query.value(7).toUInt();
    record.m_Source = 1;
    record.m_IsDirectory = false;
    record.m_Created = listingTime(query.value(0));
    record.m_Name = query.value(1).toString();
    record.m_Path = query.value(2).toString();
    record.m_Size = query.value(3).toLongLong();
    record.m_Modified = listingTime(query.value(4));
    record.m_FileID = uintValue(query, 5);
    record.m_VersionID = uintValue(query, 6);
    record.m_Compressed = (versionFlags & cVersionCompressed) != 0;
    record.m_FingerPrint = query.value(8).toByteArray();
    record.m_FSID = query.value(9).toULongLong();
}

bool CDBFileSystemAPI::getAllFilesForEqualize(
    unsigned int spaceID, QList<CQVFileInfo> &files, bool /*isFAT*/, const std::function<bool()> &keepGoing)
{
    if (!files.isEmpty())
        qvThrowAssert("files.isEmpty()", __FILE__, __LINE__);
    return readEqualizeListing(
        __FUNCTION__, getPreparedGetAllFilesForEqualize(), spaceID, files, &fillEqualizeFile, keepGoing);
}

bool CDBFileSystemAPI::getFilesForEqualizeInPart(unsigned int spaceID, unsigned int part, unsigned int parts,
    QList<CQVFileInfo> &files, const std::function<bool()> &keepGoing)
{
    if (!files.isEmpty())
        qvThrowAssert("files.isEmpty()", __FILE__, __LINE__);
    if (parts == 0 || part >= parts)
        qvThrowAssert("part < parts", __FILE__, __LINE__);
    QSqlQuery &query = getPreparedGetFilesForEqualizeInPart();
    query.bindValue(QStringLiteral(":fParts"), parts);
    query.bindValue(QStringLiteral(":fPart"), part);
    return readEqualizeListing(__FUNCTION__, query, spaceID, files, &fillEqualizeFile, keepGoing);
}
