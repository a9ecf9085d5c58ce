// The archive manager's jobs beside the tools a person would use for the same work, measured in
// the same run, alternately, the median of the rounds:
// - the check's walk over a blob store of 100,000 blobs (every blob looked at for leftovers)
//   beside `find -printf` over the same folders;
// - the move of 1 GiB in 1,000 blobs to another file system (/dev/shm) beside `cp -r`;
// - the restore of a 1 GiB version into the restored-versions folder beside the blob converter's
//   own decoding of the same blob.
// Sizes: QV_BENCH_CHECK_BLOBS (100000), QV_BENCH_MOVE_MIB (1024), QV_BENCH_MOVE_BLOBS (1000),
// QV_BENCH_RESTORE_MIB (1024), QV_BENCH_ROUNDS (3).

#include "ArchiveManagerSupport.h"
#include "BenchServer.h"
#include "BenchSyncSpace.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "archiveManager/CArchiveCacheWorker.h"
#include "archiveManager/CArchiveManager.h"
#include "archiveManager/CFileVersionControler.h"
#include "cryptography/CBlobConverter.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "spaceFacts/CSpaceController.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <vector>

#include <unistd.h>

namespace {

// benchRestore stores this key in the space row and also encodes and decodes with it, so the
// seeded space and the blob made by hand agree on one value.
const QByteArray cKey("0123456789abcdef0123456789abcdef");
const QString cSpaceID = QStringLiteral("BE0C4A1B2C3D4E5F60718293A4B5C6D");

// Returns the wall-clock seconds work took. With inJobThread the figure also covers handing the
// work to the thread and waiting for it. A job that overruns is only reported here; the caller
// learns of failure through the flag its lambda sets.
double timed(const std::function<void()> &work, bool inJobThread)
{
    // What the previous run left to write back is not this run's cost.
    ::sync();
    QElapsedTimer timer;
    timer.start();
    // The jobs ask their thread whether they may go on: they run in one as in the program.
    if (!inJobThread)
        work();
    else if (!ArchiveManagerTest::runInWorkerThread(work))
        std::printf("a job did not end in time\n");
    return double(timer.nsecsElapsed()) / 1e9;
}

bool run(const QString &program, const QStringList &arguments)
{
    // A program that cannot be started, crashes or exits with a code other than 0 gives false. The
    // output goes to the null device, so find is not slowed by a pipe nobody reads, and -1 waits
    // without a time limit.
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

// Creates missing parent folders and fills the file with fresh pseudo-random data for each 1 MiB
// chunk, so no block repeats. The same seed gives the same bytes on each run. A file of 1,073,741
// bytes takes one full chunk and then 25,165 bytes of a second one.
bool writeRandom(const QString &path, qint64 size, quint32 seed)
{
    QFile file(path);
    if (!QDir().mkpath(QFileInfo(path).path()) || !file.open(QIODevice::WriteOnly))
        return false;
    QRandomGenerator generator(seed);
    QByteArray chunk(1 << 20, '\0');
    for (qint64 done = 0; done < size;) {
        for (int i = 0; i + 4 <= chunk.size(); i += 4)
            *reinterpret_cast<quint32 *>(chunk.data() + i) = generator.generate();
        const qint64 n = qMin<qint64>(chunk.size(), size - done);
        if (file.write(chunk.constData(), n) != n)
            return false;
        done += n;
    }
    return true;
}

// A blob id in the form the id generator makes (31 upper-case hex digits).
QString blobID(int n)
{
    // The multiplication spreads neighbouring numbers over the two-digit folders: about 414
    // consecutive numbers share one. For n = 1 the product is 9E3779B1 in hex, padded to
    // 00009E3779B1 and followed by 19 zeros, so the blob lies in folder 00. The largest number of
    // the default run, 99,999, lands in F1, still below the modulus, so the ids stay distinct.
    return QStringLiteral("%1")
               .arg(quint64(n) * 2654435761ULL % 0xFFFFFFFFFFFFULL, 12, 16, QLatin1Char('0'))
               .toUpper()
        + QStringLiteral("0000000000000000000").left(19);
}

void report(const char *what, const std::vector<double> &peer, const char *peerName,
    const std::vector<double> &ours, double units, const char *unitName)
{
    // The ratio is our time over the peer's: 2 s for the peer and 3 s for ours print 1.50x, so a
    // value above 1 means ours is slower. The throughputs divide the same amount of work by the
    // two medians.
    const double p = BenchSupport::median(peer);
    const double o = BenchSupport::median(ours);
    std::printf("%-44s %-10s %8.3f s  %12.0f %s/s\n", what, peerName, p, units / p, unitName);
    std::printf(
        "%-44s %-10s %8.3f s  %12.0f %s/s   ratio %.2fx\n", what, "ours", o, units / o, unitName, o / p);
}

// ---- the check's walk ------------------------------------------------------------------------

bool benchCheck(int blobs, int rounds)
{
    // The path ends in a slash; the folder names below are appended to it directly.
    const QString store = CArchiveManager::getSpaceArchiveFolder(cSpaceID, true, true);
    for (int i = 0; i < blobs; ++i) {
        const QString id = blobID(i);
        const QString folder = store + id.left(2) + QLatin1Char('/');
        if (!QFileInfo::exists(folder) && !QDir().mkpath(folder))
            return false;
        // The blobs stay empty: opening for writing creates the entry, and the walk is measured on
        // entries, not on content.
        QFile file(folder + id);
        if (!file.open(QIODevice::WriteOnly))
            return false;
    }
    CArchiveCacheWorker worker(CArchiveManager::instance());
    std::vector<double> peer, ours;
    bool ok = true;
    for (int round = 0; round < rounds && ok; ++round) {
        // The loop condition guarantees that ok is true here, so this plain assignment hides no
        // earlier failure; the measured run below has to combine with it. The time in the format
        // makes find read the metadata of each file instead of just listing names.
        peer.push_back(timed(
            [&] {
                ok = run(
                    QStringLiteral("find"), {store, QStringLiteral("-printf"), QStringLiteral("%T@ %p\\n")});
            },
            false));
        // Fresh blobs: every one is looked at, none is old enough to need the database.
        ours.push_back(timed([&] { ok = ok && worker.cleanUpLeftoversOfSpace(1, cSpaceID); }, true));
    }
    // The walk must leave the fresh blobs alone. Had it emptied the store, later rounds would have
    // timed nothing, so a store without subfolders counts as failure. The count has to be taken
    // before the store is removed.
    const int left = QDir(store).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    QDir(store).removeRecursively();
    if (!ok || left == 0)
        return false;
    report("check walk, blobs", peer, "find", ours, blobs, "blobs");
    return true;
}

// ---- the move to another file system ---------------------------------------------------------

bool benchMove(qint64 bytes, int blobs, int rounds)
{
    QTemporaryDir local(
        QDir(CArchiveManager::getLocalArchiveGroupPath(true)).filePath(QStringLiteral("move-XXXXXX")));
    // Both temporary folders delete themselves when the function returns, whichever way it leaves.
    QTemporaryDir shm(QStringLiteral("/dev/shm/qvbench-move-XXXXXX"));
    // On a single device a move could be a mere rename, which is no match for a copy. A skip
    // returns true, so it does not turn the exit code into a failure.
    if (!local.isValid() || !shm.isValid()
        || ArchiveManagerTest::deviceOf(local.path()) == ArchiveManagerTest::deviceOf(shm.path())) {
        std::printf("move skipped: no second file system at /dev/shm\n");
        return true;
    }
    const QString source = local.filePath(QStringLiteral("archiv/"));
    const qint64 each = bytes / blobs;
    // Each blob gets its own seed, so no two have the same content. The layout is space id,
    // two-digit folder, blob id; 1 GiB over 1,000 blobs gives 1,073,741 bytes each.
    for (int i = 0; i < blobs; ++i) {
        const QString id = blobID(i);
        if (!writeRandom(source + cSpaceID + QLatin1Char('/') + id.left(2) + QLatin1Char('/') + id, each,
                quint32(i + 1)))
            return false;
    }
    CArchiveCacheWorker worker(CArchiveManager::instance());
    const QString there = shm.filePath(QStringLiteral("archiv/"));
    const QString copied = shm.filePath(QStringLiteral("copied"));
    std::vector<double> peer, ours;
    bool ok = true;
    for (int round = 0; round < rounds && ok; ++round) {
        peer.push_back(timed(
            [&] {
                ok = run(QStringLiteral("cp"), {QStringLiteral("-r"), source, copied});
            },
            false));
        // cp -r makes the target itself only while it does not exist; with the folder still there
        // the next round would copy into a subfolder of it. Removing it also gives back the memory
        // behind /dev/shm before our move needs it.
        QDir(copied).removeRecursively();
        ours.push_back(timed([&] { ok = ok && worker.movePath(1, source, there); }, true));
        // Back for the next round, not measured.
        timed([&] { ok = ok && worker.movePath(1, there, source); }, true);
    }
    // A failed move back ends the loop as well, since the next round would not find its blobs at
    // the source.
    if (!ok)
        return false;
    report("move across file systems, MiB", peer, "cp -r", ours, double(bytes) / (1 << 20), "MiB");
    return true;
}

// ---- the restore -----------------------------------------------------------------------------

bool benchRestore(qint64 bytes, int rounds)
{
    QSqlDatabase db = BenchSync::seedConnection(QStringLiteral("bench_seed"));
    QSqlQuery q(db);
    const QString root
        = QDir(CArchiveManager::getLocalArchiveGroupPath(true)).filePath(QStringLiteral("space"))
        + QLatin1Char('/');
    unsigned int spaceID = 0;
    if (!db.isOpen() || !BenchSync::makeSpaceFolder(root, cSpaceID)
        || !BenchSync::seedSpace(q, cSpaceID, root, cKey, spaceID))
        return false;
    // A batch sends its rows by itself only at 1,000, so the single row needs the explicit flush
    // before seedVersions can build a version from it.
    BenchSync::CRowBatch rows(q, spaceID);
    if (!rows.add(QStringLiteral("/"), QStringLiteral("large.bin"),
            QStringLiteral("BF0123456789ABCDEF0123456789ABC"), false)
        || !rows.flush() || !BenchSync::seedVersions(q, spaceID))
        return false;
    if (!q.exec(QStringLiteral("SELECT v.ID, v.FileID, v.GlobalID FROM tbl_version v WHERE v.SpaceID = %1")
                    .arg(spaceID))
        || !q.next())
        return false;
    // The ids were assigned by the server and the version's global id was built in SQL (the file's
    // id followed by V1), so they are read back rather than assumed.
    const unsigned int versionID = q.value(0).toUInt();
    const unsigned int fileID = q.value(1).toUInt();
    const QString versionGID = QString::fromLatin1(q.value(2).toByteArray());

    const QString plain
        = CArchiveManager::getLocalTempCompareFolder(true, true) + QStringLiteral("large.bin");
    const QString blob = CArchiveManager::getPathToBlobInArchive(cSpaceID, versionGID, true);
    // One converter writes the blob and later serves as the peer that decodes it, so the settings
    // of both directions match.
    CBlobConverter converter(4194304, CCompressionSettings(5242880, 1, QString()),
        CEncryptionSettings(
            CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7),
        CHasher::eMD5);
    QByteArray key = cKey;
    QByteArray iv;
    bool compressed = false;
    qint64 blobSize = 0;
    if (!writeRandom(plain, bytes, 7)
        || !converter.fileToBlob(plain, blob, key, iv, compressed, blobSize, true))
        return false;
    // Only the blob is needed from here on; the plain copy would just take up disk space during
    // the rounds.
    QFile::remove(plain);
    // seedVersions wrote the row with Flags 0, which does not fit a compressed blob, so the row is
    // adjusted to what the converter actually did.
    if (compressed
        && !q.exec(QStringLiteral("UPDATE tbl_version SET Flags = 4 WHERE ID = %1").arg(versionID)))
        return false;

    // The model is initialised after the space, file and version rows are in place, so it can find
    // them.
    CSpaceController controller;
    controller.onInitModel();
    CDBSpaceModelAPI dataBase(QStringLiteral("bench_restore"), QString());
    const QString folder = CArchiveManager::getLocalRestoredVersionsFolder(true, true);
    const QString decoded = folder + QStringLiteral("decoded.bin");
    std::vector<double> peer, ours;
    bool ok = true;
    for (int round = 0; round < rounds && ok; ++round) {
        peer.push_back(
            timed([&] { ok = converter.blobToFile(blob, decoded, cKey, compressed, true); }, false));
        // Removed outside the measured time, so each round writes a new file instead of
        // overwriting an old one.
        QFile::remove(decoded);
        QString restored;
        ours.push_back(timed(
            [&] {
                CFileVersionControler controler(&dataBase);
                ok = ok
                    && controler.restoreFileVersionFromArchive(
                        spaceID, versionID, fileID, cSpaceID, restored, QString(), QString(), false, true);
            },
            false));
        // The reported success is backed by a look at the disk: the restored file must have the
        // full size of the random original.
        ok = ok && QFileInfo(restored).size() == bytes;
        QFile::remove(restored);
    }
    if (!ok)
        return false;
    report("restore into the restore folder, MiB", peer, "decode", ours, double(bytes) / (1 << 20), "MiB");
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    registerInterfacePayloadMetaTypes();
    const int rounds = BenchSync::envInt("QV_BENCH_ROUNDS", 3);
    BenchSupport::BenchServer server;
    if (!server.startOrSkip("bench_archivemanager"))
        return 0;
    bool ok = benchCheck(BenchSync::envInt("QV_BENCH_CHECK_BLOBS", 100000), rounds);
    if (!ok)
        std::printf("check walk failed\n");
    // The cast comes before the shift: 2048 MiB shifted as a 32-bit int would overflow.
    const bool moved = benchMove(qint64(BenchSync::envInt("QV_BENCH_MOVE_MIB", 1024)) << 20,
        BenchSync::envInt("QV_BENCH_MOVE_BLOBS", 1000), rounds);
    if (!moved)
        std::printf("move failed\n");
    const bool restored = benchRestore(qint64(BenchSync::envInt("QV_BENCH_RESTORE_MIB", 1024)) << 20, rounds);
    if (!restored)
        std::printf("restore failed\n");
    // A failed part does not stop the later ones, so the server is shut down and its folder
    // removed on this one path; the exit code then combines the three results.
    server.stop();
    return ok && moved && restored ? 0 : 1;
}
