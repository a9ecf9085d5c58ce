// The whole program, started as a subprocess, where another local user (`nobody`) planted something at a
// name the program writes anew while its folder stood open (and closed again since): a pipe, a folder, a
// link or a hard link at the database server's option file, at the name what stood there is set aside
// under, at the events daemon's trigger file, at the database server's temporary folder, or at its pid
// file or socket in its data folder, at the program's own log file, where its rotation keeps the last
// one, or at a per-run pid file, where the program begins a file at every start, or at the start-up
// file's backup or the log level's marker, which every start makes anew. Every start after it
// runs: the database server runs, the daemon comes up, nothing is written or mended through what was
// planted, and SIGTERM ends the program in order. A stop asked for while the start still waits for the
// database server ends the program as well, and a stop at any moment of a start leaves none of the
// processes the start began (the database server, the events daemon).
//
// Planting as another user needs root, so the tests skip otherwise.

#include "AsStranger.h"
#include "StartUpSupport.h"
#include "UserHome.h"

#include <QDirIterator>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using StartUpSupport::Installation;
using StartUpSupport::signalAndWait;
using StartUpSupport::waitFor;

namespace {

// The orderly stop after SIGTERM: the core's modules, then the database server's own shutdown, on a
// 2-core machine at full load. No more than a stop takes: a start that does not heed it waits for its
// database server's bound (600 s) or for ever.
const int cStopBoundMs = 60000;
// A database server the program ended is gone within this.
const int cServerGoneBoundMs = 30000;

const char *const cPersonsText = "the person's own notes\n";
const char *const cStrangersText = "[mysqld]\ninit-file=/tmp/planted.sql\n";

enum EPlace
{
    // ~/.qv2/mysql/qvstart.ini
    eOptionFile,
    // ~/.qv2/mysql/qvstart.ini.set-aside (with a folder of the other user's, holding a file, at the
    // option file itself, which must go aside)
    eSetAsideName,
    // The daemon's trigger file in the runtime folder.
    eTriggerFile,
    // ~/.qv2/mysql/data/Quorvex2Database.pid, which the database server writes anew.
    eServerPidFile,
    // ~/.qv2/mysql/data/mysql.sock, which the database server binds anew.
    eServerSocket,
    // ~/.qv2/mysql/tmp, the database server's temporary folder, which the program makes.
    eServerTmpFolder,
    // ~/.qv2/logs/log.log, the program's log, begun at every start after the last run's logs went to
    // ~/.qv2/logs_old.
    eLogFile,
    // ~/.qv2/pid/qv2_<pid>.pid of a process that runs (this test), as a pid file of an instance that
    // ended without removing it would stand.
    eRunPidFile,
    // ~/.qv2/logs/log.log.1, where the logger's rotation keeps the last log.
    eRotatedLog,
    // ~/.qv2/startUp.xml.old, the copy of the start-up file made anew at every start.
    eStartUpBackup,
    // ~/.qv2/loglevel_debug, the log level's marker made anew at every start.
    eLogLevelMarker,
};

enum EKind
{
    ePipe,
    eFolder,
    eLink,
    eHardLink,
};

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool setMode(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Makes `kind` at `path` as the other user: a link and a hard link lead to `linkTarget`.
bool plantAsStranger(int kind, const QString &path, const QString &linkTarget)
{
    const QByteArray native = QFile::encodeName(path);
    const QByteArray target = QFile::encodeName(linkTarget);
    return AsStranger::run([&]() {
        switch (kind) {
        case ePipe:
            return ::mkfifo(native.constData(), 0666) == 0;
        case eFolder:
            // One that holds something: it cannot simply be removed.
            return ::mkdir(native.constData(), 0755) == 0
                && TestSupport::writeFile(path + QStringLiteral("/planted.txt"), cStrangersText);
        case eLink:
            return ::symlink(target.constData(), native.constData()) == 0;
        case eHardLink:
            return ::link(target.constData(), native.constData()) == 0;
        default:
            return false;
        }
    });
}

// What a start that did not come up said: how it ended, and the Warning and Critical lines of its log.
QString whyNotRunning(const Installation &inst, const QProcess &program)
{
    QStringList lines;
    for (const QString &line : inst.logText().split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("[Warning]")) || line.contains(QLatin1String("[Critical]")))
            lines << line.left(400);
    }
    return QStringLiteral("%1, exit %2\n%3\n%4")
        .arg(program.state() == QProcess::Running ? QStringLiteral("still running") : QStringLiteral("ended"))
        .arg(program.exitCode())
        .arg(lines.mid(qMax(0, lines.size() - 30)).join(QLatin1Char('\n')))
        .arg(readAll(inst.outputFile()).right(2000));
}

} // namespace

