// The WebDAV transfer engine against a private Apache mod_dav, beside curl making the
// same requests to the same server:
//  - a 1 GiB blob uploaded and downloaded through the blob recipes, from and into a
//    file: time per transfer and the growth of the process's peak memory while it runs
//    (the body streams through the bounded read buffer, never lies in memory whole);
//    curl makes one PUT (-T) and one GET (-o) over HTTP/1.1; the download also with its
//    SHA-256 read from the file afterwards (/1) and taken on the way in (/2); a real blob
//    of 1 GiB of random content downloaded and its content restored, after the download (/0)
//    or decoded on the way in beside it (/1);
//  - the same blob written up as a part in ranges of N MiB (the argument), each a PUT of its
//    own at its offset with the part's size checked before and after, then moved to its
//    name: what writing a blob up while it is packed costs beside the one stream;
//  - 1 GiB of random content packed into a blob as the archiver packs it and uploaded: packed
//    first and then sent in one stream (/0), or packed on a thread of its own while what is
//    packed is written up as a part in ranges as each N MiB (the argument) are reported, the
//    rest and the move after the packing (/N): what sending a blob while it is made saves;
//  - 10,000 blobs of 4 KiB uploaded one after the other through the blob recipe, and
//    curl uploading the same files in one process with one URL each, so that it keeps
//    its connection like the engine does; and curl making the same requests the recipe
//    makes for each file, for a comparison request by request.
// Every run starts on an empty depot folder and is timed alone (manual time).
#include "BenchDav.h"
#include "WebDavSupport.h"

#include "ReaderWriter/HostServerCom/CDigestingFile.h"
#include "ReaderWriter/HostServerCom/CWebDAV2.h"
#include "ReaderWriter/HostServerCom/CWebDAVLayout.h"
#include "TestSupport.h"
#include "UserHome.h"
#include "cryptography/CBlobConverter.h"
#include "cryptography/CStreamingDecoder.h"
#include "threading/LogMessageTemplate.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace {

const qint64 cBenchBlobSize = qint64(1024) * 1024 * 1024;
const QString cBenchBlobId = QStringLiteral("0123456789ABCDEFBEN_1");
// A real blob of 1 GiB of random content, packed under a key as the archiver packs it.
const QString cSealedBlobId = QStringLiteral("0123456789ABCDEFBEN_2");
const quint64 cSealedBlockSize = 4194304;
const int cSmallCount = 10000;
const int cSmallSize = 4096;
// Small blobs spread over this many depot folders, as random ids would.
const int cSmallFolders = 100;

struct SWebDavBench
{
    std::unique_ptr<TestSupport::TempDir> dir;
    std::unique_ptr<CApacheDav> apache;
    QString source;
    QStringList smallSources;
};

void writeBenchSource(const QString &path, qint64 size, int seed)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray block(int(qMin<qint64>(size, 1024 * 1024)), '\0');
    for (qint64 written = 0; written < size; written += block.size()) {
        for (int i = 0; i < block.size(); i += 512)
            block[i] = char((written / 512 + i + seed) & 0xff);
        if (file.write(block.constData(), qMin<qint64>(block.size(), size - written)) < 0)
            qFatal("cannot write %s", qPrintable(path));
    }
}

SWebDavBench &webDavBench()
{
    static SWebDavBench b;
    if (!b.apache) {
        BenchSupport::startBenchDav(b.dir, b.apache);
        b.source = b.dir->filePath(QStringLiteral("source.bin"));
        writeBenchSource(b.source, cBenchBlobSize, 0);
        QDir().mkpath(b.dir->filePath(QStringLiteral("small")));
        for (int i = 0; i < cSmallCount; ++i) {
            b.smallSources << b.dir->filePath(QStringLiteral("small/%1.bin").arg(i));
            writeBenchSource(b.smallSources.last(), cSmallSize, i);
        }
    }
    return b;
}

// Peak resident memory in KiB since the last reset.
qint64 peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

QUrl depotUrl(const CApacheDav &apache, const CPath &path)
{
    QUrl url = apache.url(QStringLiteral("open"));
    url.setPath(url.path() + path.toString());
    return url;
}

