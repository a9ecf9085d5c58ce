#pragma once

#include <QString>
#include <QtGlobal>

// Linux side of the single-instance launcher: another instance of the main
// program runs for this user when the pid folder holds a "qv2_<pid>.pid" file
// whose pid is alive and runs a program whose name contains "Quorvex".
class CQuorvexLauncherLinuxPrivate
{
public:
    // Uses the global data's pid folder.
    CQuorvexLauncherLinuxPrivate();
    // Uses the given pid folder instead (for tools and tests).
    explicit CQuorvexLauncherLinuxPrivate(const QString &pidFolder);
    virtual ~CQuorvexLauncherLinuxPrivate();

    // True when another instance runs; deletes stale pid files on the way.
    bool isInstanceRunning();
    // Liveness of one pid; rewrites its pid file with the program's name.
    bool isProcessRunning(qint64 pid, const QString &pidFilePath);

    // The instance name needs no scoping on Linux: each copies `name` to `out`.
    bool createSystemUniqueName(const QString &name, QString &out);
    bool createDesktopUniqueName(const QString &name, QString &out);
    bool createSessionUniqueName(const QString &name, QString &out);
    bool createTrusteeUniqueName(const QString &name, QString &out);

private:
    QString pidFolder() const;

    QString m_PidFolder;
};
