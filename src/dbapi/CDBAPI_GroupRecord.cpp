// The recording of a group's new files in one statement per kind: the archiver's delayed worker
// records many small files in one transaction, and each file's rows (its place looked at and
// locked, the file, its version, its current versions, its own change and its outgoing event)
// would otherwise cost a statement each. Keys come back from the inserts' RETURNING, never from
// guessed steps of the auto-increment.
#include "CDBFileSystemAPI.h"

#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventVersionCreated.h"
#include "misc/CPathOperations.h"
#include "threading/LogMessageTemplate.h"

#include <QHash>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QStringList>

#include <memory>

namespace {

// Bytes of events per statement: written in as hexadecimal literals they take twice as much of
// the server's packet.
const int cGroupRecordBytesPerStatement = 2 * 1024 * 1024;

// The chunks [first, first + count) of `total` rows, at most `rows` each.
template <typename Body> bool inChunks(int total, int rows, Body &&body)
{
    // With total 5 and rows 2 the body gets (0, 2), (2, 2) and (4, 1). A total of 0 never calls it
    // and counts as success. The first false ends the loop, but the chunks before it have already
    // run, so undoing them is left to the caller's transaction. The value of rows must be
    // positive, or the loop would not advance.
    for (int first = 0; first < total; first += rows) {
        if (!body(first, qMin(rows, total - first)))
            return false;
    }
    return true;
}

// The columns of an entry's insert: every field but ID (the server assigns it).
template <typename Entry> QStringList insertColumns()
{
    // The order of valueNames is kept, because the column list of the INSERT and the tuples of
    // valueTuples are both built from this one list and must agree position by position.
    QStringList columns = Entry::valueNames();
    columns.removeAll(QStringLiteral("ID"));
    return columns;
}

// "( :<prefix><Column><row> , ... )" for each row of a chunk.
QString valueTuples(const QStringList &columns, const QString &prefix, int count)
{
    // For the columns Path and Name, prefix "gf" and count 2 this gives "( :gfPath0 , :gfName0 ) ,
    // ( :gfPath1 , :gfName1 )". The row number counts within the chunk, so insertEntryRows has to
    // number its bindings from 0 in each chunk too.
    QStringList tuples;
    for (int i = 0; i < count; ++i) {
        QStringList holders;
        for (const QString &column : columns)
            holders << QStringLiteral(":%1%2%3").arg(prefix, column).arg(i);
        tuples << QStringLiteral("( %1 )").arg(holders.join(QStringLiteral(" , ")));
    }
    return tuples.join(QStringLiteral(" , "));
}

} // namespace

// Common path of the group statements: the placeholders are replaced by literals in the text, and
// the finished text is then executed. If preparing or a single binding fails, it returns false
// before anything reaches the server.
bool CDBAPI::runGroupStatement(const QString &text, const QVariantMap &bindings, QSqlQuery &query)
{
    // The connection opens on first use: its driver writes the literals.
    const QSqlDriver *const driver = m_Connection.getConnection().driver();
    CDBPreparedStatement statement;
    if (!statement.prepare(driver, text))
        return false;
    for (auto it = bindings.constBegin(); it != bindings.constEnd(); ++it) {
        if (!statement.bindValue(it.key(), it.value()))
            return false;
    }
    // Callers pass a default-constructed query, which would belong to Qt's default connection; it
    // is replaced by one on this object's connection, so that the statement runs in the caller's
    // transaction.
    query = QSqlQuery(m_Connection.getConnection());
    return m_Connection.executeText(query, statement.getPrepared(), text);
}

