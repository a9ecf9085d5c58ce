// The file tree's per-file database work at real size against the same work at small size, in
// the same run:
//   - two databases of the program's schema, seeded once with bulk inserts: one space of 1,000
//     files in 10 folders and one of 100,000 files in 1,000 folders (QV_BENCH_SCALE_FILES sets
//     another large count), 3 versions each with their version tree, and queues in proportion
//     (20,000 rows in each event and transfer queue, 50,000 history rows with two meta rows
//     each, at 100,000 files);
//   - every statement of the catalogue explained on the large database: each full read of a
//     large table is listed (QV_BENCH_EXPLAIN=0 leaves this out);
//   - through CDBFileSystemAPI, each a transaction of its own as the program runs it: a local
//     new version, a received new version, a received creation, the look-ups of a file and a
//     version by global id, and a received folder move listing the global ids of 10,000 files
//     (1,000 at the small size). Goal: the cost per file at 100,000 files within 1.5x of the
//     cost at 1,000; the folder move listing 10,000 ids under 1 s;
//   - what the look-up indexes add to inserts: 10,000 file rows with a version each, one
//     transaction per file, on the large database with and without them;
//   - the statements that run per event, delay or trashing and once read a whole table or a
//     whole space, each through the program's call on the large database, before (the indexes
//     and the statement text they had) and after, with a second space beside the large one
//     (10 waiting incoming events, a trash of files / 50 files; the large space's trash holds
//     files / 100): putting off a space's incoming events, the history's two duplicate tests,
//     the size of a space's trash (its figure checked for both spaces);
//   - the deletion of the large space's rows, table by table in one transaction that is rolled
//     back, with and without the look-up indexes;
//   - last, the program's deletion of the large space: how long until the space is gone for
//     every reader, and until the purge has removed its rows in the background.
// Commits write the log without waiting for the disk (QV_BENCH_FLUSH=1 waits). Runs on a private
// server started through the program's own server control (skipped with a message when none can
// be started).
#include "BenchServer.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventFolderMoved.h"
#include "EventsAndMessages/CEventFolderRenamed.h"
#include "EventsAndMessages/CEventVersionCreated.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "dbapi/CDBFileEntry.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "dbapi/CDBPreparedStatement.h"
#include "dbapi/CDBSchema.h"
#include "dbapi/CDBVersionEntry.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

const unsigned int cSpace = 1;
// The id arithmetic of SScale, the seeded paths and the FOLDER- ids in the queues all divide by
// this number, so a file's folder can be computed without asking the database.
const int cFilesPerFolder = 100;
// Version ids are computed from this count as well. The received version names number cVersions as
// its predecessor, and the look-ups use number 2, so it cannot go below 2.
const int cVersions = 3;
// Operations per timed batch, and batches per operation and size.
const int cBatch = 100;
// This is also the number of repetitions registered with the benchmark library and part of the
// start offset of ReceivedVersion in operations(), which must stay clear of the files LocalVersion
// has used.
const int cBatches = 3;
// An upper bound: folderMove lists the smaller of this and the number of files, so 1,000 at the
// small size.
const int cListed = 10000;
const int cInserts = 10000;
const QByteArray cDevice("BENCH-DEVICE");
const QString cRemote = QStringLiteral("REMOTE-DEVICE");
// Milliseconds since the epoch. The archive times in seed() start at the same instant, written
// there in seconds as 1600000000.
const qint64 cTime = 1600000000000;
// The second space of each database, and the sizes of the versions in the two trashes.
const unsigned int cOtherSpace = 2;
// Few rows beside the large space's queue: a statement that finds them through an index touches
// ten rows, one that reads the table passes all of the large space's as well.
const int cOtherEvents = 10;
const qint64 cTrashedSize = 100;
// It differs from cTrashedSize so that a sum mixing the two spaces shows up. At 100,000 files the
// large space's trash is 1,000 x 100 = 100,000 bytes and the second's 2,000 x 1,000 = 2,000,000.
const qint64 cOtherTrashedSize = 1000;

// Events are given back through the Releaser of IGuardedEmit instead of a plain delete, also when
// an operation throws.
template <class E> using EventPtr = std::unique_ptr<E, IGuardedEmit::Releaser>;

// An unset variable, text that is no number, zero and negative values all give the fallback;
// "50000" gives 50000.
int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// The number is padded to four digits, so folder 5 is "dir0005". literalFor() writes names of this
// form out by hand, so a change of the format has to be made there too.
QString folderName(int folder)
{
    return QStringLiteral("dir%1").arg(folder, 4, 10, QLatin1Char('0'));
}
// Six digits, so file 500 is "file000500.txt", which literalFor() also relies on.
QString fileName(int file)
{
    return QStringLiteral("file%1.txt").arg(file, 6, 10, QLatin1Char('0'));
}
QString fileGlobalID(int file)
{
    return QStringLiteral("FILE-%1").arg(file);
}
QString versionGlobalID(int file, int number)
{
    return QStringLiteral("VER-%1-%2").arg(file).arg(number);
}

// One seeded space: files 0 … files-1, file i in folder i / 100.
struct SScale
{
    // Ids are assigned by formula instead of being read back from the server. Row 1 of tbl_file is
    // the root, then come the folders, the files and the trashed files without gaps; seed() and
    // the timed operations must use the same formulas.
    QString dataBase;
    int files = 0;
    // Rounded up, so that a last, partly filled folder counts: 1,050 files need 11 folders.
    int folders() const { return (files + cFilesPerFolder - 1) / cFilesPerFolder; }
    int queueRows() const { return files / 5; }
    unsigned int folderID(int folder) const { return 2 + folder; }
    // With 100,000 files there are 1,000 folders, so file 0 has id 1002 and file 99,999 has id
    // 101001.
    unsigned int fileID(int file) const { return 2 + folders() + file; }
    // Version numbers start at 1, so the ids run from 1 to files x 3: version 3 of file 2 has id 2
    // x 3 + 3 = 9.
    unsigned int versionID(int file, int number) const { return unsigned(file) * cVersions + number; }
    QString folderPath(int file) const
    {
        return QLatin1Char('/') + folderName(file / cFilesPerFolder) + QLatin1Char('/');
    }
    // The trashed files: the large space's first, then the second space's; one version each.
    int trashed() const { return files / 100; }
    int otherTrashed() const { return files / 50; }
    // fileID(files) is the first id after the last file, 101002 at 100,000 files, so trashed rows
    // cannot collide with the others.
    unsigned int trashedFileID(int k) const { return fileID(files) + unsigned(k); }
    unsigned int trashedVersionID(int k) const { return unsigned(files) * cVersions + 1 + unsigned(k); }
    // The j-th file of an operation: spread over the whole space, the same j at both sizes.
    int pick(int j) const { return int((qint64(j) * 97) % files); }
};

// The connection is opened once and then found by name, so all callers share one server session. A
// START TRANSACTION or USE sent through exec() therefore still holds for the statements that
// follow it.
QSqlDatabase adminConnection()
{
    const QString name = QStringLiteral("bench_scale_admin");
    if (QSqlDatabase::contains(name))
        return QSqlDatabase::database(name);
    return BenchSupport::openPlainConnection(name);
}

bool exec(const QString &statement)
{
    QSqlQuery query(adminConnection());
    if (query.exec(statement))
        return true;
    // Only the start of the statement is printed, as a bulk insert can hold 2,000 rows.
    std::printf("statement failed: %s\n  %s\n", qPrintable(statement.left(300)),
        qPrintable(query.lastError().text()));
    return false;
}

// Rows `first` … `first + count - 1` of a table in multi-row inserts of 2,000 rows.
bool bulkInsert(const QString &table, const char *columns, int count, const std::function<QString(int)> &row)
{
    // 5,000 rows become statements of 2,000, 2,000 and 1,000; a count of zero sends nothing and
    // succeeds.
    const int chunk = 2000;
    for (int start = 0; start < count; start += chunk) {
        QString statement = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(table, QLatin1String(columns));
        const int end = qMin(count, start + chunk);
        // The callback gets the row's number within the whole call, not within the chunk, so it
        // can derive ids and names from it. The row text is appended after arg() has run, so a
        // percent sign in it is not taken for a place marker.
        for (int i = start; i < end; ++i) {
            if (i != start)
                statement += QLatin1Char(',');
            statement += QLatin1Char('(') + row(i) + QLatin1Char(')');
        }
        if (!exec(statement))
            return false;
    }
    return true;
}

