// The transfer queues: uploads (tbl_transferout), message downloads
// (tbl_transferin), blob downloads (tbl_transferload) and server deletions
// (tbl_transferdelete).
#include "CDBAPI.h"
#include "CDBUploadEntry.h"
#include "threading/LogMessageTemplate.h"

namespace {

// Keeps the transfer queues as table rows that are inserted, moved on by state or position, and
// deleted once done with. The methods give up with false when a statement does not run, and then
// mostly judge the affected rows: requireRowsAffected where the row has to be there,
// checkRowsAffected where its absence is an answer for the caller. Blob parts share the upload
// table under a type and state of their own. A blob download is unique per space and global id,
// and insertTransferLoad and queueTransferLoad both build on that key.
const int cUploadFailed = 43;
// Bound by both resets of the message downloads. The number is stored in the rows, so changing it
// here does not change rows already written.
const int cMessageWaiting = 42;
// The state addVersionToDelete gives a deletion when it queues it.
const unsigned int cDeletionWaiting = 1;
// How the connection layer reports a unique key's refusal.
const int cDuplicateEntryKind = 206;
// Kind and code have to match together before insertTransferLoad takes an exception for a
// duplicate.
const int cDuplicateEntryCode = 1062;

} // namespace

// ---- uploads ---------------------------------------------------------------------

