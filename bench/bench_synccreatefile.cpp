// Received file creations applied by the synchroniser's handler, beside the same work done by a
// plain loop in the same run:
//   - 2,000 received first-file-created events (QV_BENCH_SYNC_FILES sets another count) of 4 KiB
//     files into 20 folders, their blobs already in the archive, each applied by
//     CFSJobSynchronizer::processCreateFileEvent (parent look-up, identity and real-path checks,
//     name clash step, placeholder, file and version rows, blob converted, verified and swapped
//     in, in-folder mark and node number, incoming row removed);
//   - the same database statements and file writes without the handler's checks: the parent and
//     version look-ups, the placeholder, CDBFileSystemAPI::createFile, CBlobConverter::blobToFile
//     into the exchange folder, the rename into place, the in-folder mark, the node number and the
//     removal of the incoming row (goal: handler within 1.5x);
//   - the server's commit cost: an empty transaction, and one single-row insert, committed.
// Rounds alternate (QV_BENCH_ROUNDS, default 1: a round takes about a minute on a server that
// flushes every commit); rows and files are removed between runs, outside
// the measured time. Runs on a private server started through the program's own server control
// (skipped with a message when none can be started).
#include "BenchServer.h"
#include "BenchSyncSpace.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventVersionCreated.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "archiveManager/CArchiveManager.h"
#include "cryptography/CBlobConverter.h"
#include "dbapi/CDBFileEntry.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "fsapi/CFSOperations.h"
#include "spaceFacts/CFSSpaceObserver.h"
#include "spaceFacts/CSpaceController.h"
#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSynchronizer.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlQuery>

#include <cstdio>
#include <vector>

namespace {

// Seeded as the space's key and used to make the blobs. The two must agree, or the handler could
// not convert the blobs back. AES-256 needs exactly these 32 bytes.
const QByteArray cKey("0123456789abcdef0123456789abcdef");
const QString cGlobalSpace = QStringLiteral("BENCHSYNCSPACE");
// Differs from the device ID that main sets for this installation, so the events read as another
// device's work.
const QString cOtherDevice = QStringLiteral("0A1B2C3D4E5F60718293A4B5C6D7E8F");
// File i goes into folder i % 20, so the default 2,000 files put 100 into each.
const int cFolders = 20;
// Must stay a multiple of four: main fills the content in 4-byte steps.
const int cFileSize = 4096;

// An unset variable, text that is no number, zero and negative values all give the fallback, so
// callers can divide by the result.
int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

using BenchSync::exec;

// The connection has one fixed name, by which main closes and removes it at the end.
QSqlDatabase seedConnection()
{
    return BenchSync::seedConnection(QStringLiteral("bench_seed"));
}

// Two digits, zero-padded: 7 gives d07. makeEvents reads the number back from fixed positions in
// the path, so prefix and width must not change alone.
QString folderName(int i)
{
    return QStringLiteral("d%1").arg(i, 2, 10, QLatin1Char('0'));
}

// The GlobalID of the folder's row, which events name as their parent: 7 gives BENCH-DIR-07.
QString folderID(int i)
{
    return QStringLiteral("BENCH-DIR-%1").arg(i, 2, 10, QLatin1Char('0'));
}

// The space row with its key and root, its root entry, the local user and the 20 folders.
bool seedSpace(unsigned int &spaceID, const QString &root)
{
    QSqlDatabase db = seedConnection();
    QSqlQuery q(db);
    // Fills in spaceID, which the folder rows below need.
    bool ok = db.isOpen() && BenchSync::seedSpace(q, cGlobalSpace, root, cKey, spaceID);
    for (int i = 0; i < cFolders && ok; ++i) {
        // Each folder is made twice, as a row and as a directory, since the runs look the parent
        // up in the database and write below it on disk. The 1 in Flags is what keeps the row when
        // resetSpace deletes.
        ok = exec(q,
                 QStringLiteral(
                     "INSERT INTO tbl_file (SpaceID, CreatorID, Name, Path, FSID, GlobalID, Created, "
                     "Flags, NameConfirmed, Permissions, CurrentVersionInFSID) VALUES (%1, 'creator', "
                     "'%2', '/', 0, '%3', 0, 1, 0, 0, 4294967295)")
                     .arg(spaceID)
                     .arg(folderName(i), folderID(i)))
            && QDir().mkpath(root + folderName(i));
    }
    return ok;
}

// What both halves of a round share about one file. It is made once in main, while the events
// built from it are new for each run. The folder is kept with both slashes, as in /d07/.
struct SFile
{
    QString fileID;
    QString versionID;
    QString folder;
    QString name;
    QByteArray fingerprint;
    bool compressed = false;
};

// Every received file's rows, incoming rows and files; the folders and blobs stay.
bool resetSpace(unsigned int spaceID, const QString &root)
{
    QSqlQuery q(seedConnection());
    // Rows with bit 1 of Flags are the folders and survive. A failed statement skips the later
    // ones, but the files below are still removed.
    const bool ok
        = exec(q, QStringLiteral("DELETE FROM tbl_file WHERE SpaceID = %1 AND (Flags & 1) = 0").arg(spaceID))
        && exec(q, QStringLiteral("DELETE FROM tbl_version WHERE SpaceID = %1").arg(spaceID))
        && exec(q, QStringLiteral("DELETE FROM tbl_parentversion WHERE SpaceID = %1").arg(spaceID))
        && exec(q, QStringLiteral("DELETE FROM tbl_eventin WHERE SpaceID = %1").arg(spaceID));
    for (int i = 0; i < cFolders; ++i) {
        QDir folder(root + folderName(i));
        // Hidden files are listed too. Anything left over would meet the next run's name checks
        // and block its renames.
        for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden))
            folder.remove(name);
    }
    return ok;
}

