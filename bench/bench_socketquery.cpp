// Query round trips over the local socket beside a bare QLocalSocket echo, in the same run:
// 10,000 requests, each sent by a client channel, answered through the channel processor and the
// query handler, and read back before the next one goes; the echo sends the same request bytes
// and waits for them to come back. Two requests are measured: "getspace" (read from the space
// model) and "getfileordir" (read from the database). Reports requests per second and the ratio
// of the medians of the echo and each query.
//
// Runs on a private server started through the program's own server control (skipped with a
// message when none can be started).
#include "BenchServer.h"
#include "QV2DataModules/CUserModelController.h"
#include "ipcChannel/CApiConfig.h"
#include "ipcChannel/CChannel.h"
#include "ipcChannel/CChannelFilterManagement.h"
#include "ipcChannel/CServerBase.h"
#include "socketApi/AChannelPeer.h"
#include "socketApi/CApiProcessor.h"
#include "socketApi/CQueryProtocolHandler.h"
#include "spaceFacts/CSpaceController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Both echoRun and queryRun send this many requests and divide by it, so their rates compare
// directly.
const int cRoundTrips = 10000;
// Each round registers echo, getspace and getfileordir once, in that order, so slow drift of the
// machine touches all three alike and each median is taken over three rates.
const int cRounds = 3;

std::vector<double> g_Echo;
std::vector<double> g_Space;
std::vector<double> g_File;

// Pastes the three parts in without escaping, so they must not hold quotes, ampersands or angle
// brackets. The name becomes the element and the attribute its only argument: getspace, spaceId
// and SPACEA ask for the space with that global ID.
QByteArray request(const char *name, const char *attribute, const char *value)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE quorvex SYSTEM "
                      "\"http://example.invalid/dtd/qv_query.dtd\">\n<quorvex>\n    <query>\n        <")
        + name + ' ' + attribute + "=\"" + value + "\"/>\n    </query>\n</quorvex>\n";
}

// The least a peer needs to be concrete. Its callbacks stay empty because queryRun reads the
// server channel through its own connection.
class CBenchPeer : public AChannelPeer
{
public:
    explicit CBenchPeer(CApiConfig *config)
        : AChannelPeer(1, config, nullptr)
    {
    }
    bool finalize() override { return true; }
    void allChannelsDeleted() override { }
    void onStartUp() override { }
    void onShutDown() override { }
    void onChannelDataReceived(qint64, quint32) override { }
};

