// The members tree: 1,000 members with 3 devices each in 50 spaces, loaded from a private server
// (started through the program's own server control) and filtered by a search pattern, beside a
// QStandardItemModel with a QSortFilterProxyModel filled from the same query, in the same run.
// Goal: the members tree within 1.5x of the plain models.
#include "BenchServer.h"
#include "QV2DataModules/CTreeModelUsers.h"
#include "QV2DataModules/CUserProxies.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CUserModelEntry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSortFilterProxyModel>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardItemModel>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// 50 spaces x 20 members make 1,000 members, and 3 devices each make 3,000 device rows.
const int cSpaces = 50;
const int cMembersPerSpace = 20;
const int cDevicesPerMember = 3;
// Of the seeded names 106 contain this text: user-1, user-10 to user-19, and 95 from user-100 to
// user-199, where the five multiples of 20 are missing because those numbers fall to members named
// "me".
const QString cPattern = QStringLiteral("user-1");

// Seconds, one entry per iteration. The benchmark functions can't return values, so they leave
// their samples here for the medians in main.
std::vector<double> g_TreeLoad, g_TreeFilter, g_PlainLoad, g_PlainFilter;

// All rows go in under one transaction, which spares a commit for each of the roughly 4,100
// statements. A failing statement returns before the commit, and a failing commit is reported as
// false too.
bool seed()
{
    QSqlDatabase db = BenchSupport::openPlainConnection(QStringLiteral("seed"));
    if (!db.isOpen())
        return false;
    QSqlQuery q(db);
    if (!db.transaction())
        return false;
    int member = 0;
    for (int s = 0; s < cSpaces; ++s) {
        if (!q.exec(QStringLiteral(
                "INSERT INTO tbl_space (SpaceName, OriginalName, LocalName, GlobalID, SpaceRoot, "
                "Deleted, SpaceStatus) VALUES ('s%1', 's%1', 's%1', 'GS%1', '/tmp/s%1', 0, 0)")
                        .arg(s)))
            return false;
        const unsigned int spaceID = q.lastInsertId().toUInt();
        for (int m = 0; m < cMembersPerSpace; ++m, ++member) {
            // The counter runs on through all spaces and is also used up by "me": in space 2 the
            // members count from 40 to 59, so the first is "me" and the one at m = 5 is user-45
            // with global ID U45. The name "me" thus appears in 50 spaces, while each user-N
            // appears once.
            const QString name = m == 0 ? QStringLiteral("me") : QStringLiteral("user-%1").arg(member);
            if (!q.exec(QStringLiteral(
                    "INSERT INTO tbl_user (SpaceID, UserName, RegServerName, RegServerUserID, "
                    "GlobalID, UserType, UserStatus) VALUES (%1, '%2', 'reg', %3, 'U%3', 1345, 0)")
                            .arg(spaceID)
                            .arg(name)
                            .arg(member)))
                return false;
            const unsigned int userID = q.lastInsertId().toUInt();
            // Only the first member of a space becomes its local user and owner. This has to
            // follow the insert, which yields the user's ID.
            if (m == 0
                && !q.exec(
                    QStringLiteral("UPDATE tbl_space SET LocalUser = %1, SpaceOwner = %1 WHERE ID = %2")
                        .arg(userID)
                        .arg(spaceID)))
                return false;
            // The device number restarts at 0 for each member; joined with the user's ID it still
            // gives a distinct global ID.
            for (int d = 0; d < cDevicesPerMember; ++d) {
                if (!q.exec(QStringLiteral(
                        "INSERT INTO tbl_device (SpaceID, UserID, RegServerDeviceID, GlobalID, "
                        "DeviceName, LastOnline, DeviceStatus) VALUES (%1, %2, %3, 'D%2-%3', "
                        "'device %3', 0, 0)")
                                .arg(spaceID)
                                .arg(userID)
                                .arg(d)))
                    return false;
            }
        }
    }
    return db.commit();
}

