// The private database server shared by every database test of one test run.
//
//   qv_dbfixture start <state folder>   makes a new user folder under /tmp (a
//       short socket path), creates the data folder and starts the server
//       through the program's own server control, and writes
//       <state folder>/fixture.ini for the tests (TestDatabase.h);
//   qv_dbfixture stop <state folder>    stops that server and removes its folder.
//
// The start also keeps a copy of the fresh data folder (taken before the first
// start) as a template from which tests that need a server of their own make
// theirs without a cold start.

#include "IniFile/CGlobalData.h"
#include "TestDatabase.h"
#include "app/CDataBase.h"
#include "system/CProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

const char *const cStateFileName = "fixture.ini";
const char *const cTemplateFolderName = "template";

int usage()
{
    std::fprintf(stderr, "usage: qv_dbfixture start|stop <state folder>\n");
    return 2;
}

// Our own output goes to the runner; everything the server and its tools
// inherit goes to a log file, so no server keeps the runner's pipe open.
class Output
{
public:
    explicit Output(const QString &logFile)
        : m_Out(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3))
    {
        const int fd = ::open(QFile::encodeName(logFile).constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        const int null = ::open("/dev/null", O_RDONLY);
        std::fflush(stdout);
        std::fflush(stderr);
        if (fd >= 0) {
            ::dup2(fd, STDOUT_FILENO);
            ::dup2(fd, STDERR_FILENO);
            ::close(fd);
        }
        if (null >= 0) {
            ::dup2(null, STDIN_FILENO);
            ::close(null);
        }
    }
    void print(const QString &text)
    {
        const QByteArray bytes = text.toUtf8() + '\n';
        if (m_Out >= 0 && ::write(m_Out, bytes.constData(), size_t(bytes.size())) < 0)
            return;
    }

private:
    int m_Out;
};

QString tail(const QString &file, int bytes)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    if (f.size() > bytes)
        f.seek(f.size() - bytes);
    return QString::fromUtf8(f.readAll());
}

// Last resort when the orderly stop failed: end every process that works on
// the fixture's data folder (the launcher and the server).
void killProcessesOn(const QString &dataFolder)
{
    for (qint64 pid : TestDatabase::processesOn(dataFolder))
        ::kill(pid_t(pid), SIGKILL);
}

int stop(const QString &stateFolder, Output &out)
{
    const QString stateFile = stateFolder + QLatin1Char('/') + QLatin1String(cStateFileName);
    if (!QFileInfo::exists(stateFile)) {
        out.print(QStringLiteral("database fixture: nothing to stop"));
        return 0;
    }
    QSettings state(stateFile, QSettings::IniFormat);
    const QString home = state.value(QStringLiteral("fixture/home")).toString();
    if (home.isEmpty() || !home.startsWith(QStringLiteral("/tmp/qvdb-"))) {
        out.print(QStringLiteral("database fixture: state file names no fixture folder"));
        QFile::remove(stateFile);
        return 1;
    }
    TestDatabase::useHome(home);
    const QString dataFolder = QV2GlobalData()->getMysqlDataPathUser(true);

    int rc = 0;
    if (!CDataBase::instance()->shutDown(true)) {
        out.print(QStringLiteral("database fixture: orderly stop failed, killing the server"));
        killProcessesOn(dataFolder);
        rc = 1;
    }
    if (!QDir(home).removeRecursively()) {
        out.print(QStringLiteral("database fixture: cannot remove %1").arg(home));
        rc = 1;
    }
    QDir(stateFolder + QLatin1Char('/') + QLatin1String(cTemplateFolderName)).removeRecursively();
    QFile::remove(stateFile);
    out.print(QStringLiteral("database fixture stopped"));
    return rc;
}

int start(const QString &stateFolder, Output &out)
{
    QElapsedTimer timer;
    timer.start();
    const QString stateFile = stateFolder + QLatin1Char('/') + QLatin1String(cStateFileName);
    if (QFileInfo::exists(stateFile)) {
        // In a process of its own: this one's global data must name only the new folder.
        out.print(QStringLiteral("database fixture: state of an earlier run found, stopping that first"));
        QProcess::execute(
            QCoreApplication::applicationFilePath(), QStringList() << QStringLiteral("stop") << stateFolder);
    }

    QByteArray pattern("/tmp/qvdb-XXXXXX");
    if (!::mkdtemp(pattern.data())) {
        out.print(QStringLiteral("database fixture: cannot create a folder under /tmp"));
        return 1;
    }
    const QString home = QFile::decodeName(pattern);
    TestDatabase::useHome(home);

    // Recorded first, so that the stop step cleans up even after a failed start.
    QSettings state(stateFile, QSettings::IniFormat);
    state.setValue(QStringLiteral("fixture/home"), home);
    state.sync();

    CGlobalData *data = QV2GlobalData();
    if (data->getUserAppPath() != home + QStringLiteral("/.qv2/")) {
        out.print(QStringLiteral("database fixture: the user folder is not below %1").arg(home));
        return 1;
    }
    CDataBase *db = CDataBase::instance();
    const QString templateFolder = stateFolder + QLatin1Char('/') + QLatin1String(cTemplateFolderName);
    QDir(templateFolder).removeRecursively();

    // The same steps the start makes on a new user folder, with a copy of the
    // fresh data folder taken before the server first runs on it.
    db->checkIniFile();
    if (!db->checkDataBaseInit()) {
        out.print(QStringLiteral("database fixture: creating the data folder failed:\n")
            + tail(stateFolder + QStringLiteral("/fixture.log"), 4000));
        return 1;
    }
    const qint64 created = timer.elapsed();
    if (!TestDatabase::copyTree(data->getMysqlDataPathUser(true), templateFolder)) {
        out.print(QStringLiteral("database fixture: cannot copy the data folder template"));
        return 1;
    }
    if (!db->startUp()) {
        out.print(QStringLiteral("database fixture: start failed:\n")
            + tail(stateFolder + QStringLiteral("/fixture.log"), 4000)
            + tail(data->getMysqlDataBaseServerLogFilePath(true), 4000));
        db->shutDown(true);
        return 1;
    }
    QString version;
    db->getServerVersion(version);

    state.setValue(
        QStringLiteral("fixture/socket"), data->getMysqlDataPathUser(true) + data->getMysqlSocketName());
    state.setValue(QStringLiteral("fixture/user"), data->DBUserName());
    state.setValue(QStringLiteral("fixture/password"), data->DBPassword());
    state.setValue(QStringLiteral("fixture/database"), data->DBDataBaseName());
    state.setValue(QStringLiteral("fixture/template"), templateFolder);
    state.setValue(QStringLiteral("fixture/version"), version);
    state.sync();
    if (state.status() != QSettings::NoError) {
        out.print(QStringLiteral("database fixture: cannot write %1").arg(stateFile));
        return 1;
    }
    out.print(
        QStringLiteral("database fixture: server %1 on %2, data folder made in %3 ms, running after %4 ms")
            .arg(version, state.value(QStringLiteral("fixture/socket")).toString())
            .arg(created)
            .arg(timer.elapsed()));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
        return usage();
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString stateFolder = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
    if (!QDir().mkpath(stateFolder)) {
        std::fprintf(stderr, "cannot create %s\n", argv[2]);
        return 1;
    }
    Output out(stateFolder + QStringLiteral("/fixture.log"));
    QCoreApplication app(argc, argv);
    if (mode == QLatin1String("start"))
        return start(stateFolder, out);
    if (mode == QLatin1String("stop"))
        return stop(stateFolder, out);
    return usage();
}