// The events of one run, each with its incoming row; one reference each, the caller's.
std::vector<CEventFirstFileCreated *> makeEvents(unsigned int spaceID, const std::vector<SFile> &files)
{
    // Prepared once and bound anew for each event.
    QSqlQuery q(seedConnection());
    q.prepare(QStringLiteral("INSERT INTO tbl_eventin (SpaceID, EventStatus, Flags, CreatorID, Event) VALUES "
                             "(:s, 1, 0, :c, :e)"));
    // One fixed time for every file, so both halves write the same time stamps.
    const QDateTime time(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    std::vector<CEventFirstFileCreated *> events;
    for (const SFile &f : files) {
        auto *event = new CEventFirstFileCreated();
        event->setSpaceID(spaceID);
        event->setGlobalSpaceID(cGlobalSpace);
        event->setGlobalCreatorID(cOtherDevice);
        event->setGlobalID(f.versionID);
        event->setRelatedFileGlobalID(f.fileID);
        // Takes the folder number out of the path: /d07/ gives 07, then 7, then BENCH-DIR-07.
        event->setParentGlobalID(folderID(f.folder.mid(2, 2).toInt()));
        event->setArchived(true);
        auto *info = new CEventFileInfo();
        info->setFilePath(f.folder);
        info->setFileName(f.name);
        info->setFileSize(cFileSize);
        info->setFingerPrint(f.fingerprint);
        info->setCompressed(f.compressed);
        info->setFileTimeStamp(time);
        info->setModificationTimeStamp(time);
        event->setFileInfo(info);
        q.bindValue(QStringLiteral(":s"), spaceID);
        q.bindValue(QStringLiteral(":c"), cOtherDevice.toLatin1());
        // A short dummy is enough here, because both halves are handed the event object itself.
        q.bindValue(QStringLiteral(":e"), QByteArray("bench"));
        // The row's new ID goes into the event, so that the removal at the end of the work finds
        // this very row.
        if (q.exec())
            event->setEventID(q.lastInsertId().toUInt());
        // Events keep the order of the files; the plain loop pairs events[i] with files[i].
        events.push_back(event);
    }
    return events;
}

// Mean cost of one transaction in microseconds; count must be above zero. Without the insert it is
// the bare begin and commit.
double commitCost(bool withInsert, int count)
{
    QSqlDatabase db = seedConnection();
    QSqlQuery q(db);
    // InnoDB is named because the figure means nothing on a table without transactions. Creating
    // and dropping the table stay outside the timer.
    exec(q,
        QStringLiteral("CREATE TABLE IF NOT EXISTS bench_commit (ID INT UNSIGNED NOT NULL AUTO_INCREMENT "
                       "PRIMARY KEY, Value INT) ENGINE=InnoDB"));
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        db.transaction();
        if (withInsert)
            q.exec(QStringLiteral("INSERT INTO bench_commit (Value) VALUES (%1)").arg(i));
        db.commit();
    }
    // Nanoseconds to microseconds, then per transaction: 2,000 in 100 ms give 50.
    const double each = timer.nsecsElapsed() / 1e3 / count;
    exec(q, QStringLiteral("DROP TABLE bench_commit"));
    return each;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    registerInterfacePayloadMetaTypes();
    QVLogGate::setLevel(2);
    const int fileCount = envInt("QV_BENCH_SYNC_FILES", 2000);
    const int rounds = envInt("QV_BENCH_ROUNDS", 1);

    BenchSupport::BenchServer server;
    if (!server.startOrSkip("bench_synccreatefile"))
        return 0;
    QV2GlobalData()->setGlobalDeviceID(QStringLiteral("BENCHDEVICE0000000000000000001"));
    // Ends in a slash, because folder names are appended to it directly.
    const QString root
        = QDir(CArchiveManager::getLocalArchiveGroupPath(true)).filePath(QStringLiteral("space"))
        + QLatin1Char('/');
    unsigned int spaceID = 0;
    // The folder comes first, then the rows, and a failure of either counts as a skip.
    if (!BenchSync::makeSpaceFolder(root, cGlobalSpace) || !seedSpace(spaceID, root)) {
        std::printf("bench_synccreatefile skipped: the space could not be made\n");
        server.stop();
        return 0;
    }

    // The blobs of every file's first version, made once by the project's converter.
    CBlobConverter converter(4194304, CCompressionSettings(5242880, 1, QString()),
        CEncryptionSettings(
            CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7),
        CHasher::eMD5);
    std::vector<SFile> files;
    bool failed = false;
    // One scratch file, truncated for each round of the loop and removed after it. It lies outside
    // the folders that receive files.
    const QString plain = root + QStringLiteral(".quorvex/plain");
    for (int i = 0; i < fileCount && !failed; ++i) {
        SFile f;
        // For i = 27 this gives BENCHF000027, version BENCHF000027V1, folder /d07/ and name
        // f00027.dat.
        f.fileID = QStringLiteral("BENCHF%1").arg(i, 6, 10, QLatin1Char('0'));
        f.versionID = f.fileID + QStringLiteral("V1");
        f.folder = QStringLiteral("/%1/").arg(folderName(i % cFolders));
        f.name = QStringLiteral("f%1.dat").arg(i, 5, 10, QLatin1Char('0'));
        // May start uninitialised, as 1,024 writes of four bytes cover all 4,096.
        QByteArray data(cFileSize, Qt::Uninitialized);
        // Seeded by the index, so contents differ between files but repeat from one program run to
        // the next.
        QRandomGenerator generator(quint32(i + 1));
        for (int b = 0; b < data.size(); b += 4)
            *reinterpret_cast<quint32 *>(data.data() + b) = generator.generate();
        QFile out(plain);
        failed = !out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(data) != data.size();
        // Closed before the converter opens the file by its path, so that buffered bytes are on
        // disk.
        out.close();
        // A copy for each call, so nothing done to it reaches cKey or the next file.
        QByteArray key = cKey;
        QByteArray iv;
        qint64 blobSize = 0;
        CBlobConverter::TFingerprints prints;
        // The blob is named after the version. The plain loop builds the same path to find it
        // again.
        const QString blob
            = CArchiveManager::getPathToFileInArchive(cGlobalSpace, f.versionID, true, true) + f.versionID;
        // Not tried when the scratch file could not be written; either failure ends the loop.
        failed = failed
            || !converter.fileToBlob(plain, blob, key, iv, f.compressed, blobSize, prints, true, false, true);
        // Goes into the event, for the converted file to be checked against.
        f.fingerprint = prints.first;
        files.push_back(f);
    }
    QFile::remove(plain);

    std::vector<double> handlerRates, plainRates;
    // Taken before the models are loaded, so the server has no other work from this program.
    const double emptyCommit = commitCost(false, 2000);
    const double insertCommit = commitCost(true, 2000);
    {
        // Created after seeding, so the model includes the space, and gone at the end of this
        // block, before the server stops.
        CSpaceController controller;
        controller.onInitModel();
        // Paired with the removeSpace call after the rounds.
        CFSSpaceObserver::instance()->addSpace(spaceID, root);
        CSynchronizer queue(false);
        for (int round = 0; round < rounds && !failed; ++round) {
            // ---- the handler ----
            failed = !resetSpace(spaceID, root);
            std::vector<CEventFirstFileCreated *> events = makeEvents(spaceID, files);
            {
                CFSJobSynchronizer worker(nullptr, &queue);
                // Called for its effect alone, so that the cost of first using the database falls
                // outside the timer.
                worker.context().dataBase();
                int applied = 0;
                QElapsedTimer timer;
                timer.start();
                for (CEventFirstFileCreated *event : events)
                    applied += worker.processCreateFileEvent(event) ? 1 : 0;
                handlerRates.push_back(fileCount / (timer.nsecsElapsed() / 1e9));
                // A rate counts only if each event was applied. The plain half of this round still
                // runs, then the rounds end.
                if (applied != fileCount) {
                    std::printf("handler applied %d of %d events\n", applied, fileCount);
                    failed = true;
                }
            }

            // ---- the plain loop ----
            failed = !resetSpace(spaceID, root) || failed;
            // New events, since the reset has just deleted the incoming rows of the first set.
            events = makeEvents(spaceID, files);
            // Has its own connection name and is initialised before the timer starts.
            CDBFileSystemAPI db(QStringLiteral("bench_plain"), QString());
            db.initialize();
            CFSOperations fs;
            const QString xchgIn = root + QStringLiteral(".quorvex/.xchgIn/");
            QElapsedTimer timer;
            timer.start();
            try {
                for (size_t i = 0; i < events.size(); ++i) {
                    CEventFirstFileCreated *event = events[i];
                    const SFile &f = files[i];
                    CDBFileEntry parent;
                    unsigned int versionID = 0;
                    // The results of the look-ups are dropped; they are made for their cost, to
                    // match the handler's statements.
                    db.getFileEntryByGlobalID(spaceID, event->getParentGlobalID().toLatin1(), parent);
                    db.globalVersionIDExists(spaceID, f.versionID.toLatin1(), versionID, false);
                    unsigned int localID = 0;
                    bool isDirectory = false;
                    db.pathExists(spaceID, f.folder, f.name, localID, isDirectory, false);
                    // The root ends in a slash, so the folder's leading one is cut: /d07/ becomes
                    // d07/.
                    const QString target = root + f.folder.mid(1) + f.name;
                    const QDateTime time = event->getFileInfo()->getFileTimeStamp();
                    fs.createFile(target + QStringLiteral(".quorvex"), time, time, QDateTime(),
                        IFSOperations::eFSAttributeNone);
                    unsigned int fileID = 0;
                    // Writes the rows that the calls below address by file and version ID, so it
                    // has to precede them.
                    db.createFile(event, fileID);
                    QByteArray key = cKey;
                    CBlobConverter::TFingerprints prints;
                    const QString blob
                        = CArchiveManager::getPathToFileInArchive(cGlobalSpace, f.versionID, true, true)
                        + f.versionID;
                    // Converted under the version ID in the exchange folder, so the final name
                    // never shows a half-written file. The time stamps are set there too, before
                    // the move.
                    converter.blobToFile(
                        blob, xchgIn + f.versionID, key, prints, false, true, f.compressed, true);
                    fs.setTimeStamps(xchgIn + f.versionID, time, time, time, false);
                    // QFile::rename does not replace an existing file, so this relies on the reset
                    // having emptied the folders.
                    QFile::rename(xchgIn + f.versionID, target);
                    QFile::remove(target + QStringLiteral(".quorvex"));
                    db.setCurrentVersionInFS(spaceID, f.fileID.toLatin1(), f.versionID.toLatin1());
                    unsigned long long fsID = 0;
                    // Read from the final path, after the move.
                    fs.getFSID(target, fsID);
                    db.setFSID(spaceID, f.fileID.toLatin1(), quint64(fsID));
                    // Comes last: the incoming row stays until the file is in place and recorded.
                    db.deleteEventIn(spaceID, event->getEventID());
                }
            } catch (CException *e) {
                std::printf("plain run failed: %s\n", e->what());
                delete e;
                failed = true;
            }
            plainRates.push_back(fileCount / (timer.nsecsElapsed() / 1e9));
            // Outside the timer, and reached after an exception as well, so the events are
            // released either way.
            for (CEventFirstFileCreated *event : events)
                IGuardedEmit::deleteEvent(event);
        }
        resetSpace(spaceID, root);
        CFSSpaceObserver::instance()->removeSpace(spaceID);
        controller.finalize();
    }
    // Qt wants no handle in use when a connection is removed; the functions above held theirs only
    // as locals.
    QSqlDatabase::database(QStringLiteral("bench_seed")).close();
    QSqlDatabase::removeDatabase(QStringLiteral("bench_seed"));
    server.stop();

    if (failed)
        std::printf("bench_synccreatefile: a run failed; figures below are incomplete\n");
    const double handler = BenchSupport::median(handlerRates);
    const double loop = BenchSupport::median(plainRates);
    std::printf("%d received files of 4 KiB into %d folders, median of %zu rounds:\n", fileCount, cFolders,
        handlerRates.size());
    // Above 1 means the handler is slower: 300 files/s against 250 events/s prints 1.200x, within
    // the goal.
    std::printf("  processCreateFileEvent %.0f events/s, plain loop %.0f files/s, plain/handler %.3fx (goal "
                "<= 1.5x)\n",
        handler, loop, loop / handler);
    std::printf("  server commit cost: empty transaction %.1f us, single-row insert %.1f us\n", emptyCommit,
        insertCommit);
    return failed ? 1 : 0;
}
