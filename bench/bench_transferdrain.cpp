// Draining an upload queue: 1,000 blobs of 4 KiB and one of 256 MiB, handed to the job manager
// and sent by the transfer manager to the own protocol's test server until every row is gone,
// beside the same uploads as raw transfers issued back to back by a plain loop, in the same run,
// on a private database server started through the program's own server control.
#include "BenchServer.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "OwnServerSupport.h"
#include "OwnTransferSupport.h"
#include "ReaderWriter/HostServerCom/ATransferObject.h"
#include "ReaderWriter/HostServerCom/CNetworkSettings.h"
#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "ReaderWriter/HostServerCom/CUpload.h"
#include "ReaderWriter/ReaderWriter/CJobContainer.h"
#include "ReaderWriter/ReaderWriter/CJobManager.h"
#include "ReaderWriter/ReaderWriter/CNetworkState.h"
#include "ReaderWriter/ReaderWriter/CTransferManager.h"
#include "ReaderWriter/TransferCommands/CTransferCommandUploadBlob.h"
#include "cryptography/CEncryptionSettings.h"
#include "cryptography/CUserSpecificDataCrypter.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "misc/CPrototypeFactory.h"
#include "spaceFacts/CSpaceController.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>

namespace {

const int cSmallBlobs = 1000;
const int cSmallSize = 4096;
const qint64 cLargeSize = 256ll * 1024 * 1024;
// Number of spaces seed makes for each of the two benchmarks. Both benchmarks take their round
// modulo this value, so a further pass reuses a space instead of indexing past the lists.
const int cRounds = 2;
// The small blobs, then the large one.
const int cFiles = cSmallBlobs + 1;
// Seeding encrypts the space's credentials under this name, and main sets the same name as the
// local user beforehand. The two uses have to stay equal.
const QString cDrainUser = QStringLiteral("bench-user");
const QByteArray cDrainPassword = "00112233445566778899aabbccddeeff";
// The rows of the plain loop belong to no space of the manager's.
const unsigned int cLoopSpaceID = 9000;

// Borrowed pointer to the server on main's stack. It is set once that server has started and
// before seed, which needs its port, and cleared after the last benchmark.
COwnServer *g_Server = nullptr;
// Per round: the space of the manager's run and of the plain loop's.
QList<unsigned int> g_ManagerSpaces;
QList<QString> g_LoopSpaces;
QHash<unsigned int, QString> g_SpaceNames;
// Maps the database id of a manager space to its global id, from which archiveFileOf derives the
// path of a blob.
QHash<unsigned int, QString> g_GlobalSpaceIDs;
// The two round counters live outside the benchmark functions, so a repeated call goes on with the
// next round (0, 1, 0, ...) rather than starting at 0 again.
int g_ManagerRound = 0;
int g_LoopRound = 0;

// Indexes start at 1: the large blob of round 1 is DRAIN1_1001. Seeding and both benchmarks build
// the name here, so the files written are the files sent.
QString blobName(int round, int index)
{
    return QStringLiteral("DRAIN%1_%2").arg(round).arg(index);
}

// Indexes 1 to 1000 give 4096 bytes; only 1001, the last, gives the large size.
qint64 blobSize(int index)
{
    return index > cSmallBlobs ? cLargeSize : cSmallSize;
}

// Fills the file in pieces of at most 1 MiB: a small blob takes one write of 4096 bytes, the large
// one 256 writes. A folder that could not be made shows up as a failing open, and a short write
// also returns false.
bool writeBlob(const QString &path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk(1 << 20, 'q');
    for (qint64 done = 0; done < size;) {
        const qint64 n = qMin<qint64>(chunk.size(), size - done);
        if (file.write(chunk.constData(), n) != n)
            return false;
        done += n;
    }
    return true;
}

// Runs the event loop until `done` holds; false after `limitMs`.
bool spinUntil(const std::function<bool()> &done, qint64 limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // The condition is tested before the clock, so one that already holds succeeds without
        // running any event. The limit is looked at only between two rounds of event handling, so
        // a slow handler can overrun it.
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// Prepares everything both benchmarks need: the spaces on the test server, the space and root rows
// in the database, and the blob files. Each round appends one entry to each space list, which is
// why a round number serves as the index into both. The files take about 260 MiB per round, 520
// MiB in all.
bool seed(QSqlDatabase &db)
{
    CUserSpecificDataCrypter crypter(cDrainUser, QV2GlobalData()->getQuorvexMasterPassPhrase(),
        CEncryptionSettings(
            CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7));
    QByteArray user, password;
    crypter.encrypt("user", user);
    crypter.encrypt(cDrainPassword, password);
    for (int round = 0; round < cRounds; ++round) {
        const QString name = QStringLiteral("drain%1").arg(round);
        // Requests of the own protocol carry a restore id; the server checks none.
        g_Server->addSpace(name, cDrainPassword);
        g_Server->addSpace(QStringLiteral("loop%1").arg(round), cDrainPassword, 1);
        g_LoopSpaces.append(QStringLiteral("loop%1").arg(round));
        const QString gid = QStringLiteral("DRAINSPACE%1").arg(round);
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral(
            "INSERT INTO tbl_space (SpaceName, OriginalName, LocalName, URL, GlobalID, LocalUser, SpaceRoot, "
            "SpaceOwner, PollInterval, Priority, SpaceVersion, TransferEnabled, DownloadContent, SyncStatus, "
            "SpaceStatus, SpaceError, Deleted, VersionCount, DepotType, RestoreID, DepotUserName, "
            "DepotPassword) "
            "VALUES (:n, :n, :n, :url, :gid, 0, :root, 0, 30, 1, 1, 1, 4, 0, 0, 0, 0, 10, 2, 1, :u, :p)"));
        // The row is named by the global id (DRAINSPACE0), while the URL carries the server's name
        // for the space (drain0). One bind fills all three uses of the placeholder.
        insert.bindValue(QStringLiteral(":n"), gid);
        insert.bindValue(
            QStringLiteral(":url"), QStringLiteral("127.0.0.1:%1/%2/").arg(g_Server->port()).arg(name));
        insert.bindValue(QStringLiteral(":gid"), gid.toLatin1());
        insert.bindValue(QStringLiteral(":root"), QStringLiteral("/tmp/bench-%1").arg(gid));
        insert.bindValue(QStringLiteral(":u"), user);
        insert.bindValue(QStringLiteral(":p"), password);
        if (!insert.exec()) {
            std::printf("space insert failed: %s\n", qPrintable(insert.lastError().text()));
            return false;
        }
        const unsigned int id = insert.lastInsertId().toUInt();
        QSqlQuery root(db);
        // Both markers take the new space's id: for id 7 the root entry belongs to space 7 and has
        // the global id R7.
        if (!root.exec(QStringLiteral(
                "INSERT INTO tbl_file (SpaceID, Name, Path, GlobalID, Flags) VALUES (%1, '/', '', "
                "'R%1', 1)")
                           .arg(id))) {
            std::printf("root insert failed: %s\n", qPrintable(root.lastError().text()));
            return false;
        }
        g_ManagerSpaces.append(id);
        g_SpaceNames.insert(id, name);
        g_GlobalSpaceIDs.insert(id, gid);
        for (int i = 1; i <= cFiles; ++i) {
            // The plain loop finds its sources through the same call with the same global id, so
            // no second set of files is written for it.
            if (!writeBlob(CJobManager::archiveFileOf(gid, blobName(round, i)), blobSize(i)))
                return false;
        }
    }
    return true;
}

void reportSizes(benchmark::State &state)
{
    state.counters["files"] = cFiles;
    // 1000 * 4096 bytes are about 3.9 MiB, so the counter shows about 259.9: the large blob makes
    // up nearly all the bytes, the small ones nearly all the files.
    state.counters["MiB"] = double(cSmallBlobs * cSmallSize + cLargeSize) / (1024.0 * 1024.0);
}

// The plain loop: one upload after the other, each made, started and awaited as the scheduler's
// upload transfer is, recording its confirmed position in its own row as that transfer does.
void BM_Drain_PlainLoop(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const int round = g_LoopRound++ % cRounds;
        const QString space = g_LoopSpaces.at(round);
        const QString globalSpaceID = g_GlobalSpaceIDs.value(g_ManagerSpaces.at(round));
        const quint64 blockSize = CNetworkSettings::instance()->getBlocksize();
        CDBSpaceModelAPI database(QStringLiteral("DrainLoop"), QString());
        QList<unsigned int> rowIDs;
        for (int i = 1; i <= cFiles; ++i) {
            unsigned int rowID = 0;
            // The rows are written before the timer runs. Blob i gets the row at position i - 1 of
            // rowIDs, and the space id is 9000 or 9001 depending on the round.
            if (!database.insertTransferOut(
                    QString(), cLoopSpaceID + uint(round), 42, 42, blobName(round, i), 0, false, 0, rowID)) {
                state.SkipWithError("the loop's rows could not be written");
                return;
            }
            rowIDs.append(rowID);
        }
        state.ResumeTiming();
        for (int i = 1; i <= cFiles; ++i) {
            const QString blob = blobName(round, i);
            const QString source = CJobManager::archiveFileOf(globalSpaceID, blob);
            ATransferObject *object = CPrototypeFactory<ATransferObject, false>::instance()->make(0);
            object->init(0, source, quint64(QFileInfo(source).size()));
            object->initHash();
            // Only the marker is replaced and the D stays as a suffix: blob 1 of round 0 goes to
            // data/DRAIN0_1D.
            const CTransferUrl2 url(
                g_Server->url(QStringLiteral("qv2"), space, QStringLiteral("data/%1D").arg(blob)));
            // The upload is given the address of database, which is declared at the top of the
            // pass and so outlives every upload made in it.
            auto *upload = new CUpload(object, CProtocolFactory::getProtocol(url), url, blockSize, quint64(i),
                rowIDs.at(i - 1), &database);
            // The recorder is attached before the upload starts, so an end reported early is not
            // missed. Any last report other than "finished" counts as a failure, and the upload is
            // finished off on that path too.
            CTransferRecorder recorder(upload);
            upload->processObject();
            if (!recorder.waitFor(1, 600000) || recorder.last() != QLatin1String("finished")) {
                state.SkipWithError("a plain upload did not finish");
                OwnTransfer::finish(upload);
                return;
            }
            OwnTransfer::finish(upload);
        }
        // The job manager of a later run would find these rows.
        state.PauseTiming();
        for (unsigned int rowID : qAsConst(rowIDs))
            database.deleteTransferOut(cLoopSpaceID + uint(round), rowID);
        // The timer has to be running when a pass ends, because the next one begins by pausing it.
        state.ResumeTiming();
    }
    reportSizes(state);
}

