// The operations of the database server control that work on the server's
// files: the data folder, the engine's markers, backups and restores.

#include "CDataBase.h"

#include "CDataBase_unix.h"
#include "IniFile/CDatabasePassword.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "IniFile/CZipper.h"
#include "dbapi/CDBAPI.h"
#include "dbapi/CDBSchema.h"
#include "dbapi/CDBSpacePurge.h"
#include "fsapi/CWholeFile.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>

#include <cxxabi.h>
#include <exception>
#include <unistd.h>

namespace {

const int cRecoveryPollMs = 100;
// The most of a marker the server leaves (a progress figure, the names of tables to repair).
const qint64 cMarkerBytes = 64 * 1024;
const int cInstallTimeoutMs = 300000;
const char *const cOldArchivePrefix = "old_";
const char *const cSetAsideSuffix = "_original";
const char *const cStagingSuffix = "_restore";
const char *const cDuplicateSuffix = "_dup";
const char *const cXTRPattern = "tbl_*.xtr";

const QFileDevice::Permissions cPrivateFolder
    = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// The program's catch convention around one operation.
#define QV_CATCH_OPERATION(operationName, onFailure)                                                         \
    catch (CException * e)                                                                                   \
    {                                                                                                        \
        QV_LOG(CException::logLevelOf(e)) << "Failed to " << operationName;                                  \
        QV_LOG(CException::logLevelOf(e)) << e->what();                                                      \
        delete e;                                                                                            \
        onFailure;                                                                                           \
    }                                                                                                        \
    catch (abi::__forced_unwind &)                                                                           \
    {                                                                                                        \
        throw;                                                                                               \
    }                                                                                                        \
    catch (std::exception & e)                                                                               \
    {                                                                                                        \
        QV_LOG_CRITICAL << "Failed to " << operationName;                                                    \
        QV_LOG_CRITICAL << e.what();                                                                         \
        onFailure;                                                                                           \
    }                                                                                                        \
    catch (int code)                                                                                         \
    {                                                                                                        \
        QV_LOG_CRITICAL << "Failed to " << operationName;                                                    \
        QV_LOG_CRITICAL << "catched int:" << code;                                                           \
        onFailure;                                                                                           \
    }                                                                                                        \
    catch (...)                                                                                              \
    {                                                                                                        \
        QV_LOG_CRITICAL << "Failed to " << operationName << "Unkown exception.";                             \
        onFailure;                                                                                           \
    }

// The system's tool that makes a new data folder with the system tables.
QString findInstallTool()
{
    return CDataBasePrivate::findProgram(
        {QStringLiteral("mariadb-install-db"), QStringLiteral("mysql_install_db")},
        {QStringLiteral("/usr/bin"), QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/scripts")});
}

// A text as an SQL string literal (the server's sql_mode keeps backslash escapes).
QString sqlLiteral(QString text)
{
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// Whether a user name or password holds a control character (a line break would end a statement
// of the server's start script).
bool holdsControlCharacters(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

// The file of the accounts statements the server runs at its start while it listens on a port.
const char *const cAccountsFileName = "qvaccounts.sql";

// An archive name names a file of the backup folder, nothing else.
bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

} // namespace

// ---- Data folder ----------------------------------------------------------------

bool CDataBase::createDataFolder()
{
    CGlobalData *data = QV2GlobalData();
    const QString mysqlFolder = data->getMysqlFolderUser(true);
    const QString dataFolder = data->getMysqlDataPathUser(true);

    const QString tool = findInstallTool();
    if (tool.isEmpty()) {
        QV_LOG_CRITICAL << "database install tool not found:"
                        << "mariadb-install-db";
        return false;
    }
    if (!QDir().mkpath(mysqlFolder) || !QFile::setPermissions(mysqlFolder, cPrivateFolder)) {
        QV_LOG_WARNING << "failed to create folder:" << mysqlFolder;
        return false;
    }

    bool loginOk = false;
    const QStringList login = loginStatements(data->DBUserName(), data->DBPassword(), &loginOk);
    if (!loginOk) {
        QV_LOG_WARNING
            << "refusing the database login of the settings: control characters in user name or password";
        return false;
    }
    QString bootstrap = CDBSchema::bootstrapScript();
    for (const QString &statement : login)
        bootstrap += statement + QStringLiteral(";\n");

    // The schema (and the login) go in as the install tool's extra script,
    // private to the user like everything in this folder, removed afterwards.
    QTemporaryFile script(mysqlFolder + QStringLiteral(".schema-XXXXXX.sql"));
    if (!script.open() || script.write(bootstrap.toUtf8()) < 0 || !script.flush()) {
        QV_LOG_WARNING << "failed to write schema script into:" << mysqlFolder;
        return false;
    }
    script.close();

    // The server's temporary files of the installation stay in the private
    // folder: a shared /tmp may hold another server's files of the same name.
    QTemporaryDir temporaryFolder(mysqlFolder + QStringLiteral(".install-XXXXXX"));
    if (!temporaryFolder.isValid()) {
        QV_LOG_WARNING << "failed to create a temporary folder in:" << mysqlFolder;
        return false;
    }

    // The tool fills a folder beside the data folder, which takes its name
    // only once complete: a start that finds the data folder may trust it,
    // even after an install that was killed half-way.
    const QString finalFolder = withoutTrailingSlash(dataFolder);
    const QString newFolder = finalFolder + QStringLiteral(".new");
    if (QFileInfo::exists(newFolder) && !QDir(newFolder).removeRecursively()) {
        QV_LOG_WARNING << "failed to remove unfinished data folder:" << newFolder;
        return false;
    }

    QStringList arguments;
    arguments << QStringLiteral("--no-defaults") << QStringLiteral("--auth-root-authentication-method=normal")
              << QStringLiteral("--datadir=%1").arg(newFolder) << QStringLiteral("--skip-test-db")
              << QStringLiteral("--skip-name-resolve")
              << QStringLiteral("--extra-file=%1").arg(script.fileName())
              << QStringLiteral("--tmpdir=%1").arg(temporaryFolder.path());
    // The server refuses to run as root unless told so.
    if (::geteuid() == 0)
        arguments << QStringLiteral("--user=root");

    QV_LOG_DEBUG << "creating database data folder:" << dataFolder;
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.setWorkingDirectory(mysqlFolder);
    // The server it bootstraps makes the data files with the user's modes alone.
    install.setProcessEnvironment(CDataBasePrivate::serverEnvironment());
    install.start(tool, arguments, QIODevice::ReadOnly);
    const bool finished = install.waitForStarted() && install.waitForFinished(cInstallTimeoutMs);
    const QByteArray output = install.readAll();
    if (!finished) {
        install.kill();
        install.waitForFinished();
    }
    const QString schemaFolder
        = withoutTrailingSlash(data->getMysqlQV2DataFolderUser(false)).section(QLatin1Char('/'), -1);
    const bool ok = finished && install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0
        && QFileInfo(newFolder + QLatin1Char('/') + schemaFolder).isDir();
    if (!ok) {
        QV_LOG_CRITICAL << "failed to create database data folder:" << dataFolder << tool << arguments;
        QV_LOG_CRITICAL << QString::fromLocal8Bit(output.right(4000));
        QDir(newFolder).removeRecursively();
        return false;
    }
    // What the tool made itself (with the umask's modes) is the user's alone before it is used.
    if (CDataBasePrivate::makeTreePrivate(newFolder) < 0) {
        QV_LOG_WARNING << "failed to make the new data folder private:" << newFolder;
        QDir(newFolder).removeRecursively();
        return false;
    }
    if (!QDir().rename(newFolder, finalFolder)) {
        QV_LOG_WARNING << "failed to move the new data folder into place:" << dataFolder;
        QDir(newFolder).removeRecursively();
        return false;
    }
    QFile::setPermissions(dataFolder, cPrivateFolder);
    return true;
}

QStringList CDataBase::loginStatements(const QString &user, const QString &password, bool *ok)
{
    if (ok)
        *ok = false;
    if (holdsControlCharacters(user) || holdsControlCharacters(password))
        return QStringList();
    if (ok)
        *ok = true;
    const QString name = user.isEmpty() ? QStringLiteral("root") : user;
    if (name == QLatin1String("root") && password.isEmpty())
        return QStringList();

    const auto literal = sqlLiteral;
    const QString secret = literal(password);
    QStringList statements;
    // With a password set no root account stays open, over the socket or a
    // port: root keeps its local accounts only, each with the password.
    const QStringList rootHosts
        = {QStringLiteral("localhost"), QStringLiteral("127.0.0.1"), QStringLiteral("::1")};
    if (!password.isEmpty()) {
        statements << QStringLiteral(
            "DELETE FROM mysql.global_priv WHERE User = 'root' AND Host NOT IN ('%1')")
                          .arg(rootHosts.join(QStringLiteral("', '")));
    }
    // The install tool's script runs without the grant tables until they are loaded.
    statements << QStringLiteral("FLUSH PRIVILEGES");
    if (!password.isEmpty()) {
        for (const QString &host : rootHosts)
            statements << QStringLiteral("ALTER USER 'root'@'%1' IDENTIFIED BY %2").arg(host, secret);
    }
    if (name != QLatin1String("root")) {
        const QString account = literal(name) + QStringLiteral("@'localhost'");
        statements << QStringLiteral("CREATE USER %1 IDENTIFIED BY %2").arg(account, secret)
                   << QStringLiteral("GRANT ALL PRIVILEGES ON *.* TO %1 WITH GRANT OPTION").arg(account);
    }
    return statements;
}

QStringList CDataBase::portAccountStatements(const QString &user, const QString &password, bool *ok)
{
    if (ok)
        *ok = false;
    if (holdsControlCharacters(user) || holdsControlCharacters(password) || password.isEmpty())
        return QStringList();
    if (ok)
        *ok = true;
    const QString name = user.isEmpty() ? QStringLiteral("root") : user;
    const QString stored = sqlLiteral(CDatabasePassword::storedForm(password));
    QStringList statements;
    // Over the port a connection is never "localhost" (the option file makes the server resolve no
    // names): only accounts of other hosts can be reached there.
    statements << QStringLiteral(
        "DELETE FROM mysql.global_priv WHERE Host <> 'localhost' AND (User = 'root' OR "
        "IFNULL(JSON_VALUE(Priv, '$.authentication_string'), '') = '')")
               << QStringLiteral("FLUSH PRIVILEGES");
    // Root stays on the socket; an account of the program's own name answers on the port too.
    QStringList hosts {QStringLiteral("localhost")};
    if (name != QLatin1String("root"))
        hosts << QStringLiteral("127.0.0.1") << QStringLiteral("::1");
    for (const QString &host : qAsConst(hosts)) {
        const QString account = sqlLiteral(name) + QLatin1Char('@') + sqlLiteral(host);
        statements << QStringLiteral("CREATE USER IF NOT EXISTS %1").arg(account)
                   << QStringLiteral("ALTER USER %1 IDENTIFIED BY PASSWORD %2").arg(account, stored)
                   << QStringLiteral("GRANT ALL PRIVILEGES ON *.* TO %1 WITH GRANT OPTION").arg(account);
    }
    return statements;
}

bool CDataBase::prepareAccounts(QString *initFile)
{
    initFile->clear();
    CGlobalData *data = QV2GlobalData();
    const QString path = data->getMysqlFolderUser(true) + QLatin1String(cAccountsFileName);
    if (!m_Impl->m_WithPort) {
        // Socket only: the accounts stay as they are, and no start runs an older file.
        if (QFileInfo::exists(path) && !QFile::remove(path))
            QV_LOG_WARNING << "failed to remove the database accounts file:" << path;
        return true;
    }
    QString why;
    QString password = data->DBPassword();
    if (password.isEmpty())
        password = CDatabasePassword::ensure(data, &why);
    if (password.isEmpty())
        return failStartStep(QStringLiteral("the database password cannot be made: ") + why);
    bool ok = false;
    const QStringList statements = portAccountStatements(data->DBUserName(), password, &ok);
    if (!ok)
        return failStartStep(QStringLiteral(
            "the database login of the settings holds control characters in its user name or password"));
    // One statement a line: the server reads its start file line by line.
    const CWholeFile::TResult written = CWholeFile::write(path,
        (statements.join(QStringLiteral(";\n")) + QStringLiteral(";\n")).toUtf8(), CWholeFile::eOwnerOnly);
    if (!written)
        return failStartStep(
            QStringLiteral("the database accounts file %1 cannot be written: %2").arg(path, written.reason));
    *initFile = path;
    return true;
}

bool CDataBase::checkDataBaseInit()
{
    CGlobalData *data = QV2GlobalData();
    bool result = false;
    try {
        if (QFileInfo(data->getMysqlDataPathUser(true)).exists())
            return true;

        result = createDataFolder();

        if (result && CSingleton<CIniFileSettings>::instance()->checkForMultipleDataBaseXTRs()
            && hasMultipleDataBaseXTRs()) {
            QV_LOG_CRITICAL << "multiple XTRs found.";
            result = false;
        }

        const QString mysqlFolder = data->getMysqlFolderUser(true);
        if (!result && QFileInfo(mysqlFolder).isDir()) {
            if (!QDir(mysqlFolder).removeRecursively()) {
                QV_LOG_WARNING << "cleanup after error error" << mysqlFolder;
            }
        }
    }
    QV_CATCH_OPERATION("checkDataBaseInit", (void)0)
    return result;
}

// ---- Recovery and repair --------------------------------------------------------

void CDataBase::checkForRecovery(int timeout, const std::atomic<bool> *abort)
{
    const QString marker = QV2GlobalData()->getMysqlRecoveryFile(true);
    if (!QFileInfo::exists(marker) || !isRunning())
        return;

    const bool limited = timeout != -1;
    const QDateTime deadline = QDateTime::currentDateTimeUtc().addMSecs(limited ? timeout : 0);
    while (QFileInfo::exists(marker)) {
        if ((limited && QDateTime::currentDateTimeUtc() >= deadline) || (abort && abort->load()))
            break;
        QByteArray read;
        if (!CDataBasePrivate::readServerFile(marker, cMarkerBytes, &read))
            break;
        const QString progress = QString::fromLatin1(read).trimmed();
        QV_LOG_DEBUG << "recover progress:" << progress;
        emit recoveryProgress(tr("recovering database: %1").arg(progress + QLatin1Char('%')));
        QThread::msleep(cRecoveryPollMs);
    }
}

bool CDataBase::checkForRepairPending()
{
    const QString marker = QV2GlobalData()->getMysqlRepairFile();
    if (!QFileInfo::exists(marker))
        return true;

    QByteArray read;
    if (!CDataBasePrivate::readServerFile(marker, cMarkerBytes, &read))
        return false;
    // Empty parts are kept: an empty marker names one empty table, whose
    // repair fails.
    const QStringList tables = QString::fromLatin1(read).simplified().split(QLatin1Char(' '));
    const int count = tables.size();

    if (!isRunning())
        return false;

    QV_LOG_DEBUG << "repairing tables:" << tables;

    bool result = true;
    CDBAPI *api = nullptr;
    try {
        api = new CDBAPI(QStringLiteral("CDataBase"), QString());
        for (int i = 0; i < count; ++i) {
            const QString &table = tables.at(i);
            emit repairProgress(tr("repairing table: %1 [%2/%3] %4")
                                    .arg(table)
                                    .arg(i + 1)
                                    .arg(count)
                                    .arg(QString::number(i * 100 / count) + QLatin1Char('%')));
            if (!api->repairTable(table)) {
                QV_LOG_CRITICAL << "failed to repair table" << table;
                result = false;
                break;
            }
        }
    }
    QV_CATCH_OPERATION("repairTable", result = false)
    delete api;
    if (!result)
        return false;

    QV_LOG_DEBUG << "repairing tables successful";
    // The engine empties the marker once it is satisfied; a marker that still
    // names tables is kept for the next start.
    const QFileInfo after(marker);
    if (after.exists() && after.size() == 0 && !QFile::remove(marker)) {
        QV_LOG_WARNING << "failed to remove file:" << marker;
    }
    return true;
}

void CDataBase::upkeepSchema()
{
    CDBAPI *api = nullptr;
    try {
        api = new CDBAPI(QStringLiteral("CDataBase"), QString());
        if (!api->addMissingTables())
            QV_LOG_CRITICAL << "some tables of the schema are missing";
        if (!api->convertCaseInsensitiveNameColumns())
            QV_LOG_CRITICAL << "some name columns keep their byte-exact collation";
        if (!api->addMissingLookUpIndexes())
            QV_LOG_CRITICAL << "some tables lack look-up indexes";
        // Marks of connections of earlier runs: nobody looks them up any more.
        api->dbConnection().clearStaleCommitMarks();
    }
    QV_CATCH_OPERATION("upkeepSchema", (void)0)
    delete api;
    // The rows of spaces deleted before a stop or a crash that are not yet purged.
    CDBSpacePurge::start(QString());
}

// ---- Backup and restore -----------------------------------------------------------

bool CDataBase::backupDB(const QString &name, bool overwrite)
{
    try {
        if (isRunning()) {
            QV_LOG_WARNING << "shutting down server for backup ...";
            if (!shutDown(true)) {
                QV_LOG_CRITICAL << "failed to shutdown server for backup - unable to backup db";
                return false;
            }
        }
        QV_LOG_DEBUG << "backing up db ...";

        if (!isPlainFileName(name)) {
            QV_LOG_CRITICAL << "refusing backup archive name:" << name;
            return false;
        }
        CGlobalData *data = QV2GlobalData();
        const QString source = data->getMysqlFolderUser(true);
        const QString backupFolder = data->getMysqlDBBackupPath(true);
        const QString target = backupFolder + name;
        const QString previous = backupFolder + QLatin1String(cOldArchivePrefix) + name;

        if (!QFileInfo(source).isDir())
            return false;
        if (QFileInfo::exists(target) && !overwrite)
            return false;
        QFile::setPermissions(backupFolder, cPrivateFolder);

        bool setAside = false;
        if (QFileInfo::exists(target)) {
            QFile::remove(previous);
            setAside = QFile::rename(target, previous);
        }
        // The archive appears under its name only once it is complete (and
        // private to the user from the start); a failed one leaves nothing.
        CZipper zipper;
        if (!zipper.zip(source, target, false)) {
            // The previous archive stays the one a restore finds.
            if (setAside && !QFileInfo::exists(target))
                QFile::rename(previous, target);
            return false;
        }
        // The archive is complete: a copy that will not go away is logged,
        // not taken for a failed backup.
        if (QFileInfo::exists(previous) && !QFile::remove(previous)) {
            QV_LOG_WARNING << "failed to remove previous archive:" << previous;
        }
        return true;
    }
    QV_CATCH_OPERATION("backup db", (void)0)
    return false;
}

bool CDataBase::restoreDB(const QString &name, bool deleteArchive)
{
    try {
        if (isRunning()) {
            QV_LOG_DEBUG << "shutting down server for restore ...";
            if (!shutDown(true)) {
                QV_LOG_CRITICAL << "failed to shutdown server for restore - unable to restore db";
                return false;
            }
        }
        QV_LOG_DEBUG << "restoring db ...";

        if (!isPlainFileName(name)) {
            QV_LOG_CRITICAL << "refusing backup archive name:" << name;
            return false;
        }
        CGlobalData *data = QV2GlobalData();
        const QString archive = data->getMysqlDBBackupPath(true) + name;
        const QString target = withoutTrailingSlash(data->getMysqlFolderUser(true));
        const QString setAside = target + QLatin1String(cSetAsideSuffix);
        const QString staging = target + QLatin1String(cStagingSuffix);
        const QString dataFolderName
            = withoutTrailingSlash(data->getMysqlDataPathUser(false)).section(QLatin1Char('/'), -1);

        if (!QFileInfo::exists(archive))
            return false;

        // Unpack beside the live folder first: the live folder is touched only
        // once the archive has unpacked completely and holds a data folder.
        if (QFileInfo::exists(staging) && !QDir(staging).removeRecursively()) {
            QV_LOG_WARNING << "failed to remove stale restore folder:" << staging;
            return false;
        }
        CZipper zipper;
        if (!zipper.unzip(archive, staging)) {
            if (QFileInfo::exists(staging) && !QDir(staging).removeRecursively()) {
                QV_LOG_WARNING << "failed to remove partly unpacked folder:" << staging;
            }
            return false;
        }
        if (!QFileInfo(staging + QLatin1Char('/') + dataFolderName).isDir()) {
            QV_LOG_WARNING << "archive holds no database data folder:" << archive;
            QDir(staging).removeRecursively();
            return false;
        }

        bool setAsideMade = false;
        if (QFileInfo::exists(target)) {
            // A set-aside folder beside a live one is left over from an earlier
            // restore that had already finished unpacking.
            if (QFileInfo::exists(setAside) && !QDir(setAside).removeRecursively()) {
                QV_LOG_WARNING << "failed to remove stale folder:" << setAside;
                QDir(staging).removeRecursively();
                return false;
            }
            if (!QDir().rename(target, setAside)) {
                QDir(staging).removeRecursively();
                return false;
            }
            setAsideMade = true;
        }
        if (!QDir().rename(staging, target)) {
            QV_LOG_WARNING << "failed to move restored folder into place:" << target;
            if (setAsideMade && !QDir().rename(setAside, target)) {
                QV_LOG_WARNING << "failed to put the previous folder back:" << setAside;
            }
            QDir(staging).removeRecursively();
            return false;
        }
        securePrivateFolders();

        // The restored folder is in place: left-overs are logged, never
        // reported as a failed restore (a caller could restore again and
        // lose what was written since).
        if (setAsideMade && !QDir(setAside).removeRecursively()) {
            QV_LOG_WARNING << "failed to remove previous folder:" << setAside;
        }
        if (deleteArchive && !QFile::remove(archive)) {
            QV_LOG_WARNING << "failed to remove restored archive:" << archive;
        }
        return true;
    }
    QV_CATCH_OPERATION("restore db", (void)0)
    return false;
}

// ---- Row files of the old storage engine ------------------------------------------

QMap<QString, QStringList> CDataBase::groupXTRsByTable()
{
    QMap<QString, QStringList> groups;
    const QString folder = QV2GlobalData()->getMysqlQV2DataFolderUser(true);
    const QDir dir(folder);
    if (!dir.exists()) {
        QV_LOG_WARNING << "getMysqlQV2DataFolderUser does not exist" << folder;
        return groups;
    }
    const QStringList files = dir.entryList(QStringList() << QLatin1String(cXTRPattern),
        QDir::Files | QDir::NoSymLinks | QDir::Hidden | QDir::CaseSensitive, QDir::Time);
    if (files.isEmpty()) {
        // The storage engine in use keeps no such files: nothing to report.
        QV_LOG_DEBUG << "getMysqlQV2DataFolderUser does not contain tbl_*.xtr" << folder;
        return groups;
    }
    for (const QString &file : files) {
        const QString table = file.section(QLatin1Char('-'), 0, 0);
        if (groups.contains(table)) {
            QV_LOG_DEBUG << "doubled table found:" << file;
            groups[table].append(file);
        } else if (!table.isEmpty()) {
            groups.insert(table, QStringList() << file);
        }
    }
    if (groups.isEmpty()) {
        QV_LOG_CRITICAL << "no tables found" << qPrintable(files.join(QStringLiteral(", ")));
    }
    return groups;
}

bool CDataBase::hasMultipleDataBaseXTRs()
{
    const QMap<QString, QStringList> groups = groupXTRsByTable();
    for (const QStringList &files : groups) {
        if (files.size() > 1)
            return true;
    }
    return false;
}

bool CDataBase::deleteOldDataBaseXTRs()
{
    QMap<QString, QStringList> groups = groupXTRsByTable();
    const QString folder = QV2GlobalData()->getMysqlQV2DataFolderUser(true);
    for (auto it = groups.begin(); it != groups.end(); ++it) {
        QStringList &files = it.value();
        while (files.size() > 1) {
            const QString file = files.at(1);
            if (!QFile::rename(folder + file, folder + file + QLatin1String(cDuplicateSuffix))) {
                QV_LOG_WARNING << "failed to delete" << file << groups;
                return false;
            }
            files.removeAt(1);
        }
    }
    return true;
}