// Finds and locks the rows standing at the given places. A place without a row simply has no entry
// in rows, and a place with several rows has several entries, so callers count per place. The rows
// come in no promised order and are matched to the request through their place index. FOR UPDATE
// holds the locks until the surrounding transaction ends.
bool CDBAPI::lockGroupPlaces(
    unsigned int spaceID, const QVector<SGroupPlace> &places, QVector<SGroupPlaceRow> &rows)
{
    rows.clear();
    // A group's places come with their folders: room for both in one read.
    return inChunks(places.size(), 2 * cGroupRecordRowsPerStatement, [&](int first, int count) {
        // The locked path look's own condition per place; the CASE names the first place a row
        // stands at, compared in the columns' collation as the condition is.
        QStringList conditions;
        // Conditions and cases are built side by side with the same numbers. When the collation
        // treats two places of a chunk as equal, the rows of both are reported under the lower
        // number, and the other place looks empty.
        QStringList cases;
        for (int i = 0; i < count; ++i) {
            conditions << QStringLiteral("( Path = :gpPath%1 AND Name = :gpName%1 )").arg(i);
            cases << QStringLiteral("WHEN Path = :gpCasePath%1 AND Name = :gpCaseName%1 THEN %1").arg(i);
        }
        QVariantMap bindings {{QStringLiteral(":gpSpaceID"), spaceID}};
        for (int i = 0; i < count; ++i) {
            const SGroupPlace &place = places.at(first + i);
            bindings.insert(QStringLiteral(":gpPath%1").arg(i), boundText(place.path));
            bindings.insert(QStringLiteral(":gpName%1").arg(i), boundText(place.name));
            bindings.insert(QStringLiteral(":gpCasePath%1").arg(i), boundText(place.path));
            bindings.insert(QStringLiteral(":gpCaseName%1").arg(i), boundText(place.name));
        }
        QSqlQuery query;
        if (!runGroupStatement(
                QStringLiteral("SELECT CASE %1 ELSE -1 END , ID , Flags FROM tbl_file WHERE SpaceID = "
                               ":gpSpaceID AND Flags IN ( 0,1,4,5 ) AND ( %2 ) FOR UPDATE")
                    .arg(cases.join(QLatin1Char(' ')), conditions.join(QStringLiteral(" OR "))),
                bindings, query))
            return false;
        while (query.next()) {
            const int index = query.value(0).toInt();
            // The ELSE branch gives -1 for a row that matches no case; it must be dropped before
            // the number is used as an index.
            if (index < 0 || index >= count)
                continue;
            SGroupPlaceRow row;
            // The CASE counts within the chunk, the result over all places: case 3 in a chunk that
            // starts at 100 is place 103.
            row.place = first + index;
            row.id = query.value(1).toUInt();
            row.isDirectory = (query.value(2).toUInt() & CDBFileEntry::cFlagDirectory) != 0;
            rows.append(row);
        }
        return true;
    });
}

namespace {

// Runs a multi-row insert whose RETURNING gives the new keys in the rows' order.
bool readReturnedKeys(QSqlQuery &query, int count, QVector<unsigned int> &ids, const char *what)
{
    // Keys are appended behind those of earlier chunks, so after the last chunk ids.at(k) belongs
    // to row k of the whole input. Too few keys, too many keys or a zero key make the result
    // false, since a gap would tie later rows to a wrong key. The keys read before the mismatch
    // stay in ids, which is therefore not to be used after false.
    int read = 0;
    while (query.next()) {
        const unsigned int id = query.value(0).toUInt();
        if (id == 0)
            break;
        ids.append(id);
        ++read;
    }
    if (read == count)
        return true;
    QV_LOG_CRITICAL << "a multi-row insert of" << what << "returned" << read << "keys for" << count << "rows";
    return false;
}

} // namespace

// Shared insert for files and versions. The record type supplies field names and values, the table
// and the placeholder prefix come from the caller, and on success ids holds one key per row in the
// order of rows.
template <typename Entry>
bool CDBAPI::insertEntryRows(const QString &table, const QString &prefix, const QVector<Entry> &rows,
    QVector<unsigned int> &ids, const char *what)
{
    ids.clear();
    const QStringList columns = insertColumns<Entry>();
    return inChunks(rows.size(), cGroupRecordRowsPerStatement, [&](int first, int count) {
        // This list still contains "ID", unlike columns, because values() has a value for it as
        // well and index n must fit both.
        const QStringList names = Entry::valueNames();
        QVariantMap bindings;
        for (int i = 0; i < count; ++i) {
            // As the single inserts bind them: a null value inserts NULL.
            const QVariantList values = rows.at(first + i).values();
            for (int n = 0; n < names.size(); ++n) {
                const QString &name = names.at(n);
                if (name == QLatin1String("ID"))
                    continue;
                QVariant value = values.at(n);
                if (name == QLatin1String("Name") || name == QLatin1String("Path"))
                    value = boundText(value.toString());
                // The name has to be composed exactly as valueTuples does it: prefix "gf", field
                // Path and row 3 make ":gfPath3".
                bindings.insert(QStringLiteral(":%1%2%3").arg(prefix, name).arg(i), value);
            }
        }
        QSqlQuery query;
        if (!runGroupStatement(
                QStringLiteral("INSERT INTO %1 ( %2 ) VALUES %3 RETURNING ID")
                    .arg(table, columns.join(QStringLiteral(" , ")), valueTuples(columns, prefix, count)),
                bindings, query))
            return false;
        return readReturnedKeys(query, count, ids, what);
    });
}

