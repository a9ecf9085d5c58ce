// Copying outside files into a space with the copy worker (holding the space's lock, each file
// written under a hidden name first) beside `cp -r` on the same data, in the same run, alternately;
// the median of the rounds:
// - a tree of 10,000 files of 4 KiB in 20 folders;
// - one large file, 1 GiB unless `--big-mib=N` (or QV_BENCH_COPY_MIB) asks for another size.
// QV_BENCH_ROUNDS (3) rounds.

#include "app/CCopyImpl.h"
#include "core/CWatchDog.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <unistd.h>

namespace {

const quint32 cSpace = 1;

int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariable(name).toInt(&ok);
    return ok && value > 0 ? value : fallback;
}

double timed(const std::function<bool()> &work, bool &ok)
{
    // What the previous run left to write back is not this run's cost.
    ::sync();
    QElapsedTimer timer;
    timer.start();
    ok = work() && ok;
    return double(timer.nsecsElapsed()) / 1e9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

bool cp(const QString &source, const QString &target)
{
    QProcess process;
    process.start(QStringLiteral("cp"), {QStringLiteral("-r"), source, target});
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

bool writeTree(const QString &root, int files)
{
    const QByteArray data(4096, 'q');
    for (int i = 0; i < files; ++i) {
        const QString folder = root + QStringLiteral("/d%1").arg(i % 20);
        if (i < 20 && !QDir().mkpath(folder))
            return false;
        QFile file(folder + QStringLiteral("/f%1.txt").arg(i));
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
            return false;
    }
    return true;
}

bool writeBig(const QString &path, qint64 size)
{
    QFile file(path);
    if (!QDir().mkpath(QFileInfo(path).path()) || !file.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk(1 << 20, '\0');
    for (int i = 0; i < chunk.size(); ++i)
        chunk[i] = char(i * 131 + (i >> 9));
    for (qint64 written = 0; written < size; written += chunk.size()) {
        chunk[0] = char(written >> 20);
        if (file.write(chunk.constData(), qMin<qint64>(chunk.size(), size - written)) < 0)
            return false;
    }
    return true;
}

// A fresh space folder with its hidden folder, the target of one copy.
QString freshSpace(const QString &base, int round)
{
    const QString root = base + QStringLiteral("/space%1/").arg(round);
    QDir(root).removeRecursively();
    QDir().mkpath(root + QStringLiteral(".quorvex"));
    return root;
}

bool copyWithWorker(const QString &sourceFolder, const QString &entry, const QString &space)
{
    CCopyImpl worker;
    worker.init({QLatin1Char('/') + entry}, cSpace, sourceFolder + QLatin1Char('/'), space, space);
    worker.startCopy();
    return QFileInfo::exists(space + entry);
}

void report(const char *what, double ours, double peer)
{
    std::printf("%-34s copy worker %8.3f s   cp -r %8.3f s   ratio %.2f\n", what, ours, peer,
        peer > 0 ? ours / peer : 0.0);
}

bool bench(
    const char *what, const QString &base, const QString &sourceFolder, const QString &entry, int rounds)
{
    std::vector<double> ours;
    std::vector<double> peers;
    bool ok = true;
    for (int round = 0; round < rounds; ++round) {
        const QString space = freshSpace(base, round * 2);
        const QString plain = freshSpace(base, round * 2 + 1);
        const auto worker = [&]() {
            ours.push_back(timed([&]() { return copyWithWorker(sourceFolder, entry, space); }, ok));
        };
        const auto peer = [&]() {
            peers.push_back(timed([&]() { return cp(sourceFolder + QLatin1Char('/') + entry, plain); }, ok));
        };
        // Each goes first in every other round: what the one before left in the caches evens out.
        if (round % 2 == 0) {
            worker();
            peer();
        } else {
            peer();
            worker();
        }
        QDir(space).removeRecursively();
        QDir(plain).removeRecursively();
    }
    report(what, median(ours), median(peers));
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    // QApplication for the supervisor's widgets-free objects; no window is shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int bigMiB = envInt("QV_BENCH_COPY_MIB", 1024);
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument.startsWith("--big-mib="))
            bigMiB = std::max(1, argument.mid(10).toInt());
    }
    const int rounds = envInt("QV_BENCH_ROUNDS", 3);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/qvbench-copy-XXXXXX"));
    if (!dir.isValid())
        return 1;
    // The space's record in the supervisor: the copy takes its lock as in the program.
    CWatchDog::instance()->onTryJoinSpace(cSpace);
    const QString source = dir.filePath(QStringLiteral("source"));
    if (!writeTree(source + QStringLiteral("/tree"), 10000)
        || !writeBig(source + QStringLiteral("/big.bin"), qint64(bigMiB) << 20)) {
        std::printf("could not write the sources\n");
        return 1;
    }
    bool ok = bench("10,000 files of 4 KiB", dir.path(), source, QStringLiteral("tree"), rounds);
    const QByteArray what = QByteArray::number(bigMiB) + " MiB in one file";
    ok = bench(what.constData(), dir.path(), source, QStringLiteral("big.bin"), rounds) && ok;
    return ok ? 0 : 1;
}
