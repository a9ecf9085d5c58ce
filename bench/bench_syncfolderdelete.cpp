// A received folder deletion applied by the synchroniser's handler, beside the same work done by a
// plain loop in the same run:
//   - a new folder "delN" for every run holding QV_BENCH_SUBFOLDERS subfolders (default 100) of
//     QV_BENCH_FILES_PER files each (default 100: 10,000 files), every one recorded in the database
//     with a version that is on disk with that size and time (unchanged);
//   - BM_FolderDelete_Handler: a CEventFolderDeleted stored in tbl_eventin and applied by
//     CFSJobSynchronizer::processDeleteDirectoryEvent (the folder parked in the exchange folder,
//     every entry compared with the database, what is ours removed, the rows trashed);
//   - BM_FolderDelete_PlainLoop: one rename(2) of the folder aside, the MD5 digest of every file
//     (as md5sum reads them), and through a plain connection in one transaction the statements of
//     CDBFileSystemAPI::trashDirectory (the two look-ups by global id, the subtree's ids, one
//     update of every row), then the incoming row removed. Its hashing is reported on its own; the
//     removal of the parked tree is timed apart and not part of the loop.
// A deletion that was not applied (folder still on disk, rows not trashed) is reported with
// SkipWithError, never timed. Goal: handler within 1.3x of the plain loop. Rounds alternate
// (QV_BENCH_ROUNDS, default 3). Runs on a private server started through the program's own server
// control (skipped with a message when none can be started).
#include "BenchServer.h"
#include "BenchSyncSpace.h"
#include "EventsAndMessages/ASerializeFactory.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventFolderDeleted.h"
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
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const QByteArray cKey("0123456789abcdef0123456789abcdef");
const QString cGlobalSpace = QStringLiteral("BENCHDELETESPACE");
const QString cOtherDevice = QStringLiteral("0A1B2C3D4E5F60718293A4B5C6D7E8F");
const QString cSeed = QStringLiteral("bench_seed");
const QString cPlain = QStringLiteral("bench_plain");

struct SRun
{
    unsigned int spaceID = 0;
    QString root;
    int subfolders = 100;
    int filesPer = 100;
    int made = 0;
    CFSJobSynchronizer *worker = nullptr;
    std::vector<double> plainMs;
    std::vector<double> hashMs;
    std::vector<double> removalMs;
    std::vector<double> handlerMs;
    int files() const { return subfolders * filesPer; }
    int entries() const { return subfolders * (filesPer + 1); }
};
SRun g_Run;

using BenchSync::envInt;

QSqlDatabase seedConnection()
{
    return BenchSync::seedConnection(cSeed);
}

QString rootID()
{
    return cGlobalSpace + QStringLiteral("-root");
}
QString folderName(int n)
{
    return QStringLiteral("del%1").arg(n);
}
QString folderID(int n)
{
    return QStringLiteral("BENCH-DEL%1").arg(n);
}
QString subfolderName(int s)
{
    return QStringLiteral("s%1").arg(s, 3, 10, QLatin1Char('0'));
}
QString fileName(int f)
{
    return QStringLiteral("f%1.dat").arg(f, 3, 10, QLatin1Char('0'));
}
QString entryID(int n, int s, int f)
{
    return QStringLiteral("BENCH-D%1-%2-%3")
        .arg(n)
        .arg(s, 3, 10, QLatin1Char('0'))
        .arg(f, 3, 10, QLatin1Char('0'));
}

