// Creating and activating 100 spaces from their access files through the core, beside the plain
// statements and folder creation of the same spaces in one loop (goal: within 2x of the plain
// loop), on a private server started through the program's own server control. Beside them the
// space-dependent start-up steps (space paths, the space model, the exchange folders and cookies,
// the member and device check) with 1 space and with 100, in seconds.
#include "BenchServer.h"
#include "CoreSlotsSupport.h"
#include "EventsAndMessages/AEvent.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "ReaderWriter/HostServerCom/CNetworkSettings.h"
#include "app/CRevisionUpdates.h"
#include "archiveManager/CArchiveManager.h"
#include "core/CCore.h"
#include "core/CWatchDog.h"
#include "spaceFacts/CPSSManager.h"
#include "spaceFacts/CSpaceController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QVariant>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const int cSpaces = 100;
const int cRounds = 3;

CCore *g_Core = nullptr;
QString g_Home;
// Number of the latest round. It is raised before each use and never reset, so a new round shares
// no global ID or folder with an earlier one.
int g_Round = 0;

QString benchGlobalID(int round, int n)
{
    // Round 3, space 7 gives GBENCHSPACE3X7. The X keeps the two numbers apart: without it round
    // 1, space 11 and round 11, space 1 would both end in 111.
    return QStringLiteral("GBENCHSPACE%1X%2").arg(round).arg(n);
}

QString roundFolder(int round)
{
    return g_Home + QStringLiteral("/round%1").arg(round);
}

// Leaves no space of an earlier round: rows, folders, archive folders and the model.
void clearSpaces()
{
    QSqlDatabase db = BenchSupport::openPlainConnection(QStringLiteral("bench_corespaces_clear"));
    QSqlQuery query(db);
    for (const char *table : {"tbl_space", "tbl_spacemeta", "tbl_user", "tbl_usermeta", "tbl_device",
             "tbl_eventout", "tbl_key", "tbl_logposition"})
        query.exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    db.close();
    // Runs up to and including g_Round, since callers clear before they raise it: with g_Round at
    // 5, six round folders and 600 archive folders are tried. For a folder that does not exist
    // removeRecursively() does nothing.
    for (int r = 0; r <= g_Round; ++r) {
        QDir(roundFolder(r)).removeRecursively();
        for (int n = 0; n < cSpaces; ++n)
            QDir(CArchiveManager::getLocalArchiveFolder(true, false) + benchGlobalID(r, n))
                .removeRecursively();
    }
    // Comes after the deletes, so that the model is set up from the emptied tables and not from
    // the rows of the last round.
    CCoreTestAccess::spaceController(g_Core)->onInitModel();
}

// The access files of one round, written before its timing starts.
QStringList writeAccessFiles(int round, int count)
{
    // Holds only the files that could be saved. A failed one shortens the list, so fewer spaces
    // are made than asked for and the benchmarks report an error.
    QStringList files;
    const QString folder = roundFolder(round) + QStringLiteral("/access/");
    QDir().mkpath(folder);
    QDir().mkpath(roundFolder(round) + QStringLiteral("/spaces"));
    for (int n = 0; n < count; ++n) {
        const QString name = QStringLiteral("Space %1").arg(n);
        // The global ID carries the round, so clearSpaces() can later find the archive folder by
        // it. The member name joins the two names that main() sets before the core is made.
        CPSSFile pss(folder + QStringLiteral("%1.pss").arg(n), name,
            QStringLiteral("qv2://user:pw@127.0.0.1:8080/spaces/"), benchGlobalID(round, n),
            QByteArray("space-key"), QString(), QStringLiteral("space-password"), 1001, 1000,
            QStringLiteral("1"), 0x7ff, name, QStringLiteral("anna::reg"), QString(), QString(), false, false,
            QByteArray(), 10, 1, 2000);
        if (pss.saveToFile())
            files << pss.m_FilePath;
    }
    return files;
}

// New spaces, activated at once, from the access files of a round; how many were made.
int createFromFiles(int round, const QStringList &files)
{
    int made = 0;
    for (const QString &file : files)
        made += g_Core->createNewSpace(file, true, roundFolder(round) + QStringLiteral("/spaces"), false, {})
            ? 1
            : 0;
    return made;
}

