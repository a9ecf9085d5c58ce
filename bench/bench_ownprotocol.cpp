// Uploads and downloads of 64 MiB over the own hosting protocol to its test server
// (in a thread of its own), beside curl doing the same requests to the same server
// in the same run: blocks of 256,000 bytes and of 2 MiB. Measured three ways: the
// transfers as the scheduler runs them (CUpload, CDownload with a blob object: the
// file read and hashed, or written, hashed and renamed), the protocol driven
// directly from memory (a login, one request per block, each waited for; uploads
// carry the MD5 of the whole with the last block and close their connection), and
// curl, plain and "checked" (the same digest computed from the file, a download
// written to a file and hashed). Small requests with a body on a kept-alive
// connection show the cost of one request.
#include "OwnServerSupport.h"
#include "OwnTransferSupport.h"

#include "ReaderWriter/HostServerCom/CDownload.h"
#include "ReaderWriter/HostServerCom/CHostServerTransferData.h"
#include "ReaderWriter/HostServerCom/CHttp.h"
#include "ReaderWriter/HostServerCom/CKeyCode.h"
#include "ReaderWriter/HostServerCom/CUpload.h"
#include "TestSupport.h"
#include "UserHome.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const QByteArray cBenchPassword = "0102A00F0102A00F";
const int cObjectSize = 64 * 1024 * 1024;

struct SBench
{
    std::unique_ptr<TestSupport::TempDir> dir;
    QThread thread;
    COwnServer *server = nullptr;
    QByteArray content;
    QByteArray md5;
    QString sourcePath;
};

SBench &bench()
{
    static SBench b;
    if (!b.server) {
        b.dir.reset(new TestSupport::TempDir);
        TestSupport::redirectHome(*b.dir);
        OwnServer::setSetting(QStringLiteral("communication/timeout"), 600000);
        b.content.resize(cObjectSize);
        for (int i = 0; i < cObjectSize; ++i)
            b.content[i] = char((i * 131 + i / 4099) & 0xff);
        b.md5 = QCryptographicHash::hash(b.content, QCryptographicHash::Md5);
        b.sourcePath = b.dir->filePath(QStringLiteral("source.bin"));
        QFile source(b.sourcePath);
        if (!source.open(QIODevice::WriteOnly) || source.write(b.content) != b.content.size())
            qFatal("source file not written");
        source.close();
        b.server = new COwnServer;
        b.server->addSpace(QStringLiteral("alpha"), cBenchPassword, 7);
        b.server->setOpenWrites(true);
        b.server->putFile(QStringLiteral("alpha"), QStringLiteral("big"), b.content);
        b.server->moveToThread(&b.thread);
        b.thread.start();
        bool started = false;
        QMetaObject::invokeMethod(
            b.server, [&started, &b]() { started = b.server->start(); }, Qt::BlockingQueuedConnection);
        if (!started)
            qFatal("test server did not start");
    }
    return b;
}

QString objectUrl(const QString &name)
{
    return bench().server->url(QStringLiteral("qv2"), QStringLiteral("alpha"), name);
}

QString plainUrl(const QString &name)
{
    return QStringLiteral("http://127.0.0.1:%1/alpha/%2?K1RID=7").arg(bench().server->port()).arg(name);
}

