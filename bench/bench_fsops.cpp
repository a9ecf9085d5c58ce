// Copying with the file-operation facade beside the system's cp on the same
// data in the same run: one 256 MiB file, and a folder of 10,000 small files.
#include "fsapi/CFSOperations.h"
#include "threading/LogMessageTemplate.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace {

const qint64 cBigFileSize = qint64(256) * 1024 * 1024;
const int cSmallFiles = 10000;
const int cSmallFilesPerFolder = 500;

// Built on first use and shared by all the benchmarks, so each source is written once; the folder
// is removed when the program exits.
QTemporaryDir &benchDir()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/qvbench-XXXXXX"));
    return dir;
}

QString benchPath(const QString &name)
{
    return benchDir().filePath(name);
}

// The 256 MiB source, written once.
QString bigFile()
{
    const QString path = benchPath(QStringLiteral("big.bin"));
    // The exact size marks a finished file, so one cut short by a failed write is written anew.
    if (QFileInfo(path).size() == cBigFileSize)
        return path;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    QByteArray chunk(1024 * 1024, Qt::Uninitialized);
    for (int i = 0; i < chunk.size(); ++i)
        chunk[i] = char(i * 131 + (i >> 9));
    for (qint64 written = 0; written < cBigFileSize; written += chunk.size()) {
        // Puts the chunk's number, 0 to 255, in its first byte, so no two of the 256 chunks are
        // alike.
        chunk[0] = char(written >> 20);
        if (file.write(chunk) != chunk.size())
            return QString();
    }
    return path;
}

// 10,000 files of 1 to 4 KiB in 20 folders, written once.
QString smallTree()
{
    const QString root = benchPath(QStringLiteral("tree"));
    // The marker is created after the last small file, so a tree left half written is not taken
    // for a complete one.
    if (QFileInfo::exists(root + QStringLiteral("/done")))
        return root;
    QByteArray data(4096, 'q');
    for (int i = 0; i < cSmallFiles; ++i) {
        const QString folder = root + QStringLiteral("/d%1").arg(i / cSmallFilesPerFolder);
        if (i % cSmallFilesPerFolder == 0 && !QDir().mkpath(folder))
            return QString();
        QFile file(folder + QStringLiteral("/f%1.txt").arg(i));
        // Sizes run from 1,024 to 4,095 bytes and stay inside data: file 100 gets 1024 + 3700 %
        // 3072 = 1,652 bytes.
        if (!file.open(QIODevice::WriteOnly) || file.write(data.constData(), 1024 + (i * 37) % 3072) < 0)
            return QString();
    }
    QFile done(root + QStringLiteral("/done"));
    done.open(QIODevice::WriteOnly);
    return root;
}

// Starts cp without a shell, so paths need no quoting, and waits for it. True only for a normal
// exit with status 0.
bool runCp(const QStringList &arguments)
{
    QList<QByteArray> bytes {QByteArrayLiteral("cp")};
    for (const QString &argument : arguments)
        bytes << QFile::encodeName(argument);
    // The pointers lead into the arrays held by bytes, which must stay unchanged until the spawn;
    // the list has to end in a null pointer.
    QVector<char *> argv;
    for (QByteArray &b : bytes)
        argv << b.data();
    argv << nullptr;
    pid_t pid = 0;
    if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A missing path counts as a file here, and the failed removal is ignored, so the first iteration
// needs no special case.
void removeTarget(const QString &path)
{
    if (QFileInfo(path).isDir())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

void BM_CopyBigFile_CFSOperations(benchmark::State &state)
{
    QVLogGate::setLevel(2);
    const QString source = bigFile();
    const QString target = benchPath(QStringLiteral("big.copy"));
    CFSOperations ops;
    for (auto _ : state) {
        // Clearing the last copy is kept out of the timing, and each copy starts without a target.
        state.PauseTiming();
        removeTarget(target);
        state.ResumeTiming();
        if (!ops.copyFile(source, target, false, false, false))
            state.SkipWithError("copy failed");
    }
    state.SetBytesProcessed(state.iterations() * cBigFileSize);
    removeTarget(target);
}
// Real time is used for all four so that they compare: cp works in a child process, whose CPU time
// would not show in this one.
BENCHMARK(BM_CopyBigFile_CFSOperations)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

// The time includes starting the cp process and waiting for it, which matters little beside 256
// MiB.
void BM_CopyBigFile_cp(benchmark::State &state)
{
    const QString source = bigFile();
    const QString target = benchPath(QStringLiteral("big.copy"));
    for (auto _ : state) {
        state.PauseTiming();
        removeTarget(target);
        state.ResumeTiming();
        if (!runCp({source, target}))
            state.SkipWithError("cp failed");
    }
    state.SetBytesProcessed(state.iterations() * cBigFileSize);
    removeTarget(target);
}
BENCHMARK(BM_CopyBigFile_cp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

void BM_CopyFolder_CFSOperations(benchmark::State &state)
{
    QVLogGate::setLevel(2);
    const QString source = smallTree();
    const QString target = benchPath(QStringLiteral("tree.copy"));
    CFSOperations ops;
    for (auto _ : state) {
        state.PauseTiming();
        removeTarget(target);
        state.ResumeTiming();
        if (!ops.copyDirectory(source, target))
            state.SkipWithError("copy failed");
    }
    state.SetItemsProcessed(state.iterations() * cSmallFiles);
    removeTarget(target);
}
BENCHMARK(BM_CopyFolder_CFSOperations)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

void BM_CopyFolder_cp(benchmark::State &state)
{
    const QString source = smallTree();
    const QString target = benchPath(QStringLiteral("tree.copy"));
    for (auto _ : state) {
        state.PauseTiming();
        // Needed for more than equal conditions: with the target folder present, cp -r would copy
        // into it as tree.copy/tree.
        removeTarget(target);
        state.ResumeTiming();
        if (!runCp({QStringLiteral("-r"), source, target}))
            state.SkipWithError("cp failed");
    }
    // Counts the small files only; the folders and the marker file are copied as well but not
    // reported.
    state.SetItemsProcessed(state.iterations() * cSmallFiles);
    removeTarget(target);
}
BENCHMARK(BM_CopyFolder_cp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

} // namespace

BENCHMARK_MAIN();
