// Ingesting a space's log: 5,000 entries of 1.5 KB on the own-protocol test
// server are read by the log poller and recorded in the private database (a
// transfer-in row, where the message lies and the space's position, one
// transaction per message), beside a plain QSqlQuery loop that writes the same
// rows in one transaction per message, and the same loop writing each message
// file durably first, in the same run (skipped with a message when no server
// can be started).
#include "BenchServer.h"
#include "OwnServerLogSupport.h"
#include "OwnServerSupport.h"
#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "ReaderWriter/ReaderWriter/CLogPoller.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSaveFile>
#include <QSqlQuery>
#include <QVariant>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Every ingest benchmark handles this many messages of the same size; the poller's run fails
// unless it announces exactly this number.
const int cEntries = 5000;
const int cEntrySize = 1536;
const qint64 cPageLimit = 1000000;
const qint64 cRestoreID = 7;
const QByteArray cPassword = "00112233445566778899aabbccddeeff";

// The poller with its timers in the benchmark's hand.
class CBenchLogPoller : public CLogPoller
{
public:
    using CLogPoller::CLogPoller;

    // Runs cycles until one reads nothing new; the messages announced.
    int ingest(const int &announced, qint64 &clock)
    {
        // The lock covers the start only. It is released before the waiting, where waitCycleEnd
        // takes the same mutex and pending events are handled.
        QMutexLocker locker(&m_Mutex);
        onStartUp();
        locker.unlock();
        int quiet = 0;
        // -1 equals no possible count, so the first cycle never counts as quiet, even if it
        // announced nothing.
        int seen = -1;
        while (quiet < 2) {
            waitCycleEnd();
            // Two cycles in a row without a new message end the loop. If the first cycle announces
            // all 5000, the next two are quiet, and one more has already been started by then, so
            // four cycles are timed in all.
            quiet = announced == seen ? quiet + 1 : 0;
            seen = announced;
            // Two days in milliseconds, 172,800,000, added to the clock the poller reads.
            clock += 2LL * 24 * 3600 * 1000;
            QMutexLocker again(&m_Mutex);
            // The next cycle is started by hand below, so the timer that would start one is ended
            // first.
            saveKillTimer(m_LogTimer, "m_LogTimer");
            // Cleared before the call, because an end announced from within onPollLogs would
            // otherwise be wiped out and the wait would never finish.
            m_CycleEnded = false;
            onPollLogs(false);
        }
        waitCycleEnd();
        // The count is a reference to the caller's variable, which a signal handler raises while
        // the events are processed; a copy would stay at its first value.
        return announced;
    }
    // Called by the benchmark when the poller emits doStartPolling with false.
    void cycleEnded() { m_CycleEnded = true; }

private:
    void waitCycleEnd()
    {
        while (!m_CycleEnded) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QMutexLocker locker(&m_Mutex);
            // If no log transfer is under way and the poller merely waits for its timer, that
            // timer is ended and the next space polled at once, so idle waiting stays out of the
            // figures. The flag is tested again because the events just handled may have ended the
            // cycle.
            if (!m_CycleEnded && !m_LogTransfer && m_PollCurrentSpaceTimer != 0) {
                saveKillTimer(m_PollCurrentSpaceTimer, "m_PollCurrentSpaceTimer");
                pollCurrentSpace(false);
            }
        }
    }
    bool m_CycleEnded = false;
};

QByteArray entryMessage(int i)
{
    // Entry 27 is filled with the letter b and starts with 00000027, so messages differ. Eight
    // bytes replace eight, which leaves the length at 1536.
    QByteArray bytes(cEntrySize, char('a' + i % 26));
    bytes.replace(0, 8, QByteArray::number(i).rightJustified(8, '0'));
    return bytes;
}

bool execText(QSqlDatabase &db, const QString &text)
{
    QSqlQuery query(db);
    return query.exec(text);
}

