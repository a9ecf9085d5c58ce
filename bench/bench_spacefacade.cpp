// Look-ups of space records as the modules make them: eight reader threads ask
// for spaces' root paths while one writer (the GUI thread) changes spaces,
// through the space facade beside a plain map behind a QReadWriteLock, in the
// same run. The spaces are loaded from a private server started
// through the program's own server control (skipped with a message when no
// server can be started). Goal: the facade within 2x of the plain map.
#include "BenchServer.h"
#include "dbapi/CSpaceEntry.h"
#include "spaceFacts/CSpaceController.h"

#include <QCoreApplication>
#include <QMap>
#include <QReadWriteLock>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

const int cSpaces = 20;
const int cReaders = 8;
// How long one measurement runs, and how often the writer changes a space.
const std::chrono::milliseconds cRunTime(1000);
const std::chrono::microseconds cWriteEvery(100);

QList<unsigned int> g_SpaceIDs;
CSpaceController *g_Controller = nullptr;
std::vector<double> g_FacadeRates;
std::vector<double> g_PlainRates;

// The eight readers run `lookUp(spaceID)` over the spaces until told to stop,
// while the calling thread runs `write(n)` at the writer's pace. Look-ups per second.
template <typename LookUp, typename Write> double runMixed(LookUp lookUp, Write write)
{
    std::atomic<bool> stop {false};
    std::atomic<long long> total {0};
    std::atomic<int> failures {0};
    std::vector<std::thread> readers;
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < cReaders; ++r) {
        readers.emplace_back([&, r] {
            long long count = 0;
            int i = r;
            while (!stop.load(std::memory_order_relaxed)) {
                if (!lookUp(g_SpaceIDs.at(i % cSpaces)))
                    failures.fetch_add(1);
                ++i;
                ++count;
            }
            total.fetch_add(count);
        });
    }
    unsigned int n = 0;
    auto next = start;
    while (std::chrono::steady_clock::now() - start < cRunTime) {
        write(n++);
        next += cWriteEvery;
        std::this_thread::sleep_until(next);
    }
    stop.store(true);
    for (std::thread &t : readers)
        t.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return failures.load() == 0 ? total.load() / seconds : -1.0;
}

void BM_SpaceLookUp_PlainMap(benchmark::State &state)
{
    QReadWriteLock lock;
    QMap<quint32, CSpaceEntry> spaces;
    for (unsigned int id : qAsConst(g_SpaceIDs)) {
        CSpaceEntry entry;
        if (!g_Controller->getSpaceEntryCopy(id, entry)) {
            state.SkipWithError("a space is missing from the facade");
            return;
        }
        spaces.insert(id, entry);
    }
    double rate = 0;
    for (auto _ : state) {
        rate = runMixed(
            [&](unsigned int id) {
                QReadLocker locker(&lock);
                const auto it = spaces.constFind(id);
                if (it == spaces.constEnd())
                    return false;
                const QString path = it->getSpaceRoot();
                return !path.isEmpty();
            },
            [&](unsigned int n) {
                const unsigned int id = g_SpaceIDs.at(int(n % cSpaces));
                QWriteLocker locker(&lock);
                CSpaceEntry &entry = spaces[id];
                entry.setDepotTrafficAct(n);
                entry.setInternalState(n);
            });
    }
    if (rate < 0) {
        state.SkipWithError("a look-up failed");
        return;
    }
    g_PlainRates.push_back(rate);
    state.counters["lookups_per_s"] = rate;
}

void BM_SpaceLookUp_Facade(benchmark::State &state)
{
    CExternalSpaceController *facade = CExternalSpaceController::instance();
    double rate = 0;
    for (auto _ : state) {
        rate = runMixed(
            [&](unsigned int id) {
                QString path;
                return facade->getSpacePathForSpace(id, path) && !path.isEmpty();
            },
            [&](unsigned int n) {
                const unsigned int id = g_SpaceIDs.at(int(n % cSpaces));
                // In memory, then with the model's change signals.
                g_Controller->onUpdateServerData(id, 0, n, 0, 0);
                g_Controller->onSpaceStateChanged(id, n);
            });
    }
    if (rate < 0) {
        state.SkipWithError("a look-up failed");
        return;
    }
    g_FacadeRates.push_back(rate);
    state.counters["lookups_per_s"] = rate;
}