bool seed(const SScale &scale)
{
    // Dropping first lets the explicit ids start on empty tables.
    if (!exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(scale.dataBase)))
        return false;
    for (const QString &statement : CDBSchema::createStatements(scale.dataBase)) {
        if (!exec(statement))
            return false;
    }
    const QString db = scale.dataBase + QLatin1Char('.');
    const QString device = QString::fromLatin1(cDevice);
    // Opened only after the tables exist, since MySQL commits implicitly at each CREATE. With one
    // transaction around all inserts there is one commit instead of one per statement. From here
    // on `ok` short-circuits: after the first failure no further statement is sent, the COMMIT
    // included.
    if (!exec(QStringLiteral("START TRANSACTION")))
        return false;
    bool ok
        = exec(QStringLiteral("INSERT INTO %1tbl_space (ID, SpaceName, GlobalID, SpaceRoot, VersionCount, "
                              "SpaceStatus) VALUES (1, 'scale', 'SCALE-SPACE', '/nowhere/scale', 100, 1)")
                   .arg(db));
    ok = ok
        && bulkInsert(db + QStringLiteral("tbl_user"),
            "SpaceID, UserName, RegServerName, GlobalID, UserStatus", 3,
            [](int i) { return QStringLiteral("1, 'member%1', 'reg', 'USER-%1', 2").arg(i); });
    // UserID i + 1 relies on the three users above having been numbered 1 to 3 in the new table.
    ok = ok
        && bulkInsert(db + QStringLiteral("tbl_device"),
            "SpaceID, UserID, GlobalID, DeviceName, DeviceStatus", 3,
            [](int i) { return QStringLiteral("1, %1, 'DEVICE-%1', 'device%1', 1").arg(i + 1); });
    // The root, the folders, the files.
    ok = ok
        && exec(QStringLiteral(
            "INSERT INTO %1tbl_file (ID, SpaceID, CreatorID, Name, Path, FSID, GlobalID, Created, "
            "Flags, NameConfirmed, CurrentVersionInFSID) VALUES (1, 1, '%2', '/', '', 1, 'ROOT', "
            "%3, 1, 1, 4294967295)")
                    .arg(db, device)
                    .arg(cTime));
    // The FSIDs of each kind of row have a range of their own: folders from 10, files from 100000,
    // trashed files from 800000. The timed operations and the subtree use others again, so no new
    // row repeats a seeded one.
    ok = ok
        && bulkInsert(db + QStringLiteral("tbl_file"),
            "ID, SpaceID, CreatorID, Name, Path, FSID, GlobalID, Created, Flags, NameConfirmed, "
            "CurrentVersionInFSID",
            scale.folders(), [&](int k) {
                return QStringLiteral("%1, 1, '%2', '%3', '/', %4, 'FOLDER-%5', %6, 1, 1, 4294967295")
                    .arg(scale.folderID(k))
                    .arg(device, folderName(k))
                    .arg(10 + k)
                    .arg(k)
                    .arg(cTime);
            });
    ok = ok
        && bulkInsert(db + QStringLiteral("tbl_file"),
            "ID, SpaceID, CreatorID, Name, Path, FSID, GlobalID, Created, Flags, NameConfirmed, "
            "CurrentVersionID, "
            "CurrentVersionInFSID",
            scale.files, [&](int i) {
                // %8 is used twice, so both current-version columns name the file's third version,
                // the newest one seeded.
                return QStringLiteral("%1, 1, '%2', '%3', '%4', %5, '%6', %7, 0, 1, %8, %8")
                    .arg(scale.fileID(i))
                    .arg(device, fileName(i), scale.folderPath(i))
                    .arg(100000 + i)
                    .arg(fileGlobalID(i))
                    .arg(cTime + i)
                    .arg(scale.versionID(i, cVersions));
            });
    // Three versions a file; the first archived, ten files to an archive time.
    ok = ok
        && bulkInsert(db + QStringLiteral("tbl_version"),
            "ID, SpaceID, FileID, CreatorID, GlobalID, Created, ArchiveTime, Size, ArchiveSize, VersionNo, "
            "Flags, "
            "AddedToSpace, Fingerprint",
            scale.files * cVersions, [&](int row) {
                // Row 7 gives file 2 and version number 2, whose id is 2 x 3 + 2 = 8, one more
                // than the row number.
                const int i = row / cVersions;
                const int n = row % cVersions + 1;
                const bool archived = n == 1;
                // The fingerprint is the MD5 of the version's own global id, unpacked to 16 bytes,
                // so different versions do not share one.
                return QStringLiteral(
                    "%1, 1, %2, '%3', '%4', %5, %6, 4096, 4200, %7, %8, %5, UNHEX(MD5('%4'))")
                    .arg(scale.versionID(i, n))
                    .arg(scale.fileID(i))
                    .arg(device, versionGlobalID(i, n))
                    .arg(cTime + i * 10 + n)
                    .arg(archived ? QStringLiteral("FROM_UNIXTIME(1600000000 + %1)").arg(i / 10)
                                  : QStringLiteral("NULL"))
                    .arg(n)
                    .arg(archived ? 12 : 4);
            });
    ok = ok
        && bulkInsert(db + QStringLiteral("tbl_parentversion"),
            "SpaceID, FileID, VersionID, ParentID, Flags, DisplayParentID", scale.files * (cVersions - 1),
            [&](int row) {
                // Two rows a file link version 2 to 1 and version 3 to 2; version 1 has no parent
                // row. Row 5 is file 2, version 3, so VersionID is 9 and ParentID 8.
                const int i = row / (cVersions - 1);
                const int n = row % (cVersions - 1) + 2;
                return QStringLiteral("1, %1, %2, %3, 0, %3")
                    .arg(scale.fileID(i))
                    .arg(scale.versionID(i, n))
                    .arg(scale.versionID(i, n - 1));
            });
    ok = ok
        && bulkInsert(db + QStringLiteral("tbl_versionmeta"),
            "SpaceID, VersionID, FileID, Type, Name, Value, GlobalID", scale.files, [&](int i) {
                return QStringLiteral("1, %1, %2, 'COMMENT', 'text', 'note', '%3'")
                    .arg(scale.versionID(i, cVersions))
                    .arg(scale.fileID(i))
                    .arg(versionGlobalID(i, cVersions));
            });
    // The second space, and the trashes of both.
    ok = ok
        && exec(QStringLiteral("INSERT INTO %1tbl_space (ID, SpaceName, GlobalID, SpaceRoot, VersionCount, "
                               "SpaceStatus) VALUES (%2, 'other', 'OTHER-SPACE', '/nowhere/other', 100, 1)")
                    .arg(db)
                    .arg(cOtherSpace));
    // One run of numbers covers both trashes: at 100,000 files k = 0 to 999 belongs to the large
    // space and 1,000 to 2,999 to the second one. The file rows and the version rows must split it
    // at the same place.
    const int trashes = scale.trashed() + scale.otherTrashed();
    ok = ok
        && bulkInsert(db + QStringLiteral("tbl_file"),
            "ID, SpaceID, CreatorID, Name, Path, FSID, GlobalID, Created, Flags, NameConfirmed, "
            "CurrentVersionID, "
            "CurrentVersionInFSID",
            trashes, [&](int k) {
                // The trashed rows carry flag value 2, one of the two that trashSizeByOldText()
                // sums.
                return QStringLiteral(
                    "%1, %2, '%3', 'trashed%4.txt', '/', %5, 'TRASHED-%4', %6, 2, 1, %7, %7")
                    .arg(scale.trashedFileID(k))
                    .arg(k < scale.trashed() ? cSpace : cOtherSpace)
                    .arg(device)
                    .arg(k)
                    .arg(800000 + k)
                    .arg(cTime)
                    .arg(scale.trashedVersionID(k));
            });
    ok = ok
        && bulkInsert(db + QStringLiteral("tbl_version"),
            "ID, SpaceID, FileID, CreatorID, GlobalID, Created, Size, VersionNo, Flags, AddedToSpace",
            trashes, [&](int k) {
                const bool own = k < scale.trashed();
                return QStringLiteral("%1, %2, %3, '%4', 'TRASHEDVER-%5', %6, %7, 1, 4, %6")
                    .arg(scale.trashedVersionID(k))
                    .arg(own ? cSpace : cOtherSpace)
                    .arg(scale.trashedFileID(k))
                    .arg(device)
                    .arg(k)
                    .arg(cTime)
                    .arg(own ? cTrashedSize : cOtherTrashedSize);
            });
    // These start with status 1, the value that the delay case in perEventStatements() switches
    // back to on every second run.
    ok = ok
        && bulkInsert(db + QStringLiteral("tbl_eventin"), "SpaceID, EventStatus, Flags, CreatorID, Event",
            cOtherEvents,
            [&](int) { return QStringLiteral("%1, 1, 0, 'REMOTE', REPEAT('e', 200)").arg(cOtherSpace); });
    // The queues.
    const int queue = scale.queueRows();
    // i % 4 spreads the rows evenly over four status values, 5,000 each in a queue of 20,000, so a
    // condition on the status selects a part of the table.
    ok = ok
        && bulkInsert(db + QStringLiteral("tbl_eventin"), "SpaceID, EventStatus, Flags, CreatorID, Event",
            queue, [&](int i) { return QStringLiteral("1, %1, 0, 'REMOTE', REPEAT('e', 200)").arg(i % 4); });
    ok = ok
        && bulkInsert(db + QStringLiteral("tbl_eventout"), "SpaceID, EventStatus, Event", queue,
            [&](int i) { return QStringLiteral("1, %1, REPEAT('e', 200)").arg(i % 4); });
    ok = ok && bulkInsert(db + QStringLiteral("tbl_transferin"), "SpaceID, File, Status", queue, [&](int i) {
        return QStringLiteral("1, 'in-%1', %2").arg(i).arg(i % 3);
    });
    ok = ok
        && bulkInsert(db + QStringLiteral("tbl_transferout"),
            "SpaceID, Position, ParentGlobalID, Type, File, Status, Flags, EventCount", queue, [&](int i) {
                // pick() gives each queue row another file, so the version ids in the queue do not
                // repeat.
                const int file = scale.pick(i);
                return QStringLiteral("1, 0, 'FOLDER-%1', 1, '%2', 42, 0, 1")
                    .arg(file / cFilesPerFolder)
                    .arg(versionGlobalID(file, cVersions));
            });
    ok = ok
        && bulkInsert(db + QStringLiteral("tbl_transferload"), "SpaceID, GlobalID, Priority, FileName, Size",
            queue, [&](int i) {
                const int file = scale.pick(i);
                return QStringLiteral("1, '%1', 1, '%2', 4096").arg(versionGlobalID(file, 2), fileName(file));
            });
    ok = ok
        && bulkInsert(db + QStringLiteral("tbl_transferdelete"), "SpaceID, GlobalID, Status, Flags", queue,
            [&](int i) { return QStringLiteral("1, 'DEL-%1', 0, 0").arg(i); });
    ok = ok
        && bulkInsert(db + QStringLiteral("tbl_logposition"), "SpaceID, LogPosition, GlobalID, MsgSize",
            queue, [&](int i) { return QStringLiteral("1, '%1', 'MSG-%1', 100").arg(i); });
    ok = ok
        && bulkInsert(db + QStringLiteral("tbl_notificationmessage"),
            "SpaceID, FileID, VersionID, Type, Status, Created, Subject", queue / 10, [&](int i) {
                const int file = scale.pick(i);
                return QStringLiteral("1, %1, %2, 1, 0, UTC_TIMESTAMP(), 'subject'")
                    .arg(scale.fileID(file))
                    .arg(scale.versionID(file, cVersions));
            });
    // History: one entry per second file, two meta rows each.
    const int history = scale.files / 2;
    // The ids are written explicitly, i + 1, because the meta rows below compute the entry they
    // belong to instead of looking it up.
    ok = ok
        && bulkInsert(db + QStringLiteral("tbl_history"),
            "ID, SpaceID, CreatorID, Type, CreationTime, Flags, FileID, VersionID", history, [&](int i) {
                const int file = scale.pick(i);
                return QStringLiteral("%1, 1, '%2', %3, %4, 0, %5, %6")
                    .arg(i + 1)
                    .arg(device)
                    .arg(i % 5)
                    .arg(cTime + i * 1000)
                    .arg(scale.fileID(file))
                    .arg(scale.versionID(file, cVersions));
            });
    ok = ok
        && bulkInsert(db + QStringLiteral("tbl_historymeta"), "Name, Value, HistoryID, SpaceID", history * 2,
            [&](int row) {
                // Rows 4 and 5 are the "Name" and "Path" of entry 3. The value holds the row
                // number, so each text occurs once, and perEventStatements() can work out which
                // texts an entry has.
                return QStringLiteral("'%1', 'value %2', %3, 1")
                    .arg(QLatin1String(row % 2 ? "Path" : "Name"))
                    .arg(row)
                    .arg(row / 2 + 1);
            });
    ok = ok && exec(QStringLiteral("COMMIT"));
    // Refreshes the statistics after the bulk load; the optimizer would otherwise choose its plans
    // by estimates that may date from nearly empty tables.
    for (const QString &table : CDBSchema::tableNames())
        ok = ok && exec(QStringLiteral("ANALYZE TABLE %1%2").arg(db, table));
    return ok;
}

