// The space model's bookkeeping of transfers: the download queue of a space,
// the positions of its messages in the server log, and package look-ups.
#include "CDBLikePattern.h"
#include "CDBSpaceModelAPI.h"
#include "CDBSpaceModelAPIColumns.h"
#include "threading/LogMessageTemplate.h"

#include <QRegularExpression>

#include <limits>

using CDBSpaceModelAPIColumns::latin1Text;

namespace {

// Download-content flag: only the current versions.
const quint8 cDownloadCurrentOnly = 2;

// Versions whose content comes inside a message of the space's log.
bool isMessageBound(const QByteArray &globalID)
{
    // The test is case-sensitive and looks at the last byte only; an empty id is not
    // message-bound.
    return globalID.endsWith('M');
}

// The message that carries such a version: its id up to the first "_", then "M".
QByteArray messageGlobalID(const QByteArray &versionGlobalID)
{
    // For example "abc_7M" has its first "_" at index 3, so "abc" is kept and the result is
    // "abcM". Further underscores do not matter, as indexOf finds the first one.
    const int cut = versionGlobalID.indexOf('_');
    return (cut < 0 ? versionGlobalID : versionGlobalID.left(cut)) + 'M';
}

// Drops the first zero byte and whatever follows it: "12\0\0" becomes "12". Bytes without a zero
// come back unchanged, and a leading zero gives an empty array. Positions pass through here before
// they are stored as a space's position or used as a ledger key.
QByteArray upToFirstZero(const QByteArray &bytes)
{
    const int end = bytes.indexOf('\0');
    return end < 0 ? bytes : bytes.left(end);
}

// Call it after the values are bound, or the log line lacks them. The name is passed in because
// __FUNCTION__ would name this helper here, and the call operator inside a lambda.
void logStatement(const char *function, const QSqlQuery &query)
{
    QV_LOG_IN(function, QtDebugMsg) << query.lastQuery() << query.boundValues();
}

} // namespace

// Works in two passes within one transaction: first the current versions, then, if more than one
// version per file is wanted, the older ones up to versionCount for each file. A count of 0 queues
// nothing and succeeds without opening a transaction.
bool CDBSpaceModelAPI::makeDownloadEntries(
    quint32 spaceID, quint8 downloadContent, quint32 versionCount, bool withMessages)
{
    if (versionCount == 0)
        return true;

    // The lines logged inside the transaction's body name this operation.
    const char *const function = __FUNCTION__;
    auto queue = [&](const QByteArray &globalID, qint64 archiveSize) {
        // A version queued before is no failure: the duplicate is skipped.
        insertTransferLoad(spaceID, QString::fromLatin1(globalID), 0, QString(), archiveSize, false);
    };

    return inTransaction([&] {
        bool result = false;
        QSqlQuery &current = getPreparedGetDownloadEntriesCurrent();
        current.bindValue(QStringLiteral(":fSpaceID"), spaceID, QSql::In);
        logStatement(function, current);
        if (executeQuery(current)) {
            result = true;
            while (current.next())
                queue(current.value(1).toByteArray(), current.value(2).toLongLong());
        }

        // The first pass already covers a count of 1. The flag is tested as a bit, so a
        // downloadContent of 2 or 3 stops here, while 1 goes on to the older versions.
        if (versionCount <= 1 || (downloadContent & cDownloadCurrentOnly))
            return result;

        // Rows by file, newest version first: a file's first rows are the
        // ones within the count.
        QSqlQuery &older = getPreparedGetDownloadEntriesRemaining();
        older.bindValue(QStringLiteral(":vSpaceID_1"), spaceID, QSql::In);
        logStatement(function, older);
        if (!executeQuery(older))
            return result;
        result = true;
        bool first = true;
        unsigned int fileID = 0;
        quint32 counter = 1;
        while (older.next()) {
            const unsigned int rowFileID = older.value(1).toUInt();
            // The count restarts whenever the file id changes, which is right only while the rows
            // of one file are adjacent. If the statement's sort order changed, a file met again
            // would get a fresh allowance.
            if (first || rowFileID != fileID)
                counter = 1;
            first = false;
            fileID = rowFileID;
            // With a versionCount of 2 and rows of files 7, 7, 7, 9 the counter runs 1, 2, 3, 1:
            // the third row of file 7 is passed over and file 9 starts anew.
            if (counter <= versionCount) {
                const QByteArray globalID = older.value(2).toByteArray();
                // The two selects differ in their columns: the archive size is column 5 here but
                // column 2 in the first pass, and the global id is column 2 here but column 1
                // there.
                const qint64 archiveSize = older.value(5).toLongLong();
                if (!isMessageBound(globalID)) {
                    queue(globalID, archiveSize);
                } else if (withMessages) {
                    QByteArray position;
                    unsigned long long size = 0;
                    // Only the success of the look-up counts; position and size are not used. A
                    // version that travels in a message is queued only if that message has a known
                    // place in the log; otherwise it is logged and the loop goes on.
                    if (getLogPositionForGlobalID(spaceID, messageGlobalID(globalID), position, size)) {
                        queue(globalID, archiveSize);
                    } else {
                        QV_LOG_IN(function, QtCriticalMsg).noquote().nospace()
                            << "No log position for space-id: " << spaceID << " and globalid: " << '"'
                            << latin1Text(globalID) << '"';
                    }
                }
            }
            // Raised for every row, queued or not, so a message-bound version that was left out
            // still uses up one of its file's places.
            ++counter;
        }
        return result;
    });
}