void BM_OwnUpload(benchmark::State &state)
{
    const int blockSize = int(state.range(0));
    SBench &b = bench();
    int requests = 0;
    for (auto _ : state) {
        auto http = OwnServer::makeHttp();
        COutcomeRecorder recorder(http.get());
        QByteArray session;
        QByteArray keyCode;
        if (!OwnServer::login(
                http.get(), recorder, objectUrl(QStringLiteral("up")), cBenchPassword, session, keyCode)) {
            state.SkipWithError("login failed");
            return;
        }
        requests = 1;
        for (int position = 0; position < cObjectSize; position += blockSize) {
            QByteArray block = b.content.mid(position, blockSize);
            const bool last = position + blockSize >= cObjectSize;
            http->upload(quint64(position), quint64(block.size()),
                CTransferUrl2(objectUrl(QStringLiteral("up"))),
                OwnServer::writeData(session, keyCode, last ? b.md5 : QByteArray()), block, true, false);
            ++requests;
            if (!recorder.waitFor(requests, 600000)
                || recorder.last().name != QLatin1String("doUploadComplete")
                || !CKeyCode::compute(
                    recorder.last().keyCode, QString::fromLatin1(cBenchPassword), keyCode)) {
                static QByteArray why;
                why = QStringLiteral("upload failed at %1: %2 %3")
                          .arg(position)
                          .arg(recorder.last().name)
                          .arg(recorder.last().error)
                          .toUtf8();
                state.SkipWithError(why.constData());
                return;
            }
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * cObjectSize);
    state.counters["requests"] = requests;
}

void BM_OwnDownload(benchmark::State &state)
{
    const int blockSize = int(state.range(0));
    int requests = 0;
    for (auto _ : state) {
        auto http = OwnServer::makeHttp();
        COutcomeRecorder recorder(http.get());
        qint64 received = 0;
        requests = 0;
        while (received < cObjectSize) {
            recorder.clear();
            http->download(quint64(received), quint64(blockSize),
                CTransferUrl2(objectUrl(QStringLiteral("big"))), false);
            ++requests;
            if (!recorder.waitFor(1, 600000) || recorder.last().name != QLatin1String("doDownloadComplete")) {
                state.SkipWithError("download failed");
                return;
            }
            received += recorder.last().data.size();
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * cObjectSize);
    state.counters["requests"] = requests;
}

// The same transfers as the scheduler runs them: CUpload (login, blocks, the measuring
// one-byte download) and CDownload (ranges into a temporary file, checked by size and
// fingerprint, then renamed) with a blob object over the own protocol.
// Runs one transfer to its end; false (the benchmark skipped) unless it finished.
bool runTransfer(ITransfer *transfer, benchmark::State &state)
{
    CTransferRecorder recorder(transfer);
    transfer->processObject();
    const bool done = recorder.waitFor(1, 600000) && recorder.last() == QLatin1String("finished");
    OwnTransfer::finish(transfer);
    if (!done) {
        static QByteArray why;
        why = ("transfer: " + recorder.outcomes().join(QLatin1Char(','))).toUtf8();
        state.SkipWithError(why.constData());
    }
    return done;
}

void BM_TransferUpload(benchmark::State &state)
{
    const quint64 blockSize = quint64(state.range(0));
    SBench &b = bench();
    for (auto _ : state) {
        if (!runTransfer(
                OwnTransfer::makeUpload(objectUrl(QStringLiteral("tup")), b.sourcePath, blockSize), state))
            return;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * cObjectSize);
    // Login, the blocks, the measuring download.
    state.counters["requests"] = double(2 + (quint64(cObjectSize) + blockSize - 1) / blockSize);
}

void BM_TransferDownload(benchmark::State &state)
{
    const quint64 blockSize = quint64(state.range(0));
    SBench &b = bench();
    const QString target = b.dir->filePath(QStringLiteral("download.bin"));
    for (auto _ : state) {
        QFile::remove(target);
        QFile::remove(CDownload::temporaryPathFor(target));
        if (!runTransfer(OwnTransfer::makeDownload(objectUrl(QStringLiteral("big")), target,
                             quint64(cObjectSize), blockSize, b.md5),
                state))
            return;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * cObjectSize);
    // The ranges, and the empty one past the end when the size is a multiple of the block.
    state.counters["requests"] = double(quint64(cObjectSize) / blockSize + 1);
}

QByteArray md5OfFile(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QByteArray();
    return hash.result();
}

// curl with the same requests: one process, one request per block, connections kept
// where the protocol keeps them.
bool runCurl(const QStringList &config, const QString &configPath, const QString &outputPath = QString())
{
    QFile file(configPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(config.join(QLatin1Char('\n')).toUtf8());
    file.close();
    QProcess curl;
    if (!outputPath.isEmpty())
        curl.setStandardOutputFile(outputPath);
    curl.start(QStringLiteral("curl"),
        {QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("-K"), configPath});
    return curl.waitForFinished(600000) && curl.exitStatus() == QProcess::NormalExit && curl.exitCode() == 0;
}

void BM_CurlUpload(benchmark::State &state)
{
    const int blockSize = int(state.range(0));
    SBench &b = bench();
    QStringList config;
    for (int position = 0, index = 0; position < cObjectSize; position += blockSize, ++index) {
        const QString blockPath = b.dir->filePath(QStringLiteral("block%1").arg(index));
        QFile block(blockPath);
        block.open(QIODevice::WriteOnly | QIODevice::Truncate);
        block.write(b.content.mid(position, blockSize));
        block.close();
        if (index > 0)
            config << QStringLiteral("next");
        config << QStringLiteral("url = \"%1\"").arg(plainUrl(QStringLiteral("curlup")))
               << QStringLiteral("upload-file = \"%1\"").arg(blockPath)
               << QStringLiteral("output = \"/dev/null\"")
               << QStringLiteral("header = \"Connection: Close\"");
        if (position > 0)
            config << QStringLiteral("header = \"Seek-Pos: %1\"").arg(position);
        if (position + blockSize >= cObjectSize)
            config << QStringLiteral("header = \"K1MD5Check: %1\"").arg(QString::fromLatin1(b.md5.toHex()));
    }
    const bool checked = state.range(1) != 0;
    for (auto _ : state) {
        // Checked: the client also computes the digest the depot checks, from the file.
        if (checked && md5OfFile(b.sourcePath) != b.md5) {
            state.SkipWithError("digest differs");
            return;
        }
        if (!runCurl(config, b.dir->filePath(QStringLiteral("curl-up.cfg")))) {
            state.SkipWithError("curl failed");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * cObjectSize);
}

void BM_CurlDownload(benchmark::State &state)
{
    const int blockSize = int(state.range(0));
    const bool checked = state.range(1) != 0;
    SBench &b = bench();
    QStringList config;
    for (int position = 0; position < cObjectSize; position += blockSize) {
        if (position > 0)
            config << QStringLiteral("next");
        config << QStringLiteral("url = \"%1\"").arg(plainUrl(QStringLiteral("big")))
               << QStringLiteral("header = \"Seek-Pos: %1\"").arg(position)
               << QStringLiteral("header = \"Maximum-Length: %1\"").arg(blockSize);
        if (!checked)
            config << QStringLiteral("output = \"/dev/null\"");
    }
    // Checked: every block into one file, whose digest is compared afterwards.
    const QString target = checked ? b.dir->filePath(QStringLiteral("curl-download.bin")) : QString();
    for (auto _ : state) {
        if (!runCurl(config, b.dir->filePath(QStringLiteral("curl-down.cfg")), target)
            || (checked && md5OfFile(target) != b.md5)) {
            state.SkipWithError("curl failed");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * cObjectSize);
}

// Small requests with a body on a kept-alive connection: the time of one request, where
// a body sent apart from its header would wait for the peer's delayed acknowledgement.
const int cLogins = 50;

void BM_OwnLogins(benchmark::State &state)
{
    auto http = OwnServer::makeHttp();
    COutcomeRecorder recorder(http.get());
    for (auto _ : state) {
        recorder.clear();
        for (int i = 0; i < cLogins; ++i) {
            http->login(CTransferUrl2(objectUrl(QStringLiteral("up"))));
            if (!recorder.waitFor(i + 1, 60000)
                || recorder.last().name != QLatin1String("doLoginSuccessful")) {
                state.SkipWithError("login failed");
                return;
            }
        }
    }
    state.counters["ms_per_request"] = benchmark::Counter(double(state.iterations()) * cLogins / 1000.0,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CurlLogins(benchmark::State &state)
{
    SBench &b = bench();
    QStringList config;
    for (int i = 0; i < cLogins; ++i) {
        if (i > 0)
            config << QStringLiteral("next");
        config << QStringLiteral("url = \"%1\"").arg(plainUrl(QStringLiteral("up")))
               << QStringLiteral("data-binary = \"LOGIN\"")
               << QStringLiteral("header = \"Content-Type: application/octet-stream\"")
               << QStringLiteral("output = \"/dev/null\"");
    }
    for (auto _ : state) {
        if (!runCurl(config, b.dir->filePath(QStringLiteral("curl-login.cfg")))) {
            state.SkipWithError("curl failed");
            return;
        }
    }
    state.counters["ms_per_request"] = benchmark::Counter(double(state.iterations()) * cLogins / 1000.0,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_TransferUpload)->Arg(256000)->Arg(2 * 1024 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransferDownload)
    ->Arg(256000)
    ->Arg(2 * 1024 * 1024)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_OwnUpload)->Arg(256000)->Arg(2 * 1024 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlUpload)
    ->ArgsProduct({{256000, 2 * 1024 * 1024}, {0, 1}})
    ->ArgNames({"block", "checked"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_OwnDownload)->Arg(256000)->Arg(2 * 1024 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlDownload)
    ->ArgsProduct({{256000, 2 * 1024 * 1024}, {0, 1}})
    ->ArgNames({"block", "checked"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_OwnLogins)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlLogins)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    SBench &b = bench();
    QMetaObject::invokeMethod(
        b.server, [&b]() { delete b.server; }, Qt::BlockingQueuedConnection);
    b.thread.quit();
    b.thread.wait();
    return 0;
}
