#include "DeviceSupport.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDirIterator>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// The devices of this test program and the Critical lines their logs held.
struct CCriticalLog
{
    QList<E2E::CDevice *> devices;
    QStringList lines;
    QList<QRegularExpression> expected;
};

CCriticalLog &criticalLog()
{
    static CCriticalLog log;
    return log;
}

// One test function, run after the test object's own: a failure names every line found.
class CDeviceLogCheck : public QObject
{
    Q_OBJECT

private slots:
    void deviceLogsHoldNoCriticalLine()
    {
        const QStringList lines = E2E::unexpectedCriticalLines();
        // Listed one by one: a failure message of its own would be cut short.
        for (const QString &line : lines)
            qWarning("%s", qPrintable(line));
        QVERIFY2(lines.isEmpty(),
            qPrintable(
                QStringLiteral("%1 Critical line(s) in the devices' logs, listed above").arg(lines.size())));
    }
};

// A start gives up after this long without a new log line, or after the ceiling in all.
const int cStartBoundMs = 180000;
const int cStartCeilingMs = 15 * 60000;
const int cStopBoundMs = 120000;
const int cServerGoneBoundMs = 60000;
const int cSyncNowEveryMs = 3000;

const char *const cQueueTables[] = {"tbl_eventout", "tbl_eventin", "tbl_transferout", "tbl_transferin",
    "tbl_transferload", "tbl_transferdelete"};

// A device dies with the test program: a test that aborts leaves no program running.
class CDeviceProcess : public QProcess
{
protected:
    void setupChildProcess() override
    {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // With QV_DEVICE_CORES set, a crashing device leaves a core file (kept by stop()).
        if (!qEnvironmentVariableIsEmpty("QV_DEVICE_CORES")) {
            const struct rlimit unlimited = {RLIM_INFINITY, RLIM_INFINITY};
            ::setrlimit(RLIMIT_CORE, &unlimited);
        }
    }
};

QString fileTail(const QString &path, int bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    if (file.size() > bytes)
        file.seek(file.size() - bytes);
    return QString::fromUtf8(file.readAll());
}

// The MD5 of a file's content. A tree is taken every few hundred milliseconds while a scenario
// waits, so the digest of a file whose inode, size, modification and change time are the same as
// last time is not read again (a write always moves the change time). Only digests of files left
// alone for a while are kept: a write within the file system's time granularity of the last read
// could otherwise go unseen.
QString contentDigest(const QString &path)
{
    struct SDigest
    {
        ino_t inode;
        off_t size;
        struct timespec modified;
        struct timespec changed;
        QString md5;
    };
    static QHash<QString, SDigest> known;
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("unreadable");
    const auto same = [](const struct timespec &a, const struct timespec &b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    const auto it = known.constFind(path);
    if (it != known.constEnd() && it->inode == info.st_ino && it->size == info.st_size
        && same(it->modified, info.st_mtim) && same(it->changed, info.st_ctim))
        return it->md5;
    struct timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    QFile file(path);
    QCryptographicHash md5(QCryptographicHash::Md5);
    if (!file.open(QIODevice::ReadOnly) || !md5.addData(&file))
        return QStringLiteral("unreadable");
    const QString digest = QString::fromLatin1(md5.result().toHex());
    if (now.tv_sec - info.st_ctim.tv_sec > 2)
        known.insert(path, SDigest {info.st_ino, info.st_size, info.st_mtim, info.st_ctim, digest});
    return digest;
}

} // namespace

namespace E2E {

TTree spaceTree(const QString &root)
{
    TTree tree;
    const QDir base(root);
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString relative = base.relativeFilePath(it.filePath());
        const QStringList parts = relative.split(QLatin1Char('/'));
        bool hidden = false;
        for (const QString &part : parts)
            hidden = hidden || part.endsWith(QLatin1String(".quorvex"));
        if (hidden)
            continue;
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink()) {
            tree.insert(relative, QStringLiteral("L ") + info.symLinkTarget());
        } else if (info.isDir()) {
            tree.insert(relative, QStringLiteral("D"));
        } else {
            tree.insert(
                relative, QStringLiteral("F %1 %2").arg(info.size()).arg(contentDigest(it.filePath())));
        }
    }
    return tree;
}

