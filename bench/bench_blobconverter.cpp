// Blob converter throughput beside the raw pipeline it is built from (the same
// 4 MiB blocks through qCompress, EVP AES-256-CBC and MD5, without the
// converter), on 64 MiB of text-like and of random data; the converter's file
// conversions both with their blocks in worker threads and block by block; the decode a large
// download runs on its way in (the streaming decoder beside the blob's SHA-256), in MB/s beside
// MD5, SHA-256 and AES-256-CBC alone on one core.
//
// Extra mode for the memory check: bench_blobconverter --convert <file> <blob>
// converts one file and back with the system's converter settings and prints the time of
// each way (measure the memory with
// /usr/bin/time -v).

#include "cryptography/CBlobConverter.h"
#include "cryptography/CCrypter.h"
#include "cryptography/CStreamingDecoder.h"
#include "cryptography/CStreamingDigest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtCrypto>
#include <QtEndian>
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstring>

namespace {

// Block size shared by the converter and the raw pipeline, so both cut the content at the same
// places. The content size must stay a whole multiple of it (64 MiB / 4 MiB = 16 blocks), because
// the random file is written in whole blocks.
const qint64 cBlock = 4194304;
const qint64 cContentSize = 64 * 1024 * 1024;

// Owns the temporary folder with the source files and every blob and restored file the runs write;
// the folder goes when the object does, so it must outlive all runs.
struct Fixture
{
    QTemporaryDir dir;
    QString text;
    QString random;
    QString textBlob;
    QString randomBlob;
    QByteArray key;
    QByteArray iv;

