// The daemon program itself, started from a temporary installation: its exit codes, its pid file
// and single instance, and a client that authenticates its channels, adds watched roots and
// receives the notifications of real inotify, up to a queue overflow; then the shut-down, also by a
// stop signal.

#include "DaemonSupport.h"

#include "EventsAndMessages/CFSNotification.h"
#include "ipcChannel/CChannel.h"
#include "ipcChannel/CChannelFilterManagement.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <memory>

using namespace DaemonSupport;

namespace {

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The watch is set up in the daemon's listener thread: probes are written until one is seen.
bool waitWatched(CDaemonClient &client, const QString &space, quint32 spaceId)
{
    for (int probe = 0; probe < 40; ++probe) {
        if (!writeFile(space + QStringLiteral("/.probe%1").arg(probe), ""))
            return false;
        if (QTest::qWaitFor(
                [&] { return client.recorder.count(CFSJobTypes::eModifyFile, spaceId) > 0; }, 500))
            return true;
    }
    return false;
}

// All of the daemon's log files (one per thread).
QString readLogs(const CDaemonInstall &install)
{
    QString text;
    const QDir logs(install.dataFolder() + QStringLiteral("logs"));
    for (const QString &name : logs.entryList(QDir::Files, QDir::Name))
        text += readAll(logs.filePath(name));
    return text;
}

// A process that has ended already counts as ended.
bool ended(QProcess *process)
{
    return process->state() == QProcess::NotRunning || process->waitForFinished(30000);
}

// Opens both channels of the client and has a new space folder of that name watched; with
// `probe`, waits until the listener reports from it.
bool watchSpace(CDaemonClient &client, const CDaemonInstall &install, const QString &name, quint32 spaceId,
    bool probe, QString &space)
{
    if (!client.openNotifications() || !client.openControl())
        return false;
    space = install.spaceFolder(name);
    if (!QDir().mkpath(space + QStringLiteral("/docs")))
        return false;
    const QByteArray reply = client.control(QStringLiteral("addWatcher-request"),
        QStringLiteral("spaceId=\"%1\" value=\"%2\"").arg(spaceId).arg(space));
    if (!reply.contains("addWatcher-reply"))
        return false;
    if (probe && !waitWatched(client, space, spaceId))
        return false;
    client.recorder.notes.clear();
    return true;
}

// Whether a daemon listens: its socket takes a connection.
bool waitForSocket(const QString &path)
{
    return QTest::qWaitFor([&] { return QFileInfo(path).exists(); }, 10000);
}

// Starts the daemon of the installation and waits until it listens; null when it does not.
QProcess *startListening(CDaemonInstall &install)
{
    QProcess *daemon = install.start();
    return waitForSocket(install.socketPath()) ? daemon : nullptr;
}

// A daemon of its own installation, a client of it and one new space folder it watches.
struct SWatchedSpace
{
    explicit SWatchedSpace(const QString &config = QString())
        : install(config)
    {
    }
    // Starts the daemon, opens the client's channels and has the space `name` watched.
    bool start(const QString &name, quint32 spaceId, bool probe)
    {
        daemon = install.isValid() ? startListening(install) : nullptr;
        if (!daemon)
            return false;
        client.reset(new CDaemonClient(install.socketPath()));
        return watchSpace(*client, install, name, spaceId, probe, space);
    }

    CDaemonInstall install;
    QProcess *daemon = nullptr;
    std::unique_ptr<CDaemonClient> client;
    QString space;
};

// Asks the daemon to shut down and waits for its end with exit code 0.
bool shutDown(CDaemonClient &client, QProcess *daemon, quint32 spaceId)
{
    const QByteArray reply
        = client.control(QStringLiteral("shutDown-request"), QStringLiteral("spaceId=\"%1\"").arg(spaceId));
    return reply.contains("shutDown-reply") && ended(daemon) && daemon->exitStatus() == QProcess::NormalExit
        && daemon->exitCode() == 0;
}

} // namespace

