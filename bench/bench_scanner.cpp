// A rescan of an unchanged space beside the tools that do the same raw work, in the same run:
//   - 100,000 files in 1,000 folders (the first argument sets another file count, spread over
//     1,000 folders or fewer), the database seeded to match (file-system ids, sizes, times, MD5
//     fingerprints);
//   - the database rows read alone (every folder and file row of the space), and the file rows as
//     the scan reads them: in shares on parallel connections, merged;
//   - the whole scan (database rows read beside the folder walk, both passes) with digest
//     comparison off, beside `find -printf '%i %s %T@\n'` over the same tree (goal: within 2x);
//     the walk alone is shown as well;
//   - the whole scan with digest comparison on, beside md5sum of the same files (left out with
//     QV_BENCH_DIGEST=0), with the small files read ahead on the scan's digest threads and with
//     the file pass reading every file itself; where the file pass's time goes: its wall and CPU
//     time with digests (both ways), and the digests' raw work alone on one thread (opening,
//     reading, hashing every file) with that thread's CPU time (the rest is waiting).
// Rounds alternate (QV_BENCH_ROUNDS, default 3; medians shown). Runs on a private server started
// through the program's own server control (skipped with a message when none can be started).
#include "BenchServer.h"
#include "IniFile/CIniFileSettings.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "archiveManager/CArchiveManager.h"
#include "cryptography/CHasher.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "fsFilter/CFileSystemFilter.h"
#include "jobs/CArchiveJob.h"
#include "jobs/CFileSystemScanJob.h"
#include "misc/CSpacePathGuard.h"
#include "scanner/CDigestPrefetch.h"
#include "scanner/CScanJobWorker.h"
#include "spaceFacts/CSpaceController.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSqlQuery>
#include <QStringList>

#include <sys/stat.h>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <future>
#include <vector>