QString treeDifference(const TTree &a, const TTree &b)
{
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        if (!b.contains(it.key()))
            return QStringLiteral("only on the first: %1 (%2)").arg(it.key(), it.value());
        if (b.value(it.key()) != it.value())
            return QStringLiteral("differs: %1 (%2 / %3)").arg(it.key(), it.value(), b.value(it.key()));
    }
    for (auto it = b.cbegin(); it != b.cend(); ++it)
        if (!a.contains(it.key()))
            return QStringLiteral("only on the second: %1 (%2)").arg(it.key(), it.value());
    return QString();
}

CDevice::CDevice(const QString &user, const QString &name)
    : m_User(user)
    , m_Name(name)
    , m_Connection(QStringLiteral("device-%1-%2").arg(name).arg(quintptr(this)))
{
    criticalLog().devices.append(this);
}

CDevice::~CDevice()
{
    if (isRunning() && !stop())
        kill();
    collectCriticalLines();
    criticalLog().devices.removeAll(this);
    QSqlDatabase::removeDatabase(m_Connection);
}

void CDevice::collectCriticalLines()
{
    const QStringList folders {
        m_Installation.logFolder(), m_Installation.runtimeFolder() + QStringLiteral("/quorvex/logs")};
    for (const QString &folder : folders) {
        const QDir logs(folder);
        const bool daemon = folder != m_Installation.logFolder();
        for (const QString &name : logs.entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name)) {
            // A log that reached its bound was rotated to "name.log.1", ...: the rest of it is
            // read there, oldest first. A file is known by its inode, which a rotation keeps.
            QStringList parts;
            for (int i = 1;; ++i) {
                const QString rotated = logs.filePath(name) + QLatin1Char('.') + QString::number(i);
                if (!QFileInfo::exists(rotated))
                    break;
                parts.prepend(rotated);
            }
            parts << logs.filePath(name);
            for (const QString &part : parts) {
                struct stat info;
                if (::stat(QFile::encodeName(part).constData(), &info) != 0)
                    continue;
                QFile file(part);
                if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
                    continue;
                qint64 &read = m_LogRead[folder + QLatin1Char('#') + QString::number(quint64(info.st_ino))];
                if (file.size() < read)
                    read = 0;
                file.seek(read);
                while (!file.atEnd()) {
                    const QString line = QString::fromUtf8(file.readLine()).trimmed();
                    if (line.contains(QLatin1String("[Critical]")))
                        criticalLog().lines << m_Name
                                + (daemon ? QStringLiteral(" (daemon): ") : QStringLiteral(": ")) + line;
                }
                read = file.pos();
            }
        }
    }
}

bool CDevice::prepare(QString &error)
{
    if (!m_Installation.isValid()) {
        error = QStringLiteral("no home folder");
        return false;
    }
    if (!m_DefaultServices)
        m_Installation.keepServicesLocal();
    // The tool makes the account's keys: on a loaded machine (a sanitizer build beside other
    // builds) that takes longer than a minute, so it gets the start's ceiling.
    if (!m_ThroughTheWizard
        && m_Installation.run(QStringLiteral("QuorvexLocalAccount"), {m_User, m_Name}, cStartCeilingMs)
            != 0) {
        error = QStringLiteral("no local account: ") + fileTail(m_Installation.outputFile(), 2000);
        return false;
    }
    // QV_E2E_LIVE_FILE_EVENTS=1 or 0 runs the devices with or without the file-system daemon's live
    // changes, whatever the program's default; QV_E2E_SCAN_INTERVAL_SECONDS sets the period of the
    // devices' safety-net scan.
    const QByteArray live = qgetenv("QV_E2E_LIVE_FILE_EVENTS");
    const QByteArray scanInterval = qgetenv("QV_E2E_SCAN_INTERVAL_SECONDS");
    QByteArray sync;
    if (!live.isEmpty())
        sync += QByteArray("liveFileEvents=") + (live == "0" ? "false" : "true") + "\n";
    if (!scanInterval.isEmpty())
        sync += "scanIntervalSeconds=" + QByteArray::number(scanInterval.toInt()) + "\n";
    // A loaded machine starts a database server slowly (a fresh one after a kill replays its
    // log): the device waits for it as long as the harness waits for a start that still logs
    // (the line stays in the general group).
    const QByteArray general = "dbStartSeconds=" + QByteArray::number(cStartCeilingMs / 1000 - 30) + "\n";
    m_Installation.setStartGUI(
        m_Window, general + (sync.isEmpty() ? QByteArray() : "[sync]\n" + sync), !m_DefaultServices);
    if (!m_Installation.copyFixtureDataFolder()) {
        error = QStringLiteral("no fixture data folder to start from");
        return false;
    }
    // QV_E2E_DEBUG_LOGS=1 puts the device's program and its file-system daemon at the debug level
    // (their marker files), so that a kept log (QV_E2E_KEEP_LOGS) shows where a change went.
    if (qgetenv("QV_E2E_DEBUG_LOGS") == "1" && !writeDebugMarkers()) {
        error = QStringLiteral("cannot write the debug log markers");
        return false;
    }
    if (!QDir().mkpath(spacesBase())) {
        error = QStringLiteral("no spaces folder");
        return false;
    }
    return true;
}

