// The archive state of versions: the archived, compressed and corrupted bits,
// the blob's size and time in the archive, the two fingerprints, and the lists
// the archive is cleaned up from.
#include "CDBAPI.h"

#include "threading/LogMessageTemplate.h"

#include <QTime>

#include <limits>

// The batch helpers of CDBAPI_GlobalIDBatches.cpp.
namespace QVDBBatch {
QList<QList<QPair<QByteArray, qint64>>> archivedChunks(const QList<QPair<QByteArray, qint64>> &items);
QString batchCase(const char *key, int count);
} // namespace QVDBBatch

namespace {
const QString cID = QStringLiteral(":vID");
const QString cSpaceID = QStringLiteral(":vSpaceID");
const QString cFileID = QStringLiteral(":vFileID");
const QString cGlobalID = QStringLiteral(":vGlobalID");
const QString cFlags = QStringLiteral(":vFlags");
const QString cFlags1 = QStringLiteral(":vFlags_1");
const QString cArchiveSize = QStringLiteral(":vArchiveSize");
const QString cArchiveSize1 = QStringLiteral(":vArchiveSize_1");
const QString cArchiveTime = QStringLiteral(":vArchiveTime");

// Both flag placeholders of a set-flag or clear-flag statement carry the bit.
void bindFlag(QSqlQuery &q, unsigned int bit)
{
    q.bindValue(cFlags, bit);
    q.bindValue(cFlags1, bit);
}

// The time setArchived stamps: now, local, to the whole minute, in UTC. So all
// versions archived within one minute leave the cache together.
QDateTime archiveTimeStamp()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QTime minute(now.time().hour(), now.time().minute());
    return QDateTime(now.date(), minute, Qt::LocalTime).toUTC();
}

// One row of "SpaceID, FileID, ID, GlobalID, ArchiveSize, ArchiveTime"; every
// other field keeps the value of an empty record.
CDBVersionEntry archiveRow(const QSqlQuery &q)
{
    CDBVersionEntry entry;
    entry.setVariantSpaceID(q.value(0));
    entry.setVariantFileID(q.value(1));
    entry.setVariantID(q.value(2));
    entry.setVariantGlobalID(q.value(3));
    entry.setVariantArchiveSize(q.value(4));
    entry.setVariantArchiveTime(q.value(5));
    return entry;
}

// The rows of a query whose cursor is on its first row.
QList<CDBVersionEntry> archiveRows(QSqlQuery &q)
{
    QList<CDBVersionEntry> rows;
    do {
        rows.append(archiveRow(q));
    } while (q.next());
    return rows;
}
} // namespace

bool CDBAPI::getNonCurrentVersionsToDeleteFromArchive(
    unsigned int spaceID, unsigned int fileID, QList<QByteArray> &globalIDs)
{
    QSqlQuery &q = getPreparedGetNonCurrentVersionsToDeleteFromArchiveQuery();
    q.bindValue(cSpaceID, spaceID);
    q.bindValue(cFileID, fileID);
    executeQuery(q);
    if (m_Connection.checkRowCount(q, CDBConnection::eAtLeastOneRow)) {
        globalIDs.clear();
        do {
            globalIDs.append(q.value(0).toByteArray());
        } while (q.next());
    }
    return true;
}

bool CDBAPI::getVersionsToDeleteFromArchiveCache(
    qint64 archiveSize, qint64 cacheSize, QList<CDBVersionEntry> &versions)
{
    if (archiveSize <= cacheSize)
        return false;
    // A negative cache size must not wrap the excess round to a negative one.
    qint64 excess = 0;
    if (__builtin_sub_overflow(archiveSize, cacheSize, &excess))
        excess = std::numeric_limits<qint64>::max();

    QSqlQuery &q = getPreparedGetVersionsToDeleteFromArchiveCacheQuery();
    q.bindValue(cArchiveSize, qlonglong(excess));
    executeQuery(q);
    if (!m_Connection.checkRowCount(q, CDBConnection::eAtLeastOneRow))
        return false;
    versions = archiveRows(q);
    return true;
}

bool CDBAPI::getVersionsWithoutArchiveSizeOrArchiveTime(QList<CDBVersionEntry> &versions)
{
    QSqlQuery &q = getPreparedGetVersionsWithoutArchiveSizeOrArchiveTimeQuery();
    executeQuery(q);
    if (m_Connection.checkRowCount(q, CDBConnection::eAtLeastOneRow))
        versions = archiveRows(q);
    return true;
}

