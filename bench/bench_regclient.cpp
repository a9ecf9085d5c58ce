// The synchronous registration client against the fake registration server:
// requests per second of getactivation beside raw QNetworkAccessManager posts
// of the same encrypted bodies in the same run, and the key-store encryption
// of one request document.

#include "RegServerSupport.h"
#include "TestSupport.h"

#include "RegServerCom/CRegServerAccess.h"
#include "RegServerCom/CRegistration.h"
#include "cryptography/keystore/CSVarbinGuard.h"
#include "cryptography/keystore/KVLM.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

const int cRequests = 1000;
const QString cBenchHash = QStringLiteral("5ebe2294ecd0e0f08eab7690d2a6ee69");

struct SRegBench
{
    TestSupport::TempDir dir;
    CFakeRegServer server;
    std::unique_ptr<CRegistration> registration;
    QList<QByteArray> bodies;

    // The order matters: the server must run before its key and address can be handed to the
    // client settings, and the client is made only after both are set. The first 1000 requests
    // serve to record their encrypted bodies.
    SRegBench()
    {
        if (!RegTest::prepareProcess(dir.path(), 10000) || !server.start())
            qFatal("benchmark set-up failed");
        RegTest::setSetting(QStringLiteral("security/regServerMasterKey"), server.serverKey().publicBlock());
        RegTest::pointClientsAt(server);
        registration.reset(new CRegistration);
        // The bodies the client posts, for the raw posts to send again.
        for (int i = 0; i < cRequests; ++i)
            registration->getActivationMail(21, cBenchHash, QStringLiteral("2.1"));
        // The bodies are taken over before clearRequests() empties the record. With recording off,
        // the measured requests do not pile up in the server.
        for (const CFakeRegServer::SRequest &request : server.requests())
            bodies << request.raw;
        server.clearRequests();
        server.setRecording(false);
    }
};

// The first caller pays for the set-up. The benchmarks call this ahead of their timed loops, so
// the 1000 recorded requests are in no figure.
SRegBench &regBench()
{
    static SRegBench bench;
    return bench;
}

void BM_RegistrationRequests(benchmark::State &state)
{
    SRegBench &b = regBench();
    for (auto _ : state) {
        for (int i = 0; i < cRequests; ++i) {
            if (b.registration->getActivationMail(21, cBenchHash, QStringLiteral("2.1")) != 1) {
                state.SkipWithError("request failed");
                return;
            }
        }
    }
    // The counter is divided by the elapsed time, which is wall time here: 3 iterations are 3000
    // requests, so 6 seconds would show as 500 requests/s.
    state.counters["requests/s"]
        = benchmark::Counter(double(state.iterations()) * cRequests, benchmark::Counter::kIsRate);
}

void BM_RawPosts(benchmark::State &state)
{
    SRegBench &b = regBench();
    QNetworkAccessManager manager;
    // The proxy the program's own manager has: the application's default.
    const QUrl url(QStringLiteral("http://") + b.server.host() + CFakeRegServer::servicePath()
        + QStringLiteral("service.htm"));
    for (auto _ : state) {
        for (const QByteArray &body : qAsConst(b.bodies)) {
            QNetworkRequest request(url);
            request.setHeader(
                QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
            // Without keep-alive each post opens a connection of its own.
            request.setRawHeader("Connection", "Close");
            QNetworkReply *reply = manager.post(request, body);
            // The loop turns the asynchronous post into a synchronous one, so posts go out one at
            // a time like the client's. finished() comes from the event loop, so it cannot fire
            // before exec() runs.
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec();
            const bool ok = reply->error() == QNetworkReply::NoError && !reply->readAll().isEmpty();
            // Placed ahead of the check so that the reply is released on the failing path too.
            reply->deleteLater();
            if (!ok) {
                state.SkipWithError("post failed");
                return;
            }
        }
    }
    state.counters["requests/s"]
        = benchmark::Counter(double(state.iterations()) * b.bodies.size(), benchmark::Counter::kIsRate);
}

void BM_KeyStoreEncryption(benchmark::State &state)
{
    // Called for its side effects: it stores the server's public key and the other settings.
    regBench();
    QByteArray document;
    CRegServerAccess access(QString::fromLatin1(CRegServerAccess::cMasterKeyName),
        QStringLiteral("http://127.0.0.1/"), QString());
    QByteArray body = "<authorization><deviceid>21</deviceid><md5password>" + cBenchHash.toLatin1()
        + "</md5password></authorization><clientversion>2.1</clientversion>";
    access.buildMessage("getactivation", body, document);
    KVLM store;
    for (auto _ : state) {
        // The document is built once, outside the loop. The guard ends with each iteration, so its
        // destruction is part of the measured time.
        CSVarbinGuard<CSVarchar> block(
            store.encrypt(document.constData(), document.size(), CRegServerAccess::cMasterKeyName));
        benchmark::DoNotOptimize(block->getData());
    }
}

} // namespace

// A fixed count makes both request benchmarks send 3000 requests, so that they compare like with
// like.
BENCHMARK(BM_RegistrationRequests)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RawPosts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_KeyStoreEncryption)->Unit(benchmark::kMicrosecond);

// The program runs at its chosen log level; the benchmark at warning level.
void benchMessages(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    // Warnings and worse still get through, among them the text of qFatal(), after which Qt ends
    // the process.
    if (type != QtDebugMsg && type != QtInfoMsg)
        fprintf(stderr, "%s\n", qPrintable(text));
}

int main(int argc, char **argv)
{
    // Installed before the application object so that messages from its construction are filtered
    // as well.
    qInstallMessageHandler(benchMessages);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
