// Packing outgoing events into message packages. First without the database:
// 10,000 version events with file records, in packages of 100 messages, written
// as package files by the package writer, beside serialising the same messages
// and converting the same bytes with arrayToBlob in the same run (goal: at most
// 1.3 times the baseline). Then a building run on a private database server
// over first-file events with blobs: statements per event and commits per
// package, each counted by the server.
#include "BenchServer.h"
#include "EventsAndMessages/QVEvents.h"
#include "IniFile/CGlobalData.h"
#include "ReaderWriter/TransferCommands/CTransferCommandSendMessages.h"
#include "ReaderWriter/TransferCommands/CTransferCommandUploadBlob.h"
#include "ReaderWriter/TransferCommands/ITransferMessageListener.h"
#include "ReaderWriter/UploadTransfer/MessageBuilder/CMessageBuilder.h"
#include "ReaderWriter/UploadTransfer/MessageBuilder/CMessagePackageFormat.h"
#include "ReaderWriter/UploadTransfer/MessageBuilder/CMessagePackageWriter.h"
#include "archiveManager/CArchiveManager.h"
#include "cryptography/CBlobConverter.h"
#include "spaceFacts/CSpaceController.h"
#include "threading/LogMessageTemplate.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

// 10,000 events in packages of 100 give 100 batches. The division drops a remainder, so the event
// count should stay a multiple of the package size; 10,050 would still make 100 batches.
const int cEvents = 10000;
const int cPerPackage = 100;
// Each round takes one sample per writer mode and two of the baseline: 7, 7 and 14 samples in all.
const int cRounds = 7;
// The same key serves the package writer, the baseline and the seeded space.
const QByteArray cKey("bench-key-0123456789abcdefABCDEF");

// Builds the messages once for all rounds. The lists hold raw pointers that the caller owns and
// has to delete.
QList<QList<AClientMessage *>> makeBatches()
{
    QList<QList<AClientMessage *>> batches;
    for (int p = 0; p < cEvents / cPerPackage; ++p) {
        // Two of the arguments move with p, which gives each batch its own package ID.
        const QString package = CMessageBuilder::composePackageID(0x12345678u + p, 1234567u, 0x100u + p);
        QList<AClientMessage *> batch;
        for (int n = 1; n <= cPerPackage; ++n) {
            auto *event = new CEventVersionCreated();
            event->setSpaceID(1);
            event->setEventTimeStamp(QDateTime::currentDateTimeUtc());
            event->setGlobalCreatorID(QStringLiteral("DEVICE0000000000000000000000001"));
            event->setGlobalSpaceID(QStringLiteral("BENCHSPACE00000000000000000001"));
            event->setGlobalUserID(QStringLiteral("USER000000000000000000000000001"));
            // Messages are numbered from 1 within their package, and the global ID is the package
            // ID, an underscore and that number.
            event->setGlobalID(package + QLatin1Char('_') + QString::number(n));
            // Files are numbered through all packages: package 2, message 5 gives FILE205.
            event->setRelatedFileGlobalID(QStringLiteral("FILE%1").arg(p * cPerPackage + n));
            auto *info = new CEventFileInfo();
            info->setFileName(QStringLiteral("document-%1.txt").arg(p * cPerPackage + n));
            info->setFilePath(QStringLiteral("projects/reports/2026/"));
            info->setFileSize(123456 + n);
            info->setArchiveSize(120);
            info->setArchiveSizeInBytes(122880);
            // Sixteen bytes of value n, so the fingerprints differ within a package but repeat
            // from one package to the next.
            info->setFingerPrint(QByteArray(16, char(n)));
            info->setFileTimeStamp(QDateTime::currentDateTimeUtc());
            info->setModificationTimeStamp(QDateTime::currentDateTimeUtc());
            event->setFileInfo(info);
            AClientMessage *message = CMessageFactory::createMessage(event, package, n, nullptr);
            // The event is needed only to make the message; it is released here, and the batch
            // keeps the message alone.
            IGuardedEmit::deleteEvent(event);
            message->setBlobFlag(C_FLAG_BLOB_EXTERNAL);
            batch.append(message);
        }
        batches.append(batch);
    }
    return batches;
}