class TestDaemonProgram : public QObject
{
    Q_OBJECT

private slots:
    void exitCodes_data();
    void exitCodes();
    void refusedRuntimeFolder_data();
    void refusedRuntimeFolder();
    void missingConfiguration();
    void restartKeepsTheLastRunsLog();
    void pidFileAndSingleInstance();
    void authentication_data();
    void authentication();
    void controlCommands();
    void rootsBoundToTheirChannel();
    void notificationsEndToEnd();
    void twoProgramsKeepTheirFiles_data();
    void twoProgramsKeepTheirFiles();
    void overflowIsOneRescan();
    void lastClientEndsDaemon();
    void stopSignalEndsInOrder_data();
    void stopSignalEndsInOrder();
    void folderSwapStaysLive();
    void logLevelMarker_data();
    void logLevelMarker();
};

void TestDaemonProgram::exitCodes_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("fromBin");
    QTest::addColumn<int>("code");
    QTest::newRow("no argument") << QStringList({QStringLiteral("-")}) << true << 1;
    QTest::newRow("two arguments") << QStringList({QStringLiteral("a"), QStringLiteral("b")}) << true << 1;
    QTest::newRow("other working folder") << QStringList() << false << 2;
}

void TestDaemonProgram::exitCodes()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, fromBin);
    QFETCH(int, code);
    CDaemonInstall install;
    QVERIFY(install.isValid());
    if (arguments == QStringList({QStringLiteral("-")}))
        arguments.clear();
    QStringList args = arguments.isEmpty() && code == 1 ? QStringList() : arguments;
    if (code != 1)
        args = QStringList({install.dataFolder()});
    QProcess *process = nullptr;
    if (code == 1 && args.isEmpty()) {
        // No argument at all.
        process = new QProcess;
        process->setProgram(install.program());
        process->setWorkingDirectory(install.binFolder());
        process->start();
        QVERIFY(process->waitForFinished(30000));
        QCOMPARE(process->exitCode(), code);
        delete process;
    } else {
        QCOMPARE(install.run(args, fromBin ? QString() : install.root()), code);
    }
    // Nothing written: no log, no pid file.
    QVERIFY(!QFileInfo::exists(install.pidFile()));
    QVERIFY(!QFileInfo::exists(install.logFile()));
}

void TestDaemonProgram::missingConfiguration()
{
    CDaemonInstall install;
    QVERIFY(install.isValid());
    QVERIFY(install.removeConfig());
    QCOMPARE(install.run({install.dataFolder()}), 3);
    QVERIFY(!QFileInfo::exists(install.pidFile()));
    QVERIFY(readAll(install.logFile()).contains(QStringLiteral("no api config found")));
    // An unreadable one ends the same way, with its reason.
    QVERIFY(install.writeConfig(QStringLiteral("socketType=carrier-pigeon\n[x]\nprotocolHandler=default\n")));
    QCOMPARE(install.run({install.dataFolder()}), 3);
    QVERIFY(
        readAll(install.logFile()).contains(QStringLiteral("socketType not valid: carrier-pigeon Exit.")));
}

// A new run does not empty the last run's log: it is kept beside the new one, for the user's
// support request too.
void TestDaemonProgram::restartKeepsTheLastRunsLog()
{
    CDaemonInstall install;
    QVERIFY(install.isValid());
    QVERIFY(install.removeConfig());
    QCOMPARE(install.run({install.dataFolder()}), 3);
    QVERIFY(install.writeConfig(QStringLiteral("socketType=carrier-pigeon\n[x]\nprotocolHandler=default\n")));
    QCOMPARE(install.run({install.dataFolder()}), 3);
    const QString last = readAll(install.logFile() + QStringLiteral(".1"));
    QVERIFY2(last.contains(QStringLiteral("no api config found")), qPrintable(last));
    QVERIFY(!last.contains(QStringLiteral("socketType not valid")));
    const QString now = readAll(install.logFile());
    QVERIFY(now.contains(QStringLiteral("socketType not valid: carrier-pigeon Exit.")));
    QVERIFY(!now.contains(QStringLiteral("no api config found")));
}