// A new folder "delN" with its rows (one version per file, in the folder) and its tree on disk,
// every file with its version's size and time; N, or -1 on failure.
int makeFolder(SRun &run)
{
    const int n = ++run.made;
    QSqlDatabase db = seedConnection();
    QSqlQuery q(db);
    if (!db.isOpen() || !db.transaction())
        return -1;
    BenchSync::CRowBatch rows(q, run.spaceID);
    bool ok = rows.add(QStringLiteral("/"), folderName(n), folderID(n), true);
    const QString inside = QLatin1Char('/') + folderName(n) + QLatin1Char('/');
    for (int s = 0; s < run.subfolders && ok; ++s) {
        ok = rows.add(inside, subfolderName(s), entryID(n, s, -1), true);
        for (int f = 0; f < run.filesPer && ok; ++f)
            ok = rows.add(inside + subfolderName(s) + QLatin1Char('/'), fileName(f), entryID(n, s, f), false);
    }
    ok = ok && rows.flush() && BenchSync::seedVersions(q, run.spaceID);
    if (!ok || !db.commit()) {
        db.rollback();
        return -1;
    }
    for (int s = 0; s < run.subfolders; ++s) {
        const QString folder
            = run.root + folderName(n) + QLatin1Char('/') + subfolderName(s) + QLatin1Char('/');
        if (!QDir().mkpath(folder))
            return -1;
        for (int f = 0; f < run.filesPer; ++f) {
            QFile out(folder + fileName(f));
            const QByteArray data = BenchSync::content(entryID(n, s, f));
            // Written out before the time is set: a later flush would set it to now.
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(data) != data.size()
                || !out.flush() || !out.setFileTime(BenchSync::seedTime(), QFileDevice::FileModificationTime))
                return -1;
        }
    }
    return n;
}

// Whether folder N is gone from disk, nothing of it is parked, and its rows are in the trash.
bool isDeleted(const SRun &run, int n, QString &why)
{
    if (QFileInfo::exists(run.root + folderName(n))) {
        why = QStringLiteral("the folder is still on disk");
        return false;
    }
    QSqlQuery q(seedConnection());
    if (!BenchSync::exec(q,
            QStringLiteral(
                "SELECT COUNT(*) FROM tbl_file WHERE SpaceID = %1 AND (GlobalID = '%2' OR Path LIKE '%3') "
                "AND Flags & 2 = 2")
                .arg(run.spaceID)
                .arg(folderID(n), BenchSync::likePrefix(QLatin1Char('/') + folderName(n) + QLatin1Char('/'))))
        || !q.next() || q.value(0).toInt() != run.entries() + 1) {
        why = QStringLiteral("the rows are not in the trash");
        return false;
    }
    return true;
}

// The received deletion of folder N, stored in tbl_eventin; one reference, the caller's.
CEventFolderDeleted *storedEvent(const SRun &run, int n)
{
    auto *event = new CEventFolderDeleted();
    event->setSpaceID(run.spaceID);
    event->setGlobalSpaceID(cGlobalSpace);
    event->setGlobalCreatorID(cOtherDevice);
    event->setCreatorType(0);
    event->setGlobalID(folderID(n));
    event->setParentGlobalID(rootID());
    event->setDeleteTimeStamp(BenchSync::seedTime());
    auto *info = new CEventFileInfo();
    info->setFilePath(QStringLiteral("/"));
    info->setFileName(folderName(n));
    info->setFileTimeStamp(BenchSync::seedTime());
    event->setFileInfo(info);
    QByteArray bytes;
    ASerializeFactory().writeToByteArray(event, bytes);
    event->setEventID(BenchSync::storeIncoming(seedConnection(), run.spaceID, cOtherDevice, bytes));
    return event;
}

// The statements CDBFileSystemAPI::trashDirectory runs for this deletion, prepared once.
class CPlainDelete : public BenchSync::CPlainSteps
{
public:
    explicit CPlainDelete(QSqlDatabase db)
        : CPlainSteps(db)
        , m_IDs(db)
    {
        m_Ready = m_Ready
            && m_IDs.prepare(
                QStringLiteral("SELECT ID FROM tbl_file WHERE SpaceID = :fSpaceID AND Path LIKE :fPath "
                               "AND Path != '/' AND Flags IN ( 0,1,4,5 ) ORDER BY ID ASC FOR UPDATE"));
    }

