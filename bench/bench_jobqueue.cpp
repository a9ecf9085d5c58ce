// The transfer job queue: 100,000 pending transfers of 50 spaces (blob and
// package uploads, downloads, deletes) are rebuilt from their tables into the
// job container and handed out in the scheduler's order, each reported ended;
// beside a plain loop that runs the same statements and file checks into a
// plain list and hands the entries out from its front, in the same run, on a
// private server started through the program's own server control.
#include "BenchServer.h"
#include "IniFile/CGlobalData.h"
#include "ReaderWriter/ReaderWriter/CJobContainer.h"
#include "ReaderWriter/ReaderWriter/CJobManager.h"
#include "archiveManager/CArchiveManager.h"
#include "cryptography/CEncryptionSettings.h"
#include "cryptography/CUserSpecificDataCrypter.h"
#include "dbapi/CDBAPI.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CSpaceController.h"
#include "threading/CException.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

const int cSpaces = 50;
const int cPackages = 10000;
const int cBlobsPerPackage = 4; // 40,000 blob uploads
const int cDownloads = 30000;
const int cDeletes = 20000;
// 10,000 * (4 + 1) + 30,000 + 20,000 = 100,000; the extra 1 is the package's own row beside its
// four blobs. Both benchmarks compare their count of handed out entries with this number, so it
// has to follow every change in seed.
const int cCommands = cPackages * (cBlobsPerPackage + 1) + cDownloads + cDeletes;
const QString cBenchUser = QStringLiteral("bench-user");

// Filled by seed with the ids the database assigned. Transfers are dealt out over this list in
// turn, and the hash below turns an id back into the global id that the archive paths need.
QList<unsigned int> g_Spaces;
QHash<unsigned int, QString> g_GlobalSpaceIDs;

// Pads to six digits, so 42 gives PKG000042. The name must stay free of underscores, because
// plainRun tells a blob from a package by that character.
QString packageName(int p)
{
    return QStringLiteral("PKG%1").arg(p, 6, 10, QLatin1Char('0'));
}

// The result stays in the caller's query, which can walk through it after a true return.
bool run(QSqlQuery &q, const QString &text)
{
    if (q.exec(text))
        return true;
    std::printf("statement failed: %s\n", qPrintable(q.lastError().text()));
    return false;
}

// Creates missing folders first. The four bytes written agree with the Size of 4 that the version
// rows get.
bool writeFile(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("blob") == 4;
}

