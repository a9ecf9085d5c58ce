// History entries written from events: 10,000 file events through the history factory beside
// the same two inserts run by a plain QSqlQuery loop in one transaction per event, in the same
// run, on a private server; then 100,000 events with pruning on, and the size the history tables
// end with.
#include "BenchServer.h"
#include "EventsAndMessages/CEventFileDeleted.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "dbapi/CDBHistoryAPI.h"
#include "dbapi/CHistoryItem.h"
#include "history/CHistoryFactory.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CSpaceController.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

const int cEntries = 10000;
const int cLongRun = 100000;
// Both IDs are 0 until main() has seeded the rows and read them back, so no benchmark may run
// before that.
unsigned int g_SpaceID = 0;
unsigned int g_FileID = 0;
// Milliseconds since the epoch, raised by one for each entry across all benchmarks, so no two
// entries share a creation time.
qint64 g_Clock = 1600000000000;

// Setup goes on after a failed statement, so the printed error is the thing to look for when later
// figures seem odd.
bool exec(QSqlDatabase db, const QString &text)
{
    QSqlQuery q(db);
    if (q.exec(text))
        return true;
    std::printf("setup failed: %s\n", qPrintable(q.lastError().text()));
    return false;
}

// Gives -1 when the query fails, to tell that from an empty table. A table name cannot be bound as
// a value, so it is put into the text; callers pass literals.
qlonglong count(QSqlDatabase db, const char *table)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))) || !q.next())
        return -1;
    return q.value(0).toLongLong();
}

// A file of the space deleted by its member: the commonest kind of entry.
CEventFileDeleted *deleted(int n)
{
    // The caller owns the event and releases it with IGuardedEmit::deleteEvent. Its space, creator
    // and file IDs have to match the rows main() inserts.
    auto *e = new CEventFileDeleted;
    e->setSpaceID(g_SpaceID);
    e->setGlobalCreatorID(QStringLiteral("DEVBENCH"));
    e->setGlobalID(QStringLiteral("FBENCH"));
    auto *info = new CEventFileInfo;
    info->setFileName(QStringLiteral("file %1.txt").arg(n));
    info->setFilePath(QStringLiteral("/"));
    e->setFileInfo(info);
    e->setEventTimeStamp(QDateTime::fromMSecsSinceEpoch(++g_Clock, Qt::UTC));
    return e;
}

// Statements and commits the server saw, for the report.
qlonglong serverCounter(const char *name)
{
    // The status is global and covers every connection, so the figures per entry mean something
    // only on a server nobody else uses.
    QSqlDatabase db = BenchSupport::openPlainConnection(QStringLiteral("bench_history_status"));
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SHOW GLOBAL STATUS LIKE '%1'").arg(QLatin1String(name))) || !q.next())
        return -1;
    // Each status row is a name followed by its value, hence column 1.
    return q.value(1).toLongLong();
}

// The member initialisers take the first readings, so creating the object starts the measurement.
// Create it right before the timed loop, after any prepare, or setup statements are counted as
// entries' work.
struct SServerCounts
{
    qlonglong questions = serverCounter("Questions");
    qlonglong commits = serverCounter("Com_commit");
    // The two reads taken off are the Com_commit read at construction and the Questions read here.
    // Questions must therefore be read first; after Com_commit there would be three to subtract.
    void report(benchmark::State &state, int entries) const
    {
        // Less the two status reads themselves.
        state.counters["statements/entry"] = double(serverCounter("Questions") - questions - 2) / entries;
        state.counters["commits/entry"] = double(serverCounter("Com_commit") - commits) / entries;
    }
};

