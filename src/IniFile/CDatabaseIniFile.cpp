#include "CDatabaseIniFile.h"

#include "CGlobalData.h"
#include "IniFileText.h"
#include "fsapi/COwnerOnlyFile.h"
#include "fsapi/CWholeFile.h"
#include "system/linux/CPrivateFile.h"
#include "threading/LogMessageTemplate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Keys of the section "mysqld". MariaDB names: the server character set and
// the message folder replace the older keys, and the table cache is the
// open-table cache.
const char *const cKeySocket = "mysqld/socket";
const char *const cKeyInitConnect = "mysqld/init-connect";
const char *const cKeyBaseDir = "mysqld/basedir";
const char *const cKeyDataDir = "mysqld/datadir";
const char *const cKeyCharacterSet = "mysqld/character-set-server";
const char *const cKeyCollation = "mysqld/collation_server";
const char *const cKeyStorageEngine = "mysqld/default-storage-engine";
const char *const cKeySqlMode = "mysqld/sql-mode";
const char *const cKeyMaxConnections = "mysqld/max_connections";
const char *const cKeyQueryCacheSize = "mysqld/query_cache_size";
const char *const cKeyTableCache = "mysqld/table_open_cache";
const char *const cKeyTmpTableSize = "mysqld/tmp_table_size";
const char *const cKeyThreadCacheSize = "mysqld/thread_cache_size";
const char *const cKeySortBufferSize = "mysqld/sort_buffer_size";
const char *const cKeyPidFile = "mysqld/pid-file";
const char *const cKeyWaitTimeOut = "mysqld/wait_timeout";
const char *const cKeyLogOutput = "mysqld/log-output";
const char *const cKeyMaxAllowedPacket = "mysqld/max_allowed_packet";
const char *const cKeyLanguage = "mysqld/lc-messages-dir";
const char *const cKeyBindAddress = "mysqld/bind-address";
const char *const cKeyTmpDir = "mysqld/tmpdir";
// A connection over the port is never taken for one from "localhost": accounts of that host are
// reached through the socket alone.
const char *const cKeySkipNameResolve = "mysqld/skip-name-resolve";
const char *const cKeyInitFile = "mysqld/init-file";
const char *const cSection = "mysqld";
const char *const cTmpFolderName = "tmp";

// An option file larger than this is no option file of ours.
const qint64 cMaxOptionFileBytes = 1024 * 1024;

const quint32 cMinCacheSize = 8;
const quint32 cMaxRecordCacheSize = 50;
const quint32 cMaxIndexCacheSize = 100;

// The system's MariaDB (Debian layout).
const char *const cSystemServerBaseDir = "/usr";
const char *const cSystemServerMessagesDir = "/usr/share/mysql";

using IniFileText::L;

} // namespace

CDatabaseIniFile::CDatabaseIniFile(const CGlobalData *globalData)
    : m_GlobalData(globalData ? globalData : QV2GlobalData())
    , m_MaxConnections(100)
    , m_QueryCacheSize(0)
    , m_TableCache(256)
    , m_ThreadCacheSize(8)
{
    const QString resources = m_GlobalData->workingDirectory();
    const QString dataPath = m_GlobalData->getMysqlDataPathUser(true);

    m_Socket = quotedValue(dataPath + m_GlobalData->getMysqlSocketName());
    m_InitConnect = QStringLiteral("'SET NAMES utf8mb4'");
    m_BaseDir = quotedValue(serverBaseDir(resources));
    m_DataDir = quotedValue(dataPath.left(dataPath.size() - 1));
    m_DefaultCharacterSet = QStringLiteral("utf8mb4");
    m_CollationServer = QStringLiteral("utf8mb4_unicode_ci");
    m_DefaultStorageEngine = QStringLiteral("InnoDB");
    // Pinned: several statements need ONLY_FULL_GROUP_BY and ANSI_QUOTES off.
    m_SqlMode = QStringLiteral("STRICT_TRANS_TABLES,NO_AUTO_CREATE_USER,NO_ENGINE_SUBSTITUTION");
    m_TmpTableSize = QStringLiteral("18M");
    m_SortBufferSize = QStringLiteral("256K");
    m_PidFile = m_GlobalData->getMysqlPIDFileName();
    m_WaitTimeOut = QStringLiteral("31536000");
    m_LogOutput = QStringLiteral("file");
    m_MaxAllowedPacketSize = QStringLiteral("8M");
    m_Language = quotedValue(serverMessagesDir(resources));
    // Only the local machine may reach the server when it listens on a port.
    m_BindAddress = QStringLiteral("127.0.0.1");
    // The server's temporary files stay in the user's private mysql folder:
    // a shared /tmp is open to everyone, and other servers there clean up
    // files of the same names.
    m_TmpFolder = m_GlobalData->getMysqlFolderUser(true) + QLatin1String(cTmpFolderName);
    m_TmpDir = quotedValue(m_TmpFolder);
    m_SkipNameResolve = QStringLiteral("1");
    // Never read by name: what stands there may be a pipe that would hold the start, or a link.
    m_FileName = m_GlobalData->getMysqlIniFileName(true);
}

