// Two devices (each the whole program in its own process, with its own home and
// database server) share a space through a private Apache mod_dav, beside rclone
// (a crypt remote over the same server: upload from A's folder, then download into
// a third folder) and curl (one PUT per file over one connection):
//  - many small files created on A: time from the first write until B's folder equals A's;
//  - one large file: the same;
//  - nothing changed: a rescan of A and a poll of both, beside rclone's check;
//  - the wire per file as the log grows: the small files in ten batches into a fresh space and
//    into one whose log already holds 50,000 messages, the first and the last batch.
// A sees the new files through the file-system daemon's live events, as a user's program does:
// no scan is requested for them.
// All three reach the server behind Basic authentication; rclone's passwords are
// obscured into its configuration file, curl's credentials lie in a netrc file.
// Counters: requests and bytes on the wire per file (from the server's access log,
// both devices together; for our devices also by kind: page listings, whole and ranged slot
// reads, message writes, blobs, the rest), commits and statements per file of each device's database
// server (Com_commit, Questions), CPU seconds of each device and database server,
// and each device's peak memory (VmHWM, reset before each run).
// The large file's time also in its steps (from A's log at the debug level, the default, and
// the server's access log):
// write_s, writing the file (the run's clock starts with it); settle_s, from the file's close
// until A's archiver takes it up for the last time; fromSettle_s, the rest until B's folder
// equals A's, made of pack_s (until the upload begins), put_s, toGet_s (until B's download
// begins; toPackage_s until A's package lies in the log, packageToGet_s from there), get_s and
// restore_s (B restoring the file); decodedOnTheWay is 1 when B took the
// content it decoded while the blob arrived.
// Sizes: QV_BENCH_E2E_FILES (10000), QV_BENCH_E2E_FILE_BYTES (4096),
// QV_BENCH_E2E_LARGE_MIB (1024); --benchmark_filter picks the cases.
// QV_BENCH_E2E_LOG_LEVEL (debug, warning, critical, fatal, none) puts the start log level's
// marker file into both devices' data folders (none: the program's default, debug).
// QV_BENCH_E2E_GENERAL_LOG names a folder where each device's database server writes every
// statement it receives (a.log, b.log): to see where the commits come from.
// QV_BENCH_E2E_KEEP_LOGS names a folder where both devices' logs are written after each run
// (a-<case>.log, b-<case>.log, and the server's access-<case>.log): to follow a run's steps line
// by line.
#include "DeviceSupport.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "WebDavSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

using E2E::CDevice;

