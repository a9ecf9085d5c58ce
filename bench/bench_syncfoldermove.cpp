// A received folder move applied by the synchroniser's handler, beside the same work done by a
// plain loop in the same run:
//   - a folder "big" holding 10,000 entries (QV_BENCH_SUBFOLDERS subfolders, default 100, of
//     QV_BENCH_FILES_PER files each, default 99), every one recorded in the database, the files
//     with a version that is on disk and present on disk with that size and time;
//   - BM_FolderMove_Handler: a CEventFolderMoved stored in tbl_eventin and applied by
//     CFSJobSynchronizer::processMoveDirectoryEvent, moving "big" into the sibling folder;
//   - BM_FolderMove_PlainLoop: one rename(2) of the folder and, through a plain connection in one
//     transaction, the statements of CDBFileSystemAPI::moveDirectory (the three look-ups by global
//     id, the name check at the target, the subtree's paths and ids, the folder's row, one update
//     per distinct path, the listed ids when QV_BENCH_LISTED=1), then the incoming row removed.
// The folder moves between "/pa/" and "/pb/" (names of one length, so no content check or rebuild
// is due) and stays where the last move left it: nothing is set up again between iterations. A
// move that was not applied (folder not at the target, rows not rewritten) is reported with
// SkipWithError, never timed. Goal: handler within 1.5x of the plain loop. Rounds alternate
// (QV_BENCH_ROUNDS, default 3). Runs on a private server started through the program's own server
// control (skipped with a message when none can be started).
#include "BenchServer.h"
#include "BenchSyncSpace.h"
#include "EventsAndMessages/ASerializeFactory.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventFolderMoved.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "archiveManager/CArchiveManager.h"
#include "synchronizer/CFSJobSynchronizer.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

const QByteArray cKey("0123456789abcdef0123456789abcdef");
const QString cGlobalSpace = QStringLiteral("BENCHMOVESPACE");
const QString cOtherDevice = QStringLiteral("0A1B2C3D4E5F60718293A4B5C6D7E8F");
const QString cFolderID = QStringLiteral("BENCH-BIG");
const QString cFolderName = QStringLiteral("big");
const QString cSeed = QStringLiteral("bench_seed");
const QString cPlain = QStringLiteral("bench_plain");
const QDateTime cTime = BenchSync::seedTime();

struct SRun
{
    unsigned int spaceID = 0;
    QString root;
    int subfolders = 100;
    int filesPer = 99;
    bool listed = false;
    int at = 0; // 0: the folder is in "/pa/", 1: in "/pb/"
    bool broken = false;
    CFSJobSynchronizer *worker = nullptr;
    std::vector<double> plainMs;
    std::vector<double> handlerMs;
    int entries() const { return subfolders * (filesPer + 1); }
};
SRun g_Run;

using BenchSync::envInt;

QString parentName(int at)
{
    return at == 0 ? QStringLiteral("pa") : QStringLiteral("pb");
}
QString parentPath(int at)
{
    return QLatin1Char('/') + parentName(at) + QLatin1Char('/');
}
QString parentID(int at)
{
    return at == 0 ? QStringLiteral("BENCH-PA") : QStringLiteral("BENCH-PB");
}
QString subfolderName(int s)
{
    return QStringLiteral("s%1").arg(s, 3, 10, QLatin1Char('0'));
}
QString subfolderID(int s)
{
    return QStringLiteral("BENCH-S%1").arg(s, 3, 10, QLatin1Char('0'));
}
QString fileName(int f)
{
    return QStringLiteral("f%1.dat").arg(f, 3, 10, QLatin1Char('0'));
}
QString fileID(int s, int f)
{
    return QStringLiteral("BENCH-F%1-%2").arg(s, 3, 10, QLatin1Char('0')).arg(f, 3, 10, QLatin1Char('0'));
}

QSqlDatabase seedConnection()
{
    return BenchSync::seedConnection(cSeed);
}

using BenchSync::content;
using BenchSync::CRowBatch;
using BenchSync::exec;
using BenchSync::likePrefix;

