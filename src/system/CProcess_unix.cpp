#include "CProcess_unix.h"

#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

const int cStartTimeoutMs = 30000;
const int cPollIntervalMs = 100;

QByteArray readProcFile(qint64 pid, const char *name)
{
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

bool isAllDigits(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// The state letter of /proc/<pid>/stat ("pid (comm) S ..."; comm may hold
// blanks and ')'); 0 when the process has gone.
char runState(qint64 pid)
{
    const QByteArray stat = readProcFile(pid, "stat");
    const int close = stat.lastIndexOf(')');
    if (close < 0 || close + 2 >= stat.size())
        return 0;
    return stat.at(close + 2);
}

} // namespace

bool CProcessPrivate::startProcessDetached(
    const QString &program, const QStringList &arguments, const QString &workingDirectory, qint64 *pid)
{
    if (program.isEmpty())
        return false;
    // Arguments go to the program one by one; no shell ever sees them.
    return QProcess::startDetached(program, arguments, workingDirectory, pid);
}

bool CProcessPrivate::startProcessDetached(const QString &program, const QStringList &arguments,
    const QString &workingDirectory, const QProcessEnvironment &extra, qint64 *pid)
{
    if (program.isEmpty())
        return false;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(extra);
    return startProcessDetachedIn(program, arguments, workingDirectory, environment, pid);
}

bool CProcessPrivate::startProcessDetachedIn(const QString &program, const QStringList &arguments,
    const QString &workingDirectory, const QProcessEnvironment &environment, qint64 *pid)
{
    if (program.isEmpty())
        return false;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingDirectory);
    process.setProcessEnvironment(environment);
    return process.startDetached(pid);
}

bool CProcessPrivate::startProcess(
    const QString &program, const QStringList &arguments, const QString &workingDirectory, qint64 *pid)
{
    if (program.isEmpty())
        return false;
    // The child outlives this call: its process object stays with it, drains its
    // output (so a chatty child never blocks on a full pipe) and goes away once
    // the child has ended and been reaped.
    QProcess *process = new QProcess();
    if (!workingDirectory.isEmpty())
        process->setWorkingDirectory(workingDirectory);
    process->start(program, arguments, QIODevice::ReadWrite);
    if (!process->waitForStarted(cStartTimeoutMs)) {
        delete process;
        return false;
    }
    QObject::connect(process, &QProcess::readyReadStandardOutput, process,
        [process]() { process->readAllStandardOutput(); });
    QObject::connect(process, &QProcess::readyReadStandardError, process,
        [process]() { process->readAllStandardError(); });
    QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), process,
        &QObject::deleteLater);
    *pid = process->processId();
    return true;
}

bool CProcessPrivate::stopProcess(qint64 pid)
{
    if (pid <= 0)
        return false;
    errno = 0;
    const int rc = ::kill(static_cast<pid_t>(pid), SIGTERM);
    const int err = errno;
    QV_LOG_DEBUG << qPrintable(
        QStringLiteral("kill pid:%1 signal:%2 returned %3 err: %4").arg(pid).arg(SIGTERM).arg(rc).arg(err));
    return rc >= 0;
}

bool CProcessPrivate::isPidAlive(qint64 pid)
{
    if (pid <= 0)
        return false;
    errno = 0;
    const int rc = ::kill(static_cast<pid_t>(pid), 0);
    const int err = errno;
    QV_LOG_DEBUG << qPrintable(QStringLiteral("kill pid:%1 signal:%2 returned %3 err: %4")
                                   .arg(pid)
                                   .arg(0)
                                   .arg(rc)
                                   .arg(qt_error_string(err)));
    if (rc != 0) {
        if (err != EPERM)
            return false;
        // The process exists but belongs to someone else.
        errno = 0;
        const pid_t sid = ::getsid(static_cast<pid_t>(pid));
        const int sidErr = errno;
        QV_LOG_DEBUG << qPrintable(
            QStringLiteral("getsid pid:%1 returned %2 err: %3").arg(pid).arg(sid).arg(sidErr));
        if (sid == -1)
            return false;
    }
    // kill() still reaches a process that has ended but was not reaped yet.
    if (isZombie(pid)) {
        QV_LOG_DEBUG << "pid" << pid << "has ended (zombie)";
        return false;
    }
    return true;
}

bool CProcessPrivate::isProcessRunning(qint64 pid, const QString &name, const QString &user)
{
    if (!isPidAlive(pid))
        return false;
    if (name.isEmpty() && user.isEmpty())
        return true;

    const QString command = programName(pid);
    const QString owner = processUser(pid);
    if (command.isEmpty() || owner.isEmpty())
        return false; // it ended while we looked

    bool result = true;
    if (!name.isEmpty())
        result = (name == command);
    if (!user.isEmpty() && result)
        result = (user == owner);
    return result;
}