    Fixture()
    {
        text = dir.filePath(QStringLiteral("text"));
        random = dir.filePath(QStringLiteral("random"));
        textBlob = dir.filePath(QStringLiteral("text.blob"));
        randomBlob = dir.filePath(QStringLiteral("random.blob"));
        QFile t(text);
        t.open(QIODevice::WriteOnly);
        qint64 n = 0;
        for (int i = 0; n < cContentSize; ++i) {
            // Similar but not identical lines, so the text compresses well without being one
            // repeated string. For i = 10 the line has the date 2024-05-02, item 79190, file10.txt
            // and size=310.
            QByteArray line = "2024-05-0" + QByteArray::number(i % 9 + 1) + " item "
                + QByteArray::number(i * 7919) + " status=ok path=/home/user/Documents/project/file"
                + QByteArray::number(i % 977) + ".txt size=" + QByteArray::number(i * 31 % 100000) + "\n";
            // Cuts the last line so that the file ends at exactly cContentSize; the rates and the
            // size check in streamingDecode count on that figure.
            if (n + line.size() > cContentSize)
                line.truncate(int(cContentSize - n));
            t.write(line);
            n += line.size();
        }
        t.close();
        QFile r(random);
        r.open(QIODevice::WriteOnly);
        for (qint64 m = 0; m < cContentSize; m += cBlock)
            r.write(CCrypter::generateRandomArray(int(cBlock)));
        r.close();
        // 32 bytes, the key length of AES-256. The converter and the raw runs use this same key,
        // which lets rawDecode open blobs the converter wrote.
        key = CCrypter::generateRandomArray(32);
    }
};

// Declared ahead because makeBlobs needs it before its definition.
CBlobConverter *makeConverter();

// Blobs of both contents, so the decoding runs do not depend on the order of runs.
void makeBlobs(Fixture &f)
{
    QScopedPointer<CBlobConverter> converter(makeConverter());
    for (const auto &pair : {qMakePair(f.text, f.textBlob), qMakePair(f.random, f.randomBlob)}) {
        // Each file gets its own copy of the key and an empty IV, so nothing carries over from one
        // conversion to the next and the fixture's key stays as it was.
        QByteArray key = f.key, iv;
        bool compressed = false;
        qint64 size = 0;
        converter->fileToBlob(pair.first, pair.second, key, iv, compressed, size, true);
    }
}

// Points at the fixture in main, and is null before and after the runs. The benchmark functions
// use it unchecked, which holds because registering them at start-up does not run them.
Fixture *s_Fixture = nullptr;

// Returns a new converter that the caller owns; the callers here put it in a QScopedPointer. It
// does not touch s_Fixture, so convertOnce can use it when no fixture exists.
CBlobConverter *makeConverter()
{
    return new CBlobConverter(
        quint64(cBlock), CCompressionSettings(5242880, 1, QString()), CEncryptionSettings(), CHasher::eMD5);
}

// ---- the converter -------------------------------------------------------------

void fileToBlob(benchmark::State &state, bool randomContent, bool parallel)
{
    // The converter is built once, outside the timed loop, so only the conversions count. Each
    // pass overwrites the fixture's blob under the fixture's key, so the decoding runs can still
    // read it afterwards.
    QScopedPointer<CBlobConverter> converter(makeConverter());
    converter->setParallelPacking(parallel);
    const QString source = randomContent ? s_Fixture->random : s_Fixture->text;
    const QString target = randomContent ? s_Fixture->randomBlob : s_Fixture->textBlob;
    for (auto _ : state) {
        QByteArray key = s_Fixture->key;
        QByteArray iv;
        bool compressed = false;
        qint64 size = 0;
        CBlobConverter::TFingerprints prints;
        if (!converter->fileToBlob(source, target, key, iv, compressed, size, prints, true, true, true))
            state.SkipWithError("fileToBlob failed");
    }
    // Counts the plain content, not the blob. Otherwise well-compressed text would seem slower
    // than random data, and the figures could not be set beside rawEncode.
    state.SetBytesProcessed(state.iterations() * cContentSize);
}

// Needs the blobs from makeBlobs. All variants restore to the same target file, each pass
// replacing the one before.
void blobToFile(benchmark::State &state, bool randomContent, bool parallel)
{
    QScopedPointer<CBlobConverter> converter(makeConverter());
    converter->setParallelPacking(parallel);
    const QString blob = randomContent ? s_Fixture->randomBlob : s_Fixture->textBlob;
    const QString target = s_Fixture->dir.filePath(QStringLiteral("restored"));
    for (auto _ : state) {
        CBlobConverter::TFingerprints prints;
        if (!converter->blobToFile(blob, target, s_Fixture->key, prints, true, true, true, true))
            state.SkipWithError("blobToFile failed");
    }
    state.SetBytesProcessed(state.iterations() * cContentSize);
}

// The decode a large download runs on the receiving device: the blob handed over in the pieces
// the download reads (256 KiB), its SHA-256 taken on the way and its content restored beside it
// with the content's MD5, from memory so that only the decode is measured. The writer's wait
// for the decoder and the decoder's for the writer show where the limit lies.
void streamingDecode(benchmark::State &state, bool randomContent)
{
    const QString blobPath = randomContent ? s_Fixture->randomBlob : s_Fixture->textBlob;
    QFile file(blobPath);
    file.open(QIODevice::ReadOnly);
    // Stays in memory for the whole run, so the pointers handed to the digest and the decoder
    // remain valid as long as those objects live.
    const QByteArray blob = file.readAll();
    const QString target = s_Fixture->dir.filePath(QStringLiteral("streamed"));
    const qint64 piece = 256 * 1024;
    double writerWaited = 0;
    double decoderWaited = 0;
    for (auto _ : state) {
        QFile::remove(target);
        CStreamingDigest digest(CHasher::eSHA256);
        CStreamingDecoder decoder(s_Fixture->key, true, blob.size(), target);
        // Hands over the pieces in rising order without gaps, the last one shorter if need be: a
        // blob of 600 KiB goes in as 256, 256 and 88 KiB.
        for (qint64 at = 0; at < blob.size(); at += piece) {
            const qint64 length = qMin(piece, blob.size() - at);
            digest.add(at, blob.constData() + at, length);
            decoder.add(at, blob.constData() + at, length);
        }
        // A SHA-256 digest has 32 bytes; only its length is tested here, not its value. The
        // content size is asked for last, once both finish calls have succeeded.
        if (digest.finish(blob.size()).size() != 32 || !decoder.finish(blob.size())
            || decoder.contentSize() != cContentSize)
            state.SkipWithError("streaming decode failed");
        // Read after finish, so the waits cover the whole blob. Milliseconds become seconds and
        // add up over the passes.
        writerWaited += double(decoder.writerWaitedMs()) / 1000.0;
        decoderWaited += double(decoder.decoderWaitedMs()) / 1000.0;
    }
    QFile::remove(target);
    // kAvgIterations divides the sum by the number of passes: 2.5 s waited over 10 passes is shown
    // as 0.25.
    state.counters["writerWaited_s"] = benchmark::Counter(writerWaited, benchmark::Counter::kAvgIterations);
    state.counters["decoderWaited_s"] = benchmark::Counter(decoderWaited, benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(state.iterations() * cContentSize);
}

// ---- the raw pipeline ----------------------------------------------------------

struct Md5
{
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    Md5() { EVP_DigestInit_ex(ctx, EVP_md5(), nullptr); }
    ~Md5() { EVP_MD_CTX_free(ctx); }
    void add(const QByteArray &b) { EVP_DigestUpdate(ctx, b.constData(), size_t(b.size())); }
    QByteArray final()
    {
        unsigned char d[16];
        unsigned int n = 0;
        EVP_DigestFinal_ex(ctx, d, &n);
        return QByteArray(reinterpret_cast<char *>(d), int(n));
    }
};

// Handles one block on its own: a new context starts from the given IV on every call. OpenSSL is
// told no lengths for key and IV, so they must hold at least 32 and 16 bytes.
QByteArray aes(const QByteArray &key, const QByteArray &iv, const QByteArray &in, bool encrypt)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    // Leaves room for the padding. Encrypting 4,194,304 bytes gives 4,194,320, since CBC padding
    // adds a full 16-byte block to input that already fits; the real length is set from n1 + n2
    // below.
    QByteArray out(in.size() + 32, '\0');
    int n1 = 0, n2 = 0;
    EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const uchar *>(key.constData()),
        reinterpret_cast<const uchar *>(iv.constData()), encrypt ? 1 : 0);
    EVP_CipherUpdate(ctx, reinterpret_cast<uchar *>(out.data()), &n1,
        reinterpret_cast<const uchar *>(in.constData()), in.size());
    // Writes behind what the update produced. When encrypting it adds the padded last block; when
    // decrypting it releases the block held back and strips the padding.
    EVP_CipherFinal_ex(ctx, reinterpret_cast<uchar *>(out.data()) + n1, &n2);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(n1 + n2);
    return out;
}