CDatabaseIniFile::~CDatabaseIniFile()
{
    // What a setter changed after the last write reaches the file now.
    if (m_Pending && !write())
        QV_LOG_WARNING << "failed to write the database server's option file:" << m_LastError;
}

QString CDatabaseIniFile::fileName() const
{
    return m_FileName;
}

QString CDatabaseIniFile::serverBaseDir(const QString &resourcesDirectory)
{
    const QString bundled = resourcesDirectory + QStringLiteral("mysql");
    if (QFileInfo(bundled + QStringLiteral("/bin")).isDir())
        return bundled;
    return L(cSystemServerBaseDir);
}

QString CDatabaseIniFile::serverMessagesDir(const QString &resourcesDirectory)
{
    const QString bundled = resourcesDirectory + QStringLiteral("mysql/share");
    if (QFileInfo(bundled + QStringLiteral("/english")).isDir())
        return bundled;
    return L(cSystemServerMessagesDir);
}

QString CDatabaseIniFile::quotedValue(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('\''))
            escaped += QLatin1Char('\\') + c;
        else if (c == QLatin1Char('\n'))
            escaped += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            escaped += QStringLiteral("\\r");
        else
            escaped += c;
    }
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

void CDatabaseIniFile::useInitFile(const QString &path)
{
    m_InitFile = path.isEmpty() ? QString() : quotedValue(path);
}

quint32 CDatabaseIniFile::cacheSize(const QString &fileName, quint32 bound) const
{
    const QFileInfo file(m_GlobalData->getMysqlQV2DataFolderUser(true) + fileName);
    if (!file.exists())
        return cMinCacheSize;
    const quint64 mib = (quint64(file.size()) + 2097152u) / 1048576u;
    if (mib < cMinCacheSize)
        return cMinCacheSize;
    if (mib > bound)
        return bound;
    return quint32(mib);
}

quint32 CDatabaseIniFile::determineRecordCacheSize() const
{
    return cacheSize(m_GlobalData->getMysqlDataFileForCacheSize(), cMaxRecordCacheSize);
}

quint32 CDatabaseIniFile::determineIndexCacheSize() const
{
    return cacheSize(m_GlobalData->getMysqlIndexFileForCacheSize(), cMaxIndexCacheSize);
}

bool CDatabaseIniFile::checkOptionFile(const QString &path, QString *why)
{
    const auto refuse = [why, &path](const QString &text) {
        if (why)
            *why = QStringLiteral("the option file %1 %2").arg(path, text);
        return false;
    };
    // Examined before anything is read, never through a link and never waiting on what stands there.
    CFolderTrust::SFinding own;
    const int fd = CPrivateFile::open(path, O_RDONLY, &own);
    if (fd < 0 && own.refused()) {
        if (why)
            *why = QStringLiteral("the option file ") + CFolderTrust::describeWithPath(own);
        return false;
    }
    if (fd < 0)
        return refuse(QStringLiteral("cannot be read: ") + QString::fromLocal8Bit(std::strerror(errno)));
    struct stat info;
    if (::fstat(fd, &info) != 0 || info.st_size > cMaxOptionFileBytes) {
        ::close(fd);
        return refuse(QStringLiteral("is too large"));
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return refuse(QStringLiteral("cannot be read"));
    }
    const QByteArray content = file.read(cMaxOptionFileBytes);
    // The launcher reads option files through a tool that follows include lines, and takes from
    // any group a library to preload, a script to run after a crash and the server program: none
    // of these is ever ours to name there.
    static const QRegularExpression launcherOption(
        QStringLiteral(
            "^\\s*(loose[-_])?(malloc[-_]lib|crash[-_]script|ledir|mysqld|mysqld[-_]version)\\s*(=|$)"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QByteArray &rawLine : content.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith(QLatin1Char('!')))
            return refuse(QStringLiteral("names other option files: ") + line.left(80));
        if (launcherOption.match(line).hasMatch())
            return refuse(QStringLiteral("names a program or library for the launcher: ") + line.left(80));
    }
    return true;
}

