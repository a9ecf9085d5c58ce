// Other members' received profile values applied through the core: 10,000 single-value events
// across 100 members of one space, beside the plain statements each event needs (the member's
// look-up by name and the value's update) on a plain connection in the same run. Goal: the core
// within 1.5x of the plain statements. The core runs over a private server started through the
// program's own server control (skipped with a message when none can be started).
#include "BenchServer.h"
#include "CoreSlotsSupport.h"
#include "EventsAndMessages/CEventUserMetaData.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "core/CCore.h"
#include "spaceFacts/CSpaceController.h"

#include <QApplication>
#include <QSqlQuery>
#include <QVariant>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Event n goes to member n % 100 and takes the name at index (n / 100) % 6, so each block of 100
// events sets one name for all members. Event 250 sets Email of member50, and event 850 sets it
// again. The 100 blocks are 16 full turns through the names plus 4, so the first four names are
// written 17 times in a run and the last two 16 times.
const int cMetaEvents = 10000;
const int cMetaMembers = 100;
const char *const cMetaGlobalSpaceID = "G-BENCH-META";
const char *const cMetaNames[] = {"Firstname", "Lastname", "Email", "Phone", "Mobile", "Miscellaneous"};
// Used as modulus and as loop bound over cMetaNames, so it must equal the length of that array; a
// larger number would read past its end.
const int cMetaNameCount = 6;

// Borrowed from the unique_ptr in main, which sets it before the benchmarks run and clears it
// before the core is destroyed.
CCore *g_Core = nullptr;
// Shared by the seeding and the plain benchmark. Being a handle to a named connection, it has to
// be reset before that connection can be removed.
QSqlDatabase g_Plain;
// Filled by seedMembers from the inserted space row; 0 means that no space was made.
unsigned int g_SpaceID = 0;
// Each run writes values of its own, so that every update changes its row.
int g_Round = 0;

// Seeding and both benchmarks build their names here, so that events match seeded rows. The number
// wraps: 250 gives member50.
QString memberName(int n)
{
    return QStringLiteral("member%1").arg(n % cMetaMembers);
}

