// The archiver's file step end to end (blob into the pre-archive, file and version rows,
// fingerprints, stored outgoing event) beside its raw parts, in the same run:
//   - one large file (1 GiB; QV_BENCH_ARCHIVE_MIB sets another size in MiB) archived by the
//     file step beside CBlobConverter::fileToBlob of the same file with the same settings
//     (goal: within 1.15x);
//   - 10,000 files of 4 KiB (QV_BENCH_ARCHIVE_FILES sets another count) archived one job each
//     beside the file-tree calls that record them (CDBFileSystemAPI::createFile, one
//     transaction each) (goal: within 1.5x).
// Rounds alternate (QV_BENCH_ROUNDS, default 3); the tables and blobs are emptied between runs,
// outside the measured time. Runs on a private server started through the program's own server
// control (skipped with a message when none can be started).
#include "BenchServer.h"
#include "EventsAndMessages/AEvent.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "archiveManager/CArchiveManager.h"
#include "archiver/CArchiver.h"
#include "archiver/CFSJobArchiver.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "fsapi/CFSOperations.h"
#include "jobs/CArchiveJob.h"
#include "misc/CSpacePathGuard.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CFSSpaceObserver.h"
#include "spaceFacts/CSpaceController.h"
#include "threading/CException.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlQuery>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The key goes into the space row and into the baseline converter, so the file step and the
// baseline encrypt with the same key.
const QByteArray cKey("0123456789abcdef0123456789abcdef");
const QByteArray cDevice("BENCH-DEVICE");

// An unset, non-numeric, zero or negative value falls back, so the sizes and counts below are at
// least 1.
int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// The worker with the job in hand set from outside, as the dispatcher sets it.
class CBenchArchiver : public CFSJobArchiver
{
public:
    explicit CBenchArchiver(const CArchiver *archiver)
        : CFSJobArchiver(nullptr, archiver, false)
    {
    }
    // Runs one job to its end on the calling thread. The job passes to the worker, and the callers
    // do not touch it afterwards. Cleaning up before the assignment clears whatever was current,
    // and cleaning up after the step keeps the finished job from lingering until the next call.
    bool archive(CArchiveJob *job)
    {
        cleanUpCurrentJob();
        m_CurrentJob = job;
        const bool result = processInternalCreateFileOrVersion();
        cleanUpCurrentJob();
        return result;
    }
};

// Releases what a newEvent delivery holds (the emits are direct calls here).
class CEventSink : public QObject
{
public:
    // Needs no Q_OBJECT, because the connections below use member function pointers rather than
    // slot names.
    void onNewEvent(AEvent *event) { IGuardedEmit::deleteEvent(event); }
};

// The caller sets root, ending in a slash, before seedSpace writes it into the row; id stays 0
// until that insert succeeds.
struct SSpace
{
    unsigned int id = 0;
    QString root;
};

// Returns the outcome so that callers can chain statements with &&, where the first failure skips
// the rest; the failing text is printed here.
bool exec(QSqlQuery &q, const QString &text)
{
    if (q.exec(text))
        return true;
    std::printf("statement failed: %s\n", qPrintable(text));
    return false;
}

// The space row with its key and root, its root entry, the local user.
bool seedSpace(SSpace &space)
{
    QSqlDatabase db = BenchSupport::openPlainConnection(QStringLiteral("bench_seed"));
    QSqlQuery q(db);
    bool ok = db.isOpen()
        && exec(q,
            QStringLiteral(
                "INSERT INTO tbl_space (SpaceName, GlobalID, SpaceRoot, SpaceKey, Priority, SpaceVersion, "
                "TransferEnabled, SyncStatus, SpaceError, DownloadContent, PollInterval, VersionCount, "
                "DepotType, RestoreID) VALUES ('bench', 'BENCH-SPACE', '%1', '%2', 1, 1, 1, 0, 0, 4, 30, "
                "10, 0, 0)")
                .arg(space.root, QString::fromLatin1(cKey)));
    // The id has to be read before the next insert on this query replaces it; the root entry and
    // the user row both refer to it.
    if (ok)
        space.id = q.lastInsertId().toUInt();
    ok = ok
        && exec(q,
            QStringLiteral(
                "INSERT INTO tbl_file (SpaceID, CreatorID, Name, Path, FSID, GlobalID, Created, Flags, "
                "NameConfirmed, Permissions) VALUES (%1, 'creator', '/', '', 0, 'BENCH-ROOT', 0, 1, 0, 0)")
                .arg(space.id))
        && exec(q,
            QStringLiteral(
                "INSERT INTO tbl_user (SpaceID, UserName, RegServerName, RegServerUserID, GlobalID, "
                "UserType, UserStatus) VALUES (%1, 'me', 'reg', 1, 'BENCH-USER', 1025, 1)")
                .arg(space.id));
    const unsigned int user = q.lastInsertId().toUInt();
    // Space and user refer to each other, so the space is inserted first, then its user, and only
    // then can the space be pointed at that user. After a failed insert the && keeps the
    // meaningless id from being used.
    ok = ok
        && exec(
            q, QStringLiteral("UPDATE tbl_space SET LocalUser = %1 WHERE ID = %2").arg(user).arg(space.id));
    db.close();
    return ok;
}

