// Unpacking received message packages: 10,000 version events of another member, in 100
// packages of 100, taken in by the download listener (package reader, checks, one transaction
// per package, incoming rows, signals) beside reading the same bytes alone (the package reader:
// decryption, decompression and deserialisation), in the same run, on a private server started
// through the program's own server control. Reported: events per second of both, statements
// per event and commits per package of the listener.
#include "BenchServer.h"
#include "EventsAndMessages/AClientMessage.h"
#include "EventsAndMessages/ASerializeFactory.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventVersionCreated.h"
#include "EventsAndMessages/CMessageFactory.h"
#include "IniFile/CGlobalData.h"
#include "ReaderWriter/DownloadTransfer/CDownLoadMessageListener.h"
#include "ReaderWriter/DownloadTransfer/CMessagePackageReader.h"
#include "ReaderWriter/UploadTransfer/MessageBuilder/CMessagePackageWriter.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CSpaceController.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

const int cPackages = 100;
const int cEventsPerPackage = 100;
const int cEvents = cPackages * cEventsPerPackage;
const QString cOtherDevice = QStringLiteral("BENCHDEVICE00000000000000000002");

unsigned int g_Space = 0;
QStringList g_Packages;
QHash<QString, QByteArray> g_PackageBytes;

QString packagePath(const QString &package)
{
    return QStringLiteral("%1%2/%3")
        .arg(QV2GlobalData()->localTransferInFolder(true))
        .arg(g_Space)
        .arg(package);
}

qlonglong serverStatus(const char *name)
{
    QSqlQuery q(QSqlDatabase::database(QStringLiteral("bench_seed")));
    if (!q.exec(QStringLiteral("SHOW GLOBAL STATUS LIKE '%1'").arg(QLatin1String(name))) || !q.next())
        return 0;
    return q.value(1).toLongLong();
}

bool run(QSqlQuery &q, const QString &text)
{
    if (q.exec(text))
        return true;
    std::printf("statement failed: %s\n", qPrintable(q.lastError().text()));
    return false;
}

bool seed(QSqlDatabase &db)
{
    QSqlQuery q(db);
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO tbl_space (SpaceName, OriginalName, LocalName, GlobalID, "
                                  "LocalUser, SpaceRoot, SpaceOwner, "
                                  "PollInterval, Priority, SpaceVersion, TransferEnabled, DownloadContent, "
                                  "SyncStatus, SpaceStatus, SpaceError, "
                                  "Deleted, VersionCount, DepotType, SpaceKey) VALUES ('bench', 'bench', "
                                  "'bench', 'BENCHUNPACKSPACE', 0, "
                                  "'/tmp/bench-unpack', 0, 30, 1, 1, 1, 0, 0, 0, 0, 0, 10, 3, :key)"));
    insert.bindValue(QStringLiteral(":key"), QCryptographicHash::hash("bench", QCryptographicHash::Sha256));
    if (!insert.exec()) {
        std::printf("space insert failed: %s\n", qPrintable(insert.lastError().text()));
        return false;
    }
    g_Space = insert.lastInsertId().toUInt();
    if (!run(q,
            QStringLiteral(
                "INSERT INTO tbl_file (SpaceID, Name, Path, GlobalID, Flags) VALUES (%1, '/', '', 'R%1', 1)")
                .arg(g_Space)))
        return false;
    if (!run(q,
            QStringLiteral(
                "INSERT INTO tbl_user (SpaceID, UserName, RegServerName, RegServerUserID, GlobalID, "
                "UserType, UserStatus) VALUES (%1, 'bob', 'reg', 0, 'GUBOB', 2047, 0)")
                .arg(g_Space)))
        return false;
    return run(q,
        QStringLiteral("INSERT INTO tbl_device (SpaceID, UserID, RegServerDeviceID, GlobalID, DeviceName, "
                       "DeviceStatus) VALUES (%1, LAST_INSERT_ID(), 0, '%2', 'bench', 0)")
            .arg(g_Space)
            .arg(cOtherDevice));
}

// The packages another member's builder would write: version events with external blobs.
bool writePackages()
{
    const QByteArray key = QCryptographicHash::hash("bench", QCryptographicHash::Sha256);
    QDir().mkpath(QFileInfo(packagePath(QStringLiteral("x"))).path());
    for (int p = 0; p < cPackages; ++p) {
        const QString package = QStringLiteral("UNPACK%1P").arg(p, 4, 10, QLatin1Char('0'));
        QList<AClientMessage *> messages;
        for (int i = 1; i <= cEventsPerPackage; ++i) {
            auto *event = new CEventVersionCreated();
            event->setSpaceID(g_Space);
            event->setGlobalID(QStringLiteral("%1_%2").arg(package).arg(i));
            event->setRelatedFileGlobalID(QStringLiteral("F%1_%2").arg(package).arg(i));
            event->setGlobalCreatorID(cOtherDevice);
            event->setCreatorType(2);
            auto *info = new CEventFileInfo();
            info->setFileName(QStringLiteral("file-%1.txt").arg(i));
            info->setFilePath(QStringLiteral("/folder/sub/"));
            info->setFileSize(100000 + i);
            info->setArchiveSizeInBytes(90000 + i);
            info->setFingerPrint(
                QCryptographicHash::hash(event->getGlobalID().toLatin1(), QCryptographicHash::Md5));
            event->setFileInfo(info);
            AClientMessage *message = CMessageFactory::createMessage(event, package, i, nullptr);
            IGuardedEmit::deleteEvent(event);
            message->setBlobFlag(C_FLAG_BLOB_EXTERNAL);
            messages << message;
        }
        const QString path = packagePath(package);
        QFile::remove(path);
        qint64 size = 0;
        const bool written = CMessagePackageWriter().write(path, cOtherDevice, key, messages, {}, size);
        qDeleteAll(messages);
        if (!written)
            return false;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        g_PackageBytes.insert(package, file.readAll());
        g_Packages << package;
    }
    return true;
}

