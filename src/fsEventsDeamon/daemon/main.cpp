// The file-system events daemon: started with the main program's shared data folder as its one
// argument and its working directory set to the folder of its program file. One daemon runs per
// data folder: an exclusive lock on the pid file "fsd.pid" decides, so two daemons started at the
// same moment end with exactly one running, and a second start leaves the running daemon's log
// alone (logging starts only after the check).

#include "CFSEventsDeamon.h"
#include "fsFilter/CFSFilterConfig.h"
#include "system/linux/CFolderTrust.h"
#include "system/linux/CLocalSocketGuard.h"
#include "system/linux/CPrivateFile.h"
#include "threading/CLog.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QtDebug>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const char *const cPidFileName = "fsd.pid";
const char *const cLogFileName = "log.log";
const qint64 cDaemonLogFileBytes = 1024 * 1024;
const int cDaemonKeptLogFiles = 2;

QString withTrailingSlash(QString path)
{
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

} // namespace

// The pid file, held locked for the daemon's whole run.
class CPID
{
public:
    explicit CPID(const QString &pidFile)
        : m_PidFile(pidFile)
        , m_Fd(-1)
    {
    }
    ~CPID()
    {
        if (m_Fd >= 0)
            ::close(m_Fd);
    }

    // Takes the lock; false when another daemon of this data folder holds it.
    bool lock()
    {
        // Another user's file there, or one another name leads to, is not this daemon's to lock or
        // write: it goes aside (no daemon of ours holds a lock on it), and the daemon makes its own.
        m_Fd = CPrivateFile::openAnew(m_PidFile, O_RDWR);
        if (m_Fd < 0) {
            QV_LOG_WARNING << "failed to open pid file" << m_PidFile << "Error:" << errno;
            // Without a pid file nothing tells the daemons apart: this one runs.
            return true;
        }
        if (::flock(m_Fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        ::close(m_Fd);
        m_Fd = -1;
        return false;
    }

    // Writes the process id (the file holds nothing else).
    void create()
    {
        if (!QCoreApplication::instance())
            return;
        const QByteArray text = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
        if (m_Fd < 0 || ::ftruncate(m_Fd, 0) != 0
            || ::pwrite(m_Fd, text.constData(), size_t(text.size()), 0) != text.size()) {
            QV_LOG_WARNING << "failed to save pid file" << m_PidFile;
            return;
        }
        QV_LOG_DEBUG << "pid:" << QCoreApplication::applicationPid() << m_PidFile;
    }

    // Removes the file while the lock is still held.
    void remove()
    {
        if (m_Fd >= 0)
            QFile::remove(m_PidFile);
    }

private:
    QString m_PidFile;
    int m_Fd;
};

// True when another daemon runs for this data folder; on false the caller holds the pid file.
bool isRunning(CPID &pid)
{
    if (pid.lock())
        return false;
    qCritical() << "";
    return true;
}

namespace {

CLog::TLogLevel configuredLevel(const QString &text)
{
    const QString level = text.toLower();
    if (level == QLatin1String("debug"))
        return CLog::eLogDebug;
    if (level == QLatin1String("error"))
        return CLog::eLogCritical;
    return CLog::eLogWarning;
}

// The write end of the pipe a stop signal's handler writes one byte to; -1 before there is one.
volatile int g_StopWriteFd = -1;

void stopSignalHandler(int)
{
    const int fd = g_StopWriteFd;
    const int savedErrno = errno;
    const char byte = 1;
    if (fd < 0 || ::write(fd, &byte, 1) < 0)
        ::_exit(0);
    errno = savedErrno;
}

// SIGTERM (a main program whose start was stopped ends the daemon it began so) and SIGINT end the
// daemon as its last client's going does: the event loop ends, the pid file goes, the log is
// complete. The handler only hands a byte to the loop.
void quitOnStopSignals(QCoreApplication &app)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) {
        QV_LOG_WARNING << "no stop pipe, a stop signal ends the daemon at once:" << qt_error_string(errno);
        return;
    }
    auto *notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [fds] {
        char buffer[16];
        while (::read(fds[0], buffer, sizeof(buffer)) > 0) { }
        QV_LOG_DEBUG << "stop signal: ending";
        QCoreApplication::quit();
    });
    g_StopWriteFd = fds[1];
    struct sigaction action = {};
    action.sa_handler = stopSignalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

// A daemon started detached must not hold its starter's terminal or pipes open.
void detachStandardChannels()
{
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0)
        return;
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::close(null);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("QuorvexFSEventsDaemon"));
    CLog log(QString::fromLatin1(cLogFileName));

    const QStringList args = app.arguments();
    if (args.size() != 2) {
        qvPrintAssert("(args.size() == 2)", __FILE__, __LINE__);
        return 1;
    }
    const QString appDir = withTrailingSlash(QFileInfo(args.at(0)).absolutePath());
    const QString dataDir = withTrailingSlash(QFileInfo(args.at(1)).absoluteFilePath());
    const QString currentPath = withTrailingSlash(QDir::currentPath());

    // The pid file, the log and the socket go here: only into a folder of ours alone, never
    // through a link another user put in its place.
    QString refusal;
    if (!CLocalSocketGuard::preparePrivateFolder(dataDir, &refusal)) {
        qCritical().noquote() << "runtime folder refused:" << dataDir << refusal;
        return 4;
    }

    // Its logs are the user's alone whatever the umask, as the folder they are in. What another user
    // put at the folder's name while the runtime folder stood open (a folder of its own, a link, a
    // pipe) goes aside: the daemon's lines never go there.
    const QString logs = dataDir + QStringLiteral("logs");
    const CFolderTrust::SFinding logsFolder = CFolderTrust::examineOwn(logs);
    QString logsAside;
    const bool logsRefused
        = logsFolder.refused() || (logsFolder.verdict == CFolderTrust::eTrusted && !QFileInfo(logs).isDir());
    if (logsRefused && !CPrivateFile::setAside(logs, &logsAside))
        qWarning().noquote() << "the daemon's log folder" << logs
                             << "is not the daemon's and cannot be set aside";
    if (!QDir(logs).exists())
        CFolderTrust::makeFolders(logs);

    if (!QFile::exists(currentPath + app.applicationName())) {
        qvPrintAssert("QFile::exists(currentPath + app.applicationName())", __FILE__, __LINE__);
        return 2;
    }

    CPID pid(dataDir + QString::fromLatin1(cPidFileName));
    if (isRunning(pid))
        return 0;

    // The log lives in the RAM-backed runtime folder: the configuration sets how much goes there,
    // and each file is bounded tighter than the main program's.
    log.setFileBounds(cDaemonLogFileBytes, cDaemonKeptLogFiles);
    log.startLogging(dataDir + QStringLiteral("logs/"), CLog::eLogWarning, CLog::eChannelFile,
        CLog::eStrategyRotate, true);
    detachStandardChannels();
    // A client that vanished while a frame was on its way must not end the daemon.
    ::signal(SIGPIPE, SIG_IGN);
    quitOnStopSignals(app);

    if (logsRefused)
        QV_LOG_WARNING.noquote() << "the daemon's log folder" << logs
                                 << "was not the daemon's ("
                + (logsFolder.refused() ? CFolderTrust::describe(logsFolder) : QStringLiteral("no folder"))
                + "):"
                                 << (logsAside.isEmpty() ? QStringLiteral("removed")
                                                         : QStringLiteral("set aside as ") + logsAside);
    QV_LOG_DEBUG << "true";
    QV_LOG_DEBUG << "appDir:" << appDir;
    QV_LOG_DEBUG << "dataDir:" << dataDir;
    QV_LOG_DEBUG << "currentPath:" << currentPath;

    pid.create();

    // Before any filter exists: the daemon's resources and filter checks.
    CFSFilterConfig::selectVariant(CFSFilterConfig::eDaemonVariant);
    CFSEventsDeamon *deamon = CSingleton<CFSEventsDeamon>::instance();
    deamon->setDataFolder(dataDir);
    int exitCode = 3;
    if (deamon->initDeamon()) {
        // A marker file in the private runtime folder ("loglevel_debug", as the main program's in
        // its user folder) outranks the configuration: one daemon can be made to tell more.
        log.setLogLevel(CLog::levelFromMarkers(dataDir, configuredLevel(deamon->configuredLogLevel())));
        if (!QMetaObject::invokeMethod(deamon, "start", Qt::QueuedConnection)) {
            QV_LOG_CRITICAL << "failed to start daemon ...";
            deamon->start();
        }
        exitCode = app.exec();
        QV_LOG_DEBUG << "finished with exitCode:" << exitCode;
    }
    log.stopLogging();
    pid.remove();
    return exitCode;
}