// The key at index k belongs to rows.at(k); createFilesTogether relies on that when it links
// versions to their files.
bool CDBAPI::insertFileRows(const QVector<CDBFileEntry> &rows, QVector<unsigned int> &ids)
{
    return insertEntryRows(QStringLiteral("tbl_file"), QStringLiteral("gf"), rows, ids, "files");
}

// The rows need their FileID set beforehand, so the files have to be inserted first.
bool CDBAPI::insertVersionRows(const QVector<CDBVersionEntry> &rows, QVector<unsigned int> &ids)
{
    return insertEntryRows(QStringLiteral("tbl_version"), QStringLiteral("gv"), rows, ids, "versions");
}

// Closes the circle between the two tables: a version needs its file's key and the file needs its
// version's key, so the file rows are inserted first and get their version here. Both the current
// version and the one present in the folder are set to it. The lists are parallel, and the file
// ids must be distinct.
bool CDBAPI::setFirstVersions(
    unsigned int spaceID, const QVector<unsigned int> &fileIDs, const QVector<unsigned int> &versionIDs)
{
    if (fileIDs.size() != versionIDs.size())
        qvThrowAssert("fileIDs.size() == versionIDs.size()", __FILE__, __LINE__);
    return inChunks(fileIDs.size(), cGroupRecordRowsPerStatement, [&](int first, int count) {
        // The keys are the server's own, numbers only: written into the text.
        QStringList cases;
        QStringList keys;
        // Here i runs over the whole lists, not from 0 within the chunk, because no placeholder is
        // numbered by it.
        for (int i = first; i < first + count; ++i) {
            cases << QStringLiteral("WHEN %1 THEN %2").arg(fileIDs.at(i)).arg(versionIDs.at(i));
            keys << QString::number(fileIDs.at(i));
        }
        // Files 7 and 8 with versions 21 and 22 give "CASE ID WHEN 7 THEN 21 WHEN 8 THEN 22 END".
        // There is no ELSE, which would mean NULL for other rows, so the WHERE clause has to name
        // the same keys as the cases.
        const QString choice = QStringLiteral("CASE ID %1 END").arg(cases.join(QLatin1Char(' ')));
        QSqlQuery query;
        if (!runGroupStatement(
                QStringLiteral("UPDATE tbl_file SET CurrentVersionID = %1 , CurrentVersionInFSID = %1 "
                               "WHERE SpaceID = :gcSpaceID AND ID IN ( %2 )")
                    .arg(choice, keys.join(QStringLiteral(" , "))),
                {{QStringLiteral(":gcSpaceID"), spaceID}}, query))
            return false;
        // A file id that is absent from the space or listed twice makes the number of rows smaller
        // than count, and the step fails instead of leaving a file without its version.
        if (m_Connection.getRowsAffected(query) != count) {
            QV_LOG_CRITICAL << "the first versions of" << count << "new files were set on"
                            << m_Connection.getRowsAffected(query) << "rows";
            return false;
        }
        return true;
    });
}

