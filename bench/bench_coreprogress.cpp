// Transfer progress reports through the core as the GUI thread receives them: 10,000 reports
// over 100 listed transfers, beside a plain counter update per report. Goal: the GUI thread
// under 10% busy at 1,000 reports/s (the figure "busy% at 1000/s" is the report's cost times
// 1,000 per second). The core runs over a private server started through the program's own
// server control (skipped with a message when none can be started).
#include "BenchServer.h"
#include "CoreFilesSupport.h"
#include "CoreSlotsSupport.h"
#include "QV2DataModules/CHistoryModelController.h"

#include <QApplication>
#include <QHash>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const int cReports = 10000;
const int cTransfers = 100;

CCore *g_Core = nullptr;
QStringList g_IDs;

void reportRates(benchmark::State &state)
{
    state.counters["reports/s"]
        = benchmark::Counter(double(cReports), benchmark::Counter::kIsIterationInvariantRate);
    // Seconds per report times 1,000 reports per second, in percent: elapsed / (runs * reports) * 1e5.
    state.counters["busy%_at_1000/s"] = benchmark::Counter(double(cReports) / 1e5,
        benchmark::Counter::Flags(
            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert));
}

void BM_Progress_Core(benchmark::State &state)
{
    qint64 value = 0;
    for (auto _ : state) {
        for (int n = 0; n < cReports; ++n) {
            value += 4096;
            CoreFilesTest::setTransferProgress(g_Core, g_IDs.at(n % cTransfers), 0, qint64(1) << 34, value);
        }
    }
    reportRates(state);
}

void BM_Progress_PlainCounter(benchmark::State &state)
{
    QHash<QString, qint64> counters;
    for (const QString &id : g_IDs)
        counters.insert(id, 0);
    qint64 value = 0;
    for (auto _ : state) {
        for (int n = 0; n < cReports; ++n) {
            value += 4096;
            counters[g_IDs.at(n % cTransfers)] = value;
        }
        benchmark::DoNotOptimize(counters);
    }
    reportRates(state);
}

BENCHMARK(BM_Progress_PlainCounter)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_Progress_Core)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchSupport::BenchServer server;
    if (!server.startOrSkip("bench_coreprogress"))
        return 0;
    int result = 0;
    {
        std::unique_ptr<CCore> core = CCoreTestAccess::makeCore();
        if (!core) {
            std::printf("bench_coreprogress skipped: the core could not be made\n");
            server.stop();
            return 0;
        }
        g_Core = core.get();
        for (int n = 0; n < cTransfers; ++n) {
            g_IDs << QStringLiteral("GBENCH%1").arg(n);
            CoreFilesTest::newBlobInProgress(
                g_Core, 1, g_IDs.last(), QStringLiteral("f%1").arg(n), 1 << 20, 2);
        }
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        g_Core = nullptr;
    }
    server.stop();
    return result;
}