// Moves the space's own position and, if a global id is given, stores where that message lies. A
// repeated message gets its row updated here, whereas recordLogMessage leaves the existing row as
// it is.
bool CDBSpaceModelAPI::updateLogForSpace(quint32 spaceID, const QByteArray &spaceLogPosition,
    const QByteArray &logPosition, const QByteArray &globalID, quint64 msgSize)
{
    const char *const function = __FUNCTION__;
    return inTransaction([&] {
        bool result
            = updateLogPositionForSpace(spaceID, QString::fromLatin1(upToFirstZero(spaceLogPosition)));
        // Without a global id there is no message to store, and only the space's position was to
        // be moved.
        if (globalID.isEmpty())
            return result;
        try {
            result = insertLogPosition(spaceID, logPosition, globalID, msgSize);
        } catch (Exceptions::CDBDuplicateEntryFound *e) {
            // The message was reported before: its row takes the new position.
            delete e;
            QV_LOG_IN(function, QtDebugMsg).noquote().nospace()
                << "Duplicate GlobalID: " << '"' << latin1Text(globalID) << '"' << " in Space: " << spaceID
                << " --> updating LogPosition";
            result = updateLogPosition(spaceID, logPosition, globalID, msgSize);
        }
        return result;
    });
}

bool CDBSpaceModelAPI::recordLogMessage(quint32 spaceID, const QString &file, unsigned int status,
    const QByteArray &newPosition, const QByteArray &messagePosition, const QByteArray &globalID,
    quint64 msgSize, unsigned int &transferInID, bool &duplicate)
{
    // The move of the space's position is handed over as the last write, so it happens in the same
    // transaction and only after the message's rows were written. Moved earlier or separately, it
    // could pass a message that was never recorded.
    return recordMessageRows(__FUNCTION__, spaceID, file, status, messagePosition, globalID, msgSize,
        transferInID, duplicate,
        [&] { return updateLogPositionForSpace(spaceID, QString::fromLatin1(upToFirstZero(newPosition))); });
}

// Records a message that passRefusedLogMessage had put aside, and takes its ledger entry away in
// the same transaction. That method stores its keys with ":" in place of "_", and here the
// position is only cut at its first zero, so messagePosition must come in the ":" form to give the
// same key.
bool CDBSpaceModelAPI::recordPassedLogMessage(quint32 spaceID, const QString &file, unsigned int status,
    const QByteArray &messagePosition, const QByteArray &globalID, quint64 msgSize,
    unsigned int &transferInID, bool &duplicate)
{
    return recordMessageRows(__FUNCTION__, spaceID, file, status, messagePosition, globalID, msgSize,
        transferInID, duplicate,
        [&] { return ledgerRemove(spaceID, ELedgerKind::ePassedLogEntry, upToFirstZero(messagePosition)); });
}

bool CDBSpaceModelAPI::passRefusedLogMessage(quint32 spaceID, const QString &file, unsigned int transferInID,
    const CLedgerSchedule &schedule, qint64 nowMs, QByteArray &position)
{
    position = QByteArray();
    // The poller names a WebDAV log's message file by its slot and "M"; an own-protocol log's by
    // the entry's global id (never of that form: it is longer).
    static const QRegularExpression slotName(QStringLiteral("^([0-9]{1,20})M$"));
    const QRegularExpressionMatch slot = slotName.match(file);
    // Swaps the message's log position row for a ledger entry with a time for the next look, and
    // removes the incoming transfer, all in one transaction. With the row gone,
    // recordPassedLogMessage can later insert the same global id without meeting the unique key.
    const bool result = inTransactionAllOrNothing([&] {
        position = QByteArray();
        QByteArray globalID;
        QByteArray at;
        unsigned long long size = 0;
        bool recorded = false;
        // Both branches end with the position and the global id, starting from opposite ends:
        // "123M" is looked up by position "123", while any other name is taken as the global id
        // itself.
        if (slot.hasMatch()) {
            at = slot.captured(1).toLatin1();
            recorded = getLogPositionAtPosition(spaceID, at, globalID, size);
        } else {
            globalID = file.toLatin1();
            recorded = getLogPositionForGlobalID(spaceID, globalID, at, size);
        }
        // A message without a row gets no ledger entry, but its transfer is still removed below.
        // The call then returns true with an empty position, so the caller has to look at both.
        if (recorded) {
            // Stored with "_" where the log writes ":".
            at = upToFirstZero(at).replace('_', ':');
            SLedgerRow passed;
            passed.spaceID = spaceID;
            passed.kind = ELedgerKind::ePassedLogEntry;
            passed.key = at;
            // The size is unsigned but the ledger's field is signed; without the cap, a value
            // above 9223372036854775807 would turn negative.
            passed.size = qint64(qMin<unsigned long long>(size, quint64(std::numeric_limits<qint64>::max())));
            passed.nextLookMs = schedule.nextLookAt(0, nowMs);
            if (!deleteLogPositionForGlobalID(spaceID, globalID) || !ledgerAdd(passed, nowMs))
                return false;
            position = at;
        }
        bool removed = false;
        return deleteTransferInIfPresent(spaceID, transferInID, removed);
    });
    // The body may have set the position before its last delete failed; the caller must not see a
    // position whose ledger entry was not kept.
    if (!result)
        position = QByteArray();
    return result;
}