bool CDatabaseIniFile::checkSettings()
{
    const QString path = m_FileName;
    struct stat standing;
    const bool create = ::lstat(QFile::encodeName(path).constData(), &standing) != 0;
    QV_LOG_DEBUG.nospace() << "Ini-File " << path << " Neu Erstellen: " << (create ? "true" : "false");

    // Written whole from the program's own keys at every start: whatever else the file held (an
    // older version's keys, a line another user added while the folder stood open) is gone.
    m_Values.clear();
    setSocket(m_Socket);
    setInitConnect(m_InitConnect);
    setBaseDir(m_BaseDir);
    setDataDir(m_DataDir);
    setDefaultCharacterSet(m_DefaultCharacterSet);
    setCollationServer(m_CollationServer);
    setDefaultStorageEngine(m_DefaultStorageEngine);
    setSqlMode(m_SqlMode);
    setMaxConnections(m_MaxConnections);
    setQueryCacheSize(m_QueryCacheSize);
    setTableCache(m_TableCache);
    setTmpTableSize(m_TmpTableSize);
    setThreadCacheSize(m_ThreadCacheSize);
    setSortBufferSize(m_SortBufferSize);
    setPidFile(m_PidFile);
    setWaitTimeOut(m_WaitTimeOut);
    setLogOutput(m_LogOutput);
    setMaxAllowedPacketSize(m_MaxAllowedPacketSize);
    setLanguage(m_Language);
    setBindAddress(m_BindAddress);
    setTmpDir(m_TmpDir);
    setSkipNameResolve(m_SkipNameResolve);
    if (!m_InitFile.isEmpty())
        setInitFile(m_InitFile);
    makeTmpFolder();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        m_LastError = QStringLiteral("the folder of %1 cannot be made").arg(path);
        m_Pending = false;
        return false;
    }
    // The old file is never believed: what is not as the program leaves it is set aside, and told.
    m_SetAside.clear();
    m_SetAsideAs.clear();
    QString why;
    if (::lstat(QFile::encodeName(path).constData(), &standing) == 0 && !checkOptionFile(path, &why)) {
        QString where;
        if (CPrivateFile::setAside(path, &where)) {
            m_SetAside = where.isEmpty() ? QStringLiteral("%1 (removed)").arg(why)
                                         : QStringLiteral("%1 (set aside as %2)").arg(why, where);
            m_SetAsideAs = where.isEmpty() ? path : where;
            QV_LOG_WARNING.noquote() << "the database server's option file was not the program's own:"
                                     << m_SetAside << "; it is written anew";
        } else {
            // The new file takes the name all the same: it replaces what stands there.
            QV_LOG_WARNING.noquote() << "the database server's option file was not the program's own and"
                                     << "cannot be set aside:" << why << qt_error_string(errno);
        }
    }
    // Told to the caller once: the destructor does not try it again.
    const bool written = write();
    m_Pending = false;
    return written;
}

QByteArray CDatabaseIniFile::content() const
{
    const QString prefix = QLatin1String(cSection) + QLatin1Char('/');
    QString text = QLatin1Char('[') + QLatin1String(cSection) + QStringLiteral("]\n");
    for (const auto &entry : m_Values) {
        QString value = entry.second;
        // A value is one line, whatever it holds.
        value.replace(QLatin1Char('\n'), QStringLiteral("\\n"))
            .replace(QLatin1Char('\r'), QStringLiteral("\\r"));
        // As the INI layer wrote it: a list (the SQL mode) in double quotes.
        if (value.contains(QLatin1Char(',')) && !value.startsWith(QLatin1Char('\'')))
            value = QLatin1Char('"') + value + QLatin1Char('"');
        text += entry.first.mid(prefix.size()) + QLatin1Char('=') + value + QLatin1Char('\n');
    }
    return text.toUtf8();
}

bool CDatabaseIniFile::write()
{
    const CWholeFile::TResult written = CWholeFile::write(m_FileName, content(), CWholeFile::eOwnerOnly);
    if (!written) {
        m_LastError = QStringLiteral("%1 cannot be written: %2").arg(m_FileName, written.reason);
        return false;
    }
    m_Pending = false;
    m_LastError.clear();
    return true;
}

