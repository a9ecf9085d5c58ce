#include "CDataBase.h"

#include "CDataBase_unix.h"
#include "IniFile/CDatabaseIniFile.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBExceptions.h"
#include "dbapi/CDBSpacePurge.h"
#include "system/CProcess.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include <cxxabi.h>
#include <exception>
#include <mariadb/mysql.h>

namespace {

// Start: wait for the launcher, a short pause, the recovery wait, then polls
// for an answer; all bounded.
const int cStartWaitMs = 30000;
const int cStartPauseMs = 1000;
const int cRecoveryWaitMs = 120000;
// The answer poll lasts at most ten minutes; it polls often, since every
// poll is cheap until the socket appears.
const int cAnswerPollIntervalMs = 100;
const int cAnswerPollCount = 6000;
const int cStopWaitMs = 30000;

const char *const cVersionStatement = "SHOW variables where VARIABLE_NAME = 'version'";
const char *const cServerVersionTag = "testQV";
const char *const cClientLibrary = "mariadb";
const int cClientLibraryVersion = 3;
const char *const cClientVersionFunction = "mariadb_get_infov";
const char *const cClientOptionFile = "client.cnf";

// Access denied to the database or for the user, unknown database.
bool isLoginRefusal(int serverError)
{
    return serverError == 1044 || serverError == 1045 || serverError == 1049;
}

} // namespace

CDataBase::CDataBase()
    : QObject(nullptr)
    , m_Impl(new CDataBasePrivate())
    , m_BackupDone(false)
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

void CDataBase::checkIniFile()
{
    CDatabaseIniFile iniFile;
    iniFile.checkSettings();
}

void CDataBase::securePrivateFolders()
{
    // The data folder holds the socket: only the user may reach it.
    const QFileDevice::Permissions privateFolder
        = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    CGlobalData *data = QV2GlobalData();
    for (const QString &folder : {data->getMysqlFolderUser(true), data->getMysqlDataPathUser(true)}) {
        if (QFileInfo(folder).isDir() && !QFile::setPermissions(folder, privateFolder)) {
            QV_LOG_CRITICAL << "failed to make folder private:" << folder;
        }
    }
}

bool CDataBase::startUp()
{
    if (CSingleton<CIniFileSettings>::instance()->backupDBAtStartUp() && !m_BackupDone) {
        m_BackupDone = backupDB(QStringLiteral("mysql.zip"), true);
        if (!m_BackupDone) {
            QV_LOG_CRITICAL << "failed to backup db at startup, aborting startUp ...";
            return false;
        }
    }

    if (isRunning())
        return true;

    checkIniFile();

    if (!checkDataBaseInit()) {
        QV_LOG_CRITICAL << "check database init returned false, aborting ...";
        return false;
    }
    securePrivateFolders();
    // A restore or a failed first start may have removed the server link with
    // the folder that holds it.
    CDataBasePrivate::ensureServerLink(m_Impl->m_MysqlProgram, CDataBasePrivate::findServerBinary());

    qint64 launcherPid = 0;
    if (!CProcess::startProcessDetached(
            m_Impl->m_MysqlSafeProgram, m_Impl->m_MysqlParams, m_Impl->m_MysqlWorkingDir, &launcherPid))
        return false;

    const bool started = CProcess::waitForProcessStarted(launcherPid, cStartWaitMs);
    QThread::msleep(cStartPauseMs);

    if (started)
        checkForRecovery(cRecoveryWaitMs);

    bool result = waitUntilAnswering(launcherPid, started);

    if (result && !checkForRepairPending()) {
        shutDown(true);
        result = false;
    }
    if (result)
        upkeepSchema();
    return result;
}