void BM_History_PlainInserts(benchmark::State &state)
{
    QSqlDatabase db = BenchSupport::openPlainConnection(QStringLiteral("bench_history_plain"));
    QSqlQuery history(db);
    // Prepared once and executed 10,000 times. The type 45 and the flags 8 are the same values
    // BM_History_Store sets, so both write like rows.
    history.prepare(
        QStringLiteral("INSERT INTO tbl_history (SpaceID, CreatorID, Type, CreationTime, Flags, FileID, "
                       "VersionID) VALUES (?, ?, 45, ?, 8, ?, NULL)"));
    QSqlQuery meta(db);
    meta.prepare(QStringLiteral(
        "INSERT INTO tbl_historymeta (Name, Value, HistoryID, SpaceID) VALUES ('MsgTxt', ?, ?, ?)"));
    SServerCounts counts;
    for (auto _ : state) {
        for (int n = 0; n < cEntries; ++n) {
            // One transaction per event keeps the entry and its text together and makes the server
            // commit 10,000 times, so commits/entry should come out near 1.
            db.transaction();
            history.addBindValue(g_SpaceID);
            history.addBindValue(QByteArray("DEVBENCH"));
            history.addBindValue(double(++g_Clock));
            history.addBindValue(g_FileID);
            history.exec();
            meta.addBindValue(QStringLiteral("file %1.txt deleted.").arg(n));
            // The text row is tied to its entry by the generated ID, which has to be taken after
            // that insert and before the next one.
            meta.addBindValue(history.lastInsertId());
            meta.addBindValue(g_SpaceID);
            meta.exec();
            db.commit();
        }
    }
    counts.report(state, cEntries);
    // kIsRate divides by the elapsed time. The count covers a single iteration, as registered
    // below; with more iterations it would have to be multiplied by their number.
    state.counters["entries/s"] = benchmark::Counter(double(cEntries), benchmark::Counter::kIsRate);
}

void BM_History_Factory(benchmark::State &state)
{
    CHistoryFactory factory;
    factory.addActiveSpace(g_SpaceID);
    // Both pruning values are 0 here, while longRunWithPruning() keeps the factory's own defaults.
    factory.setPruning(0, 0);
    int stored = 0;
    SServerCounts counts;
    for (auto _ : state) {
        for (int n = 0; n < cEntries; ++n) {
            // Building and releasing the event falls inside the timed loop, so the factory's
            // figure carries that cost and the store's does not.
            CEventFileDeleted *e = deleted(n);
            CHistoryItem item;
            stored += factory.eventToDatabase(e, item) == 1 ? 1 : 0;
            IGuardedEmit::deleteEvent(e);
        }
    }
    counts.report(state, cEntries);
    // Guards against a fast but empty result: an event the factory does not answer with 1 makes
    // the run an error instead of a good rate.
    if (stored != cEntries * int(state.iterations()))
        state.SkipWithError("not every entry was stored");
    state.counters["entries/s"] = benchmark::Counter(double(cEntries), benchmark::Counter::kIsRate);
}

// The store alone, through the history's own access object.
void BM_History_Store(benchmark::State &state)
{
    CDBHistoryAPI api(QStringLiteral("bench_history_store"), QString());
    SServerCounts counts;
    for (auto _ : state) {
        for (int n = 0; n < cEntries; ++n) {
            CHistoryItem item;
            item.m_SpaceID = g_SpaceID;
            item.m_CreatorID = QStringLiteral("DEVBENCH");
            item.m_HistoryType = 45;
            item.m_CreationTime = QDateTime::fromMSecsSinceEpoch(++g_Clock, Qt::UTC);
            item.m_Flags = 8;
            item.m_FileID = g_FileID;
            // The finished text is given directly, so this run leaves out the work of turning an
            // event into an entry; the gap to BM_History_Factory shows what that costs.
            item.m_Text = QStringLiteral("file %1.txt deleted.").arg(n);
            api.historyItemToDatabase(item);
        }
    }
    counts.report(state, cEntries);
    state.counters["entries/s"] = benchmark::Counter(double(cEntries), benchmark::Counter::kIsRate);
}

// Alternated, so that drift of the server hits both alike.
BENCHMARK(BM_History_PlainInserts)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_History_Store)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_History_Factory)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1)->Repetitions(3);