bool CDevice::writeDebugMarkers() const
{
    // The daemon's data folder is private; the program makes it so itself and accepts it made.
    const QString daemonFolder = this->daemonFolder();
    if (!QDir().mkpath(daemonFolder) || !QDir().mkpath(m_Installation.userFolder())
        || !QFile::setPermissions(
            daemonFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return false;
    for (const QString &folder : {daemonFolder, m_Installation.userFolder()}) {
        QFile marker(QDir(folder).filePath(QStringLiteral("loglevel_debug")));
        if (!marker.open(QIODevice::WriteOnly))
            return false;
    }
    return true;
}

bool CDevice::isRunning() const
{
    return m_Process && m_Process->state() == QProcess::Running;
}

bool CDevice::start(QString &error)
{
    return launch(error) && waitForCore(error);
}

bool CDevice::startToTheWizard(QString &error)
{
    if (!launch(error))
        return false;
    // The channel listens before the start-up steps: the wizard's windows can be used through it.
    const bool answers = StartUpSupport::waitFor(
                             [this]() {
                                 return !isRunning()
                                     || command(QJsonObject {{"command", "ping"}}, 2000).value("ok").toBool();
                             },
                             cStartBoundMs, 200)
        && isRunning();
    if (!answers)
        error = QStringLiteral("the control channel does not answer before the start-up steps: ")
            + diagnostics();
    return answers;
}

bool CDevice::launch(QString &error)
{
    // The program moves the logs of its last run aside when it starts: what is left of them is
    // read first, and the new run's files are read from their start.
    collectCriticalLines();
    const QString runLogs = m_Installation.logFolder();
    for (auto it = m_LogRead.begin(); it != m_LogRead.end();)
        it = it.key().startsWith(runLogs) ? m_LogRead.erase(it) : std::next(it);
    const std::unique_ptr<QProcess> model = m_Installation.process(QStringLiteral("QuorvexTestDevice"), {});
    m_Process.reset(new CDeviceProcess);
    m_Process->setProgram(model->program());
    QProcessEnvironment env = model->processEnvironment();
    env.insert(QStringLiteral("QV_DEVICE_CONTROL"), home() + QStringLiteral("/control"));
    // With debug logs, what the sanitizers find in the program or in its daemon (which writes to
    // no terminal) is kept in files beside the logs.
    if (qgetenv("QV_E2E_DEBUG_LOGS") == "1") {
        for (const QString &name : {QStringLiteral("ASAN_OPTIONS"), QStringLiteral("UBSAN_OPTIONS")}) {
            const QString options = env.value(name);
            env.insert(name,
                (options.isEmpty() ? QString() : options + QLatin1Char(':')) + QStringLiteral("log_path=")
                    + home() + QStringLiteral("/sanitizer"));
        }
    }
    if (m_Window && !m_Display.isEmpty()) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), m_Display);
    }
    m_Process->setProcessEnvironment(env);
    m_Process->setWorkingDirectory(home());
    m_Process->setStandardInputFile(QProcess::nullDevice());
    m_Process->setStandardOutputFile(m_Installation.outputFile(), QIODevice::Append);
    m_Process->setStandardErrorFile(m_Installation.outputFile(), QIODevice::Append);
    m_Process->start();
    if (!m_Process->waitForStarted(10000)) {
        error = QStringLiteral("the device program did not start");
        return false;
    }
    return true;
}

