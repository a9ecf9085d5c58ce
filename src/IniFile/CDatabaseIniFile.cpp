#include "CDatabaseIniFile.h"

#include "CGlobalData.h"
#include "IniFileText.h"
#include "threading/LogMessageTemplate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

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
const char *const cTmpFolderName = "tmp";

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
    , m_Settings(nullptr)
{
    const QString resources = m_GlobalData->workingDirectory();
    const QString dataPath = m_GlobalData->getMysqlDataPathUser(true);

    m_Socket = QStringLiteral("'%1%2'").arg(dataPath, m_GlobalData->getMysqlSocketName());
    m_InitConnect = QStringLiteral("'SET NAMES utf8mb4'");
    m_BaseDir = QStringLiteral("'%1'").arg(serverBaseDir(resources));
    m_DataDir = QStringLiteral("'%1'").arg(dataPath.left(dataPath.size() - 1));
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
    m_Language = QStringLiteral("'%1'").arg(serverMessagesDir(resources));
    // Only the local machine may reach the server when it listens on a port.
    m_BindAddress = QStringLiteral("127.0.0.1");
    // The server's temporary files stay in the user's private mysql folder:
    // a shared /tmp is open to everyone, and other servers there clean up
    // files of the same names.
    m_TmpFolder = m_GlobalData->getMysqlFolderUser(true) + QLatin1String(cTmpFolderName);
    m_TmpDir = QStringLiteral("'%1'").arg(m_TmpFolder);

    m_Settings = new QSettings(m_GlobalData->getMysqlIniFileName(true), QSettings::IniFormat);
    // Folder names outside ASCII reach the server as UTF-8.
    m_Settings->setIniCodec("UTF-8");
}

CDatabaseIniFile::~CDatabaseIniFile()
{
    // Releasing the store writes the pending changes.
    delete m_Settings;
    m_Settings = nullptr;
}

