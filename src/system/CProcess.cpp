#include "CProcess.h"

#include "CProcess_unix.h"

bool CProcess::startProcess(
    const QString &program, const QStringList &arguments, const QString &workingDirectory, qint64 *pid)
{
    qint64 localPid = 0;
    if (!pid)
        pid = &localPid;
    *pid = 0;
    return CProcessPrivate::startProcess(program, arguments, workingDirectory, pid);
}

bool CProcess::startProcess(const QString &program, const QStringList &arguments, qint64 *pid)
{
    return startProcess(program, arguments, QString(), pid);
}

bool CProcess::startProcess(const QString &program, qint64 *pid)
{
    return startProcess(program, QStringList(), QString(), pid);
}

bool CProcess::startProcessDetached(
    const QString &program, const QStringList &arguments, const QString &workingDirectory, qint64 *pid)
{
    qint64 localPid = 0;
    if (!pid)
        pid = &localPid;
    *pid = 0;
    return CProcessPrivate::startProcessDetached(program, arguments, workingDirectory, pid);
}

bool CProcess::startProcessDetached(const QString &program, const QStringList &arguments, qint64 *pid)
{
    return startProcessDetached(program, arguments, QString(), pid);
}

bool CProcess::startProcessDetached(const QString &program, qint64 *pid)
{
    return startProcessDetached(program, QStringList(), QString(), pid);
}

bool CProcess::startProcessDetached(const QString &program, const QStringList &arguments,
    const QString &workingDirectory, const QProcessEnvironment &extra, qint64 *pid)
{
    qint64 localPid = 0;
    if (!pid)
        pid = &localPid;
    *pid = 0;
    return CProcessPrivate::startProcessDetached(program, arguments, workingDirectory, extra, pid);
}

bool CProcess::startProcessDetachedIn(const QString &program, const QStringList &arguments,
    const QString &workingDirectory, const QProcessEnvironment &environment, qint64 *pid)
{
    qint64 localPid = 0;
    if (!pid)
        pid = &localPid;
    *pid = 0;
    return CProcessPrivate::startProcessDetachedIn(program, arguments, workingDirectory, environment, pid);
}

QStringList CProcess::processArguments(qint64 pid)
{
    return CProcessPrivate::processArguments(pid);
}

QString CProcess::processState(qint64 pid)
{
    return CProcessPrivate::processState(pid);
}

bool CProcess::stopProcess(qint64 pid)
{
    return CProcessPrivate::stopProcess(pid);
}

bool CProcess::isProcessRunning(qint64 pid, const QString &name, const QString &user)
{
    return CProcessPrivate::isProcessRunning(pid, name, user);
}

bool CProcess::findProcess(
    const QString &name, QList<qint64> &pids, const QString &user, const QString &programFolder)
{
    return CProcessPrivate::findProcess(name, pids, user, programFolder);
}

bool CProcess::waitForProcessFinished(qint64 pid, int msecs)
{
    return CProcessPrivate::waitForProcessFinished(pid, msecs);
}

bool CProcess::waitForProcessStarted(qint64 pid, int msecs)
{
    return CProcessPrivate::waitForProcessStarted(pid, msecs);
}
