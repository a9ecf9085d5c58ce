// The blobs given up as damaged or missing on the depot, as the ledger keeps them: given up is not
// for good, each is looked at again at every start and on a slow, doubling back-off.
#include "CDBAPI.h"
#include "CDBVersionEntry.h"

namespace {

const QString cGivenUpSpace = QStringLiteral(":gSpaceID");
const QString cGivenUpGlobal = QStringLiteral(":gGlobalID");

} // namespace

bool CDBAPI::givenUpBlobRefusedAgain(unsigned int spaceID, const QByteArray &globalID)
{
    QSqlQuery &query = getPreparedGivenUpBlobRefusedAgain();
    query.bindValue(cGivenUpSpace, spaceID);
    query.bindValue(cGivenUpGlobal, globalID);
    const bool found = executeQuery(query) && query.next();
    query.finish();
    return found;
}

bool CDBAPI::unsetCorrupted(unsigned int spaceID, const QByteArray &globalID)
{
    // No row rule: a version not recorded, or not flagged, has nothing to clear.
    QSqlQuery &query = getPreparedUnSetVersionEntryFlagByGlobalIDQuery();
    query.bindValue(QStringLiteral(":vSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":vGlobalID"), globalID);
    query.bindValue(QStringLiteral(":vFlags"), CDBVersionEntry::cFlagCorrupted);
    query.bindValue(QStringLiteral(":vFlags_1"), CDBVersionEntry::cFlagCorrupted);
    return executeQuery(query);
}

bool CDBAPI::settleGivenUpBlobs(qint64 nowMs, qint64 firstLookMs)
{
    QSqlQuery &adopt = getPreparedAdoptCorruptedVersions();
    adopt.bindValue(QStringLiteral(":gNow"), nowMs);
    adopt.bindValue(QStringLiteral(":gNextLook"), firstLookMs);
    adopt.bindValue(
        QStringLiteral(":gBound"), CLedgerSchedule::kindOf(ELedgerKind::eGivenUpBlob).maxRowsPerSpace);
    // The rows of ended versions go first: they make room for the flagged ones.
    return executeQuery(getPreparedDeleteEndedGivenUpBlobs()) && executeQuery(adopt)
        && executeQuery(getPreparedForgetRefusedArchiveFingerprints());
}

bool CDBAPI::getGivenUpBlobsTakenIn(int limit, QList<SLedgerRow> &blobs)
{
    blobs.clear();
    QSqlQuery &query = getPreparedGivenUpBlobsTakenIn();
    query.bindValue(QStringLiteral(":gLimit"), qMax(0, limit));
    return executeQuery(query) && takeLedgerRows(query, blobs);
}

bool CDBAPI::getDueGivenUpBlobs(qint64 nowMs, int limit, QList<SLedgerRow> &blobs)
{
    blobs.clear();
    QSqlQuery &query = getPreparedDueGivenUpBlobs();
    query.bindValue(QStringLiteral(":gNow"), nowMs);
    query.bindValue(
        QStringLiteral(":gLatest"), CLedgerSchedule(ELedgerKind::eGivenUpBlob).latestNextLook(nowMs));
    query.bindValue(QStringLiteral(":gLimit"), qMax(0, limit));
    return executeQuery(query) && takeLedgerRows(query, blobs);
}
