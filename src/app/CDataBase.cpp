#include "CDataBase.h"

#include "CDataBase_unix.h"
#include "IniFile/CDatabaseIniFile.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBExceptions.h"
#include "dbapi/CDBSpacePurge.h"
#include "fsapi/CDiskFull.h"
#include "system/CProcess.h"
#include "system/linux/CFolderTrust.h"
#include "system/linux/CPrivateFile.h"
#include "threading/CException.h"
#include "threading/CRepeatedLines.h"
#include "threading/LogMessageTemplate.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include <cerrno>
#include <csignal>
#include <cxxabi.h>
#include <exception>
#include <fcntl.h>
#include <mariadb/mysql.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Start: wait for the launcher, a short pause, the recovery wait, then polls
// for an answer; all bounded (the answer poll by the settings).
const int cStartWaitMs = 30000;
const int cStartPauseMs = 1000;
const int cRecoveryWaitMs = 120000;
// The answer poll polls often, since every poll is cheap until the socket appears.
const int cAnswerPollIntervalMs = 100;
const int cStopWaitMs = 30000;
// A server that got SIGTERM flushes and ends; one that does not within this gets SIGKILL.
const int cEndWaitMs = 10000;
// What of the server's log a failed start reports.
const qint64 cServerLogTailBytes = 16384;
const int cServerLogTailLines = 20;
// A pid file holds one number and a line end.
const qint64 cPidFileBytes = 64;
// Less room than this in the data folder and the server cannot make its temporary tablespace
// (12 MiB by default) nor extend a table: a failed start with less is a full disk.
const qint64 cRoomToStart = 16 * 1024 * 1024;

const char *const cVersionStatement = "SHOW variables where VARIABLE_NAME = 'version'";
const char *const cServerVersionTag = "testQV";
const char *const cClientLibrary = "mariadb";
const int cClientLibraryVersion = 3;
const char *const cClientVersionFunction = "mariadb_get_infov";
const char *const cClientOptionFile = "client.cnf";
// Seconds; the client library tries a read up to three times.
const char *const cProbeTimeouts
    = "MYSQL_OPT_CONNECT_TIMEOUT=10;MYSQL_OPT_READ_TIMEOUT=10;MYSQL_OPT_WRITE_TIMEOUT=10";

// Access denied to the database or for the user, unknown database.
bool isLoginRefusal(int serverError)
{
    return serverError == 1044 || serverError == 1045 || serverError == 1049;
}

