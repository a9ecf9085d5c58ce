// Cost of logging: a statement below the level, and lines written to a log
// file beside the same kind of line written with plain fprintf.
#include "threading/CLog.h"
#include "threading/LogMessageTemplate.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <sys/time.h>

namespace {

const char *const cText = "transfer finished for file";

QTemporaryDir &benchDir()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/qvbench-XXXXXX"));
    return dir;
}

QString logDir()
{
    return benchDir().path() + QLatin1Char('/');
}

// A filtered statement through the log macro: the level gate rejects it before
// any prefix or stream is built.
void BM_FilteredMacroStatement(benchmark::State &state)
{
    CLog log(QStringLiteral("filtered.log"));
    log.startLogging(logDir(), CLog::eLogWarning, CLog::eChannelFile, CLog::eStrategyOverwrite, false);
    int value = 0;
    for (auto _ : state) {
        QV_LOG_DEBUG << cText << ++value;
        benchmark::DoNotOptimize(value);
    }
    log.stopLogging();
}
BENCHMARK(BM_FilteredMacroStatement);

// A filtered plain Qt statement: it is built in full and dropped by the
// handler's own level test (Qt's warnings and assertion texts take this road).
void BM_FilteredQtStatement(benchmark::State &state)
{
    CLog log(QStringLiteral("filtered.log"));
    log.startLogging(logDir(), CLog::eLogWarning, CLog::eChannelFile, CLog::eStrategyOverwrite, false);
    int value = 0;
    for (auto _ : state) {
        qDebug() << cText << ++value;
        benchmark::DoNotOptimize(value);
    }
    log.stopLogging();
}
BENCHMARK(BM_FilteredQtStatement);

// A whole log statement written to the main log file: prefix, stream, handler,
// time stamp and one write per line.
void BM_LogFileMacroStatement(benchmark::State &state)
{
    CLog log(QStringLiteral("macro.log"));
    log.startLogging(logDir(), CLog::eLogDebug, CLog::eChannelFile, CLog::eStrategyOverwrite, false);
    int value = 0;
    for (auto _ : state)
        QV_LOG_WARNING << cText << ++value;
    log.stopLogging();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogFileMacroStatement);

// The logging facility alone: a finished message handed to the handler, as Qt
// does at the end of every statement, with per-thread routing on.
void BM_LogFileHandler(benchmark::State &state)
{
    CLog log(QStringLiteral("handler.log"));
    log.startLogging(logDir(), CLog::eLogDebug, CLog::eChannelFile, CLog::eStrategyOverwrite, true);
    const QString message = QStringLiteral(
        "[ 5 : CTransferThread ] [ CTransfer.cpp : 120 : onFinished ] transfer finished for file 17");
    for (auto _ : state)
        log.messageHandler(QtWarningMsg, message);
    log.stopLogging();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogFileHandler);

// Plain fprintf of a line of the same shape: local time stamp, tag, prefix and
// text. `flush` 1 flushes after every line as the log does, 0 leaves it to stdio.
void BM_PlainFprintf(benchmark::State &state)
{
    const bool flush = state.range(0) != 0;
    const QByteArray path = QDir(benchDir().path()).filePath(QStringLiteral("fprintf.log")).toLocal8Bit();
    FILE *file = fopen(path.constData(), "w");
    if (!file) {
        state.SkipWithError("cannot open file");
        return;
    }
    int value = 0;
    for (auto _ : state) {
        timeval tv;
        gettimeofday(&tv, nullptr);
        tm local;
        localtime_r(&tv.tv_sec, &local);
        fprintf(file, "%02d.%02d.%02d %02d:%02d:%02d:%03d  [Warning]   [ %d : %s ] [ %s : %u : %s ] %s %d\n",
            local.tm_mday, local.tm_mon + 1, local.tm_year % 100, local.tm_hour, local.tm_min, local.tm_sec,
            int(tv.tv_usec / 1000), 5, "CTransferThread", "CTransfer.cpp", 120u, "onFinished", cText,
            ++value);
        if (flush)
            fflush(file);
    }
    fclose(file);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainFprintf)->Arg(1)->Arg(0);

} // namespace

BENCHMARK_MAIN();
