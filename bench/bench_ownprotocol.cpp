// Block uploads and downloads of 64 MiB over the own hosting protocol to its test
// server (in a thread of its own), beside curl doing the same requests to the same
// server in the same run: blocks of 256,000 bytes and of 2 MiB. The transfers'
// pattern: a login, then one request per block, each waited for (uploads carry
// the MD5 of the whole with the last block and close their connection).
#include "OwnServerSupport.h"

#include "ReaderWriter/HostServerCom/CHostServerTransferData.h"
#include "ReaderWriter/HostServerCom/CHttp.h"
#include "ReaderWriter/HostServerCom/CKeyCode.h"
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
        b.server = new COwnServer;
        b.server->addSpace(QStringLiteral("alpha"), cBenchPassword, 7);
        b.server->setOpenWrites(true);
        b.server->putFile(QStringLiteral("alpha"), QStringLiteral("big"), b.content);
        b.server->moveToThread(&b.thread);
        b.thread.start();
        bool started = false;
        QMetaObject::invokeMethod(b.server, [&started, &b]() { started = b.server->start(); },
            Qt::BlockingQueuedConnection);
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
        if (!OwnServer::login(http.get(), recorder, objectUrl(QStringLiteral("up")), cBenchPassword, session, keyCode)) {
            state.SkipWithError("login failed");
            return;
        }
        requests = 1;
        for (int position = 0; position < cObjectSize; position += blockSize) {
            QByteArray block = b.content.mid(position, blockSize);
            const bool last = position + blockSize >= cObjectSize;
            http->upload(quint64(position), quint64(block.size()), CTransferUrl2(objectUrl(QStringLiteral("up"))),
                OwnServer::writeData(session, keyCode, last ? b.md5 : QByteArray()), block, true, false);
            ++requests;
            if (!recorder.waitFor(requests, 600000) || recorder.last().name != QLatin1String("doUploadComplete")
                || !CKeyCode::compute(recorder.last().keyCode, QString::fromLatin1(cBenchPassword), keyCode)) {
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
            http->download(quint64(received), quint64(blockSize), CTransferUrl2(objectUrl(QStringLiteral("big"))), false);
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

// curl with the same requests: one process, one request per block, connections kept
// where the protocol keeps them.
bool runCurl(const QStringList &config, const QString &configPath)
{
    QFile file(configPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(config.join(QLatin1Char('\n')).toUtf8());
    file.close();
    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("-K"), configPath});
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
               << QStringLiteral("upload-file = \"%1\"").arg(blockPath) << QStringLiteral("output = \"/dev/null\"")
               << QStringLiteral("header = \"Connection: Close\"");
        if (position > 0)
            config << QStringLiteral("header = \"Seek-Pos: %1\"").arg(position);
        if (position + blockSize >= cObjectSize)
            config << QStringLiteral("header = \"K1MD5Check: %1\"").arg(QString::fromLatin1(b.md5.toHex()));
    }
    for (auto _ : state) {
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
    SBench &b = bench();
    QStringList config;
    for (int position = 0; position < cObjectSize; position += blockSize) {
        if (position > 0)
            config << QStringLiteral("next");
        config << QStringLiteral("url = \"%1\"").arg(plainUrl(QStringLiteral("big")))
               << QStringLiteral("header = \"Seek-Pos: %1\"").arg(position)
               << QStringLiteral("header = \"Maximum-Length: %1\"").arg(blockSize)
               << QStringLiteral("output = \"/dev/null\"");
    }
    for (auto _ : state) {
        if (!runCurl(config, b.dir->filePath(QStringLiteral("curl-down.cfg")))) {
            state.SkipWithError("curl failed");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * cObjectSize);
}

} // namespace

BENCHMARK(BM_OwnUpload)->Arg(256000)->Arg(2 * 1024 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlUpload)->Arg(256000)->Arg(2 * 1024 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OwnDownload)->Arg(256000)->Arg(2 * 1024 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlDownload)->Arg(256000)->Arg(2 * 1024 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    SBench &b = bench();
    QMetaObject::invokeMethod(b.server, [&b]() { delete b.server; }, Qt::BlockingQueuedConnection);
    b.thread.quit();
    b.thread.wait();
    return 0;
}