// Load covers reading the entries, filling the standard model and the first sort; filter covers
// setting the pattern and counting the rows. The models are destroyed after both times have been
// taken.
void BM_Plain(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        CDBSpaceModelAPI db(QStringLiteral("BenchPlain"), QString());
        QList<CUserModelEntry> entries;
        db.getUsers(entries);
        QStandardItemModel model;
        model.setColumnCount(2);
        for (CUserModelEntry &e : entries) {
            // Each member becomes a top-level row with its rights as first child and, if it has
            // devices, a DeviceData child holding one row of ID and name per device. appendRow
            // hands the items to their parent, so the model frees them.
            auto *member = new QStandardItem(e.m_User->getUserName());
            member->setData(e.m_User->getSpaceID(), 44);
            member->appendRow(new QStandardItem(QString::number(int(e.m_User->getUserRights()))));
            if (!e.m_DeviceList.isEmpty()) {
                auto *devices = new QStandardItem(QStringLiteral("DeviceData"));
                for (CDeviceEntry *d : qAsConst(e.m_DeviceList))
                    devices->appendRow({new QStandardItem(QString::number(d->getID())),
                        new QStandardItem(d->getDeviceName())});
                member->appendRow(devices);
            }
            model.appendRow(member);
            // The entry's records are released only after their values were copied into the items;
            // e must not be read after this.
            e.deleteRecords();
        }
        QSortFilterProxyModel proxy;
        proxy.setSourceModel(&model);
        proxy.sort(0);
        // The proxy builds its row mapping on demand. Asking for the count here makes that work
        // part of the load time instead of the filter time.
        proxy.rowCount();
        const double load = timer.nsecsElapsed() / 1e9;
        timer.restart();
        proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
        proxy.setFilterFixedString(cPattern);
        // Counts top-level rows only, that is members, not their device rows.
        const int shown = proxy.rowCount();
        const double filter = timer.nsecsElapsed() / 1e9;
        benchmark::DoNotOptimize(shown);
        g_PlainLoad.push_back(load);
        g_PlainFilter.push_back(filter);
        // The registration uses manual time, so the library takes this sum, in seconds, as the
        // iteration's duration.
        state.SetIterationTime(load + filter);
        state.counters["shown"] = shown;
    }
}

// Has the same two timed parts as BM_Plain, so that the samples can be set against each other. The
// model is declared before the proxy and therefore outlives it.
void BM_MembersTree(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        CTreeModelUsers model;
        QModelIndex first, last;
        model.initModel(first, last);
        CUserProxyRemoveDoubleWithOutIcons proxy;
        proxy.setSourceModel(&model);
        // Visibility, sorting and refresh are all done before the clock restarts, which leaves
        // only the pattern change and the new count in the filter time.
        proxy.onInvalidateVisibility();
        proxy.sort(0);
        proxy.refreshModel();
        proxy.rowCount();
        const double load = timer.nsecsElapsed() / 1e9;
        timer.restart();
        proxy.setPattern(cPattern);
        const int shown = proxy.rowCount();
        const double filter = timer.nsecsElapsed() / 1e9;
        benchmark::DoNotOptimize(shown);
        g_TreeLoad.push_back(load);
        g_TreeFilter.push_back(filter);
        state.SetIterationTime(load + filter);
        state.counters["shown"] = shown;
        // Called after the times are stored, so the model's teardown isn't measured.
        model.finalize();
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    BenchSupport::BenchServer server;
    if (!server.startOrSkip("bench_membersmodel"))
        return 0;
    // Failed seeding is treated like a missing server: a message and exit code 0, but here the
    // running server has to be stopped first.
    if (!seed()) {
        std::printf("bench_membersmodel skipped: the members could not be seeded\n");
        server.stop();
        return 0;
    }
    // Five pairs of one iteration each, registered in turn, make plain and tree runs alternate, so
    // that a slow phase of the machine is less likely to hit one side alone. Each median then
    // comes from five samples.
    for (int i = 0; i < 5; ++i) {
        benchmark::RegisterBenchmark("plain_load_and_filter", BM_Plain)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("members_tree_load_and_filter", BM_MembersTree)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    server.stop();
    // The samples are in memory, so the server is no longer needed here.
    const double tl = BenchSupport::median(g_TreeLoad), tf = BenchSupport::median(g_TreeFilter);
    const double pl = BenchSupport::median(g_PlainLoad), pf = BenchSupport::median(g_PlainFilter);
    // The ratio compares load plus filter: 0.12 + 0.01 s for the tree against 0.08 + 0.02 s for
    // the plain models gives 1.30. The longer part therefore weighs more, and a slow filter can
    // hide behind a fast load.
    std::printf(
        "%d members x %d devices in %d spaces: members tree load %.1f ms, filter %.2f ms; plain models "
        "load %.1f ms, filter %.2f ms; tree/plain %.2f (goal: at most 1.5)\n",
        cSpaces * cMembersPerSpace, cDevicesPerMember, cSpaces, tl * 1e3, tf * 1e3, pl * 1e3, pf * 1e3,
        (tl + tf) / (pl + pf));
    return 0;
}