// Writes one own change per file, with fileIDs and eventTimes matched by index. Unequal lengths
// are refused before the first statement.
bool CDBAPI::addOwnChangeRows(
    unsigned int spaceID, const QVector<unsigned int> &fileIDs, const QVector<QDateTime> &eventTimes)
{
    if (fileIDs.size() != eventTimes.size())
        qvThrowAssert("fileIDs.size() == eventTimes.size()", __FILE__, __LINE__);
    return inChunks(fileIDs.size(), cGroupRecordRowsPerStatement, [&](int first, int count) {
        QStringList tuples;
        for (int i = 0; i < count; ++i)
            tuples << QStringLiteral("( :ocSpaceID , :ocFileID%1 , :ocEventTime%1 )").arg(i);
        // The space is bound once and used by all the tuples; the file and the time are numbered
        // per tuple. An invalid time is stored as NULL.
        QVariantMap bindings {{QStringLiteral(":ocSpaceID"), spaceID}};
        for (int i = 0; i < count; ++i) {
            const QDateTime &time = eventTimes.at(first + i);
            bindings.insert(QStringLiteral(":ocFileID%1").arg(i), fileIDs.at(first + i));
            // As addOwnChangeRow stores it: milliseconds since the epoch.
            bindings.insert(QStringLiteral(":ocEventTime%1").arg(i),
                time.isValid() ? QVariant(qlonglong(time.toMSecsSinceEpoch()))
                               : QVariant(QVariant::LongLong));
        }
        QSqlQuery query;
        if (!runGroupStatement(
                QStringLiteral("INSERT INTO tbl_ownchange ( SpaceID, FileID, EventTime ) VALUES %1")
                    .arg(tuples.join(QStringLiteral(" , "))),
                bindings, query))
            return false;
        if (m_Connection.getRowsAffected(query) != count) {
            QV_LOG_CRITICAL << "a multi-row insert of own changes wrote"
                            << m_Connection.getRowsAffected(query) << "of" << count << "rows";
            return false;
        }
        return true;
    });
}

// Stores the serialized events and returns their keys in the order of events. The chunks are cut
// by row count and by size, which is why this does not go through inChunks with its fixed step.
bool CDBAPI::insertEventsOut(unsigned int spaceID, const QList<QByteArray> &events, unsigned int state,
    QVector<unsigned int> &eventIDs)
{
    eventIDs.clear();
    int first = 0;
    while (first < events.size()) {
        int count = 0;
        qint64 bytes = 0;
        // The test for count 0 lets an event larger than the limit go out alone; without it count
        // would stay 0 and the outer loop would never end. Example with the limit of 2 MiB: events
        // of 1.5, 1 and 0.5 MiB make two statements, the first event alone and then the other two.
        // The sizes are those of the raw bytes, before the hexadecimal form doubles them.
        while (first + count < events.size() && count < cGroupRecordRowsPerStatement
            && (count == 0 || bytes + events.at(first + count).size() <= cGroupRecordBytesPerStatement)) {
            bytes += events.at(first + count).size();
            ++count;
        }
        QStringList tuples;
        for (int i = 0; i < count; ++i)
            tuples << QStringLiteral("( NULL , :eoutSpaceID , :eoutEventStatus , :eoutEvent%1 )").arg(i);
        QVariantMap bindings {
            {QStringLiteral(":eoutSpaceID"), spaceID}, {QStringLiteral(":eoutEventStatus"), state}};
        for (int i = 0; i < count; ++i)
            bindings.insert(QStringLiteral(":eoutEvent%1").arg(i), events.at(first + i));
        QSqlQuery query;
        if (!runGroupStatement(
                QStringLiteral("INSERT INTO tbl_eventout ( ID, SpaceID, EventStatus, Event ) VALUES %1 "
                               "RETURNING ID")
                    .arg(tuples.join(QStringLiteral(" , "))),
                bindings, query)
            || !readReturnedKeys(query, count, eventIDs, "outgoing events"))
            return false;
        first += count;
    }
    return true;
}

