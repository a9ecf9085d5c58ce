// A 256 MiB blob uploaded to and downloaded from a private Apache mod_dav through
// the WebDAV transfer engine, from and into a file: time per transfer and the
// growth of the process's peak memory while it runs (the body streams through
// the read buffer and never lies in memory as a whole).
#include "WebDavSupport.h"

#include "ReaderWriter/HostServerCom/CWebDAV2.h"
#include "ReaderWriter/HostServerCom/CWebDAVLayout.h"
#include "TestSupport.h"
#include "UserHome.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const qint64 cBenchBlobSize = 256 * 1024 * 1024;
const QString cBenchBlobId = QStringLiteral("0123456789ABCDEFBEN_1");

struct SWebDavBench
{
    std::unique_ptr<TestSupport::TempDir> dir;
    std::unique_ptr<CApacheDav> apache;
    QString source;
};

SWebDavBench &webDavBench()
{
    static SWebDavBench b;
    if (!b.apache) {
        b.dir.reset(new TestSupport::TempDir);
        TestSupport::redirectHome(*b.dir);
        b.apache.reset(new CApacheDav);
        if (!b.apache->start())
            qFatal("apache did not start: %s", qPrintable(b.apache->errorText()));
        b.source = b.dir->filePath(QStringLiteral("source.bin"));
        QFile file(b.source);
        file.open(QIODevice::WriteOnly);
        QByteArray block(1024 * 1024, '\0');
        for (qint64 written = 0; written < cBenchBlobSize; written += block.size()) {
            for (int i = 0; i < block.size(); i += 4096)
                block[i] = char((written / 4096 + i) & 0xff);
            file.write(block);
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

CTransferUrl2 benchBlobUrl(const CApacheDav &apache)
{
    QUrl url = apache.url(QStringLiteral("open"));
    url.setPath(url.path() + CWebDAVLayout::blobPath(cBenchBlobId).toString());
    return CTransferUrl2(url);
}

bool runEngine(CWebDAV2 &engine, const std::function<void()> &operation)
{
    QEventLoop loop;
    bool failed = true;
    QObject::connect(&engine, &CWebDAV2::requestFinished, &loop, [&](bool error) {
        failed = error;
        loop.quit();
    });
    operation();
    loop.exec();
    return !failed;
}

void BM_WebDavUploadBlob(benchmark::State &state)
{
    SWebDavBench &b = webDavBench();
    for (auto _ : state) {
        QFile file(b.source);
        file.open(QIODevice::ReadOnly);
        CWebDAV2 engine;
        resetPeak();
        const qint64 before = peakKiB();
        if (!runEngine(engine, [&] { engine.uploadBlob(&file, benchBlobUrl(*b.apache)); }))
            state.SkipWithError("upload failed");
        state.counters["peak_growth_MiB"] = double(peakKiB() - before) / 1024.0;
    }
    state.SetBytesProcessed(state.iterations() * cBenchBlobSize);
}

void BM_WebDavDownloadBlob(benchmark::State &state)
{
    SWebDavBench &b = webDavBench();
    {
        QFile file(b.source);
        file.open(QIODevice::ReadOnly);
        CWebDAV2 engine;
        if (!runEngine(engine, [&] { engine.uploadBlob(&file, benchBlobUrl(*b.apache)); }))
            state.SkipWithError("upload failed");
    }
    const QString target = b.dir->filePath(QStringLiteral("target.part"));
    for (auto _ : state) {
        QFile::remove(target);
        QFile file(target);
        file.open(QIODevice::WriteOnly);
        CWebDAV2 engine;
        resetPeak();
        const qint64 before = peakKiB();
        if (!runEngine(engine, [&] { engine.download(benchBlobUrl(*b.apache), &file, cBenchBlobSize); }))
            state.SkipWithError("download failed");
        state.counters["peak_growth_MiB"] = double(peakKiB() - before) / 1024.0;
        if (file.size() != cBenchBlobSize)
            state.SkipWithError("short download");
    }
    state.SetBytesProcessed(state.iterations() * cBenchBlobSize);
}

} // namespace

BENCHMARK(BM_WebDavUploadBlob)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WebDavDownloadBlob)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