namespace {

const QByteArray cKey("0123456789abcdef0123456789abcdef");
// Every file has this size. It must hold the decimal file number that buildTree() writes at the
// start of the contents.
const int cFileSize = 1024;

// Zero, negative and unreadable values count as unset, so at least one round runs.
int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// Only the first 300 characters are printed, since a seeding statement can carry 1000 rows.
bool exec(QSqlQuery &q, const QString &text)
{
    if (q.exec(text))
        return true;
    std::printf("statement failed: %s\n", qPrintable(text.left(300)));
    return false;
}

// Makes the space, its root folder and its local user, and returns the space's id, or 0 on
// failure. The space row and the user row refer to each other, so the space is inserted without a
// local user and gets it by an update once the user's id is known.
unsigned int seedSpace(QSqlQuery &q, const QString &root)
{
    if (!exec(q,
            QStringLiteral(
                "INSERT INTO tbl_space (SpaceName, GlobalID, SpaceRoot, SpaceKey, Priority, SpaceVersion, "
                "TransferEnabled, SyncStatus, SpaceError, DownloadContent, PollInterval, VersionCount, "
                "DepotType, RestoreID) VALUES ('bench', 'BENCH-SPACE', '%1', '%2', 1, 1, 1, 0, 0, 4, "
                "30, 10, 0, 0)")
                .arg(root, QString::fromLatin1(cKey))))
        return 0;
    // Has to be read before the next insert on this query, which would replace it.
    const unsigned int space = q.lastInsertId().toUInt();
    if (!exec(q,
            QStringLiteral(
                "INSERT INTO tbl_file (SpaceID, CreatorID, Name, Path, FSID, GlobalID, Created, Flags, "
                "NameConfirmed, Permissions) VALUES (%1, 'creator', '/', '', 0, 'BENCH-ROOT', 0, 1, 0, 0)")
                .arg(space))
        || !exec(q,
            QStringLiteral(
                "INSERT INTO tbl_user (SpaceID, UserName, RegServerName, RegServerUserID, GlobalID, "
                "UserType, UserStatus) VALUES (%1, 'me', 'reg', 1, 'BENCH-USER', 1025, 1)")
                .arg(space)))
        return 0;
    const unsigned int user = q.lastInsertId().toUInt();
    return exec(q, QStringLiteral("UPDATE tbl_space SET LocalUser = %1 WHERE ID = %2").arg(user).arg(space))
        ? space
        : 0;
}

// Filled in two stages: buildTree() sets the place, the name and, for files, the MD5; describe()
// adds what the file system says once the tree is complete. The path is relative to the space's
// root and begins and ends with a slash, as in "/d0007/".
struct SEntry
{
    bool folder = false;
    QString path;
    QString name;
    quint64 fsid = 0;
    qint64 size = 0;
    qint64 seconds = 0;
    QByteArray md5;
};

// Needs `folder` set beforehand, because a folder is recorded with size 0 whatever the file system
// reports. lstat() describes a link itself, not its target. Returns false when there is no such
// entry.
bool describe(const QString &absolute, SEntry &entry)
{
    struct stat st;
    if (::lstat(QFile::encodeName(absolute).constData(), &st) != 0)
        return false;
    entry.fsid = quint64(st.st_ino);
    entry.size = entry.folder ? 0 : qint64(st.st_size);
    // Whole seconds; seedRows() turns them into milliseconds for the database.
    entry.seconds = qint64(st.st_mtim.tv_sec);
    return true;
}

// The tree: `folders` folders below the root, the files spread evenly over them.
bool buildTree(const QString &root, int files, int folders, QStringList &paths, std::vector<SEntry> &entries)
{
    for (int f = 0; f < folders; ++f) {
        SEntry folder;
        folder.folder = true;
        folder.path = QStringLiteral("/");
        folder.name = QStringLiteral("d%1").arg(f, 4, 10, QLatin1Char('0'));
        if (!QDir().mkpath(root + folder.name))
            return false;
        entries.push_back(folder);
    }
    QByteArray data(cFileSize, 'x');
    for (int i = 0; i < files; ++i) {
        SEntry file;
        // Files go round the folders in turn: with 1000 folders, file 1234 becomes
        // /d0234/f001234.dat.
        file.path = QStringLiteral("/d%1/").arg(i % folders, 4, 10, QLatin1Char('0'));
        file.name = QStringLiteral("f%1.dat").arg(i, 6, 10, QLatin1Char('0'));
        // The file's number overwrites the first bytes, so every file has its own contents and its
        // own MD5. Numbers never get shorter as i grows, so no digit of an earlier one is left
        // behind.
        const QByteArray tag = QByteArray::number(i);
        for (int k = 0; k < tag.size(); ++k)
            data[k] = tag[k];
        // `root` ends with a slash already, so the path's leading one is dropped.
        const QString absolute = root + file.path.mid(1) + file.name;
        QFile out(absolute);
        if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size())
            return false;
        out.close();
        // Hashed from the bytes in memory, which saves reading the file back.
        file.md5 = QCryptographicHash::hash(data, QCryptographicHash::Md5);
        paths.append(absolute);
        entries.push_back(file);
    }
    // Only now, after the last file is made: each new file changes its folder's modification time,
    // so folders described earlier would carry outdated times.
    for (SEntry &entry : entries) {
        if (!describe(root + entry.path.mid(1) + entry.name, entry))
            return false;
    }
    return true;
}

QString quoted(const QString &text)
{
    return QStringLiteral("'") + QString(text).replace(QLatin1Char('\''), QStringLiteral("''"))
        + QStringLiteral("'");
}

