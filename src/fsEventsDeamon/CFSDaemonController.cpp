#include "CFSDaemonController.h"

#include "IniFile/CGlobalData.h"
#include "fsapi/CWholeFile.h"
#include "system/CProcess.h"
#include "system/CProcess_unix.h"
#include "system/linux/CFolderTrust.h"
#include "system/linux/CLocalSocketGuard.h"
#include "system/linux/CPrivateFile.h"
#include "threading/LogMessageTemplate.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// The job text: "$1" is the install folder, "$2" the runtime folder (both without a trailing
// "/"), "$3" the daemon program's name, "$4" the trigger file's name.
const char *const cJobTemplate = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                 "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                 "<plist version=\"1.0\">\n"
                                 "<dict>\n"
                                 "\t<key>Label</key>\n"
                                 "\t<string>com.quorvex.fseventsdaemon</string>\n"
                                 "\t<key>WorkingDirectory</key>\n"
                                 "\t<string>$1/bin/</string>\n"
                                 "\t<key>ProgramArguments</key>\n"
                                 "\t<array>\n"
                                 "\t\t<string>$1/bin/$3</string>\n"
                                 "\t\t<string>$2/</string>\n"
                                 "\t</array>\n"
                                 "\t<key>WatchPaths</key>\n"
                                 "\t<array>\n"
                                 "\t\t<string>$2/$4</string>\n"
                                 "\t</array>\n"
                                 "</dict>\n"
                                 "</plist>\n";

// A pid is a short decimal number; a longer first line is no pid.
const qint64 cMaxPidLineLength = 64;
// The job file is a few hundred bytes; more is no job file of ours.
const qint64 cMaxJobFileBytes = 64 * 1024;

const QFileDevice::Permissions cPrivateFolder
    = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Whether some process holds a lock on the file: the daemon holds its pid file locked from
// before it writes its pid until it ends. /proc/locks names each locked file by its device (hex
// major:minor) and inode; looking there takes no lock that a starting daemon could meet.
bool isLockedFile(const QString &path)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    const QByteArray id = ' ' + QByteArray::number(major(info.st_dev), 16).rightJustified(2, '0') + ':'
        + QByteArray::number(minor(info.st_dev), 16).rightJustified(2, '0') + ':'
        + QByteArray::number(quint64(info.st_ino)) + ' ';
    // Read whole: a /proc file shows a size of 0, so no end can be told before the read.
    QFile locks(QStringLiteral("/proc/locks"));
    return locks.open(QIODevice::ReadOnly) && locks.readAll().contains(id);
}