// Spaces, files and versions of the blobs, the rows of the three tables and
// the blob and package files.
bool seed(QSqlDatabase &db)
{
    QSqlQuery q(db);
    // The credentials are encrypted for the bench user, the same name main sets as the local user
    // before it calls seed.
    CUserSpecificDataCrypter crypter(cBenchUser, QV2GlobalData()->getQuorvexMasterPassPhrase(),
        CEncryptionSettings(
            CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7));
    QByteArray user, password;
    crypter.encrypt("user", user);
    crypter.encrypt("secret", password);
    for (int s = 0; s < cSpaces; ++s) {
        const QString gid = QStringLiteral("BENCHSPACE%1").arg(s);
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral(
            "INSERT INTO tbl_space (SpaceName, OriginalName, LocalName, URL, GlobalID, LocalUser, SpaceRoot, "
            "SpaceOwner, PollInterval, Priority, SpaceVersion, TransferEnabled, DownloadContent, SyncStatus, "
            "SpaceStatus, SpaceError, Deleted, VersionCount, DepotType, RestoreID, DepotUserName, "
            "DepotPassword) "
            "VALUES (:n, :n, :n, :url, :gid, 0, :root, 0, 30, 1, 1, 1, 4, 0, 0, 0, 0, 10, 3, 0, :u, :p)"));
        insert.bindValue(QStringLiteral(":n"), gid);
        insert.bindValue(QStringLiteral(":url"), QStringLiteral("dav.example/%1/").arg(gid));
        insert.bindValue(QStringLiteral(":gid"), gid.toLatin1());
        insert.bindValue(QStringLiteral(":root"), QStringLiteral("/tmp/bench-%1").arg(gid));
        insert.bindValue(QStringLiteral(":u"), user);
        insert.bindValue(QStringLiteral(":p"), password);
        if (!insert.exec()) {
            std::printf("space insert failed: %s\n", qPrintable(insert.lastError().text()));
            return false;
        }
        // The id comes from the database and need not equal the loop counter, so everything later
        // goes through g_Spaces.
        const unsigned int id = insert.lastInsertId().toUInt();
        g_Spaces.append(id);
        g_GlobalSpaceIDs.insert(id, gid);
        // The root folder's global id starts with R, so the statement that makes versions from
        // files named FPKG... passes it over.
        if (!run(q,
                QStringLiteral("INSERT INTO tbl_file (SpaceID, Name, Path, GlobalID, Flags) VALUES (%1, '/', "
                               "'', 'R%1', 1)")
                    .arg(id)))
            return false;
    }
    // One transaction takes all the bulk rows, which spares a commit for every statement. A false
    // return before the end leaves them uncommitted.
    db.transaction();
    QStringList files, versions, outs;
    // Joins the collected rows into one INSERT of many rows and empties the list for the next
    // batch. An empty list counts as success without a statement, since VALUES with nothing after
    // it would be a syntax error.
    auto flush = [&](QStringList &values, const char *head) {
        if (values.isEmpty())
            return true;
        const bool ok = run(q, QLatin1String(head) + values.join(QLatin1Char(',')));
        values.clear();
        return ok;
    };
    for (int p = 0; p < cPackages; ++p) {
        // Deals the packages out in turn: 0, 50, 100 and so on go to the first space, which makes
        // 200 packages for each.
        const unsigned int space = g_Spaces.at(p % cSpaces);
        const QString package = packageName(p);
        for (int b = 1; b <= cBlobsPerPackage; ++b) {
            const QString blob = package + QLatin1Char('_') + QString::number(b);
            // The file's global id is F plus the blob name. The version rows are later made by
            // cutting off that first letter, so file FPKG000007_1 gets version PKG000007_1, which
            // is exactly the name in the blob's transfer row.
            files.append(QStringLiteral("(%1, 'file-%2.txt', '/', 'F%2', 0)").arg(space).arg(blob));
            // Status 42 is what plainRun selects as pending. The package name in the third column
            // ties the blob to its package.
            outs.append(QStringLiteral("(%1, 0, '%2', 42, '%3', 42, 0, 0)").arg(space).arg(package, blob));
            // The paths come from the job manager's own functions, so the files lie where both
            // benchmarks look for them.
            const QString path = CJobManager::archiveFileOf(g_GlobalSpaceIDs.value(space), blob);
            if (path.isEmpty() || !writeFile(path))
                return false;
        }
        // The package's row follows those of its blobs and so gets a higher id; plainRun, which
        // reads by id, meets the blobs first.
        outs.append(QStringLiteral("(%1, 0, '', 42, '%2', 42, 0, 3)").arg(space).arg(package));
        if (!writeFile(CJobManager::packageFileOf(space, package)))
            return false;
        // A package adds four file rows and five transfer rows, so the first list is written after
        // every 250 packages and the second after every 200, with 1000 rows each time.
        if (files.size() >= 1000
            && !(flush(files, "INSERT INTO tbl_file (SpaceID, Name, Path, GlobalID, Flags) VALUES ")))
            return false;
        if (outs.size() >= 1000
            && !flush(outs,
                "INSERT INTO tbl_transferout (SpaceID, Position, ParentGlobalID, Type, File, Status, Flags, "
                "EventCount) VALUES "))
            return false;
    }
    if (!flush(files, "INSERT INTO tbl_file (SpaceID, Name, Path, GlobalID, Flags) VALUES ")
        || !flush(outs,
            "INSERT INTO tbl_transferout (SpaceID, Position, ParentGlobalID, Type, File, Status, Flags, "
            "EventCount) VALUES "))
        return false;
    // One version per blob file, found by the file's global id.
    if (!run(q,
            QStringLiteral("INSERT INTO tbl_version (SpaceID, FileID, GlobalID, VersionNo, Flags, Size) "
                           "SELECT SpaceID, ID, "
                           "SUBSTRING(GlobalID, 2), 1, 0, 4 FROM tbl_file WHERE GlobalID LIKE 'FPKG%'")))
        return false;
    QStringList loads, deletes;
    // This loop and the next have no flush after them, so both counts have to be multiples of
    // 1000. With 30,500 downloads the last 500 rows would never be written.
    for (int d = 0; d < cDownloads; ++d) {
        loads.append(
            QStringLiteral("(%1, 'DL%2_1', 0, 'down-%2.txt', 100)").arg(g_Spaces.at(d % cSpaces)).arg(d));
        if (loads.size() >= 1000
            && !flush(
                loads, "INSERT INTO tbl_transferload (SpaceID, GlobalID, Priority, FileName, Size) VALUES "))
            return false;
    }
    for (int x = 0; x < cDeletes; ++x) {
        deletes.append(QStringLiteral("(%1, 'DEL%2_1', 1, 0)").arg(g_Spaces.at(x % cSpaces)).arg(x));
        if (deletes.size() >= 1000
            && !flush(deletes, "INSERT INTO tbl_transferdelete (SpaceID, GlobalID, Status, Flags) VALUES "))
            return false;
    }
    return db.commit();
}