// Works in four steps that build on each other: file and folder rows, the ids the server gave to
// the file rows, one version row for each file, and an update that points each file at its
// version. `q` must belong to the connection named here, or the transaction would not cover its
// statements.
bool seedRows(QSqlQuery &q, unsigned int space, const std::vector<SEntry> &entries)
{
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("bench_seed"));
    // One transaction spares a commit for each statement. A failure returns before commit(), so
    // the rows are not committed.
    db.transaction();
    QStringList values;
    // Sends the collected rows as one insert and starts a new list. An empty list is a success:
    // 1000 folders and 100,000 files make 101 full statements, and the last call then has nothing
    // to send.
    auto flush = [&](const QString &head) {
        if (values.isEmpty())
            return true;
        const bool ok = exec(q, head + values.join(QLatin1Char(',')));
        values.clear();
        return ok;
    };
    const QString fileHead = QStringLiteral("INSERT INTO tbl_file (SpaceID, CreatorID, Name, Path, FSID, "
                                            "GlobalID, Created, Flags, NameConfirmed, "
                                            "Permissions, CurrentVersionID, CurrentVersionInFSID) VALUES ");
    for (size_t i = 0; i < entries.size(); ++i) {
        const SEntry &e = entries[i];
        // The global id carries the index in `entries`, which is how the version rows find their
        // file again. Folders come first and count too, so with 1000 folders the first file is
        // G1000.
        values.append(QStringLiteral("(") + QString::number(space) + QStringLiteral(", 'DEVICE', ")
            + quoted(e.name) + QStringLiteral(", ") + quoted(e.path) + QStringLiteral(", ")
            + QString::number(e.fsid) + QStringLiteral(", 'G") + QString::number(i) + QStringLiteral("', ")
            + QString::number(double(e.seconds) * 1000.0, 'f', 0)
            + (e.folder ? QStringLiteral(", 1") : QStringLiteral(", 0"))
            + (e.folder ? QStringLiteral(", 0, 0, 4294967295, 4294967295)")
                        : QStringLiteral(", 0, 0, 0, 0)")));
        // Bounds the length of a statement to 1000 rows; the rest is sent after the loop.
        if (values.size() >= 1000 && !flush(fileHead))
            return false;
    }
    if (!flush(fileHead))
        return false;
    // The file rows' ids by their global ids, for the version rows.
    QHash<QString, quint32> ids;
    // Flags 0 picks the files alone, since the folders and the root were inserted with 1.
    if (!exec(q,
            QStringLiteral("SELECT ID, GlobalID FROM tbl_file WHERE SpaceID = %1 AND Flags = 0").arg(space)))
        return false;
    while (q.next())
        ids.insert(q.value(1).toString(), q.value(0).toUInt());
    const QString versionHead = QStringLiteral(
        "INSERT INTO tbl_version (SpaceID, FileID, CreatorID, GlobalID, Created, Size, VersionNo, Flags, "
        "AddedToSpace, Fingerprint) VALUES ");
    for (size_t i = 0; i < entries.size(); ++i) {
        const SEntry &e = entries[i];
        if (e.folder)
            continue;
        // The same index as in the first loop, so both loops must go over `entries` unchanged.
        const quint32 fileID = ids.value(QStringLiteral("G") + QString::number(i));
        const QString created = QString::number(double(e.seconds) * 1000.0, 'f', 0);
        // The modification time serves as both the creation and the adding time. The MD5 goes in
        // as a hexadecimal literal, 32 digits for 16 bytes. Flags 8 is among the values the file
        // rows' statement in main() accepts.
        values.append(QStringLiteral("(") + QString::number(space) + QStringLiteral(", ")
            + QString::number(fileID) + QStringLiteral(", 'DEVICE', 'V") + QString::number(i)
            + QStringLiteral("', ") + created + QStringLiteral(", ") + QString::number(e.size)
            + QStringLiteral(", 1, 8, ") + created + QStringLiteral(", 0x")
            + QString::fromLatin1(e.md5.toHex()) + QStringLiteral(")"));
        if (values.size() >= 1000 && !flush(versionHead))
            return false;
    }
    if (!flush(versionHead))
        return false;
    // That statement also asks for CurrentVersionInFSID to equal the version's id, so without this
    // update it would find no file. The commit follows only if the update succeeded.
    return exec(q,
               QStringLiteral(
                   "UPDATE tbl_file f JOIN tbl_version v ON v.FileID = f.ID SET f.CurrentVersionID = v.ID, "
                   "f.CurrentVersionInFSID = v.ID WHERE f.SpaceID = %1 AND f.Flags = 0")
                   .arg(space))
        && db.commit();
}

