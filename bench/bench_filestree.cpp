// The files tree model beside a QStandardItemModel filled from the same listing query, in the
// same run, on a space of 100,000 files in 1,000 folders (999 folders of 90 files and one of
// 10,090):
//   - opening the space: the space's first rows read and shown sorted through the proxy;
//   - expanding the folder of 10,090 files the same way;
//   - reading every folder, and the memory that 100,000 loaded nodes take (resident size before
//     and after, of each model alone).
// Runs on a private server started through the program's own server control (skipped with a
// message when none can be started).
#include "BenchServer.h"
#include "QV2DataModules/CFileSortProxy.h"
#include "QV2DataModules/CTreeModelFiles.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CPathEntry.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CSpaceController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSortFilterProxyModel>
#include <QSqlError>
#include <QStandardItemModel>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace {

// Folder 0 gets cBigFolderFiles and the other 999 get cFilesPerFolder: 999 × 90 + 10,090 = 100,000
// files. With the folders themselves a full load comes to 101,000 rows, the count memoryPer100000
// divides by.
const int cFolders = 1000;
const int cFilesPerFolder = 90;
const int cBigFolderFiles = 10090;
// Must equal the name seed() builds for folder number 0, because both benchmarks find the big
// folder by comparing names.
const QString cBigFolder = QStringLiteral("folder0000");

// Set by seed() from the id the database assigns, and used afterwards in the listing queries and
// the memory measurement.
unsigned int g_SpaceID = 0;
// One entry in seconds per measured round; main reduces each list to its median.
std::vector<double> g_OpenModel, g_OpenPlain, g_ExpandModel, g_ExpandPlain;

// Unset, non-numeric, zero and negative values all fall back to 3 rounds; QV_BENCH_ROUNDS=5 gives
// 5.
int rounds()
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("QV_BENCH_ROUNDS", &ok);
    return ok && value > 0 ? value : 3;
}