int createThroughCore(int round, int count)
{
    return createFromFiles(round, writeAccessFiles(round, count));
}

void reportSpaces(benchmark::State &state, int made)
{
    state.counters["spaces/s"] = benchmark::Counter(double(made), benchmark::Counter::kIsRate);
    // made is summed over the iterations of a run, so the test holds for runs of exactly one
    // iteration: two full ones would give 200 and count as an error.
    if (made != cSpaces)
        state.SkipWithError("not every space was made");
}

void BM_Spaces_Core(benchmark::State &state)
{
    int made = 0;
    for (auto _ : state) {
        state.PauseTiming();
        clearSpaces();
        const int round = ++g_Round;
        const QStringList files = writeAccessFiles(round, cSpaces);
        state.ResumeTiming();
        made += createFromFiles(round, files);
    }
    reportSpaces(state, made);
}

// What a space amounts to, written plainly: its row, its member, device and meta rows, its two
// announcements, its folders, archive folder and cookie.
void BM_Spaces_PlainLoop(benchmark::State &state)
{
    int made = 0;
    for (auto _ : state) {
        state.PauseTiming();
        clearSpaces();
        const int round = ++g_Round;
        QSqlDatabase db = BenchSupport::openPlainConnection(QStringLiteral("bench_corespaces_plain"));
        const QByteArray event(200, 'e');
        state.ResumeTiming();
        QSqlQuery space(db);
        // :name stands in three columns, and one bindValue() fills them all. LocalUser and
        // SpaceOwner start as 0, because the user row they point to needs this row's ID first.
        space.prepare(QStringLiteral(
            "INSERT INTO tbl_space (SpaceName, OriginalName, LocalName, URL, GlobalID, LocalUser, SpaceRoot, "
            "SpaceOwner, LogPosition, PollInterval, Priority, SpaceKey, SpacePassword, SpaceVersion, "
            "SpaceType, "
            "TransferEnabled, DownloadContent, SyncStatus, SpaceStatus, SpaceError, Deleted, MarkerID, "
            "VersionCount, "
            "DepotType, DepotGlobalID, DepotUserName, DepotPassword) VALUES (:name, :name, :name, :url, "
            ":gid, 0, "
            ":root, 0, '', 10, 1, :key, 'space-password', 1001, '1', 1, 4, 0, 0, 0, 0, '', 10, 2, '', :user, "
            ":pw)"));
        QSqlQuery user(db);
        user.prepare(QStringLiteral(
            "INSERT INTO tbl_user (SpaceID, UserName, RegServerName, RegServerUserID, GlobalID, "
            "UserType, UserStatus) VALUES (:sid, 'anna', 'reg', 0, :gid, 1, 0)"));
        QSqlQuery device(db);
        device.prepare(
            QStringLiteral("INSERT INTO tbl_device (SpaceID, UserID, RegServerDeviceID, GlobalID, "
                           "DeviceName, LastOnline, DeviceStatus) VALUES (:sid, :uid, 0, 'DEVICE', "
                           "'device', NOW(3), 0)"));
        QSqlQuery local(db);
        // Closes the circle between space and user: the space row comes first, the user row takes
        // its ID, then this writes the user's ID back into both columns.
        local.prepare(
            QStringLiteral("UPDATE tbl_space SET LocalUser = :uid, SpaceOwner = :uid WHERE ID = :sid"));
        QSqlQuery meta(db);
        meta.prepare(QStringLiteral(
            "INSERT INTO tbl_spacemeta (SpaceID, Type, Name, Value) VALUES (:sid, 'QV2_INTERNAL_FILESYSTEM', "
            "'SPACE_FS', 'ext4')"));
        QSqlQuery out(db);
        out.prepare(QStringLiteral(
            "INSERT INTO tbl_eventout (SpaceID, EventStatus, Event) VALUES (:sid, 1, :event)"));
        for (int n = 0; n < cSpaces; ++n) {
            const QString gid = benchGlobalID(round, n);
            const QString root = roundFolder(round) + QStringLiteral("/spaces/Space %1/").arg(n);
            // One transaction per space, not one for the round: the loop pays for 100 commits,
            // each over seven statements (space, user, device, update, meta and two events).
            db.transaction();
            space.bindValue(QStringLiteral(":name"), QStringLiteral("Space %1").arg(n));
            space.bindValue(QStringLiteral(":url"), QStringLiteral("127.0.0.1:8080/spaces/user/"));
            space.bindValue(QStringLiteral(":gid"), gid.toLatin1());
            space.bindValue(QStringLiteral(":root"), root);
            space.bindValue(QStringLiteral(":key"), QByteArray("space-key"));
            space.bindValue(QStringLiteral(":user"), QByteArray(32, 'u'));
            space.bindValue(QStringLiteral(":pw"), QByteArray(32, 'p'));
            bool ok = space.exec();
            const QVariant spaceID = space.lastInsertId();
            user.bindValue(QStringLiteral(":sid"), spaceID);
            user.bindValue(QStringLiteral(":gid"), QByteArray("USER-") + gid.toLatin1());
            ok = ok && user.exec();
            const QVariant userID = user.lastInsertId();
            device.bindValue(QStringLiteral(":sid"), spaceID);
            device.bindValue(QStringLiteral(":uid"), userID);
            local.bindValue(QStringLiteral(":sid"), spaceID);
            local.bindValue(QStringLiteral(":uid"), userID);
            meta.bindValue(QStringLiteral(":sid"), spaceID);
            out.bindValue(QStringLiteral(":sid"), spaceID);
            out.bindValue(QStringLiteral(":event"), event);
            ok = ok && device.exec() && local.exec() && meta.exec() && out.exec() && out.exec();
            // commit() stands left of && so that it runs even when a statement failed. The other
            // way round the transaction would stay open into the next space's db.transaction().
            ok = db.commit() && ok;
            // Folders follow only when the rows are in. root ends in a slash, so names can be
            // appended directly; mkpath() also makes the missing parents, among them the round's
            // folder.
            ok = ok && QDir().mkpath(root + QStringLiteral(".quorvex/.xchgIn"))
                && QDir().mkpath(root + QStringLiteral(".quorvex/.xchgOut"))
                && QDir().mkpath(CArchiveManager::getLocalArchiveFolder(true, true) + gid)
                && BenchSupport::writeSpaceCookie(root, gid, QStringLiteral("DEVICE-BENCH-1"));
            made += ok ? 1 : 0;
        }
        // Closing is kept out of the time as opening was. The clock has to run again before the
        // iteration ends, because the library expects it to be running there.
        state.PauseTiming();
        db.close();
        state.ResumeTiming();
    }
    reportSpaces(state, made);
}

