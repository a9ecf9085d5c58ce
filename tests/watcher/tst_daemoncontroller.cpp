#include "IniFile/CGlobalData.h"
#include "TestSupport.h"
#include "UserHome.h"
#include "fsEventsDeamon/CFSDaemonController.h"
#include "system/CProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

namespace {

// The controller with the process of its last start handed in by the test.
class CStartedProcessController : public CFSDaemonController
{
public:
    using CFSDaemonController::CFSDaemonController;
    using CFSDaemonController::setStartedPid;
    using CFSDaemonController::startedDaemonEnded;
};

// A child of the test process that was never exec'd, so it bears the test program's name, as a
// started daemon does in the moment before its exec: it blocks on a pipe until let go.
class CForkedChild
{
public:
    CForkedChild()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        m_Pid = ::fork();
        if (m_Pid == 0) {
            ::close(fds[1]);
            char byte = 0;
            while (::read(fds[0], &byte, 1) < 0 && errno == EINTR) { }
            ::_exit(0);
        }
        ::close(fds[0]);
        m_Release = fds[1];
        if (m_Pid < 0)
            letGo();
    }
    ~CForkedChild()
    {
        letGo();
        reap();
    }
    pid_t pid() const { return m_Pid; }
    // The child ends; left unreaped it stays a zombie until reap().
    void letGo()
    {
        if (m_Release >= 0)
            ::close(m_Release);
        m_Release = -1;
    }
    // Waits until the child has ended, and leaves it unreaped.
    bool waitUntilEnded() const
    {
        siginfo_t info = {};
        int result = -1;
        do
            result = ::waitid(P_PID, id_t(m_Pid), &info, WEXITED | WNOWAIT);
        while (result < 0 && errno == EINTR);
        return result == 0;
    }
    bool reap()
    {
        if (m_Pid <= 0)
            return false;
        int status = 0;
        pid_t result = -1;
        do
            result = ::waitpid(m_Pid, &status, 0);
        while (result < 0 && errno == EINTR);
        m_Pid = 0;
        return result > 0;
    }

private:
    pid_t m_Pid = -1;
    int m_Release = -1;
};

// What /proc tells of a process's state ('Z' for a zombie); 0 when it is gone.
char processState(qint64 pid)
{
    const QByteArray line = TestSupport::readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const int close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() ? line.at(close + 2) : '\0';
}

} // namespace

// The controller against real folders and a fake daemon program (tests/watcher/helper_fakedaemon):
// the fake is copied under names of this run only, so the controller's process search never meets
// a fake of another test run.
class TestDaemonController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void jobText();
    void defaultPlaces();
    void jobFile_data();
    void jobFile();
    void pidFile_data();
    void pidFile();
    void processSearch();
    void lockedPidFileIsKept_data();
    void lockedPidFileIsKept();
    void daemonListening_data();
    void daemonListening();
    void runtimeFolder_data();
    void runtimeFolder();
    void startsDetachedAndOnlyOnce();
    void waitsForALateDaemon();
    void daemonNotUpInTime();
    void daemonEndedBeforeItWasUp();
    void startedDaemonEnded_data();
    void startedDaemonEnded();
    void triggerFileInTheWay();
    void noDaemonProgram();

private:
    CFSDaemonController::Options options(const QString &tag, const QString &programName);
    QString installFake(const QString &name) const;
    // Starts the fake with `folder` as its runtime folder and waits for its pid file.
    qint64 startFake(const QString &program, const QString &folder);
    static qint64 pidInFile(const QString &path);
    static void stopAll(const QString &programName);
    static int modeOf(const QString &path) { return TestSupport::fileMode(path); }

    std::unique_ptr<TestSupport::TempDir> m_Dir;
    QString m_TableFake; // runs through the pid-file table
    QString m_StartFake; // started by the controller
    qint64 m_TablePid = 0;
    int m_Counter = 0;
};