// ---- the statements explained ----

// A literal of the kind a placeholder takes, by its name.
QString literalFor(const QString &name, bool afterLike)
{
    // A numbered placeholder such as FileID_3 is treated like FileID.
    static const QRegularExpression suffix(QStringLiteral("_\\d+$"));
    QString base = name;
    base.remove(suffix);
    // The order of the tests matters: names ending in SpaceID, GlobalID, CreatorID or DeleterID
    // also end in ID, so they have to be caught before the general ID test, which gives a number
    // instead of a text.
    if (base.endsWith(QLatin1String("SpaceID")))
        return QStringLiteral("1");
    if (base.endsWith(QLatin1String("GlobalID")) || base.endsWith(QLatin1String("CreatorID"))
        || base.endsWith(QLatin1String("DeleterID")) || base.endsWith(QLatin1String("File"))
        || base.endsWith(QLatin1String("Fingerprint")))
        return afterLike ? QStringLiteral("'FILE-500%'") : QStringLiteral("'FILE-500'");
    if (base.endsWith(QLatin1String("ID")))
        return QStringLiteral("502");
    if (base.endsWith(QLatin1String("Path")))
        return afterLike ? QStringLiteral("'/dir0005/%'") : QStringLiteral("'/dir0005/'");
    if (base.endsWith(QLatin1String("Name")))
        return afterLike ? QStringLiteral("'file000500%'") : QStringLiteral("'file000500.txt'");
    if (base.endsWith(QLatin1String("Time")) || base.endsWith(QLatin1String("Created"))
        || base.endsWith(QLatin1String("AddedToSpace")))
        return QStringLiteral("1600000000000");
    if (base.endsWith(QLatin1String("Value")) || base.endsWith(QLatin1String("Type"))
        || base.endsWith(QLatin1String("Text")) || base.endsWith(QLatin1String("Event")))
        return QStringLiteral("'x'");
    // Whatever matches no ending, such as a flag, status or limit, gets a plain number.
    return QStringLiteral("1");
}

QString withLiterals(const QString &text)
{
    // The colon must be followed by a letter, so a time such as 12:30 inside a statement is left
    // alone.
    static const QRegularExpression placeholder(QStringLiteral(":([A-Za-z][A-Za-z0-9_]*)"));
    QString out;
    int last = 0;
    auto it = placeholder.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString before = text.mid(last, match.capturedStart() - last);
        out += before;
        // Looks back at the text in front of the placeholder. After "Path LIKE" a pattern,
        // '/dir0005/%', is put in; after "Path =" it is the exact value, so the plan fits the way
        // the statement is used.
        const bool afterLike
            = text.left(match.capturedStart()).trimmed().endsWith(QLatin1String("LIKE"), Qt::CaseInsensitive);
        out += literalFor(match.captured(1), afterLike);
        last = match.capturedEnd();
    }
    return out + text.mid(last);
}

