// The blobs given up as damaged or missing on the depot (tbl_givenupblob): given up is not for
// good, each is looked at again at every start and on a slow, doubling back-off.
#include "CDBAPI.h"
#include "CDBVersionEntry.h"

namespace {

const QString cSpace = QStringLiteral(":gSpaceID");
const QString cGlobal = QStringLiteral(":gGlobalID");
// The width of tbl_givenupblob.CopyTag.
const int cMaxCopyTagLength = 128;

} // namespace

bool CDBAPI::givenUpBlobLooks(unsigned int spaceID, const QByteArray &globalID, unsigned int &looks)
{
    looks = 0;
    QSqlQuery &query = getPreparedGivenUpBlobLooks();
    query.bindValue(cSpace, spaceID);
    query.bindValue(cGlobal, globalID);
    if (!executeQuery(query))
        return false;
    const bool found = query.next();
    if (found)
        looks = query.value(0).toUInt();
    query.finish();
    return found;
}

bool CDBAPI::givenUpBlobRefusedAgain(unsigned int spaceID, const QByteArray &globalID)
{
    QSqlQuery &query = getPreparedGivenUpBlobRefusedAgain();
    query.bindValue(cSpace, spaceID);
    query.bindValue(cGlobal, globalID);
    const bool found = executeQuery(query) && query.next();
    query.finish();
    return found;
}

bool CDBAPI::setGivenUpBlob(unsigned int spaceID, const QByteArray &globalID, const QString &fileName,
    qint64 size, unsigned int looks, qint64 nextLookMs, unsigned int cause, const SGivenUpCopy &copy)
{
    QSqlQuery &query = getPreparedSetGivenUpBlob();
    query.bindValue(cSpace, spaceID);
    query.bindValue(cGlobal, globalID);
    query.bindValue(QStringLiteral(":gFileName"), fileName);
    query.bindValue(QStringLiteral(":gSize"), size);
    query.bindValue(QStringLiteral(":gLooks"), looks);
    query.bindValue(QStringLiteral(":gNextLook"), nextLookMs);
    query.bindValue(QStringLiteral(":gCause"), cause);
    // NULL for what is not known; a tag beyond the column is not kept at all.
    const bool tagged = !copy.tag.isEmpty() && copy.tag.size() <= cMaxCopyTagLength;
    query.bindValue(QStringLiteral(":gCopyTag"), tagged ? QVariant(copy.tag) : QVariant(QVariant::ByteArray));
    query.bindValue(
        QStringLiteral(":gCopySize"), copy.size >= 0 ? QVariant(copy.size) : QVariant(QVariant::LongLong));
    query.bindValue(QStringLiteral(":gCopyModified"),
        copy.modifiedMs >= 0 ? QVariant(copy.modifiedMs) : QVariant(QVariant::LongLong));
    return executeQuery(query);
}

bool CDBAPI::setGivenUpBlob(unsigned int spaceID, const QByteArray &globalID, const QString &fileName,
    qint64 size, unsigned int looks, qint64 nextLookMs, unsigned int cause)
{
    return setGivenUpBlob(spaceID, globalID, fileName, size, looks, nextLookMs, cause, SGivenUpCopy());
}

bool CDBAPI::givenUpBlobCopy(unsigned int spaceID, const QByteArray &globalID, SGivenUpCopy &copy)
{
    copy = SGivenUpCopy();
    QSqlQuery &query = getPreparedGivenUpBlobCopy();
    query.bindValue(cSpace, spaceID);
    query.bindValue(cGlobal, globalID);
    if (!executeQuery(query))
        return false;
    const bool found = query.next();
    if (found) {
        if (!query.value(0).isNull())
            copy.tag = query.value(0).toByteArray().left(cMaxCopyTagLength);
        if (!query.value(1).isNull())
            copy.size = query.value(1).toLongLong();
        if (!query.value(2).isNull())
            copy.modifiedMs = query.value(2).toLongLong();
    }
    query.finish();
    return found;
}

bool CDBAPI::forgetGivenUpBlobCopies()
{
    return executeQuery(getPreparedForgetGivenUpBlobCopies());
}

bool CDBAPI::deleteGivenUpBlob(unsigned int spaceID, const QByteArray &globalID)
{
    QSqlQuery &query = getPreparedDeleteGivenUpBlob();
    query.bindValue(cSpace, spaceID);
    query.bindValue(cGlobal, globalID);
    return executeQuery(query);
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

bool CDBAPI::settleGivenUpBlobs(qint64 firstLookMs)
{
    QSqlQuery &adopt = getPreparedAdoptCorruptedVersions();
    adopt.bindValue(QStringLiteral(":gNextLook"), firstLookMs);
    return executeQuery(adopt) && executeQuery(getPreparedDeleteEndedGivenUpBlobs())
        && executeQuery(getPreparedForgetRefusedArchiveFingerprints());
}

namespace {

bool readGivenUpBlobs(QSqlQuery &query, QList<CDBAPI::SGivenUpBlob> &blobs)
{
    while (query.next()) {
        CDBAPI::SGivenUpBlob blob;
        blob.spaceID = query.value(0).toUInt();
        blob.globalID = query.value(1).toByteArray();
        blob.fileName = query.value(2).toString();
        blob.size = query.value(3).isNull() ? -1 : query.value(3).toLongLong();
        blobs.append(blob);
    }
    query.finish();
    return true;
}

} // namespace

bool CDBAPI::getGivenUpBlobsTakenIn(int limit, QList<SGivenUpBlob> &blobs)
{
    blobs.clear();
    QSqlQuery &query = getPreparedGivenUpBlobsTakenIn();
    query.bindValue(QStringLiteral(":gLimit"), qMax(0, limit));
    return executeQuery(query) && readGivenUpBlobs(query, blobs);
}

bool CDBAPI::getDueGivenUpBlobs(qint64 nowMs, int limit, QList<SGivenUpBlob> &blobs)
{
    blobs.clear();
    QSqlQuery &query = getPreparedDueGivenUpBlobs();
    query.bindValue(QStringLiteral(":gNow"), nowMs);
    query.bindValue(QStringLiteral(":gLimit"), qMax(0, limit));
    if (!executeQuery(query))
        return false;
    return readGivenUpBlobs(query, blobs);
}