QString smallBlobId(int index)
{
    return QStringLiteral("0123456789ABCDEF%1S%2")
        .arg(index % cSmallFolders, 3, 10, QLatin1Char('0'))
        .arg(index);
}

bool runEngine(CWebDAV2 &engine, const std::function<void()> &operation)
{
    QEventLoop loop;
    bool failed = true;
    const QMetaObject::Connection done
        = QObject::connect(&engine, &CWebDAV2::requestFinished, &loop, [&](bool error) {
              failed = error;
              loop.quit();
          });
    operation();
    loop.exec();
    QObject::disconnect(done);
    return !failed;
}

// curl over HTTP/1.1, silent, failing on an HTTP error; its answers go nowhere.
bool runCurl(const QStringList &arguments, bool failOnError = true)
{
    QProcess curl;
    curl.setStandardOutputFile(QProcess::nullDevice());
    QStringList all {QStringLiteral("--http1.1"), QStringLiteral("-s")};
    if (failOnError)
        all << QStringLiteral("-f");
    curl.start(QStringLiteral("curl"), all + arguments);
    return curl.waitForFinished(-1) && curl.exitStatus() == QProcess::NormalExit && curl.exitCode() == 0;
}

// The depot folder emptied, outside the timed part.
void cleanDepot(SWebDavBench &b)
{
    b.apache->clean();
}

qint64 storedSize(const SWebDavBench &b, const CPath &path)
{
    return QFileInfo(b.apache->folder(QStringLiteral("open")) + QLatin1Char('/') + path.toString()).size();
}

int storedFiles(const SWebDavBench &b, const QString &folder)
{
    int n = 0;
    QDirIterator it(b.apache->folder(QStringLiteral("open")) + QLatin1Char('/') + folder, QDir::Files,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileInfo().size() == cSmallSize)
            ++n;
    }
    return n;
}

// ---- 1 GiB blob -----------------------------------------------------------------------------