void TestDaemonController::initTestCase()
{
    m_Dir.reset(new TestSupport::TempDir);
    QVERIFY(m_Dir->isValid());
    TestSupport::redirectHome(*m_Dir);
    const QString base = QStringLiteral("qvfake%1").arg(QCoreApplication::applicationPid());
    m_TableFake = base + QStringLiteral("t");
    m_StartFake = base + QStringLiteral("s");
    QVERIFY(!installFake(m_TableFake).isEmpty());
    QVERIFY(!installFake(m_StartFake).isEmpty());
    m_TablePid = startFake(m_Dir->filePath(QStringLiteral("install/bin/")) + m_TableFake,
        m_Dir->filePath(QStringLiteral("tablefake")));
    QVERIFY(m_TablePid > 0);
}

void TestDaemonController::cleanup()
{
    qunsetenv("QV_FAKEDAEMON_DELAY_MS");
    qunsetenv("QV_FAKEDAEMON_EXIT");
    stopAll(m_StartFake);
}

void TestDaemonController::cleanupTestCase()
{
    stopAll(m_TableFake);
    stopAll(m_StartFake);
}

CFSDaemonController::Options TestDaemonController::options(const QString &tag, const QString &programName)
{
    CFSDaemonController::Options o;
    const QString root = m_Dir->filePath(QStringLiteral("%1-%2").arg(tag).arg(m_Counter++));
    o.installFolder = m_Dir->filePath(QStringLiteral("install"));
    o.runtimeFolder = root + QStringLiteral("/run/quorvex/");
    o.jobFolder = root + QStringLiteral("/config/quorvex/jobs/");
    o.programName = programName;
    o.pollIntervalMs = 100;
    return o;
}

QString TestDaemonController::installFake(const QString &name) const
{
    const QString source = QCoreApplication::applicationDirPath() + QStringLiteral("/helper_fakedaemon");
    const QString target = m_Dir->filePath(QStringLiteral("install/bin/")) + name;
    if (!QFileInfo(source).isExecutable() || !QDir().mkpath(QFileInfo(target).absolutePath())
        || !QFile::copy(source, target))
        return QString();
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return target;
}

qint64 TestDaemonController::startFake(const QString &program, const QString &folder)
{
    if (!QDir().mkpath(folder))
        return 0;
    qint64 pid = 0;
    if (!CProcess::startProcessDetached(program, QStringList {folder}, &pid))
        return 0;
    const QString pidFile = folder + QStringLiteral("/fsd.pid");
    QElapsedTimer timer;
    timer.start();
    while (pidInFile(pidFile) != pid && timer.elapsed() < 30000)
        QThread::msleep(20);
    return pidInFile(pidFile) == pid ? pid : 0;
}

qint64 TestDaemonController::pidInFile(const QString &path)
{
    return TestSupport::readFile(path).trimmed().toLongLong();
}

void TestDaemonController::stopAll(const QString &programName)
{
    QList<qint64> pids;
    CProcess::findProcess(programName, pids);
    for (const qint64 pid : pids) {
        CProcess::stopProcess(pid);
        QVERIFY(CProcess::waitForProcessFinished(pid, 30000));
    }
}

void TestDaemonController::jobText()
{
    CFSDaemonController::Options o = options(QStringLiteral("text"), QStringLiteral("QuorvexFSEventsDaemon"));
    o.installFolder = QStringLiteral("/opt/a&b$2/");
    o.runtimeFolder = QStringLiteral("/run/user/7/quorvex/");
    const CFSDaemonController controller(o);
    const QString expected = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                            "<plist version=\"1.0\">\n"
                                            "<dict>\n"
                                            "\t<key>Label</key>\n"
                                            "\t<string>com.quorvex.fseventsdaemon</string>\n"
                                            "\t<key>WorkingDirectory</key>\n"
                                            "\t<string>/opt/a&amp;b$2/bin/</string>\n"
                                            "\t<key>ProgramArguments</key>\n"
                                            "\t<array>\n"
                                            "\t\t<string>/opt/a&amp;b$2/bin/QuorvexFSEventsDaemon</string>\n"
                                            "\t\t<string>/run/user/7/quorvex/</string>\n"
                                            "\t</array>\n"
                                            "\t<key>WatchPaths</key>\n"
                                            "\t<array>\n"
                                            "\t\t<string>/run/user/7/quorvex/fsdaemonTouch</string>\n"
                                            "\t</array>\n"
                                            "</dict>\n"
                                            "</plist>");
    QCOMPARE(controller.jobFileContent(), expected);
    QCOMPARE(controller.daemonProgramPath(), QStringLiteral("/opt/a&b$2/bin/QuorvexFSEventsDaemon"));

    // The install folder with or without its trailing "/" gives the same job.
    o.installFolder.chop(1);
    QCOMPARE(CFSDaemonController(o).jobFileContent(), expected);
}