// Everything recorded below the root, and the pre-archive's blobs.
bool resetSpace(const SSpace &space)
{
    // Asking for a connection by name also reopens it when it is registered but closed, as
    // seedSpace leaves it; a new one is set up only if that fails.
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("bench_seed"));
    if (!db.isOpen())
        db = BenchSupport::openPlainConnection(QStringLiteral("bench_seed"));
    QSqlQuery q(db);
    // The root entry is kept by its name, since seedSpace creates it just once and the files of
    // the next run are recorded below it.
    const bool ok
        = exec(q, QStringLiteral("DELETE FROM tbl_file WHERE SpaceID = %1 AND Name <> '/'").arg(space.id))
        && exec(q, QStringLiteral("DELETE FROM tbl_version WHERE SpaceID = %1").arg(space.id))
        && exec(q, QStringLiteral("DELETE FROM tbl_parentversion WHERE SpaceID = %1").arg(space.id))
        && exec(q, QStringLiteral("DELETE FROM tbl_eventout WHERE SpaceID = %1").arg(space.id));
    // Runs even when a statement above failed. The result reports on the tables alone.
    QDir preArchive(CArchiveManager::getLocalPreArchive(space.id, true, true));
    for (const QString &name : preArchive.entryList(QDir::Files))
        preArchive.remove(name);
    return ok;
}

// Fills one chunk of at most 4 MiB and repeats it, so a 1 GiB file is 256 copies of the same
// random block, while a 4 KiB file is random throughout. The fill writes whole 4-byte words, so a
// size below 4 MiB must be a multiple of 4.
bool writeRandom(const QString &path, qint64 size, quint32 seed)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QRandomGenerator generator(seed);
    QByteArray chunk(int(qMin<qint64>(size, 4194304)), Qt::Uninitialized);
    for (int i = 0; i < chunk.size(); i += 4)
        *reinterpret_cast<quint32 *>(chunk.data() + i) = generator.generate();
    for (qint64 done = 0; done < size;) {
        const qint64 n = qMin<qint64>(chunk.size(), size - done);
        if (file.write(chunk.constData(), n) != n)
            return false;
        done += n;
    }
    return true;
}

// What a job needs to know of a file, read from disk once, so that the rounds can build jobs
// without looking at the files again.
struct SFile
{
    QString name;
    qint64 size = 0;
    QDateTime modified;
    quint64 fsID = 0;
};

// The folder must end in a slash, as the name is appended directly. The time is converted to UTC
// before it goes into jobs and rows.
SFile describe(const QString &folder, const QString &name)
{
    SFile f;
    f.name = name;
    const QFileInfo info(folder + name);
    f.size = info.size();
    f.modified = info.lastModified().toUTC();
    CFSOperations().getFSID(folder + name, f.fsID);
    return f;
}

