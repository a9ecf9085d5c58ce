#pragma once

#include <QString>

#include <atomic>

// The main program's controller of the file-system events daemon. The daemon runs as the
// current user and is never a child of the main program: the controller keeps the daemon's job
// file up to date, prepares the daemon's private runtime folder and, when the pid file there shows
// no live daemon of ours, starts the daemon detached. It is made on the stack where it is used and
// keeps no state between calls but the list of the daemons this process started.
class CFSDaemonController
{
public:
    // Where the daemon and its files live. Empty values take the installation's defaults, so the
    // start-up passes nothing and tests pass temporary folders.
    struct Options
    {
        // The folder holding bin/ (the daemon program lies in bin/ beside the main program).
        QString installFolder;
        // The daemon's shared folder: trigger file and pid file; the daemon's one argument.
        QString runtimeFolder;
        // The folder of the daemon's job file.
        QString jobFolder;
        // The daemon program's file name; a live daemon runs a program of this name.
        QString programName;
        // Pause between two checks of the pid file while waiting for the daemon.
        int pollIntervalMs = 1000;
        // Set when the program stops: a wait for the daemon ends at its next check. Null: none.
        const std::atomic<bool> *abort = nullptr;
    };

    CFSDaemonController();
    explicit CFSDaemonController(const Options &options);
    virtual ~CFSDaemonController();

    // True when the installed job file equals the job text of this installation (white space at
    // either end aside).
    bool checkDaemonConfig();
    // Prepares the runtime folder and the trigger file and writes the job file; true on success.
    // No privilege is needed.
    bool installDaemon();
    // Touches the trigger file and, when the pid file shows no live daemon of ours, starts the
    // daemon detached; true when both succeeded.
    bool triggerDaemonStart();
    // True when the pid file names a live process of the daemon program owned by the current
    // user; a pid file that does not is stale and removed, unless a process holds it locked (a
    // daemon on its way up, its pid not yet written). With `searchProcesses` the process table is
    // searched as well.
    bool isDaemonRunning(bool searchProcesses);
    // True when the daemon runs (isDaemonRunning without the search) and serves its channels at
    // `socketPath`: a socket of ours stands there, made by this daemon run (not before its pid
    // file: a killed daemon's socket stays until the next one clears it). The daemon writes its
    // pid file before it listens, so a running daemon alone is not yet one to connect to. An empty
    // path (a channel that is no local socket) asks for the running daemon only.
    bool isDaemonListening(const QString &socketPath);
    // Checks the pid file until it shows the wanted state; -1 waits without limit, 0 checks once,
    // any other limit allows max(1, limit / poll interval) checks; a wait ends early once the
    // options' `abort` is set. True when the state was reached.
    bool checkDaemonRunning(bool running, int timeOutMs);
    // Brings the daemon up; true when it runs, or when this installation has no daemon program.
    bool startDaeamon(int timeOutMs);
    // The daemon process this controller started last (triggerDaemonStart); 0 before any.
    qint64 startedPid() const { return m_StartedPid; }
    // Ends the daemon `pid` when it still runs as the daemon program of this user serving this
    // runtime folder: SIGTERM, and SIGKILL once it has not ended within `boundMs`. A start that stops
    // before the main program took its daemon must not leave it running for its first-client bound.
    // True when no such process runs afterwards.
    bool endDaemon(qint64 pid, int boundMs);
    // Ends (endDaemon) every daemon that a controller of this process started and forgets them:
    // the one the start began and any started again while the program ran, when the daemon had
    // gone. A daemon that no main program has reached yet would otherwise outlive the program's
    // stop by its first-client bound. True when none of them runs afterwards.
    bool endBegunDaemons(int boundMs);

    // Creates the runtime folder mode 0700 when missing, and refuses a folder that is a symbolic
    // link, not a folder, owned by another user or open to others (never mended).
    bool prepareRuntimeFolder();
    // Why prepareRuntimeFolder refused the folder last; empty when it did not.
    QString runtimeFolderRefusal() const { return m_RuntimeFolderRefusal; }

    // The job text of this installation.
    QString jobFileContent() const;
    QString daemonProgramPath() const;
    QString binFolder() const;
    QString runtimeFolder() const;
    QString jobFilePath() const;
    QString triggerFilePath() const;
    QString pidFilePath() const;
    const Options &options() const { return m_Options; }

protected:
    // Whether the daemon this controller started last has ended (it never wrote its pid file):
    // its process is gone or a zombie. A live process has not, whatever name it bears yet.
    bool startedDaemonEnded() const;
    // The process the last start made (a test hands in a process of its own).
    void setStartedPid(qint64 pid) { m_StartedPid = pid; }

private:
    Options m_Options;
    // The process the last start made; 0 before any.
    qint64 m_StartedPid = 0;
    QString m_RuntimeFolderRefusal;
};