QString withoutTrailingSlash(QString path)
{
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// Fills "$1".."$9" in one pass, so a value holding "$2" is never replaced again.
QString fillPlaceHolders(const QString &text, const QStringList &values)
{
    QString result;
    result.reserve(text.size() + 256);
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('$') && i + 1 < text.size()) {
            const int index = text.at(i + 1).digitValue() - 1;
            if (index >= 0 && index < values.size()) {
                result += values.at(index);
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}

QString currentUserName()
{
    return CProcessPrivate::userName(uint(::geteuid()));
}

// Every daemon process a controller of this program started, at the start or later when the
// daemon had gone: the program's stop ends those still running (endBegunDaemons).
QMutex g_BegunLock;
QList<qint64> g_BegunPids;

} // namespace

CFSDaemonController::CFSDaemonController()
    : CFSDaemonController(Options())
{
}

CFSDaemonController::CFSDaemonController(const Options &options)
    : m_Options(options)
{
    CGlobalData *data = QV2GlobalData();
    if (m_Options.installFolder.isEmpty())
        m_Options.installFolder = data->installDir();
    if (m_Options.runtimeFolder.isEmpty())
        m_Options.runtimeFolder = data->getQuorvexApplicationSupportFolder();
    if (m_Options.jobFolder.isEmpty())
        m_Options.jobFolder = data->getLaunchDaemonFolder();
    if (m_Options.programName.isEmpty())
        m_Options.programName = data->getFSEventsDaemonExeName();
    if (m_Options.pollIntervalMs < 1)
        m_Options.pollIntervalMs = 1;
}

CFSDaemonController::~CFSDaemonController() = default;

QString CFSDaemonController::binFolder() const
{
    return withoutTrailingSlash(m_Options.installFolder) + QStringLiteral("/bin/");
}

QString CFSDaemonController::daemonProgramPath() const
{
    return binFolder() + m_Options.programName;
}

QString CFSDaemonController::runtimeFolder() const
{
    return withoutTrailingSlash(m_Options.runtimeFolder) + QLatin1Char('/');
}

QString CFSDaemonController::jobFilePath() const
{
    return withoutTrailingSlash(m_Options.jobFolder) + QLatin1Char('/')
        + QV2GlobalData()->getFSEventsDaemonPlistFile(false);
}

QString CFSDaemonController::triggerFilePath() const
{
    return runtimeFolder() + QV2GlobalData()->getFSEventsDaemonTouchFile(false);
}

QString CFSDaemonController::pidFilePath() const
{
    return runtimeFolder() + QV2GlobalData()->getFSEventsDaemonPidFile(false);
}

QString CFSDaemonController::jobFileContent() const
{
    // The values are XML text: a folder name holding '&' or '<' must not break the job file.
    const QStringList values = {withoutTrailingSlash(m_Options.installFolder).toHtmlEscaped(),
        withoutTrailingSlash(m_Options.runtimeFolder).toHtmlEscaped(), m_Options.programName.toHtmlEscaped(),
        QV2GlobalData()->getFSEventsDaemonTouchFile(false).toHtmlEscaped()};
    return fillPlaceHolders(QString::fromUtf8(cJobTemplate), values).trimmed();
}

bool CFSDaemonController::checkDaemonConfig()
{
    const QString path = QFileInfo(jobFilePath()).absoluteFilePath();
    if (!QFileInfo::exists(path)) {
        QV_LOG_WARNING << "file not found:" << path;
        return false;
    }
    // Read only as a plain file of ours, never waiting on a pipe at its name: what is not the
    // program's file is written anew.
    CFolderTrust::SFinding refusal;
    const int fd = CPrivateFile::open(path, O_RDONLY, &refusal);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        QV_LOG_WARNING.noquote() << "failed to open file for reading:" << path
                                 << (refusal.refused() ? CFolderTrust::describe(refusal) : QString());
        return false;
    }
    const QString installed = QString::fromUtf8(file.read(cMaxJobFileBytes)).trimmed();
    return installed == jobFileContent();
}

bool CFSDaemonController::prepareRuntimeFolder()
{
    const QString folder = withoutTrailingSlash(m_Options.runtimeFolder);
    // The daemon's pid file, trigger and socket go here: a folder that is not ours alone, or a
    // link that would lead them elsewhere, is never used, and never mended either.
    QString reason;
    if (!CLocalSocketGuard::preparePrivateFolder(folder, &reason)) {
        QV_LOG_WARNING << "daemon runtime folder refused:" << folder << reason;
        m_RuntimeFolderRefusal = reason;
        return false;
    }
    m_RuntimeFolderRefusal.clear();
    return true;
}

bool CFSDaemonController::installDaemon()
{
    if (!prepareRuntimeFolder())
        return false;
    const QString trigger = triggerFilePath();
    // Written anew: what another user put at its name while the folder stood open goes aside.
    const int fd = CPrivateFile::openAnew(trigger, O_WRONLY);
    if (fd < 0) {
        QV_LOG_WARNING << "failed to create" << trigger << qt_error_string(errno);
        return false;
    }
    ::close(fd);

    const QString jobFile = jobFilePath();
    const QString jobFolder = QFileInfo(jobFile).absolutePath();
    // ~/.config and the folders below it get the user's own mode whatever the umask.
    if (!CFolderTrust::makeFolders(jobFolder) || !QFile::setPermissions(jobFolder, cPrivateFolder)) {
        QV_LOG_WARNING << "failed to create the job folder" << jobFolder;
        return false;
    }
    const QByteArray content = jobFileContent().toUtf8() + '\n';
    const CWholeFile::TResult written = CWholeFile::write(jobFile, content, CWholeFile::eOwnerOnly);
    if (!written) {
        QV_LOG_WARNING << "failed to write the daemon's job file" << jobFile << written.reason;
        return false;
    }
    return true;
}