// A space with its root folder row; its id, 0 on failure.
unsigned int addSpace(QSqlDatabase &db, const QString &name)
{
    QSqlQuery space(db);
    space.prepare(
        QStringLiteral("INSERT INTO tbl_space (SpaceName, OriginalName, LocalName, GlobalID, SpaceRoot, "
                       "Deleted, SpaceStatus) VALUES (:n, :n2, :n3, :g, '/tmp/qvbench-space', 0, 0)"));
    space.bindValue(QStringLiteral(":n"), name);
    space.bindValue(QStringLiteral(":n2"), name);
    space.bindValue(QStringLiteral(":n3"), name);
    space.bindValue(QStringLiteral(":g"), name.toLatin1());
    if (!space.exec())
        return 0;
    const unsigned int id = space.lastInsertId().toUInt();
    QSqlQuery root(db);
    root.prepare(
        QStringLiteral("INSERT INTO tbl_file (SpaceID, CreatorID, Name, Path, FSID, GlobalID, Created, "
                       "Flags, NameConfirmed, Permissions) VALUES (:s, :c, '/', '', 0, :g, 1600000000000, "
                       "1, 0, 0)"));
    root.bindValue(QStringLiteral(":s"), id);
    root.bindValue(QStringLiteral(":c"), QByteArray(32, '0'));
    root.bindValue(QStringLiteral(":g"), name.toLatin1() + "-root");
    return root.exec() ? id : 0;
}

// Rows that carry a space's id go before the spaces themselves. The first failing statement stops
// the rest and gives false.
bool clearTables(QSqlDatabase &db)
{
    return execText(db, QStringLiteral("DELETE FROM tbl_transferin"))
        && execText(db, QStringLiteral("DELETE FROM tbl_logposition"))
        && execText(db, QStringLiteral("DELETE FROM tbl_file"))
        && execText(db, QStringLiteral("DELETE FROM tbl_space"));
}