// Writes a 4-byte big-endian length and then the bytes, the form readItem in rawDecode expects. A
// 16-byte IV becomes 00 00 00 10 and its 16 bytes. An empty item would read back as the end of the
// file; encrypted blocks are never empty, as padding makes them at least 16 bytes.
void writeItem(QFile &f, const QByteArray &b)
{
    uchar p[4];
    qToBigEndian<quint32>(quint32(b.size()), p);
    f.write(reinterpret_cast<const char *>(p), 4);
    f.write(b);
}

void rawEncode(benchmark::State &state, bool randomContent)
{
    const QString source = randomContent ? s_Fixture->random : s_Fixture->text;
    const QString target = s_Fixture->dir.filePath(QStringLiteral("raw.blob"));
    for (auto _ : state) {
        QFile in(source);
        QFile out(target);
        in.open(QIODevice::ReadOnly);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        // One IV per file, written first because decoding needs it before any block. Each block is
        // encrypted from this same IV and can therefore be decrypted alone.
        const QByteArray iv = CCrypter::generateRandomArray(16);
        writeItem(out, iv);
        Md5 plainDigest, encryptedDigest;
        while (!in.atEnd()) {
            const QByteArray block = in.read(cBlock);
            plainDigest.add(block);
            // Compression has to come before encryption, as encrypted bytes hardly shrink. Level 1
            // is zlib's fastest; qCompress also puts the plain size in front, which qUncompress
            // relies on.
            const QByteArray encrypted = aes(s_Fixture->key, iv, qCompress(block, 1), true);
            encryptedDigest.add(encrypted);
            writeItem(out, encrypted);
        }
        // Keeps the compiler from dropping a digest whose result nobody reads.
        benchmark::DoNotOptimize(plainDigest.final());
        benchmark::DoNotOptimize(encryptedDigest.final());
    }
    state.SetBytesProcessed(state.iterations() * cContentSize);
}

// Reads the blobs written by the converter, not rawEncode's raw.blob. It therefore depends on
// their layout: the IV as first item, then items that are each encrypted from that IV and
// compressed with qCompress.
void rawDecode(benchmark::State &state, bool randomContent)
{
    const QString source = randomContent ? s_Fixture->randomBlob : s_Fixture->textBlob;
    const QString target = s_Fixture->dir.filePath(QStringLiteral("raw.restored"));
    for (auto _ : state) {
        QFile in(source);
        QFile out(target);
        in.open(QIODevice::ReadOnly);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        auto readItem = [&in]() {
            uchar p[4];
            // Fewer than four bytes left means the end of the file; the empty array returned here
            // is what ends the loop below.
            if (in.read(reinterpret_cast<char *>(p), 4) != 4)
                return QByteArray();
            return in.read(qFromBigEndian<quint32>(p));
        };
        // Must be read before the loop, or the IV would be taken for the first encrypted block.
        const QByteArray iv = readItem();
        Md5 plainDigest, encryptedDigest;
        forever
        {
            const QByteArray encrypted = readItem();
            if (encrypted.isEmpty())
                break;
            encryptedDigest.add(encrypted);
            const QByteArray plain = qUncompress(aes(s_Fixture->key, iv, encrypted, false));
            plainDigest.add(plain);
            out.write(plain);
        }
        benchmark::DoNotOptimize(plainDigest.final());
        benchmark::DoNotOptimize(encryptedDigest.final());
    }
    state.SetBytesProcessed(state.iterations() * cContentSize);
}

