// The current generation's space log: cutting an 8 MiB page (a page is closed a
// little above 8 MiB) into entries of 4 KiB and of 64 KiB, and a whole poll of
// such a page through the get-log transfer over the own protocol against its
// test server (in a thread of its own), writing every message file, in blocks
// of 256,000 bytes and of 2 MiB.
#include "OwnServerLogSupport.h"
#include "OwnServerSupport.h"

#include "ReaderWriter/HostServerCom/CQV2LogPage.h"
#include "TestSupport.h"
#include "UserHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const QByteArray cBenchLogPassword = "0102A00F0102A00F";
const int cPageBytes = 8 * 1024 * 1024;

// Appends whole entries while the next one still fits. The payload is cut by 46 bytes so that,
// with what entry() puts around it, an entry comes to entryBytes: at that size 4096 gives 2048
// entries and 65536 gives 128, both filling 8 MiB exactly.
QByteArray makePage(int entryBytes)
{
    QByteArray page;
    for (int i = 0; page.size() + entryBytes <= cPageBytes; ++i) {
        page += OwnServerLog::entry(OwnServerLog::entryId(OwnServerLog::globalId(i)),
            QByteArray(entryBytes - 46, char('a' + i % 26)));
    }
    return page;
}

struct SLogBench
{
    std::unique_ptr<TestSupport::TempDir> dir;
    QThread thread;
    COwnServer *server = nullptr;
    QString url;
};

// Built on the first call and then shared by the poll runs, so they all read the same page of 4
// KiB entries whatever their block size.
SLogBench &logBench()
{
    static SLogBench b;
    if (!b.server) {
        b.dir.reset(new TestSupport::TempDir);
        TestSupport::redirectHome(*b.dir);
        OwnServer::setSetting(QStringLiteral("communication/timeout"), 600000);
        b.server = new COwnServer;
        b.server->addSpace(QStringLiteral("alpha"), cBenchLogPassword, 7);
        COwnServerLog(*b.server, QStringLiteral("alpha")).setPage(QStringLiteral("0"), makePage(4096));
        // An object can only be moved away by the thread it lives in, so this happens here, before
        // start() is run over there.
        b.server->moveToThread(&b.thread);
        b.thread.start();
        bool started = false;
        COwnServer *server = b.server;
        // The blocking call keeps `started` alive on this stack until the server's thread has
        // written it. Called from that thread itself it would deadlock.
        QMetaObject::invokeMethod(
            server, [&started, server]() { started = server->start(); }, Qt::BlockingQueuedConnection);
        if (!started)
            qFatal("test server did not start");
        b.url = b.server->url(QStringLiteral("qv2"), QStringLiteral("alpha"));
    }
    return b;
}

} // namespace

static void BM_ParsePage(benchmark::State &state)
{
    const QByteArray page = makePage(int(state.range(0)));
    int items = 0;
    for (auto _ : state) {
        const CQV2LogPage::Result result = CQV2LogPage::parse(page);
        items = result.items.size();
        benchmark::DoNotOptimize(result.consumed);
    }
    state.counters["entries"] = items;
    state.SetBytesProcessed(qint64(state.iterations()) * page.size());
}

static void BM_PollPage(benchmark::State &state)
{
    SLogBench &b = logBench();
    int files = 0;
    for (auto _ : state) {
        // Removing the last round's message files and making a new driver stay untimed. Each poll
        // thus starts from position 0 with no folder to write into.
        state.PauseTiming();
        const QString in = b.dir->filePath(QStringLiteral("in/"));
        QDir(in).removeRecursively();
        CQv2PollDriver driver(b.url, in);
        driver.setBlockSize(quint64(state.range(0)));
        state.ResumeTiming();
        const CQv2PollDriver::SPoll poll = driver.poll(600000);
        files = poll.files().size();
        if (!poll.ended || driver.position() != QLatin1String("1:0"))
            state.SkipWithError("poll did not read the page");
    }
    state.counters["messages"] = files;
    state.SetBytesProcessed(qint64(state.iterations()) * cPageBytes);
}

BENCHMARK(BM_ParsePage)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);
// Real time, because part of the work is done in the server's thread, which this thread's CPU time
// would miss.
BENCHMARK(BM_PollPage)->Arg(256000)->Arg(2 * 1024 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    SLogBench &b = logBench();
    // The server is deleted in the thread it lives in, which needs that thread's event loop, so
    // quit() may only follow. A QThread must also have ended before it is destroyed, hence the
    // wait().
    QMetaObject::invokeMethod(
        b.server, [&b]() { delete b.server; }, Qt::BlockingQueuedConnection);
    b.thread.quit();
    b.thread.wait();
    return 0;
}
