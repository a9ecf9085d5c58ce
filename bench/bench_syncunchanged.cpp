// The proof that a file in a space folder is still the version recorded there, on 10,000
// unchanged files (1 to 4 KiB, size and time equal to their records), beside a plain loop in the
// same run:
//   - BM_Unchanged_Proof: SyncVersionOnDisk::isUnchangedOnDisk for every file: the stat, and, since
//     size and time are equal, the content read and compared with the recorded fingerprint (what a
//     received deletion or replacement asks of each file);
//   - BM_Unchanged_StatOnly: the stat and the size and time comparison alone (the proof without
//     its hashing: the difference of the two is the hashing cost);
//   - BM_Unchanged_PlainMd5: open, read and MD5 of the same files with the system's digest in the
//     plainest loop (what md5sum does), the reference.
// Goal: the proof within 1.3x of the plain loop. The files are written once and read warm from the
// page cache by every benchmark alike.
#include "dbapi/SyncVersionOnDisk.h"

#include <benchmark/benchmark.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

namespace {

const int cFiles = 10000;
const int cFilesPerFolder = 500;
// The files' modification time: a whole second, as the versions record it.
const qint64 cModifiedSecs = 1600000000;

struct SRecord
{
    QString path;
    QByteArray nativePath;
    qint64 size = 0;
    QDateTime time;
    QByteArray fingerprint;
};

QTemporaryDir &benchDir()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/qvbench-XXXXXX"));
    return dir;
}

// The files and their records, made once.
const std::vector<SRecord> &records()
{
    static std::vector<SRecord> made;
    if (!made.empty())
        return made;
    const QString root = benchDir().path();
    QByteArray data(4096, Qt::Uninitialized);
    for (int i = 0; i < cFiles; ++i) {
        const QString folder = root + QStringLiteral("/f%1").arg(i / cFilesPerFolder);
        if (i % cFilesPerFolder == 0)
            QDir().mkpath(folder);
        const int size = 1024 + (i * 7919) % 3072;
        for (int j = 0; j < size; ++j)
            data[j] = char(i * 31 + j * 131 + (j >> 7));
        SRecord record;
        record.path = folder + QStringLiteral("/file%1.bin").arg(i);
        record.nativePath = QFile::encodeName(record.path);
        record.size = size;
        record.time = QDateTime::fromSecsSinceEpoch(cModifiedSecs, Qt::UTC);
        QFile file(record.path);
        if (!file.open(QIODevice::WriteOnly) || file.write(data.constData(), size) != size)
            return made;
        file.close();
        struct utimbuf times = {time_t(cModifiedSecs), time_t(cModifiedSecs)};
        ::utime(record.nativePath.constData(), &times);
        record.fingerprint = QCryptographicHash::hash(data.left(size), QCryptographicHash::Md5);
        made.push_back(record);
    }
    return made;
}

bool ready(benchmark::State &state)
{
    if (int(records().size()) == cFiles)
        return true;
    state.SkipWithError("could not write the files");
    return false;
}

void BM_Unchanged_Proof(benchmark::State &state)
{
    if (!ready(state))
        return;
    for (auto _ : state) {
        int unchanged = 0;
        for (const SRecord &record : records())
            unchanged += SyncVersionOnDisk::isUnchangedOnDisk(
                record.path, record.size, record.time, record.fingerprint, false);
        if (unchanged != cFiles)
            state.SkipWithError("a file was not proven unchanged");
    }
    state.SetItemsProcessed(state.iterations() * cFiles);
}
BENCHMARK(BM_Unchanged_Proof)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_Unchanged_StatOnly(benchmark::State &state)
{
    if (!ready(state))
        return;
    for (auto _ : state) {
        int unchanged = 0;
        for (const SRecord &record : records()) {
            const SyncVersionOnDisk::SFileStamp stamp = SyncVersionOnDisk::stampOf(record.path);
            unchanged += stamp.regular && stamp.size == record.size
                && SyncVersionOnDisk::sameVersionTime(
                    QDateTime::fromMSecsSinceEpoch(stamp.modifiedNs / 1000000, Qt::UTC), record.time, false);
        }
        if (unchanged != cFiles)
            state.SkipWithError("a file differs from its record");
    }
    state.SetItemsProcessed(state.iterations() * cFiles);
}
BENCHMARK(BM_Unchanged_StatOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_Unchanged_PlainMd5(benchmark::State &state)
{
    if (!ready(state))
        return;
    std::vector<unsigned char> buffer(256 * 1024);
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    for (auto _ : state) {
        int equal = 0;
        for (const SRecord &record : records()) {
            const int fd = ::open(record.nativePath.constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            EVP_DigestInit_ex(context, EVP_md5(), nullptr);
            ssize_t read = 0;
            while ((read = ::read(fd, buffer.data(), buffer.size())) > 0)
                EVP_DigestUpdate(context, buffer.data(), size_t(read));
            ::close(fd);
            unsigned char digest[EVP_MAX_MD_SIZE];
            unsigned int length = 0;
            EVP_DigestFinal_ex(context, digest, &length);
            equal += QByteArray::fromRawData(reinterpret_cast<const char *>(digest), int(length))
                == record.fingerprint;
        }
        if (equal != cFiles)
            state.SkipWithError("a digest differs");
    }
    EVP_MD_CTX_free(context);
    state.SetItemsProcessed(state.iterations() * cFiles);
}
BENCHMARK(BM_Unchanged_PlainMd5)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