// The start-up steps that walk the spaces, with `count` spaces in place.
void startWithSpaces(benchmark::State &state, int count)
{
    // This set-up is not timed, since the benchmark's clock starts with the loop below. The tables
    // have to be empty first, or the spaces of an earlier round would be walked too.
    clearSpaces();
    const int round = ++g_Round;
    if (createThroughCore(round, count) != count) {
        state.SkipWithError("the spaces could not be made");
        return;
    }
    std::vector<double> seconds;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        {
            CRevisionUpdates updates;
            updates.checkSpacesPathAndResetTraffic(0);
        }
        CCoreTestAccess::spaceController(g_Core)->onInitModel();
        g_Core->checkSpaces();
        g_Core->UserAndDeviceConsistencyCheck();
        seconds.push_back(double(timer.nsecsElapsed()) / 1e9);
    }
    // The median keeps one slow pass from setting the figure: 0.9, 0.2, 0.2, 0.3 and 0.2 s give
    // 0.2. It is in seconds, while the benchmark's own time column is in milliseconds.
    state.counters["start_s"] = BenchSupport::median(seconds);
}

void BM_StartUpSteps_1Space(benchmark::State &state)
{
    startWithSpaces(state, 1);
}

void BM_StartUpSteps_100Spaces(benchmark::State &state)
{
    startWithSpaces(state, cSpaces);
}

