#pragma once

#include "threading/CSingleton.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class CDataBasePrivate;
class CRepeatedLines;

// The one controller of the program's private database server: it creates the
// data folder on the first start, starts the server and waits until it
// answers, tells whether it runs, stops it, reads the server's and the client
// library's versions, and backs up, restores and repairs the server's files.
//
// Nothing about the server's state is kept between calls (except whether a
// start-up backup was made, and why the last start failed): every call probes
// the pid file, the process table and the socket anew, so a server left
// running by an earlier run is found and used. Everything runs on the calling
// thread and blocks it.
class CDataBase : public QObject, public CSingleton<CDataBase>
{
    Q_OBJECT
    friend class CSingleton<CDataBase>;

public:
    ~CDataBase() override;

    // ---- Server control -----------------------------------------------------
    // Starts the server unless one of this data folder runs and answers; true
    // once it answers. A server of this data folder that does not answer
    // within the start bound (a hung one, or one left by a killed program) is
    // ended first. A failed start leaves its cause in lastStartError(). A start under way ends
    // early once the flag of abandonStartsWhen() is set.
    bool startUp();
    // The program's stop: once `flag` is set, a start under way (startUp()) is abandoned at its next
    // step or wait, and what it started is ended. Null: none.
    void abandonStartsWhen(const std::atomic<bool> *flag) { m_StartAbort = flag; }
    // The server of a running program went: starts it again as startUp does, but never makes a
    // new data folder nor takes the start-up backup. A start under way ends early once `abort`
    // (when given) is set. Runs on any one thread at a time.
    bool startAgain(const std::atomic<bool> *abort = nullptr);
    // Why the last start failed, as the server or the start steps told it; empty after a good start.
    QString lastStartError() const { return m_LastStartError; }
    // Where the last start set aside what it found at the option file's name (the log says why),
    // for the person to be told once; empty when it found the program's own file or none.
    QString lastSetAside() const { return m_LastSetAside; }
    // Whether the last start failed because the disk of the data folder is full.
    bool lastStartFoundDiskFull() const { return m_LastStartDiskFull; }
    // Whether the last start was refused: a program, folder or file it would have run or handed to
    // the server was not the system's or the user's alone. Nothing ran, and no server of this data
    // folder was left running.
    bool lastStartRefused() const { return m_LastStartRefused; }
    // Whether the last start was abandoned because the program stops (its abort flag was set).
    bool lastStartAbandoned() const { return m_LastStartAbandoned; }
    // Whether a server of this user on this data folder runs.
    bool isRunning();
    // Whether a launcher of ours runs on this data folder (it starts its server again when that
    // ends).
    bool isLauncherRunning();
    // Stops the server with the admin tool; with `wait`, waits (bounded) for it to end, and a server
    // that does not end in that while is ended by signal: true once no server is left. Processes on
    // the data folder that are no server of ours by name (a launcher left alone, a server started
    // under another name) are ended by signal.
    bool shutDown(bool wait);
    bool kill();
    // The server's version up to the first "-"; false when it does not answer.
    bool getServerVersion(QString &version);
    // The client library's version text; false when it cannot be read.
    bool getClientVersion(QString &version);
    // Writes the server's option file whole (and, with a port, the program's password and the
    // accounts file the server runs at its start); false, with lastStartError(), when it could not.
    bool checkIniFile();
    void initialize();
    void finalize();

    // ---- Data files ----------------------------------------------------------
    // True when the data folder exists or was created (with the schema).
    bool checkDataBaseInit();
    // Waits while the storage engine reports a crash recovery; -1: no limit. Ends once `abort`
    // (when given) is set.
    void checkForRecovery(int timeout, const std::atomic<bool> *abort = nullptr);
    // Repairs the tables the storage engine listed as damaged.
    bool checkForRepairPending();
    // Brings a database of an older schema up to the current one: the name
    // columns that it compared byte-exactly get the case-insensitive
    // collation, and the tables get the look-up indexes they lack. What cannot
    // be changed is logged and left as it was: the start-up goes on either way.
    void upkeepSchema();
    // Stops the server and writes the whole "mysql/" folder as the archive
    // `name` into the backup folder.
    bool backupDB(const QString &name, bool overwrite);
    // Stops the server and replaces the "mysql/" folder with the archive
    // `name` of the backup folder; the old folder stays when that fails.
    bool restoreDB(const QString &name, bool deleteArchive);
    // Row files of the old storage engine by table, newest first.
    QMap<QString, QStringList> groupXTRsByTable();
    bool hasMultipleDataBaseXTRs();
    bool deleteOldDataBaseXTRs();