bool CFSDaemonController::triggerDaemonStart()
{
    const QString trigger = QFileInfo(triggerFilePath()).absoluteFilePath();
    const int fd = CPrivateFile::openAnew(trigger, O_WRONLY | O_TRUNC);
    if (fd < 0) {
        QV_LOG_WARNING << "failed to touch file" << trigger << qt_error_string(errno);
        return false;
    }
    ::close(fd);
    if (isDaemonRunning(false))
        return true;
    // The daemon's one argument is its runtime folder; no shell ever sees the paths.
    const QString program = daemonProgramPath();
    qint64 pid = 0;
    if (!CProcess::startProcessDetached(program, QStringList {runtimeFolder()}, binFolder(), &pid)) {
        QV_LOG_CRITICAL << "failed to start" << program;
        return false;
    }
    m_StartedPid = pid;
    {
        QMutexLocker locker(&g_BegunLock);
        g_BegunPids.append(pid);
    }
    QV_LOG_DEBUG << "fs events daemon started, pid" << pid;
    return true;
}

bool CFSDaemonController::isDaemonRunning(bool searchProcesses)
{
    const QString user = currentUserName();
    const QString pidPath = QFileInfo(pidFilePath()).absoluteFilePath();
    // Read only as a plain file of ours, opened without following a link or waiting: a pipe another
    // user put there while the folder stood open would hold the start, and names no daemon anyway.
    CFolderTrust::SFinding refusal;
    const int fd = CPrivateFile::open(pidPath, O_RDONLY, &refusal);
    if (fd >= 0 || refusal.refused()) {
        QByteArray line;
        if (fd >= 0) {
            QFile pidFile;
            if (pidFile.open(fd, QIODevice::ReadOnly | QIODevice::Text, QFileDevice::AutoCloseHandle))
                line = pidFile.readLine(cMaxPidLineLength + 1);
            else
                ::close(fd);
        }
        const int nul = line.indexOf('\0');
        if (nul >= 0)
            line.truncate(nul);
        bool ok = false;
        const qint64 pid = line.size() <= cMaxPidLineLength ? line.trimmed().toLongLong(&ok, 10) : 0;
        if (ok && pid > 0 && CProcess::isProcessRunning(pid, m_Options.programName, user))
            return true;
        // Names no daemon of ours: stale, unless a daemon on its way up holds it locked (it takes
        // the file before its pid is in it, and a killed daemon's pid may still be there). What is
        // not the daemon's file goes aside: the daemon makes its own.
        if (refusal.refused()) {
            QString where;
            if (CPrivateFile::setAside(pidPath, &where, &refusal))
                QV_LOG_WARNING.noquote()
                    << "the daemon's pid file" << pidPath
                    << "was not the program's file (" + CFolderTrust::describe(refusal) + "):"
                    << (where.isEmpty() ? QStringLiteral("removed")
                                        : QStringLiteral("set aside as ") + where);
            else if (errno != EAGAIN)
                QV_LOG_WARNING << "failed to remove old pid file:" << pidPath << qt_error_string(errno);
        } else if (!isLockedFile(pidPath) && !QFile::remove(pidPath)) {
            QV_LOG_WARNING << "failed to remove old pid file:" << pidPath;
        }
    }
    if (!searchProcesses)
        return false;
    QList<qint64> pids;
    return CProcess::findProcess(m_Options.programName, pids, user) && !pids.isEmpty();
}

bool CFSDaemonController::isDaemonListening(const QString &socketPath)
{
    if (!isDaemonRunning(false))
        return false;
    if (socketPath.isEmpty())
        return true;
    struct stat pid = {};
    struct stat socket = {};
    if (::lstat(QFile::encodeName(QFileInfo(pidFilePath()).absoluteFilePath()).constData(), &pid) != 0
        || ::lstat(QFile::encodeName(socketPath).constData(), &socket) != 0)
        return false;
    if (!S_ISSOCK(socket.st_mode) || socket.st_uid != ::geteuid())
        return false;
    // File times are as coarse as the kernel's clock tick: a socket made in the tick of the pid
    // file's write shows the same time, and an earlier run's socket is always older.
    if (socket.st_mtim.tv_sec != pid.st_mtim.tv_sec)
        return socket.st_mtim.tv_sec > pid.st_mtim.tv_sec;
    return socket.st_mtim.tv_nsec >= pid.st_mtim.tv_nsec;
}

