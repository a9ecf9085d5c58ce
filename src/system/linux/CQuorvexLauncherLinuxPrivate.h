#pragma once

#include "threading/CRefusalLog.h"

#include <QElapsedTimer>
#include <QString>
#include <QtGlobal>

#include <functional>

class QLocalServer;
class QLocalSocket;

// Linux side of the single-instance launcher.
//
// The instance rule: one running instance per user data folder, which in
// normal use is one per user. It rests on two things:
// - a lock file "qv2_instance.lock" in the pid folder, held (flock) for the
//   whole life of the admitted instance. The kernel drops it when the process
//   dies, so a crash never leaves it behind;
// - a local socket, named after the user id (and the data folder), in the
//   user's private runtime folder, on which the admitted instance receives
//   messages from later starts ("Wake up!"). A socket file left by a crashed
//   instance refuses connections; it is removed before listening again.
//
// The older test by pid files ("qv2_<pid>.pid" whose pid is alive and runs a
// program whose name contains "Quorvex") is kept: it also tidies stale pid
// files.
class CQuorvexLauncherLinuxPrivate
{
public:
    // Uses the pid folder and runtime folder handed in (IPlatformPaths, the global data's) and the
    // effective user id.
    CQuorvexLauncherLinuxPrivate();
    // Uses the given pid folder instead (for tools and tests).
    explicit CQuorvexLauncherLinuxPrivate(const QString &pidFolder);
    // Uses the given pid folder, runtime folder and user id (for tests: two
    // instances, or two users, in one process).
    CQuorvexLauncherLinuxPrivate(const QString &pidFolder, const QString &channelFolder, uint userId);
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

    // ---- Instance channel ---------------------------------------------------
    // True when another instance holds the instance for `uniqueName`. When
    // none does, this object claims it at once (lock taken, channel open), so
    // that two processes starting together cannot both be admitted; asking
    // again after a claim answers false.
    bool isInstanceRunning(const QString &uniqueName);
    // Whether this object holds the instance.
    bool isClaimed() const;
    // Whether the claimed instance listens for messages.
    bool isListening() const;
    // Gives the claim up: closes the channel (its socket file goes) and drops the lock.
    void release();

    // Sends `message` to the running instance and waits, at most `timeoutMs`
    // in all, until it confirms receipt. False when there is none, it is not
    // ours, or it did not answer in time.
    bool sendMessage(const QString &uniqueName, const QString &message, int timeoutMs);
    // Called in the claiming thread for every message received.
    void setMessageHandler(std::function<void(const QString &)> handler);

    // The socket path of the channel for `uniqueName`.
    QString serverName(const QString &uniqueName) const;
    uint userId() const { return m_UserId; }

    // Largest message accepted, in bytes (UTF-8).
    static const int cMaxMessageSize;

private:
    enum class LockResult
    {
        eTaken,
        eHeldByOther,
        eUnavailable
    };

    QString pidFolder() const;
    QString channelFolder() const;
    LockResult takeLock();
    void dropLock();
    bool prepareChannelFolder(const QString &folder) const;
    bool probe(const QString &name) const;
    void onNewConnection();
    void accept(QLocalSocket *socket);

    QString m_PidFolder;
    QString m_ChannelFolder;
    uint m_UserId;
    int m_LockFd;
    bool m_Claimed;
    QLocalServer *m_Server;
    std::function<void(const QString &)> m_Handler;
    // Another user's connections are told once per user and interval (the folder keeps them out
    // unless it was opened).
    CRefusalLog m_Refusals;
    QElapsedTimer m_RefusalClock;
};