void TestDaemonProgram::pidFileAndSingleInstance()
{
    CDaemonInstall install;
    QVERIFY(install.isValid());
    // A stale pid file of a dead process does not stop the start.
    QVERIFY(writeFile(install.pidFile(), "999999999\n"));
    QProcess *first = install.start();
    QTRY_COMPARE(readAll(install.pidFile()).trimmed(), QString::number(first->processId()));
    QVERIFY(waitForSocket(install.socketPath()));
    QTRY_VERIFY(readAll(install.logFile()).contains(QStringLiteral("listening on")));
    const QString log = readAll(install.logFile());
    // A second start for the same data folder ends at once and leaves the first one alone,
    // its log included.
    QCOMPARE(install.run({install.dataFolder()}), 0);
    QCOMPARE(readAll(install.pidFile()).trimmed(), QString::number(first->processId()));
    QVERIFY(readAll(install.logFile()).startsWith(log));
    QCOMPARE(first->state(), QProcess::Running);
    // The data folder given without its trailing "/" is the same folder.
    QString bare = install.dataFolder();
    bare.chop(1);
    QCOMPARE(install.run({bare}), 0);

    CDaemonClient client(install.socketPath());
    QVERIFY(client.openControl());
    const QByteArray reply
        = client.control(QStringLiteral("shutDown-request"), QStringLiteral("spaceId=\"1\""));
    QVERIFY2(reply.contains("shutDown-reply"), reply.constData());
    QVERIFY(ended(first));
    QCOMPARE(first->exitStatus(), QProcess::NormalExit);
    QCOMPARE(first->exitCode(), 0);
    QVERIFY(!QFileInfo::exists(install.pidFile()));
    QVERIFY(readAll(install.logFile()).contains(QStringLiteral("finished with exitCode: 0")));
}

void TestDaemonProgram::authentication_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("value");
    QTest::newRow("notification group") << "fsnotification"
                                        << "ok";
    QTest::newRow("control group") << "macfscontrolcommand"
                                   << "ok";
    QTest::newRow("other letter case") << "FSNotification" << QString();
    QTest::newRow("unknown group") << "query" << QString();
    QTest::newRow("unknown provider falls back to echo") << "echo"
                                                         << "ok";
}

void TestDaemonProgram::authentication()
{
    QFETCH(QString, group);
    QFETCH(QString, value);
    CDaemonInstall install;
    QVERIFY(install.isValid());
    QProcess *daemon = startListening(install);
    QVERIFY(daemon);
    CDaemonClient client(install.socketPath());
    // Keep one channel open so that the daemon does not end when a refused one closes.
    QVERIFY(client.openNotifications());
    CChannel *channel = nullptr;
    const QString answer = client.openChannel(group, channel);
    // A refused channel is closed at once: the reply may or may not make it out first.
    if (value.isEmpty())
        QVERIFY2(answer.isEmpty() || answer == QLatin1String("error"), qPrintable(answer));
    else
        QCOMPARE(answer, value);
    if (group == QLatin1String("echo")) {
        const QByteArray echoed = client.request(channel, "hello");
        QCOMPARE(echoed, QByteArray("hello"));
    }
    // Keep-alive on any channel, in any letter case.
    if (!value.isEmpty())
        QCOMPARE(client.request(channel, "PING"), QByteArray("pong"));
    // crypt: refused on a channel that was not admitted (and an admitted one belongs to its
    // provider, which has no such command).
    if (group == QLatin1String("fsnotification")) {
        CChannel *other = nullptr;
        auto *filters = new CChannelFilterManagement;
        other = new CChannel(nullptr, nullptr, true, filters, QIODevice::ReadWrite, 1000);
        QSignalSpy opened(other, &CChannel::opened);
        other->open(install.socketPath());
        QVERIFY(!opened.isEmpty() || opened.wait(10000));
        const QByteArray reply = client.request(other,
            CDaemonClient::envelope(
                QStringLiteral("authentication"), QStringLiteral("<crypt-request password=\"\"/>")));
        QVERIFY2(reply.contains("crypt needs a login") && !reply.contains("md5"), reply.constData());
        delete other;
        delete filters;
    }
    delete channel;
    daemon->kill();
    daemon->waitForFinished(10000);
}