// Writes each batch to a file of its own and returns the seconds taken. bytes is an output, set to
// 0 on each call and then the sum of the sizes the writer reports. The sync flag is passed on to
// the writer, so one function serves both measured modes.
double packWithWriter(
    const QList<QList<AClientMessage *>> &batches, const QString &folder, qint64 &bytes, bool sync)
{
    CMessagePackageWriter writer;
    writer.setSyncToDisk(sync);
    QElapsedTimer timer;
    timer.start();
    bytes = 0;
    for (int p = 0; p < batches.size(); ++p) {
        qint64 size = 0;
        // A package that can't be written is reported and the loop goes on; the time of such a run
        // then covers less work.
        if (!writer.write(QStringLiteral("%1/P%2").arg(folder).arg(p), QStringLiteral("DEVICE1"), cKey,
                batches.at(p), {}, size))
            std::printf("package %d not written\n", p);
        bytes += size;
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    // The files are removed after the clock was read, so deletion isn't measured and the next call
    // can use the names P0 to P99 again.
    for (int p = 0; p < batches.size(); ++p)
        QFile::remove(QStringLiteral("%1/P%2").arg(folder).arg(p));
    return seconds;
}

// The baseline does the two steps a package can't avoid, serialising and converting, in memory and
// without a file. The converter is made before the clock starts.
double serializeAndConvert(const QList<QList<AClientMessage *>> &batches)
{
    auto converter = CMessagePackageFormat::makeConverter();
    QElapsedTimer timer;
    timer.start();
    qint64 total = 0;
    for (const QList<AClientMessage *> &batch : batches) {
        const QByteArray plain = CMessagePackageWriter::serializeMessages(batch);
        // cKey is const, so a local copy is handed over. Key, vector and output are new for each
        // batch, so nothing carries over from one to the next.
        QByteArray key = cKey;
        QByteArray iv;
        QByteArray blob;
        qint64 size = 0;
        converter->arrayToBlob(plain, blob, key, iv, size, true);
        total += size;
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    // A total of 0 means that the conversion produced nothing, which would make the baseline time
    // and the ratio worthless.
    if (total == 0)
        std::printf("nothing converted\n");
    return seconds;
}

// Each round runs baseline, writer without flush, writer with flush, and baseline again, all on
// the same messages. The temporary folder lives until the function ends and is removed with it.
void benchWithoutDatabase()
{
    QTemporaryDir dir;
    QList<QList<AClientMessage *>> batches = makeBatches();
    std::vector<double> packed;
    std::vector<double> unsynced;
    std::vector<double> baseline;
    qint64 bytes = 0;
    for (int round = 0; round < cRounds; ++round) {
        // Alternating, so that neither side always runs on warm caches.
        baseline.push_back(serializeAndConvert(batches));
        unsynced.push_back(packWithWriter(batches, dir.path(), bytes, false));
        packed.push_back(packWithWriter(batches, dir.path(), bytes, true));
        baseline.push_back(serializeAndConvert(batches));
    }
    const double p = BenchSupport::median(packed);
    const double u = BenchSupport::median(unsynced);
    const double b = BenchSupport::median(baseline);
    // With a median of 0.25 s this prints 250.0 ms and 10000 / 0.25 = 40000 events/s. The byte
    // count is that of the last call, the flushed run of the last round.
    std::printf("pack %d version events into %d package files: %.1f ms (%.0f events/s, %lld bytes)\n",
        cEvents, int(batches.size()), p * 1000, cEvents / p, bytes);
    std::printf("the same without forcing each file to the disk: %.1f ms\n", u * 1000);
    std::printf("serialise + arrayToBlob of the same messages: %.1f ms\n", b * 1000);
    // Both ratios divide by the same baseline median: 0.26 s against 0.20 s gives 1.30, just at
    // the goal.
    std::printf("ratio package writer / baseline: %.2f with the disk flush, %.2f without (goal <= 1.3)\n",
        p / b, u / b);
    // The batches are used in all rounds, so their messages can be deleted only here.
    for (QList<AClientMessage *> &batch : batches)
        qDeleteAll(batch);
}

// Reads a counter of the whole server, not of one connection, so the statements of the builder's
// own connections are included; this is why nothing else may use the server meanwhile. A failed
// read returns 0, like a counter that stands at 0.
qlonglong serverStatus(QSqlDatabase &db, const char *name)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SHOW GLOBAL STATUS LIKE '%1'").arg(QLatin1String(name))) || !q.next())
        return 0;
    return q.value(1).toLongLong();
}

// Prints the server's error on failure. The result stays in the caller's query, which can then
// read lastInsertId from it.
bool exec(QSqlQuery &q, const QString &text)
{
    if (q.exec(text))
        return true;
    std::printf("statement failed: %s\n", qPrintable(q.lastError().text()));
    return false;
}

// A space, and `count` new files each with a first version, its blob in the
// pre-archive (every second one small enough to travel inside a package) and
// its waiting first-file event.
bool seedBuilderRun(QSqlDatabase &db, int count, unsigned int &spaceID)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "INSERT INTO tbl_space (SpaceName, OriginalName, LocalName, URL, GlobalID, LocalUser, "
        "SpaceRoot, SpaceOwner, PollInterval, Priority, SpaceVersion, TransferEnabled, "
        "DownloadContent, SyncStatus, SpaceStatus, SpaceError, Deleted, VersionCount, DepotType, "
        "RestoreID, SpaceKey) VALUES ('b', 'b', 'b', 'dav.example/b/', 'BENCHPACKSPACE', 0, "
        "'/tmp/bench-pack', 0, 30, 1, 1, 1, 4, 0, 0, 0, 0, 10, 3, 0, :key)"));
    // The key is bound as bytes instead of being put into the statement text.
    q.bindValue(QStringLiteral(":key"), cKey);
    if (!q.exec()) {
        std::printf("space insert failed: %s\n", qPrintable(q.lastError().text()));
        return false;
    }
    // Handed back to the caller, which starts the builder with it.
    spaceID = q.lastInsertId().toUInt();
    if (!exec(q,
            QStringLiteral("INSERT INTO tbl_file (SpaceID, Name, Path, GlobalID, Flags) VALUES (%1, '/', '', "
                           "'ROOT', 1)")
                .arg(spaceID)))
        return false;
    // Each event below names this folder as the local parent of its file.
    const unsigned int rootID = q.lastInsertId().toUInt();
    ASerializeFactory factory;
    for (int i = 0; i < count; ++i) {
        if (!exec(q,
                QStringLiteral("INSERT INTO tbl_file (SpaceID, Name, Path, GlobalID, Flags) VALUES (%1, "
                               "'f%2.txt', '/', '', 0)")
                    .arg(spaceID)
                    .arg(i)))
            return false;
        const unsigned int fileID = q.lastInsertId().toUInt();
        if (!exec(q,
                QStringLiteral("INSERT INTO tbl_version (SpaceID, FileID, GlobalID, VersionNo, Flags) VALUES "
                               "(%1, %2, '', -1, 0)")
                    .arg(spaceID)
                    .arg(fileID)))
            return false;
        // This ID links three things: the version row, the name of the blob's file in the
        // pre-archive and the event's related version.
        const unsigned int versionID = q.lastInsertId().toUInt();
        // Even numbers get 2,000 bytes and odd ones 30,000, so 1,000 files give 500 blobs of each
        // size.
        const int blobBytes = (i % 2) ? 30000 : 2000;
        // No separator is added before the version's ID, so the returned folder path has to end
        // with one.
        QFile pre(CArchiveManager::getLocalPreArchive(spaceID, true, true) + QString::number(versionID));
        // A short write counts as a failure, because the event below states the full size of the
        // blob.
        if (!pre.open(QIODevice::WriteOnly) || pre.write(QByteArray(blobBytes, 'x')) != blobBytes)
            return false;
        pre.close();
        auto *event = new CEventFirstFileCreated();
        event->setSpaceID(spaceID);
        event->setLocalID(fileID);
        event->setRelatedVersionLocalID(versionID);
        event->setLocalParentID(rootID);
        auto *info = new CEventFileInfo();
        info->setFileName(QStringLiteral("f%1.txt").arg(i));
        info->setArchiveSize(CMessageBuilder::sizeInKB(blobBytes));
        info->setArchiveSizeInBytes(blobBytes);
        event->setFileInfo(info);
        QByteArray bytes;
        // The outgoing table stores the event in serialised form, so the object can be released as
        // soon as its bytes are written.
        factory.writeToByteArray(event, bytes);
        IGuardedEmit::deleteEvent(event);
        QSqlQuery insert(db);
        insert.prepare(
            QStringLiteral("INSERT INTO tbl_eventout (SpaceID, EventStatus, Event) VALUES (:s, 1, :e)"));
        insert.bindValue(QStringLiteral(":s"), spaceID);
        insert.bindValue(QStringLiteral(":e"), bytes);
        if (!insert.exec()) {
            std::printf("event insert failed: %s\n", qPrintable(insert.lastError().text()));
            return false;
        }
    }
    return true;
}

