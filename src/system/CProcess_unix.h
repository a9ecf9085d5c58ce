#pragma once

#include <QProcessEnvironment>

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Linux side of CProcess. Liveness comes from kill(pid, 0) (getsid for
// processes of other users); program names and owners come from /proc:
// the base name of argv[0] (comm is cut to 15 characters) and the effective
// uid of /proc/<pid>/status.
class CProcessPrivate
{
public:
    static bool startProcess(
        const QString &program, const QStringList &arguments, const QString &workingDirectory, qint64 *pid);
    static bool startProcessDetached(
        const QString &program, const QStringList &arguments, const QString &workingDirectory, qint64 *pid);
    static bool startProcessDetached(const QString &program, const QStringList &arguments,
        const QString &workingDirectory, const QProcessEnvironment &extra, qint64 *pid);
    static bool startProcessDetachedIn(const QString &program, const QStringList &arguments,
        const QString &workingDirectory, const QProcessEnvironment &environment, qint64 *pid);
    static bool stopProcess(qint64 pid);
    static QStringList processArguments(qint64 pid);
    static QString processState(qint64 pid);
    static bool isProcessRunning(qint64 pid, const QString &name, const QString &user);
    static bool findProcess(
        const QString &name, QList<qint64> &pids, const QString &user, const QString &programFolder);
    static bool waitForProcessFinished(qint64 pid, int msecs);
    static bool waitForProcessStarted(qint64 pid, int msecs);

    // The probe of the liveness test: kill(pid, 0), with getsid() when the
    // process belongs to someone else. A zombie has ended and is not alive.
    static bool isPidAlive(qint64 pid);

    // The program a process runs: the base name of argv[0], or the kernel's
    // name for processes without a command line. Empty when the process is gone.
    static QString programName(qint64 pid);
    // The user name of the process's effective uid (the uid in decimal when
    // the account has no name); empty when the process is gone.
    static QString processUser(qint64 pid);
    // Whether /proc reports the process as a zombie (ended, not yet reaped).
    static bool isZombie(qint64 pid);
    // The name of a uid, or the uid in decimal when it has none.
    static QString userName(uint uid);

private:
    static bool checkProcessRunning(qint64 pid, bool awaitRunning, int msecs);
};