void TestDaemonProgram::controlCommands()
{
    CDaemonInstall install;
    QVERIFY(install.isValid());
    QProcess *daemon = startListening(install);
    QVERIFY(daemon);
    CDaemonClient client(install.socketPath());
    QVERIFY(client.openControl());
    const QString space = install.spaceFolder(QStringLiteral("a"));
    QVERIFY(QDir().mkpath(space));
    QVERIFY(QFile::link(space, install.spaceFolder(QStringLiteral("link"))));
    const QString second = install.spaceFolder(QStringLiteral("b"));
    QVERIFY(QDir().mkpath(second));

    struct SCase
    {
        QString element;
        QString attributes;
        QByteArray expect;
    };
    const QList<SCase> cases = {
        {"addWatcher-request", QStringLiteral("spaceId=\"4\" value=\"%1\"").arg(space), "addWatcher-reply"},
        {"addWatcher-request", QStringLiteral("value=\"%1\"").arg(space), "spaceID required"},
        {"addWatcher-request", QStringLiteral("spaceId=\"-3\" value=\"%1\"").arg(space), "spaceID required"},
        {"addWatcher-request", QStringLiteral("spaceId=\"99999999999\" value=\"x\""), "spaceID required"},
        {"addWatcher-request", QStringLiteral("spaceId=\"4\""), "path required"},
        // Refused by the daemon, and answered as refused.
        {"addWatcher-request", QStringLiteral("spaceId=\"5\" value=\"\""),
            "message=\"watch refused: no path\""},
        {"addWatcher-request", QStringLiteral("spaceId=\"6\" value=\"%1\"").arg(install.spaceFolder("link")),
            "message=\"watch refused: a symbolic link\""},
        {"addWatcher-request", QStringLiteral("spaceId=\"7\" value=\"relative/path\""),
            "message=\"watch refused: not an absolute path\""},
        {"addWatcher-request", QStringLiteral("spaceId=\"4\" value=\"%1\"").arg(second),
            "message=\"watch refused: the space has another root already\" code=\"43\""},
        {"startWatching-request", QStringLiteral("spaceId=\"4\""), "startWatching-reply"},
        {"stopwatching-request", QStringLiteral("spaceId=\"4\""), "stopwatching-reply"},
        {"setWatchFilter-request", QStringLiteral("spaceId=\"4\""), "Unknown command 'setWatchFilter'"},
        {"removeWatcher-request", QStringLiteral("spaceId=\"9\" value=\"%1\"").arg(space),
            "removeWatcher-reply"},
        {"shutDown-request", QString(), "spaceID required"},
    };
    for (const SCase &c : cases) {
        const QByteArray reply = client.control(c.element, c.attributes);
        QVERIFY2(
            reply.contains(c.expect), qPrintable(c.element + QLatin1Char(' ') + c.attributes + "\n" + reply));
    }
    QCOMPARE(daemon->state(), QProcess::Running);
    // Refused roots are logged: empty, behind a symbolic link, relative.
    QTRY_VERIFY(readAll(install.logFile()).count(QStringLiteral("failed to add watcher")) >= 3);
    QVERIFY(readAll(install.logFile()).contains(QStringLiteral("a symbolic link")));
    QVERIFY(shutDown(client, daemon, 1));
}

// Two programs of one user share the daemon: a space number stays bound to the root and the
// channel that added it; what the other asks against that is answered as refused, and once the
// first program's channel has gone its roots are free.
// The runtime folder the daemon is given is used only when it is, itself, a folder of ours with
// mode 0700: otherwise the daemon ends with code 4 and writes nothing there.
void TestDaemonProgram::refusedRuntimeFolder_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("mode 0755") << "open";
    QTest::newRow("a link to a private folder of ours") << "link";
    QTest::newRow("a folder of another user") << "foreign";
}

void TestDaemonProgram::refusedRuntimeFolder()
{
    QFETCH(QString, kind);
    if (kind == QLatin1String("foreign") && ::geteuid() != 0)
        QSKIP("giving a folder another owner needs root");
    CDaemonInstall install;
    QVERIFY(install.isValid());
    const QString target = install.root() + QStringLiteral("/target");
    const QString folder = kind == QLatin1String("link") ? install.root() + QStringLiteral("/link") : target;
    QCOMPARE(::mkdir(QFile::encodeName(target).constData(), 0700), 0);
    QCOMPARE(::chmod(QFile::encodeName(target).constData(), kind == QLatin1String("open") ? 0755 : 0700), 0);
    if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(target, folder));
    if (kind == QLatin1String("foreign"))
        QCOMPARE(::chown(QFile::encodeName(target).constData(), 65534, 65534), 0);
    // With a trailing separator, as the program passes it.
    QCOMPARE(install.run({folder + QLatin1Char('/')}), 4);
    QVERIFY(QDir(target)
                .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)
                .isEmpty());
}