// Every statement of the catalogue explained; the full reads of tables of more than `large` rows.
void explainCatalogue(const SScale &scale, qint64 large)
{
    // This object only supplies the statement texts; they are explained and timed on the admin
    // connection.
    CDBAPI api(QStringLiteral("bench_scale_explain"), scale.dataBase);
    QSqlDatabase db = adminConnection();
    // The catalogue's statements can name tables without a database, so the session's current
    // database has to be the large one. The end of the function switches back to the schema's own.
    exec(QStringLiteral("USE %1").arg(scale.dataBase));
    int explained = 0;
    int failed = 0;
    QStringList fullReads;
    for (const CDBAPI::SStatementInfo &info : CDBAPI::catalogue()) {
        QString text;
        try {
            // An entry offers either a query or a prepared statement, and the text is taken from
            // whichever is there. If building it throws, the text stays empty and the entry is
            // skipped below without being counted as failed.
            text = info.callQuery ? info.callQuery(api).lastQuery() : info.callPrepared(api).statement();
        } catch (CException *e) {
            delete e;
        }
        // Seven characters are just enough for the longest beginning tested, "(SELECT".
        const QString head = text.trimmed().left(7).toUpper();
        if (text.isEmpty()
            || !(head.startsWith(QLatin1String("SELECT")) || head.startsWith(QLatin1String("UPDATE"))
                || head.startsWith(QLatin1String("DELETE")) || head.startsWith(QLatin1String("(SELECT"))
                || head.startsWith(QLatin1String("INSERT"))))
            continue;
        QSqlQuery query(db);
        // EXPLAIN plans a changing statement without running it, so the data stays as seeded.
        if (!query.exec(QStringLiteral("EXPLAIN ") + withLiterals(text))) {
            ++failed;
            std::printf(
                "  cannot explain %s: %s\n", info.getterName, qPrintable(query.lastError().text().left(200)));
            continue;
        }
        ++explained;
        const QSqlRecord record = query.record();
        // The columns are looked up by name, so their position in the EXPLAIN output does not
        // matter.
        const int tableColumn = record.indexOf(QStringLiteral("table"));
        const int typeColumn = record.indexOf(QStringLiteral("type"));
        const int keyColumn = record.indexOf(QStringLiteral("key"));
        const int rowsColumn = record.indexOf(QStringLiteral("rows"));
        QStringList reads;
        while (query.next()) {
            const QString type = query.value(typeColumn).toString();
            const qint64 rows = query.value(rowsColumn).toLongLong();
            const QString table = query.value(tableColumn).toString();
            // "ALL" reads the whole table and "index" a whole index. Names beginning with "<",
            // such as <derived2>, are intermediate results and no tables. The row count is the
            // optimizer's estimate.
            if ((type == QLatin1String("ALL") || type == QLatin1String("index")) && rows > large
                && !table.startsWith(QLatin1Char('<')))
                reads << QStringLiteral("%1 %2%3 (%4 rows)")
                             .arg(table, type,
                                 query.value(keyColumn).isNull()
                                     ? QString()
                                     : QLatin1Char(' ') + query.value(keyColumn).toString())
                             .arg(rows);
        }
        if (reads.isEmpty())
            continue;
        // A read is timed as it runs, the middle of three runs (the first may find the pages
        // still on disk); changes are only explained.
        QString took;
        if (head.startsWith(QLatin1String("SELECT")) || head.startsWith(QLatin1String("(SELECT"))) {
            std::vector<double> runs;
            for (int round = 0; round < 3; ++round) {
                QElapsedTimer timer;
                timer.start();
                QSqlQuery run(db);
                run.setForwardOnly(true);
                if (!run.exec(withLiterals(text)))
                    break;
                // All rows are fetched so that the time includes handing them to the client.
                while (run.next()) { }
                runs.push_back(timer.nsecsElapsed() / 1e6);
            }
            if (!runs.empty())
                took = QStringLiteral(", read in %1 ms").arg(BenchSupport::median(runs), 0, 'f', 1);
        }
        fullReads << QStringLiteral("%1: %2%3")
                         .arg(QLatin1String(info.getterName), reads.join(QStringLiteral(", ")), took);
    }
    std::printf("\nEXPLAIN of %d catalogue statements at %d files (%d could not be explained); full reads of "
                "tables of more than %lld rows: %d\n",
        explained, scale.files, failed, large, int(fullReads.size()));
    for (const QString &line : fullReads)
        std::printf("  %s\n", qPrintable(line));
    exec(QStringLiteral("USE %1").arg(CDBSchema::dataBaseName()));
}

// ---- the per-file operations ----

struct SOperation
{
    const char *name;
    // Runs the j-th operation on the space.
    std::function<void(CDBFileSystemAPI &, const SScale &, int)> run;
    // Files (or listed ids) one call covers.
    std::function<int(const SScale &)> perCall;
    // Calls per batch.
    int calls;
    // The first j: operations that change files never meet the same file.
    int first;
};

// The caller gets a new object and passes it straight to the event's setFileInfo(), keeping no
// pointer of its own. The sizes differ from the seeded 4096 and 4200.
CEventFileInfo *infoFor(const QString &path, const QString &name)
{
    auto *info = new CEventFileInfo();
    info->setFilePath(path);
    info->setFileName(name);
    info->setFileSize(8192);
    info->setArchiveSizeInBytes(8300);
    info->setFingerPrint(QByteArray(16, 'f'));
    info->setCompressed(true);
    info->setFileTimeStamp(QDateTime::fromMSecsSinceEpoch(cTime, Qt::UTC));
    info->setModificationTimeStamp(QDateTime::fromMSecsSinceEpoch(cTime + 5000, Qt::UTC));
    return info;
}

void localVersion(CDBFileSystemAPI &api, const SScale &scale, int j)
{
    const int file = scale.pick(j);
    QList<AEvent *> events;
    bool conflicted = false;
    // The FSID, time and size are new for each j, so the call cannot find the file unchanged: j =
    // 2 gives FSID 500002, size 5002 and a time one day and two seconds after cTime.
    api.createFileVersion(cSpace, scale.folderPath(file), fileName(file), 500000 + quint64(j), cDevice,
        QDateTime::fromMSecsSinceEpoch(cTime + 86400000 + j * 1000, Qt::UTC), 5000 + j, events, conflicted);
    // The temporary owner releases the event at once. The list keeps stale pointers afterwards,
    // and only its emptiness is looked at.
    for (AEvent *event : events)
        EventPtr<AEvent> release(event);
    // The text thrown here is caught by BM_Operation as a const char *, which marks the run as
    // skipped with that reason.
    if (events.isEmpty())
        throw "local version without event";
}

void receivedVersion(CDBFileSystemAPI &api, const SScale &scale, int j)
{
    const int file = scale.pick(j);
    EventPtr<CEventVersionCreated> event(new CEventVersionCreated());
    event->setSpaceID(cSpace);
    event->setGlobalID(QStringLiteral("RVER-%1").arg(j));
    event->setGlobalCreatorID(cRemote);
    event->setEventTimeStamp(QDateTime::currentDateTimeUtc());
    event->setRelatedFileGlobalID(fileGlobalID(file));
    // The event names version 3 as its predecessor, which has to be the file's current version
    // still; otherwise it would be a conflict. So this operation must not meet a file that
    // LocalVersion has already changed.
    event->setPrevVersionGlobalID(versionGlobalID(file, cVersions));
    event->setFileInfo(infoFor(scale.folderPath(file), fileName(file)));
    bool conflicted = false;
    unsigned int versionID = 0;
    api.createFileVersion(event.get(), conflicted, versionID);
    // A conflict counts as a failure too, since resolving one would be different work from the
    // recording that is timed here.
    if (versionID == 0 || conflicted)
        throw "received version not recorded";
}

void receivedCreation(CDBFileSystemAPI &api, const SScale &scale, int j)
{
    // Taking a picked file's folder spreads the new files over the folders. File name and global
    // ids contain j, so they do not collide with the seeded files or with each other.
    const int folder = scale.pick(j) / cFilesPerFolder;
    EventPtr<CEventFirstFileCreated> event(new CEventFirstFileCreated());
    event->setSpaceID(cSpace);
    event->setGlobalID(QStringLiteral("RNEWVER-%1").arg(j));
    event->setGlobalCreatorID(cRemote);
    event->setEventTimeStamp(QDateTime::currentDateTimeUtc());
    event->setRelatedFileGlobalID(QStringLiteral("RNEW-%1").arg(j));
    event->setParentGlobalID(QStringLiteral("FOLDER-%1").arg(folder));
    event->setFileInfo(infoFor(QLatin1Char('/') + folderName(folder) + QLatin1Char('/'),
        QStringLiteral("new%1.txt").arg(j, 6, 10, QLatin1Char('0'))));
    unsigned int fileID = 0;
    api.createFile(event.get(), fileID);
    if (fileID == 0)
        throw "received creation not recorded";
}

void globalIDLookUps(CDBFileSystemAPI &api, const SScale &scale, int j)
{
    const int file = scale.pick(j);
    unsigned int fileID = 0;
    bool isDirectory = false;
    bool isDeleted = false;
    QString path;
    QString name;
    CDBVersionEntry version;
    // Comparing the file ids of the two answers checks that both look-ups found the same file.
    // This operation only reads, so it could repeat files without harm.
    if (!api.globalFileIDExistsEx(
            cSpace, fileGlobalID(file).toLatin1(), fileID, isDirectory, isDeleted, path, name, false)
        || !api.getVersionEntryByGlobalID(cSpace, versionGlobalID(file, 2).toLatin1(), version)
        || version.getFileID() != fileID)
        throw "global id not found";
}

// Folder 0 moves into folder 1 and back, the event listing the global ids of the first files.
void folderMove(CDBFileSystemAPI &api, const SScale &scale, int j)
{
    // The direction follows from j, so the calls have to come in sequence: j = 0 moves in, 1 moves
    // back, 2 moves in again. The path and parent in the event describe where the folder stands
    // before the move.
    const bool inward = j % 2 == 0;
    EventPtr<CEventFolderMoved> event(new CEventFolderMoved());
    event->setSpaceID(cSpace);
    event->setGlobalID(QStringLiteral("FOLDER-0"));
    event->setGlobalCreatorID(cRemote);
    event->setEventTimeStamp(QDateTime::currentDateTimeUtc());
    event->setParentGlobalID(inward ? QStringLiteral("ROOT") : QStringLiteral("FOLDER-1"));
    event->setTargetParentGlobalID(inward ? QStringLiteral("FOLDER-1") : QStringLiteral("ROOT"));
    event->setNewPath(inward ? QStringLiteral("/dir0001/") : QStringLiteral("/"));
    event->setFileInfo(infoFor(inward ? QStringLiteral("/") : QStringLiteral("/dir0001/"), folderName(0)));
    // Of the listed ids only those of files 0 to 99 were seeded in folder 0; the others make the
    // list long.
    const int listed = qMin(cListed, scale.files);
    QStringList &ids = event->getGlobalFileIDs();
    for (int i = 0; i < listed; ++i)
        ids << fileGlobalID(i);
    api.moveDirectory(event.get());
}