void TestDaemonController::defaultPlaces()
{
    const CFSDaemonController controller;
    CGlobalData *data = QV2GlobalData();
    QCOMPARE(controller.options().programName, QStringLiteral("QuorvexFSEventsDaemon"));
    QCOMPARE(controller.jobFilePath(), data->getFSEventsDaemonPlistFile(true));
    QCOMPARE(controller.triggerFilePath(), data->getFSEventsDaemonTouchFile(true));
    QCOMPARE(controller.pidFilePath(), data->getFSEventsDaemonPidFile(true));
    QCOMPARE(controller.runtimeFolder(), m_Dir->filePath(QStringLiteral("run/quorvex/")));
    QCOMPARE(controller.jobFilePath(),
        m_Dir->filePath(QStringLiteral("home/.config/quorvex/jobs/com.quorvex.fseventsdaemon.plist")));
    // The daemon program lies beside the main program.
    QCOMPARE(QFileInfo(controller.daemonProgramPath()).absolutePath(),
        QFileInfo(QCoreApplication::applicationFilePath()).absolutePath());
}

enum JobFileCase
{
    eJobMissing,
    eJobEqual,
    eJobEqualPadded,
    eJobOtherInstall,
    eJobUnreadable,
    eJobPipe
};

void TestDaemonController::jobFile_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("equal");
    QTest::addColumn<bool>("installs");
    QTest::newRow("missing") << int(eJobMissing) << false << true;
    QTest::newRow("equal") << int(eJobEqual) << true << true;
    QTest::newRow("equal but for white space at the ends") << int(eJobEqualPadded) << true << true;
    QTest::newRow("other install folder (program moved)") << int(eJobOtherInstall) << false << true;
    // Written anew whatever stands at its name: a folder there goes aside.
    QTest::newRow("unreadable (a folder in its place)") << int(eJobUnreadable) << false << true;
    // Never waited on: a pipe no one writes would hold the start for good.
    QTest::newRow("a pipe in its place") << int(eJobPipe) << false << true;
}

void TestDaemonController::jobFile()
{
    QFETCH(int, kind);
    QFETCH(bool, equal);
    QFETCH(bool, installs);
    const CFSDaemonController::Options o = options(QStringLiteral("job"), m_StartFake);
    CFSDaemonController controller(o);
    const QString path = controller.jobFilePath();
    CFSDaemonController::Options moved = o;
    moved.installFolder = m_Dir->filePath(QStringLiteral("elsewhere"));
    switch (kind) {
    case eJobMissing:
        break;
    case eJobEqual:
        QVERIFY(TestSupport::writeFile(path, controller.jobFileContent().toUtf8()));
        break;
    case eJobEqualPadded:
        QVERIFY(TestSupport::writeFile(path, "\n  \t" + controller.jobFileContent().toUtf8() + "\n\n "));
        break;
    case eJobOtherInstall:
        QVERIFY(TestSupport::writeFile(path, CFSDaemonController(moved).jobFileContent().toUtf8()));
        break;
    case eJobUnreadable:
        QVERIFY(QDir().mkpath(path));
        break;
    case eJobPipe:
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        break;
    }
    TestSupport::LogCapture log;
    QCOMPARE(controller.checkDaemonConfig(), equal);
    if (kind == eJobMissing)
        QVERIFY(log.contains(QStringLiteral("file not found:")));
    if (kind == eJobUnreadable || kind == eJobPipe)
        QVERIFY(log.contains(QStringLiteral("failed to open file for reading:")));

    QCOMPARE(controller.installDaemon(), installs);
    QCOMPARE(controller.checkDaemonConfig(), installs);
    if (!installs)
        return;
    QCOMPARE(modeOf(path), 0600);
    QCOMPARE(modeOf(QFileInfo(path).absolutePath()), 0700);
    QCOMPARE(modeOf(controller.runtimeFolder()), 0700);
    QCOMPARE(modeOf(controller.triggerFilePath()), 0600);
    QVERIFY(!CFSDaemonController(moved).checkDaemonConfig());
    if (kind == eJobUnreadable) {
        const QFileInfo job(path);
        QCOMPARE(job.dir()
                     .entryList(QStringList() << job.fileName() + QStringLiteral(".set-aside*"), QDir::Dirs)
                     .size(),
            1);
    }
}