class TestPlantedEntries : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void plantedEntryStopsNoStart_data();
    void plantedEntryStopsNoStart();
    void stopWhileTheServerIsAwaited();
    void stopEndsWhatTheStartBegan_data();
    void stopEndsWhatTheStartBegan();

private:
    // The other user's own file (a link's target it may write) and the person's file (a link's
    // target the program must never write or mend).
    QString strangersFile(const Installation &inst) const
    {
        return inst.home() + QStringLiteral("/stranger/own.ini");
    }
    QString personsFile(const Installation &inst) const { return inst.home() + QStringLiteral("/notes.txt"); }
    // Every process of the installation's own: its database server and its events daemon.
    void endEverything(const Installation &inst) const;
    // A new installation with a local account and the fixture's data folder, started without its
    // windows; false after it failed or skipped the test.
    bool freshInstallation();

    std::unique_ptr<Installation> m_Installation;
};

void TestPlantedEntries::initTestCase()
{
    if (::geteuid() != 0)
        QSKIP("planting as another user needs root");
    if (!QFileInfo::exists(StartUpSupport::programFolder() + QStringLiteral("/QuorvexFSEventsDaemon")))
        QSKIP("no events daemon in this build");
}

void TestPlantedEntries::cleanup()
{
    if (m_Installation)
        endEverything(*m_Installation);
    m_Installation.reset();
}

void TestPlantedEntries::endEverything(const Installation &inst) const
{
    for (qint64 pid : inst.serverProcesses() + TestSupport::processesNaming(inst.runtimeFolder())) {
        ::kill(pid_t(pid), SIGCONT);
        ::kill(pid_t(pid), SIGKILL);
    }
    QVERIFY(waitFor(
        [&]() {
            return inst.serverProcesses().isEmpty()
                && TestSupport::processesNaming(inst.runtimeFolder()).isEmpty();
        },
        cServerGoneBoundMs));
}

bool TestPlantedEntries::freshInstallation()
{
    m_Installation.reset(new Installation());
    Installation &inst = *m_Installation;
    if (!inst.isValid() || !inst.addLocalAccount()) {
        QTest::qFail("no installation with a local account", __FILE__, __LINE__);
        return false;
    }
    if (!inst.copyFixtureDataFolder()) {
        QTest::qSkip("no fixture data folder to start from", __FILE__, __LINE__);
        return false;
    }
    inst.setStartGUI(false);
    return true;
}

void TestPlantedEntries::plantedEntryStopsNoStart_data()
{
    QTest::addColumn<int>("place");
    QTest::addColumn<int>("kind");
    const struct
    {
        const char *name;
        int place;
    } places[] = {
        {"the option file", eOptionFile},
        {"the option file's set-aside name", eSetAsideName},
        {"the daemon's trigger file", eTriggerFile},
        {"the database server's pid file", eServerPidFile},
        {"the database server's socket", eServerSocket},
        {"the database server's temporary folder", eServerTmpFolder},
        {"the program's log", eLogFile},
        {"a per-run pid file", eRunPidFile},
        {"a rotated log", eRotatedLog},
        {"the start-up file's backup", eStartUpBackup},
        {"the log level's marker", eLogLevelMarker},
    };
    const struct
    {
        const char *name;
        int kind;
    } kinds[] = {{"a pipe", ePipe}, {"a folder", eFolder}, {"a link", eLink}, {"a hard link", eHardLink}};
    for (const auto &place : places) {
        for (const auto &kind : kinds) {
            // The rotated log is handled as the log itself: a pipe and a folder stand for the rest.
            if (place.place == eRotatedLog && kind.kind != ePipe && kind.kind != eFolder)
                continue;
            QTest::newRow(qPrintable(
                QStringLiteral("%1 at %2").arg(QLatin1String(kind.name), QLatin1String(place.name))))
                << place.place << kind.kind;
        }
    }
}