const QVector<SOperation> &operations()
{
    // The list is static because the registered benchmarks keep pointers to its elements until
    // they run. FolderMoveListingIDs stands last since the others address files by their seeded
    // paths, which the move changes for folder 0. ReceivedVersion starts at 300, after the 0 to
    // 299 of LocalVersion.
    static const QVector<SOperation> list = {
        {"LocalVersion", localVersion, [](const SScale &) { return 1; }, cBatch, 0},
        {"ReceivedVersion", receivedVersion, [](const SScale &) { return 1; }, cBatch, cBatch * cBatches},
        {"ReceivedCreation", receivedCreation, [](const SScale &) { return 1; }, cBatch, 0},
        {"GlobalIDLookUps", globalIDLookUps, [](const SScale &) { return 1; }, cBatch, 0},
        {"FolderMoveListingIDs", folderMove, [](const SScale &s) { return qMin(cListed, s.files); }, 1, 0},
    };
    return list;
}

// Seconds per file (or listed id), per operation and size.
QMap<QString, std::vector<double>> g_Costs;
// The next j of each operation and size: every batch works on files not touched before.
QMap<QString, int> g_Next;

void BM_Operation(benchmark::State &state, const SOperation *operation, const SScale *scale)
{
    // main() builds the same key to look the costs up. The two scales are told apart only by their
    // file count, so the counts have to differ for their figures to stay separate.
    const QString key = QStringLiteral("%1/%2").arg(QLatin1String(operation->name)).arg(scale->files);
    CDBFileSystemAPI api(QStringLiteral("bench_scale_%1").arg(scale->files), scale->dataBase);
    api.initialize();
    try {
        for (auto _ : state) {
            // The test is needed because operator[] would begin a missing entry at 0, while
            // ReceivedVersion has to begin at 300.
            if (!g_Next.contains(key))
                g_Next[key] = operation->first;
            // A reference, so the position moves on with each call and the next repetition
            // continues behind it.
            int &next = g_Next[key];
            QElapsedTimer timer;
            timer.start();
            for (int call = 0; call < operation->calls; ++call)
                operation->run(api, *scale, next++);
            const double seconds = timer.nsecsElapsed() / 1e9;
            // Reports this time instead of the library's own; it goes with UseManualTime() in
            // main() and leaves out setting up the access object.
            state.SetIterationTime(seconds);
            // A folder move of 0.5 s listing 10,000 ids costs 50 us an id; 100 local versions in
            // 0.2 s cost 2,000 us each.
            const double perFile = seconds / (operation->calls * operation->perCall(*scale));
            g_Costs[key].push_back(perFile);
            state.counters["us_per_file"] = perFile * 1e6;
        }
    } catch (CException *e) {
        // A failed batch adds no cost, so the median printed at the end rests on completed
        // batches.
        state.SkipWithError(e->what());
        delete e;
    } catch (const char *reason) {
        state.SkipWithError(reason);
    }
}

// ---- what the look-up indexes add to inserts ----

// 10,000 file rows with a version each, one transaction per file; seconds.
double insertRows(const SScale &scale, int round)
{
    // The round becomes part of the names and global ids, so the second call does not repeat those
    // of the first, whose rows stay in the tables. A result of -1 means that a statement failed.
    QSqlDatabase db = adminConnection();
    QSqlQuery file(db);
    QSqlQuery version(db);
    const QString prefix = scale.dataBase + QLatin1Char('.');
    if (!file.prepare(
            QStringLiteral("INSERT INTO %1tbl_file (SpaceID, CreatorID, Name, Path, FSID, GlobalID, Created, "
                           "Flags, NameConfirmed) VALUES (1, :c, :n, :p, :fs, :g, :t, 0, 1)")
                .arg(prefix))
        || !version.prepare(
            QStringLiteral("INSERT INTO %1tbl_version (SpaceID, FileID, CreatorID, GlobalID, Created, "
                           "Size, VersionNo, Flags, AddedToSpace, Fingerprint) VALUES (1, :f, :c, :g, "
                           ":t, 4096, 1, 4, :t2, :fp)")
                .arg(prefix)))
        return -1;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < cInserts; ++i) {
        db.transaction();
        file.bindValue(QStringLiteral(":c"), cDevice);
        file.bindValue(QStringLiteral(":n"), QStringLiteral("ins%1-%2.txt").arg(round).arg(i));
        file.bindValue(QStringLiteral(":p"), scale.folderPath(scale.pick(i)));
        file.bindValue(QStringLiteral(":fs"), 900000 + i);
        file.bindValue(QStringLiteral(":g"), QStringLiteral("INS-%1-%2").arg(round).arg(i).toLatin1());
        // A double holds these millisecond values exactly, since they are far below 2^53.
        file.bindValue(QStringLiteral(":t"), double(cTime + i));
        if (!file.exec())
            return -1;
        // Ties the version to the file row just inserted, whose id the server assigned.
        version.bindValue(QStringLiteral(":f"), file.lastInsertId());
        version.bindValue(QStringLiteral(":c"), cDevice);
        version.bindValue(QStringLiteral(":g"), QStringLiteral("INSV-%1-%2").arg(round).arg(i).toLatin1());
        version.bindValue(QStringLiteral(":t"), double(cTime + i));
        version.bindValue(QStringLiteral(":t2"), double(cTime + i));
        version.bindValue(QStringLiteral(":fp"), QByteArray(16, char(i)));
        if (!version.exec())
            return -1;
        db.commit();
    }
    return timer.nsecsElapsed() / 1e9;
}

void insertCost(const SScale &scale)
{
    // The run with the indexes has to come first, because they are dropped next and not added
    // again here. main() makes use of that for its second spaceDeletion() and leaves it to
    // programSpaceDeletion() to restore them.
    const double with = insertRows(scale, 1);
    bool dropped = true;
    // Collected per table, so that one ALTER TABLE drops all of a table's indexes together.
    QMap<QString, QStringList> drops;
    for (const CDBSchema::SIndex &index : CDBSchema::lookUpIndexes())
        drops[index.table] << QStringLiteral("DROP INDEX %1").arg(index.name);
    for (auto it = drops.cbegin(); it != drops.cend(); ++it)
        dropped = dropped
            && exec(QStringLiteral("ALTER TABLE %1.%2 %3")
                        .arg(scale.dataBase, it.key(), it.value().join(QStringLiteral(", "))));
    const double without = dropped ? insertRows(scale, 2) : -1;
    if (with < 0 || without < 0) {
        std::printf("\ninsert cost: a run failed\n");
        return;
    }
    // With 12 s against 10 s the last figure is (12 / 10 - 1) x 100 = +20.0 %.
    std::printf("\nInserts of %d file rows with a version each, one transaction per file, at %d files:\n"
                "  with the look-up indexes %.2f s (%.0f/s), without %.2f s (%.0f/s): +%.1f %%\n",
        cInserts, scale.files, with, cInserts / with, without, cInserts / without,
        (with / without - 1) * 100);
}

// ---- the statements that run per event, delay or trashing ----

// Milliseconds of one run of `body`: the middle of seven.
double medianMs(const std::function<void()> &body)
{
    // The middle value keeps a single slow run, such as a first one with cold pages, out of the
    // figure. The body has to note wrong results itself, as nothing is returned from it.
    std::vector<double> runs;
    for (int round = 0; round < 7; ++round) {
        QElapsedTimer timer;
        timer.start();
        body();
        runs.push_back(timer.nsecsElapsed() / 1e6);
    }
    return BenchSupport::median(runs);
}

// The indexes these statements gained; dropped for the figures before, added again after.
const char *const cStatementIndexes[][3] = {
    {"tbl_eventin", "IndEventInSpaceIDEventStatus", "(SpaceID, EventStatus)"},
    {"tbl_historymeta", "IndHistoryMetaSpaceIDNameValue", "(SpaceID, Name, Value(100))"},
};

// Dropping needs the indexes to be there and adding needs them to be absent, so the calls have to
// alternate, first false and then true.
bool setStatementIndexes(const SScale &scale, bool present)
{
    bool ok = true;
    for (const auto &index : cStatementIndexes)
        ok = ok
            && exec(present ? QStringLiteral("ALTER TABLE %1.%2 ADD INDEX %3 %4")
                                  .arg(scale.dataBase, QLatin1String(index[0]), QLatin1String(index[1]),
                                      QLatin1String(index[2]))
                            : QStringLiteral("ALTER TABLE %1.%2 DROP INDEX %3")
                                  .arg(scale.dataBase, QLatin1String(index[0]), QLatin1String(index[1])));
    // New statistics for both states, so the optimizer judges the tables as they are now.
    for (const auto &index : cStatementIndexes)
        ok = ok && exec(QStringLiteral("ANALYZE TABLE %1.%2").arg(scale.dataBase, QLatin1String(index[0])));
    return ok;
}