// The figures of one iteration. They are reset at the start of each, so report shows the phases of
// the last.
struct SPhases
{
    double rebuildSeconds = 0;
    double handOutSeconds = 0;
    int handedOut = 0;
};

// The server's statement count at the previous report; the difference to it is what one benchmark
// run has cost.
qlonglong g_Questions = 0;
qlonglong questionsNow()
{
    // Uses the connection main opened under this name, which therefore has to stay open until the
    // last report. The count covers the statements of all connections, this query's own included.
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("bench_seed"));
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SHOW GLOBAL STATUS LIKE 'Questions'")) || !q.next())
        return 0;
    return q.value(1).toLongLong();
}

void report(benchmark::State &state, const SPhases &p)
{
    const qlonglong now = questionsNow();
    state.counters["statements"] = double(now - g_Questions);
    // Moves the mark on, so the next benchmark counts from here. That holds because the runs
    // follow one another.
    g_Questions = now;
    state.counters["rebuild_cmd_per_s"] = cCommands / p.rebuildSeconds;
    state.counters["handout_cmd_per_s"] = p.handedOut / p.handOutSeconds;
    state.counters["total_cmd_per_s"] = cCommands / (p.rebuildSeconds + p.handOutSeconds);
}

// ---- plain list + statements -------------------------------------------------------

struct SPlainEntry
{
    // 0 is a blob upload, 1 a download, 2 a delete and 3 a package upload.
    int kind;
    unsigned int spaceID;
    QString globalID;
    QString name;
    qint64 size;
};

