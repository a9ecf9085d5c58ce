// Version rows leaving the database: the deleted mark with its time and
// deleting device, and the removal of one or all versions of a file.
#include "CDBAPI.h"
#include "CDBVersionEntry.h"
#include "CQDateTimeConverter.h"
#include "threading/LogMessageTemplate.h"

#include <QSqlQuery>
#include <QVariant>

namespace {

const QString cSpaceID = QStringLiteral(":vSpaceID");
const QString cFileID = QStringLiteral(":vFileID");
const QString cID = QStringLiteral(":vID");
const QString cFlags = QStringLiteral(":vFlags");
const QString cFlagsAgain = QStringLiteral(":vFlags_1");

} // namespace

// Every write here counts the rows its condition found (changed or not) and
// raises 20/202 "Unexpected rows affected." when the count breaks its rule.
#define QV_REQUIRE_ROWS(query, rule)                                                                         \
    requireRowsAffected((query), (rule), __FUNCTION__, CDBAPIErrorCodes::eSecondaryUnexpectedRowsAffected,   \
        CDBAPIErrorCodes::cUnexpectedRowsText)

bool CDBAPI::deleteVersionEntry(unsigned int spaceID, unsigned int fileID, unsigned int versionID)
{
    QSqlQuery &query = getPreparedDeleteVersionEntryQuery();
    query.bindValue(cSpaceID, spaceID);
    query.bindValue(cFileID, fileID);
    query.bindValue(cID, versionID);
    executeQuery(query);
    QV_REQUIRE_ROWS(query, CDBConnection::eExactlyOneRow);
    return true;
}

bool CDBAPI::deleteVersionEntriesByFileID(unsigned int spaceID, unsigned int fileID)
{
    QSqlQuery &query = getPreparedDeleteVersionEntriesByFileIDQuery();
    query.bindValue(cSpaceID, spaceID);
    query.bindValue(cFileID, fileID);
    executeQuery(query);
    QV_REQUIRE_ROWS(query, CDBConnection::eAtLeastOneRow);
    return true;
}

bool CDBAPI::setVersionDeleterID(unsigned int spaceID, unsigned int versionID, const QByteArray &deleterID)
{
    QSqlQuery &query = getPreparedSetVersionDeleterByIDQuery();
    query.bindValue(cID, versionID);
    query.bindValue(cSpaceID, spaceID);
    query.bindValue(QStringLiteral(":vDeleterID"), deleterID);
    executeQuery(query);
    QV_REQUIRE_ROWS(query, CDBConnection::eExactlyOneRow);
    return true;
}

bool CDBAPI::setVersionTrashTime(unsigned int spaceID, unsigned int versionID, const QDateTime &time)
{
    QSqlQuery &query = getPreparedSetVersionTrashTimeByIDQuery();
    query.bindValue(cID, versionID);
    query.bindValue(cSpaceID, spaceID);
    query.bindValue(QStringLiteral(":vTrashTime"), CQDateTimeConverter::convertQDateTimeToDouble(time));
    executeQuery(query);
    QV_REQUIRE_ROWS(query, CDBConnection::eExactlyOneRow);
    return true;
}

bool CDBAPI::setVersionFlags(unsigned int spaceID, unsigned int versionID, unsigned int flags)
{
    // Only the deleted mark is ever stored this way: any non-zero argument
    // stands for it, and it replaces every other bit. With 0 the condition
    // tests no bit, so the row is found whatever it holds.
    const unsigned int stored = flags != 0 ? uint(CDBVersionEntry::cFlagDeleted) : 0u;
    QSqlQuery &query = getPreparedSetAbsoluteVersionFlagsByIDQuery();
    query.bindValue(cID, versionID);
    query.bindValue(cSpaceID, spaceID);
    query.bindValue(cFlags, stored);
    query.bindValue(cFlagsAgain, stored);
    executeQuery(query);
    QV_REQUIRE_ROWS(query, CDBConnection::eExactlyOneRow);
    return true;
}

bool CDBAPI::setDeleted(unsigned int spaceID, unsigned int versionID)
{
    const unsigned int deleted = CDBVersionEntry::cFlagDeleted;
    QSqlQuery &query = getPreparedSetVersionEntryFlagByIDQuery();
    query.bindValue(cID, versionID);
    query.bindValue(cSpaceID, spaceID);
    query.bindValue(cFlags, deleted);
    query.bindValue(cFlagsAgain, deleted);
    // Ids and a flag value only: nothing secret is bound here.
    QV_LOG_DEBUG << query.lastQuery();
    QV_LOG_DEBUG << query.boundValues();
    executeQuery(query);
    QV_REQUIRE_ROWS(query, CDBConnection::eExactlyOneRow);
    return true;
}

#undef QV_REQUIRE_ROWS