// The queue: the job manager records and queues every blob (not timed), then the transfer
// manager drains it (timed) until no row and no command is left.
void BM_Drain_TransferManager(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const int round = g_ManagerRound++ % cRounds;
        const unsigned int space = g_ManagerSpaces.at(round);
        CJobManager jobs(nullptr, QString());
        jobs.onSyncStateChanged(CNetworkState::eOnline);
        CTransferManager manager(nullptr, QString());
        QObject::connect(
            &manager, &CTransferManager::doNewTransferCount, &jobs, &CJobManager::onNewTransferCount);
        CSlotManager::instance()->setSlotCount(CIniFileSettings::instance()->getPorts());
        for (int i = 1; i <= cFiles; ++i) {
            QSharedPointer<CTransferCommandUploadBlob> command(new CTransferCommandUploadBlob());
            command->setSpaceID(space);
            command->setBlobName(blobName(round, i));
            command->setRealFileName(blobName(round, i));
            command->m_TransferSize = blobSize(i);
            jobs.onBlobPreparedForUpload(command);
        }
        QSqlDatabase db = BenchSupport::openPlainConnection(QStringLiteral("drain_rows"));
        // A failed query gives -1, which equals neither the full count nor zero, so both checks
        // below treat it as a failure.
        const auto rows = [&db, space]() {
            QSqlQuery q(db);
            return q.exec(
                       QStringLiteral("SELECT COUNT(*) FROM tbl_transferout WHERE SpaceID = %1").arg(space))
                    && q.next()
                ? q.value(0).toInt()
                : -1;
        };
        // With fewer rows than blobs the timed part would drain less work than the plain loop
        // does.
        if (rows() != cFiles) {
            std::printf("queued rows: %d\n", rows());
            state.SkipWithError("the blobs were not all queued");
            return;
        }
        state.ResumeTiming();
        // Connected only now, so that no job signal sent while the blobs were being queued could
        // start uploads outside the measured time. Those earlier signals reached nobody, hence the
        // direct call that follows.
        QObject::connect(&jobs, &CJobManager::doNewJobs, &manager, &CTransferManager::onNewJobs);
        manager.onNewJobs();
        const bool drained = spinUntil(
            [&] {
                // Both counts must be zero at the same moment. The table itself is asked only
                // after the timer is paused, which keeps that query out of the result.
                return CJobContainer::instance()->getTotalTransferCount() == 0
                    && CSlotManager::instance()->activeTransfers() == 0;
            },
            1200000);
        state.PauseTiming();
        if (!drained || rows() != 0)
            state.SkipWithError("the queue did not drain");
        db.close();
        state.ResumeTiming();
    }
    reportSizes(state);
}

} // namespace

