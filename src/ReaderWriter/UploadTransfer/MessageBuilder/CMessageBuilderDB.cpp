#include "CMessageBuilderDB.h"

#include "dbapi/CDBConnection.h"
#include "dbapi/CDBOperationLoop.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <functional>

namespace {
// Values of the upload queue rows, as the job manager writes them.
const unsigned int cBuilderUploadType = 0;
const unsigned int cBuilderUploadWaiting = 42;
// How often a package's record is tried when another connection's locks roll it back.
const int cCommitPasses = 3;
} // namespace

CMessageBuilderDB::CMessageBuilderDB(const QString &ownerTag, const QString &dataBaseName)
    : CDBSpaceModelAPI(ownerTag, dataBaseName)
{
}

bool CMessageBuilderDB::commitPackage(quint32 spaceID, const QString &packageID, quint32 eventCount,
    const QList<unsigned int> &eventIDs, const QList<TArchivedBlob> &archived, QList<TBlobRow> &blobRows,
    quint32 &packageRowID, const QStringList &ownChanges)
{
    packageRowID = 0;
    QList<quint32> blobIDs;
    quint32 packageID32 = 0;
    // A deadlock or lock wait time-out rolled the whole record back on the server: done again at
    // once, it nearly always goes through, where giving up holds the space's events back until
    // the builder's retry. A lost connection is not repeated here (its commit may have gone
    // through); the caller looks for the record then.
    const auto record = [&] {
        return inTransactionAllOrNothing([&] {
            blobIDs.clear();
            for (const TBlobRow &blob : qAsConst(blobRows)) {
                unsigned int id = 0;
                if (!insertTransferOut(packageID, spaceID, cBuilderUploadType, cBuilderUploadWaiting,
                        blob.blobName, 0, false, 0, id))
                    return false;
                blobIDs.append(id);
            }
            unsigned int id = 0;
            if (!insertTransferOut(QString(), spaceID, cBuilderUploadType, cBuilderUploadWaiting, packageID,
                    0, false, eventCount, id))
                return false;
            packageID32 = id;
            if (!markOwnChangesPackaged(spaceID, id, ownChanges))
                return false;
            // One statement for the package's blobs; when it marks fewer than all, the rest go one by
            // one as before (a version marked by an earlier attempt raises there, which is no fault of
            // the package). A lost connection ends the transaction, and the commit raises; a lock
            // conflict goes on at once to the record's next pass.
            QList<QPair<QByteArray, qint64>> versions;
            for (const TArchivedBlob &blob : archived)
                versions.append(qMakePair(blob.globalID, blob.size));
            CException *conflict = nullptr;
            const auto tolerated = [&](const char *logName, const std::function<void()> &step) {
                qvExceptionGuard(__FUNCTION__, logName, "Unkown exception.", [&] {
                    try {
                        step();
                    } catch (CException *e) {
                        if (!CDBConnection::isLockConflict(e))
                            throw;
                        conflict = e;
                    }
                });
                if (conflict)
                    throw conflict;
            };
            int marked = 0;
            tolerated("setArchivedMany failed.", [&] { marked = setArchivedMany(spaceID, versions); });
            if (marked != versions.size()) {
                for (const TArchivedBlob &blob : archived)
                    tolerated("setArchived failed.", [&] { setArchived(spaceID, blob.globalID, blob.size); });
            }
            if (eventIDs.isEmpty())
                return true;
            QList<QVariant> ids;
            for (unsigned int eventID : eventIDs)
                ids.append(QVariant(eventID));
            return deleteEventsOut(ids);
        });
    };
    const bool committed = CDBOperationLoop::repeatWhile(
        cCommitPasses, "the package's record",
        [](const CException *e) { return CDBConnection::isLockConflict(e); }, record);
    if (!committed)
        return false;
    for (int i = 0; i < blobRows.size(); ++i)
        blobRows[i].rowID = blobIDs.value(i);
    packageRowID = packageID32;
    return true;
}

bool CMessageBuilderDB::releaseClaims(quint32 spaceID)
{
    CDBPreparedStatement statement;
    statement.prepare(m_Connection.getDriver(),
        QStringLiteral(
            "UPDATE tbl_eventout SET EventStatus = 1 WHERE SpaceID = :eoutSpaceID AND EventStatus = 2"));
    QSqlQuery query;
    return executeExpanded(statement, {{QStringLiteral(":eoutSpaceID"), spaceID}}, query);
}

bool CMessageBuilderDB::spaceKnown(quint32 spaceID)
{
    CDBPreparedStatement statement;
    statement.prepare(
        m_Connection.getDriver(), QStringLiteral("SELECT ID FROM tbl_space WHERE ID = :sSpaceID"));
    QSqlQuery query;
    return executeExpanded(statement, {{QStringLiteral(":sSpaceID"), spaceID}}, query) && query.next();
}