bool CDBAPI::insertTransferOut(const QString &parentGlobalID, unsigned int spaceID, unsigned int type,
    unsigned int state, const QString &file, qulonglong position, bool flag, unsigned int eventCount,
    unsigned int &newID)
{
    // Set first, so that a caller who gets false from a statement that did not run finds 0 and not
    // an older id.
    newID = 0;
    QSqlQuery &query = getPreparedAddTransferOut();
    query.bindValue(QStringLiteral(":toutSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":toutPosition"), position);
    query.bindValue(QStringLiteral(":toutParentGlobalID"), parentGlobalID);
    query.bindValue(QStringLiteral(":toutType"), type);
    query.bindValue(QStringLiteral(":toutFile"), file);
    query.bindValue(QStringLiteral(":toutStatus"), state);
    // The flag is stored as the number 1 or 0.
    query.bindValue(QStringLiteral(":toutFlags"), flag ? 1u : 0u);
    query.bindValue(QStringLiteral(":toutEventCount"), eventCount);
    if (!executeQuery(query))
        return false;
    requireRowsAffected(query, CDBConnection::eExactlyOneRow, __FUNCTION__);
    // True therefore means that the new row's id was obtained as well, not only that the row was
    // written.
    return m_Connection.getLastInsertID(query, newID);
}

bool CDBAPI::updateTransferOutPosition(qulonglong position, qulonglong transferID)
{
    QSqlQuery &query = getPreparedUpdateTransferOut();
    query.bindValue(QStringLiteral(":toutPosition"), position);
    query.bindValue(QStringLiteral(":toutID"), transferID);
    if (!executeQuery(query))
        return false;
    // An id without a row is not answered with false: false is kept for a statement that did not
    // run, and the row count is left to requireRowsAffected.
    requireRowsAffected(query, CDBConnection::eExactlyOneRow, __FUNCTION__);
    return true;
}

bool CDBAPI::updateTransferOutState(qulonglong state, qulonglong transferID)
{
    QSqlQuery &query = getPreparedUpdateTransferOutState();
    query.bindValue(QStringLiteral(":toutStatus"), state);
    query.bindValue(QStringLiteral(":toutID"), transferID);
    // Writing the same state again leaves the same row, so the statement may go through
    // executeIdempotent. insertTransferOut uses executeQuery, as a second run would add a second
    // row.
    if (!executeIdempotent(query))
        return false;
    requireRowsAffected(query, CDBConnection::eExactlyOneRow, __FUNCTION__);
    return true;
}

// The space is bound along with the row id, so a caller has to pass the pair that belongs together
// to meet the one row required below.
bool CDBAPI::deleteTransferOut(unsigned int spaceID, unsigned int transferID)
{
    QSqlQuery &query = getPreparedDeleteTransferOut();
    query.bindValue(QStringLiteral(":toutSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":toutID"), transferID);
    if (!executeQuery(query))
        return false;
    requireRowsAffected(query, CDBConnection::eExactlyOneRow, __FUNCTION__);
    return true;
}

// Which uploads are reset is fixed in the statement; only the new state is bound. The row count is
// not checked, since an empty queue is nothing unusual.
bool CDBAPI::resetTransferOutState()
{
    QSqlQuery &query = getPreparedResetTransferOutState();
    query.bindValue(QStringLiteral(":toutStatus"), cUploadFailed);
    return executeQuery(query);
}

bool CDBAPI::getAllUploads(QList<CDBUploadEntry *> &uploads)
{
    return readUploadRows(getPreparedGetAllUploads(), uploads);
}

// Shared by getAllUploads and getBlobParts, which differ only in the query they pass. Entries are
// created with new and appended, and nothing here deletes them, so they become the caller's to
// free. The list is not cleared first, so entries already in it stay.
bool CDBAPI::readUploadRows(QSqlQuery &query, QList<CDBUploadEntry *> &rows)
{
    // The rows are read inside the transaction too, so it lasts until the last entry is built.
    return inTransaction([&] {
        if (!executeQuery(query))
            return false;
        while (query.next()) {
            // Columns 0 to 8 go to the constructor in statement order, so both queries passed in
            // need the same column list. Column 4 is read as a 64-bit number, and the last two are
            // text handed over as UTF-8 bytes.
            rows.append(new CDBUploadEntry(query.value(0).toUInt(), query.value(1).toUInt(),
                query.value(2).toUInt(), query.value(3).toUInt(), query.value(4).toULongLong(),
                query.value(5).toUInt(), query.value(6).toUInt(), query.value(7).toString().toUtf8(),
                query.value(8).toString().toUtf8()));
        }
        return true;
    });
}

// A part is an upload row with the blob part type and state, position 0, no flag and no events.
// Its parent id stays empty until setBlobPartVersion fills it.
bool CDBAPI::insertBlobPart(unsigned int spaceID, const QString &partName, unsigned int &newID)
{
    return insertTransferOut(QString(), spaceID, cBlobPartType, cBlobPartState, partName, 0, false, 0, newID);
}

bool CDBAPI::setBlobPartVersion(unsigned int partRowID, unsigned int versionID)
{
    QSqlQuery &query = getPreparedSetBlobPartVersion();
    // The parent id column carries the version's row id as decimal text for a part: version 57 is
    // stored as "57".
    query.bindValue(QStringLiteral(":toutParentGlobalID"), QString::number(versionID));
    query.bindValue(QStringLiteral(":toutID"), partRowID);
    if (!executeQuery(query))
        return false;
    // A part row that is gone gives false here, without requireRowsAffected.
    return query.numRowsAffected() == 1;
}

bool CDBAPI::getBlobParts(QList<CDBUploadEntry *> &parts)
{
    return readUploadRows(getPreparedGetBlobParts(), parts);
}

// Finds the row by space and file name rather than by id. No match, or more than one, gives false.
bool CDBAPI::deleteTransferOutEntry(unsigned int spaceID, const QByteArray &file)
{
    QSqlQuery &query = getPreparedDeleteTransferOutEntryQuery();
    query.bindValue(QStringLiteral(":toutSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":toutFile"), file);
    if (!executeQuery(query))
        return false;
    return m_Connection.checkRowsAffected(query, CDBConnection::eExactlyOneRow);
}

bool CDBAPI::deleteTransferOutEntriesByFileID(unsigned int spaceID, unsigned int fileID)
{
    QSqlQuery &query = getPreparedDeleteTransferOutEntriesByFileIDQuery();
    query.bindValue(QStringLiteral(":vSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":vFileID"), fileID);
    if (!executeQuery(query))
        return false;
    // Several uploads may hang on one file, so one or more deleted rows count as success; false
    // can simply mean that none was queued.
    return m_Connection.checkRowsAffected(query, CDBConnection::eAtLeastOneRow);
}

// ---- message downloads -----------------------------------------------------------

unsigned int CDBAPI::insertTransferIn(unsigned int spaceID, const QString &file, unsigned int state)
{
    QSqlQuery &query = getPreparedInsertTransferIn();
    query.bindValue(QStringLiteral(":tinSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":tinFile"), file);
    query.bindValue(QStringLiteral(":tinStatus"), state);
    if (executeQuery(query))
        requireRowsAffected(query, CDBConnection::eExactlyOneRow, __FUNCTION__);
    unsigned int id = 0;
    // 0 stands for "no id", so callers can test the result without a separate flag.
    if (!m_Connection.getLastInsertID(query, id))
        return 0;
    return id;
}

// Needs the space and the row id, whereas updateTransferOutState goes by the row id alone.
bool CDBAPI::updateTransferInState(unsigned int spaceID, unsigned int id, unsigned int state)
{
    QSqlQuery &query = getPreparedUpdateTransferIn();
    query.bindValue(QStringLiteral(":tinStatus"), state);
    query.bindValue(QStringLiteral(":tinSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":tinID"), id);
    if (!executeIdempotent(query))
        return false;
    requireRowsAffected(query, CDBConnection::eExactlyOneRow, __FUNCTION__);
    return true;
}

bool CDBAPI::deleteTransferIn(unsigned int spaceID, unsigned int id)
{
    QSqlQuery &query = getPreparedDeleteTransferIn();
    query.bindValue(QStringLiteral(":tinSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":tinID"), id);
    if (!executeIdempotent(query))
        return false;
    requireRowsAffected(query, CDBConnection::eExactlyOneRow, __FUNCTION__);
    return true;
}

// Runs the same statement as deleteTransferIn but accepts a missing row. The first call for a row
// returns true with removed set; a second one returns true with removed false. False is left for a
// statement that did not run.
bool CDBAPI::deleteTransferInIfPresent(unsigned int spaceID, unsigned int id, bool &removed)
{
    removed = false;
    QSqlQuery &query = getPreparedDeleteTransferIn();
    query.bindValue(QStringLiteral(":tinSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":tinID"), id);
    if (!executeQuery(query))
        return false;
    removed = m_Connection.getRowsAffected(query) > 0;
    return true;
}

// Binds no space; resetTransferInStateUpdate is the variant for a single one.
bool CDBAPI::resetTransferInState()
{
    QSqlQuery &query = getPreparedResetTransferIn();
    query.bindValue(QStringLiteral(":tinStatus"), cMessageWaiting);
    return executeQuery(query);
}

bool CDBAPI::resetTransferInStateUpdate(unsigned int spaceID)
{
    QSqlQuery &query = getPreparedResetTransferInUpdate();
    query.bindValue(QStringLiteral(":tinStatus"), cMessageWaiting);
    query.bindValue(QStringLiteral(":tinSpaceID"), spaceID);
    return executeQuery(query);
}

// ---- blob downloads and server deletions -----------------------------------------

unsigned int CDBAPI::insertTransferLoad(unsigned int spaceID, const QString &globalID, unsigned int priority,
    const QString &fileName, qint64 size, bool reportDuplicates)
{
    // Errors arrive as CException pointers, so the handler below has to either delete the object
    // or pass it on. reportDuplicates chooses for a blob already queued: false turns it into the
    // result 0, true lets the exception through to the caller.
    try {
        QSqlQuery &query = getPreparedInsertTransferLoad();
        query.bindValue(QStringLiteral(":tloadSpaceID"), spaceID);
        query.bindValue(QStringLiteral(":tloadGlobalID"), globalID);
        query.bindValue(QStringLiteral(":tloadPriority"), priority);
        query.bindValue(QStringLiteral(":tloadFileName"), fileName);
        query.bindValue(QStringLiteral(":tloadSize"), size);
        if (executeQuery(query))
            requireRowsAffected(query, CDBConnection::eExactlyOneRow, __FUNCTION__);
        unsigned int id = 0;
        if (!m_Connection.getLastInsertID(query, id))
            return 0;
        return id;
    } catch (CException *e) {
        // Filling a space's queue again skips the blobs already queued; the
        // unique key on (SpaceID, GlobalID) is what finds them.
        if (!reportDuplicates && e->getPrimaryErrorCode() == cDuplicateEntryKind
            && e->getSecondaryErrorCode() == cDuplicateEntryCode) {
            // Asked for: a queued blob is no surprise.
            QV_LOG_DEBUG << "queued before:" << e->what();
            // The exception ends here, so its object has to be freed here as well.
            delete e;
            // The result is the same 0 as for an id that could not be read, so 0 only tells the
            // caller that there is no new row id.
            return 0;
        }
        QV_LOG_DEBUG << (reportDuplicates ? "true" : "false");
        // Passes on the same pointer, which is why it is not deleted on this path: whoever catches
        // it next still needs the object.
        throw;
    }
}

// Looks first and inserts only if the blob is not queued. Both cases return true and written tells
// them apart: the first call for a blob sets it, a second one leaves it false. The pointer may be
// null if the caller does not care.
bool CDBAPI::queueTransferLoad(
    unsigned int spaceID, const QString &globalID, const QString &fileName, qint64 size, bool *written)
{
    if (written)
        *written = false;
    QSqlQuery found(m_Connection.getConnection());
    if (!found.prepare(QStringLiteral("SELECT COUNT(*) FROM tbl_transferload WHERE SpaceID = :tloadSpaceID "
                                      "AND GlobalID = :tloadGlobalID")))
        m_Connection.checkLastError(found);
    found.bindValue(QStringLiteral(":tloadSpaceID"), spaceID);
    found.bindValue(QStringLiteral(":tloadGlobalID"), globalID);
    if (!executeQuery(found) || !found.next())
        return false;
    if (found.value(0).toLongLong() > 0)
        return true;
    // The count has been read; finish() releases its result before the next statement runs on the
    // same connection.
    found.finish();
    // Duplicates are to be reported: if another writer queues the blob between the count and this
    // insert, the exception reaches the caller and written stays false.
    insertTransferLoad(spaceID, globalID, 0, fileName, size, true);
    if (written)
        *written = true;
    return true;
}

// Pages by version id: results are ordered by it and start after afterVersionID, so the last id of
// one page is the start of the next. With versions 5, 8 and 11 and a limit of 2, the first call
// from 0 gives 5 and 8, and a call from 8 gives 11. An empty list with a true result means that
// there is nothing further.
bool CDBAPI::getUnfetchedCurrentVersions(
    const QByteArray &ownDeviceID, int limit, QList<SUnfetchedVersion> &versions, unsigned int afterVersionID)
{
    versions.clear();
    // One pass over the live files, joined to their current versions by key; the download rows are
    // looked up by their unique key. Deleted (2), archived (8) and damaged (16) versions are passed,
    // and so are those given up on the depot and those of spaces not set up or keeping no content:
    // in the statement, so that no number of them ahead takes the limit.
    QSqlQuery query(m_Connection.getConnection());
    // The mask 26 is 2 + 8 + 16, so flags of 9 are passed over (9 & 26 is 8) and flags of 4 are
    // kept. The NULL cases are spelled out because a comparison with NULL is not true in SQL:
    // without them, versions lacking a creator or a size would silently drop out. A NULL sync
    // status or download setting counts as 0.
    if (!query.prepare(QStringLiteral(
            "SELECT v.SpaceID , v.ID , v.GlobalID , f.Name , v.ArchiveSize FROM tbl_file f , tbl_version v , "
            "tbl_space s WHERE f.Flags IN ( 0,4 ) AND v.ID = f.CurrentVersionID AND v.SpaceID = f.SpaceID "
            "AND s.ID = v.SpaceID AND COALESCE(s.SyncStatus, 0) = 0 AND ( COALESCE(s.DownloadContent, 0) & 1 "
            ") = 0 "
            "AND ( v.Flags & 26 ) = 0 AND ( v.ArchiveSize IS NULL OR v.ArchiveSize <> 0 ) "
            "AND ( v.CreatorID IS NULL OR v.CreatorID <> :vCreatorID ) AND v.ID > :vAfter "
            "AND NOT EXISTS ( SELECT 1 FROM tbl_transferload t WHERE t.SpaceID = v.SpaceID "
            "AND t.GlobalID = v.GlobalID ) AND NOT EXISTS ( SELECT 1 FROM tbl_ledger g "
            "WHERE g.SpaceID = v.SpaceID AND g.Kind = 1 AND g.ItemKey = v.GlobalID ) ORDER BY v.ID LIMIT "
            ":vLimit")))
        m_Connection.checkLastError(query);
    query.bindValue(QStringLiteral(":vCreatorID"), ownDeviceID);
    query.bindValue(QStringLiteral(":vAfter"), afterVersionID);
    // A negative limit becomes 0 and so yields no versions.
    query.bindValue(QStringLiteral(":vLimit"), qMax(0, limit));
    if (!executeQuery(query))
        return false;
    while (query.next()) {
        SUnfetchedVersion version;
        version.spaceID = query.value(0).toUInt();
        version.versionID = query.value(1).toUInt();
        version.globalID = query.value(2).toByteArray();
        version.fileName = query.value(3).toString();
        // A NULL size turns into 0 here. The statement leaves out stored sizes of 0, so a 0 in the
        // result means that the size is not known.
        version.archiveSize = query.value(4).toLongLong();
        versions.append(version);
    }
    return true;
}

bool CDBAPI::deleteTransferLoadEntry(unsigned int spaceID, const QByteArray &globalID)
{
    QSqlQuery &query = getPreparedDeleteTransferLoadEntryQuery();
    query.bindValue(QStringLiteral(":tloadSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":tloadGlobalID"), globalID);
    if (!executeQuery(query))
        return false;
    // The unique key allows one row per space and global id, so false means that the blob was not
    // queued.
    return m_Connection.checkRowsAffected(query, CDBConnection::eExactlyOneRow);
}

bool CDBAPI::deleteTransferLoadEntriesByFileID(unsigned int spaceID, unsigned int fileID)
{
    QSqlQuery &query = getPreparedDeleteTransferLoadEntriesByFileIDQuery();
    query.bindValue(QStringLiteral(":vSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":vFileID"), fileID);
    if (!executeQuery(query))
        return false;
    // A file can have several versions queued, hence at least one row and not exactly one.
    return m_Connection.checkRowsAffected(query, CDBConnection::eAtLeastOneRow);
}

bool CDBAPI::addVersionToDelete(unsigned int spaceID, const QByteArray &globalID, bool flag)
{
    // Message files ("...M") are never deleted from the server this way. The
    // id is read as text up to its first zero byte.
    const int end = globalID.indexOf('\0');
    const QByteArray text = end < 0 ? globalID : globalID.left(end);
    // Returns true without queuing anything, so true does not prove that a row exists. An id of
    // "12M", a zero byte and more bytes is cut to "12M" and skipped; without the cut, the bytes
    // behind the zero would hide the M.
    if (text.endsWith('M'))
        return true;
    QSqlQuery &query = getPreparedAddTransferDelete();
    query.bindValue(QStringLiteral(":tdelSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":tdelGlobalID"), globalID);
    query.bindValue(QStringLiteral(":tdelStatus"), cDeletionWaiting);
    query.bindValue(QStringLiteral(":tdelFlags"), flag ? 1u : 0u);
    return executeQuery(query);
}

// False also comes back for an id that addVersionToDelete skipped, since it wrote no row for it.
bool CDBAPI::deleteTransferDeleteEntry(unsigned int spaceID, const QByteArray &globalID)
{
    QSqlQuery &query = getPreparedDeleteTransferDeleteEntryQuery();
    query.bindValue(QStringLiteral(":tdelSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":tdelGlobalID"), globalID);
    if (!executeQuery(query))
        return false;
    return m_Connection.checkRowsAffected(query, CDBConnection::eExactlyOneRow);
}