void TestDaemonProgram::rootsBoundToTheirChannel()
{
    CDaemonInstall install;
    QVERIFY(install.isValid());
    QProcess *daemon = startListening(install);
    QVERIFY(daemon);
    const QString mine = install.spaceFolder(QStringLiteral("mine"));
    const QString theirs = install.spaceFolder(QStringLiteral("theirs"));
    QVERIFY(QDir().mkpath(mine) && QDir().mkpath(theirs));
    auto first = std::make_unique<CDaemonClient>(install.socketPath());
    CDaemonClient other(install.socketPath());
    QVERIFY(first->openControl());
    QVERIFY(other.openControl());
    const auto add = [](CDaemonClient &client, quint32 spaceId, const QString &root) {
        return client.control(QStringLiteral("addWatcher-request"),
            QStringLiteral("spaceId=\"%1\" value=\"%2\"").arg(spaceId).arg(root));
    };
    QVERIFY(add(*first, 4, mine).contains("addWatcher-reply"));
    QVERIFY(add(other, 4, theirs).contains("watch refused: the space has another root already"));
    QVERIFY(add(other, 4, mine).contains("watch refused: watched for this space by another channel"));
    QVERIFY(add(other, 5, mine).contains("watch refused: watched for space 4 already"));
    QVERIFY(other
                .control(QStringLiteral("removeWatcher-request"),
                    QStringLiteral("spaceId=\"4\" value=\"%1\"").arg(mine))
                .contains("watch refused: watched for another channel"));
    // The same root again from its own channel stays a harmless repeat.
    QVERIFY(add(*first, 4, mine).contains("addWatcher-reply"));
    first.reset();
    QTRY_VERIFY_WITH_TIMEOUT(add(other, 4, theirs).contains("addWatcher-reply"), 30000);
    QCOMPARE(daemon->state(), QProcess::Running);
    QVERIFY(shutDown(other, daemon, 4));
}

void TestDaemonProgram::notificationsEndToEnd()
{
    SWatchedSpace watched;
    QVERIFY(watched.start(QStringLiteral("s"), 12, true));
    CDaemonClient &client = *watched.client;
    QProcess *daemon = watched.daemon;
    const QString &space = watched.space;
    QVERIFY(writeFile(space + QStringLiteral("/docs/a.txt"), "a"));
    const quint64 ino = inodeOf(space + QStringLiteral("/docs/a.txt"));
    QTRY_COMPARE(
        client.recorder.texts(12), QStringList({"CreateFile /docs/a.txt", "ModifyFile /docs/a.txt"}));
    QCOMPARE(client.recorder.notes.first().fsid, ino);
    // A removal's frame carries the item's birth time as well (none where the file system keeps none).
    const qint64 birth = birthOf(space + QStringLiteral("/docs/a.txt"));
    QVERIFY(QFile::remove(space + QStringLiteral("/docs/a.txt")));
    QTRY_COMPARE(client.recorder.texts(12).size(), 3);
    QCOMPARE(client.recorder.texts(12).last(), QStringLiteral("DeleteFile /docs/a.txt"));
    QCOMPARE(client.recorder.notes.last().fsid, ino);
    QCOMPARE(client.recorder.notes.last().birthNs, birth);
    QCOMPARE(client.refusedPackets, 0);
    // Removed: nothing more from there.
    QVERIFY(client
                .control(QStringLiteral("removeWatcher-request"),
                    QStringLiteral("spaceId=\"12\" value=\"%1\"").arg(space))
                .contains("removeWatcher-reply"));
    QVERIFY(shutDown(client, daemon, 12));
}

void TestDaemonProgram::twoProgramsKeepTheirFiles_data()
{
    QTest::addColumn<bool>("inOwnSpace");
    QTest::newRow("a change in this program's space") << true;
    QTest::newRow("a change in the other program's space") << false;
}