// The trash's size by the statement text it had before: the file rows of every space.
qint64 trashSizeByOldText(const SScale &scale, unsigned int space)
{
    // The file rows are joined by id without a condition on their own space. An empty trash makes
    // the sum NULL, which reads as 0; -1 stands for a failed query.
    QSqlQuery query(adminConnection());
    if (!query.exec(
            QStringLiteral("SELECT sum(v.Size) FROM %1.tbl_version v, %1.tbl_file f WHERE v.SpaceID = %2 "
                           "AND v.FileID = f.ID AND f.Flags IN ( 2,6 )")
                .arg(scale.dataBase)
                .arg(space))
        || !query.next())
        return -1;
    return query.value(0).toLongLong();
}

void perEventStatements(const SScale &scale)
{
    CDBAPI api(QStringLiteral("bench_scale_statements"), scale.dataBase);
    api.initialize();
    // A history entry with its two meta rows (entry k has rows 2k-2 and 2k-1, type (k-1) % 5).
    const int entry = scale.files / 4;
    // At 100,000 files the entry is 25,000, the middle of the 50,000 seeded. Its type is 24,999 %
    // 5 = 4 and its texts are "value 49998" and "value 49999". These formulas have to follow those
    // of seed().
    const unsigned int type = unsigned((entry - 1) % 5);
    const QString name = QStringLiteral("value %1").arg(2 * (entry - 1));
    const QString path = QStringLiteral("value %1").arg(2 * (entry - 1) + 1);
    struct SCase
    {
        // Printed, and also tested below to pick the cases that need the old statement text.
        const char *statement;
        const char *what;
        std::function<void()> run;
    };
    // Shared by the runs before and after, so the delay case really changes its rows each time:
    // run 1 sets status 6, run 2 sets 1, and run 8, the first with the index, sets 1 where run 7
    // left 6.
    int round = 0;
    // Collects failures over all runs, so one wrong answer among them is enough to mark the
    // printed result.
    bool wrong = false;
    const QVector<SCase> cases = {
        {"UpdateEventStatusIn", "a delay puts off the 10 events of the second space",
            [&] { wrong |= !api.updateEventsStateIn(cOtherSpace, ++round % 2 ? 6 : 1); }},
        {"HistoryMetaExistsQuery", "an entry's text found",
            [&] { wrong |= !api.historyMetaExists(cSpace, type, QStringLiteral("Name"), name); }},
        {"HistoryMetaExistsQuery", "a new text (no such entry)",
            [&] {
                wrong
                    |= api.historyMetaExists(cSpace, type, QStringLiteral("Name"), QStringLiteral("absent"));
            }},
        {"FsErrorMsgExistsInHistoryQuery", "an entry's two pairs found",
            [&] {
                wrong |= !api.fsErrorMsgTextExistsInHistory(
                    cSpace, type, QStringLiteral("Name"), name, QStringLiteral("Path"), path);
            }},
        {"SumDeletedFileSizeQuery", "the large space's trash",
            [&] { wrong |= api.getSumDeletedFileSize(cSpace) != quint64(scale.trashed() * cTrashedSize); }},
        {"SumDeletedFileSizeQuery", "the second space's trash",
            [&] {
                wrong |= api.getSumDeletedFileSize(cOtherSpace)
                    != quint64(scale.otherTrashed() * cOtherTrashedSize);
            }},
    };
    QVector<double> before;
    QVector<double> after;
    try {
        // Failed statements have been printed by exec() already, so the function just returns
        // without a table.
        if (!setStatementIndexes(scale, false))
            return;
        for (const SCase &c : cases) {
            // For the trash the text of the statement changed and not an index, so the figure
            // before needs the old text. The space is chosen by the word "second" in the
            // description, which therefore has to stay there.
            if (QLatin1String(c.statement) == QLatin1String("SumDeletedFileSizeQuery")) {
                const unsigned int space
                    = QLatin1String(c.what).contains(QLatin1String("second")) ? cOtherSpace : cSpace;
                before << medianMs([&] { trashSizeByOldText(scale, space); });
            } else {
                before << medianMs(c.run);
            }
        }
        if (!setStatementIndexes(scale, true))
            return;
        // All cases now go through the program's own calls, the trash sums included.
        for (const SCase &c : cases)
            after << medianMs(c.run);
    } catch (CException *e) {
        std::printf("\nper-event statements: %s\n", e->what());
        delete e;
        return;
    }
    std::printf(
        "\nStatements run per event, delay or trashing, at %d files (median of 7 runs, ms):\n", scale.files);
    for (int i = 0; i < cases.size(); ++i)
        std::printf("  %-31s %-50s before %8.2f  after %8.2f  (%.0fx)\n", cases[i].statement, cases[i].what,
            before[i], after[i], after[i] > 0 ? before[i] / after[i] : 0.0);
    // At 100,000 files all four figures can be checked by hand: 100,000 twice for the large space
    // and 2,000,000 twice for the second one.
    std::printf("  trash figures: large space %lld (old text %lld), second space %lld (old text %lld)%s\n",
        (long long)api.getSumDeletedFileSize(cSpace), (long long)trashSizeByOldText(scale, cSpace),
        (long long)api.getSumDeletedFileSize(cOtherSpace), (long long)trashSizeByOldText(scale, cOtherSpace),
        wrong ? "; A RESULT WAS WRONG" : "");
}

// ---- a received rename of a large folder ----

const int cSubfolders = 50;
// Together with the subfolder itself this makes 100 entries each, so 50 x 100 = 5,000 below
// "/big/".
const int cFilesPerSubfolder = 99;

// A folder "/big/" in the large space with 50 subfolders of 99 files: 5,000 entries below it.
bool seedSubtree(const SScale &scale)
{
    const QString db = scale.dataBase + QLatin1Char('.');
    const QString device = QString::fromLatin1(cDevice);
    // Unlike in seed(), the ids are left to the server, since nothing computes them later; the
    // rename finds these rows by global id and path.
    bool ok = exec(
        QStringLiteral("INSERT INTO %1tbl_file (SpaceID, CreatorID, Name, Path, FSID, GlobalID, Created, "
                       "Flags, NameConfirmed, CurrentVersionInFSID) VALUES (1, '%2', 'big', '/', 700000, "
                       "'FOLDER-BIG', %3, 1, 1, 4294967295)")
            .arg(db, device)
            .arg(cTime));
    ok = ok
        && bulkInsert(db + QStringLiteral("tbl_file"),
            "SpaceID, CreatorID, Name, Path, FSID, GlobalID, Created, Flags, NameConfirmed, "
            "CurrentVersionInFSID",
            cSubfolders, [&](int k) {
                return QStringLiteral("1, '%1', 's%2', '/big/', %3, 'BIG-S%2', %4, 1, 1, 4294967295")
                    .arg(device)
                    .arg(k, 2, 10, QLatin1Char('0'))
                    .arg(700001 + k)
                    .arg(cTime);
            });
    ok = ok
        && bulkInsert(db + QStringLiteral("tbl_file"),
            "SpaceID, CreatorID, Name, Path, FSID, GlobalID, Created, Flags, NameConfirmed",
            cSubfolders * cFilesPerSubfolder, [&](int i) {
                // File i lies in subfolder i / 99: file 100 in "s01" and the last one, 4949, in
                // "s49".
                return QStringLiteral("1, '%1', 'f%2.txt', '/big/s%3/', %4, 'BIG-F%2', %5, 0, 1")
                    .arg(device)
                    .arg(i)
                    .arg(i / cFilesPerSubfolder, 2, 10, QLatin1Char('0'))
                    .arg(710000 + i)
                    .arg(cTime + i);
            });
    return ok && exec(QStringLiteral("ANALYZE TABLE %1tbl_file").arg(db));
}