// Describes the file as it is on disk, with the modification time standing in for the creation
// time too. The file-tree run passes the same time twice, so both sides record equal values. The
// returned job is meant for CBenchArchiver::archive, which takes it over.
CArchiveJob *jobFor(unsigned int spaceID, const QString &path, const SFile &f)
{
    CArchiveJob *job = CArchiveJob::mkCreateFileJob(
        spaceID, f.fsID, CModuleTypes::eArchiver, path, f.name, f.modified, f.size);
    job->m_Size = f.size;
    job->m_LastModified = f.modified;
    job->m_Created = f.modified;
    job->m_TargetFSID = f.fsID;
    job->m_Force = true;
    job->delay(f.modified);
    return job;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    registerInterfacePayloadMetaTypes();
    // Widened before multiplying: 2048 MiB is 2^31 bytes, one more than a 32-bit int can hold.
    const qint64 bigSize = qint64(envInt("QV_BENCH_ARCHIVE_MIB", 1024)) * 1024 * 1024;
    const int fileCount = envInt("QV_BENCH_ARCHIVE_FILES", 10000);
    const int rounds = envInt("QV_BENCH_ROUNDS", 3);

    BenchSupport::BenchServer server;
    if (!server.startOrSkip("bench_archiver"))
        return 0;
    SSpace space;
    space.root = QDir(CArchiveManager::getLocalArchiveGroupPath(true)).filePath(QStringLiteral("space"))
        + QLatin1Char('/');
    // A space that cannot be prepared counts as a skip with exit code 0, as a missing server does;
    // exit code 1 is kept for runs that failed.
    if (!QDir().mkpath(space.root + QLatin1String(CSpacePathGuard::C_SPACE_MARKER_FOLDER))
        || !seedSpace(space)) {
        std::printf("bench_archiver skipped: the space could not be made\n");
        server.stop();
        return 0;
    }

    std::vector<double> bigConverter, bigArchiver, manyFileTree, manyArchiver;
    // Once set, this ends both round loops, and the code still goes on through the clean-up to the
    // report.
    bool failed = false;
    {
        // The worker, the archiver and the controller live in this block so that they are
        // destroyed before the server is stopped. The model is initialised after seedSpace, so the
        // space is there to be found.
        CSpaceController controller;
        controller.onInitModel();
        CFSSpaceObserver::instance()->addSpace(space.id, space.root);
        CArchiver archiver(CArchiver::eWithoutWorkers);
        CBenchArchiver worker(&archiver);
        CEventSink sink;
        // A direct connection runs the sink inside the emit, so events are released before archive
        // returns and without an event loop. That cost falls into the measured time, just as the
        // file-tree loop releases its own events while the clock runs.
        QObject::connect(
            &worker, &CFSJobArchiver::newEvent, &sink, &CEventSink::onNewEvent, Qt::DirectConnection);
        QObject::connect(
            &worker, &CFSJobArchiver::newHistoryEvent, &sink, &CEventSink::onNewEvent, Qt::DirectConnection);

        // ---- one large file ----
        const QString big = QStringLiteral("large.bin");
        if (!writeRandom(space.root + big, bigSize, 1)) {
            std::printf("bench_archiver: cannot write the large file\n");
            failed = true;
        }
        // One description serves all rounds, because the file is not changed between them.
        const SFile bigFile = describe(space.root, big);
        // These settings have to match those of the file step; otherwise the ratio would compare
        // two different kinds of work.
        CBlobConverter converter(4194304,
            CCompressionSettings(5242880, 1, QV2GlobalData()->localCompressionFilterFile(true)),
            CEncryptionSettings(
                CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7),
            CHasher::eMD5);
        // Written to the same pre-archive folder that resetSpace empties of the step's blobs, so
        // both sides write to the same place.
        const QString baselineBlob
            = CArchiveManager::getLocalPreArchive(space.id, true, true) + QStringLiteral("baseline");
        for (int round = 0; round < rounds && !failed; ++round) {
            QByteArray key = cKey;
            QByteArray iv;
            bool compressed = false;
            qint64 blobSize = 0;
            QPair<QByteArray, QByteArray> prints;
            QElapsedTimer timer;
            timer.start();
            // The loop condition guarantees that nothing has failed yet, so the plain assignment
            // loses no earlier result; the later lines have to combine with it.
            failed = !converter.fileToBlob(
                space.root + big, baselineBlob, key, iv, compressed, blobSize, prints, true, true, true);
            bigConverter.push_back(timer.nsecsElapsed() / 1e9);
            QFile::remove(baselineBlob);

            // Without an empty space the step would meet the file it recorded before and no longer
            // do the work of a first archiving. The timer restarts after this, so the deletes are
            // not counted.
            failed = failed || !resetSpace(space);
            timer.restart();
            // After a failure the && and || short-circuit, so no job is even created that nobody
            // would take over.
            failed = failed || !worker.archive(jobFor(space.id, QStringLiteral("/"), bigFile));
            bigArchiver.push_back(timer.nsecsElapsed() / 1e9);
            failed = failed || !resetSpace(space);
        }
        QFile::remove(space.root + big);

        // ---- many small files ----
        const QString folder = space.root + QStringLiteral("many/");
        QDir().mkpath(folder);
        std::vector<SFile> files;
        for (int i = 0; i < fileCount && !failed; ++i) {
            // The number is padded to five digits: 7 becomes f00007.dat. Seeds start at 2, as the
            // large file used 1, so each file gets its own content.
            const QString name = QStringLiteral("f%1.dat").arg(i, 5, 10, QLatin1Char('0'));
            failed = !writeRandom(folder + name, 4096, quint32(i + 2));
            files.push_back(describe(folder, name));
        }
        CDBFileSystemAPI fileTree(QStringLiteral("bench_filetree"), QString());
        fileTree.initialize();
        for (int round = 0; round < rounds && !failed; ++round) {
            failed = !resetSpace(space);
            QElapsedTimer timer;
            timer.start();
            try {
                // The events handed back belong to this loop and are released file by file, so the
                // list does not grow over the run.
                for (const SFile &f : files) {
                    QList<AEvent *> events;
                    fileTree.createFile(space.id, QStringLiteral("/many/"), f.name, f.fsID, cDevice,
                        f.modified, f.modified, f.size, events, true);
                    for (AEvent *e : qAsConst(events))
                        IGuardedEmit::deleteEvent(e);
                }
            } catch (CException *e) {
                // The exception is thrown as a pointer, so whoever catches it has to delete it.
                std::printf("file-tree run failed: %s\n", e->what());
                delete e;
                failed = true;
            }
            // Unlike the large file's seconds, this is a rate: 10,000 files in 20 s give 500.
            manyFileTree.push_back(fileCount / (timer.nsecsElapsed() / 1e9));

            failed = failed || !resetSpace(space);
            // The jobs are built before the clock restarts, so the loop times the archiving alone.
            std::vector<CArchiveJob *> jobs;
            for (const SFile &f : files)
                jobs.push_back(jobFor(space.id, QStringLiteral("/many/"), f));
            timer.restart();
            // The call stands before the || on purpose: after a failure the remaining jobs are
            // still handed to the worker, so none is left without an owner.
            for (CArchiveJob *job : jobs)
                failed = !worker.archive(job) || failed;
            manyArchiver.push_back(fileCount / (timer.nsecsElapsed() / 1e9));
        }
        resetSpace(space);
        QDir(folder).removeRecursively();
        // Taken down in the reverse order of the set-up: the worker first, then the observed root,
        // then the model.
        worker.finalize();
        CFSSpaceObserver::instance()->removeSpace(space.id);
        controller.finalize();
    }
    // The connection must be closed and no handle to it left before its name is removed; the
    // temporary handle ends with this statement. Both happen while the server still runs.
    QSqlDatabase::database(QStringLiteral("bench_seed")).close();
    QSqlDatabase::removeDatabase(QStringLiteral("bench_seed"));
    server.stop();

    if (failed)
        std::printf("bench_archiver: a run failed; figures below are incomplete\n");
    // Seconds here, so step over converter: 4.4 s against 4.0 s prints 1.100x.
    const double conv = BenchSupport::median(bigConverter);
    const double arch = BenchSupport::median(bigArchiver);
    std::printf("Large file, %lld MiB, median of %zu rounds:\n", bigSize / (1024 * 1024), bigArchiver.size());
    std::printf(
        "  CBlobConverter::fileToBlob %.3f s (%.0f MiB/s), file step %.3f s (%.0f MiB/s), step/converter "
        "%.3fx (goal <= 1.15x)\n",
        conv, bigSize / 1048576.0 / conv, arch, bigSize / 1048576.0 / arch, arch / conv);
    // These are rates, so the division is turned round to keep the meaning: 600 files/s against
    // 500 jobs/s prints 1.200x, the step taking 1.2 times as long per file.
    const double tree = BenchSupport::median(manyFileTree);
    const double jobs = BenchSupport::median(manyArchiver);
    std::printf("%d files of 4 KiB, median of %zu rounds:\n", fileCount, manyArchiver.size());
    std::printf("  CDBFileSystemAPI::createFile %.0f files/s, file step %.0f jobs/s, createFile/step %.3fx "
                "(goal <= 1.5x)\n",
        tree, jobs, tree / jobs);
    return failed ? 1 : 0;
}