// The order of the steps matters: database server, local user, test server, seeding, controller,
// benchmarks. A database server that is not started ends the run with 0, as a skip; a failure
// after that stops it again and returns 1.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    BenchSupport::BenchServer server;
    if (!server.startOrSkip("bench_transferdrain"))
        return 0;
    // The transfers' debug lines would only cost time here (QV_BENCH_LOG=1 keeps them).
    if (qEnvironmentVariableIsEmpty("QV_BENCH_LOG")) {
        // Only critical and fatal messages still reach stderr, warnings are dropped as well. Any
        // non-empty value of the variable, even 0, leaves Qt's own handler in place.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
            if (type == QtFatalMsg || type == QtCriticalMsg)
                std::fprintf(stderr, "%s\n", qPrintable(message));
        });
    }
    QV2GlobalData()->setLocalUserName(cDrainUser);
    CIniFileSettings::instance()->setOnlineState(true);
    COwnServer own;
    if (!own.start()) {
        std::printf("bench_transferdrain: the test server did not start\n");
        server.stop();
        return 1;
    }
    g_Server = &own;
    QSqlDatabase db = BenchSupport::openPlainConnection(QStringLiteral("drain_seed"));
    if (!seed(db)) {
        std::printf("bench_transferdrain: seeding failed\n");
        server.stop();
        return 1;
    }
    db.close();
    CSpaceController controller;
    // Runs after seeding, so the space rows already exist when the model is initialised.
    controller.onInitModel();
    BenchSupport::registerAlternating(cRounds, "BM_Drain_PlainLoop", BM_Drain_PlainLoop,
        "BM_Drain_TransferManager", BM_Drain_TransferManager);
    benchmark::RunSpecifiedBenchmarks();
    // The controller and the remaining jobs are ended while the database server is still up, so
    // whatever they do on the way out can reach it.
    controller.finalize();
    CJobContainer::instance()->abortAll();
    g_Server = nullptr;
    server.stop();
    return 0;
}