// QV_BENCH_STATS set: the server's statement counters of one round of 100 creations, in place of
// the timings (where the core's time goes).
void printStatementCounts()
{
    clearSpaces();
    // Reads the counters as numbers. Text values turn into 0 in toLongLong(), so they show no
    // difference later and drop out.
    auto status = [] {
        QMap<QString, qlonglong> values;
        QSqlDatabase db = BenchSupport::openPlainConnection(QStringLiteral("bench_corespaces_stats"));
        QSqlQuery query(db);
        query.exec(QStringLiteral("SHOW GLOBAL STATUS"));
        while (query.next())
            values.insert(query.value(0).toString(), query.value(1).toLongLong());
        db.close();
        return values;
    };
    // The counters are for the whole server; the difference can be put down to the creations
    // because this private server has no other users. The few statements of the reading itself
    // fall under the threshold below.
    const QMap<QString, qlonglong> before = status();
    QElapsedTimer timer;
    timer.start();
    // The time printed includes writing the access files, unlike that of BM_Spaces_Core.
    const int made = createThroughCore(++g_Round, cSpaces);
    std::printf("%d spaces: %lld ms\n", made, timer.elapsed());
    const QMap<QString, qlonglong> after = status();
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const qlonglong delta = it.value() - before.value(it.key());
        // A statement run once per space gives 100 and is shown; what runs a few times per round
        // stays at or below 50 and is left out.
        if (delta > 50
            && (it.key().startsWith(QLatin1String("Com_")) || it.key() == QLatin1String("Handler_commit")))
            std::printf("%s %lld\n", qPrintable(it.key()), delta);
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchSupport::BenchServer server;
    if (!server.startOrSkip("bench_corespaces"))
        return 0;
    g_Home = server.home();
    {
        CGlobalData *global = QV2GlobalData();
        // These have to match the rest of the run: the access files name this user and server as
        // the member, and the plain loop writes this device ID into its cookies.
        global->setLocalUserName(QStringLiteral("anna"));
        global->setRegServerName(QStringLiteral("reg"));
        global->setGlobalDeviceID(QStringLiteral("DEVICE-BENCH-1"));
        CIniFileSettings::instance()->setOnlineState(true);
        // The core lives in this block so that it is destroyed before server.stop() takes its
        // database away.
        std::unique_ptr<CCore> core = CCoreTestAccess::makeCore();
        if (!core) {
            std::printf("bench_corespaces skipped: the core could not be made\n");
            server.stop();
            return 0;
        }
        g_Core = core.get();
        CNetworkSettings::instance()->reinit();
        // The supervisor's modules do not run here: without them it would take every new space's
        // folder for lost and record that as an error. Their per-space start is not measured.
        QObject::disconnect(
            g_Core, SIGNAL(doActivateSpace(quint32)), CWatchDog::instance(), SLOT(onActivateSpace(quint32)));
        QObject::disconnect(g_Core, SIGNAL(doRemoveIgnoreSpace(quint32)), CWatchDog::instance(),
            SLOT(onRemoveIgnoreSpace(quint32)));
        // Stands in for the supervisor: the announcements of the new spaces are released.
        QObject::connect(
            g_Core, &CCore::doJoinMessage, g_Core, [](AEvent *event) { IGuardedEmit::deleteEvent(event); },
            Qt::DirectConnection);

        if (qEnvironmentVariableIsSet("QV_BENCH_STATS")) {
            printStatementCounts();
        } else {
            BenchSupport::registerAlternating(
                cRounds, "BM_Spaces_PlainLoop", BM_Spaces_PlainLoop, "BM_Spaces_Core", BM_Spaces_Core);
            benchmark::RegisterBenchmark("BM_StartUpSteps_1Space", BM_StartUpSteps_1Space)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(5);
            benchmark::RegisterBenchmark("BM_StartUpSteps_100Spaces", BM_StartUpSteps_100Spaces)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(5);
            benchmark::Initialize(&argc, argv);
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
        }
        // Needs both the core, for its model, and the running server, so it comes before the
        // pointer is cleared and the server stopped.
        clearSpaces();
        g_Core = nullptr;
    }
    server.stop();
    return 0;
}