// The space row with its key and root, its root entry, the local user, the two parents, the
// folder and everything below it, with one version per file; all in one transaction.
bool seedRows(SRun &run)
{
    QSqlDatabase db = seedConnection();
    QSqlQuery q(db);
    if (!db.isOpen() || !db.transaction())
        return false;
    bool ok = BenchSync::seedSpace(q, cGlobalSpace, run.root, cKey, run.spaceID);

    CRowBatch rows(q, run.spaceID);
    ok = ok && rows.add(QStringLiteral("/"), parentName(0), parentID(0), true)
        && rows.add(QStringLiteral("/"), parentName(1), parentID(1), true)
        && rows.add(parentPath(0), cFolderName, cFolderID, true);
    const QString inside = parentPath(0) + cFolderName + QLatin1Char('/');
    for (int s = 0; s < run.subfolders && ok; ++s) {
        ok = rows.add(inside, subfolderName(s), subfolderID(s), true);
        for (int f = 0; f < run.filesPer && ok; ++f)
            ok = rows.add(inside + subfolderName(s) + QLatin1Char('/'), fileName(f), fileID(s, f), false);
    }
    ok = ok && rows.flush();
    // One version per file, made from the file rows; the files' own content is their global id.
    ok = ok && BenchSync::seedVersions(q, run.spaceID);
    if (!ok) {
        db.rollback();
        return false;
    }
    return db.commit();
}

// The same tree on disk, every file with its version's size and time.
bool seedDisk(const SRun &run)
{
    QDir dir;
    if (!dir.mkpath(run.root + parentName(1)))
        return false;
    const QString inside = run.root + parentName(0) + QLatin1Char('/') + cFolderName + QLatin1Char('/');
    for (int s = 0; s < run.subfolders; ++s) {
        const QString folder = inside + subfolderName(s) + QLatin1Char('/');
        if (!dir.mkpath(folder))
            return false;
        for (int f = 0; f < run.filesPer; ++f) {
            QFile out(folder + fileName(f));
            const QByteArray data = content(fileID(s, f));
            // Written out before the time is set: a later flush would set it to now.
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(data) != data.size()
                || !out.flush())
                return false;
            if (!out.setFileTime(cTime, QFileDevice::FileModificationTime))
                return false;
        }
    }
    return true;
}

// Whether the folder, its rows and its content are in parent `at`; `why` says what is not.
bool isAt(const SRun &run, int at, QString &why)
{
    const QString target = run.root + parentName(at) + QLatin1Char('/') + cFolderName;
    const QString source = run.root + parentName(1 - at) + QLatin1Char('/') + cFolderName;
    if (!QFileInfo(target).isDir() || QFileInfo::exists(source)) {
        why = QStringLiteral("the folder is not at %1 on disk").arg(parentPath(at));
        return false;
    }
    if (!QFileInfo::exists(target
            + QStringLiteral("/%1/%2").arg(subfolderName(run.subfolders - 1), fileName(run.filesPer - 1)))) {
        why = QStringLiteral("the folder's content is not at %1 on disk").arg(parentPath(at));
        return false;
    }
    QSqlQuery q(seedConnection());
    if (!exec(q,
            QStringLiteral("SELECT Path FROM tbl_file WHERE SpaceID = %1 AND GlobalID = '%2'")
                .arg(run.spaceID)
                .arg(cFolderID))
        || !q.next() || q.value(0).toString() != parentPath(at)) {
        why = QStringLiteral("the folder's row is not at %1").arg(parentPath(at));
        return false;
    }
    if (!exec(q,
            QStringLiteral("SELECT COUNT(*) FROM tbl_file WHERE SpaceID = %1 AND Path LIKE '%2'")
                .arg(run.spaceID)
                .arg(likePrefix(parentPath(at) + cFolderName + QLatin1Char('/'))))
        || !q.next() || q.value(0).toInt() != run.entries()) {
        why = QStringLiteral("the rows below the folder were not rewritten to %1").arg(parentPath(at));
        return false;
    }
    return true;
}