void TestDaemonController::pidFile_data()
{
    // "%PID" is the pid of a live fake daemon, "%SELF" this test's pid, "%DEAD" the pid of a
    // process that has ended.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("running");
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("empty") << QByteArray("") << false;
    QTest::newRow("garbage") << QByteArray("not a pid\n") << false;
    QTest::newRow("zero") << QByteArray("0\n") << false;
    QTest::newRow("negative") << QByteArray("-42\n") << false;
    QTest::newRow("beyond 64 bits") << QByteArray("99999999999999999999999\n") << false;
    QTest::newRow("very long line") << QByteArray(4096, '7') << false;
    QTest::newRow("dead pid") << QByteArray("%DEAD\n") << false;
    QTest::newRow("live pid of another program") << QByteArray("%SELF\n") << false;
    QTest::newRow("live fake daemon") << QByteArray("%PID\n") << true;
    QTest::newRow("live fake daemon, blanks and more lines") << QByteArray("  %PID \t\nnoise\n") << true;
    QTest::newRow("live fake daemon, NUL after the pid") << QByteArray("%PID\0garbage\n", 13) << true;
    QTest::newRow("live fake daemon, no line break") << QByteArray("%PID") << true;
}

void TestDaemonController::pidFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, running);
    CFSDaemonController controller(options(QStringLiteral("pid"), m_TableFake));
    QVERIFY(controller.prepareRuntimeFolder());
    const QString path = controller.pidFilePath();
    if (!content.isNull()) {
        if (content.contains("%DEAD")) {
            QProcess ended;
            ended.start(
                QCoreApplication::applicationDirPath() + QStringLiteral("/helper_fakedaemon"), QStringList());
            QVERIFY(ended.waitForStarted(30000));
            const qint64 pid = ended.processId();
            QVERIFY(ended.waitForFinished(30000));
            content.replace("%DEAD", QByteArray::number(pid));
        }
        content.replace("%SELF", QByteArray::number(QCoreApplication::applicationPid()));
        content.replace("%PID", QByteArray::number(m_TablePid));
        QVERIFY(TestSupport::writeFile(path, content));
    }
    QCOMPARE(controller.isDaemonRunning(false), running);
    // A pid file that names no daemon of ours is stale and removed; a good one is kept.
    QCOMPARE(QFileInfo::exists(path), running);
    QCOMPARE(controller.checkDaemonRunning(true, 0), running);
    QCOMPARE(controller.checkDaemonRunning(false, 0), !running);
}

void TestDaemonController::processSearch()
{
    // No pid file: only the process search finds the running fake.
    CFSDaemonController controller(options(QStringLiteral("search"), m_TableFake));
    QVERIFY(controller.prepareRuntimeFolder());
    QVERIFY(!controller.isDaemonRunning(false));
    QVERIFY(controller.isDaemonRunning(true));
    CFSDaemonController other(options(QStringLiteral("search"), m_TableFake + QStringLiteral("x")));
    QVERIFY(!other.isDaemonRunning(true));
}