// One timed upload of the 1 GiB source per iteration onto an empty depot, with the growth of
// the peak memory while it ran; the run fails unless the blob is stored whole.
void timeBlobUpload(benchmark::State &state, SWebDavBench &b, const CPath &blob,
    const std::function<bool(CWebDAV2 &, QFile &)> &upload)
{
    for (auto _ : state) {
        cleanDepot(b);
        QFile file(b.source);
        file.open(QIODevice::ReadOnly);
        CWebDAV2 engine;
        resetPeak();
        const qint64 before = peakKiB();
        QElapsedTimer timer;
        timer.start();
        const bool ok = upload(engine, file);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.counters["peak_growth_MiB"] = double(peakKiB() - before) / 1024.0;
        if (!ok || storedSize(b, blob) != cBenchBlobSize) {
            state.SkipWithError("upload failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * cBenchBlobSize);
}

void BM_WebDavUploadBlob(benchmark::State &state)
{
    SWebDavBench &b = webDavBench();
    const CPath blob = CWebDAVLayout::blobPath(cBenchBlobId);
    timeBlobUpload(state, b, blob, [&](CWebDAV2 &engine, QFile &file) {
        return runEngine(engine, [&] { engine.uploadBlob(&file, CTransferUrl2(depotUrl(*b.apache, blob))); });
    });
}

void BM_WebDavUploadBlobInRanges(benchmark::State &state)
{
    SWebDavBench &b = webDavBench();
    const CPath blob = CWebDAVLayout::blobPath(cBenchBlobId);
    const CPath part = blob + CPath(QStringLiteral("_part"));
    const qint64 range = qint64(state.range(0)) * 1024 * 1024;
    timeBlobUpload(state, b, blob, [&](CWebDAV2 &engine, QFile &file) {
        bool ok = true;
        for (qint64 offset = 0; ok && offset < cBenchBlobSize; offset += range) {
            const qint64 length = qMin(range, cBenchBlobSize - offset);
            ok = runEngine(engine, [&] {
                engine.appendBlobPart(&file, offset, length, CTransferUrl2(depotUrl(*b.apache, part)));
            });
        }
        return ok && runEngine(engine, [&] {
            engine.completeBlobPart(
                &file, CTransferUrl2(depotUrl(*b.apache, part)), CTransferUrl2(depotUrl(*b.apache, blob)));
        });
    });
}

void BM_CurlUploadBlob(benchmark::State &state)
{
    SWebDavBench &b = webDavBench();
    const CPath blob = CWebDAVLayout::blobPath(cBenchBlobId);
    for (auto _ : state) {
        cleanDepot(b);
        QDir().mkpath(b.apache->folder(QStringLiteral("open")) + QLatin1Char('/') + blob.parent().toString());
        b.apache->handOver(b.apache->folder(QStringLiteral("open")) + QStringLiteral("/data"));
        QElapsedTimer timer;
        timer.start();
        const bool ok = runCurl({QStringLiteral("-T"), b.source, depotUrl(*b.apache, blob).toString()});
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!ok || storedSize(b, blob) != cBenchBlobSize) {
            state.SkipWithError("curl upload failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * cBenchBlobSize);
}

// The blob on the depot for the downloads.
bool placeBlob(SWebDavBench &b)
{
    const CPath blob = CWebDAVLayout::blobPath(cBenchBlobId);
    if (storedSize(b, blob) == cBenchBlobSize)
        return true;
    QFile file(b.source);
    file.open(QIODevice::ReadOnly);
    CWebDAV2 engine;
    return runEngine(engine, [&] { engine.uploadBlob(&file, CTransferUrl2(depotUrl(*b.apache, blob))); });
}

// One timed download of `size` bytes from `url` into the open `file`, `after` (the work on what
// arrived, false when it failed) within the time; the growth of the peak memory as a counter.
bool timeDownload(benchmark::State &state, const CTransferUrl2 &url, QFile &file, qint64 size,
    const std::function<bool(bool downloaded)> &after)
{
    CWebDAV2 engine;
    resetPeak();
    const qint64 before = peakKiB();
    QElapsedTimer timer;
    timer.start();
    bool ok = runEngine(engine, [&] { engine.download(url, &file, size); });
    file.flush();
    ok = after(ok);
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    state.counters["peak_growth_MiB"] = double(peakKiB() - before) / 1024.0;
    return ok;
}

// Argument 0: the download alone; 1: then its SHA-256 read from the file (a second pass);
// 2: the SHA-256 taken on the way in, as a blob download does.
void BM_WebDavDownloadBlob(benchmark::State &state)
{
    const int digest = int(state.range(0));
    SWebDavBench &b = webDavBench();
    if (!placeBlob(b)) {
        state.SkipWithError("upload failed");
        return;
    }
    const CTransferUrl2 url(depotUrl(*b.apache, CWebDAVLayout::blobPath(cBenchBlobId)));
    const QString target = b.dir->filePath(QStringLiteral("target.part"));
    for (auto _ : state) {
        QFile::remove(target);
        std::unique_ptr<QFile> owned(
            digest == 2 ? new CDigestingFile(target, CHasher::eSHA256) : new QFile(target));
        QFile &file = *owned;
        file.open(QIODevice::WriteOnly);
        QByteArray sha256;
        const bool ok = timeDownload(state, url, file, cBenchBlobSize, [&](bool downloaded) {
            if (digest == 1)
                return downloaded && CHasher::generateFileHash(target, sha256, CHasher::eSHA256);
            if (digest == 2)
                sha256 = static_cast<CDigestingFile &>(file).finishDigest(file.size());
            return downloaded;
        });
        if (digest != 0 && sha256.size() != 32) {
            state.SkipWithError("no digest");
            return;
        }
        if (!ok || file.size() != cBenchBlobSize) {
            state.SkipWithError("download failed");
            return;
        }
    }
    QFile::remove(target);
    state.SetBytesProcessed(state.iterations() * cBenchBlobSize);
}

struct SSealedBlob
{
    QByteArray key;
    bool compressed = false;
    qint64 size = 0;
};

// A converter set up as the archiver's.
std::unique_ptr<CBlobConverter> makeSealingConverter()
{
    return std::make_unique<CBlobConverter>(cSealedBlockSize, CCompressionSettings(5242880, 1, QString()),
        CEncryptionSettings(
            CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7),
        CHasher::eMD5);
}

CBlobConverter &sealedConverter()
{
    static const std::unique_ptr<CBlobConverter> converter = makeSealingConverter();
    return *converter;
}

// 1 GiB of random content from `seed`.
bool writeRandomFile(const QString &path, quint32 seed)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QRandomGenerator random(seed);
    QVector<quint32> words(256 * 1024);
    for (qint64 written = 0; written < cBenchBlobSize; written += words.size() * 4) {
        random.fillRange(words.data(), words.size());
        if (file.write(reinterpret_cast<const char *>(words.constData()), words.size() * 4)
            != words.size() * 4)
            return false;
    }
    return true;
}

// Packs 1 GiB of random content into a blob and places it on the depot, once.
bool placeSealedBlob(SWebDavBench &b, SSealedBlob &sealed)
{
    static SSealedBlob made;
    if (made.size > 0) {
        sealed = made;
        return true;
    }
    const QString plain = b.dir->filePath(QStringLiteral("sealed.plain"));
    const QString packed = b.dir->filePath(QStringLiteral("sealed.blob"));
    if (!writeRandomFile(plain, 4711))
        return false;
    made.key = QByteArray(32, 'b');
    QByteArray key = made.key;
    QByteArray iv;
    const bool packedOk
        = sealedConverter().fileToBlob(plain, packed, key, iv, made.compressed, made.size, true);
    QFile::remove(plain);
    if (!packedOk)
        return false;
    QFile file(packed);
    file.open(QIODevice::ReadOnly);
    CWebDAV2 engine;
    const bool ok = runEngine(engine, [&] {
        engine.uploadBlob(&file, CTransferUrl2(depotUrl(*b.apache, CWebDAVLayout::blobPath(cSealedBlobId))));
    });
    file.close();
    QFile::remove(packed);
    if (!ok)
        return false;
    sealed = made;
    return true;
}

// A real blob downloaded with its SHA-256 on the way in, and its content restored: argument 0
// decodes it after the download (from the downloaded file), 1 decodes it on the way in beside
// the download, as a large blob's download does.
void BM_WebDavDownloadAndDecode(benchmark::State &state)
{
    const bool onTheWay = state.range(0) == 1;
    SWebDavBench &b = webDavBench();
    SSealedBlob sealed;
    if (!placeSealedBlob(b, sealed)) {
        state.SkipWithError("the blob could not be placed");
        return;
    }
    const CTransferUrl2 url(depotUrl(*b.apache, CWebDAVLayout::blobPath(cSealedBlobId)));
    const QString target = b.dir->filePath(QStringLiteral("sealed.part"));
    const QString decoded = b.dir->filePath(QStringLiteral("sealed.decoded"));
    for (auto _ : state) {
        QFile::remove(target);
        QFile::remove(decoded);
        CDigestingFile file(target, CHasher::eSHA256);
        if (onTheWay)
            file.setDecoder(
                std::make_unique<CStreamingDecoder>(sealed.key, sealed.compressed, sealed.size, decoded));
        file.open(QIODevice::WriteOnly);
        QByteArray sha256;
        QByteArray md5;
        const bool ok = timeDownload(state, url, file, sealed.size, [&](bool downloaded) {
            QElapsedTimer after;
            after.start();
            sha256 = file.finishDigest(file.size());
            std::unique_ptr<CStreamingDecoder> decoder = file.takeDecoder();
            if (onTheWay) {
                if (!downloaded || !decoder || !decoder->finish(file.size()))
                    return false;
                // Where the limit lies: the download waiting for the decoder (it is slower), the
                // decoder waiting for the download, and the decode's tail after the last byte came.
                state.counters["writerWaited_s"] = double(decoder->writerWaitedMs()) / 1000.0;
                state.counters["decoderWaited_s"] = double(decoder->decoderWaitedMs()) / 1000.0;
                state.counters["tail_s"] = double(after.nsecsElapsed()) / 1e9;
                md5 = decoder->contentFingerprint();
                decoder->release();
                return true;
            }
            CBlobConverter::TFingerprints fingerprints;
            const bool restored = downloaded
                && sealedConverter().blobToFile(
                    target, decoded, sealed.key, fingerprints, false, true, sealed.compressed, true);
            md5 = fingerprints.second;
            return restored;
        });
        if (!ok || sha256.size() != 32 || md5.size() != 16 || QFileInfo(decoded).size() != cBenchBlobSize) {
            state.SkipWithError("download or decode failed");
            return;
        }
    }
    QFile::remove(target);
    QFile::remove(decoded);
    state.SetBytesProcessed(state.iterations() * cBenchBlobSize);
}

// 1 GiB of random content to pack, written once.
QString randomPlain(SWebDavBench &b)
{
    static QString made;
    if (!made.isEmpty())
        return made;
    const QString plain = b.dir->filePath(QStringLiteral("random.plain"));
    if (writeRandomFile(plain, 815))
        made = plain;
    return made;
}

// What the packing thread tells the uploading one.
struct SPackedSoFar
{
    std::mutex mutex;
    std::condition_variable changed;
    QString file;
    qint64 written = 0;
    bool done = false;
    bool ok = false;
    qint64 blobSize = 0;
    double packSeconds = 0;
};

// Argument 0: packed, then uploaded in one stream; N: packed on a thread while each reported
// N MiB are appended to the part, then the rest appended and the part moved to its name.
void BM_WebDavPackAndUpload(benchmark::State &state)
{
    const qint64 range = qint64(state.range(0)) * 1024 * 1024;
    SWebDavBench &b = webDavBench();
    const QString plain = randomPlain(b);
    if (plain.isEmpty()) {
        state.SkipWithError("no source");
        return;
    }
    const CPath blob = CWebDAVLayout::blobPath(cBenchBlobId);
    const CTransferUrl2 blobUrl(depotUrl(*b.apache, blob));
    const CTransferUrl2 partUrl(depotUrl(*b.apache, blob + CPath(QStringLiteral("_part"))));
    const QString packed = b.dir->filePath(QStringLiteral("random.blob"));
    for (auto _ : state) {
        cleanDepot(b);
        QFile::remove(packed);
        const std::unique_ptr<CBlobConverter> converter = makeSealingConverter();
        SPackedSoFar so;
        if (range > 0) {
            converter->setPackedProgress(range, [&so](const QString &file, qint64 written) {
                const std::lock_guard<std::mutex> lock(so.mutex);
                so.file = file;
                so.written = written;
                so.changed.notify_all();
            });
        }
        CWebDAV2 engine;
        resetPeak();
        const qint64 before = peakKiB();
        QElapsedTimer timer;
        timer.start();
        std::thread packer([&] {
            QByteArray key(32, 'k');
            QByteArray iv;
            bool compressed = false;
            qint64 size = 0;
            CBlobConverter::TFingerprints prints;
            const bool ok
                = converter->fileToBlob(plain, packed, key, iv, compressed, size, prints, true, true, true);
            const std::lock_guard<std::mutex> lock(so.mutex);
            so.packSeconds = double(timer.nsecsElapsed()) / 1e9;
            so.ok = ok;
            so.blobSize = size;
            so.done = true;
            so.changed.notify_all();
        });
        // The part is read through the file being packed: it keeps its content when renamed.
        QFile file;
        qint64 sent = 0;
        bool ok = true;
        while (ok) {
            QString name;
            qint64 written = 0;
            {
                std::unique_lock<std::mutex> lock(so.mutex);
                so.changed.wait(lock, [&] { return so.done || so.written > sent; });
                if (so.written <= sent)
                    break;
                name = so.file;
                written = so.written;
            }
            if (!file.isOpen()) {
                file.setFileName(name);
                ok = file.open(QIODevice::ReadOnly);
            }
            ok = ok
                && runEngine(engine, [&] { engine.appendBlobPart(&file, sent, written - sent, partUrl); });
            sent = written;
        }
        packer.join();
        ok = ok && so.ok;
        if (ok && !file.isOpen()) {
            file.setFileName(packed);
            ok = file.open(QIODevice::ReadOnly);
        }
        if (ok && range == 0) {
            ok = runEngine(engine, [&] { engine.uploadBlob(&file, blobUrl); });
        } else if (ok) {
            if (sent < so.blobSize)
                ok = runEngine(
                    engine, [&] { engine.appendBlobPart(&file, sent, so.blobSize - sent, partUrl); });
            ok = ok && runEngine(engine, [&] { engine.completeBlobPart(&file, partUrl, blobUrl); });
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.counters["pack_s"] = so.packSeconds;
        state.counters["peak_growth_MiB"] = double(peakKiB() - before) / 1024.0;
        file.close();
        if (!ok || storedSize(b, blob) != so.blobSize) {
            state.SkipWithError("pack or upload failed");
            return;
        }
    }
    QFile::remove(packed);
    state.SetBytesProcessed(state.iterations() * cBenchBlobSize);
}

void BM_CurlDownloadBlob(benchmark::State &state)
{
    SWebDavBench &b = webDavBench();
    if (!placeBlob(b)) {
        state.SkipWithError("upload failed");
        return;
    }
    const QString url = depotUrl(*b.apache, CWebDAVLayout::blobPath(cBenchBlobId)).toString();
    const QString target = b.dir->filePath(QStringLiteral("curl-target.part"));
    for (auto _ : state) {
        QFile::remove(target);
        QElapsedTimer timer;
        timer.start();
        const bool ok = runCurl({QStringLiteral("-o"), target, url});
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!ok || QFileInfo(target).size() != cBenchBlobSize) {
            state.SkipWithError("curl download failed");
            return;
        }
    }
    QFile::remove(target);
    state.SetBytesProcessed(state.iterations() * cBenchBlobSize);
}

// ---- 10,000 blobs of 4 KiB ------------------------------------------------------------------

// One iteration per repetition: the counter is that run's own.
void setSmallCounters(benchmark::State &state, double seconds)
{
    state.counters["ms_per_upload"] = seconds * 1000.0 / cSmallCount;
    state.SetBytesProcessed(int64_t(state.iterations()) * cSmallCount * cSmallSize);
}

void BM_WebDavUploadSmall(benchmark::State &state)
{
    SWebDavBench &b = webDavBench();
    QList<CTransferUrl2> urls;
    for (int i = 0; i < cSmallCount; ++i)
        urls << CTransferUrl2(depotUrl(*b.apache, CWebDAVLayout::blobPath(smallBlobId(i))));
    double seconds = 0;
    for (auto _ : state) {
        cleanDepot(b);
        // One engine for all, as the protocol keeps it for its jobs.
        CWebDAV2 engine;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < cSmallCount; ++i) {
            QFile file(b.smallSources.at(i));
            file.open(QIODevice::ReadOnly);
            if (!runEngine(engine, [&] { engine.uploadBlob(&file, urls.at(i)); })) {
                state.SkipWithError("upload failed");
                return;
            }
        }
        seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        if (storedFiles(b, QStringLiteral("data")) != cSmallCount) {
            state.SkipWithError("uploads missing on the server");
            return;
        }
    }
    setSmallCounters(state, seconds);
}

// Empty depot folders for curl, which makes none, outside the timed part.
void prepareSmallFolders(SWebDavBench &b)
{
    cleanDepot(b);
    for (int f = 0; f < cSmallFolders; ++f) {
        QDir().mkpath(b.apache->folder(QStringLiteral("open")) + QLatin1Char('/')
            + CWebDAVLayout::blobFolder(smallBlobId(f)).toString());
    }
    b.apache->handOver(b.apache->folder(QStringLiteral("open")) + QStringLiteral("/data"));
}

// One curl process over a config file: its transfers share the kept-alive connection.
void runCurlSmall(benchmark::State &state, const QStringList &config, const QString &name, bool failOnError)
{
    SWebDavBench &b = webDavBench();
    const QString configPath = b.dir->filePath(name);
    QFile configFile(configPath);
    configFile.open(QIODevice::WriteOnly | QIODevice::Truncate);
    configFile.write(config.join(QLatin1Char('\n')).toUtf8());
    configFile.close();
    double seconds = 0;
    for (auto _ : state) {
        prepareSmallFolders(b);
        QElapsedTimer timer;
        timer.start();
        const bool ok = runCurl({QStringLiteral("-K"), configPath}, failOnError);
        seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        if (!ok || storedFiles(b, QStringLiteral("data")) != cSmallCount) {
            state.SkipWithError("curl uploads failed");
            return;
        }
    }
    setSmallCounters(state, seconds);
}

// A plain PUT per file.
void BM_CurlUploadSmall(benchmark::State &state)
{
    SWebDavBench &b = webDavBench();
    QStringList config;
    for (int i = 0; i < cSmallCount; ++i) {
        config << QStringLiteral("upload-file = \"%1\"").arg(b.smallSources.at(i))
               << QStringLiteral("url = \"%1\"")
                      .arg(depotUrl(*b.apache, CWebDAVLayout::blobPath(smallBlobId(i))).toString());
    }
    runCurlSmall(state, config, QStringLiteral("curl-small.cfg"), true);
}

// The requests the blob recipe makes when the folder exists: the folder's listing, both
// deletions (answered 404), the PUT under the temporary name, the MOVE and the check of the
// first bytes.
void BM_CurlUploadSmallAsRecipe(benchmark::State &state)
{
    SWebDavBench &b = webDavBench();
    const QString propfind = b.dir->filePath(QStringLiteral("propfind.xml"));
    QFile body(propfind);
    body.open(QIODevice::WriteOnly | QIODevice::Truncate);
    body.write(
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:propfind xmlns:D=\"DAV:\"><D:prop><D:displayname/>"
        "<D:getcontentlength/><D:getcontenttype/><D:resourcetype/></D:prop></D:propfind>");
    body.close();
    QStringList config;
    for (int i = 0; i < cSmallCount; ++i) {
        const CPath blob = CWebDAVLayout::blobPath(smallBlobId(i));
        const QString url = depotUrl(*b.apache, blob).toString();
        const QString part = url + QStringLiteral("_part");
        if (i > 0)
            config << QStringLiteral("next");
        config << QStringLiteral("url = \"%1\"").arg(depotUrl(*b.apache, blob.parent()).toString())
               << QStringLiteral("request = \"PROPFIND\"") << QStringLiteral("header = \"Depth: 0\"")
               << QStringLiteral("data-binary = \"@%1\"").arg(propfind) << QStringLiteral("next")
               << QStringLiteral("url = \"%1\"").arg(part) << QStringLiteral("request = \"DELETE\"")
               << QStringLiteral("next") << QStringLiteral("url = \"%1\"").arg(url)
               << QStringLiteral("request = \"DELETE\"") << QStringLiteral("next")
               << QStringLiteral("upload-file = \"%1\"").arg(b.smallSources.at(i))
               << QStringLiteral("url = \"%1\"").arg(part) << QStringLiteral("next")
               << QStringLiteral("url = \"%1\"").arg(part) << QStringLiteral("request = \"MOVE\"")
               << QStringLiteral("header = \"Destination: %1\"").arg(url)
               << QStringLiteral("header = \"Overwrite: F\"") << QStringLiteral("next")
               << QStringLiteral("url = \"%1\"").arg(url) << QStringLiteral("range = \"0-49\"");
    }
    // The deletions are answered 404 by design: no failing on HTTP errors here.
    runCurlSmall(state, config, QStringLiteral("curl-small-recipe.cfg"), false);
}

} // namespace

#define QV_WEBDAV_BENCH(name)                                                                                \
    BENCHMARK(name)                                                                                          \
        ->Unit(benchmark::kMillisecond)                                                                      \
        ->UseManualTime()                                                                                    \
        ->Iterations(1)                                                                                      \
        ->Repetitions(3)                                                                                     \
        ->ReportAggregatesOnly(true)

QV_WEBDAV_BENCH(BM_WebDavUploadBlob);
QV_WEBDAV_BENCH(BM_WebDavUploadBlobInRanges)->Arg(16)->Arg(64);
QV_WEBDAV_BENCH(BM_CurlUploadBlob);
QV_WEBDAV_BENCH(BM_WebDavPackAndUpload)->Arg(0)->Arg(16)->Arg(64);
QV_WEBDAV_BENCH(BM_WebDavDownloadBlob)->Arg(0)->Arg(1)->Arg(2);
QV_WEBDAV_BENCH(BM_CurlDownloadBlob);
QV_WEBDAV_BENCH(BM_WebDavDownloadAndDecode)->Arg(0)->Arg(1);
QV_WEBDAV_BENCH(BM_WebDavUploadSmall);
QV_WEBDAV_BENCH(BM_CurlUploadSmall);
QV_WEBDAV_BENCH(BM_CurlUploadSmallAsRecipe);

int main(int argc, char **argv)
{
    return BenchSupport::runQuietBenchmarks(argc, argv);
}