bool CDevice::waitForCore(QString &error)
{
    if (!m_Process) {
        error = QStringLiteral("the device program does not run");
        return false;
    }
    if (!m_Installation.waitUntilRunning(*m_Process, cStartBoundMs)) {
        error = QStringLiteral("the device did not reach its event loop: ") + diagnostics();
        // A failure message is cut short by the test framework: the whole of it goes to the log.
        qWarning("%s", qPrintable(error));
        return false;
    }
    guardServer();
    const bool answers = StartUpSupport::waitFor(
        [this]() {
            const QJsonObject reply = command(QJsonObject {{"command", "ping"}}, 2000);
            return reply.value("ok").toBool() && reply.value("core").toBool();
        },
        30000, 200);
    if (!answers)
        error = QStringLiteral("the control channel does not answer: ") + diagnostics();
    return answers;
}

// The device's database server outlives a killed device (as it would on a real machine), but not
// the test program: a small shell ends it once the test program is gone.
void CDevice::guardServer()
{
    const QList<qint64> servers = m_Installation.serverProcesses();
    if (servers.isEmpty())
        return;
    QStringList pids;
    for (qint64 pid : servers)
        pids << QString::number(pid);
    // A server that ended earlier (a device stopped and started again) may have left its number to
    // another process by then, even another test's device: only a process that still serves this
    // device's data folder is ended (the quiet redirect first: one that ended meanwhile is no error).
    const QString folder = QStringLiteral("--datadir=") + QDir::cleanPath(m_Installation.dataFolder());
    const QString script = QStringLiteral("while kill -0 %1 2>/dev/null; do sleep 1; done; for p in %2; do "
                                          "tr '\\0' '\\n' 2>/dev/null < /proc/$p/cmdline | grep -qxF -- '%3' "
                                          "&& kill -9 $p 2>/dev/null; done")
                               .arg(QCoreApplication::applicationPid())
                               .arg(pids.join(QLatin1Char(' ')), folder);
    QProcess::startDetached(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
}

bool CDevice::stop()
{
    if (!m_Process)
        return true;
    QElapsedTimer timer;
    timer.start();
    ::kill(pid_t(m_Process->processId()), SIGTERM);
    // The test's own servers (the registration server, the depot's proxy) answer in this thread:
    // the other device keeps being served while this one stops.
    const bool ended = StartUpSupport::waitFor(
        [this]() { return m_Process->state() == QProcess::NotRunning; }, cStopBoundMs, 20);
    if (!ended) {
        recordStacks();
        m_Process->kill();
        m_Process->waitForFinished(5000);
    }
    const bool normal = ended && m_Process->exitStatus() == QProcess::NormalExit;
    const int code = normal ? m_Process->exitCode() : -1;
    if (!normal) {
        qWarning("%s: %s", qPrintable(m_Name),
            ended ? "the program crashed while stopping" : "the program did not stop in time");
        const QString cores = qEnvironmentVariable("QV_DEVICE_CORES");
        for (const QString &core : QDir(home()).entryList({QStringLiteral("core*")}, QDir::Files))
            if (!cores.isEmpty() && QDir().mkpath(cores))
                QFile::rename(
                    QDir(home()).filePath(core), QDir(cores).filePath(m_Name + QLatin1Char('-') + core));
    }
    m_Process.reset();
    keepLogs();
    collectCriticalLines();
    QSqlDatabase::removeDatabase(m_Connection);
    const bool serverGone = StartUpSupport::waitFor(
        [this]() { return m_Installation.serverProcesses().isEmpty(); }, cServerGoneBoundMs);
    if (code != 0 || !serverGone)
        qWarning("%s: stop ended with %d after %lld ms, database server %s", qPrintable(m_Name), code,
            timer.elapsed(), serverGone ? "gone" : "still running");
    return code == 0 && serverGone;
}

bool CDevice::waitForEnd(int boundMs)
{
    if (!m_Process)
        return true;
    if (!StartUpSupport::waitFor([this]() { return m_Process->state() == QProcess::NotRunning; }, boundMs)) {
        recordStacks();
        return false;
    }
    const bool normal = m_Process->exitStatus() == QProcess::NormalExit && m_Process->exitCode() == 0;
    m_Process.reset();
    keepLogs();
    collectCriticalLines();
    QSqlDatabase::removeDatabase(m_Connection);
    const bool serverGone = StartUpSupport::waitFor(
        [this]() { return m_Installation.serverProcesses().isEmpty(); }, cServerGoneBoundMs);
    return normal && serverGone;
}

// With QV_E2E_KEEP_LOGS naming a folder, the device's logs and output outlive its home there (one
// folder per stop), so that a failure seen once can be read afterwards.
void CDevice::keepLogs() const
{
    const QString keep = qEnvironmentVariable("QV_E2E_KEEP_LOGS");
    if (keep.isEmpty())
        return;
    const QString target = QDir(keep).filePath(QStringLiteral("%1-%2-%3")
                                                   .arg(QCoreApplication::applicationPid())
                                                   .arg(m_Name)
                                                   .arg(QDateTime::currentMSecsSinceEpoch()));
    if (!QDir().mkpath(target))
        return;
    QFile::copy(m_Installation.outputFile(), QDir(target).filePath(QStringLiteral("program-output.log")));
    QFile::copy(m_Installation.dataFolder() + QStringLiteral("/Quorvex2DataBase.err"),
        QDir(target).filePath(QStringLiteral("Quorvex2DataBase.err")));
    const QDir logs(m_Installation.logFolder());
    for (const QString &name : logs.entryList(QDir::Files))
        QFile::copy(logs.filePath(name), QDir(target).filePath(name));
    for (const QString &name : QDir(home()).entryList(
             {QStringLiteral("sanitizer.*"), QStringLiteral("stop-stacks.txt")}, QDir::Files))
        QFile::copy(QDir(home()).filePath(name), QDir(target).filePath(name));
    // The file-system daemon's logs (in its runtime folder; their names are those of the program's).
    const QDir daemonLogs(m_Installation.runtimeFolder() + QStringLiteral("/quorvex/logs"));
    const QStringList daemonFiles = daemonLogs.entryList(QDir::Files);
    if (!daemonFiles.isEmpty() && QDir(target).mkdir(QStringLiteral("daemon")))
        for (const QString &name : daemonFiles)
            QFile::copy(daemonLogs.filePath(name), QDir(target).filePath(QStringLiteral("daemon/") + name));
}

void CDevice::recordStacks() const
{
    if (!m_Process || m_Process->state() != QProcess::Running)
        return;
    QProcess gdb;
    gdb.setProcessChannelMode(QProcess::MergedChannels);
    gdb.setStandardInputFile(QProcess::nullDevice());
    gdb.start(QStringLiteral("gdb"),
        {QStringLiteral("-nx"), QStringLiteral("-batch"), QStringLiteral("-p"),
            QString::number(m_Process->processId()), QStringLiteral("-ex"),
            QStringLiteral("thread apply all bt 40")});
    // Attaching to a large program on a loaded machine takes a while; the bound only keeps a
    // debugger that hangs from holding the test.
    if (!gdb.waitForStarted(10000) || !gdb.waitForFinished(120000)) {
        gdb.kill();
        gdb.waitForFinished(5000);
        qWarning("%s: no stacks of the program that did not end: %s", qPrintable(m_Name),
            qPrintable(gdb.errorString()));
        return;
    }
    const QByteArray stacks = gdb.readAll();
    TestSupport::writeFile(QDir(home()).filePath(QStringLiteral("stop-stacks.txt")), stacks);
    qWarning("%s: the program did not end; its threads:\n%s", qPrintable(m_Name), stacks.constData());
}

qint64 CDevice::daemonProcessId() const
{
    QFile file(daemonFolder() + QStringLiteral("/fsd.pid"));
    return file.open(QIODevice::ReadOnly) ? file.readLine(64).trimmed().toLongLong() : 0;
}

void CDevice::kill()
{
    if (!m_Process)
        return;
    ::kill(pid_t(m_Process->processId()), SIGKILL);
    m_Process->waitForFinished(10000);
    m_Process.reset();
    collectCriticalLines();
    QSqlDatabase::removeDatabase(m_Connection);
}

int CDevice::runHelper(const QString &program, const QStringList &arguments, int boundMs)
{
    const std::unique_ptr<QProcess> helper = m_Installation.process(program, arguments);
    helper->start();
    if (!helper->waitForStarted(10000))
        return -1;
    if (!StartUpSupport::waitFor([&helper]() { return helper->state() == QProcess::NotRunning; }, boundMs)) {
        helper->kill();
        helper->waitForFinished(5000);
        return -1;
    }
    return helper->exitStatus() == QProcess::NormalExit ? helper->exitCode() : -1;
}

QJsonObject CDevice::command(const QJsonObject &request, int boundMs, bool serveMeanwhile)
{
    QLocalSocket socket;
    socket.connectToServer(home() + QStringLiteral("/control"));
    if (!socket.waitForConnected(qMin(boundMs, 5000)))
        return QJsonObject {{"ok", false}, {"error", "not connected"}};
    socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    socket.flush();
    QDeadlineTimer deadline(boundMs);
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || socket.state() != QLocalSocket::ConnectedState)
            return QJsonObject {{"ok", false}, {"error", "no answer"}};
        // The depot's proxy runs in this process: while the device talks to the depot, it must
        // be served.
        const int slice = int(qMin<qint64>(deadline.remainingTime(), 1000));
        if (serveMeanwhile) {
            QEventLoop loop;
            QObject::connect(&socket, &QLocalSocket::readyRead, &loop, &QEventLoop::quit);
            QObject::connect(&socket, &QLocalSocket::disconnected, &loop, &QEventLoop::quit);
            QTimer::singleShot(slice, &loop, &QEventLoop::quit);
            loop.exec();
        } else {
            socket.waitForReadyRead(slice);
        }
    }
    return QJsonDocument::fromJson(socket.readLine()).object();
}