// Records as many of the files as it can in one transaction and marks the others keptOut for the
// single step. True therefore does not mean that all were recorded: the caller has to look at
// keptOut per file. A database failure or a concurrent duplicate leaves by exception and ends the
// attempt for the whole group. An empty group succeeds without a statement.
bool CDBFileSystemAPI::createFilesTogether(unsigned int spaceID, QVector<SGroupNewFile> &files)
{
    const char *const function = "createFilesTogether";
    return inTransaction([&]() -> bool {
        // The places first, then each distinct containing folder once.
        QVector<SGroupPlace> places;
        // Index into places of each file's containing folder; -1 stays for a file whose path could
        // not be split.
        QVector<int> folderOf(files.size(), -1);
        QHash<QString, int> folderPlaces;
        // Places 0 to files.size() - 1 match the files index by index, and the folders follow
        // behind. Later steps use places.at(i) and rowsAt.at(i) for file i, so nothing may be
        // inserted in front or left out, not even for a file that is kept out.
        for (const SGroupNewFile &file : qAsConst(files))
            places.append(SGroupPlace {file.path, file.name});
        for (int i = 0; i < files.size(); ++i) {
            SGroupNewFile &file = files[i];
            file.keptOut = false;
            file.folderMissing = false;
            file.fileID = 0;
            file.versionID = 0;
            QString parentPath;
            QString parentName;
            if (!CPathOperations::splitPath(file.path, parentPath, parentName, false, true)) {
                // The single step raises its own error for it.
                file.keptOut = true;
                continue;
            }
            // The separator keeps different pairs apart that would read the same when simply
            // joined. For three files, two in folder A and one in folder B, the places are 0 to 2
            // for the files, 3 for A and 4 for B, and folderOf becomes 3, 3, 4.
            const QString key = parentPath + QLatin1Char('\n') + parentName;
            auto it = folderPlaces.constFind(key);
            if (it == folderPlaces.constEnd()) {
                it = folderPlaces.insert(key, places.size());
                places.append(SGroupPlace {parentPath, parentName});
            }
            folderOf[i] = it.value();
        }
        QVector<SGroupPlaceRow> found;
        if (!lockGroupPlaces(spaceID, places, found))
            throwLocalCreatePathError(function, files.first().path, files.first().name);
        // The id and the directory mark are overwritten by each further row at a place, so they
        // mean something only where the count is exactly 1.
        QVector<int> rowsAt(places.size(), 0);
        QVector<unsigned int> idAt(places.size(), 0);
        QVector<bool> folderAt(places.size(), false);
        for (const SGroupPlaceRow &row : qAsConst(found)) {
            ++rowsAt[row.place];
            idAt[row.place] = row.id;
            folderAt[row.place] = row.isDirectory;
        }

        QVector<int> members;
        QVector<unsigned int> parentIDs;
        for (int i = 0; i < files.size(); ++i) {
            SGroupNewFile &file = files[i];
            if (file.keptOut)
                continue;
            const int folder = folderOf.at(i);
            // A taken place, or a folder missing, doubled or a file: the single step's case.
            if (rowsAt.at(i) != 0 || rowsAt.at(folder) != 1 || !folderAt.at(folder)) {
                file.keptOut = true;
                // Set only when the file's own place is free and its folder has no row at all. A
                // doubled folder, a file in the folder's position or a taken place leaves it
                // false.
                file.folderMissing = rowsAt.at(i) == 0 && rowsAt.at(folder) == 0;
                continue;
            }
            // From here on members, parentIDs, fileIDs and versionIDs are parallel and indexed by
            // k, while members.at(k) leads back to the position in files.
            members.append(i);
            parentIDs.append(idAt.at(folder));
        }
        if (members.isEmpty())
            return true;

        // One time for the whole group: the versions' AddedToSpace, the own changes and the events
        // all carry it.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QVector<CDBFileEntry> fileRows;
        for (int i : qAsConst(members)) {
            const SGroupNewFile &file = files.at(i);
            CDBFileEntry row;
            row.setSpaceID(spaceID);
            row.setCreatorID(file.creatorID);
            row.setName(file.name);
            row.setPath(file.path);
            row.setFSID(file.fsID);
            row.setCreated(file.created);
            // The row starts without flags, so also without the directory bit. Its current
            // versions are filled in by setFirstVersions once the version keys are known.
            row.setFlags(0);
            row.setNameConfirmed(1);
            fileRows.append(row);
        }
        QVector<unsigned int> fileIDs;
        if (!insertFileRows(fileRows, fileIDs))
            throwLocalCreatePathError(
                function, files.at(members.first()).path, files.at(members.first()).name);

        // A second live entry at a place now is another worker's insert at the same time (or two
        // of the group's places that the collation takes for one).
        QVector<SGroupPlace> inserted;
        // Only the places just written are read again, in member order, so that row.place below is
        // an index into inserted and not into places.
        for (int i : qAsConst(members))
            inserted.append(places.at(i));
        QVector<SGroupPlaceRow> again;
        try {
            if (!lockGroupPlaces(spaceID, inserted, again))
                throwLocalCreatePathError(function, inserted.first().path, inserted.first().name);
        } catch (CException *e) {
            // A failure that isConcurrentDuplicate recognises is reported the same way as a second
            // row found below; other exceptions pass unchanged.
            if (!isConcurrentDuplicate(e))
                throw;
            throwConcurrentDuplicate(function, e);
        }
        // One row per place is expected, the group's own. This also catches a place that the first
        // look found free merely because its rows were reported under an equal place earlier in
        // the group: the old row and the new one then make two.
        QVector<int> rowsAgain(inserted.size(), 0);
        for (const SGroupPlaceRow &row : qAsConst(again)) {
            if (++rowsAgain[row.place] > 1)
                throwConcurrentDuplicate(function, nullptr);
        }

        QVector<CDBVersionEntry> versionRows;
        // The versions are built in member order, so versionIDs.at(k) will belong to
        // fileIDs.at(k), as setFirstVersions requires.
        for (int k = 0; k < members.size(); ++k) {
            const SGroupNewFile &file = files.at(members.at(k));
            CDBVersionEntry version;
            version.setSpaceID(spaceID);
            version.setFileID(fileIDs.at(k));
            version.setCreatorID(file.creatorID);
            // A version's creation time is the file's modification time; the file row above
            // carries the file's own creation time, and AddedToSpace the time of recording.
            version.setCreated(file.modified);
            version.setSize(file.size);
            version.setVersionNo(-1);
            // The blob's values go in with the row: a plain blob carries no compressed bit.
            version.setFlags(file.compressed ? unsigned(CDBVersionEntry::cFlagCompressed) : 0u);
            version.setAddedToSpace(now);
            version.setFingerprint(file.fingerprint);
            version.setArchiveFingerprint(file.archiveFingerprint);
            versionRows.append(version);
        }
        QVector<unsigned int> versionIDs;
        if (!insertVersionRows(versionRows, versionIDs))
            throwLocalCreatePathError(
                function, files.at(members.first()).path, files.at(members.first()).name);
        // Needs the keys of both inserts, so it cannot run earlier.
        if (!setFirstVersions(spaceID, fileIDs, versionIDs))
            throwLocalCreatePathError(
                function, files.at(members.first()).path, files.at(members.first()).name);
        // Each creation counts as the file's first own change until it is read back.
        if (!addOwnChangeRows(spaceID, fileIDs, QVector<QDateTime>(fileIDs.size(), now)))
            throwLocalCreatePathError(
                function, files.at(members.first()).path, files.at(members.first()).name);

        // The results are handed out last, after all the rows are written. Kept-out files are not
        // touched here and keep the zero ids set at the start.
        for (int k = 0; k < members.size(); ++k) {
            SGroupNewFile &file = files[members.at(k)];
            file.fileID = fileIDs.at(k);
            file.versionID = versionIDs.at(k);
            // The guard releases the event if a call below throws, for example while the event is
            // being filled in.
            std::unique_ptr<CEventFirstFileCreated, IGuardedEmit::Releaser> event(
                new CEventFirstFileCreated());
            event->setEventTimeStamp(now);
            event->setRelatedVersionLocalID(file.versionID);
            // The returned info is filled further through a plain pointer and is not released
            // here. The parent id comes from the folder row locked at the beginning.
            CEventFileInfo *info = fillLocalChangeEvent(
                event.get(), spaceID, file.fileID, parentIDs.at(k), file.path, file.name, file.creatorID);
            info->setFileTimeStamp(file.created);
            info->setModificationTimeStamp(file.modified);
            info->setFileSize(file.size);
            info->setCompressed(true);
            event->setEventID(0);
            // Ownership passes to the file's record, so whoever called this has to release the
            // event. It is not written to the outgoing table here; its id is still 0.
            file.event = event.release();
        }
        return true;
    });
}