// The first two numbers in statm are the total and the resident size, counted in pages. With
// 4096-byte pages the factor is 4, so 25,600 resident pages give 102,400 KiB, or 100 MiB. If the
// file cannot be read the result is 0.
long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Returns false on failure so that callers can chain statements with &&: the first one that fails
// is printed and the rest of the chain does not run.
bool exec(QSqlQuery &q, const QString &text)
{
    if (!q.exec(text)) {
        std::printf("seeding failed: %s\n", qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

// One space with its root, the local user and his device; the folders; the files in batches of
// multi-row inserts; one version each, made current.
bool seed()
{
    const QString name = QStringLiteral("bench_seed");
    bool ok = true;
    {
        QSqlDatabase db = BenchSupport::openPlainConnection(name);
        QSqlQuery q(db);
        ok = db.isOpen()
            && exec(q,
                QStringLiteral("INSERT INTO tbl_space (SpaceName, OriginalName, LocalName, GlobalID, "
                               "SpaceRoot, Deleted, SpaceStatus, SpaceError, SyncStatus, TransferEnabled, "
                               "Priority) VALUES ('Big', 'Big', 'Big', 'GBIG', '/home/user/Big/', 0, 0, 0, "
                               "0, 1, 1)"));
        // Read before the query object runs another insert, which would replace the id. The rows
        // that follow all refer to this space.
        g_SpaceID = q.lastInsertId().toUInt();
        const QString sid = QString::number(g_SpaceID);
        ok = ok
            && exec(q,
                QStringLiteral(
                    "INSERT INTO tbl_file (SpaceID, CreatorID, Name, Path, FSID, GlobalID, Created, "
                    "Flags, NameConfirmed, Permissions) VALUES (%1, 'DEVICE', '/', '', 0, "
                    "'GROOT', 0, 1, 0, 0)")
                    .arg(sid))
            && exec(q,
                QStringLiteral(
                    "INSERT INTO tbl_user (SpaceID, UserName, RegServerName, RegServerUserID, "
                    "GlobalID, UserType, UserStatus) VALUES (%1, 'me', 'reg', 1, 'GUSER', 1025, 1)")
                    .arg(sid));
        const QString user = q.lastInsertId().toString();
        // Space and user refer to each other: the user row needs the space's id, so LocalUser can
        // only be filled in once both rows exist.
        ok = ok && exec(q, QStringLiteral("UPDATE tbl_space SET LocalUser = %1 WHERE ID = %2").arg(user, sid))
            && exec(q,
                QStringLiteral("INSERT INTO tbl_device (SpaceID, UserID, RegServerDeviceID, GlobalID, "
                               "DeviceName, LastOnline, DeviceStatus) VALUES (%1, %2, 7, 'DEVICE', 'laptop', "
                               "0, 0)")
                    .arg(sid, user));
        QStringList rows;
        // Sends the collected rows as one INSERT when at least 2,000 have gathered, or whatever is
        // left when forced. An empty list counts as success, since an INSERT without values would
        // be a syntax error. Batching brings 101,000 rows down to about 50 statements.
        auto flush = [&](bool force) {
            if (rows.isEmpty() || (!force && rows.size() < 2000))
                return true;
            const bool done = exec(q,
                QStringLiteral("INSERT INTO tbl_file (SpaceID, CreatorID, Name, Path, FSID, "
                               "GlobalID, Created, Flags, NameConfirmed, Permissions) VALUES ")
                    + rows.join(QLatin1Char(',')));
            rows.clear();
            return done;
        };
        for (int f = 0; ok && f < cFolders; ++f) {
            // Padded to four digits, so folder 7 becomes folder0007 and sorting by name matches
            // sorting by number.
            const QString folder = QStringLiteral("folder%1").arg(f, 4, 10, QLatin1Char('0'));
            // A folder has Flags 1 and sits at path '/'. The version statement further down relies
            // on files having Flags 0 instead.
            rows << QStringLiteral("(%1, 'DEVICE', '%2', '/', 0, 'GD%3', 1600000000000, 1, 0, 0)")
                        .arg(sid, folder)
                        .arg(f);
            const int files = f == 0 ? cBigFolderFiles : cFilesPerFolder;
            for (int i = 0; ok && i < files; ++i) {
                // The placeholder %2 occurs twice and both places take the file number. File 3 of
                // folder 7 becomes file3.txt at path '/folder0007/' with global id GF7-3; using
                // both numbers keeps the id unique although file names repeat between folders.
                rows << QStringLiteral(
                    "(%1, 'DEVICE', 'file%2.txt', '/%3/', 0, 'GF%4-%2', 1600000000000, 0, 0, 0)")
                            .arg(sid)
                            .arg(i)
                            .arg(folder)
                            .arg(f);
                ok = flush(false);
            }
        }
        // The last partial batch must be in the table first, because the versions are selected
        // from tbl_file. Flags = 0 skips the root and the folders. A file with ID 500 gets size
        // 3,500, and GF7-3 gets the version id VGF7-3. The closing join needs those version rows
        // to point each file at its current one.
        ok = ok && flush(true)
            && exec(q,
                QStringLiteral(
                    "INSERT INTO tbl_version (SpaceID, FileID, CreatorID, GlobalID, Created, Size, "
                    "VersionNo, Flags, AddedToSpace, Fingerprint) SELECT SpaceID, ID, 'DEVICE', "
                    "CONCAT('V', GlobalID), 1600000000000, ID * 7, 1, 8, 1600000000000, '' FROM "
                    "tbl_file WHERE SpaceID = %1 AND Flags = 0")
                    .arg(sid))
            && exec(q,
                QStringLiteral(
                    "UPDATE tbl_file f JOIN tbl_version v ON v.FileID = f.ID SET f.CurrentVersionID "
                    "= v.ID, f.CurrentVersionInFSID = v.ID WHERE f.SpaceID = %1")
                    .arg(sid));
        db.close();
    }
    // Qt requires that no QSqlDatabase or QSqlQuery still uses a connection when it is removed;
    // the block above exists to destroy both first.
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// The plain model's row of one listing record, as a tree of standard items shows it.
QList<QStandardItem *> plainRow(const CPathEntry &e)
{
    // Every cell is an item of its own, five per listed entry. appendRow passes their ownership to
    // the parent item.
    return {new QStandardItem(e.getName()), new QStandardItem(QString::number(e.getSize())),
        new QStandardItem(QString::number(e.getVersionNr())),
        new QStandardItem(e.getModificationDate().toString()), new QStandardItem(e.getCreatorName())};
}

// Fills a standard item under `parent` from the same listing query the files model runs.
int fillPlain(CDBSpaceModelAPI &api, QStandardItem *parent, const QString &path)
{
    // The path starts and ends with a slash, as seeded: '/' lists the top level, '/folder0000/'
    // the big folder. The entries arrive as pointers that this function deletes once their values
    // have been copied into items. The result is the number of entries listed.
    QList<CPathEntry *> entries;
    api.getPathEntries(path, g_SpaceID, entries);
    int count = 0;
    unsigned long long size = 0;
    api.getSpaceSummaryDeleted(g_SpaceID, count, size);
    for (CPathEntry *e : qAsConst(entries)) {
        parent->appendRow(plainRow(*e));
        delete e;
    }
    return entries.size();
}

// Keeps fractions of a second: 1,500,000 ns become 0.0015, which main prints as 1.5 ms.
double seconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

void BM_Open_Plain(benchmark::State &state)
{
    for (auto _ : state) {
        CDBSpaceModelAPI api(QStringLiteral("bench_plain"), QString());
        QStandardItemModel model;
        QSortFilterProxyModel proxy;
        proxy.setSourceModel(&model);
        // Set while the model is still empty, so the sorting itself falls into the timed part,
        // when rows arrive.
        proxy.sort(0);
        QElapsedTimer timer;
        timer.start();
        auto *space = new QStandardItem(QStringLiteral("Big"));
        model.appendRow(space);
        fillPlain(api, space, QStringLiteral("/"));
        // The proxy maps and sorts lazily. Asking for the row count makes sure that the sorted
        // mapping of the space exists before the clock is read.
        const int shown = proxy.rowCount(proxy.index(0, 0));
        g_OpenPlain.push_back(seconds(timer));
        benchmark::DoNotOptimize(shown);
        QElapsedTimer expand;
        expand.start();
        // The items stay in listing order, as sorting happens only in the proxy, so the folder is
        // searched by name, with the last row as the starting value. The files model is searched
        // by name too, and both searches are part of the expand time.
        QStandardItem *big = space->child(space->rowCount() - 1);
        for (int row = 0; row < space->rowCount(); ++row) {
            if (space->child(row)->text() == cBigFolder)
                big = space->child(row);
        }
        fillPlain(api, big, QStringLiteral("/") + cBigFolder + QLatin1Char('/'));
        // Reading the first row under the mapped folder forces the proxy to sort the 10,090 files
        // within the measured time.
        const QModelIndex bigIndex = proxy.mapFromSource(big->index());
        benchmark::DoNotOptimize(proxy.index(0, 0, bigIndex).data());
        g_ExpandPlain.push_back(seconds(expand));
    }
}

void BM_Open_FilesModel(benchmark::State &state)
{
    for (auto _ : state) {
        CTreeModelFiles model;
        CFileSortProxy proxy;
        QElapsedTimer timer;
        timer.start();
        model.initModel();
        proxy.setSourceModel(&model);
        proxy.sort(0);
        const QModelIndex space = proxy.index(0, 0);
        // The space's rows load on demand and would be missing without this call, which the proxy
        // passes on to the source model.
        proxy.fetchMore(space);
        benchmark::DoNotOptimize(proxy.index(0, 0, space).data());
        g_OpenModel.push_back(seconds(timer));
        QElapsedTimer expand;
        expand.start();
        QModelIndex big;
        for (int row = 0; row < proxy.rowCount(space); ++row) {
            if (proxy.index(row, 0, space).data().toString() == cBigFolder)
                big = proxy.index(row, 0, space);
        }
        // Loads the folder's files through the proxy; the read of the first sorted row after it
        // corresponds to the last step of BM_Open_Plain.
        proxy.fetchMore(big);
        benchmark::DoNotOptimize(proxy.index(0, 0, big).data());
        g_ExpandModel.push_back(seconds(expand));
        // Comes after both times are stored, so the clean-up is not measured.
        model.finalize();
    }
}

// Every folder read into each model alone, the resident size measured around it.
void memoryPer100000()
{
    // Taken before the model exists, so the difference covers the model itself as well as its
    // nodes.
    long before = residentKiB();
    int nodes = 0;
    {
        auto model = std::make_unique<CTreeModelFiles>();
        model->initModel();
        const QModelIndex space = model->index(0, 0);
        model->fetchMore(space);
        for (int row = 0; row < model->rowCount(space); ++row) {
            const QModelIndex folder = model->index(row, 0, space);
            if (model->canFetchMore(folder))
                model->fetchMore(folder);
            // Counts the folder plus its files, and so must follow fetchMore; before it the
            // folder's rows are not loaded.
            nodes += 1 + model->rowCount(folder);
        }
        // Must be read while the model is still alive. The increase is then scaled: 50.5 MiB for
        // 101,000 nodes is reported as 50.0 MiB per 100,000.
        const long after = residentKiB();
        std::printf("files model: %d nodes loaded, %.1f MiB resident more, %.1f MiB per 100,000 nodes\n",
            nodes, (after - before) / 1024.0, (after - before) / 1024.0 * 100000.0 / nodes);
        model->finalize();
        // Clears this space's file items from the hash before the next baseline is taken.
        CFileItemsHash::deleteAllEntriesBySpace(g_SpaceID);
    }
    // A new baseline after the block has destroyed the files model, so the second figure counts
    // only growth from here on.
    before = residentKiB();
    {
        CDBSpaceModelAPI api(QStringLiteral("bench_plain_memory"), QString());
        QStandardItemModel model;
        auto *space = new QStandardItem(QStringLiteral("Big"));
        model.appendRow(space);
        fillPlain(api, space, QStringLiteral("/"));
        int plain = 0;
        for (int row = 0; row < space->rowCount(); ++row) {
            QStandardItem *folder = space->child(row);
            // Builds the folder's path from its display text in column 0, with the slashes the
            // listing query expects. Counting matches the files model: one for the folder plus its
            // files.
            plain += 1 + fillPlain(api, folder, QStringLiteral("/") + folder->text() + QLatin1Char('/'));
        }
        const long after = residentKiB();
        std::printf(
            "standard item model: %d rows loaded, %.1f MiB resident more, %.1f MiB per 100,000 rows\n", plain,
            (after - before) / 1024.0, (after - before) / 1024.0 * 100000.0 / plain);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this must be set earlier.
    // It lets the program run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    BenchSupport::BenchServer server;
    if (!server.startOrSkip("bench_filestree"))
        return 0;
    // A failed seed ends with exit code 0, like a server that cannot start: the benchmark counts
    // as skipped, not as failed. The server is already running here and has to be stopped.
    if (!seed()) {
        std::printf("bench_filestree skipped: the space could not be seeded\n");
        server.stop();
        return 0;
    }
    {
        // The space facade the model's rows read.
        CSpaceController spaces;
        // Runs after seeding, when the space is already in the database, and before the first
        // model is created. finalize() follows only after the last measurement.
        spaces.onInitModel();
        // Registered at run time, because the number of rounds comes from the environment.
        BenchSupport::registerAlternating(rounds(), "open and expand, standard item model", BM_Open_Plain,
            "open and expand, files model", BM_Open_FilesModel);
        benchmark::RunSpecifiedBenchmarks();
        memoryPer100000();
        spaces.finalize();
    }
    // Stopped only after the block above has ended, so the space controller is gone before its
    // database is.
    server.stop();
    const double openPlain = BenchSupport::median(g_OpenPlain);
    const double openModel = BenchSupport::median(g_OpenModel);
    const double expandPlain = BenchSupport::median(g_ExpandPlain);
    const double expandModel = BenchSupport::median(g_ExpandModel);
    // A ratio below 1 means the files model is faster: 30 ms against 60 ms prints 0.50x. A median
    // of 0 for the standard model prints 0.00x instead of dividing by zero.
    std::printf(
        "open the space (first rows shown): files model %.1f ms, standard item model %.1f ms (%.2fx)\n",
        openModel * 1000, openPlain * 1000, openPlain > 0 ? openModel / openPlain : 0.0);
    std::printf("expand the folder of %d files: files model %.1f ms, standard item model %.1f ms (%.2fx)\n",
        cBigFolderFiles, expandModel * 1000, expandPlain * 1000,
        expandPlain > 0 ? expandModel / expandPlain : 0.0);
    return 0;
}