    // The disk step (rename aside, every file's digest) and the database step of deleting folder
    // N; `hashMs` receives the time the digests took.
    bool remove(const SRun &run, CEventFolderDeleted *event, int n, const QString &aside, double &hashMs)
    {
        const QByteArray source = QFile::encodeName(run.root + folderName(n));
        if (::rename(source.constData(), QFile::encodeName(aside).constData()) != 0)
            return fail(QStringLiteral("rename: ") + QString::fromLocal8Bit(std::strerror(errno)));
        QElapsedTimer hashing;
        hashing.start();
        int hashed = 0;
        QDirIterator it(aside, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
            QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            QCryptographicHash md5(QCryptographicHash::Md5);
            if (!file.open(QIODevice::ReadOnly) || !md5.addData(&file) || md5.result().size() != 16)
                return fail(QStringLiteral("cannot digest ") + file.fileName());
            ++hashed;
        }
        hashMs = hashing.nsecsElapsed() / 1e6;
        if (hashed != run.files())
            return fail(QStringLiteral("digested %1 files").arg(hashed));
        if (!m_DB.transaction())
            return fail(QStringLiteral("no transaction"));
        if (!statements(run, n)) {
            m_DB.rollback();
            return false;
        }
        if (!m_DB.commit())
            return fail(QStringLiteral("commit"));
        return removeIncoming(run.spaceID, event->getEventID());
    }

private:
    bool statements(const SRun &run, int n)
    {
        unsigned int folder = 0;
        if (!byGlobalID(run.spaceID, rootID()) || !byGlobalID(run.spaceID, folderID(n), &folder))
            return false;
        QStringList ids {QString::number(folder)};
        m_IDs.bindValue(QStringLiteral(":fSpaceID"), run.spaceID);
        m_IDs.bindValue(QStringLiteral(":fPath"),
            BenchSync::likePrefix(QLatin1Char('/') + folderName(n) + QLatin1Char('/')));
        if (!run1(m_IDs, "content ids"))
            return false;
        while (m_IDs.next())
            ids << m_IDs.value(0).toString();
        if (ids.size() != run.entries() + 1)
            return fail(QStringLiteral("subtree of unexpected size"));
        // The catalogue's statement expands its id list into the text in the same way.
        QSqlQuery trash(m_DB);
        const QString text
            = QStringLiteral("UPDATE tbl_file SET Flags = Flags | 2 , TrashTime = %1 , "
                             "CurrentVersionInFSID = NULL WHERE ID IN ( %2 ) AND Flags & 2 = 0 ")
                  .arg(QString::number(double(BenchSync::seedTime().toMSecsSinceEpoch()), 'f', 0),
                      ids.join(QLatin1Char(',')));
        if (!trash.exec(text) || trash.numRowsAffected() < 1)
            return fail(QStringLiteral("trash: ") + trash.lastError().text());
        return true;
    }

    QSqlQuery m_IDs;
};

void count(benchmark::State &state, double ms)
{
    state.SetIterationTime(ms / 1e3);
    state.counters["files"] = g_Run.files();
    state.counters["ms_per_deletion"] = ms;
    state.counters["files_per_s"] = g_Run.files() / (ms / 1e3);
}

void BM_FolderDelete_PlainLoop(benchmark::State &state)
{
    {
        CPlainDelete plain(BenchSupport::openPlainConnection(cPlain));
        if (!plain.ready())
            state.SkipWithError("cannot prepare the plain statements");
        for (auto _ : state) {
            const int n = makeFolder(g_Run);
            if (n < 0) {
                state.SkipWithError("the folder could not be made");
                break;
            }
            CEventFolderDeleted *event = storedEvent(g_Run, n);
            const QString aside = g_Run.root + QStringLiteral(".quorvex/.xchgOut/") + folderID(n);
            double hashMs = 0;
            QElapsedTimer timer;
            timer.start();
            const bool ok = plain.remove(g_Run, event, n, aside, hashMs);
            const double ms = timer.nsecsElapsed() / 1e6;
            IGuardedEmit::deleteEvent(event);
            timer.restart();
            const bool removed = QDir(aside).removeRecursively();
            const double removalMs = timer.nsecsElapsed() / 1e6;
            QString why;
            if (!ok || !removed || !isDeleted(g_Run, n, why)) {
                state.SkipWithError(qPrintable(QStringLiteral("plain loop failed: ") + plain.error() + why));
                break;
            }
            g_Run.plainMs.push_back(ms);
            g_Run.hashMs.push_back(hashMs);
            g_Run.removalMs.push_back(removalMs);
            count(state, ms);
            state.counters["hash_ms"] = hashMs;
        }
    }
    QSqlDatabase::removeDatabase(cPlain);
}