// Rebuilds the queue with one pass over each of the three tables and the look-ups and file checks
// that go with every row, then times the hand-out separately.
void plainRun(QSqlDatabase &db, SPhases &p)
{
    QList<SPlainEntry> queue;
    QElapsedTimer timer;
    timer.start();
    QSqlQuery q(db);
    // Puts rows of status 43 back to 42, so that the selection below finds them as pending.
    run(q, QStringLiteral("UPDATE tbl_transferout SET Status = 42 WHERE Status = 43"));
    // Separate query objects, because q is still being read while they run. They are prepared once
    // and only bound anew for each row.
    QSqlQuery ids(db), name(db), package(db);
    ids.prepare(
        QStringLiteral("SELECT v.ID , v.FileID , f.GlobalID FROM tbl_version v, tbl_file f WHERE v.SpaceID = "
                       ":s AND v.GlobalID = :g AND v.FileID = f.ID"));
    name.prepare(
        QStringLiteral("SELECT ID , Path , Name FROM tbl_file WHERE SpaceID = :s AND GlobalID = :g"));
    package.prepare(QStringLiteral(
        "SELECT v.GlobalID FROM tbl_file f , tbl_version v WHERE f.SpaceID = :s AND "
        "v.SpaceID = f.SpaceID AND v.FileID = f.ID AND v.GlobalID LIKE :g ORDER BY f.Path ASC"));
    run(q,
        QStringLiteral(
            "SELECT ID , SpaceID , Type , Status , Position , Flags , EventCount , ParentGlobalID , File "
            "FROM tbl_transferout WHERE Status = 42 OR Status = 777 ORDER BY ID"));
    while (q.next()) {
        const unsigned int space = q.value(1).toUInt();
        const QString file = q.value(8).toString();
        // PKG000007_1 is a blob, PKG000007 a package.
        const bool isPackage = !file.contains(QLatin1Char('_'));
        SPlainEntry e {isPackage ? 3 : 0, space, file, QString(), 0};
        if (isPackage) {
            const QFileInfo info(CJobManager::packageFileOf(space, file));
            package.bindValue(QStringLiteral(":s"), space);
            package.bindValue(QStringLiteral(":g"), file + QStringLiteral("%"));
            package.exec();
            // The pattern PKG000007% finds the package's four blobs. The answer of the file check
            // is dropped on purpose, as only its cost counts here.
            while (package.next()) {
                const QString blob = package.value(0).toString();
                QFileInfo::exists(CJobManager::archiveFileOf(g_GlobalSpaceIDs.value(space), blob));
            }
            e.size = info.size();
        } else {
            const QFileInfo info(CJobManager::archiveFileOf(g_GlobalSpaceIDs.value(space), file));
            e.size = info.size();
            // Two steps lead to the name: version PKG000007_1 gives file id FPKG000007_1, and that
            // gives file-PKG000007_1.txt.
            ids.bindValue(QStringLiteral(":s"), space);
            ids.bindValue(QStringLiteral(":g"), file.toLatin1());
            ids.exec();
            if (ids.next()) {
                name.bindValue(QStringLiteral(":s"), space);
                name.bindValue(QStringLiteral(":g"), ids.value(2));
                name.exec();
                if (name.next())
                    e.name = name.value(2).toString();
            }
        }
        // Appended even if no name was found, so the number of entries always equals the number of
        // rows read.
        queue.append(e);
    }
    run(q,
        QStringLiteral("SELECT ID, SpaceID, GlobalID, Priority, FileName, Size FROM tbl_transferload ORDER "
                       "BY Priority, ID"));
    while (q.next()) {
        const unsigned int space = q.value(1).toUInt();
        const QString gid = q.value(2).toString();
        QFileInfo::exists(CJobManager::archiveFileOf(g_GlobalSpaceIDs.value(space), gid));
        queue.append({1, space, gid, q.value(4).toString(), q.value(5).toLongLong()});
    }
    run(q, QStringLiteral("SELECT ID, SpaceID, Created, GlobalID, Status, Flags FROM tbl_transferdelete"));
    while (q.next())
        queue.append({2, q.value(1).toUInt(), q.value(3).toString(), QString(), 0});
    p.rebuildSeconds = timer.nsecsElapsed() / 1e9;
    timer.restart();
    // The plain order: uploads, downloads, deletes, each from the front.
    for (int kind : {0, 1, 2}) {
        // Goes over the whole list once for each kind. The first pass takes kinds 0 and 3
        // together, so each entry is counted once: 50,000, then 30,000, then 20,000.
        for (int i = 0; i < queue.size(); ++i) {
            const SPlainEntry &e = queue.at(i);
            if ((kind == 0 && (e.kind == 0 || e.kind == 3)) || e.kind == kind)
                ++p.handedOut;
        }
    }
    queue.clear();
    p.handOutSeconds = timer.nsecsElapsed() / 1e9;
}