quint32 CDevice::addSpace(bool isNew, QJsonObject &space, QString &error)
{
    QJsonObject request = space;
    request.insert("command", "addSpace");
    request.insert("isNew", isNew);
    request.insert("base", spacesBase());
    const bool creates = isNew && space.contains("depot");
    const QJsonObject reply = command(request, 60000, creates);
    if (!reply.value("ok").toBool()) {
        error = reply.value("error").toString() + QLatin1Char(' ') + diagnostics();
        return 0;
    }
    if (creates) {
        for (const char *key : {"url", "globalID", "key", "password", "version"})
            space.insert(QLatin1String(key), reply.value(QLatin1String(key)));
        space.remove("depot");
    }
    return quint32(reply.value("spaceID").toInt());
}

bool CDevice::requestScan(quint32 spaceID)
{
    return command(QJsonObject {{"command", "scan"}, {"spaceID", qint64(spaceID)}}).value("ok").toBool();
}

bool CDevice::syncNow()
{
    return command(QJsonObject {{"command", "syncNow"}}, 10000).value("ok").toBool();
}

QString CDevice::spaceRoot(quint32 spaceID)
{
    return rows(QStringLiteral("SELECT SpaceRoot FROM tbl_space WHERE ID = %1").arg(spaceID)).value(0);
}