bool CDBAPI::setArchiveSizeByGlobalID(unsigned int spaceID, const QByteArray &globalID, qint64 size)
{
    QSqlQuery &q = getPreparedUpdateArchiveSizeByGlobalIDQuery();
    q.bindValue(cGlobalID, globalID);
    q.bindValue(cSpaceID, spaceID);
    q.bindValue(cArchiveSize, qlonglong(size));
    executeQuery(q);
    QV_LOG_WARNING << q.lastQuery();
    const int rows = m_Connection.getRowsAffected(q);
    if (rows != 1) {
        QV_LOG_CRITICAL << "rows affected:" << rows << q.lastQuery();
        throwRowRule(__func__, CDBAPIErrorCodes::ePrimaryUnexpectedRows,
            CDBAPIErrorCodes::eSecondaryUnexpectedRowsAffected, CDBAPIErrorCodes::cUnexpectedRowsText);
    }
    return true;
}

bool CDBAPI::setArchiveTimeByGlobalID(unsigned int spaceID, const QByteArray &globalID, const QDateTime &time)
{
    QSqlQuery &q = getPreparedUpdateArchiveTimeByGlobalIDQuery();
    q.bindValue(cGlobalID, globalID);
    q.bindValue(cSpaceID, spaceID);
    q.bindValue(cArchiveTime, CQDateTimeConverter::toDataBaseDateTime(time));
    executeQuery(q);
    const int rows = m_Connection.getRowsAffected(q);
    if (rows != 1) {
        QV_LOG_CRITICAL << "rows affected:" << rows << q.lastQuery();
        throwRowRule(__func__, CDBAPIErrorCodes::ePrimaryUnexpectedRows,
            CDBAPIErrorCodes::eSecondaryUnexpectedRowsAffected, CDBAPIErrorCodes::cUnexpectedRowsText);
    }
    return true;
}

bool CDBAPI::setArchived(unsigned int spaceID, const QByteArray &globalID, qint64 size)
{
    return setArchivedIn(eArchiveScopeGlobalID, spaceID, globalID, 0, size, __func__);
}

bool CDBAPI::setArchived(unsigned int spaceID, unsigned int versionID, qint64 size)
{
    return setArchivedIn(eArchiveScopeID, spaceID, QByteArray(), versionID, size, __func__);
}

bool CDBAPI::setArchivedIn(EArchiveScope scope, unsigned int spaceID, const QByteArray &globalID,
    unsigned int versionID, qint64 size, const char *function)
{
    const bool byGlobalID = scope == eArchiveScopeGlobalID;
    const auto bindVersion = [&](QSqlQuery &q) {
        q.bindValue(cSpaceID, spaceID);
        if (byGlobalID)
            q.bindValue(cGlobalID, globalID);
        else
            q.bindValue(cID, versionID);
    };
    const auto raise = [&] {
        throwRowRule(function, CDBAPIErrorCodes::ePrimaryUnexpectedRows,
            CDBAPIErrorCodes::eSecondaryUnexpectedRowsAffected, CDBAPIErrorCodes::cUnexpectedRowsText);
    };
    // One statement for the bit, the size and the time: an archived version finds no row here,
    // so archiving twice raises.
    QSqlQuery &q = byGlobalID ? getPreparedSetVersionArchivedByGlobalIDQuery()
                              : getPreparedSetVersionArchivedByIDQuery();
    bindVersion(q);
    bindFlag(q, CDBVersionEntry::cFlagArchived);
    q.bindValue(cArchiveSize, qlonglong(size));
    q.bindValue(cArchiveTime, CQDateTimeConverter::toDataBaseDateTime(archiveTimeStamp()));
    executeQuery(q);
    const int rows = m_Connection.getRowsAffected(q);
    if (rows != 1) {
        if (byGlobalID)
            QV_LOG_IN(function, QtDebugMsg) << "rows affected:" << rows;
        raise();
    }
    return true;
}

bool CDBAPI::unsetArchived(unsigned int spaceID)
{
    return unsetArchivedIn(eArchiveScopeSpace, spaceID, QByteArray(), 0, __func__);
}

bool CDBAPI::unsetArchived()
{
    return unsetArchivedIn(eArchiveScopeAll, 0, QByteArray(), 0, __func__);
}

bool CDBAPI::unsetArchived(unsigned int spaceID, const QByteArray &globalID)
{
    return unsetArchivedIn(eArchiveScopeGlobalID, spaceID, globalID, 0, __func__);
}

bool CDBAPI::unsetArchived(unsigned int spaceID, unsigned int versionID)
{
    return unsetArchivedIn(eArchiveScopeID, spaceID, QByteArray(), versionID, __func__);
}