void longRunWithPruning()
{
    QSqlDatabase db = BenchSupport::openPlainConnection(QStringLiteral("bench_history_size"));
    // Both tables are emptied so that the row counts at the end come from this run alone, and
    // before the timer starts so that the deletes are not timed.
    exec(db, QStringLiteral("DELETE FROM tbl_history"));
    exec(db, QStringLiteral("DELETE FROM tbl_historymeta"));
    CHistoryFactory factory;
    factory.addActiveSpace(g_SpaceID);
    QElapsedTimer timer;
    timer.start();
    for (int n = 0; n < cLongRun; ++n) {
        CEventFileDeleted *e = deleted(n);
        CHistoryItem item;
        factory.eventToDatabase(e, item);
        IGuardedEmit::deleteEvent(e);
    }
    QSqlQuery size(db);
    // DATABASE() limits the sum to the schema of this connection, leaving out tables of the same
    // name elsewhere.
    size.exec(
        QStringLiteral("SELECT SUM(DATA_LENGTH + INDEX_LENGTH) FROM information_schema.TABLES WHERE "
                       "TABLE_SCHEMA = DATABASE() AND TABLE_NAME IN ('tbl_history', 'tbl_historymeta')"));
    const qlonglong bytes = size.next() ? size.value(0).toLongLong() : -1;
    std::printf(
        "%d events with pruning on: %.1f s, tbl_history %lld rows, tbl_historymeta %lld rows, %lld KiB\n",
        cLongRun, timer.nsecsElapsed() / 1e9, count(db, "tbl_history"), count(db, "tbl_historymeta"),
        bytes / 1024);
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before the application object, which picks its platform plugin when constructed;
    // this way no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    BenchSupport::BenchServer server;
    // Without a server the program still ends with 0, so the run counts as skipped and not as
    // failed.
    if (!server.startOrSkip("bench_history"))
        return 0;
    {
        QSqlDatabase db = BenchSupport::openPlainConnection(QStringLiteral("bench_history_setup"));
        exec(db,
            QStringLiteral(
                "INSERT INTO tbl_space (SpaceName, OriginalName, LocalName, GlobalID, SpaceRoot, "
                "Deleted, SpaceStatus) VALUES ('bench', 'bench', 'bench', 'GBENCH', '/tmp/qvb/', 0, 0)"));
        QSqlQuery id(db);
        // The server assigns the ID, so it is read back through the GlobalID; 0 stands for a row
        // that was not found.
        id.exec(QStringLiteral("SELECT ID FROM tbl_space WHERE GlobalID = 'GBENCH'"));
        g_SpaceID = id.next() ? id.value(0).toUInt() : 0;
        // The space's root folder comes first; the file below it has this row's name, '/', as its
        // path.
        exec(db,
            QStringLiteral(
                "INSERT INTO tbl_file (SpaceID, CreatorID, Name, Path, FSID, GlobalID, Created, Flags, "
                "NameConfirmed, Permissions) VALUES (%1, 'DEVBENCH', '/', '', 0, 'GBENCH-root', "
                "1600000000000, 1, 0, 0)")
                .arg(g_SpaceID));
        exec(db,
            QStringLiteral(
                "INSERT INTO tbl_file (SpaceID, CreatorID, Name, Path, FSID, GlobalID, Created, Flags, "
                "NameConfirmed, Permissions) VALUES (%1, 'DEVBENCH', 'f.txt', '/', 0, 'FBENCH', "
                "1600000000000, 0, 0, 0)")
                .arg(g_SpaceID));
        QSqlQuery fileID(db);
        fileID.exec(QStringLiteral("SELECT ID FROM tbl_file WHERE GlobalID = 'FBENCH'"));
        g_FileID = fileID.next() ? fileID.value(0).toUInt() : 0;
        // File and version refer to each other, so the version is inserted with the file's ID and
        // the file is then updated with the version's ID.
        exec(db,
            QStringLiteral(
                "INSERT INTO tbl_version (SpaceID, FileID, CreatorID, GlobalID, Created, Size, VersionNo, "
                "Flags, AddedToSpace) VALUES (%1, %2, 'DEVBENCH', 'VBENCH', 1600000000000, 1, 1, 0, "
                "1600000000000)")
                .arg(g_SpaceID)
                .arg(g_FileID));
        exec(db,
            QStringLiteral(
                "UPDATE tbl_file SET CurrentVersionID = (SELECT ID FROM tbl_version WHERE GlobalID = "
                "'VBENCH') WHERE ID = %1")
                .arg(g_FileID));
        exec(db,
            QStringLiteral("INSERT INTO tbl_user (SpaceID, UserName, GlobalID, UserType, UserStatus) VALUES "
                           "(%1, 'Bench', 'UBENCH', 0, 1)")
                .arg(g_SpaceID));
        // The SELECT supplies the user's ID, so the user row has to exist already. DEVBENCH is the
        // creator named in every entry written here.
        exec(db,
            QStringLiteral("INSERT INTO tbl_device (SpaceID, UserID, GlobalID, DeviceName, DeviceStatus) "
                           "SELECT %1, ID, 'DEVBENCH', 'd', 1 FROM tbl_user WHERE GlobalID = 'UBENCH'")
                .arg(g_SpaceID));
    }
    // Set up only after the space, user and device rows are in place, and released before the
    // server stops.
    auto spaces = std::make_unique<CSpaceController>();
    spaces->onInitModel();
    benchmark::RunSpecifiedBenchmarks();
    // The mere presence of the variable skips the long run, even with an empty value.
    if (!qEnvironmentVariableIsSet("QV_BENCH_SHORT"))
        longRunWithPruning();
    spaces.reset();
    server.stop();
    return 0;
}