// Counts the calling thread alone, so two readings can only be subtracted when both come from the
// same thread. Time spent waiting is not in it, nor is the work of other threads.
double threadCpuSeconds()
{
    struct timespec now;
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The digests' raw work on one thread, in steps: opening (with fstat), reading, hashing.
struct SDigestSteps
{
    double open = 0;
    double read = 0;
    double hash = 0;
    double wall = 0;
    double cpu = 0;
};

// One timer is restarted at each boundary, so the steps do not overlap. Encoding the name counts
// as opening and close() counts as reading. The wall time also holds the loop around the steps, so
// it is a little more than their sum.
SDigestSteps digestSteps(const QStringList &paths)
{
    SDigestSteps steps;
    CHasher hasher;
    hasher.initHash(CHasher::eMD5);
    // With room for one byte more than a file has, a single read() can take a file whole.
    QByteArray buffer(cFileSize + 1, Qt::Uninitialized);
    QByteArray digest;
    const double cpu = threadCpuSeconds();
    QElapsedTimer all;
    all.start();
    QElapsedTimer step;
    for (const QString &path : paths) {
        step.start();
        const QByteArray name = QFile::encodeName(path);
        // The flags keep open() from following a link as the last part of the path and from
        // blocking on a pipe, and keep the descriptor out of started programs.
        const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat info;
        if (fd < 0 || ::fstat(fd, &info) != 0)
            continue;
        steps.open += step.nsecsElapsed() / 1e9;
        step.restart();
        const ssize_t got = ::read(fd, buffer.data(), size_t(buffer.size()));
        ::close(fd);
        steps.read += step.nsecsElapsed() / 1e9;
        step.restart();
        // Wraps the buffer without copying, which holds only until the next read() overwrites it.
        // A failed read gives -1, which is raised to 0 and hashes as empty data.
        hasher.hashAll(
            QByteArray::fromRawData(buffer.constData(), int(qMax(ssize_t(0), got))), digest, CHasher::eMD5);
        steps.hash += step.nsecsElapsed() / 1e9;
    }
    steps.wall = all.nsecsElapsed() / 1e9;
    steps.cpu = threadCpuSeconds() - cpu;
    return steps;
}

// The same raw work split over `threads` threads (interleaved shares): its wall time.
double digestStepsParallel(const QStringList &paths, unsigned int threads)
{
    QElapsedTimer all;
    all.start();
    std::vector<std::future<void>> parts;
    for (unsigned int t = 0; t < threads; ++t) {
        // The launch policy forces real threads, where the default could put the work off until
        // get(). `t` is copied because the loop changes it while the threads run. Of 4 threads,
        // number 1 takes files 1, 5, 9 and so on; making these lists is part of the measured time.
        parts.push_back(std::async(std::launch::async, [&paths, t, threads]() {
            QStringList share;
            for (int i = int(t); i < paths.size(); i += int(threads))
                share.append(paths.at(i));
            digestSteps(share);
        }));
    }
    // Waits for every share, so the time returned is that of the slowest one.
    for (std::future<void> &part : parts)
        part.get();
    return all.nsecsElapsed() / 1e9;
}

// Runs the script through the shell and returns its wall time, which includes starting the shell.
// The output goes to the null device so that neither a terminal nor a pipe slows the tool. There
// is no time limit; a failure prints the script and returns -1.
double runTool(const QString &script)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral("/bin/sh"), QStringList {QStringLiteral("-c"), script});
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
        std::printf("tool failed: %s\n", qPrintable(script));
        return -1;
    }
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    registerInterfacePayloadMetaTypes();
    int files = 100000;
    // A missing, unreadable, zero or negative argument leaves the default.
    if (argc > 1 && QByteArray(argv[1]).toInt() > 0)
        files = QByteArray(argv[1]).toInt();
    // Never more folders than files: 200 files get 200 folders, so no folder stays empty.
    const int folders = qMin(1000, files);
    const int rounds = envInt("QV_BENCH_ROUNDS", 3);
    // QV_BENCH_DIGEST=0 leaves out the runs with digest comparison.
    const bool withDigest = qEnvironmentVariable("QV_BENCH_DIGEST") != QLatin1String("0");

    BenchSupport::BenchServer server;
    if (!server.startOrSkip("bench_scanner"))
        return 0;
    // The trailing slash matters: buildTree() and the list file's path append to `root` directly.
    const QString root
        = QDir(CArchiveManager::getLocalArchiveGroupPath(true)).filePath(QStringLiteral("space"))
        + QLatin1Char('/');
    QStringList paths;
    std::vector<SEntry> entries;
    unsigned int space = 0;
    bool failed = false;
    {
        // The block ends the connection object and its query before the connection is removed at
        // the end; Qt requires that none is still in use by then.
        QSqlDatabase db = BenchSupport::openPlainConnection(QStringLiteral("bench_seed"));
        QSqlQuery q(db);
        QElapsedTimer setup;
        setup.start();
        // Each step needs the ones before it: the marker folder comes first, the space's id goes
        // into the rows, and the tree must stand before its inode numbers and times can be stored.
        // The first failure skips the rest.
        failed = !db.isOpen() || !QDir().mkpath(root + QLatin1String(CSpacePathGuard::C_SPACE_MARKER_FOLDER))
            || !BenchSupport::writeSpaceCookie(root, QStringLiteral("BENCH-SPACE"), QStringLiteral("DEVICE"))
            || !(space = seedSpace(q, root)) || !buildTree(root, files, folders, paths, entries)
            || !seedRows(q, space, entries);
        std::printf("tree of %d files in %d folders built and seeded in %.1f s\n", files, folders,
            setup.nsecsElapsed() / 1e9);
    }
    if (failed) {
        std::printf("bench_scanner skipped: the space could not be made\n");
        server.stop();
        return 0;
    }
    // The file list for md5sum, outside the measured time.
    const QString listFile = root + QStringLiteral(".quorvex/files.lst");
    {
        QFile list(listFile);
        failed = !list.open(QIODevice::WriteOnly);
        // Each name ends with a zero byte, as xargs -0 expects.
        for (const QString &path : qAsConst(paths))
            list.write(QFile::encodeName(path) + '\0');
    }

    std::vector<double> findTimes, walkTimes, rowTimes, scanTimes, hashScanTimes, md5Times;
    // Where the rows' time goes: the file rows' statement through a plain forward-only query
    // (values fetched, no records made), the same without its forced index, and summed on the
    // server alone (nothing sent).
    std::vector<double> plainTimes, unforcedTimes, serverTimes, shareTimes;
    // The steps after the two halves: the walk's lists sorted, the taken places collected, the
    // folder and file passes.
    std::vector<double> sortTimes, placeTimes, passTimes;
    // With digests: the scan with the file pass reading every file itself; the file pass alone
    // (wall and the worker thread's CPU) both ways; the raw digest steps.
    std::vector<double> serialHashScanTimes, pooledPassTimes, pooledPassCpu, serialPassTimes, serialPassCpu;
    std::vector<double> rawOpen, rawRead, rawHash, rawWall, rawCpu, rawParallel;
    // The first place takes an index hint or nothing, the second the space's id. The percent sign
    // in '/%' survives arg() because no digit follows it.
    const QString fileRows = QStringLiteral(
        "SELECT f.Created AS C, f.Name AS N, f.Path AS P, v.Size AS S, v.Created AS M, f.ID AS FID, v.ID AS "
        "VID, "
        "v.Flags AS VFlags, v.Fingerprint AS FP, f.FSID AS FSID FROM tbl_file f %1, tbl_version v WHERE "
        "f.SpaceID = "
        "%2 AND f.Flags IN ( 0,4 ) AND f.Path LIKE '/%' AND f.SpaceID = v.SpaceID AND f.ID = v.FileID AND "
        "f.CurrentVersionInFSID = v.ID AND v.Flags IN ( 0,4,8,12,16,20 )");
    // Times one statement from sending it to its last row. With `fetch` the ten columns of each
    // row are read as values too. On an error it sets `failed`, and the 0 it returns is not a
    // measurement.
    auto timedRows = [&](const QString &text, bool fetch) {
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("bench_seed")));
        // Forward only, so the query need not keep rows for moving back.
        q.setForwardOnly(true);
        QElapsedTimer timer;
        timer.start();
        if (!q.exec(text)) {
            failed = true;
            return 0.0;
        }
        while (q.next()) {
            if (fetch) {
                for (int c = 0; c < 10; ++c)
                    q.value(c);
            }
        }
        return timer.nsecsElapsed() / 1e9;
    };
    int jobsSeen = 0;
    {
        // The controller and the space's filter are set up before the worker's first walk, which
        // takes that filter.
        CSpaceController controller;
        controller.onInitModel();
        CFileSystemFilter::instance()->loadSpaceFilter(space, root);
        CScanJobWorker worker(nullptr, nullptr);
        // There is no receiver object, so the function runs directly in the emitting thread. An
        // unchanged tree should give no job; those that come are counted for the message at the
        // end and disposed of.
        QObject::connect(&worker, &CScanJobWorker::newArchiveJob, [&jobsSeen](CArchiveJob *job) {
            ++jobsSeen;
            IGuardedEmit::deleteEvent(job);
        });
        // The file pass alone with digests, on fresh lists (the walk and rows untimed).
        auto digestPass = [&](unsigned int threads, std::vector<double> &walls, std::vector<double> &cpus) {
            // New lists for each run, because the passes are handed them together with the result
            // lists, and a second run must not start from the first one's results.
            CScanJobWorker::SScanData data;
            QStringList mounts;
            worker.walkFolder(root, root, CFileSystemFilter::instance()->getSpaceFilter(space), data.fsDirs,
                data.fsFiles, mounts);
            worker.dataBase()->getAllDirsForEqualize(space, data.dbDirs, false);
            worker.dataBase()->getAllFilesForEqualize(space, data.dbFiles, false);
            // The walk's lists are put in the same order in which the shares of database rows are
            // merged further down.
            CQVFileInfo::sortQVFileInfoList(data.fsDirs, CQVFileInfo::FSIDNamePath);
            CQVFileInfo::sortQVFileInfoList(data.fsFiles, CQVFileInfo::FSIDNamePath);
            QString spacePath = root;
            // The folder pass runs first, outside the timer, because the file pass is handed the
            // same lists of changed and deleted paths.
            worker.equalizeDirectories(space, "BENCH-SPACE", spacePath, data.fsDirs, data.dbDirs,
                data.dirsCreated, data.dirsDeleted, data.dirsRenamed, data.dirsMoved,
                data.dirsMovedAndRenamed, data.changedPaths, data.deletedPaths);
            // The setting belongs to the whole process, so each measurement sets it anew: 2 for
            // the runs with digests, 0 for those without.
            CIniFileSettings::instance()->setHashCompareBlobs(2);
            worker.setDigestThreads(threads);
            // Read on the thread that runs the pass. With digest threads at work their CPU time is
            // missing here, which is what the comparison of both ways shows.
            const double cpu = threadCpuSeconds();
            QElapsedTimer timer;
            timer.start();
            worker.equalizeFiles(space, "BENCH-SPACE", spacePath, QByteArray(), data.changedPaths,
                data.deletedPaths, data.fsFiles, data.dbFiles, data.filesCreated, data.filesModified,
                data.filesDeleted, data.filesRenamed, data.filesMoved, data.filesMovedAndRenamed, false);
            walls.push_back(timer.nsecsElapsed() / 1e9);
            cpus.push_back(threadCpuSeconds() - cpu);
            // Puts the default back, so that the scans of the next round do not run with this
            // run's thread count.
            worker.setDigestThreads(CDigestPrefetch::defaultThreads());
            // A job for an unchanged tree means the pass did other work than comparing, so its
            // time would mislead.
            if (data.jobCount() != 0)
                failed = true;
        };
        // One whole scan through the worker, timed without the making of the job. It uses the
        // digest setting and the thread count in force at the call.
        auto scanOnce = [&]() {
            CFileSystemScanJob *job
                = new CFileSystemScanJob(CFileSystemScanJob::DefaultStrategy, CFileSystemScanJob::Equalize,
                    CFileSystemScanJob::ManualTrigger, root, root, "BENCH-SPACE", space, false);
            QElapsedTimer timer;
            timer.start();
            if (!worker.equalize(0, job))
                failed = true;
            return timer.nsecsElapsed() / 1e9;
        };
        // Only %1 is replaced; find's own %i, %s and %T@ have no digit after the percent sign and
        // stay. The doubled backslash leaves the line break for find to write.
        const QString find = QStringLiteral("find '%1' -printf '%i %s %T@\\n'").arg(root);
        const QString md5 = QStringLiteral("xargs -0 md5sum < '%1'").arg(listFile);
        // One warm-up of each, so that every round reads from the page cache.
        runTool(find);
        CIniFileSettings::instance()->setHashCompareBlobs(0);
        scanOnce();
        // A failure lets the current round finish and stops before the next.
        for (int round = 0; round < rounds && !failed; ++round) {
            findTimes.push_back(runTool(find));
            QList<CQVFileInfo> dirs;
            QList<CQVFileInfo> fileRecords;
            QStringList mounts;
            QElapsedTimer timer;
            timer.start();
            worker.walkFolder(
                root, root, CFileSystemFilter::instance()->getSpaceFilter(space), dirs, fileRecords, mounts);
            walkTimes.push_back(timer.nsecsElapsed() / 1e9);
            // Catches a walk that missed files or took in some that are not part of the tree.
            if (fileRecords.size() != files)
                failed = true;
            {
                // Holds the database rows and then the walk's lists, so the steps timed below work
                // on the same data as a scan would.
                CScanJobWorker::SScanData data;
                timer.restart();
                worker.dataBase()->getAllDirsForEqualize(space, data.dbDirs, false);
                worker.dataBase()->getAllFilesForEqualize(space, data.dbFiles, false);
                rowTimes.push_back(timer.nsecsElapsed() / 1e9);
                // The steps after the two halves, on their lists.
                timer.restart();
                CQVFileInfo::sortQVFileInfoList(dirs, CQVFileInfo::FSIDNamePath);
                CQVFileInfo::sortQVFileInfoList(fileRecords, CQVFileInfo::FSIDNamePath);
                // Swapping hands the lists over without copying records, so it adds next to
                // nothing to the sorting time.
                data.fsDirs.swap(dirs);
                data.fsFiles.swap(fileRecords);
                sortTimes.push_back(timer.nsecsElapsed() / 1e9);
                timer.restart();
                // Has to wait until both the walk's lists and the database rows are in `data`.
                CScanJobWorker::collectTakenPlaces(data);
                placeTimes.push_back(timer.nsecsElapsed() / 1e9);
                timer.restart();
                QString spacePath = root;
                // Folder pass and file pass are timed together here, with digests off.
                worker.equalizeDirectories(space, "BENCH-SPACE", spacePath, data.fsDirs, data.dbDirs,
                    data.dirsCreated, data.dirsDeleted, data.dirsRenamed, data.dirsMoved,
                    data.dirsMovedAndRenamed, data.changedPaths, data.deletedPaths);
                CIniFileSettings::instance()->setHashCompareBlobs(0);
                worker.equalizeFiles(space, "BENCH-SPACE", spacePath, QByteArray(), data.changedPaths,
                    data.deletedPaths, data.fsFiles, data.dbFiles, data.filesCreated, data.filesModified,
                    data.filesDeleted, data.filesRenamed, data.filesMoved, data.filesMovedAndRenamed, false);
                passTimes.push_back(timer.nsecsElapsed() / 1e9);
                if (data.jobCount() != 0)
                    failed = true;
            }
            {
                // The file rows as the scan reads them: in shares, each on a connection and a thread
                // of its own, merged.
                const unsigned int parts = CScanJobWorker::cFileRowParts;
                // Sized before the threads start, so the vector never moves, and each thread
                // writes its own element only. That is why no lock is needed.
                std::vector<QList<CQVFileInfo>> shares(parts);
                timer.restart();
                std::vector<std::future<void>> readers;
                for (unsigned int part = 0; part < parts; ++part) {
                    readers.push_back(std::async(std::launch::async, [&, part]() {
                        // A Qt database connection may only be used in the thread that made it,
                        // hence one for each share under a name of its own. Making the connections
                        // is part of the measured time.
                        CDBFileSystemAPI base(QStringLiteral("bench_share_%1").arg(part), QString());
                        base.getFilesForEqualizeInPart(space, part, parts, shares[part]);
                    }));
                }
                for (std::future<void> &reader : readers)
                    reader.get();
                // Each share is merged into the first one in the same sort order, so shares[0]
                // ends up with all rows, sorted. The count is checked against the number of files.
                for (unsigned int part = 1; part < parts; ++part)
                    CQVFileInfo::mergeSortedLists(shares[0], shares[part], CQVFileInfo::FSIDNamePath);
                shareTimes.push_back(timer.nsecsElapsed() / 1e9);
                if (shares[0].size() != files)
                    failed = true;
            }
            const QString forced
                = fileRows.arg(QStringLiteral("FORCE INDEX (IndFileSpaceIDCreatedPathNameFlags)")).arg(space);
            plainTimes.push_back(timedRows(forced, true));
            unforcedTimes.push_back(timedRows(fileRows.arg(QString()).arg(space), true));
            // All ten columns go into the sum, so the server has to read each of them, yet a
            // single row comes back. The difference to the plain query is the cost of sending and
            // fetching.
            serverTimes.push_back(timedRows(QStringLiteral("SELECT SUM(LENGTH(N) + LENGTH(P) + LENGTH(FP) + "
                                                           "C + S + M + FID + VID + VFlags + FSID) FROM (")
                    + forced + QStringLiteral(") AS r"),
                false));
            CIniFileSettings::instance()->setHashCompareBlobs(0);
            scanTimes.push_back(scanOnce());
            if (withDigest) {
                md5Times.push_back(runTool(md5));
                CIniFileSettings::instance()->setHashCompareBlobs(2);
                hashScanTimes.push_back(scanOnce());
                // With no digest threads the file pass reads and hashes each file itself. The
                // default is restored directly after this scan.
                worker.setDigestThreads(0);
                serialHashScanTimes.push_back(scanOnce());
                worker.setDigestThreads(CDigestPrefetch::defaultThreads());
                digestPass(CDigestPrefetch::defaultThreads(), pooledPassTimes, pooledPassCpu);
                digestPass(0, serialPassTimes, serialPassCpu);
                const SDigestSteps raw = digestSteps(paths);
                rawOpen.push_back(raw.open);
                rawRead.push_back(raw.read);
                rawHash.push_back(raw.hash);
                rawWall.push_back(raw.wall);
                rawCpu.push_back(raw.cpu);
                // The same thread count as the scan uses, as a measure for what its digest threads
                // could reach.
                rawParallel.push_back(digestStepsParallel(paths, CDigestPrefetch::defaultThreads()));
            }
        }
        // Both are finalized while the database server still runs.
        worker.finalize();
        controller.finalize();
    }
    // Closed and removed before the server stops. This is possible because the objects that used
    // the connection went out of scope with their blocks.
    QSqlDatabase::database(QStringLiteral("bench_seed")).close();
    QSqlDatabase::removeDatabase(QStringLiteral("bench_seed"));
    QDir(root).removeRecursively();
    server.stop();

    // Jobs alone bring this message but do not change the exit code, which follows `failed`.
    if (failed || jobsSeen != 0)
        std::printf("bench_scanner: a run failed or an unchanged tree gave %d jobs; figures are incomplete\n",
            jobsSeen);
    const double find = BenchSupport::median(findTimes);
    const double walk = BenchSupport::median(walkTimes);
    const double rows = BenchSupport::median(rowTimes);
    const double scan = BenchSupport::median(scanTimes);
    const double hashScan = BenchSupport::median(hashScanTimes);
    const double md5 = BenchSupport::median(md5Times);
    // The number of rounds is taken from the scans that were run, which can be fewer than asked
    // for after a failure.
    std::printf("Rescan of an unchanged space, %d files of %d bytes in %d folders, median of %zu rounds:\n",
        files, cFileSize, folders, scanTimes.size());
    std::printf("  find -printf           %.3f s\n", find);
    std::printf("  walk alone             %.3f s (%.2fx find)\n", walk, walk / find);
    std::printf("  database rows alone    %.3f s\n", rows);
    std::printf("    of which the file rows: through a plain query %.3f s (without the forced index %.3f s), "
                "on the server alone %.3f s\n",
        BenchSupport::median(plainTimes), BenchSupport::median(unforcedTimes),
        BenchSupport::median(serverTimes));
    std::printf("    the file rows in %u shares on as many connections, merged: %.3f s\n",
        CScanJobWorker::cFileRowParts, BenchSupport::median(shareTimes));
    std::printf("  after the two halves: the walk's lists sorted %.3f s, the taken places %.3f s, the passes "
                "%.3f s\n",
        BenchSupport::median(sortTimes), BenchSupport::median(placeTimes), BenchSupport::median(passTimes));
    std::printf("  scan, digest off       %.3f s (%.2fx find, goal <= 2x)\n", scan, scan / find);
    if (withDigest) {
        std::printf("  md5sum of the files    %.3f s\n", md5);
        const double serialHashScan = BenchSupport::median(serialHashScanTimes);
        // Above 1 means slower than md5sum: 3 s against 2 s shows as 1.50x.
        std::printf("  scan, digest on        %.3f s (%.2fx md5sum; %u digest threads)\n", hashScan,
            hashScan / md5, CDigestPrefetch::defaultThreads());
        std::printf("  scan, digest on, the file pass reading every file itself %.3f s (%.2fx md5sum)\n",
            serialHashScan, serialHashScan / md5);
        std::printf(
            "  the file pass with digests: %.3f s wall, %.3f s CPU of its thread (%u digest threads); "
            "reading every file itself %.3f s wall, %.3f s CPU\n",
            BenchSupport::median(pooledPassTimes), BenchSupport::median(pooledPassCpu),
            CDigestPrefetch::defaultThreads(), BenchSupport::median(serialPassTimes),
            BenchSupport::median(serialPassCpu));
        std::printf(
            "  the digests' raw work on one thread: %.3f s wall (%.3f s CPU): open and fstat %.3f s, read "
            "%.3f s, MD5 %.3f s\n",
            BenchSupport::median(rawWall), BenchSupport::median(rawCpu), BenchSupport::median(rawOpen),
            BenchSupport::median(rawRead), BenchSupport::median(rawHash));
        std::printf("  the same raw work on %u threads: %.3f s wall\n", CDigestPrefetch::defaultThreads(),
            BenchSupport::median(rawParallel));
    }
    return failed ? 1 : 0;
}