bool CProcessPrivate::findProcess(
    const QString &name, QList<qint64> &pids, const QString &user, const QString &programFolder)
{
    Q_UNUSED(programFolder)
    if (name.isEmpty())
        return false;

    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    bool found = false;
    for (const QString &entry : entries) {
        if (!isAllDigits(entry))
            continue;
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok || pid <= 0)
            continue;
        // Processes may end at any moment during the walk: a vanished one simply
        // yields no name and no match.
        if (programName(pid) != name)
            continue;
        if (!user.isEmpty() && processUser(pid) != user)
            continue;
        if (isZombie(pid))
            continue;
        found = true;
        pids.append(pid);
    }
    return found;
}

QString CProcessPrivate::programName(qint64 pid)
{
    if (pid <= 0)
        return QString();
    const QByteArray cmdline = readProcFile(pid, "cmdline");
    const int end = cmdline.indexOf('\0');
    const QByteArray argv0 = end >= 0 ? cmdline.left(end) : cmdline;
    if (!argv0.isEmpty()) {
        const int slash = argv0.lastIndexOf('/');
        const QByteArray base = slash >= 0 ? argv0.mid(slash + 1) : argv0;
        if (!base.isEmpty())
            return QFile::decodeName(base);
    }
    // Kernel threads and zombies have no command line; the kernel's name is all there is.
    QByteArray comm = readProcFile(pid, "comm");
    if (comm.endsWith('\n'))
        comm.chop(1);
    return QFile::decodeName(comm);
}

QStringList CProcessPrivate::processArguments(qint64 pid)
{
    QStringList arguments;
    if (pid <= 0)
        return arguments;
    QByteArray cmdline = readProcFile(pid, "cmdline");
    if (cmdline.endsWith('\0'))
        cmdline.chop(1);
    if (cmdline.isEmpty())
        return arguments;
    for (const QByteArray &argument : cmdline.split('\0'))
        arguments << QFile::decodeName(argument);
    return arguments;
}

QString CProcessPrivate::processState(qint64 pid)
{
    if (pid <= 0)
        return QString();
    const char letter = runState(pid);
    if (!letter)
        return QString();
    QString state = QString(QLatin1Char(letter));
    const QByteArray waitsIn = readProcFile(pid, "wchan").trimmed();
    if (!waitsIn.isEmpty() && waitsIn != "0")
        state += QStringLiteral(" in ") + QString::fromLatin1(waitsIn);
    return state;
}

QString CProcessPrivate::userName(uint uid)
{
    struct passwd pwd;
    struct passwd *result = nullptr;
    char buffer[4096];
    if (::getpwuid_r(static_cast<uid_t>(uid), &pwd, buffer, sizeof(buffer), &result) == 0 && result
        && result->pw_name)
        return QString::fromLocal8Bit(result->pw_name);
    return QString::number(uid);
}

QString CProcessPrivate::processUser(qint64 pid)
{
    if (pid <= 0)
        return QString();
    const QByteArray status = readProcFile(pid, "status");
    if (status.isEmpty())
        return QString();
    for (const QByteArray &line : status.split('\n')) {
        if (!line.startsWith("Uid:"))
            continue;
        // Uid: real effective saved filesystem
        const QList<QByteArray> fields = line.mid(4).simplified().split(' ');
        QV_PRINT_ASSERT(fields.size() >= 2);
        if (fields.size() < 2)
            return QString();
        bool ok = false;
        const uint uid = fields.at(1).toUInt(&ok);
        QV_PRINT_ASSERT(ok);
        if (!ok)
            return QString();
        return userName(uid);
    }
    return QString();
}

bool CProcessPrivate::isZombie(qint64 pid)
{
    return runState(pid) == 'Z';
}

bool CProcessPrivate::checkProcessRunning(qint64 pid, bool awaitRunning, int msecs)
{
    auto check = [pid]() { return isProcessRunning(pid, QString(), QString()); };
    auto pause = []() {
        QThread::msleep(cPollIntervalMs);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    };

    bool running = check();
    if (msecs == -1) {
        while (running != awaitRunning) {
            pause();
            running = check();
        }
        running = check();
    } else if (msecs != 0) {
        int tries = msecs / cPollIntervalMs;
        if (tries < 1)
            tries = 1;
        for (int i = 1; i < tries && running != awaitRunning; ++i) {
            pause();
            running = check();
        }
    }
    return awaitRunning ? running : !running;
}

bool CProcessPrivate::waitForProcessFinished(qint64 pid, int msecs)
{
    return checkProcessRunning(pid, false, msecs);
}

bool CProcessPrivate::waitForProcessStarted(qint64 pid, int msecs)
{
    return checkProcessRunning(pid, true, msecs);
}
