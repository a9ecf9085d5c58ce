// Start times of the private database server: a cold start on a new data
// folder (the folder is made with the system tables and the schema, then the
// server starts) and a warm start on an existing data folder; in seconds.
//
// Runs its own server in a fresh folder under /tmp; nothing is reused between
// runs.
#include "IniFile/CGlobalData.h"
#include "app/CDataBase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

QString &benchHome()
{
    static QString home;
    return home;
}

void removeMysqlFolder()
{
    QDir(QV2GlobalData()->getMysqlFolderUser(true)).removeRecursively();
}

void BM_ColdStart(benchmark::State &state)
{
    CDataBase *db = CDataBase::instance();
    for (auto _ : state) {
        state.PauseTiming();
        if (!db->shutDown(true)) {
            state.SkipWithError("cannot stop the server");
            break;
        }
        removeMysqlFolder();
        state.ResumeTiming();
        if (!db->startUp()) {
            state.SkipWithError("cold start failed");
            break;
        }
    }
    db->shutDown(true);
}
BENCHMARK(BM_ColdStart)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

void BM_WarmStart(benchmark::State &state)
{
    CDataBase *db = CDataBase::instance();
    if (!db->startUp()) {
        state.SkipWithError("first start failed");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (!db->shutDown(true)) {
            state.SkipWithError("cannot stop the server");
            break;
        }
        state.ResumeTiming();
        if (!db->startUp()) {
            state.SkipWithError("warm start failed");
            break;
        }
    }
    db->shutDown(true);
}
BENCHMARK(BM_WarmStart)->Iterations(5)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QByteArray pattern("/tmp/qvdb-XXXXXX");
    if (!::mkdtemp(pattern.data())) {
        std::fprintf(stderr, "cannot create a folder under /tmp\n");
        return 1;
    }
    benchHome() = QFile::decodeName(pattern);
    // The global data finds the user folder (and the server's socket) below HOME.
    qputenv("HOME", pattern);
    qunsetenv("XDG_CONFIG_HOME");
    QCoreApplication app(argc, argv);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    CDataBase::instance()->shutDown(true);
    QDir(benchHome()).removeRecursively();
    return 0;
}