namespace {

// What stands at the daemon's socket path.
enum SocketCase
{
    eSocketNone,
    eSocketFile, // a plain file, no socket
    eSocketEarlierRun, // a socket older than the pid file: a killed daemon's
    eSocketThisRun // a socket made after the pid file
};

// Binds a local socket at `path` (no need to listen: only the file is looked at) and closes it;
// the socket file stays.
bool makeSocketFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (size_t(name.size()) >= sizeof(address.sun_path))
        return false;
    ::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool bound
        = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound;
}

// Moves the file's times `seconds` into the past.
bool age(const QString &path, int seconds)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    timespec times[2] = {info.st_atim, info.st_mtim};
    times[0].tv_sec -= seconds;
    times[1].tv_sec -= seconds;
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

} // namespace

// A daemon on its way up holds its pid file locked before it writes its pid into it (the file is
// empty, or still holds a killed daemon's pid): not running yet, and not stale either. Once
// nobody holds it, it is stale.
void TestDaemonController::lockedPidFileIsKept_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("a killed daemon's pid") << QByteArray("%DEAD\n");
}

void TestDaemonController::lockedPidFileIsKept()
{
    QFETCH(QByteArray, content);
    CFSDaemonController controller(options(QStringLiteral("locked"), m_TableFake));
    QVERIFY(controller.prepareRuntimeFolder());
    const QString path = controller.pidFilePath();
    if (content.contains("%DEAD")) {
        QProcess ended;
        ended.start(
            QCoreApplication::applicationDirPath() + QStringLiteral("/helper_fakedaemon"), QStringList());
        QVERIFY(ended.waitForStarted(30000));
        const qint64 pid = ended.processId();
        QVERIFY(ended.waitForFinished(30000));
        content.replace("%DEAD", QByteArray::number(pid));
    }
    QVERIFY(TestSupport::writeFile(path, content));
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    QVERIFY(fd >= 0);
    QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    QVERIFY(!controller.isDaemonRunning(false));
    QVERIFY(!controller.isDaemonListening(QString()));
    QVERIFY(QFileInfo::exists(path));
    ::close(fd);
    QVERIFY(!controller.isDaemonRunning(false));
    QVERIFY(!QFileInfo::exists(path));
}

// A daemon to connect to: its pid file names a live daemon and its socket is this run's. The
// daemon writes its pid file before it listens, and a killed daemon's socket stays behind.
void TestDaemonController::daemonListening_data()
{
    QTest::addColumn<bool>("pidFile");
    QTest::addColumn<int>("socket");
    QTest::addColumn<bool>("socketPathKnown");
    QTest::addColumn<bool>("listening");
    QTest::newRow("no daemon, its socket") << false << int(eSocketThisRun) << true << false;
    QTest::newRow("daemon, no socket yet") << true << int(eSocketNone) << true << false;
    QTest::newRow("daemon, a plain file there") << true << int(eSocketFile) << true << false;
    QTest::newRow("daemon, an earlier run's socket") << true << int(eSocketEarlierRun) << true << false;
    QTest::newRow("daemon, its socket") << true << int(eSocketThisRun) << true << true;
    QTest::newRow("daemon, no local socket asked for") << true << int(eSocketNone) << false << true;
    QTest::newRow("no daemon, no local socket asked for") << false << int(eSocketNone) << false << false;
}