// The library multiplies an iteration-invariant rate by the number of iterations and divides it by
// the measured time: 2 iterations in 4 seconds give 20000 / 4 = 5000 events/s. Both benchmarks
// must therefore handle exactly cMetaEvents events per iteration.
void reportRate(benchmark::State &state)
{
    state.counters["events/s"]
        = benchmark::Counter(double(cMetaEvents), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_MemberMeta_PlainStatements(benchmark::State &state)
{
    // The three statements are prepared once, before the timed loop starts, so that only binding
    // and executing are measured.
    QSqlQuery member(g_Plain);
    QSqlQuery update(g_Plain);
    QSqlQuery insert(g_Plain);
    if (!member.prepare(
            QStringLiteral("SELECT ID, UserName FROM tbl_user WHERE SpaceID = :s AND UserName = :n AND "
                           "UserStatus <> 5"))
        || !update.prepare(
            QStringLiteral("UPDATE tbl_usermeta SET Value = :v WHERE UserID = :u AND SpaceID = :s AND "
                           "Type = 'QV_USERPROFILE' AND Name = :n"))
        || !insert.prepare(
            QStringLiteral("INSERT INTO tbl_usermeta (UserID, SpaceID, Type, Name, Value) VALUES "
                           "(:u, :s, 'QV_USERPROFILE', :n, :v)"))) {
        state.SkipWithError("the plain statements could not be prepared");
        return;
    }
    for (auto _ : state) {
        ++g_Round;
        for (int n = 0; n < cMetaEvents; ++n) {
            const QString name = memberName(n);
            member.bindValue(QStringLiteral(":s"), g_SpaceID);
            member.bindValue(QStringLiteral(":n"), name);
            unsigned int userID = 0;
            // The names are compared again in code because the database may match text without
            // regard to case, depending on its collation, while QString compares exactly. userID
            // stays 0 when no row matches.
            if (member.exec()) {
                while (member.next()) {
                    if (member.value(1).toString() == name)
                        userID = member.value(0).toUInt();
                }
            }
            // Round and event number make the value unique: event 250 of round 3 writes v3-250.
            const QString value = QStringLiteral("v%1-%2").arg(g_Round).arg(n);
            const QString metaName = QLatin1String(cMetaNames[(n / cMetaMembers) % cMetaNameCount]);
            update.bindValue(QStringLiteral(":v"), value);
            update.bindValue(QStringLiteral(":u"), userID);
            update.bindValue(QStringLiteral(":s"), g_SpaceID);
            update.bindValue(QStringLiteral(":n"), metaName);
            // Seeding made a row for each member and name, so the update normally finds its row
            // and an event costs two statements. The insert runs only when the update fails or
            // reports no row. A repeated value could also report none on a server that counts only
            // changed rows.
            if (!update.exec() || update.numRowsAffected() < 1) {
                insert.bindValue(QStringLiteral(":u"), userID);
                insert.bindValue(QStringLiteral(":s"), g_SpaceID);
                insert.bindValue(QStringLiteral(":n"), metaName);
                insert.bindValue(QStringLiteral(":v"), value);
                insert.exec();
            }
        }
    }
    reportRate(state);
}

void BM_MemberMeta_Core(benchmark::State &state)
{
    // The events as the dispatcher hands them: made before, released after the run.
    std::vector<std::unique_ptr<CEventUserMetaData, IGuardedEmit::Releaser>> events;
    for (auto _ : state) {
        // Building 10,000 events and releasing those of the previous iteration are kept out of the
        // measured time.
        state.PauseTiming();
        ++g_Round;
        events.clear();
        for (int n = 0; n < cMetaEvents; ++n) {
            events.emplace_back(new CEventUserMetaData);
            CEventUserMetaData *event = events.back().get();
            event->globalSpaceID = QLatin1String(cMetaGlobalSpaceID);
            event->setUserName(memberName(n));
            event->type = QStringLiteral("QV_USERPROFILE");
            // Member, name and value follow the same formulas as in the plain benchmark; a change
            // on one side alone would make the two workloads differ.
            event->name = QLatin1String(cMetaNames[(n / cMetaMembers) % cMetaNameCount]);
            event->value = QStringLiteral("v%1-%2").arg(g_Round).arg(n);
        }
        state.ResumeTiming();
        for (auto &event : events) {
            // The vector keeps ownership and the core gets only a plain pointer. The first refused
            // event ends the benchmark with an error, since a rate over fewer events would mean
            // nothing.
            if (!g_Core->updateUserMetaData(event.get())) {
                state.SkipWithError("an event was not taken");
                return;
            }
        }
    }
    reportRate(state);
}

// The order follows the keys: the space row gives the ID that the other rows carry, and each
// member's ID is needed for its profile rows. The first failing statement ends the seeding with
// false.
bool seedMembers(QSqlDatabase db)
{
    QSqlQuery query(db);
    if (!query.exec(
            QStringLiteral("INSERT INTO tbl_space (SpaceName, OriginalName, LocalName, GlobalID, SpaceRoot, "
                           "Deleted, SpaceStatus) VALUES ('benchmeta', 'benchmeta', 'benchmeta', '%1', "
                           "'/tmp/qv-bench-meta/', 0, 0)")
                .arg(QLatin1String(cMetaGlobalSpaceID))))
        return false;
    g_SpaceID = query.lastInsertId().toUInt();
    // Its root folder, as every space has one.
    if (!query.exec(
            QStringLiteral("INSERT INTO tbl_file (SpaceID, CreatorID, Name, Path, FSID, GlobalID, Created, "
                           "Flags, NameConfirmed, Permissions) VALUES (%1, REPEAT('0', 32), '/', '', 0, "
                           "'%2-root', 1600000000000, 1, 0, 0)")
                .arg(g_SpaceID)
                .arg(QLatin1String(cMetaGlobalSpaceID))))
        return false;
    for (int m = 0; m < cMetaMembers; ++m) {
        // QString::arg replaces each occurrence of a marker, so member7 gets the user name member7
        // and the global ID U-member7.
        if (!query.exec(
                QStringLiteral("INSERT INTO tbl_user (SpaceID, UserName, RegServerName, GlobalID, UserType, "
                               "UserStatus) VALUES (%1, '%2', 'reg', 'U-%2', 1, 0)")
                    .arg(g_SpaceID)
                    .arg(memberName(m))))
            return false;
        // Read at once, because the same query object runs the next insert and would then report
        // that row's ID.
        const unsigned int userID = query.lastInsertId().toUInt();
        // One row per name, 600 in all, lets the benchmarks measure updates rather than first
        // inserts.
        for (int i = 0; i < cMetaNameCount; ++i) {
            if (!query.exec(
                    QStringLiteral("INSERT INTO tbl_usermeta (UserID, SpaceID, Type, Name, Value) VALUES "
                                   "(%1, %2, 'QV_USERPROFILE', '%3', 'start')")
                        .arg(userID)
                        .arg(g_SpaceID)
                        .arg(QLatin1String(cMetaNames[i]))))
                return false;
        }
    }
    // The space model lists a space with its local member.
    if (!query.exec(
            QStringLiteral("INSERT INTO tbl_user (SpaceID, UserName, RegServerName, GlobalID, UserType, "
                           "UserStatus) VALUES (%1, 'bench-me', 'reg', 'U-ME', 2047, 0)")
                .arg(g_SpaceID)))
        return false;
    const unsigned int me = query.lastInsertId().toUInt();
    // The local member can be entered in the space only now, since its own row needed the space's
    // ID first.
    return g_SpaceID != 0
        && query.exec(QStringLiteral("UPDATE tbl_space SET LocalUser = %1, SpaceOwner = %1 WHERE ID = %2")
                          .arg(me)
                          .arg(g_SpaceID));
}

} // namespace

// The server comes up first, then the plain connection, the core and the seed; teardown runs in
// reverse. A server that can't be started counts as skipped and returns 0, while a failure after
// that returns 1.
int main(int argc, char **argv)
{
    // Has to be set before QApplication is constructed, which picks its platform plugin then; no
    // display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    BenchSupport::BenchServer server;
    if (!server.startOrSkip("bench_membermeta"))
        return 0;
    int result = 0;
    {
        g_Plain = BenchSupport::openPlainConnection(QStringLiteral("bench_membermeta"));
        std::unique_ptr<CCore> core = CCoreTestAccess::makeCore();
        if (!g_Plain.isOpen() || !core || !seedMembers(g_Plain)) {
            std::printf("bench_membermeta: the core or the seed could not be made\n");
            result = 1;
        } else {
            g_Core = core.get();
            // Called after seeding and before the benchmarks, so that the members' space is
            // already in the tables when the model is set up.
            CCoreTestAccess::spaceController(g_Core)->onInitModel();
            BenchSupport::registerAlternating(3, "BM_MemberMeta_PlainStatements",
                BM_MemberMeta_PlainStatements, "BM_MemberMeta_Core", BM_MemberMeta_Core);
            benchmark::RunSpecifiedBenchmarks();
            g_Core = nullptr;
        }
        // The core goes while the server is still running.
        core.reset();
        g_Plain.close();
        // removeDatabase expects that no handle to the connection is left, so the global one is
        // replaced by an empty one first.
        g_Plain = QSqlDatabase();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_membermeta"));
    server.stop();
    benchmark::Shutdown();
    return result;
}
