// 1,000 invitation jobs through the invitation sender in its own thread against the
// fake registration server (each: the document with the space's counts from the
// database, "getdeviceid", "send", "sendEmail" and the member look-up), beside the
// registration client's own requests of one invitation ("invite" and "sendEmail") in
// the same run; the same jobs run in this thread, and the document alone, show where
// the difference lies.

#include "BenchServer.h"
#include "RegServerSupport.h"

#include "IniFile/CGlobalData.h"
#include "RegServerCom/CInvitationSender.h"
#include "RegServerCom/CInvitationSenderThread.h"
#include "RegServerCom/CRegistration.h"
#include "cryptography/keystore/KVLM.h"
#include "dbapi/CSpaceEntry.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// The threaded run and the client run each do this many per iteration. The two runs in the calling
// thread do a quarter, 250, and put the same quarter into their rate, so all figures stay
// comparable per piece of work.
const int cInvitationJobs = 1000;
const unsigned int cInvBenchDevice = 41;
const QString cInvBenchHash = QStringLiteral("0123456789abcdef0123456789abcdef");

// One set-up shared by all benchmarks of the program. Members are destroyed in reverse order of
// declaration, so the fake server, declared first, outlives the key, the sender and the thread
// that talk to it.
struct SInvitationBench
{
    CFakeRegServer server;
    std::unique_ptr<CTestKeyPair> annaKey;
    std::unique_ptr<CInvitationSender> sender;
    CInvitationSenderThread thread;
    QString document;
    // Kept as a member so that the benchmarks can give their own senders the same space answers as
    // the one in the thread.
    CInvitationSender::SSpaceAccess access;
    bool ready = false;

    // Stops at the first step that fails and returns false. The destructor copes with such a
    // half-built object, because it asks whether the thread runs before it ends it.
    bool setUp(const QString &home)
    {
        if (!RegTest::prepareProcess(home, 10000) || !server.start())
            return false;
        RegTest::setSetting(QStringLiteral("security/regServerMasterKey"), server.serverKey().publicBlock());
        RegTest::pointClientsAt(server);
        CGlobalData *data = QV2GlobalData();
        data->setRegServerDeviceID(cInvBenchDevice);
        data->setLocalUserPasswordMD5(cInvBenchHash);
        data->setLocalUserName(QStringLiteral("bob"));
        data->setRegServerName(QStringLiteral("QuorvexMaster"));
        server.addUser(QStringLiteral("anna"), {51});
        // A key left under this name by an earlier run goes first. The new pair takes the same
        // name, and its public half is registered below for device 51, the one device given to
        // anna.
        KVLM().deleteKey("51::QuorvexMaster");
        annaKey.reset(new CTestKeyPair(QStringLiteral("51::QuorvexMaster"), 751));
        server.setDeviceKey(51, annaKey->publicBlock());
        server.setRecording(false);

        sender.reset(new CInvitationSender(QString()));
        CSpaceEntry space;
        space.setSpaceID(3);
        space.setSpaceName(QStringLiteral("Fotos"));
        space.setDepotType(2);
        space.setURL(QStringLiteral("h.example/qv/p/s"));
        space.setGlobalSpaceID(QStringLiteral("GSID1"));
        space.setSpacekey(QByteArray("space-key"));
        // The space is captured by value because the callback is used long after setUp has
        // returned and its local has gone. The id asked for is ignored, so every id yields space
        // 3.
        access.entry = [space](unsigned int, CSpaceEntry &entry) {
            entry = space;
            return true;
        };
        access.isWebDAV = [](unsigned int) { return false; };
        // Set before the thread starts, so the access is never replaced while jobs run.
        sender->setSpaceAccess(access);
        // The client's own requests send the document a job sends; made by a sender of this
        // thread, whose database connection stays here.
        {
            CInvitationSender documents {QString()};
            documents.setSpaceAccess(access);
            CInvitationData invitation = invitationData();
            // The rights 5 are the ones invitationData gives the member; a change to one has to be
            // made to the other, or the client's requests would carry a different document.
            if (!documents.createInvitationMessage(invitation, CRightMap::ERightFlags(5), false, document))
                return false;
        }
        thread.setInvitationSender(sender.get());
        if (!thread.startThread(sender.get(), QThread::InheritPriority))
            return false;
        ready = true;
        return true;
    }

    // Names a single member, so one job is one invitation. The space id, global id and name repeat
    // those of the space built in setUp and have to stay equal to them.
    static CInvitationData invitationData()
    {
        CInvitationData data(INV_TYPE_INVITE);
        data.setLocalSpaceID(3);
        data.setGlobalSpaceID(QStringLiteral("GSID1"));
        data.setSpaceName(QStringLiteral("Fotos"));
        CMemberInviteDataWrapper member;
        member.setUserName(QStringLiteral("anna"));
        member.setRights(CRightMap::ERightFlags(5));
        data.addMember(member);
        return data;
    }

    // The order matters: the running thread is ended first, then it lets go of its pointer, and
    // only then is the sender deleted. Deleting it earlier could leave a running job on a freed
    // object.
    ~SInvitationBench()
    {
        if (thread.QThread::isRunning())
            thread.exitThread(0, 10000, true);
        thread.setInvitationSender(nullptr);
        sender.reset();
    }
};

// Benchmark functions receive nothing but their state, so main passes the set-up through this
// pointer. It is null except while the benchmarks run.
SInvitationBench *g_InvitationBench = nullptr;