namespace {

const int cFilesPerFolder = 100;
// The page size of a space the bench makes (the program's default).
const qint64 cBenchLogPageSize = 2000;
const int cWaitBoundMs = 3 * 3600 * 1000;

int envNumber(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

int smallCount()
{
    return envNumber("QV_BENCH_E2E_FILES", 10000);
}
int smallBytes()
{
    return envNumber("QV_BENCH_E2E_FILE_BYTES", 4096);
}
qint64 largeBytes()
{
    return qint64(envNumber("QV_BENCH_E2E_LARGE_MIB", 1024)) * 1024 * 1024;
}

// What the server's access log holds between two marks.
struct SWire
{
    qint64 requests = 0;
    qint64 bytes = 0;
};

// The same, by what the requests were for: the log's page listings (PROPFIND of a page folder),
// whole reads of log slots (GET answered 200: the readers'), ranged reads of log slots (206: a
// writer's check of what it stored), message writes (PUT into the log), blobs (under data/ and
// parts/) and the rest (locks, HEAD, MOVE, DELETE, MKCOL, failed reads).
struct SWireKinds
{
    SWire listing, slotRead, slotRanged, messageWrite, blobs, rest;
};

class CAccessLog
{
public:
    explicit CAccessLog(const QString &path)
        : m_Path(path)
    {
    }
    qint64 mark() const { return QFileInfo(m_Path).size(); }
    // Requests below `pathPart` logged since `from`.
    SWire since(qint64 from, const QString &pathPart) const
    {
        SWire wire;
        eachRequest(from, pathPart, [&](const QList<QByteArray> &fields) {
            ++wire.requests;
            wire.bytes += fields.at(3).toLongLong() + fields.at(4).toLongLong();
        });
        return wire;
    }

    SWireKinds kindsSince(qint64 from, const QString &pathPart) const
    {
        SWireKinds kinds;
        eachRequest(from, pathPart, [&](const QList<QByteArray> &fields) {
            const QByteArray &method = fields.at(0);
            const QByteArray &path = fields.at(1);
            const QByteArray &status = fields.at(2);
            const bool log = path.contains("/log/");
            SWire *kind = &kinds.rest;
            if (path.contains("/data/") || path.contains("/parts/"))
                kind = &kinds.blobs;
            else if (log && method == "PROPFIND" && path.endsWith("L/"))
                kind = &kinds.listing;
            else if (log && method == "GET" && status == "200")
                kind = &kinds.slotRead;
            else if (log && method == "GET" && status == "206")
                kind = &kinds.slotRanged;
            else if (log && method == "PUT")
                kind = &kinds.messageWrite;
            ++kind->requests;
            kind->bytes += fields.at(3).toLongLong() + fields.at(4).toLongLong();
        });
        return kinds;
    }

    // The body transfers (requests that carried more than `minBytes` either way) below
    // `pathPart` since `from`: when the first began and the last ended (ms since the epoch),
    // and how long the uploads and the downloads took together.
    struct SBodies
    {
        qint64 putStartMs = 0;
        qint64 putEndMs = 0;
        qint64 getStartMs = 0;
        qint64 getEndMs = 0;
        // When the first package after the uploads was moved into the log (0: none seen).
        qint64 packagePlacedMs = 0;
    };
    SBodies bodies(qint64 from, const QString &pathPart, qint64 minBytes) const
    {
        SBodies seen;
        auto widen = [](qint64 &start, qint64 &end, qint64 s, qint64 e) {
            start = start == 0 ? s : qMin(start, s);
            end = qMax(end, e);
        };
        eachRequest(from, pathPart, [&](const QList<QByteArray> &fields) {
            const qint64 start = startMs(fields);
            const qint64 end = endMs(fields);
            if (fields.at(0) == "PUT" && fields.at(3).toLongLong() > minBytes)
                widen(seen.putStartMs, seen.putEndMs, start, end);
            else if (fields.at(0) == "GET" && fields.at(4).toLongLong() > minBytes)
                widen(seen.getStartMs, seen.getEndMs, start, end);
            else if (fields.at(0) == "MOVE" && fields.at(1).contains("/log/") && seen.putEndMs != 0
                && seen.packagePlacedMs == 0 && start >= seen.putEndMs)
                seen.packagePlacedMs = end;
        });
        return seen;
    }

    // When the last request below `pathPart` logged since `from` ended (ms since the epoch; 0: none).
    qint64 lastEnd(qint64 from, const QString &pathPart) const
    {
        qint64 last = 0;
        eachRequest(
            from, pathPart, [&](const QList<QByteArray> &fields) { last = qMax(last, endMs(fields)); });
        return last;
    }

private:
    // "%m %U %>s %I %O %{msec}t %D": the start in ms since the epoch, the duration in µs.
    static qint64 startMs(const QList<QByteArray> &fields) { return fields.at(5).toLongLong(); }
    static qint64 endMs(const QList<QByteArray> &fields)
    {
        return startMs(fields) + fields.at(6).toLongLong() / 1000;
    }
    // Calls `take` with the fields of every request below `pathPart` logged since `from`.
    void eachRequest(qint64 from, const QString &pathPart,
        const std::function<void(const QList<QByteArray> &)> &take) const
    {
        QFile file(m_Path);
        if (!file.open(QIODevice::ReadOnly) || !file.seek(from))
            return;
        while (!file.atEnd()) {
            const QList<QByteArray> fields = file.readLine().trimmed().split(' ');
            if (fields.size() >= 7 && QString::fromUtf8(fields.at(1)).contains(pathPart))
                take(fields);
        }
    }

    QString m_Path;
};

// When the last log line of a device holding `marker` was written (ms since the epoch), at or
// after `fromMs`; 0 when there is none. Lines begin "dd.MM.yy hh:mm:ss:zzz" in local time.
qint64 lastLogLineMs(const QString &logText, const QString &marker, qint64 fromMs)
{
    qint64 last = 0;
    for (const QStringRef &line : logText.splitRef(QLatin1Char('\n'))) {
        if (!line.contains(marker))
            continue;
        QDateTime at
            = QDateTime::fromString(line.left(21).toString(), QStringLiteral("dd.MM.yy hh:mm:ss:zzz"));
        if (!at.isValid())
            continue;
        // Two-digit years are read as 19xx.
        at = at.addYears(100);
        const qint64 ms = at.toMSecsSinceEpoch();
        if (ms >= fromMs)
            last = qMax(last, ms);
    }
    return last;
}

qint64 statusValue(CDevice &device, const char *name)
{
    const QStringList row
        = device.rows(QStringLiteral("SHOW GLOBAL STATUS LIKE '%1'").arg(QLatin1String(name)));
    return row.value(0).section(QLatin1Char('|'), 1).toLongLong();
}

// Peak resident memory of a process in KiB; 0 when unknown.
qint64 peakKiB(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (pid == 0 || !file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Starts a new peak for the process (the kernel's "5" of clear_refs).
void resetPeak(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    if (pid != 0 && file.open(QIODevice::WriteOnly))
        file.write("5");
}

// CPU time (user + system) of a process in seconds.
double cpuSeconds(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid == 0 || !file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = file.readAll();
    // Fields after the command name in parentheses: utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return double(fields.value(11).toLongLong() + fields.value(12).toLongLong())
        / double(sysconf(_SC_CLK_TCK));
}

void writeRandomFile(const QString &path, qint64 size, quint32 seed)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    QRandomGenerator random(seed);
    QByteArray block(int(qMin<qint64>(size, 1024 * 1024)), Qt::Uninitialized);
    for (qint64 written = 0; written < size; written += block.size()) {
        random.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        if (file.write(block.constData(), qMin<qint64>(block.size(), size - written)) < 0)
            qFatal("cannot write %s", qPrintable(path));
    }
}

// Regular files below a folder (placeholders and the hidden folder left out).
int fileCount(const QString &root)
{
    int n = 0;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        if (!it.next().contains(QLatin1String(".quorvex")))
            ++n;
    return n;
}

qint64 treeBytes(const QString &root)
{
    qint64 n = 0;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (!it.filePath().contains(QLatin1String(".quorvex")))
            n += it.fileInfo().size();
    }
    return n;
}

struct SRun
{
    int exitCode = -1;
    QByteArray output;
};

// A tool run with its output kept (never on a logged command line: credentials live in files).
SRun runTool(const QString &program, const QStringList &arguments, const QByteArray &input = QByteArray(),
    int boundMs = cWaitBoundMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    SRun run;
    if (!process.waitForStarted(10000))
        return run;
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(boundMs);
    run.output = process.readAll();
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

class CBed
{
public:
    static CBed &instance()
    {
        if (!s_Bed)
            s_Bed.reset(new CBed);
        return *s_Bed;
    }
    // Stops the devices and the servers while the application object still lives.
    static void release() { s_Bed.reset(); }
    ~CBed()
    {
        for (CDevice *device : {m_A.get(), m_B.get()})
            if (device && device->isRunning() && !device->stop())
                device->kill();
        m_A.reset();
        m_B.reset();
        if (m_Dav)
            m_Dav->stop();
        if (!m_FixtureState.isEmpty())
            runTool(
                programFolder() + QStringLiteral("/qv_dbfixture"), {QStringLiteral("stop"), m_FixtureState});
    }

    bool ready() const { return m_Error.isEmpty(); }
    QString error() const { return m_Error; }

    CApacheDav &dav() { return *m_Dav; }
    CAccessLog &log() { return *m_Log; }
    CDevice &a() { return *m_A; }
    CDevice &b() { return *m_B; }
    QString rootA() const { return m_RootA; }
    QString rootB() const { return m_RootB; }
    QString work() const { return m_Work->path(); }
    QString rcloneConfig() const { return m_Work->path() + QStringLiteral("/rclone/rclone.conf"); }
    QString netrc() const { return m_Work->path() + QStringLiteral("/curl/netrc"); }

    // `write` makes the files below A's `sub` (the clock runs from its start); A's daemon reports
    // them live, then both devices are polled until B's `sub` equals A's (bounded). The time
    // ends when the cheap signs (file count, bytes, empty queues) first held in the round
    // whose full comparison of the trees passed. `writtenMs` is when the writing ended.
    bool syncToB(const QString &sub, const std::function<void()> &write, double &seconds, QString &why,
        qint64 *startMs = nullptr, qint64 *writtenMs = nullptr)
    {
        return syncToB(m_RootA, m_RootB, m_SpaceA, m_SpaceB, sub, write, seconds, why, startMs, writtenMs);
    }

    bool syncToB(const QString &rootA, const QString &rootB, quint32 spaceA, quint32 spaceB,
        const QString &sub, const std::function<void()> &write, double &seconds, QString &why,
        qint64 *startMs = nullptr, qint64 *writtenMs = nullptr)
    {
        const QString fromA = rootA + QLatin1Char('/') + sub;
        const QString toB = rootB + QLatin1Char('/') + sub;
        QElapsedTimer timer;
        timer.start();
        if (startMs)
            *startMs = QDateTime::currentMSecsSinceEpoch();
        write();
        if (writtenMs)
            *writtenMs = QDateTime::currentMSecsSinceEpoch();
        const int files = fileCount(fromA);
        const qint64 bytes = treeBytes(fromA);
        qint64 signsAt = 0;
        const bool same = E2E::waitUntil(
            [&]() {
                if (fileCount(toB) != files || treeBytes(toB) != bytes || !m_B->queuesEmpty(spaceB)
                    || !m_A->queuesEmpty(spaceA))
                    return false;
                signsAt = timer.nsecsElapsed();
                return E2E::treeDifference(E2E::spaceTree(fromA), E2E::spaceTree(toB)).isEmpty();
            },
            cWaitBoundMs, {m_A.get(), m_B.get()});
        seconds = double(signsAt) / 1e9;
        if (!same)
            why = E2E::treeDifference(E2E::spaceTree(fromA), E2E::spaceTree(toB)) + QLatin1Char(' ')
                + m_A->queueSummary(spaceA) + QLatin1Char(' ') + m_B->queueSummary(spaceB);
        return same;
    }

    // A space of its own for the batch rows, made on first use; with `logMessages` above 0 its
    // log is first filled with at least that many messages straight in the depot's layout,
    // ending `endSlot` slots into a page, and both devices are moved behind them (as devices
    // that read them long ago; restarted to take the position up).
    struct SSpacePair
    {
        quint32 a = 0;
        quint32 b = 0;
        QString rootA;
        QString rootB;
        QString depot;
        qint64 logEnd = 0;
    };
    bool batchSpace(const QString &name, int logMessages, int endSlot, SSpacePair &pair, QString &error)
    {
        if (m_Pairs.contains(name)) {
            pair = m_Pairs.value(name);
            return true;
        }
        if (!joinSpace(name, pair.a, pair.b, error))
            return false;
        pair.rootA = m_A->spaceRoot(pair.a);
        pair.rootB = m_B->spaceRoot(pair.b);
        pair.depot = m_Dav->folder(QStringLiteral("basic")) + QLatin1Char('/') + name;
        const qint64 positionA
            = m_A->rows(QStringLiteral("SELECT LogPosition FROM tbl_space WHERE ID = %1").arg(pair.a))
                  .value(0)
                  .toLongLong();
        const qint64 positionB
            = m_B->rows(QStringLiteral("SELECT LogPosition FROM tbl_space WHERE ID = %1").arg(pair.b))
                  .value(0)
                  .toLongLong();
        pair.logEnd = qMax(positionA, positionB);
        if (logMessages > 0) {
            const qint64 page = cBenchLogPageSize;
            qint64 end = pair.logEnd + logMessages;
            end += ((endSlot - end % page) % page + page) % page;
            // The devices are moved behind the messages and stopped before any is written: a
            // poll in between would read them.
            for (CDevice *device : {m_A.get(), m_B.get()}) {
                const quint32 id = device == m_A.get() ? pair.a : pair.b;
                device->rows(
                    QStringLiteral("UPDATE tbl_space SET LogPosition = '%1' WHERE ID = %2").arg(end).arg(id));
                if (device->rows(QStringLiteral("SELECT LogPosition FROM tbl_space WHERE ID = %1").arg(id))
                        .value(0)
                    != QString::number(end)) {
                    error = QStringLiteral("the log position was not moved");
                    return false;
                }
            }
            for (CDevice *device : {m_A.get(), m_B.get()})
                if (!device->stop()) {
                    error = device->name() + QStringLiteral(" did not stop");
                    return false;
                }
            QByteArray filler(200, 'x');
            for (qint64 n = pair.logEnd; n < end; ++n) {
                const QString file
                    = QStringLiteral("%1/log/%2L/%3M").arg(pair.depot).arg(n / page).arg(n % page);
                if (n % page == 0 || n == pair.logEnd)
                    QDir().mkpath(QFileInfo(file).absolutePath());
                const QByteArray id = QStringLiteral("FILLER%1").arg(n, 26, 10, QLatin1Char('0')).toLatin1();
                if (!TestSupport::writeFile(file, "1.0,XX," + id + "M;" + filler)) {
                    error = QStringLiteral("the log could not be filled at ") + file;
                    return false;
                }
            }
            if (!m_Dav->handOver(pair.depot)) {
                error = QStringLiteral("the filled log was not handed to the server");
                return false;
            }
            for (CDevice *device : {m_A.get(), m_B.get()})
                if (!device->start(error))
                    return false;
            for (CDevice *device : {m_A.get(), m_B.get()}) {
                const quint32 id = device == m_A.get() ? pair.a : pair.b;
                if (device->rows(QStringLiteral("SELECT LogPosition FROM tbl_space WHERE ID = %1").arg(id))
                        .value(0)
                    != QString::number(end)) {
                    error = QStringLiteral("the log position did not stay behind the filled log");
                    return false;
                }
            }
            pair.logEnd = end;
        }
        m_Pairs.insert(name, pair);
        return true;
    }

    quint32 spaceA() const { return m_SpaceA; }
    quint32 spaceB() const { return m_SpaceB; }

private:
    CBed() { m_Error = setUp(); }
    static std::unique_ptr<CBed> s_Bed;

    static QString programFolder() { return StartUpSupport::programFolder(); }

    QString setUp()
    {
        m_Work.reset(new TestSupport::TempDir);
        if (!m_Work->isValid())
            return QStringLiteral("no work folder");
        // Without the file-system daemon A would see the written files only at its next periodic
        // scan, minutes later, and every figure would measure that wait.
        const QString daemon = programFolder() + QStringLiteral("/QuorvexFSEventsDaemon");
        if (!QFileInfo(daemon).isExecutable())
            return QStringLiteral("no file-system daemon program at ") + daemon;
        // The template data folder the devices start from comes from the shared test database
        // fixture; one of our own when no test run has one (the normal case outside ctest, so
        // its absence is no warning).
        if (!QFileInfo::exists(TestDatabase::fixtureFile()) || !TestDatabase::fixtureServer().isValid()) {
            m_FixtureState = m_Work->path() + QStringLiteral("/qv_database");
            qputenv("QV_DB_FIXTURE_FILE", (m_FixtureState + QStringLiteral("/fixture.ini")).toLocal8Bit());
            const SRun run = runTool(programFolder() + QStringLiteral("/qv_dbfixture"),
                {QStringLiteral("start"), m_FixtureState}, QByteArray(), 300000);
            if (run.exitCode != 0)
                return QStringLiteral("no database fixture: ") + QString::fromUtf8(run.output);
        }
        m_Dav.reset(new CApacheDav);
        if (!m_Dav->start())
            return m_Dav->errorText();
        m_Log.reset(new CAccessLog(m_Dav->accessLogPath()));
        QString error;
        m_A.reset(new CDevice(QStringLiteral("anna"), QStringLiteral("annapc")));
        // One member with two devices.
        m_B.reset(new CDevice(QStringLiteral("anna"), QStringLiteral("annalaptop")));
        const QByteArray level = qgetenv("QV_BENCH_E2E_LOG_LEVEL");
        for (CDevice *device : {m_A.get(), m_B.get()}) {
            if (!device->prepare(error))
                return error;
            if (!level.isEmpty()) {
                const QString marker
                    = device->home() + QStringLiteral("/.qv2/loglevel_") + QString::fromLatin1(level);
                QDir().mkpath(QFileInfo(marker).absolutePath());
                if (!TestSupport::writeFile(marker, QByteArray()))
                    return QStringLiteral("no log level marker");
            }
            if (!device->start(error))
                return error;
        }
        const QString generalLog = qEnvironmentVariable("QV_BENCH_E2E_GENERAL_LOG");
        if (!generalLog.isEmpty()) {
            QDir().mkpath(generalLog);
            for (CDevice *device : {m_A.get(), m_B.get()}) {
                const QString file = generalLog
                    + (device == m_A.get() ? QStringLiteral("/a.log") : QStringLiteral("/b.log"));
                device->rows(QStringLiteral("SET GLOBAL general_log_file = '%1'").arg(file));
                device->rows(QStringLiteral("SET GLOBAL general_log = 1"));
            }
        }
        if (!joinSpace(error))
            return error;
        if (!writeRcloneConfig(error) || !writeNetrc(error))
            return error;
        return QString();
    }

    bool joinSpace(QString &error) { return joinSpace(QStringLiteral("Bench"), m_SpaceA, m_SpaceB, error); }

    bool joinSpace(const QString &name, quint32 &spaceA, quint32 &spaceB, QString &error)
    {
        auto hex = [](int digits) {
            QString text;
            for (int i = 0; i < digits; ++i)
                text += QString::number(QRandomGenerator::global()->bounded(16), 16).toUpper();
            return text;
        };
        // Behind Basic authentication like rclone's and curl's folders; the space's folder on the
        // depot is made beforehand (as the space wizard does), the program makes what is inside.
        QUrl url = m_Dav->url(QStringLiteral("basic"), false, QLatin1String(CApacheDav::cUser),
            QLatin1String(CApacheDav::cPassword));
        url.setScheme(QStringLiteral("dav"));
        const QJsonObject space {{"name", name}, {"url", url.toString() + name + QLatin1Char('/')},
            {"globalID", hex(31)}, {"key", hex(32)}, {"password", hex(32)}, {"owner", "anna::local"}};
        const QString depotFolder = m_Dav->folder(QStringLiteral("basic")) + QLatin1Char('/') + name;
        if (!QDir().mkpath(depotFolder) || !m_Dav->handOver(depotFolder)) {
            error = QStringLiteral("no space folder on the depot");
            return false;
        }
        spaceA = m_A->addSpace(true, space, error);
        if (spaceA == 0)
            return false;
        // B joins once the new space's own events are on the depot, as after an invitation
        // (joining earlier meets the open second-device fault and never completes).
        if (!E2E::waitUntil([&]() { return m_A->queuesEmpty(spaceA); }, 600000, {m_A.get()})) {
            error = QStringLiteral("A's space never reached the depot: ") + m_A->queueSummary(spaceA);
            return false;
        }
        spaceB = m_B->addSpace(false, space, error);
        if (spaceB == 0)
            return false;
        if (name == QLatin1String("Bench")) {
            m_RootA = m_A->spaceRoot(spaceA);
            m_RootB = m_B->spaceRoot(spaceB);
        }
        const bool joined = E2E::waitUntil(
            [&]() {
                return m_B->count(
                           QStringLiteral("SELECT COUNT(*) FROM tbl_space WHERE ID = %1 AND SyncStatus = 0")
                               .arg(spaceB))
                    == 1
                    && m_A->count(
                           QStringLiteral("SELECT COUNT(*) FROM tbl_device WHERE SpaceID = %1").arg(spaceA))
                    == 2
                    && m_B->count(
                           QStringLiteral("SELECT COUNT(*) FROM tbl_device WHERE SpaceID = %1").arg(spaceB))
                    == 2
                    && m_A->queuesEmpty(spaceA) && m_B->queuesEmpty(spaceB);
            },
            600000, {m_A.get(), m_B.get()});
        if (!joined)
            error = QStringLiteral("B did not join: ") + m_B->diagnostics();
        return joined;
    }

    // rclone's configuration in the work folder; its passwords obscured by rclone itself
    // (handed over on standard input, never as an argument).
    bool writeRcloneConfig(QString &error)
    {
        // rclone's root on the depot must exist; it makes everything below.
        const QString remoteRoot = m_Dav->folder(QStringLiteral("basic")) + QStringLiteral("/rclone");
        if (!QDir().mkpath(remoteRoot) || !m_Dav->handOver(remoteRoot)) {
            error = QStringLiteral("no folder for rclone on the depot");
            return false;
        }
        QDir().mkpath(QFileInfo(rcloneConfig()).absolutePath());
        auto obscure = [&](const QByteArray &secret) {
            const SRun run = runTool(QStringLiteral("rclone"),
                {QStringLiteral("--config"), rcloneConfig(), QStringLiteral("obscure"), QStringLiteral("-")},
                secret + '\n');
            return run.exitCode == 0 ? run.output.trimmed() : QByteArray();
        };
        const QByteArray davPass = obscure(CApacheDav::cPassword);
        const QByteArray cryptPass = obscure(QUuid::createUuid().toByteArray());
        const QByteArray cryptSalt = obscure(QUuid::createUuid().toByteArray());
        if (davPass.isEmpty() || cryptPass.isEmpty() || cryptSalt.isEmpty()) {
            error = QStringLiteral("rclone obscure failed (is rclone installed?)");
            return false;
        }
        QByteArray config;
        config += "[dav]\ntype = webdav\nurl = " + m_Dav->url(QStringLiteral("basic")).toEncoded()
            + "rclone/\nvendor = other\nuser = " + QByteArray(CApacheDav::cUser) + "\npass = " + davPass
            + "\n\n";
        config += "[sec]\ntype = crypt\nremote = dav:\npassword = " + cryptPass + "\npassword2 = " + cryptSalt
            + "\n";
        if (!TestSupport::writeFile(rcloneConfig(), config)
            || !QFile::setPermissions(rcloneConfig(), QFile::ReadOwner | QFile::WriteOwner)) {
            error = QStringLiteral("rclone's configuration not written");
            return false;
        }
        return true;
    }

    bool writeNetrc(QString &error)
    {
        QDir().mkpath(QFileInfo(netrc()).absolutePath());
        const QByteArray text = "machine 127.0.0.1 login " + QByteArray(CApacheDav::cUser) + " password \""
            + QByteArray(CApacheDav::cPassword) + "\"\n";
        if (!TestSupport::writeFile(netrc(), text)
            || !QFile::setPermissions(netrc(), QFile::ReadOwner | QFile::WriteOwner)) {
            error = QStringLiteral("netrc not written");
            return false;
        }
        return true;
    }

    QString m_Error;
    QString m_FixtureState;
    std::unique_ptr<TestSupport::TempDir> m_Work;
    std::unique_ptr<CApacheDav> m_Dav;
    std::unique_ptr<CAccessLog> m_Log;
    std::unique_ptr<CDevice> m_A;
    std::unique_ptr<CDevice> m_B;
    quint32 m_SpaceA = 0;
    quint32 m_SpaceB = 0;
    QMap<QString, SSpacePair> m_Pairs;
    QString m_RootA;
    QString m_RootB;
};

std::unique_ptr<CBed> CBed::s_Bed;

void wireCounters(benchmark::State &state, const SWire &wire, int files)
{
    const double n = qMax(1, files);
    state.counters["files"] = files;
    state.counters["requests"] = double(wire.requests);
    state.counters["requests/file"] = double(wire.requests) / n;
    state.counters["wireKiB/file"] = double(wire.bytes) / 1024.0 / n;
}

// The counters of one run of our two devices.
class CDeviceCounters
{
public:
    explicit CDeviceCounters(CBed &bed)
        : m_Bed(bed)
    {
        for (CDevice *device : {&bed.a(), &bed.b()}) {
            resetPeak(device->processId());
            for (qint64 pid : device->serverProcesses())
                resetPeak(pid);
        }
        m_Mark = bed.log().mark();
        m_Status = status();
        m_Cpu = cpu();
    }

    void report(benchmark::State &state, int files)
    {
        const SWire wire = m_Bed.log().since(m_Mark, QStringLiteral("/basic/Bench/"));
        const QList<qint64> now = status();
        auto per = [&](int i) { return double(now.value(i) - m_Status.value(i)) / double(qMax(1, files)); };
        wireCounters(state, wire, files);
        const SWireKinds kinds = m_Bed.log().kindsSince(m_Mark, QStringLiteral("/basic/Bench/"));
        const std::pair<const char *, const SWire *> named[]
            = {{"listing", &kinds.listing}, {"slotRead", &kinds.slotRead}, {"slotRanged", &kinds.slotRanged},
                {"messageWrite", &kinds.messageWrite}, {"blobs", &kinds.blobs}, {"rest", &kinds.rest}};
        for (const auto &kind : named) {
            state.counters[std::string("wireKiB/file:") + kind.first]
                = double(kind.second->bytes) / 1024.0 / qMax(1, files);
            state.counters[std::string("requests/file:") + kind.first]
                = double(kind.second->requests) / qMax(1, files);
        }
        // Each device's database server: commits, statements (the bench's own few queries
        // included) and the flushes to disk (the redo log's among them: one per write
        // transaction, autocommit writes included).
        state.counters["commitsA/file"] = per(0);
        state.counters["commitsB/file"] = per(1);
        state.counters["statementsA/file"] = per(2);
        state.counters["statementsB/file"] = per(3);
        state.counters["fsyncsA/file"] = per(4);
        state.counters["fsyncsB/file"] = per(5);
        state.counters["cpuA_s"] = cpuOf(m_Bed.a()) - m_Cpu.value(0);
        state.counters["cpuB_s"] = cpuOf(m_Bed.b()) - m_Cpu.value(1);
        state.counters["cpuDbA_s"] = cpuOfServers(m_Bed.a()) - m_Cpu.value(2);
        state.counters["cpuDbB_s"] = cpuOfServers(m_Bed.b()) - m_Cpu.value(3);
        state.counters["peakA_MiB"] = double(peakKiB(m_Bed.a().processId())) / 1024.0;
        state.counters["peakB_MiB"] = double(peakKiB(m_Bed.b().processId())) / 1024.0;
        double dbPeak = 0;
        for (CDevice *device : {&m_Bed.a(), &m_Bed.b()})
            for (qint64 pid : device->serverProcesses())
                dbPeak = qMax(dbPeak, double(peakKiB(pid)) / 1024.0);
        state.counters["peakDb_MiB"] = dbPeak;
    }

private:
    static double cpuOf(CDevice &device) { return cpuSeconds(device.processId()); }
    static double cpuOfServers(CDevice &device)
    {
        double seconds = 0;
        for (qint64 pid : device.serverProcesses())
            seconds += cpuSeconds(pid);
        return seconds;
    }
    QList<qint64> status()
    {
        QList<qint64> values;
        for (const char *name : {"Com_commit", "Questions", "Innodb_data_fsyncs"})
            for (CDevice *device : {&m_Bed.a(), &m_Bed.b()})
                values << statusValue(*device, name);
        return values;
    }
    QList<double> cpu()
    {
        return {cpuOf(m_Bed.a()), cpuOf(m_Bed.b()), cpuOfServers(m_Bed.a()), cpuOfServers(m_Bed.b())};
    }

    CBed &m_Bed;
    qint64 m_Mark = 0;
    QList<qint64> m_Status;
    QList<double> m_Cpu;
};

bool bedReady(benchmark::State &state)
{
    CBed &bed = CBed::instance();
    if (!bed.ready())
        state.SkipWithError(qPrintable(bed.error()));
    return bed.ready();
}

// The small files, written once below A's space folder (also read by rclone and curl).
QString smallSet()
{
    static bool written = false;
    CBed &bed = CBed::instance();
    const QString root = bed.rootA() + QStringLiteral("/small");
    if (!written) {
        for (int i = 0; i < smallCount(); ++i)
            writeRandomFile(QStringLiteral("%1/d%2/f%3.bin")
                                .arg(root)
                                .arg(i / cFilesPerFolder, 3, 10, QLatin1Char('0'))
                                .arg(i, 5, 10, QLatin1Char('0')),
                smallBytes(), quint32(i + 1));
        written = true;
    }
    return root;
}

QString largeSet()
{
    static bool written = false;
    CBed &bed = CBed::instance();
    const QString root = bed.rootA() + QStringLiteral("/large");
    if (!written) {
        writeRandomFile(root + QStringLiteral("/large.bin"), largeBytes(), 4711);
        written = true;
    }
    return root;
}

// The bed and the set of files a run works on; false (the run skipped) without the bed.
bool prepareRun(benchmark::State &state, const std::function<QString()> &makeSet, QString &set, int &files)
{
    if (!bedReady(state))
        return false;
    set = makeSet();
    files = fileCount(set);
    return true;
}

// Where the time of one large file went, from A's log and the server's access log: writing
// the file, the archiver's settle delay (from the file's close to A's archiver taking the file up
// for the last time), then packing until the upload begins, the upload, the wait until B's
// download begins, the download, and B restoring the file until its folder equals A's.
void reportLargeSteps(
    benchmark::State &state, CBed &bed, qint64 mark, qint64 startMs, qint64 writtenMs, double seconds)
{
    const qint64 endMs = startMs + qint64(seconds * 1000.0);
    const qint64 settledMs
        = lastLogLineMs(bed.a().logText(), QStringLiteral("processing InternalCreateFileOrVersion"), startMs);
    const CAccessLog::SBodies bodies = bed.log().bodies(mark, QStringLiteral("/basic/Bench/"), 1024 * 1024);
    if (settledMs == 0 || bodies.putStartMs == 0 || bodies.getStartMs == 0)
        return;
    auto span = [](qint64 from, qint64 to) { return double(to - from) / 1000.0; };
    state.counters["settle_s"] = span(writtenMs, settledMs);
    state.counters["fromSettle_s"] = span(settledMs, endMs);
    state.counters["pack_s"] = span(settledMs, bodies.putStartMs);
    state.counters["put_s"] = span(bodies.putStartMs, bodies.putEndMs);
    state.counters["toGet_s"] = span(bodies.putEndMs, bodies.getStartMs);
    // The wait in its two parts: A placing the package in the log, then B finding it at its next
    // poll (the harness asks both devices for a sync every 3 s) and asking for the blob.
    if (bodies.packagePlacedMs != 0) {
        state.counters["toPackage_s"] = span(bodies.putEndMs, bodies.packagePlacedMs);
        state.counters["packageToGet_s"] = span(bodies.packagePlacedMs, bodies.getStartMs);
    }
    state.counters["get_s"] = span(bodies.getStartMs, bodies.getEndMs);
    state.counters["restore_s"] = span(bodies.getEndMs, endMs);
    // Whether B took the content it decoded while the blob arrived (1), or decoded it afterwards.
    state.counters["decodedOnTheWay"]
        = bed.b().logText().contains(QStringLiteral("taking the content decoded on the way in")) ? 1 : 0;
}

// Ours writes its set inside the timed run (A takes the files up while they are written), so it
// runs before the peers, which read the same files afterwards.
void runOurs(
    benchmark::State &state, const QString &sub, const std::function<QString()> &makeSet, bool steps = false)
{
    if (!bedReady(state))
        return;
    CBed &bed = CBed::instance();
    if (QFileInfo::exists(bed.rootA() + QLatin1Char('/') + sub)) {
        state.SkipWithError("the files were written before this run: run ours first");
        return;
    }
    for (auto _ : state) {
        CDeviceCounters counters(bed);
        const qint64 mark = bed.log().mark();
        double seconds = 0;
        qint64 startMs = 0;
        qint64 writtenMs = 0;
        QString set;
        QString why;
        if (!bed.syncToB(
                sub, [&]() { set = makeSet(); }, seconds, why, &startMs, &writtenMs)) {
            state.SkipWithError(qPrintable(QStringLiteral("B's folder never equalled A's: ") + why));
            return;
        }
        state.SetIterationTime(seconds);
        counters.report(state, fileCount(set));
        state.counters["write_s"] = double(writtenMs - startMs) / 1000.0;
        if (steps)
            reportLargeSteps(state, bed, mark, startMs, writtenMs, seconds);
        const QString keep = qEnvironmentVariable("QV_BENCH_E2E_KEEP_LOGS");
        if (!keep.isEmpty()) {
            QDir().mkpath(keep);
            TestSupport::writeFile(keep + QStringLiteral("/a-%1.log").arg(sub), bed.a().logText().toUtf8());
            TestSupport::writeFile(keep + QStringLiteral("/b-%1.log").arg(sub), bed.b().logText().toUtf8());
            QFile::remove(keep + QStringLiteral("/access-%1.log").arg(sub));
            QFile::copy(bed.dav().accessLogPath(), keep + QStringLiteral("/access-%1.log").arg(sub));
        }
    }
}

// rclone sync of the set to the crypt remote, then from there into a fresh third folder.
void runRclone(benchmark::State &state, const QString &remote, const std::function<QString()> &makeSet)
{
    QString set;
    int files = 0;
    if (!prepareRun(state, makeSet, set, files))
        return;
    CBed &bed = CBed::instance();
    for (auto _ : state) {
        const QString third = bed.work() + QStringLiteral("/third-") + remote;
        QDir(third).removeRecursively();
        const qint64 mark = bed.log().mark();
        QElapsedTimer timer;
        timer.start();
        const QStringList common {QStringLiteral("--config"), bed.rcloneConfig(), QStringLiteral("sync")};
        const SRun up
            = runTool(QStringLiteral("rclone"), common + QStringList {set, QStringLiteral("sec:") + remote});
        const double upSeconds = double(timer.nsecsElapsed()) / 1e9;
        const SRun down = runTool(
            QStringLiteral("rclone"), common + QStringList {QStringLiteral("sec:") + remote, third});
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (up.exitCode != 0 || down.exitCode != 0) {
            state.SkipWithError(qPrintable(
                QStringLiteral("rclone failed: ") + QString::fromUtf8(up.output + down.output).right(2000)));
            return;
        }
        if (E2E::treeDifference(E2E::spaceTree(set), E2E::spaceTree(third)) != QString()) {
            state.SkipWithError("rclone's copy differs");
            return;
        }
        state.counters["upload_s"] = upSeconds;
        wireCounters(state, bed.log().since(mark, QStringLiteral("/basic/rclone/")), files);
    }
}

// curl putting every file of the set, one request each over one connection (after the folders).
void runCurl(benchmark::State &state, const QString &remote, const std::function<QString()> &makeSet)
{
    if (!bedReady(state))
        return;
    CBed &bed = CBed::instance();
    const QString set = makeSet();
    QStringList folders;
    QStringList files;
    QDirIterator it(set, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        (it.fileInfo().isDir() ? folders : files) << QDir(set).relativeFilePath(it.filePath());
    }
    folders.sort();
    const QByteArray top = bed.dav().url(QStringLiteral("basic")).toEncoded() + "curl/";
    const QByteArray base = top + remote.toUtf8();
    for (auto _ : state) {
        // An empty target each run.
        QDir(bed.dav().folder(QStringLiteral("basic")) + QStringLiteral("/curl")).removeRecursively();
        QByteArray mkcol = "request = MKCOL\nurl = \"" + top + "\"\nurl = \"" + base + "/\"\n";
        for (const QString &folder : folders)
            mkcol += "url = \"" + base + '/' + QUrl::toPercentEncoding(folder, "/") + "/\"\n";
        QByteArray put;
        for (const QString &file : files)
            put += "upload-file = \"" + QFile::encodeName(set + QLatin1Char('/') + file) + "\"\nurl = \""
                + base + '/' + QUrl::toPercentEncoding(file, "/") + "\"\n";
        const QString mkcolFile = bed.work() + QStringLiteral("/curl/mkcol.cfg");
        const QString putFile = bed.work() + QStringLiteral("/curl/put.cfg");
        TestSupport::writeFile(mkcolFile, mkcol);
        TestSupport::writeFile(putFile, put);
        const QStringList common {QStringLiteral("--silent"), QStringLiteral("--show-error"),
            QStringLiteral("--fail"), QStringLiteral("--netrc-file"), bed.netrc(), QStringLiteral("--output"),
            QStringLiteral("/dev/null")};
        const qint64 mark = bed.log().mark();
        QElapsedTimer timer;
        timer.start();
        const SRun made
            = runTool(QStringLiteral("curl"), common + QStringList {QStringLiteral("--config"), mkcolFile});
        const SRun sent
            = runTool(QStringLiteral("curl"), common + QStringList {QStringLiteral("--config"), putFile});
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (made.exitCode != 0 || sent.exitCode != 0) {
            state.SkipWithError(qPrintable(
                QStringLiteral("curl failed: ") + QString::fromUtf8(made.output + sent.output).right(2000)));
            return;
        }
        wireCounters(state, bed.log().since(mark, QStringLiteral("/basic/curl/")), files.size());
    }
}

// The wire per file as a space's log grows: the small files written in ten batches into a space
// of their own, each batch taken up until B's folder equals A's before the next begins, the
// first and the last batch reported (both ways, by kind). Fresh: the space's log holds only its
// own first messages. Long log: it already holds QV_BENCH_E2E_LOG_MESSAGES (50,000) more,
// written straight in the depot's layout and ending three quarters into a page, where a page's
// listing is at its largest (QV_BENCH_E2E_LOG_END_SLOT, 1,500 of 2,000).
void runBatches(benchmark::State &state, const QString &name, int logMessages)
{
    if (!bedReady(state))
        return;
    CBed &bed = CBed::instance();
    CBed::SSpacePair pair;
    QString error;
    if (!bed.batchSpace(name, logMessages, envNumber("QV_BENCH_E2E_LOG_END_SLOT", 1500), pair, error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    const int batches = 10;
    const int perBatch = qMax(1, smallCount() / batches);
    const QString depotPath = QStringLiteral("/basic/") + name + QLatin1Char('/');
    for (auto _ : state) {
        double total = 0;
        for (int b = 0; b < batches; ++b) {
            const QString sub = QStringLiteral("batch%1").arg(b, 2, 10, QLatin1Char('0'));
            const qint64 mark = bed.log().mark();
            double seconds = 0;
            QString why;
            const auto write = [&]() {
                for (int i = 0; i < perBatch; ++i) {
                    const int n = b * perBatch + i;
                    writeRandomFile(QStringLiteral("%1/%2/d%3/f%4.bin")
                                        .arg(pair.rootA, sub)
                                        .arg(i / cFilesPerFolder, 3, 10, QLatin1Char('0'))
                                        .arg(n, 5, 10, QLatin1Char('0')),
                        smallBytes(), quint32(n + 1));
                }
            };
            if (!bed.syncToB(pair.rootA, pair.rootB, pair.a, pair.b, sub, write, seconds, why)) {
                state.SkipWithError(qPrintable(QStringLiteral("B's folder never equalled A's: ") + why));
                return;
            }
            total += seconds;
            if (b != 0 && b != batches - 1)
                continue;
            const char *which = b == 0 ? "first" : "last";
            const SWire wire = bed.log().since(mark, depotPath);
            const SWireKinds kinds = bed.log().kindsSince(mark, depotPath);
            const double files = perBatch;
            state.counters[std::string("wireKiB/file:") + which] = double(wire.bytes) / 1024.0 / files;
            state.counters[std::string("requests/file:") + which] = double(wire.requests) / files;
            const std::pair<const char *, const SWire *> named[] = {{"listing", &kinds.listing},
                {"slotRead", &kinds.slotRead}, {"slotRanged", &kinds.slotRanged},
                {"messageWrite", &kinds.messageWrite}, {"blobs", &kinds.blobs}, {"rest", &kinds.rest}};
            for (const auto &kind : named) {
                state.counters[std::string("wireKiB/file:") + which + ':' + kind.first]
                    = double(kind.second->bytes) / 1024.0 / files;
                state.counters[std::string("requests/file:") + which + ':' + kind.first]
                    = double(kind.second->requests) / files;
            }
        }
        state.SetIterationTime(total);
        state.counters["files"] = perBatch * batches;
        state.counters["logBefore"] = double(pair.logEnd);
        const QString end
            = bed.a()
                  .rows(QStringLiteral("SELECT LogPosition FROM tbl_space WHERE ID = %1").arg(pair.a))
                  .value(0);
        state.counters["logAfter"] = end.toDouble();
    }
}

void BM_OursBatchesFresh(benchmark::State &state)
{
    runBatches(state, QStringLiteral("BenchFresh"), 0);
}
void BM_OursBatchesLongLog(benchmark::State &state)
{
    runBatches(state, QStringLiteral("BenchLong"), envNumber("QV_BENCH_E2E_LOG_MESSAGES", 50000));
}

void BM_OursSmallFiles(benchmark::State &state)
{
    runOurs(state, QStringLiteral("small"), smallSet);
}
void BM_RcloneSmallFiles(benchmark::State &state)
{
    runRclone(state, QStringLiteral("small"), smallSet);
}
void BM_CurlSmallFiles(benchmark::State &state)
{
    runCurl(state, QStringLiteral("small"), smallSet);
}

// CPU seconds of both devices and their database servers together.
double cpuOfBed(CBed &bed)
{
    double seconds = 0;
    for (CDevice *device : {&bed.a(), &bed.b()}) {
        seconds += cpuSeconds(device->processId());
        for (qint64 pid : device->serverProcesses())
            seconds += cpuSeconds(pid);
    }
    return seconds;
}

// Waits until both devices (and their database servers) have used no CPU for `quietMs`; the
// answer is when they were last busy, in ms after `timer` started (-1: never quiet within the
// bound). Idle servers and timers use a tick now and then: busy is more than one tick in a step.
qint64 lastBusyMs(CBed &bed, const QElapsedTimer &timer, int quietMs)
{
    const int stepMs = 100;
    double last = cpuOfBed(bed);
    qint64 busyAt = timer.elapsed();
    const bool quiet = StartUpSupport::waitFor(
        [&]() {
            const double now = cpuOfBed(bed);
            if (now - last > 0.015)
                busyAt = timer.elapsed();
            last = now;
            return timer.elapsed() - busyAt >= quietMs;
        },
        600000, stepMs);
    return quiet ? busyAt : -1;
}

// Nothing changed on the small files: a rescan of A and a poll of both devices. The program
// tells no "done" to the outside, so the run ends when both devices (and their database
// servers) have used no CPU for a quiet second, which is then taken off the time; the CPU
// seconds they used are the counters. The run starts from rest: the step before leaves work
// behind (each received or written file's own change, held for the archiver's settle delay and
// found unchanged when it comes due), which a sync request runs at once. That tail is brought to
// its end first (a sync request to both, then five quiet seconds, longer than the delay a forced
// job still waits) and shown on its own as leftover_s; it is no part of a rescan and a poll.
// The rescan's own end (A's log) and the poll's last request (the server's log) are shown too.
void BM_OursNoChange(benchmark::State &state)
{
    if (!bedReady(state))
        return;
    CBed &bed = CBed::instance();
    const int files = fileCount(smallSet());
    for (auto _ : state) {
        QElapsedTimer rest;
        rest.start();
        bed.a().syncNow();
        bed.b().syncNow();
        const qint64 leftoverMs = lastBusyMs(bed, rest, 5000);
        if (leftoverMs < 0) {
            state.SkipWithError("the devices never came to rest after the step before");
            return;
        }
        CDeviceCounters counters(bed);
        const qint64 startMs = QDateTime::currentMSecsSinceEpoch();
        const qint64 mark = bed.log().mark();
        QElapsedTimer timer;
        timer.start();
        bed.a().requestScan(bed.spaceA());
        bed.a().syncNow();
        bed.b().syncNow();
        const qint64 endMs = lastBusyMs(bed, timer, 1000);
        if (endMs < 0) {
            state.SkipWithError("the devices never came to rest after the rescan and the poll");
            return;
        }
        state.SetIterationTime(double(endMs) / 1000.0);
        counters.report(state, files);
        state.counters["leftover_s"] = double(leftoverMs) / 1000.0;
        const qint64 scanEndMs
            = lastLogLineMs(bed.a().logText(), QStringLiteral("leaving equalize"), startMs);
        if (scanEndMs != 0)
            state.counters["scanEnd_s"] = double(scanEndMs - startMs) / 1000.0;
        const qint64 pollEndMs = bed.log().lastEnd(mark, QStringLiteral("/basic/Bench/"));
        if (pollEndMs != 0)
            state.counters["pollEnd_s"] = double(pollEndMs - startMs) / 1000.0;
    }
}

void BM_RcloneCheckNoChange(benchmark::State &state)
{
    if (!bedReady(state))
        return;
    CBed &bed = CBed::instance();
    const QString set = smallSet();
    const int files = fileCount(set);
    for (auto _ : state) {
        const qint64 mark = bed.log().mark();
        QElapsedTimer timer;
        timer.start();
        const SRun check = runTool(QStringLiteral("rclone"),
            {QStringLiteral("--config"), bed.rcloneConfig(), QStringLiteral("check"), set,
                QStringLiteral("sec:small")});
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (check.exitCode != 0) {
            state.SkipWithError(qPrintable(
                QStringLiteral("rclone check failed: ") + QString::fromUtf8(check.output).right(2000)));
            return;
        }
        wireCounters(state, bed.log().since(mark, QStringLiteral("/basic/rclone/")), files);
    }
}

void BM_OursLargeFile(benchmark::State &state)
{
    runOurs(state, QStringLiteral("large"), largeSet, true);
}
void BM_RcloneLargeFile(benchmark::State &state)
{
    runRclone(state, QStringLiteral("large"), largeSet);
}
void BM_CurlLargeFile(benchmark::State &state)
{
    runCurl(state, QStringLiteral("large"), largeSet);
}

} // namespace

// Run in this order: rclone and curl read A's small files once they are synchronised.
BENCHMARK(BM_OursSmallFiles)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_RcloneSmallFiles)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_CurlSmallFiles)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_OursNoChange)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_RcloneCheckNoChange)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_OursLargeFile)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_OursBatchesFresh)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_OursBatchesLongLog)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_RcloneLargeFile)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_CurlLargeFile)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The device programs live beside the test programs of the build.
    if (qEnvironmentVariableIsEmpty("QV_PROGRAM_DIR"))
        qputenv("QV_PROGRAM_DIR", QV_PROGRAM_DIR);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CBed::release();
    return 0;
}