void BM_JobQueue_PlainListAndStatements(benchmark::State &state)
{
    QSqlDatabase db = BenchSupport::openPlainConnection(QStringLiteral("bench_plain"));
    SPhases phases;
    for (auto _ : state) {
        phases = SPhases();
        plainRun(db, phases);
        if (phases.handedOut != cCommands) {
            state.SkipWithError("not every entry was handed out");
            break;
        }
    }
    report(state, phases);
}

// ---- the job queue -------------------------------------------------------------------

void queueRun(SPhases &p)
{
    // The container is one instance shared by all runs, so it is cleared before the timer starts
    // and the clearing stays out of the figures.
    CJobContainer *container = CJobContainer::instance();
    container->abortAll();
    QElapsedTimer timer;
    timer.start();
    CJobManager manager(nullptr, QString());
    // The rebuild phase covers the manager's construction and this change to online. The commands
    // must be in the container when it returns, because the loop below runs no event loop and
    // takes an empty answer for the end.
    manager.onSyncStateChanged(CNetworkState::eOnline);
    p.rebuildSeconds = timer.nsecsElapsed() / 1e9;
    timer.restart();
    for (;;) {
        // Asks for an upload first, a download only when no upload comes and a delete only when
        // neither does. The run ends when all three answer with null.
        TTransferCommandPtr command = container->getUpload();
        qint16 kind = 1;
        if (command) {
            // Tells the manager which sort has ended: 4 for an upload of command type 3, 1 for
            // other uploads, 2 for a download and 16 for a delete.
            kind = command->getCommandType() == 3 ? 4 : 1;
        } else if ((command = container->getDownload())) {
            kind = 2;
        } else if ((command = container->getDelete())) {
            kind = 16;
        } else {
            break;
        }
        command->setInTransfer(true);
        ++p.handedOut;
        // Each command is reported ended before the next is asked for, so at most one is in
        // transfer at a time.
        manager.onNewTransferCount(kind, false, command->getCommandID());
    }
    p.handOutSeconds = timer.nsecsElapsed() / 1e9;
}

void BM_JobQueue_CJobManager(benchmark::State &state)
{
    SPhases phases;
    try {
        for (auto _ : state) {
            phases = SPhases();
            queueRun(phases);
            if (phases.handedOut != cCommands) {
                state.SkipWithError("not every command was handed out once");
                break;
            }
        }
    } catch (CException *e) {
        // The exception is thrown as a pointer, so it has to be deleted here, and only after its
        // text has been passed on.
        state.SkipWithError(e->what());
        delete e;
    }
    // Runs after a failure as well, which keeps the statement mark right for the next benchmark.
    report(state, phases);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    BenchSupport::BenchServer server;
    if (!server.startOrSkip("bench_jobqueue"))
        return 0;
    // The job manager's critical lines for nothing would only cost time here.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        // Lets only fatal messages through; warnings are dropped along with the critical lines.
        if (type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    QV2GlobalData()->setLocalUserName(cBenchUser);
    QSqlDatabase db = BenchSupport::openPlainConnection(QStringLiteral("bench_seed"));
    if (!seed(db)) {
        std::printf("bench_jobqueue: seeding failed\n");
        server.stop();
        return 1;
    }
    // Comes after the seeding, because only then do the spaces exist in the database.
    CSpaceController controller;
    controller.onInitModel();
    // Taken after seeding and model set-up, so that their statements are not charged to the first
    // benchmark.
    g_Questions = questionsNow();
    BenchSupport::registerAlternating(3, "BM_JobQueue_PlainListAndStatements",
        BM_JobQueue_PlainListAndStatements, "BM_JobQueue_CJobManager", BM_JobQueue_CJobManager);
    benchmark::RunSpecifiedBenchmarks();
    // The controller is finalized and the container cleared while the database server still runs.
    controller.finalize();
    CJobContainer::instance()->abortAll();
    server.stop();
    return 0;
}
