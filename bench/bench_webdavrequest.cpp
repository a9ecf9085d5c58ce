// The cost of one WebDAV request through the program's request class against a private
// Apache mod_dav, beside curl making the same requests to the same server in the same run.
// One row per kind (the argument): a PROPFIND of one resource's slot properties (depth 0),
// a PUT of 4 KiB, a MOVE of a 4 KiB resource to a new name, a LOCK with its UNLOCK, a GET
// of 4 KiB; each on the open location (/0) and behind Basic authentication (/1). A run makes
// cRequests requests of its kind one after the other and reports the milliseconds per
// request; curl makes them in one process over one config file, so that it keeps its
// connection as the program does (its start is spread over the requests). The LOCK/UNLOCK
// pair is two curl processes (the tokens of the first answers name the unlocks).
#include "BenchDav.h"
#include "WebDavSupport.h"

#include "ReaderWriter/HostServerCom/CWebDAV2.h"
#include "ReaderWriter/HostServerCom/CWebDAVImpl.h"
#include "TestSupport.h"
#include "UserHome.h"
#include "threading/LogMessageTemplate.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace {

const int cRequests = 200;
const int cSmallSize = 4096;

enum EKind
{
    ePropfind,
    ePut,
    eMove,
    eLockUnlock,
    eGet,
    eKinds
};

const char *kindName(int kind)
{
    static const char *const names[] = {"PROPFIND", "PUT_small", "MOVE", "LOCK_UNLOCK", "GET_small"};
    return names[kind];
}

struct SRequestBench
{
    std::unique_ptr<TestSupport::TempDir> dir;
    std::unique_ptr<CApacheDav> apache;
    QByteArray content;
    QString contentPath;
};

SRequestBench &requestBench()
{
    static SRequestBench b;
    if (!b.apache) {
        BenchSupport::startBenchDav(b.dir, b.apache);
        b.content = QByteArray(cSmallSize, 'q');
        b.contentPath = b.dir->filePath(QStringLiteral("small.bin"));
        QFile file(b.contentPath);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(b.content);
    }
    return b;
}

QString location(bool basic)
{
    return basic ? QStringLiteral("basic") : QStringLiteral("open");
}

QUrl resourceUrl(const SRequestBench &b, bool basic, const QString &name)
{
    QUrl url = b.apache->url(location(basic));
    url.setPath(url.path() + QStringLiteral("r/") + name);
    return url;
}

// The resources a kind works on, written straight into the server's folder outside the
// timed part: "s<i>" for MOVE sources and GETs, "p" for the PROPFIND, "l<i>" for the locks.
void prepare(SRequestBench &b, bool basic, int kind)
{
    b.apache->clean();
    const QString folder = b.apache->folder(location(basic)) + QStringLiteral("/r");
    QDir().mkpath(folder);
    auto write = [&](const QString &name) {
        QFile file(folder + QLatin1Char('/') + name);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(b.content);
    };
    if (kind == ePropfind || kind == eGet)
        write(QStringLiteral("p"));
    if (kind == eMove) {
        for (int i = 0; i < cRequests; ++i)
            write(QStringLiteral("s%1").arg(i));
    }
    if (kind == eLockUnlock) {
        for (int i = 0; i < cRequests; ++i)
            write(QStringLiteral("l%1").arg(i));
    }
    b.apache->handOver(folder);
}

// One request through the request class, waited for; its status, 0 without an answer.
int runImpl(CWebDAVImpl &impl, const std::function<void()> &request)
{
    QEventLoop loop;
    bool failed = true;
    const QMetaObject::Connection done
        = QObject::connect(&impl, &CWebDAVImpl::requestFinished, &loop, [&](bool error) {
              failed = error;
              loop.quit();
          });
    request();
    loop.exec();
    QObject::disconnect(done);
    return failed ? 0 : impl.getLastStatusCode();
}

qint64 accessLogSize(const SRequestBench &b)
{
    return QFileInfo(b.apache->accessLogPath()).size();
}

// What the server logged since `from` (a byte offset into its access log): the requests and
// the time it took for them ("%m %U %>s %I %O %{msec}t %D", the last in µs).
struct SServerSide
{
    int requests = 0;
    double seconds = 0;
};