// The received event of moving the folder from parent `from` into the other one, stored in
// tbl_eventin; one reference, the caller's.
CEventFolderMoved *storedEvent(const SRun &run, int from)
{
    auto *event = new CEventFolderMoved();
    event->setSpaceID(run.spaceID);
    event->setGlobalSpaceID(cGlobalSpace);
    event->setGlobalCreatorID(cOtherDevice);
    event->setCreatorType(0);
    event->setGlobalID(cFolderID);
    event->setParentGlobalID(parentID(from));
    auto *info = new CEventFileInfo();
    info->setFilePath(parentPath(from));
    info->setFileName(cFolderName);
    info->setFileTimeStamp(cTime);
    event->setFileInfo(info);
    event->setTargetParentGlobalID(parentID(1 - from));
    event->setNewPath(parentPath(1 - from));
    if (run.listed) {
        QStringList ids;
        for (int s = 0; s < run.subfolders; ++s) {
            ids << subfolderID(s);
            for (int f = 0; f < run.filesPer; ++f)
                ids << fileID(s, f);
        }
        event->addGlobalIDs(ids);
    }
    QByteArray bytes;
    ASerializeFactory().writeToByteArray(event, bytes);
    event->setEventID(BenchSync::storeIncoming(seedConnection(), run.spaceID, cOtherDevice, bytes));
    return event;
}

// The statements CDBFileSystemAPI::moveDirectory runs for this move, prepared once.
class CPlainMove : public BenchSync::CPlainSteps
{
public:
    explicit CPlainMove(QSqlDatabase db)
        : CPlainSteps(db)
        , m_NameAt(db)
        , m_Paths(db)
        , m_IDs(db)
        , m_MoveRow(db)
        , m_MovePath(db)
    {
        m_Ready = m_Ready
            && m_NameAt.prepare(
                QStringLiteral("SELECT ID,Flags,GlobalID FROM tbl_file WHERE SpaceID = :fSpaceID AND "
                               "Path = :fPath AND Name = :fName AND Flags IN ( 0,1,4,5 ) FOR UPDATE"))
            && m_Paths.prepare(
                QStringLiteral("SELECT Path FROM tbl_file WHERE SpaceID = :fSpaceID AND Path LIKE "
                               ":fPath AND Path != '/' AND Flags IN ( 0,1,4,5 ) GROUP BY Path ORDER BY "
                               "Path ASC FOR UPDATE"))
            && m_IDs.prepare(
                QStringLiteral("SELECT ID FROM tbl_file WHERE SpaceID = :fSpaceID AND Path LIKE :fPath "
                               "AND Path != '/' AND Flags IN ( 0,1,4,5 ) ORDER BY ID ASC FOR UPDATE"))
            && m_MoveRow.prepare(
                QStringLiteral("UPDATE tbl_file SET Path = :fPath_1 WHERE SpaceID = :fSpaceID AND ID = :fID"))
            && m_MovePath.prepare(
                QStringLiteral("UPDATE tbl_file SET Path = :fPath_1 WHERE SpaceID = :fSpaceID AND "
                               "Path = :fPath AND Flags IN ( 0,1,4,5 )"));
    }