// Two programs of one user (different homes, one runtime folder) share the daemon: each one's
// notification channel carries only the spaces its own control channel added. The other program
// is a process of its own; a marker written after the change in the receiving side's own space
// arrives after anything the change could have sent there.
void TestDaemonProgram::twoProgramsKeepTheirFiles()
{
    QFETCH(bool, inOwnSpace);
    SWatchedSpace watched;
    QVERIFY(watched.start(QStringLiteral("mine"), 1, true));
    CDaemonClient &client = *watched.client;
    const QString theirs = watched.install.spaceFolder(QStringLiteral("theirs"));
    QVERIFY(QDir().mkpath(theirs + QStringLiteral("/docs")));
    QProcess peer;
    peer.setProgram(QStringLiteral(QV_DAEMON_PEER));
    peer.setArguments({watched.install.socketPath(), theirs, QStringLiteral("2")});
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer.start();
    QVERIFY(peer.waitForStarted(10000));
    QByteArray output;
    const auto peerSaw = [&](const QByteArray &line) {
        output += peer.readAllStandardOutput();
        return output.contains(line);
    };
    QTRY_VERIFY_WITH_TIMEOUT(peerSaw("watching\n") || peerSaw("refused\n"), 30000);
    QVERIFY2(!output.contains("refused"), output.constData());
    // The other program's watch is in place once one of its probes reaches it.
    int probe = 0;
    QVERIFY(QTest::qWaitFor(
        [&] {
            if (peerSaw("note 2 "))
                return true;
            writeFile(theirs + QStringLiteral("/.probe%1").arg(probe++), "");
            return false;
        },
        60000));

    if (inOwnSpace) {
        QVERIFY(writeFile(watched.space + QStringLiteral("/docs/mine.txt"), "m"));
        QTRY_VERIFY_WITH_TIMEOUT(
            client.recorder.texts(1).contains(QStringLiteral("CreateFile /docs/mine.txt")), 30000);
        QVERIFY(writeFile(theirs + QStringLiteral("/marker.txt"), "x"));
        QTRY_VERIFY_WITH_TIMEOUT(peerSaw("note 2 CreateFile /marker.txt"), 30000);
        QVERIFY2(!output.contains("note 1 ") && !output.contains("mine.txt"), output.constData());
    } else {
        QVERIFY(writeFile(theirs + QStringLiteral("/docs/theirs.txt"), "t"));
        QTRY_VERIFY_WITH_TIMEOUT(peerSaw("note 2 CreateFile /docs/theirs.txt"), 30000);
        QVERIFY(writeFile(watched.space + QStringLiteral("/marker.txt"), "x"));
        QTRY_VERIFY_WITH_TIMEOUT(
            client.recorder.texts(1).contains(QStringLiteral("CreateFile /marker.txt")), 30000);
        QCOMPARE(client.recorder.texts(2, QString()), QStringList());
    }
    QCOMPARE(client.refusedPackets, 0);
    peer.closeWriteChannel();
    QVERIFY(peer.waitForFinished(30000));
    QVERIFY(shutDown(client, watched.daemon, 1));
}