QString CDevice::diagnostics() const
{
    return QStringLiteral(
        "\n--- output of %1 ---\n%2\n--- main log of %1 (tail) ---\n%3\n--- database server log of %1 "
        "(tail) ---\n%4")
        .arg(m_Name, fileTail(m_Installation.outputFile(), 3000),
            fileTail(m_Installation.logFolder() + QStringLiteral("MainThread_log.log"), 6000),
            fileTail(m_Installation.dataFolder() + QStringLiteral("/Quorvex2DataBase.err"), 3000));
}

bool CDevice::openDatabase()
{
    QSqlDatabase db = QSqlDatabase::database(m_Connection, false);
    if (db.isValid() && db.isOpen())
        return true;
    if (!db.isValid()) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_Connection);
        const TestDatabase::FixtureServer fixture = TestDatabase::fixtureServer();
        db.setHostName(QStringLiteral("localhost"));
        db.setUserName(fixture.user.isEmpty() ? QStringLiteral("root") : fixture.user);
        db.setPassword(fixture.password);
        db.setDatabaseName(fixture.dataBase.isEmpty() ? QStringLiteral("qv2") : fixture.dataBase);
        db.setConnectOptions(
            QStringLiteral("UNIX_SOCKET=%1mysql.sock").arg(m_Installation.dataFolder() + QLatin1Char('/')));
    }
    if (!db.open()) {
        qWarning() << "cannot open the database of" << m_Name << db.lastError().text();
        return false;
    }
    QSqlQuery query(db);
    query.exec(QStringLiteral("SET NAMES utf8mb4"));
    query.exec(QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED"));
    return true;
}