// Tests the condition before each wait, so one that already holds returns without entering the
// event loop. There is no time limit: the condition has to be made true by events handled in this
// thread.
void waitUntil(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Requests per second of `count` query round trips through channel, processor and handler.
double queryRun(const QByteArray &requestText)
{
    // Declared first and so destroyed last, after the server and both channels that use the socket
    // in it. A new folder for each run also keeps the socket paths apart.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("q.sock"));
    CServerBase server(CSocketBase::eLocalSocket);
    if (!server.listen(path))
        return 0;
    CApiConfig config {QString()};
    config.m_IsServer = true;
    config.m_SocketType = CSocketBase::eLocalSocket;
    CBenchPeer peer(&config);
    // The override is static and would outlive this run's processor, so it is set before the
    // processor is built and taken back with a null once the run is over.
    CApiProcessor::setProviderOverride(
        QStringLiteral("authentication"), &CQueryProtocolHandler::staticMetaObject);
    CApiProcessor processor(1, nullptr, &config, &peer, nullptr);
    processor.initialize();
    // One filter set for each end; both are declared ahead of the channels that hold their
    // addresses.
    CChannelFilterManagement clientFilters;
    CChannelFilterManagement serverFilters;
    CChannel client(nullptr, nullptr, true, &clientFilters, QIODevice::ReadWrite, 5000);
    client.open(path);
    // The connection is awaited through the event loop, because the next statement needs an
    // accepted socket to hand to the server channel.
    waitUntil([&] { return server.hasPendingConnection(); });
    CChannel serverChannel(
        nullptr, server.nextPendingConnection(), true, &serverFilters, QIODevice::ReadWrite, 5000);
    // The lambda captures locals by reference. That holds because serverChannel, the sender, is
    // declared after the processor and is destroyed before it.
    QObject::connect(&serverChannel, &CChannel::dataReceived, [&](qint64, quint32) {
        // Drains the queue, so one signal that stands for several messages leaves none behind.
        while (serverChannel.hasReceivedData()) {
            std::unique_ptr<QByteArray> in(serverChannel.getReceivedData());
            QByteArray out;
            processor.process(*in, out);
            serverChannel.sendData(out);
        }
    });
    // Kept for the check after the timing, which costs the timed loop one copy only.
    QByteArray first;
    QElapsedTimer timer;
    timer.start();
    // One request is under way at a time. Client and server share this thread, so the wait for the
    // reply is also what runs the server lambda.
    for (int i = 0; i < cRoundTrips; ++i) {
        client.sendData(requestText);
        waitUntil([&] { return client.hasReceivedData(); });
        std::unique_ptr<QByteArray> reply(client.getReceivedData());
        if (i == 0)
            first = *reply;
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    processor.finalize();
    CApiProcessor::setProviderOverride(QStringLiteral("authentication"), nullptr);
    // A wrong reply is only reported; the rate is still returned. It shows up when the seeded rows
    // and the requested IDs no longer match.
    if (!first.contains("-reply") || first.contains("<error"))
        std::printf("unexpected reply: %s\n", first.constData());
    // 10,000 round trips in 2 seconds give 5,000 requests per second.
    return cRoundTrips / seconds;
}

// The floor to compare with: the same bytes and the same event loop, with no channel, parsing or
// look-up.
double echoRun(const QByteArray &requestText)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("e.sock"));
    QLocalServer server;
    if (!server.listen(path))
        return 0;
    QLocalSocket client;
    client.connectToServer(path);
    waitUntil([&] { return server.hasPendingConnections(); });
    QLocalSocket *peer = server.nextPendingConnection();
    // The peer belongs to the server object and is deleted with it, so the lambda can hold the
    // bare pointer.
    QObject::connect(peer, &QLocalSocket::readyRead, [peer] { peer->write(peer->readAll()); });
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < cRoundTrips; ++i) {
        client.write(requestText);
        // A local socket is a byte stream and the echo may arrive in pieces, so bytes are summed
        // until the whole request is back. Starting from zero is right because nothing of the
        // previous trip is outstanding.
        qint64 got = 0;
        waitUntil([&] {
            got += client.readAll().size();
            return got >= requestText.size();
        });
    }
    return cRoundTrips / (timer.nsecsElapsed() / 1e9);
}

// Built on the first call and kept for the whole run. SPACEA must be the GlobalID that seed()
// gives the space.
const QByteArray &spaceRequest()
{
    static const QByteArray text = request("getspace", "spaceId", "SPACEA");
    return text;
}

// The ID joins the file's GlobalID F1 and the space's SPACEA with a hyphen; both come from seed().
const QByteArray &fileRequest()
{
    static const QByteArray text = request("getfileordir", "fileid", "F1-SPACEA");
    return text;
}

// The benchmark's own time also covers connecting and tearing down, so the figure to read is the
// counter, taken from echoRun's inner timer.
void BM_Echo(benchmark::State &state)
{
    for (auto _ : state) {
        const double rate = echoRun(spaceRequest());
        g_Echo.push_back(rate);
        state.counters["requests/s"] = rate;
    }
}

void BM_QuerySpace(benchmark::State &state)
{
    for (auto _ : state) {
        const double rate = queryRun(spaceRequest());
        g_Space.push_back(rate);
        state.counters["requests/s"] = rate;
    }
}

void BM_QueryFile(benchmark::State &state)
{
    for (auto _ : state) {
        const double rate = queryRun(fileRequest());
        g_File.push_back(rate);
        state.counters["requests/s"] = rate;
    }
}

