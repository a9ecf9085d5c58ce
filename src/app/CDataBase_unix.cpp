#include "CDataBase_unix.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "threading/LogMessageTemplate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace {

const QStringList &serverSearchPath()
{
    static const QStringList paths
        = {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin"), QStringLiteral("/sbin")};
    return paths;
}

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString quotedList(const QStringList &list)
{
    QStringList items;
    for (const QString &item : list)
        items << quoted(item);
    return QLatin1Char('(') + items.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString withoutLastCharacter(QString text)
{
    text.chop(1);
    return text;
}

} // namespace

CDataBasePrivate::CDataBasePrivate()
    : m_DataBase(nullptr)
{
    initialize();
}

CDataBasePrivate::CDataBasePrivate(const _CommandLineInput_ &input)
    : m_DataBase(nullptr)
{
    initialize(input);
}

CDataBasePrivate::~CDataBasePrivate() { }

QString CDataBasePrivate::findProgram(const QStringList &names, const QStringList &fallbackFolders)
{
    for (const QString &name : names) {
        QString found = QStandardPaths::findExecutable(name);
        if (found.isEmpty())
            found = QStandardPaths::findExecutable(name, fallbackFolders);
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

QString CDataBasePrivate::findServerBinary()
{
    return findProgram(
        QStringList() << QStringLiteral("mariadbd") << QStringLiteral("mysqld"), serverSearchPath());
}

CDataBasePrivate::_CommandLineInput_ CDataBasePrivate::inputFromGlobalData()
{
    CGlobalData *data = QV2GlobalData();
    _CommandLineInput_ input;
    input.programFolder = data->getMysqlFolderUser(true);
    input.serverName = data->getMysqlExeName(false);
    input.launcher = findProgram(
        QStringList() << data->getMysqlExeName(true) << QStringLiteral("mariadbd-safe"), serverSearchPath());
    if (input.launcher.isEmpty()) {
        QV_LOG_CRITICAL << "database server launcher not found:" << data->getMysqlExeName(true);
        input.launcher = input.programFolder + data->getMysqlExeName(true);
    }
    input.adminProgram
        = findProgram(QStringList() << data->getMysqlAdminExeName() << QStringLiteral("mariadb-admin")
                                    << QStringLiteral("mysqladmin"),
            serverSearchPath());
    if (input.adminProgram.isEmpty()) {
        QV_LOG_CRITICAL << "database admin tool not found:" << data->getMysqlAdminExeName();
        input.adminProgram = input.programFolder + data->getMysqlAdminExeName();
    }
    input.optionFile = data->getMysqlIniFileName(true);
    input.dataFolder = data->getMysqlDataPathUser(true);
    // The server finds its messages, character sets and plug-ins below the
    // base folder of its own installation.
    const QString server = findServerBinary();
    input.installBase = QStringLiteral("/usr");
    if (!server.isEmpty()) {
        QDir base = QFileInfo(QFileInfo(server).canonicalFilePath()).dir();
        if (base.cdUp())
            input.installBase = base.absolutePath();
    }
    input.logFileName = data->getMysqlDataBaseServerLogFileName();
    input.pidFile = data->getMysqlPIDFile(true);
    input.socketName = data->getMysqlSocketName();
    input.adminUser = data->DBUserName();
    input.withPort = CSingleton<CIniFileSettings>::instance()->startDBWithPort();
    input.port = data->DBPort();
    input.runAsRoot = ::geteuid() == 0;
    return input;
}

bool CDataBasePrivate::ensureServerLink(const QString &linkPath, const QString &serverBinary)
{
    if (linkPath.isEmpty() || serverBinary.isEmpty())
        return false;
    const QFileInfo link(linkPath);
    if (link.isSymLink() && link.symLinkTarget() == serverBinary)
        return true;
    if (!QDir().mkpath(link.absolutePath())) {
        QV_LOG_WARNING << "failed to create folder:" << link.absolutePath();
        return false;
    }
    // Only a link of ours is replaced; anything else under that name stays.
    if (link.isSymLink() && !QFile::remove(linkPath)) {
        QV_LOG_WARNING << "failed to remove stale link:" << linkPath;
        return false;
    }
    if (!QFile::link(serverBinary, linkPath)) {
        QV_LOG_WARNING << "failed to link the database server:" << linkPath << "->" << serverBinary;
        return false;
    }
    return true;
}

void CDataBasePrivate::initialize()
{
    const _CommandLineInput_ input = inputFromGlobalData();
    const QString server = findServerBinary();
    if (server.isEmpty()) {
        QV_LOG_CRITICAL << "database server program not found (mariadbd)";
    } else {
        ensureServerLink(input.programFolder + input.serverName, server);
    }
    initialize(input);
}

void CDataBasePrivate::initialize(const _CommandLineInput_ &input)
{
    m_MysqlProgram = input.programFolder + input.serverName;
    m_MysqlSafeProgram = input.launcher;
    m_MysqlWorkingDir = input.programFolder;

    m_MysqlParams << QStringLiteral("--defaults-file=%1").arg(input.optionFile);
    m_MysqlParams << QStringLiteral("--mysqld=%1").arg(input.serverName);
    if (input.withPort)
        m_MysqlParams << QStringLiteral("--port=%1").arg(input.port);
    else
        m_MysqlParams << QStringLiteral("--skip-networking");
    m_MysqlParams << QStringLiteral("--log-error=%1").arg(input.logFileName);
    m_MysqlParams << withoutLastCharacter(QStringLiteral("--ledir=%1").arg(input.programFolder));
    m_MysqlParams << QStringLiteral("--datadir=%1").arg(withoutLastCharacter(input.dataFolder));
    m_MysqlParams << QStringLiteral("--basedir=%1").arg(input.installBase);
    // The launcher reads the option file with a tool that splits its path at
    // blanks; naming pid file and socket here keeps them right in any folder.
    m_MysqlParams << QStringLiteral("--pid-file=%1").arg(input.pidFile);
    m_MysqlParams << QStringLiteral("--socket=%1").arg(input.dataFolder + input.socketName);
    // The server refuses to run as root unless told so.
    if (input.runAsRoot)
        m_MysqlParams << QStringLiteral("--user=root");

    m_MysqlAdminProgram = input.adminProgram;
    m_MysqlAdminWorkingDir = input.programFolder;
    m_MysqlAdminParams << QStringLiteral("-u") << input.adminUser << QStringLiteral("-S")
                       << input.dataFolder + input.socketName << QStringLiteral("shutdown");

    QV_LOG_DEBUG << "m_MysqlProgram:" << qPrintable(quoted(m_MysqlProgram));
    QV_LOG_DEBUG << "m_MysqlWorkingDir:" << qPrintable(quoted(m_MysqlWorkingDir));
    QV_LOG_DEBUG << "m_MysqlParams:" << qPrintable(quotedList(m_MysqlParams));
    QV_LOG_DEBUG << "m_MysqlAdminProgram:" << qPrintable(quoted(m_MysqlAdminProgram));
    QV_LOG_DEBUG << "m_MysqlAdminWorkingDir:" << qPrintable(quoted(m_MysqlAdminWorkingDir));
    QV_LOG_DEBUG << "m_MysqlAdminParams:" << qPrintable(quotedList(m_MysqlAdminParams));
}