// Shared body of recordLogMessage and recordPassedLogMessage, which differ only in lastWrite. It
// writes the log position, then the incoming transfer, then lastWrite; a false from any of them
// fails the whole.
bool CDBSpaceModelAPI::recordMessageRows(const char *function, quint32 spaceID, const QString &file,
    unsigned int status, const QByteArray &messagePosition, const QByteArray &globalID, quint64 msgSize,
    unsigned int &transferInID, bool &duplicate, const std::function<bool()> &lastWrite)
{
    transferInID = 0;
    duplicate = false;
    const bool result = inTransactionAllOrNothing([&] {
        transferInID = 0;
        duplicate = false;
        if (!globalID.isEmpty()) {
            // The unique key on (space, global id) tells a repeat of the message.
            try {
                if (!insertLogPosition(spaceID, messagePosition, globalID, msgSize))
                    return false;
                // The message's row is made once (its unique key): it tells the commit, which then
                // needs no mark of its own.
                m_Connection.markByOwnRow("tbl_logposition", QStringLiteral("SpaceID = ? AND GlobalID = ?"),
                    {spaceID, globalID}, true);
            } catch (Exceptions::CDBDuplicateEntryFound *e) {
                // The exception is thrown as a pointer, so this handler owns it. It is not passed
                // on, because a repeat is a normal outcome: the transaction continues with
                // duplicate set.
                delete e;
                duplicate = true;
                QV_LOG_IN(function, QtWarningMsg).noquote().nospace()
                    << "Message " << '"' << latin1Text(globalID) << '"' << " of space " << spaceID
                    << " was recorded before: skipped";
            }
        }
        // A repeat gets no second transfer. An empty global id skips the check above, so such a
        // message counts as new each time.
        if (!file.isEmpty() && !duplicate) {
            // An id of 0 means the insert failed. When the method returns true, a transferInID of
            // 0 thus means that no transfer was made, because the file name was empty or the
            // message a repeat.
            transferInID = insertTransferIn(spaceID, file, status);
            if (transferInID == 0)
                return false;
        }
        // Runs for a repeat as well, so that the space's position still moves on, or the ledger
        // entry still goes.
        return lastWrite();
    });
    // The body may have set both before a later write failed, and the id would name a row that was
    // not kept.
    if (!result) {
        transferInID = 0;
        duplicate = false;
    }
    return result;
}

int CDBSpaceModelAPI::getPackageFiles(
    quint32 spaceID, const QString &packageID, QMap<QString, QString> &files)
{
    QSqlQuery &query = getPreparedPackageFilesQuery();
    query.bindValue(QStringLiteral(":fSpaceID"), spaceID, QSql::In);
    query.bindValue(QStringLiteral(":vGlobalID"), CDBLikePattern::prefix(packageID), QSql::In);
    if (!executeQuery(query))
        return 0;
    int count = 0;
    while (query.next()) {
        const QString path = query.value(0).toString();
        // The key is path and name joined, the value the path alone: "a/" and "b.txt" give
        // "a/b.txt" with the value "a/". Rows with the same key replace each other but are each
        // counted, so the result can exceed the number of entries added.
        files.insert(path + query.value(1).toString(), path);
        ++count;
    }
    return count;
}

int CDBSpaceModelAPI::getPackageGlobalVersionIDs(
    quint32 spaceID, const QString &packageID, QList<QString> &globalIDs)
{
    QSqlQuery &query = getPreparedPackageGlobalVersionIDsQuery();
    query.bindValue(QStringLiteral(":fSpaceID"), spaceID, QSql::In);
    // The id is bound as a pattern built by prefix and not as it stands, because the versions
    // wanted are those whose global ids begin with the package's id.
    query.bindValue(QStringLiteral(":vGlobalID"), CDBLikePattern::prefix(packageID), QSql::In);
    if (!executeQuery(query))
        return 0;
    int count = 0;
    while (query.next()) {
        // Appends without clearing the list; the return value counts only the ids added by this
        // call, and 0 also stands for a failed query.
        globalIDs.append(latin1Text(query.value(0)));
        ++count;
    }
    return count;
}