void TestDaemonProgram::overflowIsOneRescan()
{
    SWatchedSpace watched;
    QVERIFY(watched.start(QStringLiteral("burst"), 3, true));
    CDaemonClient &client = *watched.client;
    QProcess *daemon = watched.daemon;
    const QString &space = watched.space;

    // While the daemon is stopped the kernel queues the events up to its limit, then overflows.
    QFile limitFile(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
    QVERIFY(limitFile.open(QIODevice::ReadOnly));
    const int limit = limitFile.readAll().trimmed().toInt();
    QVERIFY(limit > 0);
    QCOMPARE(::kill(pid_t(daemon->processId()), SIGSTOP), 0);
    // Stopped for certain before the first event: it reads nothing more from now on.
    const QString stat = QStringLiteral("/proc/%1/stat").arg(daemon->processId());
    QTRY_VERIFY(readAll(stat).section(QLatin1Char(')'), 1).trimmed().startsWith(QLatin1Char('T')));
    // Two events per file (creation, close after writing).
    const int files = limit / 2 + 1000;
    for (int i = 0; i < files; ++i)
        QVERIFY(writeFile(space + QStringLiteral("/f%1").arg(i), "x"));
    QCOMPARE(::kill(pid_t(daemon->processId()), SIGCONT), 0);
    // The daemon reads the whole queue before the overflow: more than a minute under the
    // sanitizers on a loaded machine. The bound only keeps a lost rescan from hanging the test.
    QTRY_VERIFY_WITH_TIMEOUT(client.recorder.count(CFSNotification::cRescanType, 3) >= 1, 180000);
    // Everything after the overflow is reported again, and no second rescan comes.
    QVERIFY(writeFile(space + QStringLiteral("/after.txt"), "a"));
    QTRY_VERIFY_WITH_TIMEOUT(
        client.recorder.texts(3).contains(QStringLiteral("ModifyFile /after.txt")), 60000);
    QCOMPARE(client.recorder.count(CFSNotification::cRescanType, 3), 1);
    QVERIFY(client.recorder.notes.size() <= limit + 3);
    QTRY_VERIFY(readLogs(watched.install).contains(QStringLiteral("fs.inotify.max_queued_events")));
    QVERIFY(shutDown(client, daemon, 3));
}

void TestDaemonProgram::lastClientEndsDaemon()
{
    CDaemonInstall install;
    QVERIFY(install.isValid());
    QProcess *daemon = startListening(install);
    QVERIFY(daemon);
    {
        CDaemonClient client(install.socketPath());
        QString space;
        QVERIFY(watchSpace(client, install, QStringLiteral("kept"), 2, false, space));
    }
    // Roots are still watched, but nobody listens any more.
    QVERIFY(ended(daemon));
    QCOMPARE(daemon->exitCode(), 0);
    QVERIFY(!QFileInfo::exists(install.pidFile()));
}

void TestDaemonProgram::stopSignalEndsInOrder_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("client");
    // A main program whose start was stopped ends the daemon it began before any client came.
    QTest::newRow("SIGTERM before any client") << int(SIGTERM) << false;
    QTest::newRow("SIGTERM with a client") << int(SIGTERM) << true;
    QTest::newRow("SIGINT") << int(SIGINT) << false;
}

// A stop signal ends the daemon as the last client's going does: exit 0, its pid file gone.
void TestDaemonProgram::stopSignalEndsInOrder()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, client);
    CDaemonInstall install;
    QVERIFY(install.isValid());
    QProcess *daemon = startListening(install);
    QVERIFY(daemon);
    std::unique_ptr<CDaemonClient> connected;
    QString space;
    if (client) {
        connected.reset(new CDaemonClient(install.socketPath()));
        QVERIFY(watchSpace(*connected, install, QStringLiteral("held"), 3, false, space));
    }
    QTRY_VERIFY(QFileInfo::exists(install.pidFile()));
    QCOMPARE(::kill(pid_t(daemon->processId()), signalNumber), 0);
    QVERIFY(ended(daemon));
    QCOMPARE(daemon->exitStatus(), QProcess::NormalExit);
    QCOMPARE(daemon->exitCode(), 0);
    QVERIFY(!QFileInfo::exists(install.pidFile()));
}