bool CDataBase::waitUntilAnswering(qint64 launcherPid, bool started)
{
    CGlobalData *data = QV2GlobalData();
    const QString socket = data->getMysqlDataPathUser(true) + data->getMysqlSocketName();
    QString version;
    bool result = started;
    for (int poll = 0; poll < cAnswerPollCount; ++poll) {
        if (!CProcess::isProcessRunning(launcherPid, QString(), QString())) {
            // The launcher is gone: only a server that answers counts as started.
            result = QFileInfo::exists(socket) && getServerVersion(version);
            break;
        }
        // Until the server has made its socket there is no one to ask.
        m_LastConnectionError = 0;
        result = QFileInfo::exists(socket) && getServerVersion(version);
        if (result)
            break;
        // A server that answers but refuses our login or lacks our database
        // will not change its mind: waiting ten minutes would help nobody.
        if (isLoginRefusal(m_LastConnectionError)) {
            QV_LOG_CRITICAL << "database server refuses the login, error" << m_LastConnectionError;
            break;
        }
        QThread::msleep(cAnswerPollIntervalMs);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    if (!result) {
        QV_LOG_CRITICAL << "database server does not answer:" << socket;
    }
    return result;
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
    const int polls = qMax(1, msecs / cAnswerPollIntervalMs);
    for (int poll = 0; poll < polls; ++poll) {
        if (findOwnServers().isEmpty())
            return true;
        QThread::msleep(cAnswerPollIntervalMs);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return findOwnServers().isEmpty();
}

bool CDataBase::isRunning()
{
    CGlobalData *data = QV2GlobalData();
    const QString pidPath = data->getMysqlPIDFile(true);
    QFile pidFile(pidPath);
    if (pidFile.open(QIODevice::ReadOnly | QIODevice::Text)) {
        bool ok = false;
        const qint64 pid = pidFile.readLine().trimmed().toLongLong(&ok);
        pidFile.close();
        if (ok && pid > 0
            && CProcess::isProcessRunning(pid, data->getMysqlExeName(false), data->getSystemUserName())
            && servesOwnDataFolder(pid))
            return true;
        // Its pid is unusable or not a server of this user.
        if (!pidFile.remove()) {
            QV_LOG_WARNING << "failed to remove old pid file:" << pidPath;
        }
    }
    return !findOwnServers().isEmpty();
}

bool CDataBase::shutDown(bool wait)
{
    if (!isRunning())
        return true;
    // A purge step under way ends first; what is left is purged at the next start.
    CDBSpacePurge::stopAll();

    qint64 adminPid = 0;
    if (!CProcess::startProcessDetached(m_Impl->m_MysqlAdminProgram, m_Impl->m_MysqlAdminParams,
                                        m_Impl->m_MysqlAdminWorkingDir, adminEnvironment(), &adminPid)) {
        QV_LOG_CRITICAL << "failed to startProcessDetached" << m_Impl->m_MysqlAdminWorkingDir
                        << m_Impl->m_MysqlAdminProgram << m_Impl->m_MysqlAdminParams;
        return false;
    }
    if (wait) {
        if (!CProcess::waitForProcessFinished(adminPid, cStopWaitMs))
            return false;
        // The admin tool also ends when it could not reach the server; only a
        // server that has gone counts as stopped.
        if (!waitForOwnServersToEnd(cStopWaitMs)) {
            QV_LOG_CRITICAL << "database server still running after shutdown";
            return false;
        }
    }
    m_BackupDone = false;
    return true;
}

QProcessEnvironment CDataBase::adminEnvironment()
{
    CGlobalData *data = QV2GlobalData();
    // An option file of an earlier version held the password in clear (and
    // went into every backup of the folder): it must not stay.
    const QString oldOptionFile = data->getMysqlFolderUser(true) + QLatin1String(cClientOptionFile);
    if (QFileInfo::exists(oldOptionFile) && !QFile::remove(oldOptionFile)) {
        QV_LOG_CRITICAL << "failed to remove old client option file:" << oldOptionFile;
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
        if (!connection->aquireConnection()) {
            QV_LOG_CRITICAL << "failed to aquire connection";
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
    } catch (CException *e) {
        QV_LOG_CRITICAL << "Failed to "
                        << "getServerVersion";
        QV_LOG_CRITICAL << e->what();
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