SServerSide serverSide(const SRequestBench &b, qint64 from)
{
    SServerSide seen;
    QFile log(b.apache->accessLogPath());
    if (!log.open(QIODevice::ReadOnly) || !log.seek(from))
        return seen;
    for (const QByteArray &line : log.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 7)
            continue;
        ++seen.requests;
        seen.seconds += fields.at(6).toDouble() / 1e6;
    }
    return seen;
}

// The server writes its line after the answer: waits (boundedly) until `expected` are there.
SServerSide serverSideOf(const SRequestBench &b, qint64 from, int expected)
{
    QElapsedTimer wait;
    wait.start();
    SServerSide seen = serverSide(b, from);
    while (seen.requests < expected && wait.elapsed() < 10000)
        seen = serverSide(b, from);
    return seen;
}

// One request of the kind, or a LOCK and its UNLOCK; false when an answer is not the
// expected one.
bool oneRequest(SRequestBench &b, CWebDAVImpl &impl, bool basic, int kind, int i)
{
    switch (kind) {
    case ePropfind:
        impl.setRequestURL(resourceUrl(b, basic, QStringLiteral("p")));
        return runImpl(impl, [&] { impl.propfind(CWebDAVImpl::eQuerySlot, 0); }) == 207;
    case ePut:
        impl.setRequestURL(resourceUrl(b, basic, QStringLiteral("n%1").arg(i)));
        return runImpl(impl, [&] { impl.put(b.content, false); }) == 201;
    case eMove:
        impl.setRequestURL(resourceUrl(b, basic, QStringLiteral("s%1").arg(i)));
        return runImpl(impl, [&] { impl.move(resourceUrl(b, basic, QStringLiteral("t%1").arg(i)), false); })
            == 201;
    case eLockUnlock: {
        impl.setRequestURL(resourceUrl(b, basic, QStringLiteral("l%1").arg(i)));
        if (runImpl(impl, [&] { impl.lock(60); }) != 200)
            return false;
        const QByteArray token = impl.lastLockToken();
        return !token.isEmpty() && runImpl(impl, [&] { impl.unlock(token); }) == 204;
    }
    case eGet:
        impl.setRequestURL(resourceUrl(b, basic, QStringLiteral("p")));
        return runImpl(impl, [&] { impl.get(); }) == 200 && impl.getData().size() == cSmallSize;
    default:
        return false;
    }
}

// Per request of the kind (a LOCK with its UNLOCK counts as one): the time, and the part of it
// the server spent between reading the request and sending the answer.
void setCounters(benchmark::State &state, double seconds, const SServerSide &server)
{
    state.counters["ms_per_request"] = seconds * 1000.0 / cRequests;
    state.counters["server_ms_per_request"] = server.seconds * 1000.0 / cRequests;
    state.SetLabel(kindName(int(state.range(0))));
}

int requestsOfKind(int kind)
{
    return kind == eLockUnlock ? 2 * cRequests : cRequests;
}

void BM_WebDavRequest(benchmark::State &state)
{
    SRequestBench &b = requestBench();
    const int kind = int(state.range(0));
    const bool basic = state.range(1) != 0;
    double seconds = 0;
    SServerSide server;
    for (auto _ : state) {
        prepare(b, basic, kind);
        // One object for all, as a transfer keeps its own for its requests.
        CWebDAVImpl impl;
        if (basic)
            impl.addAuthorization(
                QString::fromLatin1(CDavServer::cUser), QString::fromLatin1(CDavServer::cPassword));
        const qint64 logStart = accessLogSize(b);
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < cRequests; ++i) {
            if (!oneRequest(b, impl, basic, kind, i)) {
                state.SkipWithError(qPrintable(
                    QStringLiteral("request %1 answered %2").arg(i).arg(impl.getLastStatusCode())));
                return;
            }
        }
        seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        server = serverSideOf(b, logStart, requestsOfKind(kind));
    }
    setCounters(state, seconds, server);
}

// curl over HTTP/1.1 with a config file; the answers into `output` (or nowhere).
bool runCurl(const QString &config, const QString &output = QString())
{
    QProcess curl;
    curl.setStandardOutputFile(output.isEmpty() ? QProcess::nullDevice() : output);
    curl.start(QStringLiteral("curl"),
        {QStringLiteral("--http1.1"), QStringLiteral("-s"), QStringLiteral("-K"), config});
    return curl.waitForFinished(-1) && curl.exitStatus() == QProcess::NormalExit && curl.exitCode() == 0;
}

