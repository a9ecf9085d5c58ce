// Start and stop times of the whole program, run as a subprocess on a private
// user folder: from launch until the event loop runs (the supervisor's start
// has run, the start-up event arrived), and from SIGTERM until the process
// has ended with its database server gone. A first start makes a new data
// folder; a warm start reuses one. In seconds, the median of the rounds.

#include "StartUpSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <vector>

using StartUpSupport::Installation;

namespace {

const int cRunBoundMs = 300000;

// One start and stop; false when a bound passed or the stop was not clean.
bool cycle(const Installation &inst, double &startSeconds, double &stopSeconds)
{
    std::unique_ptr<QProcess> program = inst.process(QStringLiteral("Quorvex"), {});
    QElapsedTimer timer;
    timer.start();
    program->start();
    if (!program->waitForStarted(10000) || !inst.waitUntilRunning(*program, cRunBoundMs))
        return false;
    startSeconds = double(timer.nsecsElapsed()) / 1e9;
    timer.restart();
    const int code = StartUpSupport::signalAndWait(*program, SIGTERM, cRunBoundMs);
    const bool serverGone
        = StartUpSupport::waitFor([&]() { return inst.serverProcesses().isEmpty(); }, 30000, 10);
    stopSeconds = double(timer.nsecsElapsed()) / 1e9;
    return code == 0 && serverGone;
}

void report(benchmark::State &state, const std::vector<double> &starts, const std::vector<double> &stops)
{
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["start_s"] = median(starts);
    state.counters["stop_s"] = median(stops);
}

void BM_FirstStart(benchmark::State &state)
{
    std::vector<double> starts, stops;
    for (auto _ : state) {
        state.PauseTiming();
        Installation inst;
        if (!inst.isValid() || !inst.addLocalAccount()) {
            state.SkipWithError("no private user folder");
            break;
        }
        inst.setStartGUI(false);
        state.ResumeTiming();
        double start = 0, stop = 0;
        if (!cycle(inst, start, stop)) {
            state.SkipWithError("the program did not start and stop cleanly");
            break;
        }
        state.SetIterationTime(start);
        starts.push_back(start);
        stops.push_back(stop);
    }
    report(state, starts, stops);
}
BENCHMARK(BM_FirstStart)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_WarmStart(benchmark::State &state)
{
    Installation inst;
    double start = 0, stop = 0;
    inst.setStartGUI(false);
    if (!inst.isValid() || !inst.addLocalAccount() || !cycle(inst, start, stop)) {
        state.SkipWithError("the first start failed");
        for (auto _ : state) { }
        return;
    }
    std::vector<double> starts, stops;
    for (auto _ : state) {
        // The program writes its settings back: the GUI setting is given anew.
        inst.setStartGUI(false);
        if (!cycle(inst, start, stop)) {
            state.SkipWithError("the program did not start and stop cleanly");
            break;
        }
        state.SetIterationTime(start);
        starts.push_back(start);
        stops.push_back(stop);
    }
    report(state, starts, stops);
}
BENCHMARK(BM_WarmStart)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QV_PROGRAM_DIR"))
        qputenv("QV_PROGRAM_DIR", QV_PROGRAM_DIR);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
