// The history list on 100,000 entries: load, sort and filter through the history model and its
// all-proxy, beside a QStandardItemModel with a QSortFilterProxyModel over the same rows, read by
// the same database query, in the same run on a private server. Then the GUI event buffer under
// 10,000 refresh notices a second from a worker thread: the GUI thread's longest stall.
#include "BenchServer.h"
#include "QV2DataModules/CHistoryFilterProxy.h"
#include "QV2DataModules/CHistoryModel.h"
#include "app/CGUIRefreshCycle.h"
#include "core/CGUIFileEventBuffer.h"
#include "dbapi/CDBHistoryAPI.h"
#include "dbapi/CDBHistoryEntry.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CSpaceController.h"
#include "spaceFacts/CSpaceModel.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSortFilterProxyModel>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <memory>

namespace {

const int cRows = 100000;
const int cRounds = 3;
// Matches texts starting with "report 4" or "report 40" to "report 49", that is 11 of the 53
// numbers in use, or 20,750 of the 100,000 rows.
const QString cPattern = QStringLiteral("report 4");

bool seed(QSqlDatabase db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral(
            "INSERT INTO tbl_space (SpaceName, OriginalName, LocalName, GlobalID, SpaceRoot, "
            "Deleted, SpaceStatus) VALUES ('bench', 'bench', 'bench', 'GBENCH', '/tmp/qvb/', 0, 0)")))
        return false;
    // 5,000 rows per statement make 20 pairs of inserts: far fewer round trips than single rows,
    // without one enormous statement.
    const int chunk = 5000;
    for (int start = 1; start <= cRows; start += chunk) {
        QStringList history;
        QStringList meta;
        for (int i = start; i < start + chunk && i <= cRows; ++i) {
            // IDs are set here and not left to the server, so the text rows below can name their
            // entry without reading anything back. Space 1 is the row just inserted into the fresh
            // database.
            history << QStringLiteral("(%1,1,'DEV',%2,%3,%4)")
                           .arg(i)
                           .arg((i % 7 == 0) ? 54 : 41)
                           .arg(1600000000000.0 + i * 1000.0, 0, 'f', 0)
                           .arg((i % 3) ? 10 : 8);
            // Entry 58 becomes "report 5 of entry 58". The leading number repeats every 53 rows,
            // so sorting by text has to move rows away from their ID order.
            meta << QStringLiteral("('MsgTxt','report %1 of entry %2',%3,1)").arg(i % 53).arg(i).arg(i);
        }
        if (!q.exec(QStringLiteral(
                        "INSERT INTO tbl_history (ID, SpaceID, CreatorID, Type, CreationTime, Flags) VALUES ")
                + history.join(QLatin1Char(',')))
            || !q.exec(QStringLiteral("INSERT INTO tbl_historymeta (Name, Value, HistoryID, SpaceID) VALUES ")
                + meta.join(QLatin1Char(','))))
            return false;
    }
    return true;
}

// The three steps, each timed in its own counter; the iteration time is their sum.
struct STimes
{
    double load = 0;
    double sort = 0;
    double filter = 0;
    void report(benchmark::State &state) const
    {
        state.counters["load_ms"] = load;
        state.counters["sort_ms"] = sort;
        state.counters["filter_ms"] = filter;
    }
};

double elapsedMs(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

void BM_StandardModel(benchmark::State &state)
{
    STimes times;
    for (auto _ : state) {
        // Loading covers the database query as well as building the items, as it does for the
        // history model.
        QElapsedTimer t;
        t.start();
        QStandardItemModel model(0, 5);
        CDBHistoryAPI api(QStringLiteral("BenchStandard"), QString());
        const QList<CDBHistoryEntry> entries = api.getAllHistoryEntries(cRows + 1);
        // Sizing the model once saves it from growing, and announcing new rows, 100,000 times.
        model.setRowCount(entries.size());
        for (int row = 0; row < entries.size(); ++row) {
            const CDBHistoryEntry &e = entries.at(row);
            auto *type = new QStandardItem;
            // Stored under UserRole, the type stays out of the text filter, which looks at the
            // display role.
            type->setData(e.getType(), Qt::UserRole);
            model.setItem(row, 0, type);
            model.setItem(row, 1, new QStandardItem(e.getMsgTxt()));
            model.setItem(row, 2, new QStandardItem(e.getLocalName()));
            model.setItem(row, 3, new QStandardItem(e.getUserName()));
            auto *time = new QStandardItem;
            time->setData(e.getCreationTime(), Qt::DisplayRole);
            model.setItem(row, 4, time);
        }
        // Attached after the model is filled, so the proxy does not have to follow every single
        // item change.
        QSortFilterProxyModel proxy;
        proxy.setSourceModel(&model);
        // -1 makes the filter search all columns, not just the message.
        proxy.setFilterKeyColumn(-1);
        proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
        times.load = elapsedMs(t);
        t.restart();
        proxy.sort(1, Qt::AscendingOrder);
        times.sort = elapsedMs(t);
        t.restart();
        proxy.setFilterFixedString(cPattern);
        // Asking for the row count makes the proxy finish its mapping inside the timed step, and
        // DoNotOptimize keeps the call from being dropped.
        benchmark::DoNotOptimize(proxy.rowCount());
        times.filter = elapsedMs(t);
        // Manual time is given in seconds. Only the three steps count, so destroying the items and
        // the proxy stays out of the result.
        state.SetIterationTime((times.load + times.sort + times.filter) / 1000.0);
    }
    times.report(state);
}

void BM_HistoryModel(benchmark::State &state)
{
    STimes times;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // The steps and the sort column are the same as in BM_StandardModel, so the counters can
        // be compared one by one.
        CHistoryModel model(nullptr, cRows, QString());
        model.initModel();
        CHistoryProxyAll proxy;
        proxy.setSourceModel(&model);
        times.load = elapsedMs(t);
        t.restart();
        proxy.sort(1, Qt::AscendingOrder);
        times.sort = elapsedMs(t);
        t.restart();
        proxy.setPattern(cPattern);
        benchmark::DoNotOptimize(proxy.rowCount());
        times.filter = elapsedMs(t);
        // Comes after the last reading, so shutting the model down is not timed.
        model.finalize();
        state.SetIterationTime((times.load + times.sort + times.filter) / 1000.0);
    }
    times.report(state);
}