    // The disk step and the database step of moving the folder out of parent `from`.
    bool move(const SRun &run, CEventFolderMoved *event, int from)
    {
        const int to = 1 - from;
        const QByteArray source
            = QFile::encodeName(run.root + parentName(from) + QLatin1Char('/') + cFolderName);
        const QByteArray target
            = QFile::encodeName(run.root + parentName(to) + QLatin1Char('/') + cFolderName);
        if (::rename(source.constData(), target.constData()) != 0)
            return fail(QStringLiteral("rename: ") + QString::fromLocal8Bit(std::strerror(errno)));
        if (!m_DB.transaction())
            return fail(QStringLiteral("no transaction"));
        const bool ok = statements(run, event, from, to);
        if (!ok) {
            m_DB.rollback();
            return false;
        }
        if (!m_DB.commit())
            return fail(QStringLiteral("commit"));
        return removeIncoming(run.spaceID, event->getEventID());
    }

private:
    bool statements(const SRun &run, CEventFolderMoved *event, int from, int to)
    {
        unsigned int folderID = 0;
        if (!byGlobalID(run.spaceID, parentID(from)) || !byGlobalID(run.spaceID, cFolderID, &folderID)
            || !byGlobalID(run.spaceID, parentID(to)))
            return false;
        m_NameAt.bindValue(QStringLiteral(":fSpaceID"), run.spaceID);
        m_NameAt.bindValue(QStringLiteral(":fPath"), parentPath(to));
        m_NameAt.bindValue(QStringLiteral(":fName"), cFolderName);
        if (!run1(m_NameAt, "name at target") || m_NameAt.next())
            return fail(QStringLiteral("the name is taken at the target"));
        const QString oldContent = parentPath(from) + cFolderName + QLatin1Char('/');
        const QString newContent = parentPath(to) + cFolderName + QLatin1Char('/');
        QStringList paths;
        m_Paths.bindValue(QStringLiteral(":fSpaceID"), run.spaceID);
        m_Paths.bindValue(QStringLiteral(":fPath"), likePrefix(oldContent));
        if (!run1(m_Paths, "content paths"))
            return false;
        while (m_Paths.next())
            paths << m_Paths.value(0).toString();
        QList<unsigned int> ids;
        m_IDs.bindValue(QStringLiteral(":fSpaceID"), run.spaceID);
        m_IDs.bindValue(QStringLiteral(":fPath"), likePrefix(oldContent));
        if (!run1(m_IDs, "content ids"))
            return false;
        while (m_IDs.next())
            ids << m_IDs.value(0).toUInt();
        m_MoveRow.bindValue(QStringLiteral(":fSpaceID"), run.spaceID);
        m_MoveRow.bindValue(QStringLiteral(":fID"), folderID);
        m_MoveRow.bindValue(QStringLiteral(":fPath_1"), parentPath(to));
        if (!run1(m_MoveRow, "folder row") || m_MoveRow.numRowsAffected() != 1)
            return fail(QStringLiteral("the folder's row was not moved"));
        for (const QString &path : paths) {
            m_MovePath.bindValue(QStringLiteral(":fSpaceID"), run.spaceID);
            m_MovePath.bindValue(QStringLiteral(":fPath"), path);
            m_MovePath.bindValue(QStringLiteral(":fPath_1"), newContent + path.mid(oldContent.size()));
            if (!run1(m_MovePath, "subtree path") || m_MovePath.numRowsAffected() < 1)
                return fail(QStringLiteral("no row at ") + path);
        }
        // Listed rows are looked up; live ones are left to the subtree update.
        for (const QString &listed : event->getGlobalFileIDs()) {
            if (!byGlobalID(run.spaceID, listed))
                return false;
        }
        return ids.size() == run.entries() || fail(QStringLiteral("subtree of unexpected size"));
    }

    QSqlQuery m_NameAt, m_Paths, m_IDs, m_MoveRow, m_MovePath;
};

void count(benchmark::State &state, double ms)
{
    state.SetIterationTime(ms / 1e3);
    state.counters["entries"] = g_Run.entries();
    state.counters["ms_per_move"] = ms;
    state.counters["entries_per_s"] = g_Run.entries() / (ms / 1e3);
}

void BM_FolderMove_PlainLoop(benchmark::State &state)
{
    {
        CPlainMove plain(BenchSupport::openPlainConnection(cPlain));
        if (!plain.ready())
            state.SkipWithError("cannot prepare the plain statements");
        for (auto _ : state) {
            if (g_Run.broken) {
                state.SkipWithError("an earlier move left the space in neither place");
                break;
            }
            const int from = g_Run.at;
            CEventFolderMoved *event = storedEvent(g_Run, from);
            QElapsedTimer timer;
            timer.start();
            const bool ok = plain.move(g_Run, event, from);
            const double ms = timer.nsecsElapsed() / 1e6;
            IGuardedEmit::deleteEvent(event);
            QString why;
            if (!ok || !isAt(g_Run, 1 - from, why)) {
                QString still;
                g_Run.broken = !isAt(g_Run, from, still);
                state.SkipWithError(qPrintable(QStringLiteral("plain loop failed: ") + plain.error() + why));
                break;
            }
            g_Run.at = 1 - from;
            g_Run.plainMs.push_back(ms);
            count(state, ms);
        }
    }
    QSqlDatabase::removeDatabase(cPlain);
}