QString CDatabaseIniFile::fileName() const
{
    return m_Settings->fileName();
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

void CDatabaseIniFile::checkSettings()
{
    const QString path = m_Settings->fileName();
    const bool create = !QFileInfo::exists(path);
    QV_LOG_DEBUG.nospace() << "Ini-File " << path << " Neu Erstellen: " << (create ? "true" : "false");

    if (create) {
        QDir().mkpath(QFileInfo(path).absolutePath());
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
        makeTmpFolder();
        return;
    }

    // Only the keys that follow the folders are repaired; hand-made changes
    // to the others survive.
    const auto differs = [](const QString &stored, const QString &field) {
        return stored.compare(field, Qt::CaseInsensitive) != 0;
    };
    if (differs(getSocket(), m_Socket))
        setSocket(m_Socket);
    if (differs(getBaseDir(), m_BaseDir))
        setBaseDir(m_BaseDir);
    if (differs(getDataDir(), m_DataDir))
        setDataDir(m_DataDir);
    if (differs(getWaitTimeOut(), m_WaitTimeOut))
        setWaitTimeOut(m_WaitTimeOut);
    if (differs(getMaxAllowedPacketSize(), m_MaxAllowedPacketSize))
        setMaxAllowedPacketSize(m_MaxAllowedPacketSize);
    if (differs(getLanguage(), m_Language))
        setLanguage(m_Language);
    if (differs(getBindAddress(), m_BindAddress))
        setBindAddress(m_BindAddress);
    if (differs(getTmpDir(), m_TmpDir))
        setTmpDir(m_TmpDir);
    makeTmpFolder();
}

void CDatabaseIniFile::makeTmpFolder() const
{
    if (!QDir().mkpath(m_TmpFolder)
        || !QFile::setPermissions(
            m_TmpFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        QV_LOG_WARNING << "failed to create the database server's temporary folder:" << m_TmpFolder;
    }
}

void CDatabaseIniFile::setSocket(const QString &value)
{
    m_Settings->setValue(L(cKeySocket), value);
}
void CDatabaseIniFile::setInitConnect(const QString &value)
{
    m_Settings->setValue(L(cKeyInitConnect), value);
}
void CDatabaseIniFile::setBaseDir(const QString &value)
{
    m_Settings->setValue(L(cKeyBaseDir), value);
}
void CDatabaseIniFile::setDataDir(const QString &value)
{
    m_Settings->setValue(L(cKeyDataDir), value);
}
void CDatabaseIniFile::setDefaultCharacterSet(const QString &value)
{
    m_Settings->setValue(L(cKeyCharacterSet), value);
}
void CDatabaseIniFile::setCollationServer(const QString &value)
{
    m_Settings->setValue(L(cKeyCollation), value);
}
void CDatabaseIniFile::setDefaultStorageEngine(const QString &value)
{
    m_Settings->setValue(L(cKeyStorageEngine), value);
}
void CDatabaseIniFile::setSqlMode(const QString &value)
{
    m_Settings->setValue(L(cKeySqlMode), value);
}
void CDatabaseIniFile::setMaxConnections(quint32 value)
{
    m_Settings->setValue(L(cKeyMaxConnections), value);
}
void CDatabaseIniFile::setQueryCacheSize(quint32 value)
{
    m_Settings->setValue(L(cKeyQueryCacheSize), value);
}
void CDatabaseIniFile::setTableCache(quint32 value)
{
    m_Settings->setValue(L(cKeyTableCache), value);
}
void CDatabaseIniFile::setTmpTableSize(const QString &value)
{
    m_Settings->setValue(L(cKeyTmpTableSize), value);
}
void CDatabaseIniFile::setThreadCacheSize(quint32 value)
{
    m_Settings->setValue(L(cKeyThreadCacheSize), value);
}
void CDatabaseIniFile::setSortBufferSize(const QString &value)
{
    m_Settings->setValue(L(cKeySortBufferSize), value);
}
void CDatabaseIniFile::setPidFile(const QString &value)
{
    m_Settings->setValue(L(cKeyPidFile), value);
}
void CDatabaseIniFile::setWaitTimeOut(const QString &value)
{
    m_Settings->setValue(L(cKeyWaitTimeOut), value);
}
void CDatabaseIniFile::setLogOutput(const QString &value)
{
    m_Settings->setValue(L(cKeyLogOutput), value);
}
void CDatabaseIniFile::setMaxAllowedPacketSize(const QString &value)
{
    m_Settings->setValue(L(cKeyMaxAllowedPacket), value);
}
void CDatabaseIniFile::setLanguage(const QString &value)
{
    m_Settings->setValue(L(cKeyLanguage), value);
}
void CDatabaseIniFile::setBindAddress(const QString &value)
{
    m_Settings->setValue(L(cKeyBindAddress), value);
}
void CDatabaseIniFile::setTmpDir(const QString &value)
{
    m_Settings->setValue(L(cKeyTmpDir), value);
}

QString CDatabaseIniFile::getSocket() const
{
    return m_Settings->value(L(cKeySocket)).toString();
}
QString CDatabaseIniFile::getBaseDir() const
{
    return m_Settings->value(L(cKeyBaseDir)).toString();
}
QString CDatabaseIniFile::getDataDir() const
{
    return m_Settings->value(L(cKeyDataDir)).toString();
}
QString CDatabaseIniFile::getWaitTimeOut() const
{
    return m_Settings->value(L(cKeyWaitTimeOut)).toString();
}
QString CDatabaseIniFile::getMaxAllowedPacketSize() const
{
    return m_Settings->value(L(cKeyMaxAllowedPacket)).toString();
}
QString CDatabaseIniFile::getLanguage() const
{
    return m_Settings->value(L(cKeyLanguage)).toString();
}
QString CDatabaseIniFile::getBindAddress() const
{
    return m_Settings->value(L(cKeyBindAddress)).toString();
}
QString CDatabaseIniFile::getTmpDir() const
{
    return m_Settings->value(L(cKeyTmpDir)).toString();
}