void TestPlantedEntries::plantedEntryStopsNoStart()
{
    QFETCH(int, place);
    QFETCH(int, kind);
    if (!freshInstallation())
        return;
    Installation &inst = *m_Installation;

    // The other user's own folder and file, and a file of the person's outside the program's folders.
    const QString home = inst.home();
    const QString userFolder = QDir::cleanPath(inst.userFolder());
    const QString mysql = userFolder + QStringLiteral("/mysql");
    const QString runtime = inst.runtimeFolder() + QStringLiteral("/quorvex");
    QVERIFY(TestSupport::writeFile(personsFile(inst), cPersonsText));
    QVERIFY(setMode(personsFile(inst), 0644));
    QVERIFY(QDir().mkpath(QFileInfo(strangersFile(inst)).absolutePath()));
    QVERIFY(TestSupport::writeFile(strangersFile(inst), cStrangersText));
    QVERIFY(TestSupport::giveTree(
        QFileInfo(strangersFile(inst)).absolutePath(), AsStranger::cUid, AsStranger::cGid));
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(setMode(runtime, 0700));

    const QString optionFile = mysql + QStringLiteral("/qvstart.ini");
    const QString data = QDir::cleanPath(inst.dataFolder());
    const bool serverPlace = place == eServerPidFile || place == eServerSocket;
    const QString logs = userFolder + QStringLiteral("/logs");
    const QString pids = userFolder + QStringLiteral("/pid");
    const QString planted = place == eOptionFile ? optionFile
        : place == eLogFile                      ? logs + QStringLiteral("/log.log")
        : place == eRotatedLog                   ? logs + QStringLiteral("/log.log.1")
        : place == eRunPidFile                   ? pids + QStringLiteral("/qv2_%1.pid").arg(::getpid())
        : place == eSetAsideName                 ? optionFile + QStringLiteral(".set-aside")
        : place == eServerPidFile                ? data + QStringLiteral("/Quorvex2Database.pid")
        : place == eServerSocket                 ? data + QStringLiteral("/mysql.sock")
        : place == eServerTmpFolder              ? mysql + QStringLiteral("/tmp")
        : place == eStartUpBackup                ? userFolder + QStringLiteral("/startUp.xml.old")
        : place == eLogLevelMarker               ? userFolder + QStringLiteral("/loglevel_debug")
                                                 : runtime + QStringLiteral("/fsdaemonTouch");
    // A link leads to the person's file, a hard link is a second name of the other user's own file.
    const QString target = kind == eHardLink ? strangersFile(inst) : personsFile(inst);
    QFile::remove(planted);
    QDir(planted).removeRecursively();
    const QString plantedIn = QFileInfo(planted).path();
    // A name in a folder of the program's own where it begins a file at every start.
    const bool begunAnew = place == eLogFile || place == eRunPidFile || place == eRotatedLog;
    if (begunAnew)
        QVERIFY(QDir().mkpath(plantedIn));

    // The folders stood open while the other user planted, and are closed again.
    const bool topPlace = place == eStartUpBackup || place == eLogLevelMarker;
    const QStringList open = place == eTriggerFile ? QStringList {home, inst.runtimeFolder(), runtime}
        : serverPlace                              ? QStringList {home, userFolder, mysql, data}
        : begunAnew                                ? QStringList {home, userFolder, plantedIn}
        : topPlace                                 ? QStringList {home, userFolder}
                                                   : QStringList {home, userFolder, mysql};
    for (const QString &folder : open)
        QVERIFY(setMode(folder, folder == open.last() ? 0777 : 0755));
    QVERIFY(plantAsStranger(kind, planted, target));
    if (place == eSetAsideName) {
        QFile::remove(optionFile);
        QVERIFY(plantAsStranger(eFolder, optionFile, QString()));
    }
    for (const QString &folder : open)
        QVERIFY(setMode(folder, 0700));

    for (int start = 1; start <= 2; ++start) {
        const QString round = QStringLiteral("start %1: ").arg(start);
        std::unique_ptr<QProcess> program = inst.process(QStringLiteral("Quorvex"), {});
        program->start();
        QVERIFY(program->waitForStarted(10000));
        QVERIFY2(inst.waitUntilRunning(*program), qPrintable(round + whyNotRunning(inst, *program)));
        QVERIFY2(!inst.serverProcesses().isEmpty(), qPrintable(round + "no database server runs"));
        const QString log = inst.logText();
        QVERIFY2(
            !log.contains(QStringLiteral("failed to start daemon")), qPrintable(round + log.right(3000)));
        QVERIFY2(!TestSupport::processesNaming(inst.runtimeFolder()).isEmpty(),
            qPrintable(round + "no events daemon runs"));

        // The program's own file stands at the name now: a plain file of ours with one link (the
        // server's socket: a socket of ours).
        const TestSupport::SEntry made
            = TestSupport::entryAt(place == eOptionFile || place == eSetAsideName ? optionFile : planted);
        // A pid file of a process that is no instance of ours: nothing stands there any more.
        if (place == eRunPidFile)
            QVERIFY2(!made.there, qPrintable(round + "the planted pid file is still there"));
        // A short run rotates nothing: what was planted there is gone.
        else if (place == eRotatedLog)
            QVERIFY2(!made.there, qPrintable(round + "the planted entry is still at the rotated log"));
        else if (place == eServerSocket)
            QVERIFY2(made.socket, qPrintable(round + "no socket at the name"));
        else if (place == eServerTmpFolder)
            QVERIFY2(made.folder && made.mode == 0700, qPrintable(round + "no private folder at the name"));
        else
            QVERIFY2(made.plainFile, qPrintable(round + "no plain file at the name"));
        if (place != eRunPidFile && place != eRotatedLog) {
            QCOMPARE(made.owner, ::geteuid());
            if (place != eServerTmpFolder)
                QCOMPARE(made.links, nlink_t(1));
            if (place != eTriggerFile && !serverPlace && place != eServerTmpFolder)
                QCOMPARE(made.mode, 0600);
        }

        const int stopped = signalAndWait(*program, SIGTERM, cStopBoundMs);
        QVERIFY2(stopped == 0,
            qPrintable(round
                + QStringLiteral("exit %1 (status %2, code %3): %4")
                      .arg(stopped)
                      .arg(int(program->exitStatus()))
                      .arg(program->exitCode())
                      .arg(readAll(inst.outputFile()).right(3000))));
        QVERIFY2(waitFor([&]() { return inst.serverProcesses().isEmpty(); }, cServerGoneBoundMs),
            qPrintable(round + "the database server outlived the program"));
    }
    // Nothing went through what was planted.
    QCOMPARE(readAll(personsFile(inst)), QString::fromLatin1(cPersonsText));
    QCOMPARE(TestSupport::fileMode(personsFile(inst)), 0644);
    QCOMPARE(readAll(strangersFile(inst)), QString::fromLatin1(cStrangersText));
    // Never handed to the server: the program's option file holds nothing of the other user's.
    QVERIFY(!readAll(optionFile).contains(QStringLiteral("planted.sql")));
    if (begunAnew) {
        // Removed, or (a folder that holds something) set aside beside the name; never carried along
        // to the last run's logs.
        const QStringList aside = QDir(plantedIn).entryList(
            QStringList() << QFileInfo(planted).fileName() + QStringLiteral(".set-aside-*"),
            QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        QCOMPARE(aside.size(), kind == eFolder ? 1 : 0);
        if (kind == eFolder)
            QCOMPARE(readAll(plantedIn + QLatin1Char('/') + aside.first() + QStringLiteral("/planted.txt")),
                QString::fromLatin1(cStrangersText));
        QDirIterator previous(userFolder + QStringLiteral("/logs_old"),
            QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
            QDirIterator::Subdirectories);
        while (previous.hasNext()) {
            const TestSupport::SEntry entry = TestSupport::entryAt(previous.next());
            QVERIFY2(entry.owner == ::geteuid() && !entry.link && (entry.folder || entry.links == 1),
                qPrintable(previous.filePath()));
        }
    }
}

// SIGTERM while the start waits for its database server (one that stands still, as a server does that
// hangs in its recovery): the wait ends, the server is ended, and the program ends in order, well
// before the server's own start bound.
void TestPlantedEntries::stopWhileTheServerIsAwaited()
{
    if (!freshInstallation())
        return;
    Installation &inst = *m_Installation;

    std::unique_ptr<QProcess> program = inst.process(QStringLiteral("Quorvex"), {});
    program->start();
    QVERIFY(program->waitForStarted(10000));
    // Every process on the data folder (the launcher, then its server) stands still as it appears.
    QSet<qint64> held;
    const auto holdStill = [&]() {
        for (qint64 pid : inst.serverProcesses()) {
            if (!held.contains(pid) && ::kill(pid_t(pid), SIGSTOP) == 0)
                held.insert(pid);
        }
        return program->state() != QProcess::Running;
    };
    QVERIFY2(waitFor([&]() { return holdStill() || !held.isEmpty(); }, 180000, 5),
        qPrintable(readAll(inst.outputFile()).right(3000)));
    QCOMPARE(program->state(), QProcess::Running);
    // A while of waiting: what else appears on the data folder stands still too.
    QVERIFY(!waitFor(holdStill, 3000, 5));
    QVERIFY2(!inst.logText().contains(QStringLiteral("received StartUpEvent ...")),
        "the start did not wait for the database server");

    const int stopped = signalAndWait(*program, SIGTERM, cStopBoundMs);
    QVERIFY2(stopped == 0,
        qPrintable(QStringLiteral("exit %1: %2").arg(stopped).arg(readAll(inst.outputFile()).right(3000))));
    QVERIFY(inst.logText().contains(QStringLiteral("the start of the database server was abandoned")));
    QVERIFY2(waitFor([&]() { return inst.serverProcesses().isEmpty(); }, cServerGoneBoundMs),
        "the database server outlived the program");
    QVERIFY(inst.pidFiles().isEmpty());
}

enum EStartMoment
{
    // The events daemon the start began runs (before the database server is started).
    eDaemonRuns,
    // The database server runs (the start waits for it to answer, or goes on after it).
    eServerRuns,
};

void TestPlantedEntries::stopEndsWhatTheStartBegan_data()
{
    QTest::addColumn<int>("moment");
    QTest::newRow("once the events daemon runs") << int(eDaemonRuns);
    QTest::newRow("once the database server runs") << int(eServerRuns);
}

// SIGTERM about a second into a start, as soon as the step asked for stands: the program ends in order
// and takes along what its start began; the events daemon does not wait out its own bound for a main
// program that never comes (a minute), which is well beyond the bound here.
void TestPlantedEntries::stopEndsWhatTheStartBegan()
{
    QFETCH(int, moment);
    if (!freshInstallation())
        return;
    Installation &inst = *m_Installation;

    std::unique_ptr<QProcess> program = inst.process(QStringLiteral("Quorvex"), {});
    program->start();
    QVERIFY(program->waitForStarted(10000));
    const auto reached = [&]() {
        return moment == eDaemonRuns ? !TestSupport::processesNaming(inst.runtimeFolder()).isEmpty()
                                     : !inst.serverProcesses().isEmpty();
    };
    QVERIFY2(waitFor([&]() { return reached() || program->state() != QProcess::Running; }, 180000, 5),
        qPrintable(readAll(inst.outputFile()).right(3000)));
    QVERIFY2(program->state() == QProcess::Running, qPrintable(whyNotRunning(inst, *program)));

    const int stopped = signalAndWait(*program, SIGTERM, cStopBoundMs);
    QVERIFY2(stopped == 0,
        qPrintable(QStringLiteral("exit %1: %2").arg(stopped).arg(readAll(inst.outputFile()).right(3000))));
    QVERIFY2(waitFor(
                 [&]() {
                     return inst.serverProcesses().isEmpty()
                         && TestSupport::processesNaming(inst.runtimeFolder()).isEmpty();
                 },
                 cServerGoneBoundMs),
        qPrintable(QStringLiteral("left running: database server %1, events daemon %2")
                       .arg(inst.serverProcesses().size())
                       .arg(TestSupport::processesNaming(inst.runtimeFolder()).size())));
}

QTEST_GUILESS_MAIN(TestPlantedEntries)
#include "tst_plantedentries.moc"
