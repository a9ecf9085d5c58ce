#pragma once

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Process control: starting programs, probing, finding and stopping
// processes by pid. Every call forwards to the platform implementation
// (CProcessPrivate); nothing is remembered between calls.
class CProcess
{
public:
    // Attached child; true when it started within 30 s. The pid goes to `pid`
    // (set to 0 first; null is allowed).
    static bool startProcess(
        const QString &program, const QStringList &arguments, const QString &workingDirectory, qint64 *pid);
    static bool startProcess(const QString &program, const QStringList &arguments, qint64 *pid);
    static bool startProcess(const QString &program, qint64 *pid);

    // Detached child; true when it was started. An empty working folder means
    // the caller's current folder.
    static bool startProcessDetached(
        const QString &program, const QStringList &arguments, const QString &workingDirectory, qint64 *pid);
    static bool startProcessDetached(const QString &program, const QStringList &arguments, qint64 *pid);
    static bool startProcessDetached(const QString &program, qint64 *pid);
    // The same with this process's environment plus `extra` (which wins).
    static bool startProcessDetached(const QString &program, const QStringList &arguments,
        const QString &workingDirectory, const QProcessEnvironment &extra, qint64 *pid);
    // The same with exactly `environment`: nothing of this process's own environment.
    static bool startProcessDetachedIn(const QString &program, const QStringList &arguments,
        const QString &workingDirectory, const QProcessEnvironment &environment, qint64 *pid);

    // The arguments a process was started with (argv[0] first); empty when unknown.
    static QStringList processArguments(qint64 pid);

    // The run state the kernel reports ("S", "D", ...) and the kernel function it
    // waits in, for a report on a process that hangs; empty when it has gone.
    static QString processState(qint64 pid);

    // Sends SIGTERM; true when it was delivered. Does not wait.
    static bool stopProcess(qint64 pid);

    // True when the pid is alive and, for each of name and user that is not
    // empty, the process runs that program (base name of argv[0]) as that user.
    static bool isProcessRunning(
        qint64 pid, const QString &name = QString(), const QString &user = QString());

    // Appends the pids of all processes running `name` (as `user` when given);
    // true when at least one matched. `programFolder` is not used on Linux.
    static bool findProcess(const QString &name, QList<qint64> &pids, const QString &user = QString(),
        const QString &programFolder = QString());

    // Poll every 100 ms (processing the calling thread's events in between);
    // time -1 waits without limit, 0 checks once.
    static bool waitForProcessFinished(qint64 pid, int msecs);
    static bool waitForProcessStarted(qint64 pid, int msecs);
};