void TestDaemonController::daemonListening()
{
    QFETCH(bool, pidFile);
    QFETCH(int, socket);
    QFETCH(bool, socketPathKnown);
    QFETCH(bool, listening);
    CFSDaemonController controller(options(QStringLiteral("listening"), m_TableFake));
    QVERIFY(controller.prepareRuntimeFolder());
    const QString path = controller.runtimeFolder() + QStringLiteral("fsevents.sock");
    if (pidFile) {
        QVERIFY(TestSupport::writeFile(controller.pidFilePath(), QByteArray::number(m_TablePid) + '\n'));
        // Whatever stands at the socket path comes after the pid file unless aged below.
        QVERIFY(age(controller.pidFilePath(), 5));
    }
    switch (socket) {
    case eSocketNone:
        break;
    case eSocketFile:
        QVERIFY(TestSupport::writeFile(path, "no socket"));
        break;
    case eSocketEarlierRun:
        QVERIFY(makeSocketFile(path));
        QVERIFY(age(path, 60));
        break;
    case eSocketThisRun:
        QVERIFY(makeSocketFile(path));
        break;
    }
    QCOMPARE(controller.isDaemonListening(socketPathKnown ? path : QString()), listening);
}

enum RuntimeCase
{
    eRunMissing,
    eRunPrivate,
    eRunOpen,
    eRunSymlink,
    eRunFile,
    eRunOtherOwner,
    eRunOpen755,
    eRunSymlinkOtherOwner
};

void TestDaemonController::runtimeFolder_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("missing: created private") << int(eRunMissing) << true;
    QTest::newRow("private already") << int(eRunPrivate) << true;
    QTest::newRow("mode 0757: refused") << int(eRunOpen) << false;
    QTest::newRow("mode 0755: refused") << int(eRunOpen755) << false;
    QTest::newRow("symbolic link: refused") << int(eRunSymlink) << false;
    QTest::newRow("a file: refused") << int(eRunFile) << false;
    QTest::newRow("owned by another user: refused") << int(eRunOtherOwner) << false;
    QTest::newRow("symbolic link to a folder of another user: refused")
        << int(eRunSymlinkOtherOwner) << false;
}

void TestDaemonController::runtimeFolder()
{
    QFETCH(int, kind);
    QFETCH(bool, accepted);
    const CFSDaemonController::Options o = options(QStringLiteral("runtime"), m_StartFake);
    CFSDaemonController controller(o);
    const QString folder = QDir::cleanPath(o.runtimeFolder);
    const QString elsewhere = m_Dir->filePath(QStringLiteral("elsewhere-%1").arg(m_Counter++));
    QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
    switch (kind) {
    case eRunMissing:
        break;
    case eRunPrivate:
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0700) == 0);
        break;
    case eRunOpen:
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0757) == 0);
        break;
    case eRunOpen755:
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        break;
    case eRunSymlinkOtherOwner:
        if (::geteuid() != 0)
            QSKIP("giving a folder another owner needs root");
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(::chmod(QFile::encodeName(elsewhere).constData(), 0755) == 0);
        QVERIFY(::chown(QFile::encodeName(elsewhere).constData(), 65534, 65534) == 0);
        QVERIFY(QFile::link(elsewhere, folder));
        break;
    case eRunSymlink:
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(::chmod(QFile::encodeName(elsewhere).constData(), 0755) == 0);
        QVERIFY(QFile::link(elsewhere, folder));
        break;
    case eRunFile:
        QVERIFY(TestSupport::writeFile(folder, "x"));
        break;
    case eRunOtherOwner:
        if (::geteuid() != 0)
            QSKIP("giving a folder another owner needs root");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0700) == 0);
        QVERIFY(::chown(QFile::encodeName(folder).constData(), 54321, 54321) == 0);
        break;
    }
    TestSupport::LogCapture log;
    QCOMPARE(controller.prepareRuntimeFolder(), accepted);
    if (accepted) {
        QVERIFY(QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink());
        QCOMPARE(modeOf(folder), 0700);
        QVERIFY(controller.installDaemon());
        return;
    }
    QVERIFY(log.contains(QStringLiteral("daemon runtime folder refused")));
    // Nothing is written into a refused folder, and the daemon is not started.
    QVERIFY(!controller.installDaemon());
    QVERIFY(!controller.startDaeamon(1000));
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/fsdaemonTouch")));
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/fakedaemon.args")));
    if (kind == eRunSymlink || kind == eRunSymlinkOtherOwner)
        QCOMPARE(modeOf(elsewhere), 0755);
    if (kind == eRunOpen || kind == eRunOpen755)
        QCOMPARE(modeOf(folder), kind == eRunOpen ? 0757 : 0755);
}