bool CDevice::runQuery(QSqlQuery &query, const QString &statement)
{
    if (!openDatabase())
        return false;
    query = QSqlQuery(QSqlDatabase::database(m_Connection, false));
    if (query.exec(statement))
        return true;
    // A connection the server dropped is opened once more; any other failure is the statement's.
    if (query.lastError().type() == QSqlError::ConnectionError
        || query.lastError().nativeErrorCode() == QLatin1String("2006")
        || query.lastError().nativeErrorCode() == QLatin1String("2013")) {
        QSqlDatabase::database(m_Connection, false).close();
        if (openDatabase()) {
            query = QSqlQuery(QSqlDatabase::database(m_Connection, false));
            if (query.exec(statement))
                return true;
        }
    }
    qWarning() << m_Name << statement << query.lastError().text();
    return false;
}

QStringList CDevice::rows(const QString &statement)
{
    QSqlQuery query;
    if (!runQuery(query, statement))
        return QStringList();
    return TestDatabase::fetchRows(query);
}

qlonglong CDevice::count(const QString &statement)
{
    QSqlQuery query;
    if (!runQuery(query, statement) || !query.next())
        return -1;
    return query.value(0).toLongLong();
}

QString CDevice::queueSummary(quint32 spaceID)
{
    QStringList parts;
    for (const char *table : cQueueTables) {
        QString statement = QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table));
        if (spaceID != 0)
            statement += QStringLiteral(" WHERE SpaceID = %1").arg(spaceID);
        parts << QStringLiteral("%1=%2").arg(QLatin1String(table)).arg(count(statement));
    }
    return parts.join(QLatin1Char(' '));
}

bool CDevice::queuesEmpty(quint32 spaceID)
{
    for (const char *table : cQueueTables) {
        QString statement = QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table));
        if (spaceID != 0)
            statement += QStringLiteral(" WHERE SpaceID = %1").arg(spaceID);
        if (count(statement) != 0)
            return false;
    }
    return true;
}

int CDevice::spentTransfers(quint32 spaceID)
{
    const QJsonObject answer
        = command(QJsonObject {{"command", "spentTransfers"}, {"spaceID", qint64(spaceID)}}, 20000, true);
    return answer.value(QStringLiteral("ok")).toBool() ? answer.value(QStringLiteral("spent")).toInt() : -1;
}

QStringList CDevice::fullRoads()
{
    QStringList roads;
    const QJsonObject answer = command({{"command", "diskFull"}}, 20000);
    for (const QJsonValue &road : answer.value(QStringLiteral("full")).toArray())
        roads << road.toString();
    return roads;
}

qint64 bytesBelow(const QString &folder)
{
    qint64 bytes = 0;
    QDirIterator it(
        folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        bytes += (it.fileInfo().size() + 4095) / 4096 * 4096;
    }
    return bytes;
}

bool writeUserFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

bool saveWithTime(
    const CDevice &device, const QString &target, const QByteArray &content, const QDateTime &time)
{
    const QString beside = device.home() + QStringLiteral("/saving-") + QFileInfo(target).fileName();
    if (!TestSupport::writeFile(beside, content))
        return false;
    {
        QFile file(beside);
        if (!file.open(QIODevice::ReadOnly) || !file.setFileTime(time, QFileDevice::FileModificationTime))
            return false;
    }
    return std::rename(QFile::encodeName(beside).constData(), QFile::encodeName(target).constData()) == 0;
}

bool writeDeviceSettings(const CDevice &device, const QByteArray &settings, bool append)
{
    const QString path = device.home() + QStringLiteral("/.config/Quorvex/Quorvex.ini");
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(append ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write("\n" + settings) == settings.size() + 1;
}

bool appendDeviceSettings(const CDevice &device, const QVariantMap &values)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return false;
    const QString scratch = dir.filePath(QStringLiteral("lines.ini"));
    {
        QSettings lines(scratch, QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            lines.setValue(it.key(), it.value());
    }
    QFile in(scratch);
    QFile out(device.settingsFile());
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::Append))
        return false;
    const QByteArray text = "\n" + in.readAll();
    return out.write(text) == text.size();
}