// Stands in for the receiver of finished packages and only counts what arrives. Since it has
// Q_OBJECT in a .cpp file, the .moc include at the end of the file is needed.
class CPackageCounter : public QObject, public ITransferMessageListener
{
    Q_OBJECT

public:
    // The interface asks for a QObject that isn't const from a const method, hence the cast.
    QObject *getITransferMessageListener() const override { return const_cast<CPackageCounter *>(this); }
    int packages = 0;
    int blobs = 0;

public slots:
    void onBlobPreparedForUpload(QSharedPointer<CTransferCommandUploadBlob>) override { ++blobs; }
    void onMessagePreparedForUpload(QSharedPointer<CTransferCommandSendMessages>) override { ++packages; }
};

// Seeds first, then sets up the controller and builder, and reads the server's counters just
// before and after the runs, so that the seeding isn't part of the figures.
void benchWithDatabase()
{
    BenchSupport::BenchServer server;
    if (!server.startOrSkip("bench_messagepack (database part)"))
        return;
    QSqlDatabase db = BenchSupport::openPlainConnection(QStringLiteral("bench_seed"));
    const int count = 1000;
    unsigned int spaceID = 0;
    if (!seedBuilderRun(db, count, spaceID)) {
        std::printf("bench_messagepack: seeding failed\n");
        server.stop();
        return;
    }
    {
        CSpaceController controller;
        // Runs after the seeding, so the space is already in the tables, and before the counters
        // are read, so its statements aren't charged to the events.
        controller.onInitModel();
        CPackageCounter counter;
        CMessageBuilder builder(25, 100, &counter);
        // A start delay would count as building time.
        builder.setStartDelay(0);
        const qlonglong questions = serverStatus(db, "Questions");
        const qlonglong commits = serverStatus(db, "Com_commit");
        QElapsedTimer timer;
        timer.start();
        // Two runs: a run claims at most 500 events.
        builder.start(spaceID);
        // 1,000 events at 500 per run need exactly these two calls; a count of 1,200 would need a
        // third, or 200 events would be left out while the division below still used the full
        // count.
        builder.start(spaceID);
        // No event loop runs between the starts and the printing, so the counter holds only what
        // was delivered while start was running.
        const double seconds = timer.nsecsElapsed() / 1e9;
        // The status reads themselves are statements too (two before, two here).
        const qlonglong statements = serverStatus(db, "Questions") - questions - 2;
        // Needs no correction, as the status reads don't commit.
        const qlonglong committed = serverStatus(db, "Com_commit") - commits;
        std::printf(
            "building run over %d first-file events (half with embedded blobs): %.0f ms, %d packages, "
            "%d separate blobs\n",
            count, seconds * 1000, counter.packages, counter.blobs);
        // If Questions goes from 5000 to 9002, taking off the two status reads leaves 4000
        // statements, or 4.00 for each of 1,000 events.
        std::printf(
            "statements per event: %.2f (all statements of the runs / events)\n", double(statements) / count);
        // Without any package the division is avoided and 0.00 is printed.
        std::printf(
            "commits per package: %.2f\n", counter.packages ? double(committed) / counter.packages : 0.0);
        // Done inside the block, while the server still runs; builder, counter and controller are
        // then destroyed in that order.
        controller.finalize();
    }
    // The handle has to be dropped first, because removeDatabase expects the connection to be out
    // of use.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("bench_seed"));
    server.stop();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Only fatal messages are printed; log output of the program would otherwise mix with the
    // results and cost time in the measured parts.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    // The part without a database goes first and gives its results even when no server can be
    // started.
    benchWithoutDatabase();
    benchWithDatabase();
    return 0;
}

#include "bench_messagepack.moc"