// Several times each, so that drift of the machine shows in the spread.
BENCHMARK(BM_SpaceLookUp_PlainMap)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK(BM_SpaceLookUp_Facade)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

bool exec(QSqlQuery &q, const QString &text, const QVariantList &values)
{
    if (!q.prepare(text))
        return false;
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        std::printf("seeding failed: %s\n", qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

// The spaces, each with its root folder row and the local user's member row.
bool seedSpaces()
{
    const QString name = QStringLiteral("bench_seed");
    bool ok = true;
    {
        QSqlDatabase db = BenchSupport::openPlainConnection(name);
        QSqlQuery q(db);
        ok = db.isOpen();
        for (int i = 0; ok && i < cSpaces; ++i) {
            const QString space = QStringLiteral("Space%1").arg(i);
            ok = exec(q,
                QStringLiteral(
                    "INSERT INTO tbl_space (SpaceName, OriginalName, LocalName, GlobalID, SpaceRoot, "
                    "Deleted, SpaceStatus, SpaceError, SyncStatus, TransferEnabled, Priority) "
                    "VALUES (?, ?, ?, ?, ?, 0, 0, 0, 0, 1, 1)"),
                {space, space, space, QByteArray("GLOBAL-" + QByteArray::number(i)),
                    QStringLiteral("/home/user/") + space});
            const unsigned int spaceID = q.lastInsertId().toUInt();
            ok = ok
                && exec(q,
                    QStringLiteral(
                        "INSERT INTO tbl_file (SpaceID, CreatorID, Name, Path, FSID, GlobalID, Created, "
                        "Flags, NameConfirmed, Permissions) VALUES (?, 'creator', '/', '', 0, ?, 0, 1, 0, "
                        "0)"),
                    {spaceID, QByteArray("ROOT-" + QByteArray::number(i))})
                && exec(q,
                    QStringLiteral("INSERT INTO tbl_user (SpaceID, UserName, RegServerName, RegServerUserID, "
                                   "GlobalID, UserType, UserStatus) VALUES (?, 'me', 'reg', 1, ?, 1025, 1)"),
                    {spaceID, QByteArray("USER-" + QByteArray::number(i))});
            const unsigned int userID = q.lastInsertId().toUInt();
            ok = ok
                && exec(
                    q, QStringLiteral("UPDATE tbl_space SET LocalUser = ? WHERE ID = ?"), {userID, spaceID});
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    BenchSupport::BenchServer server;
    if (!server.startOrSkip("bench_spacefacade"))
        return 0;
    if (!seedSpaces()) {
        std::printf("bench_spacefacade skipped: the spaces could not be seeded\n");
        server.stop();
        return 0;
    }
    {
        // The live controller, in this (the GUI) thread, as the start-up makes it.
        CSpaceController controller;
        controller.onInitModel();
        g_Controller = &controller;
        g_SpaceIDs = controller.getAllSpaceIDs();
        if (g_SpaceIDs.size() != cSpaces) {
            std::printf("bench_spacefacade skipped: %d spaces loaded\n", int(g_SpaceIDs.size()));
        } else {
            benchmark::RunSpecifiedBenchmarks();
        }
        g_Controller = nullptr;
        controller.finalize();
    }
    server.stop();

    auto mean = [](const std::vector<double> &v) {
        double sum = 0;
        for (double x : v)
            sum += x;
        return v.empty() ? 0.0 : sum / v.size();
    };
    const double facade = mean(g_FacadeRates);
    const double plain = mean(g_PlainRates);
    if (facade > 0 && plain > 0) {
        std::printf("space look-ups, %d readers and one writer: facade %.0f/s, plain map %.0f/s, "
                    "plain/facade %.2f (goal: at most 2)\n",
            cReaders, facade, plain, plain / facade);
    }
    return 0;
}