// The plain loop, and optionally the durable message file (written, synced,
// renamed) that the poller keeps of every message before it records it.
void plainIngest(benchmark::State &state, bool withFiles)
{
    const QString name = QStringLiteral("bench_plain_ingest");
    int written = 0;
    {
        // The inner scope destroys the connection object and its queries before removeDatabase is
        // called, which needs a connection that nobody uses any more.
        QSqlDatabase db = BenchSupport::openPlainConnection(name);
        unsigned int spaceID = 0;
        if (!db.isOpen() || !clearTables(db) || (spaceID = addSpace(db, QStringLiteral("plain"))) == 0) {
            state.SkipWithError("cannot prepare the plain connection");
        } else {
            QSqlQuery position(db), transferIn(db), space(db);
            position.prepare(
                QStringLiteral("INSERT INTO tbl_logposition (SpaceID, LogPosition, GlobalID, MsgSize) "
                               "VALUES (:s, :p, :g, :m)"));
            transferIn.prepare(
                QStringLiteral("INSERT INTO tbl_transferin (SpaceID, File, Status) VALUES (:s, :f, 42)"));
            space.prepare(QStringLiteral("UPDATE tbl_space SET LogPosition = :p WHERE ID = :s"));
            const QString folder = QV2GlobalData()->getUserAppPath() + QStringLiteral("bench-plain-files/");
            QDir().mkpath(folder);
            for (auto _ : state) {
                written = 0;
                for (int i = 0; i < cEntries; ++i) {
                    // The same ids and message bytes as the entries the poller reads, so all
                    // variants handle equal data.
                    const QByteArray id = OwnServerLog::entryId(OwnServerLog::globalId(i + 1));
                    db.transaction();
                    position.bindValue(QStringLiteral(":s"), spaceID);
                    // Entries lie 1582 apart: entry 2 is recorded at 0_3164, and the space's
                    // position moves to 0:4746, where entry 3 begins.
                    position.bindValue(QStringLiteral(":p"), QByteArray("0_") + QByteArray::number(i * 1582));
                    position.bindValue(QStringLiteral(":g"), id);
                    position.bindValue(QStringLiteral(":m"), 1582);
                    transferIn.bindValue(QStringLiteral(":s"), spaceID);
                    transferIn.bindValue(QStringLiteral(":f"), QString::fromLatin1(id));
                    space.bindValue(QStringLiteral(":p"), QStringLiteral("0:%1").arg((i + 1) * 1582));
                    space.bindValue(QStringLiteral(":s"), spaceID);
                    if (withFiles) {
                        // The file gets its final name only at commit, and this comes before the
                        // rows are written, so no row is recorded for a message whose file is
                        // missing or cut short.
                        QSaveFile file(folder + QString::fromLatin1(id));
                        if (!file.open(QIODevice::WriteOnly) || file.write(entryMessage(i)) != cEntrySize
                            || !file.commit()) {
                            state.SkipWithError("a message file could not be written");
                            break;
                        }
                    }
                    // The chain stops at the first failure, so the commit is reached only when all
                    // three statements have succeeded.
                    if (!position.exec() || !transferIn.exec() || !space.exec() || !db.commit()) {
                        state.SkipWithError("a statement of the plain loop failed");
                        break;
                    }
                    // Counted after the commit, so the rate contains recorded messages only.
                    ++written;
                }
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    QDir(QV2GlobalData()->getUserAppPath() + QStringLiteral("bench-plain-files/")).removeRecursively();
    state.counters["messages_per_s"] = benchmark::Counter(written, benchmark::Counter::kIsRate);
}

void BM_Ingest_PlainInserts(benchmark::State &state)
{
    plainIngest(state, false);
}

void BM_Ingest_PlainInsertsAndFiles(benchmark::State &state)
{
    plainIngest(state, true);
}

void BM_Ingest_LogPoller(benchmark::State &state)
{
    int announced = 0;
    for (auto _ : state) {
        // Tables, server, log pages and poller are made anew for each iteration with the timer
        // stopped.
        state.PauseTiming();
        const QString name = QStringLiteral("bench_poller_setup");
        unsigned int spaceID = 0;
        {
            QSqlDatabase db = BenchSupport::openPlainConnection(name);
            if (db.isOpen() && clearTables(db))
                spaceID = addSpace(db, QStringLiteral("poller"));
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        // Declared before the poller and so destroyed after it; the same holds for the address,
        // the space id and the clock that the callbacks below refer to.
        COwnServer server;
        if (spaceID == 0 || !server.start()) {
            state.SkipWithError("cannot prepare the space or the server");
            break;
        }
        server.addSpace(QStringLiteral("sp"), cPassword, cRestoreID);
        QList<COwnServerLog::SEntry> entries;
        for (int i = 0; i < cEntries; ++i)
            entries.append({OwnServerLog::entryId(OwnServerLog::globalId(i + 1)), entryMessage(i)});
        COwnServerLog(server, QStringLiteral("sp")).writePages(entries, cPageLimit);
        // The slot manager is one instance that outlives the iteration, while the server is a new
        // one each time.
        CSlotManager::instance()->clear();

        CLogPollerOptions options;
        const QString url = server.url(QStringLiteral("qv2"), QStringLiteral("sp"));
        // Reports just one space, so a cycle has nothing else to poll.
        options.spaceURLsForPolling = [&](QMap<unsigned int, QString> &urls) {
            urls.insert(spaceID, url);
            return true;
        };
        options.restoreIDForSpace = [](unsigned int, unsigned long long &restoreID) {
            restoreID = cRestoreID;
            return true;
        };
        options.onlineState = []() { return true; };
        // Each cycle moves the clock on, so that every server is due.
        qint64 clock = 1000000;
        // Captured by reference, so that the poller sees each step ingest adds.
        options.clock = [&clock]() { return clock; };
        CBenchLogPoller poller(options);
        announced = 0;
        QObject::connect(&poller, &CLogPoller::doNewMessageFile, [&]() { ++announced; });
        // A true argument is the start of a cycle and is ignored; only false marks the end that
        // waitCycleEnd waits for.
        QObject::connect(&poller, &CLogPoller::doStartPolling, [&](bool start) {
            if (!start)
                poller.cycleEnded();
        });
        state.ResumeTiming();
        poller.ingest(announced, clock);
        state.PauseTiming();
        // The message files of this space are removed off the clock.
        QDir(QV2GlobalData()->getUserAppPath() + QStringLiteral("transferIn/%1").arg(spaceID))
            .removeRecursively();
        // The timer has to run again when the iteration ends, because the benchmark loop stops it
        // itself.
        state.ResumeTiming();
        if (announced != cEntries) {
            state.SkipWithError("not every message was recorded");
            break;
        }
    }
    state.counters["messages_per_s"] = benchmark::Counter(announced, benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_Ingest_PlainInserts)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Ingest_PlainInsertsAndFiles)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3);
// A single iteration ingests the whole log, and wall time also counts the waiting for the servers.
BENCHMARK(BM_Ingest_LogPoller)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1)->Repetitions(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    BenchSupport::BenchServer server;
    if (!server.startOrSkip("bench_logingest"))
        return 0;
    // The benchmarks open their connections to the private server, so they run between its start
    // and its stop.
    benchmark::RunSpecifiedBenchmarks();
    server.stop();
    return 0;
}