bool waitUntil(const std::function<bool()> &done, int boundMs, const QList<CDevice *> &devices)
{
    QElapsedTimer sinceSync;
    sinceSync.start();
    // A device that dies while it is waited for would keep the wait to its bound: the wait ends
    // at once and the caller reports it (the failure text tells it is not running).
    QList<CDevice *> running;
    for (CDevice *device : devices)
        if (device->isRunning())
            running << device;
    bool died = false;
    const bool ended = StartUpSupport::waitFor(
        [&]() {
            if (done())
                return true;
            for (CDevice *device : running)
                if (!device->isRunning())
                    died = true;
            if (died)
                return true;
            if (sinceSync.elapsed() >= cSyncNowEveryMs) {
                for (CDevice *device : devices)
                    device->syncNow();
                sinceSync.restart();
            }
            return false;
        },
        boundMs, 250);
    if (died)
        qWarning("a device stopped running while it was waited for");
    return ended && !died;
}

bool waitForSameTrees(
    CDevice &a, quint32 spaceA, CDevice &b, quint32 spaceB, int boundMs, QString &why, const TTree *expected)
{
    const QString rootA = a.spaceRoot(spaceA);
    const QString rootB = b.spaceRoot(spaceB);
    if (rootA.isEmpty() || rootB.isEmpty()) {
        why = QStringLiteral("a space has no root folder");
        return false;
    }
    const bool same = waitUntil(
        [&]() {
            if (!a.queuesEmpty(spaceA) || !b.queuesEmpty(spaceB))
                return false;
            const TTree treeA = spaceTree(rootA);
            return treeDifference(treeA, spaceTree(rootB)).isEmpty() && (!expected || *expected == treeA);
        },
        boundMs, {&a, &b});
    if (!same) {
        const TTree treeA = spaceTree(rootA);
        why = QStringLiteral("A/B: %1\nA/expected: %2\nA: %3\nB: %4")
                  .arg(treeDifference(treeA, spaceTree(rootB)),
                      expected ? treeDifference(treeA, *expected) : QString(), a.queueSummary(spaceA),
                      b.queueSummary(spaceB));
    }
    return same;
}

} // namespace E2E

namespace E2E {

void expectCriticalLine(const QRegularExpression &message)
{
    criticalLog().expected << QRegularExpression(
        QRegularExpression::anchoredPattern(message.pattern()), message.patternOptions());
}

QString criticalMessage(const QString &line)
{
    // "<date> <time>  [Critical]  [ <thread number> : <thread name> ] [ <file> : <line> : <function> ]
    // <message>"
    static const QRegularExpression critical(
        QStringLiteral("^\\S+ \\S+\\s+\\[Critical\\]\\s+\\[ [^\\]]* \\] \\[ [^\\]]* \\] ?(.*)$"));
    const QRegularExpressionMatch match = critical.match(line);
    return match.hasMatch() ? match.captured(1) : QString();
}

QStringList unexpectedCriticalLines()
{
    CCriticalLog &log = criticalLog();
    for (CDevice *device : qAsConst(log.devices))
        device->collectCriticalLines();
    QStringList unexpected;
    for (const QString &line : qAsConst(log.lines)) {
        const QString message = criticalMessage(line.mid(line.indexOf(QStringLiteral(": ")) + 2));
        const bool named = std::any_of(log.expected.cbegin(), log.expected.cend(),
            [&message](const QRegularExpression &pattern) { return pattern.match(message).hasMatch(); });
        if (!named)
            unexpected << line;
    }
    log.lines.clear();
    return unexpected;
}

int runTwoDeviceTest(QObject &test, int argc, char **argv)
{
    const int failed = QTest::qExec(&test, argc, argv);
    // Only the program name: the arguments chose the test object's functions.
    CDeviceLogCheck check;
    return failed + QTest::qExec(&check, QStringList {QString::fromLocal8Bit(argc > 0 ? argv[0] : "")});
}

} // namespace E2E

#include "DeviceSupport.moc"