// Two folders swapped in place (an exchange), a folder moved in from outside and one moved out,
// the swap done again through a temporary name: everything written afterwards, in the swapped
// folders and elsewhere, reaches the client live.
void TestDaemonProgram::folderSwapStaysLive()
{
    SWatchedSpace watched;
    QVERIFY(watched.start(QStringLiteral("swap"), 7, false));
    CDaemonClient &client = *watched.client;
    const QString &space = watched.space;
    const QString left = space + QStringLiteral("/left");
    const QString right = space + QStringLiteral("/right");
    const QString outside = watched.install.spaceFolder(QStringLiteral("outside"));
    QVERIFY(makePaths({left + QStringLiteral("/inner"), right, outside + QStringLiteral("/came")}));
    QVERIFY(writeFile(left + QStringLiteral("/inner/i.txt"), "i"));
    QVERIFY(writeFile(outside + QStringLiteral("/came/c.txt"), "c"));
    QVERIFY(waitWatched(client, space, 7));
    client.recorder.notes.clear();
    const auto reported = [&client](const QString &text) {
        const bool seen = QTest::qWaitFor([&] { return client.recorder.texts(7).contains(text); }, 30000);
        if (!seen)
            qWarning(
                "missing \"%s\" in:\n%s", qPrintable(text), qPrintable(client.recorder.texts(7).join('\n')));
        return seen;
    };

    QCOMPARE(::renameat2(AT_FDCWD, QFile::encodeName(left).constData(), AT_FDCWD,
                 QFile::encodeName(right).constData(), RENAME_EXCHANGE),
        0);
    QVERIFY(writeFile(left + QStringLiteral("/r.txt"), "r"));
    QVERIFY(writeFile(right + QStringLiteral("/inner/i.txt"), "i, edited"));
    QVERIFY(QDir().rename(outside + QStringLiteral("/came"), left + QStringLiteral("/came")));
    QVERIFY(reported(QStringLiteral("ModifyFile /left/r.txt")));
    QVERIFY(reported(QStringLiteral("ModifyFile /right/inner/i.txt")));
    QVERIFY(reported(QStringLiteral("CreateMovedDirectory /left/came")));
    // Back through a temporary name; the inner folder goes out of the space.
    QVERIFY(QDir().rename(left, space + QStringLiteral("/left.qvmove-7")));
    QVERIFY(QDir().rename(right, left));
    QVERIFY(QDir().rename(space + QStringLiteral("/left.qvmove-7"), right));
    QVERIFY(QDir().rename(left + QStringLiteral("/inner"), outside + QStringLiteral("/inner")));
    QVERIFY(reported(QStringLiteral("DeleteDirectory /left/inner")));
    QVERIFY(writeFile(left + QStringLiteral("/n.txt"), "n"));
    QVERIFY(writeFile(right + QStringLiteral("/n.txt"), "n"));
    QVERIFY(writeFile(right + QStringLiteral("/came/n.txt"), "n"));
    QVERIFY(writeFile(space + QStringLiteral("/docs/n.txt"), "n"));
    QVERIFY(QFile::remove(right + QStringLiteral("/r.txt")));
    for (const QString &text : {QStringLiteral("ModifyFile /left/n.txt"),
             QStringLiteral("ModifyFile /right/n.txt"), QStringLiteral("ModifyFile /right/came/n.txt"),
             QStringLiteral("ModifyFile /docs/n.txt"), QStringLiteral("DeleteFile /right/r.txt")})
        QVERIFY(reported(text));
    QCOMPARE(client.refusedPackets, 0);
    QVERIFY(shutDown(client, watched.daemon, 7));
}

void TestDaemonProgram::logLevelMarker_data()
{
    QTest::addColumn<QString>("marker");
    QTest::addColumn<bool>("debug");
    QTest::newRow("configured warning") << QString() << false;
    QTest::newRow("debug marker outranks it") << QStringLiteral("loglevel_debug") << true;
}

// A marker file in the data folder sets the level, as the main program's does in its user
// folder; at debug the log tells each kernel event, each watch and each record sent.
void TestDaemonProgram::logLevelMarker()
{
    QFETCH(QString, marker);
    QFETCH(bool, debug);
    SWatchedSpace watched(CDaemonInstall::defaultConfig(QStringLiteral("warning")));
    if (!marker.isEmpty())
        QVERIFY(writeFile(watched.install.dataFolder() + marker, ""));
    QVERIFY(watched.start(QStringLiteral("m"), 5, true));
    QVERIFY(writeFile(watched.space + QStringLiteral("/docs/m.txt"), "m"));
    QTRY_VERIFY(watched.client->recorder.texts(5).contains(QStringLiteral("ModifyFile /docs/m.txt")));
    QVERIFY(shutDown(*watched.client, watched.daemon, 5));
    const QString log = readLogs(watched.install);
    const QStringList lines = {QStringLiteral("watch added wd"), QStringLiteral("name \"m.txt\""),
        QStringLiteral("to the consumers:"), QStringLiteral("to the channel:")};
    for (const QString &line : lines)
        QVERIFY2(log.contains(line) == debug, qPrintable(line));
}

QTEST_GUILESS_MAIN(TestDaemonProgram)
#include "tst_daemonprogram.moc"