// The folder renamed "big" -> "bog" and back, the event listing the global ids of its 5,000
// entries as the sender does; milliseconds per rename, the middle of five.
double subtreeRename(const SScale &scale)
{
    CDBFileSystemAPI api(QStringLiteral("bench_scale_rename"), scale.dataBase);
    api.initialize();
    // Built once outside the timing and assigned to each event: 50 subfolders and 4,950 files.
    QStringList listed;
    for (int k = 0; k < cSubfolders; ++k)
        listed << QStringLiteral("BIG-S%1").arg(k, 2, 10, QLatin1Char('0'));
    for (int i = 0; i < cSubfolders * cFilesPerSubfolder; ++i)
        listed << QStringLiteral("BIG-F%1").arg(i);
    std::vector<double> runs;
    try {
        for (int round = 0; round < 5; ++round) {
            // Rounds 0, 2 and 4 rename away and 1 and 3 back, so the odd number of rounds leaves
            // the folder named "bog". The statements timed further down look for that name and
            // would match nothing after an even number.
            const bool away = round % 2 == 0;
            EventPtr<CEventFolderRenamed> event(new CEventFolderRenamed());
            event->setSpaceID(cSpace);
            event->setGlobalID(QStringLiteral("FOLDER-BIG"));
            event->setGlobalCreatorID(cRemote);
            event->setEventTimeStamp(QDateTime::currentDateTimeUtc());
            event->setParentGlobalID(QStringLiteral("ROOT"));
            event->setNewFileName(away ? QStringLiteral("bog") : QStringLiteral("big"));
            // The file info carries the name the folder has before the rename.
            event->setFileInfo(
                infoFor(QStringLiteral("/"), away ? QStringLiteral("big") : QStringLiteral("bog")));
            event->getGlobalFileIDs() = listed;
            QElapsedTimer timer;
            timer.start();
            if (!api.renameDirectory(event.get()))
                throw "rename not applied";
            runs.push_back(timer.nsecsElapsed() / 1e6);
        }
    } catch (CException *e) {
        std::printf("\nsubtree rename: %s\n", e->what());
        delete e;
        return -1;
    } catch (const char *reason) {
        std::printf("\nsubtree rename: %s\n", reason);
        return -1;
    }
    const double rename = BenchSupport::median(runs);
    // Where the time goes: the statements of one rename, each timed alone in one transaction
    // that is rolled back (the folder stands at "bog" now).
    QSqlDatabase db = adminConnection();
    // Fetches all rows, so reading the result counts as well. A failed statement is only reported.
    auto timed = [&](const QString &text) {
        QElapsedTimer timer;
        timer.start();
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!query.exec(text))
            std::printf("  statement failed: %s\n", qPrintable(query.lastError().text()));
        while (query.next()) { }
        return timer.nsecsElapsed() / 1e6;
    };
    const QString prefix = scale.dataBase + QLatin1Char('.');
    // The locks of the FOR UPDATE reads are held until the rollback, as they would be within one
    // transaction of the program.
    exec(QStringLiteral("START TRANSACTION"));
    const double paths
        = timed(QStringLiteral("SELECT Path FROM %1tbl_file FORCE INDEX (IndFileSpaceIDPathFlags) WHERE "
                               "SpaceID = 1 AND Path LIKE '/bog/%' AND Path != '/' AND Flags IN ( 0,1,4,5 ) "
                               "GROUP BY Path ORDER BY Path ASC FOR UPDATE")
                    .arg(prefix));
    // The listed rows as the rename reads them (those in the trash), and all of them (as it read
    // them before).
    double listedRead = 0;
    double listedAll = 0;
    // The 5,000 ids are sent in five statements of 1,000.
    for (int start = 0; start < listed.size(); start += 1000) {
        QStringList quoted;
        for (const QString &id : listed.mid(start, 1000))
            quoted << QLatin1Char('\'') + id + QLatin1Char('\'');
        const QString text = QStringLiteral(
            "SELECT ID , Flags , Path , Name , GlobalID FROM %1tbl_file WHERE SpaceID = 1 AND "
            "GlobalID IN ( %2 )%3 FOR UPDATE");
        // In MySQL the & binds more tightly than the comparison, unlike in C++, so the condition
        // tests the flag bit without brackets.
        listedRead += timed(
            text.arg(prefix, quoted.join(QStringLiteral(", ")), QStringLiteral(" AND Flags & 2 != 0")));
        listedAll += timed(text.arg(prefix, quoted.join(QStringLiteral(", ")), QString()));
    }
    // A row's Path is the folder it lies in, so this first update changes the 50 subfolder rows,
    // and each update in the loop changes the 99 files of one subfolder: 51 statements for 5,000
    // rows.
    double updates = timed(
        QStringLiteral("UPDATE %1tbl_file SET Path = '/bug/' WHERE SpaceID = 1 AND Path = '/bog/' AND "
                       "Flags IN ( 0,1,4,5 )")
            .arg(prefix));
    for (int k = 0; k < cSubfolders; ++k)
        updates += timed(QStringLiteral(
            "UPDATE %1tbl_file SET Path = '/bug/s%2/' WHERE SpaceID = 1 AND Path = '/bog/s%2/' "
            "AND Flags IN ( 0,1,4,5 )")
                             .arg(prefix)
                             .arg(k, 2, 10, QLatin1Char('0')));
    // Puts the paths back to "/bog/", so the single update below finds the same rows to change.
    exec(QStringLiteral("ROLLBACK"));
    // The same rows rewritten by one statement: what the round trips of one update per path cost.
    exec(QStringLiteral("START TRANSACTION"));
    // SUBSTRING counts from 1 and "/bog/" has five characters, so position 6 is the rest:
    // "/bog/s07/" becomes "/bug/" and "s07/".
    const double oneUpdate
        = timed(QStringLiteral("UPDATE %1tbl_file SET Path = CONCAT('/bug/', SUBSTRING(Path, 6)) WHERE "
                               "SpaceID = 1 AND Path LIKE '/bog/%' AND Flags IN ( 0,1,4,5 )")
                    .arg(prefix));
    exec(QStringLiteral("ROLLBACK"));
    std::printf(
        "\nReceived rename of a folder with %d entries below it at %d files: %.1f ms (median of 5); its "
        "statements alone: the subtree's paths %.1f ms, the trashed ones of the %d listed rows %.1f ms (all "
        "of "
        "them %.1f ms), the %d path updates %.1f ms (as one statement %.1f ms)\n",
        cSubfolders * (cFilesPerSubfolder + 1), scale.files, rename, paths, int(listed.size()), listedRead,
        listedAll, cSubfolders + 1, updates, oneUpdate);
    return rename;
}

// ---- the deletion of a space ----

// The tables deleteSpace empties of the space's rows, in its order.
const char *const cSpaceTables[] = {"tbl_notificationmessage", "tbl_user", "tbl_file", "tbl_version",
    "tbl_parentversion", "tbl_eventin", "tbl_eventout", "tbl_transferdelete", "tbl_transferin",
    "tbl_transferout", "tbl_transferload", "tbl_device", "tbl_history", "tbl_historymeta", "tbl_spacemeta",
    "tbl_logposition", "tbl_filemeta", "tbl_versionmeta", "tbl_usermeta"};

// Milliseconds per table of deleting the large space's rows, in one transaction rolled back.
QMap<QString, double> spaceDeletion(const SScale &scale)
{
    // Rolling back leaves the rows in place, so the function can run once with the indexes and
    // once without. If a delete fails, the tables after it are missing from the map and print as
    // 0.
    QMap<QString, double> costs;
    if (!exec(QStringLiteral("START TRANSACTION")))
        return costs;
    for (const char *table : cSpaceTables) {
        QElapsedTimer timer;
        timer.start();
        if (!exec(QStringLiteral("DELETE FROM %1.%2 WHERE SpaceID = %3")
                      .arg(scale.dataBase, QLatin1String(table))
                      .arg(cSpace)))
            break;
        costs[QLatin1String(table)] = timer.nsecsElapsed() / 1e6;
    }
    exec(QStringLiteral("ROLLBACK"));
    return costs;
}

void printSpaceDeletion(
    const SScale &scale, const QMap<QString, double> &with, const QMap<QString, double> &without)
{
    std::printf(
        "\nDeleting the rows of the space of %d files, table by table (ms), with and without the look-up "
        "indexes:\n",
        scale.files);
    double sumWith = 0;
    double sumWithout = 0;
    for (const char *table : cSpaceTables) {
        const double a = with.value(QLatin1String(table));
        const double b = without.value(QLatin1String(table));
        sumWith += a;
        sumWithout += b;
        // Tables that take less than 1 ms both ways are left out of the list but still count in
        // the sums. The factor is the time with the indexes over the time without: 300 ms against
        // 100 ms gives 3.0x.
        if (a >= 1 || b >= 1)
            std::printf("  %-24s %9.1f %9.1f  (%.1fx)\n", table, a, b, b > 0 ? a / b : 0.0);
    }
    std::printf("  %-24s %9.1f %9.1f  (%.1fx)\n", "all", sumWith, sumWithout,
        sumWithout > 0 ? sumWith / sumWithout : 0.0);
}