bool CFSDaemonController::checkDaemonRunning(bool running, int timeOutMs)
{
    auto pause = [this]() {
        QThread::msleep(ulong(m_Options.pollIntervalMs));
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    };
    const auto aborted = [this]() { return m_Options.abort && m_Options.abort->load(); };
    bool state = isDaemonRunning(false);
    if (timeOutMs == -1) {
        while (state != running && !aborted()) {
            pause();
            state = isDaemonRunning(false);
        }
        return isDaemonRunning(false) == running;
    }
    if (timeOutMs == 0)
        return state == running;
    const int checks = qMax(1, timeOutMs / m_Options.pollIntervalMs);
    for (int made = 1; state != running && made < checks && !aborted(); ++made) {
        // A daemon that ended before it was up will not come: no reason to wait out the bound.
        if (running && startedDaemonEnded()) {
            state = isDaemonRunning(false);
            if (state != running)
                QV_LOG_CRITICAL << "fs events daemon ended before it was up, pid" << m_StartedPid;
            return state == running;
        }
        pause();
        state = isDaemonRunning(false);
    }
    return state == running;
}

bool CFSDaemonController::startedDaemonEnded() const
{
    if (m_StartedPid <= 0)
        return false;
    // Only gone or a zombie counts: until its exec the started process still bears its parent's
    // name (a slow start shows that for a while), and a pid taken again this soon is not a case.
    if (!CProcess::isProcessRunning(m_StartedPid, QString(), QString()))
        return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(m_StartedPid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.read(512);
    // "pid (name) state ...": the name may hold anything, the state follows its last ')'.
    const int close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() && line.at(close + 2) == 'Z';
}

bool CFSDaemonController::endDaemon(qint64 pid, int boundMs)
{
    const auto serves = [this, pid]() {
        if (!CProcess::isProcessRunning(pid, m_Options.programName, currentUserName()))
            return false;
        const QStringList arguments = CProcess::processArguments(pid);
        return arguments.size() >= 2
            && QDir::cleanPath(arguments.at(1)) == QDir::cleanPath(withoutTrailingSlash(runtimeFolder()));
    };
    // Gone, or a zombie its new parent has not reaped yet.
    const auto ended = [pid]() {
        const QString state = CProcess::processState(pid);
        return !CProcess::isProcessRunning(pid, QString(), QString()) || state.startsWith(QLatin1Char('Z'));
    };
    if (pid <= 0 || !serves())
        return true;
    QV_LOG_DEBUG << "ending the fs events daemon this start began, pid" << pid;
    ::kill(pid_t(pid), SIGTERM);
    const auto waitEnded = [&](int bound) {
        QElapsedTimer clock;
        clock.start();
        while (!ended()) {
            if (clock.elapsed() >= bound)
                return false;
            QThread::msleep(20);
        }
        return true;
    };
    if (waitEnded(boundMs))
        return true;
    QV_LOG_WARNING << "the fs events daemon did not end on SIGTERM, killed, pid" << pid;
    ::kill(pid_t(pid), SIGKILL);
    return waitEnded(boundMs);
}

bool CFSDaemonController::endBegunDaemons(int boundMs)
{
    QList<qint64> pids;
    {
        QMutexLocker locker(&g_BegunLock);
        pids.swap(g_BegunPids);
    }
    bool allEnded = true;
    for (qint64 pid : qAsConst(pids))
        allEnded = endDaemon(pid, boundMs) && allEnded;
    return allEnded;
}

bool CFSDaemonController::startDaeamon(int timeOutMs)
{
    const QString program = daemonProgramPath();
    const QFileInfo programInfo(program);
    if (!programInfo.isFile() || !programInfo.isExecutable()) {
        // This installation has no daemon program yet: the program runs without file-system events.
        QV_LOG_WARNING << "fs events daemon is not available, started without it:" << program;
        return true;
    }
    if (!prepareRuntimeFolder())
        return false;
    // Only the pid file in this program's own runtime folder names its daemon: a daemon of the same
    // user serving another runtime folder (another installation, a test device) is not ours.
    if (isDaemonRunning(false))
        return true;

    const QString trigger = QFileInfo(triggerFilePath()).absoluteFilePath();
    if (!QFileInfo::exists(trigger)) {
        QV_LOG_WARNING << "file not found:" << trigger;
        if (!installDaemon() || !QFileInfo::exists(trigger)) {
            QV_LOG_WARNING << "unable to trigger daemon start, failed to create:" << trigger;
            return false;
        }
    }
    // A started daemon has the whole bound: on a loaded machine its start takes its time, and
    // one that ends early is seen at once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (triggerDaemonStart())
            return checkDaemonRunning(true, timeOutMs);
    }
    return false;
}