// One primitive alone on one core over the random blob's bytes, for the MB/s beside the decode:
// MD5, SHA-256, and AES-256-CBC decrypting and encrypting.
void primitive(benchmark::State &state, const char *name)
{
    QFile file(s_Fixture->randomBlob);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.read(cContentSize);
    const QByteArray iv(16, 'v');
    // A QByteArray, so that == compares the text and not the pointers. A name other than md5 and
    // sha256 goes to the AES branch, where everything but aes_encrypt decrypts.
    const QByteArray which(name);
    for (auto _ : state) {
        if (which == "md5" || which == "sha256") {
            EVP_MD_CTX *ctx = EVP_MD_CTX_new();
            EVP_DigestInit_ex(ctx, which == "md5" ? EVP_md5() : EVP_sha256(), nullptr);
            for (qint64 at = 0; at < bytes.size(); at += cBlock)
                EVP_DigestUpdate(ctx, bytes.constData() + at, size_t(qMin(cBlock, bytes.size() - at)));
            // Large enough for either digest, 16 bytes for MD5 or 32 for SHA-256.
            unsigned char d[EVP_MAX_MD_SIZE];
            unsigned int n = 0;
            EVP_DigestFinal_ex(ctx, d, &n);
            EVP_MD_CTX_free(ctx);
            benchmark::DoNotOptimize(d);
        } else {
            // Whole 16-byte blocks: the padding is no part of the measure.
            for (qint64 at = 0; at + cBlock <= bytes.size(); at += cBlock)
                benchmark::DoNotOptimize(aes(s_Fixture->key, iv,
                    QByteArray::fromRawData(bytes.constData() + at, int(cBlock)), which == "aes_encrypt"));
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// Packs and restores one file, leaving the blob and a .restored file beside it. The result becomes
// the exit code: 1 if packing fails, 2 if restoring fails, 3 if the fingerprints differ, 0
// otherwise.
int convertOnce(const QString &source, const QString &blob)
{
    QScopedPointer<CBlobConverter> converter(makeConverter());
    // Both start empty, and the same key variable goes on to blobToFile, so restoring uses
    // whatever key packing left in it.
    QByteArray key, iv;
    bool compressed = false;
    qint64 size = 0;
    CBlobConverter::TFingerprints there, back;
    QElapsedTimer timer;
    timer.start();
    if (!converter->fileToBlob(source, blob, key, iv, compressed, size, there, true, true, true))
        return 1;
    // restart returns the packing time and sets the timer to zero, so elapsed below covers the
    // restoring alone.
    const qint64 packedMs = timer.restart();
    if (!converter->blobToFile(blob, blob + QStringLiteral(".restored"), key, back, true, true, true, true))
        return 2;
    std::printf("packed in %lld ms, restored in %lld ms\n", packedMs, timer.elapsed());
    // Compared crosswise: the first fingerprint of packing against the second of restoring.
    return there.first == back.second ? 0 : 3;
}

} // namespace

// The arguments after the case name are randomContent and parallel. Real time is used because the
// CPU time of the main thread would leave out the work done in worker threads. Each raw run stands
// beside the converter runs on the same content.
BENCHMARK_CAPTURE(fileToBlob, text, false, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(fileToBlob, text_serial, false, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(rawEncode, text, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(fileToBlob, random, true, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(fileToBlob, random_serial, true, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(rawEncode, random, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(blobToFile, text, false, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(blobToFile, text_serial, false, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(rawDecode, text, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(blobToFile, random, true, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(blobToFile, random_serial, true, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(rawDecode, random, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(streamingDecode, text, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(streamingDecode, random, true)->Unit(benchmark::kMillisecond)->UseRealTime();
// The second argument is only the label in the output; the string is what primitive uses to choose
// the algorithm.
BENCHMARK_CAPTURE(primitive, md5, "md5")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(primitive, sha256, "sha256")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(primitive, aes_decrypt, "aes_decrypt")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(primitive, aes_encrypt, "aes_encrypt")->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    // Declared first so that QCA is ready before any key is generated and is shut down last.
    QCA::Initializer qcaInitializer;
    QCoreApplication app(argc, argv);
    // Leaves before the fixture is made, so a memory measurement sees only the one conversion and
    // no test files are written.
    if (argc == 4 && std::strcmp(argv[1], "--convert") == 0)
        return convertOnce(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    Fixture fixture;
    makeBlobs(fixture);
    // Has to be set before the benchmarks run, and after the blobs exist.
    s_Fixture = &fixture;
    // Takes the benchmark library's own options, such as a filter, out of the arguments.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    s_Fixture = nullptr;
    return 0;
}