bool CDBAPI::unsetArchivedIn(EArchiveScope scope, unsigned int spaceID, const QByteArray &globalID,
    unsigned int versionID, const char *function)
{
    const auto bindScope = [&](QSqlQuery &q) {
        if (scope != eArchiveScopeAll)
            q.bindValue(cSpaceID, spaceID);
        if (scope == eArchiveScopeGlobalID)
            q.bindValue(cGlobalID, globalID);
        else if (scope == eArchiveScopeID)
            q.bindValue(cID, versionID);
    };
    // One version must be found exactly; a space or everything may hold none.
    const bool oneVersion = scope == eArchiveScopeGlobalID || scope == eArchiveScopeID;
    const auto checkRows = [&](const QSqlQuery &q) {
        const int rows = m_Connection.getRowsAffected(q);
        if (oneVersion ? rows != 1 : rows < 0)
            throwRowRule(function, CDBAPIErrorCodes::ePrimaryUnexpectedRows,
                CDBAPIErrorCodes::eSecondaryUnexpectedRowsAffected, CDBAPIErrorCodes::cUnexpectedRowsText);
    };
    return inTransaction([&] {
        QSqlQuery *flag = nullptr;
        QSqlQuery *time = nullptr;
        switch (scope) {
        case eArchiveScopeAll:
            flag = &getPreparedUnSetVersionEntryFlagQuery();
            time = &getPreparedUpdateArchiveTimeQuery();
            break;
        case eArchiveScopeSpace:
            flag = &getPreparedUnSetVersionEntryFlagBySpaceIDQuery();
            time = &getPreparedUpdateArchiveTimeBySpaceIDQuery();
            break;
        case eArchiveScopeGlobalID:
            flag = &getPreparedUnSetVersionEntryFlagByGlobalIDQuery();
            time = &getPreparedUpdateArchiveTimeByGlobalIDQuery();
            break;
        case eArchiveScopeID:
            flag = &getPreparedUnSetVersionEntryFlagByIDQuery();
            time = &getPreparedUpdateArchiveTimeByIDQuery();
            break;
        }
        bindScope(*flag);
        bindFlag(*flag, CDBVersionEntry::cFlagArchived);
        executeQuery(*flag);
        checkRows(*flag);

        // Also versions of the space that were not archived get NULL.
        bindScope(*time);
        time->bindValue(cArchiveTime, CQDateTimeConverter::toDataBaseDateTime(QDateTime()));
        executeQuery(*time);
        checkRows(*time);
        return true;
    });
}

bool CDBAPI::unsetCompressed(unsigned int spaceID, unsigned int versionID)
{
    QSqlQuery &q = getPreparedUnSetVersionEntryFlagByIDQuery();
    q.bindValue(cID, versionID);
    q.bindValue(cSpaceID, spaceID);
    bindFlag(q, CDBVersionEntry::cFlagCompressed);
    executeQuery(q);
    requireRowsAffected(q, CDBConnection::eExactlyOneRow, __func__,
        CDBAPIErrorCodes::eSecondaryUnexpectedRowsAffected, CDBAPIErrorCodes::cUnexpectedRowsText);
    return true;
}

bool CDBAPI::setCorrupted(unsigned int spaceID, const QByteArray &globalID)
{
    QSqlQuery &q = getPreparedSetVersionEntryFlagByGlobalIDQuery();
    q.bindValue(cSpaceID, spaceID);
    q.bindValue(cGlobalID, globalID);
    bindFlag(q, CDBVersionEntry::cFlagCorrupted);
    executeQuery(q);
    const int rows = m_Connection.getRowsAffected(q);
    if (rows != 1) {
        QV_LOG_DEBUG << "rows affected:" << rows;
        throwRowRule(__func__, CDBAPIErrorCodes::ePrimaryUnexpectedRows,
            CDBAPIErrorCodes::eSecondaryUnexpectedRowsAffected, CDBAPIErrorCodes::cUnexpectedRowsText);
    }
    return true;
}

bool CDBAPI::setCorrupted(unsigned int spaceID, unsigned int versionID)
{
    QSqlQuery &q = getPreparedSetVersionEntryFlagByIDQuery();
    q.bindValue(cID, versionID);
    q.bindValue(cSpaceID, spaceID);
    bindFlag(q, CDBVersionEntry::cFlagCorrupted);
    executeQuery(q);
    requireRowsAffected(q, CDBConnection::eExactlyOneRow, __func__,
        CDBAPIErrorCodes::eSecondaryUnexpectedRowsAffected, CDBAPIErrorCodes::cUnexpectedRowsText);
    return true;
}

bool CDBAPI::setFingerprint(unsigned int spaceID, unsigned int versionID, const QByteArray &fingerprint)
{
    QSqlQuery &q = getPreparedSetFingerprintByIDQuery();
    q.bindValue(cID, versionID);
    q.bindValue(cSpaceID, spaceID);
    q.bindValue(QStringLiteral(":vFingerprint"), fingerprint);
    executeQuery(q);
    requireRowsAffected(q, CDBConnection::eExactlyOneRow, __func__,
        CDBAPIErrorCodes::eSecondaryUnexpectedRowsAffected, CDBAPIErrorCodes::cUnexpectedRowsText);
    return true;
}