// The program's deletion of the large space, with the look-up indexes (added again first): the
// transaction that takes the space away from every reader, then the purge of its rows in small
// transactions on the purge's own thread, with the longest wait of a one-row insert into the
// second space while it runs.
void programSpaceDeletion(const SScale &scale)
{
    CDBAPI api(QStringLiteral("bench_scale_deletion"), scale.dataBase);
    QElapsedTimer timer;
    timer.start();
    // insertCost() has left the look-up indexes dropped, so they are put back before the deletion
    // is timed.
    if (!api.addMissingLookUpIndexes() || !api.addMissingTables()) {
        std::printf("\nthe program's space deletion: the indexes or tables could not be added\n");
        return;
    }
    const double indexes = timer.nsecsElapsed() / 1e9;
    // Counted beforehand because the rows are gone by the time the result is printed; -1 if the
    // count fails.
    const qlonglong before = [&]() {
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("bench_scale_admin")));
        return q.exec(QStringLiteral("SELECT COUNT(*) FROM %1.tbl_version WHERE SpaceID = %2")
                          .arg(scale.dataBase)
                          .arg(cSpace))
                && q.next()
            ? q.value(0).toLongLong()
            : -1;
    }();
    bool deleted = false;
    // Both the time until the space is gone and the purge time are measured from here, so the
    // second includes the first.
    timer.restart();
    try {
        // Nothing is rolled back here: the large space is really deleted, so this step has to come
        // after all the others that use it.
        deleted = api.deleteSpace(cSpace);
    } catch (CException *e) {
        std::printf("\nthe program's space deletion failed: %s\n", e->what());
        delete e;
        return;
    }
    const double gone = timer.nsecsElapsed() / 1e6;
    // One-row writes of the other space while the purge runs: the longest wait.
    QSqlQuery write(QSqlDatabase::database(QStringLiteral("bench_scale_admin")));
    double longest = 0;
    int writes = 0;
    // A wait of 0 only asks whether the purge has finished. If it has before the first question,
    // no write is made and the longest wait stays 0.
    while (!api.waitForSpacePurge(0)) {
        QElapsedTimer one;
        one.start();
        write.exec(QStringLiteral(
            "INSERT INTO %1.tbl_history (SpaceID, CreatorID, Type, CreationTime, Flags, FileID, "
            "VersionID) VALUES (%2, 'BENCH', 1, %3, 0, NULL, NULL)")
                       .arg(scale.dataBase)
                       .arg(cOtherSpace)
                       .arg(cTime + 1000000 + writes));
        // The longest single wait is kept, not the mean, since it shows how long the purge can
        // hold up another space's write.
        longest = qMax(longest, one.nsecsElapsed() / 1e6);
        ++writes;
    }
    api.waitForSpacePurge();
    const double purge = timer.nsecsElapsed() / 1e9;
    std::printf(
        "\nThe program's deletion of the space of %d files (%lld versions; look-up indexes added again in "
        "%.1f s): the space gone for every reader in %.1f ms (%s), its rows purged in the background in "
        "%.1f s; %d one-row writes of the other space meanwhile, the longest %.1f ms\n",
        scale.files, before, indexes, gone, deleted ? "true" : "false", purge, writes, longest);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QVLogGate::setLevel(2);
    benchmark::Initialize(&argc, argv);
    BenchSupport::BenchServer server;
    if (!server.startOrSkip("bench_dbapi_scale"))
        return 0;
    // The wait for the disk at each commit is the same at both sizes and, on a shared machine,
    // many times the statements' own cost: the log is written at each commit and flushed once a
    // second, so that what is compared is the statements. QV_BENCH_FLUSH=1 keeps the flush.
    if (qEnvironmentVariable("QV_BENCH_FLUSH") != QLatin1String("1")
        && !exec(QStringLiteral("SET GLOBAL innodb_flush_log_at_trx_commit = 2"))) {
        server.stop();
        return 1;
    }
    // Each scale has a database of its own, which seed() drops and creates anew. Both objects live
    // until main() ends, as the registered benchmarks hold pointers to them.
    SScale small {QStringLiteral("qvscale_small"), 1000};
    SScale large {QStringLiteral("qvscale_large"), envInt("QV_BENCH_SCALE_FILES", 100000)};
    for (const SScale *scale : {&small, &large}) {
        QElapsedTimer timer;
        timer.start();
        if (!seed(*scale)) {
            std::printf("bench_dbapi_scale: seeding %d files failed\n", scale->files);
            server.stop();
            return 1;
        }
        std::printf(
            "seeded %d files in %d folders (%d versions, %d rows in each queue, %d history rows) in %.1f s\n",
            scale->files, scale->folders(), scale->files * cVersions, scale->queueRows(), scale->files / 2,
            timer.nsecsElapsed() / 1e9);
    }
    // At 100,000 files the limit of 5,000 rows takes in the files, versions, queues and history;
    // tbl_notificationmessage, with 2,000 rows, stays below it.
    if (qEnvironmentVariable("QV_BENCH_EXPLAIN") != QLatin1String("0"))
        explainCatalogue(large, 5000);
    // QV_BENCH_EXPLAIN=only: the plans alone; QV_BENCH_STATEMENTS=only: the folder rename, the
    // per-event statements and the space deletion alone (=rename: the folder rename alone).
    if (qEnvironmentVariable("QV_BENCH_EXPLAIN") == QLatin1String("only")) {
        server.stop();
        return 0;
    }
    // Added after the plans were taken, so those describe the seeded data alone. If it fails, only
    // the rename is left out.
    const bool subtree = seedSubtree(large);
    if (qEnvironmentVariable("QV_BENCH_STATEMENTS") == QLatin1String("rename")) {
        if (subtree)
            subtreeRename(large);
        server.stop();
        return 0;
    }
    if (qEnvironmentVariable("QV_BENCH_STATEMENTS") == QLatin1String("only")) {
        if (subtree)
            subtreeRename(large);
        perEventStatements(large);
        // The order is fixed: the deletion is first timed with the look-up indexes, insertCost()
        // then drops them, the second timing runs without them, and the program's own deletion
        // adds them again and removes the space for good.
        const QMap<QString, double> with = spaceDeletion(large);
        insertCost(large);
        printSpaceDeletion(large, with, spaceDeletion(large));
        programSpaceDeletion(large);
        server.stop();
        return 0;
    }

    for (const SOperation &operation : operations()) {
        for (const SScale *scale : {&small, &large}) {
            // Both sizes of an operation are registered next to each other, so they run close
            // together in time. The library copies the name, so the temporary byte array may go at
            // the end of the statement.
            benchmark::RegisterBenchmark(QStringLiteral("BM_%1/%2")
                                             .arg(QLatin1String(operation.name))
                                             .arg(scale->files)
                                             .toLatin1()
                                             .constData(),
                BM_Operation, &operation, scale)
                ->Iterations(1)
                ->Repetitions(cBatches)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RunSpecifiedBenchmarks();

    std::printf("\nMedian cost per file (per listed id for the folder move) over %d batches:\n", cBatches);
    for (const SOperation &operation : operations()) {
        // The keys have to match those built in BM_Operation, name and file count joined by a
        // slash.
        const double atSmall = BenchSupport::median(
            g_Costs.value(QStringLiteral("%1/%2").arg(QLatin1String(operation.name)).arg(small.files)));
        const double atLarge = BenchSupport::median(
            g_Costs.value(QStringLiteral("%1/%2").arg(QLatin1String(operation.name)).arg(large.files)));
        // Costs are kept in seconds and printed in microseconds: 2,000 us at the small size and
        // 2,600 us at the large one print as 1.30x.
        std::printf("  %-22s %8.1f us at %d files, %8.1f us at %d files: %.2fx (goal <= 1.5x)\n",
            operation.name, atSmall * 1e6, small.files, atLarge * 1e6, large.files,
            atSmall > 0 ? atLarge / atSmall : 0.0);
    }
    // The stored cost is per listed id, so it is multiplied by the ids listed to get the time of a
    // whole move: 50 us x 10,000 = 0.5 s.
    const std::vector<double> moves
        = g_Costs.value(QStringLiteral("FolderMoveListingIDs/%1").arg(large.files));
    if (!moves.empty())
        std::printf("  folder move listing %d ids: %.3f s (goal < 1 s)\n", qMin(cListed, large.files),
            BenchSupport::median(moves) * qMin(cListed, large.files));

    if (subtree)
        subtreeRename(large);
    perEventStatements(large);
    // The same fixed order as in the shorter run above; the map has to be filled before
    // insertCost() drops the indexes.
    const QMap<QString, double> deletionWith = spaceDeletion(large);
    insertCost(large);
    printSpaceDeletion(large, deletionWith, spaceDeletion(large));
    programSpaceDeletion(large);
    if (QSqlDatabase::contains(QStringLiteral("bench_scale_admin"))) {
        QSqlDatabase::database(QStringLiteral("bench_scale_admin")).close();
        // The functions that held handles of this connection have returned, so it can be removed,
        // and it is closed before the server stops.
        QSqlDatabase::removeDatabase(QStringLiteral("bench_scale_admin"));
    }
    server.stop();
    return 0;
}