void BM_FolderDelete_Handler(benchmark::State &state)
{
    for (auto _ : state) {
        const int n = makeFolder(g_Run);
        if (n < 0) {
            state.SkipWithError("the folder could not be made");
            break;
        }
        CEventFolderDeleted *event = storedEvent(g_Run, n);
        bool result = false;
        QElapsedTimer timer;
        timer.start();
        try {
            // The handler ends the event (clean-up or release) on every road.
            result = g_Run.worker->processDeleteDirectoryEvent(event);
        } catch (CException *e) {
            std::printf("handler threw: %s\n", e->what());
            delete e;
        }
        const double ms = timer.nsecsElapsed() / 1e6;
        BenchSync::removeIncomingRows(seedConnection(), g_Run.spaceID);
        QString why;
        if (!result || !isDeleted(g_Run, n, why)) {
            state.SkipWithError(
                qPrintable(QStringLiteral("the handler did not apply the deletion (result %1): %2")
                               .arg(result ? QStringLiteral("true") : QStringLiteral("false"), why)));
            break;
        }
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
    g_Run.filesPer = envInt("QV_BENCH_FILES_PER", 100);
    const int rounds = envInt("QV_BENCH_ROUNDS", 3);

    BenchSupport::BenchServer server;
    if (!server.startOrSkip("bench_syncfolderdelete"))
        return 0;
    QV2GlobalData()->setGlobalDeviceID(QStringLiteral("BENCHDEVICE0000000000000000001"));
    g_Run.root = QDir(CArchiveManager::getLocalArchiveGroupPath(true)).filePath(QStringLiteral("space"))
        + QLatin1Char('/');
    bool ready = BenchSync::makeSpaceFolder(g_Run.root, cGlobalSpace);
    if (ready) {
        QSqlDatabase db = seedConnection();
        QSqlQuery q(db);
        ready = db.isOpen() && db.transaction()
            && BenchSync::seedSpace(q, cGlobalSpace, g_Run.root, cKey, g_Run.spaceID) && db.commit();
    }
    if (!ready) {
        std::printf("bench_syncfolderdelete skipped: the space could not be made\n");
        server.stop();
        return 0;
    }

    BenchSync::runAlternating(g_Run.spaceID, g_Run.root, rounds, g_Run.worker, "BM_FolderDelete_PlainLoop",
        BM_FolderDelete_PlainLoop, "BM_FolderDelete_Handler", BM_FolderDelete_Handler);
    QSqlDatabase::database(cSeed).close();
    QSqlDatabase::removeDatabase(cSeed);
    server.stop();

    const double plain = BenchSupport::median(g_Run.plainMs);
    std::printf("\nA received deletion of a folder holding %d unchanged files (%d subfolders of %d files):\n",
        g_Run.files(), g_Run.subfolders, g_Run.filesPer);
    std::printf(
        "  plain loop (rename aside + MD5 of every file + the database step's statements): median %.1f ms "
        "of %zu, of which hashing %.1f ms; removing the parked tree afterwards %.1f ms\n",
        plain, g_Run.plainMs.size(), BenchSupport::median(g_Run.hashMs),
        BenchSupport::median(g_Run.removalMs));
    if (g_Run.handlerMs.empty()) {
        std::printf("  processDeleteDirectoryEvent: not measured, the deletion was not applied\n");
    } else {
        const double handler = BenchSupport::median(g_Run.handlerMs);
        std::printf(
            "  processDeleteDirectoryEvent: median %.1f ms of %zu, handler/plain %.2fx (goal <= 1.3x); "
            "handler/(plain + removal) %.2fx\n",
            handler, g_Run.handlerMs.size(), handler / plain,
            handler / (plain + BenchSupport::median(g_Run.removalMs)));
    }
    benchmark::Shutdown();
    return 0;
}
