// The blob transfer object reading and hashing a 1 GiB file block by block, as
// an upload does, beside `md5sum` of the same file in the same run (goal: within
// 1.2x), for the smallest transfer block size (256,000 bytes) and one of 2 MiB.
// The file is written once (the first argument sets another size in MiB) in
// QV_BENCH_DIR, or the current folder, read once to bring it into the page
// cache, and removed at the end. Rounds alternate (QV_BENCH_ROUNDS, default 3;
// medians shown).
#include "ReaderWriter/HostServerCom/CBlob.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QVector>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Data that does not repeat within a window, the same on every run.
bool writeFile(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QRandomGenerator generator(20261218);
    QVector<quint32> words(1 << 20);
    for (qint64 written = 0; written < size;) {
        generator.fillRange(words.data(), words.size());
        const qint64 chunk = qMin<qint64>(size - written, qint64(words.size()) * 4);
        if (file.write(reinterpret_cast<const char *>(words.constData()), chunk) != chunk)
            return false;
        written += chunk;
    }
    return file.flush();
}

// md5sum of the file: seconds, and the hex digest it printed.
double runMd5sum(const QString &path, QByteArray &digest)
{
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral("md5sum"), QStringList {path});
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return -1;
    const double seconds = timer.nsecsElapsed() / 1e9;
    digest = process.readAllStandardOutput().left(32);
    return seconds;
}

// The upload's reading: init, initial digest, blocks until all read, digest.
double runBlob(const QString &path, qint64 size, quint64 blockSize, QByteArray &digest)
{
    QElapsedTimer timer;
    timer.start();
    CBlob blob;
    if (!blob.init(0, path, quint64(size)))
        return -1;
    blob.initHash();
    QByteArray block;
    qint64 calls = 0;
    const qint64 maxCalls = size / qint64(blockSize) + 4;
    while (!blob.isAllRead() && calls++ < maxCalls) {
        block.clear();
        blob.getBuffer(blockSize, block);
    }
    digest = blob.getHash().toHex();
    const double seconds = timer.nsecsElapsed() / 1e9;
    return blob.isAllRead() ? seconds : -1;
}

} // namespace

int main(int argc, char **argv)
{
    qint64 mib = 1024;
    if (argc > 1 && QByteArray(argv[1]).toLongLong() > 0)
        mib = QByteArray(argv[1]).toLongLong();
    const qint64 size = mib * 1024 * 1024;
    bool ok = false;
    int rounds = qEnvironmentVariableIntValue("QV_BENCH_ROUNDS", &ok);
    if (!ok || rounds <= 0)
        rounds = 3;
    const QString folder = qEnvironmentVariableIsEmpty("QV_BENCH_DIR") ? QDir::currentPath()
                                                                       : qEnvironmentVariable("QV_BENCH_DIR");
    const QString path
        = QDir(folder).filePath(QStringLiteral("bench_blob.%1.data").arg(QCoreApplication::applicationPid()));
    if (!writeFile(path, size)) {
        std::printf("bench_blob skipped: %s could not be written\n", qPrintable(path));
        QFile::remove(path);
        return 0;
    }
    const quint64 blockSizes[] = {256000, 2097152};
    std::vector<double> md5Times;
    std::vector<double> blobTimes[2];
    bool failed = false;
    QByteArray expected;
    // Warm-up: the file comes from the page cache in every round.
    runMd5sum(path, expected);
    for (int round = 0; round < rounds && !failed; ++round) {
        QByteArray digest;
        md5Times.push_back(runMd5sum(path, digest));
        failed = failed || md5Times.back() < 0 || digest != expected;
        for (int i = 0; i < 2; ++i) {
            blobTimes[i].push_back(runBlob(path, size, blockSizes[i], digest));
            if (blobTimes[i].back() < 0 || digest != expected) {
                std::printf(
                    "blob digest %s differs from md5sum's %s\n", digest.constData(), expected.constData());
                failed = true;
            }
        }
    }
    QFile::remove(path);

    const double md5 = median(md5Times);
    std::printf("Reading and hashing %lld MiB, median of %zu rounds:\n", mib, md5Times.size());
    std::printf("  md5sum                      %.3f s (%.0f MiB/s)\n", md5, mib / md5);
    for (int i = 0; i < 2; ++i) {
        const double blob = median(blobTimes[i]);
        std::printf("  CBlob, blocks of %7llu     %.3f s (%.0f MiB/s, %.2fx md5sum, goal <= 1.2x)\n",
            static_cast<unsigned long long>(blockSizes[i]), blob, mib / blob, blob / md5);
    }
    if (failed)
        std::printf("bench_blob: a run failed; figures are incomplete\n");
    return failed ? 1 : 0;
}