bool CDBAPI::setArchiveFingerprint(
    unsigned int spaceID, unsigned int versionID, const QByteArray &archiveFingerprint)
{
    QSqlQuery &q = getPreparedSetArchiveFingerprintByIDQuery();
    q.bindValue(cID, versionID);
    q.bindValue(cSpaceID, spaceID);
    q.bindValue(QStringLiteral(":vArchiveFingerprint"), archiveFingerprint);
    executeQuery(q);
    requireRowsAffected(q, CDBConnection::eExactlyOneRow, __func__,
        CDBAPIErrorCodes::eSecondaryUnexpectedRowsAffected, CDBAPIErrorCodes::cUnexpectedRowsText);
    return true;
}

bool CDBAPI::setFingerprints(unsigned int spaceID, unsigned int versionID, const QByteArray &fingerprint,
    const QByteArray &archiveFingerprint)
{
    return inTransaction([&] {
        return setFingerprint(spaceID, versionID, fingerprint)
            && setArchiveFingerprint(spaceID, versionID, archiveFingerprint);
    });
}

bool CDBAPI::setBlobValues(unsigned int spaceID, unsigned int versionID, const QByteArray &fingerprint,
    const QByteArray &archiveFingerprint, bool compressed)
{
    const unsigned int bit = compressed ? 0u : unsigned(CDBVersionEntry::cFlagCompressed);
    QSqlQuery &q = getPreparedSetVersionBlobValuesByIDQuery();
    q.bindValue(cID, versionID);
    q.bindValue(cSpaceID, spaceID);
    q.bindValue(QStringLiteral(":vFingerprint"), fingerprint);
    q.bindValue(QStringLiteral(":vArchiveFingerprint"), archiveFingerprint);
    bindFlag(q, bit);
    q.bindValue(QStringLiteral(":vFlags_2"), bit);
    executeQuery(q);
    requireRowsAffected(q, CDBConnection::eExactlyOneRow, __func__,
        CDBAPIErrorCodes::eSecondaryUnexpectedRowsAffected, CDBAPIErrorCodes::cUnexpectedRowsText);
    return true;
}

bool CDBAPI::getFingerprint(unsigned int spaceID, unsigned int versionID, QByteArray &fingerprint)
{
    QSqlQuery &q = getPreparedGetFingerprintByIDQuery();
    q.bindValue(cID, versionID);
    q.bindValue(cSpaceID, spaceID);
    executeQuery(q);
    if (!m_Connection.checkRowCount(q, CDBConnection::eExactlyOneRow))
        return false;
    fingerprint = q.value(0).toByteArray();
    return true;
}

int CDBAPI::setArchivedMany(unsigned int spaceID, const QList<QPair<QByteArray, qint64>> &versions)
{
    int marked = 0;
    const QVariant time = CQDateTimeConverter::toDataBaseDateTime(archiveTimeStamp());
    for (const QList<QPair<QByteArray, qint64>> &chunk : QVDBBatch::archivedChunks(versions)) {
        CDBPreparedStatement statement;
        statement.prepare(m_Connection.getDriver(),
            QStringLiteral(
                "UPDATE tbl_version SET Flags = Flags | :flags , ArchiveSize = %1 , ArchiveTime = :time"
                " WHERE SpaceID = :spaceID AND GlobalID IN ( :globalIDs ) AND Flags & :flags_1 = 0")
                .arg(QVDBBatch::batchCase("GlobalID", chunk.size())));
        QVariantList globalIDs;
        QVariantMap bindings {{QStringLiteral(":spaceID"), spaceID},
            {QStringLiteral(":flags"), uint(CDBVersionEntry::cFlagArchived)},
            {QStringLiteral(":flags_1"), uint(CDBVersionEntry::cFlagArchived)},
            {QStringLiteral(":time"), time}};
        for (int i = 0; i < chunk.size(); ++i) {
            globalIDs.append(chunk.at(i).first);
            bindings.insert(QStringLiteral(":k%1").arg(i), chunk.at(i).first);
            bindings.insert(QStringLiteral(":v%1").arg(i), qlonglong(chunk.at(i).second));
        }
        bindings.insert(QStringLiteral(":globalIDs"), globalIDs);
        QSqlQuery query;
        if (!executeExpanded(statement, bindings, query))
            return marked;
        marked += qMax(0, m_Connection.getRowsAffected(query));
    }
    return marked;
}