// Puts every package back into the transfer-in folder with a waiting row, and empties what the
// listener fills: outside the measured time.
QList<unsigned int> resetRound(QSqlDatabase &db)
{
    QSqlQuery q(db);
    run(q, QStringLiteral("DELETE FROM tbl_eventin"));
    run(q, QStringLiteral("DELETE FROM tbl_transferin"));
    q.exec(QStringLiteral("DELETE FROM tbl_processedmessage"));
    QList<unsigned int> rows;
    for (const QString &package : g_Packages) {
        QFile file(packagePath(package));
        if (file.open(QIODevice::WriteOnly))
            file.write(g_PackageBytes.value(package));
        run(q,
            QStringLiteral("INSERT INTO tbl_transferin (SpaceID, File, Status) VALUES (%1, '%2', 42)")
                .arg(g_Space)
                .arg(package));
        rows << q.lastInsertId().toUInt();
    }
    return rows;
}

void BM_Unpack_ReaderAlone(benchmark::State &state)
{
    const QByteArray key = QCryptographicHash::hash("bench", QCryptographicHash::Sha256);
    int read = 0;
    for (auto _ : state) {
        read = 0;
        for (const QString &package : g_Packages) {
            QByteArray bytes = g_PackageBytes.value(package);
            QDataStream stream(&bytes, QIODevice::ReadOnly);
            ASerializeFactory::prepareStream(stream);
            CMessagePackageReader reader;
            QList<AClientMessage *> messages;
            QStringList included;
            QMap<QString, QByteArray> blobs;
            if (reader.readMessages(stream, g_Space, key, messages, included) == CMessagePackageReader::eRead
                && reader.readEmbeddedBlobs(stream, included, blobs) == CMessagePackageReader::eRead)
                read += messages.size();
            CMessagePackageReader::releaseMessages(messages);
        }
    }
    if (read != cEvents)
        state.SkipWithError("not every message was read");
    state.counters["events_per_s"]
        = benchmark::Counter(double(cEvents), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Unpack_Listener(benchmark::State &state)
{
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("bench_seed"));
    double statements = 0;
    double commits = 0;
    double seconds = 0;
    int rounds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QList<unsigned int> rows = resetRound(db);
        CDownLoadMessageListener listener(QV2GlobalData()->DBDataBaseName());
        listener.setRetryPolicy(1, 1, 0);
        int emitted = 0;
        QObject::connect(&listener, &CDownLoadMessageListener::doNewEvent, [&emitted](AEvent *event) {
            ++emitted;
            IGuardedEmit::deleteEvent(event);
        });
        const qlonglong questions = serverStatus("Questions");
        const qlonglong commitCount = serverStatus("Com_commit");
        QElapsedTimer timer;
        state.ResumeTiming();
        timer.start();
        for (int p = 0; p < g_Packages.size(); ++p)
            listener.onNewMessageFile(rows.at(p), g_Space, g_Packages.at(p), false);
        seconds += timer.nsecsElapsed() / 1e9;
        state.PauseTiming();
        // The two status questions themselves are not the listener's.
        statements += double(serverStatus("Questions") - questions - 2);
        commits += double(serverStatus("Com_commit") - commitCount);
        ++rounds;
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT COUNT(*) FROM tbl_eventin"));
        const int stored = q.next() ? q.value(0).toInt() : -1;
        state.ResumeTiming();
        if (stored != cEvents || emitted != cEvents) {
            std::printf("stored %d, emitted %d of %d\n", stored, emitted, cEvents);
            state.SkipWithError("not every event was stored and emitted");
            break;
        }
    }
    if (rounds > 0) {
        state.counters["events_per_s"] = cEvents / (seconds / rounds);
        state.counters["statements_per_event"] = statements / rounds / cEvents;
        state.counters["commits_per_package"] = commits / rounds / cPackages;
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    BenchSupport::BenchServer server;
    if (!server.startOrSkip("bench_messageunpack"))
        return 0;
    // Critical lines (a download request nobody takes) would only cost time here.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtFatalMsg || (qEnvironmentVariableIsSet("QV_BENCH_LOG") && type == QtCriticalMsg))
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    QV2GlobalData()->setLocalUserName(QStringLiteral("bench-user"));
    QV2GlobalData()->setGlobalDeviceID(QStringLiteral("BENCHOWNDEVICE0000000000000001"));
    QSqlDatabase db = BenchSupport::openPlainConnection(QStringLiteral("bench_seed"));
    if (!seed(db)) {
        std::printf("bench_messageunpack: seeding failed\n");
        server.stop();
        return 1;
    }
    CSpaceController controller;
    controller.onInitModel();
    if (!writePackages()) {
        std::printf("bench_messageunpack: writing the packages failed\n");
        server.stop();
        return 1;
    }
    for (int i = 0; i < 3; ++i) {
        benchmark::RegisterBenchmark("BM_Unpack_ReaderAlone", BM_Unpack_ReaderAlone)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
        benchmark::RegisterBenchmark("BM_Unpack_Listener", BM_Unpack_Listener)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
    }
    benchmark::RunSpecifiedBenchmarks();
    controller.finalize();
    server.stop();
    return 0;
}