bool seed()
{
    QSqlDatabase db = BenchSupport::openPlainConnection(QStringLiteral("seed"));
    QSqlQuery q(db);
    // The IDs are fixed so that rows can name each other: the space's LocalUser and SpaceOwner are
    // user 11. The version row goes in before the update that makes it file 2's current version.
    const char *statements[] = {
        "INSERT INTO tbl_space (ID, SpaceName, OriginalName, LocalName, GlobalID, SpaceRoot, Deleted, "
        "SpaceStatus, "
        "Priority, SpaceVersion, TransferEnabled, SyncStatus, SpaceError, DownloadContent, PollInterval, "
        "VersionCount, DepotType, RestoreID, LocalUser, SpaceOwner) VALUES (1, 'A', 'A', 'A', 'SPACEA', "
        "'/tmp/qvbench-space', 0, "
        "0, 1, 1, 1, 0, 0, 4, 30, 10, 0, 0, 11, 11)",
        "INSERT INTO tbl_file (ID, SpaceID, CreatorID, Name, Path, FSID, GlobalID, Created, Flags, "
        "NameConfirmed, "
        "Permissions) VALUES (1, 1, 'DEV', '/', '', 0, 'SPACEA', 1600000000000, 1, 0, 0)",
        "INSERT INTO tbl_file (ID, SpaceID, CreatorID, Name, Path, FSID, GlobalID, Created, Flags, "
        "NameConfirmed, "
        "Permissions) VALUES (2, 1, 'DEV', 'a.txt', '/', 0, 'F1', 1600000000000, 0, 0, 0)",
        "INSERT INTO tbl_version (ID, SpaceID, FileID, CreatorID, GlobalID, Created, Size, VersionNo, Flags, "
        "AddedToSpace) VALUES (1, 1, 2, 'DEV', 'V1', 1600000000000, 10, 1, 0, 1600000000000)",
        "UPDATE tbl_file SET CurrentVersionID = 1, CurrentVersionInFSID = 1 WHERE ID = 2",
        // alice, the space's local user and owner, with her device.
        "INSERT INTO tbl_user (ID, SpaceID, UserName, RegServerName, RegServerUserID, GlobalID, UserType, "
        "UserStatus) VALUES (11, 1, 'alice', 'reg', 111, 'UA', 1025, 0)",
        "INSERT INTO tbl_device (ID, SpaceID, UserID, RegServerDeviceID, GlobalID, DeviceName, LastOnline, "
        "DeviceStatus) VALUES (1, 1, 11, 1, 'DA1', 'laptop', 0, 0)"};
    bool ok = db.isOpen();
    // After the first failure the short circuit skips the remaining statements; a closed
    // connection skips them all.
    for (const char *statement : statements)
        ok = ok && q.exec(QString::fromLatin1(statement));
    db.close();
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BenchSupport::BenchServer server;
    // No server counts as a skip and exits with 0, while failed seeding below exits with 1.
    if (!server.startOrSkip("bench_socketquery"))
        return 0;
    if (!seed()) {
        std::printf("bench_socketquery: seeding the database failed\n");
        server.stop();
        return 1;
    }
    // Created after seeding, because the model is filled from the database.
    auto controller = std::make_unique<CSpaceController>();
    controller->onInitModel();
    // The members tree, loaded from the seeded rows as the program loads it.
    auto members = std::make_unique<CUserModelController>();
    members->onInitModel();

    for (int i = 0; i < cRounds; ++i) {
        // Real time is used because much of a round trip is spent waiting in the event loop, which
        // CPU time would miss.
        benchmark::RegisterBenchmark("echo", BM_Echo)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
        benchmark::RegisterBenchmark("query/getspace", BM_QuerySpace)
            ->Unit(benchmark::kSecond)
            ->UseRealTime()
            ->Iterations(1);
        benchmark::RegisterBenchmark("query/getfileordir", BM_QueryFile)
            ->Unit(benchmark::kSecond)
            ->UseRealTime()
            ->Iterations(1);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double echo = BenchSupport::median(g_Echo);
    const double space = BenchSupport::median(g_Space);
    const double file = BenchSupport::median(g_File);
    // An echo of 40,000/s against a query of 10,000/s prints 4.00x; a query rate of zero prints
    // 0.00x instead of dividing.
    std::printf("%d round trips: echo %.0f/s, getspace %.0f/s (echo/query %.2fx), getfileordir %.0f/s "
                "(echo/query %.2fx)\n",
        cRoundTrips, echo, space, space > 0 ? echo / space : 0.0, file, file > 0 ? echo / file : 0.0);
    // Taken down in reverse order of creation, and before the database server stops.
    members->finalize();
    members.reset();
    controller->finalize();
    controller.reset();
    server.stop();
    return 0;
}