QString writeConfig(SRequestBench &b, const QString &name, const QStringList &lines)
{
    const QString path = b.dir->filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(lines.join(QLatin1Char('\n')).toUtf8());
    return path;
}

// The config lines of one request: its URL, credentials and status check, and what `more` adds.
QStringList curlRequest(const QUrl &url, bool basic, const QStringList &more)
{
    QStringList lines {QStringLiteral("url = \"%1\"").arg(url.toString()), QStringLiteral("fail")};
    if (basic)
        lines << QStringLiteral("user = \"%1:%2\"")
                     .arg(QLatin1String(CDavServer::cUser), QLatin1String(CDavServer::cPassword));
    return lines + more;
}

QStringList joinRequests(const QList<QStringList> &requests)
{
    QStringList all;
    for (const QStringList &r : requests) {
        if (!all.isEmpty())
            all << QStringLiteral("next");
        all << r;
    }
    return all;
}

void BM_CurlRequest(benchmark::State &state)
{
    SRequestBench &b = requestBench();
    const int kind = int(state.range(0));
    const bool basic = state.range(1) != 0;
    const QString propfindBody = b.dir->filePath(QStringLiteral("propfind.xml"));
    {
        QFile body(propfindBody);
        body.open(QIODevice::WriteOnly | QIODevice::Truncate);
        body.write("<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:propfind xmlns:D=\"DAV:\"><D:prop>"
                   "<D:getcontentlength/><D:resourcetype/><D:lockdiscovery/></D:prop></D:propfind>");
    }
    const QString lockBody = b.dir->filePath(QStringLiteral("lock.xml"));
    {
        QFile body(lockBody);
        body.open(QIODevice::WriteOnly | QIODevice::Truncate);
        body.write("<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:lockinfo xmlns:D=\"DAV:\"><D:lockscope>"
                   "<D:exclusive/></D:lockscope><D:locktype><D:write/></D:locktype></D:lockinfo>");
    }
    QList<QStringList> requests;
    for (int i = 0; i < cRequests; ++i) {
        switch (kind) {
        case ePropfind:
            requests << curlRequest(resourceUrl(b, basic, QStringLiteral("p")), basic,
                {QStringLiteral("request = \"PROPFIND\""), QStringLiteral("header = \"Depth: 0\""),
                    QStringLiteral("header = \"Content-Type: application/xml\""),
                    QStringLiteral("data-binary = \"@%1\"").arg(propfindBody)});
            break;
        case ePut:
            requests << curlRequest(resourceUrl(b, basic, QStringLiteral("n%1").arg(i)), basic,
                {QStringLiteral("upload-file = \"%1\"").arg(b.contentPath)});
            break;
        case eMove:
            requests << curlRequest(resourceUrl(b, basic, QStringLiteral("s%1").arg(i)), basic,
                {QStringLiteral("request = \"MOVE\""),
                    QStringLiteral("header = \"Destination: %1\"")
                        .arg(resourceUrl(b, basic, QStringLiteral("t%1").arg(i)).toString()),
                    QStringLiteral("header = \"Overwrite: F\"")});
            break;
        case eLockUnlock:
            requests << curlRequest(resourceUrl(b, basic, QStringLiteral("l%1").arg(i)), basic,
                {QStringLiteral("request = \"LOCK\""), QStringLiteral("header = \"Depth: 0\""),
                    QStringLiteral("header = \"Timeout: Second-60\""),
                    QStringLiteral("header = \"Content-Type: application/xml\""),
                    QStringLiteral("data-binary = \"@%1\"").arg(lockBody)});
            break;
        case eGet:
            requests << curlRequest(resourceUrl(b, basic, QStringLiteral("p")), basic, {});
            break;
        }
    }
    const QString config = writeConfig(b, QStringLiteral("requests.cfg"), joinRequests(requests));
    const QString answers = b.dir->filePath(QStringLiteral("answers.xml"));
    double seconds = 0;
    SServerSide server;
    for (auto _ : state) {
        prepare(b, basic, kind);
        const qint64 logStart = accessLogSize(b);
        QElapsedTimer timer;
        timer.start();
        bool ok = runCurl(config, kind == eLockUnlock ? answers : QString());
        if (ok && kind == eLockUnlock) {
            QFile file(answers);
            file.open(QIODevice::ReadOnly);
            const QByteArray all = file.readAll();
            QRegularExpression token(QStringLiteral("<D:href>(opaquelocktoken:[^<]+)</D:href>"));
            QList<QStringList> unlocks;
            auto it = token.globalMatch(QString::fromUtf8(all));
            for (int i = 0; it.hasNext(); ++i) {
                unlocks << curlRequest(resourceUrl(b, basic, QStringLiteral("l%1").arg(i)), basic,
                    {QStringLiteral("request = \"UNLOCK\""),
                        QStringLiteral("header = \"Lock-Token: <%1>\"").arg(it.next().captured(1))});
            }
            ok = unlocks.size() == cRequests
                && runCurl(writeConfig(b, QStringLiteral("unlocks.cfg"), joinRequests(unlocks)));
        }
        seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        if (!ok) {
            state.SkipWithError("curl requests failed");
            return;
        }
        server = serverSideOf(b, logStart, requestsOfKind(kind));
    }
    setCounters(state, seconds, server);
}

