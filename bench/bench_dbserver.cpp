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
#include <fcntl.h>
#include <unistd.h>

namespace {

QString &benchHome()
{
    static QString home;
    return home;
}

// The server's launcher inherits standard output and error; while it starts
// they go to a log file, so its lines do not mix with the results.
class QuietOutput
{
public:
    QuietOutput()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        m_Out = ::dup(STDOUT_FILENO);
        m_Err = ::dup(STDERR_FILENO);
        const int fd = ::open(QFile::encodeName(benchHome() + QStringLiteral("/server.log")).constData(),
            O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd >= 0) {
            ::dup2(fd, STDOUT_FILENO);
            ::dup2(fd, STDERR_FILENO);
            ::close(fd);
        }
    }
    ~QuietOutput()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(m_Out, STDOUT_FILENO);
        ::dup2(m_Err, STDERR_FILENO);
        ::close(m_Out);
        ::close(m_Err);
    }

private:
    int m_Out;
    int m_Err;
};

bool start()
{
    QuietOutput quiet;
    return CDataBase::instance()->startUp();
}

bool stop()
{
    QuietOutput quiet;
    return CDataBase::instance()->shutDown(true);
}

void removeMysqlFolder()
{
    QDir(QV2GlobalData()->getMysqlFolderUser(true)).removeRecursively();
}

void BM_ColdStart(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        if (!stop()) {
            state.SkipWithError("cannot stop the server");
            break;
        }
        removeMysqlFolder();
        state.ResumeTiming();
        if (!start()) {
            state.SkipWithError("cold start failed");
            break;
        }
    }
    stop();
}
BENCHMARK(BM_ColdStart)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

void BM_WarmStart(benchmark::State &state)
{
    if (!start()) {
        state.SkipWithError("first start failed");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (!stop()) {
            state.SkipWithError("cannot stop the server");
            break;
        }
        state.ResumeTiming();
        if (!start()) {
            state.SkipWithError("warm start failed");
            break;
        }
    }
    stop();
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
    // The server's temporary files stay in the private folder too.
    const QByteArray temporary = pattern + "/tmp";
    if (QDir().mkpath(QFile::decodeName(temporary)))
        qputenv("TMPDIR", temporary);
    QCoreApplication app(argc, argv);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    stop();
    QDir(benchHome()).removeRecursively();
    return 0;
}