void TestDaemonController::startsDetachedAndOnlyOnce()
{
    const CFSDaemonController::Options o = options(QStringLiteral("start"), m_StartFake);
    CFSDaemonController controller(o);
    QVERIFY(!QFileInfo::exists(controller.runtimeFolder()));
    QVERIFY(controller.startDaeamon(60000));

    // Started as the job says: in the bin folder, with the runtime folder as its one argument.
    const QList<QByteArray> record
        = TestSupport::readFile(controller.runtimeFolder() + QStringLiteral("fakedaemon.args")).split('\n');
    QCOMPARE(record.size(), 3);
    QCOMPARE(QFileInfo(QFile::decodeName(record.at(0))).canonicalFilePath(),
        QFileInfo(controller.binFolder()).canonicalFilePath());
    QCOMPARE(QFile::decodeName(record.at(1)), controller.runtimeFolder());
    QCOMPARE(modeOf(controller.runtimeFolder()), 0700);
    QVERIFY(QFileInfo::exists(controller.triggerFilePath()));
    const qint64 pid = pidInFile(controller.pidFilePath());
    QVERIFY(CProcess::isProcessRunning(pid, m_StartFake));
    QVERIFY(controller.checkDaemonRunning(true, 0));

    // A running daemon is not started again.
    QVERIFY(controller.startDaeamon(60000));
    QVERIFY(controller.triggerDaemonStart());
    QList<qint64> pids;
    QVERIFY(CProcess::findProcess(m_StartFake, pids));
    QCOMPARE(pids, QList<qint64> {pid});

    // Told to stop, it goes, and the wait for a stopped daemon sees it.
    QVERIFY(TestSupport::writeFile(controller.runtimeFolder() + QStringLiteral("fakedaemon.stop"), ""));
    QVERIFY(controller.checkDaemonRunning(false, 60000));
    QVERIFY(CProcess::waitForProcessFinished(pid, 30000));
    QFile::remove(controller.runtimeFolder() + QStringLiteral("fakedaemon.stop"));

    // A pid file left naming another program does not hide that no daemon runs.
    QVERIFY(TestSupport::writeFile(
        controller.pidFilePath(), QByteArray::number(QCoreApplication::applicationPid()) + '\n'));
    QVERIFY(controller.startDaeamon(60000));
    const qint64 second = pidInFile(controller.pidFilePath());
    QVERIFY(second != QCoreApplication::applicationPid());
    QVERIFY(CProcess::isProcessRunning(second, m_StartFake));
}

void TestDaemonController::waitsForALateDaemon()
{
    // The pid file comes a second after the start: the controller keeps checking.
    qputenv("QV_FAKEDAEMON_DELAY_MS", "1000");
    CFSDaemonController controller(options(QStringLiteral("late"), m_StartFake));
    QVERIFY(controller.startDaeamon(60000));
    QVERIFY(CProcess::isProcessRunning(pidInFile(controller.pidFilePath()), m_StartFake));
}

void TestDaemonController::daemonNotUpInTime()
{
    qputenv("QV_FAKEDAEMON_DELAY_MS", "100000");
    CFSDaemonController controller(options(QStringLiteral("slow"), m_StartFake));
    QVERIFY(!controller.startDaeamon(1000));
    QVERIFY(!QFileInfo::exists(controller.pidFilePath()));
}

void TestDaemonController::daemonEndedBeforeItWasUp()
{
    // The bound is long; a daemon that ends at its start fails the start without waiting it out.
    qputenv("QV_FAKEDAEMON_EXIT", "5");
    CFSDaemonController controller(options(QStringLiteral("ended"), m_StartFake));
    TestSupport::LogCapture log;
    const bool started = controller.startDaeamon(600000);
    qunsetenv("QV_FAKEDAEMON_EXIT");
    QVERIFY(!started);
    QVERIFY(log.contains(QStringLiteral("fs events daemon ended before it was up")));
    QVERIFY(!QFileInfo::exists(controller.pidFilePath()));
}