void CDatabaseIniFile::setValue(const char *key, const QString &value)
{
    const QString name = L(key);
    m_Pending = true;
    for (auto &entry : m_Values) {
        if (entry.first == name) {
            entry.second = value;
            return;
        }
    }
    m_Values.append(qMakePair(name, value));
}

void CDatabaseIniFile::makeTmpFolder() const
{
    // Made 0700, or mended as itself: never through a link at its name. What else stands there (a
    // file, a link, another user's folder) is set aside first: the server's temporary files go into
    // a folder of the user's alone.
    CFolderTrust::SFinding made = COwnerOnlyFile::makeFolder(m_TmpFolder);
    if (!made.trusted() || made.file) {
        const CFolderTrust::SFinding seen = CPrivateFile::examineName(m_TmpFolder);
        QString where;
        if (seen.verdict != CFolderTrust::eAbsent && seen.verdict != CFolderTrust::eCannotExamine
            && CPrivateFile::setAside(m_TmpFolder, &where, &seen)) {
            QV_LOG_WARNING.noquote() << "the database server's temporary folder" << m_TmpFolder
                                     << "was not the program's:"
                                     << (where.isEmpty() ? QStringLiteral("removed")
                                                         : QStringLiteral("set aside as ") + where)
                                     << "; made anew";
            made = COwnerOnlyFile::makeFolder(m_TmpFolder);
        }
    }
    if (!made.trusted() || made.file)
        QV_LOG_WARNING.noquote() << "failed to create the database server's temporary folder:" << m_TmpFolder
                                 << (made.file && made.trusted() ? QStringLiteral("a file stands there")
                                                                 : CFolderTrust::describeKept(made));
}

void CDatabaseIniFile::setSocket(const QString &value)
{
    setValue(cKeySocket, value);
}
void CDatabaseIniFile::setInitConnect(const QString &value)
{
    setValue(cKeyInitConnect, value);
}
void CDatabaseIniFile::setBaseDir(const QString &value)
{
    setValue(cKeyBaseDir, value);
}
void CDatabaseIniFile::setDataDir(const QString &value)
{
    setValue(cKeyDataDir, value);
}
void CDatabaseIniFile::setDefaultCharacterSet(const QString &value)
{
    setValue(cKeyCharacterSet, value);
}
void CDatabaseIniFile::setCollationServer(const QString &value)
{
    setValue(cKeyCollation, value);
}
void CDatabaseIniFile::setDefaultStorageEngine(const QString &value)
{
    setValue(cKeyStorageEngine, value);
}
void CDatabaseIniFile::setSqlMode(const QString &value)
{
    setValue(cKeySqlMode, value);
}
void CDatabaseIniFile::setMaxConnections(quint32 value)
{
    setValue(cKeyMaxConnections, QString::number(value));
}
void CDatabaseIniFile::setQueryCacheSize(quint32 value)
{
    setValue(cKeyQueryCacheSize, QString::number(value));
}
void CDatabaseIniFile::setTableCache(quint32 value)
{
    setValue(cKeyTableCache, QString::number(value));
}
void CDatabaseIniFile::setTmpTableSize(const QString &value)
{
    setValue(cKeyTmpTableSize, value);
}
void CDatabaseIniFile::setThreadCacheSize(quint32 value)
{
    setValue(cKeyThreadCacheSize, QString::number(value));
}
void CDatabaseIniFile::setSortBufferSize(const QString &value)
{
    setValue(cKeySortBufferSize, value);
}
void CDatabaseIniFile::setPidFile(const QString &value)
{
    setValue(cKeyPidFile, value);
}
void CDatabaseIniFile::setWaitTimeOut(const QString &value)
{
    setValue(cKeyWaitTimeOut, value);
}
void CDatabaseIniFile::setLogOutput(const QString &value)
{
    setValue(cKeyLogOutput, value);
}
void CDatabaseIniFile::setMaxAllowedPacketSize(const QString &value)
{
    setValue(cKeyMaxAllowedPacket, value);
}
void CDatabaseIniFile::setLanguage(const QString &value)
{
    setValue(cKeyLanguage, value);
}
void CDatabaseIniFile::setBindAddress(const QString &value)
{
    setValue(cKeyBindAddress, value);
}
void CDatabaseIniFile::setTmpDir(const QString &value)
{
    setValue(cKeyTmpDir, value);
}
void CDatabaseIniFile::setSkipNameResolve(const QString &value)
{
    setValue(cKeySkipNameResolve, value);
}
void CDatabaseIniFile::setInitFile(const QString &value)
{
    setValue(cKeyInitFile, value);
}