// Polls `done` (processing the thread's events in between) until it holds or the bound passes.
template <class Condition> bool waitFor(Condition done, int msecs)
{
    const QDeadlineTimer deadline(msecs);
    while (!done()) {
        if (deadline.hasExpired())
            return done();
        QThread::msleep(cAnswerPollIntervalMs);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

} // namespace

CDataBase::CDataBase()
    : QObject(nullptr)
    , m_Impl(new CDataBasePrivate())
    , m_BackupDone(false)
    , m_RefusalLines(new CRepeatedLines())
{
    m_Impl->m_DataBase = this;
}

CDataBase::~CDataBase()
{
    // The server keeps running: the program's termination stops it.
    delete m_Impl;
    m_Impl = nullptr;
}

void CDataBase::initialize() { }

void CDataBase::finalize() { }

bool CDataBase::checkIniFile()
{
    QString accountsFile;
    if (!prepareAccounts(&accountsFile))
        return false;
    CDatabaseIniFile iniFile;
    iniFile.useInitFile(accountsFile);
    // The old file is never handed to the server in its place.
    const bool written = iniFile.checkSettings();
    if (!iniFile.setAsideAs().isEmpty())
        m_LastSetAside = iniFile.setAsideAs();
    if (!written)
        return failStartStep(
            QStringLiteral("the database server's option file cannot be written: ") + iniFile.lastError());
    return true;
}

bool CDataBase::failStartStep(const QString &cause)
{
    m_LastStartError = cause;
    // A file that cannot be written for want of room is the full disk it is.
    const QString dataFolder = QV2GlobalData()->getMysqlDataPathUser(true);
    if (CDiskFull::lacksRoomFor(dataFolder, cRoomToStart)) {
        m_LastStartDiskFull = true;
        m_LastStartError
            = QStringLiteral("the disk of the data folder %1 is full: %2").arg(dataFolder, cause);
        CDiskFull::instance()->report(CDiskFull::eDatabase, dataFolder);
    }
    QString heldBack;
    if (m_RefusalLines->admit(cause, &heldBack))
        QV_LOG_WARNING << "the database server is not started:" << m_LastStartError << heldBack;
    return false;
}

void CDataBase::securePrivateFolders()
{
    // The data folder holds the socket and the data, the option file the server's settings: only the
    // user may reach them. Only a real folder of the user's is gone through; what is not ours stays
    // as it is (the start refuses it).
    const QString folder = QV2GlobalData()->getMysqlFolderUser(true);
    struct stat info;
    if (::lstat(QFile::encodeName(QDir::cleanPath(folder)).constData(), &info) != 0 || !S_ISDIR(info.st_mode)
        || info.st_uid != ::geteuid())
        return;
    const int changed = CDataBasePrivate::makeTreePrivate(folder);
    if (changed < 0)
        QV_LOG_WARNING << "failed to make the database server's files private in:" << folder;
    else if (changed > 0)
        QV_LOG_WARNING << "the database server's files were open to other users; made private:" << changed
                       << "in" << folder;
}

bool CDataBase::refuseStart(const QString &cause)
{
    m_LastStartRefused = true;
    m_LastStartError = QStringLiteral("the database server is not started: ") + cause;
    QString heldBack;
    if (m_RefusalLines->admit(cause, &heldBack))
        QV_LOG_WARNING << "refusing to start the database server:" << cause << heldBack;
    // Whatever runs on the data folder (a server an earlier start left) ends with the program too.
    if (!endOwnProcesses())
        QV_LOG_CRITICAL << "processes on the data folder of the database do not end";
    return false;
}

bool CDataBase::trustServerFiles()
{
    CGlobalData *data = QV2GlobalData();
    if (m_Impl->m_ServerBinary.isEmpty() || m_Impl->m_MysqlSafeProgram.isEmpty()) {
        failStart(QStringLiteral("the database server is not installed (mariadbd, mysqld_safe)"), -1);
        return false;
    }
    QString why;
    // Looked at again at every start: a program found once may have been replaced since.
    for (const QString &program : {m_Impl->m_MysqlSafeProgram, m_Impl->m_ServerBinary}) {
        if (!CDataBasePrivate::isSystemProgram(program, &why))
            return refuseStart(why);
    }
    for (const QString &folder : {m_Impl->m_InstallBase, m_Impl->m_PluginFolder}) {
        if (folder.isEmpty())
            continue;
        const CFolderTrust::SFinding finding = CFolderTrust::examineProgramFolder(folder, folder, false);
        if (!finding.trusted())
            return refuseStart(QStringLiteral("the server installation's folder %1 is refused: %2")
                                   .arg(finding.folder, CFolderTrust::describe(finding)));
    }
    securePrivateFolders();
    if (!m_Impl->prepareServerLink(&why))
        return refuseStart(why);
    // The server writes the data folder as the user: it is the user's, in folders only the user
    // and root may write.
    const QString dataFolder = QDir::cleanPath(data->getMysqlDataPathUser(true));
    struct stat info;
    if (::lstat(QFile::encodeName(dataFolder).constData(), &info) == 0) {
        const CFolderTrust::SFinding finding
            = CFolderTrust::examineProgramFolder(dataFolder, m_Impl->m_TrustTop, true);
        if (!finding.trusted())
            return refuseStart(QStringLiteral("the data folder %1 is refused: %2")
                                   .arg(finding.folder, CFolderTrust::describe(finding)));
        if (::stat(QFile::encodeName(dataFolder).constData(), &info) != 0 || info.st_uid != ::geteuid())
            return refuseStart(
                QStringLiteral("the data folder %1 is refused: it belongs to another user (uid %2)")
                    .arg(dataFolder)
                    .arg(info.st_uid));
    }
    // The option file is not looked at here: whatever stands at its name is set aside and the file
    // written anew before the server starts (checkIniFile).
    return true;
}

void CDataBase::makeSocketPrivate()
{
    CGlobalData *data = QV2GlobalData();
    const QByteArray socket
        = QFile::encodeName(data->getMysqlDataPathUser(true) + data->getMysqlSocketName());
    struct stat info;
    if (::lstat(socket.constData(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == ::geteuid()
        && (info.st_mode & 077) != 0 && ::chmod(socket.constData(), 0600) != 0)
        QV_LOG_WARNING << "failed to make the database server's socket private:" << QFile::decodeName(socket);
}

bool CDataBase::startUp()
{
    m_LastStartError.clear();
    m_LastSetAside.clear();
    m_LastStartDiskFull = false;
    m_LastStartRefused = false;
    // A new start-up is a new spell: its refusal is told again.
    m_RefusalLines.reset(new CRepeatedLines());
    if (CSingleton<CIniFileSettings>::instance()->backupDBAtStartUp() && !m_BackupDone) {
        m_BackupDone = backupDB(QStringLiteral("mysql.zip"), true);
        if (!m_BackupDone) {
            QV_LOG_WARNING << "failed to backup db at startup, aborting startUp ...";
            m_LastStartError = QStringLiteral("the backup of the database at start-up failed");
            return false;
        }
    }

    return startServer(m_StartAbort);
}

bool CDataBase::startAgain(const std::atomic<bool> *abort)
{
    m_LastStartError.clear();
    m_LastSetAside.clear();
    m_LastStartDiskFull = false;
    m_LastStartRefused = false;
    // The program's data is there, only its server went: a data folder that is gone is never
    // made anew under the running modules (they would take an empty database for the truth).
    const QString data = QV2GlobalData()->getMysqlQV2DataFolderUser(true);
    if (!QFileInfo(data).isDir()) {
        m_LastStartError = QStringLiteral("the data folder of the database is gone: ") + data;
        QV_LOG_WARNING << "the database server is not started again:" << m_LastStartError;
        return false;
    }
    QV_LOG_WARNING << "starting the database server again";
    return startServer(abort);
}

bool CDataBase::startServer(const std::atomic<bool> *abort)
{
    // Every step asks first: a start abandoned because the program stops neither kills nor
    // starts a server after the stop began, and waits for nothing but what it must end itself.
    const auto aborted = [this, abort]() {
        if (abort && abort->load())
            m_LastStartAbandoned = true;
        return m_LastStartAbandoned;
    };
    m_LastStartAbandoned = false;
    if (aborted())
        return false;
    // Before anything of the mysql folder is used, written or run.
    if (!trustServerFiles())
        return false;
    const int boundMs = CSingleton<CIniFileSettings>::instance()->getDBStartSeconds() * 1000;
    if (isRunning()) {
        // A server left by an earlier run (a killed program leaves its server
        // behind) is used once it answers: it may still be starting or
        // recovering. One that ends meanwhile or never answers holds the data
        // folder's locks, so no new server could start beside it.
        const EAnswer answer
            = waitUntilAnswering([this]() { return !findOwnServers().isEmpty(); }, boundMs, abort);
        if (answer == EAnswer::Answers || answer == EAnswer::RefusesLogin) {
            makeSocketPrivate();
            return true;
        }
        if (answer == EAnswer::Aborted) {
            m_LastStartAbandoned = true;
            return false;
        }
        QV_LOG_WARNING << "the database server of this data folder"
                       << (answer == EAnswer::Gone ? "ended" : "does not answer") << "; starting it anew";
        if (!endOwnProcesses()) {
            failStart(QStringLiteral("a database server of this data folder does not end"), -1);
            return false;
        }
    }
    if (aborted())
        return false;

    if (!checkIniFile())
        return false;

    if (!checkDataBaseInit()) {
        QV_LOG_CRITICAL << "check database init returned false, aborting ...";
        m_LastStartError = QStringLiteral("the data folder of the database cannot be made");
        return false;
    }
    // Once more, now that the option file and the data folder are there: a restore or a failed
    // first start may have removed the server link with the folder that holds it.
    if (!trustServerFiles())
        return false;

    if (aborted())
        return false;
    // A launcher whose server has gone would start it again beside ours.
    if (!endOwnProcesses()) {
        failStart(QStringLiteral("a process on the data folder of the database does not end"), -1);
        return false;
    }
    removeStaleServerFiles();
    if (aborted())
        return false;

    // The launcher writes its lines into the server's log before the server does, with a mode of
    // its own: the log is there, the user's alone, before either opens it. One that is not the
    // program's (a link, a file another name leads to) is set aside first: the launcher appends to
    // it by its name.
    const int logFd = CPrivateFile::openAnew(serverLogFile(), O_WRONLY | O_APPEND);
    if (logFd >= 0)
        ::close(logFd);
    const qint64 logOffset = QFileInfo(serverLogFile()).size();
    qint64 launcherPid = 0;
    if (!CProcess::startProcessDetachedIn(m_Impl->m_MysqlSafeProgram, m_Impl->m_MysqlParams,
            m_Impl->m_MysqlWorkingDir, CDataBasePrivate::serverEnvironment(), &launcherPid)) {
        failStart(
            QStringLiteral("the database server launcher cannot be started: ") + m_Impl->m_MysqlSafeProgram,
            -1);
        return false;
    }

    const bool started
        = waitFor([&]() { return aborted() || CProcess::isProcessRunning(launcherPid); }, cStartWaitMs)
        && !aborted();
    waitFor(aborted, cStartPauseMs);

    if (started)
        checkForRecovery(cRecoveryWaitMs, abort);

    // The launcher lives as long as its server; only a server that answers counts as started.
    const EAnswer answer = waitUntilAnswering(
        [this, launcherPid]() {
            return (CProcess::isProcessRunning(launcherPid) && servesOwnDataFolder(launcherPid))
                || !findOwnServers().isEmpty();
        },
        boundMs, abort);
    if (answer == EAnswer::RefusesLogin) {
        // The server runs and answers: the settings' login is wrong, not the server.
        m_LastStartError
            = QStringLiteral("the database server refuses the login, error %1").arg(m_LastConnectionError);
        return false;
    }
    if (answer == EAnswer::Aborted) {
        m_LastStartAbandoned = true;
        // What this start made does not outlive it: the program's own stop finds no server half up.
        QV_LOG_WARNING << "the start of the database server was abandoned: the program stops";
        m_LastStartError = QStringLiteral("the start was abandoned");
        if (!endOwnProcesses())
            QV_LOG_CRITICAL << "processes on the data folder of the database do not end";
        return false;
    }
    if (answer != EAnswer::Answers) {
        failStart(answer == EAnswer::Gone
                ? QStringLiteral("the database server ended during its start")
                : QStringLiteral("the database server did not answer within %1 s").arg(boundMs / 1000),
            logOffset);
        // Nothing half started stays behind holding the data folder's locks.
        if (!endOwnProcesses())
            QV_LOG_CRITICAL << "processes on the data folder of the database do not end";
        return false;
    }

    makeSocketPrivate();
    if (!checkForRepairPending()) {
        shutDown(true);
        m_LastStartError = QStringLiteral("the repair of damaged tables failed");
        return false;
    }
    // The server answers: the schema's upkeep waits for the next start when the program stops now.
    if (!aborted())
        upkeepSchema();
    return true;
}

template <class Alive>
CDataBase::EAnswer CDataBase::waitUntilAnswering(Alive alive, int boundMs, const std::atomic<bool> *abort)
{
    CGlobalData *data = QV2GlobalData();
    const QString socket = data->getMysqlDataPathUser(true) + data->getMysqlSocketName();
    const QDeadlineTimer deadline(boundMs);
    QString version;
    for (;;) {
        // Asked before each question, which can take the probe's time-outs.
        if (abort && abort->load())
            return EAnswer::Aborted;
        // Looked at before the question: a server that answers and ends at once still answered.
        const bool running = alive();
        // Until the server has made its socket there is no one to ask.
        m_LastConnectionError = 0;
        if (QFileInfo::exists(socket) && getServerVersion(version))
            return EAnswer::Answers;
        // A server that answers but refuses our login or lacks our database
        // will not change its mind: waiting would help nobody.
        if (isLoginRefusal(m_LastConnectionError)) {
            QV_LOG_CRITICAL << "database server refuses the login, error" << m_LastConnectionError;
            return EAnswer::RefusesLogin;
        }
        if (abort && abort->load())
            return EAnswer::Aborted;
        if (!running || deadline.hasExpired()) {
            QV_LOG_WARNING << "database server does not answer:" << socket;
            return running ? EAnswer::TimedOut : EAnswer::Gone;
        }
        QThread::msleep(cAnswerPollIntervalMs);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

QString CDataBase::serverLogFile() const
{
    CGlobalData *data = QV2GlobalData();
    return data->getMysqlDataPathUser(true) + data->getMysqlDataBaseServerLogFileName();
}

QStringList CDataBase::serverLogSince(qint64 offset) const
{
    QFile file(serverLogFile());
    if (!file.open(QIODevice::ReadOnly))
        return QStringList();
    // A log that shrank was replaced: all of it is new.
    qint64 from = offset >= 0 && offset <= file.size() ? offset : 0;
    from = qMax(from, file.size() - cServerLogTailBytes);
    if (!file.seek(from))
        return QStringList();
    QStringList lines;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (!text.isEmpty())
            lines << text;
    }
    return lines;
}

void CDataBase::failStart(const QString &cause, qint64 logOffset)
{
    QString reason = cause;
    // A server that cannot write its files says so in its log (ENOSPC, "out of disk space"); a
    // data folder without room tells it too. Either is told as the full disk it is.
    static const QRegularExpression noRoom(
        QStringLiteral(
            "(No space left on device|out of disk space|disk is full|\\b(Errcode|errno|error)[:]? 28\\b)"),
        QRegularExpression::CaseInsensitiveOption);
    const QString dataFolder = QV2GlobalData()->getMysqlDataPathUser(true);
    bool diskFull = CDiskFull::lacksRoomFor(dataFolder, cRoomToStart);
    const QStringList lines = logOffset >= 0 ? serverLogSince(logOffset) : QStringList();
    for (const QString &line : lines)
        diskFull = diskFull || noRoom.match(line).hasMatch();
    // A server that cannot start for want of room is the machine's state, not a fault of ours.
    const QtMsgType level = diskFull ? QtWarningMsg : QtCriticalMsg;
    if (logOffset >= 0) {
        QStringList errors;
        for (int i = 0; i < lines.size(); ++i) {
            if (i >= lines.size() - cServerLogTailLines)
                QV_LOG(level) << "database server log:" << lines.at(i);
            if (lines.at(i).contains(QLatin1String("[ERROR]")))
                errors << lines.at(i);
        }
        // The first error is the cause; those after it follow from it.
        if (!errors.isEmpty())
            reason += QStringLiteral(": ") + errors.first().section(QLatin1String("[ERROR] "), 1);
        else if (lines.isEmpty())
            reason += QStringLiteral(": the server wrote nothing to its log ") + serverLogFile();
    }
    // Where a server that hangs stands (its state and what it waits in) tells what it waits for.
    for (qint64 pid : findOwnProcesses()) {
        QV_LOG(level) << "process on the data folder:" << pid << CProcess::processArguments(pid).value(0)
                      << "state:" << CProcess::processState(pid);
    }
    if (diskFull) {
        m_LastStartDiskFull = true;
        reason = QStringLiteral("the disk of the data folder %1 is full: %2").arg(dataFolder, reason);
        CDiskFull::instance()->report(CDiskFull::eDatabase, dataFolder);
    }
    m_LastStartError = reason;
    QV_LOG(level) << "the database server does not start:" << reason;
}

void CDataBase::removeStaleServerFiles()
{
    // Only called while no process runs on the data folder: nothing else makes these files. What
    // another user put at either name would keep the server from making its own.
    CGlobalData *data = QV2GlobalData();
    CDataBasePrivate::clearStaleServerEntry(data->getMysqlPIDFile(true), "pid file");
    CDataBasePrivate::clearStaleServerEntry(
        data->getMysqlDataPathUser(true) + data->getMysqlSocketName(), "socket");
}

QList<qint64> CDataBase::findOwnProcesses()
{
    const QString user = QV2GlobalData()->getSystemUserName();
    const qint64 self = QCoreApplication::applicationPid();
    QList<qint64> own;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok || pid <= 0 || pid == self)
            continue;
        if (servesOwnDataFolder(pid) && CProcess::isProcessRunning(pid, QString(), user))
            own << pid;
    }
    return own;
}

bool CDataBase::endOwnProcesses()
{
    QList<qint64> processes = findOwnProcesses();
    if (processes.isEmpty())
        return true;
    const QString serverName = QV2GlobalData()->getMysqlExeName(false);
    QV_LOG_WARNING << "ending the processes on the data folder:" << processes;
    const auto isServer = [&serverName](qint64 pid) {
        return QFileInfo(CProcess::processArguments(pid).value(0)).fileName() == serverName;
    };
    for (qint64 pid : qAsConst(processes)) {
        if (!isServer(pid))
            ::kill(pid_t(pid), SIGKILL);
    }
    for (qint64 pid : qAsConst(processes)) {
        if (isServer(pid)) {
            CProcess::stopProcess(pid);
            // A stopped server (a debugger, a job control stop) acts on it only once it runs.
            ::kill(pid_t(pid), SIGCONT);
        }
    }
    const auto gone = [this]() { return findOwnProcesses().isEmpty(); };
    if (waitFor(gone, cEndWaitMs))
        return true;
    processes = findOwnProcesses();
    QV_LOG_CRITICAL << "killing the processes on the data folder that did not end:" << processes;
    for (qint64 pid : qAsConst(processes))
        ::kill(pid_t(pid), SIGKILL);
    return waitFor(gone, cEndWaitMs);
}

bool CDataBase::servesOwnDataFolder(qint64 pid) const
{
    // Several servers of one user may run (a second installation, the tests):
    // only the one on our data folder or with our option file is ours.
    CGlobalData *data = QV2GlobalData();
    const QString dataFolder = QDir::cleanPath(data->getMysqlDataPathUser(true));
    const QString optionFile = QDir::cleanPath(data->getMysqlIniFileName(true));
    const QString dataOption = QStringLiteral("--datadir=");
    const QString optionFileOption = QStringLiteral("--defaults-file=");
    for (const QString &argument : CProcess::processArguments(pid)) {
        if (argument.startsWith(dataOption) && QDir::cleanPath(argument.mid(dataOption.size())) == dataFolder)
            return true;
        if (argument.startsWith(optionFileOption)
            && QDir::cleanPath(argument.mid(optionFileOption.size())) == optionFile)
            return true;
    }
    return false;
}

QList<qint64> CDataBase::findOwnServers()
{
    CGlobalData *data = QV2GlobalData();
    QList<qint64> pids;
    QList<qint64> own;
    if (!CProcess::findProcess(
            data->getMysqlExeName(false), pids, data->getSystemUserName(), m_Impl->m_MysqlWorkingDir))
        return own;
    for (qint64 pid : qAsConst(pids)) {
        if (servesOwnDataFolder(pid))
            own << pid;
    }
    return own;
}

bool CDataBase::waitForOwnServersToEnd(int msecs)
{
    return waitFor([this]() { return findOwnServers().isEmpty(); }, msecs);
}

bool CDataBase::isRunning()
{
    CGlobalData *data = QV2GlobalData();
    const QString pidPath = data->getMysqlPIDFile(true);
    // Read only as a plain file of ours: a pipe at the name must not hold the start.
    QByteArray pidText;
    if (CDataBasePrivate::readServerFile(pidPath, cPidFileBytes, &pidText)) {
        bool ok = false;
        const qint64 pid = pidText.split('\n').value(0).trimmed().toLongLong(&ok);
        if (ok && pid > 0
            && CProcess::isProcessRunning(pid, data->getMysqlExeName(false), data->getSystemUserName())
            && servesOwnDataFolder(pid))
            return true;
        // Its pid is unusable or not a server of this user.
        if (!QFile::remove(pidPath)) {
            QV_LOG_WARNING << "failed to remove old pid file:" << pidPath;
        }
    }
    return !findOwnServers().isEmpty();
}

bool CDataBase::isLauncherRunning()
{
    const QString serverName = QV2GlobalData()->getMysqlExeName(false);
    for (qint64 pid : findOwnProcesses()) {
        if (QFileInfo(CProcess::processArguments(pid).value(0)).fileName() != serverName)
            return true;
    }
    return false;
}

bool CDataBase::shutDown(bool wait)
{
    if (!isRunning()) {
        // Nothing of this data folder outlives the program: a launcher left without its server, or
        // a server that runs under another name (a start through a program that was not ours).
        if (findOwnProcesses().isEmpty())
            return true;
        QV_LOG_WARNING
            << "processes on the data folder that are no database server of ours by name: ending them";
        return endOwnProcesses();
    }
    // A purge step under way ends first; what is left is purged at the next start.
    CDBSpacePurge::stopAll();

    qint64 adminPid = 0;
    if (!CProcess::startProcessDetached(m_Impl->m_MysqlAdminProgram, m_Impl->m_MysqlAdminParams,
            m_Impl->m_MysqlAdminWorkingDir, adminEnvironment(), &adminPid)) {
        QV_LOG_CRITICAL << "failed to startProcessDetached" << m_Impl->m_MysqlAdminWorkingDir
                        << m_Impl->m_MysqlAdminProgram << m_Impl->m_MysqlAdminParams;
        // Without its tool the server still ends with the program: by signal.
        return endOwnProcesses();
    }
    if (!wait) {
        m_BackupDone = false;
        return true;
    }
    // One bound for the orderly stop: the admin tool asks the server to end and waits for its end
    // itself. The admin tool also ends when it could not reach the server; only a server that has
    // gone counts as stopped.
    const QDeadlineTimer deadline(cStopWaitMs);
    CProcess::waitForProcessFinished(adminPid, cStopWaitMs);
    bool gone = waitForOwnServersToEnd(int(qMax<qint64>(0, deadline.remainingTime())));
    endAdminTool(adminPid);
    if (!gone) {
        // A server that does not take the request (it hangs, or stands still) is not left behind
        // running: it gets the same orderly stop by signal, and is ended hard when it does not go.
        QV_LOG_WARNING << "the database server did not end within" << cStopWaitMs
                       << "ms of the request to shut down: it is ended by signal";
        gone = endOwnProcesses();
        if (!gone)
            QV_LOG_CRITICAL << "database server still running after shutdown";
    }
    if (gone)
        m_BackupDone = false;
    return gone;
}

void CDataBase::endAdminTool(qint64 pid)
{
    // Its own bounds are those of the stop; one that outlives them (it waits on a server that hangs)
    // has nothing left to do. Only the tool itself is ended, never a process that took its number.
    if (pid <= 0 || !CProcess::isProcessRunning(pid))
        return;
    const QString name = QFileInfo(CProcess::processArguments(pid).value(0)).fileName();
    if (name != QFileInfo(m_Impl->m_MysqlAdminProgram).fileName())
        return;
    ::kill(pid_t(pid), SIGKILL);
}

QProcessEnvironment CDataBase::adminEnvironment()
{
    CGlobalData *data = QV2GlobalData();
    // An option file of an earlier version held the password in clear (and
    // went into every backup of the folder): it must not stay.
    const QString oldOptionFile = data->getMysqlFolderUser(true) + QLatin1String(cClientOptionFile);
    if (QFileInfo::exists(oldOptionFile) && !QFile::remove(oldOptionFile)) {
        QV_LOG_WARNING << "failed to remove old client option file:" << oldOptionFile;
    }
    QProcessEnvironment environment;
    const QString password = data->DBPassword();
    // The admin tool takes the password from its environment: never on a
    // command line others can read, never in a file.
    if (!password.isEmpty())
        environment.insert(QStringLiteral("MYSQL_PWD"), password);
    return environment;
}

bool CDataBase::kill()
{
    return shutDown(true);
}

bool CDataBase::getServerVersion(QString &version)
{
    version.clear();
    bool result = false;
    CDBConnection *connection = nullptr;
    try {
        connection = new CDBConnection(QString::fromLatin1(cServerVersionTag));
        // A server that took the connection but hangs (stopped, or stuck in its
        // start) must not hold the start poll, which asks again.
        connection->addConnectOptions(QString::fromLatin1(cProbeTimeouts));
        if (!connection->aquireConnection()) {
            QV_LOG_WARNING << "failed to aquire connection";
            delete connection;
            return false;
        }
        {
            QSqlQuery query(connection->getConnection());
            query.prepare(QString::fromLatin1(cVersionStatement));
            result = connection->executeQuery(query);
            if (result && query.next())
                version = query.value(1).toString().section(QLatin1Char('-'), 0, 0);
            query.clear();
        }
        connection->releaseConnection();
        delete connection;
        connection = nullptr;
    } catch (Exceptions::CDataBaseConnectionError *e) {
        // The start poll asks while the server is still coming up.
        m_LastConnectionError = e->getSecondaryErrorCode();
        delete e;
        result = false;
    } catch (Exceptions::CDataBaseTransactionError *e) {
        // So it does while no server listens yet (or one that took the connection went again).
        if (!CDBConnection::isRetryableError(e)) {
            QV_LOG(CException::logLevelOf(e)) << "Failed to "
                                              << "getServerVersion";
            QV_LOG(CException::logLevelOf(e)) << e->what();
        }
        m_LastConnectionError = e->getSecondaryErrorCode();
        delete e;
        result = false;
    } catch (CException *e) {
        QV_LOG(CException::logLevelOf(e)) << "Failed to "
                                          << "getServerVersion";
        QV_LOG(CException::logLevelOf(e)) << e->what();
        delete e;
        result = false;
    } catch (abi::__forced_unwind &) {
        delete connection;
        throw;
    } catch (std::exception &e) {
        QV_LOG_CRITICAL << "Failed to "
                        << "getServerVersion";
        QV_LOG_CRITICAL << e.what();
        result = false;
    } catch (int code) {
        QV_LOG_CRITICAL << "Failed to "
                        << "getServerVersion";
        QV_LOG_CRITICAL << "catched int:" << code;
        result = false;
    } catch (...) {
        QV_LOG_CRITICAL << "Failed to "
                        << "getServerVersion"
                        << "Unkown exception.";
        result = false;
    }
    delete connection;
    return result;
}

bool CDataBase::getClientVersion(QString &version)
{
    version.clear();
    // The client library's own version call reports the connector's version;
    // the server family's version comes from its information call.
    QLibrary library(QString::fromLatin1(cClientLibrary), cClientLibraryVersion);
    typedef my_bool (*GetInfo)(MYSQL *, enum mariadb_value, void *, ...);
    GetInfo getInfo = reinterpret_cast<GetInfo>(library.resolve(cClientVersionFunction));
    if (!getInfo) {
        library.unload();
        QV_LOG_CRITICAL << QStringLiteral("failed to resolve: %1 from %2")
                               .arg(QString::fromLatin1(cClientVersionFunction), library.fileName());
        return false;
    }
    const char *text = nullptr;
    if (getInfo(nullptr, MARIADB_CLIENT_VERSION, &text) == 0 && text)
        version = QString::fromLocal8Bit(text);
    QV_LOG_DEBUG << "client library version:" << version;
    library.unload();
    return !version.isEmpty();
}