// 10,000 refresh notices a second from a worker for `seconds`, over 3,000 folders; the GUI
// thread's refresh slot finds the folder's row by its path and marks the row changed, as a file
// tree refreshing one folder would. A 1 ms timer in the GUI thread measures the longest gap
// between its ticks.
void BM_EventBufferStall(benchmark::State &state)
{
    const int seconds = 6;
    for (auto _ : state) {
        auto *buffer = new CGUIFileEventBuffer;
        CGUIRefreshCycle cycle(buffer);
        QStandardItemModel folders(3000, 1);
        // The pointers belong to the folders model and stay valid because no row is removed during
        // the run.
        QHash<QString, QStandardItem *> byPath;
        for (int i = 0; i < 3000; ++i) {
            auto *item = new QStandardItem(QStringLiteral("/folder %1/").arg(i));
            folders.setItem(i, 0, item);
            byPath.insert(item->text(), item);
        }
        qint64 refreshes = 0;
        // Context of the queued connection: the lambda runs in this object's thread, the GUI
        // thread. It is declared after refreshes, byPath and folders, so it is destroyed first and
        // calls still queued for it are dropped before those go.
        QObject receiver;
        QObject::connect(
            buffer, &CGUIFileEventBuffer::doRefreshForModel, &receiver,
            [&](quint32, QString path) {
                ++refreshes;
                if (QStandardItem *item = byPath.value(path))
                    item->setData(refreshes, Qt::UserRole);
            },
            Qt::QueuedConnection);
        cycle.start();
        std::atomic<bool> done {false};
        QThread *producer = QThread::create([buffer, &done, seconds] {
            QElapsedTimer clock;
            clock.start();
            qint64 sent = 0;
            while (clock.elapsed() < seconds * 1000) {
                // Paced to 10 per millisecond.
                const qint64 due = clock.elapsed() * 10;
                for (; sent < due; ++sent)
                    QMetaObject::invokeMethod(buffer, "onRefreshDBPathInfo", Qt::QueuedConnection,
                        Q_ARG(quint32, 1), Q_ARG(QString, QStringLiteral("/folder %1/").arg(sent % 3000)));
                QThread::usleep(200);
            }
            done = true;
        });
        QElapsedTimer gap;
        qint64 longest = 0;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            // While the GUI thread is busy the timer cannot fire, so a long refresh shows up as a
            // long gap. Gaps are in whole milliseconds, and about 1 ms is the normal value.
            longest = qMax(longest, gap.elapsed());
            gap.restart();
        });
        QEventLoop loop;
        QTimer finish;
        // The flag is checked from a timer in the GUI thread, so the loop goes on for up to 100 ms
        // after the last notice and that tail is measured too.
        QObject::connect(&finish, &QTimer::timeout, [&] {
            if (done)
                loop.quit();
        });
        finish.start(100);
        // Started before the tick timer, so the first tick has a valid time to measure from.
        gap.start();
        tick.start();
        producer->start();
        loop.exec();
        // The flag is set shortly before the thread function returns, so the thread may still be
        // running; a QThread must have finished before it is deleted.
        producer->wait();
        delete producer;
        tick.stop();
        // The cycle was given the buffer, so it is stopped before the buffer is deleted.
        cycle.stop();
        delete buffer;
        state.counters["longest_stall_ms"] = double(longest);
        state.counters["refreshes_delivered"] = double(refreshes);
        state.counters["notices_per_s"] = 10000;
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    BenchSupport::BenchServer server;
    if (!server.startOrSkip("bench_historymodel"))
        return 0;
    {
        // The scope ends the setup's use of its connection before the benchmarks open their own.
        QSqlDatabase db = BenchSupport::openPlainConnection(QStringLiteral("bench_historymodel_setup"));
        if (!seed(db)) {
            std::printf("seeding failed\n");
            server.stop();
            return 1;
        }
    }
    // Registering the pair three times runs the two models in turn, so a server that slows down or
    // warms up affects both alike.
    for (int i = 0; i < cRounds; ++i) {
        benchmark::RegisterBenchmark("StandardModel_100k_load_sort_filter", BM_StandardModel)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1);
        benchmark::RegisterBenchmark("HistoryModel_100k_load_sort_filter", BM_HistoryModel)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1);
    }
    benchmark::RegisterBenchmark("EventBuffer_10k_refreshes_per_s", BM_EventBufferStall)
        ->Unit(benchmark::kSecond)
        ->UseRealTime()
        ->Iterations(1);
    benchmark::RunSpecifiedBenchmarks();
    server.stop();
    return 0;
}