    // The statements that give a new data folder the login of the settings;
    // none for the built-in login (root without password), which the install
    // tool makes. `ok` is false (and nothing is returned) for a user name or
    // password holding control characters.
    static QStringList loginStatements(const QString &user, const QString &password, bool *ok = nullptr);
    // What the server runs at each start while it listens on a port: no account a connection over
    // the port could reach is without a password (root and every account without one of hosts other
    // than "localhost" are dropped; "localhost" is the socket alone), and the program's account has
    // its password, given in the server's stored form. `ok` as for loginStatements.
    static QStringList portAccountStatements(
        const QString &user, const QString &password, bool *ok = nullptr);

signals:
    void recoveryProgress(QString text);
    void repairProgress(QString text);

private:
    CDataBase();

    // The start itself: the server that runs is used once it answers, else one is started.
    bool startServer(const std::atomic<bool> *abort);
    // Makes a new data folder with the system tables and the program's schema.
    bool createDataFolder();
    // With a port: makes the program's password when it has none and writes the accounts file the
    // option file names (`initFile`); without one names none. False, with the cause kept, when the
    // password or the file cannot be had.
    bool prepareAccounts(QString *initFile);
    // The user's "mysql/" folder and everything of the user's in it are private to the user.
    void securePrivateFolders();
    // Whether the start may run the server: the launcher and the server program are the system's,
    // the mysql folder and every folder above it up to the home the user's or root's and writable
    // by no one else, the server link the program's own, the data folder and the option file the
    // user's. Else the start is refused (refuseStart).
    bool trustServerFiles();
    // Logs the refusal (once a spell per cause), keeps it for lastStartError() and ends whatever
    // runs on the data folder. Always false.
    bool refuseStart(const QString &cause);
    // A step before the launch could not be done (a file of the start not written): kept for
    // lastStartError() and logged once a spell. Always false.
    bool failStartStep(const QString &cause);
    // The server's socket is the user's alone (the server makes it open to all).
    void makeSocketPrivate();
    // Polls until the server answers, while `alive` holds and within the bound.
    enum class EAnswer
    {
        Answers,
        RefusesLogin,
        Gone,
        TimedOut,
        Aborted
    };
    // Ends early (Aborted) once `abort` (when given) is set.
    template <class Alive>
    EAnswer waitUntilAnswering(Alive alive, int boundMs, const std::atomic<bool> *abort = nullptr);
    // Pids of running server processes of this user that serve our data folder.
    QList<qint64> findOwnServers();
    // Every process of this user on our data folder: servers and their launchers.
    QList<qint64> findOwnProcesses();
    bool servesOwnDataFolder(qint64 pid) const;
    // Ends every process on our data folder: launchers at once (they ignore
    // SIGTERM and would start the server again), servers orderly, then hard.
    // True once none is left.
    bool endOwnProcesses();
    // A pid file or socket of no running server: the server makes them anew.
    void removeStaleServerFiles();
    // What the server wrote to its error log from `offset` on (at most its last 16 KiB).
    QStringList serverLogSince(qint64 offset) const;
    QString serverLogFile() const;
    // Logs why the start failed and keeps it for lastStartError().
    void failStart(const QString &cause, qint64 logOffset);
    bool waitForOwnServersToEnd(int msecs);
    // Ends the admin tool of a shutdown that outlived the stop's bound.
    void endAdminTool(qint64 pid);
    // The admin tool's extra environment: the password of the settings, if any.
    QProcessEnvironment adminEnvironment();

    CDataBasePrivate *m_Impl;
    bool m_BackupDone;
    // The server's error number of the last failed version query (0: none).
    int m_LastConnectionError = 0;
    QString m_LastStartError;
    QString m_LastSetAside;
    bool m_LastStartDiskFull = false;
    bool m_LastStartRefused = false;
    bool m_LastStartAbandoned = false;
    // Set when the program stops: startUp() abandons its start then.
    const std::atomic<bool> *m_StartAbort = nullptr;
    // The refusals of one spell of starts (the watch's tries after one start-up).
    std::unique_ptr<CRepeatedLines> m_RefusalLines;
};