// The same kinds through the transfer engine, the steps the protocol runs for a job: a
// blob's upload (its checks, the PUT under the temporary name, the MOVE), a download of
// 4 KiB, a move; the server's log gives the requests made, the counter the time per request.
enum EEngineKind
{
    eEngineUploadBlob,
    eEngineDownload,
    eEngineMove,
    eEngineKinds
};

void BM_WebDavEngine(benchmark::State &state)
{
    static const char *const names[] = {"uploadBlob", "download", "move"};
    SRequestBench &b = requestBench();
    const int kind = int(state.range(0));
    double seconds = 0;
    int requests = 0;
    for (auto _ : state) {
        prepare(b, false, kind == eEngineMove ? eMove : eGet);
        CWebDAV2 engine;
        const qint64 logStart = accessLogSize(b);
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < cRequests; ++i) {
            QEventLoop loop;
            bool failed = true;
            const QMetaObject::Connection done
                = QObject::connect(&engine, &CWebDAV2::requestFinished, &loop, [&](bool error) {
                      failed = error;
                      loop.quit();
                  });
            if (kind == eEngineUploadBlob)
                engine.uploadBlob(
                    b.content, CTransferUrl2(resourceUrl(b, false, QStringLiteral("n%1").arg(i))));
            else if (kind == eEngineDownload)
                engine.download(CTransferUrl2(resourceUrl(b, false, QStringLiteral("p"))));
            else
                engine.move(CTransferUrl2(resourceUrl(b, false, QStringLiteral("s%1").arg(i))),
                    CTransferUrl2(resourceUrl(b, false, QStringLiteral("t%1").arg(i))));
            loop.exec();
            QObject::disconnect(done);
            if (failed) {
                state.SkipWithError(
                    qPrintable(QStringLiteral("%1 %2 failed").arg(QLatin1String(names[kind])).arg(i)));
                return;
            }
        }
        seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        requests = serverSideOf(b, logStart, cRequests).requests;
    }
    state.counters["ms_per_operation"] = seconds * 1000.0 / cRequests;
    state.counters["requests_per_operation"] = double(requests) / cRequests;
    state.counters["ms_per_request"] = requests > 0 ? seconds * 1000.0 / requests : 0;
    state.SetLabel(names[kind]);
}

void kinds(benchmark::internal::Benchmark *bench)
{
    for (int basic = 0; basic < 2; ++basic) {
        for (int kind = 0; kind < eKinds; ++kind)
            bench->Args({kind, basic});
    }
}

} // namespace

#define QV_REQUEST_BENCH(name)                                                                               \
    BENCHMARK(name)                                                                                          \
        ->Apply(kinds)                                                                                       \
        ->Unit(benchmark::kMillisecond)                                                                      \
        ->UseManualTime()                                                                                    \
        ->Iterations(1)                                                                                      \
        ->Repetitions(3)                                                                                     \
        ->ReportAggregatesOnly(true)

QV_REQUEST_BENCH(BM_WebDavRequest);
QV_REQUEST_BENCH(BM_CurlRequest);
BENCHMARK(BM_WebDavEngine)
    ->DenseRange(0, eEngineKinds - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

int main(int argc, char **argv)
{
    return BenchSupport::runQuietBenchmarks(argc, argv);
}