void BM_InvitationJobs(benchmark::State &state)
{
    SInvitationBench &b = *g_InvitationBench;
    const CInvitationData data = SInvitationBench::invitationData();
    for (auto _ : state) {
        int succeeded = 0;
        int reported = 0;
        QEventLoop loop;
        // The loop is the context object and lives in this thread, so results emitted in the
        // sender's thread are queued to here. The two counters are therefore touched by one thread
        // only and need no lock.
        const QMetaObject::Connection connection = QObject::connect(
            b.sender.get(), &CInvitationSender::doSendInvitationResult, &loop, [&](bool success) {
                succeeded += success ? 1 : 0;
                // Counts failures too: with 999 successes and one failure the loop still ends, and
                // the check after it reports the error.
                if (++reported == cInvitationJobs)
                    loop.quit();
            });
        // The calls are only posted here. Results that come back during the posting wait in this
        // thread's event queue until exec runs, so quit cannot be called before the loop has
        // started.
        for (int i = 0; i < cInvitationJobs; ++i)
            QMetaObject::invokeMethod(
                b.sender.get(), "onSendInvitation", Qt::QueuedConnection, Q_ARG(CInvitationData, data));
        loop.exec();
        // The lambda refers to locals of this iteration, so the connection ends before they go.
        QObject::disconnect(connection);
        if (succeeded != cInvitationJobs) {
            state.SkipWithError("an invitation failed");
            return;
        }
    }
    // A rate counter is divided by the measured time: one iteration of 1000 jobs in 2 s gives 500
    // jobs/s.
    state.counters["jobs/s"]
        = benchmark::Counter(double(state.iterations()) * cInvitationJobs, benchmark::Counter::kIsRate);
}

// Calls the job directly, without event queue or result signal, so the gap to BM_InvitationJobs is
// the cost of the hand-over between threads.
void BM_JobsInThisThread(benchmark::State &state)
{
    SInvitationBench &b = *g_InvitationBench;
    CInvitationSender sender {QString()};
    sender.setSpaceAccess(b.access);
    const CInvitationData data = SInvitationBench::invitationData();
    for (auto _ : state) {
        for (int i = 0; i < cInvitationJobs / 4; ++i)
            sender.jobSendInvitation(data);
    }
    state.counters["jobs/s"]
        = benchmark::Counter(double(state.iterations()) * cInvitationJobs / 4, benchmark::Counter::kIsRate);
}

void BM_DocumentOnly(benchmark::State &state)
{
    SInvitationBench &b = *g_InvitationBench;
    CInvitationSender sender {QString()};
    sender.setSpaceAccess(b.access);
    CInvitationData data = SInvitationBench::invitationData();
    for (auto _ : state) {
        for (int i = 0; i < cInvitationJobs / 4; ++i) {
            QString document;
            sender.createInvitationMessage(data, CRightMap::ERightFlags(5), false, document);
        }
    }
    state.counters["docs/s"]
        = benchmark::Counter(double(state.iterations()) * cInvitationJobs / 4, benchmark::Counter::kIsRate);
}

// The baseline: the document was built once in setUp and the hash is made before the timed loop,
// so only the two requests of each invitation are measured.
void BM_ClientRequests(benchmark::State &state)
{
    SInvitationBench &b = *g_InvitationBench;
    CRegistration registration;
    const QString user = QStringLiteral("anna::QuorvexMaster");
    QString hash;
    CInvitationSender::getSpaceHash(QStringLiteral("GSID1"), user, hash);
    const QString version = QV2GlobalData()->getProgramVersion();
    for (auto _ : state) {
        for (int i = 0; i < cInvitationJobs; ++i) {
            registration.setRegServerUrl(QV2GlobalData()->getRegServerUrl());
            if (registration.invite(cInvBenchDevice, cInvBenchHash, user, b.document, version, hash) != 0) {
                state.SkipWithError("invite failed");
                return;
            }
            registration.sendEmail(cInvBenchDevice, cInvBenchHash, user, QString(), version,
                QStringLiteral("Fotos"), QV2GlobalData()->getDistributor(), INV_TYPE_INVITE);
        }
    }
    state.counters["invitations/s"]
        = benchmark::Counter(double(state.iterations()) * cInvitationJobs, benchmark::Counter::kIsRate);
}

} // namespace

// Alternated, so that drift of the machine hits both alike.
BENCHMARK(BM_ClientRequests)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_DocumentOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_JobsInThisThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
// Wall time is essential here, since the jobs run in another thread and the CPU time of this one
// would leave them out.
BENCHMARK(BM_InvitationJobs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

// The program's debug lines stay out of the figures.
void invitationBenchMessages(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        fprintf(stderr, "%s\n", qPrintable(text));
}

int main(int argc, char **argv)
{
    qInstallMessageHandler(invitationBenchMessages);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    BenchSupport::BenchServer server;
    // Ends with 0, so a machine without a usable database server counts as skipped and not as
    // failed.
    if (!server.startOrSkip("bench_invitations"))
        return 0;
    {
        // The inner scope ends the sender's thread and deletes the sender before the database
        // server is stopped below.
        SInvitationBench bench;
        if (!bench.setUp(server.home())) {
            std::printf("bench_invitations skipped: set-up failed\n");
        } else {
            g_InvitationBench = &bench;
            benchmark::RunSpecifiedBenchmarks();
            g_InvitationBench = nullptr;
        }
    }
    server.stop();
    return 0;
}