void BM_FolderMove_Handler(benchmark::State &state)
{
    for (auto _ : state) {
        if (g_Run.broken) {
            state.SkipWithError("an earlier move left the space in neither place");
            break;
        }
        const int from = g_Run.at;
        CEventFolderMoved *event = storedEvent(g_Run, from);
        bool result = false;
        QElapsedTimer timer;
        timer.start();
        try {
            // The handler ends the event (clean-up or release) on every road.
            result = g_Run.worker->processMoveDirectoryEvent(event);
        } catch (CException *e) {
            std::printf("handler threw: %s\n", e->what());
            delete e;
        }
        const double ms = timer.nsecsElapsed() / 1e6;
        BenchSync::removeIncomingRows(seedConnection(), g_Run.spaceID);
        QString why;
        if (!isAt(g_Run, 1 - from, why)) {
            QString still;
            g_Run.broken = !isAt(g_Run, from, still);
            state.SkipWithError(
                qPrintable(QStringLiteral("the handler did not apply the move (result %1): %2")
                               .arg(result ? QStringLiteral("true") : QStringLiteral("false"), why)));
            break;
        }
        g_Run.at = 1 - from;
        g_Run.handlerMs.push_back(ms);
        count(state, ms);
        if (!g_Run.plainMs.empty())
            state.counters["handler_over_plain"] = ms / BenchSupport::median(g_Run.plainMs);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    registerInterfacePayloadMetaTypes();
    QVLogGate::setLevel(envInt("QV_BENCH_LOG", 2));
    benchmark::Initialize(&argc, argv);
    g_Run.subfolders = envInt("QV_BENCH_SUBFOLDERS", 100);
    g_Run.filesPer = envInt("QV_BENCH_FILES_PER", 99);
    g_Run.listed = envInt("QV_BENCH_LISTED", 0) == 1;
    const int rounds = envInt("QV_BENCH_ROUNDS", 3);

    BenchSupport::BenchServer server;
    QElapsedTimer setUp;
    setUp.start();
    if (!server.startOrSkip("bench_syncfoldermove"))
        return 0;
    const double serverSeconds = setUp.nsecsElapsed() / 1e9;
    QV2GlobalData()->setGlobalDeviceID(QStringLiteral("BENCHDEVICE0000000000000000001"));
    g_Run.root = QDir(CArchiveManager::getLocalArchiveGroupPath(true)).filePath(QStringLiteral("space"))
        + QLatin1Char('/');
    setUp.restart();
    const bool folders = BenchSync::makeSpaceFolder(g_Run.root, cGlobalSpace);
    const bool rows = folders && seedRows(g_Run);
    const double rowSeconds = setUp.nsecsElapsed() / 1e9;
    setUp.restart();
    const bool disk = rows && seedDisk(g_Run);
    const double diskSeconds = setUp.nsecsElapsed() / 1e9;
    QString why;
    if (!disk || !isAt(g_Run, 0, why)) {
        std::printf("bench_syncfoldermove skipped: the space could not be made %s\n", qPrintable(why));
        server.stop();
        return 0;
    }
    std::printf(
        "Set-up: server %.1f s, %d rows with their versions in one transaction %.2f s, the tree on disk "
        "%.2f s\n",
        serverSeconds, g_Run.entries() + 3, rowSeconds, diskSeconds);

    BenchSync::runAlternating(g_Run.spaceID, g_Run.root, rounds, g_Run.worker, "BM_FolderMove_PlainLoop",
        BM_FolderMove_PlainLoop, "BM_FolderMove_Handler", BM_FolderMove_Handler);
    QSqlDatabase::database(cSeed).close();
    QSqlDatabase::removeDatabase(cSeed);
    server.stop();

    const double plain = BenchSupport::median(g_Run.plainMs);
    std::printf(
        "\nA received move of a folder holding %d entries (%d subfolders of %d files), listed ids %s:\n",
        g_Run.entries(), g_Run.subfolders, g_Run.filesPer, g_Run.listed ? "all" : "none");
    std::printf("  plain loop (rename(2) + the database step's statements): median %.1f ms of %zu moves\n",
        plain, g_Run.plainMs.size());
    if (g_Run.handlerMs.empty()) {
        std::printf("  processMoveDirectoryEvent: not measured, the move was not applied\n");
    } else {
        const double handler = BenchSupport::median(g_Run.handlerMs);
        std::printf(
            "  processMoveDirectoryEvent: median %.1f ms of %zu moves, handler/plain %.2fx (goal <= 1.5x)\n",
            handler, g_Run.handlerMs.size(), handler / plain);
    }
    benchmark::Shutdown();
    return 0;
}