void TestDaemonController::startedDaemonEnded_data()
{
    // What became of the started process, and whether the start takes it for ended.
    QTest::addColumn<QString>("process");
    QTest::addColumn<bool>("ended");
    QTest::newRow("none started") << "none" << false;
    QTest::newRow("live, still bearing its parent's name") << "live" << false;
    QTest::newRow("ended, not reaped (zombie)") << "zombie" << true;
    QTest::newRow("ended and reaped (gone)") << "gone" << true;
}

void TestDaemonController::startedDaemonEnded()
{
    QFETCH(QString, process);
    QFETCH(bool, ended);
    // The daemon program's name is not the test program's: the child's name says nothing yet.
    CStartedProcessController controller(options(QStringLiteral("fork"), m_StartFake));
    std::unique_ptr<CForkedChild> child;
    if (process != QLatin1String("none")) {
        child.reset(new CForkedChild);
        QVERIFY(child->pid() > 0);
        controller.setStartedPid(child->pid());
    }
    const qint64 pid = child ? child->pid() : 0;
    if (process == QLatin1String("live")) {
        QVERIFY(CProcess::isProcessRunning(pid, QString(), QString()));
        QVERIFY(!CProcess::isProcessRunning(pid, m_StartFake, QString()));
    } else if (process == QLatin1String("zombie")) {
        child->letGo();
        QVERIFY(child->waitUntilEnded());
        QCOMPARE(processState(pid), 'Z');
    } else if (process == QLatin1String("gone")) {
        child->letGo();
        QVERIFY(child->reap());
        QCOMPARE(processState(pid), '\0');
    }
    QCOMPARE(controller.startedDaemonEnded(), ended);

    // The start's wait ends early only for an ended process, with its Critical line.
    TestSupport::LogCapture log;
    QVERIFY(!controller.checkDaemonRunning(true, 2 * controller.options().pollIntervalMs));
    QCOMPARE(log.contains(QStringLiteral("fs events daemon ended before it was up")), ended);
}

// The trigger file is made anew whatever stands at its name: a folder there goes aside (kept for the
// person to look at), and the daemon starts.
void TestDaemonController::triggerFileInTheWay()
{
    CFSDaemonController controller(options(QStringLiteral("trigger"), m_StartFake));
    QVERIFY(controller.prepareRuntimeFolder());
    QVERIFY(QDir().mkpath(controller.triggerFilePath() + QStringLiteral("/inside")));
    TestSupport::LogCapture log;
    QVERIFY(controller.startDaeamon(60000));
    QVERIFY(log.contains(QStringLiteral("was not the program's file")));
    QVERIFY(QFileInfo(controller.triggerFilePath()).isFile());
    const QFileInfo trigger(controller.triggerFilePath());
    const QStringList aside = trigger.dir().entryList(
        QStringList() << trigger.fileName() + QStringLiteral(".set-aside*"), QDir::Dirs);
    QCOMPARE(aside.size(), 1);
    QVERIFY(QFileInfo::exists(trigger.dir().filePath(aside.first()) + QStringLiteral("/inside")));
    QList<qint64> pids;
    QVERIFY(CProcess::findProcess(m_StartFake, pids));
}

void TestDaemonController::noDaemonProgram()
{
    // An installation without the daemon program starts without file-system events.
    CFSDaemonController controller(options(QStringLiteral("none"), QStringLiteral("QuorvexFSEventsDaemon")));
    QVERIFY(!QFileInfo::exists(controller.daemonProgramPath()));
    TestSupport::LogCapture log;
    QVERIFY(controller.startDaeamon(60000));
    QVERIFY(log.contains(QStringLiteral("fs events daemon is not available")));
}

QTEST_GUILESS_MAIN(TestDaemonController)
#include "tst_daemoncontroller.moc"
